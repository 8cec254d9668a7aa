// The callback list: registration rules, which entries ordinary events and requests reach,
// allocation failures, and copies of framework objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "board/VrelMemory.h"
#include "board/VrelTesting.h"

namespace zq::board::test {
namespace {

// Each value selects RegisterCallback, RegisterCallbackEx or UnregisterCallbackEx in the case loop
// below.
enum class Op { Register, RegisterEx, Unregister };

// userData becomes the callback's user-data pointer through Tag, and expected is the result code
// the call must return.
struct Step {
  Op op;
  VRELCALLBACK callback;
  uintptr_t userData;
  tagVRELRESULT expected;
};

// The strings take the form of Recorder::Summary: "A3" means callback A ran with user data 3, and
// "" means no callback ran.
struct ListCase {
  const char* name;
  std::vector<Step> steps;
  const char* ordinaryEvent;  // who received one ordinary event (with user data)
  const char* everyCallback;  // who received a request for every callback, in order
  VRELCALLBACK named;         // a request naming this callback...
  const char* namedResult;    // ...reached whom
};

class CallbackListTest : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::Instance().Clear(); }
  // FailAllocationsAfter(-1) ends injected allocation failures, so a test that stops early while
  // failures are on does not make later tests fail.
  void TearDown() override { zq::board::testing::FailAllocationsAfter(-1); }

  // What one ordinary event, then a request for every callback, reach (on this thread).
  static std::string Deliver(TestCore& core, bool everyCallback) {
    // The recorder is a process-wide singleton, so it is cleared to make the summary hold only
    // this one delivery.
    Recorder::Instance().Clear();
    if (everyCallback) {
      // A request with kVrelCallbackAll, while the ordinary event below passes &core as p2 for the
      // callback to see.
      EXPECT_EQ(VREL_OK, core.CallbackFuncEx(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, kVrelCallbackAll));
    } else {
      EXPECT_EQ(VREL_OK, core.CallbackFunc(VRELMSG_BOARD_FIRST, 0, 0, nullptr, &core));
    }
    return Recorder::Instance().Summary();
  }
};

// Each case runs its steps on a fresh TestCore and then checks three deliveries. The first case
// shows that an ordinary event reaches only the first entry ("A3"), while a request for every
// callback reaches them all in list order ("A3 B2").
TEST_F(CallbackListTest, RegistrationRulesDecideWhoReceivesEvents) {
  const std::vector<ListCase> cases = {
      {"RegisterCallback twice keeps one entry, moves it to the front, takes the new user data",
       {{Op::Register, kA, 1, VREL_OK}, {Op::Register, kB, 2, VREL_OK}, {Op::Register, kA, 3, VREL_OK}},
       "A3",
       "A3 B2",
       kB,
       "B2"},
      {"RegisterCallbackEx twice returns 0 and changes nothing",
       {{Op::RegisterEx, kA, 1, VREL_OK}, {Op::RegisterEx, kB, 2, VREL_OK}, {Op::RegisterEx, kA, 3, VREL_OK}},
       "A1",
       "A1 B2",
       kA,
       "A1"},
      {"an Ex registration after a RegisterCallback entry gets no ordinary events",
       {{Op::Register, kA, 1, VREL_OK}, {Op::RegisterEx, kB, 2, VREL_OK}},
       "A1",
       "A1 B2",
       kB,
       "B2"},
      {"without a RegisterCallback entry the oldest Ex registration is first",
       {{Op::RegisterEx, kB, 2, VREL_OK}, {Op::RegisterEx, kC, 3, VREL_OK}},
       "B2",
       "B2 C3",
       kC,
       "C3"},
      {"RegisterCallback after Ex registrations goes to the front",
       {{Op::RegisterEx, kB, 2, VREL_OK}, {Op::Register, kA, 1, VREL_OK}},
       "A1",
       "A1 B2",
       kB,
       "B2"},
      {"after the last unregister the placeholder swallows events",
       {{Op::Register, kA, 1, VREL_OK}, {Op::Unregister, kA, 0, VREL_OK}},
       "",
       "",
       kA,
       ""},
      {"the next registration removes the placeholder",
       {{Op::Register, kA, 1, VREL_OK}, {Op::Unregister, kA, 0, VREL_OK}, {Op::RegisterEx, kB, 2, VREL_OK}},
       "B2",
       "B2",
       kB,
       "B2"},
      {"unregistering the first entry makes the next one first",
       {{Op::Register, kA, 1, VREL_OK}, {Op::Register, kB, 2, VREL_OK}, {Op::Unregister, kB, 0, VREL_OK}},
       "A1",
       "A1",
       kB,
       ""},
      {"unregistering a callback that is not registered returns 0",
       {{Op::Register, kA, 1, VREL_OK}, {Op::Unregister, kB, 0, VREL_OK}},
       "A1",
       "A1",
       kA,
       "A1"},
      {"null callbacks give 3 and leave the list as it was",
       {{Op::Register, kA, 1, VREL_OK},
        {Op::Register, nullptr, 2, VREL_INVALID_ARG},
        {Op::RegisterEx, nullptr, 2, VREL_INVALID_ARG},
        {Op::Unregister, nullptr, 0, VREL_INVALID_ARG}},
       "A1",
       "A1",
       kA,
       "A1"},
      {"a fresh object has only the placeholder", {}, "", "", kA, ""},
  };

  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestCore core;
    for (const Step& step : c.steps) {
      switch (step.op) {
        case Op::Register:
          EXPECT_EQ(step.expected, core.RegisterCallback(step.callback, Tag(step.userData)));
          break;
        case Op::RegisterEx:
          EXPECT_EQ(step.expected, core.RegisterCallbackEx(step.callback, Tag(step.userData)));
          break;
        case Op::Unregister:
          EXPECT_EQ(step.expected, core.UnregisterCallbackEx(step.callback));
          break;
      }
    }
    EXPECT_EQ(c.ordinaryEvent, Deliver(core, false));
    EXPECT_EQ(c.everyCallback, Deliver(core, true));
    Recorder::Instance().Clear();
    // A request naming a single callback must return VREL_INVALID_ARG exactly when it reached
    // nobody (namedResult ""), and VREL_OK otherwise.
    const tagVRELRESULT named = core.CallbackFuncEx(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, c.named);
    EXPECT_EQ(std::string(c.namedResult).empty() ? VREL_INVALID_ARG : VREL_OK, named);
    EXPECT_EQ(c.namedResult, Recorder::Instance().Summary());
  }
}

// The event's values reach the callback unchanged, the negative lParam included, together with the
// user data given at registration.
TEST_F(CallbackListTest, EventsCarryTheirValuesAndTheRegisteredUserData) {
  TestCore core;
  ASSERT_EQ(VREL_OK, core.RegisterCallback(kA, Tag(7)));
  int data = 0;
  core.CallbackFunc(VRELMSG_CAMERA_NOTIFY, 11, -12, &data, &core);
  const std::vector<Call> calls = Recorder::Instance().Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(VRELMSG_CAMERA_NOTIFY, calls[0].message);
  EXPECT_EQ(11u, calls[0].wParam);
  EXPECT_EQ(-12, calls[0].lParam);
  EXPECT_EQ(&data, calls[0].p1);
  EXPECT_EQ(&core, calls[0].p2);
  EXPECT_EQ(Tag(7), calls[0].userData);
}

// B is registered with Ex first, then A goes to the front, so A is at 0 and B at 1. A user data
// that does not match, or a callback that is not registered, gives -1.
TEST_F(CallbackListTest, SearchCallbackFindsPositionsInDeliveryOrder) {
  TestCore core;
  core.RegisterCallbackEx(kB, Tag(2));
  core.RegisterCallback(kA, Tag(1));
  EXPECT_EQ(0, core.SearchCallback(kA));
  EXPECT_EQ(1, core.SearchCallback(kB));
  EXPECT_EQ(1, core.SearchCallback(kB, Tag(2)));
  EXPECT_EQ(-1, core.SearchCallback(kB, Tag(3)));
  EXPECT_EQ(-1, core.SearchCallback(kC));
}

// Every operation that allocates reports 6 and leaves the object exactly as it was.
TEST_F(CallbackListTest, AllocationFailureGivesSixAndChangesNothing) {
  TestCore core;
  TestCore peer;
  ASSERT_EQ(VREL_OK, core.RegisterCallback(kA, Tag(1)));
  ASSERT_EQ(VREL_OK, core.AddSendList(&peer));

  // With 0, every allocation from here on fails. Re-registering A still succeeds because it only
  // moves an existing entry.
  zq::board::testing::FailAllocationsAfter(0);
  EXPECT_EQ(VREL_NO_RESOURCES, core.RegisterCallback(kB, Tag(2)));
  EXPECT_EQ(VREL_NO_RESOURCES, core.RegisterCallbackEx(kB, Tag(2)));
  EXPECT_EQ(VREL_OK, core.RegisterCallback(kA, Tag(1))) << "moving an entry needs no memory";
  EXPECT_EQ(VREL_NO_RESOURCES, core.AddSendList(&core));
  EXPECT_EQ(VREL_NO_RESOURCES, core.DeleteSendList(&peer));
  EXPECT_EQ(nullptr, core.CreateCallbackExMsg(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, kA));
  EXPECT_EQ(VREL_NO_RESOURCES, core.RequestCallback(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, kA));
  void* block = &core;
  // block is set to a non-null value first, so the check below proves that a failed allocation
  // writes nullptr.
  EXPECT_EQ(VREL_NO_RESOURCES, core.AllocateMemory(&block, 16));
  EXPECT_EQ(nullptr, block);
  zq::board::testing::FailAllocationsAfter(-1);

  EXPECT_EQ("A1", Deliver(core, true));
  EXPECT_EQ(0, core.SearchCallback(kA));
  EXPECT_EQ(-1, core.SearchCallback(kB));
  // The send list still holds exactly the peer: deleting it empties the list.
  EXPECT_EQ(VREL_OK, core.DeleteSendList(&peer));
  // The second delete fails with VREL_FAILED, which shows the peer was in the list exactly once.
  EXPECT_EQ(VREL_FAILED, core.DeleteSendList(&peer));
}

TEST_F(CallbackListTest, AllocationFailureKeepsThePlaceholderOfAFreshObject) {
  TestCore core;
  zq::board::testing::FailAllocationsAfter(0);
  // A failed registration on a fresh object keeps its placeholder, so the ordinary event after it
  // reaches nobody.
  EXPECT_EQ(VREL_NO_RESOURCES, core.RegisterCallbackEx(kA, Tag(1)));
  zq::board::testing::FailAllocationsAfter(-1);
  EXPECT_EQ("", Deliver(core, false));
  EXPECT_EQ(VREL_OK, core.RegisterCallbackEx(kA, Tag(1)));
  EXPECT_EQ("A1", Deliver(core, true));
}

TEST_F(CallbackListTest, CopiesOwnTheirListsAndNeverShareEntries) {
  // The source is held by unique_ptr so it can be destroyed partway through, while its copies are
  // still in use.
  auto source = std::make_unique<TestCore>();
  source->RegisterCallback(kA, Tag(1));
  TestCore copy(*source);
  EXPECT_EQ("A1", Deliver(copy, true));

  copy.RegisterCallbackEx(kB, Tag(2));
  // Unregistering A from the source leaves the copy's A in place, and B added to the copy is
  // absent from the source.
  source->UnregisterCallbackEx(kA);
  EXPECT_EQ("A1 B2", Deliver(copy, true));
  EXPECT_EQ("", Deliver(*source, true));

  TestCore assigned;
  assigned.RegisterCallback(kC, Tag(3));
  // Assignment replaces the earlier C entry with the copy's list. Later changes to copy do not
  // reach assigned, and the self-assignment below keeps the list intact.
  assigned = copy;
  source.reset();  // destroying the source must not touch the copies' entries
  EXPECT_EQ("A1 B2", Deliver(assigned, true));
  copy.UnregisterCallbackEx(kA);
  EXPECT_EQ("A1 B2", Deliver(assigned, true));
  assigned = assigned;
  EXPECT_EQ("A1 B2", Deliver(assigned, true));
}

TEST_F(CallbackListTest, ACopyOfAFreshObjectHasItsOwnPlaceholder) {
  TestCore source;
  TestCore copy(source);
  // The copy's placeholder names the copy; registering on the copy replaces it there only.
  EXPECT_EQ(VREL_OK, copy.RegisterCallbackEx(kA, Tag(1)));
  EXPECT_EQ("A1", Deliver(copy, false));
  // The source keeps its own placeholder, so the event sent to it still reaches nobody.
  EXPECT_EQ("", Deliver(source, false));
}

TEST_F(CallbackListTest, MemoryHooksCheckTheirArguments) {
  TestCore core;
  void* block = nullptr;
  // A null out-pointer or a negative size gives VREL_INVALID_ARG and leaves block null. A size of
  // 0 still yields a non-null block, and FreeMemory accepts nullptr.
  EXPECT_EQ(VREL_INVALID_ARG, core.AllocateMemory(nullptr, 16));
  EXPECT_EQ(VREL_INVALID_ARG, core.AllocateMemory(&block, -1));
  EXPECT_EQ(nullptr, block);
  ASSERT_EQ(VREL_OK, core.AllocateMemory(&block, 0));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(VREL_OK, core.FreeMemory(block));
  ASSERT_EQ(VREL_OK, core.AllocateMemory(&block, 4096));
  // The last byte of a 4096-byte block is written to check that the whole requested size can be
  // used.
  static_cast<char*>(block)[4095] = 1;
  EXPECT_EQ(VREL_OK, core.FreeMemory(block));
  EXPECT_EQ(VREL_OK, core.FreeMemory(nullptr));
}

TEST_F(CallbackListTest, PlainOperationsAnswerAsTheBaseDoes) {
  TestCore core;
  int32_t a = 0, b = 0;
  uint32_t detail = 9;
  int32_t extra = 9;
  EXPECT_EQ(VREL_NOT_SUPPORTED, core.GetCurrentSpec(&a, &b));
  EXPECT_EQ(VREL_NOT_SUPPORTED, core.GetDefaultSpec(&a, &b));
  EXPECT_EQ(VREL_NOT_SUPPORTED, core.QueryComponentCategory(&a, &b));
  EXPECT_EQ(VREL_NOT_SUPPORTED, core.SetCallbackCondition(tagVREL_PERMITION{}, VRELMSG_BOARD_FIRST, 0, 0));
  // GetLastVrelErr returns 257 and sets both outputs to zero. With null outputs it still returns
  // the same value.
  EXPECT_EQ(257, core.GetLastVrelErr(&detail, &extra));
  EXPECT_EQ(0u, detail);
  EXPECT_EQ(0, extra);
  EXPECT_EQ(257, core.GetLastVrelErr(nullptr, nullptr));
  EXPECT_EQ(VREL_INVALID_ARG, core.ReleaseCallbackExMsg(nullptr));
  // VRELMSG_REQUEST_CALLBACK cannot be wrapped in a record, while an ordinary message can, and its
  // record carries null user data.
  EXPECT_EQ(nullptr, core.CreateCallbackExMsg(VRELMSG_REQUEST_CALLBACK, 0, 0, nullptr, nullptr, kA));
  tagCALLBACK_EX_MSG* record = core.CreateCallbackExMsg(VRELMSG_BOARD_FIRST, 1, 2, nullptr, nullptr, kA);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(nullptr, record->userData);
  EXPECT_EQ(VREL_OK, core.ReleaseCallbackExMsg(record));
}

}  // namespace
}  // namespace zq::board::test
