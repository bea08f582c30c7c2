#include "qrv/texture_pack_actions.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <xxhash.h>

#include "lumir/lumir_replacement_database.h"
#include "lumir/lumir_texture_pack.h"
#include "velmoor/error_handling.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mods.hpp"

namespace qrv {

using zarnet::config::ConfigOption;
using zarnet::config::ConfigOptionEnum;
using zarnet::config::ConfigOptionType;
using zarnet::config::ConfigSchema;
using zarnet::config::ConfigValueVariant;

TexturePackActionQueue& texture_pack_action_queue() {
    static TexturePackActionQueue queue;
    return queue;
}

namespace {

size_t enum_value_count(const ConfigOption& option) {
    const auto* values = std::get_if<ConfigOptionEnum>(&option.variant);
    return values == nullptr ? 0 : values->options.size();
}

void enqueue(TexturePackAction action) {
    // A failed enqueue drops the action: nothing waits on it.
    (void)texture_pack_action_queue().enqueue(std::move(action));
}

// The renderer's verdict on a pack's database. Every opening of a pack asks
// it (each scan, the installer's check), and parsing a large database costs
// several times reading it, so a verdict is kept by the bytes it was given:
// the same bytes read the same way, and a rescan of unchanged packs parses
// nothing again.
std::string database_error(std::span<const char> bytes) {
    struct Key {
        size_t size;
        XXH128_hash_t hash;
        bool operator==(const Key& other) const {
            return size == other.size && XXH128_isEqual(hash, other.hash) != 0;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return size_t(key.hash.low64); }
    };
    // A handful of packs; the bound only keeps a session of edited
    // databases from growing it.
    constexpr size_t max_verdicts = 256;
    static std::mutex mutex;
    static std::unordered_map<Key, std::string, KeyHash> verdicts;

    const Key key{bytes.size(), XXH3_128bits(bytes.data(), bytes.size())};
    {
        std::lock_guard lock(mutex);
        if (const auto it = verdicts.find(key); it != verdicts.end()) {
            return it->second;
        }
    }
    std::string error;
    try {
        Lumir::ReplacementDatabase::checkPackDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                      error);
    } catch (const std::bad_alloc&) {
        // Says nothing of the bytes, so it is not kept.
        return "there was not enough memory to check it";
    } catch (const std::exception& e) {
        return e.what();
    }
    std::lock_guard lock(mutex);
    if (verdicts.size() >= max_verdicts) {
        verdicts.clear();
    }
    verdicts.emplace(key, error);
    return error;
}

} // namespace

bool is_texture_pack_enable_config_option(const ConfigOption& option, bool show_errors) {
    if (option.id != special_option_texture_pack_enabled) return false;
    if (option.type == ConfigOptionType::Bool) return true;
    if (option.type == ConfigOptionType::Enum && enum_value_count(option) == 2) return true;
    if (show_errors) {
        std::string text = std::string("Mod has the special config option id for enabling an HD texture pack (\"") +
                           special_option_texture_pack_enabled + "\")";
        text += option.type == ConfigOptionType::Enum ? ", but the config option doesn't have exactly 2 values."
                                                      : ", but the config option is not an enum.";
        velmoor::error_handling::message_box(text.c_str());
    }
    return false;
}

void enable_texture_pack(const std::string& mod_id, const ConfigSchema& schema,
                         const std::function<ConfigValueVariant()>& read_special_value) {
    enqueue(TexturePackEnableAction{mod_id});
    const auto found = schema.options_by_id.find(special_option_texture_pack_enabled);
    if (found == schema.options_by_id.end() || found->second >= schema.options.size()) return;
    if (!is_texture_pack_enable_config_option(schema.options[found->second], false)) return;
    const ConfigValueVariant value = read_special_value();
    const auto* index = std::get_if<uint32_t>(&value);
    const auto* flag = std::get_if<bool>(&value);
    if ((index != nullptr && *index != 0) || (flag != nullptr && *flag)) {
        secondary_enable_texture_pack(mod_id);
    } else {
        secondary_disable_texture_pack(mod_id);
    }
}

void enable_texture_pack(zarnet::mods::ModContext& context, const zarnet::mods::ModHandle& mod) {
    const std::string& id = mod.manifest.mod_id;
    enable_texture_pack(id, context.get_mod_config_schema(id), [&] {
        return context.get_mod_config_value(id, special_option_texture_pack_enabled);
    });
}

void disable_texture_pack(const std::string& mod_id) { enqueue(TexturePackDisableAction{mod_id}); }
void disable_texture_pack(const zarnet::mods::ModHandle& mod) { disable_texture_pack(mod.manifest.mod_id); }
void secondary_enable_texture_pack(const std::string& mod_id) { enqueue(TexturePackSecondaryEnableAction{mod_id}); }
void secondary_disable_texture_pack(const std::string& mod_id) { enqueue(TexturePackSecondaryDisableAction{mod_id}); }
void trigger_texture_pack_update() { enqueue(TexturePackUpdateAction{}); }

zarnet::mods::ModContentType texture_pack_content_type() {
    zarnet::mods::ModContentType type;
    type.content_filename = Lumir::ReplacementDatabaseFilename;
    // The renderer says which files of a pack it reads, by the path it knows an entry by.
    type.reads_entry = [](std::string_view entry_name) {
        return Lumir::ReplacementDatabase::readsPackFile(Lumir::FileSystemZip::packPath(std::string(entry_name)));
    };
    // The database is found as the renderer finds it, and a pack is nothing
    // without it: the mod system reads it whole, as the renderer will.
    type.entry_path = [](std::string_view entry_name) { return Lumir::FileSystemZip::packPath(std::string(entry_name)); };
    type.content_file_max_size = Lumir::FileSystem::MaxFileSize;
    // And it is parsed as the renderer parses it: a pack whose database does
    // not parse would load no texture.
    type.content_file_error = database_error;
    type.allow_runtime_toggle = true;
    type.on_enabled = [](zarnet::mods::ModContext& context, const zarnet::mods::ModHandle& mod) {
        enable_texture_pack(context, mod);
    };
    type.on_disabled = [](zarnet::mods::ModContext&, const zarnet::mods::ModHandle& mod) {
        disable_texture_pack(mod);
    };
    type.on_reordered = [](zarnet::mods::ModContext&) { trigger_texture_pack_update(); };
    return type;
}

TexturePackModOrder& runtime_mod_order() {
    class Runtime final : public TexturePackModOrder {
    public:
        uint64_t order_index(const std::string& mod_id) override {
            const size_t index = zarnet::mods::get_mod_order_index(mod_id);
            return index == ~size_t(0) ? no_position : uint64_t(index);
        }
        std::filesystem::path mod_filename(const std::string& mod_id) override {
            return zarnet::mods::get_mod_filename(mod_id);
        }
    };
    static Runtime runtime;
    return runtime;
}

bool TexturePackSet::check_actions(TexturePackActionQueue& queue, TexturePackModOrder& order,
                                   TexturePackLoader* loader) {
    bool changed = false;
    TexturePackAction action;
    while (queue.try_dequeue(action)) {
        changed = true;
        std::visit(
            [this](auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, TexturePackEnableAction>) enabled_.insert(a.mod_id);
                else if constexpr (std::is_same_v<A, TexturePackDisableAction>) enabled_.erase(a.mod_id);
                else if constexpr (std::is_same_v<A, TexturePackSecondaryEnableAction>)
                    secondary_disabled_.erase(a.mod_id);
                else if constexpr (std::is_same_v<A, TexturePackSecondaryDisableAction>)
                    secondary_disabled_.insert(a.mod_id);
            },
            action);
    }
    if (!changed) return false;

    std::vector<std::pair<uint64_t, std::string>> active;
    for (const std::string& id : enabled_) {
        if (!secondary_disabled_.contains(id)) active.emplace_back(order.order_index(id), id);
    }
    // The mod that loads last wins, so it comes first; a mod without a
    // position comes before every other. Ties only among those (by id, so
    // the order repeats).
    std::sort(active.begin(), active.end(), [](const auto& a, const auto& b) {
        const bool a_none = a.first == TexturePackModOrder::no_position;
        const bool b_none = b.first == TexturePackModOrder::no_position;
        if (a_none != b_none) return a_none;
        if (a.first != b.first) return a.first > b.first;
        return a.second < b.second;
    });

    std::vector<Lumir::ReplacementDirectory> directories;
    directories.reserve(active.size());
    for (const auto& [index, id] : active) directories.push_back({order.mod_filename(id).string(), std::string()});
    if (loader == nullptr) return true;
    if (directories.empty()) {
        loader->clear_replacement_directories();
    } else {
        loader->load_replacement_directories(directories);
    }
    return true;
}

} // namespace qrv
