// Pre-match scene logic (ovl_c): the entry publication into the front-end
// flow's four display slots (from arguments, from the record table, from
// the participant table), and the participant table set-up for the next
// match with the pair form's resume points that the fan edition enters.
#include <cstdio>

#include "prematch_calls.hpp"

using namespace game_code::prematch::logic;

GAME_DECL(8000A2B0);
GAME_DECL(800E9C74);

namespace {

constexpr uint32_t kPublished = 0x80119118; // entry ids of the four display slots
constexpr uint32_t kPublishedFlags = 0x801192A0;
constexpr uint32_t kPreviewSlot = 0x801181B8;
constexpr uint32_t kChooser = 0x800F7A14; // redirected by the fan edition: by address
constexpr uint32_t kRecords = 0x800A4184;  // 12 bytes: +0 id, +2 variant, +3 controller
constexpr uint32_t kRecordCount = 50;
constexpr uint32_t kLevelOption = 0x800A4051;
constexpr uint32_t kFrame = 0x28;

uint32_t record(uint32_t k) { return kRecords + 12 * k; }

// Publishes id with flags into display slot n when the step has reached 6
// and publication is on; v0 = the step to go on with.
void publish(uint8_t* rdram, zarnet_context* ctx, uint32_t n, uint32_t id, uint32_t flags, int32_t step) {
    const int32_t mode = s32(rdram, st::kPublication);
    if (step < 6 || mode == -1) {
        ctx->r2 = S32(step);
        return;
    }
    const Saved fr = enter(rdram, ctx, kFrame);
    if (mode == -2 && n == u32(rdram, kPreviewSlot)) {
        const uint32_t index = uint32_t(PM_CALL(8000A2B0, id));
        put32(rdram, fr.sp + 16, 0);
        PM_CALL(800E9C74, ((flags & 3) << 16) | index | 0x3100);
    }
    if ((flags & 0x1F00) == 0x1F00) {
        args(ctx, id, flags & 3, u32(rdram, st::kSelection), 6);
        LOOKUP_FUNC(int32_t(kChooser))(rdram, ctx);
        flags = (flags & ~0x1F00u) | (((U32(ctx->r2) << 8) + 0x100) & 0x1F00);
    }
    leave(rdram, ctx, fr);
    static bool reported = false;
    if (n < 4) {
        put32(rdram, kPublished + 4 * n, id);
        put32(rdram, kPublishedFlags + 4 * n, flags);
    } else if (!reported) {
        // The console wrote past the four slots into the flow's other words.
        reported = true;
        std::fprintf(stderr, "[gorm64vx] The pre-match scene published into display slot %d, which does not exist\n",
                     int32_t(n));
    }
    ctx->r2 = 6;
}

// Byte +2 / +3 of record k, 0 beyond the table's 50 records.
uint32_t variant_of(const uint8_t* rdram, uint32_t k) { return k < kRecordCount ? u8(rdram, record(k) + 2) : 0; }
uint32_t controller_of(const uint8_t* rdram, uint32_t k) { return k < kRecordCount ? u8(rdram, record(k) + 3) : 0; }
uint32_t id_of(const uint8_t* rdram, uint32_t k) {
    return k < kRecordCount ? uint32_t(int32_t(s16(rdram, record(k)))) : 0;
}

void set_slot(uint8_t* rdram, uint32_t s, uint32_t id, uint32_t variant) {
    put32(rdram, st::kParticipants + 4 * s, id);
    put32(rdram, st::kCompanions + 4 * s, variant);
}

void slot_level(uint8_t* rdram) { put16(rdram, st::kSlotLevels, u8(rdram, kLevelOption)); }

// Pair form from step 3 on (slot 0 already stored): companion 0 and slot 1
// from records m and m + 1, controller 0 from record m.
void pair_rest(uint8_t* rdram, uint32_t m) {
    if (m < kRecordCount) {
        put32(rdram, st::kCompanions, variant_of(rdram, m));
        set_slot(rdram, 1, id_of(rdram, m + 1), variant_of(rdram, m + 1));
    } else {
        put32(rdram, st::kCompanions, 0);
        set_slot(rdram, 1, 0, 0);
    }
    put32(rdram, st::kControllers, controller_of(rdram, m));
    slot_level(rdram);
}

} // namespace

// ---- entry publication ---------------------------------------------------------------------

// a0 slot, a1 entry id, a2 flags, a3 step: v0 = the step or 6.
GAME_FUNC_IN(ovl_c, 8011DE94, 0xF8) {
    publish(rdram, ctx, U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), int32_t(U32(ctx->r7)));
}

// a0 slot, a1 record-table index, a2 extra flags, a3 step.
GAME_FUNC_IN(ovl_c, 8011DF8C, 0x118) {
    const uint32_t k = U32(ctx->r5);
    publish(rdram, ctx, U32(ctx->r4), uint32_t(int32_t(s16(rdram, record(k)))), u8(rdram, record(k) + 2) | U32(ctx->r6),
            int32_t(U32(ctx->r7)));
}

// a0 slot, a1 participant slot, a2 extra flags, a3 step.
GAME_FUNC(ovl_c, 8011E0A4, 0x110) {
    const uint32_t s = U32(ctx->r5);
    publish(rdram, ctx, U32(ctx->r4), u32(rdram, st::kParticipants + 4 * s),
            u32(rdram, st::kCompanions + 4 * s) | U32(ctx->r6), int32_t(U32(ctx->r7)));
}

// ---- participant table set-up --------------------------------------------------------------

// a0 = n: the front of the participant table for the next match from the
// record table (single and pair forms) or from its second half (next
// pairing). Slots 2 and 3 are left alone.
GAME_FUNC_IN(ovl_c, 80123680, 0xF0) {
    const uint32_t n = U32(ctx->r4);
    const uint16_t g = u16(rdram, st::kGameState);
    if ((g & 0x1000) && s16(rdram, st::kEntrantCount) == 2) {
        if (n != 0) {
            const uint32_t from = (g & 0x20) ? 2 : 1;
            set_slot(rdram, 0, u32(rdram, st::kParticipants + 4 * from), u32(rdram, st::kCompanions + 4 * from));
            if (g & 0x20) set_slot(rdram, 1, u32(rdram, st::kParticipants + 12), u32(rdram, st::kCompanions + 12));
            put32(rdram, st::kControllers, u32(rdram, st::kControllers + 4 * from));
        }
        slot_level(rdram);
        return;
    }
    if (!(g & 0x20)) {
        set_slot(rdram, 0, id_of(rdram, n), variant_of(rdram, n));
        put32(rdram, st::kControllers, controller_of(rdram, n));
        put32(rdram, st::kParticipants + 4, 0);
        slot_level(rdram);
        return;
    }
    const uint32_t m = 2 * n;
    put32(rdram, st::kParticipants, id_of(rdram, m));
    pair_rest(rdram, m);
}

// Pair form with v0 = 12 * the record whose id goes into slot 0; a0 = n.
GAME_FUNC_IN(ovl_c, 80123770, 0x8) {
    put32(rdram, st::kParticipants, uint32_t(int32_t(s16(rdram, kRecords + U32(ctx->r2)))));
    pair_rest(rdram, 2 * U32(ctx->r4));
}

// Pair form with at = 0x800A0000 + 12 * that record; a0 = n.
GAME_FUNC_IN(ovl_c, 80123778, 0xAC) {
    put32(rdram, st::kParticipants, uint32_t(int32_t(s16(rdram, U32(ctx->r1) + 0x4184))));
    pair_rest(rdram, 2 * U32(ctx->r4));
}

// Pair form's end with v0 = companion 1; a0 = n.
GAME_FUNC_IN(ovl_c, 80123824, 0xC4) {
    put32(rdram, st::kCompanions + 4, U32(ctx->r2));
    put32(rdram, st::kControllers, controller_of(rdram, 2 * U32(ctx->r4)));
    slot_level(rdram);
}
