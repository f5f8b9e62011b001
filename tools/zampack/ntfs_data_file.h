// Security descriptors and alternate data streams that zampack stores after
// an item as "ACL" and "STM" sub-blocks, read from a description file
// (--ntfs-data FILE). One line each, fields separated by tabs:
//   stream <TAB> ITEM <TAB> :NAME <TAB> CONTENT_FILE
//   acl    <TAB> ITEM <TAB> HEX
// ITEM is the item's name in the archive ('/' or '\' between parts); NAME
// the stream's name in UTF-8; CONTENT_FILE the file whose bytes the stream
// gets (relative names from the description file's folder); HEX a
// self-relative security descriptor in hexadecimal digits. Empty lines and
// lines starting with '#' are comments.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "head_writer.h"

namespace zampack {

struct NtfsSubBlock {
    bool security = false;  // "ACL"; else "STM"
    Bytes streamName;       // UTF-16LE, beginning with ':' (streams only)
    Bytes data;             // descriptor or stream content
};

// Sub-blocks by the item's archive name ('\' between parts), in file order.
using NtfsData = std::map<std::string, std::vector<NtfsSubBlock>>;

// Fails with "line N: reason" in error: an unknown kind, a missing field, a
// stream name without ':' or not UTF-8, an unreadable content file, a
// descriptor that is not valid hexadecimal or not self-relative with every
// part inside it, a second descriptor for one item, data of 4 GiB or more.
bool parseNtfsData(const std::string& text, const std::string& folder, NtfsData& out, std::string& error);

}  // namespace zampack
