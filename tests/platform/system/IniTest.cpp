/*
 * Checks the INI layer, which mirrors the Windows private-profile calls: value lookups, key and
 * section lists, integers, in-place edits and deletions. Relative names resolve inside the
 * ScopedTempDir, as the directory counts show. Reads go through a cache. Several tests therefore
 * change a file from outside, from another thread or from another process, and expect the next
 * read to see the change. Writes must keep a file's line endings, byte order mark, mode and
 * untouched lines, and leave the old file whole when they fail. IniKeyWatch and ClearIniCache are
 * held to the same answers as the plain reads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ini.h"
#include "testsupport/TempDir.h"

namespace zq::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::ScopedTempDir;
using test::WriteTextFile;

std::string Get(const char* section, const char* key, const char* defaultValue, const std::string& path) {
  char out[256];
  // The count is dropped. Values longer than 255 bytes come back cut to fit out with its
  // terminator.
  GetPrivateProfileString(section, key, defaultValue, out, sizeof out, path.c_str());
  return out;
}

// The list form of GetPrivateProfileString, split at the terminators.
std::vector<std::string> SplitList(const char* buffer, uint32_t length) {
  std::vector<std::string> names;
  // For "A\0Bc\0" with length 5: at 0 gives "A", at 2 gives "Bc", and at 5 the loop stops. The
  // final extra terminator is never read.
  for (uint32_t at = 0; at < length;) {
    names.emplace_back(buffer + at);
    at += static_cast<uint32_t>(names.back().size()) + 1;
  }
  return names;
}

// prefix + n (built by appending: "literal" + std::string trips a false warning of GCC 12 at -O3).
std::string Numbered(const char* prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

constexpr const char* kSample =
    "; settings\n"
    "[General]\n"
    "Name = Alpha  \n"
    "name=Second\n"
    "Quoted = \"  spaced value  \"\n"
    "Single='x'\n"
    "Unbalanced=\"abc\n"
    "Empty=\n"
    "Equation=a=b\n"
    "not a key line\n"
    ";Commented=1\n"
    "[general]\n"
    "Other=1\n"
    "[ Second Section ]\n"
    "  Indented Key =  v2\t\n";

TEST(Ini, LookupsIgnoreCaseTrimAndUnquoteAndTheFirstMatchWins) {
  ScopedTempDir dir;
  WriteTextFile("a.ini", kSample);
  // Each lookup shows one rule. The first matching key beats name=Second, and trailing blanks go.
  // A balanced pair of quotes comes off while a lone quote stays, and the value runs from the
  // first '='. Only the first [general] section is searched. Section and key arguments are trimmed
  // before the case-free compare.
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"general", "NAME", "Alpha"},
      {"GENERAL", "quoted", "  spaced value  "},
      {"General", "Single", "x"},
      {"General", "Unbalanced", "\"abc"},
      {"General", "Empty", ""},
      {"General", "Equation", "a=b"},
      {"General", "Other", "dflt"},  // only in the second [general]
      {"General", ";Commented", "dflt"},
      {"General", "not a key line", "dflt"},
      {"second section", "INDENTED KEY", "v2"},
      {"  Second Section ", " Indented Key ", "v2"},
      {"Missing", "Name", "dflt"},
      {"General", "Missing", "dflt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.section, c.key, "dflt", "a.ini"), c.expected) << "[" << c.section << "] " << c.key;
  }
  EXPECT_EQ(ReadIniString(".\\a.ini", "GENERAL", "name"), "Alpha");
  // An absolute path reaches the same file, and the missing section gives the fallback.
  EXPECT_EQ(ReadIniString(dir.File("a.ini"), "x", "y", "fallback"), "fallback");
}

TEST(Ini, MissingFileOrBadArgumentsGiveTheDefault) {
  ScopedTempDir dir;
  EXPECT_EQ(Get("S", "K", "dflt", "missing.ini"), "dflt");
  // A null default reads as an empty string.
  EXPECT_EQ(Get("S", "K", nullptr, "missing.ini"), "");
  EXPECT_EQ(Get("S", "K", "dflt  \t", "missing.ini"), "dflt");  // the default loses trailing blanks
  char out[8] = "XXXXXXX";
  // A null path still copies the default and returns its length, 4.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", out, sizeof out, nullptr), 4u);
  EXPECT_STREQ(out, "dflt");
  // A null buffer receives nothing, and the count is 0.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", nullptr, 10, "missing.ini"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("S", "K", 5, nullptr), 5u);
  EXPECT_EQ(GetPrivateProfileInt(nullptr, "K", 5, "missing.ini"), 5u);
  // A directory with an .ini name is not read as a file, so lookups fall back to the default.
  fs::create_directory("folder.ini");
  EXPECT_EQ(Get("S", "K", "dflt", "folder.ini"), "dflt");
  EXPECT_TRUE(ReadIniSectionNames("missing.ini").empty());
}

TEST(Ini, ValueIsTruncatedToTheBufferAndTheCountReturned) {
  ScopedTempDir dir;
  WriteTextFile("a.ini", "[S]\nK=abcde\n");
  // The size counts the terminator. Size 6 holds "abcde" and its NUL, size 5 drops to "abcd" with
  // count 4, and size 1 leaves only the terminator.
  const struct {
    uint32_t size;
    const char* expected;
  } cases[] = {{7, "abcde"}, {6, "abcde"}, {5, "abcd"}, {2, "a"}, {1, ""}};
  for (const auto& c : cases) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    const uint32_t copied = GetPrivateProfileString("S", "K", "", out, c.size, "a.ini");
    EXPECT_EQ(copied, std::strlen(c.expected)) << "size " << c.size;
    EXPECT_STREQ(out, c.expected) << "size " << c.size;
    // out[size] stays 'X', which proves the copy never wrote past the size it was given.
    EXPECT_EQ(out[c.size], 'X') << "wrote past size " << c.size;
  }
  char untouched = 'X';
  // Size 0 writes nothing, not even a terminator.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", &untouched, 0, "a.ini"), 0u);
  EXPECT_EQ(untouched, 'X');
  // The default is cut the same way.
  char out[4];
  EXPECT_EQ(GetPrivateProfileString("S", "Missing", "defaults", out, sizeof out, "a.ini"), 3u);
  EXPECT_STREQ(out, "def");
}

TEST(Ini, SectionAndKeyListsAreDoubleTerminatedAndCutAsWindowsDoes) {
  ScopedTempDir dir;
  // Keys k1 and K2 come from the first [A]. The repeated k1=again and the repeated section [a] are
  // not listed again.
  WriteTextFile("a.ini", "[A]\nk1=1\nK2=2\nk1=again\n[Bc]\n[a]\nk3=3\n");
  // "A\0Bc\0" and a final terminator: 6 bytes.
  const struct {
    uint32_t size;
    uint32_t returned;
    std::string bytes;  // the start of the buffer
  } cases[] = {
      {16, 5, std::string("A\0Bc\0\0", 6)}, {6, 5, std::string("A\0Bc\0\0", 6)},  // exact fit
      {5, 3, std::string("A\0B\0\0", 5)},                                         // one short: cut, size - 2
      {3, 1, std::string("A\0\0", 3)},      {2, 0, std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    char out[20];
    std::memset(out, 'X', sizeof out);
    // A null section asks for section names, and the key and default are then ignored. At size 5,
    // one short of the 6 bytes, the list is cut to "A\0B\0" plus the final terminator, and the
    // count is 5 - 2 = 3.
    EXPECT_EQ(GetPrivateProfileString(nullptr, "ignored", "dflt", out, c.size, "a.ini"), c.returned)
        << "size " << c.size;
    EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << "size " << c.size;
    EXPECT_EQ(out[c.size], 'X') << "wrote past size " << c.size;
  }
  char one = 'X';
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, nullptr, &one, 1, "a.ini"), 0u);
  // Size 1 holds only a terminator, and the count is 0.
  EXPECT_EQ(one, '\0');

  char out[64];
  const uint32_t keys = GetPrivateProfileString("a", nullptr, "dflt", out, sizeof out, "a.ini");
  EXPECT_EQ(SplitList(out, keys), (std::vector<std::string>{"k1", "K2"}));
  // The list ends with an extra terminator after the last name.
  EXPECT_EQ(out[keys], '\0');
  std::memset(out, 'X', sizeof out);
  // A section without keys gives an empty list: count 0 and two terminators.
  EXPECT_EQ(GetPrivateProfileString("Bc", nullptr, "dflt", out, sizeof out, "a.ini"), 0u);
  EXPECT_EQ(std::string(out, 2), std::string("\0\0", 2));
  EXPECT_EQ(GetPrivateProfileString("Missing", nullptr, "dflt", out, sizeof out, "a.ini"), 0u);
  // The section names match the list form above, with [a] merged into A.
  EXPECT_EQ(ReadIniSectionNames("a.ini"), (std::vector<std::string>{"A", "Bc"}));
}

TEST(Ini, IntegersParseAsWindowsDoes) {
  ScopedTempDir dir;
  // Parsing skips leading blanks, takes an optional sign and a 0x or 0X prefix, and stops at the
  // first non-digit. "010" is decimal 10, not octal. A lone "0x", or a blank after the sign, gives
  // 0, and negative values wrap to their unsigned form.
  const struct {
    const char* value;
    uint32_t expected;
  } cases[] = {
      {"42", 42},
      {"  -17", static_cast<uint32_t>(-17)},
      {"+8", 8},
      {"0x1F", 31},
      {"0XfF", 255},
      {"-0x10", static_cast<uint32_t>(-16)},
      {"12abc", 12},
      {"7 8", 7},
      {"010", 10},
      {"abc", 0},
      {"0x", 0},
      {"0xg", 0},
      {"- 5", 0},
      {"\"5\"", 5},  // quotes come off first
      {"4294967295", 0xFFFFFFFFu},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"", 0xFFFFFFFDu},  // an empty value gives the default
  };
  std::string text = "[S]\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Keys k0, k1 and so on each hold one case's value, so one file serves every case.
    text.append(Numbered("k", static_cast<int>(i))).append("=").append(cases[i].value).append("\n");
  }
  WriteTextFile("a.ini", text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = Numbered("k", static_cast<int>(i));
    // The default -3 is 0xFFFFFFFD as unsigned. The empty value, the missing key and the missing
    // file all return it.
    EXPECT_EQ(GetPrivateProfileInt("S", key.c_str(), -3, "a.ini"), cases[i].expected) << cases[i].value;
  }
  EXPECT_EQ(GetPrivateProfileInt("S", "missing", -3, "a.ini"), 0xFFFFFFFDu);
  EXPECT_EQ(GetPrivateProfileInt("S", "k0", -3, "missing.ini"), 0xFFFFFFFDu);
  // k1 holds "  -17". ReadIniInt returns it signed and matches s and K1 without regard to case.
  EXPECT_EQ(ReadIniInt("a.ini", "s", "K1", 0), -17);
}

TEST(Ini, CrLfLinesAndAByteOrderMarkAreRead) {
  ScopedTempDir dir;
  // The byte order mark is skipped, so the first section is named First.
  WriteTextFile("a.ini", "\xEF\xBB\xBF[First]\r\nKey=Value\r\nNum = 12\r\n");
  EXPECT_EQ(Get("first", "key", "", "a.ini"), "Value");
  EXPECT_EQ(GetPrivateProfileInt("First", "Num", 0, "a.ini"), 12u);
  EXPECT_EQ(ReadIniSectionNames("a.ini"), (std::vector<std::string>{"First"}));
}

TEST(Ini, StrayCarriageReturnsReadTheSameBeforeAndAfterARewrite) {
  // Carriage returns that are not part of a line break, at the end of the file or inside it: a
  // write of another key rewrites the file and must not change what the value reads as.
  const char* const files[] = {
      "[S]\none=q\r\r",
      "[S]\none=q\r\r\ntwo=2\n",
      "[S]\r\none=q\r\r\r\n",
      "[S]\none=q\r",
  };
  for (const char* file : files) {
    ScopedTempDir dir;
    WriteTextFile("a.ini", file);
    EXPECT_EQ(Get("S", "one", "", "a.ini"), "q") << file;
    // A write to another section and then one to the same section each rewrite the file, and after
    // each the value must still read as q.
    ASSERT_TRUE(WriteIniString("a.ini", "FuzzSection", "FuzzKey", "x")) << file;
    EXPECT_EQ(Get("S", "one", "", "a.ini"), "q") << file;
    ASSERT_TRUE(WriteIniString("a.ini", "S", "added", "x")) << file;
    EXPECT_EQ(Get("S", "one", "", "a.ini"), "q") << file;
  }
}

TEST(Ini, AnEditByAnotherWriterIsSeenAtTheNextRead) {
  ScopedTempDir dir;
  // Same size every time and no pause: the modification time alone cannot tell them apart.
  for (int round = 0; round < 40; ++round) {
    const std::string value = std::to_string(round % 10);
    WriteTextFile("a.ini", "[S]\nK=" + value + "\n");
    // Each read must see that round's digit, although the file's size matches the previous write
    // and no time passes between writes.
    ASSERT_EQ(Get("S", "K", "", "a.ini"), value) << "round " << round;
  }
  fs::remove("a.ini");
  // Once the file is gone, reads give the default rather than the cached value.
  EXPECT_EQ(Get("S", "K", "gone", "a.ini"), "gone");
}

TEST(Ini, AnEditThatKeepsSizeAndModificationTimeIsStillSeen) {
  ScopedTempDir dir;
  WriteTextFile("a.ini", "[S]\nK=1\n");
  // An old file, so its cache entry is trusted on its stamp.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, "a.ini", old, 0), 0);
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "1");
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "1");
  // The new content has the same size and the old times are put back, so only the contents differ
  // from the cached read.
  WriteTextFile("a.ini", "[S]\nK=2\n");
  ASSERT_EQ(utimensat(AT_FDCWD, "a.ini", old, 0), 0);
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "2");
}

TEST(Ini, AnEditByAnotherProcessIsSeen) {
  ScopedTempDir dir;
  WriteTextFile("a.ini", "[S]\nK=parent\n");
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "parent");
  // After fork the child writes with its own copy of the library state, so the parent learns of
  // the change only through the file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // WritePrivateProfileString returns TRUE on success, and the child turns that into exit code
    // 0.
    _exit(WritePrivateProfileString("S", "K", "child!", "a.ini") == TRUE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "child!");
}

TEST(Ini, WriteCreatesTheFileAndReadsBack) {
  ScopedTempDir dir;
  // A new file gets the section header, then the key, with LF line ends.
  EXPECT_TRUE(WritePrivateProfileString("Main", "Key", "Value", ".\\new.ini"));
  EXPECT_EQ(ReadTextFile("new.ini"), "[Main]\nKey=Value\n");
  EXPECT_EQ(Get("main", "key", "", "new.ini"), "Value");
  EXPECT_TRUE(WriteIniString("new.ini", "Main", "Key", "  \"quoted\"  "));
  // Reading the written value trims the outer blanks and takes off the quotes, leaving quoted.
  EXPECT_EQ(Get("Main", "Key", "", "new.ini"), "quoted");
  // Nothing to delete: no file is made.
  EXPECT_TRUE(WritePrivateProfileString("Main", "Key", nullptr, "other.ini"));
  EXPECT_TRUE(WritePrivateProfileString("Main", nullptr, nullptr, "other.ini"));
  EXPECT_FALSE(fs::exists("other.ini"));
}

TEST(Ini, WriteBackChangesOnlyItsLinesAndKeepsCrLf) {
  ScopedTempDir dir;
  WriteTextFile("a.ini",
                "; header comment\r\n"
                "[One]\r\n"
                "Key = old value\r\n"
                "  odd line without equals\r\n"
                "Last=1\r\n"
                "\r\n"
                "; about Two\r\n"
                "[Two]\r\n"
                "X=1\r\n");
  ASSERT_EQ(chmod("a.ini", 0640), 0);
  // Section and key match without regard to case. The line keeps its own "Key = " spelling and
  // only the value changes.
  EXPECT_TRUE(WritePrivateProfileString("ONE", "KEY", "new", "a.ini"));
  // A new key goes after the section's last line with text, ahead of the blank line before the
  // comment and [Two].
  EXPECT_TRUE(WritePrivateProfileString("One", "Added", "2", "a.ini"));
  // A new section goes at the end after a blank line, with CRLF like the rest of the file.
  EXPECT_TRUE(WritePrivateProfileString("Three", "Y", "3", "a.ini"));
  EXPECT_EQ(ReadTextFile("a.ini"),
            "; header comment\r\n"
            "[One]\r\n"
            "Key = new\r\n"
            "  odd line without equals\r\n"
            "Last=1\r\n"
            "Added=2\r\n"
            "\r\n"
            "; about Two\r\n"
            "[Two]\r\n"
            "X=1\r\n"
            "\r\n"
            "[Three]\r\n"
            "Y=3\r\n");
  struct stat st {};
  ASSERT_EQ(stat("a.ini", &st), 0);
  // The rewrite keeps the file's mode, 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Ini, WriteKeepsLfAndTheByteOrderMark) {
  ScopedTempDir dir;
  // The last line has no newline, so it is ended before B is added, and the byte order mark stays
  // first.
  WriteTextFile("a.ini", "\xEF\xBB\xBF[S]\nA=1");
  EXPECT_TRUE(WritePrivateProfileString("S", "B", "2", "a.ini"));
  EXPECT_EQ(ReadTextFile("a.ini"), "\xEF\xBB\xBF[S]\nA=1\nB=2\n");
}

TEST(Ini, NullValueDeletesTheKeyAndNullKeyDeletesTheSection) {
  ScopedTempDir dir;
  WriteTextFile("a.ini",
                "[A]\n"
                "k=1\n"
                "other=2\n"
                "K=dup\n"
                "\n"
                "[B]\n"
                "; inside B\n"
                "b=1\n"
                "[C]\n"
                "c=1\n"
                "[b]\n"
                "b=2\n");
  // A null value removes every matching key in [A], both k=1 and K=dup.
  EXPECT_TRUE(WritePrivateProfileString("a", "K", nullptr, "a.ini"));
  EXPECT_EQ(Get("A", "k", "none", "a.ini"), "none");
  // A null key removes the section with all its lines, including the comment inside it, and the
  // later [b] too. The value is ignored.
  EXPECT_TRUE(WritePrivateProfileString("B", nullptr, "ignored", "a.ini"));
  EXPECT_EQ(Get("B", "b", "none", "a.ini"), "none");
  EXPECT_EQ(ReadTextFile("a.ini"),
            "[A]\n"
            "other=2\n"
            "\n"
            "[C]\n"
            "c=1\n");
  const std::string before = ReadTextFile("a.ini");
  // Deleting a missing section or key succeeds and leaves the file byte for byte as it was.
  EXPECT_TRUE(WritePrivateProfileString("Missing", nullptr, nullptr, "a.ini"));
  EXPECT_TRUE(WritePrivateProfileString("A", "missing", nullptr, "a.ini"));
  EXPECT_EQ(ReadTextFile("a.ini"), before);
}

TEST(Ini, AFailedWriteLeavesTheOldFileWhole) {
  ScopedTempDir dir;
  const std::string original = "[S]\nK=small\n";
  WriteTextFile("a.ini", original);
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "small");
  // Running as root defeats permission tricks: a file-size limit makes the write itself fail.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ makes the oversized write fail with an error instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    // 16 bytes holds the 12-byte original but not a rewrite with a 100-byte value.
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is the call's result, so FALSE means the call reported failure.
    _exit(WritePrivateProfileString("S", "K", std::string(100, 'v').c_str(), "a.ini"));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), FALSE);
  EXPECT_EQ(ReadTextFile("a.ini"), original);
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "small");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "the temporary file was left behind";
}

TEST(Ini, WritesThatCannotWorkAreRefused) {
  ScopedTempDir dir;
  WriteTextFile("a.ini", "[S]\nK=1\n");
  WriteTextFile("plain", "x");
  // A missing folder is not created.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", "no/such/folder/a.ini"));
  EXPECT_FALSE(fs::exists("no"));
  // A path that goes through a regular file cannot be written.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", "plain/a.ini"));
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "v", "a.ini"));
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", nullptr));
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", ""));
  // Each refused argument would read back differently: a newline splits the value, '=' in the key
  // moves the split, and ']' in the section ends the header early.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "two\nlines", "a.ini"));
  EXPECT_FALSE(WritePrivateProfileString("S", "K=", "v", "a.ini"));
  EXPECT_FALSE(WritePrivateProfileString("S]", "K", "v", "a.ini"));
  // Key lines that would read back as a section header or a comment.
  EXPECT_FALSE(WritePrivateProfileString("S", "[K", "v", "a.ini"));
  EXPECT_FALSE(WritePrivateProfileString("S", " ;K", "v", "a.ini"));
  // None of the refused writes changed the file.
  EXPECT_EQ(ReadTextFile("a.ini"), "[S]\nK=1\n");
}

// Every key a section lists (the list form of GetPrivateProfileString).
std::vector<std::string> Keys(const char* section, const std::string& path) {
  char out[512];
  // A null key asks for the section's key list, and the returned count feeds SplitList.
  const uint32_t got = GetPrivateProfileString(section, nullptr, "", out, sizeof out, path.c_str());
  return SplitList(out, got);
}

// A NUL byte ends what its line says; the rest of the line is kept in the file but is neither a
// name nor a value. Lookups, both enumerations and writes follow that one rule, so every listed
// key reads back, a write reads back, and other values stay as they were.
TEST(Ini, ANulByteEndsWhatItsLineSays) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> sections;
    std::vector<std::string> keys;  // of [S]
    std::string valueOfK;           // "-" when K is absent
  };
  // In the first case the line reads as just K with no '=', so it is no key and K stays absent
  // until the write adds it. In the header case "[S\0]x" still names S.
  const Case cases[] = {
      {"before the equals sign", "[S]\nK\0junk=1\nL=2\n"s, {"S"}, {"L"}, "-"},
      {"after the equals sign", "[S]\nK=one\0two\nL=2\n"s, {"S"}, {"K", "L"}, "one"},
      {"at the start of a line", "[S]\n\0K=1\nL=2\n"s, {"S"}, {"L"}, "-"},
      {"inside a section header", "[S\0]x\nK=1\nL=2\n[T]\nM=3\n"s, {"S", "T"}, {"K", "L"}, "1"},
      {"a value that is only NUL bytes", "[S]\nK=\0\0\0\nL=2\n"s, {"S"}, {"K", "L"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteTextFile("a.ini", c.file);
    EXPECT_EQ(ReadIniSectionNames("a.ini"), c.sections);
    EXPECT_EQ(Keys("S", "a.ini"), c.keys);
    EXPECT_EQ(ReadIniString("a.ini", "S", "K", "-"), c.valueOfK);
    // Every listed key reads back with a value, never the \x01 fallback.
    for (const std::string& key : c.keys) EXPECT_NE(ReadIniString("a.ini", "S", key, "\x01"), "\x01") << key;

    // A new value for K reads back, and L keeps its own.
    ASSERT_TRUE(WriteIniString("a.ini", "S", "K", "written"));
    EXPECT_EQ(ReadIniString("a.ini", "S", "K"), "written");
    EXPECT_EQ(ReadIniString("a.ini", "S", "L", "-"), "2");
    ASSERT_TRUE(WriteIniString("a.ini", "S", "L", "3"));
    EXPECT_EQ(ReadIniString("a.ini", "S", "L", "-"), "3");
    EXPECT_EQ(ReadIniString("a.ini", "S", "K"), "written");
  }
}

// The file that once broke the fuzz target's read-back: a key line holding NUL bytes and a '['
// after the first of them. Nothing past the NUL is a key, so the section lists none.
TEST(Ini, AKeyLineWithNulBytesAndABracketListsNothingPastTheNul) {
  using namespace std::string_literals;
  ScopedTempDir dir;
  const std::string file = "[PixelDefectCnt]\nbrightccdCnt[Virtua[\x0e\0e3\0[\0=iPxl\n\nDef\0\0\0\t\0\n"s;
  WriteTextFile("a.ini", file);
  // Only the header names a section. The '[' characters inside the key line do not start one.
  EXPECT_EQ(ReadIniSectionNames("a.ini"), (std::vector<std::string>{"PixelDefectCnt"}));
  EXPECT_TRUE(Keys("PixelDefectCnt", "a.ini").empty());
  // e3 appears only after a NUL, so it is no existing key, and the write adds it as a new one.
  ASSERT_TRUE(WriteIniString("a.ini", "PixelDefectCnt", "e3", "written 12"));
  EXPECT_EQ(ReadIniString("a.ini", "PixelDefectCnt", "e3"), "written 12");
  EXPECT_EQ(Keys("PixelDefectCnt", "a.ini"), (std::vector<std::string>{"e3"}));
  // The bytes after the NUL are still in the file.
  EXPECT_NE(ReadTextFile("a.ini").find("\0e3\0[\0=iPxl"s), std::string::npos);
}

TEST(Ini, ConcurrentWritesToOneFileAreNotLost) {
  ScopedTempDir dir;
  constexpr int kThreads = 4;
  constexpr int kKeys = 20;
  std::vector<std::thread> threads;
  // Four threads write to two sections of one file: threads 0 and 2 to S0, threads 1 and 3 to S1.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = Numbered("t", t) + Numbered("k", k);
        EXPECT_TRUE(WriteIniString("a.ini", Numbered("S", t % 2), key, std::to_string(k)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // All 80 keys must be present; a rewrite made from a copy taken before another thread's write
  // would drop that thread's keys.
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = Numbered("t", t) + Numbered("k", k);
      EXPECT_EQ(ReadIniInt("a.ini", Numbered("S", t % 2), key, -1), k) << key;
    }
  }
}

// A watched key answers what the readers answer, edit after edit: for a relative and an absolute
// path, a missing file, a new one, edits without a pause, edits that restore the file's times,
// an empty value, and another path.
TEST(Ini, AWatchedKeyFollowsEveryEdit) {
  ScopedTempDir dir;
  // The watch is bound to section S and key K, and the path is passed on each call.
  IniKeyWatch watch("S", "K");
  const std::string absolute = fs::absolute("a.ini").string();
  for (const std::string& path : {std::string("a.ini"), absolute}) {
    fs::remove("a.ini");
    // A missing file gives the ReadInt default and counts as an empty value for ValueIs.
    EXPECT_EQ(watch.ReadInt(path, -7), -7) << path;
    EXPECT_TRUE(watch.ValueIs(path, ""));
    for (int round = 0; round < 20; ++round) {  // same size every time and no pause
      const std::string value = std::to_string(round % 10);
      WriteTextFile("a.ini", "[S]\nK=" + value + "\n");
      ASSERT_TRUE(watch.ValueIs(path, value)) << path << " round " << round;
      ASSERT_EQ(watch.ReadInt(path, -7), round % 10);
    }
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "a.ini", old, 0), 0);
    // Setting old times without changing the content still reads 9.
    EXPECT_EQ(watch.ReadInt(path, -7), 9);
    WriteTextFile("a.ini", "[S]\nK=4\n");
    ASSERT_EQ(utimensat(AT_FDCWD, "a.ini", old, 0), 0);
    // Same size, the same restored times and a new digit: the watch must still see 4.
    EXPECT_EQ(watch.ReadInt(path, -7), 4) << path;
    WriteTextFile("a.ini", "[S]\nK=\n");
    // An empty value gives the ReadInt default.
    EXPECT_EQ(watch.ReadInt(path, -7), -7);
    EXPECT_TRUE(watch.ValueIs(path, ""));
    EXPECT_FALSE(watch.ValueIs(path, "4"));
    fs::remove("a.ini");
    EXPECT_EQ(watch.ReadInt(path, -7), -7);
  }
  WriteTextFile("b.ini", "[s]\nk = \"DMP\"\n");
  // Section and key match without regard to case and the quotes come off, but the value compare is
  // case-sensitive.
  EXPECT_TRUE(watch.ValueIs("b.ini", "DMP"));
  EXPECT_FALSE(watch.ValueIs("b.ini", "dmp"));
  EXPECT_TRUE(watch.ValueIs("", ""));  // no path: the key is missing
}

TEST(Ini, ClearedCacheReadsTheFileAgain) {
  ScopedTempDir dir;
  WriteTextFile("a.ini", "[S]\nK=1\n");
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "1");
  // Once the cache is cleared the file is read afresh, and a later edit is still seen.
  ClearIniCache();
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "1");
  WriteTextFile("a.ini", "[S]\nK=22\n");
  EXPECT_EQ(Get("S", "K", "", "a.ini"), "22");
}

}  // namespace
}  // namespace zq::platform
