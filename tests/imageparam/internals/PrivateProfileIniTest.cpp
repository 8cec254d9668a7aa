// The ini wrapper: lists, integers, doubles and strings, without a path, and under a locale
// whose decimal mark is a comma.
#include <clocale>
#include <cstdlib>

#include "LumbrelTestSupport.h"
#include "ini/PrivateProfileIni.h"

namespace zq::test {
namespace {

using lumbrel::CPrivateProfileIni;

// Each test starts from a simulator ini holding these keys; SetPath with no argument must find the
// file that IniPath names.
class PrivateProfileIniTest : public LumbrelIniTest {
 protected:
  void SetUp() override {
    WriteSimulatorIni(
        "List=12,0x10,-3\nTrailing=7,\nHalf=1.5\nSpaced= 0x1F , 010 "
        ",\nBig=4294967296,-4294967296,99999999999999999999\n"
        "Text=hello\nWord=abc\n");
    ASSERT_EQ(ini_.SetPath(), S_OK);
    ASSERT_EQ(ini_.Path(), IniPath());
  }
  CPrivateProfileIni ini_;
};

TEST_F(PrivateProfileIniTest, ListsNeedExactlyTheirCount) {
  struct Case {
    const char* key;
    std::vector<int32_t> defaults;
    HRESULT result;
    std::vector<int32_t> values;
  };
  // A list succeeds only when its comma-separated items number exactly the count asked for;
  // otherwise it fails and out receives the defaults. A trailing comma counts an empty item read
  // as 0, 010 reads as 8, and a non-numeric item reads as 0 with S_OK.
  const Case cases[] = {
      {"List", {1, 2, 3}, S_OK, {12, 16, -3}},
      {"List", {1, 2, 3, 4}, E_FAIL, {1, 2, 3, 4}},
      {"List", {1, 2}, E_FAIL, {1, 2}},
      {"Trailing", {5, 5}, S_OK, {7, 0}},
      {"Spaced", {5, 5, 5}, S_OK, {31, 8, 0}},
      {"Big", {5, 5, 5}, S_OK, {-1, -1, -1}},  // beyond 32 bits saturates
      {"Word", {9}, S_OK, {0}},
      {"Missing", {4, 5}, E_FAIL, {4, 5}},
  };
  for (const Case& c : cases) {
    // Filled with 77 so any entry the reader leaves unwritten shows.
    std::vector<int32_t> out(c.defaults.size(), 77);
    EXPECT_EQ(ini_.ReadIntList("Simulator", c.key, c.defaults.data(), out.data(), static_cast<uint32_t>(out.size())),
              c.result)
        << c.key << " " << c.defaults.size();
    EXPECT_EQ(out, c.values) << c.key << " " << c.defaults.size();
  }
  int32_t one = 0;
  // A zero count or a null section is refused.
  EXPECT_EQ(ini_.ReadIntList("Simulator", "List", &one, &one, 0), E_INVALIDARG);
  EXPECT_EQ(ini_.ReadIntList(nullptr, "List", &one, &one, 1), E_INVALIDARG);
}

TEST_F(PrivateProfileIniTest, IntegersDoublesAndStrings) {
  int32_t number = 0;
  EXPECT_EQ(ini_.ReadInt("Simulator", "Missing", 42, &number), S_OK);
  EXPECT_EQ(number, 42);
  // ReadInt2 takes the first item of the spaced list, 0x1F, which is 31.
  EXPECT_EQ(ini_.ReadInt2("Simulator", "Spaced", 1, &number), S_OK);
  EXPECT_EQ(number, 31);
  // Even a refused read leaves the default in the out value.
  EXPECT_EQ(ini_.ReadInt("Simulator", nullptr, 5, &number), E_INVALIDARG);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(ini_.ReadInt("Simulator", "x", 5, nullptr), E_INVALIDARG);
  double value = 0;
  EXPECT_EQ(ini_.ReadDouble("Simulator", "Half", 2.0, &value), S_OK);
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(ini_.ReadDouble("Simulator", "Missing", 2.0, &value), S_OK);
  EXPECT_EQ(value, 2.0);
  // A non-numeric double falls back to its default with S_OK, unlike the list reader, which gives
  // 0.
  EXPECT_EQ(ini_.ReadDouble("Simulator", "Word", 2.5, &value), S_OK);
  EXPECT_EQ(value, 2.5);
  char text[4] = {};
  // Four bytes hold three characters and the terminator, so hello is cut to hel.
  EXPECT_EQ(ini_.ReadString("Simulator", "Text", "", text, sizeof(text)), S_OK);
  EXPECT_STREQ(text, "hel");
  EXPECT_EQ(ini_.ReadString("Simulator", "Text", "", text, 0), E_INVALIDARG);
  EXPECT_EQ(ini_.Unnamed(), E_FAIL);
}

TEST_F(PrivateProfileIniTest, WritesReadBack) {
  EXPECT_EQ(ini_.WriteInt("Simulator", "Written", -12), S_OK);
  EXPECT_EQ(ini_.WriteDouble("Simulator", "Ratio", 0.25), S_OK);
  int32_t number = 0;
  double value = 0;
  EXPECT_EQ(ini_.ReadInt("Simulator", "Written", 0, &number), S_OK);
  EXPECT_EQ(ini_.ReadDouble("Simulator", "Ratio", 0, &value), S_OK);
  EXPECT_EQ(number, -12);
  EXPECT_EQ(value, 0.25);
  // Doubles are written with six decimal places.
  EXPECT_NE(ReadTextFile(IniPath()).find("Ratio=0.250000"), std::string::npos);
  EXPECT_EQ(ini_.WriteString("Simulator", nullptr, "x"), E_INVALIDARG);
}

// Without SetPath, ReadInt fails but still writes its default, ReadString and ReadDouble refuse
// with E_INVALIDARG, and ReadIntList fails without touching its output.
TEST(PrivateProfileIniNoPathTest, ReadersKeepTheirDefaults) {
  CPrivateProfileIni ini;
  int32_t number = 0;
  EXPECT_EQ(ini.ReadInt("Simulator", "Any", 9, &number), E_FAIL);
  EXPECT_EQ(number, 9);
  char text[8] = {};
  EXPECT_EQ(ini.ReadString("Simulator", "Any", "d", text, sizeof(text)), E_INVALIDARG);
  double value = 0;
  EXPECT_EQ(ini.ReadDouble("Simulator", "Any", 3.0, &value), E_INVALIDARG);
  EXPECT_EQ(value, 3.0);
  int32_t list[2] = {7, 7};
  const int32_t defaults[2] = {1, 2};
  EXPECT_EQ(ini.ReadIntList("Simulator", "Any", defaults, list, 2), E_FAIL);
  EXPECT_EQ(list[0], 7);  // nothing written
  EXPECT_EQ(ini.WriteInt("Simulator", "Any", 1), E_FAIL);
}

// A locale whose decimal mark is a comma, built into a private folder (the machine need not
// have it installed).
TEST_F(PrivateProfileIniTest, NumbersIgnoreTheLocale) {
  const std::string locales = dir_.File("locales");
  const std::string command =
      "mkdir -p '" + locales + "' && localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
  (void)std::system(command.c_str());  // warnings give a nonzero status; setlocale tells
  ::setenv("LOCPATH", locales.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not available";
  double value = 0;
  EXPECT_EQ(ini_.ReadDouble("Simulator", "Half", 2.0, &value), S_OK);
  // The value still parses with a dot under the comma locale.
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(ini_.ReadDouble("Simulator", "Missing", 2.25, &value), S_OK);
  EXPECT_EQ(value, 2.25);
  EXPECT_EQ(ini_.WriteDouble("Simulator", "Ratio", 0.5), S_OK);
  // Writing also keeps the dot whatever the locale.
  EXPECT_NE(ReadTextFile(IniPath()).find("Ratio=0.500000"), std::string::npos);
  // Restores the C locale so later tests in the process are not affected.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace zq::test
