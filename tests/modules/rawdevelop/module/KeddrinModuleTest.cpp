// The raw-development module loaded from the test program's folder and bound by its factory's
// name, as the driver loads it: the factory and its setting file, the five commands by id, the
// setters of every command as one table, SetParam's differences, the sink protocol with progress
// and cancel, messages with each class's name, and strips developed region by region equal to the
// whole development.
#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "SinkCollector.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "imageparam/RawBlockLayout.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Ini.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

namespace {

using namespace KEDDRIN;

// A Bayer block of 48 x 40, area (8, 8, 32, 24), and a stacked three-plane block of 40 x 3 x 30,
// area (8, 8, 24, 14): the development scene and fields, eight-axis off.
SyntheticRawSpec BayerSpec() {
  SyntheticRawSpec spec;
  spec.width = 48;
  spec.height = 40;
  spec.outputArea = {8, 8, 32, 24};
  spec.developmentScene = true;
  // The scene and the fields are both on, so both the Bayer and the stacked images carry the same
  // kind of content.
  spec.developmentFields = true;
  spec.eightAxis = false;
  return spec;
}
SyntheticRawSpec StackSpec() {
  SyntheticRawSpec spec = BayerSpec();
  spec.width = 40;
  spec.height = 90;
  spec.outputArea = {8, 8, 24, 14};
  // The 90 rows are the three 30-row planes one under the other.
  spec.stackedPlanes = true;
  return spec;
}

IQelImage* ImageOf(const SyntheticRawSpec& spec) {
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  IQelImage* image = nullptr;
  // The caller owns the returned reference and wraps it in a Ref; on failure the EXPECT records it
  // and null comes back.
  EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), S_OK);
  return image;
}

// Holds one reference and releases it once: copying is deleted so it is never released twice, and
// Out releases what it held before handing out its slot, so reusing a Ref as an out parameter does
// not leak.
template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* q) : p(q) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p != nullptr) p->Release();
  }
  T** Out() {
    if (p != nullptr) p->Release();
    p = nullptr;
    return &p;
  }
  T* operator->() const { return p; }
};

std::vector<uint8_t> Bytes(IQelImage* image) {
  const auto* data = static_cast<const uint8_t*>(image->GetBuffer());
  // Unlike the other test file, the size here is GetDataSize, so Bytes covers exactly the image's
  // data.
  return std::vector<uint8_t>(data, data + image->GetDataSize());
}

// One command of any of the five interfaces, reached through the same operations.
struct AnyCommand {
  std::string name;
  bool threePlane = false;
  bool hasRegion = false;
  std::function<HRESULT(IQelImage*)> setParam;
  std::function<HRESULT()> execute;
  std::function<HRESULT(IQelImage**)> getResult;
  std::function<HRESULT(uint16_t)> setBits, setMode, setFlag;
  std::function<HRESULT(uint32_t, uint32_t, uint32_t, uint32_t)> setROI;
  std::function<uint32_t()> addRef, release;
};

// Counts progress and completions; its answer to OnProgress is 0 at cancelAt.
template <class ICmd>
struct Sink : IQelEventSink<ICmd> {
  int OnProgress(uint32_t done, uint32_t total) override {
    progress.emplace_back(done, total);
    // Cancels only when done equals cancelAt; the default -1 lets every step continue.
    return static_cast<int>(done) == cancelAt ? 0 : 1;
  }
  void OnComplete(HRESULT result, ICmd* command) override {
    ++completions;
    completeResult = result;
    // The count this reference adds to the command is checked in CheckSinkProtocol.
    held = command;  // released by the test, as the sink's owner would
  }
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  int completions = 0;
  HRESULT completeResult = E_FAIL;
  int cancelAt = -1;
  ICmd* held = nullptr;
};

template <class ICmd>
AnyCommand Wrap(ICmd* c, const char* name, bool threePlane) {
  AnyCommand a;
  a.name = name;
  a.threePlane = threePlane;
  a.setParam = [c](IQelImage* i) { return c->SetParam(i); };
  a.execute = [c] { return c->Execute(); };
  a.getResult = [c](IQelImage** o) { return c->GetResult(o); };
  a.setBits = [c](uint16_t v) { return c->SetBits(v); };
  a.setMode = [c](uint16_t v) { return c->SetMode(v); };
  a.setFlag = [c](uint16_t v) { return c->SetFlag(v); };
  // Checked at compile time: only an interface with a four-argument SetROI gets a region setter,
  // and hasRegion records that for the tests.
  if constexpr (requires { c->SetROI(0u, 0u, 0u, 0u); }) {
    a.hasRegion = true;
    a.setROI = [c](uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return c->SetROI(x, y, w, h); };
  }
  a.addRef = [c] { return c->AddRef(); };
  a.release = [c] { return c->Release(); };
  return a;
}

class KeddrinModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    omp_set_num_threads(2);
    ::setenv("ZQ_LUMBREL_INI", temp_.File("Lumbrel.ini").c_str(), 1);
    // The address of Anchor, a function in this program, finds the folder the module is loaded
    // from.
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    ASSERT_TRUE(module_.Open(folder + QelModuleFileName("Keddrin"))) << module_.LastError();
    factory_ = reinterpret_cast<PFN_CRawDevelopService_CreateServiceInstance>(
        module_.Symbol("CRawDevelopService_CreateServiceInstance"));
    ASSERT_NE(factory_, nullptr);
    // A service with no client name and no setting file.
    ASSERT_EQ(factory_(&service_, nullptr, nullptr), S_OK);
  }
  void TearDown() override {
    for (AnyCommand& c : made_) {
      // Every command the fixture made and the service itself must end at zero references, so a
      // test that leaks a reference fails here.
      EXPECT_EQ(c.release(), 0u) << c.name;
    }
    if (service_ != nullptr) {
      EXPECT_EQ(service_->Release(), 0u);
    }
    ::unsetenv("ZQ_LUMBREL_INI");
  }

  template <class ICmd>
  ICmd* New(REFIID iid) {
    void* command = nullptr;
    EXPECT_EQ(service_->CreateCmdInstance(iid, &command), S_OK);
    // The command comes back as void*; the cast to ICmd relies on iid naming that interface. The
    // caller owns the one reference.
    return static_cast<ICmd*>(command);
  }
  // One of the five commands (0 .. 4 in the order of AllFive), not kept by the fixture.
  AnyCommand NewOf(int index) {
    switch (index) {
      case 0:
        return Wrap(New<IRawDevelopCmd>(IID_IRawDevelopCmd), "CRawDevelopCmd", false);
      case 1:
        return Wrap(New<IShiftRawDevelopCmd>(IID_IShiftRawDevelopCmd), "CShiftRawDevelopCmd", false);
      case 2:
        return Wrap(New<IRawDevelop2Cmd>(IID_IRawDevelop2Cmd), "CRawDevelop2Cmd", false);
      case 3:
        return Wrap(New<IShift3CCDRawDevelopCmd>(IID_IShift3CCDRawDevelopCmd), "CShift3CCDRawDevelopCmd", true);
      default:
        return Wrap(New<IShift3CCDRawDevelop2Cmd>(IID_IShift3CCDRawDevelop2Cmd), "CShift3CCDRawDevelop2Cmd", true);
    }
  }
  // The five commands, released at the end of the test.
  std::vector<AnyCommand>& AllFive() {
    // Appends to made_, so each test calls it once; a second call would make five more commands.
    for (int index = 0; index < 5; ++index) made_.push_back(NewOf(index));
    return made_;
  }

  zq::test::ScopedTempDir temp_;
  PFN_CRawDevelopService_CreateServiceInstance factory_ = nullptr;
  IRawDevelopService* service_ = nullptr;
  std::vector<AnyCommand> made_;

 private:
  static void Anchor() {}
  zq::platform::DynamicLibrary module_;
};

bool Saw(const zq::test::SinkCollector& lines, const std::string& text) {
  for (const std::string& line : lines.Lines()) {
    // A substring search, so a message matches wherever it sits in a logged line.
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(KeddrinModuleTest, FactoryAndSettingFile) {
  // A null out pointer is refused before anything is made.
  EXPECT_EQ(factory_(nullptr, nullptr, nullptr), E_INVALIDARG);
  const std::string path = temp_.File("keddrin.ini");
  // A non-null marker, so the test can see that a refused call clears the out pointer.
  IRawDevelopService* service = reinterpret_cast<IRawDevelopService*>(0x1);
  EXPECT_EQ(factory_(&service, nullptr, path.c_str()), E_INVALIDARG);  // a path needs a client
  EXPECT_EQ(service, nullptr);
  ASSERT_EQ(factory_(&service, "Viewer", path.c_str()), S_OK);
  // The setting file is written only when the last reference goes, so it is still empty here.
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "MyName", ""), "");  // written at the last Release
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "MyName", ""), "Keddrin");
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "ClientName", ""), "Viewer");
  service = reinterpret_cast<IRawDevelopService*>(0x1);
  // The file now records the client Viewer, so another client name is refused and the same name is
  // accepted.
  EXPECT_EQ(factory_(&service, "Other", path.c_str()), E_INVALIDARG);  // the file names another client
  EXPECT_EQ(service, nullptr);
  ASSERT_EQ(factory_(&service, "Viewer", path.c_str()), S_OK);
  EXPECT_EQ(service->Release(), 0u);
}

TEST_F(KeddrinModuleTest, CommandsByIdAndTheThreePlaneTrace) {
  struct Id {
    const GUID* iid;
    bool traced;
  };
  const Id ids[] = {{&IID_IRawDevelopCmd, false},
                    {&IID_IShiftRawDevelopCmd, false},
                    {&IID_IRawDevelop2Cmd, false},
                    {&IID_IShift3CCDRawDevelopCmd, true},
                    {&IID_IShift3CCDRawDevelop2Cmd, false}};
  for (const Id& id : ids) {
    zq::test::SinkCollector lines;
    void* command = nullptr;
    ASSERT_EQ(service_->CreateCmdInstance(*id.iid, &command), S_OK);
    ASSERT_NE(command, nullptr);
    // Only IID_IShift3CCDRawDevelopCmd writes this trace line.
    EXPECT_EQ(Saw(lines, "CRawDevelopService::CreateCmdInstance(REFIID = IID_IShift3CCDRawDevelopCmd . ppv ="),
              id.traced);
    // A new command starts with one reference, so a single Release brings it to zero.
    EXPECT_EQ(static_cast<IQelServiceCmd*>(static_cast<IRawDevelopCmd*>(command))->Release(), 0u);
  }
  void* command = reinterpret_cast<void*>(0x1);
  // An interface id the service does not make: refused with E_NOINTERFACE, and the out pointer is
  // cleared.
  EXPECT_EQ(service_->CreateCmdInstance(CORVALE::IID_I8ColorAdjustmentCmd, &command), E_NOINTERFACE);
  EXPECT_EQ(command, nullptr);
  EXPECT_EQ(service_->CreateCmdInstance(IID_IRawDevelopCmd, nullptr), E_INVALIDARG);
}

TEST_F(KeddrinModuleTest, SettersRefuseAndKeepTheirValues) {
  Ref<IQelImage> bayer(ImageOf(BayerSpec()));
  Ref<IQelImage> stack(ImageOf(StackSpec()));
  for (AnyCommand& c : AllFive()) {
    SCOPED_TRACE(c.name);
    // Before any SetParam: no developer, no result.
    Ref<IQelImage> out;
    // Before SetParam there is no developer, so Execute, GetResult and SetROI fail with E_FAIL.
    EXPECT_EQ(c.execute(), E_FAIL);
    EXPECT_EQ(c.getResult(out.Out()), E_FAIL);
    if (c.hasRegion) {
      EXPECT_EQ(c.setROI(0, 0, 4, 4), E_FAIL);
    }
    {
      zq::test::SinkCollector lines;
      EXPECT_EQ(c.getResult(nullptr), E_INVALIDARG);
      // Every command except CShiftRawDevelopCmd logs the null output pointer.
      EXPECT_EQ(Saw(lines, c.name + "::GetResult()  Output image memory is NULL"), c.name != "CShiftRawDevelopCmd");
      EXPECT_EQ(c.setParam(nullptr), E_INVALIDARG);
      EXPECT_TRUE(Saw(lines, c.name + "::SetParam()  pInputImage memory is NULL"));
    }
    ASSERT_EQ(c.setParam(c.threePlane ? stack.p : bayer.p), S_OK);
    // A developer now exists, but GetResult fails until an Execute has made a result.
    EXPECT_EQ(c.getResult(out.Out()), E_FAIL);
    // Stored values, then refused ones that must leave them.
    ASSERT_EQ(c.setBits(8), S_OK);
    ASSERT_EQ(c.setMode(3), S_OK);
    ASSERT_EQ(c.setFlag(1), S_OK);
    // Each refused value must leave the stored one, so the run below still uses 8 bits, mode 3 and
    // flag 1.
    EXPECT_EQ(c.setBits(9), E_INVALIDARG);
    EXPECT_EQ(c.setMode(0), E_INVALIDARG);
    EXPECT_EQ(c.setMode(6), E_INVALIDARG);
    EXPECT_EQ(c.setFlag(2), E_INVALIDARG);
    // Bayer commands accept modes 2 and then 4, so mode 3 is set again after the loop; three-plane
    // commands refuse both and keep 3.
    for (uint16_t mode : {2, 4}) EXPECT_EQ(c.setMode(mode), c.threePlane ? E_INVALIDARG : S_OK) << mode;
    if (!c.threePlane) {
      ASSERT_EQ(c.setMode(3), S_OK);
    }
    if (c.hasRegion) {
      EXPECT_EQ(c.setROI(0, 0, 0, 4), E_INVALIDARG);
      EXPECT_EQ(c.setROI(0, 0, 4, 0), E_INVALIDARG);
    }
    ASSERT_EQ(c.execute(), S_OK);
    ASSERT_EQ(c.getResult(out.Out()), S_OK);
    EXPECT_EQ(out->GetBitPerCh(), 8u);
    EXPECT_EQ(out->GetEffectiveBitPerCh(), 8u);
    EXPECT_EQ(out->GetSignalType(), QEL_SIGNAL_RGB);
    const std::vector<uint8_t> bytes = Bytes(out.p);
    // With flag 1 the output is grey: all three channels of every pixel are equal. The n + 2 bound
    // stops before a partial triple at the end.
    for (size_t n = 0; n + 2 < bytes.size(); n += 3) {  // the flag: grey
      ASSERT_EQ(bytes[n], bytes[n + 1]);
      ASSERT_EQ(bytes[n], bytes[n + 2]);
    }
  }
}

TEST_F(KeddrinModuleTest, AColourImageWithAParameterObject) {
  Ref<IQelImage> bayer(ImageOf(BayerSpec()));
  void* param = nullptr;
  ASSERT_EQ(bayer->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &param), S_OK);
  Ref<Lumbrel::IQelZQImageParam> held(static_cast<Lumbrel::IQelZQImageParam*>(param));
  Ref<IQelImage> colour;
  // A 48 x 40 BGR image carrying the Bayer image's parameter object, so only the kind of image is
  // wrong.
  ASSERT_EQ(QelCreateImage(colour.Out(), QEL_SIGNAL_BGR, 48, 40, 16, 1, 14), S_OK);
  colour->SetAttachment(held.p);

  std::vector<AnyCommand>& commands = AllFive();
  AnyCommand& raw = commands[0];
  ASSERT_EQ(raw.setParam(bayer.p), S_OK);
  // CRawDevelopCmd refuses the colour image at SetParam and keeps the developer made from the
  // Bayer image, so Execute still succeeds.
  EXPECT_EQ(raw.setParam(colour.p), E_INVALIDARG);
  EXPECT_EQ(raw.execute(), S_OK);  // the earlier developer stays

  AnyCommand& shift = commands[1];
  ASSERT_EQ(shift.setParam(bayer.p), S_OK);
  // CShiftRawDevelopCmd accepts the colour image and fails only at Execute, with E_INVALIDARG and
  // a log line of E-FAIL instead of the parameter message.
  EXPECT_EQ(shift.setParam(colour.p), S_OK);
  zq::test::SinkCollector lines;
  EXPECT_EQ(shift.execute(), E_INVALIDARG);
  EXPECT_TRUE(Saw(lines, "CShiftRawDevelopCmd::Execute(): E-FAIL"));
  EXPECT_FALSE(Saw(lines, "InputImageParam is NULL or invalid"));

  // The other commands write their own class name.
  AnyCommand& threePlane = commands[3];
  // The three-plane command refuses the colour image at SetParam.
  EXPECT_EQ(threePlane.setParam(colour.p), E_INVALIDARG);
  Ref<IQelImage> stack(ImageOf(StackSpec()));
  ASSERT_EQ(threePlane.setParam(stack.p), S_OK);
  ASSERT_EQ(threePlane.setMode(5), S_OK);
  ASSERT_EQ(threePlane.execute(), S_OK);
  EXPECT_TRUE(Saw(lines, "CShift3CCDRawDevelopCmd::Execute() S_OK"));
  EXPECT_TRUE(Saw(lines, "CShift3CCDRawDevelopCmd::SetParam(pInputImage = "));
  ASSERT_EQ(threePlane.setROI(30, 0, 4, 4), S_OK);  // a window past the right edge
  // Starting at column 30, a window 4 wide ends at 34, past the stacked area's 24 columns, so
  // Execute fails and names the parameter as invalid.
  EXPECT_EQ(threePlane.execute(), E_INVALIDARG);
  EXPECT_TRUE(Saw(lines, "CShift3CCDRawDevelopCmd::Execute(): InputImageParam is NULL or invalid"));
}

template <class ICmd>
void CheckSinkProtocol(ICmd* command, IQelImage* input, uint32_t steps) {
  Sink<ICmd> sink;
  command->SetEventSink(&sink);
  ASSERT_EQ(command->SetParam(input), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  // One progress call per step, (1, steps) up to (steps, steps), and one completion with S_OK that
  // hands back the command itself.
  ASSERT_EQ(sink.progress.size(), steps);
  for (uint32_t n = 0; n < steps; ++n) {
    EXPECT_EQ(sink.progress[n], std::make_pair(n + 1, steps));
  }
  ASSERT_EQ(sink.completions, 1);
  EXPECT_EQ(sink.completeResult, S_OK);
  EXPECT_EQ(sink.held, command);
  // The sink's reference: the count stays one higher until it lets go.
  EXPECT_EQ(command->AddRef(), 3u);
  EXPECT_EQ(command->Release(), 2u);
  EXPECT_EQ(sink.held->Release(), 1u);

  Ref<IQelImage> before;
  ASSERT_EQ(command->GetResult(before.Out()), S_OK);
  const std::vector<uint8_t> bytes = Bytes(before.p);
  // A later run would make different bytes, so equal bytes after a cancel show that the earlier
  // result stays.
  command->SetMode(3);  // a different result, if it were made
  for (int cancelAt : {1, static_cast<int>(steps)}) {
    sink.progress.clear();
    sink.cancelAt = cancelAt;
    // A cancel at the first step and one at the last both return E_ABORT and stop progress at that
    // step. Neither calls OnComplete, so completions stays 1, and GetResult still gives the
    // earlier result and signal type.
    EXPECT_EQ(command->Execute(), E_ABORT);
    EXPECT_EQ(sink.progress.size(), static_cast<size_t>(cancelAt));
    EXPECT_EQ(sink.completions, 1);
    Ref<IQelImage> after;
    ASSERT_EQ(command->GetResult(after.Out()), S_OK);
    EXPECT_EQ(Bytes(after.p), bytes);
    EXPECT_EQ(after->GetSignalType(), before->GetSignalType());
  }
  command->SetEventSink(nullptr);
  // With the sink removed, the run succeeds and reports nothing.
  EXPECT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(sink.completions, 1);
}

TEST_F(KeddrinModuleTest, SinkSeesEveryStepAndMayCancel) {
  Ref<IQelImage> bayer(ImageOf(BayerSpec()));
  Ref<IQelImage> stack(ImageOf(StackSpec()));
  zq::test::SinkCollector lines;
  {
    IRawDevelopCmd* c = New<IRawDevelopCmd>(IID_IRawDevelopCmd);
    // Bayer commands report 13 steps, the three-plane ones 11.
    CheckSinkProtocol(c, bayer.p, 13);
    EXPECT_EQ(c->Release(), 0u);
  }
  {
    IShiftRawDevelopCmd* c = New<IShiftRawDevelopCmd>(IID_IShiftRawDevelopCmd);
    CheckSinkProtocol(c, bayer.p, 13);
    EXPECT_EQ(c->Release(), 0u);
  }
  {
    IShift3CCDRawDevelopCmd* c = New<IShift3CCDRawDevelopCmd>(IID_IShift3CCDRawDevelopCmd);
    CheckSinkProtocol(c, stack.p, 11);
    EXPECT_EQ(c->Release(), 0u);
  }
  {
    IShift3CCDRawDevelop2Cmd* c = New<IShift3CCDRawDevelop2Cmd>(IID_IShift3CCDRawDevelop2Cmd);
    CheckSinkProtocol(c, stack.p, 11);
    EXPECT_EQ(c->Release(), 0u);
  }
  EXPECT_TRUE(Saw(lines, "CShift3CCDRawDevelop2Cmd::SetEventSink S_OK"));
  EXPECT_TRUE(Saw(lines, "CRawDevelopCmd::SetEventSink S_OK"));
}

// Strips as the driver cuts them: SetROI(0, y, W, h) for three strips, each result copied into
// its rows of one image, equal to the whole development; a new SetParam drops the region.
TEST_F(KeddrinModuleTest, StripsEqualTheWholeDevelopment) {
  Ref<IQelImage> bayer(ImageOf(BayerSpec()));
  Ref<IQelImage> stack(ImageOf(StackSpec()));
  std::vector<AnyCommand>& commands = AllFive();
  // Commands 1, 3 and 4; width and height are the output area of their input (32 x 24 Bayer, 24 x
  // 14 stacked).
  for (int index : {1, 3, 4}) {
    AnyCommand& c = commands[static_cast<size_t>(index)];
    IQelImage* input = c.threePlane ? stack.p : bayer.p;
    const uint32_t width = c.threePlane ? 24 : 32;
    const uint32_t height = c.threePlane ? 14 : 24;
    for (uint16_t bits : {8, 14, 16}) {
      SCOPED_TRACE(c.name + " at " + std::to_string(bits));
      // The bits are set before SetParam, so they must outlast it.
      ASSERT_EQ(c.setBits(bits), S_OK);
      ASSERT_EQ(c.setParam(input), S_OK);
      ASSERT_EQ(c.execute(), S_OK);
      Ref<IQelImage> whole;
      ASSERT_EQ(c.getResult(whole.Out()), S_OK);
      ASSERT_EQ(whole->GetWidth(), width);
      ASSERT_EQ(whole->GetHeight(), height);
      const std::vector<uint8_t> expected = Bytes(whole.p);
      const uint32_t lineBytes = whole->GetLineBytes();
      std::vector<uint8_t> assembled(expected.size(), 0);
      // The last strip takes the remainder: 24 rows give 8, 8 and 8, and 14 rows give 4, 4 and 6
      // (14 - 8).
      const uint32_t strip = height / 3;
      for (uint32_t s = 0; s < 3; ++s) {
        const uint32_t y = s * strip;
        const uint32_t h = s == 2 ? height - y : strip;
        ASSERT_EQ(c.setROI(0, y, width, h), S_OK);
        ASSERT_EQ(c.execute(), S_OK);
        Ref<IQelImage> part;
        ASSERT_EQ(c.getResult(part.Out()), S_OK);
        ASSERT_EQ(part->GetWidth(), width);
        ASSERT_EQ(part->GetHeight(), h);
        const std::vector<uint8_t> bytes = Bytes(part.p);
        // Each strip's rows go to offset y times the whole image's line bytes; this needs the
        // strip's lines to be as long as the whole image's.
        std::copy(bytes.begin(), bytes.end(), assembled.begin() + uint64_t{y} * lineBytes);
      }
      EXPECT_EQ(assembled, expected);
      // A new SetParam starts again with the whole image.
      ASSERT_EQ(c.setParam(input), S_OK);
      ASSERT_EQ(c.execute(), S_OK);
      Ref<IQelImage> again;
      ASSERT_EQ(c.getResult(again.Out()), S_OK);
      EXPECT_EQ(again->GetHeight(), height);
      EXPECT_EQ(Bytes(again.p), expected);
    }
  }
}

// One command given image after image (the same one again, one of another size, a region, back
// to the first) keeps its developer's working memory from run to run; every result equals that
// of a fresh command given the same image and settings.
TEST_F(KeddrinModuleTest, SuccessiveImagesOnOneCommandGiveTheBytesOfFreshCommands) {
  Ref<IQelImage> bayer(ImageOf(BayerSpec()));
  Ref<IQelImage> stack(ImageOf(StackSpec()));
  SyntheticRawSpec otherBayerSpec = BayerSpec();
  otherBayerSpec.width = 58;
  otherBayerSpec.height = 46;
  otherBayerSpec.outputArea = {9, 8, 39, 29};
  Ref<IQelImage> otherBayer(ImageOf(otherBayerSpec));
  SyntheticRawSpec otherStackSpec = StackSpec();
  otherStackSpec.width = 47;
  otherStackSpec.height = 102;
  otherStackSpec.outputArea = {8, 9, 29, 17};
  Ref<IQelImage> otherStack(ImageOf(otherStackSpec));
  struct Run {
    bool other;  // the image of the other size
    uint16_t bits;
    std::array<uint32_t, 4> region;  // only on the region commands
  };
  // The same image twice, another size, a region at 14 bits, back to the first, then the other
  // size at 16 bits.
  const Run runs[] = {{false, 8, {}}, {false, 8, {}}, {true, 8, {}}, {false, 14, {2, 3, 11, 9}},
                      {false, 8, {}}, {true, 16, {}}};
  // Sets up one run and returns its bytes, or an empty vector if Execute or GetResult fails. The
  // region is applied only on commands that have one and only when its width is non-zero.
  const auto developed = [](AnyCommand& c, IQelImage* input, const Run& run) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(c.setParam(input), S_OK);
    EXPECT_EQ(c.setBits(run.bits), S_OK);
    if (c.hasRegion && run.region[2] != 0) {
      EXPECT_EQ(c.setROI(run.region[0], run.region[1], run.region[2], run.region[3]), S_OK);
    }
    if (c.execute() != S_OK) return bytes;
    Ref<IQelImage> out;
    if (c.getResult(out.Out()) == S_OK) bytes = Bytes(out.p);
    return bytes;
  };
  for (int index = 0; index < 5; ++index) {
    AnyCommand c = NewOf(index);
    for (size_t n = 0; n < std::size(runs); ++n) {
      SCOPED_TRACE(c.name + " run " + std::to_string(n));
      const Run& run = runs[n];
      // Three-plane commands take the stacked images, the others the Bayer ones, at the size the
      // run chooses.
      IQelImage* input = c.threePlane ? (run.other ? otherStack.p : stack.p) : (run.other ? otherBayer.p : bayer.p);
      const std::vector<uint8_t> bytes = developed(c, input, run);
      AnyCommand fresh = NewOf(index);
      const std::vector<uint8_t> expected = developed(fresh, input, run);
      // The fresh command is released right away and must drop to zero, so its result image does
      // not outlive this run.
      EXPECT_EQ(fresh.release(), 0u);
      // An empty reference would make the equality meaningless.
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(bytes, expected);
    }
    EXPECT_EQ(c.release(), 0u);
  }
}

// A result the caller still holds stays as it was; one that only the command holds is written
// again by the next run of its shape, every byte of it (the caller's scribbles before letting go
// are gone) and with a parameter object of its own, in every output mode.
TEST_F(KeddrinModuleTest, EarlierResultIsWrittenAgainOnlyWhenNobodyElseHoldsIt) {
  Ref<IQelImage> bayer(ImageOf(BayerSpec()));
  for (const int index : {0, 1, 2}) {
    for (const uint16_t mode : {1, 2, 3, 4, 5}) {
      for (const uint16_t bits : {8, 14}) {
        AnyCommand c = NewOf(index);
        SCOPED_TRACE(c.name + " mode " + std::to_string(mode) + " at " + std::to_string(bits));
        ASSERT_EQ(c.setParam(bayer.p), S_OK);
        ASSERT_EQ(c.setMode(mode), S_OK);
        ASSERT_EQ(c.setBits(bits), S_OK);
        ASSERT_EQ(c.execute(), S_OK);
        Ref<IQelImage> held;
        ASSERT_EQ(c.getResult(held.Out()), S_OK);
        const std::vector<uint8_t> expected = Bytes(held.p);
        // The caller's copy is overwritten with 0x5A while it still holds it.
        std::fill_n(static_cast<uint8_t*>(held->GetBuffer()), held->GetDataSize(), uint8_t{0x5A});
        const std::vector<uint8_t> scribbled = Bytes(held.p);

        ASSERT_EQ(c.execute(), S_OK);  // the caller still holds the earlier result
        Ref<IQelImage> second;
        ASSERT_EQ(c.getResult(second.Out()), S_OK);
        // The caller still holds the first result, so the run makes a new image and leaves the
        // held one as scribbled.
        EXPECT_NE(second.p, held.p);
        EXPECT_EQ(Bytes(held.p), scribbled);
        EXPECT_EQ(Bytes(second.p), expected);
        IQelImage* const secondImage = second.p;
        void* secondParam = nullptr;
        ASSERT_EQ(secondImage->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &secondParam), S_OK);
        static_cast<Lumbrel::IQelZQImageParam*>(secondParam)->Release();  // its address is all we compare
        std::fill_n(static_cast<uint8_t*>(second->GetBuffer()), second->GetDataSize(), uint8_t{0xA5});
        // Out releases the caller's reference, leaving only the command's.
        second.Out();  // only the command holds it now

        ASSERT_EQ(c.execute(), S_OK);
        Ref<IQelImage> third;
        ASSERT_EQ(c.getResult(third.Out()), S_OK);
        // The same image comes back with every byte rewritten over the 0xA5 and with a new
        // parameter object.
        EXPECT_EQ(third.p, secondImage);
        EXPECT_EQ(Bytes(third.p), expected);
        void* thirdParam = nullptr;
        ASSERT_EQ(third->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &thirdParam), S_OK);
        static_cast<Lumbrel::IQelZQImageParam*>(thirdParam)->Release();
        EXPECT_NE(thirdParam, secondParam);  // the earlier attachment was replaced by a new clone
        EXPECT_EQ(c.release(), 0u);
      }
    }
  }
}

TEST_F(KeddrinModuleTest, ThreePlaneResultsAreConvertedCopiesWithTheirOwnParameterObject) {
  Ref<IQelImage> stack(ImageOf(StackSpec()));
  IShift3CCDRawDevelopCmd* c = New<IShift3CCDRawDevelopCmd>(IID_IShift3CCDRawDevelopCmd);
  ASSERT_EQ(c->SetParam(stack.p), S_OK);
  ASSERT_EQ(c->Execute(), S_OK);
  Ref<IQelImage> fourteen, again;
  ASSERT_EQ(c->GetResult(fourteen.Out()), S_OK);
  ASSERT_EQ(c->GetResult(again.Out()), S_OK);
  // Each GetResult returns a new image with equal bytes.
  EXPECT_NE(fourteen.p, again.p);  // each call hands over a new image
  EXPECT_EQ(Bytes(fourteen.p), Bytes(again.p));
  // GetResult alone, with no new Execute, now converts the 14-bit result to 8 bits.
  ASSERT_EQ(c->SetBits(8), S_OK);
  Ref<IQelImage> eight;
  ASSERT_EQ(c->GetResult(eight.Out()), S_OK);
  const auto* words = static_cast<const uint16_t*>(fourteen->GetBuffer());
  const auto* bytes = static_cast<const uint8_t*>(eight->GetBuffer());
  // The 8-bit value is the 14-bit one shifted right by 6 (14 - 8), e.g. 16383 gives 255 and 64
  // gives 1; 24 * 14 * 3 is the three channels of the 24 x 14 area.
  for (uint64_t n = 0; n < uint64_t{24} * 14 * 3; ++n) ASSERT_EQ(bytes[n], words[n] >> 6) << n;
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(fourteen->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &a), S_OK);
  ASSERT_EQ(eight->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &b), S_OK);
  // Each converted result carries its own parameter object; both references from QueryAttachment
  // are released after the comparison.
  EXPECT_NE(a, b);
  static_cast<Lumbrel::IQelZQImageParam*>(a)->Release();
  static_cast<Lumbrel::IQelZQImageParam*>(b)->Release();
  EXPECT_EQ(c->Release(), 0u);
}

}  // namespace
