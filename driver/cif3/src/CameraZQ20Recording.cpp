// CCameraZQ20: recording of the active sensor's live view. The start switches live view to the
// channel's recording geometry (and back when the start is refused), sets the recorder's colour
// depth by sensor, the channel's trimming part, the coder with its bit rate scaled to the
// recording size and the frame rate of the recording binning; the end puts the saved live-view
// geometry back. Also the recording's rectangle scaling and the recorded frames' record.
//
// Threads: the start on the application's thread under the recording mutex; UpdateRecTrimming on
// the board thread; SetRecInformation and RestoreRecParamToLvParam on the delivery thread. The
// arithmetic (first section) has no state.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "Cif3Internal.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "cif3/Zq20LiveFrames.h"
#include "driver/FunctionEnable.h"
#include "services/MpegCoder.h"
#include "services/VideoRecorder.h"

namespace zq::cif3 {

namespace {

// Recording binnings 0, 1, 2 and their frame rates.
constexpr uint32_t kRecordFrameRates[] = {15, 29, 57};
// The configured MPEG bit rates are meant for the full 1360 x 1024 picture.
constexpr double kBitRateReferenceArea = 1392640.0;
constexpr uint32_t kMinBitRate = 100000;
constexpr uint32_t kMaxBitRate = 30000000;

}  // namespace

bool Zq20RecordFrameRate(int32_t binning, uint32_t* rate) {
  if (rate == nullptr || binning < 0 || binning > 2) return false;
  *rate = kRecordFrameRates[binning];
  return true;
}

uint32_t Zq20RecordBitRate(uint32_t configured, int32_t width, int32_t height) {
  if (configured == 0) return 0;
  const double area = static_cast<double>(width) * static_cast<double>(height);
  const double scaled = area / kBitRateReferenceArea * configured;
  if (!(scaled < kMinBitRate)) return scaled > kMaxBitRate ? kMaxBitRate : static_cast<uint32_t>(scaled);
  return kMinBitRate;
}

void Zq20ScaleRecordRect(tagRECT& rect, int32_t fromWidth, int32_t toWidth) {
  if (fromWidth <= 0 || toWidth <= 0 || fromWidth == toWidth) return;
  const int32_t k = std::max(fromWidth, toWidth) / std::min(fromWidth, toWidth);
  const tagRECT old = rect;
  if (toWidth > fromWidth) {
    rect.left = old.left * k;
    rect.top = old.top * k;
    rect.right = (old.right + 1) * k - 1;
    rect.bottom = (old.bottom + 1) * k - 1;
  } else {
    rect.left = old.left / k;
    rect.top = old.top / k;
    rect.right = old.left / k + (old.right - old.left + 1) / k - 1;
    rect.bottom = old.top / k + (old.bottom - old.top + 1) / k - 1;
  }
}

}  // namespace zq::cif3

// --- CCameraZQ20: start of a recording ---------------------------------------------------------

namespace {

constexpr size_t kMaxRecordFileName = 255;
constexpr uint32_t kMinFrameInterval = 15;
constexpr uint32_t kMaxFrameInterval = 1000;
constexpr uint32_t kDefaultRecordFrameRate = 60;
constexpr uint64_t kRecordBytesAPixel = 4;
constexpr int32_t kRecordMaxFormat = 3;
// Formats 1, 2, 3: the MPEG writer with the high, middle and low configured bit rate.
constexpr uint32_t kMpegBitRateKeys[3] = {CMPEGParameter::kBitRateHigh, CMPEGParameter::kBitRateMid,
                                          CMPEGParameter::kBitRateLow};

bool Empty(const tagCAM_RECTANGLE_EX& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

}  // namespace

int CCameraZQ20::StartRECRecord(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval,
                                tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes,
                                char* fileName, tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* diskReserve) {
  if (!CheckFuncEnable(kFuncStartRECRecord)) return 0;
  if (mode == 1) return SetError(kCAM_WRONG_SYNCHRONIZED_MODE), 0;
  if (frameInterval != 0 && (frameInterval < kMinFrameInterval || frameInterval > kMaxFrameInterval)) {
    return SetError(kCAM_REC_INVALID_FRAMETIME), 0;
  }
  if (!CheckRecordFileName(format, fileName) || std::strlen(fileName) >= kMaxRecordFileName) {
    return SetError(kCAM_REC_INVALID_FILENAME), 0;
  }
  tagCAM_LV_CONDITION live{};
  tagCAM_LV_CONDITION recording{};
  if (GetLVImageDescriptor(&live) == 0 || GetRECImageDescriptor(&recording) == 0) {
    return SetError(kCAM_REC_START_ERROR), 0;
  }
  CVideoRecoder* recorder = m_pVideoRecorder.get();
  if (recorder == nullptr) return SetError(kCAM_REC_START_ERROR), 0;
  zq::cif3::CameraLock lock = zq::cif3::LockMutex(m_recMutex.get());
  // The end of the last recording has not put the camera back yet.
  if (m_recordingEnd.load() != 0) return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;

  // A refused start: the channel's part cleared and the live geometry of the start put back.
  auto refuse = [&](tagCAM_ERROR error) {
    recorder->SetTrimmingPart(channel, nullptr);
    SetupBinningSize(m_savedLvCondition);
    SetErrors(error, kCAM_NO_DETAIL_ERROR);
    return 0;
  };

  if (State() != kCamStateRecording && m_recording.load() == 0) {
    m_savedLvCondition = live;
    tagCAM_IP_COLOR_MODE colour{};
    if (GetIPColor(1, &colour) != 0) recorder->SetColorDepth(colour == kColorSensor ? 24 : 8);
    // Live view writes whole frames of the recording size into the record-cache buffers.
    const uint64_t frameBytes = static_cast<uint64_t>(recording.width > 0 ? recording.width : 0) *
                                static_cast<uint64_t>(recording.height > 0 ? recording.height : 0) * kRecordBytesAPixel;
    if (recording.width <= 0 || recording.height <= 0 || frameBytes > m_recCacheBytes ||
        recorder->SetImageSize(recording.width, recording.height) == 0) {
      return SetError(kCAM_REC_LACK_OF_MEMORY), 0;
    }
    SetupBinningSize(recording);
    m_recFrameDescription[0] = recording.width;
    m_recFrameDescription[1] = recording.height;
    m_recFrameDescription[2] = 3;
    m_recFrameDescription[3] = 1;
    m_recFrameDescription[4] = 8;
    m_savedCameraState.store(State());
  }

  recorder->SetTrimmingPart(channel, nullptr);
  tagCAM_RECTANGLE_EX trimming{};
  if (GetRECTrimmingRegion(1, channel, &trimming) != 0 && !Empty(trimming)) {
    const RECT part{trimming.left, trimming.top, trimming.right, trimming.bottom};
    recorder->SetTrimmingPart(channel, &part);
  }

  uint32_t writerCode = kRecWriterAvi;
  uint32_t bitRate = 0;
  if (format < 0 || format > kRecordMaxFormat) return refuse(kCAM_REC_INVALID_FORMAT);
  if (format != 0) {
    writerCode = kRecWriterMpeg;
    const CMPEGParameter parameter;
    parameter.GetParam(kMpegBitRateKeys[format - 1], &bitRate);
    bitRate = zq::cif3::Zq20RecordBitRate(bitRate, recording.width, recording.height);
  }
  uint32_t rate = kDefaultRecordFrameRate;
  if (GetRECFrameRate(recording.width, static_cast<tagCAM_REC_BINNING_MODE>(recording.binningMode), &rate) == 0) {
    rate = kDefaultRecordFrameRate;
  }
  m_recFrameRate = rate;

  if (StartRecordingChannel(mode, channel, recordingTime, frameInterval, recordMode, buffer, bufferBytes, fileName,
                            writerCode, diskReserve, bitRate) == 0) {
    return refuse(kCAM_REC_START_ERROR);
  }
  return 1;
}

// --- CCameraZQ20: frame rates, trimming, records, the end ---------------------------------------

int CCameraZQ20::GetRECFrameRate(int32_t, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) {
  return zq::cif3::Zq20RecordFrameRate(binning, rate) ? 1 : 0;
}

void CCameraZQ20::ConvertRecordRect(tagRECT& rect, int toRecording) {
  if (State() != kCamStateRecording && m_recording.load() == 0 && m_recordingEnd.load() == 0) return;
  int32_t liveWidth = 0;
  int32_t liveHeight = 0;
  int32_t recordWidth = 0;
  int32_t recordHeight = 0;
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr || channel->GetLVImageSize(&liveWidth, &liveHeight) == 0 ||
      channel->GetRECImageSize(&recordWidth, &recordHeight) == 0) {
    return;
  }
  if (toRecording != 0) {
    zq::cif3::Zq20ScaleRecordRect(rect, liveWidth, recordWidth);
  } else {
    zq::cif3::Zq20ScaleRecordRect(rect, recordWidth, liveWidth);
  }
}

int CCameraZQ20::UpdateRecTrimming() {
  CVideoRecoder* recorder = m_pVideoRecorder.get();
  if (recorder == nullptr || m_recTrimmingRenewed.exchange(0) == 0) return 1;
  for (int32_t n = recorder->AllChannel() - 1; n >= 0; --n) {
    if (recorder->AskRunning(n) == 0) continue;
    const uint32_t channel = recorder->ForChannel(n);
    tagCAM_RECTANGLE_EX region{};
    if (GetRECTrimmingRegion(1, channel, &region) == 0 || Empty(region)) continue;
    tagRECT part{region.left, region.top, region.right, region.bottom};
    ConvertRecordRect(part, 1);
    recorder->SetTrimmingPart(channel, &part);
  }
  return 1;
}

int CCameraZQ20::SetRecInformation() {
  const CAM_IMAGE_INFO_V2& info = m_imageInfoV2;
  CAM_FRAME_INFO& record = m_recordRecord;
  zq::cif3::Zq20FillCommonRecord(record, info, m_colorMode);
  tagCAM_REC_BINNING_MODE binning{};
  if (GetRECBinningMode(1, &binning) != 0) record.binningMode = binning;
  tagCAM_IP_ORIENTATION orientation{};
  int32_t mount = 0;
  if (GetIPOrientation(1, &orientation, &mount) != 0) record.orientation = orientation;
  int32_t bytes = 0;
  record.bytesPerSample = GetBytesAChannel(&bytes) != 0 ? bytes : 1;
  tagCAM_AREA_AVE_EX average{};
  if (AveWBPixels(1, &average) != 0) {
    record.wbRed = static_cast<int32_t>(average.red);
    record.wbGreen = static_cast<int32_t>(average.green);
    record.wbBlue = static_cast<int32_t>(average.blue);
  }
  average = {};
  if (AveFCSPixels(1, &average) != 0) record.focusAverage = static_cast<int32_t>(average.red);
  tagCAM_IP_COLOR_SPACE_MODE space{};
  if (GetIPColorSpace(1, &space) != 0) record.cs = space;
  return 1;
}

int CCameraZQ20::RestoreRecParamToLvParam() {
  SetupBinningSize(m_savedLvCondition);
  return 1;
}
