// The base image-parameter object: identity, reference count, gamma, tone and knot tables.
#include "base/ImageParamBase.h"

#include "base/Arrays.h"
#include "base/BuiltInTables.h"

namespace lumbrel {
namespace {

// The module's own copy of the interface id, whose address GetInterfaceId hands out.
constexpr IID kInterfaceId = Lumbrel::IID_IQelZQImageParam;

// Accepts longer arrays too; only their first kCurveEntries entries are copied.
bool HoldsCurve(IQelArray<unsigned short>* table) {
  return table != nullptr && table->GetPointer() != nullptr && table->GetCount() >= kCurveEntries;
}

// The caller must have passed the source through HoldsCurve, because exactly kCurveEntries entries
// are read.
HRESULT CopyCurve(IQelArray<unsigned short>* source, IQelArray<unsigned short>** out) {
  return NewArrayFrom<unsigned short>(source->GetPointer(), kCurveEntries, out);
}

HRESULT DefaultCurve(const std::array<uint16_t, kCurveEntries>& curve, IQelArray<unsigned short>** out) {
  return NewArrayFrom<unsigned short>(curve.data(), kCurveEntries, out);
}

}  // namespace

// Releases the references this object owns; the knot arrays are never kept, so there is nothing
// else to free.
CQelZQImageParam::~CQelZQImageParam() {
  ReleaseField(gammaR_);
  ReleaseField(gammaG_);
  ReleaseField(gammaB_);
  ReleaseField(tone_);
}

// Relaxed order is enough for taking a reference; the value returned is the count after the
// increment.
uint32_t CQelZQImageParam::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CQelZQImageParam::Release() {
  // Acquire-release ordering makes the thread that drops the last reference see every other
  // thread's writes before it deletes the object.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT CQelZQImageParam::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  // Any other id is refused and *out is cleared.
  if (iid != kInterfaceId) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = static_cast<Lumbrel::IQelZQImageParam*>(this);
  // The caller owns the reference taken here.
  AddRef();
  return S_OK;
}

const IID* CQelZQImageParam::GetInterfaceId() { return &kInterfaceId; }

HRESULT CQelZQImageParam::SetGammaTable(IQelArray<unsigned short>* r, IQelArray<unsigned short>* g,
                                        IQelArray<unsigned short>* b) {
  // All three are checked before any copying, so one bad channel changes nothing.
  if (!HoldsCurve(r) || !HoldsCurve(g) || !HoldsCurve(b)) return E_INVALIDARG;
  IQelArray<unsigned short>* copies[3] = {};
  IQelArray<unsigned short>* sources[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    const HRESULT copied = CopyCurve(sources[c], &copies[c]);
    if (FAILED(copied)) {
      for (auto*& copy : copies) ReleaseField(copy);
      return copied;
    }
  }
  // The old tables are released only once all three copies exist, so a failed copy leaves the
  // previous set in place.
  ReleaseField(gammaR_);
  ReleaseField(gammaG_);
  ReleaseField(gammaB_);
  gammaR_ = copies[0];
  gammaG_ = copies[1];
  gammaB_ = copies[2];
  return S_OK;
}

HRESULT CQelZQImageParam::GetGammaTable(IQelArray<unsigned short>** r, IQelArray<unsigned short>** g,
                                        IQelArray<unsigned short>** b) {
  if (r == nullptr || g == nullptr || b == nullptr) return E_INVALIDARG;
  // Each stored table goes out with its own reference, and the caller must release all three.
  if (HasGammaTables()) {
    gammaR_->AddRef();
    gammaG_->AddRef();
    gammaB_->AddRef();
    *r = gammaR_;
    *g = gammaG_;
    *b = gammaB_;
    return S_OK;
  }
  IQelArray<unsigned short>* made[3] = {};
  // Each call makes three separate arrays of the one default curve; a failure releases those
  // already made and writes no output.
  for (auto*& table : made) {
    const HRESULT filled = DefaultCurve(DefaultGammaCurve(), &table);
    if (FAILED(filled)) {
      for (auto*& done : made) ReleaseField(done);
      return filled;
    }
  }
  *r = made[0];
  *g = made[1];
  *b = made[2];
  return S_OK;
}

HRESULT CQelZQImageParam::SetToneTable(IQelArray<unsigned short>* table) {
  if (!HoldsCurve(table)) return E_INVALIDARG;
  IQelArray<unsigned short>* copy = nullptr;
  const HRESULT copied = CopyCurve(table, &copy);
  if (FAILED(copied)) return copied;
  // Same order as the gamma setter: the old table goes only after the copy has succeeded.
  ReleaseField(tone_);
  tone_ = copy;
  return S_OK;
}

HRESULT CQelZQImageParam::GetToneTable(IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  if (tone_ != nullptr) {
    tone_->AddRef();
    *out = tone_;
    return S_OK;
  }
  // The default array is new on every call and belongs to the caller.
  return DefaultCurve(DefaultToneCurve(), out);
}

HRESULT CQelZQImageParam::KnotTable(int table, IQelArray<unsigned short>** out) const {
  if (out == nullptr) return E_INVALIDARG;
  IQelArray<unsigned short>* array = nullptr;
  const HRESULT made = NewArray<unsigned short>(kKnotEntries, &array);
  // The array exists before the camera check, so the failing path below must release it.
  if (FAILED(made)) return made;
  if (cameraType_ > 1) {  // the tables are those of camera types 0 and 1
    array->Release();
    return E_FAIL;
  }
  // Camera types 0 and 1 read the same row, chosen only by the knot getter's index.
  const auto& values = kKnotTables[static_cast<size_t>(table)];
  for (uint32_t i = 0; i < kKnotEntries; ++i) array->GetPointer()[i] = values[i];
  *out = array;
  return S_OK;
}

}  // namespace lumbrel
