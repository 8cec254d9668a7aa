// CCameraZQ20: still completion, development and copy of the active sensor's stills, the still
// geometry and the capture's progress and patch steps.
//
// Threads: the board event thread under the still-image mutex (completions, development, copy);
// the application's thread at a capture's start.
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"

// Placeholders until the area's work lands: each answers failure.
int CCameraZQ20::ExecSIASingleComplete() { return 0; }
int CCameraZQ20::ExecSIATriggerComplete() { return 0; }
int CCameraZQ20::ExecSIACIF3SingleReadDataComplete() { return 0; }
int CCameraZQ20::GetNoiseReductionFlags(int* /*halation*/, int* /*noiseReduction*/) { return 0; }
int CCameraZQ20::CreateIPCommands(IQelArray<unsigned short>** /*red*/, IQelArray<unsigned short>** /*green*/, IQelArray<unsigned short>** /*blue*/, IQelArray<unsigned short>** /*edge*/) { return 0; }
uint32_t CCameraZQ20::GetSIADevelopBufferSize() { return 0; }
int CCameraZQ20::DevelopSIASingleImage() { return 0; }
int CCameraZQ20::DevelopSIAShiftImage() { return 0; }
int CCameraZQ20::CopySIASensorImage() { return 0; }
void CCameraZQ20::PrepareSIADevelopment() {}
int CCameraZQ20::RotateSIAImage(tagE_IMAGETYPE /*type*/) { return 0; }
int32_t CCameraZQ20::GetSIAMaskLineCount(tagE_IMAGETYPE /*type*/, int32_t /*binning*/) const { return 0; }
void CCameraZQ20::DetermineSIADestinationSizeForCopy(int32_t* /*width*/, int32_t* /*height*/) const {}
int CCameraZQ20::SelectSIASingleImageTypeID(tagE_IMAGETYPE* /*type*/) { return 0; }
int CCameraZQ20::SelectSIAShiftImageTypeID(tagE_IMAGETYPE* /*type*/) { return 0; }
int32_t CCameraZQ20::GetSIACorrectTime(int32_t /*hardwareFlag*/, int32_t /*binning*/, int32_t /*imageType*/) { return 0; }
int CCameraZQ20::StartSIACaptureProgressTime() { return 0; }
int CCameraZQ20::ExecSIAPatchProcessInCaptureStart() { return 0; }
int CCameraZQ20::ExecSIAPatchProcessInCaptureStop() { return 0; }
int CCameraZQ20::GetSIACaptureRegion(uint32_t /*first*/[4], uint32_t /*second*/[4]) { return 0; }
