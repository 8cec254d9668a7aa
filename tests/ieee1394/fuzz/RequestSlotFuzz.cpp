// Random request slots for mapped ranges: whatever a peer writes into the header (offsets,
// lengths, codes, destinations), the library touches nothing outside the range buffer and the
// 4112-byte payload (ASan watches both: each range buffer is its own heap block of exact size).
//
// Input: byte 0 picks the range (even: answered by the library, odd: handed to the caller and
// completed), then the 32-byte header, the two slot values, the response flag, the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fw1394/ReplacementFw1394Driver.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"

namespace {

namespace fw = zq::fw1394;

constexpr uint64_t kFirst = 0x0000FFFF00000000ull;
constexpr uint32_t kLength = 64;

struct Harness {
  Harness() {
    zq::ieee1394::SetSharedNameSuffixForTests("-zqfuzz-" + std::to_string(::getpid()));
    driver = std::make_unique<fw::ReplacementFw1394Driver>();
    if (K1394Initialize() != K1394_SUCCESS || K1394OpenAdapter(1, &adapter) != K1394_SUCCESS) std::abort();
    for (int i = 0; i < 2; ++i) {
      buffers[i] = std::make_unique<uint8_t[]>(kLength);
      const uint32_t mask = i == 0 ? 0 : 0x3F0000;
      K1394RangeDescriptor descriptor{kFirst + i * 0x1000, kLength, buffers[i].get(), 1, mask, 4};
      K1394Event event = nullptr;
      if (K1394MapAddressRange(adapter, &ranges[i], &descriptor, &event) != K1394_SUCCESS) std::abort();
    }
  }
  std::unique_ptr<fw::ReplacementFw1394Driver> driver;
  K1394AdapterHandle adapter = nullptr;
  K1394RangeHandle ranges[2] = {};
  std::unique_ptr<uint8_t[]> buffers[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness;  // lives for the whole run
  if (size < 1 + sizeof(fw::RequestHeader) + 9) return 0;
  const int which = data[0] & 1;
  fw::IncomingRequest request;
  std::memcpy(&request.header, data + 1, sizeof(request.header));
  size_t at = 1 + sizeof(request.header);
  std::memcpy(&request.value32, data + at, 4);
  std::memcpy(&request.value36, data + at + 4, 4);
  request.respond = (data[at + 8] & 1) != 0;
  at += 9;
  request.payload.assign(data + at, data + size);
  if (!harness->driver->InjectRequest(0, request, which)) std::abort();
  if (!harness->driver->WaitRequestsTaken(0)) std::abort();
  // Hand out and complete whatever reached the caller, in turn by each completion function.
  K1394Request* next = nullptr;
  int turn = 0;
  while (K1394GetNextRequest(harness->ranges[which], &next) == K1394_SUCCESS) {
    switch (turn++ % 3) {
      case 0:
        K1394CompleteTransaction(next);
        break;
      case 1:
        K1394CompletePacket(next);
        break;
      default:
        K1394CompleteTransactionWithSendResponse(next, 0, next->payload, next->header.dataLength % 64);
        break;
    }
  }
  harness->driver->ClearRequests();
  return 0;
}
