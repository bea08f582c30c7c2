// The game's frame scheduler: its creation, the client list that receives
// retrace and pre-NMI notices, the event thread, the audio-task thread (an
// audio task runs before any graphics task, asking a running one to yield)
// and the graphics-task thread with its framebuffer wait and swap.
//
// The task words and the client list are changed with the interrupt mask at
// 1; the mask entry is empty here, so correctness rests on one game thread
// running at a time.
#include "boot_access.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"

GAME_DECL(80000E98);
GAME_DECL(80000F10);
GAME_DECL(80001440);
GAME_DECL(80030400); // data cache, whole
GAME_DECL(800371A0); // the reset path

using namespace game_code::guest;
using namespace game_code::boot;
namespace os = game_code::boot_access;

namespace {

// Frames of the three threads: s-registers and ra, the message slot below.
constexpr uint32_t kEventFrame = 56;
constexpr uint32_t kAudioFrame = 56;
constexpr uint32_t kTaskThreadSaved = 0x20; // s0-s4, ra
constexpr uint32_t kTaskThreadSlot = 0x1C;
constexpr uint32_t kGraphicsFrame = 48;
constexpr uint32_t kGraphicsClient = 0x18; // 8-byte client record
constexpr uint32_t kGraphicsSlot = 0x20;
constexpr uint32_t kGraphicsSaved = 0x24; // s0-s1, ra

uint16_t reset_state(const uint8_t* rdram) { return u16(rdram, kResetState); }

// Sends `record` to every client, newest first, without blocking (a full
// client queue loses it).
void notify_clients(uint8_t* rdram, zarnet_context* ctx, uint32_t scheduler, uint32_t record) {
    for (uint32_t c = u32(rdram, scheduler + kClientList); c != 0; c = u32(rdram, c)) {
        os::send(rdram, ctx, u32(rdram, c + 4), record, false);
    }
}

void add_client(uint8_t* rdram, zarnet_context* ctx, uint32_t scheduler, uint32_t client, uint32_t queue) {
    os::MaskedInterrupts masked(rdram, ctx, 1);
    put32(rdram, client + 4, queue);
    put32(rdram, client, u32(rdram, scheduler + kClientList));
    put32(rdram, scheduler + kClientList, client);
    if (reset_state(rdram) != 0) os::send(rdram, ctx, queue, scheduler + kPreNmiRecord, false);
}

void set_task_word(uint8_t* rdram, zarnet_context* ctx, uint32_t word, uint32_t task) {
    os::MaskedInterrupts masked(rdram, ctx, 1);
    put32(rdram, word, task);
}

void start_task(uint8_t* rdram, zarnet_context* ctx, uint32_t task) {
    args(ctx, task + kTaskConsoleTask);
    GAME_OS_CALL(osSpTaskLoad_zarnet);
    args(ctx, task + kTaskConsoleTask);
    GAME_OS_CALL(osSpTaskStartGo_zarnet);
}

void reply(uint8_t* rdram, zarnet_context* ctx, uint32_t task, uint32_t msg) {
    os::send(rdram, ctx, u32(rdram, task + kTaskReplyQueue), msg, true);
}

void set_y_scale(uint8_t* rdram, zarnet_context* ctx, float scale) {
    ctx->f12.fl = scale;
    GAME_OS_CALL(osViSetYScale_zarnet);
}

void blank(uint8_t* rdram, zarnet_context* ctx, uint32_t on) {
    args(ctx, on);
    GAME_OS_CALL(osViBlack_zarnet);
}

} // namespace

// ==== Creation and clients =================================================================

// a0 scheduler record, a1 the event thread's stack top, a2 not read, a3 VI
// mode number, stack word 16 the field count (low byte).
GAME_FUNC(main_1050, 80000BF0, 0x2A8) {
    const uint32_t scheduler = U32(ctx->r4);
    const uint32_t event_stack = U32(ctx->r5);
    const uint32_t mode = U32(ctx->r7);
    const uint32_t fields = u32(rdram, sp(ctx) + 16) & 0xFF;
    os::save_frame(rdram, ctx, 0x30, 0x20, 3);

    put16(rdram, scheduler + kRetraceRecord, kClientRetrace);
    put16(rdram, scheduler + kPreNmiRecord, kClientPreNmi);
    put32(rdram, kSchedulerAddress, scheduler);
    put32(rdram, scheduler + kClientList, 0);
    put32(rdram, scheduler + kRetraceCounter, 0);
    put32(rdram, kRunningGraphics, 0);
    put32(rdram, kRunningAudio, 0);
    put32(rdram, kWaitingGraphics, 0);
    put16(rdram, kResetState, 0);

    if (fields == 0) do_break(0x80000BF0);
    const int32_t retraces = u32(rdram, kTvType) != 0 ? 30 : 25;
    put16(rdram, kResetDelay, uint16_t(retraces / int32_t(fields) - 5));

    os::create_queue(rdram, ctx, scheduler + kInterruptQueue, scheduler + kInterruptMessages, 8);
    for (uint32_t queue : {kGraphicsQueue, kAudioQueue, kSpQueue, kDpQueue, kGraphicsClientQueue, kWakeUpQueue}) {
        os::create_queue(rdram, ctx, queue, queue + 0x18, 8);
    }

    args(ctx, 254);
    GAME_OS_CALL(osCreateViManager_zarnet);
    args(ctx, kViModeTable + mode * 80);
    GAME_OS_CALL(osViSetMode_zarnet);
    blank(rdram, ctx, 1);

    args(ctx, scheduler + kInterruptQueue, kRetraceMessage, fields);
    GAME_OS_CALL(osViSetEvent_zarnet);
    os::set_event(rdram, ctx, 14, scheduler + kInterruptQueue, kPreNmiMessage);
    os::set_event(rdram, ctx, 4, kSpQueue, kSpMessage);
    os::set_event(rdram, ctx, 9, kDpQueue, kDpMessage);

    os::create_thread(rdram, ctx, scheduler + kEventThread, 4, 0x80000F9C, scheduler, event_stack, 120);
    os::start_thread(rdram, ctx, scheduler + kEventThread);
    os::create_thread(rdram, ctx, kAudioTaskThread, 18, 0x800010E4, kAudioQueue, kAudioTaskStack, 110);
    os::start_thread(rdram, ctx, kAudioTaskThread);
    os::create_thread(rdram, ctx, kGraphicsTaskThread, 17, 0x80001240, kAudioQueue, kGraphicsTaskStack, 100);
    os::start_thread(rdram, ctx, kGraphicsTaskThread);
    os::restore_frame(rdram, ctx, 0x30, 0x20, 3);
}

// Adds a client: a0 scheduler, a1 client record, a2 its queue. After a
// pre-NMI the new client gets the notice at once.
GAME_FUNC(main_1050, 80000E98, 0x78) { add_client(rdram, ctx, U32(ctx->r4), U32(ctx->r5), U32(ctx->r6)); }

// Removes a client: a0 scheduler, a1 client record (absent: nothing).
GAME_FUNC(main_1050, 80000F10, 0x80) {
    const uint32_t scheduler = U32(ctx->r4);
    const uint32_t client = U32(ctx->r5);
    os::MaskedInterrupts masked(rdram, ctx, 1);
    uint32_t link = scheduler + kClientList;
    for (uint32_t c = u32(rdram, link); c != 0; link = c, c = u32(rdram, c)) {
        if (c == client) {
            put32(rdram, link, u32(rdram, c));
            break;
        }
    }
}

// The same two operations on the game's one scheduler.
GAME_FUNC(main_1050, 800005C4, 0x2C) {
    args(ctx, kScheduler, U32(ctx->r4), U32(ctx->r5));
    GAME_CALL(80000E98);
}

GAME_FUNC(main_1050, 800005F0, 0x24) {
    args(ctx, kScheduler, U32(ctx->r4));
    GAME_CALL(80000F10);
}

// Submits a graphics task (a0), blocking while the queue is full.
GAME_FUNC(main_1050, 80000614, 0x34) { os::send(rdram, ctx, kGraphicsQueue, U32(ctx->r4), true); }

// The retrace counter (nothing calls it).
GAME_FUNC(main_1050, 80000648, 0xC) { ctx->r2 = S32(u32(rdram, kScheduler + kRetraceCounter)); }

// The scheduler and its two task queues.
GAME_FUNC(main_1050, 80000654, 0xC) { ctx->r2 = S32(kScheduler); }
GAME_FUNC(main_1050, 80000F90, 0xC) { ctx->r2 = S32(kAudioQueue); }
GAME_FUNC(main_1050, 800010D8, 0xC) { ctx->r2 = S32(kGraphicsQueue); }

// ==== Threads ================================================================================

// Event thread (a0 scheduler): retraces and the pre-NMI go out to the clients;
// after a pre-NMI the reset action follows the delay's retraces.
GAME_FUNC(main_1050, 80000F9C, 0x118) {
    const uint32_t scheduler = U32(ctx->r4);
    const uint32_t frame = os::save_frame(rdram, ctx, kEventFrame, kTaskThreadSaved, 5);
    ctx->r16 = S32(scheduler);
    const uint32_t slot = frame + kTaskThreadSlot;
    uint16_t delay = 0;
    for (;;) {
        os::receive(rdram, ctx, scheduler + kInterruptQueue, slot, true);
        const uint32_t msg = u32(rdram, slot);
        if (msg == kRetraceMessage) {
            put32(rdram, scheduler + kRetraceCounter, u32(rdram, scheduler + kRetraceCounter) + 1);
            notify_clients(rdram, ctx, scheduler, scheduler + kRetraceRecord);
            if (reset_state(rdram) != 0) {
                if (delay != 0) {
                    --delay;
                } else {
                    put16(rdram, kResetState, uint16_t(reset_state(rdram) | 2));
                    GAME_CALL(800371A0);
                    set_y_scale(rdram, ctx, 1.0f);
                    blank(rdram, ctx, 1);
                }
            }
        } else if (msg == kPreNmiMessage) {
            put16(rdram, kResetState, 1);
            notify_clients(rdram, ctx, scheduler, scheduler + kPreNmiRecord);
            delay = u16(rdram, kResetDelay);
        }
    }
}

GAME_FUNC(main_1050, 800010B4, 0x24) { os::restore_frame(rdram, ctx, kEventFrame, kTaskThreadSaved, 5); }

// Audio-task thread (a0 the audio queue). A graphics task on the processor is
// asked to yield; the audio task runs; then the graphics task is resumed, or,
// when it ended instead of yielding, its end is passed on to the graphics-task
// thread through the SP queue.
GAME_FUNC(main_1050, 800010E4, 0x138) {
    const uint32_t queue = U32(ctx->r4);
    const uint32_t frame = os::save_frame(rdram, ctx, kAudioFrame, kTaskThreadSaved, 5);
    ctx->r16 = S32(queue);
    const uint32_t slot = frame + kTaskThreadSlot;
    for (;;) {
        os::receive(rdram, ctx, queue, slot, true);
        const uint32_t task = u32(rdram, slot);
        if ((reset_state(rdram) & 2) == 0) {
            GAME_CALL(80030400);
            const uint32_t graphics = u32(rdram, kRunningGraphics);
            int mode = 0;
            if (graphics != 0) {
                mode = 2;
                GAME_OS_CALL(osSpTaskYield_zarnet);
                os::receive(rdram, ctx, kSpQueue, 0, true);
                args(ctx, graphics + kTaskConsoleTask);
                GAME_OS_CALL(osSpTaskYielded_zarnet);
                if (U32(ctx->r2) != 0) mode = 1;
            }
            put32(rdram, kRunningAudio, task);
            start_task(rdram, ctx, task);
            os::receive(rdram, ctx, kSpQueue, 0, true);
            put32(rdram, kRunningAudio, 0);
            if (u32(rdram, kWaitingGraphics) != 0) os::send(rdram, ctx, kWakeUpQueue, 0, true);
            if (mode == 2) {
                os::send(rdram, ctx, kSpQueue, kSpMessage, false);
            } else if (mode == 1) {
                start_task(rdram, ctx, graphics);
            }
        }
        reply(rdram, ctx, task, u32(rdram, task + kTaskReplyMessage));
    }
}

GAME_FUNC(main_1050, 8000121C, 0x24) { os::restore_frame(rdram, ctx, kAudioFrame, kTaskThreadSaved, 5); }

// Graphics-task thread: a client of its own for retraces; each task waits for
// its framebuffer to leave the screen and for a running audio task, runs, and
// swaps the framebuffer when it carries the swap flag (the first swap also
// unblanks the screen).
GAME_FUNC(main_1050, 80001240, 0x1E8) {
    const uint32_t frame = os::save_frame(rdram, ctx, kGraphicsFrame, kGraphicsSaved, 2);
    const uint32_t slot = frame + kGraphicsSlot;
    add_client(rdram, ctx, u32(rdram, kSchedulerAddress), frame + kGraphicsClient, kGraphicsClientQueue);
    for (;;) {
        os::receive(rdram, ctx, kGraphicsQueue, slot, true);
        const uint32_t task = u32(rdram, slot);
        if (reset_state(rdram) & 2) {
            reply(rdram, ctx, task, task);
            continue;
        }
        args(ctx, task);
        GAME_CALL(80001440);

        bool audio_running;
        {
            os::MaskedInterrupts masked(rdram, ctx, 1);
            audio_running = u32(rdram, kRunningAudio) != 0;
            if (audio_running) put32(rdram, kWaitingGraphics, task);
        }
        if (audio_running) {
            os::receive(rdram, ctx, kWakeUpQueue, 0, true);
            set_task_word(rdram, ctx, kWaitingGraphics, 0);
        }

        set_task_word(rdram, ctx, kRunningGraphics, task);
        start_task(rdram, ctx, task);
        os::receive(rdram, ctx, kSpQueue, 0, true);
        set_task_word(rdram, ctx, kRunningGraphics, 0);
        os::receive(rdram, ctx, kDpQueue, 0, true);

        if (u32(rdram, task + kTaskFlags) & kTaskSwap) {
            if (u32(rdram, kFirstSwap) != 0) {
                if (u32(rdram, kTvType) == 0) set_y_scale(rdram, ctx, 0.833f);
                blank(rdram, ctx, 0);
                put32(rdram, kFirstSwap, 0);
            }
            args(ctx, u32(rdram, task + kTaskFramebuffer));
            GAME_OS_CALL(osViSwapBuffer_zarnet);
        }
        reply(rdram, ctx, task, u32(rdram, task + kTaskReplyMessage));
    }
}

GAME_FUNC(main_1050, 80001428, 0x18) { os::restore_frame(rdram, ctx, kGraphicsFrame, kGraphicsSaved, 2); }

// Waits until the framebuffer of task a0 is neither shown nor about to be:
// old retrace notices are dropped first, then each wait is one retrace.
GAME_FUNC(main_1050, 80001440, 0x90) {
    const uint32_t framebuffer = u32(rdram, U32(ctx->r4) + kTaskFramebuffer);
    while (os::receive(rdram, ctx, kGraphicsClientQueue, 0, false) != -1) {
    }
    for (;;) {
        GAME_OS_CALL(osViGetCurrentFramebuffer_zarnet);
        bool busy = U32(ctx->r2) == framebuffer;
        if (!busy) {
            GAME_OS_CALL(osViGetNextFramebuffer_zarnet);
            busy = U32(ctx->r2) == framebuffer;
        }
        if (!busy) return;
        os::receive(rdram, ctx, kGraphicsClientQueue, 0, true);
    }
}
