// The file an archive is written to until it is complete: a new file with a
// unique name next to the archive, created exclusively, so that nothing that
// already exists is opened, truncated or followed. `commit` moves it into
// place; a run that fails, and a run ended by an interrupt, hang-up or
// termination signal, removes it.
#pragma once
#include <cstdio>
#include <string>

namespace zampack {

// Lets `handler` take the interrupt, hang-up and termination signals.
void handleTerminationSignals(void (*handler)(int));

// Removes the temporary file being written, if any; safe in a signal
// handler (for handlers that clean up more than this file).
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
    // Closes the file and renames it to the final name.
    bool commit(std::string& error);
    void discard();

private:
    std::string finalPath_;
    std::string path_;
    FILE* file_ = nullptr;
};

}  // namespace zampack
