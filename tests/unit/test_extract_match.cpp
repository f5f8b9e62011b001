// Which archived names a run extracts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/block_format.h"
#include "extract/extractor.h"
#include "text/char_conv.h"

// matchFile returns the 1-based position of the first mask in fileMasks that matches, or 0 when an
// exclude mask matches, when the name is one of the module's own temporary names, or when no mask
// matches. It sets exact only for a mask without wildcards.
TEST(ExtractMatch, MasksExclusionsAndExactNames) {
    // Set up once, before any name is compared.
    buildLeadByteTable();
    ExtractSettings settings;
    settings.fileMasks.add("docs\\*.txt");
    settings.fileMasks.add("*");
    settings.excludeMasks.add("*.tmp");
    EntryHead head;
    resetEntryHead(head);
    struct Case {
        std::string name;
        int32_t position;
        bool exact;
    } cases[] = {
        {"docs\\a.txt", 1, false},
        {"docs\\a.bin", 2, false},
        {"other.tmp", 0, false},
        {"__zam_temp", 0, false},  // the module's own temporary names
        {std::string(1023, 'n'), 2, false},
    };
    for (const Case& c : cases) {
        // The 1023-character name plus its terminator fills 1024 bytes of head.name.
        std::strcpy(head.name, c.name.c_str());
        // Starts as true, so a wildcard match has to clear it.
        bool exact = true;
        EXPECT_EQ(matchFile(settings, head, &exact), c.position) << c.name;
        if (c.position) EXPECT_EQ(exact, c.exact) << c.name;
    }
    ExtractSettings one;
    one.fileMasks.add("Readme.TXT");
    std::strcpy(head.name, "readme.txt");
    // Starts as false here, so a case-insensitive match on a mask with no wildcards has to set it.
    bool exact = false;
    EXPECT_EQ(matchFile(one, head, &exact), 1);
    EXPECT_TRUE(exact);
}
