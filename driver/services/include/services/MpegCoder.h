#pragma once
// The MPEG-1 writer and its settings.
//
// CMPEGParameter reads the encoder settings from section [MPEG-1] of "Veltrane.ini" in the
// current directory, at every call (edits take effect at the next recording).
//
// CVCMPEG encodes planar YUV 4:2:0 frames (as the recorder puts them into the frame ring) with
// FFmpeg's MPEG-1 video encoder and muxes them into a container chosen from the file name
// (".mpg" an MPEG program stream, ".m1v" a bare video stream, ...). FFmpeg is loaded at run time
// by its sonames, from the driver library's folder first and then the system's; without it
// every Open fails, so a recording cannot start.
//
// Threads: CMPEGParameter has no state beyond its two texts (any thread). A CVCMPEG is used by
// one thread at a time (see CVCoder); the loaded library is shared process-wide and safe to
// acquire from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/VideoCoder.h"

class ZQ_EXPORT CMPEGParameter {
 public:
  // Keys by index, with their defaults.
  enum Key : uint32_t {
    kCodecFlags = 0,      // CODEC_FLAGS, 1: 1 means the flag bits 0x10200, other values are or-ed in
    kCodecType = 1,       // CODEC_TYPE, 1
    kCodecId = 2,         // CODEC_ID, 1
    kCodecQMax = 3,       // CODEC_QMAX, 5
    kCodecFrameRate = 4,  // CODEC_FRAME_RATE, 600000 (the recording gives the frame rate)
    kCodecGopSize = 5,    // CODEC_GOP_SIZE, 1
    kBitRateLow = 6,      // CODEC_BIT_RATE_LOW, 5000000 (board recording format 3)
    kBitRateMid = 7,      // CODEC_BIT_RATE_MID, 12000000 (format 2)
    kBitRateHigh = 8,     // CODEC_BIT_RATE_HIGH, 30000000 (format 1)
    kKeyCount = 9,
  };

  // path := the current directory + "/Veltrane.ini" (empty when the directory cannot be read
  // or is too long); section := "MPEG-1".
  CMPEGParameter();
  virtual ~CMPEGParameter();

  // For index 0..8, *out := the key's value (or its default) and TRUE; any other index or a
  // null out: FALSE and *out unchanged.
  BOOL GetParam(uint32_t index, uint32_t* out) const;

  const char* GetPath() const { return m_path; }
  const char* GetSection() const { return m_section; }

 private:
  char m_path[kVideoPathChars] = {};
  char m_section[128] = {};
};

// The encoder settings CVCMPEG takes from CMPEGParameter.
struct ZQ_EXPORT MpegEncoderSettings {
  uint32_t flags = 0;     // or-ed into the encoder's flags
  bool videoType = true;  // CODEC_TYPE 1: the codec type is video
  bool mpeg1Id = true;    // CODEC_ID 1: the codec id is MPEG-1 video
  uint32_t qmax = 5;      // maximum quantiser
  uint32_t gopSize = 1;   // group-of-pictures size (1: intra pictures only)

  static MpegEncoderSettings Read(const CMPEGParameter& parameter);
};

namespace zq::services {
class FFmpegLibrary;
}
struct MpegEncoderState;

class ZQ_EXPORT CVCMPEG : public CVCoder {
 public:
  CVCMPEG();
  ~CVCMPEG() override;

  BOOL Open(const char* fileName) override;
  BOOL Write(void* frame) override;
  BOOL Close() override;
  // ((width + 1) / 2 x (height + 1) / 2 x 2 + width x height + 3) & ~3: one planar YUV 4:2:0
  // frame rounded up to a multiple of 4.
  uint32_t SetFrameSize(const FrameSize* size) override;
  // The MPEG-1 picture rates: above 50 -> 60, above 30 -> 50, above 25 -> 30, above 24 -> 25,
  // else 24.
  uint32_t SetFrameRate(uint32_t fps) override;
  // Kept for the next Open (0 leaves the encoder's default).
  virtual void SetBitRate(uint32_t bitsPerSecond);

  uint32_t GetBitRate() const { return m_bitRate; }
  bool IsLibraryLoaded() const { return m_library != nullptr; }
  // Presentation time (ms) of the next picture. Each picture advances it by the time since the
  // previous picture (for the first, since Open or the time given to SetStartTime), and by at
  // least one nominal period: pictures after a gap keep the real timing, pictures that come
  // faster than the frame rate are spaced one period apart.
  double GetStreamTimeMs() const { return m_streamTimeMs; }

  // The sonames looked for, in load order (libavutil, libavcodec, libavformat).
  static std::vector<std::string> LibraryNames();
  // Replaces the sonames for the whole process (tests); an empty list restores them.
  static void SetLibraryNamesForTests(const std::vector<std::string>& names);

 private:
  void LoadCodecLibrary();
  void FreeState();
  BOOL Fail(int error);
  int DrainPackets();

  std::shared_ptr<const zq::services::FFmpegLibrary> m_library;
  std::unique_ptr<MpegEncoderState> m_state;
  uint32_t m_bitRate = 0;
  double m_streamTimeMs = 0;
};
