/*
 * Implements the shared part of IQelZQImageParam that both image-parameter objects inherit. Gamma
 * and tone tables flow in through the setters, which check and copy the caller's arrays into
 * arrays the object owns. They flow out through the getters, which hand out counted references, or
 * new arrays of the built-in curves when nothing was set. A derived class sets its camera type
 * through SetCameraType, which changes what KnotTable answers, and reads the stored tables through
 * the protected accessors. It replaces the E_NOTIMPL bodies of the operations it supports; the
 * halation macros of Halation.h generate one such group of overrides.
 */
#pragma once
// CQelZQImageParam: the base of both image-parameter objects. It holds the reference count, the
// object's identity, the camera type, the gamma and tone tables that callers set, and answers
// the knot tables; every parameter it does not own answers E_NOTIMPL from one shared body.
// The raw-block object (ImageParamV02.h) and the simulator object (ImageParamSim.h) derive
// from it.
//
// Threads: AddRef and Release are atomic and may run on any thread. Nothing else is locked:
// the setters run before the object is handed to a reader.
#include <atomic>
#include <cstdint>

#include "imageparam/Lumbrel.h"

namespace lumbrel {

// Single inheritance from the interface, so the interface pointer handed out by QueryInterface and
// the object pointer share one vtable and the same deletion path in Release.
class CQelZQImageParam : public Lumbrel::IQelZQImageParam {
 public:
  // A new object starts with camera type 0, no gamma or tone tables and one reference owned by its
  // creator.
  CQelZQImageParam() = default;
  // Copying is removed because a copy would share the owned table pointers and the reference
  // count, and both objects would release the same arrays.
  CQelZQImageParam(const CQelZQImageParam&) = delete;
  CQelZQImageParam& operator=(const CQelZQImageParam&) = delete;

  // 0 to 4.
  uint32_t AddRef() override;
  // Deletes the object when the count reaches zero; the pointer must not be used after the call
  // that returns 0.
  uint32_t Release() override;
  // Answers only the interface's own id; on success the caller owns one extra reference.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  // Clone is one of the operations answered by NotImplemented.
  HRESULT Clone(IQelImageParam**) override { return NotImplemented(); }
  // Returns the address of a constant that lives for the whole module, so the pointer stays valid
  // after the object is gone.
  const IID* GetInterfaceId() override;

  // Gamma and tone tables (35 to 38): copies of the first 16384 entries; without a table set,
  // the getters hand out new arrays of the built-in curves.
  HRESULT SetGammaTable(IQelArray<unsigned short>* r, IQelArray<unsigned short>* g,
                        IQelArray<unsigned short>* b) override;
  // Either all three outputs get a new reference or none are written; see the .cpp for the default
  // path.
  HRESULT GetGammaTable(IQelArray<unsigned short>** r, IQelArray<unsigned short>** g,
                        IQelArray<unsigned short>** b) override;
  // Tables shorter than the curve length, null arrays or arrays without storage are rejected with
  // E_INVALIDARG and leave the old table in place.
  HRESULT SetToneTable(IQelArray<unsigned short>* table) override;
  // With no table set, every call returns a new array owned by the caller, not a shared one.
  HRESULT GetToneTable(IQelArray<unsigned short>** out) override;

  // Knot tables (67 to 72): E_FAIL for a camera type above 1.
  HRESULT GetKnotTable1(IQelArray<unsigned short>** out) override { return KnotTable(0, out); }
  // The six knot getters pass 0 to 5 to KnotTable, one row of kKnotTables each.
  HRESULT GetKnotTable2(IQelArray<unsigned short>** out) override { return KnotTable(1, out); }
  HRESULT GetKnotTable3(IQelArray<unsigned short>** out) override { return KnotTable(2, out); }
  HRESULT GetKnotTable4(IQelArray<unsigned short>** out) override { return KnotTable(3, out); }
  HRESULT GetKnotTable5(IQelArray<unsigned short>** out) override { return KnotTable(4, out); }
  HRESULT GetKnotTable6(IQelArray<unsigned short>** out) override { return KnotTable(5, out); }

  // Colour adjustment is reported as off here; a derived class may override this answer.
  BOOL IsColorAdjustEnable() override { return FALSE; }

  // Lets callers and derived classes read the type that SetCameraType stored; 0 until it is set.
  uint16_t CameraType() const { return cameraType_; }

  // Everything the base does not own.
  HRESULT GetImageHeaderSize(uint64_t*) override { return NotImplemented(); }
  // Header and trailer data belong to derived classes that hold a raw block.
  HRESULT GetImageHeader(IQelArray<unsigned char>**) override { return NotImplemented(); }
  HRESULT GetImageTrailer(IQelArray<unsigned char>**) override { return NotImplemented(); }
  // Image geometry and bit depth are likewise left to derived classes.
  HRESULT GetImageWidth(uint32_t*) override { return NotImplemented(); }
  HRESULT GetImageHeight(uint32_t*) override { return NotImplemented(); }
  HRESULT GetValidBitsPerPixel(uint16_t*) override { return NotImplemented(); }
  HRESULT GetColorMode(uint16_t*) override { return NotImplemented(); }
  HRESULT GetOutputArea(uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return NotImplemented(); }
  // White balance and exposure values come from data the base class does not hold.
  HRESULT GetEepWBGain5000K(uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetManualShutterSpeed(uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetExpGain(uint32_t*) override { return NotImplemented(); }
  HRESULT GetParam16(uint32_t*) override { return NotImplemented(); }
  HRESULT GetLExpGain(uint32_t*) override { return NotImplemented(); }
  HRESULT GetParam18(uint16_t*) override { return NotImplemented(); }
  // The four statistics sums and their areas are left to derived classes in the same way.
  HRESULT GetAESum(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return NotImplemented(); }
  HRESULT GetAESumArea(uint16_t*, uint16_t*, uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetWBSum(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return NotImplemented(); }
  HRESULT GetWBSumArea(uint16_t*, uint16_t*, uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetBBSum(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return NotImplemented(); }
  HRESULT GetBBSumArea(uint16_t*, uint16_t*, uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetFCSSum(uint64_t*) override { return NotImplemented(); }
  HRESULT GetFCSSumArea(uint16_t*, uint16_t*, uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetTrailerTable(IQelArray<uint32_t>**) override { return NotImplemented(); }
  HRESULT GetParam28(uint16_t*) override { return NotImplemented(); }
  HRESULT GetParam29(uint32_t*) override { return NotImplemented(); }
  HRESULT GetParam30(uint16_t*) override { return NotImplemented(); }
  // White-balance, YC, FCS and edge filter tables follow, all unimplemented here.
  HRESULT GetWBGain(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetWBColorMatrix(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetWBKHue(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetWBKSat(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetYCKEdge(uint16_t*) override { return NotImplemented(); }
  HRESULT GetYCKCoring(uint16_t*) override { return NotImplemented(); }
  HRESULT GetYCCSK(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetYCEdgeTH(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetGGapCorrectValue(uint16_t*) override { return NotImplemented(); }
  HRESULT GetYCLPF(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetFCSLMT(uint16_t*) override { return NotImplemented(); }
  HRESULT GetFCSCA(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetFCSCB(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetFCSSA(int16_t*) override { return NotImplemented(); }
  HRESULT GetFCSSB(int16_t*) override { return NotImplemented(); }
  HRESULT GetHomoLPFCoef(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetGNP(uint16_t*) override { return NotImplemented(); }
  HRESULT GetYEdgeBPFCoef1(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetYEdgeBPFCoef2(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetYNP(uint16_t*) override { return NotImplemented(); }
  HRESULT GetBNP(uint16_t*) override { return NotImplemented(); }
  HRESULT GetNyquistBPF_CoefH(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetNyquistBPF_CoefV(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetNyquist0BPF_CoefH(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetNyquist0BPF_CoefV(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetGGapDetectLPFCoef(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetGGapLimit(uint16_t*) override { return NotImplemented(); }
  HRESULT GetEdgeHGain(uint16_t*) override { return NotImplemented(); }
  HRESULT GetEdgeVGain(uint16_t*) override { return NotImplemented(); }
  HRESULT GetEdgeHVGain(uint16_t*) override { return NotImplemented(); }
  HRESULT GetEdgeDGain(uint16_t*) override { return NotImplemented(); }
  // Offsets, luma weights and the colour-adjust tables are left to derived classes as well.
  HRESULT GetOBOffset(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetLumaWeights(uint16_t*, uint16_t*, uint16_t*) override { return NotImplemented(); }
  HRESULT GetColorAdjustHue(IQelArray<int32_t>**) override { return NotImplemented(); }
  HRESULT GetColorAdjustSat(IQelArray<int32_t>**) override { return NotImplemented(); }
  HRESULT GetColorAdjustAngle(IQelArray<int32_t>**) override { return NotImplemented(); }
  // The EEPROM setters answer E_NOTIMPL in the base, so nothing here keeps an EEPROM copy; a
  // derived class that stores one can build the HalationSource that Halation.cpp reads.
  HRESULT SetEepromData(const uint16_t*, uint64_t) override { return NotImplemented(); }
  HRESULT SetEepromArea(uint16_t) override { return NotImplemented(); }
  // The noise-reduction stage getters follow; each answers E_NOTIMPL until a derived class
  // overrides it.
  HRESULT GetStageNum(int32_t*) override { return NotImplemented(); }
  HRESULT GetAdpcMode(int32_t*) override { return NotImplemented(); }
  HRESULT GetKerSize(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNrLvlGainY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNrLvlGainCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNrLvlGainCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetVarThY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetVarThCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetVarThCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCoefMaxY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCoefMaxCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCoefMaxCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetVarSlopeY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetVarSlopeCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetVarSlopeCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCoefMinY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCoefMinCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCoefMinCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCrThY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCrThCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCrThCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetSmtThY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetSmtThCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetSmtThCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetSmtSlopeY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetSmtSlopeCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetSmtSlopeCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCrGainMinY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCrGainMinCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetCrGainMinCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNrGainY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNrGainCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNrGainCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetOrGainY(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetOrGainCb(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetOrGainCr(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetOriFlgY(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetOriFlgCb(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetOriFlgCr(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetSmtFlgY(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetSmtFlgCb(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetSmtFlgCr(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetCsFlgY(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetCsFlgCb(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetCsFlgCr(IQelArray<short>**) override { return NotImplemented(); }
  // These getters take an extra int32_t argument and still answer E_NOTIMPL here.
  HRESULT GetCffy(IQelArray<unsigned short>**, int32_t) override { return NotImplemented(); }
  HRESULT GetCffc(IQelArray<unsigned short>**, int32_t) override { return NotImplemented(); }
  HRESULT GetNrMdlY(IQelArray<unsigned short>**, int32_t) override { return NotImplemented(); }
  HRESULT GetNrMdlCb(IQelArray<unsigned short>**, int32_t) override { return NotImplemented(); }
  HRESULT GetNrMdlCr(IQelArray<unsigned short>**, int32_t) override { return NotImplemented(); }
  // The contrast mode, strength and saturation accessors are left to derived classes;
  // HalationDefaults.h holds the defaults those classes answer.
  HRESULT SetContrastMode(const int16_t*) override { return NotImplemented(); }
  HRESULT SetStrength(int32_t) override { return NotImplemented(); }
  HRESULT GetStrength(int32_t*) override { return NotImplemented(); }
  HRESULT SetSaturation(int32_t) override { return NotImplemented(); }
  HRESULT GetSaturation(int32_t*) override { return NotImplemented(); }
  // The halation scalar, filter, table and matrix getters from here down to GetYCbCr2Rgb are the
  // set that LUMBREL_HALATION_DECLARE_GETTERS overrides in a derived class.
  HRESULT GetAsymMode(int32_t*) override { return NotImplemented(); }
  HRESULT GetBlendMode(int32_t*) override { return NotImplemented(); }
  HRESULT GetExecSwitch(int32_t*) override { return NotImplemented(); }
  HRESULT GetFilterCoef(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetLpfCoefSum(int32_t*) override { return NotImplemented(); }
  HRESULT GetLpfCoefSumDiv(int32_t*) override { return NotImplemented(); }
  HRESULT GetLpfCoefSumDivBit(int32_t*) override { return NotImplemented(); }
  // The asymmetry curve accessors; a derived class can answer the getters with AsymmetryCurve from
  // HalationDefaults.h.
  HRESULT SetAsymmetryIn(IQelArray<uint32_t>*) override { return NotImplemented(); }
  HRESULT GetAsymmetryIn(IQelArray<uint32_t>**) override { return NotImplemented(); }
  HRESULT SetAsymmetrySlp(IQelArray<uint32_t>*) override { return NotImplemented(); }
  HRESULT GetAsymmetrySlp(IQelArray<uint32_t>**) override { return NotImplemented(); }
  HRESULT SetAsymmetryOut(IQelArray<uint32_t>*) override { return NotImplemented(); }
  HRESULT GetAsymmetryOut(IQelArray<uint32_t>**) override { return NotImplemented(); }
  HRESULT GetNoiseSupSlp1(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNoiseSupSlp2(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNoiseSupBin(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNoiseSupTanhIn(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNoiseSupTanhSlp(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetNoiseSupTanhOut(IQelArray<unsigned short>**) override { return NotImplemented(); }
  HRESULT GetRgb2YCbCr(IQelArray<short>**) override { return NotImplemented(); }
  HRESULT GetYCbCr2Rgb(IQelArray<short>**) override { return NotImplemented(); }
  // Operation 156 also falls outside the halation macros and answers E_NOTIMPL here.
  HRESULT GetParam156(int32_t*) override { return NotImplemented(); }
  // The base does not initialise from a block; a derived class that overrides this must also call
  // SetCameraType if its knot tables depend on the type.
  HRESULT Initialize(const void*, uint64_t) override { return NotImplemented(); }

 protected:
  // Protected, so an object cannot be deleted directly or made on the stack; Release is the only
  // path that destroys it.
  ~CQelZQImageParam() override;

  // The one answer of every operation a class does not implement.
  static HRESULT NotImplemented() { return E_NOTIMPL; }

  // Only derived classes set the type; KnotTable fails for any value above 1.
  void SetCameraType(uint16_t type) { cameraType_ = type; }
  // True only when all three channels are set; SetGammaTable sets all three together, so a partial
  // set does not arise from it.
  bool HasGammaTables() const { return gammaR_ != nullptr && gammaG_ != nullptr && gammaB_ != nullptr; }
  // Channel 0 is red and 1 is green; any other value, including negative ones, gives blue.
  IQelArray<unsigned short>* GammaTable(int channel) const {
    return channel == 0 ? gammaR_ : channel == 1 ? gammaG_ : gammaB_;
  }
  // Returns the stored pointer without taking a reference, so the caller must not release it or
  // keep it past the next SetToneTable or the object's destruction.
  IQelArray<unsigned short>* ToneTable() const { return tone_; }

 private:
  // Builds a new array on each call; the index must be 0 to 5, as the six knot getters pass.
  HRESULT KnotTable(int table, IQelArray<unsigned short>** out) const;

  // Read by KnotTable, which fails for a camera type above 1.
  uint16_t cameraType_ = 0;
  // Each non-null table holds one reference owned by this object and released by the setters or
  // the destructor.
  IQelArray<unsigned short>* gammaR_ = nullptr;
  IQelArray<unsigned short>* gammaG_ = nullptr;
  IQelArray<unsigned short>* gammaB_ = nullptr;
  // Null until SetToneTable succeeds; GetToneTable then hands this array out with a new reference.
  IQelArray<unsigned short>* tone_ = nullptr;
  // Starts at 1 so the creator's pointer already counts; AddRef and Release change it atomically.
  std::atomic<uint32_t> references_{1};
};

}  // namespace lumbrel
