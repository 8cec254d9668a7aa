// CCameraBoardZQSimulator: the capture thread and the frame flow.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "CaptureResources.h"
#include "SimulatorRegisters.h"
#include "SimulatorTables.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/FrameBlockLayout.h"
#include "platform/Ini.h"
#include "platform/MessageQueue.h"
#include "platform/Mutex.h"

namespace sim = zq::board::simulator;
using sim::Reg;
using zq::board::simulator::Reg;

namespace {

// The capture thread polls the shot gate and the part-transfer flag at this interval, in
// milliseconds, and checks for a stop after each poll.
constexpr uint32_t kPollMs = 1;
constexpr size_t kIniTextBytes = 260;
constexpr int32_t kPreCaptureWidth = 1360;
constexpr int32_t kPreCaptureHeight = 1024;
// The bounds of an accepted open delay, and the slice it is waited in. A delay outside the bounds
// is skipped altogether rather than clamped.
constexpr uint32_t kOpenDelayMinMs = 16;
constexpr uint32_t kOpenDelayMaxMs = 2000;
constexpr uint32_t kOpenDelayStepMs = 15;

// Reads byte index of the register with the given code. Most callers want byte 0, which is why the
// index defaults to it.
uint8_t RegByte(const CSimulatorRegisterMap& map, uint16_t code, size_t index = 0) { return map.Byte(code, index); }

// A frame source key: "0", "1" or "2" is a pattern, any other text the path of a file (3).
void ReadSource(const char* ini, const char* key, const char* fallback, int32_t& number, std::string& path) {
  char text[kIniTextBytes] = {};
  zq::platform::GetPrivateProfileString(CCameraBoardZQSimulator::kIniSection, key, fallback, text, sizeof(text), ini);
  // Only a single digit 0 to 2 picks a pattern. For example, "1" gives number 1 and clears the
  // path, while "12" gives number 3 with the path "12".
  if ((text[0] == '0' || text[0] == '1' || text[0] == '2') && text[1] == '\0') {
    number = text[0] - '0';
    path.clear();
  } else {
    number = 3;
    path = text;
  }
}

// Compares one character at a time up to the end of the prefix, ignoring case. A text shorter than
// the prefix fails at its terminator, because the terminator differs from the prefix character at
// that position.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
      return false;
    }
  }
  return true;
}

// Live size when the height comes from a window register: 0 follows the width.
int32_t WindowHeight(uint16_t height, int32_t width) {
  // For example, a zero height with width 1600 gives 1200, and a zero height with any other width
  // gives 1024.
  if (height != 0) return height;
  return width == 1600 ? 1200 : 1024;
}

// The largest height of a width-wide frame that fits the board's buffers with its header and
// footer; a register-made size beyond it is cut.
int32_t FittingHeight(size_t limit, size_t header, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // The bytes left for pixels once the header and the footer are set aside. Rows are always
  // counted at 4 bytes a pixel, whatever the board sends.
  const size_t room = limit - header - zq::board::frame::kPendrixFooterBytes;
  // For example, 5,570,560 bytes of room at width 1360 gives 5,570,560 / 5,440 = 1024 rows, so a
  // requested height of 1200 is cut to 1024.
  const size_t rows = room / (static_cast<size_t>(width) * 4);
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(height), rows));
}

}  // namespace

// --- The thread ---

uint32_t CCameraBoardZQSimulator::PreImageCaptureProc(void* object) {
  // The thread entry point: object must be the simulator that started the thread, and the thread's
  // result is what ImageCaptureProc returns.
  return static_cast<uint32_t>(static_cast<CCameraBoardZQSimulator*>(object)->ImageCaptureProc());
}

sim::CaptureResources& CCameraBoardZQSimulator::CaptureBuffers() {
  // The pattern follows the selected sensor: ZQ20 switches between its colour and monochrome
  // sensors while the thread runs.
  const int32_t bytesPerPixel = FrameBytesPerPixel();
  // The resources are rebuilt when none exist yet or when the pattern's bytes a pixel no longer
  // match the board kind. The old set is freed before the new one is allocated, so both are never
  // held at once.
  if (!m_pCapture || m_pCapture->pattern.GetBytesPerPixel() != bytesPerPixel) {
    m_pCapture.reset();
    m_pCapture = std::make_unique<sim::CaptureResources>(bytesPerPixel == 1,
                                                         IsPendrix() != 0 ? kScratchBytesPendrix : kScratchBytes);
  }
  return *m_pCapture;
}

bool CCameraBoardZQSimulator::TakeCaptureStart() {
  // Takes one pending start only if the count is above zero. compare_exchange_weak reloads count
  // when it fails, so a concurrent change is retried and the count never goes below zero.
  int32_t count = m_lStartCount.load();
  while (count > 0) {
    if (m_lStartCount.compare_exchange_weak(count, count - 1)) return true;
  }
  return false;
}

bool CCameraBoardZQSimulator::CaptureSleep(uint32_t milliseconds) const {
  // Always sleeps the whole interval and only then checks the stop flag, so a stop is seen up to
  // one interval late.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return m_bStopCaptureThread.load() == 0;
}

int CCameraBoardZQSimulator::ImageCaptureProc() {
  // The resources and the image sources are set up before the first pass, so the first capture
  // does not allocate or read the ini file.
  CaptureBuffers();
  ReadImageSources();
  zq::platform::ThreadMessage message;
  while (m_bStopCaptureThread.load() == 0) {
    if (zq::platform::PeekMessage(message, true) && message.message == VRELMSG_STOP) break;
    CalcWBValue();
    CalcBBValue();
    // The pass sleeps before it looks for a start, and a stop raised during the sleep ends the
    // loop without capturing.
    if (!CaptureSleep(CapturePassMs())) break;
    if (TakeCaptureStart()) {
      m_dwCapturesTaken.fetch_add(1);
      if (m_nCaptureMode.load() == 0) {
        CaptureLiveFrame();
      } else {
        CaptureStill();
      }
    }
    // The tail runs on every pass, whether or not a frame was taken, so the ini settings are
    // reread about once a pass.
    CapturePassTail();
  }
  // The buffers are freed on the capture thread, which is their only user.
  m_pCapture.reset();
  return 1;
}

// --- Sizes and shot counts ---

uint32_t CCameraBoardZQSimulator::FrameHeaderOffset() const {
  const int32_t kind = CurrentBoardKind();
  // Only board kinds whose constants lie between ZQ12 and ZQ20Mono put a header before the pixels.
  // Every other kind starts its pixels at offset 0.
  return kind >= kBoardKindZQ12 && kind <= kBoardKindZQ20Mono ? zq::board::frame::kHeaderBytes : 0;
}

int32_t CCameraBoardZQSimulator::FrameBytesPerPixel() const {
  const int32_t kind = CurrentBoardKind();
  return kind == kBoardKindZQ40 || kind == kBoardKindZQ20Mono ? 1 : 4;
}

void CCameraBoardZQSimulator::GetLiveImageSize(int32_t& width, int32_t& height) const {
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const int32_t kind = CurrentBoardKind();
  // A CIF3 raw live size takes precedence over every register below.
  if (Cif3RawLiveSize(width, height)) return;
  if (IsPendrix() != 0) {
    // ZQ20's monochrome sensor reads its own bank.
    const uint8_t binning = RegByte(map, DetectRegID(Reg(E_PRMID_LV_BINNING)));
    const int32_t fullWidth = kind == kBoardKindZQ13 ? 1600 : 1360;
    // Binning 1 halves each side of the full size. Binning 2 uses width 340 and takes its height
    // from the CIF3 helper. Any other value keeps the full width, with the height read from word 2
    // of the window register.
    if (binning == 1) {
      width = kind == kBoardKindZQ13 ? 800 : 680;
      height = kind == kBoardKindZQ13 ? 600 : 512;
    } else if (binning == 2) {
      width = 340;
      height = Cif3LiveHeightBinnedTwice();
    } else {
      width = fullWidth;
      height = WindowHeight(map.Word(DetectRegID(Reg(E_PRMID_LV_WINDOW)), 2), fullWidth);
    }
    return;
  }
  // Readout 1 gives the full sensor size for the kind. Otherwise the binning value picks the size,
  // and any value other than 2 or 3 falls back to 680 x 512.
  const uint8_t readout = RegByte(map, Reg(E_PRMID_LV_FULL_SIZE));
  if (readout == 1) {
    switch (kind) {
      case kBoardKindZQ40:
      case kBoardKindZQ12:
        width = 1360;
        height = 1024;
        return;
      case kBoardKindZQ11:
        width = 1360;
        height = RegByte(map, Reg(E_PRMID_LV_FORMAT)) != 0 ? 1024 : 512;
        return;
      default:  // ZQ10
        width = 1360;
        height = 512;
        return;
    }
  }
  switch (RegByte(map, Reg(E_PRMID_LV_BINNING))) {
    case 2:
      width = 340;
      height = 256;
      break;
    case 3:
      width = 170;
      height = 128;
      break;
    default:
      width = 680;
      height = 512;
      break;
  }
}

void CCameraBoardZQSimulator::GetStillImageSize(int32_t& width, int32_t& height) const {
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const int32_t kind = CurrentBoardKind();
  auto set = [&](int32_t w, int32_t h) {
    width = w;
    height = h;
  };
  // When no case below matches, width and height are left untouched, so callers must initialise
  // them. CaptureStill sets both to 0 before calling.
  const uint8_t f = RegByte(map, Reg(E_PRMID_SIA_SIZE));
  const uint8_t b = RegByte(map, DetectRegID(Reg(E_PRMID_SIA_BINNING)));
  const uint8_t d = RegByte(map, DetectRegID(Reg(E_PRMID_SIA_FORMAT)));
  const uint8_t e = RegByte(map, Reg(E_PRMID_SIA_BYTES_A_CHANNEL));
  const uint8_t t = RegByte(map, DetectRegID(Reg(E_PRMID_SIA_CCD_TYPE)));
  const bool pixelShiftFormat = d == 1 || d == 5;
  const bool rawFormat = d == 6 || d == 7;

  if (IsPendrix() == 0) {
    // The CCD type overrides every other register. Type 1 and type 2 each have a fixed size.
    if (t == 1) return set(1434, 525);
    if (t == 2) return set(1434, 630);
    auto byBinning = [&] {
      if (b == 0 || b == 1) set(680, 512);
      if (b == 2) set(340, 256);
    };
    // ZQ40 skips this test, so for ZQ40 a size of 0 goes through the table below. In byBinning, a
    // binning above 2 leaves the size unset.
    if (f == 0 && kind != kBoardKindZQ40) return byBinning();
    if (f > 3) return;
    if (kind == kBoardKindZQ40) {
      static constexpr int32_t kSizes[4][2] = {{170, 128}, {340, 256}, {680, 512}, {1360, 1024}};
      return set(kSizes[f][0], kSizes[f][1]);
    }
    // The pixel-shift formats 1 and 5 make taller pictures. For example, ZQ11 with size 3 and
    // bytes a channel 0 gives 1360 x 3072, and with bytes a channel 1 it gives 1360 x 1536.
    if (kind == kBoardKindZQ11 && pixelShiftFormat) {
      if (f == 1) return set(1360, 1024);
      if (f == 2) return set(680, 1536);
      return set(1360, e == 0 ? 3072 : 1536);
    }
    if (kind == kBoardKindZQ12 && pixelShiftFormat) {
      if (f == 1) return set(1360, 1024);
      if (f == 2) return set(690, 1548);
      return set(1380, e == 0 ? 3096 : 1548);
    }
    if (kind == kBoardKindZQ12) {
      if (f == 1) return set(1360, 512);
      if (f == 2) return set(690, 1548);
      return set(1380, 774);
    }
    // ZQ10, and ZQ11 with other formats.
    if (f == 1) return set(1360, 512);
    if (f == 2) return set(680, 1536);
    return set(1360, 768);
  }

  if (kind == kBoardKindZQ13) {
    // A triggered ZQ13 capture takes its size from the shift-pattern register instead of binning.
    // For example, values 0 or 2 to 5 give 4800 x 3600.
    if (m_bTriggerCapture.load() != 0) {
      const uint8_t size = RegByte(map, Reg(E_PRMID_SHIFT_PATTERN));
      if (size == 1) return set(1600, 1200);
      if (size == 0 || (size >= 2 && size <= 5)) return set(4800, 3600);
      return;
    }
    // The raw formats 6 and 7 give a slightly larger picture than the processed size at the same
    // binning. For example, ZQ13 at binning 0 gives 1688 x 1248 raw against 1600 x 1200 processed.
    if (b == 0) return rawFormat ? set(1688, 1248) : set(1600, 1200);
    if (b == 1) return rawFormat ? set(844, 624) : set(800, 600);
    return;
  }
  // ZQ20, either sensor.
  if (b == 0) return rawFormat ? set(1434, 1050) : set(1360, 1024);
  if (b == 1) return rawFormat ? set(717, 525) : set(680, 512);
  if (b == 2) return rawFormat ? set(359, 263) : set(340, 256);
}

int CCameraBoardZQSimulator::GetPreCaptureTransNum() const {
  const int32_t kind = CurrentBoardKind();
  if (kind != kBoardKindZQ11 && kind != kBoardKindZQ12) return 2;
  // The format is read from its register code directly here, without going through DetectRegID.
  const uint8_t d = g_clPCIRegister.Byte(Reg(E_PRMID_SIA_FORMAT), 0);
  return d == 1 || d == 5 ? 1 : 2;
}

int CCameraBoardZQSimulator::GetCaptureTransNum() const {
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const int32_t kind = CurrentBoardKind();
  // The order of the tests matters. ZQ20Mono always takes one shot, even before the CCD type is
  // checked. The CCD type then wins over the board kind and the size.
  if (kind == kBoardKindZQ20Mono) return 1;
  const uint8_t t = RegByte(map, Reg(E_PRMID_SIA_CCD_TYPE));
  if (t == 1) return 2;
  if (t == 2) return 15;
  if (kind == kBoardKindZQ40 || IsPendrix() != 0) return 1;
  const uint8_t f = RegByte(map, Reg(E_PRMID_SIA_SIZE));
  const uint8_t d = RegByte(map, Reg(E_PRMID_SIA_FORMAT));
  const uint8_t e = RegByte(map, Reg(E_PRMID_SIA_BYTES_A_CHANNEL));
  if ((kind == kBoardKindZQ11 || kind == kBoardKindZQ12) && (d == 1 || d == 5)) {
    // For example, a pixel-shift format with bytes a channel 1 and size 3 gives 6 shots. With
    // bytes a channel 0, sizes 2 and 3 both give 3 shots.
    if (e != 0) return f == 2 ? 3 : (f == 3 ? 6 : 1);
    return f == 2 || f == 3 ? 3 : 1;
  }
  // Other boards and formats count shots by size alone. For example, size 3 gives 12 shots.
  switch (f) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 12;
    default:
      return 1;
  }
}

// --- Waits on the driver ---

void CCameraBoardZQSimulator::WaitSIAOpenDelayTime() const {
  const int32_t kind = CurrentBoardKind();
  if (kind != kBoardKindZQ11 && kind != kBoardKindZQ12) return;
  // The delay is skipped entirely when either bit of the 0x44 mask is set in the trigger control
  // byte.
  if ((g_clPCIRegister.Byte(Reg(E_PRMID_TRIGGER_CONTROL), 0) & 0x44) != 0) return;
  const uint16_t denominator = g_clPCIRegister.Word(Reg(E_PRMID_OPEN_DELAY), 0);
  const uint16_t numerator = g_clPCIRegister.Word(Reg(E_PRMID_OPEN_DELAY), 2);
  if (denominator == 0) return;  // no delay set
  // The delay is word 2 divided by word 0, in seconds, converted to milliseconds. For example, 1 /
  // 2 gives 500 ms.
  const uint32_t ms =
      static_cast<uint16_t>(static_cast<uint64_t>(static_cast<double>(numerator) / denominator * 1000.0));
  if (ms < kOpenDelayMinMs || ms > kOpenDelayMaxMs) return;
  // The wait proceeds in 15 ms slices until the total reaches the delay, a capture stop is raised,
  // or HeadDelay fails. For example, a 500 ms delay runs 34 slices, which is 510 ms.
  for (uint32_t waited = 0; waited < ms && m_bStopCapture.load() == 0; waited += kOpenDelayStepMs) {
    if (!HeadDelay(kOpenDelayStepMs)) return;
  }
}

bool CCameraBoardZQSimulator::WaitShotGate() {
  // Polls until the gate reads exactly 1. It returns false as soon as the capture stops or the
  // thread stops.
  while (g_bShotGate.load() != 1) {
    if (m_bStopCapture.load() != 0 || !CaptureSleep(kPollMs)) return false;
  }
  return true;
}

int CCameraBoardZQSimulator::WaitSIAPartTransferComplete() {
  for (;;) {
    // exchange(0) consumes the done flag, so each completion is counted once. A transfer that
    // completes while the capture is being stopped still returns 0.
    if (m_bPartTransferDone.exchange(0) != 0) return m_bStopCapture.load() == 1 ? 0 : 1;
    if (m_bStopCapture.load() != 0 || !CaptureSleep(kPollMs)) return 0;
  }
}

// --- Delivery ---

void CCameraBoardZQSimulator::DeliverFrame(const uint8_t* frame, size_t frameBytes) {
  // The buffer and the size are loaded separately. Only the smaller of the frame's bytes and the
  // transfer size is copied, so a short buffer receives a truncated frame.
  void* buffer = m_pFrameBuffer.load();
  const size_t transfer = m_dwTransferBytes.load();
  if (buffer == nullptr || frame == nullptr) return;
  const size_t bytes = std::min(frameBytes, transfer);
  if (bytes > 0) std::memcpy(buffer, frame, bytes);
}

// --- Sources ---

void CCameraBoardZQSimulator::DrawStillSource(sim::CaptureResources& r, uint8_t* pixels, int32_t width, int32_t height,
                                              int shotCount, int shot) {
  // Source 3 draws the file from the ini file, split into shotCount parts with shot as the index
  // of this part. Any other number is drawn as a pattern.
  if (m_nStillSource == 3) {
    r.pattern.DrawImageFile(m_strStillSource.c_str(), pixels, width, height, 0.0, 0.0, 0.0, shotCount, shot);
  } else {
    r.pattern.DrawPattern(m_nStillSource, pixels, width, height);
  }
}

void CCameraBoardZQSimulator::DrawRawSource(sim::CaptureResources& r, uint8_t* pixels, int32_t width, int32_t height,
                                            int shotCount, int shot) {
  if (m_nStillBayerSource == 3) {
    r.pattern.DrawBayerImageFile(m_strStillBayerSource.c_str(), pixels, width, height, 0.0, 0.0, 0.0, shotCount, shot);
  } else {
    r.pattern.DrawBayerPattern(m_nStillBayerSource, pixels, width, height);
  }
}

// The window reads word 0 of the live-window register as its first row. For example, at width 1360
// the full height is 1024, so a first row of 900 with height 200 copies 124 rows and leaves the
// rest of pixels as it was.
void CCameraBoardZQSimulator::DrawLiveWindowFromFile(sim::CaptureResources& r, uint8_t* pixels, int32_t width,
                                                     int32_t height, int shotCount) {
  // The whole picture at full height, then the window's rows (clipped to the picture).
  const int32_t fullHeight = width == 1600 ? 1200 : width == 800 ? 600 : width == 1360 ? 1024 : 512;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(r.pattern.GetBytesPerPixel());
  uint8_t* whole = r.window.Reserve(rowBytes * static_cast<size_t>(fullHeight));
  if (whole == nullptr) return;
  r.pattern.DrawImageFile(m_strLiveSource.c_str(), whole, width, fullHeight, 0.0, 0.0, 0.0, shotCount, 0);
  const int32_t first = g_clPCIRegister.Word(Reg(E_PRMID_LV_WINDOW), 0);
  // A first row at or beyond the picture copies nothing.
  if (first >= fullHeight) return;
  const int32_t rows = std::min(height, fullHeight - first);
  std::memcpy(pixels, whole + static_cast<size_t>(first) * rowBytes, static_cast<size_t>(rows) * rowBytes);
}

// --- Live frame ---

void CCameraBoardZQSimulator::CaptureLiveFrame() {
  sim::CaptureResources& r = CaptureBuffers();
  CSimulatorRegisterMap& map = g_clPCIRegister;
  // The exposure wait comes before the image lock is taken, so other users of g_csImage are not
  // blocked while it waits.
  WaitLVExposureTime(1);
  size_t frameBytes = 0;
  uint8_t* frame = nullptr;
  {
    // The lock is held while the frame is built and delivered, and released before the callback.
    std::lock_guard image(g_csImage);
    const int32_t kind = CurrentBoardKind();
    const size_t header = FrameHeaderOffset();
    const size_t p = static_cast<size_t>(FrameBytesPerPixel());

    // Shots of a file source, and whether the frame is built aside and packed into the frame.
    int shots = 1;
    bool builtAside = false;
    const uint8_t readout = map.Byte(Reg(E_PRMID_LV_FULL_SIZE), 0);
    // On ZQ10, readout 1 is drawn as two shots. On ZQ11, readout 1 either builds the frame in the
    // scratch buffer (format not 0) or draws two shots (format 0).
    if (kind == kBoardKindZQ10) {
      shots = readout == 1 ? 2 : 1;
    } else if (kind == kBoardKindZQ11 && readout == 1) {
      if (map.Byte(Reg(E_PRMID_LV_FORMAT), 0) != 0) {
        builtAside = true;
      } else {
        shots = 2;
      }
    }

    int32_t width = 0, height = 0;
    GetLiveImageSize(width, height);
    // The buffers are reserved at 4 bytes a pixel whatever the board sends, so they fit any
    // format. A height of 0, or a failed reservation, delivers nothing.
    height = FittingHeight(r.frame.Limit(), header, width, height);
    const size_t needed =
        header + static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + zq::board::frame::kPendrixFooterBytes;
    frame = r.frame.Reserve(needed);
    uint8_t* build = builtAside ? r.scratch.Reserve(needed) : frame;
    if (frame == nullptr || build == nullptr || height == 0) {
      frame = nullptr;
    } else if (Cif3RawLiveFormat()) {
      frameBytes = BuildCif3RawLiveFrame(r, frame, needed, width, height);
    } else {
      uint8_t* pixels = build + header;
      if (m_nLiveSource == 3 && IsPendrix() != 0) {
        DrawLiveWindowFromFile(r, pixels, width, height, shots);
      } else if (m_nLiveSource == 3) {
        double x = 0.0, y = 0.0, zoom = 1.0;
        GetZoom(x, y, zoom);
        // For a two-shot file source, the shot alternates between 0 and 1 on each frame.
        const int32_t shot = g_bLiveShot.load();
        r.pattern.DrawImageFile(m_strLiveSource.c_str(), pixels, width, height, x, y, zoom, shots, shot);
        g_bLiveShot.store(shot ^ 1);
      } else if (IsPendrix() != 0) {
        const int32_t cycle = map.Byte(DetectRegID(Reg(E_PRMID_ROTATION_COUNT)), 0);
        // The cycle pattern gets 1 only on the frame whose number equals the rotation count.
        r.pattern.DrawCyclePattern(m_nLiveSource, pixels, width, height, m_nLiveFrameNumber.load() == cycle ? 1 : 0);
      } else {
        r.pattern.DrawPattern(m_nLiveSource, pixels, width, height);
        if (kind == kBoardKindZQ11 && shots == 2) {
          // Every other field carries the mark in its byte 3.
          if (g_bFieldMark.fetch_xor(1) == 1) build[3] = 128;
        }
      }

      ZQEeffect(pixels, width, height);
      Overlay19bitFrameMarker(pixels, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
      ZQ_Filter(pixels, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
      CalcFCSValue(pixels, width, height);
      const size_t packed = ZQLVFormat(pixels, frame + header, width, height);
      // A frame built aside has the size that packing returned. Otherwise its size is the pixels
      // at the board's bytes a pixel. The header and footer writer can only make the size larger.
      frameBytes = header + (builtAside ? packed : static_cast<size_t>(width) * static_cast<size_t>(height) * p);
      frameBytes = std::max(frameBytes, WriteFrameHeaderFooter(frame, needed, 1, width, height, 0, 0));
    }
    // The frame number runs through the cycle (CIF3 generation) and stays 1 elsewhere.
    const int32_t next = m_nLiveFrameNumber.load() + 1;
    // For example, with a rotation count of 4 the numbers run 1, 2, 3, 4, 1. With a count of 0 the
    // number stays 1.
    m_nLiveFrameNumber.store(next > map.Byte(DetectRegID(Reg(E_PRMID_ROTATION_COUNT)), 0) ? 1 : next);
    if (frame != nullptr) DeliverFrame(frame, frameBytes);
  }
  // The ready callback fires even when no frame was delivered.
  HookCallback(VRELMSG_AD_DATA_READY, 0, 0);
}

// --- Still capture ---

size_t CCameraBoardZQSimulator::BuildStillShot(sim::CaptureResources& r, bool raw, bool builtAside, int32_t width,
                                               int32_t height, int shotCount, int shot, bool marker, bool blocks) {
  const size_t header = FrameHeaderOffset();
  // BuildStillShot returns the delivered byte count, or 0 when the height is cut to 0 or a buffer
  // cannot be reserved.
  height = FittingHeight(r.frame.Limit(), header, width, height);
  const size_t needed =
      header + static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + zq::board::frame::kPendrixFooterBytes;
  uint8_t* frame = r.frame.Reserve(needed);
  uint8_t* build = builtAside ? r.scratch.Reserve(needed) : frame;
  if (frame == nullptr || build == nullptr || height == 0) return 0;
  uint8_t* pixels = build + header;
  if (raw) {
    DrawRawSource(r, pixels, width, height, shotCount, shot);
  } else {
    DrawStillSource(r, pixels, width, height, shotCount, shot);
  }
  ZQEeffect(pixels, width, height);
  if (marker) Overlay19bitFrameMarker(pixels, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  const size_t packed = ZQSIAFormat(pixels, frame + header, width, height);
  // A raw shot is counted at 4 bytes a pixel. Other shots use the board's bytes a pixel.
  const size_t drawnBytes = static_cast<size_t>(raw ? 4 : FrameBytesPerPixel());
  size_t frameBytes =
      header + (builtAside ? packed : static_cast<size_t>(width) * static_cast<size_t>(height) * drawnBytes);
  if (blocks) {
    // Header and footer blocks carry the 1-based shot number and the shot count.
    frameBytes = std::max(frameBytes, WriteFrameHeaderFooter(frame, needed, 0, width, height, shot + 1, shotCount));
  }
  DeliverFrame(frame, frameBytes);
  return frameBytes;
}

void CCameraBoardZQSimulator::CaptureStill() {
  // CIF3 still series take their own path before any buffer is touched.
  if (Cif3StillShots()) return CaptureCif3Still();
  sim::CaptureResources& r = CaptureBuffers();
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const int32_t kind = CurrentBoardKind();
  const bool pendrix = IsPendrix() != 0;
  const bool trigger = m_bTriggerCapture.load() != 0;
  const uint8_t format = map.Byte(Reg(E_PRMID_SIA_FORMAT), 0);
  // Packing from the scratch buffer is used on ZQ11 and ZQ12 with a format other than 0, and on
  // ZQ13 and ZQ20 captures that are not triggered.
  const bool builtAside = ((kind == kBoardKindZQ11 || kind == kBoardKindZQ12) && format != 0) ||
                          ((kind == kBoardKindZQ13 || kind == kBoardKindZQ20) && !trigger);
  const tagVREL_MESSAGE stepVia = kind == kBoardKindZQ12 || pendrix ? VRELMSG_ASYNC_COMPLETE : VRELMSG_CAMERA_NOTIFY;

  WaitSIAOpenDelayTime();

  // Pre-capture shots.
  if (map.Byte(DetectRegID(Reg(E_PRMID_PRECAPTURE_MODE_OR_ACCUMULATION)), 0) == 1) {
    WaitSIAExposureTime(1);
    const int shots = GetPreCaptureTransNum();
    const tagVREL_MESSAGE via = kind == kBoardKindZQ12 ? VRELMSG_ASYNC_COMPLETE : VRELMSG_CAMERA_NOTIFY;
    for (int i = 0; i < shots; ++i) {
      Notify(0x0202, via);
      if (!WaitShotGate()) break;
      // The pre-capture frame is split across its shots. For example, 2 shots give two parts of
      // 1360 x 512.
      BuildStillShot(r, false, builtAside, kPreCaptureWidth, kPreCaptureHeight / shots, shots, i, false,
                     kind == kBoardKindZQ12);
      HookCallback(VRELMSG_AD_DATA_READY, 0, 0);
      if (WaitSIAPartTransferComplete() == 0) break;
    }
    // The gate is closed after the pre-capture shots, so the main shots wait for it to open again.
    g_bShotGate.store(0);
  }

  // Exposure and the step code of each shot.
  uint16_t step = 0x0202;
  if (kind == kBoardKindZQ40) {
    // ZQ40 takes no exposure wait here. It sends only the extra 0x0209 notice, and only when byte
    // 1 of noise reduction is 2.
    if (map.Byte(Reg(E_PRMID_NOISE_REDUCTION), 1) == 2) Notify(0x0209);
  } else if (pendrix) {
    WaitSIAExposureTime(1);
    step = trigger ? 0x0203 : 0x0202;
  } else {
    const uint8_t mode = map.Byte(Reg(E_PRMID_SIA_SIZE), 0);
    if (mode == 2 || mode == 3) {
      // Sizes 2 and 3 wait with 3 and 9 respectively and switch the step code to 0x0203.
      WaitSIAExposureTime(mode == 2 ? 3 : 9);
      step = 0x0203;
    } else {
      WaitSIAExposureTime(1);
    }
  }

  const int shots = GetCaptureTransNum();
  int32_t width = 0, height = 0;
  // The size is read once, so a register change during the series does not resize its shots.
  GetStillImageSize(width, height);
  for (int i = 0; i < shots; ++i) {
    Notify(step, stepVia);
    if (pendrix) {
      // Pendrix boards open the gate themselves instead of waiting for the driver.
      g_bShotGate.store(1);
    } else if (!WaitShotGate()) {
      break;
    }
    bool raw = false;
    if (pendrix) {
      const uint8_t d = map.Byte(DetectRegID(Reg(E_PRMID_SIA_FORMAT)), 0);
      raw = !trigger && (d == 6 || d == 7);
    } else {
      raw = map.Byte(Reg(E_PRMID_SIA_CCD_TYPE), 0) != 0;
    }
    BuildStillShot(r, raw, builtAside, width, height, shots, i, true, kind == kBoardKindZQ12 || pendrix);
    HookCallback(VRELMSG_AD_DATA_READY, 0, 0);
    // The series stops as soon as a part transfer fails or a stop is raised.
    if (WaitSIAPartTransferComplete() != 1) break;
  }
  // The gate is left open after every still capture, whether it ended early or not.
  g_bShotGate.store(1);
}

// --- Between frames ---

void CCameraBoardZQSimulator::ReadImageSources() {
  const std::string ini = IniPath();
  // The defaults are pattern 0 for live frames and pattern 2 for both still sources.
  ReadSource(ini.c_str(), "LiveImage", "0", m_nLiveSource, m_strLiveSource);
  ReadSource(ini.c_str(), "StillImage", "2", m_nStillSource, m_strStillSource);
  ReadSource(ini.c_str(), "StillImage_Bayer", "2", m_nStillBayerSource, m_strStillBayerSource);
}

void CCameraBoardZQSimulator::CapturePassTail() {
  const std::string ini = IniPath();
  const char* path = ini.c_str();
  const int32_t kind = CurrentBoardKind();
  char text[kIniTextBytes] = {};

  // An external trigger input, given once.
  zq::platform::GetPrivateProfileString(kIniSection, "ExternalTrigger", "0", text, sizeof(text), path);
  if (text[0] == '1') {
    if (kind == kBoardKindZQ11 || kind == kBoardKindZQ12) {
      // The head reports a trigger once until the driver clears bit 0x01 of id 130.
      const uint16_t control = Reg(E_PRMID_TRIGGER_CONTROL);
      if ((g_clPCIRegister.Byte(control, 0) & 0x01) == 0) {
        g_clPCIRegister.OrByte(control, 0, 0x01);
        Notify(0x0200, kind == kBoardKindZQ12 ? VRELMSG_ASYNC_COMPLETE : VRELMSG_CAMERA_NOTIFY);
      }
    } else {
      Notify(0x0200);
    }
    // The key is written back to "0", so one ini edit raises exactly one trigger.
    zq::platform::WritePrivateProfileString(kIniSection, "ExternalTrigger", "0", path);
  }

  // A held camera error.
  zq::platform::GetPrivateProfileString(kIniSection, "HoldError", "0", text, sizeof(text), path);
  // The text is tested first so that a value of "0" leaves the error alone. The number is then
  // stored low byte first in the error register.
  if (text[0] != '0') {
    const int32_t error = static_cast<int32_t>(zq::platform::GetPrivateProfileInt(kIniSection, "HoldError", 0, path));
    const uint8_t word[2] = {static_cast<uint8_t>(error), static_cast<uint8_t>(error >> 8)};
    g_clPCIRegister.Store(Reg(E_PRMID_CAMERA_ERROR_OR_INIT_MODE), word, sizeof(word));
    SetCameraStatus(error);
  }

  ReadImageSources();

  zq::platform::GetPrivateProfileString(kIniSection, "ExposureRange", "Narrow", text, sizeof(text), path);
  // Only the prefix is checked, so "NarrowX" also selects 1. Text that starts with neither word
  // gives 0.
  const int32_t range = StartsWithNoCase(text, "Narrow") ? 1 : StartsWithNoCase(text, "Wide") ? 2 : 0;
  CalcAEValue(range);

  const uint32_t temperature = zq::platform::GetPrivateProfileInt(kIniSection, "CCDTemperature", 5, path);
  // The temperature goes in byte 1 of its register, and the OB clamp goes in byte 0. Both are cut
  // to 8 bits.
  g_clPCIRegister.SetByte(DetectRegID(Reg(E_PRMID_SENSOR_TEMPERATURE)), 1, static_cast<uint8_t>(temperature));
  const uint32_t ob = zq::platform::GetPrivateProfileInt(kIniSection, "OB", 0, path);
  g_clPCIRegister.SetByte(DetectRegID(Reg(E_PRMID_OB_CLAMP)), 0, static_cast<uint8_t>(ob));

  // ROMUpdate runs last, after every ini setting of the pass has been applied.
  ROMUpdate();
}
