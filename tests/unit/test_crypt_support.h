// Test support for the ciphers: hex conversion, pseudo-random bytes, a plain
// reference SHA-1 (full 80-word schedule, nothing unrolled) that also shows
// what the in-place block function must leave behind, and the key derivation
// written out from its rule on top of it. The reference is deliberately
// simple, so that faults in the fast paths cannot hide in shared code.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace crypttest {

// A test run once on the portable code (parameter true) and once on the path
// chosen for this processor (false), set through the path's force switch.
template <void (*ForceGeneric)(bool)>
class PathTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ForceGeneric(GetParam()); }
    void TearDown() override { ForceGeneric(false); }
};

inline std::string pathName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Portable" : "Dispatched";
}

#define KX_PATH_TESTS(Suite) INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(true, false), crypttest::pathName)

inline std::vector<uint8_t> fromHex(const char* hex) {
    std::vector<uint8_t> bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
        while (*p == ' ') p++;
        unsigned value = 0;
        std::sscanf(p, "%2x", &value);
        bytes.push_back(uint8_t(value));
    }
    return bytes;
}

inline std::string toHex(const uint8_t* data, size_t size) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < size; i++) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        s += buf;
    }
    return s;
}

inline std::string toHex(const std::vector<uint8_t>& v) { return toHex(v.data(), v.size()); }

inline std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed >> 11);
    }
    return bytes;
}

// ------------------------------------------------------------ reference SHA-1

struct RefSha1 {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    uint64_t bytes = 0;
    uint8_t block[64] = {};
};

inline uint32_t refRol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Compresses 64 bytes at p. With writeBack, p then holds schedule words 64 to
// 79, each least significant byte first.
inline void refCompress(uint32_t h[5], uint8_t* p, bool writeBack) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = refRol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t t = refRol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = refRol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    if (writeBack)
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 4; j++) p[4 * i + j] = uint8_t(w[64 + i] >> (8 * j));
}

// The streaming rule: fill the context's block; whole blocks beyond it are
// compressed straight from data, overwriting it unless preserve is set.
inline void refUpdate(RefSha1& s, uint8_t* data, size_t n, bool preserve) {
    size_t index = size_t(s.bytes % 64);
    s.bytes += n;
    size_t i = 0;
    if (index + n >= 64) {
        std::memcpy(s.block + index, data, 64 - index);
        refCompress(s.h, s.block, false);
        for (i = 64 - index; i + 63 < n; i += 64) {
            if (preserve) {
                uint8_t copy[64];
                std::memcpy(copy, data + i, 64);
                refCompress(s.h, copy, true);
            } else {
                refCompress(s.h, data + i, true);
            }
        }
        index = 0;
    }
    if (n > i) std::memcpy(s.block + index, data + i, n - i);
}

inline void refFinal(RefSha1 s, uint32_t digest[5]) {
    uint64_t bits = s.bytes * 8;
    uint8_t one = 0x80, zero = 0;
    refUpdate(s, &one, 1, true);
    while (s.bytes % 64 != 56) refUpdate(s, &zero, 1, true);
    uint8_t count[8];
    for (int i = 0; i < 8; i++) count[i] = uint8_t(bits >> (56 - 8 * i));
    refUpdate(s, count, 8, true);
    for (int i = 0; i < 5; i++) digest[i] = s.h[i];
}

// The key derivation from its rule: password units little-endian, then the
// salt; 262,144 rounds; a vector byte every 16,384 rounds; key words least
// significant byte first.
inline void refDeriveKey(const std::u16string& password, const uint8_t* salt, bool newStyleKey, uint8_t key[16],
                         uint8_t iv[16]) {
    std::vector<uint8_t> material;
    for (char16_t c : password) {
        material.push_back(uint8_t(c & 0xFF));
        material.push_back(uint8_t(c >> 8));
    }
    if (salt) material.insert(material.end(), salt, salt + 8);
    RefSha1 s;
    uint32_t digest[5];
    for (uint32_t i = 0; i < 0x40000; i++) {
        refUpdate(s, material.data(), material.size(), newStyleKey);
        uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        refUpdate(s, counter, 3, newStyleKey);
        if (i % 0x4000 == 0) {
            refFinal(s, digest);
            iv[i / 0x4000] = uint8_t(digest[4]);
        }
    }
    refFinal(s, digest);
    for (int w = 0; w < 4; w++)
        for (int b = 0; b < 4; b++) key[4 * w + b] = uint8_t(digest[w] >> (8 * b));
}

}  // namespace crypttest
