// The PPM side of zampack's compressor: codes a whole file as one PPM block
// when --ppm forces it, and from -m4 on tries PPM beside LZ and keeps the
// smaller. In a solid stream the model carries on from PPM file to PPM
// file; the LZ coder keeps its window (a PPM file's bytes enter it too),
// its distances and filters, and learns that the decoder has no LZ tables
// after a PPM file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ppm_block_writer.h"
#include "ppm_options.h"

class Compressor;

class PpmRoute {
public:
    PpmRoute(const PpmSettings& settings, int filter);
    ~PpmRoute();

    // Compressor::compressFile with PPM in the choice; same contract.
    bool compressFile(Compressor& lz, const uint8_t* data, size_t size, bool solidContinue,
                      std::vector<uint8_t>& packed);

private:
    // One file as one PPM block into `out` on the given state; false when
    // the model cannot be had or breaks (nothing of it may be used).
    bool encodeFile(ppmenc::PpmStreamState& state, const uint8_t* lzLengths, const uint8_t* data, size_t size,
                    bool solidContinue, std::vector<uint8_t>& out) const;
    int memoryFor(size_t size) const;

    PpmSettings settings_;
    int filter_;
    std::unique_ptr<ppmenc::PpmStreamState> live_;     // as the decoder holds it
    std::unique_ptr<ppmenc::PpmStreamState> scratch_;  // the trial of a file
};
