// The head protocol tables, checked row by row against the documented table (ranges of read codes,
// the write-code rule and its exceptions).
#include <gtest/gtest.h>

#include <set>

#include "board/HeadProtocol.h"
#include "board/VirtualCamera.h"

namespace {

// Ids first to last, both inclusive, get consecutive read codes starting at code. For example, id
// 21 in {19, 32, 0x0100} reads with code 0x0102.
struct Range {
  int first;
  int last;
  uint16_t code;
};

// The read codes by id (LUT rows and id 175 are checked separately).
constexpr Range kReadCodeRanges[] = {
    {0, 18, 0x0000},    {19, 32, 0x0100},   {33, 39, 0x0200},   {40, 46, 0x0300},   {47, 51, 0x0400},
    {52, 54, 0x0500},   {59, 62, 0x0504},   {63, 63, 0x0509},   {64, 69, 0x050C},   {70, 70, 0x0520},
    {71, 80, 0x0600},   {81, 96, 0x0700},   {97, 101, 0x0800},  {102, 104, 0x0900}, {105, 113, 0x0F00},
    {114, 116, 0x0F20}, {117, 117, 0x050A}, {118, 118, 0x0F0D}, {119, 123, 0x0F30}, {124, 124, 0x0F40},
    {125, 127, 0x0F45}, {128, 129, 0x0F13}, {130, 133, 0x0F0C}, {134, 134, 0x050B}, {135, 136, 0x0F18},
    {137, 137, 0x2100}, {138, 139, 0x2102}, {140, 145, 0x2108}, {146, 149, 0x2301}, {150, 151, 0x2401},
    {152, 152, 0x2502}, {153, 153, 0x2504}, {154, 154, 0x2509}, {155, 155, 0x2520}, {156, 157, 0x2601},
    {158, 159, 0x2608}, {160, 162, 0x2701}, {163, 163, 0x270A}, {164, 167, 0x270C}, {168, 168, 0x2800},
    {169, 173, 0x2F03}, {174, 174, 0x2F22},
};

// Ids in kReadOnly have write code 0xFFFF. kReadOnlyWithoutInstruction is the subset whose write
// instruction is also 0xFFFF; the other read-only ids keep write instruction 9.
const std::set<int> kReadOnly = {2, 5, 8, 9, 17, 18, 39, 46, 51, 64, 88, 96, 97, 98, 101, 103, 115, 122, 167, 168};
const std::set<int> kReadOnlyWithoutInstruction = {39, 46, 51, 64, 88, 96, 97, 98, 103, 122, 168};

// Table rows are indexed directly by id. A writable row reads with instruction 8 and writes with
// its read code plus bit 0x1000 under instruction 9, so id 21 writes with 0x1102.
TEST(HeadProtocol, ParameterTableFollowsThePart) {
  size_t count = 0;
  const tagE_PRMID_CODES* table = ParameterCodeTable(&count);
  ASSERT_EQ(count, 176u);
  int checked = 0;
  for (const Range& range : kReadCodeRanges) {
    for (int id = range.first; id <= range.last; ++id) {
      const tagE_PRMID_CODES& row = table[id];
      ++checked;
      // Ids 38, 45 and 50 are write-only. They have no read code or read instruction, yet their
      // write code still follows the range rule: id 38, the last of {33, 39, 0x0200}, writes with
      // 0x0205 | 0x1000 = 0x1205.
      if (id == 38 || id == 45 || id == 50) {
        EXPECT_EQ(row.readCode, 0xFFFF) << id;
        EXPECT_EQ(row.readInstruction, 0xFFFF) << id;
        EXPECT_EQ(row.writeCode, (range.code + (id - range.first)) | 0x1000) << id;
        EXPECT_EQ(row.writeInstruction, 9) << id;
        continue;
      }
      EXPECT_EQ(row.readCode, range.code + (id - range.first)) << id;
      EXPECT_EQ(row.readInstruction, 8) << id;
      if (kReadOnly.count(id) != 0) {
        EXPECT_EQ(row.writeCode, 0xFFFF) << id;
        EXPECT_EQ(row.writeInstruction, kReadOnlyWithoutInstruction.count(id) != 0 ? 0xFFFF : 9) << id;
      } else {
        EXPECT_EQ(row.writeCode, row.readCode | 0x1000) << id;
        EXPECT_EQ(row.writeInstruction, 9) << id;
      }
    }
  }
  // The four LUT ids 55 to 58 lie outside the ranges; both of their codes are the table number, 0
  // to 3.
  for (int id = 55; id <= 58; ++id) {
    EXPECT_EQ(table[id].readCode, id - 55);
    EXPECT_EQ(table[id].writeCode, id - 55);
    EXPECT_TRUE(IsLutParameter(id));
    ++checked;
  }
  EXPECT_EQ(table[175].readCode, 0xFFFE);
  EXPECT_EQ(table[175].writeCode, 0xFFFE);
  EXPECT_EQ(table[175].writeInstruction, 9);
  // The ranges cover 171 ids; with the 4 LUT rows and id 175 they account for all 176 rows, so any
  // gap or overlap in kReadCodeRanges changes the count.
  EXPECT_EQ(checked + 1, 176) << "every id is covered once";
  // Id 131 is the second id of {130, 133, 0x0F0C}, giving read code 0x0F0D, the same code as the
  // single id 118.
  EXPECT_EQ(table[131].readCode, table[118].readCode);
  // Any id outside 0 to 175 gives a null row.
  EXPECT_EQ(ParameterCodes(176), nullptr);
  EXPECT_EQ(ParameterCodes(-1), nullptr);
  EXPECT_EQ(ParameterCodes(E_PRMID_UPDATE_ADDRESS)->readCode, 0x0F40);
}

// The instruction table has 71 codes, indexed by instruction id.
TEST(HeadProtocol, InstructionTable) {
  size_t count = 0;
  const uint16_t* codes = InstructionCodeTable(&count);
  ASSERT_EQ(count, 71u);
  EXPECT_EQ(codes[0], 0x0001);
  EXPECT_EQ(codes[E_INSID_READ_PARAM], 0x1003);
  EXPECT_EQ(codes[E_INSID_WRITE_PARAM], 0x1004);
  EXPECT_EQ(codes[E_INSID_UPDATE_PREPARE], 0x1F00);
  EXPECT_EQ(codes[E_INSID_UPDATE_END], 0x1F05);
  EXPECT_EQ(codes[E_INSID_POWER_ON], 0x1008);
  EXPECT_EQ(codes[E_INSID_POWER_OFF], 0x1009);
  EXPECT_EQ(codes[E_INSID_INIT_CAMERA], 0x1010);
  EXPECT_EQ(codes[E_INSID_INIT_CAMERA_MONO], 0x1012);
  EXPECT_EQ(codes[E_INSID_POWER_ON_DEFAULT_EEPROM], 0x1014);
  EXPECT_EQ(codes[E_INSID_UPDATE_START_HEAD], 0x1F06);
  EXPECT_EQ(codes[70], 0x1211);
  // Ids 0 to 7 are notifications, so none of their codes carries the instruction bit 0x1000.
  for (int id = 0; id < 8; ++id) EXPECT_EQ(codes[id] & 0x1000, 0) << "ids 0 to 7 are notifications";
  // Completion notifications follow their instruction: the same code without bit 0x1000.
  for (int id = 37; id <= 58; id += 2) EXPECT_EQ(codes[id + 1], codes[id] & ~0x1000) << id;
  // Ids 68 and 69 follow the same pairing as the loop above, outside its stride.
  EXPECT_EQ(codes[69], codes[68] & ~0x1000);
  // An id outside 0 to 70 gives 0xFFFF, and the reverse lookup gives -1 for a code no id has.
  EXPECT_EQ(InstructionCode(71), 0xFFFF);
  EXPECT_EQ(InstructionCode(-1), 0xFFFF);
  EXPECT_EQ(InstructionIdOfCode(0x0F06), 69);
  EXPECT_EQ(InstructionIdOfCode(0x7777), -1);
}

// ZQ40 and ZQ40BW share kind 1. An unlisted model or a null name falls back to kind 3, the same
// kind as ZQ12.
TEST(HeadProtocol, BoardKindsOfModels) {
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ10"), 0);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ40"), 1);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ40BW"), 1);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ11"), 2);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ12"), 3);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ13"), 4);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ20"), 5);
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel("ZQ99"), 3) << "every model not listed";
  EXPECT_EQ(CVirtualCamera::BoardKindOfModel(nullptr), 3);
}

}  // namespace
