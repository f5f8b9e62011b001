// Test support for the decoder: memory input/output, an MSB-first bit writer,
// a builder of LZ streams with fixed-length codes (every symbol encodable)
// that tracks the expected output, and a tiny filter program assembler.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/lz_tables.h"

namespace unpacktest {

// Hands out packed bytes in chunks of at most `chunk` and records output.
class MemoryIO : public UnpackIO {
public:
    // The default chunk of 1 << 30 is so large that, in practice, only count and the remaining
    // input limit a read.
    explicit MemoryIO(std::vector<uint8_t> input = {}, int chunk = 1 << 30) : input_(std::move(input)), chunk_(chunk) {}
    void setInput(std::vector<uint8_t> input) {
        input_ = std::move(input);
        pos_ = 0;
    }
    // Every request size is recorded first, so failed reads and reads at the end of input appear
    // in requests too. failNext is never cleared here, so once it is set every later read returns
    // -1 without consuming input.
    int readPacked(uint8_t* buffer, int count) override {
        requests.push_back(count);
        if (failNext) return -1;
        // The read size is the least of count, the bytes left and chunk. With 10 bytes, pos_ 8 and
        // count 5 it is 2; with pos_ 0, count 5 and chunk 3 it is 3; at the end of input it is 0.
        size_t left = input_.size() - pos_;
        size_t n = size_t(count) < left ? size_t(count) : left;
        if (n > size_t(chunk_)) n = size_t(chunk_);
        if (n > 0) std::memcpy(buffer, input_.data() + pos_, n);
        pos_ += n;
        return int(n);
    }
    // Appends the data and counts the call, so a test can check both the bytes and how many writes
    // produced them.
    void writeUnpacked(const uint8_t* data, size_t size) override {
        output.insert(output.end(), data, data + size);
        writes++;
    }
    std::vector<uint8_t> output;
    std::vector<int> requests;
    int writes = 0;
    bool failNext = false;

private:
    std::vector<uint8_t> input_;
    size_t pos_ = 0;
    int chunk_;
};

class BitWriter {
public:
    // Writes the low `bits` bits of value, most significant first, and starts a zeroed byte
    // whenever the count is at a byte boundary. Higher bits of value are ignored, and bits 0
    // writes nothing. Example: put(5, 3) on an empty writer gives the byte 0xA0.
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; i--) {
            if (bitCount_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bitCount_ % 8));
            bitCount_++;
        }
    }
    // Pads with zero bits up to the next byte boundary; when already aligned it writes nothing.
    void align() {
        while (bitCount_ % 8 != 0) put(0, 1);
    }
    void putBytes(const std::vector<uint8_t>& b) {
        for (uint8_t x : b) put(x, 8);
    }
    // The variable-length numbers of filter records and programs.
    void putNumber(uint32_t v) {
        // A 2-bit selector picks a 4, 8, 16 or 32-bit payload, the last written as two 16-bit
        // halves, high half first. For example, 300 takes selector 2 and 16 bits, 18 bits in all.
        if (v < 16) {
            put(0, 2);
            put(v, 4);
        } else if (v < 256) {
            put(1, 2);
            put(v, 8);
        } else if (v < 0x10000) {
            put(2, 2);
            put(v, 16);
        } else {
            put(3, 2);
            put(v >> 16, 16);
            put(v & 0xFFFF, 16);
        }
    }
    // The last byte's unwritten low bits stay zero, so the bytes can be taken as a finished stream
    // at any point.
    std::vector<uint8_t>& bytes() { return bytes_; }
    size_t bitCount() const { return bitCount_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bitCount_ = 0;
};

struct FilterRecordBytes {
    // filterRecord writes only the top five bits of first.
    uint8_t first;
    std::vector<uint8_t> bytes;
};

// Fixed code lengths: main 9 bits, distance 6, low distance 5, repeat
// length 5; each symbol's code is its own number.
class LzStreamBuilder {
public:
    // Each of these lengths fits the 5-bit field that tables writes for it.
    static constexpr int kMainBits = 9, kDistBits = 6, kLowBits = 5, kRepBits = 5;

    LzStreamBuilder() { tables(); }

    void tables(bool keepPrevious = false) {
        // Aligns first so that each table header starts on a fresh byte.
        w.align();
        w.put(0, 1);                     // LZ block
        w.put(keepPrevious ? 1 : 0, 1);  // keep previous lengths: deltas of 0 below
        // Every length-code symbol gets length 5, so each table length below can be written as its
        // own 5-bit number.
        for (int i = 0; i < kLengthCodeSymbols; i++) w.put(5, 4);
        for (int i = 0; i < kTableLengths; i++) {
            int len = i < kMainSymbols ? kMainBits
                      : i < kMainSymbols + kDistanceSymbols ? kDistBits
                      : i < kMainSymbols + kDistanceSymbols + kLowDistanceSymbols ? kLowBits
                                                                                  : kRepBits;
            // With keepPrevious every entry is written as 0.
            w.put(keepPrevious ? 0 : uint32_t(len), 5);
        }
        // A new table block starts with no pending low-distance repeats.
        lowRepeats_ = 0;
        prevLow_ = 0;
    }
    void literal(uint8_t b) {
        w.put(b, kMainBits);
        expected.push_back(b);
    }
    void literals(const std::vector<uint8_t>& b) {
        for (uint8_t x : b) literal(x);
    }
    // Writes a raw main symbol without touching expected; the caller accounts for any output the
    // symbol implies.
    void main(uint32_t s) { w.put(s, kMainBits); }
    // A new match (codes 271-298); the length is the copied length, bonus included.
    void match(uint32_t length, uint32_t distance, bool useLowRepeat = false) {
        // The length carries a bonus of one for distances from 0x2000 and another from 0x40000, so
        // length must be at least 3 plus that bonus or base wraps around. Example: length 10 at
        // distance 0x3000 gives base 6.
        uint32_t base = length - (distance >= 0x2000) - (distance >= 0x40000) - 3;
        // k ends at the largest slot whose base does not exceed base, and the remainder goes into
        // that slot's extra bits.
        int k = 27;
        while (kLengthBase[k] > base) k--;
        main(271 + k);
        w.put(base - kLengthBase[k], kLengthBits[k]);
        // The same search finds the distance slot, over distance - 1, so distance must be at least
        // 1.
        int d = kDistanceSymbols - 1;
        while (kDistanceSlots.base[d] > distance - 1) d--;
        w.put(d, kDistBits);
        uint32_t extra = distance - 1 - kDistanceSlots.base[d];
        int bits = kDistanceSlots.bits[d];
        if (bits > 0) {
            // Slots up to 9 write all their extra bits directly. Higher slots write the bits above
            // the low four directly and code the low four as a low-distance symbol.
            if (d <= 9) {
                w.put(extra, bits);
            } else {
                if (bits > 4) w.put(extra >> 4, bits - 4);
                // While a repeat is pending, nothing is written for the low bits and the output is
                // still computed from distance as given. The caller must therefore pass distances
                // whose low four bits equal prevLow_ until the repeat runs out.
                if (lowRepeats_ > 0) {
                    lowRepeats_--;
                } else if (useLowRepeat) {
                    // Symbol 16 repeats the previous low bits for this distance and for the next
                    // 15 distances that reach this step.
                    w.put(16, kLowBits);
                    lowRepeats_ = 15;
                } else {
                    w.put(extra & 15, kLowBits);
                    prevLow_ = extra & 15;
                }
            }
        }
        pushDistance(distance);
        copy(length, distance);
    }
    // Symbols 263-270 each cover a range of distances, and the copied length is always 2.
    void shortMatch(uint32_t distance) {
        int k = 7;
        while (kShortDistanceBase[k] > distance - 1) k--;
        main(263 + k);
        w.put(distance - 1 - kShortDistanceBase[k], kShortDistanceBits[k]);
        pushDistance(distance);
        copy(2, distance);
    }
    // index must be 0 to 3. The chosen distance moves to the front and the ones before it shift
    // back by one, so repeat(2, ...) turns {a, b, c, d} into {c, a, b, d}.
    void repeat(int index, uint32_t length) {
        main(259 + index);
        uint32_t distance = old[index];
        for (int i = index; i > 0; i--) old[i] = old[i - 1];
        old[0] = distance;
        // Repeat lengths use the repeat-length table with no distance bonus, so length must be at
        // least 2.
        uint32_t base = length - 2;
        int k = 27;
        while (kLengthBase[k] > base) k--;
        w.put(k, kRepBits);
        w.put(base - kLengthBase[k], kLengthBits[k]);
        lastLength = length;
        lastDistance = distance;
        copy(length, distance);
    }
    // Reuses the last copy's length and distance without changing old. Before any copy, lastLength
    // is 0 and nothing is added to expected.
    void repeatLast() {
        main(258);
        if (lastLength != 0) copy(lastLength, lastDistance);
    }
    void filterRecord(const FilterRecordBytes& r) { filterRecord(r.first, r.bytes); }
    // Adds nothing to expected; the caller appends whatever output the filter should produce.
    void filterRecord(uint8_t first, const std::vector<uint8_t>& record) {
        main(257);
        w.put(first >> 3, 5);
        size_t n = record.size();
        // Sizes 1-6 take 3 bits. Sizes 7-262 take selector 6 plus n - 7 in 8 bits, so 10 is
        // written as 6 then 3. Any other size, 0 included, takes selector 7 and n in 16 bits.
        if (n >= 1 && n <= 6) {
            w.put(uint32_t(n - 1), 3);
        } else if (n >= 7 && n < 7 + 256) {
            w.put(6, 3);
            w.put(uint32_t(n - 7), 8);
        } else {
            w.put(7, 3);
            w.put(uint32_t(n), 16);
        }
        w.putBytes(record);
    }
    // End of file; newTablesNext: the next solid file starts with tables.
    void endFile(bool newTablesNext = false) {
        // Symbol 256 followed by a 0 bit ends the file rather than the block.
        main(256);
        w.put(0, 1);
        w.put(newTablesNext ? 1 : 0, 1);
    }
    void endBlockNewTables(bool keepPrevious = false) {
        main(256);
        // The 1 bit asks for new tables, which tables then writes from the next byte boundary.
        w.put(1, 1);
        tables(keepPrevious);
    }
    // The finished stream, with some trailing bytes as an encoder's flush.
    std::vector<uint8_t> finish() {
        // The zero bytes follow the written bits and add nothing to expected.
        std::vector<uint8_t> out = w.bytes();
        out.resize(out.size() + 8, 0);
        return out;
    }

    BitWriter w;
    std::vector<uint8_t> expected;
    // Holds the four most recent distances, newest first; it is public so tests can read it.
    uint32_t old[4] = {};
    uint32_t lastLength = 0, lastDistance = 0;

private:
    void pushDistance(uint32_t d) {
        old[3] = old[2];
        old[2] = old[1];
        old[1] = old[0];
        old[0] = d;
    }
    // Copies byte by byte so that an overlapping copy repeats: after "a", length 4 at distance 1
    // gives "aaaa". Positions before the start of expected read as 0.
    void copy(uint32_t length, uint32_t distance) {
        lastLength = length;
        lastDistance = distance;
        for (uint32_t i = 0; i < length; i++) {
            size_t at = expected.size();
            expected.push_back(distance <= at ? expected[at - distance] : 0);
        }
    }
    // lowRepeats_ counts the further low-distance reads that the last symbol 16 still covers.
    // prevLow_ holds the last low bits written.
    uint32_t lowRepeats_ = 0, prevLow_ = 0;
};

// Decodes one stream into memory (non-solid unless told).
inline std::vector<uint8_t> decodeStream(const std::vector<uint8_t>& packed, uint64_t size, int chunk = 1 << 30) {
    MemoryIO io(packed, chunk);
    Decompressor d(&io);
    // Returns an empty result when the window cannot be allocated.
    if (!d.allocateWindow()) return {};
    d.setUnpackedSize(size);
    d.decompress(29, false);
    return io.output;
}

// Assembler for filter programs. Operands: reg(n), imm(v), mem(base),
// memReg(n, base).
struct Operand {
    int kind;  // 0 reg, 1 imm, 2 mem with register, 3 mem without register
    uint32_t value;
    uint32_t base;
};
inline Operand reg(int n) { return {0, uint32_t(n), 0}; }
inline Operand imm(uint32_t v) { return {1, v, 0}; }
inline Operand mem(uint32_t base) { return {3, 0, base}; }
// With base left at 0, op writes memReg in its short, register-only form.
inline Operand memReg(int n, uint32_t base = 0) { return {2, uint32_t(n), base}; }

class ProgramWriter {
public:
    // The first byte is a zero placeholder that finish fills in. A set flag bit is followed by the
    // static data's size minus one and then the data itself.
    explicit ProgramWriter(std::vector<uint8_t> staticData = {}) {
        w.put(0, 8);  // check byte, set by finish
        if (staticData.empty()) {
            w.put(0, 1);
        } else {
            w.put(1, 1);
            w.putNumber(uint32_t(staticData.size() - 1));
            w.putBytes(staticData);
        }
    }
    // Emits one command; returns its index. Jumps take the target index as imm.
    int op(uint32_t opcode, std::vector<Operand> ops = {}, bool byteMode = false) {
        // Opcodes below 8 take 4 bits and start with a 0 bit. The rest take opcode + 24 in 6 bits,
        // which is at least 32, so they start with a 1 bit: opcode 8 becomes 100000. opcode must
        // be below 40 to index the tables.
        if (opcode < 8) {
            w.put(opcode, 4);
        } else {
            w.put(opcode + 24, 6);
        }
        static const bool kHasByteMode[40] = {1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
        static const bool kJump[40] = {0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0,
                                       0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Only opcodes marked in the table get the byte-mode bit.
        if (kHasByteMode[opcode]) w.put(byteMode ? 1 : 0, 1);
        for (const Operand& o : ops) {
            switch (o.kind) {
                case 0:
                    // A register operand is written as a 1 bit followed by its 3-bit number.
                    w.put(8 | o.value, 4);
                    break;
                case 1:
                    w.put(0, 2);
                    // Jump targets are written as the command index plus 256, so a jump to command
                    // 3 writes the number 259. In byte mode an immediate is written as a raw byte
                    // instead.
                    if (kJump[opcode]) {
                        w.putNumber(o.value + 256);
                    } else if (byteMode) {
                        w.put(o.value & 0xFF, 8);
                    } else {
                        w.putNumber(o.value);
                    }
                    break;
                case 2:
                    if (o.base == 0) {
                        w.put(0x10 | o.value, 6);  // 01 0 rrr
                    } else {
                        w.put(0x3, 3);  // 01 1
                        w.put(0, 1);    // 0
                        w.put(o.value, 3);
                        w.putNumber(o.base);
                    }
                    break;
                default:
                    w.put(0x7, 4);  // 01 11
                    w.putNumber(o.base);
                    break;
            }
        }
        // The returned index is what a later jump passes as its imm target.
        return count_++;
    }
    std::vector<uint8_t> finish(bool badCheck = false) {
        std::vector<uint8_t> code = w.bytes();
        uint8_t x = 0;
        // The check is the XOR of every byte after the first; for the bytes 0x12 and 0x34 it is
        // 0x26. badCheck flips its lowest bit so the check no longer matches.
        for (size_t i = 1; i < code.size(); i++) x ^= code[i];
        code[0] = uint8_t(badCheck ? x ^ 1 : x);
        return code;
    }
    BitWriter w;

private:
    int count_ = 0;
};

// A filter record that defines a new filter (number `number`, written with
// bit 7) over `length` bytes starting `start` bytes ahead of the write position.
inline FilterRecordBytes newFilterRecord(uint32_t number, uint32_t start, uint32_t length,
                                         const std::vector<uint8_t>& code) {
    BitWriter r;
    // The body is number + 1, start, length, the code size and the code, with each number in the
    // putNumber form. The flag byte is 0xA0, of which filterRecord writes 0xA0 >> 3 = 20.
    r.putNumber(number + 1);
    r.putNumber(start);
    r.putNumber(length);
    r.putNumber(uint32_t(code.size()));
    r.putBytes(code);
    return {0x80 | 0x20, r.bytes()};
}
// A record that invokes an existing filter again.
inline FilterRecordBytes reuseFilterRecord(uint32_t number, uint32_t start, uint32_t length) {
    BitWriter r;
    // Uses the same flag byte and fields as newFilterRecord, without the code size and code.
    r.putNumber(number + 1);
    r.putNumber(start);
    r.putNumber(length);
    return {0x80 | 0x20, r.bytes()};
}

}  // namespace unpacktest
