#pragma once
// The layout of a fuzz input of the correction engine, shared by the target and its seed writer:
// byte 0 the domain (even: 8-bit), byte 1 the width above 121 (0 ... 63), byte 2 the height above
// 91 (0 ... 31), byte 3 the strip count (1 ... 4), then the record's values from index 2 on, as
// little-endian 32-bit values (missing ones keep the module's defaults), then sample bytes
// repeated over the image (a gradient without them).
#include <cstddef>
#include <cstdint>

namespace halationfuzz {
inline constexpr size_t kHeaderBytes = 4;
inline constexpr int kFirstRecordValue = 2;  // width and height come from the header
}  // namespace halationfuzz
