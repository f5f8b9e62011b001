/*
 * Runs one pass of the setup script: each line is read, looked up as a command, and skipped unless
 * it acts in this pass. A line that is not skipped is then expanded and split into parameters, and
 * runCommand dispatches it. Simple commands set options or gScript directly; dialogs, files and
 * programs go through the host.
 */
#include "script/setup_script.h"

#include <cstring>

#include "common/process_state.h"
#include "files/path_names.h"
#include "script/script_line.h"
#include "script/script_state.h"
#include "script/text_block.h"
#include "text/char_conv.h"

namespace {

const size_t kFolderSize = 1024;
const size_t kQuestionLimit = 2048;

// The pieces of one pass over the script. Large buffers: kept off the
// stack of the dialog procedures that run the passes.
struct PassContext {
    ScriptHost& host;
    const ScriptOptions& options;
    ScriptPass pass;
    ScriptLine line;
    ScriptParameters parameters;
    char question[kScriptTextSize];
    char title[kScriptTextSize];
};

void appendText(HeapText& text, const char* position, const ScriptLine& line) {
    HeapText added = {};
    if (line.hasEquals)
        setHeapText(added, line.value, std::strlen(line.value));
    else
        readTextBlock(position, added);
    // A separator goes in only when text already holds something, so the first Text command adds
    // no leading '<br>' and later ones are joined by it.
    if (text.text != nullptr) appendHeapText(text, "<br>", 4);
    appendHeapText(text, added.text, added.length);
    freeHeapText(added);
}

void setPath(PassContext& c) {
    // A destination folder in the options wins: the Path command is then ignored entirely and
    // scriptPath is left unchanged.
    if (c.options.destinationFolder != nullptr && c.options.destinationFolder[0] != 0) return;
    char programFiles[kFolderSize];
    if (!c.host.programFilesFolder(programFiles, sizeof programFiles)) programFiles[0] = 0;
    char folder[kFolderSize];
    if (!scriptDestination(c.line.value, programFiles, folder)) return;
    copyLimited(gScript.scriptPath, folder, sizeof gScript.scriptPath);
    // scriptPath keeps the script's folder before recallPath may replace folder with a remembered
    // one; both are passed to showDestination.
    if (gScript.savePathEnabled) c.host.recallPath(folder);
    c.host.showDestination(folder, gScript.scriptPath);
}

void setSilent(PassContext& c) {
    int& mode = c.options.silentMode;
    // A silent mode of 1, once set, is never changed by the script.
    if (mode == 1) return;
    char first = c.line.value[0];
    // A leading digit gives its value directly, so '0' gives 0; anything else, an empty value
    // included, gives 2.
    mode = first >= '0' && first <= '9' ? first - '0' : 2;
}

void setOverwrite(PassContext& c) {
    // An empty value counts as '1'; any other first character leaves both flags as they were.
    switch (c.line.value[0]) {
    case 0:
    case '1':
        c.options.overwriteAll = true;
        c.options.skipAllExisting = false;
        break;
    case '0':
        c.options.overwriteAll = false;
        c.options.skipAllExisting = false;
        break;
    case '2':
        c.options.overwriteAll = false;
        c.options.skipAllExisting = true;
        break;
    default:
        break;
    }
}

// False when the user declined: the run stops and the pass with it.
bool tempMode(PassContext& c) {
    // In the options pass TempMode only forces silent mode 2 when none was chosen and marks the
    // mode active; the folder and the question come in the later pass.
    if (c.pass == OptionsPass) {
        if (c.options.silentMode == 0) c.options.silentMode = 2;
        gScript.tempModeActive = true;
        return true;
    }
    c.host.chooseTempFolder();
    // The folder is chosen even when no question is asked: an empty value or the silent switch
    // accepts without asking.
    if (c.line.value[0] == 0 || c.options.silentSwitch) return true;
    tempModeQuestion(c.line.value, c.parameters, c.question, c.title);
    if (c.host.askYesNo(c.question, c.title)) return true;
    // Declining stops the whole run and records that the temporary folder must not be removed at
    // the end.
    gScript.tempModeDeclined = true;
    gProcess.runState = StopRequested;
    c.host.endStartDialog();
    return false;
}

// One line that is a command of this pass. False ends the pass.
bool runCommand(PassContext& c, ScriptCommand command, const char* next) {
    switch (command) {
    case TextCommand:
        appendText(gScript.introText, next, c.line);
        break;
    case TitleCommand:
        c.host.setTitle(c.line.value);
        break;
    case PathCommand:
        setPath(c);
        break;
    case SilentCommand:
        setSilent(c);
        break;
    case OverwriteCommand:
        setOverwrite(c);
        break;
    case SetupCommand:
    case PresetupCommand:
        c.host.runProgram(c.line.value, command == PresetupCommand);
        break;
    case TempModeCommand:
        return tempMode(c);
    case LicenseCommand:
        if (c.line.value[0] != 0) c.host.setTitle(c.line.value);
        readTextBlock(next, gScript.licenseText);
        break;
    case ShortcutCommand:
        c.host.createShortcut(c.parameters);
        break;
    case DeleteCommand:
        c.host.deleteMatches(c.line.value);
        break;
    case SavePathCommand:
        gScript.savePathEnabled = true;
        break;
    case NoCommand:
        break;
    }
    return true;
}

}  // namespace

void runSetupScript(ScriptHost& host, const ScriptOptions& options, const char* scriptText, ScriptPass pass) {
    if (scriptText == nullptr) return;
    PassContext* c = new PassContext{host, options, pass, {}, {}, {}, {}};
    const char* position = scriptText;
    for (const char* next; (next = readScriptLine(position, true, c->line)) != nullptr; position = next) {
        ScriptCommand command = findScriptCommand(c->line.key);
        // Unknown keys and commands of other passes are skipped before expansion, so their values
        // are never expanded or split.
        if (command == NoCommand || !commandActsIn(command, pass)) continue;
        expandScriptValue(c->line.value);
        splitParameters(c->line.value, c->parameters);
        if (!runCommand(*c, command, next)) break;
    }
    delete c;
}

bool scriptDestination(const char* value, const char* programFiles, char* out) {
    const char* rest = value[0] == '"' ? value + 1 : value;
    size_t restLength = std::strlen(rest);
    // The length check comes before any copy, so an overlong rest leaves out untouched and the
    // caller does nothing.
    if (restLength >= kFolderSize) return false;
    out[0] = 0;
    if (rest[0] == '.' && rest[1] == '\\') {
        copyLimited(out, rest + 2, kFolderSize);
    } else if (rest[0] == '\\' || (rest[0] != 0 && rest[1] == ':')) {
        copyLimited(out, rest, kFolderSize);
    } else {
        copyLimited(out, programFiles, kFolderSize);
        size_t length = std::strlen(out);
        // A backslash joins base and rest unless the base already ends with one, so C:\Programs
        // and App give C:\Programs\App.
        if (length > 0 && *pointToLastChar(out) != '\\' && length + 1 < kFolderSize) {
            out[length++] = '\\';
            out[length] = 0;
        }
        // If base and rest together would not fit, only the base remains in out.
        if (length + restLength < kFolderSize - 1) std::memcpy(out + length, rest, restLength + 1);
    }
    char* last = pointToLastChar(out);
    if (*last == '"') *last = 0;
    return true;
}

void tempModeQuestion(const char* value, const ScriptParameters& parameters, char* question, char* title) {
    question[0] = title[0] = 0;
    // The '@' form is tried only when the value has no comma: 'Extract?@Title' gives question
    // 'Extract?' and title 'Title'; a trailing '@' falls back to the parameters.
    const char* at = std::strchr(value, ',') == nullptr ? findChar(value, '@') : nullptr;
    if (at != nullptr && at[1] != 0) {
        size_t length = static_cast<size_t>(at - value);
        std::memcpy(question, value, length);
        question[length] = 0;
        copyLimited(title, at + 1, kScriptTextSize);
    } else {
        copyLimited(question, parameters.item[0], kScriptTextSize);
        copyLimited(title, parameters.item[1], kScriptTextSize);
    }
    unescapeMessage(question);
    if (std::strlen(question) > kQuestionLimit) question[kQuestionLimit] = 0;
}

void unescapeMessage(char* text) {
    char* out = text;
    for (const char* p = text; *p != 0;) {
        // Writing through out never overtakes reading, because each escape shrinks two characters
        // to one.
        if (p[0] == '\\' && p[1] == 'n') {
            *out++ = '\n';
            p += 2;
        } else if (p[0] == '\\' && p[1] == '\\') {
            *out++ = '\\';
            p += 2;
        } else {
            // Copies up to the position nextChar gives, so a character that nextChar treats as
            // several bytes is never split or read as an escape.
            const char* after = nextChar(p);
            while (p < after) *out++ = *p++;
        }
    }
    *out = 0;
}
