/*
 * Builds, once and in a fixed order, the list of every replaceable module text with its key:
 * string-table texts first, then each dialog's empty size-factor entry followed by that dialog's
 * texts, then the reading-direction entry. findModuleText searches that list, and
 * messageKeyTemplate walks the same list to print a commented template whose sections follow its
 * order.
 */
#include "message_keys.h"

#include <cstdio>

#include "common/user_interface.h"

namespace zampack {

namespace {

struct DialogText {
    const char* dialog;
    const char* text;
};

// Filled from dialog_texts.inc through the KX_DIALOG_TEXT macro, with one {dialog, text} pair per
// use, in the order of that file.
const DialogText kDialogTexts[] = {
#define KX_DIALOG_TEXT(dialog, text) {dialog, text},
#include "dialog_texts.inc"
#undef KX_DIALOG_TEXT
};

ModuleText make(MessageKind kind, const std::string& context, const std::string& text, int id) {
    ModuleText t{kind, context, text, id, ""};
    char key[9];
    // String-table keys are computed without a context, so they depend on kind and text only;
    // dialog keys also take the dialog name.
    messageKey(kind, kind == MessageKind::String ? nullptr : context.c_str(), text.c_str(), key);
    t.key = key;
    return t;
}

std::vector<ModuleText> collect() {
    std::vector<ModuleText> all;
    size_t count = 0;
    const BuiltinText* strings = builtinTexts(count);
    for (size_t i = 0; i < count; i++) all.push_back(make(MessageKind::String, "", strings[i].text, strings[i].id));
    std::string dialog;
    for (const DialogText& d : kDialogTexts) {
        // A size entry is added each time the dialog name changes, so the table must list each
        // dialog's texts together; a dialog listed in two places would get two size entries.
        if (dialog != d.dialog) {
            dialog = d.dialog;
            // The empty text of a dialog carries its size factors.
            all.push_back(make(MessageKind::Dialog, dialog, "", 0));
        }
        all.push_back(make(MessageKind::Dialog, dialog, d.text, 0));
    }
    all.push_back(make(MessageKind::Dialog, "LTR", "LTR", 0));
    return all;
}

}  // namespace

const std::vector<ModuleText>& moduleTexts() {
    // Built on first use; a function-local static is initialised once, even when several threads
    // call this.
    static const std::vector<ModuleText> texts = collect();
    return texts;
}

// Linear search that returns the first text with the key.
const ModuleText* findModuleText(const std::string& key) {
    for (const ModuleText& t : moduleTexts())
        if (t.key == key) return &t;
    return nullptr;
}

std::string escapeMessageText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

std::string messageKeyTemplate() {
    std::string out =
        "; Texts of the Kestrix SFX module, for a translation.\n"
        "; Each entry is KEY=\"text\": write the translation between the quotes and\n"
        "; keep the KEY. Entries left out stay English. Escapes: \\n (line break),\n"
        "; \\t, \\\" and \\\\. Keep every %s of a message; lines that are not entries\n"
        "; are ignored (start comments with ';'). The file is read as UTF-8 and\n"
        "; stored in the Windows ANSI code page (Windows-1252); a file that is not\n"
        "; UTF-8 is stored as it is.\n"
        ";   zampack --messages FILE --sfx kestrix.sfx setup.exe FILES...\n";
    std::string dialog;
    bool messagesHeaded = false;
    for (const ModuleText& t : moduleTexts()) {
        if (t.kind == MessageKind::String) {
            if (!messagesHeaded) out += "\n; Messages (string table)\n";
            messagesHeaded = true;
            out += t.key + "=\"" + escapeMessageText(t.text) + "\"\n";
            continue;
        }
        // Checked before the dialog heading so that the direction entry never opens a "Dialog LTR"
        // section.
        if (t.context == "LTR") {
            out += "\n; Reading direction of every dialog: \"RTL\" lays them out right-to-left.\n";
            out += t.key + "=\"LTR\"\n";
            continue;
        }
        if (t.context != dialog) {
            dialog = t.context;
            out += "\n; Dialog " + dialog + "\n";
        }
        // The size entry gets "100*100", the value the block checker accepts as no scaling,
        // instead of the empty English text.
        if (t.text.empty()) {
            out += "; size of the dialog and its controls in percent, width*height, e.g. \"120*110\"\n";
            out += t.key + "=\"100*100\"\n";
        } else {
            out += t.key + "=\"" + escapeMessageText(t.text) + "\"\n";
        }
    }
    return out;
}

}  // namespace zampack
