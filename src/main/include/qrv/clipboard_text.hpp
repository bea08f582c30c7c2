// The text of a clipboard owner's answer as it comes, for the clipboard
// reader (clipboard.hpp), and the program's copy in the older encodings
// other programs may ask it for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qrv {

// An owner's bytes as valid UTF-8, taken a piece at a time (a character may
// be split between pieces): each bad sequence becomes U+FFFD, NUL bytes go,
// STRING is Latin-1. It stops at the limit rather than hold more: what it
// holds never costs much more than the limit, and of a larger text it gives
// the start.
class ClipboardText {
public:
    explicit ClipboardText(size_t max_bytes) : max_(max_bytes) {}

    // False once the text is larger than the limit.
    bool add(const uint8_t* bytes, size_t count, bool latin1);
    // False when the cut-off character at the end made it too large.
    bool finish();
    size_t size() const { return text_.size(); }
    // The room the text has taken, for tests.
    size_t capacity() const { return text_.capacity(); }
    // The text; of one larger than the limit, the whole characters within it.
    std::string take();

private:
    void decode(uint8_t b);
    void start(uint8_t b);
    void bad_sequence();
    void put(const char* bytes, size_t count);

    size_t max_;
    std::string text_;
    std::array<char, 4> pending_{};
    size_t length_ = 0, needed_ = 0;
    uint8_t lower_ = 0x80, upper_ = 0xBF;
};

// The program's copy (UTF-8) as STRING: Latin-1, whose controls ICCCM
// limits to tab and newline. A character Latin-1 lacks, or a byte that is
// not UTF-8, becomes '?'; a carriage return becomes a newline (one before a
// newline goes); other controls go.
std::string latin1_string(const std::string& utf8);

// The same as COMPOUND_TEXT, the controls alike: Latin-1 in the encoding's
// first state (ASCII, and Latin-1's upper half), other characters in the
// registered sets Xlib uses under a UTF-8 locale, in its order (the upper
// halves of ISO 8859-2, 3, 4, 5, 7 as of 1987, 9, 13, 14, 15; JIS X 0208,
// KS C 5601, GB 2312; the katakana of JIS X 0201), so a requestor in a
// locale of one of them reads them; the rest, and U+FFFD for a byte that is
// not UTF-8, in UTF-8 segments.
std::string compound_text(const std::string& utf8);

} // namespace qrv
