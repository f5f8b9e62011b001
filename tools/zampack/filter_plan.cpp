/*
 * Decides which standard filter a file's bytes get, if any, and over which range, then applies the
 * forward transforms. planFilters first tries to read the data as a WAV file, then as an
 * uncompressed 24- or 32-bit BMP. For the automatic choice it also looks for executable code. The
 * result is one Region holding a filter number and its parameter r0, which cutBlocks splits into
 * FilterBlocks. applyFilters takes those blocks and writes a filtered copy, so it must get the
 * same data the blocks were planned for.
 */
#include "filter_plan.h"

#include "platform/byte_order.h"

#include <cstdlib>
#include <cstring>

#include "compressor.h"
#include "filter_codes.h"
#include "filter_transforms.h"

namespace lzenc {

namespace {

// The x86 filters convert with 32-bit file positions; keep clear of the sign bit.
constexpr size_t MaxE8Offset = 0x40000000;
// Both sizes stay below the decoder's limits, MaxE8Block (0x3C000) and MaxDataFilterBlock
// (0x1E000); cutBlocks may trim them further to whole channels or rows.
constexpr uint32_t E8BlockSize = 0x3B000;
constexpr uint32_t DataBlockSize = 0x1D000;

// One stretch of the file that a single filter covers. r0 is the filter's parameter: bytes per
// sample frame or pixel for delta and audio, the row stride for RGB.
struct Region {
    size_t start = 0, size = 0;
    int number = 0;
    uint32_t r0 = 0;
};

bool looksLikeExecutable(const uint8_t* d, size_t n) {
    if (n >= 0x40 && d[0] == 'M' && d[1] == 'Z') {
        uint32_t pe = loadLe32(d + 0x3C);
        // pe <= n - 6 keeps the four signature bytes and the two-byte machine field at pe + 4
        // inside the data; only two machine values count as executable.
        if (pe <= n - 6 && std::memcmp(d + pe, "PE\0\0", 4) == 0) {
            uint32_t machine = loadLe16(d + pe + 4);
            return machine == 0x14C || machine == 0x8664;
        }
    }
    // The ELF machine field is read little-endian at offset 18, and again only two values are
    // accepted.
    if (n >= 20 && std::memcmp(d, "\x7F" "ELF", 4) == 0) {
        uint32_t machine = loadLe16(d + 18);
        return machine == 3 || machine == 62;
    }
    // Headerless code: many E8 bytes followed by a near call offset (its top
    // byte 0x00 or 0xFF); random data has about 1 in 128 of those per E8.
    size_t calls = 0;
    // Only the first MiB is sampled. The test needs at least 4096 scanned bytes and more than one
    // hit per 400 bytes: a 4096-byte sample passes with 11 hits (4400 > 4096) but not with 10.
    const size_t scan = n < 0x100000 ? n : 0x100000;
    for (size_t i = 0; i + 4 < scan; i++)
        if (d[i] == 0xE8 && (d[i + 4] == 0 || d[i + 4] == 0xFF)) calls++;
    return scan >= 4096 && calls * 400 > scan;
}

// Walks the RIFF chunks after the 12-byte header. A fmt chunk must come before the data chunk,
// since blockAlign stays 0 until one is seen. The data region is clipped to the bytes present, and
// r0 is the frame size, so each byte of a frame is its own channel: 16-bit stereo gives 4.
bool parseWav(const uint8_t* d, size_t n, Region& r) {
    if (n < 44 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return false;
    uint32_t blockAlign = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= n;) {
        uint32_t chunkSize = loadLe32(d + pos + 4);
        if (std::memcmp(d + pos, "fmt ", 4) == 0 && chunkSize >= 16 && pos + 8 + 16 <= n) {
            uint32_t format = loadLe16(d + pos + 8);
            if (format != 1 && format != 0xFFFE) return false;
            blockAlign = loadLe16(d + pos + 20);
            bits = loadLe16(d + pos + 22);
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            if (blockAlign == 0 || blockAlign > 16 || (bits != 8 && bits != 16)) return false;
            r.start = pos + 8;
            r.size = chunkSize < n - r.start ? chunkSize : n - r.start;
            r.r0 = blockAlign;
            return r.size > 0;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        pos += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    return false;
}

// Pixel data offset is at 10, width and height at 18 and 22, bits per pixel at 28, compression at
// 30. A negative height counts by its absolute value.
bool parseBmp(const uint8_t* d, size_t n, Region& r, uint32_t& bitsPerPixel) {
    if (n < 54 || d[0] != 'B' || d[1] != 'M') return false;
    uint32_t offset = loadLe32(d + 10);
    int32_t width = int32_t(loadLe32(d + 18));
    int32_t height = int32_t(loadLe32(d + 22));
    bitsPerPixel = loadLe16(d + 28);
    uint32_t compression = loadLe32(d + 30);
    if (compression != 0 || width <= 0 || width > 0x100000 || height == 0 || offset >= n) return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    uint32_t rowBytes = uint32_t(width) * (bitsPerPixel / 8);
    // Rows are padded to a multiple of 4 bytes. At 24 bits, width 2 gives rowBytes 6 and stride 8,
    // so r0 becomes 6; width 3 gives 9 and 12, so r0 stays 12.
    uint32_t stride = (rowBytes + 3) & ~3u;
    // With row padding the channel phase drifts; the unpadded width keeps
    // most of the prediction.
    r.r0 = (bitsPerPixel == 24 && stride % 3 != 0) ? rowBytes : stride;
    uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    uint64_t total = rows * stride;
    r.start = offset;
    // The pixel data is clipped to the end of the file, and an empty result rejects it.
    r.size = size_t(total < n - offset ? total : n - offset);
    return r.size > 0;
}

// Channel count 1..4 whose byte deltas are smallest, from a sample.
uint32_t guessChannels(const uint8_t* d, size_t n) {
    // Over the first 64 KiB, sums the absolute signed byte difference at each lag 1..4; the strict
    // comparison keeps the smaller count on a tie.
    const size_t scan = n < 0x10000 ? n : 0x10000;
    uint32_t best = 1;
    uint64_t bestSum = ~uint64_t(0);
    for (uint32_t c = 1; c <= 4; c++) {
        uint64_t sum = 0;
        for (size_t i = c; i < scan; i++) sum += uint64_t(std::abs(int(int8_t(uint8_t(d[i] - d[i - c])))));
        if (sum < bestSum) {
            bestSum = sum;
            best = c;
        }
    }
    return best;
}

// Row stride (a multiple of 3) under which rows predict each other best.
uint32_t guessStride(const uint8_t* d, size_t n) {
    const size_t scan = n < 0x8000 ? n : 0x8000;
    uint32_t best = 768;
    uint64_t bestSum = ~uint64_t(0);
    // Tries strides 6, 9, ... up to 6144 while two rows fit in the sample; with 12 bytes or fewer
    // none is tried and 768 comes back.
    for (uint32_t stride = 6; stride <= 3 * 2048 && stride * 2 < scan; stride += 3) {
        uint64_t sum = 0;
        for (size_t i = stride; i < scan; i++)
            sum += uint64_t(std::abs(int(int8_t(uint8_t(d[i] - d[i - stride])))));
        // Scales the sum per 1024 compared bytes, since longer strides compare fewer pairs and
        // would otherwise win by count alone.
        sum = sum * 1024 / (scan - stride);
        if (sum < bestSum) {
            bestSum = sum;
            best = stride;
        }
    }
    return best;
}

void cutBlocks(const Region& r, std::vector<FilterBlock>& blocks) {
    uint32_t unit = 1;
    uint32_t blockSize = DataBlockSize;
    if (r.number == StdFilterE8 || r.number == StdFilterE8E9) {
        blockSize = E8BlockSize;
    } else if (r.number == StdFilterRgb) {
        // Whole rows per block where a row fits, else whole pixels.
        unit = r.r0 <= DataBlockSize ? r.r0 : 3;
    } else {
        unit = r.r0;
    }
    // The block size is cut to a multiple of the unit so every block starts on a channel, row or
    // pixel boundary: with r0 = 6, 0x1D000 (118784) becomes 118782.
    blockSize -= blockSize % unit;
    size_t end = r.start + r.size;
    // x86 conversion stops at MaxE8Offset; bytes beyond it stay unfiltered.
    if (r.number == StdFilterE8 || r.number == StdFilterE8E9)
        end = end < MaxE8Offset ? end : MaxE8Offset;
    for (size_t pos = r.start; pos < end;) {
        size_t len = end - pos < blockSize ? end - pos : blockSize;
        blocks.push_back(FilterBlock{uint32_t(pos), uint32_t(len), r.number, r.r0});
        pos += len;
    }
}

}  // namespace

void planFilters(const uint8_t* data, size_t size, int choice, std::vector<FilterBlock>& blocks) {
    blocks.clear();
    if (choice == FilterNone || size == 0) return;
    Region wav, bmp;
    uint32_t bmpBits = 0;
    bool isWav = parseWav(data, size, wav);
    // A file that parses as WAV is never tested as BMP.
    bool isBmp = !isWav && parseBmp(data, size, bmp, bmpBits);
    Region r;
    r.start = 0;
    r.size = size;
    switch (choice) {
        case FilterAuto:
            if (isWav) {
                r = wav;
                r.number = StdFilterAudio;
            } else if (isBmp) {
                r = bmp;
                // A 24-bit bitmap gets RGB with parseBmp's stride, and a 32-bit one gets delta
                // with 4 channels. RGB needs a stride that is a multiple of 3 and at least 6, or
                // the file stays unfiltered.
                r.number = bmpBits == 24 ? StdFilterRgb : StdFilterDelta;
                if (bmpBits == 32) r.r0 = 4;
                if (r.number == StdFilterRgb && (r.r0 % 3 != 0 || r.r0 < 6)) return;
            } else if (size >= 4096 && looksLikeExecutable(data, size)) {
                r.number = StdFilterE8;
            } else {
                return;
            }
            break;
        case FilterE8:
            r.number = StdFilterE8;
            break;
        case FilterDelta:
        case FilterAudio:
            r.number = choice == FilterDelta ? StdFilterDelta : StdFilterAudio;
            // A WAV or BMP limits the region to its samples or pixels; other data is filtered
            // whole with a guessed channel count.
            if (isWav) {
                r = wav;
            } else if (isBmp) {
                r = bmp;
                r.r0 = bmpBits / 8;
            } else {
                r.r0 = guessChannels(data, size);
            }
            // Copying wav or bmp into r replaced the filter number with their 0, so it is set
            // again.
            r.number = choice == FilterDelta ? StdFilterDelta : StdFilterAudio;
            break;
        case FilterRgb:
            // The bitmap's own stride is used only when it meets RGB's rules; otherwise the whole
            // file gets a guessed stride.
            if (isBmp && bmpBits == 24 && bmp.r0 % 3 == 0 && bmp.r0 >= 6)
                r = bmp;
            else
                r.r0 = guessStride(data, size);
            r.number = StdFilterRgb;
            break;
        default:
            return;
    }
    cutBlocks(r, blocks);
}

void applyFilters(const uint8_t* data, size_t size, const std::vector<FilterBlock>& blocks,
                  std::vector<uint8_t>& out) {
    // The copy keeps every byte outside the blocks unchanged.
    out.assign(data, data + size);
    for (const FilterBlock& b : blocks) {
        const uint8_t* src = data + b.start;
        uint8_t* dst = out.data() + b.start;
        switch (b.number) {
            case StdFilterE8:
            case StdFilterE8E9:
                encodeE8(dst, b.length, b.start, b.number == StdFilterE8E9);
                break;
            case StdFilterDelta:
                // These transforms read the original data and write to the copy: they reorder
                // bytes channel by channel, and in place they would overwrite input still to be
                // read.
                encodeDelta(src, dst, b.length, b.r0);
                break;
            case StdFilterRgb:
                encodeRgb(src, dst, b.length, b.r0, 0);
                break;
            case StdFilterAudio:
                encodeAudio(src, dst, b.length, b.r0);
                break;
            // Numbers without a transform leave the copied bytes as they are.
            default:
                break;
        }
    }
}

}  // namespace lzenc
