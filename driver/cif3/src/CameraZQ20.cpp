// CCameraZQ20: construction, the channel map, the model's constants, image-type geometry, the
// initialisation status, temperatures, the AFE data, the operations both channels take, and the
// registration for "ZQ20:".
//
// Threads: the application's thread; CheckCamInitStatus on the task thread inside the
// initialisation-complete event.
#include "cif3/CameraZQ20.h"

#include <cstdio>

#include "board/VirtualCamera.h"
#include "cif3/CameraZQ20Sub.h"
#include "driver/CameraModels.h"

namespace {

// Transfer geometry of the model's image types: words a line, lines (one transfer each).
struct GeometryRow {
  // Each row serves the types named in its pair; where both entries match, as in {31, 31}, the row
  // serves one type only.
  int32_t types[2];
  int32_t words;
  int32_t lines;
};
// Each type appears in exactly one row, so the first match in GetImageTypeGeometry is the only
// match. Example: type 6 finds row {0, 6} and gets 340 words by 256 lines.
constexpr GeometryRow kGeometry[] = {
    {{0, 6}, 340, 256},   {{1, 7}, 680, 512},   {{2, 8}, 1360, 1024}, {{31, 31}, 717, 1050},
    {{32, 32}, 359, 525}, {{33, 33}, 717, 525}, {{34, 34}, 180, 263}, {{35, 35}, 717, 263},
};
// Types 31 to 35 carry two 16-bit monochrome samples in each 32-bit word.
constexpr int32_t kFirstPackedType = 31;
// Both bounds are inclusive, and GetTransPixelsPerWord returns 2 inside them. So row {31, 31}, at
// 717 words a line, carries 717 × 2 = 1434 samples a line.
constexpr int32_t kLastPackedType = 35;

}  // namespace

// m_colorMode starts at the colour sensor. Until it changes, ActiveChannel returns the colour
// channel and CheckCamInitStatus uses the colour ready mask.
CCameraZQ20::CCameraZQ20(uint32_t frameBufferBytes) : CCameraZQCIF3(frameBufferBytes) { m_colorMode = kColorSensor; }

CCameraZQ20::~CCameraZQ20() {
  // The threads that reach the channels stop, and the channels go with the common parts.
  Exit();
}

// Returns 0 for a null buffer or a non-positive size. Otherwise snprintf copies kTypeID, cut to
// size − 1 characters plus the terminator, and the call returns 1 even when the text was cut.
int CCameraZQ20::GetTypeID(char* text, int32_t size) {
  if (text == nullptr || size <= 0) return 0;
  std::snprintf(text, static_cast<size_t>(size), "%s", kTypeID);
  return 1;
}

// Looks the key up in m_channels and hands out the owned pointer without giving up ownership. An
// absent key gives nullptr, which every caller in these files checks.
CCameraZQ20Sub* CCameraZQ20::Channel(int32_t key) const {
  const auto it = m_channels.find(key);
  return it != m_channels.end() ? it->second.get() : nullptr;
}

// The colour mode doubles as the channel key, so changing m_colorMode is what moves every
// forwarded call to the other sensor's channel.
CCameraZQ20Sub* CCameraZQ20::ActiveChannel() const { return Channel(m_colorMode); }

// Always returns 0, so a failing caller can end with return CopyChannelError(channel). A null
// channel leaves the camera's error pair as it was.
int CCameraZQ20::CopyChannelError(const CCameraZQ20Sub* channel) {
  if (channel != nullptr) SetErrors(channel->ErrorCode(), channel->DetailCode());
  return 0;
}

// No size maps to an ID on this model; both ignore their arguments.
int32_t CCameraZQ20::GetLVImageSizeID(int32_t, int32_t) { return kLVSizeIdNone; }
int32_t CCameraZQ20::GetSIAImageSizeID(int32_t, int32_t) { return kSIASizeIdNone; }

// Returns 0 and leaves data untouched for null data or an unknown type. Example: type 7 matches
// row {1, 7}, giving 680 words, 512 lines, packetBytes 680 × 512 × 4 = 1392640 plus kBlockBytes,
// and one transfer.
int CCameraZQ20::GetImageTypeGeometry(int32_t imageType, TransData* data) {
  if (data == nullptr) return 0;
  for (const GeometryRow& row : kGeometry) {
    if (row.types[0] != imageType && row.types[1] != imageType) continue;
    data->words = row.words;
    data->lines = row.lines;
    data->packetBytes = static_cast<uint32_t>(row.words * row.lines * 4) + kBlockBytes;
    data->transfers = 1;
    return 1;
  }
  return 0;
}

// The geometry's result is ignored, so for an unknown type the caller gets the TransData exactly
// as it was constructed here.
CCameraZQCIF3::TransData CCameraZQ20::GetSIATransData(int32_t imageType) {
  TransData data;
  GetImageTypeGeometry(imageType, &data);
  return data;
}

int32_t CCameraZQ20::GetTransPixelsPerWord(int32_t imageType) {
  return imageType >= kFirstPackedType && imageType <= kLastPackedType ? 2 : 1;
}

// Returns 0 only when first lies wholly within second; null input also returns 0. Example: first
// {0,0,10,10} and second {5,5,20,20} overlap in {5,5,10,10}, but first sticks out, so the answer
// is 1.
int CCameraZQ20::IsRectOutside(const tagCAM_RECTANGLE_EX* first, const tagCAM_RECTANGLE_EX* second) {
  if (first == nullptr || second == nullptr) return 0;
  // The intersection with right and bottom exclusive: empty means wholly outside.
  const int32_t left = first->left > second->left ? first->left : second->left;
  const int32_t top = first->top > second->top ? first->top : second->top;
  const int32_t right = first->right < second->right ? first->right : second->right;
  const int32_t bottom = first->bottom < second->bottom ? first->bottom : second->bottom;
  // Example: first {0,0,5,5} and second {5,0,9,9} give left 5 and right 5, so right <= left and
  // the answer is 1 at once.
  if (right <= left || bottom <= top) return 1;
  const bool within = first->left >= second->left && first->top >= second->top && first->right <= second->right &&
                      first->bottom <= second->bottom;
  return within ? 0 : 1;
}

// A pending head error reports not ready whatever the other bits say. Otherwise every bit of the
// current sensor's mask must be set for initialised.
uint16_t CCameraZQ20::CheckCamInitStatus(uint16_t status) {
  constexpr uint16_t kInitialised = 0x0008;
  constexpr uint16_t kNotReady = 0x000C;
  if ((status & kHEAD_STATUS_ERROR_PENDING) != 0) return kNotReady;
  // The mask follows the colour mode at the time of the event, so the monochrome mask applies only
  // once m_colorMode is kMonoSensor.
  const uint16_t mask = m_colorMode == kMonoSensor ? kMonoReadyMask : kColorReadyMask;
  return (status & mask) == mask ? kInitialised : kNotReady;
}

int CCameraZQ20::GetIPColor(int mode, tagCAM_IP_COLOR_MODE* color) {
  if (!CheckFuncEnable(kFuncGetIPColor) || !CheckSyncMode(mode)) return 0;
  if (color == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *color = static_cast<tagCAM_IP_COLOR_MODE>(m_colorMode);
  return 1;
}

// Refusals come in this order: disabled function or bad mode, no board, null output, FPGA not
// configured. Each returns 0 before the board is read.
int CCameraZQ20::GetCCDTemperature(int mode, double* temperature) {
  if (!CheckFuncEnable(kFuncGetCCDTemperature) || !CheckSyncMode(mode)) return 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  if (temperature == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (CheckFPGAConfigured() != 1) return 0;
  uint16_t word = 0;
  // In-out byte count for GetCameraParam, the two bytes of word.
  int32_t bytes = 2;
  const tagE_PRMID id = m_colorMode == kMonoSensor ? E_PRMID_MONO_SENSOR_TEMPERATURE : E_PRMID_SENSOR_TEMPERATURE;
  const tagVRELRESULT read = m_pBoard->GetCameraParam(id, &word, &bytes);
  if (read != VREL_OK) return ConvertCameraBoardFuncError(read), 0;
  *temperature = ConvertCCDHwTempToAppTemp(word);
  return 1;
}

// The call mode is ignored. value16 goes as index 0 (2 bytes), then value32 as index 1 in two
// 16-bit words, low half first: 0x12345678 is sent as {0x5678, 0x1234}. If the first write fails,
// the second is never made.
int CCameraZQ20::SetAFEData2(int, uint16_t value16, uint32_t value32) {
  // No board: nothing to write to (the call makes no other check).
  if (m_pBoard == nullptr) return 1;
  uint16_t first = value16;
  tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_AFE_DATA2, &first, 2, 0);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  uint16_t second[2] = {static_cast<uint16_t>(value32 & 0xFFFF), static_cast<uint16_t>(value32 >> 16)};
  result = m_pBoard->SetCameraParam(E_PRMID_AFE_DATA2, second, 4, 1);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Registers on the colour channel, then the monochrome one. The first refusal stops the loop and
// its error pair is copied; a colour registration already made stays in place. Missing channels
// are skipped.
int CCameraZQ20::RegisterEXPAeEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) {
  if (!CheckFuncEnable(kFuncRegisterEXPAeEvaluateFunction) || !CheckSyncMode(mode)) return 0;
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    CCameraZQ20Sub* channel = Channel(key);
    if (channel != nullptr && channel->RegisterEXPAeEvaluateFunction(function, userData) == 0) {
      return CopyChannelError(channel);
    }
  }
  return 1;
}

// Same order as the registration, stopping at the first refusal; with no channels at all it
// returns 1.
int CCameraZQ20::CheckCreateLUTBuf() {
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    CCameraZQ20Sub* channel = Channel(key);
    if (channel != nullptr && channel->CheckCreateLUTBuf() == 0) return CopyChannelError(channel);
  }
  return 1;
}

int CCameraZQ20::ReadDefaultLut() {
  int result = 1;
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    CCameraZQ20Sub* channel = Channel(key);
    if (channel != nullptr && channel->ReadDefaultLut() == 0) {
      // The next channel is still asked; the caller does not use the answer.
      CopyChannelError(channel);
      result = 0;
    }
  }
  return result;
}

// --- Registration -------------------------------------------------------------------------------

namespace {

// The factory handed to the registry; whoever calls it owns the returned camera.
CCameraCore* MakeZQ20(uint32_t frameBufferBytes) { return new CCameraZQ20(frameBufferBytes); }

// The initialiser registers the factory during static initialisation of this translation unit; the
// returned hooks are kept in a constant that nothing here reads.
[[maybe_unused]] const CameraModelHooks kPreviousZQ20 = RegisterCameraModel(CameraModel::ZQ20, {&MakeZQ20, nullptr});

}  // namespace
