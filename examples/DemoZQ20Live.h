#pragma once
// Part of the example: live view and recording of an initialised ZQ20 on either sensor (called
// by the ZQ20 run).
#include "CameraEvents.h"

// Ten live frames on each sensor (the last of each to "zqdemo-zq20-live-colour.png" and
// "zqdemo-zq20-live-mono.png"), a sensor switch while live view runs, and three seconds of
// recording from each sensor ("zqdemo-zq20-colour.mpg", an 8-bit "zqdemo-zq20-mono.avi"). Leaves
// the colour sensor active. False when a step failed (it says which).
bool RunZQ20LiveAndRecording(void* camera, CameraEvents& events);
