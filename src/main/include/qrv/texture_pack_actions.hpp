// Texture-pack actions: the mod system and the mod menu switch texture packs
// on and off from their own threads, while the texture cache may only change
// on the graphics thread. The entry points below only enqueue onto one
// process-wide queue; the render context drains it at the start of each
// graphics task and rebuilds the cache's pack list once when anything came.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>

#include "lumir/lumir_replacement_map.h"
#include "zarnet/config.hpp"

namespace zarnet::mods {
class ModContext;
class ModHandle;
struct ModContentType;
} // namespace zarnet::mods

namespace qrv {

struct TexturePackEnableAction {
    std::string mod_id;
};
struct TexturePackDisableAction {
    std::string mod_id;
};
struct TexturePackSecondaryEnableAction {
    std::string mod_id;
};
struct TexturePackSecondaryDisableAction {
    std::string mod_id;
};
// Nothing but a rebuild (the load order changed).
struct TexturePackUpdateAction {};

using TexturePackAction = std::variant<TexturePackEnableAction, TexturePackDisableAction,
                                       TexturePackSecondaryEnableAction, TexturePackSecondaryDisableAction,
                                       TexturePackUpdateAction>;

// Any number of producers (the UI and mod threads), one consumer (the
// graphics thread); each producer's actions come out in the order it queued
// them.
using TexturePackActionQueue = moodycamel::ConcurrentQueue<TexturePackAction>;

// The process-wide queue; it exists before any render context, so actions
// queued early wait for the first graphics task.
TexturePackActionQueue& texture_pack_action_queue();

// The mod configuration option through which a mod lets the user switch its
// pack without disabling the mod: a bool, or an enum of exactly two values.
inline constexpr const char* special_option_texture_pack_enabled = "_zarnet_texture_pack_enabled";

// Whether `option` is the special option in a usable form. With
// `show_errors`, a special option of the wrong type or value count is
// reported through the runtime's message box.
bool is_texture_pack_enable_config_option(const zarnet::config::ConfigOption& option, bool show_errors);

// The mod system's enable callback: queues the enable and, when the mod has a
// usable special option, a secondary enable or disable from its current value.
void enable_texture_pack(zarnet::mods::ModContext& context, const zarnet::mods::ModHandle& mod);
// The same from the parts the callback reads; `read_special_value` is only
// called when the schema holds a usable special option.
void enable_texture_pack(const std::string& mod_id, const zarnet::config::ConfigSchema& schema,
                         const std::function<zarnet::config::ConfigValueVariant()>& read_special_value);
void disable_texture_pack(const zarnet::mods::ModHandle& mod);
void disable_texture_pack(const std::string& mod_id);
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);
// The mod system's reorder callback.
void trigger_texture_pack_update();

// Texture packs as mod contents: a mod carrying a pack database at its root,
// switchable while a game runs, whose callbacks queue the actions above; the
// files of it the renderer reads are the renderer's to name.
zarnet::mods::ModContentType texture_pack_content_type();

// Where a mod sits in the load order and which file holds it.
class TexturePackModOrder {
public:
    // A mod without a position in the load order.
    static constexpr uint64_t no_position = ~uint64_t(0);

    virtual ~TexturePackModOrder() = default;
    virtual uint64_t order_index(const std::string& mod_id) = 0;
    virtual std::filesystem::path mod_filename(const std::string& mod_id) = 0;
};

// The runtime's mod system (each lookup takes the mod system's lock).
TexturePackModOrder& runtime_mod_order();

// What receives the rebuilt pack list: the texture cache's pack loading.
class TexturePackLoader {
public:
    virtual ~TexturePackLoader() = default;
    // Packs with the mod that loads last first; the texture cache lets the
    // last pack of the list win where two replace one texture.
    virtual void load_replacement_directories(const std::vector<Lumir::ReplacementDirectory>& directories) = 0;
    virtual void clear_replacement_directories() = 0;
};

// The render context's view of which packs are on. Graphics thread only.
class TexturePackSet {
public:
    // Applies every queued action; when at least one came (even one that
    // changed nothing), hands the active packs to `loader` once, the mod that
    // loads last first and mods without a position before all others.
    // Returns whether it rebuilt.
    bool check_actions(TexturePackActionQueue& queue, TexturePackModOrder& order, TexturePackLoader* loader);

    const std::unordered_set<std::string>& enabled() const { return enabled_; }
    const std::unordered_set<std::string>& secondary_disabled() const { return secondary_disabled_; }

private:
    std::unordered_set<std::string> enabled_;
    std::unordered_set<std::string> secondary_disabled_;
};

} // namespace qrv
