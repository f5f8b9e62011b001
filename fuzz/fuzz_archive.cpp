// Opens fuzzer bytes as an archive and runs the whole extraction over them
// in test mode (everything decoded and checked, nothing written), and reads
// the comment. The bytes live in an anonymous memory file.
#include <setjmp.h>

#include <cstddef>
#include <cstdint>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "extract/archive_comment.h"
#include "extract/extract_archive.h"
#include "frame/launch_options.h"
#include "memory_file.h"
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

// A fatal condition ends the run, not the fuzzer.
void jumpBack(int) { longjmp(gFatalJump, 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        buildLeadByteTable();
        setUserInterface(&gInterface);
        setFatalExitHook(jumpBack);
    }
    const char* path = memoryFileWith(data, size);
    if (path == nullptr) return 0;
    resetProcessState();

    if (setjmp(gFatalJump) == 0) {
        GrowArray<char> comment;
        readArchiveComment(path, comment);
    }
    if (setjmp(gFatalJump) == 0) {
        ExtractSettings settings;
        settings.commandLetter = 'T';
        settings.addArchive(path);
        extractWithSettings(settings);
    }
    return 0;
}
