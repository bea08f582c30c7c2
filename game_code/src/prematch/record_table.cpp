// Pre-match record table (ovl_c): the 50 chosen entries with their variant,
// controller byte and settings record; readers, writers, property look-ups,
// the variant occupancy, the next free variant, the pair swap and the
// random pick; and the entry eligibility tests.
#include <tuple>
#include <utility>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80009A7C);
GAME_DECL(80009B10);
GAME_DECL(8000A178);
GAME_DECL(8000A270);
GAME_DECL(8000A2B0);
GAME_DECL(8000A2FC);
GAME_DECL(8000A3AC);
GAME_DECL(8000A524);
GAME_DECL(80032050);
GAME_DECL(80032220);
GAME_DECL(800F4668);
GAME_DECL(8011D4E0);
GAME_DECL(8011D958);
GAME_DECL(8011DB90);
GAME_DECL(8011BB60);
GAME_DECL(8014CFF0);
GAME_DECL(8014D030);
GAME_DECL(8014D0E0);
GAME_DECL(8014D1E4);
GAME_DECL(801265B0);
GAME_DECL_IN(8011DB60, ovl_c);

namespace {

namespace rf = game_code::ovl_c_frames::record_reader;

constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kRecordSize = 12;
constexpr uint32_t kRecordCount = 50;
constexpr uint32_t kPaging = 0x8017649C;
constexpr uint8_t kSettings[8] = {0xFF, 50, 50, 50, 50, 50, 0, 0};
constexpr int32_t kPickRange = 99;
constexpr int32_t kGroups = 17;
// Draws the random pick makes before it gives up; far more than any table
// with an acceptable entry needs.
constexpr int32_t kPickDraws = 1 << 16;

uint32_t record(uint32_t k) { return kRecords + kRecordSize * k; }
bool pairs(const uint8_t* rdram) { return (u16(rdram, st::kGameState) & 0x20) != 0; }
bool any_variant(const uint8_t* rdram) {
    return (u16(rdram, st::kGameState) & 0xF) == 1 || (u32(rdram, st::kGroupEditMode) & 0x80) != 0;
}

uint32_t call1(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* f, uint32_t vram, uint32_t a0, uint32_t a1 = 0) {
    args(ctx, a0, a1);
    GAME_CALL_TO_(vram, f);
    return U32(ctx->r2);
}

// The id and variant of entry k through the range-tested readers.
std::pair<uint32_t, uint32_t> id_and_variant(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    const uint32_t id = call1(rdram, ctx, func_8011DB60_ovl_c, 0x8011DB60, k);
    const uint32_t variant = call1(rdram, ctx, func_8011DB90, 0x8011DB90, k);
    return {id, variant & 3};
}

bool holds(const uint8_t* rdram, int16_t id, int32_t variant, bool any) {
    for (uint32_t k = 0; k < kRecordCount; ++k) {
        if (s16(rdram, record(k)) == id && (any || u8(rdram, record(k) + 2) == uint32_t(variant))) return true;
    }
    return false;
}

// The random pick's tests of entry index i: the id and its group, or g = -1.
std::pair<uint32_t, int32_t> candidate(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    const uint32_t id = call1(rdram, ctx, func_8000A270, 0x8000A270, uint32_t(i));
    if (int32_t(id) <= 0) return {id, -1};
    const int32_t g = int32_t(call1(rdram, ctx, func_8000A178, 0x8000A178, id));
    if (g >= kGroups) return {id, -1};
    if (call1(rdram, ctx, func_8014D0E0, 0x8014D0E0, uint32_t(g)) == 0) return {id, -1};
    if (call1(rdram, ctx, func_8014D030, 0x8014D030, id) == 0) return {id, -1};
    if (int32_t(call1(rdram, ctx, func_8011D4E0, 0x8011D4E0, id)) == -1) return {id, -1};
    if (call1(rdram, ctx, func_8014CFF0, 0x8014CFF0, id) == 0) return {id, -1};
    return {id, g};
}

} // namespace

// ---- writers and readers --------------------------------------------------------------------

// a0 k, a1 id, a2 variant.
GAME_FUNC(ovl_c, 8011D958, 0x28) {
    const uint32_t e = record(U32(ctx->r4));
    put16(rdram, e, uint16_t(U32(ctx->r5)));
    put8(rdram, e + 2, uint8_t(U32(ctx->r6)));
}
GAME_FUNC(ovl_c, 8011D9B4, 0x28) {
    const uint32_t e = record(U32(ctx->r4));
    put16(rdram, e, uint16_t(U32(ctx->r5)));
    put8(rdram, e + 2, uint8_t(U32(ctx->r6)));
}
// a0 k, a1 id, a2 variant, a3 controller byte.
GAME_FUNC_IN(ovl_c, 8011D980, 0x34) {
    const uint32_t e = record(U32(ctx->r4));
    put16(rdram, e, uint16_t(U32(ctx->r5)));
    put8(rdram, e + 2, uint8_t(U32(ctx->r6)));
    put8(rdram, e + 3, uint8_t(U32(ctx->r7)));
}
// a0 k: v0 = its id, 0 past the table.
GAME_FUNC_IN(ovl_c, 8011DB60, 0x30) {
    const uint32_t k = U32(ctx->r4);
    ctx->r2 = S32(k >= kRecordCount ? 0 : int32_t(s16(rdram, record(k))));
}
// a0 k: v0 = its variant byte, 0 past the table.
GAME_FUNC(ovl_c, 8011DB90, 0x30) {
    const uint32_t k = U32(ctx->r4);
    ctx->r2 = S32(k >= kRecordCount ? 0 : u8(rdram, record(k) + 2));
}
// a0 k: v0 = its controller byte.
GAME_FUNC(ovl_c, 8011DA54, 0x1C) { ctx->r2 = S32(u8(rdram, record(U32(ctx->r4)) + 3)); }
// a0 k: the controller byte of entry k, or of entry 2k with pairs.
GAME_FUNC_IN(ovl_c, 8011DA70, 0x38) {
    const uint32_t k = U32(ctx->r4);
    ctx->r2 = S32(u8(rdram, record(pairs(rdram) ? 2 * k : k) + 3));
}
// v0 = the number of entries whose id is above 0.
GAME_FUNC(ovl_c, 8011D920, 0x38) {
    int32_t n = 0;
    for (uint32_t k = 0; k < kRecordCount; ++k) n += s16(rdram, record(k)) > 0;
    ctx->r2 = S32(n);
}
// a0 a settings record: back to its defaults.
GAME_FUNC(ovl_c, 8011BB60, 0x2C) {
    const uint32_t at = U32(ctx->r4);
    for (uint32_t i = 0; i < 8; ++i) put8(rdram, at + i, kSettings[i]);
}
// Every entry empty with default settings; no records counted, no stage.
GAME_FUNC(ovl_c, 8011BB8C, 0x8C) {
    const Saved fr = enter(rdram, ctx, 32);
    for (uint32_t k = 0; k < kRecordCount; ++k) {
        args(ctx, k, 0xFFFFFFFF, 0xFFFFFFFF);
        GAME_CALL(8011D958);
        args(ctx, record(k) + 4);
        GAME_CALL(8011BB60);
    }
    put32(rdram, st::kRecordCount, 0);
    put32(rdram, st::kPickStage, 0);
    leave(rdram, ctx, fr);
}
// a0 i, a1 j: entries i and j exchanged (pairs i and j with pairs).
GAME_FUNC(ovl_c, 8011E1B4, 0x108) {
    const uint32_t i = U32(ctx->r4), j = U32(ctx->r5);
    const Saved fr = enter(rdram, ctx, 40);
    const uint32_t buffer = fr.sp + 0x18;
    const auto swap = [&](uint32_t a, uint32_t b) {
        for (const auto& [from, to] : {std::pair{record(a), buffer}, std::pair{record(b), record(a)},
                                       std::pair{buffer, record(b)}}) {
            args(ctx, from, to, kRecordSize);
            GAME_CALL(80032220);
        }
    };
    if (pairs(rdram)) {
        swap(2 * i, 2 * j);
        swap(2 * i + 1, 2 * j + 1);
    } else {
        swap(i, j);
    }
    leave(rdram, ctx, fr);
}

// ---- property look-ups --------------------------------------------------------------------------

// a0 k: the entry record's first property for entry k's id and variant.
GAME_FUNC(ovl_c, 8011D9DC, 0x3C) {
    const Saved fr = enter(rdram, ctx, 24);
    const auto [id, variant] = id_and_variant(rdram, ctx, U32(ctx->r4));
    args(ctx, id, variant);
    GAME_CALL(80009A7C);
    leave(rdram, ctx, fr);
}
GAME_DECL_IN(8011DA24, ovl_c);
// a0 k: the second property.
GAME_FUNC(ovl_c, 8011DA18, 0x3C) {
    push_frame(ctx, rf::kSize);
    put32(rdram, sp(ctx) + rf::kRa, U32(ctx->r31));
    GAME_TAIL_CALL_IN(8011DA24, ovl_c);
}
// The same after the frame set-up (the fan edition's far code enters here
// with the 24-byte frame made); releases the frame.
GAME_FUNC_IN(ovl_c, 8011DA24, 0x30) {
    const auto [id, variant] = id_and_variant(rdram, ctx, U32(ctx->r4));
    args(ctx, id, variant);
    GAME_CALL(80009B10);
    ctx->r31 = S32(u32(rdram, sp(ctx) + rf::kRa));
    pop_frame(ctx, rf::kSize);
}
// a0 k: the first property of entry k, or with pairs the two entries' second
// properties combined.
GAME_FUNC_IN(ovl_c, 8011DAA8, 0xB8) {
    const uint32_t k = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 32);
    if (!pairs(rdram)) {
        const auto [id, variant] = id_and_variant(rdram, ctx, k);
        args(ctx, id, variant);
        GAME_CALL(80009A7C);
    } else {
        const auto [id0, variant0] = id_and_variant(rdram, ctx, 2 * k);
        const uint32_t first = call1(rdram, ctx, func_80009B10, 0x80009B10, id0, variant0);
        put32(rdram, fr.sp + 0x18, first);
        const auto [id1, variant1] = id_and_variant(rdram, ctx, 2 * k + 1);
        const uint32_t second = call1(rdram, ctx, func_80009B10, 0x80009B10, id1, variant1);
        args(ctx, u32(rdram, fr.sp + 0x18), second);
        GAME_CALL(801265B0);
    }
    leave(rdram, ctx, fr);
}

// ---- variants -------------------------------------------------------------------------------------

// a0 id: -1 when it holds every variant (any entry with it, in any-variant
// mode), else the number of leading variants it holds.
GAME_FUNC(ovl_c, 8011D4E0, 0xA8) {
    const int16_t id = int16_t(U32(ctx->r4));
    if (any_variant(rdram)) {
        ctx->r2 = S32(holds(rdram, id, 0, true) ? -1 : 0);
        return;
    }
    for (int32_t n = 0; n < 4; ++n) {
        if (!holds(rdram, id, n, false)) {
            ctx->r2 = S32(n);
            return;
        }
    }
    ctx->r2 = S32(-1);
}

// a0 id, a1 current variant, a2 step: the next variant in the step's
// direction that the id does not hold yet; a1 when none is free.
GAME_FUNC(ovl_c, 8011D588, 0x158) {
    const int16_t id = int16_t(U32(ctx->r4));
    const int32_t cur = int32_t(U32(ctx->r5)), step = int32_t(U32(ctx->r6));
    const bool any = any_variant(rdram);
    const Saved fr = enter(rdram, ctx, 32);
    args(ctx, uint32_t(id));
    GAME_CALL(8011D4E0);
    int32_t result = cur;
    if (int32_t(U32(ctx->r2)) != -1) {
        const auto wrap = [](int32_t v) { return v >= 4 ? 0 : v < 0 ? 3 : v; };
        for (int32_t v = wrap(cur + step); v != cur; v = wrap(v + step)) {
            if (!holds(rdram, id, v, any)) {
                result = v;
                break;
            }
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(result);
}

// A random entry of a group that offers a pick, made the current group's
// roster cursor. When no entry index 0-98 passes the tests nothing is drawn
// and nothing changes (the console would draw for ever).
GAME_FUNC(ovl_c, 8011D6E0, 0x1E4) {
    const Saved fr = enter(rdram, ctx, 40);
    bool any = false;
    for (int32_t i = 0; i < kPickRange && !any; ++i) any = candidate(rdram, ctx, i).second >= 0;
    int32_t g = -1;
    uint32_t id = 0;
    for (int32_t n = 0; any && g < 0 && n < kPickDraws; ++n) {
        GAME_CALL(80032050);
        const int32_t i = int32_t(U32(ctx->r2)) % kPickRange;
        std::tie(id, g) = candidate(rdram, ctx, i);
    }
    if (g >= 0) {
        const uint32_t p = call1(rdram, ctx, func_8014D1E4, 0x8014D1E4, uint32_t(g), id);
        put16(rdram, st::kRosterCursor, uint16_t(p));
        const int32_t c = s16(rdram, st::kPanelId);
        const uint32_t r = st::kPanels + uint32_t(int32_t(st::kPanelSize) * c);
        if (g == s16(rdram, st::kCurrentGroup)) {
            put16(rdram, r + st::panel_field::kCurrent, uint16_t(p));
        } else {
            put16(rdram, r + st::panel_field::kSlide, 0);
            put16(rdram, st::panel(c == 19 ? 20 : 19) + st::panel_field::kLogic, 0);
            put16(rdram, r + st::panel_field::kCurrent, 9);
        }
        put32(rdram, kPaging, 0);
        put16(rdram, st::kCurrentGroup, uint16_t(g));
    }
    leave(rdram, ctx, fr);
}

// ---- eligibility -----------------------------------------------------------------------------------

// a0 id: -1 when it may be chosen (registered, and open if on the unlock
// list), else 0.
GAME_FUNC(ovl_c, 8014D030, 0x4C) {
    const uint32_t id = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 24);
    int32_t result = 0;
    if (call1(rdram, ctx, func_8000A2B0, 0x8000A2B0, id) != 0) {
        const uint32_t k = call1(rdram, ctx, func_8000A3AC, 0x8000A3AC, id);
        result = k == 0 || call1(rdram, ctx, func_800F4668, 0x800F4668, k - 1) != 0 ? -1 : 0;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(result);
}

// a0 id: -1 in group-edit mode 4, else 1 unless the id is of the 0xCxx kind.
GAME_FUNC(ovl_c, 8014CFB8, 0x38) {
    const uint32_t id = U32(ctx->r4);
    ctx->r2 = s32(rdram, st::kGroupEditMode) == 4 ? S32(-1) : S32((id & 0xF00) != 0xC00 ? 1 : 0);
}

// a0 id: always -1 (mode 1 still asks the entry service, whose answer is
// not used).
GAME_FUNC(ovl_c, 8014CFF0, 0x40) {
    if (s32(rdram, st::kGroupEditMode) == 1) {
        const Saved fr = enter(rdram, ctx, 24);
        GAME_CALL(8000A524);
        leave(rdram, ctx, fr);
    }
    ctx->r2 = S32(-1);
}

// v0 = the number of entries on the unlock list that are open.
GAME_FUNC(ovl_c, 8014D07C, 0x64) {
    const Saved fr = enter(rdram, ctx, 32);
    int32_t n = 0;
    for (uint32_t i = 1; i < uint32_t(kPickRange); ++i) {
        const uint32_t id = call1(rdram, ctx, func_8000A270, 0x8000A270, i);
        const uint32_t k = call1(rdram, ctx, func_8000A3AC, 0x8000A3AC, id);
        if (k != 0 && call1(rdram, ctx, func_800F4668, 0x800F4668, k - 1) != 0) ++n;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(n);
}

// a0 group: -1 when one of its selectable members still has a free variant
// (or, in group-edit mode 130, when it has a free place), else 0.
GAME_FUNC(ovl_c, 8014D0E0, 0x104) {
    const uint32_t g = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 32);
    const uint32_t count = u16(rdram, st::kGroupTable + st::kGroupSize * g + 0x20);
    int32_t result = 0;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        const uint32_t id = call1(rdram, ctx, func_8000A2FC, 0x8000A2FC, g, i);
        if (!selectable_entry(rdram, ctx, id)) continue;
        if (int32_t(call1(rdram, ctx, func_8011D4E0, 0x8011D4E0, id)) >= 0) result = -1;
    }
    if (result == 0 && s32(rdram, st::kGroupEditMode) == 130 && count < 8) result = -1;
    leave(rdram, ctx, fr);
    ctx->r2 = S32(result);
}

// a0 group, a1 id: the id's rank among the group's selectable members, 0
// when it is not one of them.
GAME_FUNC(ovl_c, 8014D1E4, 0xD0) {
    const uint32_t g = U32(ctx->r4), id = U32(ctx->r5);
    const Saved fr = enter(rdram, ctx, 32);
    const uint32_t count = u16(rdram, st::kGroupTable + st::kGroupSize * g + 0x20);
    int32_t rank = 0, result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t member = call1(rdram, ctx, func_8000A2FC, 0x8000A2FC, g, i);
        if (!selectable_entry(rdram, ctx, member)) continue;
        if (uint16_t(member) == uint16_t(id)) {
            result = rank;
            break;
        }
        ++rank;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(result);
}
