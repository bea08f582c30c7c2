#include "qrv/composed_keys.hpp"

#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarnet/paths.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qrv {

// The sequences as a tree of keys, as Xlib's own input method keeps them:
// node 0 is where every sequence starts; a node with keys after it is
// inside a sequence whatever text a line gave it, one with none ends one.
// The ways on from a node with a key symbol are tried newest first (Xlib
// puts a new node first among its kind): the first whose modifiers the
// press has is taken.
struct ComposedKeys::Table {
    struct Way {
        uint32_t mask;  // the modifiers it looks at
        uint32_t held;  // those of them that must be held
        uint32_t node;
    };
    std::unordered_map<uint64_t, std::vector<Way>> next;  // (node << 32 | keysym) -> ways, oldest first
    std::vector<uint8_t> inner;                   // per node: keys go on from it
    std::vector<std::pair<uint32_t, uint32_t>> text;  // per node: its text in `texts` (offset, size)
    std::string texts;
    ComposeReading reading;

    Table() : inner(1, 0), text(1, {0, 0}) {}
    uint32_t after(uint32_t node, uint32_t keysym, uint32_t modifiers) const {
        const auto found = next.find(uint64_t(node) << 32 | keysym);
        if (found == next.end()) return 0;
        for (auto way = found->second.rbegin(); way != found->second.rend(); ++way) {
            if ((modifiers & way->mask) == way->held) return way->node;
        }
        return 0;
    }
};

namespace {

// Bounds of what one table reads (a hostile or broken file costs no more):
// the locale files Xlib has run to about half a MiB with their includes,
// and the sequences to some thousands of nodes.
constexpr size_t bytes_read_at_most = size_t(4) << 20;
constexpr size_t files_read_at_most = 1024;
constexpr size_t nodes_at_most = size_t(1) << 18;
// Xlib's own bounds: includes within includes, keys of a sequence (the
// tenth makes the line bad), bytes of a sequence's UTF-8 text (whole
// characters).
constexpr int include_depth = 100;
constexpr size_t sequence_keys = 9;
constexpr size_t text_bytes = 255;
// No key symbol's name is longer.
constexpr size_t name_bytes = 128;
// The modifiers "None" and "!" have Xlib look at: NumLock (Mod2), the
// logo keys (Mod4) and AltGr (Mod5) may be held or not.
constexpr uint32_t all_modifiers = ShiftMask | LockMask | ControlMask | Mod1Mask;
// X's locale folders: the system's comes last; Xlib keeps 255 bytes of the
// list and at most 64 folders of it.
const char* const system_x_locale_folder = "/usr/share/X11/locale";
constexpr size_t x_locale_path_bytes = 255;
constexpr size_t x_locale_folders_at_most = 64;

// The locale setlocale(LC_CTYPE, "") names: LC_ALL, LC_CTYPE, then LANG.
std::string environment_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// The two fields of a line of locale.alias, compose.dir or locale.dir as
// Xlib reads them: the first ends in a colon, the second follows, and
// nothing else is on the line. Xlib passes over every other line (those of
// the files' older form, with no colon, among them).
std::optional<std::pair<std::string, std::string>> fields_of(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t at = 0;
    while (at < line.size() && blank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') return std::nullopt;
    const size_t first = at;
    while (at < line.size() && line[at] != ':' && !blank(line[at])) ++at;
    if (at == line.size() || line[at] != ':' || at == first) return std::nullopt;
    std::pair<std::string, std::string> fields;
    fields.first = line.substr(first, at - first);
    ++at;
    while (at < line.size() && blank(line[at])) ++at;
    const size_t second = at;
    while (at < line.size() && !blank(line[at])) ++at;
    if (at == second) return std::nullopt;
    fields.second = line.substr(second, at - second);
    while (at < line.size() && blank(line[at])) ++at;
    if (at != line.size()) return std::nullopt;
    return fields;
}

// The second field of the first line of `file` whose first is `key`
// (forward: locale.alias), or the first of the first whose second is
// (compose.dir, locale.dir).
std::string look_up(const std::string& file, const std::string& key, bool forward) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = fields_of(line);
        if (!fields) continue;
        if (forward && fields->first == key) return fields->second;
        if (!forward && fields->second == key) return fields->first;
    }
    return {};
}

// The folders of a list as Xlib reads it: an empty one is "" (its files
// are then at the root).
std::vector<std::string> folders_of(const std::string& path) {
    std::vector<std::string> folders;
    size_t from = 0;
    while (folders.size() < x_locale_folders_at_most) {
        const size_t colon = path.find(':', from);
        folders.push_back(path.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return folders;
}

// A locale's name as Xlib tries it again when locale.alias has no line for
// it: its codeset lower-cased and without '-' (de_DE.UTF8 is de_DE.utf8,
// sr_RS.UTF-8@latin sr_RS.utf8@latin).
std::string normalised(const std::string& locale) {
    const size_t dot = locale.find('.');
    if (dot == std::string::npos) return locale;
    const size_t at = locale.find('@', dot);
    std::string out = locale.substr(0, dot + 1);
    for (size_t i = dot + 1; i < std::min(at, locale.size()); ++i) {
        const char c = locale[i];
        if (c == '-') continue;
        out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (at != std::string::npos) out += locale.substr(at);
    return out;
}

// The name Xlib knows `locale` by: its alias in the first folder that has
// one for the name as given or normalised (tried in that order in each
// folder), else the name itself. An alias is not looked up again.
std::string resolved(const std::string& locale, const std::vector<std::string>& folders) {
    const std::string other = normalised(locale);
    for (const std::string& folder : folders) {
        const std::string aliases = folder + "/locale.alias";
        std::string name = look_up(aliases, locale, true);
        if (name.empty() && other != locale) name = look_up(aliases, other, true);
        if (!name.empty()) return name;
    }
    return locale;
}

// The file compose.dir or locale.dir (`list`) gives the locale Xlib knows
// as `name`, from the first folder that has it; "" for none.
std::string listed_file(const std::vector<std::string>& folders, const char* list, const std::string& name) {
    for (const std::string& folder : folders) {
        const std::string file = look_up(folder + "/" + list, name, false);
        if (!file.empty()) return file[0] == '/' ? file : folder + "/" + file;
    }
    return {};
}

// What of a locale's code sets (the XLC_XLOCALE part of its XLC_LOCALE)
// tells which characters Xlib converts to the locale's multibyte strings
// and back: each code set's side and first character set, in order, and
// the single shifts that begin a code set's characters.
struct CodeSets {
    bool known = false;
    std::string first;          // the first code set's character set (its left half: ISO8859-1:GL)
    bool first_right = false;   // a code set is the right half (GR) of that character set
    std::string shifts;         // the single shifts the code sets have (EUC's SS2, SS3)
};

CodeSets code_sets_of(const std::string& file) {
    CodeSets sets;
    std::ifstream in(file);
    std::string line;
    bool section = false, in_set = false;
    std::vector<std::pair<std::string, std::string>> found;  // side, character set
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, value;
        if (!(words >> word) || word[0] == '#') continue;
        words >> value;
        if (word == "XLC_XLOCALE") {
            section = true;
        } else if (word == "END" && value == "XLC_XLOCALE") {
            break;
        } else if (!section) {
            continue;
        } else if (word.size() > 2 && word.compare(0, 2, "cs") == 0 &&
                   std::all_of(word.begin() + 2, word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            found.emplace_back();
            in_set = true;
        } else if (word == "}") {
            in_set = false;
        } else if (in_set && word == "side") {
            found.back().first = value.substr(0, value.find(':'));
        } else if (in_set && word == "ct_encoding" && found.back().second.empty()) {
            found.back().second = value.substr(0, value.find_first_of(":;"));
        } else if (in_set && word == "mb_encoding") {
            const size_t shift = line.find("<SS>");
            const size_t hex = shift == std::string::npos ? shift : line.find("\\x", shift);
            if (hex != std::string::npos) {
                sets.shifts += char(std::strtol(line.substr(hex + 2, 2).c_str(), nullptr, 16));
            }
        }
    }
    if (found.empty()) return sets;
    sets.known = true;
    sets.first = found.front().second;
    for (const auto& [side, charset] : found) {
        if (side == "GR" && charset == sets.first) sets.first_right = true;
    }
    return sets;
}

// The locale Xlib knows `locale` by and its folders, once looked up.
struct XLocale {
    std::vector<std::string> folders;
    std::string name;
    std::string description;  // its XLC_LOCALE; "" where Xlib does not support it
};

XLocale x_locale_of(const std::string& locale, const std::string& x_locale_path) {
    XLocale x;
    x.folders = folders_of(x_locale_path);
    x.name = resolved(locale, x.folders);
    x.description = listed_file(x.folders, "locale.dir", x.name);
    return x;
}

std::string compose_file_of(const XLocale& x) {
    return x.description.empty() ? std::string() : listed_file(x.folders, "compose.dir", x.name);
}

// The character set of `locale`'s strings as Xlib has it: that of the
// C locale (ASCII to the C library) is ISO 8859-1, its Compose file's.
std::string charset_of(const std::string& locale) {
    std::string charset;
    if (locale_t named = newlocale(LC_CTYPE_MASK, locale.c_str(), locale_t(0))) {
        if (const char* codeset = nl_langinfo_l(CODESET, named)) charset = codeset;
        freelocale(named);
    }
    if (charset.empty() || charset == "ANSI_X3.4-1968") charset = "ISO-8859-1";
    return charset;
}

// The UTF-8 of `text` as far as it converts from the locale's character
// set (Xlib keeps what came before a byte that does not), and whether a
// character converts to it, both as Xlib's converters have it: through the
// locale's code sets (`sets`, those of its XLC_LOCALE).
class Charset {
public:
    Charset(const std::string& charset, CodeSets sets)
        : utf8_(charset == "UTF-8"), euc_(charset.compare(0, 4, "EUC-") == 0), sets_(std::move(sets)) {
        if (utf8_) return;
        to_utf8_ = iconv_open("UTF-8", charset.c_str());
        from_utf8_ = iconv_open(charset.c_str(), "UTF-8");
        // ISO8859-1 is ISO-8859-1 to iconv.
        if (sets_.known && !sets_.first_right && sets_.first.compare(0, 7, "ISO8859") == 0) {
            first_ = iconv_open(("ISO-8859" + sets_.first.substr(7)).c_str(), "UTF-8");
        }
    }
    ~Charset() {
        for (iconv_t converter : {to_utf8_, from_utf8_, first_}) {
            if (converter != iconv_t(-1)) iconv_close(converter);
        }
    }
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

    // A string's text. In a UTF-8 locale Xlib passes its bytes on as they
    // are, which no field takes when they are not UTF-8 (the port drops
    // such text in a shown field): it types nothing there. Elsewhere a
    // character of a code set the locale's XLC_LOCALE lacks (eucJP's JIS X
    // 0212, behind SS3) ends the text.
    std::string text(const std::string& bytes) {
        if (utf8_ || to_utf8_ == iconv_t(-1)) return is_utf8(bytes) ? bytes : std::string();
        std::string in_bytes = bytes;
        if (euc_ && sets_.known) {
            const size_t lacking = in_bytes.find_first_of(lacking_shifts());
            if (lacking != std::string::npos) in_bytes.resize(lacking);
        }
        return convert(to_utf8_, in_bytes);
    }

    // Whether the character whose UTF-8 is `utf8` is one of the locale's:
    // its bytes there must come back as the character (iconv gives
    // eucJP's ASCII ~ for ‾, which is not it), be of a code set the locale
    // has, and not be of the right half of the first code set's character
    // set where no code set has that half (Xlib takes ° é ¥ for ISO
    // 8859-1's in eucJP, eucKR or GB2312, which have only its left half,
    // and converts them to nothing).
    bool holds(const std::string& utf8) {
        if (utf8_) return true;
        if (from_utf8_ == iconv_t(-1)) return false;
        const std::optional<std::string> bytes = whole(from_utf8_, utf8);
        if (!bytes || bytes->empty() || whole(to_utf8_, *bytes) != utf8) return false;
        if (euc_ && sets_.known && lacking_shifts().find((*bytes)[0]) != std::string::npos) return false;
        if (first_ != iconv_t(-1)) {
            const std::optional<std::string> first = whole(first_, utf8);
            if (first && first->size() == 1 && static_cast<unsigned char>((*first)[0]) >= 0x80) return false;
        }
        return true;
    }

private:
    // EUC's single shifts the locale's code sets lack.
    std::string lacking_shifts() const {
        std::string lacking;
        for (const char shift : {'\x8e', '\x8f'}) {
            if (sets_.shifts.find(shift) == std::string::npos) lacking += shift;
        }
        return lacking;
    }

    // `bytes` converted as far as they go, and whether they went whole.
    static std::pair<std::string, bool> converted(iconv_t converter, const std::string& bytes) {
        std::string out(bytes.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(bytes.data());
        size_t in_left = bytes.size();
        char* to = out.data();
        size_t to_left = out.size();
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const bool whole = iconv(converter, &in, &in_left, &to, &to_left) != size_t(-1) && in_left == 0;
        out.resize(out.size() - to_left);
        return {std::move(out), whole};
    }
    static std::string convert(iconv_t converter, const std::string& bytes) {
        return converted(converter, bytes).first;
    }
    // `bytes` converted whole, or nothing.
    static std::optional<std::string> whole(iconv_t converter, const std::string& bytes) {
        auto [out, went_whole] = converted(converter, bytes);
        if (!went_whole) return std::nullopt;
        return std::move(out);
    }

    bool utf8_;
    bool euc_;
    CodeSets sets_;
    iconv_t to_utf8_ = iconv_t(-1);
    iconv_t from_utf8_ = iconv_t(-1);
    iconv_t first_ = iconv_t(-1);  // to the first code set's character set, where its right half is not the locale's
};

// The tokens of a Compose file, read as Xlib's parser reads them, quirks
// included: a backslash before a line's end joins the lines, a string ends
// at its line, one character is put back at most (none when it is a NUL).
enum class Token { end_of_file, end_of_line, colon, less, greater, exclam, tilde, string, key, error };

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token next(std::string& word) {
        int c;
        while ((c = next_char()) == ' ' || c == '\t') {
        }
        switch (c) {
        case EOF: return Token::end_of_file;
        case '\n': return Token::end_of_line;
        case '<': return Token::less;
        case '>': return Token::greater;
        case ':': return Token::colon;
        case '!': return Token::exclam;
        case '~': return Token::tilde;
        case '"': return string(word);
        case '#':
            while ((c = next_char()) != '\n' && c != EOF) {
            }
            return c == '\n' ? Token::end_of_line : Token::end_of_file;
        default:
            if (!is_word_char(c)) return Token::error;
            word.assign(1, char(c));
            while (is_word_char(c = next_char())) word += char(c);
            put_back(c);
            return Token::key;
        }
    }

private:
    static bool is_word_char(int c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    }
    static int hex_value(int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
    int read() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF; }
    int next_char() {
        if (back_ != 0) {
            const int c = back_;
            back_ = 0;
            return c;
        }
        int c = read();
        if (c == '\\') {
            c = read();
            if (c == '\n') {
                c = read();
            } else {
                if (c != EOF) --at_;
                c = '\\';
            }
        }
        return c;
    }
    void put_back(int c) { back_ = c; }

    Token string(std::string& word) {
        word.clear();
        int c;
        while ((c = next_char()) != '"') {
            if (c == '\n' || c == EOF) {
                put_back(c);
                return Token::error;
            }
            if (c != '\\') {
                word += char(c);
                continue;
            }
            c = next_char();
            switch (c) {
            case 'n': word += '\n'; break;
            case 'r': word += '\r'; break;
            case 't': word += '\t'; break;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                int value = c - '0';
                c = next_char();
                for (int digits = 0; digits < 2 && c >= '0' && c <= '7'; ++digits) {
                    value = value * 8 + (c - '0');
                    c = next_char();
                }
                put_back(c);
                word += char(value);
                break;
            }
            case 'x':
            case 'X': {
                int value = 0, digits = 0;
                for (; digits < 2; ++digits) {
                    c = next_char();
                    const int digit = hex_value(c);
                    if (digit < 0) {
                        put_back(c);
                        break;
                    }
                    value = value * 16 + digit;
                }
                if (digits == 0) return Token::error;
                word += char(value);
                break;
            }
            case EOF: put_back(c); return Token::error;
            default: word += char(c); break;
            }
        }
        return Token::string;
    }

    std::string_view text_;
    size_t at_ = 0;
    int back_ = 0;
};

// A file as Xlib's input method reads it: its text, at most `room` bytes
// (`cut` when it holds more), with a folder and the null device read as
// empty; none when it cannot be opened; `endless` for a pipe or any other
// device, which Xlib would read without end (/dev/zero) or wait on for good
// (a pipe with no writer), and which the port leaves unread.
std::optional<std::string> file_text(const std::string& path, size_t room, bool& cut, bool& endless) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || ::access(path.c_str(), R_OK) != 0) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return std::string();
    if (S_ISSOCK(status.st_mode)) return std::nullopt;
    if (S_ISCHR(status.st_mode)) {
        struct stat null_device {};
        if (::stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
            status.st_rdev == null_device.st_rdev) {
            return std::string();
        }
    }
    if (!S_ISREG(status.st_mode)) {
        endless = true;
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        endless = true;
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const size_t take = std::min(size_t(n), room - text.size());
        text.append(buffer, take);
        if (take < size_t(n)) {
            cut = true;
            break;
        }
    }
    ::close(fd);
    return text;
}

// Reads a Compose file and its includes into a table, line by line as
// Xlib's parser does: a bad line (a key or modifier it does not know, a
// string left open, anything after the result) is skipped alone; a later
// line for a sequence replaces its text whole; a sequence that goes on
// from another's end makes that one a step of its own, whichever came
// first. A key with modifiers is a key of its own: "None" and "!" have
// Xlib look at Shift, Lock, Control and Mod1 (Alt, Meta), the names those
// four, "~" one that must not be held.
class Reader {
public:
    Reader(const ComposeSource& source, ComposedKeys::Table& table)
        : source_(source),
          table_(table),
          x_locale_(x_locale_of(source.locale, source.x_locale_path)),
          charset_(charset_of(source.locale),
                   x_locale_.description.empty() ? CodeSets{} : code_sets_of(x_locale_.description)) {}

    void read() {
        if (source_.text) {
            const std::string text = source_.text->substr(0, bytes_read_at_most);
            table_.reading.cut_short = text.size() < source_.text->size();
            table_.reading.bytes_read = text.size();
            parse(text, 0);
        } else {
            include(source_.path, 0);
        }
        finish();
    }

private:
    // A key of a sequence: its key symbol, the modifiers Xlib looks at
    // (`mask`) and those of them that must be held.
    struct Key {
        uint32_t keysym;
        uint32_t mask;
        uint32_t held;
    };

    // False where Xlib's include fails (the line is then bad). Past the
    // bounds of bytes and files, and at a file Xlib would never finish, the
    // files are ones to keep from Xlib.
    bool include(const std::string& path, int depth) {
        const size_t room = bytes_read_at_most - table_.reading.bytes_read;
        if (room == 0 || files_read_ == files_read_at_most) {
            table_.reading.cut_short = true;
            table_.reading.kept_from_xlib = true;
            return false;
        }
        bool cut = false, endless = false;
        const std::optional<std::string> text = file_text(path, room, cut, endless);
        if (endless) table_.reading.kept_from_xlib = true;
        if (!text) return false;
        ++files_read_;
        // A file that includes itself (or one that does) is read again,
        // as Xlib reads it, until the depth or the bytes run out.
        table_.reading.cut_short = table_.reading.cut_short || cut;
        table_.reading.kept_from_xlib = table_.reading.kept_from_xlib || cut;
        table_.reading.bytes_read += text->size();
        parse(*text, depth);
        return true;
    }

    void parse(std::string_view text, int depth) {
        Lexer lexer(text);
        while (parse_line(lexer, depth)) {
        }
    }

    // A line of the file (false at its end); an include reads its file
    // and leaves the rest of its line to be read as the next.
    bool parse_line(Lexer& lexer, int depth) {
        Token token;
        do token = lexer.next(word_);
        while (token == Token::end_of_line);
        if (token == Token::end_of_file) return false;
        keys_.clear();
        do {
            uint32_t mask = 0, held = 0;
            if (token == Token::key && word_ == "include") {
                token = lexer.next(word_);
                if (token != Token::key && token != Token::string) return skip_line(lexer, token);
                if (++depth > include_depth) return skip_line(lexer, token);
                const std::optional<std::string> path = file_name(word_);
                if (!path || !include(*path, depth)) return skip_line(lexer, token);
                return true;
            }
            if (token == Token::key && word_ == "None") {
                mask = all_modifiers;
                token = lexer.next(word_);
            } else {
                const bool exactly = token == Token::exclam;
                if (exactly) token = lexer.next(word_);
                while (token == Token::tilde || token == Token::key) {
                    const bool tilde = token == Token::tilde;
                    if (tilde) {
                        token = lexer.next(word_);
                        if (token != Token::key) return skip_line(lexer, token);
                    }
                    const uint32_t modifier = modifier_named(word_);
                    if (modifier == 0) return skip_line(lexer, token);
                    mask |= modifier;
                    held = tilde ? held & ~modifier : held | modifier;
                    token = lexer.next(word_);
                }
                if (exactly) mask = all_modifiers;
            }
            if (token != Token::less) return skip_line(lexer, token);
            token = lexer.next(word_);
            if (token != Token::key) return skip_line(lexer, token);
            token = lexer.next(word_);
            if (token != Token::greater) return skip_line(lexer, token);
            const uint32_t keysym = keysym_named(word_);
            if (keysym == NoSymbol) return skip_line(lexer, token);
            keys_.push_back({keysym, mask, held});
            if (keys_.size() > sequence_keys) return skip_line(lexer, token);
            token = lexer.next(word_);
        } while (token != Token::colon);

        token = lexer.next(word_);
        std::string text;
        if (token == Token::string) {
            text = string_text(word_);
            token = lexer.next(word_);
            if (token == Token::key) {
                if (keysym_named(word_) == NoSymbol) return skip_line(lexer, token);
                token = lexer.next(word_);
            }
        } else if (token == Token::key) {
            const uint32_t keysym = keysym_named(word_);
            if (keysym == NoSymbol) return skip_line(lexer, token);
            text = keysym_text(keysym);
            token = lexer.next(word_);
        } else {
            return skip_line(lexer, token);
        }
        if (token != Token::end_of_line && token != Token::end_of_file) return skip_line(lexer, token);
        add(text);
        return true;
    }

    bool skip_line(Lexer& lexer, Token token) {
        while (token != Token::end_of_line && token != Token::end_of_file) token = lexer.next(word_);
        return true;
    }

    static uint32_t modifier_named(const std::string& name) {
        static const std::pair<const char*, uint32_t> modifiers[] = {{"Ctrl", ControlMask}, {"Lock", LockMask},
                                                                     {"Caps", LockMask},    {"Shift", ShiftMask},
                                                                     {"Alt", Mod1Mask},     {"Meta", Mod1Mask}};
        for (const auto& [known, mask] : modifiers) {
            if (name == known) return mask;
        }
        return 0;
    }

    static uint32_t keysym_named(const std::string& name) {
        if (name.size() > name_bytes) return NoSymbol;
        return uint32_t(XStringToKeysym(name.c_str()));
    }

    // An include's path: %H the home folder, %L the locale's Compose file,
    // %S X's locale folder, %% a "%"; a "%" before anything else goes with it.
    std::optional<std::string> file_name(const std::string& name) const {
        std::string path;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] != '%') {
                path += name[i];
                continue;
            }
            if (++i == name.size()) break;
            switch (name[i]) {
            case '%': path += '%'; break;
            case 'H': path += source_.home; break;
            case 'L': path += compose_file_of(x_locale_); break;
            case 'S': path += source_.x_locale_path; break;
            default: break;
            }
        }
        if (path.size() > PATH_MAX) return std::nullopt;
        return path;
    }

    // A string's text: up to a NUL (C's end of a string), converted from
    // the locale's character set.
    std::string string_text(std::string bytes) {
        const size_t nul = bytes.find('\0');
        if (nul != std::string::npos) bytes.resize(nul);
        return whole_characters(charset_.text(bytes));
    }

    // The text of a key symbol named alone: its character, where the
    // locale's character set has it. Xlib gives those of the keypad, the
    // function keys and the dead keys none.
    std::string keysym_text(uint32_t keysym) {
        if (keysym >= 0xfe00 && keysym < 0x01000000) return {};
        const uint32_t code_point = xkb_keysym_to_utf32(keysym);
        if (code_point == 0) return {};
        char utf8[8] = {};
        const int size = xkb_keysym_to_utf8(keysym, utf8, sizeof utf8);
        if (size <= 1) return {};
        const std::string text(utf8, size_t(size - 1));
        return charset_.holds(text) ? text : std::string();
    }

    static std::string whole_characters(std::string text) {
        if (text.size() <= text_bytes) return text;
        size_t size = text_bytes;
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
        text.resize(size);
        return text;
    }

    // Each key goes to the node of its key symbol and modifiers after the
    // last, made when there is none, as the newest way on with that key
    // symbol.
    void add(const std::string& text) {
        if (table_.inner.size() + keys_.size() > nodes_at_most) {
            table_.reading.cut_short = true;
            return;
        }
        uint32_t node = 0;
        for (const Key& key : keys_) {
            const auto [at, added] =
                nodes_.try_emplace({node, key.keysym, key.mask, key.held}, uint32_t(table_.inner.size()));
            if (added) {
                table_.inner[node] = 1;
                table_.inner.push_back(0);
                table_.text.emplace_back(0, 0);
                table_.next[uint64_t(node) << 32 | key.keysym].push_back({key.mask, key.held, at->second});
            }
            node = at->second;
        }
        table_.text[node] = {uint32_t(table_.texts.size()), uint32_t(text.size())};
        table_.texts += text;
    }

    // The texts of the sequences' ends alone are kept, the rest goes.
    void finish() {
        std::string texts;
        size_t sequences = 0;
        for (size_t node = 1; node < table_.inner.size(); ++node) {
            auto& [offset, size] = table_.text[node];
            if (table_.inner[node]) {
                offset = size = 0;
                continue;
            }
            ++sequences;
            const uint32_t kept = uint32_t(texts.size());
            texts.append(table_.texts, offset, size);
            offset = kept;
        }
        table_.texts = std::move(texts);
        table_.reading.sequences = sequences;
    }

    struct Node {
        uint32_t before, keysym, mask, held;
        bool operator==(const Node&) const = default;
    };
    struct NodeHash {
        size_t operator()(const Node& node) const {
            return std::hash<uint64_t>()(uint64_t(node.before) << 32 | node.keysym) ^
                   (size_t(node.mask) << 7 | size_t(node.held) << 11);
        }
    };

    const ComposeSource& source_;
    ComposedKeys::Table& table_;
    XLocale x_locale_;
    Charset charset_;
    std::unordered_map<Node, uint32_t, NodeHash> nodes_;  // each node by the one before, key symbol and modifiers
    size_t files_read_ = 0;
    std::string word_;
    std::vector<Key> keys_;
};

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

std::string x_locale_path() {
    const char* named = std::getenv("XLOCALEDIR");
    std::string path = named != nullptr && *named != '\0' ? std::string(named) + ":" + system_x_locale_folder
                                                          : std::string(system_x_locale_folder);
    if (path.size() > x_locale_path_bytes) path.resize(x_locale_path_bytes);
    return path;
}

std::string locale_compose_file(const std::string& locale, const std::string& x_locale_path) {
    return compose_file_of(x_locale_of(locale, x_locale_path));
}

ComposedKeys::ComposedKeys() : from_environment_(true) {}

ComposedKeys::ComposedKeys(std::string_view compose_file) { source_.text = std::string(compose_file); }

ComposedKeys::ComposedKeys(ComposeSource source) : source_(std::move(source)) {}

ComposedKeys::~ComposedKeys() = default;

const ComposeReading& ComposedKeys::reading() {
    load();
    return table_->reading;
}

bool ComposedKeys::load() {
    if (tried_) return !table_->next.empty();
    tried_ = true;
    if (from_environment_) {
        // As Xlib chooses: the user's file when named or there, else the locale's.
        source_.locale = xlib_locale();
        source_.x_locale_path = x_locale_path();
        const char* named = std::getenv("XCOMPOSEFILE");
        const char* home = std::getenv("HOME");
        source_.home = home != nullptr ? home : "";
        if (named != nullptr) {
            source_.path = named;
        } else if (home != nullptr && ::access((std::string(home) + "/.XCompose").c_str(), R_OK) == 0) {
            source_.path = std::string(home) + "/.XCompose";
        } else {
            source_.path = locale_compose_file(source_.locale, source_.x_locale_path);
        }
    }
    table_ = std::make_unique<Table>();
    Reader(source_, *table_).read();
    const char* path = source_.text ? "a text given" : source_.path.empty() ? "no Compose file" : source_.path.c_str();
    if (from_environment_ && table_->reading.kept_from_xlib) {
        // Xlib is given none (XlibComposeGuard): nor does the port compose.
        ComposeReading reading = table_->reading;
        reading.sequences = 0;
        table_ = std::make_unique<Table>();
        table_->reading = reading;
        std::fprintf(stderr, "[keys] The Compose files read from %s hold a pipe or a device, or go past %zu MiB or "
                     "%zu files of includes, which Xlib's input method would read for good: they are kept from "
                     "it, and keys compose nothing.\n",
                     path, bytes_read_at_most >> 20, files_read_at_most);
        return false;
    }
    if (table_->reading.cut_short) {
        std::fprintf(stderr, "[keys] The Compose files read from %s go past %zu MiB, %zu files or %zu keys of "
                     "sequences: the rest is left out of what keys typed ahead compose.\n",
                     path, bytes_read_at_most >> 20, files_read_at_most, nodes_at_most);
    }
    if (table_->reading.sequences == 0) {
        std::fprintf(stderr, "[keys] No compose sequences for the locale %s (%s): keys typed ahead type no accents.\n",
                     source_.locale.c_str(), path);
    }
    return !table_->next.empty();
}

std::string ComposedKeys::press(uint32_t keysym, const std::string& own_text, uint32_t modifiers) {
    broke_off_ = false;
    if (!load() || IsModifierKey(keysym)) return own_text;
    const uint32_t node = table_->after(node_, keysym, modifiers);
    if (node == 0) {
        if (node_ == 0) return own_text;
        node_ = 0;
        broke_off_ = true;
        return {};
    }
    if (table_->inner[node]) {
        node_ = node;
        return {};
    }
    node_ = 0;
    const auto [offset, size] = table_->text[node];
    std::string out = table_->texts.substr(offset, size);
    // Control characters type nothing, as with a key's own text.
    if (!out.empty() && (static_cast<unsigned char>(out[0]) < 0x20 || out[0] == 0x7f)) return {};
    return out;
}

ComposedKeys& program_composed_keys() {
    // Never destroyed: a key may be read while the process ends.
    static auto* keys = new ComposedKeys;
    return *keys;
}

XlibComposeGuard::XlibComposeGuard(ComposedKeys& keys) {
    if (!keys.reading().kept_from_xlib) return;
    // XCOMPOSEFILE naming nothing: Xlib reads no file at all, not even the
    // locale's.
    if (const char* named = std::getenv("XCOMPOSEFILE")) named_ = named;
    ::setenv("XCOMPOSEFILE", "", 1);
    kept_ = true;
}

XlibComposeGuard::~XlibComposeGuard() {
    if (!kept_) return;
    if (named_) {
        ::setenv("XCOMPOSEFILE", named_->c_str(), 1);
    } else {
        ::unsetenv("XCOMPOSEFILE");
    }
}

} // namespace qrv
