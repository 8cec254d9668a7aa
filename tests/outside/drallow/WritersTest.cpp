// The four writers as a test sink and standard error see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SinkCollector.h"
#include "drallow/Drallow.h"

namespace {

using ::testing::ElementsAre;
using zq::test::SinkCollector;

// The callers' formats come from Windows code. Passing them through a variable keeps the
// compiler from checking "%I64d" against its own printf rules, as it cannot in the callers.
const char* WindowsFormat(const char* format) { return format; }

TEST(DrallowWriters, SinkSeesFormattedLinesFromEveryWriterWhileOutputStaysSilent) {
  unsetenv("DRALLOW_LOG");
  testing::internal::CaptureStderr();

  const std::string longText(5000, 'x');
  {
    SinkCollector sink;
    LogTraceStdV("ONE TIME %s", "Cover", ".\\api", 80, "true");
    LogTraceStdV(WindowsFormat("%I64d / %I64u / %-4I32d|"), "Edge", "src/edge.cpp", 7,
                 static_cast<int64_t>(-5000000000LL), static_cast<uint64_t>(18000000000000000000ULL), 12);
    LogTraceStdV("no arguments", nullptr, nullptr, -1);
    LogTraceV(WindowsFormat("frame %06I64d at %I64u ms, %d%% done"), static_cast<int64_t>(42),
              static_cast<uint64_t>(1234567890123ULL), 50);
    LogTraceV("ends with its own line end\n");
    LogTraceV(WindowsFormat("%s|%I64d"), longText.c_str(), static_cast<int64_t>(-1));
    OutputDebugLog("written as given: %s %d");
    OutputDebugLog("windows line end\r\n");
    OutputDebugLog(nullptr);
    OutputDebugLog(longText.c_str());

    EXPECT_THAT(sink.Lines(), ElementsAre("[Cover] .\\api(80): ONE TIME true",
                                          "[Edge] src/edge.cpp(7): -5000000000 / 18000000000000000000 / 12  |",
                                          "[] (-1): no arguments", "frame 000042 at 1234567890123 ms, 50% done",
                                          "ends with its own line end", longText + "|-1", "written as given: %s %d",
                                          "windows line end", longText));
  }

  // With the sink gone and DRALLOW_LOG unset, lines go nowhere.
  OutputDebugLog("after the sink");
  LogTraceV("after the sink %d", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A sink that logs again from inside its call, once.
void LogAgain(const char* line, void* user) {
  auto* seen = static_cast<std::vector<std::string>*>(user);
  seen->emplace_back(line);
  if (seen->size() == 1) LogTraceV("from inside the sink after \"%s\"", line);
}

TEST(DrallowWriters, StandardErrorGetsWholeLinesAndTheSinkMayLogAgain) {
  setenv("DRALLOW_LOG", "stderr", 1);
  testing::internal::CaptureStderr();

  std::vector<std::string> seen;  // only this thread logs, so no lock is needed
  DrallowSetSink(&LogAgain, &seen);
  OutputDebugLog("first");
  LogTraceStdV("second %d", "Tag", "file.cpp", 3, 2);
  DrallowSetSink(nullptr, nullptr);
  OutputDebugLog("third\n");

  EXPECT_THAT(seen, ElementsAre("first", "from inside the sink after \"first\"", "[Tag] file.cpp(3): second 2"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "first\n"
            "from inside the sink after \"first\"\n"
            "[Tag] file.cpp(3): second 2\n"
            "third\n");
}

}  // namespace
