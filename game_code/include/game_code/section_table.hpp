// The game's section table, built from the functions that GAME_FUNC lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

} // namespace game_code
