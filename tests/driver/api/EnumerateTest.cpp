// Enumeration of the connected cameras (probing PCI-board heads and CIF3 boards), and the
// FireWire SDK functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

namespace zq::driver::test {
namespace {

// count name buffers of size bytes each, filled with a marker so that writes show; each buffer
// is exactly size bytes, so a write past it is caught by the address sanitizer.
class NameBuffers {
 public:
  // Each buffer starts as size-1 '#' characters and a terminator, so an untouched buffer still
  // reads as a C string, e.g. size 33 gives 32 '#' then '\0'. When first is given it is copied
  // into buffer 0 as input text; the board-mode tests pass "__BOARD__" this way.
  NameBuffers(int count, int size, const char* first = nullptr) : size_(size) {
    for (int i = 0; i < count; ++i) {
      storage_.push_back(std::vector<char>(static_cast<size_t>(size), '#'));
      storage_.back()[static_cast<size_t>(size) - 1] = '\0';
    }
    if (first != nullptr) std::strncpy(storage_[0].data(), first, static_cast<size_t>(size));
    // The pointer array is built once every buffer exists, one entry per buffer in order. It is
    // the char** that the enumeration functions receive.
    for (auto& buffer : storage_) pointers_.push_back(buffer.data());
  }
  char** names() { return pointers_.data(); }
  int count() const { return static_cast<int>(pointers_.size()); }
  // Reads up to the first terminator, so a name cut short by the driver reads as its prefix, and
  // an emptied buffer reads as "".
  std::string operator[](size_t i) const { return storage_[i].data(); }
  // Only the first byte is checked. Writing even an empty name into the buffer counts as a touch.
  bool Untouched(size_t i) const { return storage_[i][0] == '#'; }

 private:
  int size_;
  std::vector<std::vector<char>> storage_;
  std::vector<char*> pointers_;
};

// Plugs in the ZQ10 generation and replaces make, so each object built during a probe takes its
// identification, connection, init error pair and version result from the scripted heads.
class EnumerateTest : public CameraApiTest {
 protected:
  // One scripted head per probe index (the probes construct a ZQ10 object each).
  struct Head {
    std::string identification = "M7720Q";
    tagCAM_CONNECT_STATUS connection = kCAM_CONNECTED;
    tagCAM_ERROR initError = kCAM_NO_ERROR;
    tagCAM_ERROR initDetail = kCAM_NO_DETAIL_ERROR;
    int versionResult = 1;
  };
  // The make lambda captures nothing, so the script reaches it through this static. SetUp clears
  // it so one test's heads never carry into the next.
  inline static std::vector<Head> heads;

  void SetUp() override {
    CameraApiTest::SetUp();
    heads.clear();
    PlugIn(CameraModel::ZQ10);
    make = [](uint32_t) {
      // The number of objects already in constructed picks the script entry, so the n-th object
      // built reads heads[n].
      const size_t index = constructed.size();
      auto* camera = new FakeCamera;
      // Past the end of the script an object has an empty identification and kCAM_CAMERA_NOHEAD as
      // its init error, so extra probes find no head.
      const Head head = index < heads.size() ? heads[index] : Head{"", kCAM_CONNECTED, kCAM_CAMERA_NOHEAD};
      camera->identification = head.identification;
      camera->connection = head.connection;
      camera->error = head.initError;
      camera->detail = head.initDetail;
      camera->versionResult = head.versionResult;
      return camera;
    };
  }
};

// Mode 0 is refused first, even though size 34 is also refused further down. Then counts 1 and 11
// and sizes 6 and 34 are refused; the accepted ranges lie between them. Last comes the null
// checks, whose count and size are themselves accepted.
TEST_F(EnumerateTest, RefusalsComeInTheirOrder) {
  NameBuffers names(2, 33);
  EXPECT_EQ(CAM_EnumCameraEx(0, names.names(), 1, 34), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));

  const std::pair<int, int> badSizes[] = {{1, 33}, {11, 33}, {2, 6}, {2, 34}, {0, 0}};
  for (const auto& [count, size] : badSizes) {
    EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), count, size), 0);
    EXPECT_EQ(GlobalPair(), IntPair(kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID, kCAM_NO_DETAIL_ERROR))
        << count << " x " << size;
  }
  EXPECT_EQ(CAM_EnumCameraEx(1, nullptr, 2, 33), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
  // A single null entry is enough for a refusal, so every entry is checked before anything is
  // probed or written.
  char* oneMissing[2] = {names.names()[0], nullptr};
  EXPECT_EQ(CAM_EnumCameraEx(1, oneMissing, 2, 33), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(constructed.empty());
  EXPECT_TRUE(names.Untouched(0));
}

TEST_F(EnumerateTest, IsRefusedWhileACameraExists) {
  // The current camera is built from heads[0]. Clearing constructed afterwards leaves only objects
  // that the enumeration itself would build.
  heads = {{"M7720Q"}};
  ASSERT_NE(CreateCurrent(), nullptr);
  constructed.clear();
  NameBuffers names(2, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 33), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(constructed.empty());
}

TEST_F(EnumerateTest, FindsNothingWithoutAGenerationAndLeavesThePair) {
  Unplug(CameraModel::ZQ10);
  // A distinct code is preset so that a pair left alone can be told apart from a reset to
  // kCAM_NO_ERROR.
  CAM_SetLastErrorEx(nullptr, 1, kCAM_REC_INVALID_TIME, nullptr);
  NameBuffers names(4, 16);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 4, 16), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_REC_INVALID_TIME, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(names.Untouched(0));
}

TEST_F(EnumerateTest, TheIdentificationTextNamesTheModelAndTheBoard) {
  // Five heads and six buffers are used. Each name is the model from the identification text, a
  // colon and the probe index plus one. The sixth buffer shows that a single empty name follows
  // the list.
  heads = {{"M7722Q"}, {"M7721Q"}, {"M7723Q"}, {"M7720Q"}, {"X1234Q"}};
  NameBuffers names(6, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 6, 33), 1);
  EXPECT_EQ(names[0], "ZQ11:1");
  EXPECT_EQ(names[1], "ZQ40BW:2");
  EXPECT_EQ(names[2], "ZQ12:3");
  EXPECT_EQ(names[3], "ZQ10:4");
  EXPECT_EQ(names[4], "ZQ10:") << "an unknown head is listed without a number";
  EXPECT_EQ(names[5], "") << "the buffer after the last name is emptied";
  // One buffer stays free, yet no sixth object is built.
  EXPECT_EQ(constructed.size(), 5u) << "at most five boards are probed";
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
  ASSERT_EQ(FakeCamera::destroyedLog.size(), 5u);
  // Every probe object is destroyed in probe order, after being started on the board index equal
  // to its position and with the same frame buffer size.
  for (size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(FakeCamera::destroyedLog[p].startedBoardIndex, static_cast<int32_t>(p));
    EXPECT_EQ(FakeCamera::destroyedLog[p].frameBufferBytes, 0x550000u);
  }
}

TEST_F(EnumerateTest, ProbesNoMoreBoardsThanNameBuffers) {
  heads = {{"M7720Q"}, {"M7722Q"}, {"M7723Q"}};
  // Two buffers limit the probing to two of the three heads. A size of 8 still holds "ZQ10:1" and
  // its terminator.
  NameBuffers names(2, 8);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 8), 1);
  EXPECT_EQ(names[0], "ZQ10:1");
  EXPECT_EQ(names[1], "ZQ11:2");
  EXPECT_EQ(constructed.size(), 2u);
}

TEST_F(EnumerateTest, ANameLongerThanItsBufferIsCut) {
  heads = {{"M7721Q"}};
  // Seven bytes hold six characters, so "ZQ40BW:1" loses its colon and number.
  NameBuffers names(2, 7);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 7), 1);
  EXPECT_EQ(names[0], "ZQ40BW");
}

TEST_F(EnumerateTest, AHeadThatIsNotConnectedIsNotListed) {
  // The unconnected first head is skipped. The second still carries its own board number 2,
  // although it lands in buffer 0.
  heads = {{"M7720Q", static_cast<tagCAM_CONNECT_STATUS>(1)}, {"M7722Q"}};
  NameBuffers names(3, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 3, 33), 1);
  EXPECT_EQ(names[0], "ZQ11:2");
  EXPECT_EQ(names[1], "");
}

TEST_F(EnumerateTest, BoardModeListsUnconnectedBoardsAndTakesWarning10000AsSuccess) {
  // In board mode the unconnected first board is listed anyway. Its init error is taken as
  // success, and the pair ends at no error.
  heads = {{"M7720Q", static_cast<tagCAM_CONNECT_STATUS>(1), kCAM_CANNOT_READ_DEFAULT_LUT}, {"M7722Q"}};
  NameBuffers names(2, 33, "__BOARD__");
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 33), 1);
  EXPECT_EQ(names[0], "ZQ10:1");
  EXPECT_EQ(names[1], "ZQ11:2");
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
}

TEST_F(EnumerateTest, AWarningOutsideBoardModeIsProbedButLeavesThePair) {
  // Outside board mode both heads with these init codes are still listed, but the preset pair
  // survives.
  CAM_SetLastErrorEx(nullptr, 1, kCAM_REC_INVALID_TIME, nullptr);
  heads = {{"M7723Q", kCAM_CONNECTED, kCAM_INVALID_DEFAULT_LUT},
           {"M7720Q", kCAM_CONNECTED, kCAM_CANNOT_READ_DEFAULT_LUT}};
  NameBuffers names(2, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 33), 1);
  EXPECT_EQ(names[0], "ZQ12:1");
  EXPECT_EQ(names[1], "ZQ10:2");
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_REC_INVALID_TIME, kCAM_NO_DETAIL_ERROR));
}

TEST_F(EnumerateTest, AProbeThatFailsToStartIsSkippedWithItsErrorKept) {
  // The first head fails with a detail code and the third with kCAM_IFCARD_ERROR. Only the last
  // failure's code reaches the pair, with its detail reset.
  heads = {{"M7722Q", kCAM_CONNECTED, kCAM_CAMERA_NOHEAD, kCAM_API_CANNOT_CREATE_CAMERA_BOARD},
           {"M7720Q"},
           {"", kCAM_CONNECTED, kCAM_IFCARD_ERROR}};
  NameBuffers names(3, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 3, 33), 1);
  EXPECT_EQ(names[0], "ZQ10:2");
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_IFCARD_ERROR, kCAM_NO_DETAIL_ERROR)) << "the last probe's error stays";
  EXPECT_EQ(FakeCamera::destroyed, 3);
  ASSERT_EQ(FakeCamera::destroyedLog.size(), 3u);
  for (size_t failed : {0u, 2u}) {
    for (int slot : FakeCamera::destroyedLog[failed].slots) EXPECT_NE(slot, 9) << "no version read";
  }
}

TEST_F(EnumerateTest, AProbeWhoseVersionCannotBeReadIsDeletedAndSkipped) {
  // A version result of 0 drops the first head, so the second is listed under its own number 2.
  // Both objects are destroyed.
  heads = {{"M7720Q", kCAM_CONNECTED, kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR, 0}, {"M7722Q"}};
  NameBuffers names(2, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 33), 1);
  EXPECT_EQ(names[0], "ZQ11:2");
  EXPECT_EQ(FakeCamera::destroyed, 2);
}

TEST_F(EnumerateTest, AProbeThatCannotBeConstructedGivesError5) {
  // A null construction ends the enumeration with result 0 and the pair below.
  make = [](uint32_t) -> FakeCamera* { return nullptr; };
  NameBuffers names(2, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 33), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA));
}

// The CIF3 probe: board j has a head named "ZQ13:<j+1>" in head mode, "PCIF3:<j+1>" in board
// mode; board 1 has no head, board 2 cannot be probed.
CameraProbeResult Cif3Probe(bool boardMode, uint32_t index, char* text, size_t size) {
  // Index 2 fails in both modes and index 1 is missing only in head mode. Otherwise the name is
  // the prefix and index+1, cut to size by snprintf.
  if (index == 2) return CameraProbeResult::CannotCreate;
  if (!boardMode && index == 1) return CameraProbeResult::NotFound;
  std::snprintf(text, size, "%s%u", boardMode ? "PCIF3:" : "ZQ13:", index + 1);
  return CameraProbeResult::Found;
}

TEST_F(EnumerateTest, Cif3BoardsFollowThePciHeads) {
  // The PCI head comes first. The CIF3 names follow: index 0, then index 3 and index 4, with index
  // 1 (not found) and index 2 (cannot create) left out. Index 2's failure stays in the pair,
  // although later boards are found.
  RegisterCif3EnumerationProbe(&Cif3Probe);
  heads = {{"M7720Q"}};
  NameBuffers names(5, 33);
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 5, 33), 1);
  EXPECT_EQ(names[0], "ZQ10:1");
  EXPECT_EQ(names[1], "ZQ13:1");
  EXPECT_EQ(names[2], "ZQ13:4");
  EXPECT_EQ(names[3], "ZQ13:5");
  EXPECT_EQ(names[4], "");
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA))
      << "board 2 could not be probed";
}

TEST_F(EnumerateTest, NeverWritesMoreNamesThanBuffers) {
  RegisterCif3EnumerationProbe(&Cif3Probe);
  heads = {{"M7720Q"}, {"M7722Q"}};
  // Both buffers are filled by the PCI heads, so no CIF3 name is written, even in board mode.
  NameBuffers names(2, 33, "__BOARD__");
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 2, 33), 1);
  EXPECT_EQ(names[0], "ZQ10:1");
  EXPECT_EQ(names[1], "ZQ11:2");
}

TEST_F(EnumerateTest, OnlyCif3BoardsInBoardMode) {
  // Without the ZQ10 generation only the CIF3 probe answers. In board mode index 1 is found, index
  // 2 fails, and the third buffer is emptied.
  Unplug(CameraModel::ZQ10);
  RegisterCif3EnumerationProbe(&Cif3Probe);
  NameBuffers names(3, 33, "__BOARD__");
  EXPECT_EQ(CAM_EnumCameraEx(1, names.names(), 3, 33), 1);
  EXPECT_EQ(names[0], "PCIF3:1");
  EXPECT_EQ(names[1], "PCIF3:2");
  EXPECT_EQ(names[2], "");
}

using FireWireSdkTest = CameraApiTest;

TEST_F(FireWireSdkTest, WithoutTheGenerationTheSdkAnswersAsWithoutAnAdapter) {
  // With no FireWire services registered, initialize answers 0, terminate answers 1 and
  // enumeration answers 0. No name is written and the preset pair is kept.
  CAM_SetLastErrorEx(nullptr, 1, kCAM_REC_INVALID_TIME, nullptr);
  EXPECT_EQ(CAM_InitializeSDK(), 0);
  EXPECT_EQ(CAM_TerminateSDK(), 1);
  NameBuffers names(2, 33);
  EXPECT_EQ(CAM_Enum1394CameraEx(1, names.names(), 2, 33), 0);
  EXPECT_TRUE(names.Untouched(0));
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_REC_INVALID_TIME, kCAM_NO_DETAIL_ERROR));
}

// The service lambdas capture nothing, so they count their calls and record their arguments
// through these statics.
struct SdkLog {
  inline static int initialized = 0;
  inline static int terminated = 0;
  inline static std::vector<int> enumerated;
};

TEST_F(FireWireSdkTest, TheGenerationsAnswersArePassedThrough) {
  SdkLog::initialized = SdkLog::terminated = 0;
  FireWireServices services;
  // The comma expression counts the call and then yields the return value. 1 and 7 differ, so each
  // value shows which service it came from.
  services.initialize = [] { return ++SdkLog::initialized, 1; };
  services.terminate = [] { return ++SdkLog::terminated, 7; };
  // Records mode, count and size, so the test can show that they reach the service unchanged.
  services.enumerate = [](int mode, char** names, int count, int size) {
    SdkLog::enumerated = {mode, count, size};
    std::snprintf(names[0], static_cast<size_t>(size), "ZQ31:1");
    return 1;
  };
  RegisterFireWireServices(services);
  EXPECT_EQ(CAM_InitializeSDK(), 1);
  EXPECT_EQ(CAM_TerminateSDK(), 7);
  NameBuffers names(3, 20);
  EXPECT_EQ(CAM_Enum1394CameraEx(5, names.names(), 3, 20), 1);
  EXPECT_EQ(names[0], "ZQ31:1");
  EXPECT_EQ(SdkLog::enumerated, (std::vector<int>{5, 3, 20}));
  // After the services answer, the pair reads no error.
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
}

}  // namespace
}  // namespace zq::driver::test
