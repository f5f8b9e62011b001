// Turns a translator's file into the translation block that zampack places
// between the module and the archive, and says where the module would read
// a line differently from what its writer meant: no entry, a key the module
// does not have, a text cut or refused by the module.
#pragma once
#include <string>
#include <vector>

namespace zampack {

struct MessageBlock {
    std::string bytes;                  // marker line and the entries, ANSI
    std::vector<std::string> warnings;  // "line N: ..." for the translator
    size_t entries = 0;                 // entries with a key of the module
};

// fileBytes: the file as read (UTF-8 is converted to Windows-1252; other
// bytes are kept as they are). A first line holding the marker is allowed.
// Fails, with the reason in error, when the block would hold a NUL byte or
// be longer than the module reads.
bool buildMessageBlock(const std::string& fileBytes, MessageBlock& block, std::string& error);

}  // namespace zampack
