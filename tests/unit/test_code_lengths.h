// Random code length sets for the table tests: any lengths (mostly
// oversubscribed, where the limit search alone says what a prefix decodes
// to), lengths that form a prefix code (mostly incomplete), and complete
// prefix codes (every prefix starts a code), as the packer writes them.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace unpacktest {

enum class CodeLengths { Any, Prefix, Complete };
constexpr CodeLengths kAllCodeLengths[] = {CodeLengths::Any, CodeLengths::Prefix, CodeLengths::Complete};

// n lengths (n >= 2), about a third of them 0, up to a random maximum;
// for the prefix kinds then lengthened at random until the codes fit in
// the code space, and for the complete kind shortened until they fill it.
inline std::vector<uint8_t> randomCodeLengths(std::mt19937& rng, int n, CodeLengths kind) {
    std::vector<uint8_t> lengths(static_cast<size_t>(n), 0);
    int maxLen = 1 + int(rng() % 15);
    for (uint8_t& l : lengths) l = uint8_t(rng() % 3 == 0 ? 0 : 1 + rng() % maxLen);
    if (kind == CodeLengths::Any) return lengths;
    // Two codes at least, so that a complete code exists.
    for (int i = 0; i < 2; i++)
        if (lengths[size_t(i)] == 0) lengths[size_t(i)] = uint8_t(maxLen);
    // Code space in units of 2^-15: a code of L bits takes 1 << (15 - L).
    uint32_t used = 0;
    for (uint8_t l : lengths)
        if (l != 0) used += 1u << (15 - l);
    while (used > 0x8000) {
        uint8_t& l = lengths[rng() % size_t(n)];
        if (l == 0 || l == 15) continue;
        used -= 1u << (14 - l);
        l++;
    }
    // The gap left is a multiple of what shortening a longest code adds,
    // so the shortening can always go on until the space is full.
    while (kind == CodeLengths::Complete && used < 0x8000) {
        uint8_t& l = lengths[rng() % size_t(n)];
        if (l <= 1 || used + (1u << (15 - l)) > 0x8000) continue;
        used += 1u << (15 - l);
        l--;
    }
    return lengths;
}

}  // namespace unpacktest
