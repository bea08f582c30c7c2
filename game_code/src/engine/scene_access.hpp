// Shorthands shared by the scene, model and draw-node routines.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "game_code/scene_layout.hpp"
#include "guest.hpp"

namespace game_code::scene_access {

using namespace game_code::guest;
using namespace game_code::scene;

// The far code's work-area pointer (the word at 0x800559F0).
inline uint32_t work_area(const uint8_t* rdram) { return u32(rdram, kWorkAreaPointer); }

// Prints a "[gorm64vx]" line the first time `said` is false; later cases of
// the same kind stay quiet.
inline void say_once(bool& said, const char* format, ...) {
    if (said) return;
    said = true;
    std::va_list list;
    va_start(list, format);
    std::fputs("[gorm64vx] ", stderr);
    std::vfprintf(stderr, format, list);
    std::fputc('\n', stderr);
    va_end(list);
}

// Entries of the slot table that the scene routines walk. The table holds 600
// words; a count beyond that (written by code that appends without a bound)
// would make the walks read the counts behind it as slot addresses.
inline uint32_t table_count(const uint8_t* rdram) {
    static bool said = false;
    const uint32_t count = u16(rdram, kSlotTableCount);
    if (count <= kMaxSlots) return count;
    say_once(said, "the scene's slot table counts %u entries; only the 600 it holds are used", count);
    return kMaxSlots;
}

// A display-list writer at a guest address.
struct ListWriter {
    uint8_t* rdram;
    uint32_t at;
    void operator()(uint32_t w0, uint32_t w1) {
        put32(rdram, at, w0);
        put32(rdram, at + 4, w1);
        at += 8;
    }
};

} // namespace game_code::scene_access
