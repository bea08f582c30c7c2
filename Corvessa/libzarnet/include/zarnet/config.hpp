// The typed configuration registry.
//
// A Config is an ordered set of typed options (enum, number, string, bool)
// described by its ConfigSchema. Each option has a stored value; a Config
// that requires confirmation keeps edits as temporary values until they are
// applied or saved. Options may be disabled or hidden by rules that look at
// another option's value, and every change the settings page must show is
// reported into an update queue that the page takes on the UI thread.
//
// Persistence: one JSON file per Config in the data folder (zarnet/paths.hpp),
// named by the id with ".json"; a Config of the mod kind (default-constructed)
// lives in "mod_config" and keeps its values under "storage". Files are
// written through the safe-write helpers and read with a fall-back to ".bak".
// The Config remembers what its file holds (the values read, or last
// written) and writes only when a stored value differs from that, so a copy
// of the program that changed nothing never writes back what it read while
// another copy changed the file. A member the program cannot read (an id no
// option has, an unknown enum key, a value of another JSON type) is written
// back as the file had it while its option keeps the value it was given.
//
// Threads: the UI, game and VI threads read and write values concurrently;
// every operation takes the Config's own lock, so readers never see a torn
// value. Change callbacks run after the lock is released, so a callback may
// call back into its Config. The schema, the callbacks and the public tables
// at the bottom are filled at set-up, before other threads use the Config.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zarnet::config {

// Alternatives in this order: none, enum value, number, string, bool.
using ConfigValueVariant = std::variant<std::monostate, std::uint32_t, double, std::string, bool>;

enum class ConfigOptionType : int {
    None = 0,
    Enum = 1,
    Number = 2,
    String = 3,
    Bool = 4,
};

struct ConfigOptionEnumOption {
    std::uint32_t value = 0;
    std::string key;  // what the file stores
    std::string name; // what the settings page shows
};

struct ConfigOptionEnum {
    std::vector<ConfigOptionEnumOption> options;
    std::uint32_t default_value = 0;

    // True when the list is empty, or no option has `key` (ASCII letter case
    // ignored) and none has `value`.
    bool can_add_option(const std::string& key, std::uint32_t value) const;
    // The first option whose key equals `key` ignoring ASCII letter case, or end().
    std::vector<ConfigOptionEnumOption>::const_iterator find_option_from_string(const std::string& key) const;
    // The first option with `value`, or end().
    std::vector<ConfigOptionEnumOption>::const_iterator find_option_from_value(std::uint32_t value) const;
};

struct ConfigOptionNumber {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    std::int32_t precision = 0; // digits shown; 0 also makes the file store an integer
    bool percent = false;
    double default_value = 0.0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOptionBool {
    bool default_value = false;
};

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    bool hidden = false; // off the settings page for good; the value still persists
    ConfigOptionType type = ConfigOptionType::None;
    std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool> variant;

    // The default as a value of the option's kind.
    ConfigValueVariant default_value() const;
};

// `option_index` is disabled (or hidden) while option `source_index` holds one of `values`.
struct ConfigOptionDependency {
    std::size_t option_index = 0;
    std::size_t source_index = 0;
    std::vector<ConfigValueVariant> values;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, std::size_t> options_by_id;
    std::vector<ConfigOptionDependency> disable_dependencies;
    std::vector<ConfigOptionDependency> hidden_dependencies;
};

enum class OptionChangeContext : int {
    Load = 0,      // values read from the file
    Temporary = 1, // an unapplied edit, or a revert of one
    Permanent = 2, // applied, or set on a Config without temporary values
};

enum class ConfigOptionUpdateType : int {
    Disabled = 0,
    Hidden = 1,
    EnumDetails = 2,
    EnumDisabled = 3,
    Value = 4,
    Description = 5,
};

// One record of the update queue: an option and its changes in report order.
struct ConfigOptionUpdateContext {
    std::size_t option_index = 0;
    std::vector<ConfigOptionUpdateType> updates;
};

using OptionChangeCallback = std::function<void(const ConfigValueVariant& new_value,
                                                const ConfigValueVariant& old_value, OptionChangeContext context)>;
using OptionJsonReader = std::function<ConfigValueVariant(const nlohmann::json& value)>;
using OptionJsonWriter = std::function<nlohmann::json(const ConfigValueVariant& value)>;

class Config {
public:
    // An empty configuration of the mod kind (file in "mod_config", values under "storage").
    Config();
    // An empty settings configuration stored as `<data folder>/<id>.json`.
    Config(std::string name, std::string id, bool requires_confirmation);

    Config(Config&& other) noexcept;
    Config& operator=(Config&& other) noexcept;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    void set_id(const std::string& id);
    std::string get_id() const;
    std::string get_name() const;
    bool requires_confirmation() const;
    bool is_mod_config() const;
    void set_mod_version(const std::string& version_text);

    // --- Schema (set-up) ---
    // Appends the option and stores its default as its value. Throws
    // std::invalid_argument when `type` does not match the details variant.
    void add_option(const ConfigOption& option);
    void add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                         const std::vector<ConfigOptionEnumOption>& options, std::uint32_t default_value,
                         bool hidden = false);
    void add_number_option(const std::string& id, const std::string& name, const std::string& description,
                           double min, double max, double step, std::int32_t precision, bool percent,
                           double default_value, bool hidden = false);
    // 0 to 100 in steps of 1, precision 0, shown as a percentage.
    void add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                   double default_value, bool hidden = false);
    void add_string_option(const std::string& id, const std::string& name, const std::string& description,
                           const std::string& default_value, bool hidden = false);
    void add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                         bool default_value, bool hidden = false);
    // The single change callback of an option; a later call replaces it.
    void add_option_change_callback(const std::string& id, OptionChangeCallback callback);
    // Rules; both ids must name options (std::out_of_range otherwise). A rule
    // looks only at its source's value (temporary while unapplied), never at
    // whether the source is itself hidden or disabled: rules do not cascade.
    void add_option_disable_dependency(const std::string& option_id, const std::string& source_option_id,
                                       const std::vector<ConfigValueVariant>& values);
    void add_option_hidden_dependency(const std::string& option_id, const std::string& source_option_id,
                                      const std::vector<ConfigValueVariant>& values);

    // --- Queries ---
    // A copy, so that a concurrent description change cannot tear it.
    ConfigSchema get_config_schema() const;
    bool has_option(const std::string& id) const;
    // Throw std::out_of_range "Option ID not found: <id>" / "Option index out of range: <index>".
    ConfigOption get_option(const std::string& id) const;
    ConfigOption get_option(std::size_t index) const;
    // The stored value; none for an id the schema does not hold.
    ConfigValueVariant get_option_value(const std::string& id) const;
    // The unapplied value when one is held, else the stored value; none for an unknown id.
    ConfigValueVariant get_temp_option_value(const std::string& id) const;
    bool is_dirty() const;
    bool is_config_option_hidden(std::size_t index) const;
    bool is_config_option_disabled(std::size_t index) const;
    std::string get_enum_option_details(std::size_t index) const;
    bool get_enum_option_disabled(std::size_t index, std::size_t position) const;

    // --- Changes ---
    // Stores `value` (as a temporary value when the Config requires
    // confirmation; an edit back to the stored value is no longer unapplied),
    // runs the change callback when the value differs (context Temporary or
    // Permanent) and re-derives the options whose rules read this one. When
    // the value a page shows (the temporary one, else the stored one)
    // changes, it reports Value for the option unless a Value report of it
    // is already queued, so an open page follows changes made elsewhere (a
    // shortcut, a mod, the program) as it follows its own edits.
    // Throws std::out_of_range for an unknown id and std::invalid_argument for
    // a value that is not of the option's kind.
    void set_option_value(const std::string& id, const ConfigValueVariant& value);
    // set_option_value, reporting Value for the option even when it is unchanged.
    void update_option_value(const std::string& id, const ConfigValueVariant& value);
    // Commits one option's temporary value (callback with Permanent); no file
    // write. What a page shows does not change, so nothing is reported.
    void apply_option_value(const std::string& id);
    // Drops every temporary value (callbacks with Temporary where the value
    // changes back) and reports Value for every option.
    void revert_temp_config();
    void update_option_disabled(const std::string& id, bool disabled);
    // No effect on an option hidden by its own flag.
    void update_option_hidden(const std::string& id, bool hidden);
    void update_option_description(const std::string& id, const std::string& description);
    void update_option_enum_details(const std::string& id, const std::string& details);
    void update_enum_option_disabled(const std::string& id, std::size_t position, bool disabled);

    // Takes the queued change reports (and empties the queue). Reports for one
    // option index merge into its record, in the order they were made.
    std::vector<ConfigOptionUpdateContext> take_option_updates();

    // --- Persistence ---
    // Reads the file (the ".bak" copy when the file is missing, unreadable or
    // not JSON; a file that was read but does not parse, or is no regular
    // file, is moved aside as ".damaged" first, so the next save keeps a good
    // ".bak"; one that cannot be opened or read stays), hands it to
    // `validator` when given and, when it agrees,
    // stores each option's value (wrong JSON type, unknown enum key or absent:
    // the default), runs every change callback with Load, derives the rules,
    // reports Value for each option (as set_option_value does) and runs
    // load_callback. True when values were applied. When neither file
    // loads, a settings Config writes its defaults (save_config) unless one of
    // them could not be read (zarnet/config_files.hpp: then nothing is
    // written over it this run); a mod Config keeps its values. Either way
    // the values held afterwards count as what the file holds.
    bool load_config(const std::function<bool(nlohmann::json&)>& validator = {});
    // The document to write: the storage object (enum as key, omitted when the
    // value matches no key; number as a 32-bit integer cut toward zero when
    // its precision is 0); for the mod kind wrapped with "mod_id",
    // "mod_version", "zarnet_version" and "storage". Built on the document the
    // file holds: its members that no option reads, and those an option could
    // not read while the option still holds the value it was given instead,
    // stay as they are.
    nlohmann::json get_json_config() const;
    // True when a stored value differs from what the file holds: the values
    // load_config left (read, or held when nothing was read) or the last
    // successful write. Values are compared, so a value changed and changed
    // back is no change. True before the first read or write.
    bool differs_from_file() const;
    // Writes the file when the stored values, with the unapplied ones on
    // top, differ from what it holds (differs_from_file), then commits the
    // unapplied values (callbacks with Permanent) and runs save_callback.
    // True when the file holds them. A failed write is logged on standard
    // error, sets `error` to why (zarnet/files.hpp) and commits nothing: the
    // stored values stay as they were (save_callback, which runs whether or
    // not the write succeeded, sees them) and the unapplied ones stay
    // unapplied, all kept to be written by the next save. Only a Config with
    // no file (get_file_path empty) commits them all the same, since nothing
    // is ever written for it. An unapplied value another thread changed or
    // committed while the file was written stays as that thread left it.
    bool save_config();
    bool save_config(std::error_code& error);
    // Writes the file with option `id`'s stored value in place and every
    // other member as the file holds it, an absent one staying absent (their
    // changes stay unwritten);
    // nothing when the file holds that value already. No callbacks. True when
    // the file holds the value; a failure is logged on standard error and
    // sets `error` to why. Throws std::out_of_range for an unknown id.
    bool save_option(const std::string& id);
    bool save_option(const std::string& id, std::error_code& error);

    // For a writer of the file outside the Config (the mods' saver): the
    // document to write and the stored values it holds, or nothing when the
    // file holds them already; record_file_write, once the document is in
    // place, makes it what the file holds.
    struct FileWrite {
        nlohmann::json document;
        std::vector<ConfigValueVariant> values;
        std::vector<bool> unread;
    };
    std::optional<FileWrite> changed_file_write() const;
    void record_file_write(FileWrite write);
    // The file this Config reads and writes; empty when no data folder is
    // registered or the id is not a plain file name (zarnet::is_plain_file_name).
    std::filesystem::path get_file_path() const;

    // Set-up tables: filled by the owner before the Config is shared.
    std::function<void()> load_callback;
    std::function<void()> save_callback;
    std::unordered_map<std::string, OptionJsonReader> option_json_readers; // take precedence over the type
    std::unordered_map<std::string, OptionJsonWriter> option_json_writers;

private:
    struct PendingCallback {
        OptionChangeCallback callback;
        ConfigValueVariant new_value;
        ConfigValueVariant old_value;
        OptionChangeContext context;
    };
    static void run(std::vector<PendingCallback>& pending);

    std::size_t index_of_locked(const std::string& id) const;
    const ConfigValueVariant& current_value_locked(std::size_t index) const;
    void queue_callback_locked(std::vector<PendingCallback>& pending, std::size_t index,
                               const ConfigValueVariant& new_value, const ConfigValueVariant& old_value,
                               OptionChangeContext context, bool always) const;
    void set_value(const std::string& id, const ConfigValueVariant& value, bool report);
    void report_locked(std::size_t index, ConfigOptionUpdateType type);
    // Value, unless the option's record holds one already.
    void report_value_once_locked(std::size_t index);
    bool rule_matches_locked(const ConfigOptionDependency& rule) const;
    void derive_option_locked(std::size_t index);
    void derive_dependents_locked(std::size_t source_index);
    void add_dependency(bool hide, const std::string& option_id, const std::string& source_option_id,
                        const std::vector<ConfigValueVariant>& values);
    // Commits the unapplied values of `edits` still held as they were there
    // (callbacks with Permanent, to run without the lock).
    std::vector<PendingCallback> commit_edits_locked(const std::unordered_map<std::size_t, ConfigValueVariant>& edits);

    // What the file holds as far as this Config knows, by schema index.
    struct FileState {
        bool known = false;                     // read, or written, this run
        std::vector<ConfigValueVariant> values; // as read (after defaults) or written
        std::vector<bool> unread;               // the member was there but no value could be read from it
        nlohmann::json document;                // as read or written; null: none to build on
    };
    // What building a document needs, copied under the lock.
    struct DocumentInputs {
        ConfigSchema schema;
        std::vector<ConfigValueVariant> values;
        FileState file;
        std::string id;
        std::string mod_version;
        bool is_mod = false;
    };
    DocumentInputs document_inputs_locked() const;
    // The stored values over what the file holds; with `only`, that option
    // alone and every other member as the file has it. Runs the option
    // writers: call without mutex_.
    FileWrite build_document(const DocumentInputs& inputs, std::optional<std::size_t> only) const;
    bool write_document(const nlohmann::json& document, std::error_code& error) const;
    void settle_file_state_as_held();

    std::mutex write_mutex_; // one write of the file at a time; taken before mutex_
    mutable std::mutex mutex_;
    std::string name_;
    std::string id_;
    std::string mod_version_;
    bool is_mod_ = false;
    bool requires_confirmation_ = false;
    ConfigSchema schema_;
    std::vector<ConfigValueVariant> values_;                        // stored, by schema index
    std::unordered_map<std::size_t, ConfigValueVariant> temp_values_; // unapplied edits
    std::unordered_map<std::size_t, OptionChangeCallback> callbacks_;
    std::set<std::size_t> disabled_;        // update_option_disabled and disable rules
    std::set<std::size_t> hidden_;          // update_option_hidden
    std::set<std::size_t> hidden_by_rule_;  // hidden dependencies
    std::unordered_map<std::size_t, std::string> enum_details_;
    std::unordered_map<std::size_t, std::set<std::size_t>> enum_disabled_;
    std::vector<ConfigOptionUpdateContext> updates_;
    FileState file_;
};

} // namespace zarnet::config
