// The release of a draw record's buffers, shared by the record release and
// the draw-node release.
#pragma once

#include "game_code/game_functions.h"
#include "scene_access.hpp"

GAME_DECL(80000A00); // heap free

namespace game_code::draw_records {

using namespace game_code::scene_access;

// Frees the record's one block (+0x10) or its separate buffers (not when
// they come from a pool), then its texel and palette buffers; every word is
// cleared.
inline void release_buffers(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    auto free_word = [&](uint32_t off) {
        args(ctx, u32(rdram, record + off));
        GAME_CALL(80000A00);
        put32(rdram, record + off, 0);
    };
    if (u32(rdram, record + kRecordBlock) != 0) {
        free_word(kRecordBlock);
        for (uint32_t off : {kRecordVertices, kRecordMaterial, kRecordGeometry}) put32(rdram, record + off, 0);
    } else {
        const bool pooled = u32(rdram, record + kRecordPool) != 0;
        for (uint32_t off : {kRecordVertices, kRecordMaterial, kRecordGeometry}) {
            if (u32(rdram, record + off) == 0) continue;
            if (pooled) {
                put32(rdram, record + off, 0);
            } else {
                free_word(off);
            }
        }
    }
    for (uint32_t off : {kRecordTexels, kRecordPalette}) {
        if (u32(rdram, record + off) != 0) free_word(off);
    }
}

} // namespace game_code::draw_records
