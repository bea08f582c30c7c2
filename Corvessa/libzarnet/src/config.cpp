/*
 * Keeps a set of typed options, their committed values and, where confirmation is required, the
 * edits not yet confirmed, and stores them as JSON. Schema, values and the known file contents are
 * parallel lists joined by the option's index, which is its position in the order of adding. A
 * change is stored under `mutex_`, its callbacks run with the lock released, and dependent options
 * and page updates are then worked out under the lock again. Saving builds the document from a
 * snapshot, writes it, and only then records the new file state and commits the edits. Options
 * must be added before anything refers to them by id.
 */
#include "zarnet/config.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"

namespace zarnet::config {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Folds only A to Z, so the result does not depend on the locale. Bytes outside that range must
// match exactly.
bool equals_ignoring_ascii_case(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The alternative index a value of each option type must hold.
std::size_t value_index_for(ConfigOptionType type) {
    switch (type) {
    case ConfigOptionType::Enum: return 1;
    case ConfigOptionType::Number: return 2;
    case ConfigOptionType::String: return 3;
    case ConfigOptionType::Bool: return 4;
    case ConfigOptionType::None: break;
    }
    // Index 0 is the empty value, so a value that could not be read never passes the check for a
    // real option type.
    return 0;
}

// Generic conversion of a stored JSON value by option type; none when the
// JSON value does not fit, which the caller turns into the default.
ConfigValueVariant value_from_json(const ConfigOption& option, const json& value) {
    switch (option.type) {
    case ConfigOptionType::Enum:
        if (value.is_string()) {
            const auto& details = std::get<ConfigOptionEnum>(option.variant);
            // An enum is stored by key, not by number, so renumbering the options leaves files
            // readable while renaming a key does not.
            auto it = details.find_option_from_string(value.get_ref<const std::string&>());
            if (it != details.options.end()) {
                return it->value;
            }
        }
        break;
    case ConfigOptionType::Number:
        if (value.is_number()) {
            return value.get<double>();
        }
        break;
    case ConfigOptionType::String:
        if (value.is_string()) {
            return value.get<std::string>();
        }
        break;
    case ConfigOptionType::Bool:
        if (value.is_boolean()) {
            return value.get<bool>();
        }
        break;
    case ConfigOptionType::None:
        break;
    }
    return std::monostate{};
}

// Truncates toward zero into the signed 32-bit range; NaN stores 0.
std::int32_t truncate_to_i32(double value) {
    // Must come before the clamp: NaN would pass through it, and converting NaN to an integer is
    // undefined.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Clamping keeps the cast in range: -2.7 gives -2, and 1e12 gives 2147483647.
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), lo, hi));
}

// Generic conversion to JSON; null means "leave the member out".
json value_to_json(const ConfigOption& option, const ConfigValueVariant& value) {
    switch (option.type) {
    case ConfigOptionType::Enum: {
        const auto& details = std::get<ConfigOptionEnum>(option.variant);
        auto it = details.find_option_from_value(std::get<std::uint32_t>(value));
        // A number that matches no enum option has no key to write, so the result is null and
        // build_document removes the member.
        return it == details.options.end() ? json() : json(it->key);
    }
    case ConfigOptionType::Number: {
        const double number = std::get<double>(value);
        // With precision 0 the file gets an integer, so 5.0 is written as 5 and 5.9 also as 5.
        if (std::get<ConfigOptionNumber>(option.variant).precision == 0) {
            return truncate_to_i32(number);
        }
        return number;
    }
    case ConfigOptionType::String: return std::get<std::string>(value);
    case ConfigOptionType::Bool: return std::get<bool>(value);
    case ConfigOptionType::None: break;
    }
    return json();
}

} // namespace

// ---------------------------------------------------------------------------
// Schema records

bool ConfigOptionEnum::can_add_option(const std::string& key, std::uint32_t value) const {
    // Keys that differ only in case clash, because find_option_from_string could not tell "On"
    // from "on".
    return std::none_of(options.begin(), options.end(), [&](const ConfigOptionEnumOption& o) {
        return o.value == value || equals_ignoring_ascii_case(o.key, key);
    });
}

std::vector<ConfigOptionEnumOption>::const_iterator ConfigOptionEnum::find_option_from_string(
    const std::string& key) const {
    return std::find_if(options.begin(), options.end(),
                        [&](const ConfigOptionEnumOption& o) { return equals_ignoring_ascii_case(o.key, key); });
}

std::vector<ConfigOptionEnumOption>::const_iterator ConfigOptionEnum::find_option_from_value(
    std::uint32_t value) const {
    return std::find_if(options.begin(), options.end(),
                        [&](const ConfigOptionEnumOption& o) { return o.value == value; });
}

// Each kind of details carries a default of its own type, and the conversion to the value variant
// picks the matching alternative.
ConfigValueVariant ConfigOption::default_value() const {
    return std::visit([](const auto& details) -> ConfigValueVariant { return details.default_value; }, variant);
}

// ---------------------------------------------------------------------------
// Construction

Config::Config() : is_mod_(true) {}

Config::Config(std::string name, std::string id, bool requires_confirmation)
    : name_(std::move(name)), id_(std::move(id)), requires_confirmation_(requires_confirmation) {}

// Members start from their defaults and are then taken over by the assignment. The mutexes are not
// moved; each object keeps its own.
Config::Config(Config&& other) noexcept { *this = std::move(other); }

Config& Config::operator=(Config&& other) noexcept {
    if (this != &other) {
        // Takes both locks in one step, so two threads that move in opposite directions cannot
        // deadlock.
        std::scoped_lock lock(mutex_, other.mutex_);
        load_callback = std::move(other.load_callback);
        save_callback = std::move(other.save_callback);
        option_json_readers = std::move(other.option_json_readers);
        option_json_writers = std::move(other.option_json_writers);
        name_ = std::move(other.name_);
        id_ = std::move(other.id_);
        mod_version_ = std::move(other.mod_version_);
        is_mod_ = other.is_mod_;
        requires_confirmation_ = other.requires_confirmation_;
        schema_ = std::move(other.schema_);
        values_ = std::move(other.values_);
        temp_values_ = std::move(other.temp_values_);
        callbacks_ = std::move(other.callbacks_);
        disabled_ = std::move(other.disabled_);
        hidden_ = std::move(other.hidden_);
        hidden_by_rule_ = std::move(other.hidden_by_rule_);
        enum_details_ = std::move(other.enum_details_);
        enum_disabled_ = std::move(other.enum_disabled_);
        updates_ = std::move(other.updates_);
        file_ = std::move(other.file_);
    }
    return *this;
}

void Config::set_id(const std::string& id) {
    std::lock_guard lock(mutex_);
    id_ = id;
}

std::string Config::get_id() const {
    std::lock_guard lock(mutex_);
    return id_;
}

std::string Config::get_name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

bool Config::requires_confirmation() const {
    std::lock_guard lock(mutex_);
    return requires_confirmation_;
}

bool Config::is_mod_config() const {
    std::lock_guard lock(mutex_);
    return is_mod_;
}

void Config::set_mod_version(const std::string& version_text) {
    std::lock_guard lock(mutex_);
    mod_version_ = version_text;
}

// ---------------------------------------------------------------------------
// Internal helpers (caller holds mutex_)

std::size_t Config::index_of_locked(const std::string& id) const {
    auto it = schema_.options_by_id.find(id);
    if (it == schema_.options_by_id.end()) {
        throw std::out_of_range("Option ID not found: " + id);
    }
    return it->second;
}

// Gives what the user sees now: the unconfirmed edit if there is one, otherwise the committed
// value. `index` must be in range.
const ConfigValueVariant& Config::current_value_locked(std::size_t index) const {
    auto it = temp_values_.find(index);
    return it != temp_values_.end() ? it->second : values_[index];
}

// Copies the callback and both values into the list, so the call can be made after the lock is
// released, whatever changes meanwhile. `always` also queues a value that did not change, which
// loading uses.
void Config::queue_callback_locked(std::vector<PendingCallback>& pending, std::size_t index,
                                   const ConfigValueVariant& new_value, const ConfigValueVariant& old_value,
                                   OptionChangeContext context, bool always) const {
    if (!always && new_value == old_value) {
        return;
    }
    auto it = callbacks_.find(index);
    if (it != callbacks_.end() && it->second) {
        pending.push_back({it->second, new_value, old_value, context});
    }
}

// Call it without holding `mutex_`: a callback may read or set options of this Config, and those
// methods take the lock themselves.
void Config::run(std::vector<PendingCallback>& pending) {
    for (PendingCallback& p : pending) {
        p.callback(p.new_value, p.old_value, p.context);
    }
}

// Keeps one record per option and appends the type to it, so the same type can appear more than
// once until take_option_updates empties the list.
void Config::report_locked(std::size_t index, ConfigOptionUpdateType type) {
    auto it = std::find_if(updates_.begin(), updates_.end(),
                           [&](const ConfigOptionUpdateContext& u) { return u.option_index == index; });
    if (it == updates_.end()) {
        updates_.push_back({index, {type}});
    } else {
        it->updates.push_back(type);
    }
}

// Adds a Value update unless one is already waiting for this option, so many small changes between
// two reads give a single entry.
void Config::report_value_once_locked(std::size_t index) {
    auto it = std::find_if(updates_.begin(), updates_.end(),
                           [&](const ConfigOptionUpdateContext& u) { return u.option_index == index; });
    if (it == updates_.end() ||
        std::find(it->updates.begin(), it->updates.end(), ConfigOptionUpdateType::Value) == it->updates.end()) {
        report_locked(index, ConfigOptionUpdateType::Value);
    }
}

bool Config::rule_matches_locked(const ConfigOptionDependency& rule) const {
    // Compares with the unconfirmed edit when there is one, so a page shows or greys out dependent
    // options before the user confirms.
    const ConfigValueVariant& value = current_value_locked(rule.source_index);
    return std::find(rule.values.begin(), rule.values.end(), value) != rule.values.end();
}

// Re-evaluates the rules of one dependent option; reports only real changes.
void Config::derive_option_locked(std::size_t index) {
    auto evaluate = [&](const std::vector<ConfigOptionDependency>& rules, std::set<std::size_t>& set,
                        ConfigOptionUpdateType type) {
        bool has_rule = false;
        bool matches = false;
        for (const ConfigOptionDependency& rule : rules) {
            if (rule.option_index == index) {
                has_rule = true;
                // One matching rule is enough: an option disabled for value 1 of one source and
                // value 2 of another is disabled when either holds.
                matches = matches || rule_matches_locked(rule);
            }
        }
        // Without a rule the set is left alone, so an option disabled by hand through
        // update_option_disabled is not enabled again here.
        if (!has_rule || set.contains(index) == matches) {
            return;
        }
        if (matches) {
            set.insert(index);
        } else {
            set.erase(index);
        }
        report_locked(index, type);
    };
    evaluate(schema_.disable_dependencies, disabled_, ConfigOptionUpdateType::Disabled);
    // Rules fill their own hidden set, so hiding by hand and hiding by rule do not undo each
    // other. `disabled_` is shared: for an option with disable rules, the next evaluation decides.
    evaluate(schema_.hidden_dependencies, hidden_by_rule_, ConfigOptionUpdateType::Hidden);
}

void Config::derive_dependents_locked(std::size_t source_index) {
    // A set, so an option with several rules on this source is evaluated once. One level is
    // enough, because rules look at values, and disabling or hiding an option does not change its
    // value.
    std::set<std::size_t> dependents;
    for (const auto* rules : {&schema_.disable_dependencies, &schema_.hidden_dependencies}) {
        for (const ConfigOptionDependency& rule : *rules) {
            if (rule.source_index == source_index) {
                dependents.insert(rule.option_index);
            }
        }
    }
    for (std::size_t index : dependents) {
        derive_option_locked(index);
    }
}

// `edits` is the snapshot that save_config wrote to the file. If it held 3 and the user chose 5
// during the write, 5 stays as an unconfirmed edit and 3 is not committed.
std::vector<Config::PendingCallback> Config::commit_edits_locked(
    const std::unordered_map<std::size_t, ConfigValueVariant>& edits) {
    std::vector<PendingCallback> pending;
    std::vector<std::size_t> indexes;
    for (const auto& [index, value] : edits) {
        indexes.push_back(index);
    }
    // The map has no fixed order; sorting makes the callbacks run in the order the options were
    // added.
    std::sort(indexes.begin(), indexes.end());
    for (std::size_t index : indexes) {
        // Changed or committed by another thread since: that later choice stands.
        auto it = temp_values_.find(index);
        if (it == temp_values_.end() || !(it->second == edits.at(index))) {
            continue;
        }
        // Copied before the overwrite, since the callback gets both the old and the new value.
        ConfigValueVariant old_value = values_[index];
        values_[index] = std::move(it->second);
        temp_values_.erase(it);
        queue_callback_locked(pending, index, values_[index], old_value, OptionChangeContext::Permanent, false);
    }
    return pending;
}

// ---------------------------------------------------------------------------
// Schema

void Config::add_option(const ConfigOption& option) {
    // The details variant has no empty alternative while the value variant has one at index 0,
    // hence the + 1: enum details at index 0 pair with value index 1.
    if (option.type == ConfigOptionType::None || option.variant.index() + 1 != value_index_for(option.type)) {
        throw std::invalid_argument("Option type does not match its details: " + option.id);
    }
    std::lock_guard lock(mutex_);
    // Schema and values grow together, even for a repeated id, so that an index means the same
    // option in both.
    const std::size_t index = schema_.options.size();
    schema_.options.push_back(option);
    schema_.options_by_id.emplace(option.id, index); // a repeated id keeps its first option
    values_.push_back(option.default_value());
}

void Config::add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                             const std::vector<ConfigOptionEnumOption>& options, std::uint32_t default_value,
                             bool hidden) {
    add_option({id, name, description, hidden, ConfigOptionType::Enum, ConfigOptionEnum{options, default_value}});
}

void Config::add_number_option(const std::string& id, const std::string& name, const std::string& description,
                               double min, double max, double step, std::int32_t precision, bool percent,
                               double default_value, bool hidden) {
    add_option({id, name, description, hidden, ConfigOptionType::Number,
                ConfigOptionNumber{min, max, step, precision, percent, default_value}});
}

void Config::add_percent_number_option(const std::string& id, const std::string& name,
                                       const std::string& description, double default_value, bool hidden) {
    add_number_option(id, name, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::add_string_option(const std::string& id, const std::string& name, const std::string& description,
                               const std::string& default_value, bool hidden) {
    add_option({id, name, description, hidden, ConfigOptionType::String, ConfigOptionString{default_value}});
}

void Config::add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                             bool default_value, bool hidden) {
    add_option({id, name, description, hidden, ConfigOptionType::Bool, ConfigOptionBool{default_value}});
}

// An option has one callback, and a later one replaces it. Nothing is called here; the first call
// comes with the next load or change.
void Config::add_option_change_callback(const std::string& id, OptionChangeCallback callback) {
    std::lock_guard lock(mutex_);
    callbacks_[index_of_locked(id)] = std::move(callback);
}

void Config::add_dependency(bool hide, const std::string& option_id, const std::string& source_option_id,
                            const std::vector<ConfigValueVariant>& values) {
    std::lock_guard lock(mutex_);
    // Both ids are looked up here and must already exist, so a dependency is added after the two
    // options it joins.
    ConfigOptionDependency rule{index_of_locked(option_id), index_of_locked(source_option_id), values};
    (hide ? schema_.hidden_dependencies : schema_.disable_dependencies).push_back(rule);
    // Applies the rule to the current values at once instead of waiting for the source to change.
    derive_option_locked(rule.option_index);
}

void Config::add_option_disable_dependency(const std::string& option_id, const std::string& source_option_id,
                                           const std::vector<ConfigValueVariant>& values) {
    add_dependency(false, option_id, source_option_id, values);
}

void Config::add_option_hidden_dependency(const std::string& option_id, const std::string& source_option_id,
                                          const std::vector<ConfigValueVariant>& values) {
    add_dependency(true, option_id, source_option_id, values);
}

// ---------------------------------------------------------------------------
// Queries

ConfigSchema Config::get_config_schema() const {
    // Returns a copy, which the caller can walk without the lock. Options added or descriptions
    // changed later do not show in it.
    std::lock_guard lock(mutex_);
    return schema_;
}

bool Config::has_option(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return schema_.options_by_id.contains(id);
}

ConfigOption Config::get_option(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return schema_.options[index_of_locked(id)];
}

ConfigOption Config::get_option(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= schema_.options.size()) {
        throw std::out_of_range("Option index out of range: " + std::to_string(index));
    }
    return schema_.options[index];
}

// Gives the committed value and ignores unconfirmed edits. An unknown id gives the empty value
// here, whereas get_option throws.
ConfigValueVariant Config::get_option_value(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = schema_.options_by_id.find(id);
    return it == schema_.options_by_id.end() ? ConfigValueVariant{} : values_[it->second];
}

ConfigValueVariant Config::get_temp_option_value(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = schema_.options_by_id.find(id);
    return it == schema_.options_by_id.end() ? ConfigValueVariant{} : current_value_locked(it->second);
}

bool Config::is_dirty() const {
    std::lock_guard lock(mutex_);
    return !temp_values_.empty();
}

bool Config::differs_from_file() const {
    std::lock_guard lock(mutex_);
    // Compares committed values only, so unconfirmed edits do not count. As long as nothing is
    // known about the file, the answer is true.
    return !file_.known || values_ != file_.values;
}

bool Config::is_config_option_hidden(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= schema_.options.size()) {
        throw std::out_of_range("Option index out of range: " + std::to_string(index));
    }
    // Three sources hide an option: its schema entry, a call to update_option_hidden and a
    // matching rule. Any one of them is enough.
    return schema_.options[index].hidden || hidden_.contains(index) || hidden_by_rule_.contains(index);
}

bool Config::is_config_option_disabled(std::size_t index) const {
    std::lock_guard lock(mutex_);
    // An index outside the schema simply reads as not disabled; is_config_option_hidden throws for
    // it instead.
    return disabled_.contains(index);
}

std::string Config::get_enum_option_details(std::size_t index) const {
    std::lock_guard lock(mutex_);
    auto it = enum_details_.find(index);
    return it == enum_details_.end() ? std::string() : it->second;
}

bool Config::get_enum_option_disabled(std::size_t index, std::size_t position) const {
    std::lock_guard lock(mutex_);
    auto it = enum_disabled_.find(index);
    return it != enum_disabled_.end() && it->second.contains(position);
}

// ---------------------------------------------------------------------------
// Changes

void Config::set_option_value(const std::string& id, const ConfigValueVariant& value) { set_value(id, value, false); }

// Stores under the lock, runs the callback without it, then locks again to update dependents and
// report. With `report` true a Value update is added even for an unchanged value; otherwise only a
// real change adds one, and at most once.
void Config::set_value(const std::string& id, const ConfigValueVariant& value, bool report) {
    std::vector<PendingCallback> pending;
    std::size_t index;
    bool changed;
    {
        std::lock_guard lock(mutex_);
        index = index_of_locked(id);
        if (value.index() != value_index_for(schema_.options[index].type)) {
            throw std::invalid_argument("Option value of the wrong type for option: " + id);
        }
        // The comparison is with the value shown so far, edit included, not with the committed
        // one.
        const ConfigValueVariant old_value = current_value_locked(index);
        OptionChangeContext context;
        if (requires_confirmation_) {
            // Choosing the committed value again drops the edit. With 1 committed, setting 2 and
            // then 1 leaves nothing unconfirmed, and is_dirty is false again.
            if (value == values_[index]) {
                temp_values_.erase(index);
            } else {
                temp_values_[index] = value;
            }
            context = OptionChangeContext::Temporary;
        } else {
            values_[index] = value;
            context = OptionChangeContext::Permanent;
        }
        changed = !(value == old_value);
        queue_callback_locked(pending, index, value, old_value, context, false);
    }
    run(pending);
    std::lock_guard lock(mutex_);
    if (changed) {
        // Runs after the callback and reads the values afresh, so if the callback set this option
        // to something else, the rules see that later value.
        derive_dependents_locked(index);
    }
    // After the store: a page that reads the value first only shows it again.
    if (report) {
        report_locked(index, ConfigOptionUpdateType::Value);
    } else if (changed) {
        report_value_once_locked(index);
    }
}

void Config::update_option_value(const std::string& id, const ConfigValueVariant& value) { set_value(id, value, true); }

// Commits one edit in memory without writing the file. The visible value stays the same, so
// dependents need no new evaluation and no Value update is reported.
void Config::apply_option_value(const std::string& id) {
    std::vector<PendingCallback> pending;
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = index_of_locked(id);
        auto it = temp_values_.find(index);
        // No edit is waiting, so there is nothing to commit and no callback to run.
        if (it == temp_values_.end()) {
            return;
        }
        ConfigValueVariant old_value = values_[index];
        values_[index] = std::move(it->second);
        temp_values_.erase(it);
        queue_callback_locked(pending, index, values_[index], old_value, OptionChangeContext::Permanent, false);
    }
    run(pending);
}

// Drops all unconfirmed edits. For their callbacks the roles swap: the committed value is the new
// one and the dropped edit the old one.
void Config::revert_temp_config() {
    std::vector<PendingCallback> pending;
    std::vector<std::size_t> reverted;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [index, value] : temp_values_) {
            reverted.push_back(index);
        }
        std::sort(reverted.begin(), reverted.end());
        // Must come before the clear below, since the old values are read from the edits.
        for (std::size_t index : reverted) {
            queue_callback_locked(pending, index, values_[index], temp_values_[index],
                                  OptionChangeContext::Temporary, false);
        }
        temp_values_.clear();
        // Reports all options, not just the reverted ones, so a page refreshes each value it
        // shows.
        for (std::size_t index = 0; index < schema_.options.size(); ++index) {
            report_locked(index, ConfigOptionUpdateType::Value);
        }
    }
    run(pending);
    std::lock_guard lock(mutex_);
    for (std::size_t index : reverted) {
        // Only the reverted options can have changed a rule's result, so their dependents alone
        // are evaluated.
        derive_dependents_locked(index);
    }
}

void Config::update_option_disabled(const std::string& id, bool disabled) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of_locked(id);
    if (disabled) {
        disabled_.insert(index);
    } else {
        disabled_.erase(index);
    }
    report_locked(index, ConfigOptionUpdateType::Disabled);
}

void Config::update_option_hidden(const std::string& id, bool hidden) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of_locked(id);
    // An option hidden by its schema stays hidden for good, so the call changes nothing and
    // reports nothing.
    if (schema_.options[index].hidden) {
        return;
    }
    if (hidden) {
        hidden_.insert(index);
    } else {
        hidden_.erase(index);
    }
    report_locked(index, ConfigOptionUpdateType::Hidden);
}

void Config::update_option_description(const std::string& id, const std::string& description) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of_locked(id);
    schema_.options[index].description = description;
    report_locked(index, ConfigOptionUpdateType::Description);
}

void Config::update_option_enum_details(const std::string& id, const std::string& details) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of_locked(id);
    enum_details_[index] = details;
    report_locked(index, ConfigOptionUpdateType::EnumDetails);
}

void Config::update_enum_option_disabled(const std::string& id, std::size_t position, bool disabled) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of_locked(id);
    if (disabled) {
        // Creates the option's set on first use. Enabling a position looks the set up instead, so
        // it never leaves an empty one behind.
        enum_disabled_[index].insert(position);
    } else if (auto it = enum_disabled_.find(index); it != enum_disabled_.end()) {
        it->second.erase(position);
    }
    report_locked(index, ConfigOptionUpdateType::EnumDisabled);
}

std::vector<ConfigOptionUpdateContext> Config::take_option_updates() {
    std::lock_guard lock(mutex_);
    // Hands the list over and leaves it empty, so each update is delivered once. Two readers of
    // the same Config would split the updates between them.
    return std::exchange(updates_, {});
}

// ---------------------------------------------------------------------------
// Persistence

fs::path Config::get_file_path() const {
    std::string id;
    bool is_mod;
    {
        std::lock_guard lock(mutex_);
        id = id_;
        is_mod = is_mod_;
    }
    // Mod ids come from the mods' own manifests: never let one leave the folder.
    fs::path folder = get_config_path();
    // An empty path means "no file" to load_config, save_config and write_document.
    if (!is_plain_file_name(id) || folder.empty()) {
        return {};
    }
    if (is_mod) {
        folder /= "mod_config";
    }
    // For the id "example", a mod's file is mod_config/example.json inside the config folder, and
    // the program's own is example.json directly in it.
    return folder / (id + ".json");
}

// True means the file was read and accepted, even if single options fell back to their defaults.
// On false the values in memory are not replaced by loaded ones, and neither the Load callbacks
// nor `load_callback` run.
bool Config::load_config(const std::function<bool(json&)>& validator) {
    const fs::path path = get_file_path();
    if (path.empty()) {
        std::fprintf(stderr, "[config] Configuration '%s' has no file (no data folder, or an id that is not a file name)\n",
                     get_id().c_str());
        return false;
    }
    json doc;
    if (!read_json_file_with_backup(path, doc)) {
        {
            std::lock_guard lock(mutex_);
            // Forgets the file state, so that the save below sees a difference and writes even if
            // the values equal those of an earlier load.
            file_ = {};
        }
        // Defaults replace a missing or damaged file, never one that could not be read.
        if (!is_mod_config() && !writes_withheld(path)) {
            save_config();
        }
        // If nothing was saved, the values in memory now count as the file's, so differs_from_file
        // stays false until a value changes.
        settle_file_state_as_held();
        return false;
    }
    // The validator gets the document by non-const reference and may change it; the options are
    // then read from the changed document.
    if (validator && !validator(doc)) {
        {
            std::lock_guard lock(mutex_);
            file_ = {};
        }
        // A refused file is left as it is. Treating the held values as saved keeps save_config
        // from replacing it before a value changes.
        settle_file_state_as_held();
        return false;
    }
    const json* storage = &doc;
    if (is_mod_config()) {
        // A mod's options sit under "storage", next to its id and versions. Without that member
        // each option is treated as missing.
        storage = doc.is_object() && doc.contains("storage") ? &doc["storage"] : nullptr;
    }
    // Declared outside the lambda because the lambda returns a reference to it.
    const json null_value;
    auto stored_value = [&](const std::string& id) -> const json& {
        if (storage == nullptr || !storage->is_object()) {
            return null_value;
        }
        auto it = storage->find(id);
        return it == storage->end() ? null_value : *it;
    };

    // Readers are the owner's code: run them without holding the lock.
    const ConfigSchema schema = get_config_schema();
    std::vector<ConfigValueVariant> loaded(schema.options.size());
    std::vector<bool> unread(schema.options.size(), false);
    for (std::size_t i = 0; i < schema.options.size(); ++i) {
        const ConfigOption& option = schema.options[i];
        const json& value = stored_value(option.id);
        auto reader = option_json_readers.find(option.id);
        if (reader != option_json_readers.end() && reader->second) {
            try {
                // A custom reader is also called for a missing member, with JSON null, so it can
                // supply a value of its own. If it throws a standard exception, the option gets
                // its default.
                loaded[i] = reader->second(value);
            } catch (const std::exception&) {
                loaded[i] = std::monostate{};
            }
        } else {
            loaded[i] = value_from_json(option, value);
        }
        // Checks custom readers too, as they may return any alternative.
        if (loaded[i].index() != value_index_for(option.type)) {
            loaded[i] = option.default_value();
            // Marks a member that is present but unusable, not a missing one. A number option
            // stored as "abc" runs with its default, and build_document can still keep "abc" in
            // the file.
            unread[i] = !value.is_null();
        }
    }

    std::vector<PendingCallback> pending;
    {
        std::lock_guard lock(mutex_);
        // `loaded` is copied here because the loop below moves its elements out. After `doc` is
        // moved, `storage` and stored_value must not be used any more.
        file_ = {true, loaded, std::move(unread), std::move(doc)};
        temp_values_.clear();
        // Bounded by both lists, since options may have been added while the readers ran without
        // the lock.
        for (std::size_t i = 0; i < loaded.size() && i < values_.size(); ++i) {
            ConfigValueVariant old_value = std::move(values_[i]);
            values_[i] = std::move(loaded[i]);
            // `always` is true, so the owner hears each loaded value, also one equal to what was
            // held before.
            queue_callback_locked(pending, i, values_[i], old_value, OptionChangeContext::Load, true);
        }
    }
    run(pending);
    {
        std::lock_guard lock(mutex_);
        // A separate pass after all values are in place: a rule's source may come later in the
        // list than the option that depends on it.
        for (std::size_t i = 0; i < schema_.options.size(); ++i) {
            derive_option_locked(i);
            report_value_once_locked(i);
        }
    }
    if (load_callback) {
        load_callback();
    }
    return true;
}

// Copies all that build_document needs, so the JSON work and the custom writers run without
// `mutex_`.
Config::DocumentInputs Config::document_inputs_locked() const {
    return {schema_, values_, file_, id_, mod_version_, is_mod_};
}

// Builds the document and, beside it, the values and unread marks that describe it, which become
// the new file state once the write succeeds. With `only` set, the other options keep what the
// file held.
Config::FileWrite Config::build_document(const DocumentInputs& in, std::optional<std::size_t> only) const {
    const FileState& file = in.file;
    const json* file_storage = nullptr;
    if (file.document.is_object()) {
        if (!in.is_mod) {
            file_storage = &file.document;
        } else if (auto it = file.document.find("storage"); it != file.document.end() && it->is_object()) {
            file_storage = &*it;
        }
    }
    // Members no option reads stay as the file has them.
    json storage = file_storage != nullptr ? *file_storage : json::object();
    std::vector<ConfigValueVariant> values = in.values;
    std::vector<bool> unread(in.schema.options.size(), false);
    for (std::size_t i = 0; i < in.schema.options.size(); ++i) {
        const ConfigOption& option = in.schema.options[i];
        // An option added after the file state was taken has no entry in `file.values`, so it is
        // written too even when it is not the one asked for.
        if (only && i != *only && i < file.values.size()) {
            // As the file holds it, member or no member.
            values[i] = file.values[i];
            unread[i] = i < file.unread.size() && file.unread[i];
            continue;
        }
        // True while the option still holds the default that replaced an unusable stored value.
        // Once the user picks another value, this is false and the stored text is overwritten.
        const bool as_given = file.known && i < file.values.size() && i < file.unread.size() && file.unread[i] &&
                              in.values[i] == file.values[i];
        if (as_given && file_storage != nullptr && file_storage->contains(option.id)) {
            unread[i] = true; // a value this program could not read: kept, not replaced by the default
            continue;
        }
        auto writer = option_json_writers.find(option.id);
        json value = (writer != option_json_writers.end() && writer->second) ? writer->second(in.values[i])
                                                                             : value_to_json(option, in.values[i]);
        // Null from a custom writer, or from an enum value without a key, removes the member, so
        // the next load finds it missing.
        if (value.is_null()) {
            storage.erase(option.id);
        } else {
            storage[option.id] = std::move(value);
        }
    }
    FileWrite out{json(), std::move(values), std::move(unread)};
    if (!in.is_mod) {
        out.document = std::move(storage);
        return out;
    }
    // Other top-level members of a mod's file are kept too; the four below are replaced.
    out.document = file.document.is_object() ? file.document : json::object();
    out.document["mod_id"] = id_to_json_text(in.id);
    out.document["mod_version"] = in.mod_version;
    out.document["zarnet_version"] = get_project_version().to_string();
    out.document["storage"] = std::move(storage);
    return out;
}

// Shows the document as a full save of the committed values would build it. Unconfirmed edits are
// left out and nothing is written.
json Config::get_json_config() const {
    DocumentInputs inputs;
    {
        std::lock_guard lock(mutex_);
        inputs = document_inputs_locked();
    }
    return build_document(inputs, std::nullopt).document;
}

// Gives the document to write, or none when the file already holds the committed values. It writes
// nothing itself; record_file_write makes the result the known file state.
std::optional<Config::FileWrite> Config::changed_file_write() const {
    DocumentInputs inputs;
    {
        std::lock_guard lock(mutex_);
        if (file_.known && values_ == file_.values) {
            return std::nullopt;
        }
        inputs = document_inputs_locked();
    }
    return build_document(inputs, std::nullopt);
}

void Config::record_file_write(FileWrite write) {
    std::lock_guard lock(mutex_);
    // Takes the values that went into the document, not the current ones. An option changed during
    // the write therefore still differs from the file and is saved next time.
    file_ = {true, std::move(write.values), std::move(write.unread), std::move(write.document)};
}

void Config::settle_file_state_as_held() {
    std::lock_guard lock(mutex_);
    // load_config calls this after its save attempt. If that save worked, the state is known and
    // must not be replaced.
    if (!file_.known) {
        file_ = {true, values_, std::vector<bool>(values_.size(), false), json()};
    }
}

bool Config::save_config() {
    std::error_code error;
    return save_config(error);
}

bool Config::save_config(std::error_code& error) {
    error.clear();
    const bool has_file = !get_file_path().empty();
    std::vector<PendingCallback> pending;
    bool ok = true;
    {
        // Held from the snapshot until the file state is recorded, so two saves cannot overwrite
        // each other with older values. It is taken before `mutex_`; the reverse order elsewhere
        // could deadlock.
        std::lock_guard write(write_mutex_);
        std::unordered_map<std::size_t, ConfigValueVariant> edits;
        DocumentInputs inputs;
        bool changed;
        {
            std::lock_guard lock(mutex_);
            if (requires_confirmation_) {
                edits = temp_values_;
            }
            inputs = document_inputs_locked();
            for (const auto& [index, value] : edits) {
                // The edits go into the document as if committed, while `values_` still holds the
                // old values until the write has succeeded.
                inputs.values[index] = value;
            }
            changed = !file_.known || inputs.values != file_.values;
        }
        // The edits are written before they are committed: a file that cannot
        // be written leaves them unapplied and nothing of them in use.
        if (changed) {
            FileWrite document = build_document(inputs, std::nullopt);
            ok = write_document(document.document, error);
            if (ok) {
                record_file_write(std::move(document));
            }
        }
        // Without a file nothing is ever written: the edits are used for the run.
        if (ok || !has_file) {
            // Also reached when nothing had to be written, so edits that match the file are still
            // committed.
            std::lock_guard lock(mutex_);
            pending = commit_edits_locked(edits);
        }
    }
    // Both locks are released by now, so a callback may change options or save again.
    run(pending);
    // Runs after a failed write as well; the result is known from the return value and `error`.
    if (save_callback) {
        save_callback();
    }
    return ok;
}

bool Config::save_option(const std::string& id) {
    std::error_code error;
    return save_option(id, error);
}

// Writes one option's committed value. An unconfirmed edit is not included, and neither change
// callbacks nor `save_callback` run.
bool Config::save_option(const std::string& id, std::error_code& error) {
    error.clear();
    std::lock_guard write(write_mutex_);
    DocumentInputs inputs;
    std::optional<std::size_t> only;
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = index_of_locked(id);
        // The file already holds this value, so this counts as success without a write.
        if (file_.known && index < file_.values.size() && file_.values[index] == values_[index]) {
            return true;
        }
        inputs = document_inputs_locked();
        // Nothing known of the file: all of it is this Config's to write.
        if (file_.known) {
            only = index;
        }
    }
    // If options 2 and 5 both changed and 2 is saved, the recorded state keeps the file's old
    // value for 5, so differs_from_file stays true.
    FileWrite document = build_document(inputs, only);
    if (!write_document(document.document, error)) {
        return false;
    }
    record_file_write(std::move(document));
    return true;
}

bool Config::write_document(const json& document, std::error_code& error) const {
    const fs::path path = get_file_path();
    if (path.empty()) {
        std::fprintf(stderr, "[config] Configuration '%s' has no file (no data folder, or an id that is not a file name); not saved\n",
                     get_id().c_str());
        // A Config without a file has no system error of its own, so one is set here for the
        // caller to show.
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    // The `replace` handler puts a substitute character where a string is not valid UTF-8; with
    // the default handler `dump` would throw.
    if (!write_file_with_backup(path, document.dump(4, ' ', false, json::error_handler_t::replace), error)) {
        std::fprintf(stderr, "[config] Failed to write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

} // namespace zarnet::config
