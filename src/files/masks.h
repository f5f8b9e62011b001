// Wildcard masks over names and paths.
#pragma once
#include <cstddef>

enum MaskMode : int {
    MatchNames = 0,         // name parts only
    MatchPath = 1,          // the paths must be equal
    MatchExactPath = 2,     // the whole name must be the mask
    MatchSubPath = 3,       // the mask's path is the start of the name's path
    MatchSubPathWild = 4,   // as 3, but an exact path when the mask has no wildcard
};

// '*' and '?', byte by byte; upper-cased by the user locale unless caseSensitive.
bool wildcardMatch(const char* mask, const char* name, bool caseSensitive);
// Never matches a name part that starts with "__zam_".
bool maskMatch(const char* mask, const char* name, int mode, bool caseSensitive);
// Name and each mask are stripped first; list order.
bool matchesAnyMask(const char* name, const char* const* masks, size_t count, int mode);
// Excluded when it matches an exclusion mask (mode 4), or when inclusion
// masks exist and it matches none of them.
bool isExcluded(const char* name, const char* const* excludeMasks, size_t excludeCount,
                const char* const* includeMasks, size_t includeCount);
