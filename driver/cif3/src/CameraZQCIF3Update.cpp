// CCameraZQCIF3: the firmware update of board components (on the bare "PCIF3" object, head off)
// and head programs (on a model object, head on). Update checks and copies the image and puts
// the board or head into update mode; each board message then runs one step on the task thread,
// which writes the area code, prepares the area, sends the packets one by one (each checked by
// the head's byte sum) and leaves update mode.
//
// A failed update is over for this object: the head leaves update mode, callback 16 reports the
// error, no later message runs a step, and a new Update is refused with 4.
//
// Threads: Update on the application's thread (blocks up to 10 s); the steps on the task thread
// one at a time; the flags are set on the board event thread.
#include <cstring>
#include <new>
#include <vector>

#include "board/HeadProtocol.h"
#include "board/VirtualCamera.h"
#include "cif3/CameraZQCIF3.h"

namespace {

using zq::cif3::tagUPDATE_AREA;

constexpr uint16_t kStatusPowered = 0x0002;
constexpr uint16_t kStatusBusy = 0x0010;
constexpr uint16_t kStatusConnected = 0x0020;
constexpr uint16_t kStatusUpdateMode = 0x0100;
constexpr uint8_t kHeadAreaPrepared = 2;
constexpr uint8_t kHeadPacketAccepted = 4;
constexpr uint32_t kUpdateWindowAddress = 0x41000;
constexpr uint32_t kLargestPacket = 0x8000;
constexpr int32_t kStartPolls = 1000;  // 10 s
constexpr int32_t kEndPolls = 1000;
constexpr uint32_t kStatusFailureWaitMs = 1800;
constexpr uint32_t kBoardModeWaitMs = 6000;

bool ValidRecord(const tagCAM_EST_UPDATE_DATA* data) {
  if (data == nullptr || data->magic != kCamUpdateMagic || data->data == nullptr) return false;
  if (data->target == kCAM_EST_UPDATE_FIRM_BOOT) return false;
  const tagUPDATE_AREA* area = zq::cif3::FindUpdateArea(data->target);
  // An empty image would erase the area and write nothing back.
  return area != nullptr && data->length != 0 && data->length <= area->size;
}

}  // namespace

int CCameraZQCIF3::Update(int mode, tagCAM_EST_UPDATE_DATA* data) {
  if (data == nullptr || zq::cif3::FindUpdateArea(data->target) == nullptr) {
    return SetError(kCAM_EST_INVALID_UPDATE_DATA), 0;
  }
  const tagUPDATE_AREA& area = *zq::cif3::FindUpdateArea(data->target);
  const bool head = area.kind == zq::cif3::kUpdateKindHead;
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered()) return 0;
  if (head ? (State() != kCamStatePoweredOff && State() != kCamStatePoweredOn) : !IsFuncEnabled(kFuncUpdate)) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  uint16_t status = 0;
  if (!ReadStatus(&status)) return 0;
  const uint16_t mustBeClear =
      head ? (kStatusUpdateMode | kStatusBusy) : (kStatusUpdateMode | kStatusBusy | kStatusPowered);
  if ((status & mustBeClear) != 0 || (status & kStatusConnected) == 0) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  // The record is checked before anything is sent to the head (the power-on included).
  if (!ValidRecord(data)) return SetError(kCAM_EST_INVALID_UPDATE_DATA), 0;
  if (m_updateStep.load() != E_UPDATE_STEP_NONE || m_updateFailed.load()) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  if (head && (status & kStatusPowered) == 0 && SetHeadPower(0) == 0) return 0;
  std::vector<uint8_t> copy;
  try {
    copy.assign(area.size, 0xFF);
  } catch (const std::bad_alloc&) {
    return SetError(kCAM_OUT_OF_MEMORY), 0;
  }
  std::memcpy(copy.data(), data->data, data->length);
  m_updateCopy.magic = data->magic;
  m_updateCopy.target = data->target;
  m_updateCopy.length = area.size;
  m_updateCopy.bytes.swap(copy);
  m_updateArea = &area;
  m_updateStep.store(E_UPDATE_STEP_PREPARE);

  std::atomic<int32_t>& started = head ? m_headUpdateStarted : m_updateStarted;
  started.store(0);  // only this start's message may end the wait
  const tagVRELRESULT sent = m_pBoard->InstructCamera(head ? E_INSID_UPDATE_START_HEAD : E_INSID_UPDATE_START);
  if (sent != VREL_OK) {
    m_updateFailed.store(true);
    return ConvertCameraBoardFuncError(sent), 0;
  }
  if (!AwaitFlag(started, kStartPolls)) {
    // The head never said it entered update mode: it is told to leave it, and the update is over.
    m_updateFailed.store(true);
    m_pBoard->InstructCamera(E_INSID_UPDATE_END);
    return SetError(kCAM_COM_TIMEOUT), 0;
  }
  return 1;
}

void CCameraZQCIF3::AbortUpdate(int64_t error) {
  // Set first: the end instruction's own message must not run a step again.
  m_updateFailed.store(true);
  if (m_pBoard != nullptr) {
    uint16_t status = 0;
    int32_t bytes = 2;
    if (m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes) == VREL_OK) {
      status = static_cast<uint16_t>(status & ~kStatusUpdateMode);
      m_pBoard->SetCameraParam(E_PRMID_STATUS, &status, 2);
    }
    UpdateEnd();
  }
  ReserveReport(kCAM_CALLBACK_UPDATE_FAILED, 0, error);
}

void CCameraZQCIF3::ExecUpdateStep() {
  if (m_updateFailed.load() || m_pBoard == nullptr) return;
  const auto converted = [this](tagVRELRESULT result) {
    ConvertCameraBoardFuncError(result);
    AbortUpdate(ErrorCode());
  };
  const auto readWord = [this](tagE_PRMID id, uint16_t* word) {
    *word = 0;
    int32_t bytes = 2;
    return m_pBoard->GetCameraParam(id, word, &bytes);
  };
  const tagUPDATE_AREA* area = zq::cif3::FindUpdateArea(m_updateCopy.target);
  if (area == nullptr) return AbortUpdate(kCAM_NO_ERROR);
  uint16_t status = 0;
  switch (m_updateStep.load()) {
    case E_UPDATE_STEP_PREPARE: {
      m_updateArea = area;
      const tagVRELRESULT read = readWord(E_PRMID_STATUS, &status);
      if (read != VREL_OK) {
        if (!UpdateWait(kStatusFailureWaitMs)) return;
        return converted(read);
      }
      if (area->kind == zq::cif3::kUpdateKindBoard) {
        if (!UpdateWait(kBoardModeWaitMs)) return;  // the camera is being deleted
        if ((status & kStatusUpdateMode) == 0) return AbortUpdate(kCAM_NO_ERROR);
      } else if ((status & (kStatusUpdateMode | kStatusPowered)) != (kStatusUpdateMode | kStatusPowered)) {
        return AbortUpdate(kCAM_NO_ERROR);
      }
      uint16_t code = zq::cif3::UpdateAreaCode(m_updateCopy.target);
      tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_UPDATE_AREA, &code, 2);
      if (result != VREL_OK) return converted(result);
      ReserveReport(kCAM_CALLBACK_UPDATE_PREPARED, 0, kCAM_NO_ERROR);
      m_updateStep.store(E_UPDATE_STEP_WAIT_READY);
      result = m_pBoard->InstructCamera(E_INSID_UPDATE_PREPARE);
      if (result != VREL_OK) return converted(result);
      return;
    }
    case E_UPDATE_STEP_WAIT_READY: {
      uint16_t state = 0;
      const tagVRELRESULT read = readWord(E_PRMID_UPDATE_STATE, &state);
      if (read != VREL_OK) return converted(read);
      if ((state & 0xFFu) != kHeadAreaPrepared) return AbortUpdate(kCAM_CAMERA_ROM_ERASE_ERROR);
      m_updateStep.store(E_UPDATE_STEP_WRITE);
      ReserveReport(kCAM_CALLBACK_UPDATE_WRITING, 0, kCAM_NO_ERROR);
      m_packetsLeft = static_cast<int32_t>(area->size / area->packetSize);
      m_packetAddress = area->start;
      if (UpdateWritePacket(static_cast<int32_t>(area->start),
                            static_cast<int32_t>(area->start + area->packetSize - 1)) == 0) {
        return AbortUpdate(ErrorCode());
      }
      return;
    }
    case E_UPDATE_STEP_WRITE: {
      uint16_t state = 0;
      tagVRELRESULT read = readWord(E_PRMID_UPDATE_STATE, &state);
      if (read != VREL_OK) return converted(read);
      if ((state & 0xFFu) != kHeadPacketAccepted) return AbortUpdate(kCAM_CAMERA_ROM_WRITE_ERROR);
      uint16_t sum[2] = {0, 0};
      int32_t bytes = 4;
      read = m_pBoard->GetCameraParam(E_PRMID_UPDATE_CHECKSUM, sum, &bytes);
      if (read != VREL_OK) return converted(read);
      const uint32_t headSum = static_cast<uint32_t>(sum[0]) | static_cast<uint32_t>(sum[1]) << 16;
      const uint32_t offset = m_packetAddress - area->start;
      uint32_t expected = 0;
      for (uint32_t i = 0; i < area->packetSize && offset + i < m_updateCopy.bytes.size(); ++i) {
        expected += m_updateCopy.bytes[offset + i];
      }
      if (headSum != expected) return AbortUpdate(kCAM_CAMERA_ROM_WRITE_ERROR);
      uint32_t percent = offset * 100u / area->size;
      percent = percent < 1 ? 1 : (percent > 99 ? 99 : percent);
      ReserveReport(kCAM_CALLBACK_UPDATE_PROGRESS, percent, kCAM_NO_ERROR);
      if (--m_packetsLeft > 0) {
        m_packetAddress += area->packetSize;
        if (area->skipSize != 0 && m_packetAddress >= area->skipStart &&
            m_packetAddress < area->skipStart + area->skipSize) {
          m_packetAddress += area->skipSize;
          m_packetsLeft -= static_cast<int32_t>(area->skipSize / area->packetSize);
        }
        if (UpdateWritePacket(static_cast<int32_t>(m_packetAddress),
                              static_cast<int32_t>(m_packetAddress + area->packetSize - 1)) == 0) {
          return AbortUpdate(ErrorCode());
        }
        return;
      }
      read = readWord(E_PRMID_STATUS, &status);
      if (read != VREL_OK) return converted(read);
      const tagVRELRESULT end = UpdateAllPacketEnd();
      if (end != VREL_OK) return converted(end);
      m_updateStep.store(E_UPDATE_STEP_WAIT_END);
      SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
      if (UpdateEnd() == 0) {
        // The head did not leave update mode: the update failed and is reported so.
        m_updateStep.store(E_UPDATE_STEP_WRITE);
        return AbortUpdate(ErrorCode() != kCAM_NO_ERROR ? ErrorCode() : kCAM_COM_TIMEOUT);
      }
      return;
    }
    case E_UPDATE_STEP_WAIT_END: {
      const tagVRELRESULT read = readWord(E_PRMID_STATUS, &status);
      if (read != VREL_OK) return converted(read);
      if ((status & kStatusUpdateMode) != 0) return AbortUpdate(kCAM_NO_ERROR);
      m_updateStep.store(E_UPDATE_STEP_NONE);
      ReserveReport(kCAM_CALLBACK_UPDATE_PROGRESS, 100, kCAM_NO_ERROR);
      return;
    }
    default:
      return AbortUpdate(kCAM_NO_ERROR);
  }
}

int CCameraZQCIF3::UpdateWritePacket(int32_t first, int32_t last) {
  const tagUPDATE_AREA* area = m_updateArea;
  if (area == nullptr || m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  const int64_t length = int64_t{last} + 1 - first;
  if (length <= 0 || length > kLargestPacket) return 0;
  // Nothing is read past the copy.
  const int64_t offset = int64_t{first} - area->start;
  const size_t words = static_cast<size_t>((length + 3) / 4);
  if (offset < 0 || static_cast<uint64_t>(offset) + words * 4 > m_updateCopy.bytes.size()) {
    return SetError(kCAM_API_INTERNAL_ERROR), 0;
  }
  uint16_t address[2] = {static_cast<uint16_t>(static_cast<uint32_t>(first) & 0xFFFFu),
                         static_cast<uint16_t>(static_cast<uint32_t>(first) >> 16)};
  const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_UPDATE_ADDRESS, address, 4);
  if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
  std::vector<uint32_t> packet(words);
  std::memcpy(packet.data(), m_updateCopy.bytes.data() + offset, words * 4);
  if (SetMemoryData(1, kUpdateWindowAddress, static_cast<uint32_t>(words), packet.data()) == 0) return 0;
  const tagVRELRESULT sent = m_pBoard->InstructCamera(E_INSID_UPDATE_WRITE_PACKET);
  if (sent != VREL_OK) return ConvertCameraBoardFuncError(sent), 0;
  return 1;
}

tagVRELRESULT CCameraZQCIF3::UpdateAllPacketEnd() {
  if (m_pBoard == nullptr) return VREL_FAILED;
  uint16_t one = 1;
  return m_pBoard->SetCameraParam(E_PRMID_UPDATE_END, &one, 2);
}

int CCameraZQCIF3::UpdateEnd() {
  if (m_pBoard == nullptr) return 0;
  m_updateEnded.store(0);
  const tagVRELRESULT sent = m_pBoard->InstructCamera(E_INSID_UPDATE_END);
  if (sent != VREL_OK) return ConvertCameraBoardFuncError(sent), 0;
  return AwaitFlag(m_updateEnded, kEndPolls) ? 1 : 0;
}
