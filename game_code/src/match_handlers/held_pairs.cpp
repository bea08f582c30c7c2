// Further paired handlers of the match overlay: the grab and swing of a
// wrestler taken from behind with its move choice by position, the reacting
// side of a held move with its press test, a companion move, and the held
// side of a hold with its struggle and the push of both toward the ropes.
#include <cmath>

#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800EF698);
GAME_DECL(800F9074);
GAME_DECL(800F90F0);
GAME_DECL(800F92F8);
GAME_DECL(800F9494);
GAME_DECL(800FA338);
GAME_DECL(800FB3D4);
GAME_DECL(800FB8A8);
GAME_DECL(80125B08);
GAME_DECL(8013070C);
GAME_DECL(80130968);
GAME_DECL(8013EB40);
GAME_DECL(8013EBB4);
GAME_DECL(8013EC30);
GAME_DECL(8013EC74);
GAME_DECL(8013F4A0);
GAME_DECL(8013FB14);
GAME_DECL(80140CF8);
GAME_DECL(8014158C);
GAME_DECL(801408D8);
GAME_DECL(801400F8);
GAME_DECL(80144214);
GAME_DECL(8014426C);
GAME_DECL(801437E0);
GAME_DECL(801476EC);
GAME_DECL(801477A8);
GAME_DECL(80148360);
GAME_DECL_IN(80144020, ovl_d);

namespace {

// Filled by planar_offset when sub-state 3 of 80146CB0 goes on to the swing. swing() then reads
// the length and turns the heading, so a stale record would place the wrestler wrongly.
constexpr uint32_t kSwingRecords = 0x8016BEC0; // 16 bytes per wrestler: offset, length +4, heading +0xC
constexpr uint32_t kStruggleFrames = 0x8016BF00; // s32 per wrestler
constexpr uint32_t kPadHeadings = 0x80153C6C;  // s32 by 8-way pad code
constexpr uint32_t kGrabEntries = 0x801544F0;  // s16 by position
constexpr uint32_t kPushHold = 0x80157EB0, kPushOther = 0x80157EB8, kPushBoost = 0x80157EC0; // doubles
constexpr uint32_t kWordA4 = W::kWordA4;

// The base takes the block from register a0, so build this before any game call overwrites the
// register. Both record addresses are then copies for the rest of the handler.
struct Paired : StateHandler {
    uint32_t o;

    Paired(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), o(u32(rd, block + Block::kOpponent)) {}

    uint16_t held() const { return u16(rdram, block + Block::kHeld); }
    uint16_t pressed() const { return u16(rdram, block + Block::kPressed); }
    // Takes a record address because the two sides talk through these words: one handler marks
    // bits, the partner's handler tests them on a later step.
    uint16_t progress(uint32_t w) const { return u16(rdram, w + W::kProgress); }
    void mark(uint32_t w, uint16_t bits) const { or16(rdram, w + W::kProgress, bits); }
    uint32_t keep(uint32_t sides = 0) const {
        args(ctx, r, o, 0, sides);
        GAME_CALL(8013EC74);
        return U32(ctx->r2);
    }
    // The pair placement with a follow limit and two stack words.
    void follow(float step, uint32_t sides, uint32_t points) const {
        // Under the MIPS calling convention the first 16 bytes of the frame belong to a0 to a3, so
        // 16 and 20 are the fifth and sixth arguments. The float travels as its bits in a3.
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), sides);
        put32(rdram, frame.at(20), points);
        args(ctx, r, o, 0, game_code::float_to_bits(step));
        GAME_CALL(8013EBB4);
    }
    uint32_t carry(float step) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), 0xFFFFE);
        args(ctx, r, o, 0, game_code::float_to_bits(step));
        GAME_CALL(8013EB40);
        return U32(ctx->r2);
    }
    void restart_motion() const {
        args(ctx, r, uint32_t(int32_t(s16(rdram, r + W::kMotion))), 1);
        GAME_CALL(80140CF8);
    }
    // Paired motions are numbered side by side: with the other on 7725 this starts 7726. The other
    // side must therefore have started its motion first.
    void after_other(int32_t mode) const { motion(s16(rdram, o + W::kMotion) + 1, mode); }
    int32_t own(int32_t k) const { return move_motion(rdram, ctx, r, k); }
    uint32_t entry_word() const { return entry_flags(rdram, r); }
    bool shared_tag() const { return (u8(rdram, r + W::kControl) & u8(rdram, o + W::kControl) & 0x8) != 0; }
};

} // namespace

// ---- the reacting side of a held move --------------------------------------------------------

// The press that marks the hold (and, by rule row 0, its strength).
GAME_FUNC(ovl_d, 801477A8, 0x88) {
    const uint32_t r = U32(ctx->r4), o = U32(ctx->r5);
    const uint16_t pressed = uint16_t(U32(ctx->r6));
    const bool mine = (u8(rdram, r + W::kMeterFlags) & 0x4) != 0, theirs = (u8(rdram, o + W::kMeterFlags) & 0x4) != 0;
    // The press is refused when the other has meter bit 0x4 and this wrestler lacks it; with both
    // or neither set it may count. Panel bit 0x4 lets one press through per hold. The mask 0xC030
    // takes A, B, L and R.
    if (!(mine || !theirs) || (u8(rdram, r + W::kControl) & 1) || (u8(rdram, o + W::kPanel) & 0x4) || !(pressed & 0xC030)) {
        return;
    }
    // Set before the rule is tested, so a press that fails the rule is still used up. Bit 0x08,
    // set on success, makes 801476EC give this wrestler the next move entry.
    or8(rdram, o + W::kPanel, 0x04);
    if (rule_applies(rdram, ctx, r, 0, 0)) or8(rdram, o + W::kPanel, 0x08);
}

// Driven by the progress word of the grabber, whose handler is 80146CB0. Mark 0x1 leads to the
// held move, 0x2 to the reversal and 0x4 to the swing; sub-state 5 finishes the last two.
GAME_FUNC(ovl_d, 80147414, 0x394) {
    const Paired h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x201);
    switch (h.sub()) {
    case 0:
        args(ctx, h.r);
        GAME_CALL(8014158C);
        h.set_sub(1);
        // Falls through so that a press on the very first frame is tested too.
        [[fallthrough]];
    case 1: {
        args(ctx, h.r, h.o, h.pressed());
        GAME_CALL(801477A8);
        const uint16_t theirs = h.progress(h.o);
        // Tested in this order, so 0x1 wins over 0x2 and 0x2 over 0x4 if several are set.
        if (theirs & 0x1) {
            h.motion(h.own(1), 6);
            h.set_sub(2);
        } else if (theirs & 0x2) {
            h.motion(h.own(0), 6);
            pair_set(rdram, ctx, h.r, 73, h.o, 74);
            // Both sub-states are written after pair_set, so 5 and 2 stand whatever the state
            // change leaves there.
            h.set_sub(5);
            put16(rdram, h.o + W::kSubState, 2);
            args(ctx, h.r, 1);
            GAME_CALL(800FA338);
        } else if (theirs & 0x4) {
            h.after_other(6);
            h.set_sub(3);
        }
        break;
    }
    case 2:
        h.follow(4.0f, 0, 0xFFFFE);
        h.ended(0x1A00);
        break;
    case 3:
        h.carry(4.0f);
        if (h.countdown() <= 0) {
            h.after_other(0);
            h.set_sub(4);
        }
        break;
    case 4:
        args(ctx, h.r, h.pressed(), u32(rdram, h.block + Block::kInput));
        GAME_CALL(8014426C);
        // The grabber reads this mark as progress(o) & 0x10: swing() stops turning at once, and
        // sub-state 7 leaves its loop when its motion ends.
        if (U32(ctx->r2) != 0) h.mark(h.r, 0x10);
        if (h.countdown() <= 0) {
            // The loop repeats until the grabber answers with 0x20. That mark comes together with
            // its closing motion, so after_other then finds the matching one.
            if (!(h.progress(h.o) & 0x20)) {
                h.restart_motion();
            } else {
                h.after_other(1);
                h.set_sub(5);
            }
        }
        h.carry(4.0f);
        break;
    case 5:
        h.keep();
        if (h.countdown() > 0) break;
        end_motion(rdram, ctx, h.r);
        // Mark 0x8 was set by the grabber on letting go of the pad button and leads to state 52.
        // Without it, as after this wrestler's own mark 0x10, the result is state 51. With both
        // set, 0x8 decides.
        if (!(h.progress(h.r) & 0x8)) {
            or16(rdram, h.r + W::kFlagsC, 0x10);
            h.state(51);
        } else {
            h.state(52);
            h.set_sub(1);
        }
        break;
    default: break;
    }
}

// ---- a companion move --------------------------------------------------------------------------

GAME_FUNC(ovl_d, 80147830, 0x2F0) {
    const Paired h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        or8(rdram, h.r + W::kFlags72, 0x05);
        const int32_t group = s8(rdram, h.r + W::kSelectedSlot);
        // The companion table holds one byte per move, in rows of kMoveEntries per group. It is
        // read before select_entry replaces the selected move; a byte of 5 selects entry 297.
        const uint8_t companion =
            u8(rdram, kCompanions + uint32_t(kMoveEntries) * uint32_t(group) + uint32_t(int32_t(s16(rdram, h.r + W::kSelected))));
        select_entry(rdram, ctx, h.r, group, 292 + companion);
        h.motion(h.own(0), 1);
        if (h.entry_word() & 0x8) or8(rdram, h.r + W::kFlags72, 0x20);
        h.set_sub(1);
        break;
    }
    case 1: {
        or8(rdram, h.r + W::kFlags72, (h.entry_word() & 0x8) ? 0x25 : 0x05);
        // Bit 0x100 is refreshed on each call from the input word, so it can fall again.
        // Held::struggle includes it in its mask 0x31F, while the mask 0x21F here leaves it out,
        // so it does not end the move.
        const uint16_t p = h.progress(h.r);
        put16(rdram, h.r + W::kProgress,
              uint16_t(s32(rdram, h.block + Block::kInput) != 0 ? (p | 0x100) : (p & ~0x100)));
        if (!(h.entry_word() & 0x400000)) put32(rdram, h.r + kWordA4, h.keep());
        // With none of the ending marks set yet, a press of R or a yes from 800FB8A8 sets 0x1.
        if ((h.progress(h.r) & 0x21F) == 0) {
            bool take = (h.pressed() & 0x10) != 0;
            if (!take) {
                GAME_CALL(800FB8A8);
                take = U32(ctx->r2) != 0;
            }
            if (take) h.mark(h.r, 0x1);
        }
        // Mark 0x8 overrides 0x10, so the choice of k below gives 4 and not 6, and the motion is
        // played to its end.
        if (h.progress(h.r) & 0x8) and16(rdram, h.r + W::kProgress, uint16_t(~0x10));
        // Mark 0x10 cuts the motion short; the other marks wait until it has run out. If it runs
        // out with no mark, the handler stays in this sub-state.
        if (h.countdown() > 0 && (h.progress(h.r) & 0x18) != 0x10) break;
        if (!(h.progress(h.r) & 0x21F)) break;
        h.mark(h.r, 0x20);
        const uint16_t q = h.progress(h.r);
        // Picks the closing motion by what ended the move: a word of 0x30 gives 6, 0x220 gives 4
        // and 0x21 gives 2. State 71 counts from the motion now playing, other states from the
        // selected move.
        const int32_t k = (q & 0x10) ? 6 : (q & 0x208) ? 4 : 2;
        const int32_t m = s16(rdram, h.r + W::kState) == 71 ? s16(rdram, h.r + W::kMotion) + k : h.own(k);
        h.motion(m, 0);
        h.set_sub(2);
        break;
    }
    case 2:
        // Entry flag 0x400000 suspends the pair placement until the frame number has passed the
        // follow limit; without the flag the placement runs on each call.
        if (!(h.entry_word() & 0x400000) || s16(rdram, h.r + W::kFrame) > u8(rdram, h.r + W::kFollowLimit)) h.keep();
        if (h.countdown() > 0) break;
        end_motion(rdram, ctx, h.r);
        args(ctx, h.r);
        GAME_CALL(800F9074);
        args(ctx, h.r);
        GAME_CALL(8013070C);
        if (int32_t(U32(ctx->r2)) <= 48) {
            args(ctx, h.r, 3);
            GAME_CALL(80130968);
        }
        if (!(h.entry_word() & 0x2) && !(h.progress(h.r) & 0x10)) {
            h.state(51);
        } else {
            args(ctx, h.r);
            GAME_CALL(800FB3D4);
        }
        break;
    default: break;
    }
}

// ---- the grab from behind and the swing -------------------------------------------------------

// The move entry for the grab by position; with +0x6C bit 3 or the other's
// mark 0x10 the other wrestler gets the next entry (v0 = 1).
GAME_FUNC(ovl_d, 801476EC, 0xBC) {
    const uint32_t r = U32(ctx->r4), o = U32(ctx->r5);
    const uint8_t b6c = u8(rdram, r + W::kPanel);
    // The three conditions add byte offsets into a table of eight s16 entries. Panel bits 0x3 with
    // the other's flag 0x400 give 8 + 4 + 2 = 14, the last entry.
    const uint32_t t = kGrabEntries + 8 * uint32_t(b6c & 1) + ((u16(rdram, o + W::kFlagsA) & 0x400) ? 4 : 0) +
                       ((b6c & 0x2) ? 2 : 0);
    const int32_t group = (b6c & 0x10) ? s16(rdram, o + W::kIndex) : s16(rdram, r + W::kIndex);
    select_entry(rdram, ctx, r, group, s16(rdram, t));
    if ((b6c & 0x8) || (u16(rdram, o + W::kProgress) & 0x10)) {
        // Reads back the entry just selected for r, so this has to follow the call above: 40 for r
        // gives 41 for the other. The group is the other's own index even where r borrowed it.
        select_entry(rdram, ctx, o, s16(rdram, o + W::kIndex), s16(rdram, r + W::kSelected) + 1);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}

namespace {

struct Swing : Paired {
    using Paired::Paired;

    uint32_t record() const { return kSwingRecords + 16 * uint32_t(s32(rdram, block + Block::kIndex)); }
    // When set, the approach uses motion 7572, skips 7567 and does not wait in sub-state 3 for the
    // motion to end.
    bool waiting() const { return (u16(rdram, r + W::kFlagsC) & 0x8) != 0; }
    void aim() const;
    void swing() const;
};

// Phase 1: the side of the grab and the path to the point behind (or in
// front of) the opponent.
void Swing::aim() const {
    if (u16(rdram, o + W::kFlagsC) & 0x1) or8(rdram, r + W::kPanel, 0x02);
    Frame frame(ctx, 96);
    const uint32_t ellipse = frame.at(0x18), offset = frame.at(0x38), v = frame.at(0x48), t = frame.at(0x58);
    // The side is judged from the body position or, with flag 0x400, from the point that 801400F8
    // leaves at +0x10 of its result.
    uint32_t p = o + W::kBody;
    if (u16(rdram, o + W::kFlagsA) & 0x400) {
        args(ctx, o, ellipse, 0);
        GAME_CALL(801400F8);
        p = ellipse + 0x10;
    }
    planar_offset(rdram, ctx, r + W::kBody, p, offset);
    ctx->r4 = S32(angle_difference(rdram, ctx, s32(rdram, o + W::kFacing), s32(rdram, offset + 12)));
    GAME_CALL(8013F4A0);
    const int32_t d = int32_t(U32(ctx->r2));
    const bool down = (u16(rdram, o + W::kFlagsC) & 0x1) != 0;
    // The other's flag 0x1 turns the test round: 1000 counts as behind without it and not with it.
    // Exactly 1024 counts as behind in neither case.
    const bool behind = down ? d >= 1025 : d < 1024;
    const uint8_t b6c = u8(rdram, r + W::kPanel);
    put8(rdram, r + W::kPanel, behind ? uint8_t(b6c | 0x1) : uint8_t(b6c & ~0x1));
    float c = 150.0f;
    // The distance lies along the opponent's own z axis. Behind gives -130, or -80 with flag 0x400
    // and no panel bit 0x20; otherwise it is 150. The flag read into `down` flips the sign, so
    // behind then gives 130.
    if (behind) c = (!(b6c & 0x20) && (u16(rdram, o + W::kFlagsA) & 0x400) && !down) ? -80.0f : -130.0f;
    if (down) c = -c;
    putf(rdram, v, 0.0f);
    putf(rdram, v + 4, 0.0f);
    putf(rdram, v + 8, c);
    for (uint32_t i = 0; i < 16; i += 4) put32(rdram, t + i, u32(rdram, o + W::kPosX + i));
    rotate_point(rdram, ctx, o + W::kPosX, v, s32(rdram, o + W::kFacing), t);
    args(ctx, block, t, 0);
    GAME_CALL(801437E0);
}

// Phase 7: the held direction swings both round the opponent's placement.
void Swing::swing() const {
    if (u16(rdram, o + W::kProgress) & 0x10) return;
    Frame frame(ctx, 48);
    const uint32_t v = frame.at(0x18), out = frame.at(0x28);
    args(ctx, held());
    GAME_CALL(80144340);
    const int32_t code = int32_t(U32(ctx->r2));
    bool turned = false;
    if (code != 0) {
        // Code 0 means no direction and is left out above. Differences of 1536 or more in size are
        // ignored, so holding nearly the opposite way does not turn the pair. A difference of 0
        // counts as positive and turns by 14.
        const int32_t e = angle_difference(rdram, ctx, s32(rdram, r + W::kFacing), s32(rdram, kPadHeadings + 4 * uint32_t(code)));
        if ((e < 0 ? -e : e) < 1536) {
            const int32_t s = e >= 0 ? 14 : -14;
            // Both facings and the stored heading turn by the same step, which keeps the
            // wrestlers' angle to each other and to the line between them.
            for (uint32_t at : {r + W::kFacing, o + W::kFacing, record() + 12}) {
                put32(rdram, at, uint32_t(angle_sum(rdram, ctx, s32(rdram, at), s)));
            }
            turned = true;
        }
    }
    putf(rdram, v, 0.0f);
    putf(rdram, v + 4, 0.0f);
    // The position is rebuilt from the opponent's place, the stored length and the heading, so no
    // error builds up in the distance. Height is left alone, as just x and z are copied.
    putf(rdram, v + 8, f32(rdram, record() + 4));
    rotate_point(rdram, ctx, o + W::kPosX, v, s32(rdram, record() + 12), out);
    putf(rdram, r + W::kPosX, f32(rdram, out));
    putf(rdram, r + W::kPosZ, f32(rdram, out + 8));
    // Both drift by the same 2.0 along the new facing. The opponent has to move too, since the
    // next call places this wrestler from the opponent's position and would undo a drift of one
    // side.
    if (turned) {
        polar(rdram, ctx, s32(rdram, r + W::kFacing), 2.0f, v);
        move_xz(rdram, ctx, r, v);
        move_xz(rdram, ctx, o, v);
    }
}

} // namespace

// Sub-states 0 to 3 approach the opponent, 4 and 5 select and hold the move, 6 to 8 run the swing.
// Marks on its own progress word tell the partner's handler 80147414 which way it went.
GAME_FUNC(ovl_d, 80146CB0, 0x764) {
    const Swing h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        int32_t m = 7572;
        if (!h.waiting()) {
            or16(rdram, h.r + W::kFlagsA, 0x1);
            or16(rdram, h.r + W::kFlagsC, 0x100);
            m = motion_of_kind(rdram, ctx, h.block, 0, 0);
        }
        h.motion(m, 3);
        h.next();
        break;
    }
    case 1:
        h.aim();
        h.next();
        [[fallthrough]];
    case 2: {
        or16(rdram, h.r + W::kFlagsA, 0x1);
        if (!h.waiting()) or16(rdram, h.r + W::kFlagsC, 0x100);
        {
            Frame frame(ctx, 24);
            put32(rdram, frame.at(16), 0xFFFFE);
            args(ctx, h.r, h.o, game_code::float_to_bits(4.0f), h.r + 0x24C);
            GAME_CALL(8013EC30);
        }
        args(ctx, h.block, 0, 1);
        GAME_CALL(801437E0);
        // Saved before the next call overwrites v0. The step waits until the two results add up to
        // 2, so a single 1 is not enough.
        const int32_t p = int32_t(U32(ctx->r2));
        args(ctx, h.r, u32(rdram, h.block + Block::kHeading), 341, 0x200);
        GAME_CALL(800F9494);
        if (p + int32_t(U32(ctx->r2)) == 2) {
            if (!h.waiting()) h.motion(7567, 2);
            h.next();
        }
        break;
    }
    case 3:
        if (h.countdown() > 0 && !h.waiting()) break;
        // Without panel bit 0x20 the usual grab follows. With it, pad bit 0x2 decides: released,
        // the two go into states 57 and 58; held, the offset from the opponent is recorded for the
        // swing.
        if (!(u8(rdram, h.r + W::kPanel) & 0x20)) {
            args(ctx, h.r, uint32_t(-1));
            GAME_CALL(800F92F8);
        } else if (!(h.held() & 0x2)) {
            args(ctx, h.r, 57, h.o, 58);
            GAME_CALL(800F90F0);
            put16(rdram, h.r + W::kSubState, 3);
            put16(rdram, h.o + W::kSubState, 1);
        } else {
            planar_offset(rdram, ctx, h.o + W::kPosX, h.r + W::kPosX, h.record());
            args(ctx, h.r, 6);
            GAME_CALL(800F92F8);
        }
        break;
    case 4:
        h.follow(4.0f, 0, 0xFFFFE);
        args(ctx, h.r, h.o);
        GAME_CALL(801476EC);
        if (U32(ctx->r2) == 1) {
            // Mark 0x2 makes the partner's handler put both into the pair 73 and 74, so no step is
            // taken here. Mark 0x1 leads on to the held move.
            h.mark(h.r, 0x2);
            h.motion(move_motion(rdram, ctx, h.o, 1), 2);
        } else {
            h.mark(h.r, 0x1);
            h.motion(h.own(0), 2);
            h.next();
        }
        break;
    case 5:
        h.follow(4.0f, 0, 0xFFFFE);
        h.ended(0x2480);
        break;
    case 6: {
        h.mark(h.r, 0x4);
        const uint8_t b6c = u8(rdram, h.r + W::kPanel);
        // The two panel bits choose among four starts: 7725, 7733, 7741 and 7749. Bits 0x3 give
        // 7741 and none gives 7733, which goes on to 7735 and closes with 7739.
        const int32_t front = (b6c & 0x1) ? 0 : 8;
        h.motion(((b6c & 0x2) ? 7741 : 7725) + front, 0);
        h.carry(4.0f);
        if (h.countdown() <= 0) {
            h.motion(s16(rdram, h.r + W::kMotion) + 2, 0);
            h.next();
        }
        break;
    }
    case 7:
        h.swing();
        if (h.countdown() <= 0) {
            // The release is looked at when the motion ends, so a round under way is finished.
            // Either this mark or the partner's own 0x10 then ends the loop.
            if (!(h.held() & 0x2)) h.mark(h.o, 0x8);
            if ((h.progress(h.o) & 0x18) == 0) {
                h.restart_motion();
            } else {
                h.mark(h.r, 0x20);
                h.motion(s16(rdram, h.r + W::kMotion) + 4, 1);
                h.next();
            }
        }
        put32(rdram, h.r + kWordA4, h.carry(1.0f));
        break;
    case 8:
        h.keep();
        h.ended(0);
        break;
    default: break;
    }
}

// ---- the held side of a hold ---------------------------------------------------------------------

namespace {

struct Held : Paired {
    using Paired::Paired;

    // The hold is the move of the other wrestler, so its entry flags are read from o and not from
    // r.
    uint32_t e() const { return entry_flags(rdram, o); }
    uint32_t frames_at() const { return kStruggleFrames + 4 * uint32_t(int32_t(s16(rdram, r + W::kIndex))); }
    bool ruled() const { return (u32(rdram, kRuleWord) & 0x100) || (u16(rdram, r + W::kFlagsA) & 0x8); }
    void mark72() const { or8(rdram, r + W::kFlags72, (e() & 0x8) ? 0x26 : 0x06); }
    // The wrestler's factor by the hold's kind byte.
    float factor() const {
        // The kind is a signed byte of the hold's entry and indexes a row of floats: kind 3 reads
        // the factor at +12.
        const int32_t k = s8(rdram, u32(rdram, o + W::kEntry) + 0x0C);
        return f32(rdram, r + W::kFactors + 4 * uint32_t(k));
    }
    void struggle() const;
};

// Runs once per call of sub-state 1: the press count first, then the rules that may end the hold,
// the periodic effect and last the push. Endings are marked on the other's progress word, and
// those marks block further ones.
void Held::struggle() const {
    mark72();
    args(ctx, r, pressed());
    GAME_CALL(80144214);
    const uint32_t count = r + W::kPress;
    // A count below zero means the struggle has succeeded. If the input word is set the count goes
    // back to 0 and the hold lasts; otherwise 0x2 is marked on the holder, unless an ending is
    // already marked.
    if (s16(rdram, count) < 0) {
        if (s32(rdram, block + Block::kInput) != 0) {
            put16(rdram, count, 0);
            if (ruled()) or8(rdram, r + W::kFlags72, 0x08);
        } else if (!(progress(o) & 0x21F)) {
            mark(o, 0x2);
        }
    }
    const uint32_t rules = u32(rdram, kRuleWord);
    if (s16(rdram, count) < 5 && !(progress(o) & 0x31F)) {
        if ((rules & 0x10) && (e() & 0x80) && shared_tag() && ruled()) {
            if ((u32(rdram, param_row(rdram, o) + Param::kOptions) & 0x4) && (u8(rdram, o + W::kMeterFlags) & 0x4) &&
                chance(rdram, ctx, 250)) {
                or8(rdram, r + W::kFlags72, 0x08);
                mark(r, 0x8);
                mark(o, 0x8);
            }
            // Flag 0x08 may come from the chance above or from the reset of the count, so this is
            // a second way to the same ending, for a meter of 90 or less and a factor not above
            // zero.
            if (s16(rdram, r + W::kMeter) < 91 && factor() <= 0.0f && (u8(rdram, r + W::kFlags72) & 0x8)) {
                mark(r, 0x8);
                mark(o, 0x8);
            }
        }
        if ((e() & 0x4000) && (u32(rdram, param_row(rdram, r) + Param::kOptions) & 0x8000000) &&
            !(u8(rdram, r + W::kRecoveryFlags) & 0x1) && !(progress(r) & 0x400) && factor() <= 0.0f) {
            // Marked before the rule is tested, so the rule gets one try per hold even when it
            // fails.
            mark(r, 0x400);
            if (rule_applies(rdram, ctx, r, 0, 14)) {
                or8(rdram, r + W::kRecoveryFlags, 0x01);
                mark(o, 0x200);
            }
        }
    }
    // Counts from 0, so the effect falls on the 31st call, when f is 31, and the count starts
    // again.
    const int32_t f = s32(rdram, frames_at()) + 1;
    put32(rdram, frames_at(), uint32_t(f));
    if (f > 30) {
        move_effect(rdram, ctx, o, o, r);
        put32(rdram, frames_at(), 0);
        if (!(progress(o) & 0x31F) && !(progress(r) & 0x80)) {
            // Limits the rule test below to the first effect that finds no ending marked; later
            // effects apply without it.
            mark(r, 0x80);
            if ((rules & 0x18) == 0x18 && (e() & 0x80) && ruled() && shared_tag() && rule_applies(rdram, ctx, r, 0, 8)) {
                mark(r, 0x8);
                mark(o, 0x8);
            }
        }
    }
    // A fresh press of A, B, L, R or a C button triggers the push, but the pad bits handed on are
    // the held ones, because the turn is read from the direction.
    if (!(e() & 0x200000) && (pressed() & 0xC03F)) {
        args(ctx, r, o, held());
        GAME_CALL(80148360);
    }
}

} // namespace

GAME_FUNC(ovl_d, 80147B20, 0x840) {
    const Held h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.mark72();
        h.motion(move_motion(rdram, ctx, h.o, 1), 1);
        // The counter sits in a table outside the record, so it must be cleared here or the new
        // hold would inherit the frames of the last one.
        put32(rdram, h.frames_at(), 0);
        args(ctx, h.r, h.o, 3);
        GAME_CALL(80125B08);
        put16(rdram, h.r + W::kPress, uint16_t(U32(ctx->r2)));
        args(ctx, h.r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
        if ((h.e() & 0x80) && h.ruled() && h.shared_tag()) {
            args(ctx, 4, 0);
            GAME_CALL(800EF698);
        }
        h.next();
        break;
    case 1: h.struggle(); break;
    default: break;
    }
}

// The push of both wrestlers toward the nearer rope and the turn of the
// hold by the pad.
GAME_FUNC(ovl_d, 80148360, 0x2B0) {
    const uint32_t r = U32(ctx->r4), o = U32(ctx->r5);
    const uint16_t held = uint16_t(U32(ctx->r6));
    // Without flag 0x8 on the holder neither the push nor the turn takes place.
    if (!(u16(rdram, o + W::kFlagsA) & 0x8)) return;
    Frame frame(ctx, 64);
    const uint32_t v = frame.at(0x18), offset = frame.at(0x28), out = frame.at(0x38);
    const float x = f32(rdram, r + W::kPosX), z = f32(rdram, r + W::kPosZ);
    float vx = 0.0f, vz = 0.0f;
    // The push goes along the axis on which the wrestler is farther from the centre, outward by
    // its sign. At x = 10, z = -40 it is -2.5 on z; equal distances go to x.
    if (std::fabs(x) < std::fabs(z)) {
        vz = z >= 0.0f ? 2.5f : -2.5f;
    } else {
        vx = x >= 0.0f ? 2.5f : -2.5f;
    }
    const int16_t st = s16(rdram, r + W::kState);
    float f;
    if (st == 76) {
        const int32_t k = s8(rdram, u32(rdram, o + W::kEntry) + 0x0C);
        // The product is formed in double and rounded once to float; doing it in float could
        // change the last bits of the position.
        f = float(double(f32(rdram, r + W::kFactors + 4 * uint32_t(k))) * f64(rdram, kPushHold));
    } else {
        f = float(double(f32(rdram, r + W::kFactors) + f32(rdram, r + W::kFactors + 4)) * f64(rdram, kPushOther));
    }
    if (st == 97 && (u8(rdram, o + W::kMeterFlags) & 0x4)) f = float(double(f) * f64(rdram, kPushBoost));
    putf(rdram, v, vx * f);
    putf(rdram, v + 4, 0.0f);
    putf(rdram, v + 8, vz * f);
    // The same vector moves both, so the gap between them stays.
    move_xyz(rdram, ctx, r, v);
    move_xyz(rdram, ctx, o, v);
    int32_t s;
    // Left wins if both direction bits are set. With neither, the push stands and the turn is left
    // out.
    if (held & 0x200) s = -11;
    else if (held & 0x100) s = 11;
    else return;
    for (uint32_t w : {r, o}) put32(rdram, w + W::kFacing, uint32_t(angle_sum(rdram, ctx, s32(rdram, w + W::kFacing), s)));
    // The offset is taken after the push and turned by the same step as the facings, so this
    // wrestler circles the holder, who stays in place. Height is not written.
    args(ctx, o + W::kPosX, r + W::kPosX, game_code::float_to_bits(0.0f), offset);
    GAME_CALL(8013FB14);
    rotate_point(rdram, ctx, o + W::kPosX, offset, s, out);
    putf(rdram, r + W::kPosX, f32(rdram, out));
    putf(rdram, r + W::kPosZ, f32(rdram, out + 8));
}
