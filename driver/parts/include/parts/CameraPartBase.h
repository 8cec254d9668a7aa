#pragma once
// CCameraPartBase: what every control part with an error pair shares (the coordinates converter
// has none). It holds the three pointers of the parts context, copied at construction, and the
// part's error pair (last error and detail, 0 and 1000 at start): a failing operation overwrites
// both, a successful one leaves them, so they keep the last failure for the owner to copy.
//
// The part reaches the head only through the board of its context. A board result other than 0
// goes through the error converter into the pair.
//
// Threads: the owner's application threads and its task thread use a part without serialising
// against each other; the pair is two atomics, so a reader may see a code and a detail from two
// different failures, never a torn value.
#include <atomic>
#include <cstdint>

#include "board/HeadProtocol.h"
#include "board/VrelTypes.h"
#include "driver/CamError.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"

class ZQ_EXPORT CCameraPartBase {
 public:
  // context may be null: the part then has no board, converter or error converter.
  explicit CCameraPartBase(const tagCAM_PARTS_CONTEXT* context);
  CCameraPartBase(const CCameraPartBase&) = delete;
  CCameraPartBase& operator=(const CCameraPartBase&) = delete;

  CVirtualCamera* Board() const { return m_board; }
  CCoordinatesConverterZQ* Converter() const { return m_converter; }
  CErrorConverterZQ* ErrorConverter() const { return m_errorConverter; }

  // The pair as it is now (for the owner and for tests).
  tagCAM_ERROR LastErrorCode() const { return static_cast<tagCAM_ERROR>(m_error.load(std::memory_order_relaxed)); }
  tagCAM_ERROR LastDetailCode() const { return static_cast<tagCAM_ERROR>(m_detail.load(std::memory_order_relaxed)); }

 protected:
  ~CCameraPartBase() = default;

  // The bodies of the parts' GetLastError and GetDetailError: copy the pair and return 1; a null
  // output returns 0 and leaves the pair as it is (it is what the caller is asking for).
  int CopyLastError(tagCAM_ERROR* error) const;
  int CopyDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) const;

  // Stores (error, 1000).
  void SetError(tagCAM_ERROR error);
  // Stores (error, detail) as given (a custom exposure function's code, for example).
  void SetErrorPair(tagCAM_ERROR error, tagCAM_ERROR detail);
  // Runs the error converter on the pair for a failed board result (a part without an error
  // converter of its own uses one made on its board for the call).
  void ConvertCameraBoardFuncError(tagVRELRESULT result);

  // Head parameters through the board: result 0 on success. Callers check for a board first.
  tagVRELRESULT WriteHeadParam(int32_t id, uint16_t* words, int32_t bytes);
  tagVRELRESULT ReadHeadParam(int32_t id, uint16_t* words, int32_t* bytes);
  // The same, with a failure converted into the error pair: true on success.
  bool WriteHeadChecked(int32_t id, uint16_t* words, int32_t bytes);
  bool ReadHeadChecked(int32_t id, uint16_t* words, int32_t* bytes);
  // One 16-bit head word, checked as above.
  bool WriteHeadWord(int32_t id, uint16_t word);
  bool ReadHeadWord(int32_t id, uint16_t* word);

  CVirtualCamera* m_board;
  CCoordinatesConverterZQ* m_converter;
  CErrorConverterZQ* m_errorConverter;

 private:
  std::atomic<int32_t> m_error{kCAM_NO_ERROR};
  std::atomic<int32_t> m_detail{kCAM_NO_DETAIL_ERROR};
};

// The call-mode rule of the parts: mode 0 asks for asynchronous work, which the parts do not do.
constexpr bool IsSynchronousCallMode(int mode) { return mode != 0; }
