#pragma once
// CVCoder: the video writer that a recording server hands its frames to. One writer writes one
// file at a time: Open, Write per frame, Close; then Open again on a new file or destruction.
// The concrete writers are the AVI writers (AviCoder.h) and the MPEG-1 writer (MpegCoder.h).
//
// Threads: a writer is used by one thread at a time (its recording server's thread, or the
// caller of the server's start and flush operations before that thread touches it).
#include <cstdint>

#include "platform/Export.h"
#include "platform/Types.h"

// Writer codes: four characters as a u32, the first character in the high byte.
constexpr uint32_t kWriterCodeAVIR = 0x41564952u;  // 'AVIR': uncompressed AVI
constexpr uint32_t kWriterCodeAVIC = 0x41564943u;  // 'AVIC': 'iyuv' compressed AVI
constexpr uint32_t kWriterCodeMPG1 = 0x4D504731u;  // 'MPG1': MPEG-1 video through FFmpeg

// Longest file path a writer or a recording channel keeps, terminator included.
constexpr uint32_t kVideoPathChars = 260;

class ZQ_EXPORT CVCoder {
 public:
  // The size of a recorded frame in pixels.
  struct FrameSize {
    uint32_t width;
    uint32_t height;
  };

  CVCoder() = default;
  virtual ~CVCoder();
  CVCoder(const CVCoder&) = delete;
  CVCoder& operator=(const CVCoder&) = delete;

  // Creates the output file (an existing file of that name is replaced once the new one is
  // open). Base: FALSE.
  virtual BOOL Open(const char* fileName);
  // The time (ms) of the recording's start. Base: keeps it, TRUE.
  virtual BOOL SetStartTime(uint32_t ms);
  // Writes one frame in the layout SetFrameSize described. Base: FALSE.
  virtual BOOL Write(void* frame);
  // The time (ms) of the frame written next. Base: keeps it, TRUE.
  virtual BOOL SetTime(uint32_t ms);
  // Finishes and closes the file. Base: FALSE.
  virtual BOOL Close();
  // Expected size of the file so far in bytes. Base: 0.
  virtual uint32_t GetFileSizeEstimate();
  // Stream position of the last frame written.
  virtual uint32_t GetFrameIndex();
  // Keeps the frame size; returns the bytes of one frame as the writer wants it in the frame
  // ring (0 for a null size). Base: 0.
  virtual uint32_t SetFrameSize(const FrameSize* size);
  // Returns the frame rate in force. Base: 1..59 kept, any other value 60.
  virtual uint32_t SetFrameRate(uint32_t fps);
  // Returns the depth in force. Base: 24.
  virtual uint32_t SetColorDepth(uint32_t bits);
  // Last error code, 0 = none (an errno value, or a negative FFmpeg code as u32).
  virtual uint32_t GetError();

  void SetError(uint32_t code) { m_error = code; }
  // error := errno (EIO when errno is 0, so that a failure is never stored as success).
  void SetSystemError();

  uint32_t GetFrameRate() const { return m_frameRate; }
  uint32_t GetStartTime() const { return m_startTime; }
  uint32_t GetCurrentTime() const { return m_currentTime; }

 protected:
  uint32_t m_error = 0;
  uint32_t m_frameIndex = 0;
  uint32_t m_frameRate = 0;
  uint32_t m_startTime = 0;
  uint32_t m_currentTime = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
};
