// LZ compressor for zampack: turns file contents into a version 29 packed
// stream that the module's decoder reads. Encoder code stays in the tool; the
// module only ever decodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct CompressOptions {
    int level;   // 1..5, increasing effort
    int filter;  // FilterChoice
};

enum FilterChoice { FilterAuto, FilterNone, FilterE8, FilterDelta, FilterRgb, FilterAudio };

class CompressorState;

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
    CompressOptions options_;
    CompressorState* state_;
};
