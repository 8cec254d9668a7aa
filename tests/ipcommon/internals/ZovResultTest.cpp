// Result codes: names, messages and the maps from HRESULTs, platform errors and errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "result/ZovResult.h"

namespace plimmet {
namespace {

// Each row pairs one result code with every HRESULT expected to map to it, so many HRESULTs can
// share a single code.
TEST(PlimmetZovResult, EveryMappedHResultGivesItsCode) {
  const struct {
    ZOV_RESULT code;
    std::initializer_list<uint32_t> hresults;
  } table[] = {
      {ZOV_ERR_NOT_SUPPORTED, {0x80070032, 0x80070459, 0x8007007A, 0x80004021}},
      {ZOV_ERR_OLD_PLATFORM, {0x80004001, 0x80004002, 0x800300FE, 0x8007047E}},
      {ZOV_ERR_NOT_ENOUGH_RESOURCE, {0x80070008, 0x8007000E, 0x80030008}},
      {ZOV_ERR_INSUFFICIENT_PARAMETERS,
       {0x80070057, 0x800703EC, 0x80070006, 0x8007007B, 0x8007010B, 0x80004003, 0x80030009, 0x800300FF, 0x800300FC,
        0x80030006, 0x80030001}},
      {ZOV_ERR_BAD_PATHNAME, {0x800700A1}},
      {ZOV_ERR_MISMATCHHANDLE, {0x80020008}},
      {ZOV_ERR_TYPEMISMATCH, {0x80020005}},
      {ZOV_ERR_OUT_OF_RANGE, {0x8002000A}},
      {ZOV_ERR_NOT_FOUND, {0x80070002, 0x80070003, 0x80030002, 0x80030003}},
      {ZOV_CANCELED, {0x8007003F, 0x800704C7, 0x80004004, 0x8004000C}},
      {ZOV_ERR_ACCESSDENIED,
       {0x80070005, 0x80070041, 0x80070020, 0x80070021, 0x8007006C, 0x80030005, 0x80030021, 0x80030020}},
      {ZOV_ERR_CANT_OPEN, {0x80070004, 0x80070052, 0x800703F3, 0x8007006E, 0x80030004}},
      {ZOV_ERR_CANT_READ, {0x800703F4, 0x8007001E, 0x8003001E, 0x80030019}},
      {ZOV_ERR_CANT_WRITE, {0x800703F5, 0x8007001D, 0x80070058, 0x80030103, 0x8003001D}},
      {ZOV_ERR_DISK_FULL, {0x80070070, 0x80030070}},
      {ZOV_ERR_WRITE_PROTECT, {0x80070013, 0x80030013}},
      {ZOV_EXIST, {0x800700B7}},
      {ZOV_ERR_FILE_EXIST, {0x80070050, 0x80030050}},
      {ZOV_ERR_MAX_PATH, {0x8007006F, 0x800700CE}},
      {ZOV_ERR_BUSY, {0x800700AA}},
      {ZOV_ERR_TARGET_BUSY, {0x8007008E, 0x80070036}},
      {ZOV_ERR_INUSE, {0x80030100}},
      {ZOV_EOF, {0x80070026}},
      {ZOV_ERR_VERSION_MISMATCH, {0x8007051A, 0x80070519}},
      {ZOV_ERR_SYNTAX_ERROR, {0x8007064F}},
      {ZOV_ERR_OLD_FORMAT, {0x80028019, 0x80030104}},
      {ZOV_ERR_BACKUP_FAILED, {0x80070FA4}},
  };
  for (const auto& row : table) {
    for (uint32_t hr : row.hresults) {
      // The values are held as uint32_t and then cast, so those at or above 0x80000000 become
      // negative HRESULTs, which is the failure range. A failing row prints the HRESULT in hex.
      EXPECT_EQ(HResultToZov(static_cast<HRESULT>(hr)), row.code) << std::hex << hr;
    }
  }
}

// Any HRESULT without the high bit set counts as success, up to 0x7FFFFFFF. A failure value absent
// from the table falls back to the generic ZOV_ERR.
TEST(PlimmetZovResult, SuccessAndUnmappedHResults) {
  EXPECT_EQ(HResultToZov(S_OK), ZOV_OK);
  EXPECT_EQ(HResultToZov(1), ZOV_OK);
  EXPECT_EQ(HResultToZov(0x7FFFFFFF), ZOV_OK);
  EXPECT_EQ(HResultToZov(E_FAIL), ZOV_ERR);
  EXPECT_EQ(HResultToZov(E_UNEXPECTED), ZOV_ERR);
  // 0x80070001 has the same high half as the mapped 0x8007xxxx values, but its low half is in no
  // row. 0x80000000 is the smallest failure value.
  EXPECT_EQ(HResultToZov(static_cast<HRESULT>(0x80070001)), ZOV_ERR);
  EXPECT_EQ(HResultToZov(static_cast<HRESULT>(0x80000000)), ZOV_ERR);
}

TEST(PlimmetZovResult, PlatformErrorsAndErrnoMapThroughTheHResult) {
  // Zero is success. Any other platform error is placed in the low 16 bits of a 0x8007xxxx HRESULT
  // and mapped by the table above, so 2 becomes 0x80070002 (NOT_FOUND) and 5 becomes 0x80070005
  // (ACCESSDENIED).
  EXPECT_EQ(ZovFromPlatformError(0), ZOV_OK);
  EXPECT_EQ(ZovFromPlatformError(2), ZOV_ERR_NOT_FOUND);
  EXPECT_EQ(ZovFromPlatformError(5), ZOV_ERR_ACCESSDENIED);
  // 0x10070 keeps 0x70 and becomes 0x80070070, which is a DISK_FULL entry.
  EXPECT_EQ(ZovFromPlatformError(0x10070), ZOV_ERR_DISK_FULL);  // only the low 16 bits count
  // 9999 is 0x270F, giving 0x8007270F, which no row lists, so it falls to ZOV_ERR.
  EXPECT_EQ(ZovFromPlatformError(9999), ZOV_ERR);

  // The second argument to ZovFromErrno is the code returned for an errno value with no mapping. 0
  // is such a value, so it yields that fallback rather than ZOV_OK.
  const struct {
    int error;
    ZOV_RESULT code;
  } cases[] = {{ENOENT, ZOV_ERR_NOT_FOUND},
               {ENOTDIR, ZOV_ERR_NOT_FOUND},
               {EACCES, ZOV_ERR_ACCESSDENIED},
               {EPERM, ZOV_ERR_ACCESSDENIED},
               {EISDIR, ZOV_ERR_ACCESSDENIED},
               {ENOSPC, ZOV_ERR_DISK_FULL},
               {EROFS, ZOV_ERR_WRITE_PROTECT},
               {EEXIST, ZOV_ERR_FILE_EXIST},
               {ENAMETOOLONG, ZOV_ERR_MAX_PATH},
               {EINVAL, ZOV_ERR_INSUFFICIENT_PARAMETERS},
               {ENOMEM, ZOV_ERR_NOT_ENOUGH_RESOURCE},
               {EMFILE, ZOV_ERR_CANT_OPEN},
               {EBUSY, ZOV_ERR_BUSY},
               {EIO, ZOV_ERR_CANT_WRITE},
               {EFBIG, ZOV_ERR_CANT_WRITE},
               {0, ZOV_ERR_CANT_WRITE}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZovFromErrno(c.error, ZOV_ERR_CANT_WRITE), c.code) << "errno " << c.error;
  }
}

// Codes that have a name but no text give an empty message. Codes outside the known set, such as
// 0x105 and 0x9999, get the placeholder name and message. Two codes can share one message, as
// 0x139 and 0x13A do.
TEST(PlimmetZovResult, NamesAndMessages) {
  const struct {
    ZOV_RESULT code;
    const char* name;
    const char* message;
  } cases[] = {
      {0x0, "ZOV_OK", ""},
      {0x1, "ZOV_ERR", "Generic Error"},
      {0x2, "ZOV_YES", ""},
      {0x3, "ZOV_NO", ""},
      {0x12, "ZOV_ABORT", "Aborted"},
      {0x106, "ZOV_ERR_OLD_PLATFORM", "Not Implement on this system"},
      {0x133, "ZOV_ERR_DISK_FULL", "Not Enough Free Disk Space"},
      {0x139, "ZOV_ERR_NOT_SAVED", "Not yet saved"},
      {0x13A, "ZOV_ERR_NOT_FILESAVED", "Not yet saved"},
      {0x151, "ZOV_ERR_MISMATCHHANDLE", "Type Mismatch"},
      {0x500, "ZOV_ERR_LOCK_FAIL", "Lock Failed"},
      {0x603, "ZOV_ERR_MOVEFILE_FAILED", "Move(Rename) File Failed"},
      {0x605, "ZOV_ERR_BAD_PATHNAME", "Bad Pathname Specified"},
      {0x105, "Unknown", "Unknown Error"},
      {0x9999, "Unknown", "Unknown Error"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(ZovName(c.code), c.name) << std::hex << c.code;
    EXPECT_STREQ(ZovMessage(c.code), c.message) << std::hex << c.code;
  }
  EXPECT_STREQ(ZovMessage(ZOV_ERR_LOCK_FAIL, 0x11), "Lock Failed") << "other languages answer in English";
  // 0x106 is known but 0x107 is not, so the known codes form a sparse set rather than a contiguous
  // range.
  EXPECT_TRUE(IsKnownZov(ZOV_ERR_INVALID_FOLDER));
  EXPECT_FALSE(IsKnownZov(0x107));
}

}  // namespace
}  // namespace plimmet
