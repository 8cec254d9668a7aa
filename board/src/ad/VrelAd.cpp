// CVrelAd: device of a board index, sample format, clock and analogue settings, the active region,
// and frame-mode transfers. The line-scan mode is in LineScan.cpp.
#include "board/VrelAd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "board/VrelNotice.h"
#include "flat/FlatGuard.h"
#include "platform/Device.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"

namespace {

using zq::platform::DeviceFile;
using zq::platform::DeviceOverlapped;
using zq::platform::Event;
using zq::platform::kDeviceIoPending;
using zq::platform::kDeviceOk;

// Highest sampling clock; it is also the frequency QuerySamplingClock reports and the upper bound
// for the low-pass cutoff.
constexpr uint32_t kMaxClockHz = 20000000;
// Frequencies up to this one get a computed divider; those between it and kMaxClockHz are refused.
constexpr uint32_t kHalfClockHz = 10000000;
constexpr uint32_t kMaxDivider = 2048;

using zq::boarddriver::CallbackConditionInput;
using zq::boarddriver::FillBufferInput;

// Same mapping as in the line-scan code: 1→1, 2→2, 3 or 4→4, 5 or 6→6, anything else 0.
int32_t ChannelFactor(int32_t channels) {
  switch (channels) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
    case 4:
      return 4;
    case 5:
    case 6:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

// --- Construction, copies, destruction ---

CVrelAd::CVrelAd() = default;

// Only the configuration is copied: no line-scan thread is started and no buffers or driver buffer
// are taken over.
CVrelAd::CVrelAd(const CVrelAd& other) : CVrelDriver(other) { CopyConfigurationFrom(other); }

CVrelAd& CVrelAd::operator=(const CVrelAd& other) {
  if (this == &other) return *this;
  CVrelDriver::operator=(other);
  CopyConfigurationFrom(other);
  return *this;
}

void CVrelAd::CopyConfigurationFrom(const CVrelAd& other) {
  // The masks are copied while only the other object's lock is held, then stored under this
  // object's lock, so the two mutexes are never held at the same time.
  std::unique_ptr<uint16_t[]> masks;
  size_t maskValues = 0;
  {
    std::lock_guard otherLock(other.m_lineScanMutex);
    if (other.m_pMasks && other.m_nMaskValues != 0) {
      masks.reset(new uint16_t[other.m_nMaskValues]);
      std::memcpy(masks.get(), other.m_pMasks.get(), other.m_nMaskValues * sizeof(uint16_t));
      maskValues = other.m_nMaskValues;
    }
  }
  std::lock_guard lock(m_lineScanMutex);
  m_stActiveRegion = other.m_stActiveRegion;
  m_nChannels = other.m_nChannels;
  m_stPacketInfo = other.m_stPacketInfo;
  m_nBitsPerSample = other.m_nBitsPerSample;
  m_nClockSource = other.m_nClockSource;
  m_nSequentialLines.store(other.m_nSequentialLines.load());
  m_nAccumulationCount.store(other.m_nAccumulationCount.load());
  m_bSaturating = other.m_bSaturating;
  m_bAccumulationOn = other.m_bAccumulationOn;
  m_bSequentialOn = other.m_bSequentialOn;
  m_nScanMode.store(other.m_nScanMode.load());
  m_pMasks = std::move(masks);
  m_nMaskValues = maskValues;
  // Counters restart from the copied settings, so the countdown becomes sequential × accumulation.
  ResetLineScanCounters();
}

CVrelAd::~CVrelAd() {
  // Nothing may run HookCallback or fill a buffer of this object once its members go.
  StopFrameworkThreads();
  StopLineScanThread();
  if (HasDevice()) {
    Device()->Cancel(nullptr);
    if (m_pDriverBuffer != nullptr) CVrelDriver::FreeMemory(m_pDriverBuffer);
  }
  m_pDriverBuffer = nullptr;
}

// --- Initialisation and exit ---

tagVRELRESULT CVrelAd::Initialize(int32_t mode, int32_t* const boardIndex) {
  std::string path;
  const zq::platform::OsVersion os = m_stOSVerInfo;
  // The OS version picks the device path: major 4 uses a fixed path, 5.0, 5.1 and every 6.x use
  // the path of a board index, and all other versions are refused.
  if (os.major == 4) {
    path = zq::boarddriver::kOldestFamilyDevicePath;
  } else if ((os.major == 5 && (os.minor == 0 || os.minor == 1)) || os.major == 6) {
    // With mode 0, board 0 is opened and boardIndex is not read.
    if (mode != 0 && boardIndex == nullptr) return VREL_INVALID_ARG;
    path = zq::boarddriver::DevicePathOf(mode != 0 ? *boardIndex : 0);
  } else {
    return VREL_INVALID_ARG;
  }

  const tagVRELRESULT opened = InitializeBaseClass(path.data());
  if (opened != VREL_OK) return opened;
  LogLine("vrelInitialize(%p, %d, %p)", static_cast<void*>(this), static_cast<int>(mode),
          static_cast<void*>(boardIndex));
  // Read slots and their events are made once and then kept across calls; each slot gets its own
  // event.
  if (!m_pReadSlots) {
    m_pReadEvents.reset(new (std::nothrow) Event[kReadSlotCount]{
        {true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {true, false},
        {true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {true, false},
        {true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {true, false}});
    m_pReadSlots.reset(new (std::nothrow) DeviceOverlapped[kReadSlotCount]);
    // If either allocation failed, both are released, so slots never exist without their events.
    if (!m_pReadEvents || !m_pReadSlots) {
      m_pReadEvents.reset();
      m_pReadSlots.reset();
      return VREL_NO_RESOURCES;
    }
    for (int32_t i = 0; i < kReadSlotCount; ++i) m_pReadSlots[i].event = &m_pReadEvents[i];
  }
  // The event that FinishRead waits on and HookCallback sets when the notify flag is off.
  if (!m_hDataReady) {
    try {
      m_hDataReady = std::make_unique<Event>(true, false);
    } catch (const std::bad_alloc&) {
      return VREL_NO_RESOURCES;
    }
  }
  return VREL_OK;
}

tagVRELRESULT CVrelAd::Exit() {
  LogLine("vrelExit(%p)", static_cast<void*>(this));
  // The line-scan thread is stopped first, since it works on this object's buffers.
  StopLineScanThread();
  // No read may still fill the driver buffer when it goes back.
  if (HasDevice() && m_pReadSlots) {
    for (int32_t i = 0; i < kReadSlotCount; ++i) Device()->Cancel(&m_pReadSlots[i]);
  }
  if (m_pDriverBuffer != nullptr) {
    FreeMemory(m_pDriverBuffer);
    m_pDriverBuffer = nullptr;
  }
  return ExitBaseClass();
}

tagVRELRESULT CVrelAd::Reset() {
  LogLine("vrelReset(%p)", static_cast<void*>(this));
  return VREL_OK;
}

tagVRELRESULT CVrelAd::SetDefaultState() {
  LogLine("vrelSetDefaultState(%p)", static_cast<void*>(this));
  return VREL_OK;
}

tagVRELRESULT CVrelAd::SetCallbackCondition(tagVREL_PERMITION permission, tagVREL_MESSAGE message, uint64_t wParam,
                                            int64_t lParam) {
  LogLine("vrelSetCallbackCondition(%p,%d,%d,%d,%d)", static_cast<void*>(this), static_cast<int>(permission),
          static_cast<int>(message), static_cast<int>(wParam), static_cast<int>(lParam));
  const CallbackConditionInput input{static_cast<int32_t>(permission), static_cast<int32_t>(message), wParam, lParam};
  return DeviceControl(vrel_ioctl::kSetCallbackCondition, &input, sizeof(input), nullptr, 0) == kDeviceOk
             ? VREL_OK
             : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) {
  LogLine("vrelQueryComponentVersion(%p, %p, %p, %p, %p, %p)", static_cast<void*>(this), static_cast<void*>(a),
          static_cast<void*>(b), static_cast<void*>(c), static_cast<void*>(d), static_cast<void*>(e));
  return QueryComponentVersionFor("VrelAd.dll", a, b, c, d, e);
}

// --- Channels and samples ---

tagVRELRESULT CVrelAd::SendSampleFormat(uint32_t code) {
  // Selects the sample format on the device; the callers store the new format only when this
  // returns VREL_OK.
  return DeviceControl(vrel_ioctl::kSampleFormat, &code, sizeof(code), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::SetNumberOfChannels(tagVREL_CHANNEL channels) {
  LogLine("vrelSetNumberOfChannels(%p, %d)", static_cast<void*>(this), static_cast<int>(channels));
  uint32_t code = 0;
  uint32_t bits = 12;
  // One channel means 8 bits (code 0) when no 12-bit format is set, and 12 bits (code 1)
  // otherwise; 2, 4 and 6 channels need 12 bits and send 2, 4 and 8. Every other count, 3 and 5
  // among them, is refused.
  switch (channels) {
    case 1:
      if (m_nBitsPerSample == 8 || m_nBitsPerSample == 0) {
        code = 0;
        bits = 8;
      } else {
        code = 1;
      }
      break;
    case 2:
    case 4:
    case 6:
      if (m_nBitsPerSample == 8) return VREL_NOT_SUPPORTED;
      code = channels == 2 ? 2 : (channels == 4 ? 4 : 8);
      break;
    default:
      return VREL_NOT_SUPPORTED;
  }
  const tagVRELRESULT sent = SendSampleFormat(code);
  if (sent != VREL_OK) return sent;
  m_nBitsPerSample = bits;
  m_nChannels = channels;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::GetNumberOfChannels(tagVREL_CHANNEL* channels) {
  LogLine("vrelGetNumberOfChannels(%p, %p)", static_cast<void*>(this), static_cast<void*>(channels));
  if (channels == nullptr) return VREL_INVALID_ARG;
  *channels = static_cast<tagVREL_CHANNEL>(m_nChannels);
  return VREL_OK;
}

tagVRELRESULT CVrelAd::QueryNumberOfChannels(tagVREL_CHANNEL* channels) {
  LogLine("vrelQueryNumberOfChannels(%p, %p)", static_cast<void*>(this), static_cast<void*>(channels));
  if (channels == nullptr) return VREL_INVALID_ARG;
  *channels = static_cast<tagVREL_CHANNEL>(6);
  return VREL_OK;
}

tagVRELRESULT CVrelAd::SetBitsPerSample(uint32_t bits) {
  LogLine("vrelSetBitsPerSample(%p, %d)", static_cast<void*>(this), static_cast<int>(bits));
  uint32_t code = 0;
  int32_t channels = m_nChannels;
  // 8 bits work only with one channel or none set, and they set the channel count to 1.
  if (bits == 8) {
    if (m_nChannels != 1 && m_nChannels != 0) return VREL_NOT_SUPPORTED;
    code = 0;
    channels = 1;
  } else if (bits == 12) {
    // 12 bits send the code of the current channel count, the same codes SetNumberOfChannels uses.
    switch (m_nChannels) {
      case 0:
        return VREL_FAILED;  // channels not set: they stay 0
      case 1:
        code = 1;
        break;
      case 2:
        code = 2;
        break;
      case 4:
        code = 4;
        break;
      case 6:
        code = 8;
        break;
      default:
        return VREL_NOT_SUPPORTED;
    }
  } else {
    return VREL_NOT_SUPPORTED;
  }
  const tagVRELRESULT sent = SendSampleFormat(code);
  if (sent != VREL_OK) return sent;
  m_nChannels = channels;
  m_nBitsPerSample = bits;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::AssignChannels(int32_t count, tagVREL_CHANNEL* channels) {
  LogLine("vrelAssignChannels(%p, %d, %p)", static_cast<void*>(this), static_cast<int>(count),
          static_cast<void*>(channels));
  // Two channels send one pair each, {1, first} then {2, second}, and the first failure stops with
  // VREL_IO_ERROR; a count of 0 sends {0, 0}.
  if (count == 2) {
    if (channels == nullptr) return VREL_INVALID_ARG;
    for (uint32_t i = 0; i < 2; ++i) {
      const uint32_t input[2] = {i + 1, static_cast<uint32_t>(channels[i])};
      if (DeviceControl(vrel_ioctl::kAssignChannel, input, sizeof(input), nullptr, 0) != kDeviceOk)
        return VREL_IO_ERROR;
    }
    return VREL_OK;
  }
  if (count == 0) {
    const uint32_t input[2] = {0, 0};
    return DeviceControl(vrel_ioctl::kAssignChannel, input, sizeof(input), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                    : VREL_IO_ERROR;
  }
  return VREL_NOT_SUPPORTED;
}

// --- Clock and analogue settings ---

tagVRELRESULT CVrelAd::SetSamplingClock(tagVREL_CLOCKSOURCE source, uint32_t frequencyHz) {
  LogLine("vrelSetSamplingClock(%p, %d, %d)", static_cast<void*>(this), static_cast<int>(source),
          static_cast<int>(frequencyHz));
  uint32_t select = 0;
  // Source 1 uses a divider: 20 MHz sends 2048, and up to 10 MHz it is 10000000 / f - 1, so 1 MHz
  // sends 9. Frequencies between 10 and 20 MHz are refused, and so are those below 4879 Hz, where
  // the divider would pass 2048.
  if (source == 1) {
    uint32_t divider = 0;
    if (frequencyHz == 0) return VREL_INVALID_ARG;
    if (frequencyHz > kMaxClockHz) return VREL_NOT_SUPPORTED;
    if (frequencyHz == kMaxClockHz) {
      divider = kMaxDivider;
    } else {
      if (frequencyHz > kHalfClockHz) return VREL_NOT_SUPPORTED;
      divider = kHalfClockHz / frequencyHz - 1;
      if (divider > kMaxDivider) return VREL_NOT_SUPPORTED;
    }
    // The divider is sent before the select word, so it stays sent even if the select word then
    // fails.
    if (DeviceControl(vrel_ioctl::kClockDivider, &divider, sizeof(divider), nullptr, 0) != kDeviceOk) {
      return VREL_IO_ERROR;
    }
    select = 2;
  } else if (source == 2) {
    select = 14;
  } else if (source == 4) {
    select = 12;
  } else {
    return VREL_INVALID_ARG;
  }
  // The select code is shifted up to bit 5: 2 becomes 64.
  const uint32_t word = select << 5;
  if (DeviceControl(vrel_ioctl::kClockSelect, &word, sizeof(word), nullptr, 0) != kDeviceOk) return VREL_IO_ERROR;
  // Stored only after every control has succeeded; SetActiveRegionIndirect reads it to choose the
  // timing windows.
  m_nClockSource = source;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::QuerySamplingClock(uint32_t* frequencyHz) {
  LogLine("vrelQuerySamplingClock(%p, %p)", static_cast<void*>(this), static_cast<void*>(frequencyHz));
  if (frequencyHz == nullptr) return VREL_INVALID_ARG;
  *frequencyHz = kMaxClockHz;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::SetSamplingMode(tagVREL_SAMPLINGMODE mode) {
  LogLine("vrelSetSamplingMode(%p, %d)", static_cast<void*>(this), static_cast<int>(mode));
  const uint32_t word = static_cast<uint32_t>(mode);
  // A device failure here reports VREL_NOT_SUPPORTED rather than VREL_IO_ERROR.
  return DeviceControl(vrel_ioctl::kSamplingMode, &word, sizeof(word), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                : VREL_NOT_SUPPORTED;
}

tagVRELRESULT CVrelAd::SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE mode) {
  LogLine("vrelSetXYZSynchronous(%p,%d)", static_cast<void*>(this), static_cast<int>(mode));
  const uint32_t word = static_cast<uint32_t>(mode);
  return DeviceControl(vrel_ioctl::kSynchronousMode, &word, sizeof(word), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                   : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::SetAmplifierGain(tagVREL_CHANNEL channel, int32_t gain) {
  LogLine("vrelSetAmplifierGain(%p, %d, %d)", static_cast<void*>(this), static_cast<int>(channel),
          static_cast<int>(gain));
  if (gain <= 0) return VREL_INVALID_ARG;  // 0 as the original; a negative gain has no decibels
  // Gain 10 gives 0.5 and gain 100 gives 20 × 1 × 100 + 0.5 = 2000.5, sent as 2000; a result below
  // zero is truncated toward zero. The raw gain travels in the word before it.
  const double decibels = 20.0 * std::log10(static_cast<double>(gain) / 10.0) * 100.0 + 0.5;
  // The second word selects which of the three settings sent through kAmplifier is meant: 0 gain,
  // 1 offset, 2 black level.
  const uint32_t input[4] = {static_cast<uint32_t>(channel), 0, static_cast<uint32_t>(gain),
                             static_cast<uint32_t>(static_cast<int32_t>(decibels))};
  return DeviceControl(vrel_ioctl::kAmplifier, input, sizeof(input), nullptr, 0) == kDeviceOk ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::SetAmplifierOffset(tagVREL_CHANNEL channel, int32_t offset) {
  LogLine("vrelSetAmplifierOffset(%p, %d, %d)", static_cast<void*>(this), static_cast<int>(channel),
          static_cast<int>(offset));
  const uint32_t input[4] = {static_cast<uint32_t>(channel), 1, static_cast<uint32_t>(offset), 0};
  return DeviceControl(vrel_ioctl::kAmplifier, input, sizeof(input), nullptr, 0) == kDeviceOk ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::SetBlackLevel(tagVREL_CHANNEL channel, int32_t level) {
  LogLine("vrelSetBlackLevel(%p, %d, %d)", static_cast<void*>(this), static_cast<int>(channel),
          static_cast<int>(level));
  const uint32_t input[4] = {static_cast<uint32_t>(channel), 2, static_cast<uint32_t>(level), 0};
  return DeviceControl(vrel_ioctl::kAmplifier, input, sizeof(input), nullptr, 0) == kDeviceOk ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::SetLowPassFilter(tagVREL_CHANNEL channel, uint32_t frequencyHz) {
  LogLine("vrelSetLowPassFilter(%p, %d, %d)", static_cast<void*>(this), static_cast<int>(channel),
          static_cast<int>(frequencyHz));
  // The cutoff must lie between 5000 Hz and 20 MHz; a device failure also reports
  // VREL_INVALID_ARG.
  if (frequencyHz < 5000 || frequencyHz > kMaxClockHz) return VREL_INVALID_ARG;
  const uint32_t input[2] = {static_cast<uint32_t>(channel), frequencyHz};
  return DeviceControl(vrel_ioctl::kLowPassFilter, input, sizeof(input), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                  : VREL_INVALID_ARG;
}

tagVRELRESULT CVrelAd::SetDADT(tagVREL_CHANNEL channel, uint32_t range, int32_t value, double span, double base) {
  if (span == 0.0) return VREL_INVALID_ARG;
  // Value minus base is scaled to a 12-bit level over 5 × span and clamped to 0..4095. Example:
  // value 3, base 0.5 and span 1 give 2.5 × 4096 / 5 = 2048.
  double level = (static_cast<double>(value) - base) * 4096.0 / 5.0 / span;
  if (level < 0.0) level = 0.0;
  if (level > 4095.0) level = 4095.0;
  // The low 4 bits of range go above the 12-bit level, so range 1 with level 2048 gives 0x1800.
  const uint32_t word = ((range & 0xFu) << 12) | (static_cast<uint32_t>(level) & 0xFFFu);
  const uint32_t input[2] = {static_cast<uint32_t>(channel), word};
  return DeviceControl(vrel_ioctl::kConverterWord, input, sizeof(input), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                  : VREL_IO_ERROR;
}

// --- Region and packets ---

uint32_t CVrelAd::LineBytes() const {
  // Built from the sample size and channel factor that SetActiveRegionIndirect stores, times the
  // region width.
  if (m_stActiveRegion.width <= 0) return 0;
  return static_cast<uint32_t>(m_stPacketInfo.bytesPerSample) * static_cast<uint32_t>(m_stPacketInfo.channelFactor) *
         static_cast<uint32_t>(m_stActiveRegion.width);
}

tagVRELRESULT CVrelAd::SetActiveRegionIndirect(tagVREL_ACTIVEREGION* region) {
  if (region == nullptr) return VREL_INVALID_ARG;
  // Channels and bit depth must be set first, since together they fix the line size.
  if (m_nChannels == 0 || m_nBitsPerSample == 0) return VREL_NOT_READY;
  const int32_t width = region->width;
  const int32_t height = region->height;
  const int32_t x = region->xOffset;
  const int32_t y = region->yOffset;
  if (width <= 0 || height <= 0) return VREL_INVALID_ARG;
  if (width > 4095 || height > 4096) return VREL_NOT_SUPPORTED;
  if (m_nChannels < 1 || m_nChannels > 6) return VREL_NOT_SUPPORTED;
  // Checked before anything is sent, so that a refusal sends nothing.
  if (m_nClockSource == 1 && (width + x < 6 || height + y < 6)) return VREL_NOT_SUPPORTED;

  // Example: 12 bits, 2 channels and width 640 give 2 × 2 × 640 = 2560 line bytes; with height 480
  // the geometry word is (479 << 16) + 639.
  const int32_t bytesPerSample = m_nBitsPerSample == 8 ? 1 : 2;
  const int32_t channelFactor = ChannelFactor(m_nChannels);
  const uint32_t lineBytes = static_cast<uint32_t>(bytesPerSample * channelFactor * width);
  const uint32_t geometry = (static_cast<uint32_t>(height - 1) << 16) + lineBytes / 4 - 1;
  if (DeviceControl(vrel_ioctl::kLineGeometry, &geometry, sizeof(geometry), nullptr, 0) != kDeviceOk) {
    return VREL_FAILED;
  }
  // Only clock sources 1 and 2 send timing windows, and source 4 sends none; source 2 repeats the
  // geometry word in the fourth place.
  if (m_nClockSource == 1 || m_nClockSource == 2) {
    int32_t words[8];
    if (m_nClockSource == 1) {
      const int32_t values[8] = {2, height + y + 2, 2, width + x + 10, y - 4, height - 2, x - 4, width - 2};
      std::memcpy(words, values, sizeof(words));
    } else {
      const int32_t values[8] = {y - 4, height - 2, x - 4, static_cast<int32_t>(geometry),
                                 y - 4, height - 2, x - 4, width - 2};
      std::memcpy(words, values, sizeof(words));
    }
    if (DeviceControl(vrel_ioctl::kTimingWindows, words, sizeof(words), nullptr, 0) != kDeviceOk) return VREL_IO_ERROR;
  }
  // The packet info and region are stored only after every control has succeeded, so a refusal
  // keeps the previous values.
  m_stPacketInfo.bytesPerSample = bytesPerSample;
  m_stPacketInfo.channelFactor = channelFactor;
  m_stActiveRegion = *region;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::GetActiveRegionIndirect(tagVREL_ACTIVEREGION* region) {
  if (region == nullptr) return VREL_INVALID_ARG;
  *region = m_stActiveRegion;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t offset) {
  LogLine("vrelSetActiveExtent(%p, %d, %d, %d)", static_cast<void*>(this), static_cast<int>(axis),
          static_cast<int>(extent), static_cast<int>(offset));
  // Changes one axis of the current region and checks the whole region again, so the other axis
  // must already be valid.
  tagVREL_ACTIVEREGION region = m_stActiveRegion;
  if (axis == VREL_AXIS_HORIZONTAL) {
    region.width = extent;
    region.xOffset = offset;
  } else if (axis == VREL_AXIS_VERTICAL) {
    region.height = extent;
    region.yOffset = offset;
  } else {
    return VREL_NOT_SUPPORTED;
  }
  return SetActiveRegionIndirect(&region);
}

tagVRELRESULT CVrelAd::GetActiveExtent(tagVREL_AXIS axis, int32_t* extent, int32_t* offset) {
  LogLine("vrelGetActiveExtent(%p, %d, %p, %p)", static_cast<void*>(this), static_cast<int>(axis),
          static_cast<void*>(extent), static_cast<void*>(offset));
  if (extent == nullptr || offset == nullptr) return VREL_INVALID_ARG;
  if (axis == VREL_AXIS_HORIZONTAL) {
    *extent = m_stActiveRegion.width;
    *offset = m_stActiveRegion.xOffset;
  } else if (axis == VREL_AXIS_VERTICAL) {
    *extent = m_stActiveRegion.height;
    *offset = m_stActiveRegion.yOffset;
  } else {
    return VREL_NOT_SUPPORTED;
  }
  return VREL_OK;
}

tagVRELRESULT CVrelAd::GetPacketInfo(tagVREL_PACKETINFO* info) {
  if (info == nullptr) return VREL_INVALID_ARG;
  *info = m_stPacketInfo;
  return VREL_OK;
}

// Example: 10 packets of 25600 bytes give 256000; a size or count of zero or below gives 0, which
// the read paths treat as not ready.
uint64_t CVrelAd::TransferBytes() const {
  const int32_t packets = m_stPacketInfo.packetsPerRead;
  if (packets <= 0 || m_stPacketInfo.packetBytes <= 0) return 0;
  return static_cast<uint64_t>(m_stPacketInfo.packetBytes) * static_cast<uint64_t>(packets);
}

// --- Transfer ---

tagVRELRESULT CVrelAd::PrepareToScan(tagVREL_MESSAGE message, uint32_t packetBytes, int32_t notifyFlag,
                                     int32_t driverFlagA, int32_t bufferFlag, int32_t packetsPerRead,
                                     int32_t driverFlagB) {
  // The original's format ends in "&d": the last value is never printed.
  LogLine("vrelPrepareToScan(%p, %d, %d, %d, %d, %d, %d, &d)", static_cast<void*>(this), static_cast<int>(message),
          static_cast<int>(packetBytes), static_cast<int>(notifyFlag), static_cast<int>(driverFlagA),
          static_cast<int>(bufferFlag), static_cast<int>(packetsPerRead));
  const PacketRules rules{0, true, true, true};
  return PrepareTransfer(rules, packetBytes, notifyFlag, driverFlagA, bufferFlag, packetsPerRead, driverFlagB);
}

tagVRELRESULT CVrelAd::PrepareTransfer(const PacketRules& rules, uint32_t packetBytes, int32_t notifyFlag,
                                       int32_t driverFlagA, int32_t bufferFlag, int32_t packetsPerRead,
                                       int32_t driverFlagB) {
  // A region must be set before any transfer is prepared.
  if (m_stActiveRegion.width <= 0 || m_stActiveRegion.height <= 0) return VREL_NOT_READY;
  const uint32_t lineBytes = LineBytes();
  if (lineBytes == 0) return VREL_NOT_READY;
  if (packetsPerRead < 0) return VREL_INVALID_ARG;
  if (packetBytes > 0x7FFFFFFFu) return VREL_INVALID_ARG;
  if (packetBytes < rules.headerBytes) return VREL_INVALID_ARG;
  // Lines per packet: 25600 bytes with 2560-byte lines give 10.
  const uint32_t lines = (packetBytes - rules.headerBytes) / lineBytes;
  if (lines == 0) return VREL_INVALID_ARG;
  if (rules.exactLines && (packetBytes - rules.headerBytes) % lineBytes != 0) return VREL_NOT_SUPPORTED;
  // More than 4096 lines, or a packet over kMaxPacketBytes, shows the user a notice with lines - 1
  // and the packet size before the refusal.
  if (rules.limits && (lines - 1 > 4095 || packetBytes > kMaxPacketBytes)) {
    char text[96];
    std::snprintf(text, sizeof(text), "bps = %d, ulPacketSize = %d", static_cast<int>(lines - 1),
                  static_cast<int>(packetBytes));
    VrelNotice("Error", text);
    return VREL_NOT_SUPPORTED;
  }

  int32_t flagB = driverFlagB != 0 ? 1 : 0;
  // A packetsPerRead of 0 means one packet per read.
  int32_t packets = packetsPerRead == 0 ? 1 : packetsPerRead;
  {
    std::lock_guard lock(m_lineScanMutex);
    const int32_t scanMode = m_nScanMode.load();
    // Frame mode drops any line-scan buffers; line-scan mode sizes them from the packet's line
    // count.
    if (scanMode == 0) {
      ResetLineScanCounters();
      FreeLineScanBuffers();
    } else if (scanMode == 1) {
      const int32_t sequential = std::max(m_nSequentialLines.load(), 1);
      const int32_t accumulation = std::max(m_nAccumulationCount.load(), 1);
      const size_t valuesPerLine =
          static_cast<size_t>(m_stActiveRegion.width) * static_cast<size_t>(m_stPacketInfo.channelFactor);
      // Example: 10 lines, 3 sequential steps, 4 accumulations and 1280 values per line give
      // 153600 values per half; the double buffer holds twice that.
      const size_t bufferSize = static_cast<size_t>(lines) * static_cast<size_t>(sequential) *
                                static_cast<size_t>(accumulation) * valuesPerLine;
      std::unique_ptr<uint32_t[]> accumulationArray(new (std::nothrow) uint32_t[valuesPerLine]());
      std::unique_ptr<uint16_t[]> doubleBuffer(new (std::nothrow) uint16_t[bufferSize * 2]());
      // Both blocks are made before any state changes, so a failed allocation keeps the old
      // buffers and settings.
      if (!accumulationArray || !doubleBuffer) return VREL_NO_RESOURCES;
      ResetLineScanCounters();
      // One packet per read selects read mode 0 and any other count mode 2; ReadData treats a
      // pending read differently in the two.
      m_nReadMode = packetsPerRead == 1 ? 0 : 2;
      // The caller's packetsPerRead becomes the number of output slots that ComputeLineScanPacket
      // wraps around.
      m_nLinesPerOutputBuffer = packetsPerRead;
      m_nValuesPerLine = static_cast<int32_t>(valuesPerLine);
      m_nLinesPerPacket = static_cast<int32_t>(lines);
      m_pAccumulation = std::move(accumulationArray);
      m_pDoubleBuffer = std::move(doubleBuffer);
      m_nLineScanBufferSize = bufferSize;
      m_pFillHalf = m_pDoubleBuffer.get();
      m_pComputeHalf = m_pDoubleBuffer.get();
      flagB = 1;
      // Line-scan mode tells the driver sequential × accumulation × 2 packets per read, whatever
      // the caller passed (3 × 4 × 2 = 24), and forces flag B on.
      packets = sequential * accumulation * 2;
      if (packets == 0) packets = 1;
    } else {
      return VREL_NOT_SUPPORTED;
    }
  }

  tagVREL_TRANSFER_SETUP setup{};
  setup.driverFlagA = driverFlagA != 0 ? 1 : 0;
  setup.driverFlagB = static_cast<uint8_t>(flagB);
  setup.packetsPerRead = static_cast<uint32_t>(packets);
  setup.packetBytes = packetBytes;
  // The rules decide whether the line count is sent as it is or minus one.
  setup.linesField = rules.linesMinusOne ? lines - 1 : lines;
  if (DeviceControl(vrel_ioctl::kTransferSetup, &setup, sizeof(setup), nullptr, 0) != kDeviceOk) return VREL_IO_ERROR;

  // Stored only after the setup control succeeds, so TransferBytes matches what the driver was
  // told.
  m_stPacketInfo.driverFlagB = flagB;
  m_stPacketInfo.packetsPerRead = packets;
  m_stPacketInfo.packetBytes = static_cast<int32_t>(packetBytes);
  m_stPacketInfo.linesPerPacket = static_cast<int32_t>(lines);
  m_bNotify.store(notifyFlag != 0 ? 1 : 0);
  // Without bufferFlag the existing driver buffer is kept, whatever its size.
  if (bufferFlag == 0) return VREL_OK;

  // A new driver buffer: no read may still fill the old one.
  if (HasDevice() && m_pReadSlots) {
    for (int32_t i = 0; i < kReadSlotCount; ++i) Device()->Cancel(&m_pReadSlots[i]);
  }
  if (m_pDriverBuffer != nullptr) {
    if (FreeMemory(m_pDriverBuffer) != VREL_OK) return VREL_IO_ERROR;
    m_pDriverBuffer = nullptr;
  }
  void* block = nullptr;
  // The new driver buffer is packetBytes long, one packet.
  if (AllocateMemory(&block, static_cast<int32_t>(packetBytes)) != VREL_OK) return VREL_IO_ERROR;
  if (block == nullptr) return VREL_NO_RESOURCES;
  m_pDriverBuffer = block;
  return VREL_OK;
}

tagVRELRESULT CVrelAd::StartScan(tagVREL_STARTSTOPMODES mode) {
  LogLine("vrelStartScan(%p, %d)", static_cast<void*>(this), static_cast<int>(mode));
  // Mode 0 is refused; the stopped flag is cleared before the start so HookCallback forwards data
  // again.
  if (mode == 0) return VREL_NOT_SUPPORTED;
  ClearStopped();
  const uint32_t word = static_cast<uint32_t>(mode);
  return DeviceControl(vrel_ioctl::kStartTransfer, &word, sizeof(word), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                 : VREL_IO_ERROR;
}

tagVRELRESULT CVrelAd::StopScan(tagVREL_STARTSTOPMODES mode) {
  LogLine("vrelStopScan(%p, %d)", static_cast<void*>(this), static_cast<int>(mode));
  {
    std::lock_guard lock(m_lineScanMutex);
    // The counters and both halves are cleared under the lock before the stop is sent; m_bStopped
    // is set only if that control succeeds.
    ResetLineScanCounters();
    if (m_pDoubleBuffer) std::memset(m_pDoubleBuffer.get(), 0, m_nLineScanBufferSize * 2 * sizeof(uint16_t));
  }
  const uint32_t word = static_cast<uint32_t>(mode);
  if (DeviceControl(vrel_ioctl::kStopTransfer, &word, sizeof(word), nullptr, 0) != kDeviceOk) return VREL_IO_ERROR;
  m_bStopped.store(1);
  return VREL_OK;
}

tagVRELRESULT CVrelAd::StartRead(void* buffer, uint32_t bytes, DeviceOverlapped* slot, bool fillRequest) {
  uint32_t status;
  if (fillRequest) {
    // A fill request hands the buffer's address and size to the driver through kFillBuffer instead
    // of a plain read.
    const FillBufferInput input{bytes, 0, reinterpret_cast<uintptr_t>(buffer), 0, 0};
    status = Device()->Control(vrel_ioctl::kFillBuffer, &input, sizeof(input), nullptr, 0, nullptr, slot);
  } else {
    status = Device()->Read(buffer, bytes, nullptr, slot);
  }
  return FinishRead(status);
}

tagVRELRESULT CVrelAd::FinishRead(uint32_t status) {
  // A read that completed at once, and any failure but a pending read, give 1.
  if (status != kDeviceIoPending) return VREL_FAILED;
  // With the notify flag the pending read counts as started, and completion arrives through the
  // callback. Otherwise the call waits up to kDataWaitMs for HookCallback to set m_hDataReady,
  // then resets it for the next read.
  if (m_bNotify.load() != 0) return VREL_OK;
  if (!m_hDataReady) return VREL_NOT_READY;
  const bool signalled = m_hDataReady->Wait(kDataWaitMs);
  m_hDataReady->Reset();
  return signalled ? VREL_OK : VREL_TIMEOUT;
}

tagVRELRESULT CVrelAd::ReadData(void* buffer, void** data, uint32_t selector) {
  LogLine("vrelReadData(%p, %p, %p, %d)", static_cast<void*>(this), buffer, static_cast<void*>(data),
          static_cast<int>(selector));
  if (!HasDevice() || !m_pReadSlots) return VREL_NOT_READY;
  // The slot index moves on before each read and cycles through kReadSlotCount slots, so
  // consecutive reads use different slots.
  m_nReadSlot = (m_nReadSlot + 1) % kReadSlotCount;
  DeviceOverlapped* slot = &m_pReadSlots[m_nReadSlot];
  slot->Clear();
  const uint64_t bytes64 = TransferBytes();
  if (bytes64 == 0 || bytes64 > 0xFFFFFFFFu) return VREL_NOT_READY;
  const uint32_t bytes = static_cast<uint32_t>(bytes64);

  // A null buffer reads into the driver buffer by a fill request and returns that buffer through
  // data; with no driver buffer prepared this is not ready.
  if (buffer == nullptr) {
    if (m_pDriverBuffer == nullptr) return VREL_NOT_READY;
    if (data != nullptr) *data = m_pDriverBuffer;
    return StartRead(m_pDriverBuffer, bytes, slot, true);
  }
  // A buffer whose address equals selector is also filled by a fill request, and data is left
  // untouched.
  if (reinterpret_cast<uint64_t>(buffer) == static_cast<uint64_t>(selector))
    return StartRead(buffer, bytes, slot, true);
  const int32_t scanMode = m_nScanMode.load();
  // In frame mode the caller's buffer is read directly and returned through data.
  if (scanMode == 0) {
    if (data != nullptr) *data = buffer;
    return StartRead(buffer, bytes, slot, false);
  }
  if (scanMode != 1) return VREL_NOT_SUPPORTED;

  // In line-scan mode the caller's buffer becomes the output that ComputeLineScanPacket writes,
  // while the device fills the double buffer.
  uint16_t* target = nullptr;
  {
    std::unique_lock lock(m_lineScanMutex);
    if (!m_pDoubleBuffer) return VREL_NOT_READY;
    if (m_nReadMode == 0 || m_nReadMode == 1) {
      m_pOutputBuffer = static_cast<uint16_t*>(buffer);
      if (m_bReadPending != 0) {
        lock.unlock();
        return FinishRead(kDeviceIoPending);  // nothing new is started
      }
    } else if (m_bReadPending != 0) {
      return VREL_FAILED;  // read mode 2 with a read pending: no defined result
    }
    if (m_nReadMode == 2) m_pOutputBuffer = static_cast<uint16_t*>(buffer);
    m_bReadPending = 1;
    // Each new read starts at the first half with both halves aligned.
    m_nDoubleBufferIndex = 0;
    m_pFillHalf = m_pDoubleBuffer.get();
    m_pComputeHalf = m_pDoubleBuffer.get();
    target = m_pFillHalf;
  }
  const uint64_t available = static_cast<uint64_t>(m_nLineScanBufferSize) * 2 * sizeof(uint16_t);
  // The read is capped at the bytes of both halves: 153600 values per half give 614400 bytes.
  return StartRead(target, static_cast<uint32_t>(std::min<uint64_t>(bytes, available)), slot, false);
}

tagVRELRESULT CVrelAd::HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  const int32_t scanMode = m_nScanMode.load();
  // Frame mode: without the notify flag a data-ready message only wakes FinishRead; with it the
  // message goes to the callback unless the scan has been stopped. Every other message always goes
  // to the callback.
  if (scanMode == 0) {
    if (message == VRELMSG_AD_DATA_READY) {
      if (m_bNotify.load() == 0) {
        if (m_hDataReady) m_hDataReady->Set();
        return VREL_OK;
      }
      if (m_bStopped.load() != 0) return VREL_OK;
      return CallbackFunc(message, wParam, lParam, nullptr, this);
    }
    return CallbackFunc(message, wParam, lParam, nullptr, this);
  }
  if (scanMode == 1) {
    if (message != VRELMSG_AD_DATA_READY) return CallbackFunc(message, wParam, lParam, nullptr, this);
    if (m_bStopped.load() != 0) return VREL_OK;
    std::lock_guard lock(m_lineScanMutex);
    // Each data-ready message counts down; at 0 the message goes to the line-scan thread and the
    // count reloads, so with 3 sequential lines and 4 accumulations every 12th message starts a
    // computation.
    if (m_nCountdown.fetch_sub(1) - 1 <= 0) {
      const uint32_t thread = m_dwLineScanThreadId.load();
      // Nothing is posted once StopLineScanThread has cleared the id.
      if (thread != 0) {
        zq::platform::PostThreadMessage(thread, VRELMSG_AD_DATA_READY, static_cast<uintptr_t>(wParam),
                                        static_cast<intptr_t>(lParam));
      }
      m_nCountdown.store(std::max(m_nSequentialLines.load(), 1) * std::max(m_nAccumulationCount.load(), 1));
    }
    return VREL_OK;
  }
  return VREL_NOT_SUPPORTED;
}

// Waits on the event of the latest read's slot and cancels that read if it is still pending after
// the timeout, so its buffer can be released.
void CVrelAd::SettleCurrentRead(uint32_t timeoutMs) {
  if (!HasDevice() || !m_pReadSlots) return;
  DeviceOverlapped& slot = m_pReadSlots[m_nReadSlot];
  if (!slot.IsPending()) return;
  if (slot.event != nullptr) slot.event->Wait(timeoutMs);
  if (slot.IsPending()) Device()->Cancel(&slot);
}

// --- vrel2ReadDataToFile ---

namespace {
tagVRELRESULT ReadDataToFile(CVrelAd* board, int count) {
  if (board == nullptr || count <= 0) return VREL_INVALID_ARG;
  tagVREL_PACKETINFO info{};
  board->GetPacketInfo(&info);
  // One record holds one pixel's values: channel factor × bytes per sample, e.g. 2 × 2 = 4 bytes.
  const uint64_t recordBytes =
      static_cast<uint64_t>(std::max(info.channelFactor, 0)) * static_cast<uint64_t>(std::max(info.bytesPerSample, 0));
  const uint64_t bufferBytes = static_cast<uint64_t>(count) * recordBytes;
  // The whole transfer lands in the buffer: a count that does not cover it is refused.
  if (recordBytes == 0 || bufferBytes < board->TransferBytes()) return VREL_INVALID_ARG;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferBytes]());
  if (!buffer) return VREL_NO_RESOURCES;
  void* data = nullptr;
  // The file is written whatever ReadData returns; the buffer starts zeroed.
  board->ReadData(buffer.get(), &data, 0);
  // With the notify flag the read is still pending: let it end (or cancel it) before the buffer is
  // written out and freed.
  board->SettleCurrentRead(CVrelAd::kDataWaitMs);
  // The name is fixed and relative, so the file lands in the working directory and replaces any
  // earlier one.
  std::FILE* file = std::fopen("READFILE.BIN", "wb");
  if (file == nullptr) return VREL_FAILED;
  // Writes count records of recordBytes each, which is the whole buffer in order.
  for (int i = 0; i < count; ++i)
    std::fwrite(buffer.get() + static_cast<uint64_t>(i) * recordBytes, recordBytes, 1, file);
  std::fclose(file);
  return VREL_OK;
}
}  // namespace

tagVRELRESULT vrel2ReadDataToFile(CVrelAd* board, int count) {
  return zq::board::flat::Guarded([&] { return ReadDataToFile(board, count); });
}
