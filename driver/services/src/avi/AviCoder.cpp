/*
 * Writes uncompressed AVI files (CVCAVIR) and 'iyuv' AVI files (CVCAVIC) through AviRiffFile.
 * SetColorDepth and then SetFrameSize fix the layouts. The ring slot always holds a bottom-up
 * RGB24 frame, while the file frame is those rows (24 bits), grey samples (8 bits) or YUV 4:2:0
 * planes. Open builds the stream description from DescribeStream and creates the file. Write picks
 * a stream position from the frame's time, converts the slot with EncodeFrame and appends it, and
 * Close finishes the file. CVCAVIC replaces only DescribeStream, PrepareBuffers and EncodeFrame,
 * so the timing and file handling are shared.
 */
#include "services/AviCoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "../common/OutputFile.h"
#include "../common/RecordingClock.h"
#include "../common/YuvPlanes.h"
#include "AviRiffFile.h"

using zq::services::AviRiffFile;
using zq::services::AviStreamFormat;
using zq::services::FourCC;

// Without a SetFrameRate call the stream runs at 60 frames a second.
CVCAVIR::CVCAVIR() { m_frameRate = 60; }

CVCAVIR::~CVCAVIR() = default;

uint32_t CVCAVIR::SetColorDepth(uint32_t bits) {
  // Any depth other than 8 becomes 24. SetFrameSize computes the file frame size from this value,
  // so the depth must be set before the size.
  m_bits = bits == 8 ? 8 : 24;
  return m_bits;
}

uint32_t CVCAVIR::SetFrameSize(const FrameSize* size) {
  if (size == nullptr) return 0;
  // File rows are padded to whole 32-bit words: width 641 at 24 bits gives (15384 + 31) >> 5 = 481
  // words, or 1924 bytes; at 8 bits it gives 161 words, or 644 bytes.
  const uint64_t rowBytes = ((uint64_t{size->width} * m_bits + 31) >> 5) * 4;
  const uint64_t frameBytes = rowBytes * size->height;
  // The ring keeps RGB24 rows whatever the depth, so the returned slot size can exceed the file
  // frame size that is kept in m_frameBytes.
  const uint64_t ringBytes = zq::services::Rgb24RowBytes(size->width) * size->height;
  // A frame must fit the 32-bit sizes of the file and of the frame ring.
  if (ringBytes > 0xFFFFFFF0ull) return 0;
  m_width = size->width;
  m_height = size->height;
  m_frameBytes = static_cast<uint32_t>(frameBytes);
  return static_cast<uint32_t>(ringBytes);
}

CVCAVIR::StreamKind CVCAVIR::DescribeStream() const {
  return StreamKind{0, 0, static_cast<uint16_t>(m_bits), m_frameBytes, false};
}

const uint8_t* CVCAVIR::EncodeFrame(uint8_t* frame) {
  // At 24 bits the slot is already in the file's layout and is written as it is.
  if (m_bits != 8) return frame;
  // Grey samples in place: each destination row is shorter than its source row, so no sample is
  // overwritten before it is read.
  const uint64_t sourceRow = zq::services::Rgb24RowBytes(m_width);
  // Grey rows are padded to 4 bytes: width 5 gives 8, and the memset below zeroes the 3 padding
  // bytes.
  const uint64_t destinationRow = (uint64_t{m_width} + 3) & ~3ull;
  for (uint32_t y = 0; y < m_height; ++y) {
    const uint8_t* pixel = frame + y * sourceRow;
    uint8_t* out = frame + y * destinationRow;
    for (uint32_t x = 0; x < m_width; ++x, pixel += 3) {
      // Integer luma with weights 29, 150 and 77 on the slot's blue, green and red bytes, which
      // sum to 256, plus 128 for rounding. White gives (256 x 255 + 128) >> 8 = 255.
      out[x] = static_cast<uint8_t>((150 * pixel[1] + 77 * pixel[2] + 29 * pixel[0] + 128) >> 8);
    }
    std::memset(out + m_width, 0, destinationRow - m_width);
  }
  return frame;
}

BOOL CVCAVIR::Open(const char* fileName) {
  m_error = 0;
  // Opening again without Close first finishes the file that was open.
  if (m_file && m_file->IsOpen()) Close();
  const std::string path = zq::services::FullOutputPath(fileName);
  if (path.empty()) {
    SetError(fileName == nullptr || fileName[0] == '\0' ? EINVAL : ENAMETOOLONG);
    return FALSE;
  }
  // SetFrameSize must have succeeded before Open.
  if (m_width == 0 || m_height == 0 || m_frameBytes == 0) {
    SetError(EINVAL);
    return FALSE;
  }
  if (!PrepareBuffers()) {
    SetError(ENOMEM);
    return FALSE;
  }
  // The RIFF file object is made once and reused for every later file.
  if (!m_file) {
    m_file.reset(new (std::nothrow) AviRiffFile);
    if (!m_file) {
      SetError(ENOMEM);
      return FALSE;
    }
  }
  const StreamKind kind = DescribeStream();
  AviStreamFormat format;
  format.width = m_width;
  format.height = m_height;
  format.frameRate = m_frameRate;
  format.handler = kind.handler;
  format.compression = kind.compression;
  format.bitCount = kind.bitCount;
  format.imageBytes = kind.imageBytes;
  // Only an 8-bit AVIR stream gets a grey palette; CVCAVIC reports 12 bits and gets none.
  format.greyPalette = kind.bitCount == 8;
  format.compressed = kind.compressed;
  const int error = m_file->Create(path, format);
  if (error != 0) {
    SetError(static_cast<uint32_t>(error));
    return FALSE;
  }
  std::snprintf(m_fileName, sizeof m_fileName, "%s", path.c_str());
  m_framesWritten = 0;
  m_frameIndex = 0;
  // Both times start at now; Write replaces the start with the time of the first frame.
  m_startTime = m_currentTime = zq::services::RecordingNowMs();
  return TRUE;
}

BOOL CVCAVIR::Write(void* frame) {
  if (!m_file || !m_file->IsOpen() || frame == nullptr) return FALSE;
  // Positions count from the first frame's time, not from Open, so a delay before the first frame
  // leaves no empty positions.
  if (m_framesWritten == 0) m_startTime = m_currentTime;
  // The position from the frame's time; never at or before the previous frame.
  const uint64_t fromTime = uint64_t{static_cast<uint32_t>(m_currentTime - m_startTime)} * m_frameRate / 1000;
  const uint64_t next = m_framesWritten == 0 ? 0 : uint64_t{m_frameIndex} + 1;
  const uint64_t position = std::max(next, fromTime);
  if (position > 0xFFFFFFFFull) {
    SetError(EFBIG);
    return FALSE;
  }
  m_frameIndex = static_cast<uint32_t>(position);
  const uint8_t* bytes = EncodeFrame(static_cast<uint8_t*>(frame));
  // The byte count comes from DescribeStream, so CVCAVIC writes the plane size and not the RGB
  // slot size.
  const int error = m_file->WriteFrame(m_frameIndex, bytes, DescribeStream().imageBytes);
  if (error != 0) {
    SetError(static_cast<uint32_t>(error));
    return FALSE;
  }
  ++m_framesWritten;
  return TRUE;
}

BOOL CVCAVIR::Close() {
  if (!m_file || !m_file->IsOpen()) return FALSE;
  // The index is reset even when Finish fails, because Finish closes the descriptor in either
  // case.
  m_frameIndex = 0;
  const int error = m_file->Finish();
  if (error != 0) {
    SetError(static_cast<uint32_t>(error));
    return FALSE;
  }
  return TRUE;
}

uint32_t CVCAVIR::GetFileSizeEstimate() {
  if (m_framesWritten == 0) return 0;
  // Frame data, 24 bytes of chunk header and index entry per stream position, 4104 bytes of
  // headers, rounded up to 512.
  const uint32_t positions = (m_currentTime - m_startTime) * m_frameRate / 1000;
  // The arithmetic is 32-bit. 4615 is 4104 + 511, so the mask rounds up to 512: 10 frames of
  // 921600 bytes over 1000 ms at 60 fps give 9222055, which becomes 9221632.
  return (m_framesWritten * m_frameBytes + positions * 24 + 4615) & ~0x1FFu;
}

CVCAVIC::CVCAVIC() = default;

CVCAVIC::~CVCAVIC() = default;

CVCAVIR::StreamKind CVCAVIC::DescribeStream() const {
  const uint64_t bytes = zq::services::YuvPlanesBytes(m_width, m_height);
  return StreamKind{FourCC('i', 'y', 'u', 'v'), FourCC('I', 'Y', 'U', 'V'), 12, static_cast<uint32_t>(bytes), true};
}

bool CVCAVIC::PrepareBuffers() {
  const uint64_t bytes = zq::services::YuvPlanesBytes(m_width, m_height);
  // Planes larger than this make Open fail with ENOMEM.
  if (bytes > 0xFFFFFFF0ull) return false;
  // The planes are kept while the size stays the same; a new size replaces them.
  if (m_planes && m_planeBytes == bytes) return true;
  m_planes.reset(new (std::nothrow) uint8_t[bytes]);
  m_planeBytes = m_planes ? static_cast<uint32_t>(bytes) : 0;
  return m_planes != nullptr;
}

const uint8_t* CVCAVIC::EncodeFrame(uint8_t* frame) {
  // The ring holds the picture bottom row first; the planes run top to bottom.
  const auto rowBytes = static_cast<ptrdiff_t>(zq::services::Rgb24RowBytes(m_width));
  // Starting at the last stored row with a negative stride gives the converter the picture top row
  // first.
  const uint8_t* topRow = frame + rowBytes * (static_cast<ptrdiff_t>(m_height) - 1);
  zq::services::ConvertRgb24ToYuvPlanes(topRow, -rowBytes, m_width, m_height, m_planes.get());
  // At 8 bits the chroma planes are made neutral, so the colour stream shows a grey picture.
  if (m_bits == 8) zq::services::NeutraliseChroma(m_planes.get(), m_width, m_height);
  return m_planes.get();
}
