// The path of packed bytes from the archive to a decoder (or the stored
// copy) and of unpacked bytes on to a file or memory, with checksums,
// progress and the cancellation check on the way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"
#include "unpack/unpack_io.h"

class ArchiveReader;
class DiskFile;
struct EntryHead;

class PackedStream final : public UnpackIO {
public:
    PackedStream();
    PackedStream(const PackedStream&) = delete;
    PackedStream& operator=(const PackedStream&) = delete;

    void resetStream();
    // Null arguments keep the previous endpoint.
    void setEndpoints(ArchiveReader* source, DiskFile* destination);
    void setMemoryOutput(uint8_t* buffer, uint32_t size);
    // version 0 (or an empty password): not encrypted.
    void setDecryption(int version, const char* password, const uint8_t* salt, bool newStyleKey);

    int readPacked(uint8_t* buffer, int count) override;
    void writeUnpacked(const uint8_t* data, size_t size) override;
    void reportProgress(uint64_t total, uint64_t done);

    bool toMemory;
    uint8_t* memoryCursor;
    uint32_t memoryLeft;
    uint64_t packedLeft;
    bool progressEnabled;
    bool skipWrite;
    bool skipOutputCrc;
    ArchiveReader* archive;
    DiskFile* outFile;
    const EntryHead* subHeader;
    // Cipher state for encrypted data, owned here (wiped with the stream);
    // used while decryptVersion is not 0.
    AesContext decryptor;
    int32_t decryptVersion;
    bool continuesInNextVolume;
    bool nextVolumeMissing;
    uint64_t progressTotal;
    uint64_t readInVolume;
    uint64_t unpackedWritten;
    uint32_t outputCrc;
    uint32_t packedCrc;
};

// Closes the current volume and opens the next one; stream may be null
// (volume_switch.cpp).
bool switchToNextVolume(ArchiveReader* archive, PackedStream* stream);
// The whole unpacking of a stored file.
void copyStoredData(PackedStream* stream, uint64_t unpackedSize);
