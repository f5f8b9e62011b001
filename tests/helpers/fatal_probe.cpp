// Creates an output file through DiskFile, writes a few bytes, then ends
// through one of the fatal routines, so that a test can check that the
// unfinished output is gone and the process ended with the right code.
//
// fatal_probe <output path> <mode> [existing file to keep open]
// Modes: code:N, read, write, close, seek, memory, write-after-crc,
// cancel-after-warning, diskfull (a real failing write, Retry once, then
// Cancel), badread (a real failing read), none (normal end, code 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "files/disk_file.h"

namespace {

class ProbeInterface : public UserInterface {
public:
    void logMessage(const char* line) override { std::printf("message: %s\n", line); }
    void logError(const char* line) override {
        if (line) std::printf("error: %s\n", line);
    }
    void stopOnFatalError() override {
        std::printf("stopped\n");
        std::fflush(stdout);
    }
    bool askWriteRetry(const char* fileName) override {
        asked++;
        std::printf("retry asked %d for %s\n", asked, fileName);
        return asked == 1;  // Retry once, then Cancel
    }
    int asked = 0;
};

ProbeInterface gProbe;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fatal_probe <output> <mode> [keep]\n");
        return 64;
    }
    setUserInterface(&gProbe);
    const char* mode = argv[2];

    DiskFile kept;
    if (argc > 3 && !kept.open(argv[3], nullptr)) {
        std::fprintf(stderr, "cannot open %s\n", argv[3]);
        return 65;
    }
    DiskFile output;
    if (!output.create(argv[1], nullptr)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 66;
    }
    output.write("partial output", 14);

    if (std::strncmp(mode, "code:", 5) == 0) fatalError(std::atoi(mode + 5));
    if (std::strcmp(mode, "read") == 0) fatalReadError("archive.zam");
    if (std::strcmp(mode, "write") == 0) fatalWriteError(output.name);
    if (std::strcmp(mode, "close") == 0) fatalCloseError(output.name);
    if (std::strcmp(mode, "seek") == 0) fatalSeekError(output.name);
    if (std::strcmp(mode, "memory") == 0) outOfMemory();
    if (std::strcmp(mode, "write-after-crc") == 0) {
        setExitCode(ExitCrc);
        fatalWriteError(output.name);
    }
    if (std::strcmp(mode, "cancel-after-warning") == 0) {
        setExitCode(ExitWarning);
        fatalError(ExitUserBreak);
    }
    if (std::strcmp(mode, "diskfull") == 0) {
        // The write to /dev/full fails; the output file being extracted must go too.
        DiskFile full;
        if (!full.open("/dev/full", nullptr, true)) return 67;
        full.write("data", 4);
        return 68;  // not reached: Cancel is fatal
    }
    if (std::strcmp(mode, "badread") == 0) {
        DiskFile archive;
        archive.handle = 1000;  // no such descriptor: the system read fails
        std::strcpy(archive.name, "archive.zam");
        char buf[16];
        archive.read(buf, sizeof buf);
        return 69;  // not reached
    }
    if (std::strcmp(mode, "none") == 0) {
        output.close();
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 70;
}
