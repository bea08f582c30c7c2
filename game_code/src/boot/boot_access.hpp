// Console-OS calls shared by the boot, scheduler, frame-thread, ROM and
// controller-service routines. Each goes through GAME_OS_CALL, so a test may
// put a fake in front of the entry point.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"

namespace game_code::boot_access {

using namespace game_code::guest;

inline void create_queue(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t messages, int32_t capacity) {
    args(ctx, queue, messages, uint32_t(capacity));
    GAME_OS_CALL(osCreateMesgQueue_zarnet);
}

// v0 of the send: 0 sent, -1 full (without blocking).
inline int32_t send(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t msg, bool block) {
    args(ctx, queue, msg, block ? 1 : 0);
    GAME_OS_CALL(osSendMesg_zarnet);
    return int32_t(U32(ctx->r2));
}

// `out` receives the message (0: dropped); v0 0 taken, -1 empty.
inline int32_t receive(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t out, bool block) {
    args(ctx, queue, out, block ? 1 : 0);
    GAME_OS_CALL(osRecvMesg_zarnet);
    return int32_t(U32(ctx->r2));
}

inline void set_event(uint8_t* rdram, zarnet_context* ctx, uint32_t event, uint32_t queue, uint32_t msg) {
    args(ctx, event, queue, msg);
    GAME_OS_CALL(osSetEventMesg_zarnet);
}

// The interrupt-mask pairs around shared words: the entry is empty and leaves
// v0 as it was, and that v0 goes back to the restoring call, as the console
// code passes it.
struct MaskedInterrupts {
    uint8_t* rdram;
    zarnet_context* ctx;
    gpr saved;
    MaskedInterrupts(uint8_t* r, zarnet_context* c, uint32_t mask) : rdram(r), ctx(c) {
        ctx->r4 = S32(mask);
        GAME_OS_CALL(osSetIntMask_zarnet);
        saved = ctx->r2;
    }
    ~MaskedInterrupts() {
        ctx->r4 = saved;
        GAME_OS_CALL(osSetIntMask_zarnet);
    }
};

// osCreateThread with its fifth and sixth arguments in the caller's stack
// words at sp+16 and sp+20 (the caller's frame must be open).
inline void create_thread(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t id, uint32_t entry,
                          uint32_t arg, uint32_t stack_top, int32_t priority) {
    put32(rdram, sp(ctx) + 16, stack_top);
    put32(rdram, sp(ctx) + 20, uint32_t(priority));
    args(ctx, record, id, entry, arg);
    GAME_OS_CALL(osCreateThread_zarnet);
}

inline void start_thread(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    args(ctx, record);
    GAME_OS_CALL(osStartThread_zarnet);
}

// Saves `count` registers from s0 on and ra at `offset` in a new frame of
// `size` bytes; restore_frame undoes it.
inline uint32_t save_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t offset, int count) {
    const uint32_t frame = push_frame(ctx, size);
    const gpr* s = &ctx->r16;
    for (int i = 0; i < count; ++i) put32(rdram, frame + offset + 4 * uint32_t(i), U32(s[i]));
    put32(rdram, frame + offset + 4 * uint32_t(count), U32(ctx->r31));
    return frame;
}

inline void restore_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t offset, int count) {
    const uint32_t frame = sp(ctx);
    gpr* s = &ctx->r16;
    for (int i = 0; i < count; ++i) s[i] = S32(u32(rdram, frame + offset + 4 * uint32_t(i)));
    ctx->r31 = S32(u32(rdram, frame + offset + 4 * uint32_t(count)));
    pop_frame(ctx, size);
}

} // namespace game_code::boot_access
