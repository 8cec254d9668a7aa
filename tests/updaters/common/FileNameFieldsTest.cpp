// The file-name fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updaters/FileNameFields.h"

namespace {

// The expected prefix, kind and version for one file name.
struct Case {
  std::string name;
  std::string prefix;
  std::string kind;
  std::string version;
};

TEST(FileNameFields, Cases) {
  // 120 characters, longer than the 99 the fields are expected to be cut to.
  const std::string longName(120, 'A');
  // From these cases: the prefix runs to the first '-' (else the whole name), the kind runs from
  // there to the next '-' or '_', and the version is up to four characters after the first '_'. A
  // '-' or '_' as the last character is not taken as a separator, as "TGM3-" and "TGM3_" show.
  const std::vector<Case> cases = {
      {"TGM3-1_0102.mcs", "TGM3", "1", "0102"},
      {"PCICPU-PN_0105.mot", "PCICPU", "PN", "0105"},
      {"PDIP-PDIP3-2_0101.RBF", "PDIP", "PDIP3", "0101"},
      {"plain.mot", "plain.mot", "", ""},
      {"TGM3-", "TGM3", "", ""},         // '-' as the last character is not searched
      {"TGM3_", "TGM3_", "", ""},        // nor is '_'
      {"TGM3-1_01", "TGM3", "1", "01"},  // version cut short by the end of the name
      {"A_B-C", "A_B", "C", "B-C"},
      {"", "", "", ""},
      {longName, std::string(99, 'A'), "", ""},
      {"X-" + longName, "X", std::string(99, 'A'), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetNamePrefix(c.name.c_str()), c.prefix) << c.name;
    EXPECT_EQ(GetNameKind(c.name.c_str()), c.kind) << c.name;
    EXPECT_EQ(GetNameVersion(c.name.c_str()), c.version) << c.name;
  }
  // A null name gives empty strings for all three fields.
  EXPECT_EQ(GetNamePrefix(nullptr), "");
  EXPECT_EQ(GetNameKind(nullptr), "");
  EXPECT_EQ(GetNameVersion(nullptr), "");
}

}  // namespace
