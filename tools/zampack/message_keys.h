// Every English text of the module that a translation block can replace,
// with its key: the string table (resources/strings.def) and the dialog
// titles and control texts of the resource script (a table generated from
// resources/module.rc at build time), plus each dialog's size factors and
// the reading direction. `zampack --message-keys` prints them as a template
// that a translator edits.
#pragma once
#include <string>
#include <vector>

#include "archive/message_block.h"

namespace zampack {

struct ModuleText {
    MessageKind kind;
    std::string context;  // dialog name; empty for string-table texts
    std::string text;     // English
    int id;               // string-table id, 0 for dialog texts
    std::string key;
};

const std::vector<ModuleText>& moduleTexts();
// The entry of a key, nullptr when the module has no such text.
const ModuleText* findModuleText(const std::string& key);

// text with the block's escapes (\\ \" \r \n \t) where it needs them.
std::string escapeMessageText(const std::string& text);

// The template printed by --message-keys: comments and one entry per text,
// each with the English text as its value.
std::string messageKeyTemplate();

}  // namespace zampack
