// The ZQ10's recording step: the frame rate the head delivers at a recording width and binning.
#include "driver/CameraZQ10.h"

int CCameraZQ10::GetRECFrameRate(int32_t width, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) {
  if (rate == nullptr) return 0;
  if (binning == 1) {
    *rate = 29;
  } else if (binning == 2) {
    *rate = 57;
  } else {
    *rate = width == 1360 ? 8 : 15;
  }
  return 1;
}
