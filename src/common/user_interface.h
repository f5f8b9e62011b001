// The one narrow interface between the work (archive reading, extraction) and
// whoever shows it: the start dialog in the module, the console in zamx, a
// recorder in tests. The core calls these through ui(); nothing else in the
// core talks to a user.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/password.h"
#include "common/process_state.h"

// What a password is asked for.
enum class PasswordPurpose : int { EncryptedFile = 1, EncryptedHeads = 2 };

// The letter that askReplace answers with.
enum ReplaceAnswer : char { ReplaceYes = 'Y', ReplaceNo = 'N', ReplaceRename = 'R', ReplaceCancel = 'C' };

// The result number of the replace prompt: which button ended it.
enum ReplaceChoice : int {
    ChoiceFailed = 0,
    ChoiceYes = 1,
    ChoiceNo = 2,
    ChoiceYesToAll = 3,
    ChoiceRename = 4,
    ChoiceCancel = 5,
    ChoiceNoToAll = 6,
};

struct ReplaceResult {
    ReplaceAnswer answer;
    ReplaceChoice choice;
};

// A narrow name buffer as the prompts fill it.
const size_t kNameBufferSize = 1024;
using NameBuffer = char[kNameBufferSize];

// Every method has the silent answer as its default: nothing is shown,
// every question is answered "no".
class UserInterface {
public:
    // Progress of the current volume, in bytes.
    virtual void showProgress(uint64_t total, uint64_t done) {}
    // "Extracting %s" / "Skipping %s"; false when the user stopped the run.
    virtual bool announceFile(const char* name, bool skipping) { return gProcess.runState == Running; }
    // An item announced by announceFile was dealt with: a file's data was
    // decoded and its CRC compared (sound: it matched), written or only
    // tested; a folder was made or, in a test run, passed.
    virtual void itemDone(const char* name, bool isFolder, bool sound) {}
    // "Extracting from %s" with the name part of a new volume.
    virtual void announceVolume(const char* volumeName) {}
    // One finished line of the information window (normal or error style).
    virtual void logMessage(const char* line) {}
    // line == nullptr only counts an error.
    virtual void logError(const char* line) {}
    // Dispatch at most one pending window message (keeps a dialog alive).
    virtual void pumpOneMessage() {}
    // Called by fatalError before the process ends.
    virtual void stopOnFatalError() {}

    // True when out holds a non-empty password.
    virtual bool askPassword(PasswordPurpose purpose, const char* fileName, Password& out) {
        out.wipe();
        return false;
    }
    // volumeName holds the expected name; true when the user confirmed it
    // or chose another, which is then in volumeName.
    virtual bool askNextVolume(NameBuffer& volumeName) { return false; }
    // fileName holds the full name of the existing file; for ReplaceRename
    // it holds the new name afterwards.
    virtual ReplaceResult askReplace(NameBuffer& fileName, uint32_t newSize, uint32_t newDosTime) {
        return ReplaceResult{ReplaceNo, ChoiceNo};
    }
    // A write to fileName failed: true to retry, false to give up with the
    // fatal write error.
    virtual bool askWriteRetry(const char* fileName) { return false; }
    // Text of a string-table entry (at most 255 characters), "" when none.
    virtual const char* loadText(int id);

protected:
    // Never deleted through this interface; a trivial destructor lets the
    // module keep implementations in static storage without exit-time code.
    ~UserInterface() = default;
};

// The process-wide interface; never null (the silent default when none is set).
UserInterface* ui();
void setUserInterface(UserInterface* next);

// Message text by id through the current interface.
inline const char* loadText(int id) { return ui()->loadText(id); }
// Built-in English text of an id, "" when the table has none.
const char* builtinText(int id);
// The whole built-in table (resources/strings.def), in the order of ids.
struct BuiltinText {
    int id;
    const char* text;
};
const BuiltinText* builtinTexts(size_t& count);

// Formats and logs an error line while the run is going on; an empty format
// shows nothing. Arguments are inserted as they stand.
void reportError(const char* format, ...);
void logMessage(const char* format, ...);
void logError(const char* format, ...);
