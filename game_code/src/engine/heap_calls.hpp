// Calls of the game heap from translated routines, and the room of a block
// it handed out.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "game_code/game_heap.hpp"
#include "guest.hpp"

GAME_DECL(80000898); // heap allocate
GAME_DECL(80000A00); // heap free

namespace game_code::heap_calls {

// A block of `bytes` from the game heap, or 0.
inline uint32_t heap_allocate(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes) {
    guest::args(ctx, bytes);
    GAME_CALL(80000898);
    return U32(ctx->r2);
}

// Frees a block (0 and addresses the heap did not hand out are ignored).
inline void heap_free(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    guest::args(ctx, block);
    GAME_CALL(80000A00);
}

// Usable bytes of a block the heap handed out and has not taken back, read
// from its header (+4 size in 16-byte units with the header, +8 zero, +12
// in-use tag); for any other address, no limit.
inline uint32_t heap_block_room(const uint8_t* rdram, uint32_t block) {
    using namespace guest;
    if (block < heap::kStart + 16 || block >= heap::kEnd) return 0xFFFFFFFF;
    const uint32_t header = block - 16;
    if (u32(rdram, header + 8) != 0 || u32(rdram, header + 12) != heap::kTagInUse) return 0xFFFFFFFF;
    const uint32_t units = u32(rdram, header + 4);
    return units == 0 ? 0 : (units - 1) * 16;
}

} // namespace game_code::heap_calls
