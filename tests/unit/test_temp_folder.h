// A fresh folder under the system's temporary folder, removed with its
// content when the test ends.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Makes a uniquely named folder with mkdtemp and removes it with everything inside when the object
// is destroyed; copying is deleted so only one object ever removes a given folder.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kx_unit_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "/tmp";
    }
    ~TempFolder() {
        // Write permission is restored recursively first so that entries a test made read-only do
        // not stop rm from deleting them; a failure is only reported on stderr and does not fail
        // the test.
        std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Only joins names, e.g. folder / "a.txt" gives path_ + "/a.txt"; nothing is created on disk.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    static bool exists(const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces any earlier content of the file.
    static void write(const std::string& p, const std::string& data) {
        std::ofstream out(p, std::ios::binary);
        out << data;
    }

private:
    std::string path_;
};
