// Guest accesses that no test reaches are still checked for the addresses
// the console refuses: every halfword, word and doubleword access in the
// game code whose address is a base plus constant offsets (numbers and the
// field constants of the layout headers) plus multiples of the width must
// have a constant part that is a multiple of the width. A word read at a
// halfword field's odd-halfword offset is the slip this finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Source {
    std::string path, text;
};

// The access shorthands of translated code and their widths.
const std::map<std::string, uint32_t, std::less<>>& accessors() {
    // The transparent comparator std::less<> lets scan() look a name up by string_view without
    // building a std::string. A shorthand absent from this map is skipped by the scan.
    static const std::map<std::string, uint32_t, std::less<>> widths = {
        {"u16", 2},  {"s16", 2},  {"put16", 2}, {"or16", 2}, {"and16", 2}, {"rd16", 2},      {"rdu16", 2},
        {"wr16", 2}, {"u32", 4},  {"s32", 4},   {"f32", 4},  {"put32", 4}, {"putf", 4},      {"set_word", 4},
        {"rd32", 4}, {"rds32", 4}, {"rdf", 4},  {"wr32", 4}, {"wrf", 4},   {"guest_f32", 4}, {"f64", 8},
        {"putd", 8}, {"rdd", 8},  {"guest_f64", 8}};
    return widths;
}

// The cast matters because std::isalnum is undefined for a negative char, which a non-ASCII byte
// in a source file can be.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// Accepts a single integer literal with optional u or U suffixes. Text that does not start with a
// digit, such as a name or an empty piece, gives nullopt, which callers read as "not a plain
// number".
std::optional<uint64_t> number(std::string_view s) {
    while (!s.empty() && (s.back() == 'u' || s.back() == 'U')) s.remove_suffix(1);
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
    size_t used = 0;
    try {
        // Base 0 lets the prefix choose hexadecimal, octal or decimal. Requiring the whole text to
        // be consumed rejects forms such as "4 * i", and a value too large for the type throws and
        // ends in nullopt.
        const uint64_t v = std::stoull(std::string(s), &used, 0);
        if (used != s.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// Named constants by "scope::name" (the innermost namespace, struct or class)
// and by file for unqualified use. A name with two values is left unresolved.
class Constants {
public:
    // Works line by line, tracking brace depth to know which scope a constant belongs to. A scope
    // is recognised only when its keyword starts the line, its opening brace is on that line and
    // the line has no semicolon.
    void read(const Source& src) {
        std::vector<std::pair<std::string, int>> scopes; // name, depth it opened at
        int depth = 0;
        std::istringstream lines(src.text);
        std::string line;
        while (std::getline(lines, line)) {
            // The comment tail is dropped first so that braces or constant names inside it affect
            // neither the depth nor the tables.
            const std::string code = line.substr(0, line.find("//"));
            const std::string t = trim(code);
            for (const char* kw : {"namespace ", "struct ", "class "}) {
                if (t.rfind(kw, 0) == 0 && t.find('{') != std::string::npos && t.find(';') == std::string::npos) {
                    std::string name;
                    for (size_t i = std::string_view(kw).size(); i < t.size() && (ident_char(t[i]) || t[i] == ':'); ++i)
                        name += t[i];
                    // Keeps the last component of a nested name, so "namespace a::b {" is stored
                    // as "b". value() shortens a qualified use in the same way, and the two must
                    // agree for lookups to match.
                    if (const size_t c = name.rfind("::"); c != std::string::npos) name = name.substr(c + 2);
                    scopes.push_back({name, depth});
                }
            }
            // Runs before the line's braces are counted, so the constants are filed under the
            // scope that is open at the start of the line or was just pushed by it.
            if (t.find("constexpr ") != std::string::npos) {
                read_constants(src.path, code, scopes.empty() ? "" : scopes.back().first);
            }
            // A scope remembers the depth before its own brace. With "namespace W {" opened at
            // depth 0, the depth becomes 1 and W stays; the matching "}" brings it back to 0 and W
            // is popped.
            for (char c : code) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            while (!scopes.empty() && depth <= scopes.back().second) scopes.pop_back();
        }
    }

    // A qualified name is looked up by its last scope only. An unqualified one prefers the value
    // declared in its own file and falls back to the values from the whole set of sources.
    std::optional<uint64_t> value(const std::string& path, std::string_view token) const {
        std::string scope, name(token);
        if (const size_t c = name.rfind("::"); c != std::string::npos) {
            scope = name.substr(0, c);
            if (const size_t d = scope.rfind("::"); d != std::string::npos) scope = scope.substr(d + 2);
            name = name.substr(c + 2);
        }
        if (name.size() < 2 || name[0] != 'k') return std::nullopt;
        if (!scope.empty()) return unique(scoped_, scope + "::" + name);
        if (auto v = unique(by_file_, path + "|" + name)) return v;
        // The file declares this name with conflicting values, so the lookup stops here instead of
        // borrowing a value from another file.
        if (by_file_.count(path + "|" + name)) return std::nullopt;
        return unique(unscoped_, name);
    }

private:
    using Table = std::map<std::string, std::set<uint64_t>>;
    Table scoped_, by_file_, unscoped_;

    // The values are held in a set, so repeating a constant with the same value still resolves,
    // while two different values leave the set with size 2 and give nullopt.
    static std::optional<uint64_t> unique(const Table& t, const std::string& key) {
        const auto it = t.find(key);
        if (it == t.end() || it->second.size() != 1) return std::nullopt;
        return *it->second.begin();
    }
    // "kName = 0x1E" pairs of a constexpr declaration line.
    void read_constants(const std::string& path, const std::string& code, const std::string& scope) {
        // One line may declare several constants. "kTable = 0x80150000, kOdd = 0x3;" yields both,
        // because the search resumes after each name and looks for the next " k".
        size_t at = 0;
        while ((at = code.find(" k", at)) != std::string::npos) {
            size_t i = at + 1, e = i;
            while (e < code.size() && ident_char(code[e])) ++e;
            size_t q = e;
            while (q < code.size() && code[q] == ' ') ++q;
            at = e;
            // Skips a name that is merely used, as kSize is in "9 * kSize + 0x60", and one that is
            // compared with "==".
            if (q >= code.size() || code[q] != '=' || (q + 1 < code.size() && code[q + 1] == '=')) continue;
            size_t v = q + 1;
            while (v < code.size() && code[v] == ' ') ++v;
            size_t w = v;
            while (w < code.size() && (std::isalnum(static_cast<unsigned char>(code[w])))) ++w;
            size_t end = w;
            while (end < code.size() && code[end] == ' ') ++end;
            // A plain number only ("= 9 * kObjectSize + 0x60" is not one).
            if (end >= code.size() || (code[end] != ';' && code[end] != ',')) continue;
            const auto n = number(std::string_view(code).substr(v, w - v));
            if (!n) continue;
            const std::string name = code.substr(i, e - i);
            scoped_[scope + "::" + name].insert(*n);
            by_file_[path + "|" + name].insert(*n);
            unscoped_[name].insert(*n);
        }
    }
};

// Top-level pieces of `expr` between the separators, each with the
// separator before it ('+' for the first).
std::vector<std::pair<char, std::string>> split(const std::string& expr, std::string_view separators) {
    std::vector<std::pair<char, std::string>> out;
    // Brackets raise the depth, so separators inside calls, casts and subscripts do not split.
    // "kTable + 2 * uint32_t(i + 1)" gives two pieces with "+-": "kTable" and "2 * uint32_t(i +
    // 1)".
    int depth = 0;
    char op = '+';
    std::string cur;
    for (char c : expr) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (depth == 0 && separators.find(c) != std::string_view::npos) {
            out.push_back({op, trim(cur)});
            op = c;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so it is pushed here. The result therefore holds
    // at least one piece, even for an empty expression.
    out.push_back({op, trim(cur)});
    return out;
}

struct Finding {
    std::string where;
    uint32_t constant = 0, width = 0;
};

struct ScanResult {
    size_t checked = 0;
    std::vector<Finding> findings;
};

// A product with a constant factor keeps that factor's alignment.
std::optional<uint64_t> product_alignment(const Constants& k, const std::string& path, const std::string& term) {
    // A lone term is not a product, and nothing can be said about its alignment.
    const auto factors = split(term, "*");
    if (factors.size() < 2) return std::nullopt;
    uint64_t best = 0;
    // The pair is taken by copy so that a cast around a factor can be stripped from f in place,
    // turning "uint32_t(4)" into "4" before the lookup.
    for (auto [op, f] : factors) {
        for (const std::string_view cast : {"uint32_t(", "int32_t("}) {
            if (f.rfind(cast, 0) == 0 && f.back() == ')') {
                f = trim(std::string_view(f).substr(cast.size(), f.size() - cast.size() - 1));
            }
        }
        auto v = number(f);
        if (!v) v = k.value(path, f);
        // v & -v isolates the lowest set bit, the largest power of two that divides the factor: 12
        // gives 4. Taking the largest over the factors, not their product, may understate the
        // alignment ("2 * 2 * i" gives 2), which leaves an access unjudged but does not report it
        // wrongly.
        if (v && *v != 0) best = std::max<uint64_t>(best, *v & (~*v + 1));
    }
    if (best == 0) return std::nullopt;
    return best;
}

void scan(const Constants& k, const Source& src, ScanResult& out) {
    const std::string& text = src.text;
    size_t pos = 0;
    while ((pos = text.find("(rdram,", pos)) != std::string::npos) {
        size_t name_end = pos, name_start = pos;
        while (name_start > 0 && ident_char(text[name_start - 1])) --name_start;
        const std::string_view name(text.data() + name_start, name_end - name_start);
        const auto acc = accessors().find(name);
        const bool member = name_start > 0 && (text[name_start - 1] == '.' || text[name_start - 1] == '>' ||
                                               text[name_start - 1] == ':');
        // Moves past "(rdram," only, not past the whole argument, so an access nested inside
        // another's address is found on a later pass.
        pos += 7;
        if (acc == accessors().end() || member) continue;
        // The address argument, up to the comma or parenthesis that ends it.
        size_t e = pos;
        // The address ends at the first comma or closing bracket at depth 0; those inside nested
        // calls belong to the expression.
        for (int depth = 0; e < text.size(); ++e) {
            const char c = text[e];
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') {
                if (depth == 0) break;
                --depth;
            }
            if (c == ',' && depth == 0) break;
        }
        const std::string expr = trim(std::string_view(text).substr(pos, e - pos));
        const uint32_t width = acc->second;
        // Subtraction is done by unsigned wrap-around. The widths are 2, 4 and 8, which divide
        // 2^64, so the remainder stays right: "r - 2" with width 4 leaves 2.
        uint64_t constant = 0;
        bool known = true, any_constant = false;
        const auto terms = split(expr, "+-");
        for (size_t i = 0; i < terms.size() && known; ++i) {
            const auto& [op, term] = terms[i];
            auto v = number(term);
            if (!v) v = k.value(src.path, term);
            if (v) {
                constant += op == '-' ? ~*v + 1 : *v;
                any_constant = true;
            } else if (i > 0) {
                // Another term keeps the address's alignment only as a
                // multiple of the width; the first is the record's base.
                const auto a = product_alignment(k, src.path, term);
                // "4 * i" keeps a word access judgeable, since 4 % 4 is 0. "2 * i" does not, since
                // 2 % 4 is 2, and the loop then stops.
                known = a && *a % width == 0;
            }
        }
        // An access with an unresolved term or without a constant part is neither counted nor
        // reported, so checked holds judged accesses only.
        if (!known || !any_constant) continue;
        ++out.checked;
        if (constant % width != 0) {
            const size_t line = size_t(std::count(text.begin(), text.begin() + long(name_start), '\n')) + 1;
            const std::string where = src.path + ":" + std::to_string(line) + ": " + std::string(name);
            out.findings.push_back({where + "(rdram, " + expr + ")", uint32_t(constant), width});
        }
    }
}

std::vector<Source> read_tree(const fs::path& root) {
    std::vector<Source> out;
    for (const char* sub : {"include", "src"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / sub)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // Paths are stored relative to the root, so they begin with "include" or "src";
            // scan_all() depends on that prefix.
            out.push_back({fs::relative(entry.path(), root).string(), text.str()});
        }
    }
    return out;
}

ScanResult scan_all(const std::vector<Source>& sources) {
    Constants k;
    // The constants of every source are read before the first scan, so results do not depend on
    // the order in which the directory walk returns files.
    for (const Source& s : sources) k.read(s);
    ScanResult r;
    for (const Source& s : sources) {
        // Files under include supply constants, but their own accesses are not scanned.
        if (s.path.rfind("src", 0) == 0) scan(k, s, r);
    }
    return r;
}

TEST(AccessOffsets, TheScanFindsAWordReadAtAHalfwordField) {
    const std::vector<Source> sources = {
        {"include/layout.hpp",
         "namespace W {\n"
         "constexpr uint32_t kFrame = 0x1C;  // s16\n"
         "constexpr uint32_t kMotion = 0x1E; // s16\n"
         "}\n"},
        {"src/routine.cpp",
         "constexpr uint32_t kTable = 0x80150000, kOdd = 0x3;\n"
         "constexpr uint32_t kFar = 9 * kSize + 0x60;\n"
         "void f() {\n"
         "    g(u32(rdram, r + W::kMotion), s16(rdram, r + W::kMotion), u32(rdram, r + W::kFrame));\n"
         "    put16(rdram, kTable + 2 * uint32_t(i) + kOdd, 1);\n"
         "    u32(rdram, kTable + 4 * i + 2);\n"
         "    put16(rdram, r + kFar, 1);\n"        // an expression's value is not known: not judged
         "    u32(rdram, kTable + 2 * i);\n"       // not a multiple of 4 whatever i is: not judged
         "    u16(rdram, a + b + 1);\n"            // b unknown: not judged
         "    w.u32(rdram, r + 2);\n"              // a member of another kind
         "}\n"},
    };
    const ScanResult r = scan_all(sources);
    std::vector<std::string> where;
    for (const Finding& f : r.findings) where.push_back(f.where);
    EXPECT_EQ(where, (std::vector<std::string>{"src/routine.cpp:4: u32(rdram, r + W::kMotion)",
                                                "src/routine.cpp:5: put16(rdram, kTable + 2 * uint32_t(i) + kOdd)",
                                                "src/routine.cpp:6: u32(rdram, kTable + 4 * i + 2)"}));
    // The five are the three accesses on the first line of f(), the put16 with kOdd and the word
    // access at 4 * i + 2. Of the first three only the word at 0x1E fails: 0x1E % 4 is 2, while
    // 0x1E % 2 and 0x1C % 4 are 0.
    EXPECT_EQ(r.checked, 5u);
}

TEST(AccessOffsets, NoGameCodeAccessHasAMisalignedConstantOffset) {
    const ScanResult r = scan_all(read_tree(GAME_CODE_SOURCE_DIR));
    // Thousands of accesses have a constant part; far fewer would mean the
    // reader no longer understands the code's forms.
    EXPECT_GT(r.checked, 10000u);
    for (const Finding& f : r.findings) {
        // ADD_FAILURE does not stop the test, so one run lists every misaligned access.
        ADD_FAILURE() << f.where << ": constant part 0x" << std::hex << f.constant << " is not a multiple of "
                      << std::dec << f.width;
    }
}

} // namespace
