// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320). The update applies no
// complement: callers start at 0xFFFFFFFF and complement the result.
#pragma once
#include <cstddef>
#include <cstdint>

void initCrcTable();
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);

// Test and benchmark switch: true makes crc32Update use only the table
// path; false lets it pick the fastest path for this processor again.
void crc32ForceGeneric(bool generic);
