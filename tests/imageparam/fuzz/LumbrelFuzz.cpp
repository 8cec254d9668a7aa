// Fuzz target of the image-parameter module: random blocks and sizes into QelGetImage and
// QelGetImageParam, in raw-block and simulator mode, and every implemented getter on what they
// accept (and on its clone), then the block's bytes as an EEPROM copy of any length with a random
// area and contrast pair; the driver's image information (CImageInfo2) of every accepted block, its
// averages over the block's random areas and sums included. Nothing may read beyond the block or
// the copy, divide by zero, or leak.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <string>

#include "FuzzInput.h"
#include "base/Halation.h"
#include "base/NoiseReduction.h"
#include "driver/ImageInfo2.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"

namespace {

// gRawIni names a file that is never created, so raw mode runs without any ini. gSimulatorIni is
// written once, in LLVMFuzzerInitialize.
std::string gRawIni, gSimulatorIni;

template <typename T>
void Drop(T* object) {
  if (object != nullptr) object->Release();
}

// Reads every element through a volatile sink, so the reads cannot be optimised away and a
// sanitizer catches any count larger than the storage. It then releases the array; a null array is
// skipped.
template <typename T>
void TouchArray(IQelArray<T>* array) {
  if (array == nullptr) return;
  volatile T sink{};
  for (uint64_t i = 0; i < array->GetCount(); ++i) sink = array->GetPointer()[i];
  (void)sink;
  array->Release();
}

// The array is read and released only when the call returns S_OK; on any other result the pointer
// is left alone.
template <typename T, typename Call>
void AskArray(Call call) {
  IQelArray<T>* array = nullptr;
  if (call(&array) == S_OK) TouchArray(array);
}

// Development parameters and kernels (39 to 66, 73 to 77).
void AskDevelopment(Lumbrel::IQelZQImageParam* param) {
  uint16_t u16[3] = {};
  int16_t s16 = 0;
  // Return values are ignored here. Each getter only has to complete without a bad read, whatever
  // state the object is in.
  param->GetYCKEdge(&u16[0]);
  param->GetYCKCoring(&u16[0]);
  param->GetGGapCorrectValue(&u16[0]);
  param->GetFCSLMT(&u16[0]);
  param->GetFCSSA(&s16);
  param->GetFCSSB(&s16);
  param->GetGNP(&u16[0]);
  param->GetYNP(&u16[0]);
  param->GetBNP(&u16[0]);
  param->GetGGapLimit(&u16[0]);
  param->GetEdgeHGain(&u16[0]);
  param->GetEdgeVGain(&u16[0]);
  param->GetEdgeHVGain(&u16[0]);
  param->GetEdgeDGain(&u16[0]);
  param->GetLumaWeights(&u16[0], &u16[1], &u16[2]);
  param->IsColorAdjustEnable();
  AskArray<unsigned short>([&](auto** out) { return param->GetYCCSK(out); });
  AskArray<short>([&](auto** out) { return param->GetYCEdgeTH(out); });
  AskArray<short>([&](auto** out) { return param->GetYCLPF(out); });
  AskArray<short>([&](auto** out) { return param->GetFCSCA(out); });
  AskArray<short>([&](auto** out) { return param->GetFCSCB(out); });
  AskArray<unsigned short>([&](auto** out) { return param->GetHomoLPFCoef(out); });
  AskArray<short>([&](auto** out) { return param->GetYEdgeBPFCoef1(out); });
  AskArray<short>([&](auto** out) { return param->GetYEdgeBPFCoef2(out); });
  AskArray<unsigned short>([&](auto** out) { return param->GetOBOffset(out); });
  AskArray<int32_t>([&](auto** out) { return param->GetColorAdjustHue(out); });
  AskArray<int32_t>([&](auto** out) { return param->GetColorAdjustSat(out); });
  AskArray<int32_t>([&](auto** out) { return param->GetColorAdjustAngle(out); });
  AskArray<short>([&](auto** out) { return param->GetNyquistBPF_CoefH(out); });
  AskArray<short>([&](auto** out) { return param->GetNyquistBPF_CoefV(out); });
  AskArray<short>([&](auto** out) { return param->GetNyquist0BPF_CoefH(out); });
  AskArray<short>([&](auto** out) { return param->GetNyquist0BPF_CoefV(out); });
  AskArray<unsigned short>([&](auto** out) { return param->GetGGapDetectLPFCoef(out); });
}

// Noise-reduction and halation tables (80 to 129, 135 to 141, 148 to 156) at a random stage.
void AskTables(Lumbrel::IQelZQImageParam* param, int32_t stage) {
  int32_t value = 0;
  param->GetStageNum(&value);
  param->GetAdpcMode(&value);
  param->GetParam156(&value);
// Each header list expands one macro per entry, and the five macros match the five list shapes.
// Only ASK_TABLE passes the stage; all the macros are undefined right after use.
#define ASK_FIELD(name, type, field) AskArray<type>([&](auto** out) { return param->name(out); });
#define ASK_TABLE(name, table) AskArray<unsigned short>([&](auto** out) { return param->name(out, stage); });
#define ASK_SCALAR(name, which) param->name(&value);
#define ASK_HALATION_TABLE(name, which) AskArray<unsigned short>([&](auto** out) { return param->name(out); });
#define ASK_MATRIX(name, which) AskArray<short>([&](auto** out) { return param->name(out); });
  LUMBREL_NR_FIELDS(ASK_FIELD)
  LUMBREL_NR_TABLES(ASK_TABLE)
  LUMBREL_HALATION_SCALARS(ASK_SCALAR)
  LUMBREL_HALATION_TABLES(ASK_HALATION_TABLE)
  LUMBREL_HALATION_MATRICES(ASK_MATRIX)
#undef ASK_FIELD
#undef ASK_TABLE
#undef ASK_SCALAR
#undef ASK_HALATION_TABLE
#undef ASK_MATRIX
  AskArray<unsigned short>([&](auto** out) { return param->GetFilterCoef(out); });
}

void AskEverything(Lumbrel::IQelZQImageParam* param) {
  uint64_t u64[4] = {};
  uint32_t u32[4] = {};
  uint16_t u16[4] = {};
  int32_t i32 = 0;
  param->GetImageHeaderSize(&u64[0]);
  param->GetImageWidth(&u32[0]);
  param->GetImageHeight(&u32[0]);
  param->GetValidBitsPerPixel(&u16[0]);
  param->GetColorMode(&u16[0]);
  param->GetOutputArea(&u32[0], &u32[1], &u32[2], &u32[3]);
  param->GetEepWBGain5000K(&u16[0], &u16[1]);
  param->GetManualShutterSpeed(&u16[0], &u16[1]);
  param->GetExpGain(&u32[0]);
  param->GetParam16(&u32[0]);
  param->GetLExpGain(&u32[0]);
  param->GetParam18(&u16[0]);
  // The green-red output is passed as nullptr, to check that a null output argument does not
  // fault.
  param->GetAESum(&u64[0], &u64[1], nullptr, &u64[3]);
  param->GetAESumArea(&u16[0], &u16[1], &u16[2], &u16[3]);
  param->GetWBSum(&u64[0], &u64[1], &u64[2], &u64[3]);
  param->GetWBSumArea(&u16[0], &u16[1], &u16[2], &u16[3]);
  param->GetBBSum(&u64[0], &u64[1], &u64[2], &u64[3]);
  param->GetBBSumArea(&u16[0], &u16[1], &u16[2], &u16[3]);
  param->GetFCSSum(&u64[0]);
  param->GetFCSSumArea(&u16[0], &u16[1], &u16[2], &u16[3]);
  param->GetParam28(&u16[0]);
  param->GetParam29(&u32[0]);
  param->GetParam30(&u16[0]);
  param->GetStrength(&i32);
  param->GetSaturation(&i32);
  IQelArray<unsigned char>* bytes = nullptr;
  if (param->GetImageHeader(&bytes) == S_OK) TouchArray(bytes);
  bytes = nullptr;
  if (param->GetImageTrailer(&bytes) == S_OK) TouchArray(bytes);
  IQelArray<uint32_t>* uints = nullptr;
  if (param->GetTrailerTable(&uints) == S_OK) TouchArray(uints);
  uints = nullptr;
  if (param->GetAsymmetryIn(&uints) == S_OK) TouchArray(uints);
  uints = nullptr;
  if (param->GetAsymmetryOut(&uints) == S_OK) TouchArray(uints);
  IQelArray<unsigned short>* ushorts = nullptr;
  if (param->GetWBGain(&ushorts) == S_OK) TouchArray(ushorts);
  ushorts = nullptr;
  if (param->GetKnotTable3(&ushorts) == S_OK) TouchArray(ushorts);
  IQelArray<short>* shorts = nullptr;
  if (param->GetWBColorMatrix(&shorts) == S_OK) TouchArray(shorts);
  shorts = nullptr;
  if (param->GetWBKHue(&shorts) == S_OK) TouchArray(shorts);
  shorts = nullptr;
  if (param->GetWBKSat(&shorts) == S_OK) TouchArray(shorts);
  AskDevelopment(param);
  // The stage is whatever GetParam30 wrote last into u16[0], so it comes from the object's own
  // data. If GetParam30 wrote nothing, it is the value left by GetFCSSumArea.
  AskTables(param, static_cast<int32_t>(u16[0]));
}

// The block's own bytes as an EEPROM copy of any length, with a random area and contrast pair.
void AskWithEeprom(Lumbrel::IQelZQImageParam* param, const uint8_t* bytes, size_t size) {
  // The bytes are the whole fuzz input, control bytes included. The word count is (size − 4) / 2
  // modulo 1601, so between 0 and 1600; for example, size 3206 gives 1601 % 1601 = 0, and the
  // function returns.
  if (size < 4) return;
  std::vector<uint16_t> words((size - 4) / 2 % 1601);
  if (words.empty()) return;
  // The copy is words.size() × 2 bytes starting at offset 4, never more than the size − 4 bytes
  // that are there.
  std::memcpy(words.data(), bytes + 4, words.size() * 2);
  if (param->SetEepromData(words.data(), words.size()) != S_OK) return;
  // The area is bytes[0] % 5, giving 0 to 4. The first contrast value is bytes 1 and 2 as a
  // little-endian int16, and the second is bytes[3] % 6. The stage bytes[0] >> 4 runs from 0 to
  // 15.
  param->SetEepromArea(static_cast<uint16_t>(bytes[0] % 5));
  const int16_t pair[2] = {static_cast<int16_t>(bytes[1] | (bytes[2] << 8)), static_cast<int16_t>(bytes[3] % 6)};
  param->SetContrastMode(pair);
  AskTables(param, bytes[0] >> 4);
}

void AskWithClone(Lumbrel::IQelZQImageParam* param) {
  AskEverything(param);
  IQelImageParam* cloned = nullptr;
  // If cloning fails, the original has already been queried and nothing more is done.
  if (param->Clone(&cloned) != S_OK) return;
  void* face = nullptr;
  // QueryInterface adds its own reference, released separately from the clone's.
  if (cloned->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face) == S_OK) {
    AskEverything(static_cast<Lumbrel::IQelZQImageParam*>(face));
    static_cast<Lumbrel::IQelZQImageParam*>(face)->Release();
  }
  cloned->Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one, so both fall back to /tmp.
  const std::string folder = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/";
  // The process id in the name keeps parallel fuzz workers from sharing ini files.
  gRawIni = folder + "lumbrel-fuzz-raw-" + std::to_string(::getpid()) + ".ini";  // never written
  gSimulatorIni = folder + "lumbrel-fuzz-sim-" + std::to_string(::getpid()) + ".ini";
  if (FILE* file = std::fopen(gSimulatorIni.c_str(), "wb")) {
    std::fputs(lumbrel_fuzz::kSimulatorIni, file);
    std::fclose(file);
  }
  // The lambda captures nothing, so it converts to the plain function pointer that atexit needs.
  // It deletes the simulator ini at the end of the run.
  std::atexit([] { std::remove(gSimulatorIni.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs shorter than the two control bytes are skipped.
  if (size < lumbrel_fuzz::kControlBytes) return 0;
  const bool simulator = (data[0] & lumbrel_fuzz::kSimulatorFlag) != 0;
  ::setenv("ZQ_LUMBREL_INI", simulator ? gSimulatorIni.c_str() : gRawIni.c_str(), 1);
  const uint8_t* block = data + lumbrel_fuzz::kControlBytes;
  size_t blockSize = size - lumbrel_fuzz::kControlBytes;
  // The cut is capped at the block size, so the subtraction cannot wrap. For example, a 10-byte
  // block with a cut of 200 becomes empty.
  blockSize -= std::min<size_t>(data[1], blockSize);
  // An exact copy, so that any read beyond the size given is caught.
  std::vector<uint8_t> exact(block, block + blockSize);
  // An empty block is passed as nullptr, which exercises the null-data path, including simulator
  // mode without data.
  const void* given = exact.empty() ? nullptr : exact.data();

  IQelImage* image = nullptr;
  if (QelGetImage(&image, given, exact.size()) == S_OK) {
    volatile uint8_t sink = 0;
    const auto* samples = static_cast<const uint8_t*>(image->GetBuffer());
    // Reading only the last sample checks that GetDataSize stays inside the buffer the image gives
    // back.
    if (samples != nullptr && image->GetDataSize() > 0) sink = samples[image->GetDataSize() - 1];
    (void)sink;
    void* face = nullptr;
    // QueryAttachment adds a reference, released once the getters are done.
    if (image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face) == S_OK) {
      AskWithClone(static_cast<Lumbrel::IQelZQImageParam*>(face));
      static_cast<Lumbrel::IQelZQImageParam*>(face)->Release();
    }
    image->Release();
  }
  IQelImageParam* param = nullptr;
  if (QelGetImageParam(&param, given, exact.size()) == S_OK) {
    void* face = nullptr;
    if (param->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face) == S_OK) {
      AskWithClone(static_cast<Lumbrel::IQelZQImageParam*>(face));
      // Only the standalone object gets the EEPROM pass, fed with the entire fuzz input.
      AskWithEeprom(static_cast<Lumbrel::IQelZQImageParam*>(face), data, size);
      static_cast<Lumbrel::IQelZQImageParam*>(face)->Release();
    }
    param->Release();
  }
  CImageInfo2 info;
  // LoadImageParam returns 1 for an accepted block. Only then are the record and the 4096-byte
  // header and footer buffers filled, with the record zeroed first.
  if (info.LoadImageParam(given, exact.size()) == 1) {
    CAM_IMAGE_INFO_V2 record;
    std::memset(&record, 0, sizeof(record));
    info.GetImageInfo(&record);
    std::vector<uint8_t> header(4096), footer(4096);
    info.GetHeaderAndFooter(header.data(), header.size(), footer.data(), static_cast<uint32_t>(footer.size()));
  }
  return 0;
}
