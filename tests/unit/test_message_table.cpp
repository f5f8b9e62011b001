// The translation block: keys, escapes, lookup, the search in a module file,
// the translation of texts with their checks, the reading direction and the
// dialog size factors; damaged blocks never read or write out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/message_block.h"
#include "common/process_state.h"
#include "frame/dialog_scaling.h"
#include "frame/message_table.h"
#include "test_temp_folder.h"

namespace {

// The marker that opens a translation block; the loader searches the module file for it.
const std::string kMarker = std::string("**") + "*messages**";
// Bytes that mark where the archive starts; a block found after them is ignored. The zero byte is
// appended as a separate std::string so that it stays part of the value.
const std::string kSignature = std::string("Za") + "m!\x1A\x07" + std::string(1, '\0');

// messageKey fills the 9-byte buffer with the key text, eight characters in the expected values
// below.
std::string keyOf(MessageKind kind, const char* context, const char* text) {
    char key[9];
    messageKey(kind, context, text, key);
    return key;
}

// One block line: key, '=', the translation in double quotes, then CRLF. The translation goes in
// unescaped, so callers write any escapes themselves.
std::string entry(MessageKind kind, const char* context, const char* english, const std::string& translation) {
    return keyOf(kind, context, english) + "=\"" + translation + "\"\r\n";
}

// Writes a module file (image, block, archive) and loads its block.
class LoadedBlock {
public:
    // Both process state and any earlier table are reset before loading, so each case sees only
    // the block in its own file.
    explicit LoadedBlock(const std::string& fileBytes) {
        resetProcessState();
        resetMessageTable();
        std::string path = folder_ / "module.exe";
        TempFolder::write(path, fileBytes);
        loadMessageTable(path.c_str());
    }
    // Unloading on destruction makes the next test start with no table.
    ~LoadedBlock() { resetMessageTable(); }
    // A block counts as found once the global table holds text.
    bool found() const { return gMessageTable.text != nullptr; }

private:
    TempFolder folder_;
};

// When no usable translation exists, the 256-byte output holds the English text, as the later
// cases show.
std::string translated(const char* text, const char* context, MessageKind kind) {
    char out[256];
    translateText(text, out, sizeof out, context, kind);
    return out;
}

}  // namespace

// The key depends on kind, context and text together: "Close" as a string and "Close" in STARTDLG
// give different keys, and the empty dialog text still has a key.
TEST(MessageTable, KeysAreCrcOfKindContextAndText) {
    struct Case {
        MessageKind kind;
        const char* context;
        const char* text;
        const char* key;
    } cases[] = {
        {MessageKind::String, nullptr, "Close", "28968711"},
        {MessageKind::Dialog, "STARTDLG", "Close", "231484fb"},
        {MessageKind::Dialog, "STARTDLG", "", "3478d231"},
        {MessageKind::Dialog, "LTR", "LTR", "50a17ae8"},
        {MessageKind::String, nullptr, "Extracting %s", "c2f7663d"},
        {MessageKind::Dialog, "STARTDLG", "Kestrix self-extracting archive", "285f955c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyOf(c.kind, c.context, c.text), c.key) << c.text;
}

// Decoding works in place and returns the new length. The escapes \\, \", \r, \n and \t become
// their characters. Every CR and every LF becomes its own '\f' separator, so CRLF gives two.
TEST(MessageTable, DecodesEscapesAndLineBreaks) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\\\\b", "a\\b"},
        {"say \\\"hi\\\"", "say \"hi\""},
        {"1\\r2\\n3\\t4", "1\r2\n3\t4"},
        {"x\\qy", "x\\qy"},              // other characters keep the backslash
        {"line1\r\nline2\nline3", "line1\f\fline2\fline3"},
        {"stop\0after", "stop"},          // a NUL ends the block
        {"end\\", "end\\"},               // a backslash as the last byte read
    };
    for (const Case& c : cases) {
        // A terminating zero follows the input, while only c.in.size() bytes are passed as its
        // length.
        std::string buffer = c.in + '\0';
        size_t n = decodeMessageBlock(&buffer[0], c.in.size());
        EXPECT_EQ(std::string(buffer.c_str(), n), c.out) << c.in;
    }
    // The in-string case above needs its real length.
    std::string withNul("stop\0after", 10);
    withNul += '\0';
    // Decoding stops at the embedded NUL and returns 4 of the 10 bytes.
    EXPECT_EQ(decodeMessageBlock(&withNul[0], 10), 4u);
}

// A key matches only at the start of a '\f'-separated line, in the exact lower-case digits,
// followed directly by '=' and a quote. The translation runs to the last quote on that line, or to
// the end when there is none. It is cut to the output size minus one, so 300 'x's give 255.
TEST(MessageTable, LooksEntriesUp) {
    const std::string key = "0123abcd";
    const std::string long300(300, 'x');
    struct Case {
        const char* what;
        std::string block;
        bool found;
        std::string translation;
    } cases[] = {
        {"first entry after the marker line", kMarker + "\f" + key + "=\"Schliessen\"", true, "Schliessen"},
        {"several separators between entries", "\f\f\fzzzzzzzz=\"no\"\f\f" + key + "=\"yes\"\f", true, "yes"},
        {"cut at the last quote", key + "=\"a \"quoted\" word\" trailing", true, "a \"quoted\" word"},
        {"no closing quote keeps the rest", key + "=\"open end", true, "open end"},
        {"empty translation", key + "=\"\"", true, ""},
        {"upper-case key digits do not match", "0123ABCD=\"x\"", false, ""},
        {"blank before '=' does not match", key + " =\"x\"", false, ""},
        {"no quote after '='", key + "=x\"", false, ""},
        {"key in the middle of a line", "xx" + key + "=\"x\"", false, ""},
        {"key cut by the end of the block", key + "=", false, ""},
        {"longer than 255 characters is cut", key + "=\"" + long300 + "\"", true, std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        char out[256];
        // Filling with '?' makes a missing terminator or an unwritten byte show up in the
        // comparison.
        std::memset(out, '?', sizeof out);
        bool found = findMessage(c.block.data(), c.block.size(), key.c_str(), out, sizeof out);
        EXPECT_EQ(found, c.found) << c.what;
        if (found && c.found) EXPECT_EQ(std::string(out), c.translation) << c.what;
    }
    // A small output buffer is never overrun.
    std::string block = key + "=\"" + long300 + "\"";
    char small[8];
    // An 8-byte buffer gets seven characters and the terminator.
    EXPECT_TRUE(findMessage(block.data(), block.size(), key.c_str(), small, sizeof small));
    EXPECT_EQ(std::string(small), "xxxxxxx");
}

// The translation must have the same conversions, in the same order and of the same kind: "%%" is
// no conversion, and where the text sits around them does not matter. A missing, extra or
// different conversion fails, and so do flags or a width ("%-20s").
TEST(MessageTable, ComparesConversions) {
    struct Case {
        const char* english;
        const char* translation;
        bool same;
    } cases[] = {
        {"Extracting %s", "Entpacke %s", true},
        {"Extracting %s", "%s wird entpackt", true},
        {"Close", "Schliessen", true},
        {"Close", "100%% fertig", true},
        {"Extracting %s", "Entpacke", false},
        {"Extracting %s", "Entpacke %s %s", false},
        {"Extracting %s", "Entpacke %d", false},
        {"Close", "%s", false},
        {"Close", "%n", false},
        {"CRC %s", "CRC %-20s", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sameConversions(c.english, c.translation), c.same) << c.translation;
}

TEST(MessageTable, FindsTheBlockOnlyBeforeTheArchive) {
    const std::string block = kMarker + "\r\n" + entry(MessageKind::String, nullptr, "Close", "Zu");
    const std::string image(5000, 'M');
    // The 13-byte marker at offset 8185 spans offset 8192. kMessageMarkerLastStart is the last
    // offset at which the marker is still found; one byte later it is missed.
    struct Case {
        const char* what;
        std::string file;
        bool found;
    } cases[] = {
        {"between image and archive", image + block + kSignature + "archive", true},
        {"after the archive signature", image + kSignature + block, false},
        {"no block at all", image + kSignature + "archive", false},
        {"across the first chunk boundary", std::string(8185, 'M') + block + kSignature, true},
        {"at the last offset searched", std::string(size_t(kMessageMarkerLastStart), 'M') + block, true},
        {"one byte past the searched area", std::string(size_t(kMessageMarkerLastStart) + 1, 'M') + block, false},
        {"a marker cut by the end of the file", image + kMarker.substr(0, 10), false},
        {"an empty file", "", false},
    };
    for (const Case& c : cases) {
        LoadedBlock loaded(c.file);
        EXPECT_EQ(loaded.found(), c.found) << c.what;
        // Only a found block is checked for its translation "Zu".
        if (c.found) EXPECT_EQ(translated("Close", nullptr, MessageKind::String), "Zu") << c.what;
    }
}

TEST(MessageTable, TranslatesStringAndDialogTextsApart) {
    // The entries cover a string and a dialog text with the same English "Close", a format with
    // one conversion too many, escaped quotes around a conversion, and a dialog text holding a
    // conversion.
    LoadedBlock loaded(kMarker + "\r\n" + entry(MessageKind::String, nullptr, "Close", "Schliessen") +
                       entry(MessageKind::Dialog, "STARTDLG", "Close", "Beenden") +
                       entry(MessageKind::String, nullptr, "Extracting %s", "Entpacke %s %s") +
                       entry(MessageKind::String, nullptr, "Skipping %s", "\\\"%s\\\" bleibt") +
                       entry(MessageKind::Dialog, "STARTDLG", "Install", "%s Installieren"));
    ASSERT_TRUE(loaded.found());
    EXPECT_EQ(translated("Close", nullptr, MessageKind::String), "Schliessen");
    EXPECT_EQ(translated("Close", "STARTDLG", MessageKind::Dialog), "Beenden");
    // The key includes the context, so the same text in RENAMEDLG finds no entry and stays
    // English.
    EXPECT_EQ(translated("Close", "RENAMEDLG", MessageKind::Dialog), "Close");
    EXPECT_EQ(translated("Cancel", "STARTDLG", MessageKind::Dialog), "Cancel");
    // A format whose conversions differ from the English one is not used.
    EXPECT_EQ(translated("Extracting %s", nullptr, MessageKind::String), "Extracting %s");
    // The escaped quotes are decoded, and the translation keeps the single %s, so it is used.
    EXPECT_EQ(translated("Skipping %s", nullptr, MessageKind::String), "\"%s\" bleibt");
    // Dialog texts are never formats.
    EXPECT_EQ(translated("Install", "STARTDLG", MessageKind::Dialog), "%s Installieren");

    // In place, and into a buffer too small for the text.
    char text[256] = "Close";
    // The same buffer serves as input and output, and true reports that a translation was used.
    EXPECT_TRUE(translateText(text, text, sizeof text, nullptr, MessageKind::String));
    EXPECT_STREQ(text, "Schliessen");
    char small[4];
    // A 4-byte buffer receives three characters and the terminator, both for a translation and for
    // an English text that found no entry.
    translateText("Close", small, sizeof small, nullptr, MessageKind::String);
    EXPECT_STREQ(small, "Sch");
    translateText("Cancel", small, sizeof small, "STARTDLG", MessageKind::Dialog);
    EXPECT_STREQ(small, "Can");
}

TEST(MessageTable, WithoutBlockTextsStayEnglishAndLeftToRight) {
    LoadedBlock loaded(std::string(100, 'M') + kSignature);
    EXPECT_FALSE(loaded.found());
    EXPECT_EQ(translated("Close", nullptr, MessageKind::String), "Close");
    EXPECT_FALSE(translationSaysRightToLeft());
    LoadedBlock missing("");
    // Loading a path that does not exist leaves the table empty.
    loadMessageTable("/nonexistent/kestrix.sfx");
    EXPECT_FALSE(missing.found());
}

// The direction comes from the dialog entry with context "LTR" and text "LTR": only a translation
// of exactly "RTL" means right to left. A lower-case "rtl", a trailing blank or an extra letter do
// not.
TEST(MessageTable, ReadingDirection) {
    struct Case {
        const char* translation;
        bool rightToLeft;
    } cases[] = {{"RTL", true}, {"LTR", false}, {"rtl", false}, {"RTL ", false}, {"RTLX", false}};
    for (const Case& c : cases) {
        LoadedBlock loaded(kMarker + "\n" + entry(MessageKind::Dialog, "LTR", "LTR", c.translation));
        EXPECT_EQ(translationSaysRightToLeft(), c.rightToLeft) << c.translation;
    }
    // The key of "LTR" under another context says nothing.
    LoadedBlock other(kMarker + "\n" + entry(MessageKind::Dialog, "STARTDLG", "LTR", "RTL"));
    EXPECT_FALSE(translationSaysRightToLeft());
}

// The loader reads at most kMessageBlockLimit bytes of the block. With 70000 'x's first, the entry
// lies beyond that limit and "Close" stays English. In the backslash case the 'z's end one byte
// before the limit, so the first of the four backslashes is the last byte read.
TEST(MessageTable, DamagedBlocksStayInBounds) {
    const std::string key = keyOf(MessageKind::String, nullptr, "Close");
    struct Case {
        const char* what;
        std::string block;
        std::string expected;  // translation of "Close"
    } cases[] = {
        // Longer than the module reads: the entry at the very end is cut off
        // and the English text is used.
        {"no end and more than 64 KiB", kMarker + "\n" + std::string(70000, 'x') + key + "=\"Zu\"", "Close"},
        {"an entry far longer than a translation", kMarker + "\n" + key + "=\"" + std::string(66000, 'y'),
         std::string(255, 'y')},
        {"a backslash as the last byte read",
         kMarker + "\n" + key + "=\"" + std::string(kMessageBlockLimit - kMarker.size() - 12, 'z') + "\\\\\\\\",
         std::string(255, 'z')},
        {"only the marker line", kMarker + "\r\n\r", "Close"},
        {"a key and nothing after it", kMarker + "\n" + key, "Close"},
        {"separators only", kMarker + std::string(70000, '\n'), "Close"},
    };
    for (const Case& c : cases) {
        LoadedBlock loaded(c.block);
        ASSERT_TRUE(loaded.found()) << c.what;
        // Whatever the file holds, the stored block length never exceeds the limit.
        EXPECT_LE(gMessageTable.length, kMessageBlockLimit) << c.what;
        EXPECT_EQ(translated("Close", nullptr, MessageKind::String), c.expected) << c.what;
    }
}

// Factors are read as "horizontal*vertical", with leading blanks allowed. Both numbers are needed,
// and values such as 5, 1001, negatives or overflowing digits are refused. Any refusal gives 100
// for both, while 1000 is still accepted.
TEST(DialogScaling, ParsesFactors) {
    struct Case {
        const char* text;
        int horizontal, vertical;
    } cases[] = {
        {"120*110", 120, 110}, {"", 100, 100},       {"150", 100, 100},  {"90*100", 90, 100},
        {" 80* 75", 80, 75},   {"120*", 100, 100},   {"*120", 100, 100}, {"99999999999*100", 100, 100},
        {"5*100", 100, 100},   {"1000*1000", 1000, 1000}, {"1001*100", 100, 100}, {"-50*100", 100, 100},
    };
    for (const Case& c : cases) {
        ScaleFactors f = parseScaleFactors(c.text);
        EXPECT_EQ(f.horizontal, c.horizontal) << c.text;
        EXPECT_EQ(f.vertical, c.vertical) << c.text;
    }
    // Only 100*100 is unscaled; a single factor other than 100 is enough to count as scaled.
    EXPECT_FALSE(parseScaleFactors("100*100").scaled());
    EXPECT_TRUE(parseScaleFactors("100*101").scaled());
}
