#pragma once
// Shutter-time tables: the fixed list of exposure times one head model can be set to. Each
// exposure controller embeds one table object and does all its exposure-time arithmetic through
// it: list index <-> application rational, the two 16-bit words the head takes, the reference
// (the time in 10 us units, rounded half up) that identifies an entry, and the time an exposure
// adjustment of step thirds of a stop turns an entry into.
//
// The data are constant and shared by every instance; a table object holds nothing but its
// virtual table, so building one allocates nothing and reads no file.
//
// Indexes run from GetMinIndex() to GetMaxIndex(); an index outside them is taken as the nearer
// end, so no lookup reads past the data. Steps of GetAdjustment are clamped to -6..+6.
//
// Thread-safe: constant data.
#include <cstdint>

#include "driver/CamEnums.h"
#include "platform/Export.h"

class ZQ_EXPORT CExposureTime {
 public:
  virtual ~CExposureTime();
  virtual uint32_t GetAppDenominator(int32_t index) const = 0;
  virtual uint32_t GetAppNumerator(int32_t index) const = 0;
  // Seconds.
  virtual double GetAdjustment(int32_t index, int32_t step) const = 0;
  virtual uint32_t GetFWDenominator(int32_t index) const = 0;
  virtual uint32_t GetFWNumerator(int32_t index) const = 0;
  virtual int32_t GetMaxIndex() const = 0;
  virtual int32_t GetMinIndex() const = 0;
  virtual int32_t GetReference(int32_t index) const = 0;

  // The application time in seconds, and as a rational.
  double GetApp(int32_t index) const;
  tagCAM_RATIONAL GetAppRational(int32_t index) const;

  // The reference of a time: the integer part of numerator / denominator x 100000 + 0.5 (at most
  // INT32_MAX). false, with nothing written, for a denominator of 0.
  static bool ReferenceOf(uint32_t numerator, uint32_t denominator, int32_t* reference);

 protected:
  CExposureTime() = default;
  // index limited to GetMinIndex()..GetMaxIndex().
  int32_t Bounded(int32_t index) const;
  // step limited to -6..+6.
  static int32_t BoundedStep(int32_t step);
  // t x 2^(-step/3), limited to the first and last times of the table (not snapped to an entry).
  double ComputedAdjustment(int32_t index, int32_t step) const;
};

// ZQ40 (monochrome head): 711 entries, 1/44000 s to 600 s. The listed pair is reduced for both
// the application and the head (100/975 goes to the head as 4 and 39).
class ZQ_EXPORT CExposureTimeZQ40BW : public CExposureTime {
 public:
  uint32_t GetAppDenominator(int32_t index) const override;
  uint32_t GetAppNumerator(int32_t index) const override;
  double GetAdjustment(int32_t index, int32_t step) const override;
  uint32_t GetFWDenominator(int32_t index) const override;
  uint32_t GetFWNumerator(int32_t index) const override;
  int32_t GetMaxIndex() const override;
  int32_t GetMinIndex() const override;
  int32_t GetReference(int32_t index) const override;

  // Euclid's algorithm on (a, b); 0 only when both are 0.
  static uint32_t CalcGreatestCommonDivisor(uint32_t a, uint32_t b);
};

// ZQ10, ZQ11, ZQ12: 401 entries, 1/44000 s to 60 s, with tabulated adjustment times.
class ZQ_EXPORT CExposureTimeZQ10 : public CExposureTime {
 public:
  uint32_t GetAppDenominator(int32_t index) const override;
  uint32_t GetAppNumerator(int32_t index) const override;
  double GetAdjustment(int32_t index, int32_t step) const override;
  uint32_t GetFWDenominator(int32_t index) const override;
  uint32_t GetFWNumerator(int32_t index) const override;
  int32_t GetMaxIndex() const override;
  int32_t GetMinIndex() const override;
  int32_t GetReference(int32_t index) const override;

  // The tabulated adjustment time of an entry for a step (clamped) as its reduced rational.
  tagCAM_RATIONAL GetAdjustmentRational(int32_t index, int32_t step) const;
};

// ZQ13: 408 entries, 1/44000 s to 60 s; the head takes the pair as listed (10/160 stays 10/160).
class ZQ_EXPORT CExposureTimeZQ13 : public CExposureTime {
 public:
  uint32_t GetAppDenominator(int32_t index) const override;
  uint32_t GetAppNumerator(int32_t index) const override;
  double GetAdjustment(int32_t index, int32_t step) const override;
  uint32_t GetFWDenominator(int32_t index) const override;
  uint32_t GetFWNumerator(int32_t index) const override;
  int32_t GetMaxIndex() const override;
  int32_t GetMinIndex() const override;
  int32_t GetReference(int32_t index) const override;
};

// ZQ20 (both sensors): the same list and rules as ZQ13.
class ZQ_EXPORT CExposureTimeZQ20 : public CExposureTimeZQ13 {};
