// What keys type with no input method: a key's own text, or, through the
// compose sequences of the user's locale (dead keys, the Compose key), the
// text a sequence makes, as Xlib's own input method makes it from the same
// Compose files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrv {

// Whether `bytes` are UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// The locale Xlib has as SDL opens its input method (main thread): SDL sets
// the locale the environment names (setlocale(LC_ALL, "")) for the call and
// then puts the program's back, so with none that is installed (LANG unset,
// a locale the system lacks) Xlib has the program's, "C" unless it set one.
std::string xlib_locale();

// X's locale folders as Xlib has them, in the order it looks in them:
// XLOCALEDIR's (colon-separated) before the system's, the whole list cut to
// Xlib's 255 bytes (and 64 folders, where it is read).
std::string x_locale_path();

// The Compose file of `locale` that Xlib's own input method reads when the
// user has none: the locale's alias (locale.alias, the name as given, else
// with its codeset lower-cased and without '-') looked up in compose.dir,
// folder by folder of `x_locale_path` ("C" is iso8859-1/Compose); "" for
// none, also for a locale Xlib does not support (none in locale.dir), where
// it opens no input method.
std::string locale_compose_file(const std::string& locale,
                                const std::string& x_locale_path = "/usr/share/X11/locale");

// A Compose file and how Xlib reads it: its strings and those of the files
// it includes are in the character set of `locale`, whose own Compose file
// an include of "%L" names; "%H" is `home`, "%S" `x_locale_path` (the whole
// list, as Xlib puts it).
struct ComposeSource {
    std::string path;                 // the file (relative includes are read from the working folder, as Xlib's)
    std::optional<std::string> text;  // or its text, as given (tests)
    std::string locale = "C.UTF-8";
    std::string home;
    std::string x_locale_path = "/usr/share/X11/locale";
};

// What reading a table's files cost and left out (tests, the program's note).
struct ComposeReading {
    size_t sequences = 0;    // sequences the table has
    size_t bytes_read = 0;   // of Compose files, each include counted as often as it was read
    bool cut_short = false;  // past the bounds: the rest was left out
    // Files Xlib's own input method must not read: it would never finish
    // them (a pipe, a device other than the null one, includes past the
    // bounds of bytes or files, which it reads on for hours or for good).
    bool kept_from_xlib = false;
};

class ComposedKeys {
public:
    // The Compose file Xlib's own input method reads, loaded at the first
    // press: XCOMPOSEFILE, else ~/.XCompose, else that of xlib_locale(),
    // under x_locale_path(). Files kept from Xlib give no sequences (as
    // Xlib, which is given none: XlibComposeGuard).
    ComposedKeys();
    // A table given as a Compose file's text in a UTF-8 locale (tests).
    explicit ComposedKeys(std::string_view compose_file);
    explicit ComposedKeys(ComposeSource source);
    ~ComposedKeys();
    ComposedKeys(const ComposedKeys&) = delete;
    ComposedKeys& operator=(const ComposedKeys&) = delete;

    // The text a press of `keysym` types: `own_text` (what the key types by
    // itself, "" for none) outside a sequence, nothing inside one or for the
    // key that breaks one off (Xlib's input method drops it too), the
    // sequence's text at its end. `keysym` is the key's symbol under the
    // layout and modifiers (XLookupString's), `modifiers` the X state the
    // key was pressed in, which a sequence's keys with modifiers match as
    // Xlib's do. A modifier's own key leaves a sequence as it is.
    std::string press(uint32_t keysym, const std::string& own_text, uint32_t modifiers = 0);
    // The last press broke a sequence off (a key the sequence has no way on
    // with, BackSpace, Escape, Tab and Return among them): as in Xlib's input
    // method that is all it did.
    bool broke_off() const { return broke_off_; }
    // A sequence is under way (a dead key waits for its letter).
    bool composing() const { return node_ != 0; }
    // Forgets a sequence under way.
    void reset() { node_ = 0; }
    // The table, read now if not yet.
    const ComposeReading& reading();

    struct Table;

private:
    bool load();

    ComposeSource source_;
    bool from_environment_ = false;
    bool tried_ = false;
    bool broke_off_ = false;
    std::unique_ptr<Table> table_;
    uint32_t node_ = 0;  // where the sequence under way is in the table (0: none under way)
};

// The program's own (main thread): the Compose file Xlib's own input method
// reads (ComposedKeys()), which keys typed ahead and those SDL's input
// context lets through compose with.
ComposedKeys& program_composed_keys();

// While it lives, around SDL's opening of its input method (main thread):
// Compose files Xlib's own input method would never finish reading are
// kept from it (XCOMPOSEFILE names none meanwhile, and is put back after),
// so the start goes on with no compose sequences, which `keys` then has too
// and stderr says once. Other files reach Xlib as they are.
class XlibComposeGuard {
public:
    explicit XlibComposeGuard(ComposedKeys& keys);
    ~XlibComposeGuard();
    XlibComposeGuard(const XlibComposeGuard&) = delete;
    XlibComposeGuard& operator=(const XlibComposeGuard&) = delete;

private:
    bool kept_ = false;
    std::optional<std::string> named_;  // XCOMPOSEFILE as it was
};

} // namespace qrv
