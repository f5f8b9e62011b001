#include "platform/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

bool readHiddenLine(const char* prompt, char* out, size_t size) {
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
    size_t n = 0;
    bool ended = false;
    for (;;) {
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c == '\r') continue;
        if (n + 1 < size) out[n++] = c;
    }
    out[n] = 0;
    if (hasModes) tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (!ended && n == 0) return false;
    return true;
}
