// The compressor's building blocks checked against the decoder's own view:
// Huffman code lengths and canonical codes, standard filter code bytes, the
// forward filter transforms and the choice of filters from file content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_writer.h"
#include "compressor.h"
#include "filter_codes.h"
#include "filter_plan.h"
#include "filter_transforms.h"
#include "huffman_lengths.h"
#include "test_compressor_data.h"
#include "unpack/filter_vm.h"
#include "unpack/huffman_table.h"

namespace {

using compressor_data::Bytes;
namespace cd = compressor_data;

TEST(CompressorHuffman, LengthsAreLimitedCompleteAndDecodable) {
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
    };
    std::vector<Case> cases = {
        {"single symbol", {0, 0, 5, 0}},
        {"two symbols", {9, 0, 1}},
        {"uniform", std::vector<uint32_t>(299, 7)},
        {"one huge", {1000000, 1, 1, 1, 1, 1, 1}},
    };
    // Fibonacci frequencies make plain Huffman codes about 30 bits deep.
    std::vector<uint32_t> fib(40);
    fib[0] = fib[1] = 1;
    for (size_t i = 2; i < fib.size(); i++) fib[i] = fib[i - 1] + fib[i - 2];
    cases.push_back({"fibonacci", fib});
    cd::Rng r(7);
    std::vector<uint32_t> mixed(299);
    for (auto& f : mixed) f = r.next() % 3 == 0 ? 0 : (r.next() % 1000) * (r.next() % 1000);
    cases.push_back({"mixed with gaps", mixed});

    for (const Case& c : cases) {
        const int n = int(c.freq.size());
        std::vector<uint8_t> len(static_cast<size_t>(n));
        std::vector<uint16_t> codes(static_cast<size_t>(n));
        lzenc::buildCodeLengths(c.freq.data(), n, 15, len.data());
        lzenc::buildCanonicalCodes(len.data(), n, codes.data());
        double kraft = 0;
        int used = 0;
        for (int s = 0; s < n; s++) {
            EXPECT_EQ(len[size_t(s)] != 0, c.freq[size_t(s)] != 0) << c.name << " symbol " << s;
            EXPECT_LE(len[size_t(s)], 15) << c.name;
            if (len[size_t(s)]) kraft += 1.0 / double(1u << len[size_t(s)]), used++;
        }
        if (used > 1)
            EXPECT_DOUBLE_EQ(kraft, 1.0) << c.name;
        // Every used symbol decodes back through the decoder's table.
        HuffmanTable table;
        table.clear();
        table.build(len.data(), n);
        table.buildQuick();
        for (int s = 0; s < n; s++) {
            if (!len[size_t(s)]) continue;
            std::vector<uint8_t> bytes;
            lzenc::StreamBitWriter w(bytes);
            w.put(codes[size_t(s)], len[size_t(s)]);
            w.put(0, 32);
            bytes.resize(bytes.size() + 64);
            BitReader in{0, 0, bytes.data()};
            EXPECT_EQ(table.decode(in), uint32_t(s)) << c.name;
            EXPECT_EQ(in.bytePos * 8 + in.bitPos, len[size_t(s)]) << c.name;
        }
    }
}

TEST(CompressorHuffman, LimitCostsLittle) {
    // Skewed but realistic statistics: the limited code stays within 1% of
    // the unlimited one (computed with a high limit).
    std::vector<uint32_t> freq(299);
    for (size_t i = 0; i < freq.size(); i++) freq[i] = uint32_t(100000000.0 / double((i + 1) * (i + 1)) + 1);
    std::vector<uint8_t> limited(299), free(299);
    lzenc::buildCodeLengths(freq.data(), 299, 15, limited.data());
    lzenc::buildCodeLengths(freq.data(), 299, 40, free.data());
    uint64_t a = 0, b = 0;
    for (size_t i = 0; i < freq.size(); i++) a += uint64_t(freq[i]) * limited[i], b += uint64_t(freq[i]) * free[i];
    EXPECT_LE(a, b + b / 100);
}

TEST(CompressorFilterCodes, DecoderRecognisesEveryStandardFilter) {
    for (int number = 1; number <= 7; number++) {
        std::vector<uint8_t> code;
        ASSERT_TRUE(lzenc::standardFilterCode(number, code)) << number;
        uint8_t check = 0;
        for (size_t i = 1; i < code.size(); i++) check ^= code[i];
        EXPECT_EQ(code[0], check) << number;
        EXPECT_EQ(FilterMachine::findStandardFilter(code.data(), uint32_t(code.size())), uint32_t(number));
    }
    std::vector<uint8_t> code;
    EXPECT_FALSE(lzenc::standardFilterCode(9, code));
}

TEST(CompressorFilterTransforms, CallTargetsBecomeAbsolute) {
    // An E8 at offset 0x1F of a block at file position 0: the word after it
    // sits at 0x20. Original -> coded, the inverse of the decoder's rule.
    struct Case {
        uint32_t original, coded;
    } cases[] = {
        {0x00FFFFF0, 0xFFFFFFF0},  // near the 16 MiB top: coded negative
        {0x000000E0, 0x00000100},  // plain forward call: + position
        {0xFFFFFF00, 0xFFFFFF00},  // before the file start: unchanged
        {0xFFFFFFE0, 0x00000000},  // call to file position 0
        {0x01000000, 0x01000000},  // beyond 16 MiB: unchanged
    };
    for (const Case& c : cases) {
        Bytes block(0x40, 0x90);
        block[0x1F] = 0xE8;
        for (int i = 0; i < 4; i++) block[size_t(0x20 + i)] = uint8_t(c.original >> (8 * i));
        lzenc::encodeE8(block.data(), uint32_t(block.size()), 0, false);
        uint32_t got = 0;
        for (int i = 0; i < 4; i++) got |= uint32_t(block[size_t(0x20 + i)]) << (8 * i);
        EXPECT_EQ(got, c.coded) << std::hex << c.original;
    }
    // E9 only with the E8E9 variant; the last four bytes are never a call.
    Bytes jumps = {0xE9, 1, 0, 0, 0, 0x90, 0x90, 0x90, 0xE8, 1, 0, 0};
    Bytes e8only = jumps;
    lzenc::encodeE8(e8only.data(), uint32_t(e8only.size()), 0, false);
    EXPECT_EQ(e8only, jumps);
    lzenc::encodeE8(jumps.data(), uint32_t(jumps.size()), 0, true);
    EXPECT_EQ(jumps[1], 2);
    EXPECT_EQ(jumps[9], 1);
}

TEST(CompressorFilterTransforms, DeltaOrdersChannelsOneAfterAnother) {
    // The decoder turns source 1, 1, 1 into 0xFF, 0xFE, 0xFD; so the reverse.
    Bytes out(3);
    Bytes in = {0xFF, 0xFE, 0xFD};
    lzenc::encodeDelta(in.data(), out.data(), 3, 1);
    EXPECT_EQ(out, Bytes({1, 1, 1}));
    Bytes two = {10, 100, 11, 101, 13, 104};
    Bytes coded(6);
    lzenc::encodeDelta(two.data(), coded.data(), 6, 2);
    EXPECT_EQ(coded, Bytes({uint8_t(-10), uint8_t(-1), uint8_t(-2), uint8_t(-100), uint8_t(-1), uint8_t(-3)}));
}

struct PlanCase {
    const char* name;
    Bytes data;
    int choice;
    int number;  // expected filter, 0 for none
    uint32_t r0;
    size_t start, size;  // expected covered range
};

TEST(CompressorFilterPlan, ContentAndChoicePickTheFilter) {
    Bytes pe(8192, 0);
    pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x80;
    pe[0x80] = 'P', pe[0x81] = 'E', pe[0x84] = 0x4C, pe[0x85] = 0x01;
    Bytes elf(8192, 0);
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[18] = 62;
    Bytes arm = elf;
    arm[18] = 40;
    Bytes wav = cd::wav(1000, 2, 16);
    Bytes wavCut(wav.begin(), wav.begin() + 1000);  // data chunk shorter than announced
    Bytes bmp = cd::bmp(100, 50);
    Bytes bmpOdd = cd::bmp(33, 20);  // rows padded, stride not a multiple of 3
    Bytes bmp32 = cd::bmp(40, 30, 32);
    Bytes text = cd::text(100000);
    std::vector<PlanCase> cases = {
        {"pe", pe, FilterAuto, 1, 0, 0, pe.size()},
        {"elf x86-64", elf, FilterAuto, 1, 0, 0, elf.size()},
        {"elf other machine", arm, FilterAuto, 0, 0, 0, 0},
        {"x86 without header", cd::x86(200000), FilterAuto, 1, 0, 0, 200000},
        {"wav", wav, FilterAuto, 5, 4, 44, wav.size() - 44},
        {"wav cut short", wavCut, FilterAuto, 5, 4, 44, 1000 - 44},
        {"wav forced delta", wav, FilterDelta, 6, 4, 44, wav.size() - 44},
        {"bmp", bmp, FilterAuto, 4, 300, 54, bmp.size() - 54},
        {"bmp padded rows", bmpOdd, FilterAuto, 4, 99, 54, bmpOdd.size() - 54},
        {"bmp 32-bit", bmp32, FilterAuto, 6, 4, 54, bmp32.size() - 54},
        {"text", text, FilterAuto, 0, 0, 0, 0},
        {"noise", cd::noise(100000), FilterAuto, 0, 0, 0, 0},
        {"text forced e8", text, FilterE8, 1, 0, 0, text.size()},
        {"wav with filters off", wav, FilterNone, 0, 0, 0, 0},
        {"tiny x86-looking", Bytes(100, 0xE8), FilterAuto, 0, 0, 0, 0},
    };
    for (const PlanCase& c : cases) {
        std::vector<lzenc::FilterBlock> blocks;
        lzenc::planFilters(c.data.data(), c.data.size(), c.choice, blocks);
        if (c.number == 0) {
            EXPECT_TRUE(blocks.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(blocks.empty()) << c.name;
        EXPECT_EQ(blocks.front().start, c.start) << c.name;
        size_t covered = 0, at = c.start;
        for (const lzenc::FilterBlock& b : blocks) {
            EXPECT_EQ(b.number, c.number) << c.name;
            EXPECT_EQ(b.r0, c.r0) << c.name;
            EXPECT_EQ(b.start, at) << c.name << ": blocks follow each other";
            EXPECT_LT(b.length, c.number <= 2 ? lzenc::MaxE8Block : lzenc::MaxDataFilterBlock) << c.name;
            if (c.number >= 4 && &b != &blocks.back())
                EXPECT_EQ(b.length % (c.number == 4 ? 3 : c.r0), 0u) << c.name << ": whole samples or pixels";
            at += b.length;
            covered += b.length;
        }
        EXPECT_EQ(covered, c.size) << c.name;
    }
}

TEST(CompressorFilterPlan, ForcedImageAndAudioFindTheirShapeWithoutHeaders) {
    // Headerless 24-bit rows of 3*160 bytes: the stride search finds the rows.
    Bytes bmp = cd::bmp(160, 64);
    Bytes raw(bmp.begin() + 54, bmp.end());
    std::vector<lzenc::FilterBlock> blocks;
    lzenc::planFilters(raw.data(), raw.size(), FilterRgb, blocks);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].r0, 480u);
    // Headerless 16-bit stereo: two-byte samples, so two or four byte channels.
    Bytes wav = cd::wav(20000, 2, 16);
    Bytes pcm(wav.begin() + 44, wav.end());
    lzenc::planFilters(pcm.data(), pcm.size(), FilterAudio, blocks);
    ASSERT_FALSE(blocks.empty());
    EXPECT_TRUE(blocks[0].r0 == 2 || blocks[0].r0 == 4) << blocks[0].r0;
}

}  // namespace
