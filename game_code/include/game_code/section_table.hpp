// The game's section table, built from the functions that GAME_FUNC lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "game_code/game_functions.h"
#include "zarnet/overlays.hpp"

namespace game_code {

struct ListedFunction {
    Section section;
    uint32_t vram;
    uint32_t mips_size;
    TranslatedFunc* func;
    const char* name;
};

// Every listed function, sorted by section, then address.
std::span<const ListedFunction> listed_functions();

// The eleven sections with their functions in address order; built on first
// use and valid for the whole run.
std::span<const SectionTableEntry> section_table();

// Hands the section table to the runtime (zarnet::overlays::register_overlays)
// and loads the sections that are resident from the start at their own
// addresses: entry, main_1050 and hack_main. Overlays arrive through
// cartridge reads; the fan edition's hack_far, hack_tramp and hack_match are
// loaded by its boot hook.
void register_game_sections();

// Gives the two scene overlays, ovl_b (first front-end scene) and ovl_c
// (pre-match scene), the cartridge offsets that the game's own overlay
// segment descriptors name (0x80047CE4 and 0x80047D08: rom_start, rom_end,
// ram_start, ...), read from guest memory once the main segment is there and
// before the game flow loads a scene; the cartridge reads from those offsets
// then load the sections. Works on the table registered with the runtime. A
// descriptor that disagrees with its section (another console address, a
// range that cannot hold the section's code or runs past the `image_size`
// bytes of the cartridge image, an offset another section starts at) is
// refused with a "[gorm64vx]" line naming it, and that section stays without
// an offset. True when both were registered.
bool register_scene_overlays(const uint8_t* rdram, size_t image_size);

// After a mod's cartridge patch was copied into guest memory: what the
// patched descriptors move away from the offsets register_scene_overlays
// registered (the cartridge offset or the console address of a scene overlay
// that was registered), in words naming the scene; empty when nothing moved.
// The translated scenes are found by those offsets only, so a moved one
// would end the program at its first load.
std::string scene_overlays_moved(const uint8_t* rdram);

} // namespace game_code
