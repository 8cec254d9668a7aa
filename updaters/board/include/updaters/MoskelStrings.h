#pragma once
// The board updater's string table (English and Japanese under the same ids) and its fixed
// literals. Constant data; any thread.
#include <cstdint>

#include "updaters/StringTable.h"

namespace zq::updaters::moskel {

// String ids.
enum : int32_t {
  kIdsAboutMenu = 101,
  kIdsNotice1 = 102,
  kIdsNotice2 = 103,
  kIdsNotice3 = 104,
  kIdsNotice4 = 105,
  kIdsNotice5 = 106,
  kIdsCompletedMessage = 107,
  kIdsInstalledVersion = 201,
  kIdsFileVersion = 202,
  kIdsDuration = 203,
  kIdsReady = 204,
  kIdsUpdating = 205,
  kIdsSelectText = 206,
  kIdsCanceled = 207,
  kIdsNext = 301,
  kIdsCancel = 302,
  kIdsStart = 303,
  kIdsNoBoard = 401,
  kIdsFileNotOpened = 403,
  kIdsFileWrong = 404,
  kIdsOlderVersion = 405,
  kIdsUpdateFailed = 406,
  kIdsNotNecessary = 410,
  kIdsLogCompleted = 501,
  kIdsLogInitializing = 502,
  kIdsLogChecking = 503,
  kIdsLogOpening = 504,
  kIdsLogFpga1 = 505,
  kIdsLogFpga2 = 506,
  kIdsLogCnt = 507,
  kIdsLogFailure = 508,
  kIdsLogCancel = 509,
  kIdsLogLdr = 510,
  kIdsLogEdip1 = 513,
  kIdsLogEdip2 = 514,
  kIdsSelectCaption = 601,
};

const StringTable& Strings();

// Shown in Japanese whatever the language: the named camera is not the connected one.
inline constexpr const char* kCameraMismatchText = "指定されたカメラと接続されているカメラが一致しません";
inline constexpr const char* kStep1Caption = "ZQ-Update Step1";
inline constexpr const char* kStep2Caption = "ZQ-Update Step2";
inline constexpr const char* kAboutText = "Moskel Version 3.3.1.1";
inline constexpr const char* kInstanceName = "Moskel64";

}  // namespace zq::updaters::moskel
