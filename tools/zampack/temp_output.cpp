#include "temp_output.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system_error.h"

namespace zampack {

namespace {

// The temporary file a signal handler must remove; one archive is written at
// a time. Plain storage: set before the handlers can need it.
char gPendingPath[4096];

void removePendingAndDie(int signalNumber) {
    removePendingOutput();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}


void setPending(const std::string& path) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    if (path.size() < sizeof gPendingPath)
        std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
    else
        gPendingPath[0] = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void handleTerminationSignals(void (*handler)(int)) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void removePendingOutput() {
    if (gPendingPath[0] != 0) unlink(gPendingPath);
}

TempOutput::~TempOutput() { discard(); }

bool TempOutput::create(const std::string& finalPath, std::string& error) {
    discard();
    finalPath_ = finalPath;
    std::string pattern = finalPath + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    handleTerminationSignals(removePendingAndDie);
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = systemError("cannot create", finalPath);
        return false;
    }
    path_ = name.data();
    setPending(path_);
    // mkstemp makes the file private; an archive gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = systemError("cannot create", finalPath);
        close(fd);
        discard();
        return false;
    }
    return true;
}

void TempOutput::makeExecutable() {
    if (file_ == nullptr) return;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fileno(file_), 0777 & ~mask);
}

bool TempOutput::commit(std::string& error) {
    if (file_ == nullptr) {
        error = "archive not open";
        return false;
    }
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        error = systemError("cannot write", finalPath_);
        discard();
        return false;
    }
    if (std::rename(path_.c_str(), finalPath_.c_str()) != 0) {
        error = systemError("cannot move the new archive to", finalPath_);
        discard();
        return false;
    }
    setPending("");
    path_.clear();
    return true;
}

void TempOutput::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
        setPending("");
        path_.clear();
    }
}

}  // namespace zampack
