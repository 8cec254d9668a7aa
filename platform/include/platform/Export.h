#pragma once
// Symbol visibility: every library is built with hidden symbols; what a library offers to
// other libraries or to applications is marked with ZQ_EXPORT. Usable from C and C++: the
// C-linkage marker is empty in C, where every function has it.

#define ZQ_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define ZQ_EXTERN_C_EXPORT extern "C" ZQ_EXPORT
#else
#define ZQ_EXTERN_C_EXPORT ZQ_EXPORT
#endif
