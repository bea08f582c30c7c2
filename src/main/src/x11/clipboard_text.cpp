#include "qrv/clipboard_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <optional>

namespace qrv {

namespace {

constexpr char replacement[3] = {char(0xEF), char(0xBF), char(0xBD)};

// The code point at `at`, which moves past it; -1 for a byte that starts no
// whole character (no overlong forms, surrogates or code points past
// U+10FFFF), which alone is passed.
int32_t next_code_point(const std::string& text, size_t& at) {
    const auto b = uint8_t(text[at]);
    if (b < 0x80) {
        ++at;
        return b;
    }
    size_t length = 0;
    uint8_t lower = 0x80, upper = 0xBF;
    int32_t code = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
    } else {
        ++at;
        return -1;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = at + k < text.size() ? uint8_t(text[at + k]) : uint8_t(0);
        if (next < lower || next > upper) {
            ++at;
            return -1;
        }
        lower = 0x80;
        upper = 0xBF;
        code = code << 6 | (next & 0x3F);
    }
    at += length;
    return code;
}

// What STRING and COMPOUND_TEXT keep of a code point that is a control:
// tab and newline, a carriage return as a newline unless one follows it
// (`next`, the byte after it). 0: it goes; -1: not a control.
int32_t kept_control(int32_t code, const std::string& text, size_t next) {
    if (code == '\t' || code == '\n') return code;
    if (code == '\r') return next < text.size() && text[next] == '\n' ? 0 : '\n';
    if (code >= 0 && (code < 0x20 || (code >= 0x7F && code < 0xA0))) return 0;
    return -1;
}

// A registered set of COMPOUND_TEXT, as Xlib has them under a UTF-8 locale:
// its designation and the encoding iconv writes its characters in (an EUC
// for the sets of two bytes, given in GL).
struct CtSet {
    const char* iconv_name;
    const char* designation;
    bool two_bytes;
};
constexpr std::array<CtSet, 12> ct_sets = {{
    {"ISO-8859-2", "\x1b-B", false},
    {"ISO-8859-3", "\x1b-C", false},
    {"ISO-8859-4", "\x1b-D", false},
    {"ISO-8859-5", "\x1b-L", false},
    {"ISO-8859-7", "\x1b-F", false},
    {"ISO-8859-9", "\x1b-M", false},
    {"ISO-8859-13", "\x1b-Y", false},
    {"ISO-8859-14", "\x1b-_", false},
    {"ISO-8859-15", "\x1b-b", false},
    {"EUC-JP", "\x1b$(B", true},  // JIS X 0208
    {"EUC-KR", "\x1b$(C", true},  // KS C 5601
    {"EUC-CN", "\x1b$(A", true},  // GB 2312
}};
constexpr size_t iso8859_7 = 4;

// The sets' converters, opened as a character first needs them.
class CtConverters {
public:
    CtConverters() { opened_.fill(std::nullopt); }
    ~CtConverters() {
        for (const auto& cd : opened_) {
            if (cd && *cd != iconv_t(-1)) iconv_close(*cd);
        }
    }
    CtConverters(const CtConverters&) = delete;
    CtConverters& operator=(const CtConverters&) = delete;

    // The character `utf8` in set `index` (in GL for the sets of two
    // bytes, GR for the others); empty when the set lacks it.
    std::string in_set(size_t index, const std::string& utf8) {
        if (!opened_[index]) opened_[index] = iconv_open(ct_sets[index].iconv_name, "UTF-8");
        const iconv_t cd = *opened_[index];
        if (cd == iconv_t(-1)) return {};
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char out[8];
        char* in = const_cast<char*>(utf8.data());
        size_t in_left = utf8.size(), out_left = sizeof out;
        char* end = out;
        if (iconv(cd, &in, &in_left, &end, &out_left) == size_t(-1) || in_left != 0) return {};
        const std::string bytes(out, size_t(end - out));
        const auto high = [](char c) { return uint8_t(c) >= 0xA1 && uint8_t(c) <= 0xFE; };
        if (ct_sets[index].two_bytes) {
            // An EUC's other sets (JIS X 0212, the katakana) come after a
            // byte of their own.
            if (bytes.size() != 2 || !high(bytes[0]) || !high(bytes[1])) return {};
            return {char(bytes[0] & 0x7F), char(bytes[1] & 0x7F)};
        }
        if (bytes.size() != 1 || uint8_t(bytes[0]) < 0xA0) return {};
        // X's ISO 8859-7 is that of 1987, without the euro, drachma and
        // ypogegrammeni of 2003.
        if (index == iso8859_7 && (uint8_t(bytes[0]) == 0xA4 || uint8_t(bytes[0]) == 0xA5 ||
                                   uint8_t(bytes[0]) == 0xAA)) {
            return {};
        }
        return bytes;
    }

private:
    std::array<std::optional<iconv_t>, ct_sets.size()> opened_;
};

} // namespace

std::string latin1_string(const std::string& utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const int32_t code = next_code_point(utf8, at);
        const int32_t control = kept_control(code, utf8, at);
        if (control > 0) {
            out += char(control);
        } else if (control < 0) {
            out += code >= 0 && code <= 0xFF ? char(code) : '?';
        }
    }
    return out;
}

std::string compound_text(const std::string& utf8) {
    CtConverters converters;
    std::string out;
    // Where GL and GR stand: -1 for the first state (ASCII, Latin-1's upper
    // half), else the index of the set designated there (ct_sets.size() for
    // the katakana in GR).
    int gl = -1, gr = -1;
    bool in_utf8 = false;
    const auto leave_utf8 = [&] {
        if (in_utf8) out += "\x1b%@";
        in_utf8 = false;
    };
    const auto into_gl = [&](int set) {
        if (gl == set) return;
        out += set < 0 ? "\x1b(B" : ct_sets[size_t(set)].designation;
        gl = set;
    };
    const auto into_gr = [&](int set) {
        if (gr == set) return;
        out += set < 0 ? "\x1b-A" : size_t(set) == ct_sets.size() ? "\x1b)I" : ct_sets[size_t(set)].designation;
        gr = set;
    };
    for (size_t at = 0; at < utf8.size();) {
        const size_t start = at;
        const int32_t code = next_code_point(utf8, at);
        const int32_t control = kept_control(code, utf8, at);
        if (control >= 0) {
            if (control == 0) continue;
            leave_utf8();
            out += char(control);
            continue;
        }
        if (code >= 0 && code < 0x80) {
            leave_utf8();
            into_gl(-1);
            out += char(code);
            continue;
        }
        if (code >= 0xA0 && code <= 0xFF) {
            leave_utf8();
            into_gr(-1);
            out += char(code);
            continue;
        }
        if (code >= 0xFF61 && code <= 0xFF9F) {  // JIS X 0201's katakana, half width
            leave_utf8();
            into_gr(int(ct_sets.size()));
            out += char(0xA1 + (code - 0xFF61));
            continue;
        }
        const std::string character = code >= 0 ? utf8.substr(start, at - start) : std::string(replacement, 3);
        bool placed = false;
        for (size_t set = 0; set < ct_sets.size() && code >= 0 && !placed; ++set) {
            const std::string bytes = converters.in_set(set, character);
            if (bytes.empty()) continue;
            leave_utf8();
            if (ct_sets[set].two_bytes) {
                into_gl(int(set));
            } else {
                into_gr(int(set));
            }
            out += bytes;
            placed = true;
        }
        if (placed) continue;
        if (!in_utf8) out += "\x1b%G";
        in_utf8 = true;
        out += character;
    }
    leave_utf8();
    return out;
}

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
