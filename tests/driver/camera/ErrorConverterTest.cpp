// The error converter: head error numbers and board results into the camera's error pair.
#include "driver/ErrorConverterZQ.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "board/CameraBoardZQ55.h"

namespace {

// One expected row: a head error number and the error and detail it must convert to.
struct Expected {
  int32_t headError;
  int error;
  int detail;
};

// Every head error number the head reports, with its pair.
const Expected kHeadErrors[] = {
    {0x01, kCAM_COM_INVALID_COMMAND, kCAM_NO_DETAIL_ERROR},
    {0x02, kCAM_COM_INVALID_INTERRUPT, kCAM_NO_DETAIL_ERROR},
    {0x03, kCAM_COM_INVALID_PARAMETER, kCAM_NO_DETAIL_ERROR},
    {0x04, kCAM_COM_PARAM_OUT_OF_RANGE, kCAM_NO_DETAIL_ERROR},
    {0x05, kCAM_COM_INVALID_MEMORY_ADDRESS, kCAM_NO_DETAIL_ERROR},
    {0x06, kCAM_COM_BUFFER_FULL, kCAM_NO_DETAIL_ERROR},
    {0x20, kCAM_CAMERA_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x21, kCAM_CAMERA_NOHEAD, kCAM_NO_DETAIL_ERROR},
    {0x22, kCAM_CAMERA_WRONG_HEAD, kCAM_NO_DETAIL_ERROR},
    {0x23, kCAM_CCD_HOT_WARNING, kCAM_NO_DETAIL_ERROR},
    {0x24, kCAM_CCD_COOL_WARNING, kCAM_NO_DETAIL_ERROR},
    {0x25, kCAM_CCD_COOL_CAUTION, kCAM_NO_DETAIL_ERROR},
    {0x26, kCAM_HOT_WARNING, kCAM_NO_DETAIL_ERROR},
    {0x27, kCAM_COOL_WARNING, kCAM_NO_DETAIL_ERROR},
    {0x28, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_AFE_ERROR},
    {0x29, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_TG_ERROR},
    {0x2A, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_EEPROM_ERROR},
    {0x2B, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_ADC_ERROR},
    {0x2C, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_DAC_ERROR},
    {0x2D, kCAM_CAMERA_POWER_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x2E, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_OTHER_ERROR},
    {0x2F, kCAM_EST_ERROR_DATAWRITE, kCAM_NO_DETAIL_ERROR},
    {0x30, kCAM_LIGHTPATH_SHUTTER_DEVICE_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x31, kCAM_CAMERA_CASE_HOT_WARNING, kCAM_NO_DETAIL_ERROR},
    {0x40, kCAM_IFCARD_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x41, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_EEPROM_ERROR},
    {0x42, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_FLASH_ROM_ERROR},
    {0x43, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_SDRAM_ERROR},
    {0x44, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_FIFO_ERROR},
    {0x45, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_BANK_MEMORY_ERROR},
    {0x46, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_SDRAMC_ERROR},
    {0x47, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_DIP1_ERROR},
    {0x48, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_DIP2_ERROR},
    {0x49, kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_OTHER_ERROR},
    {0x4A, kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_CONFIG_SDRAMC_ERROR},
    {0x4B, kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_CONFIG_DIP1_ERROR},
    {0x4C, kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_CONFIG_DIP2_ERROR},
    {0x4D, kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_CONFIG_OTHER_ERROR},
    {0x4E, KCAM_CAMERA_NO_CAMPS, kCAM_NO_DETAIL_ERROR},
    {0x4F, kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_DEVICE_CAMERA_ERROR},
    {0x50, kCAM_CAMARA_FROM1_VERITY_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x51, kCAM_CAMARA_FROM2_VERITY_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x52, kCAM_CAMERA_HEAD_POWER_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x53, kCAM_CAMERA_PELTIER_POWER_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x54, kCAM_CAMERA_ROM_ERASE_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x55, kCAM_CAMERA_ROM_WRITE_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x56, kCAM_CAMERA_FW_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x57, kCAM_CAMERA_OS_REBOOT, kCAM_NO_DETAIL_ERROR},
    {0x58, kCAM_LNK_NO_DEVICE, kCAM_NO_DETAIL_ERROR},
    {0x59, kCAM_LNK_UART_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x60, kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_CONFIG_EDIP_ERROR},
    {0x61, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_CONFIG_TGM_ERROR},
    {0x62, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_UPDATE_MTR_ERROR},
    {0x63, kCAM_UNKNOWN_CAMERA_DEVICE_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x64, kCAM_UNKNOWN_IMAGE_PROC_ERROR, kCAM_NO_DETAIL_ERROR},
    {0x65, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_MTR_CPU_ERROR},
    {0x66, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_DEVICE_MTR_CTL_ERROR},
    {0x67, kCAM_CAMERA_DEVICE_ERROR, kCAM_CAMERA_CABLE_SNAP_ERROR},
};

// A board whose head-error read answers as scripted (and counts the reads).
class HeadErrorBoard : public CCameraBoardZQ55 {
 public:
  // What the scripted read returns; VREL_OK by default.
  tagVRELRESULT readResult = VREL_OK;
  // Written to the caller only when readResult is VREL_OK, so a failing read leaves the caller's
  // variable alone.
  int32_t headError = 0;
  // Counts GetCameraError calls, so tests can prove when the converter does or does not ask the
  // head.
  int reads = 0;
  tagVRELRESULT GetCameraError(int32_t* error) override {
    ++reads;
    if (readResult == VREL_OK) *error = headError;
    return readResult;
  }
};

std::pair<int, int> IntPair(int first, int second) { return {first, second}; }

// Runs one head error conversion. The pair comes back as the return value and the converter's
// result goes through result. Both outputs are pre-set to no error.
std::pair<int, int> Convert(CErrorConverterZQ& converter, int32_t headError, int* result) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  *result = converter.ConvertCameraError(headError, &error, &detail);
  return {error, detail};
}

// Each row must convert with result 1. The converter's own table size must equal the number of
// rows here, so a converter row with no matching test row also fails.
TEST(ErrorConverter, EveryHeadErrorNumberHasItsPair) {
  CErrorConverterZQ converter(nullptr);
  for (const Expected& row : kHeadErrors) {
    int result = 0;
    EXPECT_EQ(Convert(converter, row.headError, &result), std::make_pair(row.error, row.detail))
        << "head error " << row.headError;
    EXPECT_EQ(result, 1);
  }
  size_t count = 0;
  CErrorConverterZQ::HeadErrorTable(&count);
  EXPECT_EQ(count, std::size(kHeadErrors));
}

// Every number from -1 to 0x200 that has no row gives kCAM_IFCARD_UNDEFINED_PARAM_ERROR and result
// 0. The result is seeded with 1 to prove it is written.
TEST(ErrorConverter, NumbersWithoutARowGive128) {
  CErrorConverterZQ converter(nullptr);
  std::set<int32_t> known;
  for (const Expected& row : kHeadErrors) known.insert(row.headError);
  for (int32_t number = -1; number <= 0x200; ++number) {
    if (known.count(number) != 0) continue;
    int result = 1;
    EXPECT_EQ(Convert(converter, number, &result), IntPair(kCAM_IFCARD_UNDEFINED_PARAM_ERROR, kCAM_NO_DETAIL_ERROR))
        << number;
    EXPECT_EQ(result, 0);
  }
  // The whole value is matched, not its low bits: 0x10041 and 0xFFFF0041 end in the known 0x41,
  // yet both are undefined. 0x7FFFFFFF checks the top of the int32 range.
  for (int32_t number : {0x10041, 0x10002, 0x7FFFFFFF, static_cast<int32_t>(0xFFFF0041)}) {
    int result = 1;
    EXPECT_EQ(Convert(converter, number, &result), IntPair(kCAM_IFCARD_UNDEFINED_PARAM_ERROR, kCAM_NO_DETAIL_ERROR))
        << number;
    EXPECT_EQ(result, 0);
  }
}

TEST(ErrorConverter, SpotChecks) {
  CErrorConverterZQ converter(nullptr);
  int result = 0;
  EXPECT_EQ(Convert(converter, 0x41, &result), IntPair(kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_EEPROM_ERROR));
  EXPECT_EQ(Convert(converter, 0x60, &result), IntPair(kCAM_IFCARD_CONFIGURATION_ERROR, kCAM_IFCARD_CONFIG_EDIP_ERROR));
  EXPECT_EQ(Convert(converter, 2, &result), IntPair(kCAM_COM_INVALID_INTERRUPT, kCAM_NO_DETAIL_ERROR));
  // 0 has no row, so it counts as undefined too.
  EXPECT_EQ(Convert(converter, 0, &result), IntPair(kCAM_IFCARD_UNDEFINED_PARAM_ERROR, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(result, 0);
}

struct BoardCase {
  tagVRELRESULT result;
  std::pair<int, int> pair;
  int returned;
};

// Result and outputs are seeded with a non-error pair. VREL_OK returns 1 and leaves them as they
// were. The failed, I/O and timeout results return 1 with their own error. Every other result,
// including the unknown 42, returns 0 with kCAM_API_INTERNAL_ERROR.
TEST(ErrorConverter, BoardResultsOtherThan3) {
  HeadErrorBoard board;
  CErrorConverterZQ converter(&board);
  const BoardCase cases[] = {
      {VREL_OK, {kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE}, 1},
      {VREL_FAILED, {kCAM_IFCARD_COMMINUCATION_ERROR, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_IO_ERROR, {kCAM_WINAPI_ERROR, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_TIMEOUT, {kCAM_COM_TIMEOUT, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_NOT_SUPPORTED, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
      {VREL_NOT_READY, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
      {VREL_NO_RESOURCES, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
      {static_cast<tagVRELRESULT>(42), {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
  };
  for (const BoardCase& c : cases) {
    tagCAM_ERROR error = kCAM_LV_MOVIE_ERROR;
    tagCAM_ERROR detail = kCAM_API_CANNOT_ALLOCATE_CACHE;
    EXPECT_EQ(converter.ConvertCameraBoardFuncError(c.result, &error, &detail), c.returned) << c.result;
    EXPECT_EQ(std::make_pair(static_cast<int>(error), static_cast<int>(detail)), c.pair) << c.result;
  }
  // None of these results calls GetCameraError; only the rejected-parameter result in the next
  // test does.
  EXPECT_EQ(board.reads, 0) << "only result 3 asks the head";
}

// A rejected parameter makes one head read. With a successful read, a known number converts as in
// ConvertCameraError and an unknown one gives undefined with 0. Head error 0 instead gives
// kCAM_API_INTERNAL_ERROR with 1. A failing read is mapped like a board result: a second rejected
// parameter gives an internal error with 1 and no further read, while failed, I/O and timeout get
// their own errors.
TEST(ErrorConverter, ARejectedParameterAsksTheHeadWhy) {
  const struct {
    tagVRELRESULT read;
    int32_t headError;
    std::pair<int, int> pair;
    int returned;
  } cases[] = {
      {VREL_OK, 0x4E, {KCAM_CAMERA_NO_CAMPS, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_OK, 0x41, {kCAM_IFCARD_DEVICE_ERROR, kCAM_IFCARD_DEVICE_EEPROM_ERROR}, 1},
      {VREL_OK, 0x99, {kCAM_IFCARD_UNDEFINED_PARAM_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
      {VREL_OK, 0, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_INVALID_ARG, 0x4E, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_FAILED, 0x4E, {kCAM_IFCARD_COMMINUCATION_ERROR, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_IO_ERROR, 0, {kCAM_WINAPI_ERROR, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_TIMEOUT, 0, {kCAM_COM_TIMEOUT, kCAM_NO_DETAIL_ERROR}, 1},
      {VREL_NOT_SUPPORTED, 0, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
      {VREL_NO_RESOURCES, 0, {kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}, 0},
  };
  for (const auto& c : cases) {
    // A fresh board per case, so reads starts at 0 and the check of exactly one read holds per
    // case.
    HeadErrorBoard board;
    board.readResult = c.read;
    board.headError = c.headError;
    CErrorConverterZQ converter(&board);
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_ERROR;
    EXPECT_EQ(converter.ConvertCameraBoardFuncError(VREL_INVALID_ARG, &error, &detail), c.returned)
        << c.read << "/" << c.headError;
    EXPECT_EQ(std::make_pair(static_cast<int>(error), static_cast<int>(detail)), c.pair)
        << c.read << "/" << c.headError;
    EXPECT_EQ(board.reads, 1);
  }
}

// With no board to ask, a rejected parameter gives kCAM_API_INTERNAL_ERROR and returns 0.
TEST(ErrorConverter, WithoutABoardARejectedParameterIsAnInternalError) {
  CErrorConverterZQ converter(nullptr);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(converter.ConvertCameraBoardFuncError(VREL_INVALID_ARG, &error, &detail), 0);
  EXPECT_EQ(std::make_pair(static_cast<int>(error), static_cast<int>(detail)),
            IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
}

// A null output makes either conversion return 0. The other, non-null pointer is not written
// either: error is passed first as the error output, then as the detail output, and keeps its
// seed.
TEST(ErrorConverter, NullOutputsWriteNothing) {
  CErrorConverterZQ converter(nullptr);
  tagCAM_ERROR error = kCAM_LV_MOVIE_ERROR;
  EXPECT_EQ(converter.ConvertCameraError(0x41, &error, nullptr), 0);
  EXPECT_EQ(converter.ConvertCameraBoardFuncError(VREL_FAILED, nullptr, &error), 0);
  EXPECT_EQ(error, kCAM_LV_MOVIE_ERROR);
}

}  // namespace
