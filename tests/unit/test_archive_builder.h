// Builds archives byte by byte for the reader and extraction tests, so every
// test can shape exactly the heads it needs (also broken ones).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crypt/crc32.h"

namespace testarc {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void putBytes(Bytes& b, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
}
inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline uint32_t crcOf(const void* p, size_t n) {
    initCrcTable();
    return ~crc32Update(0xFFFFFFFF, p, n);
}
inline uint32_t crcOf(const Bytes& b) { return crcOf(b.data(), b.size()); }

// 2000-01-01 12:00:00 in MS-DOS form.
constexpr uint32_t kDosTime = (20u << 25) | (1u << 21) | (1u << 16) | (12u << 11);

constexpr uint16_t kHasData = 0x8000;
constexpr uint16_t kDirFlags = 0x00E0;

struct Entry {
    uint8_t type = 0x74;
    uint16_t flags = kHasData;
    Bytes name;            // the name field as stored
    Bytes data;            // the data area (packed bytes)
    Bytes afterName;       // sub-block extra data, salt, extended times...
    uint8_t hostOs = 2;
    uint8_t unpVersion = 29;
    uint8_t method = 0x30;
    uint32_t attributes = 0x20;
    uint32_t dosTime = kDosTime;
    int64_t unpSize = -1;  // -1: size of the data
    int64_t dataCrc = -1;  // -1: CRC of the data
    int64_t packSize = -1; // -1: size of the data
    int64_t nameSize = -1; // -1: size of the name field
    uint32_t packHigh = 0, unpHigh = 0;  // with flag 0x0100
};

class Builder {
public:
    Bytes bytes;

    Builder& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Builder& signature() { return raw({'Z', 'a', 'm', '!', 0x1A, 0x07, 0x00}); }

    // Appends a head made of type, flags and the fields after the common
    // seven bytes; fills in size and check value.
    Builder& head(uint8_t type, uint16_t flags, const Bytes& fields, bool breakCrc = false,
                  int headSizeOverride = -1) {
        Bytes h;
        put16(h, 0);
        h.push_back(type);
        put16(h, flags);
        put16(h, headSizeOverride >= 0 ? uint32_t(headSizeOverride) : uint32_t(7 + fields.size()));
        h.insert(h.end(), fields.begin(), fields.end());
        uint32_t crc = crcOf(h.data() + 2, h.size() - 2) & 0xFFFF;
        if (breakCrc) crc ^= 0x5A5A;
        h[0] = crc & 0xFF;
        h[1] = crc >> 8;
        return raw(h);
    }
    Builder& main(uint16_t flags = 0, bool breakCrc = false) {
        Bytes f;
        put16(f, 0);
        put32(f, 0);
        return head(0x73, flags, f, breakCrc);
    }
    Builder& entry(const Entry& e, bool breakCrc = false) {
        Bytes f;
        uint32_t packSize = e.packSize >= 0 ? uint32_t(e.packSize) : uint32_t(e.data.size());
        put32(f, packSize);
        put32(f, e.unpSize >= 0 ? uint32_t(e.unpSize) : uint32_t(e.data.size()));
        f.push_back(e.hostOs);
        put32(f, e.dataCrc >= 0 ? uint32_t(e.dataCrc) : crcOf(e.data));
        put32(f, e.dosTime);
        f.push_back(e.unpVersion);
        f.push_back(e.method);
        put16(f, e.nameSize >= 0 ? uint32_t(e.nameSize) : uint32_t(e.name.size()));
        put32(f, e.attributes);
        if (e.flags & 0x0100) {
            put32(f, e.packHigh);
            put32(f, e.unpHigh);
        }
        f.insert(f.end(), e.name.begin(), e.name.end());
        f.insert(f.end(), e.afterName.begin(), e.afterName.end());
        head(e.type, e.flags, f, breakCrc);
        return raw(e.data);
    }
    Builder& file(const std::string& name, const std::string& content, uint32_t attributes = 0x20) {
        Entry e;
        e.name = bytesOf(name);
        e.data = bytesOf(content);
        e.attributes = attributes;
        return entry(e);
    }
    Builder& dir(const std::string& name) {
        Entry e;
        e.flags = kHasData | kDirFlags;
        e.name = bytesOf(name);
        e.attributes = 0x10;
        return entry(e);
    }
    Builder& sub(const std::string& name, const Bytes& data, const Bytes& subData = {},
                 uint32_t subFlags = 0, bool breakCrc = false) {
        Entry e;
        e.type = 0x7A;
        e.name = bytesOf(name);
        e.data = data;
        e.afterName = subData;
        e.attributes = subFlags;
        return entry(e, breakCrc);
    }
    Builder& end(uint16_t flags = 0x4000) { return head(0x7B, flags, {}); }

    // A plain archive: signature, main block, then what the callback adds, then an end block.
    static Builder plain() {
        Builder b;
        b.signature().main();
        return b;
    }

    bool writeTo(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }
};

}  // namespace testarc
