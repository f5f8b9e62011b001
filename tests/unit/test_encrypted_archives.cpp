// Encrypted archives from zampack through the module's extraction: file data
// and block heads, both key styles, stored and packed, solid, wrong and
// missing passwords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_writer.h"
#include "common/exit_code.h"
#include "common/messages.h"
#include "extract/archive_comment.h"
#include "test_extract_support.h"
#include "test_zampack_files.h"

namespace {

using testx::ScratchFolder;

// Three files: a short text, one that packs well and spans more than one
// stored-copy chunk, and one of five bytes (one padded cipher block; long
// enough that a wrong key cannot pass the CRC check by chance, which a single
// byte does once in 256 tries).
struct Payload {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> files;

    explicit Payload(const ScratchFolder& scratch) : folder(scratch / "in") {
        std::string big;
        // The numbers from i*7919 % 1000 vary the lines but repeat them, so the text packs well;
        // the loop stops once the text reaches 1,572,864 bytes, that is (3 << 20) / 2.
        for (int i = 0; big.size() < (3u << 20) / 2; i++) big += "line " + std::to_string(i * 7919 % 1000) + " of text\n";
        files = {{"a.txt", "the first file\n"}, {"big.txt", big}, {"one", "short"}};
        mkdir(folder.c_str(), 0755);
        for (auto& f : files) testx::writeFile(folder + "/" + f.first, f.second);
    }
};

// Level 0 gives stored files, as the case names show; heads and newStyle go to encryptHeads and
// newStyleKeys.
struct BuildCase {
    const char* what;
    int level;
    bool solid;
    bool heads;
    bool newStyle;
    std::string password;
};

// A build failure is recorded through EXPECT_TRUE rather than stopping the test, and the returned
// result lets a loop skip just that case.
bool build(const Payload& payload, const BuildCase& c, const std::string& archive) {
    zampack::WriteSettings settings;
    settings.level = c.level;
    settings.solid = c.solid;
    settings.encryption.password = c.password;
    settings.encryption.encryptHeads = c.heads;
    settings.encryption.newStyleKeys = c.newStyle;
    settings.hasComment = true;
    settings.comment = "Welcome";
    std::string error;
    bool ok = zptest::buildArchive({payload.folder}, settings, archive, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// One archive of the payload in a scratch folder, with a recording interface.
class EncryptedArchive : public ::testing::Test {
protected:
    // Members are built in declaration order, which payload and archive rely on: both read
    // scratch, so scratch must come first.
    testx::ScopedInterface scoped;
    ScratchFolder scratch;
    Payload payload{scratch};
    const std::string archive = scratch / "enc.zam";
};

// Longer than the 64 bytes after which the two key styles differ.
const char* const kLongPassword = "a password of more than thirty-two characters";

const BuildCase kCases[] = {
    {"stored, data only, new keys", 0, false, false, true, "secret"},
    {"stored, data only, old keys", 0, false, false, false, "secret"},
    {"packed, data only, new keys", 3, false, false, true, "secret"},
    {"packed solid, data only, old keys, long password", 3, true, false, false, kLongPassword},
    {"packed solid, heads, new keys, long password", 5, true, true, true, kLongPassword},
    {"stored, heads, old keys", 0, false, true, false, "secret"},
    {"packed, heads, old keys, long password", 2, false, true, false, kLongPassword},
};

// Each case gets a fresh interface recorder and scratch folder, so the errors and output of one
// case never leak into the next.
TEST(EncryptedArchives, EveryCombinationComesBackWithThePassword) {
    for (const BuildCase& c : kCases) {
        testx::ScopedInterface scoped;
        ScratchFolder scratch;
        Payload payload(scratch);
        const std::string archive = scratch / "enc.zam";
        if (!build(payload, c, archive)) continue;
        testx::RunOptions run;
        run.password = c.password;
        // extractFileInto writes below scratch/out, so the payload folder "in" appears as out/in.
        EXPECT_EQ(testx::extractFileInto(scratch, archive, run), 0) << c.what << "\n" << scoped.ui.allErrors();
        for (auto& f : payload.files)
            EXPECT_EQ(testx::readFile(scratch / ("out/in/" + f.first)), f.second) << c.what << ": " << f.first;
        // The data must not be readable without the key.
        std::string raw = testx::readFile(archive);
        EXPECT_EQ(raw.find("the first file"), std::string::npos) << c.what;
        // Only the cases with encrypted heads must also hide the file name big.txt.
        if (c.heads) EXPECT_EQ(raw.find("big.txt"), std::string::npos) << c.what;
    }
}

TEST(EncryptedArchives, WrongPasswordFailsEveryFileAndLeavesNothing) {
    for (const BuildCase& c : kCases) {
        // Cases with encrypted heads are left out: their wrong password already fails when the
        // archive is opened, which HeadsWithAWrongPasswordRefuseTheArchive checks.
        if (c.heads) continue;
        testx::ScopedInterface scoped;
        ScratchFolder scratch;
        Payload payload(scratch);
        const std::string archive = scratch / "enc.zam";
        if (!build(payload, c, archive)) continue;
        testx::RunOptions run;
        run.password = "not it";
        EXPECT_EQ(testx::extractFileInto(scratch, archive, run), ExitCrc) << c.what;
        // Every file was tried, and none of them is kept.
        for (auto& f : payload.files) {
            // The expected message joins folder and file with '\', not with the '/' used for the
            // output paths.
            std::string message = "CRC failed in the encrypted file in\\" + f.first + " (wrong password ?)";
            EXPECT_TRUE(scoped.ui.hasError(message)) << c.what << ": " << message << "\n" << scoped.ui.allErrors();
            EXPECT_FALSE(testx::exists(scratch / ("out/in/" + f.first))) << c.what;
        }
    }
}

// Each archive is split into parts, so a cipher chain started in one part has to carry on in the
// next.
TEST(EncryptedArchives, TheCipherChainGoesOnAcrossVolumes) {
    struct Case {
        const char* what;
        int level;
        bool solid;
        bool heads;
        uint64_t volumeSize;  // parts cut at odd places, not at cipher blocks
    } cases[] = {
        {"stored, data only", 0, false, false, 100003},
        {"stored, heads", 0, false, true, 100003},
        {"packed solid, heads", 3, true, true, 701},
    };
    for (const Case& c : cases) {
        testx::ScopedInterface scoped;
        ScratchFolder scratch;
        Payload payload(scratch);
        const std::string archive = scratch / "enc.zam";
        zampack::WriteSettings settings;
        settings.level = c.level;
        settings.solid = c.solid;
        settings.volumeSize = c.volumeSize;
        settings.encryption.password = "secret";
        settings.encryption.encryptHeads = c.heads;
        std::string error;
        ASSERT_TRUE(zptest::buildArchive({payload.folder}, settings, archive, &error)) << c.what << ": " << error;
        // enc.z00 must exist, which proves the build really split the archive; otherwise the case
        // would test a single volume.
        ASSERT_TRUE(testx::exists(scratch / "enc.z00")) << c.what;
        testx::RunOptions run;
        run.password = "secret";
        EXPECT_EQ(testx::extractFileInto(scratch, archive, run), 0) << c.what << "\n" << scoped.ui.allErrors();
        for (auto& f : payload.files)
            EXPECT_EQ(testx::readFile(scratch / ("out/in/" + f.first)), f.second) << c.what << ": " << f.first;
    }
}

// With unsalted set, the entries carry no salt, and both key styles must still derive a working
// key from the long password alone.
TEST(EncryptedArchives, EntriesWithoutSaltDecryptWithTheKeyOfThePasswordAlone) {
    for (bool newStyle : {false, true}) {
        testx::ScopedInterface scoped;
        ScratchFolder scratch;
        Payload payload(scratch);
        const std::string archive = scratch / "enc.zam";
        zampack::WriteSettings settings;
        settings.level = 3;
        settings.encryption.password = kLongPassword;
        settings.encryption.newStyleKeys = newStyle;
        settings.encryption.unsalted = true;
        std::string error;
        ASSERT_TRUE(zptest::buildArchive({payload.folder}, settings, archive, &error)) << error;
        testx::RunOptions run;
        run.password = kLongPassword;
        EXPECT_EQ(testx::extractFileInto(scratch, archive, run), 0) << newStyle << scoped.ui.allErrors();
        EXPECT_EQ(testx::readFile(scratch / "out/in/a.txt"), "the first file\n");
    }
}

// The archive is written with new-style keys and then relabelled as version 29, so extraction
// derives old-style keys from a password long enough to make them differ, and every file fails its
// CRC.
TEST_F(EncryptedArchive, KeyStylesAreNotInterchangeableForLongPasswords) {
    BuildCase c = {"old style written as new", 0, false, false, true, kLongPassword};
    ASSERT_TRUE(build(payload, c, archive));
    // Mark every file as version 29: the module then derives the old key.
    std::string raw = testx::readFile(archive);
    bool ok = false;
    // walkArchive reports success through ok, which is checked after the loop.
    for (const zptest::Block& b : zptest::walkArchive(zptest::Bytes(raw.begin(), raw.end()), 0, ok)) {
        if (b.type != FileBlock) continue;
        raw[b.pos + 24] = char(kVersionPacked);
        zptest::Bytes head(raw.begin() + long(b.pos), raw.begin() + long(b.pos + b.headSize));
        // The head is resealed after the edit and its first two bytes are copied back from the
        // sealed copy, so the head still passes its check and the failure comes from the key.
        zampack::sealHead(head);
        raw[b.pos] = char(head[0]);
        raw[b.pos + 1] = char(head[1]);
    }
    ASSERT_TRUE(ok);
    testx::writeFile(archive, raw);
    testx::RunOptions run;
    run.password = kLongPassword;
    EXPECT_EQ(testx::extractFileInto(scratch, archive, run), ExitCrc);
}

// With encrypted heads the password is asked before any head can be read; one answer must serve
// the whole run, so the recorder sees exactly one request, naming the archive.
TEST_F(EncryptedArchive, HeadsAskThePasswordOnceAndTheAnswerServesTheRun) {
    ASSERT_TRUE(build(payload, {"heads", 3, true, true, true, "secret"}, archive));
    scoped.ui.password = "secret";
    EXPECT_EQ(testx::extractFileInto(scratch, archive), 0) << scoped.ui.allErrors();
    ASSERT_EQ(scoped.ui.passwordAsked.size(), 1u);
    EXPECT_EQ(scoped.ui.passwordAsked[0], archive);
    EXPECT_EQ(testx::readFile(scratch / "out/in/a.txt"), "the first file\n");
}

TEST_F(EncryptedArchive, HeadsWithAWrongPasswordRefuseTheArchive) {
    ASSERT_TRUE(build(payload, {"heads", 3, false, true, false, "secret"}, archive));
    testx::RunOptions run;
    run.password = "wrong";
    EXPECT_EQ(testx::extractFileInto(scratch, archive, run), ExitCrc);
    EXPECT_TRUE(scoped.ui.hasError("CRC failed in the encrypted file " + archive + " (wrong password ?)"))
        << scoped.ui.allErrors();
    // A wrong password must show as a CRC failure of the archive, not as an unknown format, and
    // nothing may be extracted.
    EXPECT_FALSE(scoped.ui.hasError(builtinText(MsgUnknownFormat))) << scoped.ui.allErrors();
    EXPECT_TRUE(testx::listTree(scratch / "out").empty());
}

// Reading the comment alone needs the heads decrypted, so even this call asks for the password,
// once.
TEST_F(EncryptedArchive, HeadsWithTheCommentNeedThePasswordForIt) {
    ASSERT_TRUE(build(payload, {"heads", 3, false, true, true, "secret"}, archive));
    scoped.ui.password = "secret";
    GrowArray<char> comment;
    ASSERT_TRUE(readArchiveComment(archive.c_str(), comment));
    EXPECT_STREQ(comment.data(), "Welcome");
    EXPECT_EQ(scoped.ui.passwordAsked.size(), 1u);
}

// Without a preset answer the recorder gives no password, so each encrypted file is reported as
// having a wrong password and is skipped.
TEST_F(EncryptedArchive, RefusedPasswordPassesTheEncryptedFilesOver) {
    ASSERT_TRUE(build(payload, {"data", 3, false, false, true, "secret"}, archive));
    // The recorder refuses: no password.
    testx::extractFileInto(scratch, archive);
    EXPECT_TRUE(scoped.ui.hasError("Wrong password for in\\a.txt")) << scoped.ui.allErrors();
    EXPECT_FALSE(testx::exists(scratch / "out/in/a.txt"));
}

// Passwords the builder must accept or refuse: Windows-1252 letters pass, characters outside it
// fail, 127 characters are too many, and encrypted heads need a password.
TEST(EncryptedArchives, BuilderRefusesPasswordsTheInstallerCannotTake) {
    struct Case {
        const char* what;
        std::string password;
        bool heads;
        bool accepted;
    } cases[] = {
        {"plain", "secret", true, true},
        {"Windows-1252 letters", "gr\xC3\xBC\xC3\x9F" "e", false, true},
        {"outside Windows-1252", "\xE6\x97\xA5\xE6\x9C\xAC", false, false},
        {"too long", std::string(127, 'p'), false, false},
        {"heads without a password", "", true, false},
    };
    for (const Case& c : cases) {
        testx::ScopedInterface scoped;
        ScratchFolder scratch;
        Payload payload(scratch);
        zampack::WriteSettings settings;
        settings.encryption.password = c.password;
        settings.encryption.encryptHeads = c.heads;
        std::string error;
        bool ok = zptest::buildArchive({payload.folder}, settings, scratch / "enc.zam", &error);
        EXPECT_EQ(ok, c.accepted) << c.what << ": " << error;
        // A refused build must leave no archive file behind.
        if (!ok) EXPECT_FALSE(testx::exists(scratch / "enc.zam")) << c.what;
    }
}

}  // namespace
