#pragma once
// The service-and-command contract of the image-processing modules: a module's factory makes a
// service (IQelService), the service makes commands by interface id (CreateCmdInstance), and a
// command (IQelServiceCmd) takes its input, runs with Execute and reports progress and completion
// to an event sink that the caller implements (IQelEventSink).
//
// Header only: the driver, the modules and the bleach-correction stand-in compile against it.
// Operations are declared in their table order; objects are destroyed only by their last Release,
// so the interfaces have no public destructor (IQelEventSink excepted: its owner deletes it).
//
// Ownership across the boundary:
// - a factory's out-service and CreateCmdInstance's out-command carry one reference each;
// - an operation that keeps an input object takes its own reference (module headers say where a
//   command only borrows the input's samples); an operation that hands out an object gives one
//   reference to the receiver;
// - a command holds no reference to its service and none to its sink.
//
// Threads: AddRef and Release are interlocked and may come from any thread. Operations on one
// command must not overlap. Execute runs on the caller's thread; the sink may be called from
// the worker threads of a parallel loop inside it (OnProgress must then tolerate concurrent calls).
#include <cstdint>

#include "ipcommon/QelRefComm.h"
#include "platform/Types.h"

// A module's service: AddRef, Release, CreateCmdInstance, then the module's own operations.
class IQelService : public IQelRefComm {
 public:
  // A new command with one reference for a command interface id the module implements, S_OK.
  // A null out gives E_INVALIDARG. A known id the module does not implement gives E_NOTIMPL, any
  // other id E_NOINTERFACE; running out of memory E_OUTOFMEMORY; *out is null in every failure.
  // *out receives the command as a pointer to its command interface.
  virtual HRESULT CreateCmdInstance(REFIID iid, void** out) = 0;

 protected:
  ~IQelService() = default;
};

// A command: AddRef, Release, Execute, Run, then the command interface's own operations.
class IQelServiceCmd : public IQelRefComm {
 public:
  // Runs the command on the input given earlier, synchronously on the caller's thread. On success
  // with a sink set, the command first adds a reference to itself and calls the sink's
  // OnComplete(S_OK, itself); that reference belongs to the sink. A failure calls no OnComplete.
  virtual HRESULT Execute() = 0;
  // Does exactly what Execute does.
  virtual HRESULT Run() = 0;

 protected:
  ~IQelServiceCmd() = default;
};

template <class ICmd>
class IQelEventSink;

// The second base of every command interface: it carries SetEventSink alone.
template <class ICmd>
class IQelNotifiable {
 public:
  // Stores the sink without taking a reference; null removes it. The caller keeps the sink alive
  // until Execute has returned.
  virtual void SetEventSink(IQelEventSink<ICmd>* sink) = 0;

 protected:
  ~IQelNotifiable() = default;
};

// Implemented by the caller of a command.
template <class ICmd>
class IQelEventSink {
 public:
  // Progress of the running Execute. Nonzero asks the command to go on, 0 asks it to cancel
  // (each command documents whether and how it honours a cancel).
  virtual int OnProgress(uint32_t done, uint32_t total) = 0;
  // Execute finished with result. command carries one reference that belongs to the sink, which
  // releases it exactly once.
  virtual void OnComplete(HRESULT result, ICmd* command) = 0;
  virtual ~IQelEventSink() = default;
};

// Base of every command interface ICmd: both tables, so that a caller holding an ICmd* reaches
// SetEventSink directly, without a cast across libraries.
template <class ICmd>
class IQelCommandOf : public IQelServiceCmd, public IQelNotifiable<ICmd> {
 protected:
  ~IQelCommandOf() = default;
};
