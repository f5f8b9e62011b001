/*
 * Produces a per-line report of how the module will read a setup script. checkScript feeds each
 * line from readScriptLine to a Checker. The Checker labels the line, notes when it would be cut
 * or lose a character, and either explains a non-command or hands it to command_. command_
 * describes the value and warns when it will do nothing. When a text or license command takes a
 * block of following lines, the Checker records that range, so later lines are reported as block
 * text or flagged as also running as commands.
 */
#include "script_check.h"

#include <cstdio>
#include <cstring>

#include "script/heap_text.h"
#include "script/inside_path.h"
#include "script/script_keywords.h"
#include "script/script_line.h"
#include "script/script_parameters.h"
#include "script/setup_script.h"
#include "script/text_block.h"

namespace zampack {

namespace {

std::string quoted(const char* s) { return std::string("\"") + s + "\""; }

// Silent and Overwrite are reported as every pass without asking commandActsIn; other commands
// list, comma-separated, each pass commandActsIn accepts.
std::string passesOf(ScriptCommand command) {
    if (command == SilentCommand || command == OverwriteCommand) return "every pass";
    std::string out;
    for (int p = 0; p < kScriptPassCount; p++) {
        if (!commandActsIn(command, static_cast<ScriptPass>(p))) continue;
        if (!out.empty()) out += ", ";
        out += scriptPassName(static_cast<ScriptPass>(p));
    }
    return out;
}

// The key without blanks and tabs around it.
std::string trimmed(const char* key) {
    // Example: "  Path\t" gives "Path"; a key of only blanks and tabs gives an empty string.
    std::string s = key;
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

class Checker {
public:
    explicit Checker(ScriptReport& report) : report_(report) {}

    // position is the raw script at this line's start and next the raw text after it, which the
    // block reader is given.
    void line(int number, const char* position, const ScriptLine& l, const char* next) {
        prefix_ = "line " + std::to_string(number) + ": ";
        // Only the most recent block counts: blockEnd_ is the last line it covered.
        bool inBlock = number <= blockEnd_;
        ScriptCommand command = findScriptCommand(l.key);
        if (l.cut) warn("longer than 4095 characters: cut there, the rest is read as the next line");
        size_t length = std::strlen(l.text);
        // Looks at the raw characters right after the line's text: a CR followed by neither LF nor
        // the end of the script.
        if (!l.cut && position[length] == '\r' && position[length + 1] != '\n' && position[length + 1] != 0)
            warn("a CR without LF: the character after it is swallowed");

        if (command == NoCommand) {
            std::string bare = trimmed(l.key);
            ScriptCommand meant = findScriptCommand(bare.c_str());
            // Checked first, so a padded keyword is reported even inside a block or without '='.
            if (meant != NoCommand) {
                warn("key " + quoted(l.key) + " is no keyword because of the blanks around it (" +
                     scriptKeyword(meant) + " would be)");
            } else if (inBlock) {
                say("text of the block of line " + std::to_string(blockOwner_));
            } else if (l.hasEquals) {
                warn("unknown key " + quoted(l.key) + ": the line is ignored");
            } else {
                say("not a command (ignored)");
            }
            return;
        }
        if (inBlock) warn("this line of the block of line " + std::to_string(blockOwner_) + " also runs as a command");
        command_(number, command, l, next);
    }

private:
    void say(const std::string& s) { report_.text += prefix_ + s + "\n"; }
    void warn(const std::string& s) {
        report_.text += prefix_ + "warning: " + s + "\n";
        report_.warnings++;
    }

    void command_(int number, ScriptCommand command, const ScriptLine& l, const char* next) {
        std::string head = std::string(scriptKeyword(command)) + " (" + passesOf(command) + ")";
        const char* v = l.value;
        // A value with '%' can only be judged when run, so some checks below are skipped for it.
        std::string expands = std::strchr(v, '%') ? " (environment references are expanded when run)" : "";
        switch (command) {
        case TextCommand:
        case LicenseCommand:
            // Text with '=' is one inline line; Text without '=' and License always read a block
            // from the following lines.
            if (command == TextCommand && l.hasEquals) {
                say(head + ": text " + quoted(v) + expands);
                return;
            }
            {
                // The block is read only to count its lines, then freed.
                HeapText block = {};
                int lines = readTextBlock(next, block);
                freeHeapText(block);
                // A block of zero lines leaves the previous block range in place.
                if (lines > 0) {
                    blockOwner_ = number;
                    blockEnd_ = number + lines;
                }
                std::string title = command == LicenseCommand && v[0] ? "title " + quoted(v) + ", " : "";
                say(head + ": " + title + "text block of lines " + std::to_string(number + 1) + " to " +
                    std::to_string(number + lines));
            }
            return;
        case SilentCommand: {
            // The first character as a digit, else 2: "1x" gives 1, while "" and "x" give 2.
            int mode = v[0] >= '0' && v[0] <= '9' ? v[0] - '0' : 2;
            say(head + ": silent mode " + std::to_string(mode) + " (unless the command line gave -s)");
            return;
        }
        case OverwriteCommand:
            if (v[0] == 0 || v[0] == '1')
                say(head + ": existing files are replaced without asking");
            else if (v[0] == '0')
                say(head + ": the user is asked about each existing file");
            else if (v[0] == '2')
                say(head + ": existing files are kept");
            else
                warn(head + ": " + quoted(v) + " changes nothing (0, 1 or 2)");
            return;
        case PathCommand: {
            char folder[1024];
            // scriptDestination fills the 1024-byte folder and returns false when the result does
            // not fit.
            if (!scriptDestination(v, "<program files>", folder))
                warn(head + ": the folder is too long; the command does nothing");
            else
                say(head + ": destination " + quoted(folder) + expands + " (unless the command line gave -d)");
            return;
        }
        case TempModeCommand:
        case ShortcutCommand: {
            ScriptParameters p;
            splitParameters(v, p);
            std::string list;
            for (int i = 0; i < kScriptParameterCount; i++) list += (i ? ", " : "") + quoted(p.item[i]);
            say(head + ": value " + quoted(v) + expands + "; parameters " + list);
            // The third parameter is the shortcut's folder; an empty one is not checked.
            if (command == ShortcutCommand && p.item[2][0] != 0 && !staysInside(p.item[2]))
                warn("the shortcut's folder " + quoted(p.item[2]) + " leaves the menu or desktop folder: no shortcut is made");
            return;
        }
        case DeleteCommand:
            // Without '%' the name is checked now; with '%' it is only described.
            if (expands.empty() && !staysInside(v))
                warn(head + ": " + quoted(v) + " is not a name below the destination: nothing is deleted");
            else
                say(head + ": value " + quoted(v) + expands + (expands.empty() ? "" : ", which must give a name below the destination"));
            return;
        case SavePathCommand:
            say(head + ": the chosen destination is remembered per Path value");
            return;
        default:
            say(head + ": value " + quoted(v) + expands);
            return;
        }
    }

    ScriptReport& report_;
    std::string prefix_;
    int blockOwner_ = 0;
    int blockEnd_ = 0;
};

}  // namespace

ScriptReport checkScript(const std::string& script) {
    ScriptReport report;
    Checker checker(report);
    // static: one ScriptLine is reused for every line and every call.
    static ScriptLine line;
    int number = 0;
    const char* position = script.c_str();
    // readScriptLine returns the start of the next line, or null after the last; lines are
    // numbered from 1.
    for (const char* next; (next = readScriptLine(position, true, line)) != nullptr; position = next)
        checker.line(++number, position, line, next);
    return report;
}

}  // namespace zampack
