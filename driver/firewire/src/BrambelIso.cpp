// CBrambelCameraObj: the isochronous transfer's start and stop (bandwidth and channel at the
// resource manager, the head's ISO channel and enable registers, the receive resource and its
// three queue buffers in the frame buffer). Called on the application's thread and the bus-reset
// thread; the stop takes the transfer lock, so it waits for a conversion in progress.
#include "firewire/BrambelCameraObj.h"

#include <cstdint>
#include <iterator>

namespace {
// Starts and stops isochronous reception. StartTransfer checks that three frame slots fit, claims
// bandwidth and then a channel from the resource manager, and programs the camera's ISO channel.
// It then allocates the receive resource, queues three slots, resets the frame counters and
// enables ISO last. Any failure calls ReleaseIsoResources, which undoes exactly what m_resource,
// m_channelHeld and m_bandwidth show as held. CollectFrame drains finished buffers, keeps the
// newest as m_currentFrame and requeues the rest. ConvertCurrentFrame converts that frame into the
// destination set by ArmDestination and records it as delivered.
constexpr uint32_t kClaim = 1, kRelease = 2;
constexpr uint32_t kReceiveResource = 2;
constexpr uint8_t kSpeedS400 = 2, kSpeedS800 = 3;
constexpr uint8_t kLastChannelS400 = 14, kLastChannelS800 = 62, kBroadcastChannel = 31;
constexpr uint32_t kIsoOn = 0x80000000u;
constexpr uint16_t kQueueTimeout = 30000;
constexpr int kQueueBuffers = 3;

// Bits a pixel of each IIDC colour coding id (0..10).
constexpr uint32_t kBitsPerPixel[] = {8, 12, 16, 24, 24, 16, 48, 16, 48, 8, 16};
}  // namespace

// Undoes the setup in reverse order. Each step runs only when its marker shows it held, so a
// second call or a call after a partial start releases nothing twice. The results of the release
// calls are ignored.
void CBrambelCameraObj::ReleaseIsoResources() {
  if (m_resource != nullptr) {
    K1394AbortWaitQueue(m_resource);
    K1394QueueBuffer* done = nullptr;
    while (K1394GetCompleteQueue(m_resource, &done) == K1394_SUCCESS) {
    }
    K1394FreeResource(m_resource);
    m_resource = nullptr;
  }
  if (m_channelHeld) {
    uint64_t available = 0;
    K1394ChannelAvailableIRM(m_adapter, kRelease, m_managerNodeId, uint64_t{1} << m_channel, &available);
    m_channelHeld = false;
  }
  if (m_bandwidth != 0) {
    uint32_t available = 0;
    K1394BandwidthAvailableIRM(m_adapter, kRelease, m_managerNodeId, m_bandwidth, m_cameraSpeed, &available);
    m_bandwidth = 0;
  }
  m_currentFrame = nullptr;
}

BOOL CBrambelCameraObj::StartTransfer() {
  // The transfer thread collects under this lock: it sees the resource whole or not at all.
  std::lock_guard transferLock(m_transferLock);
  const FwVideoGeometry& g = m_geometry;
  // Frame slots come from the head's registers: they must hold the image asked for, and three of
  // them must fit the frame buffer.
  const uint64_t imageBytes = g.colourCodingId < std::size(kBitsPerPixel)
                                  ? uint64_t{g.width} * g.height * kBitsPerPixel[g.colourCodingId] / 8
                                  : UINT64_MAX;
  // The geometry must equal the size asked for in SetVideoFormat. The 64-bit product keeps
  // frameBytes*3 from wrapping.
  if (m_frameBuffer == nullptr || g.width != static_cast<uint32_t>(m_askedWidth) ||
      g.height != static_cast<uint32_t>(m_askedHeight) || g.bytesPerPacket == 0 || g.frameBytes < imageBytes ||
      uint64_t{g.frameBytes} * kQueueBuffers > m_frameBufferBytes) {
    return Fail(kCAM_OUT_OF_MEMORY);
  }
  uint32_t available = 0;
  if (K1394BandwidthAvailableIRM(m_adapter, kClaim, m_managerNodeId, g.bytesPerPacket, m_cameraSpeed, &available) !=
      K1394_SUCCESS) {
    return Fail(kCAM_OUT_OF_MEMORY);
  }
  // m_bandwidth is recorded only after the claim succeeds, so the release returns exactly what was
  // claimed.
  m_bandwidth = g.bytesPerPacket;

  // At S400 channels 0..14 are tried, and at S800 channels 0..62 without 31. Any other speed
  // leaves lastChannel at -1, so no channel is held and the start fails. A taken channel moves the
  // search on; any other error ends it.
  int lastChannel = -1;
  if (m_cameraSpeed == kSpeedS400) lastChannel = kLastChannelS400;
  if (m_cameraSpeed == kSpeedS800) lastChannel = kLastChannelS800;
  for (int channel = 0; channel <= lastChannel && !m_channelHeld; ++channel) {
    if (m_cameraSpeed == kSpeedS800 && channel == kBroadcastChannel) continue;
    uint64_t channels = 0;
    const K1394Result result =
        K1394ChannelAvailableIRM(m_adapter, kClaim, m_managerNodeId, uint64_t{1} << channel, &channels);
    if (result == K1394_SUCCESS) {
      m_channel = static_cast<uint8_t>(channel);
      m_channelHeld = true;
    } else if (result != K1394_CHANNEL_TAKEN) {
      break;
    }
  }
  if (!m_channelHeld) {
    ReleaseIsoResources();
    return Fail(kCAM_OUT_OF_MEMORY);
  }

  uint32_t iso = 0;
  bool ok = ReadCommand(fwreg::kIsoChannel, &iso) != FALSE;
  if (ok) {
    // 1394b cameras take the channel in bits 8..13 and others in bits 28..31. For example, channel
    // 5 in 1394b mode sets 0x500.
    const uint32_t wanted = m_is1394b != 0 ? (iso & ~(0x3Fu << 8)) | (uint32_t{m_channel} << 8)
                                           : (iso & ~(0xFu << 28)) | (uint32_t{m_channel} << 28);
    ok = wanted == iso || WriteCommand(fwreg::kIsoChannel, wanted) != FALSE;
  }
  // The packet size is passed in quadlets, so 4096 bytes becomes 1024.
  ok = ok && K1394AllocateResource(m_adapter, kReceiveResource, m_channel, m_cameraSpeed, 1, g.bytesPerPacket / 4u,
                                   g.packetsPerFrame, reinterpret_cast<uint64_t>(m_frameEvent.get()),
                                   &m_resource) == K1394_SUCCESS;
  if (ok) {
    K1394QueueBuffer* buffers[kQueueBuffers];
    for (int i = 0; i < kQueueBuffers; ++i) {
      m_queue[i] = {};
      m_queue[i].value4 = 1;
      m_queue[i].value8 = kQueueTimeout;
      m_queue[i].value12 = 1;
      m_queue[i].value16 = 1;
      // Slot i starts i*frameBytes into the frame buffer; the check above keeps all three within
      // m_frameBufferBytes.
      m_queue[i].payload = m_frameBuffer + static_cast<size_t>(i) * g.frameBytes;
      buffers[i] = &m_queue[i];
    }
    ok = K1394SetWaitQueue(m_resource, buffers, kQueueBuffers) == K1394_SUCCESS;
  }
  if (!ok) {
    ReleaseIsoResources();
    return Fail(kCAM_OUT_OF_MEMORY);
  }
  {
    std::lock_guard lock(m_frameCounterLock);
    m_currentFrame = nullptr;
    // m_frameNumber starts ahead of m_lastDelivered, so the first frame collected counts as
    // undelivered.
    m_frameNumber = 1;
    m_lastDelivered = 0;
    m_completedCount = 0;
  }
  // ISO is enabled only after the buffers are queued.
  if (!WriteCommand(fwreg::kIsoEnable, kIsoOn)) {
    ReleaseIsoResources();
    return Fail(kCAM_CAMERA_ERROR);
  }
  return TRUE;
}

void CBrambelCameraObj::StopTransfer() {
  std::lock_guard lock(m_transferLock);
  // When nothing is held, the ISO enable register is left untouched.
  if (m_resource == nullptr && !m_channelHeld && m_bandwidth == 0) return;
  if (m_resource != nullptr) {
    K1394AbortWaitQueue(m_resource);
    K1394QueueBuffer* done = nullptr;
    while (K1394GetCompleteQueue(m_resource, &done) == K1394_SUCCESS) {
    }
  }
  WriteCommand(fwreg::kIsoEnable, 0);
  ReleaseIsoResources();
}

void CBrambelCameraObj::ArmDestination(uint8_t* destination) {
  std::lock_guard lock(m_transferLock);
  m_frameDestination = destination;
  m_destinationArmed = destination != nullptr ? 1 : 0;
}

BOOL CBrambelCameraObj::CollectFrame() {
  if (m_resource == nullptr) return FALSE;
  // At most the three queued buffers finish; a bound keeps this free of allocation.
  constexpr uint32_t kMaxTaken = 8;
  K1394QueueBuffer* taken[kMaxTaken + 1];
  uint32_t count = 0;
  K1394QueueBuffer* buffer = nullptr;
  // Buffers beyond kMaxTaken are still dequeued but are not listed, so they are never requeued.
  while (K1394GetCompleteQueue(m_resource, &buffer) == K1394_SUCCESS) {
    if (count < kMaxTaken) taken[count++] = buffer;
  }
  if (count == 0) return FALSE;
  K1394QueueBuffer* newest = taken[count - 1];
  // Only the newest buffer's status counts. A timeout sets m_frameFailed and requeues none of the
  // taken buffers.
  if (newest->status == static_cast<uint32_t>(K1394_TIMEOUT)) {
    m_frameFailed = true;
    return FALSE;
  }
  uint32_t requeue = count;  // every buffer taken goes back unless one becomes the current frame
  // The newest buffer becomes the current frame, and the older ones plus the previous current
  // frame go back. For example, with count 2 and a prior frame C, taken[0] and C are requeued. A
  // status that is neither success nor timeout requeues all count buffers.
  if (newest->status == K1394_SUCCESS) {
    std::lock_guard lock(m_frameCounterLock);
    m_completedCount += count;
    requeue = count - 1;
    if (m_currentFrame != nullptr && m_currentFrame != newest) taken[requeue++] = m_currentFrame;
    m_currentFrame = newest;
    ++m_frameNumber;
  }
  if (requeue != 0 && K1394SetWaitQueue(m_resource, taken, requeue) != K1394_SUCCESS) return FALSE;
  return m_destinationArmed.load() != 0 && m_frameDestination != nullptr && m_currentFrame != nullptr &&
         m_frameNumber != m_lastDelivered;
}

template <typename Convert>
BOOL CBrambelCameraObj::ConvertCurrentFrame(Convert convert) {
  // The lock is held through the conversion, so StopTransfer waits for it.
  std::lock_guard lock(m_transferLock);
  if (m_currentFrame == nullptr || m_frameDestination == nullptr) return FALSE;
  const BOOL done = convert(m_frameDestination, static_cast<const uint8_t*>(m_currentFrame->payload));
  // The frame is marked delivered and the destination disarmed even when the conversion returned
  // FALSE.
  m_deliveredDestination = m_frameDestination;
  m_lastDelivered = m_frameNumber;
  m_destinationArmed = 0;
  return done;
}

BOOL CBrambelCameraObj::ConvertFrameToRGB32() {
  return ConvertCurrentFrame([this](uint8_t* to, const uint8_t* from) {
    // While recording the live frame goes to the work buffer, from which ResizeFrame samples it.
    if (m_recording.load()) {
      // A missing work buffer fails the conversion, yet the frame still counts as delivered.
      if (m_workBuffer == nullptr) return FALSE;
      to = m_workBuffer;
    }
    return YuvToRgb32(m_table.get(), to, from, static_cast<int>(m_geometry.width), m_geometry.height, m_orientation);
  });
}

BOOL CBrambelCameraObj::ConvertFrameToRGB24() {
  return ConvertCurrentFrame([this](uint8_t* to, const uint8_t* from) {
    return YuvToRgb24(m_table.get(), to, from, m_geometry.width, m_geometry.height, m_orientation);
  });
}

BOOL CBrambelCameraObj::CopyFrameRGB24() {
  return ConvertCurrentFrame([this](uint8_t* to, const uint8_t* from) {
    return CopyRgb24Oriented(m_table.get(), to, from, static_cast<int>(m_geometry.width),
                             static_cast<int>(m_geometry.height), m_orientation);
  });
}
