/*
 * Turns the bytes of a mod's JSON manifest into a ModManifest and, when a Config is passed, adds
 * the options the manifest declares to it. parse_manifest reads the keys in a fixed order and
 * stops at the first bad one, returning an error code and, for most errors, the key or text at
 * fault in `error_param`. Values are stored as they are read, so after an error the manifest and
 * the Config may be partly filled. Options take two passes, since the rules that disable or hide
 * one option refer to others that must be in the Config first.
 */
#include "zarnet/mod_manifest.hpp"

#include <cstdint>
#include <type_traits>

#include "zarnet/paths.hpp"

namespace zarnet::mods {

using json = nlohmann::json;
using config::ConfigOption;
using config::ConfigOptionType;
using config::ConfigValueVariant;

// The lookup is case-sensitive, so "bool" is refused. ConfigOptionType::None has no name here and
// cannot be asked for by a manifest.
const std::unordered_map<std::string, ConfigOptionType> config_option_map = {
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
    {"Bool", ConfigOptionType::Bool},
};

namespace {

// The parser's own message with its line and column ("parse error at line 1,
// column 20: syntax error ..."), without the library's id prefix and without
// the echo of the bytes last read (the file's own, maybe not even UTF-8).
std::string parse_error_text(const json::parse_error& error) {
    std::string text = error.what();
    if (text.starts_with("[json.exception.")) {
        // Skips the closing bracket and the space after it, so "[json.exception.parse_error.101]
        // parse error at ..." starts at "parse error".
        if (const std::size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    // Cuts through to the end of the text, so whatever follows the echo goes with it.
    if (const std::size_t echo = text.find("; last read:"); echo != std::string::npos) text.erase(echo);
    return text;
}

// --- Key readers of the manifest ----------------------------------------------

// A string or boolean key: absent and required → 15, absent → the default,
// another JSON type (null included) → 8; the error parameter is the key.
template <class T>
ModOpenError try_get(T& out, const json& object, const char* key, bool required, std::string& error_param,
                     const T& default_value = T{}) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) {
            error_param = key;
            return ModOpenError::MissingManifestField;
        }
        out = default_value;
        return ModOpenError::Good;
    }
    // `T` is bool or std::string; any other type would be tested as a string. Checking the type
    // first keeps get<T>() from throwing.
    const bool right_type = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
    if (!right_type) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    out = it->get<T>();
    return ModOpenError::Good;
}


// An absent optional list counts as Good and leaves `out` as the caller passed it. A single
// element that is not a string makes the whole list a type error.
ModOpenError try_get_vec(std::vector<std::string>& out, const json& object, const char* key, bool required,
                         std::string& error_param) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (!required) return ModOpenError::Good;
        error_param = key;
        return ModOpenError::MissingManifestField;
    }
    if (!get_to_vec(*it, out)) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    return ModOpenError::Good;
}

// The key is required. When it is missing or not a string, the parameter is the key; when the text
// is not a version, it is the text itself, with the code the caller chose in `bad_text`, so that
// the two version fields of the manifest report different errors.
ModOpenError try_get_version(Version& out, const json& object, const char* key, std::string& error_param,
                             ModOpenError bad_text) {
    std::string text;
    if (ModOpenError e = try_get(text, object, key, true, error_param); e != ModOpenError::Good) return e;
    if (!Version::from_string(text, out)) {
        error_param = text;
        return bad_text;
    }
    return ModOpenError::Good;
}

// --- Dependency strings ---------------------------------------------------------

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Plain range tests do not depend on the locale and, unlike std::isdigit, are defined for negative
// char values, as the bytes of non-ASCII text can be.
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and underscores, not starting with a digit: "my_mod2" passes, "2mod" and
// "my-mod" do not. The special names "." and "*" are accepted only as the whole id. The test for
// an empty id must come before `id[0]`.
bool valid_dependency_id(const std::string& id) {
    if (id == "." || id == "*") return true;
    if (id.empty() || !(ascii_letter(id[0]) || id[0] == '_')) return false;
    for (char c : id) {
        if (!ascii_letter(c) && !ascii_digit(c) && c != '_') return false;
    }
    return true;
}

// "id" or "id:version", split at the first ":"; a version holding a second
// ":" is refused even where its suffix would take it.
bool parse_dependency(const std::string& text, Dependency& out) {
    // "foo:1.2.3" gives the id "foo" and version 1.2.3; plain "foo" keeps 0.0.0, the lowest wish
    // check_dependencies can compare with.
    const std::size_t colon = text.find(':');
    Version version{0, 0, 0, {}};
    std::string id = text;
    if (colon != std::string::npos) {
        id = text.substr(0, colon);
        const std::string version_text = text.substr(colon + 1);
        if (version_text.find(':') != std::string::npos || !Version::from_string(version_text, version)) {
            return false;
        }
    }
    if (!valid_dependency_id(id)) return false;
    // Written only after both the id and the version have passed, so a refused string leaves `out`
    // untouched.
    out.mod_id = std::move(id);
    out.version = std::move(version);
    return true;
}

// The key is optional whichever list is read. A bad string ends the reading with that string as
// the parameter, and the entries before it stay in the manifest.
ModOpenError read_dependencies(ModManifest& manifest, const json& object, const char* key, bool optional,
                               std::string& error_param) {
    std::vector<std::string> texts;
    if (ModOpenError e = try_get_vec(texts, object, key, false, error_param); e != ModOpenError::Good) return e;
    for (const std::string& text : texts) {
        Dependency dependency;
        if (!parse_dependency(text, dependency)) {
            error_param = text;
            return ModOpenError::InvalidDependencyString;
        }
        dependency.optional = optional;
        // Must come before the push_back: the current size is the index the entry is about to get,
        // and the id is still needed before it is moved away. emplace keeps the first index for a
        // repeated id, while the vector holds both entries.
        manifest.dependencies_by_id.emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

// --- Option dependency rules -------------------------------------------------

// False when the rule under `key` is present and bad.
bool read_option_dependency(const json& option, const char* key, const std::string& dependent_id, bool hide,
                            config::Config& config) {
    auto it = option.find(key);
    // An option without this rule is fine; false is only for a rule that is there but cannot be
    // used.
    if (it == option.end()) return true;
    if (!it->is_object()) return false;
    auto id = it->find("id");
    if (id == it->end() || !id->is_string()) return false;
    const std::string source_id = id->get<std::string>();
    // The option referred to must already be in the Config, both for the lookup below and for the
    // rule to have a source. This is why the rules are read after the options have been added.
    if (!config.has_option(source_id)) return false;
    auto matches = it->find("matches");
    if (matches == it->end()) return false;
    const std::vector<ConfigValueVariant> values =
        parse_config_option_dependency_matches(*matches, config.get_option(source_id));
    // Empty means that the matches gave no usable value: a wrong JSON type, an empty list, an
    // unknown first enum key, or a source option that is neither Bool nor Enum. Such a rule is
    // refused.
    if (values.empty()) return false;
    if (hide) {
        config.add_option_hidden_dependency(dependent_id, source_id, values);
    } else {
        config.add_option_disable_dependency(dependent_id, source_id, values);
    }
    return true;
}

// --- One option element ----------------------------------------------------------

ModOpenError schema_type_error(std::string& error_param, const char* key) {
    // Sets the parameter and returns the code together, so that a caller can report a wrong type
    // in one statement.
    error_param = key;
    return ModOpenError::IncorrectConfigSchemaType;
}

// The choices must be read before the default, since the default is given as text and looked up
// among them. Without a "default" key the value `details` was constructed with stays.
ModOpenError parse_enum_details(const json& option, config::ConfigOptionEnum& details, std::string& error_param) {
    if (auto it = option.find("options"); it != option.end()) {
        std::vector<std::string> keys;
        if (!get_to_vec(*it, keys)) return schema_type_error(error_param, "options");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // The position in the list becomes the numeric value: ["Low", "High"] gives 0 and 1.
            // Reordering the list in a manifest therefore changes what a number means.
            const auto value = static_cast<std::uint32_t>(i);
            // Asked before each insertion, so a key is compared with those that came before it; a
            // repeated string ends here.
            if (!details.can_add_option(keys[i], value)) {
                error_param = "options";
                return ModOpenError::DuplicateEnumStrings;
            }
            // The manifest has a single text per choice, so it fills both string fields.
            details.options.push_back({value, keys[i], keys[i]});
        }
    }
    if (auto it = option.find("default"); it != option.end()) {
        if (!it->is_string()) return schema_type_error(error_param, "default");
        auto match = details.find_option_from_string(it->get<std::string>());
        if (match == details.options.end()) {
            error_param = "default";
            return ModOpenError::InvalidConfigSchemaDefault;
        }
        // Stored as the number of the choice, not as its text.
        details.default_value = match->value;
    }
    return ModOpenError::Good;
}

ModOpenError parse_number_details(const json& option, config::ConfigOptionNumber& details, std::string& error_param) {
    // False only for a value of the wrong type. An absent key returns true and leaves the field's
    // initial value; an integer is accepted and converted, so 5 becomes 5.0.
    const auto number = [&](const char* key, double& out) {
        auto it = option.find(key);
        if (it == option.end()) return true;
        if (!it->is_number()) return false;
        out = it->get<double>();
        return true;
    };
    if (!number("min", details.min)) return schema_type_error(error_param, "min");
    if (!number("max", details.max)) return schema_type_error(error_param, "max");
    if (!number("step", details.step)) return schema_type_error(error_param, "step");
    if (auto it = option.find("precision"); it != option.end()) {
        // A number with a fraction part is refused even when it is whole: 2 passes, 2.0 does not.
        if (!it->is_number_integer()) return schema_type_error(error_param, "precision");
        // The low 32 bits, signed or unsigned alike.
        const std::uint64_t bits = it->is_number_unsigned() ? it->get<std::uint64_t>()
                                                            : static_cast<std::uint64_t>(it->get<std::int64_t>());
        // Larger values wrap instead of failing: 4294967298 becomes 2 and 4294967295 becomes -1,
        // the same as a written -1. Going through unsigned types keeps the steps well defined.
        details.precision = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
    if (auto it = option.find("percent"); it != option.end()) {
        if (!it->is_boolean()) return schema_type_error(error_param, "percent");
        details.percent = it->get<bool>();
    }
    if (!number("default", details.default_value)) return schema_type_error(error_param, "default");
    return ModOpenError::Good;
}

} // namespace

// All or nothing: after success `out` holds exactly the elements, and [] is a success with an
// empty list. A bad element leaves it empty, while a value that is no array leaves it as it was.
bool get_to_vec(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) return false;
    out.clear();
    for (const json& element : value) {
        if (!element.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(element.get<std::string>());
    }
    return true;
}

// With a null `config` the element is checked in the same way and gives the same errors, but
// nothing is stored.
ModOpenError parse_manifest_config_schema_option(const json& option, config::Config* config,
                                                 std::string& error_param) {
    // A string key of the element: absent → 9 when required; another type → 10.
    const auto text = [&](const char* key, bool required, std::string& out) {
        // The test for an object comes first, so an element such as 5 is reported as lacking "id".
        // Once "id" has been read, the element is known to be an object and the code further down
        // can search it directly.
        if (!option.is_object() || !option.contains(key)) {
            if (!required) return ModOpenError::Good;
            error_param = key;
            return ModOpenError::MissingConfigSchemaField;
        }
        // The const operator[] must not be used with a missing key, so the contains() test above
        // has to stay in front of it.
        const json& value = option[key];
        if (!value.is_string()) return schema_type_error(error_param, key);
        out = value.get<std::string>();
        return ModOpenError::Good;
    };

    ConfigOption built;
    std::string type_name;
    if (ModOpenError e = text("id", true, built.id); e != ModOpenError::Good) return e;
    if (ModOpenError e = text("name", true, built.name); e != ModOpenError::Good) return e;
    if (ModOpenError e = text("description", false, built.description); e != ModOpenError::Good) return e;
    if (ModOpenError e = text("type", true, type_name); e != ModOpenError::Good) return e;
    auto type = config_option_map.find(type_name);
    // An unknown type name is reported like a "type" that is not a string.
    if (type == config_option_map.end()) return schema_type_error(error_param, "type");
    built.type = type->second;

    // Each case stores the variant that belongs to `built.type`.
    // parse_config_option_dependency_matches relies on this when it picks the variant by the type.
    switch (built.type) {
    case ConfigOptionType::Enum: {
        config::ConfigOptionEnum details;
        if (ModOpenError e = parse_enum_details(option, details, error_param); e != ModOpenError::Good) return e;
        built.variant = std::move(details);
        break;
    }
    case ConfigOptionType::Number: {
        config::ConfigOptionNumber details;
        if (ModOpenError e = parse_number_details(option, details, error_param); e != ModOpenError::Good) return e;
        built.variant = details;
        break;
    }
    case ConfigOptionType::String: {
        config::ConfigOptionString details;
        if (auto it = option.find("default"); it != option.end()) {
            if (!it->is_string()) return schema_type_error(error_param, "default");
            details.default_value = it->get<std::string>();
        }
        built.variant = std::move(details);
        break;
    }
    case ConfigOptionType::Bool: {
        config::ConfigOptionBool details;
        if (auto it = option.find("default"); it != option.end()) {
            if (!it->is_boolean()) return schema_type_error(error_param, "default");
            details.default_value = it->get<bool>();
        }
        built.variant = details;
        break;
    }
    // Not reached through config_option_map, which has no entry for None; it completes the switch.
    case ConfigOptionType::None:
        return schema_type_error(error_param, "type");
    }

    // Added only when the whole element is good. Options added before a bad element stay in the
    // Config.
    if (config != nullptr) config->add_option(built);
    return ModOpenError::Good;
}

// The element must have passed parse_manifest_config_schema_option, since at() and get() throw
// when "id" is missing or not a string. "disabled_from" is read first, so with two bad rules that
// one is reported, and its rule is already stored when only "hidden_from" is bad.
ModOpenError parse_config_option_dependencies(const json& option, config::Config& config) {
    const std::string id = option.at("id").get<std::string>();
    if (!read_option_dependency(option, "disabled_from", id, false, config)) {
        return ModOpenError::InvalidDisableOptionDependency;
    }
    if (!read_option_dependency(option, "hidden_from", id, true, config)) {
        return ModOpenError::InvalidHiddenOptionDependency;
    }
    return ModOpenError::Good;
}

// Converts the "matches" of a rule into values of the source option's type. There is no separate
// error: an empty result tells the caller that the rule cannot be used.
std::vector<ConfigValueVariant> parse_config_option_dependency_matches(const json& matches,
                                                                       const ConfigOption& source) {
    std::vector<ConfigValueVariant> values;
    switch (source.type) {
    case ConfigOptionType::Bool:
        // A Bool source takes a bare true or false; an array such as [true] gives nothing.
        if (matches.is_boolean()) values.emplace_back(matches.get<bool>());
        break;
    case ConfigOptionType::Enum: {
        std::vector<std::string> keys;
        // This break leaves the switch, so anything but a list of strings gives an empty result.
        if (!get_to_vec(matches, keys)) break;
        const auto& details = std::get<config::ConfigOptionEnum>(source.variant);
        for (const std::string& key : keys) {
            auto match = details.find_option_from_string(key);
            // Leaves only the loop, so the values found so far count: with choices Low and High,
            // ["Low", "Mid", "High"] gives just the value of Low, while ["Mid", "Low"] gives
            // nothing and the rule is refused.
            if (match == details.options.end()) break; // the rest are not read
            values.emplace_back(match->value);
        }
        break;
    }
    // Options of these types cannot control others: the result stays empty, and
    // read_option_dependency rejects the rule.
    case ConfigOptionType::Number:
    case ConfigOptionType::String:
    case ConfigOptionType::None:
        break;
    }
    return values;
}

ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& manifest_data, std::string& error_param,
                            config::Config* config) {
    try {
        json document;
        try {
            // Exceptions are switched on because the error text is taken from them. Comments in
            // the JSON count as syntax errors.
            document = json::parse(manifest_data.begin(), manifest_data.end(), nullptr, /*allow_exceptions=*/true,
                                   /*ignore_comments=*/false);
        } catch (const json::parse_error& e) {
            error_param = parse_error_text(e);
            return ModOpenError::FailedToParseManifest;
        }
        // Valid JSON such as [] or 3 ends here, with `error_param` left as it was.
        if (!document.is_object()) return ModOpenError::InvalidManifestSchema;

        std::string game_id;
        if (ModOpenError e = try_get(game_id, document, "game_id", true, error_param); e != ModOpenError::Good) {
            return e;
        }
        // The manifest names one game, which is appended to a list.
        manifest.mod_game_ids.push_back(std::move(game_id));
        if (ModOpenError e = try_get(manifest.mod_id, document, "id", true, error_param); e != ModOpenError::Good) {
            return e;
        }
        // The id becomes a file name ("mod_config/<id>.json", the save folder).
        if (!is_plain_file_name(manifest.mod_id)) {
            // The same code as for an "id" that is not a string, so the two cases look alike to
            // the caller.
            error_param = "id";
            return ModOpenError::IncorrectManifestFieldType;
        }
        if (ModOpenError e = try_get(manifest.display_name, document, "display_name", true, error_param);
            e != ModOpenError::Good) {
            return e;
        }
        // An absent description becomes an empty string and is no error; the same goes for the
        // short one below.
        if (ModOpenError e = try_get(manifest.description, document, "description", false, error_param);
            e != ModOpenError::Good) {
            return e;
        }
        if (ModOpenError e = try_get(manifest.short_description, document, "short_description", false, error_param);
            e != ModOpenError::Good) {
            return e;
        }
        if (ModOpenError e = try_get_version(manifest.version, document, "version", error_param,
                                             ModOpenError::InvalidVersionString);
            e != ModOpenError::Good) {
            return e;
        }
        if (ModOpenError e = try_get_vec(manifest.authors, document, "authors", true, error_param);
            e != ModOpenError::Good) {
            return e;
        }
        if (ModOpenError e = try_get_version(manifest.minimum_zarnet_version, document, "minimum_zarnet_version",
                                             error_param, ModOpenError::InvalidMinimumZarnetVersionString);
            e != ModOpenError::Good) {
            return e;
        }
        // Without the key a mod counts as enabled, so a manifest has to say false explicitly.
        if (ModOpenError e = try_get(manifest.enabled_by_default, document, "enabled_by_default", false, error_param,
                                     true);
            e != ModOpenError::Good) {
            return e;
        }
        if (ModOpenError e = try_get(manifest.custom_gamemode, document, "custom_gamemode", false, error_param,
                                     false);
            e != ModOpenError::Good) {
            return e;
        }
        // The required list must be read first: an id named in both lists then leads to its
        // required entry in `dependencies_by_id`, and resolve_code_dependencies does not treat it
        // as optional.
        if (ModOpenError e = read_dependencies(manifest, document, "dependencies", false, error_param);
            e != ModOpenError::Good) {
            return e;
        }
        if (ModOpenError e = read_dependencies(manifest, document, "optional_dependencies", true, error_param);
            e != ModOpenError::Good) {
            return e;
        }

        if (auto libraries = document.find("native_libraries"); libraries != document.end()) {
            if (!libraries->is_object()) {
                error_param = "native_libraries";
                return ModOpenError::IncorrectManifestFieldType;
            }
            // The key is the library's name and the value its list of exports. The JSON object
            // keeps its keys sorted, so the libraries are stored, and later loaded by
            // load_mod_code, by name and not in the order of the file: "alpha" comes before "zeta"
            // however they are written.
            for (const auto& [name, exports] : libraries->items()) {
                NativeLibraryManifest library{name, {}};
                if (!get_to_vec(exports, library.exports)) {
                    error_param = "native_libraries";
                    return ModOpenError::IncorrectManifestFieldType;
                }
                manifest.native_libraries.push_back(std::move(library));
            }
        }

        if (auto schema = document.find("config_schema"); schema != document.end()) {
            if (!schema->is_object()) {
                error_param = "config_schema";
                return ModOpenError::IncorrectManifestFieldType;
            }
            auto options = schema->find("options");
            // The schema as a whole may be absent, but once it is there it must hold "options",
            // even if that is an empty array.
            if (options == schema->end()) {
                error_param = "options";
                return ModOpenError::MissingConfigSchemaField;
            }
            if (!options->is_array()) {
                error_param = "options";
                return ModOpenError::IncorrectManifestFieldType;
            }
            // First pass: the options themselves are checked and, with a Config, added. The first
            // bad element ends the parsing.
            for (const json& option : *options) {
                if (ModOpenError e = parse_manifest_config_schema_option(option, config, error_param);
                    e != ModOpenError::Good) {
                    return e;
                }
            }
            // Second pass, once the options are all in the Config, so that a rule may refer to an
            // option further down in the array. Without a Config there is nothing to look the
            // sources up in, and the rules are not checked.
            if (config != nullptr) {
                for (const json& option : *options) {
                    if (ModOpenError e = parse_config_option_dependencies(option, *config); e != ModOpenError::Good) {
                        // parse_config_option_dependencies returns only a code, so the key for the
                        // parameter is derived from it here.
                        error_param = e == ModOpenError::InvalidDisableOptionDependency ? "disabled_from"
                                                                                          : "hidden_from";
                        return e;
                    }
                }
            }
        }
        return ModOpenError::Good;
    } catch (const json::exception&) {
        // Not reached for any input the checks above let through; kept so
        // that the "never throws" contract holds whatever the library does.
        return ModOpenError::FailedToParseManifest;
    }
}

} // namespace zarnet::mods
