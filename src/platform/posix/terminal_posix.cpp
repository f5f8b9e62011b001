#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

// Waits until fd can be read or a stop is requested. The stop signals stay
// blocked except inside ppoll, which lets them in atomically with the wait:
// a signal that arrives after the check interrupts the wait instead of being
// handled just before a read that would then block for good.
bool waitForInput(int fd, StopCheck stopRequested) {
    sigset_t held, previous;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    bool ready = false;
    for (;;) {
        if (stopRequested != nullptr && stopRequested()) break;
        pollfd watched{fd, POLLIN, 0};
        const int got = ppoll(&watched, 1, nullptr, &previous);
        if (got > 0) {
            ready = true;
            break;
        }
        if (got < 0 && errno != EINTR) break;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ready;
}

}  // namespace

bool readTerminalLine(int fd, char* out, size_t size, StopCheck stopRequested) {
    if (size == 0) return false;
    size_t n = 0;
    bool ended = false;
    for (;;) {
        if (!waitForInput(fd, stopRequested)) break;
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c == '\r') continue;
        if (n + 1 < size) out[n++] = c;
    }
    out[n] = 0;
    // A last line without its line end still counts, unless a stop ended it.
    const bool stopped = stopRequested != nullptr && stopRequested();
    return ended || (n > 0 && !stopped);
}

bool readHiddenLine(const char* prompt, char* out, size_t size, StopCheck stopRequested) {
    if (size == 0) return false;
    out[0] = 0;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios saved;
    const bool hasModes = tcgetattr(fd, &saved) == 0;
    if (hasModes) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    if (write(fd, prompt, std::strlen(prompt)) < 0) {
        // The prompt is a courtesy; the answer is what counts.
    }
    const bool read = readTerminalLine(fd, out, size, stopRequested);
    if (hasModes) tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (!read) out[0] = 0;
    return read;
}
