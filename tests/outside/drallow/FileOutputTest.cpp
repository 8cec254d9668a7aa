// DRALLOW_LOG naming a file: lines are appended whole, whichever thread writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drallow/Drallow.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 150;

// The text of line index of thread; every 25th line is longer than 4 KiB.
std::string Payload(int thread, int index) {
  const size_t length = index % 25 == 0 ? 6000 + static_cast<size_t>(thread) : 20 + static_cast<size_t>(index % 7);
  return std::string(length, static_cast<char>('a' + thread));
}

// What the file must hold for line index of thread; the writer depends on index.
std::string ExpectedLine(int thread, int index) {
  const std::string body = "t" + std::to_string(thread) + " i" + std::to_string(index) + " " + Payload(thread, index);
  return index % 3 == 0 ? "[Worker] worker.cpp(" + std::to_string(thread) + "): " + body : body;
}

void WriteLines(int thread) {
  for (int index = 0; index < kLinesPerThread; ++index) {
    const std::string payload = Payload(thread, index);
    switch (index % 3) {
      case 0:
        LogTraceStdV("t%d i%d %s", "Worker", "worker.cpp", thread, thread, index, payload.c_str());
        break;
      case 1:
        LogTraceV("t%d i%d %s", thread, index, payload.c_str());
        break;
      default: {
        const std::string text = "t" + std::to_string(thread) + " i" + std::to_string(index) + " " + payload + "\n";
        OutputDebugLog(text.c_str());
        break;
      }
    }
  }
}

TEST(DrallowFile, AppendsWholeLinesFromSeveralThreadsWithoutInterleaving) {
  zq::test::ScopedTempDir dir;
  const std::string logPath = dir.File("trace.log");
  zq::test::WriteTextFile(logPath, "an earlier line\n");
  setenv("DRALLOW_LOG", logPath.c_str(), 1);

  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(WriteLines, thread);
  for (std::thread& thread : threads) thread.join();

  const std::string content = zq::test::ReadTextFile(logPath);
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(content.back(), '\n');
  std::istringstream lines(content);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "an earlier line");

  std::map<int, int> nextIndex;  // per thread: lines of one thread keep their order
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    int thread = -1;
    int index = -1;
    const size_t start = line.rfind("t", line.find(" i"));
    ASSERT_NE(start, std::string::npos) << line.substr(0, 80);
    ASSERT_EQ(std::sscanf(line.c_str() + start, "t%d i%d", &thread, &index), 2) << line.substr(0, 80);
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << line.substr(0, 80);
    ASSERT_EQ(index, nextIndex[thread]) << "thread " << thread;
    ASSERT_EQ(line, ExpectedLine(thread, index)) << "thread " << thread << " line " << index;
    ++nextIndex[thread];
  }
  EXPECT_EQ(count, kThreads * kLinesPerThread);

  // DRALLOW_LOG is read once: a later change does not move the lines.
  const std::string otherPath = dir.File("other.log");
  setenv("DRALLOW_LOG", otherPath.c_str(), 1);
  OutputDebugLog("still the first file");
  EXPECT_FALSE(std::filesystem::exists(otherPath));
  EXPECT_EQ(zq::test::ReadTextFile(logPath), content + "still the first file\n");
}

}  // namespace
