// Opens fuzzer bytes as an archive and runs the whole extraction over them
// in test mode (everything decoded and checked, nothing written), and reads
// the comment. The bytes live in an anonymous memory file.

#include <cstddef>
#include <cstdint>

#include "archive_test_run.h"
#include "common/exit_code.h"
#include "common/user_interface.h"
#include "frame/launch_options.h"
#include "memory_file.h"
#include "text/char_conv.h"

namespace {

// Gives a password so that encrypted data is tried; otherwise silent.
class FuzzInterface final : public UserInterface {
public:
    bool askPassword(PasswordPurpose, const char*, Password& out) override {
        out.set("fuzz");
        return true;
    }
};

FuzzInterface gInterface;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        buildLeadByteTable();
        setUserInterface(&gInterface);
        setFatalExitHook(fuzzrun::jumpBackOnFatalStop);
    }
    const char* path = memoryFileWith(data, size);
    if (path == nullptr) return 0;
    fuzzrun::testArchiveAt(path);
    return 0;
}
