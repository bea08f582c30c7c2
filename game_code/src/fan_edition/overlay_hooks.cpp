// The far image's hooks for the front-end overlays, the entry-name loader
// and the first code area's steps of the timed file cycling (section
// hack_far).
//
// The entry-name loader fetches the 49-byte name record n from ROM file 107:
// from the name block in RAM when one is cached, else straight from the
// cartridge, unpacking a packed file on the fly through a 4,096-byte ring in
// its 4,608-byte frame (the packed bytes come in 256-byte pieces). A record
// that lies past the file's unpacked size is given as 49 zero bytes instead
// of bytes from behind the file.
#include "far_first_area.hpp"

GAME_DECL(80000660); // cartridge read
GAME_DECL(80003DC4); // ROM file description
GAME_DECL(80009F44); // variant lookup
GAME_DECL(8000AEA0); // name bytes into the entry's area
GAME_DECL(8000B104); // func_8000B06C's string copy
GAME_DECL(8000B16C); // func_8000B06C's epilogue
GAME_DECL(8001DF48); // object set update
GAME_DECL(80384770); // the cycling's index step
GAME_DECL(8038486C); // small file load

// Fragments entered before their definition.
GAME_DECL(80364BCC); GAME_DECL(80364BEC); GAME_DECL(80364C08); GAME_DECL(80364C10);
GAME_DECL(803653E8); GAME_DECL(803653FC); GAME_DECL(80365778); GAME_DECL(80365784);
GAME_DECL(8036578C); GAME_DECL(80365794); GAME_DECL(80365958); GAME_DECL(80365964);
GAME_DECL(80365970); GAME_DECL(8036597C); GAME_DECL(80365984); GAME_DECL(80365990);
GAME_DECL(803659B8); GAME_DECL(803659D8); GAME_DECL(803659DC); GAME_DECL(80365ABC);
GAME_DECL(80365AE4); GAME_DECL(80366168); GAME_DECL(80366190); GAME_DECL(803661A0);
GAME_DECL(803661C0); GAME_DECL(803661DC); GAME_DECL(80366204); GAME_DECL(80366E70);
GAME_DECL(80366E7C); GAME_DECL(80366EAC); GAME_DECL(80367A3C); GAME_DECL(8036844C);
GAME_DECL(80368468); GAME_DECL(80368490); GAME_DECL(803684B4); GAME_DECL(803684C0);
GAME_DECL(803684DC); GAME_DECL(803684E8); GAME_DECL(80368508); GAME_DECL(80368554);
GAME_DECL(80368568); GAME_DECL(80368588); GAME_DECL(80368594); GAME_DECL(803685A8);
GAME_DECL(803685B0); GAME_DECL(803685B4); GAME_DECL(803688FC); GAME_DECL(8036891C);
GAME_DECL(80368970); GAME_DECL(80368984); GAME_DECL(8036898C);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

// ovl_b's state table and words, and what the wrapper of 0x800F3594 writes.
constexpr uint32_t kStateTable = 0x80119270;
constexpr uint32_t kStateWord = 0x80118F8C;
constexpr uint32_t kStateLimit = 0x80119178;

// The name loader's 4,608-byte frame: the file description at +0x10, the
// record at +0x40, the 256-byte input window at +0x80, the ring at +0x180,
// s0-s7 at +0x1180, ra at +0x11A0, the entrant's s2 again at +0x11A4, the
// reader's ra at +0x11A8.
constexpr uint32_t kNameFrame = 4608;
constexpr uint32_t kNameFile = 107;
constexpr uint32_t kNameRecord = 49;
constexpr uint32_t kCachedNames = 0x8003FD9C;
constexpr uint32_t kRecordAt = 0x40, kWindowAt = 0x80, kRingAt = 0x180;
constexpr uint32_t kSavedS0 = 0x1180, kSavedS2 = 0x11A4, kReaderRa = 0x11A8; // ra at +0x11A0
constexpr uint32_t kRingStart = 0xFEE;

// The cycle block and the two buffers the step fills.
constexpr uint32_t kCycleBlockOffset = 0x1BEE0; // from W
constexpr uint32_t kCycleBufferA = 0x80085E4C;
constexpr uint32_t kCycleBufferB = 0x800849EC;
constexpr uint32_t kCycleTable = 0x803664D0; // 16 bytes
constexpr uint32_t kCycleOff = 0x80087B4E;   // halfword
constexpr uint32_t kCycleStepRa = 0x34;       // in the cycling's frame

} // namespace

// ---- ovl_b state hook (W - 0x33C0) ----------------------------------------------------------

GAME_FUNC(hack_far, 80365730, 0x48) {
    set(ctx, T0, 0x80120000);
    set(ctx, S0, kStateTable + 4 * r(ctx, S3));
    set(ctx, T1, u32(rdram, kStateLimit));
    set(ctx, V0, u32(rdram, kStateWord));
    if (r(ctx, S3) != 1) {
        GAME_TAIL_CALL(80365794);
    }
    set(ctx, V1, u32(rdram, r(ctx, S0)));
    set(ctx, V0, r(ctx, V0) + 1);
    if (r(ctx, V0) != 0) {
        GAME_TAIL_CALL(80365794);
    }
    GAME_TAIL_CALL(80365778);
}

GAME_FUNC(hack_far, 80365778, 0xC) {
    if (rs(ctx, V1) == -3) {
        GAME_TAIL_CALL(8036578C);
    }
    GAME_TAIL_CALL(80365784);
}

GAME_FUNC(hack_far, 80365784, 0x8) {
    set(ctx, V0, r(ctx, T1) - 5);
    if (r(ctx, V1) == 6 && r(ctx, V0) == 0) {
        GAME_TAIL_CALL(8036578C);
    }
    GAME_TAIL_CALL(80365794);
}

// State -3, or 6 with the limit word 5: the state moves on unless it equals
// the table's first word.
GAME_FUNC(hack_far, 8036578C, 0x8) {
    set(ctx, T2, u32(rdram, kStateTable));
    if (r(ctx, V1) != r(ctx, T2)) put32(rdram, r(ctx, S0), r(ctx, V1) + 1);
    set(ctx, V0, uint32_t(-5));
    GAME_TAIL_LOOKUP(0x801239D8);
}

GAME_FUNC(hack_far, 80365794, 0x4) { GAME_TAIL_LOOKUP(0x80123770); }

// ---- ovl_b selection hook (W - 0x31C0) ---------------------------------------------------------

GAME_FUNC(hack_far, 80365930, 0x28) {
    set(ctx, S0, kStateTable + 4 * r(ctx, S3));
    set(ctx, T1, u32(rdram, r(ctx, S0)));
    set(ctx, T2, u32(rdram, kSelection));
    if (r(ctx, T2) == 2) {
        GAME_TAIL_CALL(80365984);
    }
    GAME_TAIL_CALL(80365958);
}

GAME_FUNC(hack_far, 80365958, 0xC) {
    if (r(ctx, T2) == 7) {
        GAME_TAIL_CALL(80365984);
    }
    GAME_TAIL_CALL(80365964);
}

GAME_FUNC(hack_far, 80365964, 0xC) {
    if (r(ctx, T2) == 12) {
        GAME_TAIL_CALL(80365984);
    }
    GAME_TAIL_CALL(80365970);
}

GAME_FUNC(hack_far, 80365970, 0xC) {
    if (r(ctx, T2) == 17) {
        GAME_TAIL_CALL(80365984);
    }
    GAME_TAIL_CALL(8036597C);
}

GAME_FUNC(hack_far, 8036597C, 0x8) { GAME_TAIL_LOOKUP(0x8011DA24); }

GAME_FUNC(hack_far, 80365984, 0xC) { GAME_TAIL_LOOKUP(0x80123824); }

// ---- wrapper around ovl_a's 0x800F3594 (W - 0x3760, called from ovl_b) ------------------------
// Frame 32: ra at +0x1C, s0 at +0x18, the routine's stack argument at +0x10.

GAME_FUNC(hack_far, 80365390, 0x58) {
    push_frame(ctx, 32);
    put32(rdram, sp(ctx) + 0x1C, r(ctx, RA));
    put32(rdram, sp(ctx) + 0x18, r(ctx, S0));
    GAME_CALL_LOOKUP(0x800F7B88);
    set(ctx, S0, r(ctx, V0));
    put32(rdram, 0x8012C464, ((r(ctx, S0) + 1) * 256) & 0x1F00);
    set(ctx, A1, 36);
    put32(rdram, sp(ctx) + 0x10, 36);
    if (u32(rdram, u32(rdram, hook_entry(19))) != 2) {
        GAME_TAIL_CALL(803653E8);
    }
    GAME_TAIL_CALL(803653FC);
}

GAME_FUNC(hack_far, 803653E8, 0x14) {
    set(ctx, A0, 2);
    GAME_CALL_LOOKUP(0x800F3594);
    GAME_TAIL_CALL(803659DC);
}

// During a follow-up run: the variant word from 0x80040890, or the variant of
// participant slot 0's entry.
GAME_FUNC(hack_far, 803653FC, 0x34) {
    set(ctx, T3, uint32_t(int32_t(s16(rdram, 0x80040890))));
    if (rs(ctx, T3) > 0) {
        put32(rdram, 0x8012C444, r(ctx, T3));
    } else {
        set(ctx, A0, u32(rdram, 0x800A0730));
        GAME_CALL(80009F44);
        if (rs(ctx, V0) >= 0) put32(rdram, 0x8012C444, r(ctx, V0));
    }
    GAME_TAIL_CALL(80365990);
}

// Items 21, 22 and 3 call the routine with 37 and their number k.
GAME_FUNC(hack_far, 80365990, 0x28) {
    const uint32_t item = r(ctx, S0);
    set(ctx, T0, item == 21 ? 1 : item == 22 ? 2 : item == 3 ? 3 : 0);
    if (r(ctx, T0) == 0) {
        GAME_TAIL_CALL(803659D8);
    }
    GAME_TAIL_CALL(803659B8);
}

GAME_FUNC(hack_far, 803659B8, 0x20) {
    put32(rdram, 0x801190E8, r(ctx, T0));
    put32(rdram, 0x80118A70, r(ctx, T0) + 61912);
    put32(rdram, sp(ctx) + 0x10, 37);
    args(ctx, 2, 37);
    GAME_CALL_LOOKUP(0x800F3594);
    GAME_TAIL_CALL(803659DC);
}

GAME_FUNC(hack_far, 803659D8, 0x4) {
    args(ctx, 2, u32(rdram, sp(ctx) + 0x10));
    GAME_CALL_LOOKUP(0x800F3594);
    GAME_TAIL_CALL(803659DC);
}

GAME_FUNC(hack_far, 803659DC, 0x14) {
    set(ctx, RA, u32(rdram, sp(ctx) + 0x1C));
    set(ctx, S0, u32(rdram, sp(ctx) + 0x18));
    pop_frame(ctx, 32);
}

// ---- combiner override (W - 0x3060, called from ovl_c with s2 = a draw object) --------------

GAME_FUNC(hack_far, 80365A90, 0x2C) {
    set(ctx, A0, sp(ctx) + 24);
    set(ctx, A1, r(ctx, S2));
    set(ctx, A2, u32(rdram, u32(rdram, r(ctx, S2) + 0x68) + 4));
    set(ctx, T0, u32(rdram, r(ctx, S2) + 0x64));
    if (r(ctx, T0) == 0x8016DA50 || r(ctx, T0) == 0x8016DA3A) {
        GAME_TAIL_CALL(80365ABC);
    }
    GAME_TAIL_CALL(80365AE4);
}

GAME_FUNC(hack_far, 80365ABC, 0x28) {
    set(ctx, T1, u32(rdram, r(ctx, A0)));
    put32(rdram, r(ctx, T1), 0xFC5196A3);
    put32(rdram, r(ctx, T1) + 4, 0x112CFE7F);
    put32(rdram, r(ctx, A0), r(ctx, T1) + 8);
}

GAME_FUNC(hack_far, 80365AE4, 0x8) { GAME_TAIL_LOOKUP(0x80134F18); }

// ---- entry-name loader (W - 0x700, from func_8000B06C with v0 and a1) ----------------------
// s3 = the record's offset 49 n; the packed path keeps s0 = the next ROM
// address, s1 = the window index (256 = empty), s4 = the output position,
// s5 = the ring's write position, s6 = the flag bits, s2 = the reference's
// ring position, s7 = its bytes left, t7 = the byte being written.

GAME_FUNC(hack_far, 803683F0, 0x5C) {
    push_frame(ctx, kNameFrame);
    save_words(rdram, ctx, kSavedS0, {S0, S1, S2, S3, S4, S5, S6, S7, RA, S2});
    set(ctx, S3, kNameRecord * (r(ctx, A1) + r(ctx, V0)));
    set(ctx, T0, u32(rdram, kCachedNames));
    if (r(ctx, T0) != 0) {
        GAME_TAIL_CALL(8036844C);
    }
    GAME_TAIL_CALL(80368468);
}

GAME_FUNC(hack_far, 8036844C, 0x1C) {
    set(ctx, A1, r(ctx, T0) + r(ctx, S3));
    GAME_TAIL_CALL(80368970);
}

// File 107 from the cartridge; a record past its unpacked size is none.
GAME_FUNC(hack_far, 80368468, 0x28) {
    args(ctx, sp(ctx) + 0x10, kNameFile);
    GAME_CALL(80003DC4);
    set(ctx, S0, u32(rdram, sp(ctx) + 0x10));
    if (uint64_t(r(ctx, S3)) + kNameRecord > u32(rdram, sp(ctx) + 0x18)) {
        GAME_TAIL_CALL(803685B4);
    }
    if (u32(rdram, sp(ctx) + 0x1C) != 0) {
        GAME_TAIL_CALL(803684B4);
    }
    GAME_TAIL_CALL(80368490);
}

// Stored: 50 bytes from the even address at or below the record's.
GAME_FUNC(hack_far, 80368490, 0x24) {
    const uint32_t rom = r(ctx, S0) + r(ctx, S3);
    args(ctx, rom & ~1u, sp(ctx) + kWindowAt, 50);
    GAME_CALL(80000660);
    set(ctx, A1, sp(ctx) + kWindowAt + ((r(ctx, S0) + r(ctx, S3)) & 1));
    GAME_TAIL_CALL(80368970);
}

// Packed: a cleared ring, then the stream from the start.
GAME_FUNC(hack_far, 803684B4, 0xC) {
    set(ctx, T0, sp(ctx) + kRingAt);
    set(ctx, T1, 4096);
    GAME_TAIL_CALL(803684C0);
}

GAME_FUNC(hack_far, 803684C0, 0x1C) {
    for (uint32_t i = 0; i < r(ctx, T1); i += 4) put32(rdram, r(ctx, T0) + i, 0);
    set(ctx, T0, r(ctx, T0) + r(ctx, T1));
    set(ctx, T1, 0);
    GAME_TAIL_CALL(803684DC);
}

GAME_FUNC(hack_far, 803684DC, 0xC) {
    set(ctx, S0, r(ctx, S0) + 4);
    set(ctx, S1, 256);
    GAME_TAIL_CALL(803684E8);
}

GAME_FUNC(hack_far, 803684E8, 0x20) {
    set(ctx, S4, 0);
    set(ctx, S5, kRingStart);
    set(ctx, S6, 0);
    set(ctx, S7, 0);
    GAME_TAIL_CALL(80368508);
}

// Token loop: a new flag byte when the eight items are used up.
GAME_FUNC(hack_far, 80368508, 0x4C) {
    if (r(ctx, S6) & 0x100) {
        if (r(ctx, S6) & 1) {
            GAME_TAIL_CALL(80368554);
        }
        GAME_TAIL_CALL(80368568);
    }
    FAR_CALL_W(-0x200);
    set(ctx, S6, r(ctx, V0) | 0xFF00);
    if (r(ctx, S6) & 1) {
        GAME_TAIL_CALL(80368554);
    }
    GAME_TAIL_CALL(80368568);
}

GAME_FUNC(hack_far, 80368554, 0x14) {
    FAR_CALL_W(-0x200);
    set(ctx, T7, r(ctx, V0));
    set(ctx, S7, 0);
    GAME_TAIL_CALL(80368588);
}

GAME_FUNC(hack_far, 80368568, 0x20) {
    FAR_CALL_W(-0x200);
    set(ctx, S2, r(ctx, V0));
    FAR_CALL_W(-0x200);
    set(ctx, S2, r(ctx, S2) | ((r(ctx, V0) << 4) & 0xF00));
    set(ctx, S7, (r(ctx, V0) & 0xF) + 3);
    GAME_TAIL_CALL(80368594);
}

// A byte out: into the ring, and into the record while it is in range.
GAME_FUNC(hack_far, 80368588, 0xC) {
    const uint32_t b = r(ctx, T7) & 0xFF;
    put8(rdram, sp(ctx) + kRingAt + r(ctx, S5), uint8_t(b));
    const uint32_t p = r(ctx, S4);
    if (p >= r(ctx, S3) && p < r(ctx, S3) + kNameRecord) put8(rdram, sp(ctx) + kRecordAt + (p - r(ctx, S3)), uint8_t(b));
    set(ctx, S5, (r(ctx, S5) + 1) & 0xFFF);
    set(ctx, S4, p + 1);
    if (r(ctx, S4) == r(ctx, S3) + kNameRecord) {
        GAME_TAIL_CALL(803685A8);
    }
    if (r(ctx, S7) != 0) {
        GAME_TAIL_CALL(80368594);
    }
    GAME_TAIL_CALL(803685B0);
}

GAME_FUNC(hack_far, 80368594, 0x14) {
    set(ctx, T7, u8(rdram, sp(ctx) + kRingAt + r(ctx, S2)));
    set(ctx, S2, (r(ctx, S2) + 1) & 0xFFF);
    set(ctx, S7, r(ctx, S7) - 1);
    GAME_TAIL_CALL(80368588);
}

GAME_FUNC(hack_far, 803685A8, 0x8) {
    set(ctx, A1, sp(ctx) + kRecordAt);
    GAME_TAIL_CALL(80368970);
}

GAME_FUNC(hack_far, 803685B0, 0x4) {
    set(ctx, S6, r(ctx, S6) >> 1);
    GAME_TAIL_CALL(80368508);
}

// A record outside the file: 49 zero bytes.
GAME_FUNC(hack_far, 803685B4, 0x3C) {
    for (uint32_t i = 0; i < kNameRecord; ++i) put8(rdram, sp(ctx) + kRecordAt + i, 0);
    set(ctx, A1, sp(ctx) + kRecordAt);
    GAME_TAIL_CALL(80368970);
}

// The byte reader (W - 0x200): the next packed byte in v0, a new 256-byte
// piece when the window is used up.
GAME_FUNC(hack_far, 803688F0, 0xC) {
    if (r(ctx, S1) >= 256) {
        GAME_TAIL_CALL(803688FC);
    }
    GAME_TAIL_CALL(8036891C);
}

GAME_FUNC(hack_far, 803688FC, 0x20) {
    put32(rdram, sp(ctx) + kReaderRa, r(ctx, RA));
    args(ctx, r(ctx, S0), sp(ctx) + kWindowAt, 256);
    GAME_CALL(80000660);
    set(ctx, S0, r(ctx, S0) + 256);
    set(ctx, S1, 0);
    set(ctx, RA, u32(rdram, sp(ctx) + kReaderRa));
    GAME_TAIL_CALL(8036891C);
}

GAME_FUNC(hack_far, 8036891C, 0x14) {
    set(ctx, V0, u8(rdram, sp(ctx) + kWindowAt + r(ctx, S1)));
    set(ctx, S1, r(ctx, S1) + 1);
}

// The record (a1) into the entrant's area, then on in func_8000B06C's body.
GAME_FUNC(hack_far, 80368970, 0x1C) {
    set(ctx, A0, u32(rdram, sp(ctx) + kSavedS2));
    GAME_CALL(8000AEA0);
    load_words(rdram, ctx, kSavedS0, {S0, S1, S2, S3, S4, S5, S6, S7, RA});
    pop_frame(ctx, kNameFrame);
    GAME_TAIL_CALL(80368984);
}

GAME_FUNC(hack_far, 80368984, 0x8) {
    if (u32(rdram, sp(ctx) + 0x1C) == 0x8015FA88) {
        GAME_TAIL_CALL(8036898C);
    }
    GAME_TAIL_CALL(8000B104);
}

GAME_FUNC(hack_far, 8036898C, 0x8) { GAME_TAIL_CALL(8000B16C); }

// ---- file-cycle steps ----------------------------------------------------------------------

// Called by the cycling first (its frame's word +0x34 keeps ra): in scene 4,
// two distinct buffers that start with the buffer word get file 5904 (plus a
// step from the 16-byte table unless 0x80087B4E is set) and file 5906, once
// per change; otherwise the step's record in the cycle block is cleared.
GAME_FUNC(hack_far, 80364B98, 0x34) {
    put32(rdram, sp(ctx) + kCycleStepRa, r(ctx, RA));
    GAME_CALL(8001DF48);
    set(ctx, S0, w_address(rdram, kCycleBlockOffset));
    if (u16(rdram, kSceneIndex) != 4) {
        GAME_TAIL_CALL(80364C10);
    }
    GAME_TAIL_CALL(80364BCC);
}

GAME_FUNC(hack_far, 80364BCC, 0x20) {
    set(ctx, S1, u32(rdram, kCycleBufferA));
    set(ctx, S2, u32(rdram, kCycleBufferB));
    if (!in_low_ram(r(ctx, S1)) || !in_low_ram(r(ctx, S2))) {
        GAME_TAIL_CALL(80364C10);
    }
    GAME_TAIL_CALL(80364BEC);
}

GAME_FUNC(hack_far, 80364BEC, 0x1C) {
    if (u32(rdram, r(ctx, S1)) != kCycleBufferMagic || u32(rdram, r(ctx, S2)) != kCycleBufferMagic) {
        GAME_TAIL_CALL(80364C10);
    }
    GAME_TAIL_CALL(80364C08);
}

GAME_FUNC(hack_far, 80364C08, 0x8) {
    if (r(ctx, S1) == r(ctx, S2)) {
        GAME_TAIL_CALL(80364C10);
    }
    GAME_TAIL_CALL(80366168);
}

GAME_FUNC(hack_far, 80364C10, 0x20) {
    put32(rdram, r(ctx, S0) + 0x14, 0);
    put32(rdram, r(ctx, S0) + 0x18, 0);
    put32(rdram, r(ctx, S0) + 0x1C, 0);
    GAME_TAIL_CALL(80366E70);
}

// A sled nothing enters, falling into the file choice.
GAME_DECL(80366138); GAME_DECL(80366140); GAME_DECL(80366148); GAME_DECL(80366150); GAME_DECL(80366158); GAME_DECL(80366160);
GAME_FUNC(hack_far, 80366130, 0x8) { GAME_TAIL_CALL(80366138); }
GAME_FUNC(hack_far, 80366138, 0x8) { GAME_TAIL_CALL(80366140); }
GAME_FUNC(hack_far, 80366140, 0x8) { GAME_TAIL_CALL(80366148); }
GAME_FUNC(hack_far, 80366148, 0x8) { GAME_TAIL_CALL(80366150); }
GAME_FUNC(hack_far, 80366150, 0x8) { GAME_TAIL_CALL(80366158); }
GAME_FUNC(hack_far, 80366158, 0x8) { GAME_TAIL_CALL(80366160); }
GAME_FUNC(hack_far, 80366160, 0x8) { GAME_TAIL_CALL(80366168); }

GAME_FUNC(hack_far, 80366168, 0x28) {
    set(ctx, S3, 5904);
    if (u16(rdram, kCycleOff) == 0) {
        const uint32_t step = (u32(rdram, r(ctx, S0) + 8) >> 8) & 15;
        set(ctx, S3, r(ctx, S3) + u8(rdram, kCycleTable + step));
    }
    GAME_TAIL_CALL(80366190);
}

GAME_FUNC(hack_far, 80366190, 0x10) {
    if (u32(rdram, r(ctx, S0) + 0x14) != r(ctx, S3)) {
        GAME_TAIL_CALL(803661C0);
    }
    GAME_TAIL_CALL(803661A0);
}

GAME_FUNC(hack_far, 803661A0, 0x20) {
    if (u32(rdram, r(ctx, S0) + 0x18) != r(ctx, S1) || u32(rdram, r(ctx, S0) + 0x1C) != r(ctx, S2)) {
        GAME_TAIL_CALL(803661C0);
    }
    GAME_TAIL_CALL(80366E70);
}

GAME_FUNC(hack_far, 803661C0, 0x1C) {
    put32(rdram, r(ctx, S0) + 0x14, r(ctx, S3));
    put32(rdram, r(ctx, S0) + 0x18, r(ctx, S1));
    put32(rdram, r(ctx, S0) + 0x1C, r(ctx, S2));
    GAME_TAIL_CALL(803661DC);
}

GAME_FUNC(hack_far, 803661DC, 0x28) {
    set(ctx, A1, r(ctx, S3));
    set(ctx, A2, r(ctx, S1));
    GAME_CALL(8038486C);
    set(ctx, A1, 5906);
    set(ctx, A2, r(ctx, S2));
    GAME_TAIL_CALL(80366204);
}

GAME_FUNC(hack_far, 80366204, 0x4) {
    GAME_CALL(8038486C);
    GAME_TAIL_CALL(80366E70);
}

// Starts in the delay slot of the load above; nothing reaches it.
GAME_FUNC(hack_far, 80366208, 0x28) {
    GAME_CALL(8038486C);
    GAME_TAIL_CALL(80366E70);
}

// Nothing enters it: ra stored as a doubleword at ra - 1 (byte by byte, and
// only where the eight bytes are guest RAM), then the return.
GAME_FUNC(hack_far, 80366E6C, 0x4) {
    const uint32_t at = r(ctx, RA) - 1;
    if (at >= 0x80000000u && at <= 0x807FFFF8u) {
        const uint64_t value = uint64_t(int64_t(rs(ctx, RA)));
        for (uint32_t i = 0; i < 8; ++i) put8(rdram, at + i, uint8_t(value >> (56 - 8 * i)));
    }
    GAME_TAIL_CALL(80366E70);
}

GAME_FUNC(hack_far, 80366E70, 0xC) {
    set(ctx, RA, u32(rdram, sp(ctx) + kCycleStepRa));
    GAME_TAIL_CALL(80366E7C);
}

GAME_FUNC(hack_far, 80366E7C, 0xC) {}

// t1 = the variant word while the front-end mode is -11 or -10, else 0.
GAME_FUNC(hack_far, 80366E88, 0x24) {
    set(ctx, T0, 0x80040000);
    set(ctx, T1, 0);
    const int32_t mode = s32(rdram, kFrontEndMode);
    if (mode == -11 || mode == -10) {
        GAME_TAIL_CALL(80366EAC);
    }
}

GAME_FUNC(hack_far, 80366EAC, 0x8) { set(ctx, T1, uint32_t(int32_t(s16(rdram, 0x80040890)))); }

// The index's table C part: byte (elapsed / 10) mod 51 of the 51-byte table.
GAME_FUNC(hack_far, 80367A24, 0x18) {
    set(ctx, S3, r(ctx, S3) | r(ctx, T4));
    set(ctx, T4, r(ctx, T3) / 10);
    GAME_TAIL_CALL(80367A3C);
}

GAME_FUNC(hack_far, 80367A3C, 0x24) {
    set(ctx, T4, r(ctx, T4) % 51);
    set(ctx, T2, w_address(rdram, 0) + r(ctx, T4));
    set(ctx, T4, uint32_t(u8(rdram, r(ctx, T2) - 0x1090)) << 8);
    set(ctx, S3, r(ctx, S3) | r(ctx, T4));
    GAME_TAIL_CALL(80384770);
}
