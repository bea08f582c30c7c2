// How an error box's text is fitted to the box's width and height (where the
// box lies on a real screen: tests/display/message_box_display_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qrv/message_boxes.hpp"
#include "zarnetui/ui_events.hpp"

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

// Every character of `text` is in `fitted`, in order, once the line breaks
// the wrap added and the cut marks are taken out.
std::string unwrapped(const std::string& fitted) {
    std::string out;
    for (const std::string& line : lines_of(fitted)) {
        std::string piece = line;
        if (!piece.empty() && piece.back() == '\\') piece.pop_back();
        out += piece;
    }
    return out;
}

TEST(ErrorBoxText, WrapsAfterSpacesCutsLongWordsWithAMarkAndKeepsItsOwnBreaks) {
    struct Case {
        const char* what;
        const char* text;
        size_t columns;
        const char* expected;
        bool cut;
    };
    const Case cases[] = {
        {"short text as it is", "Settings not saved.", 20, "Settings not saved.", false},
        {"exactly the width", "abcd efgh", 9, "abcd efgh", false},
        {"wrapped after the last space that fits, the space kept", "one two three four", 9,
         "one two \nthree \nfour", false},
        {"own breaks and empty lines kept", "first line\n\nsecond", 20, "first line\n\nsecond", false},
        {"runs of spaces kept, at the end of the line when it wraps", "a   b  cdefg", 5, "a   b  \ncdefg", false},
        {"a path wrapped at a space keeps that space", "/home/me/with a space/mods", 14,
         "/home/me/with \na space/mods", false},
        {"a path cut after its folders' slashes, unmarked", "/home/user/.local/share/mods", 12,
         "/home/user/\n.local/\nshare/mods", false},
        {"a word without a slash cut and marked", "abcdefghij", 4, "abc\\\ndef\\\nghij", true},
        {"code points, not bytes, are counted", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 5,
         "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", false},
        {"a cut never splits a character", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\\\n\xC3\xA9\xC3\xA9", true},
        {"the narrowest width", "abc", 2, "a\\\nbc", true},
        {"empty text", "", 10, "", false},
    };
    for (const Case& c : cases) {
        const qrv::FittedBoxText fitted = qrv::fit_box_text(c.text, c.columns, 100);
        EXPECT_EQ(fitted.text, c.expected) << c.what;
        EXPECT_EQ(fitted.cut, c.cut) << c.what;
    }
}

// What users meet: a long fatal error or mod list, a data folder whose path
// has spaces, a folder name longer than the box. Nothing is lost or changed
// on screen but for the marked cuts, and a cut text says so.
TEST(ErrorBoxText, LongTextsKeepEveryCharacterAndSayWhereTheyAreCut) {
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += "Mod number " + std::to_string(i) + ": it needs a newer version\n";
    const std::string spaced = "The mods folder could not be opened: xdg-open ended with status 3.\n\nIt is here, to "
                               "open by hand:\n/home/some one/My Games/Brawlcrest 64 Varelle data/with a space/mods";
    const std::string long_name = "/home/someone/" + std::string(300, 'x') + "/mods";
    struct Case {
        const char* what;
        std::string text;
        size_t lines;   // of the fitted text
        bool cut;
        bool whole;     // every character kept
    };
    const Case cases[] = {
        {"40 lines", forty, qrv::box_lines, true, false},
        {"a path with spaces", spaced, 6, false, true},
        {"a 300-character folder name", long_name, 7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qrv::FittedBoxText fitted = qrv::fit_box_text(c.text);
        const std::vector<std::string> lines = lines_of(fitted.text);
        EXPECT_EQ(lines.size(), c.lines) << fitted.text;
        EXPECT_EQ(fitted.cut, c.cut);
        for (const std::string& line : lines) {
            std::string shown = line;
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            EXPECT_LE(code_points(shown), qrv::box_columns) << line;
        }
        std::string original = c.text;
        std::erase(original, '\n');
        if (c.whole) {
            EXPECT_EQ(unwrapped(fitted.text), original);
        }
    }
    // The 300 characters go over six lines, each but the last ending in the mark.
    const std::vector<std::string> lines = lines_of(qrv::fit_box_text(long_name).text);
    EXPECT_EQ(lines[0], "/home/someone/");
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), '\\') << i;
    EXPECT_EQ(lines.back(), "xxxxx/mods");
    // The 40 lines: 19 of them and the count of the rest.
    const std::vector<std::string> kept = lines_of(qrv::fit_box_text(forty).text);
    EXPECT_EQ(kept[18], "Mod number 19: it needs a newer version");
    EXPECT_EQ(kept[19], "(21 more lines not shown)");
}

TEST(ErrorBoxText, AWidthWithNoRoomForACharacterAndItsMarkIsRefused) {
    for (size_t columns : {size_t(0), size_t(1)}) {
        EXPECT_THROW(qrv::fit_box_text("some text", columns), std::invalid_argument) << columns;
        EXPECT_THROW(qrv::fit_box_text("", columns), std::invalid_argument) << columns;
    }
}

// The folder opener's message, the widest the program shows, with a long
// data folder: no line wider than the box allows, no character lost.
TEST(ErrorBoxText, TheFolderOpenersMessageFitsTheBoxWhole) {
    const std::string text =
        "The mods folder could not be opened: xdg-open ended with status 3 (no program to open folders was "
        "found).\n\nIt is here, to open by hand:\n/home/someone/.local/share/Brawlcrest64Varelle/a-rather-long-"
        "folder-name-that-a-user-chose/mods";
    const qrv::FittedBoxText fitted = qrv::fit_box_text(text);
    EXPECT_FALSE(fitted.cut);
    for (const std::string& line : lines_of(fitted.text)) {
        std::string shown = line;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        EXPECT_LE(code_points(shown), qrv::box_columns) << line;
    }
    std::string original = text;
    std::erase(original, '\n');
    EXPECT_EQ(unwrapped(fitted.text), original);
}

TEST(ErrorBoxText, LinesPastTheLimitAreCountedInTheLastOne) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "mod " + std::to_string(i) + " was refused\n";
    const qrv::FittedBoxText fitted = qrv::fit_box_text(text, 60, 20);
    const std::vector<std::string> lines = lines_of(fitted.text);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_TRUE(fitted.cut);
    EXPECT_EQ(lines[18], "mod 19 was refused");
    // The text's closing line break adds no line.
    EXPECT_EQ(lines[19], "(11 more lines not shown)");
    EXPECT_EQ(lines_of(qrv::fit_box_text("a\nb\nc", 60, 3).text).size(), 3u);
    EXPECT_FALSE(qrv::fit_box_text("a\nb\nc", 60, 3).cut);
}

// ---- showing a box (SDL's box replaced by a recorder) --------------------------

struct Shown {
    std::string text;
    bool parent = false;
    qrv::ErrorBoxTally tally;
};
std::vector<Shown> g_shown;
int g_shower_result = 0;

int record_box(const SDL_MessageBoxData* box, int* button) {
    g_shown.push_back({box->message, box->window != nullptr, qrv::error_box_tally()});
    *button = 0;
    return g_shower_result;
}

class ErrorBoxShown : public ::testing::Test {
protected:
    void SetUp() override {
        qrv::prepare_error_boxes();
        qrv::set_message_box_shower(record_box);
        g_shown.clear();
        g_shower_result = 0;
    }
    void TearDown() override {
        qrv::set_message_box_shower(nullptr);
        qrv::prepare_error_boxes();
    }
};

TEST_F(ErrorBoxShown, ACutTextIsWholeOnStandardErrorOnceAndAShownOneIsNot) {
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string text;
        int result;  // of the box
        bool on_standard_error;
    };
    const Case cases[] = {
        {"shown whole", "The mods folder could not be opened.", 0, false},
        {"the box failed", "The mods folder could not be opened.", -1, true},
        {"cut", forty, 0, true},
        {"cut, and the box failed", forty, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_shown.clear();
        g_shower_result = c.result;
        const qrv::ErrorBoxTally before = qrv::error_box_tally();
        testing::internal::CaptureStderr();
        qrv::show_error_box("Title", c.text.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, qrv::fit_box_text(c.text).text);
        EXPECT_FALSE(g_shown[0].parent);  // no window
        // Up while SDL's box waits; closed once it returned.
        EXPECT_EQ(g_shown[0].tally.up, before.up + 1);
        EXPECT_EQ(qrv::error_box_tally().up, before.up);
        EXPECT_EQ(qrv::error_box_tally().closed, before.closed + 1);
        EXPECT_EQ(err, c.on_standard_error ? "Title: " + c.text + "\n" : "") << err;
    }
}

SDL_Event key_event(Uint32 type, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = SDL_SCANCODE_DOWN;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// A box tells the UI's queue that it covers the window as it comes up, before
// SDL's box waits: a key the UI holds then repeats no more, after the box
// too, though nothing reached the window meanwhile; its release still passes.
TEST_F(ErrorBoxShown, ABoxCutsWhatTheUiHoldsAsItComesUp) {
    SDL_Event stale;
    while (zarnetui::try_deque_event(stale)) {
    }
    zarnetui::queue_event(key_event(SDL_KEYDOWN));
    qrv::set_message_box_shower([](const SDL_MessageBoxData*, int* button) {
        g_shown.push_back({"", false, qrv::error_box_tally()});
        *button = 0;
        return 0;
    });
    qrv::show_error_box("Title", "The mods folder could not be opened.");
    ASSERT_EQ(g_shown.size(), 1u);
    zarnetui::queue_event(key_event(SDL_KEYDOWN, true));
    zarnetui::queue_event(key_event(SDL_KEYUP));
    std::vector<Uint32> types;
    SDL_Event event;
    while (zarnetui::try_deque_event(event)) types.push_back(event.type);
    EXPECT_EQ(types, (std::vector<Uint32>{SDL_KEYDOWN, SDL_USEREVENT, SDL_KEYUP}));
}

TEST_F(ErrorBoxShown, AfterTheProgramsEndBoxesGoToStandardErrorUntilTheNextRun) {
    EXPECT_TRUE(qrv::end_error_boxes(std::chrono::milliseconds(0)));
    testing::internal::CaptureStderr();
    qrv::show_error_box("Title", "late");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: late\n");
    EXPECT_TRUE(g_shown.empty());
    qrv::prepare_error_boxes();
    qrv::show_error_box("Title", "next run");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "next run");
}

} // namespace
