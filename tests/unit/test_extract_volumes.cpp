// Extraction across the volumes of a multi-volume archive: files split into
// parts, the packed CRC of each part, missing volumes (at an end block and
// inside a file's data, answered through the prompt or not), volumes that do
// not belong, volumes cut short. The volumes are built byte by byte so that
// every boundary sits exactly where a case needs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "common/messages.h"
#include "extract/archive_comment.h"
#include "test_extract_support.h"

using testarc::Builder;
using testarc::Bytes;
using testarc::Entry;
using testx::readFile;
using testx::RunOptions;
using testx::ScopedInterface;
using testx::ScratchFolder;

namespace {

using Tree = std::vector<std::string>;

// A volume: signature, main head with the volume flags, then the blocks.
Builder startVolume(bool first, uint16_t extraFlags = 0) {
    Builder b;
    b.signature().main(uint16_t(MainVolume | (first ? MainFirstVolume : 0) | extraFlags));
    return b;
}

void endVolume(Builder& b, uint16_t number, bool last) {
    Bytes fields;
    testarc::put16(fields, number);
    b.head(0x7B, uint16_t(EndVolumeNumber | (last ? 0 : EndNextVolume)), fields);
}

// The parts of a stored file cut at the given offsets: each with its own
// head, the full size in every head, the part's own CRC where it goes on.
std::vector<Entry> parts(const std::string& name, const std::string& content, const std::vector<size_t>& cuts) {
    std::vector<Entry> out;
    std::vector<size_t> at = {0};
    at.insert(at.end(), cuts.begin(), cuts.end());
    at.push_back(content.size());
    for (size_t i = 0; i + 1 < at.size(); i++) {
        Entry e;
        e.name = testarc::bytesOf(name);
        e.data = testarc::bytesOf(content.substr(at[i], at[i + 1] - at[i]));
        e.unpSize = int64_t(content.size());
        e.unpVersion = 20;
        if (i > 0) e.flags |= SplitBefore;
        if (i + 2 < at.size()) {
            e.flags |= SplitAfter;
            e.dataCrc = testarc::crcOf(e.data);
        } else {
            e.dataCrc = testarc::crcOf(content.data(), content.size());
        }
        out.push_back(e);
    }
    return out;
}

std::string bigContent() {
    std::string s;
    for (int i = 0; i < 300; i++) s += char('a' + i % 26);
    return s;
}

using Fill = std::function<void(Builder&)>;

// One volume of a set: its file name and what it holds between the main
// head and the end block.
struct VolumeSpec {
    std::string name;
    Fill fill;
};

// One run: a recording interface, a scratch folder with the volumes, and
// the destination <scratch>/out.
class VolumeRun {
public:
    ScopedInterface scoped;
    testx::RecordingInterface& ui = scoped.ui;
    ScratchFolder scratch;

    std::string path(const std::string& name) const { return scratch / name; }
    void write(const std::string& name, const Builder& b) const { ASSERT_TRUE(b.writeTo(path(name))); }
    // A volume numbered `number`, with the volume flags and mainFlags.
    void writeVolume(const VolumeSpec& volume, uint16_t number, bool last, uint16_t mainFlags = 0) const {
        Builder b = startVolume(number == 0, mainFlags);
        volume.fill(b);
        endVolume(b, number, last);
        write(volume.name, b);
    }
    void writeSet(const std::vector<VolumeSpec>& volumes, uint16_t mainFlags = 0) const {
        for (size_t i = 0; i < volumes.size(); i++)
            writeVolume(volumes[i], uint16_t(i), i + 1 == volumes.size(), mainFlags);
    }
    int extract(RunOptions options = {}, const std::string& first = "set.zam") {
        return testx::extractFileInto(scratch, path(first), options);
    }
    // Moves a volume into <scratch>/elsewhere, where the prompt can find it.
    void moveAway(const std::string& name) const {
        mkdir(path("elsewhere").c_str(), 0755);
        ASSERT_EQ(rename(path(name).c_str(), path("elsewhere/" + name).c_str()), 0);
    }
    Tree tree() const { return testx::listTree(scratch / "out"); }
    std::string out(const std::string& rel) const { return readFile(scratch / ("out/" + rel)); }
    std::string message(int id, const std::string& arg = "") const {
        char line[1200];
        std::snprintf(line, sizeof line, builtinText(id), arg.c_str());
        return line;
    }

    // set.zam: first.txt, big.bin part 1 | set.z00: big.bin part 2 |
    // set.z01: big.bin part 3, after.txt. big.bin goes on over both changes.
    void writeSplitSet(size_t cut1 = 100, size_t cut2 = 200) {
        std::vector<Entry> big = parts("big.bin", bigContent(), {cut1, cut2});
        writeSet({{"set.zam", [&](Builder& b) { b.file("first.txt", "one").entry(big[0]); }},
                  {"set.z00", [&](Builder& b) { b.entry(big[1]); }},
                  {"set.z01", [&](Builder& b) { b.entry(big[2]).file("after.txt", "three"); }}});
    }

    // The change of volume inside big.bin's data, or between two files.
    void writeSetChangingVolume(bool insideData) {
        if (insideData)
            writeSplitSet();
        else
            writeWholeFileSet();
    }

    // set.zam: first.txt | set.z00: second.txt. The change is at the end block.
    void writeWholeFileSet(const char* first = "set.zam", const char* second = "set.z00", uint16_t naming = 0) {
        writeSet({{first, [](Builder& b) { b.file("first.txt", "one"); }},
                  {second, [](Builder& b) { b.file("second.txt", "two"); }}},
                 naming);
    }
};

}  // namespace

TEST(ExtractVolumes, FileSplitOverThreeVolumes) {
    // One-byte parts, an empty part, parts at the very start and end.
    const std::vector<std::vector<size_t>> cutsList = {{100, 200}, {1, 2}, {299, 299}, {150, 299}};
    for (const std::vector<size_t>& cuts : cutsList) {
        VolumeRun run;
        run.writeSplitSet(cuts[0], cuts[1]);
        SCOPED_TRACE(cuts[0]);
        EXPECT_EQ(run.extract(), 0) << run.ui.allErrors();
        EXPECT_EQ(run.tree(), (Tree{"after.txt", "big.bin", "first.txt"}));
        EXPECT_EQ(run.out("big.bin"), bigContent());
        EXPECT_EQ(run.out("after.txt"), "three");
        EXPECT_EQ(run.ui.volumes, (std::vector<std::string>{run.path("set.z00"), run.path("set.z01")}));
        EXPECT_TRUE(run.ui.volumeAsked.empty());
    }
}

TEST(ExtractVolumes, MissingVolume) {
    // A volume missing at an end block ends the archive with a warning; one
    // missing inside a file's data leaves that file incomplete: it fails its
    // CRC and is not kept. Either way the prompt can bring the volume from
    // elsewhere, and the volumes after it are looked for there.
    struct Case {
        const char* what;
        bool insideData;
        bool supplied;
        int code;
        Tree files;
    } cases[] = {
        {"end block, prompt cancelled", false, false, ExitWarning, {"first.txt"}},
        {"end block, volume supplied", false, true, 0, {"first.txt", "second.txt"}},
        {"inside data, prompt cancelled", true, false, ExitCrc, {"first.txt"}},
        {"inside data, volume supplied", true, true, 0, {"after.txt", "big.bin", "first.txt"}},
    };
    for (const Case& c : cases) {
        VolumeRun run;
        run.writeSetChangingVolume(c.insideData);
        run.moveAway("set.z00");
        if (c.insideData) run.moveAway("set.z01");
        if (c.supplied) run.ui.volumeAnswers = {run.path("elsewhere/set.z00")};
        EXPECT_EQ(run.extract(), c.code) << c.what << "\n" << run.ui.allErrors();
        EXPECT_EQ(run.tree(), c.files) << c.what;
        EXPECT_EQ(run.ui.volumeAsked, std::vector<std::string>{run.path("set.z00")}) << c.what;
        std::vector<std::string> errors;
        if (!c.supplied) errors.push_back(run.message(MsgVolumeAbsent));
        if (!c.supplied && c.insideData) errors.push_back(run.message(MsgCrcFailed, "big.bin"));
        EXPECT_EQ(run.ui.errors, errors) << c.what;
    }
}

TEST(ExtractVolumes, NamesOfTheNextVolume) {
    // Numbered parts first; the other scheme is tried once when that fails.
    struct Case {
        const char* what;
        const char* first;
        const char* second;
    } cases[] = {
        {"numbered parts", "set.part1.zam", "set.part2.zam"},
        {"numbered set, volume named by extension", "set.part1.zam", "set.part1.z00"},
        {"installer of numbered parts", "set.part1.exe", "set.part2.zam"},
        {"installer, extension scheme", "set.exe", "set.z00"},
    };
    for (const Case& c : cases) {
        VolumeRun run;
        const bool numbered = std::string(c.first).find("part") != std::string::npos;
        run.writeWholeFileSet(c.first, c.second, numbered ? MainNewNumbering : 0);
        EXPECT_EQ(run.extract({}, c.first), 0) << c.what << "\n" << run.ui.allErrors();
        EXPECT_EQ(run.tree(), (Tree{"first.txt", "second.txt"})) << c.what;
        EXPECT_EQ(run.ui.volumes, std::vector<std::string>{run.path(c.second)}) << c.what;
    }
}

TEST(ExtractVolumes, DamagedPartIsReportedAndTheRunGoesOn) {
    VolumeRun run;
    std::vector<Entry> big = parts("big.bin", bigContent(), {100});
    big[0].data[10] ^= 0x55;  // its head keeps the CRC of the sound bytes
    run.writeSet({{"set.zam", [&](Builder& b) { b.entry(big[0]); }},
                  {"set.z00", [&](Builder& b) { b.entry(big[1]).file("after.txt", "three"); }}});
    EXPECT_EQ(run.extract(), ExitCrc);
    EXPECT_EQ(run.ui.errors, (std::vector<std::string>{run.message(MsgPackedCrcFailed, "big.bin"),
                                                       run.message(MsgCrcFailed, "big.bin")}));
    EXPECT_EQ(run.tree(), Tree{"after.txt"}) << "the damaged file is not kept";
}

TEST(ExtractVolumes, PartsOfAFileNotExtractedArePassedOver) {
    // big.bin does not match: its data is not read, the walk changes volume
    // at the end block, and the rest of big.bin there is passed over.
    VolumeRun run;
    run.writeSplitSet();
    RunOptions options;
    options.masks = {"*.txt"};
    EXPECT_EQ(run.extract(options), 0) << run.ui.allErrors();
    EXPECT_EQ(run.tree(), (Tree{"after.txt", "first.txt"}));
}

TEST(ExtractVolumes, VolumesThatDoNotFollowAreRefused) {
    // Each case puts something else where set.z00 should be. It is refused
    // with a message, the prompt is asked (and cancelled), and the run ends
    // as for a missing volume: no partial file is left.
    struct Case {
        const char* what;
        bool insideData;
        std::function<void(VolumeRun&)> replace;
    } cases[] = {
        {"the first volume again, copied", true,
         [](VolumeRun& r) { testx::writeFile(r.path("set.z00"), readFile(r.path("set.zam"))); }},
        {"the first volume again, linked", false,
         [](VolumeRun& r) {
             unlink(r.path("set.z00").c_str());
             ASSERT_EQ(symlink(r.path("set.zam").c_str(), r.path("set.z00").c_str()), 0);
         }},
        {"a volume of another archive", true,
         [](VolumeRun& r) {
             r.writeVolume({"set.z00", [](Builder& b) { b.entry(parts("other.bin", bigContent(), {100})[1]); }}, 1,
                           true);
         }},
        {"a plain archive", false,
         [](VolumeRun& r) {
             Builder plain = Builder::plain();
             plain.file("plain.txt", "plain").end();
             r.write("set.z00", plain);
         }},
        {"a solid volume after a volume that is not", false,
         [](VolumeRun& r) {
             r.writeVolume({"set.z00", [](Builder& b) { b.file("second.txt", "two"); }}, 1, true, MainSolid);
         }},
        {"a volume that starts with the rest of a file", false,
         [](VolumeRun& r) {
             r.writeVolume({"set.z00", [](Builder& b) { b.entry(parts("big.bin", bigContent(), {100})[1]); }}, 1,
                           true);
         }},
    };
    for (const Case& c : cases) {
        VolumeRun run;
        run.writeSetChangingVolume(c.insideData);
        c.replace(run);
        EXPECT_EQ(run.extract(), c.insideData ? ExitCrc : ExitWarning) << c.what << "\n" << run.ui.allErrors();
        EXPECT_EQ(run.tree(), Tree{"first.txt"}) << c.what;
        ASSERT_GE(run.ui.errors.size(), 2u) << c.what;
        EXPECT_EQ(run.ui.errors[0], run.message(MsgNotNextVolume, run.path("set.z00"))) << c.what;
        EXPECT_EQ(run.ui.errors[1], run.message(MsgVolumeAbsent)) << c.what;
        EXPECT_EQ(run.ui.volumeAsked, std::vector<std::string>{run.path("set.z00")}) << c.what;
    }
}

TEST(ExtractVolumes, AVolumeHeldBeforeIsNotTakenAgain) {
    // set.z01 is set.z00 again under another name; a prompt that keeps
    // offering volumes already read gets them refused each time, and the run
    // ends when it stops offering.
    VolumeRun run;
    run.writeSet({{"set.zam", [](Builder& b) { b.file("first.txt", "one"); }},
                  {"set.z00", [](Builder& b) { b.file("second.txt", "two"); }},
                  {"set.z01", [](Builder&) {}}});
    ASSERT_EQ(unlink(run.path("set.z01").c_str()), 0);
    ASSERT_EQ(link(run.path("set.z00").c_str(), run.path("set.z01").c_str()), 0);
    run.ui.volumeAnswers = {run.path("set.zam"), run.path("set.z00")};
    EXPECT_EQ(run.extract(), ExitWarning) << run.ui.allErrors();
    EXPECT_EQ(run.tree(), (Tree{"first.txt", "second.txt"}));
    EXPECT_EQ(run.ui.errors, (std::vector<std::string>{run.message(MsgNotNextVolume, run.path("set.z01")),
                                                       run.message(MsgNotNextVolume, run.path("set.zam")),
                                                       run.message(MsgNotNextVolume, run.path("set.z00")),
                                                       run.message(MsgVolumeAbsent)}));
    EXPECT_EQ(run.ui.volumeAsked.size(), 3u);
}

TEST(ExtractVolumes, VolumeThatIsNoArchiveEndsTheRun) {
    VolumeRun run;
    run.writeSplitSet();
    testx::writeFile(run.path("set.z00"), std::string(500, 'x'));
    EXPECT_EQ(testx::runInChild([&] { run.extract(); }), ExitFatal);
    EXPECT_EQ(run.tree(), Tree{"first.txt"}) << "the file being written goes with the run";
}

TEST(ExtractVolumes, VolumeCutShort) {
    // The second volume ends inside big.bin's data: big.bin fails, the walk
    // finds its rest in the third volume, passes it over and goes on.
    VolumeRun run;
    run.writeSplitSet();
    std::string second = readFile(run.path("set.z00"));
    testx::writeFile(run.path("set.z00"), second.substr(0, second.size() - 60));
    EXPECT_EQ(run.extract(), ExitCrc);
    EXPECT_EQ(run.tree(), (Tree{"after.txt", "first.txt"}));
    EXPECT_TRUE(run.ui.hasError(run.message(MsgCrcFailed, "big.bin"))) << run.ui.allErrors();
    EXPECT_TRUE(run.ui.hasError(run.message(MsgUnexpectedEnd))) << run.ui.allErrors();
}

TEST(ExtractVolumes, CommentSplitOverTwoVolumes) {
    VolumeRun run;
    const std::string text = "Setup=program.exe\r\nTitle=Split comment\r\n";
    Entry cmt[2];
    for (int i = 0; i < 2; i++) {
        cmt[i].type = 0x7A;
        cmt[i].name = testarc::bytesOf("CMT");
        cmt[i].attributes = 0;
        cmt[i].unpVersion = 20;
        cmt[i].unpSize = int64_t(text.size());
    }
    cmt[0].flags |= SplitAfter;
    cmt[0].data = testarc::bytesOf(text.substr(0, 10));
    cmt[1].flags |= SplitBefore;
    cmt[1].data = testarc::bytesOf(text.substr(10));
    cmt[1].dataCrc = testarc::crcOf(text.data(), text.size());
    run.writeSet({{"set.zam", [&](Builder& b) { b.entry(cmt[0]); }},
                  {"set.z00", [&](Builder& b) { b.entry(cmt[1]).file("first.txt", "one"); }}});
    GrowArray<char> comment;
    ASSERT_TRUE(readArchiveComment(run.path("set.zam").c_str(), comment)) << run.ui.allErrors();
    EXPECT_EQ(std::string(comment.data(), comment.size()), text);
}
