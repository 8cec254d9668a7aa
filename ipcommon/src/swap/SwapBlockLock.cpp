/*
 * Acquires and releases a swap block's lock word under a mutex, polling it and waiting on an event
 * between attempts until the time budget runs out.
 */
#include "swap/SwapBlockLock.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace plimmet {

ZOV_RESULT SwapBlockLock::Acquire(uint32_t* lockWord, uint32_t* holderThread) {
  if (lockWord == nullptr || holderThread == nullptr) return ZOV_ERR_ALREADY_RELEASED;
  const uint32_t self = zq::platform::CurrentThreadId();
  const uint64_t start = zq::platform::NowMs();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(guard_);
      if ((*lockWord & kHeldBit) == 0) {
        *lockWord |= kHeldBit;
        *holderThread = self;
        return ZOV_OK;
      }
      if (*holderThread == self) return ZOV_OK;
    }
    // The budget is checked only after a failed attempt, so at least one attempt is always made;
    // each wait ends after 20 ms or at the next release.
    if (zq::platform::NowMs() - start > kBudgetMs) return ZOV_ERR_LOCK_FAIL;
    released_.Wait(kSliceMs);
  }
}

void SwapBlockLock::Release(uint32_t* lockWord, uint32_t* holderThread) {
  if (lockWord == nullptr || holderThread == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(guard_);
    *lockWord &= ~kHeldBit;
    *holderThread = 0;
  }
  released_.Set();
}

}  // namespace plimmet
