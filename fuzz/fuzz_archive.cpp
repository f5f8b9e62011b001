// Opens fuzzer bytes as an archive and runs the whole extraction over them
// in test mode (everything decoded and checked, nothing written), and reads
// the comment. The bytes live in an anonymous memory file.
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "extract/archive_comment.h"
#include "extract/extract_archive.h"
#include "frame/launch_options.h"
#include "text/char_conv.h"

namespace {

jmp_buf gFatalJump;

// Gives a password so that encrypted data is tried; otherwise silent.
class FuzzInterface final : public UserInterface {
public:
    bool askPassword(PasswordPurpose, const char*, Password& out) override {
        out.set("fuzz");
        return true;
    }
};

FuzzInterface gInterface;
int gMemoryFile = -1;
char gPath[64];

// A fatal condition ends the run, not the fuzzer.
void jumpBack(int) { longjmp(gFatalJump, 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gMemoryFile < 0) {
        gMemoryFile = memfd_create("fuzz_archive", 0);
        if (gMemoryFile < 0) return 0;
        std::snprintf(gPath, sizeof gPath, "/proc/self/fd/%d", gMemoryFile);
        buildLeadByteTable();
        setUserInterface(&gInterface);
        setFatalExitHook(jumpBack);
    }
    if (ftruncate(gMemoryFile, 0) != 0 || pwrite(gMemoryFile, data, size, 0) != ssize_t(size)) return 0;
    resetProcessState();

    if (setjmp(gFatalJump) == 0) {
        GrowArray<char> comment;
        readArchiveComment(gPath, comment);
    }
    if (setjmp(gFatalJump) == 0) {
        ExtractSettings settings;
        settings.commandLetter = 'T';
        settings.addArchive(gPath);
        extractWithSettings(settings);
    }
    return 0;
}
