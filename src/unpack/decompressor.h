// The version 29 decoder: LZ blocks with Huffman tables in a 4 MiB circular
// window, PPM blocks, and the filter machine that undoes the encoder's
// transforms. One Decompressor serves one stream; solid files continue it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/unpack_io.h"

class Decompressor {
public:
    explicit Decompressor(UnpackIO* io);
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Allocates the window and resets the state. False: out of memory (the
    // caller decides; the module calls outOfMemory()).
    bool allocateWindow();
    // The unpacked size of the next file; set before every decompress call.
    void setUnpackedSize(uint64_t size);
    // Decodes one file. Versions other than 29 and 36 return without output.
    // solid continues the previous file's window, tables and filters.
    void decompress(int version, bool solid);

    // Output of this file handed on so far (counting clipped bytes).
    uint64_t bytesWritten() const;

private:
    struct State;
    State* s_;
};
