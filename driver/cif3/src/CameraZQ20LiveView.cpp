// CCameraZQ20: the live view of the active sensor: transfer type, frame copy, per-frame work,
// the live information record, mask lines and the live-view time-out.
//
// Threads: the frame copy on the board event thread, the per-frame work and the time-out on the
// task and timer threads, under the live-view mutex where stated.
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "core/TaskCoreTypes.h"

// Placeholders until the area's work lands: each answers failure.
int CCameraZQ20::DetermineLVDestinationSizeForCopy(int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int CCameraZQ20::SelectLVImageTypeID(tagE_IMAGETYPE* /*type*/) { return 0; }
int CCameraZQ20::NotifyPartsLVStart() { return 0; }
int CCameraZQ20::ExecLVPatchProcessInMovieStart() { return 0; }
int CCameraZQ20::ExecLvCameraPartsInMovieStop() { return 0; }
int CCameraZQ20::ExecLVPatchProcessInMovieStop() { return 0; }
int CCameraZQ20::CopyLVImageData() { return 0; }
tagVRELNCODE CCameraZQ20::meExecLV1FrameComplete(int32_t /*index*/, int64_t /*value*/, void* /*data*/) { return VRELN_KEEP_STATE; }
int CCameraZQ20::SetLvInformation() { return 0; }
int32_t CCameraZQ20::GetLvMaskLineCount(int32_t /*lvBinning*/, int32_t /*stillBinning*/) { return 0; }
void CCameraZQ20::ExecLVMovieMmTimeOutProc(uint32_t /*timerId*/) {}
