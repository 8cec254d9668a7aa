#pragma once
// CRawProcMgr: the driver's door to the image-processing modules for the still images of the
// CIF3 cameras. It binds five module services (bleach correction, image combination, raw
// development, halation rejection, noise reduction), collects the raw shots of one capture,
// corrects and combines them, develops a raw image into a three-channel image (whole or strip by
// strip), applies halation rejection and noise reduction, and keeps the progress percentage of
// the running still development. Every command reports to one of nine event sinks owned by the
// manager; a cancel flag in each sink lets the camera abort a running command.
//
// Modules are loaded at run time from the module folder (CModuleLoader: the driver library's
// folder, or the folder given to the second constructor). A missing library or factory makes
// Initialize answer FALSE with nothing bound, and every operation that needs a module then
// answers FALSE.
//
// Threads:
// - every operation runs on the thread that develops (the camera's still-capture thread);
// - SetCancel may come from any thread at any time while the manager is bound (not during
//   Initialize, ReleaseModules or the destructor, which make and delete the sinks);
// - OnProgress of the sinks may come from several module worker threads at once, so the cancel
//   flags and the progress counters are atomics; GetPercent may be read from any thread.
// No lock is held while a module runs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "modules/ModuleInterfaces.h"
#include "platform/Export.h"
#include "platform/Types.h"

namespace Lumbrel {
class IQelZQImageParam;
}

class ZQ_EXPORT CRawProcMgr {
 public:
  // The event sink of one command interface. Cancel flag and owner are the same for every
  // instantiation (CSinkCore); only the command type differs.
  class CSinkCore {
   public:
    explicit CSinkCore(CRawProcMgr* owner) : owner_(owner) {}
    void SetCancel(int32_t value) { cancel_.store(value); }
    int32_t GetCancel() const { return cancel_.load(); }

   protected:
    // 0 when cancelled; else the progress is updated and 1 returned.
    int Progress(uint32_t done, uint32_t total);
    // The step of the command is finished.
    void Completed();

   private:
    std::atomic<int32_t> cancel_{0};
    CRawProcMgr* owner_;
  };

  template <class ICmd>
  class CQelRawDevelopEventSink final : public IQelEventSink<ICmd>, public CSinkCore {
   public:
    explicit CQelRawDevelopEventSink(CRawProcMgr* owner) : CSinkCore(owner) {}
    int OnProgress(uint32_t done, uint32_t total) override { return Progress(done, total); }
    // Releases the command's reference, then counts the step as finished.
    void OnComplete(HRESULT, ICmd* command) override {
      if (command != nullptr) command->Release();
      Completed();
    }
  };

  // Develop kinds.
  enum DevelopKind : uint16_t {
    kDevelopRaw = 0,        // single raw (Bayer) image
    kDevelopShift = 1,      // combined 3x3 pixel-shift image
    kDevelopShift3CCD = 2,  // three-plane image of shift type 2 (3 and 4 likewise)
    kDevelopShift3CCDLast = 4,
  };
  // Shift types (pixel-shift patterns of a capture).
  enum ShiftType : uint16_t {
    kShiftNone = 0,
    kShift3x3 = 1,  // nine shots
    kShift4 = 2,    // four shots, three planes
    kShift36 = 3,   // 36 shots in four cycles of nine, three planes
    kShiftSDZ = 4,  // four shots of the SDZ pattern
  };

  // Modules are searched in CModuleLoader::DefaultFolder() when Initialize runs.
  CRawProcMgr();
  // Modules are searched in moduleFolder.
  explicit CRawProcMgr(std::string moduleFolder);
  virtual ~CRawProcMgr();
  CRawProcMgr(const CRawProcMgr&) = delete;
  CRawProcMgr& operator=(const CRawProcMgr&) = delete;

  // Binds the container and the five services; FALSE (with nothing bound) when a module library,
  // its factory or any creation fails. May run again at any time: it releases everything first.
  BOOL Initialize();
  // Empties and releases the container, releases the services, deletes the sinks.
  void ReleaseModules();

  BOOL SetBits(uint16_t bits);
  BOOL SetMode(uint16_t mode);
  BOOL SetFlag(uint16_t flag);
  // Keeps the four LUTs (one reference each non-null one), releasing those held before.
  BOOL SetDevelopLUTs(IQelArray<unsigned short>* red, IQelArray<unsigned short>* green, IQelArray<unsigned short>* blue,
                      IQelArray<unsigned short>* edge);
  void ReleaseDevelopLUTs();
  // Empties the shot container.
  void ClearImages();
  // ClearImages, then ReleaseDevelopLUTs.
  void ClearInputs();

  // Progress of a still development.
  void ClearProgress();
  // Strip count and step total for a new development; clears every sink's cancel flag.
  void InitProgress(uint16_t steps, uint32_t bytes, uint16_t shiftType);
  void UpdateProgress(uint32_t done, uint32_t total, BOOL stepFinished);
  uint32_t GetPercent() const { return percent_.load(); }
  uint32_t GetStepTotal() const { return stepTotal_.load(); }
  uint32_t GetStepsDone() const { return stepsDone_.load(); }
  uint16_t GetStripCount() const { return stripCount_; }
  // Stores value in the cancel flag of all nine sinks (any thread).
  void SetCancel(int value);

  // One raw still block (header, rows, trailer) into the shot container.
  BOOL AddRawImage(const void* data, size_t bytes);
  // The shots combined by shift type; *out (one reference) carries the first shot's parameter
  // object. The container is not emptied.
  BOOL CombineImages(IQelImage** out, uint16_t shiftType);
  // Replaces the shots by the bleach-corrected ones; FALSE leaves them as they were.
  BOOL ExecBleachCorrection(uint16_t shiftType);
  // Develops a raw block (parsed into an image first).
  BOOL DevelopRawData(IQelImage** out, const void* data, size_t bytes, uint16_t kind);
  // Develops raw by kind; TRUE with one reference in *out.
  BOOL DevelopImage(IQelImage** out, IQelImage* raw, uint16_t kind);
  BOOL ExecHalationRejection(IQelImage** out, IQelImage* in, uint32_t strength, uint32_t saturation,
                             uint32_t curveLevel, int16_t sensitivity, int32_t contrastMode);
  BOOL ExecNoiseReduction(IQelImage** out, IQelImage* in, int32_t area);

  // The plan of strip `strip` (1..count) of an output area width x height: x 0, the full width,
  // rows of round(height / count) each and the rest in the last strip; when that would leave the
  // last strip without a row, rows of height / count (rounded down) each. FALSE, writing nothing,
  // for a null pointer, a zero width, height, strip or count, a strip above the count, or a
  // height below the count.
  static BOOL GetStripRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height, uint32_t areaWidth,
                           uint32_t areaHeight, uint16_t strip, uint16_t count);

  // Shots held now (tests and the camera's checks).
  uint64_t GetImageCount() const;
  // True when every module is bound.
  bool IsBound() const;

 private:
  using Sinks = std::tuple<std::unique_ptr<CQelRawDevelopEventSink<WESSORN::IBleachCorrectionCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<TINDREL::I3x3ImageCombineCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<TINDREL::IShift3CCDImageConvertCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<TINDREL::IShiftSDZImageConvertCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<KEDDRIN::IRawDevelopCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<KEDDRIN::IShiftRawDevelopCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<KEDDRIN::IShift3CCDRawDevelopCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<PAVVICK::IHalationRejectionCmd>>,
                           std::unique_ptr<CQelRawDevelopEventSink<NOSTRID::INoiseReductionCmd>>>;

  template <class ICmd>
  CQelRawDevelopEventSink<ICmd>* SinkOf() const {
    return std::get<std::unique_ptr<CQelRawDevelopEventSink<ICmd>>>(sinks_).get();
  }

  BOOL IsShotCountComplete(uint16_t shiftType) const;
  template <class ICmd>
  BOOL RunCombination(IQelImage** combined);
  HRESULT DevelopRaw(IQelImage** out, IQelImage* raw);
  HRESULT DevelopShift(IQelImage** out, IQelImage* raw);
  HRESULT DevelopShift3CCD(IQelImage** out, IQelImage* raw);
  template <class ICmd>
  HRESULT PrepareDevelop(IQelImage* raw, ICmd** command);
  template <class ICmd>
  HRESULT DevelopWhole(IQelImage** out, IQelImage* raw);
  template <class ICmd>
  HRESULT DevelopStrips(IQelImage** out, IQelImage* raw);
  void ApplyDevelopLUTs(IQelImage* raw);
  void DumpRawData(const void* data, size_t bytes, uint64_t shotNumber);
  void DumpRawImage(IQelImage* image, const char* tag);
  bool IsDumpOn() const;

  uint16_t bits_ = 14;
  uint16_t mode_ = 1;
  uint16_t flag_ = 0;
  std::atomic<uint32_t> stepTotal_{1};
  std::atomic<uint32_t> stepsDone_{0};
  std::atomic<uint32_t> percent_{0};
  uint16_t stripCount_ = 1;
  IQelImageContainer* images_ = nullptr;
  IQelArray<unsigned short>* luts_[4] = {nullptr, nullptr, nullptr, nullptr};  // red, green, blue, edge
  WESSORN::IBleachCorrectionService* bleach_ = nullptr;
  TINDREL::IImgCombineService* combine_ = nullptr;
  KEDDRIN::IRawDevelopService* develop_ = nullptr;
  PAVVICK::IHalationRejectionService* halation_ = nullptr;
  NOSTRID::INoiseReductionService* noise_ = nullptr;
  Sinks sinks_;
  std::string moduleFolder_;  // "" for CModuleLoader::DefaultFolder()
};
