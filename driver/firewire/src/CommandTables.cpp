// The fixed tables of the FireWire camera objects (see CommandTables.h). The permission table is
// generated from its patterns, so each pattern is stated once.
#include "firewire/CommandTables.h"

#include <initializer_list>

namespace {

// One row of the permission table, with one 0/1 flag per camera state; the same flags are copied
// to every command the row names.
struct PermissionPattern {
  std::array<uint8_t, kFwCameraStates> allowed;  // uninitialised, initialising, idle, movie, still
  std::initializer_list<int32_t> commands;       // empty: every command not named by another row
};

// Copies each pattern's flags into the row of every command it names and marks that row, then
// gives each unmarked row the shared `others` flags. Patterns are applied in order, so a command
// named twice would keep the later pattern's flags. Every named command must be below
// kFwCommandCount, because it is used directly as an index.
FwPermissionTable MakePermissions() {
  const PermissionPattern patterns[] = {
      {{1, 0, 1, 0, 0},
       {DELETE_CAMERA, INIT_CAMERA, ON_REGISTEREDCALLBACK, REGISTER_CALLBACK, GET_REGISTEREDCALLBACK, SET_TIMEOUT,
        GET_TIMEOUT}},
      {{1, 0, 1, 1, 1}, {SET_LASTERROR, GET_LASTERROR}},
      {{1, 0, 1, 1, 0}, {SET_CAMERADEBUGREG, GET_CAMERADEBUGREG}},
      {{0, 0, 1, 1, 1}, {GET_IMAGE_PIXELSIZE}},
      {{0, 0, 1, 0, 0}, {SET_IP_IMAGETRANSFER, START_LV, CAPTURE_SIA}},
      {{0, 0, 0, 1, 0}, {SET_WB_GAIN_OTWB, CONTINUE_LV, STOP_LV, CONTINUE_REC, STOP_REC}},
  };
  // Commands that no pattern names are allowed only in the idle and movie states. START_REC, for
  // example, lands here; FwCommandAllowed then adds its recording check.
  const std::array<uint8_t, kFwCameraStates> others{0, 0, 1, 1, 0};
  FwPermissionTable table{};
  std::array<bool, kFwCommandCount> named{};
  for (const PermissionPattern& pattern : patterns) {
    for (int32_t command : pattern.commands) {
      table[static_cast<size_t>(command)] = pattern.allowed;
      named[static_cast<size_t>(command)] = true;
    }
  }
  // This runs only after all patterns are applied, so the named rows are already marked and only
  // the rest are filled.
  for (size_t command = 0; command < table.size(); ++command) {
    if (!named[command]) table[command] = others;
  }
  return table;
}

// The position of a command in this array is its row in FwExposureTable. Both the builder and
// FwExposureCommandAllowed index by position, so the two stay aligned however the list is ordered.
constexpr std::array<int32_t, 16> kExposureCommands{SET_EXP_AESHUTTERSPEED,
                                                    GET_EXP_AESHUTTERSPEED,
                                                    SET_EXP_ISO,
                                                    GET_EXP_ISO,
                                                    SET_EXP_MANUALSHUTTERSPEED,
                                                    GET_EXP_MANUALSHUTTERSPEED,
                                                    SET_EXP_MODE,
                                                    GET_EXP_MODE,
                                                    SET_AE_ADJUSTMENT,
                                                    GET_AE_ADJUSTMENT,
                                                    SET_AE_LOCK,
                                                    GET_AE_LOCK,
                                                    SET_AE_MODE,
                                                    GET_AE_MODE,
                                                    GET_AE_REGION,
                                                    SET_AE_REGION};

// Each row holds three flags, one per exposure state 0..2, chosen by the command. The manual
// shutter pair is allowed only in state 0. The AE shutter and lock pairs are allowed in states 1
// and 2. SET_EXP_MODE and SET_AE_MODE are allowed in 0 and 1, and every other listed command in
// all three states.
FwExposureTable MakeExposurePermissions() {
  FwExposureTable table{};
  for (size_t row = 0; row < kExposureCommands.size(); ++row) {
    switch (kExposureCommands[row]) {
      case SET_EXP_AESHUTTERSPEED:
      case GET_EXP_AESHUTTERSPEED:
      case SET_AE_LOCK:
      case GET_AE_LOCK:
        table[row] = {0, 1, 1};
        break;
      case SET_EXP_MANUALSHUTTERSPEED:
      case GET_EXP_MANUALSHUTTERSPEED:
        table[row] = {1, 0, 0};
        break;
      case SET_EXP_MODE:
      case SET_AE_MODE:
        table[row] = {1, 1, 0};
        break;
      default:
        table[row] = {1, 1, 1};
        break;
    }
  }
  return table;
}

// There are 53 exposure times in seconds, strictly ascending from 1/20000 to 8/1. Some are written
// with a numerator of 10 or more, such as 10/125 = 0.08 or 13/10 = 1.3. LookupShutterSpeed's
// search relies on this order.
constexpr std::array<FwFraction, kFwShutterEntries> kShutterTable{{
    {1, 20000}, {1, 15000}, {1, 12500}, {1, 10000}, {1, 8000}, {1, 6400}, {1, 5000}, {1, 4000}, {1, 3200},
    {1, 2500},  {1, 2000},  {1, 1600},  {1, 1250},  {1, 1000}, {1, 800},  {1, 640},  {1, 500},  {1, 400},
    {1, 320},   {1, 250},   {1, 200},   {1, 160},   {1, 125},  {1, 100},  {1, 80},   {1, 60},   {1, 50},
    {1, 40},    {1, 30},    {1, 25},    {1, 20},    {1, 15},   {10, 125}, {1, 10},   {1, 8},    {1, 6},
    {1, 5},     {1, 4},     {1, 3},     {10, 25},   {1, 2},    {10, 15},  {10, 13},  {1, 1},    {13, 10},
    {15, 10},   {2, 1},     {25, 10},   {3, 1},     {4, 1},    {5, 1},    {6, 1},    {8, 1},
}};

// Returns the entry's time as a double, for example index 26 → 1/50 = 0.02. The index must be
// within 0..52.
double ValueOf(int index) {
  const FwFraction& f = kShutterTable[static_cast<size_t>(index)];
  return static_cast<double>(f.numerator) / static_cast<double>(f.denominator);
}

}  // namespace

// The table is built once, on the first call, as a function-local static and is then shared
// read-only.
const FwPermissionTable& FwCommandPermissions() {
  static const FwPermissionTable table = MakePermissions();
  return table;
}

const FwExposureTable& FwExposurePermissions() {
  static const FwExposureTable table = MakeExposurePermissions();
  return table;
}

const std::array<int32_t, 16>& FwExposureCommands() { return kExposureCommands; }

const std::array<FwFraction, kFwShutterEntries>& FwShutterTable() { return kShutterTable; }

// Rejects a command or state outside its table, then reads the state flag. Finally it applies the
// recording rule: the size, binning and START_REC commands need recording to be off, while
// CONTINUE_REC and STOP_REC need it on. So STOP_REC in the movie state returns TRUE only while
// recording.
BOOL FwCommandAllowed(int32_t command, int32_t cameraState, bool recording) {
  if (command < 0 || command >= kFwCommandCount || cameraState < 0 || cameraState >= kFwCameraStates) return FALSE;
  if (FwCommandPermissions()[static_cast<size_t>(command)][static_cast<size_t>(cameraState)] != 1) return FALSE;
  switch (command) {
    case SET_LV_IMAGESIZE:
    case SET_LV_BINNINGMODE:
    case SET_REC_IMAGESIZE:
    case SET_REC_BINNINGMODE:
    case START_REC:
      return recording ? FALSE : TRUE;
    case CONTINUE_REC:
    case STOP_REC:
      return recording ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

// The state must be 0..2, matching the three columns. A command not in the 16-entry list gives
// FALSE, and otherwise the row's 0/1 flag is returned.
BOOL FwExposureCommandAllowed(int32_t command, int32_t exposureState) {
  if (exposureState < 0 || exposureState > 2) return FALSE;
  for (size_t row = 0; row < kExposureCommands.size(); ++row) {
    if (kExposureCommands[row] == command) return FwExposurePermissions()[row][static_cast<size_t>(exposureState)];
  }
  return FALSE;
}

// Picks the entry nearest to x, using the midpoints between neighbours as boundaries; a value
// exactly on a midpoint goes to the longer time. The values 5e-5 and 8.0 are the first and last
// entries, and clamping to them keeps the search's neighbours in range.
void LookupShutterSpeed(double x, FwFraction* out) {
  if (out == nullptr) return;
  if (x <= 5e-5) {
    *out = kShutterTable.front();
    return;
  }
  if (x >= 8.0) {
    *out = kShutterTable.back();
    return;
  }
  int lo = 0;
  int hi = kFwShutterEntries - 1;
  // The search starts in the middle of 0..52, at 1/50. For x = 0.021 the bounds are (1/60+1/50)/2
  // ≈ 0.0183 and (1/50+1/40)/2 = 0.0225, so 1/50 is returned at once.
  int mid = 26;
  while (mid != hi) {
    const double lower = (ValueOf(mid - 1) + ValueOf(mid)) * 0.5;
    const double upper = (ValueOf(mid) + ValueOf(mid + 1)) * 0.5;
    if (lower <= x && x < upper) {
      *out = kShutterTable[static_cast<size_t>(mid)];
      return;
    }
    if (x >= upper) {
      lo = mid;
    } else {
      hi = mid;
    }
    mid = (lo + hi) / 2;
    // This stops once lo and hi are adjacent, before mid-1 can reach -1 or mid+1 can pass the end.
    // For example, with x = 7 the search ends at lo = 51 (6 s) and hi = 52. Since 7 is not below
    // (6+8)/2, the result is 8/1.
    if (mid == lo) break;
  }
  *out = x < (ValueOf(lo) + ValueOf(hi)) * 0.5 ? kShutterTable[static_cast<size_t>(lo)]
                                               : kShutterTable[static_cast<size_t>(hi)];
}
