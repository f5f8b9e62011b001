// The module's user interface: the start dialog's information window and
// progress bar, the prompts, and the string table of the module's resources.
#include <windows.h>

#include <cstring>
#include <new>

#include "common/messages.h"
#include "common/user_interface.h"
#include "files/path_names.h"
#include "frame/information_window_win32.h"
#include "frame/launch_options.h"
#include "frame/message_table.h"
#include "frame/progress_bar_win32.h"
#include "frame/progress_percent.h"
#include "frame/start_dialog_win32.h"
#include "resources/resource_ids.h"
#include "text/format_text.h"

namespace {

class DialogInterface final : public UserInterface {
public:
    void showProgress(uint64_t total, uint64_t done) override {
        setProgressBar(percentDone(static_cast<uint32_t>(done), static_cast<uint32_t>(total)));
        pump();
    }

    bool announceFile(const char* name, bool skipping) override {
        logLine(false, loadText(skipping ? MsgSkipping : MsgExtracting), name);
        pump();
        return gProcess.runState == Running;
    }

    void announceVolume(const char* volumeName) override {
        logLine(false, loadText(MsgExtractingFrom), pointToName(volumeName));
    }

    void logMessage(const char* line) override { appendLogLine(false, line); }

    void logError(const char* line) override {
        gDialogFlags.loggedErrorCount++;
        if (line) appendLogLine(true, line);
    }

    void pumpOneMessage() override { pump(); }
    void stopOnFatalError() override { stopStartDialogOnFatalError(); }

    bool askPassword(PasswordPurpose purpose, const char* fileName, Password& out) override {
        return promptPassword(purpose, fileName, out);
    }
    bool askNextVolume(NameBuffer& volumeName) override { return promptNextVolume(volumeName); }
    ReplaceResult askReplace(NameBuffer& fileName, uint32_t newSize, uint32_t newDosTime) override {
        return promptReplace(fileName, newSize, newDosTime);
    }

    const char* loadText(int id) override {
        next_ = (next_ + 1) % 8;
        char* text = texts_[next_];
        text[0] = 0;
        if (LoadStringA(gModuleInstance, static_cast<UINT>(id), text, sizeof texts_[0]) <= 0) text[0] = 0;
        translateText(text, text, sizeof texts_[0], nullptr, MessageKind::String);
        return text;
    }

private:
    // The work calls in here for every block and file, and each look at the
    // queue is a round trip to the system: a queue found empty is not looked
    // at again within the same tick of the system clock. A message found
    // keeps the next call looking, so a burst is served one per call.
    void pump() {
        const DWORD now = GetTickCount();
        if (queueEmpty_ && now == emptyTick_) return;
        queueEmpty_ = !pumpOneWindowMessage();
        emptyTick_ = now;
    }

    // Formats a message of the string table with one name; an empty message
    // shows nothing.
    void logLine(bool isError, const char* format, const char* name) {
        if (!format[0]) return;
        char line[1024];
        formatText(line, sizeof line, format, name);
        appendLogLine(isError, line);
    }

    bool queueEmpty_ = false;
    DWORD emptyTick_ = 0;
    // A returned text stays valid until eight more have been loaded.
    char texts_[8][256] = {};
    int next_ = 0;
};

// Made on first use in static storage and never destroyed: no global
// constructor or exit-time destructor for the module.
alignas(DialogInterface) unsigned char gInterfaceStorage[sizeof(DialogInterface)];
DialogInterface* gDialogInterface = nullptr;

}  // namespace

UserInterface* dialogInterface() {
    if (!gDialogInterface) gDialogInterface = new (gInterfaceStorage) DialogInterface();
    return gDialogInterface;
}
