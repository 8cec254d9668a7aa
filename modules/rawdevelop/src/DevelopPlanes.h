#pragma once
// The working planes of one development run and the run's geometry.
//
// A plane is a typed array of the common image library, owned by the run: made at the step that
// writes it, released when the pipeline no longer needs it or when the run ends. Arrays taken from
// an active IP buffer are not cleared, and a developer hands its planes from one run to the next
// (PlaneCache), so a step that reads parts of a plane it does not write clears them itself.
//
// Threads: a run belongs to the thread that calls Develop; the parallel loops of a step write
// disjoint samples of its output planes and only read the others. A PlaneCache locks itself.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "platform/HugePages.h"
#include "platform/Types.h"

namespace keddrin {

using zq::platform::AdviseHugePages;

// The arrays of a developer's last run, kept for its next run: a new frame-size array costs far
// more in first touches of fresh memory than the steps that fill it. A run takes an array of the
// same type and size back (its contents are stale, like those of an IP buffer's arrays); what the
// last run did not give back is released when it ends, and everything with the developer.
class PlaneCache {
 public:
  PlaneCache() = default;
  PlaneCache(const PlaneCache&) = delete;
  PlaneCache& operator=(const PlaneCache&) = delete;
  ~PlaneCache() { Trim(~uint64_t{0}); }

  // A kept array of count T, else null (one reference for the caller).
  template <typename T>
  IQelArray<T>* Take(uint64_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t n = 0; n < entries_.size(); ++n) {
      if (entries_[n].type == &typeid(T) && entries_[n].count == count) {
        auto* array = static_cast<IQelArray<T>*>(entries_[n].array);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(n));
        return array;
      }
    }
    return nullptr;
  }
  // Keeps the caller's reference to array for a later run.
  template <typename T>
  void Give(IQelArray<T>* array, uint64_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    try {
      entries_.push_back(Entry{&typeid(T), count, array, run_});
    } catch (...) {
      array->Release();  // called from destructors: nothing may leave
    }
  }
  // Starts a run: arrays given back from now on belong to it.
  void BeginRun() {
    std::lock_guard<std::mutex> hold(lock_);
    ++run_;
  }
  // Ends a run: releases the arrays that the run did not give back, kept from earlier runs.
  void EndRun() { Trim(run_); }

 private:
  struct Entry {
    const std::type_info* type;
    uint64_t count;
    IQelRefComm* array;
    uint64_t run;
  };
  // Releases every entry not given back during run keep (all of them for ~0).
  void Trim(uint64_t keep) {
    std::vector<IQelRefComm*> released;
    {
      std::lock_guard<std::mutex> hold(lock_);
      std::vector<Entry> kept;
      for (const Entry& entry : entries_) {
        if (entry.run == keep) {
          kept.push_back(entry);
        } else {
          released.push_back(entry.array);
        }
      }
      entries_.swap(kept);
    }
    for (IQelRefComm* array : released) array->Release();
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
  uint64_t run_ = 0;
};

template <typename T>
class Plane {
 public:
  Plane() = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  ~Plane() { Reset(); }

  // Where the plane takes its arrays from and gives them back to (null: made and released).
  void UseCache(PlaneCache* cache) { cache_ = cache; }

  // A new array of count elements (not cleared) in place of the held one.
  HRESULT Create(uint64_t count) {
    Reset();
    if (count == 0) return E_INVALIDARG;
    if (cache_ != nullptr) {
      if (IQelArray<T>* kept = cache_->Take<T>(count)) {
        array_ = kept;
        data_ = kept->GetPointer();
        count_ = count;
        return S_OK;
      }
    }
    IQelArray<T>* array = nullptr;
    HRESULT hr = QelCreateArray(QelArrayIid<T>(), reinterpret_cast<void**>(&array));
    if (FAILED(hr)) return hr;
    hr = array->Allocate(count);
    if (FAILED(hr)) {
      array->Release();
      return hr;
    }
    array_ = array;
    data_ = array->GetPointer();
    count_ = count;
    AdviseHugePages(data_, count * sizeof(T));
    return S_OK;
  }
  HRESULT CreateZeroed(uint64_t count) {
    const HRESULT hr = Create(count);
    if (SUCCEEDED(hr)) std::memset(data_, 0, count * sizeof(T));
    return hr;
  }
  void Reset() {
    if (array_ != nullptr) {
      if (cache_ != nullptr) {
        cache_->Give(array_, count_);
      } else {
        array_->Release();
      }
    }
    array_ = nullptr;
    data_ = nullptr;
    count_ = 0;
  }
  T* data() const { return data_; }
  uint64_t size() const { return count_; }
  bool empty() const { return data_ == nullptr; }
  T& operator[](uint64_t i) const { return data_[i]; }

 private:
  PlaneCache* cache_ = nullptr;
  IQelArray<T>* array_ = nullptr;
  T* data_ = nullptr;
  uint64_t count_ = 0;
};

struct Rect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// What the steps of one Bayer run share: the frame (W x H: the raw frame or the region window),
// the output area A inside it, the Bayer phase, the parameter object and the planes.
struct DevelopRun {
  Lumbrel::IQelZQImageParam* param = nullptr;  // borrowed from the developer
  IQelImage* input = nullptr;                  // borrowed from the developer
  uint32_t width = 0;                          // W
  uint32_t height = 0;                         // H
  Rect area;                                   // A
  uint16_t phase = 0;
  uint16_t bits = 14;
  uint16_t mode = 1;
  uint16_t flag = 0;

  PlaneCache* cache = nullptr;  // the developer's, for the steps' own planes too; null in tests
  Plane<uint16_t> raw;
  Plane<uint16_t> greenGap;   // P
  Plane<short> colour[4];     // colours 0 .. 3; after the matrix R (0), G (1), B (3)
  Plane<uint16_t> edgeGamma;  // Q
  Plane<int32_t> edgeBandPass;
  Plane<int32_t> edgeCoring;
  Plane<uint32_t> luma;  // Y
  Plane<short> cr;
  Plane<short> cb;

  // The run's planes take their arrays from cache and give them back to it.
  void UseCache(PlaneCache* planeCache) {
    cache = planeCache;
    PlaneCache* const c = planeCache;
    raw.UseCache(c);
    greenGap.UseCache(c);
    for (auto& plane : colour) plane.UseCache(c);
    edgeGamma.UseCache(c);
    edgeBandPass.UseCache(c);
    edgeCoring.UseCache(c);
    luma.UseCache(c);
    cr.UseCache(c);
    cb.UseCache(c);
  }

  uint64_t AreaSamples() const { return uint64_t{area.width} * area.height; }
  uint64_t FrameSamples() const { return uint64_t{width} * height; }

  // Colour index of the frame sample at column j, row i: 0 red, 1 and 2 green, 3 blue.
  uint32_t ColourAt(uint32_t i, uint32_t j) const { return ((j & 1u) + 2u * (i & 1u)) ^ phase; }
  bool IsGreen(uint32_t i, uint32_t j) const { return ((i + j + (phase & 1u) + (phase >> 1)) & 1u) != 0; }
};

// Clamps v to lo .. hi.
template <typename T>
constexpr T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Two's-complement products and sums of a fixed width, without signed overflow.
constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
constexpr int32_t Mul32(int64_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)));
}
constexpr int64_t Mul64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t Add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace keddrin
