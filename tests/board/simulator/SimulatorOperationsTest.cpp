// The board operations on the register map: writes and their refusals, reads, the camera error,
// time-outs, names and versions, board registers, instructions and the capture state, LUTs and the
// status word after a held error.
#include <cstring>

#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Id and Ins cast plain numbers to the enum types so the tests can use ids with no named
// enumerator, including -1 and values past the end.
tagE_PRMID Id(int id) { return static_cast<tagE_PRMID>(id); }
tagE_INSID Ins(int id) { return static_cast<tagE_INSID>(id); }

class SimulatorOperationsTest : public SimulatorTest {};

// A plain write stores the bytes under the parameter's read code and resizes the entry to the byte
// count, so an odd count stores an odd number of bytes.
TEST_F(SimulatorOperationsTest, WriteStoresUnderTheReadCodeWithExactlyTheWrittenBytes) {
  TestSimulator simulator;
  uint16_t words[3] = {0x0201, 0x0403, 0x0605};
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_FOCUS_AREA, words, 6), VREL_OK);  // focus region, code 0x0401
  // The words are stored as their bytes in memory, so 0x0201 becomes 01 02 in this little-endian
  // layout.
  EXPECT_EQ(Register(0x0401), (Bytes{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_FOCUS_AREA, words, 3), VREL_OK);  // shorter: the entry shrinks
  EXPECT_EQ(Register(0x0401), (Bytes{1, 2, 3}));
  // The monochrome bank of ZQ20 has keys of its own.
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_MONO_LV_BINNING, words, 2), VREL_OK);
  // 0x2601 is 0x0601 with 0x2000 added, the same code DetectRegID returns once ZQ20 has switched
  // to its mono kind.
  EXPECT_EQ(Register(0x2601), (Bytes{1, 2}));
}

// One refused write: the id cast to tagE_PRMID, whether the indexed overload with index 0 is used,
// and the result it must return.
struct Refusal {
  int id;
  bool indexed;
  tagVRELRESULT result;
};

// Each refused write must leave the map's entry count, the status word 0x0000 and id 93's register
// 0x070C unchanged, so a refusal neither creates entries nor posts a status.
TEST_F(SimulatorOperationsTest, RefusedWritesStoreNothing) {
  const Refusal cases[] = {
      {93, false, VREL_NOT_SUPPORTED},  // write code 0x170C through the plain write
      {176, false, VREL_INVALID_ARG},  {176, true, VREL_INVALID_ARG}, {-1, false, VREL_INVALID_ARG},
      {2, false, VREL_INVALID_ARG},    {2, true, VREL_INVALID_ARG},   // no write code
      {39, false, VREL_INVALID_ARG},   {39, true, VREL_INVALID_ARG},  // no write code or instruction
      {55, true, VREL_INVALID_ARG},    {56, true, VREL_INVALID_ARG},  // LUTs through the indexed write
      {57, true, VREL_INVALID_ARG},    {58, true, VREL_INVALID_ARG},
  };
  SetKey("Board", "ZQ13");
  TestSimulator simulator;
  for (const Refusal& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + (c.indexed ? " indexed" : " plain"));
    const size_t before = TestSimulator::Registers().Count();
    const Bytes status = Register(0x0000);
    const Bytes id93 = Register(0x070C);
    uint16_t word = 0x7777;
    const tagVRELRESULT result = c.indexed ? simulator.SetCameraParam(Id(c.id), &word, 2, uint16_t{0})
                                           : simulator.SetCameraParam(Id(c.id), &word, 2);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(TestSimulator::Registers().Count(), before);
    EXPECT_EQ(Register(0x0000), status);
    EXPECT_EQ(Register(0x070C), id93);
  }
  // Id 93 through the indexed write is stored like any other.
  uint16_t word = 0x0005;
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_SHIFT_PATTERN, &word, 2, uint16_t{0}), VREL_OK);
  // 5 is stored as 05 00 under 0x070C, the code the plain write refused.
  EXPECT_EQ(Register(0x070C), (Bytes{5, 0}));
}

// Null buffers, negative sizes, a zero-byte status write and null out-pointers each return
// VREL_INVALID_ARG.
TEST_F(SimulatorOperationsTest, BadBuffersAreRefusedWithoutChange) {
  TestSimulator simulator;
  uint16_t word = 1;
  int32_t bytes = 2;
  const Bytes before = Register(0x0401);
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_FOCUS_AREA, nullptr, 2), VREL_INVALID_ARG);
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_FOCUS_AREA, &word, -2), VREL_INVALID_ARG);
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_FOCUS_AREA, nullptr, 2, uint16_t{0x2000}), VREL_INVALID_ARG);
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_STATUS, &word, 0), VREL_INVALID_ARG);  // status write without a word
  EXPECT_EQ(simulator.GetCameraParam(E_PRMID_FOCUS_AREA, nullptr, &bytes), VREL_INVALID_ARG);
  EXPECT_EQ(simulator.GetCameraParam(E_PRMID_FOCUS_AREA, &word, nullptr), VREL_INVALID_ARG);
  bytes = -4;
  EXPECT_EQ(simulator.GetCameraParam(E_PRMID_FOCUS_AREA, &word, &bytes), VREL_INVALID_ARG);
  EXPECT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, nullptr, &bytes, uint16_t{0x2000}), VREL_INVALID_ARG);
  EXPECT_EQ(simulator.GetCameraError(nullptr), VREL_INVALID_ARG);
  EXPECT_EQ(Register(0x0401), before);
  // Present being false shows that none of the refused calls created even an empty entry, which
  // the Register comparison alone would not show.
  EXPECT_FALSE(Present(0x0401));
}

// Reads share the write bound: -1 and 176 fall outside it, as in the refusal table.
TEST_F(SimulatorOperationsTest, ReadRefusals) {
  TestSimulator simulator;
  uint16_t words[4] = {};
  int32_t bytes = 2;
  for (int id : {-1, 176, 38, 45, 50}) {  // out of range, or no read code
    SCOPED_TRACE(id);
    EXPECT_EQ(simulator.GetCameraParam(Id(id), words, &bytes), VREL_INVALID_ARG);
  }
}

// A read longer than the entry zero-extends both the caller's buffer and the stored entry:
// AE_AMPLITUDE holds 32 32, and an 8-byte read leaves its entry 8 bytes long.
TEST_F(SimulatorOperationsTest, ShortEntriesReadZeroExtendedAndKeepTheZeros) {
  TestSimulator simulator;
  uint16_t words[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  int32_t bytes = 8;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_AE_AMPLITUDE, words, &bytes), VREL_OK);  // entry 32 32
  // The returned count stays at the 8 bytes asked for, not the entry's former 2.
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(words[0], 0x3232);
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[3], 0);
  EXPECT_EQ(Register(0x0104), (Bytes{0x32, 0x32, 0, 0, 0, 0, 0, 0}));
  // An absent entry is created and reads as zeros.
  words[0] = 0xFFFF;
  bytes = 2;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_SIA_SIZE, words, &bytes), VREL_OK);
  EXPECT_EQ(words[0], 0);
  // SIA_SIZE's entry 0x0700 now exists as two zero bytes.
  EXPECT_EQ(Register(0x0700), (Bytes{0, 0}));
  // An odd count copies exactly that many bytes.
  words[0] = 0xFFFF;
  bytes = 1;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_AE_AMPLITUDE, words, &bytes), VREL_OK);
  // Only the low byte is copied: 0x32 replaces the low byte of 0xFFFF, giving 0xFF32.
  EXPECT_EQ(words[0], 0xFF32);
}

TEST_F(SimulatorOperationsTest, IndexedWriteReplacesTheWholeEntry) {
  TestSimulator simulator;
  uint16_t first[4] = {1, 2, 3, 4};
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, first, 8), VREL_OK);
  uint16_t second = 0xABCD;
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, &second, 2, uint16_t{10}), VREL_OK);
  // After the 8-byte write, the 2-byte indexed write leaves 0x000A exactly two bytes long: 0xABCD
  // stored as CD AB.
  EXPECT_EQ(Register(0x000A), (Bytes{0xCD, 0xAB}));
  // The status word through the indexed write is stored and posts nothing.
  uint16_t status = 10;
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_STATUS, &status, 2, uint16_t{0}), VREL_OK);
  EXPECT_EQ(Register(0x0000), (Bytes{10, 0}));
}

// GetCameraError returns the stored 0x0123 and then sets register 0x0001 to two zero bytes, so the
// second call reports 0.
TEST_F(SimulatorOperationsTest, CameraErrorIsReturnedOnceThenZero) {
  TestSimulator simulator;
  uint16_t error = 0x0123;
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &error, 2), VREL_OK);
  int32_t value = -1;
  EXPECT_EQ(simulator.GetCameraError(&value), VREL_OK);
  EXPECT_EQ(value, 0x0123);
  EXPECT_EQ(Register(0x0001), (Bytes{0, 0}));
  value = -1;
  EXPECT_EQ(simulator.GetCameraError(&value), VREL_OK);
  EXPECT_EQ(value, 0);
}

// The accepted range is 0 to 30000 ms inclusive; 30001 and -1 are refused and leave the last
// accepted value, 0, in place.
TEST_F(SimulatorOperationsTest, TimeOutLimits) {
  TestSimulator simulator;
  const struct {
    int32_t ms;
    tagVRELRESULT result;
  } cases[] = {{30000, VREL_OK}, {0, VREL_OK}, {30001, VREL_INVALID_ARG}, {-1, VREL_INVALID_ARG}};
  for (const auto& c : cases) {
    EXPECT_EQ(simulator.SetTimeOut(c.ms), c.result) << c.ms;
  }
  int32_t ms = 0;
  EXPECT_EQ(simulator.GetTimeOut(&ms), VREL_OK);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(simulator.GetTimeOut(nullptr), VREL_INVALID_ARG);
  ASSERT_EQ(simulator.Initialize(0, nullptr), VREL_OK);
  EXPECT_EQ(simulator.GetTimeOut(&ms), VREL_OK);
  // Initialize sets the time-out to 500 ms, overriding the 0 set before it.
  EXPECT_EQ(ms, 500);
  // A second Initialize is refused with VREL_NOT_SUPPORTED.
  EXPECT_EQ(simulator.Initialize(0, nullptr), VREL_NOT_SUPPORTED);
}

TEST_F(SimulatorOperationsTest, NamesLevelsAndVersions) {
  TestSimulator simulator;
  char name[64] = {};
  // "CCameraBoardZQSimulator" is 23 characters, so 24 bytes are needed to hold the terminator; a
  // size of 23, a size of 0 or a null buffer each return 0.
  EXPECT_EQ(simulator.GetVirtualName(name, 23), 0);
  EXPECT_EQ(simulator.GetVirtualName(name, 0), 0);
  EXPECT_EQ(simulator.GetVirtualName(nullptr, 64), 0);
  EXPECT_EQ(simulator.GetVirtualName(name, 24), 1);
  EXPECT_STREQ(name, "CCameraBoardZQSimulator");
  EXPECT_EQ(simulator.GetVirtualLevel(), E_VIRTUAL_LEVEL_SIMULATOR);

  char sys[9] = {};
  EXPECT_EQ(simulator.GetSysVersion(sys), VREL_OK);
  EXPECT_STREQ(sys, "2.3.14.1");
  char version[32] = {};
  ASSERT_EQ(simulator.GetVersion(version), VREL_OK);
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Only the four-part numeric form of the version is checked, not its values.
  EXPECT_EQ(std::sscanf(version, "%u.%u.%u.%u", &a, &b, &c, &d), 4) << version;
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  EXPECT_EQ(simulator.GetFPGAConfigurationStatus(&status), VREL_OK);
  EXPECT_EQ(status, E_CONFIGSTATUS_CONFIGURED);
  EXPECT_EQ(simulator.CompleteAsynchronous(), VREL_OK);
}

// Registers address a byte image of kBoardMemoryBytes in 32-bit words; offset + 4 × count, plus
// 4096 for space 2, must stay within the image.
TEST_F(SimulatorOperationsTest, RegistersAddressTheMemoryImageWithinItsBounds) {
  TestSimulator simulator;
  const uint32_t last = CCameraBoardZQSimulator::kBoardMemoryBytes - 4;
  uint32_t value = 0xCAFEF00D;
  EXPECT_EQ(simulator.WriteRegister(static_cast<tagVREL_SPACE>(0), last, 1, &value), VREL_OK);
  uint32_t read = 0;
  EXPECT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(0), last, 1, &read), VREL_OK);
  EXPECT_EQ(read, 0xCAFEF00Du);
  const struct {
    int space;
    uint32_t offset;
    uint32_t count;
  } outside[] = {
      {0, last + 1, 1}, {0, last, 2},       {2, last - 4095, 1},  // space 2 adds 4096
      {0, 0, 0x40001},  {0, 0xFFFFFFFC, 1}, {0, 4, 0xFFFFFFFF},
  };
  for (const auto& c : outside) {
    SCOPED_TRACE(std::to_string(c.space) + "/" + std::to_string(c.offset) + "/" + std::to_string(c.count));
    uint32_t values[2] = {1, 2};
    EXPECT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(c.space), c.offset, c.count, values), VREL_INVALID_ARG);
    // A refused read leaves the caller's buffer untouched.
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(simulator.WriteRegister(static_cast<tagVREL_SPACE>(c.space), c.offset, c.count, values),
              VREL_INVALID_ARG);
  }
  EXPECT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(0), 0, 1, nullptr), VREL_INVALID_ARG);
  // A zero count with a null buffer succeeds, so the null check applies only when there is
  // something to copy.
  EXPECT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(0), 0, 0, nullptr), VREL_OK);
  // The refused writes above left the last word as it was written.
  EXPECT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(0), last, 1, &read), VREL_OK);
  EXPECT_EQ(read, 0xCAFEF00Du);
  // After Exit the image is gone.
  EXPECT_EQ(simulator.Exit(), VREL_OK);
  // After Exit, VREL_NOT_READY rather than VREL_INVALID_ARG shows that the image itself is gone.
  EXPECT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(0), 0, 1, &read), VREL_NOT_READY);
}

// --- Instructions and the capture state ---

TEST_F(SimulatorOperationsTest, InstructionsOutsideTheRangeAreRefused) {
  TestSimulator simulator;
  for (int id : {-1, 0, 7, 71, 1000}) {
    EXPECT_EQ(simulator.InstructCamera(Ins(id)), VREL_INVALID_ARG) << id;
  }
  // An instruction without an effect is accepted.
  EXPECT_EQ(simulator.InstructCamera(E_INSID_READ_PARAM), VREL_OK);
}

// LV_START sets capture mode 0, adds one to the start count, resets the live frame number to 1 and
// resets the static frame marker to 0.
TEST_F(SimulatorOperationsTest, CaptureInstructionsSetTheCaptureState) {
  TestSimulator simulator;
  simulator.m_nLiveFrameNumber.store(7);
  TestSimulator::FrameMarker().store(99);
  ASSERT_EQ(simulator.InstructCamera(E_INSID_LV_START), VREL_OK);  // live start
  EXPECT_EQ(simulator.m_nCaptureMode.load(), 0);
  EXPECT_EQ(simulator.m_lStartCount.load(), 1);
  EXPECT_EQ(simulator.m_nLiveFrameNumber.load(), 1);
  EXPECT_EQ(TestSimulator::FrameMarker().load(), 0u);

  TestSimulator::ShotGate().store(1);
  ASSERT_EQ(simulator.InstructCamera(E_INSID_SIA_SINGLE_CAPTURE), VREL_OK);  // still start closes the gate
  EXPECT_EQ(simulator.m_nCaptureMode.load(), 1);
  EXPECT_EQ(TestSimulator::ShotGate().load(), 0);
  EXPECT_EQ(simulator.m_lStartCount.load(), 2);

  ASSERT_EQ(simulator.InstructCamera(E_INSID_SIA_SINGLE_TRANSFER), VREL_OK);  // still start with the gate open
  EXPECT_EQ(TestSimulator::ShotGate().load(), 1);
  EXPECT_EQ(simulator.m_lStartCount.load(), 3);

  ASSERT_EQ(simulator.InstructCamera(E_INSID_SIA_SHIFT_CAPTURE), VREL_OK);  // trigger still
  EXPECT_EQ(simulator.m_bTriggerCapture.load(), 1);
  EXPECT_EQ(TestSimulator::ShotGate().load(), 0);

  // Each stop instruction sets the stop flag and the part-transfer-done flag and zeroes the start
  // count whatever its value; both flags are cleared before each one, so every instruction is
  // shown to set them itself.
  for (tagE_INSID stop : {E_INSID_SIA_SINGLE_END, E_INSID_SIA_TRANSFER_ABORT, E_INSID_SIA_SHIFT_END}) {
    simulator.m_bStopCapture.store(0);
    simulator.m_bPartTransferDone.store(0);
    simulator.m_lStartCount.store(5);
    ASSERT_EQ(simulator.InstructCamera(stop), VREL_OK);
    EXPECT_EQ(simulator.m_bStopCapture.load(), 1) << stop;
    EXPECT_EQ(simulator.m_bPartTransferDone.load(), 1) << stop;
    EXPECT_EQ(simulator.m_lStartCount.load(), 0) << stop;
  }
  simulator.m_bPartTransferDone.store(0);
  ASSERT_EQ(simulator.InstructCamera(E_INSID_SIA_SHIFT_PART_TAKEN), VREL_OK);
  EXPECT_EQ(simulator.m_bPartTransferDone.load(), 1);
}

// StartScan adds one to the start count, StopScan zeroes it, and ReadData records the caller's
// buffer in m_pFrameBuffer; the remaining calls only have to accept their arguments.
TEST_F(SimulatorOperationsTest, ScanOperationsCountStartsAndKeepTheBuffer) {
  TestSimulator simulator;
  EXPECT_EQ(simulator.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  EXPECT_EQ(simulator.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  EXPECT_EQ(simulator.m_lStartCount.load(), 2);
  char buffer[16];
  // A null second argument and a zero count still record the buffer.
  EXPECT_EQ(simulator.ReadData(buffer, nullptr, 0), VREL_OK);
  EXPECT_EQ(simulator.m_pFrameBuffer.load(), static_cast<void*>(buffer));
  EXPECT_EQ(simulator.StopScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  EXPECT_EQ(simulator.m_lStartCount.load(), 0);
  EXPECT_EQ(simulator.PrepareToScan(VRELMSG_AD_DATA_READY, 4096, 1, 0, 0, 1, 0), VREL_OK);
  EXPECT_EQ(simulator.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
  EXPECT_EQ(simulator.SetCallbackCondition(static_cast<tagVREL_PERMITION>(0), VRELMSG_AD_DATA_READY, 0, 0), VREL_OK);
}

// --- Writes with side effects ---

TEST_F(SimulatorOperationsTest, TestSettingAndUpdateAddresses) {
  TestSimulator simulator;
  uint16_t test[2] = {3, 0};
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  EXPECT_EQ(simulator.m_nTestPath.load(), 3);
  test[0] = 256;
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  EXPECT_EQ(simulator.m_bLnkNotifyOff.load(), 1);
  EXPECT_EQ(simulator.m_nTestPath.load(), 3);
  // 0 clears the link state and the test path.
  uint8_t link[4] = {9, 9, 9, 9};
  TestSimulator::Registers().Store(0x0901, link, 4);
  test[0] = 0;
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  EXPECT_EQ(simulator.m_bLnkNotifyOff.load(), 0);
  EXPECT_EQ(simulator.m_nTestPath.load(), 0);
  // Mode 0 also zeroes bytes 1 and 2 of 0x0901 and keeps bytes 0 and 3, so 09 09 09 09 becomes 09
  // 00 00 09.
  EXPECT_EQ(Register(0x0901), (Bytes{9, 0, 0, 9}));

  uint16_t high[2] = {0x0039, 2};
  // The address write's first word becomes the high half of the flash address, and MEMORY_DATA's
  // word supplies the low half: 0x0039 and 0xFFFF give 0x0039FFFF. The test path ends as 2, the
  // address write's second word.
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_MEMORY_ADDRESS, high, 4), VREL_OK);
  uint16_t low = 0xFFFF;
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_MEMORY_DATA, &low, 2), VREL_OK);
  EXPECT_EQ(simulator.m_dwFlashAddress.load(), 0x0039FFFFu);
  EXPECT_EQ(simulator.m_nTestPath.load(), 2);
  uint16_t rom[2] = {0x1234, 0xABCD};
  // 0x1234 is the low half, and the low four bits of 0xABCD (0xD) go above it: 0xD << 16 | 0x1234
  // = 0xD1234.
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_CPU_ADDRESS, rom, 4), VREL_OK);
  EXPECT_EQ(simulator.m_dwCPURomAddress.load(), 0xD1234u);

  // The read windows answer one word whatever the count; before any update they read 0.
  uint16_t words[2] = {0x1111, 0x2222};
  int32_t bytes = 4;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_MEMORY_DATA, words, &bytes), VREL_OK);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 0x2222);
  bytes = 1;
  // A 1-byte count is too short for the single word and is refused.
  EXPECT_EQ(simulator.GetCameraParam(E_PRMID_CPU_DATA, words, &bytes), VREL_INVALID_ARG);
}

TEST_F(SimulatorOperationsTest, LutTablesAreKeptAndDerived) {
  SetKey("Board", "ZQ11");
  TestSimulator simulator;
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_LUT_GREEN, table.data(), 8192), VREL_OK);
  // ZQ11: entry k = word 16k >> 2.
  EXPECT_EQ(simulator.m_pLut[1][1], 4);
  EXPECT_EQ(simulator.m_pLut[1][10], 40);
  EXPECT_EQ(simulator.m_pLutBoosted[10], 44);
  std::vector<uint16_t> read(4096, 0xFFFF);
  int32_t bytes = 20000;  // cut to 8192
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_LUT_GREEN, read.data(), &bytes), VREL_OK);
  EXPECT_EQ(bytes, 8192);
  EXPECT_EQ(read, table);
  // A short write copies only what was written.
  uint16_t shortTable[2] = {0x5555, 0x6666};
  // A 4-byte write replaces only words 0 and 1 of the kept table, so word 2 still holds 2 from the
  // full write.
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_LUT_GREEN, shortTable, 4), VREL_OK);
  bytes = 6;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_LUT_GREEN, read.data(), &bytes), VREL_OK);
  EXPECT_EQ(read[0], 0x5555);
  EXPECT_EQ(read[1], 0x6666);
  EXPECT_EQ(read[2], 2);
}

TEST_F(SimulatorOperationsTest, ZQ10LutFillsHalfTheStoreAndTakesEveryEighthWord) {
  TestSimulator simulator;  // ZQ10
  std::vector<uint16_t> table(4096, 0x0400);
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_LUT_RED, table.data(), 8192), VREL_OK);
  EXPECT_EQ(simulator.m_pLutRaw[0][4095], 0x04);
  EXPECT_EQ(simulator.m_pLutRaw[0][4096], 0x00);
  // 0x0400 >> 2 = 0x100, whose low 8 bits are 0.
  EXPECT_EQ(simulator.m_pLut[0][255], 0x00);  // 0x0400 >> 2, kept to 8 bits
}

// One row: the error passed to SetCameraStatus, the status bytes stored first, and the bytes
// expected afterwards.
struct HeldErrorCase {
  int32_t error;
  Bytes before;
  Bytes after;
};

TEST_F(SimulatorOperationsTest, HeldErrorChangesTheStatusWord) {
  TestSimulator simulator;
  // Worked bits: error 0 turns 0x63 into 0xEB (bits 3 and 7 set) and keeps the third byte; 33
  // clears bit 0; 78 and 82 clear bit 6; 83 clears bit 7; 86 and 87 set bit 1 of the second byte;
  // 5 turns 0x61 into 0x6D (bits 2 and 3 set); and a one-byte status grows to two bytes so that
  // its second byte can be set.
  const HeldErrorCase cases[] = {
      {0, {0x63, 0x00, 0x07}, {0xEB, 0x00, 0x07}},
      {33, {0xFF, 0x00}, {0xFE, 0x00}},
      {78, {0xFF, 0x00}, {0xBF, 0x00}},
      {82, {0xFF, 0x00}, {0xBF, 0x00}},
      {83, {0xFF, 0x00}, {0x7F, 0x00}},
      {86, {0x00, 0x00}, {0x00, 0x02}},
      {87, {0x00, 0x01}, {0x00, 0x03}},
      {5, {0x61, 0x00}, {0x6D, 0x00}},
      {86, {0x01}, {0x01, 0x02}},
  };
  for (const HeldErrorCase& c : cases) {
    SCOPED_TRACE(c.error);
    // Storing the before bytes resets the entry to that exact length, so each row starts from its
    // own status.
    TestSimulator::Registers().Store(0x0000, c.before.data(), c.before.size());
    simulator.SetCameraStatus(c.error);
    EXPECT_EQ(Register(0x0000), c.after);
  }
}

// On ZQ20, DetectRegID leaves 0x0601 as it is until the mono init has run; afterwards the kind is
// kBoardKindZQ20Mono, the code maps to 0x2601, and IsPendrix still reports 1.
TEST_F(SimulatorOperationsTest, SensorBankFollowsTheBoardKind) {
  SetKey("Board", "ZQ20");
  TestSimulator simulator;
  EXPECT_EQ(simulator.DetectRegID(0x0601), 0x0601);
  ASSERT_EQ(simulator.Initialize(0, nullptr), VREL_OK);
  // The registered callback lets WaitFor(1) block until the mono init has delivered one
  // notification.
  ASSERT_EQ(simulator.RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
  ASSERT_EQ(simulator.InstructCamera(E_INSID_INIT_CAMERA_MONO), VREL_OK);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(simulator.CurrentBoardKind(), CCameraBoardZQSimulator::kBoardKindZQ20Mono);
  EXPECT_EQ(simulator.DetectRegID(0x0601), 0x2601);
  EXPECT_EQ(simulator.IsPendrix(), 1);
}

}  // namespace
}  // namespace zq::board::simtest
