// Chooses where filters pay: x86 code, WAV sample data, bitmap pixel data,
// found from the content or forced by the caller, and cut into blocks the
// decoder's standard filters accept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzenc {

struct FilterBlock {
    uint32_t start;   // offset in the file
    uint32_t length;
    int number;       // StandardFilter
    uint32_t r0;      // channels (delta, audio) or row stride (RGB)
};

// choice: a FilterChoice. Blocks come out sorted and disjoint.
void planFilters(const uint8_t* data, size_t size, int choice, std::vector<FilterBlock>& blocks);

// Applies the forward transforms of `blocks` to a copy of the data.
void applyFilters(const uint8_t* data, size_t size, const std::vector<FilterBlock>& blocks,
                  std::vector<uint8_t>& out);

}  // namespace lzenc
