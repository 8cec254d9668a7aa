// The error pair and head access that every control part shares.
#include "parts/CameraPartBase.h"

#include "board/VirtualCamera.h"
#include "driver/ErrorConverterZQ.h"

// A null context leaves board, converter and error converter null, and head access then answers
// VREL_NOT_READY.
CCameraPartBase::CCameraPartBase(const tagCAM_PARTS_CONTEXT* context)
    : m_board(context != nullptr ? context->board : nullptr),
      m_converter(context != nullptr ? context->converter : nullptr),
      m_errorConverter(context != nullptr ? context->errorConverter : nullptr) {}

// A null error answers 0 and leaves the stored pair as it is.
int CCameraPartBase::CopyLastError(tagCAM_ERROR* error) const {
  if (error == nullptr) return 0;
  *error = LastErrorCode();
  return 1;
}

int CCameraPartBase::CopyDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) const {
  if (error == nullptr || detail == nullptr) return 0;
  *error = LastErrorCode();
  *detail = LastDetailCode();
  return 1;
}

// Setting an error also resets the detail to kCAM_NO_DETAIL_ERROR.
void CCameraPartBase::SetError(tagCAM_ERROR error) { SetErrorPair(error, kCAM_NO_DETAIL_ERROR); }

// The two relaxed stores are separate, so a thread reading at the same moment can see an error
// together with the detail of another call.
void CCameraPartBase::SetErrorPair(tagCAM_ERROR error, tagCAM_ERROR detail) {
  m_error.store(error, std::memory_order_relaxed);
  m_detail.store(detail, std::memory_order_relaxed);
}

// Starts from the current pair, so a code the converter leaves unset keeps its previous value.
// Without an injected converter, a temporary CErrorConverterZQ over the board does the conversion.
void CCameraPartBase::ConvertCameraBoardFuncError(tagVRELRESULT result) {
  tagCAM_ERROR error = LastErrorCode();
  tagCAM_ERROR detail = LastDetailCode();
  if (m_errorConverter != nullptr) {
    m_errorConverter->ConvertCameraBoardFuncError(result, &error, &detail);
  } else {
    CErrorConverterZQ converter(m_board);
    converter.ConvertCameraBoardFuncError(result, &error, &detail);
  }
  SetErrorPair(error, detail);
}

tagVRELRESULT CCameraPartBase::WriteHeadParam(int32_t id, uint16_t* words, int32_t bytes) {
  if (m_board == nullptr) return VREL_NOT_READY;
  return m_board->SetCameraParam(static_cast<tagE_PRMID>(id), words, bytes);
}

tagVRELRESULT CCameraPartBase::ReadHeadParam(int32_t id, uint16_t* words, int32_t* bytes) {
  if (m_board == nullptr) return VREL_NOT_READY;
  return m_board->GetCameraParam(static_cast<tagE_PRMID>(id), words, bytes);
}

// A failure becomes the converted error pair and false. Success leaves the error pair untouched.
bool CCameraPartBase::WriteHeadChecked(int32_t id, uint16_t* words, int32_t bytes) {
  const tagVRELRESULT result = WriteHeadParam(id, words, bytes);
  if (result == VREL_OK) return true;
  ConvertCameraBoardFuncError(result);
  return false;
}

bool CCameraPartBase::ReadHeadChecked(int32_t id, uint16_t* words, int32_t* bytes) {
  const tagVRELRESULT result = ReadHeadParam(id, words, bytes);
  if (result == VREL_OK) return true;
  ConvertCameraBoardFuncError(result);
  return false;
}

bool CCameraPartBase::WriteHeadWord(int32_t id, uint16_t word) { return WriteHeadChecked(id, &word, 2); }

// bytes goes in as 2, the size of one word.
bool CCameraPartBase::ReadHeadWord(int32_t id, uint16_t* word) {
  int32_t bytes = 2;
  return ReadHeadChecked(id, word, &bytes);
}
