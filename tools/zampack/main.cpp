// zampack: builds archives (and self-extracting installers) for the module.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive_writer.h"
#include "file_scan.h"
#include "installer_signing.h"
#include "message_file.h"
#include "message_keys.h"
#include "ntfs_data_file.h"
#include "options.h"
#include "platform/secure_wipe.h"
#include "platform/terminal.h"
#include "script_check.h"
#include "text_encoding.h"
#include "tools/console/printable_text.h"
#include "tools/console/progress_line.h"

namespace {

// Exit codes: 0 on success, 2 on any error; checkScriptFile also returns 1 when a script has
// warnings.
constexpr int kExitOk = 0;
constexpr int kExitError = 2;

// "zampack: TEXT" on stderr; names in it come from outside and may hold
// control characters, which are shown escaped.
void printError(const std::string& text) {
    std::fprintf(stderr, "zampack: %s\n", printableText(text).c_str());
}

// Appends to text, reading in 64 KiB pieces; false when the file cannot be opened or a read fails,
// and text may then hold part of the file.
bool readTextFile(const std::string& path, std::string& text) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Asks for the password twice on the terminal, without echo. False (with a
// message) when there is no terminal or the two answers differ.
bool askPassword(std::string& password) {
    char first[256];
    char second[256];
    bool ok = false;
    if (!readHiddenLine("Password: ", first, sizeof first)) {
        std::fprintf(stderr, "zampack: no terminal to ask for the password; give it with -p\n");
    } else if (first[0] == 0) {
        // Refused before the second prompt is shown.
        std::fprintf(stderr, "zampack: an empty password encrypts nothing\n");
    } else if (!readHiddenLine("Password again: ", second, sizeof second) || std::strcmp(first, second) != 0) {
        std::fprintf(stderr, "zampack: the passwords differ\n");
    } else {
        password = first;
        ok = true;
    }
    // Both buffers are wiped on every path, including the failures above.
    secureWipe(first, sizeof first);
    secureWipe(second, sizeof second);
    return ok;
}

// readTextFile, or the reason on stderr ("cannot read WHAT PATH: ...").
bool readInputFile(const std::string& path, const char* what, std::string& text) {
    // errno is cleared first so a stale value is not reported; when the failure set none, EIO's
    // text is shown instead.
    errno = 0;
    if (readTextFile(path, text)) return true;
    printError(std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
    return false;
}

// A comment or script file in the ANSI form the archive carries; false with
// the message printed.
bool readCommentFile(const std::string& path, std::string& ansi) {
    std::string raw;
    if (!readInputFile(path, "comment", raw)) return false;
    // Characters with no ANSI form are counted; the comment is still accepted, with a warning.
    size_t replaced = 0;
    ansi = zampack::utf8ToWindows1252(raw, &replaced);
    if (replaced != 0)
        std::fprintf(stderr, "zampack: warning: %zu characters of the comment have no ANSI "
                             "form and became '?'\n", replaced);
    return true;
}

// --check-script: 0 when every line reads as intended, 1 with warnings.
int checkScriptFile(const std::string& path) {
    std::string script;
    if (!readCommentFile(path, script)) return kExitError;
    zampack::ScriptReport report = zampack::checkScript(script);
    // The report is in the archive's ANSI form and is turned back into UTF-8 for output.
    std::fputs(zampack::windows1252ToUtf8(report.text).c_str(), stdout);
    if (report.warnings == 0) return kExitOk;
    std::fprintf(stderr, "zampack: %d warning(s) in %s\n", report.warnings, path.c_str());
    return 1;
}

int ratioPercent(uint64_t out, uint64_t in) {
    // Rounds to the nearest percent: out 1 and in 3 give (100 + 1) / 3 = 33; empty input counts as
    // 100%.
    return in == 0 ? 100 : int((out * 100 + in / 2) / in);
}

}  // namespace

int main(int argc, char** argv) {
    zampack::Options options;
    std::string error;
    // Help and --check-script end here without writing an archive; a bad command line also prints
    // the usage on stderr.
    switch (zampack::parseOptions(argc, argv, options, error)) {
    case zampack::ParseHelp:
        std::fputs(zampack::usageText(), stdout);
        return kExitOk;
    case zampack::ParseBad:
        printError(error);
        std::fputs(zampack::usageText(), stderr);
        return kExitError;
    case zampack::ParseCheckScript:
        return checkScriptFile(options.checkScriptFile);
    case zampack::ParseOk:
        break;
    }
    if (options.messageKeys) {
        std::fputs(zampack::messageKeyTemplate().c_str(), stdout);
        // The flush result decides the exit code, so a failed write to stdout is reported as an
        // error.
        return std::fflush(stdout) == 0 ? kExitOk : kExitError;
    }

    zampack::WriteSettings settings;
    settings.level = options.level;
    settings.filter = options.filter;
    settings.ppm = options.ppm;
    settings.solid = options.solid;
    settings.sfxModule = options.sfxModule;
    settings.volumeSize = options.volumeSize;
    settings.numbered = options.numbered;
    settings.log = options.quiet ? nullptr : stdout;
    if (options.encrypt) {
        // A password given with -p is used as is; otherwise it is asked for on the terminal.
        if (options.password.empty() && !askPassword(options.password)) return kExitError;
        settings.encryption.password = options.password;
        settings.encryption.encryptHeads = options.encryptHeads;
        zampack::wipePassword(options);
    }
    if (!options.commentFile.empty()) {
        if (!readCommentFile(options.commentFile, settings.comment)) return kExitError;
        settings.hasComment = true;
        struct stat st;
        // The comment's time comes from the file's modification time; if stat fails it stays as
        // settings had it.
        if (stat(options.commentFile.c_str(), &st) == 0) settings.commentTime = st.st_mtime;
    }

    if (!options.messagesFile.empty()) {
        std::string raw;
        if (!readInputFile(options.messagesFile, "translation", raw)) return kExitError;
        zampack::MessageBlock block;
        if (!zampack::buildMessageBlock(raw, block, error)) {
            printError(options.messagesFile + ": " + error);
            return kExitError;
        }
        // Warnings from the translation file are shown but do not stop the run.
        for (const std::string& warning : block.warnings)
            printError("warning: " + options.messagesFile + ": " + warning);
        settings.messageBlock = block.bytes;
    }

    zampack::ScanResult scan;
    if (!zampack::scanInputs(options.inputs, scan, error, options.archive)) {
        printError(error);
        return kExitError;
    }
    // Scan warnings are shown and the run goes on; only an empty result stops it before any file
    // is written.
    for (const std::string& warning : scan.warnings) printError("warning: " + warning);
    if (scan.entries.empty()) {
        printError("nothing to add; no archive written");
        return kExitError;
    }

    if (!options.ntfsDataFile.empty()) {
        std::string raw;
        if (!readInputFile(options.ntfsDataFile, "NTFS data", raw)) return kExitError;
        size_t slash = options.ntfsDataFile.rfind('/');
        // The folder of the data file: "notes" gives ".", "a/notes" gives "a", and "/notes" gives
        // "/" through the empty-string check.
        std::string folder = slash == std::string::npos ? "." : options.ntfsDataFile.substr(0, slash);
        if (folder.empty()) folder = "/";
        if (!zampack::parseNtfsData(raw, folder, settings.ntfsData, error)) {
            printError(options.ntfsDataFile + ": " + error);
            return kExitError;
        }
        // Every item named in the data file must match an added archive name exactly, else nothing
        // is written.
        for (const auto& item : settings.ntfsData) {
            bool added = false;
            for (const zampack::ScanEntry& e : scan.entries) added = added || e.archiveName == item.first;
            if (!added) {
                printError(options.ntfsDataFile + ": " + item.first + " is not among the items added");
                return kExitError;
            }
        }
    }

    // A signed installer is written unsigned beside its name first.
    // A signed installer (the first volume) is written unsigned into a
    // private folder beside its name first; the further volumes go straight
    // to their names.
    zampack::InstallerSigning signing;
    // The first volume carries a number only when the archive is split and numbered volumes were
    // asked for.
    const std::string signedName = zampack::firstVolumeName(options.archive, options.volumeSize != 0 && options.numbered);
    if (!options.signCertificate.empty()) {
        // The target name is checked before signing is prepared, and the first volume is then
        // written to the signer's unsigned path.
        if (!zampack::mayReplaceArchive(signedName, error) ||
            !signing.prepare(signedName, options.signCertificate, options.signKey, error)) {
            printError(error);
            return kExitError;
        }
        settings.firstVolumePath = signing.unsignedPath();
    }
    settings.iconFile = options.iconFile;
    // peModuleOnly is set exactly when an installer is signed.
    settings.peModuleOnly = !options.signCertificate.empty();
    // The progress line is shown only when not quiet and stderr is a terminal; its total is the
    // summed size of the scanned entries.
    ProgressLine progress(stderr, !options.quiet && isatty(2) != 0);
    uint64_t totalBytes = 0;
    for (const zampack::ScanEntry& e : scan.entries) totalBytes += e.size;
    progress.start(totalBytes);
    settings.progress = &progress;

    zampack::ArchiveWriter writer(settings);
    bool ok = writer.begin(options.archive);
    // Signal watching starts only after begin has run, and only for signed installers.
    if (!options.signCertificate.empty()) signing.watchSignals();
    // Adding stops at the first failure and finish is then skipped; the progress line is cleared
    // before any error is printed.
    for (size_t i = 0; ok && i < scan.entries.size(); i++) ok = writer.add(scan.entries[i]);
    if (ok) ok = writer.finish();
    progress.clear();
    if (!ok) {
        printError(writer.error());
        return kExitError;
    }
    if (!options.signCertificate.empty()) {
        // Signing runs only after the whole archive is finished.
        if (!signing.sign(error)) {
            printError(error);
            return kExitError;
        }
    }

    if (!options.quiet) {
        const zampack::WriteSummary& s = writer.summary();
        // The summary is printed only when not quiet; volume names are escaped as in printError.
        std::printf("%llu files, %llu folders: %llu bytes in, %llu bytes out, ratio %d%%",
                    (unsigned long long)s.files, (unsigned long long)s.folders,
                    (unsigned long long)s.bytesIn, (unsigned long long)s.bytesOut,
                    ratioPercent(s.bytesOut, s.bytesIn));
        if (s.moduleSize != 0)
            std::printf(" (plus a %llu-byte module)", (unsigned long long)s.moduleSize);
        std::printf("\n");
        if (options.volumeSize != 0) {
            std::printf("%zu volume%s:", s.volumes.size(), s.volumes.size() == 1 ? "" : "s");
            for (const std::string& name : s.volumes) std::printf(" %s", printableText(name).c_str());
            std::printf("\n");
        }
        if (!options.signCertificate.empty()) std::printf("signed %s\n", printableText(signedName).c_str());
    }
    return kExitOk;
}
