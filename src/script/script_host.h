// The setup script's port to the world outside it: the dialogs, the
// registry, programs, folders and shortcuts. The runner does nothing outside
// the script state except through this interface and the options it is
// given, so it runs unchanged under a recording host in the tests. The
// module's host (frame) forwards to the dialogs and the setup actions.
#pragma once
#include <cstddef>

#include "script/script_parameters.h"

// The settings of the command line and of the replace prompt that the script
// reads and changes.
struct ScriptOptions {
    int& silentMode;                // 0 shown, 1 nothing shown, 2..9 shown and started by itself
    bool silentSwitch;              // the command line asked for silence (no TempMode question)
    const char* destinationFolder;  // from -d; Path does nothing when it is not empty
    bool& overwriteAll;             // replace existing files without asking
    bool& skipAllExisting;          // keep existing files without asking
};

class ScriptHost {
public:
    // Title (DisplayPass) or License's value (LicensePass): the title of the
    // dialog the pass runs for.
    virtual void setTitle(const char* title) = 0;
    // Path: the destination field shows folder; its list gets scriptPath and,
    // when it differs, folder.
    virtual void showDestination(const char* folder, const char* scriptPath) = 0;
    // The system's program-files folder; false when it cannot be read.
    virtual bool programFilesFolder(char* out, size_t size) = 0;
    // SavePath: replaces folder (1024 bytes) by the one remembered for the
    // script's Path value, when there is one.
    virtual void recallPath(char* folder) = 0;
    // Setup and Presetup.
    virtual void runProgram(const char* commandLine, bool isPresetup) = 0;
    // TempMode: picks a new temporary folder as the destination.
    virtual void chooseTempFolder() = 0;
    // TempMode's question; true only for Yes.
    virtual bool askYesNo(const char* question, const char* title) = 0;
    // Ends the start dialog (after a declined TempMode question).
    virtual void endStartDialog() = 0;
    virtual void createShortcut(const ScriptParameters& parameters) = 0;
    // Delete: one value, below the destination (the current folder).
    virtual void deleteMatches(const char* value) = 0;

protected:
    ~ScriptHost() = default;
};
