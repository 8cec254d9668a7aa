// The noise-reduction module loaded from the test program's folder and bound by its factory's
// name, as its callers load it: factory and setting file, the service, both commands' checks,
// depths and colour paths, the parameter object's getters, and results against the algorithm run
// by hand (its sources are compiled into this suite for the expected values).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "NrAlgorithm.h"
#include "NoiseReductionParam.h"
#include "NrTestSets.h"
#include "SyntheticRaw.h"
#include "base/ImageParamBase.h"
#include "drallow/Drallow.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "modules/common/SupportRoutines.h"
#include "platform/DynamicLibrary.h"
#include "platform/Ini.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

namespace {

using NOSTRID::ICustomNoiseReductionCmd;
using NOSTRID::INoiseReductionCmd;
using NOSTRID::INoiseReductionService;
using nostrid::NrVarnParam;

// The log lines written while the capture lives.
class LogCapture {
 public:
  // From here until destruction, every log line goes to Receive. A second capture replaces the
  // first as the sink, and either destructor clears the sink for both, so the tests keep one
  // capture alive at a time.
  LogCapture() { DrallowSetSink(&LogCapture::Receive, this); }
  ~LogCapture() { DrallowSetSink(nullptr, nullptr); }
  // Matches a substring of any captured line, under the same lock Receive takes.
  bool Contains(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // Index of the first line holding part, or -1.
  int IndexOf(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

 private:
  // Static entry point for the sink. user is the capture registered in the constructor; the line
  // is copied into a string, so the caller's buffer need not outlive the call.
  static void Receive(const char* line, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line);
  }
  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Records each progress call and counts completions. OnComplete expects success and releases the
// command it is handed, so each completion consumes one reference.
template <class ICmd>
class Sink final : public IQelEventSink<ICmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    progress.emplace_back(done, total);
    return 0;  // never cancels
  }
  void OnComplete(HRESULT result, ICmd* command) override {
    ++completions;
    EXPECT_EQ(result, S_OK);
    command->Release();
  }
  // (done, total) pairs in call order; a one-step run yields {0, 1} then {1, 1}.
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  int completions = 0;
};

// Writes the Lumbrel defaults' layout of the head EEPROM for one area from a set (stages 0-2).
struct FieldWord {
  // Word index of stage 0 in area 1 before the area offset is added; stages 1 and 2 sit at the
  // next two words.
  uint16_t firstWord;
  // Points at a six-entry member, one entry per stage; only entries 0 to 2 are written.
  int16_t (NrVarnParam::*field)[6];
};
// 33 int16 fields, three per plane; the rows are not in word order.
const FieldWord kFieldWords[] = {
    {3334, &NrVarnParam::sNrLvlGainY}, {3337, &NrVarnParam::sNrLvlGainCb}, {3340, &NrVarnParam::sNrLvlGainCr},
    {3371, &NrVarnParam::sVarThY},     {3374, &NrVarnParam::sVarThCb},     {3377, &NrVarnParam::sVarThCr},
    {3389, &NrVarnParam::sCoefMaxY},   {3392, &NrVarnParam::sCoefMaxCb},   {3395, &NrVarnParam::sCoefMaxCr},
    {3380, &NrVarnParam::sVarSlopeY},  {3383, &NrVarnParam::sVarSlopeCb},  {3386, &NrVarnParam::sVarSlopeCr},
    {3398, &NrVarnParam::sCoefMinY},   {3401, &NrVarnParam::sCoefMinCb},   {3404, &NrVarnParam::sCoefMinCr},
    {3434, &NrVarnParam::sCrThY},      {3437, &NrVarnParam::sCrThCb},      {3440, &NrVarnParam::sCrThCr},
    {3407, &NrVarnParam::sSmtThY},     {3410, &NrVarnParam::sSmtThCb},     {3413, &NrVarnParam::sSmtThCr},
    {3416, &NrVarnParam::sSmtSlopeY},  {3419, &NrVarnParam::sSmtSlopeCb},  {3422, &NrVarnParam::sSmtSlopeCr},
    {3425, &NrVarnParam::sCrGainMinY}, {3428, &NrVarnParam::sCrGainMinCb}, {3431, &NrVarnParam::sCrGainMinCr},
    {3452, &NrVarnParam::sNrGainY},    {3455, &NrVarnParam::sNrGainCb},    {3458, &NrVarnParam::sNrGainCr},
    {3443, &NrVarnParam::sOrGainY},    {3446, &NrVarnParam::sOrGainCb},    {3449, &NrVarnParam::sOrGainCr},
};
struct FlagWord {
  uint16_t firstWord;
  // Same shape as FieldWord, for the int8 flag fields.
  int8_t (NrVarnParam::*field)[6];
};
const FlagWord kFlagWords[] = {
    {3250, &NrVarnParam::cKerSize},  {3353, &NrVarnParam::cOriFlgY}, {3356, &NrVarnParam::cOriFlgCb},
    {3359, &NrVarnParam::cOriFlgCr}, {3344, &NrVarnParam::cSmtFlgY}, {3347, &NrVarnParam::cSmtFlgCb},
    {3350, &NrVarnParam::cSmtFlgCr}, {3362, &NrVarnParam::cCsFlgY},  {3365, &NrVarnParam::cCsFlgCb},
    {3368, &NrVarnParam::cCsFlgCr},
};
// off is 247 * (area - 1) - 2560 in unsigned arithmetic. The subtraction wraps, and adding a first
// word brings it back. Example: stage 0 of sNrLvlGainY lands at 774 for area 1, 1021 for area 2
// and 1268 for area 3. The highest index written, 1394 for area 3, fits the 1536-word buffers the
// tests pass.
void WriteArea(std::vector<uint16_t>& words, int area, const NrVarnParam& p) {
  const uint32_t off = 247u * (area - 1) - 2560u;
  // The stage count sits at word 653 for every area, so each call overwrites it and the last area
  // written decides it.
  words[3213 - 2560] = static_cast<uint16_t>(p.cStageNum);
  // Only stages 0 to 2 reach the words; stages 3 to 5 of p are dropped.
  for (int s = 0; s < 3; ++s) {
    for (const FieldWord& f : kFieldWords) words[f.firstWord + off + s] = static_cast<uint16_t>((p.*f.field)[s]);
    for (const FlagWord& f : kFlagWords) words[f.firstWord + off + s] = static_cast<uint16_t>((p.*f.field)[s]);
    for (int i = 0; i < 6; ++i) {
      // Six weights per stage: for area 1, stage 1 begins at 3214 - 2560 + 6 = 660.
      words[3214 + off + 6 * s + i] = static_cast<uint16_t>(p.cCffy[s][i]);
      words[3232 + off + 6 * s + i] = static_cast<uint16_t>(p.cCffc[s][i]);
    }
    for (int i = 0; i < 9; ++i) {
      // Nine noise-model entries per stage and plane, in three blocks of 27 words.
      words[3253 + off + 9 * s + i] = static_cast<uint16_t>(p.sNrMdlY[s][i]);
      words[3280 + off + 9 * s + i] = static_cast<uint16_t>(p.sNrMdlCb[s][i]);
      words[3307 + off + 9 * s + i] = static_cast<uint16_t>(p.sNrMdlCr[s][i]);
    }
  }
}

// The set as the regular command reads it from an object: stages 3-5 of the weights copy stage
// 0, the noise models of stages 3-5 are zero, every other entry of stages 3-5 is 0.
NrVarnParam AsReadFromObject(NrVarnParam p) {
  // Only the weights change here; every other stage 3 to 5 entry passes through from p as given.
  for (int s = 3; s < 6; ++s) {
    std::copy_n(p.cCffy[0], 6, p.cCffy[s]);
    std::copy_n(p.cCffc[0], 6, p.cCffc[s]);
  }
  return p;
}

// What a command gives for one strip (H rows fit one strip): depth to the working bits, B, G, R
// to Y, Cb, Cr, the algorithm, back, and the depth back.
std::vector<uint16_t> Expected(const std::vector<uint16_t>& in, uint32_t w, uint32_t h, bool bgr, uint32_t bits,
                               NrVarnParam param) {
  // 8-bit input runs at 8 bits; every other depth runs at 14.
  const uint32_t working = bits == 8 ? 8 : 14;
  std::vector<int16_t> buffer(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // A 16-bit sample drops two bits (65535 becomes 16383). Lower depths shift up to 14 bits: a
    // 12-bit 4095 shifts by 2 to 16380, and 8-bit and 14-bit samples are unchanged.
    buffer[i] = bits == 16 ? static_cast<int16_t>(in[i] >> 2)
                           : static_cast<int16_t>(in[i] << (working - std::min(bits, working)));
  }
  // Only B, G, R input is converted; Y, Cb, Cr samples go straight to the algorithm.
  if (bgr) qelmodule::ConvertRGBToYCbCr(buffer.data(), static_cast<int>(w), static_cast<int>(h));
  std::vector<int16_t> out(buffer.size());
  // Width, height, three channels and the working depth describe the buffer; result is given only
  // its output buffer.
  nostrid::NrImage image{w, h, 3, working, 1, 1, 0, 0, buffer.data()};
  nostrid::NrImage result{};
  result.data = out.data();
  qelmodule::ErrorLogList log;
  {
    // Lives only for the algorithm call. EXPECT_TRUE makes a refused set fail the test, and out
    // then stays zero.
    nostrid::NrWork work(&log);
    EXPECT_TRUE(nostrid::NoiseReductionVarn(&work, &image, &param, &result));
  }
  // Converts back at the working depth, the same depth the forward conversion saw.
  if (bgr) qelmodule::ConvertYCbCrToRGB(out.data(), static_cast<int>(w), static_cast<int>(h), working);
  std::vector<uint16_t> back(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    // The inverse of the mapping above. 16 bits shift left by 2 (16383 becomes 65532, low two bits
    // zero), 8 bits pass through, and the rest shift right on the signed value, so a 12-bit 16380
    // becomes 4095.
    if (bits == 16)
      back[i] = static_cast<uint16_t>(static_cast<uint16_t>(out[i]) << 2);
    else if (bits == 8)
      back[i] = static_cast<uint16_t>(out[i]);
    else
      back[i] = static_cast<uint16_t>(static_cast<int16_t>(out[i] >> (14 - bits)));
  }
  return back;
}

// Loads the module afresh for every test and binds its factory; each test builds its own services
// and commands.
class NostridModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Anchor is compiled into the test program, so its address gives that program's folder.
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    // ASSERT in SetUp ends the test when the module or its factory is missing, so the tests never
    // call a null factory.
    ASSERT_TRUE(module_.Open(folder + QelModuleFileName("Nostrid"))) << module_.LastError();
    factory_ = reinterpret_cast<PFN_CreateNoiseReductionServiceInstance>(
        module_.Symbol("CreateNoiseReductionServiceInstance"));
    ASSERT_NE(factory_, nullptr);
  }

  // A failing factory is only an EXPECT failure, so the caller receives null and must check it.
  INoiseReductionService* Service(const char* client = nullptr, const char* path = nullptr) {
    INoiseReductionService* service = nullptr;
    EXPECT_EQ(factory_(&service, client, path), S_OK);
    return service;
  }
  template <class ICmd>
  static ICmd* Command(INoiseReductionService* service, REFIID iid) {
    void* command = nullptr;
    EXPECT_EQ(service->CreateCmdInstance(iid, &command), S_OK);
    return static_cast<ICmd*>(command);
  }

  // A w x h image of three samples a pixel with random content below 2^bits (one reference).
  static IQelImage* Image(uint32_t signal, uint32_t w, uint32_t h, uint32_t container, uint32_t bits,
                          std::vector<uint16_t>* samples, uint32_t seed = 1, uint32_t channels = 3) {
    IQelImage* image = nullptr;
    EXPECT_EQ(QelCreateImage(&image, signal, w, h, container, channels, bits), S_OK);
    std::mt19937 rng(seed);
    std::vector<uint16_t> values(size_t{w} * h * channels);
    const uint32_t top = (1u << bits) - 1;
    for (size_t i = 0; i < values.size(); ++i) {
      const double base = 0.3 + 0.4 * ((i / 3) % 17) / 17.0;
      values[i] = static_cast<uint16_t>(
          std::clamp(base * top + std::normal_distribution<double>(0, top / 25.0)(rng), 0.0, static_cast<double>(top)));
    }
    // An 8-bit container stores each value as a byte; any other container takes the values as
    // 16-bit samples.
    if (container == 8) {
      auto* dst = static_cast<uint8_t*>(image->GetBuffer());
      for (size_t i = 0; i < values.size(); ++i) dst[i] = static_cast<uint8_t>(values[i]);
    } else {
      std::copy(values.begin(), values.end(), static_cast<uint16_t*>(image->GetBuffer()));
    }
    // The caller's copy is taken before narrowing. With an 8-bit container the tests use 8 bits,
    // so the values already fit a byte.
    if (samples != nullptr) *samples = values;
    return image;
  }

  // The raw-block parameter object of the image-parameter module: the built-in defaults, or
  // EEPROM words with an area selected.
  static void AttachParameters(IQelImage* image, const std::vector<uint16_t>& words = {}, uint16_t area = 1) {
    IQelImageParam* made = nullptr;
    if (words.empty()) {
      SyntheticRawSpec spec;
      spec.width = 8;
      spec.height = 4;
      const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
      ASSERT_EQ(QelGetImageParam(&made, block.data(), block.size()), S_OK);
    } else {
      ASSERT_EQ(QelGetImageParamForEeprom(&made, words.data(), words.size()), S_OK);
    }
    void* face = nullptr;
    // An ASSERT failing here returns only from this helper, not from the calling test.
    ASSERT_EQ(made->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face), S_OK);
    auto* param = static_cast<Lumbrel::IQelZQImageParam*>(face);
    EXPECT_EQ(param->SetEepromArea(area), S_OK);
    image->SetAttachment(param);
    param->Release();
    made->Release();
  }

  // Widens 8-bit buffers to uint16, so outputs compare directly with Expected's vectors.
  static std::vector<uint16_t> Samples(IQelImage* image) {
    const size_t count = size_t{image->GetWidth()} * image->GetHeight() * image->GetChPerPel();
    if (image->GetBitPerCh() == 8) {
      const auto* p = static_cast<const uint8_t*>(image->GetBuffer());
      return std::vector<uint16_t>(p, p + count);
    }
    const auto* p = static_cast<const uint16_t*>(image->GetBuffer());
    return std::vector<uint16_t>(p, p + count);
  }

  // A temporary folder per test for setting and parameter files.
  zq::test::ScopedTempDir temp_;
  zq::platform::DynamicLibrary module_;
  PFN_CreateNoiseReductionServiceInstance factory_ = nullptr;

 private:
  // Only its address is used, to locate the test program.
  static void Anchor() {}
};

// ---- factory, setting file and service ----

TEST_F(NostridModuleTest, FactoryWithoutStrings) {
  // With no client name and no setting file, only the regular command can be made.
  INoiseReductionService* service = Service();
  ASSERT_NE(service, nullptr);
  auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
  ASSERT_NE(command, nullptr);
  // A non-null sentinel shows that the failing call writes null back.
  void* custom = reinterpret_cast<void*>(1);
  // With no parameter files listed, the custom command is refused with E_FAIL rather than
  // E_NOINTERFACE.
  EXPECT_EQ(service->CreateCmdInstance(NOSTRID::IID_ICustomNoiseReductionCmd, &custom), E_FAIL);
  EXPECT_EQ(custom, nullptr);
  void* other = reinterpret_cast<void*>(1);
  // An interface of another module is unknown to this service.
  EXPECT_EQ(service->CreateCmdInstance(TINDREL::IID_I3x3ImageCombineCmd, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(service->CreateCmdInstance(NOSTRID::IID_INoiseReductionCmd, nullptr), E_INVALIDARG);
  // Asked twice to show the answer does not change: 104857600 bytes (100 * 1024 * 1024) in one
  // buffer.
  for (int i = 0; i < 2; ++i) {
    uint64_t size = 0, count = 0;
    EXPECT_EQ(service->QueryWorkBuffInfo(&size, &count), S_OK);
    EXPECT_EQ(size, 104857600u);
    EXPECT_EQ(count, 1u);
  }
  uint64_t size = 0;
  EXPECT_EQ(service->QueryWorkBuffInfo(&size, nullptr), E_INVALIDARG);
  // Zero means this was the service's last reference.
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_EQ(command->Release(), 0u);  // the regular command outlives its service
  EXPECT_EQ(factory_(nullptr, nullptr, nullptr), E_INVALIDARG);
  // Passes when there is no temporary folder, or when no Nostrid.ini was created in it.
  EXPECT_TRUE(temp_.Path().empty() || !std::ifstream(temp_.File("Nostrid.ini")).good());
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each case runs the factory on one setting-file text and checks the result. It then checks
// whether the file stayed byte-identical or was rewritten with the module's name, the stored
// client name and the list count.
TEST_F(NostridModuleTest, SettingFileCases) {
  const std::string setting = temp_.File("nr.ini");
  const std::string good = temp_.File("good.txt");
  // A one-line parameter file the listed cases can load.
  std::ofstream(good) << "stageNum=1\n";
  struct Case {
    const char* what;
    const char* file;  // null: no setting file
    const char* client;
    HRESULT result;
    bool unchanged;           // the file is byte-identical afterwards
    const char* clientAfter;  // the stored ClientName afterwards (when changed)
    bool custom;              // the custom command is available
  };
  const std::string listsGood =
      "[Header]\nClientName=A\n[NoiseReductionCmdParameterFile]\nTotalCount=1\nFileName1=" + good + "\n";
  // TotalCount 2 with only FileName1, a count above the names given.
  const std::string listsTwo =
      "[Header]\nClientName=A\n[NoiseReductionCmdParameterFile]\nTotalCount=2\nFileName1=" + good + "\n";
  const std::string listsMissing =
      "[Header]\nClientName=A\n[NoiseReductionCmdParameterFile]\nTotalCount=1\nFileName1=" + temp_.File("nope.txt") +
      "\n";
  const Case cases[] = {
      {"missing file, client A", nullptr, "A", S_OK, false, "A", false},
      {"count above the names", listsTwo.c_str(), "A", E_INVALIDARG, true, nullptr, false},
      {"count 0", "[Header]\nClientName=A\n[NoiseReductionCmdParameterFile]\nTotalCount=0\n", "A", S_OK, false, "A",
       false},
      {"no section", "[Header]\nClientName=A\n", "A", S_OK, false, "A", false},
      {"missing parameter file", listsMissing.c_str(), "B", E_INVALIDARG, false, "A", false},
      {"one parameter file", listsGood.c_str(), "A", S_OK, false, "A", true},
      {"client name case", "[Header]\nClientName=abc\n", "ABC", E_INVALIDARG, true, nullptr, false},
      {"no client name", "[Header]\nClientName=abc\n", nullptr, E_INVALIDARG, true, nullptr, false},
  };
  for (const Case& c : cases) {
    // Removes the file and the cached ini contents, so no case sees an earlier case's text.
    std::remove(setting.c_str());
    zq::platform::ClearIniCache();
    // Binary mode, so the before and after bytes compare exactly.
    if (c.file != nullptr) std::ofstream(setting, std::ios::binary) << c.file;
    // Empty when the case has no file.
    const std::string before = ReadAll(setting);
    INoiseReductionService* service = nullptr;
    EXPECT_EQ(factory_(&service, c.client, setting.c_str()), c.result) << c.what;
    if (service != nullptr) {
      void* custom = nullptr;
      EXPECT_EQ(service->CreateCmdInstance(NOSTRID::IID_ICustomNoiseReductionCmd, &custom), c.custom ? S_OK : E_FAIL)
          << c.what;
      if (custom != nullptr) static_cast<ICustomNoiseReductionCmd*>(custom)->Release();
      service->Release();
    } else {
      // Only a failing factory may leave the service null.
      EXPECT_NE(c.result, S_OK) << c.what;
    }
    // Drops the cache again, so the reads below see what the factory left on disk.
    zq::platform::ClearIniCache();
    if (c.unchanged) {
      EXPECT_EQ(ReadAll(setting), before) << c.what;
    } else {
      // Case "missing parameter file" asks for client B but expects A stored, so a failing call
      // does not overwrite the stored name.
      EXPECT_EQ(zq::platform::ReadIniString(setting, "Header", "MyName"), "Nostrid") << c.what;
      EXPECT_EQ(zq::platform::ReadIniString(setting, "Header", "ClientName"), c.clientAfter) << c.what;
      // Where the input listed parameter files, the count stays in the file.
      if (c.file != nullptr && std::string(c.file).find("TotalCount") != std::string::npos) {
        EXPECT_NE(zq::platform::ReadIniString(setting, "NoiseReductionCmdParameterFile", "TotalCount"), "") << c.what;
      }
    }
  }
}

// ---- the regular command ----

TEST_F(NostridModuleTest, DepthsAndColourPaths) {
  struct Case {
    const char* what;
    uint32_t signal, container, bits, outContainer;
  };
  // An 8-bit Y, Cb, Cr image is accepted in a 16-bit container, while 8-bit B, G, R must use an
  // 8-bit one (see the checks test). Only 8-bit B, G, R yields an 8-bit output container.
  const Case cases[] = {
      {"12-bit B, G, R", QEL_SIGNAL_BGR, 16, 12, 16},     {"16-bit B, G, R", QEL_SIGNAL_BGR, 16, 16, 16},
      {"10-bit Y, Cb, Cr", QEL_SIGNAL_YCBCR, 16, 10, 16}, {"14-bit B, G, R", QEL_SIGNAL_BGR, 16, 14, 16},
      {"8-bit B, G, R", QEL_SIGNAL_BGR, 8, 8, 8},         {"8-bit Y, Cb, Cr", QEL_SIGNAL_YCBCR, 16, 8, 16},
  };
  // One service serves every case; each case makes its own command.
  INoiseReductionService* service = Service();
  for (const Case& c : cases) {
    std::vector<uint16_t> samples;
    IQelImage* input = Image(c.signal, 37, 29, c.container, c.bits, &samples);
    AttachParameters(input);
    auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
    Sink<INoiseReductionCmd> sink;
    command->SetEventSink(&sink);
    ASSERT_EQ(command->SetParam(input), S_OK) << c.what;
    ASSERT_EQ(command->Execute(), S_OK) << c.what;
    // One strip: a start report and an end report.
    EXPECT_EQ(sink.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}})) << c.what;
    EXPECT_EQ(sink.completions, 1);
    IQelImage* output = nullptr;
    ASSERT_EQ(command->GetOutput(&output), S_OK) << c.what;
    EXPECT_EQ(output->GetBitPerCh(), c.outContainer) << c.what;
    EXPECT_EQ(output->GetEffectiveBitPerCh(), c.bits) << c.what;
    EXPECT_EQ(output->GetSignalType(), c.signal) << c.what;
    // The command reads the image's parameter object, so the expected set is the default set as
    // the regular command reads it.
    std::vector<uint16_t> want =
        Expected(samples, 37, 29, c.signal == QEL_SIGNAL_BGR, c.bits, AsReadFromObject(nrtest::DefaultSet()));
    // An 8-bit output container holds only the low byte of each expected value.
    if (c.outContainer == 8) {
      for (auto& v : want) v = static_cast<uint8_t>(v);
    }
    EXPECT_EQ(Samples(output), want) << c.what;
    // Handed over once: a second GetOutput and a further Execute fail until the next SetParam.
    IQelImage* again = reinterpret_cast<IQelImage*>(1);
    EXPECT_EQ(command->GetOutput(&again), E_FAIL);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(command->Execute(), E_FAIL);
    // Zero shows the test held the only reference to the output.
    EXPECT_EQ(output->Release(), 0u);
    EXPECT_EQ(command->Release(), 0u);
    EXPECT_EQ(input->Release(), 0u);
  }
  service->Release();
}

// A second Execute starts again from the input rather than from the first result, so the output
// equals a single pass.
TEST_F(NostridModuleTest, RepeatedExecuteRedoesTheImage) {
  INoiseReductionService* service = Service();
  std::vector<uint16_t> samples;
  IQelImage* input = Image(QEL_SIGNAL_BGR, 21, 13, 16, 14, &samples);
  AttachParameters(input);
  auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
  ASSERT_EQ(command->SetParam(input), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  IQelImage* output = nullptr;
  ASSERT_EQ(command->GetOutput(&output), S_OK);
  EXPECT_EQ(Samples(output), Expected(samples, 21, 13, true, 14, AsReadFromObject(nrtest::DefaultSet())));
  output->Release();
  command->Release();
  input->Release();
  service->Release();
}

TEST_F(NostridModuleTest, ExecuteChecksAndTheirMessages) {
  INoiseReductionService* service = Service();
  struct Case {
    const char* what;
    uint32_t signal, w, h, container, bits, channels;
    const char* message;
  };
  // The checks run in Execute, not in SetParam. "too wide" is 32760 by 2 in Y, Cb, Cr, refused for
  // its size.
  const Case cases[] = {
      {"monochrome", QEL_SIGNAL_MONO, 8, 8, 16, 14, 3,
       "CNoiseReductionCmd::Execute()  ImageType of InputImage is invalid"},
      {"width 1", QEL_SIGNAL_BGR, 1, 8, 16, 14, 3,
       "CNoiseReductionCmd::Execute()  Width of InputImage is NULL or invalid"},
      {"height 1", QEL_SIGNAL_BGR, 8, 1, 16, 14, 3,
       "CNoiseReductionCmd::Execute()  Height of InputImage is NULL or invalid"},
      {"four channels", QEL_SIGNAL_BGR, 8, 8, 16, 14, 4,
       "CNoiseReductionCmd::Execute()  Format of InputImage is not supported"},
      {"9 bits", QEL_SIGNAL_BGR, 8, 8, 16, 9, 3,
       "CNoiseReductionCmd::Execute()  Format of InputImage is not supported"},
      {"8-bit B, G, R in 16", QEL_SIGNAL_BGR, 8, 8, 16, 8, 3,
       "CNoiseReductionCmd::Execute()  Format of InputImage is not supported"},
      {"too wide", QEL_SIGNAL_YCBCR, 32760, 2, 16, 14, 3,
       "CNoiseReductionCmd::Execute()  Size of InputImage is not supported"},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so only this case's messages are searched.
    LogCapture log;
    IQelImage* input = Image(c.signal, c.w, c.h, c.container, c.bits, nullptr, 1, c.channels);
    AttachParameters(input);
    auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
    EXPECT_EQ(command->SetParam(input), S_OK) << c.what;
    EXPECT_EQ(command->Execute(), E_INVALIDARG) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what;
    command->Release();
    input->Release();
  }
  {
    LogCapture log;
    // A command with no input: Execute fails before and after SetParam(nullptr), which itself
    // succeeds, and logs the missing-set message.
    auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
    EXPECT_EQ(command->Execute(), E_INVALIDARG);
    EXPECT_EQ(command->SetParam(nullptr), S_OK);
    EXPECT_EQ(command->Execute(), E_INVALIDARG);
    EXPECT_TRUE(log.Contains("CNoiseReductionCmd::Execute()  NrVarnParam is NULL or invalid"));
    // A non-null sentinel shows that a failing GetOutput writes null back.
    IQelImage* none = reinterpret_cast<IQelImage*>(1);
    EXPECT_EQ(command->GetOutput(&none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(command->GetOutput(nullptr), E_INVALIDARG);
    // An image without a parameter object: the attachment query's failure.
    IQelImage* bare = Image(QEL_SIGNAL_BGR, 8, 8, 16, 14, nullptr);
    // SetParam itself fails here, since the image has nothing to query.
    EXPECT_EQ(command->SetParam(bare), E_FAIL);
    bare->Release();
    command->Release();
  }
  service->Release();
}

TEST_F(NostridModuleTest, StageCountZeroIsRefusedByTheAlgorithm) {
  INoiseReductionService* service = Service();
  // 1536 zero words with area 1 holding the default set, except a stage count of 0.
  std::vector<uint16_t> words(1536, 0);
  NrVarnParam set = nrtest::DefaultSet();
  set.cStageNum = 0;
  WriteArea(words, 1, set);
  IQelImage* input = Image(QEL_SIGNAL_BGR, 16, 16, 16, 14, nullptr);
  AttachParameters(input, words, 1);
  auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
  Sink<INoiseReductionCmd> sink;
  command->SetEventSink(&sink);
  LogCapture log;
  ASSERT_EQ(command->SetParam(input), S_OK);
  // Refused with no completion event.
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  EXPECT_EQ(sink.completions, 0);
  // The range check's line must precede the entry message, so the algorithm's own check ran first.
  const int check = log.IndexOf("IsValidParam: Error input param value ranger (max,min).. #cStageNum#");
  const int entry = log.IndexOf("NoiseReductionVarn: NrVarnParam is NULL or invalid.");
  EXPECT_GE(check, 0);
  EXPECT_GT(entry, check);
  command->Release();
  input->Release();
  service->Release();
}

// EEPROM words of three areas with different sets: the selected area's set runs.
TEST_F(NostridModuleTest, EepromAreasGiveTheirSets) {
  INoiseReductionService* service = Service();
  std::vector<uint16_t> words(1536, 0);
  NrVarnParam sets[3] = {nrtest::DefaultSet(), nrtest::DefaultSet(), nrtest::DefaultSet()};
  // Area 2 changes stage 0 of the Y gains, flag and maximum coefficient. Area 3 switches stage 1
  // to a 5 by 5 kernel with six weights and a higher Cb threshold.
  sets[1].sNrGainY[0] = 64, sets[1].sOrGainY[0] = 0, sets[1].cCsFlgY[0] = 0, sets[1].sCoefMaxY[0] = 200;
  sets[2].cKerSize[1] = 5;
  const int16_t w5[6] = {36, 24, 16, 6, 4, 1};
  std::copy_n(w5, 6, sets[2].cCffy[1]);
  std::copy_n(w5, 6, sets[2].cCffc[1]);
  sets[2].sCrThCb[1] = 900;
  for (int a = 0; a < 3; ++a) WriteArea(words, a + 1, sets[a]);
  std::vector<std::vector<uint16_t>> results;
  for (int a = 0; a < 3; ++a) {
    std::vector<uint16_t> samples;
    // The same seed gives every area the same input, so different outputs come only from the sets.
    IQelImage* input = Image(QEL_SIGNAL_BGR, 33, 25, 16, 12, &samples, 5);
    AttachParameters(input, words, static_cast<uint16_t>(a + 1));
    auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
    ASSERT_EQ(command->SetParam(input), S_OK);
    ASSERT_EQ(command->Execute(), S_OK) << "area " << a + 1;
    IQelImage* output = nullptr;
    ASSERT_EQ(command->GetOutput(&output), S_OK);
    results.push_back(Samples(output));
    EXPECT_EQ(results.back(), Expected(samples, 33, 25, true, 12, AsReadFromObject(sets[a]))) << "area " << a + 1;
    output->Release();
    command->Release();
    input->Release();
  }
  // Areas 2 and 3 must each differ from area 1, showing the area selection reaches the algorithm.
  EXPECT_NE(results[0], results[1]);
  EXPECT_NE(results[0], results[2]);
  service->Release();
}

// A parameter object that answers every noise-reduction getter with values of its own, records
// the order of the calls and fails one of them.
class RecordingParam final : public lumbrel::CQelZQImageParam {
 public:
  // Getter names in call order; tables carry the stage number, as in Cffy0.
  std::vector<std::string> calls;
  // The name whose getter fails; empty matches no getter.
  std::string failing;

  // Records the call, then either fails leaving *out untouched or writes the value.
  HRESULT Value(const char* name, int32_t* out, int32_t value) {
    calls.emplace_back(name);
    if (failing == name) return E_FAIL;
    *out = value;
    return S_OK;
  }
  template <class T>
  HRESULT Array(const char* name, IQelArray<T>** out, std::vector<int> values) {
    calls.emplace_back(name);
    if (failing == name) return E_FAIL;
    void* made = nullptr;
    QelCreateArray(QelArrayIid<T>(), &made);
    auto* array = static_cast<IQelArray<T>*>(made);
    array->Allocate(values.size());
    for (size_t i = 0; i < values.size(); ++i) array->GetPointer()[i] = static_cast<T>(values[i]);
    *out = array;
    return S_OK;
  }
  // 0x102 is 258; the expected set below has a stage count of 2, so the command keeps only the low
  // byte.
  HRESULT GetStageNum(int32_t* out) override { return Value("StageNum", out, 0x102); }  // low byte 2
  HRESULT GetAdpcMode(int32_t* out) override { return Value("AdpcMode", out, 1); }
  // Kernel sizes for stages 0 to 2; entries 3 to 5 are zero.
  HRESULT GetKerSize(IQelArray<unsigned short>** out) override { return Array("KerSize", out, {3, 5, 3, 0, 0, 0}); }
// clang-format off
#define NR_STAGE_GETTER(name, a, b, c) \
  HRESULT Get##name(IQelArray<unsigned short>** out) override { return Array(#name, out, {a, b, c, 0, 0, 0}); }
  // Each family answers three stage values and three zeros.
  NR_STAGE_GETTER(NrLvlGainY, 16, 20, 1) NR_STAGE_GETTER(NrLvlGainCb, 17, 21, 2) NR_STAGE_GETTER(NrLvlGainCr, 18, 22, 3)
  NR_STAGE_GETTER(VarThY, 10, 11, 12) NR_STAGE_GETTER(VarThCb, 13, 14, 15) NR_STAGE_GETTER(VarThCr, 16, 17, 18)
  NR_STAGE_GETTER(CoefMaxY, 150, 151, 152) NR_STAGE_GETTER(CoefMaxCb, 153, 154, 155) NR_STAGE_GETTER(CoefMaxCr, 156, 157, 158)
  NR_STAGE_GETTER(VarSlopeY, 15, 16, 17) NR_STAGE_GETTER(VarSlopeCb, 18, 19, 20) NR_STAGE_GETTER(VarSlopeCr, 21, 22, 23)
  NR_STAGE_GETTER(CoefMinY, 1, 2, 3) NR_STAGE_GETTER(CoefMinCb, 4, 5, 6) NR_STAGE_GETTER(CoefMinCr, 7, 8, 9)
  NR_STAGE_GETTER(CrThY, 3, 4, 5) NR_STAGE_GETTER(CrThCb, 6, 7, 8) NR_STAGE_GETTER(CrThCr, 9, 10, 11)
  NR_STAGE_GETTER(SmtThY, 2, 3, 4) NR_STAGE_GETTER(SmtThCb, 5, 6, 7) NR_STAGE_GETTER(SmtThCr, 8, 9, 10)
  NR_STAGE_GETTER(SmtSlopeY, 10, 11, 12) NR_STAGE_GETTER(SmtSlopeCb, 13, 14, 15) NR_STAGE_GETTER(SmtSlopeCr, 16, 17, 18)
  NR_STAGE_GETTER(CrGainMinY, 51, 52, 53) NR_STAGE_GETTER(CrGainMinCb, 54, 55, 56) NR_STAGE_GETTER(CrGainMinCr, 57, 58, 59)
  NR_STAGE_GETTER(NrGainY, 45, 46, 47) NR_STAGE_GETTER(NrGainCb, 48, 49, 50) NR_STAGE_GETTER(NrGainCr, 51, 52, 53)
  NR_STAGE_GETTER(OrGainY, 19, 20, 21) NR_STAGE_GETTER(OrGainCb, 22, 23, 24) NR_STAGE_GETTER(OrGainCr, 25, 26, 27)
// clang-format on
#undef NR_STAGE_GETTER
#define NR_FLAG_GETTER(name, a, b, c) \
  HRESULT Get##name(IQelArray<short>** out) override { return Array(#name, out, {a, b, c, 0, 0, 0}); }
                                                  NR_FLAG_GETTER(OriFlgY, 0, 1, 0) NR_FLAG_GETTER(OriFlgCb, 1, 0, 1)
                                                      NR_FLAG_GETTER(OriFlgCr, 0, 0, 1) NR_FLAG_GETTER(SmtFlgY, 1, 1, 0)
                                                          NR_FLAG_GETTER(SmtFlgCb, 0, 1, 1) NR_FLAG_GETTER(SmtFlgCr, 1,
                                                                                                           0, 0)
                                                              NR_FLAG_GETTER(CsFlgY, 0, 0,
                                                                             1) NR_FLAG_GETTER(CsFlgCb, 1, 0, 0)
                                                                  NR_FLAG_GETTER(CsFlgCr, 0, 1, 0)
#undef NR_FLAG_GETTER
#define NR_TABLE_GETTER(name, count, first) \
  HRESULT Get##name(IQelArray<unsigned short>** out, int32_t stage) override { \
    std::vector<int> values; \
    for (int i = 0; i < count; ++i) values.push_back(first + stage * 3 + i); \
    return Array((std::string(#name) + std::to_string(stage)).c_str(), out, values); \
  }
                                                                      NR_TABLE_GETTER(Cffy, 6, 1)
                                                                          NR_TABLE_GETTER(Cffc, 6, 2)
                                                                              NR_TABLE_GETTER(NrMdlY, 9, 100)
                                                                                  NR_TABLE_GETTER(NrMdlCb, 9, 120)
                                                                                      NR_TABLE_GETTER(NrMdlCr, 9, 140)
#undef NR_TABLE_GETTER
};

TEST_F(NostridModuleTest, GettersInOrderAndAFailingOneLeavesZero) {
  // The test holds this object's reference and releases it at the end.
  auto* param = new RecordingParam();
  param->failing = "VarThCb";
  std::vector<uint16_t> samples;
  IQelImage* input = Image(QEL_SIGNAL_YCBCR, 23, 17, 16, 14, &samples, 9);
  // Attached directly, so SetEepromArea is never called on it.
  input->SetAttachment(param);
  INoiseReductionService* service = Service();
  auto* command = Command<INoiseReductionCmd>(service, NOSTRID::IID_INoiseReductionCmd);
  ASSERT_EQ(command->SetParam(input), S_OK);
  // Three single values first, then each table for stages 0 to 2, then each family for Y, Cb and
  // Cr: 60 calls. VarThCr follows the failing VarThCb, so one failure does not stop the reading.
  std::vector<std::string> order = {"StageNum", "AdpcMode", "KerSize"};
  for (const char* table : {"Cffy", "Cffc", "NrMdlY", "NrMdlCb", "NrMdlCr"})
    for (int s = 0; s < 3; ++s) order.push_back(std::string(table) + std::to_string(s));
  for (const char* family : {"NrLvlGain", "VarTh", "CoefMax", "VarSlope", "CoefMin", "CrTh", "SmtTh", "SmtSlope",
                             "CrGainMin", "NrGain", "OrGain", "OriFlg", "SmtFlg", "CsFlg"})
    for (const char* plane : {"Y", "Cb", "Cr"}) order.push_back(std::string(family) + plane);
  // Compared right after SetParam, so the getters run during SetParam, before any Execute.
  EXPECT_EQ(param->calls, order);

  // The set the command filled: the values above, VarThCb left at zero.
  NrVarnParam want;
  // Starts from the cleared set, so VarThCb and all stage 3 to 5 entries stay zero.
  nostrid::ClearParam(&want);
  want.cStageNum = 2, want.cAdpcMode = 1;
  const int ker[3] = {3, 5, 3};
  for (int s = 0; s < 3; ++s) {
    want.cKerSize[s] = static_cast<int8_t>(ker[s]);
    for (int i = 0; i < 6; ++i)
      want.cCffy[s][i] = static_cast<int16_t>(1 + 3 * s + i), want.cCffc[s][i] = static_cast<int16_t>(2 + 3 * s + i);
    for (int i = 0; i < 9; ++i) {
      want.sNrMdlY[s][i] = static_cast<int16_t>(100 + 3 * s + i);
      want.sNrMdlCb[s][i] = static_cast<int16_t>(120 + 3 * s + i);
      want.sNrMdlCr[s][i] = static_cast<int16_t>(140 + 3 * s + i);
    }
  }
  const auto three = [](int16_t* f, int a, int b, int c) {
    f[0] = static_cast<int16_t>(a), f[1] = static_cast<int16_t>(b), f[2] = static_cast<int16_t>(c);
  };
  const auto flags = [](int8_t* f, int a, int b, int c) {
    f[0] = static_cast<int8_t>(a), f[1] = static_cast<int8_t>(b), f[2] = static_cast<int8_t>(c);
  };
  three(want.sNrLvlGainY, 16, 20, 1), three(want.sNrLvlGainCb, 17, 21, 2), three(want.sNrLvlGainCr, 18, 22, 3);
  // VarThCb is left out: its getter failed, so it keeps the cleared zero.
  three(want.sVarThY, 10, 11, 12), three(want.sVarThCr, 16, 17, 18);
  three(want.sCoefMaxY, 150, 151, 152), three(want.sCoefMaxCb, 153, 154, 155), three(want.sCoefMaxCr, 156, 157, 158);
  three(want.sVarSlopeY, 15, 16, 17), three(want.sVarSlopeCb, 18, 19, 20), three(want.sVarSlopeCr, 21, 22, 23);
  three(want.sCoefMinY, 1, 2, 3), three(want.sCoefMinCb, 4, 5, 6), three(want.sCoefMinCr, 7, 8, 9);
  three(want.sCrThY, 3, 4, 5), three(want.sCrThCb, 6, 7, 8), three(want.sCrThCr, 9, 10, 11);
  three(want.sSmtThY, 2, 3, 4), three(want.sSmtThCb, 5, 6, 7), three(want.sSmtThCr, 8, 9, 10);
  three(want.sSmtSlopeY, 10, 11, 12), three(want.sSmtSlopeCb, 13, 14, 15), three(want.sSmtSlopeCr, 16, 17, 18);
  three(want.sCrGainMinY, 51, 52, 53), three(want.sCrGainMinCb, 54, 55, 56), three(want.sCrGainMinCr, 57, 58, 59);
  three(want.sNrGainY, 45, 46, 47), three(want.sNrGainCb, 48, 49, 50), three(want.sNrGainCr, 51, 52, 53);
  three(want.sOrGainY, 19, 20, 21), three(want.sOrGainCb, 22, 23, 24), three(want.sOrGainCr, 25, 26, 27);
  flags(want.cOriFlgY, 0, 1, 0), flags(want.cOriFlgCb, 1, 0, 1), flags(want.cOriFlgCr, 0, 0, 1);
  flags(want.cSmtFlgY, 1, 1, 0), flags(want.cSmtFlgCb, 0, 1, 1), flags(want.cSmtFlgCr, 1, 0, 0);
  flags(want.cCsFlgY, 0, 0, 1), flags(want.cCsFlgCb, 1, 0, 0), flags(want.cCsFlgCr, 0, 1, 0);
  ASSERT_EQ(command->Execute(), S_OK);
  IQelImage* output = nullptr;
  ASSERT_EQ(command->GetOutput(&output), S_OK);
  // Y, Cb, Cr input skips conversion; stages 3 to 5 take stage 0's weights as when read from an
  // object.
  EXPECT_EQ(Samples(output), Expected(samples, 23, 17, false, 14, AsReadFromObject(want)));
  output->Release();
  command->Release();
  input->Release();
  param->Release();
  service->Release();
}

// ---- the custom command ----

// The example's commented parameter file holds exactly what the parameter object answers.
TEST_F(NostridModuleTest, ExampleParameterFileHoldsTheDefaults) {
  // Loads the example file with the same parser the custom command uses.
  nostrid::CNoiseReductionParam loaded;
  ASSERT_EQ(loaded.Load(ZQ_NR_DEFAULT_FILE), S_OK);
  const NrVarnParam want = AsReadFromObject(nrtest::DefaultSet());
  // Compares every byte of the set, so each field must match.
  EXPECT_EQ(std::memcmp(loaded.Param(), &want, sizeof(want)), 0);
}

TEST_F(NostridModuleTest, CustomCommandRunsThePatternsSet) {
  const std::string first = temp_.File("first.txt"), second = temp_.File("second.txt");
  {
    std::ofstream a(first);
    // The first file uses CR LF line ends, a ; comment line and spaces around =; the second uses
    // bare LF.
    a << "; one 3x3 stage\r\nstageNum = 1\r\npKerSize=3\r\npCffy[0]=4,2,1\r\npCffc[0]=4,2,1\r\n"
      << "pNrMdlY[0]=100,100,100,100,100,100,100,100,100\r\npNrLvlGainY=16\r\npCrThY=40\r\npNrGainY=64\r\n";
    std::ofstream b(second);
    b << "stageNum=2\npKerSize=5,3\npCffy[0]=36,24,16,6,4,1\npCffc[0]=36,24,16,6,4,1\npCffy[1]=4,2,1\npCffc[1]=4,2,1\n"
      << "pOrGainY=64,64\npOrGainCb=64,64\npOrGainCr=64,64\n";
  }
  const std::string setting = temp_.File("nr.ini");
  // Pattern n selects FileName n, so patterns 1 and 2 are the only valid ones.
  std::ofstream(setting) << "[NoiseReductionCmdParameterFile]\nTotalCount=2\nFileName1=" << first
                         << "\nFileName2=" << second << "\n";
  INoiseReductionService* service = Service("client", setting.c_str());
  ASSERT_NE(service, nullptr);
  NrVarnParam sets[2];
  // The expected sets come straight from the loaded files; unlike the regular command, no stage 3
  // to 5 weights are copied.
  for (int i = 0; i < 2; ++i) {
    nostrid::CNoiseReductionParam loaded;
    ASSERT_EQ(loaded.Load((i == 0 ? first : second).c_str()), S_OK);
    sets[i] = *loaded.Param();
  }
  for (uint32_t pattern = 1; pattern <= 2; ++pattern) {
    std::vector<uint16_t> samples;
    // 8-bit B, G, R in an 8-bit container; the seed follows the pattern, so each pattern gets its
    // own input.
    IQelImage* input = Image(QEL_SIGNAL_BGR, 31, 23, 8, 8, &samples, pattern);
    IQelImage* output = nullptr;
    // The custom command writes into an output image the caller creates, of the same size and
    // format.
    ASSERT_EQ(QelCreateImage(&output, QEL_SIGNAL_BGR, 31, 23, 8, 3, 8), S_OK);
    auto* command = Command<ICustomNoiseReductionCmd>(service, NOSTRID::IID_ICustomNoiseReductionCmd);
    Sink<ICustomNoiseReductionCmd> sink;
    command->SetEventSink(&sink);
    ASSERT_EQ(command->SetParam(input, output, pattern), S_OK);
    ASSERT_EQ(command->Execute(), S_OK) << pattern;
    EXPECT_EQ(sink.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}}));
    // The result is narrowed to bytes to match the 8-bit output container.
    std::vector<uint16_t> want = Expected(samples, 31, 23, true, 8, sets[pattern - 1]);
    for (auto& v : want) v = static_cast<uint8_t>(v);
    EXPECT_EQ(Samples(output), want) << pattern;
    IQelImage* handed = nullptr;
    ASSERT_EQ(command->GetOutput(&handed), S_OK);
    // GetOutput hands back the caller's own image, not a new one.
    EXPECT_EQ(handed, output);
    EXPECT_EQ(handed->Release(), 1u);  // GetOutput added a reference
    // Handed over once, as with the regular command.
    EXPECT_EQ(command->GetOutput(&handed), E_FAIL);
    command->Release();
    output->Release();
    input->Release();
  }
  // Pattern 0 and 3 leave no set; an output of another size is refused before anything is read.
  IQelImage* input = Image(QEL_SIGNAL_YCBCR, 16, 12, 16, 14, nullptr);
  IQelImage* output = nullptr;
  ASSERT_EQ(QelCreateImage(&output, QEL_SIGNAL_YCBCR, 16, 12, 16, 3, 14), S_OK);
  IQelImage* small = nullptr;
  ASSERT_EQ(QelCreateImage(&small, QEL_SIGNAL_YCBCR, 15, 12, 16, 3, 14), S_OK);
  auto* command = Command<ICustomNoiseReductionCmd>(service, NOSTRID::IID_ICustomNoiseReductionCmd);
  // Patterns 0 and 3 pass SetParam, and Execute then finds no set.
  for (const uint32_t pattern : {0u, 3u}) {
    LogCapture log;
    EXPECT_EQ(command->SetParam(input, output, pattern), S_OK);
    EXPECT_EQ(command->Execute(), E_INVALIDARG);
    EXPECT_TRUE(log.Contains("CCustomNoiseReductionCmd::Execute()  NrVarnParam is NULL or invalid"));
  }
  {
    LogCapture log;
    // small is one pixel narrower than the input.
    EXPECT_EQ(command->SetParam(input, small, 2), S_OK);
    EXPECT_EQ(command->Execute(), E_INVALIDARG);
    EXPECT_TRUE(log.Contains("CCustomNoiseReductionCmd::Execute()  OutputImage is invalid"));
  }
  // After the refusals, the same command still runs with a valid pattern and a matching output.
  EXPECT_EQ(command->SetParam(input, output, 2), S_OK);
  EXPECT_EQ(command->Execute(), S_OK);
  command->Release();
  small->Release();
  output->Release();
  input->Release();
  service->Release();
}

}  // namespace
