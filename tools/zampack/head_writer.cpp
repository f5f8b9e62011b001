#include "head_writer.h"

#include "crypt/crc32.h"

namespace zampack {

namespace {

void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The common seven bytes with a zero check value and size; sealHead and the
// callers fill them in once the head is complete.
Bytes startHead(uint8_t type, uint16_t flags) {
    Bytes h;
    put16(h, 0);
    h.push_back(type);
    put16(h, flags);
    put16(h, 0);
    return h;
}

bool finishHead(Bytes& h) {
    if (h.size() > 0xFFFF) return false;
    h[5] = uint8_t(h.size());
    h[6] = uint8_t(h.size() >> 8);
    sealHead(h);
    return true;
}

}  // namespace

BrokenTime clampToDosRange(const BrokenTime& t) {
    BrokenTime r = t;
    if (t.year < 1980) {
        r = BrokenTime();
        r.year = 1980;
        r.month = 1;
        r.day = 1;
    } else if (t.year > 2107) {
        r = BrokenTime();
        r.year = 2107;
        r.month = 12;
        r.day = 31;
        r.hour = 23;
        r.minute = 59;
        r.second = 58;
    }
    return r;
}

Bytes encodeExtTimes(const BrokenTime& mtime) {
    BrokenTime c = clampToDosRange(mtime);
    uint32_t fraction = uint32_t(c.fraction) & 0xFFFFFF;
    bool oddSecond = (c.second & 1) != 0;
    if (!oddSecond && fraction == 0) return Bytes();

    // The reader takes the c stored bytes as the most significant bytes of
    // the 24-bit fraction, so trailing zero bytes can be left out.
    int count = 3;
    while (count > 0 && ((fraction >> (8 * (3 - count))) & 0xFF) == 0) count--;
    uint32_t group = 8 | (oddSecond ? 4 : 0) | uint32_t(count);

    Bytes b;
    put16(b, group << 12);  // highest group: modification time
    for (int j = 0; j < count; j++) b.push_back(uint8_t(fraction >> (8 * (j + 3 - count))));
    return b;
}

bool isPlainAsciiName(const std::string& name) {
    for (unsigned char ch : name)
        if (ch < 32 || ch > 127) return false;
    return true;
}

void sealHead(Bytes& head) {
    uint32_t crc = 0;
    if (head.size() > 2) crc = ~crc32Update(0xFFFFFFFF, head.data() + 2, head.size() - 2);
    head[0] = uint8_t(crc);
    head[1] = uint8_t(crc >> 8);
}

Bytes buildMainHead(uint16_t flags, uint8_t cryptVersion) {
    if (cryptVersion != 0) flags |= MainCryptVersion;
    Bytes h = startHead(MainBlock, flags);
    put16(h, 0);  // reserved
    put32(h, 0);  // reserved
    if (cryptVersion != 0) h.push_back(cryptVersion);
    finishHead(h);
    return h;
}

bool buildEntryHead(const EntryFields& e, Bytes& head) {
    uint16_t flags = e.flags;
    // Without LargeSizes a low part of 0xFFFFFFFF reads as "size unknown",
    // so a file of exactly that size needs the high parts too.
    bool large = e.packSize >= 0xFFFFFFFFull || e.unpSize >= 0xFFFFFFFFull;
    if (large) flags |= LargeSizes;
    if (e.headType == FileBlock && !isPlainAsciiName(e.name)) flags |= WideNameFlag;
    if (!e.extTimes.empty()) flags |= ExtTimesFlag;
    if (e.hasSalt) flags |= HasSalt;

    head = startHead(e.headType, flags);
    put32(head, uint32_t(e.packSize));
    put32(head, uint32_t(e.unpSize));
    head.push_back(e.hostOs);
    put32(head, e.dataCrc);
    put32(head, e.dosTime);
    head.push_back(e.unpVersion);
    head.push_back(e.method);
    if (e.name.size() > 0xFFFF) return false;
    put16(head, uint32_t(e.name.size()));
    put32(head, e.attributes);
    if (large) {
        put32(head, uint32_t(e.packSize >> 32));
        put32(head, uint32_t(e.unpSize >> 32));
    }
    head.insert(head.end(), e.name.begin(), e.name.end());
    head.insert(head.end(), e.subData.begin(), e.subData.end());
    if (e.hasSalt) head.insert(head.end(), e.salt, e.salt + sizeof e.salt);
    head.insert(head.end(), e.extTimes.begin(), e.extTimes.end());
    return finishHead(head);
}

Bytes buildEndHead(uint16_t flags, uint16_t volumeNumber) {
    Bytes h = startHead(EndBlock, flags);
    if (flags & EndVolumeNumber) put16(h, volumeNumber);
    finishHead(h);
    return h;
}

}  // namespace zampack
