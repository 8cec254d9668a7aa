// CVirtualCamera: the board kind and its construction.
#include "board/VirtualCamera.h"

#include <cstring>

// Matches only the first four characters of the model text against each table entry in turn, so
// "ZQ11X" gives kBoardKindZQ11. A null model, or text matching no entry, falls back to
// kBoardKindZQ12.
int32_t CVirtualCamera::BoardKindOfModel(const char* model) {
  if (model == nullptr) return kBoardKindZQ12;
  const struct {
    const char* name;
    int32_t kind;
  } kinds[] = {{"ZQ10", kBoardKindZQ10}, {"ZQ40", kBoardKindZQ40}, {"ZQ11", kBoardKindZQ11},
               {"ZQ12", kBoardKindZQ12}, {"ZQ13", kBoardKindZQ13}, {"ZQ20", kBoardKindZQ20}};
  for (const auto& entry : kinds) {
    if (std::strncmp(model, entry.name, 4) == 0) return entry.kind;  // "ZQ40BW" is a ZQ40
  }
  return kBoardKindZQ12;
}

CVirtualCamera::CVirtualCamera() = default;

// Stores the given kind as is; it is not checked against the known kinds.
CVirtualCamera::CVirtualCamera(int32_t boardKind) : m_nBoardKind(boardKind) {}

// Copies the CVrelAd base first, then the board kind.
CVirtualCamera::CVirtualCamera(const CVirtualCamera& other) : CVrelAd(other), m_nBoardKind(other.m_nBoardKind) {}

// Assigns through CVrelAd::operator= and then copies the board kind; the self-check makes
// assigning an object to itself do nothing.
CVirtualCamera& CVirtualCamera::operator=(const CVirtualCamera& other) {
  if (this == &other) return *this;
  CVrelAd::operator=(other);
  m_nBoardKind = other.m_nBoardKind;
  return *this;
}

CVirtualCamera::~CVirtualCamera() = default;
