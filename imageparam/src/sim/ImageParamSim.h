#pragma once
// CQelZQImageParamSim: the image-parameter object of simulator mode. It holds no values of its
// own: every getter reads its key of Lumbrel.ini, section [Simulator], at each call (so an edit
// of the file is seen at the next call), or answers its built-in default or constant. Absent
// keys, an absent file and malformed lists give the defaults, never an error.
//
// Threads: AddRef and Release from any thread; the getters only read the file, which the
// platform serialises.
#include <cstdint>

#include "base/ImageParamBase.h"
#include "base/Halation.h"
#include "base/HalationDefaults.h"
#include "base/NoiseReduction.h"
#include "ini/PrivateProfileIni.h"

namespace lumbrel {

class CQelZQImageParamSim : public CQelZQImageParam {
 public:
  // Binds the ini wrapper; without the library's own path the wrapper has none and every key
  // gives its default.
  CQelZQImageParamSim();

  // Ignores its arguments; the camera type comes from CameraTypeID.
  HRESULT Initialize(const void* data, uint64_t size) override;
  // A new object bound to the same file, with camera type 0 and no tables.
  HRESULT Clone(IQelImageParam** out) override;

  HRESULT GetImageHeaderSize(uint64_t* out) override;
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
  HRESULT GetAESum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override;
  HRESULT GetAESumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetWBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override;
  HRESULT GetWBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetBBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override;
  HRESULT GetBBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetFCSSum(uint64_t* out) override;
  HRESULT GetFCSSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override;
  HRESULT GetParam29(uint32_t* out) override;
  HRESULT GetParam30(uint16_t* out) override;
  HRESULT GetWBGain(IQelArray<unsigned short>** out) override;
  HRESULT GetWBColorMatrix(IQelArray<short>** out) override;
  HRESULT GetWBKHue(IQelArray<short>** out) override;
  HRESULT GetWBKSat(IQelArray<short>** out) override;

  // Development parameters from the file (39 to 55, 61 to 66, 73 to 77).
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

  // Noise reduction (80 to 129): the built-in defaults.
  LUMBREL_NR_DECLARE_GETTERS

  // Halation-rejection tables (135 to 141, 148 to 155).
  LUMBREL_HALATION_DECLARE_GETTERS

  // The halation-rejection getters answer the defaults; the setters stay E_NOTIMPL.
  HRESULT GetStrength(int32_t* out) override;
  HRESULT GetSaturation(int32_t* out) override;
  HRESULT GetAsymmetryIn(IQelArray<uint32_t>** out) override;
  HRESULT GetAsymmetrySlp(IQelArray<uint32_t>** out) override;
  HRESULT GetAsymmetryOut(IQelArray<uint32_t>** out) override;

 protected:
  ~CQelZQImageParamSim() override = default;

 private:
  HalationSource HalationSourceOf() const { return {nullptr, kDefaultIsoSensitivity, kDefaultContrastMode}; }
  NrSource NrSourceOf() const { return {nullptr, 1, true}; }
  int32_t ReadInt(const char* key, int32_t defaultValue);
  // VB of the defaults that scale with the sample depth.
  uint16_t ValidBits();
  template <typename T>
  HRESULT ReadList(const char* key, const int32_t* defaults, uint32_t count, IQelArray<T>** out);

  CPrivateProfileIni ini_;
};

}  // namespace lumbrel
