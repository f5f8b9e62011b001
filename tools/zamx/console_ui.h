// The user interface of zamx: the information window's lines go to stdout
// (errors to stderr); questions are asked on the terminal, or answered by
// the overwrite switch, or count as Cancel when nobody can answer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/user_interface.h"

enum class OverwriteMode { Ask, Always, Never };

class ConsoleInterface final : public UserInterface {
public:
    ConsoleInterface(OverwriteMode overwrite, bool interactive);

    bool announceFile(const char* name, bool skipping) override;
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

private:
    bool readLine(char* out, size_t size);

    OverwriteMode overwrite_;
    bool interactive_;
    int errorCount_;
};

// Narrow (ANSI) text as UTF-8 for the terminal, into out (size bytes).
void ansiToTerminal(const char* text, char* out, size_t size);
