#include "console_ui.h"

#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/process_state.h"
#include "platform/terminal.h"
#include "files/file_names.h"
#include "text/char_conv.h"
#include "text/narrow_string.h"
#include "text/wide_string.h"

namespace {

void appendUtf8(uint32_t c, char*& at, const char* end) {
    char bytes[4];
    int n;
    if (c < 0x80) {
        bytes[0] = char(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = char(0xC0 | (c >> 6));
        bytes[1] = char(0x80 | (c & 0x3F));
        n = 2;
    } else {
        bytes[0] = char(0xE0 | (c >> 12));
        bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = char(0x80 | (c & 0x3F));
        n = 3;
    }
    if (end - at <= n) return;
    std::memcpy(at, bytes, size_t(n));
    at += n;
}

}  // namespace

void ansiToTerminal(const char* text, char* out, size_t size) {
    if (size == 0) return;
    static WideChar wide[4096];
    if (!ansiToWide(text, wide, 4096)) {
        std::snprintf(out, size, "%s", text);
        return;
    }
    char* at = out;
    const char* end = out + size;
    for (const WideChar* p = wide; *p != 0 && end - at > 1; p++) appendUtf8(*p, at, end);
    *at = 0;
}

ConsoleInterface::ConsoleInterface(OverwriteMode overwrite, bool interactive)
    : overwrite_(overwrite), interactive_(interactive), errorCount_(0) {}

bool ConsoleInterface::announceFile(const char* name, bool skipping) {
    char line[2048];
    std::snprintf(line, sizeof line, loadText(skipping ? MsgSkipping : MsgExtracting), name);
    logMessage(line);
    return gProcess.runState == Running;
}

void ConsoleInterface::announceVolume(const char* volumeName) {
    char line[2048];
    std::snprintf(line, sizeof line, loadText(MsgExtractingFrom), volumeName);
    logMessage(line);
}

void ConsoleInterface::logMessage(const char* line) {
    char text[4096];
    ansiToTerminal(line, text, sizeof text);
    std::fprintf(stdout, "%s\n", text);
    std::fflush(stdout);
}

void ConsoleInterface::logError(const char* line) {
    errorCount_++;
    if (line == nullptr) return;
    char text[4096];
    ansiToTerminal(line, text, sizeof text);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void ConsoleInterface::stopOnFatalError() {
    std::fflush(stdout);
    std::fflush(stderr);
}

bool ConsoleInterface::readLine(char* out, size_t size) {
    if (!interactive_ || size == 0) return false;
    if (std::fgets(out, int(size), stdin) == nullptr) return false;
    size_t n = std::strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
    return true;
}

bool ConsoleInterface::askPassword(PasswordPurpose, const char* fileName, Password& password) {
    password.wipe();
    if (!interactive_) return false;
    char shown[2048];
    ansiToTerminal(fileName, shown, sizeof shown);
    char prompt[2100];
    std::snprintf(prompt, sizeof prompt, "Password for %s: ", shown);
    // Typed without echo; the answer goes straight into the run's password.
    if (!readHiddenLine(prompt, password.buffer(), Password::kCapacity)) password.wipe();
    return !password.empty();
}

bool ConsoleInterface::askNextVolume(NameBuffer& volumeName) {
    if (!interactive_) return false;
    char shown[2048];
    ansiToTerminal(volumeName, shown, sizeof shown);
    for (;;) {
        std::fprintf(stderr, "The next volume is needed: %s\nPath of the volume (empty line cancels): ", shown);
        std::fflush(stderr);
        char reply[1024];
        if (!readLine(reply, sizeof reply) || reply[0] == 0) return false;
        // Typed in UTF-8; the name travels in the ANSI code page, which must
        // hold every character of it.
        WideChar wide[1024], back[1024];
        char narrow[1024];
        utf8ToWide(reply, wide, 1024);
        if (wideToAnsi(wide, narrow, sizeof narrow) && ansiToWide(narrow, back, 1024) && wideCompare(back, wide) == 0) {
            copyLimited(volumeName, narrow, sizeof volumeName);
            return true;
        }
        std::fprintf(stderr, "%s cannot be opened by this name; move or rename the volume\n", reply);
    }
}

ReplaceResult ConsoleInterface::askReplace(NameBuffer& fileName, uint32_t newSize, uint32_t) {
    OverwriteMode mode = overwrite_;
    if (mode == OverwriteMode::Ask && interactive_) {
        char shown[2048];
        ansiToTerminal(fileName, shown, sizeof shown);
        for (;;) {
            std::fprintf(stderr, "%s exists (new size %u bytes). [Y]es, [N]o, [A]ll, n[E]ver, [R]ename, [Q]uit: ",
                         shown, newSize);
            std::fflush(stderr);
            char reply[1024];
            if (!readLine(reply, sizeof reply)) break;
            char c = reply[0];
            if (c == 'y' || c == 'Y') { mode = OverwriteMode::Always; break; }
            if (c == 'n' || c == 'N') { mode = OverwriteMode::Never; break; }
            if (c == 'a' || c == 'A') { overwrite_ = mode = OverwriteMode::Always; break; }
            if (c == 'e' || c == 'E') { overwrite_ = mode = OverwriteMode::Never; break; }
            if (c == 'q' || c == 'Q') {
                return ReplaceResult{ReplaceCancel, ChoiceCancel};
            }
            if (c == 'r' || c == 'R') {
                std::fprintf(stderr, "New name: ");
                std::fflush(stderr);
                char newName[1024];
                if (!readLine(newName, sizeof newName) || newName[0] == 0) continue;
                std::snprintf(fileName, sizeof fileName, "%s", newName);
                return ReplaceResult{ReplaceRename, ChoiceRename};
            }
        }
    }
    switch (mode) {
    case OverwriteMode::Always:
        // The replaced file may be read-only.
        setFileAttributes(fileName, nullptr, 0);
        return ReplaceResult{ReplaceYes, ChoiceYes};
    case OverwriteMode::Never:
        return ReplaceResult{ReplaceNo, ChoiceNo};
    default: {
        // Nobody to answer: the run stops, and says why.
        char shown[2048];
        ansiToTerminal(fileName, shown, sizeof shown);
        std::fprintf(stderr, "%s already exists; run with -o+ to replace or -o- to skip existing files\n", shown);
        return ReplaceResult{ReplaceCancel, ChoiceCancel};
    }
    }
}
