// Stands in for the mod loader in tests: sets what it sets at game start and
// reads the context's loading state.
#pragma once

#include <string>
#include <vector>

#include "zarnet/mods.hpp"

namespace zarnet::mods {
struct ModContextTestAccess {
    static void set_loaded_game(ModContext& c, std::size_t game_index) { c.loaded_game_index = game_index; }
    static void add_loaded_mod(ModContext& c, const std::string& id) { c.loaded_mods_by_id[id] = c.find_mod(id); }
    static void clear_loaded_mods(ModContext& c) { c.loaded_mods_by_id.clear(); }
    static const std::vector<std::size_t>& loaded_code_mods(const ModContext& c) { return c.loaded_code_mods; }
    static ModHandle& mod(ModContext& c, std::size_t index) { return c.opened_mods[index]; }
    static auto& hook_slots(ModContext& c) { return c.hook_slots; }
    static auto& patched_funcs(ModContext& c) { return c.patched_funcs; }
    static auto& shim_functions(ModContext& c) { return c.shim_functions; }
    static std::size_t& num_events(ModContext& c) { return c.num_events; }
    static std::vector<bool>& processed_hook_slots(ModContext& c) { return c.processed_hook_slots; }
};
} // namespace zarnet::mods
