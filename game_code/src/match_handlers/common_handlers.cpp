// The common wrestler state handlers of the match overlay: the wait for the
// match to begin, and the handler in which a wrestler under control turns
// its buttons, contact flags and the match flags into a state change (its
// special cases, then the transition checks in their order of priority,
// stopping at the first that fires), with its two registered inner entries.
// Also the handlers of a wrestler on its own: the stick-driven start of a
// move, a standing recovery, a move played alone along a glide, a wait
// turning toward the opponent, a three-motion sequence by facing and a fixed
// pose chosen by the held buttons.
#include "handler_access.hpp"

using namespace game_code::match;

// Turns a wrestler's buttons, stick and flags into state changes, one handler call at a time. The
// main handler runs its special cases first, then blanks or keeps the input, then tries a ranked
// list of transition checks that ends at the first success; two inner entries join it midway and
// share its stack frame. The stick-driven handler reuses several of those checks while its move
// plays. The remaining handlers are small sequences that start a motion, wait for its countdown
// and pass on to another sub-state or state. Values that must last between calls live in the
// wrestler's record or in tables indexed by wrestler.
GAME_DECL(800140FC);
GAME_DECL(80014594);
GAME_DECL(80015DC0);
GAME_DECL(800F9494);
GAME_DECL(800F9DC0);
GAME_DECL(800FA04C);
GAME_DECL(800FB76C);
GAME_DECL(800FB8A8);
GAME_DECL(800FB90C);
GAME_DECL(800FBEF8);
GAME_DECL(801308E0);
GAME_DECL(801309F4);
GAME_DECL(80133A6C);
GAME_DECL(80133C00);
GAME_DECL(80140BB4);
GAME_DECL(80142F64);
GAME_DECL(8013E40C);
GAME_DECL(8013E460);
GAME_DECL(8013EAF8);
GAME_DECL(8013F580);
GAME_DECL(8013F6E0);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(801486E0);
GAME_DECL(80148884);
GAME_DECL(801509CC);
GAME_DECL(8014DC30);
GAME_DECL(8014DF78);
GAME_DECL(8014E198);
GAME_DECL(8014E4A0);
GAME_DECL(8014E570);
GAME_DECL(8014E6C8);
GAME_DECL(8014E784);
GAME_DECL(8014E81C);
GAME_DECL(8014E948);
GAME_DECL(8014EABC);
GAME_DECL(8014ED54);
GAME_DECL(8014EFE4);
GAME_DECL(8014F1F0);
GAME_DECL(8014F3AC);
GAME_DECL(8014F6C8);
GAME_DECL(8014F820);
GAME_DECL(8014F8AC);
GAME_DECL(80150F8C);

namespace {

// The common handler's frame: s0-s2 from +0x10, ra at +0x1C; its inner
// entries run on it with s0 = the block.
constexpr uint32_t kFrameSize = 32, kS0 = 0x10, kRa = 0x1C;
// Three registers from s0 are saved; the count and offsets must be the same in opening and
// closing, as an inner entry closes a frame it didn't open.
constexpr int kSaved = 3;

constexpr uint32_t kRunByte = 0x80175790;    // bit 0: the match has begun
constexpr uint32_t kFirstWinner = 0x80174EF8; // s32 wrestler index
constexpr uint32_t kStickAngles = 0x8015D9C0; // s32 per wrestler
// The same table that carry_strike.cpp reads as kSideAngles.
constexpr uint32_t kFacings = 0x80153C10;     // s32 by sector
constexpr uint32_t kWord86 = 0x86, kWord34 = 0x34, kWord38 = 0x38;
constexpr uint32_t kByte75 = W::kRecoveryFlags;

struct Handler : StateHandler {
    uint32_t o;

    Handler(uint8_t* rd, zarnet_context* c) : Handler(rd, c, U32(c->r4)) {}
    // The inner entries pass the block themselves, because they take it from s0 and not from the
    // first argument register.
    Handler(uint8_t* rd, zarnet_context* c, uint32_t b) : StateHandler(rd, c, b), o(u32(rd, b + Block::kOpponent)) {}

    uint16_t flags() const { return u16(rdram, r + W::kFlagsA); }
    uint16_t flags68() const { return u16(rdram, r + W::kFlags68); }
    uint16_t held() const { return u16(rdram, block + Block::kHeld); }
    uint16_t pressed() const { return u16(rdram, block + Block::kPressed); }
    int32_t index() const { return s16(rdram, r + W::kIndex); }
    void state_plain(int32_t s) const {
        args(ctx, r, uint32_t(s));
        GAME_CALL(800F8EE0);
    }
    // +0x84 from the sector, then state s.
    void state_by_sector(int32_t s) const {
        put16(rdram, r + W::kSavedSector, u16(rdram, r + W::kSector));
        state(s);
    }
    // Turns toward the opponent by at most 341; bit 0x200 of +0x60 on arrival.
    void turn_to_opponent() const {
        args(ctx, r, u32(rdram, block + Block::kHeading), 341, 0x200);
        GAME_CALL(800F9494);
    }
    // The result packs two codes, the low and the high half, which from_turn splits and tests
    // separately.
    uint32_t placement(uint16_t buttons) const {
        args(ctx, block, buttons, 0, u32(rdram, block + Block::kDistance));
        GAME_CALL(80142F64);
        return U32(ctx->r2);
    }
    int32_t meter(int32_t op) const {
        args(ctx, r, uint32_t(op));
        GAME_CALL(801309F4);
        return int32_t(U32(ctx->r2));
    }
    void partner_class() const {
        args(ctx, r);
        GAME_CALL(80148884);
    }
    void keep(float margin) const { contact_placement(rdram, ctx, r, margin); }
    void confine(float step, uint32_t sides, uint32_t points) const {
        args(ctx, r, game_code::float_to_bits(step), sides, points);
        GAME_CALL(8013EAF8);
    }
    void select(int32_t slot, int32_t e) const { select_entry(rdram, ctx, r, slot, e); }
    void start_move(int32_t mode) const { motion(move_motion(rdram, ctx, r, 0), mode); }
    void effect_update() const {
        args(ctx, r);
        GAME_CALL(801509CC);
    }
    bool edge_placement() const {
        args(ctx, r);
        GAME_CALL(800FB76C);
        return U32(ctx->r2) != 0;
    }
    void press_count() const {
        args(ctx, block);
        GAME_CALL(800FB90C);
    }
    // The move's effect on the opponent at the end of the move, unless only
    // the mover stands in the zone of bit 0x20.
    void finish_effect() const {
        if (!((flags() & 0x20) && !(u16(rdram, o + W::kFlagsA) & 0x20))) move_effect(rdram, ctx, r, r, o);
        args(ctx, r, o);
        GAME_CALL(800F9DC0);
    }
    int32_t stick_angle() const {
        // The stick values are stored as whole numbers, but the call takes two floats, in f12 and
        // f14.
        ctx->f12.fl = float(s32(rdram, block + Block::kStickX));
        ctx->f14.fl = float(s32(rdram, block + Block::kStickY));
        GAME_CALL(8013F6E0);
        return int32_t(U32(ctx->r2));
    }
};

// A transition check run with the block and a1; true when it fired.
#define FIRES(addr, a1)                      \
    ([&] {                                   \
        args(ctx, block, uint32_t(a1));      \
        GAME_CALL(addr);                     \
        return U32(ctx->r2) != 0;            \
    }())

// Split at the points where the inner entries come in: 800F4204 continues with step_37 and
// 800F432C with from_turn. Moving work across those borders changes what these entries do.
struct Common : Handler {
    using Handler::Handler;

    void paused() const;
    bool special_cases() const;
    void step_37() const;
    void common_part() const;
    void from_turn() const;
};

// While the match is held (state byte bit 6).
void Common::paused() const {
    if (!(flags68() & 0x4)) {
        // Without bit 0x4 the wrestler may still turn and be placed, but with no buttons, and no
        // state is changed here.
        if (flags() & 0x68) turn_to_opponent();
        placement(0);
        return;
    }
    // These tests don't exclude each other, and the flags are read again before each one, so a
    // later state call can follow an earlier one.
    if (flags() & 0x8) state(27);
    if (flags() & 0x10) state_by_sector(120);
    if (!(flags() & 0x60)) return;
    state((u32(rdram, kRuleWord) & 0x100) ? 27 : 135);
}

// Steps 3.1-3.6; true when the handler is to return.
bool Common::special_cases() const {
    if (flags68() & 0x1) or16(rdram, r + W::kFlags68, 0x2);
    // Gets the buttons before common_part can blank them.
    args(ctx, r, pressed());
    GAME_CALL(800FA04C);
    if (U32(ctx->r2) != 0) return true;
    if (flags68() & 0x1) {
        if (flags() & 0x8) return state(152), true;
        if (flags() & 0x10) return state_by_sector(119), true;
    }
    if (u8(rdram, r + W::kSwitch) & 0x10) {
        // The request is used up even if the test below fails, so it is judged once and not on
        // every call.
        and8(rdram, r + W::kSwitch, uint8_t(~0x10));
        bool all = true;
        for (int i = 0; i < kWrestlers && all; ++i) {
            if (i == index()) continue;
            const uint32_t w = record_of(i);
            // Each other record must have flag 0x20 and bit 0x1, with its switch bit clear and a
            // state other than 167. The loop ends at the first that doesn't, and it doesn't ask
            // whether a record is in use.
            all = (u16(rdram, w + W::kFlagsA) & 0x20) && (u16(rdram, w + W::kFlags68) & 0x1) &&
                  !(u8(rdram, w + W::kSwitch) & 0x1) && s16(rdram, w + W::kState) != 167;
        }
        if (all) {
            or16(rdram, r + W::kFlags68, 0x100);
            args(ctx, 1);
            GAME_CALL(80015DC0);
            return true;
        }
    }
    args(ctx, r);
    GAME_CALL(801486E0);
    if (U32(ctx->r2) != 0) return state(148), true;
    const uint32_t option = u32(rdram, kOptionWord);
    // Option bits 0x10200 are enough by themselves, while 0x100 also needs control bit 0x8. All of
    // it depends on the rule bit and flag 0x20. The entry 800F4204 repeats only the 0x10200 part.
    if ((u32(rdram, kRuleWord) & 0x4) && (flags() & 0x20) &&
        (((option & 0x100) && (u8(rdram, r + W::kControl) & 0x8)) || (option & 0x10200))) {
        return state(135), true;
    }
    return false;
}

// Step 3.7, then the common part.
void Common::step_37() const {
    // With control bits 0x3 set and a zero answer from the call, flags 0x8 and 0x10 lead straight
    // to a state. In the other cases the common part still runs.
    if (u8(rdram, r + W::kControl) & 0x3) {
        args(ctx, r);
        GAME_CALL(80133A6C);
        if (U32(ctx->r2) == 0) {
            if (flags() & 0x8) return state(168);
            if (flags() & 0x10) return state_by_sector(119);
        }
    }
    common_part();
}

void Common::common_part() const {
    if (u8(rdram, r + W::kSwitch) & 0x1) {
        // The input is wiped in the block itself, because the transition checks receive the block
        // and read it from there.
        put16(rdram, block + Block::kHeld, 0);
        put16(rdram, block + Block::kPressed, 0);
        put32(rdram, block + Block::kInput, 0);
    }
    // Under this rule a wrestler with flag 0x20 and without bit 0x1 loses its input as well, and
    // two flags record that.
    if ((u32(rdram, kRuleWord) & 0x400) && (flags() & 0x20) && !(flags68() & 0x1)) {
        or16(rdram, r + W::kFlagsA, 0x1);
        or16(rdram, r + W::kFlags68, 0x10);
        put16(rdram, block + Block::kHeld, 0);
        put16(rdram, block + Block::kPressed, 0);
        put32(rdram, block + Block::kInput, 0);
    }
    put16(rdram, r + kWord86, 0);
    put16(rdram, r + kWord34, 0);
    // All ones is -1, meaning no target. The entry 800F432C repeats this write and the next one
    // before it goes on to from_turn.
    put32(rdram, r + W::kActsOn, 0xFFFFFFFFu);
    put16(rdram, r + kWord38, 0xFFFF);
    from_turn();
}

// Steps 4.4-4.12.
void Common::from_turn() const {
    if (flags() & 0x68) turn_to_opponent();
    args(ctx, r, 1);
    GAME_CALL(801308E0);
    meter(1);
    partner_class();
    args(ctx, r);
    GAME_CALL(800FBEF8);
    const uint32_t result = placement(held());
    // Runs between the placement and its storing, so the word at kWordA4 keeps its former value
    // when this check fires.
    if (FIRES(8014E4A0, 0)) return;
    put32(rdram, r + W::kWordA4, result);
    // A result of 0x00030001 gives low 1 and high 3.
    const uint16_t low = uint16_t(result), high = uint16_t(result >> 16);
    if (low == 0) {
        // Called with zeros as well, but then its answer is ignored and the checks go on.
        args(ctx, block, 0, 0);
        GAME_CALL(8014DF78);
    } else {
        args(ctx, block, low, 1);
        GAME_CALL(8014DF78);
        if (U32(ctx->r2) != 0) return;
        if (FIRES(8014EABC, low) || FIRES(8014DC30, low) || FIRES(8014E198, low)) return;
    }
    if (high != 0) {
        if (FIRES(8014E570, high) || FIRES(8014E6C8, high) || FIRES(8014E784, high) ||
            FIRES(8014E81C, high) || FIRES(80150F8C, high)) {
            return;
        }
    }
    // The order is the priority: || stops at the first check that fires, so the later ones aren't
    // called at all. Reordering them changes which move wins when two are possible.
    if (FIRES(8014E948, 0) || FIRES(8014F1F0, 0) || FIRES(8014EFE4, 0) ||
        FIRES(8014ED54, 0) || FIRES(8014F3AC, 0) || FIRES(8014F6C8, 0) ||
        FIRES(8014F8AC, 0)) {
        return;
    }
    FIRES(8014F820, 0);
}

void open_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    open_saved_frame(rdram, ctx, kFrameSize, kS0, kSaved, kRa);
    // The inner entries find the block in s0. The value is sign-extended, as a 32-bit value is
    // kept in a 64-bit register.
    ctx->r16 = S32(block);
}
void close_frame(uint8_t* rdram, zarnet_context* ctx) { close_saved_frame(rdram, ctx, kFrameSize, kS0, kSaved, kRa); }

} // namespace

// ---- common state handlers ------------------------------------------------------------------

// Waits for the match to begin: motion 6807 (6808 on the side), then state 1
// once bit 0 of the run byte is set.
GAME_FUNC(ovl_d, 800F3E88, 0xDC) {
    const Handler h(rdram, ctx);
    if (h.sub() == 0) {
        args(ctx, h.r);
        GAME_CALL(80140BB4);
        // Started once in sub-state 0; the calls after that only poll the run byte.
        h.motion((h.flags() & 0x10) ? 6808 : 6807, 0);
        const uint8_t b75 = u8(rdram, h.r + kByte75);
        if (b75 & 0x1) {
            args(ctx, uint32_t(h.index()));
            GAME_CALL(800140FC);
        }
        if (b75 & 0x2) {
            args(ctx, uint32_t(h.index()));
            GAME_CALL(80014594);
        }
        h.set_sub(1);
    } else if (h.sub() == 1 && (u8(rdram, kRunByte) & 0x1)) {
        args(ctx, h.r);
        GAME_CALL(80133C00);
        h.state_plain(1);
    }
}

GAME_FUNC(ovl_d, 800F3F64, 0x2A0) {
    const Common h(rdram, ctx);
    // The frame stays open over the whole handler. The methods return here instead of leaving by
    // themselves, so the one close below matches it on every path.
    open_frame(rdram, ctx, h.block);
    or16(rdram, h.r + W::kFlagsC, 0x0100);
    if (u8(rdram, kStateByte) & 0x40) {
        h.paused();
    } else if (!h.special_cases()) {
        h.step_37();
    }
    close_frame(rdram, ctx);
}

// Inside step 3.6 of func_800F3F64 on its frame: s0 = the block, v0 = the
// high half of the option word's address.
GAME_FUNC_IN(ovl_d, 800F4204, 0x24) {
    const Common h(rdram, ctx, U32(ctx->r16));
    // The low half of the address is above 0x7FFF and counts as negative, so the high half is one
    // larger: with 0x80180000 in v0 the word read is at 0x801780A0.
    if (u32(rdram, U32(ctx->r2) - 0x7F60) & 0x10200) {
        h.state(135);
    } else {
        h.step_37();
    }
    close_frame(rdram, ctx);
}

// Inside step 4.3 of func_800F3F64 on its frame: s0 = the block, v0 = -1
// for word +0x14 of the record in v1.
GAME_FUNC_IN(ovl_d, 800F432C, 0x10) {
    const Common h(rdram, ctx, U32(ctx->r16));
    // The record comes from v1 and the value from v0, as the interrupted step left them; the block
    // is still taken from s0.
    const uint32_t r = U32(ctx->r3);
    put32(rdram, r + W::kActsOn, U32(ctx->r2));
    put16(rdram, r + kWord38, 0xFFFF);
    h.from_turn();
    close_frame(rdram, ctx);
}

// ---- free-standing and stick-driven handlers ---------------------------------------------------

// Standing recovery: motion 6958, then state 1.
GAME_FUNC(ovl_d, 800F4508, 0x98) {
    const Handler h(rdram, ctx);
    // Confinement and the partner call run in every sub-state, also in the call that ends the
    // recovery.
    h.confine(2.0f, 0, 0xFFFFE);
    h.partner_class();
    if (h.sub() == 0) {
        h.motion(6958, 2);
        h.next();
    } else if (h.sub() == 1 && h.countdown() <= 0) {
        h.state(1);
    }
}

namespace {

// Sub-states form three paths: 0, 1 for the plain start; 0, 7, 8, 2, 3 with a preparatory motion;
// 0, 4, 5, 6 while the match is held.
struct Stick : Handler {
    using Handler::Handler;

    // Kept outside the record so that running can compare the present stick with the angle at the
    // start.
    uint32_t saved_angle() const { return kStickAngles + 4 * uint32_t(s32(rdram, block + Block::kIndex)); }
    void move_on(float step) const {
        keep(4.0f);
        confine(step, 0, 0xFFFFE);
    }
    void choose() const;
    void running() const;
    void prepared() const;
    void winning() const;
};

void Stick::choose() const {
    // Cleared for the length of the move; running and prepared set it again at its end.
    and16(rdram, r + W::kFlagsD, uint16_t(~0x0080));
    const int32_t a = stick_angle();
    put32(rdram, saved_angle(), uint32_t(a));
    args(ctx, uint32_t(a));
    GAME_CALL(8013F580);
    const int32_t d = int32_t(U32(ctx->r2));
    const bool side = (flags() & 0x10) != 0;
    // Comes before the other choices, so a held match leads to the pose whatever the stick says.
    // Bit 0x20 stays up until sub-state 6 clears it.
    if (u8(rdram, kStateByte) & 0x40) {
        effect_update();
        set_sub(4);
        or8(rdram, kStateByte, 0x20);
        return;
    }
    // Leaves before the meter call, which is made later in sub-state 2 for this path.
    if (!side && d == 2) return set_sub(7);
    if (meter(5) != 0) {
        // Both bits are set at once: 0x1 prevents a second choice in running, and 0x2 leaves out
        // the meter(6) call at the end.
        or16(rdram, r + W::kStateFlags, 0x0003);
        select(index(), side ? 234 : 230);
        start_move(3);
        press_count();
        put16(rdram, o + kWord86, 0);
        return next();
    }
    int32_t e;
    if (u8(rdram, r + W::kMeterFlags) & 0x4) e = side ? 234 : 230;
    else if (side) e = 234;
    else e = d == 1 ? 229 : d == 3 ? 228 : 227;
    select(index(), e);
    int32_t m = move_motion(rdram, ctx, r, 0);
    const uint32_t ally = u32(rdram, block + Block::kPartner);
    // The partner must be another wrestler, since a block may name its own. If that one is under
    // 10 frames into state 27 with the same entry, the motion is taken from the partner's slot,
    // under the same entry number.
    if (!side && s16(rdram, ally + W::kIndex) != index() && !(u8(rdram, ally + W::kControl) & 1) &&
        s16(rdram, ally + W::kState) == 27 && s16(rdram, ally + W::kFrame) < 10 && s16(rdram, ally + W::kSelected) == e) {
        select(s32(rdram, r + W::kPartner), e);
        m = move_motion(rdram, ctx, r, 0);
    }
    motion(m, 3);
    next();
}

void Stick::running() const {
    if (flags() & 0x10) or16(rdram, r + W::kFlagsC, 0x0800);
    // One new choice is possible, within the first 7 frames and only with some input; bit 0x1
    // closes the window once it is used.
    if (!(u8(rdram, o + W::kControl) & 1) && !(u16(rdram, r + W::kStateFlags) & 1) && !(flags() & 0x10) &&
        s16(rdram, r + W::kFrame) < 7 && s32(rdram, block + Block::kInput) != 0) {
        const int32_t a = stick_angle();
        int32_t turned = angle_difference(rdram, ctx, s32(rdram, saved_angle()), a);
        if (turned < 0) turned = -turned;
        // Half a turn is 2048, so 1537 asks for more than three quarters of that: from 0 to 1600
        // counts, from 0 to 1500 doesn't.
        if (turned >= 1537) {
            int32_t e = 230;
            if (!(u8(rdram, o + W::kMeterFlags) & 0x4)) {
                const int32_t k = draw(rdram, ctx) & 3;
                // Draws 0, 1 and 2 give 227 to 229 and 3 gives 231. Entry 230 is left out, as it
                // belongs to the opponent's meter flag. The slot selected is the opponent's as
                // well.
                e = k < 3 ? 227 + k : 231;
            }
            select(s16(rdram, o + W::kIndex), e);
            start_move(3);
            or16(rdram, r + W::kStateFlags, 0x0001);
        }
    }
    // The checks keep the order used in from_turn. They are split into groups because 8014EFE4 is
    // the one that must return without the edge placement.
    if (FIRES(8014E948, 0) || FIRES(8014F1F0, 0)) {
        edge_placement();
        return;
    }
    if (FIRES(8014EFE4, 0)) return;
    if (FIRES(8014ED54, 0) || FIRES(8014F3AC, 0) || FIRES(8014F6C8, 0)) {
        edge_placement();
        return;
    }
    move_on(4.0f);
    if (countdown() > 0) return;
    or16(rdram, r + W::kFlagsD, 0x0080);
    finish_effect();
    end_motion(rdram, ctx, r);
    // Left out if meter(5) succeeded at the start.
    if (!(u16(rdram, r + W::kStateFlags) & 0x2)) meter(6);
    // The answer picks the way back to state 1: a nonzero one uses the plain change and sets
    // motion 6843 explicitly.
    if (edge_placement()) {
        state_plain(1);
        motion(6843, 2);
    } else {
        state(1);
    }
}

void Stick::prepared() const {
    if (FIRES(8014E948, 0)) return;
    // The button is tested first, so without a new press this check isn't even called.
    if ((pressed() & 0x10) && FIRES(8014F1F0, 0)) return;
    if (FIRES(8014EFE4, 0) || FIRES(8014ED54, 0) || FIRES(8014F3AC, 0) || FIRES(8014F6C8, 0)) return;
    move_on(4.0f);
    if (ended(0)) {
        or16(rdram, r + W::kFlagsD, 0x0080);
        finish_effect();
    }
}

void Stick::winning() const {
    // Several wrestlers can be in this pose, but only the first winner may touch the shared flag
    // word.
    const bool named = index() == s32(rdram, kFirstWinner);
    const int16_t count = int16_t(s16(rdram, r + W::kPhase) + 1);
    put16(rdram, r + W::kPhase, uint16_t(count));
    if (count == 30 && named) put32(rdram, kFlagWord, u32(rdram, kFlagWord) | 0x4);
    move_on(4.0f);
    if (countdown() > 0) return;
    const uint8_t frames = u8(rdram, r + W::kFrameCount);
    // Fills short motions up to 195 frames with a minimum wait of 15: 100 frames leave 95, and 180
    // or more leave 15. Sub-state 6 counts this down.
    put16(rdram, r + W::kPhase, uint16_t(frames < 181 ? 195 - frames : 15));
    if (named) put32(rdram, kFlagWord, u32(rdram, kFlagWord) | 0x4);
    end_motion(rdram, ctx, r);
    motion(motion_of_kind(rdram, ctx, block, 7, 0), 3);
    next();
}

} // namespace

// The stick-driven start: a move chosen by the stick's direction, re-chosen
// once on a sharp turn of the stick early in the motion; a preparatory
// motion first for the stick pointing back; the winner's pose while the
// match is held.
GAME_FUNC(ovl_d, 800F45A0, 0x8A4) {
    const Stick h(rdram, ctx);
    h.partner_class();
    switch (h.sub()) {
    case 0: h.choose(); break;
    case 1: h.running(); break;
    case 2:
        h.select(h.index(), 231);
        h.start_move(1);
        // The meter is used only now, after the preparatory motion, with the same two bits as in
        // choose.
        if (h.meter(5) != 0) {
            or16(rdram, h.r + W::kStateFlags, 0x0003);
            h.press_count();
        }
        h.next();
        break;
    case 3: h.prepared(); break;
    case 4:
        h.select(h.index(), 235);
        h.start_move(3);
        // winning counts up from here, so the phase has to start at zero.
        put16(rdram, h.r + W::kPhase, 0);
        h.next();
        break;
    case 5: h.winning(); break;
    case 6: {
        const int16_t count = int16_t(s16(rdram, h.r + W::kPhase) - 1);
        put16(rdram, h.r + W::kPhase, uint16_t(count));
        // Tested in the single call in which the count reaches 0.
        if (count == 0 && h.index() == s32(rdram, kFirstWinner) && (u32(rdram, kFlagWord) & 0x100)) {
            put32(rdram, kFlagWord, u32(rdram, kFlagWord) | 0x1);
            and8(rdram, kStateByte, uint8_t(~0x20));
        }
        // Held at -30, so the 16-bit count can't wrap round to positive values and pass 0 a second
        // time.
        if (count <= -30) put16(rdram, h.r + W::kPhase, uint16_t(-30));
        break;
    }
    case 7:
        or16(rdram, h.r + W::kFlagsA, 0x0001);
        h.motion(7567, 3);
        h.next();
        break;
    case 8:
        or16(rdram, h.r + W::kFlagsA, 0x0001);
        h.move_on(4.0f);
        if (h.countdown() <= 0) {
            end_motion(rdram, ctx, h.r);
            h.set_sub(2);
        }
        break;
    default: break;
    }
}

// A move played alone along a glide with no partner.
GAME_FUNC(ovl_d, 800F4E44, 0xE4) {
    const Handler h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x0001);
    if (h.sub() == 0) {
        and16(rdram, h.r + W::kFlagsD, uint16_t(~0x0080));
        h.select(h.index(), 232);
        and16(rdram, h.r + W::kFlagsC, uint16_t(~0x0001));
        h.start_move(2);
        // No other wrestler is given: the second argument is 0, where the paired moves pass their
        // opponent.
        args(ctx, h.r, 0, 0);
        GAME_CALL(80145840);
        h.next();
    }
    // sub is read again after next, so the first glide step already happens in the call that
    // starts the move. The move ends with its motion, not with the glide, whose result isn't used.
    if (h.sub() == 0 || h.sub() == 1) {
        args(ctx, h.r, 0);
        GAME_CALL(80146C28);
        if (h.ended(0x2000)) or16(rdram, h.r + W::kFlagsD, 0x0080);
    }
}

// A wait turning toward the opponent while R is held.
GAME_FUNC(ovl_d, 800F6674, 0x1A4) {
    const Handler h(rdram, ctx);
    h.keep(4.0f);
    h.confine(1.0f, 0, 2);
    const uint32_t phase = h.r + W::kPhase;
    switch (h.sub()) {
    case 0:
        or16(rdram, h.r + W::kFlagsC, 0x0100);
        h.motion(motion_of_kind(rdram, ctx, h.block, 2, 0), 3);
        put16(rdram, phase, 0);
        h.next();
        break;
    case 1: {
        or16(rdram, h.r + W::kFlagsC, 0x0100);
        h.turn_to_opponent();
        const uint16_t count = uint16_t(u16(rdram, phase) + 1);
        put16(rdram, phase, count);
        // At least five calls pass before the button can end the wait; the limit of 100 keeps a
        // long hold from overflowing the count.
        if (count < 5) break;
        if (count >= 100) put16(rdram, phase, 100);
        GAME_CALL(800FB8A8);
        // The wait goes on only while the button is held and the call above returned 0. That
        // result must be read before another call replaces it.
        if ((h.held() & 0x10) && U32(ctx->r2) == 0) break;
        h.motion(motion_of_kind(rdram, ctx, h.block, 1, 0), 3);
        // Starting from 100, sub-state 2 reaches 106 after six calls and then returns to state 1.
        put16(rdram, phase, 100);
        h.next();
        break;
    }
    case 2:
        or16(rdram, h.r + W::kFlagsC, 0x0100);
        h.turn_to_opponent();
        put16(rdram, phase, uint16_t(u16(rdram, phase) + 1));
        if (s16(rdram, phase) >= 106) h.state(1);
        break;
    case 3:
        h.motion(7460, 3);
        h.next();
        break;
    case 4: h.ended(0x47); break;
    default: break;
    }
}

// Three motions chosen by the facing against the sector's facing, then the
// move's effect on the opponent and the closing motion.
GAME_FUNC(ovl_d, 800F8C44, 0x1D4) {
    const Handler h(rdram, ctx);
    // The unsigned cast sends a negative sub-state to the second branch, together with 4 and
    // above.
    if (uint16_t(h.sub()) < 4) {
        h.keep(4.0f);
        h.confine(4.0f, 0, 2);
    } else {
        args(ctx, h.r, 0xC00, game_code::float_to_bits(4.0f));
        GAME_CALL(8013E460);
        h.confine(2.0f, 0xC00, 0xFFFFE);
    }
    switch (h.sub()) {
    case 0: {
        // The saved sector isn't masked here, so it has to be a valid index already.
        const int32_t facing = s32(rdram, kFacings + 4 * uint32_t(int32_t(s16(rdram, h.r + W::kSavedSector))));
        int32_t a = angle_difference(rdram, ctx, facing, s32(rdram, h.r + W::kFacing));
        if (a < 0) a = -a;
        // Less than a quarter turn either way takes the even motions, otherwise the odd ones. Bit
        // 0x1 remembers the choice for sub-state 4.
        if (a < 1024) {
            or16(rdram, h.r + W::kStateFlags, 0x0001);
            h.motion(8234, 3);
        } else {
            h.motion(8233, 3);
        }
        h.next();
        break;
    }
    case 1:
    case 2:
        if (h.countdown() <= 0) {
            // Steps of two stay within the chosen set: 8234, 8236, 8238 or 8233, 8235, 8237.
            h.motion(s16(rdram, h.r + W::kMotion) + 2, 3);
            h.next();
        }
        break;
    case 3: h.ended(0); break;
    case 4: {
        // The opponent is passed as the one acting and this wrestler as the other, the reverse of
        // finish_effect.
        move_effect(rdram, ctx, h.o, h.o, h.r);
        // With flag 0x2000 the result is 8240 or 8239, without it 8242 or 8241; the first of each
        // pair belongs to bit 0x1.
        const int32_t m = 8240 + ((u32(rdram, h.r + W::kFlags4C) & 0x2000) ? 0 : 2) -
                          ((u16(rdram, h.r + W::kStateFlags) & 0x1) ? 0 : 1);
        h.motion(m, 3);
        // The mask clears 0x08, 0x10, 0x20 and 0x40 together, so 0x20 is the only one of the four
        // left set.
        put16(rdram, h.r + W::kFlagsA, uint16_t((h.flags() & ~0x78) | 0x20));
        h.next();
        break;
    }
    case 5: h.ended(0x200); break;
    default: break;
    }
}

// A fixed pose at the ring's middle chosen by the held direction.
GAME_FUNC(ovl_d, 800F8E18, 0xC8) {
    const Handler h(rdram, ctx);
    if (h.sub() == 0) {
        putf(rdram, h.r + W::kPosX, 0.0f);
        putf(rdram, h.r + W::kPosY, 90.0f);
        putf(rdram, h.r + W::kPosZ, 0.0f);
        put32(rdram, h.r + W::kFacing, uint32_t(-1024));
        const uint16_t held = h.held();
        int32_t m = 12279;
        // The first match wins: 0x200 beats the rest, then 0x400, 0x100 and 0x800. Holding 0x600
        // gives 8271 and 0x500 gives 8270. The buttons are read once, so later changes don't alter
        // the pose.
        if (held & 0x200) m = 8271;
        else if (held & 0x500) m = (held & 0x400) ? 8270 : 8269;
        else if (held & 0x800) m = 8268;
        h.motion(m, 0);
        h.next();
    } else if (h.sub() == 1 && h.countdown() <= 0) {
        h.state(1);
    }
}
