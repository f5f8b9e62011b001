// The fatal path end to end: a helper process creates an output file, then
// ends through a fatal routine; the output must be gone, a file that was
// only opened must stay, and the exit code must be the fatal one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_temp_folder.h"

namespace {

struct ProbeResult {
    int exitCode;
    std::string output;
};

ProbeResult runProbe(const std::string& args) {
    std::string command = std::string(KX_HELPER_DIR) + "/fatal_probe " + args + " 2>&1";
    ProbeResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe) != nullptr) result.output += buf;
    int status = pclose(pipe);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

struct FatalCase {
    const char* mode;
    int exitCode;
    const char* message;  // expected in the output, "" for none
};

TEST(FatalPath, RemovesUnfinishedOutputAndEndsWithTheFatalCode) {
    const FatalCase cases[] = {
        {"code:2", 2, ""},
        {"code:9", 9, ""},
        {"read", 2, "Read error in the file archive.zam"},
        {"write", 5, "Probably the disk is full"},
        {"close", 2, "File close error"},
        {"seek", 2, ""},
        {"memory", 8, "Not enough memory"},
        {"write-after-crc", 5, "Write error in the file"},   // 5 even after a CRC error
        {"cancel-after-warning", 255, ""},                   // the fatal code, not the kept 1
        {"diskfull", 5, "retry asked 2"},                    // Retry once, then Cancel
        {"badread", 2, "Read error in the file archive.zam"},
    };
    for (const FatalCase& c : cases) {
        TempFolder dir;
        std::string output = dir / "out.bin";
        std::string kept = dir / "archive.bin";
        TempFolder::write(kept, "archive bytes");
        ProbeResult r = runProbe("'" + output + "' " + c.mode + " '" + kept + "'");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.mode << "\n" << r.output;
        EXPECT_FALSE(TempFolder::exists(output)) << c.mode << ": the unfinished output must be deleted";
        EXPECT_TRUE(TempFolder::exists(kept)) << c.mode << ": a file only read must stay";
        EXPECT_NE(r.output.find("stopped"), std::string::npos) << c.mode << ": the interface sees the stop";
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.mode << "\n" << r.output;
    }
}

TEST(FatalPath, NormalEndKeepsTheClosedOutput) {
    TempFolder dir;
    std::string output = dir / "out.bin";
    ProbeResult r = runProbe("'" + output + "' none");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TempFolder::read(output), "partial output");
}

}  // namespace
