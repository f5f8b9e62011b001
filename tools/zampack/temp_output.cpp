/*
 * Writes output under a temporary name beside the final path and renames it into place at the end.
 * The temporary file is removed on failure or when a termination signal arrives. Each temporary
 * path is also linked into a global list that the signal handler walks, and the list changes only
 * with every signal blocked. The expected order is create, writing, finishWriting, then
 * moveIntoPlace. discard, also run by the destructor, undoes whatever step was reached.
 */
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

// One temporary file a signal handler must remove. The list is changed only
// with every signal blocked, so the handler always sees it whole.
struct PendingFile {
    char path[4096];
    PendingFile* next;
};

namespace {

PendingFile* gPending = nullptr;

// Removes every listed file, restores the default action and raises the signal again, so the
// process ends as that signal would end it.
void removePendingAndDie(int signalNumber) {
    removePendingOutput();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

class SignalsBlocked {
public:
    // Blocks every signal for the object's lifetime and restores the previous mask when it goes.
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// A path too long for the list is still removed by a failed run, only not
// by a signal.
PendingFile* addPending(const std::string& path) {
    // Null means not listed; removePending accepts null.
    if (path.size() >= sizeof(PendingFile::path)) return nullptr;
    PendingFile* entry = new PendingFile;
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    // Only the linking needs signals blocked; allocating and copying happen before.
    SignalsBlocked blocked;
    entry->next = gPending;
    gPending = entry;
    return entry;
}

void removePending(PendingFile* entry) {
    if (entry == nullptr) return;
    {
        SignalsBlocked blocked;
        for (PendingFile** p = &gPending; *p != nullptr; p = &(*p)->next) {
            if (*p == entry) {
                *p = entry->next;
                break;
            }
        }
    }
    // Deleted only after it is off the list, so the handler never reaches a freed entry.
    delete entry;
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
    // Runs inside the signal handler, so it only walks the list and calls unlink.
    for (PendingFile* p = gPending; p != nullptr; p = p->next) unlink(p->path);
}

void TempOutput::makeExecutable() {
    if (file_ == nullptr) return;
    // umask cannot be read without setting it: set 0, then put the old mask back; with mask 022
    // the file gets 0755.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fileno(file_), 0777 & ~mask);
}

TempOutput::~TempOutput() { discard(); }

bool TempOutput::create(const std::string& finalPath, std::string& error) {
    discard();
    finalPath_ = finalPath;
    std::string pattern = finalPath + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // Handlers are installed again on every create.
    handleTerminationSignals(removePendingAndDie);
    int fd;
    {
        // The name is on the list before a signal can arrive.
        SignalsBlocked blocked;
        // mkstemp replaces the XXXXXX in place, hence the writable copy of the pattern.
        fd = mkstemp(name.data());
        if (fd >= 0) {
            path_ = name.data();
            pending_ = addPending(path_);
        }
    }
    if (fd < 0) {
        error = systemError("cannot create", finalPath);
        return false;
    }
    // mkstemp makes the file private; an archive gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    // With umask 022 this gives 0644.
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

bool TempOutput::finishWriting(std::string& error) {
    if (file_ == nullptr) {
        error = "archive not open";
        return false;
    }
    int closed = std::fclose(file_);
    file_ = nullptr;
    // Buffered writes reach the file at fclose, so write errors can first show up here.
    if (closed != 0) {
        error = systemError("cannot write", finalPath_);
        discard();
        return false;
    }
    return true;
}

bool TempOutput::moveIntoPlace(std::string& error) {
    // finishWriting must have closed the file first.
    if (file_ != nullptr || path_.empty()) {
        error = "archive not complete";
        return false;
    }
    if (std::rename(path_.c_str(), finalPath_.c_str()) != 0) {
        error = systemError("cannot move the new archive to", finalPath_);
        discard();
        return false;
    }
    // Clearing the list entry and path keeps discard and the destructor from unlinking the file at
    // its final name.
    removePending(pending_);
    pending_ = nullptr;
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
        path_.clear();
    }
    // Each step checks its own state first, so calling discard again does nothing more.
    removePending(pending_);
    pending_ = nullptr;
}

}  // namespace zampack
