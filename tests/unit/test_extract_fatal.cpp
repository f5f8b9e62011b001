// Runs that end the process: the replace prompt's Cancel, a stop noticed
// while data flows, an output that is a device. Each runs in a child
// process; the parent checks the exit code and what was left on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "archive/block_format.h"
#include "frame/launch_options.h"
#include "test_extract_support.h"

using testarc::Builder;
using testx::ScopedInterface;
using testx::ScratchFolder;

TEST(ExtractFatal, CancelInReplacePrompt) {
    ScratchFolder scratch;
    mkdir((scratch / "out").c_str(), 0755);
    testx::writeFile(scratch / "out/b.txt", "old");
    int code = testx::runInChild([&] {
        ScopedInterface scoped;
        scoped.ui.replaceAnswer = 'C';
        testx::extractInto(scratch, Builder::plain().file("a.txt", "A").file("b.txt", "B").file("c.txt", "C").end());
    });
    EXPECT_EQ(code, ExitUserBreak);
    EXPECT_EQ(testx::readFile(scratch / "out/b.txt"), "old");
    EXPECT_EQ(testx::readFile(scratch / "out/a.txt"), "A");
    EXPECT_FALSE(testx::exists(scratch / "out/c.txt"));
}

TEST(ExtractFatal, StopWhileDataFlowsRemovesTheHalfWrittenFile) {
    ScratchFolder scratch;
    int code = testx::runInChild([&] {
        ScopedInterface scoped;
        int calls = 0;
        scoped.ui.onProgress = [&] {
            if (++calls == 2) {
                usleep(150 * 1000);  // past the quiet time of the check
                gProcess.runState = StopRequested;
            }
        };
        testx::extractInto(scratch, Builder::plain().file("big.bin", std::string(300000, 'b')).end());
    });
    EXPECT_EQ(code, ExitUserBreak);
    EXPECT_TRUE(testx::listTree(scratch / "out").empty());
}

TEST(ExtractFatal, OutputThatIsADevice) {
    ScratchFolder scratch;
    mkdir((scratch / "out").c_str(), 0755);
    // A pipe opens like a file but refuses to be sized, as a device does.
    ASSERT_EQ(mkfifo((scratch / "out/null").c_str(), 0644), 0);
    int code = testx::runInChild([&] {
        ScopedInterface scoped;
        scoped.ui.replaceAnswer = 'Y';
        testx::extractInto(scratch, Builder::plain().file("null", "data").end());
    });
    EXPECT_EQ(code, ExitWrite);
}
