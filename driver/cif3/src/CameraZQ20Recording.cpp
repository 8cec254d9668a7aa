// CCameraZQ20: recording of the active sensor: the start, frame rates, the recording trimming,
// the recorded-frame record and the return to the live-view geometry.
//
// Threads: the application's thread; UpdateRecTrimming and SetRecInformation on the board and
// delivery threads inside the live and recording paths.
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"

// Placeholders until the area's work lands: each answers failure.
int CCameraZQ20::StartRECRecord(int /*mode*/, uint32_t /*channel*/, uint32_t /*recordingTime*/, uint32_t /*frameInterval*/, tagCAM_REC_RECORD_MODE /*recordMode*/, unsigned char* /*buffer*/, uint32_t /*bufferBytes*/, char* /*fileName*/, tagCAM_REC_FORMAT /*format*/, tagCAM_DISK_SIZE_EX* /*diskReserve*/) { return 0; }
int CCameraZQ20::GetRECFrameRate(int32_t /*width*/, tagCAM_REC_BINNING_MODE /*binning*/, uint32_t* /*rate*/) { return 0; }
void CCameraZQ20::ConvertRecordRect(tagRECT& /*rect*/, int /*toRecording*/) {}
int CCameraZQ20::UpdateRecTrimming() { return 0; }
int CCameraZQ20::SetRecInformation() { return 0; }
int CCameraZQ20::RestoreRecParamToLvParam() { return 0; }
