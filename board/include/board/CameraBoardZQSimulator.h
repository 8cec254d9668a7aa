#pragma once
// CCameraBoardZQSimulator: the capture board and the camera head behind it, in software. It
// implements the board interface CVirtualCamera without any device, so the camera driver runs
// without hardware:
//   - every head parameter lives in one process-wide byte map keyed by its wire read code, filled
//     at construction for the model named by the key `Board` of section `Simulator` in
//     Veltrane.ini (found through board/VeltraneIni.h);
//   - parameter writes and instructions change the map and post numbered messages to the
//     simulator's own threads, which answer as a head would (initialisation, power, update mode,
//     link echo-backs) and raise the board callbacks;
//   - the head's pixel-defect list is kept in a jig file per model under ".\JIGLIB\", reached by
//     indexed parameter transfers;
//   - a board memory image of 1 MiB persists in "_PCIMemory.mem" in the current directory;
//   - a random-trigger thread turns signals of the named event "ZQRandomTriggerInputEvent",
//     which any process may signal, into still captures.
//
// Differences from the original, on purpose:
//   - the register map, the capture counters and flags and the board memory image are guarded
//     (one lock for the map, atomics for the counters, a lock for the memory image), and the
//     notification code travels to HookCallback as its lParam instead of through a process-wide
//     variable;
//   - ReadRegister / WriteRegister refuse (3) a range past the 1 MiB memory image, and null
//     pointers, negative byte counts and a word read past a short buffer give 3 everywhere;
//   - Exit stops the threads before anything they use goes; the board mutex and the events live
//     until destruction; a second Exit, and operations after Exit that need the memory image,
//     do nothing (4 for the latter); the destructor stops threads that Exit did not;
//   - instruction 63 waits for the random-trigger thread to end, so a quick 62 after it never
//     meets the old thread;
//   - a copy takes the configuration, its own copies of the memory image and LUT tables, and no
//     threads (a copy starts uninitialised) instead of sharing threads and buffers;
//   - a "_PCIMemory.mem" shorter than the image is not loaded, and every file is written through
//     a temporary file and a rename, so a failed write leaves the old file whole;
//   - a jig-file update is applied as a whole or not at all, and the folder JIGLIB is created
//     when missing;
//   - a second Initialize gives 2;
//   - frames are built in the capture thread's own buffers and then copied into the buffer of the
//     last ReadData, at most the transfer size of the last PrepareToScan (packet bytes x packets
//     per read), as a DMA transfer would: a frame never runs past the driver's buffer, and with no
//     buffer or no transfer size nothing is copied (the frame's callbacks still come);
//   - every wait of the capture thread (shot gate, part taken) also ends when the capture is
//     stopped or the threads are being stopped, so a stop or Exit never waits for a driver that
//     does not answer; update packets that would write outside the board memory, the update image
//     or their area are refused (state 6, then callback 10);
//   - until the driver writes a LUT its table passes samples unchanged, and a white gain the driver
//     has not written is 1.0 (rather than all-black frames);
//   - the capture thread's test pattern follows ZQ20's selected sensor (one or four bytes a pixel);
//   - a ZQ11 frame built in the scratch buffer is delivered like any other: later frames still
//     reach the driver's buffer;
//   - a file-sourced frame reads only inside the picture it was loaded from, the focus region is
//     cut to the frame (widths above 1360 take it unscaled), and the frame marker and the CIF3
//     live window are cut to the frame.
//
// Beyond the head the board library was written for: the CIF3 extension (Cif3Extension.cpp), on
// for the CIF3 heads (`Board` ZQ13 and ZQ20) unless [Simulator] CIF3Extension=0, which gives the
// simulator exactly as it is otherwise. With it the head starts powered off (0x0020, plus 0x1000
// when PWDExist is 1) and the power instructions switch its bits; instruction 68 enters update
// mode and raises code 0x0F06 (callback 25); the update areas of board components and head
// programs are kept by area code (parameter 119), written at parameter 124 with the area's packet
// size, stored in "_FWorFPGAMemory.mem" when update mode ends and read back through parameters
// 125 and 136 until Exit; indexed writes and reads address the words at the index. The ZQ20 head
// also sets its second sensor's ready bit, holds the sensors' display areas (parameters 96 and
// 167) and sends its still shots and raw live frames in the shapes the driver reads.
//
// Threads:
//   - the driver's threads call the board operations; the board mutex (recursive, 5 s) serialises
//     the parameter, instruction and scan operations;
//   - the message thread runs head answers and data-block messages, the echo-back thread link
//     echo-backs, the capture thread frames; the board callbacks run on these threads (a
//     notification raised by a direct HookCallback call runs on the caller's thread);
//   - the random-trigger thread runs from instruction 62 to instruction 63 or Exit;
//   - the capture thread paces its loop (15 ms) and polls the driver's flags (1 ms) in real time;
//     head times (exposures, the shutter-open delay, the update timers) follow the process clock.
// Initialize, Exit and destruction belong to the owner's controlling thread and must not be
// called from a board callback. No lock of the simulator is held while a callback runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "board/SimulatorRegisterMap.h"
#include "board/VirtualCamera.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace zq::board::simulator {
struct CaptureResources;
}  // namespace zq::board::simulator

namespace zq::platform {
class CrossProcessEvent;
class Event;
class Thread;
}  // namespace zq::platform

class ZQ_EXPORT CCameraBoardZQSimulator : public CVirtualCamera {
 public:
  // ZQ20 with its monochrome sensor selected (the simulator's own board kind).
  static constexpr int32_t kBoardKindZQ20Mono = 6;
  static constexpr uint32_t kBoardMemoryBytes = 1048576;
  static constexpr int32_t kDefaultTimeOutMs = 500;
  static constexpr int32_t kMaxTimeOutMs = 30000;
  static constexpr uint32_t kBoardMutexWaitMs = 5000;
  static constexpr uint32_t kThreadStopWaitMs = 3000;
  static constexpr uint32_t kLutTableBytes = 8192;
  static constexpr uint32_t kDerivedLutBytes = 256;
  static constexpr const char* kVirtualName = "CCameraBoardZQSimulator";
  static constexpr const char* kRandomTriggerEventName = "ZQRandomTriggerInputEvent";
  static constexpr const char* kIniSection = "Simulator";
  static constexpr const char* kPCIMemoryFile = ".\\_PCIMemory.mem";
  static constexpr const char* kFWorFPGAMemoryFile = ".\\_FWorFPGAMemory.mem";
  // The update image and the four update areas.
  static constexpr uint32_t kUpdateImageBytes = 2097152;
  static constexpr uint32_t kUpdateAreaBytes[4] = {1048576, 1048576, 2097152, 2097152};
  // Where the driver puts each update packet in the board memory image.
  static constexpr uint32_t kUpdateWindowOffset = 0x40000;
  // The capture thread's scratch buffer: for the CIF3 generation, and for the other models.
  static constexpr size_t kScratchBytesPendrix = 69140479;
  static constexpr size_t kScratchBytes = 51277952;
  // The capture loop's pass.
  static constexpr uint32_t kCapturePassMs = 15;

  // Reads the configuration, fills the register map for the configured model and loads the
  // board memory image.
  CCameraBoardZQSimulator();
  CCameraBoardZQSimulator(const CCameraBoardZQSimulator& other);
  CCameraBoardZQSimulator& operator=(const CCameraBoardZQSimulator& other);
  ~CCameraBoardZQSimulator() override;

  // --- Overrides of the framework ---
  // Creates the events and starts the message, capture and echo-back threads; both arguments are
  // ignored. 6 when an event or thread cannot be made (nothing is left running), 2 when already
  // initialised or exited.
  tagVRELRESULT Initialize(int32_t mode, int32_t* const index) override;
  // Stops the threads, persists the shutter count and the memory image, empties the register
  // map. Always 0.
  tagVRELRESULT Exit() override;
  // 1231: the notification code in lParam (0: the process-wide notification code) becomes a
  // callback; 1233 the same for asynchronous completions; any other message goes to the message
  // thread, which hands it to the A/D layer. 0.
  tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) override;
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION permission, tagVREL_MESSAGE message, uint64_t wParam,
                                     int64_t lParam) override;

  // --- The board interface ---
  tagVRELRESULT GetVersion(char* text) override;
  tagVRELRESULT GetSysVersion(char* text) override;
  tagVRELRESULT InstructCamera(tagE_INSID id) override;
  tagVRELRESULT SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes, uint16_t firstIndex) override;
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t index) override;
  tagVRELRESULT SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes) override;
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override;
  tagVRELRESULT GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes, uint16_t firstIndex) override;
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t index) override;
  tagVRELRESULT GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes) override;
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) override;
  tagVRELRESULT GetCameraError(int32_t* error) override;
  tagVRELRESULT GetFPGAConfigurationStatus(tagE_CONFIGSTATUS* status) override;
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE message, uint32_t packetBytes, int32_t notifyFlag, int32_t driverFlagA,
                              int32_t bufferFlag, int32_t packetsPerRead, int driverFlagB) override;
  tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES mode) override;
  tagVRELRESULT SetTimeOut(int32_t ms) override;
  tagVRELRESULT GetTimeOut(int32_t* ms) override;
  tagVRELRESULT ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) override;
  tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) override;
  tagVRELRESULT SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t offset) override;
  tagVRELRESULT SetSamplingMode(tagVREL_SAMPLINGMODE mode) override;
  tagVRELRESULT SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE mode) override;
  tagVRELRESULT SetNumberOfChannels(tagVREL_CHANNEL channels) override;
  tagVRELRESULT SetBitsPerSample(uint32_t bits) override;
  tagVRELRESULT ReadData(void* buffer, void** data, uint32_t selector) override;
  tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES mode) override;
  tagE_INTERNAL_VIRTUAL_LEVEL GetVirtualLevel() override;
  int GetVirtualName(char* text, uint32_t size) const override;
  tagVRELRESULT CompleteAsynchronous() override;
  tagVRELRESULT CompleteAsynchronousWithInterFactor(uint16_t factor) override;
  void SetUplinkReceiveThreadID(uint32_t threadId) override;
  void SetDownlinkSendThreadID(uint32_t threadId) override;

  // --- Head timing (the emulator waits; the simulator returns at once) ---
  // The time a board needs to initialise (message thread, head initialisation).
  virtual void InitializeZQBoard() const;
  // The still exposure time, times times (capture thread).
  virtual void WaitSIAExposureTime(uint16_t times);
  // The live exposure time (capture thread).
  virtual void WaitLVExposureTime(uint16_t times);
  // One step of a link echo-back (echo-back thread).
  virtual void WaitLnkEchoBackTimer(uint32_t milliseconds) const;

  // --- Simulator operations ---
  // 1 for the CIF3 generation (board kinds 4 to 6), else 0.
  int32_t IsPendrix() const;
  // The code of a sensor setting for the selected sensor: code + 0x2000 on board kind 6.
  uint16_t DetectRegID(uint16_t code) const;
  // Cancels a running link echo-back wait; its callback is not raised. Returns 1.
  int32_t EchoBackMessageStop();
  // The configuration file's path (at most size - 1 characters, terminated).
  void GetIniFilePath(char* path, uint32_t size) const;
  // The status word after a held camera error (the key HoldError).
  void SetCameraStatus(int32_t error);
  // The board kind now (the ZQ20 switches sensors at run time); safe from any thread.
  int32_t CurrentBoardKind() const;
  // The name of the random-trigger input event (kRandomTriggerEventName unless a test changed it).
  static std::string RandomTriggerEventName();

  // --- For tests ---
  // Clears the process-wide simulator state (register map, notification code, update mode, shot
  // gate, frame marker and counter, live-shot and field marks, update error countdowns, footer
  // settings memory, test-pattern animation, tiling and noise): what a fresh process starts with.
  static void ResetProcessStateForTests();
  // Names the random-trigger input event for this process ("" restores the system's name), so
  // that tests running side by side do not trigger each other. Takes effect at Initialize.
  static void SetRandomTriggerEventNameForTests(const std::string& name);
  // The capture loop's pass for this process (0 restores kCapturePassMs; so does
  // ResetProcessStateForTests): whole head-program updates, one write answer per pass, run in
  // tests with a shorter pass. Takes effect at the next pass.
  static void SetCapturePassMsForTests(uint32_t milliseconds);
  static uint32_t CapturePassMs();

 protected:
  // --- Threads ---
  static uint32_t PreTranslateMessageProc(void* object);
  static uint32_t PreImageCaptureProc(void* object);
  static uint32_t PreEchoBackMessageProc(void* object);
  static uint32_t PreRandomTriggerProc(void* object);
  int TranslateMessageProc();
  // The capture thread: a pass every 15 ms, a live frame or still capture per capture start.
  int ImageCaptureProc();
  int EchoBackMessageProc();
  int RandomTriggerProc();
  // Queues one triggered still capture.
  void RandomTriggerCapture();

  // Waits a head delay on the process clock; false (at once) when the threads are being stopped.
  bool HeadDelay(uint32_t milliseconds) const;
  // Stops the random-trigger thread, then the message, capture and echo-back threads. A class that
  // overrides the timing operations calls this in its own destructor, before its part goes.
  void StopThreads();
  void StopRandomTriggerThread();

  // Raises the callback of a head notification code (through 1231, or 1233 for an asynchronous
  // completion) on the calling thread.
  void Notify(uint16_t code, tagVREL_MESSAGE via = VRELMSG_CAMERA_NOTIFY);
  // Posts to the message thread (false without one).
  bool PostToMessageThread(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  bool PostToEchoBackThread(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Status byte 0 after a head initialisation: OR 0x60 on the CIF3 generation, OR 0x68 otherwise.
  void MarkHeadInitialised();

  // --- Instruction timing ---
  tagVRELRESULT ResetNotificationDoneStatus();
  // Busy-waits the given microseconds (real time).
  static void WaitHighResolutionTime(uint32_t microseconds);
  // 7 when two readings of the high-resolution clock in a row are limitUs or more apart, else 0.
  static tagVRELRESULT WaitForNotificationDone(uint32_t limitUs);

  // --- Board memory image ---
  // Loads "_PCIMemory.mem" into image (kBoardMemoryBytes); false, and image untouched, when the
  // file is missing or shorter.
  static bool LoadPCIMemory(uint8_t* image);
  // Writes image to "_PCIMemory.mem"; false when it cannot (the old file stays).
  static bool StorePCIMemory(const uint8_t* image);

  // --- Firmware-update memory (driver's thread under the board mutex; timers on the capture
  // thread) ---
  // Update prepare: a new zero-filled update image and four area buffers filled with 0xFF.
  void FWorFPGAInit();
  // One packet from the update window (resend 1: the same place again); its checksum into id 122.
  void FWorFPGAWrite(int resend);
  // Stores the update image in "_FWorFPGAMemory.mem" and frees it (the areas stay).
  void FWorFPGAExit();
  // Writes the update image to "_FWorFPGAMemory.mem" through a temporary file; false when it
  // cannot (nothing is left behind).
  bool StoreFWorFPGA();
  void ClearUpdateMemory();
  void FreeUpdateMemory();
  void ReadFlashRom(uint16_t* word) const;
  void ReadCPURom(uint16_t* word) const;

  // --- The CIF3 extension (Cif3Extension.cpp) ---
  // Whether this head runs with it: board kinds 4 to 6 and [Simulator] CIF3Extension (default 1).
  bool Cif3Extension() const { return m_bCif3Extension; }
  // The extension's status word at construction: 0x0020, plus 0x1000 when PWDExist is 1.
  static uint16_t Cif3InitialStatus(bool pwdExist);
  // The extension's side of an instruction, before the message it posts: false when the
  // instruction takes its ordinary effect as well.
  bool ApplyCif3Instruction(tagE_INSID id);
  // Prepare, packet and leaving update mode on the area selected by parameter 119.
  void Cif3Prepare();
  void Cif3WritePacket();
  void Cif3LeaveUpdateMode();
  // The write-error countdown for one CIF3 packet: true when this packet fails.
  bool TakeCif3WriteError();
  // A countdown that has run out restarts from the test path, else from the ini key (1 to 4).
  static int32_t Cif3CountdownStart(int32_t testPath, int32_t iniValue);
  // [Simulator] Version<device> keys into the version words the driver reads.
  void ApplyCif3VersionKeys(const char* iniPath);
  // The read-back windows (parameters 125 and 136): true when code is one of them, with the
  // byte at the written address in the first word (0xFF where nothing was written); a read of
  // parameter 125 longer than one word fills all its bytes from the address on (flash data).
  bool Cif3ReadBack(uint16_t readCode, uint16_t* words, int32_t bytes) const;
  // Indexed transfers that address the words at the index (pixel-defect indexes excepted).
  static bool IsPixelDefectIndex(uint16_t index);
  tagVRELRESULT Cif3IndexedRead(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t index);
  void FreeCif3Areas();
  // Raw live frames of the ZQ13 head and of the ZQ20's colour sensor (live format 6 or 7) and
  // always of the ZQ20's monochrome sensor: 16-bit samples of 14 valid bits at the sensor's raw
  // geometry (ZQ13 1688 x 1248, 844 x 624 binned; ZQ20 1434 x 1050, 718 x 525, 360 x 263 by
  // binning), the trailer right behind them. A monochrome grey level g is the sample g x 64; a
  // colour sensor's samples are the colour mosaic of the drawn raw source (Cif3Extension.cpp).
  bool Cif3RawLiveFormat() const;
  bool Cif3RawLiveSize(int32_t& width, int32_t& height) const;
  // The lines of a monochrome raw live frame under a line window (parameter 158: first line,
  // line count): the window's lines and the two lines the sensor sends ahead of them, as the
  // driver's transfer counts them; 0 for the whole frame (no window, a window that reaches the
  // whole read-out, or another sensor). firstLine receives the window's first line.
  int32_t ZQ20WindowLines(int32_t& firstLine) const;
  // The height of a live frame binned twice: 250, and with the extension 256 for the ZQ20's
  // colour sensor, the height of the driver's image type 0 (340 x 256).
  int32_t Cif3LiveHeightBinnedTwice() const;
  // Draws, packs and blocks one raw live frame into frame (capacity bytes); returns its bytes.
  size_t BuildCif3RawLiveFrame(zq::board::simulator::CaptureResources& r, uint8_t* frame, size_t capacity,
                               int32_t width, int32_t height);
  // Still shots of the ZQ13 and ZQ20 heads: instruction 16 (or a random-trigger input, or the
  // ZQ20's software-trigger instruction 70) takes one shot,
  // instruction 60 a pixel-shift cycle of as many shots as the capture word at board memory byte
  // 4104 says. Each shot is raised as code 0x0202 and sent once the driver armed its transfer
  // (StartScan while the shot waits), the next after instruction 21. Raw shots (parameter 83 of
  // 6 or 7, and every shot of the ZQ20's monochrome sensor) carry 16-bit samples of 14 valid
  // bits in the head's raw shape (a colour sensor's the mosaic of one drawn picture per pixel-shift
  // series, each shot at its offset); camera-developed shots the drawn still source at 4 bytes a
  // pixel (colour) or 1 (grey, parameter 83 of 1 or 5). The trailer follows the pixels.
  bool Cif3StillShots() const;
  void CaptureCif3Still();
  // The shape of a still shot of this head by binning (parameter 82 or 160): raw, raw with only
  // its lines binned (parameter 83 or 161 of 7), or developed; false for a head without shots.
  bool Cif3StillShape(uint8_t format, uint8_t binning, bool raw, int32_t& width, int32_t& height) const;
  size_t BuildCif3StillShot(zq::board::simulator::CaptureResources& r, int32_t width, int32_t height, bool raw,
                            int32_t bytesPerPixel, int shotCount, int shot);
  // Parameter 96 of the ZQ13 head: the capture region at a word index (false for another head
  // or parameter).
  bool Cif3CaptureRegion(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t index) const;
  // --- The ZQ20 head ---
  // Board kinds 5 and 6.
  bool IsZQ20Head() const;
  // Parameters 96 (colour) and 167 (monochrome): the sensors' display areas, the read-out
  // rectangles inside the raw frames (stored when the ZQ20 head is made).
  static void StoreZQ20DisplayAreas();
  // The update timers: callback 7 a second after a prepare, the write result 20 ms after a packet
  // and 30 ms after a resend. Runs on every pass of the capture loop.
  void ROMUpdate();
  // The key `ROM Status`: any value but "Auto" holds the update state.
  void GetIniROMStatus();
  int32_t GetTestPathUpdateCheckSumError() const;
  int32_t GetTestPathUpdateWriteError() const;
  int32_t GetIniUpdateCheckSumError() const;
  int32_t GetIniUpdateWriteError() const;
  // The result of a written (0x0F01) or resent (0x0F02) packet, or a write error (0x0F03).
  void UpdateWriteResult(uint16_t code);
  static void SetUpdateState(uint8_t state);

  // --- Capture (capture thread; tests and benchmarks call these on an object whose threads are
  // not running) ---
  // One live frame: drawn, processed, given its header and footer, delivered, announced (1224).
  void CaptureLiveFrame();
  // One still capture: shutter-open delay, pre-capture, exposure and every shot.
  void CaptureStill();
  // The work between frames: external trigger, held error, image sources, AE value, CCD
  // temperature, OB level, update timers.
  void CapturePassTail();
  void GetLiveImageSize(int32_t& width, int32_t& height) const;
  // Leaves the size unchanged where the registers select no still size.
  void GetStillImageSize(int32_t& width, int32_t& height) const;
  int GetPreCaptureTransNum() const;
  int GetCaptureTransNum() const;
  void WaitSIAOpenDelayTime() const;
  // Waits for the driver's part-taken instruction: 1 to go on, 0 when the capture was stopped.
  int WaitSIAPartTransferComplete();
  // Waits for the shot gate: false when the capture was stopped first.
  bool WaitShotGate();
  // 4096 before the pixels on the models with a frame header, else 0.
  uint32_t FrameHeaderOffset() const;
  // 1 for the monochrome sensors (board kinds 1 and 6), else 4.
  int32_t FrameBytesPerPixel() const;
  // Copies frameBytes of a built frame to the driver's buffer (at most the transfer size).
  void DeliverFrame(const uint8_t* frame, size_t frameBytes);
  zq::board::simulator::CaptureResources& CaptureBuffers();

  // --- Frame processing ---
  void ZQEeffect(uint8_t* pixels, int32_t width, int32_t height);
  void Overlay19bitFrameMarker(uint8_t* pixels, uint16_t width, uint16_t height);
  void ZQ_Filter(uint8_t* pixels, uint16_t width, uint16_t height);
  void CalcFCSValue(const uint8_t* pixels, int32_t width, int32_t height);
  void CalcAEValue(int32_t range);
  void CalcWBValue();
  void CalcBBValue();
  // Live and still packing of width x height four-byte pixels from source into destination (the
  // same buffer or another); the bytes of the packed frame, 0 when nothing was packed.
  size_t ZQLVFormat(uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
  size_t ZQSIAFormat(uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
  int32_t GetSharpness() const;
  int32_t GetNoiseReduction() const;
  int32_t GetCCDSensibility() const;
  void GetBlackBalance(int32_t& r, int32_t& g, int32_t& b) const;
  void GetWhiteBalance(double& r, double& g, double& b) const;
  void GetZoom(double& x, double& y, double& zoom) const;
  // Fills a rectangle, clipped to the imageWidth x imageHeight frame.
  void RectPaint(uint8_t* pixels, uint16_t imageWidth, uint16_t imageHeight, int32_t x, int32_t y, int32_t width,
                 int32_t height, uint8_t value) const;
  static uint32_t MaxRGB(uint8_t a, uint8_t b, uint8_t c);

  // --- Frame header and footer (ZQ12 and the CIF3 generation) ---
  // Fills the image information from the registers and writes the header and footer of a
  // width x height frame into frame (capacity bytes). shotNumber (from 1) and shotCount describe a
  // still shot. Returns the end of the footer, or 0 when nothing was written (other models, a
  // format without bytes per pixel, a frame that does not fit).
  size_t WriteFrameHeaderFooter(uint8_t* frame, size_t capacity, int live, int32_t width, int32_t height,
                                int shotNumber, int shotCount);
  // Advances the footer's frame counter (1 to 0x80000, then 0) and returns the new value.
  static uint32_t FrameCounterStep();

  // --- LUT tables (ids 55 to 58) ---
  // Keeps a LUT written by the driver and derives its 8-bit table.
  void CopyLUT(tagE_PRMID id, const uint16_t* table, int32_t bytes);
  bool AllocateLutTables();

  // --- Fields ---
  std::unique_ptr<zq::platform::RecursiveTimedMutex> m_hBoardMutex;
  std::unique_ptr<zq::platform::Event> m_hReadDoneEvent;   // auto-reset, never signalled here
  std::unique_ptr<zq::platform::Event> m_hWriteDoneEvent;  // auto-reset, never signalled here
  std::atomic<int32_t> m_bWaitReadDone{0};
  std::atomic<int32_t> m_bWaitWriteDone{0};
  std::atomic<int32_t> m_lReadTimeOut{kDefaultTimeOutMs};
  std::atomic<int32_t> m_lWriteTimeOut{kDefaultTimeOutMs};

  std::unique_ptr<zq::platform::Thread> m_hMessageThread;
  std::atomic<uint32_t> m_dwMessageThreadId{0};
  std::atomic<int32_t> m_bStopMessageThread{0};
  std::unique_ptr<zq::platform::Thread> m_hCaptureThread;
  std::atomic<uint32_t> m_dwCaptureThreadId{0};
  std::atomic<int32_t> m_bStopCaptureThread{0};
  std::unique_ptr<zq::platform::Thread> m_hEchoBackThread;
  std::atomic<uint32_t> m_dwEchoBackThreadId{0};
  std::atomic<int32_t> m_bStopEchoBackThread{0};
  // Set while the threads are being stopped: ends head delays at once (manual-reset).
  std::unique_ptr<zq::platform::Event> m_hStopWorkers;
  // Head delays begun (diagnostics and tests, which follow a wait step by step on a manual clock).
  mutable std::atomic<uint32_t> m_dwHeadDelays{0};
  std::atomic<int32_t> m_bCancelEchoBack{0};
  std::atomic<int32_t> m_bLnkNotifyOff{0};
  // The driver's link threads (0: none): the head's link notifications go to them by thread
  // message, as the real board routes them, instead of to the callbacks.
  std::atomic<uint32_t> m_dwUplinkThreadId{0};
  std::atomic<uint32_t> m_dwDownlinkThreadId{0};

  // The random-trigger thread and its events; m_randomTriggerMutex guards the thread's start and
  // stop.
  zq::platform::Mutex m_randomTriggerMutex;
  std::unique_ptr<zq::platform::Thread> m_hRandomTriggerThread ZQ_GUARDED_BY(m_randomTriggerMutex);
  std::atomic<uint32_t> m_dwRandomTriggerThreadId{0};
  std::unique_ptr<zq::platform::Event> m_hRandomTriggerStopEvent;   // auto-reset
  std::unique_ptr<zq::platform::Event> m_hRandomTriggerRearmEvent;  // auto-reset
  std::unique_ptr<zq::platform::CrossProcessEvent> m_hRandomTriggerInputEvent;
  // Input signals the random-trigger thread has taken, armed or not (diagnostics).
  std::atomic<uint32_t> m_dwRandomTriggerInputs{0};

  // Capture control (driver's threads, random-trigger thread, capture thread).
  std::atomic<void*> m_pFrameBuffer{nullptr};
  std::atomic<int32_t> m_nCaptureMode{0};  // 0 live, 1 still
  std::atomic<int32_t> m_lStartCount{0};   // pending capture starts
  std::atomic<int32_t> m_bStopCapture{0};
  std::atomic<int32_t> m_bPartTransferDone{0};
  std::atomic<int32_t> m_bTriggerCapture{0};
  std::atomic<int32_t> m_nLiveFrameNumber{1};

  // Board memory image (null after Exit), guarded by m_memoryMutex.
  mutable zq::platform::Mutex m_memoryMutex;
  std::unique_ptr<uint8_t[]> m_pPCIMemory ZQ_GUARDED_BY(m_memoryMutex);

  // The bytes one transfer delivers (PrepareToScan), 0 before the first.
  std::atomic<uint32_t> m_dwTransferBytes{0};
  // Captures the capture thread has begun (diagnostics and tests).
  std::atomic<uint32_t> m_dwCapturesTaken{0};
  // 0 skips the effect stage (benchmarks compare frames with and without it).
  std::atomic<int32_t> m_bEffectStageEnabled{1};

  // The capture thread's pictures and buffers, created when it starts and freed when it ends.
  std::unique_ptr<zq::board::simulator::CaptureResources> m_pCapture;
  // Image sources (capture thread): 0, 1, 2 a pattern, 3 the file whose path is beside.
  int32_t m_nLiveSource = 0;
  int32_t m_nStillSource = 2;
  int32_t m_nStillBayerSource = 2;
  std::string m_strLiveSource;
  std::string m_strStillSource;
  std::string m_strStillBayerSource;

  // Firmware update: addresses of the read windows, test path and timers (tick counts, 0 = off).
  std::atomic<uint32_t> m_dwFlashAddress{0};
  std::atomic<uint32_t> m_dwCPURomAddress{0};
  std::atomic<int32_t> m_nTestPath{0};
  std::atomic<uint32_t> m_dwPrepareTime{0};
  std::atomic<uint32_t> m_dwWrittenTime{0};
  std::atomic<uint32_t> m_dwResentTime{0};
  // The update image with its write offset and the four area buffers, guarded by m_updateMutex.
  mutable zq::platform::Mutex m_updateMutex;
  std::unique_ptr<uint8_t[]> m_pUpdateImage ZQ_GUARDED_BY(m_updateMutex);
  uint32_t m_dwUpdateOffset ZQ_GUARDED_BY(m_updateMutex) = 0;
  std::unique_ptr<uint8_t[]> m_pUpdateArea[4] ZQ_GUARDED_BY(m_updateMutex);
  // Set when a packet was refused: its write result is a write error.
  std::atomic<int32_t> m_bPacketRefused{0};
  // The CIF3 extension: on or off for the object's life; the areas by area code (null until
  // prepared) under m_updateMutex; the area of the current update.
  bool m_bCif3Extension = false;
  std::unique_ptr<uint8_t[]> m_cif3Areas[11];
  std::atomic<uint32_t> m_cif3Area{0};
  // Still shots of the extension: a shot is being taken (StartScan then arms it instead of
  // counting a capture start), its transfer was armed, the shift pattern of parameter 93, and
  // the bytes a pixel of the shot now blocked (0: the head's own rule).
  std::atomic<int32_t> m_cif3StillRunning{0};
  std::atomic<int32_t> m_cif3StillArmed{0};
  std::atomic<uint16_t> m_cif3ShiftPattern{0};
  std::atomic<int32_t> m_cif3ShotBytesPerPixel{0};

  // LUT tables, guarded by m_lutMutex: the raw copies of ids 55 to 58, their 8-bit tables and
  // the boosted table of id 56.
  mutable zq::platform::Mutex m_lutMutex;
  std::unique_ptr<uint8_t[]> m_pLutRaw[4] ZQ_GUARDED_BY(m_lutMutex);
  std::unique_ptr<uint8_t[]> m_pLut[4] ZQ_GUARDED_BY(m_lutMutex);
  std::unique_ptr<uint8_t[]> m_pLutBoosted ZQ_GUARDED_BY(m_lutMutex);

  std::atomic<int32_t> m_bInitialized{0};
  std::atomic<int32_t> m_bExited{0};

  // --- Process-wide state (shared by every simulator object) ---
  // The head's registers (never destroyed: a thread may still look at them while the process ends).
  static CSimulatorRegisterMap& g_clPCIRegister;
  // The notification code that a HookCallback(1231 or 1233, 0, 0) reports.
  static std::atomic<uint16_t> g_nNotifyCode;
  // Orders live-frame building against writes of the image-size registers.
  static zq::platform::CriticalSection g_csImage;
  static std::atomic<int32_t> g_bUpdateMode;
  static std::atomic<int32_t> g_bShotGate;
  static std::atomic<uint32_t> g_dwFrameMarker;
  // The footer's frame counter (1 to 0x80000, then 0).
  static std::atomic<uint32_t> g_dwFrameCounter;
  // The tile of a file-sourced live frame (0 or 1) and the ZQ11 field mark.
  static std::atomic<int32_t> g_bLiveShot;
  static std::atomic<int32_t> g_bFieldMark;
  // Countdowns of injected update checksum and write errors.
  static std::atomic<int32_t> g_nCheckSumErrorCount;
  static std::atomic<int32_t> g_nWriteErrorCount;

 private:
  void LoadRegisters();
  void CopyConfigurationFrom(const CCameraBoardZQSimulator& other);
  void SetBoardKind(int32_t kind);
  std::string IniPath() const;
  // Parameter write of one row: stores under the key of the write code (0 for codes not above
  // 0x1000) and returns the key. May throw std::bad_alloc.
  uint16_t StoreParameter(uint16_t writeCode, const uint16_t* words, int32_t bytes);
  void AfterStore(uint16_t key);
  tagVRELRESULT WriteStatusWord(uint16_t value);
  // The effect of an instruction; a result other than 0 is returned at once.
  tagVRELRESULT ApplyInstruction(tagE_INSID id);
  // Instruction 16's effect: one still shot, the shot gate closed.
  void StartSingleStill();
  void HandleHeadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void HandleEchoBackMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  tagVRELRESULT StartRandomTriggerThread();
  bool StartWorker(std::unique_ptr<zq::platform::Thread>& thread, std::atomic<uint32_t>& id, std::atomic<int32_t>& stop,
                   uint32_t (*body)(void*), const char* name);
  void StopWorker(std::unique_ptr<zq::platform::Thread>& thread, std::atomic<uint32_t>& id, std::atomic<int32_t>& stop);
  void PersistShutterCount();
  // Capture helpers (capture thread).
  bool TakeCaptureStart();
  // Sleeps in real time; false when the capture thread is being stopped.
  bool CaptureSleep(uint32_t milliseconds) const;
  void ReadImageSources();
  void DrawStillSource(zq::board::simulator::CaptureResources& r, uint8_t* pixels, int32_t width, int32_t height,
                       int shotCount, int shot);
  void DrawRawSource(zq::board::simulator::CaptureResources& r, uint8_t* pixels, int32_t width, int32_t height,
                     int shotCount, int shot);
  void DrawLiveWindowFromFile(zq::board::simulator::CaptureResources& r, uint8_t* pixels, int32_t width, int32_t height,
                              int shotCount);
  // One still shot: drawn, processed, given its blocks, delivered. Returns the frame's bytes.
  size_t BuildStillShot(zq::board::simulator::CaptureResources& r, bool raw, bool builtAside, int32_t width,
                        int32_t height, int shotCount, int shot, bool marker, bool blocks);
};
