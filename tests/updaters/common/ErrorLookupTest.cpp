// The CAM error lookup: names from the driver's list, messages in both languages, cutting.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/CamError.h"
#include "updaters/ErrorLookupZQ.h"

namespace {

std::string Name(int32_t code, uint32_t size = 128) {
  std::vector<char> buffer(size + 1, '#');
  if (CErrorLookupZQ().GetErrorName(code, buffer.data(), size) == 0) return "<none>";
  // The guard byte at index size must still hold '#'. The text is returned anyway, so the caller's
  // own checks still run.
  EXPECT_EQ(buffer[size], '#') << "written beyond the buffer";
  return buffer.data();
}

// Works like Name, but for GetErrorMessage with a language passed through unchanged. The default
// buffer is 512 bytes. The tests use 0 for Japanese and 1 for English.
std::string Message(int32_t code, int language, uint32_t size = 512) {
  std::vector<char> buffer(size + 1, '#');
  if (CErrorLookupZQ().GetErrorMessage(code, buffer.data(), size, language) == 0) return "<none>";
  EXPECT_EQ(buffer[size], '#') << "written beyond the buffer";
  return buffer.data();
}

// Checks only the byte shape of UTF-8: each lead byte must be followed by the right number of
// continuation bytes. The values of the code points are not checked.
bool IsWholeUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte: below 0x80 is one byte, top bits 110 give two, 1110
    // three and 11110 four. Any other byte, such as a stray 10xxxxxx, gives 0. Example: 0xE3 >> 4
    // is 14, so three bytes.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // A character cut off by the end of the text also fails, which is what the cutting test below
    // relies on.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      // Each byte after the lead must have the form 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(ErrorLookup, NamesAtTheEdgesOfTheRanges) {
  EXPECT_EQ(Name(kCAM_NO_ERROR), "kCAM_NO_ERROR");
  EXPECT_EQ(Name(kCAM_OUT_OF_MEMORY), "kCAM_OUT_OF_MEMORY");
  EXPECT_EQ(Name(kCAM_NO_DETAIL_ERROR), "kCAM_NO_DETAIL_ERROR");
  EXPECT_EQ(Name(kCAM_CAMERA_CABLE_SNAP_ERROR), "kCAM_CAMERA_CABLE_SNAP_ERROR");
  EXPECT_EQ(Name(kCAM_LV_INVALID_FRAME), "kCAM_LV_INVALID_FRAME");
  // Each of these codes is expected to lie outside the table, so both lookups return 0. The same
  // buffer must still read "unchanged" after both calls.
  for (int32_t code : {-1, 188, 999, 1035, 9999, 10004}) {
    char buffer[16] = "unchanged";
    EXPECT_EQ(CErrorLookupZQ().GetErrorName(code, buffer, sizeof buffer), 0) << code;
    EXPECT_EQ(CErrorLookupZQ().GetErrorMessage(code, buffer, sizeof buffer, 1), 0) << code;
    EXPECT_STREQ(buffer, "unchanged") << code;
  }
}

TEST(ErrorLookup, CutToTheBufferAndRefusedWithoutOne) {
  // A size of 8 leaves room for 7 characters and the terminator, so "kCAM_NO_ERROR" is cut to
  // "kCAM_NO". A size of 1 holds only the terminator.
  EXPECT_EQ(Name(kCAM_NO_ERROR, 8), "kCAM_NO");
  EXPECT_EQ(Name(kCAM_NO_ERROR, 1), "");
  // A null buffer or a zero size makes both lookups return 0 and write nothing, which the STREQ on
  // buffer confirms for the zero-size calls.
  EXPECT_EQ(CErrorLookupZQ().GetErrorName(kCAM_NO_ERROR, nullptr, 8), 0);
  char buffer[4] = "abc";
  EXPECT_EQ(CErrorLookupZQ().GetErrorName(kCAM_NO_ERROR, buffer, 0), 0);
  EXPECT_EQ(CErrorLookupZQ().GetErrorMessage(kCAM_NO_ERROR, buffer, 0, 1), 0);
  EXPECT_EQ(CErrorLookupZQ().GetErrorMessage(kCAM_NO_ERROR, nullptr, 8, 1), 0);
  EXPECT_STREQ(buffer, "abc");
  // A Japanese message cut anywhere ends on a whole character.
  const std::string whole = Message(kCAM_API_INVALID_OBJECT, 0);
  // Sizes run from 1 to one past the full length, so the last pass has room for the whole message
  // and must return it uncut.
  for (uint32_t size = 1; size <= whole.size() + 1; ++size) {
    const std::string cut = Message(kCAM_API_INVALID_OBJECT, 0, size);
    EXPECT_TRUE(IsWholeUtf8(cut)) << size;
    // The cut text plus its terminator must fit in size bytes.
    EXPECT_LE(cut.size(), size - 1);
    // At most 3 bytes beyond what fits may be dropped, which is the most a partial character can
    // leave. Example: with size 5 and a three-byte character at bytes 2 to 4, the text is cut to 2
    // bytes, and 2 + 3 > 4 holds.
    EXPECT_GT(cut.size() + 3, size - 1) << "cut more than one character";
    // The cut text must be a prefix of the full message, not some other text.
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
  }
}

TEST(ErrorLookup, Languages) {
  EXPECT_EQ(Message(kCAM_NO_ERROR, CErrorLookupZQ::kLanguageEnglish), "No error.");
  EXPECT_NE(Message(kCAM_NO_ERROR, CErrorLookupZQ::kLanguageJapanese), "<none>");
  EXPECT_NE(Message(kCAM_NO_ERROR, CErrorLookupZQ::kLanguageJapanese), "No error.");
  // Languages other than the two are refused with 0, above and below the range.
  EXPECT_EQ(Message(kCAM_NO_ERROR, 2), "<none>");
  EXPECT_EQ(Message(kCAM_NO_ERROR, -1), "<none>");
  // Two distinct codes may share one English text, so messages need not be unique.
  EXPECT_EQ(Message(kCAM_CAMARA_FROM1_VERITY_ERROR, 1), Message(kCAM_CAMARA_FROM2_VERITY_ERROR, 1));
}

// Every code of the driver's list has a name and both messages, and no message row lacks a code.
TEST(ErrorLookup, TableOfEveryCode) {
  // The map is keyed by code, so a repeated value in the driver's table would overwrite an earlier
  // name and bring the count below 227.
  std::map<int32_t, std::string> names;
// ZQ_CAM_ERROR_TABLE is handed this macro and applies it to each (name, value) entry. Each entry
// then stores its name, stringised, under its value.
#define ZQ_TEST_NAME(name, value) names[value] = #name;
  ZQ_CAM_ERROR_TABLE(ZQ_TEST_NAME)
#undef ZQ_TEST_NAME
  EXPECT_EQ(names.size(), 227u);
  size_t rowCount = 0;
  // ErrorMessageRows returns the message rows and passes their number back through rowCount.
  const zq::updaters::ErrorMessageRow* rows = zq::updaters::ErrorMessageRows(&rowCount);
  EXPECT_EQ(rowCount, names.size());
  for (size_t i = 0; i < rowCount; ++i) {
    // Each row's code must be a driver code. Together with the equal counts and strictly rising
    // codes, this makes rows and codes match one to one.
    EXPECT_EQ(names.count(rows[i].code), 1u) << rows[i].code;
    if (i > 0) {
      EXPECT_LT(rows[i - 1].code, rows[i].code) << "rows in code order";
    }
  }
  // For every code, the name must come back unchanged, and both messages must be present,
  // non-empty and whole UTF-8.
  for (const auto& [code, name] : names) {
    EXPECT_EQ(Name(code), name);
    const std::string japanese = Message(code, 0);
    const std::string english = Message(code, 1);
    EXPECT_FALSE(japanese.empty() || japanese == "<none>") << code;
    EXPECT_FALSE(english.empty() || english == "<none>") << code;
    EXPECT_TRUE(IsWholeUtf8(japanese)) << code;
    EXPECT_TRUE(IsWholeUtf8(english)) << code;
  }
  // The names as the updaters print them, odd spellings kept.
  EXPECT_EQ(Name(KCAM_CAMERA_NO_CAMPS), "KCAM_CAMERA_NO_CAMPS");
  EXPECT_EQ(Name(kCAM_IFCARD_COMMINUCATION_ERROR), "kCAM_IFCARD_COMMINUCATION_ERROR");
  EXPECT_EQ(Name(kCAM_CAMARA_FROM1_VERITY_ERROR), "kCAM_CAMARA_FROM1_VERITY_ERROR");
  EXPECT_EQ(Name(kCAM_SIA_INVALID_PRECAPTUE_MODE), "kCAM_SIA_INVALID_PRECAPTUE_MODE");
  EXPECT_EQ(Name(kCAM_IFCARD_UNCONNETED_EDIP), "kCAM_IFCARD_UNCONNETED_EDIP");
  // The serial link's codes name it in both languages.
  for (int32_t code :
       {kCAM_LNK_COMMUNICATION_ERROR, kCAM_LNK_SEND_TIMEOUT, kCAM_LNK_INVALID_SEND_SIZE, kCAM_LNK_INVALID_BAUDRATE,
        kCAM_LNK_NO_DEVICE, kCAM_LNK_UART_ERROR, kCAM_LNK_NOT_ENOUGH_RESOURCES, kCAM_LNK_SENDQUE_OVERFLOW,
        kCAM_LNK_SEND_REQUEST_DELETED, kCAM_LNK_SEND_VERIFY_ERROR, kCAM_LNK_RECEIVE_VERIFY_ERROR}) {
    // find returns npos when "ZQLink" is absent, so both the Japanese and the English message must
    // contain it.
    EXPECT_NE(Message(code, 0).find("ZQLink"), std::string::npos) << code;
    EXPECT_NE(Message(code, 1).find("ZQLink"), std::string::npos) << code;
  }
}

TEST(ErrorLookup, EnglishTextsAsTheUpdatersShowThem) {
  // Each text is compared byte for byte, spacing and punctuation included, so any edit to a table
  // text fails here.
  const std::map<int32_t, std::string> texts = {
      {kCAM_NO_ERROR, "No error."},
      {kCAM_API_INVALID_PARAM, "Parameter invalid."},
      {kCAM_API_CALLED_IN_INVALID_STATE, "Function called while its execution is impossible."},
      {kCAM_WRONG_SYNCHRONIZED_MODE, "The specified sync or async mode is not supported."},
      {kCAM_NOT_SUPPORTED, "The called function is not supported."},
      {kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID,
       "All of the camera IDs failed to be copied in the specified character buffer."},
      {kCAM_INVALID_CALLBACK_FUNC, "Callback function invalid (== NULL)"},
      {kCAM_NO_CALLBACK_FUNC, "Callback function unknown."},
      {kCAM_INVALID_POWER_STATE, "Camera power state invalid."},
      {kCAM_ALREADY_POWER_STATE_SET, "The specified power state is already set."},
      {kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE,
       "Operation did the time-out. whether to have specified an illegal state of the shutter."},
      {kCAM_WB_CALIBRATE_ERROR, "WB calibration failure.1. Computation result out of range.2. Division by 0."},
      {kCAM_BB_CALIBRATE_ERROR, "BB calibration failure.1. Computation result out of range2. Division by 0."},
      {kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE,
       "Specified binning mode cannot be set in the current mode. 2x2 or 4x4 binning was specified while the "
       "zoom ratio is 2x."},
      {kCAM_LV_CANNOT_SET_SPECIFIED_ZOOM,
       "Zooming cannot be specified in the current mode. Zooming was specified during 2x2 or 4x4 binning."},
      {kCAM_REC_START_ERROR,
       "Recording start error.The recording file cannot be opened or recording is already started."},
      {kCAM_REC_INVALID_FILENAME, "Recording filename invalid.File extension does not match the recording format."},
      {kCAM_REC_INVALID_TRIMMINGREGION,
       "Recording trimming region error.Trimming region is set outside the preview region (as a result of "
       "zooming or scrolling) or the trimming region is too small."},
      {kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE,
       "It is an image size of not being possible to set it because of still picture Bining."},
      {kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE,
       "It is still picture Bining mord of not being possible to set it because of the image size."},
      {kCAM_CAMERA_NOHEAD, "Camera head not connected."},
      {kCAM_IFCARD_ERROR, "(PCI) I/F card operation error."},
      {kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED, "(PCI) I/F card configuration not completed."},
      {kCAM_CAMARA_FROM1_VERITY_ERROR, "(Camera head) EEPROM write error."},
      {kCAM_CAMARA_FROM2_VERITY_ERROR, "(Camera head) EEPROM write error."},
      {kCAM_EST_CANNOT_GET_DEVICE_VERSION, "The device version was not able to be acquired."},
      {kCAM_EST_CANNOT_SET_DEVICE_DEBUG_REG,
       "The value cannot be written in the register. In the state of camera power supply OFF, a specified "
       "device is a device on the camera head etc."},
      {kCAM_EST_INVALID_DEVICE_ID, "Invalid device ID."},
      {kCAM_CAMERA_HEAD_POWER_ERROR, "Camera head power supply unconnected state."},
      {kCAM_LV_INVALID_COLOR_MODE_AND_BYTES_A_CHANNEL,
       "Combination of illegal number of bytess for each 1ch for color mode and Movie one pixel."},
      {kCAM_CAMERA_ROM_ERASE_ERROR, "Deletion error in area for ROM update."},
      {kCAM_CAMERA_ROM_WRITE_ERROR, "Writing error in area for ROM update."},
      {kCAM_CAMERA_FW_ERROR, "The F/W application program area on ROM is abnormal."},
      {kCAM_EST_INVALID_UPDATE_DATA, "Illegal update data."},
      {kCAM_CAMERA_OS_REBOOT, "Reactivation unexecution after it updates it."},
      {kCAM_UPDATE_ERROR, "The update is not completed."},
      {kCAM_LNK_COMMUNICATION_ERROR, "ZQLink communication error."},
      {kCAM_CANNOT_HEAD_AND_FOOT_INFO, "Invalid image header or footer(image may be broken)."},
      {kCAM_LNK_SENDQUE_OVERFLOW, "ZQLink : Send que overflow."},
      {kCAM_NO_DETAIL_ERROR, "No detailed error."},
      {kCAM_API_CANNOT_ALLOCATE_LUT, "LUT area allocation\xEF\xBC\xBB failure."},  // U+FF3B, the full-width bracket
      {kCAM_CAMERA_DEVICE_TG_ERROR, "TG error."},
      {kCAM_IFCARD_DEVICE_CAMERA_ERROR, "(PCI/Camera hear) configuration error."},
      {kCAM_LV_INVALID_FRAME, "Captured frame invalid."},
  };
  // Language 1 is English. The map holds one entry per code, so each code is checked once.
  for (const auto& [code, text] : texts) EXPECT_EQ(Message(code, 1), text) << code;
}

}  // namespace
