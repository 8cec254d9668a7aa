#pragma once
// Whole-file reads and writes of the updaters, and the text-mode view of a file's bytes: the
// readers see a text file as the updaters always read them, with CR LF as LF and a Ctrl-Z (0x1A)
// ending the file.
//
// Threads: any thread; no shared state.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq::updaters {

// The whole file in bytes; false when it cannot be opened or read in full.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Writes bytes as path through a temporary file in the same folder and a rename, so a reader never
// sees half a file and a failed write leaves an existing file as it was. False on any failure.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);
bool ReplaceFile(const std::string& path, std::string_view text);

// The text that a text-mode read of bytes gives: each CR LF becomes LF and the first Ctrl-Z ends
// the text. A lone CR stays.
std::string TextModeContent(std::span<const uint8_t> bytes);

// The lines of a text, each without its LF; a last line without LF is still a line, and a text
// ending with LF has no empty line after it.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  // The next line; false at the end. hasLineEnd tells whether an LF followed it.
  bool Next(std::string_view& line, bool& hasLineEnd);

 private:
  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace zq::updaters
