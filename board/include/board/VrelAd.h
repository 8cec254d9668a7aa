#pragma once
// CVrelAd: the capture board as an analogue-to-digital scan board, on top
// of the kernel-driver channel (CVrelDriver). It covers
//   - opening the device of a board index (the path follows the system version);
//   - the sample format (channels and bits per sample), sampling clock, amplifiers and filters;
//   - the active region of the picture;
//   - set-up, start, reading and stop of image transfer in packets;
//   - the line-scan mode, in which a thread of its own accumulates repeated scan lines under
//     per-channel masks.
//
// Differences from the original, on purpose (each refusal sends nothing and changes nothing):
//   - a width or height of 0 or less, and a negative amplifier gain, give 3;
//   - PrepareToScan stores the lines per packet only after its checks pass;
//   - SetSequentialInputChannel refuses (3) a mask list shorter than the sequential lines;
//   - vrel2ReadDataToFile refuses (3) a record count that does not cover the transfer, and never
//     frees its buffer while a read into it is pending;
//   - a copy takes the configuration (region, sample format, clock, line-scan settings and masks)
//     but no device, read slots, buffers or thread: a copy starts closed.
// A ReadData call while a line-scan read is pending in read mode 2 reports 1.
//
// Threads: set-up and transfer calls come from the caller's thread (the real board serialises
// them with its board mutex); HookCallback runs on the event-wait thread (or the real board's
// message thread); the line-scan thread runs at time-critical priority and is fed only by thread
// message 1224 from HookCallback.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "board/VrelDriver.h"
#include "platform/Thread.h"

// Number of channels: 1, 2, 4 or 6 (0 = not set). As a mask list entry, a set of channel bits.
enum tagVREL_CHANNEL : int32_t {};
// Sampling clock source: 1 divided internal clock, 2 and 4 external selections.
enum tagVREL_CLOCKSOURCE : int32_t {};
enum tagVREL_SAMPLINGMODE : int32_t {};
enum tagVREL_SCANSYNCHRONOUSMODE : int32_t {};
enum tagVREL_STARTSTOPMODES : int32_t {};
// 0 horizontal (width), 1 vertical (lines).
enum tagVREL_AXIS : int32_t { VREL_AXIS_HORIZONTAL = 0, VREL_AXIS_VERTICAL = 1 };

struct tagVREL_ACTIVEREGION {
  int32_t width;    // samples per line, at most 4095
  int32_t height;   // lines, at most 4096
  int32_t xOffset;  // horizontal offset
  int32_t yOffset;  // vertical offset
};

struct tagVREL_PACKETINFO {
  int32_t driverFlagB;
  int32_t packetsPerRead;
  int32_t packetBytes;
  int32_t bytesPerSample;
  int32_t linesPerPacket;
  int32_t channelFactor;
};

// The transfer set-up record of control code 0x80002140.
using tagVREL_TRANSFER_SETUP = zq::boarddriver::TransferSetup;

class ZQ_EXPORT CVrelAd : public CVrelDriver {
 public:
  static constexpr int32_t kReadSlotCount = 20;
  static constexpr uint32_t kMaxPacketBytes = 262144;
  static constexpr uint32_t kDataWaitMs = 30000;

  CVrelAd();
  CVrelAd(const CVrelAd& other);
  CVrelAd& operator=(const CVrelAd& other);
  // Stops the line-scan thread, returns the driver buffer while a device is open and frees the
  // read slots and line-scan buffers.
  ~CVrelAd() override;

  // --- Overrides ---
  // Opens the device of the board index ("\\.\VrelAd%ld", "\\.\VrelAd0" for mode 0, or
  // "\\.\AdTest0" on the oldest family; 3 on an unknown system version) and creates the read slots.
  tagVRELRESULT Initialize(int32_t mode, int32_t* const boardIndex) override;
  tagVRELRESULT Exit() override;
  tagVRELRESULT Reset() override;
  tagVRELRESULT SetDefaultState() override;
  tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) override;
  // 0x80002194 {permission, message, wParam, lParam}: 0, or 5.
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION permission, tagVREL_MESSAGE message, uint64_t wParam,
                                     int64_t lParam) override;
  tagVRELRESULT QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) override;

  // --- Channels and samples ---
  tagVRELRESULT SetNumberOfChannels(tagVREL_CHANNEL channels);
  tagVRELRESULT GetNumberOfChannels(tagVREL_CHANNEL* channels);
  tagVRELRESULT QueryNumberOfChannels(tagVREL_CHANNEL* channels);  // always 6
  tagVRELRESULT AssignChannels(int32_t count, tagVREL_CHANNEL* channels);
  tagVRELRESULT SetBitsPerSample(uint32_t bits);

  // --- Clock and analogue settings ---
  tagVRELRESULT SetSamplingClock(tagVREL_CLOCKSOURCE source, uint32_t frequencyHz);
  tagVRELRESULT QuerySamplingClock(uint32_t* frequencyHz);  // always 20,000,000
  tagVRELRESULT SetSamplingMode(tagVREL_SAMPLINGMODE mode);
  tagVRELRESULT SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE mode);
  tagVRELRESULT SetAmplifierGain(tagVREL_CHANNEL channel, int32_t gain);
  tagVRELRESULT SetAmplifierOffset(tagVREL_CHANNEL channel, int32_t offset);
  tagVRELRESULT SetBlackLevel(tagVREL_CHANNEL channel, int32_t level);
  tagVRELRESULT SetLowPassFilter(tagVREL_CHANNEL channel, uint32_t frequencyHz);

  // --- Region and packets ---
  tagVRELRESULT SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t offset);
  tagVRELRESULT GetActiveExtent(tagVREL_AXIS axis, int32_t* extent, int32_t* offset);
  tagVRELRESULT GetPacketInfo(tagVREL_PACKETINFO* info);

  // --- Transfer ---
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE message, uint32_t packetBytes, int32_t notifyFlag, int32_t driverFlagA,
                              int32_t bufferFlag, int32_t packetsPerRead, int32_t driverFlagB);
  tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES mode);
  tagVRELRESULT ReadData(void* buffer, void** data, uint32_t selector);
  tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES mode);

  // --- Line scan ---
  tagVRELRESULT SetSequentialInputChannel(int32_t count, int32_t* const channelMasks);
  tagVRELRESULT SetLinesSequentialForLineScan(int32_t lines);
  tagVRELRESULT SetLineKalmanForLineScan(int32_t count, int saturating);
  tagVRELRESULT ReadDataForLineScan(void* buffer);

  tagVRELRESULT SetMarkingCondition(int, uint32_t) { return VREL_OK; }
  tagVRELRESULT ScheduleForActivation() { return VREL_OK; }

  // For vrel2ReadDataToFile: bytes of one whole transfer (packet bytes x packets per read), and
  // waits up to timeoutMs for the read of the current slot, cancelling it when it does not end.
  uint64_t TransferBytes() const;
  void SettleCurrentRead(uint32_t timeoutMs);

 protected:
  tagVRELRESULT SetActiveRegionIndirect(tagVREL_ACTIVEREGION* region);
  tagVRELRESULT GetActiveRegionIndirect(tagVREL_ACTIVEREGION* region);

  // How PrepareToScan turns a packet into lines (the real board has its own rules).
  struct PacketRules {
    uint32_t headerBytes;  // bytes of the packet header before the lines
    bool exactLines;       // the lines must fill the packet exactly (else 2)
    bool limits;           // the 4096-line and 256 KiB limits with their message box
    bool linesMinusOne;    // the set-up record carries lines - 1 (else the lines)
  };
  // PrepareToScan's work under the given rules.
  tagVRELRESULT PrepareTransfer(const PacketRules& rules, uint32_t packetBytes, int32_t notifyFlag, int32_t driverFlagA,
                                int32_t bufferFlag, int32_t packetsPerRead, int32_t driverFlagB);
  // Clears the stopped flag (StartScan's first step; the simulator's start as well).
  void ClearStopped() { m_bStopped.store(0); }
  bool IsStopped() const { return m_bStopped.load() != 0; }
  // Line bytes = bytes per sample x channel factor x width (0 before a region was accepted).
  uint32_t LineBytes() const;
  // Stops the line-scan thread (stop flag, message 1125, up to 5000 ms, then waits for it). A most
  // derived class's destructor calls it with StopFrameworkThreads.
  void StopLineScanThread();

  // --- Fields ---
  std::unique_ptr<zq::platform::Event> m_hDataReady;  // manual-reset
  void* m_pDriverBuffer = nullptr;
  tagVREL_ACTIVEREGION m_stActiveRegion{1024, 768, 15, 15};
  int32_t m_nChannels = 0;
  tagVREL_PACKETINFO m_stPacketInfo{};
  std::atomic<int32_t> m_bStopped{0};
  // Line-scan values.
  std::atomic<int32_t> m_nSequentialLines{0};
  std::atomic<int32_t> m_nAccumulationCount{0};
  int32_t m_nValuesPerLine = 0;
  int32_t m_nDoubleBufferIndex = 0;
  int32_t m_bReadPending = 0;
  std::atomic<int32_t> m_nCountdown{0};
  int32_t m_nLinesPerPacket = 0;
  int32_t m_nLinesPerOutputBuffer = 0;
  int32_t m_nOutputLineIndex = 0;
  std::atomic<int32_t> m_nScanMode{0};  // 0 frame mode, 1 line-scan mode
  size_t m_nLineScanBufferSize = 0;     // values in one half of the double buffer
  std::unique_ptr<uint16_t[]> m_pDoubleBuffer;
  std::unique_ptr<uint16_t[]> m_pMasks;  // values per line x sequential lines
  size_t m_nMaskValues = 0;
  std::unique_ptr<uint32_t[]> m_pAccumulation;
  int32_t m_nReadMode = 0;
  uint32_t m_nBitsPerSample = 12;
  int32_t m_nClockSource = 16;
  int32_t m_nReadSlot = 0;
  std::unique_ptr<zq::platform::Event[]> m_pReadEvents;
  std::unique_ptr<zq::platform::DeviceOverlapped[]> m_pReadSlots;
  uint16_t* m_pFillHalf = nullptr;
  uint16_t* m_pComputeHalf = nullptr;
  uint16_t* m_pOutputBuffer = nullptr;
  std::unique_ptr<zq::platform::Thread> m_pLineScanThread;
  std::atomic<uint32_t> m_dwLineScanThreadId{0};
  std::unique_ptr<zq::platform::Event> m_hLineScanReady;  // auto-reset
  std::atomic<int32_t> m_bStopLineScan{0};
  int32_t m_bSaturating = 0;
  int32_t m_bAccumulationOn = 0;
  int32_t m_bSequentialOn = 0;
  // Guards the line-scan buffers, masks and counters between the caller, HookCallback and the
  // line-scan thread.
  mutable std::recursive_mutex m_lineScanMutex;

 private:
  static uint32_t PreCalcDataThread(CVrelAd* self);
  uint32_t CalcDataThread();
  void ComputeLineScanPacket(uint64_t wParam, int64_t lParam);
  tagVRELRESULT SendSampleFormat(uint32_t code);
  tagVRELRESULT SetDADT(tagVREL_CHANNEL channel, uint32_t range, int32_t value, double span, double base);
  // m_lineScanMutex held. Sets one of the two line-scan settings (sequential lines or accumulation
  // count): a value above 0 switches it on (the other one at least 1); otherwise it goes off and
  // holds 1 while the other one is on, or, with both off, the board returns to frame mode and drops
  // the masks and line-scan buffers. Restarts the countdown.
  void SetLineScanSettingLocked(int32_t value, std::atomic<int32_t>& setting, int32_t& settingOn,
                                std::atomic<int32_t>& other, int32_t otherOn);
  tagVRELRESULT SwitchLineScanMode();
  tagVRELRESULT StartLineScanThread();
  void FreeLineScanBuffers();
  void ResetLineScanCounters();
  tagVRELRESULT StartRead(void* buffer, uint32_t bytes, zq::platform::DeviceOverlapped* slot, bool fillRequest);
  tagVRELRESULT FinishRead(uint32_t status);
  void CopyConfigurationFrom(const CVrelAd& other);
};

// Reads one whole transfer into a buffer of count records (channel factor x bytes per sample bytes
// each) and writes the records to "READFILE.BIN" in the current directory. 0; 1 when the file
// cannot be opened; 3 for a null board or a count that does not cover the transfer; 6 without
// memory.
ZQ_EXTERN_C_EXPORT tagVRELRESULT vrel2ReadDataToFile(CVrelAd* board, int count);
