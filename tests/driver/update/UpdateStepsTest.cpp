// The firmware update of the ZQ11 and ZQ12 on a scripted head: the request's refusals (nothing
// reaches the head), packet sizes, checksums and the bytes the head receives, resends, progress,
// failures and what follows them, and the ZQ12's acknowledgements. The steps run on the test
// thread, one call a head notification; the waits run on a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "UpdateSupport.h"
#include "platform/Clock.h"

namespace zq::driver::update {
namespace {

using bringup::BoardSlot;
using bringup::Report;
using bringup::ReportLog;

// Each model gets a fresh camera wired to a scripted UpdateHeadBoard through a BoardSlot, with its
// reports collected in a ReportLog; members are public so the lambdas of the failure table can
// reach them.
template <typename Camera>
class UpdateStepsTest : public bringup::SimulatorTest {
 public:  // the table of failures reaches the fixture from its lambdas
  void SetUp() override {
    SimulatorTest::SetUp();
    log_ = std::make_unique<ReportLog>();
    // board_ stays a plain pointer after it is handed to the slot, so tests can script the head's
    // answers and read what it received.
    board_ = new UpdateHeadBoard(&fate_);
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = std::make_unique<Camera>();
    // The camera must be initialized before a callback can be registered.
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, log_.get()), 1);
    // Update refuses a camera in the idle state, so every test starts from powered off.
    camera_->SetState(kCamStatePoweredOff);
    // Only the ZQ12 gets acknowledgements from the head; NoStartAcknowledgementInTenSecondsFails
    // clears this to make its start fail.
    if constexpr (std::is_same_v<Camera, UpdateZQ12>) board_->acknowledgeTo = camera_.get();
  }
  void TearDown() override {
    // The camera is destroyed first, while its board is still in the slot.
    camera_.reset();
    slot_.reset();
    SimulatorTest::TearDown();
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }
  // The next case of a table on the same camera: no update, a fresh head and a fresh report log
  // (the earlier ones stay alive for reports still on their way).
  void NextCase() {
    // Waits for the previous case's reports first, so none of them arrives in the new log.
    Delivered();
    // Resets the update step and the failed flag directly, so the next Update is not refused as a
    // running or ended update.
    camera_->m_updateStep.store(CCameraZQ::E_UPDATE_STEP_NONE);
    camera_->m_updateFailed.store(false);
    camera_->SetState(kCamStatePoweredOff);
    board_->ResetHead();
    earlierLogs_.push_back(std::move(log_));
    log_ = std::make_unique<ReportLog>();
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, log_.get()), 1);
  }

  // Runs the prepare step (its 6 s wait on a manual clock).
  void RunPrepare() {
    // Precondition: Update has just put the camera into the prepare step.
    ASSERT_EQ(camera_->UpdateStep(), CCameraZQ::E_UPDATE_STEP_PREPARE);
    zq::platform::ManualClock clock;
    std::atomic<bool> done{false};
    // ExecUpdateStep blocks in the 6 s wait, which only a manual clock advance ends, so it runs on
    // its own thread while this one advances 100 ms per real millisecond, about 60 advances in
    // all.
    std::thread step([&] {
      camera_->ExecUpdateStep();
      done.store(true);
    });
    while (!done.load()) {
      clock.Advance(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    step.join();
  }
  // Starts an update of image and runs it to the prepared state.
  void StartAndPrepare(std::vector<uint8_t>& image, int32_t target = kCAM_EST_UPDATE_FIRM_APPL) {
    tagCAM_EST_UPDATE_DATA record = Record(image, target);
    // Mode 0 is the asynchronous call; a refusal prints the camera's error code.
    ASSERT_EQ(camera_->Update(0, &record), 1) << Pair().first;
    RunPrepare();
    ASSERT_EQ(camera_->UpdateStep(), CCameraZQ::E_UPDATE_STEP_WAIT_READY);
  }
  // Answers every notification until the update leaves the write step (at most limit steps).
  void RunWrites(int limit = 100000) {
    // Each ExecUpdateStep stands for one head notification; the loop stops at the end of the
    // writes or at the first failure.
    while (camera_->UpdateStep() == CCameraZQ::E_UPDATE_STEP_WAIT_READY ||
           (camera_->UpdateStep() == CCameraZQ::E_UPDATE_STEP_WRITE && !camera_->UpdateFailed())) {
      camera_->ExecUpdateStep();
      // limit guards against an update that never leaves the write step; the assertion ends the
      // helper there.
      ASSERT_GT(--limit, 0);
    }
  }
  // Waits until every report queued so far was delivered (a marker report goes last).
  std::vector<Report> Delivered() {
    // Counts the markers already delivered, then queues one more; reports arrive in order, so the
    // arrival of the new marker means every report queued before it has been delivered.
    const size_t markers = log_->Count(kCAM_CALLBACK_LNK_SENT);
    camera_->ReserveReport(kCAM_CALLBACK_LNK_SENT, 0, 0);
    EXPECT_TRUE(log_->WaitFor(kCAM_CALLBACK_LNK_SENT, markers + 1));
    std::vector<Report> updates;
    for (const Report& r : log_->Reports()) {
      // Keeps only the update reports, from prepared through progress.
      if (r.id >= kCAM_CALLBACK_UPDATE_PREPARED && r.id <= kCAM_CALLBACK_UPDATE_PROGRESS) updates.push_back(r);
    }
    return updates;
  }
  // Goes through Delivered, so each call also waits for every queued report.
  std::vector<Report> Of(tagCAM_CALLBACK_ID id) {
    std::vector<Report> found;
    for (const Report& r : Delivered()) {
      if (r.id == id) found.push_back(r);
    }
    return found;
  }

  BoardFate fate_;
  UpdateHeadBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  std::unique_ptr<Camera> camera_;
  std::unique_ptr<ReportLog> log_;
  // Earlier logs stay alive until the fixture is destroyed.
  std::vector<std::unique_ptr<ReportLog>> earlierLogs_;
};

using Models = ::testing::Types<UpdateModel<CCameraZQ11>, UpdateZQ12>;
// Every typed test runs once on the ZQ11 and once on the ZQ12.
TYPED_TEST_SUITE(UpdateStepsTest, Models);

// The packets of a whole run, their sizes and bytes, and the progress reports.
TYPED_TEST(UpdateStepsTest, WholeRunsSendTheImageInAHundredPackets) {
  // packet is the size of every packet but the last, last the size of the final one, and packets
  // their count.
  struct Case {
    size_t length;
    int32_t target;
    uint32_t packet;
    uint32_t last;
    size_t packets;
  };
  // 0x100000 bytes: 99 × 10486 = 1038114, plus 10462 = 1048576; 0x200000: 99 × 20972 + 20924 =
  // 2097152; 99 bytes go in one packet of 100, the image plus a pad byte.
  for (const Case c :
       {Case{0x100000, 0, 10486, 10462, 100}, Case{0x200000, 1, 20972, 20924, 100}, Case{99, 3, 100, 100, 1}}) {
    SCOPED_TRACE(c.length);
    // Also run before the first case, where it only drains an empty log.
    this->NextCase();
    std::vector<uint8_t> image = TestImage(c.length);
    const std::vector<uint8_t> original = image;
    tagCAM_EST_UPDATE_DATA record = Record(image, c.target);
    ASSERT_EQ(this->camera_->Update(0, &record), 1) << this->Pair().first;
    std::fill(image.begin(), image.end(), 0x5A);  // the caller's buffer is no longer used
    this->RunPrepare();
    this->RunWrites();
    ASSERT_EQ(this->camera_->UpdateStep(), CCameraZQ::E_UPDATE_STEP_WAIT_END);
    this->camera_->ExecUpdateStep();  // the head has left update mode
    EXPECT_EQ(this->camera_->UpdateStep(), CCameraZQ::E_UPDATE_STEP_NONE);

    const auto packets = this->board_->Packets();
    ASSERT_EQ(packets.size(), c.packets);
    std::vector<uint8_t> received;
    for (size_t i = 0; i < packets.size(); ++i) {
      // Every packet but the last has the common size; the last carries the remainder.
      EXPECT_EQ(packets[i].size, i + 1 == packets.size() ? c.last : c.packet) << i;
      received.insert(received.end(), packets[i].bytes.begin(), packets[i].bytes.end());
    }
    // An odd image's last packet carries one pad byte, 0xFF.
    ASSERT_EQ(received.size(), c.length + (c.length & 1));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), received.begin()));
    if (c.length & 1) {
      EXPECT_EQ(received.back(), 0xFF);
    }
    // The area is written once, with the encoded target.
    EXPECT_EQ(this->board_->LastWords(E_PRMID_UPDATE_AREA),
              (std::vector<uint16_t>{CCameraZQ::EncodeUpdateArea(c.target)}));

    const auto reports = this->Delivered();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0].id, kCAM_CALLBACK_UPDATE_PREPARED);
    EXPECT_EQ(reports[1].id, kCAM_CALLBACK_UPDATE_WRITING);
    // Starting from 1 makes the first progress value at least 1; it is checked to be exactly 1
    // below.
    uint64_t previous = 1;
    for (size_t i = 2; i + 1 < reports.size(); ++i) {
      EXPECT_EQ(reports[i].id, kCAM_CALLBACK_UPDATE_PROGRESS);
      EXPECT_GE(reports[i].value, previous);
      EXPECT_LE(reports[i].value, 99u);
      EXPECT_EQ(reports[i].error, kCAM_NO_ERROR);
      previous = reports[i].value;
    }
    EXPECT_EQ(reports[2].value, 1u);
    // One progress report per packet, plus prepared, writing and the closing 100.
    EXPECT_EQ(reports.size(), c.packets + 3);
    EXPECT_EQ(reports.back().id, kCAM_CALLBACK_UPDATE_PROGRESS);
    EXPECT_EQ(reports.back().value, 100u);
    // With 100 packets the last report before the closing 100 carries 99.
    if (c.packets == 100) {
      EXPECT_EQ(reports[reports.size() - 2].value, 99u);
    }
  }
}

TYPED_TEST(UpdateStepsTest, ModelsEndTheImageAndTheUpdateTheirWay) {
  std::vector<uint8_t> image = TestImage(1000);
  this->StartAndPrepare(image);
  this->RunWrites();
  const auto instructions = this->board_->Instructions();
  // The checks are chosen per model at compile time: the ZQ12 closes with the update-end
  // instruction and its parameter, the ZQ11 with packet-size words and two status writes.
  if constexpr (std::is_same_v<TypeParam, UpdateZQ12>) {
    EXPECT_EQ(this->board_->LastWords(E_PRMID_UPDATE_END), (std::vector<uint16_t>{1}));
    EXPECT_EQ(instructions.front(), E_INSID_UPDATE_START);
    EXPECT_EQ(instructions.back(), E_INSID_UPDATE_END);
  } else {
    EXPECT_EQ(this->board_->LastWords(E_PRMID_UPDATE_PACKET_SIZE), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(this->board_->StatusWrites(), (std::vector<uint16_t>{0x0121, 0x0000}));
    EXPECT_EQ(instructions.front(), E_INSID_UPDATE_PREPARE);
  }
}

TYPED_TEST(UpdateStepsTest, RefusalsInOrderWithNothingWrittenToTheHead) {
  std::vector<uint8_t> image = TestImage(64);
  // One byte over 1 MiB; fpga is 2 MiB, which an FPGA target accepts below.
  std::vector<uint8_t> tooLarge(0x100001, 1);
  std::vector<uint8_t> fpga(0x200000, 1);
  std::vector<uint8_t> empty;
  struct Case {
    const char* what;
    int mode;
    tagCAM_EST_UPDATE_DATA record;
    bool nullRecord;
    int expected;
  };
  const tagCAM_EST_UPDATE_DATA good = Record(image, kCAM_EST_UPDATE_FIRM_APPL);
  // Copies the valid record and applies one change, so each case differs from good in a single
  // field.
  auto with = [&](auto change) {
    tagCAM_EST_UPDATE_DATA r = good;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"synchronous", 1, good, false, kCAM_WRONG_SYNCHRONIZED_MODE},
      {"null record", 0, good, true, kCAM_EST_INVALID_UPDATE_DATA},
      {"magic", 0, with([](auto& r) { r.magic = 0x5A415656; }), false, kCAM_EST_INVALID_UPDATE_DATA},
      {"target 4", 0, with([](auto& r) { r.target = 4; }), false, kCAM_EST_INVALID_UPDATE_DATA},
      {"target -1", 0, with([](auto& r) { r.target = -1; }), false, kCAM_EST_INVALID_UPDATE_DATA},
      {"1 MiB + 1", 0, Record(tooLarge, 0), false, kCAM_EST_INVALID_UPDATE_DATA},
      {"1 MiB + 1 boot", 0, Record(tooLarge, 3), false, kCAM_EST_INVALID_UPDATE_DATA},
      {"null data", 0, with([](auto& r) { r.data = nullptr; }), false, kCAM_EST_INVALID_UPDATE_DATA},
      {"empty", 0, Record(empty, kCAM_EST_UPDATE_FIRM_APPL), false, kCAM_EST_INVALID_UPDATE_DATA},
  };
  for (const Case& c : cases) {
    tagCAM_EST_UPDATE_DATA record = c.record;
    // An empty vector's data() may be null; pointing at image leaves the zero length as the case's
    // only fault.
    if (c.what == std::string("empty")) record.data = image.data();
    // Each refusal returns 0 and leaves the expected error pair.
    EXPECT_EQ(this->camera_->Update(c.mode, c.nullRecord ? nullptr : &record), 0) << c.what;
    EXPECT_EQ(this->Pair(), this->ErrorPair(c.expected)) << c.what;
  }
  // No callback, a camera past state 1, and status words that refuse.
  auto callback = this->camera_->m_userCallback;
  // The callback is removed directly to reach the no-callback refusal and restored right after.
  this->camera_->m_userCallback = nullptr;
  tagCAM_EST_UPDATE_DATA record = good;
  EXPECT_EQ(this->camera_->Update(0, &record), 0);
  EXPECT_EQ(this->Pair(), this->ErrorPair(kCAM_NO_CALLBACK_FUNC));
  this->camera_->m_userCallback = callback;
  this->camera_->SetState(kCamStateIdle);
  EXPECT_EQ(this->camera_->Update(0, &record), 0);
  EXPECT_EQ(this->Pair(), this->ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE));
  this->camera_->SetState(kCamStatePoweredOff);
  // Each of these head status words refuses the request; 0x0021 is the one accepted below.
  for (uint16_t status : {0x0121, 0x0031, 0x0023, 0x0001}) {
    this->board_->SetStatus(status);
    EXPECT_EQ(this->camera_->Update(0, &record), 0) << status;
    EXPECT_EQ(this->Pair(), this->ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE)) << status;
  }
  // Traffic stays 0 across all the refusals above.
  EXPECT_EQ(this->board_->Traffic(), 0u) << "nothing reaches the head";
  EXPECT_EQ(this->camera_->UpdateStep(), CCameraZQ::E_UPDATE_STEP_NONE);
  // 2 MiB for an FPGA is accepted; a second request while it runs is refused.
  this->board_->SetStatus(0x0021);
  record = Record(fpga, kCAM_EST_UPDATE_FPGA1);
  EXPECT_EQ(this->camera_->Update(0, &record), 1) << this->Pair().first;
  // The first FPGA request runs, so a second one meets an update in progress.
  EXPECT_EQ(this->camera_->Update(0, &record), 0);
  EXPECT_EQ(this->Pair(), this->ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE));
}

TYPED_TEST(UpdateStepsTest, ResendsAreCountedAPacketAndMarkTheProgressReport) {
  std::vector<uint8_t> image = TestImage(1000);  // 100 packets of 10 bytes
  this->StartAndPrepare(image);
  this->camera_->ExecUpdateStep();  // ready: the first packet goes
  // First packet: three resend requests, then accepted.
  this->board_->stateScript = {6, 6, 6, 4};
  for (int i = 0; i < 4; ++i) this->camera_->ExecUpdateStep();
  // Second packet: three checksums that differ (resends), then a right one: the count restarted.
  this->board_->checksumErrors = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) this->camera_->ExecUpdateStep();
  // Third packet: accepted at once.
  this->camera_->ExecUpdateStep();
  // One progress report per accepted packet; the two packets that were resent carry the ROM write
  // error.
  auto progress = this->Of(kCAM_CALLBACK_UPDATE_PROGRESS);
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0].error, kCAM_CAMERA_ROM_WRITE_ERROR);
  EXPECT_EQ(progress[1].error, kCAM_CAMERA_ROM_WRITE_ERROR);
  EXPECT_EQ(progress[2].error, kCAM_NO_ERROR);
  const auto packets = this->board_->Packets();
  // Sent: first packet 1 + 3 resends, second 1 + 3, third 1, fourth 1 = 10; packets[1] is the
  // first resend and packets[4] the second packet's first write.
  ASSERT_EQ(packets.size(), 10u);
  EXPECT_EQ(packets[1].instruction, E_INSID_UPDATE_RESEND_PACKET);
  EXPECT_EQ(packets[4].instruction, E_INSID_UPDATE_WRITE_PACKET);
  // Fourth packet: a fourth request to send it again fails the update.
  this->board_->stateScript = {6, 6, 6, 6};
  for (int i = 0; i < 4; ++i) this->camera_->ExecUpdateStep();
  const auto failed = this->Of(kCAM_CALLBACK_UPDATE_FAILED);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].error, kCAM_CAMERA_ROM_WRITE_ERROR);
  // 10 + three resends of the fourth packet = 13; the fourth request fails instead of sending
  // again.
  EXPECT_EQ(this->board_->Packets().size(), 13u) << "sent at most three times again";
}

// Each failure reports 16 once, takes the head out of update mode, and ends the update: later
// notifications run nothing and a new request is refused.
TYPED_TEST(UpdateStepsTest, FailuresReportOnceAndEndTheUpdate) {
  struct Case {
    const char* what;
    // -1 compares with the camera's ErrorCode, whatever the board error was converted to.
    int expected;  // -1: the converted board error
    std::function<void(UpdateStepsTest<TypeParam>&)> reach;
  };
  const Case cases[] = {
      {"not in update mode after the wait", kCAM_NO_ERROR,
       [](auto& t) {
         t.board_->SetStatus(0x0021);
         t.board_->readWords.clear();
         std::vector<uint8_t> image = TestImage(1000);
         tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FIRM_APPL);
         ASSERT_EQ(t.camera_->Update(0, &record), 1);
         t.board_->SetStatus(0x0021);  // the head did not enter update mode
         t.RunPrepare();
       }},
      {"head not ready", kCAM_CAMERA_ROM_ERASE_ERROR,
       [](auto& t) {
         std::vector<uint8_t> image = TestImage(1000);
         t.StartAndPrepare(image);
         t.board_->stateScript = {1};
         t.camera_->ExecUpdateStep();
       }},
      {"packet neither accepted nor refused", kCAM_CAMERA_ROM_WRITE_ERROR,
       [](auto& t) {
         std::vector<uint8_t> image = TestImage(1000);
         t.StartAndPrepare(image);
         t.camera_->ExecUpdateStep();
         t.board_->stateScript = {5};
         t.camera_->ExecUpdateStep();
       }},
      {"board failure reading the state", -1,
       [](auto& t) {
         std::vector<uint8_t> image = TestImage(1000);
         t.StartAndPrepare(image);
         t.camera_->ExecUpdateStep();
         // Makes the read of the update state fail with an I/O error.
         t.board_->readResults[E_PRMID_UPDATE_STATE] = VREL_IO_ERROR;
         t.camera_->ExecUpdateStep();
       }},
      {"still in update mode at the end", kCAM_NO_ERROR,
       [](auto& t) {
         std::vector<uint8_t> image = TestImage(1000);
         t.StartAndPrepare(image);
         t.RunWrites();
         ASSERT_EQ(t.camera_->UpdateStep(), CCameraZQ::E_UPDATE_STEP_WAIT_END);
         // Writes are done, but the status word keeps update mode set at the end.
         t.board_->SetStatus(0x0121);
         t.camera_->ExecUpdateStep();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->NextCase();
    // Runs the case on the same camera after NextCase reset it.
    c.reach(*this);
    const auto failed = this->Of(kCAM_CALLBACK_UPDATE_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].error, c.expected >= 0 ? c.expected : this->camera_->ErrorCode());
    if (c.expected < 0) {
      EXPECT_NE(failed[0].error, kCAM_NO_ERROR);
    }
    // Both the head's status and the last status write lack the update-mode bit.
    EXPECT_EQ(this->board_->Status() & kStatusUpdateMode, 0) << "the head left update mode";
    EXPECT_FALSE(this->board_->StatusWrites().back() & kStatusUpdateMode);
    // Later notifications run nothing; no success follows.
    this->board_->readResults.clear();
    const size_t traffic = this->board_->Traffic();
    this->camera_->ExecUpdateStep();
    this->camera_->ExecUpdateStep();
    EXPECT_EQ(this->board_->Traffic(), traffic);
    const auto reports = this->Delivered();
    EXPECT_EQ(this->Of(kCAM_CALLBACK_UPDATE_FAILED).size(), 1u);
    for (const Report& r : reports) EXPECT_FALSE(r.id == kCAM_CALLBACK_UPDATE_PROGRESS && r.value == 100);
    std::vector<uint8_t> image = TestImage(10);
    tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FIRM_APPL);
    // This status is accepted for a fresh camera, so the refusal comes from the failed update, not
    // the head.
    this->board_->SetStatus(0x0021);
    EXPECT_EQ(this->camera_->Update(0, &record), 0);
    EXPECT_EQ(this->Pair(), this->ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE));
  }
}

// A notification with no update running reports failure once without an error, writes one status
// word, and leaves the camera able to start an update.
TYPED_TEST(UpdateStepsTest, ANotificationWithoutAnUpdateReportsFailureWithoutEndingUpdates) {
  this->board_->SetStatus(0x0121);
  this->camera_->ExecUpdateStep();
  const auto failed = this->Of(kCAM_CALLBACK_UPDATE_FAILED);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(this->board_->StatusWrites(), (std::vector<uint16_t>{0x0021}));
  std::vector<uint8_t> image = TestImage(10);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FIRM_APPL);
  EXPECT_EQ(this->camera_->Update(0, &record), 1) << this->Pair().first;
}

// The ZQ12 fails through the update-end instruction and reports the camera's converted error; the
// ZQ11 fails through the status write and reports kCAM_UPDATE_ERROR.
TYPED_TEST(UpdateStepsTest, AFailedEndOfTheUpdateReportsItsErrorOr155) {
  std::vector<uint8_t> image = TestImage(1000);
  this->StartAndPrepare(image);
  if constexpr (std::is_same_v<TypeParam, UpdateZQ12>) {
    this->board_->instructionResults[E_INSID_UPDATE_END] = VREL_IO_ERROR;
  } else {
    this->board_->writeResults[E_PRMID_STATUS] = VREL_IO_ERROR;
  }
  this->RunWrites();
  const auto failed = this->Of(kCAM_CALLBACK_UPDATE_FAILED);
  ASSERT_EQ(failed.size(), 1u);
  if constexpr (std::is_same_v<TypeParam, UpdateZQ12>) {
    EXPECT_EQ(failed[0].error, this->camera_->ErrorCode());
    EXPECT_NE(failed[0].error, kCAM_NO_ERROR);
  } else {
    EXPECT_EQ(failed[0].error, kCAM_UPDATE_ERROR);
  }
  // Either way the update is marked failed.
  EXPECT_TRUE(this->camera_->UpdateFailed());
}

TYPED_TEST(UpdateStepsTest, DeletingTheCameraDuringThePrepareWaitReturnsPromptly) {
  std::vector<uint8_t> image = TestImage(1000);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FIRM_APPL);
  ASSERT_EQ(this->camera_->Update(0, &record), 1);
  // Status reads counted before the notification; a larger count shows the prepare step started on
  // the task thread.
  const int reads = this->board_->LockedReadsOf(E_PRMID_STATUS);
  // The head's init-complete notification runs the prepare step on the task thread.
  CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, this->camera_.get());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls in real time, at most 20 s, since no manual clock runs here.
  while (this->board_->LockedReadsOf(E_PRMID_STATUS) == reads && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(this->board_->LockedReadsOf(E_PRMID_STATUS), reads) << "the prepare step runs";
  const auto start = std::chrono::steady_clock::now();
  // No clock advances the 6 s prepare wait, so deleting must cut it short: under 3 s and with no
  // prepared report.
  this->camera_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(this->log_->Count(kCAM_CALLBACK_UPDATE_PREPARED), 0u);
}

// --- ZQ12 only --------------------------------------------------------------------------------

using UpdateZQ12Test = UpdateStepsTest<UpdateZQ12>;

TEST_F(UpdateZQ12Test, NoStartAcknowledgementInTenSecondsFails) {
  board_->acknowledgeTo = nullptr;
  camera_->m_updateStartAck.store(1);  // left from an earlier attempt: cleared first
  std::vector<uint8_t> image = TestImage(1000);
  tagCAM_EST_UPDATE_DATA record = Record(image, kCAM_EST_UPDATE_FIRM_APPL);
  zq::platform::ManualClock clock;
  std::atomic<bool> done{false};
  int result = -1;
  // Update blocks for the start acknowledgement, so it runs on its own thread while this one
  // advances the clock 50 ms at a time.
  std::thread caller([&] {
    result = camera_->Update(0, &record);
    done.store(true);
  });
  uint64_t advanced = 0;
  while (!done.load()) {
    clock.Advance(50);
    advanced += 50;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  caller.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_UPDATE_ERROR));
  // At least 10000 ms advanced shows the full ten seconds of manual time passed before the
  // refusal.
  EXPECT_GE(advanced, 10000u);
  EXPECT_EQ(board_->Status() & kStatusUpdateMode, 0) << "taken out of update mode";
  EXPECT_TRUE(camera_->UpdateFailed());
}

TEST_F(UpdateZQ12Test, PacketsAboveTheLimitNeverReachTheBoard) {
  std::vector<uint8_t> image = TestImage(0x200000);
  StartAndPrepare(image, 1);
  const size_t traffic = board_->Traffic();
  // 32768 bytes is refused with no board traffic, while 32767 is written.
  EXPECT_EQ(camera_->UpdateWritePacket(0, 32768), 0);
  EXPECT_EQ(board_->Traffic(), traffic);
  EXPECT_EQ(camera_->UpdateWritePacket(0, 32767), 1);
}

// Targets 0, 1 and 2 encode as 1, 2 and 3, target 3 as 0, and 4 as 255.
TEST(UpdateAreaCodes, OneATarget) {
  EXPECT_EQ(CCameraZQ::EncodeUpdateArea(0), 1);
  EXPECT_EQ(CCameraZQ::EncodeUpdateArea(1), 2);
  EXPECT_EQ(CCameraZQ::EncodeUpdateArea(2), 3);
  EXPECT_EQ(CCameraZQ::EncodeUpdateArea(3), 0);
  EXPECT_EQ(CCameraZQ::EncodeUpdateArea(4), 255);
}

}  // namespace
}  // namespace zq::driver::update
