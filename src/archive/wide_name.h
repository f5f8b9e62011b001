// The packed form of UTF-16 names stored after the narrow name of a file
// block: most units repeat the narrow byte at the same position or share one
// high byte, so they are coded in two-bit groups against the narrow name.
#pragma once
#include <cstddef>
#include <cstdint>

// field: the name field as read (narrow name, its zero, the packed bytes);
// fieldSize: bytes of it actually held. The packed bytes are field[packedStart]
// onwards, packedCount of them. Writes at most capacity units into out, the
// terminating zero included (capacity must be at least 1). Bytes outside the
// packed range or the held field read as 0.
void decodeWideName(const uint8_t* field, size_t fieldSize, size_t packedStart, size_t packedCount,
                    char16_t* out, size_t capacity);
