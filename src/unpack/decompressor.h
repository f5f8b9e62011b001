// The version 29 decoder: LZ blocks with Huffman tables in a 4 MiB circular
// window, PPM blocks, and the filter machine that undoes the encoder's
// transforms. One Decompressor serves one stream; solid files continue it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/filter_records.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_fast_tables.h"
#include "unpack/lz_tables.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_io.h"

constexpr uint32_t kWindowSize = 0x400000;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr int32_t kInputBufferSize = 0x8000;

class Decompressor final : private PpmInput {
public:
    explicit Decompressor(UnpackIO* io);
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Allocates the window and resets the state. False: out of memory (the
    // caller decides; the module calls outOfMemory()).
    bool allocateWindow();
    // The unpacked size of the next file; set before every decompress call.
    void setUnpackedSize(uint64_t size) { unpackedSize_ = size; }
    // Decodes one file. Versions other than 29 and 36 return without output.
    // solid continues the previous file's window, tables and filters.
    void decompress(int version, bool solid);

    // Output of this file counted so far (including bytes clipped at the
    // unpacked size).
    uint64_t bytesWritten() const { return bytesWritten_; }
    // Bytes held for decoding a stream: window, input buffer, tables and the
    // filter machine when it has been started.
    size_t memoryInUse() const;

private:
    enum BlockType { BlockLz = 0, BlockPpm = 1 };
    enum StepResult { StepContinue, StepEnd };

    void resetState(bool solid);
    void clearTables();
    bool refillInput();
    bool readCodeTables();
    StepResult decodeLz();
    StepResult decodePpm();
    bool readEndOfBlock();
    bool readFilterRecord();
    bool readFilterRecordPpm();
    void copyMatchChecked(uint32_t length, uint32_t distance);
    void flushWindow();
    void writeArea(uint32_t from, uint32_t to);
    void writeOut(const uint8_t* data, size_t n);
    uint8_t nextByte() override;

    UnpackIO* io_;
    BitReader in_{0, 0, nullptr};
    int32_t dataEnd_ = 0;
    int32_t readBorder_ = 0;
    bool inputEnded_ = false;  // the source gave nothing more when asked

    HuffmanTable mainTable_;
    HuffmanTable distanceTable_;
    HuffmanTable lowDistanceTable_;
    HuffmanTable repeatLengthTable_;
    HuffmanTable lengthCodeTable_;
    // Wide tables of mainTable_, distanceTable_, lowDistanceTable_ and
    // repeatLengthTable_, rebuilt with them.
    MainFastTable mainFast_;
    DistanceFastTable distanceFast_;
    LowDistanceFastTable lowDistanceFast_;
    RepeatLengthFastTable repeatLengthFast_;
    uint8_t previousLengths_[kTableLengths];
    bool tablesRead_ = false;
    int blockType_ = BlockLz;

    uint8_t* window_ = nullptr;
    uint32_t writePos_ = 0;
    uint32_t flushedPos_ = 0;
    uint32_t oldDistances_[4] = {};
    uint32_t lastDistance_ = 0;
    uint32_t lastLength_ = 0;
    uint32_t prevLowDistance_ = 0;
    uint32_t lowDistanceRepeats_ = 0;
    int32_t ppmEscape_ = 2;
    uint64_t unpackedSize_ = 0;
    uint64_t bytesWritten_ = 0;

    PpmModel ppm_;
    FilterSet filters_;
};
