// The simulated head's parameter map.
#include "board/SimulatorRegisterMap.h"

#include <algorithm>
#include <cstring>

CSimulatorRegisterMap::CSimulatorRegisterMap() = default;
CSimulatorRegisterMap::~CSimulatorRegisterMap() = default;

// The caller must hold m_mutex. A missing key is created, and the entry is padded with zeros up to
// minimumBytes but never shrunk.
CSimulatorRegisterMap::Bytes& CSimulatorRegisterMap::EntryLocked(uint16_t key, size_t minimumBytes) {
  Bytes& entry = m_entries[key];
  if (entry.size() < minimumBytes) entry.resize(minimumBytes, 0);
  return entry;
}

bool CSimulatorRegisterMap::Find(uint16_t key, Bytes* out) const {
  zq::platform::MutexLock lock(m_mutex);
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return false;
  // With a null out, this only reports whether the key exists.
  if (out != nullptr) *out = found->second;
  return true;
}

void CSimulatorRegisterMap::Store(uint16_t key, const void* data, size_t bytes) {
  Bytes value(bytes);  // made before the lock: a failed allocation leaves the map as it was
  if (bytes > 0) std::memcpy(value.data(), data, bytes);
  zq::platform::MutexLock lock(m_mutex);
  // The whole entry is replaced, so a shorter value shrinks it.
  m_entries[key] = std::move(value);
}

void CSimulatorRegisterMap::Touch(uint16_t key) {
  zq::platform::MutexLock lock(m_mutex);
  // try_emplace adds an empty entry only when none exists; existing bytes stay untouched.
  m_entries.try_emplace(key);
}

void CSimulatorRegisterMap::ReadExtending(uint16_t key, void* out, size_t bytes) {
  zq::platform::MutexLock lock(m_mutex);
  Bytes& entry = EntryLocked(key, bytes);
  // Reading grows the entry, so a read of an unknown key creates it as zeros.
  if (bytes > 0) std::memcpy(out, entry.data(), bytes);
}

uint8_t CSimulatorRegisterMap::Byte(uint16_t key, size_t index) const {
  zq::platform::MutexLock lock(m_mutex);
  const auto found = m_entries.find(key);
  // An absent key or an index past the end reads as 0 without creating anything.
  if (found == m_entries.end() || index >= found->second.size()) return 0;
  return found->second[index];
}

uint16_t CSimulatorRegisterMap::Word(uint16_t key, size_t byteOffset) const {
  zq::platform::MutexLock lock(m_mutex);
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return 0;
  uint16_t value = 0;
  for (size_t i = 0; i < 2; ++i) {
    // Bytes are combined little-endian, and bytes past the end count as 0. For example, an entry
    // of {0x34} read at offset 0 gives 0x0034.
    if (byteOffset + i < found->second.size()) value |= static_cast<uint16_t>(found->second[byteOffset + i] << (8 * i));
  }
  return value;
}

uint32_t CSimulatorRegisterMap::Dword(uint16_t key, size_t byteOffset) const {
  zq::platform::MutexLock lock(m_mutex);
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The same little-endian rule: {0x78, 0x56, 0x34, 0x12} gives 0x12345678.
    if (byteOffset + i < found->second.size()) value |= static_cast<uint32_t>(found->second[byteOffset + i]) << (8 * i);
  }
  return value;
}

void CSimulatorRegisterMap::SetByte(uint16_t key, size_t index, uint8_t value) {
  zq::platform::MutexLock lock(m_mutex);
  // The entry grows to index+1 first. For example, index 2 on an empty entry gives {0, 0, value}.
  EntryLocked(key, index + 1)[index] = value;
}

void CSimulatorRegisterMap::OrByte(uint16_t key, size_t index, uint8_t bits) {
  zq::platform::MutexLock lock(m_mutex);
  EntryLocked(key, index + 1)[index] |= bits;
}

void CSimulatorRegisterMap::AndByte(uint16_t key, size_t index, uint8_t mask) {
  zq::platform::MutexLock lock(m_mutex);
  EntryLocked(key, index + 1)[index] &= mask;
}

void CSimulatorRegisterMap::Update(uint16_t key, const std::function<void(Bytes&)>& change) {
  zq::platform::MutexLock lock(m_mutex);
  // operator[] creates an empty entry for a new key, and the callback runs while m_mutex is held.
  change(m_entries[key]);
}

void CSimulatorRegisterMap::Clear() {
  zq::platform::MutexLock lock(m_mutex);
  m_entries.clear();
}

size_t CSimulatorRegisterMap::Count() const {
  zq::platform::MutexLock lock(m_mutex);
  return m_entries.size();
}
