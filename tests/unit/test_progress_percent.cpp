#include <gtest/gtest.h>

#include "frame/progress_percent.h"

TEST(ProgressPercent, ValuesAtTheEdges) {
    struct Case {
        uint32_t done, total, percent;
    } cases[] = {
        {0, 0, 0},                          // nothing to do yet
        {5, 0, 0},                          // total unknown: no division by zero
        {0, 100, 0},
        {50, 100, 50},
        {100, 100, 100},
        {150, 100, 100},                    // overshoot is capped
        {1, 3, 33},                         // truncates
        {1000000, 1000000, 100},            // largest value without scaling
        {1000001, 2000002, 50},             // scaled by 256 on both sides
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},    // would overflow done * 100 unscaled
        {0x80000000u, 0xFFFFFFFFu, 50},
        {2000000, 255, 0},                  // a total that scales to 0 shows 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentDone(c.done, c.total), c.percent) << c.done << " of " << c.total;
}
