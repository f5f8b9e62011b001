// The information window's backlog: the pieces it hands to the window must
// rebuild exactly the lines logged, in order, with normal lines joined and
// every error line alone (its style differs), and nothing left after taking.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/log_backlog.h"

namespace {

using Piece = std::pair<bool, std::string>;

// Collects every piece that take() hands out as an (isError, text) pair, copying each text into a
// std::string inside the callback so the pairs outlive the take.
std::vector<Piece> takeAll(LogBacklog& backlog) {
    std::vector<Piece> pieces;
    backlog.take([&pieces](bool isError, const char* text) { pieces.emplace_back(isError, text); });
    return pieces;
}

// Each case logs its lines into a fresh backlog, takes once and compares the pieces. In the last
// case the two empty normal lines join into "\r\n\r\n", while the empty error line stays a piece
// of its own with no line break.
TEST(LogBacklog, PiecesOfLoggedLines) {
    struct Case {
        const char* what;
        std::vector<Piece> logged;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"nothing logged", {}, {}},
        {"normal lines join, each with its line break",
         {{false, "Extracting a"}, {false, "Extracting b"}, {false, "Extracting c"}},
         {{false, "Extracting a\r\nExtracting b\r\nExtracting c\r\n"}}},
        {"an error line splits the normal ones and keeps its place",
         {{false, "Extracting a"}, {true, "CRC failed in a"}, {false, "Extracting b"}},
         {{false, "Extracting a\r\n"}, {true, "CRC failed in a"}, {false, "Extracting b\r\n"}}},
        {"error lines in a row stay apart",
         {{true, "first"}, {true, "second"}},
         {{true, "first"}, {true, "second"}}},
        {"empty lines are lines",
         {{false, ""}, {false, ""}, {true, ""}, {false, "x"}},
         {{false, "\r\n\r\n"}, {true, ""}, {false, "x\r\n"}}},
    };
    for (const Case& c : cases) {
        LogBacklog backlog;
        for (const Piece& line : c.logged) backlog.add(line.first, line.second.c_str());
        EXPECT_EQ(takeAll(backlog), c.pieces) << c.what;
        // After a take the backlog must report empty, so no line can be handed out twice.
        EXPECT_TRUE(backlog.empty()) << c.what;
    }
}

TEST(LogBacklog, LinesAfterATakeOrAClearStartAfresh) {
    LogBacklog backlog;
    backlog.add(false, "before");
    // A take whose callback discards everything still empties the backlog, so "before" never shows
    // up in the next piece.
    backlog.take([](bool, const char*) {});
    backlog.add(false, "after");
    EXPECT_EQ(takeAll(backlog), (std::vector<Piece>{{false, "after\r\n"}}));

    // A cleared normal piece must not be continued by the next line.
    backlog.add(false, "dropped");
    backlog.clear();
    // Clearing must also bring the byte count back to zero, not only drop the lines.
    EXPECT_EQ(backlog.bytes(), 0u);
    // An error comes first after the clear, so the check also shows that "next" opens a fresh
    // normal piece instead of reviving "dropped".
    backlog.add(true, "error");
    backlog.add(false, "next");
    EXPECT_EQ(takeAll(backlog), (std::vector<Piece>{{true, "error"}, {false, "next\r\n"}}));
}

// Every line is "Extracting folder\" (18 characters), then i % 1023 letters, then i's digits, so
// the longest is 18 + 1022 + 4 = 1044 characters.
TEST(LogBacklog, ManyLongLinesComeBackWhole) {
    LogBacklog backlog;
    std::string expected;
    for (int i = 0; i < 5000; i++) {
        std::string line = "Extracting folder\\" + std::string(size_t(i % 1023), 'n') + std::to_string(i);
        backlog.add(false, line.c_str());
        expected += line + "\r\n";
    }
    // The test only asks that bytes() covers the joined text with its line breaks; it may report
    // more.
    EXPECT_GE(backlog.bytes(), expected.size());
    // All 5000 lines come back as one normal piece, however long the joined text grows.
    EXPECT_EQ(takeAll(backlog), (std::vector<Piece>{{false, expected}}));
}

}  // namespace
