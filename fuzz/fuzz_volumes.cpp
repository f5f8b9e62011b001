// Multi-volume archives from fuzzer bytes: the input, split at each "VOL|",
// becomes up to four volume files named by both schemes (f.exe, f.z00, ...
// and f.part1.exe, f.part2.zam, ...), and the whole extraction runs over
// them in test mode, following the volumes: the change of volume, the
// checks of the next volume, the prompt (answered once with the last volume
// file, then refused) and the reader's way back to the previous volume.
// Files live in one scratch folder per process.
//
// A next volume that is no archive is a fatal stop, which ends the process
// in the programs; here it jumps back, abandoning the frames of the run as
// the process end would. What those frames held is no leak, so the leak
// check is off during a run; the extractor with its 4 MiB window lives
// outside them and is freed every time.
#include <sanitizer/lsan_interface.h>
#include <setjmp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "text/char_conv.h"

namespace {

jmp_buf gFatalJump;
char gFolder[64];
const int kVolumes = 4;
const char* const kExtensionNames[kVolumes] = {"f.exe", "f.z00", "f.z01", "f.z02"};
const char* const kNumberedNames[kVolumes] = {"f.part1.exe", "f.part2.zam", "f.part3.zam", "f.part4.zam"};

std::string inFolder(const char* name) { return std::string(gFolder) + "/" + name; }

class FuzzInterface final : public UserInterface {
public:
    bool askPassword(PasswordPurpose, const char*, Password& out) override {
        out.set("fuzz");
        return true;
    }
    bool askNextVolume(NameBuffer& volumeName) override {
        if (answered_) return false;
        answered_ = true;
        std::snprintf(volumeName, sizeof volumeName, "%s", inFolder(kNumberedNames[kVolumes - 1]).c_str());
        return true;
    }
    void reset() { answered_ = false; }

private:
    bool answered_ = false;
};

FuzzInterface gInterface;

// A fatal condition ends the run, not the fuzzer.
void jumpBack(int) { longjmp(gFatalJump, 1); }

void removeFolder() {
    for (int v = 0; v < kVolumes; v++) {
        unlink(inFolder(kExtensionNames[v]).c_str());
        unlink(inFolder(kNumberedNames[v]).c_str());
    }
    rmdir(gFolder);
}

void writeVolume(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(inFolder(name).c_str(), "wb");
    if (f == nullptr) return;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gFolder[0] == 0) {
        std::strcpy(gFolder, "/tmp/fuzz_volumes_XXXXXX");
        if (mkdtemp(gFolder) == nullptr) std::abort();
        std::atexit(removeFolder);
        buildLeadByteTable();
        setUserInterface(&gInterface);
        setFatalExitHook(jumpBack);
    }
    // Pieces at each marker; missing volumes are missing files.
    size_t start = 0;
    for (int v = 0; v < kVolumes; v++) {
        unlink(inFolder(kExtensionNames[v]).c_str());
        unlink(inFolder(kNumberedNames[v]).c_str());
        if (start > size) continue;
        size_t end = start;
        while (end + 4 <= size && std::memcmp(data + end, "VOL|", 4) != 0) end++;
        if (end + 4 > size) end = size;
        writeVolume(kExtensionNames[v], data + start, end - start);
        writeVolume(kNumberedNames[v], data + start, end - start);
        start = end + 4;
    }

    initCrcTable();
    for (const char* const* names : {kExtensionNames, kNumberedNames}) {
        resetProcessState();
        gInterface.reset();
        const std::string first = inFolder(names[0]);
        ExtractSettings settings;
        settings.commandLetter = 'T';
        settings.fileMasks.add("*");
        settings.addArchive(first.c_str());
        Extractor extractor;
        __lsan_disable();
        if (setjmp(gFatalJump) == 0) extractAll(extractor, settings);
        __lsan_enable();
    }
    return 0;
}
