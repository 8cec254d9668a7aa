/*
 * Writes MPEG-1 video through FFmpeg functions that are resolved at run time. CVCMPEG takes the
 * shared FFmpegLibrary when it is built, and its setters record the frame rate, size and bit rate.
 * Open builds the container, encoder, picture and packet in one MpegEncoderState. Write wraps each
 * caller frame as a planar 4:2:0 picture, stamps it from a millisecond stream clock and sends it
 * to the encoder, and DrainPackets moves each finished packet into the container. Close flushes
 * the encoder, writes the trailer and frees the state; once the state exists, each failure of Open
 * goes through Fail, which frees what was built so far.
 */
#include "services/MpegCoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <new>
#include <string>

#include "../common/OutputFile.h"
#include "../common/RecordingClock.h"
#include "FFmpegLibrary.h"

using zq::services::FFmpegLibrary;

// The FFmpeg records of one open file.
struct MpegEncoderState {
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  // Set only after avio_open succeeds, so FreeState closes the file handle only when one was
  // opened.
  bool ioOpen = false;
  std::string tempPath;  // the file under its temporary name until the headers are written
  // The pts and measured duration of the last picture sent, which DrainPackets uses to give that
  // picture's packet the step Write measured.
  int64_t lastPts = AV_NOPTS_VALUE;
  int64_t lastDuration = 0;
};

namespace {

// MPEG-1 video, as the CODEC_ID setting 1 names it.
constexpr AVCodecID kMpeg1Video = AV_CODEC_ID_MPEG1VIDEO;
// Upper bound for the qmax setting; Open clamps the configured value into 1..31.
constexpr uint32_t kMaxQuantiser = 31;

// Intra pictures at the low quantisers of the settings are far larger than the nominal bit
// rate allows. A program stream's decoder-buffer model is sized for them (the largest buffer and
// the fastest rate the system header can state), so the stream stays within it.
constexpr int64_t kLargestSystemBuffer = 8191 * 1024;          // bytes, 13 bits of 1 KiB
// That is 4194303 * 400 = 1677721200 bits a second; the buffer limit above is 8191 * 1024 =
// 8387584 bytes.
constexpr int64_t kFastestMuxRate = ((1 << 22) - 1) * 50 * 8;  // bits a second, 22 bits of 50 bytes

// Sizes the buffer from one raw 4:2:0 picture at 1.5 bytes a pixel: 640x480 gives 460800 bytes, a
// buffer of 4 * 460800 = 1843200 bytes (under the cap of 8387584 - 6144) and, at 60 fps, a rate of
// 2 * 460800 * 8 * 60 = 442368000 bits a second. The buffer goes to the stream as CPB side data in
// bits, and the same rate is set as the muxer's muxrate option.
void DescribeDecoderBuffer(const FFmpegLibrary& av, MpegEncoderState& state) {
  const AVCodecContext& codec = *state.codec;
  const int64_t rawPicture = int64_t{codec.width} * codec.height * 3 / 2;
  const int64_t bufferBytes = std::min<int64_t>(kLargestSystemBuffer - 6 * 1024, 4 * rawPicture);
  const int64_t muxRate = std::min<int64_t>(kFastestMuxRate, 2 * rawPicture * 8 * codec.framerate.num);
  size_t size = 0;
  if (AVCPBProperties* properties = av.av_cpb_properties_alloc(&size)) {
    properties->buffer_size = bufferBytes * 8;
    properties->max_bitrate = muxRate;
    // On success the stream takes the allocated record; on failure it stays with this code and is
    // freed here.
    if (av.av_stream_add_side_data(state.stream, AV_PKT_DATA_CPB_PROPERTIES, reinterpret_cast<uint8_t*>(properties),
                                   size) < 0) {
      av.av_free(properties);
    }
  }
  // Only program-stream containers know the option; others keep their defaults.
  av.av_opt_set_int(state.format, "muxrate", muxRate, AV_OPT_SEARCH_CHILDREN);
}

}  // namespace

// The rate is 60 fps until SetFrameRate is called; the library is acquired now, so if FFmpeg is
// missing the library is null and Open fails with ELIBACC.
CVCMPEG::CVCMPEG() {
  m_frameRate = 60;
  LoadCodecLibrary();
}

CVCMPEG::~CVCMPEG() {
  if (m_state) Close();
}

// Each coder keeps its own reference, so SetNames dropping the process-wide one leaves an open
// coder's functions loaded.
void CVCMPEG::LoadCodecLibrary() { m_library = FFmpegLibrary::Acquire(); }

std::vector<std::string> CVCMPEG::LibraryNames() { return FFmpegLibrary::Names(); }

void CVCMPEG::SetLibraryNamesForTests(const std::vector<std::string>& names) { FFmpegLibrary::SetNames(names); }

void CVCMPEG::SetBitRate(uint32_t bitsPerSecond) { m_bitRate = bitsPerSecond; }

// Rounds the request up to the next of 24, 25, 30, 50 and 60, capped at 60: 29 gives 30, 0 gives
// 24, 100 gives 60; the chosen rate is returned for the caller to keep.
uint32_t CVCMPEG::SetFrameRate(uint32_t fps) {
  if (fps > 50) {
    m_frameRate = 60;
  } else if (fps > 30) {
    m_frameRate = 50;
  } else if (fps > 25) {
    m_frameRate = 30;
  } else if (fps > 24) {
    m_frameRate = 25;
  } else {
    m_frameRate = 24;
  }
  return m_frameRate;
}

// Returns the bytes of one planar 4:2:0 frame rounded up to a multiple of four, with chroma at
// halved sizes rounded up: 641x481 gives 308321 luma plus 321 * 241 * 2 = 154722 chroma, 463043,
// rounded to 463044. A null size, or one over 0xFFFFFFF0 bytes, returns 0 and keeps the previous
// size.
uint32_t CVCMPEG::SetFrameSize(const FrameSize* size) {
  if (size == nullptr) return 0;
  const uint64_t bytes =
      ((size->width + 1ull) / 2 * ((size->height + 1ull) / 2) * 2 + uint64_t{size->width} * size->height + 3) & ~3ull;
  if (bytes > 0xFFFFFFF0ull) return 0;
  m_width = size->width;
  m_height = size->height;
  return static_cast<uint32_t>(bytes);
}

// Tears down a state left at any step of Open. The handle is closed only when ioOpen says it was
// opened, and a file still named in tempPath (headers not yet written or not yet moved into place)
// is removed.
void CVCMPEG::FreeState() {
  if (!m_state) return;
  MpegEncoderState& state = *m_state;
  if (m_library) {
    const FFmpegLibrary& av = *m_library;
    av.av_frame_free(&state.picture);
    av.av_packet_free(&state.packet);
    av.avcodec_free_context(&state.codec);
    if (state.format != nullptr) {
      if (state.ioOpen) av.avio_closep(&state.format->pb);
      av.avformat_free_context(state.format);
    }
  }
  if (!state.tempPath.empty()) ::unlink(state.tempPath.c_str());
  m_state.reset();
}

// A zero error still counts as a failure and is recorded as AVERROR_UNKNOWN.
BOOL CVCMPEG::Fail(int error) {
  SetError(static_cast<uint32_t>(error != 0 ? error : AVERROR_UNKNOWN));
  FreeState();
  return FALSE;
}

// Any open file is closed first. Checks made before the state exists set errno values directly;
// after that, FFmpeg's negative codes go through Fail.
BOOL CVCMPEG::Open(const char* fileName) {
  if (m_state) Close();
  m_error = 0;
  if (!m_library) {
    SetError(ELIBACC);
    return FALSE;
  }
  const FFmpegLibrary& av = *m_library;
  const std::string path = zq::services::FullOutputPath(fileName);
  if (path.empty()) {
    // FullOutputPath returns empty both for a missing name and for one too long, so the name
    // itself tells the two apart.
    SetError(fileName == nullptr || fileName[0] == '\0' ? EINVAL : ENAMETOOLONG);
    return FALSE;
  }
  if (m_width == 0 || m_height == 0) {
    SetError(EINVAL);
    return FALSE;
  }
  // The settings are read from the configuration file at every start.
  const MpegEncoderSettings settings = MpegEncoderSettings::Read(CMPEGParameter());

  m_state.reset(new (std::nothrow) MpegEncoderState);
  if (!m_state) {
    SetError(ENOMEM);
    return FALSE;
  }
  MpegEncoderState& state = *m_state;

  // The container comes from the file name.
  const AVOutputFormat* container = av.av_guess_format(nullptr, path.c_str(), nullptr);
  if (container == nullptr) return Fail(AVERROR_MUXER_NOT_FOUND);
  int result = av.avformat_alloc_output_context2(&state.format, container, nullptr, nullptr);
  if (result < 0) return Fail(result);
  const AVCodec* encoder = av.avcodec_find_encoder(kMpeg1Video);
  if (encoder == nullptr) return Fail(AVERROR_ENCODER_NOT_FOUND);
  state.stream = av.avformat_new_stream(state.format, nullptr);
  state.codec = av.avcodec_alloc_context3(encoder);
  state.picture = av.av_frame_alloc();
  state.packet = av.av_packet_alloc();
  if (state.stream == nullptr || state.codec == nullptr || state.picture == nullptr || state.packet == nullptr) {
    return Fail(AVERROR(ENOMEM));
  }

  // The encoder context is made for MPEG-1 video, so the type and id settings hold already.
  AVCodecContext& codec = *state.codec;
  // The configured flag bits are added to the encoder's own; a bit rate of 0 keeps the encoder's
  // default.
  codec.flags |= static_cast<int>(settings.flags);
  if (m_bitRate != 0) codec.bit_rate = m_bitRate;
  // A setting of 0 gives qmax 1, and qmin is lowered to qmax when needed so that it never exceeds
  // qmax.
  codec.qmax = static_cast<int>(std::clamp<uint32_t>(settings.qmax, 1, kMaxQuantiser));
  codec.qmin = std::min(codec.qmin, codec.qmax);
  codec.width = static_cast<int>(m_width);
  codec.height = static_cast<int>(m_height);
  // One tick per nominal frame, so a pts counts frames at m_frameRate; Write relies on this when
  // it turns milliseconds into pts.
  codec.time_base = AVRational{1, static_cast<int>(m_frameRate)};
  codec.framerate = AVRational{static_cast<int>(m_frameRate), 1};
  codec.gop_size = static_cast<int>(std::min<uint32_t>(settings.gopSize, INT_MAX));
  codec.max_b_frames = 0;
  codec.pix_fmt = AV_PIX_FMT_YUV420P;
  if ((container->flags & AVFMT_GLOBALHEADER) != 0) codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  result = av.avcodec_open2(&codec, encoder, nullptr);
  if (result < 0) return Fail(result);
  result = av.avcodec_parameters_from_context(state.stream->codecpar, &codec);
  if (result < 0) return Fail(result);
  // The stream starts in the codec's time base, but the muxer may change it while writing the
  // header, so DrainPackets rescales every packet.
  state.stream->time_base = codec.time_base;
  DescribeDecoderBuffer(av, state);

  // Written under a temporary name; it replaces an existing file once its headers are written.
  const int fd = zq::services::CreateTemporaryBeside(path, &state.tempPath);
  if (fd < 0) return Fail(AVERROR(zq::services::LastErrorOrIo()));
  ::close(fd);
  // The descriptor above only reserved the name; FFmpeg reopens the path itself, and the file:
  // prefix stops a name that contains a colon from being read as another protocol.
  result = av.avio_open(&state.format->pb, ("file:" + state.tempPath).c_str(), AVIO_FLAG_WRITE);
  if (result < 0) return Fail(result);
  state.ioOpen = true;
  result = av.avformat_write_header(state.format, nullptr);
  if (result < 0) return Fail(result);
  // The temporary file takes the final name only after the header is written; clearing tempPath
  // stops FreeState from removing the file that is now in place.
  const int replaced = zq::services::ReplaceWithTemporary(state.tempPath, path);
  if (replaced != 0) return Fail(AVERROR(replaced));
  state.tempPath.clear();

  // Both clocks start at the open, and the stream itself starts at 0 ms.
  m_startTime = m_currentTime = zq::services::RecordingNowMs();
  m_frameIndex = 0;
  m_streamTimeMs = 0;
  return TRUE;
}

// Pulls every packet the encoder has ready. EAGAIN (more input needed) and EOF (fully flushed)
// both end the loop as success, and any other negative code is returned. Each packet is
// unreferenced after the write, so the one packet can be reused.
int CVCMPEG::DrainPackets() {
  const FFmpegLibrary& av = *m_library;
  MpegEncoderState& state = *m_state;
  for (;;) {
    int result = av.avcodec_receive_packet(state.codec, state.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    if (result < 0) return result;
    state.packet->stream_index = state.stream->index;
    if (state.packet->pts == state.lastPts) state.packet->duration = state.lastDuration;
    av.av_packet_rescale_ts(state.packet, state.codec->time_base, state.stream->time_base);
    result = av.av_interleaved_write_frame(state.format, state.packet);
    av.av_packet_unref(state.packet);
    if (result < 0) return result;
  }
}

BOOL CVCMPEG::Write(void* frame) {
  if (!m_state || frame == nullptr) return FALSE;
  const FFmpegLibrary& av = *m_library;
  MpegEncoderState& state = *m_state;

  // The stream time advances after this picture by the time since the previous one, at least
  // one nominal period.
  const double nominal = 1000.0 / m_frameRate;
  // At 25 fps the nominal period is 40 ms. If 55 ms have passed and the stream is at 400 ms, pts =
  // round(400 * 25 / 1000) = 10 and nextPts = round(455 * 25 / 1000) = 11, so this picture lasts
  // one tick; a gap under 40 ms still advances 40 ms.
  const uint32_t elapsed = m_currentTime - m_startTime;
  const double step = std::max<double>(elapsed, nominal);
  const int64_t pts = std::llround(m_streamTimeMs * m_frameRate / 1000.0);
  const int64_t nextPts = std::llround((m_streamTimeMs + step) * m_frameRate / 1000.0);

  // The picture points into the frame (the encoder copies it).
  AVFrame& picture = *state.picture;
  auto* bytes = static_cast<uint8_t*>(frame);
  const int chromaWidth = static_cast<int>((m_width + 1) / 2);
  picture.format = AV_PIX_FMT_YUV420P;
  picture.width = static_cast<int>(m_width);
  picture.height = static_cast<int>(m_height);
  // The planes lie back to back with no row padding, as SetFrameSize sized them: Y is width*height
  // bytes, then U and V are each ceil(w/2)*ceil(h/2) bytes.
  picture.data[0] = bytes;
  picture.data[1] = bytes + static_cast<size_t>(m_width) * m_height;
  picture.data[2] = picture.data[1] + static_cast<size_t>(chromaWidth) * ((m_height + 1) / 2);
  picture.linesize[0] = static_cast<int>(m_width);
  picture.linesize[1] = chromaWidth;
  picture.linesize[2] = chromaWidth;
  picture.pts = pts;
  state.lastPts = pts;
  state.lastDuration = nextPts - pts;

  int result = av.avcodec_send_frame(state.codec, &picture);
  if (result >= 0) result = DrainPackets();
  // The clocks advance whether or not encoding succeeded; only m_frameIndex counts successful
  // pictures.
  m_startTime = m_currentTime;
  m_streamTimeMs += step;
  if (result < 0) {
    SetError(static_cast<uint32_t>(result));
    return FALSE;
  }
  ++m_frameIndex;
  return TRUE;
}

// Returns FALSE when nothing is open. A null frame asks the encoder to flush. The first failing
// step's code is kept while the later steps still run, so the file is always closed and the state
// freed.
BOOL CVCMPEG::Close() {
  if (!m_state) return FALSE;
  const FFmpegLibrary& av = *m_library;
  MpegEncoderState& state = *m_state;
  m_frameIndex = 0;
  int error = 0;
  // Pictures still in the encoder, then the trailer; the file is closed whatever failed.
  int result = av.avcodec_send_frame(state.codec, nullptr);
  if (result >= 0) result = DrainPackets();
  if (result < 0) error = result;
  result = av.av_write_trailer(state.format);
  if (result < 0 && error == 0) error = result;
  result = av.avio_closep(&state.format->pb);
  // Cleared so that FreeState does not close the handle a second time.
  state.ioOpen = false;
  if (result < 0 && error == 0) error = result;
  FreeState();
  if (error != 0) {
    SetError(static_cast<uint32_t>(error));
    return FALSE;
  }
  return TRUE;
}
