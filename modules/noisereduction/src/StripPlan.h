#pragma once
// The strip plan of the noise-reduction commands: the image is cut into horizontal strips with
// 12 overlapping rows on each inner side, so that no strip needs much more than 10,000,000 bytes
// of 16-bit samples. Strip s delivers output rows s*R ... s*R+R-1 (the last one up to H-1).
//
// Threads: any (pure functions).
#include <cstdint>
#include <optional>

namespace nostrid {

inline constexpr uint64_t kStripBytes = 10000000;
inline constexpr uint32_t kStripOverlap = 12;

struct StripPlan {
  uint32_t count;  // N
  uint32_t rows;   // R
};

struct StripRows {
  uint32_t firstRead;    // first input row the strip reads
  uint32_t readRows;     // rows it reads
  uint32_t firstOutput;  // first output row it delivers
  uint32_t outputRows;   // rows it delivers
  uint32_t skip;         // strip rows before the first delivered one
};

// The plan for width x height pixels of channels samples; nullopt when the plan cannot cover
// the image (a width of 0, a strip share that the 24 rows of overlap already exceed, or a last
// strip left without rows of its own).
// stripBytes: the budget of one strip (the commands' is kStripBytes; tests plan smaller ones).
std::optional<StripPlan> MakeStripPlan(uint64_t width, uint64_t height, uint64_t channels,
                                       uint64_t stripBytes = kStripBytes);
// The rows of strip s of a plan for height rows.
StripRows RowsOfStrip(const StripPlan& plan, uint32_t height, uint32_t s);

}  // namespace nostrid
