/*
 * Turns the command-line inputs into the list of entries to pack, walking folders in sorted order
 * under a single Walker so that name checks span every input. Each item's name is checked for
 * UTF-8, length, backslashes, the "__zam_" prefix, exact duplicates and ASCII-only case clashes;
 * names Windows cannot use only add a warning. A folder's own entry is pushed after everything
 * inside it. Links to files are followed, links to folders or to nothing are skipped, and the
 * archive being written is skipped inside folders but is an error when named directly.
 */
#include "file_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "head_writer.h"
#include "system_error.h"
#include "text_encoding.h"

namespace zampack {

namespace {

// Bounds the walk: deeper trees cannot be stored anyway, because their names
// exceed kMaxNameBytes long before this depth.
constexpr int kMaxDepth = 512;

// Avoids a doubled slash when the folder already ends in one: "/" and "a" give "/a", "d" and "a"
// give "d/a".
std::string joinDisk(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Archive names use '\' as separator; a top-level child has no prefix: "" and "a" give "a", "d"
// and "a" give "d\a".
std::string joinArchive(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "\\" + name;
}

// Only A-Z are folded; UTF-8 multibyte letters stay as they are, so the case-clash check covers
// ASCII letters only.
std::string asciiLower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// Read-only comes from the owner's write bit alone; folders always get size 0.
ScanEntry entryFrom(const struct stat& st, const std::string& diskPath, const std::string& name) {
    ScanEntry e;
    e.diskPath = diskPath;
    e.archiveName = name;
    e.isDirectory = S_ISDIR(st.st_mode);
    e.readOnly = (st.st_mode & S_IWUSR) == 0;
    e.size = e.isDirectory ? 0 : uint64_t(st.st_size);
    e.mtimeSeconds = int64_t(st.st_mtim.tv_sec);
    e.mtimeNanoseconds = uint32_t(st.st_mtim.tv_nsec);
    return e;
}

class Walker {
public:
    // Identifies an existing regular archive by device and inode, so it is recognised under any
    // path that reaches it.
    Walker(ScanResult& result, std::string& error, const std::string& archivePath)
        : result_(result), error_(error) {
        struct stat st;
        if (!archivePath.empty() && stat(archivePath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            archiveKnown_ = true;
            archiveDevice_ = st.st_dev;
            archiveInode_ = st.st_ino;
        }
    }

    // `part` is the last element of `name`, as it stands on disk.
    bool addName(const std::string& diskPath, const std::string& name, const std::string& part) {
        if (!isValidUtf8(name)) {
            error_ = "name is not valid UTF-8: " + diskPath;
            return false;
        }
        if (name.size() > kMaxNameBytes) {
            error_ = "name longer than " + std::to_string(kMaxNameBytes) + " bytes: " + diskPath;
            return false;
        }
        // The extractor splits names at '\' and never extracts "__zam_" names.
        if (part.find('\\') != std::string::npos) {
            error_ = "name with a backslash, which would split it into folders on extraction: " + diskPath;
            return false;
        }
        if (asciiLower(part).compare(0, 6, "__zam_") == 0) {
            error_ = "names beginning with __zam_ are never extracted: " + diskPath;
            return false;
        }
        // Exact duplicates are refused before the case-folded check, so that check reports only
        // names that differ in case.
        if (!names_.insert(name).second) {
            error_ = "two entries would be stored as " + name;
            return false;
        }
        // The first disk path is kept with the folded name so the error can name both clashing
        // items.
        auto folded = foldedNames_.insert({asciiLower(name), diskPath});
        if (!folded.second) {
            error_ = folded.first->second + " and " + diskPath +
                     " differ only in case; Windows would keep only one of them";
            return false;
        }
        // Only a warning: the extractor changes or refuses such names.
        if (const char* problem = windowsNameProblem(part))
            result_.warnings.push_back(diskPath + ": Windows cannot use this name as it is (" + problem +
                                       "); the extractor changes or refuses it");
        return true;
    }

    // Adds one item found at diskPath (already stat'ed) under `name`.
    bool addItem(const std::string& diskPath, const std::string& name, const std::string& part,
                 const struct stat& st, int depth) {
        if (S_ISDIR(st.st_mode)) {
            // An empty name (".", ".." or the root as input) is not checked or stored itself; its
            // contents land at the top level. The name is checked before descending, so a clash
            // fails without walking the folder.
            if (!name.empty() && !addName(diskPath, name, part)) return false;
            if (!walkFolder(diskPath, name, depth)) return false;
            // Pushed after walkFolder, so a folder's entry follows all its contents.
            if (!name.empty()) result_.entries.push_back(entryFrom(st, diskPath, name));
            return true;
        }
        if (!S_ISREG(st.st_mode)) {
            result_.warnings.push_back("passed over (not a regular file): " + diskPath);
            return true;
        }
        if (archiveKnown_ && st.st_dev == archiveDevice_ && st.st_ino == archiveInode_) {
            // A folder that holds the archive: its old copy is not packed into the new one.
            if (depth > 0) {
                result_.warnings.push_back("passed over (the archive being written): " + diskPath);
                return true;
            }
            error_ = "the archive itself is among the inputs: " + diskPath;
            return false;
        }
        if (!addName(diskPath, name, part)) return false;
        result_.entries.push_back(entryFrom(st, diskPath, name));
        return true;
    }

    bool walkFolder(const std::string& diskPath, const std::string& name, int depth) {
        // Depth counts folder levels below an input, raised by one for each child.
        if (depth >= kMaxDepth) {
            error_ = "folders nested too deeply: " + diskPath;
            return false;
        }
        DIR* dir = opendir(diskPath.c_str());
        if (dir == nullptr) {
            error_ = systemError("cannot read folder", diskPath);
            return false;
        }
        std::vector<std::string> children;
        // errno is cleared before each readdir so a null result can be told apart as end of folder
        // (errno 0) or a read error.
        errno = 0;
        while (struct dirent* d = readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                children.push_back(d->d_name);
            errno = 0;
        }
        bool readFailed = errno != 0;
        // The folder is closed before the error is reported so a failure leaves no open handle.
        closedir(dir);
        if (readFailed) {
            error_ = systemError("cannot read folder", diskPath);
            return false;
        }
        // Byte-wise sorting makes the entry order independent of the order the file system lists
        // them.
        std::sort(children.begin(), children.end());

        for (const std::string& child : children) {
            std::string childDisk = joinDisk(diskPath, child);
            struct stat st;
            if (lstat(childDisk.c_str(), &st) != 0) {
                error_ = systemError("cannot read", childDisk);
                return false;
            }
            if (S_ISLNK(st.st_mode)) {
                // Following links into folders could loop; files are safe to follow.
                if (stat(childDisk.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
                    result_.warnings.push_back("passed over (link to a folder or nothing): " +
                                               childDisk);
                    continue;
                }
            }
            if (!addItem(childDisk, joinArchive(name, child), child, st, depth + 1)) return false;
        }
        return true;
    }

private:
    ScanResult& result_;
    std::string& error_;
    std::set<std::string> names_;
    std::map<std::string, std::string> foldedNames_;  // lower-case name -> where it was found
    bool archiveKnown_ = false;
    dev_t archiveDevice_ = 0;
    ino_t archiveInode_ = 0;
};

// The name a command-line input gets in the archive: its last path element,
// empty for "." and ".." and the root (their contents go to the top level).
std::string topName(const std::string& input) {
    std::string path = input;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last == "." || last == ".." || last.empty()) return std::string();
    return last;
}

}  // namespace

const char* windowsNameProblem(const std::string& part) {
    for (unsigned char c : part) {
        if (c < 32) return "a control character";
        if (std::strchr("?*<>|\":", c) != nullptr) return "one of ? * < > | \" :";
    }
    if (!part.empty() && (part.back() == ' ' || part.back() == '.')) return "a blank or dot at the end";
    // The device check uses the part before the first dot, so "con.txt" and "Nul" count, while
    // "com0" and "com10" do not.
    std::string base = asciiLower(part.substr(0, part.find('.')));
    static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
    for (const char* d : kDevices)
        if (base == d) return "a device name";
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
        base[3] <= '9')
        return "a device name";
    return nullptr;
}


bool scanInputs(const std::vector<std::string>& inputs, ScanResult& result, std::string& error,
                const std::string& archivePath) {
    // One Walker for all inputs, so duplicates and case clashes between separate inputs are caught
    // too.
    Walker walker(result, error, archivePath);
    for (const std::string& input : inputs) {
        struct stat st;
        if (input.empty() || stat(input.c_str(), &st) != 0) {
            // An empty input never reaches stat, so errno is set here to give the message a cause.
            errno = input.empty() ? ENOENT : errno;
            error = systemError("cannot find", input);
            return false;
        }
        std::string name = topName(input);
        // Only a folder may have an empty name, since its contents alone are stored; a file needs
        // a name of its own.
        if (name.empty() && !S_ISDIR(st.st_mode)) {
            error = "cannot tell the name for " + input;
            return false;
        }
        if (!walker.addItem(input, name, name, st, 0)) return false;
    }
    return true;
}

}  // namespace zampack
