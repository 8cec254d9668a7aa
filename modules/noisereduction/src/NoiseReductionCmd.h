#pragma once
// The two noise-reduction commands.
// - CNoiseReductionCmd (NOSTRID::INoiseReductionCmd): parameters from the image-parameter object
//   attached to the input; creates its own output image in SetParam and hands it over once per
//   successful Execute in GetOutput (8-bit B, G, R input: a new 8-bit image). After the hand-over
//   Execute answers E_FAIL until the next SetParam, since the memory now belongs to the caller.
// - CCustomNoiseReductionCmd (NOSTRID::ICustomNoiseReductionCmd): the parameter set of a pattern
//   id from the service's parameter files (borrowed: the service must outlive the command) and
//   the caller's output image (borrowed), which GetOutput hands back with a reference added.
// Both borrow the input's samples: the caller keeps the input (and the custom command's output)
// alive until Execute has returned. A failed Execute keeps the input, so a repeated Execute runs
// the same image again. Progress answers never cancel.
//
// Threads: the caller's (operations on one command must not overlap); Execute's loops use the
// OpenMP worker threads and join before it returns. Two custom commands of one pattern id must
// not execute at the same time (they share its parameter set).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "NoiseReductionParam.h"
#include "NrStripRunner.h"
#include "NrTypes.h"
#include "modules/ModuleInterfaces.h"
#include "modules/common/QelObjects.h"

namespace nostrid {

class CNoiseReductionCmd final : public qelmodule::QelCommand<NOSTRID::INoiseReductionCmd> {
 public:
  HRESULT SetParam(IQelImage* input) override;
  HRESULT GetOutput(IQelImage** out) override;
  HRESULT Execute() override;

 private:
  ~CNoiseReductionCmd() override;
  HRESULT RunCommand() override;
  void FillFrom(Lumbrel::IQelZQImageParam* source);
  void DropOutput();

  NrStripRunner runner_{"CNoiseReductionCmd"};
  std::optional<NrInput> input_;
  std::unique_ptr<NrVarnParam> param_;
  IQelImage* output_ = nullptr;  // one reference until handed over
  bool executed_ = false;        // a successful Execute not yet handed over
  bool handedOver_ = false;
};

class CCustomNoiseReductionCmd final : public qelmodule::QelCommand<NOSTRID::ICustomNoiseReductionCmd> {
 public:
  // sets: the service's parameter sets, entry i for pattern id i + 1 (borrowed).
  explicit CCustomNoiseReductionCmd(const std::vector<std::unique_ptr<CNoiseReductionParam>>* sets);

  HRESULT SetParam(IQelImage* input, IQelImage* output, uint32_t patternId) override;
  HRESULT GetOutput(IQelImage** out) override;
  HRESULT Execute() override;

 private:
  ~CCustomNoiseReductionCmd() override = default;
  HRESULT RunCommand() override;

  NrStripRunner runner_{"CCustomNoiseReductionCmd"};
  const std::vector<std::unique_ptr<CNoiseReductionParam>>* sets_;
  uint32_t count_;
  std::optional<NrInput> input_;
  NrVarnParam* param_ = nullptr;  // borrowed from the service
  IQelImage* output_ = nullptr;   // borrowed from the caller
  bool executed_ = false;
};

}  // namespace nostrid
