/*
 * Converts BrokenTime to and from 32-bit packed MS-DOS times and 64-bit file times in UTC; the
 * platform calls handle the step through local time. isLater compares the file time values, so a
 * record with year 0 (value 0) is earlier than any set time. isEqual compares the fields directly,
 * fraction included.
 */
#include "files/local_time.h"

#include "platform/file_system.h"

// Bit layout: 0-4 seconds/2, 5-10 minute, 11-15 hour, 16-20 day, 21-24 month, 25-31 years since
// 1980. For example, 0x00210000 unpacks to 1980-01-01 00:00:00. weekday and yearDay are left as
// they were.
void unpackDosTime(BrokenTime& t, uint32_t dosTime) {
    t.second = static_cast<int32_t>(dosTime & 0x1F) * 2;
    t.minute = static_cast<int32_t>(dosTime >> 5 & 0x3F);
    t.hour = static_cast<int32_t>(dosTime >> 11 & 0x1F);
    t.day = static_cast<int32_t>(dosTime >> 16 & 0x1F);
    t.month = static_cast<int32_t>(dosTime >> 21 & 0x0F);
    t.year = static_cast<int32_t>(dosTime >> 25) + 1980;
    t.fraction = 0;
}

// Odd seconds lose their low bit (59 packs as 29 and unpacks as 58), and fraction is dropped; the
// fields are taken as already in range.
uint32_t packDosTime(const BrokenTime& t) {
    return static_cast<uint32_t>(t.second / 2) | static_cast<uint32_t>(t.minute) << 5 |
           static_cast<uint32_t>(t.hour) << 11 | static_cast<uint32_t>(t.day) << 16 |
           static_cast<uint32_t>(t.month) << 21 | static_cast<uint32_t>(t.year - 1980) << 25;
}

void fromFileTime(BrokenTime& t, uint64_t fileTime) {
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint64_t local = 0;
    PlatformSystemTime st = {};
    // If either conversion fails, the record is all zero, and year 0 then reads as "no time".
    if (!platformFileTimeToLocal(fileTime, &local) || !platformFileTimeToSystemTime(local, &st)) {
        t = BrokenTime{};
        return;
    }
    t.year = st.year;
    t.month = st.month;
    t.day = st.day;
    t.hour = st.hour;
    t.minute = st.minute;
    t.second = st.second;
    t.weekday = st.dayOfWeek;
    // For example, 1 March 2024 gives 0 + 31 + 28 = 59, and the leap year adds 1 for 60.
    t.yearDay = t.day - 1;
    for (int m = 1; m < t.month && m <= 12; m++) t.yearDay += kMonthDays[m - 1];
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (leap && t.month > 2) t.yearDay++;
    // The part below the second that the system time leaves out.
    st.milliseconds = 0;
    uint64_t whole = 0;
    platformSystemTimeToFileTime(&st, &whole);
    t.fraction = static_cast<int32_t>(static_cast<uint32_t>(local - whole));
}

uint64_t toFileTime(const BrokenTime& t) {
    PlatformSystemTime st = {};
    st.year = static_cast<uint16_t>(t.year);
    st.month = static_cast<uint16_t>(t.month);
    st.day = static_cast<uint16_t>(t.day);
    st.hour = static_cast<uint16_t>(t.hour);
    st.minute = static_cast<uint16_t>(t.minute);
    st.second = static_cast<uint16_t>(t.second);
    uint64_t local = 0;
    // A failed conversion counts from 0, and the fraction is still added.
    if (!platformSystemTimeToFileTime(&st, &local)) local = 0;
    local += static_cast<uint32_t>(t.fraction);
    uint64_t utc = 0;
    // If the local-to-UTC step fails, the local value is returned unchanged.
    if (!platformLocalToFileTime(local, &utc)) utc = local;
    return utc;
}

uint64_t toFileTimeValue(const BrokenTime& t) { return t.year == 0 ? 0 : toFileTime(t); }

bool isLater(const BrokenTime& a, const BrokenTime& b) { return toFileTimeValue(a) > toFileTimeValue(b); }

bool isEqual(const BrokenTime& a, const BrokenTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.fraction == b.fraction;
}

bool isLaterOrEqual(const BrokenTime& a, const BrokenTime& b) { return isLater(a, b) || isEqual(a, b); }
