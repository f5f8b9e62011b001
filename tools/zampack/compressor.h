// LZ compressor for zampack: turns file contents into a version 29 packed
// stream that the module's decoder reads. Encoder code stays in the tool; the
// module only ever decodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ppm_options.h"

struct CompressOptions {
    int level;   // 1..5, increasing effort
    int filter;  // FilterChoice
    PpmSettings ppm = {};  // forced, or tried beside LZ from level 4 on
    bool lzOnly = false;   // never PPM, whatever the level (the LZ decoder's benchmarks)
};

enum FilterChoice { FilterAuto, FilterNone, FilterE8, FilterDelta, FilterRgb, FilterAudio };

class CompressorState;
class PpmRoute;
struct LzSideCopy;

class Compressor {
public:
    explicit Compressor(const CompressOptions& options);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Appends the packed bytes of one file to `packed`. solidContinue: this file
    // continues the stream of the previous call (solid archive; window,
    // distances, tables and filters carry over as the decoder keeps them).
    // false: cannot compress (the caller stores the file). Only a call that
    // starts a stream (solidContinue false) gives up, when the packed data
    // would not be smaller; the state is then empty again, as a decoder that
    // never saw the file, so the next call should start a stream as well.
    // A true result in a solid stream must be used: later files depend on it.
    bool compressFile(const uint8_t* data, size_t size, bool solidContinue,
                      std::vector<uint8_t>& packed);

private:
    // The LZ coder's part, for the PPM route (ppm_route.cpp): LZ alone on a
    // file; its state besides the history saved, restored or reset; the
    // history (the decoder's window) fed with bytes another coder sent; its
    // current main-table code lengths (null when the decoder has none) and
    // the news that the decoder has no LZ tables any more.
    friend class PpmRoute;
    bool compressLz(const uint8_t* data, size_t size, bool solidContinue, std::vector<uint8_t>& packed);
    void saveLzSide();
    void restoreLzSide();
    void resetLzSide();
    void resetLzStream();
    void addLzHistory(const uint8_t* data, size_t size);
    const uint8_t* lzTables() const;
    void forgetLzTables();

    CompressOptions options_;
    CompressorState* state_;
    LzSideCopy* savedSide_ = nullptr;
    PpmRoute* ppm_ = nullptr;
    bool lzOnly_ = false;
};
