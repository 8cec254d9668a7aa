// The program Moskel64 as a process: a second copy ends at once with exit code 0 while the first
// runs, and a killed first copy blocks nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "testsupport/TempDir.h"
#include "updaters/MoskelStrings.h"
#include "updaters/SingleInstance.h"

namespace {

pid_t StartMoskel(const std::string& runtimeFolder) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(ZQ_MOSKEL64_PATH, "Moskel64", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits (in real time: a process starts) until the first copy holds its lock and listens.
bool WaitUntilHeld(const std::string& folder, pid_t first) {
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (waitpid(first, &status, WNOHANG) == first) {
      ADD_FAILURE() << "the first copy ended with status " << status;
      return false;
    }
    // The socket appears once the lock is held; looking for it never takes the lock.
    const zq::updaters::SingleInstanceGuard probe(zq::updaters::moskel::kInstanceName, folder);
    if (std::filesystem::exists(probe.SocketPath())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(MoskelProcess, ASecondCopyEndsWithZeroAndAKilledFirstBlocksNothing) {
  zq::test::ScopedTempDir folder;
  const std::string runtime = folder.Path();
  const pid_t first = StartMoskel(runtime);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitUntilHeld(runtime, first));

  const pid_t second = StartMoskel(runtime);
  int status = -1;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);  // the first still runs

  kill(first, SIGKILL);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  zq::updaters::SingleInstanceGuard next(zq::updaters::moskel::kInstanceName, runtime);
  EXPECT_TRUE(next.Acquire());
}

}  // namespace
