// SHA-1: the FIPS 180-1 vectors in both input modes, any split of the input,
// the bytes the in-place block function leaves in the caller's buffer, and
// the portable and SHA-instruction paths agreeing on digests and buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/sha1.h"
#include "test_crypt_support.h"

namespace {

using crypttest::randomBytes;

std::string digestHex(const uint32_t digest[5]) {
    char buf[41];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x%08x", digest[0], digest[1], digest[2], digest[3], digest[4]);
    return buf;
}

// Hashes data fed in pieces of the given sizes (the last piece takes the
// rest); data is left as the hash leaves it.
std::string hashPiecesIn(std::vector<uint8_t>& data, const std::vector<size_t>& pieces, bool preserve) {
    Sha1Context context;
    sha1Init(&context);
    size_t at = 0;
    for (size_t piece : pieces) {
        if (at + piece > data.size()) piece = data.size() - at;
        sha1Update(&context, data.data() + at, piece, preserve);
        at += piece;
    }
    sha1Update(&context, data.data() + at, data.size() - at, preserve);
    uint32_t digest[5];
    sha1Final(&context, digest);
    return digestHex(digest);
}

std::string hashPieces(std::vector<uint8_t> data, const std::vector<size_t>& pieces, bool preserve) {
    return hashPiecesIn(data, pieces, preserve);
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every test runs once on the portable block function and once on the path
// chosen for this processor (SHA instructions where available).
class Sha1 : public crypttest::PathTest<sha1ForceGeneric> {};
KX_PATH_TESTS(Sha1);

TEST_P(Sha1, Fips180VectorsInBothInputModes) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case& c : cases)
        for (bool preserve : {true, false})
            EXPECT_EQ(hashPieces(bytesOf(c.message), {}, preserve), c.digest)
                << c.message.size() << " bytes, preserve " << preserve;
}

TEST_P(Sha1, AnySplitGivesTheSameDigest) {
    const std::vector<uint8_t> data = randomBytes(1000, 7);
    const std::string whole = hashPieces(data, {}, true);
    const std::vector<std::vector<size_t>> splits = {
        {1, 8, 3}, {63, 1, 64, 65}, {64, 64, 64}, {55, 9}, {56, 8}, {127, 129, 3}, {0, 0, 500},
    };
    for (const std::vector<size_t>& split : splits)
        for (bool preserve : {true, false}) EXPECT_EQ(hashPieces(data, split, preserve), whole) << split.size();
}

TEST_P(Sha1, PaddingAtEveryLengthAroundABlock) {
    for (size_t size = 50; size <= 130; size++) {
        std::vector<uint8_t> data = randomBytes(size, uint32_t(size));
        crypttest::RefSha1 reference;
        std::vector<uint8_t> copy = data;
        crypttest::refUpdate(reference, copy.data(), copy.size(), true);
        uint32_t expected[5];
        crypttest::refFinal(reference, expected);
        EXPECT_EQ(hashPieces(data, {}, true), digestHex(expected)) << size;
    }
}

// With the input not preserved, exactly the blocks compressed straight from
// the caller's buffer hold the last 16 schedule words afterwards; preserved,
// the buffer is untouched.
TEST_P(Sha1, InPlaceBlocksKeepTheirLastScheduleWords) {
    struct Case {
        size_t before;  // bytes already in the context
        size_t size;    // bytes then fed from the buffer
        size_t firstDirect, directBlocks;
    } cases[] = {
        {0, 64, 0, 0},    // fills the context's block: nothing direct
        {0, 63, 0, 0},
        {0, 128, 64, 1},  // first block through the context, second direct
        {10, 130, 54, 1},
        {63, 65, 1, 1},
        {63, 64, 1, 0},
        {5, 300, 59, 3},
        {20, 44, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> prefix = randomBytes(c.before, 3);
        const std::vector<uint8_t> original = randomBytes(c.size, uint32_t(c.size + c.before));
        for (bool preserve : {true, false}) {
            std::vector<uint8_t> prefixCopy = prefix, ours = original, theirs = original;
            Sha1Context context;
            sha1Init(&context);
            sha1Update(&context, prefixCopy.data(), prefixCopy.size(), preserve);
            sha1Update(&context, ours.data(), ours.size(), preserve);
            uint32_t digest[5];
            sha1Final(&context, digest);

            crypttest::RefSha1 reference;
            std::vector<uint8_t> refPrefix = prefix;
            crypttest::refUpdate(reference, refPrefix.data(), refPrefix.size(), preserve);
            crypttest::refUpdate(reference, theirs.data(), theirs.size(), preserve);
            uint32_t expected[5];
            crypttest::refFinal(reference, expected);

            SCOPED_TRACE(testing::Message() << c.before << " + " << c.size << ", preserve " << preserve);
            EXPECT_EQ(digestHex(digest), digestHex(expected));
            EXPECT_EQ(crypttest::toHex(ours), crypttest::toHex(theirs));
            size_t changedFrom = c.firstDirect, changedTo = c.firstDirect + 64 * c.directBlocks;
            for (size_t i = 0; i < ours.size(); i++) {
                bool inDirect = !preserve && i >= changedFrom && i < changedTo;
                if (!inDirect) EXPECT_EQ(ours[i], original[i]) << "byte " << i << " changed";
            }
            if (!preserve && c.directBlocks > 0)
                EXPECT_NE(crypttest::toHex(ours), crypttest::toHex(original)) << "direct blocks left as they were";
        }
    }
}

// The schedule words are written least significant byte first: checked on a
// block whose schedule is worked out here from W[15] = 1 and zeros.
TEST_P(Sha1, WrittenBackWordsAreLittleEndian) {
    std::vector<uint8_t> data(128, 0);
    data[127] = 1;  // the second block, compressed directly: its W[15] = 1
    Sha1Context context;
    sha1Init(&context);
    sha1Update(&context, data.data(), data.size(), false);
    uint32_t w[80] = {};
    w[15] = 1;
    for (int i = 16; i < 80; i++) w[i] = crypttest::refRol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    for (int k = 0; k < 16; k++)
        for (int b = 0; b < 4; b++)
            EXPECT_EQ(data[64 + 4 * k + b], uint8_t(w[64 + k] >> (8 * b))) << "word " << 64 + k << " byte " << b;
    for (int i = 0; i < 64; i++) EXPECT_EQ(data[i], 0) << i;
}

TEST(Sha1Paths, PortableAndAcceleratedAgree) {
    if (!sha1Accelerated()) GTEST_SKIP() << "no SHA instructions on this processor";
    for (size_t size : {size_t(1), size_t(64), size_t(65), size_t(200), size_t(4096 + 17)}) {
        for (bool preserve : {true, false}) {
            std::vector<uint8_t> results[2];
            std::string digests[2];
            for (int generic = 0; generic < 2; generic++) {
                sha1ForceGeneric(generic != 0);
                results[generic] = randomBytes(size, uint32_t(size) * 31);
                digests[generic] = hashPiecesIn(results[generic], {7, 100}, preserve);
            }
            sha1ForceGeneric(false);
            EXPECT_EQ(digests[0], digests[1]) << size;
            EXPECT_EQ(crypttest::toHex(results[0]), crypttest::toHex(results[1])) << size;
        }
    }
}

TEST(Sha1Final, WipesTheContext) {
    Sha1Context context;
    sha1Init(&context);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    sha1Update(&context, data, sizeof data);
    uint32_t digest[5];
    sha1Final(&context, digest);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof context; i++) ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace
