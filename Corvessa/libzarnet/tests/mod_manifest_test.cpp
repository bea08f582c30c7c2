/*
 * Drives parse_manifest with JSON text made from one small valid manifest, and compares the error
 * code, the error parameter and the filled objects with what is expected. Two tables hold the
 * failing and accepted inputs, one for manifest keys and one for the options of a configuration
 * schema; each row becomes a test of its own through a parameterised fixture. The schema rows are
 * parsed twice, with and without a Config, because dependency rules give errors just in the first
 * case. The remaining tests parse a good manifest and read back the ModManifest and Config
 * members, including defaults, order and indexes. Tests share no mutable state: each one builds
 * its own manifest, parameter string and configuration.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zarnet/config.hpp"
#include "zarnet/mod_manifest.hpp"

using json = nlohmann::json;
using namespace zarnet::mods;
using zarnet::config::Config;
using zarnet::config::ConfigValueVariant;

namespace {

// Put into the error parameter before a parse. Finding it there afterwards proves that the parser
// did not write to the string, which an empty string could not tell apart from a parameter that
// was cleared.
constexpr const char* kUntouched = "untouched";

// The smallest manifest the tests rely on being accepted, so a row that changes one key fails for
// that key alone. nlohmann::json turns a braced list into an object when every element is a pair
// that starts with a string, and into an array otherwise; {"me"} is therefore an array of one
// author.
json base_manifest() {
    return {{"game_id", "game"},   {"id", "mod_a"},    {"display_name", "Mod A"},
            {"version", "1.2.3"}, {"authors", {"me"}}, {"minimum_zarnet_version", "0.1.0"}};
}

// Copies by length and adds no terminator, so the parser sees exactly the bytes of the text, even
// when they are not valid UTF-8.
std::vector<char> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// --- Manifest keys ------------------------------------------------------------

struct ManifestCase {
    // Becomes the last part of the test's name, so it must be unique within the table and use only
    // letters, digits and underscores.
    const char* name;
    // A function rather than a string, so that an edited manifest is built while its own test runs
    // and not while the table is being filled.
    std::function<std::string()> text;
    ModOpenError error;
    // For FailedToParseManifest this is only the beginning of the expected parameter; for other
    // results it is the whole of it.
    std::string error_param; // kUntouched: left as it was
};

// Passes the text through unchanged, which is the way to give the parser something that a json
// object could not produce, such as broken syntax.
std::function<std::string()> raw(std::string text) {
    return [text] { return text; };
}
// Each call starts from a new base manifest, so an edit cannot leak into another row. The edit is
// captured by copy because the returned function outlives this call.
std::function<std::string()> edited(std::function<void(json&)> edit) {
    return [edit] {
        json m = base_manifest();
        edit(m);
        return m.dump();
    };
}
// Replaces the key if the base has it and adds it otherwise. The value is copied into the function
// but the key is kept as a pointer, so pass a string literal or something else that lives until
// the test has run.
std::function<std::string()> with_key(const char* key, json value) {
    return edited([key, value](json& m) { m[key] = value; });
}
// Erasing a key that the base does not have does nothing, so a misspelt key here would leave a
// valid manifest and the row would report Good.
std::function<std::string()> without(std::vector<std::string> keys) {
    return edited([keys](json& m) {
        for (const auto& k : keys) m.erase(k);
    });
}

// The parameter depends on the kind of error. A missing key or a wrong type gives the key's name,
// while a bad version or dependency gives the offending text itself: {"ok", "1abc"} gives "1abc".
// Removing both game_id and id reports game_id, which fixes the order of those two checks.
std::vector<ManifestCase> manifest_cases() {
    using E = ModOpenError;
    // Columns count bytes from 1 and name the place where parsing stopped. In {"game_id": "game",}
    // the comma is column 19 and the brace that may not follow it is column 20. The id with a NUL
    // is built with an explicit length of 3, since a plain literal would end at "a".
    return {
        {"valid", raw(base_manifest().dump()), E::Good, kUntouched},
        // Text that is not JSON: the parameter is the parser's message, which
        // begins with the place of the fault (columns counted from 1).
        {"empty_file", raw(""), E::FailedToParseManifest, "parse error at line 1, column 1: "},
        {"not_json", raw("{\"game_id\": \"game\",}"), E::FailedToParseManifest,
         "parse error at line 1, column 20: "},
        {"not_json_third_line", raw("{\n  \"id\": 1,\n}"), E::FailedToParseManifest,
         "parse error at line 3, column 1: "},
        {"comment", raw("{} // trailing"), E::FailedToParseManifest, "parse error at line 1, column 4: "},
        {"invalid_utf8", raw("{\"id\": \"\xFF\"}"), E::FailedToParseManifest, "parse error at line 1, column 9: "},
        {"array_top", raw("[1, 2]"), E::InvalidManifestSchema, kUntouched},
        {"number_top", raw("5"), E::InvalidManifestSchema, kUntouched},
        {"no_game_id_nor_id", without({"game_id", "id"}), E::MissingManifestField, "game_id"},
        {"game_id_null", with_key("game_id", nullptr), E::IncorrectManifestFieldType, "game_id"},
        {"no_id", without({"id"}), E::MissingManifestField, "id"},
        {"id_number", with_key("id", 5), E::IncorrectManifestFieldType, "id"},
        {"id_empty", with_key("id", ""), E::IncorrectManifestFieldType, "id"},
        {"id_dot", with_key("id", "."), E::IncorrectManifestFieldType, "id"},
        {"id_dotdot", with_key("id", ".."), E::IncorrectManifestFieldType, "id"},
        {"id_slash", with_key("id", "a/b"), E::IncorrectManifestFieldType, "id"},
        {"id_climb", with_key("id", "../../x"), E::IncorrectManifestFieldType, "id"},
        {"id_backslash", with_key("id", "C:\\x"), E::IncorrectManifestFieldType, "id"},
        {"id_nul", with_key("id", std::string("a\0b", 3)), E::IncorrectManifestFieldType, "id"},
        {"id_free_form", with_key("id", "My Mod (v2)-x.y"), E::Good, kUntouched},
        {"no_display_name", without({"display_name"}), E::MissingManifestField, "display_name"},
        {"description_number", with_key("description", 1), E::IncorrectManifestFieldType, "description"},
        {"short_description_bool", with_key("short_description", true), E::IncorrectManifestFieldType,
         "short_description"},
        {"no_version", without({"version"}), E::MissingManifestField, "version"},
        {"version_two_numbers", with_key("version", "1.2"), E::InvalidVersionString, "1.2"},
        {"version_number", with_key("version", 1), E::IncorrectManifestFieldType, "version"},
        {"version_letters", with_key("version", "1.2.3beta"), E::InvalidVersionString, "1.2.3beta"},
        {"no_authors", without({"authors"}), E::MissingManifestField, "authors"},
        {"authors_empty", with_key("authors", json::array()), E::Good, kUntouched},
        {"authors_with_number", with_key("authors", {"a", 1}), E::IncorrectManifestFieldType, "authors"},
        {"authors_string", with_key("authors", "me"), E::IncorrectManifestFieldType, "authors"},
        {"no_minimum", without({"minimum_zarnet_version"}), E::MissingManifestField, "minimum_zarnet_version"},
        {"minimum_bad", with_key("minimum_zarnet_version", "x.1.0"), E::InvalidMinimumZarnetVersionString, "x.1.0"},
        {"enabled_string", with_key("enabled_by_default", "yes"), E::IncorrectManifestFieldType,
         "enabled_by_default"},
        {"gamemode_number", with_key("custom_gamemode", 1), E::IncorrectManifestFieldType, "custom_gamemode"},
        {"dependencies_object", with_key("dependencies", json::object()), E::IncorrectManifestFieldType,
         "dependencies"},
        {"dependency_digit_first", with_key("dependencies", {"ok", "1abc"}), E::InvalidDependencyString, "1abc"},
        {"dependency_blank", with_key("dependencies", {"a b"}), E::InvalidDependencyString, "a b"},
        {"dependency_empty_id", with_key("dependencies", {":1.0.0"}), E::InvalidDependencyString, ":1.0.0"},
        {"dependency_dash_id", with_key("dependencies", {"a-b"}), E::InvalidDependencyString, "a-b"},
        {"dependency_two_numbers", with_key("dependencies", {"x:1.2"}), E::InvalidDependencyString, "x:1.2"},
        {"dependency_second_colon", with_key("dependencies", {"x:1.2.3:4"}), E::InvalidDependencyString,
         "x:1.2.3:4"},
        {"dependency_colon_in_suffix", with_key("dependencies", {"x:1.0.0-a:b"}), E::InvalidDependencyString,
         "x:1.0.0-a:b"},
        {"dependency_star_and_dot", with_key("dependencies", {"*", ".", "_x9"}), E::Good, kUntouched},
        {"optional_dependency_bad", with_key("optional_dependencies", {"ok:1.0.0", "-x"}),
         E::InvalidDependencyString, "-x"},
        {"libraries_empty", with_key("native_libraries", json::object()), E::Good, kUntouched},
        {"libraries_array", with_key("native_libraries", json::array()), E::IncorrectManifestFieldType,
         "native_libraries"},
        {"library_exports_not_strings", with_key("native_libraries", {{"lib", {"f", 2}}}),
         E::IncorrectManifestFieldType, "native_libraries"},
        {"schema_no_options_entries", with_key("config_schema", {{"options", json::array()}}), E::Good, kUntouched},
        {"schema_empty_object", with_key("config_schema", json::object()), E::MissingConfigSchemaField, "options"},
        {"schema_array", with_key("config_schema", json::array()), E::IncorrectManifestFieldType, "config_schema"},
        {"schema_options_object", with_key("config_schema", {{"options", json::object()}}),
         E::IncorrectManifestFieldType, "options"},
        {"schema_bad_option", with_key("config_schema", {{"options", {{{"id", "x"}}}}}),
         E::MissingConfigSchemaField, "name"},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ManifestCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

// Has no members because GoogleTest creates a new fixture for each row and the test body holds all
// the state it needs.
class ManifestKeys : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestKeys, GiveTheirErrorAndParameter) {
    const ManifestCase& c = GetParam();
    ModManifest manifest;
    // Must be set before the call, or the rows that expect kUntouched would prove nothing.
    std::string error_param = kUntouched;
    Config config;
    EXPECT_EQ(parse_manifest(manifest, bytes_of(c.text()), error_param, &config), c.error);
    // Syntax errors are compared by prefix, since the rest of the message is the JSON library's
    // wording and may change with it. If the parameter is shorter than the prefix, substr returns
    // what there is and the comparison fails without throwing.
    if (c.error == ModOpenError::FailedToParseManifest) {
        // The place, then the parser's own words; never the library's id nor
        // an echo of the file's bytes.
        EXPECT_EQ(error_param.substr(0, c.error_param.size()), c.error_param);
        // Strictly longer, so a place with no explanation after it fails.
        EXPECT_GT(error_param.size(), c.error_param.size());
        // The library's own messages start with an identifier in brackets that contains this text;
        // it has to be removed before the message is handed on.
        EXPECT_EQ(error_param.find("json.exception"), std::string::npos) << error_param;
        // The library introduces its echo of the last token with these words. That token can hold
        // arbitrary bytes from the file, as in the invalid_utf8 row.
        EXPECT_EQ(error_param.find("last read"), std::string::npos) << error_param;
    } else {
        EXPECT_EQ(error_param, c.error_param);
    }
}

// The lambda names each test after its row instead of its position, giving names such as
// Manifests/ManifestKeys.GiveTheirErrorAndParameter/id_slash, which stay the same when rows are
// inserted.
INSTANTIATE_TEST_SUITE_P(Manifests, ManifestKeys, ::testing::ValuesIn(manifest_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Also shows that a null configuration is accepted and that config_schema may be absent.
TEST(ManifestContent, FillsEveryMemberWithDefaultsForAbsentKeys) {
    ModManifest manifest;
    std::string error_param;
    ASSERT_EQ(parse_manifest(manifest, bytes_of(base_manifest().dump()), error_param, nullptr), ModOpenError::Good);
    // A single string for game_id is stored as a list of one.
    EXPECT_EQ(manifest.mod_game_ids, std::vector<std::string>{"game"});
    EXPECT_EQ(manifest.mod_id, "mod_a");
    EXPECT_EQ(manifest.display_name, "Mod A");
    EXPECT_EQ(manifest.description, "");
    EXPECT_EQ(manifest.short_description, "");
    EXPECT_EQ(manifest.authors, std::vector<std::string>{"me"});
    EXPECT_EQ(manifest.version.to_string(), "1.2.3");
    EXPECT_EQ(manifest.minimum_zarnet_version.to_string(), "0.1.0");
    // The parser has to set this itself: an absent key means true, whereas a ModManifest that has
    // not been parsed holds false, as checked below.
    EXPECT_TRUE(manifest.enabled_by_default);
    EXPECT_FALSE(manifest.custom_gamemode);
    EXPECT_TRUE(manifest.dependencies.empty());
    EXPECT_TRUE(manifest.native_libraries.empty());

    // A manifest that was not parsed has -1 in each version number, so it cannot be confused with
    // 0.0.0, which a dependency without a version receives.
    ModManifest fresh;
    EXPECT_EQ(fresh.version.to_string(), "-1.-1.-1");
    EXPECT_FALSE(fresh.enabled_by_default);
}

TEST(ManifestContent, DependenciesRequiredFirstThenOptionalAndTheFirstOfAnIdIsIndexed) {
    json m = base_manifest();
    // "bare" appears twice here and "versioned" again among the optional ones, to show that
    // repeats are kept in the list while the index refers to the first.
    m["dependencies"] = {"bare", "versioned:1.2.3", "suffixed:2.0.0-rc.1", "bare:9.9.9"};
    m["optional_dependencies"] = {"extra:1.0.0", "versioned"};
    m["enabled_by_default"] = false;
    m["custom_gamemode"] = true;
    // The libraries are written out of alphabetical order on purpose. The default json object
    // sorts its keys, so alpha comes first after parsing, but exports is an array and keeps "b"
    // before "a".
    m["native_libraries"] = {{"zlib_part", {"b", "a"}}, {"alpha", json::array()}};
    ModManifest manifest;
    std::string error_param;
    ASSERT_EQ(parse_manifest(manifest, bytes_of(m.dump()), error_param, nullptr), ModOpenError::Good);

    struct Expected {
        const char* id;
        const char* version;
        bool optional;
    };
    // The four required entries take positions 0 to 3 and the two optional ones 4 and 5, each in
    // the order of its array.
    const Expected expected[] = {{"bare", "0.0.0", false},      {"versioned", "1.2.3", false},
                                 {"suffixed", "2.0.0-rc.1", false}, {"bare", "9.9.9", false},
                                 {"extra", "1.0.0", true},      {"versioned", "0.0.0", true}};
    // An assertion that stops the test, because the loop below indexes the list by the expected
    // size and would read past the end of a shorter one.
    ASSERT_EQ(manifest.dependencies.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(manifest.dependencies[i].mod_id, expected[i].id) << i;
        EXPECT_EQ(manifest.dependencies[i].version.to_string(), expected[i].version) << i;
        EXPECT_EQ(manifest.dependencies[i].optional, expected[i].optional) << i;
    }
    // Six dependencies but four distinct ids. "bare" stays at 0 although it is also at 3, and
    // "versioned" stays at 1 although its optional entry is at 5, so a later duplicate does not
    // replace an earlier one.
    EXPECT_EQ(manifest.dependencies_by_id.size(), 4u);
    EXPECT_EQ(manifest.dependencies_by_id.at("bare"), 0u);
    EXPECT_EQ(manifest.dependencies_by_id.at("versioned"), 1u);
    EXPECT_EQ(manifest.dependencies_by_id.at("extra"), 4u);
    EXPECT_FALSE(manifest.enabled_by_default);
    EXPECT_TRUE(manifest.custom_gamemode);

    // Libraries in the object's key order.
    ASSERT_EQ(manifest.native_libraries.size(), 2u);
    EXPECT_EQ(manifest.native_libraries[0].name, "alpha");
    EXPECT_TRUE(manifest.native_libraries[0].exports.empty());
    EXPECT_EQ(manifest.native_libraries[1].name, "zlib_part");
    EXPECT_EQ(manifest.native_libraries[1].exports, (std::vector<std::string>{"b", "a"}));
}

// --- Configuration schema -------------------------------------------------------

json option(const char* id, const char* type, json extra = json::object()) {
    // The name is derived from the id, so rows can leave it out. update then overwrites keys that
    // are already present, which lets extra replace any of these three as well as add new ones.
    json o = {{"id", id}, {"name", std::string("Name of ") + id}, {"type", type}};
    o.update(extra);
    return o;
}

// The words have the values 0, 1 and 2 in this order, and the expected enum values in the tests
// below depend on it. Since extra is applied last, it may add a default or replace the words.
json enum_option(const char* id, json extra = json::object()) {
    json o = option(id, "Enum", {{"options", {"Low", "Medium", "High"}}});
    o.update(extra);
    return o;
}

struct SchemaCase {
    const char* name;
    // A row with one option may hold that option itself instead of an array around it; the test
    // body evens this out.
    json options; // the elements of "options"
    ModOpenError error;
    const char* error_param;
    // Differs from error just in the rows where a disabled_from or hidden_from rule is faulty;
    // there it is Good.
    ModOpenError error_without_config; // dependency rules are not read without a configuration
};

// Enum words are compared without regard to case, so "medium" is a valid default and "FAST"
// repeats "Fast". Number bounds are checked for type but not against each other: min 5, max -5,
// step 0 and default 99 are accepted together. Keys that belong to another type are ignored, even
// with a wrong type.
std::vector<SchemaCase> schema_cases() {
    using E = ModOpenError;
    // These three serve as the options that rules refer to. A Bool can be matched by true or false
    // and an Enum by a list of its words, but rules that name a Number or a String are rejected.
    const json bool_source = option("flag", "Bool");
    const json number_source = option("amount", "Number");
    const json string_source = option("label", "String");
    // Matches of an enum rule are read until the first unknown word. {"high", "Ultra", "Low"}
    // yields one value and is accepted, while {"Ultra", "Low"} yields none and is an error. A rule
    // may name an option that comes later or its own option, so ids must be resolved after all the
    // options are known. When both rules are bad, disabled_from is the one reported.
    return {
        {"enum_default_other_case", {enum_option("q", {{"default", "medium"}})}, E::Good, kUntouched, E::Good},
        {"enum_duplicate_words", {option("q", "Enum", {{"options", {"Fast", "slow", "FAST"}}})},
         E::DuplicateEnumStrings, "options", E::DuplicateEnumStrings},
        {"enum_without_options", {option("q", "Enum")}, E::Good, kUntouched, E::Good},
        {"enum_without_options_default", {option("q", "Enum", {{"default", "x"}})}, E::InvalidConfigSchemaDefault,
         "default", E::InvalidConfigSchemaDefault},
        {"enum_default_unknown", {enum_option("q", {{"default", "Ultra"}})}, E::InvalidConfigSchemaDefault,
         "default", E::InvalidConfigSchemaDefault},
        {"enum_default_number", {enum_option("q", {{"default", 1}})}, E::IncorrectConfigSchemaType, "default",
         E::IncorrectConfigSchemaType},
        {"enum_options_not_strings", {option("q", "Enum", {{"options", {"a", 2}}})}, E::IncorrectConfigSchemaType,
         "options", E::IncorrectConfigSchemaType},
        {"number_precision_fraction", {option("n", "Number", {{"precision", 2.5}})}, E::IncorrectConfigSchemaType,
         "precision", E::IncorrectConfigSchemaType},
        {"number_precision_and_percent", {option("n", "Number", {{"precision", 2}, {"percent", true}})}, E::Good,
         kUntouched, E::Good},
        {"number_min_string", {option("n", "Number", {{"min", "0"}})}, E::IncorrectConfigSchemaType, "min",
         E::IncorrectConfigSchemaType},
        {"number_percent_string", {option("n", "Number", {{"percent", "yes"}})}, E::IncorrectConfigSchemaType,
         "percent", E::IncorrectConfigSchemaType},
        {"number_default_string", {option("n", "Number", {{"default", "1"}})}, E::IncorrectConfigSchemaType,
         "default", E::IncorrectConfigSchemaType},
        {"number_unrelated_bounds", {option("n", "Number", {{"min", 5}, {"max", -5}, {"step", 0}, {"default", 99}})},
         E::Good, kUntouched, E::Good},
        {"string_default_number", {option("s", "String", {{"default", 5}})}, E::IncorrectConfigSchemaType,
         "default", E::IncorrectConfigSchemaType},
        {"bool_default_string", {option("b", "Bool", {{"default", "true"}})}, E::IncorrectConfigSchemaType,
         "default", E::IncorrectConfigSchemaType},
        {"type_lower_case", {option("q", "enum")}, E::IncorrectConfigSchemaType, "type",
         E::IncorrectConfigSchemaType},
        {"type_missing", {{{"id", "q"}, {"name", "Q"}}}, E::MissingConfigSchemaField, "type",
         E::MissingConfigSchemaField},
        {"element_not_object", {5}, E::MissingConfigSchemaField, "id", E::MissingConfigSchemaField},
        {"id_number", {{{"id", 1}, {"name", "x"}, {"type", "Bool"}}}, E::IncorrectConfigSchemaType, "id",
         E::IncorrectConfigSchemaType},
        {"name_missing", {{{"id", "x"}, {"type", "Bool"}}}, E::MissingConfigSchemaField, "name",
         E::MissingConfigSchemaField},
        {"description_number", {option("b", "Bool", {{"description", 3}})}, E::IncorrectConfigSchemaType,
         "description", E::IncorrectConfigSchemaType},
        {"key_of_another_type_ignored", {option("b", "Bool", {{"min", "not a number"}, {"options", 4}})}, E::Good,
         kUntouched, E::Good},
        {"disabled_from_bool_true", {bool_source, option("d", "Bool", {{"disabled_from", {{"id", "flag"}, {"matches", true}}}})},
         E::Good, kUntouched, E::Good},
        {"disabled_from_bool_string",
         {bool_source, option("d", "Bool", {{"disabled_from", {{"id", "flag"}, {"matches", "true"}}}})},
         E::InvalidDisableOptionDependency, "disabled_from", E::Good},
        {"disabled_from_not_object", {bool_source, option("d", "Bool", {{"disabled_from", "flag"}})},
         E::InvalidDisableOptionDependency, "disabled_from", E::Good},
        {"disabled_from_no_matches", {bool_source, option("d", "Bool", {{"disabled_from", {{"id", "flag"}}}})},
         E::InvalidDisableOptionDependency, "disabled_from", E::Good},
        {"hidden_from_enum_stops_at_unknown",
         {enum_option("q"), option("h", "Bool", {{"hidden_from", {{"id", "q"}, {"matches", {"high", "Ultra", "Low"}}}}})},
         E::Good, kUntouched, E::Good},
        {"hidden_from_enum_unknown_first",
         {enum_option("q"), option("h", "Bool", {{"hidden_from", {{"id", "q"}, {"matches", {"Ultra", "Low"}}}}})},
         E::InvalidHiddenOptionDependency, "hidden_from", E::Good},
        {"hidden_from_number", {number_source, option("h", "Bool", {{"hidden_from", {{"id", "amount"}, {"matches", 1}}}})},
         E::InvalidHiddenOptionDependency, "hidden_from", E::Good},
        {"hidden_from_string",
         {string_source, option("h", "Bool", {{"hidden_from", {{"id", "label"}, {"matches", {"x"}}}}})},
         E::InvalidHiddenOptionDependency, "hidden_from", E::Good},
        {"hidden_from_unknown_id", {option("h", "Bool", {{"hidden_from", {{"id", "nobody"}, {"matches", true}}}})},
         E::InvalidHiddenOptionDependency, "hidden_from", E::Good},
        {"both_rules_bad_reports_disable",
         {bool_source, option("d", "Bool", {{"disabled_from", {{"id", "flag"}, {"matches", 1}}},
                                            {"hidden_from", {{"id", "flag"}, {"matches", 1}}}})},
         E::InvalidDisableOptionDependency, "disabled_from", E::Good},
        {"rule_on_later_option_and_itself",
         {option("d", "Bool", {{"disabled_from", {{"id", "flag"}, {"matches", false}}},
                               {"hidden_from", {{"id", "d"}, {"matches", true}}}}),
          bool_source},
         E::Good, kUntouched, E::Good},
        {"bad_option_after_good_one", {bool_source, option("x", "Colour")}, E::IncorrectConfigSchemaType, "type",
         E::IncorrectConfigSchemaType},
    };
}

// Serves the same purpose as the overload for ManifestCase; here it prevents a dump of the json
// member too.
void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.name; }

class ManifestSchema : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(ManifestSchema, GivesItsErrorWithAndWithoutAConfiguration) {
    const SchemaCase& c = GetParam();
    // Indexing a missing key creates it, so config_schema needs no separate set-up. Testing
    // is_array is enough to recognise an unwrapped option because no row uses an array as an
    // element.
    json m = base_manifest();
    // A braced list of one element copies that element: wrap it back into its array.
    m["config_schema"]["options"] = c.options.is_array() ? c.options : json::array({c.options});
    // Both parses read the same bytes, so a difference between their results can come only from
    // the configuration argument.
    const auto bytes = bytes_of(m.dump());

    ModManifest manifest;
    std::string error_param = kUntouched;
    Config config;
    EXPECT_EQ(parse_manifest(manifest, bytes, error_param, &config), c.error);
    EXPECT_EQ(error_param, c.error_param);

    // A new manifest, so that nothing stored by the first parse can affect the second.
    ModManifest validated;
    error_param = kUntouched;
    // Only the code is compared here. A null configuration still has the options checked for
    // fields, types and defaults, but not their dependency rules.
    EXPECT_EQ(parse_manifest(validated, bytes, error_param, nullptr), c.error_without_config);
}

INSTANTIATE_TEST_SUITE_P(Options, ManifestSchema, ::testing::ValuesIn(schema_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses one schema with every option type, so that values, positions and rules can be checked
// against each other after a single parse.
TEST(ManifestSchemaContent, OptionsCarryTheirDetailsDefaultsAndRules) {
    json m = base_manifest();
    m["config_schema"] = {
        {"options",
         {enum_option("quality", {{"default", "HIGH"}, {"description", "How fine"}}),
          option("speed", "Number",
                 {{"min", -1.5}, {"max", 8}, {"step", 0.25}, {"precision", 4294967298}, {"percent", true},
                  {"default", 2.75}}),
          option("negative", "Number", {{"precision", -1}}),
          option("label", "String", {{"default", "hello"}}),
          option("flag", "Bool", {{"default", true}}),
          option("plain", "Enum"),
          option("dimmed", "Bool", {{"disabled_from", {{"id", "flag"}, {"matches", true}}}}),
          option("ghost", "Bool",
                 {{"hidden_from", {{"id", "quality"}, {"matches", {"low", "HIGH", "Ultra", "Medium"}}}}})}}};
    ModManifest manifest;
    std::string error_param;
    Config config;
    // Stops the test on failure, since the lookups below need the options to exist, and prints the
    // parameter to show which key was refused.
    ASSERT_EQ(parse_manifest(manifest, bytes_of(m.dump()), error_param, &config), ModOpenError::Good) << error_param;

    // This is a copy, and details below is a reference into it, so it has to stay in scope for as
    // long as details is used.
    const auto quality = config.get_option("quality");
    EXPECT_EQ(quality.description, "How fine");
    EXPECT_FALSE(quality.hidden);
    const auto& details = std::get<zarnet::config::ConfigOptionEnum>(quality.variant);
    // Guards the indexing that follows.
    ASSERT_EQ(details.options.size(), 3u);
    EXPECT_EQ(details.options[1].value, 1u);
    EXPECT_EQ(details.options[1].key, "Medium");
    EXPECT_EQ(details.options[1].name, "Medium");
    // The default "HIGH" matches the third word without regard to case, and is stored as its value
    // 2.
    EXPECT_EQ(details.default_value, 2u);
    // No value has been set, so the option's default is returned, as the number of the word and
    // not its text.
    EXPECT_EQ(config.get_option_value("quality"), ConfigValueVariant(std::uint32_t{2}));

    // Copies the details out, so they do not depend on how long the result of get_option lives.
    const auto speed = std::get<zarnet::config::ConfigOptionNumber>(config.get_option("speed").variant);
    EXPECT_EQ(speed.min, -1.5);
    EXPECT_EQ(speed.max, 8.0);
    EXPECT_EQ(speed.step, 0.25);
    EXPECT_EQ(speed.precision, 2); // low 32 bits of 2^32 + 2
    EXPECT_TRUE(speed.percent);
    EXPECT_EQ(config.get_option_value("speed"), ConfigValueVariant(2.75));
    // A negative precision is kept as it is, neither rejected nor raised to zero.
    EXPECT_EQ(std::get<zarnet::config::ConfigOptionNumber>(config.get_option("negative").variant).precision, -1);
    EXPECT_EQ(config.get_option_value("label"), ConfigValueVariant(std::string("hello")));
    EXPECT_EQ(config.get_option_value("flag"), ConfigValueVariant(true));
    // An enum with neither words nor a default still has a value, which is 0.
    EXPECT_EQ(config.get_option_value("plain"), ConfigValueVariant(std::uint32_t{0}));

    // Rules refer to options by position. The expected positions are looked up in options_by_id
    // instead of being written as numbers, so adding an option to the schema above does not break
    // these checks.
    const auto schema = config.get_config_schema();
    ASSERT_EQ(schema.disable_dependencies.size(), 1u);
    EXPECT_EQ(schema.disable_dependencies[0].option_index, schema.options_by_id.at("dimmed"));
    EXPECT_EQ(schema.disable_dependencies[0].source_index, schema.options_by_id.at("flag"));
    // A Bool rule gives one value in its source, and it is stored as a list of one so that both
    // kinds of rule have the same form.
    EXPECT_EQ(schema.disable_dependencies[0].values, std::vector<ConfigValueVariant>{true});
    ASSERT_EQ(schema.hidden_dependencies.size(), 1u);
    // The matches were "low", "HIGH", "Ultra" and "Medium". The first two become 0 and 2, reading
    // stops at the unknown "Ultra", and so the 1 for "Medium" is absent although that word is
    // valid.
    EXPECT_EQ(schema.hidden_dependencies[0].source_index, schema.options_by_id.at("quality"));
    EXPECT_EQ(schema.hidden_dependencies[0].values,
              (std::vector<ConfigValueVariant>{std::uint32_t{0}, std::uint32_t{2}}));
    // The flag is on by default, so the rule holds at once.
    EXPECT_TRUE(config.is_config_option_disabled(schema.options_by_id.at("dimmed")));
}

} // namespace
