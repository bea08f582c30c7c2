// What keys type with no input method: a key's own text, or, through the
// compose sequences of the user's locale (dead keys, the Compose key), the
// text a sequence makes, as Xlib's own input method makes it from the same
// Compose files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace qrv {

class ComposedKeys {
public:
    // The compose table of the locale the environment names (LC_ALL,
    // LC_CTYPE, then LANG; "C" when none), loaded at the first press.
    ComposedKeys();
    // A table given as a Compose file's text (tests).
    explicit ComposedKeys(std::string_view compose_file);
    ~ComposedKeys();
    ComposedKeys(const ComposedKeys&) = delete;
    ComposedKeys& operator=(const ComposedKeys&) = delete;

    // The text a press of `keysym` types: `own_text` (what the key types by
    // itself, "" for none) outside a sequence, nothing inside one or for the
    // key that breaks one off (Xlib's input method drops it too), the
    // sequence's text at its end. Modifiers leave a sequence as it is.
    std::string press(uint32_t keysym, const std::string& own_text);
    // A sequence is under way (a dead key waits for its letter).
    bool composing() const;
    // Forgets a sequence under way.
    void reset();

private:
    bool load();

    std::string compose_file_;
    bool from_file_ = false;
    bool tried_ = false;
    xkb_context* context_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* state_ = nullptr;
};

} // namespace qrv
