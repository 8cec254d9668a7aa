// The CIF3 firmware update on a scripted head: the request's checks, the packets of a whole
// head-program update (skip range included), failures that end the update for good, and the
// start's time-out. The steps run on the test thread, one per head answer, as the task thread
// would run them.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Cif3Support.h"

namespace zq::driver::cif3test {
namespace {

using zq::cif3::UpdateAreaTable;

// Byte i holds (i * 7 + 3) mod 256, so byte 0 is 3, byte 1 is 10 and byte 40 is 27; the bytes
// change from one to the next, so a packet carrying the wrong slice of the image shows up in a
// byte comparison.
std::vector<uint8_t> Image(size_t bytes) {
  std::vector<uint8_t> image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

// The record stores the vector's data pointer and size, so the vector must outlive every use of
// the record.
tagCAM_EST_UPDATE_DATA Record(std::vector<uint8_t>& image, int32_t target) {
  return {kCamUpdateMagic, target, static_cast<uint32_t>(image.size()), image.data()};
}

class Cif3UpdateTest : public Cif3BoardTest {
 protected:
  void SetUp() override {
    Cif3BoardTest::SetUp();
    // Each progress, prepared, writing and failed report lands in log_, which the tests then count
    // and read.
    ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  }
  // Runs steps until the update is over (completed or failed), at most `limit` of them.
  void RunSteps(int limit = 5000) {
    // Stops when m_updateStep is back at 0 (completed), when m_updateFailed is set, or after
    // `limit` steps, so an update that never ends cannot hang the test.
    for (int i = 0; i < limit && camera_->m_updateStep.load() != 0 && !camera_->m_updateFailed.load(); ++i) {
      camera_->ExecUpdateStep();
    }
  }
  std::vector<int64_t> Errors(tagCAM_CALLBACK_ID id) {
    std::vector<int64_t> errors;
    // Keeps only the error field of each logged report with the given callback id, in order.
    for (const auto& r : log_.Of(id)) errors.push_back(r.error);
    return errors;
  }
};

TEST_F(Cif3UpdateTest, HeadProgramWithItsSkipRange) {
  std::vector<uint8_t> image = Image(300);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_MC);
  ASSERT_EQ(camera_->Update(0, &record), 1);
  // The head was off: it is switched on before the head-program start.
  const std::vector<int32_t> first = board_->Instructions();
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], E_INSID_POWER_ON);
  EXPECT_EQ(first[1], E_INSID_UPDATE_START_HEAD);
  // Overwriting the caller's image changes nothing that is sent.
  const std::vector<uint8_t> original = image;
  std::fill(image.begin(), image.end(), 0);
  RunSteps();
  EXPECT_EQ(camera_->m_updateStep.load(), 0);
  EXPECT_FALSE(camera_->m_updateFailed.load());
  // The area code written for a head-program update is 6.
  EXPECT_EQ(board_->LastWords(E_PRMID_UPDATE_AREA), std::vector<uint16_t>({6}));
  const auto packets = board_->Packets();
  // The area spans 0x1F800 bytes from 0x4000, which is 2016 packets of 64 bytes; the skip range
  // 0xC000 to 0x14000 (0x8000 bytes, 512 packets) is left out, giving 1504 packets, 512 before it
  // and 992 after it.
  ASSERT_EQ(packets.size(), 1504u);
  uint32_t expected = 0x4000;
  for (const auto& packet : packets) {
    ASSERT_EQ(packet.address, expected);
    ASSERT_EQ(packet.bytes.size(), 64u);
    expected += 64;
    // Once the address reaches the start of the skip range, the next packet must start at its end,
    // 0x14000.
    if (expected == 0xC000) expected = 0x14000;
  }
  EXPECT_EQ(packets[511].address, 0xBFC0u);
  EXPECT_EQ(packets[512].address, 0x14000u);
  EXPECT_EQ(packets.back().address, 0x4000u + 0x1F800u - 64u);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 64, packets[0].bytes.begin()));
  EXPECT_TRUE(std::equal(original.begin() + 64, original.begin() + 128, packets[1].bytes.begin()));
  // Packet 4 covers image bytes 256 to 319, so its index 44 is offset 300, the first byte after
  // the 300-byte image.
  EXPECT_EQ(packets[4].bytes[300 - 256], 0xFF);  // past the image: 0xFF
  EXPECT_EQ(board_->LastWords(E_PRMID_UPDATE_END), std::vector<uint16_t>({1}));
  // One report per packet plus a closing report of 100 gives 1505.
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_UPDATE_PROGRESS, 1505));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_PREPARED), 1u);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_WRITING), 1u);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_FAILED), 0u);
  const auto progress = log_.Of(kCAM_CALLBACK_UPDATE_PROGRESS);
  EXPECT_EQ(progress.front().value, 1u);
  uint64_t last = 0;
  // Every report but the last is non-decreasing and at most 99, so only the closing report reaches
  // 100.
  for (size_t i = 0; i + 1 < progress.size(); ++i) {
    EXPECT_GE(progress[i].value, last);
    EXPECT_LE(progress[i].value, 99u);
    last = progress[i].value;
  }
  EXPECT_EQ(progress.back().value, 100u);
}

TEST_F(Cif3UpdateTest, MalformedRecordsSendNothing) {
  std::vector<uint8_t> image = Image(64);
  struct Case {
    const char* what;
    tagCAM_EST_UPDATE_DATA record;
    bool null;
  };
  const Case cases[] = {
      {"null record", {}, true},
      {"null data", {kCamUpdateMagic, 1, 64, nullptr}, false},
      {"wrong magic", {kCamUpdateMagic + 1, 1, 64, image.data()}, false},
      {"target 3", {kCamUpdateMagic, 3, 64, image.data()}, false},
      {"target 11", {kCamUpdateMagic, 11, 64, image.data()}, false},
      {"target -1", {kCamUpdateMagic, -1, 64, image.data()}, false},
      {"length over the area", {kCamUpdateMagic, 0, UpdateAreaTable[0].size + 1, image.data()}, false},
      {"length 0", {kCamUpdateMagic, 1, 0, image.data()}, false},
  };
  for (const Case& c : cases) {
    const size_t calls = board_->Calls();
    tagCAM_EST_UPDATE_DATA record = c.record;
    EXPECT_EQ(camera_->Update(0, c.null ? nullptr : &record), 0) << c.what;
    EXPECT_EQ(camera_->ErrorCode(), kCAM_EST_INVALID_UPDATE_DATA) << c.what;
    // The call count is unchanged, so every one of these checks runs before the board is touched.
    EXPECT_EQ(board_->Calls(), calls) << c.what;
  }
  // The length of the whole area is accepted.
  std::vector<uint8_t> whole = Image(UpdateAreaTable[0].size);
  tagCAM_EST_UPDATE_DATA record = Record(whole, 0);
  // With the data accepted, the request fails on its first argument instead: mode 1 is refused
  // with kCAM_WRONG_SYNCHRONIZED_MODE.
  EXPECT_EQ(camera_->Update(1, &record), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_WRONG_SYNCHRONIZED_MODE);
}

TEST_F(Cif3UpdateTest, StateAndStatusRefusals) {
  std::vector<uint8_t> image = Image(64);
  tagCAM_EST_UPDATE_DATA board = Record(image, kCAM_EST_UPDATE_FPGA1);
  tagCAM_EST_UPDATE_DATA head = Record(image, kCAM_EST_UPDATE_TG);
  // A board component needs the head off; a powered head refuses it.
  board_->SetStatus(kHeadOn);
  EXPECT_EQ(camera_->Update(0, &board), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
  // Moving to the powered-on state is refused for a board component even when the head reports
  // off.
  camera_->SetState(kCamStatePoweredOn);
  board_->SetStatus(kHeadOff);
  EXPECT_EQ(camera_->Update(0, &board), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
  camera_->SetState(kCamStateIdle);
  // A head component is refused in the idle state.
  EXPECT_EQ(camera_->Update(0, &head), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
  camera_->SetState(kCamStatePoweredOff);
  // A status with an extra bit on top of kHeadOff is refused as well, even in the powered-off
  // state.
  board_->SetStatus(kHeadOff | 0x0010);
  EXPECT_EQ(camera_->Update(0, &head), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
  // Not one of these refusals sent an instruction to the board.
  EXPECT_TRUE(board_->Instructions().empty());
}

TEST_F(Cif3UpdateTest, AChecksumOffByOneEndsTheUpdateForGood) {
  std::vector<uint8_t> image = Image(128);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_MC);
  ASSERT_EQ(camera_->Update(0, &record), 1);
  camera_->ExecUpdateStep();  // area code, prepare
  camera_->ExecUpdateStep();  // first packet
  // The board answers the next packet with a checksum error, so the third step fails.
  board_->checksumError = 1;
  camera_->ExecUpdateStep();
  EXPECT_TRUE(camera_->m_updateFailed.load());
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_UPDATE_FAILED, 1));
  EXPECT_EQ(Errors(kCAM_CALLBACK_UPDATE_FAILED), std::vector<int64_t>({kCAM_CAMERA_ROM_WRITE_ERROR}));
  // On failure the update mode is left: the status bit is cleared and the last instruction sent is
  // E_INSID_UPDATE_END.
  EXPECT_EQ(board_->Status() & kStatusUpdateMode, 0);
  EXPECT_EQ(board_->Instructions().back(), E_INSID_UPDATE_END);
  // Late messages run no step; a new update is refused.
  const size_t calls = board_->Calls();
  camera_->ExecUpdateStep();
  EXPECT_EQ(board_->Calls(), calls);
  EXPECT_EQ(camera_->Update(0, &record), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
  // The failure is reported once; the late step and the refused request add no second failed
  // report.
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_FAILED), 1u);
}

TEST_F(Cif3UpdateTest, AnAreaThatIsNotPreparedFails) {
  // The board reports the area as not prepared, so the update fails with an erase error before any
  // packet is sent.
  board_->prepareState = 3;
  std::vector<uint8_t> image = Image(128);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_TG);
  ASSERT_EQ(camera_->Update(0, &record), 1);
  camera_->ExecUpdateStep();
  camera_->ExecUpdateStep();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_UPDATE_FAILED, 1));
  EXPECT_EQ(Errors(kCAM_CALLBACK_UPDATE_FAILED), std::vector<int64_t>({kCAM_CAMERA_ROM_ERASE_ERROR}));
  EXPECT_TRUE(board_->Packets().empty());
}

TEST_F(Cif3UpdateTest, AFailingEndIsReported) {
  // Every packet is sent, but the board refuses the end instruction.
  board_->instructionResults[E_INSID_UPDATE_END] = VREL_INVALID_ARG;
  std::vector<uint8_t> image = Image(128);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_MC);
  ASSERT_EQ(camera_->Update(0, &record), 1);
  RunSteps();
  // All 1504 packets go out before the failing end.
  EXPECT_EQ(board_->Packets().size(), 1504u);
  EXPECT_TRUE(camera_->m_updateFailed.load());
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_UPDATE_FAILED, 1));
  EXPECT_NE(Errors(kCAM_CALLBACK_UPDATE_FAILED)[0], kCAM_NO_ERROR);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_PROGRESS), 1504u);  // no 100
}

TEST_F(Cif3UpdateTest, AStartWithoutItsMessageTimesOut) {
  std::vector<uint8_t> image = Image(128);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FPGA1);
  // With no notification the start message never arrives, so Update waits for it until it times
  // out.
  board_->notify = nullptr;
  {
    RunningClock clock;
    EXPECT_EQ(camera_->Update(0, &record), 0);
    // Update blocks for at least 10000 units of RunningClock before it gives up.
    EXPECT_GE(clock.Elapsed(), 10000u);
  }
  EXPECT_EQ(camera_->ErrorCode(), kCAM_COM_TIMEOUT);
  // After the time-out the driver still sends the end instruction after the start.
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>({E_INSID_UPDATE_START, E_INSID_UPDATE_END}));
  // A late start message runs nothing, and the object takes no new update.
  const size_t calls = board_->Calls();
  camera_->ExecUpdateStep();
  EXPECT_EQ(board_->Calls(), calls);
  // The head now reports off, yet the request is refused, so the refusal comes from the failed
  // update and not from the status.
  board_->SetStatus(kHeadOff);
  EXPECT_EQ(camera_->Update(0, &record), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
}

TEST_F(Cif3UpdateTest, ARefusedStartInstruction) {
  board_->instructionResults[E_INSID_UPDATE_START] = VREL_INVALID_ARG;
  std::vector<uint8_t> image = Image(128);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FPGA1);
  EXPECT_EQ(camera_->Update(0, &record), 0);
  EXPECT_NE(camera_->ErrorCode(), kCAM_NO_ERROR);
  // The step stays at 1, the start step, with the failed flag set.
  EXPECT_EQ(camera_->m_updateStep.load(), 1);
  EXPECT_TRUE(camera_->m_updateFailed.load());
}

}  // namespace
}  // namespace zq::driver::cif3test
