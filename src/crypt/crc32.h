// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320). The update applies no
// complement: callers start at 0xFFFFFFFF and complement the result.
#pragma once
#include <cstddef>
#include <cstdint>

void initCrcTable();
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);
