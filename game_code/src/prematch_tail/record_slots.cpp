// Screen 29's command helper (ovl_c): rebuilds the front of the 50-entry
// record table from the five slot words, keeping a copy of the table for
// screen 28's undo, and locates the chosen entry in its group.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(8000A178);
GAME_DECL(8000A270);
GAME_DECL(8000A2B0);
GAME_DECL(8000A2FC);
GAME_DECL(8000A3AC);
GAME_DECL(800F4668);
GAME_DECL(80032220);

namespace {

constexpr uint32_t kSlots = 0x801181C8; // five halfwords
constexpr uint32_t kRecordIds = 0x800A4184, kRecordSize = 12;
constexpr uint32_t kTableCopy = 0x80176148, kTableBytes = 600;
constexpr uint32_t kEntryIndex = 0x8017838A; // s16
constexpr int32_t kScreen19 = 19;
constexpr uint32_t kFrame = 0x30;

// Whether entry id v is listed and, when it has a record slot, available.
bool usable(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    if (PM_CALL(8000A2B0, v) == 0) return false;
    const int32_t h = PM_CALL(8000A3AC, v);
    return h == 0 || PM_CALL(800F4668, uint32_t(h - 1)) != 0;
}

} // namespace

// a0 = the slot chosen; v0 = 19.
GAME_FUNC(ovl_c, 80165440, 0x258) {
    const uint32_t s = U32(ctx->r4);
    const Saved frame = enter(rdram, ctx, kFrame);
    const uint32_t v = u16(rdram, kSlots + 2 * s);
    const uint32_t e = usable(rdram, ctx, v) ? uint32_t(PM_CALL(8000A270, v)) : 0;
    PM_CALL(80032220, kRecordIds, kTableCopy, kTableBytes);
    const uint32_t current = kRecordIds + kRecordSize * uint32_t(int32_t(s16(rdram, kEntryIndex)));
    const uint16_t id = u16(rdram, current);
    const uint8_t variant = u8(rdram, current + 2);
    put16(rdram, kRecordIds, id);
    put8(rdram, kRecordIds + 2, variant);
    put32(rdram, st::kRecordCount, 1);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint16_t slot = u16(rdram, kSlots + 2 * i);
        if (i == s || slot == 0) continue;
        const uint32_t n = u32(rdram, st::kRecordCount);
        put8(rdram, kRecordIds + kRecordSize * n + 2, 0);
        put16(rdram, kRecordIds + kRecordSize * n, uint16_t(PM_CALL(8000A270, slot)));
        put32(rdram, st::kRecordCount, n + 1);
    }
    int32_t w = -1;
    if (e != 0) {
        const int32_t g = PM_CALL(8000A178, e);
        put16(rdram, st::kCurrentGroup, uint16_t(g));
        const int32_t members = s16(rdram, st::kGroupTable + st::kGroupSize * uint32_t(g) + 0x20);
        int32_t counted = 0;
        w = 0;
        for (int32_t d = 0; d < members; ++d) {
            const uint32_t m = uint32_t(PM_CALL(8000A2FC, uint32_t(g), uint32_t(d)));
            if (m == e) {
                w = counted;
                break;
            }
            if (usable(rdram, ctx, m)) ++counted;
        }
    } else {
        put16(rdram, st::kCurrentGroup, uint16_t(PM_CALL(8000A178, u16(rdram, kRecordIds))));
    }
    put16(rdram, st::kRosterCursor, uint16_t(w));
    put32(rdram, st::kGroupEditMode, 128);
    leave(rdram, ctx, frame);
    ctx->r2 = kScreen19;
}
