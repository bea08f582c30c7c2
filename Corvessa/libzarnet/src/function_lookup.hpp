// The lookup from console address to native function, shared by the overlay
// code (which enters and drops section functions) and get_function.
#pragma once

#include <cstdint>

#include "zarnet.h"

namespace zarnet::lookup {

// Enters `func` at `vram`, replacing what was there.
void insert(uint32_t vram, TranslatedFunc* func);

// Removes the entry at `vram` if it still holds `func`; an entry that
// something else has replaced since stays.
void erase_if(uint32_t vram, TranslatedFunc* func);

// The entry at `vram`, or null.
TranslatedFunc* find(uint32_t vram);

} // namespace zarnet::lookup
