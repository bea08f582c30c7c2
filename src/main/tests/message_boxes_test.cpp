// How an error box's text is fitted to the box's width and height (where the
// box lies on a real screen: tests/display/message_box_display_test.cpp).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qrv/message_boxes.hpp"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t code_points(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

TEST(ErrorBoxText, WrapsAtSpacesCutsLongWordsAndKeepsItsOwnBreaks) {
    struct Case {
        const char* what;
        const char* text;
        size_t columns;
        const char* expected;
    };
    const Case cases[] = {
        {"short text as it is", "Settings not saved.", 20, "Settings not saved."},
        {"exactly the width", "abcd efgh", 9, "abcd efgh"},
        {"wrapped at the last space that fits", "one two three four", 9, "one two\nthree\nfour"},
        {"own breaks and empty lines kept", "first line\n\nsecond", 20, "first line\n\nsecond"},
        {"runs of spaces fold", "a   b", 5, "a b"},
        {"a path cut after its folders' slashes", "/home/user/.local/share/mods", 12,
         "/home/user/\n.local/\nshare/mods"},
        {"a word without a slash cut at the width", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"code points, not bytes, are counted", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 5,
         "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9"},
        {"a cut never splits a character", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"empty text", "", 10, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qrv::fit_box_text(c.text, c.columns, 100), c.expected) << c.what;
    }
}

// The folder opener's message, the widest the program shows, with a long
// data folder: no line wider than the box allows, no word lost.
TEST(ErrorBoxText, TheFolderOpenersMessageFitsTheBoxWhole) {
    const std::string text =
        "The mods folder could not be opened: xdg-open ended with status 3 (no program to open folders was "
        "found).\n\nIt is here, to open by hand:\n/home/someone/.local/share/Brawlcrest64Varelle/a-rather-long-"
        "folder-name-that-a-user-chose/mods";
    const std::string fitted = qrv::fit_box_text(text);
    std::string words, original;
    for (const std::string& line : lines_of(fitted)) {
        EXPECT_LE(code_points(line), qrv::box_columns) << line;
        words += line;
    }
    for (char c : text) {
        if (c != ' ' && c != '\n') original += c;
    }
    std::erase(words, ' ');
    EXPECT_EQ(words, original);
}

TEST(ErrorBoxText, LinesPastTheLimitAreCountedInTheLastOne) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "mod " + std::to_string(i) + " was refused\n";
    const std::vector<std::string> lines = lines_of(qrv::fit_box_text(text, 60, 20));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[18], "mod 19 was refused");
    // The text's closing line break adds no line.
    EXPECT_EQ(lines[19], "(11 more lines not shown)");
    EXPECT_EQ(lines_of(qrv::fit_box_text("a\nb\nc", 60, 3)).size(), 3u);
}

} // namespace
