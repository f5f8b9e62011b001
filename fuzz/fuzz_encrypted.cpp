// Damaged encrypted archives: two archives made by zampack's writer at start
// (file data encrypted; block heads encrypted too, solid), then each input
// picks one, the right or a wrong password, and a list of byte changes
// (offset, xor) to apply before the whole extraction runs over it in test
// mode. Catches a decrypted head or stream that the reader or decoder trusts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "archive_test_run.h"
#include "common/exit_code.h"
#include "common/user_interface.h"
#include "file_scan.h"
#include "memory_file.h"
#include "text/char_conv.h"

namespace {

std::vector<uint8_t> gArchives[2];
bool gReady = false;

bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return !out.empty();
}

bool makeArchives() {
    char pattern[] = "/tmp/fuzz_encrypted_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    const std::string root = pattern;
    const std::string tree = root + "/tree";
    mkdir(tree.c_str(), 0755);
    std::string text;
    for (int i = 0; i < 400; i++) text += "line " + std::to_string(i % 37) + " of an encrypted file\n";
    const std::pair<const char*, std::string> files[] = {{"a.txt", text}, {"b.bin", std::string(100, '\x7f')}, {"c", "c"}};
    for (auto& f : files) {
        FILE* out = std::fopen((tree + "/" + f.first).c_str(), "wb");
        if (out == nullptr) return false;
        std::fwrite(f.second.data(), 1, f.second.size(), out);
        std::fclose(out);
    }
    for (int heads = 0; heads < 2; heads++) {
        zampack::WriteSettings settings;
        settings.level = 3;
        settings.solid = heads == 1;
        settings.hasComment = true;
        settings.comment = "comment";
        settings.encryption.password = "fuzz";
        settings.encryption.encryptHeads = heads == 1;
        settings.encryption.newStyleKeys = heads == 0;
        zampack::ScanResult scan;
        std::string error;
        const std::string archive = root + (heads ? "/heads.zam" : "/data.zam");
        if (!zampack::scanInputs({tree}, scan, error)) return false;
        zampack::ArchiveWriter writer(settings);
        bool ok = writer.begin(archive);
        for (size_t i = 0; ok && i < scan.entries.size(); i++) ok = writer.add(scan.entries[i]);
        if (!ok || !writer.finish() || !readWhole(archive, gArchives[heads])) return false;
    }
    std::system(("rm -rf '" + root + "'").c_str());
    return true;
}

// Answers the password question with the input's choice.
class FuzzInterface final : public UserInterface {
public:
    bool askPassword(PasswordPurpose, const char*, Password& out) override {
        out.set(password);
        return true;
    }
    const char* password = "fuzz";
};

FuzzInterface gInterface;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!gReady) {
        if (!makeArchives()) std::abort();
        gReady = true;
        buildLeadByteTable();
        setUserInterface(&gInterface);
        setFatalExitHook(fuzzrun::jumpBackOnFatalStop);
    }
    if (size < 1) return 0;
    std::vector<uint8_t> archive = gArchives[data[0] & 1];
    gInterface.password = (data[0] & 2) ? "wrong" : "fuzz";
    for (size_t i = 1; i + 3 <= size; i += 3) {
        size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % archive.size();
        archive[at] ^= data[i + 2];
    }
    if (data[0] & 4) archive.resize(archive.size() * data[size - 1] / 256);
    const char* path = memoryFileWith(archive.data(), archive.size());
    if (path == nullptr) return 0;
    fuzzrun::testArchiveAt(path);
    return 0;
}
