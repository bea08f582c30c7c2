// Test seam: replaces the target of GAME_CALL / GAME_TAIL_CALL at a console
// address, or of GAME_OS_CALL for a runtime entry point. Game threads never
// run while tests change it.
#pragma once

#include <cstdint>

#include "zarnet.h"

namespace game_code {

void install_fake(uint32_t vram, TranslatedFunc* func);
void install_entry_fake(TranslatedFunc* entry, TranslatedFunc* func);
void remove_all_fakes();

// Walks over cartridge tables that end only at a terminator record follow
// the console (no bound) unless a test sets a cap: past `steps` records the
// walk stops and says so on standard error. 0 (the default) means no cap.
void set_table_walk_cap(uint32_t steps);
uint32_t table_walk_cap();

} // namespace game_code
