#pragma once
// Bases of the objects a module hands across its boundary: the reference-counted service and
// command, the command's progress and completion protocol, and the guard that keeps exceptions
// inside the module. Compiled into each module (modules/common is a static library, symbols
// hidden).
//
// Threads: AddRef and Release are interlocked, from any thread. Progress may be reported from
// the worker threads of a parallel loop; everything else of a command runs on its caller's thread.
#include <atomic>
#include <cstdint>
#include <new>

#include "modules/QelService.h"
#include "platform/Types.h"

namespace qelmodule {

// A failing HRESULT raised inside a module; caught before it reaches the module's boundary.
struct QelFailure {
  HRESULT result;
};

// Raises hr as a QelFailure when it fails; returns it otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw QelFailure{hr};
  return hr;
}

// Runs an operation so that no exception leaves it: a QelFailure gives its HRESULT, running out
// of memory E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class Operation>
HRESULT QelGuard(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const QelFailure& failure) {
    return FAILED(failure.result) ? failure.result : E_UNEXPECTED;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The signed reference count of a module object: 1 at creation; the Release that reaches 0
// destroys the object through its virtual destructor and returns 0.
template <class Interface>
class QelRefCounted : public Interface {
 public:
  uint32_t AddRef() override { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }
  uint32_t Release() override {
    const int32_t now = count_.fetch_sub(1) - 1;
    if (now == 0) delete this;
    return static_cast<uint32_t>(now);
  }
  // The count as it is now (tests and diagnostics).
  int32_t ReferenceCount() const { return count_.load(); }

 protected:
  QelRefCounted() = default;
  virtual ~QelRefCounted() = default;
  QelRefCounted(const QelRefCounted&) = delete;
  QelRefCounted& operator=(const QelRefCounted&) = delete;

 private:
  std::atomic<int32_t> count_{1};
};

// A command of interface ICmd (an IQelCommandOf<ICmd>): the sink, Execute with the completion
// protocol, Run. A module's command implements RunCommand and its own operations.
template <class ICmd>
class QelCommand : public QelRefCounted<ICmd> {
 public:
  void SetEventSink(IQelEventSink<ICmd>* sink) override { sink_.store(sink); }

  // RunCommand, guarded. After success with a sink: AddRef, then OnComplete(S_OK, this), S_OK.
  // A failure calls no OnComplete and returns the failure.
  HRESULT Execute() override {
    const HRESULT hr = QelGuard([this] { return RunCommand(); });
    if (FAILED(hr)) return hr;
    if (IQelEventSink<ICmd>* sink = sink_.load()) {
      this->AddRef();
      sink->OnComplete(S_OK, static_cast<ICmd*>(this));
    }
    return S_OK;
  }
  HRESULT Run() override { return Execute(); }

 protected:
  // The command's work on the input given earlier; may throw (QelGuard converts).
  virtual HRESULT RunCommand() = 0;

  bool HasSink() const { return sink_.load() != nullptr; }
  // Reports progress when a sink is set; true to go on (always true without a sink).
  bool ReportProgress(uint32_t done, uint32_t total) {
    IQelEventSink<ICmd>* sink = sink_.load();
    return sink == nullptr || sink->OnProgress(done, total) != 0;
  }

 private:
  std::atomic<IQelEventSink<ICmd>*> sink_{nullptr};
};

// Drops one reference and nulls the pointer.
template <class T>
void ReleaseAndNull(T*& object) {
  if (object != nullptr) {
    T* held = object;
    object = nullptr;
    held->Release();
  }
}

}  // namespace qelmodule
