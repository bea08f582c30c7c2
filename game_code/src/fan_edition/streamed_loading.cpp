// ROM file loading with streaming LZSS unpacking, and the timed file cycling
// (section hack_far, second code area).
//
// The loader unpacks a packed file straight from the cartridge into its
// destination: the packed bytes come in 256-byte pieces into the unpacker's
// 384-byte frame, and the destination's last 4,096 bytes are the window (a
// reference before the destination's start gives zeros). The front end's
// resource loader hands it its pending files; a variant loads stored files
// of exactly 2,056 bytes for the cycling, which replaces the contents of
// three game buffers in scene 4 with files chosen by the retrace count.
//
// Unpacker registers: s0 the next ROM address, s1 the window index (256 =
// empty), s2 the destination, s3 bytes written, s4 the unpacked size, s5 the
// flag bits (bit 8 set while bits remain), s6 the reference's position, s7
// its bytes left.
#include "far_first_area.hpp"

GAME_DECL(80000660); // cartridge read
GAME_DECL(80000A00); // heap free
GAME_DECL(80003DC4); // ROM file description
GAME_DECL(80032220); // memory copy
GAME_DECL(80364B98); // the first code area's cycle step
GAME_DECL(80366E88); // the variant word
GAME_DECL(80367A24); // the index's table C part

// Fragments entered before their definition.
GAME_DECL(80383BC8); GAME_DECL(80383BFC); GAME_DECL(80383C14); GAME_DECL(80383C18);
GAME_DECL(80384358); GAME_DECL(80384364); GAME_DECL(80384384); GAME_DECL(80384390);
GAME_DECL(803843B4); GAME_DECL(80384428); GAME_DECL(8038442C); GAME_DECL(8038443C);
GAME_DECL(80384440); GAME_DECL(80384464); GAME_DECL(803845A0); GAME_DECL(803845C0);
GAME_DECL(803845DC); GAME_DECL(803845FC); GAME_DECL(8038461C); GAME_DECL(8038462C);
GAME_DECL(80384650); GAME_DECL(80384654); GAME_DECL(80384678); GAME_DECL(80384690);
GAME_DECL(803846B4); GAME_DECL(803846C4); GAME_DECL(803846D4); GAME_DECL(803846E4);
GAME_DECL(80384750); GAME_DECL(80384758); GAME_DECL(80384774); GAME_DECL(8038477C);
GAME_DECL(803847C8); GAME_DECL(80384828); GAME_DECL(8038484C); GAME_DECL(80384854);
GAME_DECL(80384898); GAME_DECL(803848A8); GAME_DECL(80384930); GAME_DECL(80384934);
GAME_DECL(80384944);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

// The unpacker's frame: the read window at +0x40, s0-s7 at +0x140, ra at
// +0x160, the byte reader's ra at +0x164.
constexpr uint32_t kUnpackFrame = 384;
constexpr uint32_t kWindowAt = 0x40, kSavedS0 = 0x140, kReaderRa = 0x164; // ra follows s7 at +0x160
constexpr uint32_t kPiece = 256;

constexpr uint32_t kSmallFile = 2056;
constexpr uint32_t kLastFileNumber = 13090;

// Cycling: the block, the tables, the buffers and the retrace count.
constexpr uint32_t kCycleBlockOffset = 0x1BEE0; // from W
constexpr uint32_t kTableA = 0x80384970;
constexpr uint32_t kTableB = 0x8038497E;
constexpr uint32_t kCopyBlocks[2] = {0x80384988, 0x803849A8};
constexpr uint32_t kFixedIndex = 0x946;
constexpr uint32_t kRetraceCount = 0x8009C198;
constexpr uint32_t kFirstPair[2] = {0x80084ABC, 0x80084AF0};
constexpr uint32_t kSecondPair[2] = {0x800838B4, 0x800838B8};
// The cycling's 80-byte frame (s3, s2, s1 at +0x3C, +0x40, +0x44, ra at
// +0x4C) on func_8001D2F0's 32-byte one (s0 +0x10, ra +0x14, f20 +0x18).
constexpr uint32_t kCycleFrame = 80;
constexpr uint32_t kUpdateFrame = 32;

// Table C: ten halfwords in two runs inside the code.
uint32_t table_c(uint32_t n) { return n < 6 ? 0x803845E4 + 2 * n : 0x803848D8 + 2 * n; }

} // namespace

// ---- load file (W + 0x1BD00, call): a0 description, a1 file, a2 destination; v0 = a0 -------

GAME_FUNC(hack_far, 803847F0, 0x38) {
    push_frame(ctx, 32);
    save_words(rdram, ctx, 0x14, {S0, S1, RA});
    set(ctx, S0, r(ctx, A0));
    set(ctx, S1, r(ctx, A2));
    GAME_CALL(80003DC4);
    GAME_TAIL_CALL(80384828);
}

GAME_FUNC(hack_far, 80384828, 0x24) {
    const uint32_t d = r(ctx, S0);
    if (u32(rdram, d + 0xC) == 0) {
        GAME_TAIL_CALL(8038484C);
    }
    args(ctx, u32(rdram, d), r(ctx, S1), u32(rdram, d + 8));
    FAR_CALL_W(0x1B820);
    GAME_TAIL_CALL(80384854);
}

GAME_FUNC(hack_far, 8038484C, 0x8) {
    const uint32_t d = r(ctx, S0);
    args(ctx, u32(rdram, d), r(ctx, S1), u32(rdram, d + 8));
    GAME_CALL(80000660);
    GAME_TAIL_CALL(80384854);
}

GAME_FUNC(hack_far, 80384854, 0x18) {
    set(ctx, V0, r(ctx, S0));
    load_words(rdram, ctx, 0x14, {S0, S1, RA});
    pop_frame(ctx, 32);
}

// ---- unpack (W + 0x1B820, call): a0 ROM start of the packed file, a1 destination,
// a2 unpacked size --------------------------------------------------------------------------

GAME_FUNC(hack_far, 80384310, 0x48) {
    push_frame(ctx, kUnpackFrame);
    save_words(rdram, ctx, kSavedS0, {S0, S1, S2, S3, S4, S5, S6, S7, RA});
    set(ctx, S0, r(ctx, A0) + 4);
    set(ctx, S1, kPiece);
    set(ctx, S2, r(ctx, A1));
    set(ctx, S3, 0);
    set(ctx, S4, r(ctx, A2));
    set(ctx, S5, 0);
    if (r(ctx, S4) == 0) {
        GAME_TAIL_CALL(80384464);
    }
    GAME_TAIL_CALL(80384358);
}

GAME_FUNC(hack_far, 80384358, 0xC) {
    if (r(ctx, S5) & 0x100) {
        GAME_TAIL_CALL(80384384);
    }
    GAME_TAIL_CALL(80384364);
}

GAME_FUNC(hack_far, 80384364, 0x20) {
    FAR_CALL_W(0x1BB00);
    set(ctx, S5, r(ctx, V0) | 0xFF00);
    GAME_TAIL_CALL(80384384);
}

GAME_FUNC(hack_far, 80384384, 0xC) {
    if (r(ctx, S5) & 1) {
        GAME_TAIL_CALL(80384390);
    }
    GAME_TAIL_CALL(803843B4);
}

GAME_FUNC(hack_far, 80384390, 0x24) {
    FAR_CALL_W(0x1BB00);
    put8(rdram, r(ctx, S2) + r(ctx, S3), uint8_t(r(ctx, V0)));
    set(ctx, S3, r(ctx, S3) + 1);
    GAME_TAIL_CALL(80384440);
}

// A reference: position p = offset + 18 (mod 4096) in the 4096 bytes before
// the output position, the nearest such byte.
GAME_FUNC(hack_far, 803843B4, 0x74) {
    FAR_CALL_W(0x1BB00);
    set(ctx, S6, r(ctx, V0));
    FAR_CALL_W(0x1BB00);
    set(ctx, S7, r(ctx, V0));
    const uint32_t p = ((((r(ctx, S7) << 4) & 0xF00) | r(ctx, S6)) + 18) & 0xFFF;
    set(ctx, S6, (r(ctx, S3) & ~0xFFFu) | p);
    if (r(ctx, S6) >= r(ctx, S3)) set(ctx, S6, r(ctx, S6) - 4096);
    set(ctx, S7, (r(ctx, S7) & 0xF) + 3);
    GAME_TAIL_CALL(80384428);
}

GAME_FUNC(hack_far, 80384428, 0x4) {
    set(ctx, T0, 0);
    GAME_TAIL_CALL(8038442C);
}

GAME_FUNC(hack_far, 8038442C, 0x10) {
    if (rs(ctx, S6) >= 0) set(ctx, T0, u8(rdram, r(ctx, S2) + r(ctx, S6)));
    GAME_TAIL_CALL(8038443C);
}

GAME_FUNC(hack_far, 8038443C, 0x4) {
    put8(rdram, r(ctx, S2) + r(ctx, S3), uint8_t(r(ctx, T0)));
    set(ctx, S6, r(ctx, S6) + 1);
    set(ctx, S3, r(ctx, S3) + 1);
    if (r(ctx, S3) == r(ctx, S4)) {
        GAME_TAIL_CALL(80384464);
    }
    set(ctx, S7, r(ctx, S7) - 1);
    if (r(ctx, S7) != 0) {
        GAME_TAIL_CALL(80384428);
    }
    GAME_TAIL_CALL(80384440);
}

GAME_FUNC(hack_far, 80384440, 0x24) {
    if (r(ctx, S3) == r(ctx, S4)) {
        GAME_TAIL_CALL(80384464);
    }
    set(ctx, S5, r(ctx, S5) >> 1);
    GAME_TAIL_CALL(80384358);
}

GAME_FUNC(hack_far, 80384464, 0x2C) {
    load_words(rdram, ctx, kSavedS0, {S0, S1, S2, S3, S4, S5, S6, S7, RA});
    pop_frame(ctx, kUnpackFrame);
}

// ---- read byte (W + 0x1BB00, called inside the unpacker's frame) ----------------------------
// Whole 256-byte pieces are read, so up to 255 bytes past the packed data
// come in too (the cartridge read gives zeros past the image).

GAME_FUNC(hack_far, 803845F0, 0xC) {
    if (r(ctx, S1) >= kPiece) {
        GAME_TAIL_CALL(803845FC);
    }
    GAME_TAIL_CALL(8038461C);
}

GAME_FUNC(hack_far, 803845FC, 0x20) {
    put32(rdram, sp(ctx) + kReaderRa, r(ctx, RA));
    args(ctx, r(ctx, S0), sp(ctx) + kWindowAt, kPiece);
    GAME_CALL(80000660);
    set(ctx, S0, r(ctx, S0) + kPiece);
    set(ctx, S1, 0);
    set(ctx, RA, u32(rdram, sp(ctx) + kReaderRa));
    GAME_TAIL_CALL(8038461C);
}

GAME_FUNC(hack_far, 8038461C, 0x10) {
    set(ctx, V0, u8(rdram, sp(ctx) + kWindowAt + r(ctx, S1)));
    set(ctx, S1, r(ctx, S1) + 1);
}

// ---- load small file (direct call): a1 file, a2 destination --------------------------------
// Only a stored file of exactly 2,056 bytes is read.

GAME_FUNC(hack_far, 8038486C, 0x2C) {
    push_frame(ctx, 48);
    put32(rdram, sp(ctx) + 0x28, r(ctx, A2));
    put32(rdram, sp(ctx) + 0x2C, r(ctx, RA));
    set(ctx, A0, sp(ctx) + 0x10);
    GAME_CALL(80003DC4);
    GAME_TAIL_CALL(80384898);
}

GAME_FUNC(hack_far, 80384898, 0x10) {
    const uint32_t d = sp(ctx) + 0x10;
    if (u32(rdram, d + 0xC) == 0 && u32(rdram, d + 8) == kSmallFile) {
        args(ctx, u32(rdram, d), u32(rdram, sp(ctx) + 0x28), kSmallFile);
        GAME_CALL(80000660);
    }
    GAME_TAIL_CALL(803848A8);
}

GAME_FUNC(hack_far, 803848A8, 0xC) {
    set(ctx, RA, u32(rdram, sp(ctx) + 0x2C));
    pop_frame(ctx, 48);
}

// An older table C step ((elapsed / 7) mod 9) and two functions that start
// inside the cycling's data: nothing jumps to them.
FAR_NEVER_RUN(803848B4, 0x14)
FAR_NEVER_RUN(803848C8, 0xC)
FAR_NEVER_RUN(803848D4, 0x10)
FAR_NEVER_RUN(803848E8, 0x8)
FAR_NEVER_RUN(803849AC, 0x24)

// ---- list load (hook word 15 + 0x640, from ovl_a's resource loader) --------------------------
// s0 the entry's flags word, s1 the entry, v0 the block allocated for the
// file (also at s0 - 8), the loader's frame with the file description at
// sp + 0x20. The flags word is cleared before the load is judged, so a file
// the load cannot fill (an empty one) leaves the pending loads and the later
// ones go on.

GAME_FUNC(hack_far, 803848F0, 0x40) {
    args(ctx, sp(ctx) + 0x20, u16(rdram, r(ctx, S1) + 2), r(ctx, V0));
    FAR_CALL_W(0x1BD00);
    put32(rdram, r(ctx, S0), 0);
    FAR_JUMP_W(0x1BC40);
}

GAME_FUNC(hack_far, 80384730, 0x20) {
    set(ctx, S2, r(ctx, S2) + 1);
    if (u32(rdram, sp(ctx) + 0x28) != 0) {
        GAME_TAIL_CALL(80384750);
    }
    GAME_TAIL_CALL(80384758);
}

GAME_FUNC(hack_far, 80384750, 0x8) {
    put32(rdram, r(ctx, S0), u32(rdram, r(ctx, S0)) & r(ctx, S3));
    GAME_TAIL_LOOKUP(0x800F1160);
}

GAME_FUNC(hack_far, 80384758, 0x18) {
    set(ctx, T0, u32(rdram, r(ctx, S0) + 8));
    FAR_JUMP_W(0x1BC00);
}

// The block goes back to the heap and the loader ends for this frame.
GAME_FUNC(hack_far, 803846F0, 0x40) {
    set(ctx, A0, u32(rdram, r(ctx, S0) - 8));
    put32(rdram, r(ctx, S0) - 8, 0);
    GAME_CALL(80000A00);
    GAME_TAIL_LOOKUP(0x800F1170);
}

// ---- timed file cycling (W + 0x1BA68, jumped to at the end of func_8001D2F0) ----------------
// s0 the cycle block, s1/s2 the buffer pair, s3 the combined index (bits
// 0-3 table A, 4-7 table B, 8-15 table C), t3 the elapsed ticks, t5 the mode
// value.

GAME_FUNC(hack_far, 80384558, 0x48) {
    push_frame(ctx, kCycleFrame);
    put32(rdram, sp(ctx) + 0x3C, r(ctx, S3));
    put32(rdram, sp(ctx) + 0x40, r(ctx, S2));
    put32(rdram, sp(ctx) + 0x44, r(ctx, S1));
    put32(rdram, sp(ctx) + 0x4C, r(ctx, RA));
    GAME_CALL(80364B98);
    set(ctx, S0, w_address(rdram, kCycleBlockOffset));
    if (u16(rdram, kSceneIndex) != 4) {
        GAME_TAIL_CALL(803845C0);
    }
    GAME_TAIL_CALL(803845A0);
}

GAME_FUNC(hack_far, 803845A0, 0x20) {
    set(ctx, S1, u32(rdram, kFirstPair[0]));
    set(ctx, S2, u32(rdram, kFirstPair[1]));
    if (!in_low_ram(r(ctx, S1)) || !in_low_ram(r(ctx, S2))) {
        GAME_TAIL_CALL(803845C0);
    }
    GAME_TAIL_CALL(803845DC);
}

// Outside scene 4, or without both buffers: nothing recorded, so the next
// activation loads again.
GAME_FUNC(hack_far, 803845C0, 0x1C) {
    const uint32_t block = r(ctx, S0);
    put32(rdram, block + 0x00, 0);
    put32(rdram, block + 0x0C, 0);
    put32(rdram, block + 0x10, 0);
    put32(rdram, block + 0x08, uint32_t(-1));
    GAME_TAIL_CALL(80384930);
}

GAME_FUNC(hack_far, 803845DC, 0x8) {
    if (u32(rdram, r(ctx, S1)) != kCycleBufferMagic || u32(rdram, r(ctx, S2)) != kCycleBufferMagic) {
        GAME_TAIL_CALL(803845C0);
    }
    GAME_TAIL_CALL(8038462C);
}

// The mode value: the variant word when it lies in 20-113, else 0 (fixed index).
GAME_FUNC(hack_far, 8038462C, 0x24) {
    GAME_CALL(80366E88);
    set(ctx, T5, r(ctx, T1));
    if ((r(ctx, T1) >> 1) - 10 >= 47) {
        GAME_TAIL_CALL(80384650);
    }
    GAME_TAIL_CALL(80384654);
}

GAME_FUNC(hack_far, 80384650, 0x4) {
    set(ctx, T5, 0);
    GAME_TAIL_CALL(80384654);
}

GAME_FUNC(hack_far, 80384654, 0x24) {
    const uint32_t block = r(ctx, S0);
    set(ctx, T3, u32(rdram, kRetraceCount));
    if (r(ctx, T5) != u32(rdram, block) || r(ctx, S1) != u32(rdram, block + 0x0C) ||
        r(ctx, S2) != u32(rdram, block + 0x10)) {
        GAME_TAIL_CALL(80384678);
    }
    set(ctx, T3, r(ctx, T3) - u32(rdram, block + 0x04));
    GAME_TAIL_CALL(80384690);
}

// Restart: the counters run from now, and everything loads again.
GAME_FUNC(hack_far, 80384678, 0x18) {
    const uint32_t block = r(ctx, S0);
    put32(rdram, block + 0x00, r(ctx, T5));
    put32(rdram, block + 0x04, r(ctx, T3));
    put32(rdram, block + 0x08, uint32_t(-1));
    put32(rdram, block + 0x0C, r(ctx, S1));
    put32(rdram, block + 0x10, r(ctx, S2));
    set(ctx, T3, 0);
    GAME_TAIL_CALL(80384690);
}

GAME_FUNC(hack_far, 80384690, 0x24) {
    if (r(ctx, T5) != 0) {
        GAME_TAIL_CALL(803846C4);
    }
    GAME_TAIL_CALL(803846B4);
}

GAME_FUNC(hack_far, 803846B4, 0x10) {
    set(ctx, S3, kFixedIndex);
    GAME_TAIL_CALL(803846E4);
}

GAME_FUNC(hack_far, 803846C4, 0x10) {
    set(ctx, S3, (r(ctx, T3) / 13) % 6);
    GAME_TAIL_CALL(803846D4);
}

GAME_FUNC(hack_far, 803846D4, 0x10) {
    set(ctx, T4, ((r(ctx, T3) / 30) % 3) << 4);
    GAME_TAIL_CALL(80367A24);
}

// Loads only when the index changes.
GAME_FUNC(hack_far, 803846E4, 0xC) {
    if (r(ctx, S3) == u32(rdram, r(ctx, S0) + 0x08)) {
        GAME_TAIL_CALL(80384930);
    }
    GAME_TAIL_CALL(80384774);
}

// Back from the first code area with the whole index.
GAME_FUNC(hack_far, 80384770, 0x4) { GAME_TAIL_CALL(803846E4); }

GAME_FUNC(hack_far, 80384774, 0x8) {
    put32(rdram, r(ctx, S0) + 0x08, r(ctx, S3));
    GAME_TAIL_CALL(8038477C);
}

GAME_FUNC(hack_far, 8038477C, 0x4C) {
    args(ctx, 0, u16(rdram, kTableA + 2 * (r(ctx, S3) & 15)), r(ctx, S1));
    GAME_CALL(8038486C);
    args(ctx, 0, u16(rdram, kTableB + 2 * ((r(ctx, S3) >> 4) & 15)), r(ctx, S2));
    GAME_CALL(8038486C);
    GAME_TAIL_CALL(803847C8);
}

GAME_FUNC(hack_far, 803847C8, 0x28) {
    set(ctx, S1, u32(rdram, kSecondPair[0]));
    set(ctx, S2, u32(rdram, kSecondPair[1]));
    if (!in_low_ram(r(ctx, S1)) || !in_low_ram(r(ctx, S2)) || u32(rdram, r(ctx, S1)) != kCycleBufferMagic) {
        GAME_TAIL_CALL(80384930);
    }
    GAME_TAIL_CALL(80383BC8);
}

// Table C's file into the second pair's first buffer. Its index byte comes
// from a ROM table: an index past the table's ten halfwords, or a file
// number that does not exist, loads nothing.
GAME_FUNC(hack_far, 80383BC8, 0x34) {
    const uint32_t c = (r(ctx, S3) >> 8) & 0xFF;
    if (c <= 9) {
        const uint32_t file = u16(rdram, table_c(c));
        if (file != 0 && file <= kLastFileNumber) {
            args(ctx, 0, file, r(ctx, S1));
            GAME_CALL(8038486C);
        }
    }
    GAME_TAIL_CALL(80383BFC);
}

// Then 32 bytes into the second buffer: the second block for index 9.
GAME_FUNC(hack_far, 80383BFC, 0x18) {
    set(ctx, A0, kCopyBlocks[0]);
    if (((r(ctx, S3) >> 8) & 0xFF) != 9) {
        GAME_TAIL_CALL(80383C18);
    }
    GAME_TAIL_CALL(80383C14);
}

GAME_FUNC(hack_far, 80383C14, 0x4) {
    set(ctx, A0, kCopyBlocks[1]);
    GAME_TAIL_CALL(80383C18);
}

GAME_FUNC(hack_far, 80383C18, 0x18) {
    set(ctx, A1, r(ctx, S2));
    set(ctx, A2, 32);
    GAME_CALL(80032220);
    GAME_TAIL_CALL(80384930);
}

GAME_FUNC(hack_far, 80384930, 0x4) { GAME_TAIL_CALL(80384934); }

GAME_FUNC(hack_far, 80384934, 0x10) {
    set(ctx, S3, u32(rdram, sp(ctx) + 0x3C));
    set(ctx, S2, u32(rdram, sp(ctx) + 0x40));
    set(ctx, S1, u32(rdram, sp(ctx) + 0x44));
    GAME_TAIL_CALL(80384944);
}

// Both frames go: func_8001D2F0's ra, s0 and f20 come back and it returns.
GAME_FUNC(hack_far, 80384944, 0x2C) {
    const uint32_t update = sp(ctx) + kCycleFrame;
    set(ctx, RA, u32(rdram, update + 0x14));
    set(ctx, S0, u32(rdram, update + 0x10));
    ctx->f20.u32l = u32(rdram, update + 0x18);
    pop_frame(ctx, kCycleFrame + kUpdateFrame);
}
