// Firmware update of the PCI-board generation: the checks every model's Update makes, the private
// copy of the image, and the steps that move it to the head packet by packet.
//
// Threads: Update (and so CheckUpdateRequest and the copy) runs on the application's thread
// before the head can answer; every step runs on the task thread, one per head notification. The
// step itself is an atomic because the board thread reads it to decide whether an init-complete
// notification belongs to the update.
#include <algorithm>
#include <cstring>
#include <new>

#include "CameraTaskCore.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "platform/Clock.h"

namespace {

// Head status bits: CheckUpdateRequest accepts an update only with kStatusConnected set and
// kStatusPowered, kStatusBusy and kStatusUpdateMode all clear.
constexpr uint16_t kStatusPowered = 0x0002;
constexpr uint16_t kStatusBusy = 0x0010;
constexpr uint16_t kStatusConnected = 0x0020;
constexpr uint16_t kStatusUpdateMode = 0x0100;

// The head's update state (low byte of parameter 121).
constexpr uint8_t kHeadReadyForData = 2;
// In the write step, 4 leads to a checksum comparison, 6 to a resend, and any other state fails
// the update.
constexpr uint8_t kHeadPacketAccepted = 4;
constexpr uint8_t kHeadPacketResend = 6;

// Packets go to the update window of camera memory.
constexpr uint32_t kUpdateWindowAddress = 0x41000;
// The image is split into about this many packets; see the packet-size trace in the ready step.
constexpr int32_t kPacketsAnImage = 100;
// Resends allowed for a single packet; the counter resets when a packet is accepted.
constexpr int32_t kMostResends = 3;
// The wait after a successful status read in the prepare step, before the update-mode bit is
// checked; kStatusFailureWaitMs is the wait before a failed read is reported.
constexpr uint32_t kPrepareWaitMs = 6000;
constexpr uint32_t kStatusFailureWaitMs = 1800;

// One row per target: its largest image and the head's area code.
struct UpdateArea {
  int32_t target;
  uint32_t largestBytes;
  uint16_t areaCode;
};
// A request must have a length from 1 up to largestBytes of its target's row; a target missing
// from the table is rejected.
constexpr UpdateArea kUpdateAreas[] = {
    {kCAM_EST_UPDATE_FIRM_APPL, 0x100000, 1},
    {kCAM_EST_UPDATE_FPGA1, 0x200000, 2},
    {kCAM_EST_UPDATE_FPGA2, 0x200000, 3},
    {kCAM_EST_UPDATE_FIRM_BOOT, 0x100000, 0},
};
// The area code sent for a target with no row in kUpdateAreas.
constexpr uint16_t kNoArea = 255;

const UpdateArea* FindArea(int32_t target) {
  for (const UpdateArea& area : kUpdateAreas) {
    if (area.target == target) return &area;
  }
  return nullptr;
}

// Keeps packet lengths even: 7 becomes 8, and 8 stays 8.
uint32_t RoundUpToEven(uint32_t bytes) { return bytes + (bytes & 1u); }

}  // namespace

uint16_t CCameraZQ::EncodeUpdateArea(int32_t target) {
  const UpdateArea* area = FindArea(target);
  return area != nullptr ? area->areaCode : kNoArea;
}

// --- Update's shared part (application thread) -----------------------------------------------

int CCameraZQ::CheckUpdateRequest(int mode, const tagCAM_EST_UPDATE_DATA* data, uint16_t* status) {
  // The checks run in order: mode, callback and function, board, head status, image data, area and
  // length, then the update state. *status is written before the read, so it must point to storage
  // and holds the head status for the caller even on failure.
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncUpdate)) return 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  int32_t bytes = 2;
  *status = 0;
  const tagVRELRESULT read = m_pBoard->GetCameraParam(E_PRMID_STATUS, status, &bytes);
  if (read != VREL_OK) return ConvertCameraBoardFuncError(read), 0;
  if ((*status & (kStatusUpdateMode | kStatusBusy | kStatusPowered)) != 0 || (*status & kStatusConnected) == 0) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  if (data == nullptr || data->magic != kCamUpdateMagic || data->data == nullptr) {
    return SetError(kCAM_EST_INVALID_UPDATE_DATA), 0;
  }
  const UpdateArea* area = FindArea(data->target);
  // An empty image would erase the area and then have nothing to write.
  if (area == nullptr || data->length == 0 || data->length > area->largestBytes) {
    return SetError(kCAM_EST_INVALID_UPDATE_DATA), 0;
  }
  // A failure flag left set by FailUpdate blocks a new request just as a running step does.
  if (m_updateStep.load() != E_UPDATE_STEP_NONE || m_updateFailed.load()) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  return 1;
}

int CCameraZQ::CopyCAM_EST_UPDATE_DATA(const tagCAM_EST_UPDATE_DATA& source) {
  // Rounds up to whole words and adds one spare word, padded with 0xFF. For example, length 10
  // gives 3 words and 16 bytes, with bytes 10..15 set to 0xFF; UpdateWritePacket's word transfers
  // and the checksums of rounded-up packets read that padding.
  const size_t words = (static_cast<size_t>(source.length) + 3) / 4;
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(words * 4 + 4, 0xFF);
  } catch (const std::bad_alloc&) {
    return SetError(kCAM_OUT_OF_MEMORY), 0;
  }
  std::memcpy(bytes.data(), source.data, source.length);
  m_updateCopy.magic = source.magic;
  m_updateCopy.target = source.target;
  m_updateCopy.length = source.length;
  // The copy is replaced only after allocation succeeded, so an out-of-memory failure leaves the
  // previous copy intact.
  m_updateCopy.bytes.swap(bytes);
  return 1;
}

// --- Steps (task thread) ----------------------------------------------------------------------

bool CCameraZQ::UpdateWait(uint32_t ms) { return !m_updateCancel.Wait(ms); }

// A read-modify-write that clears only the update-mode bit. It gives up quietly without a board or
// when the read fails, and the write's result is not checked.
void CCameraZQ::LeaveUpdateMode() {
  if (m_pBoard == nullptr) return;
  uint16_t status = 0;
  int32_t bytes = 2;
  if (m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes) != VREL_OK) return;
  status = static_cast<uint16_t>(status & ~kStatusUpdateMode);
  m_pBoard->SetCameraParam(E_PRMID_STATUS, &status, 2);
}

// Called from the default branch, when the step is NONE, it reports the failure without setting
// the flag.
void CCameraZQ::FailUpdate(int64_t error) {
  // A failed update is over: the head's answer to this status write runs no further step.
  if (m_updateStep.load() != E_UPDATE_STEP_NONE) m_updateFailed.store(true);
  LeaveUpdateMode();
  ReserveReport(kCAM_CALLBACK_UPDATE_FAILED, 0, error);
}

uint32_t CCameraZQ::CalcPacketCheckSum(int32_t first, int32_t last) const {
  // Sums bytes first..last inclusive; an invalid or out-of-range span gives 0.
  if (first < 0 || last < first || static_cast<size_t>(last) >= m_updateCopy.bytes.size()) return 0;
  uint32_t sum = 0;
  for (int32_t i = first; i <= last; ++i) sum += m_updateCopy.bytes[static_cast<size_t>(i)];
  return sum;
}

int CCameraZQ::UpdateWritePacket(int32_t first, int32_t last) {
  // The packet, and the whole words its transfer moves, must lie in the copy.
  const int64_t length = int64_t{last} - first + 1;
  const size_t words = static_cast<size_t>((length + 3) / 4);
  if (first < 0 || length <= 0 || length > 0xFFFF ||
      static_cast<uint64_t>(first) + words * 4 > m_updateCopy.bytes.size()) {
    return SetError(kCAM_API_INTERNAL_ERROR), 0;
  }
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  // The 4-byte parameter carries the length in its first 16-bit half and 0 in the second.
  uint16_t size[2] = {static_cast<uint16_t>(length), 0};
  tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_UPDATE_PACKET_SIZE, size, 4);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // The packet rarely starts on a word boundary: its words are copied out first.
  std::vector<uint32_t> packet(words);
  std::memcpy(packet.data(), m_updateCopy.bytes.data() + first, words * 4);
  // Order on the head: the size, then the words into the update window, then the write
  // instruction, whose answer arrives as the next notification.
  if (SetMemoryData(1, kUpdateWindowAddress, static_cast<uint32_t>(words), packet.data()) == 0) return 0;
  result = m_pBoard->InstructCamera(E_INSID_UPDATE_WRITE_PACKET);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Both succeed without doing anything here.
tagVRELRESULT CCameraZQ::UpdateAllPacketEnd() { return VREL_OK; }
int CCameraZQ::UpdateEnd() { return 1; }

// Board notification handler: each notification runs exactly one step, and the board state is
// kept.
tagVRELNCODE CCameraZQ::meExecESTUpdateStep(int32_t, int64_t, void*) {
  ExecUpdateStep();
  return VRELN_KEEP_STATE;
}

void CCameraZQ::ExecUpdateStep() {
  if (m_updateFailed.load()) return;  // later notifications of a failed update run nothing
  if (m_pBoard == nullptr) return;
  // Converts the board error, then fails the update with the code that conversion stored.
  const auto converted = [this](tagVRELRESULT result) {
    ConvertCameraBoardFuncError(result);
    FailUpdate(ErrorCode());
  };
  const auto readWord = [this](tagE_PRMID id, uint16_t* word) {
    *word = 0;
    int32_t bytes = 2;
    return m_pBoard->GetCameraParam(id, word, &bytes);
  };
  uint16_t status = 0;
  switch (m_updateStep.load()) {
    case E_UPDATE_STEP_PREPARE: {
      const tagVRELRESULT read = readWord(E_PRMID_STATUS, &status);
      if (read != VREL_OK) {
        // While the status read fails, the step waits kStatusFailureWaitMs before failing; a false
        // from UpdateWait returns at once without reporting.
        if (!UpdateWait(kStatusFailureWaitMs)) return;
        return converted(read);
      }
      if (!UpdateWait(kPrepareWaitMs)) return;  // the camera is being deleted
      // If the head never entered update mode, the update fails with no error code.
      if ((status & kStatusUpdateMode) == 0) return FailUpdate(kCAM_NO_ERROR);
      uint16_t area = EncodeUpdateArea(m_updateCopy.target);
      tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_UPDATE_AREA, &area, 2);
      if (result != VREL_OK) return converted(result);
      ReserveReport(kCAM_CALLBACK_UPDATE_PREPARED, 0, kCAM_NO_ERROR);
      // The step advances before the prepare instruction, so the head's answer to it is handled by
      // the ready step.
      m_updateStep.store(E_UPDATE_STEP_WAIT_READY);
      m_updateResends = 0;
      result = m_pBoard->InstructCamera(E_INSID_UPDATE_PREPARE);
      if (result != VREL_OK) return converted(result);
      return;
    }
    case E_UPDATE_STEP_WAIT_READY: {
      uint16_t state = 0;
      const tagVRELRESULT read = readWord(E_PRMID_UPDATE_STATE, &state);
      if (read != VREL_OK) return converted(read);
      // Only the low byte is compared; any state other than ready for data is reported as an erase
      // error.
      if ((state & 0xFFu) != kHeadReadyForData) return FailUpdate(kCAM_CAMERA_ROM_ERASE_ERROR);
      m_updateStep.store(E_UPDATE_STEP_WRITE);
      ReserveReport(kCAM_CALLBACK_UPDATE_WRITING, 0, kCAM_NO_ERROR);
      const uint32_t length = m_updateCopy.length;
      m_updateOffset = 0;
      // Packet size is length / 100, made even. For example, 1500 bytes give 15, then 16-byte
      // packets, and 94 of them. Below 100 bytes there is one packet of the even-rounded length,
      // so 99 bytes become one 100-byte packet.
      m_updatePacket = length / kPacketsAnImage;
      if (m_updatePacket == 0) {
        m_updatePacket = RoundUpToEven(length);
        m_updatePacketsLeft = 1;
      } else {
        m_updatePacket = RoundUpToEven(m_updatePacket);
        m_updatePacketsLeft = static_cast<int32_t>((length + m_updatePacket - 1) / m_updatePacket);
      }
      if (UpdateWritePacket(0, static_cast<int32_t>(m_updatePacket) - 1) == 0) return FailUpdate(ErrorCode());
      return;
    }
    case E_UPDATE_STEP_WRITE: {
      uint16_t state = 0;
      tagVRELRESULT read = readWord(E_PRMID_UPDATE_STATE, &state);
      if (read != VREL_OK) return converted(read);
      const int32_t first = static_cast<int32_t>(m_updateOffset);
      const int32_t last = first + static_cast<int32_t>(m_updatePacket) - 1;
      bool accept = false;
      if ((state & 0xFFu) == kHeadPacketAccepted) {
        uint16_t sum[2] = {0, 0};
        int32_t bytes = 4;
        read = m_pBoard->GetCameraParam(E_PRMID_UPDATE_CHECKSUM, sum, &bytes);
        if (read != VREL_OK) return converted(read);
        // The head's sum arrives as two 16-bit halves, low half first.
        const uint32_t headSum = static_cast<uint32_t>(sum[0]) | static_cast<uint32_t>(sum[1]) << 16;
        accept = headSum == CalcPacketCheckSum(first, last);
      } else if ((state & 0xFFu) != kHeadPacketResend) {
        return FailUpdate(kCAM_CAMERA_ROM_WRITE_ERROR);
      }
      if (!accept) {
        // The post-increment allows resends while the count is 0, 1 and 2; the next rejection of
        // the same packet fails the update.
        if (m_updateResends++ >= kMostResends) return FailUpdate(kCAM_CAMERA_ROM_WRITE_ERROR);
        const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_UPDATE_RESEND_PACKET);
        if (result != VREL_OK) return converted(result);
        return;
      }
      // A packet that needed resends still counts as written, but its progress report carries the
      // write-error code.
      const int64_t reportError = m_updateResends != 0 ? kCAM_CAMERA_ROM_WRITE_ERROR : kCAM_NO_ERROR;
      m_updateResends = 0;
      const double share = static_cast<double>(m_updateOffset) / static_cast<double>(m_updateCopy.length) * 100.0;
      // Computed from the offset before it advances, so the first packet reports 1 (from 0%), and
      // 100 is reported only after the end step.
      const int32_t percent = std::clamp(static_cast<int32_t>(share), 1, 99);
      ReserveReport(kCAM_CALLBACK_UPDATE_PROGRESS, static_cast<uint64_t>(percent), reportError);
      if (m_updatePacketsLeft > 0) --m_updatePacketsLeft;
      if (m_updatePacketsLeft > 0) {
        m_updateOffset += m_updatePacket;
        const uint32_t rest = m_updateCopy.length % m_updatePacket;
        // Shortens the last packet to the remainder. With 1500 bytes and 16-byte packets, the 94th
        // packet starts at 1488 and is 12 bytes long; an odd remainder such as 7 is sent as 8
        // bytes, including one 0xFF padding byte.
        if (m_updatePacketsLeft == 1 && rest != 0) m_updatePacket = RoundUpToEven(rest);
        if (UpdateWritePacket(static_cast<int32_t>(m_updateOffset),
                              static_cast<int32_t>(m_updateOffset + m_updatePacket) - 1) == 0) {
          return FailUpdate(ErrorCode());
        }
        return;
      }
      read = readWord(E_PRMID_STATUS, &status);
      if (read != VREL_OK) return converted(read);
      const tagVRELRESULT end = UpdateAllPacketEnd();
      if (end != VREL_OK) return converted(end);
      // The step moves to WAIT_END before UpdateEnd, so the head's answer to whatever UpdateEnd
      // sends is handled there.
      m_updateStep.store(E_UPDATE_STEP_WAIT_END);
      // The model may fail without storing a code: the failure then reports 155.
      SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
      if (UpdateEnd() == 0) {
        if (ErrorCode() == kCAM_NO_ERROR) SetError(kCAM_UPDATE_ERROR);
        return FailUpdate(ErrorCode());
      }
      return;
    }
    case E_UPDATE_STEP_WAIT_END: {
      const tagVRELRESULT read = readWord(E_PRMID_STATUS, &status);
      if (read != VREL_OK) return converted(read);
      // Success requires the head to have left update mode; only then does the step return to NONE
      // and a final progress of 100 get reported.
      if ((status & kStatusUpdateMode) != 0) return FailUpdate(kCAM_NO_ERROR);
      m_updateStep.store(E_UPDATE_STEP_NONE);
      ReserveReport(kCAM_CALLBACK_UPDATE_PROGRESS, 100, kCAM_NO_ERROR);
      return;
    }
    default:
      // A notification with no update running.
      return FailUpdate(kCAM_NO_ERROR);
  }
}
