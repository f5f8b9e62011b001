// Deterministic sample data for the compressor tests: text, structured
// binary, noise, runs, x86 code with calls, WAV and BMP files.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace compressor_data {

using Bytes = std::vector<uint8_t>;

// Xorshift generator. The same seed always gives the same sequence, and next returns bits 16 to 47
// of the state. The + 1 keeps seed 0 from starting at state zero, which the shifts and xors would
// leave at zero forever.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
};

// Little-endian: put16 writes the low byte first, and put32 writes the low half first.
inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Appends random words until there are at least n bytes, then cuts to n, so the last word may be
// partial. The modulus 20 matches the size of the word list.
inline Bytes text(size_t n, uint64_t seed = 1) {
    static const char* words[] = {"the ", "archive ", "module ", "extracts ", "files ", "into ", "a ",
                                  "folder ", "and ", "checks ", "every ", "sum; ", "window ", "of ",
                                  "four ", "MiB\n", "data, ", "stream ", "block ", "table "};
    Rng r(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[r.next() % 20];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    b.resize(n);
    return b;
}

inline Bytes noise(size_t n, uint64_t seed = 2) {
    Rng r(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(r.next());
    return b;
}

// Records with counters and small fields: many short matches at fixed strides.
inline Bytes records(size_t n, uint64_t seed = 3) {
    Rng r(seed);
    Bytes b;
    for (uint32_t i = 0; b.size() < n; i++) {
        put32(b, i);
        put16(b, r.next() % 16);
        put16(b, 0x1234);
        put32(b, 1000 + (r.next() % 8) * 16);
        b.push_back(uint8_t('A' + i % 26));
    }
    b.resize(n);
    return b;
}

// 16-byte units drawn from a pool: matches at distances that are multiples
// of 16, so the low distance bits repeat from match to match.
inline Bytes alignedUnits(size_t n, uint64_t seed = 8) {
    // The pool is 3000 noise units from seed + 1, and each draw copies one whole unit.
    Rng r(seed);
    Bytes pool = noise(16 * 3000, seed + 1);
    Bytes b;
    while (b.size() < n) {
        size_t unit = r.next() % 3000;
        b.insert(b.end(), pool.begin() + long(16 * unit), pool.begin() + long(16 * unit + 16));
    }
    b.resize(n);
    return b;
}

// Run i holds 1 + (i * 37) % 700 bytes of value i % 3. For example: 1 byte of 0, then 38 of 1,
// then 75 of 2.
inline Bytes runs(size_t n) {
    Bytes b;
    for (uint32_t i = 0; b.size() < n; i++) b.insert(b.end(), 1 + (i * 37) % 700, uint8_t(i % 3));
    b.resize(n);
    return b;
}

// Code-like bytes: instruction noise with E8/E9 calls to a few hundred
// targets, so that absolute targets repeat once converted.
inline Bytes x86(size_t n, uint64_t seed = 4) {
    // Targets lie in 0..n. About 3 in 10 draws write a call, E9 for k == 0 and E8 for k of 1 or 2.
    // The displacement is the target minus the offset just past its own 4 bytes. The loop keeps 8
    // bytes spare so each 5-byte call fits, and the resize pads the tail with zeros.
    Rng r(seed);
    Bytes b;
    uint32_t targets[300];
    for (auto& t : targets) t = r.next() % uint32_t(n + 1);
    while (b.size() + 8 < n) {
        uint32_t k = r.next() % 10;
        if (k < 3) {
            b.push_back(k == 0 ? 0xE9 : 0xE8);
            uint32_t rel = targets[r.next() % 300] - uint32_t(b.size() + 4);
            put32(b, rel);
        } else {
            static const uint8_t ops[] = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x5D, 0xC3, 0x90, 0x83, 0xEC};
            b.push_back(ops[r.next() % 11]);
        }
    }
    b.resize(n);
    return b;
}

// Builds a 44-byte header, then the data chunk. Each sample is two sines plus noise of -2..2.
// 16-bit samples are written as signed values, low byte first, and 8-bit samples are offset by
// 128. For stereo 16-bit, align is 4 and the data is samples * 4 bytes.
inline Bytes wav(uint32_t samples, uint32_t channels, uint32_t bits) {
    const uint32_t align = channels * bits / 8;
    Bytes b = {'R', 'I', 'F', 'F'};
    put32(b, 36 + samples * align);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, 44100);
    put32(b, 44100 * align);
    put16(b, align);
    put16(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, samples * align);
    Rng r(5);
    for (uint32_t i = 0; i < samples; i++)
        for (uint32_t c = 0; c < channels; c++) {
            double v = std::sin(i * 0.031 * (c + 1)) * 0.6 + std::sin(i * 0.0071) * 0.3;
            int32_t s = int32_t(v * (bits == 16 ? 30000 : 120)) + int32_t(r.next() % 5) - 2;
            if (bits == 16)
                put16(b, uint32_t(s) & 0xFFFF);
            else
                b.push_back(uint8_t(128 + s));
        }
    return b;
}

// Rows are padded to a multiple of 4 bytes after the 54-byte header. Width 33 at 24 bits gives
// rowBytes 99 and stride 100, so each row gets one zero pad byte. At 32 bits a fourth byte of 255
// follows each pixel.
inline Bytes bmp(int32_t width, int32_t height, uint32_t bitsPerPixel = 24) {
    const uint32_t rowBytes = uint32_t(width) * bitsPerPixel / 8;
    const uint32_t stride = (rowBytes + 3) & ~3u;
    Bytes b = {'B', 'M'};
    put32(b, 54 + stride * uint32_t(height));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bitsPerPixel);
    put32(b, 0);
    put32(b, stride * uint32_t(height));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    Rng r(6);
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            b.push_back(uint8_t(x * 2 + y + r.next() % 3));
            b.push_back(uint8_t(x + y * 3 + r.next() % 3));
            b.push_back(uint8_t((x ^ y) + r.next() % 3));
            if (bitsPerPixel == 32) b.push_back(255);
        }
        b.resize(b.size() + (stride - rowBytes), 0);
    }
    return b;
}

// The first n bytes of this test program: real x86-64 code.
inline Bytes ownCode(size_t n) {
    Bytes b(n);
    FILE* f = std::fopen("/proc/self/exe", "rb");
    if (f == nullptr) return {};
    b.resize(std::fread(b.data(), 1, n, f));
    std::fclose(f);
    return b;
}

}  // namespace compressor_data
