// The game's start: the entry point, game_main and the boot thread, the boot
// routine with its continuation after the fan edition's far code; cartridge
// reads in 256-byte pieces, overlay segments and the SRAM handle; the
// numbered ROM files with their table, the fan edition's redirect and the
// LZSS unpacker.
#include <algorithm>
#include <cstdio>

#include "boot_access.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"

// The port's drive initialisation, registered in place of the game's.
extern "C" void osDriveRomInit(uint8_t* rdram, zarnet_context* ctx);

extern "C" void zarnet_entrypoint(uint8_t* rdram, zarnet_context* ctx);
extern "C" void game_main(uint8_t* rdram, zarnet_context* ctx);

GAME_DECL(80000898); // heap allocate
GAME_DECL(80000A00); // heap free
GAME_DECL(800005C4); // add a client to the scheduler
GAME_DECL(80000BF0); // create the scheduler
GAME_DECL(80001B0C); // colour tables
GAME_DECL(8002B570); // PI handle list push
GAME_DECL(80023050); // game-flow thread
GAME_DECL(80030250); // data cache
GAME_DECL(80030300); // instruction cache
GAME_DECL(80032050); // random step
GAME_DECL(80032220); // copy
GAME_DECL(80032540); // clear
GAME_DECL(80003DCC);
GAME_DECL(80003EB0);
GAME_DECL(80003F64);
GAME_DECL(80003FAC);
GAME_DECL(8000043C);
GAME_DECL(80004008);
GAME_DECL(80000660); // ROM read
GAME_DECL_STATIC(1, 8002C610); // the fan edition's release of the pending heap block

using namespace game_code::guest;
using namespace game_code::boot;
namespace os = game_code::boot_access;

namespace {

// Registers a routine the game names itself (not func_<address>).
const game_code::FunctionRegistrar entrypoint_registrar{game_code::Section::entry, 0x80000400u, 0x3C,
                                                        &zarnet_entrypoint, "zarnet_entrypoint"};
const game_code::FunctionRegistrar game_main_registrar{game_code::Section::main_1050, kGameMain, 0x70, &game_main,
                                                       "game_main"};

void call_heap_alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
}

// Entered with at = 0x80050000, as the console code sets it.
void release_pending_block(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r1 = S32(0x80050000);
    GAME_CALL_STATIC(1, 8002C610);
}

void clear_counts(uint8_t* rdram) {
    put16(rdram, kSlotTableCount, 0);
    put16(rdram, kDrawListCount, 0);
}

// The far block's ROM address from the immediates of the table load's
// instruction pair.
uint32_t table_rom_address(const uint8_t* rdram) {
    return (uint32_t(u16(rdram, kTableAddressHigh)) << 16) + uint32_t(int32_t(s16(rdram, kTableAddressLow)));
}

// ---- cartridge reads -------------------------------------------------------------

// A destination the reads may fill: RDRAM, through KSEG0 or KSEG1.
bool in_rdram(uint32_t address, uint32_t count) {
    const uint32_t a = address & 0xDFFFFFFFu;
    return a >= 0x80000000u && a < 0x80800000u && count <= 0x80800000u - a;
}

// Copies `count` bytes from cartridge offset `rom` to `dst` through the shared
// request, one 256-byte piece at a time, each waited for on the one-slot
// completion queue at `queue` (in the caller's frame). A destination of 0
// or outside RDRAM reads nothing.
void read_pieces(uint8_t* rdram, zarnet_context* ctx, uint32_t rom, uint32_t dst, int32_t count, uint32_t queue) {
    if (count <= 0) return;
    if (dst == 0 || !in_rdram(dst, uint32_t(count))) {
        std::fprintf(stderr,
                     "[gorm64vx] cartridge read of %d bytes at 0x%08X into 0x%08X refused: the destination is not "
                     "in RDRAM\n",
                     count, rom, dst);
        return;
    }
    int32_t remaining = count;
    while (remaining > 0) {
        const uint32_t piece = uint32_t(std::min<int32_t>(remaining, int32_t(kDmaPiece)));
        put8(rdram, kDmaRequest + 2, 0);
        put32(rdram, kDmaRequest + 4, queue);
        put32(rdram, kDmaRequest + 8, dst);
        put32(rdram, kDmaRequest + 0xC, rom);
        put32(rdram, kDmaRequest + 0x10, piece);
        args(ctx, u32(rdram, kCartHandle), kDmaRequest, 0);
        GAME_OS_CALL(osEPiStartDma_zarnet);
        // The console retried while its PI queue was busy; this runtime
        // serves every request at once and refuses only a handle or request
        // outside guest memory, which no retry changes.
        if (U32(ctx->r2) != 0) {
            std::fprintf(stderr, "[gorm64vx] cartridge read at 0x%08X refused by the runtime; the rest is not read\n",
                         rom);
            return;
        }
        os::receive(rdram, ctx, queue, 0, true);
        rom += piece;
        dst += piece;
        remaining -= int32_t(piece);
    }
}

// Frame of the two reading routines: the completion queue and its slot.
constexpr uint32_t kReadFrame = 0x40;
constexpr uint32_t kReadQueue = 0x18;
constexpr uint32_t kReadSlot = 0x30;
constexpr uint32_t kReadRa = 0x3C;

// ---- ROM files ---------------------------------------------------------------------

uint32_t offset_entry(const uint8_t* rdram, uint32_t i) { return u32(rdram, u32(rdram, kOffsetTable) + 4 * i); }

void write_record(uint8_t* rdram, uint32_t record, uint32_t start, uint32_t end, uint32_t size, uint32_t packed) {
    put32(rdram, record, start);
    put32(rdram, record + 4, end);
    put32(rdram, record + 8, size);
    put32(rdram, record + 12, packed);
}

// Frame of the load: the looked-up record, the caller's record (a0) and the
// destination (a2).
constexpr uint32_t kLoadFrame = 0x30;
constexpr uint32_t kLoadRa = 0x14;
constexpr uint32_t kLoadRecord = 0x18;
constexpr uint32_t kLoadArgRecord = 0x28;
constexpr uint32_t kLoadArgDestination = 0x2C;

void leave_load(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    const uint32_t caller_record = u32(rdram, frame + kLoadArgRecord);
    ctx->r31 = S32(u32(rdram, frame + kLoadRa));
    ctx->r2 = S32(caller_record);
    pop_frame(ctx, kLoadFrame);
}

} // namespace

// ==== Entry and boot ===================================================================

// Entry point: zeroes the boot segment's uninitialised data, then jumps to
// game_main on its own stack (game_main returns straight to the runtime).
extern "C" ZARNET_GAME_FUNC_ATTRS void zarnet_entrypoint(uint8_t* rdram, zarnet_context* ctx) {
    for (uint32_t a = kBssStart; a < kBssEnd; a += 16) {
        for (uint32_t k = 0; k < 16; k += 4) put32(rdram, a + k, 0);
    }
    ctx->r8 = S32(kBssEnd);
    ctx->r9 = 0;
    ctx->r10 = S32(kGameMain);
    ctx->r29 = S32(kGameMainStack);
    GAME_TAIL_LOOKUP(kGameMain);
}

// The load's dispatch at the end of the entry section: with a destination
// (the caller's a2) the file is read, else only its start is reported.
GAME_FUNC(entry, 8000043C, 0x14) {
    if (u32(rdram, sp(ctx) + kLoadArgDestination) != 0) {
        GAME_TAIL_CALL(80003F64);
    }
    GAME_TAIL_CALL(80003FAC);
}

// An empty routine at the start of the boot segment's code.
GAME_FUNC(main_1050, 80000450, 0x10) {}

// a0 = the boot thread's argument: starts the console OS side, sets the audio
// rate and starts the boot thread.
extern "C" ZARNET_GAME_FUNC_ATTRS void game_main(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = push_frame(ctx, 0x20);
    put32(rdram, frame + 0x18, U32(ctx->r4));
    put32(rdram, frame + 0x1C, U32(ctx->r31));
    GAME_OS_CALL(osInitialize_zarnet);
    args(ctx, 28800);
    GAME_OS_CALL(osAiSetFrequency_zarnet);
    os::create_thread(rdram, ctx, kBootThread, 1, 0x800004D0, u32(rdram, frame + 0x18), kBootStack, 8);
    os::start_thread(rdram, ctx, kBootThread);
    ctx->r31 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 0x20);
}

// Boot thread (a0 = argument): cartridge access, the frame scheduler and the
// game-flow thread; then it idles at priority 0 for good.
GAME_FUNC(main_1050, 800004D0, 0xE4) {
    const uint32_t frame = os::save_frame(rdram, ctx, 0x20, 0x18, 1);
    ctx->r16 = ctx->r4;
    args(ctx, 150, kPiQueue, kPiMessages, 64);
    GAME_OS_CALL(osCreatePiManager_zarnet);
    GAME_OS_CALL(osCartRomInit_zarnet);
    put32(rdram, kCartHandle, U32(ctx->r2));
    GAME_OS_CALL(osDriveRomInit);
    put32(rdram, kSramHandle + 0xC, 0);

    const uint32_t tv = u32(rdram, kTvType);
    const uint32_t mode = tv == 1 ? 2 : tv == 2 ? 30 : 44;
    put32(rdram, frame + 16, 1); // one field per frame
    args(ctx, kScheduler, kSchedulerStack, 120, mode);
    GAME_CALL(80000BF0);

    args(ctx, U32(ctx->r16));
    GAME_CALL(80023050);
    args(ctx, 0, 0);
    GAME_OS_CALL(osSetThreadPri_zarnet);
    GAME_CALL(80032050);
    pause_self(rdram);
}

// The boot thread's epilogue behind its idle call; never reached.
GAME_FUNC(main_1050, 800005B4, 0x10) { os::restore_frame(rdram, ctx, 0x20, 0x18, 1); }

// Boot routine (game-flow thread at start-up, and again at every screen
// set-up; a0 not read). The first call sets up the frame thread, the video
// mode and the frame records, then loads the fan edition's far-code block and
// jumps into it with this routine's frame open; the far code resumes at
// func_8000172C. Later calls only reset the scene pool and the counts.
GAME_FUNC(main_1050, 800014D0, 0x25C) {
    if (u8(rdram, kBootRoutineFlag) != 1) {
        release_pending_block(rdram, ctx);
        clear_counts(rdram);
        return;
    }
    const uint32_t frame = os::save_frame(rdram, ctx, kBootFrameSize, kBootFrameS0, 4);
    put8(rdram, kBootRoutineFlag, 0);

    call_heap_alloc(rdram, ctx, kSegmentOneSize);
    const uint32_t segment_one = U32(ctx->r2);
    put32(rdram, kSegmentOneBlock, segment_one);
    args(ctx, kSegmentOneRom, segment_one, kSegmentOneSize);
    GAME_CALL(80000660);

    os::create_queue(rdram, ctx, kFrameClientQueue, kFrameClientMessages, 16);
    args(ctx, kFrameClient, kFrameClientQueue);
    GAME_CALL(800005C4);

    os::create_thread(rdram, ctx, kFrameThread, 3, 0x800033D4, 0, kFrameThreadStack, 70);
    os::create_queue(rdram, ctx, kRequestQueue, kRequestMessages, 1);
    os::create_queue(rdram, ctx, kReplyQueue, kReplyMessages, 1);
    os::start_thread(rdram, ctx, kFrameThread);

    const uint32_t tv = u32(rdram, kTvType);
    const uint32_t source = tv == 1 ? kViModeNtsc : tv == 2 ? kViModeMpal : kViModePal;
    args(ctx, source, kViModeCopy, kViModeSize);
    GAME_CALL(80032220);
    {
        os::MaskedInterrupts masked(rdram, ctx, 0x80401);
        put32(rdram, kViModeCopy + 0x08, 480);
        put32(rdram, kViModeCopy + 0x20, 0x300);
        put32(rdram, kViModeCopy + 0x28, 0x3C0);
        put32(rdram, kViModeCopy + 0x3C, 0x3C0);
    }
    args(ctx, kViModeCopy);
    GAME_OS_CALL(osViSetMode_zarnet);
    args(ctx, 0x6A);
    GAME_OS_CALL(osViSetSpecialFeatures_zarnet);
    args(ctx, 1);
    GAME_OS_CALL(osViBlack_zarnet);

    for (uint32_t i = 0; i < 2; ++i) {
        call_heap_alloc(rdram, ctx, kFrameRecordSize);
        const uint32_t record = U32(ctx->r2);
        put32(rdram, kFrameRecords + 4 * i, record);
        put16(rdram, record + kRecordMessageType, kClientChunkDone);
        put32(rdram, record + kRecordReplyQueue, kFrameClientQueue);
        put32(rdram, record + kRecordReplyMessage, record + kRecordMessageType);
    }

    call_heap_alloc(rdram, ctx, kFarBlockSize);
    const uint32_t block = U32(ctx->r2);
    put32(rdram, kWorkAreaPointer, block + kWorkAreaOffset);
    const uint32_t rom = table_rom_address(rdram) + kFarBlockDistance;
    args(ctx, rom, block, kFarBlockSize);
    GAME_CALL(80000660);
    args(ctx, block, kFarBlockSize);
    GAME_CALL(80030300);
    ctx->r16 = S32(block);
    (void)frame;
    GAME_TAIL_LOOKUP(block);
}

// The boot routine's first call, resumed by the far code with the boot
// routine's frame still open: colour tables, pending block and counts, then
// back to the boot routine's caller.
GAME_FUNC(main_1050, 8000172C, 0x3C) {
    GAME_CALL(80001B0C);
    release_pending_block(rdram, ctx);
    clear_counts(rdram);
    os::restore_frame(rdram, ctx, kBootFrameSize, kBootFrameS0, 4);
}

// ==== Cartridge reads and overlays ===================================================

// ROM read: a0 cartridge offset, a1 destination, a2 byte count (0 or less
// reads nothing).
GAME_FUNC(main_1050, 80000660, 0xE4) {
    const uint32_t rom = U32(ctx->r4);
    const uint32_t dst = U32(ctx->r5);
    const int32_t count = int32_t(U32(ctx->r6));
    const uint32_t frame = os::save_frame(rdram, ctx, kReadFrame, kReadRa, 0);
    os::create_queue(rdram, ctx, frame + kReadQueue, frame + kReadSlot, 1);
    args(ctx, dst, uint32_t(count));
    GAME_CALL(80030250);
    read_pieces(rdram, ctx, rom, dst, count, frame + kReadQueue);
    os::restore_frame(rdram, ctx, kReadFrame, kReadRa, 0);
}

// Segment loader: a0 rom_start, a1 rom_end, a2 ram_start, a3 text_start and
// the stack words text_end, data_start, data_end, bss_start, bss_end.
GAME_FUNC(main_1050, 80000744, 0x12C) {
    const uint32_t in = sp(ctx);
    const uint32_t rom_start = U32(ctx->r4), rom_end = U32(ctx->r5), ram_start = U32(ctx->r6);
    const uint32_t text_start = U32(ctx->r7);
    const uint32_t text_end = u32(rdram, in + 16), data_start = u32(rdram, in + 20), data_end = u32(rdram, in + 24);
    const uint32_t bss_start = u32(rdram, in + 28), bss_end = u32(rdram, in + 32);
    const uint32_t frame = os::save_frame(rdram, ctx, kReadFrame, kReadRa, 0);
    args(ctx, text_start, text_end - text_start);
    GAME_CALL(80030300);
    args(ctx, data_start, data_end - data_start);
    GAME_CALL(80030250);
    os::create_queue(rdram, ctx, frame + kReadQueue, frame + kReadSlot, 1);
    args(ctx, ram_start, rom_end - rom_start);
    GAME_CALL(80030250);
    read_pieces(rdram, ctx, rom_start, ram_start, int32_t(rom_end - rom_start), frame + kReadQueue);
    args(ctx, bss_start, bss_end - bss_start);
    GAME_CALL(80032540);
    os::restore_frame(rdram, ctx, kReadFrame, kReadRa, 0);
}

// Enters the overlay resident at 0x800E6AF0 with a0-a3 as given.
GAME_FUNC(main_1050, 80000870, 0x28) { LOOKUP_FUNC(kOverlayEntry)(rdram, ctx); }

// The SRAM handle, built on first use and linked into the PI handle list.
GAME_FUNC(main_1050, 80000B4C, 0xA4) {
    if (u32(rdram, kSramHandle + 0xC) != kSramBase) {
        put8(rdram, kSramHandle + 0x04, 3);
        put32(rdram, kSramHandle + 0x0C, kSramBase);
        put8(rdram, kSramHandle + 0x05, 5);
        put8(rdram, kSramHandle + 0x08, 12);
        put8(rdram, kSramHandle + 0x06, 13);
        put8(rdram, kSramHandle + 0x07, 2);
        put8(rdram, kSramHandle + 0x09, 1);
        put32(rdram, kSramHandle + 0x10, 0);
        args(ctx, kSramHandle + 0x14, 96);
        GAME_CALL(80032540);
        args(ctx, kSramHandle);
        GAME_CALL(8002B570);
    }
    ctx->r2 = S32(kSramHandle);
}

// ==== ROM files =========================================================================

// Returns 99; nothing calls it.
GAME_FUNC(main_1050, 80003CA0, 0x10) { ctx->r2 = 99; }

// Loads the offset table and computes the size table (a packed file's size
// is the word at its start).
GAME_FUNC(main_1050, 80003CB0, 0x114) {
    call_heap_alloc(rdram, ctx, kOffsetTableBytes);
    const uint32_t offsets = U32(ctx->r2);
    put32(rdram, kOffsetTable, offsets);
    args(ctx, kOffsetTableRom, offsets, kOffsetTableBytes);
    GAME_CALL(80000660);
    call_heap_alloc(rdram, ctx, kSizeTableBytes);
    const uint32_t sizes = U32(ctx->r2);
    put32(rdram, kSizeTable, sizes);
    call_heap_alloc(rdram, ctx, 4);
    const uint32_t scratch = U32(ctx->r2);
    for (uint32_t i = 0; i < kLastFile; ++i) {
        const uint32_t e = u32(rdram, offsets + 4 * i);
        uint32_t size;
        if (e & 1) {
            args(ctx, kFileArea + (e & ~1u), scratch, 4);
            GAME_CALL(80000660);
            size = u32(rdram, scratch);
        } else {
            size = (u32(rdram, offsets + 4 * (i + 1)) & ~1u) - e;
        }
        put32(rdram, sizes + 4 * i, size);
    }
    args(ctx, scratch);
    GAME_CALL(80000A00);
}

// Look-up: a0 file record, a1 file number (low 16 bits).
GAME_FUNC(main_1050, 80003DC4, 0x8) { GAME_TAIL_CALL(80003EB0); }

// The look-up's table step; numbers 0 and above 13,090 stop the thread.
GAME_FUNC(main_1050, 80003DCC, 0xBC) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t n = U32(ctx->r5) & 0xFFFF;
    if (n == 0 || n > kLastFile) {
        std::fprintf(stderr, "[gorm64vx] ROM file %u does not exist (files are 1-%u); the thread stops here\n", n,
                     kLastFile);
        std::fflush(stderr);
        pause_self(rdram);
    }
    const uint32_t e0 = offset_entry(rdram, n - 1);
    const uint32_t e1 = offset_entry(rdram, n);
    const uint32_t start = (e0 & ~1u) + kFileArea;
    const uint32_t end = (e1 & ~1u) + kFileArea;
    const uint32_t size = u32(rdram, u32(rdram, kSizeTable) + 4 * (n - 1));
    write_record(rdram, record, start, end, size, (e0 & 1) ? end - start : 0);
}

// Load: a0 file record, a1 file number, a2 destination or 0; v0 = a0.
GAME_FUNC(main_1050, 80003E88, 0x28) {
    const uint32_t frame = push_frame(ctx, kLoadFrame);
    put32(rdram, frame + kLoadRa, U32(ctx->r31));
    put32(rdram, frame + kLoadArgRecord, U32(ctx->r4));
    put32(rdram, frame + kLoadArgDestination, U32(ctx->r6));
    ctx->r4 = S32(frame + kLoadRecord);
    GAME_CALL(80003DC4);
    GAME_TAIL_CALL(8000043C);
}

// The look-up's redirect: in mode 0 files 170-176 and in mode 2 files
// 166-169 come from the fan edition's own area while the resident overlay's
// word says -3.
GAME_FUNC(main_1050, 80003EB0, 0x98) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t n = U32(ctx->r5) & 0xFFFF;
    const uint8_t mode = u8(rdram, kRedirectMode);
    int32_t k = -1;
    if (mode == 0 && n >= 170 && n <= 176) k = int32_t(n) - 170;
    if (mode == 2 && n >= 166 && n <= 169) k = int32_t(n) - 159;
    if (k >= 0 && s32(rdram, kRedirectScreen) == -3) {
        const uint32_t base = table_rom_address(rdram) + u32(rdram, kRedirectArea);
        const uint32_t start = base + 4 * uint32_t(u16(rdram, kRedirectStarts + 2 * uint32_t(k)));
        const uint32_t end = base + 4 * uint32_t(u16(rdram, kRedirectStarts + 2 * uint32_t(k + 1)));
        write_record(rdram, record, start, end, end - start, 0);
        return;
    }
    GAME_TAIL_CALL(80003DCC);
}

// The load with a destination: a packed file goes through a heap buffer and
// the unpacker, a stored one straight to the destination; then the record
// goes to the caller.
GAME_FUNC(main_1050, 80003F64, 0x48) {
    const uint32_t frame = sp(ctx);
    const uint32_t record = frame + kLoadRecord;
    const uint32_t dst = u32(rdram, frame + kLoadArgDestination);
    const uint32_t start = u32(rdram, record);
    const uint32_t packed = u32(rdram, record + 12);
    if (packed > 0) {
        call_heap_alloc(rdram, ctx, packed);
        const uint32_t buffer = U32(ctx->r2);
        if (buffer == 0) {
            write_record(rdram, record, 0, 0, 0, 0);
        } else {
            args(ctx, start, buffer, packed);
            GAME_CALL(80000660);
            args(ctx, buffer, dst);
            GAME_CALL(80004008);
            args(ctx, buffer);
            GAME_CALL(80000A00);
        }
    } else {
        args(ctx, start, dst, u32(rdram, record + 8));
        GAME_CALL(80000660);
    }
    const uint32_t out = u32(rdram, frame + kLoadArgRecord);
    for (uint32_t i = 0; i < 16; i += 4) put32(rdram, out + i, u32(rdram, record + i));
    leave_load(rdram, ctx);
}

// The load without a destination: only the start word is reported.
GAME_FUNC(main_1050, 80003FAC, 0x5C) {
    const uint32_t frame = sp(ctx);
    const uint32_t out = u32(rdram, frame + kLoadArgRecord);
    write_record(rdram, out, u32(rdram, frame + kLoadRecord), 0, 0, 0);
    leave_load(rdram, ctx);
}

// LZSS unpacker: a0 packed data (u32 size, then the stream), a1 destination.
// A reference that would run past the declared size stops at that size.
GAME_FUNC(main_1050, 80004008, 0x128) {
    uint32_t src = U32(ctx->r4);
    const uint32_t dst = U32(ctx->r5);
    const uint32_t size = u32(rdram, src);
    src += 4;
    if (size == 0) return;
    for (uint32_t i = 0; i < std::min<uint32_t>(size, 4096); ++i) put8(rdram, dst + i, 0);
    uint32_t out = 0;
    uint32_t flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            flags = u8(rdram, src++) | 0xFF00u;
        }
        if (flags & 1) {
            put8(rdram, dst + out, u8(rdram, src++));
            ++out;
        } else {
            const uint32_t b1 = u8(rdram, src++);
            const uint32_t b2 = u8(rdram, src++);
            const uint32_t p = b1 | ((b2 & 0xF0) << 4);
            const uint32_t length = (b2 & 0x0F) + 3;
            // The window position p is the output byte whose index is
            // congruent to p + 18, 1 to 4,096 bytes back.
            int64_t from = int64_t(out) + int64_t((p + 18 - out) & 0xFFF) - 4096;
            for (uint32_t k = 0; k < length && out < size; ++k, ++from, ++out) {
                put8(rdram, dst + out, from < 0 ? 0 : u8(rdram, dst + uint32_t(from)));
            }
        }
        if (out >= size) return;
    }
}
