// zampack's side of translations: the list of the module's texts with their
// keys, the template, the check of a translator's file, and the block placed
// where the module's own search finds it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "archive/message_block.h"
#include "archive_writer.h"
#include "common/process_state.h"
#include "frame/message_table.h"
#include "message_file.h"
#include "message_keys.h"
#include "test_zampack_files.h"

using namespace zampack;
using zptest::TempDir;

namespace {

// Reads the whole file in binary; a file that cannot be opened gives an empty string, which the
// caller checks.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(KX_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Linear search on kind, context and text together; returns the first match, or nullptr so a test
// can also show that a text is absent.
const ModuleText* findText(MessageKind kind, const std::string& context, const std::string& text) {
    for (const ModuleText& t : moduleTexts())
        if (t.kind == kind && t.context == context && t.text == text) return &t;
    return nullptr;
}

// Loads the block of a file made of an image, the block and a signature.
void loadBlock(const TempDir& dir, const std::string& block) {
    // Both global states are reset first so a table loaded by an earlier test cannot answer the
    // lookups.
    resetProcessState();
    resetMessageTable();
    std::string path = dir / "module.exe";
    // Built with an explicit length of 7 because the signature holds a zero byte, at which a plain
    // C string would stop.
    std::string signature("Zam!\x1A\x07\x00", 7);
    // The 3000 bytes of 'M' stand before the block, so the module's search must find the block
    // after other data, with the signature right behind it.
    ASSERT_TRUE(zptest::writeFile(path, std::string(3000, 'M') + block + signature));
    loadMessageTable(path.c_str());
    // A null text means the search found no block.
    ASSERT_NE(gMessageTable.text, nullptr);
}

}  // namespace

// Each listed text must appear with the key messageKey computes for it, and no key may be listed
// twice.
TEST(ZampackMessages, ListsStringTableAndEveryDialogText) {
    struct Case {
        MessageKind kind;
        const char* context;
        const char* text;
    } cases[] = {
        {MessageKind::String, "", "Close"},
        {MessageKind::String, "", "Errors encountered while performing the operation\nLook at the information "
                                  "window for more details"},
        {MessageKind::String, "", "The file \"%s\" header is corrupt"},
        {MessageKind::Dialog, "STARTDLG", "Kestrix self-extracting archive"},
        {MessageKind::Dialog, "STARTDLG", "Install"},
        {MessageKind::Dialog, "STARTDLG", "&Destination folder"},
        {MessageKind::Dialog, "STARTDLG", ""},
        {MessageKind::Dialog, "ASKNEXTVOL",
         "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction"},
        {MessageKind::Dialog, "REPLACEFILEDLG", "No to A&ll"},
        {MessageKind::Dialog, "RENAMEDLG", "Rename"},
        {MessageKind::Dialog, "GETPASSWORD1", "Enter password"},
        {MessageKind::Dialog, "LTR", "LTR"},
    };
    for (const Case& c : cases) {
        const ModuleText* t = findText(c.kind, c.context, c.text);
        ASSERT_NE(t, nullptr) << c.context << " " << c.text;
        // Eight key characters plus the terminator; template entry lines carry their '=' at index
        // 8 accordingly.
        char key[9];
        // String-table texts are keyed without a context, dialog texts with their dialog's name.
        messageKey(c.kind, c.kind == MessageKind::String ? nullptr : c.context, c.text, key);
        EXPECT_EQ(t->key, key);
    }
    // Dialog texts the resource script does not hold as a control text.
    EXPECT_EQ(findText(MessageKind::Dialog, "STARTDLG", "Close"), nullptr);
    std::set<std::string> keys;
    // insert().second is false when the key is already in the set.
    for (const ModuleText& t : moduleTexts()) EXPECT_TRUE(keys.insert(t.key).second) << "key twice: " << t.key;
}

// Every value of the template, changed, comes back through the module's
// lookup as the translation of its text: zampack and the module agree on
// keys, escapes and lines.
TEST(ZampackMessages, TemplateEntriesReachTheModule) {
    std::string templ = messageKeyTemplate();
    std::string changed;
    size_t at = 0;
    while (at < templ.size()) {
        // Splits the template at each '\n' and rebuilds it line by line.
        size_t end = templ.find('\n', at);
        std::string line = templ.substr(at, end - at);
        at = end + 1;
        // Only entry lines are changed: eight key characters, '=', and a value ending in a quote;
        // " [de]" goes before the closing quote, so a made-up 0123abcd="Close" becomes
        // 0123abcd="Close [de]". The size factors and the "LTR" value are kept, since they are not
        // read as display text.
        if (line.size() > 10 && line[8] == '=' && line.back() == '"' &&
            line.find("=\"100*100\"") == std::string::npos && line.find("=\"LTR\"") == std::string::npos)
            line.insert(line.size() - 1, " [de]");
        changed += line + "\n";
    }
    MessageBlock block;
    std::string error;
    ASSERT_TRUE(buildMessageBlock(changed, block, error)) << error;
    EXPECT_TRUE(block.warnings.empty()) << block.warnings.front();
    // One entry per module text shows the template lists every text once.
    EXPECT_EQ(block.entries, moduleTexts().size());

    TempDir dir;
    loadBlock(dir, block.bytes);
    for (const ModuleText& t : moduleTexts()) {
        // Empty texts and the direction entry are skipped, as their values were left unchanged
        // above.
        if (t.text.empty() || t.context == "LTR") continue;
        char out[1024];
        EXPECT_TRUE(translateText(t.text.c_str(), out, sizeof out,
                                  t.kind == MessageKind::String ? nullptr : t.context.c_str(), t.kind))
            << t.text;
        // Every lookup yields the changed value, so keys, escapes and line handling agree on both
        // sides.
        EXPECT_EQ(std::string(out), t.text + " [de]");
    }
    // The "LTR" value was left as it was, so the translation reads as left to right.
    EXPECT_FALSE(translationSaysRightToLeft());
    // Clears the table so later tests start without it.
    resetMessageTable();
}

TEST(ZampackMessages, GermanExampleIsCompleteAndClean) {
    std::string file = readSource("docs/messages-de.txt");
    ASSERT_FALSE(file.empty());
    MessageBlock block;
    std::string error;
    ASSERT_TRUE(buildMessageBlock(file, block, error)) << error;
    // Any warning at all fails the test, so the example must stay clean as texts change.
    for (const std::string& w : block.warnings) ADD_FAILURE() << w;
    EXPECT_EQ(block.entries, moduleTexts().size());

    TempDir dir;
    loadBlock(dir, block.bytes);
    char out[256];
    translateText("Close", out, sizeof out, nullptr, MessageKind::String);
    // Split into two literals because a hex escape would otherwise swallow the following 'e',
    // which is also a hex digit.
    EXPECT_STREQ(out, "Schlie\xDF" "en");  // stored in Windows-1252
    translateText("Install", out, sizeof out, "STARTDLG", MessageKind::Dialog);
    EXPECT_STREQ(out, "Installieren");
    resetMessageTable();
}

TEST(ZampackMessages, WarnsWhereTheModuleReadsALineOtherwise) {
    // Keys are taken from the module's own list; the dereference assumes these texts are present.
    const std::string close = findText(MessageKind::String, "", "Close")->key;
    const std::string extracting = findText(MessageKind::String, "", "Extracting %s")->key;
    // The empty STARTDLG text is the entry that carries the dialog's size factors.
    const std::string size = findText(MessageKind::Dialog, "STARTDLG", "")->key;
    struct Case {
        const char* what;
        std::string line;
        const char* warning;  // part of the warning; "" for none
    } cases[] = {
        {"a good entry", close + "=\"Zu\"", ""},
        {"a comment", "; anything \"at all\"", ""},
        {"a blank line", "   ", ""},
        {"upper-case key", "2896871A=\"x\"", "lower-case"},
        {"prose", "Close means Schliessen", "neither an entry nor a comment"},
        {"unknown key", "00000000=\"x\"", "no text of this module"},
        {"no closing quote", close + "=\"Zu", "no closing quote"},
        {"too long", close + "=\"" + std::string(300, 'x') + "\"", "the module takes 255"},
        {"a conversion lost", extracting + "=\"Entpacke\"", "conversions differ"},
        {"a conversion added", close + "=\"%s\"", "conversions differ"},
        {"size factors", size + "=\"120*110\"", ""},
        {"bad size factors", size + "=\"wide\"", "size factors"},
    };
    // Each case is a one-line file that must still build, since warnings never refuse a file; it
    // gives either no warning or exactly one.
    for (const Case& c : cases) {
        MessageBlock block;
        std::string error;
        ASSERT_TRUE(buildMessageBlock(c.line + "\n", block, error)) << c.what;
        if (c.warning[0] == 0) {
            EXPECT_TRUE(block.warnings.empty()) << c.what << ": " << block.warnings.front();
        } else {
            ASSERT_EQ(block.warnings.size(), 1u) << c.what;
            EXPECT_NE(block.warnings[0].find(c.warning), std::string::npos) << c.what << ": " << block.warnings[0];
            // Every warning starts with the line it refers to.
            EXPECT_EQ(block.warnings[0].compare(0, 7, "line 1:"), 0) << block.warnings[0];
        }
    }
    MessageBlock twice;
    std::string error;
    ASSERT_TRUE(buildMessageBlock(close + "=\"a\"\r\n" + close + "=\"b\"\r\n", twice, error));
    ASSERT_EQ(twice.warnings.size(), 1u);
    EXPECT_NE(twice.warnings[0].find("line 2: " + close + " came before"), std::string::npos);
}

TEST(ZampackMessages, RefusesBlocksTheModuleCannotRead) {
    MessageBlock block;
    std::string error;
    // A NUL byte anywhere refuses the whole input.
    EXPECT_FALSE(buildMessageBlock(std::string("x\0y", 3), block, error));
    EXPECT_NE(error.find("NUL"), std::string::npos);
    // An input exactly kMessageBlockLimit bytes long is already refused, and the error gives
    // 65536.
    EXPECT_FALSE(buildMessageBlock(std::string(kMessageBlockLimit, ';'), block, error));
    EXPECT_NE(error.find("65536"), std::string::npos);
    // A first line with the marker is taken as the block's own.
    ASSERT_TRUE(buildMessageBlock(std::string("**") + "*messages**\r\n; none\r\n", block, error));
    // When the input starts with the marker line, it is kept byte for byte and no second marker is
    // added.
    EXPECT_EQ(block.bytes, std::string("**") + "*messages**\r\n; none\r\n");
    EXPECT_TRUE(block.warnings.empty());
}

// The block goes between the module and the archive; the module finds it
// there, and the archive still starts right after it.
TEST(ZampackMessages, WriterPlacesTheBlockBetweenModuleAndArchive) {
    TempDir dir;
    std::string input = dir / "a.txt";
    ASSERT_TRUE(zptest::writeFile(input, "payload"));
    MessageBlock block;
    std::string error;
    // A block with one entry translating "Close" as "Zu".
    ASSERT_TRUE(buildMessageBlock(findText(MessageKind::String, "", "Close")->key + "=\"Zu\"\n", block, error));

    struct Case {
        const char* what;
        std::string module;
        const char* failure;  // part of the error; nullptr when accepted
    } cases[] = {
        {"a plain module", std::string(5000, 'M'), nullptr},
        {"a module that holds a block", std::string(100, 'M') + block.bytes, "already holds a translation block"},
        {"a module that holds a signature start", std::string(100, 'M') + "Zam!\x1A\x07" + "x",
         "start of an archive signature"},
        {"a module past the searched area", std::string(size_t(kMessageMarkerLastStart) + 1, 'M'), "too long"},
        {"no room for the block", std::string(size_t(kMaxModuleSize) - 5, 'M'), "must start within"},
    };
    // Each case writes its own module and sets it with the block; refusals must leave no archive,
    // and accepted builds are checked for layout and lookup.
    for (const Case& c : cases) {
        std::string module = dir / "module.sfx";
        std::string archive = dir / "setup.exe";
        ASSERT_TRUE(zptest::writeFile(module, c.module));
        WriteSettings settings;
        settings.sfxModule = module;
        settings.messageBlock = block.bytes;
        std::string buildError;
        bool built = zptest::buildArchive({input}, settings, archive, &buildError);
        if (c.failure != nullptr) {
            EXPECT_FALSE(built) << c.what;
            EXPECT_NE(buildError.find(c.failure), std::string::npos) << c.what << ": " << buildError;
            // A refused build leaves no archive file behind.
            EXPECT_FALSE(zptest::exists(archive)) << c.what;
            continue;
        }
        ASSERT_TRUE(built) << c.what << ": " << buildError;
        zptest::Bytes file = zptest::readFile(archive);
        // The block sits directly after the module bytes.
        EXPECT_EQ(std::string(file.begin() + c.module.size(), file.begin() + c.module.size() + block.bytes.size()),
                  block.bytes);
        bool ok = false;
        // Walking from the end of the block must succeed, so the archive starts right after it.
        std::vector<zptest::Block> blocks = zptest::walkArchive(file, c.module.size() + block.bytes.size(), ok);
        EXPECT_TRUE(ok) << c.what;
        resetProcessState();
        resetMessageTable();
        // The module's own reader must find the block inside the finished archive.
        loadMessageTable(archive.c_str());
        char out[256];
        translateText("Close", out, sizeof out, nullptr, MessageKind::String);
        EXPECT_STREQ(out, "Zu") << c.what;
        resetMessageTable();
        // Removed so the next refused case's existence check cannot see this case's output.
        std::remove(archive.c_str());
    }
    // Without a module the block has no place.
    WriteSettings plain;
    // No sfxModule is set here, so the block has nowhere to go and the error points to --sfx.
    plain.messageBlock = block.bytes;
    std::string plainError;
    EXPECT_FALSE(zptest::buildArchive({input}, plain, dir / "plain.zam", &plainError));
    EXPECT_NE(plainError.find("--sfx"), std::string::npos) << plainError;
}
