#pragma once
// The enumerations, records and function types of the camera function interface (other than
// tagCAM_ERROR, in CamError.h, and the frame records of CamTypes.h).
//
// Usable from C and C++ (driver/CamLanguage.h).
//
// Windows widths: every enumeration is a 32-bit signed value (any 32-bit value may travel in it;
// the operations that take one check its range), long is int32_t, unsigned long uint32_t.
// Enumerators are given where a value has a fixed meaning that callers name; the operations that
// take an enumeration own the meaning of the rest of its values.
//
// Thread-safe: plain types.
#include <stddef.h>
#include <stdint.h>

#include "driver/CamError.h"
#include "driver/CamLanguage.h"
#include "driver/CamTypes.h"

// --- Callback and device selectors -------------------------------------------------------------

// Reports to the application callback.
enum tagCAM_CALLBACK_ID ZQ_CAM_ENUM_BASE {
  kCAM_CALLBACK_INIT_COMPLETE = 0,
  kCAM_CALLBACK_CAMERA_ERROR = 1,
  kCAM_CALLBACK_LV_FRAME = 2,
  kCAM_CALLBACK_SIA_IMAGE = 3,
  kCAM_CALLBACK_WB_CALIBRATED = 4,
  kCAM_CALLBACK_BB_CALIBRATED = 5,
  kCAM_CALLBACK_AE_ONE_TIME_DONE = 6,
  kCAM_CALLBACK_REC_FRAME = 7,
  kCAM_CALLBACK_REC_EVENT_8 = 8,
  kCAM_CALLBACK_REC_FINISHED = 9,
  kCAM_CALLBACK_REC_EVENT_10 = 10,
  kCAM_CALLBACK_EXTERNAL_TRIGGER = 11,
  kCAM_CALLBACK_LIGHTPATH_SHUTTER = 12,
  kCAM_CALLBACK_SIA_EXPOSURE_DONE = 13,
  kCAM_CALLBACK_UPDATE_PREPARED = 14,
  kCAM_CALLBACK_UPDATE_WRITING = 15,
  kCAM_CALLBACK_UPDATE_FAILED = 16,
  kCAM_CALLBACK_UPDATE_PROGRESS = 17,
  kCAM_CALLBACK_LNK_RECEIVED = 18,
  kCAM_CALLBACK_LNK_SENT = 19,
  kCAM_CALLBACK_SIA_IDLE_TRANSFER_TIMEOUT = 20,
};
typedef enum tagCAM_CALLBACK_ID tagCAM_CALLBACK_ID;
ZQ_CAM_CONSTANT(int32_t, kCamCallbackIdLast, 20);

// Device selector of the version and serial-number queries (0 to 17).
enum tagCAM_DEVICE_ID ZQ_CAM_ENUM_BASE {
  kCAM_DEVICE_HEAD = 0,
  kCAM_DEVICE_PCI_BOARD = 1,
  kCAM_DEVICE_IMAGE_PROCESSOR1 = 2,
  kCAM_DEVICE_IMAGE_PROCESSOR2 = 3,
  kCAM_DEVICE_SDRAM_CONTROLLER = 4,
  kCAM_DEVICE_BOARD_CPU = 5,
  kCAM_DEVICE_IDENTIFICATION = 6,
  kCAM_DEVICE_DRIVER_LIBRARY = 7,
  kCAM_DEVICE_BOARD_LIBRARY = 8,
  kCAM_DEVICE_BOOT_LOADER = 9,
  kCAM_DEVICE_EXTENDED_IMAGE_PROCESSOR = 12,
  kCAM_DEVICE_TIMING_GENERATOR = 15,
  kCAM_DEVICE_HEAD_MICROCONTROLLER = 17,
};
typedef enum tagCAM_DEVICE_ID tagCAM_DEVICE_ID;

// --- General --------------------------------------------------------------------------------

enum tagCAM_POWER_STATE ZQ_CAM_ENUM_BASE { kCAM_POWER_ON = 0, kCAM_POWER_OFF = 1 };
typedef enum tagCAM_POWER_STATE tagCAM_POWER_STATE;
// 0: the head is connected.
enum tagCAM_CONNECT_STATUS ZQ_CAM_ENUM_BASE { kCAM_CONNECTED = 0 };
typedef enum tagCAM_CONNECT_STATUS tagCAM_CONNECT_STATUS;
ZQ_CAM_OPEN_ENUM(tagCAM_LIGHTPATH_SHUTTER_STATE);
ZQ_CAM_OPEN_ENUM(tagCAM_EXTERNAL_TRIGGER_STATE_EX);
ZQ_CAM_OPEN_ENUM(tagCAM_VIRTUAL_LEVEL);
ZQ_CAM_OPEN_ENUM(tagCAM_TEMPERATURE_TYPE_EX);

// --- Exposure ------------------------------------------------------------------------------

// Exposure modes 0 to 12.
ZQ_CAM_OPEN_ENUM(tagCAM_EXP_MODE);
ZQ_CAM_CONSTANT(int32_t, kCamExpModeLast, 12);
ZQ_CAM_OPEN_ENUM(tagCAM_AE_LOCK_STATE);
ZQ_CAM_OPEN_ENUM(tagCAM_AE_STATUS);
ZQ_CAM_OPEN_ENUM(tagCAM_AE_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_AE_SFL2_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_EXP_GAINED_EXPOSURE_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_EXP_CCD_SENSITIVITY_MODE);

// A time in seconds: numerator / denominator.
typedef struct tagCAM_RATIONAL tagCAM_RATIONAL;
struct tagCAM_RATIONAL {
  uint32_t numerator;
  uint32_t denominator;
};
ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_RATIONAL) == 8);

// The shutter times of an exposure rotation (up to ten are used).
typedef struct tagCAM_ROTATE_RATIONALS tagCAM_ROTATE_RATIONALS;
struct tagCAM_ROTATE_RATIONALS {
  tagCAM_RATIONAL rationals[10];
};
ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_ROTATE_RATIONALS) == 80);

// Red, green and blue averages of an area.
typedef struct tagCAM_AREA_AVE_EX tagCAM_AREA_AVE_EX;
struct tagCAM_AREA_AVE_EX {
  int32_t red;
  int32_t green;
  int32_t blue;
};
ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_AREA_AVE_EX) == 12);

// --- White and black balance -----------------------------------------------------------------

ZQ_CAM_OPEN_ENUM(tagCAM_WB_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_WB_COLOR_TEMPERATURE);
ZQ_CAM_OPEN_ENUM(tagCAM_BB_MODE);

// --- Image processing ----------------------------------------------------------------------

enum tagCAM_IP_ORIENTATION ZQ_CAM_ENUM_BASE {
  kCAM_IP_ORIENTATION_NONE = 0,
  kCAM_IP_ORIENTATION_FLIP = 1,    // top to bottom
  kCAM_IP_ORIENTATION_MIRROR = 2,  // left to right
  kCAM_IP_ORIENTATION_ROTATE180 = 3,
};
typedef enum tagCAM_IP_ORIENTATION tagCAM_IP_ORIENTATION;
ZQ_CAM_OPEN_ENUM(tagCAM_IP_SHARPNESS);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_COLOR_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_CONTRAST_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_NOISE_REDUCTION);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_COLOR_SPACE_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_TRANSFER_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_ANTI_HALATION_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_DEV_NR_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_BLEACH_CORRECTION_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_8COLOR_ADJUSTMENT_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_IP_PIXEC_DEFECTS_MODE);

// Level adjustment of one channel (0 all, 1 red, 2 green, 3 blue).
typedef struct tagCAM_IP_LEVEL_ADJUST_EX tagCAM_IP_LEVEL_ADJUST_EX;
struct tagCAM_IP_LEVEL_ADJUST_EX {
  int32_t channel;
  int32_t inputLow;
  int32_t inputHigh;
  double gamma;
  int32_t outputLow;
  int32_t outputHigh;
};
ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_IP_LEVEL_ADJUST_EX) == 32);
ZQ_CAM_STATIC_ASSERT(offsetof(tagCAM_IP_LEVEL_ADJUST_EX, gamma) == 16);

// A matrix coefficient: sign (nonzero = negative), integer part, fraction in 1/128.
typedef struct tagCAM_EST_DECIMAL tagCAM_EST_DECIMAL;
struct tagCAM_EST_DECIMAL {
  int32_t sign;
  int32_t integer;
  int32_t fraction;
};
ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_EST_DECIMAL) == 12);

// Slopes and bins of the noise suppression that goes with anti-halation.
typedef struct CAM_IP_NOISE_SUPPRESSION_INFO CAM_IP_NOISE_SUPPRESSION_INFO;
struct CAM_IP_NOISE_SUPPRESSION_INFO {
  uint32_t slope1[8];
  uint32_t slope2[8];
  uint32_t bin[8];
};
ZQ_CAM_STATIC_ASSERT(sizeof(CAM_IP_NOISE_SUPPRESSION_INFO) == 96);

// --- Live view, recording, still images --------------------------------------------------------

ZQ_CAM_OPEN_ENUM(tagCAM_LV_BINNING_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_LV_MOVIE_STATE);
ZQ_CAM_OPEN_ENUM(tagCAM_LV_CCD_IMAGE_TYPE);
ZQ_CAM_OPEN_ENUM(tagCAM_REC_BINNING_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_REC_RECORD_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_REC_FORMAT);
ZQ_CAM_OPEN_ENUM(tagCAM_SIA_ACCUMULATE_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_SIA_BINNING_MODE);
ZQ_CAM_OPEN_ENUM(tagCAM_SIA_PRECAPTUREMODE);
ZQ_CAM_OPEN_ENUM(tagCAM_SIA_CCD_IMAGE_TYPE);
enum tagCAM_SIA_SHIFT_MODE ZQ_CAM_ENUM_BASE {
  kCAM_SIA_SHIFT_SINGLE = 0,
  kCAM_SIA_SHIFT_NINE = 1,
  kCAM_SIA_SHIFT_FOUR = 2,
  kCAM_SIA_SHIFT_THIRTY_SIX = 3,
  kCAM_SIA_SHIFT_FOUR_SECOND_PATTERN = 4,
};
typedef enum tagCAM_SIA_SHIFT_MODE tagCAM_SIA_SHIFT_MODE;

// A byte count on disk (the free space that must stay on the volume while recording).
typedef struct tagCAM_DISK_SIZE_EX tagCAM_DISK_SIZE_EX;
struct tagCAM_DISK_SIZE_EX {
  uint64_t bytes;
};
ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_DISK_SIZE_EX) == 8);

// Still-image information of the last frame (ten 32-bit fields).
typedef struct CAM_SIA_IMAGE_INFO CAM_SIA_IMAGE_INFO;
struct CAM_SIA_IMAGE_INFO {
  uint32_t width;
  uint32_t height;
  uint32_t binningMode;
  uint32_t colorMode;
  uint32_t orientation;
  uint32_t bytesAChannel;
  uint32_t shutterNumerator;
  uint32_t shutterDenominator;
  uint32_t colorSpace;
  uint32_t extra;
};
ZQ_CAM_STATIC_ASSERT(sizeof(CAM_SIA_IMAGE_INFO) == 40);

// --- Service, firmware update and serial link --------------------------------------------------

ZQ_CAM_OPEN_ENUM(tagCAM_DEBUG_REGISTER_EX);
ZQ_CAM_OPEN_ENUM(tagCAM_REGISTER_EX);
ZQ_CAM_OPEN_ENUM(tagCAM_EST_BEHAVIOR_MODE);

enum tagCAM_EST_UPDATE_TARGET ZQ_CAM_ENUM_BASE {
  kCAM_EST_UPDATE_FIRM_APPL = 0,
  kCAM_EST_UPDATE_FPGA1 = 1,
  kCAM_EST_UPDATE_FPGA2 = 2,
  kCAM_EST_UPDATE_FIRM_BOOT = 3,
  kCAM_EST_UPDATE_EDIP1 = 4,
  kCAM_EST_UPDATE_EDIP2 = 5,
  kCAM_EST_UPDATE_MC = 6,
  kCAM_EST_UPDATE_TG = 7,
  kCAM_EST_UPDATE_TG2 = 8,
};
typedef enum tagCAM_EST_UPDATE_TARGET tagCAM_EST_UPDATE_TARGET;

// The magic of an update record: the four letters "ZAVU" as a big-endian constant.
ZQ_CAM_CONSTANT(uint32_t, kCamUpdateMagic, 0x5A415655);

// One firmware image handed to CAM_EST_UpdateEx; the data belongs to the caller and is needed
// only during the call.
typedef struct tagCAM_EST_UPDATE_DATA tagCAM_EST_UPDATE_DATA;
struct tagCAM_EST_UPDATE_DATA {
  uint32_t magic;
  int32_t target;  // tagCAM_EST_UPDATE_TARGET
  uint32_t length;
  uint8_t* data;
};

enum tagCAM_LNK_STATUS ZQ_CAM_ENUM_BASE {
  kCAM_LNK_CLOSED = 0,
  kCAM_LNK_IDLE = 1,
  kCAM_LNK_SENDING = 2,
  kCAM_LNK_RECEIVING = 3,
  kCAM_LNK_ERROR = 4,
};
typedef enum tagCAM_LNK_STATUS tagCAM_LNK_STATUS;
ZQ_CAM_OPEN_ENUM(tagCAM_LNK_ERROR_STATUS);

// --- Function types --------------------------------------------------------------------------

// The application callback: (camera handle, id, value, value2, error, user data given at
// registration). It runs on the driver's delivery thread, never on the caller's.
typedef void (*CAM_CALLBACK_FUNC)(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2,
                                  tagCAM_ERROR error, void* userData);

// A custom exposure evaluation: (camera, image, width, height, bits, region, target value,
// current shutter speed, next shutter speed, status, error, user data); nonzero on success.
typedef int (*CAM_AE_EVALUATE_FUNC)(void* camera, const unsigned char* image, int width, int height, int bits,
                                    tagCAM_RECTANGLE_EX* region, uint32_t targetValue, tagCAM_RATIONAL* currentShutter,
                                    tagCAM_RATIONAL* nextShutter, tagCAM_AE_STATUS* status, tagCAM_ERROR* error,
                                    void* userData);
