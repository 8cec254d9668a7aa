#pragma once
// The one guard of the board library's exported C functions: no exception leaves the library
// through them. An exception that arises inside a call fails it: 6 (out of resources) for a
// failed allocation, 1 (failure) for any other. The board keeps whatever state the interrupted
// operation left; nothing else changes.
//
// Threads: whichever thread calls the exported function.
#include <new>

#include "board/VrelTypes.h"

namespace zq::board::flat {

// Runs body() and returns its result, or the failure the exception stands for.
template <class Body>
tagVRELRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  } catch (...) {
    return VREL_FAILED;
  }
}

}  // namespace zq::board::flat
