#pragma once
// The image-parameter module (Lumbrel): the interface of the object attached to every raw still
// image, and the module's three exports.
//
// An IQelZQImageParam answers how a frame was taken and how it is to be developed: image facts,
// exposure values and the head's statistics, white-balance and development settings,
// noise-reduction and halation-rejection tables. The operations are numbered in declaration
// order (comments); the first five are those of the attachment contract (QelImageParam.h).
// Every operation returns an HRESULT except IsColorAdjustEnable (a BOOL). An operation that an
// object does not implement answers E_NOTIMPL; callers test each result and leave the
// parameter out. A getter that hands out an array gives the caller one reference.
//
// Strings are UTF-8. Threads: AddRef and Release from any thread; nothing else is locked, so
// the setters run before an object is shared, and several threads may then read it.
#include <cstdint>

#include "ipcommon/QelArray.h"
#include "ipcommon/QelImage.h"
#include "ipcommon/QelImageParam.h"
#include "platform/Export.h"
#include "platform/Types.h"

namespace Lumbrel {

// The interface id {7E0EFA98-6202-4013-8FC0-F878C1D61911}. Only this id is answered by
// QueryInterface.
inline constexpr IID IID_IQelZQImageParam = {
    0x7E0EFA98, 0x6202, 0x4013, {0x8F, 0xC0, 0xF8, 0x78, 0xC1, 0xD6, 0x19, 0x11}};

class IQelZQImageParam : public IQelImageParam {
 public:
  virtual HRESULT GetImageHeaderSize(uint64_t* out) = 0;                                           // 5
  virtual HRESULT GetImageHeader(IQelArray<unsigned char>** out) = 0;                              // 6
  virtual HRESULT GetImageTrailer(IQelArray<unsigned char>** out) = 0;                             // 7
  virtual HRESULT GetImageWidth(uint32_t* out) = 0;                                                // 8
  virtual HRESULT GetImageHeight(uint32_t* out) = 0;                                               // 9
  virtual HRESULT GetValidBitsPerPixel(uint16_t* out) = 0;                                         // 10
  virtual HRESULT GetColorMode(uint16_t* out) = 0;                                                 // 11
  virtual HRESULT GetOutputArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) = 0;  // 12
  virtual HRESULT GetEepWBGain5000K(uint16_t* rGain, uint16_t* bGain) = 0;                         // 13
  virtual HRESULT GetManualShutterSpeed(uint16_t* first, uint16_t* second) = 0;                    // 14
  virtual HRESULT GetExpGain(uint32_t* out) = 0;                                                   // 15
  virtual HRESULT GetParam16(uint32_t* out) = 0;                                                   // 16
  virtual HRESULT GetLExpGain(uint32_t* out) = 0;                                                  // 17
  virtual HRESULT GetParam18(uint16_t* out) = 0;                                                   // 18
  virtual HRESULT GetAESum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) = 0;              // 19
  virtual HRESULT GetAESumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) = 0;   // 20
  virtual HRESULT GetWBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) = 0;              // 21
  virtual HRESULT GetWBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) = 0;   // 22
  virtual HRESULT GetBBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) = 0;              // 23
  virtual HRESULT GetBBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) = 0;   // 24
  virtual HRESULT GetFCSSum(uint64_t* out) = 0;                                                    // 25
  virtual HRESULT GetFCSSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) = 0;  // 26
  virtual HRESULT GetTrailerTable(IQelArray<uint32_t>** out) = 0;                                  // 27
  virtual HRESULT GetParam28(uint16_t* out) = 0;                                                   // 28
  virtual HRESULT GetParam29(uint32_t* out) = 0;                                                   // 29
  virtual HRESULT GetParam30(uint16_t* out) = 0;                                                   // 30
  virtual HRESULT GetWBGain(IQelArray<unsigned short>** out) = 0;                                  // 31
  virtual HRESULT GetWBColorMatrix(IQelArray<short>** out) = 0;                                    // 32
  virtual HRESULT GetWBKHue(IQelArray<short>** out) = 0;                                           // 33
  virtual HRESULT GetWBKSat(IQelArray<short>** out) = 0;                                           // 34
  virtual HRESULT SetGammaTable(IQelArray<unsigned short>* r, IQelArray<unsigned short>* g,
                                IQelArray<unsigned short>* b) = 0;  // 35
  virtual HRESULT GetGammaTable(IQelArray<unsigned short>** r, IQelArray<unsigned short>** g,
                                IQelArray<unsigned short>** b) = 0;                // 36
  virtual HRESULT SetToneTable(IQelArray<unsigned short>* table) = 0;              // 37
  virtual HRESULT GetToneTable(IQelArray<unsigned short>** out) = 0;               // 38
  virtual HRESULT GetYCKEdge(uint16_t* out) = 0;                                   // 39
  virtual HRESULT GetYCKCoring(uint16_t* out) = 0;                                 // 40
  virtual HRESULT GetYCCSK(IQelArray<unsigned short>** out) = 0;                   // 41
  virtual HRESULT GetYCEdgeTH(IQelArray<short>** out) = 0;                         // 42
  virtual HRESULT GetGGapCorrectValue(uint16_t* out) = 0;                          // 43
  virtual HRESULT GetYCLPF(IQelArray<short>** out) = 0;                            // 44
  virtual HRESULT GetFCSLMT(uint16_t* out) = 0;                                    // 45
  virtual HRESULT GetFCSCA(IQelArray<short>** out) = 0;                            // 46
  virtual HRESULT GetFCSCB(IQelArray<short>** out) = 0;                            // 47
  virtual HRESULT GetFCSSA(int16_t* out) = 0;                                      // 48
  virtual HRESULT GetFCSSB(int16_t* out) = 0;                                      // 49
  virtual HRESULT GetHomoLPFCoef(IQelArray<unsigned short>** out) = 0;             // 50
  virtual HRESULT GetGNP(uint16_t* out) = 0;                                       // 51
  virtual HRESULT GetYEdgeBPFCoef1(IQelArray<short>** out) = 0;                    // 52
  virtual HRESULT GetYEdgeBPFCoef2(IQelArray<short>** out) = 0;                    // 53
  virtual HRESULT GetYNP(uint16_t* out) = 0;                                       // 54
  virtual HRESULT GetBNP(uint16_t* out) = 0;                                       // 55
  virtual HRESULT GetNyquistBPF_CoefH(IQelArray<short>** out) = 0;                 // 56
  virtual HRESULT GetNyquistBPF_CoefV(IQelArray<short>** out) = 0;                 // 57
  virtual HRESULT GetNyquist0BPF_CoefH(IQelArray<short>** out) = 0;                // 58
  virtual HRESULT GetNyquist0BPF_CoefV(IQelArray<short>** out) = 0;                // 59
  virtual HRESULT GetGGapDetectLPFCoef(IQelArray<unsigned short>** out) = 0;       // 60
  virtual HRESULT GetGGapLimit(uint16_t* out) = 0;                                 // 61
  virtual HRESULT GetEdgeHGain(uint16_t* out) = 0;                                 // 62
  virtual HRESULT GetEdgeVGain(uint16_t* out) = 0;                                 // 63
  virtual HRESULT GetEdgeHVGain(uint16_t* out) = 0;                                // 64
  virtual HRESULT GetEdgeDGain(uint16_t* out) = 0;                                 // 65
  virtual HRESULT GetOBOffset(IQelArray<unsigned short>** out) = 0;                // 66
  virtual HRESULT GetKnotTable1(IQelArray<unsigned short>** out) = 0;              // 67
  virtual HRESULT GetKnotTable2(IQelArray<unsigned short>** out) = 0;              // 68
  virtual HRESULT GetKnotTable3(IQelArray<unsigned short>** out) = 0;              // 69
  virtual HRESULT GetKnotTable4(IQelArray<unsigned short>** out) = 0;              // 70
  virtual HRESULT GetKnotTable5(IQelArray<unsigned short>** out) = 0;              // 71
  virtual HRESULT GetKnotTable6(IQelArray<unsigned short>** out) = 0;              // 72
  virtual HRESULT GetLumaWeights(uint16_t* r, uint16_t* g, uint16_t* b) = 0;       // 73
  virtual BOOL IsColorAdjustEnable() = 0;                                          // 74
  virtual HRESULT GetColorAdjustHue(IQelArray<int32_t>** out) = 0;                 // 75
  virtual HRESULT GetColorAdjustSat(IQelArray<int32_t>** out) = 0;                 // 76
  virtual HRESULT GetColorAdjustAngle(IQelArray<int32_t>** out) = 0;               // 77
  virtual HRESULT SetEepromData(const uint16_t* words, uint64_t count) = 0;        // 78
  virtual HRESULT SetEepromArea(uint16_t area) = 0;                                // 79
  virtual HRESULT GetStageNum(int32_t* out) = 0;                                   // 80
  virtual HRESULT GetAdpcMode(int32_t* out) = 0;                                   // 81
  virtual HRESULT GetKerSize(IQelArray<unsigned short>** out) = 0;                 // 82
  virtual HRESULT GetNrLvlGainY(IQelArray<unsigned short>** out) = 0;              // 83
  virtual HRESULT GetNrLvlGainCb(IQelArray<unsigned short>** out) = 0;             // 84
  virtual HRESULT GetNrLvlGainCr(IQelArray<unsigned short>** out) = 0;             // 85
  virtual HRESULT GetVarThY(IQelArray<unsigned short>** out) = 0;                  // 86
  virtual HRESULT GetVarThCb(IQelArray<unsigned short>** out) = 0;                 // 87
  virtual HRESULT GetVarThCr(IQelArray<unsigned short>** out) = 0;                 // 88
  virtual HRESULT GetCoefMaxY(IQelArray<unsigned short>** out) = 0;                // 89
  virtual HRESULT GetCoefMaxCb(IQelArray<unsigned short>** out) = 0;               // 90
  virtual HRESULT GetCoefMaxCr(IQelArray<unsigned short>** out) = 0;               // 91
  virtual HRESULT GetVarSlopeY(IQelArray<unsigned short>** out) = 0;               // 92
  virtual HRESULT GetVarSlopeCb(IQelArray<unsigned short>** out) = 0;              // 93
  virtual HRESULT GetVarSlopeCr(IQelArray<unsigned short>** out) = 0;              // 94
  virtual HRESULT GetCoefMinY(IQelArray<unsigned short>** out) = 0;                // 95
  virtual HRESULT GetCoefMinCb(IQelArray<unsigned short>** out) = 0;               // 96
  virtual HRESULT GetCoefMinCr(IQelArray<unsigned short>** out) = 0;               // 97
  virtual HRESULT GetCrThY(IQelArray<unsigned short>** out) = 0;                   // 98
  virtual HRESULT GetCrThCb(IQelArray<unsigned short>** out) = 0;                  // 99
  virtual HRESULT GetCrThCr(IQelArray<unsigned short>** out) = 0;                  // 100
  virtual HRESULT GetSmtThY(IQelArray<unsigned short>** out) = 0;                  // 101
  virtual HRESULT GetSmtThCb(IQelArray<unsigned short>** out) = 0;                 // 102
  virtual HRESULT GetSmtThCr(IQelArray<unsigned short>** out) = 0;                 // 103
  virtual HRESULT GetSmtSlopeY(IQelArray<unsigned short>** out) = 0;               // 104
  virtual HRESULT GetSmtSlopeCb(IQelArray<unsigned short>** out) = 0;              // 105
  virtual HRESULT GetSmtSlopeCr(IQelArray<unsigned short>** out) = 0;              // 106
  virtual HRESULT GetCrGainMinY(IQelArray<unsigned short>** out) = 0;              // 107
  virtual HRESULT GetCrGainMinCb(IQelArray<unsigned short>** out) = 0;             // 108
  virtual HRESULT GetCrGainMinCr(IQelArray<unsigned short>** out) = 0;             // 109
  virtual HRESULT GetNrGainY(IQelArray<unsigned short>** out) = 0;                 // 110
  virtual HRESULT GetNrGainCb(IQelArray<unsigned short>** out) = 0;                // 111
  virtual HRESULT GetNrGainCr(IQelArray<unsigned short>** out) = 0;                // 112
  virtual HRESULT GetOrGainY(IQelArray<unsigned short>** out) = 0;                 // 113
  virtual HRESULT GetOrGainCb(IQelArray<unsigned short>** out) = 0;                // 114
  virtual HRESULT GetOrGainCr(IQelArray<unsigned short>** out) = 0;                // 115
  virtual HRESULT GetOriFlgY(IQelArray<short>** out) = 0;                          // 116
  virtual HRESULT GetOriFlgCb(IQelArray<short>** out) = 0;                         // 117
  virtual HRESULT GetOriFlgCr(IQelArray<short>** out) = 0;                         // 118
  virtual HRESULT GetSmtFlgY(IQelArray<short>** out) = 0;                          // 119
  virtual HRESULT GetSmtFlgCb(IQelArray<short>** out) = 0;                         // 120
  virtual HRESULT GetSmtFlgCr(IQelArray<short>** out) = 0;                         // 121
  virtual HRESULT GetCsFlgY(IQelArray<short>** out) = 0;                           // 122
  virtual HRESULT GetCsFlgCb(IQelArray<short>** out) = 0;                          // 123
  virtual HRESULT GetCsFlgCr(IQelArray<short>** out) = 0;                          // 124
  virtual HRESULT GetCffy(IQelArray<unsigned short>** out, int32_t stage) = 0;     // 125
  virtual HRESULT GetCffc(IQelArray<unsigned short>** out, int32_t stage) = 0;     // 126
  virtual HRESULT GetNrMdlY(IQelArray<unsigned short>** out, int32_t stage) = 0;   // 127
  virtual HRESULT GetNrMdlCb(IQelArray<unsigned short>** out, int32_t stage) = 0;  // 128
  virtual HRESULT GetNrMdlCr(IQelArray<unsigned short>** out, int32_t stage) = 0;  // 129
  virtual HRESULT SetContrastMode(const int16_t* pair) = 0;                        // 130
  virtual HRESULT SetStrength(int32_t strength) = 0;                               // 131
  virtual HRESULT GetStrength(int32_t* out) = 0;                                   // 132
  virtual HRESULT SetSaturation(int32_t saturation) = 0;                           // 133
  virtual HRESULT GetSaturation(int32_t* out) = 0;                                 // 134
  virtual HRESULT GetAsymMode(int32_t* out) = 0;                                   // 135
  virtual HRESULT GetBlendMode(int32_t* out) = 0;                                  // 136
  virtual HRESULT GetExecSwitch(int32_t* out) = 0;                                 // 137
  virtual HRESULT GetFilterCoef(IQelArray<unsigned short>** out) = 0;              // 138
  virtual HRESULT GetLpfCoefSum(int32_t* out) = 0;                                 // 139
  virtual HRESULT GetLpfCoefSumDiv(int32_t* out) = 0;                              // 140
  virtual HRESULT GetLpfCoefSumDivBit(int32_t* out) = 0;                           // 141
  virtual HRESULT SetAsymmetryIn(IQelArray<uint32_t>* table) = 0;                  // 142
  virtual HRESULT GetAsymmetryIn(IQelArray<uint32_t>** out) = 0;                   // 143
  virtual HRESULT SetAsymmetrySlp(IQelArray<uint32_t>* table) = 0;                 // 144
  virtual HRESULT GetAsymmetrySlp(IQelArray<uint32_t>** out) = 0;                  // 145
  virtual HRESULT SetAsymmetryOut(IQelArray<uint32_t>* table) = 0;                 // 146
  virtual HRESULT GetAsymmetryOut(IQelArray<uint32_t>** out) = 0;                  // 147
  virtual HRESULT GetNoiseSupSlp1(IQelArray<unsigned short>** out) = 0;            // 148
  virtual HRESULT GetNoiseSupSlp2(IQelArray<unsigned short>** out) = 0;            // 149
  virtual HRESULT GetNoiseSupBin(IQelArray<unsigned short>** out) = 0;             // 150
  virtual HRESULT GetNoiseSupTanhIn(IQelArray<unsigned short>** out) = 0;          // 151
  virtual HRESULT GetNoiseSupTanhSlp(IQelArray<unsigned short>** out) = 0;         // 152
  virtual HRESULT GetNoiseSupTanhOut(IQelArray<unsigned short>** out) = 0;         // 153
  virtual HRESULT GetRgb2YCbCr(IQelArray<short>** out) = 0;                        // 154
  virtual HRESULT GetYCbCr2Rgb(IQelArray<short>** out) = 0;                        // 155
  virtual HRESULT GetParam156(int32_t* out) = 0;                                   // 156
  // 157: destroyed by the last Release only.
  virtual ~IQelZQImageParam() = default;
  // 158: makes the object from a raw still-image block of size bytes (the simulator object
  // ignores both and reads its camera type from Lumbrel.ini).
  virtual HRESULT Initialize(const void* data, uint64_t size) = 0;
};

}  // namespace Lumbrel

// The exports. Each returns an HRESULT, never lets an exception out, and hands over one
// reference. Lumbrel.ini beside the library (or the file that the environment variable
// ZQ_LUMBREL_INI names), section [Simulator], key Simulator (default 0) switches the module to
// its simulator objects; the key is read at every call.
extern "C" {

// A raw image made from a raw still-image block (4096-byte header, rows, 8192-byte trailer) with
// its parameter object attached. E_INVALIDARG (out untouched) for null data in raw-block mode;
// E_INVALIDARG with *out null for a block shorter than its geometry says. In simulator mode
// null data gives the built-in 1434 x 1050 test image of 12-bit samples.
ZQ_EXPORT HRESULT QelGetImage(IQelImage** out, const void* data, uint64_t size);
// The parameter object of a raw still-image block (an IQelZQImageParam, reached through
// QueryInterface). Null data is refused in raw-block mode and accepted in simulator mode.
ZQ_EXPORT HRESULT QelGetImageParam(IQelImageParam** out, const void* data, uint64_t size);
// A raw-block parameter object that holds only a copy of count EEPROM words (head words 2560 on).
ZQ_EXPORT HRESULT QelGetImageParamForEeprom(IQelImageParam** out, const uint16_t* words, uint64_t count);

}  // extern "C"

using PFN_QelGetImage = decltype(&QelGetImage);
using PFN_QelGetImageParam = decltype(&QelGetImageParam);
using PFN_QelGetImageParamForEeprom = decltype(&QelGetImageParamForEeprom);
