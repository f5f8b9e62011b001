// Block heads written by zampack: layout, derived flags and check values.
#include <gtest/gtest.h>

#include "crypt/crc32.h"
#include "head_writer.h"

using namespace zampack;

namespace {

uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// The CRC covers the head from offset 2, after the check field itself, and keeps the low 16 bits,
// the width of that field.
uint32_t headCrcOf(const Bytes& h) {
    initCrcTable();
    return ~crc32Update(0xFFFFFFFF, h.data() + 2, h.size() - 2) & 0xFFFF;
}

// Each field gets its own distinct value, so any misplaced offset shows up in the checks below.
EntryFields plainFile(const std::string& name) {
    EntryFields f;
    f.flags = HasDataSize | Dictionary4M;
    f.packSize = 10;
    f.unpSize = 12;
    f.dataCrc = 0xCAFEBABE;
    f.dosTime = 0x12345678;
    f.unpVersion = 29;
    f.method = 0x33;
    f.attributes = 0x21;
    f.name = name;
    return f;
}

}  // namespace

TEST(ZampackHeads, MainAndEndHeadsHaveTheKnownCheckValues) {
    initCrcTable();
    // A main head with no flags is 13 bytes long and has a fixed check value.
    Bytes main = buildMainHead(0);
    ASSERT_EQ(main.size(), 13u);
    EXPECT_EQ(le16(main, 0), 0x90CFu);
    EXPECT_EQ(main[2], 0x73);
    EXPECT_EQ(le16(main, 5), 13u);

    Bytes solid = buildMainHead(MainSolid);
    // MainSolid appears as flag 0x0008, and the check value changes to match.
    EXPECT_EQ(le16(solid, 3), 0x0008u);
    EXPECT_EQ(le16(solid, 0), headCrcOf(solid));

    Bytes end = buildEndHead();
    // The end head consists of just the 7 common bytes.
    ASSERT_EQ(end.size(), 7u);
    EXPECT_EQ(end[2], 0x7B);
    EXPECT_EQ(le16(end, 0), headCrcOf(end));
}

TEST(ZampackHeads, FileHeadFieldsSitAtTheirOffsets) {
    Bytes h;
    ASSERT_TRUE(buildEntryHead(plainFile("dir\\a.txt"), h));
    // The head is 32 fixed bytes plus the 9-byte name, with no terminator.
    ASSERT_EQ(h.size(), 32u + 9);
    EXPECT_EQ(le16(h, 0), headCrcOf(h));
    EXPECT_EQ(h[2], 0x74);
    EXPECT_EQ(le16(h, 3), 0x80C0u);  // no wide name, no large sizes, no times
    EXPECT_EQ(le16(h, 5), h.size());
    EXPECT_EQ(le32(h, 7), 10u);
    EXPECT_EQ(le32(h, 11), 12u);
    // plainFile sets no host value, so this byte is whatever buildEntryHead writes by itself.
    EXPECT_EQ(h[15], 2);
    EXPECT_EQ(le32(h, 16), 0xCAFEBABEu);
    EXPECT_EQ(le32(h, 20), 0x12345678u);
    EXPECT_EQ(h[24], 29);
    EXPECT_EQ(h[25], 0x33);
    EXPECT_EQ(le16(h, 26), 9u);
    EXPECT_EQ(le32(h, 28), 0x21u);
    EXPECT_EQ(std::string(h.begin() + 32, h.end()), "dir\\a.txt");
}

// Sizes from 0xFFFFFFFF on need the high parts: without them that low value
// would read back as "size unknown".
TEST(ZampackHeads, LargeSizesCarryHighParts) {
    struct Case {
        uint64_t pack, unp;
        bool large;
    } cases[] = {
        {0xFFFFFFFEull, 0xFFFFFFFEull, false},
        {10, 0xFFFFFFFFull, true},
        {0xFFFFFFFFull, 10, true},
        {0x123456789ull, 0x2ABCDEF01ull, true},
    };
    // For example, 0x123456789 keeps 0x23456789 at offset 7 and puts its high part, 1, at offset
    // 32.
    for (const Case& c : cases) {
        EntryFields f = plainFile("a");
        f.packSize = c.pack;
        f.unpSize = c.unp;
        Bytes h;
        ASSERT_TRUE(buildEntryHead(f, h));
        SCOPED_TRACE(c.unp);
        EXPECT_EQ((le16(h, 3) & LargeSizes) != 0, c.large);
        EXPECT_EQ(le32(h, 7), uint32_t(c.pack));
        EXPECT_EQ(le32(h, 11), uint32_t(c.unp));
        if (c.large) {
            // The large form puts both high parts at 32 and 36, so the one-byte name starts at 40.
            ASSERT_EQ(h.size(), 40u + 1);
            EXPECT_EQ(le32(h, 32), uint32_t(c.pack >> 32));
            EXPECT_EQ(le32(h, 36), uint32_t(c.unp >> 32));
            EXPECT_EQ(h[40], 'a');
        } else {
            EXPECT_EQ(h.size(), 32u + 1);
        }
        EXPECT_EQ(le16(h, 0), headCrcOf(h));
    }
}

TEST(ZampackHeads, NonAsciiNamesAreFlaggedWideAndStoredAsUtf8) {
    struct Case {
        const char* name;
        bool wide;
    } cases[] = {
        {"plain name~.txt", false},
        {"Gr\xC3\xBC\xC3\x9F" "e\\caf\xC3\xA9", true},
        {"emoji \xF0\x9F\x98\x80", true},
        {"tab\there", true},  // control characters are not plain ASCII
    };
    for (const Case& c : cases) {
        Bytes h;
        ASSERT_TRUE(buildEntryHead(plainFile(c.name), h));
        SCOPED_TRACE(c.name);
        // Plain printable ASCII leaves the flag clear; any byte outside that range sets it. Either
        // way the name is stored as given.
        EXPECT_EQ((le16(h, 3) & WideNameFlag) != 0, c.wide);
        std::string stored(h.begin() + 32, h.end());
        EXPECT_EQ(stored, c.name);  // UTF-8 as is, no zero byte
        EXPECT_EQ(le16(h, 26), stored.size());
    }
}

// A sub-block head uses type 0x7A with the same layout as a file head. With default fields, its
// flags are 0x8000 alone.
TEST(ZampackHeads, SubBlocksNeverGetTheWideNameFlag) {
    EntryFields f;
    f.headType = SubBlock;
    f.name = "CMT";
    f.attributes = 0;
    f.packSize = f.unpSize = 5;
    Bytes h;
    ASSERT_TRUE(buildEntryHead(f, h));
    EXPECT_EQ(h[2], 0x7A);
    EXPECT_EQ(le16(h, 3), 0x8000u);
    EXPECT_EQ(le32(h, 28), 0u);
    EXPECT_EQ(std::string(h.begin() + 32, h.end()), "CMT");
    EXPECT_EQ(le16(h, 0), headCrcOf(h));
}

TEST(ZampackHeads, DosTimePacksFieldsAndClampsTheYearRange) {
    struct Case {
        BrokenTime t;
        uint32_t dos;
    } cases[] = {
        {{2000, 1, 1, 12, 0, 0, 0}, (20u << 25) | (1u << 21) | (1u << 16) | (12u << 11)},
        {{2021, 6, 15, 12, 30, 45, 0}, (41u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 22u},
        {{1979, 12, 31, 23, 59, 59, 9999999}, (1u << 21) | (1u << 16)},
        {{2108, 1, 1, 0, 0, 0, 0}, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
    };
    // The fields are year - 1980 from bit 25, month from bit 21, day from 16, hour from 11, minute
    // from 5 and seconds / 2 in the low 5 bits, so 2021-06-15 12:30:45 gives 41 and 22. Years
    // before 1980 clamp to 1980-01-01 00:00:00, and 2108 clamps to 2107-12-31 23:59:58.
    for (const Case& c : cases) EXPECT_EQ(packDosTime(clampToDosRange(c.t)), c.dos) << c.t.year;
}

// The reader adds one second for bit 2 and takes the c bytes as the most
// significant bytes of the 24-bit fraction.
TEST(ZampackHeads, ExtendedTimeKeepsOddSecondsAndFractions) {
    struct Case {
        int second;
        uint32_t fraction;
        Bytes expected;
    } cases[] = {
        {10, 0, {}},
        {11, 0, {0x00, 0xC0}},
        {10, 0x123456, {0x00, 0xB0, 0x56, 0x34, 0x12}},
        {11, 0x120000, {0x00, 0xD0, 0x12}},
        {10, 0x123400, {0x00, 0xA0, 0x34, 0x12}},
        {11, 9999999, {0x00, 0xF0, 0x7F, 0x96, 0x98}},
    };
    // In the high nibble of the second byte, 0x8 is set, 0x4 marks the odd second and the low two
    // bits count the fraction bytes. Those bytes are written low byte first with zero low bytes
    // dropped: 0x123456 needs three (0xB0), 0x120000 needs one (0xD0), and 9999999 = 0x98967F
    // gives 7F 96 98. An even second with no fraction needs nothing.
    for (const Case& c : cases) {
        BrokenTime t{2020, 5, 6, 7, 8, c.second, int32_t(c.fraction)};
        EXPECT_EQ(encodeExtTimes(t), c.expected) << c.second << " " << c.fraction;
    }
    // Out of range, dosTime holds the clamped time exactly.
    EXPECT_TRUE(encodeExtTimes(BrokenTime{1970, 1, 1, 0, 0, 1, 5}).empty());
}

TEST(ZampackHeads, ExtendedTimesFollowTheNameAndSetTheirFlag) {
    EntryFields f = plainFile("x");
    f.extTimes = encodeExtTimes(BrokenTime{2020, 1, 1, 0, 0, 1, 0x10});
    Bytes h;
    ASSERT_TRUE(buildEntryHead(f, h));
    EXPECT_NE(le16(h, 3) & ExtTimesFlag, 0u);
    // The one-byte name ends at offset 33, and the times follow it to the end of the head.
    ASSERT_EQ(h.size(), 33u + f.extTimes.size());
    EXPECT_EQ(Bytes(h.begin() + 33, h.end()), f.extTimes);
    EXPECT_EQ(le16(h, 0), headCrcOf(h));
}

TEST(ZampackHeads, HeadsThatOutgrowTheSizeFieldAreRefused) {
    Bytes h;
    // 32 fixed bytes plus a name of 0xFFFF - 31 come to 0x10000, one more than the 16-bit size
    // field can hold; a name one byte shorter fits exactly.
    EXPECT_FALSE(buildEntryHead(plainFile(std::string(0xFFFF - 31, 'n')), h));
    EXPECT_TRUE(buildEntryHead(plainFile(std::string(0xFFFF - 32, 'n')), h));
    EXPECT_EQ(h.size(), 0xFFFFu);
}
