#pragma once
// CQelZQImageParamV02: the image-parameter object of real captures. It keeps copies of the
// header and the trailer of a raw still-image block (Initialize) and of the head's EEPROM words
// (SetEepromData, head word 2560 + i at element i), and the settings the driver makes before
// the halation rejection. Every getter reads the block through the one field rule of
// BlockFields.h.
//
// An object initialised frame after frame (the driver's image information in live view) refills
// its own arrays rather than making new ones, as long as no caller holds them.
//
// Threads: AddRef and Release from any thread; the driver makes its settings before it hands the
// image on, and the modules only read (GetTrailerTable refills the object's own array, so two
// threads must not call it at once; the other array getters take the object's lock).
#include <array>
#include <cstdint>
#include <mutex>

#include "base/ImageParamBase.h"
#include "base/Halation.h"
#include "base/HalationDefaults.h"
#include "base/NoiseReduction.h"
#include "raw/BlockFields.h"

namespace lumbrel {

class CQelZQImageParamV02 : public CQelZQImageParam {
 public:
  // Never fails: without memory for the trailer table GetTrailerTable answers E_FAIL.
  CQelZQImageParamV02();

  HRESULT Initialize(const void* data, uint64_t size) override;
  HRESULT Clone(IQelImageParam** out) override;
  HRESULT SetEepromData(const uint16_t* words, uint64_t count) override;
  HRESULT SetEepromArea(uint16_t area) override;

  // Image facts and statistics (5 to 34).
  HRESULT GetImageHeaderSize(uint64_t* out) override;
  HRESULT GetImageHeader(IQelArray<unsigned char>** out) override;
  HRESULT GetImageTrailer(IQelArray<unsigned char>** out) override;
  HRESULT GetImageWidth(uint32_t* out) override;
  HRESULT GetImageHeight(uint32_t* out) override;
  HRESULT GetValidBitsPerPixel(uint16_t* out) override;
  HRESULT GetColorMode(uint16_t* out) override;
  HRESULT GetOutputArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) override;
  HRESULT GetEepWBGain5000K(uint16_t* rGain, uint16_t* bGain) override;
  HRESULT GetManualShutterSpeed(uint16_t* first, uint16_t* second) override;
  HRESULT GetExpGain(uint32_t* out) override;
  HRESULT GetParam16(uint32_t* out) override;
  HRESULT GetLExpGain(uint32_t* out) override;
  HRESULT GetParam18(uint16_t* out) override;
  HRESULT GetAESum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override;
  HRESULT GetAESumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetWBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override;
  HRESULT GetWBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetBBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override;
  HRESULT GetBBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetFCSSum(uint64_t* out) override;
  HRESULT GetFCSSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetTrailerTable(IQelArray<uint32_t>** out) override;
  HRESULT GetParam28(uint16_t* out) override;
  HRESULT GetParam29(uint32_t* out) override;
  HRESULT GetParam30(uint16_t* out) override;
  HRESULT GetWBGain(IQelArray<unsigned short>** out) override;
  HRESULT GetWBColorMatrix(IQelArray<short>** out) override;
  HRESULT GetWBKHue(IQelArray<short>** out) override;
  HRESULT GetWBKSat(IQelArray<short>** out) override;

  // Development parameters (39 to 55, 61 to 66, 73 to 77).
  HRESULT GetYCKEdge(uint16_t* out) override;
  HRESULT GetYCKCoring(uint16_t* out) override;
  HRESULT GetYCCSK(IQelArray<unsigned short>** out) override;
  HRESULT GetYCEdgeTH(IQelArray<short>** out) override;
  HRESULT GetGGapCorrectValue(uint16_t* out) override;
  HRESULT GetYCLPF(IQelArray<short>** out) override;
  HRESULT GetFCSLMT(uint16_t* out) override;
  HRESULT GetFCSCA(IQelArray<short>** out) override;
  HRESULT GetFCSCB(IQelArray<short>** out) override;
  HRESULT GetFCSSA(int16_t* out) override;
  HRESULT GetFCSSB(int16_t* out) override;
  HRESULT GetHomoLPFCoef(IQelArray<unsigned short>** out) override;
  HRESULT GetGNP(uint16_t* out) override;
  HRESULT GetYEdgeBPFCoef1(IQelArray<short>** out) override;
  HRESULT GetYEdgeBPFCoef2(IQelArray<short>** out) override;
  HRESULT GetYNP(uint16_t* out) override;
  HRESULT GetBNP(uint16_t* out) override;
  HRESULT GetGGapLimit(uint16_t* out) override;
  HRESULT GetEdgeHGain(uint16_t* out) override;
  HRESULT GetEdgeVGain(uint16_t* out) override;
  HRESULT GetEdgeHVGain(uint16_t* out) override;
  HRESULT GetEdgeDGain(uint16_t* out) override;
  HRESULT GetOBOffset(IQelArray<unsigned short>** out) override;
  HRESULT GetNyquistBPF_CoefH(IQelArray<short>** out) override;
  HRESULT GetNyquistBPF_CoefV(IQelArray<short>** out) override;
  HRESULT GetNyquist0BPF_CoefH(IQelArray<short>** out) override;
  HRESULT GetNyquist0BPF_CoefV(IQelArray<short>** out) override;
  HRESULT GetGGapDetectLPFCoef(IQelArray<unsigned short>** out) override;
  HRESULT GetLumaWeights(uint16_t* r, uint16_t* g, uint16_t* b) override;
  BOOL IsColorAdjustEnable() override;
  HRESULT GetColorAdjustHue(IQelArray<int32_t>** out) override;
  HRESULT GetColorAdjustSat(IQelArray<int32_t>** out) override;
  HRESULT GetColorAdjustAngle(IQelArray<int32_t>** out) override;

  // Noise reduction (80 to 129).
  LUMBREL_NR_DECLARE_GETTERS

  // Halation-rejection tables (135 to 141, 148 to 155).
  LUMBREL_HALATION_DECLARE_GETTERS
  HRESULT GetParam156(int32_t* out) override;

  // Halation-rejection settings (130 to 134, 142 to 147).
  HRESULT SetContrastMode(const int16_t* pair) override;
  HRESULT SetStrength(int32_t strength) override;
  HRESULT GetStrength(int32_t* out) override;
  HRESULT SetSaturation(int32_t saturation) override;
  HRESULT GetSaturation(int32_t* out) override;
  HRESULT SetAsymmetryIn(IQelArray<uint32_t>* table) override { return KeepCurve(table, &asymmetryIn_); }
  HRESULT GetAsymmetryIn(IQelArray<uint32_t>** out) override;
  HRESULT SetAsymmetrySlp(IQelArray<uint32_t>* table) override { return KeepCurve(table, &asymmetrySlp_); }
  HRESULT GetAsymmetrySlp(IQelArray<uint32_t>** out) override;
  HRESULT SetAsymmetryOut(IQelArray<uint32_t>* table) override { return KeepCurve(table, &asymmetryOut_); }
  HRESULT GetAsymmetryOut(IQelArray<uint32_t>** out) override;

  // What the object holds, for the module's own checks.
  int16_t IsoSensitivity() const { return isoSensitivity_; }
  int16_t ContrastMode() const { return contrastMode_; }
  uint16_t EepromArea() const { return eepromArea_; }
  IQelArray<uint16_t>* EepromCopy() const { return eeprom_; }

 protected:
  ~CQelZQImageParamV02() override;

 private:
  // An array getter's array, refilled at its next call once its caller released it.
  struct RunSlot {
    const void* run = nullptr;
    int elementType = -1;
    IQelRefComm* array = nullptr;
  };
  static constexpr size_t kRunSlots = 16;
  // An array for the run with one reference for the caller: the slot's, to be refilled, when
  // only the object holds it, else a new one (kept in the slot too); null on failure.
  template <typename T>
  IQelArray<T>* RunArray(const void* run, uint32_t count) const;

  HalationSource HalationSourceOf() const { return {eeprom_, isoSensitivity_, contrastMode_}; }
  NrSource NrSourceOf() const { return {eeprom_, eepromArea_, false}; }
  BlockReader Reader() const { return BlockReader(header_, trailer_); }
  template <typename T>
  HRESULT ReadScalar(const BlockField& field, T* out) const;
  template <typename T>
  HRESULT ReadSums(const std::array<BlockField, 4>& fields, T* a, T* b, T* c, T* d) const;
  template <typename T>
  HRESULT ReadKernel(uint8_t kernel, IQelArray<T>** out) const;
  template <typename T>
  HRESULT ReadRun(const BlockFieldRun& run, IQelArray<T>** out) const;
  // Copies every entry of table into a curve of the object's own; fewer than 15 entries are
  // refused (the getters hand out 15).
  static HRESULT KeepCurve(IQelArray<uint32_t>* table, IQelArray<uint32_t>** kept);
  HRESULT CopyBlocksInto(CQelZQImageParamV02* clone) const;

  IQelArray<unsigned char>* header_ = nullptr;
  IQelArray<unsigned char>* trailer_ = nullptr;
  IQelArray<uint32_t>* trailerTable_ = nullptr;
  IQelArray<uint16_t>* eeprom_ = nullptr;
  int16_t isoSensitivity_;
  int16_t contrastMode_;
  int32_t strength_;
  int32_t saturation_;
  IQelArray<uint32_t>* asymmetryIn_ = nullptr;
  IQelArray<uint32_t>* asymmetrySlp_ = nullptr;
  IQelArray<uint32_t>* asymmetryOut_ = nullptr;
  uint16_t eepromArea_ = 1;
  mutable std::mutex runsMutex_;
  mutable std::array<RunSlot, kRunSlots> runs_{};
};

}  // namespace lumbrel
