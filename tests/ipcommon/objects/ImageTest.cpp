// Images: geometry, transfers with shift and stride, clone and attachment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IpcommonTestSupport.h"
#include "ipcommon/Plimmet.h"

namespace {

using zq::test::Ref;
using zq::test::RefCountOf;

// GUID that FakeParam answers to in QueryInterface and reports from GetInterfaceId; the tests
// query with it to get the attachment back, and use any other GUID to get E_NOINTERFACE.
constexpr GUID kParamIid = {0x7E0EFA98, 0x6202, 0x4013, {0x8F, 0xC0, 0xF8, 0x78, 0xC1, 0xD6, 0x19, 0x11}};

// The expected container is the smallest of 8, 16, 32 and 64 that holds the requested bits: 1 and
// 8 give 8, 9 and 12 give 16, 17 gives 32, 33 gives 64. Effective bits may exceed the requested
// bits up to the container (12 requested with 16 effective passes) but not past it (12 with 17, or
// 8 with 9, fails). Requested bits above 64, or zero in any field, are refused.
TEST(PlimmetImage, GeometryFollowsTheContainerRules) {
  struct Case {
    uint32_t bits, effective, width, height, channels;
    HRESULT result;
    // Container width expected from GetBitPerCh; it is 0 in the failing rows, which never read it.
    uint32_t container;
  };
  const Case cases[] = {
      {1, 1, 5, 3, 1, S_OK, 8},         {8, 8, 5, 3, 3, S_OK, 8},          {9, 9, 5, 3, 1, S_OK, 16},
      {12, 12, 7, 3, 3, S_OK, 16},      {12, 16, 7, 3, 1, S_OK, 16},       {16, 16, 2, 2, 4, S_OK, 16},
      {17, 17, 2, 2, 1, S_OK, 32},      {32, 32, 2, 2, 1, S_OK, 32},       {33, 33, 2, 2, 1, S_OK, 64},
      {64, 64, 2, 2, 2, S_OK, 64},      {65, 8, 2, 2, 1, E_INVALIDARG, 0}, {12, 17, 2, 2, 1, E_INVALIDARG, 0},
      {8, 9, 2, 2, 1, E_INVALIDARG, 0}, {0, 1, 2, 2, 1, E_INVALIDARG, 0},  {8, 0, 2, 2, 1, E_INVALIDARG, 0},
      {8, 8, 0, 2, 1, E_INVALIDARG, 0}, {8, 8, 2, 0, 1, E_INVALIDARG, 0},  {8, 8, 2, 2, 0, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " effective " << c.effective << " " << c.width << "x"
                                    << c.height << "x" << c.channels);
    // A non-null starting value, so the null check after a failure proves the creator writes null
    // to its out parameter rather than leaving it alone.
    IQelImage* image = reinterpret_cast<IQelImage*>(0x1);
    ASSERT_EQ(QelCreateImage(&image, QEL_SIGNAL_BGR, c.width, c.height, c.bits, c.channels, c.effective), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    Ref<IQelImage> hold(image);
    // Rows carry no padding: container bytes times width times channels. For example, 12 bits in a
    // 16-bit container at width 7 with 3 channels gives 2 * 7 * 3 = 42 bytes.
    const uint32_t lineBytes = c.container / 8 * c.width * c.channels;
    EXPECT_EQ(image->GetBitPerCh(), c.container);
    EXPECT_EQ(image->GetEffectiveBitPerCh(), c.effective);
    EXPECT_EQ(image->GetLineBytes(), lineBytes);
    // The line bytes are widened to 64 bits before multiplying by the height, so the expected size
    // cannot wrap.
    EXPECT_EQ(image->GetDataSize(), uint64_t{lineBytes} * c.height);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
    EXPECT_EQ(image->GetChPerPel(), c.channels);
    EXPECT_EQ(image->GetSignalType(), QEL_SIGNAL_BGR);
    EXPECT_NE(image->GetBuffer(), nullptr);
  }
}

TEST(PlimmetImage, SignalTypeIsKeptUnchecked) {
  // Any value is accepted and returned as given, including 0 and 99, which lie outside the named
  // signal constants.
  for (uint32_t signal : {1u, 2u, 3u, 4u, 5u, 0u, 99u}) {
    Ref<IQelImage> image;
    ASSERT_EQ(QelCreateImage(image.out(), signal, 4, 4, 8, 1, 8), S_OK);
    EXPECT_EQ(image->GetSignalType(), signal);
  }
}

TEST(PlimmetImage, NullOutIsRefused) {
  // Each of the three creators answers a null out pointer with E_INVALIDARG.
  EXPECT_EQ(QelCreateImage(nullptr, QEL_SIGNAL_RAW, 4, 4, 8, 1, 8), E_INVALIDARG);
  EXPECT_EQ(QelCreateImageEx(nullptr, QEL_SIGNAL_RAW, 4, 4, 8, 1, 8, 1), E_INVALIDARG);
  EXPECT_EQ(QelCreateImageOnMemory(nullptr, 1, 4, 4, 8, 1, 8, nullptr), E_INVALIDARG);
}

// Line bytes and data size must fit 32 bits; a wrapped product would give a too-small memory.
TEST(PlimmetImage, GeometryBeyond32BitsIsRefused) {
  struct Case {
    uint32_t width, height, bits, channels;
  };
  const Case cases[] = {
      {0x80000000u, 1, 16, 1},     // line bytes 2^32, wraps to 0
      {0x40000000u, 1, 8, 4},      // line bytes 2^32
      {0x10000u, 0x10000u, 8, 1},  // data size 2^32
      {0xFFFFFFFFu, 0xFFFFFFFFu, 64, 0xFFFFFFFFu},
  };
  // Effective bits of 1 fit every container, so only the size limit can refuse these rows. Both
  // the allocating creator and the caller-memory creator must refuse, and both must null their out
  // parameter.
  for (const Case& c : cases) {
    IQelImage* image = reinterpret_cast<IQelImage*>(0x1);
    EXPECT_EQ(QelCreateImage(&image, QEL_SIGNAL_RAW, c.width, c.height, c.bits, c.channels, 1), E_INVALIDARG);
    EXPECT_EQ(image, nullptr);
    // Sixteen bytes is far below every geometry listed, so accepting any of them would build an
    // image over too little memory.
    uint8_t memory[16] = {};
    image = reinterpret_cast<IQelImage*>(0x1);
    EXPECT_EQ(QelCreateImageOnMemory(&image, 1, c.width, c.height, c.bits, c.channels, 1, memory), E_INVALIDARG);
    EXPECT_EQ(image, nullptr);
  }
}

TEST(PlimmetImage, NewImageIsZeroed) {
  Ref<IQelImage> image;
  // 33 by 7 pixels with 3 channels in a 16-bit container: 198 line bytes and 1386 data bytes.
  // Every one of them must read 0.
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_BGR, 33, 7, 16, 3, 12), S_OK);
  const auto* bytes = static_cast<const uint8_t*>(image->GetBuffer());
  // ASSERT inside the loop stops at the first non-zero byte and reports its index.
  for (uint64_t i = 0; i < image->GetDataSize(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// One sample per container width, stored with SetData and read back with GetData's shift.
TEST(PlimmetImage, GetDataShiftsEverySample) {
  // A positive shift moves left and a negative one moves right, and bits that leave the container
  // are lost. For example, 0x21 << 3 within 8 bits is 0x108, kept as 0x08, and 0x21 >> 3 is 0x04.
  // Likewise 0x8001 << 1 within 16 bits loses its top bit, giving 0x0002. A shift whose size
  // equals the width gives 0; one more is refused, as is INT32_MIN, which has no int32_t negation.
  struct Case {
    uint32_t bits;
    uint64_t sample;
    int32_t shift;
    HRESULT result;
    uint64_t expected;
  };
  const Case cases[] = {
      {8, 0x21, 3, S_OK, 0x08},
      {8, 0x21, -3, S_OK, 0x04},
      {8, 0xFF, 8, S_OK, 0},  // a shift of the full width gives 0
      {8, 0xFF, -8, S_OK, 0},
      {8, 0xFF, 9, E_INVALIDARG, 0},
      {8, 0xFF, -9, E_INVALIDARG, 0},
      {16, 0xFFFF, -2, S_OK, 0x3FFF},
      {16, 0x8001, 1, S_OK, 0x0002},
      {16, 0xFFFF, 16, S_OK, 0},
      {16, 0xFFFF, -16, S_OK, 0},
      {16, 0xFFFF, 17, E_INVALIDARG, 0},
      {32, 0x80000001u, 1, S_OK, 0x2},
      {32, 0x80000000u, -31, S_OK, 0x1},
      {32, 0xFFFFFFFFu, 32, S_OK, 0},
      {32, 0xFFFFFFFFu, -32, S_OK, 0},
      {32, 1, 33, E_INVALIDARG, 0},
      {64, 0x8000000000000001ull, 1, S_OK, 0x2},
      {64, 0x8000000000000000ull, -63, S_OK, 0x1},
      {64, ~0ull, 64, S_OK, 0},
      {64, ~0ull, -64, S_OK, 0},
      {64, 1, -65, E_INVALIDARG, 0},
      {16, 0x1234, INT32_MIN, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit sample " << c.sample << " shift " << c.shift);
    Ref<IQelImage> image;
    // Container and effective bits are equal, so each of the 6 samples fills its container
    // completely.
    ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 3, 2, c.bits, 1, c.bits), S_OK);
    const uint32_t bytes = c.bits / 8;
    std::vector<uint8_t> in(image->GetDataSize());
    // Each sample slot gets the first `bytes` bytes of the 64-bit sample; on a little-endian host
    // these are its low bytes.
    for (size_t i = 0; i < in.size(); i += bytes) std::memcpy(&in[i], &c.sample, bytes);
    // Shift 0 and stride 0 store the caller's block unchanged, so the image holds exactly the
    // repeated sample before GetData shifts it.
    ASSERT_EQ(image->SetData(in.data(), 0, 0), S_OK);

    // The 0xCD fill means an expected 0 can only come from GetData writing it.
    std::vector<uint8_t> out(image->GetDataSize(), 0xCD);
    ASSERT_EQ(image->GetData(out.data(), c.shift, 0), c.result);
    // After a refused shift, the output is not examined.
    if (FAILED(c.result)) continue;
    for (size_t i = 0; i < out.size(); i += bytes) {
      // Starting at 0 keeps the bytes above a narrow container's width at zero when the sample is
      // copied in.
      uint64_t value = 0;
      std::memcpy(&value, &out[i], bytes);
      EXPECT_EQ(value, c.expected) << "sample " << i / bytes;
    }
  }
}

TEST(PlimmetImage, SetDataShiftsIntoTheImage) {
  Ref<IQelImage> image;
  // 4 by 2 samples of 16 bits: the 8 values of `in` fill the image exactly, with no stride.
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 4, 2, 16, 1, 16), S_OK);
  const uint16_t in[8] = {0x0FFF, 0x0001, 0x0800, 0x0123, 0xFFFF, 0, 0x0F00, 0x00FF};
  ASSERT_EQ(image->SetData(in, 4, 0), S_OK);
  const auto* samples = static_cast<const uint16_t*>(image->GetBuffer());
  // The cast truncates the int result of the promotion just as the 16-bit container does: 0xFFFF
  // << 4 gives 0xFFF0.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(samples[i], static_cast<uint16_t>(in[i] << 4)) << i;
  // The second SetData overwrites every sample, so the results depend only on `in`: for example
  // 0x0123 >> 8 = 0x01 and 0x00FF >> 8 = 0.
  ASSERT_EQ(image->SetData(in, -8, 0), S_OK);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(samples[i], in[i] >> 8) << i;
}

TEST(PlimmetImage, NullBuffersAreRefused) {
  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 4, 4, 8, 1, 8), S_OK);
  // Shift signs 0, positive and negative, crossed with packed (stride 0) and strided transfers, so
  // each copy path is covered in both directions.
  for (int32_t shift : {0, 2, -2}) {
    for (uint32_t stride : {0u, 8u}) {
      EXPECT_EQ(image->GetData(nullptr, shift, stride), E_INVALIDARG);
      EXPECT_EQ(image->SetData(nullptr, shift, stride), E_INVALIDARG);
    }
  }
}

// The whole-block copy reads exactly the data size (the buffer is sized to it, so AddressSanitizer
// catches any byte more).
TEST(PlimmetImage, WholeBlockTransferMovesExactlyTheDataSize) {
  Ref<IQelImage> image;
  // 17 by 5 pixels, 3 channels, 16-bit container: 102 line bytes, 510 data bytes.
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_BGR, 17, 5, 16, 3, 16), S_OK);
  std::vector<uint8_t> in(image->GetDataSize());
  // The pattern i * 7 + 1 changes from byte to byte, so a misplaced or dropped byte shows in the
  // comparison.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(image->SetData(in.data(), 0, 0), S_OK);
  std::vector<uint8_t> out(image->GetDataSize());
  ASSERT_EQ(image->GetData(out.data(), 0, 0), S_OK);
  EXPECT_EQ(in, out);
}

// Row transfers with a wider caller stride, with and without a shift, on both sides: the bytes
// between the caller's rows are never touched.
TEST(PlimmetImage, StridedTransfersLeaveTheGapBytes) {
  constexpr uint32_t kWidth = 5, kHeight = 4, kChannels = 3;
  // kLine = 5 * 3 * 2 = 30 bytes; kStride = 36 leaves a gap of 6 bytes after each caller row.
  constexpr uint32_t kLine = kWidth * kChannels * 2;
  constexpr uint32_t kStride = kLine + 6;
  for (int32_t shift : {0, 3, -3}) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    Ref<IQelImage> image;
    ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_BGR, kWidth, kHeight, 16, kChannels, 16), S_OK);
    ASSERT_EQ(image->GetLineBytes(), kLine);

    // 3 * 36 + 30 = 138 bytes: the last row has no trailing gap, so any read past it leaves the
    // buffer. Gap bytes hold 0xEE.
    std::vector<uint8_t> source(kStride * (kHeight - 1) + kLine, 0xEE);
    for (uint32_t r = 0; r < kHeight; ++r) {
      for (uint32_t i = 0; i < kWidth * kChannels; ++i) {
        // Each value is row * 0x100 + index + 1, for example 0x0205 at row 2, index 4, so every
        // sample is non-zero and tells its row.
        const uint16_t value = static_cast<uint16_t>(0x0100 * r + i + 1);
        std::memcpy(&source[r * kStride + i * 2], &value, 2);
      }
    }
    // The source rows step by 36 bytes while the image rows are packed at 30, so the stride alone
    // decides where each row is read.
    ASSERT_EQ(image->SetData(source.data(), shift, kStride), S_OK);
    const auto* samples = static_cast<const uint16_t*>(image->GetBuffer());
    for (uint32_t r = 0; r < kHeight; ++r) {
      for (uint32_t i = 0; i < kWidth * kChannels; ++i) {
        const uint16_t value = static_cast<uint16_t>(0x0100 * r + i + 1);
        // The same truncation the 16-bit container applies: with shift -3, 0x0205 becomes 0x0040;
        // with shift 3, it becomes 0x1028.
        const uint16_t expected =
            shift >= 0 ? static_cast<uint16_t>(value << shift) : static_cast<uint16_t>(value >> -shift);
        ASSERT_EQ(samples[r * kWidth * kChannels + i], expected) << r << "," << i;
      }
    }

    // 4 full strides of 144 bytes, pre-filled so that any write into a gap changes a 0xCD.
    std::vector<uint8_t> out(kStride * kHeight, 0xCD);
    ASSERT_EQ(image->GetData(out.data(), 0, kStride), S_OK);
    for (uint32_t r = 0; r < kHeight; ++r) {
      // Each output row must start at r * kStride and match image row r, which starts at r * 15
      // samples.
      EXPECT_EQ(std::memcmp(&out[r * kStride], &samples[r * kWidth * kChannels], kLine), 0) << r;
      for (uint32_t g = kLine; g < kStride; ++g) ASSERT_EQ(out[r * kStride + g], 0xCD) << r;
    }
    std::fill(out.begin(), out.end(), 0xCD);
    // A shifted strided read: only the gaps are checked here, because the packed read above
    // already checked the row contents.
    ASSERT_EQ(image->GetData(out.data(), -1, kStride), S_OK);
    for (uint32_t r = 0; r < kHeight; ++r) {
      for (uint32_t g = kLine; g < kStride; ++g) ASSERT_EQ(out[r * kStride + g], 0xCD) << r;
    }
  }
}

// Caller buffers need not be aligned to the sample size.
TEST(PlimmetImage, ShiftCopyWorksOnUnalignedCallerBuffers) {
  Ref<IQelImage> image;
  // 7 by 3 one-channel 32-bit samples: 21 samples, 84 bytes.
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 7, 3, 32, 1, 32), S_OK);
  // One byte more than the data size, so raw.data() + 1 is misaligned for uint32_t and still has
  // room for the whole block.
  std::vector<uint8_t> raw(image->GetDataSize() + 1);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i + 3);
  ASSERT_EQ(image->SetData(raw.data() + 1, 1, 0), S_OK);
  const auto* samples = static_cast<const uint32_t*>(image->GetBuffer());
  for (size_t i = 0; i < 21; ++i) {
    uint32_t value;
    // memcpy reads each caller sample without an unaligned 32-bit load of the test's own.
    std::memcpy(&value, raw.data() + 1 + i * 4, 4);
    // A uint32_t shift left by 1 drops the top bit, as the 32-bit container does.
    ASSERT_EQ(samples[i], value << 1) << i;
  }
  std::vector<uint8_t> out(image->GetDataSize() + 1);
  // Reading back shifted right by 1 into an equally misaligned output buffer.
  ASSERT_EQ(image->GetData(out.data() + 1, -1, 0), S_OK);
  for (size_t i = 0; i < 21; ++i) {
    uint32_t value;
    std::memcpy(&value, out.data() + 1 + i * 4, 4);
    ASSERT_EQ(value, samples[i] >> 1) << i;
  }
}

// An attachment that follows the attachment contract and counts its references.
class FakeParam final : public IQelImageParam {
 public:
  // Succeed hands out a new copy with S_OK. NotImplemented returns E_NOTIMPL and writes nothing.
  // FailButHandOut writes a new copy yet returns E_FAIL, so a test can see whether the image
  // releases what a failed Clone gave it.
  enum class CloneMode { Succeed, NotImplemented, FailButHandOut };

  // `alive` is shared with every copy made by Clone: it counts objects constructed minus objects
  // destroyed, so 0 at the end proves each one was released.
  explicit FakeParam(CloneMode mode, int* alive) : mode_(mode), alive_(alive) { ++*alive_; }

  uint32_t AddRef() override { return ++count_; }
  // Decrements first and deletes at 0; the count that remains is returned, which RefCountOf-style
  // checks read.
  uint32_t Release() override {
    const uint32_t count = --count_;
    if (count == 0) delete this;
    return count;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // The IID is recorded before the check, so a test can see which IID the image forwarded even
    // when the query fails.
    lastIid = iid;
    if (iid != kParamIid) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // A successful query hands the caller a reference of its own.
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT Clone(IQelImageParam** out) override {
    switch (mode_) {
      case CloneMode::Succeed:
        *out = new FakeParam(mode_, alive_);
        return S_OK;
      case CloneMode::NotImplemented:
        return E_NOTIMPL;
      case CloneMode::FailButHandOut:
        *out = new FakeParam(mode_, alive_);
        return E_FAIL;
    }
    // Reached only by a mode value outside the three enumerators.
    return E_UNEXPECTED;
  }
  const IID* GetInterfaceId() override { return &kParamIid; }

  GUID lastIid{};

 private:
  // The destructor is private, so the object can only end through Release and must live on the
  // heap.
  ~FakeParam() { --*alive_; }
  CloneMode mode_;
  int* alive_;
  // The creator's reference.
  uint32_t count_ = 1;
};

TEST(PlimmetImage, QueryAttachmentWithoutAttachmentFails) {
  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
  void* out = reinterpret_cast<void*>(0x1);
  // Without an attachment, the query fails with E_FAIL and nulls the out pointer; a null out
  // pointer is refused with E_INVALIDARG.
  EXPECT_EQ(image->QueryAttachment(kParamIid, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(image->QueryAttachment(kParamIid, nullptr), E_INVALIDARG);
}

TEST(PlimmetImage, AttachmentIsCountedAndQueried) {
  int alive = 0;
  // Reference trace: 1 from new; 2 after SetAttachment; still 2 after attaching the same object
  // again; 3 after QueryAttachment, back to 2 once the test releases it; 1 after
  // SetAttachment(nullptr); 2 again after reattaching; 1 once the image is destroyed; 0 at the
  // final Release.
  auto* param = new FakeParam(FakeParam::CloneMode::Succeed, &alive);
  {
    Ref<IQelImage> image;
    ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
    image->SetAttachment(param);
    EXPECT_EQ(RefCountOf(param), 2u);
    image->SetAttachment(param);  // again: still one reference of the image's own
    EXPECT_EQ(RefCountOf(param), 2u);

    void* out = nullptr;
    ASSERT_EQ(image->QueryAttachment(kParamIid, &out), S_OK);
    // The cast gives the same pointer type the image returns through void*, so the comparison is
    // of addresses.
    EXPECT_EQ(out, static_cast<IQelImageParam*>(param));
    EXPECT_EQ(RefCountOf(param), 3u);
    param->Release();

    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    out = reinterpret_cast<void*>(0x1);
    // The query is forwarded to the attachment's own QueryInterface (lastIid records `other`), and
    // its E_NOINTERFACE is passed back with a null out pointer.
    EXPECT_EQ(image->QueryAttachment(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(param->lastIid, other);

    image->SetAttachment(nullptr);
    EXPECT_EQ(RefCountOf(param), 1u);
    // Reattached so that destroying the image at the end of the scope is what drops this
    // reference.
    image->SetAttachment(param);
  }
  EXPECT_EQ(RefCountOf(param), 1u);  // the image's last Release dropped its reference
  param->Release();
  EXPECT_EQ(alive, 0);
}

TEST(PlimmetImage, CloneCopiesSamplesAndGeometry) {
  Ref<IQelImage> source;
  // 12 requested bits with 10 effective give a 16-bit container, so the samples are written as
  // uint16_t: 108 samples, from 0 up to 1177.
  ASSERT_EQ(QelCreateImage(source.out(), QEL_SIGNAL_RGB, 9, 4, 12, 3, 10), S_OK);
  auto* samples = static_cast<uint16_t*>(source->GetBuffer());
  for (int i = 0; i < 9 * 4 * 3; ++i) samples[i] = static_cast<uint16_t>(i * 11);

  Ref<IQelImage> clone;
  ASSERT_EQ(source->Clone(clone.out()), S_OK);
  ASSERT_TRUE(clone);
  // The clone comes back holding exactly the caller's single reference.
  EXPECT_EQ(RefCountOf(clone.get()), 1u);
  EXPECT_EQ(clone->GetSignalType(), QEL_SIGNAL_RGB);
  EXPECT_EQ(clone->GetWidth(), 9u);
  EXPECT_EQ(clone->GetHeight(), 4u);
  EXPECT_EQ(clone->GetBitPerCh(), 16u);
  EXPECT_EQ(clone->GetChPerPel(), 3u);
  EXPECT_EQ(clone->GetEffectiveBitPerCh(), 10u);
  EXPECT_EQ(clone->GetLineBytes(), source->GetLineBytes());
  EXPECT_NE(clone->GetBuffer(), source->GetBuffer());
  EXPECT_EQ(std::memcmp(clone->GetBuffer(), samples, source->GetDataSize()), 0);
  // Writing the source after cloning leaves the clone's first sample at its copied value, 0 * 11 =
  // 0, so the buffers share nothing.
  samples[0] = 0xABCD;
  EXPECT_EQ(static_cast<uint16_t*>(clone->GetBuffer())[0], 0);
  // A null out pointer is refused.
  EXPECT_EQ(source->Clone(nullptr), E_INVALIDARG);
}

TEST(PlimmetImage, CloneOfImageOnCallerMemoryOwnsItsMemory) {
  // 8 by 8 one-byte samples are exactly these 64 bytes.
  std::vector<uint8_t> memory(8 * 8, 0x5A);
  Ref<IQelImage> source;
  // Signal type 5 is kept unchecked, as SignalTypeIsKeptUnchecked shows.
  ASSERT_EQ(QelCreateImageOnMemory(source.out(), 5, 8, 8, 8, 1, 8, memory.data()), S_OK);
  Ref<IQelImage> clone;
  ASSERT_EQ(source->Clone(clone.out()), S_OK);
  EXPECT_NE(clone->GetBuffer(), memory.data());
  // A change to the caller's memory after cloning must not reach the clone.
  memory[3] = 0x01;
  EXPECT_EQ(static_cast<uint8_t*>(clone->GetBuffer())[3], 0x5A);
}

TEST(PlimmetImage, CloneClonesTheAttachmentWhenItCan) {
  struct Case {
    FakeParam::CloneMode mode;
    bool attached;
  };
  // The image's own Clone succeeds in every row; its attachment is carried over only when the
  // attachment's Clone returns S_OK.
  const Case cases[] = {{FakeParam::CloneMode::Succeed, true},
                        {FakeParam::CloneMode::NotImplemented, false},
                        {FakeParam::CloneMode::FailButHandOut, false}};
  for (const Case& c : cases) {
    int alive = 0;
    {
      auto* param = new FakeParam(c.mode, &alive);
      Ref<IQelImage> source;
      ASSERT_EQ(QelCreateImage(source.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
      source->SetAttachment(param);
      // From here the source image holds the only reference to param; the test keeps the pointer
      // only to compare addresses.
      param->Release();

      Ref<IQelImage> clone;
      ASSERT_EQ(source->Clone(clone.out()), S_OK);
      void* out = nullptr;
      if (c.attached) {
        ASSERT_EQ(clone->QueryAttachment(kParamIid, &out), S_OK);
        EXPECT_NE(out, static_cast<IQelImageParam*>(param));  // its own copy
        static_cast<IQelImageParam*>(out)->Release();
        // Two live objects: the source's attachment and the clone's copy.
        EXPECT_EQ(alive, 2);
      } else {
        EXPECT_EQ(clone->QueryAttachment(kParamIid, &out), E_FAIL);
        // In the NotImplemented row nothing was handed out, and in the FailButHandOut row the
        // handed-out copy is already gone.
        EXPECT_EQ(alive, 1);  // whatever a failing Clone handed out was released
      }
    }
    // Leaving the scope releases both images, which must end every attachment and copy.
    EXPECT_EQ(alive, 0);
  }
}

}  // namespace
