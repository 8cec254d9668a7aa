#pragma once
// A plain scalar transcription of the Bayer pipeline's steps 2 to 13, written sample by sample
// from the arithmetic the steps are defined by (no planes computed ahead, no tap lists, no
// per-parity loops). The module's steps are compared with it plane by plane.
// Threads: test thread only.
#include <cstdint>
#include <vector>

#include "imageparam/Lumbrel.h"

namespace keddrin::reference {

struct Frame {
  int64_t W = 0, H = 0;
  int64_t ax = 0, ay = 0, aw = 0, ah = 0;  // output area
  int phase = 0;
  int bits = 14, mode = 1, flag = 0;
  bool shiftVariant = false;
  std::vector<int64_t> raw;           // W x H
  std::vector<int64_t> P, Q;          // W x H
  std::vector<int64_t> colour[4];     // a
  std::vector<int64_t> edge, coring;  // a
  std::vector<int64_t> Y, Cr, Cb;     // a
  std::vector<int64_t> output;        // samples of the output image in order
};

void WhiteBalance(Frame& f, Lumbrel::IQelZQImageParam* p);
void GGapCorrect(Frame& f, Lumbrel::IQelZQImageParam* p);
void Interpolate(Frame& f, Lumbrel::IQelZQImageParam* p);
void ColorMatrix(Frame& f, Lumbrel::IQelZQImageParam* p);
void Gamma(Frame& f, Lumbrel::IQelZQImageParam* p);
void EdgeGamma(Frame& f, Lumbrel::IQelZQImageParam* p);
void EdgeBandPass(Frame& f, Lumbrel::IQelZQImageParam* p);
void EdgeCoring(Frame& f, Lumbrel::IQelZQImageParam* p);
void RGBToYCrCb(Frame& f, Lumbrel::IQelZQImageParam* p);
void EightAxisOff(Frame& f);  // the packing's rounding only: not used when the adjustment is off
void Chroma(Frame& f, Lumbrel::IQelZQImageParam* p);
void Output(Frame& f);

// Knot table entry e of the eight knot values (32-bit segment product).
int64_t Knot(const std::vector<int64_t>& k, int64_t e);

}  // namespace keddrin::reference
