// Auto pause: the automatic exposure holds still while the picture moves. Movement is measured
// as the change of block luminances between two frames.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "ae/AutoExposureState.h"
#include "parts/ExposureController.h"
#include "platform/Clock.h"

using zq::parts::ae::State;

namespace {

// Frames whose movement is ignored after a change of the live-view condition or a sudden
// brightening.
constexpr int32_t kSettleFrames = 16;
// A deadline further ahead than this is pulled in to now.
constexpr uint32_t kLongestPauseMs = 5000;

// Modes 5, 6, 11 and 12 use scaled pause parameters.
bool IsScaledPauseMode(int32_t mode) { return mode == 5 || mode == 6 || mode == 11 || mode == 12; }

}  // namespace

void CExposureControllerZQ::GetAutoParamForAEMode(int32_t mode, int32_t* brightLevel,
                                                  int32_t* movementThreshold) const {
  // Other modes leave both values alone. Example: a bright level of 200 becomes 43 (200 × 0.217)
  // and a threshold of 1000 becomes 700.
  if (!IsScaledPauseMode(mode)) return;
  *brightLevel = static_cast<int32_t>(*brightLevel * 0.217);
  *movementThreshold = static_cast<int32_t>(*movementThreshold * 0.7);
}

void CExposureControllerZQ::EnsureMovementBuffers(size_t count, bool* remade) {
  auto& movement = State().movement;
  *remade = movement.firstUse || m_blocks[0] == nullptr || m_blocks[1] == nullptr || m_blockCount != count;
  if (!*remade) return;
  m_blocks[0].reset(new (std::nothrow) int32_t[count]());
  m_blocks[1].reset(new (std::nothrow) int32_t[count]());
  // If either allocation fails the block count is 0, and DetectMovement returns 0.
  m_blockCount = (m_blocks[0] != nullptr && m_blocks[1] != nullptr) ? count : 0;
}

int CExposureControllerZQ::DetectMovement(bool reset, const unsigned char* image, int width, int height,
                                          int32_t blockSize, int32_t levelDivisor, int32_t brightLevel,
                                          int64_t* difference, int32_t* brightBlocks) {
  *difference = 0;
  *brightBlocks = 0;
  if (image == nullptr || width <= 0 || height <= 0) return 0;
  // Example: width 640, reference width 640 and block size 8 give blocks of 8 pixels.
  const int32_t n = static_cast<int32_t>(width / m_movementReferenceWidth * blockSize);
  if (n <= 0 || levelDivisor < 1) return 0;
  // One byte-order reading per pixel format: 1 for 32-bit pixels, 2 for 16-bit ones.
  const int32_t pixelStep = m_pixelStep;
  if (pixelStep != 1 && pixelStep != 2) return 0;

  auto& movement = State().movement;
  // The +1 gives partial blocks at the right and bottom a slot: 640 / 8 + 1 = 81 columns.
  const size_t columns = static_cast<size_t>(width / n) + 1;
  const size_t rows = static_cast<size_t>(height / n) + 1;
  bool remade = movement.width != width || movement.height != height;
  if (remade) movement.firstUse = true;
  EnsureMovementBuffers(columns * rows, &remade);
  if (m_blockCount == 0) return 0;
  movement.width = width;
  movement.height = height;
  // The buffers alternate: this frame's levels go into one while the other still holds the last
  // frame's.
  movement.current = 1 - movement.current;
  int32_t* current = m_blocks[movement.current].get();
  const int32_t* previous = m_blocks[1 - movement.current].get();

  const int64_t pixels = static_cast<int64_t>(width) * height;
  int64_t sumOfChanges = 0;
  int32_t bright = 0;
  for (int32_t row = 0; row < height; row += n) {
    for (int32_t column = 0; column < width; column += n) {
      // The n pixels that follow the block's first pixel in memory (a block at the right edge
      // goes on into the next line); the last blocks count the pixels that exist.
      const int64_t start = static_cast<int64_t>(row) * width + column;
      const int64_t end = std::min<int64_t>(start + n, pixels);
      int64_t sum = 0;
      for (int64_t p = start; p < end; ++p) {
        if (pixelStep == 1) {
          const unsigned char* px = image + p * 4;
          // A 32-bit pixel contributes the truncated mean of its bytes 0 to 2, each weighted
          // 0.333.
          sum += static_cast<int64_t>(0.333 * px[0] + 0.333 * px[1] + 0.333 * px[2]);
        } else {
          // A 16-bit pixel contributes only its high byte.
          sum += image[p * 2 + 1];
        }
      }
      // end is always past start because start lies inside the frame, so this never divides by
      // zero.
      const int64_t average = sum / (end - start);
      if (average > brightLevel) ++bright;
      const int32_t level = static_cast<int32_t>(average / levelDivisor);
      const size_t block = static_cast<size_t>(row / n) * columns + static_cast<size_t>(column / n);
      // The changes are summed with their signs, so one block rising by 3 and another falling by 3
      // give 0.
      sumOfChanges += previous[block] - level;
      current[block] = level;
    }
  }
  *difference = (reset || remade) ? 0 : sumOfChanges;
  *brightBlocks = bright;
  movement.firstUse = false;
  return 1;
}

int CExposureControllerZQ::CheckAutoPause(const unsigned char* image, int width, int height) {
  auto& pause = State().pause;
  // The wait count keeps the larger of its remaining frames and the model's wait count for this
  // frame.
  pause.waitCount = std::max(pause.waitCount, GetAutoPauseWaitCount(width, height));
  int32_t brightLevel = m_aeParams[zq::parts::kAeBrightLevel].load();
  int32_t movementThreshold = m_aeParams[zq::parts::kAeMovementThreshold].load();
  GetAutoParamForAEMode(m_mode.load(), &brightLevel, &movementThreshold);
  const int32_t blockSize = m_aeParams[zq::parts::kAeBlockSize].load();
  int64_t difference = 0;
  int32_t brightBlocks = 0;
  // While frames are waiting, movement is measured only to refresh the stored levels.
  DetectMovement(pause.waitCount > 0, image, width, height, blockSize, m_aeParams[zq::parts::kAeLevelDivisor].load(),
                 brightLevel, &difference, &brightBlocks);
  // A waiting frame uses up one count and is never paused.
  if (pause.waitCount >= 1) {
    --pause.waitCount;
    return 0;
  }
  const uint32_t now = zq::platform::GetTickCount();
  const int64_t movement = std::llabs(difference);
  if (movement > m_aeParams[zq::parts::kAeLargeMovementThreshold].load()) {
    // Large movement with many bright blocks is a sudden brightening: the deadline is put in the
    // past, and 16 settle frames ignore movement without pausing.
    if (brightBlocks > m_aeParams[zq::parts::kAeBrightBlockLimit].load()) {
      pause.deadline = now - 1;
      pause.waitCount = kSettleFrames;
      return 0;
    }
    // Otherwise the exposure pauses for the long pause time.
    pause.deadline = now + static_cast<uint32_t>(m_aeParams[zq::parts::kAeLongPauseMs].load());
  } else if (movement > movementThreshold) {
    // The block count uses the nominal block size rather than n: 640 × 480 with size 8 gives 4800
    // blocks, so more than 4320 bright blocks count as a brightening.
    const int64_t blocks = blockSize > 0 ? static_cast<int64_t>(width / blockSize) * (height / blockSize) : 0;
    if (brightBlocks > 0.9 * static_cast<double>(blocks)) {
      pause.deadline = now - 1;
      pause.waitCount = kSettleFrames;
      return 0;
    }
    pause.deadline = now + static_cast<uint32_t>(m_aeParams[zq::parts::kAeShortPauseMs].load());
  }
  // A deadline already passed, including the one set to now − 1, means no pause.
  if (now > pause.deadline) return 0;
  // A deadline more than 5000 ms ahead is pulled in to now: this frame is still paused, and the
  // next frame with a later tick is not.
  if (pause.deadline - now > kLongestPauseMs) pause.deadline = now;
  return 1;
}
