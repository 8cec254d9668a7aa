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
  EXPECT_EQ(buffer[size], '#') << "written beyond the buffer";
  return buffer.data();
}

std::string Message(int32_t code, int language, uint32_t size = 512) {
  std::vector<char> buffer(size + 1, '#');
  if (CErrorLookupZQ().GetErrorMessage(code, buffer.data(), size, language) == 0) return "<none>";
  EXPECT_EQ(buffer[size], '#') << "written beyond the buffer";
  return buffer.data();
}

bool IsWholeUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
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
  for (int32_t code : {-1, 188, 999, 1035, 9999, 10004}) {
    char buffer[16] = "unchanged";
    EXPECT_EQ(CErrorLookupZQ().GetErrorName(code, buffer, sizeof buffer), 0) << code;
    EXPECT_EQ(CErrorLookupZQ().GetErrorMessage(code, buffer, sizeof buffer, 1), 0) << code;
    EXPECT_STREQ(buffer, "unchanged") << code;
  }
}

TEST(ErrorLookup, CutToTheBufferAndRefusedWithoutOne) {
  EXPECT_EQ(Name(kCAM_NO_ERROR, 8), "kCAM_NO");
  EXPECT_EQ(Name(kCAM_NO_ERROR, 1), "");
  EXPECT_EQ(CErrorLookupZQ().GetErrorName(kCAM_NO_ERROR, nullptr, 8), 0);
  char buffer[4] = "abc";
  EXPECT_EQ(CErrorLookupZQ().GetErrorName(kCAM_NO_ERROR, buffer, 0), 0);
  EXPECT_EQ(CErrorLookupZQ().GetErrorMessage(kCAM_NO_ERROR, buffer, 0, 1), 0);
  EXPECT_EQ(CErrorLookupZQ().GetErrorMessage(kCAM_NO_ERROR, nullptr, 8, 1), 0);
  EXPECT_STREQ(buffer, "abc");
  // A Japanese message cut anywhere ends on a whole character.
  const std::string whole = Message(kCAM_API_INVALID_OBJECT, 0);
  for (uint32_t size = 1; size <= whole.size() + 1; ++size) {
    const std::string cut = Message(kCAM_API_INVALID_OBJECT, 0, size);
    EXPECT_TRUE(IsWholeUtf8(cut)) << size;
    EXPECT_LE(cut.size(), size - 1);
    EXPECT_GT(cut.size() + 3, size - 1) << "cut more than one character";
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
  }
}

TEST(ErrorLookup, Languages) {
  EXPECT_EQ(Message(kCAM_NO_ERROR, CErrorLookupZQ::kLanguageEnglish), "No error.");
  EXPECT_NE(Message(kCAM_NO_ERROR, CErrorLookupZQ::kLanguageJapanese), "<none>");
  EXPECT_NE(Message(kCAM_NO_ERROR, CErrorLookupZQ::kLanguageJapanese), "No error.");
  EXPECT_EQ(Message(kCAM_NO_ERROR, 2), "<none>");
  EXPECT_EQ(Message(kCAM_NO_ERROR, -1), "<none>");
  EXPECT_EQ(Message(kCAM_CAMARA_FROM1_VERITY_ERROR, 1), Message(kCAM_CAMARA_FROM2_VERITY_ERROR, 1));
}

// Every code of the driver's list has a name and both messages, and no message row lacks a code.
TEST(ErrorLookup, TableOfEveryCode) {
  std::map<int32_t, std::string> names;
#define ZQ_TEST_NAME(name, value) names[value] = #name;
  ZQ_CAM_ERROR_TABLE(ZQ_TEST_NAME)
#undef ZQ_TEST_NAME
  EXPECT_EQ(names.size(), 227u);
  size_t rowCount = 0;
  const zq::updaters::ErrorMessageRow* rows = zq::updaters::ErrorMessageRows(&rowCount);
  EXPECT_EQ(rowCount, names.size());
  for (size_t i = 0; i < rowCount; ++i) {
    EXPECT_EQ(names.count(rows[i].code), 1u) << rows[i].code;
    if (i > 0) {
      EXPECT_LT(rows[i - 1].code, rows[i].code) << "rows in code order";
    }
  }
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
  EXPECT_EQ(Name(122), "KCAM_CAMERA_NO_CAMPS");
  EXPECT_EQ(Name(110), "kCAM_IFCARD_COMMINUCATION_ERROR");
  EXPECT_EQ(Name(130), "kCAM_CAMARA_FROM1_VERITY_ERROR");
  EXPECT_EQ(Name(87), "kCAM_SIA_INVALID_PRECAPTUE_MODE");
  EXPECT_EQ(Name(175), "kCAM_IFCARD_UNCONNETED_EDIP");
  // The serial link's codes name it in both languages.
  for (int32_t code : {156, 157, 159, 160, 161, 162, 178, 179, 180, 183, 184}) {
    EXPECT_NE(Message(code, 0).find("ZQLink"), std::string::npos) << code;
    EXPECT_NE(Message(code, 1).find("ZQLink"), std::string::npos) << code;
  }
}

TEST(ErrorLookup, EnglishTextsAsTheUpdatersShowThem) {
  const std::map<int32_t, std::string> texts = {
      {0, "No error."},
      {2, "Parameter invalid."},
      {4, "Function called while its execution is impossible."},
      {7, "The specified sync or async mode is not supported."},
      {10, "The called function is not supported."},
      {13, "All of the camera IDs failed to be copied in the specified character buffer."},
      {17, "Callback function invalid (== NULL)"},
      {18, "Callback function unknown."},
      {20, "Camera power state invalid."},
      {21, "The specified power state is already set."},
      {23, "Operation did the time-out. whether to have specified an illegal state of the shutter."},
      {47, "WB calibration failure.1. Computation result out of range.2. Division by 0."},
      {53, "BB calibration failure.1. Computation result out of range2. Division by 0."},
      {68,
       "Specified binning mode cannot be set in the current mode. 2x2 or 4x4 binning was specified while the "
       "zoom ratio is 2x."},
      {71, "Zooming cannot be specified in the current mode. Zooming was specified during 2x2 or 4x4 binning."},
      {76, "Recording start error.The recording file cannot be opened or recording is already started."},
      {79, "Recording filename invalid.File extension does not match the recording format."},
      {80,
       "Recording trimming region error.Trimming region is set outside the preview region (as a result of "
       "zooming or scrolling) or the trimming region is too small."},
      {93, "It is an image size of not being possible to set it because of still picture Bining."},
      {95, "It is still picture Bining mord of not being possible to set it because of the image size."},
      {113, "Camera head not connected."},
      {125, "(PCI) I/F card operation error."},
      {129, "(PCI) I/F card configuration not completed."},
      {130, "(Camera head) EEPROM write error."},
      {131, "(Camera head) EEPROM write error."},
      {132, "The device version was not able to be acquired."},
      {135,
       "The value cannot be written in the register. In the state of camera power supply OFF, a specified "
       "device is a device on the camera head etc."},
      {137, "Invalid device ID."},
      {144, "Camera head power supply unconnected state."},
      {149, "Combination of illegal number of bytess for each 1ch for color mode and Movie one pixel."},
      {150, "Deletion error in area for ROM update."},
      {151, "Writing error in area for ROM update."},
      {152, "The F/W application program area on ROM is abnormal."},
      {153, "Illegal update data."},
      {154, "Reactivation unexecution after it updates it."},
      {155, "The update is not completed."},
      {156, "ZQLink communication error."},
      {177, "Invalid image header or footer(image may be broken)."},
      {179, "ZQLink : Send que overflow."},
      {1000, "No detailed error."},
      {1005, "LUT area allocation\xEF\xBC\xBB failure."},  // U+FF3B, the full-width bracket
      {1010, "TG error."},
      {1028, "(PCI/Camera hear) configuration error."},
      {10003, "Captured frame invalid."},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(Message(code, 1), text) << code;
}

}  // namespace
