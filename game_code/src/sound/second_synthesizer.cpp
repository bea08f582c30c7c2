// The second synthesis library of the main segment: a filter-chain form of
// the synthesizer that nothing in the game sets up. Only the routines the
// live library uses do real work here (the one-word parameter routine and
// the few record helpers around its set-up and tear-down); every other
// routine exists so the function lookup resolves its address, and says once
// that it was entered.
#include <atomic>
#include <cstdio>

#include "guest.hpp"

GAME_DECL(8002FB60); // builds the library's synthesizer record
GAME_DECL(800301A0);

using namespace game_code::guest;

namespace {

constexpr uint32_t kRecord = 0x80048630; // this library's synthesizer record

void unreached(std::atomic<bool>& said, const char* name) {
    if (!said.exchange(true)) {
        std::fprintf(stderr, "[gorm64vx] %s of the unused synthesis library was entered; nothing done\n", name);
    }
}

} // namespace

#define UNREACHED_ROUTINE(addr, size)                                                                        \
    GAME_FUNC(main_1050, addr, size) {                                                                       \
        static std::atomic<bool> said{false};                                                                \
        unreached(said, "func_" #addr);                                                                      \
        ctx->r2 = 0;                                                                                         \
    }

UNREACHED_ROUTINE(8002C8D4, 0x498) // effect set-up
UNREACHED_ROUTINE(8002CD6C, 0xB8)  // filter set-ups
UNREACHED_ROUTINE(8002CE24, 0xB0)
UNREACHED_ROUTINE(8002CED4, 0x8C)
UNREACHED_ROUTINE(8002CF60, 0x5C)
UNREACHED_ROUTINE(8002CFBC, 0x5C)
UNREACHED_ROUTINE(8002D018, 0x48)
UNREACHED_ROUTINE(8002D060, 0x444) // sample loader
UNREACHED_ROUTINE(8002D4A4, 0x39C)
UNREACHED_ROUTINE(8002D840, 0x1AC)
UNREACHED_ROUTINE(8002D9EC, 0x184)
UNREACHED_ROUTINE(8002DB70, 0xDC) // effect bus
UNREACHED_ROUTINE(8002DC4C, 0x34)
UNREACHED_ROUTINE(8002DC80, 0x500) // envelope mixer
UNREACHED_ROUTINE(8002E180, 0xD4)
UNREACHED_ROUTINE(8002E254, 0x2D4)
UNREACHED_ROUTINE(8002E528, 0xE0)
UNREACHED_ROUTINE(8002E608, 0x24)
UNREACHED_ROUTINE(8002E62C, 0x280)
UNREACHED_ROUTINE(8002E8AC, 0x84)

// Filter header a0: no source, pull routine a1, parameter routine a2,
// kind a3.
GAME_FUNC(main_1050, 8002E930, 0x20) {
    const uint32_t f = U32(ctx->r4);
    put32(rdram, f + 0x00, 0);
    put32(rdram, f + 0x04, U32(ctx->r5));
    put32(rdram, f + 0x08, U32(ctx->r6));
    put16(rdram, f + 0x0C, 0);
    put16(rdram, f + 0x0E, 0);
    put32(rdram, f + 0x10, U32(ctx->r7));
}

UNREACHED_ROUTINE(8002E950, 0x140) // main bus
UNREACHED_ROUTINE(8002EA90, 0x30)
UNREACHED_ROUTINE(8002EAC0, 0x1EC) // resampler
UNREACHED_ROUTINE(8002ECAC, 0xC4)
UNREACHED_ROUTINE(8002ED70, 0x374) // effect pull

// Parameters of a one-source filter a0: operation a1 = 1 makes a2 its
// source; v0 = 0.
GAME_FUNC(main_1050, 8002F0E4, 0x14) {
    if (U32(ctx->r5) == 1) put32(rdram, U32(ctx->r4), U32(ctx->r6));
    ctx->r2 = 0;
}

UNREACHED_ROUTINE(8002F2E8, 0x218) // effect taps, delay line, low-pass
UNREACHED_ROUTINE(8002F500, 0x170)
UNREACHED_ROUTINE(8002F670, 0x170)
UNREACHED_ROUTINE(8002F7E0, 0x9C)
UNREACHED_ROUTINE(8002F910, 0xA8) // output saver pull

UNREACHED_ROUTINE(8002F9B8, 0x28) // output saver parameters

// Set-up: the first record given (a0) becomes the library's, built from
// configuration a1.
GAME_FUNC(main_1050, 8002F9E0, 0x2C) {
    if (u32(rdram, kRecord) != 0) return;
    put32(rdram, kRecord, U32(ctx->r4));
    args(ctx, U32(ctx->r5));
    push_frame(ctx, 0x18);
    GAME_CALL(8002FB60);
    pop_frame(ctx, 0x18);
}

// Tear-down of record a0.
GAME_FUNC(main_1050, 8002FA0C, 0x30) {
    if (u32(rdram, kRecord) == 0) return;
    push_frame(ctx, 0x18);
    GAME_CALL(800301A0);
    pop_frame(ctx, 0x18);
    put32(rdram, kRecord, 0);
}

UNREACHED_ROUTINE(8002FB60, 0x2CC) // record construction
UNREACHED_ROUTINE(8002FE2C, 0x1B0) // audio frame
UNREACHED_ROUTINE(8002FFDC, 0x2C)  // parameter records
UNREACHED_ROUTINE(80030008, 0x18)
UNREACHED_ROUTINE(80030020, 0x54) // released voices
UNREACHED_ROUTINE(80030074, 0x40)
UNREACHED_ROUTINE(800300B4, 0x48) // time conversions
UNREACHED_ROUTINE(800300FC, 0x4C)
UNREACHED_ROUTINE(80030148, 0x58) // earliest player node

// Record a0: its player-node list is emptied.
GAME_FUNC(main_1050, 800301A0, 0x10) { put32(rdram, U32(ctx->r4), 0); }

UNREACHED_ROUTINE(800301B0, 0xA0) // effect on a bus
