#pragma once
// CFileAccess: a file object that opens a real file or a pseudo path (PseudoPath.h) naming a
// memory block or a stream, and recognises UTF-16 text by its byte-order mark (FF FE). Also the
// swap-file I/O of the swap-memory blocks.
//
// Threads: a file object belongs to the thread that uses it; the free functions may be called
// from any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "file/PseudoPath.h"
#include "result/ZovResult.h"

namespace plimmet {

class IZovStream;

class CFileAccess {
 public:
  static constexpr uint32_t kAccessRead = 0x80000000u;
  static constexpr uint32_t kAccessWrite = 0x40000000u;
  static constexpr uint32_t kAccessReadWrite = kAccessRead | kAccessWrite;
  static constexpr uint32_t kCreateAlways = 2;  // created, or truncated when it exists
  static constexpr uint32_t kOpenExisting = 3;

  // Text flag values.
  static constexpr int kText8Bit = 1;
  static constexpr int kTextUtf16 = 0;
  static constexpr int kTextUnknown = -1;

  CFileAccess() = default;
  ~CFileAccess();
  CFileAccess(const CFileAccess&) = delete;
  CFileAccess& operator=(const CFileAccess&) = delete;

  // Opens path for kAccessRead (an existing file), kAccessWrite or kAccessReadWrite (created or
  // truncated; the file's permissions are left as they are, so a read-only file is refused).
  // Reading a UTF-16 file positions after its byte-order mark. Pseudo paths: memory or stream,
  // read or write; a memory path must give its size. Any other pseudo form or access gives
  // ZOV_ERR_NOT_SUPPORTED; a bad access for a file ZOV_ERR_INSUFFICIENT_PARAMETERS. An object
  // that is open is closed first. The object closes what it opened itself when it is destroyed;
  // closeOnDestroy is kept for handle paths, which cannot be opened here.
  ZOV_RESULT Open(std::string_view path, uint32_t access, bool closeOnDestroy);
  // As Open for reading, but the content is raw bytes: two leading bytes FF FE are data.
  ZOV_RESULT OpenRaw(std::string_view path);
  // Resets every field and closes the file; the HRESULT of a failing close.
  HRESULT Close();
  // Back to the first character: 0 for 8-bit content, 2 for UTF-16. ZOV_ERR_NOT_SUPPORTED when
  // nothing is open.
  ZOV_RESULT Rewind();

  // Reads up to size bytes at the position; *done receives what was read (0 at the end).
  ZOV_RESULT Read(void* buffer, uint32_t size, uint32_t* done);
  // Writes size bytes at the position; a short write is an error (disk full and the like).
  ZOV_RESULT Write(const void* data, uint32_t size);
  // The size of the open file, stream or memory block in bytes.
  ZOV_RESULT GetSize(uint64_t* size);

  bool IsOpen() const { return fd_ >= 0 || stream_ != nullptr || memoryBase_ != nullptr; }
  int TextFlag() const { return textFlag_; }
  uint32_t Access() const { return access_; }
  uint32_t Disposition() const { return disposition_; }
  const std::string& Path() const { return path_; }

 private:
  ZOV_RESULT OpenFile(const std::string& name, uint32_t access, bool raw);
  ZOV_RESULT OpenPseudo(const ParsedPath& parsed, uint32_t access);
  ZOV_RESULT OpenMemoryForRead(const ParsedPath& parsed);
  ZOV_RESULT OpenMemoryForWrite(const ParsedPath& parsed);
  ZOV_RESULT OpenStreamForRead(IZovStream* stream);
  ZOV_RESULT OpenStreamForWrite(IZovStream* stream);
  ZOV_RESULT OpenImpl(std::string_view path, uint32_t access, bool closeOnDestroy, bool raw);
  uint32_t MemoryRemaining() const;

  int fd_ = -1;
  int textFlag_ = kTextUnknown;
  uint32_t access_ = kAccessRead;
  uint32_t disposition_ = 0;
  bool closeOnDestroy_ = false;
  std::string path_;
  IZovStream* stream_ = nullptr;
  uint8_t* memoryBase_ = nullptr;
  uint8_t* memoryPosition_ = nullptr;
  uint32_t size_ = 0;
};

// flag becomes 1 when the file begins with FF FE, else 0. ZOV_ERR_INSUFFICIENT_PARAMETERS for an
// empty path, ZOV_ERR_NOT_FOUND for a missing file, the mapped error of a failing open.
ZOV_RESULT IsUnicodeFile(std::string_view path, int* flag);

// Writes size bytes of data into path (created or truncated). On any failure the partial file
// is deleted and the error reported (ZOV_ERR_CANT_WRITE when it has no better name).
ZOV_RESULT WriteSwapFile(std::string_view path, const void* data, uint32_t size);
// Reads the first size bytes of path into buffer as raw bytes; when the file is shorter, the
// rest of the size bytes are cleared. A size of 0 or a null buffer is refused
// (ZOV_ERR_INSUFFICIENT_PARAMETERS); a failed read reports ZOV_ERR_CANT_READ when it has no
// better name.
ZOV_RESULT ReadSwapFile(std::string_view path, void* buffer, uint32_t size);
// Deletes path; ZOV_OK also when it did not exist.
ZOV_RESULT DeleteSwapFile(std::string_view path);

}  // namespace plimmet
