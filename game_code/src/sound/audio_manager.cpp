// The audio manager: the audio heap, the pool of sample DMA buffers the
// synthesizer's voices read through, the frame-size control, and the audio
// thread that builds one command list per retrace, runs it as an audio task
// through the frame scheduler and hands the finished samples to the audio
// interface one frame later.
//
// Sample data is fetched in whole buffers of L bytes from the even device
// address at or below the request, so the following requests of a voice hit
// the same buffer. A buffer stays in the in-use list (sorted by device
// address) for the frame of its last use and one more.
#include <atomic>
#include <cstdio>

#include "boot/boot_access.hpp"
#include "game_code/audio_manager.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(80000E98); // scheduler: add a client
GAME_DECL(80000F90); // scheduler: its audio-task queue
GAME_DECL(80026D50); // synthesizer start-up
GAME_DECL(800275A0);
GAME_DECL(80027714);
GAME_DECL(8002785C);
GAME_DECL(80027A00);
GAME_DECL(80027EBC);
GAME_DECL(80027EEC);
GAME_DECL(80027F04);
GAME_DECL(80027F10);
GAME_DECL(80027FB0);
GAME_DECL(80028054);
GAME_DECL(8002AC10); // synthesizer: audio frame
GAME_DECL(8002FA90); // synthesis library: heap set-up
GAME_DECL(8002FAD0); // synthesis library: allocation

using namespace game_code::guest;
using namespace game_code::audio;
namespace os = game_code::boot_access;

namespace {

std::atomic<bool> g_pool_exhaustion_said{false};

// func_80027EBC(size) from a routine whose own frame is open.
uint32_t alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80027EBC);
    return U32(ctx->r2);
}

uint32_t physical(uint8_t* rdram, zarnet_context* ctx, uint32_t a) {
    args(ctx, a);
    GAME_OS_CALL(osVirtualToPhysical_zarnet);
    return U32(ctx->r2);
}

// The device address a sample address names: from 0xFF000000 on, an offset
// into the alternate handle's device.
uint32_t alt_device(uint32_t a) { return (a & 0xFFFFFF) + kAltDeviceOffset; }

} // namespace

// ==== Sample DMA ================================================================

// Sample DMA set-up: a0 buffer count N, a1 buffer length L; v0 = the
// DMA-routine maker. Every buffer starts free and empty.
GAME_FUNC(main_1050, 800275A0, 0x174) {
    const int32_t n = int32_t(U32(ctx->r4));
    const uint32_t length = U32(ctx->r5);
    push_frame(ctx, 0x28);
    GAME_OS_CALL(osCartRomInit_zarnet);
    put32(rdram, kCartHandle, U32(ctx->r2));
    put32(rdram, kRequests, alloc(rdram, ctx, uint32_t(n) * 2 * Request::kSize));
    put32(rdram, kCompletionSlots, alloc(rdram, ctx, uint32_t(n) * 2 * 4));
    const uint32_t records = alloc(rdram, ctx, uint32_t(n) * Buffer::kSize);
    put32(rdram, kBuffers, records);
    args(ctx, records, 0, uint32_t(n) * Buffer::kSize);
    GAME_CALL(80027F10);

    auto record = [records](int32_t i) { return records + uint32_t(i) * Buffer::kSize; };
    for (int32_t i = 0; i < n - 1; ++i) {
        put32(rdram, record(i) + Buffer::kNext, record(i + 1));
        put32(rdram, record(i + 1) + Buffer::kPrevious, record(i));
        put32(rdram, record(i) + Buffer::kRam, alloc(rdram, ctx, length));
        put32(rdram, record(i) + Buffer::kDevice, 0xFFFFFFFF);
    }
    put32(rdram, record(n - 1) + Buffer::kRam, alloc(rdram, ctx, length));
    put32(rdram, record(n - 1) + Buffer::kDevice, 0xFFFFFFFF);

    put32(rdram, kBufferLength, length);
    put32(rdram, kIssued, 0);
    put32(rdram, kInUse, 0);
    put32(rdram, kFree, records);
    os::create_queue(rdram, ctx, kCompletionQueue, u32(rdram, kCompletionSlots), 2 * n);
    pop_frame(ctx, 0x28);
    ctx->r2 = S32(kDmaMaker);
}

// Aging, once per frame before it is built: the completions of the frame's
// DMAs are dropped; a buffer whose age was 1 goes back to the free list,
// every other one ages by one.
GAME_FUNC(main_1050, 80027714, 0xD0) {
    const int32_t issued = s32(rdram, kIssued);
    if (issued > 0) {
        for (int32_t i = 0; i < issued; ++i) os::receive(rdram, ctx, kCompletionQueue, 0, false);
        put32(rdram, kIssued, 0);
    }
    uint32_t r = u32(rdram, kInUse);
    while (r != 0) {
        const uint32_t next = u32(rdram, r + Buffer::kNext);
        const uint32_t age = u32(rdram, r + Buffer::kAge);
        if (age == 1) {
            put32(rdram, r + Buffer::kAge, 0);
            const uint32_t previous = u32(rdram, r + Buffer::kPrevious);
            if (previous != 0) {
                put32(rdram, previous + Buffer::kNext, next);
            } else {
                put32(rdram, kInUse, next);
            }
            if (next != 0) put32(rdram, next + Buffer::kPrevious, previous);
            put32(rdram, r + Buffer::kPrevious, 0);
            put32(rdram, r + Buffer::kNext, u32(rdram, kFree));
            put32(rdram, kFree, r);
        } else {
            put32(rdram, r + Buffer::kAge, age - 1);
        }
        r = next;
    }
}

// DMA-routine maker: a0 the voice's DMA state word (not written); v0 = the
// sample DMA routine.
GAME_FUNC(main_1050, 800277E4, 0xC) { ctx->r2 = S32(kDmaRoutine); }

// Sample DMA routine: a0 device address, a1 bytes (a2 ignored); v0 = the
// physical RAM address where those bytes are (or will be, the runtime copies
// at once).
GAME_FUNC(main_1050, 800277F0, 0x6C) {
    const uint32_t a = U32(ctx->r4);
    push_frame(ctx, 0x18);
    GAME_CALL(8002785C);
    const uint32_t r = U32(ctx->r2);
    uint32_t at = a;
    if (r != 0) {
        const uint32_t device = a >= kAltAddressBase ? alt_device(a) : a;
        at = u32(rdram, r + Buffer::kRam) + (device - u32(rdram, r + Buffer::kDevice));
    }
    ctx->r2 = S32(physical(rdram, ctx, at));
    pop_frame(ctx, 0x18);
}

// Buffer lookup: a0 device address, a1 bytes; v0 = the buffer holding them
// (fetched now on a miss), or 0 when sample data is in RAM already.
GAME_FUNC(main_1050, 8002785C, 0x1A4) {
    uint32_t a = U32(ctx->r4);
    const uint32_t n = U32(ctx->r5);
    uint32_t handle;
    if (a >= kAltAddressBase) {
        handle = u32(rdram, kAltCartHandle);
        a = alt_device(a);
    } else if (u32(rdram, kFlags) & 1) {
        ctx->r2 = 0;
        return;
    } else {
        handle = u32(rdram, kCartHandle);
    }

    const uint32_t end = a + n;
    const uint32_t length = u32(rdram, kBufferLength);
    uint32_t after = 0;
    for (uint32_t r = u32(rdram, kInUse); r != 0 && a >= u32(rdram, r + Buffer::kDevice);
         r = u32(rdram, r + Buffer::kNext)) {
        if (u32(rdram, r + Buffer::kDevice) + length >= end) {
            put32(rdram, r + Buffer::kAge, 2);
            ctx->r2 = S32(r);
            return;
        }
        after = r;
    }

    const uint32_t r = u32(rdram, kFree);
    if (r == 0) {
        // The console hands out the first buffer in use as it stands; the
        // voice then reads whatever it holds (the microcode checks every
        // address it is given).
        const uint32_t head = u32(rdram, kInUse);
        if (!g_pool_exhaustion_said.exchange(true)) {
            std::fprintf(stderr,
                         "[gorm64vx] audio: every sample buffer is in use; the request for 0x%08X reads the "
                         "buffer of 0x%08X instead (said once)\n",
                         U32(ctx->r4), head != 0 ? u32(rdram, head + Buffer::kDevice) : 0);
        }
        ctx->r2 = S32(head);
        return;
    }
    put32(rdram, kFree, u32(rdram, r + Buffer::kNext));
    if (after != 0) {
        const uint32_t next = u32(rdram, after + Buffer::kNext);
        put32(rdram, r + Buffer::kPrevious, after);
        put32(rdram, r + Buffer::kNext, next);
        if (next != 0) put32(rdram, next + Buffer::kPrevious, r);
        put32(rdram, after + Buffer::kNext, r);
    } else {
        const uint32_t head = u32(rdram, kInUse);
        put32(rdram, r + Buffer::kPrevious, 0);
        put32(rdram, r + Buffer::kNext, head);
        if (head != 0) put32(rdram, head + Buffer::kPrevious, r);
        put32(rdram, kInUse, r);
    }

    put32(rdram, r + Buffer::kDevice, a & ~1u);
    put32(rdram, r + Buffer::kAge, 2);
    const uint32_t i = u32(rdram, kIssued);
    put32(rdram, kIssued, i + 1);
    const uint32_t request = u32(rdram, kRequests) + i * Request::kSize;
    put8(rdram, request + Request::kPriority, 0);
    put32(rdram, request + Request::kQueue, kCompletionQueue);
    put32(rdram, request + Request::kRam, u32(rdram, r + Buffer::kRam));
    put32(rdram, request + Request::kDevice, u32(rdram, r + Buffer::kDevice));
    put32(rdram, request + Request::kBytes, length);
    push_frame(ctx, 0x20);
    args(ctx, handle, request, 0);
    GAME_OS_CALL(osEPiStartDma_zarnet);
    pop_frame(ctx, 0x20);
    ctx->r2 = S32(r);
}

// ==== Scheduler client ========================================================

// Keeps the frame scheduler (a0) for the client start.
GAME_FUNC(main_1050, 80027A00, 0xC) { put32(rdram, kScheduler, U32(ctx->r4)); }

// Client start (routine table entry 0): the client record with its retrace
// and reply queues joins the scheduler's client list.
GAME_FUNC(main_1050, 80027A0C, 0x64) {
    push_frame(ctx, 0x18);
    const uint32_t client = alloc(rdram, ctx, Client::kSize);
    put32(rdram, kClient, client);
    os::create_queue(rdram, ctx, client + Client::kRetraceQueue, client + Client::kRetraceSlots, 4);
    os::create_queue(rdram, ctx, client + Client::kReplyQueue, client + Client::kReplySlots, 4);
    args(ctx, u32(rdram, kScheduler), client, client + Client::kRetraceQueue);
    GAME_CALL(80000E98);
    pop_frame(ctx, 0x18);
}

// Waits for a retrace (routine table entry 1): takes messages until one of
// type 1, dropping one more waiting message after each.
GAME_FUNC(main_1050, 80027A70, 0x60) {
    const uint32_t frame = push_frame(ctx, 0x20);
    const uint32_t queue = u32(rdram, kClient) + Client::kRetraceQueue;
    const uint32_t slot = frame + 0x18;
    int16_t type;
    do {
        os::receive(rdram, ctx, queue, slot, true);
        os::receive(rdram, ctx, queue, 0, false);
        type = s16(rdram, u32(rdram, slot));
    } while (type != 1);
    pop_frame(ctx, 0x20);
}

// Runs one audio task (routine table entry 2): a0 the task description. The
// scheduler task record lives in this frame until the scheduler's reply.
GAME_FUNC(main_1050, 80027AD0, 0xE0) {
    const uint32_t desc = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 0xA0);
    const uint32_t record = frame + 0x10;
    const uint32_t task = record + 0x10;
    const uint32_t client = u32(rdram, kClient);
    put32(rdram, record + 0x00, 0);
    put32(rdram, record + 0x08, 2);
    const uint32_t words[16] = {2,
                                0,
                                kBootMicrocode,
                                kBootMicrocodeSize,
                                u32(rdram, desc + Task::kText),
                                kMicrocodeTextSize,
                                u32(rdram, desc + Task::kData),
                                kMicrocodeDataSize,
                                0,
                                0,
                                0,
                                0,
                                u32(rdram, desc + Task::kList),
                                u32(rdram, desc + Task::kBytes),
                                0,
                                0};
    for (uint32_t i = 0; i < 16; ++i) put32(rdram, task + 4 * i, words[i]);
    put32(rdram, record + 0x50, client + Client::kReplyQueue);
    put32(rdram, record + 0x54, frame + 0x78);
    GAME_CALL(80000F90);
    os::send(rdram, ctx, U32(ctx->r2), record, true);
    os::receive(rdram, ctx, client + Client::kReplyQueue, 0, true);
    pop_frame(ctx, 0xA0);
}

// ==== Set-up and the audio thread ===============================================

// Audio manager set-up: a0 the sound driver's configuration record, a1 the
// retrace rate (50 or 60), a2 the effect type. Builds the synthesizer once,
// the command list, three frame buffers and the audio thread, and starts it.
GAME_FUNC(main_1050, 80027BB0, 0x138) {
    const uint32_t k = U32(ctx->r4);
    const uint32_t retrace_rate = U32(ctx->r5);
    const uint8_t effect_type = uint8_t(U32(ctx->r6));
    const uint32_t frame = push_frame(ctx, 0x50);
    const uint32_t config = frame + 0x18; // the synthesizer configuration, 36 bytes
    put32(rdram, config + 0x00, u32(rdram, k + Config::kVoices));
    put32(rdram, config + 0x04, u32(rdram, k + Config::kVoices));
    put32(rdram, config + 0x08, u32(rdram, k + Config::kParams));
    args(ctx, u32(rdram, k + Config::kBufferCount), u32(rdram, k + Config::kBufferBytes));
    GAME_CALL(800275A0);
    put32(rdram, config + 0x10, U32(ctx->r2));
    put8(rdram, config + 0x1C, effect_type);
    args(ctx, u32(rdram, k + Config::kRate));
    GAME_OS_CALL(osAiSetFrequency_zarnet);
    const uint32_t rate = U32(ctx->r2);
    put32(rdram, config + 0x18, rate);
    GAME_CALL(80027F04);
    put32(rdram, config + 0x14, U32(ctx->r2));
    args(ctx, kSynthRecord, config);
    GAME_CALL(80026D50);
    args(ctx, u32(rdram, k + Config::kFrameFactor), rate, retrace_rate, 20);
    GAME_CALL(80027FB0);
    const uint32_t max_frame = U32(ctx->r2);

    put32(rdram, kCommandList, alloc(rdram, ctx, u32(rdram, k + Config::kListCommands) * 8));
    const uint32_t records = alloc(rdram, ctx, 3 * FrameBuffer::kSize);
    put32(rdram, kFrameBuffers, records);
    for (uint32_t i = 0; i < 3; ++i) {
        put32(rdram, records + i * FrameBuffer::kSize + FrameBuffer::kRam, alloc(rdram, ctx, max_frame * 4));
    }
    const uint32_t stack = alloc(rdram, ctx, kThreadStackBytes);
    put32(rdram, kStack, stack);
    os::create_thread(rdram, ctx, kThread, kThreadId, kThreadEntry, 0, stack + kThreadStackBytes,
                      s32(rdram, k + Config::kPriority));
    os::start_thread(rdram, ctx, kThread);
    pop_frame(ctx, 0x50);
}

namespace {

// The audio thread's 64-byte frame: the task description, the frame
// builder's command count, then s0-s3 and ra.
constexpr uint32_t kThreadFrame = 0x40;
constexpr uint32_t kDescription = 0x18;
constexpr uint32_t kCommandCount = 0x28;
constexpr uint32_t kSaved = 0x2C;

void call_table_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t table, uint32_t entry) {
    LOOKUP_FUNC(u32(rdram, table + 4 * entry))(rdram, ctx);
}

} // namespace

// The audio thread (a0 ignored): once per retrace, unless the audio
// interface is still busy, the previous frame's samples go to the interface
// and the next frame is built and run as an audio task.
GAME_FUNC(main_1050, 80027CE8, 0x160) {
    const uint32_t frame = os::save_frame(rdram, ctx, kThreadFrame, kSaved, 4);
    const uint32_t desc = frame + kDescription;
    const uint32_t count_at = frame + kCommandCount;
    const uint32_t list = u32(rdram, kCommandList);
    put32(rdram, desc + Task::kList, list);
    put32(rdram, desc + Task::kText, kMicrocodeText);
    put32(rdram, desc + Task::kData, kMicrocodeData);
    // The console reads the first frame's "previous count" from this stack
    // word as the cleared audio heap left it; it is set here instead.
    put32(rdram, count_at, 0);
    const uint32_t table = u32(rdram, kRoutineTable);
    args(ctx, table);
    call_table_entry(rdram, ctx, table, 0);
    uint32_t i = 0;
    for (;;) {
        call_table_entry(rdram, ctx, table, 1);
        GAME_OS_CALL(osAiGetStatus_zarnet);
        const uint32_t status = U32(ctx->r2);
        GAME_OS_CALL(osAiGetLength_zarnet);
        const uint32_t queued = U32(ctx->r2) >> 2;
        if (status & 0x80000000u) continue;

        GAME_CALL(80027714);
        const uint32_t pending = u32(rdram, kPendingBuffer);
        if (pending != 0 && u32(rdram, count_at) != 0) {
            args(ctx, u32(rdram, pending + FrameBuffer::kRam), u32(rdram, pending + FrameBuffer::kCount) * 4);
            GAME_OS_CALL(osAiSetNextBuffer_zarnet);
        }

        const uint32_t rec = u32(rdram, kFrameBuffers) + i * FrameBuffer::kSize;
        args(ctx, queued);
        GAME_CALL(80028054);
        const uint32_t samples = U32(ctx->r2);
        put32(rdram, rec + FrameBuffer::kCount, samples);
        const uint32_t out = physical(rdram, ctx, u32(rdram, rec + FrameBuffer::kRam));
        args(ctx, list, count_at, out, samples);
        GAME_CALL(8002AC10);
        const uint32_t end = U32(ctx->r2);
        if (u32(rdram, count_at) != 0) {
            put32(rdram, desc + Task::kBytes, (end - list) & ~7u);
            args(ctx, desc);
            call_table_entry(rdram, ctx, table, 2);
            put32(rdram, kPendingBuffer, rec);
        }
        i = (i + 1) % 3;
    }
}

// The audio thread's way out, which nothing takes: s0-s3 and ra back, the
// frame closed.
GAME_FUNC(main_1050, 80027E48, 0x28) { os::restore_frame(rdram, ctx, kThreadFrame, kSaved, 4); }

// ==== Audio heap and byte routines ================================================

// Clears a1 bytes from a0 and makes them the audio heap (base rounded up to
// a multiple of 16).
GAME_FUNC(main_1050, 80027E70, 0x4C) {
    const uint32_t base = U32(ctx->r4), length = U32(ctx->r5);
    push_frame(ctx, 0x18);
    args(ctx, base, 0, length);
    GAME_CALL(80027F10);
    args(ctx, kHeap, base, length);
    GAME_CALL(8002FA90);
    pop_frame(ctx, 0x18);
}

// v0 = a0 bytes from the audio heap, 0 when it has no more room.
GAME_FUNC(main_1050, 80027EBC, 0x30) {
    const uint32_t size = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 0x18);
    put32(rdram, frame + 16, size);
    args(ctx, 0, 0, kHeap, 1);
    GAME_CALL(8002FAD0);
    pop_frame(ctx, 0x18);
}

// v0 = the bytes of the audio heap handed out so far.
GAME_FUNC(main_1050, 80027EEC, 0x18) { ctx->r2 = S32(u32(rdram, kHeap + 4) - u32(rdram, kHeap)); }

// v0 = the audio heap record.
GAME_FUNC(main_1050, 80027F04, 0xC) { ctx->r2 = S32(kHeap); }

// Fills a2 bytes from a0 with the low byte of a1; v0 = -1.
GAME_FUNC(main_1050, 80027F10, 0x2C) {
    const uint32_t to = U32(ctx->r4);
    const uint8_t value = uint8_t(U32(ctx->r5));
    const int32_t count = int32_t(U32(ctx->r6));
    for (int32_t i = 0; i < count; ++i) put8(rdram, to + uint32_t(i), value);
    ctx->r2 = S32(0xFFFFFFFF);
}

// Moves a2 bytes from a1 to a0; from the top down when the source lies below
// the destination, so overlapping ranges are not smeared.
GAME_FUNC(main_1050, 80027F3C, 0x74) {
    const uint32_t to = U32(ctx->r4), from = U32(ctx->r5);
    const int32_t count = int32_t(U32(ctx->r6));
    if (from < to) {
        for (int32_t i = count - 1; i >= 0; --i) put8(rdram, to + uint32_t(i), u8(rdram, from + uint32_t(i)));
    } else {
        for (int32_t i = 0; i < count; ++i) put8(rdram, to + uint32_t(i), u8(rdram, from + uint32_t(i)));
    }
}

// ==== Frame size =====================================================================

// Frame-size set-up: a0 factor k, a1 output rate, a2 retrace rate d, a3 the
// band in percent. F is rate * k / d rounded up past the next whole chunk;
// v0 = the largest frame, F + B + 184.
GAME_FUNC(main_1050, 80027FB0, 0xA4) {
    const uint32_t k = U32(ctx->r4), rate = U32(ctx->r5), d = U32(ctx->r6), percent = U32(ctx->r7);
    if (d == 0) do_break(0x80027FB0);
    const uint32_t q = (rate * k + d - 1) / d;
    const uint32_t f = (q / kChunk + 1) * kChunk;
    const uint32_t band = percent * f / 100;
    put32(rdram, kFrameSize, f);
    put32(rdram, kFrameShort, f - kChunk);
    put32(rdram, kFrameLong, f + kChunk);
    put32(rdram, kBand, band);
    ctx->r2 = S32(f + band + kChunk);
}

// Frame-size choice: a0 sample frames still queued; v0 the frame's size. A
// level inside the band raises the flag; the first frame after it that finds
// the level above or below the band is one chunk shorter or longer.
GAME_FUNC(main_1050, 80028054, 0x80) {
    const uint32_t queued = U32(ctx->r4);
    const uint32_t band = u32(rdram, kBand);
    const bool flagged = u32(rdram, kBandFlag) != 0;
    uint32_t size = u32(rdram, kFrameSize);
    if (queued > band + kChunk) {
        if (flagged) {
            put32(rdram, kBandFlag, 0);
            size = u32(rdram, kFrameShort);
        }
    } else if (queued >= band) {
        put32(rdram, kBandFlag, 1);
    } else if (flagged) {
        put32(rdram, kBandFlag, 0);
        size = u32(rdram, kFrameLong);
    }
    ctx->r2 = S32(size);
}
