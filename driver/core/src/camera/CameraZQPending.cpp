// Operations that CCameraZQ implements together with the camera's feature areas (lifecycle,
// general and service operations, parameter facade, live view, still images, recording, serial
// link). Each area replaces its bodies here with its own; until then an operation answers not
// supported (10, 1000) and returns 0.
#include "driver/CameraZQ.h"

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
