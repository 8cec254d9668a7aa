#pragma once
// CIeee1394NodeTable: one per opened 1394 adapter. It lists the nodes on the adapter's bus, reads
// each node's identity from its configuration ROM, finds the family's cameras and owns the camera
// objects created for them (one slot per position in the node list).
//
// Threads: the application's thread, and the bus-reset handling on the 1394 library's
// notification thread (ReadAdapterInfo, FindCameraNode); there is no lock.
#include <cstdint>

#include "ieee1394/K1394.h"
#include "platform/Export.h"
#include "platform/Types.h"

class CBrambelCameraObj;

// Head types a node table creates camera objects for.
enum FwHeadType : uint8_t { kFwHeadZq31 = 1, kFwHeadZq31Alt = 2, kFwHeadZq36 = 3 };

constexpr uint32_t kFwRomBusName = 0x31333934;  // "1394" at 0x404
constexpr uint64_t kFwCsrBase = 0xFFFFF0000000ull;
constexpr uint16_t kFwLocalBus = 0xFFC0;
constexpr uint32_t kFwTextBytes = 128;  // identity texts: 32 quadlets, plus a terminator

// Reads `count` quadlets at CSR offset `csrOffset` of `node`, with the retry rule: busy is tried
// again at once, a time-out after 200 ms, three attempts. swap = 1 turns them into host order.
ZQ_EXPORT K1394Result FwReadRegisterWithRetry(K1394AdapterHandle adapter, uint8_t node, uint32_t csrOffset,
                                              uint32_t* quadlets, uint8_t count, int swap);

// The text of the leaf that the ROM entry at entryOffset points to, when the entry has key `key`:
// at most 32 quadlets, read unswapped and terminated (text: kFwTextBytes + 1 bytes). A leaf
// announcing fewer than 2 quadlets gives an empty text.
ZQ_EXPORT BOOL FwReadRomLeafText(K1394AdapterHandle adapter, uint8_t node, uint32_t entryOffset, uint8_t key,
                                 char* text);
// Walks the root directory to the IIDC camera unit (specifier and version checked) and gives the
// offset of its unit-dependent directory.
ZQ_EXPORT BOOL FwReadUnitDirectory(K1394AdapterHandle adapter, uint8_t node, uint32_t* unitDependent);

class ZQ_EXPORT CIeee1394NodeTable {
 public:
  static constexpr int kSlots = 64;

  CIeee1394NodeTable();
  ~CIeee1394NodeTable();
  CIeee1394NodeTable(const CIeee1394NodeTable&) = delete;
  CIeee1394NodeTable& operator=(const CIeee1394NodeTable&) = delete;

  BOOL Open(uint32_t adapterNumber);
  BOOL ReadAdapterInfo();
  void Close();
  BOOL ListNodes(int* count, uint8_t* nodes);
  K1394Result ReadNodeRegister(uint32_t csrOffset, uint8_t node, uint32_t* quadlets, uint8_t count, int swap);
  // vendor and model: kFwTextBytes + 1 bytes each.
  BOOL ReadIdentity(uint8_t node, char* vendor, char* model);
  BOOL ReadSerialNumber(uint8_t node, int* serial);
  BOOL FindCameraNodes(const char* vendor, const char* model, int* count);
  BOOL FindCameraNode(const char* vendor, const char* model, int serial, uint8_t* node);
  CBrambelCameraObj* GetCameraObject(uint32_t position) const;
  CBrambelCameraObj* CreateCameraObject(uint32_t position, uint8_t headType, int legacyMode);
  void DeleteCameraObject(CBrambelCameraObj* camera);
  BOOL RegisterBusResetCallback(K1394BusResetProc procedure, void* context);

  K1394AdapterHandle Adapter() const { return m_adapter; }
  uint8_t OwnNodeId() const { return m_ownNodeId; }
  uint64_t Guid() const { return m_guid; }
  uint8_t SpeedCode() const { return m_speedCode; }
  uint8_t ManagerNodeId() const { return m_managerNodeId; }
  uint32_t MatchCount() const { return m_matchCount; }
  uint8_t NodeAt(uint32_t position) const { return position < kSlots ? m_nodes[position] : 0xFF; }

 private:
  BOOL MatchesIdentity(uint8_t node, const char* vendor, const char* model);
  void ClearNodeList();
  BOOL ReadLeafText(uint8_t node, uint32_t entryOffset, uint8_t key, char* text);

  K1394AdapterHandle m_adapter = nullptr;
  uint8_t m_ownNodeId = 255;
  uint64_t m_guid = 0;
  uint8_t m_speedCode = 0;
  uint8_t m_managerNodeId = 0;
  uint32_t m_matchCount = 0;
  uint8_t m_nodes[kSlots];
  CBrambelCameraObj* m_cameras[kSlots] = {};
};
