/*
 * Reads tab-separated lines that attach alternate data streams and security descriptors to items,
 * and adds one sub-block per line to the NtfsData under the item's name. A stream line gives a
 * name, stored as UTF-16LE, and a file whose contents become the data; an acl line gives a
 * descriptor in hex. Blank lines and lines starting with '#' are skipped, and the first bad line
 * stops the parse with its line number in the error.
 */
#include "ntfs_data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extract/ntfs_data.h"
#include "platform/utf8.h"

namespace zampack {

namespace {

// Sub-block sizes are read as 32-bit values.
const uint64_t kMaxSubBlockData = 0xFFFFFFFEull;

// Keeps empty fields and always returns at least one, so f[0] exists even for a line with no tab;
// "a\t\tb" gives "a", "" and "b".
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

bool utf8ToUtf16Le(const std::string& text, Bytes& out) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        uint32_t cp;
        size_t n = decodeUtf8Char(p, left, &cp, true);
        // Invalid UTF-8 and the code point 0 both fail, so the name never holds a NUL unit.
        if (n == 0 || cp == 0) return false;
        p += n;
        left -= n;
        uint32_t units[2] = {cp, 0};
        size_t count = 1;
        // Code points above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, then gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units[0] = 0xD800 | (cp >> 10);
            units[1] = 0xDC00 | (cp & 0x3FF);
            count = 2;
        }
        for (size_t i = 0; i < count; i++) {
            out.push_back(uint8_t(units[i]));
            out.push_back(uint8_t(units[i] >> 8));
        }
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Spaces may stand anywhere between digits; any other character, an odd digit count or no digits
// at all fails. "0a 1B" gives the bytes 0x0A and 0x1B.
bool parseHex(const std::string& text, Bytes& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    if (digits.empty() || digits.size() % 2 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = hexValue(digits[i]), low = hexValue(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(uint8_t(high * 16 + low));
    }
    return true;
}

bool readContent(const std::string& path, Bytes& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    // Reading stops once the data passes the limit, so an oversized file is not read to its end
    // before the size error.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out.size() <= kMaxSubBlockData)
        out.insert(out.end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) error = "cannot read " + path;
    if (ok && out.size() > kMaxSubBlockData) {
        error = path + " is too large for a stream (4 GiB or more)";
        ok = false;
    }
    return ok;
}

// Slashes become backslashes and trailing ones are dropped, so "dir/sub/" and "dir\sub" name the
// same item.
std::string itemName(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    while (!name.empty() && name.back() == '\\') name.pop_back();
    return name;
}

}  // namespace

bool parseNtfsData(const std::string& text, const std::string& folder, NtfsData& out, std::string& error) {
    size_t number = 0;
    // The <= bound reads a last line that has no newline; after a final newline it yields one
    // empty line, which is skipped.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        std::vector<std::string> f = splitTabs(line);
        NtfsSubBlock block;
        if (f[0] == "stream" && f.size() == 4 && !f[1].empty()) {
            // The leading ':' stays in the UTF-16 name, and at least one character must follow it.
            if (f[2].size() < 2 || f[2][0] != ':' || !utf8ToUtf16Le(f[2], block.streamName)) {
                error = where + "a stream name is ':' and a name in UTF-8";
                return false;
            }
            // Relative file names are taken from folder; an empty name or one starting with '/' is
            // used as given.
            std::string path = f[3].empty() || f[3][0] == '/' ? f[3] : folder + "/" + f[3];
            std::string readError;
            if (!readContent(path, block.data, readError)) {
                error = where + readError;
                return false;
            }
        } else if (f[0] == "acl" && f.size() == 3 && !f[1].empty()) {
            block.security = true;
            // isDescriptorInside must find the whole descriptor within the decoded bytes.
            if (!parseHex(f[2], block.data) || !isDescriptorInside(block.data.data(), block.data.size())) {
                error = where + "not a self-relative security descriptor in hexadecimal digits";
                return false;
            }
            // An item may have any number of streams but only one security sub-block.
            for (const NtfsSubBlock& b : out[itemName(f[1])])
                if (b.security) {
                    error = where + "a second security descriptor for " + f[1];
                    return false;
                }
        } else {
            error = where + "expected \"stream<TAB>ITEM<TAB>:NAME<TAB>FILE\" or \"acl<TAB>ITEM<TAB>HEX\"";
            return false;
        }
        // Appended under the normalized item name, after that item's earlier sub-blocks.
        out[itemName(f[1])].push_back(block);
    }
    return true;
}

}  // namespace zampack
