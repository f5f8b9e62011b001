// zamx: extracts an archive (plain or attached to a module) on the command
// line with the module's own extraction code.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/exit_code.h"
#include "common/messages.h"
#include "archive_listing.h"
#include "console_ui.h"
#include "extract/extract_archive.h"
#include "files/file_names.h"
#include "files/path_names.h"
#include "platform/file_system.h"
#include "text/char_conv.h"
#include "tools/console/printable_text.h"

namespace {

const int kUsageExitCode = 2;

// An interrupt, hang-up or termination asks the run to stop, as Cancel does
// in the module: the next check ends it with 255 and removes the file being
// written; a question waiting on the terminal is answered "no". A second
// signal ends the process at once.
void requestStop(int) { gProcess.runState = StopRequested; }

// Installs requestStop for each of the three signals. With SA_RESETHAND the handler runs only once
// and the default action returns, which is what makes a second signal end the process. The empty
// mask blocks no extra signals while the handler runs.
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

// Printed to stdout for -h or --help, and to stderr after a command-line mistake.
const char kUsage[] =
    "Usage: zamx [-d<folder>] [-p<password>] [-o+|-o-] [-t] [-q] ARCHIVE\n"
    "       zamx -l [--json] [-p<password>] ARCHIVE\n"
    "  -d<folder>    extract into folder (default: the current folder)\n"
    "  -p<password>  password for encrypted files and heads (asked on the terminal when needed)\n"
    "  -o+           replace existing files without asking\n"
    "  -o-           skip existing files without asking\n"
    "  -t            test the archive: decode and check every file, write nothing\n"
    "  -l            list the entries: size, packed size, ratio, time, attributes, method, CRC-32, flags\n"
    "  --json        with -l: one JSON object per entry and line, for scripts\n"
    "  -q            quiet: print errors only (no file lines, no progress)\n"
    "  -h, --help    show this text\n"
    "Progress is shown on standard error when it is a terminal. Names are shown\n"
    "with '/' between folders and their control characters escaped (\\x1b).\n"
    "Exit codes: 0 success, 1 warning, 2 fatal error, 3 CRC error, 5 write error,\n"
    "6 open error, 8 out of memory, 9 create error, 255 stopped.\n"
    "Examples:\n"
    "  zamx -d\"$HOME/My Program\" setup.exe\n"
    "  zamx -t setup.exe\n"
    "  zamx -l --json setup.exe\n";

// The problem text goes through printableText before it is printed, so control characters in a
// user's argument are not written raw to the terminal. Callers return this value straight from
// main.
int usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "zamx: %s\n", printableText(problem).c_str());
    std::fputs(kUsage, stderr);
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
    bool list = false;
    bool json = false;
    bool quiet = false;
    bool optionsEnded = false;
    // An argument is an option only if it starts with '-' and has more after it. A lone '-', and
    // every argument after "--", count as the archive name. -d and -p need their value joined to
    // the letter: a bare "-d" has arg[2] == 0, so it falls through to "unknown option".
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
            } else if (std::strcmp(arg, "-l") == 0) {
                list = true;
            } else if (std::strcmp(arg, "--json") == 0) {
                json = true;
            } else if (std::strcmp(arg, "-q") == 0) {
                quiet = true;
            } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
                std::fputs(kUsage, stdout);
                return 0;
            } else {
                // The argument is cut to 1024 characters so the message fits the buffer. The
                // 15-character prefix, 1024 characters and the terminating zero make 1040 bytes,
                // within 1100.
                char problem[1100];
                std::snprintf(problem, sizeof problem, "unknown option %.1024s", arg);
                return usage(problem);
            }
        } else if (archive == nullptr) {
            // The first non-option argument is the archive. A second one is refused rather than
            // ignored.
            archive = arg;
        } else {
            return usage("more than one archive given");
        }
    }
    if (archive == nullptr) return usage("no archive given");
    // Combinations are checked only after the whole line is read, so option order does not matter:
    // "--json -l" is accepted.
    if (json && !list) return usage("--json goes with -l");
    if (list && (testOnly || folder != nullptr)) return usage("-l lists only; -t and -d do not go with it");
    // The archive and folder are copied into 1024-element arrays that also need the terminating
    // zero, so a length of 1024 or more is refused here instead of being cut short later.
    if (std::strlen(archive) >= 1024 || (folder != nullptr && std::strlen(folder) >= 1024) ||
        (password != nullptr && std::strlen(password) >= 128))
        return usage("argument too long");

    buildLeadByteTable();
    stopOnSignals();
    // Questions are asked only when stdin is a terminal. The progress line needs stderr to be a
    // terminal and is never drawn for a listing.
    ConsoleInterface console(overwrite, isatty(0) != 0, testOnly, quiet, !list && isatty(2) != 0);
    setUserInterface(&console);

    // Command-line text is UTF-8; names travel in both forms. The archive is
    // named in full before the destination becomes the current folder.
    WideChar archiveWide[1024], archivePathWide[1024];
    utf8ToWide(archive, archiveWide, 1024);
    fullPathNameW(archiveWide, archivePathWide);
    char archivePath[1024];
    // When the full wide path has no narrow form, the narrow path is built from the raw UTF-8
    // argument, so the two forms of the name can differ.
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
    // 'T' tests and 'X' extracts. The single mask "*" selects every entry.
    settings.commandLetter = testOnly ? 'T' : 'X';
    settings.fileMasks.add("*");
    settings.addArchive(archivePath, archivePathWide);
    if (password != nullptr) settings.password.set(password);
    settings.restoreSecurity = true;
    settings.restoreModificationTime = 4;
    settings.restoreCreationTime = 4;
    settings.restoreAccessTime = 4;
    // A listing returns before any destination folder is made or entered. It uses only the archive
    // name and the password from the settings.
    if (list) {
        const int code = listArchive(archivePath, archivePathWide, settings.password, json, stdout);
        console.finishOutput();
        return code;
    }

    // A test run writes nothing, so it neither makes nor enters the folder. Success is judged by
    // reading the folder's attributes again after createPath, not by a result from createPath.
    if (folder != nullptr && !testOnly) {
        if (!isDirectoryAttribute(getFileAttributes(folderNarrow, folderWide))) {
            createPath(folderNarrow, folderWide, false);
            if (!isDirectoryAttribute(getFileAttributes(folderNarrow, folderWide))) {
                reportError(loadText(MsgCannotCreateFolder), folderNarrow);
                return ExitCreate;
            }
        }
        // Once the folder is current, relative names from the archive land under it. The archive
        // still opens because its path was made full before this point.
        if (!platformSetCurrentFolder(folderNarrow, folderWide)) {
            reportError(loadText(MsgCannotOpen), folderNarrow);
            return ExitOpen;
        }
    }

    // Runs the test or extraction. The exit code it leaves is read from gProcess afterwards, not
    // returned here.
    extractWithSettings(settings);
    console.finishOutput();
    // A stop asked for by a signal while a question waited ends like one
    // noticed during extraction.
    const int exitCode = gProcess.runState != Running ? int(ExitUserBreak) : gProcess.exit.exitCode;
    // Printed after finishOutput so it starts on a clean line. It is left out with -q, and the
    // final exit code is passed so that a stop is reflected in the summary too.
    if (testOnly && !quiet) std::printf("%s\n", console.testSummary(exitCode).c_str());
    return exitCode;
}
