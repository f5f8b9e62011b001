// The priority rule of the process exit code.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "common/exit_code.h"

namespace {

struct PriorityCase {
    std::vector<int> calls;
    int expected;
};

TEST(ExitCode, PriorityRule) {
    const PriorityCase cases[] = {
        {{}, 0},
        {{1}, 1},
        {{255}, 255},
        {{1, 255}, 1},       // 255 only replaces 0
        {{255, 1}, 255},     // 1 only replaces 0
        {{1, 2}, 2},         // 2 replaces a warning
        {{255, 2}, 255},     // but nothing else
        {{3, 2}, 3},
        {{2, 1}, 2},
        {{3, 1}, 3},         // a warning after a CRC error leaves 3
        {{1, 3}, 3},         // a CRC error after a warning makes it 3
        {{3, 9}, 9},         // a create error after a CRC error makes it 9
        {{9, 3}, 3},         // the last of 3, 5, 6, 8, 9 decides
        {{3, 5}, 5},
        {{5, 255}, 5},
        {{255, 6}, 6},
        {{2, 8}, 8},
        {{1, 2, 1, 255}, 2},
    };
    for (const PriorityCase& c : cases) {
        resetExitCode();
        for (int code : c.calls) setExitCode(code);
        EXPECT_EQ(gProcess.exit.exitCode, c.expected) << "after " << ::testing::PrintToString(c.calls);
        EXPECT_EQ(gProcess.exit.errorCount, static_cast<int>(c.calls.size()))
            << "every call counts, also when the code stays";
    }
    resetExitCode();
}

TEST(ExitCode, ResetClearsCodeAndCount) {
    setExitCode(3);
    setExitCode(1);
    resetExitCode();
    EXPECT_EQ(gProcess.exit.exitCode, 0);
    EXPECT_EQ(gProcess.exit.errorCount, 0);
}

}  // namespace
