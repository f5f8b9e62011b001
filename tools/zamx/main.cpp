// zamx: extracts an archive (plain or attached to a module) on the command
// line with the module's own extraction code.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/exit_code.h"
#include "common/messages.h"
#include "console_ui.h"
#include "extract/extract_archive.h"
#include "files/file_names.h"
#include "files/path_names.h"
#include "platform/file_system.h"
#include "text/char_conv.h"

namespace {

const int kUsageExitCode = 2;

// An interrupt, hang-up or termination asks the run to stop, as Cancel does
// in the module: the next check ends it with 255 and removes the file being
// written; a question waiting on the terminal is answered "no". A second
// signal ends the process at once.
void requestStop(int) { gProcess.runState = StopRequested; }

void stopOnSignals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = requestStop;
        action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a read from the terminal returns
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

int usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "zamx: %s\n", problem);
    std::fprintf(stderr,
                 "Usage: zamx [-d<folder>] [-p<password>] [-o+|-o-] [-t] ARCHIVE\n"
                 "  -d<folder>    extract into folder (default: the current folder)\n"
                 "  -p<password>  password for encrypted files\n"
                 "  -o+           replace existing files without asking\n"
                 "  -o-           skip existing files without asking\n"
                 "  -t            test the archive, write nothing\n");
    return kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
    resetProcessState();
    const char* folder = nullptr;
    const char* password = nullptr;
    const char* archive = nullptr;
    OverwriteMode overwrite = OverwriteMode::Ask;
    bool testOnly = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!optionsEnded && arg[0] == '-' && arg[1] != 0) {
            if (std::strcmp(arg, "--") == 0) {
                optionsEnded = true;
            } else if (arg[1] == 'd' && arg[2] != 0) {
                folder = arg + 2;
            } else if (arg[1] == 'p' && arg[2] != 0) {
                password = arg + 2;
            } else if (std::strcmp(arg, "-o+") == 0) {
                overwrite = OverwriteMode::Always;
            } else if (std::strcmp(arg, "-o-") == 0) {
                overwrite = OverwriteMode::Never;
            } else if (std::strcmp(arg, "-t") == 0) {
                testOnly = true;
            } else {
                char problem[1100];
                std::snprintf(problem, sizeof problem, "unknown option %.1024s", arg);
                return usage(problem);
            }
        } else if (archive == nullptr) {
            archive = arg;
        } else {
            return usage("more than one archive given");
        }
    }
    if (archive == nullptr) return usage("no archive given");
    if (std::strlen(archive) >= 1024 || (folder != nullptr && std::strlen(folder) >= 1024) ||
        (password != nullptr && std::strlen(password) >= 128))
        return usage("argument too long");

    buildLeadByteTable();
    stopOnSignals();
    ConsoleInterface console(overwrite, isatty(0) != 0);
    setUserInterface(&console);

    // Command-line text is UTF-8; names travel in both forms. The archive is
    // named in full before the destination becomes the current folder.
    WideChar archiveWide[1024], archivePathWide[1024];
    utf8ToWide(archive, archiveWide, 1024);
    fullPathNameW(archiveWide, archivePathWide);
    char archivePath[1024];
    if (!wideToAnsi(archivePathWide, archivePath, sizeof archivePath)) fullPathName(archive, archivePath);
    WideChar folderWide[1024] = {0};
    char folderNarrow[1024] = {0};
    if (folder != nullptr) {
        utf8ToWide(folder, folderWide, 1024);
        if (!wideToAnsi(folderWide, folderNarrow, sizeof folderNarrow)) copyLimited(folderNarrow, folder, sizeof folderNarrow);
        // Folders are made one level at a time at each '\'; here they are typed with '/'.
        for (WideChar* p = folderWide; *p != 0; p++)
            if (*p == '/') *p = '\\';
        for (char* p = folderNarrow; *p != 0; p++)
            if (*p == '/') *p = '\\';
    }

    ExtractSettings settings;
    settings.commandLetter = testOnly ? 'T' : 'X';
    settings.fileMasks.add("*");
    settings.addArchive(archivePath, archivePathWide);
    if (password != nullptr) settings.password.set(password);
    settings.restoreSecurity = true;
    settings.restoreModificationTime = 4;
    settings.restoreCreationTime = 4;
    settings.restoreAccessTime = 4;

    if (folder != nullptr && !testOnly) {
        if (!isDirectoryAttribute(getFileAttributes(folderNarrow, folderWide))) {
            createPath(folderNarrow, folderWide, false);
            if (!isDirectoryAttribute(getFileAttributes(folderNarrow, folderWide))) {
                reportError(loadText(MsgCannotCreateFolder), folderNarrow);
                return ExitCreate;
            }
        }
        if (!platformSetCurrentFolder(folderNarrow, folderWide)) {
            reportError(loadText(MsgCannotOpen), folderNarrow);
            return ExitOpen;
        }
    }

    extractWithSettings(settings);
    // A stop asked for by a signal while a question waited ends like one
    // noticed during extraction.
    if (gProcess.runState != Running) return ExitUserBreak;
    return gProcess.exit.exitCode;
}
