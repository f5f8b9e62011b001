// Time conversions on POSIX: calendar arithmetic of the Win32 calls, and the
// process's time zone (TZ) as "local time".
#include <time.h>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace {

const int64_t kTicksPerSecond = 10000000;
const int64_t kTicksPerDay = kTicksPerSecond * 86400;
const int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls last and the 153/5 formula gives the day
    // of the year. Each era is a 400-year cycle of 146097 days, and 719468 is the day count from
    // 0000-03-01 to 1970-01-01. Tracing 1970-01-01 gives era 4, doe 135080, and 584388 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil: day 0 gives 1970-01-01, and negative counts give earlier dates.
void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Offset of local time from UTC at the given UTC instant, in seconds.
int64_t localOffsetAt(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm tmLocal;
    if (localtime_r(&t, &tmLocal) == nullptr) return 0;
    // tm_gmtoff holds seconds east of UTC; a failed localtime_r counts as offset 0.
    return tmLocal.tm_gmtoff;
}

}  // namespace

bool platformFileTimeToSystemTime(uint64_t fileTime, PlatformSystemTime* out) {
    // Values with the top bit set would be negative as int64_t, so they are refused.
    if (fileTime >= 0x8000000000000000ull) {
        platformSetLastError(kErrorInvalidParameter);
        return false;
    }
    int64_t ticks = static_cast<int64_t>(fileTime);
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    // 11644473600 / 86400 = 134774 days rebase the count from 1601 to 1970. For example,
    // 116444736000000000 ticks gives days 134774 and rest 0, which is 1970-01-01 00:00 with
    // dayOfWeek 134775 % 7 = 4, a Thursday.
    civilFromDays(days - kUnixEpochSeconds / 86400, &y, &m, &d);
    // 30827 is also the highest year platformSystemTimeToFileTime accepts.
    if (y > 30827) {
        platformSetLastError(kErrorInvalidParameter);
        return false;
    }
    out->year = static_cast<uint16_t>(y);
    out->month = static_cast<uint16_t>(m);
    out->day = static_cast<uint16_t>(d);
    out->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    out->hour = static_cast<uint16_t>(rest / (kTicksPerSecond * 3600));
    out->minute = static_cast<uint16_t>(rest / (kTicksPerSecond * 60) % 60);
    out->second = static_cast<uint16_t>(rest / kTicksPerSecond % 60);
    out->milliseconds = static_cast<uint16_t>(rest / 10000 % 1000);
    return true;
}

bool platformSystemTimeToFileTime(const PlatformSystemTime* in, uint64_t* fileTime) {
    static const unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Feb 29 passes only in leap years, and any bad field fails before any arithmetic is done.
    if (in->year < 1601 || in->year > 30827 || in->month < 1 || in->month > 12 || in->day < 1 ||
        in->day > kDays[in->month - 1] + (in->month == 2 && isLeap(in->year) ? 1 : 0) || in->hour > 23 ||
        in->minute > 59 || in->second > 59 || in->milliseconds > 999) {
        platformSetLastError(kErrorInvalidParameter);
        return false;
    }
    // Days since 1601 plus the time of day in ticks. For example, 1601-01-01 12:00 gives 0 + 12 *
    // 3600 * 10^7 = 432000000000.
    int64_t days = daysFromCivil(in->year, in->month, in->day) + kUnixEpochSeconds / 86400;
    int64_t ticks = days * kTicksPerDay +
                    ((in->hour * 60 + in->minute) * 60 + in->second) * kTicksPerSecond + in->milliseconds * 10000;
    *fileTime = static_cast<uint64_t>(ticks);
    return true;
}

bool platformFileTimeToLocal(uint64_t utc, uint64_t* local) {
    int64_t secs = static_cast<int64_t>(utc / kTicksPerSecond) - kUnixEpochSeconds;
    // The offset is taken at this UTC instant, so daylight saving follows the date being
    // converted.
    int64_t shifted = static_cast<int64_t>(utc) + localOffsetAt(secs) * kTicksPerSecond;
    if (shifted < 0) {
        platformSetLastError(kErrorInvalidParameter);
        return false;
    }
    *local = static_cast<uint64_t>(shifted);
    return true;
}

bool platformLocalToFileTime(uint64_t local, uint64_t* utc) {
    // The offset that applies at the UTC instant the local time stands for;
    // two steps settle it except within the hour of a clock change.
    int64_t localSecs = static_cast<int64_t>(local / kTicksPerSecond) - kUnixEpochSeconds;
    int64_t offset = localOffsetAt(localSecs);
    // For example, in a UTC+2 zone, local 12:00 first takes the offset at 12:00 UTC (2h), then
    // rechecks it at 10:00 UTC and keeps 2h, which gives 10:00 UTC.
    offset = localOffsetAt(localSecs - offset);
    int64_t shifted = static_cast<int64_t>(local) - offset * kTicksPerSecond;
    // Shifting a time near 1601 can go below zero, which is not a valid file time.
    if (shifted < 0) {
        platformSetLastError(kErrorInvalidParameter);
        return false;
    }
    *utc = static_cast<uint64_t>(shifted);
    return true;
}

uint64_t platformCurrentFileTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Realtime seconds are rebased to 1601, and the nanoseconds are added in 100-ns units.
    return static_cast<uint64_t>((static_cast<int64_t>(ts.tv_sec) + kUnixEpochSeconds) * kTicksPerSecond +
                                 ts.tv_nsec / 100);
}
