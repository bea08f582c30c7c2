// The game flow thread (thread 6): the last start-up steps, then the game as
// passes that load overlay segments and enter the overlay at 0x800E6AF0. The
// fan edition's code takes over after the front-end pass and after the match
// and comes back through the three continuation points, which run in the
// thread's one 64-byte frame with s3-s0 holding the four descriptors + 16.
// Every jump is a real tail call, so the passes loop for the whole session
// without growing the host stack.
#include "boot_access.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(80000744); // segment loader
GAME_DECL(80000870); // enter the overlay at 0x800E6AF0
GAME_DECL(800014D0); // boot routine
GAME_DECL(80003720); // sound start-up
GAME_DECL(80003CB0); // ROM file tables
GAME_DECL(800044D0); // controller start-up
GAME_DECL(80023100);
GAME_DECL(8003B268); // the fan edition's jump through the after-match hook word

using namespace game_code::guest;
using namespace game_code::boot;
namespace os = game_code::boot_access;

namespace {

// The descriptor register of each segment: s3 framework, s2 first scene, s1
// pre-match scene, s0 match.
enum class Segment { framework = 19, first_scene = 18, prematch = 17, match = 16 };

// The segment's descriptor words 0-3 in a0-a3 and 4-8 in the outgoing stack
// words, read through its register as the flow holds it.
void descriptor_arguments(uint8_t* rdram, zarnet_context* ctx, Segment segment) {
    const uint32_t d = U32((&ctx->r0)[int(segment)]) - kDescriptorBias;
    args(ctx, u32(rdram, d), u32(rdram, d + 4), u32(rdram, d + 8), u32(rdram, d + 12));
    for (uint32_t k = 4; k < kDescriptorWords; ++k) put32(rdram, sp(ctx) + 0x10 + 4 * (k - 4), u32(rdram, d + 4 * k));
}

void load(uint8_t* rdram, zarnet_context* ctx, Segment segment) {
    descriptor_arguments(rdram, ctx, segment);
    GAME_CALL(80000744);
}

void enter(uint8_t* rdram, zarnet_context* ctx, Segment segment) {
    descriptor_arguments(rdram, ctx, segment);
    GAME_CALL(80000870);
}

bool flag(const uint8_t* rdram, uint32_t bit) { return (u32(rdram, kFlowFlags) & bit) != 0; }

// The framework, then (unless flag bit 0) the first front-end scene, entered.
void front_end_pass(uint8_t* rdram, zarnet_context* ctx) {
    load(rdram, ctx, Segment::framework);
    if (!flag(rdram, 1)) {
        load(rdram, ctx, Segment::first_scene);
        enter(rdram, ctx, Segment::first_scene);
    }
}

// The match overlay replaces the framework at 0x800E6AF0.
void match_pass(uint8_t* rdram, zarnet_context* ctx) {
    load(rdram, ctx, Segment::match);
    enter(rdram, ctx, Segment::match);
}

} // namespace

// Creates and starts thread 6 with the caller's a0 as its argument.
GAME_FUNC(main_1050, 80023050, 0x58) {
    os::save_frame(rdram, ctx, 0x20, 0x18, 1);
    os::create_thread(rdram, ctx, kFlowThread, kFlowThreadId, kFlowThreadEntry, U32(ctx->r4), kFlowThreadStack,
                      kFlowThreadPriority);
    os::start_thread(rdram, ctx, kFlowThread);
    os::restore_frame(rdram, ctx, 0x20, 0x18, 1);
}

// Thread 6: opens the flow's frame, finishes start-up, then the front-end
// pass and on through the after-front-end hook word. Never returns.
GAME_FUNC(main_1050, 800230A8, 0x58) {
    os::save_frame(rdram, ctx, kFlowFrameSize, kFlowFrameS0, 4);
    args(ctx, 480);
    GAME_CALL(800014D0);
    GAME_CALL(80003720);
    GAME_CALL(800044D0);
    GAME_CALL(80003CB0);
    ctx->r19 = S32(kDescriptors[0] + kDescriptorBias);
    ctx->r18 = S32(kDescriptors[1] + kDescriptorBias);
    ctx->r17 = S32(kDescriptors[2] + kDescriptorBias);
    ctx->r16 = S32(kDescriptors[3] + kDescriptorBias);
    front_end_pass(rdram, ctx);
    GAME_TAIL_LOOKUP(u32(rdram, kFlowAfterFrontEnd));
}

// Continuation point: the front-end pass.
GAME_FUNC(main_1050, 80023100, 0xDC) {
    front_end_pass(rdram, ctx);
    GAME_TAIL_LOOKUP(u32(rdram, kFlowAfterFrontEnd));
}

// Continuation point: the pre-match pass (the framework is still resident),
// then the match unless flag bit 1 sends the flow back to the front end.
GAME_FUNC(main_1050, 800231DC, 0x78) {
    load(rdram, ctx, Segment::prematch);
    enter(rdram, ctx, Segment::prematch);
    if (flag(rdram, 2)) {
        GAME_TAIL_CALL(80023100);
    }
    match_pass(rdram, ctx);
    GAME_TAIL_CALL(8003B268);
}

// Continuation point: the match pass, or the front end when flag bit 1 is set.
GAME_FUNC(main_1050, 80023254, 0x94) {
    if (flag(rdram, 2)) {
        GAME_TAIL_CALL(80023100);
    }
    match_pass(rdram, ctx);
    GAME_TAIL_CALL(8003B268);
}

// The flow's epilogue; nothing reaches it.
GAME_FUNC(main_1050, 800232E8, 0x1C) { os::restore_frame(rdram, ctx, kFlowFrameSize, kFlowFrameS0, 4); }
