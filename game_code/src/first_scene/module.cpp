// First front-end scene (ovl_b): the three scene module entry points, the
// set-up with its scene nodes, the frame step (buffer halves, logic step,
// the sequencer, fades, the layers, the end and the entry flags left for
// the next scene), the logic step with the power-on counter, and the exit.
#include <cstdio>

#include "first_scene_access.hpp"

using namespace game_code::first_scene;

GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(80001800);
GAME_DECL(8000186C);
GAME_DECL(800018D4);
GAME_DECL(800164FC);
GAME_DECL(800F0FC8);
GAME_DECL(800F2F80);
GAME_DECL(800F3594);
GAME_DECL(800F4668);
GAME_DECL(800F46A4);
GAME_DECL(800F67F0);
GAME_DECL(800F6970);
GAME_DECL(80102D14);
GAME_DECL(8011A370);
GAME_DECL(8011AB64);
GAME_DECL(8011AD88);
GAME_DECL(8011AFD4);
GAME_DECL(8011AFF8);
GAME_DECL(8011B1F8);
GAME_DECL(8011B4D0);
GAME_DECL(8011B5D0);
GAME_DECL(8011CE98);
GAME_DECL(8011D080);
GAME_DECL(8011DDFC);
GAME_DECL(801211A0);

namespace {

constexpr uint32_t kViewTransitions = 0x8012A280;
constexpr uint32_t kNodeList = 0x801055B0, kNodeWord = 0x80105570;
constexpr uint32_t kUnlockEntry = 0x800A3F90, kUnlockMark = 0x800A3F91;
constexpr uint32_t kStateArgument = 0x800A4020;
constexpr uint32_t kAnnounceWord = 0x8009D5D0;
constexpr uint32_t kAButton = 0x8000, kStart = 0x1000;
constexpr int32_t kFlowStates = 37;

// Number of rows before the screen table's 0x81 row; a table without one
// ends where the data after it begins.
int32_t screen_rows(const uint8_t* rdram) {
    int32_t n = 0;
    while (row_at(n + 1) <= kScreenTableEnd && u8(rdram, row_at(n)) != 0x81) ++n;
    return n;
}

// The entry flags the next scene starts with.
uint32_t flags_after(uint32_t f, int32_t e) {
    if (f & 0x20) return e == -4 ? 0x2A : e == -3 ? 0x0E : 0;
    if (f & 0x10) return f != 0x18 ? 0x18 : 0;
    if (f & 0x04) return 0x0A;
    return 0;
}

// The entry flags of a fresh entry: the scene's words from the start.
void fresh_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t f) {
    put32(rdram, kFigureDriverMode, 1);
    put32(rdram, kPastTitle, 1);
    put32(rdram, kOptionWord, 0);
    for (uint32_t a : {kOneShot, kPanelFrame, kScreenFrames, 0x8012C0DCu, kRequested, kPreloaded, kActionStart,
                       kStartTime, kEndTime, kClock}) {
        put32(rdram, a, 0);
    }
    put32(rdram, kEntered, 0xFFFFFFFF);
    if ((f & 4) == 0) {
        put32(rdram, kCurrentRow, kScreenTable);
        put32(rdram, kSequencerFade, 0);
    } else {
        // Straight to the caption rows after the table's terminator.
        const int32_t n = screen_rows(rdram);
        put32(rdram, kCurrentRow, row_at(n));
        put32(rdram, kRequested, uint32_t(n));
        put32(rdram, kEntered, 0);
        put32(rdram, kSequencerFade, 255);
        put32(rdram, kPreloaded, uint32_t(n));
    }
    put32(rdram, kPanelSet, 0);
    put32(rdram, kPageStyle, 0xFFFFFFFF);
    args(ctx, 0x80, 0x80);
    GAME_CALL(800F3594);
    put32(rdram, 0x80118AA8, 1);
    put32(rdram, kMusicState, 0);
    put32(rdram, kMusicVariant, 0xFFFFFFFF);
    put32(rdram, kThresholdWord, 0);
    put32(rdram, kSoundMode, 0);
    put32(rdram, kFadeStep, 32);
}

// Makes roster entry v available and announces it in state 31.
void unlock(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    put8(rdram, kUnlockEntry, uint8_t(v));
    put8(rdram, kUnlockMark, 0xFF);
    args(ctx, v);
    GAME_CALL(800F46A4);
    put32(rdram, kStateArgument, 9);
    put32(rdram, kStateNumber, 31);
    put32(rdram, kAnnounceWord, 0);
    put32(rdram, kNextState, 0);
    put32(rdram, kEntryFlags, 0x22);
}

bool available(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    args(ctx, v);
    GAME_CALL(800F4668);
    return v0(ctx) != 0;
}

// The first logic step after power-on: no controller, START held, or a
// cold start that counts.
void first_step(uint8_t* rdram, zarnet_context* ctx) {
    if (u32(rdram, kControllers) == 0) {
        put32(rdram, kStateNumber, 87);
        put32(rdram, kStateFrames, 0);
        return;
    }
    if (u16(rdram, kHeldButtons) & kStart) {
        put32(rdram, kStateNumber, 70);
        put32(rdram, kStateFrames, 0);
        put32(rdram, kStateArgument, 0);
        return;
    }
    if (u32(rdram, kResetType) != 0) return;
    const uint8_t count = u8(rdram, kPowerOns);
    if (count != 255) put8(rdram, kPowerOns, uint8_t(count + 1));
    const uint32_t n = u8(rdram, kPowerOns);
    if (n >= 20 && !available(rdram, ctx, 54)) {
        unlock(rdram, ctx, 54);
    } else if (n >= 40 && !available(rdram, ctx, 53)) {
        unlock(rdram, ctx, 53);
    }
    GAME_CALL(800F67F0);
}

// One frame's fade: toward +-255 while the exit code is positive (the
// scene ends when it got there), toward 0 while the sequence runs.
void fade(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t e = s32(rdram, kExitCode);
    const int32_t v = s32(rdram, kFadeLevel);
    if (e > 0) {
        bool end = false;
        if (v >= 0) {
            if (v + 16 >= 255) {
                put32(rdram, kFadeLevel, 255);
                if (v >= 255) end = true; else put32(rdram, kFlashLevel, 0);
            } else {
                put32(rdram, kFadeLevel, uint32_t(v + 16));
            }
        } else {
            if (v - 16 < -254) {
                put32(rdram, kFadeLevel, uint32_t(-255));
                if (v <= -256) put32(rdram, kFlashLevel, 0); else end = true;
            } else {
                put32(rdram, kFadeLevel, uint32_t(v - 16));
            }
        }
        if (end) {
            put32(rdram, kExitCode, 0xFFFFFFFF);
            put32(rdram, kFlashLevel, 0);
            args(ctx, 0, 1, 80);
            GAME_CALL(800164FC);
        }
        return;
    }
    if (s32(rdram, kSequencerFade) != 0 || s32(rdram, kStateNumber) != 0) return;
    if (v > 0) put32(rdram, kFadeLevel, uint32_t(v < 32 ? 0 : v - 32));
    else if (v < 0) put32(rdram, kFadeLevel, uint32_t(v + 16 > 0 ? 0 : v + 16));
}

void call_body(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* body) {
    const uint32_t at = push_frame(ctx, 24);
    put32(rdram, at + 0x14, U32(ctx->r31));
    body(rdram, ctx);
    ctx->r31 = S32(u32(rdram, at + 0x14));
    pop_frame(ctx, 24);
}

} // namespace

// ---- the scene module entry points ----------------------------------------------------

// Set-up entry.
GAME_FUNC(ovl_b, 80119450, 0x1C) { call_body(rdram, ctx, func_8011AD88); }

// Per-frame entry: v0 != 0 once the scene has ended.
GAME_FUNC(ovl_b, 8011946C, 0x1C) { call_body(rdram, ctx, func_8011B1F8); }

// Exit entry.
GAME_FUNC(ovl_b, 80119488, 0x1C) { call_body(rdram, ctx, func_8011AFD4); }

// ---- bodies -------------------------------------------------------------------

// Set-up: the list buffer, the scene nodes, the save unpack and, on a fresh
// entry, the scene's words.
GAME_FUNC(ovl_b, 8011AD88, 0x24C) {
    const Frame fr = open_frame(rdram, ctx);
    args(ctx, kViewTransitions);
    GAME_CALL(800F2F80);
    put32(rdram, kExitCode, 0);
    put32(rdram, kFadeLevel, 255);
    put32(rdram, kHalfIndex, 0);
    args(ctx, kBufferBytes);
    GAME_CALL(80000898);
    put32(rdram, kListBuffer, v0(ctx));
    if (v0(ctx) == 0) {
        std::fprintf(stderr, "[gorm64vx] The first front-end scene has no display-list buffer; it draws nothing\n");
    }
    args(ctx, kRootNode, 0, 0, 0);
    stack_words(rdram, ctx, {0});
    GAME_CALL(80001800);
    args(ctx, kRootNode, 0);
    GAME_CALL(8011B5D0);
    put32(rdram, kRootNode + 4, v0(ctx));

    uint32_t f = u32(rdram, kEntryFlags);
    if (f != 0x18) {
        GAME_CALL(800F6970);
        f = u32(rdram, kEntryFlags);
    }
    if ((f & 0x30) == 0) {
        fresh_entry(rdram, ctx, f);
    } else {
        put32(rdram, kFigureDriverMode, 3);
        if (f == 0x18 && (u32(rdram, kOptionWord) & 0x80000) == 0) {
            GAME_CALL(8011DDFC);
            put32(rdram, kStateNumber, v0(ctx));
        }
    }
    close_frame(rdram, ctx, fr);
}

// a0 parent node, a1 passed on: the three scene nodes, then the panel nodes;
// v0 = the first node.
GAME_FUNC(ovl_b, 8011B5D0, 0x140) {
    const uint32_t parent = U32(ctx->r4), passed = U32(ctx->r5);
    const Frame fr = open_frame(rdram, ctx);
    put32(rdram, fr.scratch(0), parent);
    put32(rdram, fr.scratch(1), passed);
    struct Node {
        uint32_t at, kind, next;
        float depth;
    };
    for (const Node& n : {Node{kNode1, 1, kNode2, 32767.0f}, Node{kNode2, 3, kNode3, 32767.0f},
                          Node{kNode3, 5, kPanelNodes, -32767.0f}}) {
        args(ctx, n.at, n.kind, 0, 0);
        stack_words(rdram, ctx, {0});
        GAME_CALL(80001800);
        put32(rdram, n.at + node::kNext, n.next);
        put32(rdram, n.at + node::kParent, u32(rdram, fr.scratch(0)));
        put32(rdram, n.at + node::kWord0C, kNodeWord);
        put32(rdram, n.at + node::kList, kNodeList);
        args(ctx, n.at, 1);
        GAME_CALL(800018D4);
        args(ctx, n.at);
        GAME_CALL(8000186C);
        putf(rdram, u32(rdram, n.at + node::kSlot) + node::kSlotDepth, n.depth);
    }
    args(ctx, u32(rdram, fr.scratch(0)), u32(rdram, fr.scratch(1)));
    GAME_CALL(8011A370);
    close_frame(rdram, ctx, fr);
    ctx->r2 = S32(kNode1);
}

// Per-frame body: v0 = 0 to go on, -1 once the scene has ended.
GAME_FUNC(ovl_b, 8011B1F8, 0x2D8) {
    const Frame fr = open_frame(rdram, ctx);
    // Without a buffer (the allocation failed) the frame draws nothing but
    // its logic still runs.
    const uint32_t buffer = u32(rdram, kListBuffer);
    if (buffer != 0) {
        const uint32_t half = u32(rdram, kHalfIndex) ^ 1;
        put32(rdram, kHalfIndex, half);
        const uint32_t base = buffer + kHalfBytes * half;
        put32(rdram, base, kEndDl);
        put32(rdram, base + 4, 0);
        put32(rdram, kListCursor, base + 8);
        begin_frame();
    }
    GAME_CALL(8011AFF8);

    const uint32_t f = u32(rdram, kEntryFlags);
    const int32_t s = s32(rdram, kStateNumber);
    if (f == 0x18) {
        if (s == 0) put32(rdram, kExitCode, 0xFFFFFFFF);
    } else if ((f & 0x30) == 0 && (s == 0 || s == 71 || s == 88)) {
        if (f & 4) {
            GAME_CALL(8011B4D0);
            put32(rdram, kPastTitle, 1);
        }
        args(ctx, u32(rdram, kStateNumber));
        GAME_CALL(8011AB64);
        if (s32(rdram, kStateNumber) == 0 && u32(rdram, kPastTitle) != 0 &&
            (u16(rdram, kPressedButtons) & (kAButton | kStart)) != 0) {
            put32(rdram, kExitCode, 1);
        }
    }
    fade(rdram, ctx);
    if (buffer != 0) {
        args(ctx, kListCursor, u32(rdram, kFadeLevel));
        GAME_CALL(8011CE98);
        args(ctx, kListCursor);
        GAME_CALL(8011D080);
    }
    const int32_t e = s32(rdram, kExitCode);
    int32_t result = 0;
    if (e >= 0) {
        args(ctx, uint32_t(e));
        GAME_CALL(800F0FC8);
    } else {
        put32(rdram, kFlashLevel, 0);
        put32(rdram, kEntryFlags, flags_after(f, e));
        result = -1;
    }
    close_frame(rdram, ctx, fr);
    ctx->r2 = S32(result);
}

// Exit body: frees the list buffer (when there is one).
GAME_FUNC(ovl_b, 8011AFD4, 0x24) {
    const uint32_t buffer = u32(rdram, kListBuffer);
    if (buffer == 0) return;
    args(ctx, buffer);
    GAME_TAIL_CALL(80000A00);
}

// Logic step: the frame counter, the first step after power-on, and the
// state routine of the current front-end state.
GAME_FUNC(ovl_b, 8011AFF8, 0x1D8) {
    put16(rdram, kFrameCounter, uint16_t(u16(rdram, kFrameCounter) + 1));
    put32(rdram, 0x801181C0, 0);
    put32(rdram, kFigureMode, 0xFFFFFFFF);
    if (u8(rdram, kFirstStep) == 0) first_step(rdram, ctx);
    put8(rdram, kFirstStep, 1);
    const int32_t s = s32(rdram, kStateNumber);
    if (s == 0) return;
    put32(rdram, kStateFrames, u32(rdram, kStateFrames) + 1);
    if (s >= kFlowStates) {
        GAME_TAIL_CALL(80102D14);
    }
    args(ctx, uint32_t(s));
    GAME_TAIL_CALL(801211A0);
}
