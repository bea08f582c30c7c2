// Pre-match scene logic (ovl_c): the competitions of several matches after
// a match result. One sequencer per kind (league, bracket with its moving
// marker, series, ladder) books the result and runs a short board
// animation; the series step picks the sequencer by game mode once per
// frame, waits for the animation and turns the outcome into the next panel,
// a flow request or the next pairing. The entries the fan edition and the
// front end reach inside these routines run the rest in the host's frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80032220);
GAME_DECL(800F6474);
GAME_DECL(800F85AC);
GAME_DECL(800F8BC0);
GAME_DECL(800F9810);
GAME_DECL(800FAF14);
GAME_DECL(8011C8CC);
GAME_DECL(80122B94);
GAME_DECL(80122E70);
GAME_DECL(80123180);
GAME_DECL(801229CC);
GAME_DECL(801232E4);
GAME_DECL(80142BF0);
GAME_DECL(801442E4);
GAME_DECL(801447E8);
GAME_DECL(801449BC);
GAME_DECL(80144F20);
GAME_DECL(80145278);
GAME_DECL(80145718);
GAME_DECL(80146208);
GAME_DECL(801467EC);
GAME_DECL(80146A78);
GAME_DECL(80158FBC);
GAME_DECL(80168110);
GAME_DECL(801687BC);
GAME_DECL(8016A0BC);
GAME_DECL_IN(80123680, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);
GAME_DECL_IN(8015821C, ovl_c);

namespace {

namespace sb = game_code::ovl_c_frames::series_board;
namespace ss = game_code::ovl_c_frames::series_step;

// The series block.
constexpr uint32_t kModeWord = 0x8009D5F0;  // 0 bracket, 1 league, 2 two teams
constexpr uint32_t kSlotBound = 0x8009D5F4; // second half of the board; loss limit - 5
constexpr uint32_t kWinTarget = 0x8009D5F8;
constexpr uint32_t kPhase = 0x8009D600;     // 1 idle, 2 result animation, 3 second animation
constexpr uint32_t kProgress = 0x8009D604;  // nonzero while an animation runs
constexpr uint32_t kStep = 0x8009D608;
constexpr uint32_t kPairing = 0x8009D60C;

constexpr uint32_t kPairings = 0x800A3180; // 8 bytes: +3 played, +6/+7 entrant slots
constexpr uint32_t kPairingRecords = 16;
constexpr uint32_t kRanks = 0x800A43DC;    // contender group bytes: the ladder's ranks
constexpr uint32_t kMaxContenders = 16;
constexpr uint8_t kOutOfLadder = 14;
constexpr uint32_t kMatchData = 0x800A4188; // bytes +4 ... +11 of record-table entry i, + 12i

constexpr uint32_t kBoardObjects = 0x80177014;  // word: panel 8's objects; object 1 the marker
constexpr uint32_t kLadderObjects = 0x8017762C; // word: one object per entrant
constexpr uint32_t kBoardShiftY = 0x80174918;   // double
constexpr uint32_t kSetupFlags = 0x800B5D3E;    // bit 0x40: sequencers in mode 1
constexpr uint32_t kSelectionWord = 0x800A35AC;
constexpr uint32_t kSelectionLow = 0x800A35AF;
constexpr uint32_t kDesignatedSlot = 0x800906A0;
constexpr uint32_t kPanel31Objects = 0x80178C1C;

uint32_t pairing(int32_t k) { return kPairings + 8 * uint32_t(k); }

void report_once(bool& done, const char* what, int32_t value) {
    if (done) return;
    done = true;
    std::fprintf(stderr, "[gorm64vx] The pre-match scene %s (%d)\n", what, value);
}

// The match result word with "no result" (4) read as 0.
int32_t result(const uint8_t* rdram) {
    const int32_t r = s32(rdram, st::kMatchResult);
    return r == 4 ? 0 : r;
}

// One animation step; true (and progress 0) once it reaches 256.
bool advance(uint8_t* rdram) {
    const int32_t p = s32(rdram, kProgress) + s32(rdram, kStep);
    put32(rdram, kStep, uint32_t(s32(rdram, kStep) + 2));
    put32(rdram, kProgress, p >= 256 ? 0 : uint32_t(p));
    return p >= 256;
}

void start_animation(uint8_t* rdram, uint32_t step, uint32_t phase) {
    put32(rdram, kProgress, 1);
    put32(rdram, kStep, step);
    put32(rdram, kPhase, phase);
}

// ---- frames with saved registers ------------------------------------------------------------

// A frame of `size` bytes holding s0 .. s(count - 1) from `s0` on and ra at `ra`.
struct RegFrame {
    uint32_t size, s0, count, ra;
};
constexpr RegFrame kBoardFrame{sb::kSize, sb::kS0, 7, sb::kRa};
constexpr RegFrame kStepFrame{ss::kSize, ss::kS0, 3, ss::kRa};

uint32_t open_frame(uint8_t* rdram, zarnet_context* ctx, RegFrame f) {
    const uint32_t at = push_frame(ctx, f.size);
    const gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < f.count; ++i) put32(rdram, at + f.s0 + 4 * i, U32(s[i]));
    put32(rdram, at + f.ra, U32(ctx->r31));
    return at;
}

// Restores s0 .. s(count - 1) (and ra with `ra`) and closes the frame.
void close_frame(uint8_t* rdram, zarnet_context* ctx, RegFrame f, bool ra = true) {
    const uint32_t at = sp(ctx);
    gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < f.count; ++i) s[i] = S32(u32(rdram, at + f.s0 + 4 * i));
    if (ra) ctx->r31 = S32(u32(rdram, at + f.ra));
    pop_frame(ctx, f.size);
}

uint32_t open_board(uint8_t* rdram, zarnet_context* ctx) { return open_frame(rdram, ctx, kBoardFrame); }

// The board frame closed with v0; the epilogue's later entries restore only
// s0 .. s`last` (ra and s6 are back already).
void close_board(uint8_t* rdram, zarnet_context* ctx, int32_t v0, uint32_t last = 6, bool all = true) {
    close_frame(rdram, ctx, {sb::kSize, sb::kS0, last + 1, sb::kRa}, all);
    ctx->r2 = S32(v0);
}

// ---- bracket ------------------------------------------------------------------------------------

// The marker M along the path record L at the current progress: first along
// x, then along y; hidden (flag bit 0) while nothing runs.
void place_marker(uint8_t* rdram, uint32_t m, uint32_t path) {
    const int32_t p = s32(rdram, kProgress);
    if (p == 0) {
        put16(rdram, m + 0x4A, uint16_t(u16(rdram, m + 0x4A) | 1));
        return;
    }
    put8(rdram, m + 0x56, 0xFF);
    put16(rdram, m + 0x4A, uint16_t(u16(rdram, m + 0x4A) & ~0xFu));
    const int32_t x0 = s16(rdram, path), y0 = s16(rdram, path + 2);
    const int32_t x1 = s16(rdram, path + 4), y1 = s16(rdram, path + 6);
    const int32_t dx = uint16_t(std::abs(x1 - x0)), dy = uint16_t(std::abs(y0 - y1));
    const int32_t d = (dx + dy) * p / 256;
    int32_t x, y;
    if (d < dx) {
        x = x0 - (x0 - x1) * d / dx;
        y = y0;
    } else {
        x = x1;
        // A path without a vertical leg ends at its corner; the console
        // divided by the empty leg here.
        y = dy == 0 ? y1 : y0 - (y0 - y1) * (d - dx) / dy;
    }
    putf(rdram, m + 0x40, float(x + s16(rdram, st::kScroll0)));
    putf(rdram, m + 0x44, float(f64(rdram, kBoardShiftY) + y));
}

// The last pairing has been played: its record gets the final's two slots,
// which are also the coming match's.
void bracket_final(uint8_t* rdram, int32_t s, int32_t t) {
    const int32_t last = s16(rdram, st::kEntrantCount) - 1;
    put32(rdram, kPairing, uint32_t(last));
    if (last >= 0 && uint32_t(last) < kPairingRecords) {
        put8(rdram, pairing(last) + 6, uint8_t(s));
        put8(rdram, pairing(last) + 7, uint8_t(t));
    } else {
        static bool reported = false;
        report_once(reported, "skipped a bracket final beyond the 16 pairing records", last + 1);
    }
    put16(rdram, st::kPairFirst, uint16_t(s));
    put16(rdram, st::kPairSecond, uint16_t(t));
}

// The end of the bracket sequencer from the store into the last record.
void bracket_tail(uint8_t* rdram, zarnet_context* ctx, uint32_t marker, uint32_t path, int32_t v) {
    put32(rdram, kPhase, 1);
    place_marker(rdram, marker, path);
    close_board(rdram, ctx, v);
}

// ---- ladder -------------------------------------------------------------------------------------

uint32_t ladder_size(const uint8_t* rdram) {
    return uint32_t(std::clamp<int32_t>(s16(rdram, st::kSecondCount), 0, kMaxContenders));
}

// The final placement loop from entrant i: each object goes to where the
// entrant now holding its position stands, highlighted; then the second
// animation starts.
void ladder_place(uint8_t* rdram, zarnet_context* ctx, uint32_t i, uint32_t map, uint32_t objects) {
    const uint32_t n = ladder_size(rdram);
    for (; i < n; ++i) {
        const uint32_t o = objects + 136 * i;
        const uint32_t at = u8(rdram, o + 0x61);
        const uint32_t j = at < sb::kMapSize ? u8(rdram, map + at) : 0xFF;
        if (j >= n) continue; // no entrant took that position
        const uint32_t t = u32(rdram, objects + 136 * j + 0x64);
        putf(rdram, o + 0x40, float(s16(rdram, t)));
        putf(rdram, o + 0x44, float(s16(rdram, t + 2)));
        PM_CALL(80142BF0, o, 5, 0x50, 0xA0);
    }
    start_animation(rdram, 1, 3);
    close_board(rdram, ctx, 0);
}

// ---- series step --------------------------------------------------------------------------------

uint32_t open_step(uint8_t* rdram, zarnet_context* ctx) { return open_frame(rdram, ctx, kStepFrame); }

void close_step(uint8_t* rdram, zarnet_context* ctx) { close_frame(rdram, ctx, kStepFrame); }

// Step 4: the result is booked; the frame closes.
void finish_step(uint8_t* rdram, zarnet_context* ctx) {
    put32(rdram, st::kMatchResult, 0);
    close_step(rdram, ctx);
}

void set_panel(uint8_t* rdram, int32_t p) { put16(rdram, st::kPanelId, uint16_t(p)); }

// The tail's flow routine with the current panel as its stack word.
int32_t flow_panel(uint8_t* rdram, zarnet_context* ctx, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    stack_words(rdram, ctx, {uint32_t(int32_t(s16(rdram, st::kPanelId)))});
    const int32_t p = PM_CALL_IN(80157A34, ovl_c, a0, a1, a2, a3);
    set_panel(rdram, p);
    return p;
}

// The coming match's entrant slots from the current pairing, and the board
// laid out again.
void next_pairing(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t r = pairing(s32(rdram, kPairing));
    put16(rdram, st::kPairFirst, uint16_t(int16_t(s8(rdram, r + 6))));
    put16(rdram, st::kPairSecond, uint16_t(int16_t(s8(rdram, r + 7))));
    PM_CALL(80146208);
}

// The mode-7 counter from its loop, then the rest of mode 7's outcome.
void ladder_counter(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t board = u32(rdram, kPanel31Objects) + 0x512;
    do {
        uint32_t w = u32(rdram, kSelectionWord) + 1;
        put32(rdram, kSelectionWord, w);
        if (w >= 22) {
            put32(rdram, kSelectionWord, w = 0x40);
            const uint32_t n = std::min<uint32_t>(uint32_t(std::max<int32_t>(s16(rdram, st::kSecondCount), 0)),
                                                  kMaxContenders);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t g = u8(rdram, kRanks + i);
                if (g >= 11 && g <= 13) put8(rdram, kRanks + i, kOutOfLadder);
            }
            PM_CALL(80144F20, 0xFFFFFFFF);
        }
        PM_CALL(801442E4);
        put16(rdram, board, uint16_t(u16(rdram, board) | 1));
    } while (u32(rdram, kSelectionWord) != 0x40 && s16(rdram, st::kEntrantCount) < 2);
}

void mode7_rest(uint8_t* rdram, zarnet_context* ctx) {
    put16(rdram, st::kPairFirst, 0xFFFF);
    put16(rdram, st::kPairSecond, 0xFFFF);
    set_panel(rdram, PM_CALL(801449BC, u32(rdram, kSelectionWord) & 0x40));
    PM_CALL(800FAF14, u16(rdram, st::kGameState) & 0x20u);
    finish_step(rdram, ctx);
}

// Step 3 for game mode m with outcome o (-1: the competition goes on), then
// step 4.
void outcome(uint8_t* rdram, zarnet_context* ctx, uint32_t m, int32_t o) {
    const uint16_t f = u16(rdram, st::kGameState);
    const bool pairing_stage = (f & 0x1000) && s16(rdram, st::kEntrantCount) == 2;
    if (m == 1) {
        if (pairing_stage) {
            set_panel(rdram, PM_CALL(801467EC));
        } else if (o < 0) {
            if (u8(rdram, kSetupFlags) & 0x40) {
                next_pairing(rdram, ctx);
                if (!(f & 0x1000)) PM_CALL(800F9810, 0);
            }
        } else {
            put32(rdram, st::kRequestArg3, uint32_t(o));
            if (s32(rdram, kModeWord) == 1) {
                put32(rdram, st::kFlowRequest, 0x25);
                put32(rdram, st::kRequestArg1, uint32_t(o) | 2);
            } else if (f & 0x1000) {
                set_panel(rdram, PM_CALL(801467EC));
            } else {
                PM_CALL_IN(80123680, ovl_c, uint32_t(o));
                set_panel(rdram, PM_CALL(80158FBC, uint32_t(o) | 0x80));
                PM_CALL(800F9810, 0);
                const uint8_t flags = u8(rdram, kSetupFlags);
                if (PM_CALL_IN(8015821C, ovl_c, flags) != 0) flow_panel(rdram, ctx, 2, 6, 0xFFFFFFFF, flags);
            }
        }
    } else if (m >= 4 && m <= 6) {
        if (o < 0) {
            if (m == 4 && !(f & 0x1000)) PM_CALL(800F85AC);
            if (m == 5) PM_CALL(800F8BC0);
            next_pairing(rdram, ctx);
        } else {
            put32(rdram, st::kRequestArg3, uint32_t(o));
            uint32_t c = 1;
            if (s32(rdram, st::kSelection) >= 0) {
                put32(rdram, kDesignatedSlot, 0);
                c = 9;
            }
            const int32_t board = s32(rdram, kModeWord);
            if (board == 1) {
                put32(rdram, st::kFlowRequest, 0x25);
                put32(rdram, st::kRequestArg1, uint32_t(o));
                put32(rdram, st::kRequestArg2, c);
            } else if (board == 2) {
                flow_panel(rdram, ctx, 3, 2, 1, uint32_t(o));
            } else {
                PM_CALL_IN(80123680, ovl_c, uint32_t(o));
                flow_panel(rdram, ctx, 3, 0, c, 0);
            }
        }
    } else if (m == 7) {
        if (o < 0) {
            next_pairing(rdram, ctx);
        } else {
            if (u32(rdram, kSelectionWord) & 0x10) {
                PM_CALL(801447E8, uint32_t(o));
                ladder_counter(rdram, ctx);
            }
            mode7_rest(rdram, ctx);
            return;
        }
        PM_CALL(800FAF14, u16(rdram, st::kGameState) & 0x20u);
    }
    finish_step(rdram, ctx);
}

} // namespace

// ---- sequencers -----------------------------------------------------------------------------------

// League, a0 = the current pairing record: books the result for the pair
// (the pair's first entrant is the lower slot) and animates; v0 = -1 while
// the league goes on, else 0/1 as the league table refresh decides.
GAME_FUNC(ovl_c, 801229CC, 0x1C8) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t rec = U32(ctx->r4);
    int32_t v = -1;
    if (s32(rdram, kPhase) == 2) {
        if (advance(rdram)) {
            const int32_t n = PM_CALL(80145278);
            if (n >= 0) put32(rdram, kPairing, uint32_t(n));
            put32(rdram, kPhase, 1);
            PM_CALL(80168110);
            const uint32_t refresh = uint32_t(PM_CALL(801687BC));
            if ((u16(rdram, st::kGameState) & 0xF) == 1) v = n < 0 ? 0 : -1;
            else if (refresh & 0xFFFF) v = n >= 0 ? 1 : 0;
        }
    } else {
        const int32_t r = result(rdram);
        const int32_t a = s8(rdram, rec + 6), b = s8(rdram, rec + 7);
        const int32_t n = s16(rdram, st::kEntrantCount);
        if (a != b && a >= 0 && b >= 0 && a < n && b < n) {
            const int32_t p = PM_CALL(800F6474, uint32_t(a), uint32_t(b));
            const int32_t stored = b < a && (r == 1 || r == 2) ? 3 - r : r;
            PM_CALL(8011C8CC, pairing(p), uint32_t(stored));
        }
        if (r != 0) start_animation(rdram, 1, 2);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(v);
}

// a0 = the address of a 4-halfword path record (x0, y0, x1, y1): the
// marker's way from the current pairing's winner to where it goes next, by
// the board positions; v0 = 1 when the first entrant won.
GAME_FUNC(ovl_c, 80123180, 0x164) {
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint32_t path = U32(ctx->r4);
    const uint32_t t = fr.sp + 0x18; // six halfwords of board positions
    const int32_t r = result(rdram);
    const int32_t k = s32(rdram, kPairing), n = s16(rdram, st::kEntrantCount);
    if (k == n - 2 && n > 8) {
        put16(rdram, path + 4, 0);
        put16(rdram, path + 6, 24);
        PM_CALL(8016A0BC, kModeWord, uint32_t(int32_t(int8_t(n - 4 + (r != 1 ? 1 : 0)))), t);
        put16(rdram, path, u16(rdram, t + 8));
        put16(rdram, path + 2, u16(rdram, t + 10));
    } else {
        PM_CALL(8016A0BC, kModeWord, uint32_t(int32_t(int8_t(k))), t);
        put16(rdram, path + 4, u16(rdram, t + 8));
        put16(rdram, path + 6, u16(rdram, t + 10));
        const int16_t a = s16(rdram, t), b = s16(rdram, t + 4);
        int16_t x0;
        if (a == b) x0 = a;
        else if (a < 0) x0 = b <= a ? a : b;
        else x0 = a <= b || a == 0 ? a : b;
        put16(rdram, path, uint16_t(x0));
        put16(rdram, path + 2, u16(rdram, r == 1 ? t + 2 : t + 6));
    }
    leave(rdram, ctx, fr);
    ctx->r2 = r == 1 ? 1 : 0;
}

// Bracket, a0 = the current pairing record: books the result, moves the
// marker with the winner to the pairing it goes on to; v0 = the winner's
// slot after the last pairing, else -1.
GAME_FUNC(ovl_c, 801232E4, 0x39C) {
    const uint32_t at = open_board(rdram, ctx);
    const uint32_t rec = U32(ctx->r4);
    const uint32_t marker = u32(rdram, kBoardObjects) + 136;
    const uint32_t path = at + sb::kLocal;
    const bool first = PM_CALL(80123180, path) == 1;
    const int32_t s = s8(rdram, rec + (first ? 6 : 7)), t = s8(rdram, rec + (first ? 7 : 6));
    put16(rdram, st::kPairFirst, 0xFFFF);
    put16(rdram, st::kPairSecond, 0xFFFF);
    if (s32(rdram, kPhase) == 2) {
        if (advance(rdram)) {
            const uint32_t n = uint32_t(PM_CALL(80145718, u32(rdram, kPairing)));
            if (n == 0) {
                bracket_final(rdram, s, t);
                bracket_tail(rdram, ctx, marker, path, s);
                return;
            }
            put8(rdram, pairing(int32_t(n & 0xF)) + ((n & 0x80) ? 7 : 6), uint8_t(s));
            PM_CALL(80146A78, 2);
            put32(rdram, kPhase, 1);
        }
    } else {
        const int32_t r = result(rdram) == 3 ? 0 : result(rdram);
        PM_CALL(8011C8CC, rec, uint32_t(r));
        if (r != 0) {
            start_animation(rdram, 8, 2);
            const bool second_half = s >= s32(rdram, kSlotBound);
            put16(rdram, marker + 0x60, uint16_t(uint32_t(s) | (second_half ? 0x1380 : 0x1300)));
        }
    }
    place_marker(rdram, marker, path);
    close_board(rdram, ctx, -1);
}

// Inside the bracket sequencer: the store into the last pairing record and
// the rest (s0 marker, s1 winner, s2 loser, s3 path record).
GAME_FUNC_IN(ovl_c, 80123428, 0x258) {
    const int32_t s = int32_t(U32(ctx->r17)), t = int32_t(U32(ctx->r18));
    bracket_final(rdram, s, t);
    bracket_tail(rdram, ctx, U32(ctx->r16), U32(ctx->r19), s);
}

// The bracket sequencer's epilogue after ra and s6: s0-s5 and the frame.
GAME_FUNC_IN(ovl_c, 80123660, 0x20) {
    const int32_t v = int32_t(U32(ctx->r2));
    close_board(rdram, ctx, v, 5, false);
}

// Its last instructions: s0 and the frame.
GAME_FUNC_IN(ovl_c, 80123674, 0xC) {
    const int32_t v = int32_t(U32(ctx->r2));
    close_board(rdram, ctx, v, 0, false);
}

// Series, a0 = the current pairing record: books the result into the
// record and both entrants' match data, counts the wins and losses into
// the next record; v0 = -1 while the series goes on, else 0 (loss limit),
// 1 (win target) or 2 (both at once).
GAME_FUNC(ovl_c, 80122B94, 0x2DC) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t rec = U32(ctx->r4), next = rec + 8;
    int32_t v = -1;
    const int32_t phase = s32(rdram, kPhase);
    if (phase == 3) {
        if (advance(rdram)) put32(rdram, kPhase, 1);
    } else if (phase == 2) {
        if (advance(rdram)) {
            const int32_t r = result(rdram);
            const int8_t a = s8(rdram, rec + 6), b = s8(rdram, rec + 7);
            put8(rdram, next + 6, uint8_t(r == 1 ? a : a + 1));
            put8(rdram, next + 7, uint8_t(r == 1 || r == 3 ? b + 1 : b));
            const int32_t wins = s8(rdram, next + 6), losses = s8(rdram, next + 7);
            const bool won = wins >= s32(rdram, kWinTarget), lost = losses >= s32(rdram, kSlotBound) + 5;
            if (!won && !lost) {
                start_animation(rdram, 1, 3);
                put32(rdram, kPairing, uint32_t(s32(rdram, kPairing) + 1));
            } else {
                v = won ? (lost ? 2 : 1) : 0;
            }
        }
    } else if (s32(rdram, kProgress) == 0 && result(rdram) != 0) {
        PM_CALL(8011C8CC, rec, uint32_t(result(rdram)));
        start_animation(rdram, 1, 2);
        for (uint32_t side = 0; side < 2; ++side) {
            const int32_t e = s8(rdram, rec + 6 + side);
            if (e < 0 || e >= kRecordEntries) {
                static bool reported = false;
                report_once(reported, "skipped match data for a series entrant outside the record table", e);
                continue;
            }
            PM_CALL(80032220, st::kSlotSettings + 8 * side, kMatchData + 12 * uint32_t(e), 8);
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(v);
}

// Ladder, a0 = the current pairing record: a win over a better-ranked
// contender takes that rank, everyone between moves down one, and the
// entrants slide to their new places. v0 = 0.
GAME_FUNC(ovl_c, 80122E70, 0x310) {
    const uint32_t at = open_board(rdram, ctx);
    if (s32(rdram, kPhase) == 3) {
        if (advance(rdram)) put32(rdram, kPhase, 1);
        close_board(rdram, ctx, 0);
        return;
    }
    const int32_t r = result(rdram);
    if (s32(rdram, kProgress) != 0 || (r != 1 && r != 2)) {
        close_board(rdram, ctx, 0);
        return;
    }
    const int32_t x = s16(rdram, r == 1 ? st::kPairFirst : st::kPairSecond);
    const int32_t y = s16(rdram, r == 1 ? st::kPairSecond : st::kPairFirst);
    const auto rank = [rdram](int32_t i) { return u8(rdram, kRanks + uint32_t(i)); };
    if (x < 0 || rank(x) <= rank(y)) {
        close_board(rdram, ctx, 0);
        return;
    }
    const uint32_t n = ladder_size(rdram);
    const uint32_t objects = u32(rdram, kLadderObjects);
    const uint32_t map = at + sb::kLocal;
    for (uint32_t i = 0; i < sb::kMapSize; ++i) put8(rdram, map + i, 0xFF);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t position = u8(rdram, objects + 136 * i + 0x61);
        if (position < sb::kMapSize) {
            put8(rdram, map + position, uint8_t(i));
        } else {
            static bool reported = false;
            report_once(reported, "skipped a ladder position outside its map", int32_t(position));
        }
        const uint8_t g = rank(int32_t(i));
        if (int32_t(i) != x && int32_t(i) != y && rank(y) <= g && g <= rank(x) && g != kOutOfLadder) {
            put8(rdram, kRanks + i, uint8_t(g + 1));
        }
    }
    put8(rdram, kRanks + uint32_t(x), rank(y));
    const uint8_t lower = uint8_t(rank(y) + 1);
    put8(rdram, kRanks + uint32_t(y), lower > 10 ? kOutOfLadder : lower);
    PM_CALL(801449BC, 0);
    ladder_place(rdram, ctx, 0, map, objects);
}

// Inside the ladder: the final placement loop's head (s0 the object, s1 its
// index, s2 the position map, s3 the object array) through the end.
GAME_FUNC(ovl_c, 801230A4, 0xDC) { ladder_place(rdram, ctx, U32(ctx->r17), U32(ctx->r18), U32(ctx->r19)); }

// Its loop test: s1 = the next index, v0 = the entrant count.
GAME_FUNC_IN(ovl_c, 80123134, 0x4C) {
    const uint32_t i = U32(ctx->r17);
    if (int32_t(i) < int32_t(U32(ctx->r2))) {
        ctx->r16 = S32(U32(ctx->r16) + 136);
        ladder_place(rdram, ctx, i, U32(ctx->r18), U32(ctx->r19));
    } else {
        start_animation(rdram, 1, 3);
        close_board(rdram, ctx, 0);
    }
}

// ---- series step -----------------------------------------------------------------------------------

// Once per frame while a match result is pending: the competition's
// sequencer by game mode, a wait while its board animates, then the step
// its outcome leads to; the result word is cleared at the end.
GAME_FUNC(ovl_c, 801238E8, 0xEC) {
    open_step(rdram, ctx);
    const uint16_t f = u16(rdram, st::kGameState);
    const uint32_t m = f & 0xF;
    const uint32_t rec = pairing(s32(rdram, kPairing));
    const bool league = s32(rdram, kModeWord) == 1;
    int32_t o = -1;
    switch (m) {
    case 1:
        if (u8(rdram, kSetupFlags) & 0x40) o = league ? PM_CALL(801229CC, rec) : PM_CALL(801232E4, rec);
        break;
    case 4:
        if ((f & 0x1000) && s16(rdram, st::kEntrantCount) == 2) {
            finish_step(rdram, ctx);
            return;
        }
        o = league ? PM_CALL(801229CC, rec) : PM_CALL(801232E4, rec);
        break;
    case 5:
        o = PM_CALL(801232E4, rec);
        break;
    case 6:
        o = PM_CALL(80122B94, rec);
        break;
    case 7:
        if (u8(rdram, kSelectionLow) & 0x40) {
            o = PM_CALL(80122E70, rec);
        } else if (s16(rdram, st::kEntrantCount) != 2) {
            o = PM_CALL(801232E4, rec);
        } else {
            put32(rdram, kProgress, 0);
            o = s16(rdram, s32(rdram, st::kMatchResult) == 1 ? st::kPairFirst : st::kPairSecond);
        }
        break;
    default:
        break;
    }
    if (s32(rdram, kProgress) != 0) {
        close_step(rdram, ctx);
        return;
    }
    outcome(rdram, ctx, m, o);
}

// Mode 7 without a sequencer, entered with v0 = the value that picks the
// first slot and v1 = 0x80170000 (the result word at v1 + 0x6638).
GAME_FUNC_IN(ovl_c, 801239D8, 0x88) {
    put32(rdram, kProgress, 0);
    const bool first = U32(ctx->r2) == u32(rdram, U32(ctx->r3) + 0x6638);
    outcome(rdram, ctx, 7, s16(rdram, first ? st::kPairFirst : st::kPairSecond));
}

// Step 3 from its mode test: v1 = the mode, s0 = the outcome.
GAME_FUNC_IN(ovl_c, 80123A60, 0x1B0) { outcome(rdram, ctx, U32(ctx->r3), int32_t(U32(ctx->r16))); }

// The mode-7 counter loop and the rest: s0 = the address of the contender
// selection word.
GAME_FUNC_IN(ovl_c, 80123C10, 0x270) {
    if (U32(ctx->r16) != kSelectionWord) {
        static bool reported = false;
        report_once(reported, "resumed its contender counter with another word; the selection word is used",
                    int32_t(U32(ctx->r16)));
    }
    ladder_counter(rdram, ctx);
    mode7_rest(rdram, ctx);
}

// The end of mode 1's next pairing: v0 = the second entrant's slot.
GAME_FUNC_IN(ovl_c, 80123E80, 0x48) {
    put16(rdram, st::kPairSecond, uint16_t(U32(ctx->r2)));
    PM_CALL(80146208);
    if (!(u16(rdram, st::kGameState) & 0x1000)) PM_CALL(800F9810, 0);
    finish_step(rdram, ctx);
}
