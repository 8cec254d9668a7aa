// The one reading rule of the block's fields.
#include "raw/BlockFields.h"

namespace lumbrel {

// Reads one field from the header or trailer array, or gives nullopt when that array, its memory
// or its bytes up to offset + width are missing. Bytes are assembled little-endian, then masked
// and sign-extended; for example, bytes 0x34 0x12 give 0x1234.
std::optional<uint64_t> BlockReader::Read(const BlockField& field) const {
  IQelArray<unsigned char>* block = field.part == BlockPart::kHeader ? header_ : trailer_;
  if (block == nullptr) return std::nullopt;
  const unsigned char* bytes = block->GetPointer();
  if (bytes == nullptr || block->GetCount() < uint64_t{field.offset} + field.width) return std::nullopt;
  uint64_t value = 0;
  for (uint32_t i = field.width; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
  value &= field.mask;
  if (field.signBits != 0) value = SignExtend(value, field.signBits);
  return value;
}

}  // namespace lumbrel
