// Support for the reader and extraction tests: a user interface that records
// what the core says and answers from a script, a scratch folder, a run of
// the extraction in a destination folder, and a run in a child process for
// the paths that end the process.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "extract/extract_archive.h"
#include "frame/launch_options.h"
#include "test_archive_builder.h"
#include "text/char_conv.h"

namespace testx {

class RecordingInterface : public UserInterface {
public:
    std::vector<std::string> messages, errors, announced;
    std::vector<std::string> replaceAsked, passwordAsked;
    // Names the next-volume prompt showed, its answers in turn (none left:
    // Cancel), and the volumes announced.
    std::vector<std::string> volumeAsked, volumeAnswers, volumes;
    char replaceAnswer = 'N';
    std::string renameTo;    // used once for an 'R' answer
    std::string password;    // empty: the prompt is refused
    std::function<void()> onProgress;

    void showProgress(uint64_t, uint64_t) override {
        if (onProgress) onProgress();
    }
    bool announceFile(const char* name, bool skipping) override {
        announced.push_back(std::string(skipping ? "skip:" : "") + name);
        return gProcess.runState == Running;
    }
    void announceVolume(const char* volumeName) override { volumes.push_back(volumeName); }
    bool askNextVolume(NameBuffer& volumeName) override {
        volumeAsked.push_back(volumeName);
        if (volumeAnswers.empty()) return false;
        std::snprintf(volumeName, sizeof volumeName, "%s", volumeAnswers.front().c_str());
        volumeAnswers.erase(volumeAnswers.begin());
        return true;
    }
    void logMessage(const char* line) override { messages.push_back(line); }
    void logError(const char* line) override {
        if (line) errors.push_back(line);
    }
    bool askPassword(PasswordPurpose, const char* fileName, Password& out) override {
        passwordAsked.push_back(fileName);
        out.set(password.c_str());
        return !password.empty();
    }
    ReplaceResult askReplace(NameBuffer& fileName, uint32_t, uint32_t) override {
        replaceAsked.push_back(fileName);
        if (replaceAnswer == 'R' && !renameTo.empty()) {
            std::snprintf(fileName, sizeof fileName, "%s", renameTo.c_str());
            renameTo.clear();
            replaceAnswer = 'N';  // the next question gets a no
            return ReplaceResult{ReplaceRename, ChoiceRename};
        }
        return ReplaceResult{ReplaceAnswer(replaceAnswer), ChoiceYes};
    }
    bool hasError(const std::string& text) const {
        for (const std::string& e : errors)
            if (e == text) return true;
        return false;
    }
    std::string allErrors() const {
        std::string s;
        for (const std::string& e : errors) s += e + "\n";
        return s;
    }
};

// Installs a recording interface for the lifetime of the object.
struct ScopedInterface {
    RecordingInterface ui;
    ScopedInterface() {
        buildLeadByteTable();
        setUserInterface(&ui);
        resetProcessState();
    }
    ~ScopedInterface() { setUserInterface(nullptr); }
};

// A fresh folder under /tmp, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/kx_h3_XXXXXX";
        char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::string cmd = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
            if (std::system(cmd.c_str()) != 0) {
            }
        }
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
inline bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
inline std::string readFile(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}
inline void writeFile(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
}
// Every path below root (relative, '/' separated), folders included.
inline std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> out;
    std::string cmd = "cd '" + root + "' && find . -mindepth 1 | sort";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && s.back() == '\n') s.pop_back();
        out.push_back(s.substr(2));
    }
    pclose(p);
    return out;
}

// How a run is made.
struct RunOptions {
    char command = 'X';
    std::vector<std::string> masks;
    std::string password;
};
// Extracts the archive at archivePath into <scratch>/out (the current
// folder during the run). Returns the exit code.
inline int extractFileInto(const ScratchFolder& scratch, const std::string& archivePath, RunOptions options = {}) {
    std::string out = scratch / "out";
    mkdir(out.c_str(), 0755);
    char previous[4096];
    if (!getcwd(previous, sizeof previous)) previous[0] = 0;
    if (chdir(out.c_str()) != 0) return -1;
    {
        ExtractSettings settings;
        settings.commandLetter = options.command;
        for (const std::string& m : options.masks) settings.fileMasks.add(m.c_str());
        settings.addArchive(archivePath.c_str());
        settings.password.set(options.password.c_str());
        settings.restoreModificationTime = 4;
        extractWithSettings(settings);
    }
    if (chdir(previous) != 0) return -1;
    return gProcess.exit.exitCode;
}

// Writes the archive as <scratch>/test.zam and extracts it into <scratch>/out.
inline int extractInto(const ScratchFolder& scratch, const testarc::Builder& archive, RunOptions options = {}) {
    std::string archivePath = scratch / "test.zam";
    archive.writeTo(archivePath);
    return extractFileInto(scratch, archivePath, options);
}

// Runs body in a child process whose fatal path ends with _exit; returns the
// child's exit code (the fatal code, or the exit code state when body returns).
inline int runInChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setFatalExitHook([](int code) { _exit(code); });
        body();
        _exit(gProcess.exit.exitCode);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testx
