#pragma once
// CVirtualCamera: the abstract board interface through which the camera driver
// drives a capture board and the camera head behind it. Three classes implement it: the real
// PCI capture board CCameraBoardZQ55, the simulator and the emulator. The camera driver creates
// one board object per camera and from then on speaks only to this interface.
//
// Virtual operations 0 to 38 are CVrelCore's (with the overrides of CVrelDriver and CVrelAd);
// operations 39 to 70 below are pure here and form the board interface proper. Operations 52 to 64
// have the names of CVrelAd's members and replace them for callers of this interface; a board
// class reaches the A/D layer's versions as CVrelAd::Name.
//
// Results follow tagVRELRESULT: 3 for an id outside its range, a table entry of 0xFFFF for the
// direction asked for or a refused id; 5 when the board mutex was not obtained in 5 s or a device
// request failed; 7 when the head did not answer in time; 1 when the head reported an unexpected
// state.
//
// Lifetime: the camera driver calls Exit, then deletes the board through this class; the
// destructor is virtual (the original's was not), so the whole board is destroyed. A board class
// keeps nothing that only Exit would release safely: its destructor stops its own threads first.
//
// Threads: see each board class.
#include <atomic>
#include <cstdint>

#include "board/HeadProtocol.h"
#include "board/VrelAd.h"

class ZQ_EXPORT CVirtualCamera : public CVrelAd {
 public:
  // Board kinds by camera model (the real board uses them for the packet header and the
  // instruction wait rule; the simulator adds 6 for ZQ20 with the monochrome sensor).
  static constexpr int32_t kBoardKindZQ10 = 0;
  static constexpr int32_t kBoardKindZQ40 = 1;
  static constexpr int32_t kBoardKindZQ11 = 2;
  static constexpr int32_t kBoardKindZQ12 = 3;
  static constexpr int32_t kBoardKindZQ13 = 4;
  static constexpr int32_t kBoardKindZQ20 = 5;
  // The board kind of a camera model name ("ZQ10", "ZQ40", "ZQ11", "ZQ12", "ZQ13", "ZQ20"; any
  // other name, and null, give 3; the first four characters decide, so "ZQ40BW" is a ZQ40).
  static int32_t BoardKindOfModel(const char* model);

  CVirtualCamera();
  explicit CVirtualCamera(int32_t boardKind);
  CVirtualCamera(const CVirtualCamera& other);
  CVirtualCamera& operator=(const CVirtualCamera& other);
  ~CVirtualCamera() override;

  // Read atomically: the simulator switches the kind on its message thread (sensor switch).
  int32_t GetBoardKind() const { return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_nBoardKind)).load(); }

  // --- The board interface (operations 39 to 70) ---
  // 39: the board library's own file version as "%d.%d.%d.%d" (text holds at least 32 bytes).
  virtual tagVRELRESULT GetVersion(char* text) = 0;
  // 40: the FileVersion text of the board's kernel-driver file (text holds at least 64 bytes).
  virtual tagVRELRESULT GetSysVersion(char* text) = 0;
  // 41: sends one instruction (ids 8 to 70) to the head.
  virtual tagVRELRESULT InstructCamera(tagE_INSID id) = 0;
  // 42: writes words by raw wire code from firstIndex.
  virtual tagVRELRESULT SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes, uint16_t firstIndex) = 0;
  // 43: writes words through the parameter table from firstIndex (ids 55 to 58 refused).
  virtual tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t firstIndex) = 0;
  // 44: as 42 from index 0.
  virtual tagVRELRESULT SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes) = 0;
  // 45: as 43 from index 0; ids 55 to 58 as one LUT block.
  virtual tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) = 0;
  // 46: reads words by raw code; *bytes in: wanted, out: read.
  virtual tagVRELRESULT GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes, uint16_t firstIndex) = 0;
  // 47: reads through the parameter table (ids 55 to 58 refused).
  virtual tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t firstIndex) = 0;
  // 48: as 46 from index 0.
  virtual tagVRELRESULT GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes) = 0;
  // 49: as 47 from index 0; ids 55 to 58 as one LUT block.
  virtual tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) = 0;
  // 50: reads parameter 1 (the camera error word) into *error and writes 0 to it.
  virtual tagVRELRESULT GetCameraError(int32_t* error) = 0;
  // 51: whether the board's FPGA is configured.
  virtual tagVRELRESULT GetFPGAConfigurationStatus(tagE_CONFIGSTATUS* status) = 0;
  // 52: sets up image transfer.
  virtual tagVRELRESULT PrepareToScan(tagVREL_MESSAGE message, uint32_t packetBytes, int32_t notifyFlag,
                                      int32_t driverFlagA, int32_t bufferFlag, int32_t packetsPerRead,
                                      int driverFlagB) = 0;
  // 53: starts image transfer.
  virtual tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES mode) = 0;
  // 54: the time-out of one parameter word transfer; above 30000 gives 3.
  virtual tagVRELRESULT SetTimeOut(int32_t ms) = 0;
  // 55: the read time-out.
  virtual tagVRELRESULT GetTimeOut(int32_t* ms) = 0;
  // 56, 57: board registers, one dword per request.
  virtual tagVRELRESULT ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) = 0;
  virtual tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) = 0;
  // 58: transfer width (axis 0) or lines (axis 1).
  virtual tagVRELRESULT SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t offset) = 0;
  // 59 to 62: as CVrelAd's.
  virtual tagVRELRESULT SetSamplingMode(tagVREL_SAMPLINGMODE mode) = 0;
  virtual tagVRELRESULT SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE mode) = 0;
  virtual tagVRELRESULT SetNumberOfChannels(tagVREL_CHANNEL channels) = 0;
  virtual tagVRELRESULT SetBitsPerSample(uint32_t bits) = 0;
  // 63: queues the read of the next transfer into buffer.
  virtual tagVRELRESULT ReadData(void* buffer, void** data, uint32_t selector) = 0;
  // 64: stops image transfer.
  virtual tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES mode) = 0;
  // 65: 0 real board, 2 emulator, 3 simulator.
  virtual tagE_INTERNAL_VIRTUAL_LEVEL GetVirtualLevel() = 0;
  // 66: the board class name: 1 when copied, 0 when size is 0 or too small for the name and its
  // terminator.
  virtual int GetVirtualName(char* text, uint32_t size) const = 0;
  // 67: acknowledges the pending asynchronous completion to the board.
  virtual tagVRELRESULT CompleteAsynchronous() = 0;
  // 68: acknowledges with a given factor.
  virtual tagVRELRESULT CompleteAsynchronousWithInterFactor(uint16_t factor) = 0;
  // 69, 70: threads that take uplink / downlink notifications instead of the callback (0 = none).
  virtual void SetUplinkReceiveThreadID(uint32_t threadId) = 0;
  virtual void SetDownlinkSendThreadID(uint32_t threadId) = 0;

 protected:
  // Set by the derived class's constructor from the camera model.
  int32_t m_nBoardKind = kBoardKindZQ10;
};
