// CCameraZQCIF3: head power, the board messages the generation waits for, the extended image
// processor query and the head data block.
//
// Threads: SetHeadPower and SetPowerState run on the application's (or the enumeration's)
// thread and poll the power-event flag, which the task thread sets (task event 15); the update
// flags are set on the board event thread. SetHeadPower must not run on the task thread.
#include "board/HeadProtocol.h"
#include "board/VirtualCamera.h"
#include "cif3/CameraZQCIF3.h"
#include <memory>
#include <new>
#include <string_view>

#include "platform/Clock.h"

namespace {

constexpr uint16_t kStatusPowered = 0x0002;
constexpr uint16_t kStatusConnected = 0x0020;
// A status counts as powered on only when all three bits of this mask are set; for example 0x0022
// (powered and connected) still fails the test.
constexpr uint16_t kStatusPowerOnMask = 0x0062;  // powered, connected, ready
constexpr uint16_t kStatusExtendedIP = 0x1000;
// Together with kPollMs this bounds a power wait at 100 rounds of UpdateWait(10), each round
// followed by a check of the flag.
constexpr int32_t kPowerPolls = 100;
constexpr uint32_t kPollMs = 10;
constexpr tagCAM_DEVICE_ID kDeviceVariant = static_cast<tagCAM_DEVICE_ID>(11);
constexpr const char* kExtendedIPVariant = "PWD";
constexpr uint16_t kHeadDataFirstWord = 2560;

}  // namespace

// Returns true as soon as the flag is non-zero. Returns false when UpdateWait fails or when every
// round has passed with the flag still 0. The last load catches a flag set during the final wait.
bool CCameraZQCIF3::AwaitFlag(const std::atomic<int32_t>& flag, int32_t rounds) {
  for (int32_t round = 0; round < rounds; ++round) {
    if (!UpdateWait(kPollMs)) return false;
    if (flag.load() != 0) return true;
  }
  return flag.load() != 0;
}

// off is 0 to power on and 1 to power off. After the configuration and status checks it sends one
// instruction and waits for EstEventFunc to set m_powerEvent. Power-on success is then confirmed
// by reading the status again.
int CCameraZQCIF3::SetHeadPower(int off) {
  if (off != 0 && off != 1) return SetError(kCAM_INVALID_POWER_STATE), 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  tagE_INSID instruction = E_INSID_POWER_OFF;
  // The debug key chooses the power-on instruction that uses the default EEPROM instead of the
  // normal one.
  if (off == 0)
    instruction = ReadDebugKey("DefaultEEPROMPowerON") != 0 ? E_INSID_POWER_ON_DEFAULT_EEPROM : E_INSID_POWER_ON;
  if (CheckConfiguration() == 0) return 0;
  uint16_t status = 0;
  if (!ReadStatus(&status)) return 0;
  if ((status & kStatusConnected) == 0) return SetError(kCAM_IFCARD_ERROR), 0;
  // A head that already reports all power-on bits is marked on without any instruction being sent.
  if (off == 0 && (status & kStatusPowerOnMask) == kStatusPowerOnMask) {
    m_powerState = kCAM_POWER_ON;
    m_powerEvent.store(0);
    return 1;
  }
  // A message that came after an earlier wait had given up must not end this one.
  m_powerEvent.store(0);
  const tagVRELRESULT sent = m_pBoard->InstructCamera(instruction);
  if (sent != VREL_OK) return ConvertCameraBoardFuncError(sent), 0;
  // A wait that ends without the done message is reported as an interface-card error, whatever the
  // cause.
  if (!AwaitFlag(m_powerEvent, kPowerPolls)) return SetError(kCAM_IFCARD_ERROR), 0;
  m_powerEvent.store(0);
  // Power-off succeeds on the done message alone, without reading the status again.
  if (off == 1) {
    m_powerState = kCAM_POWER_OFF;
    return 1;
  }
  if (!ReadStatus(&status)) return 0;
  if ((status & kStatusPowerOnMask) == kStatusPowerOnMask) {
    m_powerState = kCAM_POWER_ON;
    return 1;
  }
  // Diagnosis order: a missing powered bit is a head power error, and a missing connected bit is
  // an interface-card error. Otherwise only the third mask bit is missing, which is also a head
  // power error.
  if ((status & kStatusPowered) == 0) return SetError(kCAM_CAMERA_HEAD_POWER_ERROR), 0;
  if ((status & kStatusConnected) == 0) return SetError(kCAM_IFCARD_ERROR), 0;
  return SetError(kCAM_CAMERA_HEAD_POWER_ERROR), 0;
}

// Rejects a request for the current state. The state value is passed unchanged as SetHeadPower's
// off argument. The camera state moves only after the head reported completion.
int CCameraZQCIF3::SetPowerState(int mode, tagCAM_POWER_STATE state) {
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetPowerState)) return 0;
  if (state == m_powerState) return SetError(kCAM_ALREADY_POWER_STATE_SET), 0;
  if (SetHeadPower(state) == 0) return 0;
  SetState(state == kCAM_POWER_ON ? kCamStatePoweredOn : kCamStatePoweredOff);
  return 1;
}

// Runs on the board event thread and only sets flags for the waiting threads. It returns 1 for
// every message, including ignored ones. Power-on and power-off completion share m_powerEvent, so
// a waiter cannot tell them apart.
int CCameraZQCIF3::EstEventFunc(int32_t, int64_t message, void*) {
  switch (message) {
    case VRELMSG_UPDATE_MODE_ENTERED:
      m_updateStarted.store(1);
      break;
    case VRELMSG_UPDATE_MODE_LEFT:
      m_updateEnded.store(1);
      break;
    case VRELMSG_POWER_ON_DONE:
    case VRELMSG_POWER_OFF_DONE:
      m_powerEvent.store(1);
      break;
    case VRELMSG_HEAD_UPDATE_STARTED:
      m_headUpdateStarted.store(1);
      break;
    default:
      break;
  }
  return 1;
}

int CCameraZQCIF3::IsExtendImageProcessor(int* fitted) {
  if (fitted == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *fitted = 0;
  // The debug key reports the processor as fitted without any board or status access.
  if (ReadDebugKey("DummyExtendImageProcessor") != 0) {
    *fitted = 1;
    return 1;
  }
  if (m_pBoard == nullptr) return SetError(kCAM_API_OBJECT_ALREADY_CREATED), 0;  // error 11: no board
  uint16_t status = 0;
  if (!ReadStatus(&status)) return 0;
  // A status without the extended-IP bit is an error, not a plain "not fitted" answer.
  if ((status & kStatusExtendedIP) == 0) return SetError(kCAM_IFCARD_UNCONNETED_EDIP), 0;
  char variant[16] = {};
  if (GetVersion(1, kDeviceVariant, variant) == 0) return 0;
  // Only an exact match of the variant text sets *fitted; any other variant returns success with
  // 0.
  if (std::string_view(variant) == kExtendedIPVariant) *fitted = 1;
  return 1;
}

int CCameraZQCIF3::ReadHeadDataBlock() {
  // Without a board this succeeds and leaves any earlier block in place.
  if (m_pBoard == nullptr) return 1;
  // The old block is dropped first, so a failed read leaves no block at all.
  m_headDataBlock.reset();
  if (CheckConfiguration() == 0) return 0;
  // The block is zero-initialised, so words the board does not fill read as 0.
  std::unique_ptr<uint16_t[]> block(new (std::nothrow) uint16_t[kHeadDataWords]());
  if (block == nullptr) return SetError(kCAM_OUT_OF_MEMORY), 0;
  // The byte count is passed in and may be updated by the board; the read starts at word
  // kHeadDataFirstWord.
  int32_t bytes = kHeadDataWords * 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_EEPROM, block.get(), &bytes, kHeadDataFirstWord);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  m_headDataBlock = std::move(block);
  return 1;
}
