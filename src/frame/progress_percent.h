// Percentage shown by the progress bar.
#pragma once
#include <cstdint>

// 0..100 of done against total, in unsigned 32-bit arithmetic. Above
// 1,000,000 done bytes both values are scaled down by 256 first, so that
// done * 100 cannot overflow for any 32-bit size.
uint32_t percentDone(uint32_t done, uint32_t total);
