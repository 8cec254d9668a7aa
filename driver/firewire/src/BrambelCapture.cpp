// CBrambelCameraObj: live view, still capture and recording.
#include "firewire/BrambelCameraObj.h"
#include "services/VideoRecorder.h"

#define FW_STUB { return Fail(kCAM_API_CALLED_IN_INVALID_STATE); }
BOOL CBrambelCameraObj::SetLVImageSize(int32_t, int32_t) FW_STUB
BOOL CBrambelCameraObj::SetLVBinningMode(int32_t) FW_STUB
BOOL CBrambelCameraObj::StartLVMovie(uint8_t*, const FwRect*) FW_STUB
BOOL CBrambelCameraObj::Initialize() FW_STUB
BOOL CBrambelCameraObj::SetRECImageSize(int32_t, int32_t) FW_STUB
BOOL CBrambelCameraObj::SetRECBinningMode(int32_t) FW_STUB
BOOL CBrambelCameraObj::StartRECRecord(uint32_t, uint32_t, uint32_t, tagCAM_REC_RECORD_MODE, uint8_t*, uint32_t,
                                       const char*, tagCAM_REC_FORMAT, tagCAM_DISK_SIZE_EX*) FW_STUB
BOOL CBrambelCameraObj::ResizeFrame(FwRecordFrame*) FW_STUB
BOOL CBrambelCameraObj::SetRECWorkBuffer(uint8_t*, uint32_t) FW_STUB
BOOL CBrambelCameraObj::SetSIAImageSize(int32_t, int32_t) FW_STUB
BOOL CBrambelCameraObj::SetSIABinningMode(int32_t) FW_STUB
BOOL CBrambelCameraObj::CaptureSIA(uint8_t*) FW_STUB
BOOL CBrambelCameraObj::GetLVImageSize(int32_t*, int32_t*) FW_STUB
BOOL CBrambelCameraObj::GetLVBinningMode(int32_t*) FW_STUB
BOOL CBrambelCameraObj::ContinueLVMovie(uint8_t*) FW_STUB
BOOL CBrambelCameraObj::GetLVMovieState(int32_t*) FW_STUB
BOOL CBrambelCameraObj::StopLVMovie() FW_STUB
void CBrambelCameraObj::StopLiveAndSave() {}
void CBrambelCameraObj::SaveStillSettings() {}
BOOL CBrambelCameraObj::ApplyStillSettings() FW_STUB
BOOL CBrambelCameraObj::RestoreStillSettings() FW_STUB
BOOL CBrambelCameraObj::GetRECImageSize(int32_t*, int32_t*) FW_STUB
BOOL CBrambelCameraObj::GetRECBinningMode(int32_t*) FW_STUB
BOOL CBrambelCameraObj::ContinueRECRecord() FW_STUB
BOOL CBrambelCameraObj::GetRECRecordProgress(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) FW_STUB
BOOL CBrambelCameraObj::StopRECRecord(uint32_t, int32_t) FW_STUB
BOOL CBrambelCameraObj::StopRecording(uint32_t, int32_t) { return TRUE; }
int64_t CBrambelCameraObj::RecorderCallback(int, uint64_t, int64_t) { return 0; }
BOOL CBrambelCameraObj::GetSIAImageSize(int32_t*, int32_t*) FW_STUB
BOOL CBrambelCameraObj::GetSIABinningMode(int32_t*) FW_STUB
void CBrambelCameraObj::StopTransferAndIdle() { StopTransfer(); SetState(kFwStateIdle); }
void CBrambelCameraObj::StopTransferTimer() { StopTimer(&m_transferTimerId); }
void CBrambelCameraObj::TransferTimeoutProc(CBrambelCameraObj*) {}
void CBrambelCameraObj::OnFrameEvent() {}
uint32_t CBrambelCameraObj::RecordRateValue() const { return m_lvWidth == 800 ? 27 : 15; }
