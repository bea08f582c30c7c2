// Down and press-counter handlers of the match overlay: a fall with its
// landing and a down phase in which either a frame count runs (a count cue
// every 30 frames, forced to its end at 300) or a countdown falls by one a
// frame; the down with a press countdown that button presses work down; the
// get-up motions; and the landing after a throw with its escapes (a pad
// direction, a corner, the top rope).

#include "pair_handlers.hpp"

using namespace game_code::match;

GAME_DECL(80015DC0);
GAME_DECL(800EEF44);
GAME_DECL(800F92F8);
GAME_DECL(800FB838);
GAME_DECL(8013E200);
GAME_DECL(80133834);
GAME_DECL(80142F64);
GAME_DECL(80144214);
GAME_DECL(8014158C);
GAME_DECL(8014F914);
GAME_DECL(801497D0);

namespace {

// The entry byte that indexes this table is read as signed, so a negative byte reaches below the
// address.
constexpr uint32_t kFallOffsets = 0x801523FC; // s8 by a move entry's byte +0x11
constexpr uint32_t kFacings1 = 0x80153C10, kFacings2 = 0x80153C20, kFacings4 = 0x80153C40; // s32 by sector
constexpr uint32_t kRopeHeight = 0x80154D50;  // double

// The down phase borrows the W::kPhase halfword. It must be read as signed, because the phase ends
// when the value drops below zero, not at zero.
constexpr uint32_t kCountdown = W::kPhase; // s16
constexpr uint32_t kFlags48 = 0x48;        // u32
// Bit 0x8 hands the whole fall to func_800F92F8, 0x4 picks the first motion, 0x40 makes the rise
// flag a matter of chance, and any bit of 0xB0 sends the end of the phase to sub-state 7.
constexpr uint32_t kFlags66 = 0x66;        // u16 how the fall and the down phase end
constexpr uint32_t kDownFrames = 0x88;     // u16
constexpr uint32_t kLandings = 0x310;      // s32
constexpr uint32_t kWord34 = 0x34, kWord38 = 0x38, kWord86 = 0x86;

constexpr uint16_t kButtonsToRise = 0xC030; // A, B, L, R

struct Down : PairHandler {
    using PairHandler::PairHandler;

    uint16_t flags() const { return f16(r, W::kFlagsA); }
    uint16_t how() const { return f16(r, kFlags66); }
    void mark_how(uint16_t bits) const { set_bits(r, kFlags66, bits); }
    uint32_t rules() const { return u32(rdram, kRuleWord); }
    uint8_t match_state() const { return u8(rdram, kStateByte); }
    // Counted down: the rules count the wrestler out and it is not at the
    // ropes' zone (+0x5C bit 6).
    bool counted() const { return (rules() & 0x10000) && !(flags() & 0x40); }
    int16_t left() const { return s16(rdram, r + kCountdown); }
    void set_left(int32_t v) const { put16(rdram, r + kCountdown, uint16_t(v)); }
    // Hands this frame's pressed buttons to func_80144214 and accepts only a result of exactly 1,
    // whereas can_escape and input_locked take any nonzero result as true.
    bool presses_done() const {
        args(ctx, r, pressed());
        GAME_CALL(80144214);
        return U32(ctx->r2) == 1;
    }
    bool can_escape() const {
        args(ctx, r);
        GAME_CALL(801497D0);
        return U32(ctx->r2) != 0;
    }
    bool input_locked() const {
        GAME_CALL(800FB8A8);
        return U32(ctx->r2) != 0;
    }
    void tap(uint32_t mode) const {
        args(ctx, r, held(), pressed(), mode);
        GAME_CALL(80144414);
    }
    int32_t duration(uint32_t second, int32_t kind) const {
        args(ctx, r, second, uint32_t(kind));
        GAME_CALL(80125B08);
        return int32_t(U32(ctx->r2));
    }
    bool direction_escape(uint16_t input) const {
        args(ctx, r, input);
        GAME_CALL(80133834);
        return U32(ctx->r2) != 0;
    }
    // The size of the turn between the wrestler's facing and the table's heading for a sector,
    // with the direction dropped. The sector must not be negative: -1 would read the word before
    // the table, so landing_escapes tests for it first.
    int32_t apart(uint32_t table, int32_t sector) const {
        return std::abs(angle_difference(rdram, ctx, s32(rdram, table + 4 * uint32_t(sector)), s32(rdram, r + W::kFacing)));
    }
};

// The first fall motion of func_800F51F8.
int32_t fall_motion(const Down& h) {
    if (h.how() & 0x4) return 7899;
    const int32_t variant = (h.f16(h.r, W::kFlagsC) >> 1) & 1;
    if (u32(h.rdram, h.r + kFlags48) & 0x0A) {
        const uint32_t entry = u32(h.rdram, h.linked(Block::kHolder) + W::kEntry);
        // The offset is doubled to leave room for the variant in the lowest place: offset 3 with
        // variant 1 gives 7900 + 6 + 1 = 7907.
        const int32_t t = s8(h.rdram, kFallOffsets + uint32_t(int32_t(s8(h.rdram, entry + 0x11))));
        return 7900 + 2 * t + variant;
    }
    return 7900 + variant;
}

// Sub-state 5 of func_800F51F8: one frame of the down phase.
void down_phase(const Down& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    // Asked again on each frame, so a wrestler whose +0x5C bit 6 changes while down switches
    // between the press count and the plain countdown, both of which work on the same value.
    if (h.counted()) {
        h.set_bits(h.r, W::kFlagsA, 0x0001);
        // A frame takes off one at most, however many of the buttons went down. A start value of 5
        // therefore needs six such frames, the sixth bringing it to -1 and leaving the 0x10 mark.
        if (h.pressed() & kButtonsToRise) {
            h.set_left(h.left() - 1);
            if (h.left() < 0) h.mark_how(0x10);
        }
        // Sub-state 4 zeroes the frame count, so the first cue falls on frame 30 with number 1 and
        // frame 90 gives cue 3. Match state bit 0x08 silences the cue but does not stop the count.
        const uint16_t n = uint16_t(u16(h.rdram, h.r + kDownFrames) + 1);
        put16(h.rdram, h.r + kDownFrames, n);
        if (n % 30 == 0) {
            if (!(h.match_state() & 0x08)) {
                args(h.ctx, uint32_t(n / 30));
                GAME_CALL(800EEF44);
            }
            // The forced end sets no mark of its own; the tests further down still decide which
            // motion follows, and they run in this same frame.
            if (n / 30 >= 10) h.set_left(-1);
        }
    } else {
        // The rule is asked last, only on a frame with both the flag and a press, so moving it
        // forward would change how often it is called. Success only leaves a mark: the countdown
        // below keeps its pace.
        if ((h.f16(h.r, W::kStateFlags) & 0x1) && (h.pressed() & kButtonsToRise) &&
            rule_applies(h.rdram, h.ctx, h.r, 0, 7)) {
            h.mark_how(0x10);
        }
        h.set_left(h.left() - 1);
    }
    // Zero still counts as running. The start value of 60 therefore lasts 61 frames of this
    // sub-state.
    if (h.left() >= 0) return;
    // From here on the phase is over, and these tests only add the 0x10 mark that steers the
    // choice below. Input lock matters only when the rules lack bit 0x10000.
    if ((h.flags() & 0x60) && !(h.rules() & 0x100)) h.mark_how(0x10);
    if (!(u8(h.rdram, h.r + W::kControl) & 0x8)) h.mark_how(0x10);
    if (h.rules() & 0x10000) {
        if (h.match_state() & 0x48) h.mark_how(0x10);
        if (h.flags() & 0x40) h.mark_how(0x10);
    } else if (h.input_locked()) {
        h.mark_how(0x10);
    }
    // Sub-state 7 is set directly to skip 6, which has its own late call and sets bits in +0x68
    // before it ends.
    if (h.how() & 0xB0) {
        h.set_sub(7);
        h.motion(7914 + h.side(), 6);
    } else {
        h.next();
        h.motion(7912 + h.side(), 6);
    }
}

// Sub-state 3 of func_800F5C34: the press countdown worked down.
void press_down(const Down& h) {
    h.set_bits(h.r, W::kFlagsA, 0x0200);
    h.confine(4.0f, 0xFFFFE);
    // Input word and +0x68 are read once here, so the choices below use their values from the
    // start of the frame.
    const bool no_input = s32(h.rdram, h.block + Block::kInput) == 0;
    const uint16_t f68 = h.f16(h.r, W::kFlags68);
    if (h.match_state() & 0x40) {
        if (f68 & 0x4) h.state(82);
        if (!(f68 & 0x1) && h.presses_done()) {
            if (!no_input || h.can_escape()) {
                put16(h.rdram, h.r + W::kPress, 0);
            } else {
                h.state(82);
            }
        }
        return;
    }
    // Presses do not count while this bit stands. It falls once the opponent's +0x5C loses bit
    // 0x800, and the press countdown is first asked on the following frame.
    if (h.f16(h.r, W::kStateFlags) & 0x2) {
        if (!(h.f16(h.o, W::kFlagsA) & 0x800)) h.clear_bits(h.r, W::kStateFlags, 0x0002);
        return;
    }
    if (!h.presses_done()) return;
    if (no_input || (u8(h.rdram, h.r + W::kSwitch) & 0x1)) {
        if (h.can_escape()) {
            // Zeroing the count without changing state keeps the wrestler in this sub-state, so
            // the same question comes up again next frame.
            put16(h.rdram, h.r + W::kPress, 0);
        } else {
            h.state(((f68 & 0x1) && (h.flags() & 0x8)) ? 155 : 82);
        }
    } else {
        put16(h.rdram, h.r + W::kPress, 0);
    }
}

// Motion of func_800F6384 by the flags +0x4C; none when no motion bit is set.
std::optional<int32_t> landing_motion(uint32_t f) {
    const int32_t side = int32_t((f >> 23) & 1);
    if (f & 0x20) return 7260 + side;
    if (f & 0x400000) return 7852 + side;
    // The mask keeps only bit 21, shifted down to the value 2, so bit 20 alone adds nothing. For
    // 0xA00000 the result is 7848 + 2 + 1 = 7851. Earlier tests win when several bits are set.
    if (f & 0x300000) return 7848 + int32_t((f >> 20) & 2) + side;
    return std::nullopt;
}

// Sub-state 1 of func_800F6384 after the placement: the escapes.
void landing_escapes(const Down& h, uint32_t p) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    const uint16_t low = uint16_t(p), high = uint16_t(p >> 16);
    const int16_t frame = s16(h.rdram, h.r + W::kFrame);
    // The order of the escapes is their priority, and each one that succeeds returns at once. This
    // early direction escape needs +0x5C bit 3 and a frame below 11.
    if ((h.flags() & 0x8) && low != 0 && frame < 11 && h.direction_escape(low)) return h.state(121);

    args(h.ctx, h.r, 0, 0);
    GAME_CALL(8013E200);
    const int32_t s = int32_t(U32(h.ctx->r2));
    // The sector is stored even when it is -1, so the field then holds 0xFFFF.
    put16(h.rdram, h.r + W::kSavedSector, uint16_t(s));
    if (s != -1) {
        args(h.ctx, h.r);
        GAME_CALL(8014F914);
        if (U32(h.ctx->r2) != 0) {
            const int32_t a = h.apart(kFacings4, s);
            // A facing 768 to 1280 away from the sector's heading gives no corner escape. Outside
            // that band, bit 0 of the flags tells the side: 300 stores 0 and 1500 stores 1.
            if (a < 768 || a > 1280) {
                put16(h.rdram, h.r + W::kFlagsC, uint16_t((h.f16(h.r, W::kFlagsC) & ~1) | (a >= 768 ? 1 : 0)));
                put16(h.rdram, h.r + W::kFlags5A, 0);
                return h.state(24);
            }
        }
    }

    // The height is widened to double to be compared with the stored double without rounding that
    // constant.
    if ((h.flags() & 0x40) && double(f32(h.rdram, h.r + W::kBody + 8)) > f64(h.rdram, kRopeHeight) &&
        (p & 0x3000000) && high != 0) {
        // Bit 24 wins when both bits are set. The saved sector is overwritten here even if the
        // facing test below then refuses the escape.
        const int32_t sector = (p & 0x1000000) ? 1 : 3;
        put16(h.rdram, h.r + W::kSavedSector, uint16_t(sector));
        const int32_t a = h.apart(kFacings1, sector);
        if (a < 512 || a > 1536) return h.state(177);
    }

    // A second chance for the direction escape, by bit 0x400 of the confinement result and without
    // +0x5C bit 3. It stands last so that corner and rope go first.
    if (low != 0 && (p & 0x400) && frame < 11 && h.direction_escape(low)) return h.state(121);
    h.ended(0x200);
}

} // namespace

// A fall and the down count: landing motions, then the down phase, then a
// get-up (7912) or a stay down (7914) as the phase ends.
GAME_FUNC(ovl_d, 800F51F8, 0x5F4) {
    const Down h(rdram, ctx);
    h.confine(2.0f, 0xFFFFE);
    switch (h.sub()) {
    case 0:
        // Handed over without advancing the sub-state here, and none of the fall motions below are
        // started.
        if (h.how() & 0x8) {
            args(ctx, h.r, 2);
            GAME_CALL(800F92F8);
            return;
        }
        h.motion(fall_motion(h), 3);
        h.next();
        break;
    case 1:
        if (h.countdown() > 0) break;
        end_motion(rdram, ctx, h.r);
        args(ctx, h.r);
        GAME_CALL(801414A0);
        h.next();
        h.set_bits(h.r, W::kFlagsB, 0x0001);
        break;
    case 2:
        h.set_bits(h.r, W::kFlagsA, 0x0001);
        h.follow_up(1);
        h.next();
        break;
    case 3:
        if ((h.rules() & 0x10000) && !(h.match_state() & 0x0C) && !(h.flags() & 0x40)) {
            args(ctx, h.r, 1);
            GAME_CALL(800FBC98);
        }
        if (!(h.rules() & 0x10000)) {
            args(ctx, h.r, 4);
            GAME_CALL(801309F4);
        }
        h.motion(7908 + h.side(), 6);
        h.next();
        break;
    case 4:
        if (h.countdown() > 0) break;
        h.motion(7910 + h.side(), 6);
        put32(rdram, h.r + kLandings, u32(rdram, h.r + kLandings) + 1);
        if (h.counted()) {
            h.set_left(h.duration(0, 8));
            put16(rdram, h.r + kDownFrames, 0);
        } else {
            h.set_left(60);
            // Without mark 0x40 the flag is set outright and no chance is drawn. down_phase needs
            // this flag before a press can count in its uncounted branch.
            if (!(h.how() & 0x40) || chance(rdram, ctx, 500)) h.set_bits(h.r, W::kStateFlags, 0x0001);
        }
        h.next();
        break;
    case 5: down_phase(h); break;
    case 6:
        // Equality makes this fire at one frame number only: with a frame count of 20 it is frame
        // 18.
        if (s16(rdram, h.r + W::kFrame) == int32_t(u8(rdram, h.r + W::kFrameCount)) - 2) {
            args(ctx, 1);
            GAME_CALL(80015DC0);
        }
        if (h.countdown() == 1) {
            h.set_bits(h.r, W::kFlags68, 0x0040);
            if (h.rules() & 0x10000) h.set_bits(h.r, W::kFlags68, 0x0400);
        }
        h.ended(0x200);
        break;
    case 7: h.ended(0x200); break;
    default: break;
    }
}

// Down with a press countdown: 15 presses after a hold that left +0x68's
// marks, else the rule row's count; a rule chance may let the wrestler get
// up at once (sub-states 4-6).
GAME_FUNC(ovl_d, 800F5C34, 0x4A4) {
    const Down h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        put8(rdram, h.r + W::kTimerByte, 0);
        put16(rdram, h.r + kWord34, 0);
        put16(rdram, h.r + kWord38, 0xFFFF);
        put16(rdram, h.r + kWord86, uint16_t(s16(rdram, h.r + kWord86) + 1));
        const int32_t v = h.duration(h.o, 0);
        const uint16_t f68 = h.f16(h.r, W::kFlags68);
        // Any mark of 0x279 gives 15 presses unless 0x2 is also set. Sub-state 1 adds 0x2 to mark
        // 0x1, so a later pass with both still standing takes the value from duration instead.
        put16(rdram, h.r + W::kPress, uint16_t((f68 & 0x279) && !(f68 & 0x2) ? 15 : v));
        const uint16_t d = h.f16(h.r, W::kFlagsD);
        // Bit 0x200 is exchanged for 0x100, and the state flag set with it both blocks the
        // immediate rise below and makes press_down wait for the opponent.
        if (d & 0x200) {
            put16(rdram, h.r + W::kFlagsD, uint16_t((d & ~0x0300) | 0x0100));
            h.set_bits(h.r, W::kStateFlags, 0x0002);
        }
        args(ctx, h.r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
        if (!(h.f16(h.r, W::kStateFlags) & 0x2) && !h.input_locked() && !(u8(rdram, h.r + W::kSwitch) & 0x1) &&
            !(h.flags() & 0x400)) {
            args(ctx, h.r);
            GAME_CALL(800FB838);
            if (U32(ctx->r2) != 0 && rule_applies(rdram, ctx, h.r, 0, 9)) {
                // Bit 0x100 remembers the last immediate rise. If it is set, this success only
                // clears it; if not, it is set and the wrestler rises, so two successes in a row
                // do not both grant a rise.
                if (h.f16(h.r, W::kFlagsD) & 0x100) {
                    h.clear_bits(h.r, W::kFlagsD, 0x0100);
                } else {
                    h.set_bits(h.r, W::kFlagsD, 0x0100);
                    h.set_bits(h.r, W::kStateFlags, 0x0001);
                }
            }
        }
        // The fall-through runs sub-state 1 in the same frame, so the posture is settled before
        // this frame ends.
        h.next();
        [[fallthrough]];
    }
    case 1: {
        h.set_bits(h.r, W::kFlagsA, 0x0201);
        const uint8_t p = u8(rdram, h.r + W::kPosture);
        // Postures 20 to 47 are kept; others become 46 or 47 by side. Sub-state 2 starts a motion
        // only for those two.
        if (p < 20 || p > 47) put8(rdram, h.r + W::kPosture, uint8_t(46 + h.side()));
        h.follow_up(1);
        if (h.f16(h.r, W::kFlags68) & 0x1) h.set_bits(h.r, W::kFlags68, 0x0002);
        h.next();
        break;
    }
    case 2: {
        h.set_bits(h.r, W::kFlagsA, 0x0200);
        if (h.f16(h.r, W::kStateFlags) & 0x1) return h.set_sub(4);
        const uint8_t p = u8(rdram, h.r + W::kPosture);
        if (p == 46 || p == 47) h.motion(p == 46 ? 8139 : 8140, 6);
        // In this case the sub-state is not advanced, so press_down is not reached and the test
        // repeats on the next frame.
        if ((h.rules() & 0x400) && (h.flags() & 0x20) && !(h.f16(h.r, W::kFlags68) & 0x1)) {
            h.set_bits(h.r, W::kFlagsA, 0x0001);
            h.set_bits(h.r, W::kFlags68, 0x0010);
        } else {
            h.next();
        }
        break;
    }
    case 3: press_down(h); break;
    case 4:
        args(ctx, h.r);
        GAME_CALL(8014158C);
        h.next();
        break;
    case 5:
        h.motion(7561 + h.side(), 6);
        h.next();
        break;
    case 6:
        h.confine(2.0f, 0xFFFFE);
        h.ended(0x200);
        break;
    case 7:
        if (h.side()) {
            h.motion(7463, 6);
        } else {
            h.motion((entry_flags(rdram, h.o) & 0x10) ? 7461 : 7462, 6);
        }
        h.next();
        [[fallthrough]];
    case 8:
        h.confine(2.0f, 0xFFFFE);
        h.ended(0x81);
        break;
    default: break;
    }
}

// Getting up off the mat under the pad (motion 7863/7864), or from the side
// (7865/7866) facing the sector's facing; the press countdown starts the
// rise.
GAME_FUNC(ovl_d, 800F60D8, 0x1DC) {
    const Down h(rdram, ctx);
    h.keep(4.0f);
    h.confine(2.0f, 2);
    const bool side = (h.flags() & 0x10) != 0;
    if (h.sub() == 0) {
        h.set_bits(h.r, W::kFlagsA, 0x0001);
        if (side) {
            h.motion(7865, 0);
            put32(rdram, h.r + W::kFacing, u32(rdram, kFacings2 + 4 * uint32_t(int32_t(s16(rdram, h.r + W::kSector)))));
        } else {
            h.motion(7863, 1);
        }
        h.next();
    } else if (h.sub() == 1) {
        if (!side) {
            args(ctx, h.block, h.held(), 1);
            GAME_CALL(80142F64);
            h.tap(1);
        }
        bool start = false;
        // This pair of bits starts the rise without asking the press countdown at all.
        if ((h.match_state() & 0x40) && (h.f16(h.r, W::kFlags68) & 0x4)) {
            start = true;
        } else if (h.presses_done()) {
            if (s32(rdram, h.block + Block::kInput) == 0) {
                start = true;
            } else {
                // With a nonzero input word, finished presses do not start the rise; the count is
                // zeroed and the wrestler stays in this sub-state.
                put16(rdram, h.r + W::kPress, 0);
            }
        }
        if (start) {
            if (side) {
                h.motion(7866, 0);
            } else {
                h.motion(7864, 3);
            }
            h.next();
        }
    } else if (h.sub() == 2) {
        if (!side) h.tap(1);
        h.ended(0);
    }
}

// Two get-up motions, then state 1.
GAME_FUNC(ovl_d, 800F62B4, 0xD0) {
    const Down h(rdram, ctx);
    h.keep(4.0f);
    h.confine(2.0f, 0xFFFFE);
    h.tap(1);
    if (h.sub() == 0) {
        h.motion(7869, 1);
        h.next();
    } else if (h.sub() == 1 && h.countdown() <= 0) {
        h.motion(7870, 1);
        h.next();
    } else if (h.sub() == 2 && h.countdown() <= 0) {
        h.state(1);
    }
}

// Landing after a throw: the throw's effect, a landing motion by +0x4C, then
// the escapes while it plays.
GAME_FUNC(ovl_d, 800F6384, 0x2F0) {
    const Down h(rdram, ctx);
    const uint32_t f = u32(rdram, h.r + W::kFlags4C);
    if (h.sub() == 0) {
        if (!(f & 0x80000)) {
            const uint32_t x = h.linked(Block::kHolder);
            move_effect(rdram, ctx, x, x, h.r);
        }
        // When no motion bit is set the current motion simply goes on, and the sub-state still
        // advances.
        h.motion_if(landing_motion(f), 3);
        h.next();
    } else if (h.sub() == 1) {
        h.tap(1);
        h.keep(4.0f);
        // Ends without confining the body or trying any escape.
        if (u32(rdram, h.r + kFlags48) & 0x20000) {
            h.ended(0x200);
            return;
        }
        // The confinement runs first and its result bits feed the escape tests. Mask 46 selects
        // body points 1, 2, 3 and 5.
        landing_escapes(h, h.confine(2.0f, 46));
    }
}
