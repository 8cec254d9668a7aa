// Writing 640 x 480 frames to disk: the uncompressed AVI writer against a plain sequential write
// of the same bytes, and the MPEG-1 writer against FFmpeg's MPEG-1 encoder driven directly with
// the same settings on the same frames (its packets written to a file as they come). No ratio
// counters: each baseline is a row of its own (BM_PlainSequentialWrite, BM_FFmpegEncoder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "platform/Path.h"
#include "services/AviCoder.h"
#include "services/MpegCoder.h"

namespace {

// Times writing 30 frames of 640 x 480 into a per-process temporary folder in four rows: the AVI
// and MPEG coder classes, and a hand-made baseline for each. Every row builds its frames once,
// outside the timed loop, and rebuilds the file on each iteration. AVI rows report bytes; MPEG
// rows report frames.
constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 30, kFps = 30;
constexpr uint32_t kRgbBytes = kWidth * kHeight * 3;
// Planar 4:2:0 size: a full Y plane plus two quarter-size chroma planes, 640 x 480 x 1.5 = 460800
// bytes.
constexpr uint32_t kYuvBytes = kWidth * kHeight * 3 / 2;

// A folder of its own under the temporary folder, removed at the end.
class BenchFolder {
 public:
  // The process id in the name keeps runs started at the same time out of each other's files.
  BenchFolder() : path_(zq::platform::TempFolder() + "zq-bench-recording-" + std::to_string(::getpid()) + "/") {
    std::filesystem::create_directories(path_);
  }
  // Runs when the benchmark function returns, including the early returns after SkipWithError, so
  // no file is left behind.
  ~BenchFolder() { std::filesystem::remove_all(path_); }
  std::string File(const char* name) const { return path_ + name; }

 private:
  std::string path_;
};

std::vector<std::vector<uint8_t>> Frames(uint32_t bytes) {
  std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(bytes));
  for (uint32_t k = 0; k < kFrames; ++k) {
    // Each frame is shifted by 5 per frame index k; for example frame 1, byte 1921 gives 640 + 5 +
    // 1 = 646, stored as 646 & 0xFF = 134.
    for (uint32_t i = 0; i < bytes; ++i) frames[k][i] = static_cast<uint8_t>((i / 3 + 5 * k + (i / 1920)) & 0xFF);
  }
  return frames;
}

void BM_AviWriter(benchmark::State& state) {
  BenchFolder folder;
  auto frames = Frames(kRgbBytes);
  const std::string file = folder.File("bench.avi");
  for (auto _ : state) {
    CVCAVIR writer;
    writer.SetFrameRate(kFps);
    const CVCoder::FrameSize size{kWidth, kHeight};
    writer.SetFrameSize(&size);
    if (!writer.Open(file.c_str())) {
      state.SkipWithError("open");
      return;
    }
    for (uint32_t k = 0; k < kFrames; ++k) {
      // Integer milliseconds: frame 1 is at 33, frame 2 at 66.
      writer.SetTime(k * 1000 / kFps);
      writer.Write(frames[k].data());
    }
    writer.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * kRgbBytes);
}
BENCHMARK(BM_AviWriter)->Unit(benchmark::kMillisecond);

void BM_PlainSequentialWrite(benchmark::State& state) {
  BenchFolder folder;
  auto frames = Frames(kRgbBytes);
  const std::string file = folder.File("plain.bin");
  const uint8_t header[8] = {'0', '0', 'd', 'b', 0, 0x10, 0x0E, 0};
  for (auto _ : state) {
    // A new file each time, as the writer makes one.
    ::unlink(file.c_str());
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    // ok turns false at the first failed or short write, which ends the frame loop; the descriptor
    // is still closed below.
    bool ok = fd >= 0 && ::write(fd, frames[0].data(), 2048) == 2048;
    for (uint32_t k = 0; ok && k < kFrames; ++k) {
      ok = ::write(fd, header, 8) == 8 && ::write(fd, frames[k].data(), kRgbBytes) == kRgbBytes;
    }
    if (fd >= 0) ::close(fd);
    if (!ok) {
      state.SkipWithError("write");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * kRgbBytes);
}
BENCHMARK(BM_PlainSequentialWrite)->Unit(benchmark::kMillisecond);

void BM_MpegWriter(benchmark::State& state) {
  BenchFolder folder;
  auto frames = Frames(kYuvBytes);
  const std::string file = folder.File("bench.mpg");
  for (auto _ : state) {
    CVCMPEG writer;
    writer.SetFrameRate(kFps);
    const CVCoder::FrameSize size{kWidth, kHeight};
    writer.SetFrameSize(&size);
    writer.SetBitRate(12000000);
    if (!writer.Open(file.c_str())) {
      state.SkipWithError("open (FFmpeg missing?)");
      return;
    }
    for (uint32_t k = 0; k < kFrames; ++k) {
      // 1000 / kFps + 1 is 34 ms after the writer's start time.
      writer.SetTime(writer.GetStartTime() + 1000 / kFps + 1);
      writer.Write(frames[k].data());
    }
    writer.Close();
  }
  // Counted in frames rather than bytes, since the encoded size depends on the encoder.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_MpegWriter)->Unit(benchmark::kMillisecond);

void BM_FFmpegEncoder(benchmark::State& state) {
  BenchFolder folder;
  auto frames = Frames(kYuvBytes);
  const std::string file = folder.File("direct.m1v");
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  for (auto _ : state) {
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->flags |= 0x10200;  // the writer's default flag bits
    codec->bit_rate = 12000000;
    codec->qmax = 5;
    codec->qmin = 2;
    // A group size of 1 makes every frame an intra frame.
    codec->gop_size = 1;
    codec->width = kWidth;
    codec->height = kHeight;
    codec->time_base = AVRational{1, static_cast<int>(kFps)};
    codec->framerate = AVRational{static_cast<int>(kFps), 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (avcodec_open2(codec, encoder, nullptr) < 0 || out == nullptr) {
      state.SkipWithError("encoder");
      return;
    }
    // Takes every packet the encoder has ready; avcodec_receive_packet returns a negative code
    // once none is left, which ends the loop.
    auto drain = [&] {
      while (avcodec_receive_packet(codec, packet) >= 0) {
        std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), out);
        av_packet_unref(packet);
      }
    };
    for (uint32_t k = 0; k < kFrames; ++k) {
      picture->format = AV_PIX_FMT_YUV420P;
      picture->width = kWidth;
      picture->height = kHeight;
      // The planes point into the frame's vector without copying: Y at offset 0, U at 307200, V at
      // 307200 + 76800 = 384000.
      picture->data[0] = frames[k].data();
      picture->data[1] = frames[k].data() + kWidth * kHeight;
      picture->data[2] = picture->data[1] + kWidth * kHeight / 4;
      picture->linesize[0] = kWidth;
      picture->linesize[1] = picture->linesize[2] = kWidth / 2;
      // In time_base units of 1/30 s, so frame k is shown at k/30 s.
      picture->pts = k;
      avcodec_send_frame(codec, picture);
      drain();
    }
    // A null frame puts the encoder into flushing, and the following drain writes the packets it
    // still held before the file is closed.
    avcodec_send_frame(codec, nullptr);
    drain();
    std::fclose(out);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_FFmpegEncoder)->Unit(benchmark::kMillisecond);

}  // namespace
