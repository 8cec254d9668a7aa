// Bytes per pixel of a frame format.
#include "board/FrameBlockLayout.h"

int32_t GetFrameBytesPerPixel(int32_t format, int32_t flag) {
  switch (format) {
    case 0:
      return 4;
    case 1:
    case 5:
      return (flag & 1) != 0 ? 2 : 1;
    case 4:
      return 2;
    default:
      return 0;
  }
}
