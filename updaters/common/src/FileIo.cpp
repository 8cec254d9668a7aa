// Whole-file reads and writes, text-mode view and line splitting of the updaters' files.
#include "updaters/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Path.h"

namespace zq::updaters {

// The size comes from fstat and the whole file is read into a local vector. bytes is replaced only
// on full success, so after any failure the caller's vector is untouched.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Only regular files are read: st_size is the content length only for them.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  std::vector<uint8_t> content;
  bool ok = true;
  try {
    // A size too large to allocate fails the read instead of throwing.
    content.resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  size_t done = 0;
  while (ok && done < content.size()) {
    const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
    // EINTR retries the read. A result of 0 means the file got shorter than fstat said, and it
    // fails the read so partial content is never returned.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      ok = false;
    else
      done += static_cast<size_t>(got);
  }
  ::close(fd);
  if (!ok) return false;
  bytes = std::move(content);
  return true;
}

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string folder = platform::FolderOf(path);
  // The temporary file sits in the target's folder, so rename stays within one file system and
  // readers see either the old file or the new one, never a partial one.
  std::string temporary = (folder.empty() ? std::string("./") : folder) + ".zqupd-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file with mode 0600; it is widened to 0644 so the result is readable like
  // a normally created file.
  bool ok = ::fchmod(fd, 0644) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0)
      ok = false;
    else
      done += static_cast<size_t>(put);
  }
  // A failing close counts as a failed write, since buffered data may not have been stored.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  // On any failure the temporary file is removed and the target keeps its old content.
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool ReplaceFile(const std::string& path, std::string_view text) {
  return ReplaceFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Stops at the first 0x1A byte and turns each CR LF pair into LF; a lone CR is kept. For example,
// "A\r\nB\x1AC" gives "A\nB".
std::string TextModeContent(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    if (byte == 0x1A) break;
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// Yields each line without its '\n'. A text that ends in '\n' gives no empty last line, and a last
// line without '\n' comes with hasLineEnd false: "a\nb" yields "a" (true), then "b" (false).
bool TextLines::Next(std::string_view& line, bool& hasLineEnd) {
  if (position_ >= text_.size()) return false;
  const size_t end = text_.find('\n', position_);
  if (end == std::string_view::npos) {
    line = text_.substr(position_);
    hasLineEnd = false;
    position_ = text_.size();
  } else {
    line = text_.substr(position_, end - position_);
    hasLineEnd = true;
    position_ = end + 1;
  }
  return true;
}

}  // namespace zq::updaters
