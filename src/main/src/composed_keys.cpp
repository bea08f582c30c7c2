/*
 * Turns key presses into typed text with libxkbcommon's compose sequences, so that a dead key
 * followed by a letter gives an accented one. The first press loads the table, and each press then
 * feeds one key symbol to a shared state that remembers the unfinished sequence. If loading fails,
 * every key types its own text.
 */
#include "qrv/composed_keys.hpp"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>

namespace qrv {

namespace {

// The locale the user's programs run in, as setlocale(LC_CTYPE, "") would
// find it.
std::string environment_locale() {
    // LC_ALL overrides LC_CTYPE, which overrides LANG; an empty value counts as unset.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

} // namespace

ComposedKeys::ComposedKeys() = default;

// compose_file is the text of a Compose file, not a path.
ComposedKeys::ComposedKeys(std::string_view compose_file) : compose_file_(compose_file), from_file_(true) {}

// The unref functions accept null, so this also holds when nothing was loaded or loading stopped
// halfway.
ComposedKeys::~ComposedKeys() {
    xkb_compose_state_unref(state_);
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
}

bool ComposedKeys::load() {
    // Loading is tried once; a failure is remembered, so later presses neither repeat the work nor
    // the message.
    if (tried_) return state_ != nullptr;
    tried_ = true;
    context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (context_ == nullptr) return false;
    const std::string locale = environment_locale();
    if (from_file_) {
        table_ = xkb_compose_table_new_from_buffer(context_, compose_file_.data(), compose_file_.size(), "C",
                                                   XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
    } else {
        table_ = xkb_compose_table_new_from_locale(context_, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        // A locale the Compose files do not know composes as "C" does.
        if (table_ == nullptr) table_ = xkb_compose_table_new_from_locale(context_, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    if (table_ == nullptr) {
        std::fprintf(stderr, "[keys] No compose sequences for the locale %s: keys typed ahead type no accents.\n",
                     locale.c_str());
        return false;
    }
    state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
    return state_ != nullptr;
}

// Returns the text to type now. A dead acute returns nothing and a following e returns "é"; a key
// outside any sequence returns own_text.
std::string ComposedKeys::press(uint32_t keysym, const std::string& own_text) {
    if (!load()) return own_text;
    // Modifier keys such as Shift are ignored by the feed and leave a started sequence as it was.
    if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return own_text;
    switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_NOTHING: return own_text;
    case XKB_COMPOSE_COMPOSING: return {};
    case XKB_COMPOSE_COMPOSED: {
        char text[64] = {};
        const int size = xkb_compose_state_get_utf8(state_, text, sizeof text);
        std::string out;
        // The size returned is the full length without the terminator, even when the text was cut,
        // so 64 or more means that it did not fit.
        if (size > 0 && size < int(sizeof text)) {
            out.assign(text, size_t(size));
        } else {
            // A sequence that makes a key symbol and no text of its own.
            char utf8[8] = {};
            const int n = xkb_keysym_to_utf8(xkb_compose_state_get_one_sym(state_), utf8, sizeof utf8);
            // Here the count includes the terminator: 3 stands for a two-byte character.
            if (n > 1) out.assign(utf8, size_t(n - 1));
        }
        // Done after the result is read, because the reset discards it.
        xkb_compose_state_reset(state_);
        // Control characters type nothing, as with a key's own text.
        if (!out.empty() && (static_cast<unsigned char>(out[0]) < 0x20 || out[0] == 0x7f)) return {};
        return out;
    }
    // The key that breaks a sequence is swallowed along with it.
    case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(state_); return {};
    }
    return own_text;
}

// Does not load the table, so it is false until the first press.
bool ComposedKeys::composing() const {
    return state_ != nullptr && xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING;
}

void ComposedKeys::reset() {
    if (state_ != nullptr) xkb_compose_state_reset(state_);
}

} // namespace qrv
