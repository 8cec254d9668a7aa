#pragma once
// CErrorConverterZQ: turns the result of a board operation, or an error number reported by the
// camera head, into the camera's error pair (tagCAM_ERROR code and detail). Every camera object
// owns one, made with its common parts.
//
// Threads: any camera thread; the converter keeps only the board pointer. For a board result 3
// it reads the head's error through the board, whose own lock serialises that read.
#include <cstdint>

#include "board/VrelTypes.h"
#include "driver/CamError.h"
#include "platform/Export.h"

class CVirtualCamera;

struct HeadErrorRow {
  int32_t headError;
  tagCAM_ERROR error;
  tagCAM_ERROR detail;
};

class ZQ_EXPORT CErrorConverterZQ {
 public:
  // board: the camera's board object (the first member of the parts context); may be null, in
  // which case a head error cannot be read.
  explicit CErrorConverterZQ(CVirtualCamera* board);
  CErrorConverterZQ(const CErrorConverterZQ&) = default;
  CErrorConverterZQ& operator=(const CErrorConverterZQ&) = default;
  virtual ~CErrorConverterZQ();

  // Writes the pair of the first table row for headError and returns 1; without a match writes
  // (128, 1000) and returns 0. Null outputs: nothing is written, returns 0.
  int ConvertCameraError(int32_t headError, tagCAM_ERROR* error, tagCAM_ERROR* detail);
  // Writes the pair for a failed board result (a result 3 asks the head for its error). Returns
  // 1 for a known case (result 0 leaves the pair and returns 1), 0 for the catch-all (6, 1000).
  int ConvertCameraBoardFuncError(tagVRELRESULT result, tagCAM_ERROR* error, tagCAM_ERROR* detail);

  // The head-error table as data, in search order.
  static const HeadErrorRow* HeadErrorTable(size_t* count);

 private:
  CVirtualCamera* m_board;
};
