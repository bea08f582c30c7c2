// The text of a clipboard owner's answer as it comes: what it holds never
// takes much more room than its limit, however the text comes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qrv/clipboard_text.hpp"

namespace {

TEST(ClipboardText, ATextOverTheLimitIsRefusedWithoutTakingTwiceItsRoom) {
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
