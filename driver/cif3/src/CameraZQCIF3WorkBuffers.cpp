// CCameraZQCIF3: the work buffers (IP buffers) the still development takes its memory from: the
// driver's blocks, made at initialisation, and the application's blocks, attached and detached
// through AttachSIAWorkBuffer and DetachSIAWorkBuffer.
//
// Threads: the application's thread (the IP buffer serialises its own operations).
#include <atomic>
#include <cstdint>

#include "cif3/CameraZQCIF3.h"
#include "driver/ImageInfo2.h"
#include "ipcommon/Plimmet.h"
#include "ipcommon/QelIPBuffer.h"
#include "services/RawProcMgr.h"

namespace {

// 115 MiB is 120,586,240 bytes, so the default of three blocks reserves 345 MiB.
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kDefaultBlockBytes = 115 * kMiB;
constexpr int32_t kDefaultBlockCount = 3;
// In caller mode the driver's own buffer gets a single 80 KiB block, and the application's blocks
// go into the second buffer.
constexpr uint64_t kCallerModeBlockBytes = 81920;
// The all-ones threshold is passed when no debug threshold is configured.
constexpr uint64_t kNoThreshold = ~uint64_t{0};

int32_t CreateLibraryIPBuffer(IQelIPBuffer** buffer) { return QelCreateIPBuffer(buffer); }

// The factory pointer is atomic so that a test can swap it while SetupWorkBuffers loads it.
std::atomic<CCameraZQCIF3::IPBufferFactory> g_ipBufferFactory{&CreateLibraryIPBuffer};

}  // namespace

// The buffer is a reference-counted interface, so the owning pointers call Release rather than
// delete.
void CCameraZQCIF3::IPBufferRelease::operator()(IQelIPBuffer* buffer) const { buffer->Release(); }

CCameraZQCIF3::IPBufferFactory CCameraZQCIF3::SetIPBufferFactoryForTests(IPBufferFactory factory) {
  // The previous factory is returned so that a test can restore it; a null factory puts back the
  // library creator.
  return g_ipBufferFactory.exchange(factory != nullptr ? factory : &CreateLibraryIPBuffer);
}

int CCameraZQCIF3::SetupWorkBuffers(bool callerWorkBuffers) {
  IQelIPBuffer* buffer = nullptr;
  // If the factory fails or gives null, no error is set and setup goes on without the driver's
  // buffer.
  if (g_ipBufferFactory.load()(&buffer) >= 0 && buffer != nullptr) {
    m_workBuffer.reset(buffer);
    HRESULT result = S_OK;
    if (callerWorkBuffers) {
      result = buffer->AddBlock(kCallerModeBlockBytes, nullptr);
    } else {
      // The debug keys are cut to 32 bits. For example, size 200 and count 2 give two blocks of
      // 209,715,200 bytes. If either key is 0, the defaults apply.
      const uint64_t sizeMiB = static_cast<uint32_t>(ReadDebugKey("AttachWorkBufferSize"));
      const uint64_t count = static_cast<uint32_t>(ReadDebugKey("AttachWorkBufferCount"));
      const uint64_t threshold = static_cast<uint32_t>(ReadDebugKey("AttachWorkBufferThreshold"));
      const bool configured = sizeMiB != 0 && count != 0;
      const uint64_t blockBytes = configured ? sizeMiB * kMiB : kDefaultBlockBytes;
      const uint64_t blocks = configured ? count : kDefaultBlockCount;
      // Adding blocks stops at the first failing AddBlock, and that failure then skips the
      // threshold and activation.
      for (uint64_t i = 0; i < blocks && result >= 0; ++i) result = buffer->AddBlock(blockBytes, nullptr);
      if (result >= 0 && threshold != 0) result = buffer->SetThreshold(threshold);
      if (result >= 0) result = buffer->Activate();
    }
    // E_OUTOFMEMORY is reported as out of memory; any other negative HRESULT is reported as an
    // internal error.
    if (result == E_OUTOFMEMORY) return SetError(kCAM_OUT_OF_MEMORY), 0;
    if (result < 0) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  }
  if (callerWorkBuffers) {
    IQelIPBuffer* outside = nullptr;
    // The second buffer, which holds the application's blocks, is made only in caller mode. If it
    // cannot be made, setup gives 0.
    if (g_ipBufferFactory.load()(&outside) < 0 || outside == nullptr) return 0;
    m_outsideWorkBuffer.reset(outside);
  }
  return 1;
}

void CCameraZQCIF3::ReleaseWorkBuffers() {
  // The driver's blocks are removed before deactivation. The application's buffer is only
  // deactivated here, because its blocks are removed by a detach or by a failed attach.
  if (m_workBuffer != nullptr) {
    m_workBuffer->RemoveAll();
    m_workBuffer->Deactivate();
    m_workBuffer.reset();
  }
  if (m_outsideWorkBuffer != nullptr) {
    m_outsideWorkBuffer->Deactivate();
    m_outsideWorkBuffer.reset();
  }
}

int CCameraZQCIF3::AttachSIAWorkBuffer(int mode, uint64_t count, uint64_t* sizes, void** buffers) {
  if (!CheckFuncEnable(kFuncAttachSIAWorkBuffer) || !CheckSyncMode(mode)) return 0;
  if (m_outsideWorkBuffer == nullptr) return SetError(kCAM_FAILED_ATTACH_WORK_BUFFER), 0;
  if (count == 0 || sizes == nullptr || buffers == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // sizes and buffers must each hold count entries. A failing AddBlock removes every block in the
  // buffer, earlier attachments included, so no part of the failed set stays attached.
  for (uint64_t i = 0; i < count; ++i) {
    if (m_outsideWorkBuffer->AddBlock(sizes[i], buffers[i]) < 0) {
      m_outsideWorkBuffer->RemoveAll();
      return SetError(kCAM_FAILED_ATTACH_WORK_BUFFER), 0;
    }
  }
  if (m_outsideWorkBuffer->Activate() < 0) return SetError(kCAM_FAILED_ATTACH_WORK_BUFFER), 0;
  const uint64_t threshold = static_cast<uint32_t>(ReadDebugKey("AttachWorkBufferThreshold"));
  // A debug key of 0 means the all-ones threshold; any other value is passed on as read.
  m_outsideWorkBuffer->SetThreshold(threshold != 0 ? threshold : kNoThreshold);
  return 1;
}

int CCameraZQCIF3::DetachSIAWorkBuffer(int mode) {
  if (!CheckFuncEnable(kFuncDetachSIAWorkBuffer) || !CheckSyncMode(mode)) return 0;
  if (m_outsideWorkBuffer == nullptr) return SetError(kCAM_FAILED_DETACH_WORK_BUFFER), 0;
  // No image may live in the application's blocks any more.
  if (m_imageInfo2 != nullptr) m_imageInfo2->ReleaseImageParam();
  if (m_rawProcMgr != nullptr) m_rawProcMgr->ClearInputs();
  // If deactivation fails, the blocks stay attached.
  if (m_outsideWorkBuffer->Deactivate() < 0) return SetError(kCAM_FAILED_DETACH_WORK_BUFFER), 0;
  m_outsideWorkBuffer->RemoveAll();
  return 1;
}
