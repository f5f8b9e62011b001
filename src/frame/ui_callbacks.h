// The one narrow interface between the work (archive reading, extraction) and
// whoever shows it: the start dialog in the module, the console in zamx, a
// recorder in tests. The core calls these through ui(); nothing else in the
// core talks to a user.
#pragma once
#include <cstddef>
#include <cstdint>

class UserInterface {
public:

    // Progress of the current volume, in bytes.
    virtual void showProgress(uint64_t total, uint64_t done) = 0;
    // "Extracting %s" / "Skipping %s"; false when the user stopped the run.
    virtual bool announceFile(const char* name, bool skipping) = 0;
    // "Extracting from %s" with the name part of a new volume.
    virtual void announceVolume(const char* volumeName) = 0;
    // One finished line of the information window (normal or error style).
    virtual void logMessage(const char* line) = 0;
    // line == nullptr only counts an error.
    virtual void logError(const char* line) = 0;
    // Dispatch at most one pending window message (keeps a dialog alive).
    virtual void pumpOneMessage() = 0;
    // Called by fatalError before the process ends.
    virtual void stopOnFatalError() = 0;

    // purpose 2: encrypted heads while opening; 1: an encrypted file.
    // True when out holds a non-empty password.
    virtual bool askPassword(int purpose, const char* fileName, char* out, size_t outSize) = 0;
    // volumeName: 1024-byte buffer with the expected name; may be changed.
    virtual bool askNextVolume(char* volumeName) = 0;
    // Writes 'Y', 'N', 'R' (new name then in fileName, 1024 bytes) or 'C'.
    // Returns the dialog result number (1 yes, 2 no, 3 yes to all, 4 rename,
    // 5 cancel, 6 no to all, 0 failure).
    virtual int askReplace(char* answerOut, char* fileName, uint32_t newSize, uint32_t newDosTime) = 0;
    // A write to fileName failed: true to retry, false (the default) to give
    // up with the fatal write error.
    virtual bool askWriteRetry(const char* fileName) { return false; }
    // Text of a string-table entry (at most 255 characters), "" when none.
    virtual const char* loadText(int id);

protected:
    // Never deleted through this interface; a trivial destructor lets the
    // module keep implementations in static storage without exit-time code.
    ~UserInterface() = default;
};

// The process-wide interface; never null (a silent default answers "no").
UserInterface* ui();
void setUserInterface(UserInterface* next);

// Message text by id through the current interface.
inline const char* loadText(int id) { return ui()->loadText(id); }
// Built-in English text of an id, "" when the table has none.
const char* builtinText(int id);

// Formats and logs an error line while the run is going on; an empty format
// shows nothing. Arguments are inserted as they stand.
void reportError(const char* format, ...);
void logMessage(const char* format, ...);
void logError(const char* format, ...);
