// Front-end overlay (ovl_a), the object slot refresh with its slot owners,
// and the kind lists of the pre-match scenes: list sizes, the filtered
// list of a kind, the reverse lookup of an availability number and the
// items of resource 106.
//
// The refresh runs one record's load over several calls: a request written
// into +616/+622 is latched into +612/+618, compared with what was loaded,
// and a load then counts +762 down from 3 with one step per call; the
// refresh lock lets only one record advance per frame.
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "pick_tables.hpp"

using namespace game_code::guest;
using game_code::pick::walk_stopped;
namespace owners_frame = game_code::ovl_a_frames::slot_owners;

GAME_DECL(8000ACB4); // a0 entry id, a1 variant: its secondary record
GAME_DECL(80009D50); // a0 entry id: appearance value
GAME_DECL(80014CE0); // a0 slot, a1 applied appearance table, a2 value
GAME_DECL(80014E4C); // a0 slot, a1 remaining count: one rebuild step
GAME_DECL(80014F24); // a0 slot, a1 byte for the per-part bytes
GAME_DECL(80018550); // a0 slot, a1 entry id shown
GAME_DECL(8001C240);
GAME_DECL(8001C248);
GAME_DECL(8001C250);
GAME_DECL(8001C284);
GAME_DECL(8001C2C8);
GAME_DECL(8001C2D0);
GAME_DECL(8001C2D8);
GAME_DECL(8001C2E0);
GAME_DECL(8001C2E8);
GAME_DECL(8001C2F0);
GAME_DECL(8001C2F8);
GAME_DECL(8001C300);
GAME_DECL(8001C308);
GAME_DECL(8001C310);
GAME_DECL(8001C33C);
GAME_DECL(8001C344);
GAME_DECL(8001C34C);
GAME_DECL(8001C354);
GAME_DECL(8001C35C);
GAME_DECL(8001C364);
GAME_DECL(8001C36C);
GAME_DECL(8001C374);
GAME_DECL(8001C770); // appearance builder: a0 21 appearance bytes, a1 table
GAME_DECL(80021D94); // a0 slot, a1 entry id, a2 -1, a3 0
GAME_DECL(80022450); // effect-slot routine: a0 effect slot, a1 owner, a2, a3
GAME_DECL(800F0C80); // resource cache lookup
GAME_DECL(800F4668); // availability test
GAME_DECL(800FCCAC);
GAME_DECL(800FDC04);
GAME_DECL(800FD680);
GAME_DECL(800FEC2C);

namespace {

// ---- object slot records ----

constexpr uint32_t kSlotBlock = 0x80118EA4;
constexpr uint32_t kRecordSize = 788;
constexpr uint32_t kRefreshLock = 0x80108FF8;
constexpr uint32_t kScreenMode = 0x80118AA0;
constexpr uint32_t kSlotOwnerTableWord = 0x80088FF8;
constexpr uint32_t kSlotOwnersHook = 0x80089030;
constexpr uint32_t kRebuildAppearance = 0x80123E80; // first scene's routine, by lookup

constexpr uint32_t kCurrentId = 612;
constexpr uint32_t kLoadedId = 614;
constexpr uint32_t kRequestedId = 616;
constexpr uint32_t kVariant = 618;
constexpr uint32_t kAppliedVariant = 620;
constexpr uint32_t kRequestedVariant = 622;
constexpr uint32_t kAppliedTable = 624;
constexpr uint32_t kCurrentTable = 686;
constexpr uint32_t kAppliedValue = 748;
constexpr uint32_t kCurrentValue = 750;
constexpr uint32_t kCountdown = 762;
constexpr uint32_t kState = 772;

// ---- slot owners ----

constexpr uint32_t kEffectSlots = 12;
constexpr uint32_t kFourthArguments = 0x80108FD8;
constexpr uint32_t kRowKind21 = 0x80108FDC;
constexpr uint32_t kRowKind22 = 0x80108FE0;
constexpr uint32_t kKindRecords = 0x80108C58; // 4-byte records, byte +2 the third argument

uint32_t record(const uint8_t* rdram, uint32_t r) { return u32(rdram, kSlotBlock) + kRecordSize * r; }

// Part 18's first byte is compared specially (any nonzero applied byte is
// a change) when `special18`; part 19 never counts.
bool appearance_changed(const uint8_t* rdram, uint32_t rec, bool special18) {
    for (uint32_t p = 0; p <= 18; ++p) {
        const uint32_t applied = rec + kAppliedTable + 3 * p, current = rec + kCurrentTable + 3 * p;
        if (p == 18 && special18) {
            if (u8(rdram, applied) != 0) return true;
        } else if (u8(rdram, current) != u8(rdram, applied)) {
            return true;
        }
        if (u8(rdram, current + 1) != u8(rdram, applied + 1) || u8(rdram, current + 2) != u8(rdram, applied + 2)) {
            return true;
        }
    }
    return u16(rdram, rec + kCurrentValue) != u16(rdram, rec + kAppliedValue);
}

void latch(uint8_t* rdram, uint32_t rec) {
    if (u16(rdram, rec + kCountdown) != 0) return;
    put16(rdram, rec + kCurrentId, u16(rdram, rec + kRequestedId));
    put16(rdram, rec + kVariant, u16(rdram, rec + kRequestedVariant));
}

// ---- kind lists ----

constexpr uint32_t kKindLockList = 0x80109610; // {byte number, byte kind, s16 item}
constexpr uint32_t kDescriptors = 0x8016F6F4;  // 10 bytes per kind
constexpr uint32_t kGroups = 0x8016F5AC;       // 8 bytes per group
constexpr uint32_t kKindListBuffer = 0x80118EC8;
constexpr uint32_t kKindListCapacity = 128;
constexpr uint32_t kFallbackItem = 0x8010C378;

// Selection bytes handed to the size routines.
constexpr uint32_t kB0 = 0x80118CB0, kB1 = 0x80118CB1, kB3 = 0x80118CB3;
constexpr uint32_t kC0 = 0x80118CBD, kC1 = 0x80118CBE, kC2 = 0x80118CBF;
constexpr uint32_t kKind4Byte = 0x8011915B;

bool available(uint8_t* rdram, zarnet_context* ctx, uint32_t number) {
    args(ctx, number);
    GAME_CALL(800F4668);
    return U32(ctx->r2) != 0;
}

// Item `item` of kind k passes when no kind lock record names it or its
// record's availability number passes the test.
bool unlocked(uint8_t* rdram, zarnet_context* ctx, uint32_t kind, int32_t item) {
    for (uint32_t i = 0;; ++i) {
        const uint32_t rec = kKindLockList + 4 * i;
        const int32_t listed = s16(rdram, rec + 2);
        if (listed < 0 || walk_stopped(i, kKindLockList)) return true;
        if (u8(rdram, rec + 1) == kind && listed == item) return available(rdram, ctx, u8(rdram, rec));
    }
}

} // namespace

// ==== Object slot refresh and slot owners =========================================================

// Refresh step of object slot record a0 (see above).
GAME_FUNC(ovl_a, 800FCE68, 0x370) {
    if (u32(rdram, kRefreshLock) != 0) return;
    const uint32_t r = U32(ctx->r4);
    const uint32_t rec = record(rdram, r);
    uint32_t countdown = u16(rdram, rec + kCountdown);
    if (countdown != 0) {
        put32(rdram, kRefreshLock, 1);
        --countdown;
        put16(rdram, rec + kCountdown, uint16_t(countdown));
        if (countdown == 2) {
            args(ctx, rec, 2);
            GAME_CALL(800FEC2C);
        } else {
            args(ctx, r, countdown);
            GAME_CALL(80014E4C);
        }
        if (countdown != 0) return;
        put16(rdram, rec + kLoadedId, u16(rdram, rec + kCurrentId));
        latch(rdram, rec);
        return;
    }

    const int32_t mode = s32(rdram, kScreenMode);
    bool changed = false, keep18 = true;
    if (mode < -11) {
        keep18 = mode == -20 || mode == -19 || mode == -13;
        changed = appearance_changed(rdram, rec, !keep18);
    } else if (mode == -2 || mode == -1 || mode == -8 || mode == -7) {
        keep18 = false;
    }
    const uint32_t variant = u16(rdram, rec + kVariant) & 3;
    if (s16(rdram, rec + kLoadedId) == s16(rdram, rec + kCurrentId) &&
        variant == u16(rdram, rec + kAppliedVariant) && !changed) {
        latch(rdram, rec);
        return;
    }

    put16(rdram, rec + kLoadedId, 0xFFFF);
    put16(rdram, rec + kAppliedVariant, uint16_t(variant));
    const int32_t id = s16(rdram, rec + kCurrentId);
    if (id >= 0) {
        if (mode == -6) {
            args(ctx, rec);
            LOOKUP_FUNC(kRebuildAppearance)(rdram, ctx);
        } else if (mode >= -11) {
            args(ctx, uint32_t(id), variant);
            GAME_CALL(8000ACB4);
            args(ctx, U32(ctx->r2), rec + kCurrentTable);
            GAME_CALL(800FDC04);
            args(ctx, uint32_t(id));
            GAME_CALL(80009D50);
            put16(rdram, rec + kCurrentValue, uint16_t(U32(ctx->r2)));
        }
        for (uint32_t p = 0; p < 20; ++p) {
            const uint32_t applied = rec + kAppliedTable + 3 * p, current = rec + kCurrentTable + 3 * p;
            put8(rdram, applied, p == 18 && !keep18 ? 0 : u8(rdram, current));
            put8(rdram, applied + 1, u8(rdram, current + 1));
            put8(rdram, applied + 2, u8(rdram, current + 2));
        }
        put16(rdram, rec + kAppliedValue, u16(rdram, rec + kCurrentValue));
    }
    put32(rdram, rec + kState, 128);
    args(ctx, r, 128);
    GAME_CALL(80014F24);
    args(ctx, r, 0xFFFFFFFF);
    GAME_CALL(800FCCAC);
    if (id >= 0) {
        args(ctx, r, uint32_t(id), 0xFFFFFFFF, 0);
        GAME_CALL(80021D94);
        args(ctx, r, rec + kAppliedTable, u16(rdram, rec + kAppliedValue));
        GAME_CALL(80014CE0);
        args(ctx, r, uint32_t(id));
        GAME_CALL(80018550);
        put16(rdram, rec + kCountdown, 3);
    }
    latch(rdram, rec);
}

// Appearance table a1 from secondary record a0: the resident engine's
// builder on its 21 appearance bytes, then its byte +40 as part 19's first.
GAME_FUNC(ovl_a, 800FDC04, 0x3C) {
    const uint32_t secondary = U32(ctx->r4), table = U32(ctx->r5);
    args(ctx, secondary + 41, table);
    GAME_CALL(8001C770);
    put8(rdram, table + 57, u8(rdram, secondary + 40));
}

// Slot owners, a0 = owner, a1 = kind: the fan edition replaced the start
// with a jump through its hook word, whose routine opens the frame and
// resumes at func_800FCCC0.
GAME_FUNC(ovl_a, 800FCCAC, 0x14) { GAME_TAIL_LOOKUP(u32(rdram, kSlotOwnersHook)); }

// Body of the slot owners: s1 = kind, s2 = owner. A negative kind frees
// every effect slot of the owner; otherwise the kind's number of free
// effect slots is taken, lowest first, each handed to the effect-slot
// routine with the kind's parameters.
GAME_FUNC(ovl_a, 800FCCC0, 0x1A8) {
    const uint32_t frame = sp(ctx);
    put32(rdram, frame + owners_frame::kRa, U32(ctx->r31));
    put32(rdram, frame + owners_frame::kS0, U32(ctx->r16));
    const int32_t kind = int32_t(U32(ctx->r17));
    const uint32_t owner = U32(ctx->r18);
    const uint32_t table = u32(rdram, kSlotOwnerTableWord);
    const uint32_t owner_arg = uint32_t(int32_t(int16_t(owner)));
    if (kind < 0) {
        for (uint32_t j = 0; j < kEffectSlots; ++j) {
            if (u32(rdram, table + 4 * j) != owner) continue;
            put32(rdram, table + 4 * j, 0xFFFFFFFF);
            args(ctx, j, owner_arg, 0xFFFFFFFF, 0);
            GAME_CALL(80022450);
        }
    } else {
        uint32_t n = 1, row = 0, k = uint32_t(kind);
        if (k == 21 || k == 23) {
            n = 3;
            row = kRowKind21;
        } else if (k == 22 || k == 24) {
            n = 2;
            row = kRowKind22;
        } else if (k == 25) {
            k = 3;
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t j = 0;
            while (j < kEffectSlots && s32(rdram, table + 4 * j) >= 0) ++j;
            if (j == kEffectSlots) continue;
            put32(rdram, table + 4 * j, owner);
            const uint32_t p = row != 0 ? u8(rdram, row + i) : u8(rdram, kKindRecords + 4 * k + 2);
            args(ctx, j, owner_arg, p, u8(rdram, kFourthArguments + i));
            GAME_CALL(80022450);
        }
    }
    ctx->r16 = S32(u32(rdram, frame + owners_frame::kS0));
    ctx->r17 = S32(u32(rdram, frame + owners_frame::kS1));
    ctx->r18 = S32(u32(rdram, frame + owners_frame::kS2));
    ctx->r31 = S32(u32(rdram, frame + owners_frame::kRa));
    pop_frame(ctx, owners_frame::kSize);
}

// ==== Kind lists and list sizes ===================================================================

// v0 = the list size of kind a0 as a signed byte; 0 above 25.
GAME_FUNC(ovl_a, 800FD680, 0x274) {
    const uint32_t kind = U32(ctx->r4);
    const auto sb = [&](uint32_t a) { return uint32_t(int32_t(s8(rdram, a))); };
    const uint32_t b0 = sb(kB0), b1 = sb(kB1), b3 = sb(kB3), c0 = sb(kC0), c1 = sb(kC1), c2 = sb(kC2);
    int32_t size = 0;
    // The size routine's v0, low byte sign-extended.
#define LIST_SIZE(addr, ...)                                                                                   \
    do {                                                                                                       \
        args(ctx, __VA_ARGS__);                                                                                \
        GAME_CALL(addr);                                                                                       \
        size = int8_t(uint8_t(U32(ctx->r2)));                                                                  \
    } while (0)
    switch (kind) {
    case 0: LIST_SIZE(8001C240, 0); break;
    case 1: LIST_SIZE(8001C248, b0); break;
    case 2: LIST_SIZE(8001C2F0, 0); break;
    case 3: LIST_SIZE(8001C250, b0, b1); break;
    case 4: LIST_SIZE(8001C284, sb(kKind4Byte), b1); break;
    case 5: size = 7; break;
    case 6: LIST_SIZE(8001C2C8, b0, b1, b3); break;
    case 7: LIST_SIZE(8001C2D8, b0, b1, b3); break;
    case 8:
    case 9: LIST_SIZE(8001C2D0, b0, b1, b3); break;
    case 10:
    case 11: LIST_SIZE(8001C2E0, b0, b1, b3); break;
    case 12: LIST_SIZE(8001C2E8, b0, b1, b3); break;
    case 13: LIST_SIZE(8001C2F8, 0); break;
    case 14: LIST_SIZE(8001C300, c0); break;
    case 15: LIST_SIZE(8001C308, c0, c1); break;
    case 16: LIST_SIZE(8001C310, c0, c1, c2); break;
    case 17: LIST_SIZE(8001C33C, c0, c1); break;
    case 18: LIST_SIZE(8001C344, c0, c1); break;
    case 19: LIST_SIZE(8001C34C, c0, c1); break;
    case 20: LIST_SIZE(8001C354, 0); break;
    case 21: LIST_SIZE(8001C35C, 0); break;
    case 22: LIST_SIZE(8001C364, 0); break;
    case 23: LIST_SIZE(8001C36C, 0); break;
    case 24: LIST_SIZE(8001C374, 0); break;
    case 25: size = 12; break;
    default: break;
    }
#undef LIST_SIZE
    ctx->r2 = S32(uint32_t(size));
}

// Filtered list of kind a0 into the kind list buffer; a1 = the current
// item, or ~g to ask for group g. v0 = count | group << 8 | position << 16.
GAME_FUNC(ovl_a, 800FD8F4, 0x2C0) {
    const uint32_t kind = U32(ctx->r4);
    const int32_t wanted = int32_t(U32(ctx->r5));
    args(ctx, kind);
    GAME_CALL(800FD680);
    const int32_t size = int32_t(U32(ctx->r2));
    const uint32_t descriptor = kDescriptors + 10 * kind;
    const uint32_t first_group = u16(rdram, descriptor + 2);
    int32_t found = -1, group = 0;
    uint32_t count = 0;
    const auto append = [&](uint32_t item) {
        if (count < kKindListCapacity) put8(rdram, kKindListBuffer + count++, uint8_t(item));
    };
    const int32_t groups = s8(rdram, descriptor + 4);
    if (groups <= 0) {
        group = groups - 1;
    } else {
        for (int32_t f = 0;; ++f) {
            count = 0;
            const uint32_t g = kGroups + 8 * (first_group + uint32_t(f));
            if (u16(rdram, g + 6) != 0) {
                const uint32_t items = u32(rdram, g);
                for (uint32_t j = 0; j < u16(rdram, g + 6); ++j) {
                    const uint32_t item = u16(rdram, items + 6 * j);
                    if (int32_t(item) == wanted) found = int32_t(count);
                    if (int32_t(item) >= size || !unlocked(rdram, ctx, kind, int32_t(item))) continue;
                    append(item);
                }
            } else {
                found = wanted;
                for (int32_t item = 0; item < size; ++item) {
                    if (unlocked(rdram, ctx, kind, item)) append(uint32_t(item));
                }
            }
            if ((wanted < 0 && f == ~wanted) || found >= 0) {
                group = f;
                break;
            }
            const int32_t n = s8(rdram, descriptor + 4);
            if (f + 1 >= n) {
                group = n - 1;
                break;
            }
        }
    }
    const int32_t position = found >= 0 ? found : 0;
    for (uint32_t i = count; i < kKindListCapacity; ++i) put8(rdram, kKindListBuffer + i, 0);
    ctx->r2 = S32(count | (uint32_t(group) & 0xFF) << 8 | (uint32_t(position) & 0xFF) << 16);
}

// v0 = the item that availability number a1 unlocks in the kind whose tag
// is a0 (kind 21 with 0x100 added), 0 when none.
GAME_FUNC(ovl_a, 800FD5F0, 0x90) {
    const uint32_t tag = U32(ctx->r4) & 0xFF, number = U32(ctx->r5);
    ctx->r2 = 0;
    for (uint32_t i = 0;; ++i) {
        const uint32_t rec = kKindLockList + 4 * i;
        const int32_t item = s16(rdram, rec + 2);
        if (item < 0 || walk_stopped(i, kKindLockList)) return;
        if (u8(rdram, rec) != number) continue;
        const uint32_t kind = u8(rdram, rec + 1);
        if (u8(rdram, kDescriptors + 10 * kind + 8) != tag) continue;
        ctx->r2 = S32(uint32_t(item) | (kind == 21 ? 0x100u : 0u));
        return;
    }
}

// v0 = item a0 of resource 106, or the fallback while it is not loaded.
GAME_FUNC(ovl_a, 800FDBB4, 0x50) {
    const uint32_t n = U32(ctx->r4);
    args(ctx, 106, 0);
    GAME_CALL(800F0C80);
    const uint32_t r = U32(ctx->r2);
    ctx->r2 = S32(r == 0 ? kFallbackItem : r + u16(rdram, r + 2 * n));
}
