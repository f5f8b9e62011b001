// Random packed data through the decoder, as one file or as two solid files.
// Input: byte 0 flags (bit 0: second file is solid, bit 1: version 36,
// bit 2: deliver input in small pieces), bytes 1-3 the unpacked size of each
// file, byte 4 where the input splits between the files; the rest is packed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/process_state.h"
#include "fuzz_io.h"
#include "unpack/decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    resetProcessState();
    uint8_t flags = data[0];
    uint32_t unpacked = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
    size_t packedSize = size - 5;
    size_t split = packedSize * data[4] / 256;
    const uint8_t* packed = data + 5;

    FuzzIO io(packed, split, (flags & 4) != 0);
    Decompressor d(&io);
    if (!d.allocateWindow()) return 0;
    int version = (flags & 2) ? 36 : 29;
    d.setUnpackedSize(unpacked);
    d.decompress(version, false);
    io.next(packed + split, packedSize - split);
    d.setUnpackedSize(unpacked / 2);
    d.decompress(version, (flags & 1) != 0);
    return 0;
}
