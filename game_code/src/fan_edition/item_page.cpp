// The fan edition's item page of the pre-match menu (far image, section
// hack_far): the page model (mode, page of an item, page fill, icon writer,
// icon lookup, page builder) and the hooks that ovl_c and ovl_a reach while
// the page is on screen (wrappers of three ovl_c routines, the button fix-up,
// L/R paging, the page label and its text ids, the current icon lookups).
//
// Page block (entry 23): +0x00 page, +0x04 save status, +0x08 items on the
// page, +0x0C pages, +0x10 eight item ids (-1 empty), +0x30 eight mark
// values. Icons are the first eight 136-byte scene objects of the array at
// the word 0x8017714C; objects 8 and 9 are the page's two buttons.
#include "far_code.hpp"

GAME_DECL(80015DC0);  // sound effect
GAME_DECL(8003C5D0);  // hack_main text lookup
GAME_DECL(801593C4);  // ovl_c mark value of an item
GAME_DECL(80159688);  // ovl_c bodies after their displaced first instructions
GAME_DECL(80159884);
GAME_DECL(8015A3E8);
GAME_DECL(80166708);  // ovl_c resume points
GAME_DECL(801671BC);

// Fragments entered before their definition.
GAME_DECL(8038689C); GAME_DECL(803868AC); GAME_DECL(803868B0); GAME_DECL(803868BC);
GAME_DECL(803868C0); GAME_DECL(803868E0); GAME_DECL(803868F0); GAME_DECL(80386900);
GAME_DECL(80386908); GAME_DECL(80386910); GAME_DECL(8038691C); GAME_DECL(8038692C);
GAME_DECL(80386930); GAME_DECL(80386948); GAME_DECL(80386958); GAME_DECL(80386960);
GAME_DECL(8038697C); GAME_DECL(80386980); GAME_DECL(80386990); GAME_DECL(803869A0);
GAME_DECL(803869B0); GAME_DECL(803869CC); GAME_DECL(803869D8); GAME_DECL(803869E4);
GAME_DECL(80386A04); GAME_DECL(80386A10); GAME_DECL(80386A2C); GAME_DECL(80386A3C);
GAME_DECL(80386A40); GAME_DECL(80386A50); GAME_DECL(80386A58); GAME_DECL(80386A64);
GAME_DECL(80386A70); GAME_DECL(80387088); GAME_DECL(80387098); GAME_DECL(803870C0);
GAME_DECL(803870D0); GAME_DECL(803870E0); GAME_DECL(803870E4); GAME_DECL(803870F8);
GAME_DECL(80387100); GAME_DECL(8038710C); GAME_DECL(80387114); GAME_DECL(80387118);
GAME_DECL(80387128); GAME_DECL(80387134); GAME_DECL(803871A8); GAME_DECL(803871C0);
GAME_DECL(803871CC); GAME_DECL(803871E4); GAME_DECL(803871F4); GAME_DECL(80387258);
GAME_DECL(80387270); GAME_DECL(80387280); GAME_DECL(8038728C); GAME_DECL(8038729C);
GAME_DECL(80387338); GAME_DECL(8038734C); GAME_DECL(8038736C); GAME_DECL(80387378);
GAME_DECL(80387384); GAME_DECL(80387390); GAME_DECL(803873D0); GAME_DECL(803873DC);
GAME_DECL(803873F4); GAME_DECL(80387408); GAME_DECL(80387420); GAME_DECL(80387448);
GAME_DECL(8038744C); GAME_DECL(803874E4); GAME_DECL(803874FC); GAME_DECL(80387520);
GAME_DECL(80387530); GAME_DECL(80387538); GAME_DECL(80387548); GAME_DECL(80387574);
GAME_DECL(8038758C); GAME_DECL(803875A4); GAME_DECL(803875C4); GAME_DECL(803875F4);
GAME_DECL(80387608); GAME_DECL(80387618); GAME_DECL(80387630); GAME_DECL(8038763C);
GAME_DECL(80387650); GAME_DECL(8038765C); GAME_DECL(80387670); GAME_DECL(8038768C);
GAME_DECL(80387690); GAME_DECL(80387694); GAME_DECL(803876C8); GAME_DECL(803876E8);
GAME_DECL(80387798); GAME_DECL(803877A4); GAME_DECL(803877B0); GAME_DECL(803877F8);
GAME_DECL(803877FC); GAME_DECL(8038787C); GAME_DECL(80387880);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

constexpr uint32_t kGameState = 0x800A4160; // halfword: state nibble, bits 0x20 ...
constexpr uint32_t kScreen = 0x8003ED34;    // signed halfword
constexpr uint32_t kCurrentItem = 0x800A4AB0;
constexpr uint32_t kButtons = 0x80119286; // bit 0x20 L, 0x10 R
constexpr uint32_t kSceneObjects = 0x8017714C;
constexpr uint32_t kObjectSize = 136;
constexpr uint32_t kButton8Kind = 8 * kObjectSize + 0x60; // 0x4A0
constexpr uint32_t kButton9Kind = 9 * kObjectSize + 0x60; // 0x528
constexpr uint32_t kItemPageScreen = 9;

uint32_t page_block(const uint8_t* rdram) { return hook_word(rdram, 23); }
uint32_t scene_objects(const uint8_t* rdram) { return u32(rdram, kSceneObjects); }

} // namespace

// ---- mode (entry 39) ------------------------------------------------------------------

// 2 (all items) in state 9, else bit 0x20 of the game-state halfword.
GAME_FUNC(hack_far, 80387070, 0x18) {
    set(ctx, T0, u16(rdram, kGameState));
    if ((r(ctx, T0) & 0xF) == 9) {
        GAME_TAIL_CALL(80387098);
    }
    GAME_TAIL_CALL(80387088);
}

GAME_FUNC(hack_far, 80387088, 0x10) { set(ctx, V0, (r(ctx, T0) & 0x20) >> 5); }

GAME_FUNC(hack_far, 80387098, 0x18) { set(ctx, V0, 2); }

// ---- page of an item (entry 41): a0 mode, a1 item value (bit 7 ignored) ------------------
// The count of earlier items of the mode's list, eight to a page; 0 for an
// invalid id. t1 item index, t2 class bytes, t3 j, t4 count.

GAME_FUNC(hack_far, 803870B0, 0x10) {
    set(ctx, T0, r(ctx, A1) & 0x7F);
    if (r(ctx, T0) > 30) {
        GAME_TAIL_CALL(80387134);
    }
    GAME_TAIL_CALL(803870C0);
}

GAME_FUNC(hack_far, 803870C0, 0x10) {
    if (!valid_item_id(r(ctx, T0))) {
        GAME_TAIL_CALL(80387134);
    }
    GAME_TAIL_CALL(803870D0);
}

GAME_FUNC(hack_far, 803870D0, 0x10) {
    set(ctx, T1, r(ctx, T0));
    if (r(ctx, T0) >= 16) {
        GAME_TAIL_CALL(803870E0);
    }
    GAME_TAIL_CALL(803870E4);
}

GAME_FUNC(hack_far, 803870E0, 0x4) {
    set(ctx, T1, r(ctx, T0) - 8);
    GAME_TAIL_CALL(803870E4);
}

GAME_FUNC(hack_far, 803870E4, 0x14) {
    set(ctx, T2, hook_word(rdram, 40));
    set(ctx, T3, 0);
    set(ctx, T4, 0);
    GAME_TAIL_CALL(803870F8);
}

GAME_FUNC(hack_far, 803870F8, 0x8) {
    if (r(ctx, T3) < r(ctx, T1)) {
        GAME_TAIL_CALL(80387100);
    }
    GAME_TAIL_CALL(80387128);
}

GAME_FUNC(hack_far, 80387100, 0xC) {
    if (r(ctx, A0) == 2) {
        GAME_TAIL_CALL(80387114);
    }
    GAME_TAIL_CALL(8038710C);
}

GAME_FUNC(hack_far, 8038710C, 0x8) {
    if (u8(rdram, r(ctx, T2) + r(ctx, T3)) == r(ctx, A0)) {
        GAME_TAIL_CALL(80387114);
    }
    GAME_TAIL_CALL(80387118);
}

GAME_FUNC(hack_far, 80387114, 0x4) {
    set(ctx, T4, r(ctx, T4) + 1);
    GAME_TAIL_CALL(80387118);
}

GAME_FUNC(hack_far, 80387118, 0x10) {
    set(ctx, T3, r(ctx, T3) + 1);
    GAME_TAIL_CALL(803870F8);
}

GAME_FUNC(hack_far, 80387128, 0xC) { set(ctx, V0, r(ctx, T4) >> 3); }

GAME_FUNC(hack_far, 80387134, 0xC) { set(ctx, V0, 0); }

// ---- fill a page (entry 26): a0 mode, a1 page, a2 list of 8 words, a3 class bytes -------
// v0 = items written (-1 for a mode above 2), v1 = pages (3, or 1 in mode 1).
// t0 pages, t1 page, t2 item index, t3 matches seen, t4 written, t5 matches to
// skip, t6 item id.

GAME_FUNC(hack_far, 80386890, 0xC) {
    if (r(ctx, A0) > 2) {
        GAME_TAIL_CALL(80386960);
    }
    GAME_TAIL_CALL(8038689C);
}

GAME_FUNC(hack_far, 8038689C, 0x10) {
    set(ctx, T0, 3);
    if (r(ctx, A0) == 1) {
        GAME_TAIL_CALL(803868AC);
    }
    GAME_TAIL_CALL(803868B0);
}

GAME_FUNC(hack_far, 803868AC, 0x4) {
    set(ctx, T0, 1);
    GAME_TAIL_CALL(803868B0);
}

// A page number not below the page count shows page 0.
GAME_FUNC(hack_far, 803868B0, 0xC) {
    set(ctx, T1, r(ctx, A1));
    if (r(ctx, T1) >= r(ctx, T0)) {
        GAME_TAIL_CALL(803868BC);
    }
    GAME_TAIL_CALL(803868C0);
}

GAME_FUNC(hack_far, 803868BC, 0x4) {
    set(ctx, T1, 0);
    GAME_TAIL_CALL(803868C0);
}

GAME_FUNC(hack_far, 803868C0, 0x20) {
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, r(ctx, A2) + 4 * i, uint32_t(-1));
    set(ctx, T2, 0);
    set(ctx, T3, 0);
    set(ctx, T4, 0);
    set(ctx, T5, 8 * r(ctx, T1));
    GAME_TAIL_CALL(803868E0);
}

GAME_FUNC(hack_far, 803868E0, 0x10) {
    if (r(ctx, T2) >= kItemCount) {
        GAME_TAIL_CALL(80386948);
    }
    GAME_TAIL_CALL(803868F0);
}

GAME_FUNC(hack_far, 803868F0, 0x10) {
    if (r(ctx, A0) == 2) {
        GAME_TAIL_CALL(80386908);
    }
    GAME_TAIL_CALL(80386900);
}

GAME_FUNC(hack_far, 80386900, 0x8) {
    if (u8(rdram, r(ctx, A3) + r(ctx, T2)) == r(ctx, A0)) {
        GAME_TAIL_CALL(80386908);
    }
    GAME_TAIL_CALL(8038692C);
}

GAME_FUNC(hack_far, 80386908, 0x8) {
    if (r(ctx, T3) < r(ctx, T5)) {
        GAME_TAIL_CALL(80386910);
    }
    GAME_TAIL_CALL(8038691C);
}

GAME_FUNC(hack_far, 80386910, 0xC) {
    set(ctx, T3, r(ctx, T3) + 1);
    GAME_TAIL_CALL(8038692C);
}

GAME_FUNC(hack_far, 8038691C, 0x10) {
    set(ctx, T6, r(ctx, T2));
    if (r(ctx, T2) >= 8) {
        GAME_TAIL_CALL(80386958);
    }
    GAME_TAIL_CALL(80386930);
}

GAME_FUNC(hack_far, 8038692C, 0x4) {
    set(ctx, T2, r(ctx, T2) + 1);
    GAME_TAIL_CALL(803868E0);
}

GAME_FUNC(hack_far, 80386930, 0x18) {
    put32(rdram, r(ctx, A2) + 4 * r(ctx, T4), r(ctx, T6));
    set(ctx, T4, r(ctx, T4) + 1);
    if (r(ctx, T4) == 8) {
        GAME_TAIL_CALL(80386948);
    }
    GAME_TAIL_CALL(8038692C);
}

GAME_FUNC(hack_far, 80386948, 0x10) {
    set(ctx, V0, r(ctx, T4));
    set(ctx, V1, r(ctx, T0));
}

GAME_FUNC(hack_far, 80386958, 0x8) {
    set(ctx, T6, r(ctx, T2) + 8);
    GAME_TAIL_CALL(80386930);
}

GAME_FUNC(hack_far, 80386960, 0x10) { set(ctx, V0, uint32_t(-1)); }

// ---- write the icons (entry 27): a0 first icon, a1 ids, a2 count, a3 marks --------------
// A shown icon keeps flag bits 4-15 and gets bit 2 for a mark, kind 0x7800 +
// id and +0x62 = 0; any other icon gains the hidden bit 0 and kind 0xFFFF.
// t0 icon, t1 its object, t2 flags, t3 id; v0 = 1 (-1 for a count above 8).

GAME_FUNC(hack_far, 80386970, 0xC) {
    if (rs(ctx, A2) > 8) {
        GAME_TAIL_CALL(80386A10);
    }
    GAME_TAIL_CALL(8038697C);
}

GAME_FUNC(hack_far, 8038697C, 0x4) {
    set(ctx, T0, 0);
    GAME_TAIL_CALL(80386980);
}

GAME_FUNC(hack_far, 80386980, 0x10) {
    set(ctx, T1, r(ctx, A0) + kObjectSize * r(ctx, T0));
    set(ctx, T2, u16(rdram, r(ctx, T1) + 0x4A));
    if (rs(ctx, T0) < rs(ctx, A2)) {
        GAME_TAIL_CALL(80386990);
    }
    GAME_TAIL_CALL(803869E4);
}

GAME_FUNC(hack_far, 80386990, 0x10) {
    set(ctx, T3, u32(rdram, r(ctx, A1) + 4 * r(ctx, T0)));
    if (r(ctx, T3) > 30) {
        GAME_TAIL_CALL(803869E4);
    }
    GAME_TAIL_CALL(803869A0);
}

GAME_FUNC(hack_far, 803869A0, 0x10) {
    if (!valid_item_id(r(ctx, T3))) {
        GAME_TAIL_CALL(803869E4);
    }
    GAME_TAIL_CALL(803869B0);
}

GAME_FUNC(hack_far, 803869B0, 0x1C) {
    set(ctx, T2, r(ctx, T2) & 0xFFF0);
    if (u32(rdram, r(ctx, A3) + 4 * r(ctx, T0)) != 0) {
        GAME_TAIL_CALL(803869CC);
    }
    GAME_TAIL_CALL(803869D8);
}

GAME_FUNC(hack_far, 803869CC, 0xC) {
    set(ctx, T2, r(ctx, T2) | 4);
    GAME_TAIL_CALL(803869D8);
}

GAME_FUNC(hack_far, 803869D8, 0xC) {
    put16(rdram, r(ctx, T1) + 0x60, uint16_t(0x7800 | r(ctx, T3)));
    put16(rdram, r(ctx, T1) + 0x62, 0);
    GAME_TAIL_CALL(80386A04);
}

GAME_FUNC(hack_far, 803869E4, 0x20) {
    set(ctx, T2, r(ctx, T2) | 1);
    put16(rdram, r(ctx, T1) + 0x60, 0xFFFF);
    GAME_TAIL_CALL(80386A04);
}

GAME_FUNC(hack_far, 80386A04, 0xC) {
    put16(rdram, r(ctx, T1) + 0x4A, uint16_t(r(ctx, T2)));
    set(ctx, T0, r(ctx, T0) + 1);
    if (r(ctx, T0) < 8) {
        GAME_TAIL_CALL(80386980);
    }
    set(ctx, V0, 1);
}

GAME_FUNC(hack_far, 80386A10, 0x10) { set(ctx, V0, uint32_t(-1)); }

// ---- icon of an item (entry 28): a0 first icon, a1 item id -------------------------------
// The first icon whose kind's low seven bits are the id, or -1.

GAME_FUNC(hack_far, 80386A20, 0xC) {
    if (r(ctx, A1) > 30) {
        GAME_TAIL_CALL(80386A70);
    }
    GAME_TAIL_CALL(80386A2C);
}

GAME_FUNC(hack_far, 80386A2C, 0x10) {
    if (!valid_item_id(r(ctx, A1))) {
        GAME_TAIL_CALL(80386A70);
    }
    GAME_TAIL_CALL(80386A3C);
}

GAME_FUNC(hack_far, 80386A3C, 0x4) {
    set(ctx, T0, 0);
    set(ctx, T1, r(ctx, A0));
    GAME_TAIL_CALL(80386A40);
}

GAME_FUNC(hack_far, 80386A40, 0x10) {
    set(ctx, T2, u16(rdram, r(ctx, T1) + 0x60) & 0x7F);
    if (r(ctx, T2) == r(ctx, A1)) {
        GAME_TAIL_CALL(80386A50);
    }
    GAME_TAIL_CALL(80386A58);
}

GAME_FUNC(hack_far, 80386A50, 0x8) { set(ctx, V0, r(ctx, T0)); }

GAME_FUNC(hack_far, 80386A58, 0xC) {
    set(ctx, T0, r(ctx, T0) + 1);
    set(ctx, T1, r(ctx, T1) + kObjectSize);
    GAME_TAIL_CALL(80386A64);
}

GAME_FUNC(hack_far, 80386A64, 0xC) {
    if (r(ctx, T0) < 8) {
        GAME_TAIL_CALL(80386A40);
    }
    GAME_TAIL_CALL(80386A70);
}

GAME_FUNC(hack_far, 80386A70, 0x10) { set(ctx, V0, uint32_t(-1)); }

// ---- build the page (entry 42: the whole of ovl_c's func_80159550) -----------------------
// Frame 40: s0-s3 at +0x10, ra at +0x24. s0 page block, s1 icon, s3 mode.

GAME_FUNC(hack_far, 80387140, 0x68) {
    push_frame(ctx, 40);
    save_words(rdram, ctx, 0x10, {S0, S1, S2, S3});
    put32(rdram, sp(ctx) + 0x24, r(ctx, RA));
    set(ctx, S0, page_block(rdram));
    FAR_CALL_ENTRY(39);
    set(ctx, S3, r(ctx, V0));
    const uint32_t block = r(ctx, S0);
    args(ctx, r(ctx, S3), u32(rdram, block), block + 0x10, hook_word(rdram, 40));
    FAR_CALL_ENTRY(26);
    put32(rdram, block + 0x08, r(ctx, V0));
    put32(rdram, block + 0x0C, r(ctx, V1));
    set(ctx, S1, 0);
    GAME_TAIL_CALL(803871A8);
}

// Marks: 0, or the overlay's mark value for a shown item outside mode 2.
GAME_FUNC(hack_far, 803871A8, 0x18) {
    const uint32_t block = r(ctx, S0);
    put32(rdram, block + 0x30 + 4 * r(ctx, S1), 0);
    if (rs(ctx, S1) < s32(rdram, block + 0x08) && r(ctx, S3) != 2) {
        GAME_TAIL_CALL(803871C0);
    }
    GAME_TAIL_CALL(803871CC);
}

GAME_FUNC(hack_far, 803871C0, 0xC) {
    const uint32_t block = r(ctx, S0);
    args(ctx, u32(rdram, block + 0x10 + 4 * r(ctx, S1)), 0);
    GAME_CALL(801593C4);
    put32(rdram, block + 0x30 + 4 * r(ctx, S1), r(ctx, V0));
    GAME_TAIL_CALL(803871CC);
}

GAME_FUNC(hack_far, 803871CC, 0x18) {
    set(ctx, S1, r(ctx, S1) + 1);
    if (r(ctx, S1) < 8) {
        GAME_TAIL_CALL(803871A8);
    }
    GAME_TAIL_CALL(803871E4);
}

GAME_FUNC(hack_far, 803871E4, 0x10) {
    const uint32_t block = r(ctx, S0);
    args(ctx, scene_objects(rdram), block + 0x10, u32(rdram, block + 0x08), block + 0x30);
    GAME_TAIL_CALL(803871F4);
}

GAME_FUNC(hack_far, 803871F4, 0x4C) {
    FAR_CALL_ENTRY(27);
    load_words(rdram, ctx, 0x10, {S0, S1, S2, S3});
    set(ctx, RA, u32(rdram, sp(ctx) + 0x24));
    pop_frame(ctx, 40);
}

// ---- resume routines (entries 36-38) -------------------------------------------------------
// Each performs what the jump at the start of its ovl_c routine displaced and
// enters the body after it, which returns to whoever called the resume routine.

GAME_FUNC(hack_far, 80387010, 0x20) {
    push_frame(ctx, 0x20);
    put32(rdram, sp(ctx) + 0x10, r(ctx, S0));
    set(ctx, S0, scene_objects(rdram));
    GAME_TAIL_CALL(80159688);
}

GAME_FUNC(hack_far, 80387030, 0x20) {
    push_frame(ctx, 0x58);
    put32(rdram, sp(ctx) + 0x38, r(ctx, S2));
    set(ctx, S2, scene_objects(rdram));
    GAME_TAIL_CALL(80159884);
}

GAME_FUNC(hack_far, 80387050, 0x20) {
    push_frame(ctx, 0x28);
    put32(rdram, sp(ctx) + 0x1C, r(ctx, S3));
    set(ctx, S3, uint32_t(int32_t(s16(rdram, kScreen))));
    GAME_TAIL_CALL(8015A3E8);
}

// ---- page set-up wrapper (entry 44: the whole of ovl_c's func_80159678) -------------------
// a0 = item id (bit 7 set: keep the records). The page that holds the item
// becomes current, then the body and the button fix-up run. Frame 32: a0 at
// +0x10, the body's v0 at +0x14, ra at +0x18.
GAME_FUNC(hack_far, 803872B0, 0x80) {
    push_frame(ctx, 32);
    put32(rdram, sp(ctx) + 0x10, r(ctx, A0));
    put32(rdram, sp(ctx) + 0x18, r(ctx, RA));
    FAR_CALL_ENTRY(39);
    args(ctx, r(ctx, V0), u32(rdram, sp(ctx) + 0x10));
    FAR_CALL_ENTRY(41);
    put32(rdram, page_block(rdram), r(ctx, V0));
    set(ctx, A0, u32(rdram, sp(ctx) + 0x10));
    FAR_CALL_ENTRY(36);
    put32(rdram, sp(ctx) + 0x14, r(ctx, V0));
    FAR_CALL_ENTRY(43);
    set(ctx, V0, u32(rdram, sp(ctx) + 0x14));
    set(ctx, RA, u32(rdram, sp(ctx) + 0x18));
    pop_frame(ctx, 32);
}

// ---- entry 45: the whole of ovl_c's func_8015A3D8 ------------------------------------------
// a0 = 0 sets up the page with no item (a0 = -1); otherwise the body runs.
GAME_FUNC(hack_far, 80387330, 0x8) {
    if (r(ctx, A0) != 0) {
        GAME_TAIL_CALL(8038734C);
    }
    GAME_TAIL_CALL(80387338);
}

GAME_FUNC(hack_far, 80387338, 0x14) {
    set(ctx, A0, uint32_t(-1));
    FAR_JUMP_ENTRY(44);
}

GAME_FUNC(hack_far, 8038734C, 0x14) { FAR_JUMP_ENTRY(38); }

// ---- command wrapper (entry 46: the whole of ovl_c's func_80159874) -----------------------
// a0 = command: 1572 or 127 turn the page (v0 = 9), 14 gives 9, 1592 on the
// page's own button clears the current item (v0 = 512) and elsewhere acts as
// command 13; any other command runs the body and the button fix-up.

GAME_FUNC(hack_far, 80387360, 0xC) {
    if (r(ctx, A0) == 1572) {
        GAME_TAIL_CALL(80387420);
    }
    GAME_TAIL_CALL(8038736C);
}

GAME_FUNC(hack_far, 8038736C, 0xC) {
    if (r(ctx, A0) == 127) {
        GAME_TAIL_CALL(80387420);
    }
    GAME_TAIL_CALL(80387378);
}

GAME_FUNC(hack_far, 80387378, 0xC) {
    if (r(ctx, A0) == 14) {
        GAME_TAIL_CALL(803873D0);
    }
    GAME_TAIL_CALL(80387384);
}

GAME_FUNC(hack_far, 80387384, 0xC) {
    if (r(ctx, A0) == 1592) {
        GAME_TAIL_CALL(803873DC);
    }
    GAME_TAIL_CALL(80387390);
}

// Frame 24: ra at +0x10, the body's v0 at +0x14.
GAME_FUNC(hack_far, 80387390, 0x40) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, RA));
    FAR_CALL_ENTRY(37);
    put32(rdram, sp(ctx) + 0x14, r(ctx, V0));
    FAR_CALL_ENTRY(43);
    set(ctx, V0, u32(rdram, sp(ctx) + 0x14));
    set(ctx, RA, u32(rdram, sp(ctx) + 0x10));
    pop_frame(ctx, 24);
}

GAME_FUNC(hack_far, 803873D0, 0xC) { set(ctx, V0, 9); }

GAME_FUNC(hack_far, 803873DC, 0x18) {
    if (u16(rdram, scene_objects(rdram) + kButton8Kind) == 1592) {
        GAME_TAIL_CALL(80387408);
    }
    GAME_TAIL_CALL(803873F4);
}

GAME_FUNC(hack_far, 803873F4, 0x14) {
    set(ctx, A0, 13);
    FAR_JUMP_ENTRY(46);
}

GAME_FUNC(hack_far, 80387408, 0x18) {
    put32(rdram, kCurrentItem, uint32_t(-1));
    set(ctx, V0, 512);
}

// Next page (frame 24, ra at +0x10), wrapping after the last: the page is
// built and set up for its first item with the records kept.
GAME_FUNC(hack_far, 80387420, 0x28) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, RA));
    const uint32_t block = page_block(rdram);
    set(ctx, T1, u32(rdram, block) + 1);
    if (rs(ctx, T1) < s32(rdram, block + 0x0C)) {
        GAME_TAIL_CALL(8038744C);
    }
    GAME_TAIL_CALL(80387448);
}

namespace {

void show_page(uint8_t* rdram, zarnet_context* ctx, uint32_t page) {
    put32(rdram, page_block(rdram), page);
    FAR_CALL_ENTRY(42);
    set(ctx, A0, u32(rdram, page_block(rdram) + 0x10) | 0x80);
    FAR_CALL_ENTRY(44);
    set(ctx, RA, u32(rdram, sp(ctx) + 0x10));
    pop_frame(ctx, 24);
    set(ctx, V0, 9);
}

} // namespace

GAME_FUNC(hack_far, 80387448, 0x4) { show_page(rdram, ctx, 0); }

GAME_FUNC(hack_far, 8038744C, 0x54) { show_page(rdram, ctx, r(ctx, T1)); }

// ---- button fix-up (entry 43) --------------------------------------------------------------
// In state 9 only: button 8 of kind 1570 becomes 1592; of kind 1571 it
// becomes 1576 and button 9 becomes 1592.

GAME_FUNC(hack_far, 80387240, 0x18) {
    if ((u16(rdram, kGameState) & 0xF) != 9) {
        GAME_TAIL_CALL(8038729C);
    }
    GAME_TAIL_CALL(80387258);
}

GAME_FUNC(hack_far, 80387258, 0x18) {
    set(ctx, T1, scene_objects(rdram));
    set(ctx, T2, u16(rdram, r(ctx, T1) + kButton8Kind));
    if (r(ctx, T2) == 1570) {
        GAME_TAIL_CALL(80387270);
    }
    GAME_TAIL_CALL(80387280);
}

GAME_FUNC(hack_far, 80387270, 0x10) {
    put16(rdram, r(ctx, T1) + kButton8Kind, 1592);
    GAME_TAIL_CALL(8038729C);
}

GAME_FUNC(hack_far, 80387280, 0xC) {
    if (r(ctx, T2) == 1571) {
        GAME_TAIL_CALL(8038728C);
    }
    GAME_TAIL_CALL(8038729C);
}

GAME_FUNC(hack_far, 8038728C, 0x10) {
    put16(rdram, r(ctx, T1) + kButton8Kind, 1576);
    put16(rdram, r(ctx, T1) + kButton9Kind, 1592);
    GAME_TAIL_CALL(8038729C);
}

GAME_FUNC(hack_far, 8038729C, 0x14) {}

// ---- L/R paging (entry 51) -----------------------------------------------------------------
// On the item page (screen 9, bit 0x20 clear, state other than 9, button 8 of
// kind 1570 or 1571) L alone goes one page back and R alone one page on: L
// first steps the page on once (wrapping at 3), then both issue the next-page
// command; sound 1028. v0 = 1 when it paged, else 0.

GAME_FUNC(hack_far, 803875E0, 0x14) {
    if (s16(rdram, kScreen) != int16_t(kItemPageScreen)) {
        GAME_TAIL_CALL(803876C8);
    }
    GAME_TAIL_CALL(803875F4);
}

GAME_FUNC(hack_far, 803875F4, 0x14) {
    set(ctx, T0, u16(rdram, kGameState));
    if (r(ctx, T0) & 0x20) {
        GAME_TAIL_CALL(803876C8);
    }
    GAME_TAIL_CALL(80387608);
}

GAME_FUNC(hack_far, 80387608, 0x10) {
    if ((r(ctx, T0) & 0xF) == 9) {
        GAME_TAIL_CALL(803876C8);
    }
    GAME_TAIL_CALL(80387618);
}

GAME_FUNC(hack_far, 80387618, 0x18) {
    set(ctx, T2, u16(rdram, scene_objects(rdram) + kButton8Kind));
    if (r(ctx, T2) == 1570) {
        GAME_TAIL_CALL(8038763C);
    }
    GAME_TAIL_CALL(80387630);
}

GAME_FUNC(hack_far, 80387630, 0xC) {
    if (r(ctx, T2) != 1571) {
        GAME_TAIL_CALL(803876C8);
    }
    GAME_TAIL_CALL(8038763C);
}

GAME_FUNC(hack_far, 8038763C, 0x14) {
    set(ctx, T3, u16(rdram, kButtons) & 0x30);
    if (r(ctx, T3) == 0x20) {
        GAME_TAIL_CALL(80387670);
    }
    GAME_TAIL_CALL(80387650);
}

GAME_FUNC(hack_far, 80387650, 0xC) {
    if (r(ctx, T3) != 0x10) {
        GAME_TAIL_CALL(803876C8);
    }
    GAME_TAIL_CALL(8038765C);
}

GAME_FUNC(hack_far, 8038765C, 0x14) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, RA));
    GAME_TAIL_CALL(80387694);
}

GAME_FUNC(hack_far, 80387670, 0x1C) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, RA));
    set(ctx, T5, u32(rdram, page_block(rdram)) + 1);
    if (rs(ctx, T5) < 3) {
        GAME_TAIL_CALL(8038768C);
    }
    GAME_TAIL_CALL(80387690);
}

GAME_FUNC(hack_far, 8038768C, 0x4) {
    put32(rdram, page_block(rdram), r(ctx, T5));
    GAME_TAIL_CALL(80387694);
}

GAME_FUNC(hack_far, 80387690, 0x4) {
    put32(rdram, page_block(rdram), 0);
    GAME_TAIL_CALL(80387694);
}

GAME_FUNC(hack_far, 80387694, 0x34) {
    set(ctx, A0, 1572);
    FAR_CALL_ENTRY(46);
    set(ctx, A0, 1028);
    GAME_CALL(80015DC0);
    set(ctx, RA, u32(rdram, sp(ctx) + 0x10));
    pop_frame(ctx, 24);
    set(ctx, V0, 1);
}

GAME_FUNC(hack_far, 803876C8, 0x18) { set(ctx, V0, 0); }

// ---- menu step patch (entry 52, from ovl_c's func_80124810 through a trampoline) ---------
// s1 >= 0 goes on at 0x80125880 with v0 = 0x200. Otherwise the paging runs
// with v0, v1, a0-a3 and t0-t9 saved around it (frame 0x60: +0x10..+0x4C, ra
// at +0x50); its result in at picks 0x80126590 (paged) or 0x80124A3C with
// v0 = 0x200.

GAME_FUNC(hack_far, 803876E0, 0x8) {
    if (rs(ctx, S1) >= 0) {
        GAME_TAIL_CALL(803877B0);
    }
    GAME_TAIL_CALL(803876E8);
}

GAME_FUNC(hack_far, 803876E8, 0xB0) {
    push_frame(ctx, 0x60);
    save_words(rdram, ctx, 0x10, {V0, V1, A0, A1, A2, A3, T0, T1, T2, T3, T4, T5, T6, T7, T8, T9, RA});
    FAR_CALL_ENTRY(51);
    set(ctx, AT, r(ctx, V0));
    load_words(rdram, ctx, 0x10, {V0, V1, A0, A1, A2, A3, T0, T1, T2, T3, T4, T5, T6, T7, T8, T9, RA});
    pop_frame(ctx, 0x60);
    if (r(ctx, AT) != 0) {
        GAME_TAIL_CALL(80387798);
    }
    GAME_TAIL_CALL(803877A4);
}

GAME_FUNC(hack_far, 80387798, 0xC) { GAME_TAIL_LOOKUP(0x80126590); }

GAME_FUNC(hack_far, 803877A4, 0xC) {
    set(ctx, V0, 0x200);
    GAME_TAIL_LOOKUP(0x80124A3C);
}

GAME_FUNC(hack_far, 803877B0, 0x10) {
    set(ctx, V0, 0x200);
    GAME_TAIL_LOOKUP(0x80125880);
}

// ---- page label (entry 50, called from func_80124810 through a trampoline) ---------------
// The call the patch displaced, then on the item page in mode 0 the label of
// page p < 3: text id 0xF7F0 | p at (340, 44). Frame 32, ra at +0x1C.

GAME_FUNC(hack_far, 80387550, 0x24) {
    push_frame(ctx, 32);
    put32(rdram, sp(ctx) + 0x1C, r(ctx, RA));
    GAME_CALL_LOOKUP(0x801224C4);
    if (s16(rdram, kScreen) != int16_t(kItemPageScreen)) {
        GAME_TAIL_CALL(803875C4);
    }
    GAME_TAIL_CALL(80387574);
}

GAME_FUNC(hack_far, 80387574, 0x18) {
    FAR_CALL_ENTRY(39);
    if (r(ctx, V0) != 0) {
        GAME_TAIL_CALL(803875C4);
    }
    GAME_TAIL_CALL(8038758C);
}

GAME_FUNC(hack_far, 8038758C, 0x18) {
    set(ctx, T0, u32(rdram, page_block(rdram)));
    if (r(ctx, T0) >= 3) {
        GAME_TAIL_CALL(803875C4);
    }
    GAME_TAIL_CALL(803875A4);
}

GAME_FUNC(hack_far, 803875A4, 0x20) {
    args(ctx, 0xF7F0 | r(ctx, T0), 340, 44, 1280);
    put32(rdram, sp(ctx) + 0x10, 1);
    set(ctx, T0, 1);
    GAME_CALL_LOOKUP(0x800E9B68);
    GAME_TAIL_CALL(803875C4);
}

GAME_FUNC(hack_far, 803875C4, 0x1C) {
    set(ctx, RA, u32(rdram, sp(ctx) + 0x1C));
    pop_frame(ctx, 32);
}

// ---- page label text (entry 48, from ovl_a's text lookup through a trampoline) ------------
// Ids 0xF7F0-0xF7F2 are the three 16-byte rows of entry 47; any other id goes
// on to the hack_main lookup.

GAME_FUNC(hack_far, 803874D0, 0x14) {
    set(ctx, T0, r(ctx, A0) - 0xF7F0);
    if (r(ctx, T0) < 3) {
        GAME_TAIL_CALL(803874E4);
    }
    GAME_TAIL_CALL(803874FC);
}

GAME_FUNC(hack_far, 803874E4, 0x18) { set(ctx, V0, hook_word(rdram, 47) + 16 * r(ctx, T0)); }

GAME_FUNC(hack_far, 803874FC, 0x14) { GAME_TAIL_CALL(8003C5D0); }

// Rows of text data that begin like code; nothing enters them.
FAR_NEVER_RUN(803874A0, 0x10)
FAR_NEVER_RUN(803874B0, 0x10)
FAR_NEVER_RUN(803874C0, 0x10)

// ---- text class patch (entry 49, from ovl_c's text drawing through a trampoline) ----------
// v0 = text id - 0xF0C0. The label ids and the ids below 0xF696 draw as the
// game's own ids (0x8012A818, v0 = 1); others go on at 0x8012A840 with v0 = 0.
// v1 = a1 & 0xFF00 either way.

GAME_FUNC(hack_far, 80387510, 0x10) {
    set(ctx, V1, r(ctx, A1) & 0xFF00);
    if (r(ctx, V0) - 0x730 < 3) {
        GAME_TAIL_CALL(80387538);
    }
    GAME_TAIL_CALL(80387520);
}

GAME_FUNC(hack_far, 80387520, 0x10) {
    if (r(ctx, V0) < 1494) {
        GAME_TAIL_CALL(80387538);
    }
    GAME_TAIL_CALL(80387530);
}

GAME_FUNC(hack_far, 80387530, 0x8) {
    set(ctx, V0, 0);
    GAME_TAIL_CALL(80387548);
}

GAME_FUNC(hack_far, 80387538, 0x10) {
    set(ctx, V0, 1);
    GAME_TAIL_LOOKUP(0x8012A818);
}

GAME_FUNC(hack_far, 80387548, 0x8) { GAME_TAIL_LOOKUP(0x8012A840); }

// ---- current icon lookups (entries 53 and 54) ----------------------------------------------

// In ovl_c's func_80166498: v0 = the current item, a0 = the icon array.
// s3 = the icon showing the item (icon 0 when none, with v1 = 0); v0, a0, a1,
// t0, t9 and ra come back from the 48-byte frame.
GAME_FUNC(hack_far, 803877C0, 0x38) {
    push_frame(ctx, 48);
    save_words(rdram, ctx, 0x10, {V0, A0, A1, T0, T9, RA});
    set(ctx, A1, r(ctx, V0));
    FAR_CALL_ENTRY(28);
    if (rs(ctx, V0) < 0) {
        GAME_TAIL_CALL(803877F8);
    }
    GAME_TAIL_CALL(803877FC);
}

GAME_FUNC(hack_far, 803877F8, 0x4) {
    set(ctx, V0, 0);
    GAME_TAIL_CALL(803877FC);
}

GAME_FUNC(hack_far, 803877FC, 0x44) {
    set(ctx, V1, r(ctx, V0) * kObjectSize);
    set(ctx, S3, u32(rdram, sp(ctx) + 0x14) + r(ctx, V1));
    load_words(rdram, ctx, 0x10, {V0, A0, A1, T0, T9, RA});
    pop_frame(ctx, 48);
    GAME_TAIL_CALL(80166708);
}

// In ovl_c's func_80166C34: a0 = the current item. s2 = the icon showing it
// (icon 0 when none), v0 = its offset, v1 = the array; a0, a1, t0, t9 and ra
// come back from the 40-byte frame.
GAME_FUNC(hack_far, 80387840, 0x3C) {
    push_frame(ctx, 40);
    save_words(rdram, ctx, 0x10, {A0, A1, T0, T9, RA});
    set(ctx, A1, r(ctx, A0));
    set(ctx, A0, scene_objects(rdram));
    FAR_CALL_ENTRY(28);
    if (rs(ctx, V0) < 0) {
        GAME_TAIL_CALL(8038787C);
    }
    GAME_TAIL_CALL(80387880);
}

GAME_FUNC(hack_far, 8038787C, 0x4) {
    set(ctx, V0, 0);
    GAME_TAIL_CALL(80387880);
}

GAME_FUNC(hack_far, 80387880, 0x40) {
    set(ctx, V0, r(ctx, V0) * kObjectSize);
    set(ctx, V1, scene_objects(rdram));
    set(ctx, S2, r(ctx, V1) + r(ctx, V0));
    load_words(rdram, ctx, 0x10, {A0, A1, T0, T9, RA});
    pop_frame(ctx, 40);
    GAME_TAIL_CALL(801671BC);
}
