// The ZQ31 and ZQ36 models through the function interface: the slot table, the model error cell,
// the SDK functions, enumeration, opening by name, callbacks and deletion.
#include <cstring>
#include <string>
#include <vector>

#include "FwModelFixture.h"

namespace zq::firewire::test {
namespace {

// Every loop over the slot table runs up to this bound; the slot-calling loops below start at 1,
// while CountKind also counts slot 0.
constexpr int kSlots = kCameraCoreSlotCount;
// Two more ZQ31 heads, so a bus can carry three of one model and the numbering across adapters can
// be checked.
constexpr uint64_t kSecondZq31 = 0x0000B0C0D0011111ull;
constexpr uint64_t kThirdZq31 = 0x0000B0C0D0022222ull;

// Counts the slots whose rule for the chosen model has the given kind, by looking up each index
// from 0 to kSlots - 1 in turn.
int CountKind(bool zq36, FwSlotKind kind) {
  int n = 0;
  for (int slot = 0; slot < kSlots; ++slot) n += FwModelSlotRule(zq36, slot).kind == kind ? 1 : 0;
  return n;
}

// Each row adds up to 263 (70 + 5 + 3 + 13 + 172 and 82 + 5 + 3 + 13 + 160). The ZQ36 row has
// twelve more forwarded slots and twelve fewer unsupported ones, while the other three kinds
// match.
TEST(FwModelSlotTable, TheKindsOfSlotsAddUp) {
  struct Case {
    bool zq36;
    int forwarded, answered, refused, silent, unsupported;
  };
  const Case cases[] = {
      {false, 70, 5, 3, 13, 172},
      {true, 82, 5, 3, 13, 160},
  };
  for (const Case& c : cases) {
    // Labels any failure with the model whose row is being checked.
    SCOPED_TRACE(c.zq36 ? "ZQ36" : "ZQ31");
    EXPECT_EQ(CountKind(c.zq36, FwSlotKind::Forward), c.forwarded);
    EXPECT_EQ(CountKind(c.zq36, FwSlotKind::ModelAnswer), c.answered);
    EXPECT_EQ(CountKind(c.zq36, FwSlotKind::ModelRefuses), c.refused);
    EXPECT_EQ(CountKind(c.zq36, FwSlotKind::Silent), c.silent);
    EXPECT_EQ(CountKind(c.zq36, FwSlotKind::Unsupported), c.unsupported);
  }
  // A few rows as written: live-view start and continue asynchronous, the rest synchronous; the
  // callback slots take no mode.
  EXPECT_EQ(FwModelSlotRule(false, 120).mode, 0);
  // Mode 0 is the asynchronous call for the live-view slots; most other rows here want mode 1.
  EXPECT_EQ(FwModelSlotRule(false, 122).mode, 0);
  EXPECT_EQ(FwModelSlotRule(false, 5).mode, 0);
  EXPECT_EQ(FwModelSlotRule(false, 121).mode, 1);
  // kFwAnyMode marks a slot whose rule names no mode, so callers may pass any.
  EXPECT_EQ(FwModelSlotRule(false, 7).mode, kFwAnyMode);
  // Slot 206 is one of the twelve slots that differ: unsupported on the ZQ31 model, forwarded on
  // the ZQ36 one.
  EXPECT_EQ(FwModelSlotRule(false, 206).kind, FwSlotKind::Unsupported);
  EXPECT_EQ(FwModelSlotRule(true, 206).kind, FwSlotKind::Forward);
}

// Without a camera object every slot answers from the model: forwarded ones give 1, unsupported
// and refused ones 10, silent ones leave the cell alone.
TEST(FwModelSlotTable, EverySlotWithoutACameraObject) {
  for (bool zq36 : {false, true}) {
    // The pointer to CCameraZQ31 can hold a CCameraZQ36 only because the ZQ36 model derives from
    // the ZQ31 one, so both are driven through one type.
    std::unique_ptr<CCameraZQ31> model(zq36 ? new CCameraZQ36 : new CCameraZQ31);
    for (int slot = 1; slot < kSlots; ++slot) {
      SCOPED_TRACE(::testing::Message() << (zq36 ? "ZQ36" : "ZQ31") << " slot " << slot);
      const FwSlotRule rule = FwModelSlotRule(zq36, slot);
      // Slots that write the model error cell overwrite this value, so a silent slot is the only
      // kind that leaves 99 in place.
      constexpr int32_t kSentinel = 99;
      SetFwModelError(kSentinel);
      // Passing the rule's own mode, or 1 where any mode goes, gets past the mode check, so the
      // result shows what the slot does when no camera object is open.
      const int result = CallSlot(*model, slot, rule.mode == kFwAnyMode ? 1 : rule.mode);
      switch (rule.kind) {
        case FwSlotKind::Forward:
          // With no camera object, a forwarded call fails and the cell holds the invalid-object
          // error.
          EXPECT_EQ(result, 0);
          EXPECT_EQ(FwModelError(), kCAM_API_INVALID_OBJECT);
          break;
        case FwSlotKind::Unsupported:
        case FwSlotKind::ModelRefuses:
          EXPECT_EQ(result, 0);
          EXPECT_EQ(FwModelError(), kCAM_NOT_SUPPORTED);
          break;
        case FwSlotKind::Silent:
          EXPECT_EQ(result, 0);
          EXPECT_EQ(FwModelError(), kSentinel);
          break;
        case FwSlotKind::ModelAnswer:
          // Model-answered slots each have their own contract, so they are checked one by one
          // after the loop.
          break;  // below
      }
    }
  }
  // A fresh ZQ31 model that opens no camera object.
  CCameraZQ31 model;
  int32_t board = 0;
  // Initialisation in mode 0 succeeds even though no camera object exists.
  EXPECT_TRUE(model.InitializeCamera(0, &board, 0));
  // SetLastError and GetLastError use the cell unchecked while no object is open.
  EXPECT_TRUE(model.SetLastError(0, kCAM_EXP_INVALID_ISO, nullptr));
  tagCAM_ERROR error = kCAM_NO_ERROR;
  EXPECT_TRUE(model.GetLastError(0, &error));
  EXPECT_EQ(error, kCAM_EXP_INVALID_ISO);
  // Mode 1 with a null output fails, and the invalid-parameter error goes into the cell.
  EXPECT_FALSE(model.GetLastError(1, nullptr));
  EXPECT_EQ(FwModelError(), kCAM_API_INVALID_PARAM);
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  // Preset to a different error so the check below shows that GetDetailError overwrote it.
  error = kCAM_API_INTERNAL_ERROR;
  EXPECT_TRUE(model.GetDetailError(0, &error, &detail));
  EXPECT_EQ(error, kCAM_NO_ERROR);
  EXPECT_EQ(detail, kCAM_NO_DETAIL_ERROR);
  // Puts the cell back to no-error so later checks start from a known value.
  SetFwModelError(kCAM_NO_ERROR);
}

TEST_F(FwModelTest, TheSdkStartsOnceAndEnds) {
  StartStandardBus();
  // StartStandardBus has already started the SDK, so a second start reports 0. After a terminate,
  // a start succeeds again.
  EXPECT_EQ(CAM_InitializeSDK(), 0);  // already started
  EXPECT_EQ(CAM_TerminateSDK(), 1);
  EXPECT_EQ(CAM_InitializeSDK(), 1);
  EXPECT_EQ(CAM_TerminateSDK(), 1);
  // With the driver gone there is no adapter, and the SDK start fails.
  driver.reset();  // no adapter at all
  EXPECT_EQ(CAM_InitializeSDK(), 0);
}

TEST_F(FwModelTest, CamerasAreNamedAcrossAdaptersAndOpenByTheirNumber) {
  // Two adapters: the first holds a ZQ31, a node with no head, and a second ZQ31; the second holds
  // a ZQ36 and a third ZQ31.
  StartBus({{{kZq31Guid, HeadModel::ZQ31}, {kPlainGuid, std::nullopt}, {kSecondZq31, HeadModel::ZQ31}},
            {{kZq36Guid, HeadModel::ZQ36}, {kThirdZq31, HeadModel::ZQ31}}});
  // Six name buffers of 12 bytes each; the canary check afterwards catches any write outside them.
  EnumNames names(6, 12);
  ASSERT_TRUE(CAM_Enum1394CameraEx(1, names.names(), 6, 12));
  // Each model is numbered across all adapters in bus order. The two ZQ31 heads on the first
  // adapter are 1 and 2, and the one on the second adapter is 3. The node without a head gets no
  // name, and the unused entries are left empty.
  EXPECT_EQ(names[0], "ZQ31:1");
  EXPECT_EQ(names[1], "ZQ31:2");
  EXPECT_EQ(names[2], "ZQ36:1");
  EXPECT_EQ(names[3], "ZQ31:3");
  EXPECT_EQ(names[4], "");
  EXPECT_EQ(names[5], "");
  EXPECT_TRUE(names.CanariesIntact());
  EXPECT_EQ(driver->OpenFiles(), 0);  // the enumeration leaves no adapter open

  struct Case {
    const char* name;
    uint64_t guid;
  };
  // Each name must open exactly the head with that GUID, which the serial number comparison
  // proves.
  for (const Case& c : {Case{"ZQ31:1", kZq31Guid}, Case{"ZQ31:2", kSecondZq31}, Case{"ZQ31:3", kThirdZq31},
                        Case{"ZQ36:1", kZq36Guid}}) {
    SCOPED_TRACE(c.name);
    void* handle = CAM_CreateCameraEx(c.name, 1);
    ASSERT_NE(handle, nullptr);
    // A successful create leaves the global error pair at no-error.
    EXPECT_EQ(GlobalPair(), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
    ASSERT_NE(Model(handle)->CameraObject(), nullptr);
    EXPECT_EQ(Model(handle)->CameraObject()->SerialNumber(), heads[c.guid]->Serial());
    EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
    // Deleting the camera closes its adapter again.
    EXPECT_EQ(driver->OpenFiles(), 0);
  }
}

TEST_F(FwModelTest, NamesThatOpenNoCamera) {
  // Three ZQ31 heads spread over two adapters, and no ZQ36.
  StartBus({{{kZq31Guid, HeadModel::ZQ31}, {kSecondZq31, HeadModel::ZQ31}}, {{kThirdZq31, HeadModel::ZQ31}}});
  struct Case {
    const char* name;
    int32_t modelError;
  };
  const Case cases[] = {
      {"ZQ31:0", kCAM_INVALID_CAMERA_ID},
      {"ZQ31:x", kCAM_INVALID_CAMERA_ID},
      {"ZQ31:-2", kCAM_INVALID_CAMERA_ID},
      {"ZQ31:4", kCAM_INVALID_CAMERA_ID},  // three heads
      {"ZQ31:99999999999999999999", kCAM_INVALID_CAMERA_ID},
      {"ZQ31:4294967297", kCAM_INVALID_CAMERA_ID},
      {"ZQ36:1", kCAM_CAMERA_NOHEAD},  // no head of that model
      {"Glimhorn:1", kCAM_INVALID_CAMERA_ID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so the error checked afterwards comes from this create.
    SetFwModelError(kCAM_NO_ERROR);
    EXPECT_EQ(CAM_CreateCameraEx(c.name, 1), nullptr);
    // A failed create always leaves the same global pair; only the model cell tells the reasons
    // apart.
    EXPECT_EQ(GlobalPair(), (std::pair<int, int>{kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA}));
    EXPECT_EQ(FwModelError(), c.modelError);
    EXPECT_EQ(driver->OpenFiles(), 0);
  }
  // The model's own mode check (mode 2 passes the create function's).
  SetFwModelError(kCAM_NO_ERROR);
  EXPECT_EQ(CAM_CreateCameraEx("ZQ31:1", 2), nullptr);
  // The mode refusal comes from the model itself, since mode 2 got past the create function.
  EXPECT_EQ(FwModelError(), kCAM_WRONG_SYNCHRONIZED_MODE);
}

TEST_F(FwModelTest, EnumerationRefusalsWriteNothing) {
  StartStandardBus();
  struct Case {
    int mode, count, size;
    int32_t error;
  };
  // Each case changes one value. Mode 0, a count of 1 or 254, and a size of 1 or 34 are refused,
  // while counts of 2 to 6 and sizes of 4 and 12 pass in other tests.
  const Case cases[] = {
      {0, 3, 12, kCAM_WRONG_SYNCHRONIZED_MODE},
      {1, 1, 12, kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID},
      {1, 254, 12, kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID},
      {1, 3, 1, kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID},
      {1, 3, 34, kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.count << " " << c.size);
    // std::max keeps each buffer at least one entry and one byte long, even for a zero argument.
    EnumNames names(std::max(c.count, 1), std::max(c.size, 1));
    EXPECT_FALSE(CAM_Enum1394CameraEx(c.mode, names.names(), c.count, c.size));
    EXPECT_EQ(FwModelError(), c.error);
    // The refusal happens before any name is copied, so every buffer keeps its initial contents.
    EXPECT_TRUE(names.Untouched(0));
  }
  // A null array is refused with the invalid-parameter error.
  EXPECT_FALSE(CAM_Enum1394CameraEx(1, nullptr, 3, 12));
  EXPECT_EQ(FwModelError(), kCAM_API_INVALID_PARAM);
  EnumNames names(3, 12);
  // A single null entry among valid ones is refused as well, and nothing is written to the valid
  // entries.
  names.names()[2] = nullptr;
  EXPECT_FALSE(CAM_Enum1394CameraEx(1, names.names(), 3, 12));
  EXPECT_EQ(FwModelError(), kCAM_API_INVALID_PARAM);
  EXPECT_TRUE(names.Untouched(0));
}

TEST_F(FwModelTest, EnumerationCutsNamesToTheBufferSize) {
  StartStandardBus();
  // With 4-byte buffers, "ZQ31:1" and the next name both keep three characters plus the
  // terminator, giving "ZQ3".
  EnumNames names(2, 4);
  ASSERT_TRUE(CAM_Enum1394CameraEx(1, names.names(), 2, 4));
  EXPECT_EQ(names[0], "ZQ3");
  EXPECT_EQ(names[1], "ZQ3");
  EXPECT_TRUE(names.CanariesIntact());
}

// The budget starts at the count and shrinks by the nodes examined on each adapter.
TEST_F(FwModelTest, EnumerationExaminesAtMostCountNodes) {
  // First adapter: the node without a head, a ZQ31, and another ZQ31. Second adapter: a ZQ31.
  StartBus({{{kPlainGuid, std::nullopt}, {kZq31Guid, HeadModel::ZQ31}, {kSecondZq31, HeadModel::ZQ31}},
            {{kThirdZq31, HeadModel::ZQ31}}});
  {
    // Count 2 uses the whole budget on the plain node and the first ZQ31, so only ZQ31:1 is found.
    EnumNames names(2, 12);  // two nodes examined on the first adapter, none on the second
    ASSERT_TRUE(CAM_Enum1394CameraEx(1, names.names(), 2, 12));
    EXPECT_EQ(names[0], "ZQ31:1");
    EXPECT_EQ(names[1], "");
  }
  {
    // Count 4 leaves one node for the second adapter after its three on the first, which reaches
    // the third ZQ31.
    EnumNames names(4, 12);  // three on the first, one on the second
    ASSERT_TRUE(CAM_Enum1394CameraEx(1, names.names(), 4, 12));
    EXPECT_EQ(names[0], "ZQ31:1");
    EXPECT_EQ(names[1], "ZQ31:2");
    EXPECT_EQ(names[2], "ZQ31:3");
    EXPECT_EQ(names[3], "");
  }
}

TEST_F(FwModelTest, ABusWithoutCamerasEnumeratesNothing) {
  // A bus with only a node that has no head.
  StartBus({{{kPlainGuid, std::nullopt}}});
  EnumNames names(3, 12);
  EXPECT_FALSE(CAM_Enum1394CameraEx(1, names.names(), 3, 12));
  // Enumeration fails with the copy error, and a create by name reports that there is no head.
  EXPECT_EQ(FwModelError(), kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID);
  EXPECT_EQ(CAM_CreateCameraEx("ZQ31:1", 1), nullptr);
  EXPECT_EQ(FwModelError(), kCAM_CAMERA_NOHEAD);
}

TEST_F(FwModelTest, CallbacksCarryTheModelAndTheApplicationsCallbackReadsBack) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  const auto entries = log.Entries();
  // The initialised create fires exactly one callback, carrying the model's handle and no error.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].camera, handle);
  EXPECT_EQ(entries[0].error, kCAM_NO_ERROR);
  CAM_CALLBACK_FUNC callback = nullptr;
  void* user = nullptr;
  ASSERT_TRUE(CAM_GetRegisteredCallbackEx(handle, &callback, &user));
  // Reads back the fixture's callback and the log as its user pointer.
  EXPECT_EQ(callback, &CallbackLog::Callback);
  EXPECT_EQ(user, &log);
  // A null callback is the camera object's error 17, and the registered one stays.
  EXPECT_FALSE(CAM_RegisterCallbackEx(handle, nullptr, nullptr));
  EXPECT_EQ(Model(handle)->CameraObject()->LastError(), kCAM_INVALID_CALLBACK_FUNC);
  // Fires the callback by hand, so the log gets one camera-error entry carrying the model's
  // handle.
  ASSERT_TRUE(CAM_OnRegisteredCallbackEx(handle, kCAM_CALLBACK_CAMERA_ERROR, 5, 6, kCAM_API_INTERNAL_ERROR));
  ASSERT_EQ(log.Count(kCAM_CALLBACK_CAMERA_ERROR), 1u);
  EXPECT_EQ(log.Entries().back().camera, handle);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

// With a camera object open: a wrong mode stops in the model cell and leaves the camera's error;
// an unsupported slot is the camera's error 10; a slot the model refuses stays in the cell.
TEST_F(FwModelTest, EverySlotWithACameraObject) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  CCameraZQ31& model = *Model(handle);
  CBrambelCameraObj& camera = *model.CameraObject();
  // Two different sentinels show which error store a call wrote: the camera object's error or the
  // model cell.
  constexpr int32_t kCameraSentinel = kCAM_EXP_INVALID_ISO;
  constexpr int32_t kCellSentinel = 99;
  for (int slot = 1; slot < kSlots; ++slot) {
    if (slot == 2) continue;  // deletion below
    SCOPED_TRACE(::testing::Message() << "slot " << slot);
    const FwSlotRule rule = FwModelSlotRule(false, slot);
    ASSERT_TRUE(camera.SetLastError(kCameraSentinel));
    SetFwModelError(kCellSentinel);
    switch (rule.kind) {
      case FwSlotKind::Forward:
      case FwSlotKind::ModelAnswer:
        // A slot that takes any mode has no wrong mode to try.
        if (rule.mode == kFwAnyMode) continue;
        // 1 - mode turns 0 into 1 and 1 into 0, so the wrong mode is passed. It is refused in the
        // cell before the camera object is reached.
        EXPECT_EQ(CallSlot(model, slot, 1 - rule.mode), 0);
        EXPECT_EQ(FwModelError(), kCAM_WRONG_SYNCHRONIZED_MODE);
        EXPECT_EQ(camera.LastError(), kCameraSentinel);
        break;
      case FwSlotKind::Unsupported:
        EXPECT_EQ(CallSlot(model, slot, 1), 0);
        EXPECT_EQ(camera.LastError(), kCAM_NOT_SUPPORTED);
        EXPECT_EQ(FwModelError(), kCellSentinel);
        break;
      case FwSlotKind::ModelRefuses:
        EXPECT_EQ(CallSlot(model, slot, 1), 0);
        EXPECT_EQ(FwModelError(), kCAM_NOT_SUPPORTED);
        EXPECT_EQ(camera.LastError(), kCameraSentinel);
        break;
      case FwSlotKind::Silent:
        EXPECT_EQ(CallSlot(model, slot, 1), 0);
        EXPECT_EQ(FwModelError(), kCellSentinel);
        EXPECT_EQ(camera.LastError(), kCameraSentinel);
        break;
    }
  }
  // While a camera object is open, the error functions report its error, not the cell's.
  tagCAM_ERROR error = kCAM_NO_ERROR;
  ASSERT_TRUE(camera.SetLastError(kCameraSentinel));
  // A mode-0 call fails, and the error read next is still the camera object's sentinel.
  EXPECT_FALSE(CAM_GetTimeoutEx(handle, 0, nullptr));
  EXPECT_TRUE(CAM_GetLastErrorEx(handle, 1, &error));
  EXPECT_EQ(error, kCameraSentinel);
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  // Mode 7 is accepted here, and the detail call reports the no-error pair whatever the camera
  // object's error is.
  EXPECT_TRUE(CAM_EST_GetDetailErrorEx(handle, 7, &error, &detail));
  EXPECT_EQ(std::make_pair(int(error), int(detail)), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
  // Null outputs reach the camera object, which reports 2.
  EXPECT_FALSE(CAM_GetTimeoutEx(handle, 1, nullptr));
  EXPECT_EQ(camera.LastError(), kCAM_API_INVALID_PARAM);
  EXPECT_FALSE(CAM_EXP_GetAeShutterSpeedEx(handle, 1, nullptr));
  EXPECT_EQ(camera.LastError(), kCAM_API_INVALID_PARAM);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

TEST_F(FwModelTest, ForwardedValuesArriveConverted) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  // One hundredth of a second as numerator 1 over denominator 100. It must read back with the same
  // two parts, not as an equal fraction.
  tagCAM_RATIONAL shutter{1, 100};
  ASSERT_TRUE(CAM_EXP_SetModeEx(handle, 1, static_cast<tagCAM_EXP_MODE>(0)));
  ASSERT_TRUE(CAM_EXP_SetManualShutterSpeedEx(handle, 1, &shutter));
  tagCAM_RATIONAL back{0, 0};
  ASSERT_TRUE(CAM_EXP_GetManualShutterSpeedEx(handle, 1, &back));
  EXPECT_EQ(back.numerator, 1u);
  EXPECT_EQ(back.denominator, 100u);
  tagCAM_EXP_MODE mode = static_cast<tagCAM_EXP_MODE>(7);
  ASSERT_TRUE(CAM_EXP_GetModeEx(handle, 1, &mode));
  EXPECT_EQ(mode, 0);
  char text[64] = {};
  ASSERT_TRUE(CAM_GetSerialNumberEx(handle, 1, kCAM_DEVICE_HEAD, text));
  // The head serial comes back as decimal text.
  EXPECT_EQ(std::string(text), std::to_string(heads[kZq31Guid]->Serial()));
  // The rectangle is seeded with -1 so the read has to fill it. The only check made is that right
  // is not left of left.
  tagCAM_RECTANGLE_EX region{-1, -1, -1, -1};
  ASSERT_TRUE(CAM_FCS_GetRegionEx(handle, 1, &region));
  EXPECT_GE(region.right, region.left);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

// Deleting the camera from inside its callback would wait for, or free, the thread it runs on.
TEST_F(FwModelTest, DeletionInsideACallbackIsRefused) {
  StartStandardBus();
  int deleteResult = -1;
  tagCAM_ERROR errorSeen = kCAM_NO_ERROR;
  // Runs inside the init-complete callback, on the thread that delivers callbacks.
  log.hook = [&](void* camera, uint32_t id) {
    if (id != kCAM_CALLBACK_INIT_COMPLETE) return;
    deleteResult = CAM_DeleteCameraEx(camera, 1);
    CAM_GetLastErrorEx(camera, 1, &errorSeen);
  };
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  // The delete from inside the callback returns 0 with the invalid-state error, and the camera is
  // still current afterwards.
  EXPECT_EQ(deleteResult, 0);
  EXPECT_EQ(errorSeen, kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_EQ(CurrentCamera(), handle);
  log.hook = nullptr;
  // Once the hook is cleared, a delete from the test thread succeeds and closes the adapter.
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
  EXPECT_EQ(CurrentCamera(), nullptr);
  EXPECT_EQ(driver->OpenFiles(), 0);
}

TEST_F(FwModelTest, UnsupportedWhileInitialisingIsTheCamerasError4) {
  StartStandardBus();
  void* handle = Create("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  // Reads of this register never complete, so any initialisation that needs it cannot finish.
  heads[kZq31Guid]->StallRegister(fw1394::kHeadVendorBase + 0x1040);
  // The full initialisation reads the stalled register, so it stays initialising.
  ASSERT_TRUE(CAM_InitCameraEx(handle, 0, kFullInitialisation));
  // While initialising, the zoom call is refused with the invalid-state error on the camera
  // object.
  EXPECT_FALSE(CAM_LV_SetZoomEx(handle, 1, 0, 0, 1.0));
  EXPECT_EQ(Model(handle)->CameraObject()->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  // Not deletable while initialising; the model's destructor closes the adapter under the read.
  EXPECT_FALSE(CAM_DeleteCameraEx(handle, 1));
  EXPECT_EQ(CurrentCamera(), handle);
}

TEST_F(FwModelTest, DeletionNeedsModeOneAndAnOpenObject) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  // A mode-0 delete is refused in the model cell, and the camera stays current.
  EXPECT_FALSE(CAM_DeleteCameraEx(handle, 0));
  EXPECT_EQ(FwModelError(), kCAM_WRONG_SYNCHRONIZED_MODE);
  EXPECT_EQ(CurrentCamera(), handle);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

TEST_F(FwModelTest, SettingsAreReadFromTheDriversConfiguration) {
  // The driver's configuration text sets legacy mode and a live restart interval of 500.
  StartStandardBus("[1394]\nLegacyMode=1\n[Interval]\nLiveRestartInterval=500\n");
  void* handle = Create("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Model(handle)->LegacyMode(), 1);
  EXPECT_EQ(Model(handle)->LiveRestartInterval(), 500u);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
  // With the configuration file emptied, a model built afterwards reads 0 for both settings, so no
  // earlier model's values carry over.
  zq::test::WriteTextFile(iniPath, "");
  CCameraZQ31 plain;
  EXPECT_EQ(plain.LegacyMode(), 0);
  EXPECT_EQ(plain.LiveRestartInterval(), 0u);
}

// The ZQ36 model reaches its camera object's areas and regions of interest; a region the check
// refuses is set nowhere (error 3 on the camera object). The ZQ31 model does not support them.
TEST_F(FwModelTest, Zq36AreasAndRegionsOfInterest) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ36:1");
  ASSERT_NE(handle, nullptr);
  CBrambelCameraObj& camera = *Model(handle)->CameraObject();
  // A left edge of -64 and a right edge of 100000 put the rectangle outside the image.
  const tagCAM_RECTANGLE_EX outside{-64, 0, 100000, 64};
  struct Case {
    const char* name;
    int (*set)(void*, int, tagCAM_RECTANGLE_EX*);
    int (*get)(void*, int, tagCAM_RECTANGLE_EX*);
  };
  const Case cases[] = {
      {"AE", [](void* h, int m, tagCAM_RECTANGLE_EX* r) { return CAM_AE_SetRegionEx(h, m, r); },
       [](void* h, int m, tagCAM_RECTANGLE_EX* r) { return CAM_AE_GetRegionEx(h, m, r); }},
      {"FCS", [](void* h, int m, tagCAM_RECTANGLE_EX* r) { return CAM_FCS_SetRegionEx(h, m, r); },
       [](void* h, int m, tagCAM_RECTANGLE_EX* r) { return CAM_FCS_GetRegionEx(h, m, r); }},
      {"WB", [](void* h, int m, tagCAM_RECTANGLE_EX* r) { return CAM_WB_SetRegionEx(h, m, r); },
       [](void* h, int m, tagCAM_RECTANGLE_EX* r) { return CAM_WB_GetRegionEx(h, m, r); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tagCAM_RECTANGLE_EX before{};
    ASSERT_TRUE(c.get(handle, 1, &before));
    tagCAM_RECTANGLE_EX region = outside;
    // Each refused set reports out-of-range on the camera object, and the region read back is byte
    // for byte the one before.
    EXPECT_FALSE(c.set(handle, 1, &region));
    EXPECT_EQ(camera.LastError(), kCAM_API_PARAM_OUT_OF_RANGE);
    tagCAM_RECTANGLE_EX after{};
    ASSERT_TRUE(c.get(handle, 1, &after));
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(after)), 0);
    SetFwModelError(kCAM_NO_ERROR);
    // The same set in mode 0 is refused in the model cell by the mode check.
    EXPECT_FALSE(c.set(handle, 0, &region));
    EXPECT_EQ(FwModelError(), kCAM_WRONG_SYNCHRONIZED_MODE);
  }
  // The region of interest set through the ZQ36 model reads back exactly.
  const tagCAM_RECTANGLE_EX roi{100, 50, 1000, 700};
  ASSERT_TRUE(CAM_LV_SetROI(handle, 1, &roi));
  tagCAM_RECTANGLE_EX back{};
  ASSERT_TRUE(CAM_LV_GetROI(handle, 1, &back));
  EXPECT_EQ(std::memcmp(&back, &roi, sizeof(roi)), 0);
  double y = 0, u = 0, v = 0;
  // The YUV gain read succeeds on the ZQ36 model.
  EXPECT_TRUE(CAM_WB_GetYUVGainEx(handle, 1, &y, &u, &v));
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));

  handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  // The same ROI set on a ZQ31 reports not-supported on its camera object.
  EXPECT_FALSE(CAM_LV_SetROI(handle, 1, &roi));
  EXPECT_EQ(Model(handle)->CameraObject()->LastError(), kCAM_NOT_SUPPORTED);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

}  // namespace
}  // namespace zq::firewire::test
