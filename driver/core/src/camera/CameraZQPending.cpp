// Operations that CCameraZQ implements together with the camera's feature areas (lifecycle,
// general and service operations, parameter facade, live view, still images, recording, serial
// link). Each area replaces its bodies here with its own; until then an operation answers not
// supported (10, 1000) and returns 0.
#include "driver/CameraZQ.h"

int CCameraZQ::StartLVMovie(int, unsigned char*) { return NotBuiltYet(); }
int CCameraZQ::StopLVMovie(int) { return NotBuiltYet(); }
int CCameraZQ::ContinueLVMovie(int, unsigned char*) { return NotBuiltYet(); }
int CCameraZQ::GetLVMovieState(int, tagCAM_LV_MOVIE_STATE*) { return NotBuiltYet(); }
int CCameraZQ::ContinueRECRecord(int, unsigned char*) { return NotBuiltYet(); }
int CCameraZQ::StartRECRecord(int, uint32_t, uint32_t, uint32_t, tagCAM_REC_RECORD_MODE, unsigned char*, uint32_t, char*, tagCAM_REC_FORMAT, tagCAM_DISK_SIZE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetRECRecordProgress(int, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetRECRecordState(int, uint32_t, uint32_t*, uint32_t*, tagCAM_DISK_SIZE_EX*) { return NotBuiltYet(); }
int CCameraZQ::ResetRECRecordState(int, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::StopRECRecord(int, uint32_t, int) { return NotBuiltYet(); }
int CCameraZQ::FlushRECBuffer(int, uint32_t, char*) { return NotBuiltYet(); }
int CCameraZQ::CaptureSIA(int, void*) { return NotBuiltYet(); }
int CCameraZQ::StopSIA(int) { return NotBuiltYet(); }
int CCameraZQ::ContinueSIACapture(int, void*) { return NotBuiltYet(); }
int CCameraZQ::LnkUartOpen(int, uint32_t, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::LnkSendFrame(int, unsigned char*, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::LnkSendFrameComplete() { return NotBuiltYet(); }
int CCameraZQ::LnkReceiveFrame(int, unsigned char*, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetReceiveStatus(int, tagCAM_LNK_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetSendStatus(int, tagCAM_LNK_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetErrStatus(int, tagCAM_LNK_ERROR_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::LnkUartClose(int) { return NotBuiltYet(); }
int CCameraZQ::LnkGetSendCount(int, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetReceiveCount(int, uint32_t*) { return NotBuiltYet(); }
