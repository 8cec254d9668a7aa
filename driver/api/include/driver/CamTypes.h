#pragma once
// Records of the camera function interface with a fixed layout: what the application reads and
// writes through the CAM_ functions and the callback values. Each record has its documented size
// and field offsets, checked below; the Windows long / DWORD widths are int32_t / uint32_t.
// Usable from C and C++ (driver/CamLanguage.h).
//
// Thread-safe: plain types.
#include <stddef.h>
#include <stdint.h>

#include "driver/CamLanguage.h"

#pragma pack(push, 1)

// A rectangle: left, top, right, bottom, right and bottom inclusive (the full 680 x 512 area is
// 0, 0, 679, 511). In user coordinates unless the operation that takes it says otherwise.
typedef struct tagCAM_RECTANGLE_EX tagCAM_RECTANGLE_EX;
struct tagCAM_RECTANGLE_EX {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The four colour phases of the Bayer sensor (red pixel at even column and even row), the index
// of the per-phase arrays of CAM_IMAGE_INFO.
enum ZQ_CAM_ENUM_BASE {
  kCamPhaseRed = 0,        // even column, even row
  kCamPhaseGreenRed = 1,   // odd column, even row (green in red rows)
  kCamPhaseGreenBlue = 2,  // even column, odd row (green in blue rows)
  kCamPhaseBlue = 3,       // odd column, odd row
  kCamPhaseCount = 4,
};

// CAM_IMAGE_INFO (172 bytes): the decoded frame header and footer of one frame of the models whose
// head wraps each frame in a "HEAD" and a "FOOT" block (FrameFormat.h). The frame reader fills
// bytes 0 to 134; the caller sets the delivered size (136 to 139) after the read; the reader's
// area averages fill 140 to 171 (live frames only).
typedef struct CAM_IMAGE_INFO CAM_IMAGE_INFO;
struct CAM_IMAGE_INFO {
  uint32_t headId;           // 0   header magic as read
  uint16_t headLength;       // 4   HEADL
  uint16_t version;          // 6   VER
  uint16_t width;            // 8   SZW, pixels
  uint16_t height;           // 10  SZH, rows
  uint8_t live;              // 12  LV
  uint8_t still;             // 13  ST
  uint8_t binningMode;       // 14  BINMD, 0 to 3
  uint8_t colorMode;         // 15  COL
  uint8_t sampleSize;        // 16  BIT: 0 one byte, 1 two bytes a sample
  uint8_t orientation;       // 17  DIR, 0 to 3
  uint8_t defect;            // 18  DEF
  uint8_t cs;                // 19  CS
  uint16_t exposureWord1;    // 20  MEEXP1
  uint16_t exposureWord2;    // 22  MEEXP2
  uint32_t footId;           // 24  footer magic as read
  uint16_t footLength;       // 28  FOOTL
  uint16_t blueFactor;       // 30  blue factor of the white-balance sums, in 1/128
  uint16_t redFactor;        // 32  red factor of the white-balance sums, in 1/128
  uint16_t reserved34;       // 34  not written
  uint32_t focusScale;       // 36
  uint32_t exposureScale;    // 40  exposure-sum scale
  uint32_t aeSum[4];         // 44  AER, AEGR, AEGB, AEB (phase order)
  uint16_t aeX;              // 60  AEX, exposure area left
  uint16_t aeY;              // 62  AEY, top
  uint16_t aeW;              // 64  AEW, width
  uint16_t aeH;              // 66  AEH, height
  uint32_t wbSum[4];         // 68  WBR, WBGR, WBGB, WBB
  uint16_t wbX;              // 84  WBX
  uint16_t wbY;              // 86  WBY
  uint16_t wbW;              // 88  WBW
  uint16_t wbH;              // 90  WBH
  uint32_t focusSum;         // 92  FCS
  uint16_t focusX;           // 96  FCSX
  uint16_t focusY;           // 98  FCSY
  uint16_t focusW;           // 100 FCSW
  uint16_t focusH;           // 102 FCSH
  uint32_t extraSum[4];      // 104 four further area sums (carried, not used by the driver)
  uint16_t extraX;           // 120 their area: left
  uint16_t extraY;           // 122 top
  uint16_t extraW;           // 124 width
  uint16_t extraH;           // 126 height
  uint32_t frameCount;       // 128 FRMCNT
  uint8_t transferFirst;     // 132 TRSCNT first number (footer byte 106)
  uint8_t transferSecond;    // 133 TRSCNT second number (footer byte 104)
  uint8_t mc;                // 134 MC (0 for still frames)
  uint8_t reserved135;       // 135 not written
  uint16_t deliveredWidth;   // 136 size of the image delivered to the application
  uint16_t deliveredHeight;  // 138
  uint32_t wbAverage[4];     // 140 white-balance averages, phase order
  uint32_t aeAverage[4];     // 156 exposure averages (0 to 255), phase order
};

// The frame-information record the recording-frame callback (id 7) points at: 120 bytes. The
// live record (below) begins with the same fields. Areas are left, top, right = left + width,
// bottom = top + height.
typedef struct CAM_FRAME_INFO CAM_FRAME_INFO;
struct CAM_FRAME_INFO {
  int32_t width;           // 0
  int32_t height;          // 4
  int32_t binningMode;     // 8   0 to 3
  int32_t colorMode;       // 12
  int32_t orientation;     // 16  0 to 3
  int32_t bytesPerSample;  // 20  1 or 2
  int32_t exposureWord1;   // 24
  int32_t exposureWord2;   // 28
  int32_t aeRed;           // 32  exposure averages: red,
  int32_t aeGreen;         // 36  the larger green,
  int32_t aeBlue;          // 40  blue
  int32_t aeLeft;          // 44  exposure area
  int32_t aeTop;           // 48
  int32_t aeRight;         // 52
  int32_t aeBottom;        // 56
  int32_t wbRed;           // 60  white-balance averages: red,
  int32_t wbGreen;         // 64  the larger green,
  int32_t wbBlue;          // 68  blue
  int32_t wbLeft;          // 72  white-balance area
  int32_t wbTop;           // 76
  int32_t wbRight;         // 80
  int32_t wbBottom;        // 84
  int32_t focusAverage;    // 88
  int32_t focusLeft;       // 92  focus area
  int32_t focusTop;        // 96
  int32_t focusRight;      // 100
  int32_t focusBottom;     // 104
  int32_t frameCount;      // 108 FRMCNT
  int32_t cs;              // 112 CS
  int32_t reserved116;     // 116 0
};
typedef CAM_FRAME_INFO CAM_REC_FRAME_INFO;

// The frame-information record the live-frame callback (id 2) points at: 1272 bytes, written
// whole (zero after the common fields).
typedef struct CAM_LV_FRAME_INFO CAM_LV_FRAME_INFO;
struct CAM_LV_FRAME_INFO {
  CAM_FRAME_INFO frame;    // 0
  uint8_t reserved[1152];  // 120, 0
};

// CAM_IMAGE_INFO_V2 (1600 bytes): the image information of one raw still-image block of the CIF3
// generation, filled by CImageInfo2 (ImageInfo2.h) from the block's image-parameter object. Only
// the named fields are written; the reserved bytes keep what the caller set (callers clear the
// record first). Sums and areas are in phase order (kCamPhase*); areas are left, top, width,
// height.
typedef struct CAM_IMAGE_INFO_V2 CAM_IMAGE_INFO_V2;
struct CAM_IMAGE_INFO_V2 {
  uint16_t width;               // 0    image width
  uint16_t height;              // 2    image height
  uint8_t reserved4[12];        // 4
  uint16_t blueFactor;          // 16   5000 K white-balance gain, blue, in 1/128
  uint16_t redFactor;           // 18   5000 K white-balance gain, red, in 1/128
  uint16_t shutterFirst;        // 20   manual shutter speed, first word
  uint16_t shutterSecond;       // 22   second word
  uint8_t reserved24[4];        // 24
  uint8_t param18;              // 28
  uint8_t reserved29[3];        // 29
  int32_t param16;              // 32
  int32_t exposureScale;        // 36   exposure-sum scale of the averages
  uint8_t reserved40[160];      // 40
  int16_t wbGain[4];            // 200  white-balance gains R, Gr, Gb, B
  int32_t expGain;              // 208  exposure gain
  uint8_t reserved212[60];      // 212
  uint16_t obOffset;            // 272  optical-black offset
  uint8_t reserved274[60];      // 274
  uint8_t colorAdjustHue[8];    // 334  low bytes
  uint8_t colorAdjustSat[8];    // 342  low bytes
  int16_t colorAdjustAngle[8];  // 350  low bytes, sign-extended
  uint8_t reserved366[10];      // 366
  uint64_t aeSum[4];            // 376  exposure sums
  uint16_t aeX;                 // 408  exposure area
  uint16_t aeY;                 // 410
  uint16_t aeW;                 // 412
  uint16_t aeH;                 // 414
  uint64_t wbSum[4];            // 416  white-balance sums
  uint16_t wbX;                 // 448  white-balance area
  uint16_t wbY;                 // 450
  uint16_t wbW;                 // 452
  uint16_t wbH;                 // 454
  uint64_t bbSum[4];            // 456  black-balance sums
  uint16_t bbX;                 // 488  black-balance area
  uint16_t bbY;                 // 490
  uint16_t bbW;                 // 492
  uint16_t bbH;                 // 494
  uint64_t focusSum;            // 496  focus sum
  uint16_t focusX;              // 504  focus area
  uint16_t focusY;              // 506
  uint16_t focusW;              // 508
  uint16_t focusH;              // 510
  int32_t param29;              // 512
  uint8_t param30Set;           // 516  1 when parameter 30 is nonzero
  uint8_t reserved517[3];       // 517
  uint32_t aeAverage[4];        // 520  exposure averages, 0 to 255
  uint32_t bbAverage[4];        // 536  black-balance averages, 0 to 255
  uint32_t wbAverage[4];        // 552  white-balance averages
  int32_t trailerTable[256];    // 568  the trailer's table
  int32_t param156;             // 1592
  uint8_t reserved1596[4];      // 1596
};

#pragma pack(pop)

ZQ_CAM_STATIC_ASSERT(sizeof(tagCAM_RECTANGLE_EX) == 16);
ZQ_CAM_STATIC_ASSERT(sizeof(CAM_IMAGE_INFO) == 172);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, version) == 6);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, live) == 12);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, exposureWord1) == 20);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, footId) == 24);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, blueFactor) == 30);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, redFactor) == 32);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, focusScale) == 36);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, exposureScale) == 40);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, aeSum) == 44);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, aeX) == 60);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, wbSum) == 68);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, wbX) == 84);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, focusSum) == 92);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, focusX) == 96);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, extraSum) == 104);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, extraX) == 120);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, frameCount) == 128);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, transferFirst) == 132);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, mc) == 134);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, deliveredWidth) == 136);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, wbAverage) == 140);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO, aeAverage) == 156);
ZQ_CAM_STATIC_ASSERT(sizeof(CAM_FRAME_INFO) == 120);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, aeRed) == 32);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, aeLeft) == 44);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, wbRed) == 60);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, wbLeft) == 72);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, focusAverage) == 88);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, focusLeft) == 92);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, frameCount) == 108);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_FRAME_INFO, cs) == 112);
ZQ_CAM_STATIC_ASSERT(sizeof(CAM_LV_FRAME_INFO) == 1272);
ZQ_CAM_STATIC_ASSERT(sizeof(CAM_IMAGE_INFO_V2) == 1600);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, width) == 0);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, height) == 2);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, blueFactor) == 16);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, redFactor) == 18);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, shutterFirst) == 20);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, shutterSecond) == 22);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, param18) == 28);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, param16) == 32);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, exposureScale) == 36);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbGain) == 200);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, expGain) == 208);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, obOffset) == 272);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, colorAdjustHue) == 334);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, colorAdjustSat) == 342);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, colorAdjustAngle) == 350);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, aeSum) == 376);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, aeX) == 408);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, aeY) == 410);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, aeW) == 412);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, aeH) == 414);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbSum) == 416);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbX) == 448);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbY) == 450);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbW) == 452);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbH) == 454);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, bbSum) == 456);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, bbX) == 488);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, bbY) == 490);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, bbW) == 492);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, bbH) == 494);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, focusSum) == 496);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, focusX) == 504);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, focusY) == 506);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, focusW) == 508);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, focusH) == 510);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, param29) == 512);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, param30Set) == 516);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, aeAverage) == 520);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, bbAverage) == 536);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, wbAverage) == 552);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, trailerTable) == 568);
ZQ_CAM_STATIC_ASSERT(offsetof(CAM_IMAGE_INFO_V2, param156) == 1592);
