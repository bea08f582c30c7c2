// The text of a clipboard owner's answer as it comes: what it holds never
// takes much more room than its limit, however the text comes, and of a
// larger text it gives the whole characters within the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qrv/clipboard_text.hpp"

namespace {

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
        for (size_t sent = 0; sent < c.bytes && fits; sent += c.piece) {
            fits = text.add(piece.data(), std::min(c.piece, c.bytes - sent), false);
        }
        EXPECT_FALSE(fits && text.finish());
        EXPECT_LE(text.capacity(), limit + 4);
        EXPECT_EQ(text.take(), std::string(limit, 'x'));
    }
}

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
    owned.resize(limit, 'x');
    qrv::ClipboardText text(limit);
    // Pieces of 7 bytes split most characters.
    for (size_t at = 0; at < owned.size(); at += 7) {
        ASSERT_TRUE(text.add(reinterpret_cast<const uint8_t*>(owned.data()) + at, std::min<size_t>(7, owned.size() - at),
                             false));
    }
    ASSERT_TRUE(text.finish());
    EXPECT_LE(text.capacity(), limit + 4);
    EXPECT_EQ(text.take(), owned);
}

} // namespace
