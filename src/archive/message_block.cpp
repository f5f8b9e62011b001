/*
 * Finds, decodes and searches the translation block. findMessageMarker scans the file in
 * overlapping chunks for the marker and gives up at an archive signature. decodeMessageBlock turns
 * the block read there into entries split by form feeds. findMessage then looks up a key made by
 * messageKey, and it only finds entries laid out that way. sameConversions and parseScaleFactors
 * check a found translation before it replaces a format string or sizes a dialog.
 */
#include "archive/message_block.h"

#include <cstring>

#include "crypt/crc32.h"
#include "text/format_text.h"

namespace {

// The marker and the signature start without their first two bytes: see
// isMessageMarker.
const char kMarkerTail[] = "*messages**";
// With the two bytes isSignatureStart compares one by one, these make the six signature bytes it
// checks.
const uint8_t kSignatureTail[4] = {0x6D, 0x21, 0x1A, 0x07};

// The next printf conversion at or after p ("%%" skipped): its start and
// length, or nullptr at the end of the text.
const char* nextConversion(const char* p, size_t& length) {
    // Scans to the terminating zero and returns at the first single '%'.
    for (; *p != 0; p++) {
        if (*p != '%') continue;
        // "%%" is a literal percent: this step plus the loop's own step skip both characters.
        if (p[1] == '%') {
            p++;
            continue;
        }
        // Flags, width, precision and length modifiers run on, so "%-08.3lf" stops at 'f' and
        // gives length 8.
        const char* end = p + 1;
        while (*end != 0 && std::strchr("-+ #0123456789.*hlLqjzt", *end) != nullptr) end++;
        // A '%' at the very end of the text has no letter and gets length 1.
        if (*end != 0) end++;  // the conversion letter
        length = size_t(end - p);
        return p;
    }
    return nullptr;
}

// Leading blanks, then decimal digits; stops growing once past any factor
// that could be taken, so long digit runs cannot overflow.
int readFactor(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    // Once value is above kMaxScaleFactor it stops growing, so it stays at most 10009: "12345"
    // gives 1234, which the range check rejects.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value <= kMaxScaleFactor) value = value * 10 + (*p - '0');
    return value;
}

// Both bounds are inclusive: 10 and 1000 pass, 9 and 1001 do not.
bool factorInRange(int factor) { return factor >= kMinScaleFactor && factor <= kMaxScaleFactor; }

}  // namespace

bool isMessageMarker(const uint8_t* p) {
    // Compares the 11 tail bytes only, not the string's terminating zero.
    return p[0] == '*' && p[1] == '*' && std::memcmp(p + 2, kMarkerTail, kMessageMarkerSize - 2) == 0;
}

bool isSignatureStart(const uint8_t* p) {
    return p[0] == 0x5A && p[1] == 0x61 && std::memcmp(p + 2, kSignatureTail, sizeof kSignatureTail) == 0;
}

// Writes exactly 13 bytes and no terminating zero.
void writeMessageMarker(uint8_t* out) {
    out[0] = '*';
    out[1] = '*';
    std::memcpy(out + 2, kMarkerTail, kMessageMarkerSize - 2);
}

// Start offsets 0 to count - 16 are scanned in each chunk. Each later chunk starts 16 bytes before
// the previous one ends, so a 13-byte marker split across two chunks is still seen whole. The last
// start searched is 64 * 8176 = 523264.
int64_t findMessageMarker(ChunkSource& source) {
    uint8_t chunk[kMessageChunkSize];
    int64_t position = 0;
    for (int n = 0; n < kMessageSearchChunks; n++) {
        int64_t count = source.readAt(position, chunk, sizeof chunk);
        // Covers a read failure (-1), the end of the file (0) and a tail too short to hold a
        // scanned start.
        if (count < int64_t(kMessageChunkOverlap)) return -1;
        for (int64_t i = 0; i <= count - int64_t(kMessageChunkOverlap); i++) {
            const uint8_t* p = chunk + i;
            // The inline two-byte test is a cheap filter before the full compare.
            if (p[0] == '*' && p[1] == '*' && isMessageMarker(p)) return position + i;
            // An archive signature before any marker means the file has no translation block.
            if (p[0] == 0x5A && p[1] == 0x61 && isSignatureStart(p)) return -1;
        }
        // A short read was the end of the file: reading on would only
        // return the same tail.
        if (count < int64_t(sizeof chunk)) return -1;
        // For example, the first chunk scans starts 0 to 8176 and the next chunk is read from
        // 8176.
        position += count - int64_t(kMessageChunkOverlap);
    }
    return -1;
}

// Works in place, which is possible because out never passes i. Output is written only at or
// behind the byte being read.
size_t decodeMessageBlock(char* data, size_t count) {
    size_t out = 0;
    for (size_t i = 0; i < count && data[i] != 0; i++) {
        char c = data[i];
        // A backslash in the last byte, or before any other character, is kept as it is. The
        // character after it is then handled on the next pass.
        if (c == '\\' && i + 1 < count) {
            char escaped = 0;
            switch (data[i + 1]) {
            case '\\': escaped = '\\'; break;
            case '"': escaped = '"'; break;
            case 'r': escaped = '\r'; break;
            case 'n': escaped = '\n'; break;
            case 't': escaped = '\t'; break;
            default: break;
            }
            if (escaped != 0) {
                data[out++] = escaped;
                i++;
                continue;
            }
        } else if (c == '\r' || c == '\n') {
            // A CRLF pair becomes two separators; findMessage skips runs of them.
            c = kMessageEntrySeparator;
        }
        data[out++] = c;
    }
    // This writes at index out, which can be count, so data must hold count + 1 bytes.
    data[out] = 0;
    return out;
}

void messageKey(MessageKind kind, const char* context, const char* text, char* key) {
    const char prefix = static_cast<char>(kind);
    // The kind letter ('s' or '$') goes in first, so the same text gets different keys as a string
    // and as a dialog text.
    uint32_t crc = crc32Update(0xFFFFFFFFu, &prefix, 1);
    if (context != nullptr) crc = crc32Update(crc, context, std::strlen(context));
    crc = crc32Update(crc, text, std::strlen(text));
    // The complement completes the usual CRC-32. The 9 bytes hold eight hex digits and the zero.
    formatText(key, 9, "%08x", unsigned(~crc));
}

bool findMessage(const char* block, size_t length, const char* key, char* out, size_t outSize) {
    const char* end = block + length;
    const char* p = block;
    // A key is only matched at the start of an entry. After a mismatch the two loops below skip to
    // the next entry past any run of separators.
    while (p < end) {
        // An entry: the eight key digits, '=', '"'.
        if (end - p >= 10 && std::memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') {
            const char* text = p + 10;
            // outSize must be at least 1, or outSize - 1 wraps around.
            size_t limit = outSize - 1 < kMessageTextLimit ? outSize - 1 : kMessageTextLimit;
            size_t n = 0;
            while (n < limit && text + n < end && text[n] != kMessageEntrySeparator && text[n] != 0) n++;
            // The text is cut at its last quote, so the closing quote is dropped and inner quotes
            // stay. For example, say "hi"" gives say "hi". With no quote, all n characters are
            // kept.
            size_t lastQuote = n;
            for (size_t i = 0; i < n; i++)
                if (text[i] == '"') lastQuote = i;
            // memmove allows out to overlap the block.
            std::memmove(out, text, lastQuote);
            out[lastQuote] = 0;
            return true;
        }
        while (p < end && *p != kMessageEntrySeparator) p++;
        while (p < end && *p == kMessageEntrySeparator) p++;
    }
    return false;
}

// Conversions are compared as exact text, so "%d" against "%i" or "%5d" fails, as does a different
// order or count.
bool sameConversions(const char* english, const char* translation) {
    size_t a = 0, b = 0;
    const char* p = nextConversion(english, a);
    const char* q = nextConversion(translation, b);
    while (p != nullptr && q != nullptr) {
        if (a != b || std::memcmp(p, q, a) != 0) return false;
        p = nextConversion(p + a, a);
        q = nextConversion(q + b, b);
    }
    // The texts match only when both run out of conversions at the same time.
    return p == nullptr && q == nullptr;
}

// "150*120" gives {150, 120}. "5*100" and "*100" (a missing number reads as 0) give {100, 100}.
ScaleFactors parseScaleFactors(const char* text) {
    const ScaleFactors none = {100, 100};
    const char* star = std::strchr(text, '*');
    if (star == nullptr) return none;
    ScaleFactors f = {readFactor(text), readFactor(star + 1)};
    if (!factorInRange(f.horizontal) || !factorInRange(f.vertical)) return none;
    return f;
}
