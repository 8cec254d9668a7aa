#pragma once
// CShift3CCDImageConvertCmd: 4 or 36 one-pixel-shifted Bayer shots into one raw image of three
// colour planes stacked vertically (TINDREL::IShift3CCDImageConvertCmd).
//
// SetParam checks the shots and keeps the container and each shot (one reference each) with the
// shots' sample pointers, so that a caller emptying its container before Execute leaves the
// samples alive. The command empties the container (Clear) when it lets go of it. Execute
// reports OnProgress(0, 1) and, after success, OnProgress(1, 1), ignoring both answers.
//
// Threads: the caller's (operations on one command must not overlap); the conversion's row loops
// use the OpenMP worker threads and join before Execute returns.
#include <cstdint>
#include <vector>

#include "ShotSet.h"
#include "modules/ModuleInterfaces.h"
#include "modules/common/QelObjects.h"

namespace tindrel {

class CShift3CCDImageConvertCmd final : public qelmodule::QelCommand<TINDREL::IShift3CCDImageConvertCmd> {
 public:
  // Null: E_INVALIDARG, nothing changes. Otherwise the earlier input goes (its container emptied
  // unless it is this one); a count other than 4 or 36, or a shot that is not a 16-bit
  // single-channel raw image of shot 1's size, gives E_INVALIDARG and leaves no input.
  HRESULT SetParam(IQelImageContainer* shots) override;
  // Null out: E_INVALIDARG; no result: E_FAIL (*out null); else the result with one reference.
  HRESULT GetResult(IQelImage** out) override;

 private:
  ~CShift3CCDImageConvertCmd() override;
  HRESULT RunCommand() override;
  // E_INVALIDARG without an input from SetParam.
  virtual HRESULT CheckInput();

  // Lets go of the input: the container emptied (unless keep) and released, the shots released.
  void DropInput(IQelImageContainer* keep);

  IQelImageContainer* shots_ = nullptr;
  std::vector<Held<IQelImage>> heldShots_;
  std::vector<const uint16_t*> samples_;
  uint8_t count_ = 0;
  ShotGeometry geometry_;
  IQelImage* result_ = nullptr;
};

}  // namespace tindrel
