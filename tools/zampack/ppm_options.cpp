/*
 * Reads the value of --ppm into PpmSettings, accepting only an order the PPM block header can
 * express and a memory size of 1 to 256 MiB.
 */
#include "ppm_options.h"

#include <cstdlib>

#include "ppm_block_writer.h"

namespace {

bool parseNumber(const std::string& text, int low, int high, int& out) {
    // At most four digits and no sign, so atoi cannot overflow.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(text.c_str());
    return out >= low && out <= high;
}

}  // namespace

bool parsePpmValue(const std::string& value, PpmSettings& settings, std::string& error) {
    settings.force = true;
    if (value.empty()) return true;
    const size_t colon = value.find(':');
    // Without a colon the whole value is the order and the memory keeps its default; "12:" fails
    // because its memory part is empty.
    const std::string order = value.substr(0, colon);
    if (!parseNumber(order, 2, 64, settings.order) || ppmenc::orderField(settings.order) < 0) {
        error = "--ppm order must be 2 to 16, or 19 to 64 in steps of 3 (19, 22, ..., 64)";
        return false;
    }
    if (colon != std::string::npos && !parseNumber(value.substr(colon + 1), 1, 256, settings.memoryMiB)) {
        error = "--ppm memory must be 1 to 256 MiB";
        return false;
    }
    return true;
}
