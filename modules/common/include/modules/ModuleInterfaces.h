#pragma once
// The service and command interfaces of the modules that the driver's raw-processing manager
// calls, in their table order, with the records they take. Each command interface derives from
// IQelServiceCmd and IQelNotifiable<itself> (IQelCommandOf), so its first table holds AddRef,
// Release, Execute, Run and the operations below, and its second SetEventSink.
//
// Header only. Threads: as QelService.h; each module documents its own operations.
#include <cstdint>

#include "ipcommon/QelArray.h"
#include "ipcommon/QelImage.h"
#include "ipcommon/QelImageContainer.h"
#include "modules/ModuleIds.h"
#include "modules/QelService.h"

// Image combination (Tindrel): pixel-shift shots into one raw image.
namespace TINDREL {

class IImgCombineService : public IQelService {
 protected:
  ~IImgCombineService() = default;
};

// The shape shared by the three shot conversions: shots in, one raw image out.
template <class ICmd>
class IShotsToImageCmd : public IQelCommandOf<ICmd> {
 public:
  // Keeps the container with one reference (and empties the one it replaces).
  virtual HRESULT SetParam(IQelImageContainer* shots) = 0;
  // The result with one reference for the caller; E_FAIL before a successful Execute.
  virtual HRESULT GetResult(IQelImage** out) = 0;

 protected:
  ~IShotsToImageCmd() = default;
};

// Nine shots interleaved 3 x 3 into a raw image three times as wide and high.
class I3x3ImageCombineCmd : public IShotsToImageCmd<I3x3ImageCombineCmd> {
 protected:
  ~I3x3ImageCombineCmd() = default;
};
// 4 or 36 one-pixel-shifted Bayer shots into a three-plane raw image.
class IShift3CCDImageConvertCmd : public IShotsToImageCmd<IShift3CCDImageConvertCmd> {
 protected:
  ~IShift3CCDImageConvertCmd() = default;
};
// Four shots of the SDZ pattern; known to the service, implemented by no module (E_NOTIMPL).
class IShiftSDZImageConvertCmd : public IShotsToImageCmd<IShiftSDZImageConvertCmd> {
 protected:
  ~IShiftSDZImageConvertCmd() = default;
};

}  // namespace TINDREL

// Raw development (Keddrin): a raw image with its parameter object into a colour image.
namespace KEDDRIN {

class IRawDevelopService : public IQelService {
 protected:
  ~IRawDevelopService() = default;
};

template <class ICmd>
class IDevelopCmd : public IQelCommandOf<ICmd> {
 public:
  // The raw image (signal type 1 with its parameter object).
  virtual HRESULT SetParam(IQelImage* raw) = 0;
  // The developed image with one reference; E_FAIL before a successful Execute.
  virtual HRESULT GetResult(IQelImage** out) = 0;
  // Output bit depth: 8, 10, 12, 14 or 16, else E_INVALIDARG.
  virtual HRESULT SetBits(uint16_t bits) = 0;
  // Output mode: 1 to 5 (three-plane commands 1, 3 or 5), else E_INVALIDARG.
  virtual HRESULT SetMode(uint16_t mode) = 0;
  // 0 or 1, else E_INVALIDARG.
  virtual HRESULT SetFlag(uint16_t flag) = 0;

 protected:
  ~IDevelopCmd() = default;
};

// The pixel-shift commands also develop one region of the output area.
template <class ICmd>
class IRegionDevelopCmd : public IDevelopCmd<ICmd> {
 public:
  // Only this region (output-area coordinates) is developed and returned by GetResult; a zero
  // width or height gives E_INVALIDARG.
  virtual HRESULT SetROI(uint32_t x, uint32_t y, uint32_t width, uint32_t height) = 0;

 protected:
  ~IRegionDevelopCmd() = default;
};

class IRawDevelopCmd : public IDevelopCmd<IRawDevelopCmd> {
 protected:
  ~IRawDevelopCmd() = default;
};
class IRawDevelop2Cmd : public IDevelopCmd<IRawDevelop2Cmd> {
 protected:
  ~IRawDevelop2Cmd() = default;
};
class IShiftRawDevelopCmd : public IRegionDevelopCmd<IShiftRawDevelopCmd> {
 protected:
  ~IShiftRawDevelopCmd() = default;
};
class IShift3CCDRawDevelopCmd : public IRegionDevelopCmd<IShift3CCDRawDevelopCmd> {
 protected:
  ~IShift3CCDRawDevelopCmd() = default;
};
class IShift3CCDRawDevelop2Cmd : public IRegionDevelopCmd<IShift3CCDRawDevelop2Cmd> {
 protected:
  ~IShift3CCDRawDevelop2Cmd() = default;
};

}  // namespace KEDDRIN

// Noise reduction (Nostrid) of a developed colour image.
namespace NOSTRID {

class INoiseReductionService : public IQelService {
 public:
  // The work-buffer size and count the module asks for; E_INVALIDARG for a null pointer.
  virtual HRESULT QueryWorkBuffInfo(uint64_t* size, uint64_t* count) = 0;

 protected:
  ~INoiseReductionService() = default;
};

// Parameters from the input image's parameter object. The command borrows the input's samples:
// the caller keeps the input alive until Execute has returned.
class INoiseReductionCmd : public IQelCommandOf<INoiseReductionCmd> {
 public:
  virtual HRESULT SetParam(IQelImage* input) = 0;
  // The output image with one reference.
  virtual HRESULT GetOutput(IQelImage** out) = 0;

 protected:
  ~INoiseReductionCmd() = default;
};

// Parameters from the service's parameter files, chosen by pattern id (1 to the file count);
// writes into the caller's output image. Borrows from its service, which must outlive it.
class ICustomNoiseReductionCmd : public IQelCommandOf<ICustomNoiseReductionCmd> {
 public:
  virtual HRESULT SetParam(IQelImage* input, IQelImage* output, uint32_t patternId) = 0;
  virtual HRESULT GetOutput(IQelImage** out) = 0;

 protected:
  ~ICustomNoiseReductionCmd() = default;
};

}  // namespace NOSTRID

// Halation rejection (Pavvick): dynamic-range correction of a developed colour image.
namespace PAVVICK {

// Values of a curve-table getter: 15 AsymmetryIn, 15 AsymmetrySlp, 15 AsymmetryOut.
inline constexpr int kCurveTableValues = 45;

// The noise-suppression values of the custom command, in this order.
struct HalationNoiseSuppression {
  int32_t slope1[8];
  int32_t slope2[8];
  int32_t binWeights[8];
};
static_assert(sizeof(HalationNoiseSuppression) == 96, "three arrays of eight 32-bit values");

class IHalationRejectionService : public IQelService {
 public:
  virtual HRESULT QueryWorkBuffInfo(uint64_t* size, uint64_t* count) = 0;

 protected:
  ~IHalationRejectionService() = default;
};

// Parameters from the input image's parameter object; borrows the input's samples (the caller
// keeps the input alive until Execute has returned).
class IHalationRejectionCmd : public IQelCommandOf<IHalationRejectionCmd> {
 public:
  virtual HRESULT SetParam(IQelImage* input) = 0;
  virtual HRESULT GetOutput(IQelImage** out) = 0;
  // The curve of a level 0, 10, ..., 100 into out[kCurveTableValues]; E_INVALIDARG otherwise.
  virtual HRESULT GetCurveTable8bit(int32_t level, int32_t* out) = 0;
  virtual HRESULT GetCurveTable10bit(int32_t level, int32_t* out) = 0;
  virtual HRESULT GetCurveTable14bit(int32_t level, int32_t* out) = 0;

 protected:
  ~IHalationRejectionCmd() = default;
};

// Level, strength, saturation and noise suppression from the caller, the rest from defaults.
class ICustomHalationRejectionCmd : public IQelCommandOf<ICustomHalationRejectionCmd> {
 public:
  virtual HRESULT SetParam(IQelImage* input, IQelImage* output, int32_t* level, int32_t* saturation, int32_t* strength,
                           HalationNoiseSuppression* values) = 0;
  virtual HRESULT GetLevel(int32_t* out) = 0;
  virtual HRESULT GetLevelRange(int32_t* minimum, int32_t* maximum, int32_t* step) = 0;
  virtual HRESULT GetSaturation(int32_t* out) = 0;
  virtual HRESULT GetSaturationRange(int32_t* minimum, int32_t* maximum, int32_t* step) = 0;
  virtual HRESULT GetStrength(int32_t* out) = 0;
  virtual HRESULT GetStrengthRange(int32_t* minimum, int32_t* maximum, int32_t* step) = 0;
  virtual HRESULT GetNoiseSuppression(HalationNoiseSuppression* out) = 0;
  // Minimum, maximum and step of slope 1, then of slope 2, then of the bin weights.
  virtual HRESULT GetNoiseSuppressionRange(int32_t* slope1Min, int32_t* slope1Max, int32_t* slope1Step,
                                           int32_t* slope2Min, int32_t* slope2Max, int32_t* slope2Step, int32_t* binMin,
                                           int32_t* binMax, int32_t* binStep) = 0;
  virtual HRESULT GetOutput(IQelImage** out) = 0;

 protected:
  ~ICustomHalationRejectionCmd() = default;
};

}  // namespace PAVVICK

// Bleach correction (Wessorn, outside the package): a pixel-shift shot series corrected for the
// fading of the signal from shot to shot.
namespace WESSORN {

class IBleachCorrectionService : public IQelService {
 protected:
  ~IBleachCorrectionService() = default;
};

class IBleachCorrectionCmd : public IQelCommandOf<IBleachCorrectionCmd> {
 public:
  // The shots (kept with one reference); the two values are 0 (others give E_INVALIDARG).
  virtual HRESULT SetParam(IQelImageContainer* shots, int32_t reserved1, int32_t reserved2) = 0;
  // A new container (one reference for the caller) of new corrected shots in the input order,
  // each with a clone of its shot's parameter object; E_FAIL before a successful Execute.
  virtual HRESULT GetResult(IQelImageContainer** corrected) = 0;

 protected:
  ~IBleachCorrectionCmd() = default;
};

}  // namespace WESSORN

// The image-parameter object's full interface, declared by the image-parameter library
// (imageparam/Lumbrel.h). The eight-colour service takes it in two of its calculations.
namespace Lumbrel {
class IQelZQImageParam;
}

// Eight-colour adjustment (Corvale): hue and saturation of a colour image changed in eight hue
// sectors, a one-colour emphasis, and the hue calculations that the raw-development module and
// the driver's image processor use. Angles are whole degrees measured from +Cr (0) towards +Cb
// (90); a parameter block is 24 signed 32-bit values: eight ascending axis angles 0 ... 359,
// eight hue parameters and eight saturation parameters (each -128 ... 127).
namespace CORVALE {

// The three arrays of SetParamWithParam, each of at least 8 values (only the first 8 are read).
struct ColorAdjustParamArrays {
  IQelArray<int32_t>* angles;
  IQelArray<int32_t>* hue;
  IQelArray<int32_t>* sat;
};

class I8ColorAdjustmentService : public IQelService {
 public:
  // The hue (0 ... 359) that the colour R, G, B had before the hue parameters moved the axes.
  // E_INVALIDARG for a null or short array or a null degree; E_FAIL for R = G = B.
  virtual HRESULT CalcOrgColor(int32_t* degree, uint16_t r, uint16_t g, uint16_t b, IQelArray<int32_t>* hue,
                               IQelArray<int32_t>* angles) = 0;
  // As above with the groups of an image-parameter object (E_INVALIDARG for a null object).
  virtual HRESULT CalcOrgColor(int32_t* degree, uint16_t r, uint16_t g, uint16_t b,
                               Lumbrel::IQelZQImageParam* parameters) = 0;
  // Parameters that keep the hue range degree +- angleRange / 2 and grey the rest, built over the
  // current ones: three new arrays of 8 values (one reference each). E_INVALIDARG for a null or
  // short array, a null out, a degree outside 0 ... 359 or a range outside 2 ... 354.
  virtual HRESULT CalcEmphasisParam(IQelArray<int32_t>** outHue, IQelArray<int32_t>** outSat,
                                    IQelArray<int32_t>** outAngles, IQelArray<int32_t>* hue, IQelArray<int32_t>* sat,
                                    IQelArray<int32_t>* angles, int32_t degree, int32_t angleRange) = 0;
  // As above into out24 (angles, hue, sat) over an image-parameter object's groups; a null object
  // stands for no current parameters.
  virtual HRESULT CalcEmphasisParam(int32_t degree, int32_t angleRange, int32_t* out24,
                                    Lumbrel::IQelZQImageParam* parameters) = 0;

 protected:
  ~I8ColorAdjustmentService() = default;
};

// Eight-axis adjustment of a B, G, R (type 2) or Y, Cb, Cr (type 4) image of three channels and
// 8 or 14 effective bits. A type-2 input is converted in place: after Execute it holds Y, Cb, Cr.
class I8ColorAdjustmentCmd : public IQelCommandOf<I8ColorAdjustmentCmd> {
 public:
  // The image (kept with one reference; an 8-bit container is copied into 16-bit samples) and
  // the parameters of arrays. E_INVALIDARG for a null image or record, a null or short array or
  // a container other than 8 and 16 bits; E_FAIL for another signal type.
  virtual HRESULT SetParamWithParam(IQelImage* image, ColorAdjustParamArrays* arrays) = 0;
  // The image with the parameters of its image-parameter object.
  virtual HRESULT SetParam(IQelImage* image) = 0;
  // The adjusted image with one reference for the caller; E_FAIL before a successful Execute.
  virtual HRESULT GetResult(IQelImage** out) = 0;
  // S_OK when the input and the parameters can run; E_INVALIDARG otherwise.
  virtual HRESULT CheckInput() = 0;
  virtual HRESULT ReleaseParam() = 0;

 protected:
  ~I8ColorAdjustmentCmd() = default;
};

// Keeps the hue of the colour R, G, B within AngleRange degrees and greys the rest of the image.
// Images as I8ColorAdjustmentCmd (a type-2 input is left in Y, Cb, Cr).
class I8ColorEmphasisCmd : public IQelCommandOf<I8ColorEmphasisCmd> {
 public:
  virtual HRESULT SetParam(IQelImage* image, uint16_t r, uint16_t g, uint16_t b, int32_t angleRange) = 0;
  virtual HRESULT GetResult(IQelImage** out) = 0;
  virtual HRESULT CheckInput() = 0;
  virtual HRESULT ResetParam() = 0;

 protected:
  ~I8ColorEmphasisCmd() = default;
};

}  // namespace CORVALE
