#pragma once
// Debug dump files named by the local time to the second. Two dumps within one second would
// share a name: the second one gets "_2" before its extension, the next "_3", and so on, so that
// no dump overwrites another. Each file is created exclusively, so two writers never share one.
//
// Thread-safe (no state of its own).
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/Export.h"

// The local time now, FALSE when it cannot be had.
ZQ_EXPORT bool DumpLocalTime(std::tm* out);

// Creates a new file for writing ("wb") under `name`, or under the first free of name_2.ext,
// name_3.ext, ... (the suffix goes before the last extension, or at the end without one).
// Null when none can be created; *usedName (when not null) receives the name that was created.
ZQ_EXPORT std::FILE* CreateDumpFile(const std::string& name, std::string* usedName = nullptr);
