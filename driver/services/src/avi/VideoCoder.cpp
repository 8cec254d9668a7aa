/*
 * Default members of CVCoder: opening, writing and closing report failure, size and frame-size
 * queries return 0, and the time setters simply store their value.
 */
#include "services/VideoCoder.h"

#include <cerrno>

CVCoder::~CVCoder() = default;

BOOL CVCoder::Open(const char*) { return FALSE; }

BOOL CVCoder::SetStartTime(uint32_t ms) {
  m_startTime = ms;
  return TRUE;
}

BOOL CVCoder::Write(void*) { return FALSE; }

BOOL CVCoder::SetTime(uint32_t ms) {
  m_currentTime = ms;
  return TRUE;
}

BOOL CVCoder::Close() { return FALSE; }

uint32_t CVCoder::GetFileSizeEstimate() { return 0; }

uint32_t CVCoder::GetFrameIndex() { return m_frameIndex; }

uint32_t CVCoder::SetFrameSize(const FrameSize*) { return 0; }

uint32_t CVCoder::SetFrameRate(uint32_t fps) {
  // Rates outside 1..59 become 60: SetFrameRate(0) and SetFrameRate(75) both store and return 60,
  // while SetFrameRate(30) returns 30.
  m_frameRate = (fps >= 1 && fps <= 59) ? fps : 60;
  return m_frameRate;
}

uint32_t CVCoder::SetColorDepth(uint32_t) { return 24; }

uint32_t CVCoder::GetError() { return m_error; }

// A zero errno would record no error, so EIO is recorded instead.
void CVCoder::SetSystemError() { m_error = errno != 0 ? static_cast<uint32_t>(errno) : static_cast<uint32_t>(EIO); }
