#pragma once
// Symbol visibility: every library is built with hidden symbols; what a library offers to
// other libraries or to applications is marked with ZQ_EXPORT.

#define ZQ_EXPORT __attribute__((visibility("default")))
#define ZQ_EXTERN_C_EXPORT extern "C" ZQ_EXPORT
