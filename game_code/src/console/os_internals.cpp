// The game's copies of console-OS internals that the runtime replaces: the
// cartridge-interface (PI) device manager with its access queue and handle
// list, the timer service, the retrace manager thread, thread queues and the
// event send of the interrupt handler. Of these only the handle-list push
// runs here (the SRAM handle's set-up); the rest keep their globals' layout
// and work as on the console should anything reach them. Routines that
// program the interfaces' registers (outside guest memory) do nothing and say
// so once.
#include "game_code/game_functions.h"
#include "hardware_registers.hpp"
#include "velmoor/os_entry_points.hpp"

GAME_DECL(8002BB00);
GAME_DECL(800332F0);
GAME_DECL(80033554);
GAME_DECL(80033690);
GAME_DECL(80033710);
GAME_DECL(80033F60);
GAME_DECL(80037BDC);
GAME_DECL(80037CE4);
GAME_DECL(80037D2C);
GAME_DECL(80037ED0);
GAME_DECL(80037F10);
GAME_DECL(80038050);
GAME_DECL(800381C0);
GAME_DECL(80038490);

namespace {

gpr at(uint32_t a) { return zarnet_sext32(a); }
uint8_t r8(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u8(rdram, at(a)); }
uint16_t r16(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u16(rdram, at(a)); }
uint32_t r32(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u32(rdram, at(a)); }
uint64_t r64(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u64(rdram, at(a)); }
void w16(uint8_t* rdram, uint32_t a, uint16_t v) { zarnet_mem::write_u16(rdram, at(a), v); }
void w32(uint8_t* rdram, uint32_t a, uint32_t v) { zarnet_mem::write_u32(rdram, at(a), v); }
void w64(uint8_t* rdram, uint32_t a, uint64_t v) { zarnet_mem::write_u64(rdram, at(a), v); }

void set_args(zarnet_context* ctx, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->r4 = S32(a0);
    ctx->r5 = S32(a1);
    ctx->r6 = S32(a2);
    ctx->r7 = S32(a3);
}

// ---- PI manager ---------------------------------------------------------------

constexpr uint32_t kHandleList = 0x8004832C;
constexpr uint32_t kManager = 0x80048310; // +0 active, +4 thread, +8 command queue, +0xC event queue,
                                          // +0x10 access queue, +0x14 DMA routine, +0x18 handle DMA routine
constexpr uint32_t kAccessCreated = 0x80048350;
constexpr uint32_t kAccessQueue = 0x800A0718;
constexpr uint32_t kAccessSlot = 0x8008F320;
constexpr uint32_t kInterruptMask = 0x80049990;

// Cartridge handle and I/O request fields.
constexpr uint32_t kHandleType = 0x04;
constexpr uint32_t kHandleCommand = 0x14;
constexpr uint32_t kHandleMode = 0x18;
constexpr uint32_t kHandleBlockNumber = 0x1A;
constexpr uint32_t kHandleStatus = 0x1C;
constexpr uint32_t kHandleControl = 0x24;
constexpr uint32_t kHandleBlocks = 0x2C; // two block records of 36 bytes
constexpr uint32_t kBlockRecordSize = 36;
constexpr uint32_t kRequestReply = 0x04;
constexpr uint32_t kRequestRam = 0x08;
constexpr uint32_t kRequestDevice = 0x0C;
constexpr uint32_t kRequestSize = 0x10;
constexpr uint32_t kRequestHandle = 0x14;

constexpr uint8_t kDriveHandle = 2;
constexpr uint32_t kDriveControlRegister = 0x05000510;
constexpr uint32_t kDriveStatusRegister = 0x05000508;

// ---- timers and the retrace manager --------------------------------------------

constexpr uint32_t kRunQueue = 0x800486A8;
constexpr uint32_t kRunningThread = 0x800486B0;
constexpr uint32_t kTimerList = 0x800486C0; // address of the sentinel
constexpr uint32_t kTimerBase = 0x800A35B0;
constexpr uint32_t kRetraceCount = 0x8009C198;
constexpr uint32_t kRetraceBase = 0x800928B0;
constexpr uint32_t kCurrentTime = 0x8009D618;
constexpr uint32_t kRetracesLeft = 0x8008F380;
constexpr uint32_t kCurrentViContext = 0x80049A30;
constexpr uint32_t kEventTable = 0x800A4428;

// Timer record.
constexpr uint32_t kTimerNext = 0x00;
constexpr uint32_t kTimerPrev = 0x04;
constexpr uint32_t kTimerInterval = 0x08;
constexpr uint32_t kTimerRemaining = 0x10;
constexpr uint32_t kTimerQueue = 0x18;
constexpr uint32_t kTimerMessage = 0x1C;
// Shortest countdown the timer interrupt is programmed with.
constexpr uint32_t kMinCountdown = 468;

// Thread and message-queue fields.
constexpr uint32_t kThreadPriority = 0x04;
constexpr uint32_t kThreadQueue = 0x08;
constexpr uint32_t kThreadState = 0x10;
constexpr uint16_t kThreadRunnable = 2;
constexpr uint32_t kQueueValid = 0x08;
constexpr uint32_t kQueueFirst = 0x0C;
constexpr uint32_t kQueueCapacity = 0x10;
constexpr uint32_t kQueueArray = 0x14;

constexpr uint16_t kRetraceMessage = 13;
constexpr uint16_t kTimerMessageType = 14;

// __osDisableInt_zarnet leaves v0 as it was; its value goes back to the
// restore, as the console code passes it.
struct Interrupts {
    uint8_t* rdram;
    zarnet_context* ctx;
    gpr saved;
    Interrupts(uint8_t* r, zarnet_context* c) : rdram(r), ctx(c) {
        GAME_OS_CALL(__osDisableInt_zarnet);
        saved = ctx->r2;
    }
    ~Interrupts() {
        ctx->r4 = saved;
        GAME_OS_CALL(__osRestoreInt_zarnet);
    }
};

uint32_t count_register(uint8_t* rdram, zarnet_context* ctx) {
    GAME_OS_CALL(osGetCount_zarnet);
    return U32(ctx->r2);
}

void send(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t msg) {
    set_args(ctx, queue, msg, 0);
    GAME_OS_CALL(osSendMesg_zarnet);
}

void receive(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t out) {
    set_args(ctx, queue, out, 1);
    GAME_OS_CALL(osRecvMesg_zarnet);
}

// The register-level device write and read of the manager (no-ops here).
void device_write(uint8_t* rdram, zarnet_context* ctx, uint32_t handle, uint32_t address, uint32_t value) {
    set_args(ctx, handle, address, value);
    GAME_CALL(800381C0);
}

void program_timer(uint8_t* rdram, zarnet_context* ctx, uint64_t countdown) {
    set_args(ctx, uint32_t(countdown >> 32), uint32_t(countdown));
    GAME_CALL(80033690);
}

// Frames of the two manager threads: the saved registers their return paths
// restore.
constexpr uint32_t kPiFrame = 72;
constexpr uint32_t kPiFrameS0 = 0x28; // s0-s5, then ra at 0x40
constexpr uint32_t kViFrame = 48;
constexpr uint32_t kViFrameS0 = 0x14; // s0-s4, then ra at 0x28

void save_registers(uint8_t* rdram, zarnet_context* ctx, uint32_t frame_size, uint32_t s0_offset, int count) {
    ctx->r29 = at(U32(ctx->r29) - frame_size);
    const gpr* s = &ctx->r16;
    for (int i = 0; i < count; ++i) w32(rdram, U32(ctx->r29) + s0_offset + 4 * uint32_t(i), U32(s[i]));
    w32(rdram, U32(ctx->r29) + s0_offset + 4 * uint32_t(count), U32(ctx->r31));
}

void restore_registers(uint8_t* rdram, zarnet_context* ctx, uint32_t frame_size, uint32_t s0_offset, int count) {
    gpr* s = &ctx->r16;
    for (int i = 0; i < count; ++i) s[i] = at(r32(rdram, U32(ctx->r29) + s0_offset + 4 * uint32_t(i)));
    ctx->r31 = at(r32(rdram, U32(ctx->r29) + s0_offset + 4 * uint32_t(count)));
    ctx->r29 = at(U32(ctx->r29) + frame_size);
}

} // namespace

// ---- PI device manager and access queue ---------------------------------------

// Handle-list push: a0 handle becomes the list's head.
GAME_FUNC(main_1050, 8002B570, 0x1D0) {
    const uint32_t handle = U32(ctx->r4);
    {
        Interrupts off(rdram, ctx);
        w32(rdram, handle, r32(rdram, kHandleList));
        w32(rdram, kHandleList, handle);
    }
    ctx->r2 = 0;
}

// Access queue: created with its one token.
GAME_FUNC(main_1050, 8002BB00, 0x54) {
    set_args(ctx, kAccessQueue, kAccessSlot, 1);
    GAME_OS_CALL(osCreateMesgQueue_zarnet);
    w32(rdram, kAccessCreated, 1);
    send(rdram, ctx, kAccessQueue, 0);
}

// Take the access token (creating the queue on first use).
GAME_FUNC(main_1050, 8002BB54, 0x6C) {
    if (r32(rdram, kAccessCreated) == 0) GAME_CALL(8002BB00);
    ctx->r29 = at(U32(ctx->r29) - 24);
    receive(rdram, ctx, kAccessQueue, U32(ctx->r29) + 16);
    ctx->r29 = at(U32(ctx->r29) + 24);
}

// Give the access token back.
GAME_FUNC(main_1050, 8002BBC0, 0x30) { send(rdram, ctx, kAccessQueue, 0); }

// Device manager thread: a0 manager record. Serves I/O requests from its
// command queue for ever, each under the access token.
GAME_FUNC(main_1050, 8002B740, 0x394) {
    const uint32_t manager = U32(ctx->r4);
    save_registers(rdram, ctx, kPiFrame, kPiFrameS0, 6);
    const uint32_t slot = U32(ctx->r29) + 0x20; // the received request
    const uint32_t command_queue = r32(rdram, manager + 0x08);
    const uint32_t event_queue = r32(rdram, manager + 0x0C);
    const uint32_t access_queue = r32(rdram, manager + 0x10);
    for (;;) {
        receive(rdram, ctx, command_queue, slot);
        const uint32_t request = r32(rdram, slot);
        const uint32_t handle = r32(rdram, request + kRequestHandle);
        const uint32_t command = handle != 0 ? r32(rdram, handle + kHandleCommand) : 0;
        if (handle != 0 && r8(rdram, handle + kHandleType) == kDriveHandle && command <= 1) {
            // A disk-drive transfer, block by block.
            const uint16_t mode = r16(rdram, handle + kHandleMode);
            const uint32_t first_block = r16(rdram, handle + kHandleBlockNumber);
            const uint32_t control = r32(rdram, handle + kHandleControl);
            w32(rdram, handle + kHandleStatus, 0xFFFFFFFF);
            uint32_t block = handle + kHandleBlocks + kBlockRecordSize * first_block;
            if (mode != 3) w32(rdram, block + 0x04, r32(rdram, block + 0x04) - r32(rdram, block + 0x0C));
            receive(rdram, ctx, access_queue, U32(ctx->r29) + 16);
            set_args(ctx, 0x100401);
            GAME_CALL(80037F10);
            device_write(rdram, ctx, handle, kDriveControlRegister, control | 0x80000000u);
            for (int pass = 0;; ++pass) {
                receive(rdram, ctx, event_queue, U32(ctx->r29) + 16);
                if (r32(rdram, block) == 29) {
                    const uint32_t status = U32(ctx->r29) + 20;
                    device_write(rdram, ctx, handle, kDriveControlRegister, control | 0x10000000u);
                    device_write(rdram, ctx, handle, kDriveControlRegister, control);
                    set_args(ctx, handle, kDriveStatusRegister, status);
                    GAME_CALL(80038050);
                    if ((r32(rdram, status) & (1u << 25)) != 0) {
                        device_write(rdram, ctx, handle, kDriveControlRegister, control | 0x01000000u);
                    }
                    w32(rdram, block, 4);
                    // The console also writes 2 to the PI status register here.
                    set_args(ctx, 0x100C01);
                    GAME_CALL(80037ED0);
                }
                send(rdram, ctx, r32(rdram, request + kRequestReply), request);
                const bool two_block_read = mode == 2 && command == 0;
                if (pass > 0 || !two_block_read || r32(rdram, handle + kHandleBlocks) != 0) break;
                block = handle + kHandleBlocks + kBlockRecordSize;
            }
            send(rdram, ctx, access_queue, 0);
            if (first_block == 1) GAME_CALL(800332F0);
            continue;
        }
        const uint16_t type = r16(rdram, request);
        uint32_t routine = 0;
        switch (type) {
        case 10:
            send(rdram, ctx, r32(rdram, request + kRequestReply), request);
            continue;
        case 11:
        case 12:
            receive(rdram, ctx, access_queue, U32(ctx->r29) + 16);
            routine = r32(rdram, manager + 0x14);
            set_args(ctx, type == 11 ? 0 : 1, r32(rdram, request + kRequestDevice), r32(rdram, request + kRequestRam),
                     r32(rdram, request + kRequestSize));
            break;
        case 15:
        case 16:
            receive(rdram, ctx, access_queue, U32(ctx->r29) + 16);
            routine = r32(rdram, manager + 0x18);
            w32(rdram, U32(ctx->r29) + 16, r32(rdram, request + kRequestSize));
            set_args(ctx, handle, type == 15 ? 0 : 1, r32(rdram, request + kRequestDevice),
                     r32(rdram, request + kRequestRam));
            break;
        default:
            continue;
        }
        LOOKUP_FUNC(routine)(rdram, ctx);
        if (U32(ctx->r2) == 0) {
            receive(rdram, ctx, event_queue, U32(ctx->r29) + 20);
            send(rdram, ctx, r32(rdram, request + kRequestReply), request);
            send(rdram, ctx, access_queue, 0);
        }
    }
}

// The device manager's return path: restores s0-s5 and ra and closes its frame.
GAME_FUNC(main_1050, 8002BAD4, 0x2C) { restore_registers(rdram, ctx, kPiFrame, kPiFrameS0, 6); }

// The manager's command queue while it is active, else 0.
GAME_FUNC(main_1050, 80038030, 0x20) {
    ctx->r2 = r32(rdram, kManager) != 0 ? S32(r32(rdram, kManager + 0x08)) : 0;
}

// Interrupt mask: set the bits of a0.
GAME_FUNC(main_1050, 80037ED0, 0x40) {
    const uint32_t bits = U32(ctx->r4);
    Interrupts off(rdram, ctx);
    w32(rdram, kInterruptMask, r32(rdram, kInterruptMask) | bits);
}

// Interrupt mask: clear the bits of a0, never bits 0 and 10.
GAME_FUNC(main_1050, 80037F10, 0x50) {
    const uint32_t bits = U32(ctx->r4);
    Interrupts off(rdram, ctx);
    w32(rdram, kInterruptMask, r32(rdram, kInterruptMask) & (~bits | 0x401u));
}

// Raw handle DMA (waits for ever on a busy interface on the console), raw
// DMA, device read and write, and the domain timing read-back.
HARDWARE_REGISTER_ROUTINE(8002B2E0, 0x290)
HARDWARE_REGISTER_ROUTINE(80037F60, 0xD0)
HARDWARE_REGISTER_ROUTINE(80038050, 0x170)
HARDWARE_REGISTER_ROUTINE(800381C0, 0x170)
HARDWARE_REGISTER_ROUTINE(800371C0, 0x390)

// ---- thread queues and the event send -----------------------------------------

// Removes a1 from the list whose head word is at a0; v0 its successor, 0 when
// it was not on the list.
GAME_FUNC(main_1050, 800332B0, 0x40) {
    const uint32_t element = U32(ctx->r5);
    uint32_t link = U32(ctx->r4);
    for (uint32_t cur = r32(rdram, link); cur != 0; link = cur, cur = r32(rdram, cur)) {
        if (cur == element) {
            const uint32_t next = r32(rdram, cur);
            w32(rdram, link, next);
            ctx->r2 = S32(next);
            return;
        }
    }
    ctx->r2 = 0;
}

// Yield: the running thread becomes runnable and the scheduler runs.
GAME_FUNC(main_1050, 800332F0, 0xE0) {
    Interrupts off(rdram, ctx);
    w16(rdram, r32(rdram, kRunningThread) + kThreadState, kThreadRunnable);
    set_args(ctx, kRunQueue, 2);
    GAME_CALL(80037BDC);
}

// Pops the first thread of the queue whose head word is at a0.
GAME_FUNC(main_1050, 80037D2C, 0x10) {
    const uint32_t head = U32(ctx->r4);
    const uint32_t first = r32(rdram, head);
    w32(rdram, head, r32(rdram, first));
    ctx->r2 = S32(first);
}

// Inserts thread a1 into the queue at a0 after every thread of equal or higher
// priority.
GAME_FUNC(main_1050, 80037CE4, 0x48) {
    const uint32_t head = U32(ctx->r4);
    const uint32_t thread = U32(ctx->r5);
    const int32_t priority = static_cast<int32_t>(r32(rdram, thread + kThreadPriority));
    uint32_t link = head;
    uint32_t cur = r32(rdram, link);
    while (cur != 0 && static_cast<int32_t>(r32(rdram, cur + kThreadPriority)) >= priority) {
        link = cur;
        cur = r32(rdram, cur);
    }
    w32(rdram, thread, cur);
    w32(rdram, link, thread);
    w32(rdram, thread + kThreadQueue, head);
}

// Event send from interrupt level: a0 the event's byte offset in the event
// table. Queues the event's message when its queue has room and makes the
// first waiting receiver runnable.
GAME_FUNC(main_1050, 80037AEC, 0xF0) {
    const uint32_t event = kEventTable + U32(ctx->r4);
    const uint32_t queue = r32(rdram, event);
    if (queue == 0) return;
    const int32_t valid = static_cast<int32_t>(r32(rdram, queue + kQueueValid));
    const int32_t capacity = static_cast<int32_t>(r32(rdram, queue + kQueueCapacity));
    if (valid >= capacity) return;
    const int32_t first = static_cast<int32_t>(r32(rdram, queue + kQueueFirst));
    const int32_t index = zarnet_arith::rem_s32(first + valid, capacity);
    w32(rdram, r32(rdram, queue + kQueueArray) + 4 * uint32_t(index), r32(rdram, event + 4));
    w32(rdram, queue + kQueueValid, uint32_t(valid + 1));
    if (r32(rdram, queue) != 0) {
        set_args(ctx, queue);
        GAME_CALL(80037D2C);
        set_args(ctx, kRunQueue, U32(ctx->r2));
        GAME_CALL(80037CE4);
    }
}

// ---- timers --------------------------------------------------------------------

// Arms timer a0: countdown a2:a3 (the interval when 0), stack words 16:20
// interval, 24 queue, 28 message. v0 = 0.
GAME_FUNC(main_1050, 800333D0, 0x130) {
    const uint32_t timer = U32(ctx->r4);
    const uint64_t countdown = uint64_t(U32(ctx->r6)) << 32 | U32(ctx->r7);
    const uint32_t sp = U32(ctx->r29);
    const uint64_t interval = uint64_t(r32(rdram, sp + 16)) << 32 | r32(rdram, sp + 20);
    const uint32_t queue = r32(rdram, sp + 24);
    const uint32_t message = r32(rdram, sp + 28);
    w32(rdram, timer + kTimerNext, 0);
    w32(rdram, timer + kTimerPrev, 0);
    w64(rdram, timer + kTimerInterval, interval);
    w64(rdram, timer + kTimerRemaining, countdown != 0 ? countdown : interval);
    w32(rdram, timer + kTimerQueue, queue);
    w32(rdram, timer + kTimerMessage, message);
    {
        Interrupts off(rdram, ctx);
        const uint32_t sentinel = r32(rdram, kTimerList);
        const uint32_t first = r32(rdram, sentinel + kTimerNext);
        if (first != sentinel) {
            const uint32_t elapsed = count_register(rdram, ctx) - r32(rdram, kTimerBase);
            const uint64_t remaining = r64(rdram, first + kTimerRemaining);
            w64(rdram, first + kTimerRemaining, remaining > elapsed ? remaining - elapsed : 1);
        }
        set_args(ctx, timer);
        GAME_CALL(80033710);
        program_timer(rdram, ctx, r64(rdram, r32(rdram, sentinel + kTimerNext) + kTimerRemaining));
    }
    ctx->r2 = 0;
}

// Inserts timer a0 into the delta list; v0:v1 its remaining ticks there.
GAME_FUNC(main_1050, 80033710, 0x110) {
    const uint32_t timer = U32(ctx->r4);
    uint64_t ticks = r64(rdram, timer + kTimerRemaining);
    {
        Interrupts off(rdram, ctx);
        const uint32_t sentinel = r32(rdram, kTimerList);
        uint32_t at_record = r32(rdram, sentinel + kTimerNext);
        while (at_record != sentinel && r64(rdram, at_record + kTimerRemaining) < ticks) {
            ticks -= r64(rdram, at_record + kTimerRemaining);
            at_record = r32(rdram, at_record + kTimerNext);
        }
        w64(rdram, timer + kTimerRemaining, ticks);
        if (at_record != sentinel) {
            w64(rdram, at_record + kTimerRemaining, r64(rdram, at_record + kTimerRemaining) - ticks);
        }
        const uint32_t prev = r32(rdram, at_record + kTimerPrev);
        w32(rdram, timer + kTimerNext, at_record);
        w32(rdram, timer + kTimerPrev, prev);
        w32(rdram, prev + kTimerNext, timer);
        w32(rdram, at_record + kTimerPrev, timer);
    }
    ctx->r2 = S32(uint32_t(ticks >> 32));
    ctx->r3 = S32(uint32_t(ticks));
}

// Programs the timer interrupt a0:a1 ticks ahead (at least 468).
GAME_FUNC(main_1050, 80033690, 0x80) {
    const uint32_t high = U32(ctx->r4);
    uint32_t low = U32(ctx->r5);
    if (high == 0 && low < kMinCountdown) low = kMinCountdown;
    Interrupts off(rdram, ctx);
    const uint32_t now = count_register(rdram, ctx);
    w32(rdram, kTimerBase, now);
    set_args(ctx, now + low);
    GAME_CALL(80038490);
}

// Timer service start: time, base counter and retrace count 0; an empty
// list around the sentinel.
GAME_FUNC(main_1050, 80033500, 0x54) {
    w64(rdram, kCurrentTime, 0);
    w32(rdram, kRetraceBase, 0);
    w32(rdram, kRetraceCount, 0);
    const uint32_t sentinel = r32(rdram, kTimerList);
    w32(rdram, sentinel + kTimerNext, sentinel);
    w32(rdram, sentinel + kTimerPrev, sentinel);
    w64(rdram, sentinel + kTimerInterval, 0);
    w64(rdram, sentinel + kTimerRemaining, 0);
    w32(rdram, sentinel + kTimerQueue, 0);
    w32(rdram, sentinel + kTimerMessage, 0);
}

// Timer interrupt: fires every timer that is due (sending its message and
// re-arming it when it repeats), then programs the interrupt for the next.
GAME_FUNC(main_1050, 80033554, 0x13C) {
    const uint32_t sentinel = r32(rdram, kTimerList);
    for (;;) {
        const uint32_t first = r32(rdram, sentinel + kTimerNext);
        if (first == sentinel) {
            set_args(ctx, 0);
            GAME_CALL(80038490);
            w32(rdram, kTimerBase, 0);
            return;
        }
        const uint32_t now = count_register(rdram, ctx);
        const uint32_t elapsed = now - r32(rdram, kTimerBase);
        w32(rdram, kTimerBase, now);
        const uint64_t remaining = r64(rdram, first + kTimerRemaining);
        if (remaining > elapsed) {
            w64(rdram, first + kTimerRemaining, remaining - elapsed);
            program_timer(rdram, ctx, remaining - elapsed);
            return;
        }
        const uint32_t next = r32(rdram, first + kTimerNext);
        const uint32_t prev = r32(rdram, first + kTimerPrev);
        w32(rdram, prev + kTimerNext, next);
        w32(rdram, next + kTimerPrev, prev);
        w32(rdram, first + kTimerNext, 0);
        w32(rdram, first + kTimerPrev, 0);
        const uint32_t queue = r32(rdram, first + kTimerQueue);
        if (queue != 0) send(rdram, ctx, queue, r32(rdram, first + kTimerMessage));
        const uint64_t interval = r64(rdram, first + kTimerInterval);
        if (interval != 0) {
            w64(rdram, first + kTimerRemaining, interval);
            set_args(ctx, first);
            GAME_CALL(80033710);
        }
    }
}

// ---- the retrace manager --------------------------------------------------------

// Retrace manager thread: a0 manager record. On each retrace message swaps
// the video context, posts the context's message every so many retraces,
// counts the retrace and advances the current time; timer messages run the
// timer interrupt.
GAME_FUNC(main_1050, 80033B00, 0x178) {
    const uint32_t manager = U32(ctx->r4);
    save_registers(rdram, ctx, kViFrame, kViFrameS0, 5);
    const uint32_t slot = U32(ctx->r29) + 16;
    const uint32_t queue = r32(rdram, manager + 0x0C);
    const uint16_t left = r16(rdram, r32(rdram, kCurrentViContext) + 2);
    w16(rdram, kRetracesLeft, left < 1 ? 1 : left);
    for (;;) {
        receive(rdram, ctx, queue, slot);
        const uint16_t type = r16(rdram, r32(rdram, slot));
        if (type == kRetraceMessage) {
            GAME_CALL(80033F60);
            const uint16_t count = uint16_t(r16(rdram, kRetracesLeft) - 1);
            w16(rdram, kRetracesLeft, count);
            if (count == 0) {
                const uint32_t context = r32(rdram, kCurrentViContext);
                const uint32_t target = r32(rdram, context + 0x10);
                if (target != 0) send(rdram, ctx, target, r32(rdram, context + 0x14));
                w16(rdram, kRetracesLeft, r16(rdram, context + 2));
            }
            w32(rdram, kRetraceCount, r32(rdram, kRetraceCount) + 1);
            const uint32_t now = count_register(rdram, ctx);
            w64(rdram, kCurrentTime, r64(rdram, kCurrentTime) + (now - r32(rdram, kRetraceBase)));
            w32(rdram, kRetraceBase, now);
        } else if (type == kTimerMessageType) {
            GAME_CALL(80033554);
        }
    }
}

// The retrace manager's return path: restores s0-s4 and ra and closes its
// frame.
GAME_FUNC(main_1050, 80033C78, 0x2E8) { restore_registers(rdram, ctx, kViFrame, kViFrameS0, 5); }

// Video-interface context swap: programs the interface's registers from the
// next context (outside guest memory).
HARDWARE_REGISTER_ROUTINE(80033F60, 0x380)
