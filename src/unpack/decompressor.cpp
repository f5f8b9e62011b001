#include "unpack/decompressor.h"

#include "unpack/unpack_version.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

// The decoder's small helpers stay inside its loop also where the build
// optimises for size (the module), which would otherwise call them.
#define KX_HOT_INLINE __attribute__((always_inline))

namespace {

// Output is handed on when less than this much free window remains ahead of
// the write position. The longest LZ step is 260 bytes; a step that ended
// exactly on the flushed position would make a full window look empty and
// the next bytes would overwrite 4 MiB of output not yet handed on, so the
// margin is one more than that step.
constexpr uint32_t kWindowMargin = 261;
// Readable and writable bytes behind the window for the copies of the LZ
// loop, which save and restore up to 32 bytes behind a match.
constexpr uint32_t kWindowSlack = 64;

// Copies a match inside the window, byte for byte in effect (a distance
// shorter than the length repeats the last bytes). Ranges that neither wrap
// nor read bytes the copy itself writes less than 8 back go by 8 bytes.
inline uint32_t copyMatch(uint8_t* window, uint32_t wp, uint32_t length, uint32_t distance) {
    uint32_t src = (wp - distance) & kWindowMask;
    if (src + length <= kWindowSize && wp + length <= kWindowSize) {
        uint8_t* d = window + wp;
        const uint8_t* s = window + src;
        uint32_t n = length;
        if (src >= wp || wp - src >= 8) {
            for (; n >= 8; n -= 8, s += 8, d += 8) {
                uint64_t v;
                std::memcpy(&v, s, 8);
                std::memcpy(d, &v, 8);
            }
        }
        for (; n > 0; n--) *d++ = *s++;
        return wp + length;
    }
    for (; length > 0; length--) {
        window[wp] = window[src];
        wp = (wp + 1) & kWindowMask;
        src = (src + 1) & kWindowMask;
    }
    return wp;
}

}  // namespace

Decompressor::Decompressor(UnpackIO* io) : io_(io) {
    in_.buffer = static_cast<uint8_t*>(std::calloc(kInputBufferSize + kBitReaderSlack, 1));
    clearTables();
    std::memset(previousLengths_, 0, sizeof(previousLengths_));
}

Decompressor::~Decompressor() {
    std::free(window_);
    std::free(in_.buffer);
}

// Cleared tables decode every code as 15 bits of symbol 0; the wide tables
// then hold only "longer than the table" entries, which ask the canonical one.
void Decompressor::clearTables() {
    mainTable_.clear();
    distanceTable_.clear();
    lowDistanceTable_.clear();
    repeatLengthTable_.clear();
    lengthCodeTable_.clear();
    std::memset(mainFast_.entries, 0, sizeof(mainFast_.entries));
    std::memset(distanceFast_.entries, 0, sizeof(distanceFast_.entries));
    std::memset(lowDistanceFast_.entries, 0, sizeof(lowDistanceFast_.entries));
    std::memset(repeatLengthFast_.entries, 0, sizeof(repeatLengthFast_.entries));
}

bool Decompressor::allocateWindow() {
    if (in_.buffer == nullptr) return false;
    if (window_ == nullptr) {
        // Zeroed once, so that a match reaching before the first byte of a
        // stream reads the same bytes every time.
        window_ = static_cast<uint8_t*>(std::calloc(kWindowSize + kWindowSlack, 1));
        if (window_ == nullptr) return false;
    }
    resetState(false);
    return true;
}

size_t Decompressor::memoryInUse() const {
    size_t total = sizeof(*this) + kInputBufferSize + kBitReaderSlack;
    if (window_ != nullptr) total += kWindowSize + kWindowSlack;
    total += ppm_.memoryInUse();
    if (filters_.machineReady())
        total += kFilterMemorySize + 4 + kFilterCodeBufferSize + kBitReaderSlack + kFilterRecordBufferSize +
                 kBitReaderSlack;
    return total;
}

void Decompressor::resetState(bool solid) {
    if (!solid) {
        tablesRead_ = false;
        std::memset(oldDistances_, 0, sizeof(oldDistances_));
        lastDistance_ = lastLength_ = 0;
        std::memset(previousLengths_, 0, sizeof(previousLengths_));
        // The tables need no clearing: a stream on its own reads new ones
        // before its first LZ code, and nothing decodes when that fails.
        writePos_ = flushedPos_ = 0;
        ppmEscape_ = 2;
        blockType_ = BlockLz;
        filters_.reset();
    }
    in_.reset();
    dataEnd_ = readBorder_ = 0;
    inputEnded_ = false;
    bytesWritten_ = 0;
}

bool Decompressor::refillInput() {
    int32_t unread = dataEnd_ - in_.bytePos;
    if (unread < 0) return false;
    if (in_.bytePos > 0x4000) {
        if (unread > 0) std::memmove(in_.buffer, in_.buffer + in_.bytePos, size_t(unread));
        in_.bytePos = 0;
        dataEnd_ = unread;
    }
    int request = (kInputBufferSize - dataEnd_) & ~15;
    int got = request > 0 ? io_->readPacked(in_.buffer + dataEnd_, request) : 0;
    if (got > request) got = request;  // never trust a count beyond the buffer
    if (got > 0) dataEnd_ += got;
    // Steps near the border come back here for more input. Once the source
    // has none left, a step may start anywhere up to the end of the data, as
    // those returns would have let it, so the decoding loops need not return
    // for every step of the last bytes.
    if (request > 0 && got == 0) inputEnded_ = true;
    readBorder_ = inputEnded_ ? dataEnd_ : dataEnd_ - 30;
    return got >= 0;
}

bool Decompressor::readCodeTables() {
    if (in_.bytePos > dataEnd_ - 25 && !refillInput()) return false;
    in_.alignToByte();
    uint32_t f = in_.peekBits();
    if (f & 0x8000) {
        blockType_ = BlockPpm;
        return ppm_.ppmStart(*this, ppmEscape_);
    }
    blockType_ = BlockLz;
    prevLowDistance_ = 0;
    lowDistanceRepeats_ = 0;
    if ((f & 0x4000) == 0) std::memset(previousLengths_, 0, sizeof(previousLengths_));
    in_.skipBits(2);

    uint8_t codeLengths[kLengthCodeSymbols];
    for (int i = 0; i < kLengthCodeSymbols;) {
        uint32_t len = in_.getBits(4);
        if (len != 15) {
            codeLengths[i++] = uint8_t(len);
            continue;
        }
        uint32_t zeros = in_.getBits(4);
        if (zeros == 0) {
            codeLengths[i++] = 15;
        } else {
            for (zeros += 2; zeros > 0 && i < kLengthCodeSymbols; zeros--) codeLengths[i++] = 0;
        }
    }
    lengthCodeTable_.build(codeLengths, kLengthCodeSymbols);
    lengthCodeTable_.buildQuick();

    uint8_t table[kTableLengths];
    for (int i = 0; i < kTableLengths;) {
        if (in_.bytePos > dataEnd_ - 5 && !refillInput()) return false;
        uint32_t c = lengthCodeTable_.decode(in_);
        if (c < 16) {
            table[i] = uint8_t((c + previousLengths_[i]) & 15);
            i++;
        } else if (c < 18) {
            uint32_t n = c == 16 ? in_.getBits(3) + 3 : in_.getBits(7) + 11;
            // A repeat at the very start has nothing before it: it repeats 0.
            for (; n > 0 && i < kTableLengths; n--, i++) table[i] = i > 0 ? table[i - 1] : 0;
        } else {
            uint32_t n = c == 18 ? in_.getBits(3) + 3 : in_.getBits(7) + 11;
            for (; n > 0 && i < kTableLengths; n--, i++) table[i] = 0;
        }
    }
    tablesRead_ = true;
    if (in_.bytePos > dataEnd_) return false;
    mainTable_.build(table, kMainSymbols);
    distanceTable_.build(table + kMainSymbols, kDistanceSymbols);
    mainFast_.build(mainTable_);
    distanceFast_.build(distanceTable_);
    lowDistanceTable_.build(table + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols);
    lowDistanceFast_.build(lowDistanceTable_);
    repeatLengthTable_.build(table + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols, kRepeatLengthSymbols);
    repeatLengthFast_.build(repeatLengthTable_);
    std::memcpy(previousLengths_, table, sizeof(table));
    return true;
}

void Decompressor::decompress(int version, bool solid) {
    if (!isSupportedVersion(version)) return;
    if (window_ == nullptr || in_.buffer == nullptr) return;
    resetState(solid);
    if (!refillInput()) return;
    if ((!solid || !tablesRead_) && !readCodeTables()) return;

    for (;;) {
        writePos_ &= kWindowMask;
        if (in_.bytePos > readBorder_ && !refillInput()) break;
        if (flushedPos_ != writePos_ && ((flushedPos_ - writePos_) & kWindowMask) < kWindowMargin) {
            flushWindow();
            if (bytesWritten_ > unpackedSize_) return;
        }
        StepResult r = blockType_ == BlockPpm ? decodePpm() : decodeLz();
        if (r == StepEnd) break;
    }
    flushWindow();
}

// Pieces of 8 and 16 bytes. The 16 go as two of 8, so that a size-optimised
// 32-bit build moves words instead of starting a string move.
KX_HOT_INLINE inline void copy8(uint8_t* d, const uint8_t* s) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}
KX_HOT_INLINE inline void copy16(uint8_t* d, const uint8_t* s) {
    if (sizeof(void*) >= 8) {
        std::memcpy(d, s, 16);
    } else {
        copy8(d, s);
        copy8(d + 8, s + 8);
    }
}

// Copies a match whose source and destination both lie inside the window
// without wrapping, leaving the window exactly as a byte-by-byte copy of
// `length` bytes would: the bytes after the match are older output that a
// match reaching back the whole window may still read. Needs kWindowSlack
// bytes behind the window.
// On 64-bit processors, up to 32 bytes from at least 16 back go as two
// pieces of 16 whatever the length, after the 32 bytes behind the match are
// saved; these are put back afterwards (a 32-bit processor lacks the
// registers). Other matches go in pieces of 16, 8 or 4 where the distance is
// at least the piece, so that each piece's source is complete when read; the
// last piece ends on the match's end and may rewrite bytes of the one before
// with equal values.
KX_HOT_INLINE inline void copyLinear(uint8_t* d, uint32_t length, uint32_t distance) {
    const uint8_t* s = d - distance;
    if (sizeof(void*) >= 8 && distance >= 16 && length <= 32) {
        // Pieces as values rather than arrays, which stay in registers.
        typedef uint8_t Piece __attribute__((vector_size(16)));
        Piece after0, after1, a, b;
        std::memcpy(&after0, d + length, 16);
        std::memcpy(&after1, d + length + 16, 16);
        std::memcpy(&a, s, 16);
        std::memcpy(d, &a, 16);
        std::memcpy(&b, s + 16, 16);
        std::memcpy(d + 16, &b, 16);
        std::memcpy(d + length, &after0, 16);
        std::memcpy(d + length + 16, &after1, 16);
    } else if (distance >= 16 && length >= 16) {
        for (uint32_t n = 0; n + 16 < length; n += 16) copy16(d + n, s + n);
        copy16(d + length - 16, s + length - 16);
    } else if (distance >= 8 && length >= 8) {
        for (uint32_t n = 0; n + 8 < length; n += 8) copy8(d + n, s + n);
        copy8(d + length - 8, s + length - 8);
    } else if (distance >= 8 && length >= 4) {  // length < 8: two pieces of 4
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + length - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + length - 4, &b, 4);
    } else if (distance == 1) {
        std::memset(d, s[0], length);
    } else {
        for (uint32_t n = 0; n < length; n++) d[n] = s[n];
    }
}

// Decodes LZ symbols until the input border or the window margin needs the
// outer loop, or a control code ends the run. Works on local copies of the
// hot state so that window stores do not force them back to memory.
Decompressor::StepResult Decompressor::decodeLz() {
    // The stream bits run through a buffer of the machine's word, first bit
    // on top, that a refill tops up to at least kWordBits - 8 bits (56, or 24
    // on a 32-bit processor, where the narrow refills below are needed too).
    // `next` is the byte after the last one loaded, so the cursor of in_ is
    // next * 8 - count bits. A refill reads at most 16 bytes past that
    // cursor, inside the slack behind the input (the cursor stays within a
    // step of the read border).
    using Word = std::conditional<sizeof(void*) >= 8, uint64_t, uint32_t>::type;
    constexpr uint32_t kWordBits = sizeof(Word) * 8;
    constexpr bool kNarrow = kWordBits < 64;
    const uint8_t* const base = in_.buffer;
    const uint8_t* next = base + in_.bytePos;
    Word bits = 0;
    uint32_t count = 0;
    auto refill = [&]() KX_HOT_INLINE {
        Word v;
        std::memcpy(&v, next, sizeof(v));
        if constexpr (kNarrow)
            v = __builtin_bswap32(uint32_t(v));
        else
            v = __builtin_bswap64(uint64_t(v));
        bits |= v >> count;
        next += (kWordBits - 1 - count) >> 3;
        count |= kWordBits - 8;
    };
    auto skip = [&](uint32_t n) KX_HOT_INLINE {
        bits <<= n;
        count -= n;
    };
    auto get = [&](uint32_t n) KX_HOT_INLINE {  // n <= 25; 0 gives 0
        uint32_t v = uint32_t((bits >> 1) >> (kWordBits - 1 - n));
        skip(n);
        return v;
    };
    // The canonical search, for a code that a wide table left out because
    // it is at least `shortest` bits long.
    auto decode = [&](const HuffmanTable& table, uint32_t shortest) KX_HOT_INLINE {
        uint32_t e = table.search(uint32_t(bits >> (kWordBits - 16)), shortest);
        skip(e >> 16);
        return e & 0xFFFF;
    };
    // An entry of a 16-bit table (value | bits taken << 9), or `slow` where
    // the table holds 0 for a longer code.
    auto decodeSmall = [&](const uint16_t* fast, int width, auto slow) KX_HOT_INLINE {
        uint32_t e = fast[bits >> (kWordBits - width)];
        if (e == 0) return uint32_t(slow());
        skip(e >> 9);
        return e & 511;
    };
    auto bytePos = [&]() KX_HOT_INLINE { return int32_t(next - base) - int32_t((count + 7) >> 3); };
    refill();
    skip(uint32_t(in_.bitPos));

    uint8_t* const window = window_;
    const uint32_t* const mainFast = mainFast_.entries;
    const uint32_t* const distanceFast = distanceFast_.entries;
    const uint16_t* const repeatLengthFast = repeatLengthFast_.entries;
    const uint16_t* const lowDistanceFast = lowDistanceFast_.entries;
    const uint32_t wp0 = writePos_;
    const int32_t border = readBorder_;
    // The outer loop flushes when less than kWindowMargin bytes are free
    // ahead of wp. Free bytes run from wp up to the flushed position (a
    // whole pass when everything is flushed), so while wp stays at or below
    // wpLimit a step leaves the margin free and does not reach the window's end.
    const uint32_t room = flushedPos_ == wp0 ? kWindowSize : (flushedPos_ - wp0) & kWindowMask;
    const uint32_t freeEnd = wp0 + room < kWindowSize ? wp0 + room : kWindowSize;
    const int32_t wpLimit = int32_t(freeEnd) - int32_t(kWindowMargin);  // may be below wp0
    // The write position as a pointer (one register less than window and
    // index), and wpLimit as the address it stands for.
    uint8_t* out = window + wp0;
    const uintptr_t outLimit = uintptr_t(window) + uintptr_t(intptr_t(wpLimit));
    // Two literals in one step only while the first cannot end at the border.
    const int32_t pairEnd = border - 8;
    uint32_t old0 = oldDistances_[0], old1 = oldDistances_[1], old2 = oldDistances_[2], old3 = oldDistances_[3];
    uint32_t lastDistance = lastDistance_, lastLength = lastLength_;
    uint32_t lowRepeats = lowDistanceRepeats_, prevLow = prevLowDistance_;
    uint32_t control = 0;  // 256 or 257 once one ends the run

    auto copy = [&](uint32_t length, uint32_t distance) KX_HOT_INLINE {
        // The first step of a call may start past wpLimit, near the window's end.
        uint32_t wp = uint32_t(out - window);
        if (distance <= wp && wp + length <= kWindowSize)
            copyLinear(out, length, distance);
        else
            copyMatch(window, wp, length, distance);
        out += length;
    };
    auto pushDistance = [&](uint32_t distance) KX_HOT_INLINE {
        old3 = old2;
        old2 = old1;
        old1 = old0;
        old0 = distance;
        lastDistance = distance;
    };

    // A new match: the distance and the length's growth with it, then the copy.
    auto newMatch = [&](uint32_t length) KX_HOT_INLINE {
        if constexpr (kNarrow) refill();
        uint32_t de = distanceFast[bits >> (kWordBits - kDistanceFastBits)];
        if (de != 0) {
            skip(de >> 27);
        } else {
            uint32_t d = decode(distanceTable_, kDistanceFastBits + 1);
            de = (kDistanceSlots.base[d] + 1) | uint32_t(kDistanceSlots.bits[d]) << 22;
        }
        uint32_t distance = de & 0x3FFFFF;
        uint32_t extra = (de >> 22) & 31;
        if (extra < 4) {  // slots up to 9; mostly the table took the bits
            if (extra != 0) distance += get(extra);
        } else {
            refill();
            distance += get(extra - 4) << 4;
            if constexpr (kNarrow) refill();
            if (lowRepeats > 0) {
                lowRepeats--;
                distance += prevLow;
            } else {
                uint32_t low = decodeSmall(lowDistanceFast, kLowDistanceFastBits,
                                           [&]() KX_HOT_INLINE { return decode(lowDistanceTable_, kLowDistanceFastBits + 1); });
                if (low == 16) {
                    lowRepeats = 15;
                    distance += prevLow;
                } else {
                    distance += low;
                    prevLow = low;
                }
            }
        }
        length += uint32_t(distance >= 0x2000) + uint32_t(distance >= 0x40000);
        pushDistance(distance);
        lastLength = length;
        copy(length, distance);
    };

    // Bits one step may take: main code 15 and length 5, distance code 15
    // and 14 more, low-distance code 15; the refills keep 56 ahead of each
    // part, or 24 ahead of each piece of at most 20 bits with the narrow ones.
    // The input check at the end of a step is exact only near the border: a
    // cursor below it is known when the loaded bytes end below it.
    const uint8_t* const fastEnd = base + border;
    refill();
    uint32_t e = mainFast[bits >> (kWordBits - kMainFastBits)];  // the entry at the cursor
    for (;;) {
        uint32_t kind = fastKind(e);
        if (kind == FastLiteral) {
            skip(fastTaken(e));
            *out++ = uint8_t(fastValue(e));
            // At least 44 bits (12 on a 32-bit processor) are left after 12:
            // the next entry is known before the refill, which does not change them.
            e = mainFast[bits >> (kWordBits - kMainFastBits)];
            refill();
        } else {
            if (kind == FastLength) {
                skip(fastTaken(e));
                // Mostly the table took the length's extra bits already.
                newMatch(fastValue(e) + (fastExtra(e) != 0 ? get(fastExtra(e)) : 0));
            } else if (kind == FastLiteralPair && int32_t(next - base) <= pairEnd) {
                skip(fastTaken(e));
                out[0] = uint8_t(fastValue(e));
                window[(out + 1 - window) & kWindowMask] = uint8_t(fastValue(e) >> 8);
                out += 2;
            } else if (kind == FastLiteralPair) {
                // Near the read border the outer loop may refill between the two.
                skip(fastExtra(e));  // the first code alone
                *out++ = uint8_t(fastValue(e));
            } else {
                uint32_t s;
                if (kind == FastOther) {
                    skip(fastTaken(e));
                    s = fastValue(e);
                } else {
                    s = decode(mainTable_, kMainFastBits + 1);
                }
                if (s < 256) {
                    *out++ = uint8_t(s);
                } else if (s >= 271) {
                    uint32_t k = s - 271;
                    newMatch(kLengthBase[k] + 3u + get(kLengthBits[k]));
                } else if (s >= 263) {
                    uint32_t k = s - 263;
                    uint32_t distance = kShortDistanceBase[k] + 1u + get(kShortDistanceBits[k]);
                    pushDistance(distance);
                    lastLength = 2;
                    copy(2, distance);
                } else if (s >= 259) {
                    // Entry i to the front, the ones before it one place back;
                    // selects rather than branches, the four codes come mixed.
                    uint32_t i = s - 259;
                    uint32_t distance = i == 0 ? old0 : i == 1 ? old1 : i == 2 ? old2 : old3;
                    old3 = i >= 3 ? old2 : old3;
                    old2 = i >= 2 ? old1 : old2;
                    old1 = i >= 1 ? old0 : old1;
                    old0 = distance;
                    if constexpr (kNarrow) refill();
                    uint32_t length = decodeSmall(repeatLengthFast, kRepeatLengthFastBits, [&]() KX_HOT_INLINE {
                        uint32_t k = decode(repeatLengthTable_, 1);  // short codes with long extra bits too
                        return kLengthBase[k] + 2u + get(kLengthBits[k]);
                    });
                    lastDistance = distance;
                    lastLength = length;
                    copy(length, distance);
                } else if (s == 258) {
                    if (lastLength != 0) copy(lastLength, lastDistance);
                } else {
                    control = s;  // handled below, with the state stored back
                    break;
                }
            }
            if constexpr (kNarrow) {
                refill();
                e = mainFast[bits >> (kWordBits - kMainFastBits)];
            } else {
                // Every step leaves at least 18 bits of the 56.
                e = mainFast[bits >> (kWordBits - kMainFastBits)];
                refill();
            }
        }
        if (next > fastEnd && bytePos() > border) break;
        if (uintptr_t(out) <= outLimit) continue;
        break;  // the outer loop flushes or the limits are worked out anew
    }
    uint32_t wp = uint32_t(out - window) & kWindowMask;
    int32_t cursor = int32_t(next - base) * 8 - int32_t(count);
    in_.bytePos = cursor >> 3;
    in_.bitPos = cursor & 7;
    writePos_ = wp;
    oldDistances_[0] = old0;
    oldDistances_[1] = old1;
    oldDistances_[2] = old2;
    oldDistances_[3] = old3;
    lastDistance_ = lastDistance;
    lastLength_ = lastLength;
    lowDistanceRepeats_ = lowRepeats;
    prevLowDistance_ = prevLow;
    if (control == 0) return StepContinue;
    bool ok = control == 256 ? readEndOfBlock() : readFilterRecord();
    return ok ? StepContinue : StepEnd;
}

Decompressor::StepResult Decompressor::decodePpm() {
    // Every -1 of the model, also inside an escape sequence, leaves it
    // mid-symbol: it restarts small, so that a later block or solid file
    // meets a valid model, and the stream goes back to LZ.
    auto fail = [this]() {
        ppm_.ppmReset();
        blockType_ = BlockLz;
        return StepEnd;
    };
    // Literals go straight on until the main loop has something to do: a
    // refill, a flush, or an escape sequence (handled one at a time).
    int c;
    for (;;) {
        c = ppm_.ppmDecodeByte();
        if (c < 0) return fail();
        if (c == ppmEscape_) break;
        window_[writePos_] = uint8_t(c);
        writePos_ = (writePos_ + 1) & kWindowMask;
        if (in_.bytePos > readBorder_) return StepContinue;
        if (flushedPos_ != writePos_ && ((flushedPos_ - writePos_) & kWindowMask) < kWindowMargin) return StepContinue;
    }
    {
        int n = ppm_.ppmDecodeByte();
        switch (n) {
            case 0:
                return readCodeTables() ? StepContinue : StepEnd;
            case 2:
                return StepEnd;
            case -1:
                return fail();
            case 3:
                return readFilterRecordPpm() ? StepContinue : StepEnd;
            case 4: {
                uint32_t distance = 0;
                for (int i = 0; i < 3; i++) {
                    int b = ppm_.ppmDecodeByte();
                    if (b < 0) return fail();
                    distance = distance << 8 | uint32_t(b);
                }
                int b = ppm_.ppmDecodeByte();
                if (b < 0) return fail();
                copyMatchChecked(uint32_t(b) + 32, distance + 2);
                return StepContinue;
            }
            case 5: {
                int b = ppm_.ppmDecodeByte();
                if (b < 0) return fail();
                copyMatchChecked(uint32_t(b) + 4, 1);
                return StepContinue;
            }
            default:
                break;  // the escape byte itself is the literal
        }
    }
    window_[writePos_] = uint8_t(c);
    writePos_ = (writePos_ + 1) & kWindowMask;
    return StepContinue;
}

// PPM matches may be longer than the margin the main loop keeps free, so
// the window is flushed first when they would reach unflushed bytes.
void Decompressor::copyMatchChecked(uint32_t length, uint32_t distance) {
    if (flushedPos_ != writePos_ && ((flushedPos_ - writePos_) & kWindowMask) <= length) flushWindow();
    writePos_ = copyMatch(window_, writePos_, length, distance) & kWindowMask;
}

// Packed bytes for the PPM coder, one at a time.
uint8_t Decompressor::nextByte() {
    if (in_.bytePos > kInputBufferSize - 30) refillInput();
    // Past the end of the data, with nothing left to move in, the position
    // stops at the buffer's end and the coder reads zeros.
    if (in_.bytePos >= kInputBufferSize) return 0;
    return in_.buffer[in_.bytePos++];
}

bool Decompressor::readEndOfBlock() {
    uint32_t bits = in_.peekBits();
    if (bits & 0x8000) {
        in_.skipBits(1);
        tablesRead_ = false;
        return readCodeTables();
    }
    in_.skipBits(2);
    tablesRead_ = (bits & 0x4000) == 0;
    return false;
}

bool Decompressor::readFilterRecord() {
    uint32_t first = in_.getBits(8);
    uint32_t length = (first & 7) + 1;
    if (length == 7)
        length = in_.getBits(8) + 7;
    else if (length == 8)
        length = in_.getBits(16);
    GrowArray<uint8_t> record;
    record.setSize(length);
    for (uint32_t i = 0; i < length; i++) {
        if (in_.bytePos >= dataEnd_ - 1 && !refillInput() && i + 1 < length) return false;
        record[i] = uint8_t(in_.getBits(8));
    }
    return filters_.addFilter(uint8_t(first), record.data(), length, writePos_, flushedPos_);
}

bool Decompressor::readFilterRecordPpm() {
    auto fail = [this]() {  // as in decodePpm: the model restarts small
        ppm_.ppmReset();
        blockType_ = BlockLz;
        return false;
    };
    int first = ppm_.ppmDecodeByte();
    if (first < 0) return fail();
    uint32_t length = (uint32_t(first) & 7) + 1;
    if (length == 7) {
        int b = ppm_.ppmDecodeByte();
        if (b < 0) return fail();
        length = uint32_t(b) + 7;
    } else if (length == 8) {
        int hi = ppm_.ppmDecodeByte();
        if (hi < 0) return fail();
        int lo = ppm_.ppmDecodeByte();
        if (lo < 0) return fail();
        length = uint32_t(hi) << 8 | uint32_t(lo);
    }
    GrowArray<uint8_t> record;
    record.setSize(length);
    for (uint32_t i = 0; i < length; i++) {
        int b = ppm_.ppmDecodeByte();
        if (b < 0) return fail();
        record[i] = uint8_t(b);
    }
    return filters_.addFilter(uint8_t(first), record.data(), length, writePos_, flushedPos_);
}

void Decompressor::flushWindow() {
    uint32_t border = flushedPos_;
    uint32_t size = (writePos_ - border) & kWindowMask;
    FilterMachine& machine = filters_.machine();
    for (size_t i = 0; i < filters_.pendingCount(); i++) {
        FilterEntry* f = filters_.pending(i);
        if (f == nullptr) continue;
        if (f->nextWindow) {
            f->nextWindow = false;
            continue;
        }
        uint32_t start = f->blockStart;
        uint32_t length = f->blockLength;
        if (((start - border) & kWindowMask) >= size) continue;
        if (border != start) {
            writeArea(border, start);
            border = start;
            size = (writePos_ - border) & kWindowMask;
        }
        if (size < length) {
            for (size_t j = i; j < filters_.pendingCount(); j++)
                if (filters_.pending(j) != nullptr) filters_.pending(j)->nextWindow = false;
            flushedPos_ = border;
            return;
        }
        uint32_t end = (start + length) & kWindowMask;
        uint32_t firstPart = length < kWindowSize - start ? length : kWindowSize - start;
        machine.setMemory(0, window_ + start, firstPart);
        if (firstPart < length) machine.setMemory(firstPart, window_, length - firstPart);

        uint8_t* data = nullptr;
        uint32_t dataSize = 0;
        filters_.run(i, bytesWritten_, &data, &dataSize);
        while (i + 1 < filters_.pendingCount()) {
            FilterEntry* next = filters_.pending(i + 1);
            if (next == nullptr || next->blockStart != start || next->blockLength != dataSize || next->nextWindow)
                break;
            machine.setMemory(0, data, dataSize);
            i++;
            filters_.run(i, bytesWritten_, &data, &dataSize);
        }
        if (dataSize > 0) io_->writeUnpacked(data, dataSize);
        bytesWritten_ += dataSize;
        border = end;
        size = (writePos_ - border) & kWindowMask;
    }
    writeArea(border, writePos_);
    flushedPos_ = writePos_;
}

void Decompressor::writeArea(uint32_t from, uint32_t to) {
    if (from <= to) {
        writeOut(window_ + from, to - from);
    } else {
        writeOut(window_ + from, kWindowSize - from);
        writeOut(window_, to);
    }
}

void Decompressor::writeOut(const uint8_t* data, size_t n) {
    if (bytesWritten_ < unpackedSize_) {
        uint64_t left = unpackedSize_ - bytesWritten_;
        size_t count = n < left ? n : size_t(left);
        if (count > 0) io_->writeUnpacked(data, count);
    }
    bytesWritten_ += n;
}
