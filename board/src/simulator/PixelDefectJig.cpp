// The pixel-defect jig files.
#include "PixelDefectJig.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Ini.h"
#include "platform/Path.h"

namespace zq::board::simulator {

namespace {

// kDefectSection is a printf format, filled in by SectionOfDefect with the defect number.
constexpr const char* kCountSection = "PixelDefectCnt";
constexpr const char* kDefectSection = "PixelDefect_%d";
// A relative folder, so MakeFolder creates it in the current directory.
constexpr const char* kJigFolder = "JIGLIB";

// One field of a defect: its key, the word of the pair (0 = A, 1 = B) and its bits.
struct JigField {
  // The value of a field is (word >> shift) & ((1 << bits) - 1).
  const char* key;
  uint8_t word;
  uint8_t shift;
  uint8_t bits;
};

// One count word: its key and the bits kept.
struct JigCount {
  const char* key;
  uint16_t mask;
};

struct JigLayout {
  const JigCount* counts;
  size_t countCount;
  const JigField* fields;
  size_t fieldCount;
};

// Colour counts keep all 16 bits. In the monochrome table the first count keeps 10 bits and the
// rest 12.
constexpr JigCount kColourCounts[] = {
    {"brightccdCnt", 0xFFFF}, {"ndarkCnt", 0xFFFF}, {"ldarkccd1Cnt", 0xFFFF},
    {"ldarkccd2Cnt", 0xFFFF}, {"adarkCnt", 0xFFFF},
};

constexpr JigCount kMonoCounts[] = {
    {"BrightccdCnt", 0x03FF},         {"DarkccdCnt", 0x0FFF},      {"DarkLongTime1Cnt", 0x0FFF},
    {"DarkLongTime2Cnt", 0x0FFF},     {"AfterDarkCnt", 0x0FFF},    {"AfterDarkLongTime1Cnt", 0x0FFF},
    {"AfterHighModeDarkCnt", 0x0FFF}, {"HighModeDarkCnt", 0x0FFF},
};

// The fields of each word fill exactly 16 bits. Colour positions are 12 bits wide and monochrome
// positions 11.
constexpr JigField kColourFields[] = {
    {"XPosition", 0, 0, 12}, {"T0", 0, 12, 1},  {"T1", 0, 13, 1}, {"T2", 0, 14, 1}, {"T3", 0, 15, 1},
    {"YPosition", 1, 0, 12}, {"K01", 1, 12, 2}, {"K2", 1, 14, 1}, {"K3", 1, 15, 1},
};

constexpr JigField kMonoFields[] = {
    {"XPosition", 0, 0, 11}, {"T0", 0, 11, 1},        {"T1", 0, 12, 1},    {"T2", 0, 13, 1},
    {"T34", 0, 14, 2},       {"YPosition", 1, 0, 11}, {"K0to3", 1, 11, 4}, {"K4", 1, 15, 1},
};

constexpr JigLayout kColourLayout = {kColourCounts, std::size(kColourCounts), kColourFields, std::size(kColourFields)};
constexpr JigLayout kMonoLayout = {kMonoCounts, std::size(kMonoCounts), kMonoFields, std::size(kMonoFields)};

// By board kind 0 to 6. Kind 6 (ZQ20 with its monochrome sensor) keeps a file of its own.
constexpr const char* kJigFiles[] = {
    ".\\JIGLIB\\ZQ10PixelDefects.ini",   ".\\JIGLIB\\ZQ40BWPixelDefects.ini", ".\\JIGLIB\\ZQ11PixelDefects.ini",
    ".\\JIGLIB\\ZQ12PixelDefects.ini",   ".\\JIGLIB\\ZQ13PixelDefects.ini",   ".\\JIGLIB\\ZQ20CLPixelDefects.ini",
    ".\\JIGLIB\\ZQ20BWPixelDefects.ini",
};

const JigLayout& LayoutOfKind(int32_t boardKind) {
  return IsMonochromeJigLayout(boardKind) ? kMonoLayout : kColourLayout;
}

// Number 3 gives "PixelDefect_3".
std::string SectionOfDefect(int number) {
  char section[32];
  std::snprintf(section, sizeof(section), kDefectSection, number);
  return section;
}

// Changes a jig file as a whole: the keys go into a copy beside the file, which then replaces it.
// Without Commit, or when a step fails, the file stays as it was and the copy goes.
class JigFileUpdate {
 public:
  // The copy sits beside the native path with ".new" added. If the folder or the copy fails, m_ok
  // stays false and every later Set and Commit does nothing.
  explicit JigFileUpdate(const char* file) : m_path(zq::platform::ToNativePath(file)), m_copy(m_path + ".new") {
    m_ok = MakeFolder() && CopyFile();
  }
  ~JigFileUpdate() {
    if (!m_committed) std::remove(m_copy.c_str());
  }
  JigFileUpdate(const JigFileUpdate&) = delete;
  JigFileUpdate& operator=(const JigFileUpdate&) = delete;

  // The first failed write sticks, so Commit then refuses and the destructor removes the copy.
  void Set(const std::string& section, const char* key, uint32_t value) {
    if (!m_ok) return;
    const std::string text = std::to_string(value);
    m_ok = zq::platform::WritePrivateProfileString(section.c_str(), key, text.c_str(), m_copy.c_str()) != 0;
  }

  bool Commit() {
    if (!m_ok) return false;
    // The rename replaces the old file in one step; only a successful rename counts as committed.
    m_committed = std::rename(m_copy.c_str(), m_path.c_str()) == 0;
    return m_committed;
  }

 private:
  // A folder that already exists counts as success.
  static bool MakeFolder() { return ::mkdir(kJigFolder, 0777) == 0 || errno == EEXIST; }

  bool CopyFile() {
    std::string content;
    std::error_code error;
    // A missing file gives an empty copy, so the first write starts a new file; an error while
    // checking gives false.
    if (std::filesystem::exists(m_path, error)) {
      std::ifstream in(m_path, std::ios::binary);
      if (!in) return false;
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) return false;
    } else if (error) {
      return false;
    }
    std::ofstream out(m_copy, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return !out.fail();
  }

  std::string m_path;
  std::string m_copy;
  bool m_ok = false;
  bool m_committed = false;
};

}  // namespace

const char* JigFileOfKind(int32_t boardKind) {
  // Only kinds 0 to 6 have a file.
  if (boardKind < 0 || boardKind >= static_cast<int32_t>(std::size(kJigFiles))) return nullptr;
  return kJigFiles[boardKind];
}

bool IsMonochromeJigLayout(int32_t boardKind) { return boardKind == 1 || boardKind == 6; }

bool WritePixelDefects(int32_t boardKind, uint16_t index, const uint16_t* words, size_t wordCount) {
  const char* file = JigFileOfKind(boardKind);
  const bool counts = index == kJigCountIndex;
  const bool defects = index >= kJigDefectFirstIndex && index <= kJigDefectLastIndex;
  // Unknown kinds, other indexes and empty data report true, since nothing had to be written.
  if (file == nullptr || (!counts && !defects)) return true;
  if (words == nullptr || wordCount == 0) return true;
  const JigLayout& layout = LayoutOfKind(boardKind);
  try {
    JigFileUpdate update(file);
    if (counts) {
      // Words beyond the table are ignored, and each count is masked to its own bits.
      for (size_t i = 0; i < wordCount && i < layout.countCount; ++i) {
        update.Set(kCountSection, layout.counts[i].key, words[i] & layout.counts[i].mask);
      }
    } else {
      // Two indexes per defect: 8200 and 8201 give number 1, and 8204 with four words writes
      // PixelDefect_3 and PixelDefect_4. A trailing odd word is ignored.
      const int first = (index - kJigDefectFirstIndex) / 2 + 1;
      for (size_t pair = 0; 2 * pair + 1 < wordCount; ++pair) {
        const std::string section = SectionOfDefect(first + static_cast<int>(pair));
        for (size_t f = 0; f < layout.fieldCount; ++f) {
          const JigField& field = layout.fields[f];
          const uint32_t word = words[2 * pair + field.word];
          // A colour word A of 0x8123 gives XPosition 291 and T3 = 1, with T0 to T2 at 0.
          update.Set(section, field.key, (word >> field.shift) & ((1u << field.bits) - 1u));
        }
      }
    }
    // Any failed step, or an exception thrown during the update, returns false and leaves the old
    // file in place.
    return update.Commit();
  } catch (const std::exception&) {
    return false;
  }
}

void ReadPixelDefects(int32_t boardKind, uint16_t index, uint16_t* words, int32_t bytes) {
  const char* file = JigFileOfKind(boardKind);
  if (file == nullptr || words == nullptr || bytes <= 0) return;
  const JigLayout& layout = LayoutOfKind(boardKind);
  if (index == kJigCountIndex) {
    // One count is read for each whole word that fits in bytes: bytes = 3 reads only the first.
    for (size_t k = 0; k < layout.countCount && bytes > static_cast<int32_t>(2 * k + 1); ++k) {
      const uint32_t count = zq::platform::GetPrivateProfileInt(kCountSection, layout.counts[k].key, 0, file);
      words[k] = static_cast<uint16_t>(count);
    }
  } else if (index == kJigDefectFirstIndex) {
    // Only index 8200 reads defects, always starting from PixelDefect_1: bytes = 10 reads two
    // defects into four words.
    const int32_t count = bytes / 4;
    for (int32_t n = 1; n <= count; ++n) {
      const std::string section = SectionOfDefect(n);
      uint32_t pair[2] = {0, 0};
      // Each key is shifted into place and added: a value too large for its field spills over.
      for (size_t f = 0; f < layout.fieldCount; ++f) {
        const JigField& field = layout.fields[f];
        pair[field.word] += zq::platform::GetPrivateProfileInt(section.c_str(), field.key, 0, file) << field.shift;
      }
      // Each pair is cut to 16 bits, so bits spilling past a word are lost.
      words[2 * n - 2] = static_cast<uint16_t>(pair[0]);
      words[2 * n - 1] = static_cast<uint16_t>(pair[1]);
    }
  }
}

}  // namespace zq::board::simulator
