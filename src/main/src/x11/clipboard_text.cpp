#include "qrv/clipboard_text.hpp"

#include <algorithm>

namespace qrv {

namespace {

constexpr char replacement[3] = {char(0xEF), char(0xBF), char(0xBD)};

} // namespace

bool ClipboardText::add(const uint8_t* bytes, size_t count, bool latin1) {
    if (latin1 && length_ != 0) bad_sequence();
    for (size_t i = 0; i < count && text_.size() <= max_; ++i) {
        const uint8_t b = bytes[i];
        if (!latin1) {
            decode(b);
        } else if (b >= 0x80) {
            const char pair[2] = {char(0xC0 | b >> 6), char(0x80 | (b & 0x3F))};
            put(pair, 2);
        } else if (b != 0) {
            put(reinterpret_cast<const char*>(&b), 1);
        }
    }
    return text_.size() <= max_;
}

bool ClipboardText::finish() {
    if (length_ != 0) bad_sequence();
    return text_.size() <= max_;
}

std::string ClipboardText::take() {
    if (text_.size() > max_) {
        // What it holds is whole characters: the cut goes at the start of one.
        size_t end = max_;
        while (end > 0 && (uint8_t(text_[end]) & 0xC0) == 0x80) --end;
        text_.resize(end);
    }
    length_ = 0;
    return std::move(text_);
}

// A lead byte sets how many bytes follow and the range of the first (no
// overlong forms, surrogates or code points past U+10FFFF); a bad sequence is
// replaced as far as it went, and the byte that broke it starts afresh.
void ClipboardText::decode(uint8_t b) {
    if (length_ == 0) {
        start(b);
        return;
    }
    if (b < lower_ || b > upper_) {
        bad_sequence();
        start(b);
        return;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    pending_[length_++] = char(b);
    if (length_ == needed_) {
        put(pending_.data(), length_);
        length_ = 0;
    }
}

void ClipboardText::start(uint8_t b) {
    if (b < 0x80) {
        if (b != 0) put(reinterpret_cast<const char*>(&b), 1);
        return;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed_ = 3;
        if (b == 0xE0) lower_ = 0xA0;
        if (b == 0xED) upper_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed_ = 4;
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;
    } else {
        put(replacement, 3);
        return;
    }
    pending_[0] = char(b);
    length_ = 1;
}

void ClipboardText::bad_sequence() {
    length_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
    put(replacement, 3);
}

// Grows by doubling but never past the limit and the one character that
// crosses it. A string's own growth doubles whatever is asked past its room
// (a reserve of the limit would take twice it), so the larger string is made
// to measure and the text moved into it.
void ClipboardText::put(const char* bytes, size_t count) {
    const size_t needed = text_.size() + count;
    if (needed > text_.capacity()) {
        std::string larger;
        larger.reserve(std::max(needed, std::min(std::max<size_t>(text_.capacity() * 2, 256), max_ + 4)));
        larger.append(text_);
        text_.swap(larger);
    }
    text_.append(bytes, count);
}

} // namespace qrv
