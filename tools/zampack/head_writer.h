// Block heads as zampack writes them: signature, main block, file blocks,
// sub-blocks and the end block, each with its size and check value filled in.
// Pure byte building, no file access, so every layout rule is testable alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "files/local_time.h"

namespace zampack {

using Bytes = std::vector<uint8_t>;

// Clamps t to the range MS-DOS times can express (years 1980..2107), so
// that packDosTime of the result and the extended-time fields describe the
// same time.
BrokenTime clampToDosRange(const BrokenTime& t);

// The extended-times field for a modification time: empty when dosTime alone
// holds it exactly (even second, no fraction); otherwise the flag word plus the
// odd-second bit and the fewest fraction bytes that keep every set bit.
Bytes encodeExtTimes(const BrokenTime& mtime);

// Everything a file block or sub-block head carries. The builder derives the
// LargeSizes, WideNameFlag and ExtTimesFlag bits from the fields.
struct EntryFields {
    uint8_t headType = FileBlock;
    uint16_t flags = HasDataSize;  // type-specific bits (solid, directory, dictionary)
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint8_t hostOs = kHostWindows;
    uint32_t dataCrc = 0;
    uint32_t dosTime = 0;
    uint8_t unpVersion = kVersionStored;
    uint8_t method = kMethodStored;
    uint32_t attributes = 0;
    std::string name;  // stored as is: ASCII, or UTF-8 (flagged wide when not plain ASCII)
    Bytes subData;     // sub-blocks: the extra data after the name
    bool hasSalt = false;  // the salt of encrypted data follows the name (and subData)
    uint8_t salt[8] = {};
    Bytes extTimes;    // from encodeExtTimes; empty = no extended times
};

// True when every byte is between 32 and 127: such a name needs no wide form.
bool isPlainAsciiName(const std::string& name);

// cryptVersion 0: none stored; else the version of the head encryption.
Bytes buildMainHead(uint16_t flags, uint8_t cryptVersion = 0);
// False when the head would not fit its 16-bit size field.
bool buildEntryHead(const EntryFields& fields, Bytes& head);
// With EndVolumeNumber in flags the volume number follows the common head.
Bytes buildEndHead(uint16_t flags = 0, uint16_t volumeNumber = 0);

// Writes the low 16 bits of the CRC-32 over bytes 2..end into bytes 0..1.
void sealHead(Bytes& head);

}  // namespace zampack
