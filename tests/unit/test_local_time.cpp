// MS-DOS and Windows time conversions of the time record (tests run with TZ=UTC).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "files/local_time.h"
#include "test_time_zone.h"

namespace {

// Every test runs with the time zone set to UTC through the fixture's ScopedTimeZone.
class BrokenTimeTest : public ::testing::Test {
protected:
    ScopedTimeZone zone_{"UTC"};
};

// The zero initialisation leaves weekday and yearDay at 0, since only the compared fields are set.
BrokenTime make(int y, int mo, int d, int h, int mi, int s, int fraction = 0) {
    BrokenTime t = {};
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.fraction = fraction;
    return t;
}

TEST_F(BrokenTimeTest, DosTimeRoundTripsForEveryValidValue) {
    // All valid dates of a leap and a common year, and all times of a day,
    // plus the ends of the year range.
    BrokenTime t;
    // The year field counts from 1980 in seven bits, so 0 and 127 are its two ends. Every month
    // runs to day 31, so days that are not real dates must round-trip as well.
    const uint32_t years[] = {0, 20, 44, 127};
    for (uint32_t y : years)
        for (uint32_t month = 1; month <= 12; month++)
            for (uint32_t day = 1; day <= 31; day++) {
                // Bit layout: year in 25 to 31, month 21 to 24, day 16 to 20, hour 11 to 15,
                // minute 5 to 10, and seconds halved in 0 to 4, so 29 stands for 58 seconds.
                uint32_t dos = y << 25 | month << 21 | day << 16 | 13 << 11 | 37 << 5 | 29;
                unpackDosTime(t, dos);
                EXPECT_EQ(packDosTime(t), dos);
            }
    for (uint32_t hour = 0; hour < 24; hour++)
        for (uint32_t minute = 0; minute < 60; minute++)
            for (uint32_t half = 0; half < 30; half++) {
                uint32_t dos = 40u << 25 | 6u << 21 | 15u << 16 | hour << 11 | minute << 5 | half;
                unpackDosTime(t, dos);
                ASSERT_EQ(packDosTime(t), dos);
            }
}

TEST_F(BrokenTimeTest, UnpackDosTimeFields) {
    BrokenTime t;
    // Seven year bits hold 45, so 1980 + 45; the seconds field holds 29, doubled to 58.
    unpackDosTime(t, 0x5A8E6B3Du);  // 2025-04-14 13:25:58
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 4);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 25);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.fraction, 0);
}

// File times count 100-ns steps from 1601; 116444736000000000 is 1970-01-01, and fraction keeps
// the leftover steps within the second, so 7890000 is 0.789 s. Weekday counts from Sunday as 0
// (1970-01-01 was a Thursday), and yearDay from 0, so 1 March of a leap year is 31 + 29 = 60.
TEST_F(BrokenTimeTest, FileTimeConversions) {
    struct Case {
        uint64_t fileTime;
        BrokenTime expected;
        int weekday;
        int yearDay;
    } cases[] = {
        {116444736000000000ull, make(1970, 1, 1, 0, 0, 0), 4, 0},
        {116444736000000000ull + 1234567, make(1970, 1, 1, 0, 0, 0, 1234567), 4, 0},
        // 2024-03-01 12:34:56.789, a leap year after February.
        {133537700967890000ull, make(2024, 3, 1, 12, 34, 56, 7890000), 5, 60},
        // 2023-12-31 23:59:59, a common year.
        {133485407990000000ull, make(2023, 12, 31, 23, 59, 59), 0, 364},
        // 2000-02-29, divisible by 400.
        {125962560000000000ull, make(2000, 2, 29, 0, 0, 0), 2, 59},
    };
    for (const Case& c : cases) {
        BrokenTime t;
        fromFileTime(t, c.fileTime);
        EXPECT_TRUE(isEqual(t, c.expected)) << c.fileTime << ": " << t.year << "-" << t.month << "-" << t.day << " "
                                            << t.hour << ":" << t.minute << ":" << t.second << "." << t.fraction;
        EXPECT_EQ(t.weekday, c.weekday) << c.fileTime;
        EXPECT_EQ(t.yearDay, c.yearDay) << c.fileTime;
        EXPECT_EQ(toFileTime(t), c.fileTime);
        EXPECT_EQ(toFileTimeValue(t), c.fileTime);
    }
}

// Under EST5, midnight UTC is 19:00 of 31 December 1969 local time, and toFileTime converts that
// local time back to the same UTC value.
TEST_F(BrokenTimeTest, LocalTimeFollowsTheTimeZone) {
    setenv("TZ", "EST5", 1);  // five hours behind UTC, no daylight saving
    tzset();
    BrokenTime t;
    fromFileTime(t, 116444736000000000ull);  // 1970-01-01 00:00 UTC
    EXPECT_EQ(t.year, 1969);
    EXPECT_EQ(t.hour, 19);
    EXPECT_EQ(toFileTime(t), 116444736000000000ull);
}

// An all-zero record converts to 0 and counts as earlier than any set time.
TEST_F(BrokenTimeTest, ComparisonsAndUnsetTime) {
    BrokenTime none = {};
    BrokenTime a = make(2020, 5, 1, 10, 0, 0);
    BrokenTime b = make(2020, 5, 1, 10, 0, 2);
    BrokenTime c = make(2020, 5, 1, 10, 0, 2, 1);
    EXPECT_EQ(toFileTimeValue(none), 0u);
    EXPECT_TRUE(isLater(b, a));
    EXPECT_FALSE(isLater(a, b));
    EXPECT_TRUE(isLater(c, b)) << "the fraction counts";
    EXPECT_TRUE(isLater(a, none));
    EXPECT_TRUE(isLaterOrEqual(a, a));
    EXPECT_FALSE(isLater(a, a));
    BrokenTime sameFirstSeven = a;
    sameFirstSeven.weekday = 3;
    sameFirstSeven.yearDay = 100;
    EXPECT_TRUE(isEqual(a, sameFirstSeven)) << "weekday and day of year are not compared";
}

}  // namespace
