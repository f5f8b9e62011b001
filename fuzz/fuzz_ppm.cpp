// Random PPM blocks after a valid block header, through the decoder: as one
// file, or as two files of a solid stream (the second one's bytes start
// with whatever header the input holds there). Nothing may crash, hang or
// touch memory outside the model's heap.
// Input: byte 0 the order field (1..31 after the mapping), byte 1 the memory
// byte (1 to 4 MiB), byte 2 flags (bit 0: byte 3 is a new escape byte, bit 1:
// a second, solid file follows, bit 2: input in pieces of 16 bytes), byte 4
// where the coded bytes split between the files; the rest is coded data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_io.h"
#include "unpack/decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t flags = data[2];
    std::vector<uint8_t> first;
    first.push_back(uint8_t(0xA0 | (flags & 1 ? 0x40 : 0) | (1 + data[0] % 31)));
    first.push_back(uint8_t(data[1] & 3));
    if (flags & 1) first.push_back(data[3]);
    const uint8_t* coded = data + 5;
    const size_t codedSize = size - 5;
    const size_t split = flags & 2 ? codedSize * data[4] / 256 : codedSize;
    first.insert(first.end(), coded, coded + split);

    FuzzIO io(first.data(), first.size(), (flags & 4) != 0);
    Decompressor d(&io);
    if (!d.allocateWindow()) return 0;
    d.setUnpackedSize(1 << 20);
    d.decompress(29, false);
    if (flags & 2) {
        io.next(coded + split, codedSize - split);
        d.setUnpackedSize(1 << 19);
        d.decompress(29, true);
    }
    return 0;
}
