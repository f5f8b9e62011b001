// Collects what zampack stores: the given files, and the given folders with
// everything below them, in a fixed order so that equal trees give equal
// archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zampack {

struct ScanEntry {
    std::string diskPath;     // path to open
    std::string archiveName;  // relative name inside the archive, '\' between parts
    bool isDirectory = false;
    bool readOnly = false;    // the owner may not write it
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;  // seconds since 1970 (UTC)
    uint32_t mtimeNanoseconds = 0;
};

struct ScanResult {
    std::vector<ScanEntry> entries;
    std::vector<std::string> warnings;  // things passed over (links to folders, devices, ...)
};

// Walks the inputs in the order given. A folder becomes a top folder under its
// own name ("." and ".." stand for their contents, without a top folder); a
// file is stored under its name alone. Inside a folder the names are sorted
// byte-wise, and a folder's entry follows its contents, so that the extractor
// sets the folder's time after the files inside have been written.
// Symbolic links to files are stored as the files they point to; links to
// folders and special files (devices, pipes, sockets) are passed over with a
// warning, and so is the archive being written (`archivePath`) when a folder
// holds it. Fails, with the reason in `error`, when an input or folder cannot
// be read, when the archive itself is named as an input, when a name is not
// valid UTF-8 or longer than the archive allows, when a name could not come
// back as stored on Windows (a backslash inside it, the reserved "__zam_"
// beginning), or when two entries would get the same name there (names that
// differ only in case). Names that Windows would change on extraction
// (reserved characters or device names, a trailing blank or dot) only warn.
// Why Windows cannot take this name part (no separators) as it is, or nullptr.
const char* windowsNameProblem(const std::string& part);

bool scanInputs(const std::vector<std::string>& inputs, ScanResult& result, std::string& error,
                const std::string& archivePath = std::string());

}  // namespace zampack
