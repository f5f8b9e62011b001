// Process-level services on POSIX.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/platform.h"

namespace {
// Every platform call that reports an error writes here, and platformLastError reads it back.
uint32_t gLastError = 0;  // one thread: no need for thread-local storage
}

uint32_t platformLastError() { return gLastError; }
void platformSetLastError(uint32_t code) { gLastError = code; }

void platformExitProcess(int code) { std::exit(code); }

uint32_t platformTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock cut to 32 bits. The count wraps about every 49.7 days,
    // so only differences between readings stay meaningful.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

bool platformGetEnv(const char* name, char* out, size_t size) {
    const char* v = std::getenv(name);
    if (v == nullptr) return false;
    size_t n = std::strlen(v);
    // The value must fit with its terminator; otherwise the function returns false and leaves out
    // untouched.
    if (n >= size) return false;
    std::memcpy(out, v, n + 1);
    return true;
}

bool platformSetEnv(const char* name, const char* value) {
    if (value == nullptr) return unsetenv(name) == 0;
    return setenv(name, value, 1) == 0;
}

const char* platformCommandLine() { return nullptr; }

bool platformModuleFileName(char* out, size_t size) {
    if (size == 0) return false;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    // readlink neither terminates nor reports truncation, so a result filling size - 1 bytes is
    // refused as possibly cut. With size 10, for example, 9 bytes read could be the start of a
    // longer name.
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
    out[n] = 0;
    return true;
}

void platformExpandEnvironment(const char* text, char* out, size_t size) {
    size_t n = 0;
    auto put = [&](const char* s, size_t length) {
        // Bytes past size - 1 are dropped while parsing goes on, so output is cut short rather
        // than failed. For example, "50%off%" with off unset comes out as "50%off%".
        for (size_t i = 0; i < length && n + 1 < size; i++) out[n++] = s[i];
    };
    const char* p = text;
    while (*p != 0) {
        const char* close = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
        if (close == nullptr) {
            put(p, 1);
            p++;
            continue;
        }
        // "%NAME%": the value when NAME is set; otherwise "%NAME" stays and
        // the closing '%' may open the next reference.
        char name[1024];
        size_t nameLength = static_cast<size_t>(close - p - 1);
        const char* value = nullptr;
        // An empty name, as in "%%", or one too long for the buffer is never looked up and stays
        // literal.
        if (nameLength > 0 && nameLength < sizeof name) {
            std::memcpy(name, p + 1, nameLength);
            name[nameLength] = 0;
            value = std::getenv(name);
        }
        if (value != nullptr) {
            put(value, std::strlen(value));
            p = close + 1;
        } else {
            put(p, static_cast<size_t>(close - p));
            p = close;
        }
    }
    out[n] = 0;
}
