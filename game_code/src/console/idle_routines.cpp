// Console-library routines with nothing to do here: cache maintenance,
// processor control and the exception handler return at once. The routines
// that read or write the signal processor's and audio interface's registers
// (outside guest memory in this system, and reached by nothing that runs)
// answer as an idle, halted processor would and change nothing.
#include "game_code/game_functions.h"

#define EMPTY_GAME_FUNC(addr, size) \
    GAME_FUNC(main_1050, addr, size) {}

EMPTY_GAME_FUNC(8002BBF0, 288)
EMPTY_GAME_FUNC(8002BD10, 148)
EMPTY_GAME_FUNC(8002BDB0, 488)
EMPTY_GAME_FUNC(8002BFA0, 424)
EMPTY_GAME_FUNC(8002C150, 124)
EMPTY_GAME_FUNC(8002C1D0, 496)
EMPTY_GAME_FUNC(8002C3C0, 416)
EMPTY_GAME_FUNC(80030250, 176)  // data cache: before cartridge reads into RAM
EMPTY_GAME_FUNC(80030300, 116)  // instruction cache: after code loads
EMPTY_GAME_FUNC(80030380, 116)  // data cache: display-list submission
EMPTY_GAME_FUNC(80030400, 40)   // data cache, whole
EMPTY_GAME_FUNC(80033820, 184)
EMPTY_GAME_FUNC(80037550, 8)
EMPTY_GAME_FUNC(80037560, 1420) // exception handler
EMPTY_GAME_FUNC(80037AA4, 72)
EMPTY_GAME_FUNC(80037ABC, 48)
EMPTY_GAME_FUNC(80037BDC, 264)
EMPTY_GAME_FUNC(80037D3C, 8)
EMPTY_GAME_FUNC(80037D44, 392)
EMPTY_GAME_FUNC(80038460, 12)
EMPTY_GAME_FUNC(80038480, 12)
EMPTY_GAME_FUNC(800384B0, 16)
EMPTY_GAME_FUNC(800384C0, 16)

// AI status busy bit: the interface is never busy.
GAME_FUNC(main_1050, 80038330, 0x20) { ctx->r2 = 0; }

// SP DMA or I/O busy: never.
GAME_FUNC(main_1050, 800384D0, 0x20) { ctx->r2 = 0; }

// SP status register: halted.
GAME_FUNC(main_1050, 800384F0, 0x10) { ctx->r2 = 1; }

// SP status write: ignored.
GAME_FUNC(main_1050, 80038500, 0x10) {}

// SP program counter write: the processor is halted, so it succeeds.
GAME_FUNC(main_1050, 80038510, 0x30) { ctx->r2 = 0; }

// SP DMA: never busy; no transfer happens (no SP memory exists here).
GAME_FUNC(main_1050, 80038540, 0x90) { ctx->r2 = 0; }

// Reset path: program counter 0.
GAME_DECL(80038510);
GAME_FUNC(main_1050, 800371A0, 0x20) {
    ctx->r4 = 0;
    GAME_CALL(80038510);
}
