// CIeee1394NodeTable (see NodeTable.h).
#include "firewire/NodeTable.h"

#include <algorithm>
#include <cstring>

#include "firewire/BrambelCameraObj.h"
#include "firewire/FrameConversion.h"
#include "firewire/ToskerCameraObj.h"
#include "platform/Clock.h"

namespace {

// Byte offsets into the node's CSR space; FwReadRegisterWithRetry adds them to kFwCsrBase before
// reading.
constexpr uint32_t kRomBusName = 0x404;
constexpr uint32_t kRomGuidLow = 0x410;
constexpr uint32_t kRomUnitEntry = 0x424;
// The unit directory's first two data quadlets must equal this value and fall inside the inclusive
// version range below, or FwReadUnitDirectory rejects the node.
constexpr uint32_t kUnitSpecIidc = 0x1200A02D;
constexpr uint32_t kUnitVersionFirst = 0x13000100;
constexpr uint32_t kUnitVersionLast = 0x13000102;
// Compared with the top byte of a directory entry, which holds the entry's key.
constexpr uint8_t kKeyVendorLeaf = 0x81;
constexpr uint8_t kKeyModelLeaf = 0x82;
// Total reads, not extra retries: at most three, so a node that keeps timing out costs three 200
// ms sleeps.
constexpr uint32_t kRetryAttempts = 3;
constexpr uint32_t kTimeoutRetryMs = 200;

// Turns an entry's low 24 bits, a quadlet count, into bytes relative to the entry's own offset;
// for example, 0x81000003 gives 12.
uint32_t Offset24(uint32_t value) { return (value & 0xFFFFFF) * 4; }

}  // namespace

// Reads count quadlets from a node on the local bus, with the node masked to 6 bits. Only busy and
// timeout results are retried; any other result ends the loop. After the last attempt the final
// busy or timeout result is returned as it stands.
K1394Result FwReadRegisterWithRetry(K1394AdapterHandle adapter, uint8_t node, uint32_t csrOffset, uint32_t* quadlets,
                                    uint8_t count, int swap) {
  K1394Result result = K1394_FAILURE;
  for (uint32_t attempt = 0; attempt < kRetryAttempts; ++attempt) {
    result = K1394ReadRegister(adapter, static_cast<uint16_t>(kFwLocalBus | (node & 0x3F)), kFwCsrBase + csrOffset,
                               uint32_t{count} * 4, quadlets, nullptr, nullptr);
    // Busy is retried at once, without the pause a timeout gets.
    if (result == K1394_BUSY) continue;
    if (result == K1394_TIMEOUT) {
      zq::platform::Sleep(kTimeoutRetryMs);
      continue;
    }
    break;
  }
  // Quadlets are swapped only on success and only for swap == 1; any other value leaves them in
  // bus order.
  if (result == K1394_SUCCESS && swap == 1) {
    for (uint8_t i = 0; i < count; ++i) quadlets[i] = SwapQuadlet(quadlets[i]);
  }
  return result;
}

// Follows the directory entry at entryOffset to its leaf. The leaf header's upper 16 bits give the
// leaf length in quadlets. Text starts at leaf + 12, past the header and two language quadlets.
// text must hold kFwTextBytes + 1 bytes.
BOOL FwReadRomLeafText(K1394AdapterHandle adapter, uint8_t node, uint32_t entryOffset, uint8_t key, char* text) {
  uint32_t entry = 0;
  if (FwReadRegisterWithRetry(adapter, node, entryOffset, &entry, 1, 1) != K1394_SUCCESS) return FALSE;
  if ((entry >> 24) != key) return FALSE;
  const uint32_t leaf = entryOffset + Offset24(entry);
  uint32_t header = 0;
  if (FwReadRegisterWithRetry(adapter, node, leaf, &header, 1, 1) != K1394_SUCCESS) return FALSE;
  const uint32_t announced = header >> 16;
  // Cleared before the early TRUE returns below, so a leaf without text yields an empty string.
  text[0] = '\0';
  // A leaf announcing fewer than its two language quadlets holds no text.
  if (announced < 2) return TRUE;
  // For example, an announced length of 5 gives 3 quadlets, which is 12 characters plus the
  // terminator; longer text is cut at kFwTextBytes.
  const uint32_t quadlets = std::min<uint32_t>(announced - 2, kFwTextBytes / 4);
  if (quadlets == 0) return TRUE;
  uint32_t words[kFwTextBytes / 4] = {};
  // Read unswapped and then copied byte for byte into text.
  if (FwReadRegisterWithRetry(adapter, node, leaf + 12, words, static_cast<uint8_t>(quadlets), 0) != K1394_SUCCESS) {
    return FALSE;
  }
  std::memcpy(text, words, quadlets * 4);
  // The terminator lands at most at text[kFwTextBytes], which is why the caller's buffer needs one
  // spare byte.
  text[quadlets * 4] = '\0';
  return TRUE;
}

// Follows the entry at kRomUnitEntry to the unit directory and checks its spec and version
// quadlets. It then resolves the third quadlet, relative to its own address unit + 12, into the
// unit-dependent directory. For example, with unit 0x430 and an entry count of 2, the result is
// 0x430 + 12 + 8 = 0x444. *unitDependent is written only on TRUE.
BOOL FwReadUnitDirectory(K1394AdapterHandle adapter, uint8_t node, uint32_t* unitDependent) {
  uint32_t value = 0;
  if (FwReadRegisterWithRetry(adapter, node, kRomUnitEntry, &value, 1, 1) != K1394_SUCCESS) return FALSE;
  const uint32_t unit = kRomUnitEntry + Offset24(value);
  uint32_t words[3] = {};
  if (FwReadRegisterWithRetry(adapter, node, unit + 4, words, 3, 1) != K1394_SUCCESS) return FALSE;
  if (words[0] != kUnitSpecIidc) return FALSE;
  if (words[1] < kUnitVersionFirst || words[1] > kUnitVersionLast) return FALSE;
  *unitDependent = unit + 12 + Offset24(words[2]);
  return TRUE;
}

CIeee1394NodeTable::CIeee1394NodeTable() { ClearNodeList(); }

CIeee1394NodeTable::~CIeee1394NodeTable() { Close(); }

// Every slot byte reads 0xFF until a scan writes it. Scans overwrite only the slots they fill, so
// entries past the found count keep older values.
void CIeee1394NodeTable::ClearNodeList() { std::memset(m_nodes, 0xFF, sizeof(m_nodes)); }

BOOL CIeee1394NodeTable::Open(uint32_t adapterNumber) {
  // A second Open on an open table fails instead of replacing the handle.
  if (m_adapter != nullptr) return FALSE;
  K1394AdapterHandle handle = nullptr;
  // Any answer but success fails: "already open" hands out a handle this table does not own.
  if (K1394OpenAdapter(adapterNumber, &handle) != K1394_SUCCESS) return FALSE;
  m_adapter = handle;
  // On failure Close releases the handle just taken, so a failed Open leaves the table closed.
  if (!ReadAdapterInfo()) {
    Close();
    return FALSE;
  }
  return TRUE;
}

// The own node ID must come first, because the speed query addresses the adapter's own node.
// Reading stops at the first failing query.
BOOL CIeee1394NodeTable::ReadAdapterInfo() {
  if (K1394GetAdapterGUID(m_adapter, &m_guid) != K1394_SUCCESS) return FALSE;
  if (K1394GetAdapterNodeID(m_adapter, &m_ownNodeId) != K1394_SUCCESS) return FALSE;
  if (K1394GetSpeed(m_adapter, static_cast<uint16_t>(kFwLocalBus | (m_ownNodeId & 0x3F)), &m_speedCode) !=
      K1394_SUCCESS) {
    return FALSE;
  }
  return K1394GetIRMNodeID(m_adapter, &m_managerNodeId) == K1394_SUCCESS ? TRUE : FALSE;
}

// Does nothing when closed. Camera threads are told to stop before the adapter goes.
// m_managerNodeId and m_nodes are not reset here.
void CIeee1394NodeTable::Close() {
  if (m_adapter == nullptr) return;
  for (CBrambelCameraObj* camera : m_cameras) {
    if (camera != nullptr) camera->DeleteCamera();
  }
  // Closing the adapter ends a register read that a camera's thread still waits for; the
  // objects, which wait for their threads, go after it.
  K1394CloseAdapter(m_adapter);
  for (CBrambelCameraObj*& camera : m_cameras) {
    delete camera;
    camera = nullptr;
  }
  m_adapter = nullptr;
  m_ownNodeId = 0;
  m_guid = 0;
  m_speedCode = 0;
}

// Lists every node flagged in the link-active mask, except the adapter itself, up to the node
// count and kSlots. For example, with 3 nodes, own ID 0 and a mask of 0b110, the result is {1, 2}
// with count 2. nodes, when given, must hold as many entries as can be found. m_matchCount is left
// unchanged.
BOOL CIeee1394NodeTable::ListNodes(int* count, uint8_t* nodes) {
  if (m_adapter == nullptr || count == nullptr) return FALSE;
  uint64_t active = 0;
  uint8_t linkCount = 0;
  uint8_t nodeCount = 0;
  if (K1394GetLinkActiveCount(m_adapter, &active, &linkCount) != K1394_SUCCESS) return FALSE;
  if (K1394GetNodeCount(m_adapter, &nodeCount) != K1394_SUCCESS) return FALSE;
  int found = 0;
  for (uint32_t j = 0; j < nodeCount && j < kSlots; ++j) {
    if (j == m_ownNodeId || (active & (1ull << j)) == 0) continue;
    if (nodes != nullptr) nodes[found] = static_cast<uint8_t>(j);
    m_nodes[found] = static_cast<uint8_t>(j);
    ++found;
  }
  *count = found;
  return TRUE;
}

K1394Result CIeee1394NodeTable::ReadNodeRegister(uint32_t csrOffset, uint8_t node, uint32_t* quadlets, uint8_t count,
                                                 int swap) {
  return FwReadRegisterWithRetry(m_adapter, node, csrOffset, quadlets, count, swap);
}

// The bus-name check comes first, so nodes without the expected ROM are skipped before any
// directory walk. Vendor may already be written when the model read fails.
BOOL CIeee1394NodeTable::ReadIdentity(uint8_t node, char* vendor, char* model) {
  if (vendor == nullptr || model == nullptr) return FALSE;
  uint32_t busName = 0;
  if (ReadNodeRegister(kRomBusName, node, &busName, 1, 1) != K1394_SUCCESS || busName != kFwRomBusName) return FALSE;
  uint32_t directory = 0;
  if (!FwReadUnitDirectory(m_adapter, node, &directory)) return FALSE;
  if (!FwReadRomLeafText(m_adapter, node, directory + 8, kKeyVendorLeaf, vendor)) return FALSE;
  return FwReadRomLeafText(m_adapter, node, directory + 12, kKeyModelLeaf, model);
}

// The serial is the low 20 bits of the GUID low quadlet; for example, 0x00123456 gives 0x23456,
// which is 144470.
BOOL CIeee1394NodeTable::ReadSerialNumber(uint8_t node, int* serial) {
  if (serial == nullptr) return FALSE;
  uint32_t busName = 0;
  if (ReadNodeRegister(kRomBusName, node, &busName, 1, 1) != K1394_SUCCESS || busName != kFwRomBusName) return FALSE;
  uint32_t low = 0;
  if (ReadNodeRegister(kRomGuidLow, node, &low, 1, 1) != K1394_SUCCESS) return FALSE;
  *serial = static_cast<int>(low & 0xFFFFF);
  return TRUE;
}

// This is a prefix match, because only strlen(vendor) and strlen(model) bytes are compared; for
// example, "AB" matches a node reporting "ABCD".
BOOL CIeee1394NodeTable::MatchesIdentity(uint8_t node, const char* vendor, const char* model) {
  char nodeVendor[kFwTextBytes + 1] = {};
  char nodeModel[kFwTextBytes + 1] = {};
  if (!ReadIdentity(node, nodeVendor, nodeModel)) return FALSE;
  return std::strncmp(nodeVendor, vendor, std::strlen(vendor)) == 0 &&
         std::strncmp(nodeModel, model, std::strlen(model)) == 0;
}

// Same walk as ListNodes, but it keeps only nodes whose ROM identity matches, in bus order. The
// resulting positions are the indexes CreateCameraObject takes. Each candidate costs several ROM
// reads with retries.
BOOL CIeee1394NodeTable::FindCameraNodes(const char* vendor, const char* model, int* count) {
  if (m_adapter == nullptr || vendor == nullptr || model == nullptr || count == nullptr) return FALSE;
  uint64_t active = 0;
  uint8_t linkCount = 0;
  uint8_t nodeCount = 0;
  if (K1394GetLinkActiveCount(m_adapter, &active, &linkCount) != K1394_SUCCESS) return FALSE;
  if (K1394GetNodeCount(m_adapter, &nodeCount) != K1394_SUCCESS) return FALSE;
  int found = 0;
  for (uint32_t j = 0; j < nodeCount && j < kSlots; ++j) {
    if (j == m_ownNodeId || (active & (1ull << j)) == 0) continue;
    if (!MatchesIdentity(static_cast<uint8_t>(j), vendor, model)) continue;
    m_nodes[found++] = static_cast<uint8_t>(j);
  }
  m_matchCount = static_cast<uint32_t>(found);
  *count = found;
  return TRUE;
}

// Returns the first active node matching both identity and serial. It leaves m_nodes and *node
// untouched when nothing matches.
BOOL CIeee1394NodeTable::FindCameraNode(const char* vendor, const char* model, int serial, uint8_t* node) {
  if (m_adapter == nullptr || vendor == nullptr || model == nullptr || node == nullptr) return FALSE;
  uint64_t active = 0;
  uint8_t linkCount = 0;
  uint8_t nodeCount = 0;
  if (K1394GetLinkActiveCount(m_adapter, &active, &linkCount) != K1394_SUCCESS) return FALSE;
  if (K1394GetNodeCount(m_adapter, &nodeCount) != K1394_SUCCESS) return FALSE;
  for (uint32_t j = 0; j < nodeCount && j < kSlots; ++j) {
    if (j == m_ownNodeId || (active & (1ull << j)) == 0) continue;
    const uint8_t candidate = static_cast<uint8_t>(j);
    int nodeSerial = -1;
    if (MatchesIdentity(candidate, vendor, model) && ReadSerialNumber(candidate, &nodeSerial) && nodeSerial == serial) {
      *node = candidate;
      return TRUE;
    }
  }
  return FALSE;
}

CBrambelCameraObj* CIeee1394NodeTable::GetCameraObject(uint32_t position) const {
  return position < kSlots ? m_cameras[position] : nullptr;
}

// position indexes m_nodes as the last scan stored it, and an occupied slot is refused. The
// manager node ID is re-read on each creation rather than taken from Open. legacyMode forces speed
// code 2. An unknown head type returns null without allocating.
CBrambelCameraObj* CIeee1394NodeTable::CreateCameraObject(uint32_t position, uint8_t headType, int legacyMode) {
  if (position >= kSlots || m_cameras[position] != nullptr || m_adapter == nullptr) return nullptr;
  const uint8_t node = m_nodes[position];
  if (K1394GetIRMNodeID(m_adapter, &m_managerNodeId) != K1394_SUCCESS) return nullptr;
  const uint8_t speed = legacyMode != 0 ? 2 : m_speedCode;
  CBrambelCameraObj* camera = nullptr;
  switch (headType) {
    case kFwHeadZq31:
    case kFwHeadZq31Alt:
      camera = new CBrambelCameraObj(m_adapter, node, speed, m_managerNodeId);
      break;
    case kFwHeadZq36:
      camera = new CToskerCameraObj(m_adapter, node, speed, m_managerNodeId);
      break;
    default:
      return nullptr;
  }
  // The table owns the object from here; Close or DeleteCameraObject frees it.
  m_cameras[position] = camera;
  if (!camera->ReadConfigRom()) {
    delete camera;
    m_cameras[position] = nullptr;
    return nullptr;
  }
  return camera;
}

// Only a pointer held in a slot is stopped and freed; any other pointer is ignored.
void CIeee1394NodeTable::DeleteCameraObject(CBrambelCameraObj* camera) {
  if (camera == nullptr) return;
  for (CBrambelCameraObj*& slot : m_cameras) {
    if (slot != camera) continue;
    slot->DeleteCamera();
    delete slot;
    slot = nullptr;
    return;
  }
}

BOOL CIeee1394NodeTable::RegisterBusResetCallback(K1394BusResetProc procedure, void* context) {
  return K1394NotifyBusResetComplete(m_adapter, procedure, context) == K1394_SUCCESS ? TRUE : FALSE;
}
