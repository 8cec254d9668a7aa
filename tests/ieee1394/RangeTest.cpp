// Address ranges and incoming requests: mapping checks, automatic answers, the caller's queue.
#include <vector>

#include "BusFixture.h"
#include "platform/Event.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;

// Base address of the test ranges, inside the 48-bit offset space and clear of the address the
// first mapping case finds taken.
constexpr uint64_t kFirst = 0x0000FFFF00001000ull;

class RangeTest : public BusTest {
 protected:
  // Resizes and zeroes `buffer` to the range length and maps it with the given flags, mask and
  // request limit. `range` is reset to null first because the map call refuses a non-null handle
  // on input, as BadArgumentsSendNothing shows.
  K1394Result Map(uint64_t first, uint32_t length, uint32_t mask = 0, uint32_t maxRequests = 4, uint32_t flags = 1) {
    buffer.assign(length, 0);
    K1394RangeDescriptor descriptor{first, length, buffer.data(), flags, mask, maxRequests};
    range = nullptr;
    return K1394MapAddressRange(adapter, &range, &descriptor, &requestEvent);
  }

  // Builds a request whose data length follows the payload size; reads carry no payload, so
  // callers set dataLength afterwards. The fixed value12 of 0x1234 lets tests check that a
  // response echoes it.
  fw::IncomingRequest Request(uint8_t code, uint64_t destination, std::vector<uint8_t> data, uint8_t extended = 0) {
    fw::IncomingRequest request;
    request.header.transactionCode = code;
    request.header.destination = destination;
    request.header.dataLength = static_cast<uint32_t>(data.size());
    request.header.extendedCode = extended;
    request.header.value12 = 0x1234;
    request.payload = std::move(data);
    return request;
  }

  // Injects a request and waits until the library has taken it.
  void Inject(const fw::IncomingRequest& request) {
    ASSERT_TRUE(driver->InjectRequest(0, request));
    ASSERT_TRUE(driver->WaitRequestsTaken(0));
  }

  std::vector<uint8_t> buffer;
  K1394RangeHandle range = nullptr;
  K1394Event requestEvent = nullptr;
};

// The cases run in this order: an address already taken; 0xFFFEFFFFFFF0 + 32 = 0xFFFF00000010,
// which crosses 0xFFFF00000000; flags 0; a length of 2; 0xFFFFFFFFFFF0 + 32, which passes the end
// of the 48-bit space; and finally a valid mapping, the only one that reaches the driver's list.
TEST_F(RangeTest, MappingChecks) {
  const struct {
    uint64_t first;
    uint32_t length;
    uint32_t flags;
    K1394Result result;
  } cases[] = {{0xFFFFF0000400ull, 16, 1, K1394_RANGE_TAKEN},
               {0xFFFEFFFFFFF0ull, 32, 1, K1394_INVALID_ARGUMENT},
               {kFirst, 16, 0, K1394_INVALID_ARGUMENT},
               {kFirst, 2, 1, K1394_INVALID_ARGUMENT},
               {0xFFFFFFFFFFF0ull, 32, 1, K1394_INVALID_ARGUMENT},
               {kFirst, 16, 1, K1394_SUCCESS}};
  for (const auto& c : cases) {
    EXPECT_EQ(Map(c.first, c.length, 0, 4, c.flags), c.result) << std::hex << c.first;
  }
  EXPECT_EQ(driver->MappedRanges(0), 1u);
  std::vector<uint8_t> other(64);
  K1394RangeHandle second = nullptr;
  K1394Event event = nullptr;
  K1394RangeDescriptor adjacent{kFirst + 16, 16, other.data(), 1, 0, 1};
  // A range starting exactly at first + length is refused as taken, and so is one that encloses
  // the mapped range. One starting 16 bytes after the end is accepted.
  EXPECT_EQ(K1394MapAddressRange(adapter, &second, &adjacent, &event), K1394_RANGE_TAKEN) << "first + length";
  K1394RangeDescriptor enclosing{kFirst - 16, 64, other.data(), 1, 0, 1};
  EXPECT_EQ(K1394MapAddressRange(adapter, &second, &enclosing, &event), K1394_RANGE_TAKEN) << "encloses the range";
  K1394RangeDescriptor apart{kFirst + 32, 16, other.data(), 1, 0, 1};
  EXPECT_EQ(K1394MapAddressRange(adapter, &second, &apart, &event), K1394_SUCCESS);
  // The fault makes the driver itself answer the next map request with range-taken, and the
  // library passes that on even though no mapped range overlaps.
  fw::Fault taken;
  taken.code = fw::ioctl::kMapRange;
  taken.replyStatus = fw::kReplyRangeTaken;
  driver->AddFault(taken);
  EXPECT_EQ(Map(kFirst + 0x1000, 16), K1394_RANGE_TAKEN);
  // Unmapping frees the handle, so a second unmap finds nothing.
  EXPECT_EQ(K1394UnmapAddressRange(second), K1394_SUCCESS);
  EXPECT_EQ(K1394UnmapAddressRange(second), K1394_INVALID_HANDLE);
}

// With mask 0 nothing is given to the caller: the library answers each request from the buffer
// itself, so GetNextRequest has nothing to return. The block read at offset 8 for 6 bytes returns
// bytes 8 to 13, and the quadlet write at offset 4 lands in bytes 4 to 7.
TEST_F(RangeTest, AutomaticAnswersComeFromTheBuffer) {
  ASSERT_EQ(Map(kFirst, 64), K1394_SUCCESS);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i);
  auto read = Request(fw::kTcodeReadBlock, kFirst + 8, {});
  read.header.dataLength = 6;
  Inject(read);
  Inject(Request(fw::kTcodeWriteQuadlet, kFirst + 4, {0xA, 0xB, 0xC, 0xD}));
  EXPECT_EQ(buffer[4], 0xA);
  EXPECT_EQ(buffer[7], 0xD);
  K1394Request* request = nullptr;
  EXPECT_EQ(K1394GetNextRequest(range, &request), K1394_NO_REQUEST);
  const auto responses = driver->Responses();
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].input.transactionCode, fw::kTcodeReadBlockResponse);
  EXPECT_EQ(responses[0].input.value12, 0x1234);
  EXPECT_EQ(responses[0].data, (std::vector<uint8_t>{8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(responses[1].input.transactionCode, fw::kTcodeWriteResponse);
  EXPECT_EQ(responses[1].input.responseCode, 0);
}

// The buffer starts with the big-endian quadlet 5. The first compare-swap compares 5 and stores 9;
// the second compares 1, does not match, and leaves 9. The 8-byte fetch-add treats bytes 0 to 7 as
// one 64-bit value: 0x0000000900000000 + 3 = 0x0000000900000003, so the quadlet at offset 4
// becomes 3. A 3-byte payload and extended code 9 are both answered with a type error.
TEST_F(RangeTest, LockEmulation) {
  ASSERT_EQ(Map(kFirst, 16), K1394_SUCCESS);
  const uint8_t stored[4] = {0, 0, 0, 5};
  std::memcpy(buffer.data(), stored, 4);
  Inject(Request(fw::kTcodeLock, kFirst, {0, 0, 0, 5, 0, 0, 0, 9}, fw::kLockCompareSwap));
  EXPECT_EQ(BigEndian(buffer.data()), 9u) << "the compare matched";
  Inject(Request(fw::kTcodeLock, kFirst, {0, 0, 0, 1, 0, 0, 0, 7}, fw::kLockCompareSwap));
  EXPECT_EQ(BigEndian(buffer.data()), 9u);
  Inject(Request(fw::kTcodeLock, kFirst, {0, 0, 0, 0, 0, 0, 0, 3}, fw::kLockFetchAdd));
  EXPECT_EQ(BigEndian(buffer.data() + 4), 3u) << "an 8-byte fetch-add is 64-bit";
  Inject(Request(fw::kTcodeLock, kFirst, {1, 2, 3}, fw::kLockFetchAdd));
  Inject(Request(fw::kTcodeLock, kFirst, {0, 0, 0, 1}, 9));
  const auto responses = driver->Responses();
  ASSERT_EQ(responses.size(), 5u);
  EXPECT_EQ(responses[0].data, (std::vector<uint8_t>{0, 0, 0, 5})) << "the old value";
  EXPECT_EQ(responses[0].input.transactionCode, fw::kTcodeLockResponse);
  EXPECT_EQ(responses[0].input.extendedCode, fw::kLockCompareSwap);
  EXPECT_EQ(responses[3].input.responseCode, fw::kResponseType) << "3 bytes is no lock";
  EXPECT_EQ(responses[4].input.responseCode, fw::kResponseType) << "unknown extended code";
  EXPECT_TRUE(responses[4].data.empty());
}

// Every request here names offsets the peer chose. They are a write running from offset 12 to 20
// of a 16-byte range, an address before the range that the driver does not deliver at all, a
// 4096-byte read from offset 8, and a quadlet whose data offset lies 2 bytes before the end of the
// request payload area. The first and third get an address error, the last gets a type error, and
// the buffer stays zero.
TEST_F(RangeTest, PeerChosenOffsetsStayInsideTheBuffers) {
  ASSERT_EQ(Map(kFirst, 16), K1394_SUCCESS);
  auto past = Request(fw::kTcodeWriteBlock, kFirst + 12, std::vector<uint8_t>(8, 0xEE));
  Inject(past);
  auto before = Request(fw::kTcodeReadQuadlet, kFirst - 4, {});
  EXPECT_FALSE(driver->InjectRequest(0, before)) << "no range holds it";
  auto farRead = Request(fw::kTcodeReadBlock, kFirst + 8, {});
  farRead.header.dataLength = 4096;
  Inject(farRead);
  auto outside = Request(fw::kTcodeWriteQuadlet, kFirst, {1, 2, 3, 4});
  outside.header.dataOffset = fw::kRequestPayloadBytes - 2;
  Inject(outside);
  const auto responses = driver->Responses();
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[0].input.responseCode, fw::kResponseAddress);
  EXPECT_EQ(responses[1].input.responseCode, fw::kResponseAddress);
  EXPECT_EQ(responses[2].input.responseCode, fw::kResponseType);
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0)) << "nothing written";
}

// The mask gives write-quadlet and read-quadlet requests to the caller, with at most one held at a
// time. The queued write signals the event. The read that follows is over the limit and is
// answered with a conflict at once, which is why only one response exists so far.
TEST_F(RangeTest, TheCallersQueue) {
  ASSERT_EQ(Map(kFirst, 16, K1394_GIVE_WRITE_QUADLET | K1394_GIVE_READ_QUADLET, 1), K1394_SUCCESS);
  Inject(Request(fw::kTcodeWriteQuadlet, kFirst, {1, 2, 3, 4}));
  EXPECT_TRUE(requestEvent->Wait(0));
  Inject(Request(fw::kTcodeReadQuadlet, kFirst, {}));
  auto responses = driver->Responses();
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].input.responseCode, fw::kResponseConflict) << "over the maximum of 1";

  K1394Request* request = nullptr;
  ASSERT_EQ(K1394GetNextRequest(range, &request), K1394_SUCCESS);
  EXPECT_EQ(request->header.transactionCode, fw::kTcodeWriteQuadlet);
  EXPECT_EQ(request->range, range);
  EXPECT_EQ(request->payload[3], 4);
  K1394Request* again = nullptr;
  // While the handed-out request has no response, the range hands out nothing else and cannot be
  // unmapped.
  EXPECT_EQ(K1394GetNextRequest(range, &again), K1394_REQUEST_HANDED_OUT);
  EXPECT_EQ(K1394UnmapAddressRange(range), K1394_RESPONSE_OWED);
  K1394Request stranger{};
  // CompletePacket on a request the library never handed out reports it as done.
  EXPECT_EQ(K1394CompletePacket(&stranger), K1394_REQUEST_DONE) << "not a request of the library";
  EXPECT_EQ(K1394CompletePacket(nullptr), K1394_INVALID_ARGUMENT);
  const uint8_t data[4] = {9, 9, 9, 9};
  // Sending the response finishes the transaction, so the later CompletePacket on it only reports
  // it as done, and the response carries the caller's data.
  EXPECT_EQ(K1394CompleteTransactionWithSendResponse(request, 0, data, 4), K1394_SUCCESS);
  EXPECT_EQ(K1394CompletePacket(request), K1394_REQUEST_DONE);
  responses = driver->Responses();
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[1].data, std::vector<uint8_t>(data, data + 4));

  // CompleteTransaction lets the library answer the handed-out write as it would by itself, so the
  // data lands in the buffer. With nothing owed, unmapping then succeeds.
  Inject(Request(fw::kTcodeWriteQuadlet, kFirst, {5, 6, 7, 8}));
  ASSERT_EQ(K1394GetNextRequest(range, &request), K1394_SUCCESS);
  EXPECT_EQ(K1394CompleteTransaction(request), K1394_SUCCESS);
  EXPECT_EQ(buffer[3], 8) << "completed from the buffer";
  EXPECT_EQ(K1394UnmapAddressRange(range), K1394_SUCCESS);
}

// Closing the adapter answers the read still owed with a conflict, removes the range from the
// driver and makes its handle invalid.
TEST_F(RangeTest, ClosingAnswersARangeThatStillOwesAResponse) {
  ASSERT_EQ(Map(kFirst, 16, K1394_GIVE_READ_QUADLET), K1394_SUCCESS);
  Inject(Request(fw::kTcodeReadQuadlet, kFirst, {}));
  EXPECT_EQ(K1394UnmapAddressRange(range), K1394_RESPONSE_OWED);
  ASSERT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  const auto responses = driver->Responses();
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].input.responseCode, fw::kResponseConflict);
  EXPECT_EQ(driver->MappedRanges(0), 0u);
  K1394Request* request = nullptr;
  EXPECT_EQ(K1394GetNextRequest(range, &request), K1394_INVALID_HANDLE);
}

// Each bad argument is refused before any driver request is made: a null buffer, a request limit
// of 0, a null event pointer, a null adapter, and a range output that is not null on input. A
// handle made from an unrelated address is not found by GetNextRequest or Unmap.
TEST_F(RangeTest, BadArgumentsSendNothing) {
  K1394RangeDescriptor descriptor{kFirst, 16, nullptr, 1, 0, 1};
  K1394Event event = nullptr;
  EXPECT_EQ(K1394MapAddressRange(adapter, &range, &descriptor, &event), K1394_INVALID_ARGUMENT) << "no buffer";
  std::vector<uint8_t> memory(16);
  descriptor.buffer = memory.data();
  descriptor.maxRequests = 0;
  EXPECT_EQ(K1394MapAddressRange(adapter, &range, &descriptor, &event), K1394_INVALID_ARGUMENT);
  descriptor.maxRequests = 1;
  EXPECT_EQ(K1394MapAddressRange(adapter, &range, &descriptor, nullptr), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394MapAddressRange(nullptr, &range, &descriptor, &event), K1394_INVALID_HANDLE);
  K1394RangeHandle unknown = reinterpret_cast<K1394RangeHandle>(&memory);
  EXPECT_EQ(K1394MapAddressRange(adapter, &unknown, &descriptor, &event), K1394_INVALID_ARGUMENT);
  K1394Request* request = nullptr;
  EXPECT_EQ(K1394GetNextRequest(unknown, &request), K1394_INVALID_HANDLE);
  EXPECT_EQ(K1394GetNextRequest(nullptr, &request), K1394_INVALID_HANDLE);
  EXPECT_EQ(K1394UnmapAddressRange(unknown), K1394_INVALID_HANDLE);
  EXPECT_EQ(K1394CompleteTransaction(nullptr), K1394_INVALID_ARGUMENT);
  EXPECT_TRUE(driver->Requests().empty());
}

}  // namespace
}  // namespace zq::ieee1394::test
