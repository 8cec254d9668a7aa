#pragma once
// CNextDlg: the board updater's second step without its window: it opens the board through the
// driver, loads and checks the update package, shows the versions and sends each component with
// CAM_EST_UpdateEx, following the driver's reports. The window (Qt, a console, a test) is the
// UpdaterUi it is given; the driver is the CamDriver seam.
//
// Threads: one dialog thread calls every member; Callback runs on the driver's delivery thread
// and only queues the report.
#include <cstdint>
#include <string>

#include "updaters/CamDriver.h"
#include "updaters/ReportQueue.h"
#include "updaters/UpdatePackage.h"
#include "updaters/UpdaterUi.h"

namespace zq::updaters::moskel {

// Where the dialog stands (step 2's life cycle).
enum class NextDlgState {
  Initialising,
  Stopped,  // the opening or the package failed; only Cancel works
  Ready,    // Start enabled
  Updating,
  Finished,      // every component written; the window closes
  NotNecessary,  // the board's CPU firmware is not older than the package's; the window closes
  Cancelled,     // the user declined an older version
  Failed,
};

struct NextDlgOptions {
  std::string iniPath = "./Moskel.ini";
  // A wait longer than this without any report fails the update (the driver has no time-out
  // between a head's packets).
  uint64_t reportTimeoutMs = 300000;
};

class CNextDlg {
 public:
  CNextDlg(CamDriver& driver, UpdaterUi& ui, NextDlgOptions options = {});
  // Deletes the camera object when one was created.
  ~CNextDlg();
  CNextDlg(const CNextDlg&) = delete;
  CNextDlg& operator=(const CNextDlg&) = delete;

  // The dialog's initialisation: the board, the package, the versions; Ready or Stopped (or
  // NotNecessary, with the window closed).
  void Initialize();
  // Button 1: every present component in package order.
  void Start();

  NextDlgState State() const { return state_; }
  const std::string& LogText() const { return log_; }
  void* Camera() const { return camera_; }
  const std::string& BoardName() const { return boardName_; }
  bool VersionComparisonFlag() const { return versionFlag_; }
  const CUpdatePackage& Package() const { return package_; }
  ReportQueue& Reports() { return reports_; }

  // The application callback (user data: the CNextDlg).
  static void Callback(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                       void* userData);
  // Positive when the package version p is newer than the device version d.
  static int CompareDevice(const char* p, const char* d, bool versionFlag);
  // The package file the board CPU version text picks.
  static const char* PackageFileFor(const char* cpuVersion);
  // The behaviour mode from the ini value: 1 to 4 pass, any other becomes 0.
  static int32_t BehaviorMode(int32_t iniValue);
  // The error's name for the log, "error" for a code without one.
  static std::string ErrorName(int32_t code);
  // The package entry's ini key in [NumOfRetryPackets], its log string and compared device (-1: none).
  static const char* RetryKey(int entry);

 private:
  bool OpenBoard();
  bool ComponentsFitTheirAreas() const;
  void Log(int32_t stringId);
  void LogRaw(const std::string& text);
  void StopInit(int32_t messageId);
  void Fail(tagCAM_ERROR error);
  bool Query(tagCAM_DEVICE_ID device, std::string& text);
  // The next report; false (with the failure shown) unless it is expected.
  bool Expect(int32_t expectedId, Report& report);
  std::string Text(int32_t id) const;

  CamDriver& driver_;
  UpdaterUi& ui_;
  NextDlgOptions options_;
  NextDlgState state_ = NextDlgState::Initialising;
  void* camera_ = nullptr;
  CUpdatePackage package_;
  std::string log_;
  std::string boardName_;
  std::string cpuVersion_;
  bool versionFlag_ = false;
  tagCAM_ERROR lastError_ = kCAM_NO_ERROR;
  ReportQueue reports_;
};

// CZQPCUpdateDlg: the alternate second step the program holds but never shows; only its state
// remains, which is the program's exit code (0).
class CZQPCUpdateDlg {
 public:
  static constexpr int kStateNone = 0;
  static constexpr int kStateCancelled = 1;
  static constexpr int kStateNoBoard = 2;
  int State() const { return state_; }
  // Enumerates the boards as the second step does: kStateNoBoard when none answers.
  void Initialize(CamDriver& driver);
  void OnCancel() { state_ = kStateCancelled; }

 private:
  int state_ = kStateNone;
};

// The read-back check: 1 when the board holds the record's data at its target's address (board
// kinds "ZQ11", "ZQ12" and "PCIF3" by name), 0 otherwise or for a target without an address.
int CheckReadBack(CamDriver& driver, void* camera, const std::string& boardName, const tagCAM_EST_UPDATE_DATA& record);

}  // namespace zq::updaters::moskel
