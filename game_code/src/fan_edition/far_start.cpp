// The fan edition's far image: its entry and start routine, run once on the
// first boot. The boot routine has read the image into the game heap, stored
// W at 0x800559F0 and jumped in keeping its own 48-byte frame; the chain below
// clears the work area, fills the colour tables and the hook address table,
// installs the trampoline block and resumes the boot routine, passing control
// on by jumps only.
#include <cstdio>

#include "game_code/fan_edition.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/error_handling.hpp"

GAME_DECL(80030300); // instruction cache invalidate
GAME_DECL(80032540); // memory clear
GAME_DECL(8000172C); // rest of the boot routine's first-boot path
GAME_DECL(80364B80);
GAME_DECL(80389B90);
GAME_DECL(80389E80);

namespace {

using namespace game_code::fan;
using namespace game_code::guest;

struct TableWord {
    uint32_t entry;
    uint32_t value; // as the start routine computes it from B = kFarBase
};

// Hook address table words in the order the start routine writes them.
// Entry 16 is written twice; only its second value is ever read. Entry 7 is
// never written.
constexpr TableWord kTablePart1[] = {
    {0, 0x80384BF0},  {1, 0x80384C10},  {2, 0x80385670},  {3, 0x80385820},  {4, 0x803858E0},
    {5, 0x803859D0},  {6, 0x80385A90},  {8, 0x80383C30},  {9, 0x80383CC0},  {10, 0x80383F40},
    {11, 0x80383FF0}, {12, 0x80384010}, {13, 0x80384050}, {14, 0x80384200}, {15, 0x803842B0},
    {16, 0x80385BF0}, {17, 0x80385EB0}, {18, 0x80386100}, {20, 0x80386150}, {19, 0x803862F0},
};
constexpr TableWord kTablePart2[] = {
    {26, 0x80386890}, {27, 0x80386970}, {28, 0x80386A20}, {29, 0x80386A80}, {34, 0x80386C90},
    {35, 0x80386D10}, {36, 0x80387010}, {37, 0x80387030}, {42, 0x80387140}, {43, 0x80387240},
    {44, 0x803872B0}, {45, 0x80387330}, {46, 0x80387360}, {47, 0x803874A0}, {48, 0x803874D0},
    {49, 0x80387510}, {50, 0x80387550}, {51, 0x803875E0}, {52, 0x803876E0}, {53, 0x803877C0},
    {54, 0x80387840}, {30, 0x803878C0}, {31, 0x80386AB0}, {32, 0x80386B10}, {33, 0x80386B70},
    {38, 0x80387050}, {39, 0x80387070}, {40, 0x80388610}, {41, 0x803870B0}, {21, 0x80388630},
    {22, 0x80388860}, {23, 0x80389820}, {24, 0x803863F0}, {25, 0x80386620}, {16, 0x80386D10},
};

// Every value is B plus a fixed offset; B comes from s0.
template <size_t N>
void write_table_words(uint8_t* rdram, uint32_t b, const TableWord (&words)[N]) {
    for (const TableWord& w : words) {
        put32(rdram, hook_entry(w.entry), b + (w.value - kFarBase));
    }
}

} // namespace

// Far entry: clears the far-code work area, fills the two colour tables (two
// equal RGBA 5551 colours per word) and goes on with s0 = B.
GAME_FUNC(hack_far, 80364B30, 0x50) {
    const uint32_t w = u32(rdram, kWorkAreaPointer);
    // The image's code works only where the heap put it on an empty heap;
    // anywhere else every far routine would run on the wrong data.
    if (w != kFarWorkArea) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "[gorm64vx] The fan edition's far code block is at 0x%08X instead of 0x%08X; the game heap "
                      "was not empty at the first boot, so the game cannot run.",
                      w - (kFarWorkArea - kFarImage), kFarImage);
        velmoor::error_handling::message_box(text);
        velmoor::error_handling::terminate_process(1);
    }
    ctx->r16 = S32(w - 0x7F00);
    ctx->r4 = S32(w);
    ctx->r5 = S32(kFarWorkAreaSize);
    GAME_CALL(80032540);
    for (uint32_t i = kColourTables; i != kColourTables + 0xF0; i += 12) {
        for (uint32_t k = 0; k < 12; k += 4) {
            put32(rdram, i + k, 0x1BFE1BFE);
            put32(rdram, i + 0xF0 + k, 0x19E819E8);
        }
    }
    GAME_TAIL_CALL(80364B80);
}

// Enters the start routine at B + 0x22E40 (t9).
GAME_FUNC(hack_far, 80364B80, 0x18) {
    ctx->r25 = S32(U32(ctx->r16) + 0x22E40);
    GAME_TAIL_LOOKUP(ctx->r25);
}

// Start routine, part 1: hook address table words 0x80088FE0-0x80089030.
GAME_FUNC(hack_far, 80383A30, 0x198) {
    write_table_words(rdram, U32(ctx->r16), kTablePart1);
    GAME_TAIL_CALL(80389B90);
}

// Part 2: the remaining table words, then the trampoline block, copied word by
// word in ascending order from B + 0x28C80.
GAME_FUNC(hack_far, 80389B90, 0x2F0) {
    const uint32_t b = U32(ctx->r16);
    write_table_words(rdram, b, kTablePart2);
    const uint32_t source = b + (kTrampolineSource - kFarBase);
    for (uint32_t i = 0; i < kTrampolineBytes; i += 4) {
        put32(rdram, kTrampolines + i, u32(rdram, source + i));
    }
    GAME_TAIL_CALL(80389E80);
}

// Part 3: instruction-cache call for the new block in a 24-byte frame, then
// the rest of the boot routine with ra and sp as the boot routine left them.
GAME_FUNC(hack_far, 80389E80, 0x30) {
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 16, U32(ctx->r31));
    ctx->r4 = S32(kTrampolines);
    ctx->r5 = S32(kTrampolineBytes);
    GAME_CALL(80030300);
    ctx->r31 = S32(u32(rdram, frame + 16));
    pop_frame(ctx, 24);
    GAME_TAIL_CALL(8000172C);
}
