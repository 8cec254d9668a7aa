// CBrambelCameraObj: the current format, mode and frame rate, the geometry of the current video
// mode, and the transfer thread's start and stop (the frame buffer, the frame and quit events and
// a thread waiting on them). Called on the application's, initialisation and bus-reset threads.
#include <cstdlib>
#include <cstring>

#include "firewire/BrambelCameraObj.h"

namespace {
constexpr size_t kFrameBufferAlignment = 16;
// 0x7FFF sets every bit from 0x1 through 0x4000, so the mask selects every GeometryItem.
constexpr uint32_t kAllGeometry = 0x7FFF;

// Bits of the mask passed to ReadFormat7Geometry. Each bit refreshes its own fields of m_geometry;
// fields whose bit is clear keep their earlier values.
enum GeometryItem : uint32_t {
  kGeoMaxSize = 0x1,
  kGeoUnitSizeCopy = 0x2,
  kGeoUnits = 0x4,
  kGeoPosition = 0x10,
  kGeoSize = 0x20,
  kGeoBytesPerPacket = 0x40,
  kGeoPacketParameters = 0x80,
  kGeoPixelNumber = 0x100,
  kGeoTotalBytes = 0x200,
  kGeoFrameBytes = 0x400,
  kGeoPacketsPerFrame = 0x800,
  kGeoCodingQuadlet = 0x1000,
  kGeoCodingAndDepth = 0x2000,
  kGeoColourFilter = 0x4000,
};
}  // namespace

// The format goes into the register's top three bits (format << 29), so only 0 to 7 fit and
// anything larger is refused before any write; format 7 writes 0xE0000000. m_currentFormat changes
// only after the write succeeds, and GetVideoGeometry relies on it.
BOOL CBrambelCameraObj::WriteCurrentFormat(uint32_t format) {
  if (format > 7 || !WriteCommand(fwreg::kVideoFormat, format << 29)) return FALSE;
  m_currentFormat = static_cast<int32_t>(format);
  return TRUE;
}

// The register is read first and written only when its top three bits differ from the requested
// mode, so an unchanged mode costs no write. A failed read refuses the call even when the mode
// already matches. m_currentMode is updated whether or not a write was needed.
BOOL CBrambelCameraObj::WriteCurrentMode(uint32_t mode) {
  uint32_t current = 0;
  if (mode > 7 || !ReadCommand(fwreg::kVideoMode, &current)) return FALSE;
  if ((current >> 29) != mode && !WriteCommand(fwreg::kVideoMode, mode << 29)) return FALSE;
  m_currentMode = static_cast<int32_t>(mode);
  return TRUE;
}

// Same encoding as the format: the rate sits in the top three bits, values above 7 are refused,
// and m_currentFrameRate follows only a successful write.
BOOL CBrambelCameraObj::WriteCurrentFrameRate(uint32_t rate) {
  if (rate > 7 || !WriteCommand(fwreg::kFrameRate, rate << 29)) return FALSE;
  m_currentFrameRate = static_cast<int32_t>(rate);
  return TRUE;
}

// Every geometry item is refreshed, but only after WriteCurrentFormat has last succeeded with 7.
BOOL CBrambelCameraObj::GetVideoGeometry() {
  // The heads of this family are driven in Format 7 only.
  if (m_currentFormat != 7) return FALSE;
  return ReadFormat7Geometry(kAllGeometry);
}

// All three register blocks are read before any field changes, so a failed read returns FALSE with
// m_geometry untouched. Most registers pack two 16-bit values, high half first: head[0] =
// 0x05000400 gives maxWidth 1280 and maxHeight 1024.
BOOL CBrambelCameraObj::ReadFormat7Geometry(uint32_t mask) {
  uint32_t head[5] = {};     // 0x00 .. 0x10
  uint32_t packets[4] = {};  // 0x40 .. 0x4C
  uint32_t counts[3] = {};   // 0x34 .. 0x3C
  if (!ReadFormat7(0x00, head, 5) || !ReadFormat7(0x40, packets, 4) || !ReadFormat7(0x34, counts, 3)) return FALSE;
  FwVideoGeometry& g = m_geometry;
  if ((mask & kGeoMaxSize) != 0) {
    g.maxWidth = head[0] >> 16;
    g.maxHeight = head[0] & 0xFFFF;
    // The maximum less one unit: a maxWidth of 1280 with a unit width of 8 gives 1272.
    g.maxLessUnitWidth = g.maxWidth - (head[1] >> 16);
    g.maxLessUnitHeight = g.maxHeight - (head[1] & 0xFFFF);
  }
  if ((mask & kGeoUnitSizeCopy) != 0) g.unitSizeCopy = head[1];
  if ((mask & kGeoUnits) != 0) {
    g.unitWidth = head[1] >> 16;
    g.unitHeight = head[1] & 0xFFFF;
    g.unitPositionX = packets[3] >> 16;
    g.unitPositionY = packets[3] & 0xFFFF;
  }
  if ((mask & kGeoPosition) != 0) {
    g.left = head[2] >> 16;
    g.top = head[2] & 0xFFFF;
  }
  if ((mask & kGeoSize) != 0) {
    g.width = head[3] >> 16;
    g.height = head[3] & 0xFFFF;
  }
  if ((mask & kGeoBytesPerPacket) != 0) {
    g.bytesPerPacket = static_cast<uint16_t>(packets[1] >> 16);
    g.recommendedBytesPerPacket = static_cast<uint16_t>(packets[1]);
  }
  if ((mask & kGeoPacketParameters) != 0) {
    g.unitBytesPerPacket = static_cast<uint16_t>(packets[0] >> 16);
    g.maxBytesPerPacket = static_cast<uint16_t>(packets[0]);
  }
  if ((mask & kGeoPixelNumber) != 0) g.pixelCount = counts[0];
  if ((mask & kGeoTotalBytes) != 0) g.totalBytes = counts[2];
  if ((mask & kGeoPacketsPerFrame) != 0) g.packetsPerFrame = packets[2];
  // Uses bytesPerPacket and packetsPerFrame as they stand in m_geometry, so with their bits clear
  // it multiplies earlier values. It is widened before the multiply: 4096 bytes times 300 packets
  // gives 1,228,800.
  if ((mask & kGeoFrameBytes) != 0) g.frameBytes = uint32_t{g.bytesPerPacket} * g.packetsPerFrame;
  if ((mask & kGeoCodingQuadlet) != 0) g.colourCodingQuadlet = head[4];
  if ((mask & kGeoCodingAndDepth) != 0) {
    g.colourCodingId = static_cast<uint8_t>(head[4] >> 24);
    // These coding ids take depth 8 without a register read. Any other id reads the depth register
    // and uses its top byte.
    if (g.colourCodingId < 5 || g.colourCodingId == 9) {
      g.dataDepth = 8;
    } else {
      uint32_t depth = 0;
      // A failure here returns FALSE after the fields selected above are already written.
      if (!ReadFormat7(fwreg::kF7DataDepth, &depth)) return FALSE;
      g.dataDepth = static_cast<uint8_t>(depth >> 24);
      // For ids 6 and 8 the register's depth is divided by three, so a reading of 24 becomes 8.
      if (g.colourCodingId == 6 || g.colourCodingId == 8) g.dataDepth = static_cast<uint8_t>(g.dataDepth / 3);
    }
  }
  if ((mask & kGeoColourFilter) != 0 && !ReadFormat7(fwreg::kF7ColourFilter, &g.colourFilter)) return FALSE;
  return TRUE;
}

// Returns TRUE at once if a thread already exists. The buffer size comes from m_frameBufferBytes,
// which must be set before the call.
BOOL CBrambelCameraObj::StartTransferThread() {
  if (m_transferThread) return TRUE;
  m_frameBuffer = static_cast<uint8_t*>(std::aligned_alloc(kFrameBufferAlignment, m_frameBufferBytes));
  if (m_frameBuffer == nullptr) return FALSE;
  m_frameEvent = std::make_unique<zq::platform::Event>(false, false);
  m_quitEvent = std::make_unique<zq::platform::Event>(true, false);
  auto thread = std::make_unique<zq::platform::Thread>();
  // The lambda keeps raw event pointers. They stay valid because StopTransferThread joins the
  // thread before it resets the events.
  zq::platform::Event* events[2] = {m_quitEvent.get(), m_frameEvent.get()};
  // The wait holds the quit event too, so it needs no time-out to see a stop promptly.
  const bool started = thread->Start(
      [this, quit = events[0], frame = events[1]]() -> uint32_t {
        // The quit event is index 0, so a return of 0 ends the loop. Any other return, including
        // the frame event's index 1, runs OnFrameEvent.
        zq::platform::Event* wait[2] = {quit, frame};
        while (zq::platform::WaitForAny(wait, 2, zq::platform::kInfinite) != 0) OnFrameEvent();
        return 0;
      },
      false, zq::platform::ThreadPriority::Highest, "fw-transfer");
  // Failure undoes the events and the buffer, leaving m_transferThread null so a later call starts
  // from scratch.
  if (!started) {
    m_frameEvent.reset();
    m_quitEvent.reset();
    std::free(m_frameBuffer);
    m_frameBuffer = nullptr;
    return FALSE;
  }
  // The thread is stored only once it has started, so a non-null m_transferThread means a started
  // thread.
  m_transferThread = std::move(thread);
  return TRUE;
}

// The quit event is set before the join so the thread leaves its wait, and the events and buffer
// are freed only after the join. With no thread, only the resets and free run, and these do
// nothing on null.
void CBrambelCameraObj::StopTransferThread() {
  StopTransfer();
  if (m_transferThread) {
    m_quitEvent->Set();
    m_transferThread->Join();
    m_transferThread.reset();
  }
  m_frameEvent.reset();
  m_quitEvent.reset();
  std::free(m_frameBuffer);
  m_frameBuffer = nullptr;
  m_transferThreadStarted = 0;
}
