#pragma once
// A camera's worth of part context for the tests: a fake board, a converter of the model under
// test and an error converter on the board, with the context record that hands them to a part.
#include <utility>

#include "FakeBoard.h"
#include "driver/ErrorConverterZQ.h"
#include "parts/CameraPartBase.h"
#include "parts/CoordinatesConverter.h"
#include "parts/PartsTypes.h"

namespace zq::parts::test {

template <typename Converter>
struct PartsRig {
  FakeBoard board;
  Converter converter;
  CErrorConverterZQ errors{&board};
  tagCAM_PARTS_CONTEXT context{&board, &converter, &errors};
  // The same without a board.
  tagCAM_PARTS_CONTEXT boardless{nullptr, &converter, &errors};
};

inline std::pair<int, int> Pair(const CCameraPartBase& part) { return {part.LastErrorCode(), part.LastDetailCode()}; }

inline std::pair<int, int> Error(int code) { return {code, kCAM_NO_DETAIL_ERROR}; }

}  // namespace zq::parts::test
