/*
 * Runs the signing tool on an unsigned installer and moves the signed result to its final name.
 * prepare finds the tool on PATH, checks that the certificate and key are readable regular files,
 * and makes a mkdtemp folder beside the final path. It records that folder and its two file names
 * both in members and in fixed arrays, which removeAndDie reads when a termination signal arrives.
 * The caller writes the installer to unsignedPath(), calls watchSignals once the archive's
 * temporary file exists, and then calls sign. The destructor's cleanUp deletes whatever remains
 * and empties the handler's copies.
 */
#include "installer_signing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system_error.h"
#include "temp_output.h"

// Passed to posix_spawn so the tool inherits this process's environment.
extern char** environ;

namespace zampack {

namespace {

// The folder and its two files, for the signal handler: plain storage,
// written only while the handlers cannot run.
char gFolder[4096];
char gUnsigned[4096];
char gSigned[4096];

// Removes the archive's temporary file (it lies in the folder), the two
// files and the folder, then dies of the signal.
void removeAndDie(int signalNumber) {
    // The archive's temporary file goes first and the two files next, because rmdir only removes
    // an empty folder.
    removePendingOutput();
    if (gSigned[0] != 0) unlink(gSigned);
    if (gUnsigned[0] != 0) unlink(gUnsigned);
    if (gFolder[0] != 0) rmdir(gFolder);
    // Restoring the default action and raising again ends the process with the signal's own
    // status.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void setPaths(const std::string& folder, const std::string& unsignedPath, const std::string& signedPath) {
    sigset_t all, previous;
    sigfillset(&all);
    // All signals stay blocked while the names are copied, so removeAndDie never reads a
    // half-written one. If any name is too long, all three are left empty and the handler removes
    // none of them.
    sigprocmask(SIG_BLOCK, &all, &previous);
    const bool fits = folder.size() < sizeof gFolder && unsignedPath.size() < sizeof gUnsigned &&
                      signedPath.size() < sizeof gSigned;
    std::strcpy(gFolder, fits ? folder.c_str() : "");
    std::strcpy(gUnsigned, fits ? unsignedPath.c_str() : "");
    std::strcpy(gSigned, fits ? signedPath.c_str() : "");
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}


bool readable(const std::string& path, const char* what, std::string& error) {
    struct stat st;
    // access checks readability with the real user's rights; stat then rules out folders and
    // devices.
    if (access(path.c_str(), R_OK) != 0 || stat(path.c_str(), &st) != 0) {
        error = systemError(std::string("cannot read ") + what, path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string(what) + " " + path + " is not a file";
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs the tool with its output caught; the exit status, or -1 when it could not start.
int runTool(const std::vector<std::string>& args, std::string& output) {
    int pipeFds[2];
    // The child's output and error both go to the pipe's write end, and its input is /dev/null.
    // posix_spawn does not search PATH, so args[0] must be a full path, as findSigningTool gives.
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never see end of file.
    close(pipeFds[1]);
    if (started != 0) {
        close(pipeFds[0]);
        // posix_spawn returns its error instead of setting errno, so the error is stored here for
        // the caller's message.
        errno = started;
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    // Reading continues past the 64 KiB kept, so a talkative tool never blocks on a full pipe.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (output.size() < 65536) output.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A tool killed by a signal gives 128 plus the signal number, for example 143 for signal 15.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// What the tool said, for the message: the known causes in plain words,
// else its last lines.
std::string toolWords(const std::string& output, const std::string& certificate, const std::string& key) {
    if (output.find("key values mismatch") != std::string::npos)
        return "the key " + key + " does not belong to the certificate " + certificate;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    std::string words;
    // Keeps the last three non-empty lines, with trailing spaces and carriage returns removed,
    // joined by "; " and cut to their last 600 characters.
    for (size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); i++)
        words += (words.empty() ? "" : "; ") + lines[i];
    if (words.size() > 600) words = "..." + words.substr(words.size() - 600);
    return words.empty() ? "no reason given" : words;
}

}  // namespace

std::string findSigningTool() {
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= lets a trailing colon yield a last empty entry, which, like any empty entry, means
    // the current folder.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + kSigningTool;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

InstallerSigning::~InstallerSigning() { cleanUp(); }

bool InstallerSigning::prepare(const std::string& finalPath, const std::string& certificate, const std::string& key,
                               std::string& error) {
    tool_ = findSigningTool();
    if (tool_.empty()) {
        error = std::string("--sign needs ") + kSigningTool + ", which is not installed (on Debian: apt-get install " +
                kSigningTool + "); nothing was written";
        return false;
    }
    if (!readable(certificate, "certificate", error) || !readable(key, "key", error)) return false;
    finalPath_ = finalPath;
    certificate_ = certificate;
    key_ = key;
    // The folder sits beside the final name, so the closing rename stays on one file system.
    std::string pattern = folderOf(finalPath) + "/.zampack-sign-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) {
        error = systemError("cannot make a folder next to", finalPath);
        return false;
    }
    folder_ = name.data();
    unsignedPath_ = folder_ + "/unsigned.exe";
    signedPath_ = folder_ + "/signed.exe";
    // The names are recorded before the handlers are installed, so a signal arriving in between
    // still finds what to remove.
    setPaths(folder_, unsignedPath_, signedPath_);
    watchSignals();
    return true;
}

void InstallerSigning::watchSignals() { handleTerminationSignals(removeAndDie); }

bool InstallerSigning::sign(std::string& error) {
    std::string output;
    const int status = runTool({tool_, "sign", "-certs", certificate_, "-key", key_, "-in", unsignedPath_, "-out",
                                signedPath_},
                               output);
    struct stat st;
    // A zero exit is not enough: the signed file must also exist and be non-empty.
    if (status != 0 || stat(signedPath_.c_str(), &st) != 0 || st.st_size == 0) {
        if (status < 0)
            error = systemError("cannot run", tool_);
        else
            error = "signing failed: " + toolWords(output, certificate_, key_) + "; nothing was written";
        return false;
    }
    // umask can only be read by setting it, so it is set back at once. With umask 022 the
    // installer becomes 0755.
    mode_t mask = umask(0);
    umask(mask);
    chmod(signedPath_.c_str(), 0777 & ~mask);
    if (std::rename(signedPath_.c_str(), finalPath_.c_str()) != 0) {
        error = systemError("cannot move the signed installer to", finalPath_);
        return false;
    }
    return true;
}

void InstallerSigning::cleanUp() {
    // After a successful sign the signed file has already been renamed away, so its unlink below
    // finds nothing.
    if (folder_.empty()) return;
    unlink(signedPath_.c_str());
    unlink(unsignedPath_.c_str());
    rmdir(folder_.c_str());
    // The handlers stay installed, but with empty names they only remove the archive's pending
    // output.
    setPaths("", "", "");
    folder_.clear();
}

}  // namespace zampack
