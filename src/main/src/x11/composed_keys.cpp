#include "qrv/composed_keys.hpp"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "zarnet/paths.hpp"

namespace qrv {

namespace {

// The locale setlocale(LC_CTYPE, "") names: LC_ALL, LC_CTYPE, then LANG.
std::string environment_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// The second word of the first line of `file` whose first word is `key`
// (forward) or the first word of the first whose second is `key`: the
// formats of locale.alias and compose.dir, the first word ending in a colon
// or not; "#" begins a comment.
std::string look_up(const std::string& file, const std::string& key, bool forward) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first, second;
        if (!(words >> first >> second)) continue;
        if (!first.empty() && first.back() == ':') first.pop_back();
        if (forward && first == key) return second;
        if (!forward && second == key) return first;
    }
    return {};
}

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The bytes of the string literal that begins at `open` (its quote), and
// where it ends (past its closing quote); npos when it never closes.
std::string literal_at(const std::string& line, size_t open, size_t& end) {
    std::string bytes;
    size_t i = open + 1;
    while (i < line.size() && line[i] != '"') {
        if (line[i] != '\\' || i + 1 == line.size()) {
            bytes += line[i++];
            continue;
        }
        const char next = line[i + 1];
        if (next >= '0' && next <= '7') {
            int value = 0, digits = 0;
            for (i += 1; digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i, ++digits) {
                value = value * 8 + (line[i] - '0');
            }
            bytes += static_cast<char>(value);
        } else if ((next == 'x' || next == 'X') && i + 2 < line.size() && is_hex_digit(line[i + 2])) {
            int value = 0, digits = 0;
            for (i += 2; digits < 2 && i < line.size() && is_hex_digit(line[i]); ++i, ++digits) {
                value = value * 16 + std::stoi(std::string(1, line[i]), nullptr, 16);
            }
            bytes += static_cast<char>(value);
        } else {
            bytes += next;
            i += 2;
        }
    }
    end = i < line.size() ? i + 1 : std::string::npos;
    return bytes;
}

// The Compose file's text with every string that is not UTF-8 left out (a
// locale of another character set: the C locale's file is in ISO 8859-1),
// which libxkbcommon refuses: such a sequence makes the key symbol it
// names, the same character for each of those files. A sequence left with
// no result goes.
std::string in_utf8(std::string_view text) {
    std::string out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const size_t keys_end = line.rfind('>', line.find('"'));
        const size_t colon = line.find(':', keys_end == std::string::npos ? 0 : keys_end);
        const size_t open = colon == std::string::npos ? std::string::npos : line.find('"', colon);
        size_t end = std::string::npos;
        if (line.rfind('<', 0) != 0 || open == std::string::npos || is_utf8(literal_at(line, open, end)) ||
            end == std::string::npos) {
            out += line;
            out += '\n';
            continue;
        }
        std::string rest = line.substr(end);
        const size_t comment = rest.find('#');
        const std::string symbol = rest.substr(0, comment);
        if (symbol.find_first_not_of(" \t") == std::string::npos) continue;
        out += line.substr(0, open) + rest + '\n';
    }
    return out;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool is_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t length = zarnet::utf8_sequence_length(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string xlib_locale() {
    if (locale_t named = newlocale(LC_ALL_MASK, "", locale_t(0))) {
        freelocale(named);
        return environment_locale();
    }
    const char* program = std::setlocale(LC_CTYPE, nullptr);
    return program != nullptr ? program : "C";
}

std::string locale_compose_file(const std::string& locale, const std::string& x_locale_folder) {
    std::string name = look_up(x_locale_folder + "/locale.alias", locale, true);
    if (name.empty()) name = locale;
    const std::string file = look_up(x_locale_folder + "/compose.dir", name, false);
    return file.empty() ? std::string() : x_locale_folder + "/" + file;
}

ComposedKeys::ComposedKeys() = default;

ComposedKeys::ComposedKeys(std::string_view compose_file) : compose_file_(compose_file), from_file_(true) {}

ComposedKeys::~ComposedKeys() {
    xkb_compose_state_unref(state_);
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
}

bool ComposedKeys::load() {
    if (tried_) return state_ != nullptr;
    tried_ = true;
    context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (context_ == nullptr) return false;
    const std::string locale = from_file_ ? std::string("C") : xlib_locale();
    std::string path;
    // The file's text is needed only while the table is built.
    std::string file = std::move(compose_file_);
    if (!from_file_) {
        // As Xlib chooses: the user's file when named or there, else the locale's.
        const char* named = std::getenv("XCOMPOSEFILE");
        const char* home = std::getenv("HOME");
        if (named != nullptr) {
            path = named;
        } else if (home != nullptr && ::access((std::string(home) + "/.XCompose").c_str(), R_OK) == 0) {
            path = std::string(home) + "/.XCompose";
        } else {
            path = locale_compose_file(locale);
        }
        file = file_text(path);
    }
    const std::string text = in_utf8(file);
    table_ = xkb_compose_table_new_from_buffer(context_, text.data(), text.size(), locale.c_str(),
                                               XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table_ == nullptr) {
        std::fprintf(stderr, "[keys] No compose sequences for the locale %s (%s): keys typed ahead type no accents.\n",
                     locale.c_str(), path.empty() ? "no Compose file" : path.c_str());
        return false;
    }
    state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
    return state_ != nullptr;
}

std::string ComposedKeys::press(uint32_t keysym, const std::string& own_text) {
    broke_off_ = false;
    if (!load()) return own_text;
    if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return own_text;
    switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_NOTHING: return own_text;
    case XKB_COMPOSE_COMPOSING: return {};
    case XKB_COMPOSE_COMPOSED: {
        // The size asked first: a sequence of the user's own may make a long text.
        const int size = xkb_compose_state_get_utf8(state_, nullptr, 0);
        std::string out;
        if (size > 0) {
            std::vector<char> text(size_t(size) + 1);
            xkb_compose_state_get_utf8(state_, text.data(), text.size());
            out.assign(text.data(), size_t(size));
        } else {
            // A sequence that makes a key symbol and no text of its own.
            char utf8[8] = {};
            const int n = xkb_keysym_to_utf8(xkb_compose_state_get_one_sym(state_), utf8, sizeof utf8);
            if (n > 1) out.assign(utf8, size_t(n - 1));
        }
        xkb_compose_state_reset(state_);
        // Control characters type nothing, as with a key's own text.
        if (!out.empty() && (static_cast<unsigned char>(out[0]) < 0x20 || out[0] == 0x7f)) return {};
        return out;
    }
    case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(state_);
        broke_off_ = true;
        return {};
    }
    return own_text;
}

bool ComposedKeys::composing() const {
    return state_ != nullptr && xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING;
}

void ComposedKeys::reset() {
    if (state_ != nullptr) xkb_compose_state_reset(state_);
}

} // namespace qrv
