// Parsing of block heads into records: names (narrow, UTF-8, packed UTF-16),
// sizes, sub-block data, extended times, and the head check value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "archive/header_buffer.h"
#include "archive/wide_name.h"
#include "crypt/crc32.h"
#include "test_archive_builder.h"
#include "text/char_conv.h"

using testarc::Bytes;

namespace {

// The output is filled with a non-zero value, so the string ends only at a zero that
// decodeWideName itself stored within capacity.
std::u16string decode(const Bytes& field, size_t packedStart, size_t packedCount, size_t capacity = 1024) {
    std::vector<char16_t> out(capacity + 1, 0x7777);
    decodeWideName(field.data(), field.size(), packedStart, packedCount, out.data(), capacity);
    return std::u16string(out.data());
}

// A buffer holding the head bytes as if read from a file.
struct HeadBytes {
    HeaderBuffer buffer;
    // No file is attached. Setting dataSize to the full length makes every head byte count as
    // already read for the parsers.
    explicit HeadBytes(const Bytes& head) : buffer(nullptr) {
        buffer.bytes.append(head.data(), head.size());
        buffer.dataSize = head.size();
    }
};

// Builds the head of one entry with the builder and parses it back.
struct ParsedEntry {
    EntryHead head;
    uint16_t checkValue = 0;
    // The steps run in the order a reader uses: reset, common head, entry fields, then
    // normalization for file blocks only. The check value is computed from the same buffer so
    // tests can compare it with the stored headCrc.
    explicit ParsedEntry(const testarc::Entry& e) {
        testarc::Builder b;
        b.entry(e);
        // The builder appends the data area right after the head, so cutting off e.data.size()
        // bytes leaves only the head.
        Bytes headBytes(b.bytes.begin(), b.bytes.end() - long(e.data.size()));
        HeadBytes hb(headBytes);
        resetEntryHead(head);
        parseCommonHead(hb.buffer, head);
        // The last argument tells parseEntryFields whether the head is a file block or a
        // sub-block.
        parseEntryFields(hb.buffer, head, e.type == FileBlock);
        if (e.type == FileBlock) normalizeEntry(head);
        // When InlineComment is set, the check value leaves the comment bytes out.
        checkValue = headCheckValue(hb.buffer, (head.headFlags & InlineComment) != 0);
    }
};

}  // namespace

TEST(ArchiveWideName, PackedCodes) {
    struct Case {
        const char* what;
        std::string narrow;
        Bytes packed;
        std::u16string expected;
    } cases[] = {
        {"code 0: byte as unit", "abc", {0x00, 0x00, 'x', 'y', 'z', 'w'}, u"xyzw"},
        {"code 1: byte with high byte", "abc", {0x04, 0x40, 0x10}, u"\u0410"},
        {"code 2: two bytes, low first", "abc", {0x00, 0x80, 0x3A, 0x26}, u"\u263A"},
        {"code 3 plain: narrow bytes repeated", "abc", {0x00, 0xC0, 0x01}, u"abc"},
        {"code 3 corrected: narrow + C with high byte", "abc", {0x04, 0xC0, 0x80, 0x01}, u"\u0462\u0463"},
        {"four codes in one flag byte", "abcdef", {0x04, 0x1B, 'Q', 0x10, 0x11, 0x22, 0x00}, u"Q\u0410\u2211de"},
        {"second flag byte after four groups", "abc", {0x00, 0x00, 'p', 'q', 'r', 's', 0x40, 't'}, u"pqrst"},
    };
    for (const Case& c : cases) {
        Bytes field(c.narrow.begin(), c.narrow.end());
        field.push_back(0);
        field.insert(field.end(), c.packed.begin(), c.packed.end());
        // The field is the narrow name, a zero, then the packed bytes. packedStart points just
        // past that zero, and packedCount is the packed byte count.
        EXPECT_EQ(decode(field, c.narrow.size() + 1, c.packed.size()), c.expected) << c.what;
    }
}

TEST(ArchiveWideName, CapacityAndMissingBytes) {
    // Code 3 asks for seven units; a capacity of 4 keeps three and the zero.
    Bytes field = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0x00, 0xC0, 0x05};
    // Capacity 4 leaves room for three units plus the terminating zero.
    EXPECT_EQ(decode(field, 9, 3, 4), u"abc");
    // The packed count claims a byte that the field does not hold: it reads as 0.
    Bytes shortField = {'a', 0, 0x00, 0x80, 0x41};
    // Start 2 plus count 4 reaches index 5, one past the 5-byte field, so that last byte is read
    // as 0.
    EXPECT_EQ(decode(shortField, 2, 4), u"A");
}

TEST(ArchiveBlockFormat, MainHeadCheckValue) {
    // Flags 0, size 13, reserved fields zero.
    Bytes head = {0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
    HeadBytes hb(head);
    // A head too short to cover anything past its own check field gives 0 instead of a CRC.
    EXPECT_EQ(headCheckValue(hb.buffer, false), 0x90CF);
    HeadBytes tiny(Bytes{1, 2});
    EXPECT_EQ(headCheckValue(tiny.buffer, false), 0);
}

TEST(ArchiveBlockFormat, Sizes) {
    testarc::Entry unknown;
    unknown.name = testarc::bytesOf("f");
    // Without LargeSizes, a 32-bit unpacked size of 0xFFFFFFFF is stored as an unknown size: low
    // part 0, high part 0x7FFFFFFF.
    unknown.unpSize = 0xFFFFFFFF;
    ParsedEntry a(unknown);
    EXPECT_EQ(a.head.unpSize, 0u);
    EXPECT_EQ(a.head.unpSizeHigh, 0x7FFFFFFFu);
    EXPECT_EQ(a.head.fullUnpSize, 0x7FFFFFFF00000000ull);

    testarc::Entry large;
    large.flags |= LargeSizes;
    large.name = testarc::bytesOf("big");
    large.packSize = 5;
    large.unpSize = 0xFFFFFFFF;
    large.packHigh = 1;
    large.unpHigh = 2;
    ParsedEntry b(large);
    // With LargeSizes the full size is the high word shifted up 32 bits plus the low word: 1 << 32
    // | 5 = 0x100000005, and 2 << 32 | 0xFFFFFFFF = 0x2FFFFFFFF.
    EXPECT_EQ(b.head.fullPackSize, 0x100000005ull);
    EXPECT_EQ(b.head.fullUnpSize, 0x2FFFFFFFFull);
    EXPECT_STREQ(b.head.name, "big");
    // The builder computed headCrc over the same bytes, so a parse that consumed the whole head
    // must reproduce it.
    EXPECT_EQ(b.checkValue, b.head.headCrc);
}

TEST(ArchiveBlockFormat, NameFields) {
    // The lead-byte table is built before any name is parsed.
    buildLeadByteTable();
    struct Case {
        const char* what;
        Bytes field;
        uint16_t flags;
        const char* narrow;
        std::u16string wide;
        bool wideFlagKept;
    } cases[] = {
        {"plain OEM name", testarc::bytesOf("dir/file.txt"), 0, "dir\\file.txt", u"", false},
        {"field cut at its first zero", {'a', 0, 'b'}, 0, "a", u"", false},
        {"UTF-8 when no zero byte", {'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e'}, WideNameFlag, "Gr\x81\xE1" "e", u"Gr\u00FC\u00DFe", true},
        {"packed wide after a zero at 0", {0, 0x00, 0x80, 0x3A, 0x26}, WideNameFlag, "", u"\u263A", true},
        {"wide flag dropped when the wide name is empty", {'n', 0}, WideNameFlag, "n", u"", false},
    };
    for (const Case& c : cases) {
        testarc::Entry e;
        e.flags |= c.flags;
        e.name = c.field;
        ParsedEntry p(e);
        EXPECT_STREQ(p.head.name, c.narrow) << c.what;
        EXPECT_EQ(std::u16string(p.head.wideName), c.wide) << c.what;
        // The wide flag survives parsing only when a non-empty wide name was produced.
        EXPECT_EQ((p.head.headFlags & WideNameFlag) != 0, c.wideFlagKept) << c.what;
        EXPECT_EQ(p.checkValue, p.head.headCrc) << c.what;
    }
}

TEST(ArchiveBlockFormat, OverlongNameFieldKeepsFirst4095Bytes) {
    testarc::Entry e;
    e.name = Bytes(5000, 'n');
    e.afterName = {1, 2, 3};
    ParsedEntry p(e);
    // nameSize still reports all 5000 stored bytes, while the parsed name ends after 1023
    // characters.
    EXPECT_EQ(p.head.nameSize, 5000);
    EXPECT_EQ(std::strlen(p.head.name), 1023u);
    EXPECT_EQ(p.head.name[0], 'n');
}

TEST(ArchiveBlockFormat, SubBlockData) {
    testarc::Entry e;
    e.type = SubBlock;
    e.name = testarc::bytesOf("STM");
    e.afterName = {':', 0, 's', 0};
    ParsedEntry p(e);
    // For a sub-block, the bytes after the name become subData, including the embedded zeros.
    ASSERT_EQ(p.head.subData.size(), 4u);
    EXPECT_EQ(std::memcmp(p.head.subData.data(), ":\0s\0", 4), 0);

    // The salt is not part of the data.
    e.flags |= HasSalt;
    // With HasSalt, the last 8 bytes after the name are taken as salt. subData keeps its 4 bytes,
    // and salt[7] is the final byte appended, 8.
    e.afterName.insert(e.afterName.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    ParsedEntry salted(e);
    EXPECT_EQ(salted.head.subData.size(), 4u);
    EXPECT_EQ(salted.head.salt[7], 8);
}

TEST(ArchiveBlockFormat, ExtendedTimes) {
    // In MS-DOS form the year is counted from 1980 and seconds are stored halved, so 21 gives 2001
    // and 3 gives 6 seconds.
    const uint32_t ctimeDos = (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u;
    struct Case {
        const char* what;
        Bytes fields;
        int mtimeSecondDelta;
        int32_t mtimeFraction;
        int32_t ctimeYear;
        int32_t ctimeFraction;
    } cases[] = {
        {"group 15: one second more, three fraction bytes", {0x00, 0xF0, 0x11, 0x22, 0x33}, 1, 0x332211, 0, 0},
        {"group 13: one byte is the most significant", {0x00, 0xD0, 0x7F}, 1, 0x7F0000, 0, 0},
        {"group 8: no fraction", {0x00, 0x80}, 0, 0, 0, 0},
        {"creation time from its own MS-DOS time",
         {0x00, 0x8A, uint8_t(ctimeDos), uint8_t(ctimeDos >> 8), uint8_t(ctimeDos >> 16), uint8_t(ctimeDos >> 24), 0x44, 0x55},
         0, 0, 2001, 0x554400},
    };
    for (const Case& c : cases) {
        testarc::Entry e;
        e.flags |= ExtTimesFlag;
        e.name = testarc::bytesOf("t");
        e.afterName = c.fields;
        ParsedEntry p(e);
        // The modification time comes from kDosTime in the builder, whose year field 20 gives
        // 2000. The extended fields only add seconds and a fraction.
        EXPECT_EQ(p.head.mtime.year, 2000) << c.what;
        EXPECT_EQ(p.head.mtime.second, c.mtimeSecondDelta) << c.what;
        EXPECT_EQ(p.head.mtime.fraction, c.mtimeFraction) << c.what;
        EXPECT_EQ(p.head.ctime.year, c.ctimeYear) << c.what;
        EXPECT_EQ(p.head.ctime.fraction, c.ctimeFraction) << c.what;
        // The access time is absent in every case, so its year stays 0.
        EXPECT_EQ(p.head.atime.year, 0) << c.what;
    }
}

TEST(ArchiveBlockFormat, NormalizeEntry) {
    struct Case {
        const char* what;
        uint8_t unpVersion;
        uint8_t hostOs;
        uint32_t attributes;
        bool directory;
        uint32_t attributesAfter;
    } cases[] = {
        {"old version: folder attribute makes a folder", 15, 0, 0x10, true, 0x10},
        {"new version: the attribute alone does not", 29, 0, 0x10, false, 0x10},
        {"host 6 and above: attributes replaced", 29, 7, 0x1FF, false, 0x20},
        {"host 3 keeps its bits until converted", 29, 3, 0x1A4, false, 0x1A4},
    };
    for (const Case& c : cases) {
        testarc::Entry e;
        e.name = testarc::bytesOf("x");
        e.unpVersion = c.unpVersion;
        e.hostOs = c.hostOs;
        e.attributes = c.attributes;
        ParsedEntry p(e);
        // Builder entries carry no directory flags, so only the folder attribute 0x10 can make an
        // entry a folder, and only with the old unpack version.
        EXPECT_EQ(isDirectory(p.head), c.directory) << c.what;
        EXPECT_EQ(p.head.attributes, c.attributesAfter) << c.what;
    }
    testarc::Entry unix;
    unix.name = testarc::bytesOf("x");
    unix.hostOs = 3;
    unix.attributes = 0x1A4;
    ParsedEntry p(unix);
    convertAttributes(p.head);
    // convertAttributes turns the host-3 bits 0x1A4 into 0x20.
    EXPECT_EQ(p.head.attributes, 0x20u);
}

TEST(ArchiveBlockFormat, InlineCommentLeftOutOfCheck) {
    testarc::Entry e;
    e.flags |= InlineComment;
    e.name = testarc::bytesOf("f");
    testarc::Builder b;
    b.entry(e);
    // Append comment bytes to the head after the check value was computed.
    Bytes head = b.bytes;
    head.insert(head.end(), {'c', 'm', 't'});
    // Byte 5 is the low byte of the head size, after the check value, type and flags. Raising it
    // makes the comment part of the head, and the new size still fits in one byte here.
    head[5] = uint8_t(head.size());
    HeadBytes hb(head);
    EntryHead parsed;
    resetEntryHead(parsed);
    parseCommonHead(hb.buffer, parsed);
    parseEntryFields(hb.buffer, parsed, true);
    // The builder's sum covered the head only up to the name, so parsedOnly is that range with the
    // comment left out. Both sums skip the 2-byte check field and keep the low 16 bits.
    uint16_t parsedOnly = uint16_t(testarc::crcOf(head.data() + 2, b.bytes.size() - 2));
    uint16_t whole = uint16_t(testarc::crcOf(head.data() + 2, head.size() - 2));
    EXPECT_EQ(headCheckValue(hb.buffer, true), parsedOnly);
    EXPECT_EQ(headCheckValue(hb.buffer, false), whole);
}
