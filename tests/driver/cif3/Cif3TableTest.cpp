// The CIF3 function-enable table, cell by cell against the allowed-state lists written out here
// once more as text, and the software-trigger column.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "Cif3Support.h"
#include "cif3/Cif3Tables.h"
#include "driver/FunctionEnable.h"

namespace zq::driver::cif3test {
namespace {

// "states: ids" lines; every id not listed is refused everywhere.
const char* const kAllowedStates[] = {
    ("4 5 6 10: 49 51 53 55 57 61 72 73 75 76 77 78 79 80 81 82 83 85 86 87 88 89 90 91 92 93 94 97 98 99 100 "
     "101 102 103 126 127 128 129 131 132 133 134 135 136 137 146 147 149 150 164 165 181 182 197 198 203 204 "
     "205 206 210 212 213 229 230 231 237"),
    ("4 5 6: 23 25 27 31 37 40 41 42 43 46 47 48 104 105 106 107 108 109 111 112 113 114 115 116 117 119 120 "
     "121 122 123 124 125 162 163 166 167 169 173 174 196 200 201"),
    "4 5 6 7 10: 176 177 178 179 180 183 184 185 186 187 214 215 216",
    "1 2 4 10: 4 5 7 10 15 74 138 139 140 141 142 143",
    "4 10: 66 148 223 224 225 226 227 228 232 233 234",
    "1 2 4 5 6 10: 8 13 14 16 70 144 145 157 158",
    "4 5: 22 24 26 36 39 44 168 195 199",
    "4 5 10: 59 63 130 209 211 217 221 236",
    "2 4 5 6 10: 17 18 19 20 95 96 159",
    "4 5 6 7 8 10: 50 52 54 56 58 62 64",
    "4: 28 207 208 218",
    "2 4 10: 151 152 153 154",
    "1 2 4: 6 9 32",
    "5 6: 84 110 118",
    "1 2 4 5 6 7 10: 2 161",
    "5: 29 30",
    "1 2 4 6: 34 35",
    "6: 38 45",
    "4 5 7 8 10: 60 222",
    "7: 67 68",
    "1 2 3 4 5 6 7 10: 155 156",
    "1: 170 171",
    "0 1 2 3 4 5 6 7 10: 172 175",
    "1 2 4 9 10: 1",
    "1 2 4 5 6 7 8 10: 3",
    "0 1 2 4 5 6 10: 21",
    "1 2 4 5 6: 33",
    "4 5 6 8 10: 65",
    "4 7 10: 69",
    "1 2 4 7 8 10: 71",
    "2 4 5 6 7 10: 160",
    "4 5 6 8: 202",
    "4 8: 219",
    "4 7 8: 220",
    "10: 235",
};

// Builds every allowed (id, state) pair from kAllowedStates: the numbers before a line's colon are
// states, the numbers after it are ids, and each id is paired with each state, so "4 10: 66 148"
// gives (66,4), (66,10), (148,4) and (148,10); the set collapses any pair listed twice.
std::set<std::pair<int, int>> AllowedCells() {
  std::set<std::pair<int, int>> cells;
  for (const char* line : kAllowedStates) {
    const std::string text(line);
    const size_t colon = text.find(':');
    std::istringstream states(text.substr(0, colon));
    std::set<int> stateSet;
    // Reads integers until extraction fails, which ends the loop at the end of the substring.
    for (int s; states >> s;) stateSet.insert(s);
    std::istringstream ids(text.substr(colon + 1));
    for (int id; ids >> id;) {
      for (int s : stateSet) cells.insert({id, s});
    }
  }
  return cells;
}

// Every id below kFunctionIdCount is checked in every state below kCameraStateCount, so a table
// cell that is 1 but not listed fails just as a listed cell that is 0 does.
TEST(Cif3FunctionEnableTest, EveryCellOfTheTable) {
  const std::set<std::pair<int, int>> allowed = AllowedCells();
  for (int id = 0; id < kFunctionIdCount; ++id) {
    for (int state = 0; state < kCameraStateCount; ++state) {
      // Id 66 sits on the "4 10" line, so (66, 10) expects 1 and (66, 5) expects 0.
      const int expected = allowed.count({id, state}) != 0 ? 1 : 0;
      EXPECT_EQ(zq::cif3::FuncEnableTableCIF3(id, state), expected) << "id " << id << " state " << state;
    }
  }
  // An id past the last one, a negative id and a state past the last one must each answer 0.
  EXPECT_EQ(zq::cif3::FuncEnableTableCIF3(238, 4), 0);
  EXPECT_EQ(zq::cif3::FuncEnableTableCIF3(-1, 4), 0);
  EXPECT_EQ(zq::cif3::FuncEnableTableCIF3(4, 11), 0);
}

// Id 22 is listed for states 4 and 5 only and id 66 for states 4 and 10, so once the request is
// set the idle answers follow column 10: 22 drops to 0 while 66 stays 1.
TEST(Cif3FunctionEnableTest, SoftwareTriggerReadsColumnTenInStateFour) {
  OpenCIF3 camera;
  camera.SetState(kCamStateIdle);
  EXPECT_EQ(camera.GetFuncEnable(22, kCamStateIdle), 1);
  EXPECT_EQ(camera.GetFuncEnable(66, kCamStateIdle), 1);
  camera.SetSWTriggerRequest(true);
  EXPECT_EQ(camera.GetFuncEnable(22, kCamStateIdle), 0);
  EXPECT_EQ(camera.GetFuncEnable(66, kCamStateIdle), 1);
  EXPECT_EQ(camera.GetFuncEnable(22, kCamStateLiveView), 1);  // other states keep their column
}

TEST(Cif3FunctionEnableTest, AfterDefectDetectionOnlyDeleteIsAllowed) {
  OpenCIF3 camera;
  // Reporting pixel-defect detection done moves the camera into kCamStateDefectsDetected, which
  // the next line checks.
  ASSERT_EQ(camera.SetDetectAndSetPixelDefectsDone(1), 1);
  EXPECT_EQ(camera.State(), kCamStateDefectsDetected);
  for (int id = 0; id < kFunctionIdCount; ++id) {
    // In that state kFuncDeleteCamera is the one id answering 1.
    EXPECT_EQ(camera.GetFuncEnable(id, kCamStateDefectsDetected), id == kFuncDeleteCamera ? 1 : 0) << id;
  }
}

TEST(Cif3FunctionEnableTest, ConstructionDefaults) {
  OpenCIF3 camera;
  EXPECT_EQ(camera.State(), kCamStatePoweredOff);
  // The shift is 4 on a fresh object, before any initialisation.
  EXPECT_EQ(camera.m_siaShiftBits, 4);
  EXPECT_NE(camera.RawProcManager(), nullptr);
  EXPECT_NE(camera.ImageInfo2(), nullptr);
  char type[32] = {};
  // GetTypeID copies the type name into the caller's 32-byte buffer and returns 1 on success.
  ASSERT_EQ(camera.GetTypeID(type, sizeof(type)), 1);
  EXPECT_STREQ(type, "CCameraZQ13");
}

}  // namespace
}  // namespace zq::driver::cif3test
