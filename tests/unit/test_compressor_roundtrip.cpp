// Round trips through the module's decoder: everything the compressor packs
// must come back byte for byte, alone, in solid sequences, with every filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compressor.h"
#include "test_compressor_data.h"
#include "unpack/decompressor.h"

namespace {

using compressor_data::Bytes;
namespace cd = compressor_data;

class PackedInput : public UnpackIO {
public:
    void set(const Bytes& packed) {
        packed_ = &packed;
        pos_ = 0;
    }
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(size_t(count), packed_->size() - pos_);
        std::copy(packed_->begin() + long(pos_), packed_->begin() + long(pos_ + n), buffer);
        pos_ += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t size) override { output.insert(output.end(), data, data + size); }
    Bytes output;

private:
    const Bytes* packed_ = nullptr;
    size_t pos_ = 0;
};

struct Packed {
    Bytes bytes;
    bool compressed;
};

// Packs the files (as one solid stream when solid), decodes them with one
// decoder as extraction does, and checks every file. Returns the packed sizes.
std::vector<size_t> roundTrip(const std::vector<Bytes>& files, int level, int filter, bool solid,
                              const std::string& what) {
    Compressor compressor(CompressOptions{level, filter});
    PackedInput io;
    Decompressor decoder(&io);
    EXPECT_TRUE(decoder.allocateWindow());
    std::vector<size_t> sizes;
    for (size_t i = 0; i < files.size(); i++) {
        const bool continues = solid && i > 0;
        Bytes packed = {0xAA};  // output is appended, never overwritten
        bool compressed = compressor.compressFile(files[i].data(), files[i].size(), continues, packed);
        EXPECT_EQ(packed[0], 0xAA);
        packed.erase(packed.begin());
        if (!compressed) {
            EXPECT_TRUE(packed.empty()) << what;
            EXPECT_FALSE(continues) << what << ": a solid continuation must be packed";
            sizes.push_back(files[i].size());
            continue;
        }
        io.set(packed);
        io.output.clear();
        decoder.setUnpackedSize(files[i].size());
        decoder.decompress(29, continues);
        EXPECT_EQ(io.output.size(), files[i].size()) << what << " file " << i;
        EXPECT_TRUE(io.output == files[i]) << what << " file " << i << " level " << level;
        sizes.push_back(packed.size());
    }
    return sizes;
}

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> samples() {
    return {
        {"empty", {}},
        {"one byte", {'x'}},
        {"two bytes", {7, 7}},
        {"text", cd::text(150000)},
        {"records", cd::records(120000)},
        {"noise", cd::noise(70000)},
        {"runs", cd::runs(150000)},
        {"aligned units", cd::alignedUnits(200000)},
        {"x86 calls", cd::x86(150000)},
        {"own code", cd::ownCode(300000)},
        {"wav 16-bit stereo", cd::wav(60000, 2, 16)},
        {"wav 8-bit mono", cd::wav(50000, 1, 8)},
        {"bmp 24-bit", cd::bmp(301, 200)},
        {"bmp 24-bit no padding", cd::bmp(256, 300)},
        {"bmp 32-bit", cd::bmp(200, 150, 32)},
    };
}

TEST(CompressorRoundTrip, EverySampleAtEveryLevel) {
    for (const Sample& s : samples())
        for (int level = 1; level <= 5; level++) {
            std::vector<size_t> sizes = roundTrip({s.data}, level, FilterAuto, false, s.name);
            if (s.data.size() >= 1000 && std::string(s.name) != "noise")
                EXPECT_LT(sizes[0], s.data.size() * 9 / 10) << s.name << " level " << level;
        }
}

TEST(CompressorRoundTrip, IncompressibleNonSolidFileIsLeftToBeStored) {
    Compressor compressor(CompressOptions{3, FilterAuto});
    Bytes data = cd::noise(5000);
    Bytes packed;
    EXPECT_FALSE(compressor.compressFile(data.data(), data.size(), false, packed));
    EXPECT_TRUE(packed.empty());
    // The refused file leaves no trace: a solid continuation decodes from a fresh decoder.
    roundTrip({cd::noise(3000), cd::text(5000), cd::text(5000, 9)}, 3, FilterAuto, true, "after refusal");
}

TEST(CompressorRoundTrip, ForcedFiltersOnAnyData) {
    const int filters[] = {FilterNone, FilterE8, FilterDelta, FilterRgb, FilterAudio};
    const std::vector<Sample> data = {
        {"text", cd::text(150000)}, {"x86", cd::x86(300000)}, {"wav", cd::wav(40000, 2, 16)},
        {"bmp", cd::bmp(120, 100)}, {"short", cd::records(37)},
    };
    for (int filter : filters)
        for (const Sample& s : data)
            roundTrip({s.data}, 3, filter, false, std::string(s.name) + " filter " + std::to_string(filter));
}

TEST(CompressorRoundTrip, FiltersPayOnTheirData) {
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"wav", cd::wav(80000, 2, 16)},
        {"bmp", cd::bmp(400, 300)},
        {"x86", cd::x86(600000)},
    };
    for (const Case& c : cases) {
        size_t plain = roundTrip({c.data}, 3, FilterNone, false, c.name)[0];
        size_t filtered = roundTrip({c.data}, 3, FilterAuto, false, c.name)[0];
        EXPECT_LT(filtered, plain * 95 / 100) << c.name;
    }
}

TEST(CompressorRoundTrip, SolidSequencesCarryStateAcrossFiles) {
    const Bytes text = cd::text(100000);
    const std::vector<std::vector<Bytes>> sequences = {
        // Repeated content: the second copy must cost almost nothing.
        {text, text, Bytes(), cd::records(50000), text},
        // Filters defined in one file and used again in later ones.
        {cd::wav(20000, 2, 16), cd::x86(200000), cd::wav(30000, 1, 8), cd::bmp(90, 70), cd::x86(100000, 8)},
        // Many tiny files that keep the tables of their predecessors.
        {{'a'}, {'b', 'c'}, cd::text(10), cd::text(20, 5), Bytes(), cd::text(300, 6), cd::text(4, 7)},
    };
    for (int level : {1, 3, 5}) {
        for (size_t i = 0; i < sequences.size(); i++)
            roundTrip(sequences[i], level, FilterAuto, true, "sequence " + std::to_string(i));
        // The fastest level looks at too few candidates to find the old copy.
        std::vector<size_t> sizes = roundTrip(sequences[0], level, FilterAuto, true, "repeat");
        if (level > 1) EXPECT_LT(sizes[1], 400u) << "level " << level;
    }
}

TEST(CompressorRoundTrip, DataBeyondTheWindowWraps) {
    // 6 MiB in one file: a copy of the start from 4 MiB back (out of reach)
    // and one of recent noise from 1 MiB back (in reach), solid with a second
    // file that repeats the start.
    Bytes big = cd::text(2 << 20, 11);
    Bytes noise = cd::noise(2 << 20, 12);
    big.insert(big.end(), noise.begin(), noise.end());
    Bytes head(big.begin(), big.begin() + (1 << 20));
    big.insert(big.end(), head.begin(), head.end());
    big.insert(big.end(), noise.end() - (1 << 20), noise.end());
    std::vector<size_t> sizes = roundTrip({big, cd::text(1 << 20, 11)}, 1, FilterAuto, true, "big");
    EXPECT_LT(sizes[0], (2 << 20) + (1 << 20));  // the second noise copy costs little
    // Filtered blocks that straddle the end of the decoder's circular window.
    roundTrip({cd::text((4 << 20) - 70000, 13), cd::wav(60000, 2, 16), cd::x86(400000), cd::bmp(300, 200)}, 1,
              FilterAuto, true, "filters across the window end");
}

TEST(CompressorRoundTrip, RandomMixturesInRandomSequences) {
    // Pieces of every kind glued at random lengths, packed as random solid
    // runs with random levels and filters: edges between kinds, tiny filter
    // blocks, matches that end at file ends.
    cd::Rng r(2024);
    for (int round = 0; round < 40; round++) {
        std::vector<Bytes> files(1 + r.next() % 5);
        for (Bytes& f : files) {
            const int pieces = int(r.next() % 6);
            for (int p = 0; p < pieces; p++) {
                size_t n = r.next() % (r.next() % 4 == 0 ? 60000 : 700);
                uint64_t seed = r.next();
                Bytes piece;
                switch (r.next() % 6) {
                    case 0: piece = cd::text(n, seed); break;
                    case 1: piece = cd::noise(n, seed); break;
                    case 2: piece = cd::runs(n); break;
                    case 3: piece = cd::x86(n, seed); break;
                    case 4: piece = cd::records(n, seed); break;
                    default: piece = f.empty() ? Bytes(n, 0) : Bytes(f.begin(), f.begin() + long(std::min(n, f.size())));
                }
                f.insert(f.end(), piece.begin(), piece.end());
            }
        }
        const int level = 1 + int(r.next() % 5);
        const int filter = int(r.next() % 6);
        roundTrip(files, level, filter, r.next() % 3 != 0,
                  "round " + std::to_string(round) + " level " + std::to_string(level) + " filter " +
                      std::to_string(filter));
    }
}

TEST(CompressorRoundTrip, FilterBlocksAcrossInputChunks) {
    // Code longer than the compressor's 1 MiB input steps: x86 blocks cross them.
    roundTrip({cd::x86((1 << 20) + 300000, 21)}, 1, FilterAuto, false, "x86 over 1 MiB");
    roundTrip({cd::wav(300000, 2, 16)}, 2, FilterAuto, false, "wav over 1 MiB");
}

}  // namespace
