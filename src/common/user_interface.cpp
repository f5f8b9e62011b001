/*
 * Holds the built-in text table and the current interface, with a silent one used when none is
 * set. It also funnels printf-style log calls through a 1024-byte line to that interface.
 */
#include "common/user_interface.h"

#include <cstdarg>

#include "common/messages.h"
#include "platform/platform.h"
#include "text/format_text.h"

namespace {

// Built from the same definitions as MessageId, so each entry's id matches its enum value.
const BuiltinText kTexts[] = {
#define KX_STRING(id, name, text) {id, text},
#include "resources/strings.def"
#undef KX_STRING
};

// The base class answers silently; constant-initialised, nothing runs at
// start or exit.
class SilentInterface final : public UserInterface {};
SilentInterface gSilent;
UserInterface* gCurrent = nullptr;

void formatAndLog(bool error, const char* format, va_list args) {
    char line[1024];
    formatTextList(line, sizeof line, format, args);
    if (error)
        ui()->logError(line);
    else
        ui()->logMessage(line);
}

}  // namespace

const char* builtinText(int id) {
    // This is a linear search; an unknown id gives an empty text.
    for (const BuiltinText& e : kTexts)
        if (e.id == id) return e.text;
    return "";
}

const BuiltinText* builtinTexts(size_t& count) {
    count = sizeof kTexts / sizeof kTexts[0];
    return kTexts;
}

const char* UserInterface::loadText(int id) { return builtinText(id); }

// Before setUserInterface, or after it is set to nullptr, calls go to the silent base class.
UserInterface* ui() { return gCurrent ? gCurrent : &gSilent; }
void setUserInterface(UserInterface* next) { gCurrent = next; }

void reportError(const char* format, ...) {
    // Reports are dropped once Cancel has changed the run state. The platform's last error is
    // saved and restored, so callers still see their own failure code.
    if (gProcess.runState != Running || format == nullptr || *format == 0) return;
    uint32_t lastError = platformLastError();
    va_list args;
    va_start(args, format);
    formatAndLog(true, format, args);
    va_end(args);
    platformSetLastError(lastError);
}

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndLog(false, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    // A null format is passed on to the interface as nullptr.
    if (format == nullptr) {
        ui()->logError(nullptr);
        return;
    }
    va_list args;
    va_start(args, format);
    formatAndLog(true, format, args);
    va_end(args);
}
