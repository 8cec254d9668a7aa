#pragma once
// The camera models that the create function knows, and the hooks through which each camera
// generation plugs its classes in.
//
// The model table (prefix, frame-buffer size, how the object is started) is fixed data. A
// generation registers a factory for each of its models; until it does, a model cannot be
// created (the create function reports (5, 1001), as for a failed construction) and the
// enumeration does not probe that generation.
//
// A generation registers from a static initialiser in one of its own sources, for example
//   CCameraCore* MakeZQ11(uint32_t bytes) { return new CCameraZQ11(bytes); }
//   const CameraModelHooks kPrevious = RegisterCameraModel(CameraModel::ZQ11, {&MakeZQ11});
// and the CIF3 and FireWire generations also register their enumeration probe and SDK services.
//
// Threads: generations register from static initialisers of the driver library (before any
// application call) or from tests while no camera call runs; lookups run on the application's
// thread. The hooks are process-wide.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

class CCameraCore;

enum class CameraModel : int32_t {
  ZQ10,
  ZQ40,
  ZQ11,
  ZQ12,
  ZQ31,  // FireWire
  ZQ36,  // FireWire
  ZQ13,
  ZQ20,
  CIF3Board,  // a CIF3 capture board without a head ("PCIF3")
  Count,
};

// How a new object is started.
enum class CameraStart : int32_t {
  InitializeCamera,  // InitializeCamera(board index, null, option)
  InitializeBoard,   // InitializeBoard(board index, null)
};

struct CameraModelRow {
  const char* prefix;  // the camera name begins with it
  CameraModel model;
  uint32_t frameBufferBytes;  // handed to the constructor (0 for the FireWire models)
  bool fireWire;              // opened by name before the one-camera test
  CameraStart start;
};

// The model table in match order, and the first row whose prefix begins name (nullptr when
// none, or for a null name).
ZQ_EXPORT const CameraModelRow* CameraModelTable(size_t* count);
ZQ_EXPORT const CameraModelRow* MatchCameraModel(const char* name);
// Board index of a camera name: the value of its last character minus 1, clamped to 0..9 (a
// character that is not a digit counts as 0).
ZQ_EXPORT int32_t BoardIndexFromCameraName(const char* name);

// Constructs a camera object of the model with the row's frame-buffer size; null (or an
// exception) when it cannot.
using CameraFactory = CCameraCore* (*)(uint32_t frameBufferBytes);
// FireWire models: connects the new object to the named camera; nonzero on success.
using CameraOpen = int (*)(CCameraCore* camera, const char* name, int mode);

struct CameraModelHooks {
  CameraFactory create = nullptr;
  CameraOpen open = nullptr;  // FireWire models only
};

// Registers the hooks of a model and returns the ones they replace (tests restore them).
ZQ_EXPORT CameraModelHooks RegisterCameraModel(CameraModel model, CameraModelHooks hooks);
ZQ_EXPORT CameraModelHooks GetCameraModelHooks(CameraModel model);

// The CIF3 generation's enumeration probe for board index, in head mode (a camera name) or
// board mode (a "PCIF3:%ld" board name): writes a name of at most size bytes into text.
enum class CameraProbeResult : int32_t {
  NotFound = 0,
  Found = 1,
  CannotCreate = -1,  // the probe object could not be made
};
using Cif3EnumerationProbe = CameraProbeResult (*)(bool boardMode, uint32_t boardIndex, char* text, size_t size);
ZQ_EXPORT Cif3EnumerationProbe RegisterCif3EnumerationProbe(Cif3EnumerationProbe probe);

// The FireWire generation's start, end and enumeration (CAM_InitializeSDK, CAM_TerminateSDK,
// CAM_Enum1394CameraEx). Without a generation: start answers 0 (no 1394 adapter), end 1, and
// the enumeration finds nothing.
struct FireWireServices {
  int (*initialize)() = nullptr;
  int (*terminate)() = nullptr;
  int (*enumerate)(int mode, char** names, int count, int size) = nullptr;
};
ZQ_EXPORT FireWireServices RegisterFireWireServices(FireWireServices services);

// Process-wide state of the function interface, for tests: the current camera object is
// forgotten (not deleted) and the global error pair goes back to (0, 1000).
ZQ_EXPORT void ResetCameraApiForTests();
// The current camera object (null when none).
ZQ_EXPORT CCameraCore* CurrentCamera();
