// The texture-pack database: the exact file format, wildcards, operation and
// shift resolution, path probing and automatic naming.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "lumir/lumir_replacement_database.h"
#include "lumir/lumir_replacement_map.h"
#include "lumir/lumir_texture_pack.h"
#include "lumir_temp_folder.h"

namespace fs = std::filesystem;
using namespace Lumir;
using json = nlohmann::json;

namespace {

// Conversion goes through the from_json overload of ReplacementDatabase, which also builds the
// hash index, so tests may look hashes up straight away. Malformed text raises a parse_error and a
// wrong type a type_error; neither is caught here, so either fails the calling test.
ReplacementDatabase read(const std::string &text) { return json::parse(text).get<ReplacementDatabase>(); }

// Saves a copy of the database through a ReplacementMap, so the tests compare what saveDatabase
// really puts out. The check inside is non-fatal: if saving fails, the text written so far is
// still returned and the caller's comparison goes on.
std::string written(const ReplacementDatabase &database) {
    ReplacementMap map;
    map.database = database;
    std::ostringstream out;
    EXPECT_TRUE(map.saveDatabase(out));
    return out.str();
}

// The layout is part of the format: keys in alphabetical order, four spaces of indent, a newline
// at the end. The second texture has neither operation nor shift, and since the comparison is by
// bytes, the writer has to leave both out again when they are Auto. The first texture's explicit
// "none" has to stay, because it differs from having no key.
TEST(ReplacementDatabase, WritesTheDocumentByteExactAndReadsItBack) {
    const std::string document = R"({
    "configuration": {
        "autoPath": "rice",
        "configurationVersion": 3,
        "defaultOperation": "stall",
        "defaultShift": "none",
        "hashVersion": 4
    },
    "extraFiles": [
        "notes.txt"
    ],
    "operationFilters": [
        {
            "operation": "preload",
            "wildcard": "ui/*"
        }
    ],
    "shiftFilters": [
        {
            "shift": "half",
            "wildcard": "tex/a*.png"
        }
    ],
    "textures": [
        {
            "hashes": {
                "lumir": "00000000000000ff",
                "rice": "name#1#2"
            },
            "operation": "stream",
            "path": "ui/button",
            "shift": "none"
        },
        {
            "hashes": {
                "lumir": "0000000000000100",
                "rice": ""
            },
            "path": ""
        }
    ]
}
)";
    const ReplacementDatabase database = read(document);
    EXPECT_EQ(written(database), document);
    EXPECT_EQ(database.textures[1].operation, ReplacementOperation::Auto);
    // The index is keyed by number while the entry keeps its text: "0000000000000100" is read as
    // hex 0x100, and the text comes back with its leading zeros.
    EXPECT_EQ(database.getReplacement(uint64_t(0x100)).hashes.lumir, "0000000000000100");

    // A default database holds every key.
    EXPECT_EQ(written(ReplacementDatabase()), R"({
    "configuration": {
        "autoPath": "lumir",
        "configurationVersion": 3,
        "defaultOperation": "stream",
        "defaultShift": "half",
        "hashVersion": 5
    },
    "extraFiles": [],
    "operationFilters": [],
    "shiftFilters": [],
    "textures": []
}
)");
}

// What a missing key means depends on how much of the configuration is there. Without a
// configuration object the defaults of a new database hold (half, hash version 5). With one, a
// missing hashVersion means 1, and a missing defaultShift means half at version 3 but none at
// version 2 or with no version at all.
TEST(ReplacementDatabase, ReadingFillsDefaultsAsTheVersionSays) {
    struct Case {
        const char *document;
        ReplacementShift defaultShift;
        uint32_t hashVersion;
    };
    // Numbers may be written as floats and lose their fraction: 2.9 counts as configuration
    // version 2, so the shift defaults to none, and 4.0 gives hash version 4.
    const Case cases[] = {
        {R"({})", ReplacementShift::Half, 5},
        {R"({"configuration": {}})", ReplacementShift::None, 1},
        {R"({"configuration": {"configurationVersion": 3}})", ReplacementShift::Half, 1},
        {R"({"configuration": {"configurationVersion": 2, "hashVersion": 2}})", ReplacementShift::None, 2},
        {R"({"configuration": {"configurationVersion": 2.9, "hashVersion": 4.0}})", ReplacementShift::None, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        const ReplacementDatabase database = read(c.document);
        EXPECT_EQ(database.configuration.defaultShift, c.defaultShift);
        EXPECT_EQ(database.configuration.hashVersion, c.hashVersion);
        // The version in memory is 3 whatever the document said, so saving an old document turns
        // it into a version 3 one. The older defaults must therefore be settled while reading;
        // after that nothing tells them apart.
        EXPECT_EQ(database.configuration.configurationVersion, 3u);
        EXPECT_EQ(database.configuration.defaultOperation, ReplacementOperation::Stream);
        EXPECT_NE(written(database).find("\"configurationVersion\": 3"), std::string::npos);
    }
}

// An entry without operation or shift gets Auto, which is resolved later, but a filter without
// them gets Stream and Half. A value that is not recognised is no error: "fast" reads as Preload
// and the number 7 as shift None, neither of them as Auto.
TEST(ReplacementDatabase, EntriesReadTheirOwnDefaultsAndOldKeys) {
    const ReplacementDatabase database = read(R"({
        "textures": [
            {"hashes": {"lumirv1": "abc"}},
            {"hashes": {"lumirv1": "abc", "lumir": "def"}, "operation": "fast", "shift": 7},
            {"path": "p", "operation": "stall", "shift": "half"}
        ],
        "operationFilters": [{"wildcard": "a"}],
        "shiftFilters": [{"wildcard": "tex\\a*.png"}]
    })");
    ASSERT_EQ(database.textures.size(), 3u);
    EXPECT_EQ(database.textures[0].hashes.lumir, "abc");
    EXPECT_EQ(database.textures[0].operation, ReplacementOperation::Auto);
    EXPECT_EQ(database.textures[0].shift, ReplacementShift::Auto);
    // With both keys present, "lumir" wins over the old "lumirv1"; the old key counts when it
    // stands alone, as in the first entry.
    EXPECT_EQ(database.textures[1].hashes.lumir, "def");
    EXPECT_EQ(database.textures[1].operation, ReplacementOperation::Preload);
    EXPECT_EQ(database.textures[1].shift, ReplacementShift::None);
    EXPECT_EQ(database.textures[2].operation, ReplacementOperation::Stall);
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.shiftFilters[0].shift, ReplacementShift::Half);
    // Backslashes in a wildcard become forward slashes on reading. The matcher compares bytes, so
    // a filter written with backslashes would otherwise miss paths that use forward slashes.
    EXPECT_EQ(database.shiftFilters[0].wildcard, "tex/a*.png");

    // Writing moves "abc" from the old key to the new one. After that one change the text is
    // stable: reading and writing it again gives the same bytes.
    const std::string text = written(database);
    EXPECT_EQ(text.find("lumirv1"), std::string::npos);
    const ReplacementDatabase again = read(text);
    EXPECT_EQ(again.textures[0].hashes.lumir, "abc");
    EXPECT_EQ(again.textures[0].operation, ReplacementOperation::Auto);
    EXPECT_EQ(written(again), text);
}

// from_json is called on a database that already holds an entry, because
// get<ReplacementDatabase>() would start from a new one and could not show a half-done change.
// Several documents fail deep inside, such as a texture whose path is 3, so the new contents have
// to be complete before they replace the old.
TEST(ReplacementDatabase, AValueOfTheWrongTypeRaisesAndChangesNothing) {
    const char *documents[] = {
        R"([])",
        R"({"textures": {}})",
        R"({"textures": [1]})",
        R"({"textures": [{"path": 3}]})",
        R"({"textures": [{"hashes": []}]})",
        R"({"configuration": {"hashVersion": "5"}})",
        R"({"configuration": []})",
        R"({"extraFiles": [1]})",
        R"({"shiftFilters": [{"wildcard": null}]})",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        ReplacementDatabase database;
        database.textures.push_back({"kept", {"1", ""}});
        // The entry was pushed straight into the vector, which leaves the index behind; it must be
        // rebuilt before the hash can be found.
        database.buildHashMaps();
        EXPECT_THROW(from_json(json::parse(document), database), json::type_error);
        ASSERT_EQ(database.textures.size(), 1u);
        EXPECT_EQ(database.getReplacement(uint64_t(1)).path, "kept");
    }
}

// A pack's database read from its file's bytes as loading the pack reads it:
// what does not read says why (the parser's place, the type expected), in
// words without the library's id or an echo of the file's bytes, and leaves
// the database as it was.
TEST(ReplacementDatabase, APackDatabaseReadsAsLoadingReadsItOrSaysWhyNot) {
    // The columns count from 1. The cut-short text has 45 characters, so its end is reported at
    // column 46; in the row with bytes that are no text, the 0xFF byte is the third one, hence
    // column 3.
    const struct {
        const char *name;
        std::string text;
        std::string error; // empty: it reads
    } rows[] = {
        {"a database", R"({"textures": [{"path": "tex/a", "hashes": {"lumir": "a1"}}]})", ""},
        {"an empty object", "{}", ""},
        {"cut short", R"({"configuration": {"configurationVersion": 3,)",
         "parse error at line 1, column 46: syntax error while parsing object key - unexpected end of input; "
         "expected string literal"},
        {"an array", "[]", "type must be object, but is array"},
        {"empty", "", "the file is empty"},
        {"a comment", "// note\n{}", "parse error at line 1, column 1: syntax error while parsing value - invalid "
                                     "literal"},
        {"a value of the wrong type", R"({"textures": [{"path": 3}]})", "type must be string, but is number"},
        {"bytes that are no text", "{\"\xff\"", "parse error at line 1, column 3: syntax error while parsing object "
                                                "key - invalid string: ill-formed UTF-8 byte"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ReplacementDatabase database;
        database.textures.push_back({"kept", {"1", ""}});
        // A leftover message shows that a successful read clears the error: the rows that read
        // expect it to be empty afterwards.
        std::string error = "stale";
        const bool read = ReplacementDatabase::parsePackDatabase(reinterpret_cast<const uint8_t *>(row.text.data()),
                                                                 row.text.size(), database, error);
        EXPECT_EQ(read, row.error.empty());
        EXPECT_EQ(error, row.error);
        // A successful read replaces the database instead of adding to it. The row with "{}" ends
        // with no textures at all, and looking up 0xa1 there gives an empty entry.
        if (read) {
            EXPECT_EQ(database.textures.size(), row.text == "{}" ? 0u : 1u);
            EXPECT_NE(database.getReplacement(uint64_t(0xa1)).path, "kept");
        } else {
            ASSERT_EQ(database.textures.size(), 1u);
            EXPECT_EQ(database.textures[0].path, "kept");
        }
    }
}

// Documents shaped like databases, with what tools and hands get wrong: a
// member of the wrong type, a container where a text or number goes, keys
// given twice, keys nobody reads, a text cut short. Written as text, so a key
// may come twice.
class DatabaseText {
public:
    // One generator drives every choice, so within one build a seed gives the same document again.
    // Another standard library may draw other numbers from the same seed, which is why a failure
    // also needs the document itself.
    explicit DatabaseText(uint32_t seed) : random(seed) {}

    // About one document in ten is some arbitrary value instead of a database. About one in twelve
    // is cut at a length from 0 to its full size, so a cut may leave an empty text or change
    // nothing.
    std::string document() {
        std::string text = chance(10) ? value(2) : database();
        if (chance(8)) {
            text.resize(pick(text.size() + 1)); // cut short
        }
        return text;
    }

private:
    // Gives 0 to n - 1. Zero needs its own answer, since n - 1 would wrap round to the largest
    // size_t.
    size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    bool chance(int percent) { return int(pick(100)) < percent; }

    // Dumping the name as a JSON string supplies the quotes and any escapes, so the result is a
    // valid member key with its colon.
    std::string key(const std::string &name) { return json(name).dump() + ":"; }

    // Any JSON value, small containers `depth` deep.
    std::string value(int depth) {
        static const char *const texts[] = {"preload", "stream", "stall", "auto", "none", "half", "lumir", "rice",
                                            "0123456789abcdef", "tex/a", ""};
        // At depth 0 the draw stops at 6, which leaves scalars and ends the recursion; above that,
        // 7 gives an array and 8 an object. Text has two of the numbers, so it comes up twice as
        // often as any other kind.
        switch (pick(depth > 0 ? 9 : 7)) {
        case 0: return "null";
        case 1: return chance(50) ? "true" : "false";
        // Gives -5 to 14. The cast comes before the subtraction because pick returns an unsigned
        // value, which would wrap below zero.
        case 2: return std::to_string(int64_t(pick(20)) - 5);
        // The largest unsigned 64-bit value. It fits neither a signed 64-bit nor a 32-bit integer,
        // so the two ways of reading have to agree on how they handle it.
        case 3: return "18446744073709551615";
        case 4: return chance(50) ? "2.75" : "-1e300";
        case 5:
        case 6: return json(texts[pick(std::size(texts))]).dump();
        case 7: {
            std::string text = "[";
            // The count is drawn once, in the loop's first part. Drawn in the condition, it would
            // change on every pass and use up more random numbers.
            for (size_t i = 0, n = pick(3); i < n; i++) text += (i ? "," : "") + value(depth - 1);
            return text + "]";
        }
        default: {
            std::string text = "{";
            for (size_t i = 0, n = pick(3); i < n; i++) {
                text += (i ? "," : "") + key(chance(50) ? "path" : "x") + value(depth - 1);
            }
            return text + "}";
        }
        }
    }

    // An object of some of `keys`, each right (of `right`) most of the time.
    std::string object(std::initializer_list<std::pair<const char *, std::string (DatabaseText::*)()>> keys) {
        std::string text = "{";
        // The count runs from 0 to one more than the number of keys: for the four keys of a
        // texture, 0 to 5 members. Each member draws its key anew, so keys can be missing, out of
        // order or repeated.
        const size_t count = pick(keys.size() + 2);
        for (size_t i = 0; i < count; i++) {
            const auto &[name, right] = *(keys.begin() + pick(keys.size()));
            // The name and the value are spoiled independently: one name in ten becomes "unread",
            // and one value in five comes from value(2) instead of the key's own generator. A
            // right key may thus hold a container, and an unread key a perfectly good value.
            text += (i ? "," : "") + key(chance(10) ? "unread" : name) + (chance(80) ? (this->*right)() : value(2));
        }
        return text + "}";
    }
    // Used for operation, shift and autoPath. It makes scalars of any kind, since values that name
    // no known choice must be read alike by both readers.
    std::string text() { return value(0); }
    // Few texts on purpose of a small range: "a1" and "0000000000000aa1" are hashes, and with so
    // little to choose from, several textures of one document often share a hash. That puts the
    // order in which the index is filled to the test.
    std::string string() {
        static const char *const texts[] = {"tex/a", "0000000000000aa1", "a1", "stream", "none", "*.png", ""};
        return json(texts[pick(std::size(texts))]).dump();
    }
    std::string number() { return chance(80) ? std::to_string(pick(6)) : value(1); }
    // Both the old and the new key may appear, in either order. A reader that meets one member at
    // a time must still prefer "lumir" when "lumirv1" comes after it.
    std::string hashes() { return object({{"lumir", &DatabaseText::string}, {"lumirv1", &DatabaseText::string},
                                          {"rice", &DatabaseText::string}}); }
    std::string texture() {
        return object({{"path", &DatabaseText::string}, {"hashes", &DatabaseText::hashes},
                       {"operation", &DatabaseText::text}, {"shift", &DatabaseText::text}});
    }
    std::string operationFilter() {
        return object({{"wildcard", &DatabaseText::string}, {"operation", &DatabaseText::text}});
    }
    std::string shiftFilter() { return object({{"wildcard", &DatabaseText::string}, {"shift", &DatabaseText::text}}); }
    std::string configuration() {
        return object({{"configurationVersion", &DatabaseText::number}, {"autoPath", &DatabaseText::text},
                       {"defaultOperation", &DatabaseText::text}, {"defaultShift", &DatabaseText::text},
                       {"hashVersion", &DatabaseText::number}});
    }
    // One list in ten is replaced by any value, which may be no array at all. Otherwise it has 0
    // to 3 elements, and about one element in ten is of an arbitrary kind.
    std::string list(std::string (DatabaseText::*element)()) {
        if (chance(10)) {
            return value(2);
        }
        std::string text = "[";
        for (size_t i = 0, n = pick(4); i < n; i++) text += (i ? "," : "") + (chance(90) ? (this->*element)() : value(1));
        return text + "]";
    }
    // Draws 0 to 6 members from six kinds with repeats, so a whole section can come twice.
    // json::parse settles on one value for a repeated key, and the streamed reader must end with
    // the same one instead of joining the two. The "notes" member holds nested values that have to
    // be skipped correctly.
    std::string database() {
        std::string text = "{";
        for (size_t i = 0, n = pick(7); i < n; i++) {
            text += i ? "," : "";
            switch (pick(6)) {
            case 0: text += key("configuration") + configuration(); break;
            case 1: text += key("textures") + list(&DatabaseText::texture); break;
            case 2: text += key("operationFilters") + list(&DatabaseText::operationFilter); break;
            case 3: text += key("shiftFilters") + list(&DatabaseText::shiftFilter); break;
            case 4: text += key("extraFiles") + list(&DatabaseText::string); break;
            default: text += key("notes") + value(3); break;
            }
        }
        return text + "}";
    }

    // Each draw moves this generator on, so adding or removing a single draw anywhere changes the
    // documents of the seeds from there on.
    std::mt19937 random;
};

// The library's message as pack loading words it.
std::string withoutIdAndEcho(std::string text) {
    // Turns "[json.exception.type_error.302] type must be string, but is number" into "type must
    // be string, but is number". The 2 covers the closing bracket and the space after it.
    if (text.starts_with("[json.exception.")) text.erase(0, text.find("] ") + 2);
    // The echo quotes the bytes last read. Everything from there on goes, including a list of
    // expected tokens that may follow it; a message without an echo keeps that list.
    if (const size_t echo = text.find("; last read:"); echo != std::string::npos) text.erase(echo);
    return text;
}

// The database is read as a stream, one entry at a time: on every document
// it gives what a whole document converted with from_json gives, the same
// database or the same words for why not, and the check alone says the
// same. Seeded: a mismatch names its seed and document.
TEST(ReplacementDatabase, AStreamedDatabaseReadsAsTheWholeDocumentDoes) {
    // Counts the documents that read. The bounds at the end demand more than 400 successes and
    // more than 400 failures among the 4000, so a change to the generator that makes nearly all
    // documents good or nearly all bad is noticed.
    int read = 0;
    for (uint32_t seed = 1; seed <= 4000; seed++) {
        const std::string text = DatabaseText(seed).document();
        std::string expected;
        ReplacementDatabase whole;
        try {
            // This is the yardstick: the whole document is parsed first and converted afterwards.
            // A syntax error near the end is therefore reported even when a wrong type stands
            // before it, and the streamed reader must give the same message.
            whole = json::parse(text).get<ReplacementDatabase>();
        } catch (const json::exception &e) {
            expected = withoutIdAndEcho(e.what());
        }
        // For an empty text the library would report an unexpected end of input, but pack loading
        // has its own words for that case.
        if (text.empty()) expected = "the file is empty";
        const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
        ReplacementDatabase streamed;
        std::string error, checked;
        const bool ok = ReplacementDatabase::parsePackDatabase(bytes, text.size(), streamed, error);
        // The check takes no database to fill, yet must reach the same verdict with the same
        // words.
        const bool checkOk = ReplacementDatabase::checkPackDatabase(bytes, text.size(), checked);
        ASSERT_EQ(error, expected) << "seed " << seed << ": " << text;
        ASSERT_EQ(ok, expected.empty()) << "seed " << seed << ": " << text;
        ASSERT_EQ(checked, expected) << "seed " << seed << ": " << text;
        ASSERT_EQ(checkOk, ok) << "seed " << seed << ": " << text;
        if (!ok) continue;
        read++;
        // The dump compares all that is written to a file. The index is not part of the document,
        // so it gets a comparison of its own.
        ASSERT_EQ(json(streamed).dump(), json(whole).dump()) << "seed " << seed << ": " << text;
        ASSERT_EQ(streamed.hashToTextureIndex, whole.hashToTextureIndex) << "seed " << seed << ": " << text;
    }
    // Both outcomes are met often.
    EXPECT_GT(read, 400);
    EXPECT_LT(read, 3600);
}

// The byte 0xFF cannot occur in UTF-8, and the JSON library refuses to write such a string. The
// stream must stay empty, so the text has to be complete before any of it is written; otherwise a
// failed save would leave half a document.
TEST(ReplacementDatabase, AnInvalidTextIsAWritingError) {
    ReplacementMap map;
    map.database.textures.push_back({"bad\xff", {}});
    std::ostringstream out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(map.saveDatabase(out));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("JSON writing error: "), std::string::npos);
    EXPECT_TRUE(out.str().empty());
}

// A star stands for any run of bytes, also an empty one or one with slashes, and a question mark
// for exactly one byte. Letter case counts, and the wildcard must cover the whole text.
TEST(ReplacementDatabase, WildcardsMatchBytesGreedily) {
    struct Case {
        const char *text;
        const char *wildcard;
        bool matches;
    };
    // In "abcbcd" the first "bc" after the a goes on with b, not d, so the star has to grow to
    // "bc" before "bcd" fits. "abcbce" needs the same retry and still fails.
    const Case cases[] = {
        {"textures/a.png", "*.png", true}, {"a.png", "*.PNG", false},     {"abc", "a?c", true},
        {"a/b/c.dds", "a*c.dds", true},    {"", "", true},                {"", "**", true},
        {"a", "", false},                  {"ab", "a", false},            {"a*b", "a*b", true},
        {"abcbcd", "a*bcd", true},         {"abcbce", "a*bcd", false},    {"x", "?*", true},
        {"", "?", false},                  {"tex/foo.png", "tex/*", true}, {"tex/foo.png", "*/f*o.p?g", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checkWildcard(c.text, c.wildcard), c.matches) << c.text << " ~ " << c.wildcard;
    }
}

// An entry's own operation or shift wins. If it is Auto, the last filter that matches the path
// decides, and the configured default applies where no filter matches.
TEST(ReplacementDatabase, TheLastMatchingFilterDecidesAutoValues) {
    ReplacementDatabase database;
    database.configuration.defaultOperation = ReplacementOperation::Stall;
    database.configuration.defaultShift = ReplacementShift::None;
    // The order matters: "ui/a.png" matches both operation filters and gets Preload from the
    // second. For "ui/font.png" the last matching shift filter says Auto, and that result stands:
    // neither the earlier Half nor the default None takes its place.
    database.operationFilters = {{"*.png", ReplacementOperation::Stream}, {"ui/*", ReplacementOperation::Preload}};
    database.shiftFilters = {{"ui/*", ReplacementShift::Half}, {"ui/font*", ReplacementShift::Auto}};
    struct Case {
        const char *path;
        ReplacementOperation entryOperation, operation;
        ReplacementShift entryShift, shift;
    };
    const Case cases[] = {
        {"x.dds", ReplacementOperation::Auto, ReplacementOperation::Stall, ReplacementShift::Auto,
         ReplacementShift::None},
        {"x.png", ReplacementOperation::Auto, ReplacementOperation::Stream, ReplacementShift::Auto,
         ReplacementShift::None},
        {"ui/a.png", ReplacementOperation::Auto, ReplacementOperation::Preload, ReplacementShift::Auto,
         ReplacementShift::Half},
        {"ui/font.png", ReplacementOperation::Stall, ReplacementOperation::Stall, ReplacementShift::Auto,
         ReplacementShift::Auto},
        {"ui/font.png", ReplacementOperation::Auto, ReplacementOperation::Preload, ReplacementShift::None,
         ReplacementShift::None},
    };
    // Holds one record for each case under a running number, because two cases share the path
    // "ui/font.png". The calls for whole maps must then give the same results as the calls for
    // single paths.
    ReplacementResolvedPathMap map;
    uint64_t hash = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(database.resolveOperation(c.path, c.entryOperation), c.operation);
        EXPECT_EQ(database.resolveShift(c.path, c.entryShift), c.shift);
        ReplacementResolvedPath record;
        record.relativePath = c.path;
        record.entryOperation = c.entryOperation;
        record.entryShift = c.entryShift;
        map[hash++] = record;
    }
    database.resolveOperations(map);
    database.resolveShifts(map);
    for (uint64_t i = 0; i < hash; i++) {
        EXPECT_EQ(map[i].operation, cases[i].operation) << i;
        EXPECT_EQ(map[i].shift, cases[i].shift) << i;
    }
}

TEST(ReplacementDatabase, HashTextsAndExtensions) {
    struct HashCase {
        const char *text;
        uint64_t value;
    };
    // Texts are read as hex with an optional 0x and leading spaces, up to the first character that
    // is no hex digit: "12g4" gives 0x12. A text without digits gives 0, and one too long for 64
    // bits gives the largest value.
    const HashCase hashes[] = {
        {"0x1F", 31}, {"", 0}, {"zz", 0}, {"  ff", 255}, {"12g4", 0x12}, {"FFFFFFFFFFFFFFFFFF", UINT64_MAX},
    };
    for (const HashCase &c : hashes) {
        EXPECT_EQ(ReplacementDatabase::stringToHash(c.text), c.value) << c.text;
    }
    // The argument's type sets the width: 16 digits for 64 bits, 8 for 32 bits, in lower case with
    // leading zeros. The casts choose the overload.
    EXPECT_EQ(ReplacementDatabase::hashToString(uint64_t(31)), "000000000000001f");
    EXPECT_EQ(ReplacementDatabase::hashToString(uint32_t(0xABC)), "00000abc");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("tex/Foo.PNG"), "tex/Foo");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.Dds"), "a");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.jpg"), "a.jpg");
    // This check is exact, unlike removeKnownExtension, which accepts any letter case. A caller
    // must put the extension in lower case before asking.
    EXPECT_TRUE(ReplacementDatabase::isExtensionKnown(".png"));
    EXPECT_FALSE(ReplacementDatabase::isExtensionKnown(".PNG"));
}

// What the mod system asks to tell which files of a pack must be readable.
TEST(ReplacementDatabase, APackIsReadForItsDatabaseItsCacheAndItsImages) {
    // The database and the low-mip cache count only at the root of the pack, so "sub/lumir.json"
    // is not read. Images count in any folder, by their last extension and in any letter case.
    const std::pair<const char *, bool> paths[] = {
        {"lumir.json", true},        {"lumir-low-mip-cache.bin", true}, {"tex/a.dds", true},
        {"A.PNG", true},             {"sub/x.extra.Png", true},          {"tex/.dds", true}, // an explicit path may name it
        {"sub/lumir.json", false},   {"lumir.json.bak", false},          {"a.jpg", false},
        {"a.png.txt", false},        {"readme", false},                  {"", false},
    };
    for (const auto &[path, read] : paths) {
        EXPECT_EQ(ReplacementDatabase::readsPackFile(path), read) << path;
    }
}

// One hash has one entry: adding b again with hash 20 overwrites index 1 and returns it, so the
// list stays at two.
TEST(ReplacementDatabase, AddAndFixKeepTheIndex) {
    ReplacementDatabase database;
    ReplacementTexture a{"a", {"10", ""}};
    ReplacementTexture b{"b", {"20", ""}};
    EXPECT_EQ(database.addReplacement(a), 0u);
    EXPECT_EQ(database.addReplacement(b), 1u);
    b.path = "b2";
    EXPECT_EQ(database.addReplacement(b), 1u);
    EXPECT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.getReplacement("20").path, "b2");
    // An unknown hash gives an empty entry with Auto values and no error; callers recognise it by
    // its empty path.
    EXPECT_EQ(database.getReplacement("99").operation, ReplacementOperation::Auto);
    EXPECT_TRUE(database.getReplacement("99").path.empty());

    database.fixReplacement("10", {"a2", {"10", ""}}); // the same hash: still indexed
    EXPECT_EQ(database.getReplacement("10").path, "a2");
    // The entry's hash changes from 10 to 30, so the old number must leave the index as the new
    // one enters it.
    database.fixReplacement("10", {"a3", {"30", ""}});
    EXPECT_EQ(database.getReplacement("30").path, "a3");
    EXPECT_TRUE(database.getReplacement("10").path.empty());
    // There is no entry with hash 77 to fix, so nothing is changed and hash 40 is not added.
    database.fixReplacement("77", {"none", {"40", ""}});
    EXPECT_TRUE(database.getReplacement("40").path.empty());
}

// --- resolvePaths ----------------------------------------------------------

class TempPack : public LumirTest::TempFolder {
public:
    TempPack() : TempFolder("lumir-db"), root(path) {}
    // Each file holds its own name as text and is no real image. That is enough here, since paths
    // are resolved by file names and not by contents.
    void add(const std::string &file) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << file;
    }
    fs::path root;
};

TEST(ReplacementDatabase, ResolvesExplicitPathsDdsFirst) {
    TempPack pack;
    for (const char *file : {"in/tex/Foo.png", "in/tex/foo.dds", "in/tex/foo.png", "in/ui/only.png", "secret.dds"}) {
        pack.add(file);
    }
    // The root is the folder "in", spelled with a detour through "tex/..". The check for paths
    // that leave the pack must cope with such a root, while "secret.dds" lies one level above it.
    FileSystemDirectory fileSystem(pack.root / "in" / "tex" / "..");
    ReplacementDatabase database;
    // The filter sees the path that was found, not the one in the entry: "tex/foo" has no
    // extension but resolves to "tex/foo.dds" and so gets Preload.
    database.operationFilters = {{"*.dds", ReplacementOperation::Preload}};
    database.textures = {
        {"tex\\Foo.PNG", {"1", ""}},      // probes tex/Foo.dds, then tex/Foo.png
        {"tex/foo", {"2", ""}},           // both exist: the .dds
        {"ui/only.png", {"3", ""}},       // .png only
        {"missing", {"4", ""}},           // reported missing
        {"ui/../tex/foo.dds", {"5", ""}}, // canonical form entered
        {"tex/foo", {"1", ""}},           // the earlier entry of a hash wins
        {"../secret", {"6", ""}},         // leaves the pack
    };
    database.buildHashMaps();

    ReplacementResolvedPathMap resolved;
    std::vector<uint64_t> missing;
    std::unordered_set<std::string> preload;
    testing::internal::CaptureStderr();
    // The 7 is stored in every record as the file system's index, and false admits .png files as
    // well as .dds.
    database.resolvePaths(fileSystem, 7, resolved, false, &missing, &preload);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"../secret.dds\" leads outside the pack"),
              std::string::npos);
    // Seven entries leave four records: hash 4 has no file, hash 6 leaves the pack, and the second
    // entry for hash 1 loses to the first.
    ASSERT_EQ(resolved.size(), 4u);
    // Letter case counts in the probing: "tex/foo.dds" exists, but the entry asks for "Foo", so
    // the .dds probe fails and the .png is taken.
    EXPECT_EQ(resolved[1].relativePath, "tex/Foo.png");
    EXPECT_EQ(resolved[1].fileSystemIndex, 7u);
    EXPECT_EQ(resolved[1].operation, ReplacementOperation::Stream);
    EXPECT_EQ(resolved[2].relativePath, "tex/foo.dds");
    EXPECT_EQ(resolved[2].operation, ReplacementOperation::Preload);
    EXPECT_EQ(resolved[3].relativePath, "ui/only.png");
    EXPECT_EQ(resolved[5].relativePath, "tex/foo.dds");
    // A path that leads outside the pack is reported as missing too, after the message about it.
    EXPECT_EQ(missing, (std::vector<uint64_t>{4, 6}));
    // Hashes 2 and 5 resolve to the same file, which the set holds once.
    EXPECT_EQ(preload, (std::unordered_set<std::string>{"tex/foo.dds"}));
    // Whatever resolves must also be a file that readsPackFile announces; otherwise the mod system
    // would not know that it has to be readable.
    for (const auto &[hash, record] : resolved) {
        EXPECT_TRUE(ReplacementDatabase::readsPackFile(record.relativePath)) << record.relativePath;
    }
    EXPECT_EQ(database.getReplacement(uint64_t(1)).path, "tex/foo"); // the index names the later entry

    ReplacementResolvedPathMap ddsOnly;
    testing::internal::CaptureStderr();
    database.resolvePaths(fileSystem, 0, ddsOnly, true, &missing);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ddsOnly[1].relativePath, "tex/foo.dds"); // its first entry was found as .png: not entered
    EXPECT_EQ(ddsOnly.count(3), 0u);
    // The list is added to and not cleared, so the second run puts 4 and 6 behind those of the
    // first.
    EXPECT_EQ(missing, (std::vector<uint64_t>{4, 6, 4, 6})); // found as .png still counts as found
    EXPECT_EQ(ddsOnly.count(2), 1u);
}

TEST(ReplacementDatabase, AutomaticNamingFindsFilesByTheirKeys) {
    TempPack pack;
    for (const char *file : {"Sub/ABCDEF0123456789.extra.Png", "0000000000000001.txt", "ri/NAME#1A2B3C4D#0#2_all.png",
                             "ri/name_x#y.png", "ri/a#b.png", ".png"}) {
        pack.add(file);
    }
    FileSystemDirectory fileSystem(pack.root);

    ReplacementDatabase lumir;
    // The first two entries are the same number in different letter case. The file name has to
    // match the text exactly, while the record is stored under the number, so the lower-case text
    // finds nothing and the upper-case one supplies the record.
    lumir.textures = {{"", {"abcdef0123456789", ""}}, {"", {"ABCDEF0123456789", "x"}}, {"", {"0000000000000001", ""}}};
    ReplacementResolvedPathMap resolved;
    std::vector<uint64_t> missing;
    lumir.resolvePaths(fileSystem, 0, resolved, false, &missing);
    ASSERT_EQ(resolved.size(), 1u); // keys are compared exactly; .txt is no image
    EXPECT_EQ(resolved[0xabcdef0123456789].relativePath, "Sub/ABCDEF0123456789.extra.Png");
    EXPECT_TRUE(missing.empty()); // automatic names are never reported
    EXPECT_TRUE(ReplacementDatabase::readsPackFile(resolved[0xabcdef0123456789].relativePath));

    ReplacementDatabase rice;
    rice.configuration.autoPath = ReplacementAutoPath::Rice;
    // The key "1a2b3c4d#0#2" is found inside the file name, behind "NAME#" and before "_all", here
    // without regard to letter case. "x#y" and "b" find nothing, although "name_x#y.png" and
    // "a#b.png" contain them.
    rice.textures = {{"", {"55", "1a2b3c4d#0#2"}}, {"", {"66", "x#y"}}, {"", {"77", "b"}}};
    // Emptied so that the count below speaks for the Rice run alone.
    resolved.clear();
    rice.resolvePaths(fileSystem, 0, resolved, false);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0x55].relativePath, "ri/NAME#1A2B3C4D#0#2_all.png");
}

} // namespace
