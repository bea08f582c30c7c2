// The fan edition's hooks: section hack_main (appended to the resident
// segment) and section hack_ovl_a (appended to ovl_a, resident with it).
//
// A patched game routine enters a hook in place of one of its instructions or
// calls; the hook adjusts values or records, does the displaced work and then
// returns, tail-calls the routine the patched call meant, or jumps back into
// the patched routine at a resume point. Hooks that work on their entrant's
// stack frame use offsets from the entrant's sp (a hook keeps no frame of its
// own unless it calls out).
#include "game_code/game_functions.h"
#include "guest.hpp"

// The port's flag for the one jump into a caller's body (qrv/game_hooks.h).
extern "C" uint32_t gorm64vx_took_jump;

GAME_DECL(80009F4C); // entry-record halfword lookup
GAME_DECL(8000C4F0); // texture block load from a ROM file
GAME_DECL(8001170C); // slot value from the 36-byte record table
GAME_DECL(80016504); // rest of the sound-control routine func_800164FC
GAME_DECL(80019138); // builder chain steps
GAME_DECL(80019E90);
GAME_DECL(80024FB8); // voice output volume
GAME_DECL(800290C0); // ADPCM decoder step
GAME_DECL(8002A620); // synthesizer voice filter update
GAME_DECL(8002C560); // text-code table lookup
GAME_DECL(8003C3F0);
GAME_DECL(8003C588);
GAME_DECL(80162ACC); // ovl_c list scroll, after its patched start

namespace {

using namespace game_code::guest;

constexpr uint32_t kMatchSetupByte = 0x800B5D14;
constexpr uint32_t kWrestlerRecords = 0x8016C450;
constexpr uint32_t kWrestlerRecordSize = 788;
constexpr uint32_t kSoundDataPointer = 0x80056FD0;
constexpr uint32_t kRememberedSound = 0x8003C3EC;

inline uint32_t wrestler_record(uint32_t slot) { return kWrestlerRecords + kWrestlerRecordSize * slot; }

// Shared by the resource and file substitutions: a match setup other than 1
// and 4 whose two timer words differ by neither 1200 nor 720.
bool alternate_condition(const uint8_t* rdram) {
    const uint8_t setup = u8(rdram, kMatchSetupByte);
    const uint32_t difference = u32(rdram, 0x80083ABC) - u32(rdram, 0x80083AAC);
    return setup != 1 && setup != 4 && difference != 1200 && difference != 720;
}

// Both bits 0x04 and 0x08 of a wrestler record's byte +0x6A.
bool both_hold_bits(const uint8_t* rdram, uint32_t record) { return (u8(rdram, record + 0x6A) & 0x0C) == 0x0C; }

// The halfword +0x76 of a record by its kind (+0x60); t0 and t1 keep the kind
// and the value the hook would write for kind 0x5108 or any other.
void set_value_by_kind(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    const uint16_t kind = u16(rdram, record + 0x60);
    const uint32_t value = kind == 0x5108 ? 93 : 121;
    if (kind == 0x5108 || kind == 0x5109) put16(rdram, record + 0x76, uint16_t(value));
    ctx->r8 = S32(kind);
    ctx->r9 = S32(value);
}

} // namespace

// ---- hack_main ------------------------------------------------------------------

// Resource substitution in the draw-node set-up (func_8000C1AC): for resource
// ids 1347 and 5611 (a3) the id in a1's high half becomes 1347, or 1367 under
// the alternate condition. Then the displaced store of s4 at the entrant's
// sp + 0x20.
GAME_FUNC(hack_main, 8003AF34, 0x6C) {
    const uint32_t id = U32(ctx->r7);
    if (id == 1347 || id == 5611) ctx->r5 = S32(alternate_condition(rdram) ? 0x05570000 : 0x05430000);
    put32(rdram, sp(ctx) + 0x20, U32(ctx->r20));
}

// Called from ovl_d's func_8014261C with v0 = its flag bit 3. Toggles the
// counter word when the input halfword asks for it; then returns when v0 was
// set, otherwise runs the caller's body from 0x80142684 in place of the
// return. A translated call cannot leave its caller that way, so the port
// flag tells the caller to return at once when this returns.
GAME_FUNC(hack_main, 8003AFA0, 0x60) {
    const gpr incoming = ctx->r2;
    if (u16(rdram, 0x8009B156) & 0x10) {
        const uint32_t value = u32(rdram, 0x8016BE74) == 1 ? 3 : 1;
        put32(rdram, 0x8016BE74, value);
        put32(rdram, 0x8016BE78, 0);
        ctx->r2 = S32(value);
    }
    if (incoming != 0) return;
    gorm64vx_took_jump = 1;
    GAME_TAIL_LOOKUP(0x80142684);
}

// Scene value by scene index (0x800869D2), forced to 1 for value 4 when s2 is
// 30, the match flag word has bit 1 and the match setup is 4.
GAME_FUNC(hack_main, 8003B000, 0x80) {
    const int16_t scene = s16(rdram, 0x800869D2);
    int32_t value = s16(rdram, 0x80047B54 + 2 * uint32_t(int32_t(scene)));
    if (value == 4 && U32(ctx->r18) == 30 && (u32(rdram, 0x80174EF4) & 2) && u8(rdram, kMatchSetupByte) == 4) {
        value = 1;
    }
    ctx->r2 = S32(value);
}

// ROM file substitution before a texture block load: file 1343 becomes 1369
// for s5 = 2 under the alternate condition.
GAME_FUNC(hack_main, 8003B080, 0x58) {
    if (U32(ctx->r21) == 2 && U32(ctx->r5) == 1343 && alternate_condition(rdram)) ctx->r5 = S32(1369);
    GAME_TAIL_CALL(8000C4F0);
}

// Part id of a builder step: 2106 for the record s2 whose bytes 0, 9, 11 and
// 15 are 7, 2, 0 and 10, else the halfword at a1; v0 = word s1 + 0x248.
GAME_FUNC(hack_main, 8003B0D8, 0x58) {
    const uint32_t source = U32(ctx->r18);
    const bool special = u8(rdram, source) == 7 && u8(rdram, source + 9) == 2 && u8(rdram, source + 11) == 0 &&
                         u8(rdram, source + 15) == 10;
    ctx->r3 = special ? 2106 : u16(rdram, U32(ctx->r5));
    ctx->r2 = S32(u32(rdram, U32(ctx->r17) + 0x248));
    ctx->r8 = S32(0x800A0000);
    GAME_TAIL_CALL(80019E90);
}

// Entered by a jump from ovl_d's func_800F0528: the single-value flag at the
// entrant's sp + 0x1C is 1 when the slots that the match option word's low
// four bits pick hold one value between them (bits of their low bytes).
GAME_FUNC(hack_main, 8003B130, 0x68) {
    const uint32_t frame = sp(ctx);
    put32(rdram, frame + 0x1C, 0);
    const uint32_t options = u32(rdram, 0x800980A0);
    if (options & 0x200) {
        uint32_t mask = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            if (options & (1u << k)) mask |= 1u << (u8(rdram, 0x80175B5B + 4 * k) & 31);
        }
        if (mask != 0) put32(rdram, frame + 0x1C, (mask & (mask - 1)) == 0 ? 1 : 0);
    }
    put32(rdram, frame + 0x34, U32(ctx->r21));
    ctx->r21 = ctx->r4;
    GAME_TAIL_LOOKUP(0x800F053C);
}

// In place of ovl_d's call of func_8001170C for slot a0: with the flag set,
// only slots whose record (or linked slot's record) holds both bits 0x04 and
// 0x08 of +0x6A get a value; others give 0.
GAME_FUNC(hack_main, 8003B198, 0x68) {
    if (u32(rdram, sp(ctx) + 0x1C) == 0) {
        ctx->r8 = S32(788);
        GAME_TAIL_CALL(8001170C);
    }
    const uint32_t record = wrestler_record(U32(ctx->r4));
    if (both_hold_bits(rdram, record)) {
        GAME_TAIL_CALL(8001170C);
    }
    if (both_hold_bits(rdram, wrestler_record(u32(rdram, record + 0x0C)))) {
        GAME_TAIL_CALL(8001170C);
    }
    ctx->r2 = 0;
}

// Entered by a jump from ovl_d with v0 = a code: picks where ovl_d goes on and
// the t0 it finds there; codes 20-31 with the flag set name the wrestler pair
// (halfwords at the entrant's sp + 16 and sp + 18).
GAME_FUNC(hack_main, 8003B200, 0x68) {
    constexpr uint32_t kNextEntry = 0x800F07B4;
    constexpr uint32_t kPairEntry = 0x800F07C8;
    const int32_t code = int32_t(U32(ctx->r2));
    const uint32_t frame = sp(ctx);
    const uint32_t flag = u32(rdram, frame + 0x1C);
    if (code >= 32) {
        ctx->r8 = 0;
        GAME_TAIL_LOOKUP(kPairEntry);
    }
    if (code <= 19) {
        ctx->r8 = S32(flag);
        GAME_TAIL_LOOKUP(kNextEntry);
    }
    ctx->r8 = S32(0x80170000);
    if (flag == 0) {
        GAME_TAIL_LOOKUP(kNextEntry);
    }
    const uint32_t slot = uint32_t(u8(rdram, 0x8016C012)) - 1;
    if (slot >= 4) {
        GAME_TAIL_LOOKUP(kNextEntry);
    }
    const uint32_t linked = u32(rdram, wrestler_record(slot) + 0x0C);
    if (linked >= 4) {
        ctx->r8 = 0;
        GAME_TAIL_LOOKUP(kNextEntry);
    }
    put16(rdram, frame + 16, uint16_t(slot));
    put16(rdram, frame + 18, uint16_t(linked));
    ctx->r8 = 1;
    GAME_TAIL_LOOKUP(kPairEntry);
}

// The flow steps' jump through hook address table entry 16 (the after-match
// routine of the far code).
GAME_FUNC(hack_main, 8003B268, 0x1040) {
    ctx->r1 = S32(u32(rdram, 0x80089020));
    GAME_TAIL_LOOKUP(ctx->r1);
}

// Start of the sound-control routine func_800164FC: remembers the sound word
// of voice a0 (34..113) when the call comes from the match overlay's main
// routine (return address 0x800E6F2C), else 0; then the routine's own first
// instructions and its rest.
GAME_FUNC(hack_main, 8003C2A8, 0x5C) {
    const uint32_t voice = U32(ctx->r4);
    uint32_t remembered = 0;
    if (U32(ctx->r31) == 0x800E6F2C && voice - 0x22 < 80) {
        const uint32_t words = u32(rdram, u32(rdram, kSoundDataPointer) + 0x2C);
        remembered = u32(rdram, words + 4 * (voice - 24));
    }
    put32(rdram, kRememberedSound, remembered);
    ctx->r2 = S32(int32_t(s16(rdram, 0x80040892)));
    ctx->r3 = S32(0x80040000);
    GAME_TAIL_CALL(80016504);
}

// In the synthesizer's ADPCM path (voice record s0): a voice playing the
// remembered sound once from its start gets its loop word +0x30 from +0x18.
GAME_FUNC(hack_main, 8003C304, 0x4C) {
    const uint32_t voice = U32(ctx->r16);
    if (u32(rdram, voice + 0x20) == u32(rdram, kRememberedSound) && u32(rdram, voice + 0x38) == 1 &&
        u32(rdram, voice + 0x30) == 0) {
        put32(rdram, voice + 0x30, u32(rdram, voice + 0x18));
    }
    ctx->r2 = S32(u32(rdram, voice + 0x24));
    ctx->r3 = S32(0x00FF0000);
    GAME_TAIL_CALL(800290C0);
}

// ovl_a's func_800F4210: bit 0x20 of byte s0 + 2 takes bit 0x40 of byte
// s1 + 11; then the entrant's saved ra and s1 come back and it goes on at
// 0x800F432C.
GAME_FUNC(hack_main, 8003C350, 0x30) {
    const uint32_t a = U32(ctx->r16);
    const uint32_t b = U32(ctx->r17);
    const uint8_t flags = u8(rdram, a + 2);
    put8(rdram, a + 2, (u8(rdram, b + 11) & 0x40) ? uint8_t(flags | 0x20) : uint8_t(flags & ~0x20));
    ctx->r31 = S32(u32(rdram, sp(ctx) + 0x20));
    ctx->r17 = S32(u32(rdram, sp(ctx) + 0x1C));
    GAME_TAIL_LOOKUP(0x800F432C);
}

// ovl_a's func_800F40F0: sets (never clears) bit 0x40 of byte s1 + 11 from bit
// 0x20 of byte s0 + 2 and clears bits 0x40 and 0x80 of byte s1 + 4; goes on
// at 0x800F4204.
GAME_FUNC(hack_main, 8003C380, 0x6C) {
    const uint32_t a = U32(ctx->r16);
    const uint32_t b = U32(ctx->r17);
    if (u8(rdram, a + 2) & 0x20) put8(rdram, b + 11, uint8_t(u8(rdram, b + 11) | 0x40));
    put8(rdram, b + 4, uint8_t(u8(rdram, b + 4) & 0x3F));
    ctx->r31 = S32(u32(rdram, sp(ctx) + 0x20));
    ctx->r17 = S32(u32(rdram, sp(ctx) + 0x1C));
    GAME_TAIL_LOOKUP(0x800F4204);
}

// Text codes the far block does not serve go to the library-space table.
GAME_FUNC(hack_main, 8003C3F0, 8) { GAME_TAIL_CALL(8002C560); }

// In place of the sound driver's volume update for voice a0 (index a1): a
// voice of the current sound data gets filter value 40 while the first
// front-end overlay is resident (told by two instruction words), else 0, and
// the synthesizer hears of a change.
GAME_FUNC(hack_main, 8003C3F8, 0x108) {
    const uint32_t voice = U32(ctx->r4);
    if (u32(rdram, voice + 0x7C) != u32(rdram, kSoundDataPointer)) {
        GAME_TAIL_CALL(80024FB8);
    }
    const uint32_t probe = u32(rdram, 0x8011950C);
    const uint8_t filter =
        (probe == 0x080465B6 || (probe == 0x02002021 && u32(rdram, 0x800EFC18) == 0x27BDFFA0)) ? 40 : 0;
    if (u8(rdram, voice + 0xCC) == filter) {
        put8(rdram, voice + 0xCA, filter);
        GAME_TAIL_CALL(80024FB8);
    }
    put8(rdram, voice + 0xCA, filter);
    put8(rdram, voice + 0xCC, filter);
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x14, U32(ctx->r31));
    put32(rdram, frame + 0x18, U32(ctx->r4));
    put32(rdram, frame + 0x1C, U32(ctx->r5));
    ctx->r4 = S32(u32(rdram, 0x8008DEC8) + 28 * U32(ctx->r5));
    ctx->r5 = S32(filter);
    GAME_CALL(8002A620);
    ctx->r31 = S32(u32(rdram, frame + 0x14));
    ctx->r4 = S32(u32(rdram, frame + 0x18));
    ctx->r5 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 32);
    GAME_TAIL_CALL(80024FB8);
}

// Participant variant lookup (a0 = participant id): the entry value, replaced
// by the last row of the variant table at 0x8003C598 that names this id and
// the variant its participant slot holds.
GAME_FUNC(hack_main, 8003C500, 0x88) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x14, U32(ctx->r31));
    put32(rdram, frame + 0x18, U32(ctx->r4));
    GAME_CALL(8003C588);
    ctx->r4 = S32(u32(rdram, frame + 0x18));
    ctx->r31 = S32(u32(rdram, frame + 0x14));
    pop_frame(ctx, 32);

    const uint32_t id = U32(ctx->r4);
    uint32_t slot = 0;
    for (uint32_t p = 0x800A0730; p <= 0x800A073C; p += 4) {
        if (u32(rdram, p) == id) {
            slot = p;
            break;
        }
    }
    if (slot == 0) return;
    const uint32_t variant = u32(rdram, slot + 0x2E88) & 3;
    for (uint32_t row = 0x8003C598; u16(rdram, row) != 0; row += 4) {
        if (u16(rdram, row) == id && u8(rdram, row + 2) == variant) ctx->r2 = u8(rdram, row + 3);
    }
}

// The entry value of participant a0, from the entry-record block.
GAME_FUNC(hack_main, 8003C588, 0x10) {
    ctx->r2 = S32(u32(rdram, 0x8003FD90));
    GAME_TAIL_CALL(80009F4C);
}

// Text codes 0xFF00-0xFFD5 are the 32-byte entries of the current sound
// data's text block; others go on to the library-space table.
GAME_FUNC(hack_main, 8003C5D0, 0x4AC8) {
    const uint32_t t = U32(ctx->r4) - 0xFF00;
    if (t < 214) {
        ctx->r2 = S32(u32(rdram, kSoundDataPointer) + 0x16C0 + 32 * t);
        return;
    }
    ctx->r8 = S32(32 * t);
    GAME_TAIL_CALL(8003C3F0);
}

// Builder step for kind s6 = 13: non-zero halfwords +0x10 and +0x1A of the
// offset table's record replace the slot record's +0x58 and +0x80.
GAME_FUNC(hack_main, 80041098, 0xA2A8) {
    const uint32_t record = U32(ctx->r17);
    if (U32(ctx->r22) == 13 && record != 0) {
        const uint32_t table = u32(rdram, 0x8004438C + 4 * U32(ctx->r21));
        if (table != 0) {
            const uint32_t source = u32(rdram, table + 4 * U32(ctx->r19));
            if (const uint16_t h = u16(rdram, source + 0x10)) put16(rdram, record + 0x58, h);
            if (const uint16_t h = u16(rdram, source + 0x1A)) put16(rdram, record + 0x80, h);
        }
    }
    ctx->r2 = S32(uint32_t(int32_t(int16_t(U32(ctx->r22)))) * 4);
    GAME_TAIL_CALL(80019138);
}

// ---- hack_ovl_a ---------------------------------------------------------------

// ovl_c's list scroll (func_80162AC4) jumps here with the list object a0.
GAME_FUNC(hack_ovl_a, 80104D00, 0x40) {
    const uint32_t record = U32(ctx->r4);
    set_value_by_kind(rdram, ctx, record);
    ctx->r3 = S32(int32_t(s8(rdram, record + 0x4C)));
    ctx->r2 = S32(int32_t(s16(rdram, record + 0x74)));
    GAME_TAIL_CALL(80162ACC);
}

// ovl_c's frame drawing (func_8012E500) jumps here; the current object is the
// word 0x80176468, left in v0.
GAME_FUNC(hack_ovl_a, 80104D40, 0x14710) {
    const uint32_t record = u32(rdram, 0x80176468);
    ctx->r2 = S32(record);
    set_value_by_kind(rdram, ctx, record);
    GAME_TAIL_LOOKUP(0x8012E768);
}
