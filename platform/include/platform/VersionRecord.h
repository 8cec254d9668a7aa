#pragma once
// Version records compiled into each library and program, read back from the file the way the
// system read version resources. A record is a text block inside the file, found by its marker,
// so the reader never loads the file:
//   <marker>block=040904B0\nFileVersion=1, 0, 0, 1\nPrivateBuild=0\n...block=000004B0\n...<end marker>
// A record may hold several language blocks, each started by a "block=" line.
//
// Threads: ReadVersionResource may be called from any thread; a VersionResource is a plain value
// (one writer, or any number of readers).
#include <map>
#include <optional>
#include <string>

#include "platform/Export.h"

#define ZQ_VERSION_RECORD_BEGIN "\x01ZQ-VERSION-RECORD\x01"
#define ZQ_VERSION_RECORD_END "\x01ZQ-VERSION-END\x01"

// The values of one language block of a record.
// The product version is the file version unless a library states its own.
#define ZQ_VERSION_RECORD_VALUES(name, description, fileVersion, privateBuild) \
  ZQ_VERSION_RECORD_PRODUCT_VALUES(name, description, fileVersion, fileVersion, privateBuild)
#define ZQ_VERSION_RECORD_PRODUCT_VALUES(name, description, fileVersion, productVersion, privateBuild) \
  "FileVersion=" fileVersion "\nProductVersion=" productVersion "\nPrivateBuild=" privateBuild "\nInternalName=" name \
  "\nFileDescription=" description "\n"

// Places the version record of this library into its file. Use once per library or program.
// The record holds the same values in the English (US) block and the language-neutral block,
// so a query by either finds them.
#define ZQ_VERSION_RECORD(name, description, fileVersion, privateBuild) \
  ZQ_VERSION_RECORD_WITH_PRODUCT(name, description, fileVersion, fileVersion, privateBuild)
// As ZQ_VERSION_RECORD, with a product version of the library's own.
#define ZQ_VERSION_RECORD_WITH_PRODUCT(name, description, fileVersion, productVersion, privateBuild) \
  extern "C" __attribute__((used, visibility("hidden"))) const char zq_version_record[] = \
      ZQ_VERSION_RECORD_BEGIN "block=040904B0\n" ZQ_VERSION_RECORD_PRODUCT_VALUES( \
          name, description, fileVersion, productVersion, \
          privateBuild) "block=000004B0\n" ZQ_VERSION_RECORD_PRODUCT_VALUES(name, description, fileVersion, \
                                                                            productVersion, privateBuild) \
          ZQ_VERSION_RECORD_END

namespace zq::platform {

class ZQ_EXPORT VersionResource {
 public:
  // Values by language block ("040904B0", "000004B0", ...) and key.
  std::map<std::string, std::map<std::string, std::string>> blocks;

  // Looks up "\StringFileInfo\<block>\<key>" (either slash, any case); nullopt when absent.
  std::optional<std::string> Query(const std::string& subBlock) const;
  // Parses the text between the markers (markers included is also accepted), replacing blocks;
  // false when malformed (a line that is not key=value, a value before the first block, a block
  // id that is not 8 hex digits, or no block at all), and blocks is left as it was.
  bool Parse(const std::string& text);
  // The text of a record as it is stored in a file (for tests that build files).
  std::string Format() const;
};

// Finds fileName by the version API's search rules (as given when it has a folder; else the
// current directory, the folder of the running program, then the loaded libraries by file name),
// and reads its record. False when the file is not found or holds no record.
ZQ_EXPORT bool ReadVersionResource(const std::string& fileName, VersionResource& out);

}  // namespace zq::platform
