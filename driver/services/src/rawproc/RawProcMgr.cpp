// The raw-processing manager: module binding, progress, shots, combination, bleach correction.
#include "services/RawProcMgr.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "RawProcSupport.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/ModuleFactories.h"
#include "services/ModuleLoader.h"

using rawproc::Held;

namespace {

// Percent values are clamped to this ceiling.
constexpr uint32_t kFullPercent = 100;
// One strip of the pixel-shift development per 8 MiB (3x3) or 16 MiB (three-plane) of buffer.
constexpr unsigned kShift3x3StripShift = 23;
// A right shift by 24 counts whole 16 MiB units; the +1 in InitProgress means any remainder still
// makes a strip.
constexpr unsigned kShiftPlanesStripShift = 24;

// Shots a complete series of each shift type holds (0: not a pixel-shift type).
constexpr uint64_t ShotsOf(uint16_t shiftType) {
  // Both the four-shot types return 4, so a container of 4 images counts as complete for either of
  // them.
  switch (shiftType) {
    case CRawProcMgr::kShift3x3:
      return 9;
    case CRawProcMgr::kShift4:
      return 4;
    case CRawProcMgr::kShift36:
      return 36;
    case CRawProcMgr::kShiftSDZ:
      return 4;
    default:
      return 0;
  }
}

// Binds one module's factory by its row of the contract's name table and creates its service.
template <class IService>
bool CreateService(const std::string& folder, size_t row, IService** out) {
  using Factory = HRESULT (*)(IService**, const char*, const char*);
  // The row indexes the shared name table, so Initialize's row numbers must follow the table's
  // order.
  const QelModuleFactoryName& names = kQelModuleFactories[row];
  auto* factory = reinterpret_cast<Factory>(CModuleLoader::BindFactory(folder, names.module, names.factory));
  if (factory == nullptr) return false;
  IService* service = nullptr;
  // Both string arguments are passed as null.
  const HRESULT hr = factory(&service, nullptr, nullptr);
  // A service handed back along with a failing code is released, so nothing leaks and the output
  // stays untouched.
  if (hr != S_OK || service == nullptr) {
    if (service != nullptr) service->Release();
    return false;
  }
  *out = service;
  return true;
}

template <class T>
void ReleaseAndNull(T*& object) {
  // The member is nulled before Release, so code reached from Release never sees the object being
  // torn down.
  if (object != nullptr) {
    T* held = object;
    object = nullptr;
    held->Release();
  }
}

}  // namespace

// --- sinks ----------------------------------------------------------------------------------

int CRawProcMgr::CSinkCore::Progress(uint32_t done, uint32_t total) {
  // A nonzero cancel value makes this return 0 without touching the progress; otherwise it returns
  // 1.
  if (cancel_.load() != 0) return 0;
  owner_->UpdateProgress(done, total, FALSE);
  return 1;
}

// A finished step is reported with zero counts and the step flag set.
void CRawProcMgr::CSinkCore::Completed() { owner_->UpdateProgress(0, 0, TRUE); }

// --- life -----------------------------------------------------------------------------------

CRawProcMgr::CRawProcMgr() = default;

// An empty folder makes every module bind from CModuleLoader's default folder.
CRawProcMgr::CRawProcMgr(std::string moduleFolder) : moduleFolder_(std::move(moduleFolder)) {}

// Modules go first, then the development tables, so no module is left holding a table that has
// already been freed.
CRawProcMgr::~CRawProcMgr() {
  ReleaseModules();
  ReleaseDevelopLUTs();
}

BOOL CRawProcMgr::Initialize() {
  // Releasing first means a second Initialize starts from nothing instead of leaking the earlier
  // bindings.
  ReleaseModules();
  try {
    // Throwing sends this failure through the same catch, which undoes any partial binding.
    if (QelCreateImageContainer(&images_) != S_OK || images_ == nullptr) throw std::bad_alloc();
    // The factories in the contract's bind order: Wessorn, Tindrel, Keddrin, Pavvick, Nostrid.
    if (!CreateService(moduleFolder_, 0, &bleach_) || !CreateService(moduleFolder_, 1, &combine_) ||
        !CreateService(moduleFolder_, 2, &develop_) || !CreateService(moduleFolder_, 3, &halation_) ||
        !CreateService(moduleFolder_, 4, &noise_)) {
      // If any factory fails, every service bound so far is released, so the manager is never left
      // half bound.
      ReleaseModules();
      return FALSE;
    }
    // Each sink type in the tuple is created with this manager as its owner, so its progress calls
    // reach UpdateProgress.
    std::apply(
        [this](auto&... sink) { ((sink.reset(new typename std::decay_t<decltype(sink)>::element_type(this))), ...); },
        sinks_);
  } catch (...) {
    ReleaseModules();
    return FALSE;
  }
  return TRUE;
}

void CRawProcMgr::ReleaseModules() {
  // The container is emptied before it is released.
  if (images_ != nullptr) images_->Clear();
  ReleaseAndNull(images_);
  ReleaseAndNull(bleach_);
  ReleaseAndNull(combine_);
  ReleaseAndNull(develop_);
  ReleaseAndNull(halation_);
  ReleaseAndNull(noise_);
  // The sinks are reset after every module is released; a call with nothing bound does no harm,
  // since each step checks for null.
  std::apply([](auto&... sink) { (sink.reset(), ...); }, sinks_);
}

bool CRawProcMgr::IsBound() const {
  // Only the first sink is checked, because Initialize creates all the sinks together.
  return images_ != nullptr && bleach_ != nullptr && combine_ != nullptr && develop_ != nullptr &&
         halation_ != nullptr && noise_ != nullptr && std::get<0>(sinks_) != nullptr;
}

// --- settings -------------------------------------------------------------------------------

BOOL CRawProcMgr::SetBits(uint16_t bits) {
  bits_ = bits;
  return TRUE;
}
BOOL CRawProcMgr::SetMode(uint16_t mode) {
  mode_ = mode;
  return TRUE;
}
BOOL CRawProcMgr::SetFlag(uint16_t flag) {
  flag_ = flag;
  return TRUE;
}

BOOL CRawProcMgr::SetDevelopLUTs(IQelArray<unsigned short>* red, IQelArray<unsigned short>* green,
                                 IQelArray<unsigned short>* blue, IQelArray<unsigned short>* edge) {
  // Each non-null table gets one reference, which ReleaseDevelopLUTs later gives back.
  IQelArray<unsigned short>* const given[4] = {red, green, blue, edge};
  // Referenced before the old ones go, so that handing the held LUTs in again keeps them alive.
  for (IQelArray<unsigned short>* lut : given) {
    if (lut != nullptr) lut->AddRef();
  }
  ReleaseDevelopLUTs();
  // Null entries are stored as given, so a null table clears that slot.
  std::copy(std::begin(given), std::end(given), std::begin(luts_));
  return TRUE;
}

void CRawProcMgr::ReleaseDevelopLUTs() {
  for (IQelArray<unsigned short>*& lut : luts_) ReleaseAndNull(lut);
}

void CRawProcMgr::ClearImages() {
  if (images_ != nullptr) images_->Clear();
}

void CRawProcMgr::ClearInputs() {
  ClearImages();
  ReleaseDevelopLUTs();
}

// With no container bound, the count is 0.
uint64_t CRawProcMgr::GetImageCount() const { return images_ != nullptr ? images_->GetCount() : 0; }

// --- progress -------------------------------------------------------------------------------

void CRawProcMgr::ClearProgress() {
  stepTotal_.store(0);
  stepsDone_.store(0);
  percent_.store(0);
}

void CRawProcMgr::InitProgress(uint16_t steps, uint32_t bytes, uint16_t shiftType) {
  uint32_t strips = 1;
  if (bytes != 0) {
    if (shiftType == kShift3x3) {
      // 20 MiB shifted right by 23 gives 2, and adding 1 makes 3 strips.
      strips = (bytes >> kShift3x3StripShift) + 1;
    } else if (shiftType == kShift4 || shiftType == kShift36 || shiftType == kShiftSDZ) {
      strips = (bytes >> kShiftPlanesStripShift) + 1;
    }
  }
  stripCount_ = static_cast<uint16_t>(strips);
  // The strips replace one of the given steps. For example, 3 steps of a 20 MiB 3x3 shift give 2+1
  // = 3 strips, so 3 + 3 − 1 = 5 steps.
  stepTotal_.store(strips + steps - 1);
  stepsDone_.store(0);
  percent_.store(0);
  // Clearing the cancel on every sink makes a fresh series start uncancelled.
  SetCancel(0);
}

void CRawProcMgr::UpdateProgress(uint32_t done, uint32_t total, BOOL stepFinished) {
  const uint64_t stepTotal = stepTotal_.load();
  if (stepFinished) {
    // The count is increased before the zero check, so finished steps are still counted when no
    // total was set.
    const uint64_t stepsDone = stepsDone_.fetch_add(1) + 1ull;
    if (stepTotal == 0) return;
    // More finished steps than planned stay at 100.
    const uint64_t percent = stepsDone >= stepTotal ? kFullPercent : (kFullPercent / stepTotal) * stepsDone;
    percent_.store(static_cast<uint32_t>(std::min<uint64_t>(kFullPercent, percent)));
    return;
  }
  if (stepTotal == 0 || total == 0) return;
  // 64-bit products: done x 100 and total x step total may pass 32 bits.
  const uint64_t percent =
      uint64_t{done} * kFullPercent / (uint64_t{total} * stepTotal) + (kFullPercent / stepTotal) * stepsDone_.load();
  percent_.store(static_cast<uint32_t>(std::min<uint64_t>(kFullPercent, percent)));
}

void CRawProcMgr::SetCancel(int value) {
  // Sinks not yet created are skipped.
  std::apply([value](auto&... sink) { ((sink ? sink->SetCancel(value) : void()), ...); }, sinks_);
}

// --- shots and combination ------------------------------------------------------------------

BOOL CRawProcMgr::AddRawImage(const void* data, size_t bytes) {
  if (data == nullptr || bytes == 0 || images_ == nullptr) return FALSE;
  // The dump number is the 1-based shot number, taken before the image is added.
  DumpRawData(data, bytes, images_->GetCount() + 1);
  Held<IQelImage> image;
  if (QelGetImage(image.Out(), data, bytes) != S_OK || !image) return FALSE;
  images_->Add(image.Get());
  return TRUE;
}

BOOL CRawProcMgr::IsShotCountComplete(uint16_t shiftType) const {
  if (images_ == nullptr) return FALSE;
  const uint64_t shots = ShotsOf(shiftType);
  // Only an exact match counts, so a container with extra shots is not complete.
  return shots != 0 && images_->GetCount() == shots ? TRUE : FALSE;
}

template <class ICmd>
BOOL CRawProcMgr::RunCombination(IQelImage** combined) {
  Held<ICmd> command;
  if (FAILED(rawproc::CreateCommand(combine_, &command))) return FALSE;
  if (FAILED(command->SetParam(images_))) return FALSE;
  command->SetEventSink(SinkOf<ICmd>());
  if (FAILED(command->Execute())) return FALSE;
  Held<IQelImage> result;
  if (FAILED(command->GetResult(result.Out())) || !result) return FALSE;
  *combined = result.Detach();
  return TRUE;
}

BOOL CRawProcMgr::CombineImages(IQelImage** out, uint16_t shiftType) {
  if (combine_ == nullptr || out == nullptr || !IsShotCountComplete(shiftType)) return FALSE;
  Held<Lumbrel::IQelZQImageParam> param;
  // The first shot's parameter is later attached to the combined image.
  if (FAILED(rawproc::QueryImageParam(images_->PeekAt(0), &param))) return FALSE;
  Held<IQelImage> combined;
  BOOL done = FALSE;
  switch (shiftType) {
    case kShift3x3:
      done = RunCombination<TINDREL::I3x3ImageCombineCmd>(combined.Out());
      break;
    case kShift4:
    // Both these types use the three-plane convert command.
    case kShift36:
      done = RunCombination<TINDREL::IShift3CCDImageConvertCmd>(combined.Out());
      break;
    case kShiftSDZ:
      done = RunCombination<TINDREL::IShiftSDZImageConvertCmd>(combined.Out());
      break;
    default:
      return FALSE;
  }
  if (!done) return FALSE;
  combined->SetAttachment(param.Get());
  *out = combined.Detach();
  return TRUE;
}

BOOL CRawProcMgr::ExecBleachCorrection(uint16_t shiftType) {
  if (bleach_ == nullptr || !IsShotCountComplete(shiftType)) return FALSE;
  Held<WESSORN::IBleachCorrectionCmd> command;
  if (FAILED(rawproc::CreateCommand(bleach_, &command))) return FALSE;
  if (FAILED(command->SetParam(images_, 0, 0))) return FALSE;
  command->SetEventSink(SinkOf<WESSORN::IBleachCorrectionCmd>());
  if (FAILED(command->Execute())) return FALSE;
  Held<IQelImageContainer> corrected;
  if (FAILED(command->GetResult(corrected.Out())) || !corrected) return FALSE;
  // The command was given the old container, so it is released before that container is cleared
  // and replaced.
  command.Reset();
  images_->Clear();
  ReleaseAndNull(images_);
  // The corrected container takes over the reference that was held, and later combination works on
  // the corrected shots.
  images_ = corrected.Detach();
  char tag[16];
  for (uint64_t i = 0; i < images_->GetCount(); ++i) {
    // The tags count from 0, such as Bleach_00 for the first corrected shot.
    std::snprintf(tag, sizeof tag, "Bleach_%02d", static_cast<int>(i));
    DumpRawImage(images_->PeekAt(i), tag);
  }
  return TRUE;
}
