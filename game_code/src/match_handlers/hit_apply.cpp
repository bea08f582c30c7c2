// A hit applied to its target: who hit whom, the side it came from, the
// target's chance to reverse it, the fall rules, and the reaction's strength
// drawn from weight rows by the target's value, state and the hit's kind.
// Also the countdown that clears the consecutive-hit counter.
#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

// Writes a hit into the target's record as two bit words, hit flags and reaction, then usually
// restarts the target in a state that acts on them. Both words are stored first, the heading test
// and the target's state add bits to them, and the later steps decide by the result. A reversal, a
// block or a fall ends the hit early. Otherwise fixed flag rules pick the reaction, or a weighted
// draw does when they leave it open. That draw can depend on the run of hits taken, which a
// countdown per wrestler clears.
GAME_DECL(80134BB0);
GAME_DECL(80135A34);
GAME_DECL(80135504);
GAME_DECL(801509CC);
GAME_DECL(8013070C);
GAME_DECL(80130968);

namespace {

constexpr uint32_t kCountdowns = 0x8015DC10; // s32 per wrestler index
constexpr uint32_t kThresholds = 0x80153A80; // s16 levels 1-4
constexpr uint32_t kEdgeZ = 0x80157570;      // double
constexpr uint32_t kMoveValues = 0x800906B0; // s16, 1096 bytes per move group

// Record fields used only here.
constexpr uint32_t kHitFlags = 0x48, kReaction = 0x4C, kStatus = 0x50, kReversal = 0x54;
constexpr uint32_t kFall = 0x66, kByte6F = 0x6F, kProtection = 0x72, kByte75 = 0x75;
constexpr uint32_t kHitCount = 0x78, kMoveValue = 0x8E, kGroup = 0x2E4;

uint32_t get(const uint8_t* rdram, uint32_t r, uint32_t o) { return u32(rdram, r + o); }
void set(uint8_t* rdram, uint32_t r, uint32_t o, uint32_t v) { put32(rdram, r + o, v); }
void add(uint8_t* rdram, uint32_t r, uint32_t o, uint32_t bits) { put32(rdram, r + o, u32(rdram, r + o) | bits); }
int16_t index_of(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kIndex); }
int16_t state_of(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kState); }
uint32_t entry(const uint8_t* rdram, uint32_t r) { return u32(rdram, r + W::kEntry); }
int16_t move_number(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kSelected); }

void restart_state(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t state) {
    args(ctx, r, uint32_t(state));
    GAME_CALL(800F8FF0);
}
void count_move(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t kind) {
    args(ctx, r, uint32_t(kind));
    GAME_CALL(800FA338);
}
bool reversed(uint8_t* rdram, zarnet_context* ctx, uint32_t defender, uint32_t attacker) {
    args(ctx, defender, attacker);
    GAME_CALL(80135504);
    return U32(ctx->r2) == 1;
}
int32_t fall(uint8_t* rdram, zarnet_context* ctx, uint32_t owner, uint32_t actor, uint32_t target, int32_t mode) {
    args(ctx, owner, actor, target, uint32_t(mode));
    GAME_CALL(80135B60);
    return int32_t(U32(ctx->r2));
}

// The start of the weight row of a target with hit flags h.
uint32_t weight_row(uint8_t* rdram, zarnet_context* ctx, uint32_t t, uint32_t h) {
    args(ctx, t);
    GAME_CALL(8013070C);
    const int32_t v = int32_t(U32(ctx->r2));
    // Level 4 stands for a value below all four thresholds. The first threshold reached wins, so
    // the table has to run from high to low.
    uint32_t level = 4;
    for (uint32_t k = 0; k < 4; ++k) {
        if (v >= s16(rdram, kThresholds + 2 * k)) {
            level = k;
            break;
        }
    }
    const uint32_t step = 4 * level;
    if (h & 0x40) return 0x80153B60 + step;
    if (u16(rdram, t + W::kFlagsA) & 0x800) {
        if (h & 0x200202) return 0x80153AF0 + step;
        // The fixed 0x04 rows equal level 4 of the 0x200202 rows just before them (0x80153AF0 + 16
        // = 0x80153B00), so such a hit draws the same way whatever the target's value.
        if (h & 0x04) return 0x80153B00;
        if (!(h & 0x01)) return 0x80153B04;
        return 0x80153AE0 + step;
    }
    switch (state_of(rdram, t)) {
    case 0x36:
        if (h & 0x200202) return 0x80153B18 + step;
        if (h & 0x04) return 0x80153B28;
        if (!(h & 0x01)) return 0x80153B2C;
        return 0x80153B08 + step;
    case 0x35:
        if (h & 0x200202) return 0x80153B48 + step;
        if (h & 0x04) return 0x80153B58;
        if (!(h & 0x01)) return 0x80153B5C;
        // Six bytes a level here, three s16 weights, where the other tables step by four.
        return 0x80153B30 + 6 * level;
    default:
        if (h & 0x200202) return 0x80153AC8 + step;
        if (h & 0x04) return 0x80153AD8;
        if (!(h & 0x01)) return 0x80153ADC;
        // The hit count has already been raised when this runs, so a first hit counts 1 and the
        // base lies 16 bytes below the first row: count 1 at level 0 gives 0x80153A88, just past
        // the four thresholds.
        return 0x80153A78 + step + 16 * uint32_t(int32_t(zarnet_mem::read_s8(rdram, at(t + kHitCount))));
    }
}

// Strength of a hit on a target in zone 0x10.
uint32_t zone_strength(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t h) {
    // Later tests overwrite earlier ones, so their order is a priority. With 0x01 and 0x80 both
    // set, both chances are drawn and the second decides.
    uint32_t k = 0;
    if (h & 0x01) k = chance(rdram, ctx, 700) ? 512 : 1024;
    if (h & 0x1000E0) k = chance(rdram, ctx, 800) ? 512 : 1024;
    if (h & 0x306) k = 1024;
    if (h & 0x4418) k = (u16(rdram, a + W::kFlagsA) & 0x20) ? 1024 : 2048;
    // These bits override every strength above; a hit that matched no test gets 1024.
    if (h & 0x600000) k = 4096;
    else if (k == 0) k = 1024;
    return k;
}

} // namespace

// Applies attacker a0's hit with flags a2 to target a1.
GAME_FUNC(ovl_d, 80134BB0, 0x954) {
    const uint32_t a = arg_of(ctx, 0), t = arg_of(ctx, 1), flags = arg_of(ctx, 2);
    const uint8_t protection = u8(rdram, t + kProtection);
    // Bits 0x01 and 0x02 stop the hit before anything is written, unless 0x10 lifts them: 0x01
    // returns, 0x11 goes on.
    if ((protection & 0x03) && !(protection & 0x10)) return;
    // Landing a hit ends the attacker's own run of hits taken.
    put8(rdram, a + kHitCount, 0);
    const int32_t attacker = index_of(rdram, a);
    set(rdram, t, W::kHolder, uint32_t(attacker));
    // A hit on the attacker's own partner must not turn the partner's opponent link toward the
    // attacker.
    if (index_of(rdram, t) != s32(rdram, a + W::kPartner)) set(rdram, t, W::kOpponent, uint32_t(attacker));
    set(rdram, t, kHitFlags, flags);
    set(rdram, t, kReaction, 0);
    args(ctx, t);
    GAME_CALL(801509CC);
    // Has to follow the two stores above, because the heading test ORs its result into both words.
    args(ctx, a, t);
    GAME_CALL(80135A34);
    // Classes above 5 leave no class bit, and the reaction motion chosen by class bits then has
    // nothing to go on.
    const uint8_t hit_class = u8(rdram, entry(rdram, a) + 0x11);
    if (hit_class == 0) add(rdram, t, kReaction, 0x100000);
    else if (hit_class == 1) add(rdram, t, kReaction, 0x200000);
    else if (hit_class >= 2 && hit_class <= 5) add(rdram, t, kReaction, 0x400000);

    // True only for a hit without 0x600 that did not come from behind; FlagsC bit 0x02 is the
    // heading test's answer for this hit.
    auto blocked = [&] {
        return (get(rdram, t, kHitFlags) & 0x600) == 0 && (u16(rdram, t + W::kFlagsC) & 0x02) == 0;
    };
    const bool steady = (u8(rdram, t + W::kControl) & 0x01) != 0;
    // Returns from this switch come after the holder, hit flags and reaction were stored, so a
    // stopped hit still leaves them in the target's record.
    switch (state_of(rdram, t)) {
    case 0x4F:
        if (!steady) {
            // Reversal is open only in phases 0 to 2 and is tried before the block. From behind it
            // is refused in this state, and the block fails as well.
            if (u16(rdram, t + W::kPhase) < 3 && reversed(rdram, ctx, t, a)) return;
            if (blocked()) {
                set_state(rdram, ctx, t, 0x50);
                return;
            }
        }
        break;
    case 0x50:
        if (!steady && blocked()) return;
        break;
    // Marks the state for the edge test further down, which may end the hit without a restart.
    case 0xB1: add(rdram, t, kHitFlags, 0x80000); break;
    case 0x37: add(rdram, t, kHitFlags, 0x40000); break;
    case 0x35:
    case 0x36:
    case 0x38:
        args(ctx, t, 0, 0, 2);
        GAME_CALL(80144414);
        if (U32(ctx->r2) != 0 && reversed(rdram, ctx, t, a)) return;
        break;
    case 0x18:
        // The reaction handler sets this byte's bit 0x01 while motion 0x1C5E or 0x1C5F plays, so
        // the mark depends on the motion as well as the state.
        if (u8(rdram, t + W::kByte6D) & 0x01) add(rdram, t, kHitFlags, 0x20000);
        break;
    case 0x1B:
        args(ctx, t, uint32_t(-10));
        GAME_CALL(80130968);
        break;
    case 9:
        if ((get(rdram, t, kHitFlags) & 0x600) && (u16(rdram, a + W::kFlagsA) & 0x08)) return;
        break;
    default: break;
    }
    // Counted only after the switch, so hits that were reversed or blocked there are not counted
    // for the attacker.
    count_move(rdram, ctx, a, (get(rdram, t, kHitFlags) & 0x600) ? 2 : 0);
    and16(rdram, a + W::kStateFlags, uint16_t(~0x200));

    // In zone 0x10 the strength alone decides: no fall rules, no hit count and no weighted draw.
    if (u16(rdram, t + W::kFlagsA) & 0x10) {
        add(rdram, t, kReaction, zone_strength(rdram, ctx, a, get(rdram, t, kHitFlags)));
        restart_state(rdram, ctx, t, 48);
        return;
    }
    // A nonzero result means the fall rules have already restarted the target; a second restart
    // here would replace that state.
    if (fall(rdram, ctx, a, a, t, 0) != 0) return;
    const int8_t count = zarnet_mem::read_s8(rdram, at(t + kHitCount));
    // The count stops at 4, the last group of the weight rows. Going higher would index past them.
    put8(rdram, t + kHitCount, uint8_t(count >= 4 ? 4 : count + 1));
    args(ctx, t, 0);
    GAME_CALL(80135E28);

    // Work goes on in local copies from here. They must be written back before each restart, since
    // the reaction handler reads the record.
    uint32_t h = get(rdram, t, kHitFlags), r = get(rdram, t, kReaction);
    if ((h & 0x20000) && (h & 0x10)) {
        r |= 0x20;
        if (chance(rdram, ctx, 300)) r |= 0x10000;
    }
    if ((h & 0x40000) && (h & 0x4000)) r |= 0x02;
    if (!(h & 0x10000) && (h & 0x400008)) r |= 0x80;
    // The reaction handler turns this entry byte into the motion number for bit 0x8000, 0x1ED5
    // plus twice the byte.
    if ((h & 0x200002) && u8(rdram, entry(rdram, a) + 0x17) != 0) r |= 0x8000;
    if (h & 0x8000) {
        r |= 0x40;
        if (chance(rdram, ctx, 500)) r |= 0x10000;
    }
    // Holds only when 0x400 comes without 0x10000, 0x20000 or 0x40000: 0x400 passes, 0x10400 from
    // behind does not.
    if ((h & 0x70400) == 0x400) r |= 0x100;
    // Bit 0x1000 counts only against a target marked 0x20000. Otherwise it is traded for 0x01, so
    // 0x1000 goes on as an ordinary 0x01 hit. The 0x2000 step does the same with 0x40000.
    if (h & 0x1000) {
        if (h & 0x20000) r |= 0x10;
        else h = (h & ~0x21000u) | 0x01;
    }
    if (h & 0x2000) {
        if (h & 0x40000) r |= 0x01;
        else h = (h & ~0x42000u) | 0x01;
    }
    set(rdram, t, kHitFlags, h);
    set(rdram, t, kReaction, r);
    if (r & 0x10000) {
        restart_state(rdram, ctx, t, 56);
        return;
    }
    if (h & 0x20000) r |= 0x04 | ((h & 0x20) ? 0x08 : 0);
    // Bit 0x02 is held back beside 0x01 because the reaction handler tests it later, and it would
    // override the motion that 0x01 chose.
    if ((h & 0x40000) && !(r & 0x01)) r |= 0x02;
    // A target below the edge value moves to sub-state 4 of its present state instead of being
    // restarted.
    if ((h & 0x80000) && f64(rdram, kEdgeZ) > double(f32(rdram, t + W::kBody + 8))) {
        r |= (h & 0x01) ? 0x2000 : 0x4000;
        set(rdram, t, kReaction, r);
        put16(rdram, t + W::kSubState, 4);
        return;
    }
    // Each bit in this mask already selects a motion in the reaction handler. The draw is only for
    // reactions that none of them has settled; 0x08 is left out because it only modifies 0x04.
    if ((r & 0x81F7) == 0) {
        if (h & 0x404518) {
            r |= ((h & 0x100) && hit_class == 4) ? 0x40000 : 0x20000;
        } else {
            const uint32_t row = weight_row(rdram, ctx, t, h);
            int32_t draw_left = draw(rdram, ctx);
            int32_t c = 0;
            while (c < 4 && draw_left > s16(rdram, row + 2 * uint32_t(c))) draw_left -= s16(rdram, row + 2 * uint32_t(c++));
            // The draw walks the weights, taking off each one it exceeds. With weights 300 and
            // 500, a draw of 600 leaves 300 and stops at c = 1. Flags in 0x200206 shift the result
            // up by one, so these hits never get outcome 0 and their rows start at outcome 1.
            const int32_t e = (h & 0x200206) ? c + 1 : c;
            // Outcome 0 takes its motion straight from the hit class, 1 restarts in state 56, 2
            // picks the motion by class bits, and higher ones add no bit.
            if (e == 0) {
                r |= 0x40000;
            } else if (e == 1) {
                set(rdram, t, kReaction, r | 0x10000);
                restart_state(rdram, ctx, t, 56);
                return;
            } else if (e == 2) {
                r |= 0x20000;
            }
        }
    }
    set(rdram, t, kReaction, r);
    restart_state(rdram, ctx, t, 48);
}

namespace hit_frame = game_code::ovl_d_frames::hit_application;

// The reaction store and restart of the hit application entered on their
// own: target a0 gets the reaction bits v0 | a2 and restarts in state a1.
GAME_FUNC_IN(ovl_d, 80134F18, 0x5EC) {
    const uint32_t t = arg_of(ctx, 0);
    set(rdram, t, kReaction, U32(ctx->r2) | arg_of(ctx, 2));
    restart_state(rdram, ctx, t, int32_t(arg_of(ctx, 1)));
    // This entry's range ends at the same address as the hit application's, and it runs inside
    // that function's frame, so it closes the frame itself.
    close_saved_frame(rdram, ctx, hit_frame::kSize, hit_frame::kS0, hit_frame::kSaved, hit_frame::kRa);
}

// Whether the hit came from behind the target: the attack's heading halfway
// to the line between the two bodies, against the target's heading.
GAME_FUNC(ovl_d, 80135A34, 0x128) {
    const uint32_t a = arg_of(ctx, 0), t = arg_of(ctx, 1);
    // Cleared first so that the answer for an earlier hit cannot linger; the block and the
    // reversal both read this bit.
    and16(rdram, t + W::kFlagsC, uint16_t(~0x02));
    int32_t g = s32(rdram, a + W::kFacing);
    const int16_t move = move_number(rdram, a);
    const bool backwards = move == 0x10D || move == 0x10E || move == 0x10F || move == 0x116 || move == 0xDB ||
                           (move == 0xCF && (u32(rdram, entry(rdram, a) + Entry::kFlags) & 0x100000));
    // These moves strike opposite to the attacker's facing, so the heading is turned by 2048, half
    // of a 4096-unit circle.
    if (backwards) g = angle_sum(rdram, ctx, g, 2048);
    Frame frame(ctx, 40);
    const int32_t h = heading_of_vector(rdram, ctx, a + W::kBody, t + W::kBody, frame.at(0x18));
    const int32_t d = angle_difference(rdram, ctx, h, g);
    // With heading 0 and the target's body at 0x200, the middle is 0x100. A target facing 0x300 is
    // then 0x200 off, within a quarter turn, and so is struck from behind. Exactly 0x400 no longer
    // counts.
    const int32_t m = angle_sum(rdram, ctx, g, d / 2);
    const int32_t off = angle_difference(rdram, ctx, s32(rdram, t + W::kFacing), m);
    if ((off < 0 ? -off : off) < 0x400) {
        or16(rdram, t + W::kFlagsC, 0x02);
        add(rdram, t, kHitFlags, 0x10000);
        add(rdram, t, kReaction, 0x800000);
    }
}

// Defender a0 reverses attacker a1's move where the states allow; v0 = 1
// when it did.
GAME_FUNC(ovl_d, 80135504, 0x418) {
    const uint32_t d = arg_of(ctx, 0), a = arg_of(ctx, 1);
    if (index_of(rdram, a) == s32(rdram, d + W::kPartner)) {
        ctx->r2 = 0;
        return;
    }
    const int16_t as = state_of(rdram, a);
    // True when both share at least one of the zone bits 0x08, 0x20 and 0x40.
    const bool zones = (u16(rdram, a + W::kFlagsA) & u16(rdram, d + W::kFlagsA) & 0x68) != 0;
    auto signal = [&] {
        args(ctx, uint32_t(int32_t(index_of(rdram, d))), 300);
        GAME_CALL(8001606C);
    };
    // From behind, only the defender changes state and the reversal word keeps its old value.
    if (u16(rdram, d + W::kFlagsC) & 0x02) {
        bool accepted = false;
        if (state_of(rdram, d) != 0x4F) {
            if (as == 0x20 || as == 0xAC) accepted = true;
            else if (as == 7 || as == 8 || as == 0x22 || as == 0x23 || as == 0x26 || as == 0x27 || as == 0x2D ||
                     as == 0x2E || as == 0x2F) accepted = zones;
        }
        if (!accepted) {
            ctx->r2 = 0;
            return;
        }
        signal();
        set_state(rdram, ctx, d, 0x71);
        ctx->r2 = 1;
        return;
    }
    set(rdram, d, kReversal, 0);
    const int16_t move = move_number(rdram, a);
    bool accepted = false;
    // Attacker states 0x20 and 0xAC need no shared zone. State 7 is refused for move 0xCC, an
    // exception the test from behind does not make.
    if (as == 0x20 || as == 0xAC) accepted = true;
    else if (as == 8 || as == 0x22 || as == 0x23 || as == 0x26 || as == 0x27 || as == 0x2D || as == 0x2E || as == 0x2F ||
             (as == 7 && move != 0xCC)) accepted = zones;
    if (!accepted) {
        ctx->r2 = 0;
        return;
    }
    // Moves not listed keep kind 0 and are still reversed, through the plain 0x6D and 0x6E pair at
    // the end.
    uint32_t kind = 0;
    switch (move) {
    case 0xAE: case 0xAF: kind = 0x1; break;
    case 0xBA: kind = 0x2; break;
    case 0xBC: kind = 0x4; break;
    case 0xBE: kind = 0x8; break;
    case 0xC0: kind = 0x10; break;
    case 0xC2: kind = 0x20; break;
    case 0xC4: kind = 0x40; break;
    case 0xC6: kind = 0x80; break;
    case 0xC8: kind = 0x100; break;
    case 0xCA: kind = 0x200; break;
    case 0xDB: kind = 0x400; break;
    case 0x14: kind = 0x2000; break;
    case 0x15: kind = 0x4000; break;
    case 0x17: kind = 0x8000; break;
    case 0x18: kind = 0x10000; break;
    case 0x29: kind = 0x20000; break;
    case 0x2A: kind = 0x40000; break;
    case 0x55: kind = 0x80000; break;
    default: break;
    }
    set(rdram, d, kReversal, kind);
    signal();
    // Covers the six kinds 0x2000 to 0x40000, moves 0x14 to 0x2A in the table.
    if (kind & 0x7E000) {
        pair_set(rdram, ctx, d, 0x6F, a, 0x70);
    } else if (kind & 0x400) {
        pair_set(rdram, ctx, d, 0x8F, a, 0x90);
        set(rdram, d, kStatus, 0x4020000);
    } else if (kind & 0x80000) {
        pair_set(rdram, ctx, d, 0x8F, a, 0x90);
        set(rdram, d, kStatus, 0x4000000);
    } else {
        // Only this branch counts the reversal as a move of the defender.
        count_move(rdram, ctx, d, 1);
        if (kind & 0x01) pair_set(rdram, ctx, d, 0x72, a, 0x73);
        else pair_set(rdram, ctx, d, 0x6D, a, 0x6E);
    }
    ctx->r2 = 1;
}

// The fall rules for a move of a0 done by a1 to a2 (mode a3); v0 = the fall
// bits, 0 for none.
GAME_FUNC(ovl_d, 80135B60, 0x2C8) {
    const uint32_t m = arg_of(ctx, 0), a = arg_of(ctx, 1), t = arg_of(ctx, 2);
    const int32_t mode = int32_t(arg_of(ctx, 3));
    put16(rdram, t + kFall, 0);
    // Stored before any rule is tested, so the target gets the move's value even when no fall
    // follows. Group 1, move 3 reads 1096 + 6 bytes into the table.
    put16(rdram, t + kMoveValue,
          u16(rdram, kMoveValues + kIndexTableSize * uint32_t(int32_t(zarnet_mem::read_s8(rdram, at(m + kGroup)))) +
                         2 * uint32_t(int32_t(move_number(rdram, m)))));
    const uint32_t rules = mode_word(rdram);
    const int16_t ti = index_of(rdram, t);
    uint32_t s = 0;
    if ((rules & 0x800) && u8(rdram, entry(rdram, m) + 0x09) != 0 && u8(rdram, param_row(rdram, t) + 2) != 0 &&
        ti != s32(rdram, a + W::kPartner) && ti != index_of(rdram, a)) {
        // Bit 0x02 of this byte switches to a stricter path that needs rule bit 0x1000 and control
        // bit 0x08 on both wrestlers, and marks the fall with 0x100.
        if (!(u8(rdram, t + kByte75) & 0x02)) {
            if (rule_applies(rdram, ctx, a, t, 4)) s = 2;
        } else if ((rules & 0x1000) && (u8(rdram, a + W::kControl) & u8(rdram, t + W::kControl) & 0x08)) {
            if (rule_applies(rdram, ctx, t, 0, 5)) s = 0x102;
        }
    }
    if ((rules & 0x0001) && u8(rdram, entry(rdram, m) + 0x0A) != 0 && !(u16(rdram, t + W::kFlagsA) & 0x10) &&
        !(u8(rdram, t + kByte6F) & 0x04)) {
        const bool applies =
            ((rules & 0x0008) && rule_applies(rdram, ctx, t, 0, 8)) || rule_applies(rdram, ctx, a, t, 6);
        if (applies) {
            s |= 1;
            // Marks a fall caused by the target's own partner or by the target itself.
            if (s32(rdram, a + W::kPartner) == ti || index_of(rdram, a) == ti) s |= 0x20;
            if (u8(rdram, a + kByte6F) & 0x04) s |= 0x40;
            if (!(u8(rdram, a + W::kControl) & 0x08)) s |= 0x80;
        }
    }
    if ((s & 0x03) == 0) {
        ctx->r2 = 0;
        return;
    }
    if (mode == 1) {
        s |= 0x08;
    } else if (mode == 0) {
        if (state_of(rdram, t) == 0x18) s |= 0x04;
    } else if (mode == 2) {
        const uint8_t end = u8(rdram, t + W::kEndByte);
        put8(rdram, t + W::kPosture, end);
        // An end byte above 0x13 also passes its lowest bit to FlagsC: 0x15 sets bit 0x01, 0x14
        // clears it.
        if (end > 0x13) {
            s |= 0x08;
            put16(rdram, t + W::kFlagsC, uint16_t((u16(rdram, t + W::kFlagsC) & ~0x01) | (end & 0x01)));
        }
    }
    put16(rdram, t + kFall, uint16_t(u16(rdram, t + kFall) | s));
    // When both kinds of fall apply, 0x02 wins and the state is 0x32.
    restart_state(rdram, ctx, t, (s & 0x02) ? 0x32 : 0x31);
    ctx->r2 = S32(s);
}

// The consecutive-hit countdown: mode 0 restarts it, mode 1 counts it down
// and clears the counter once it has run out.
GAME_FUNC(ovl_d, 80135E28, 0x68) {
    const uint32_t r = arg_of(ctx, 0);
    const uint32_t countdown = kCountdowns + 4 * uint32_t(int32_t(index_of(rdram, r)));
    switch (arg_of(ctx, 1)) {
    case 0: put32(rdram, countdown, 60); break;
    case 1:
        // The step from 1 to 0 clears the count in the same call, so 60 mode 1 calls after a
        // restart end the run. Further calls keep it at 0.
        if (s32(rdram, countdown) > 0) put32(rdram, countdown, uint32_t(s32(rdram, countdown) - 1));
        if (s32(rdram, countdown) <= 0) put8(rdram, r + kHitCount, 0);
        break;
    default: break;
    }
}
