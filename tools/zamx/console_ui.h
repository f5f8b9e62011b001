// The user interface of zamx: the information window's lines go to stdout
// (errors to stderr); questions are asked on the terminal, or answered by
// the overwrite switch, or count as Cancel when nobody can answer. Every
// name and message is shown with '/' between folders and its control
// characters escaped: an archive cannot move the cursor, clear the screen or
// forge lines. A test run says "Testing NAME" and "OK" per item; progress
// goes to stderr on one line when it is a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/user_interface.h"
#include "platform/wide_char.h"
#include "tools/console/progress_line.h"

enum class OverwriteMode { Ask, Always, Never };

class ConsoleInterface final : public UserInterface {
public:
    // quiet: errors only; progress: draw the progress line on stderr.
    ConsoleInterface(OverwriteMode overwrite, bool interactive, bool testRun = false, bool quiet = false,
                     bool progress = false);

    void showProgress(uint64_t total, uint64_t done) override;
    bool announceFile(const char* name, bool skipping) override;
    void itemDone(const char* name, bool isFolder, bool sound) override;
    void announceVolume(const char* volumeName) override;
    void logMessage(const char* line) override;
    void logError(const char* line) override;
    void stopOnFatalError() override;
    bool askPassword(PasswordPurpose purpose, const char* fileName, Password& out) override;
    // On a terminal: the path of the volume, an empty line cancels. Without
    // one the volume counts as absent.
    bool askNextVolume(NameBuffer& volumeName) override;
    ReplaceResult askReplace(NameBuffer& fileName, uint32_t newSize, uint32_t newDosTime) override;

    int errorCount() const { return errorCount_; }
    // The last line of a test run: how many items were tested, and whether
    // all were sound. Empty for an extraction.
    std::string testSummary(int exitCode) const;
    // Ends an open line and erases the progress line.
    void finishOutput();

private:
    bool readLine(char* out, size_t size);
    // Ends the "Testing NAME" line left open, and erases the progress line,
    // before anything else is printed.
    void closeLines();

    OverwriteMode overwrite_;
    bool interactive_;
    bool testRun_;
    bool quiet_;
    int errorCount_;
    ProgressLine progress_;
    std::string pendingName_;   // announced in a test run, not yet done
    bool pendingShown_ = false; // its "Testing" line is on the screen
    uint64_t testedFiles_ = 0, testedFolders_ = 0, failedItems_ = 0;
};

// Narrow (ANSI) text for the terminal: UTF-8, '/' for '\', control
// characters escaped.
std::string terminalText(const char* text);
// The conversions it is made of.
std::string ansiToUtf8(const char* text);
std::string wideToUtf8(const WideChar* text);
std::string withSlashes(std::string text);
