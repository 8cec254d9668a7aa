#pragma once
// Copying a control part's error pair into the camera's: the one shape every camera operation
// uses when a part refuses.
#include "driver/CameraZQ.h"

// Stores the part's pair in the camera (an internal error 6 when there is no part) and returns 0.
template <typename Part>
int CopyPartError(CCameraZQ& camera, Part* part) {
  tagCAM_ERROR error = kCAM_API_INTERNAL_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  if (part != nullptr) part->GetDetailError(&error, &detail);
  camera.SetErrors(error, detail);
  return 0;
}
