/*
 * Converts a translator's text file to Windows-1252, drops a leading marker line and passes every
 * line to a Checker, which counts entries and adds warnings to the MessageBlock. The block's bytes
 * are the marker, CR LF, and the converted text as it is. Lines are split on LF and also on a lone
 * CR, and each piece is checked under the number of its LF line. A NUL byte or a block longer than
 * kMessageBlockLimit makes the build fail; anything the Checker finds is only a warning.
 */
#include "message_file.h"

#include <cstring>
#include <set>

#include "archive/message_block.h"
#include "message_keys.h"
#include "text_encoding.h"

namespace zampack {

namespace {

// Keys are lower case only; isAnyHexDigit also takes upper case so that a key written in capitals
// gets its own warning.
bool isKeyDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isAnyHexDigit(char c) { return isKeyDigit(c) || (c >= 'A' && c <= 'F'); }

std::string markerText() {
    uint8_t marker[kMessageMarkerSize];
    writeMessageMarker(marker);
    return std::string(reinterpret_cast<const char*>(marker), sizeof marker);
}

// The text between the opening quote and the last quote of a line, decoded,
// before the module's cut to 255 characters; closed is false without a
// closing quote.
std::string decodedValue(const std::string& line, bool& closed) {
    std::string value = line.substr(10);
    // decodeMessageBlock gets a NUL-terminated buffer but only the length before that NUL, and its
    // return value is the decoded length the string is cut to.
    value.push_back(0);
    size_t n = decodeMessageBlock(&value[0], value.size() - 1);
    value.resize(n);
    size_t quote = value.rfind('"');
    closed = quote != std::string::npos;
    return closed ? value.substr(0, quote) : value;
}

// Checks the lines of one block in turn. seen_ keeps the keys already taken so that a repeated key
// is reported, and block_.entries counts each first entry of a known key, even one that also draws
// warnings.
class Checker {
public:
    explicit Checker(MessageBlock& block) : block_(block) {}

    void line(size_t number, const std::string& text) {
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == ';' || text[start] == '#') return;
        // An entry starts at column 0 with eight key digits, '=' and '"', so an indented key fails
        // here.
        bool keyShape = text.size() >= 10 && text[8] == '=' && text[9] == '"';
        for (size_t i = 0; keyShape && i < 8; i++) keyShape = isKeyDigit(text[i]);
        if (!keyShape) {
            // Eight hex digits of either case at the start mark a near miss, such as
            // "0A1B2C3D=...", so the warning explains the key form.
            bool hexStart = text.size() >= 8;
            for (size_t i = 0; hexStart && i < 8; i++) hexStart = isAnyHexDigit(text[i]);
            warn(number, hexStart ? "not an entry: a key is eight lower-case hexadecimal digits, then =\""
                                  : "neither an entry nor a comment; the module ignores it");
            return;
        }
        std::string key = text.substr(0, 8);
        const ModuleText* english = findModuleText(key);
        if (english == nullptr) {
            warn(number, key + " is no text of this module");
            return;
        }
        if (!seen_.insert(key).second) {
            warn(number, key + " came before; the module uses the first entry");
            return;
        }
        block_.entries++;
        bool closed;
        std::string value = decodedValue(text, closed);
        if (!closed) warn(number, "the text has no closing quote");
        if (value.size() > kMessageTextLimit)
            warn(number, "the text is " + std::to_string(value.size()) + " characters; the module takes 255");
        // The cut comes before the conversion and size-factor checks, so they judge the text the
        // module keeps.
        if (value.size() > kMessageTextLimit) value.resize(kMessageTextLimit);
        if (english->kind == MessageKind::String && !sameConversions(english->text.c_str(), value.c_str()))
            warn(number, "the % conversions differ from the English text's; the module keeps \"" +
                             escapeMessageText(english->text) + "\"");
        // Only the empty-text dialog entry holds size factors; "100*100" is accepted without
        // scaling because it is the value the template writes.
        if (english->kind == MessageKind::Dialog && english->text.empty() &&
            !parseScaleFactors(value.c_str()).scaled() && value != "100*100")
            warn(number, "size factors are two numbers from 10 to 1000, as \"120*110\"; the size stays");
    }

private:
    void warn(size_t number, const std::string& what) {
        block_.warnings.push_back("line " + std::to_string(number) + ": " + what);
    }

    MessageBlock& block_;
    std::set<std::string> seen_;
};

}  // namespace

bool buildMessageBlock(const std::string& fileBytes, MessageBlock& block, std::string& error) {
    block = MessageBlock();
    size_t replaced = 0;
    std::string text = utf8ToWindows1252(fileBytes, &replaced);
    if (replaced != 0)
        block.warnings.push_back(std::to_string(replaced) +
                                 " characters have no Windows-1252 form and became '?'");
    const std::string marker = markerText();
    size_t lineNumber = 1;
    // The marker line is dropped so that it is not checked as an entry, and lineNumber starts at 2
    // so that warnings keep the numbers of the translator's file.
    if (text.compare(0, marker.size(), marker) == 0) {
        size_t end = text.find('\n');
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
        lineNumber = 2;
    }
    if (text.find('\0') != std::string::npos) {
        error = "the translation file holds a NUL byte, which ends the block for the module";
        return false;
    }
    Checker checker(block);
    for (size_t at = 0; at < text.size(); lineNumber++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // A CR alone separates entries for the module as well.
        for (size_t part = at; part <= end;) {
            // Example: "a\rb\r\n" gives the pieces "a", "b" and "" under one line number, and the
            // Checker treats the empty piece as a blank line.
            size_t cr = text.find('\r', part);
            if (cr == std::string::npos || cr > end) cr = end;
            checker.line(lineNumber, text.substr(part, cr - part));
            part = cr + 1;
        }
        at = end + 1;
    }
    // The marker goes back with CR LF whether or not the file had one, and the text follows as
    // converted, with comments and warned lines included.
    block.bytes = marker + "\r\n" + text;
    if (block.bytes.size() > kMessageBlockLimit) {
        error = "the translation block is " + std::to_string(block.bytes.size()) + " bytes; the module reads " +
                std::to_string(kMessageBlockLimit);
        return false;
    }
    return true;
}

}  // namespace zampack
