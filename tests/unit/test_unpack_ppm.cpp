// PPM blocks through the module's decoder: streams written by zampack's PPM
// block writer (same model, matching range coder) must decode byte for byte,
// across model restarts, every order, escape sequences, matches over the
// window end, filter records, block switches and solid files; bad headers
// and damaged data must end the file cleanly and leave later files sound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ppm_block_writer.h"
#include "test_compressor_data.h"
#include "test_unpack_support.h"

namespace {

using compressor_data::Bytes;
namespace cd = compressor_data;
using unpacktest::MemoryIO;

// Writes PPM blocks and tracks what the decoder must produce.
struct PpmStream {
    ppmenc::PpmStreamState state;
    Bytes bytes;
    Bytes expected;
    std::unique_ptr<ppmenc::PpmBlockWriter> w;

    void begin(bool newModel, int order, int mib, int escape = -1) {
        w.reset(new ppmenc::PpmBlockWriter(state, bytes));
        ASSERT_TRUE(w->begin(newModel, order, mib, escape));
    }
    void literals(const Bytes& data) {
        for (uint8_t b : data) ASSERT_TRUE(w->literal(b));
        expected.insert(expected.end(), data.begin(), data.end());
    }
    void copy(uint32_t distance, uint32_t length) {
        for (uint32_t i = 0; i < length; i++) expected.push_back(expected[expected.size() - distance]);
    }
    void match(uint32_t distance, uint32_t length) {
        ASSERT_TRUE(w->match(distance, length));
        copy(distance, length);
    }
    void run(uint32_t length) {
        ASSERT_TRUE(w->run(length));
        copy(1, length);
    }
    void endFile() { ASSERT_TRUE(w->endFile()); }
    // A new file of a solid stream: its own packed bytes and output.
    void nextFile() {
        bytes.clear();
        expected.clear();
    }
};

Bytes decodeOne(const Bytes& packed, size_t size) { return unpacktest::decodeStream(packed, size); }

// The byte layout of a filter record as PPM escape 3 carries it.
Bytes ppmFilterRecord(const unpacktest::FilterRecordBytes& r) {
    const size_t n = r.bytes.size();
    Bytes out;
    const uint8_t first = uint8_t(r.first & 0xF8);
    if (n <= 6) {
        out.push_back(uint8_t(first | (n - 1)));
    } else if (n < 7 + 256) {
        out.push_back(uint8_t(first | 6));
        out.push_back(uint8_t(n - 7));
    } else {
        out.push_back(uint8_t(first | 7));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    }
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

Bytes runs(size_t n) {
    Bytes b;
    for (size_t i = 0; b.size() < n; i++) b.insert(b.end(), 1 + (i * 37) % 900, uint8_t(i * 11));
    b.resize(n);
    return b;
}

Bytes mixed(size_t n, uint64_t seed) {
    Bytes b;
    for (int k = 0; b.size() < n; k++) {
        Bytes piece = k % 3 == 0 ? cd::text(40000, seed + k) : k % 3 == 1 ? cd::records(30000, seed + k) : cd::noise(20000, seed + k);
        b.insert(b.end(), piece.begin(), piece.end());
    }
    b.resize(n);
    return b;
}

TEST(PpmDecode, RoundTripsOfEveryKindOfData) {
    struct Case {
        const char* name;
        Bytes data;
        int order;
        int mib;
    } cases[] = {
        {"empty", {}, 6, 1},
        {"one byte", {'x'}, 6, 1},
        {"text", cd::text(200000), 8, 16},
        {"records", cd::records(150000), 6, 4},
        {"random", cd::noise(100000), 4, 2},
        {"long runs", runs(300000), 6, 1},
        {"x86 code", cd::x86(150000), 16, 8},
        {"all zeros", Bytes(200000, 0), 2, 1},
        // 1 MiB of model restarts several times on these.
        {"restarts order 6", mixed(1500000, 5), 6, 1},
        {"restarts order 64", mixed(900000, 9), 64, 1},
    };
    for (const Case& c : cases) {
        PpmStream s;
        s.begin(true, c.order, c.mib);
        s.literals(c.data);
        s.endFile();
        EXPECT_EQ(decodeOne(s.bytes, c.data.size()), c.data) << c.name;
    }
}

TEST(PpmDecode, EveryOrderTheHeaderCanGive) {
    const Bytes data = mixed(30000, 3);
    for (int order = 2; order <= 64; order++) {
        if (ppmenc::orderField(order) < 0) continue;
        PpmStream s;
        s.begin(true, order, 1);
        s.literals(data);
        s.endFile();
        EXPECT_EQ(decodeOne(s.bytes, data.size()), data) << "order " << order;
    }
    // Order fields 15, 16 and 31 stand for orders 16, 19 and 64.
    EXPECT_EQ(ppmenc::orderField(16), 15);
    EXPECT_EQ(ppmenc::orderField(19), 16);
    EXPECT_EQ(ppmenc::orderField(64), 31);
    EXPECT_EQ(ppmenc::orderField(17), -1);
}

TEST(PpmDecode, EscapeBytesAsLiteralsAndNewEscapeBytes) {
    Bytes data = cd::text(20000);
    for (size_t i = 0; i < data.size(); i += 7) data[i] = 2;  // the default escape byte
    for (size_t i = 3; i < data.size(); i += 11) data[i] = 0xC3;
    // Escape codes without a meaning (1, 6, 255) after the escape byte are
    // written by the writer as 1; the decoder treats any of them the same.
    for (int escape : {-1, 0xC3, 0, 255}) {
        PpmStream s;
        s.begin(true, 6, 1, escape);
        s.literals(data);
        s.endFile();
        EXPECT_EQ(decodeOne(s.bytes, data.size()), data) << "escape " << escape;
    }
}

TEST(PpmDecode, MatchesAndRunsAlsoAcrossTheWindowEnd) {
    PpmStream s;
    s.begin(true, 4, 1);
    s.literals(cd::text(3000));
    s.match(1000, 287);
    s.match(2, 32);
    s.run(259);
    s.run(4);
    // Bring the write position close to the end of the 4 MiB window.
    while (s.expected.size() < kWindowSize - 150) s.run(259);
    s.literals(cd::text(80, 4));
    s.match(2000, 287);  // crosses the window end
    s.run(200);
    s.match(kWindowSize - 50, 100);  // source crosses it as well
    s.literals({1, 2, 3});
    s.endFile();
    Bytes got = decodeOne(s.bytes, s.expected.size());
    ASSERT_EQ(got.size(), s.expected.size());
    EXPECT_TRUE(got == s.expected);
}

TEST(PpmDecode, FilterRecordThroughPpm) {
    // A program that sets the first byte of its block to 0x5A.
    unpacktest::ProgramWriter p;
    p.op(OpMov, {unpacktest::mem(0), unpacktest::imm(0x5A)}, true);
    p.op(OpRet);
    const Bytes record = ppmFilterRecord(unpacktest::newFilterRecord(0, 3, 40, p.finish()));
    PpmStream s;
    s.begin(true, 6, 1);
    s.literals({9, 9});
    ASSERT_TRUE(s.w->filterRecord(record));
    Bytes block = cd::text(100, 2);
    s.literals(block);
    s.endFile();
    Bytes want = s.expected;
    want[2 + 3] = 0x5A;
    EXPECT_EQ(decodeOne(s.bytes, want.size()), want);
}

TEST(PpmDecode, SwitchesBetweenLzAndPpmBlocksInOneFile) {
    unpacktest::LzStreamBuilder head;
    head.literals({'L', 'Z', ' '});
    head.match(10, 2);  // length 10 at distance 2
    head.main(256);
    head.w.put(1, 1);
    head.w.align();
    Bytes expected = head.expected;

    PpmStream s;
    s.begin(true, 8, 2);
    s.literals(cd::text(5000, 7));
    ASSERT_TRUE(s.w->endBlock());  // escape, 0: an LZ table header follows
    head.w.putBytes(s.bytes);
    expected.insert(expected.end(), s.expected.begin(), s.expected.end());
    head.expected.assign(expected.begin(), expected.end());
    head.tables();
    head.literals({'a', 'b'});
    head.match(40, 5002);  // reaches back into the PPM block's output
    head.main(256);
    head.w.put(1, 1);
    head.w.align();
    // A second PPM block continues the model without a new header byte of memory.
    s.nextFile();
    s.begin(false, 0, 0);
    s.literals(cd::text(3000, 8));
    s.endFile();
    head.w.putBytes(s.bytes);
    head.expected.insert(head.expected.end(), s.expected.begin(), s.expected.end());
    Bytes got = decodeOne(head.finish(), head.expected.size());
    ASSERT_EQ(got.size(), head.expected.size());
    size_t firstDiff = 0;
    while (firstDiff < got.size() && got[firstDiff] == head.expected[firstDiff]) firstDiff++;
    EXPECT_EQ(firstDiff, got.size());
}

// Decodes solid files one after the other with one decoder.
std::vector<Bytes> decodeSolid(const std::vector<Bytes>& packed, const std::vector<size_t>& sizes) {
    MemoryIO io;
    Decompressor d(&io);
    EXPECT_TRUE(d.allocateWindow());
    std::vector<Bytes> out;
    for (size_t i = 0; i < packed.size(); i++) {
        io.setInput(packed[i]);
        io.output.clear();
        d.setUnpackedSize(sizes[i]);
        d.decompress(29, i > 0);
        out.push_back(io.output);
    }
    return out;
}

TEST(PpmDecode, SolidFilesContinueTheModelAndTheEscapeByte) {
    PpmStream s;
    std::vector<Bytes> packed, want;
    const Bytes a = cd::text(50000, 1), b = cd::text(40000, 2);
    Bytes c = cd::text(30000, 3);
    for (size_t i = 0; i < c.size(); i += 5) c[i] = 0xE0;
    s.begin(true, 8, 4, 0xE0);
    s.literals(a);
    s.endFile();
    packed.push_back(s.bytes);
    want.push_back(s.expected);
    const Bytes* later[] = {&b, &c};
    for (const Bytes* f : later) {  // headers without memory or escape byte
        s.nextFile();
        s.begin(false, 0, 0);
        s.literals(*f);
        s.endFile();
        packed.push_back(s.bytes);
        want.push_back(s.expected);
    }
    std::vector<Bytes> got = decodeSolid(packed, {a.size(), b.size(), c.size()});
    EXPECT_EQ(got, want);
    // Continuing the model pays: the second file costs less than alone.
    PpmStream alone;
    alone.begin(true, 8, 4);
    alone.literals(b);
    alone.endFile();
    EXPECT_LT(packed[1].size(), alone.bytes.size());
}

TEST(PpmDecode, DamageInASolidFileLeavesTheNextSoundFileIntact) {
    struct Case {
        const char* name;
        int percent;  // where the damage lies in the first file's packed bytes
    } cases[] = {{"early", 1}, {"middle", 50}, {"late", 90}};
    for (const Case& c : cases) {
        PpmStream s;
        const Bytes a = cd::text(40000, 4), b = cd::records(30000, 5);
        s.begin(true, 6, 2);
        s.literals(a);
        s.endFile();
        Bytes first = s.bytes;
        const size_t at = first.size() * size_t(c.percent) / 100;
        for (size_t i = 0; i < 8; i++) first[at + i] ^= uint8_t(0x5B + 13 * i);
        s.nextFile();
        s.begin(true, 6, 2);  // the next file starts its own model
        s.literals(b);
        s.endFile();
        std::vector<Bytes> got = decodeSolid({first, s.bytes}, {a.size(), b.size()});
        EXPECT_NE(got[0], a) << c.name;
        EXPECT_EQ(got[1], b) << c.name;
    }
}

TEST(PpmDecode, HeadersThatCannotStartABlock) {
    struct Case {
        const char* name;
        Bytes packed;
    } cases[] = {
        // Order field 0 is order 1: the block fails and the memory is released.
        {"order 1", {0xA0, 0x00, 0, 0, 0, 0, 0, 0}},
        // No memory byte and no model yet.
        {"no model to continue", {0x85, 0, 0, 0, 0, 0, 0, 0}},
        {"nothing after the flags", {0xBF}},
    };
    for (const Case& c : cases) EXPECT_TRUE(decodeOne(c.packed, 100).empty()) << c.name;
}

TEST(PpmDecode, RandomDataAfterAValidHeaderEndsCleanly) {
    // Garbage coded data: the decoder returns whatever it made of it, without
    // reading or writing outside its memory (checked by the sanitizers).
    for (uint64_t seed = 1; seed <= 40; seed++) {
        Bytes packed = {uint8_t(0xA0 | (seed % 31 + 1)), uint8_t(seed % 3), 0};
        Bytes noise = cd::noise(5000 + seed * 100, seed);
        packed.insert(packed.end(), noise.begin(), noise.end());
        Bytes got = decodeOne(packed, 200000);
        EXPECT_LE(got.size(), 200000u);
    }
}

TEST(PpmDecode, ModelMemoryIsCountedInTheDecodersMemory) {
    PpmStream s;
    s.begin(true, 6, 3);
    s.literals(cd::text(1000));
    s.endFile();
    MemoryIO io(s.bytes);
    Decompressor d(&io);
    ASSERT_TRUE(d.allocateWindow());
    const size_t before = d.memoryInUse();
    d.setUnpackedSize(1000);
    d.decompress(29, false);
    EXPECT_GE(d.memoryInUse(), before + (3u << 20));
}

}  // namespace
