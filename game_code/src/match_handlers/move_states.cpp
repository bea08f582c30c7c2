// Move state handlers of the match overlay: each selects its move entry,
// starts its motions, walks the attacker into place with the approach
// routines, tests once per frame for the hit while its hit phase lasts, and
// ends in the follow-up state of its motion, or in state 51 after a hit.
// Also the lock-and-choice handler that holds a grappling wrestler until it
// picks its move.
#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800F9494);
GAME_DECL(800FA2D8);
GAME_DECL(800FA338);
GAME_DECL(800FB3D4);
GAME_DECL(800FB8A8);
GAME_DECL(800FB90C);
GAME_DECL(80124F14);
GAME_DECL(801256C4);
GAME_DECL(801309F4);
GAME_DECL(80130968);
GAME_DECL(80133D2C);
GAME_DECL(80134AA0);
GAME_DECL(8013EAF8);
GAME_DECL(80141490);
GAME_DECL(801414A0);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(80148610);
GAME_DECL(80148884);
GAME_DECL(801489AC);
GAME_DECL(80148BD4);
GAME_DECL(80149894);
GAME_DECL(8014A0B0);
GAME_DECL(8014A3DC);
GAME_DECL(8014A600);
GAME_DECL(8014A740);
GAME_DECL(8014A9FC);
GAME_DECL(80151148);
GAME_DECL(801509CC);

namespace {

constexpr uint32_t kFlagMasks = 0x801543BC; // u32 per wrestler, its bit of the match flag word
constexpr uint32_t kBase30 = 0x80153C30, kBase40 = 0x80153C40;
// Rebuilds a table address from its low half: 0x8398 becomes 0x80158398. The strike limits stored
// there are doubles.
constexpr uint32_t limit(uint32_t low) { return 0x80150000u + low; }
constexpr uint32_t kPlan = 0x6B, kHitSlot = 0x304, kLockFrames = 0x2E, kVariant = 0x88, kLockBits = 0x76;
constexpr uint32_t kActiveEnd = 0x2D6;

struct Move : StateHandler {
    uint32_t opp;
    int32_t index;

    Move(uint8_t* rd, zarnet_context* c)
        : StateHandler(rd, c), opp(u32(rd, block + Block::kOpponent)), index(s32(rd, block + Block::kIndex)) {}

    // Returns the entire flag halfword, so callers mask the bits they need and can write a
    // modified copy back.
    uint16_t zone() const { return u16(rdram, r + W::kFlagsA); }
    void select(int32_t e) const { select_entry(rdram, ctx, r, index, e); }
    void select_common(int32_t e) const {
        args(ctx, r, uint32_t(e));
        GAME_CALL(800FA2D8);
    }
    int32_t own(int32_t k) const { return move_motion(rdram, ctx, r, k); }
    // The motion number is looked up through the record, so a handler that changes its entry does
    // the select first.
    void start_own(int32_t k, int32_t mode) const { motion(own(k), mode); }
    void prepare_glide() const {
        args(ctx, r, 0, 0);
        GAME_CALL(80145840);
    }
    bool glide_done() const {
        args(ctx, r, 0);
        GAME_CALL(80146C28);
        return U32(ctx->r2) != 0;
    }
    void count_move() const {
        args(ctx, r, 0);
        GAME_CALL(800FA338);
    }
    // Clears this wrestler's bit in the match flag word and leaves the others' bits alone. The hit
    // tests call it every frame before they look for a hit.
    void clear_flag_bit() const {
        put32(rdram, kFlagWord, u32(rdram, kFlagWord) & ~u32(rdram, kFlagMasks + 4 * uint32_t(index)));
    }
    // The hit phase: on a hit the phase advances.
    void hit_phase() const {
        clear_flag_bit();
        args(ctx, r, opp);
        GAME_CALL(8014A3DC);
        // Only a result of exactly 1 counts as a hit. The advanced sub-state is also the record of
        // that hit, since finish compares against it.
        if (U32(ctx->r2) == 1) {
            count_move();
            next();
        }
    }
    void approach(bool plan) const {
        args(ctx, r, opp, plan ? 1 : 0);
        GAME_CALL(8014A0B0);
    }
    void hold_point() const {
        args(ctx, r, 1, 0x400);
        GAME_CALL(80134AA0);
    }
    void place(uint32_t sides) const {
        args(ctx, r, game_code::float_to_bits(4.0f), sides, 0xFFFFE);
        GAME_CALL(8013EAF8);
    }
    void strike(uint32_t da, uint32_t db) const;
    void no_hit_end() const;
    void finish(int32_t hit_phase) const;
    // The hit phase `hit` (while it lasts) and the phase after it, which
    // runs in the same frame: the strike step, the approach, the end.
    void hit_then_strike(int32_t hit, uint32_t da, uint32_t db, bool hold = false) const {
        // The sub-state is read again after the hit test. With hit = 2, a hit makes it 3, and
        // finish(2) in the same frame already sees a move that connected.
        if (sub() == hit) hit_phase();
        strike(da, db);
        approach(true);
        if (hold) hold_point();
        finish(hit);
    }
};

// Keeps contact after the active frames with a margin that shrinks with the
// frames left. A motion whose active frames reach its last frame has no
// span to shrink over: the margin is then Db alone.
void Move::strike(uint32_t da, uint32_t db) const {
    const uint8_t last = u8(rdram, r + W::kLastActive);
    if (!(s16(rdram, r + W::kFrame) > last)) return;
    // With 40 frames, a last active frame of 10 and a countdown of 15, the span is 30 and q is
    // 0.5, so the margin is half of Da plus Db. It settles at Db when the countdown reaches zero.
    const int32_t span = int32_t(u8(rdram, r + W::kFrameCount)) - int32_t(last);
    const float q = span == 0 ? 0.0f : float(countdown()) / float(span);
    // The sum is formed in double and narrowed once at the call; doing it in float could round
    // differently.
    const double f = f64(rdram, limit(da)) * double(q) + f64(rdram, limit(db));
    contact_placement(rdram, ctx, r, float(f));
    args(ctx, r);
    GAME_CALL(80141490);
    if (U32(ctx->r2) != 0) or16(rdram, r + W::kFlagsC, 0x6000);
}

// The end of a move that hit nobody: the meter byte of the entry, the
// common entry 35 where the motion asks for it, then the follow-up state.
void Move::no_hit_end() const {
    // The byte is signed and is widened with its sign: 0xFE is passed on as -2, not 254.
    args(ctx, r, uint32_t(int32_t(s8(rdram, u32(rdram, r + W::kEntry) + 0x18))));
    GAME_CALL(80130968);
    args(ctx, r);
    GAME_CALL(801414A0);
    if (U32(ctx->r2) != 0) {
        select_common(35);
        move_effect(rdram, ctx, r, r, r);
    }
    args(ctx, r);
    GAME_CALL(800FB3D4);
}

// Does nothing until the motion has run out. A sub-state still equal to the hit phase then means
// that no hit advanced it; any other value counts as a hit. It must therefore run after the
// frame's hit test.
void Move::finish(int32_t hit_phase) const {
    if (countdown() > 0) return;
    end_motion(rdram, ctx, r);
    if (sub() == hit_phase) {
        no_hit_end();
    } else {
        state(51);
    }
}

uint32_t param_word(const uint8_t* rdram, uint32_t r, uint32_t o) { return u32(rdram, param_row(rdram, r) + o); }

} // namespace

// A move along a glide, with the pad's own variant (parameter bit 0x1000).
GAME_FUNC(ovl_d, 8014B37C, 0x2F4) {
    const Move h(rdram, ctx);
    // The parameter bit is read every frame and splits the handler in two. With it, sub-states 2
    // to 4 wait out the first motion, select entry 268 and test for a hit; without it, the glide
    // leads to motion 7456 and sub-state 5, with no hit test.
    const bool own_variant = (param_word(rdram, h.r, Param::kPermissions) & 0x1000) != 0;
    switch (h.sub()) {
    case 0:
        h.motion(own_variant ? 7455 : motion_of_kind(rdram, ctx, h.block, 0, 0), 2);
        h.prepare_glide();
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (!h.glide_done()) break;
        if (!own_variant) {
            h.motion(7456, 2);
            h.set_sub(5);
        } else {
            h.set_sub(2);
        }
        break;
    case 2:
        if (h.countdown() <= 0) {
            h.select(268);
            h.start_own(0, 1);
            h.set_sub(3);
        }
        break;
    case 3:
    // Both sub-states share one call: 3 is the hit phase and 4 the time after a hit, told apart by
    // the 3 passed in.
    case 4: h.hit_then_strike(3, 0x8398, 0x83A0, true); break;
    case 5: h.ended(75); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 8014B670, 0x2B8) {
    const Move h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.select(s16(rdram, h.r + W::kState) == 124 ? 269 : 270);
        h.start_own(0, 3);
        if (u16(rdram, h.opp + W::kFlagsA) & 0x200) {
            // The opponent's counter grows by a third of the pose frame, rounded down: a pose
            // frame of 20 adds 6.
            put16(rdram, h.opp + W::kPress, uint16_t(s16(rdram, h.opp + W::kPress) + u8(rdram, h.r + W::kPoseFrame) / 3));
        }
        h.prepare_glide();
        if (h.zone() & 0x40) put8(rdram, h.r + W::kHeightClass, 7);
        h.set_sub(1);
        break;
    case 1:
        if (h.glide_done()) h.set_sub(2);
        break;
    case 2:
    case 3: h.hit_then_strike(2, 0x83A8, 0x83B0); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 8014B928, 0x270) {
    const Move h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        int32_t m;
        // Each state has its own entry, and 174 pairs a common entry with a fixed motion number.
        // Any other state returns with the sub-state still 0, so nothing is started. There is no
        // glide here: the hit phase comes next.
        switch (s16(rdram, h.r + W::kState)) {
        case 126: h.select(271), m = h.own(0); break;
        case 127: h.select(272), m = h.own(0); break;
        case 174: h.select_common(87), m = 8257; break;
        default: return;
        }
        h.motion(m, 3);
        h.set_sub(1);
        break;
    }
    case 1:
    case 2: h.hit_then_strike(1, 0x83B8, 0x83C0); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 8014BB98, 0x264) {
    const Move h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        // The entry was already chosen when this state was entered; it is selected again by its
        // own number so that the motion comes from it.
        h.select(s16(rdram, h.r + W::kSelected));
        h.start_own(0, 3);
        h.prepare_glide();
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.glide_done()) h.set_sub(2);
        break;
    case 2:
    case 3: h.hit_then_strike(2, 0x83C8, 0x83D0); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 8014BDFC, 0x254) {
    const Move h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        args(ctx, h.block);
        GAME_CALL(80124F14);
        // Until the call gives a nonzero result the handler stays in sub-state 0, with no entry
        // selected and no motion started, and asks again next frame.
        if (U32(ctx->r2) == 0) break;
        h.select(278);
        h.start_own(0, 1);
        if (h.zone() & 0x40) put8(rdram, h.r + W::kHeightClass, 7);
        h.set_sub(1);
        break;
    case 1:
    case 2: h.hit_then_strike(1, 0x83D8, 0x83E0); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 8014C1B4, 0x398) {
    const Move h(rdram, ctx);
    const bool short_move = u8(rdram, h.r + W::kHeightClass) == 2;
    const uint32_t sides = (u16(rdram, h.r + 0x92) & 1) ? 0xC00 : 0x300;
    switch (h.sub()) {
    case 0: {
        const int16_t e = s16(rdram, h.r + W::kSelected);
        h.select(e);
        h.start_own(0, 1);
        // Entry 267 goes straight to sub-state 4, which has neither a second motion nor a hit
        // test.
        h.set_sub(e == 267 ? 4 : 1);
        break;
    }
    case 1:
        if (h.countdown() <= 0) {
            h.start_own(1, 1);
            h.set_sub(2);
        }
        break;
    case 2:
        // From the pose frame on, bit 0x8 is exchanged for 0x20 before the hit test: flags 0x0C
        // become 0x24.
        if (s16(rdram, h.r + W::kFrame) >= u8(rdram, h.r + W::kPoseFrame)) {
            put16(rdram, h.r + W::kFlagsA, uint16_t((h.zone() & ~0x8) | 0x20));
        }
        h.hit_phase();
        // Unless the height class is 2, the exchange lasts just for the hit test: 0x24 goes back
        // to 0x0C. Moving this above hit_phase would make the test see the old zone.
        if (!short_move) put16(rdram, h.r + W::kFlagsA, uint16_t((h.zone() & ~0x28) | 0x8));
        [[fallthrough]];
    case 3:
        or16(rdram, h.r + W::kFlagsC, 0x40);
        h.hold_point();
        if (short_move) h.strike(0x8518, 0x8520);
        // This starts on the last active frame itself, while strike waits for the frame after it.
        // Bit 0x40 is set above on each frame and taken off again here, so it remains set only up
        // to the last active frame.
        if (s16(rdram, h.r + W::kFrame) >= u8(rdram, h.r + W::kLastActive)) {
            and16(rdram, h.r + W::kFlagsC, uint16_t(~0x40));
            h.place(short_move ? 0 : sides);
        }
        h.finish(2);
        break;
    case 4:
        if (!short_move) h.place(sides);
        h.ended(0x2000);
        break;
    default: break;
    }
}

// ---- the lock and choice -----------------------------------------------------------------------

namespace {

struct Lock : Move {
    using Move::Move;

    uint16_t state_flags() const { return u16(rdram, r + W::kStateFlags); }
    // Bit 0x1 is set at the start and checked when the glide ends, 0x2 asks for the break, and 0x4
    // notes that there was input. The bits stay set across frames until something clears them.
    void set_flags(uint16_t bits) const { or16(rdram, r + W::kStateFlags, bits); }
    void mark(uint8_t bit) const { or8(rdram, r + kLockBits, bit); }
    int16_t variant() const { return s16(rdram, r + kVariant); }
    void begin() const;
    void choose() const;
};

void Lock::begin() const {
    args(ctx, r);
    GAME_CALL(801509CC);
    set_flags(0x1);
    const uint16_t c = u16(rdram, r + W::kFlagsC);
    // With this zone bit there is no glide: the handler goes straight to sub-state 2 with variant
    // 4 or 5.
    if (zone() & 0x10) {
        put16(rdram, r + kVariant, (c & 0x4) ? 4 : 5);
        // Bit 0x1000 shifted down by 11 gives 2. Flags of 0x1000 alone give 7394 + 1 + 2 = 7397,
        // and 0x4 alone gives 7394. The copy in c is needed because the bit is cleared right
        // after.
        motion(7394 + ((c & 0x4) ? 0 : 1) + ((c >> 11) & 2), 3);
        and16(rdram, r + W::kFlagsC, uint16_t(~0x1000));
        set_sub(2);
        return;
    }
    select(s16(rdram, r + W::kSelected));
    // The option bit gives 0 or 1, and a clear entry flag 0x8 adds 2. Option 1 with the flag clear
    // is variant 3 and motion 7379. The variant later picks the heading table and the break
    // motion.
    const int32_t v = (u8(rdram, param_row(rdram, r) + Param::kOptions) & 1) + ((entry_flags(rdram, r) & 0x8) ? 0 : 2);
    put16(rdram, r + kVariant, uint16_t(v));
    motion(7376 + v, 2);
    if (u16(rdram, opp + W::kFlagsA) & 0x200) {
        put16(rdram, opp + W::kPress, uint16_t(s16(rdram, opp + W::kPress) + u8(rdram, r + W::kFrameCount)));
    }
    prepare_glide();
    set_sub(1);
}

// Phase 3: hold while a grab button is held (at most 150 frames), then the
// move by the chooser, or the break.
void Lock::choose() const {
    mark(0x2);
    or16(rdram, r + W::kFlagsA, 0x84);
    or16(rdram, r + W::kFlagsC, 0x100);
    GAME_CALL(800FB8A8);
    if (U32(ctx->r2) != 0) set_flags(0x2);
    const uint32_t frames = r + kLockFrames;
    if (!(state_flags() & 0x2)) {
        if ((state_flags() & 0x4) && s16(rdram, frames) < 150) {
            // Both bits are dropped so that the return from sub-state 6 starts clean. A press of
            // 0x10 during sub-state 6 sets 0x2 again and causes the break once sub-state 3
            // resumes.
            and16(rdram, r + W::kStateFlags, uint16_t(~0x6));
            select(233);
            start_own(0, 1);
            args(ctx, r, 5);
            GAME_CALL(801309F4);
            and16(rdram, r + W::kFlagsD, uint16_t(~0x80));
            args(ctx, block);
            GAME_CALL(800FB90C);
            set_sub(6);
            return;
        }
        // Either call may take over by returning nonzero. The choice then ends for this frame,
        // before the hold counter is touched.
        if ((u16(rdram, block + Block::kPressed) & 0x28) && !(u8(rdram, r + W::kControl) & 0x8)) {
            args(ctx, block);
            GAME_CALL(80148BD4);
            if (U32(ctx->r2) != 0) return;
            args(ctx, r);
            GAME_CALL(801489AC);
            if (U32(ctx->r2) != 0) return;
        }
        if (u16(rdram, block + Block::kHeld) & 0xC004) {
            // A stored 149 becomes 150 and falls through to the choice even with the button still
            // held; letting go falls through at once. Sub-state 6 advances the same counter, so
            // its frames use up the 150 as well.
            const int16_t n = int16_t(s16(rdram, frames) + 1);
            put16(rdram, frames, uint16_t(n));
            if (n < 150) return;
        }
    }
    // The opponent's zone is read before the call, and the three checks below use this one value.
    // Any of them that holds leads to the break in this same frame.
    const uint16_t theirs = u16(rdram, opp + W::kFlagsA);
    args(ctx, r);
    GAME_CALL(80148610);
    if (U32(ctx->r2) == 0 && (theirs & 0x8)) set_flags(0x2);
    if ((u16(rdram, r + W::kFlags68) & 0x1) && (theirs & 0x8)) set_flags(0x2);
    if ((u32(rdram, kRuleWord) & 0x404) && (theirs & 0x30) && (u8(rdram, r + W::kControl) & 0x8)) set_flags(0x2);
    if (!(state_flags() & 0x2)) {
        args(ctx, r, opp);
        GAME_CALL(8014A9FC);
        const int32_t v = int32_t(U32(ctx->r2));
        // With no move found, the handler stays in sub-state 3 with 0x2 set, and the break motion
        // starts on the next frame.
        if (v == 0) return set_flags(0x2);
        select(v);
        // The chosen entry decides which state carries out the move: 263, for instance, leads to
        // state 131. The reaching move below treats some of these states differently, so the
        // numbers must agree.
        switch (v) {
        case 256: case 257: state(130); break;
        case 261: case 262: state(132); break;
        case 263: case 264: state(131); break;
        case 279: state(133); break;
        case 280: state(134); break;
        default: break;
        }
        return;
    }
    static constexpr int32_t kBreaks[6] = {7382, 7382, 7381, 7381, 7399, 7398};
    // Variants 0 and 1 break with 7382, 2 and 3 with 7381, 4 with 7399 and 5 with 7398. A variant
    // outside the table starts no motion, but sub-state 4 still follows.
    const int16_t k = variant();
    if (k >= 0 && k < 6) motion(kBreaks[k], 1);
    set_sub(4);
}

} // namespace

GAME_FUNC(ovl_d, 8014ACEC, 0x690) {
    const Lock h(rdram, ctx);
    args(ctx, h.r);
    GAME_CALL(80148884);
    const int16_t phase = h.sub();
    if ((phase >= 1 && phase <= 3) || phase == 6) {
        if (u16(rdram, h.block + Block::kPressed) & 0x10) h.set_flags(0x2);
    }
    if (phase >= 1 && phase <= 3 && s32(rdram, h.block + Block::kInput) != 0) h.set_flags(0x4);
    switch (phase) {
    case 0:
        h.begin();
        // begin picks sub-state 1 or 2 itself. Only the glide case may fall through; the other
        // waits for the next frame.
        if (h.sub() != 1) break;
        [[fallthrough]];
    case 1:
        // Nothing in this handler clears bit 0x1, so sub-state 5 is reached only if it was taken
        // away during the glide.
        if (h.glide_done()) h.set_sub((h.state_flags() & 0x1) ? 2 : 5);
        break;
    case 2: {
        h.mark(0x1);
        if (h.countdown() > 0) break;
        const int16_t v = h.variant();
        const int32_t code = s16(rdram, h.r + W::kSavedSector);
        // The two tables lie 16 bytes apart, room for four headings, so the saved sector has to be
        // 0 to 3.
        if (v == 0 || v == 1) put32(rdram, h.r + W::kFacing, u32(rdram, kBase30 + 4 * uint32_t(code)));
        else if (v >= 2 && v <= 5) put32(rdram, h.r + W::kFacing, u32(rdram, kBase40 + 4 * uint32_t(code)));
        h.motion(7387, 1);
        put16(rdram, h.r + kLockFrames, 0);
        or16(rdram, h.r + W::kFlagsA, 0x1);
        h.set_sub(3);
        break;
    }
    case 3: h.choose(); break;
    case 4:
        h.mark(0x4);
        // The two bits are renewed only while the frame is below the active end; the rest of the
        // break motion plays without this renewal.
        if (s16(rdram, h.r + W::kFrame) < u8(rdram, h.r + kActiveEnd)) or16(rdram, h.r + W::kFlagsA, 0x84);
        h.ended(0);
        break;
    case 5: h.ended(74); break;
    case 6: {
        h.mark(0x8);
        or16(rdram, h.r + W::kFlagsA, 0x84);
        const int16_t n = int16_t(s16(rdram, h.r + kLockFrames) + 1);
        put16(rdram, h.r + kLockFrames, uint16_t(n));
        args(ctx, h.r, 0, 1, uint32_t(int32_t(n)));
        GAME_CALL(80151148);
        if (h.countdown() <= 0) {
            // Puts back the bit that choose cleared on the way into sub-state 6. The hold counter
            // is not reset, so sub-state 3 carries on from the frames already used.
            or16(rdram, h.r + W::kFlagsD, 0x80);
            move_effect(rdram, ctx, h.r, h.r, h.opp);
            h.motion(7387, 1);
            h.set_sub(3);
        }
        break;
    }
    default: break;
    }
}

// ---- the approach move with its own hit phase ------------------------------------------------------

namespace {

struct Reach : Move {
    using Move::Move;

    uint8_t plan() const { return u8(rdram, r + kPlan); }
    // Bits are only ever added here. 0x8 records a hit, 0x4 that the one hit was free, and 0x20
    // that a pair was interrupted; 0x1, 0x2 and 0x10 are read but not set by these methods.
    void set_plan(uint8_t bits) const { or8(rdram, r + kPlan, bits); }
    void hit_test() const;
    void after() const;
    void paired_end(uint32_t h) const;
};

void Reach::hit_test() const {
    clear_flag_bit();
    if (!(plan() & 0x2)) {
        const int16_t st = s16(rdram, r + W::kState);
        const int32_t code = (st == 133 || st == 134) ? 15 : 13;
        args(ctx, r, uint32_t(code));
        GAME_CALL(80133D2C);
        const int32_t s = int32_t(U32(ctx->r2));
        put32(rdram, r + kHitSlot, uint32_t(s));
        if (s == -1) return;
        // For code 13 a nonzero answer rejects the find. The slot is stored by then but 0x8 is not
        // set, so the move still counts as a miss and the test repeats next frame.
        if (code == 13) {
            args(ctx, record_of(s), r);
            GAME_CALL(8014A600);
            if (U32(ctx->r2) != 0) return;
        }
        set_plan(0x8);
        args(ctx, r, record_of(s));
        GAME_CALL(8014A740);
        next();
        return;
    }
    const bool bracket = (u8(rdram, opp + W::kFlags72) & 0x3) != 0;
    const uint32_t partner = record_of(s32(rdram, opp + W::kOpponent));
    // For the length of the search, the opponent and its partner both carry 0x200. It has to come
    // off again before the flags of the one found are examined below.
    if (bracket) {
        or16(rdram, opp + W::kFlagsA, 0x200);
        or16(rdram, partner + W::kFlagsA, 0x200);
    }
    args(ctx, r, 14);
    GAME_CALL(80133D2C);
    const int32_t s = int32_t(U32(ctx->r2));
    if (bracket) {
        and16(rdram, opp + W::kFlagsA, uint16_t(~0x200));
        and16(rdram, partner + W::kFlagsA, uint16_t(~0x200));
    }
    put32(rdram, r + kHitSlot, uint32_t(s));
    if (s == -1) return;
    set_plan(0x8);
    const uint32_t t = record_of(s);
    if (!(u16(rdram, t + W::kFlagsA) & 0x200) && !(u8(rdram, t + W::kFlags72) & 0x3)) {
        set_plan(0x4);
        args(ctx, r, t);
        GAME_CALL(8014A740);
    } else {
        // Progress marks belong to one record of a pair. For the first group that is the record
        // hit; for the second it is that record's opponent, hence the extra lookup.
        switch (s16(rdram, t + W::kState)) {
        case 71: case 75: case 77: case 96:
            or16(rdram, t + W::kProgress, 0x10);
            set_plan(0x20);
            break;
        case 72: case 76: case 78: case 97:
            or16(rdram, record_of(s32(rdram, t + W::kOpponent)) + W::kProgress, 0x10);
            set_plan(0x20);
            break;
        default: put16(rdram, t + W::kPhase, uint16_t(s16(rdram, t + W::kPhase) + 30)); break;
        }
    }
    next();
}

// The end of a move of plan bit 0x2 that hit: the hit wrestler held down, a
// paired carry, or the hit wrestler sent to state 108.
void Reach::paired_end(uint32_t h) const {
    const uint32_t flags = entry_flags(rdram, r);
    if ((plan() & 0x10) && !(plan() & 0x4)) {
        set_state(rdram, ctx, h, 52);
        // The sub-state and opponent are written after the state change, so that these values are
        // the ones left in the record.
        put16(rdram, h + W::kSubState, 7);
        put32(rdram, h + W::kOpponent, uint32_t(index));
    }
    if ((flags & 0x200) && !(plan() & 0x20)) {
        put32(rdram, h + W::kHolder, uint32_t(index));
        if (s16(rdram, h + W::kIndex) != s32(rdram, r + W::kPartner)) put32(rdram, h + W::kOpponent, uint32_t(index));
        int32_t d = angle_difference(rdram, ctx, s32(rdram, r + 0xA0), s32(rdram, opp + W::kFacing));
        if (d < 0) d = -d;
        const int32_t hit_slot = s32(rdram, r + kHitSlot), target = s32(rdram, block + Block::kOpponentIndex);
        // The carry needs several things at once: the one hit is the block's own target, plan bit
        // 0x1 and the target's C flag are clear, and the angle is within 683 to 1365. A difference
        // of -1024 is made positive and passes; 600 does not and leads to state 108.
        if (!(plan() & 0x1) && hit_slot == target && !(u16(rdram, opp + W::kFlagsC) & 0x1) && d >= 683 && d <= 1365) {
            start_own(1, 1);
            or16(rdram, r + W::kFlagsA, 0x1);
            or16(rdram, r + W::kFlagsB, 0x6);
            or16(rdram, opp + W::kFlagsA, 0x1);
            or16(rdram, opp + W::kFlagsB, 0x2);
            put32(rdram, r + W::kHeld1, uint32_t(target));
            count_move();
            for (auto [w, s] : {std::pair{r, 71}, {opp, 72}}) {
                args(ctx, w, uint32_t(s));
                GAME_CALL(800F8EE0);
                // Both records enter their paired states at sub-state 3, written after the call
                // for each, so the two start in step.
                put16(rdram, w + W::kSubState, 3);
            }
        } else {
            set_state(rdram, ctx, h, 108);
            start_own(4, 1);
            set_sub(4);
        }
        return;
    }
    // Sub-state 6 ends with common entry 36 and its effect, while sub-state 5 ends the way a miss
    // does.
    if (!(u16(rdram, h + W::kFlagsC) & 0x1) && (flags & 0x10)) {
        start_own(2, 1);
        set_sub(6);
    } else {
        start_own(3, 1);
        set_sub(5);
    }
}

void Reach::after() const {
    strike(0x85B8, 0x85C0);
    approach(false);
    if (countdown() > 0) return;
    const int16_t st = s16(rdram, r + W::kState);
    // These two states set the height directly when the motion runs out: 90 if any of the zone
    // bits 0x58 is set, otherwise 0. This comes before the branches so that each outcome starts
    // from it.
    if (st == 131 || st == 134) putf(rdram, r + W::kPosY, (zone() & 0x58) ? 90.0f : 0.0f);
    if (!(plan() & 0x2)) {
        end_motion(rdram, ctx, r);
        if (!(plan() & 0x8)) {
            no_hit_end();
        } else {
            count_move();
            state(51);
        }
        return;
    }
    // A carrying move that hit nobody still plays motion 3, and sub-state 5 closes it with
    // no_hit_end. Past this check 0x8 is set, so the stored slot is a real one.
    if (!(plan() & 0x8)) {
        start_own(3, 1);
        set_sub(5);
        return;
    }
    paired_end(record_of(s32(rdram, r + kHitSlot)));
}

} // namespace

// A move that first turns toward its planned heading, then reaches for the
// opponent; plan bit 0x2 makes it a move that carries the one it hits.
GAME_FUNC(ovl_d, 8014C54C, 0x66C) {
    const Reach h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x4);
    switch (h.sub()) {
    case 0:
        h.start_own(0, 1);
        args(ctx, h.r, h.opp);
        // The move's own motion is current only for this call and is replaced by 7386 straight
        // after. It starts again in mode 3 once the turn is complete.
        GAME_CALL(80149894);
        h.motion(7386, 1);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        args(ctx, h.r, u32(rdram, h.r + 0xA0), 136, 0);
        GAME_CALL(800F9494);
        if (U32(ctx->r2) != 0) {
            h.start_own(0, 3);
            h.set_sub(2);
        }
        break;
    case 2:
        h.hit_test();
        // Runs in the same frame as the test, so a hit on the motion's last frame is already in
        // the plan bits when the outcome is decided.
        h.after();
        break;
    case 3: h.after(); break;
    case 4:
    case 5:
    case 6: {
        // One pair of strike limits for each of the sub-states 4 to 6, indexed by p - 4: sub-state
        // 5 uses 0x85D8 and 0x85E0. A further sub-state in this group needs its own row.
        static constexpr uint32_t kLimits[3][2] = {{0x85C8, 0x85D0}, {0x85D8, 0x85E0}, {0x85E8, 0x85F0}};
        const int16_t p = h.sub();
        h.strike(kLimits[p - 4][0], kLimits[p - 4][1]);
        h.place(0);
        if (p == 4) {
            h.ended(0x80);
        } else if (h.countdown() <= 0) {
            if (p == 5) {
                end_motion(rdram, ctx, h.r);
                h.no_hit_end();
            } else {
                h.select_common(36);
                move_effect(rdram, ctx, h.r, h.opp, h.r);
                end_motion(rdram, ctx, h.r);
                args(ctx, h.r);
                GAME_CALL(800FB3D4);
            }
        }
        break;
    }
    default: break;
    }
}
