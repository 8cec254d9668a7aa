#pragma once
// Re-packing of pixel runs between layouts, ahead of the per-sample operations of the trimmed
// copies: 32-bit colour into 3-byte groups, and grey or packed 10-bit colour into three 32-bit
// values a pixel; and the running averages and limited products of those operations, in place
// on a destination run. Each runs on the widest vectors the processor offers (chosen at run time,
// baseline x86-64 otherwise).
//
// Thread-safe: pure functions. Runs may start at any address and do not overlap.
#include <cstddef>
#include <cstdint>

namespace zq::driver::pixel {

// Bytes 0 to 2 of `count` 32-bit pixels as 3-byte groups (3 count bytes written, nothing after).
void PackBytes24(uint8_t* out, const uint8_t* in, int32_t count);

// Grey sample x of each of `count` pixels as three equal values ((x & mask) << left) >> right,
// cut to 16 bits after the left shift when `cut`.
void GreyToTriples(uint32_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right,
                   bool cut);

// Components 0, 1 and 2 (bits 0, 10 and 20) of `count` packed 10-bit pixels, each
// ((c << left) & 0xFFFF) >> right.
void PackedToTriples(uint32_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right);

// The stores of the RGB48 widenings in one pass: grey sample x of each of `count` pixels as three
// equal samples min(((x & mask) << left) >> right, 65535); components 0, 1 and 2 of packed 10-bit
// pixels each as ((c << left) & 0xFFFF) >> right (3 count samples written).
void GreyToRgb48Row(uint16_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right);
void PackedToRgb48Row(uint16_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right);

struct FloatAverage;
struct FixedAverage16;
struct ByteFloatAverage16;

// The running average of 16-bit samples in place, d[i] = avg.Integer(d[i], v) for `count`
// samples, with v = (((s[i] & mask) << left) & 0xFFFF) >> right. Only for avg.integer.
void AverageGreyRow(uint16_t* d, const uint16_t* s, int32_t count, uint32_t mask, uint32_t left, uint32_t right,
                    const FloatAverage& avg);
// The same with the converted samples given: d[i] = avg.Integer(d[i], values[i]), values below 2^31.
void AverageValuesRow(uint16_t* d, const uint32_t* values, int32_t count, const FloatAverage& avg);

// The running averages of bytes in place, d[i] = avg(d[i], s[i]) for `count` bytes; with
// keepFourth, bytes 3, 7, 11, ... keep their value (the fourth byte of 32-bit pixels).
void AverageBytesRow(uint8_t* d, const uint8_t* s, int32_t count, bool keepFourth, const FixedAverage16& avg);
void AverageBytesRow(uint8_t* d, const uint8_t* s, int32_t count, const ByteFloatAverage16& avg);
// d[i] = min(factor s[i], 255) for `count` bytes, factor in 0 to 255.
void MultiplyBytesRow(uint8_t* d, const uint8_t* s, int32_t count, uint32_t factor);

}  // namespace zq::driver::pixel
