// Block heads as zampack writes them: signature, main block, file blocks,
// sub-blocks and the end block, each with its size and check value filled in.
// Pure byte building, no file access, so every layout rule is testable alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zampack {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSignature[7] = {'Z', 'a', 'm', '!', 0x1A, 0x07, 0x00};

constexpr uint8_t kMainBlock = 0x73;
constexpr uint8_t kFileBlock = 0x74;
constexpr uint8_t kSubBlock = 0x7A;
constexpr uint8_t kEndBlock = 0x7B;

constexpr uint16_t kMainSolid = 0x0008;

constexpr uint16_t kSolidEntry = 0x0010;
constexpr uint16_t kDirectoryMask = 0x00E0;
constexpr uint16_t kDictionary4M = 0x00C0;  // the decoder's fixed 4 MiB window
constexpr uint16_t kLargeSizes = 0x0100;
constexpr uint16_t kWideNameFlag = 0x0200;
constexpr uint16_t kExtTimesFlag = 0x1000;
constexpr uint16_t kHasDataSize = 0x8000;

constexpr uint8_t kHostWindows = 2;  // attributes are Windows attribute bits
constexpr uint8_t kMethodStored = 0x30;
constexpr uint8_t kVersionStored = 20;
constexpr uint8_t kVersionPacked = 29;

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// Longest name field the extractor takes whole (its name buffers hold 1023
// characters plus the terminating zero).
constexpr size_t kMaxNameBytes = 1023;

// Local time as the archive stores it (no time zone; the extractor reads it
// back as local time).
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t fraction = 0;  // 100-ns units below the second, < 10,000,000
};

// MS-DOS date and time; years outside 1980..2107 are clamped to the range ends.
uint32_t packDosTime(const LocalTime& t);

// Clamps t to the range MS-DOS times can express (same rule as packDosTime),
// so the extended-time fields describe the time that dosTime actually holds.
LocalTime clampToDosRange(const LocalTime& t);

// The extended-times field for a modification time: empty when dosTime alone
// holds it exactly (even second, no fraction); otherwise the flag word plus the
// odd-second bit and the fewest fraction bytes that keep every set bit.
Bytes encodeExtTimes(const LocalTime& mtime);

// Everything a file block or sub-block head carries. The builder derives the
// LargeSizes, WideNameFlag and ExtTimesFlag bits from the fields.
struct EntryFields {
    uint8_t headType = kFileBlock;
    uint16_t flags = kHasDataSize;  // type-specific bits (solid, directory, dictionary)
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint8_t hostOs = kHostWindows;
    uint32_t dataCrc = 0;
    uint32_t dosTime = 0;
    uint8_t unpVersion = kVersionStored;
    uint8_t method = kMethodStored;
    uint32_t attributes = 0;
    std::string name;  // stored as is: ASCII, or UTF-8 (flagged wide when not plain ASCII)
    Bytes extTimes;    // from encodeExtTimes; empty = no extended times
};

// True when every byte is between 32 and 127: such a name needs no wide form.
bool isPlainAsciiName(const std::string& name);

Bytes buildMainHead(uint16_t flags);
// False when the head would not fit its 16-bit size field.
bool buildEntryHead(const EntryFields& fields, Bytes& head);
Bytes buildEndHead();

// Writes the low 16 bits of the CRC-32 over bytes 2..end into bytes 0..1.
void sealHead(Bytes& head);

}  // namespace zampack
