/*
 * Unpacks the data of the sub-block head the reader holds: the head is checked, a PackedStream is
 * set up for memory or file output with optional decryption, and the data is copied when stored or
 * decoded otherwise, then checked against the head's CRC.
 */
#include "extract/sub_block_data.h"

#include "common/exit_code.h"
#include "extract/packed_stream.h"
#include "unpack/decompressor.h"

bool readSubData(ArchiveReader& archive, GrowArray<uint8_t>* data, DiskFile* destination) {
    const EntryHead& subHead = archive.subHead;
    // A head whose own CRC did not match is refused with the CRC exit code before any data is
    // read.
    if (archive.lastHeadCrc != subHead.headCrc) {
        setExitCode(ExitCrc);
        return false;
    }
    if (subHead.unpVersion > kNewestVersion || subHead.method < kMethodStored || subHead.method > kMethodBest)
        return false;
    // An empty part that does not go on in another volume has nothing to unpack, so this succeeds
    // and leaves data unchanged.
    if (subHead.packSize == 0 && (subHead.headFlags & SplitAfter) == 0) return true;

    PackedStream stream;
    if (destination == nullptr) {
        if (data == nullptr) return false;
        if (subHead.unpSize > kMaxSubDataInMemory) {
            setExitCode(ExitCrc);
            return false;
        }
        data->setSize(subHead.unpSize);
        stream.setMemoryOutput(data->data(), subHead.unpSize);
    }
    if (subHead.headFlags & EntryEncrypted) {
        if (archive.password->empty()) return false;
        stream.setDecryption(subHead.unpVersion, archive.password->text(),
                                (subHead.headFlags & HasSalt) ? subHead.salt : nullptr,
                                subHead.unpVersion >= kNewestVersion);
    }
    stream.packedLeft = subHead.packSize;
    stream.setEndpoints(&archive, destination);
    stream.continuesInNextVolume = (subHead.headFlags & SplitAfter) != 0;
    stream.subHeader = &subHead;

    if (subHead.method == kMethodStored) {
        copyStoredData(&stream, subHead.unpSize);
    } else {
        Decompressor decoder(&stream);
        if (!decoder.allocateWindow()) outOfMemory();
        decoder.setUnpackedSize(subHead.unpSize);
        decoder.decompress(subHead.unpVersion, false);
    }
    // On a mismatch the memory copy is emptied, so a caller never keeps data that failed its
    // check.
    if (~stream.outputCrc != subHead.dataCrc) {
        setExitCode(ExitCrc);
        if (data != nullptr) data->reset();
        return false;
    }
    return true;
}
