// The single-instance guard: one holder, a raise request from a later copy, and a killed holder
// that blocks nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/TempDir.h"
#include "updaters/SingleInstance.h"

namespace {

using zq::updaters::SingleInstanceGuard;

TEST(SingleInstance, ALaterCopyIsRefusedAndRaisesTheFirst) {
  zq::test::ScopedTempDir folder;
  SingleInstanceGuard first("Moskel64", folder.Path());
  ASSERT_TRUE(first.Acquire());
  EXPECT_GE(first.ListenFd(), 0);
  EXPECT_FALSE(first.TakeRaiseRequests());

  SingleInstanceGuard second("Moskel64", folder.Path());
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(second.AskFirstToRaise());
  EXPECT_TRUE(first.TakeRaiseRequests());
  EXPECT_FALSE(first.TakeRaiseRequests());

  SingleInstanceGuard other("Haddrin64", folder.Path());  // another program is not concerned
  EXPECT_TRUE(other.Acquire());
}

TEST(SingleInstance, AKilledHolderBlocksNothing) {
  zq::test::ScopedTempDir folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstanceGuard guard("Moskel64", folder.Path());
    const char answer = guard.Acquire() ? '1' : '0';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, '1');
  SingleInstanceGuard blocked("Moskel64", folder.Path());
  EXPECT_FALSE(blocked.Acquire());
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  // The lock went with the process; its socket file is left behind and taken over.
  SingleInstanceGuard next("Moskel64", folder.Path());
  EXPECT_TRUE(next.Acquire());
  SingleInstanceGuard later("Moskel64", folder.Path());
  EXPECT_FALSE(later.Acquire());
  EXPECT_TRUE(later.AskFirstToRaise());
  EXPECT_TRUE(next.TakeRaiseRequests());
}

}  // namespace
