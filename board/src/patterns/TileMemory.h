#pragma once
// The process-wide memory of the multi-shot tiling: the last shot count, region size and shot
// index of a file source. A new count or region starts again from shot 0.
//
// Thread-safe.
namespace zq::board::patterns {

// The shot to draw: shotIndex when it is below shotCount and the count is not 1, else 0; and 0
// whenever the count or the region size differs from the previous call (which is then
// remembered).
int ChooseTileShot(int shotCount, int regionWidth, int regionHeight, int shotIndex);
void ResetTileMemory();

}  // namespace zq::board::patterns
