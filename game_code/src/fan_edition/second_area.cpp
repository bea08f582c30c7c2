// Continuations of the main segment's fan-edition stubs and of the first
// code area (section hack_far, second code area): the selector of the
// id-filling rewrites, a halfword copy before the builder chain's epilogue,
// a palette step, the participant blend loop, the position record of one
// blend row and the maximum depth search.
//
// They run on the registers and frames of the routine that jumped here.
#include "far_first_area.hpp"

GAME_DECL(8000C96C); // image loads with palette recolouring
GAME_DECL(8001A830); // the builder chain's epilogue
GAME_DECL(8001B920); // the palette builder's epilogue
GAME_DECL(80030D60); // end of the participant loop
GAME_DECL(80031580); // slot rewrites: kind index step
GAME_DECL(80031E88); // slot rewrites by code
GAME_DECL(80031F70); // part groups from v0 and v1
GAME_DECL(80031FE8); // kind of a part id group
GAME_DECL(8036561C); // largest depth plus one
GAME_DECL(80365660); // returns at once

// Fragments entered before their definition.
GAME_DECL(803844A4); GAME_DECL(803844BC); GAME_DECL(803844F0); GAME_DECL(80384504);
GAME_DECL(80384510); GAME_DECL(80384528); GAME_DECL(8038454C); GAME_DECL(80384B10);
GAME_DECL(80384B20); GAME_DECL(80384B30); GAME_DECL(80384B54); GAME_DECL(80384B70);
GAME_DECL(80384B7C); GAME_DECL(80384B8C); GAME_DECL(80384B98); GAME_DECL(80384BA4);
GAME_DECL(80384BB4); GAME_DECL(80384BB8); GAME_DECL(80384BD0); GAME_DECL(80384BD8);
GAME_DECL(80384BE4); GAME_DECL(803861F4); GAME_DECL(80386214); GAME_DECL(80386228);
GAME_DECL(80386238); GAME_DECL(80386244); GAME_DECL(80386250); GAME_DECL(8038625C);
GAME_DECL(803862DC); GAME_DECL(803862F0); GAME_DECL(803862FC); GAME_DECL(80386328);
GAME_DECL(8038636C); GAME_DECL(8038637C); GAME_DECL(80386380); GAME_DECL(803863B8);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

constexpr uint32_t kEntryPointers = 0x8004442C; // word: table of entry record pointers

// Halfword +4 of the entry record that word s3 of the table names.
uint16_t entry_halfword(const uint8_t* rdram, const zarnet_context* ctx) {
    return u16(rdram, u32(rdram, u32(rdram, kEntryPointers) + 4 * r(ctx, S3)) + 4);
}

// The participant loop's 96-byte frame: f0-f18, v0-a3, ra and the float
// control word (func_80030D60 restores them), then the slot object, the part
// id group and the count left.
constexpr uint32_t kLoopFrame = 96;
constexpr uint32_t kLoopObject = 0x48, kLoopGroup = 0x4C, kLoopLeft = 0x50;

constexpr float kWeightUnit = 0.015625f;

// Bytes +1, +2 and +3 of a 4-byte row: f4, f6 and the weight f8.
void row_bytes(const uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t row = r(ctx, T0);
    set_fs(ctx, 4, float(s8(rdram, row + 1)));
    set_fs(ctx, 6, float(s8(rdram, row + 2)));
    set_fs(ctx, 8, float(u8(rdram, row + 3)) * kWeightUnit);
}

} // namespace

// ---- selector (W + 0x1B9A0, from func_80031E68) by the code in at ----------------------------

GAME_FUNC(hack_far, 80384490, 0x14) {
    if (r(ctx, AT) != 1024) {
        GAME_TAIL_CALL(803844BC);
    }
    GAME_TAIL_CALL(803844A4);
}

GAME_FUNC(hack_far, 803844A4, 0x18) {
    set(ctx, AT, r(ctx, S5) - 40);
    set(ctx, V1, 5391);
    if (r(ctx, AT) != 0) {
        GAME_TAIL_CALL(80031580);
    }
    set(ctx, V0, 5392);
    GAME_TAIL_CALL(80031F70);
}

GAME_FUNC(hack_far, 803844BC, 0x34) {
    if (r(ctx, AT) != 513) {
        GAME_TAIL_CALL(80384504);
    }
    if (u8(rdram, r(ctx, S2) + 11) == 0 || u8(rdram, r(ctx, S2) + 12) != 20) {
        GAME_TAIL_CALL(80384510);
    }
    GAME_TAIL_CALL(803844F0);
}

GAME_FUNC(hack_far, 803844F0, 0x14) {
    const uint32_t record = r(ctx, S1);
    put16(rdram, record + 0x18, entry_halfword(rdram, ctx));
    put16(rdram, record + 0x158, 5862);
    put16(rdram, record + 0x15A, 0);
    set(ctx, V1, 1368);
    set(ctx, V0, 5392);
    GAME_TAIL_CALL(80031F70);
}

GAME_FUNC(hack_far, 80384504, 0xC) {
    set(ctx, AT, r(ctx, AT) + 1793);
    GAME_TAIL_CALL(80031E88);
}

GAME_FUNC(hack_far, 80384510, 0x8) { GAME_TAIL_CALL(80031580); }

// ---- halfword copy (W + 0x1BA28, from func_800318D0) --------------------------------------

GAME_FUNC(hack_far, 80384518, 0x10) {
    if (u16(rdram, r(ctx, S1) + 0x158) != 5862) {
        GAME_TAIL_CALL(8038454C);
    }
    GAME_TAIL_CALL(80384528);
}

GAME_FUNC(hack_far, 80384528, 0x24) {
    put32(rdram, sp(ctx) + 0x60, r(ctx, V0));
    put16(rdram, r(ctx, S1) + 0x18, entry_halfword(rdram, ctx));
    set(ctx, V0, u32(rdram, sp(ctx) + 0x60));
    GAME_TAIL_CALL(8038454C);
}

GAME_FUNC(hack_far, 8038454C, 0xC) {
    set(ctx, RA, u32(rdram, sp(ctx) + 0x284));
    GAME_TAIL_CALL(8001A830);
}

// ---- palette step (W + 0x1C010, from func_80030D44) -----------------------------------------

GAME_FUNC(hack_far, 80384B00, 0x10) {
    if ((u32(rdram, r(ctx, S2) + 0x248) & 1) == 0) {
        GAME_TAIL_CALL(80384B54);
    }
    GAME_TAIL_CALL(80384B10);
}

GAME_FUNC(hack_far, 80384B10, 0x10) {
    if (u16(rdram, r(ctx, S2) + 0x158) != 1966) {
        GAME_TAIL_CALL(80384B54);
    }
    GAME_TAIL_CALL(80384B20);
}

GAME_FUNC(hack_far, 80384B20, 0x10) {
    if (u16(rdram, r(ctx, S2) + 0x23C) != 5833) {
        GAME_TAIL_CALL(80384B54);
    }
    GAME_TAIL_CALL(80384B30);
}

GAME_FUNC(hack_far, 80384B30, 0x24) {
    args(ctx, r(ctx, S4) + 208, 5833, u16(rdram, r(ctx, S2) + 0x23E), 128);
    put32(rdram, sp(ctx) + 0x10, 48);
    put32(rdram, sp(ctx) + 0x14, 0);
    put32(rdram, sp(ctx) + 0x18, 0);
    GAME_CALL(8000C96C);
    GAME_TAIL_CALL(80384B54);
}

GAME_FUNC(hack_far, 80384B54, 0x10) {
    set(ctx, RA, u32(rdram, sp(ctx) + 0x40));
    set(ctx, S5, u32(rdram, sp(ctx) + 0x3C));
    GAME_TAIL_CALL(8001B920);
}

// ---- maximum search (from func_80365618; at = 2) -----------------------------------------------
// For a kind-2 slot without a probe: the largest depth among the twenty
// scene nodes after t0 that have vertices and a draw node, plus one.

GAME_FUNC(hack_far, 80384B64, 0xC) {
    set(ctx, AT, 2);
    if (r(ctx, T5) != r(ctx, AT)) {
        GAME_TAIL_CALL(80384BD0);
    }
    GAME_TAIL_CALL(80384B70);
}

GAME_FUNC(hack_far, 80384B70, 0xC) {
    set_fs(ctx, 8, 0.0f);
    if (r(ctx, T8) != 0) return;
    GAME_TAIL_CALL(80384B7C);
}

GAME_FUNC(hack_far, 80384B7C, 0x10) {
    set_fs(ctx, 8, game_code::bits_to_float(0xFF7F0000));
    set(ctx, T4, r(ctx, T0) + kNodeSize);
    set(ctx, T6, 20);
    GAME_TAIL_CALL(80384B8C);
}

GAME_FUNC(hack_far, 80384B8C, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0xC) == 0) {
        GAME_TAIL_CALL(80384BB4);
    }
    GAME_TAIL_CALL(80384B98);
}

GAME_FUNC(hack_far, 80384B98, 0xC) {
    set(ctx, T7, u32(rdram, r(ctx, T4) + 0x14));
    if (r(ctx, T7) == 0) {
        GAME_TAIL_CALL(80384BB4);
    }
    GAME_TAIL_CALL(80384BA4);
}

GAME_FUNC(hack_far, 80384BA4, 0x10) {
    const float depth = f32(rdram, r(ctx, T7) + 0x28);
    if (depth > fs(ctx, 8)) set_fs(ctx, 8, depth);
    GAME_TAIL_CALL(80384BB4);
}

GAME_FUNC(hack_far, 80384BB4, 0x4) {
    set(ctx, T4, r(ctx, T4) + kNodeSize);
    GAME_TAIL_CALL(80384BB8);
}

GAME_FUNC(hack_far, 80384BB8, 0x18) {
    set(ctx, T6, r(ctx, T6) - 1);
    if (r(ctx, T6) != 0) {
        GAME_TAIL_CALL(80384B8C);
    }
    set_fs(ctx, 2, 1.0f);
    set_fs(ctx, 8, fs(ctx, 8) + fs(ctx, 2));
}

GAME_FUNC(hack_far, 80384BD0, 0x8) {
    set_fs(ctx, 8, 0.0f);
    if (r(ctx, T8) != 0) {
        GAME_TAIL_CALL(80384BD8);
    }
    GAME_TAIL_CALL(80384BE4);
}

GAME_FUNC(hack_far, 80384BD8, 0xC) { GAME_TAIL_CALL(80365660); }

GAME_FUNC(hack_far, 80384BE4, 0xC) { GAME_TAIL_CALL(8036561C); }

// ---- participant loop (W + 0x1D6A0, from func_80030D0C) --------------------------------------
// Every participant whose slot object holds kind-2 head nodes as the game
// built them has them blended, the first mirrored (a3 = 1), the second not.

GAME_FUNC(hack_far, 80386190, 0x64) {
    push_frame(ctx, kLoopFrame);
    save_floats(rdram, ctx, 0, 10);
    save_words(rdram, ctx, 0x28, {V0, V1, A0, A1, A2, A3, RA});
    put32(rdram, sp(ctx) + 0x44, float_control_word());
    put32(rdram, sp(ctx) + kLoopObject, kSlotObjects);
    put32(rdram, sp(ctx) + kLoopGroup, kPartGroups);
    put32(rdram, sp(ctx) + kLoopLeft, 4);
    GAME_TAIL_CALL(803861F4);
}

GAME_FUNC(hack_far, 803861F4, 0x20) {
    set(ctx, T0, u32(rdram, sp(ctx) + kLoopObject));
    set(ctx, T1, u32(rdram, sp(ctx) + kLoopGroup));
    set(ctx, T2, u32(rdram, sp(ctx) + kLoopLeft));
    GAME_CALL(80031FE8);
    if (r(ctx, T7) != 2) {
        GAME_TAIL_CALL(803862DC);
    }
    GAME_TAIL_CALL(80386214);
}

GAME_FUNC(hack_far, 80386214, 0x14) {
    set(ctx, T4, r(ctx, T0) + 4840);
    if (u32(rdram, r(ctx, T4)) != r(ctx, T0) + 660) {
        GAME_TAIL_CALL(803862DC);
    }
    GAME_TAIL_CALL(80386228);
}

GAME_FUNC(hack_far, 80386228, 0x10) {
    if (u8(rdram, r(ctx, T4) + 27) != 25) {
        GAME_TAIL_CALL(803862DC);
    }
    GAME_TAIL_CALL(80386238);
}

GAME_FUNC(hack_far, 80386238, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0xC) == 0) {
        GAME_TAIL_CALL(803862DC);
    }
    GAME_TAIL_CALL(80386244);
}

GAME_FUNC(hack_far, 80386244, 0xC) {
    if (u8(rdram, r(ctx, T4) + 247) != 25) {
        GAME_TAIL_CALL(803862DC);
    }
    GAME_TAIL_CALL(80386250);
}

GAME_FUNC(hack_far, 80386250, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0xE8) == 0) {
        GAME_TAIL_CALL(803862DC);
    }
    GAME_TAIL_CALL(8038625C);
}

GAME_FUNC(hack_far, 8038625C, 0x48) {
    set(ctx, T2, r(ctx, T0) + 248);
    set(ctx, T3, r(ctx, T0) + 688);
    set(ctx, T0, kKind2Rows);
    set(ctx, T5, 1);
    set(ctx, A0, 25);
    set(ctx, A1, 0x803862A4);
    set(ctx, A2, 4);
    set(ctx, A3, 1);
    FAR_JUMP_W(-0x400);
}

GAME_FUNC(hack_far, 803862A4, 0x38) {
    set(ctx, T0, kKind2Rows);
    set(ctx, T5, 1);
    set(ctx, A3, 2);
    set(ctx, A1, 0x803862DC);
    FAR_JUMP_W(-0x400);
}

GAME_FUNC(hack_far, 803862DC, 0x14) {
    set(ctx, T0, u32(rdram, sp(ctx) + kLoopObject));
    set(ctx, T1, u32(rdram, sp(ctx) + kLoopGroup));
    set(ctx, T2, u32(rdram, sp(ctx) + kLoopLeft));
    GAME_TAIL_CALL(803862F0);
}

GAME_FUNC(hack_far, 803862F0, 0xC) {
    set(ctx, T0, r(ctx, T0) + kSlotObjectSize);
    set(ctx, T1, r(ctx, T1) + kSlotRecordSize);
    set(ctx, T2, r(ctx, T2) - 1);
    put32(rdram, sp(ctx) + kLoopObject, r(ctx, T0));
    put32(rdram, sp(ctx) + kLoopGroup, r(ctx, T1));
    put32(rdram, sp(ctx) + kLoopLeft, r(ctx, T2));
    if (r(ctx, T2) != 0) {
        GAME_TAIL_CALL(803861F4);
    }
    GAME_TAIL_CALL(803862FC);
}

GAME_FUNC(hack_far, 803862FC, 0x24) { GAME_TAIL_CALL(80030D60); }

// ---- position record (W + 0x1D830, from func_80030D28): row t0 in form a3 ---------------------
// Form 0: three signed halfwords and an unsigned weight halfword; forms 1
// and 2: signed bytes (x negated in form 1) and an unsigned weight byte. The
// weight unit is 1/64.

GAME_FUNC(hack_far, 80386320, 0x8) {
    if (r(ctx, A3) != 0) {
        GAME_TAIL_CALL(8038637C);
    }
    GAME_TAIL_CALL(80386328);
}

GAME_FUNC(hack_far, 80386328, 0x44) {
    const uint32_t row = r(ctx, T0);
    set_fs(ctx, 2, float(s16(rdram, row)));
    set_fs(ctx, 4, float(s16(rdram, row + 2)));
    set_fs(ctx, 6, float(s16(rdram, row + 4)));
    set_fs(ctx, 8, float(u16(rdram, row + 6)) * kWeightUnit);
    GAME_TAIL_CALL(8038636C);
}

GAME_FUNC(hack_far, 8038636C, 0x10) {
    set_fs(ctx, 16, kWeightUnit);
    set(ctx, T7, game_code::float_to_bits(kWeightUnit));
    FAR_JUMP_W(-0x3BC);
}

GAME_FUNC(hack_far, 8038637C, 0x4) {
    set(ctx, T8, uint32_t(int32_t(s8(rdram, r(ctx, T0)))));
    GAME_TAIL_CALL(80386380);
}

GAME_FUNC(hack_far, 80386380, 0x38) {
    if (r(ctx, A3) == 1) {
        GAME_TAIL_CALL(803863B8);
    }
    set_fs(ctx, 2, float(rs(ctx, T8)));
    row_bytes(rdram, ctx);
    GAME_TAIL_CALL(8038636C);
}

GAME_FUNC(hack_far, 803863B8, 0x38) {
    set(ctx, T8, 0u - r(ctx, T8));
    set_fs(ctx, 2, float(rs(ctx, T8)));
    row_bytes(rdram, ctx);
    GAME_TAIL_CALL(8038636C);
}
