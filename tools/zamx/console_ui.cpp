/*
 * Console side of extraction and testing. Messages go to stdout; errors and questions go to
 * stderr, and the progress line is drawn on stderr. Helpers turn wide, OEM and ANSI names into
 * escaped UTF-8 for the terminal. In a test run, pendingName_ and pendingShown_ track a "Testing
 * NAME" line that is waiting for its result. closeLines ends that line before any other output,
 * itemDone completes it with "OK", and logError shows the held-back name before its message.
 * Questions read the terminal with stopRequested, so a signal ends the wait.
 */
#include "console_ui.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/process_state.h"
#include "files/file_names.h"
#include "platform/terminal.h"
#include "text/char_conv.h"
#include "text/narrow_string.h"
#include "text/wide_string.h"
#include "tools/console/printable_text.h"

namespace {

// A question waiting on the terminal ends when a signal has asked the run to
// stop (see zamx's main).
bool stopRequested() { return gProcess.runState == StopRequested; }

// Encodes by range: U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void appendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string wideToUtf8(const WideChar* text) {
    std::string utf8;
    for (const WideChar* p = text; *p != 0; p++) {
        uint32_t c = *p;
        // A high half followed by a low half is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The terminator stops the look-ahead, because 0 is not a low half.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            p++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone half of a pair
        }
        appendUtf8(c, utf8);
    }
    return utf8;
}

std::string ansiToUtf8(const char* text) {
    static WideChar wide[4096];
    // The static buffer is reused by every call. Text that does not convert comes back as its own
    // bytes.
    if (!ansiToWide(text, wide, 4096)) return text;
    return wideToUtf8(wide);
}

std::string withSlashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// The order is ANSI to UTF-8, then '/' for '\\', then escaping of control characters.
std::string terminalText(const char* text) { return printableText(withSlashes(ansiToUtf8(text))); }

ConsoleInterface::ConsoleInterface(OverwriteMode overwrite, bool interactive, bool testRun, bool quiet,
                                   bool progress)
    : overwrite_(overwrite),
      interactive_(interactive),
      testRun_(testRun),
      quiet_(quiet),
      errorCount_(0),
      progress_(stderr, progress && !quiet) {}

void ConsoleInterface::closeLines() {
    progress_.clear();
    if (pendingShown_) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
        pendingShown_ = false;
    }
}

void ConsoleInterface::finishOutput() {
    closeLines();
    pendingName_.clear();
}

void ConsoleInterface::showProgress(uint64_t total, uint64_t done) {
    if (!progress_.enabled()) return;
    progress_.setTotal(total);
    // With the progress line on the terminal, a test run's "Testing" line
    // waits for its result instead of being left open under it.
    progress_.update(done);
}

bool ConsoleInterface::announceFile(const char* name, bool skipping) {
    // In a test run the name is printed without a newline, and the line is left open until
    // itemDone or other output closes it. With a progress line it is only remembered. The return
    // value tells the extractor whether the run should go on.
    if (testRun_ && !skipping) {
        closeLines();
        pendingName_ = terminalText(name);
        if (!quiet_ && !progress_.enabled()) {
            std::fprintf(stdout, "Testing %s", pendingName_.c_str());
            std::fflush(stdout);
            pendingShown_ = true;
        }
        return gProcess.runState == Running;
    }
    char line[2048];
    std::snprintf(line, sizeof line, loadText(skipping ? MsgSkipping : MsgExtracting), name);
    logMessage(line);
    return gProcess.runState == Running;
}

void ConsoleInterface::itemDone(const char* name, bool isFolder, bool sound) {
    if (!testRun_) return;
    (isFolder ? testedFolders_ : testedFiles_)++;
    if (!sound) failedItems_++;
    // Captured before it is cleared: an open line gets "  OK" appended, otherwise the whole line
    // is printed.
    const bool wasShown = pendingShown_;
    pendingShown_ = false;
    progress_.clear();
    if (!quiet_ && sound) {
        if (wasShown)
            std::fputs("  OK\n", stdout);
        else
            std::fprintf(stdout, "Testing %s  OK\n", terminalText(name).c_str());
        std::fflush(stdout);
    } else if (wasShown) {
        std::fputs("\n", stdout);
    }
    pendingName_.clear();
}

std::string ConsoleInterface::testSummary(int exitCode) const {
    if (!testRun_) return "";
    char line[256];
    std::snprintf(line, sizeof line, "Tested %llu file%s and %llu folder%s: ", (unsigned long long)testedFiles_,
                  testedFiles_ == 1 ? "" : "s", (unsigned long long)testedFolders_, testedFolders_ == 1 ? "" : "s");
    std::string summary = line;
    if (exitCode == 0 && failedItems_ == 0 && errorCount_ == 0) return summary + "all OK";
    // A failure without a logged error still counts as one, for example exit code 3 with
    // errorCount_ 0 gives "1 error".
    const int errors = errorCount_ > 0 ? errorCount_ : 1;
    std::snprintf(line, sizeof line, "%d error%s (exit code %d)", errors, errors == 1 ? "" : "s", exitCode);
    return summary + line;
}

void ConsoleInterface::announceVolume(const char* volumeName) {
    char line[2048];
    std::snprintf(line, sizeof line, loadText(MsgExtractingFrom), volumeName);
    logMessage(line);
}

void ConsoleInterface::logMessage(const char* line) {
    if (quiet_) return;
    closeLines();
    std::fprintf(stdout, "%s\n", terminalText(line).c_str());
    std::fflush(stdout);
}

void ConsoleInterface::logError(const char* line) {
    // Counted even when there is no text, so testSummary sees the failure.
    errorCount_++;
    if (line == nullptr) return;
    // Taken before closeLines resets it. If the line was already shown, closeLines ended it; if it
    // was held back, the name is printed here.
    const bool testingShown = pendingShown_;
    closeLines();
    // A test whose line waited for its result shows its name before the error.
    if (!pendingName_.empty() && !testingShown && !quiet_) std::fprintf(stdout, "Testing %s\n", pendingName_.c_str());
    pendingName_.clear();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", terminalText(line).c_str());
    std::fflush(stderr);
}

void ConsoleInterface::stopOnFatalError() {
    closeLines();
    std::fflush(stdout);
    std::fflush(stderr);
}

bool ConsoleInterface::readLine(char* out, size_t size) {
    if (!interactive_ || size == 0) return false;
    return readTerminalLine(STDIN_FILENO, out, size, stopRequested);
}

bool ConsoleInterface::askPassword(PasswordPurpose, const char* fileName, Password& password) {
    // Wiping first means a refused or cancelled prompt leaves the password empty, and success
    // means a non-empty password.
    password.wipe();
    closeLines();
    if (!interactive_) {
        std::fprintf(stderr, "%s is encrypted and there is no terminal to ask for the password; give it with -p\n",
                     terminalText(fileName).c_str());
        return false;
    }
    std::string prompt = "Password for " + terminalText(fileName) + ": ";
    // Typed without echo; the answer goes straight into the run's password.
    if (!readHiddenLine(prompt.c_str(), password.buffer(), Password::kCapacity, stopRequested)) password.wipe();
    return !password.empty();
}

bool ConsoleInterface::askNextVolume(NameBuffer& volumeName) {
    if (!interactive_) return false;
    closeLines();
    const std::string shown = terminalText(volumeName);
    // Asks again until the reply survives UTF-8 to wide to ANSI and back to wide unchanged. An
    // empty reply or a failed read cancels.
    for (;;) {
        std::fprintf(stderr, "The next volume is needed: %s\nPath of the volume (empty line cancels): ",
                     shown.c_str());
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
        std::fprintf(stderr, "%s cannot be opened by this name; move or rename the volume\n",
                     printableText(reply).c_str());
    }
}

ReplaceResult ConsoleInterface::askReplace(NameBuffer& fileName, uint32_t newSize, uint32_t) {
    OverwriteMode mode = overwrite_;
    // Yes and No apply to this file only; All and nEver are stored in overwrite_ for later files.
    // A failed read leaves mode at Ask, which falls to the default branch and cancels.
    if (mode == OverwriteMode::Ask && interactive_) {
        closeLines();
        const std::string shown = terminalText(fileName);
        for (;;) {
            std::fprintf(stderr, "%s exists (new size %u bytes). [Y]es, [N]o, [A]ll, n[E]ver, [R]ename, [Q]uit: ",
                         shown.c_str(), newSize);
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
                // An empty new name asks the whole question again.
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
    // Reached for Ask without a terminal, or when reading the answer failed.
    default: {
        // Nobody to answer: the run stops, and says why.
        closeLines();
        std::fprintf(stderr, "%s already exists; run with -o+ to replace or -o- to skip existing files\n",
                     terminalText(fileName).c_str());
        return ReplaceResult{ReplaceCancel, ChoiceCancel};
    }
    }
}
