// SHA-1 (FIPS 180-1) in the streaming form the key derivation needs. The
// digest is always the standard one; the difference lies in what happens to
// the caller's bytes. The block function works in place: it turns the 16
// message words big-endian and keeps the circular message schedule in them,
// so a compressed block ends up holding the last 16 schedule words, each
// stored least significant byte first (as the 32-bit x86 module stores its
// words). With preserveInput false, every whole 64-byte block that sha1Update
// compresses straight from the caller's buffer is overwritten that way; with
// preserveInput true the caller's bytes are never written. Bytes that pass
// through the context's own block never change the caller's buffer.
//
// The block function runs on the processor's SHA instructions where it has
// them (checked once at run time) and on portable code otherwise; both give
// the same digests and the same overwritten bytes.
#pragma once
#include <cstddef>
#include <cstdint>

struct Sha1Context {
    uint32_t state[5];  // chaining value
    uint64_t bitCount;  // message length so far in bits
    uint8_t block[64];  // bytes not yet compressed
};

void sha1Init(Sha1Context* context);
// Appends length bytes. With preserveInput false, whole blocks compressed
// directly from data are overwritten as described above.
void sha1Update(Sha1Context* context, uint8_t* data, size_t length, bool preserveInput);
// The same, never writing data.
void sha1Update(Sha1Context* context, const uint8_t* data, size_t length);
// Pads, puts the five state words into digest and wipes the context.
void sha1Final(Sha1Context* context, uint32_t digest[5]);

// Test and benchmark switch: true makes the hash use only the portable block
// function; false lets it pick the fastest one for this processor again.
void sha1ForceGeneric(bool generic);
// True when the processor's SHA instructions are used unless forced off.
bool sha1Accelerated();
