#include "ppm_route.h"

#include "bit_writer.h"
#include "compressor.h"
#include "filter_plan.h"
#include "huffman_lengths.h"
#include "lz_tables.h"

using ppmenc::PpmStreamState;

PpmRoute::PpmRoute(const PpmSettings& settings, int filter)
    : settings_(settings), filter_(filter), live_(new PpmStreamState), scratch_(new PpmStreamState) {}

PpmRoute::~PpmRoute() = default;

int PpmRoute::memoryFor(size_t size) const {
    if (settings_.solid) return settings_.memoryMiB;
    // About 16 bytes of model per input byte keep a file clear of restarts.
    const uint64_t wanted = (uint64_t(size) * 16 >> 20) + 1;
    return wanted < uint64_t(settings_.memoryMiB) ? int(wanted) : settings_.memoryMiB;
}

bool PpmRoute::encodeFile(PpmStreamState& state, const uint8_t* lzLengths, const uint8_t* data, size_t size,
                          bool solidContinue, std::vector<uint8_t>& out) const {
    if (solidContinue && lzLengths != nullptr) {
        // The decoder goes on with the previous file's LZ tables: end that
        // block asking for a new header, which is this PPM block's.
        uint16_t codes[lzenc::lz::MainSymbols];
        lzenc::buildCanonicalCodes(lzLengths, lzenc::lz::MainSymbols, codes);
        const int length = lzLengths[lzenc::lz::SymEndOfBlock];
        if (length == 0) return false;
        lzenc::StreamBitWriter bits(out);
        bits.put(codes[lzenc::lz::SymEndOfBlock], length);
        bits.put(1, 1);
        bits.alignByte();
    }
    // The rarest byte serves as the escape when it saves its own header byte.
    size_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    int rarest = 0;
    for (int b = 1; b < 256; b++)
        if (counts[b] < counts[rarest]) rarest = b;
    const int escape = counts[rarest] + 1 < counts[state.escape] ? rarest : -1;

    const bool newModel = !solidContinue || !state.started;
    ppmenc::PpmBlockWriter writer(state, out);
    if (!writer.begin(newModel, settings_.order, memoryFor(size), escape)) return false;
    for (size_t i = 0; i < size; i++)
        if (!writer.literal(data[i])) return false;
    return writer.endFile();
}

bool PpmRoute::compressFile(Compressor& lz, const uint8_t* data, size_t size, bool solidContinue,
                            std::vector<uint8_t>& packed) {
    if (!solidContinue) live_->resetStream();
    const uint8_t* lzLengths = solidContinue ? lz.lzTables() : nullptr;

    if (settings_.force) {
        std::vector<uint8_t> out;
        if (!encodeFile(*live_, lzLengths, data, size, solidContinue, out)) {
            live_->started = false;  // the decoder never saw this model's latest bytes
            return lz.compressLz(data, size, solidContinue, packed);
        }
        if (!solidContinue && out.size() >= size) {
            live_->resetStream();
            lz.resetLzStream();
            return false;
        }
        if (!solidContinue) lz.resetLzStream();
        lz.forgetLzTables();
        lz.addLzHistory(data, size);
        packed.insert(packed.end(), out.begin(), out.end());
        return true;
    }

    // Files that take a filter stay with LZ: the decoder's window would hold
    // their filtered bytes, which the LZ coder's history then has.
    std::vector<lzenc::FilterBlock> blocks;
    lzenc::planFilters(data, size, filter_, blocks);
    std::vector<uint8_t> ppmOut;
    bool ppmOk = blocks.empty() && scratch_->copyFrom(*live_) &&
                 encodeFile(*scratch_, lzLengths, data, size, solidContinue, ppmOut);

    lz.saveLzSide();
    std::vector<uint8_t> lzOut;
    const bool lzOk = lz.compressLz(data, size, solidContinue, lzOut);
    if (ppmOk && (!lzOk || ppmOut.size() < lzOut.size()) && (solidContinue || ppmOut.size() < size)) {
        live_.swap(scratch_);
        if (!solidContinue) {
            lz.resetLzSide();
        } else {
            lz.restoreLzSide();
            lz.forgetLzTables();
        }
        // A refused LZ trial emptied the history; the file's bytes go in again.
        if (!lzOk) lz.addLzHistory(data, size);
        packed.insert(packed.end(), ppmOut.begin(), ppmOut.end());
        return true;
    }
    if (lzOk) packed.insert(packed.end(), lzOut.begin(), lzOut.end());
    return lzOk;
}
