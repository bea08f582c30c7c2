// Loading the enabled mods at game start, and undoing it.
#include <algorithm>
#include <cstdio>

#include "zarnet/mod_code.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/rom_patcher.hpp"

namespace zarnet::mods {

namespace {

// The game's code as mods see it: the cartridge image, or what the game's
// routine unpacks from it.
struct CodeImage {
    // Filled only when a decompression routine ran; otherwise it stays empty and bytes looks
    // elsewhere.
    std::vector<std::uint8_t> unpacked;
    // A view, either into the caller's cartridge image or into unpacked. Moving a CodeImage keeps
    // it valid because the vector's buffer moves along; a copy would still look into the source's
    // buffer.
    std::span<const std::uint8_t> bytes;
};

// A game with compressed code but no routine gets empty bytes, which load_mods later takes to mean
// that hooks are not available.
CodeImage code_image_of(const GameEntry& game, std::span<const std::uint8_t> rom) {
    CodeImage image;
    if (!game.has_compressed_code) {
        image.bytes = rom;
    } else if (game.decompression_routine != nullptr) {
        image.unpacked = game.decompression_routine(rom);
        image.bytes = image.unpacked;
    }
    return image;
}

std::string code_error_text(CodeModLoadError error, const std::string& detail) {
    std::string text = error_to_string(error);
    if (!detail.empty()) text += ":" + detail;
    return text;
}

} // namespace

// Runs in phases. Within a phase the errors of several mods are gathered, and the next phase
// starts only if there are none. An empty result means success, or that mods were already loaded.
std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& game_entry, const std::string& game_mode_id,
                                                       std::uint8_t* rdram, std::int32_t load_address,
                                                       std::uint32_t& ram_used) {
    std::vector<ModLoadErrorDetails> errors;
    // Common exit for errors once selection has begun: whatever was set up so far is rolled back.
    // The earlier returns skip it because they have changed no mod state.
    const auto failed = [&] {
        unload_mods();
        ram_used = 0;
        return errors;
    };

    ram_used = 0;
    CodeImage code_image = code_image_of(game_entry, get_rom());
    const auto base_patched_funcs = overlays::get_base_patched_funcs();

    auto game = registered_mod_games.find(game_entry.mod_game_id);
    if (game == registered_mod_games.end()) {
        return {{game_entry.mod_game_id, ModLoadError::InvalidGame, {}}};
    }
    const std::size_t game_index = game->second;
    // A completed load, or one that left replacements in place, is not repeated.
    if (loaded_game_index != NO_INDEX || !patched_funcs.empty()) {
        std::printf("Mods already loaded!\n");
        std::fflush(stdout);
        return {};
    }
    set_rom_patch_save_subfolder(u8"");
    num_events = overlays::num_base_events();
    // unload_mods does not empty this list, so each load has to start it afresh.
    loaded_code_mods.clear();
    const std::unordered_map<std::uint32_t, std::uint16_t> section_map = overlays::get_vrom_to_section_map();

    // Selection, in mod-index order.
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < opened_mods.size(); ++i) {
        ModHandle& mod = opened_mods[i];
        const std::string& id = mod.manifest.mod_id;
        if (!loads_at_start(mod, game_index)) continue;
        if (mod.manifest.custom_gamemode && id != game_mode_id) continue;
        active.push_back(i);
        // emplace keeps the first index if an id occurs twice.
        loaded_mods_by_id.emplace(id, i);
        std::printf("Loading mod %s\n", id.c_str());
        std::fflush(stdout);
        std::string param;
        if (ModLoadError e = load_mod(mod, param); e != ModLoadError::Good) errors.push_back({id, e, param});
    }
    if (!errors.empty()) return failed();

    // One ROM patch at most.
    std::size_t rom_patch_mod = NO_INDEX;
    // The first patch found is the one the others are measured against: with patches in mods 2, 5
    // and 7, errors are recorded for 5 and 7, both naming mod 2.
    for (std::size_t i : active) {
        const ModHandle& mod = opened_mods[i];
        if (!has_rom_patch(mod)) continue;
        if (rom_patch_mod == NO_INDEX) {
            rom_patch_mod = i;
        } else {
            errors.push_back({mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                              "conflicts with " + opened_mods[rom_patch_mod].manifest.display_name});
        }
    }
    if (!errors.empty()) return failed();

    if (rom_patch_mod != NO_INDEX) {
        const ModHandle& mod = opened_mods[rom_patch_mod];
        const std::string& id = mod.manifest.mod_id;
        bool exists = false;
        const std::vector<char> patch = mod.manifest.file_handle->read_file(rom_patch_name, exists);
        if (!exists) {
            errors.push_back({id, ModLoadError::InvalidRomPatch, "Internal error"});
            return failed();
        }
        // The result goes to a separate buffer, so a failed patch leaves the current image alone
        // and pristine_rom unset, and unload_mods then has no image to put back.
        std::vector<std::uint8_t> patched;
        const std::span<const std::uint8_t> patch_bytes(reinterpret_cast<const std::uint8_t*>(patch.data()),
                                                        patch.size());
        if (patcher::patch_rom(get_rom(), patch_bytes, patched) != patcher::PATCH_OK) {
            errors.push_back({id, ModLoadError::InvalidRomPatch, {}});
            return failed();
        }
        // The pristine image stays for unload_mods; while the code image is
        // the cartridge image, it is also the unpatched code image.
        const std::span<const std::uint8_t> rom = get_rom();
        // Must come before set_rom_contents, since rom is only a view of the image about to be
        // replaced.
        pristine_rom.emplace(rom.begin(), rom.end());
        CodeImage unpatched_code = std::move(code_image);
        if (!game_entry.has_compressed_code) unpatched_code.bytes = *pristine_rom;
        set_rom_contents(std::move(patched));
        set_rom_patch_save_subfolder(std::u8string(id.begin(), id.end()));
        // Taken again from the patched image, so the hook regeneration further down also works
        // from patched code.
        code_image = code_image_of(game_entry, get_rom());
        errors = regenerate_rom_patch_code(id, unpatched_code.bytes, code_image.bytes, base_patched_funcs);
        if (!errors.empty()) return failed();
    }

    // Runs after the whole selection, when loaded_mods_by_id holds every active mod, including
    // those with a higher index.
    for (std::size_t i : active) {
        std::vector<std::pair<ModLoadError, std::string>> found;
        check_dependencies(opened_mods[i], found);
        for (auto& [error, text] : found) errors.push_back({opened_mods[i].manifest.mod_id, error, std::move(text)});
    }
    if (!errors.empty()) return failed();

    // Placement, in mod-index order of loaded_code_mods.
    const bool hooks_available = !code_image.bytes.empty();
    // Indexed by mod index, not by position in loaded_code_mods: with five opened mods and code
    // mods 1 and 4, there are five entries and only 1 and 4 can be set.
    std::vector<std::uint32_t> base_event_indices(opened_mods.size(), 0);
    std::int32_t address = load_address;
    for (std::size_t i : loaded_code_mods) {
        // Read before init_mod_code, so it is the event count reached before this mod.
        const std::uint32_t base_event = std::uint32_t(num_events);
        std::uint32_t used = 0;
        std::string param;
        const CodeModLoadError e =
            init_mod_code(rdram, section_map, opened_mods[i], address, hooks_available, used, param);
        if (e == CodeModLoadError::Good) {
            ram_used += used;
            // Mods are packed back to back: one at 0x80800000 using 0x1000 bytes puts the next at
            // 0x80801000. The sum is done unsigned because such addresses are negative as int32_t
            // and signed overflow would be undefined. A failed mod does not advance the address.
            address = std::int32_t(std::uint32_t(address) + used);
            base_event_indices[i] = base_event;
        } else {
            errors.push_back({opened_mods[i].manifest.mod_id, ModLoadError::FailedToLoadCode, error_to_string(e)});
        }
    }
    if (!errors.empty()) return failed();

    // The event and hook totals are read only after every code mod has been placed.
    setup_events(num_events);
    setup_hooks(hook_slots.size());
    processed_hook_slots.assign(hook_slots.size(), false);

    for (std::size_t i : loaded_code_mods) {
        std::string param;
        const CodeModLoadError e = load_mod_code(rdram, opened_mods[i], base_event_indices[i], param);
        if (e != CodeModLoadError::Good) {
            errors.push_back({opened_mods[i].manifest.mod_id, ModLoadError::FailedToLoadCode, code_error_text(e, param)});
        }
    }
    if (!errors.empty()) return failed();

    // A separate loop, so the code of all mods is loaded before the first one is resolved,
    // whatever their order.
    for (std::size_t i : loaded_code_mods) {
        std::string param;
        const CodeModLoadError e = resolve_code_dependencies(opened_mods[i], i, base_patched_funcs, param);
        if (e != CodeModLoadError::Good) {
            errors.push_back({opened_mods[i].manifest.mod_id, ModLoadError::FailedToLoadCode, code_error_text(e, param)});
        }
    }
    if (!errors.empty()) return failed();

    std::vector<std::pair<HookDefinition, std::size_t>> unabsorbed;
    for (const auto& [definition, slot] : hook_slots) {
        set_hook_type(slot, definition.at_return);
        // A slot beyond the end of the flags counts as not processed, which also keeps the lookup
        // in range.
        if (slot >= processed_hook_slots.size() || !processed_hook_slots[slot]) unabsorbed.emplace_back(definition, slot);
    }
    if (!unabsorbed.empty()) {
        // Brings hooks on the same function next to each other, whatever order hook_slots yields.
        // at_return is not part of the key, so the order of entry and return hooks within one
        // function is unspecified.
        std::sort(unabsorbed.begin(), unabsorbed.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.section_rom, a.first.function_vram) <
                   std::pair(b.first.section_rom, b.first.function_vram);
        });
        errors = regenerate_with_hooks(unabsorbed, section_map, base_patched_funcs, code_image.bytes);
        if (!errors.empty()) return failed();
    }

    finish_event_setup(*this);
    finish_hook_setup(*this);
    // Set last, so only a load that passed every phase counts as completed.
    loaded_game_index = game_index;
    return {};
}

// Also the rollback for a load that failed halfway: each step works from what was recorded, so
// phases that never ran leave nothing to undo.
void ModContext::unload_mods() {
    // Last redirection first: a function redirected twice gets its first
    // bytes back in the end.
    restore_patched_functions();
    while (!regenerated_funcs.empty()) {
        unpatch_func(reinterpret_cast<void*>(regenerated_funcs.back().first), regenerated_funcs.back().second);
        regenerated_funcs.pop_back();
    }
    // Newest first, because each entry remembers what it replaced. If A was entered at an address
    // and then B over it, B gives way to A, and then A to its own predecessor. In forward order A
    // would be skipped as not current, and undoing B would leave A behind.
    for (auto it = loaded_functions.rbegin(); it != loaded_functions.rend(); ++it) {
        if (overlays::find_function(it->vram) != it->func) continue; // something else was entered since
        // A null previous means there was no function to return to at this address, so the entry
        // is removed.
        if (it->previous != nullptr) {
            overlays::add_loaded_function(it->vram, it->previous);
        } else {
            overlays::remove_loaded_function(it->vram, it->func);
        }
    }
    loaded_functions.clear();
    loaded_mods_by_id.clear();
    hook_slots.clear();
    processed_hook_slots.clear();
    destroy_shim_functions();
    reset_events();
    reset_hooks();
    num_events = overlays::num_base_events();
    loaded_game_index = NO_INDEX;
    if (pristine_rom) {
        set_rom_contents(std::move(*pristine_rom));
        // A moved-from optional still holds a value; without the reset, the next unload would
        // install the emptied vector as the ROM.
        pristine_rom.reset();
    }
    set_rom_patch_save_subfolder(u8"");
}

} // namespace zarnet::mods
