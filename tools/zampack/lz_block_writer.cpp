/*
 * Encodes blocks of LZ tokens with Huffman tables, deciding for each block whether to reuse the
 * tables the decoder holds or to send new ones. writeBlock prices both choices.
 * planLowDistancesImpl assigns each long match's low-distance symbol, and count tallies symbol
 * frequencies and raw extra bits over one array holding the main, distance, low-distance and
 * repeat-length alphabets. makeTables builds lengths and canonical codes per alphabet, and
 * headerCost prices a header whose lengths are deltas against previousLengths_ or against zeros.
 * decoderHasTables_, current_, previousLengths_ and prevLowDistance_ carry over from block to
 * block until reset.
 */
#include "lz_block_writer.h"

#include <cstring>

#include "huffman_lengths.h"

namespace lzenc {

namespace {

// Offsets of the distance, low-distance and repeat-length alphabets inside the shared freq,
// lengths and codes arrays, which start with the main alphabet.
constexpr int DistanceAt = lz::MainSymbols;
constexpr int LowAt = DistanceAt + lz::DistanceSymbols;
constexpr int RepeatLengthAt = LowAt + lz::LowDistanceSymbols;
constexpr uint8_t ImpliedLow = 255;  // low bits come from the decoder's repeat count

// One code-length symbol, followed by extraCount raw bits holding the value extra.
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extraCount;
    uint8_t extra;
};

// The 404 lengths as code-length symbols: deltas 0..15 against prev, runs of
// the previous length (16, 17) and runs of zeros (18, 19).
void lengthSymbols(const uint8_t* lengths, const uint8_t* prev, std::vector<LengthSymbol>& out) {
    out.clear();
    int i = 0;
    while (i < lz::AllLengths) {
        int run = 1;
        // Zero runs are tried first. A run of 3 to 10 becomes symbol 18 with run − 3 in 3 bits; 11
        // to 138 becomes 19 with run − 11 in 7 bits. For example, 20 zeros give 19 with extra 9.
        if (lengths[i] == 0) {
            while (i + run < lz::AllLengths && run < 138 && lengths[i + run] == 0) run++;
            if (run >= 3) {
                if (run <= 10)
                    out.push_back({18, 3, uint8_t(run - 3)});
                else
                    out.push_back({19, 7, uint8_t(run - 11)});
                i += run;
                continue;
            }
        }
        // Otherwise, a run of at least 3 copies of the previous length uses 16 or 17 with the same
        // extra-bit scheme; shorter runs fall through to one delta each.
        if (i > 0 && lengths[i] == lengths[i - 1]) {
            run = 0;
            while (i + run < lz::AllLengths && run < 138 && lengths[i + run] == lengths[i - 1]) run++;
            if (run >= 3) {
                if (run <= 10)
                    out.push_back({16, 3, uint8_t(run - 3)});
                else
                    out.push_back({17, 7, uint8_t(run - 11)});
                i += run;
                continue;
            }
        }
        // The delta is taken modulo 16: a length of 3 over a previous 7 is sent as 12.
        out.push_back({uint8_t((lengths[i] - prev[i]) & 15), 0, 0});
        i++;
    }
}

// The 20 four-bit lengths of the code-length code, 15 escaped, zero runs packed.
template <typename Put>
void putLengthCodeLengths(const uint8_t* lcl, Put put) {
    for (int i = 0; i < lz::LengthCodeSymbols;) {
        // A zero run of 3 to 17 is sent as 15 followed by run − 2, so 5 zeros give 15, 3. A real
        // length 15 is followed by 0 to tell it apart.
        if (lcl[i] == 0) {
            int run = 1;
            while (i + run < lz::LengthCodeSymbols && run < 17 && lcl[i + run] == 0) run++;
            if (run >= 3) {
                put(15, 4);
                put(uint32_t(run - 2), 4);
                i += run;
                continue;
            }
        }
        put(lcl[i], 4);
        if (lcl[i] == 15) put(0, 4);
        i++;
    }
}

// Deltas against this table equal the lengths themselves, so the header does not depend on earlier
// tables.
uint8_t zeroLengths[lz::AllLengths] = {0};

}  // namespace

void LzBlockWriter::reset() {
    decoderHasTables_ = false;
    std::memset(previousLengths_, 0, sizeof(previousLengths_));
    // With current_ zeroed and decoderHasTables_ false, the next block must send its own tables.
    std::memset(&current_, 0, sizeof(current_));
    prevLowDistance_ = 0;
}

static uint32_t planLowDistancesImpl(std::vector<Token>& tokens, uint32_t prevLow) {
    std::vector<uint32_t> longMatches;
    for (uint32_t i = 0; i < tokens.size(); i++) {
        const Token& t = tokens[i];
        // Only matches whose distance slot is above 9 code their low four bits as a separate
        // symbol.
        if (t.kind == TokNewMatch && lz::distanceSlot(t.distance - 1) > 9) longMatches.push_back(i);
    }
    auto lowOf = [&](uint32_t index) {
        uint32_t x = tokens[index].distance - 1;
        return (x - lz::distanceBase(lz::distanceSlot(x))) & 15;
    };
    uint32_t repeats = 0;
    for (size_t k = 0; k < longMatches.size(); k++) {
        Token& t = tokens[longMatches[k]];
        // A repeat count left by an earlier symbol 16 covers this match, so it writes no low
        // symbol.
        if (repeats > 0) {
            repeats--;
            t.lowSymbol = ImpliedLow;
            continue;
        }
        uint32_t low = lowOf(longMatches[k]);
        // Symbol 16 serves this match and the next 15; use it only when all of
        // them fit in this block, so no repeat count outlives it.
        bool run = low == prevLow && k + 15 < longMatches.size();
        // With prevLow 5 and sixteen long matches left, all having low 5, the first gets symbol 16
        // and the other fifteen get ImpliedLow; prevLow stays 5.
        for (size_t j = k + 1; run && j <= k + 15; j++) run = lowOf(longMatches[j]) == prevLow;
        if (run) {
            t.lowSymbol = lz::LowRepeatSymbol;
            repeats = 15;
        } else {
            t.lowSymbol = uint8_t(low);
            prevLow = low;
        }
    }
    // This is the low state after the last coded symbol; the next block starts from it when it
    // keeps the tables.
    return prevLow;
}

void LzBlockWriter::planLowDistances(std::vector<Token>& tokens, uint32_t startLow) {
    prevLowDistance_ = planLowDistancesImpl(tokens, startLow);
}

void LzBlockWriter::count(const std::vector<Token>& tokens,
                          const std::vector<std::vector<uint8_t>>& records, bool endOfFile,
                          Counts& c, uint64_t& extraBits) const {
    std::memset(c.freq, 0, sizeof(c.freq));
    extraBits = 0;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case TokLiteral:
                c.freq[t.value]++;
                break;
            case TokNewMatch: {
                // The length is coded less 3 and less lz::lengthBonus of the distance;
                // writeSymbols subtracts the same, so the tally matches what is written.
                uint32_t v = t.length - 3 - lz::lengthBonus(t.distance);
                int k = lz::lengthSlot(v);
                c.freq[lz::SymNewMatch + k]++;
                extraBits += lz::lengthBits[k];
                int d = lz::distanceSlot(t.distance - 1);
                c.freq[DistanceAt + d]++;
                uint32_t b = lz::distanceBits(d);
                // Slots up to 9 send all their extra bits raw. Higher slots send all but the low
                // four raw, and those four go through the low-distance alphabet unless a repeat
                // implies them.
                if (d <= 9) {
                    extraBits += b;
                } else {
                    extraBits += b > 4 ? b - 4 : 0;
                    if (t.lowSymbol != ImpliedLow) c.freq[LowAt + t.lowSymbol]++;
                }
                break;
            }
            case TokRepeatOld: {
                c.freq[lz::SymRepeatOld + t.value]++;
                int k = lz::lengthSlot(t.length - 2);
                c.freq[RepeatLengthAt + k]++;
                extraBits += lz::lengthBits[k];
                break;
            }
            case TokRepeatLast:
                c.freq[lz::SymRepeatLast]++;
                break;
            case TokShort: {
                uint32_t x = t.distance - 1;
                int k = 7;
                while (lz::shortDistanceBase[k] > x) k--;
                c.freq[lz::SymShort + k]++;
                extraBits += lz::shortDistanceBits[k];
                break;
            }
            case TokFilter:
                c.freq[lz::SymFilter]++;
                extraBits += 8 * records[t.value].size();
                break;
        }
    }
    // Code 256 always keeps a code: it ends the block or file, and a later
    // block or solid file may need it to switch tables.
    if (endOfFile || c.freq[lz::SymEndOfBlock] == 0) c.freq[lz::SymEndOfBlock]++;
    // These are the two zero bits written after the final end-of-block symbol.
    if (endOfFile) extraBits += 2;
}

void LzBlockWriter::makeTables(const Counts& c, Tables& t) const {
    buildCodeLengths(c.freq, lz::MainSymbols, lz::MaxCodeLength, t.lengths);
    buildCodeLengths(c.freq + DistanceAt, lz::DistanceSymbols, lz::MaxCodeLength, t.lengths + DistanceAt);
    buildCodeLengths(c.freq + LowAt, lz::LowDistanceSymbols, lz::MaxCodeLength, t.lengths + LowAt);
    buildCodeLengths(c.freq + RepeatLengthAt, lz::RepeatLengthSymbols, lz::MaxCodeLength,
                     t.lengths + RepeatLengthAt);
    buildCanonicalCodes(t.lengths, lz::MainSymbols, t.codes);
    buildCanonicalCodes(t.lengths + DistanceAt, lz::DistanceSymbols, t.codes + DistanceAt);
    buildCanonicalCodes(t.lengths + LowAt, lz::LowDistanceSymbols, t.codes + LowAt);
    buildCanonicalCodes(t.lengths + RepeatLengthAt, lz::RepeatLengthSymbols, t.codes + RepeatLengthAt);
}

uint64_t LzBlockWriter::headerCost(const uint8_t* lengths, bool keepPrevious) const {
    std::vector<LengthSymbol> syms;
    lengthSymbols(lengths, keepPrevious ? previousLengths_ : zeroLengths, syms);
    uint32_t freq[lz::LengthCodeSymbols] = {0};
    for (const LengthSymbol& s : syms) freq[s.symbol]++;
    uint8_t lcl[lz::LengthCodeSymbols];
    buildCodeLengths(freq, lz::LengthCodeSymbols, lz::MaxCodeLength, lcl);
    // Starts with the two flag bits written by writeHeader; the byte alignment before them is not
    // counted here.
    uint64_t bits = 2;
    putLengthCodeLengths(lcl, [&](uint32_t, int n) { bits += uint64_t(n); });
    for (const LengthSymbol& s : syms) bits += lcl[s.symbol] + s.extraCount;
    return bits;
}

void LzBlockWriter::writeHeader(StreamBitWriter& out, const uint8_t* lengths, bool keepPrevious) const {
    std::vector<LengthSymbol> syms;
    lengthSymbols(lengths, keepPrevious ? previousLengths_ : zeroLengths, syms);
    uint32_t freq[lz::LengthCodeSymbols] = {0};
    for (const LengthSymbol& s : syms) freq[s.symbol]++;
    uint8_t lcl[lz::LengthCodeSymbols];
    uint16_t codes[lz::LengthCodeSymbols];
    buildCodeLengths(freq, lz::LengthCodeSymbols, lz::MaxCodeLength, lcl);
    buildCanonicalCodes(lcl, lz::LengthCodeSymbols, codes);
    out.alignByte();
    out.put(0, 1);  // an LZ block, not PPM
    // 1 when the deltas were taken against previousLengths_, 0 when taken against zeros.
    out.put(keepPrevious ? 1 : 0, 1);
    putLengthCodeLengths(lcl, [&](uint32_t v, int n) { out.put(v, n); });
    for (const LengthSymbol& s : syms) {
        out.put(codes[s.symbol], lcl[s.symbol]);
        out.put(s.extra, s.extraCount);
    }
}

void LzBlockWriter::writeSymbols(StreamBitWriter& out, const std::vector<Token>& tokens,
                                 const std::vector<std::vector<uint8_t>>& records, const Tables& tb) {
    auto sym = [&](int index) { out.put(tb.codes[index], tb.lengths[index]); };
    for (const Token& t : tokens) {
        switch (t.kind) {
            case TokLiteral:
                sym(t.value);
                break;
            case TokNewMatch: {
                uint32_t v = t.length - 3 - lz::lengthBonus(t.distance);
                int k = lz::lengthSlot(v);
                sym(lz::SymNewMatch + k);
                out.put(v - lz::lengthBase[k], lz::lengthBits[k]);
                uint32_t x = t.distance - 1;
                int d = lz::distanceSlot(x);
                sym(DistanceAt + d);
                uint32_t b = lz::distanceBits(d);
                uint32_t rest = x - lz::distanceBase(d);
                if (d <= 9) {
                    out.put(rest, int(b));
                } else {
                    if (b > 4) out.put(rest >> 4, int(b - 4));
                    if (t.lowSymbol != ImpliedLow) sym(LowAt + t.lowSymbol);
                }
                break;
            }
            case TokRepeatOld: {
                sym(lz::SymRepeatOld + t.value);
                uint32_t v = t.length - 2;
                int k = lz::lengthSlot(v);
                sym(RepeatLengthAt + k);
                out.put(v - lz::lengthBase[k], lz::lengthBits[k]);
                break;
            }
            case TokRepeatLast:
                sym(lz::SymRepeatLast);
                break;
            case TokShort: {
                uint32_t x = t.distance - 1;
                int k = 7;
                while (lz::shortDistanceBase[k] > x) k--;
                sym(lz::SymShort + k);
                out.put(x - lz::shortDistanceBase[k], lz::shortDistanceBits[k]);
                break;
            }
            case TokFilter:
                sym(lz::SymFilter);
                for (uint8_t byte : records[t.value]) out.put(byte, 8);
                break;
        }
    }
}

void LzBlockWriter::writeBlock(StreamBitWriter& out, std::vector<Token>& tokens,
                               const std::vector<std::vector<uint8_t>>& records, bool endOfFile) {
    const uint64_t Never = ~uint64_t(0);
    Counts counts;
    uint64_t extra = 0;

    // Cost with the tables the decoder already has (low-distance state goes on).
    uint64_t oldCost = Never;
    if (decoderHasTables_) {
        // Planned with the low state the decoder carries on with, since keeping the tables keeps
        // that state; this rewrites each long match's lowSymbol.
        planLowDistancesImpl(tokens, prevLowDistance_);
        count(tokens, records, endOfFile, counts, extra);
        oldCost = extra;
        // Any used symbol without a code in the current tables rules the old tables out.
        for (int i = 0; i < lz::AllLengths && oldCost != Never; i++) {
            if (counts.freq[i] == 0) continue;
            if (current_.lengths[i] == 0)
                oldCost = Never;
            else
                oldCost += uint64_t(counts.freq[i]) * current_.lengths[i];
        }
    }

    // Cost with new tables (a table header clears the low-distance state).
    planLowDistancesImpl(tokens, 0);
    // These counts come from the plan from low state 0 just above, so they describe the new-table
    // path.
    count(tokens, records, endOfFile, counts, extra);
    Tables fresh;
    makeTables(counts, fresh);
    uint64_t dataCost = extra;
    for (int i = 0; i < lz::AllLengths; i++) dataCost += uint64_t(counts.freq[i]) * fresh.lengths[i];
    uint64_t keepCost = headerCost(fresh.lengths, true);
    uint64_t clearCost = headerCost(fresh.lengths, false);
    bool keepPrevious = keepCost <= clearCost;
    uint64_t newCost = dataCost + (keepPrevious ? keepCost : clearCost) + 8;
    // Switching tables mid-stream also costs the end-of-block code and the bit after it that
    // announces new tables.
    if (decoderHasTables_) newCost += current_.lengths[lz::SymEndOfBlock] + 1;

    // Ties keep the old tables. Both branches plan the low symbols again, because the last plan
    // left them set for the new-table path; planLowDistances also records the state the next block
    // starts from.
    if (oldCost <= newCost) {
        planLowDistances(tokens, prevLowDistance_);
        writeSymbols(out, tokens, records, current_);
    } else {
        if (decoderHasTables_) {
            out.put(current_.codes[lz::SymEndOfBlock], current_.lengths[lz::SymEndOfBlock]);
            out.put(1, 1);  // new tables follow
        }
        writeHeader(out, fresh.lengths, keepPrevious);
        // The sent lengths become the base for the next header's deltas.
        std::memcpy(previousLengths_, fresh.lengths, sizeof(previousLengths_));
        current_ = fresh;
        decoderHasTables_ = true;
        planLowDistances(tokens, 0);
        writeSymbols(out, tokens, records, current_);
    }
    if (endOfFile) {
        // End of file; the second bit 0 keeps the tables for a solid successor.
        out.put(current_.codes[lz::SymEndOfBlock], current_.lengths[lz::SymEndOfBlock]);
        out.put(0, 1);
        out.put(0, 1);
        out.alignByte();
    }
}

}  // namespace lzenc
