// What keys type with no input method: a key's own text, or, through the
// compose sequences of the user's locale (dead keys, the Compose key), the
// text a sequence makes, as Xlib's own input method makes it from the same
// Compose file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace qrv {

// Whether `bytes` are UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// The locale Xlib has as SDL opens its input method (main thread): SDL sets
// the locale the environment names (setlocale(LC_ALL, "")) for the call and
// then puts the program's back, so with none that is installed (LANG unset,
// a locale the system lacks) Xlib has the program's, "C" unless it set one.
std::string xlib_locale();

// The Compose file of `locale` that Xlib's own input method reads when the
// user has none: the locale's alias resolved and looked up in compose.dir
// under X's locale folder ("C" is iso8859-1/Compose); "" for none.
std::string locale_compose_file(const std::string& locale,
                                const std::string& x_locale_folder = "/usr/share/X11/locale");

class ComposedKeys {
public:
    // The Compose file Xlib's own input method reads, loaded at the first
    // press: XCOMPOSEFILE, else ~/.XCompose, else that of xlib_locale().
    ComposedKeys();
    // A table given as a Compose file's text (tests). A file's text need
    // not be UTF-8: that of a locale of another character set (C's is
    // ISO 8859-1) types the key symbol a sequence names, as its text is.
    explicit ComposedKeys(std::string_view compose_file);
    ~ComposedKeys();
    ComposedKeys(const ComposedKeys&) = delete;
    ComposedKeys& operator=(const ComposedKeys&) = delete;

    // The text a press of `keysym` types: `own_text` (what the key types by
    // itself, "" for none) outside a sequence, nothing inside one or for the
    // key that breaks one off (Xlib's input method drops it too), the
    // sequence's text at its end. Modifiers leave a sequence as it is.
    std::string press(uint32_t keysym, const std::string& own_text);
    // The last press broke a sequence off (a key the sequence has no way on
    // with, BackSpace, Escape, Tab and Return among them): as in Xlib's input
    // method that is all it did.
    bool broke_off() const { return broke_off_; }
    // A sequence is under way (a dead key waits for its letter).
    bool composing() const;
    // Forgets a sequence under way.
    void reset();

private:
    bool load();

    std::string compose_file_;
    bool from_file_ = false;
    bool tried_ = false;
    bool broke_off_ = false;
    xkb_context* context_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* state_ = nullptr;
};

} // namespace qrv
