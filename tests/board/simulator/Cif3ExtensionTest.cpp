// The simulator's CIF3 extension on its own: the head's power and init bits, instruction 68 and
// callback 25, packets refused outside their area, and indexed transfers at their index; the ZQ20
// head's sensor bits, display areas, still shots (instruction 70 too), raw live frames with the
// monochrome sensor's line window, and the sensor bank of the frame blocks; the colour sensors'
// raw samples as the colour mosaic of the drawn picture, in still shots, raw live frames and the
// shots of each pixel-shift series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "../patterns/PictureFiles.h"
#include "SimulatorTestSupport.h"
#include "board/FrameBlockLayout.h"

namespace zq::board::simtest {
namespace {

class Cif3ExtensionTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    SetKey("CIF3Extension", "1");
  }
  static uint16_t Status(TestSimulator& simulator) {
    uint16_t status = 0;
    int32_t bytes = 2;
    EXPECT_EQ(simulator.GetCameraParam(E_PRMID_STATUS, &status, &bytes), VREL_OK);
    return status;
  }
};

TEST_F(Cif3ExtensionTest, TheHeadStartsOffAndFollowsThePowerInstructions) {
  {
    SetKey("PWDExist", "0");
    auto simulator = Start("ZQ20");
    EXPECT_EQ(Status(*simulator), 0x0020);
  }
  SetKey("PWDExist", "1");
  auto simulator = Start("ZQ13");
  EXPECT_EQ(Status(*simulator), 0x1020);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON), VREL_OK);
  EXPECT_EQ(Status(*simulator), 0x1062);  // set before the power message
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0480, 0x0480);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_OFF), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x04C2, 0);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON_DEFAULT_EEPROM), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0062, 0x0062);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(4));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(),
            std::vector<int32_t>(
                {VRELMSG_POWER_ON_DONE, VRELMSG_INIT_CAMERA_DONE, VRELMSG_POWER_OFF_DONE, VRELMSG_POWER_ON_DONE}));
}

TEST_F(Cif3ExtensionTest, HeadProgramUpdateModeRaisesCallback25) {
  auto simulator = Start("ZQ13");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_START_HEAD), VREL_OK);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(), std::vector<int32_t>({VRELMSG_HEAD_UPDATE_STARTED}));
  EXPECT_EQ(Status(*simulator) & 0x0100, 0x0100);
}

TEST_F(Cif3ExtensionTest, APacketOutsideItsAreaIsRefused) {
  auto simulator = Start("ZQ13");
  uint16_t area = 6;  // head microcontroller: 0x4000 + 0x1F800, 64-byte packets
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_UPDATE_AREA, &area, 2), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  uint16_t state = 0;
  int32_t bytes = 2;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_STATE, &state, &bytes), VREL_OK);
  EXPECT_EQ(state & 0xFF, 2);
  std::vector<uint32_t> packet(16, 0x01010101);
  ASSERT_EQ(simulator->WriteRegister(static_cast<tagVREL_SPACE>(0), 0x40000, 16, packet.data()), VREL_OK);
  uint16_t address[2] = {0x4000, 0};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_UPDATE_ADDRESS, address, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  uint16_t sum[2] = {};
  bytes = 4;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_CHECKSUM, sum, &bytes), VREL_OK);
  EXPECT_EQ(sum[0], 64);
  bytes = 2;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_STATE, &state, &bytes), VREL_OK);
  EXPECT_EQ(state & 0xFF, 4);
  for (uint32_t outside : {0x3FC0u, 0x4000u + 0x1F800u - 32u, 0x4000u + 0x1F800u}) {
    address[0] = static_cast<uint16_t>(outside);
    address[1] = static_cast<uint16_t>(outside >> 16);
    ASSERT_EQ(simulator->SetCameraParam(E_PRMID_UPDATE_ADDRESS, address, 4), VREL_OK);
    ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
    bytes = 2;
    ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_STATE, &state, &bytes), VREL_OK);
    EXPECT_EQ(state & 0xFF, 6) << outside;
  }
}

TEST_F(Cif3ExtensionTest, IndexedTransfersAddressTheWordsAtTheIndex) {
  auto simulator = Start("ZQ13");
  uint16_t words[2] = {0x1111, 0x2222};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_EEPROM, words, 4, 2560), VREL_OK);
  uint16_t back[3] = {9, 9, 9};
  int32_t bytes = 6;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_EEPROM, back, &bytes, 2559), VREL_OK);
  EXPECT_EQ(back[0], 0);  // the entry grew with zeros
  EXPECT_EQ(back[1], 0x1111);
  EXPECT_EQ(back[2], 0x2222);
  bytes = 2;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_EEPROM, back, &bytes, 4000), VREL_OK);
  EXPECT_EQ(back[0], 0);
}

// --- The ZQ20 head ---

using Bytes = std::vector<uint8_t>;
constexpr int32_t kMono = CCameraBoardZQSimulator::kBoardKindZQ20Mono;
constexpr int32_t kColour = CVirtualCamera::kBoardKindZQ20;

// The raw frames of the driver's image types 31, 32 and 34 (binning 0, 1, 2), and the margin the
// raw developer needs around a read-out.
struct Frame {
  int32_t width, height;
};
constexpr Frame kRawFrames[3] = {{1434, 1050}, {718, 525}, {360, 263}};
constexpr int32_t kDeveloperMargin = 8;

struct Rect {
  int32_t x, y, width, height;
  bool operator==(const Rect&) const = default;
};

// The read-out rectangles of a display-area parameter as the register map holds it, laid out as
// the driver reads them: colour (parameter 96, 44 words) rectangles 0-2 at words 0-11, 3 at 12,
// 4-6 at 24-35, 7 at 36; monochrome (167, 24 words) 0-2 at words 0-11 and 4-6 at 12-23.
std::vector<Rect> DisplayArea(bool mono) {
  const Bytes bytes = Register(mono ? 0x270F : 0x070F);
  EXPECT_EQ(bytes.size(), mono ? 48u : 88u);
  if (bytes.size() < (mono ? 48u : 88u)) return std::vector<Rect>(8);
  const auto word = [&](size_t w) { return static_cast<int32_t>(bytes[2 * w] | bytes[2 * w + 1] << 8); };
  const auto at = [&](size_t w) { return Rect{word(w), word(w + 1), word(w + 2), word(w + 3)}; };
  std::vector<Rect> rects(8);
  const size_t trimmedAt = mono ? 12 : 24;
  for (size_t b = 0; b < 3; ++b) {
    rects[b] = at(4 * b);
    rects[4 + b] = at(trimmedAt + 4 * b);
  }
  if (!mono) {
    rects[3] = at(12);
    rects[7] = at(36);
    for (size_t unused : {16, 20, 40}) EXPECT_EQ(at(unused), (Rect{0, 0, 0, 0})) << unused;
  }
  return rects;
}

bool Inside(const Rect& r, const Frame& frame, int32_t margin) {
  return r.width > 0 && r.height > 0 && r.x >= margin && r.y >= margin && r.x + r.width + margin <= frame.width &&
         r.y + r.height + margin <= frame.height;
}

class ZQ20HeadTest : public Cif3ExtensionTest {
 protected:
  static CallbackRecorder& Recorder() { return CallbackRecorder::Instance(); }
  static int Count(int32_t message) {
    const std::vector<int32_t> messages = Recorder().Messages();
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
  }
  std::unique_ptr<TestSimulator> Make(const char* board) {
    SetKey("Board", board);
    return std::make_unique<TestSimulator>();
  }
  // A grey picture of the frame's size whose row r has the level r (mod 256) plus offset.
  void GreyPicture(const char* key, const Frame& frame, int offset) {
    const std::string path = m_dir.File(std::string(key) + ".bmp");
    zq::board::pictest::WriteFile(path, zq::board::pictest::MakeBitmap(frame.width, frame.height, 8, [=](int row, int) {
                                    return static_cast<uint8_t>(row + offset);
                                  }));
    SetKey(key, path.c_str());
  }
  // One still shot through the capture thread as the driver takes it: the instruction, the
  // head's step (callback 2), the driver arming its transfer, the data block, instruction 21.
  // Returns the buffer (transfer bytes, 0xEE where nothing was written).
  static Bytes TakeShot(TestSimulator& simulator, tagE_INSID instruction, size_t transfer) {
    Bytes buffer(transfer, 0xEE);
    const int steps = Count(2);
    const int blocks = Count(VRELMSG_AD_DATA_READY);
    EXPECT_EQ(simulator.PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(transfer), 1, 1, 0, 1, 0), VREL_OK);
    EXPECT_EQ(simulator.ReadData(buffer.data(), nullptr, 0), VREL_OK);
    EXPECT_EQ(simulator.InstructCamera(instruction), VREL_OK);
    EXPECT_TRUE(Eventually([&] { return Count(2) > steps; }));
    EXPECT_EQ(simulator.StartScan(static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_OK);
    EXPECT_TRUE(Eventually([&] { return Count(VRELMSG_AD_DATA_READY) > blocks; }));
    EXPECT_EQ(simulator.InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
    return buffer;
  }
  // Whether a frame of width x height samples of p bytes lies in the buffer, trailer behind it.
  static void ExpectFrame(const Bytes& buffer, int32_t width, int32_t height, size_t p) {
    const size_t footer = zq::board::frame::kHeaderBytes + static_cast<size_t>(width) * height * p;
    ASSERT_GE(buffer.size(), footer + zq::board::frame::kPendrixFooterBytes + 1);
    uint32_t magic = 0;
    std::memcpy(&magic, buffer.data() + footer, 4);
    EXPECT_EQ(magic, zq::board::frame::kFootMagic);
    EXPECT_EQ(buffer[footer + zq::board::frame::kPendrixFooterBytes], 0xEE);
  }
  static uint16_t Sample(const Bytes& buffer, size_t index) {
    const size_t at = zq::board::frame::kHeaderBytes + 2 * index;
    return static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8);
  }
};

TEST_F(ZQ20HeadTest, TheSensorInstructionsSwitchTheReadyBitsBeforeTheirMessage) {
  auto simulator = Start("ZQ20");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0CE2, 0x04E2);  // the colour sensor's ready mask
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA_MONO), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0CE2, 0x08E2);  // set before the message switches the sensor
  ASSERT_TRUE(Eventually([&] { return Count(23) == 1; }));
  EXPECT_EQ(simulator->CurrentBoardKind(), kMono);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0CE2, 0x04E2);
  ASSERT_TRUE(Eventually([&] { return Count(21) == 2; }));
  EXPECT_EQ(simulator->CurrentBoardKind(), kColour);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA_MONO), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_OFF), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0CE2, 0x0020);
}

TEST_F(ZQ20HeadTest, TheZQ13HeadHasNoSecondSensorBit) {
  auto simulator = Start("ZQ13");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SOFTWARE_TRIGGER_SHOT), VREL_OK);
  EXPECT_EQ(simulator->StartsSeen(), 0u);  // instruction 70 is the ZQ20's
  // (Instruction 55's message makes any head the ZQ20's monochrome sensor; its bits stay the
  // ZQ20's alone.)
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA_MONO), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0C80, 0);
}

TEST_F(ZQ20HeadTest, DisplayAreasLieInsideTheRawFramesWithTheDevelopersMargin) {
  auto simulator = Start("ZQ20");
  // The driver reads both blocks whole.
  for (const auto& [id, bytes] : {std::pair{E_PRMID_DISPLAY_AREA, 88}, std::pair{E_PRMID_MONO_DISPLAY_AREA, 48}}) {
    Bytes read(static_cast<size_t>(bytes), 0xEE);
    int32_t count = bytes;
    ASSERT_EQ(simulator->GetCameraParam(id, reinterpret_cast<uint16_t*>(read.data()), &count), VREL_OK);
    EXPECT_EQ(read, Register(ParameterCodes(id)->readCode));
  }
  const std::vector<Rect> colour = DisplayArea(false);
  const std::vector<Rect> mono = DisplayArea(true);
  for (size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const Rect& full = colour[b];
    const Rect& trimmed = colour[4 + b];
    EXPECT_TRUE(Inside(full, kRawFrames[b], kDeveloperMargin));
    // The trimmed read-out is centred in the full one.
    EXPECT_TRUE(Inside(trimmed, Frame{full.x + full.width, full.y + full.height}, 0));
    EXPECT_LE(std::abs(2 * (trimmed.x - full.x) + trimmed.width - full.width), 1);
    EXPECT_LE(std::abs(2 * (trimmed.y - full.y) + trimmed.height - full.height), 1);
    EXPECT_LT(trimmed.width, full.width);
    EXPECT_LT(trimmed.height, full.height);
    // The sensors read out alike.
    EXPECT_EQ(mono[b], full);
    EXPECT_EQ(mono[4 + b], trimmed);
  }
  // The second regions of a pixel-shift capture: the read-outs of binning 0 at three times the
  // size, inside the nine-shot image with the developer's margin.
  const Rect& full = colour[0];
  const Rect& trimmed = colour[4];
  EXPECT_EQ(colour[3], (Rect{3 * full.x, 3 * full.y, 3 * full.width, 3 * full.height}));
  EXPECT_EQ(colour[7], (Rect{3 * trimmed.x, 3 * trimmed.y, 3 * trimmed.width, 3 * trimmed.height}));
  const Frame nineShots{3 * kRawFrames[0].width, 3 * kRawFrames[0].height};
  EXPECT_TRUE(Inside(colour[3], nineShots, kDeveloperMargin));
  EXPECT_TRUE(Inside(colour[7], nineShots, kDeveloperMargin));
}

TEST_F(ZQ20HeadTest, StillShotsTakeTheDriversShapes) {
  struct Case {
    const char* name;
    int32_t kind;
    uint8_t format;  // parameter 83 (colour) or 161 (monochrome)
    uint8_t binning;
    int32_t width, height;
    size_t bytesPerSample;
  };
  const Case cases[] = {
      {"colour raw", kColour, 6, 0, 1434, 1050, 2},
      {"colour raw binned", kColour, 6, 1, 718, 525, 2},
      {"colour raw binned twice", kColour, 6, 2, 360, 263, 2},
      {"colour raw, lines binned", kColour, 7, 1, 1434, 525, 2},
      {"colour raw, lines binned twice", kColour, 7, 2, 1434, 263, 2},
      {"colour developed", kColour, 0, 0, 1360, 1024, 4},
      {"colour developed binned twice", kColour, 0, 2, 340, 256, 4},
      {"mono, developed format", kMono, 0, 0, 1434, 1050, 2},
      {"mono binned", kMono, 0, 1, 718, 525, 2},
      {"mono, lines binned twice", kMono, 7, 2, 1434, 263, 2},
  };
  auto simulator = Start("ZQ20");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulator->SetBoardKindForTests(c.kind);
    const uint16_t bank = c.kind == kMono ? 0x2000 : 0;
    SetRegister(static_cast<uint16_t>(0x0702 + bank), {c.format});
    SetRegister(static_cast<uint16_t>(0x0701 + bank), {c.binning});
    // Room for the frame and a little more: the head sends no more than the frame.
    const size_t transfer = zq::board::frame::kHeaderBytes +
                            static_cast<size_t>(c.width) * c.height * c.bytesPerSample +
                            zq::board::frame::kPendrixFooterBytes + 64;
    const Bytes buffer = TakeShot(*simulator, E_INSID_SIA_SINGLE_CAPTURE, transfer);
    ExpectFrame(buffer, c.width, c.height, c.bytesPerSample);
  }
}

TEST_F(ZQ20HeadTest, InstructionSeventyTakesOneShotAndMonochromeGreyIsSixtyFourTimesTheLevel) {
  GreyPicture("StillImage", kRawFrames[0], 100);
  auto simulator = Start("ZQ20");
  simulator->SetBoardKindForTests(kMono);
  const size_t transfer = zq::board::frame::kHeaderBytes + 1434 * 1050 * 2 + zq::board::frame::kPendrixFooterBytes + 64;
  const Bytes buffer = TakeShot(*simulator, E_INSID_SOFTWARE_TRIGGER_SHOT, transfer);
  ExpectFrame(buffer, 1434, 1050, 2);
  for (const size_t row : {0, 1, 155, 1049}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Sample(buffer, row * 1434), ((row + 100) & 0xFF) * 64);
    EXPECT_EQ(Sample(buffer, row * 1434 + 1433), ((row + 100) & 0xFF) * 64);
  }
  EXPECT_EQ(simulator->m_bTriggerCapture.load(), 0);
}

TEST_F(ZQ20HeadTest, RawLiveFramesAndTheMonochromeLineWindow) {
  struct Case {
    const char* name;
    int32_t kind;
    uint8_t format;  // parameter 73 (colour); the monochrome sensor is raw whatever its format
    uint8_t binning;
    uint16_t window[2];  // first line, line count (parameter 79 or 158); {0, 0}: never written
    int32_t width, height;
  };
  const Case cases[] = {
      {"colour raw", kColour, 6, 0, {0, 0}, 1434, 1050},
      {"colour raw binned", kColour, 6, 1, {0, 0}, 718, 525},
      {"colour raw binned twice", kColour, 6, 2, {0, 0}, 360, 263},
      {"colour raw ignores the window", kColour, 6, 0, {96, 256}, 1434, 1050},
      {"colour developed keeps its size", kColour, 0, 1, {0, 0}, 680, 512},
      {"colour developed binned twice is the driver's type 0", kColour, 0, 2, {0, 0}, 340, 256},
      {"mono whole", kMono, 0, 0, {0, 0}, 1434, 1050},
      {"mono window", kMono, 0, 0, {96, 256}, 1434, 258},
      {"mono window of 1022 lines is whole", kMono, 0, 0, {0, 1022}, 1434, 1050},
      {"mono window of 1021 lines", kMono, 0, 0, {0, 1021}, 1434, 1023},
      {"mono binned, 510 lines is whole", kMono, 0, 1, {0, 510}, 718, 525},
      {"mono binned, 509 lines", kMono, 0, 1, {0, 509}, 718, 511},
      {"mono binned twice, 128 lines", kMono, 0, 2, {64, 128}, 360, 130},
  };
  auto simulator = Make("ZQ20");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulator->SetBoardKindForTests(c.kind);
    const uint16_t bank = c.kind == kMono ? 0x2000 : 0;
    SetRegister(static_cast<uint16_t>(0x0602 + bank), {c.format});
    SetRegister(static_cast<uint16_t>(0x0601 + bank), {c.binning});
    SetRegister(static_cast<uint16_t>(0x0608 + bank),
                {static_cast<uint8_t>(c.window[0]), static_cast<uint8_t>(c.window[0] >> 8),
                 static_cast<uint8_t>(c.window[1]), static_cast<uint8_t>(c.window[1] >> 8)});
    int32_t width = 0, height = 0;
    simulator->GetLiveImageSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST_F(ZQ20HeadTest, AMonochromeWindowFrameCarriesTheWindowsRowsBehindTwoLeadLines) {
  GreyPicture("LiveImage", kRawFrames[0], 0);
  auto simulator = Make("ZQ20");
  simulator->CapturePassTail();  // reads the sources
  simulator->SetBoardKindForTests(kMono);
  const Bytes window = {96, 0, 0, 1};  // lines 96 to 351
  SetRegister(0x2608, window);
  const int32_t lines = 258;
  const size_t frameBytes = zq::board::frame::kHeaderBytes + 1434 * lines * 2 + zq::board::frame::kPendrixFooterBytes;
  Bytes buffer(frameBytes + 1, 0xEE);
  ASSERT_EQ(simulator->PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(frameBytes + 1), 0, 1, 0, 1, 0),
            VREL_OK);
  ASSERT_EQ(simulator->ReadData(buffer.data(), nullptr, 0), VREL_OK);
  simulator->CaptureLiveFrame();
  ExpectFrame(buffer, 1434, lines, 2);
  // Row 2 of the frame is live line 96, which the whole frame carries at the read-out's top row.
  const int32_t readoutTop = DisplayArea(true)[0].y;
  for (const int32_t row : {0, 2, 257}) {
    SCOPED_TRACE(row);
    const int32_t wholeRow = readoutTop + 96 + row - 2;
    EXPECT_EQ(Sample(buffer, static_cast<size_t>(row) * 1434 + 700), (wholeRow & 0xFF) * 64);
  }
}

TEST_F(ZQ20HeadTest, FrameBlocksReadTheSelectedSensorsExposureAndRegions) {
  auto simulator = Make("ZQ20");
  SetRegister(0x0108, {0x10, 0x00, 0x01, 0x00});  // colour: 1/16 s
  SetRegister(0x2108, {0x20, 0x00, 0x02, 0x00});  // monochrome: 2/32 s
  SetRegister(0x0102, {1, 2, 3, 4, 5, 6, 7, 8});  // AE regions
  SetRegister(0x2102, {11, 12, 13, 14, 15, 16, 17, 18});
  SetRegister(0x0401, {21, 22, 23, 24, 25, 26, 27, 28});  // focus regions
  SetRegister(0x2401, {31, 32, 33, 34, 35, 36, 37, 38});
  namespace layout = zq::board::frame;
  struct Case {
    int32_t kind;
    Bytes exposure;               // header bytes 12 to 15: the entry's bytes in reverse
    uint8_t aeFirst, focusFirst;  // region byte b3 leads its block
  };
  for (const Case& c :
       {Case{kColour, {0x00, 0x01, 0x00, 0x10}, 4, 24}, Case{kMono, {0x00, 0x02, 0x00, 0x20}, 14, 34}}) {
    SCOPED_TRACE(c.kind);
    simulator->SetBoardKindForTests(c.kind);
    Bytes frame(layout::kHeaderBytes + 16 * 16 * 4 + layout::kPendrixFooterBytes, 0);
    // The trailer follows the samples: four bytes a pixel from the colour sensor, two (raw) from
    // the monochrome one.
    const size_t end = simulator->WriteFrameHeaderFooter(frame.data(), frame.size(), 1, 16, 16, 0, 0);
    ASSERT_EQ(end, layout::kHeaderBytes + 16 * 16 * (c.kind == kMono ? 2 : 4) + layout::kPendrixFooterBytes);
    EXPECT_EQ(
        Bytes(frame.begin() + layout::pendrix_head::kExposure, frame.begin() + layout::pendrix_head::kExposure + 4),
        c.exposure);
    const size_t footer = end - layout::kPendrixFooterBytes;
    EXPECT_EQ(frame[footer + layout::pendrix_foot::kAeArea], c.aeFirst);
    EXPECT_EQ(frame[footer + layout::pendrix_foot::kFocusArea], c.focusFirst);
  }
}

// --- The colour sensors' raw samples -----------------------------------------------------------

// A colour picture in a 24-bit bitmap, each channel its own function of the pixel, so that a
// sample of the wrong colour, place or scale shows.
struct Rgb {
  uint8_t b, g, r;
};
Rgb PictureAt(int x, int y) {
  return {static_cast<uint8_t>(x + 3 * y), static_cast<uint8_t>(5 * x + y + 40),
          static_cast<uint8_t>(3 * x + 7 * y + 90)};
}
Rgb OtherPictureAt(int x, int y) { return {static_cast<uint8_t>(200 - x), static_cast<uint8_t>(y), 17}; }

// The raw developers' filter: red at even column and row, blue at odd column and row, green
// elsewhere, by the site's place in the frame.
uint8_t LevelOfSite(const Rgb& pixel, int column, int row) {
  const int colour = (column & 1) + 2 * (row & 1);
  return colour == 0 ? pixel.r : colour == 3 ? pixel.b : pixel.g;
}
// A level over the fourteen valid bits: l x 64 + l / 4, so that 255 gives 16383.
uint16_t FourteenBits(uint8_t level) { return static_cast<uint16_t>(level * 64 + level / 4); }

using PictureFunction = std::function<Rgb(int, int)>;

class ColourMosaicTest : public ZQ20HeadTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // Sample-by-sample checks of whole frames: their threads are the simulator's usual ones,
    // which the other tests run under the thread sanitizer; there a nine-shot series of the
    // three-times picture takes longer than the waits allow.
    GTEST_SKIP() << "whole-frame sample checks; the simulator's threads are covered by the other tests";
#endif
    ZQ20HeadTest::SetUp();
  }
  // The raw source (key StillImage_Bayer) as a top-down bitmap of width x height.
  void RawPicture(int32_t width, int32_t height, const PictureFunction& pixel = PictureAt,
                  const char* name = "raw.bmp") {
    const std::string path = m_dir.File(name);
    zq::board::pictest::WriteFile(path, zq::board::pictest::MakeBitmap(width, -height, 24, [=](int row, int byte) {
                                    if (byte >= 3 * width) return uint8_t{0};
                                    const Rgb p = pixel(byte / 3, row);
                                    const uint8_t channels[3] = {p.b, p.g, p.r};
                                    return channels[byte % 3];
                                  }));
    SetKey("StillImage_Bayer", path.c_str());
  }
  static size_t Transfer(int32_t width, int32_t height) {
    return zq::board::frame::kHeaderBytes + static_cast<size_t>(width) * height * 2 +
           zq::board::frame::kPendrixFooterBytes + 64;
  }
  // The samples of a width x height raw frame on every step-th row and column (both parities
  // with an odd step) and the last two of each: site (c, r) carries the level of its colour of
  // the drawn pixel drawnAtSite(c, r). The first mismatch fails the test.
  static void ExpectMosaic(const Bytes& buffer, int32_t width, int32_t height,
                           const std::function<Rgb(int, int)>& drawnAtSite, int32_t step = 1) {
    const auto next = [step](int32_t at, int32_t end) {
      return at + step < end - 2 ? at + step : std::max(at + 1, end - 2);
    };
    for (int32_t r = 0; r < height; r = next(r, height)) {
      for (int32_t c = 0; c < width; c = next(c, width)) {
        const uint16_t expected = FourteenBits(LevelOfSite(drawnAtSite(c, r), c, r));
        const uint16_t sample = Sample(buffer, static_cast<size_t>(r) * width + c);
        if (sample != expected) {
          ADD_FAILURE() << "site (" << c << ", " << r << "): " << sample << ", expected " << expected;
          return;
        }
      }
    }
  }
  // The picture as the simulator draws a bitmap of pictureWidth x pictureHeight into a frame of
  // width x height (the nearest pixel below, in the image source's own steps).
  static PictureFunction Resampled(int32_t pictureWidth, int32_t pictureHeight, int32_t width, int32_t height,
                                   const PictureFunction& pixel = PictureAt) {
    const double dx = static_cast<double>(pictureWidth) / width;
    const double dy = static_cast<double>(pictureHeight) / height;
    return [=](int x, int y) {
      return pixel(static_cast<int>(static_cast<int64_t>(x * dx)), static_cast<int>(static_cast<int64_t>(y * dy)));
    };
  }
  // A pixel-shift cycle as the driver runs it: the shot count in the capture word, parameter 93,
  // instruction 60, then each shot armed, received and answered with instruction 21. check gets
  // each shot's buffer and index in the cycle.
  static void TakeCycle(TestSimulator& simulator, uint32_t shots, uint16_t pattern, size_t transfer,
                        const std::function<void(const Bytes&, int)>& check) {
    uint32_t word = shots;
    ASSERT_EQ(simulator.WriteRegister(static_cast<tagVREL_SPACE>(0), 4104, 1, &word), VREL_OK);
    ASSERT_EQ(simulator.SetCameraParam(E_PRMID_SHIFT_PATTERN, &pattern, 2), VREL_OK);
    const int before = Count(VRELMSG_AD_DATA_READY);
    ASSERT_EQ(simulator.InstructCamera(E_INSID_SIA_SHIFT_CAPTURE), VREL_OK);
    for (int shot = 0; shot < static_cast<int>(shots); ++shot) {
      SCOPED_TRACE(shot);
      Bytes buffer(transfer, 0xEE);
      ASSERT_TRUE(Eventually([&] { return Count(2) > before + shot; }));
      ASSERT_EQ(simulator.PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(transfer), 1, 1, 0, 1, 0),
                VREL_OK);
      ASSERT_EQ(simulator.ReadData(buffer.data(), nullptr, 0), VREL_OK);
      ASSERT_EQ(simulator.StartScan(static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_OK);
      ASSERT_TRUE(Eventually([&] { return Count(VRELMSG_AD_DATA_READY) > before + shot; }));
      check(buffer, shot);
      ASSERT_EQ(simulator.InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
    }
  }
};

TEST_F(ColourMosaicTest, RawStillShotsAreTheMosaicOfTheDrawnPictureAtEveryShape) {
  struct Case {
    const char* name;
    const char* board;
    int32_t kind;  // 0: the board's own
    uint8_t format, binning;
    int32_t width, height;
  };
  const Case cases[] = {
      {"ZQ13", "ZQ13", 0, 6, 0, 1688, 1248},
      {"ZQ13 binned", "ZQ13", 0, 6, 1, 844, 624},
      {"ZQ13 lines binned", "ZQ13", 0, 7, 1, 1688, 624},
      {"ZQ20 colour", "ZQ20", kColour, 6, 0, 1434, 1050},
      {"ZQ20 colour binned twice", "ZQ20", kColour, 6, 2, 360, 263},
      {"ZQ20 colour lines binned", "ZQ20", kColour, 7, 1, 1434, 525},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPicture(c.width, c.height);
    auto simulator = Start(c.board);
    if (c.kind != 0) simulator->SetBoardKindForTests(c.kind);
    SetRegister(0x0702, {c.format});
    SetRegister(0x0701, {c.binning});
    const Bytes buffer = TakeShot(*simulator, E_INSID_SIA_SINGLE_CAPTURE, Transfer(c.width, c.height));
    ExpectFrame(buffer, c.width, c.height, 2);
    ExpectMosaic(buffer, c.width, c.height, PictureAt);
  }
}

TEST_F(ColourMosaicTest, RawLiveFramesAreTheMosaicOfTheDrawnPicture) {
  struct Case {
    const char* name;
    const char* board;
    int32_t kind;
    uint8_t format, binning;
    int32_t width, height;
  };
  const Case cases[] = {
      {"ZQ13", "ZQ13", 0, 6, 0, 1688, 1248},
      {"ZQ13 format 7 binned", "ZQ13", 0, 7, 1, 844, 624},
      {"ZQ20 colour binned", "ZQ20", kColour, 6, 1, 718, 525},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A picture of another size: the frame shows it resampled, the mosaic over what is drawn.
    RawPicture(1000, 700);
    auto simulator = Make(c.board);
    simulator->CapturePassTail();  // reads the sources
    if (c.kind != 0) simulator->SetBoardKindForTests(c.kind);
    SetRegister(0x0602, {c.format});
    SetRegister(0x0601, {c.binning});
    const size_t transfer = Transfer(c.width, c.height);
    Bytes buffer(transfer, 0xEE);
    ASSERT_EQ(simulator->PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(transfer), 0, 1, 0, 1, 0), VREL_OK);
    ASSERT_EQ(simulator->ReadData(buffer.data(), nullptr, 0), VREL_OK);
    simulator->CaptureLiveFrame();
    ExpectFrame(buffer, c.width, c.height, 2);
    ExpectMosaic(buffer, c.width, c.height, Resampled(1000, 700, c.width, c.height));
  }
}

// The shots of a series sample one picture, each at the offset that the driver's combination
// gives it, written here from the combination's own rules:
//   - four shots: the three-plane conversion takes site (i, j) of the result from shot 0 (i, j),
//     shot 1 (i, j - 1), shot 2 (i - 1, j) and shot 3 (i - 1, j - 1);
//   - nine shots: the 3x3 combination puts shot s's site (r, c) at (3r + R, 3c + C) of a picture
//     three times the size, R = 2 (s div 3) and C = 2 (s mod 3);
//   - thirty-six shots: shot 6Y + X has the sub-pixel phase (k, m) = (Y mod 3, X mod 3) and the
//     one-pixel shift (by, bx) = (Y div 3, X div 3); its site (i, j) lands at (3 (i + by) + k,
//     3 (j + bx) + m) of the three-times picture.
// The picture is drawn once a series: a source changed between the cycles of a thirty-six-shot
// series does not reach it.
TEST_F(ColourMosaicTest, PixelShiftShotsSampleOnePictureAtTheirCombinationOffsets) {
  constexpr int32_t kWidth = 1688;
  constexpr int32_t kHeight = 1248;
  constexpr int32_t kStep = 7;  // 49 shots of two million samples: every seventh row and column
  const size_t transfer = Transfer(kWidth, kHeight);
  RawPicture(kWidth, kHeight);
  auto simulator = Start("ZQ13");
  SetRegister(0x0702, {6});
  const auto clampTo = [](int v, int limit) { return std::min(v, limit - 1); };
  {
    SCOPED_TRACE("four shots");
    TakeCycle(*simulator, 4, 1, transfer, [&](const Bytes& buffer, int shot) {
      const int right = shot & 1;  // shot 1 and 3: one column on
      const int down = shot >> 1;  // shot 2 and 3: one row down
      ExpectMosaic(
          buffer, kWidth, kHeight,
          [&](int c, int r) { return PictureAt(clampTo(c + right, kWidth), clampTo(r + down, kHeight)); }, kStep);
    });
  }
  const PictureFunction thrice = Resampled(kWidth, kHeight, 3 * kWidth, 3 * kHeight);
  {
    SCOPED_TRACE("nine shots");
    TakeCycle(*simulator, 9, 0, transfer, [&](const Bytes& buffer, int shot) {
      const int rowOffset = 2 * (shot / 3);
      const int columnOffset = 2 * (shot % 3);
      ExpectMosaic(
          buffer, kWidth, kHeight,
          [&](int c, int r) {
            return thrice(clampTo(3 * c + columnOffset, 3 * kWidth), clampTo(3 * r + rowOffset, 3 * kHeight));
          },
          kStep);
    });
  }
  {
    SCOPED_TRACE("thirty-six shots");
    for (int cycle = 0; cycle < 4; ++cycle) {
      SCOPED_TRACE(cycle);
      TakeCycle(*simulator, 9, static_cast<uint16_t>(2 + cycle), transfer, [&](const Bytes& buffer, int shot) {
        const int n = 9 * cycle + shot;
        const int y = n / 6;
        const int x = n % 6;
        const int k = y % 3, m = x % 3, by = y / 3, bx = x / 3;
        ExpectMosaic(
            buffer, kWidth, kHeight,
            [&](int j, int i) {
              return thrice(clampTo(3 * (j + bx) + m, 3 * kWidth), clampTo(3 * (i + by) + k, 3 * kHeight));
            },
            kStep);
      });
      if (cycle == 0) RawPicture(kWidth, kHeight, OtherPictureAt, "other.bmp");
    }
  }
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SHIFT_END), VREL_OK);
}

}  // namespace
}  // namespace zq::board::simtest
