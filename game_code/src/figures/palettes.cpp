// Figure palettes: the palette bank (loaded from the cartridge on first use),
// copies of its palettes into the parts' palette blocks, recolouring of
// shade-coded colours through two colour channels, the search for channel
// colours in a palette block, and single bank colours for colour sets.
#include "engine/heap_calls.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

GAME_DECL(80003DC4); // look a ROM file up
GAME_DECL(80003E88); // load a ROM file
GAME_DECL(8001BE10); // channel colours of one palette block
GAME_DECL(8001BB6C); // palette routine: the second file
GAME_DECL(8001BC54); // palette routine: the end
GAME_DECL(800317F4); // fan edition: after the first file
GAME_DECL(8003180C); // fan edition: after the second file
GAME_DECL(80032220); // memory copy

namespace {

constexpr uint32_t kPaletteBlocks = 0x800A0764, kGroupSize = 1300, kPartEntrySize = 52;
constexpr uint32_t kPaletteSlotMap = 0x80046B98;
constexpr uint32_t kBank = 0x800800F0, kBankFile = 3664, kBankPending = 0x80046BC4;
constexpr uint32_t kPaletteSize = 32, kColours = 16;
constexpr uint32_t kBankColour10 = kBank + 2 * 10;
constexpr uint32_t kChannelMasks = 0x80046BBC, kChannelShifts = 0x80046BC0;
constexpr uint32_t kColourSets = 0x80046AD4;
constexpr uint32_t kSlotBlocks = 0x800804F0, kSlotBlockSize = 64, kSetColours = 0x34;
constexpr uint32_t kColourSetIndex = 0x25C;
constexpr uint32_t kRomRecord = 16; // the file description record in each caller's frame
constexpr uint32_t kSlotKinds = 0x80046B2C;

uint32_t palette_of(const uint8_t* rdram, int32_t slot, uint32_t part) {
    return u32(rdram, kPaletteBlocks + uint32_t(slot) * kGroupSize + kPartEntrySize * part);
}

// The bank's flag word starts nonzero in the cartridge data; the first user
// loads file 3664 and clears it.
void load_bank_if_needed(uint8_t* rdram, zarnet_context* ctx) {
    if (u32(rdram, kBankPending) == 0) return;
    args(ctx, sp(ctx) + kRomRecord, kBankFile, kBank);
    GAME_CALL(80003E88);
    put32(rdram, kBankPending, 0);
}

// A colour belongs to channel k when it has no bit outside the channel's
// mask; 0 and 1 are plain colours.
bool in_channel(const uint8_t* rdram, uint32_t v, uint32_t k) {
    return (v & ~uint32_t(u16(rdram, kChannelMasks + 2 * k))) == 0 && v >= 2;
}

uint32_t shade(const uint8_t* rdram, uint32_t v, uint32_t k) {
    return (v & u16(rdram, kChannelMasks + 2 * k)) >> (u8(rdram, kChannelShifts + k) & 31);
}

uint32_t open_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t s_at, uint32_t s_count, uint32_t ra_at) {
    const uint32_t frame = push_frame(ctx, size);
    const gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < s_count; ++i) put32(rdram, frame + s_at + 4 * i, U32(s[i]));
    put32(rdram, frame + ra_at, U32(ctx->r31));
    return frame;
}

void close_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t s_at, uint32_t s_count, uint32_t ra_at) {
    const uint32_t frame = sp(ctx);
    gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < s_count; ++i) s[i] = s32(rdram, frame + s_at + 4 * i);
    ctx->r31 = s32(rdram, frame + ra_at);
    pop_frame(ctx, size);
}

void copy_halfwords(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put16(rdram, to + 2 * i, u16(rdram, from + 2 * i));
}

} // namespace

// a0 slot, a1 palette number n, a2 half h: bank palette n into half h of
// every palette block of the palette slot map.
GAME_FUNC(main_1050, 8001B93C, 0x104) {
    const int32_t slot = int32_t(U32(ctx->r4));
    const uint32_t n = U32(ctx->r5), half = U32(ctx->r6);
    open_frame(rdram, ctx, 56, 0x20, 5, 0x34);
    load_bank_if_needed(rdram, ctx);
    for (uint32_t map = kPaletteSlotMap; u8(rdram, map) != 0; ++map) {
        const uint32_t p = palette_of(rdram, slot, u8(rdram, map));
        if (p != 0) copy_halfwords(rdram, kBank + kPaletteSize * n, p + kPaletteSize * half, kColours);
    }
    close_frame(rdram, ctx, 56, 0x20, 5, 0x34);
}

// a0 slot, a1 id entry, a2 part slot, a3 first colour: each channel whose
// palette number in the entry is positive rewrites its shade-coded colours
// from that bank palette (numbers past 31 give colour 1). Channel 1 goes
// second and wins where both masks match.
GAME_FUNC(main_1050, 8001BC88, 0x188) {
    const int32_t slot = int32_t(U32(ctx->r4));
    const uint32_t entry = U32(ctx->r5), part = U32(ctx->r6), first = U32(ctx->r7) & 0xFF;
    open_frame(rdram, ctx, 48, 0x20, 3, 0x2C);
    const uint32_t p = palette_of(rdram, slot, part);
    load_bank_if_needed(rdram, ctx);
    for (uint32_t k = 0; k < 2; ++k) {
        const int32_t c = s8(rdram, entry + 2 + k);
        if (c <= 0) continue;
        for (uint32_t i = first; i < first + kColours; ++i) {
            const uint32_t v = u16(rdram, p + 2 * i + kPaletteSize);
            if (!in_channel(rdram, v, k)) continue;
            uint16_t out = 1;
            if (c <= 31) {
                const int32_t d = int32_t(shade(rdram, v, k) >> 1);
                out = u16(rdram, kBank + kPaletteSize * uint32_t(c) + uint32_t(2 * (15 - d)));
            }
            put16(rdram, p + 2 * i, out);
        }
    }
    close_frame(rdram, ctx, 48, 0x20, 3, 0x2C);
}

// a0 palette block, a1 first index, a2 colour output (2 halfwords), a3 maxima
// (2 halfwords): per channel, the drawn colour of the largest coded value
// with a shade below 16 beats the kept maximum; with none so far, the colour
// of the smallest shade of 16 or more. v0 = the channels seen.
GAME_FUNC(main_1050, 8001BE10, 0x190) {
    const uint32_t block = U32(ctx->r4), first = (U32(ctx->r5) + 16) & 0xFF;
    const uint32_t out = U32(ctx->r6), maxima = U32(ctx->r7);
    // A leaf with s0-s8 saved at sp+0x10..0x30.
    const uint32_t frame = push_frame(ctx, 56);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, frame + 0x10 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + 0x30, U32(ctx->r30));
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t low = 255;
        uint16_t low_colour = 0;
        for (uint32_t i = first; i < first + kColours; ++i) {
            const uint32_t v = u16(rdram, block + 2 * i);
            if (!in_channel(rdram, v, k)) continue;
            bits |= 1u << k;
            const uint32_t s = shade(rdram, v, k);
            const uint16_t drawn = u16(rdram, block + 2 * i - kPaletteSize);
            if (s < 16) {
                if (u16(rdram, maxima + 2 * k) < v) {
                    put16(rdram, maxima + 2 * k, uint16_t(v));
                    put16(rdram, out + 2 * k, drawn);
                }
            } else if (s < low) {
                low = s;
                low_colour = drawn;
            }
        }
        if (u16(rdram, maxima + 2 * k) == 0) put16(rdram, out + 2 * k, low_colour);
    }
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = s32(rdram, frame + 0x10 + 4 * i);
    ctx->r30 = s32(rdram, frame + 0x30);
    pop_frame(ctx, 56);
    ctx->r2 = S32(bits);
}

// a0 two palette numbers, a1 output: colour 10 of each named bank palette.
GAME_FUNC(main_1050, 8001C0D4, 0x8C) {
    const uint32_t numbers = U32(ctx->r4), out = U32(ctx->r5);
    open_frame(rdram, ctx, 48, 0x20, 2, 0x28);
    load_bank_if_needed(rdram, ctx);
    for (uint32_t j = 0; j < 2; ++j)
        put16(rdram, out + 2 * j, u16(rdram, kBankColour10 + kPaletteSize * uint32_t(int32_t(s8(rdram, numbers + j)))));
    close_frame(rdram, ctx, 48, 0x20, 2, 0x28);
}

// a0 slot, a1 figure record: the four colours of the record's colour set
// (index taken unsigned) into the slot's 64-byte block.
GAME_FUNC(main_1050, 8001C160, 0xB0) {
    const int32_t slot = int16_t(U32(ctx->r4) & 0xFFFF);
    const uint32_t record = U32(ctx->r5);
    open_frame(rdram, ctx, 48, 0x20, 2, 0x28);
    load_bank_if_needed(rdram, ctx);
    const uint32_t set = kColourSets + 4 * uint32_t(u8(rdram, record + kColourSetIndex));
    const uint32_t to = kSlotBlocks + kSlotBlockSize * uint32_t(slot) + kSetColours;
    for (uint32_t j = 0; j < 4; ++j)
        put16(rdram, to + 2 * j, u16(rdram, kBankColour10 + kPaletteSize * uint32_t(int32_t(s8(rdram, set + j)))));
    close_frame(rdram, ctx, 48, 0x20, 2, 0x28);
}

// a1 id entry run, a2 slot map, a3 output (2 halfwords, or 0): the channel
// colours over the palette files of the mapped parts that have an id and
// graphics, each file loaded into a heap block for the search. v0 = the
// channels seen. A part whose block cannot be had is left out of the search.
GAME_FUNC(main_1050, 8001BFA0, 0x134) {
    uint32_t entry = U32(ctx->r5), map = U32(ctx->r6);
    const uint32_t out = U32(ctx->r7);
    const uint32_t frame = open_frame(rdram, ctx, 112, 0x58, 5, 0x6C);
    const uint32_t lookup = frame + kRomRecord, load = frame + 0x30;
    const uint32_t maxima = frame + 0x20, colours = frame + 0x28;
    put16(rdram, maxima, 0);
    put16(rdram, maxima + 2, 0);
    put16(rdram, colours, 0);
    put16(rdram, colours + 2, 0);
    uint32_t bits = 0;
    for (; u8(rdram, map) != 0; ++map, entry += 4) {
        const int32_t id = s16(rdram, entry);
        if (id == 0 || u8(rdram, kSlotKinds + u8(rdram, map)) == 0) continue;
        args(ctx, lookup, uint32_t(id));
        GAME_CALL(80003DC4);
        const uint32_t block = game_code::heap_calls::heap_allocate(rdram, ctx, u32(rdram, lookup + 8));
        if (block == 0) continue;
        args(ctx, load, uint32_t(id), block);
        GAME_CALL(80003E88);
        args(ctx, block, 0, colours, maxima);
        GAME_CALL(8001BE10);
        bits |= U32(ctx->r2);
        game_code::heap_calls::heap_free(rdram, ctx, block);
    }
    if (out != 0) {
        put16(rdram, out, u16(rdram, colours));
        put16(rdram, out + 2, u16(rdram, colours + 2));
    }
    close_frame(rdram, ctx, 112, 0x58, 5, 0x6C);
    ctx->r2 = S32(bits);
}

// ==== The palette routine ==========================================================================
// One routine with a 104-byte frame (ra at sp+0x60, s0-s7 at sp+0x40..0x5C,
// the lookup record at sp+16, load records at sp+32 and sp+48). The fan
// edition replaced its two buffer tests with jumps into its own code, which
// comes back at the re-entry points below with v0 = the palette slot map's
// first byte, or at the end when the buffer s1 is 0. State lives in the
// saved registers: s0 slot (later the map walker), s1 buffer, s3 record,
// s4 and s7 the two palette numbers, s6 the slot.

namespace {

constexpr uint32_t kRoutineFrame = 104, kRoutineRa = 0x60, kRoutineS0 = 0x40;
constexpr uint32_t kSecondFile = 6442, kDrawnFile = 6443;
constexpr uint32_t kDrawnNumber = 0x24F, kSecondNumber = 0x250, kFlags = 0x248, kPlainColours = 0x800;
constexpr uint32_t kSegmentHigh = 0x80040000;

// Looks file `file` up, takes a heap block of its unpacked size into s1 and
// loads it there (nothing to load into when the heap is full).
void load_into_s1(uint8_t* rdram, zarnet_context* ctx, uint32_t file, uint32_t load_record) {
    const uint32_t lookup = sp(ctx) + kRomRecord;
    args(ctx, lookup, file);
    GAME_CALL(80003DC4);
    const uint32_t block = game_code::heap_calls::heap_allocate(rdram, ctx, u32(rdram, lookup + 8));
    ctx->r17 = S32(block);
    if (block != 0) {
        args(ctx, sp(ctx) + load_record, file, block);
        GAME_CALL(80003E88);
    }
    ctx->r2 = S32(kSegmentHigh);
}

// One pass over the palette slot map: palette `number` of the buffer into
// `half` of each part's block, or colour 1 into the drawn half when the
// record asks for plain colours.
void palette_pass(uint8_t* rdram, zarnet_context* ctx, gpr slot, gpr number, uint32_t half) {
    ctx->r21 = S32(uint32_t(int32_t(int16_t(U32(slot) & 0xFFFF))) * kGroupSize);
    ctx->r18 = 1;
    ctx->r20 = S32(uint32_t(int32_t(int16_t(U32(number) & 0xFFFF))) * kPaletteSize);
    const bool plain = (u32(rdram, U32(ctx->r19) + kFlags) & kPlainColours) != 0;
    ctx->r16 = S32(kPaletteSlotMap);
    do {
        const uint32_t m = u8(rdram, U32(ctx->r16));
        const uint32_t p = u32(rdram, kPaletteBlocks + U32(ctx->r21) + kPartEntrySize * m);
        if (p != 0) {
            if (plain) {
                for (uint32_t i = 0; i < kColours; ++i) put16(rdram, p + 2 * i, 1);
            } else {
                args(ctx, U32(ctx->r17) + U32(ctx->r20), p + half, kPaletteSize);
                GAME_CALL(80032220);
            }
        }
        ctx->r16 = S32(U32(ctx->r16) + 1);
    } while (u8(rdram, U32(ctx->r16)) != 0);
}

} // namespace

// a0 slot, a1 figure record: the second palettes from file 6442, then the
// drawn palettes from file 6443, for every part of the palette slot map.
GAME_FUNC(main_1050, 8001BA40, 0x7C) {
    const uint32_t slot = U32(ctx->r4), record = U32(ctx->r5);
    open_frame(rdram, ctx, kRoutineFrame, kRoutineS0, 8, kRoutineRa);
    ctx->r16 = S32(slot);
    ctx->r19 = S32(record);
    ctx->r23 = s8(rdram, record + kDrawnNumber);
    ctx->r20 = s8(rdram, record + kSecondNumber);
    ctx->r22 = ctx->r16;
    load_into_s1(rdram, ctx, kSecondFile, 32);
    GAME_TAIL_CALL(800317F4);
}

// First pass (v0 = the map's first byte).
GAME_FUNC(main_1050, 8001BABC, 0xB0) {
    if (ctx->r2 != 0) palette_pass(rdram, ctx, ctx->r16, ctx->r20, kPaletteSize);
    GAME_TAIL_CALL(8001BB6C);
}

GAME_FUNC(main_1050, 8001BB6C, 0x3C) {
    game_code::heap_calls::heap_free(rdram, ctx, U32(ctx->r17));
    load_into_s1(rdram, ctx, kDrawnFile, 48);
    GAME_TAIL_CALL(8003180C);
}

// Second pass (v0 = the map's first byte).
GAME_FUNC(main_1050, 8001BBA8, 0xAC) {
    if (ctx->r2 != 0) palette_pass(rdram, ctx, ctx->r22, ctx->r23, 0);
    GAME_TAIL_CALL(8001BC54);
}

GAME_FUNC(main_1050, 8001BC54, 0x34) {
    game_code::heap_calls::heap_free(rdram, ctx, U32(ctx->r17));
    close_frame(rdram, ctx, kRoutineFrame, kRoutineS0, 8, kRoutineRa);
}
