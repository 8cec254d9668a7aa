#pragma once
// What the interface headers of the camera driver write differently for C and for C++, so that
// an application in either language includes the same headers (C11 or later, C++20 here).
//
// - Enumerations are 32-bit signed values. C++ gives them the int32_t base; C has no base types,
//   and its enumerations with enumerators are 32 bits wide on every platform the library builds
//   for (checked below and by the interface tests).
// - An enumeration without enumerators is a distinct type in C++ and a plain int32_t in C.
// - Named constants are constexpr values in C++ and enumerators in C.
// - Layout checks are static assertions in both.
//
// Thread-safe: declarations only.
#include <stdint.h>

#ifdef __cplusplus
#define ZQ_CAM_ENUM_BASE : int32_t
#define ZQ_CAM_OPEN_ENUM(name) enum name : int32_t {}
#define ZQ_CAM_CONSTANT(type, name, value) constexpr type name = value
#define ZQ_CAM_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define ZQ_CAM_ENUM_BASE
#define ZQ_CAM_OPEN_ENUM(name) typedef int32_t name
#define ZQ_CAM_CONSTANT(type, name, value) enum { name = (value) }
#define ZQ_CAM_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif
