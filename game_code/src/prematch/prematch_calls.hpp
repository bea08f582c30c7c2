// Calls of the pre-match scene logic that take a few arguments and use the
// result: PM_CALL(addr, a0, ...) runs func_<addr> (or the test's fake at
// the address) with a0-a3 set and gives v0 as a signed word.
#pragma once

#include <cstdio>

#include "prematch_logic.hpp"

namespace game_code::prematch::logic {

inline int32_t call_routine(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* f, uint32_t vram, uint32_t a0 = 0,
                            uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    args(ctx, a0, a1, a2, a3);
    GAME_CALL_TO_(vram, f);
    return int32_t(U32(ctx->r2));
}

} // namespace game_code::prematch::logic

GAME_DECL(8000A2B0);
GAME_DECL(8000A3AC);
GAME_DECL(80032050);
GAME_DECL(800F4668);
GAME_DECL(8011D958);
GAME_DECL(8011F164);

namespace game_code::prematch::logic {

constexpr uint32_t kRecordTable = 0x800A4184; // 50 entries of 12 bytes: +0 id, +2 variant
constexpr int32_t kRecordEntries = 50;

// The record reset as the scene logic writes it inline: entries from `from`
// on get id -1, variant 0xFF and the settings bytes (first, five times
// fill, 0, 0); then no records counted and no pick stage.
inline void reset_records(uint8_t* rdram, zarnet_context* ctx, int32_t from = 0, uint8_t first = 0xFF,
                          uint8_t fill = 50) {
    for (int32_t k = from; k < kRecordEntries; ++k) {
        call_routine(rdram, ctx, func_8011D958, 0x8011D958u, uint32_t(k), 0xFFFFFFFF, 0xFFFFFFFF);
        const uint32_t at = kRecordTable + 4 + 12 * uint32_t(k);
        put8(rdram, at, first);
        for (uint32_t i = 1; i < 6; ++i) put8(rdram, at + i, fill);
        put8(rdram, at + 6, 0);
        put8(rdram, at + 7, 0);
    }
    put32(rdram, st::kRecordCount, 0);
    put32(rdram, st::kPickStage, 0);
}

// The pick stage of `count` records by the game mode: pairs count as one
// stage, the 0x100 groups by their own rule.
inline int32_t pick_stage(uint8_t* rdram, zarnet_context* ctx, int32_t count) {
    const uint16_t g = u16(rdram, st::kGameState);
    const uint32_t m = g & 0xF;
    if (m == 1 || m == 10) return 0;
    if (m == 6) return count > 4 ? 5 : 0;
    if (g & 0x20) return count & ~1;
    if ((g & 0x100) && s16(rdram, st::kSecondCount) >= 5)
        return call_routine(rdram, ctx, func_8011F164, 0x8011F164u, uint32_t(count)) & 0xFF;
    return count;
}

// The newest return point dropped; the count never goes below 0.
inline void pop_return(uint8_t* rdram) {
    const int16_t c = s16(rdram, st::kQueueCount);
    if (c > 0) put16(rdram, st::kQueueCount, uint16_t(c - 1));
}

// Bit 0x8 of an option object's flags: set when its option (kind low byte)
// needs more controllers than are connected. Objects without a kind
// (0xFFFF) keep theirs.
inline void dim_for_controllers(uint8_t* rdram, uint32_t o) {
    constexpr uint32_t kOptionProperties = 0x8016F898; // 6 bytes: +0 controllers needed
    const uint16_t kind = u16(rdram, o + 0x60);
    if (kind == 0xFFFF) return;
    const uint16_t flags = u16(rdram, o + 0x4A);
    const bool short_of = s32(rdram, st::kConnected) < int32_t(u8(rdram, kOptionProperties + 6 * (kind & 0xFF)));
    put16(rdram, o + 0x4A, uint16_t(short_of ? flags | 8 : flags & ~8u));
}

// Whether entry `id` may be chosen: a registered id (nonzero index) that is
// either outside the unlock list or has its availability bit set.
inline bool selectable_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    if (call_routine(rdram, ctx, func_8000A2B0, 0x8000A2B0u, id) == 0) return false;
    const int32_t k = call_routine(rdram, ctx, func_8000A3AC, 0x8000A3ACu, id);
    return k == 0 || call_routine(rdram, ctx, func_800F4668, 0x800F4668u, uint32_t(k - 1)) != 0;
}

// The item of panel record r nearest to c that can be chosen (low nibble of
// its flags clear): c itself, then c - 1, c + 1, c - 2, c + 2 ... among the
// member items 0..7; -1 when none. An index below 0 names no object and is
// only the start of the search.
inline int32_t nearest_selectable(const uint8_t* rdram, uint32_t r, int32_t c) {
    constexpr int64_t kLast = 7;
    const auto choosable = [rdram, r](int64_t j) {
        return (u16(rdram, object_at(rdram, r, uint32_t(j)) + 0x4A) & 0xF) == 0;
    };
    if (c >= 0 && uint32_t(c) < panel_objects(rdram, r) && choosable(c)) return c;
    const int64_t at = c;
    const int64_t first = at > kLast ? at - kLast : at < 0 ? -at : 1;
    const int64_t last = std::max(at, kLast - at);
    for (int64_t d = first; d <= last; ++d) {
        if (at - d >= 0 && at - d <= kLast && choosable(at - d)) return int32_t(at - d);
        if (at + d >= 0 && at + d <= kLast && choosable(at + d)) return int32_t(at + d);
    }
    return -1;
}

// The four slot words of the front-end framework, all -1.
inline void clear_slot_words(uint8_t* rdram) {
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, 0x80119118 + 4 * i, 0xFFFFFFFF);
}

} // namespace game_code::prematch::logic

#define PM_CALL(addr, ...) \
    ::game_code::prematch::logic::call_routine(rdram, ctx, func_##addr, 0x##addr##u __VA_OPT__(, ) __VA_ARGS__)
#define PM_CALL_IN(addr, section, ...)                                                                       \
    ::game_code::prematch::logic::call_routine(rdram, ctx, func_##addr##_##section, 0x##addr##u __VA_OPT__(, ) \
                                                   __VA_ARGS__)

namespace game_code::prematch::logic {

// One draw of the game's generator; never negative, so a remainder of it is
// the plain one.
inline uint32_t draw(uint8_t* rdram, zarnet_context* ctx) { return uint32_t(PM_CALL(80032050)); }

} // namespace game_code::prematch::logic
