// The process-wide log: slots, levels, line handling, the writer's flush and wrap rules, and
// what happens when the file cannot be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CoreTestSupport.h"
#include "board/VrelNotice.h"
#include "board/VrelTesting.h"
#include "platform/Clock.h"
#include "testsupport/TempDir.h"

namespace zq::board::test {
namespace {

using zq::test::ReadTextFile;
using zq::test::ScopedTempDir;

constexpr const char* kLogFile = "VrelTestLog.txt";

size_t CountLines(const std::string& text) {
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

// Polls a file (the log thread writes it on its own) until it satisfies done; real time, bounded.
template <typename Done>
std::string WaitForFile(const std::string& path, Done done, int boundMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  std::string text = ReadTextFile(path);
  while (!done(text) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    text = ReadTextFile(path);
  }
  return text;
}

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    core.ExitVrelCore();
    TestCore::CloseLog();
    zq::board::testing::SetLogWrapBytes(0);
    SetVrelNoticeSink(nullptr, nullptr);
  }
  // Starts the log through the object (interval in ms) and sets the level afterwards, as a
  // construction while no log runs resets it.
  void StartLog(tagVREL_LOGGINGLEVEL level = VREL_LOGGING_ALL, uint32_t intervalMs = 1000) {
    ASSERT_EQ(VREL_OK, core.InitializeVrelCore(0, 1, 0, intervalMs, &core));
    core.SetLoggingLevel(level);
  }
  void Log(const char* text) {
    char* slot = core.GetLogPointer();
    ASSERT_NE(nullptr, slot);
    std::strcpy(slot, text);
    core.RegisterLog(slot);
  }
  std::string CloseAndRead() {
    TestCore::CloseLog();
    return ReadTextFile(dir.File(kLogFile));
  }

  ScopedTempDir dir;
  TestCore core;
};

TEST_F(LogTest, ALongLineIsCutTo253CharactersFollowedByCrLf) {
  StartLog();
  const std::string line = "L" + std::string(253, 'x') + "E";  // 255 characters
  Log(line.c_str());
  Log("short");
  EXPECT_EQ(line.substr(0, 253) + "\r\nshort\r\n", CloseAndRead());
}

TEST_F(LogTest, SlotsStartAtOneAndWrapToZeroAfterTheLast) {
  StartLog();
  char* first = core.GetLogPointer();
  char* second = core.GetLogPointer();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(256, second - first);
  for (int slot = 3; slot <= 2047; ++slot) core.GetLogPointer();
  EXPECT_EQ(first - 256, core.GetLogPointer()) << "slot 0 follows slot 2047";
  EXPECT_EQ(first, core.GetLogPointer());
}

TEST_F(LogTest, LevelZeroHandsOutNoSlotAndKeepsNoLine) {
  StartLog(VREL_LOGGING_OFF);
  EXPECT_EQ(nullptr, core.GetLogPointer());
  char text[] = "dropped";
  core.RegisterLog(text);
  core.SetLoggingLevel(VREL_LOGGING_ALL);
  Log("kept");
  EXPECT_EQ("kept\r\n", CloseAndRead());
}

// Runs on the object's event-wait thread: what the log lets it do at level 1.
char* g_slotOnOwnThread = reinterpret_cast<char*>(1);
tagVRELRESULT LogFromOwnThread(tagVREL_MESSAGE, uint64_t, int64_t, void*, void*, void* userData) {
  auto* core = static_cast<TestCore*>(userData);
  g_slotOnOwnThread = core->GetLogPointer();
  static char text[] = "from the own thread";
  core->RegisterLog(text);
  return VREL_OK;
}

TEST_F(LogTest, LevelOneKeepsNoLineFromTheObjectsOwnThreads) {
  StartLog(VREL_LOGGING_OTHER_THREADS);
  core.RegisterCallback(&LogFromOwnThread, &core);
  core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(1), 0, 0);  // message 0 is skipped
  core.Sync();
  EXPECT_EQ(nullptr, g_slotOnOwnThread);
  Log("from another thread");
  EXPECT_EQ("from another thread\r\n", CloseAndRead());
}

TEST_F(LogTest, InvalidBufferSizesGiveThreeAndChangeNothing) {
  StartLog();
  char* first = core.GetLogPointer();
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::SetLogBufferSize(0, 256));
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::SetLogBufferSize(2048, 2));
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::SetLogBufferSize(-5, 256));
  EXPECT_EQ(first + 256, core.GetLogPointer()) << "same ring, same width, same index";

  // A valid size takes effect at once: 4 slots of 16 bytes, lines cut to 13 characters.
  ASSERT_EQ(VREL_OK, TestCore::SetLogBufferSize(4, 16));
  char* slot1 = core.GetLogPointer();
  core.GetLogPointer();
  core.GetLogPointer();
  EXPECT_EQ(slot1 - 16, core.GetLogPointer());
  Log("abcdefghijklmnop");
  EXPECT_EQ("abcdefghijklm\r\n", CloseAndRead());
}

TEST_F(LogTest, LinesAreCopiedWhenHandedOver) {
  StartLog();
  char* slot = core.GetLogPointer();
  std::strcpy(slot, "first");
  core.RegisterLog(slot);
  std::strcpy(slot, "second");  // the slot is reused before the writer ran
  core.RegisterLog(slot);
  EXPECT_EQ("first\r\nsecond\r\n", CloseAndRead());
}

TEST_F(LogTest, AnUnopenableFileGivesTheWarningWithoutBlockingAndKeepsTheLogOff) {
  struct Notice {
    std::string title, text;
    int count = 0;
  } notice;
  SetVrelNoticeSink(
      [](const char* title, const char* text, void* user) {
        auto* n = static_cast<Notice*>(user);
        n->title = title;
        n->text = text;
        ++n->count;
      },
      &notice);
  const std::string path = dir.File("no-such-folder/log.txt");
  ASSERT_EQ(VREL_OK, TestCore::SetLogFileName(path.c_str()));
  StartLog();
  EXPECT_EQ(1, notice.count);
  EXPECT_EQ("Warning", notice.title);
  EXPECT_EQ("Error: Log File Not Opened (" + path + ")", notice.text);
  char text[] = "dropped";
  core.RegisterLog(text);
  TestCore::CloseLog();
  EXPECT_EQ("", ReadTextFile(path));
}

TEST_F(LogTest, TheFileIsAppendedToAndStartsOverEmptyAtTheWrap) {
  zq::test::WriteTextFile(dir.File(kLogFile), "OLD\r\n");
  StartLog();
  Log("new");
  EXPECT_EQ("OLD\r\nnew\r\n", CloseAndRead());

  // This run's bytes pass the wrap size after the fourth 8-byte line: the file starts over.
  zq::board::testing::SetLogWrapBytes(30);
  core.ExitVrelCore();
  StartLog();
  for (const char* line : {"line-1", "line-2", "line-3", "line-4", "after1", "after2"}) Log(line);
  EXPECT_EQ("after1\r\nafter2\r\n", CloseAndRead());
}

TEST_F(LogTest, TheWriterFlushesAfter41LinesOrAKilobyte) {
  struct Case {
    size_t length;
    int lines;
    size_t firstWrite;  // lines in the file after the first pass
  };
  for (const Case& c : {Case{1, 50, 42}, Case{100, 20, 11}}) {
    SCOPED_TRACE(c.length);
    zq::platform::ManualClock clock;
    StartLog(VREL_LOGGING_ALL, 1000);
    const std::string line(c.length, 'n');
    for (int i = 0; i < c.lines; ++i) Log(line.c_str());
    // The writer wakes once a pass interval has gone by (advanced until it has started waiting).
    std::string text;
    for (int attempt = 0; attempt < 1000 && text.empty(); ++attempt) {
      clock.Advance(1000);
      text = WaitForFile(
          dir.File(kLogFile), [](const std::string& t) { return !t.empty(); }, 20);
    }
    EXPECT_EQ(c.firstWrite, CountLines(text));
    EXPECT_EQ(static_cast<size_t>(c.lines), CountLines(CloseAndRead()));
    core.ExitVrelCore();
    std::remove(dir.File(kLogFile).c_str());
  }
}

TEST_F(LogTest, FlushLogWritesQueuedLinesWithoutWaitingForThePass) {
  zq::platform::ManualClock clock;  // the pass interval never ends on its own
  StartLog(VREL_LOGGING_ALL, 5000);
  Log("flushed");
  core.FlushLog();
  EXPECT_EQ("flushed\r\n", WaitForFile(dir.File(kLogFile), [](const std::string& t) { return !t.empty(); }));
}

TEST_F(LogTest, LinesHandedOverBeforeTheProcessEndsAreWritten) {
  const std::string path = dir.File(kLogFile);
  EXPECT_EXIT(
      {
        TestCore child;
        TestCore::SetLogFileName(path.c_str());
        if (child.InitializeVrelCore(0, 1, 0, 60000, &child) != VREL_OK) std::_Exit(2);
        child.SetLoggingLevel(VREL_LOGGING_ALL);
        char text[] = "written at exit";
        child.RegisterLog(text);
        child.ExitVrelCore();  // the log keeps running after the object's exit
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ("written at exit\r\n", ReadTextFile(path));
}

}  // namespace
}  // namespace zq::board::test
