#pragma once
// ZOV_RESULT: the result codes of the file-access layer and the swap-memory blocks, with their
// names and English messages, and the map from HRESULTs and platform errors to them.
//
// Threads: every function is a pure lookup and may be called from any thread.
#include <cstdint>

#include "platform/Types.h"

namespace plimmet {

using ZOV_RESULT = uint32_t;

// The code list: name, value, English message (nullptr: the code has no message). The single
// source of the constants below and of the name and message lookup.
#define PLIMMET_ZOV_CODES(X) \
  X(ZOV_OK, 0x0, nullptr) \
  X(ZOV_ERR, 0x1, "Generic Error") \
  X(ZOV_YES, 0x2, nullptr) \
  X(ZOV_NO, 0x3, nullptr) \
  X(ZOV_CANCELED, 0x4, "User Canceled") \
  X(ZOV_IGNORE, 0x5, "User Ignored") \
  X(ZOV_EXIST, 0x6, "Already Exist or Loaded") \
  X(ZOV_EOF, 0x10, "Reached End of File") \
  X(ZOV_EQUAL, 0x11, "Equal") \
  X(ZOV_ABORT, 0x12, "Aborted") \
  X(ZOV_ERR_NOT_SUPPORTED, 0x100, "Not Supported Format") \
  X(ZOV_ERR_NOT_ACCEPTED_NOW, 0x101, "Not Accepted Now") \
  X(ZOV_ERR_NOT_FOUND, 0x102, "File or Folder or Stream Not Found") \
  X(ZOV_ERR_NOT_ENOUGH_RESOURCE, 0x103, "Not Enough Resource") \
  X(ZOV_ERR_NOT_EQUAL, 0x104, "Not Equal") \
  X(ZOV_ERR_OLD_PLATFORM, 0x106, "Not Implement on this system") \
  X(ZOV_ERR_INSUFFICIENT_PARAMETERS, 0x120, "Out of Range / Parameter Error") \
  X(ZOV_ERR_NEEDED_OTHER_PARAM_BEFORE, 0x121, "Invalid Parameter") \
  X(ZOV_ERR_MAX_PATH, 0x122, "Filename Too Long") \
  X(ZOV_ERR_TYPEMISMATCH, 0x123, "Type Mismatch") \
  X(ZOV_ERR_OUT_OF_RANGE, 0x124, "Out of Range, Unsupported") \
  X(ZOV_ERR_IOCTL, 0x130, "I/O Control Error") \
  X(ZOV_ERR_TIME_OUT, 0x131, "Timeout Error") \
  X(ZOV_ERR_BUSY, 0x132, "Busy Error") \
  X(ZOV_ERR_DISK_FULL, 0x133, "Not Enough Free Disk Space") \
  X(ZOV_ERR_WRITE_PROTECT, 0x134, "Disk Write Protected") \
  X(ZOV_ERR_CANT_WRITE, 0x135, "File Write Failed") \
  X(ZOV_ERR_CANT_READ, 0x136, "File Read Failed") \
  X(ZOV_ERR_CANT_OPEN, 0x137, "File Open Failed") \
  X(ZOV_ERR_FILE_EXIST, 0x138, "File Already Exist") \
  X(ZOV_ERR_NOT_SAVED, 0x139, "Not yet saved") \
  X(ZOV_ERR_NOT_FILESAVED, 0x13A, "Not yet saved") \
  X(ZOV_ERR_EMPTY, 0x140, "Empty Error") \
  X(ZOV_ERR_ALREADYEXIST_ID, 0x141, "Existed ID Specified") \
  X(ZOV_ERR_ACCESSDENIED, 0x150, "Access Denied") \
  X(ZOV_ERR_MISMATCHHANDLE, 0x151, "Type Mismatch") \
  X(ZOV_ERR_INVALIDINDEX, 0x152, "Invalid Index") \
  X(ZOV_ERR_EXCEPTION_NEW, 0x200, "Not Enough Memory") \
  X(ZOV_ERR_EXCEPTION_DELETE, 0x201, "Memory Exception") \
  X(ZOV_ERR_EXCEPTION_VECT_ERASE, 0x202, "Container Exception") \
  X(ZOV_ERR_UNKNOWN_DATA_TYPE, 0x300, "Unknown Data Type") \
  X(ZOV_ERR_NO_TARGET, 0x400, "Target Device Not Found") \
  X(ZOV_ERR_TARGET_BUSY, 0x401, "Target Device Busy") \
  X(ZOV_ERR_LOCK_FAIL, 0x500, "Lock Failed") \
  X(ZOV_ERR_INUSE, 0x501, "In Use") \
  X(ZOV_ERR_ALREADY_RELEASED, 0x502, "Already Released") \
  X(ZOV_ERR_NON_MOVEABLE, 0x503, "Non Moveable") \
  X(ZOV_ERR_CANT_ALLOCATE, 0x504, "Cannot Allocate") \
  X(ZOV_ERR_INVALID_FOLDER, 0x505, "Invalid Folder Specified") \
  X(ZOV_ERR_SYNTAX_ERROR, 0x506, "Syntax Error") \
  X(ZOV_ERR_VERSION_MISMATCH, 0x507, "Version Error") \
  X(ZOV_ERR_NOT_INITIALIZED, 0x508, "Not Initialized") \
  X(ZOV_ERR_OLD_FORMAT, 0x600, "Old or Invalid Format") \
  X(ZOV_ERR_BACKUP_FAILED, 0x601, "Backup Failed") \
  X(ZOV_ERR_COPYFILE_FAILED, 0x602, "Copy File Failed") \
  X(ZOV_ERR_MOVEFILE_FAILED, 0x603, "Move(Rename) File Failed") \
  X(ZOV_ERR_DELETEFILE_FAILED, 0x604, "Delete File Failed") \
  X(ZOV_ERR_BAD_PATHNAME, 0x605, "Bad Pathname Specified")

#define PLIMMET_ZOV_CONSTANT(name, value, message) constexpr ZOV_RESULT name = value;
PLIMMET_ZOV_CODES(PLIMMET_ZOV_CONSTANT)
#undef PLIMMET_ZOV_CONSTANT

// The language of the built-in messages.
constexpr uint16_t kZovMessageLanguage = 9;  // English

// "ZOV_ERR_LOCK_FAIL" and so on; "Unknown" for a code outside the table.
const char* ZovName(ZOV_RESULT code);
// The English message; "Unknown Error" for a code outside the table; "" for a code without a
// message (ZOV_OK, ZOV_YES, ZOV_NO). Other languages are answered in English.
const char* ZovMessage(ZOV_RESULT code, uint16_t language = kZovMessageLanguage);
// True when the code is in the table.
bool IsKnownZov(ZOV_RESULT code);

// A success HRESULT (0 or above) gives ZOV_OK, a mapped HRESULT its code, any other ZOV_ERR.
ZOV_RESULT HResultToZov(HRESULT hr);
// A platform error number e > 0 (see PlatformErrorFromErrno) as the HRESULT
// (e & 0xFFFF) | 0x80070000, then mapped; 0 gives ZOV_OK.
ZOV_RESULT ZovFromPlatformError(uint32_t error);
// The platform error number that stands for errno here (ENOENT is 2, "file not found", EACCES
// 5, "access denied", ...); 0 for 0 and for an errno without a counterpart.
uint32_t PlatformErrorFromErrno(int errnoValue);
// ZovFromPlatformError(PlatformErrorFromErrno(errnoValue)), or `fallback` (the failing
// operation's own code, such as ZOV_ERR_CANT_WRITE) when errno has no counterpart or is 0.
ZOV_RESULT ZovFromErrno(int errnoValue, ZOV_RESULT fallback);

}  // namespace plimmet
