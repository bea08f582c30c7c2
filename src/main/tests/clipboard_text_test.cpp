// The text of a clipboard owner's answer as it comes: what it holds never
// takes much more room than its limit, however the text comes, and of a
// larger text it gives the whole characters within the limit. And the
// program's copy as STRING and COMPOUND_TEXT, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qrv/clipboard_text.hpp"

namespace {

// The limit is 16 MiB. In chunks of 256 KiB, 64 fill it exactly and the 65th brings the one byte
// over; in pieces of 1,000,003 bytes the 17th crosses it.
TEST(ClipboardText, ATextOverTheLimitStopsThereWithoutTakingTwiceItsRoom) {
    constexpr size_t limit = 16 << 20;
    struct Case {
        const char* how;
        size_t piece;  // the bytes of each add
        size_t bytes;  // the text's
    };
    for (const Case c : {Case{"one byte over, in one piece", limit + 1, limit + 1},
                         Case{"one byte over, in 256 KiB chunks", 256 << 10, limit + 1},
                         Case{"much larger, in odd pieces", 1000003, 3 * limit}}) {
        SCOPED_TRACE(c.how);
        qrv::ClipboardText text(limit);
        const std::vector<uint8_t> piece(c.piece, 'x');
        bool fits = true;
        // Stops at the first piece refused, so the much larger text is not sent to its end.
        for (size_t sent = 0; sent < c.bytes && fits; sent += c.piece) {
            // The last piece is cut to what is left of the text.
            fits = text.add(piece.data(), std::min(c.piece, c.bytes - sent), false);
        }
        // Either add() or finish() may be the one to say the text is too long; finish() is asked
        // only if every piece was taken.
        EXPECT_FALSE(fits && text.finish());
        // Four bytes over the limit, one UTF-8 character at its longest, are all the slack
        // allowed; a buffer grown by doubling could go far past that.
        EXPECT_LE(text.capacity(), limit + 4);
        EXPECT_EQ(text.take(), std::string(limit, 'x'));
    }
}

// Lengths count as UTF-8, after conversion: the Latin-1 byte E9 becomes two bytes, so 9 + 2 = 11
// is over 10, and a bad byte becomes the three of U+FFFD, 9 + 3 = 12. The "y" after a character
// that did not fit is dropped too, though it would fit by itself: what is kept is an unbroken
// start of the text.
TEST(ClipboardText, OfATextOverTheLimitTheWholeCharactersWithinItAreKept) {
    constexpr size_t limit = 10;
    struct Case {
        const char* what;
        std::string bytes;
        bool latin1;
        std::string kept;
    };
    const std::string nine(9, 'x');
    for (const Case& c : {
             Case{"a character of two bytes across the limit", nine + "\xC3\xA9" "y", false, nine},
             Case{"one of four bytes across it", "xxxxxxxx" "\xF0\x9F\x98\x80", false, "xxxxxxxx"},
             Case{"one of four bytes ending at it", "xxxxxx" "\xF0\x9F\x98\x80" "y", false,
                  "xxxxxx" "\xF0\x9F\x98\x80"},
             Case{"a bad sequence across it, replaced", nine + "\xFF" "y", false, nine},
             Case{"Latin-1 made two bytes across it", nine + "\xE9" "y", true, nine},
         }) {
        SCOPED_TRACE(c.what);
        qrv::ClipboardText text(limit);
        const bool fits = text.add(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.latin1);
        EXPECT_FALSE(fits && text.finish());
        EXPECT_EQ(text.take(), c.kept);
    }
}

TEST(ClipboardText, ATextOfTheLimitFitsInItsRoomSplitCharactersAndAll) {
    constexpr size_t limit = 1 << 20;
    std::string owned;
    while (owned.size() + 4 <= limit) owned += "\xF0\x9F\x98\x80";  // 😀
    // Pads a limit that is no multiple of 4. At 1 << 20 the 262,144 characters fill it already.
    owned.resize(limit, 'x');
    qrv::ClipboardText text(limit);
    // Pieces of 7 bytes split most characters.
    for (size_t at = 0; at < owned.size(); at += 7) {
        // The first piece ends three bytes into the second character, so add() has to keep an
        // unfinished character until the next piece and still take a text of exactly the limit.
        ASSERT_TRUE(text.add(reinterpret_cast<const uint8_t*>(owned.data()) + at, std::min<size_t>(7, owned.size() - at),
                             false));
    }
    ASSERT_TRUE(text.finish());
    EXPECT_LE(text.capacity(), limit + 4);
    EXPECT_EQ(text.take(), owned);
}

struct Encoded {
    const char* what;
    // A text with a NUL in it needs its length given, as a plain literal would end there.
    std::string utf8;
    // A character outside Latin-1 becomes one "?", whatever its length in UTF-8.
    std::string string;         // as STRING
    // Escape sequences choose the set the bytes after them are read in: ESC - F puts Greek in the
    // right half, where the omega is D9. A set stays chosen until another takes its place, so a
    // later Latin-1 letter needs ESC - A first.
    std::string compound_text;  // as COMPOUND_TEXT
};

// The COMPOUND_TEXT is what Xlib's own converter makes of the same text
// under a UTF-8 locale, but for the controls.
const Encoded encoded[] = {
    {"Latin-1: the same bytes in both", "copi\xC3\xA9 \xC3\xBF", "copi\xE9 \xFF", "copi\xE9 \xFF"},
    {"tab and newline kept, a carriage return made a newline", "a\tb\r\nc\rd\ne", "a\tb\nc\nd\ne",
     "a\tb\nc\nd\ne"},
    {"other controls, NUL, DEL and C1 among them, gone", std::string("a\x01" "b\0c\x7F" "d\xC2\x85" "e", 10),
     "abcde", "abcde"},
    {"Greek and the euro: a set each, ASCII kept in GL", "\xCE\xA9 \xE2\x82\xAC", "? ?",
     "\x1B-F\xD9 \x1B-b\xA4"},
    {"Latin-1 after another set in GR designated again", "\xCE\xA9\xC3\xA9", "?\xE9", "\x1B-F\xD9\x1B-A\xE9"},
    {"Cyrillic and Latin-2", "\xD0\x96\xC5\x81", "??", "\x1B-L\xB6\x1B-B\xA3"},
    {"Korean in GL, two bytes a character", "\xED\x95\x9C\xEA\xB8\x80", "??", "\x1B$(CGQ1["},
    {"a kanji, then ASCII designated again", "\xE6\x97\xA5 a", "? a", "\x1B$(BF|\x1B(B a"},
    {"half-width katakana", "\xEF\xBD\xB1", "?", "\x1B)I\xB1"},
    {"in no set: a UTF-8 segment, Latin-1 in GR after it as before", "\xF0\x9F\x98\x80\xC3\xA9 a", "?\xE9 a",
     "\x1B%G\xF0\x9F\x98\x80\x1B%@\xE9 a"},
    {"Hebrew, in no set of those", "\xD7\x90\xD7\x91", "??", "\x1B%G\xD7\x90\xD7\x91\x1B%@"},
    {"a newline between segments ends each", "\xF0\x9F\x98\x80\n\xF0\x9F\x98\x80", "?\n?",
     "\x1B%G\xF0\x9F\x98\x80\x1B%@\n\x1B%G\xF0\x9F\x98\x80\x1B%@"},
    {"bytes that are not UTF-8", "a\xFF" "b\xC3", "a?b?",
     "a\x1B%G\xEF\xBF\xBD\x1B%@b\x1B%G\xEF\xBF\xBD\x1B%@"},
};

// Both are made from the same UTF-8, so each row also shows where the two differ: what STRING
// loses to "?", COMPOUND_TEXT keeps.
TEST(ClipboardText, TheProgramsCopyAsStringAndCompoundText) {
    for (const Encoded& c : encoded) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qrv::latin1_string(c.utf8), c.string);
        EXPECT_EQ(qrv::compound_text(c.utf8), c.compound_text);
    }
}

} // namespace
