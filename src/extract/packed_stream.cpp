/*
 * PackedStream carries packed bytes from an ArchiveReader, through AES-CBC decryption when a key
 * is set, to a decoder or copyStoredData, and carries unpacked bytes on to a DiskFile or a memory
 * buffer. A caller resets or constructs the stream, then sets endpoints, memory output,
 * decryption, packedLeft and continuesInNextVolume before the first read. readPacked crosses
 * volume ends through switchToNextVolume, which refills packedLeft and resets the per-volume
 * counters. writeUnpacked keeps a running size and CRC, and callers compare the complement of that
 * CRC.
 */
#include "extract/packed_stream.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive_reader.h"
#include "common/cancellation.h"
#include "common/exit_code.h"
#include "common/user_interface.h"
#include "crypt/aes.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "unpack/unpack_version.h"
#include "platform/platform.h"
#include "text/char_conv.h"

namespace {

const size_t kCopyBufferSize = 65536;

}  // namespace

PackedStream::PackedStream() {
    // The AES tables are built before setDecryption can derive any key with them.
    initAesTables();
    resetStream();
}

void PackedStream::resetStream() {
    toMemory = false;
    memoryCursor = nullptr;
    memoryLeft = 0;
    packedLeft = 0;
    progressEnabled = true;
    skipWrite = false;
    skipOutputCrc = false;
    archive = nullptr;
    outFile = nullptr;
    subHeader = nullptr;
    aesWipe(&decryptor);
    decryptVersion = 0;
    continuesInNextVolume = false;
    nextVolumeMissing = false;
    progressTotal = 0;
    readInVolume = 0;
    unpackedWritten = 0;
    // Both CRC-32 values start at all ones; the finished value is the complement, as readSubData
    // checks with ~outputCrc.
    outputCrc = 0xFFFFFFFF;
    packedCrc = 0xFFFFFFFF;
}

void PackedStream::setEndpoints(ArchiveReader* source, DiskFile* destination) {
    if (source != nullptr) archive = source;
    if (destination != nullptr) outFile = destination;
}

void PackedStream::setMemoryOutput(uint8_t* buffer, uint32_t size) {
    toMemory = true;
    memoryCursor = buffer;
    memoryLeft = size;
}

void PackedStream::setDecryption(int version, const char* password, const uint8_t* salt, bool newStyleKey) {
    // decryptVersion 0 turns decryption off in readPacked while the key is still derived into the
    // context.
    decryptVersion = (password != nullptr && password[0] != 0) ? version : 0;
    // Without a key (no password, a version below 29) the context stays
    // empty and the data passes as it is; its CRC then decides.
    deriveKey(&decryptor, password, salt, newStyleKey, version < kVersionPacked);
}

int PackedStream::readPacked(uint8_t* buffer, int count) {
    int total = 0;
    int last = 0;
    uint8_t* position = buffer;
    if (count < 0) count = 0;
    while (count > 0) {
        // Each pass asks for no more than what remains of the part in this volume: count 65536
        // with packedLeft 1000 reads 1000 bytes, then, if the part goes on, the rest of the
        // request comes from the next volume.
        size_t n = uint64_t(count) < packedLeft ? size_t(count) : size_t(packedLeft);
        if (archive == nullptr || !archive->isOpen()) return -1;
        last = n > 0 ? archive->read(position, n) : 0;
        if (last < 0) return -1;
        // The packed CRC follows the sub-block head when one is set, else the file head, and only
        // while the part goes on in another volume, where switchToNextVolume checks it against
        // dataCrc.
        const EntryHead* governing = subHeader != nullptr ? subHeader : &archive->fileHead;
        if (governing->headFlags & SplitAfter) packedCrc = crc32Update(packedCrc, position, size_t(last));
        readInVolume += uint64_t(last);
        total += last;
        position += last;
        count -= last;
        packedLeft -= uint64_t(last);
        if (packedLeft == 0 && continuesInNextVolume) {
            if (!switchToNextVolume(archive, this)) {
                nextVolumeMissing = true;
                return -1;
            }
            continue;  // the rest of the request comes from the new volume
        }
        // Without a volume change a single read ends the loop, even a short one.
        break;
    }
    // Progress is the block start plus the bytes read in this volume, measured against
    // progressTotal.
    if (archive != nullptr) reportProgress(progressTotal, uint64_t(archive->curBlockPos) + readInVolume);
    if (decryptVersion != 0 && total > 0)
        aesDecryptCbc(&decryptor, buffer, (size_t(total) + 15) & ~size_t(15));
    checkCancellation();
    return total;
}

void PackedStream::writeUnpacked(const uint8_t* data, size_t size) {
    if (toMemory) {
        // A piece that does not fit is dropped whole.
        if (size <= memoryLeft) {
            if (size > 0) std::memcpy(memoryCursor, data, size);
            memoryCursor += size;
            memoryLeft -= uint32_t(size);
        }
    } else if (!skipWrite && outFile != nullptr) {
        outFile->write(data, size);
    }
    // The size and CRC count every piece handed in, including one dropped from memory output or
    // not written because of skipWrite.
    unpackedWritten += size;
    if (!skipOutputCrc) outputCrc = crc32Update(outputCrc, data, size);
    checkCancellation();
}

void PackedStream::reportProgress(uint64_t total, uint64_t done) {
    if (progressEnabled && archive != nullptr) ui()->showProgress(total, done);
}

void copyStoredData(PackedStream* stream, uint64_t unpackedSize) {
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kCopyBufferSize));
    if (buffer == nullptr) outOfMemory();
    uint64_t due = unpackedSize;
    for (;;) {
        int n = stream->readPacked(buffer, int(kCopyBufferSize));
        // The copy ends when readPacked gives 0 (part done) or -1 (read error or missing volume).
        if (n <= 0) break;
        // An encrypted file is padded to whole cipher blocks.
        size_t piece = uint64_t(n) < due ? size_t(n) : size_t(due);
        stream->writeUnpacked(buffer, piece);
        due -= piece;
    }
    std::free(buffer);
}
