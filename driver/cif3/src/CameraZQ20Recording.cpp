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

#include "cif3/Zq20LiveFrames.h"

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

// --- The camera's operations ---

#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"

// Placeholders until the area's work lands: each answers failure.
int CCameraZQ20::StartRECRecord(int /*mode*/, uint32_t /*channel*/, uint32_t /*recordingTime*/, uint32_t /*frameInterval*/, tagCAM_REC_RECORD_MODE /*recordMode*/, unsigned char* /*buffer*/, uint32_t /*bufferBytes*/, char* /*fileName*/, tagCAM_REC_FORMAT /*format*/, tagCAM_DISK_SIZE_EX* /*diskReserve*/) { return 0; }
int CCameraZQ20::GetRECFrameRate(int32_t /*width*/, tagCAM_REC_BINNING_MODE /*binning*/, uint32_t* /*rate*/) { return 0; }
void CCameraZQ20::ConvertRecordRect(tagRECT& /*rect*/, int /*toRecording*/) {}
int CCameraZQ20::UpdateRecTrimming() { return 0; }
int CCameraZQ20::SetRecInformation() { return 0; }
int CCameraZQ20::RestoreRecParamToLvParam() { return 0; }
