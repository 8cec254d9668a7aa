#pragma once
// The fields of a firmware file name such as "TGM3-1_0102.mcs" (prefix "TGM3", kind "1", version
// "0102") or "PCICPU-PN_0105.mot" ("PCICPU", "PN", "0105"). A missing field is an empty string;
// a null name has no fields.
//
// Threads: any thread.
#include <string>

// The characters before the first '-' (the whole name without one), at most 99.
std::string GetNamePrefix(const char* fileName);
// The characters after the first '-' (not counting a '-' as the last character) up to the next
// '-' or '_' or the end, at most 99.
std::string GetNameKind(const char* fileName);
// The four characters after the first '_' (not counting a '_' as the last character), fewer when
// the name ends sooner.
std::string GetNameVersion(const char* fileName);
