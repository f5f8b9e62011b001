/*
 * Matches names against wildcard masks. matchFrom walks the mask and the name together; at a star
 * it tries each remaining name position for the rest of the mask, and FailedPairs caches the
 * failures when a mask has several stars. maskMatch first applies path rules chosen by MaskMode
 * and then matches the name parts. matchesAnyMask and isExcluded apply it to lists of masks,
 * case-insensitively, after cutting each path down with stripArchivedPath.
 */
#include "files/masks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/path_names.h"

namespace {

bool sameChar(char a, char b, bool caseSensitive) {
    return caseSensitive ? a == b : upperCaseChar(a) == upperCaseChar(b);
}

bool sameText(const char* a, const char* b, bool caseSensitive) {
    return caseSensitive ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

bool samePrefix(const char* a, const char* b, size_t n, bool caseSensitive) {
    return caseSensitive ? std::strncmp(a, b, n) == 0 : compareNoCaseN(a, b, n) == 0;
}

bool hasWildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// Remembers which (mask position, name position) pairs have already failed,
// so that a mask with several stars does not retry the same pairs again and
// again (without it "a*a*a*a*b" against a long name of a's takes exponential
// time). The result of a pair depends on nothing else.
class FailedPairs {
public:
    // One bit for each pair of positions, terminators included, indexed as maskOffset * nameSpan +
    // nameOffset. For mask "a*b" and name "aab" that is 4 * 4 = 16 bits in 3 bytes. If calloc
    // fails, bits_ stays null and the search runs without a cache.
    FailedPairs(const char* mask, const char* name)
        : mask_(mask), name_(name), nameSpan_(std::strlen(name) + 1) {
        size_t bits = (std::strlen(mask) + 1) * nameSpan_;
        bits_ = static_cast<uint8_t*>(std::calloc(bits / 8 + 1, 1));
    }
    ~FailedPairs() { std::free(bits_); }
    FailedPairs(const FailedPairs&) = delete;
    FailedPairs& operator=(const FailedPairs&) = delete;

    // Both pointers must lie within the mask and name passed to the constructor, or the index
    // falls outside the table.
    bool known(const char* mask, const char* name) const {
        if (bits_ == nullptr) return false;
        size_t i = index(mask, name);
        return (bits_[i / 8] >> (i % 8)) & 1;
    }
    void add(const char* mask, const char* name) {
        if (bits_ == nullptr) return;
        size_t i = index(mask, name);
        bits_[i / 8] = uint8_t(bits_[i / 8] | (1u << (i % 8)));
    }

private:
    size_t index(const char* mask, const char* name) const {
        return size_t(mask - mask_) * nameSpan_ + size_t(name - name_);
    }
    const char* mask_;
    const char* name_;
    size_t nameSpan_;
    uint8_t* bits_ = nullptr;  // no table: plain search, same result
};

// Returns whether the mask from this point matches all of the name from this point; the recursion
// happens only at '*'.
bool matchFrom(const char* mask, const char* name, bool caseSensitive, FailedPairs* failed) {
    for (;;) {
        char m = *mask;
        if (m == 0) return *name == 0;
        if (m == '?') {
            if (*name == 0) return false;
            mask++;
            name++;
            continue;
        }
        if (m == '*') {
            const char* rest = mask + 1;
            if (*rest == 0) return true;
            // A trailing "*.*" matches any rest, even one without a dot.
            if (rest[0] == '.' && rest[1] == '*' && rest[2] == 0) return true;
            // A trailing "*." matches a name with no dot, or one whose first dot is its last
            // character: "abc" and "abc." match, "a.b" does not.
            if (rest[0] == '.' && rest[1] == 0) {
                const char* dot = std::strchr(name, '.');
                return dot == nullptr || dot[1] == 0;
            }
            // When the rest starts with '.', the star first jumps to the name's first dot: "*.txt"
            // against "a.txt" compares "txt" with "txt". If the name has more dots, the search
            // goes on from that first dot.
            if (rest[0] == '.') {
                const char* dot = std::strchr(name, '.');
                if (dot != nullptr) {
                    name = dot;
                    // "*.ext" against a name with a single dot: compare the extensions.
                    if (!hasWildcard(rest + 1) && std::strchr(dot + 1, '.') == nullptr)
                        return sameText(rest + 1, dot + 1, caseSensitive);
                }
            }
            // The rest is tried from each name position before the terminator. Each failure is
            // recorded, so a later path that reaches the same pair skips it.
            for (const char* p = name; *p != 0; p++) {
                if (failed != nullptr && failed->known(rest, p)) continue;
                if (matchFrom(rest, p, caseSensitive, failed)) return true;
                if (failed != nullptr) failed->add(rest, p);
            }
            return false;
        }
        // The name has run out but the mask has not; only a '.' in the mask may be skipped here.
        if (*name == 0) {
            // "name." and "name.*" match "name".
            if (m == '.') {
                mask++;
                continue;
            }
            return false;
        }
        // An ordinary character must match one character of the name.
        if (!sameChar(m, *name, caseSensitive)) return false;
        mask++;
        name++;
    }
}

}  // namespace

bool wildcardMatch(const char* mask, const char* name, bool caseSensitive) {
    // One star never searches more than once per name position; only masks
    // with two or more stars need the table.
    const char* star = std::strchr(mask, '*');
    if (star == nullptr || std::strchr(star + 1, '*') == nullptr) return matchFrom(mask, name, caseSensitive, nullptr);
    // The table lives only for this one match.
    FailedPairs failed(mask, name);
    return matchFrom(mask, name, caseSensitive, &failed);
}

// In the path modes, a name equal to the mask matches at once. Except in MatchExactPath, a name
// that continues the mask after a separator also matches: mask "dir" matches "dir\a.txt".
bool maskMatch(const char* mask, const char* name, int mode, bool caseSensitive) {
    const char* nameName = pointToName(name);
    // The module's own temporary files never match.
    if (compareNoCaseN(nameName, "__zam_", 6) == 0) return false;
    const char* maskName = pointToName(mask);
    if (mode != MatchNames) {
        size_t maskLen = std::strlen(mask);
        if (samePrefix(mask, name, maskLen, caseSensitive)) {
            char next = name[maskLen];
            if (next == 0 || (mode != MatchExactPath && isSeparator(next))) return true;
        }
        // The folder parts keep their trailing separator: "C:\x\a.txt" gives "C:\x\".
        char maskPath[1024], namePath[1024];
        getFilePath(mask, maskPath, sizeof maskPath);
        getFilePath(name, namePath, sizeof namePath);
        // A mask equal to the name's folder matches: mask "C:\x\" matches "C:\x\a.txt", which the
        // prefix test above rejects because 'a' is not a separator.
        if (sameText(mask, namePath, caseSensitive)) return true;
        if (mode == MatchPath || mode == MatchExactPath) {
            if (!sameText(maskPath, namePath, caseSensitive)) return false;
        } else {
            // When the mask's folder has wildcards, the whole mask is matched against the whole
            // name, and a star can then span separators.
            if (hasWildcard(maskPath)) return wildcardMatch(mask, name, caseSensitive);
            // The mask's folder only has to begin the name's folder (an empty one allows any
            // folder); in MatchSubPathWild with no wildcard in the mask's name part, the two
            // folders must be equal.
            if (mode == MatchSubPath || hasWildcard(maskName)) {
                size_t n = std::strlen(maskPath);
                if (n > 0 && !samePrefix(maskPath, namePath, n, caseSensitive)) return false;
            } else if (!sameText(maskPath, namePath, caseSensitive)) {
                return false;
            }
        }
    }
    // Reached in MatchNames and after every path test passes: only the name parts are compared.
    return wildcardMatch(maskName, nameName, caseSensitive);
}

bool matchesAnyMask(const char* name, const char* const* masks, size_t count, int mode) {
    const char* stripped = stripArchivedPath(name);
    for (size_t i = 0; i < count; i++)
        if (maskMatch(stripArchivedPath(masks[i]), stripped, mode, false)) return true;
    return false;
}

bool isExcluded(const char* name, const char* const* excludeMasks, size_t excludeCount,
                const char* const* includeMasks, size_t includeCount) {
    // An exclusion match wins over any inclusion mask.
    if (matchesAnyMask(name, excludeMasks, excludeCount, MatchSubPathWild)) return true;
    return includeCount > 0 && !matchesAnyMask(name, includeMasks, includeCount, MatchSubPathWild);
}
