#pragma once
// The lookup behind every "first file matching a pattern" of the updaters ("TGM3*.mcs",
// "PDIP-PDIP3-2_????.RBF", a package file name): '*' matches any run of characters and '?' one
// character, letters without regard to case, as the updaters' platform matches file names. Of the
// regular files that match, the first in case-insensitive name order is found, and that file is the
// one the caller opens. The pattern may name a folder (Windows form allowed); wildcards apply to the
// file name only.
//
// Threads: any thread.
#include <string>
#include <string_view>

namespace zq::updaters {

// True when name matches pattern ('*', '?', ASCII letters case-insensitive).
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The path (folder of the pattern, then the file name found) of the first matching regular file,
// or "" when none matches.
std::string FindFirstMatchingFile(std::string_view pattern);

}  // namespace zq::updaters
