// A file an archive (or one volume of it) is written to until it is
// complete: a new file with a unique name next to its final name, created
// exclusively, so that nothing that already exists is opened, truncated or
// followed. `finishWriting` closes it and `moveIntoPlace` gives it its final
// name, the latter only once every volume of a set is complete; a run that
// fails, and a run ended by an interrupt, hang-up or termination signal,
// removes every such file that is still pending.
#pragma once
#include <cstdio>
#include <string>

namespace zampack {

struct PendingFile;

// Lets `handler` take the interrupt, hang-up and termination signals.
void handleTerminationSignals(void (*handler)(int));

// Removes every temporary file still pending; safe in a signal handler (for
// handlers that clean up more than these files).
void removePendingOutput();

class TempOutput {
public:
    TempOutput() = default;
    ~TempOutput();  // discards an uncommitted file
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    // Creates FINAL.XXXXXX with the permissions a new file gets.
    bool create(const std::string& finalPath, std::string& error);
    FILE* file() const { return file_; }
    // Adds the execute bits that the umask lets a new program have.
    void makeExecutable();
    const std::string& path() const { return path_; }
    const std::string& finalPath() const { return finalPath_; }
    // Closes the file; it stays pending under its temporary name.
    bool finishWriting(std::string& error);
    // Renames the closed file to its final name.
    bool moveIntoPlace(std::string& error);
    void discard();

private:
    std::string finalPath_;
    std::string path_;
    FILE* file_ = nullptr;
    PendingFile* pending_ = nullptr;
};

}  // namespace zampack
