// zampack's PPM coding through the module's decoder: forced PPM and the
// per-file choice from -m4 on, alone and in solid streams where PPM and LZ
// files (filtered ones too) follow each other; and the --ppm option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compressor.h"
#include "options.h"
#include "test_compressor_data.h"
#include "test_unpack_support.h"

namespace {

using compressor_data::Bytes;
namespace cd = compressor_data;

struct Result {
    std::vector<size_t> sizes;  // packed sizes (input size for a stored file)
    bool allBack = true;
};

// Packs the files as one stream (solid) or one by one and decodes them with
// one decoder, as extraction does.
Result packAndUnpack(const std::vector<Bytes>& files, CompressOptions options, bool solid, const std::string& what) {
    options.ppm.solid = solid;
    Compressor compressor(options);
    unpacktest::MemoryIO io;
    Decompressor decoder(&io);
    EXPECT_TRUE(decoder.allocateWindow());
    Result r;
    bool streamOpen = false;
    for (size_t i = 0; i < files.size(); i++) {
        const bool continues = solid && streamOpen;
        Bytes packed;
        bool compressed = compressor.compressFile(files[i].data(), files[i].size(), continues, packed);
        if (solid) streamOpen = compressed;
        if (!compressed) {
            EXPECT_TRUE(packed.empty()) << what;
            r.sizes.push_back(files[i].size());
            continue;
        }
        io.setInput(packed);
        io.output.clear();
        decoder.setUnpackedSize(files[i].size());
        decoder.decompress(29, continues);
        const bool same = io.output == files[i];
        EXPECT_TRUE(same) << what << ": file " << i;
        r.allBack = r.allBack && same;
        r.sizes.push_back(packed.size());
    }
    return r;
}

CompressOptions ppmForced(int order, int mib, int level = 3) {
    CompressOptions o{level, FilterAuto};
    o.ppm.force = true;
    o.ppm.order = order;
    o.ppm.memoryMiB = mib;
    return o;
}

TEST(CompressorPpm, ForcedPpmRoundTrips) {
    const std::vector<Bytes> files = {cd::text(120000), cd::records(60000), cd::noise(20000), {}, {'q'},
                                      cd::x86(80000), cd::text(5000, 9)};
    struct Case {
        int order, mib;
    } cases[] = {{2, 1}, {6, 4}, {8, 32}, {16, 2}, {64, 1}};
    for (const Case& c : cases)
        for (bool solid : {false, true})
            packAndUnpack(files, ppmForced(c.order, c.mib), solid,
                          "order " + std::to_string(c.order) + (solid ? " solid" : ""));
}

TEST(CompressorPpm, UpperLevelsKeepTheSmallerCoderPerFile) {
    const Bytes text = cd::text(200000, 3);
    const size_t lz = packAndUnpack({text}, CompressOptions{3, FilterAuto}, false, "lz").sizes[0];
    const size_t chosen = packAndUnpack({text}, CompressOptions{4, FilterAuto}, false, "m4").sizes[0];
    const size_t ppm = packAndUnpack({text}, ppmForced(8, 32), false, "ppm").sizes[0];
    EXPECT_LT(ppm, lz);
    EXPECT_EQ(chosen, ppm);  // text: PPM wins
    // Noise: neither pays; the file is left to be stored.
    EXPECT_EQ(packAndUnpack({cd::noise(30000)}, CompressOptions{5, FilterAuto}, false, "noise").sizes[0], 30000u);
}

TEST(CompressorPpm, SolidStreamsMixPpmAndLzFiles) {
    // Text (PPM at -m4/-m5), filtered code and audio (LZ), repeats that LZ
    // finds across files, tiny and empty files.
    const Bytes text = cd::text(100000, 5);
    const std::vector<std::vector<Bytes>> sequences = {
        {text, cd::x86(150000), cd::text(80000, 6), cd::wav(30000, 2, 16), text, cd::records(40000)},
        {cd::x86(100000), text, text, {}, {'a'}, cd::text(300, 2), cd::bmp(60, 40), cd::text(50000, 8)},
        {cd::noise(5000), cd::text(20000, 1), cd::noise(3000, 4), cd::text(20000, 1)},
    };
    for (int level : {4, 5})
        for (size_t i = 0; i < sequences.size(); i++)
            packAndUnpack(sequences[i], CompressOptions{level, FilterAuto}, true,
                          "sequence " + std::to_string(i) + " level " + std::to_string(level));
    // Forced PPM after LZ-only files of an earlier stream part, with filters forced off.
    CompressOptions o = ppmForced(6, 8, 2);
    o.filter = FilterNone;
    packAndUnpack(sequences[0], o, true, "forced solid");
}

TEST(CompressorPpm, SolidPpmFilesShareTheModel) {
    const Bytes a = cd::text(60000, 11), b = cd::text(60000, 12);
    std::vector<size_t> solid = packAndUnpack({a, b}, ppmForced(8, 16), true, "solid").sizes;
    std::vector<size_t> apart = packAndUnpack({a, b}, ppmForced(8, 16), false, "apart").sizes;
    EXPECT_LT(solid[1], apart[1]);
}

TEST(CompressorPpm, PpmOptionValues) {
    struct Case {
        const char* arg;
        bool ok;
        int order, mib;
    } cases[] = {
        {"--ppm", true, PpmSettings::kDefaultOrder, PpmSettings::kDefaultMemoryMiB},
        {"--ppm=6", true, 6, PpmSettings::kDefaultMemoryMiB},
        {"--ppm=64:256", true, 64, 256},
        {"--ppm=2:1", true, 2, 1},
        {"--ppm=17", false, 0, 0},
        {"--ppm=1", false, 0, 0},
        {"--ppm=8:0", false, 0, 0},
        {"--ppm=8:257", false, 0, 0},
        {"--ppm=x", false, 0, 0},
        {"--ppm=8:", false, 0, 0},
    };
    for (const Case& c : cases) {
        const char* argv[] = {"zampack", c.arg, "a.zam", "file"};
        zampack::Options options;
        std::string error;
        const zampack::ParseResult r = zampack::parseOptions(4, argv, options, error);
        EXPECT_EQ(r == zampack::ParseOk, c.ok) << c.arg << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.arg;
            continue;
        }
        EXPECT_TRUE(options.ppm.force) << c.arg;
        EXPECT_EQ(options.ppm.order, c.order) << c.arg;
        EXPECT_EQ(options.ppm.memoryMiB, c.mib) << c.arg;
    }
}

}  // namespace
