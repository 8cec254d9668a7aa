// The file-access layer: pseudo paths, path types, the file object and the swap-file I/O.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "IpcommonTestSupport.h"
#include "file/FileAccess.h"
#include "file/PathType.h"
#include "file/PseudoPath.h"
#include "file/ZovStream.h"

namespace plimmet {
namespace {

namespace fs = std::filesystem;
using zq::test::ReadTextFile;
using zq::test::WriteTextFile;

// Builds a memory pseudo path from the address in decimal, an optional size part such as ":16",
// and a name; an empty size part gives a path without a size.
std::string MemoryPath(const void* address, std::string sizePart, const char* name) {
  return "\\\\ZOV\\Memory\\" + std::to_string(reinterpret_cast<uintptr_t>(address)) + sizePart + "\\" + name;
}

// A stream over a byte vector.
class VectorStream : public IZovStream {
 public:
  explicit VectorStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Reports reportedSize_ when it is nonzero, so a test can claim a stream far larger than its
  // bytes without allocating them.
  HRESULT GetSize(uint64_t* size) override {
    *size = reportedSize_ != 0 ? reportedSize_ : bytes_.size();
    return S_OK;
  }
  HRESULT Seek(int64_t offset, Origin origin, uint64_t* newPosition) override {
    // The new position is base plus offset, with no clamping; a position past the end is kept, and
    // later reads from there return zero bytes.
    const int64_t base = origin == Origin::Begin     ? 0
                         : origin == Origin::Current ? static_cast<int64_t>(position_)
                                                     : static_cast<int64_t>(bytes_.size());
    position_ = static_cast<uint64_t>(base + offset);
    if (newPosition != nullptr) *newPosition = position_;
    return S_OK;
  }
  HRESULT Read(void* buffer, uint32_t size, uint32_t* done) override {
    // Past the end, the count is 0 and the result is still S_OK, which is how the caller sees the
    // end of the stream.
    const uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    *done = count;
    return S_OK;
  }
  HRESULT Write(const void* data, uint32_t size, uint32_t* done) override {
    // Grows the vector to cover position_ + size, so writing past the end extends the stream the
    // way a file would.
    if (bytes_.size() < position_ + size) bytes_.resize(position_ + size);
    std::memcpy(bytes_.data() + position_, data, size);
    position_ += size;
    *done = size;
    return S_OK;
  }
  HRESULT SetSize(uint64_t size) override {
    bytes_.resize(size);
    return S_OK;
  }

  // The fields are public so that tests can inspect the bytes and position after CFileAccess has
  // used the stream.
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
  uint64_t reportedSize_ = 0;
};

// Casting to IZovStream* before taking the address makes the number the interface pointer, which
// is the value the parsed stream field holds.
std::string StreamPath(VectorStream* stream) {
  return "\\\\ZOV\\Stream\\" + std::to_string(reinterpret_cast<uintptr_t>(static_cast<IZovStream*>(stream))) + "\\s";
}

TEST(PlimmetPseudoPath, ParsesTheThreeFormsAndPlainNames) {
  // Memory form: the address, then ":size"; hasSize tells an explicit size apart from none.
  ParsedPath parsed = ParsePseudoPath("\\\\ZOV\\Memory\\4096:100\\a.txt");
  EXPECT_EQ(parsed.kind, ParsedPath::Kind::Memory);
  EXPECT_EQ(parsed.address, 4096u);
  EXPECT_EQ(parsed.size, 100u);
  EXPECT_TRUE(parsed.hasSize);
  EXPECT_EQ(parsed.name, "a.txt");

  // Without ":size", size is 0 and hasSize is false.
  parsed = ParsePseudoPath("\\\\ZOV\\Memory\\4096\\a.txt");
  EXPECT_EQ(parsed.address, 4096u);
  EXPECT_EQ(parsed.size, 0u);
  EXPECT_FALSE(parsed.hasSize);
  EXPECT_EQ(parsed.name, "a.txt");

  // With no name segment, the name is empty.
  parsed = ParsePseudoPath("\\\\ZOV\\Memory\\4096");
  EXPECT_EQ(parsed.address, 4096u);
  EXPECT_EQ(parsed.name, "");

  // The name keeps everything after the stream number, including inner backslashes.
  parsed = ParsePseudoPath("\\\\ZOV\\Stream\\123456\\sub\\name");
  EXPECT_EQ(parsed.kind, ParsedPath::Kind::Stream);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(parsed.stream), 123456u);
  EXPECT_EQ(parsed.name, "sub\\name");

  parsed = ParsePseudoPath("\\\\ZOV\\Handle\\77\\h");
  EXPECT_EQ(parsed.kind, ParsedPath::Kind::Handle);
  EXPECT_EQ(parsed.handle, 77u);
  EXPECT_EQ(parsed.name, "h");

  // An address that overflows 64 bits parses as 0 rather than wrapping.
  parsed = ParsePseudoPath("\\\\ZOV\\Memory\\99999999999999999999999:5\\x");  // too large
  EXPECT_EQ(parsed.address, 0u);

  // A string without the prefix is Plain, and its whole text is the name; the lowercase check
  // below shows that prefix matching is case-sensitive.
  parsed = ParsePseudoPath("C:\\data\\x.raw");
  EXPECT_EQ(parsed.kind, ParsedPath::Kind::Plain);
  EXPECT_EQ(parsed.name, "C:\\data\\x.raw");
  EXPECT_FALSE(ParsePseudoPath("\\\\zov\\memory\\1\\x").IsPseudo());
}

TEST(PlimmetPathType, ClassifiesByExtensionAndExistence) {
  zq::test::ScopedTempDir dir;
  WriteTextFile(dir.File("notes.TXT"), "x");
  // Extensions match case-insensitively (TIFF, Html, TXT). Only the last component's extension
  // counts, so "dir.ini\\file" gives 0. An unknown extension or none also gives 0.
  const struct {
    std::string path;
    uint32_t type;
  } cases[] = {
      {"", 0},
      {"image.TIFF", 20},
      {"a.tif", 20},
      {"a.mpt", 20},
      {"page.Html", 17},
      {"swap.dat", 42},
      {"x.mdb", 50},
      {"a.jpeg", 21},
      {"movie.mpeg", 31},
      {"noext", 0},
      {"dir.ini\\file", 0},
      {"archive.zip", 0},
      {"missing\\", 2},
      {dir.Path(), 0x10000002},
      {dir.Path().substr(0, dir.Path().size() - 1), 0x10000000},
      {dir.File("notes.TXT"), 0x10000012},
      {dir.File("notes.TXT") + "/", 2},  // a file is no folder
  };
  // A path ending in a separator gives 2 even when it does not exist. Existing paths have
  // 0x10000000 set on top: the folder with its separator gives 0x10000002, and the folder without
  // its separator gives 0x10000000.
  for (const auto& c : cases) EXPECT_EQ(GetPathType(c.path), c.type) << c.path;
}

TEST(PlimmetFileAccess, ReadsEightBitAndUtf16Files) {
  zq::test::ScopedTempDir dir;
  WriteTextFile(dir.File("plain.txt"), "hello");
  // FF FE mark followed by "h" and "i" as 16-bit little-endian units; the 6-byte length keeps the
  // embedded zeros.
  WriteTextFile(dir.File("wide.txt"), std::string("\xFF\xFEh\0i\0", 6));

  CFileAccess file;
  ASSERT_EQ(file.Open(dir.File("plain.txt"), CFileAccess::kAccessRead, true), ZOV_OK);
  // An 8-bit file opened for reading reports kText8Bit and kOpenExisting.
  EXPECT_EQ(file.TextFlag(), CFileAccess::kText8Bit);
  EXPECT_EQ(file.Disposition(), CFileAccess::kOpenExisting);
  char text[8] = {};
  uint32_t done = 0;
  ASSERT_EQ(file.Read(text, sizeof(text), &done), ZOV_OK);
  EXPECT_EQ(std::string(text, done), "hello");

  ASSERT_EQ(file.Open(dir.File("wide.txt"), CFileAccess::kAccessRead, true), ZOV_OK);
  EXPECT_EQ(file.TextFlag(), CFileAccess::kTextUtf16);
  ASSERT_EQ(file.Read(text, sizeof(text), &done), ZOV_OK);
  // Reading starts after the two mark bytes, and the units come back raw, not converted to 8-bit
  // text.
  EXPECT_EQ(std::string(text, done), std::string("h\0i\0", 4)) << "positioned after the mark";
  // Rewind returns to just after the mark, not to offset 0.
  ASSERT_EQ(file.Rewind(), ZOV_OK);
  ASSERT_EQ(file.Read(text, 2, &done), ZOV_OK);
  EXPECT_EQ(std::string(text, done), std::string("h\0", 2)) << "Rewind goes back after the mark";

  int flag = -1;
  EXPECT_EQ(IsUnicodeFile(dir.File("wide.txt"), &flag), ZOV_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(IsUnicodeFile(dir.File("plain.txt"), &flag), ZOV_OK);
  EXPECT_EQ(flag, 0);
  // An empty path is a parameter error, not NOT_FOUND.
  EXPECT_EQ(IsUnicodeFile("", &flag), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(IsUnicodeFile(dir.File("missing.txt"), &flag), ZOV_ERR_NOT_FOUND);
}

TEST(PlimmetFileAccess, OpenFailuresAreReported) {
  zq::test::ScopedTempDir dir;
  CFileAccess file;
  EXPECT_EQ(file.Open(dir.File("missing.txt"), CFileAccess::kAccessRead, true), ZOV_ERR_NOT_FOUND);
  // Opening for writing in a missing folder reports NOT_FOUND rather than creating the folders.
  EXPECT_EQ(file.Open(dir.File("no/such/x.dat"), CFileAccess::kAccessWrite, true), ZOV_ERR_NOT_FOUND);
  // A folder opened as a file gives ACCESSDENIED.
  EXPECT_EQ(file.Open(dir.Path(), CFileAccess::kAccessRead, true), ZOV_ERR_ACCESSDENIED) << "a folder is not a file";
  // Access flags 0 and 0x20000000 are both refused as parameter errors.
  EXPECT_EQ(file.Open(dir.File("x.dat"), 0, true), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(file.Open(dir.File("x.dat"), 0x20000000, true), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  // A 5000-character path is refused before any file system call, with MAX_PATH.
  EXPECT_EQ(file.Open(std::string(5000, 'n'), CFileAccess::kAccessWrite, true), ZOV_ERR_MAX_PATH);
  // After only failed opens the object is closed, and Rewind on a closed object reports
  // NOT_SUPPORTED.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Rewind(), ZOV_ERR_NOT_SUPPORTED);
}

TEST(PlimmetFileAccess, WriteTruncatesAndLeavesPermissionsAlone) {
  zq::test::ScopedTempDir dir;
  const std::string path = dir.File("data.bin");
  WriteTextFile(path, "0123456789");
  {
    CFileAccess file;
    // Read-write on an existing file uses kCreateAlways, so the old contents are dropped:
    // "0123456789" becomes "ab".
    ASSERT_EQ(file.Open(path, CFileAccess::kAccessReadWrite, true), ZOV_OK);
    EXPECT_EQ(file.Disposition(), CFileAccess::kCreateAlways);
    ASSERT_EQ(file.Write("ab", 2), ZOV_OK);
  }
  EXPECT_EQ(ReadTextFile(path), "ab");

  // The file is made read-only to check that opening it for writing never changes its mode to get
  // access.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  CFileAccess file;
  const ZOV_RESULT result = file.Open(path, CFileAccess::kAccessWrite, true);
  file.Close();
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u) << "the file's permissions stay as they were";
  // Root ignores permission bits, so the refusal and the unchanged contents are checked only for
  // other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(result, ZOV_ERR_ACCESSDENIED);
    EXPECT_EQ(ReadTextFile(path), "ab");
  }
}

TEST(PlimmetFileAccess, UnsupportedPseudoPathsAreRefused) {
  uint8_t memory[16] = {};
  CFileAccess file;
  // Handle paths, memory opened read-write, memory at address 0, and the empty path are each
  // reported as NOT_SUPPORTED.
  EXPECT_EQ(file.Open("\\\\ZOV\\Handle\\5\\h", CFileAccess::kAccessRead, true), ZOV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(file.Open(MemoryPath(memory, ":16", "m"), CFileAccess::kAccessReadWrite, true), ZOV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(file.Open("\\\\ZOV\\Memory\\0:16\\m", CFileAccess::kAccessRead, true), ZOV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(file.Open("", CFileAccess::kAccessRead, true), ZOV_ERR_NOT_SUPPORTED);
  // A memory block must say how large it is.
  EXPECT_EQ(file.Open(MemoryPath(memory, "", "m"), CFileAccess::kAccessRead, true), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  // An explicit size of 0 counts the same as no size.
  EXPECT_EQ(file.Open(MemoryPath(memory, ":0", "m"), CFileAccess::kAccessWrite, true), ZOV_ERR_INSUFFICIENT_PARAMETERS);
}

TEST(PlimmetFileAccess, MemoryBlocksAreReadAndWrittenWithinTheirSize) {
  // Eight bytes, but the path gives size 6: the mark plus "a\0b\0". The two bytes after those lie
  // outside the block.
  uint8_t memory[8] = {0xFF, 0xFE, 'a', 0, 'b', 0, 0x55, 0x66};
  CFileAccess file;
  ASSERT_EQ(file.Open(MemoryPath(memory, ":6", "m"), CFileAccess::kAccessRead, true), ZOV_OK);
  EXPECT_EQ(file.TextFlag(), CFileAccess::kTextUtf16);
  uint8_t out[8] = {};
  uint32_t done = 0;
  ASSERT_EQ(file.Read(out, sizeof(out), &done), ZOV_OK);
  // Size 6 minus the 2 mark bytes leaves 4, although the buffer holds 8.
  EXPECT_EQ(done, 4u) << "after the mark, up to the given size";
  EXPECT_EQ(out[0], 'a');

  // A 4-byte block takes "xyz". The next 2 bytes would end at byte 5, so the write reports
  // DISK_FULL and writes none of them, not even the one that would fit.
  ASSERT_EQ(file.Open(MemoryPath(memory, ":4", "m"), CFileAccess::kAccessWrite, true), ZOV_OK);
  ASSERT_EQ(file.Write("xyz", 3), ZOV_OK);
  EXPECT_EQ(file.Write("zz", 2), ZOV_ERR_DISK_FULL);
  EXPECT_EQ(memory[3], 0) << "nothing written past the block";
  EXPECT_EQ(memory[0], 'x');
}

TEST(PlimmetFileAccess, StreamsSkipTheMarkAndAreTruncatedForWriting) {
  VectorStream wide({0xFF, 0xFE, 'q', 0});
  CFileAccess file;
  ASSERT_EQ(file.Open(StreamPath(&wide), CFileAccess::kAccessRead, true), ZOV_OK);
  // Position 2 shows that the open consumed the mark from the stream itself.
  EXPECT_EQ(wide.position_, 2u);
  EXPECT_EQ(file.TextFlag(), CFileAccess::kTextUtf16);

  VectorStream plain({'a', 'b', 'c'});
  ASSERT_EQ(file.Open(StreamPath(&plain), CFileAccess::kAccessRead, true), ZOV_OK);
  // Without a mark, the stream stays at 0.
  EXPECT_EQ(plain.position_, 0u);
  EXPECT_EQ(file.TextFlag(), CFileAccess::kText8Bit);

  ASSERT_EQ(file.Open(StreamPath(&plain), CFileAccess::kAccessWrite, true), ZOV_OK);
  // Opening a stream for writing empties it before anything is written.
  EXPECT_TRUE(plain.bytes_.empty());
  ASSERT_EQ(file.Write("zz", 2), ZOV_OK);
  EXPECT_EQ(plain.bytes_.size(), 2u);

  VectorStream huge({1, 2});
  // The size limit is checked against GetSize: a stream claiming 0x80000000 bytes is refused,
  // although it holds only 2.
  huge.reportedSize_ = 0x80000000u;
  EXPECT_EQ(file.Open(StreamPath(&huge), CFileAccess::kAccessRead, true), ZOV_ERR_NOT_SUPPORTED);
}

TEST(PlimmetSwapFile, RoundTripKeepsRawBytes) {
  zq::test::ScopedTempDir dir;
  const std::string path = dir.File("{X}.dat");
  // Swap files are raw: FF FE here is data, not a text mark, and must come back unchanged.
  const uint8_t data[6] = {0xFF, 0xFE, 0x00, 0x01, 0x02, 0x03};  // FF FE is data here
  ASSERT_EQ(WriteSwapFile(path, data, sizeof(data)), ZOV_OK);
  uint8_t back[6] = {};
  ASSERT_EQ(ReadSwapFile(path, back, sizeof(back)), ZOV_OK);
  EXPECT_EQ(std::memcmp(back, data, sizeof(data)), 0);

  // A shorter file: the rest is cleared. A longer one: only the size asked for is read.
  std::vector<uint8_t> wide(10, 0xEE);
  // The file holds 6 bytes and 9 are asked for: bytes 6 to 8 are zeroed, and byte 9 is left
  // untouched because it lies beyond the requested size.
  ASSERT_EQ(ReadSwapFile(path, wide.data(), 9), ZOV_OK);
  EXPECT_EQ(std::memcmp(wide.data(), data, 6), 0);
  EXPECT_EQ(wide[6] | wide[7] | wide[8], 0);
  EXPECT_EQ(wide[9], 0xEE);
  uint8_t two[2] = {};
  // Reading 2 of the 6 bytes gives the first two; 0xFE in the second shows that no mark was
  // skipped.
  ASSERT_EQ(ReadSwapFile(path, two, 2), ZOV_OK);
  EXPECT_EQ(two[1], 0xFE);
}

TEST(PlimmetSwapFile, BadArgumentsAndMissingFiles) {
  zq::test::ScopedTempDir dir;
  uint8_t buffer[4] = {};
  ASSERT_EQ(WriteSwapFile(dir.File("a.dat"), buffer, 4), ZOV_OK);
  // A zero size, a null buffer or an empty path is a parameter error; only a readable request for
  // a missing file gives NOT_FOUND.
  EXPECT_EQ(ReadSwapFile(dir.File("a.dat"), buffer, 0), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(ReadSwapFile(dir.File("a.dat"), nullptr, 4), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(ReadSwapFile("", buffer, 4), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(ReadSwapFile(dir.File("b.dat"), buffer, 4), ZOV_ERR_NOT_FOUND);
  EXPECT_EQ(WriteSwapFile("", buffer, 4), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(WriteSwapFile(dir.File("c.dat"), nullptr, 4), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  // WriteSwapFile does not create missing folders.
  EXPECT_EQ(WriteSwapFile(dir.File("no/c.dat"), buffer, 4), ZOV_ERR_NOT_FOUND);
  EXPECT_EQ(DeleteSwapFile(dir.File("a.dat")), ZOV_OK);
  EXPECT_FALSE(fs::exists(dir.File("a.dat")));
  // Deleting a file that is already gone still returns OK, so repeated deletes are harmless.
  EXPECT_EQ(DeleteSwapFile(dir.File("a.dat")), ZOV_OK);
}

// A write that fails half-way (here: the file-size limit) leaves no partial file behind.
TEST(PlimmetSwapFile, FailedWriteDeletesThePartialFile) {
  zq::test::ScopedTempDir dir;
  const std::string path = dir.File("{big}.dat");
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // A 4096-byte soft limit under a 16384-byte payload makes the write fail after part of the data
  // reaches the file.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<uint8_t> data(16384, 0x42);
  const ZOV_RESULT result = WriteSwapFile(path, data.data(), static_cast<uint32_t>(data.size()));
  // The limit is restored before the expectations, so a failing check cannot leave later tests
  // under it.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  EXPECT_EQ(result, ZOV_ERR_CANT_WRITE);
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace plimmet
