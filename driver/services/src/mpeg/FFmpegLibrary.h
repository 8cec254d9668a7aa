#pragma once
// FFmpegLibrary: the FFmpeg functions the MPEG writer uses, resolved by name from libavutil,
// libavcodec and libavformat loaded at run time by their sonames (the driver library's folder
// first, then the system's search). Once loaded the libraries stay for the life of the process.
//
// Threads: Acquire and the name setters may be called from any thread (one lock guards the
// process-wide state); a loaded FFmpegLibrary is read-only.
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "platform/DynamicLibrary.h"

// The writer compiles against these headers' records, so it must load the same major versions.
static_assert(LIBAVUTIL_VERSION_MAJOR == 57, "the writer loads libavutil.so.57");
static_assert(LIBAVCODEC_VERSION_MAJOR == 59, "the writer loads libavcodec.so.59");
static_assert(LIBAVFORMAT_VERSION_MAJOR == 59, "the writer loads libavformat.so.59");

// Every function used, with the library that holds it (0 libavutil, 1 libavcodec,
// 2 libavformat).
#define ZQ_FFMPEG_FUNCTIONS(X) \
  X(0, av_frame_alloc) \
  X(0, av_frame_free) \
  X(0, av_opt_set_int) \
  X(0, av_free) \
  X(1, avcodec_find_encoder) \
  X(1, avcodec_alloc_context3) \
  X(1, avcodec_open2) \
  X(1, avcodec_free_context) \
  X(1, avcodec_send_frame) \
  X(1, avcodec_receive_packet) \
  X(1, avcodec_parameters_from_context) \
  X(1, av_packet_alloc) \
  X(1, av_packet_free) \
  X(1, av_packet_unref) \
  X(1, av_packet_rescale_ts) \
  X(1, av_cpb_properties_alloc) \
  X(2, av_guess_format) \
  X(2, avformat_alloc_output_context2) \
  X(2, avformat_new_stream) \
  X(2, av_stream_add_side_data) \
  X(2, avformat_free_context) \
  X(2, avio_open) \
  X(2, avio_closep) \
  X(2, avformat_write_header) \
  X(2, av_interleaved_write_frame) \
  X(2, av_write_trailer)

namespace zq::services {

class FFmpegLibrary {
 public:
  // The loaded library, or null when a library or a function is missing.
  static std::shared_ptr<const FFmpegLibrary> Acquire();
  static std::vector<std::string> Names();
  // Replaces the sonames (empty: the defaults) and forgets the loaded library.
  static void SetNames(const std::vector<std::string>& names);

#define ZQ_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
  ZQ_FFMPEG_FUNCTIONS(ZQ_FFMPEG_MEMBER)
#undef ZQ_FFMPEG_MEMBER

 private:
  bool Load(const std::vector<std::string>& names);

  zq::platform::DynamicLibrary libraries_[3];
};

}  // namespace zq::services
