// The buffer that holds one block head while it is parsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/header_buffer.h"
#include "crypt/aes.h"
#include "crypt/crc32.h"
#include "test_temp_folder.h"

namespace {

// Each test writes its own bytes to head.bin in a fresh temporary folder and opens that file, so
// every HeaderBuffer reads from the start of a known file through file_.
class HeaderBufferTest : public ::testing::Test {
protected:
    void openWith(const std::string& bytes) {
        path_ = dir_ / "head.bin";
        TempFolder::write(path_, bytes);
        ASSERT_TRUE(file_.open(path_.c_str(), nullptr));
    }
    TempFolder dir_;
    std::string path_;
    DiskFile file_;
};

// The nine bytes trace the little-endian reads: get8 gives 01, get16 takes 02 03 as 0x0302, get32
// takes 04 to 07 as 0x07060504, leaving readPos at 7. With two bytes left get32 returns 0 and
// stays put, get16 still reads 08 09, and at the end every read returns 0.
TEST_F(HeaderBufferTest, ReadsLittleEndianAndRefusesReadsPastTheData) {
    openWith(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
    HeaderBuffer h(&file_);
    EXPECT_EQ(h.fill(9), 9u);
    EXPECT_EQ(h.dataSize, 9u);
    EXPECT_EQ(h.get8(), 0x01);
    EXPECT_EQ(h.get16(), 0x0302);
    EXPECT_EQ(h.get32(), 0x07060504u);
    EXPECT_EQ(h.readPos, 7u);
    EXPECT_EQ(h.get32(), 0u) << "only two bytes left";
    EXPECT_EQ(h.readPos, 7u) << "the parse position stays";
    EXPECT_EQ(h.get16(), 0x0908);
    EXPECT_EQ(h.get8(), 0);
    EXPECT_EQ(h.get16(), 0);
    EXPECT_EQ(h.readPos, 9u);
}

// A read is either whole or not at all: with three bytes, get32 and a four-byte getBytes both fail
// without moving readPos, getBytes zeroing its output, while a three-byte getBytes copies and
// moves to 3.
TEST_F(HeaderBufferTest, Get32WithThreeBytesLeftKeepsThePosition) {
    openWith("abc");
    HeaderBuffer h(&file_);
    h.fill(3);
    EXPECT_EQ(h.get32(), 0u);
    EXPECT_EQ(h.readPos, 0u);
    uint8_t out[4] = {1, 1, 1, 1};
    h.getBytes(out, 4);
    EXPECT_EQ(0, std::memcmp(out, "\0\0\0\0", 4)) << "zeros when not all within the data";
    EXPECT_EQ(h.readPos, 0u);
    h.getBytes(out, 3);
    EXPECT_EQ(0, std::memcmp(out, "abc", 3));
    EXPECT_EQ(h.readPos, 3u);
}

// fill asks for seven bytes but the file holds two, so dataSize stays 2 and, with no cipher, there
// is no padding. A later fill at the end of the file adds nothing.
TEST_F(HeaderBufferTest, ShortFileGivesOnlyWhatWasRead) {
    openWith("xy");
    HeaderBuffer h(&file_);
    EXPECT_EQ(h.fill(7), 2u);
    EXPECT_EQ(h.dataSize, 2u);
    EXPECT_EQ(h.paddedSize(), 0u);
    EXPECT_EQ(h.fill(5), 0u);
    EXPECT_EQ(h.dataSize, 2u);
}

// The first two bytes are skipped, so headCheck(false) runs over "123456789" and its complement is
// the standard CRC-32 of that text. headCheck(true) stops at readPos 6, covering only offsets 2 to
// 5. An unfilled buffer keeps the initial state.
TEST_F(HeaderBufferTest, HeadCheckCoversBytesFromOffsetTwo) {
    openWith("\xAA\xBB" "123456789");
    HeaderBuffer h(&file_);
    h.fill(11);
    EXPECT_EQ(~h.headCheck(false), 0xCBF43926u);
    h.get16();
    h.get32();  // parsed up to offset 6: "1234"
    EXPECT_EQ(h.headCheck(true), crc32Update(0xFFFFFFFFu, "1234", 4));
    HeaderBuffer tiny(&file_);
    EXPECT_EQ(tiny.headCheck(false), 0xFFFFFFFFu);
}

// With a cipher the buffer reads whole 16-byte blocks and keeps the padding.
TEST_F(HeaderBufferTest, EncryptedHeadsReadWholeBlocks) {
    // 48 bytes make three whole 16-byte cipher blocks.
    std::string cipherText;
    for (int i = 0; i < 48; i++) cipherText += static_cast<char>(i * 7 + 1);
    openWith(cipherText);

    // The cipher's own correctness is tested with the cipher; here two
    // contexts in the same (zero) state must give the same plain text.
    alignas(16) static uint8_t contextA[4096];
    alignas(16) static uint8_t contextB[4096];
    std::memset(contextA, 0, sizeof contextA);
    std::memset(contextB, 0, sizeof contextB);
    HeaderBuffer h(&file_);
    h.cipher = reinterpret_cast<AesContext*>(contextA);

    // Seven bytes are asked for, a whole block of 16 is read and decrypted, leaving 9 bytes of
    // padding.
    EXPECT_EQ(h.fill(7), 7u);
    EXPECT_EQ(h.bytes.size(), 16u);
    EXPECT_EQ(h.dataSize, 7u);
    EXPECT_EQ(file_.tell(), 16);
    // 7 + 6 = 13 fits in the 16 already read, so padding drops to 3.
    EXPECT_EQ(h.fill(6), 6u);
    EXPECT_EQ(file_.tell(), 16) << "the padding already covers the request";
    EXPECT_EQ(h.paddedSize(), 3u);
    // 13 + 20 = 33 needs 17 bytes beyond 16, rounded up to 32, so the file moves to 48 and padding
    // is 48 - 33 = 15.
    EXPECT_EQ(h.fill(20), 20u);
    EXPECT_EQ(file_.tell(), 48) << "17 more bytes round up to two blocks";
    EXPECT_EQ(h.dataSize, 33u);
    EXPECT_EQ(h.paddedSize(), 15u);

    std::vector<uint8_t> expected(cipherText.begin(), cipherText.end());
    // The reference decrypts in the same grouping as the buffer read, 16 then 32 bytes, with the
    // context carrying the chaining between calls.
    aesDecryptCbc(reinterpret_cast<AesContext*>(contextB), expected.data(), 16);
    aesDecryptCbc(reinterpret_cast<AesContext*>(contextB), expected.data() + 16, 32);
    EXPECT_EQ(0, std::memcmp(h.bytes.data(), expected.data(), 48));

    EXPECT_EQ(h.fill(16), 0u) << "nothing left in the file";
    EXPECT_EQ(h.dataSize, 33u);
}

}  // namespace
