// The end of the game when the game heap cannot supply a block that a
// routine uses without testing it: the block would be written at console
// address 0 at once, which no console state survives.
#pragma once

#include <cstdint>
#include <cstdio>

#include "velmoor/error_handling.hpp"

namespace game_code {

[[noreturn]] inline void heap_exhausted(const char* routine, uint32_t bytes, const char* file, int line) {
    std::fprintf(stderr, "[gorm64vx] %s: the game heap has no block of %u bytes; the game cannot go on\n", routine,
                 bytes);
    ::velmoor::error_handling::quick_exit(file, line, routine, 1);
}

} // namespace game_code

// In a translated routine: names the routine and the size.
#define GAME_HEAP_EXHAUSTED(bytes) ::game_code::heap_exhausted(__func__, (bytes), __FILE__, __LINE__)
