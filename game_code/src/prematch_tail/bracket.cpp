// The elimination bracket chart of the pre-match tail (ovl_c): its lines as
// screen-space quads for one bracket or two halves, the winner animation
// that grows a lit line along each match winner's path while the highlight
// toggle is on, and the label positions of one match.
//
// Node lists, offset blocks, colour and match tables, path records and
// position tables are the overlay's data. Counts without tables draw
// nothing and give no positions; node types above 3 are skipped; a list
// walk stops after 64 nodes; a winner whose path is used up lights nothing.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using game_code::drawing::CellWriter;
using game_code::drawing::physical;

GAME_DECL(80168E9C);
GAME_DECL(8016918C);
GAME_DECL(80169684);
GAME_DECL(801696DC);
GAME_DECL(80169734);
GAME_DECL(80169960);

namespace {

// Bracket record.
constexpr uint32_t kFirstCount = 0x04, kSecondCount = 0x08, kOpacity = 0x0F;

// Line node.
constexpr uint32_t kNodeSize = 20, kType = 0x10, kShape = 0x11, kState = 0x12, kMore = 0x13;
constexpr uint8_t kLit = 2;
constexpr uint32_t kMaxNodes = 64;

constexpr uint32_t kTypeBlocks = 0x80171410;
constexpr uint32_t kFirstHorizontal = 0x80171560, kFirstVertical = 0x801717F4;
constexpr uint32_t kSecondHorizontal = 0x80171760, kSecondVertical = 0x8017187C;
constexpr uint32_t kPlainHorizontal = 0x80171190, kPlainVertical = 0x80171210;
constexpr uint32_t kLitHorizontal = 0x80171290, kLitVertical = 0x80171310;

constexpr uint32_t kFirstLists = 0x801718A8, kSecondLists = 0x801718CC, kPathTables = 0x80171574;
constexpr uint32_t kPristineTables = 0x80171598, kWorkingTables = 0x801715DC;

// Match record and entry path record.
constexpr uint32_t kMatchSize = 20, kSlotA = 0, kSlotB = 4, kWinner = 8, kNext = 12, kNextSlot = 16;
constexpr uint32_t kPathSize = 16, kStepCount = 8, kSteps = 12;

// Animation state.
constexpr uint32_t kToggle = 0x801718F0, kLastTotal = 0x801718F8, kLastFirst = 0x801718FC;
constexpr uint32_t kLastSecond = 0x80171900, kStep = 0x80171904, kFrame = 0x80171908, kMode = 0x8017190C;
constexpr uint32_t kButtons = 0x8009B17A; // fourth controller
constexpr uint16_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonZ = 0x2000;
constexpr int32_t kStepFrames = 64, kHalfStep = 32;

constexpr uint32_t kFirstPositions[] = {0x801719D0, 0x80171A84, 0x80171B88, 0x80171CDC, 0x80171E80, 0x80172074};
constexpr uint32_t kSecondPositions[] = {0x801722B8, 0x801723BC, 0x80172510, 0x801726B4, 0x801728A8};
constexpr uint32_t kMatchMaps[] = {0x80171914, 0x80171924, 0x80171934, 0x80171948,
                                   0x8017195C, 0x80171974, 0x8017198C, 0x801719A8};
constexpr uint32_t kPositionRow = 80;
constexpr uint32_t kFirstLayout[] = {0x00, 0x04, 0x28, 0x2C, 0x3C, 0x40};
constexpr uint32_t kSecondLayout[] = {0x08, 0x0C, 0x30, 0x34, 0x1C, 0x20};

// Half sizes with tables: a single bracket of 3-8, or two halves of 4-8
// (a total of 9-16).
bool single_charted(int32_t c) { return c >= 3 && c <= 8; }
bool half_charted(int32_t n) { return n >= 4 && n <= 8; }
bool charted(int32_t c, int32_t d) {
    if (d == 0) return single_charted(c);
    return half_charted(c) && half_charted(d) && c + d >= 9 && c + d <= 16;
}

uint32_t word_at(const uint8_t* rdram, uint32_t table, int32_t n) { return u32(rdram, table + 4 * uint32_t(n)); }

bool horizontal(uint8_t type) { return type < 2; }

// One vertex's place before any growth: the summed offsets and its end point.
struct Corner {
    int32_t dx, dy;
    bool far; // end point 1
};
Corner corner(const uint8_t* rdram, uint32_t node, uint32_t shape_base, uint32_t q, uint32_t k) {
    const uint8_t type = u8(rdram, node + kType);
    const uint32_t tb = u32(rdram, kTypeBlocks + 4 * type) + 8 * (4 * q + k);
    const uint32_t sb = shape_base + 64 * u8(rdram, node + kShape) + 8 * (4 * q + k);
    const bool far = horizontal(type) ? (k & 1) : (k & 2);
    return {s32(rdram, tb) + s32(rdram, sb), s32(rdram, tb + 4) + s32(rdram, sb + 4), far};
}

struct Growth {
    bool on;
    int32_t frame;
};

// Draws one node as two quads; with growth on, one edge moves with the
// frame counter along the line.
void draw_node(uint8_t* rdram, uint32_t list_cell, uint32_t vertex_cell, uint32_t node, uint32_t colours,
               uint32_t shape_base, Growth grow) {
    const uint8_t type = u8(rdram, node + kType);
    const float x0 = f32(rdram, node), y0 = f32(rdram, node + 4);
    const float x1 = f32(rdram, node + 8), y1 = f32(rdram, node + 12);
    const float g = float(grow.frame) * 0.03125f, h = float(grow.frame - kHalfStep) * 0.03125f;
    CellWriter out{rdram, list_cell};
    for (uint32_t q = 0; q < 2; ++q) {
        const uint32_t v = u32(rdram, vertex_cell);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t at = v + 16 * k;
            const uint32_t colour = colours + 16 * (4 * q + k);
            for (uint32_t b = 0; b < 4; ++b) put8(rdram, at + 12 + b, uint8_t(u32(rdram, colour + 4 * b)));
            const Corner cr = corner(rdram, node, shape_base, q, k);
            float x = float(cr.dx) + (cr.far ? x1 : x0);
            float y = float(cr.dy) + (cr.far ? y1 : y0);
            if (grow.on) {
                if (type == 0 && cr.far) x = (float(cr.dx) + x0) + (x1 - x0) * h;
                else if (type == 1 && !cr.far) x = (float(cr.dx) + x1) - (x1 - x0) * h;
                else if (type == 2 && cr.far) y = (float(cr.dy) + y0) + (y1 - y0) * g;
                else if (type == 3 && !cr.far) y = (float(cr.dy) + y1) - (y1 - y0) * g;
            }
            put16(rdram, at, uint16_t(zarnet_arith::trunc_w_s(x)));
            put16(rdram, at + 2, uint16_t(zarnet_arith::trunc_w_s(y)));
            put16(rdram, at + 4, 0);
        }
        out.put(0x01004008, physical(v));
        out.put(0xFC51FEA3, 0x44FE773B);
        out.put(0x07000206, 0x00000604);
        put32(rdram, vertex_cell, v + 64);
    }
}

// What a step of the animation works on: the match's winner, recorded on
// the way, and the winner's path.
struct Step {
    int32_t winner;
    bool final;    // last match of a two-half bracket
    bool open;     // the winner's path has a segment left
    uint32_t item; // the current step item
    uint32_t list; // the node list of the winner's half
    uint32_t progress;
    bool first;    // the winner is in the first half
};

struct Bracket {
    int32_t t, c, d;
    uint32_t first_list, second_list, first_paths, second_paths, table;
    int32_t mode, step;
};

Step record_winner(uint8_t* rdram, const Bracket& b) {
    const uint32_t m = b.table + kMatchSize * uint32_t(b.step);
    const int32_t w = s32(rdram, m + (b.mode == 1 ? kSlotA : kSlotB));
    const int32_t next = s32(rdram, m + kNext);
    if (next >= 0 && next < b.t - 1)
        put32(rdram, b.table + kMatchSize * uint32_t(next) + (s32(rdram, m + kNextSlot) == 0 ? kSlotA : kSlotB),
              uint32_t(w));
    put32(rdram, m + kWinner, uint32_t(w));
    Step s{w, b.d != 0 && next == -1, false, 0, 0, 0, true};
    if (w < 0 || w >= b.t) return s;
    uint32_t record;
    if (b.d == 0 || w < b.c) {
        record = b.first_paths + kPathSize * uint32_t(w);
        s.progress = record;
        s.list = b.first_list;
    } else {
        record = b.second_paths + kPathSize * uint32_t(w - b.c);
        s.progress = record + 4;
        s.list = b.second_list;
        s.first = false;
    }
    const int32_t done = s32(rdram, s.progress);
    s.open = done >= 0 && done < s32(rdram, record + kStepCount);
    s.item = u32(rdram, record + kSteps) + 8 * uint32_t(done);
    return s;
}

// The node of list `list` at index i, 0 for an index outside a list.
uint32_t node_at(uint32_t list, int32_t i) {
    return i >= 0 && uint32_t(i) < kMaxNodes ? list + kNodeSize * uint32_t(i) : 0;
}

// Draws the list from `node`: plain colours, lit ones for lit nodes while
// the toggle is on.
void draw_list(uint8_t* rdram, uint32_t list_cell, uint32_t vertex_cell, uint32_t node, uint32_t h_base,
               uint32_t v_base, uint32_t toggle) {
    for (uint32_t n = 0; n < kMaxNodes; ++n, node += kNodeSize) {
        const uint8_t type = u8(rdram, node + kType);
        if (type <= 3) {
            const bool lit = u8(rdram, node + kState) != 0 && (toggle & 1);
            const uint32_t colours = horizontal(type) ? (lit ? kLitHorizontal : kPlainHorizontal)
                                                      : (lit ? kLitVertical : kPlainVertical);
            draw_node(rdram, list_cell, vertex_cell, node, colours, horizontal(type) ? h_base : v_base, {false, 0});
        }
        if (u8(rdram, node + kMore) != 1) break;
    }
}


} // namespace

// Draws the chart for the bracket record a2 and runs the animation while the
// toggle is on; the display-list cell a0 and vertex pool cell a1 advance.
GAME_FUNC(ovl_c, 80168D40, 0x15C) {
    const uint32_t list_cell = U32(ctx->r4), vertex_cell = U32(ctx->r5), rec = U32(ctx->r6);
    const int32_t c = s32(rdram, rec + kFirstCount), d = s32(rdram, rec + kSecondCount);
    if (u16(rdram, kButtons) & kButtonZ) put32(rdram, kToggle, u32(rdram, kToggle) ^ 1);
    if (!charted(c, d)) return;
    const auto f = enter(rdram, ctx, 0x30);
    CellWriter{rdram, list_cell}.put(0xFA000000, u8(rdram, rec + kOpacity));
    const uint32_t toggle = u32(rdram, kToggle);
    stack_words(rdram, ctx, {u32(rdram, kFirstVertical), 0, toggle, rec});
    PM_CALL(80168E9C, list_cell, vertex_cell, word_at(rdram, kFirstLists, c), u32(rdram, kFirstHorizontal));
    if (d != 0) {
        stack_words(rdram, ctx, {u32(rdram, kSecondVertical), 1, toggle, rec});
        PM_CALL(80168E9C, list_cell, vertex_cell, word_at(rdram, kSecondLists, d), u32(rdram, kSecondHorizontal));
    }
    if (toggle & 1) PM_CALL(8016918C, list_cell, vertex_cell, rec);
    leave(rdram, ctx, f);
}

// Draws every node of the list from a2; a3 and stack word +0x10 are the
// shape bases of horizontal and vertical nodes, bit 0 of stack word +0x18
// the toggle.
GAME_FUNC(ovl_c, 80168E9C, 0x2F0) {
    const uint32_t at = sp(ctx);
    draw_list(rdram, U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), U32(ctx->r7), u32(rdram, at + 0x10),
              u32(rdram, at + 0x18));
}

// One frame of the winner animation for the bracket record a2.
GAME_FUNC(ovl_c, 8016918C, 0x4F8) {
    const uint32_t list_cell = U32(ctx->r4), vertex_cell = U32(ctx->r5), rec = U32(ctx->r6);
    const int32_t c = s32(rdram, rec + kFirstCount), d = s32(rdram, rec + kSecondCount), t = c + d;
    if (!charted(c, d)) return;
    const auto f = enter(rdram, ctx, 0x70);
    if (t != s32(rdram, kLastTotal)) {
        const int32_t oc = s32(rdram, kLastFirst), od = s32(rdram, kLastSecond);
        if (oc > 0 && charted(oc, od))
            PM_CALL(80169684, word_at(rdram, kFirstLists, oc), word_at(rdram, kPathTables, oc), uint32_t(oc), 0);
        if (od > 0 && charted(oc, od))
            PM_CALL(80169684, word_at(rdram, kSecondLists, od), word_at(rdram, kPathTables, od), uint32_t(od), 1);
        put32(rdram, kStep, 0);
        put32(rdram, kLastTotal, uint32_t(t));
        put32(rdram, kLastFirst, uint32_t(c));
        put32(rdram, kLastSecond, uint32_t(d));
        PM_CALL(801696DC, word_at(rdram, kWorkingTables, t), word_at(rdram, kPristineTables, t), uint32_t(t));
    }
    const int32_t step = s32(rdram, kStep);
    int32_t mode = s32(rdram, kMode);
    if (step >= 0 && step < t - 1) {
        if (mode == 0) {
            const uint16_t b = u16(rdram, kButtons);
            if (b & kButtonA) mode = 1;
            else if (b >= kButtonB) mode = 2;
            put32(rdram, kMode, uint32_t(mode));
        }
        if (mode == 1 || mode == 2) {
            const uint32_t lists[] = {word_at(rdram, kFirstLists, c), d != 0 ? word_at(rdram, kSecondLists, d) : 0};
            const uint32_t paths[] = {word_at(rdram, kPathTables, c), d != 0 ? word_at(rdram, kPathTables, d) : 0};
            const uint32_t table = word_at(rdram, kWorkingTables, t);
            int32_t frame = s32(rdram, kFrame);
            stack_words(rdram, ctx,
                        {uint32_t(d), lists[0], lists[1], paths[0], paths[1], table, uint32_t(mode), uint32_t(step),
                         u32(rdram, kFirstHorizontal), u32(rdram, kFirstVertical), u32(rdram, kSecondHorizontal),
                         u32(rdram, kSecondVertical), rec, uint32_t(frame)});
            PM_CALL(80169960, list_cell, vertex_cell, uint32_t(t), uint32_t(c));
            ++frame;
            if (frame == kHalfStep || frame == kStepFrames) {
                stack_words(rdram, ctx,
                            {lists[1], paths[0], paths[1], table, uint32_t(mode), uint32_t(step), uint32_t(frame)});
                PM_CALL(80169734, uint32_t(t), uint32_t(c), uint32_t(d), lists[0]);
            }
            if (frame >= kStepFrames) {
                frame = 0;
                put32(rdram, kStep, uint32_t(step + 1 >= t - 1 ? -1 : step + 1));
            }
            put32(rdram, kFrame, uint32_t(frame));
        }
    }
    leave(rdram, ctx, f);
}

// Clears the lit states of list a0 and the progress words of half a3 in
// the a2 path records at a1.
GAME_FUNC(ovl_c, 80169684, 0x58) {
    uint32_t node = U32(ctx->r4);
    const uint32_t paths = U32(ctx->r5);
    const int32_t n = int32_t(U32(ctx->r6));
    const uint32_t half = U32(ctx->r7);
    for (uint32_t k = 0; k < kMaxNodes; ++k, node += kNodeSize) {
        if (u8(rdram, node + kState) == kLit) put8(rdram, node + kState, 0);
        if (u8(rdram, node + kMore) != 1) break;
    }
    for (int32_t k = 0; k < n; ++k) put32(rdram, paths + kPathSize * uint32_t(k) + (half == 0 ? 0 : 4), 0);
}

// Copies the a2 - 1 match records of table a1 to a0.
GAME_FUNC(ovl_c, 801696DC, 0x58) {
    const uint32_t to = U32(ctx->r4), from = U32(ctx->r5);
    const int32_t t = int32_t(U32(ctx->r6));
    for (int32_t k = 0; k < t - 1; ++k)
        for (uint32_t w = 0; w < kMatchSize; w += 4)
            put32(rdram, to + kMatchSize * uint32_t(k) + w, u32(rdram, from + kMatchSize * uint32_t(k) + w));
}

// At frames 32 and 64 of a step: records the winner and lights the node of
// its path for that frame; at 64 the path moves on.
GAME_FUNC(ovl_c, 80169734, 0x22C) {
    const uint32_t at = sp(ctx);
    const Bracket b{int32_t(U32(ctx->r4)), int32_t(U32(ctx->r5)), int32_t(U32(ctx->r6)), U32(ctx->r7),
                    u32(rdram, at + 0x10), u32(rdram, at + 0x14), u32(rdram, at + 0x18), u32(rdram, at + 0x1C),
                    s32(rdram, at + 0x20), s32(rdram, at + 0x24)};
    const int32_t frame = s32(rdram, at + 0x28);
    ctx->r2 = 0;
    if (b.step < 0 || b.step >= b.t - 1) return;
    const Step s = record_winner(rdram, b);
    if (s.final) {
        ctx->r2 = s.winner < b.c ? 1 : 0;
        return;
    }
    if (s.progress == 0) return;
    if (s.open) {
        const uint32_t node = node_at(s.list, s32(rdram, s.item + (frame == kStepFrames ? 4 : 0)));
        if (node != 0) put8(rdram, node + kState, kLit);
    }
    if (frame == kStepFrames) put32(rdram, s.progress, u32(rdram, s.progress) + 1);
}

// Records the winner and draws the growing node of its path for the frame
// counter in stack word +0x44.
GAME_FUNC(ovl_c, 80169960, 0x75C) {
    const uint32_t at = sp(ctx);
    const uint32_t list_cell = U32(ctx->r4), vertex_cell = U32(ctx->r5);
    const Bracket b{int32_t(U32(ctx->r6)), int32_t(U32(ctx->r7)), s32(rdram, at + 0x10), u32(rdram, at + 0x14),
                    u32(rdram, at + 0x18), u32(rdram, at + 0x1C), u32(rdram, at + 0x20), u32(rdram, at + 0x24),
                    s32(rdram, at + 0x28), s32(rdram, at + 0x2C)};
    const int32_t frame = s32(rdram, at + 0x44);
    if (b.step < 0 || b.step >= b.t - 1) return;
    const Step s = record_winner(rdram, b);
    if (s.final || !s.open) return;
    const uint32_t node = node_at(s.list, s32(rdram, s.item + (frame >= kHalfStep ? 4 : 0)));
    if (node == 0) return;
    const uint8_t type = u8(rdram, node + kType);
    if (type > 3) return;
    const uint32_t base = u32(rdram, at + 0x30 + (s.first ? 0 : 8) + (horizontal(type) ? 0 : 4));
    draw_node(rdram, list_cell, vertex_cell, node, horizontal(type) ? kLitHorizontal : kLitVertical, base,
              {true, frame});
}

// Label positions of match a1 (a signed byte) of the bracket record a0:
// three (x, y) halfword points at a2; v0 = 0 past the halves' matches or
// for a count without tables.
GAME_FUNC(ovl_c, 8016A0BC, 0x1F0) {
    const uint32_t rec = U32(ctx->r4), out = U32(ctx->r6);
    const int32_t match = int8_t(uint8_t(U32(ctx->r5)));
    const int32_t c = s32(rdram, rec + kFirstCount), d = s32(rdram, rec + kSecondCount), t = c + d;
    ctx->r2 = 0;
    if (!charted(c, d) || match < 0) return;
    uint32_t row;
    bool first = true;
    if (d == 0) {
        if (match >= c - 1) return;
        row = kFirstPositions[c - 3] + kPositionRow * uint32_t(match);
    } else {
        if (match >= t - 2) return;
        const uint32_t map = kMatchMaps[t - 9] + 2 * uint32_t(match);
        first = u8(rdram, map) == 1;
        const int32_t n = first ? (t + 1) / 2 : t / 2;
        const int32_t r = s8(rdram, map + 1);
        if (r < 0 || r >= n - 1) return;
        row = (first ? kFirstPositions[n - 3] : kSecondPositions[n - 4]) + kPositionRow * uint32_t(r);
    }
    const uint32_t* layout = first ? kFirstLayout : kSecondLayout;
    for (uint32_t i = 0; i < 6; ++i)
        put16(rdram, out + 2 * i, uint16_t(zarnet_arith::trunc_w_s(f32(rdram, row + layout[i]))));
    ctx->r2 = 1;
}
