// The parameter-file loader: key table, value parsing, line pieces, line ends and bad files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "NoiseReductionParam.h"
#include "testsupport/TempDir.h"

namespace {

using nostrid::CNoiseReductionParam;
using nostrid::NrVarnParam;

// Binary mode writes "\r\n" and raw bytes as given, so the loader sees them unchanged.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The set a file's text gives.
NrVarnParam Loaded(const std::string& text, HRESULT* result = nullptr) {
  // Each call gets its own temporary folder. The result is copied out before the folder and loader
  // go away.
  zq::test::ScopedTempDir dir;
  const std::string path = dir.File("nr.txt");
  WriteFile(path, text);
  CNoiseReductionParam param;
  const HRESULT hr = param.Load(path.c_str());
  if (result != nullptr) *result = hr;
  // Every case expects S_OK, the empty file included.
  EXPECT_EQ(hr, S_OK);
  return *param.Param();
}

// Compares every byte against a cleared set, so a key that wrote anywhere in the struct is caught.
bool AllZero(const NrVarnParam& p) {
  NrVarnParam zero;
  nostrid::ClearParam(&zero);
  return std::memcmp(&p, &zero, sizeof(p)) == 0;
}

TEST(ParameterFileTest, KeysFillTheirFields) {
  struct Case {
    const char* text;
    bool (*holds)(const NrVarnParam&);
  };
  // The expectations pin down the parser. Only digits and a minus sign count, so 1.5 reads 15,
  // 0x10 reads 10 and 1-0 reads -10. Values are cut to the field width: 258 in an int8_t field
  // reads 2 and 300 reads 44. Spaces and tabs inside a key are dropped, keys are case-sensitive,
  // and a later line for the same key overwrites only the entries it gives.
  const Case cases[] = {
      {"stageNum = 2\n", [](const NrVarnParam& p) { return p.cStageNum == 2; }},
      {"stageNum=2\n", [](const NrVarnParam& p) { return p.cStageNum == 2; }},
      {"\tstage Num\t=\t3 , 9\n", [](const NrVarnParam& p) { return p.cStageNum == 3; }},
      {"adpcMode=258\n", [](const NrVarnParam& p) { return p.cAdpcMode == 2; }},
      {"pKerSize=5,5,3\n",
       [](const NrVarnParam& p) {
         // Checking cKerSize[3] shows that entries past the given values stay cleared.
         return p.cKerSize[0] == 5 && p.cKerSize[1] == 5 && p.cKerSize[2] == 3 && p.cKerSize[3] == 0;
       }},
      {"pNrMdlY[1]=1,2,3,4,5,6,7,8,9\n",
       [](const NrVarnParam& p) {
         // The index in brackets selects the stage row, so row 0 must stay untouched.
         for (int i = 0; i < 9; ++i)
           if (p.sNrMdlY[1][i] != i + 1 || p.sNrMdlY[0][i] != 0) return false;
         return true;
       }},
      {"pCffc[5]=36,24,16,6,4,1\n", [](const NrVarnParam& p) { return p.cCffc[5][0] == 36 && p.cCffc[5][5] == 1; }},
      {"pCrThY=-1\n", [](const NrVarnParam& p) { return static_cast<uint16_t>(p.sCrThY[0]) == 0xFFFF; }},
      {"pVarThY=1.5\n", [](const NrVarnParam& p) { return p.sVarThY[0] == 15; }},
      {"pVarThY=0x10\n", [](const NrVarnParam& p) { return p.sVarThY[0] == 10; }},
      {"pVarThY=1-0\n", [](const NrVarnParam& p) { return p.sVarThY[0] == -10; }},
      {"pOrGainCr=70000\n",
       [](const NrVarnParam& p) { return p.sOrGainCr[0] == static_cast<int16_t>(70000 & 0xFFFF); }},
      {"pCsFlgCb=300,1\n", [](const NrVarnParam& p) { return p.cCsFlgCb[0] == 44 && p.cCsFlgCb[1] == 1; }},
      {"StageNum=2\nsVarThY=10\n", [](const NrVarnParam& p) { return AllZero(p); }},
      {"; a comment\n[heading]\npVarThCr\n", [](const NrVarnParam& p) { return AllZero(p); }},
      {"pNrGainY=1,2\npNrGainY=7\n", [](const NrVarnParam& p) { return p.sNrGainY[0] == 7 && p.sNrGainY[1] == 2; }},
      // A value without digits leaves its entry; values past the field's entries are ignored.
      {"pSmtThY=1,2,3\npSmtThY=,,9,\n",
       [](const NrVarnParam& p) { return p.sSmtThY[0] == 1 && p.sSmtThY[1] == 2 && p.sSmtThY[2] == 9; }},
      {"pKerSize=3,3,3,3,3,3,5,5,5,5\n",
       [](const NrVarnParam& p) { return p.cKerSize[5] == 3 && p.cOriFlgY[0] == 0 && p.cSmtFlgY[0] == 0; }},
      {"pNrMdlCr[5]=1,1,1,1,1,1,1,1,1,7,7\n",
       [](const NrVarnParam& p) { return p.sNrMdlCr[5][8] == 1 && p.sNrLvlGainY[0] == 0; }},
      {"stageNum=\n", [](const NrVarnParam& p) { return AllZero(p); }},
      // CRLF lines read like LF lines.
      {"stageNum=2\r\npKerSize=5,3\r\n",
       [](const NrVarnParam& p) { return p.cStageNum == 2 && p.cKerSize[0] == 5 && p.cKerSize[1] == 3; }},
  };
  // The failing case's text is printed with the failure.
  for (const Case& c : cases) EXPECT_TRUE(c.holds(Loaded(c.text))) << c.text;
}

TEST(ParameterFileTest, EveryKeyIsKnown) {
  // Each key alone with the value 1 in every entry changes exactly its own bytes.
  for (const nostrid::NrParamKey& key : nostrid::NrParamKeys()) {
    NrVarnParam p;
    nostrid::ClearParam(&p);
    // Nine values cover the widest field; any extra values are ignored.
    nostrid::ApplyParamLine(std::string(key.key) + "=1,1,1,1,1,1,1,1,1", &p);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    for (size_t i = 0; i < sizeof(p); ++i) {
      const bool inside = i >= key.offset && i < key.offset + size_t{key.entryBytes} * key.entries;
      // With value 1, only the first byte of each entry is 1, which assumes a little-endian host.
      // When i is below offset the subtraction wraps, but inside is then false.
      const bool lowByte = (i - key.offset) % key.entryBytes == 0;
      ASSERT_EQ(bytes[i], inside && lowByte ? 1 : 0) << key.key << " byte " << i;
    }
  }
  EXPECT_EQ(nostrid::NrParamKeys().size(), 75u);
}

TEST(ParameterFileTest, LongLinesAreReadInPieces) {
  // 280 characters: the first 255 are one line, the last 25 another.
  std::string line = "pVarThY=1,2";
  // Padding to exactly 255 characters makes the tail start a new piece.
  line += std::string(255 - line.size(), ' ');
  const std::string tail = "pVarThCb=4" + std::string(15, ' ');
  ASSERT_EQ(line.size() + tail.size(), 280u);
  const NrVarnParam p = Loaded(line + tail + "\n");
  EXPECT_EQ(p.sVarThY[1], 2);
  EXPECT_EQ(p.sVarThCb[0], 4);
}

TEST(ParameterFileTest, BadFilesAndOddContent) {
  CNoiseReductionParam param;
  EXPECT_EQ(param.Load(nullptr), E_INVALIDARG);
  zq::test::ScopedTempDir dir;
  EXPECT_EQ(param.Load(dir.File("missing.txt").c_str()), E_INVALIDARG);
  // All three failures return E_INVALIDARG and leave the set cleared, as the next line checks.
  EXPECT_EQ(param.Load(dir.Path().c_str()), E_INVALIDARG);  // a folder cannot be read
  EXPECT_TRUE(AllZero(*param.Param()));
  // An empty file loads with S_OK and sets nothing.
  EXPECT_TRUE(AllZero(Loaded("")));
  // Binary bytes around the keys, and a file cut in the middle of a line.
  std::string binary("\x01\xff\x00\x7f\n", 5);
  binary += "stageNum=3\n";
  binary += std::string("\x00\x00zz\xfe\n", 6);
  // The last line has no newline and ends with a comma, yet both of its values are applied.
  binary += "pKerSize=5,5,";
  const NrVarnParam p = Loaded(binary);
  EXPECT_EQ(p.cStageNum, 3);
  EXPECT_EQ(p.cKerSize[0], 5);
  EXPECT_EQ(p.cKerSize[1], 5);
}

}  // namespace
