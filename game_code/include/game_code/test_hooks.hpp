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

} // namespace game_code
