// The software LUT path of the image processor: the LUT mode switch, the output tables and the
// in-place re-mapping of received frames.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "driver/FrameFormat.h"
#include "driver/PixelRoutines.h"
#include "parts/ImageProcessor.h"

#include "imageprocessor/ImageProcessorParams.h"
#include "imageprocessor/SharedTable.h"

namespace {

using namespace zq::parts::ip;

// The master curve's plane in the software user LUT.
constexpr int kSoftwareMaster = 3;

// Software user plane of a level-adjust channel: 0 (all) the master, 1 to 3 R, G, B.
int SoftwarePlaneOf(int32_t channel) { return channel == 0 ? kSoftwareMaster : channel - 1; }

// 16-bit samples through the table of their top 12 bits, the low 4 bits kept. Four samples a step
// from one 64-bit load and into one 64-bit store, so that the four independent table loads are
// the work of a step (the plain loop waits on a load, a store and a load for every sample).
void Lut12In16(uint16_t* samples, size_t count, const uint16_t* t) {
  // Tables are indexed by a sample's top 12 bits and their values are shifted back up by 4, so t
  // needs 4096 entries: sample 0x1234 becomes (t[0x123] << 4) with its low digit 4 kept.
  size_t i = 0;
  // The four-lane step relies on sample i + k sitting in bits 16k to 16k + 15 of the loaded word,
  // which holds only on little-endian hosts; elsewhere every sample goes through the plain loop
  // below.
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= count; i += 4) {
      uint64_t x;
      std::memcpy(&x, samples + i, sizeof(x));
      uint64_t y = x & 0x000F000F000F000Full;
      for (unsigned k = 0; k < 4; ++k) {
        const uint16_t mapped = static_cast<uint16_t>(t[(x >> (16 * k + 4)) & 0xFFFu] << 4);
        y |= static_cast<uint64_t>(mapped) << (16 * k);
      }
      std::memcpy(samples + i, &y, sizeof(y));
    }
  }
  // Finishes the last count % 4 samples, or all of them on big-endian hosts.
  for (; i < count; ++i) {
    const uint16_t v = samples[i];
    samples[i] = static_cast<uint16_t>((t[v >> 4] << 4) | (v & 0xF));
  }
}

}  // namespace

// Level channel 0 goes to software plane 3 and channels 1 to 3 to planes 0 to 2. Only the 8-bit
// table is rebuilt: plane 3 lies outside 0..2, so all three colour channels are rebuilt, while a
// colour plane rebuilds only its own channel.
void CImageProcesserZQ::CalcSoftwareLUT(const tagCAM_IP_LEVEL_ADJUST_EX& level) {
  const int plane = SoftwarePlaneOf(level.channel);
  ComputeUserCurve(level, SwUserPlane(plane));
  RecomputeOutputTable(OutputTable::k8, plane);
}

void CImageProcesserZQ::RecomputeOutputTable(OutputTable table, int32_t channel) {
  if (!m_hasTables) return;
  // Colour modes 2 and 3 rebuild through the RAW initializer with the current OB correction,
  // ignoring the table and channel asked for.
  if (m_color == 2 || m_color == 3) {
    InitializeSWLUTforRAWLocked(m_obCorrection);
    return;
  }
  const int32_t n =
      table == OutputTable::k8 ? kTable8Entries : (table == OutputTable::k10 ? m_limits.table10 : kTable12Entries);
  const int32_t entries = m_limits.entries;
  // One offset, the first LUT offset plus the OB correction, is added to every channel; it is
  // shifted right by 4 for the 8-bit table, by shift10 for the 10-bit table and not at all for the
  // 12-bit table.
  const int32_t offset = m_lutOffset[0] + m_obCorrection;
  // Channel 0 to 2 rebuilds that channel alone; any other value, such as the 3 passed by the
  // setters, rebuilds all three.
  const int32_t first = channel >= 0 && channel <= 2 ? channel : 0;
  const int32_t last = channel >= 0 && channel <= 2 ? channel : 2;
  const int16_t* master = SwUserPlane(kSoftwareMaster);
  const int32_t shift10 = m_limits.table10 == 1024 ? 2 : 0;
  for (int32_t c = first; c <= last; ++c) {
    const int16_t* sd = SwDefaultPlane(c);
    const int16_t* su = SwUserPlane(c);
    for (int32_t i = 0; i < n; ++i) {
      // Output index i is spread over the gain table: with entries 4096 and n 256, i = 10 reads
      // m_gain[160]. The result then passes through the default plane, the channel's user plane
      // and the master plane, each index clamped.
      const int32_t k = ClampIndex(m_gain[static_cast<int64_t>(entries) * i / n]);
      const int32_t v = master[ClampIndex(su[ClampIndex(sd[k])])];
      // Scales the curve value from the entries range to the table size: v = 2048 with entries
      // 4096 and n 256 gives w = 128.
      const int32_t w = static_cast<int32_t>(static_cast<int64_t>(v) * n / entries);
      switch (table) {
        case OutputTable::k8:
          zq::parts::StoreShared(
              m_table8[c * kTable8Entries + i],
              static_cast<uint8_t>(std::clamp((offset >> 4) + static_cast<int32_t>(static_cast<uint8_t>(w)), 0, 255)));
          break;
        case OutputTable::k10:
          zq::parts::StoreShared(m_table10[static_cast<size_t>(c) * m_limits.table10 + i],
                                 static_cast<int16_t>(std::clamp((offset >> shift10) + w, 0, 1023)));
          break;
        case OutputTable::k12:
          m_table12[static_cast<size_t>(c) * kTable12Entries + i] =
              static_cast<int16_t>(std::clamp(w + offset, 0, 4095));
          break;
      }
    }
  }
}

int CImageProcesserZQ::SetLUTMode(tagE_IP_LUT_MODE mode, int force) {
  if (mode != 0 && mode != 1) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!m_hasTables) return 0;
  zq::platform::MutexLock lock(m_tableMutex);
  // Entering mode 1, or forcing it, writes m_linear to the three hardware LUT parameters from
  // E_PRMID_LUT_RED on; a failed write returns 0 with m_lutMode unchanged, though planes already
  // written stay written.
  if (mode == 1 && (m_lutMode == 0 || force == 1)) {
    for (int i = 0; i < 3; ++i) {
      const tagVRELRESULT result = WritePlane(E_PRMID_LUT_RED + i, m_linear.data());
      if (result != VREL_OK) {
        ConvertCameraBoardFuncError(result);
        return 0;
      }
    }
    m_lutMode = 1;
    RecomputeOutputTable(OutputTable::k8, 3);
  } else if (mode == 0 && (m_lutMode == 1 || force == 1)) {
    for (int channel = 0; channel < 4; ++channel) {
      const int32_t plane = FindKeyC(ms_aColorChannel, channel)->value;
      ComputeUserCurve(m_levels[channel], HwUserPlane(plane));
    }
    const tagVRELRESULT result = SetSpecifiedLut(4);
    if (result != VREL_OK) {
      ConvertCameraBoardFuncError(result);
      return 0;
    }
  }
  m_lutMode = mode;
  return 1;
}

// Every path returns 1, including rejected input, hardware mode and unknown kinds, so the result
// does not tell whether the frame was re-mapped.
int CImageProcesserZQ::ExecLUTProcess(void* frame, int32_t kind, int32_t width, int32_t height) {
  if (frame == nullptr || width <= 0 || height <= 0 || !m_hasTables) return 1;
  zq::platform::MutexLock lock(m_tableMutex);
  if (m_lutMode != 1) return 1;
  void* pixels = SkipFrameHeader(frame);
  switch (kind) {
    case 0:
      ApplyLutBGRA32(pixels, width, height, &m_table8[0], &m_table8[kTable8Entries], &m_table8[2 * kTable8Entries]);
      break;
    case 1: {
      // The 10-bit table is rebuilt for all channels before every frame, so gain, offset and curve
      // changes reach it with no separate update.
      RecomputeOutputTable(OutputTable::k10, 3);
      const auto* t = reinterpret_cast<const uint16_t*>(m_table10.data());
      ApplyLutPacked30(pixels, width, height, t, t + m_limits.table10, t + 2 * m_limits.table10);
      break;
    }
    case 2: {
      // Only channel 0 of the 12-bit table is rebuilt, and every sample is mapped through that one
      // table.
      RecomputeOutputTable(OutputTable::k12, 0);
      const auto* t = reinterpret_cast<const uint16_t*>(m_table12.data());
      Lut12In16(static_cast<uint16_t*>(pixels), static_cast<size_t>(width) * static_cast<size_t>(height), t);
      break;
    }
    default:
      break;
  }
  return 1;
}

// Builds m_gain[x] = trunc(x * gain) clamped to 0..gainLimit: gain 1.5 maps x = 3 to 4. NaN or a
// negative gain makes every entry 0. Only the 8-bit table is rebuilt here; the others take the
// gain when a frame is processed.
int CImageProcesserZQ::SetEXPAdjustmentGainToLUT(double gain) {
  if (!m_hasTables) return 1;
  zq::platform::MutexLock lock(m_tableMutex);
  const double g = std::isnan(gain) ? 0.0 : gain;
  for (int32_t x = 0; x < m_limits.entries; ++x) {
    const double v = std::clamp(std::trunc(x * g), 0.0, static_cast<double>(m_limits.gainLimit));
    m_gain[x] = static_cast<int32_t>(v);
  }
  RecomputeOutputTable(OutputTable::k8, 3);
  return 1;
}

int CImageProcesserZQ::SetLUTOffset(int16_t red, int16_t green, int16_t blue) {
  if (!m_hasTables) return 1;
  zq::platform::MutexLock lock(m_tableMutex);
  m_lutOffset[0] = red;
  m_lutOffset[1] = green;
  m_lutOffset[2] = blue;
  RecomputeOutputTable(OutputTable::k8, 3);
  return 1;
}

// Only stores the value, without checking m_hasTables; it takes effect at the next table rebuild.
int CImageProcesserZQ::SetOBCorrection(int32_t value) {
  zq::platform::MutexLock lock(m_tableMutex);
  m_obCorrection = value;
  return 1;
}

// The pointer outlives the lock; entries must be read with LoadShared, since a rebuild may
// overwrite them at any time.
const uint8_t* CImageProcesserZQ::GetLUT1() { return m_hasTables ? m_table8.data() : nullptr; }
const int16_t* CImageProcesserZQ::GetLUT2() { return m_hasTables ? m_table10.data() : nullptr; }
