#pragma once
// Helpers of the recording tests: synthetic frames, a log of notifications that the tests wait
// on in real time (the process clock may be a manual one), a reader of the AVI index, and the
// FFmpeg command-line tools that check written files.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/Thread.h"

namespace zq::test {

inline bool FileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

inline uint64_t FileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0xDEADBEEF;
  return uint32_t{bytes[offset]} | (uint32_t{bytes[offset + 1]} << 8) | (uint32_t{bytes[offset + 2]} << 16) |
         (uint32_t{bytes[offset + 3]} << 24);
}

inline std::string FourCCAt(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return "????";
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4);
}

struct AviIndexEntry {
  std::string id;
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
};

// The 'idx1' entries of an AVI file written by our writer ('movi' list header at moviAt).
inline std::vector<AviIndexEntry> ReadAviIndex(const std::vector<uint8_t>& bytes, size_t moviAt) {
  std::vector<AviIndexEntry> entries;
  const size_t indexAt = moviAt + 8 + U32At(bytes, moviAt + 4);
  if (FourCCAt(bytes, indexAt) != "idx1") return entries;
  const uint32_t count = U32At(bytes, indexAt + 4) / 16;
  for (uint32_t k = 0; k < count; ++k) {
    const size_t at = indexAt + 8 + 16 * size_t{k};
    entries.push_back({FourCCAt(bytes, at), U32At(bytes, at + 4), U32At(bytes, at + 8), U32At(bytes, at + 12)});
  }
  return entries;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and returns its standard output (binary-safe).
inline std::string RunCapture(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

inline bool HaveFfmpegTools() {
  int status = 0;
  RunCapture("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1", &status);
  return status == 0;
}

// ffprobe's view of the first video stream: codec_name, pix_fmt, width, height, r_frame_rate,
// nb_read_frames (frames decoded), ...
inline std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  std::map<std::string, std::string> values;
  const std::string text = RunCapture(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,codec_tag_string,pix_fmt,width,height,r_frame_rate,nb_read_frames "
      "-of default=noprint_wrappers=1 " +
      Quote(path) + " 2>/dev/null");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Presentation times (s) of the video packets, in file order.
inline std::vector<double> PacketTimes(const std::string& path) {
  std::vector<double> times;
  const std::string text = RunCapture(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
      "-of csv=p=0 " +
      Quote(path) + " 2>/dev/null");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) times.push_back(std::stod(line));
  }
  return times;
}

// Every decoded frame as raw pixels of pixelFormat (rows top to bottom), one after the other.
inline std::string DecodeFrames(const std::string& path, const std::string& pixelFormat) {
  return RunCapture("ffmpeg -v error -i " + Quote(path) + " -f rawvideo -pix_fmt " + pixelFormat + " - 2>/dev/null");
}

// A 32-bit frame (B, G, R, unused) whose pixel (x, y) is (x + seed, y + 2 seed, 7 x + 3 y + seed),
// each modulo 256, rows top to bottom.
inline std::vector<uint8_t> PatternFrame(int width, int height, int seed) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = frame.data() + (static_cast<size_t>(y) * width + x) * 4;
      pixel[0] = static_cast<uint8_t>(x + seed);
      pixel[1] = static_cast<uint8_t>(y + 2 * seed);
      pixel[2] = static_cast<uint8_t>(7 * x + 3 * y + seed);
      pixel[3] = 0xEE;
    }
  }
  return frame;
}

// The ring's RGB24 frame (bottom row first, rows padded to 4 bytes) of a top-down BGR picture.
inline std::vector<uint8_t> RingFrameOf(const std::vector<uint8_t>& bgr32, int width, int height) {
  const size_t row = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
  std::vector<uint8_t> ring(row * height, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = ring.data() + (height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = bgr32.data() + (static_cast<size_t>(y) * width + x) * 4;
      out[3 * x] = pixel[0];
      out[3 * x + 1] = pixel[1];
      out[3 * x + 2] = pixel[2];
    }
  }
  return ring;
}

// Top-down BGR24 pixels of a rectangle of a 32-bit frame (what a decoder gives back).
inline std::string Bgr24Of(const std::vector<uint8_t>& bgr32, int frameWidth, int left, int top, int width,
                           int height) {
  std::string out;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const uint8_t* pixel = bgr32.data() + (static_cast<size_t>(y) * frameWidth + x) * 4;
      out.push_back(static_cast<char>(pixel[0]));
      out.push_back(static_cast<char>(pixel[1]));
      out.push_back(static_cast<char>(pixel[2]));
    }
  }
  return out;
}

inline uint8_t GreyOf(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint8_t>((150 * g + 77 * r + 29 * b + 128) >> 8);
}

// Notifications received by a recorder or server function; waits are in real time.
class NotificationLog {
 public:
  struct Entry {
    int code;
    uint64_t channel;
    uint32_t threadId;
  };

  static int64_t Record(int code, uint64_t channel, int64_t userData) {
    auto* log = reinterpret_cast<NotificationLog*>(userData);
    std::lock_guard<std::mutex> lock(log->mutex_);
    log->entries_.push_back({code, channel, zq::platform::CurrentThreadId()});
    log->changed_.notify_all();
    return 0;
  }
  int64_t UserData() { return reinterpret_cast<int64_t>(this); }

  // Waits up to 20 s (real time) until code has been received count times.
  bool WaitFor(int code, size_t count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return CountLocked(code) >= count; });
  }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> codes;
    for (const Entry& entry : entries_) codes.push_back(entry.code);
    return codes;
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  size_t CountLocked(int code) const {
    size_t count = 0;
    for (const Entry& entry : entries_) count += entry.code == code ? 1 : 0;
    return count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

// Limits the size of files this process writes (a full disk); SIGXFSZ is ignored so a write
// beyond the limit fails with EFBIG instead of ending the process.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~ScopedFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  bool ok_ = false;
};

}  // namespace zq::test
