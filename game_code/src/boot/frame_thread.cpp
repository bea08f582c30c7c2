// The frame thread: takes a frame request (a view record) or a plain
// synchronisation from a game thread, and once two retraces have passed since
// the previous frame began, writes the frame as frame chunks into the two
// alternating frame records (a new chunk at every change of slot kind, each
// with its kind's microcode) and hands each chunk's task to the scheduler; at
// most two chunks are in flight.
//
// A run of slots continues through the fan edition's far code, which writes a
// slot's material commands and comes back into func_80002CDC or
// func_80002DE4; the run keeps its state in s0-s8 and its 56-byte frame:
// s0 the slot, s1 the address of the write-position word, s2 the matrix set,
// s3 the draw-list entry, s4 the draw-list index, s5 the run's first index,
// s7 the slots of the entry's chain still to draw, s8 the run's kind.
#include <cstdio>

#include "boot_access.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"

GAME_DECL(80000614); // submit a graphics task
GAME_DECL(80002A00); // draw list and slot matrices of a matrix set
GAME_DECL(80002B84);
GAME_DECL(80002C00);
GAME_DECL(80002CC8);
GAME_DECL(80002CDC);
GAME_DECL(80002DE4);
GAME_DECL(80002E40);
GAME_DECL(80003120);
GAME_DECL(80003390);
GAME_DECL(800036B4);
GAME_DECL(800039A4);
GAME_DECL(80023D5C); // fade out voices
GAME_DECL(80023E28); // count active voices
GAME_DECL(80030380); // data cache: display lists
GAME_DECL(80030400); // data cache, whole

using namespace game_code::guest;
using namespace game_code::boot;
namespace os = game_code::boot_access;

namespace {

// ---- frame records --------------------------------------------------------------

uint32_t record_index(const uint8_t* rdram) { return u16(rdram, kRecordIndex); }
uint32_t current_record(const uint8_t* rdram) { return u32(rdram, kFrameRecords + 4 * record_index(rdram)); }
uint32_t draw_list_count(const uint8_t* rdram) { return u16(rdram, kDrawListCount); }
uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }

struct Writer {
    uint8_t* rdram;
    uint32_t at;
    void operator()(uint32_t w0, uint32_t w1) {
        put32(rdram, at, w0);
        put32(rdram, at + 4, w1);
        at += 8;
    }
};

// ---- the run of slots ---------------------------------------------------------------

constexpr uint32_t kRunFrame = 56;
constexpr uint32_t kRunSaved = 0x10; // s0-s7, s8, ra

// Bytes the boot segment writes for one slot at most: matrix (16), vertex
// load (8), colours (16) and the display-list call (8).
constexpr uint32_t kSlotBytes = 48;
// Kept free for the chunk's closing commands.
constexpr uint32_t kCloseBytes = 16;

uint32_t write_position(const uint8_t* rdram, const zarnet_context* ctx) { return u32(rdram, U32(ctx->r17)); }
void set_write_position(uint8_t* rdram, const zarnet_context* ctx, uint32_t at) { put32(rdram, U32(ctx->r17), at); }
uint32_t area_end(const uint8_t* rdram) { return current_record(rdram) + kDisplayListArea - kCloseBytes; }

uint32_t slot_kind(const uint8_t* rdram, uint32_t index) {
    return u32(rdram, u32(rdram, kDrawList + 4 * index) + kSlotKind);
}

uint32_t chain_length(const uint8_t* rdram, uint32_t slot) {
    uint32_t n = 0;
    for (; slot != 0 && n < 600; slot = u32(rdram, slot + kSlotNext)) ++n;
    return n;
}

void log_once(bool& said, const char* text) {
    if (!said) {
        said = true;
        std::fprintf(stderr, "%s\n", text);
    }
}

// Ends the run: v0 = the first draw-list index not written.
void leave_run(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    ctx->r2 = S32(uint32_t(int32_t(int16_t(U32(ctx->r20)))));
    gpr* s = &ctx->r16;
    for (int i = 0; i < 8; ++i) s[i] = S32(u32(rdram, frame + kRunSaved + 4 * uint32_t(i)));
    ctx->r30 = S32(u32(rdram, frame + kRunSaved + 32));
    ctx->r31 = S32(u32(rdram, frame + kRunSaved + 36));
    pop_frame(ctx, kRunFrame);
}

// Enters the far code's slot material step for the slot in s0.
void enter_far_material_registers(zarnet_context* ctx) {
    ctx->r8 = S32(0xDE000000u);
    ctx->r9 = S32(0xFB000000u);
    ctx->r10 = S32(0xFA000000u);
}

// The matrix and vertex-load commands of every slot of the entry's chain (the
// vertices are transformed by the matrix loaded before them), then the far
// code for the first slot. An entry whose commands would pass the display-list
// area's end is left for the next frame chunk; the run's first entry, which
// cannot move on, keeps the slots that fit.
// Returns false when the run must end before this entry.
bool write_entry(uint8_t* rdram, zarnet_context* ctx) {
    static bool said_full = false;
    static bool said_dropped = false;
    const uint32_t index = U32(ctx->r20);
    const uint32_t entry = kDrawList + 4 * index;
    ctx->r19 = S32(entry);
    const uint32_t first = u32(rdram, entry);
    const uint32_t f = U32(ctx->r18);
    const bool run_start = index == U32(ctx->r21);
    Writer out{rdram, write_position(rdram, ctx)};
    const uint32_t end = area_end(rdram);
    uint32_t fits = chain_length(rdram, first);
    if (out.at + fits * kSlotBytes > end) {
        if (!run_start) {
            log_once(said_full,
                     "[gorm64vx] a frame chunk's display list is full; the rest of the frame goes into the next "
                     "frame chunk");
            return false;
        }
        fits = out.at < end ? (end - out.at) / kSlotBytes : 0;
        log_once(said_dropped,
                 "[gorm64vx] a scene entry has more slots than a frame chunk's display list holds; the slots "
                 "past its end are not drawn");
    }
    uint32_t n = first;
    for (uint32_t k = 0; k < fits; ++k, n = u32(rdram, n + kSlotNext)) {
        out(0xDC38000E, physical(n + kSlotMatrices + 64 * f));
        out(0xDB0C0000, 0x00010000);
        const uint32_t vertices = u32(rdram, n + kSlotVertices);
        if (vertices != 0) {
            const uint32_t count = uint32_t(s16(rdram, n + kSlotVertexCount)) & 0xFF;
            const uint32_t first_vertex = u16(rdram, n + kSlotFirstVertex);
            out(0x01000000u | (count << 12) | (((first_vertex + count) & 0x7F) << 1), physical(vertices));
        }
    }
    set_write_position(rdram, ctx, out.at);
    // Slots that did not fit are cut off the chain's walk below.
    ctx->r23 = S32(fits);
    ctx->r16 = S32(fits > 0 ? first : 0);
    return true;
}

void enter_material(uint8_t* rdram, zarnet_context* ctx) {
    enter_far_material_registers(ctx);
    const uint32_t target = u32(rdram, kWorkAreaPointer) - kSlotMaterialOffset;
    GAME_TAIL_LOOKUP(target);
}

// The run's next entry, else the run's end.
void next_entry(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t index = U32(ctx->r20) + 1;
    ctx->r20 = S32(index);
    if (index < draw_list_count(rdram)) {
        GAME_TAIL_CALL(80002C00);
    }
    leave_run(rdram, ctx);
}

// Steps to the next slot of the chain (s7 counts the slots still to draw),
// else to the next entry.
void step(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t left = U32(ctx->r23) - 1;
    ctx->r23 = S32(left);
    const uint32_t next = u32(rdram, U32(ctx->r16) + kSlotNext);
    if (left > 0 && next != 0) {
        ctx->r16 = S32(next);
        GAME_TAIL_CALL(80002CC8);
    }
    [[clang::musttail]] return next_entry(rdram, ctx);
}

// After an entry's matrices: its first slot's material, or (no slot kept)
// the next entry.
void after_matrices(uint8_t* rdram, zarnet_context* ctx) {
    if (ctx->r16 == 0) {
        [[clang::musttail]] return next_entry(rdram, ctx);
    }
    [[clang::musttail]] return enter_material(rdram, ctx);
}

} // namespace

// ==== Requests ===============================================================================

// Stores 0 as the pending request (no frame).
GAME_FUNC(main_1050, 800032E0, 0xC) { put32(rdram, kPendingRequest, 0); }

// Frame request: a0 view record. Returns once the frame thread has taken it,
// that is once the previous frame is drawn; the record's +0 then holds the
// framebuffer.
GAME_FUNC(main_1050, 800032EC, 0x44) {
    put32(rdram, kPendingRequest, U32(ctx->r4));
    os::send(rdram, ctx, kRequestQueue, 0, true);
    os::receive(rdram, ctx, kReplyQueue, 0, true);
}

// Synchronisation: returns once the frame thread is idle.
GAME_FUNC(main_1050, 80003330, 0x44) {
    put32(rdram, kPendingRequest, 0);
    os::send(rdram, ctx, kRequestQueue, 0, true);
    os::receive(rdram, ctx, kReplyQueue, 0, true);
}

GAME_FUNC(main_1050, 80003374, 0x1C) { GAME_CALL(80003390); }

GAME_FUNC(main_1050, 80003390, 0x44) {
    put32(rdram, kPendingRequest, 0);
    os::send(rdram, ctx, kRequestQueue, 0, true);
    os::receive(rdram, ctx, kReplyQueue, 0, true);
}

// a0 view, a1 perspective normalisation: a solid clear.
GAME_FUNC(main_1050, 8000178C, 0x10) {
    const uint32_t view = U32(ctx->r4);
    put16(rdram, view + kViewPerspective, uint16_t(U32(ctx->r5)));
    put8(rdram, view + kViewGradient, 0);
    put8(rdram, view + kViewFirstBand, 0);
}

// a0 view, a1 gradient flag, a2 shade byte: the first band is the shade
// scaled by the double at 0x8004A610, converted to an unsigned integer.
GAME_FUNC(main_1050, 8000179C, 0x64) {
    const uint32_t view = U32(ctx->r4);
    put8(rdram, view + kViewGradient, uint8_t(U32(ctx->r5)));
    const double product = double(U32(ctx->r6) & 0xFF) * f64(rdram, 0x8004A610);
    const double limit = f64(rdram, 0x8004A618);
    uint32_t value;
    if (product >= limit) {
        value = uint32_t(zarnet_arith::trunc_w_d(product - limit)) | 0x80000000u;
    } else {
        value = uint32_t(zarnet_arith::trunc_w_d(product));
    }
    put8(rdram, view + kViewFirstBand, uint8_t(value));
}

// ==== The frame thread ==========================================================================

namespace {

constexpr uint32_t kThreadFrame = 72;
constexpr uint32_t kThreadSaved = 0x20; // s0-s7, s8 at +0x40, ra at +0x44
constexpr uint32_t kThreadPosition = 0x18; // the write-position word
constexpr uint32_t kThreadMessage = 0x1C;

struct FrameThread {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t frame;
    uint32_t toggle = 0;
    uint32_t set = 0;
    int32_t retraces = 2;
    int32_t in_flight = 0;

    uint16_t next_message() {
        os::receive(rdram, ctx, kFrameClientQueue, frame + kThreadMessage, true);
        return u16(rdram, u32(rdram, frame + kThreadMessage));
    }

    void pre_nmi_stop() {
        put16(rdram, kResetPending, 1);
        in_flight += 64;
        GAME_CALL(800039A4);
    }
};

} // namespace

// Thread entry (argument not read): requests, then frames, forever.
GAME_FUNC(main_1050, 800033D4, 0x2B0) {
    const uint32_t frame = push_frame(ctx, kThreadFrame);
    for (int i = 0; i < 8; ++i) put32(rdram, frame + kThreadSaved + 4 * uint32_t(i), U32((&ctx->r16)[i]));
    put32(rdram, frame + kThreadSaved + 32, U32(ctx->r30));
    put32(rdram, frame + kThreadSaved + 36, U32(ctx->r31));
    FrameThread t{rdram, ctx, frame};

    for (;;) {
        os::receive(rdram, ctx, kRequestQueue, 0, true);
        const uint32_t view = u32(rdram, kPendingRequest);
        if (view != 0) {
            put32(rdram, view + kViewFramebuffer, t.toggle == 0 ? kFramebuffer0 : kFramebuffer1);
            t.toggle ^= 1;
            args(ctx, t.set);
            GAME_CALL(80002A00);
        }
        os::send(rdram, ctx, kReplyQueue, 0, true);

        while (t.retraces < 2) {
            switch (t.next_message()) {
            case kClientChunkDone: --t.in_flight; break;
            case kClientRetrace: ++t.retraces; break;
            case kClientPreNmi:
                t.pre_nmi_stop();
                t.in_flight += 64;
                GAME_CALL(800036B4);
                break;
            default: break;
            }
        }
        if (view == 0) continue;

        t.retraces = 0;
        GAME_CALL(80030400);
        uint32_t i = 0;
        const uint32_t count = draw_list_count(rdram);
        for (;;) {
            while (i < count && t.in_flight < 2) {
                args(ctx, view, i == 0 ? 1 : 0);
                GAME_CALL(80002E40);
                put32(rdram, frame + kThreadPosition, U32(ctx->r2));
                const uint32_t kind = slot_kind(rdram, i);
                args(ctx, frame + kThreadPosition, t.set, i);
                GAME_CALL(80002B84);
                const uint32_t j = uint32_t(int32_t(int16_t(U32(ctx->r2))));
                args(ctx, view, u32(rdram, frame + kThreadPosition), j >= count ? 1 : 0, kind);
                GAME_CALL(80003120);
                ++t.in_flight;
                i = j;
            }
            switch (t.next_message()) {
            case kClientChunkDone: --t.in_flight; break;
            case kClientRetrace: ++t.retraces; break;
            case kClientPreNmi:
                put16(rdram, kResetPending, 1);
                args(ctx, 1);
                GAME_OS_CALL(osViBlack_zarnet);
                ctx->f12.fl = 1.0f;
                GAME_OS_CALL(osViSetYScale_zarnet);
                t.in_flight += 64;
                GAME_CALL(800039A4);
                GAME_CALL(800036B4);
                break;
            default: break;
            }
            if (i >= count && t.in_flight == 0) break;
        }
        t.set ^= 1;
    }
}

// The frame thread's epilogue behind its endless loop; never reached.
GAME_FUNC(main_1050, 80003684, 0x30) {
    const uint32_t frame = sp(ctx);
    for (int i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + kThreadSaved + 4 * uint32_t(i)));
    ctx->r30 = S32(u32(rdram, frame + kThreadSaved + 32));
    ctx->r31 = S32(u32(rdram, frame + kThreadSaved + 36));
    pop_frame(ctx, kThreadFrame);
}

// Clears both framebuffers; v0 = 1.
GAME_FUNC(main_1050, 800036B4, 0x6C) {
    for (uint32_t fb : {kFramebuffer0, kFramebuffer1}) {
        for (uint32_t i = 0; i < kFramebufferWords; ++i) put32(rdram, fb + 4 * i, 0);
    }
    ctx->r2 = 1;
}

// Fades every voice out at once and waits until none is active.
GAME_FUNC(main_1050, 800039A4, 0x30) {
    args(ctx, 3, 0);
    GAME_CALL(80023D5C);
    do {
        args(ctx, 3);
        GAME_CALL(80023E28);
    } while (U32(ctx->r2) != 0);
}

// ==== Frame chunks ==============================================================================

// Opening commands of a frame chunk in the current frame record: a0 view,
// a1 = 1 for the frame's first chunk (which also clears the screen); v0 = the
// address behind them.
GAME_FUNC(main_1050, 80002E40, 0x2E0) {
    const uint32_t view = U32(ctx->r4);
    const bool first = U32(ctx->r5) != 0;
    Writer out{rdram, current_record(rdram)};
    out(0xDB060000, 0);
    out(0xDB060004, physical(u32(rdram, kSegmentOneBlock)));
    out(0xDB0E0000, u16(rdram, view + kViewPerspective));
    out(0xDE000000, 0x01000010);
    if (first) {
        out(0xFF1001DF, u32(rdram, view + kViewFramebuffer) & 0x7FFFFFFFu);
        out(0xE3000A01, 0x00300000);
        out(0xE200001C, 0);
        const bool gradient = u8(rdram, view + kViewGradient) != 0;
        const uint32_t band0 = u8(rdram, view + kViewFirstBand);
        if (!gradient) out(0xF7000000, 0x00010001);
        uint32_t previous = 0;
        for (uint32_t k = 0; k < 60; ++k) {
            if (gradient) {
                const uint32_t colour = u32(rdram, kGradientColours + 4 * (band0 + k));
                if (colour != previous) out(0xF7000000, colour);
                previous = colour;
            }
            out(0xF677C000u | (16 * k + 12), 16 * k);
        }
        out(0xE7000000, 0);
    }
    out(0xD7000002, 0xFFFFFFFF);
    out(0xD9C0F9FA, 0);
    out(0xD9FFFFFF, 0x00200404);
    out(0xE3000A01, 0);
    out(0xE3001001, 0x00008000);
    ctx->r2 = S32(out.at);
}

// A run of slots: a0 address of the write-position word, a1 matrix set,
// a2 draw-list index. Writes the entries from the index on whose slot has the
// kind of the first; v0 (signed 16-bit) = the first index not written.
GAME_FUNC(main_1050, 80002B84, 0x7C) {
    const uint32_t frame = push_frame(ctx, kRunFrame);
    for (int i = 0; i < 8; ++i) put32(rdram, frame + kRunSaved + 4 * uint32_t(i), U32((&ctx->r16)[i]));
    put32(rdram, frame + kRunSaved + 32, U32(ctx->r30));
    put32(rdram, frame + kRunSaved + 36, U32(ctx->r31));
    ctx->r17 = ctx->r4;
    ctx->r18 = ctx->r5;
    ctx->r20 = S32(U32(ctx->r6) & 0xFFFF);
    ctx->r21 = ctx->r20;
    ctx->r30 = S32(slot_kind(rdram, U32(ctx->r20)));
    write_entry(rdram, ctx);
    [[clang::musttail]] return after_matrices(rdram, ctx);
}

// The run's next entry (s4): written when its slot has the run's kind, else
// the run ends there.
GAME_FUNC(main_1050, 80002C00, 0xC8) {
    if (slot_kind(rdram, U32(ctx->r20)) != U32(ctx->r30) || !write_entry(rdram, ctx)) {
        leave_run(rdram, ctx);
        return;
    }
    [[clang::musttail]] return after_matrices(rdram, ctx);
}

// The chain's next slot (s0) goes through the far code's material step.
GAME_FUNC(main_1050, 80002CC8, 0x14) { [[clang::musttail]] return enter_material(rdram, ctx); }

// Back from the far code: v1 = the slot's scene node, v0 = that node's byte
// +0x19. Unless v0 is set, the colours of the node's colour slot go first;
// then the slot's display list is called.
GAME_FUNC(main_1050, 80002CDC, 0x108) {
    const uint32_t slot = U32(ctx->r16);
    Writer out{rdram, write_position(rdram, ctx)};
    if (U32(ctx->r2) == 0) {
        const uint32_t colour = 16 * record_index(rdram) + 4 * (u8(rdram, U32(ctx->r3) + kNodeColourSlot) & 0x0F);
        out(0xFA000000, u32(rdram, kPrimitiveColours + colour));
        out(0xFB000000, u32(rdram, kEnvironmentColours + colour));
    }
    out(0xDE000000, u32(rdram, slot + kSlotDisplayList) - 0x80000000u);
    set_write_position(rdram, ctx, out.at);
    [[clang::musttail]] return step(rdram, ctx);
}

// Back from the far code with nothing to draw for the slot: steps on.
GAME_FUNC(main_1050, 80002DE4, 0x5C) { [[clang::musttail]] return step(rdram, ctx); }

// Closes the frame chunk at a1 (a0 view, a2 = 1 for the frame's last chunk,
// a3 the run's kind), fills its task, submits it and switches frame records.
GAME_FUNC(main_1050, 80003120, 0x1C0) {
    const uint32_t view = U32(ctx->r4);
    const bool last = U32(ctx->r6) != 0;
    const uint32_t kind = U32(ctx->r7);
    const uint32_t record = current_record(rdram);
    Writer out{rdram, U32(ctx->r5)};
    out(0xE9000000, 0);
    out(0xDF000000, 0);
    const uint32_t task = record + kRecordTask;
    const uint32_t microcode = kind == 0 ? 0 : 1;
    const int32_t length = int32_t((out.at - record) << 13) >> 13;
    put32(rdram, task + 0x00, 0);
    put32(rdram, task + kTaskFlags, last ? kChunkLast : kChunkInner);
    put32(rdram, task + kTaskFramebuffer, u32(rdram, view + kViewFramebuffer));
    const uint32_t console = task + kTaskConsoleTask;
    put32(rdram, console + 0x00, 1);
    put32(rdram, console + 0x04, 2);
    put32(rdram, console + 0x08, kBootMicrocode);
    put32(rdram, console + 0x0C, 0xD0);
    put32(rdram, console + 0x10, kMicrocodeText[microcode]);
    put32(rdram, console + 0x14, 0x1000);
    put32(rdram, console + 0x18, kMicrocodeData[microcode]);
    put32(rdram, console + 0x1C, 0x800);
    put32(rdram, console + 0x20, kMatrixStack);
    put32(rdram, console + 0x24, 0x400);
    put32(rdram, console + 0x28, 0);
    put32(rdram, console + 0x2C, 0);
    put32(rdram, console + 0x30, record);
    put32(rdram, console + 0x34, uint32_t(length) & ~7u);
    put32(rdram, console + 0x38, kYieldBuffer);
    put32(rdram, console + 0x3C, 0xC00);
    args(ctx, record, uint32_t(length));
    GAME_CALL(80030380);
    args(ctx, task);
    GAME_CALL(80000614);
    put16(rdram, kRecordIndex, uint16_t((record_index(rdram) + 1) % 2));
}
