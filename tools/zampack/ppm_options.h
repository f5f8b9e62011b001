// zampack's PPM settings: --ppm[=ORDER[:MiB]] forces PPM for every packed
// file; from -m4 on zampack tries PPM beside LZ and keeps the smaller.
#pragma once
#include <string>

struct PpmSettings {
    static constexpr int kDefaultOrder = 8;
    static constexpr int kDefaultMemoryMiB = 32;

    bool force = false;                  // --ppm given
    int order = kDefaultOrder;           // 2..16, 19..64 in steps of 3
    int memoryMiB = kDefaultMemoryMiB;   // 1..256: the most a model may take
    bool solid = false;                  // the files form one stream: the model gets all its memory at once
};

// Reads the value of --ppm ("" for the defaults, "ORDER" or "ORDER:MiB").
// False leaves the reason in `error`.
bool parsePpmValue(const std::string& value, PpmSettings& settings, std::string& error);
