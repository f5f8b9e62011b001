// Filter records inside LZ streams: definitions, invocations, chains, resets,
// failing programs and kept global data, as the decoder writes them out.
#include <gtest/gtest.h>

#include "test_unpack_support.h"

namespace {

using namespace unpacktest;

// XORs every byte of the block with `key`: a loop with a CALL, byte-mode
// memory access and conditional jumps.
std::vector<uint8_t> xorProgram(uint8_t key) {
    ProgramWriter p;
    p.op(OpMov, {reg(1), imm(0)});         // 0
    p.op(OpCmp, {reg(1), reg(4)});         // 1
    p.op(OpJae, {imm(6)});                 // 2
    p.op(OpCall, {imm(7)});                // 3
    p.op(OpInc, {reg(1)});                 // 4
    p.op(OpJmp, {imm(1)});                 // 5
    p.op(OpRet);                           // 6
    p.op(OpXor, {memReg(1), imm(key)}, true);  // 7
    p.op(OpRet);                           // 8
    return p.finish();
}

// Adds `n` to every byte.
std::vector<uint8_t> addProgram(uint8_t n) {
    ProgramWriter p;
    p.op(OpMov, {reg(1), reg(4)});        // 0
    p.op(OpDec, {reg(1)});                // 1
    p.op(OpJs, {imm(5)});                 // 2
    p.op(OpAdd, {memReg(1), imm(n)}, true);  // 3
    p.op(OpJmp, {imm(1)});                // 4
    p.op(OpRet);                          // 5
    return p.finish();
}

std::vector<uint8_t> block(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(seed + i * 7);
    return b;
}

std::vector<uint8_t> mapped(std::vector<uint8_t> b, uint8_t (*f)(uint8_t)) {
    for (uint8_t& x : b) x = f(x);
    return b;
}


std::vector<uint8_t> decode(LzStreamBuilder& b, size_t size) {
    b.endFile();
    return decodeStream(b.finish(), size);
}

TEST(FilterRecords, ProgramRunsOnItsBlockAndAgainWhenInvokedAgain) {
    LzStreamBuilder b;
    b.literals({1, 2, 3});
    b.filterRecord(newFilterRecord(0, 2, 100, xorProgram(0x55)));
    std::vector<uint8_t> a = block(102, 9);
    b.literals(a);
    b.filterRecord(reuseFilterRecord(0, 10, 50));
    std::vector<uint8_t> c = block(70, 40);
    b.literals(c);

    std::vector<uint8_t> want = {1, 2, 3};
    auto x = [](uint8_t v) { return uint8_t(v ^ 0x55); };
    for (size_t i = 0; i < a.size(); i++) want.push_back(i >= 2 ? x(a[i]) : a[i]);
    for (size_t i = 0; i < c.size(); i++) want.push_back(i >= 10 && i < 60 ? x(c[i]) : c[i]);
    EXPECT_EQ(decode(b, want.size()), want);
}

TEST(FilterRecords, SameBlockTwiceRunsAsAChain) {
    LzStreamBuilder b;
    b.filterRecord(newFilterRecord(0, 0, 64, xorProgram(0x55)));
    b.filterRecord(newFilterRecord(1, 0, 64, addProgram(1)));
    std::vector<uint8_t> a = block(64, 3);
    b.literals(a);
    std::vector<uint8_t> want = mapped(a, [](uint8_t v) { return uint8_t((v ^ 0x55) + 1); });
    EXPECT_EQ(decode(b, want.size()), want);
}

TEST(FilterRecords, FilterNumberZeroResetsDefinitionsAndPendingBlocks) {
    LzStreamBuilder b;
    b.filterRecord(newFilterRecord(0, 0, 32, xorProgram(0x55)));
    std::vector<uint8_t> a = block(32, 1);
    b.literals(a);
    // Number 0: everything so far is forgotten, a new filter 0 is defined.
    BitWriter r;
    r.putNumber(0);
    r.putNumber(0);
    r.putNumber(32);
    std::vector<uint8_t> code = addProgram(2);
    r.putNumber(uint32_t(code.size()));
    r.putBytes(code);
    b.filterRecord(0x80 | 0x20, r.bytes());
    std::vector<uint8_t> c = block(32, 50);
    b.literals(c);
    std::vector<uint8_t> want = a;  // its invocation was dropped by the reset
    for (uint8_t v : c) want.push_back(uint8_t(v + 2));
    EXPECT_EQ(decode(b, want.size()), want);
}

TEST(FilterRecords, CheckByteMismatchLeavesTheBlock) {
    LzStreamBuilder b;
    std::vector<uint8_t> code = xorProgram(0x55);
    code[0] ^= 0x40;
    b.filterRecord(newFilterRecord(0, 0, 40, code));
    std::vector<uint8_t> a = block(40, 5);
    b.literals(a);
    EXPECT_EQ(decode(b, a.size()), a);
}

TEST(FilterRecords, ProgramOverItsBudgetFailsForGood) {
    // Loops forever on its first invocation; later ones would add 1.
    ProgramWriter p;
    p.op(OpCmp, {reg(5), imm(0)});  // 0: execution count
    p.op(OpJz, {imm(1)});           // 1: spins while it is 0
    p.op(OpMov, {reg(1), reg(4)});  // 2
    p.op(OpDec, {reg(1)});          // 3
    p.op(OpJs, {imm(7)});           // 4
    p.op(OpAdd, {memReg(1), imm(1)}, true);
    p.op(OpJmp, {imm(3)});
    p.op(OpRet);  // 7
    LzStreamBuilder b;
    b.filterRecord(newFilterRecord(0, 0, 16, p.finish()));
    std::vector<uint8_t> a = block(16, 1);
    b.literals(a);
    b.filterRecord(reuseFilterRecord(0, 0, 16));
    std::vector<uint8_t> c = block(16, 2);
    b.literals(c);
    std::vector<uint8_t> want = a;
    want.insert(want.end(), c.begin(), c.end());  // the second run is a bare RET
    EXPECT_EQ(decode(b, want.size()), want);
}

TEST(FilterRecords, KeptGlobalDataCarriesToTheNextInvocation) {
    // Counts its invocations in kept global data and writes the count to
    // the block's first byte.
    ProgramWriter p;
    p.op(OpMov, {reg(0), mem(0x3C040)});
    p.op(OpInc, {reg(0)});
    p.op(OpMov, {mem(0x3C040), reg(0)});
    p.op(OpMov, {mem(0x3C030), imm(4)});
    p.op(OpMov, {mem(0), reg(0)}, true);
    p.op(OpRet);
    LzStreamBuilder b;
    std::vector<uint8_t> want;
    for (int i = 0; i < 3; i++) {
        if (i == 0)
            b.filterRecord(newFilterRecord(0, 0, 8, p.finish()));
        else
            b.filterRecord(reuseFilterRecord(0, 0, 8));
        std::vector<uint8_t> a = block(8, uint8_t(i * 30));
        b.literals(a);
        a[0] = uint8_t(i + 1);
        want.insert(want.end(), a.begin(), a.end());
    }
    EXPECT_EQ(decode(b, want.size()), want);
}

TEST(FilterRecords, FilterOutputIsNotClippedByTheUnpackedSize) {
    // A program that writes twice its block length of output.
    ProgramWriter p;
    p.op(OpMov, {reg(0), reg(4)});
    p.op(OpAdd, {reg(0), reg(0)});
    p.op(OpMov, {mem(0x3C01C), reg(0)});
    p.op(OpRet);
    LzStreamBuilder b;
    b.filterRecord(newFilterRecord(0, 0, 10, p.finish()));
    b.literals(block(10, 1));
    b.literals({7, 7});
    b.endFile();
    MemoryIO io(b.finish());
    Decompressor d(&io);
    ASSERT_TRUE(d.allocateWindow());
    d.setUnpackedSize(12);
    d.decompress(29, false);
    // 20 filtered bytes go out whole; the 2 bytes after them are clipped.
    EXPECT_EQ(io.output.size(), 20u);
    EXPECT_EQ(d.bytesWritten(), 22u);
}

// Every optional part of a record: block start + 258, a block length,
// initial registers by mask, and global data after the fixed part.
TEST(FilterRecords, RecordOptionsReachTheProgram) {
    ProgramWriter p;
    p.op(OpMov, {mem(0), reg(0)}, true);
    p.op(OpMov, {reg(1), mem(0x3C040)});
    p.op(OpMov, {mem(1), reg(1)}, true);
    p.op(OpMov, {mem(2), reg(5)}, true);  // execution count: 0
    p.op(OpMov, {mem(3), reg(4)}, true);  // block length
    p.op(OpRet);
    std::vector<uint8_t> code = p.finish();
    BitWriter r;
    r.putNumber(1);  // filter 0
    r.putNumber(2);  // + 258: the block starts 260 bytes ahead
    r.putNumber(8);
    r.put(0x01, 7);  // R0 follows
    r.putNumber(0x99);
    r.putNumber(uint32_t(code.size()));
    r.putBytes(code);
    r.putNumber(4);
    r.putBytes({0x77, 0, 0, 0});
    LzStreamBuilder b;
    b.filterRecord(0x80 | 0x40 | 0x20 | 0x10 | 0x08, r.bytes());
    std::vector<uint8_t> a = block(300, 1);
    b.literals(a);
    std::vector<uint8_t> want = a;
    want[260] = 0x99;
    want[261] = 0x77;
    want[262] = 0;
    want[263] = 8;
    EXPECT_EQ(decode(b, want.size()), want);
}

TEST(FilterRecords, BadRecordsEndTheFile) {
    struct BadCase {
        const char* name;
        std::vector<uint8_t> record;
        uint8_t firstByte;
    };
    BitWriter unknown;  // refers to filter 5 with none defined
    unknown.putNumber(6);
    unknown.putNumber(0);
    BitWriter noCode;  // a new filter with code length 0
    noCode.putNumber(1);
    noCode.putNumber(0);
    noCode.putNumber(0);
    BitWriter muchGlobal;  // more global data than may be kept
    muchGlobal.putNumber(1);
    muchGlobal.putNumber(0);
    std::vector<uint8_t> code = xorProgram(1);
    muchGlobal.putNumber(uint32_t(code.size()));
    muchGlobal.putBytes(code);
    muchGlobal.putNumber(0x1FC1);
    const BadCase cases[] = {
        {"unknown filter", unknown.bytes(), 0x80},
        {"empty code", noCode.bytes(), 0x80},
        {"empty record (a length of 0)", {}, 0x80},
        {"too much global data", muchGlobal.bytes(), 0x88},
    };
    for (const BadCase& c : cases) {
        LzStreamBuilder b;
        b.literals({1, 2, 3});
        b.filterRecord(c.firstByte, c.record);
        b.literals({4, 5, 6});
        b.endFile();
        MemoryIO io(b.finish());
        Decompressor d(&io);
        ASSERT_TRUE(d.allocateWindow());
        d.setUnpackedSize(6);
        d.decompress(29, false);
        EXPECT_EQ(io.output, (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
}

// Every pending invocation holds its own copy of the definition's static
// data and global data, and a record can name a block that is never reached,
// so the number waiting at once is bounded: enough to cover the window in
// blocks of 512 bytes, and one more ends the file.
TEST(FilterRecords, PendingInvocationsAreBounded) {
    for (uint32_t count : {kMaxPendingFilters, kMaxPendingFilters + 1}) {
        LzStreamBuilder b;
        b.filterRecord(newFilterRecord(0, 0, 1, addProgram(1)));
        for (uint32_t i = 1; i < count; i++) b.filterRecord(reuseFilterRecord(0, i, 1));
        std::vector<uint8_t> a = block(kMaxPendingFilters, 7);
        b.literals(a);
        std::vector<uint8_t> got = decode(b, a.size());
        if (count == kMaxPendingFilters) {
            EXPECT_EQ(got, mapped(a, [](uint8_t v) { return uint8_t(v + 1); }));
        } else {
            EXPECT_TRUE(got.empty()) << got.size() << " bytes after too many pending filters";
        }
    }
}

TEST(FilterRecords, BlockCrossingTheWindowEndIsFilteredWhole) {
    LzStreamBuilder b;
    for (int i = 0; i < 1000; i++) b.literal(uint8_t(i * 13));
    while (b.expected.size() < kWindowSize - 40) {
        b.match(250, 999);
        b.literal(uint8_t(b.expected.size() >> 9));
    }
    size_t start = b.expected.size();
    b.filterRecord(newFilterRecord(0, 0, 100, xorProgram(0xFF)));
    std::vector<uint8_t> a = block(120, 77);
    b.literals(a);
    std::vector<uint8_t> want = b.expected;
    for (size_t i = start; i < start + 100; i++) want[i] ^= 0xFF;
    EXPECT_TRUE(decode(b, want.size()) == want);
}

}  // namespace
