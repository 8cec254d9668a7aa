// The error converter: head error numbers and board results into the camera's error pair.
#include "driver/ErrorConverterZQ.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "board/CameraBoardZQ55.h"

namespace {

struct Expected {
  int32_t headError;
  int error;
  int detail;
};

// Every head error number the head reports, with its pair.
const Expected kHeadErrors[] = {
    {0x01, 104, 1000}, {0x02, 105, 1000}, {0x03, 106, 1000}, {0x04, 107, 1000}, {0x05, 108, 1000}, {0x06, 111, 1000},
    {0x20, 112, 1000}, {0x21, 113, 1000}, {0x22, 114, 1000}, {0x23, 115, 1000}, {0x24, 116, 1000}, {0x25, 117, 1000},
    {0x26, 118, 1000}, {0x27, 119, 1000}, {0x28, 120, 1009}, {0x29, 120, 1010}, {0x2A, 120, 1011}, {0x2B, 120, 1012},
    {0x2C, 120, 1013}, {0x2D, 121, 1000}, {0x2E, 120, 1014}, {0x2F, 138, 1000}, {0x30, 123, 1000}, {0x31, 124, 1000},
    {0x40, 125, 1000}, {0x41, 126, 1015}, {0x42, 126, 1016}, {0x43, 126, 1017}, {0x44, 126, 1018}, {0x45, 126, 1019},
    {0x46, 126, 1020}, {0x47, 126, 1021}, {0x48, 126, 1022}, {0x49, 126, 1023}, {0x4A, 127, 1024}, {0x4B, 127, 1025},
    {0x4C, 127, 1026}, {0x4D, 127, 1027}, {0x4E, 122, 1000}, {0x4F, 127, 1028}, {0x50, 130, 1000}, {0x51, 131, 1000},
    {0x52, 144, 1000}, {0x53, 145, 1000}, {0x54, 150, 1000}, {0x55, 151, 1000}, {0x56, 152, 1000}, {0x57, 154, 1000},
    {0x58, 161, 1000}, {0x59, 162, 1000}, {0x60, 127, 1029}, {0x61, 120, 1030}, {0x62, 120, 1031}, {0x63, 185, 1000},
    {0x64, 186, 1000}, {0x65, 120, 1032}, {0x66, 120, 1033}, {0x67, 120, 1034},
};

// A board whose head-error read answers as scripted (and counts the reads).
class HeadErrorBoard : public CCameraBoardZQ55 {
 public:
  tagVRELRESULT readResult = VREL_OK;
  int32_t headError = 0;
  int reads = 0;
  tagVRELRESULT GetCameraError(int32_t* error) override {
    ++reads;
    if (readResult == VREL_OK) *error = headError;
    return readResult;
  }
};

std::pair<int, int> Convert(CErrorConverterZQ& converter, int32_t headError, int* result) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  *result = converter.ConvertCameraError(headError, &error, &detail);
  return {error, detail};
}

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

TEST(ErrorConverter, NumbersWithoutARowGive128) {
  CErrorConverterZQ converter(nullptr);
  std::set<int32_t> known;
  for (const Expected& row : kHeadErrors) known.insert(row.headError);
  for (int32_t number = -1; number <= 0x200; ++number) {
    if (known.count(number) != 0) continue;
    int result = 1;
    EXPECT_EQ(Convert(converter, number, &result), std::make_pair(128, 1000)) << number;
    EXPECT_EQ(result, 0);
  }
  for (int32_t number : {0x10041, 0x10002, 0x7FFFFFFF, static_cast<int32_t>(0xFFFF0041)}) {
    int result = 1;
    EXPECT_EQ(Convert(converter, number, &result), std::make_pair(128, 1000)) << number;
    EXPECT_EQ(result, 0);
  }
}

TEST(ErrorConverter, SpotChecks) {
  CErrorConverterZQ converter(nullptr);
  int result = 0;
  EXPECT_EQ(Convert(converter, 0x41, &result), std::make_pair(126, 1015));
  EXPECT_EQ(Convert(converter, 0x60, &result), std::make_pair(127, 1029));
  EXPECT_EQ(Convert(converter, 2, &result), std::make_pair(105, 1000));
  EXPECT_EQ(Convert(converter, 0, &result), std::make_pair(128, 1000));
  EXPECT_EQ(result, 0);
}

struct BoardCase {
  tagVRELRESULT result;
  std::pair<int, int> pair;
  int returned;
};

TEST(ErrorConverter, BoardResultsOtherThan3) {
  HeadErrorBoard board;
  CErrorConverterZQ converter(&board);
  const BoardCase cases[] = {
      {VREL_OK, {73, 1008}, 1},           {VREL_FAILED, {110, 1000}, 1},
      {VREL_IO_ERROR, {8, 1000}, 1},      {VREL_TIMEOUT, {109, 1000}, 1},
      {VREL_NOT_SUPPORTED, {6, 1000}, 0}, {VREL_NOT_READY, {6, 1000}, 0},
      {VREL_NO_RESOURCES, {6, 1000}, 0},  {static_cast<tagVRELRESULT>(42), {6, 1000}, 0},
  };
  for (const BoardCase& c : cases) {
    tagCAM_ERROR error = kCAM_LV_MOVIE_ERROR;
    tagCAM_ERROR detail = kCAM_API_CANNOT_ALLOCATE_CACHE;
    EXPECT_EQ(converter.ConvertCameraBoardFuncError(c.result, &error, &detail), c.returned) << c.result;
    EXPECT_EQ(std::make_pair(static_cast<int>(error), static_cast<int>(detail)), c.pair) << c.result;
  }
  EXPECT_EQ(board.reads, 0) << "only result 3 asks the head";
}

TEST(ErrorConverter, ARejectedParameterAsksTheHeadWhy) {
  const struct {
    tagVRELRESULT read;
    int32_t headError;
    std::pair<int, int> pair;
    int returned;
  } cases[] = {
      {VREL_OK, 0x4E, {122, 1000}, 1},        {VREL_OK, 0x41, {126, 1015}, 1},
      {VREL_OK, 0x99, {128, 1000}, 0},        {VREL_OK, 0, {6, 1000}, 1},
      {VREL_INVALID_ARG, 0x4E, {6, 1000}, 1}, {VREL_FAILED, 0x4E, {110, 1000}, 1},
      {VREL_IO_ERROR, 0, {8, 1000}, 1},       {VREL_TIMEOUT, 0, {109, 1000}, 1},
      {VREL_NOT_SUPPORTED, 0, {6, 1000}, 0},  {VREL_NO_RESOURCES, 0, {6, 1000}, 0},
  };
  for (const auto& c : cases) {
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

TEST(ErrorConverter, WithoutABoardARejectedParameterIsAnInternalError) {
  CErrorConverterZQ converter(nullptr);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(converter.ConvertCameraBoardFuncError(VREL_INVALID_ARG, &error, &detail), 0);
  EXPECT_EQ(std::make_pair(static_cast<int>(error), static_cast<int>(detail)), std::make_pair(6, 1000));
}

TEST(ErrorConverter, NullOutputsWriteNothing) {
  CErrorConverterZQ converter(nullptr);
  tagCAM_ERROR error = kCAM_LV_MOVIE_ERROR;
  EXPECT_EQ(converter.ConvertCameraError(0x41, &error, nullptr), 0);
  EXPECT_EQ(converter.ConvertCameraBoardFuncError(VREL_FAILED, nullptr, &error), 0);
  EXPECT_EQ(error, kCAM_LV_MOVIE_ERROR);
}

}  // namespace
