/*
 * Reads and writes bytes through one of three backings, a file descriptor, an IZovStream or a
 * caller's memory block, chosen when a path is opened. OpenImpl parses the path: pseudo paths or
 * an empty name go to the memory and stream openers, and anything else goes to OpenFile. Only one
 * backing is set at a time, and Read, Write, GetSize and Rewind test fd_, then stream_, then
 * memoryBase_. A text flag records whether the data starts with the bytes FF FE, and when it does,
 * reading starts past those two bytes. The swap-file helpers at the end each use a short-lived
 * CFileAccess.
 */
#include "file/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "file/ZovStream.h"
#include "platform/Path.h"

namespace plimmet {
namespace {

constexpr uint8_t kBom0 = 0xFF;
constexpr uint8_t kBom1 = 0xFE;
constexpr HRESULT kStreamTooLarge = static_cast<HRESULT>(0x80004021u);
// The largest stream accepted, 2^31 - 1 bytes, so that its size fits the 32-bit size_.
constexpr uint64_t kLargestStream = 0x7FFFFFFF;

// Reads two bytes, so callers must first make sure that at least two are there.
bool StartsWithBom(const uint8_t* bytes) { return bytes[0] == kBom0 && bytes[1] == kBom1; }

// Opens the native form of a plain path for reading; a folder is refused as access denied.
int OpenForReading(const std::string& path) {
  const std::string native = zq::platform::ToNativePath(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // info starts zeroed, so a failed fstat keeps its own errno, while a folder is reported as
  // EISDIR; errno is saved because close may change it.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Reads exactly size bytes at offset, or fewer at the end of the file; -1 on failure.
ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  size_t total = 0;
  while (total < size) {
    // pread leaves the file position where it was; EINTR is retried and a result of 0 means end of
    // file.
    const ssize_t got =
        ::pread(fd, static_cast<uint8_t*>(buffer) + total, size - total, offset + static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

HRESULT HResultFromErrno(int error) {
  const uint32_t platformError = PlatformErrorFromErrno(error);
  // Keeps the low 16 bits of the platform code under 0x8007: a code of 5 gives 0x80070005, and
  // errno values with no mapping give E_FAIL.
  return platformError != 0 ? static_cast<HRESULT>((platformError & 0xFFFFu) | 0x80070000u) : E_FAIL;
}

}  // namespace

CFileAccess::~CFileAccess() {
  // Files this object opened are always closed: a handle left open here would be lost.
  Close();
}

ZOV_RESULT CFileAccess::Open(std::string_view path, uint32_t access, bool closeOnDestroy) {
  return OpenImpl(path, access, closeOnDestroy, false);
}

// Raw opens skip the FF FE test, so reading starts at byte 0; ReadSwapFile relies on this.
ZOV_RESULT CFileAccess::OpenRaw(std::string_view path) { return OpenImpl(path, kAccessRead, true, true); }

ZOV_RESULT CFileAccess::OpenImpl(std::string_view path, uint32_t access, bool closeOnDestroy, bool raw) {
  try {
    // Any earlier open is closed first, so a failing open leaves the object closed.
    if (IsOpen()) Close();
    const ParsedPath parsed = ParsePseudoPath(path);
    ZOV_RESULT result;
    if (parsed.IsPseudo() || parsed.name.empty()) {
      result = OpenPseudo(parsed, access);
    } else {
      result = OpenFile(parsed.name, access, raw);
    }
    if (result != ZOV_OK) return result;
    // Recorded only after the open succeeded.
    access_ = access;
    closeOnDestroy_ = closeOnDestroy;
    path_ = std::string(path);
    // A file that starts with the mark is positioned past its two bytes; the memory and stream
    // openers skip the mark themselves.
    if (fd_ >= 0 && textFlag_ == kTextUtf16) return Rewind();
    return ZOV_OK;
  } catch (const std::bad_alloc&) {
    // Close resets whatever the partly finished open had already set.
    Close();
    return ZOV_ERR_EXCEPTION_NEW;
  }
}

ZOV_RESULT CFileAccess::OpenFile(const std::string& name, uint32_t access, bool raw) {
  int fd = -1;
  int textFlag = kText8Bit;
  if (access == kAccessRead) {
    if (!raw) {
      int unicode = 0;
      // A non-raw read opens the file twice: once here to test the mark, then again for reading.
      const ZOV_RESULT check = IsUnicodeFile(name, &unicode);
      if (check != ZOV_OK) return check;
      textFlag = unicode != 0 ? kTextUtf16 : kText8Bit;
    }
    fd = OpenForReading(name);
    disposition_ = kOpenExisting;
  } else if (access == kAccessWrite || access == kAccessReadWrite) {
    const std::string native = zq::platform::ToNativePath(name);
    const int mode = access == kAccessWrite ? O_WRONLY : O_RDWR;
    // Creates the file or truncates it; the 0666 mode is further narrowed by the process umask.
    fd = ::open(native.c_str(), mode | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    disposition_ = kCreateAlways;
  } else {
    // Only read, write and read-write are accepted.
    return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  }
  if (fd < 0) {
    const ZOV_RESULT result = ZovFromErrno(errno, ZOV_ERR_CANT_OPEN);
    disposition_ = 0;
    // An errno that maps to "insufficient parameters" is reported as a bad path name.
    return result == ZOV_ERR_INSUFFICIENT_PARAMETERS ? ZOV_ERR_BAD_PATHNAME : result;
  }
  fd_ = fd;
  textFlag_ = textFlag;
  return ZOV_OK;
}

ZOV_RESULT CFileAccess::OpenPseudo(const ParsedPath& parsed, uint32_t access) {
  using Kind = ParsedPath::Kind;
  // Pseudo paths support read or write only; read-write, a zero address or a null stream end in
  // ZOV_ERR_NOT_SUPPORTED.
  if (access == kAccessRead) {
    if (parsed.kind == Kind::Memory && parsed.address != 0) return OpenMemoryForRead(parsed);
    if (parsed.kind == Kind::Stream && parsed.stream != nullptr) {
      return OpenStreamForRead(parsed.stream);
    }
  } else if (access == kAccessWrite) {
    if (parsed.kind == Kind::Memory && parsed.address != 0) return OpenMemoryForWrite(parsed);
    if (parsed.kind == Kind::Stream && parsed.stream != nullptr) {
      return OpenStreamForWrite(parsed.stream);
    }
  }
  return ZOV_ERR_NOT_SUPPORTED;
}

ZOV_RESULT CFileAccess::OpenMemoryForRead(const ParsedPath& parsed) {
  // The block's extent must be given: nothing here can find it out safely.
  if (!parsed.hasSize || parsed.size == 0) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  memoryBase_ = reinterpret_cast<uint8_t*>(parsed.address);
  memoryPosition_ = memoryBase_;
  size_ = parsed.size;
  textFlag_ = kText8Bit;
  // The mark is skipped, and Rewind later returns to offset 2 rather than 0.
  if (size_ >= 2 && StartsWithBom(memoryBase_)) {
    textFlag_ = kTextUtf16;
    memoryPosition_ += 2;
  }
  return ZOV_OK;
}

ZOV_RESULT CFileAccess::OpenMemoryForWrite(const ParsedPath& parsed) {
  // Same extent rule as reading, but no mark is looked for.
  if (!parsed.hasSize || parsed.size == 0) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  memoryBase_ = reinterpret_cast<uint8_t*>(parsed.address);
  memoryPosition_ = memoryBase_;
  size_ = parsed.size;
  textFlag_ = kText8Bit;
  return ZOV_OK;
}

ZOV_RESULT CFileAccess::OpenStreamForRead(IZovStream* stream) {
  uint64_t size = 0;
  HRESULT hr = stream->GetSize(&size);
  if (FAILED(hr)) return HResultToZov(hr);
  if (size > kLargestStream) return HResultToZov(kStreamTooLarge);
  hr = stream->Seek(0, IZovStream::Origin::Begin, nullptr);
  if (FAILED(hr)) return HResultToZov(hr);
  int textFlag = kText8Bit;
  // Streams shorter than two bytes are taken as 8-bit; otherwise two bytes are read, and the
  // stream is sought back to 0 unless they are the mark.
  if (size >= 2) {
    uint8_t bom[2] = {0, 0};
    uint32_t done = 0;
    hr = stream->Read(bom, 2, &done);
    if (FAILED(hr)) return HResultToZov(hr);
    if (done == 2 && StartsWithBom(bom)) {
      textFlag = kTextUtf16;
    } else {
      hr = stream->Seek(0, IZovStream::Origin::Begin, nullptr);
      if (FAILED(hr)) return HResultToZov(hr);
    }
  }
  stream_ = stream;
  // Fits in 32 bits because of the kLargestStream check above.
  size_ = static_cast<uint32_t>(size);
  textFlag_ = textFlag;
  return ZOV_OK;
}

ZOV_RESULT CFileAccess::OpenStreamForWrite(IZovStream* stream) {
  uint64_t size = 0;
  HRESULT hr = stream->GetSize(&size);
  if (FAILED(hr)) return HResultToZov(hr);
  // Existing contents are truncated before writing starts.
  if (size != 0) {
    hr = stream->SetSize(0);
    if (FAILED(hr)) return HResultToZov(hr);
  }
  hr = stream->Seek(0, IZovStream::Origin::Begin, nullptr);
  if (FAILED(hr)) return HResultToZov(hr);
  stream_ = stream;
  size_ = 0;
  textFlag_ = kText8Bit;
  return ZOV_OK;
}

HRESULT CFileAccess::Close() {
  const int fd = fd_;
  // Every field is reset before the descriptor is closed, so the object can be opened again even
  // when close fails; the stream pointer is only cleared, with no call on the stream.
  fd_ = -1;
  textFlag_ = kTextUnknown;
  access_ = kAccessRead;
  disposition_ = 0;
  stream_ = nullptr;
  memoryBase_ = nullptr;
  memoryPosition_ = nullptr;
  size_ = 0;
  path_.clear();
  // EINTR from close counts as success, while other errors are converted to an HRESULT.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return HResultFromErrno(errno);
  return S_OK;
}

ZOV_RESULT CFileAccess::Rewind() {
  if (fd_ >= 0) {
    // The mark is looked for only when the flag is still unknown.
    if (textFlag_ == kTextUnknown) {
      uint8_t bom[2] = {0, 0};
      const ssize_t got = ReadAt(fd_, bom, 2, 0);  // keeps the current position
      if (got < 0) return ZovFromErrno(errno, ZOV_ERR_CANT_READ);
      textFlag_ = (got == 2 && StartsWithBom(bom)) ? kTextUtf16 : kText8Bit;
    }
    // Data of a file with the mark starts at offset 2.
    const off_t start = textFlag_ == kTextUtf16 ? 2 : 0;
    if (::lseek(fd_, start, SEEK_SET) < 0) return ZovFromErrno(errno, ZOV_ERR_CANT_READ);
    return ZOV_OK;
  }
  if (stream_ != nullptr) {
    const HRESULT hr = stream_->Seek(textFlag_ == kTextUtf16 ? 2 : 0, IZovStream::Origin::Begin, nullptr);
    return FAILED(hr) ? HResultToZov(hr) : ZOV_OK;
  }
  if (memoryBase_ != nullptr) {
    memoryPosition_ = memoryBase_ + (textFlag_ == kTextUtf16 ? 2 : 0);
    return ZOV_OK;
  }
  return ZOV_ERR_NOT_SUPPORTED;
}

uint32_t CFileAccess::MemoryRemaining() const {
  // Bytes left in the block: with size_ 10 and the position 4 bytes in, 6 remain.
  return static_cast<uint32_t>(size_ - static_cast<uint32_t>(memoryPosition_ - memoryBase_));
}

ZOV_RESULT CFileAccess::Read(void* buffer, uint32_t size, uint32_t* done) {
  // A null buffer is accepted only for a zero-byte read.
  if (done == nullptr || (buffer == nullptr && size != 0)) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  *done = 0;
  if (fd_ >= 0) {
    uint32_t total = 0;
    while (total < size) {
      const ssize_t got = ::read(fd_, static_cast<uint8_t*>(buffer) + total, size - total);
      if (got < 0) {
        if (errno == EINTR) continue;
        *done = total;
        return ZovFromErrno(errno, ZOV_ERR_CANT_READ);
      }
      if (got == 0) break;
      total += static_cast<uint32_t>(got);
    }
    *done = total;
    return ZOV_OK;
  }
  if (stream_ != nullptr) {
    const HRESULT hr = stream_->Read(buffer, size, done);
    return FAILED(hr) ? HResultToZov(hr) : ZOV_OK;
  }
  if (memoryBase_ != nullptr) {
    // Reads are clamped to what remains, so at the end of the block the result is ZOV_OK with 0
    // bytes.
    const uint32_t count = std::min(size, MemoryRemaining());
    if (count != 0) std::memcpy(buffer, memoryPosition_, count);
    memoryPosition_ += count;
    *done = count;
    return ZOV_OK;
  }
  return ZOV_ERR_NOT_SUPPORTED;
}

ZOV_RESULT CFileAccess::Write(const void* data, uint32_t size) {
  if (data == nullptr && size != 0) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  if (fd_ >= 0) {
    uint32_t total = 0;
    while (total < size) {
      const ssize_t put = ::write(fd_, static_cast<const uint8_t*>(data) + total, size - total);
      if (put < 0) {
        if (errno == EINTR) continue;
        return ZovFromErrno(errno, ZOV_ERR_CANT_WRITE);
      }
      // A write of zero bytes is treated as failure, so the loop cannot spin forever.
      if (put == 0) return ZOV_ERR_CANT_WRITE;
      total += static_cast<uint32_t>(put);
    }
    return ZOV_OK;
  }
  if (stream_ != nullptr) {
    uint32_t done = 0;
    const HRESULT hr = stream_->Write(data, size, &done);
    if (FAILED(hr)) return HResultToZov(hr);
    // A short write by the stream is reported as ZOV_ERR_CANT_WRITE.
    return done == size ? ZOV_OK : ZOV_ERR_CANT_WRITE;
  }
  if (memoryBase_ != nullptr) {
    // A memory block opened for reading refuses writes.
    if ((access_ & kAccessWrite) == 0) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
    // All or nothing: with 6 bytes left, an 8-byte write copies nothing and returns
    // ZOV_ERR_DISK_FULL.
    if (size > MemoryRemaining()) return ZOV_ERR_DISK_FULL;
    if (size != 0) std::memcpy(memoryPosition_, data, size);
    memoryPosition_ += size;
    return ZOV_OK;
  }
  return ZOV_ERR_NOT_SUPPORTED;
}

ZOV_RESULT CFileAccess::GetSize(uint64_t* size) {
  if (size == nullptr) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  *size = 0;
  if (fd_ >= 0) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return ZovFromErrno(errno, ZOV_ERR_CANT_READ);
    *size = static_cast<uint64_t>(info.st_size);
    return ZOV_OK;
  }
  if (stream_ != nullptr) {
    const HRESULT hr = stream_->GetSize(size);
    return FAILED(hr) ? HResultToZov(hr) : ZOV_OK;
  }
  if (memoryBase_ != nullptr) {
    *size = size_;
    return ZOV_OK;
  }
  return ZOV_ERR_NOT_SUPPORTED;
}

// Sets *flag to 1 only when the first two bytes are the mark; a shorter file gives 0.
ZOV_RESULT IsUnicodeFile(std::string_view path, int* flag) {
  if (flag == nullptr) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  *flag = 0;
  if (path.empty()) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  try {
    const int fd = OpenForReading(std::string(path));
    if (fd < 0) return ZovFromErrno(errno, ZOV_ERR_CANT_OPEN);
    uint8_t bom[2] = {0, 0};
    const ssize_t got = ReadAt(fd, bom, 2, 0);
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(fd);
    if (got < 0) return ZovFromErrno(error, ZOV_ERR_CANT_READ);
    if (got == 2 && StartsWithBom(bom)) *flag = 1;
    return ZOV_OK;
  } catch (const std::bad_alloc&) {
    return ZOV_ERR_EXCEPTION_NEW;
  }
}

ZOV_RESULT DeleteSwapFile(std::string_view path) {
  if (path.empty()) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  try {
    const std::string native = zq::platform::ToNativePath(path);
    // A file that is already missing counts as deleted.
    if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
      return ZovFromErrno(errno, ZOV_ERR_DELETEFILE_FAILED);
    }
    return ZOV_OK;
  } catch (const std::bad_alloc&) {
    return ZOV_ERR_EXCEPTION_NEW;
  }
}

ZOV_RESULT WriteSwapFile(std::string_view path, const void* data, uint32_t size) {
  if (path.empty() || (data == nullptr && size != 0)) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  CFileAccess file;
  // Goes through OpenFile, so an existing file is truncated and a missing one is created.
  ZOV_RESULT result = file.Open(path, CFileAccess::kAccessWrite, true);
  if (result != ZOV_OK) return result;
  result = file.Write(data, size);
  const HRESULT closed = file.Close();
  // A close failure after a good write still fails the call, and a generic ZOV_ERR becomes
  // ZOV_ERR_CANT_WRITE.
  if (result == ZOV_OK && FAILED(closed)) {
    result = HResultToZov(closed);
    if (result == ZOV_ERR) result = ZOV_ERR_CANT_WRITE;
  }
  // On any failure the partial file is removed; the result of that delete is ignored.
  if (result != ZOV_OK) DeleteSwapFile(path);
  return result;
}

ZOV_RESULT ReadSwapFile(std::string_view path, void* buffer, uint32_t size) {
  if (path.empty() || buffer == nullptr || size == 0) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  CFileAccess file;
  // Opened raw, so the file's bytes are read from offset 0 even if it starts with FF FE.
  ZOV_RESULT result = file.OpenRaw(path);
  if (result != ZOV_OK) return result;
  uint64_t fileSize = 0;
  result = file.GetSize(&fileSize);
  if (result != ZOV_OK) return result;
  // Reads no more than the file holds: asking for 100 bytes from a 60-byte file reads 60, and the
  // remaining 40 are zeroed below.
  const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(size, fileSize));
  uint32_t done = 0;
  result = file.Read(buffer, wanted, &done);
  if (result != ZOV_OK) return result;
  if (done < size) std::memset(static_cast<uint8_t*>(buffer) + done, 0, size - done);
  // The result of close is ignored once the data has been read.
  file.Close();
  return ZOV_OK;
}

}  // namespace plimmet
