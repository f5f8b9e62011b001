// The translation block of a module file: it lies between the program image
// and the attached archive and begins with the 13-byte marker "***messages**".
// One definition for the module, which reads it, and zampack, which writes it:
// the marker and the six leading signature bytes the search stops at, the
// chunked search itself, the escapes, the entry lines and the keys.
//
// Block text after decoding: entries separated by form feeds (every CR or LF
// of the file becomes one), each translation entry of the form
//   kkkkkkkk="translated text"
// with kkkkkkkk the eight lower-case hexadecimal digits of messageKey. Lines
// of any other form match no key.
#pragma once
#include <cstddef>
#include <cstdint>

const size_t kMessageMarkerSize = 13;
// The module reads at most this much from the start of the marker.
const size_t kMessageBlockLimit = 65536;
// A translation is cut to this many characters.
const size_t kMessageTextLimit = 255;
// The search reads this many chunks of kMessageChunkSize bytes, each
// overlapping the one before by kMessageChunkOverlap bytes.
const int kMessageSearchChunks = 64;
const size_t kMessageChunkSize = 8192;
const size_t kMessageChunkOverlap = 16;
// Last file offset at which the search still recognises the marker.
const int64_t kMessageMarkerLastStart =
    int64_t(kMessageSearchChunks) * int64_t(kMessageChunkSize - kMessageChunkOverlap);
// Separator of entries in the decoded block.
const char kMessageEntrySeparator = 12;

// What a text is: a string-table text or a dialog title or control text.
enum class MessageKind : char { String = 's', Dialog = '$' };

// The marker and the first six bytes of the archive signature. The tails are
// held without their first two bytes and those are compared one by one, so
// that a program image built with these tests holds neither in one piece.
bool isMessageMarker(const uint8_t* p);
bool isSignatureStart(const uint8_t* p);
// Writes the 13 marker bytes (for the builder).
void writeMessageMarker(uint8_t* out);

// Reads `size` bytes at file offset `position`; bytes read, 0 at the end,
// -1 on failure.
class ChunkSource {
public:
    virtual int64_t readAt(int64_t position, uint8_t* data, size_t size) = 0;

protected:
    ~ChunkSource() = default;
};

// The module's search: up to 64 chunks of 8192 bytes; the file offset of
// the marker, or -1 when an archive signature comes first, nothing is found
// within the searched area, or reading fails.
int64_t findMessageMarker(ChunkSource& source);

// Decodes `count` bytes of a block in place: stops at a NUL byte; "\\",
// "\"", "\r", "\n" and "\t" give their character; every CR and LF byte
// becomes the entry separator. Terminates the result (data must hold
// count + 1 bytes) and returns its length.
size_t decodeMessageBlock(char* data, size_t count);

// CRC-32 over the kind letter, the context (none for string-table texts)
// and the text; as eight lower-case hexadecimal digits into key (9 bytes).
void messageKey(MessageKind kind, const char* context, const char* text, char* key);

// Looks `key` up in a decoded block. Found: true, with the translation (at
// most 255 characters, cut at its last quote character) in out, which holds
// outSize bytes (at least 1).
bool findMessage(const char* block, size_t length, const char* key, char* out, size_t outSize);

// Size factors of a dialog: the block may translate a dialog's empty text
// as "H*V", the dialog's width and height in percent.
struct ScaleFactors {
    int horizontal;
    int vertical;
    bool scaled() const { return horizontal != 100 || vertical != 100; }
};

// Smallest and largest factor taken; a text with a factor outside them (or
// without a '*') leaves the dialog as it is.
const int kMinScaleFactor = 10;
const int kMaxScaleFactor = 1000;

// The decimal number before the first '*' and the one after it; 100 and 100
// without a '*' or with a factor out of range.
ScaleFactors parseScaleFactors(const char* text);

// True when both texts hold the same printf conversions in the same order
// ("%%" is no conversion). A string-table text is used as a format, so a
// translation whose conversions differ would read arguments that are not there.
bool sameConversions(const char* english, const char* translation);
