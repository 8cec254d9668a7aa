// The raw-block image-parameter object: block copies, EEPROM copy, clone and the getters of the
// image facts and statistics.
#include "raw/ImageParamV02.h"

#include <cstring>
#include <new>

#include "base/Arrays.h"
#include "base/HalationDefaults.h"
#include "ini/LumbrelIni.h"
#include "raw/KernelPlacement.h"
#include "raw/RawBlock.h"

namespace lumbrel {
namespace {

// A copy of a whole byte block, or the failure.
HRESULT CopyBlock(IQelArray<unsigned char>* source, IQelArray<unsigned char>** out) {
  // Builds a new array from the source's memory and element count. The source is dereferenced
  // without a check, so callers pass only blocks they have already found non-null.
  return NewArrayFrom<unsigned char>(source->GetPointer(), source->GetCount(), out);
}

}  // namespace

// Starts the halation settings at their defaults. The trailer-table array is made once here and
// then refilled by every GetTrailerTable call.
CQelZQImageParamV02::CQelZQImageParamV02()
    : isoSensitivity_(kDefaultIsoSensitivity),
      contrastMode_(kDefaultContrastMode),
      strength_(kDefaultStrength),
      saturation_(kDefaultSaturation) {
  // A failed allocation does not fail construction. It leaves trailerTable_ null, and
  // GetTrailerTable then answers E_FAIL.
  if (FAILED(NewArray<uint32_t>(fields::kTrailerTable.count, &trailerTable_))) trailerTable_ = nullptr;
}

// Drops the object's reference on every array it holds, including each cached run array. Callers
// that were handed an array with AddRef hold their own reference to it.
CQelZQImageParamV02::~CQelZQImageParamV02() {
  ReleaseField(header_);
  ReleaseField(trailer_);
  ReleaseField(trailerTable_);
  ReleaseField(eeprom_);
  ReleaseField(asymmetryIn_);
  ReleaseField(asymmetrySlp_);
  ReleaseField(asymmetryOut_);
  for (RunSlot& slot : runs_) ReleaseField(slot.array);
}

// Keeps one array per run getter and element type in runs_, keyed by the run's address. A getter
// can then reuse its previous array instead of allocating a new one each call.
template <typename T>
IQelArray<T>* CQelZQImageParamV02::RunArray(const void* run, uint32_t count) const {
  constexpr int type = qel_detail::ArrayTypeIndex<T>::value;
  // runs_ is shared by every const getter, so the scan and the slot update both happen under
  // runsMutex_.
  std::lock_guard<std::mutex> lock(runsMutex_);
  RunSlot* slot = nullptr;
  for (RunSlot& each : runs_) {
    if (each.run == run && each.elementType == type) {
      slot = &each;
      break;
    }
    // Without a match, the first empty slot is remembered. A matching slot found later still wins,
    // because the first branch overwrites slot and stops the scan.
    if (slot == nullptr && each.array == nullptr) slot = &each;
  }
  // An empty slot, or one kept for another run, gives no kept array, so ReusedOrNewArray has to
  // allocate.
  IQelArray<T>* kept = slot != nullptr && slot->run == run ? static_cast<IQelArray<T>*>(slot->array) : nullptr;
  IQelArray<T>* array = nullptr;
  // By the rule noted at Initialize, kept comes back only when nobody else holds it. Otherwise a
  // fresh array of count elements comes back.
  if (FAILED(ReusedOrNewArray<T>(kept, count, &array))) return nullptr;
  if (array == kept || slot == nullptr) return array;  // with every slot in use the array is the caller's alone
  // A caller still holds the slot's old array, so the slot gives up its reference to it and takes
  // one on the new array. The new array then counts both the slot and the caller.
  if (kept != nullptr) kept->Release();
  array->AddRef();
  *slot = RunSlot{run, type, array};
  return array;
}

// Validates the raw block, then copies its header and the trailer that its geometry locates. It
// records the camera type and only then swaps the copies into header_ and trailer_.
HRESULT CQelZQImageParamV02::Initialize(const void* data, uint64_t size) {
  // Null or empty input fails before any field is touched.
  if (data == nullptr || size == 0) return E_INVALIDARG;
  // The block must hold its header, the rows its geometry gives and the trailer: nothing beyond
  // it is ever read.
  if (size < kHeaderBytes) return E_INVALIDARG;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // ReadGeometry looks only at header bytes, which the check above guarantees are present.
  const RawGeometry geometry = ReadGeometry(bytes);
  // The check runs before anything is allocated, so a short block leaves the object exactly as it
  // was.
  if (size < geometry.blockBytes) return E_INVALIDARG;

  // The copies go into the object's own arrays when nobody else holds them (a caller that took
  // the header or trailer keeps what it took).
  IQelArray<unsigned char>* header = nullptr;
  IQelArray<unsigned char>* trailer = nullptr;
  HRESULT made = ReusedOrNewArray<unsigned char>(header_, kHeaderBytes, &header);
  if (FAILED(made)) return made;
  made = ReusedOrNewArray<unsigned char>(trailer_, kTrailerBytes, &trailer);
  // If the trailer array cannot be had, the header array obtained above is given back. The
  // object's fields still hold the previous block.
  if (FAILED(made)) {
    header->Release();
    return made;
  }
  std::memcpy(header->GetPointer(), bytes, kHeaderBytes);
  // The trailer does not follow the header directly: it starts at the offset the geometry derived
  // from the header.
  std::memcpy(trailer->GetPointer(), bytes + geometry.trailerOffset, kTrailerBytes);
  SetCameraType(geometry.cameraType);
  // The old arrays are let go only after both copies are filled. A failure earlier never leaves
  // header_ and trailer_ describing different blocks.
  ReleaseField(header_);
  ReleaseField(trailer_);
  header_ = header;
  trailer_ = trailer;
  return S_OK;
}

// Copies the blocks, the EEPROM words, the gamma and tone tables, two settings and the kept curves
// into the clone, in that order. It stops at the first failure and returns it.
HRESULT CQelZQImageParamV02::CopyBlocksInto(CQelZQImageParamV02* clone) const {
  struct Copy {
    IQelArray<unsigned char>* source;
    IQelArray<unsigned char>** target;
  };
  for (const Copy& copy : {Copy{header_, &clone->header_}, Copy{trailer_, &clone->trailer_}}) {
    // An absent block leaves the clone's field as its constructor built it.
    if (copy.source == nullptr) continue;
    ReleaseField(*copy.target);
    const HRESULT copied = CopyBlock(copy.source, copy.target);
    if (FAILED(copied)) return copied;
  }
  if (eeprom_ != nullptr) {
    ReleaseField(clone->eeprom_);
    // The copy keeps every EEPROM word, so the clone answers with the same count.
    const HRESULT copied = NewArrayFrom<uint16_t>(eeprom_->GetPointer(), eeprom_->GetCount(), &clone->eeprom_);
    if (FAILED(copied)) return copied;
  }
  // Gamma tables are copied only when this object has them. The clone otherwise keeps whatever its
  // constructor left.
  if (HasGammaTables()) {
    const HRESULT copied = clone->SetGammaTable(GammaTable(0), GammaTable(1), GammaTable(2));
    if (FAILED(copied)) return copied;
  }
  if (ToneTable() != nullptr) {
    const HRESULT copied = clone->SetToneTable(ToneTable());
    if (FAILED(copied)) return copied;
  }
  // Only strength and saturation are carried over. The contrast pair and the EEPROM area stay at
  // the clone's own values.
  clone->strength_ = strength_;
  clone->saturation_ = saturation_;
  IQelArray<uint32_t>* const curves[3] = {asymmetryIn_, asymmetrySlp_, asymmetryOut_};
  IQelArray<uint32_t>** const cloneCurves[3] = {&clone->asymmetryIn_, &clone->asymmetrySlp_, &clone->asymmetryOut_};
  for (int i = 0; i < 3; ++i) {
    if (curves[i] == nullptr) continue;  // the clone keeps the default curve too
    // KeepCurve checks the length again. Curves stored here already passed it, so a failure here
    // can only come from allocation.
    const HRESULT copied = KeepCurve(curves[i], cloneCurves[i]);
    if (FAILED(copied)) return copied;
  }
  return S_OK;
}

HRESULT CQelZQImageParamV02::Clone(IQelImageParam** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // nothrow turns an allocation failure into E_OUTOFMEMORY instead of an exception crossing the
  // interface.
  auto* clone = new (std::nothrow) CQelZQImageParamV02();
  if (clone == nullptr) return E_OUTOFMEMORY;
  // The clone has the constructor's camera type, contrast pair and EEPROM area. A copy that
  // fails leaves no half-built clone behind.
  const HRESULT copied = CopyBlocksInto(clone);
  if (FAILED(copied)) {
    // Releasing the clone also takes with it whatever arrays CopyBlocksInto had already given it.
    clone->Release();
    return copied;
  }
  *out = clone;
  return S_OK;
}

HRESULT CQelZQImageParamV02::SetEepromData(const uint16_t* words, uint64_t count) {
  // Null or zero-length input fails and keeps the previous EEPROM words.
  if (words == nullptr || count == 0) return E_INVALIDARG;
  IQelArray<uint16_t>* copy = nullptr;
  const HRESULT made = NewArrayFrom<uint16_t>(words, count, &copy);
  if (FAILED(made)) return made;
  // The old words are dropped only after the new copy exists, so a failed copy changes nothing.
  ReleaseField(eeprom_);
  eeprom_ = copy;
  return S_OK;
}

HRESULT CQelZQImageParamV02::SetEepromArea(uint16_t area) {
  // Only areas 0 to 3 are accepted; for example, 4 gives E_INVALIDARG and eepromArea_ keeps its
  // value.
  if (area > 3) return E_INVALIDARG;
  eepromArea_ = area;
  return S_OK;
}

// --- image facts ---------------------------------------------------------------------------

template <typename T>
HRESULT CQelZQImageParamV02::ReadScalar(const BlockField& field, T* out) const {
  if (out == nullptr) return E_INVALIDARG;
  // The read fails with E_FAIL when the field's block is absent or shorter than the field's offset
  // plus its width.
  const auto value = Reader().Read(field);
  if (!value) return E_FAIL;
  *out = static_cast<T>(*value);
  return S_OK;
}

// Each output on its own: a null pointer or a field beyond the trailer is skipped.
template <typename T>
HRESULT CQelZQImageParamV02::ReadSums(const std::array<BlockField, 4>& fields, T* a, T* b, T* c, T* d) const {
  // A missing trailer is the only failure. ReadSums is used only with trailer fields.
  if (trailer_ == nullptr) return E_FAIL;
  T* const outs[4] = {a, b, c, d};
  const BlockReader reader = Reader();
  for (size_t i = 0; i < 4; ++i) {
    if (outs[i] == nullptr) continue;
    // A field that cannot be read leaves its output untouched, and the call still returns S_OK.
    if (const auto value = reader.Read(fields[i])) *outs[i] = static_cast<T>(*value);
  }
  return S_OK;
}

// Every call hands out an array the caller holds alone: the object refills the one of its
// previous call only after that caller released it.
template <typename T>
HRESULT CQelZQImageParamV02::ReadRun(const BlockFieldRun& run, IQelArray<T>** out) const {
  if (out == nullptr) return E_INVALIDARG;
  // The key is the table entry's address, so each run getter has its own cache slot.
  IQelArray<T>* array = RunArray<T>(&run, run.count);
  if (array == nullptr) return E_OUTOFMEMORY;
  const BlockReader reader = Reader();
  for (uint32_t i = 0; i < run.count; ++i) {
    const auto value = reader.Read(run.At(i));
    // Each entry read is all or nothing. On failure the caller's reference is released; a slot
    // that holds the array keeps its own reference.
    if (!value) {
      array->Release();
      return E_FAIL;
    }
    // Entry i comes from first.offset + i × stride. kWBKSat, with stride 4 and count 6, reads
    // offsets o to o + 20, so the header needs o + 22 bytes.
    array->GetPointer()[i] = static_cast<T>(*value);
  }
  *out = array;
  return S_OK;
}

// A constant: the answer does not depend on whether a block has been loaded.
HRESULT CQelZQImageParamV02::GetImageHeaderSize(uint64_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = kHeaderBytes;
  return S_OK;
}

// The caller shares header_ itself. A later Initialize fills a different array while the caller
// still holds this one.
HRESULT CQelZQImageParamV02::GetImageHeader(IQelArray<unsigned char>** out) {
  if (out == nullptr) return E_INVALIDARG;
  if (header_ == nullptr) return E_FAIL;
  header_->AddRef();  // the object's own copy: a caller may write fields into it
  *out = header_;
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetImageTrailer(IQelArray<unsigned char>** out) {
  if (out == nullptr) return E_INVALIDARG;
  if (trailer_ == nullptr) return E_FAIL;
  trailer_->AddRef();
  *out = trailer_;
  return S_OK;
}

// Width and height are unmasked 2-byte header fields; valid bits and colour mode are 1-byte
// fields.
HRESULT CQelZQImageParamV02::GetImageWidth(uint32_t* out) { return ReadScalar(fields::kImageWidth, out); }
HRESULT CQelZQImageParamV02::GetImageHeight(uint32_t* out) { return ReadScalar(fields::kImageHeight, out); }
HRESULT CQelZQImageParamV02::GetValidBitsPerPixel(uint16_t* out) { return ReadScalar(fields::kValidBits, out); }
HRESULT CQelZQImageParamV02::GetColorMode(uint16_t* out) { return ReadScalar(fields::kColourMode, out); }

// Unlike the trailer's sum areas, the header stores the output area in the order handed out: x, y,
// width, height at +0, +2, +4, +6.
HRESULT CQelZQImageParamV02::GetOutputArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) {
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return E_INVALIDARG;
  std::array<uint64_t, 4> values{};
  // One unreadable field fails the whole call and leaves all four outputs untouched.
  if (!Reader().ReadAll(fields::kOutputArea, &values)) return E_FAIL;
  *x = static_cast<uint32_t>(values[0]);
  *y = static_cast<uint32_t>(values[1]);
  *width = static_cast<uint32_t>(values[2]);
  *height = static_cast<uint32_t>(values[3]);
  return S_OK;
}

// The R gain is at the field's offset and the B gain 2 bytes after it.
HRESULT CQelZQImageParamV02::GetEepWBGain5000K(uint16_t* rGain, uint16_t* bGain) {
  if (rGain == nullptr || bGain == nullptr) return E_INVALIDARG;
  std::array<uint64_t, 2> values{};
  if (!Reader().ReadAll(fields::kEepWBGain5000K, &values)) return E_FAIL;
  *rGain = static_cast<uint16_t>(values[0]);
  *bGain = static_cast<uint16_t>(values[1]);
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetManualShutterSpeed(uint16_t* first, uint16_t* second) {
  if (first == nullptr || second == nullptr) return E_INVALIDARG;
  std::array<uint64_t, 2> values{};
  if (!Reader().ReadAll(fields::kManualShutterSpeed, &values)) return E_FAIL;
  *first = static_cast<uint16_t>(values[0]);
  *second = static_cast<uint16_t>(values[1]);
  return S_OK;
}

// ExpGain keeps the low 20 bits of its 4-byte field; for example, stored 0x00F12345 reads as
// 0x12345.
HRESULT CQelZQImageParamV02::GetExpGain(uint32_t* out) { return ReadScalar(fields::kExpGain, out); }
HRESULT CQelZQImageParamV02::GetParam16(uint32_t* out) { return ReadScalar(fields::kParam16, out); }
HRESULT CQelZQImageParamV02::GetLExpGain(uint32_t* out) { return ReadScalar(fields::kLExpGain, out); }
HRESULT CQelZQImageParamV02::GetParam18(uint16_t* out) { return ReadScalar(fields::kParam18, out); }
HRESULT CQelZQImageParamV02::GetParam28(uint16_t* out) { return ReadScalar(fields::kParam28, out); }
// Param29 and Param30 come from the trailer, so they fail when the trailer is absent.
HRESULT CQelZQImageParamV02::GetParam29(uint32_t* out) { return ReadScalar(fields::kParam29, out); }
HRESULT CQelZQImageParamV02::GetParam30(uint16_t* out) { return ReadScalar(fields::kParam30, out); }

// The four sums sit 8 bytes apart, and each keeps 34 bits; for example, a stored 0x400000001 reads
// as 1.
HRESULT CQelZQImageParamV02::GetAESum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) {
  return ReadSums(fields::kAESum, r, gr, gb, b);
}
HRESULT CQelZQImageParamV02::GetAESumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  // Area reorders the stored y, x, height, width. With the area at 100, x comes from 102, y from
  // 100, width from 106 and height from 104.
  return ReadSums(fields::kAESumArea, x, y, width, height);
}
HRESULT CQelZQImageParamV02::GetWBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) {
  return ReadSums(fields::kWBSum, r, gr, gb, b);
}
HRESULT CQelZQImageParamV02::GetWBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return ReadSums(fields::kWBSumArea, x, y, width, height);
}
HRESULT CQelZQImageParamV02::GetBBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) {
  return ReadSums(fields::kBBSum, r, gr, gb, b);
}
HRESULT CQelZQImageParamV02::GetBBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return ReadSums(fields::kBBSumArea, x, y, width, height);
}
// This goes through ReadScalar, not ReadSums, so a short trailer gives E_FAIL rather than S_OK
// with the output untouched.
HRESULT CQelZQImageParamV02::GetFCSSum(uint64_t* out) { return ReadScalar(fields::kFCSSum, out); }
HRESULT CQelZQImageParamV02::GetFCSSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return ReadSums(fields::kFCSSumArea, x, y, width, height);
}

// Fills the one shared array with 19-bit entries 4 bytes apart; for example, stored 0xFFFFFFFF
// reads as 0x7FFFF.
HRESULT CQelZQImageParamV02::GetTrailerTable(IQelArray<uint32_t>** out) {
  if (out == nullptr) return E_INVALIDARG;
  if (trailerTable_ == nullptr || trailer_ == nullptr) return E_FAIL;
  const BlockReader reader = Reader();
  uint32_t* entries = trailerTable_->GetPointer();
  for (uint32_t i = 0; i < fields::kTrailerTable.count; ++i) {
    const auto value = reader.Read(fields::kTrailerTable.At(i));
    // The entries before the failing one have already been rewritten in the shared array.
    if (!value) return E_FAIL;
    entries[i] = static_cast<uint32_t>(*value);
  }
  trailerTable_->AddRef();  // every caller shares the one array, refilled at each call
  *out = trailerTable_;
  return S_OK;
}

// White-balance gain is four 10-bit entries 2 bytes apart. The colour matrix is twelve signed
// 10-bit entries 2 bytes apart.
HRESULT CQelZQImageParamV02::GetWBGain(IQelArray<unsigned short>** out) { return ReadRun(fields::kWBGain, out); }
HRESULT CQelZQImageParamV02::GetWBColorMatrix(IQelArray<short>** out) { return ReadRun(fields::kWBColorMatrix, out); }
HRESULT CQelZQImageParamV02::GetWBKHue(IQelArray<short>** out) { return ReadRun(fields::kWBKHue, out); }
HRESULT CQelZQImageParamV02::GetWBKSat(IQelArray<short>** out) { return ReadRun(fields::kWBKSat, out); }

// --- halation-rejection settings ------------------------------------------------------------

HRESULT CQelZQImageParamV02::SetContrastMode(const int16_t* pair) {
  // pair must hold two values: the ISO sensitivity first, then the contrast mode.
  if (pair == nullptr) return E_INVALIDARG;
  isoSensitivity_ = pair[0];
  contrastMode_ = pair[1];
  return S_OK;
}

// Any value is accepted and the call always succeeds. The same holds for saturation.
HRESULT CQelZQImageParamV02::SetStrength(int32_t strength) {
  strength_ = strength;
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetStrength(int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = strength_;
  return S_OK;
}

HRESULT CQelZQImageParamV02::SetSaturation(int32_t saturation) {
  saturation_ = saturation;
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetSaturation(int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = saturation_;
  return S_OK;
}

// Accepts a curve of at least kAsymmetryEntries entries and keeps a copy of all of them. The
// previous curve is dropped only after the copy succeeds.
HRESULT CQelZQImageParamV02::KeepCurve(IQelArray<uint32_t>* table, IQelArray<uint32_t>** kept) {
  if (table == nullptr || table->GetPointer() == nullptr || table->GetCount() < kAsymmetryEntries) {
    return E_INVALIDARG;
  }
  IQelArray<uint32_t>* copy = nullptr;
  const HRESULT made = NewArrayFrom<uint32_t>(table->GetPointer(), table->GetCount(), &copy);
  if (FAILED(made)) return made;
  ReleaseField(*kept);
  *kept = copy;
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetAsymmetryIn(IQelArray<uint32_t>** out) {
  // AsymmetryCurve gets both the kept curve, which may be null, and the default table for that
  // curve.
  return AsymmetryCurve(asymmetryIn_, kAsymmetryInDefault, out);
}
HRESULT CQelZQImageParamV02::GetAsymmetrySlp(IQelArray<uint32_t>** out) {
  return AsymmetryCurve(asymmetrySlp_, kAsymmetrySlpDefault, out);
}
HRESULT CQelZQImageParamV02::GetAsymmetryOut(IQelArray<uint32_t>** out) {
  return AsymmetryCurve(asymmetryOut_, kAsymmetryOutDefault, out);
}

}  // namespace lumbrel

// --- development parameters -----------------------------------------------------------------

namespace lumbrel {

// The development scalars are masked header fields; for example, YCKEdge keeps 14 bits and
// YCKCoring keeps 9.
HRESULT CQelZQImageParamV02::GetYCKEdge(uint16_t* out) { return ReadScalar(fields::kYCKEdge, out); }
HRESULT CQelZQImageParamV02::GetYCKCoring(uint16_t* out) { return ReadScalar(fields::kYCKCoring, out); }
HRESULT CQelZQImageParamV02::GetGGapCorrectValue(uint16_t* out) { return ReadScalar(fields::kGGapCorrectValue, out); }
HRESULT CQelZQImageParamV02::GetFCSLMT(uint16_t* out) { return ReadScalar(fields::kFCSLMT, out); }
// FCSSA is a signed byte: stored 0x80 reads as -128.
HRESULT CQelZQImageParamV02::GetFCSSA(int16_t* out) { return ReadScalar(fields::kFCSSA, out); }
// FCSSB keeps 15 bits with bit 14 as the sign: stored 0xC000 is masked to 0x4000 and reads as
// -16384.
HRESULT CQelZQImageParamV02::GetFCSSB(int16_t* out) { return ReadScalar(fields::kFCSSB, out); }
HRESULT CQelZQImageParamV02::GetGNP(uint16_t* out) { return ReadScalar(fields::kGNP, out); }
HRESULT CQelZQImageParamV02::GetYNP(uint16_t* out) { return ReadScalar(fields::kYNP, out); }
HRESULT CQelZQImageParamV02::GetBNP(uint16_t* out) { return ReadScalar(fields::kBNP, out); }
HRESULT CQelZQImageParamV02::GetGGapLimit(uint16_t* out) { return ReadScalar(fields::kGGapLimit, out); }
HRESULT CQelZQImageParamV02::GetEdgeHGain(uint16_t* out) { return ReadScalar(fields::kEdgeHGain, out); }
HRESULT CQelZQImageParamV02::GetEdgeVGain(uint16_t* out) { return ReadScalar(fields::kEdgeVGain, out); }
HRESULT CQelZQImageParamV02::GetEdgeHVGain(uint16_t* out) { return ReadScalar(fields::kEdgeHVGain, out); }
HRESULT CQelZQImageParamV02::GetEdgeDGain(uint16_t* out) { return ReadScalar(fields::kEdgeDGain, out); }

HRESULT CQelZQImageParamV02::GetYCLPF(IQelArray<short>** out) { return ReadRun(fields::kYCLPF, out); }
// Two signed 6-bit entries, 4 bytes apart: stored 0x20 reads as -32.
HRESULT CQelZQImageParamV02::GetFCSCA(IQelArray<short>** out) { return ReadRun(fields::kFCSCA, out); }
HRESULT CQelZQImageParamV02::GetFCSCB(IQelArray<short>** out) { return ReadRun(fields::kFCSCB, out); }
HRESULT CQelZQImageParamV02::GetHomoLPFCoef(IQelArray<unsigned short>** out) {
  return ReadRun(fields::kHomoLPFCoef, out);
}
HRESULT CQelZQImageParamV02::GetYEdgeBPFCoef1(IQelArray<short>** out) { return ReadRun(fields::kYEdgeBPFCoef1, out); }
HRESULT CQelZQImageParamV02::GetYEdgeBPFCoef2(IQelArray<short>** out) { return ReadRun(fields::kYEdgeBPFCoef2, out); }
// Stride 0 makes all four entries copies of the one field.
HRESULT CQelZQImageParamV02::GetOBOffset(IQelArray<unsigned short>** out) { return ReadRun(fields::kOBOffset, out); }
HRESULT CQelZQImageParamV02::GetColorAdjustHue(IQelArray<int32_t>** out) {
  return ReadRun(fields::kColorAdjustHue, out);
}
HRESULT CQelZQImageParamV02::GetColorAdjustSat(IQelArray<int32_t>** out) {
  return ReadRun(fields::kColorAdjustSat, out);
}

HRESULT CQelZQImageParamV02::GetColorAdjustAngle(IQelArray<int32_t>** out) {
  if (header_ == nullptr) return E_FAIL;  // a missing header is told before the out pointer is looked at
  // A header too short for any angle entry still fails, through ReadRun.
  return ReadRun(fields::kColorAdjustAngle, out);
}

// Allocates a new array on every call rather than using the run cache, so each caller owns its
// array alone.
HRESULT CQelZQImageParamV02::GetYCCSK(IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  IQelArray<unsigned short>* array = nullptr;
  const HRESULT made = NewArray<unsigned short>(6, &array);
  if (FAILED(made)) return made;
  std::array<uint64_t, 4> values{};
  if (!Reader().ReadAll(fields::kYCCSKFields, &values)) {
    array->Release();
    return E_FAIL;
  }
  // Stored fields 10, 500, 20 and 3 give {10, 1024, 500, 1024, 20, 3}.
  const uint16_t entries[6] = {static_cast<uint16_t>(values[0]), fields::kYCCSKConstant,
                               static_cast<uint16_t>(values[1]), fields::kYCCSKConstant,
                               static_cast<uint16_t>(values[2]), static_cast<uint16_t>(values[3])};
  for (size_t i = 0; i < 6; ++i) array->GetPointer()[i] = entries[i];
  *out = array;
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetYCEdgeTH(IQelArray<short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  IQelArray<short>* array = nullptr;
  const HRESULT made = NewArray<short>(2, &array);
  if (FAILED(made)) return made;
  std::array<uint64_t, 2> values{};
  if (!Reader().ReadAll(fields::kYCEdgeTH, &values)) {
    array->Release();
    return E_FAIL;
  }
  array->GetPointer()[0] = static_cast<short>(values[0]);
  // The lower threshold is at most 1023 after its mask, so its negation fits in short; for
  // example, 100 becomes -100.
  array->GetPointer()[1] = static_cast<short>(-static_cast<int32_t>(values[1]));
  *out = array;
  return S_OK;
}

// Three 2-byte header fields, read all or nothing in R, G, B order.
HRESULT CQelZQImageParamV02::GetLumaWeights(uint16_t* r, uint16_t* g, uint16_t* b) {
  if (r == nullptr || g == nullptr || b == nullptr) return E_INVALIDARG;
  std::array<uint64_t, 3> values{};
  if (!Reader().ReadAll(fields::kLumaWeights, &values)) return E_FAIL;
  *r = static_cast<uint16_t>(values[0]);
  *g = static_cast<uint16_t>(values[1]);
  *b = static_cast<uint16_t>(values[2]);
  return S_OK;
}

BOOL CQelZQImageParamV02::IsColorAdjustEnable() {
  // The switch byte lies at index kColorAdjustSwitch, so the header needs more bytes than that
  // index; <= rejects a header of exactly that size.
  if (header_ == nullptr || header_->GetPointer() == nullptr || header_->GetCount() <= fields::kColorAdjustSwitch) {
    return FALSE;
  }
  const uint8_t bits = header_->GetPointer()[fields::kColorAdjustSwitch];
  // A non-zero key in the file switches the adjustment of real captures off.
  if (ReadSimulatorInt(kColorAdjustEnableKey, 0) != 0) return FALSE;
  // For example, a switch byte of 0x02 gives TRUE and 0x03 gives FALSE.
  return (bits & 1) == 0 ? TRUE : FALSE;
}

}  // namespace lumbrel

// --- noise reduction --------------------------------------------------------------------------

namespace lumbrel {
#define LUMBREL_NR_CLASS CQelZQImageParamV02
// LUMBREL_NR_CLASS names the class for the getter macro; the #undef keeps that name out of the
// code that follows.
LUMBREL_NR_DEFINE_GETTERS(CQelZQImageParamV02)
#undef LUMBREL_NR_CLASS
}  // namespace lumbrel

// --- halation-rejection tables ----------------------------------------------------------------

namespace lumbrel {
#define LUMBREL_HAL_CLASS CQelZQImageParamV02
LUMBREL_HALATION_DEFINE_GETTERS
#undef LUMBREL_HAL_CLASS

HRESULT CQelZQImageParamV02::GetParam156(int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  // This is the same read as ReadScalar but cast to int32_t: a 20-bit field from the header's 4
  // bytes at offset 36.
  const auto value = Reader().Read(fields::kParam156);
  if (!value) return E_FAIL;
  *out = static_cast<int32_t>(*value);
  return S_OK;
}
}  // namespace lumbrel

// --- development kernels ----------------------------------------------------------------------

namespace lumbrel {

template <typename T>
HRESULT CQelZQImageParamV02::ReadKernel(uint8_t kernel, IQelArray<T>** out) const {
  if (out == nullptr) return E_INVALIDARG;
  // kernel must index kernels::kSpecs; the getters below pass only Kernel enum values.
  const KernelSpec& spec = kernels::kSpecs[kernel];
  IQelArray<T>* array = nullptr;
  const HRESULT made = NewArray<T>(kKernelEntries, &array);
  if (FAILED(made)) return made;
  // Holds up to 16 coefficients, which bounds spec.coefficients.count.
  std::array<uint64_t, 16> coefficients{};
  const BlockReader reader = Reader();
  for (uint32_t k = 0; k < spec.coefficients.count; ++k) {
    const auto value = reader.Read(spec.coefficients.At(k));
    if (!value) {
      array->Release();
      return E_FAIL;
    }
    coefficients[k] = *value;
  }
  T* entries = array->GetPointer();
  for (uint32_t r = 0; r < kKernelSide; ++r) {
    for (uint32_t c = 0; c < kKernelSide; ++c) {
      // Distance from row and column 4 makes the kernel mirror-symmetric. Row 2, column 7 and row
      // 6, column 1 both use place[2][3].
      const uint32_t dv = r > 4 ? r - 4 : 4 - r;
      const uint32_t dh = c > 4 ? c - 4 : 4 - c;
      const int8_t index = spec.place[dv][dh];
      // A negative place entry means that position is 0. Otherwise it indexes the coefficients
      // just read, stored row-major.
      entries[kKernelSide * r + c] = index < 0 ? T{0} : static_cast<T>(coefficients[static_cast<size_t>(index)]);
    }
  }
  *out = array;
  return S_OK;
}

HRESULT CQelZQImageParamV02::GetNyquistBPF_CoefH(IQelArray<short>** out) {
  // Every kernel getter returns a fresh array built by ReadKernel from that kernel's spec.
  return ReadKernel(static_cast<uint8_t>(Kernel::kNyquistH), out);
}
HRESULT CQelZQImageParamV02::GetNyquistBPF_CoefV(IQelArray<short>** out) {
  return ReadKernel(static_cast<uint8_t>(Kernel::kNyquistV), out);
}
HRESULT CQelZQImageParamV02::GetNyquist0BPF_CoefH(IQelArray<short>** out) {
  return ReadKernel(static_cast<uint8_t>(Kernel::kNyquist0H), out);
}
HRESULT CQelZQImageParamV02::GetNyquist0BPF_CoefV(IQelArray<short>** out) {
  return ReadKernel(static_cast<uint8_t>(Kernel::kNyquist0V), out);
}
HRESULT CQelZQImageParamV02::GetGGapDetectLPFCoef(IQelArray<unsigned short>** out) {
  return ReadKernel(static_cast<uint8_t>(Kernel::kGGapDetectLpf), out);
}

}  // namespace lumbrel
