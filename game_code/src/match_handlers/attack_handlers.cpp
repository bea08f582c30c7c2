// Attack state handlers of the match overlay: each selects its move, starts
// the motion, looks for a wrestler the motion reaches during its active
// frames, hits the first one found and keeps the attacker in its area until
// the motion ends. Also the decision handler of a wrestler facing its
// opponent, which moves and turns it and either changes to a grapple or
// special state or starts a strike itself.
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(80133D2C);
GAME_DECL(80134BB0);
GAME_DECL(80135E90);
GAME_DECL(80121C50);
GAME_DECL(800F92F8);
GAME_DECL(8013E4E8);
GAME_DECL(8013E35C);
GAME_DECL(80143EB0);
GAME_DECL(80143ED8);
GAME_DECL(80142F64);
GAME_DECL(8014EF0C);
GAME_DECL(801509CC);

namespace {

constexpr uint32_t kSearching = 0x80174EF4;   // one bit per wrestler, set by the state step
constexpr uint32_t kSearchMasks = 0x801543BC; // u32 mask by wrestler index
constexpr uint32_t kTurnHeadingsFlagged = 0x80153C30; // s32 by +0x84, move flag 0x100000
constexpr uint32_t kTurnHeadings = 0x80153C40;
constexpr uint32_t kSideHeadings = 0x80153C20; // s32 by side +0x82
constexpr uint32_t kGrappleMoves = 0x80153B90; // s16 rows
// Distance limits of the decision handler (doubles).
constexpr uint32_t kReachFromSideA = 0x80157728, kReachFromSideB = 0x80157730, kReachHigh = 0x80157738;
constexpr uint32_t kReachLow = 0x80157740, kReachDownA = 0x80157748, kReachDownB = 0x80157750;
constexpr uint32_t kStrikeFar = 0x80157758;

// Record fields used only here.
constexpr uint32_t kDecision = 0x6E, kStatusByte = 0x63;
constexpr uint32_t kOpponentPress = W::kPress;

constexpr int32_t kMiss = -1;

// Built anew on each handler call. The opponent and index are read once, while the zone, state and
// move accessors read the record each time and so show what a routine called in between has
// changed. p is the opponent named by the block; the wrestler a search finds can be a different
// one.
struct Attack : StateHandler {
    uint32_t p;
    int32_t idx;

    Attack(uint8_t* rd, zarnet_context* c)
        : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)), idx(s32(rd, block + Block::kIndex)) {}

    int16_t st() const { return s16(rdram, r + W::kState); }
    uint16_t zone() const { return u16(rdram, r + W::kFlagsA); }
    uint16_t zone_p() const { return u16(rdram, p + W::kFlagsA); }
    uint32_t move_flags() const { return entry_flags(rdram, r); }
    int16_t move() const { return s16(rdram, r + W::kSelected); }
    float distance() const { return f32(rdram, block + Block::kDistance); }
    int32_t heading_to_opponent() const { return s32(rdram, block + Block::kHeading); }

    void clear_search_bit() const {
        // One word holds the bits of all wrestlers, so just this wrestler's mask is removed: mask
        // 0x4 turns 0x7 into 0x3.
        put32(rdram, kSearching, u32(rdram, kSearching) & ~u32(rdram, kSearchMasks + 4 * uint32_t(idx)));
    }
    void select(int32_t m) const { select_entry(rdram, ctx, r, idx, m); }
    void select_in(int32_t group, int32_t m) const { select_entry(rdram, ctx, r, group, m); }
    void select_common(int32_t e) const {
        args(ctx, r, uint32_t(e));
        GAME_CALL(800FA2D8);
    }
    // The motion comes from the selected move, so a select call has to come first. Starting before
    // selecting would play the motion of the previous move.
    void start(int32_t mode) const { motion(move_motion(rdram, ctx, r, 0), mode); }
    int32_t search(int32_t mode) const {
        args(ctx, r, uint32_t(mode));
        GAME_CALL(80133D2C);
        return int32_t(U32(ctx->r2));
    }
    // The flags tell 80134BB0 which strike landed. Each strike in these handlers passes a single
    // bit that no other one uses.
    void hit(int32_t t, uint32_t flags) const {
        args(ctx, r, record_of(t), flags);
        GAME_CALL(80134BB0);
    }
    // The active phase: a wrestler reached moves the sub-state on and is hit.
    void strike(int32_t mode, uint32_t flags, bool clear_bit = true) const {
        if (clear_bit) clear_search_bit();
        const int32_t t = search(mode);
        // A miss leaves the sub-state alone, so the search is repeated on the next call until
        // something is reached or the motion ends.
        if (t == kMiss) return;
        // Moving on first means one attack hits one wrestler. It also keeps the step from being
        // applied to a new state, should the hit give the attacker one.
        next();
        hit(t, flags);
    }
    void push(float divisor) const { contact_placement(rdram, ctx, r, divisor); }
    void confine_by_state() const {
        args(ctx, r);
        GAME_CALL(80135E90);
    }
    // The points argument is a bit mask of body points: 2 stands for point 1, and 0xE for points 1
    // to 3.
    void confine(float divisor, uint32_t points) const {
        args(ctx, r, game_code::float_to_bits(divisor), 0, points);
        GAME_CALL(8013EAF8);
    }
    void motion_push() const {
        args(ctx, r);
        GAME_CALL(8013E4E8);
    }
    // The tail most attacks end every active and recovery call with.
    void tail(float divisor) const {
        push(divisor);
        confine_by_state();
        ended(0);
    }
    void value_table(int32_t which) const {
        args(ctx, r, uint32_t(which));
        GAME_CALL(800FA338);
    }
    void sub_state_to(int32_t n) const {
        args(ctx, r, uint32_t(n));
        GAME_CALL(800F92F8);
    }
    int32_t abs_difference(int32_t a, int32_t b) const {
        const int32_t d = angle_difference(rdram, ctx, a, b);
        return d < 0 ? -d : d;
    }
};

// A strike with a move chosen in sub-state 0, started at once, searching in
// sub-state 1 and pushed with `divisor`.
void simple_strike(const Attack& h, int32_t move, int32_t mode, uint32_t flags, float divisor) {
    // The cases fall through, so the first call selects, starts, searches and pushes in one go.
    // After a hit the sub-state is 2 and the search is skipped, while the tail still runs on hit
    // and miss alike and ends the motion.
    switch (h.sub()) {
    case 0:
        h.select(move);
        h.start(3);
        h.set_sub(1);
        [[fallthrough]];
    case 1: h.strike(mode, flags); [[fallthrough]];
    case 2: h.tail(divisor); break;
    default: break;
    }
}

// A strike of a fixed motion and common entry, the search bit cleared when
// it starts, kept to body point 1 of its area.
void confined_strike(const Attack& h, int32_t m, int32_t entry, int32_t mode, uint32_t flags) {
    switch (h.sub()) {
    case 0:
        // The bit is cleared once here, which is why the strike below is told not to clear it. The
        // break delays the first search to the next call.
        h.clear_search_bit();
        // The motion number is given directly and not taken from an entry, so unlike start() it
        // does not depend on the selection that follows.
        h.motion(m, 3);
        h.select_common(entry);
        h.set_sub(1);
        break;
    case 1: h.strike(mode, flags, false); [[fallthrough]];
    case 2:
        h.push(2.0f);
        h.confine(2.0f, 2);
        h.ended(0);
        break;
    default: break;
    }
}

// Whether wrestler R stands right in front of its opponent for the second
// strike of a combination.
bool in_front(const Attack& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    // Accepts zone 0x08 against 0x08 or 0x10, or 0x20 against 0x20. Both control bytes must also
    // carry bit 0x08.
    const bool zones = ((h.zone() & 0x08) && (h.zone_p() & 0x18)) || (h.zone() & h.zone_p() & 0x20);
    if (!zones || !(u8(rdram, h.r + W::kControl) & u8(rdram, h.p + W::kControl) & 0x08)) return false;
    if (h.zone_p() & 0x200) return false;
    Frame frame(ctx, 40);
    const uint32_t vector = frame.at(0x18);
    args(ctx, h.r + W::kBody, h.p + W::kBody, game_code::float_to_bits(200.0f), vector);
    GAME_CALL(8013FB14);
    // On a zero answer the function leaves before the heading in the vector is read. 200.0 is the
    // distance handed to that test.
    if (U32(ctx->r2) == 0) return false;
    // The limit of 0x71 (113) is inclusive: with a facing of 1000, a heading of 1113 passes and
    // 1114 does not.
    return h.abs_difference(s32(rdram, h.r + W::kFacing), s32(rdram, vector + 0x0C)) <= 0x71;
}

bool anyone_marked(const uint8_t* rdram) {
    for (int32_t i = 0; i < kWrestlers; ++i) {
        // The slot is checked first so that a mark left in an unused record does not count. The
        // loop does not leave out the attacker, so its own mark counts as well.
        if (in_use(rdram, i) && (u8(rdram, record_of(i) + kStatusByte) & 0x10)) return true;
    }
    return false;
}

// The decision's state change, 0 for a strike of its own; -1 when the
// partner routine took over.
int32_t decision_state(const Attack& h, uint8_t d) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    const double dist = double(h.distance());
    const int16_t side = s16(rdram, h.r + W::kSector);
    // The side line case needs the wrestler in zone 0x20, the opponent in zone 0x10 and both in
    // the same sector. The two callers of from_side add their own distance limit.
    const bool side_line = (h.zone() & 0x20) && (h.zone_p() & 0x10) && side == s16(rdram, h.p + W::kSector);
    auto from_side = [&](uint32_t limit) {
        return side_line && dist < f64(rdram, limit) &&
               h.abs_difference(s32(rdram, kSideHeadings + 4 * uint32_t(int32_t(side))), h.heading_to_opponent()) < 0x400;
    };
    // 8014EF0C takes over completely in zone 0x10. The -1 tells the caller to neither change state
    // nor strike.
    if (h.zone() & 0x10) {
        args(ctx, h.block);
        GAME_CALL(8014EF0C);
        return -1;
    }
    const bool own_object = (u8(rdram, h.r + W::kObject) & 0x01) != 0;
    // With bit 0x01 a state is always returned, so a strike of its own is possible just when the
    // decision has bit 0x02 without 0x01.
    if (d & 0x01) {
        if (own_object) return 0x27;
        if (!(h.zone() & 0x20)) return 0x23;
        return from_side(kReachFromSideA) ? 0x2E : 0x23;
    }
    // From here the first match wins, so the order is the priority: the object, then the side
    // line, the height cases, the facing case and last the two cases on the opponent's byte. If
    // none fits, the 0 at the end makes the caller strike.
    if (own_object) return 0x26;
    if (from_side(kReachFromSideB)) return 0x2D;
    const int32_t facing = s32(rdram, h.r + W::kFacing);
    if ((h.zone() & 0x20) && (h.zone_p() & 0x40) && dist < f64(rdram, kReachHigh) &&
        h.abs_difference(h.heading_to_opponent(), facing) < 0x400)
        return 0xAD;
    if ((u16(rdram, h.r + W::kFlagsB) & 0x40) && (h.zone_p() & 0x20) && dist < f64(rdram, kReachLow) &&
        h.abs_difference(h.heading_to_opponent(), facing) < 0x400)
        return 0xAC;
    const uint16_t shared = h.zone() & h.zone_p();
    // Asks for the two facings to differ by more than 0x600, so wrestlers facing roughly the same
    // way do not qualify.
    if ((h.zone_p() & 0x800) && (shared & 0x68) && h.abs_difference(facing, s32(rdram, h.p + W::kFacing)) > 0x600)
        return 0x24;
    const uint8_t down = u8(rdram, h.p + W::kByte6D);
    if ((down & 0x01) && (shared & 0x08) && dist < f64(rdram, kReachDownA)) return 0x2B;
    if ((down & 0x08) && (shared & 0x08) && dist < f64(rdram, kReachDownB)) return 0x2C;
    return 0;
}

// The grapple attempt's contact push for sub-states 1 and 2.
void grapple_push(const Attack& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    args(ctx, h.r, 0, uint32_t(-1));
    GAME_CALL(8013E35C);
    const int32_t k = int32_t(U32(ctx->r2));
    const int16_t frame = s16(rdram, h.r + W::kFrame);
    const int32_t last = u8(rdram, h.r + W::kLastActive);
    // With nobody reported, the push starts only after the last active frame. For a last active
    // frame of 20, frame 20 gives no push and frame 21 pushes with divisor 8.
    if (k == -1) {
        if (frame > last) h.push(8.0f);
    } else if (!(u16(rdram, record_of(k) + W::kFlagsB) & 0x02)) {
        or16(rdram, h.r + W::kFlagsC, 0x6000);
        h.push(4.0f);
    } else if (frame < last) {
        if (u16(rdram, h.r + W::kStateFlags) & 0x01) h.push(4.0f);
    } else {
        h.push(8.0f);
    }
    or16(rdram, h.r + W::kFlagsD, 0x6000);
    h.confine_by_state();
    h.ended(0);
}

} // namespace

// A turn to a fixed heading by the side, then the strike of move 0xCF.
GAME_FUNC(ovl_d, 80135F70, 0x1DC) {
    const Attack h(rdram, ctx);
    const uint32_t q = uint32_t(int32_t(s16(rdram, h.r + W::kSavedSector)));
    switch (h.sub()) {
    case 0:
        args(ctx, h.r, q, 0);
        GAME_CALL(80121C50);
        h.select_in(s16(rdram, h.r + W::kIndex), 0xCF);
        h.set_sub(1);
        break;
    case 1: {
        // The table depends on a flag of the selected move, so the move must already be chosen in
        // sub-state 0, before the turn begins.
        const uint32_t table = (h.move_flags() & 0x100000) ? kTurnHeadingsFlagged : kTurnHeadings;
        args(ctx, h.r, u32(rdram, table + 4 * q), 0x155, 0);
        GAME_CALL(800F9494);
        // The motion waits for a nonzero answer from the turn routine. Until then the handler
        // stays in sub-state 1 and turns a little further on each call.
        if (U32(ctx->r2) != 0) {
            h.start(2);
            h.set_sub(2);
        }
        break;
    }
    case 2: h.strike(1, 0x8000); [[fallthrough]];
    case 3:
        // Flag 0x40 is renewed on each call up to and including the last active frame, and only
        // for moves that carry 0x4000.
        if ((h.move_flags() & 0x4000) && s16(rdram, h.r + W::kFrame) <= int32_t(u8(rdram, h.r + W::kLastActive)))
            or16(rdram, h.r + W::kFlagsC, 0x40);
        h.ended(0x400);
        break;
    default: break;
    }
}

// A strike chosen by the opponent's zone and state, with its follow-up.
GAME_FUNC(ovl_d, 8013614C, 0x350) {
    const Attack h(rdram, ctx);
    const bool held = (u16(rdram, h.block + Block::kRow0A) & 0x8000) != 0;
    switch (h.sub()) {
    case 0: {
        int32_t m;
        // The tests run from the most specific to the default. Apart from 0xCC, each choice has
        // two moves two numbers apart, and held picks between them, as with 0xC8 and 0xCA.
        const bool shared = (h.zone() & h.zone_p() & 0x08) != 0;
        const bool lifted = ((h.zone_p() & 0x800) && (u16(rdram, h.p + W::kStateFlags) & 0x28) == 0x28) ||
                            s16(rdram, h.p + W::kState) == 0x18;
        if (shared && lifted) m = held ? 0xCA : 0xC8;
        else if (shared && (u8(rdram, h.p + W::kByte6D) & 0x08)) m = 0xCC;
        else if (u16(rdram, h.r + W::kFlags5A) & 0x04) m = held ? 0xC2 : 0xC0;
        else m = held ? 0xC6 : 0xC4;
        h.select(m);
        h.sub_state_to(2);
        break;
    }
    case 1:
        // The follow-up's number is stored in the entry of the move just done, so it has to be
        // read before select replaces that entry. The facing then jumps straight to the opponent
        // with no gradual turn.
        h.select(s16(rdram, u32(rdram, h.r + W::kEntry) + Entry::kCode));
        put32(rdram, h.r + W::kFacing, uint32_t(h.heading_to_opponent()));
        h.set_sub(2);
        break;
    case 2:
        h.start(1);
        // Decided once, when the motion starts. A single marked wrestler is enough to withhold the
        // bit, and the position test is then not run at all.
        if (!anyone_marked(rdram) && in_front(h)) or16(rdram, h.r + W::kFlagsD, 0x10);
        h.set_sub(3);
        [[fallthrough]];
    case 3: {
        // The move is read back from the record because this sub-state also runs on later calls,
        // long after the choice in sub-state 0.
        const int16_t m = h.move();
        h.strike(1, (m == 0xC8 || m == 0xCA) ? 0x10 : m == 0xCC ? 0x4000 : 0x08);
        [[fallthrough]];
    }
    case 4:
        h.motion_push();
        h.confine_by_state();
        h.ended(0);
        break;
    default: break;
    }
}

// Three strikes by state (0x1F, 0x20, 0x21); another state does nothing.
GAME_FUNC(ovl_d, 8013649C, 0x254) {
    const Attack h(rdram, ctx);
    int32_t move, mode;
    uint32_t flags;
    // Worked out again on each call, because the search mode and flags are needed for as long as
    // the strike is looking for a target. The move number matters in sub-state 0 alone.
    switch (h.st()) {
    case 0x1F: move = 0xDA, mode = 0x11, flags = 0x20; break;
    case 0x20: move = 0xDB, mode = 0x13, flags = 0x40; break;
    case 0x21:
        move = (u16(rdram, h.r + W::kFlagsC) & 0x04) ? 0xDD : 0xDC, mode = 0x12, flags = 0x80;
        break;
    default: return;
    }
    switch (h.sub()) {
    case 0:
        h.select(move);
        h.start(2);
        h.set_sub(1);
        [[fallthrough]];
    case 1: h.strike(mode, flags); [[fallthrough]];
    case 2:
        h.push(2.0f);
        h.confine(2.0f, 0xE);
        h.ended(0);
        break;
    default: break;
    }
}

// The decision of a wrestler facing its opponent.
GAME_FUNC(ovl_d, 801366F0, 0x614) {
    const Attack h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        args(ctx, uint32_t(h.idx));
        GAME_CALL(80143EB0);
        h.set_sub(1);
        [[fallthrough]];
    case 1: {
        // While flag 0x80 is set and a motion still runs, the wrestler is neither moved nor
        // turned, but its decision is read all the same. The flag is dropped once the motion is
        // over.
        const bool keep = (u16(rdram, h.r + W::kFlagsC) & 0x80) && h.running();
        if (!keep) {
            if (!h.running()) and16(rdram, h.r + W::kFlagsC, uint16_t(~0x80));
            if (!(h.zone() & 0x10)) {
                // The distance is fetched as a raw word, which passes the float's bits unchanged
                // through an integer argument.
                args(ctx, h.block, u16(rdram, h.block + Block::kHeld), 0, u32(rdram, h.block + Block::kDistance));
                GAME_CALL(80142F64);
                args(ctx, h.r, uint32_t(h.heading_to_opponent()), 0x155, 0x200);
                GAME_CALL(800F9494);
            }
        }
        // The decision byte is written into the record and outlasts this state: the handlers
        // 80136D04, 80137930 and 80137A84 read it to choose their move.
        args(ctx, uint32_t(h.idx), h.r + kDecision);
        GAME_CALL(80143ED8);
        const uint8_t d = u8(rdram, h.r + kDecision);
        // With neither of the two low bits set nothing is decided, and the handler comes back to
        // sub-state 1 on the next call.
        if ((d & 0x03) == 0) return;
        if ((d & 0x0C) == 0x04) {
            h.state(0x53);
            h.set_sub(1);
            return;
        }
        const int32_t next = decision_state(h, d);
        // A positive result changes the state, -1 just stops, and 0 goes on to the strike below.
        if (next > 0) h.state(next);
        if (next != 0) return;
        // Bit 0x20 adds 1 and a distance at or beyond the limit adds 2. Both together give 0xAF,
        // neither gives 0xAC.
        const int32_t m = 0xAC + ((d & 0x20) ? 1 : 0) + (double(h.distance()) >= f64(rdram, kStrikeFar) ? 2 : 0);
        h.select(m);
        h.start(3);
        h.set_sub(2);
        break;
    }
    case 2: h.strike(1, 0x01); [[fallthrough]];
    case 3: h.tail(2.0f); break;
    default: break;
    }
}

// A strike chosen by the decision byte, with its follow-up.
GAME_FUNC(ovl_d, 80136D04, 0x188) {
    const Attack h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        const uint8_t d = u8(rdram, h.r + kDecision);
        // Bit 0x10 takes precedence over 0x20 when both are set, and 0xBA is used when neither is.
        h.select((d & 0x10) ? 0xBE : (d & 0x20) ? 0xBC : 0xBA);
        h.sub_state_to(2);
        break;
    }
    case 1:
        // As in 8013614C, the follow-up comes from the current entry and must be read before it is
        // replaced. Here the facing is kept and the motion starts in the same call.
        h.select(s16(rdram, u32(rdram, h.r + W::kEntry) + Entry::kCode));
        h.set_sub(2);
        [[fallthrough]];
    case 2:
        h.start(3);
        h.set_sub(3);
        [[fallthrough]];
    case 3: h.strike(1, 0x02); [[fallthrough]];
    case 4:
        h.motion_push();
        h.confine_by_state();
        h.ended(0);
        break;
    default: break;
    }
}

// Move 0xCD with the contact bits kept set.
GAME_FUNC(ovl_d, 80136E8C, 0x150) {
    const Attack h(rdram, ctx);
    // Placed ahead of the switch so that the bits are set again on each call, whatever the
    // sub-state.
    or16(rdram, h.r + W::kFlagsC, 0x6000);
    switch (h.sub()) {
    case 0:
        h.select_in(s16(rdram, h.r + W::kIndex), 0xCD);
        h.start(3);
        h.set_sub(1);
        [[fallthrough]];
    case 1: h.strike(1, 0x04); [[fallthrough]];
    case 2: h.tail(4.0f); break;
    default: break;
    }
}

// The move is selected in the first call alone, while mode 1 and flag 0x100 are used on each call
// that still searches.
GAME_FUNC(ovl_d, 80136FDC, 0x140) { simple_strike(Attack(rdram, ctx), 0xD9, 1, 0x100, 2.0f); }

// The grapple attempt of states 0x28 and 0x6B: a target reached goes into
// state 0x6C held by this wrestler.
GAME_FUNC(ovl_d, 8013711C, 0x348) {
    const Attack h(rdram, ctx);
    const bool first_kind = h.st() == 0x28;
    switch (h.sub()) {
    case 0: {
        if (first_kind) {
            const bool bit = (u8(rdram, h.r + W::kObject) & 0x02) != 0;
            h.motion(bit ? 0x1E90 : 0x1E8C, 3);
            h.select_common(bit ? 0x19 : 0x16);
        } else {
            // The row is a byte address into 16-bit moves, so the offsets 8, 4 and 2 skip four,
            // two and one entries. State 0x6B with both conditions met reads at offset 14, the
            // eighth entry.
            uint32_t row = kGrappleMoves + (h.st() == 0x6B ? 8 : 0);
            if (h.zone_p() & 0x400) {
                row += 4;
                or16(rdram, h.r + W::kStateFlags, 0x01);
            }
            if (u16(rdram, h.p + W::kFlagsC) & 0x01) row += 2;
            h.select(s16(rdram, row));
            h.start(3);
        }
        // Adds the attempt's last active frame number to the opponent's counter in advance. A
        // successful grab takes part of it back in sub-state 1.
        put16(rdram, h.p + kOpponentPress,
              uint16_t(s16(rdram, h.p + kOpponentPress) + int32_t(u8(rdram, h.r + W::kLastActive))));
        h.set_sub(1);
        break;
    }
    case 1: {
        h.clear_search_bit();
        const int32_t t = h.search(first_kind ? 4 : 2);
        if (t != kMiss) {
            h.value_table(first_kind ? 2 : 0);
            const uint32_t target = record_of(t);
            // Both links are set before the state change, so state 0x6C starts with its holder
            // already known.
            put32(rdram, target + W::kHolder, uint32_t(h.idx));
            put32(rdram, target + W::kOpponent, uint32_t(h.idx));
            set_state(rdram, ctx, target, 0x6C);
            // Takes back what the remaining motion falls short of 30 frames. With 50 frames in all
            // and frame 30 reached, 20 remain and 10 is subtracted; with 30 or more remaining
            // nothing is.
            const int32_t left = 30 - (int32_t(u8(rdram, h.r + W::kFrameCount)) - s16(rdram, h.r + W::kFrame));
            put16(rdram, h.p + kOpponentPress, uint16_t(s16(rdram, h.p + kOpponentPress) - (left > 0 ? left : 0)));
            put8(rdram, h.r + W::kTimerByte, 0);
            h.set_sub(2);
        }
        // Runs on a hit and on a miss, so the push and the end of the motion do not depend on
        // finding a target.
        grapple_push(h);
        break;
    }
    case 2: grapple_push(h); break;
    default: break;
    }
}

// The strike of state 0x27 (with the object bit, four motions on).
GAME_FUNC(ovl_d, 80137464, 0x180) {
    const Attack h(rdram, ctx);
    if (h.st() != 0x27) return;
    switch (h.sub()) {
    case 0:
        // Gives motion 0x1E8B, or 0x1E8F with the object bit. The break puts the first search on
        // the next call, and the search bit is never cleared by this handler.
        h.motion(0x1E8A + 1 + ((u8(rdram, h.r + W::kObject) & 0x02) ? 4 : 0), 3);
        h.select_common(0x15);
        h.set_sub(1);
        break;
    case 1: h.strike(3, 0x200, false); [[fallthrough]];
    case 2: h.tail(2.0f); break;
    default: break;
    }
}

// Built like 80137464, but it accepts any state, starts its motion with mode 1 and searches in the
// same call that starts it. The object bit changes both the motion and the common entry.
GAME_FUNC(ovl_d, 801375E4, 0x12C) {
    const Attack h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        const bool bit = (u8(rdram, h.r + W::kObject) & 0x02) != 0;
        h.motion(bit ? 0x1E91 : 0x1E8D, 1);
        h.select_common(bit ? 0x2A : 0x29);
        h.set_sub(1);
        [[fallthrough]];
    }
    case 1: h.strike(3, 0x400, false); [[fallthrough]];
    case 2: h.tail(2.0f); break;
    default: break;
    }
}

// A strike whose hit marks the target's hold progress instead of a hit.
GAME_FUNC(ovl_d, 80137710, 0x220) {
    const Attack h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        args(ctx, h.r);
        GAME_CALL(801509CC);
        h.select(h.st() == 0x2A ? 0xDF : 0xDE);
        h.start(3);
        h.set_sub(1);
        break;
    case 1: {
        h.clear_search_bit();
        const int32_t t = h.search(0x14);
        if (t != kMiss) {
            h.value_table(0);
            const uint32_t target = record_of(t);
            // With result bit 0x01 clear, the mark goes to the target's opponent, and the range
            // check drops it when there is none, as for index -1. With the bit set the target
            // itself is marked: 0x04 plus a holder in state 0x8A, otherwise 0x10.
            if (!(u8(rdram, target + W::kResult) & 0x01)) {
                const int32_t o = s32(rdram, target + W::kOpponent);
                if (o >= 0 && o < kWrestlers) or16(rdram, record_of(o) + W::kProgress, 0x10);
            } else if (s16(rdram, target + W::kState) == 0x8A) {
                or16(rdram, target + W::kProgress, 0x04);
                put32(rdram, target + W::kHolder, uint32_t(int32_t(s16(rdram, h.r + W::kIndex))));
            } else {
                or16(rdram, target + W::kProgress, 0x10);
            }
            put8(rdram, h.r + W::kTimerByte, 0);
            // Stops the search after one target. No hit routine is called, so the marks above are
            // all the target receives.
            h.set_sub(2);
        }
        [[fallthrough]];
    }
    case 2:
        h.confine_by_state();
        h.ended(0);
        break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 80137930, 0x154) {
    const Attack h(rdram, ctx);
    // Uses move 0xB1 when decision bit 0x20 is set and 0xB0 otherwise. The number is computed on
    // each call but used in sub-state 0 alone, so a later change of the byte does not switch
    // moves.
    simple_strike(h, 0xB0 + ((u8(rdram, h.r + kDecision) & 0x20) ? 1 : 0), 0x15, 0x1000, 2.0f);
}

GAME_FUNC(ovl_d, 80137A84, 0x154) {
    const Attack h(rdram, ctx);
    // Same scheme as 80137930 with moves 0xB2 and 0xB3, under its own search mode and hit flag.
    simple_strike(h, 0xB2 + ((u8(rdram, h.r + kDecision) & 0x20) ? 1 : 0), 0x16, 0x2000, 2.0f);
}

// The strike of states 0x2D-0x2F.
GAME_FUNC(ovl_d, 80137BD8, 0x1FC) {
    const Attack h(rdram, ctx);
    // Outside these three states the handler returns before touching the motion or the search bit.
    if (h.st() < 0x2D || h.st() > 0x2F) return;
    confined_strike(h, 0x1FEF, 0x53, 0x17, 0x200000);
}

GAME_FUNC(ovl_d, 80137DD4, 0x17C) {
    const Attack h(rdram, ctx);
    // State 0xAC has its own motion and entry, and any other state gets the second pair. Search
    // mode and hit flag are the same for both.
    const bool listed = h.st() == 0xAC;
    confined_strike(h, listed ? 0x203F : 0x2040, listed ? 0x55 : 0x56, 0x18, 0x800000);
}
