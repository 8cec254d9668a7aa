// Part of the example: the image-parameter module. A small raw still-image block (the CIF3
// cameras' still format) is written with the project's writer, turned into an image with
// QelGetImage, its parameter object is asked what it knows, and the samples go to a 16-bit grey
// PNG. Then the module's simulator mode ([Simulator] Simulator=1 in a Lumbrel.ini that
// ZQ_LUMBREL_INI points at) gives its built-in test image without any block. A parameter object
// made of the head's EEPROM words alone answers the noise-reduction and halation tables.
// Threads: the main thread only.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "DemoCommands.h"
#include "PngFile.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"

namespace {

using Lumbrel::IQelZQImageParam;

// Points ZQ_LUMBREL_INI at a file of the demo's own in the current folder for its lifetime.
class DemoLumbrelIni {
 public:
  // Keeps the old value, writes the file to the current folder, then sets the variable. If the
  // file cannot be created, it is skipped without a message. The file is not deleted afterwards.
  explicit DemoLumbrelIni(const char* text) {
    if (const char* previous = std::getenv("ZQ_LUMBREL_INI")) previous_ = previous;
    if (FILE* file = std::fopen(kPath, "wb")) {
      std::fputs(text, file);
      std::fclose(file);
    }
    ::setenv("ZQ_LUMBREL_INI", kPath, 1);
  }
  // Restores the earlier value, or removes the variable, so each scoped block in RunRawBlock sees
  // only its own file. The early returns there restore it as well.
  ~DemoLumbrelIni() {
    if (previous_) {
      ::setenv("ZQ_LUMBREL_INI", previous_->c_str(), 1);
    } else {
      ::unsetenv("ZQ_LUMBREL_INI");
    }
  }
  // A copy would restore the variable a second time.
  DemoLumbrelIni(const DemoLumbrelIni&) = delete;
  DemoLumbrelIni& operator=(const DemoLumbrelIni&) = delete;

 private:
  static constexpr const char* kPath = "rawblock-Lumbrel.ini";
  // An empty optional means the variable was absent. A set but empty value is kept as an empty
  // string and restored as such.
  std::optional<std::string> previous_;
};

// Joins the elements with spaces and releases the array, so the caller must not release it again.
// A null array gives an empty text.
template <typename T>
std::string Join(IQelArray<T>* array) {
  std::string text;
  for (uint64_t i = 0; array != nullptr && i < array->GetCount(); ++i) {
    if (i != 0) text += ' ';
    text += std::to_string(array->GetPointer()[i]);
  }
  if (array != nullptr) array->Release();
  return text;
}

// Each group is printed only when all of its getters answer S_OK, so unknown values just drop
// their line.
void PrintParameters(IQelZQImageParam* param) {
  uint32_t width = 0, height = 0, x = 0, y = 0, w = 0, h = 0, expGain = 0;
  uint16_t bits = 0, mode = 0, first = 0, second = 0, rGain = 0, bGain = 0;
  if (param->GetImageWidth(&width) == S_OK && param->GetImageHeight(&height) == S_OK &&
      param->GetValidBitsPerPixel(&bits) == S_OK && param->GetColorMode(&mode) == S_OK) {
    std::printf("rawblock:   frame %u x %u, %u valid bits, colour mode %u\n", width, height, bits, mode);
  }
  if (param->GetOutputArea(&x, &y, &w, &h) == S_OK)
    std::printf("rawblock:   output area %u, %u, %u x %u\n", x, y, w, h);
  if (param->GetManualShutterSpeed(&first, &second) == S_OK && param->GetExpGain(&expGain) == S_OK) {
    std::printf("rawblock:   shutter words %u / %u, exposure gain %u\n", first, second, expGain);
  }
  if (param->GetEepWBGain5000K(&rGain, &bGain) == S_OK)
    std::printf("rawblock:   5000 K gains R %u, B %u\n", rGain, bGain);
  uint64_t r = 0, gr = 0, gb = 0, b = 0;
  uint16_t ax = 0, ay = 0, aw = 0, ah = 0;
  if (param->GetAESum(&r, &gr, &gb, &b) == S_OK && param->GetAESumArea(&ax, &ay, &aw, &ah) == S_OK) {
    std::printf("rawblock:   AE sums R %llu, Gr %llu, Gb %llu, B %llu over %u, %u, %u x %u\n",
                static_cast<unsigned long long>(r), static_cast<unsigned long long>(gr),
                static_cast<unsigned long long>(gb), static_cast<unsigned long long>(b), ax, ay, aw, ah);
  }
  IQelArray<unsigned short>* gains = nullptr;
  if (param->GetWBGain(&gains) == S_OK) std::printf("rawblock:   white-balance gains %s\n", Join(gains).c_str());
  IQelArray<short>* matrix = nullptr;
  if (param->GetWBColorMatrix(&matrix) == S_OK) std::printf("rawblock:   colour matrix %s\n", Join(matrix).c_str());
  IQelArray<unsigned short>* knots = nullptr;
  if (param->GetKnotTable4(&knots) == S_OK) std::printf("rawblock:   knot table 4 %s\n", Join(knots).c_str());
  int32_t strength = 0, saturation = 0;
  if (param->GetStrength(&strength) == S_OK && param->GetSaturation(&saturation) == S_OK) {
    std::printf("rawblock:   halation strength %d, saturation %d\n", strength, saturation);
  }
  std::printf("rawblock:   colour adjustment %s\n", param->IsColorAdjustEnable() ? "on" : "off");
  IQelArray<short>* kernel = nullptr;
  if (param->GetNyquistBPF_CoefH(&kernel) == S_OK) {
    std::string row;
    for (int c = 0; c < 9; ++c) {
      if (c != 0) row += ' ';
      row += std::to_string(kernel->GetPointer()[9 * 4 + c]);
    }
    kernel->Release();
    std::printf("rawblock:   first development kernel, centre row %s\n", row.c_str());
  }
}

// The head's image-processing EEPROM words (2560 to 4095) built in code, since the simulated
// camera answers no indexed EEPROM reads: three noise-reduction stages and, for ISO 200 in
// contrast mode 1, a noise-suppression slope falling from 400.
std::vector<uint16_t> DemoEepromWords() {
  // The index is the EEPROM word number minus 2560; 1536 words cover 2560 to 4095.
  constexpr uint32_t kFirstWord = 2560;
  std::vector<uint16_t> words(1536, 0);
  // Word 3213 is element 653.
  words[3213 - kFirstWord] = 3;
  // 2643 + 96 + 24 = 2763: each ISO index adds 96 words and each contrast mode adds 24.
  const uint32_t group = 2643 + 96 * 1 + 24 * 1;  // ISO index 1 (200), contrast mode 1
  // Words 2763 to 2770 get 400, 350, and so on down to 50.
  for (uint32_t i = 0; i < 8; ++i) words[group + i - kFirstWord] = static_cast<uint16_t>(400 - 50 * i);
  return words;
}

void ShowEepromParameters() {
  const std::vector<uint16_t> words = DemoEepromWords();
  IQelImageParam* made = nullptr;
  if (QelGetImageParamForEeprom(&made, words.data(), words.size()) != S_OK) {
    std::printf("rawblock: no parameter object from the EEPROM words\n");
    return;
  }
  void* face = nullptr;
  // The ZQ interface is a separate reference from made, so each one is released on its own.
  if (made->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face) == S_OK) {
    auto* param = static_cast<IQelZQImageParam*>(face);
    int32_t stages = 0;
    if (param->GetStageNum(&stages) == S_OK) std::printf("rawblock: EEPROM words: %d noise-reduction stages\n", stages);
    // Selects ISO 200 and contrast mode 1 before the slope is read, matching the group filled in
    // DemoEepromWords.
    const int16_t pair[2] = {200, 1};
    IQelArray<unsigned short>* slope = nullptr;
    if (param->SetContrastMode(pair) == S_OK && param->GetNoiseSupSlp1(&slope) == S_OK) {
      std::printf("rawblock: EEPROM words: noise suppression at ISO 200, contrast mode 1: %s\n", Join(slope).c_str());
    }
    param->Release();
  }
  made->Release();
}

// The samples scaled to the full 16 bits (so that the picture is not dark) as a grey PNG.
bool WriteImagePng(IQelImage* image, const char* path) {
  std::vector<uint16_t> samples(static_cast<size_t>(image->GetWidth()) * image->GetHeight());
  // With 14 effective bits the shift is 2, so 16383 becomes 65532.
  const auto shift = static_cast<int32_t>(16 - image->GetEffectiveBitPerCh());
  // One channel at 16 bits means exactly width × height samples, which is the size of the vector
  // above.
  if (image->GetBitPerCh() != 16 || image->GetChPerPel() != 1 || image->GetData(samples.data(), shift, 0) != S_OK) {
    std::printf("rawblock: %s: not a one-channel 16-bit image\n", path);
    return false;
  }
  const auto width = static_cast<int32_t>(image->GetWidth());
  const std::string failure =
      WritePngGray16(path, samples.data(), width, static_cast<int32_t>(image->GetHeight()), width * 2);
  if (!failure.empty()) {
    std::printf("rawblock: %s: %s\n", path, failure.c_str());
    return false;
  }
  std::printf("rawblock: written to %s\n", path);
  return true;
}

bool ShowImage(IQelImage* image, const char* what, const char* pngPath) {
  std::printf("rawblock: %s: image %u x %u, signal type %u, %u-bit samples, %u effective bits\n", what,
              image->GetWidth(), image->GetHeight(), image->GetSignalType(), image->GetBitPerCh(),
              image->GetEffectiveBitPerCh());
  void* face = nullptr;
  // The parameters are printed only when the image carries a ZQ parameter object. The reference
  // obtained here is released after printing.
  if (image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face) == S_OK) {
    auto* param = static_cast<IQelZQImageParam*>(face);
    std::printf("rawblock:   its parameter object answers:\n");
    PrintParameters(param);
    param->Release();
  }
  return WriteImagePng(image, pngPath);
}

int RunRawBlock(const DemoArguments& arguments) {
  SyntheticRawSpec spec;
  spec.width = 640;
  spec.height = 480;
  // Only exactly two arguments change the size. Text that is not a number gives 0, and values
  // above 65535 wrap, so 70000 becomes 4464.
  if (arguments.size() == 2) {
    spec.width = static_cast<uint16_t>(std::strtoul(arguments[0].c_str(), nullptr, 10));
    spec.height = static_cast<uint16_t>(std::strtoul(arguments[1].c_str(), nullptr, 10));
  }
  spec.colourMode = 0;
  spec.validBits = 14;
  // Insets 16 columns and 8 rows on each side: 640 × 480 gives 16, 8, 608 × 464. Sides of 32 × 16
  // or less keep the full size.
  spec.outputArea = {16, 8, static_cast<uint16_t>(spec.width > 32 ? spec.width - 32 : spec.width),
                     static_cast<uint16_t>(spec.height > 16 ? spec.height - 16 : spec.height)};
  spec.wbGain = {180, 128, 128, 220};
  spec.manualShutterSpeed = {1, 250};
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  std::printf("rawblock: a %u x %u Bayer ramp of 14 bits in a raw block of %zu bytes\n", spec.width, spec.height,
              block.size());
  bool ok = true;
  {
    // The simulator is off, so QelGetImage decodes the block itself.
    DemoLumbrelIni ini("[Simulator]\nSimulator=0\n");
    IQelImage* image = nullptr;
    const HRESULT made = QelGetImage(&image, block.data(), block.size());
    if (made != S_OK) {
      std::printf("rawblock: QelGetImage failed (0x%08X)\n", static_cast<unsigned>(made));
      return 1;
    }
    // ShowImage runs even after an earlier failure, because it comes before the &&.
    ok = ShowImage(image, "the block", "rawblock-bayer.png") && ok;
    image->Release();
    // The block without its last byte is decoded again, and only the returned status is printed.
    const HRESULT shortened = QelGetImage(&image, block.data(), block.size() - 1);
    std::printf("rawblock: the same block one byte short: 0x%08X, no image\n", static_cast<unsigned>(shortened));
    ShowEepromParameters();
  }
  {
    DemoLumbrelIni ini("[Simulator]\nSimulator=1\nImageWidth=1434\nImageHeight=1050\n");
    IQelImage* image = nullptr;
    // With the simulator on, a null block of zero bytes gives the module's built-in test image at
    // the size from the ini file.
    const HRESULT made = QelGetImage(&image, nullptr, 0);
    if (made != S_OK) {
      std::printf("rawblock: simulator mode: QelGetImage failed (0x%08X)\n", static_cast<unsigned>(made));
      return 1;
    }
    ok = ShowImage(image, "simulator mode, no block", "rawblock-simulator.png") && ok;
    image->Release();
  }
  return ok ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("rawblock", "[WIDTH HEIGHT]",
                "the image-parameter module: a raw still-image block turned into an image, what its parameter "
                "object answers, and the simulator's test image (PNG files)",
                30, 0, 2, &RunRawBlock);
