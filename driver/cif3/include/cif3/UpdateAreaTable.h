#pragma once
// The update areas of the CIF3 generation: one row per update target, the table that the
// driver's update and the updater programs both read (the updaters size their images and
// progress from it). Constant data; thread-safe.
#include <cstddef>
#include <iterator>
#include <cstdint>

namespace zq::cif3 {

// kind: 0 a capture-board component, written with the head powered off; 1 a head program,
// written with the head powered on. Addresses are the target's own, as its firmware counts them.
struct tagUPDATE_AREA {
  uint32_t kind;
  uint32_t packetSize;  // bytes of each packet
  uint32_t start;       // first address of the area
  uint32_t size;        // bytes of the area (a whole number of packets)
  uint32_t skipStart;   // a range inside the area that is never written
  uint32_t skipSize;
};

constexpr uint32_t kUpdateKindBoard = 0;
constexpr uint32_t kUpdateKindHead = 1;

// Indexed by target 0 to 10 (tagCAM_EST_UPDATE_TARGET; 9 and 10 repeat the geometry of 7 and 8).
// Target 3 (the board boot loader) has an empty area: this generation refuses it.
inline constexpr tagUPDATE_AREA UpdateAreaTable[] = {
    {kUpdateKindBoard, 32768, 0x80000, 0x78000, 0, 0},      {kUpdateKindBoard, 32768, 0, 0x400000, 0, 0},
    {kUpdateKindBoard, 32768, 0x800000, 0x400000, 0, 0},    {kUpdateKindBoard, 32768, 0, 0, 0, 0},
    {kUpdateKindBoard, 32768, 0x1000000, 0x600000, 0, 0},   {kUpdateKindBoard, 32768, 0x1800000, 0x600000, 0, 0},
    {kUpdateKindHead, 64, 0x4000, 0x1F800, 0xC000, 0x8000}, {kUpdateKindHead, 264, 0, 0x399F0, 0, 0},
    {kUpdateKindHead, 264, 0x42000, 0x399F0, 0, 0},         {kUpdateKindHead, 264, 0, 0x399F0, 0, 0},
    {kUpdateKindHead, 264, 0x42000, 0x399F0, 0, 0},
};
inline constexpr int32_t kUpdateTargetCount = static_cast<int32_t>(std::size(UpdateAreaTable));

// The row of a target, or null for a target outside 0..10.
constexpr const tagUPDATE_AREA* FindUpdateArea(int32_t target) {
  return target >= 0 && target < kUpdateTargetCount ? &UpdateAreaTable[target] : nullptr;
}

// The area code the head is told at the start of the update (E_PRMID_UPDATE_AREA): targets 0,
// 1 and 2 give 1, 2 and 3; targets 4 to 10 their own number; any other 0.
constexpr uint16_t UpdateAreaCode(int32_t target) {
  if (target >= 0 && target <= 2) return static_cast<uint16_t>(target + 1);
  if (target >= 4 && target < kUpdateTargetCount) return static_cast<uint16_t>(target);
  return 0;
}

// Packets a whole update of the target sends (the skipped range left out).
constexpr uint32_t UpdatePacketCount(const tagUPDATE_AREA& area) {
  return area.packetSize == 0 ? 0 : (area.size - area.skipSize) / area.packetSize;
}

}  // namespace zq::cif3
