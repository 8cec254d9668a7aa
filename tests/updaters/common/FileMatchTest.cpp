// The wildcard file lookup: '*', '?', letters without regard to case, the first name in
// case-insensitive order, files only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UpdaterTestSupport.h"
#include "updaters/FileMatch.h"

namespace {

using zq::updaters::FindFirstMatchingFile;
using zq::updaters::MatchesWildcard;

// One wildcard check: the pattern, a name, and whether MatchesWildcard must accept the pair.
struct Case {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(FileMatch, Wildcards) {
  // '*' may match nothing ("TGM3.mcs"), and the whole name must match, so ".bak" fails. '?' stands
  // for exactly one character, so three or five digits fail. In "xxaxxbxxbc" the last '*' must
  // take "xxb" before the final 'c', and "xxaxxbxxcb" fails because the name must end in 'c'.
  const std::vector<Case> cases = {
      {"TGM3*.mcs", "TGM3-1_0102.mcs", true},
      {"TGM3*.mcs", "tgm3-1_0102.MCS", true},
      {"TGM3*.mcs", "TGM3.mcs", true},
      {"TGM3*.mcs", "TGM4-1_0102.mcs", false},
      {"TGM3*.mcs", "TGM3-1_0102.mcs.bak", false},
      {"PDIP-PDIP3-2_????.RBF", "PDIP-PDIP3-2_0101.rbf", true},
      {"PDIP-PDIP3-2_????.RBF", "PDIP-PDIP3-2_101.RBF", false},
      {"PDIP-PDIP3-2_????.RBF", "PDIP-PDIP3-2_01011.RBF", false},
      {"*", "", true},
      {"*a*b*c", "xxaxxbxxbc", true},
      {"*a*b*c", "xxaxxbxxcb", false},
      {"ZQ13Update-1.zq", "zq13update-1.ZQ", true},
      {"?", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(FileMatch, FirstFileInCaseInsensitiveOrder) {
  zq::test::ScopedTempDir folder;
  // These relative names, and the patterns below, are expected to refer to files inside folder.
  for (const char* name : {"TGM3-2_0200.mcs", "tgm3-1_0300.MCS", "TGM3-1_0102.mcs", "other.mcs"}) {
    zq::test::WriteTextFile(folder.File(name), name);
  }
  std::filesystem::create_directory(folder.File("TGM3-0_dir.mcs"));  // a folder is not a file
  // Three files match. "TGM3-1_0102.mcs" comes first without regard to case, ahead of
  // "tgm3-1_0300.MCS" and "TGM3-2_0200.mcs". The folder "TGM3-0_dir.mcs" would sort before all of
  // them but is skipped.
  EXPECT_EQ(FindFirstMatchingFile("TGM3*.mcs"), "TGM3-1_0102.mcs");
  EXPECT_EQ(FindFirstMatchingFile("TGM4*.mcs"), "");
  // The returned name keeps its case on disk, not the case of the pattern.
  EXPECT_EQ(FindFirstMatchingFile("OTHER.MCS"), "other.mcs");
  EXPECT_EQ(FindFirstMatchingFile(""), "");
  // A folder in the pattern, in either form; the path found keeps it.
  std::filesystem::create_directory(folder.File("sub"));
  zq::test::WriteTextFile(folder.File("sub/PNEEP_0102.TXT"), "0,515A\n");
  EXPECT_EQ(FindFirstMatchingFile("sub/PNEEP_*.TXT"), "sub/PNEEP_0102.TXT");
  // Backslash separators are accepted and come back as '/', with the leading "." kept.
  EXPECT_EQ(FindFirstMatchingFile(".\\sub\\pneep_????.txt"), "./sub/PNEEP_0102.TXT");
  EXPECT_EQ(FindFirstMatchingFile("missing/PNEEP_*.TXT"), "");
}

}  // namespace
