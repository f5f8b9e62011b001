// Turns the parser's tokens into Huffman-coded blocks: table headers with
// lengths delta-coded against the previous tables, symbols and extra bits,
// the end-of-block and end-of-file codes.
#pragma once
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "lz_tables.h"
#include "lz_token.h"

namespace lzenc {

class LzBlockWriter {
public:
    // Forget all tables (a non-solid start: the decoder has no tables yet).
    void reset();

    // Writes the tokens as one block: with the tables the decoder holds when
    // they code it more cheaply, else after new tables (and an end-of-block
    // code when the decoder has tables). filterRecords: the bytes of each
    // TokFilter record (first byte, length, body) as already laid out.
    void writeBlock(StreamBitWriter& out, std::vector<Token>& tokens,
                    const std::vector<std::vector<uint8_t>>& filterRecords, bool endOfFile);

    // The decoder dropped its tables (a PPM block came between); the lengths
    // it keeps for delta coding stay.
    void forgetTables() { decoderHasTables_ = false; }

    // Code lengths of the tables in use (404 entries), or null before the first.
    const uint8_t* currentLengths() const { return decoderHasTables_ ? current_.lengths : nullptr; }

private:
    struct Tables {
        uint8_t lengths[lz::AllLengths];
        uint16_t codes[lz::AllLengths];
    };
    struct Counts {
        uint32_t freq[lz::AllLengths];
    };

    void planLowDistances(std::vector<Token>& tokens, uint32_t startLow);
    void count(const std::vector<Token>& tokens, const std::vector<std::vector<uint8_t>>& records,
               bool endOfFile, Counts& counts, uint64_t& extraBits) const;
    uint64_t headerCost(const uint8_t* lengths, bool keepPrevious) const;
    void writeHeader(StreamBitWriter& out, const uint8_t* lengths, bool keepPrevious) const;
    void writeSymbols(StreamBitWriter& out, const std::vector<Token>& tokens,
                      const std::vector<std::vector<uint8_t>>& records, const Tables& t);
    void makeTables(const Counts& counts, Tables& t) const;

    bool decoderHasTables_ = false;
    uint8_t previousLengths_[lz::AllLengths] = {0};
    Tables current_{};
    uint32_t prevLowDistance_ = 0;
};

}  // namespace lzenc
