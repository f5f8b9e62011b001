// The module's time record and its conversions to MS-DOS and Windows times.
// BrokenTime is a local time broken down into its fields (year, month, ...),
// as the archive stores it; nothing in it is damaged.
#pragma once
#include <cstdint>

struct BrokenTime {
    int32_t year;  // 0: no time set
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t fraction;  // 100 ns units below the second
    int32_t weekday;   // 0 = Sunday; only from fromFileTime
    int32_t yearDay;   // from 0; only from fromFileTime
};

void unpackDosTime(BrokenTime& t, uint32_t dosTime);
uint32_t packDosTime(const BrokenTime& t);
// Windows time (UTC) -> local broken-down time.
void fromFileTime(BrokenTime& t, uint64_t fileTime);
// Local broken-down time -> Windows time (UTC).
uint64_t toFileTime(const BrokenTime& t);
// toFileTime, or 0 when the year is 0.
uint64_t toFileTimeValue(const BrokenTime& t);
bool isLater(const BrokenTime& a, const BrokenTime& b);
bool isLaterOrEqual(const BrokenTime& a, const BrokenTime& b);
// First seven fields equal.
bool isEqual(const BrokenTime& a, const BrokenTime& b);
