#pragma once
// CSimulatorRegisterMap: the simulated head's parameters, one byte string per wire read code
// (little-endian words). The board simulator keeps one map for the whole process.
//
// Entries are copied in and out; the map never hands out a reference to its bytes, so each call
// is one step under the map's own lock and no caller holds it while calling out.
//
// Reads come in two kinds, as the head's users need them:
//   - ReadExtending is the parameter read of the board interface: an entry shorter than the read
//     grows with zeros (created when absent), and a later read returns those zeros;
//   - Byte / Word / Dword are the simulator's own looks: missing bytes read as 0 and nothing is
//     created.
//
// Thread-safe: every operation may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Export.h"
#include "platform/ThreadSafety.h"

class ZQ_EXPORT CSimulatorRegisterMap {
 public:
  using Bytes = std::vector<uint8_t>;

  CSimulatorRegisterMap();
  ~CSimulatorRegisterMap();
  CSimulatorRegisterMap(const CSimulatorRegisterMap&) = delete;
  CSimulatorRegisterMap& operator=(const CSimulatorRegisterMap&) = delete;

  // Whether the entry exists; its bytes into out (when given).
  bool Find(uint16_t key, Bytes* out) const;
  // Replaces the entry by exactly bytes bytes of data (creating it). May throw std::bad_alloc;
  // the entry is then unchanged.
  void Store(uint16_t key, const void* data, size_t bytes);
  // Creates an empty entry when there is none.
  void Touch(uint16_t key);
  // Grows the entry with zeros to at least bytes (creating it), then copies the first bytes out.
  // May throw std::bad_alloc; nothing is copied then.
  void ReadExtending(uint16_t key, void* out, size_t bytes);

  uint8_t Byte(uint16_t key, size_t index) const;
  uint16_t Word(uint16_t key, size_t byteOffset) const;
  uint32_t Dword(uint16_t key, size_t byteOffset) const;

  // Byte changes; the entry grows with zeros (or is created) to reach the byte.
  void SetByte(uint16_t key, size_t index, uint8_t value);
  void OrByte(uint16_t key, size_t index, uint8_t bits);
  void AndByte(uint16_t key, size_t index, uint8_t mask);
  // Runs change on the entry (created when absent) under the lock. change must not call out of
  // the simulator.
  void Update(uint16_t key, const std::function<void(Bytes&)>& change);

  void Clear();
  size_t Count() const;

 private:
  Bytes& EntryLocked(uint16_t key, size_t minimumBytes) ZQ_REQUIRES(m_mutex);

  mutable zq::platform::Mutex m_mutex;
  std::map<uint16_t, Bytes> m_entries ZQ_GUARDED_BY(m_mutex);
};
