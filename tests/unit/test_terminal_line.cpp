// Lines read from the terminal: line ends, long lines, the end of the input,
// and a stop asked for by a signal while the question waits (the wait must
// end even when the signal arrives just before it).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/terminal.h"

namespace {

volatile sig_atomic_t gStopped = 0;
bool stopped() { return gStopped != 0; }
void onInterrupt(int) { gStopped = 1; }

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() {
        closeWriter();
        if (ends[0] >= 0) close(ends[0]);
    }
    void write(const std::string& text) { ASSERT_EQ(::write(ends[1], text.data(), text.size()), ssize_t(text.size())); }
    void closeWriter() {
        if (ends[1] >= 0) close(ends[1]);
        ends[1] = -1;
    }
};

TEST(TerminalLine, ReadsOneLineAndKeepsWhatFits) {
    struct Case {
        const char* input;
        size_t size;
        bool result;
        const char* line;
    } cases[] = {
        {"volume.z01\nnext\n", 64, true, "volume.z01"},
        {"crlf\r\n", 64, true, "crlf"},
        {"\n", 64, true, ""},
        {"no line end", 64, true, "no line end"},
        {"", 64, false, ""},
        {"abcdefgh\nrest\n", 5, true, "abcd"},
    };
    for (const Case& c : cases) {
        Pipe p;
        p.write(c.input);
        p.closeWriter();
        char out[64];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(readTerminalLine(p.ends[0], out, c.size, stopped), c.result) << c.input;
        EXPECT_STREQ(out, c.line) << c.input;
    }
}

TEST(TerminalLine, AStopRequestedBeforeTheWaitEndsIt) {
    gStopped = 1;
    Pipe p;  // the writer stays open: without the check the read would block for good
    char out[16];
    EXPECT_FALSE(readTerminalLine(p.ends[0], out, sizeof out, stopped));
    EXPECT_STREQ(out, "");
    gStopped = 0;
}

TEST(TerminalLine, AnInterruptDuringTheWaitEndsIt) {
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
    gStopped = 0;
    Pipe p;
    p.write("part");  // a line begun but not ended when the user interrupts
    const pthread_t waiting = pthread_self();
    std::thread interrupter([waiting] {
        usleep(20000);
        pthread_kill(waiting, SIGINT);
    });
    char out[16];
    EXPECT_FALSE(readTerminalLine(p.ends[0], out, sizeof out, stopped));
    interrupter.join();
    EXPECT_TRUE(stopped());
    sigaction(SIGINT, &previous, nullptr);
    gStopped = 0;
}

}  // namespace
