#pragma once
// CPlugin: loads one plug-in manager library at run time and forwards calls to its six entry
// points ("PluginConfig", "PluginSet", "PluginGet", "PluginHook", "PluginInit", "PluginExit",
// each taking (u32, u64, u64, u64); results are ignored). A library that cannot be loaded, or
// that lacks one of the six, leaves the object usable: its calls then do nothing.
//
// Only a regular file is loaded (a directory, device or missing file counts as a failed load),
// and the camera passes an absolute path beside the driver library, never one that depends on
// the current directory.
//
// Threads: no lock. Load / Unload / the destructor run while no frame is delivered (camera
// initialisation and deletion); Hook and Set run on the thread that completes frames.
#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Export.h"

// The record handed to PluginHook (code 1 live frame, code 2 still image). Valid only during the
// call.
#pragma pack(push, 8)
struct PLUGIN_IMAGE {
  void* data;                // first sample
  uint32_t width;            // pixels per row
  uint32_t height;           // rows
  uint32_t channels;         // samples per pixel
  uint32_t bytesPerChannel;  // 1 or 2
  uint32_t stride;           // bytes from one row to the next
  uint32_t bits;             // significant bits per sample
};
#pragma pack(pop)
static_assert(sizeof(PLUGIN_IMAGE) == 32);

class ZQ_EXPORT CPlugin {
 public:
  using EntryPoint = void (*)(uint32_t, uint64_t, uint64_t, uint64_t);

  enum Status : uint32_t {
    kStatusLoaded = 0,       // loaded, or never tried
    kStatusLoadFailed = 1,   // the library could not be loaded (or is not a regular file)
    kStatusNoPath = 2,       // null or empty path
    kStatusMissingEntry = 5  // one of the six entry points is missing
  };

  enum HookCode : uint32_t { kHookLiveFrame = 1, kHookStillImage = 2 };

  explicit CPlugin(const char* libraryPath);
  virtual ~CPlugin();
  CPlugin(const CPlugin&) = delete;
  CPlugin& operator=(const CPlugin&) = delete;

  // Unloads any library loaded before, then loads libraryPath; calls PluginInit(0,0,0,0) once all
  // six entry points are found. A library lacking one is freed again at once (after
  // PluginExit(0,0,0,0) when that one was found).
  bool Load(const char* libraryPath);
  // PluginExit(0,0,0,0) when resolved, then frees the library. Nothing without a library.
  void Unload();

  // Each forwards to its entry point with a library loaded and returns true; false otherwise.
  bool Hook(uint32_t code, void* data, uint64_t a, uint64_t b);
  bool Set(uint32_t a, uint64_t b, uint64_t c, uint64_t d);
  bool Init(uint32_t a, uint64_t b, uint64_t c, uint64_t d);
  bool Exit(uint32_t a, uint64_t b, uint64_t c, uint64_t d);

  bool IsLoaded() const { return library_.IsOpen(); }
  // Reason of the last failed load; a successful load leaves it unchanged.
  uint32_t GetStatus() const { return status_; }

 private:
  void ClearEntryPoints();

  zq::platform::DynamicLibrary library_;
  EntryPoint config_ = nullptr;
  EntryPoint set_ = nullptr;
  EntryPoint get_ = nullptr;
  EntryPoint hook_ = nullptr;
  EntryPoint init_ = nullptr;
  EntryPoint exit_ = nullptr;
  uint32_t status_ = kStatusLoaded;
};

// Where the camera loads its plug-in manager from: "Plugins/Yarrick64.so" in the folder of the
// driver library.
ZQ_EXPORT std::string DefaultPluginPath();
