/*
 * Wraps an image-parameter object so that individual numbered operations can be forced to fail.
 * Every numbered operation asks Fails whether its number is in the public set failing. A listed
 * operation returns at once, without calling inner_, and leaves output arguments unwritten and the
 * inner state unchanged. Any other operation passes its arguments through unchanged and returns
 * the inner result. The wrapper counts its own references separately from the inner object's,
 * starting at one, and gives up its inner reference only when its own count drops to zero. failing
 * is read on every call, so a test can add or remove numbers between calls.
 */
#pragma once
// A parameter object for the tests of CImageInfo2: it forwards every operation to a real object
// of the image-parameter module and answers E_FAIL (0 for the one BOOL operation) for the
// operations a test names by number. A test derives from it to replace single operations.
// Threads: the test's own.
#include <set>

#include "imageparam/Lumbrel.h"

namespace zq::test {

// A derived test overrides one operation and either answers it itself, calls the base version to
// keep the fail-or-forward behaviour, or uses the protected inner_ directly. Operations it does
// not override keep forwarding.
class ForwardingImageParam : public Lumbrel::IQelZQImageParam {
 public:
  // Takes over one reference to inner; the fake starts with one reference of its own.
  explicit ForwardingImageParam(Lumbrel::IQelZQImageParam* inner) : inner_(inner) {}

  // Operation numbers that fail.
  std::set<int> failing;

  // Only the wrapper's own count changes; the inner object's count is untouched, so the two counts
  // move independently.
  uint32_t AddRef() override { return ++count_; }
  // The new count is read into a local before a possible delete, so the return value does not come
  // from the freed object. Reaching zero destroys the wrapper and, through the destructor,
  // releases the inner object.
  uint32_t Release() override {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }
  // Lets a test check the count. A new wrapper reads 1, and a successful QueryInterface raises it
  // to 2.
  uint32_t References() const { return count_; }
  // Only IID_IQelZQImageParam is answered, with this wrapper rather than the inner object, and
  // after an AddRef the caller must balance. Every other identifier yields E_NOINTERFACE with *out
  // set to null. Queries therefore never reach inner_.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == Lumbrel::IID_IQelZQImageParam) {
      AddRef();
      *out = static_cast<Lumbrel::IQelZQImageParam*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Has no number, so it can never be made to fail. The clone is made by inner_ and does not pass
  // through this wrapper, so the failing set does not apply to it.
  HRESULT Clone(IQelImageParam** out) override { return inner_->Clone(out); }
  // Has no number either, so it is always forwarded and reports the inner object's interface id.
  const IID* GetInterfaceId() override { return inner_->GetInterfaceId(); }

  // Each trailing number is what a test puts in failing. When it is listed, inner_ is not called
  // and *out is not written, so the caller sees whatever it stored there before the call.
  HRESULT GetImageHeaderSize(uint64_t* out) override {  // 5
    return Fails(5) ? E_FAIL : inner_->GetImageHeaderSize(out);
  }
  HRESULT GetImageHeader(IQelArray<unsigned char>** out) override {  // 6
    return Fails(6) ? E_FAIL : inner_->GetImageHeader(out);
  }
  HRESULT GetImageTrailer(IQelArray<unsigned char>** out) override {  // 7
    return Fails(7) ? E_FAIL : inner_->GetImageTrailer(out);
  }
  HRESULT GetImageWidth(uint32_t* out) override {  // 8
    return Fails(8) ? E_FAIL : inner_->GetImageWidth(out);
  }
  HRESULT GetImageHeight(uint32_t* out) override {  // 9
    return Fails(9) ? E_FAIL : inner_->GetImageHeight(out);
  }
  HRESULT GetValidBitsPerPixel(uint16_t* out) override {  // 10
    return Fails(10) ? E_FAIL : inner_->GetValidBitsPerPixel(out);
  }
  HRESULT GetColorMode(uint16_t* out) override {  // 11
    return Fails(11) ? E_FAIL : inner_->GetColorMode(out);
  }
  // One number covers all four outputs, so a forced failure leaves x, y, width and height all
  // unwritten; no single coordinate can fail on its own.
  HRESULT GetOutputArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) override {  // 12
    return Fails(12) ? E_FAIL : inner_->GetOutputArea(x, y, width, height);
  }
  HRESULT GetEepWBGain5000K(uint16_t* rGain, uint16_t* bGain) override {  // 13
    return Fails(13) ? E_FAIL : inner_->GetEepWBGain5000K(rGain, bGain);
  }
  HRESULT GetManualShutterSpeed(uint16_t* first, uint16_t* second) override {  // 14
    return Fails(14) ? E_FAIL : inner_->GetManualShutterSpeed(first, second);
  }
  HRESULT GetExpGain(uint32_t* out) override {  // 15
    return Fails(15) ? E_FAIL : inner_->GetExpGain(out);
  }
  HRESULT GetParam16(uint32_t* out) override {  // 16
    return Fails(16) ? E_FAIL : inner_->GetParam16(out);
  }
  HRESULT GetLExpGain(uint32_t* out) override {  // 17
    return Fails(17) ? E_FAIL : inner_->GetLExpGain(out);
  }
  HRESULT GetParam18(uint16_t* out) override {  // 18
    return Fails(18) ? E_FAIL : inner_->GetParam18(out);
  }
  // Like the other four-output sums (21 and 23), a failure leaves all four unwritten, and a
  // success passes the inner values through.
  HRESULT GetAESum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override {  // 19
    return Fails(19) ? E_FAIL : inner_->GetAESum(r, gr, gb, b);
  }
  HRESULT GetAESumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override {  // 20
    return Fails(20) ? E_FAIL : inner_->GetAESumArea(x, y, width, height);
  }
  HRESULT GetWBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override {  // 21
    return Fails(21) ? E_FAIL : inner_->GetWBSum(r, gr, gb, b);
  }
  HRESULT GetWBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override {  // 22
    return Fails(22) ? E_FAIL : inner_->GetWBSumArea(x, y, width, height);
  }
  HRESULT GetBBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) override {  // 23
    return Fails(23) ? E_FAIL : inner_->GetBBSum(r, gr, gb, b);
  }
  HRESULT GetBBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override {  // 24
    return Fails(24) ? E_FAIL : inner_->GetBBSumArea(x, y, width, height);
  }
  HRESULT GetFCSSum(uint64_t* out) override {  // 25
    return Fails(25) ? E_FAIL : inner_->GetFCSSum(out);
  }
  HRESULT GetFCSSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) override {  // 26
    return Fails(26) ? E_FAIL : inner_->GetFCSSumArea(x, y, width, height);
  }
  // On a forced failure *out is not written, so no array comes back. On success the array comes
  // from the inner object unchanged.
  HRESULT GetTrailerTable(IQelArray<uint32_t>** out) override {  // 27
    return Fails(27) ? E_FAIL : inner_->GetTrailerTable(out);
  }
  HRESULT GetParam28(uint16_t* out) override {  // 28
    return Fails(28) ? E_FAIL : inner_->GetParam28(out);
  }
  HRESULT GetParam29(uint32_t* out) override {  // 29
    return Fails(29) ? E_FAIL : inner_->GetParam29(out);
  }
  HRESULT GetParam30(uint16_t* out) override {  // 30
    return Fails(30) ? E_FAIL : inner_->GetParam30(out);
  }
  HRESULT GetWBGain(IQelArray<unsigned short>** out) override {  // 31
    return Fails(31) ? E_FAIL : inner_->GetWBGain(out);
  }
  HRESULT GetWBColorMatrix(IQelArray<short>** out) override {  // 32
    return Fails(32) ? E_FAIL : inner_->GetWBColorMatrix(out);
  }
  HRESULT GetWBKHue(IQelArray<short>** out) override {  // 33
    return Fails(33) ? E_FAIL : inner_->GetWBKHue(out);
  }
  HRESULT GetWBKSat(IQelArray<short>** out) override {  // 34
    return Fails(34) ? E_FAIL : inner_->GetWBKSat(out);
  }
  // On a forced failure the inner object never receives the three arrays, so its gamma tables stay
  // as they were before the call.
  HRESULT SetGammaTable(IQelArray<unsigned short>* r, IQelArray<unsigned short>* g,
                        IQelArray<unsigned short>* b) override {  // 35
    return Fails(35) ? E_FAIL : inner_->SetGammaTable(r, g, b);
  }
  HRESULT GetGammaTable(IQelArray<unsigned short>** r, IQelArray<unsigned short>** g,
                        IQelArray<unsigned short>** b) override {  // 36
    return Fails(36) ? E_FAIL : inner_->GetGammaTable(r, g, b);
  }
  // Set and get have separate numbers. Listing 37 alone blocks writes while 38 still reads the
  // inner table, and the reverse also holds.
  HRESULT SetToneTable(IQelArray<unsigned short>* table) override {  // 37
    return Fails(37) ? E_FAIL : inner_->SetToneTable(table);
  }
  HRESULT GetToneTable(IQelArray<unsigned short>** out) override {  // 38
    return Fails(38) ? E_FAIL : inner_->GetToneTable(out);
  }
  HRESULT GetYCKEdge(uint16_t* out) override {  // 39
    return Fails(39) ? E_FAIL : inner_->GetYCKEdge(out);
  }
  HRESULT GetYCKCoring(uint16_t* out) override {  // 40
    return Fails(40) ? E_FAIL : inner_->GetYCKCoring(out);
  }
  HRESULT GetYCCSK(IQelArray<unsigned short>** out) override {  // 41
    return Fails(41) ? E_FAIL : inner_->GetYCCSK(out);
  }
  HRESULT GetYCEdgeTH(IQelArray<short>** out) override {  // 42
    return Fails(42) ? E_FAIL : inner_->GetYCEdgeTH(out);
  }
  HRESULT GetGGapCorrectValue(uint16_t* out) override {  // 43
    return Fails(43) ? E_FAIL : inner_->GetGGapCorrectValue(out);
  }
  HRESULT GetYCLPF(IQelArray<short>** out) override {  // 44
    return Fails(44) ? E_FAIL : inner_->GetYCLPF(out);
  }
  HRESULT GetFCSLMT(uint16_t* out) override {  // 45
    return Fails(45) ? E_FAIL : inner_->GetFCSLMT(out);
  }
  HRESULT GetFCSCA(IQelArray<short>** out) override {  // 46
    return Fails(46) ? E_FAIL : inner_->GetFCSCA(out);
  }
  HRESULT GetFCSCB(IQelArray<short>** out) override {  // 47
    return Fails(47) ? E_FAIL : inner_->GetFCSCB(out);
  }
  HRESULT GetFCSSA(int16_t* out) override {  // 48
    return Fails(48) ? E_FAIL : inner_->GetFCSSA(out);
  }
  HRESULT GetFCSSB(int16_t* out) override {  // 49
    return Fails(49) ? E_FAIL : inner_->GetFCSSB(out);
  }
  HRESULT GetHomoLPFCoef(IQelArray<unsigned short>** out) override {  // 50
    return Fails(50) ? E_FAIL : inner_->GetHomoLPFCoef(out);
  }
  HRESULT GetGNP(uint16_t* out) override {  // 51
    return Fails(51) ? E_FAIL : inner_->GetGNP(out);
  }
  HRESULT GetYEdgeBPFCoef1(IQelArray<short>** out) override {  // 52
    return Fails(52) ? E_FAIL : inner_->GetYEdgeBPFCoef1(out);
  }
  HRESULT GetYEdgeBPFCoef2(IQelArray<short>** out) override {  // 53
    return Fails(53) ? E_FAIL : inner_->GetYEdgeBPFCoef2(out);
  }
  HRESULT GetYNP(uint16_t* out) override {  // 54
    return Fails(54) ? E_FAIL : inner_->GetYNP(out);
  }
  HRESULT GetBNP(uint16_t* out) override {  // 55
    return Fails(55) ? E_FAIL : inner_->GetBNP(out);
  }
  HRESULT GetNyquistBPF_CoefH(IQelArray<short>** out) override {  // 56
    return Fails(56) ? E_FAIL : inner_->GetNyquistBPF_CoefH(out);
  }
  HRESULT GetNyquistBPF_CoefV(IQelArray<short>** out) override {  // 57
    return Fails(57) ? E_FAIL : inner_->GetNyquistBPF_CoefV(out);
  }
  HRESULT GetNyquist0BPF_CoefH(IQelArray<short>** out) override {  // 58
    return Fails(58) ? E_FAIL : inner_->GetNyquist0BPF_CoefH(out);
  }
  HRESULT GetNyquist0BPF_CoefV(IQelArray<short>** out) override {  // 59
    return Fails(59) ? E_FAIL : inner_->GetNyquist0BPF_CoefV(out);
  }
  HRESULT GetGGapDetectLPFCoef(IQelArray<unsigned short>** out) override {  // 60
    return Fails(60) ? E_FAIL : inner_->GetGGapDetectLPFCoef(out);
  }
  HRESULT GetGGapLimit(uint16_t* out) override {  // 61
    return Fails(61) ? E_FAIL : inner_->GetGGapLimit(out);
  }
  HRESULT GetEdgeHGain(uint16_t* out) override {  // 62
    return Fails(62) ? E_FAIL : inner_->GetEdgeHGain(out);
  }
  HRESULT GetEdgeVGain(uint16_t* out) override {  // 63
    return Fails(63) ? E_FAIL : inner_->GetEdgeVGain(out);
  }
  HRESULT GetEdgeHVGain(uint16_t* out) override {  // 64
    return Fails(64) ? E_FAIL : inner_->GetEdgeHVGain(out);
  }
  HRESULT GetEdgeDGain(uint16_t* out) override {  // 65
    return Fails(65) ? E_FAIL : inner_->GetEdgeDGain(out);
  }
  HRESULT GetOBOffset(IQelArray<unsigned short>** out) override {  // 66
    return Fails(66) ? E_FAIL : inner_->GetOBOffset(out);
  }
  HRESULT GetKnotTable1(IQelArray<unsigned short>** out) override {  // 67
    return Fails(67) ? E_FAIL : inner_->GetKnotTable1(out);
  }
  HRESULT GetKnotTable2(IQelArray<unsigned short>** out) override {  // 68
    return Fails(68) ? E_FAIL : inner_->GetKnotTable2(out);
  }
  HRESULT GetKnotTable3(IQelArray<unsigned short>** out) override {  // 69
    return Fails(69) ? E_FAIL : inner_->GetKnotTable3(out);
  }
  HRESULT GetKnotTable4(IQelArray<unsigned short>** out) override {  // 70
    return Fails(70) ? E_FAIL : inner_->GetKnotTable4(out);
  }
  HRESULT GetKnotTable5(IQelArray<unsigned short>** out) override {  // 71
    return Fails(71) ? E_FAIL : inner_->GetKnotTable5(out);
  }
  HRESULT GetKnotTable6(IQelArray<unsigned short>** out) override {  // 72
    return Fails(72) ? E_FAIL : inner_->GetKnotTable6(out);
  }
  HRESULT GetLumaWeights(uint16_t* r, uint16_t* g, uint16_t* b) override {  // 73
    return Fails(73) ? E_FAIL : inner_->GetLumaWeights(r, g, b);
  }
  // The single BOOL operation has no HRESULT, so a forced failure returns 0, which is the same
  // answer as a disabled setting from the inner object.
  BOOL IsColorAdjustEnable() override {  // 74
    return Fails(74) ? 0 : inner_->IsColorAdjustEnable();
  }
  HRESULT GetColorAdjustHue(IQelArray<int32_t>** out) override {  // 75
    return Fails(75) ? E_FAIL : inner_->GetColorAdjustHue(out);
  }
  HRESULT GetColorAdjustSat(IQelArray<int32_t>** out) override {  // 76
    return Fails(76) ? E_FAIL : inner_->GetColorAdjustSat(out);
  }
  HRESULT GetColorAdjustAngle(IQelArray<int32_t>** out) override {  // 77
    return Fails(77) ? E_FAIL : inner_->GetColorAdjustAngle(out);
  }
  // The pointer and count go to the inner object unchanged; the wrapper does not check count
  // against words.
  HRESULT SetEepromData(const uint16_t* words, uint64_t count) override {  // 78
    return Fails(78) ? E_FAIL : inner_->SetEepromData(words, count);
  }
  HRESULT SetEepromArea(uint16_t area) override {  // 79
    return Fails(79) ? E_FAIL : inner_->SetEepromArea(area);
  }
  HRESULT GetStageNum(int32_t* out) override {  // 80
    return Fails(80) ? E_FAIL : inner_->GetStageNum(out);
  }
  HRESULT GetAdpcMode(int32_t* out) override {  // 81
    return Fails(81) ? E_FAIL : inner_->GetAdpcMode(out);
  }
  HRESULT GetKerSize(IQelArray<unsigned short>** out) override {  // 82
    return Fails(82) ? E_FAIL : inner_->GetKerSize(out);
  }
  HRESULT GetNrLvlGainY(IQelArray<unsigned short>** out) override {  // 83
    return Fails(83) ? E_FAIL : inner_->GetNrLvlGainY(out);
  }
  HRESULT GetNrLvlGainCb(IQelArray<unsigned short>** out) override {  // 84
    return Fails(84) ? E_FAIL : inner_->GetNrLvlGainCb(out);
  }
  HRESULT GetNrLvlGainCr(IQelArray<unsigned short>** out) override {  // 85
    return Fails(85) ? E_FAIL : inner_->GetNrLvlGainCr(out);
  }
  HRESULT GetVarThY(IQelArray<unsigned short>** out) override {  // 86
    return Fails(86) ? E_FAIL : inner_->GetVarThY(out);
  }
  HRESULT GetVarThCb(IQelArray<unsigned short>** out) override {  // 87
    return Fails(87) ? E_FAIL : inner_->GetVarThCb(out);
  }
  HRESULT GetVarThCr(IQelArray<unsigned short>** out) override {  // 88
    return Fails(88) ? E_FAIL : inner_->GetVarThCr(out);
  }
  HRESULT GetCoefMaxY(IQelArray<unsigned short>** out) override {  // 89
    return Fails(89) ? E_FAIL : inner_->GetCoefMaxY(out);
  }
  HRESULT GetCoefMaxCb(IQelArray<unsigned short>** out) override {  // 90
    return Fails(90) ? E_FAIL : inner_->GetCoefMaxCb(out);
  }
  HRESULT GetCoefMaxCr(IQelArray<unsigned short>** out) override {  // 91
    return Fails(91) ? E_FAIL : inner_->GetCoefMaxCr(out);
  }
  HRESULT GetVarSlopeY(IQelArray<unsigned short>** out) override {  // 92
    return Fails(92) ? E_FAIL : inner_->GetVarSlopeY(out);
  }
  HRESULT GetVarSlopeCb(IQelArray<unsigned short>** out) override {  // 93
    return Fails(93) ? E_FAIL : inner_->GetVarSlopeCb(out);
  }
  HRESULT GetVarSlopeCr(IQelArray<unsigned short>** out) override {  // 94
    return Fails(94) ? E_FAIL : inner_->GetVarSlopeCr(out);
  }
  HRESULT GetCoefMinY(IQelArray<unsigned short>** out) override {  // 95
    return Fails(95) ? E_FAIL : inner_->GetCoefMinY(out);
  }
  HRESULT GetCoefMinCb(IQelArray<unsigned short>** out) override {  // 96
    return Fails(96) ? E_FAIL : inner_->GetCoefMinCb(out);
  }
  HRESULT GetCoefMinCr(IQelArray<unsigned short>** out) override {  // 97
    return Fails(97) ? E_FAIL : inner_->GetCoefMinCr(out);
  }
  HRESULT GetCrThY(IQelArray<unsigned short>** out) override {  // 98
    return Fails(98) ? E_FAIL : inner_->GetCrThY(out);
  }
  HRESULT GetCrThCb(IQelArray<unsigned short>** out) override {  // 99
    return Fails(99) ? E_FAIL : inner_->GetCrThCb(out);
  }
  HRESULT GetCrThCr(IQelArray<unsigned short>** out) override {  // 100
    return Fails(100) ? E_FAIL : inner_->GetCrThCr(out);
  }
  HRESULT GetSmtThY(IQelArray<unsigned short>** out) override {  // 101
    return Fails(101) ? E_FAIL : inner_->GetSmtThY(out);
  }
  HRESULT GetSmtThCb(IQelArray<unsigned short>** out) override {  // 102
    return Fails(102) ? E_FAIL : inner_->GetSmtThCb(out);
  }
  HRESULT GetSmtThCr(IQelArray<unsigned short>** out) override {  // 103
    return Fails(103) ? E_FAIL : inner_->GetSmtThCr(out);
  }
  HRESULT GetSmtSlopeY(IQelArray<unsigned short>** out) override {  // 104
    return Fails(104) ? E_FAIL : inner_->GetSmtSlopeY(out);
  }
  HRESULT GetSmtSlopeCb(IQelArray<unsigned short>** out) override {  // 105
    return Fails(105) ? E_FAIL : inner_->GetSmtSlopeCb(out);
  }
  HRESULT GetSmtSlopeCr(IQelArray<unsigned short>** out) override {  // 106
    return Fails(106) ? E_FAIL : inner_->GetSmtSlopeCr(out);
  }
  HRESULT GetCrGainMinY(IQelArray<unsigned short>** out) override {  // 107
    return Fails(107) ? E_FAIL : inner_->GetCrGainMinY(out);
  }
  HRESULT GetCrGainMinCb(IQelArray<unsigned short>** out) override {  // 108
    return Fails(108) ? E_FAIL : inner_->GetCrGainMinCb(out);
  }
  HRESULT GetCrGainMinCr(IQelArray<unsigned short>** out) override {  // 109
    return Fails(109) ? E_FAIL : inner_->GetCrGainMinCr(out);
  }
  HRESULT GetNrGainY(IQelArray<unsigned short>** out) override {  // 110
    return Fails(110) ? E_FAIL : inner_->GetNrGainY(out);
  }
  HRESULT GetNrGainCb(IQelArray<unsigned short>** out) override {  // 111
    return Fails(111) ? E_FAIL : inner_->GetNrGainCb(out);
  }
  HRESULT GetNrGainCr(IQelArray<unsigned short>** out) override {  // 112
    return Fails(112) ? E_FAIL : inner_->GetNrGainCr(out);
  }
  HRESULT GetOrGainY(IQelArray<unsigned short>** out) override {  // 113
    return Fails(113) ? E_FAIL : inner_->GetOrGainY(out);
  }
  HRESULT GetOrGainCb(IQelArray<unsigned short>** out) override {  // 114
    return Fails(114) ? E_FAIL : inner_->GetOrGainCb(out);
  }
  HRESULT GetOrGainCr(IQelArray<unsigned short>** out) override {  // 115
    return Fails(115) ? E_FAIL : inner_->GetOrGainCr(out);
  }
  HRESULT GetOriFlgY(IQelArray<short>** out) override {  // 116
    return Fails(116) ? E_FAIL : inner_->GetOriFlgY(out);
  }
  HRESULT GetOriFlgCb(IQelArray<short>** out) override {  // 117
    return Fails(117) ? E_FAIL : inner_->GetOriFlgCb(out);
  }
  HRESULT GetOriFlgCr(IQelArray<short>** out) override {  // 118
    return Fails(118) ? E_FAIL : inner_->GetOriFlgCr(out);
  }
  HRESULT GetSmtFlgY(IQelArray<short>** out) override {  // 119
    return Fails(119) ? E_FAIL : inner_->GetSmtFlgY(out);
  }
  HRESULT GetSmtFlgCb(IQelArray<short>** out) override {  // 120
    return Fails(120) ? E_FAIL : inner_->GetSmtFlgCb(out);
  }
  HRESULT GetSmtFlgCr(IQelArray<short>** out) override {  // 121
    return Fails(121) ? E_FAIL : inner_->GetSmtFlgCr(out);
  }
  HRESULT GetCsFlgY(IQelArray<short>** out) override {  // 122
    return Fails(122) ? E_FAIL : inner_->GetCsFlgY(out);
  }
  HRESULT GetCsFlgCb(IQelArray<short>** out) override {  // 123
    return Fails(123) ? E_FAIL : inner_->GetCsFlgCb(out);
  }
  HRESULT GetCsFlgCr(IQelArray<short>** out) override {  // 124
    return Fails(124) ? E_FAIL : inner_->GetCsFlgCr(out);
  }
  // The stage is passed through unchanged and plays no part in the failure check, so listing 125
  // fails every stage; the same holds for 126 to 129.
  HRESULT GetCffy(IQelArray<unsigned short>** out, int32_t stage) override {  // 125
    return Fails(125) ? E_FAIL : inner_->GetCffy(out, stage);
  }
  HRESULT GetCffc(IQelArray<unsigned short>** out, int32_t stage) override {  // 126
    return Fails(126) ? E_FAIL : inner_->GetCffc(out, stage);
  }
  HRESULT GetNrMdlY(IQelArray<unsigned short>** out, int32_t stage) override {  // 127
    return Fails(127) ? E_FAIL : inner_->GetNrMdlY(out, stage);
  }
  HRESULT GetNrMdlCb(IQelArray<unsigned short>** out, int32_t stage) override {  // 128
    return Fails(128) ? E_FAIL : inner_->GetNrMdlCb(out, stage);
  }
  HRESULT GetNrMdlCr(IQelArray<unsigned short>** out, int32_t stage) override {  // 129
    return Fails(129) ? E_FAIL : inner_->GetNrMdlCr(out, stage);
  }
  // The pair pointer is handed on as is. On a forced failure the inner contrast mode is not
  // changed.
  HRESULT SetContrastMode(const int16_t* pair) override {  // 130
    return Fails(130) ? E_FAIL : inner_->SetContrastMode(pair);
  }
  HRESULT SetStrength(int32_t strength) override {  // 131
    return Fails(131) ? E_FAIL : inner_->SetStrength(strength);
  }
  HRESULT GetStrength(int32_t* out) override {  // 132
    return Fails(132) ? E_FAIL : inner_->GetStrength(out);
  }
  HRESULT SetSaturation(int32_t saturation) override {  // 133
    return Fails(133) ? E_FAIL : inner_->SetSaturation(saturation);
  }
  HRESULT GetSaturation(int32_t* out) override {  // 134
    return Fails(134) ? E_FAIL : inner_->GetSaturation(out);
  }
  HRESULT GetAsymMode(int32_t* out) override {  // 135
    return Fails(135) ? E_FAIL : inner_->GetAsymMode(out);
  }
  HRESULT GetBlendMode(int32_t* out) override {  // 136
    return Fails(136) ? E_FAIL : inner_->GetBlendMode(out);
  }
  HRESULT GetExecSwitch(int32_t* out) override {  // 137
    return Fails(137) ? E_FAIL : inner_->GetExecSwitch(out);
  }
  HRESULT GetFilterCoef(IQelArray<unsigned short>** out) override {  // 138
    return Fails(138) ? E_FAIL : inner_->GetFilterCoef(out);
  }
  HRESULT GetLpfCoefSum(int32_t* out) override {  // 139
    return Fails(139) ? E_FAIL : inner_->GetLpfCoefSum(out);
  }
  HRESULT GetLpfCoefSumDiv(int32_t* out) override {  // 140
    return Fails(140) ? E_FAIL : inner_->GetLpfCoefSumDiv(out);
  }
  HRESULT GetLpfCoefSumDivBit(int32_t* out) override {  // 141
    return Fails(141) ? E_FAIL : inner_->GetLpfCoefSumDivBit(out);
  }
  // Each asymmetry table has separate set and get numbers (142 to 147), so a test can block one
  // direction for one table while the others still reach inner_.
  HRESULT SetAsymmetryIn(IQelArray<uint32_t>* table) override {  // 142
    return Fails(142) ? E_FAIL : inner_->SetAsymmetryIn(table);
  }
  HRESULT GetAsymmetryIn(IQelArray<uint32_t>** out) override {  // 143
    return Fails(143) ? E_FAIL : inner_->GetAsymmetryIn(out);
  }
  HRESULT SetAsymmetrySlp(IQelArray<uint32_t>* table) override {  // 144
    return Fails(144) ? E_FAIL : inner_->SetAsymmetrySlp(table);
  }
  HRESULT GetAsymmetrySlp(IQelArray<uint32_t>** out) override {  // 145
    return Fails(145) ? E_FAIL : inner_->GetAsymmetrySlp(out);
  }
  HRESULT SetAsymmetryOut(IQelArray<uint32_t>* table) override {  // 146
    return Fails(146) ? E_FAIL : inner_->SetAsymmetryOut(table);
  }
  HRESULT GetAsymmetryOut(IQelArray<uint32_t>** out) override {  // 147
    return Fails(147) ? E_FAIL : inner_->GetAsymmetryOut(out);
  }
  HRESULT GetNoiseSupSlp1(IQelArray<unsigned short>** out) override {  // 148
    return Fails(148) ? E_FAIL : inner_->GetNoiseSupSlp1(out);
  }
  HRESULT GetNoiseSupSlp2(IQelArray<unsigned short>** out) override {  // 149
    return Fails(149) ? E_FAIL : inner_->GetNoiseSupSlp2(out);
  }
  HRESULT GetNoiseSupBin(IQelArray<unsigned short>** out) override {  // 150
    return Fails(150) ? E_FAIL : inner_->GetNoiseSupBin(out);
  }
  HRESULT GetNoiseSupTanhIn(IQelArray<unsigned short>** out) override {  // 151
    return Fails(151) ? E_FAIL : inner_->GetNoiseSupTanhIn(out);
  }
  HRESULT GetNoiseSupTanhSlp(IQelArray<unsigned short>** out) override {  // 152
    return Fails(152) ? E_FAIL : inner_->GetNoiseSupTanhSlp(out);
  }
  HRESULT GetNoiseSupTanhOut(IQelArray<unsigned short>** out) override {  // 153
    return Fails(153) ? E_FAIL : inner_->GetNoiseSupTanhOut(out);
  }
  HRESULT GetRgb2YCbCr(IQelArray<short>** out) override {  // 154
    return Fails(154) ? E_FAIL : inner_->GetRgb2YCbCr(out);
  }
  HRESULT GetYCbCr2Rgb(IQelArray<short>** out) override {  // 155
    return Fails(155) ? E_FAIL : inner_->GetYCbCr2Rgb(out);
  }
  // The numbering goes from 156 to 158. No operation here carries 157, and none carries a number
  // below 5, so listing those numbers in failing changes nothing.
  HRESULT GetParam156(int32_t* out) override {  // 156
    return Fails(156) ? E_FAIL : inner_->GetParam156(out);
  }
  // On a forced failure the inner object is not given data and size, so it keeps whatever it was
  // initialized with before.
  HRESULT Initialize(const void* data, uint64_t size) override {  // 158
    return Fails(158) ? E_FAIL : inner_->Initialize(data, size);
  }

 protected:
  // Protected, so the wrapper is not destroyed from outside its hierarchy; Release reaches it when
  // the count hits zero. It drops the one inner reference the constructor took over, so inner_
  // must be non-null, as every forwarded call also needs.
  ~ForwardingImageParam() override { inner_->Release(); }
  // A set lookup made on every numbered call, so a number added to failing takes effect on the
  // next call of that operation.
  bool Fails(int operation) const { return failing.count(operation) != 0; }

  // Set once by the constructor and never reassigned here. It is protected so derived tests can
  // reach the real object.
  Lumbrel::IQelZQImageParam* inner_;

 private:
  // Starts at 1 for the creator's reference, so one Release with no matching AddRef destroys a new
  // wrapper.
  uint32_t count_ = 1;
};

}  // namespace zq::test
