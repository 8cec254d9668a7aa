#pragma once
// CCamaraHeadData: an EEPROM data file of the camera head, one "address,value" pair of hexadecimal
// words per line ("%4X,%4X" as written, "%04X,%04X" in backups). A line is optional blanks, 1 to 4
// hex digits, a comma, optional blanks, 1 to 4 hex digits and blanks only. Any other line (an
// empty one included, or one over 127 characters with its line end) makes the whole file
// malformed, which gives an empty object, as does a file that cannot be read.
//
// In the head data files the first three pairs are a header: the family word 0x515A, the model word
// (0x3331 ZQ13, 0x3032 ZQ20) and the data version.
//
// Threads: an object belongs to one thread.
#include <cstdint>
#include <span>
#include <vector>

class CCamaraHeadData {
 public:
  static constexpr uint16_t kFamilyWord = 0x515A;
  static constexpr uint16_t kModelWordZQ13 = 0x3331;
  static constexpr uint16_t kModelWordZQ20 = 0x3032;
  static constexpr size_t kMaxLineLength = 127;  // counting the line end

  // Reads the file in text mode; null, unreadable or malformed gives an empty object.
  explicit CCamaraHeadData(const char* fileName);
  // The same from the file's bytes.
  static CCamaraHeadData Parse(std::span<const uint8_t> fileBytes);

  int Count() const { return static_cast<int>(addresses_.size()); }
  // The pair at index; false for an index outside 0 .. Count() - 1 or a null output.
  bool GetAt(int index, uint16_t* address, uint16_t* value) const;

 private:
  CCamaraHeadData() = default;
  void Read(std::span<const uint8_t> fileBytes);

  std::vector<uint16_t> addresses_;
  std::vector<uint16_t> values_;
};
