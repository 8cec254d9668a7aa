#pragma once
// Simulated FireWire camera heads (ZQ31 and ZQ36) for the replacement 1394 driver: a
// configuration ROM with an IIDC camera unit (vendor "KESTROM", the serial number in the GUID's
// low 20 bits), command registers with their inquiries, advanced and vendor registers, Format 7
// modes whose geometry registers follow the image size and colour coding with the value-setting
// handshake, and frames on the ISO channel while ISO is enabled (YUV 4:2:2 or RGB 8 of the
// current mode, a pattern of sensor position and frame number).
//
// Knobs let tests make the head busy, slow, silent, failing or not a camera at all.
//
// Threads: the driver calls Read, Write and Talk on its threads with its lock held; tests call
// the knobs and register accessors from theirs. One mutex inside guards the head's state.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fw1394/ReplacementFw1394Driver.h"
#include "platform/Export.h"

namespace zq::fw1394 {

enum class HeadModel { ZQ31, ZQ36 };

// CSR offsets (from 0xFFFFF0000000) of the head's spaces.
constexpr uint32_t kHeadRomBase = 0x400;
constexpr uint32_t kHeadCommandBase = 0xF00000;
constexpr uint32_t kHeadAdvancedBase = 0xF20000;
constexpr uint32_t kHeadVendorBase = 0x5000000;
constexpr uint32_t kHeadFormat7Base = 0xF10000;  // mode n at + n * 0x100
constexpr uint32_t kHeadFormat7Stride = 0x100;
constexpr uint64_t kCsrSpaceBase = 0xFFFFF0000000ull;

struct HeadOptions {
  HeadModel model = HeadModel::ZQ31;
  uint64_t guid = 0;          // the serial number is its low 20 bits
  bool capable1394b = false;  // basic inquiry bit 23
  uint32_t versionWord20 = 0x010203;
  uint32_t versionWord24 = 0x040506;
};

// The frame pattern: the luma and chroma of the sensor pixel (x, y) in frame n.
ZQ_EXPORT uint8_t HeadPatternY(uint32_t x, uint32_t y, uint64_t frame);
ZQ_EXPORT uint8_t HeadPatternU(uint32_t x, uint32_t y, uint64_t frame);
ZQ_EXPORT uint8_t HeadPatternV(uint32_t x, uint32_t y, uint64_t frame);

class ZQ_EXPORT SimulatedCameraHead : public NodeResponder {
 public:
  explicit SimulatedCameraHead(const HeadOptions& options);
  ~SimulatedCameraHead() override;

  Answer Read(uint64_t address, uint8_t* data, uint32_t length) override;
  Answer Write(uint64_t address, const uint8_t* data, uint32_t length) override;
  int TalkingChannel() const override;
  void Talk(uint8_t* payload, uint32_t bytes, uint64_t sequence) override;

  const HeadOptions& Options() const { return options_; }
  uint32_t Serial() const { return static_cast<uint32_t>(options_.guid & 0xFFFFF); }
  int ModeCount() const;

  // --- Registers (host-order values by CSR offset) ---
  uint32_t Register(uint32_t csrOffset) const;
  void SetRegister(uint32_t csrOffset, uint32_t value);
  uint32_t Command(uint32_t offset) const { return Register(kHeadCommandBase + offset); }
  uint32_t Advanced(uint32_t offset) const { return Register(kHeadAdvancedBase + offset); }
  uint32_t Format7(int mode, uint32_t offset) const {
    return Register(kHeadFormat7Base + static_cast<uint32_t>(mode) * kHeadFormat7Stride + offset);
  }
  float CommandFloat(uint32_t offset) const;
  float AdvancedFloat(uint32_t offset) const;
  // Power-on values of every register (the ROM is kept).
  void ResetRegisters();

  // --- ROM ---
  // Replaces one ROM quadlet; the ROM image as a whole (for random images).
  void PokeRom(uint32_t csrOffset, uint32_t value);
  void SetRomImage(const std::vector<uint32_t>& quadletsFrom0x400);
  // A vendor text leaf announcing `quadlets` text quadlets (more than the text: filled with 'A').
  void SetVendorLeafLength(uint32_t quadlets);
  // Offsets of the ROM's directories (for tests that break them).
  static constexpr uint32_t kUnitDirectory = 0x450;
  static constexpr uint32_t kUnitDependentDirectory = 0x460;
  static constexpr uint32_t kVendorLeaf = 0x480;
  static constexpr uint32_t kModelLeaf = 0x600;
  static constexpr uint32_t kUniqueIdLeaf = 0x440;

  // --- Knobs ---
  void SetHandshakeReads(uint32_t reads);     // value-setting bit 30 clears after this many reads
  void SetErrorBits(bool flag1, bool flag2);  // value-setting bits 23 and 22 after a setting
  void SetOnePushReads(uint32_t reads);       // WHITE_BALANCE bit 26 clears after this many reads
  void SetOnePushResult(uint32_t red, uint32_t blue);
  void SetNeverFinishOnePush(bool never);
  void SetAeShutter(float seconds);        // advanced 0x930 as the AE has set it
  void SetFocusValue(uint32_t value);      // advanced 0x820
  void SetBusyAnswers(uint32_t count);     // the next accesses answer busy
  void SetTimeoutAnswers(uint32_t count);  // the next accesses answer a time-out
  void SetSilent(bool silent);             // reads never finish, writes time out
  // Reads (and writes) of these CSR offsets answer busy for ever.
  void FailRegister(uint32_t csrOffset, bool fail = true);
  // Reads of these CSR offsets never finish.
  void StallRegister(uint32_t csrOffset, bool stall = true);

  uint32_t ReadCount() const;
  uint32_t WriteCount() const;
  // Writes of one CSR offset seen so far.
  uint32_t WritesOf(uint32_t csrOffset) const;

 private:
  void BuildRomLocked();
  void PowerOnLocked();
  void RecomputeGeometryLocked(int mode);
  int CurrentModeLocked() const;
  bool ReadQuadletLocked(uint32_t offset, uint32_t* value);
  void WriteQuadletLocked(uint32_t offset, uint32_t value);

  HeadOptions options_;
  mutable std::mutex mutex_;
  std::map<uint32_t, uint32_t> rom_;
  std::map<uint32_t, uint32_t> registers_;
  uint32_t handshakeReads_ = 1;
  uint32_t handshakeLeft_ = 0;
  bool error1_ = false;
  bool error2_ = false;
  uint32_t onePushReads_ = 3;
  uint32_t onePushLeft_ = 0;
  bool onePushNever_ = false;
  uint32_t onePushRed_ = 210;
  uint32_t onePushBlue_ = 180;
  uint32_t busy_ = 0;
  uint32_t timeouts_ = 0;
  bool silent_ = false;
  std::set<uint32_t> failing_;
  std::set<uint32_t> stalled_;
  uint32_t reads_ = 0;
  uint32_t writes_ = 0;
  std::map<uint32_t, uint32_t> writesOf_;
};

}  // namespace zq::fw1394
