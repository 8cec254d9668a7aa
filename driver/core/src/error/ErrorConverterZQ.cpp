/*
 * Turns board call results and camera-head error numbers into the driver's error pairs, an error
 * and a detail. ConvertCameraError searches a fixed table of head numbers.
 * ConvertCameraBoardFuncError maps most board results directly. For a rejected argument it instead
 * asks the board given at construction for the head's error number and passes that to
 * ConvertCameraError. Both methods write the pair through two out-pointers and return 1 when they
 * produced a pair and 0 otherwise. HeadErrorTable hands out the same table with its row count.
 */
#include "driver/ErrorConverterZQ.h"

#include <iterator>

#include "board/VirtualCamera.h"

namespace {

// Head error numbers and their camera error pairs, in search order.
constexpr HeadErrorRow kHeadErrors[] = {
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

// The pair for a failed board result other than 3 (and for a failed head-error read); false
// for a result without its own pair.
bool BoardResultPair(int32_t result, tagCAM_ERROR* error) {
  // Only these three results have their own pair. Any other gives the internal error and false,
  // and the caller still writes a no-detail detail.
  switch (result) {
    case VREL_FAILED:
      *error = kCAM_IFCARD_COMMINUCATION_ERROR;
      return true;
    case VREL_IO_ERROR:
      *error = kCAM_WINAPI_ERROR;
      return true;
    case VREL_TIMEOUT:
      *error = kCAM_COM_TIMEOUT;
      return true;
    default:
      *error = kCAM_API_INTERNAL_ERROR;
      return false;
  }
}

}  // namespace

// The board may be null. ConvertCameraBoardFuncError then treats the head-error read as not ready.
CErrorConverterZQ::CErrorConverterZQ(CVirtualCamera* board) : m_board(board) {}

CErrorConverterZQ::~CErrorConverterZQ() = default;

// The count is optional. The table pointer is returned whether or not it is null.
const HeadErrorRow* CErrorConverterZQ::HeadErrorTable(size_t* count) {
  if (count != nullptr) *count = std::size(kHeadErrors);
  return kHeadErrors;
}

// With either out-pointer null, nothing is written and the result is 0. Rows are searched in order
// and the first match wins. For example, 0x2A gives the device error with its EEPROM detail and 1.
// An unlisted number gives the undefined-parameter error with no detail and 0.
int CErrorConverterZQ::ConvertCameraError(int32_t headError, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  if (error == nullptr || detail == nullptr) return 0;
  for (const HeadErrorRow& row : kHeadErrors) {
    if (row.headError == headError) {
      *error = row.error;
      *detail = row.detail;
      return 1;
    }
  }
  *error = kCAM_IFCARD_UNDEFINED_PARAM_ERROR;
  *detail = kCAM_NO_DETAIL_ERROR;
  return 0;
}

int CErrorConverterZQ::ConvertCameraBoardFuncError(tagVRELRESULT result, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  if (error == nullptr || detail == nullptr) return 0;
  // Success leaves both outputs untouched.
  if (result == VREL_OK) return 1;
  // For example, VREL_TIMEOUT gives kCAM_COM_TIMEOUT with no detail and 1. An unlisted result
  // gives the internal error and 0.
  if (result != VREL_INVALID_ARG) {
    const bool known = BoardResultPair(result, error);
    *detail = kCAM_NO_DETAIL_ERROR;
    return known ? 1 : 0;
  }

  // A rejected parameter: the head tells why.
  int32_t headError = 0;
  // With no board, the read counts as VREL_NOT_READY and goes through the final mapping like any
  // other failed read.
  const int32_t read = m_board != nullptr ? m_board->GetCameraError(&headError) : VREL_NOT_READY;
  // A nonzero head number names the cause, so the table decides both the pair and the result.
  if (read == VREL_OK && headError != 0) return ConvertCameraError(headError, error, detail);
  *detail = kCAM_NO_DETAIL_ERROR;
  // The read worked but reported 0, or the read itself rejected its argument. No cause is known,
  // so the pair is the internal error, yet 1 is returned.
  if (read == VREL_OK || read == VREL_INVALID_ARG) {
    *error = kCAM_API_INTERNAL_ERROR;
    return 1;
  }
  // Other read failures map like board results; for example, VREL_IO_ERROR gives kCAM_WINAPI_ERROR
  // and 1.
  return BoardResultPair(read, error) ? 1 : 0;
}
