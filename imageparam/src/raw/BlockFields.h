#pragma once
// The fields of the raw still-image block that the raw-block object answers, kept as one table
// of named entries, and the one rule by which every getter reads them: a field of w bytes at
// offset o can be read when its block exists and holds at least o + w bytes; fields are
// little-endian; the value is masked and, for signed fields (s5 to s15), sign-extended from their
// top bit.
// Threads: any; the reader only reads the arrays it is given.
#include <array>
#include <cstdint>
#include <optional>

#include "base/SignExtend.h"
#include "imageparam/RawBlockLayout.h"
#include "ipcommon/QelArray.h"

namespace lumbrel {

enum class BlockPart : uint8_t { kHeader, kTrailer };

struct BlockField {
  BlockPart part;
  uint16_t offset;
  uint8_t width;  // bytes: 1, 2, 4 or 8
  uint64_t mask;
  uint8_t signBits;  // 0: unsigned; else the width of the two's-complement number
};

// A run of equal fields (array getters): entry i lies at first.offset + i x stride.
struct BlockFieldRun {
  BlockField first;
  uint16_t stride;
  uint16_t count;
  BlockField At(uint32_t i) const {
    BlockField field = first;
    field.offset = static_cast<uint16_t>(first.offset + i * stride);
    return field;
  }
};

namespace fields {

namespace layout = Lumbrel::rawblock;

constexpr uint64_t kAll = ~uint64_t{0};
constexpr uint64_t kSum34 = 0x3FFFFFFFFull;  // the 34 bits of a measured sum

constexpr BlockField H(uint16_t offset, uint8_t width, uint64_t mask = kAll) {
  return {BlockPart::kHeader, offset, width, mask, 0};
}
constexpr BlockField T(uint16_t offset, uint8_t width, uint64_t mask = kAll) {
  return {BlockPart::kTrailer, offset, width, mask, 0};
}
// A header field of width bytes holding a signed number of bits bits.
constexpr BlockField HS(uint16_t offset, uint8_t width, uint8_t bits) {
  return {BlockPart::kHeader, offset, width, (uint64_t{1} << bits) - 1, bits};
}
constexpr BlockField S10(uint16_t offset) { return HS(offset, 2, 10); }
// A sum area as the getters hand it out (x, y, width, height); the trailer stores y, x,
// height, width.
constexpr std::array<BlockField, 4> Area(uint16_t yOffset) {
  return {T(static_cast<uint16_t>(yOffset + 2), 2), T(yOffset, 2), T(static_cast<uint16_t>(yOffset + 6), 2),
          T(static_cast<uint16_t>(yOffset + 4), 2)};
}
constexpr std::array<BlockField, 4> Sums(uint16_t rOffset) {
  return {T(rOffset, 8, kSum34), T(static_cast<uint16_t>(rOffset + 8), 8, kSum34),
          T(static_cast<uint16_t>(rOffset + 16), 8, kSum34), T(static_cast<uint16_t>(rOffset + 24), 8, kSum34)};
}

// Header.
constexpr std::array<BlockField, 2> kEepWBGain5000K = {H(layout::kEepWBGain5000K, 2),
                                                       H(layout::kEepWBGain5000K + 2, 2)};
constexpr std::array<BlockField, 2> kManualShutterSpeed = {H(layout::kManualShutterSpeed, 2),
                                                           H(layout::kManualShutterSpeed + 2, 2)};
constexpr BlockField kParam18 = H(layout::kParam18, 1);
constexpr BlockField kParam16 = H(layout::kParam16, 4, 0x1FFFFFF);
constexpr BlockField kLExpGain = H(layout::kLExpGain, 4, 0x3FFFFF);
constexpr BlockField kParam28 = H(layout::kParam28, 1);
constexpr std::array<BlockField, 4> kOutputArea = {H(layout::kOutputArea, 2), H(layout::kOutputArea + 2, 2),
                                                   H(layout::kOutputArea + 4, 2), H(layout::kOutputArea + 6, 2)};
constexpr BlockField kImageWidth = H(layout::kWidth, 2);
constexpr BlockField kImageHeight = H(layout::kHeight, 2);
constexpr BlockField kColourMode = H(layout::kColourMode, 1);
constexpr BlockField kValidBits = H(layout::kValidBits, 1);
constexpr BlockFieldRun kWBGain = {H(layout::kWBGain, 2, 0x3FF), 2, 4};
constexpr BlockField kExpGain = H(layout::kExpGain, 4, 0xFFFFF);
constexpr BlockFieldRun kWBColorMatrix = {S10(layout::kWBColorMatrix), 2, 12};
constexpr BlockFieldRun kWBKSat = {S10(layout::kWBKSat), 4, 6};
constexpr BlockFieldRun kWBKHue = {S10(layout::kWBKHue), 4, 6};

// Development parameters (header).
constexpr BlockField kYCKEdge = H(layout::kYCKEdge, 2, 0x3FFF);
constexpr BlockField kYCKCoring = H(layout::kYCKCoring, 2, 0x1FF);
constexpr BlockField kGGapCorrectValue = H(layout::kGGapCorrectValue, 2, 0x7FF);
constexpr BlockField kFCSLMT = H(layout::kFCSLMT, 2, 0x7FF);
constexpr BlockField kFCSSA = HS(layout::kFCSSA, 1, 8);
constexpr BlockField kFCSSB = HS(layout::kFCSSB, 2, 15);
constexpr BlockField kGNP = H(layout::kGNP, 2, 0x3FFF);
constexpr BlockField kYNP = H(layout::kYNP, 2, 0xFFF);
constexpr BlockField kBNP = H(layout::kBNP, 2, 0x7FFF);
constexpr BlockField kGGapLimit = H(layout::kGGapLimit, 1);
constexpr BlockField kEdgeHGain = H(layout::kEdgeHGain, 2, 0x3FF);
constexpr BlockField kEdgeVGain = H(layout::kEdgeVGain, 2, 0x3FF);
constexpr BlockField kEdgeHVGain = H(layout::kEdgeHVGain, 2, 0x3FF);
constexpr BlockField kEdgeDGain = H(layout::kEdgeDGain, 1);
constexpr std::array<BlockField, 3> kLumaWeights = {H(layout::kLumaWeights, 2), H(layout::kLumaWeights + 2, 2),
                                                    H(layout::kLumaWeights + 4, 2)};
// YCCSK: four fields between two constants of 1024 (entries 1 and 3).
constexpr std::array<BlockField, 4> kYCCSKFields = {H(layout::kYCCSK, 1), H(layout::kYCCSK + 2, 2, 0x3FF),
                                                    H(layout::kYCCSK + 4, 1, 0x3F), H(layout::kYCCSK + 6, 1, 0xF)};
constexpr uint16_t kYCCSKConstant = 1024;
// YCEdgeTH: the upper threshold, then the lower one, handed out negated.
constexpr std::array<BlockField, 2> kYCEdgeTH = {H(layout::kYCEdgeTH, 2, 0x3FF), H(layout::kYCEdgeTH + 2, 2, 0x3FF)};
constexpr BlockFieldRun kYCLPF = {HS(layout::kYCLPF, 1, 8), 1, 6};
constexpr BlockFieldRun kFCSCA = {HS(layout::kFCSCA, 1, 6), 4, 2};
constexpr BlockFieldRun kFCSCB = {HS(layout::kFCSCB, 2, 13), 4, 2};
constexpr BlockFieldRun kHomoLPFCoef = {H(layout::kHomoLPFCoef, 1, 0x3F), 1, 6};
constexpr BlockFieldRun kYEdgeBPFCoef1 = {HS(layout::kYEdgeBPFCoef1, 1, 5), 1, 6};
constexpr BlockFieldRun kYEdgeBPFCoef2 = {HS(layout::kYEdgeBPFCoef2, 1, 5), 1, 8};
constexpr BlockFieldRun kOBOffset = {H(layout::kOBOffset, 2, 0x3FF), 0, 4};  // one field in all four entries
constexpr BlockFieldRun kColorAdjustHue = {HS(layout::kColorAdjustHue, 1, 8), 1, 8};
constexpr BlockFieldRun kColorAdjustSat = {HS(layout::kColorAdjustSat, 1, 8), 1, 8};
constexpr BlockFieldRun kColorAdjustAngle = {HS(layout::kColorAdjustAngle, 2, 10), 2, 8};
constexpr uint16_t kColorAdjustSwitch = layout::kColorAdjustSwitch;
constexpr BlockField kParam156 = H(36, 4, 0xFFFFF);  // bit 0 clear: the adjustment runs

// Trailer.
constexpr std::array<BlockField, 4> kAESum = Sums(layout::kAESum);
constexpr std::array<BlockField, 4> kAESumArea = Area(layout::kAESumArea);
constexpr std::array<BlockField, 4> kWBSum = Sums(layout::kWBSum);
constexpr std::array<BlockField, 4> kWBSumArea = Area(layout::kWBSumArea);
constexpr std::array<BlockField, 4> kBBSum = Sums(layout::kBBSum);
constexpr std::array<BlockField, 4> kBBSumArea = Area(layout::kBBSumArea);
constexpr BlockField kFCSSum = T(layout::kFCSSum, 8, kSum34);
constexpr std::array<BlockField, 4> kFCSSumArea = Area(layout::kFCSSumArea);
constexpr BlockField kParam29 = T(layout::kParam29, 4);
constexpr BlockField kParam30 = T(layout::kParam30, 1);
constexpr BlockFieldRun kTrailerTable = {T(layout::kTrailerTable, 4, 0x7FFFF), 4, layout::kTrailerTableEntries};

}  // namespace fields

// Reads fields of one object's header and trailer copies (either may be absent). A reader lives
// for one getter call: it takes each block's memory and size once, at construction.
class BlockReader {
 public:
  BlockReader(IQelArray<unsigned char>* header, IQelArray<unsigned char>* trailer)
      : header_(View(header)), trailer_(View(trailer)) {}

  // The field's value, or nullopt when its block is absent or too short. Signed fields come
  // back as the 64-bit pattern of the sign-extended number. Inline: the table getters read
  // hundreds of fields a call.
  std::optional<uint64_t> Read(const BlockField& field) const {
    const Bytes& block = field.part == BlockPart::kHeader ? header_ : trailer_;
    const unsigned char* bytes = block.data;
    if (bytes == nullptr || block.count < uint64_t{field.offset} + field.width) return std::nullopt;
    uint64_t value = 0;
    for (uint32_t i = field.width; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
    value &= field.mask;
    if (field.signBits != 0) value = SignExtend(value, field.signBits);
    return value;
  }

  // All fields or none: false when any of them cannot be read.
  template <size_t N>
  bool ReadAll(const std::array<BlockField, N>& fields, std::array<uint64_t, N>* values) const {
    for (size_t i = 0; i < N; ++i) {
      const auto value = Read(fields[i]);
      if (!value) return false;
      (*values)[i] = *value;
    }
    return true;
  }

 private:
  // A block's memory and size; no memory (null) for an absent or empty block.
  struct Bytes {
    const unsigned char* data;
    uint64_t count;
  };
  static Bytes View(IQelArray<unsigned char>* block) {
    if (block == nullptr) return {nullptr, 0};
    const unsigned char* data = block->GetPointer();
    return {data, data != nullptr ? block->GetCount() : 0};
  }

  Bytes header_;
  Bytes trailer_;
};

}  // namespace lumbrel
