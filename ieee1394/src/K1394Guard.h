#pragma once
// The one guard of the K1394 functions: no exception leaves the library through them. An
// exception that arises inside a call fails it with K1394_NO_MEMORY for a failed allocation and
// K1394_FAILURE for any other; a function that returns a pointer returns null, one that returns
// nothing just returns. A call that has handed something to the driver's side (a pending
// transaction, queued buffers) takes it back itself before the exception reaches the guard.
// The service threads' tops report what they catch with the same codes (Library.cpp).
//
// Threads: whichever thread calls the exported function.
#include <new>
#include <type_traits>

#include "ieee1394/K1394.h"

namespace zq::ieee1394 {

// The failure the exception being handled stands for; call only inside a catch block.
inline K1394Result ResultOfCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return K1394_NO_MEMORY;
  } catch (...) {
    return K1394_FAILURE;
  }
}

// Runs body() and returns its result, or the failure the exception stands for.
template <class Body>
K1394Result Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return ResultOfCurrentException();
  }
}

// The same for a function without a result code: body()'s result, or null (nothing for a void
// body) after an exception.
template <class Body>
auto GuardedWithoutCode(Body&& body) noexcept -> decltype(body()) {
  using Result = decltype(body());
  try {
    return body();
  } catch (...) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  }
}

}  // namespace zq::ieee1394
