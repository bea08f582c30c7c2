// The fan edition's twelve extra attached object slots (far image, section
// hack_far): each can show one object attached to one of the four slot
// objects (one per participant). The attach routine replaces the whole of
// the main segment's func_80022450; three main-segment patches set the slots
// up, keep them on their parents and draw them; an ovl_a patch clears the
// owners when the participants' records are allocated; and when ovl_b sets
// a participant, every item whose current row names that participant's
// entry gives it one to three objects.
//
// Slot i owns one row in each table of entries 0-6: slot bytes (owner, its
// class byte), a 220-byte scene node, draw, resource, image and buffer
// records, and an owner word (-1 free).
#include "far_code.hpp"
#include "game_code/slot_layout.hpp"

GAME_DECL(80000898); // game heap allocation
GAME_DECL(80001800); // scene node set-up
GAME_DECL(8000186C); // draw-word lookup of a node
GAME_DECL(80002568); // scene-node walk step
GAME_DECL(8000D488); // resource file load
GAME_DECL(8000D584); // resource record release
GAME_DECL(8000D5FC); // texture-load list of an image record
GAME_DECL(8000DCA4); // resource buffers release
GAME_DECL(8000DD18); // draw record texture buffer
GAME_DECL(8000DE38); // draw node copy and attach
GAME_DECL(800106CC); // model entry into a node
GAME_DECL(800108E8); // buffer record reallocation
GAME_DECL(80010978); // buffer record clear
GAME_DECL(800140E4); // halfword of a participant slot
GAME_DECL(800216BC); // resume points of the object set's routines
GAME_DECL(80021CA0);
GAME_DECL(80022450); // the attach routine's main-segment entry
GAME_DECL(80022C7C);

// Fragments entered before their definition.
GAME_DECL(80383D88); GAME_DECL(80383F04); GAME_DECL(80384030); GAME_DECL(80384060);
GAME_DECL(80384070); GAME_DECL(8038409C); GAME_DECL(80384108); GAME_DECL(80384110);
GAME_DECL(80384118); GAME_DECL(80384120); GAME_DECL(8038416C); GAME_DECL(80384180);
GAME_DECL(80384184); GAME_DECL(80384198); GAME_DECL(803841A4); GAME_DECL(803841A8);
GAME_DECL(803841D4); GAME_DECL(8038421C); GAME_DECL(80384240); GAME_DECL(80384298);
GAME_DECL(803842A8); GAME_DECL(803842BC); GAME_DECL(803842E0); GAME_DECL(803842F0);
GAME_DECL(80384A20); GAME_DECL(80384A28); GAME_DECL(80384A58); GAME_DECL(80384A68);
GAME_DECL(80384A78); GAME_DECL(80384A88); GAME_DECL(80384A90); GAME_DECL(80384A9C);
GAME_DECL(80384AB4); GAME_DECL(80384AE4); GAME_DECL(80384AF4); GAME_DECL(80386168);
GAME_DECL(80386178);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;
namespace slots = game_code::slots;

namespace {

constexpr uint32_t kParentNodeOfPosition = 0x80047C94; // bytes
constexpr uint32_t kClassOfSlotValue = 0x80047C88;     // bytes
constexpr uint32_t kModelTable = 0x80087598;
constexpr uint32_t kSlotModelEntry = 0x8008739C;
constexpr uint32_t kParticipantRecords = 0x80118EA4;
constexpr uint32_t kParticipantRecordSize = 788;
constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kCurrentItem = 0x800A4AB0;
// ovl_a's byte tables: object kind by result byte (every fourth byte),
// preferred positions of the first three objects, the three kinds of result
// 21 and the two kinds of result 22.
constexpr uint32_t kKindOfResult = 0x80108C5A;
constexpr uint32_t kPreferredPositions = 0x80108FD8;
constexpr uint32_t kKindsOf21 = 0x80108FDC;
constexpr uint32_t kKindsOf22 = 0x80108FE0;
// The assignment's frame words: used positions (bits 0-2) and its kind list.
constexpr uint32_t kMask = 0x30, kList = 0x34;

uint32_t slot_bytes(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 0) + 2 * slot; }
uint32_t slot_node(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 1) + slots::kDrawNodeSize * slot; }
uint32_t draw_record(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 2) + 36 * slot; }
uint32_t resource_record(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 3) + 16 * slot; }
uint32_t image_record(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 4) + 20 * slot; }
uint32_t buffer_record(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 5) + 16 * slot; }
uint32_t owner_word(const uint8_t* rdram, uint32_t slot) { return hook_word(rdram, 6) + 4 * slot; }

// Bit 0x80 of a node's draw word (the word that node +0x14 points to) hides it.
void set_hidden(uint8_t* rdram, uint32_t node, bool hidden) {
    const uint32_t word = u32(rdram, node + 0x14);
    const uint32_t v = u32(rdram, word);
    put32(rdram, word, hidden ? (v | 0x80) : (v & ~0x80u));
}

} // namespace

// ---- attach (entry 14: the whole of func_80022450) -----------------------------------------
// a0 slot, a1 owner, a2 kind, a3 position. Slots above 11 are ignored; a
// slot's first use gets its texture and second buffers; then create or
// release (which releases for a kind above 21 or a position above 2).

GAME_FUNC(hack_far, 80384200, 0x1C) {
    if (r(ctx, A0) > 11) {
        GAME_TAIL_CALL(803842A8);
    }
    GAME_TAIL_CALL(8038421C);
}

GAME_FUNC(hack_far, 8038421C, 0x24) {
    if (r(ctx, A2) > 21 || r(ctx, A3) > 2 || u16(rdram, draw_record(rdram, r(ctx, A0))) != 0) {
        GAME_TAIL_CALL(80384298);
    }
    GAME_TAIL_CALL(80384240);
}

// First use: frame 40 with a0-a3 at +0x10 and ra at +0x20.
GAME_FUNC(hack_far, 80384240, 0x58) {
    push_frame(ctx, 40);
    save_words(rdram, ctx, 0x10, {A0, A1, A2, A3, RA});
    const uint32_t slot = r(ctx, A0);
    set(ctx, A0, draw_record(rdram, slot));
    GAME_CALL(8000DD18);
    args(ctx, buffer_record(rdram, u32(rdram, sp(ctx) + 0x10)), 64, 32);
    GAME_CALL(800108E8);
    load_words(rdram, ctx, 0x10, {A0, A1, A2, A3, RA});
    pop_frame(ctx, 40);
    FAR_JUMP_ENTRY(9);
}

GAME_FUNC(hack_far, 80384298, 0x10) { FAR_JUMP_ENTRY(9); }

GAME_FUNC(hack_far, 803842A8, 0x8) {}

// ---- create or release (entry 9) -----------------------------------------------------------
// Frame 64: s0-s7 at +0x18, s8 at +0x38, ra at +0x3C. s0 slot, s1 node, s2
// owner (-1 releases), s3 kind, s4 position, s5 class byte.

GAME_FUNC(hack_far, 80383CC0, 0xC8) {
    push_frame(ctx, 64);
    save_words(rdram, ctx, 0x18, {S0, S1, S2, S3, S4, S5, S6, S7, S8, RA});
    set(ctx, S0, uint32_t(int32_t(int16_t(r(ctx, A0)))));
    set(ctx, S1, slot_node(rdram, r(ctx, S0)));
    set(ctx, S2, r(ctx, A1));
    set(ctx, S3, r(ctx, A2));
    set(ctx, S4, r(ctx, A3));
    if ((r(ctx, A2) & 0xFFFE) > 21 || r(ctx, A3) > 2) set(ctx, S2, uint32_t(-1));
    if (int16_t(r(ctx, S2)) != -1) {
        GAME_TAIL_CALL(80383D88);
    }
    // Release: the node hidden and unparented, the slot free. Its resource
    // and image records stay until a later create frees them.
    set_hidden(rdram, r(ctx, S1), true);
    put32(rdram, r(ctx, S1), 0);
    put8(rdram, slot_bytes(rdram, r(ctx, S0)), 0xFF);
    GAME_TAIL_CALL(80383F04);
}

// Create: the node shown at -8.0, parented to the owner's slot-object node
// of the position; the owner's class byte picks the resource file, the kind
// the two image files.
GAME_FUNC(hack_far, 80383D88, 0x17C) {
    const uint32_t slot = r(ctx, S0);
    const uint32_t node = r(ctx, S1);
    const uint32_t owner = r(ctx, S2);
    set_hidden(rdram, node, false);
    putf(rdram, u32(rdram, node + 0x14) + 0x24, -8.0f);
    put32(rdram, node, slots::part_node(owner, u8(rdram, kParentNodeOfPosition + r(ctx, S4))));
    set(ctx, A0, owner);
    GAME_CALL(800140E4);
    set(ctx, S5, u8(rdram, kClassOfSlotValue + uint32_t(int32_t(int16_t(r(ctx, V0))))));
    set(ctx, A0, resource_record(rdram, slot));
    GAME_CALL(8000D584);
    set(ctx, A0, image_record(rdram, slot));
    GAME_CALL(8000DCA4);
    set(ctx, A0, buffer_record(rdram, slot));
    GAME_CALL(80010978);
    args(ctx, resource_record(rdram, slot), buffer_record(rdram, slot), 6726 + r(ctx, S5) + r(ctx, S4));
    GAME_CALL(8000D488);
    args(ctx, image_record(rdram, slot), 6745 + 2 * r(ctx, S3), 6744 + 2 * r(ctx, S3));
    GAME_CALL(8000D5FC);
    args(ctx, draw_record(rdram, slot), node, resource_record(rdram, slot), image_record(rdram, slot));
    GAME_CALL(8000DE38);
    put8(rdram, slot_bytes(rdram, slot), uint8_t(owner));
    put8(rdram, slot_bytes(rdram, slot) + 1, uint8_t(r(ctx, S5)));
    GAME_TAIL_CALL(80383F04);
}

GAME_FUNC(hack_far, 80383F04, 0x3C) {
    load_words(rdram, ctx, 0x18, {S0, S1, S2, S3, S4, S5, S6, S7, S8, RA});
    pop_frame(ctx, 64);
}

// ---- set up (entry 8, at the end of one branch of func_8002122C) --------------------------
// Each slot's node initialised at (f20, f20, f20) with the model entry every
// slot node gets, hidden and free; on at 0x800216BC with a1 = 24. The
// 24-byte frame holds the stack argument of the node set-up.
GAME_FUNC(hack_far, 80383C30, 0x90) {
    const uint32_t f20 = ctx->f20.u32l;
    push_frame(ctx, 24);
    for (uint32_t slot = 0; slot < kExtraSlotCount; ++slot) {
        const uint32_t node = slot_node(rdram, slot);
        args(ctx, node, 3, f20, f20);
        put32(rdram, sp(ctx) + 0x10, f20);
        GAME_CALL(80001800);
        args(ctx, node, kModelTable, u32(rdram, kSlotModelEntry), 0);
        GAME_CALL(800106CC);
        set(ctx, A0, node);
        GAME_CALL(8000186C);
        set_hidden(rdram, node, true);
        put8(rdram, slot_bytes(rdram, slot), 0xFF);
    }
    pop_frame(ctx, 24);
    set(ctx, A1, 24);
    GAME_TAIL_CALL(800216BC);
}

// ---- follow parents (entry 10, at the end of one branch of func_80022754) -----------------
// Every slot in use takes byte +0x18 of its owner's slot-object node of the
// owner's class and is walked; on at 0x80022C7C with s0 = 24.
GAME_FUNC(hack_far, 80383F40, 0xB0) {
    for (uint32_t slot = 0; slot < kExtraSlotCount; ++slot) {
        const uint32_t bytes = slot_bytes(rdram, slot);
        const uint8_t owner = u8(rdram, bytes);
        if (owner == 0xFF) continue;
        const uint32_t node = slot_node(rdram, slot);
        const uint32_t parent = slots::part_node(owner, u8(rdram, bytes + 1));
        put8(rdram, node + 0x18, u8(rdram, parent + 0x18));
        set(ctx, A0, node);
        GAME_CALL(80002568);
    }
    set(ctx, S0, 24);
    GAME_TAIL_CALL(80022C7C);
}

// ---- draw (entry 15, at the end of func_80021A74) ------------------------------------------
// Every slot whose texture buffer exists rebuilds its texture-load list; on
// at 0x80021CA0. Frame 24 keeps s0 (the slot) for the walk.

GAME_FUNC(hack_far, 803842B0, 0xC) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, S0));
    set(ctx, S0, 0);
    GAME_TAIL_CALL(803842BC);
}

GAME_FUNC(hack_far, 803842BC, 0x24) {
    if (u16(rdram, draw_record(rdram, r(ctx, S0))) != 0) {
        GAME_TAIL_CALL(803842E0);
    }
    GAME_TAIL_CALL(803842F0);
}

GAME_FUNC(hack_far, 803842E0, 0x10) {
    args(ctx, image_record(rdram, r(ctx, S0)), 6745, 6744);
    GAME_CALL(8000D5FC);
    GAME_TAIL_CALL(803842F0);
}

GAME_FUNC(hack_far, 803842F0, 0x20) {
    set(ctx, S0, r(ctx, S0) + 1);
    if (r(ctx, S0) < kExtraSlotCount) {
        GAME_TAIL_CALL(803842BC);
    }
    set(ctx, S0, u32(rdram, sp(ctx) + 0x10));
    pop_frame(ctx, 24);
    GAME_TAIL_CALL(80021CA0);
}

// ---- clear owners (entry 12: the whole of ovl_a's func_800FC3B0) --------------------------
// Every owner word free, then the four participant records' block from the
// heap; ovl_a goes on at 0x800FC3C4 with v0 = the block, a2 = 0 and this
// 24-byte frame (ra at +0x10), which it releases.

GAME_FUNC(hack_far, 80384010, 0x20) {
    for (uint32_t slot = 0; slot < kExtraSlotCount; ++slot) put32(rdram, owner_word(rdram, slot), uint32_t(-1));
    GAME_TAIL_CALL(80384030);
}

GAME_FUNC(hack_far, 80384030, 0x20) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, RA));
    set(ctx, A0, 4 * kParticipantRecordSize);
    GAME_CALL(80000898);
    set(ctx, A2, 0);
    GAME_TAIL_LOOKUP(0x800FC3C4);
}

// ---- ovl_a's func_800FCCAC (entry 20) ------------------------------------------------------
// a0 participant slot, a1. During a follow-up run the body runs (entry 11);
// otherwise the assignment's gate decides (entry 13).

GAME_FUNC(hack_far, 80386150, 0x18) {
    if (u32(rdram, hook_word(rdram, 19)) == 2) {
        GAME_TAIL_CALL(80386168);
    }
    GAME_TAIL_CALL(80386178);
}

GAME_FUNC(hack_far, 80386168, 0x10) { FAR_JUMP_ENTRY(11); }

GAME_FUNC(hack_far, 80386178, 0x18) { FAR_JUMP_ENTRY(13); }

// Entry 11: the prologue that the jump at func_800FCCAC displaced, then its body.
GAME_FUNC(hack_far, 80383FF0, 0x20) {
    push_frame(ctx, 0x40);
    put32(rdram, sp(ctx) + 0x1C, r(ctx, S1));
    put32(rdram, sp(ctx) + 0x20, r(ctx, S2));
    set(ctx, S1, r(ctx, A1));
    set(ctx, S2, r(ctx, A0));
    GAME_TAIL_LOOKUP(0x800FCCC0);
}

// ---- assignment (entry 13) -----------------------------------------------------------------
// Runs for the two ovl_b call sites only (return addresses 0x80123B00 and
// 0x80123E24), outside game states with bits 0x3000, for a current item
// other than 8-10 and a participant slot below 4; else the body alone.

GAME_FUNC(hack_far, 80384050, 0x10) {
    if (r(ctx, RA) == 0x80123B00 || r(ctx, RA) == 0x80123E24) {
        GAME_TAIL_CALL(80384060);
    }
    GAME_TAIL_CALL(803841D4);
}

GAME_FUNC(hack_far, 80384060, 0x10) {
    if (u16(rdram, kGameState) & 0x3000) {
        GAME_TAIL_CALL(803841D4);
    }
    GAME_TAIL_CALL(80384070);
}

GAME_FUNC(hack_far, 80384070, 0x2C) {
    if (u32(rdram, kCurrentItem) - 8 < 3 || r(ctx, A0) >= 4) {
        GAME_TAIL_CALL(803841D4);
    }
    GAME_TAIL_CALL(8038409C);
}

GAME_FUNC(hack_far, 803841D4, 0x2C) { FAR_JUMP_ENTRY(11); }

// Frame 64: s0-s7 at +0x10, the used-position mask at +0x30, the kind list at
// +0x34, ra at +0x38. s0 participant slot, s1 its entry id, s2 the next item
// id to visit (-1: the current item), s3 the item, s4 its result, s5 the next
// kind of the list, s6 kinds left, s7 the current item.

GAME_FUNC(hack_far, 8038409C, 0x6C) {
    push_frame(ctx, 64);
    save_words(rdram, ctx, 0x10, {S0, S1, S2, S3, S4, S5, S6, S7});
    put32(rdram, sp(ctx) + 0x38, r(ctx, RA));
    set(ctx, S0, r(ctx, A0));
    set(ctx, S7, u32(rdram, kCurrentItem));
    set(ctx, A1, uint32_t(-1));
    FAR_CALL_ENTRY(11);
    put32(rdram, sp(ctx) + kMask, 0);
    set(ctx, S1, u16(rdram, u32(rdram, kParticipantRecords) + kParticipantRecordSize * r(ctx, S0) + 0x264));
    set(ctx, S2, uint32_t(-1));
    GAME_TAIL_CALL(80384108);
}

// The current item first, then ids 0-30 without it.
GAME_FUNC(hack_far, 80384108, 0x8) {
    if (rs(ctx, S2) < 0) {
        GAME_TAIL_CALL(80384110);
    }
    GAME_TAIL_CALL(80384118);
}

GAME_FUNC(hack_far, 80384110, 0x8) {
    set(ctx, S3, r(ctx, S7));
    GAME_TAIL_CALL(80384120);
}

GAME_FUNC(hack_far, 80384118, 0x8) {
    set(ctx, S3, r(ctx, S2));
    if (r(ctx, S3) == r(ctx, S7)) {
        GAME_TAIL_CALL(80384AE4);
    }
    GAME_TAIL_CALL(80384120);
}

// The item's result for the participant's entry (any value); results above
// 22 (and -1) give nothing.
GAME_FUNC(hack_far, 80384120, 0x4C) {
    args(ctx, r(ctx, S1), uint32_t(-1), r(ctx, S3));
    GAME_CALL_LOOKUP(0x800F7A14);
    set(ctx, S4, r(ctx, V0));
    if (r(ctx, S4) > 22) {
        GAME_TAIL_CALL(80384AE4);
    }
    GAME_TAIL_CALL(8038416C);
}

// The kind list: three kinds for result 21 while no position is used, two for
// result 22 while at most one is, else the one kind of the result (of result
// 0 for 21 and 22).
GAME_FUNC(hack_far, 8038416C, 0x14) {
    if (r(ctx, S4) == 21 && u32(rdram, sp(ctx) + kMask) == 0) {
        GAME_TAIL_CALL(80384180);
    }
    GAME_TAIL_CALL(80384184);
}

GAME_FUNC(hack_far, 80384180, 0x4) {
    set(ctx, S5, kKindsOf21);
    set(ctx, S6, 3);
    GAME_TAIL_CALL(803841A8);
}

GAME_FUNC(hack_far, 80384184, 0x14) {
    const uint32_t mask = u32(rdram, sp(ctx) + kMask);
    if (r(ctx, S4) == 22 && (mask & (mask - 1)) == 0) {
        GAME_TAIL_CALL(80384198);
    }
    GAME_TAIL_CALL(803841A4);
}

GAME_FUNC(hack_far, 80384198, 0xC) {
    set(ctx, S5, kKindsOf22);
    set(ctx, S6, 2);
    GAME_TAIL_CALL(803841A8);
}

GAME_FUNC(hack_far, 803841A4, 0x4) {
    const uint32_t v = r(ctx, S4) >= 21 ? 0 : r(ctx, S4);
    set(ctx, S5, kKindOfResult + 4 * v);
    set(ctx, S6, 1);
    GAME_TAIL_CALL(803841A8);
}

GAME_FUNC(hack_far, 803841A8, 0x2C) {
    put32(rdram, sp(ctx) + kList, r(ctx, S5));
    GAME_TAIL_CALL(80384A20);
}

// Each kind of the list: its preferred position, else 2, 0, 1, whichever is
// free, and the first free slot; with no position or no slot left the
// assignment ends.
GAME_FUNC(hack_far, 80384A20, 0x8) {
    if (r(ctx, S6) == 0) {
        GAME_TAIL_CALL(80384AE4);
    }
    GAME_TAIL_CALL(80384A28);
}

GAME_FUNC(hack_far, 80384A28, 0x30) {
    const uint32_t n = r(ctx, S5) - u32(rdram, sp(ctx) + kList);
    set(ctx, T0, u8(rdram, kPreferredPositions + n));
    if ((u32(rdram, sp(ctx) + kMask) & (1u << (r(ctx, T0) & 31))) == 0) {
        GAME_TAIL_CALL(80384A88);
    }
    GAME_TAIL_CALL(80384A58);
}

GAME_FUNC(hack_far, 80384A58, 0x10) {
    set(ctx, T0, 2);
    if ((u32(rdram, sp(ctx) + kMask) & 4) == 0) {
        GAME_TAIL_CALL(80384A88);
    }
    GAME_TAIL_CALL(80384A68);
}

GAME_FUNC(hack_far, 80384A68, 0x10) {
    set(ctx, T0, 0);
    if ((u32(rdram, sp(ctx) + kMask) & 1) == 0) {
        GAME_TAIL_CALL(80384A88);
    }
    GAME_TAIL_CALL(80384A78);
}

GAME_FUNC(hack_far, 80384A78, 0x10) {
    set(ctx, T0, 1);
    if ((u32(rdram, sp(ctx) + kMask) & 2) == 0) {
        GAME_TAIL_CALL(80384A88);
    }
    GAME_TAIL_CALL(80384AF4);
}

GAME_FUNC(hack_far, 80384A88, 0x8) {
    set(ctx, T1, hook_word(rdram, 6));
    set(ctx, T2, 0);
    GAME_TAIL_CALL(80384A90);
}

GAME_FUNC(hack_far, 80384A90, 0xC) {
    if (s32(rdram, r(ctx, T1) + 4 * r(ctx, T2)) == -1) {
        GAME_TAIL_CALL(80384AB4);
    }
    GAME_TAIL_CALL(80384A9C);
}

GAME_FUNC(hack_far, 80384A9C, 0x18) {
    set(ctx, T2, r(ctx, T2) + 1);
    if (r(ctx, T2) < kExtraSlotCount) {
        GAME_TAIL_CALL(80384A90);
    }
    GAME_TAIL_CALL(80384AF4);
}

GAME_FUNC(hack_far, 80384AB4, 0x30) {
    put32(rdram, r(ctx, T1) + 4 * r(ctx, T2), r(ctx, S0));
    put32(rdram, sp(ctx) + kMask, u32(rdram, sp(ctx) + kMask) | (1u << (r(ctx, T0) & 31)));
    args(ctx, r(ctx, T2), r(ctx, S0), u8(rdram, r(ctx, S5)), r(ctx, T0));
    GAME_CALL(80022450);
    set(ctx, S5, r(ctx, S5) + 1);
    set(ctx, S6, r(ctx, S6) - 1);
    GAME_TAIL_CALL(80384A20);
}

// After an item: done once all three positions are used, else the next id.
GAME_FUNC(hack_far, 80384AE4, 0x10) {
    if (u32(rdram, sp(ctx) + kMask) == 7) {
        GAME_TAIL_CALL(80384AF4);
    }
    set(ctx, S2, r(ctx, S2) + 1);
    if (rs(ctx, S2) < 31) {
        GAME_TAIL_CALL(80384108);
    }
    GAME_TAIL_CALL(80384AF4);
}

GAME_FUNC(hack_far, 80384AF4, 0xC) {
    load_words(rdram, ctx, 0x10, {S0, S1, S2, S3, S4, S5, S6, S7});
    set(ctx, RA, u32(rdram, sp(ctx) + 0x38));
    pop_frame(ctx, 64);
}

// The tail of code that only a function inside the cycle tables leads to.
FAR_NEVER_RUN(803849F0, 0x30)
