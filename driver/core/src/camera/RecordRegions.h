#pragma once
// The recorder's trimming regions as the camera reads them.
#include "platform/Types.h"

// A region without area stands for the whole recording image.
inline bool IsEmptyRect(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }
