#pragma once
// CModuleLoader: the driver's one way to reach the image-processing modules. A module is the
// library lib<Name>.so in the module folder (the driver library's own folder unless a folder is
// given); it is loaded at run time the first time it is asked for, once per process per file,
// and stays loaded (the modules keep OpenMP worker threads and process-wide state). A factory
// is bound by its exported name.
//
// Only a regular file is loaded: a directory, device, fifo or missing file counts as a missing
// module. A missing module or factory gives null; callers turn that into their own failure (the
// raw-processing manager's Initialize answers FALSE), the driver itself loads without modules.
//
// Tests point every default folder of the process at a folder of their own with
// SetFolderForTests, so that a camera's manager binds fixtures.
//
// Thread-safe: any thread may bind; the registry of loaded files is locked.
#include <string>

#include "modules/ModuleFactories.h"
#include "platform/Export.h"

class ZQ_EXPORT CModuleLoader {
 public:
  // The folder modules are loaded from by default, ending with '/': the test override when one is
  // set, else the folder of the driver library; "" when neither is known.
  static std::string DefaultFolder();

  // The exported symbol `factory` of lib<module>.so in `folder` ("" for DefaultFolder()), or null
  // when the file is not a regular file, cannot be loaded or lacks the symbol.
  static void* BindFactory(const std::string& folder, const char* module, const char* factory);

  // As BindFactory, with the full path of the library.
  static void* BindSymbol(const std::string& libraryPath, const char* symbol);

  // The factories the image processor of the CIF3 models calls itself, from the default folder:
  // the halation-rejection module (libPavvick.so) and the eight-colour module (libCorvale.so).
  // Null when the module or its factory is missing.
  static PFN_CreateHalationRejectionServiceInstance HalationRejectionFactory();
  static PFN_CorvaleCreateServiceInstance EightColourFactory();

  // Redirects DefaultFolder() for the whole process; "" removes the override.
  static void SetFolderForTests(const std::string& folder);
};
