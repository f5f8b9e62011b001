// zampack's command line: what each form sets, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

using namespace zampack;

namespace {

// Puts the program name first as argv[0], so cases list only their arguments.
ParseResult parse(std::vector<const char*> args, Options& o, std::string& error) {
    args.insert(args.begin(), "zampack");
    return parseOptions(int(args.size()), args.data(), o, error);
}

}  // namespace

// The defaults are level 3, not solid, not quiet, FilterAuto and no comment or module; options may
// stand after the archive name, --script fills commentFile just as --comment does, "--" makes
// every later argument a name, and a lone "-" is a name.
TEST(ZampackOptions, AcceptedFormsSetTheirFields) {
    struct Case {
        std::vector<const char*> args;
        int level;
        bool solid, quiet;
        int filter;
        const char* comment;
        const char* sfx;
        std::vector<std::string> inputs;
    } cases[] = {
        {{"a.zam", "dir"}, 3, false, false, FilterAuto, "", "", {"dir"}},
        {{"-m0", "a.zam", "x", "y"}, 0, false, false, FilterAuto, "", "", {"x", "y"}},
        {{"-m5", "-s", "-q", "a.zam", "x"}, 5, true, true, FilterAuto, "", "", {"x"}},
        {{"a.zam", "-m1", "x"}, 1, false, false, FilterAuto, "", "", {"x"}},  // options anywhere
        {{"--comment", "c.txt", "--sfx", "m.sfx", "a.zam", "x"}, 3, false, false, FilterAuto,
         "c.txt", "m.sfx", {"x"}},
        {{"--comment=c.txt", "--sfx=m.sfx", "a.zam", "x"}, 3, false, false, FilterAuto, "c.txt",
         "m.sfx", {"x"}},
        {{"--script", "s.txt", "a.zam", "x"}, 3, false, false, FilterAuto, "s.txt", "", {"x"}},
        {{"--script=s.txt", "a.zam", "x"}, 3, false, false, FilterAuto, "s.txt", "", {"x"}},
        {{"--filter=none", "a.zam", "x"}, 3, false, false, FilterNone, "", "", {"x"}},
        {{"--filter=e8", "a.zam", "x"}, 3, false, false, FilterE8, "", "", {"x"}},
        {{"--filter", "delta", "a.zam", "x"}, 3, false, false, FilterDelta, "", "", {"x"}},
        {{"--filter=rgb", "a.zam", "x"}, 3, false, false, FilterRgb, "", "", {"x"}},
        {{"--filter=audio", "a.zam", "x"}, 3, false, false, FilterAudio, "", "", {"x"}},
        {{"--", "-m2", "-s"}, 3, false, false, FilterAuto, "", "", {"-s"}},  // names after --
        {{"a.zam", "-"}, 3, false, false, FilterAuto, "", "", {"-"}},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        SCOPED_TRACE(c.args[0]);
        // Any form other than ParseOk fails this case at once, with the error shown.
        ASSERT_EQ(parse(c.args, o, error), ParseOk) << error;
        EXPECT_EQ(o.level, c.level);
        EXPECT_EQ(o.solid, c.solid);
        EXPECT_EQ(o.quiet, c.quiet);
        EXPECT_EQ(o.filter, c.filter);
        EXPECT_EQ(o.commentFile, c.comment);
        EXPECT_EQ(o.sfxModule, c.sfx);
        EXPECT_EQ(o.inputs, c.inputs);
    }
}

// After "--", "-m2" is taken as the archive, the first name.
TEST(ZampackOptions, ArchiveIsTheFirstName) {
    Options o;
    std::string error;
    ASSERT_EQ(parse({"--", "-m2", "-s"}, o, error), ParseOk);
    EXPECT_EQ(o.archive, "-m2");
}

// Help is returned even with no archive and after other options, and a later unknown option is
// never looked at.
TEST(ZampackOptions, HelpNeedsNoArchiveAndEndsParsing) {
    for (const char* flag : {"-h", "--help"}) {
        Options o;
        std::string error;
        EXPECT_EQ(parse({flag}, o, error), ParseHelp);
        EXPECT_EQ(parse({"-m2", flag, "--bogus"}, o, error), ParseHelp);
    }
}

TEST(ZampackOptions, TranslationAndNtfsDataOptions) {
    Options o;
    std::string error;
    // --messages is accepted here because --sfx is also given.
    ASSERT_EQ(parse({"--messages", "de.txt", "--sfx", "m.sfx", "a.zam", "x"}, o, error), ParseOk) << error;
    EXPECT_EQ(o.messagesFile, "de.txt");
    Options keys;
    // --message-keys needs neither an archive nor inputs.
    ASSERT_EQ(parse({"--message-keys"}, keys, error), ParseOk) << error;
    EXPECT_TRUE(keys.messageKeys);
    Options ntfs;
    ASSERT_EQ(parse({"--ntfs-data=acl.txt", "a.zam", "x"}, ntfs, error), ParseOk) << error;
    EXPECT_EQ(ntfs.ntfsDataFile, "acl.txt");
}

TEST(ZampackOptions, IconAndSigningOptions) {
    Options o;
    std::string error;
    // --sign takes two values in order, the certificate then the key, and names after them are the
    // archive and inputs.
    ASSERT_EQ(parse({"--icon", "app.ico", "--sign", "cert.pem", "key.pem", "--sfx", "m.sfx", "a.exe", "x"}, o, error),
              ParseOk)
        << error;
    EXPECT_EQ(o.iconFile, "app.ico");
    EXPECT_EQ(o.signCertificate, "cert.pem");
    EXPECT_EQ(o.signKey, "key.pem");
    EXPECT_EQ(o.archive, "a.exe");
    EXPECT_EQ(o.inputs, std::vector<std::string>{"x"});
    Options equals;
    ASSERT_EQ(parse({"--icon=app.ico", "--sfx=m.sfx", "a.exe", "x"}, equals, error), ParseOk) << error;
    EXPECT_EQ(equals.iconFile, "app.ico");
}

// Refused: no arguments, an archive without inputs, levels outside 0..5, a bare -m, unknown
// options, an option without its value or with an empty value, block, icon or signature without a
// module, keys or a check together with an archive, and a signature missing its key.
TEST(ZampackOptions, BadArgumentsAreRefusedWithAReason) {
    std::vector<std::vector<const char*>> cases = {
        {},
        {"a.zam"},
        {"-m6", "a.zam", "x"},
        {"-m", "a.zam", "x"},
        {"-m33", "a.zam", "x"},
        {"-x", "a.zam", "x"},
        {"--solid", "a.zam", "x"},
        {"--filter=zip", "a.zam", "x"},
        {"--filter=", "a.zam", "x"},
        {"a.zam", "x", "--comment"},
        {"--comment=", "a.zam", "x"},
        {"a.zam", "x", "--sfx"},
        {"--sfxmodule=m", "a.zam", "x"},
        {"--messages", "de.txt", "a.zam", "x"},  // no module for the block
        {"--sfx", "m.sfx", "a.zam", "x", "--messages"},
        {"--messages=", "--sfx", "m.sfx", "a.zam", "x"},
        {"--message-keys", "a.zam"},
        {"--message-keysx"},
        {"a.zam", "x", "--ntfs-data"},
        {"a.zam", "x", "--script"},
        {"--scripts=s", "a.zam", "x"},
        {"--check-script"},
        {"--check-script", "s.txt", "a.zam", "x"},  // a check makes no archive
        {"--icon", "app.ico", "a.zam", "x"},                  // no module for the icon
        {"--sign", "c.pem", "k.pem", "a.zam", "x"},           // only an installer is signed
        {"--sfx", "m.sfx", "a.exe", "x", "--sign", "c.pem"},  // the key is missing
        {"--sfx", "m.sfx", "--sign", "", "k.pem", "a.exe", "x"},
        {"--sfx", "m.sfx", "--icon=", "a.exe", "x"},
    };
    for (const auto& args : cases) {
        Options o;
        std::string error;
        // Each refusal must also give a reason; the first argument, or "(none)", labels the case.
        EXPECT_EQ(parse(args, o, error), ParseBad) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

// Sizes take an optional k, m or g in either case for 1024, 2^20 or 2^30; 64 bytes is the least
// accepted, and 8589934592g, which is 2^33 * 2^30 = 2^63, the most, so one more g is refused, as
// is a number past 64 bits.
TEST(ZampackOptions, VolumeSizes) {
    struct Case {
        std::vector<const char*> args;
        uint64_t size;  // 0: refused
        bool numbered;
    } cases[] = {
        {{"-v", "64", "a.zam", "x"}, 64, false},
        {{"-v1k", "a.zam", "x"}, 1024, false},
        {{"-v", "1440K", "--numbered", "a.zam", "x"}, 1440 * 1024, true},
        {{"a.zam", "x", "-v", "100m"}, 100ull << 20, false},
        {{"-v", "4g", "a.zam", "x"}, 4ull << 30, false},
        {{"-v", "8589934592g", "a.zam", "x"}, 1ull << 63, false},
        // Nonsense sizes.
        {{"-v", "63", "a.zam", "x"}, 0, false},
        {{"-v", "0", "a.zam", "x"}, 0, false},
        {{"-v", "0k", "a.zam", "x"}, 0, false},
        {{"-v", "1.5m", "a.zam", "x"}, 0, false},
        {{"-v", "-5", "a.zam", "x"}, 0, false},
        {{"-v", "10x", "a.zam", "x"}, 0, false},
        {{"-v", "10kb", "a.zam", "x"}, 0, false},
        {{"-v", "k", "a.zam", "x"}, 0, false},
        {{"-v", "", "a.zam", "x"}, 0, false},
        {{"-v", "8589934593g", "a.zam", "x"}, 0, false},
        {{"-v", "99999999999999999999", "a.zam", "x"}, 0, false},
        {{"a.zam", "x", "-v"}, 0, false},
        // Numbered names without volumes mean nothing.
        {{"--numbered", "a.zam", "x"}, 0, true},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        // The whole argument list is joined for the failure messages.
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        if (c.size == 0) {
            EXPECT_EQ(parse(c.args, o, error), ParseBad) << shown;
            EXPECT_FALSE(error.empty()) << shown;
            continue;
        }
        ASSERT_EQ(parse(c.args, o, error), ParseOk) << shown << error;
        EXPECT_EQ(o.volumeSize, c.size) << shown;
        EXPECT_EQ(o.numbered, c.numbered) << shown;
        // The value after -v is never taken as an input, even when -v follows the inputs.
        EXPECT_EQ(o.inputs, std::vector<std::string>{"x"}) << shown;
    }
}

// Both the separate and the '=' form return ParseCheckScript with only the file named, and -q may
// stand beside it.
TEST(ZampackOptions, CheckScriptNeedsOnlyTheFile) {
    for (std::vector<const char*> args : {std::vector<const char*>{"--check-script", "s.txt"},
                                          std::vector<const char*>{"--check-script=s.txt", "-q"}}) {
        Options o;
        std::string error;
        EXPECT_EQ(parse(args, o, error), ParseCheckScript) << error;
        EXPECT_EQ(o.checkScriptFile, "s.txt");
    }
}
