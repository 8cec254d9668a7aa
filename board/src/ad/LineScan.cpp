// CVrelAd's line-scan mode: mode switches, the mask arrangement, the line-scan
// thread and the accumulation of repeated, differently masked scan lines.
#include <algorithm>
#include <cstring>
#include <new>

#include "board/VrelAd.h"
#include "platform/Device.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {

// Bound for both the wait on the thread's ready signal and the join when the thread stops.
constexpr uint32_t kLineScanWaitMs = 5000;
// Ceiling of a 12-bit sample; saturating accumulation clamps each output value here.
constexpr uint16_t kMaxSample = 4095;

// Values per pixel for a channel count: 3 channels take 4 slots and 5 take 6; any other count
// gives 0, which yields empty mask lines.
int32_t ChannelFactorOf(int32_t channels) {
  if (channels == 1) return 1;
  if (channels == 2) return 2;
  if (channels == 3 || channels == 4) return 4;
  if (channels == 5 || channels == 6) return 6;
  return 0;
}

}  // namespace

// --- Counters and buffers (called with the line-scan lock held) ---

void CVrelAd::ResetLineScanCounters() {
  m_nDoubleBufferIndex = 0;
  m_bReadPending = 0;
  m_nOutputLineIndex = 0;
  // The countdown is the number of data-ready messages per computed packet: 3 sequential lines
  // with 4 accumulations give 12.
  m_nCountdown.store(m_nSequentialLines.load() * m_nAccumulationCount.load());
  if (m_pDoubleBuffer) {
    // Both halves start at the buffer's beginning; they first differ after ComputeLineScanPacket
    // flips the index.
    m_pFillHalf = m_pDoubleBuffer.get();
    m_pComputeHalf = m_pDoubleBuffer.get();
  }
}

void CVrelAd::FreeLineScanBuffers() {
  m_pDoubleBuffer.reset();
  m_pAccumulation.reset();
  m_nLineScanBufferSize = 0;
  m_pFillHalf = nullptr;
  m_pComputeHalf = nullptr;
}

// --- Mode switches ---

tagVRELRESULT CVrelAd::SetLinesSequentialForLineScan(int32_t lines) {
  LogLine("vrelSetLinesSequential(%p,%d)", static_cast<void*>(this), static_cast<int>(lines));
  {
    std::lock_guard lock(m_lineScanMutex);
    // The sequential count is the setting changed here and accumulation is the partner, so the
    // shared helper keeps the two consistent.
    SetLineScanSettingLocked(lines, m_nSequentialLines, m_bSequentialOn, m_nAccumulationCount, m_bAccumulationOn);
  }
  return SwitchLineScanMode();
}

tagVRELRESULT CVrelAd::SetLineKalmanForLineScan(int32_t count, int saturating) {
  LogLine("vrelSetLineKalman(%p,%d)", static_cast<void*>(this), static_cast<int>(count));
  {
    std::lock_guard lock(m_lineScanMutex);
    // Set before the shared helper runs, so it holds even when count turns accumulation off.
    m_bSaturating = saturating != 0 ? 1 : 0;
    SetLineScanSettingLocked(count, m_nAccumulationCount, m_bAccumulationOn, m_nSequentialLines, m_bSequentialOn);
  }
  return SwitchLineScanMode();
}

// Shared by both setters with the settings swapped. A positive value turns its setting on and
// lifts a partner at 0 or below to 1, so the product stays nonzero. Zero or less turns it off: if
// the partner is still on it becomes 1, a neutral factor; otherwise both are cleared, the mode
// returns to 0 and masks and buffers are freed. Example: sequential 3 on, accumulation set to 0
// leaves accumulation 1 and a countdown of 3.
void CVrelAd::SetLineScanSettingLocked(int32_t value, std::atomic<int32_t>& setting, int32_t& settingOn,
                                       std::atomic<int32_t>& other, int32_t otherOn) {
  if (value > 0) {
    setting.store(value);
    settingOn = 1;
    if (other.load() <= 0) other.store(1);
    m_nScanMode.store(1);
  } else {
    settingOn = 0;
    if (otherOn != 0) {
      setting.store(1);
      m_nScanMode.store(1);
    } else {
      setting.store(0);
      other.store(0);
      m_nScanMode.store(0);
      m_pMasks.reset();
      m_nMaskValues = 0;
      FreeLineScanBuffers();
    }
  }
  m_nCountdown.store(m_nSequentialLines.load() * m_nAccumulationCount.load());
}

tagVRELRESULT CVrelAd::SwitchLineScanMode() {
  // Called after the lock is dropped, since StopLineScanThread takes that lock itself; mode 1
  // starts a thread only when none exists yet.
  if (m_nScanMode.load() == 1) return m_pLineScanThread ? VREL_OK : StartLineScanThread();
  StopLineScanThread();
  return VREL_OK;
}

tagVRELRESULT CVrelAd::StartLineScanThread() {
  try {
    if (!m_hLineScanReady) m_hLineScanReady = std::make_unique<zq::platform::Event>(false, false);
    // Reset before the thread starts, so the wait below ends only on the new thread's Set.
    m_hLineScanReady->Reset();
    auto thread = std::make_unique<zq::platform::Thread>();
    // Cleared before the start; a flag left by an earlier stop would otherwise end the new thread
    // at once.
    m_bStopLineScan.store(0);
    // The thread id and pointer are stored before Resume, so HookCallback can post to the thread
    // from its first message on. A failed start keeps the previous thread pointer.
    if (!thread->Start([this] { return PreCalcDataThread(this); }, true, zq::platform::ThreadPriority::TimeCritical,
                       "VrelLineScan")) {
      return VREL_NO_RESOURCES;
    }
    m_dwLineScanThreadId.store(thread->Id());
    m_pLineScanThread = std::move(thread);
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  m_pLineScanThread->Resume();
  // The result is VREL_OK whether the wait ends by the thread's signal or by the 5000 ms limit.
  m_hLineScanReady->Wait(kLineScanWaitMs);
  return VREL_OK;
}

void CVrelAd::StopLineScanThread() {
  if (!m_pLineScanThread) return;
  {
    std::lock_guard lock(m_lineScanMutex);
    // The flag, the stop message and the cleared id change together under the lock; with the id at
    // 0, HookCallback posts no further data-ready messages.
    m_bStopLineScan.store(1);
    zq::platform::PostThreadMessage(m_dwLineScanThreadId.load(), VRELMSG_STOP, 0, 0);
    m_dwLineScanThreadId.store(0);
  }
  m_pLineScanThread->Join(kLineScanWaitMs);
  // A thread still in a callback is waited for here: it works on this object's buffers.
  m_pLineScanThread.reset();
}

// --- Mask arrangement ---

tagVRELRESULT CVrelAd::SetSequentialInputChannel(int32_t count, int32_t* const channelMasks) {
  LogLine("vrelCreateMaskArrangement(%p,%d,%p)", static_cast<void*>(this), static_cast<int>(count),
          static_cast<void*>(channelMasks));
  // A count of 0 with a null list passes this check; the sequential count below decides whether it
  // is enough.
  if (count < 0 || (count > 0 && channelMasks == nullptr)) return VREL_INVALID_ARG;
  std::lock_guard lock(m_lineScanMutex);
  const int32_t sequential = std::max(m_nSequentialLines.load(), 0);
  // One entry is read per sequential line: a shorter list is refused.
  if (count < sequential) return VREL_INVALID_ARG;
  const int32_t channelFactor =
      m_stPacketInfo.channelFactor != 0 ? m_stPacketInfo.channelFactor : ChannelFactorOf(m_nChannels);
  const size_t width = static_cast<size_t>(std::max(m_stActiveRegion.width, 0));
  const size_t valuesPerLine = width * static_cast<size_t>(channelFactor);
  // Example: width 640, channel factor 2 and 3 sequential lines give 3840 mask values. When the
  // product is 0, a one-element block is still made so the pointer is not null.
  const size_t maskValues = valuesPerLine * static_cast<size_t>(sequential);
  std::unique_ptr<uint16_t[]> masks(new (std::nothrow) uint16_t[maskValues == 0 ? 1 : maskValues]());
  if (!masks) return VREL_NO_RESOURCES;

  // Each channel bit stays with the last entry that names it.
  for (int32_t bit = 0; bit < channelFactor; ++bit) {
    const int32_t flag = 1 << bit;
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
      if ((channelMasks[i] & flag) != 0) last = i;
    }
    for (int32_t i = 0; i < last; ++i) channelMasks[i] &= ~flag;
  }
  // Only the first `sequential` entries become mask lines. A value slot gets 0xFFFF where the
  // entry has that slot's bit and 0 otherwise, so a later AND keeps or drops the whole sample.
  for (int32_t s = 0; s < sequential; ++s) {
    uint16_t* line = masks.get() + static_cast<size_t>(s) * valuesPerLine;
    for (size_t pixel = 0; pixel < width; ++pixel) {
      for (int32_t bit = 0; bit < channelFactor; ++bit) {
        line[pixel * static_cast<size_t>(channelFactor) + static_cast<size_t>(bit)] =
            (channelMasks[s] & (1 << bit)) != 0 ? 0xFFFF : 0;
      }
    }
  }
  m_pMasks = std::move(masks);
  m_nMaskValues = maskValues;
  return VREL_OK;
}

// --- Reads ---

tagVRELRESULT CVrelAd::ReadDataForLineScan(void* buffer) {
  LogLine("vrelReadData(%p, %p)", static_cast<void*>(this), buffer);
  if (buffer == nullptr) return VREL_INVALID_ARG;
  if (!HasDevice() || !m_pReadSlots) return VREL_NOT_READY;
  const uint64_t bytes = TransferBytes();
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return VREL_NOT_READY;
  // Uses the current slot without moving on to the next one, unlike ReadData.
  zq::platform::DeviceOverlapped* slot = &m_pReadSlots[m_nReadSlot];
  slot->Clear();
  // Only a read that ends at once with kDeviceOk gives VREL_OK; every other status, a pending read
  // included, gives VREL_FAILED.
  const uint32_t status = Device()->Read(buffer, static_cast<uint32_t>(bytes), nullptr, slot);
  return status == zq::platform::kDeviceOk ? VREL_OK : VREL_FAILED;
}

// --- The line-scan thread ---

uint32_t CVrelAd::PreCalcDataThread(CVrelAd* self) { return self->CalcDataThread(); }

uint32_t CVrelAd::CalcDataThread() {
  // Signalled before the loop, which ends the wait in StartLineScanThread.
  m_hLineScanReady->Set();
  zq::platform::ThreadMessage message;
  while (m_bStopLineScan.load() == 0) {
    // A failed GetMessage ends the thread just as a stop does.
    if (!zq::platform::GetMessage(message)) break;
    if (message.message == VRELMSG_STOP || m_bStopLineScan.load() != 0) break;
    if (message.message != VRELMSG_AD_DATA_READY) continue;
    ComputeLineScanPacket(static_cast<uint64_t>(message.wParam), static_cast<int64_t>(message.lParam));
  }
  return 1;
}

void CVrelAd::ComputeLineScanPacket(uint64_t wParam, int64_t lParam) {
  {
    std::lock_guard lock(m_lineScanMutex);
    const int32_t sequential = m_nSequentialLines.load();
    const int32_t accumulation = m_nAccumulationCount.load();
    const size_t valuesPerLine = static_cast<size_t>(std::max(m_nValuesPerLine, 0));
    const size_t packetValues = static_cast<size_t>(std::max(m_stPacketInfo.packetBytes, 0)) / 2;
    // Computes only when the compute half holds every value the loops below read: lines per packet
    // × sequential × accumulation × values per line. Otherwise only the callback at the end runs.
    const bool ready = m_pOutputBuffer != nullptr && m_pComputeHalf != nullptr && m_pAccumulation && m_pDoubleBuffer &&
                       valuesPerLine != 0 && sequential > 0 && accumulation > 0 &&
                       static_cast<size_t>(std::max(m_nLinesPerPacket, 0)) * static_cast<size_t>(sequential) *
                               static_cast<size_t>(accumulation) * valuesPerLine <=
                           m_nLineScanBufferSize;
    if (ready) {
      // Each packet fills its own slot of packetBytes / 2 values in the caller's output buffer,
      // chosen by the current output index.
      uint16_t* output = m_pOutputBuffer + static_cast<size_t>(m_nOutputLineIndex) * packetValues;
      std::memset(output, 0, packetValues * sizeof(uint16_t));
      const uint16_t* masks = m_pMasks.get();
      const bool masksFit = masks != nullptr && m_nMaskValues >= valuesPerLine * static_cast<size_t>(sequential);
      uint32_t* sums = m_pAccumulation.get();
      uint16_t* input = m_pComputeHalf;
      // Input is laid out by line, then sequential step, then repeat; each repeat moves input on
      // by one line of values.
      for (int32_t line = 0; line < m_nLinesPerPacket; ++line) {
        // Stops before a line would run past the end of the packet's output slot.
        if (static_cast<size_t>(line + 1) * valuesPerLine > packetValues) break;
        uint16_t* outputLine = output + static_cast<size_t>(line) * valuesPerLine;
        for (int32_t s = 0; s < sequential; ++s) {
          const uint16_t* mask = masksFit ? masks + static_cast<size_t>(s) * valuesPerLine : nullptr;
          for (int32_t repeat = 0; repeat < accumulation; ++repeat) {
            for (size_t v = 0; v < valuesPerLine; ++v) {
              // When the masks don't fit, keep is 0 and every sample drops, so the output stays at
              // zero.
              const uint16_t keep = mask != nullptr ? mask[v] : 0;
              // Saturating mode adds each masked repeat straight into the output, capped at 4095,
              // and zeroes the used input: four repeats of 1500 give 4095.
              if (m_bSaturating != 0) {
                const uint32_t sum = static_cast<uint32_t>(outputLine[v]) + (keep & input[v]);
                outputLine[v] = static_cast<uint16_t>(std::min<uint32_t>(sum, kMaxSample));
                input[v] = 0;
              } else if (keep != 0) {
                sums[v] += keep & input[v];
              }
            }
            input += valuesPerLine;
          }
          // Averaging mode divides the sum over repeats by the count and adds it, so 100, 102, 98
          // and 100 give 400 / 4 = 100. The sums are cleared for the next step.
          if (m_bSaturating == 0) {
            for (size_t v = 0; v < valuesPerLine; ++v) {
              outputLine[v] = static_cast<uint16_t>(outputLine[v] + sums[v] / static_cast<uint32_t>(accumulation));
              sums[v] = 0;
            }
          }
        }
      }
      // The output index wraps at lines per output buffer, taken as at least 1, so with 0 or 1
      // every packet writes slot 0.
      const int32_t wrap = std::max(m_nLinesPerOutputBuffer, 1);
      m_nOutputLineIndex = (m_nOutputLineIndex + 1) % wrap;
      // Flips the halves: the half just computed becomes the fill half, and computing moves to the
      // other half.
      m_nDoubleBufferIndex ^= 1;
      m_pFillHalf = m_pComputeHalf;
      m_pComputeHalf = m_pDoubleBuffer.get() + static_cast<size_t>(m_nDoubleBufferIndex) * m_nLineScanBufferSize;
    }
  }
  // Runs after the lock is released, for every message, whether or not a packet was computed.
  CallbackFunc(VRELMSG_AD_DATA_READY, wParam, lParam, nullptr, this);
}
