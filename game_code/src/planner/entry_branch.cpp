// The entry-number branch of the planner's situation chooser: the next
// state from the self wrestler's entry number, the per-mille chance by the
// two wrestlers' kinds, the ally test (a third wrestler already working on
// the same opponent) with its wrapper, and the switch by the opponent's
// situation and the parameter block.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(80108478);
GAME_DECL(80108EAC);
GAME_DECL(80108EDC);
GAME_DECL(80108FB4);

namespace {

int32_t entry_number(const uint8_t* rdram) {
    return s32(rdram, kEntryNumbers + 4 * uint32_t(index_of(rdram, self(rdram))));
}

// Entry 236 is held back at a low meter when its motion is the one whose
// base index is 3322.
constexpr int32_t kHeldBackMotion = 3322;
constexpr int32_t kHeldBackEntry = 236;

bool held_back_motion(const uint8_t* rdram) {
    const uint32_t row = kSourceIndexes + kIndexTableSize * uint32_t(index_of(rdram, self(rdram)));
    const int32_t source = s16(rdram, row + 2 * uint32_t(kHeldBackEntry));
    return s16(rdram, kMotionBase + 2 * uint32_t(int32_t(uint16_t(source)))) == kHeldBackMotion;
}

bool is_ally_state(int32_t s) {
    return s == 10 || s == 106 || s == 107 || (s >= 122 && s <= 128) || (s >= 130 && s <= 132);
}

} // namespace

// v0 = a per-mille chance by the self kind and the opponent kind.
GAME_FUNC(ovl_d, 80107CC4, 0xAC) { ctx->r2 = uint32_t(kind_chance(rdram)); }

// v0 = 1 when it switched (or a callee handled the frame): by the meter
// flags first, then by the entry number.
GAME_FUNC(ovl_d, 80107D70, 0x3A8) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram);
    const auto done = [&] { ctx->r2 = 1; };
    const auto none = [&] { ctx->r2 = 0; };
    if (u8(rdram, s + W::kObject) & 0x01) put16(rdram, c + C::kHeld, 16);
    const uint8_t meter = u8(rdram, s + W::kMeterFlags);
    const int32_t first = entry_number(rdram);
    if ((meter & 0x04) && !(u8(rdram, s + W::kRecoveryFlags) & 0x04) && (first == 82 || first == 71)) {
        switch_to(rdram, ctx, 104);
        return done();
    }
    if (meter & 0x02) {
        switch_to(rdram, ctx, 60);
        return done();
    }
    if (!((meter & 0x04) && ((meter & 0x08) || s16(rdram, s + W::kMeterCountdown) >= 150))) {
        args(ctx, s);
        GAME_CALL(80108478);
        if (U32(ctx->r2) != 0) return done();
    }
    if (entry_number(rdram) == 0) return none();
    if (u16(rdram, c + C::kProperties) != 0) {
        GAME_CALL(80108EAC);
        if (U32(ctx->r2) != 0) return done();
    }
    const int32_t e = entry_number(rdram);
    if (e == 262 || e == 261) {
        if (e == 262 && !(u8(rdram, s + W::kMeterFlags) & 0x04)) return none();
        GAME_CALL(80105338);
        ctx->r2 = U32(ctx->r2) != 0 ? 1 : 0;
        return;
    }
    if (e == 274) {
        args(ctx, 2);
        GAME_CALL(80108FB4);
        ctx->r2 = U32(ctx->r2) != 0 ? 1 : 0;
        return;
    }
    if (f32(rdram, c + C::kDistance) > f32(rdram, c + C::kReach)) {
        switch_to(rdram, ctx, 58);
        return done();
    }
    int32_t direct = -1;
    switch (e) {
    case 209: direct = 83; break;
    case 210: direct = 84; break;
    case 211: direct = 88; break;
    case 212: direct = 89; break;
    case 213: direct = 85; break;
    case 214: direct = 86; break;
    case 215: direct = 90; break;
    case 216: direct = 91; break;
    case 252: direct = 10; break;
    case 254: direct = 11; break;
    default: break;
    }
    if (direct >= 0) {
        switch_to(rdram, ctx, direct);
        return done();
    }
    GAME_CALL(80108EDC);
    if (U32(ctx->r2) != 0) return none();
    int32_t m = -1;
    switch (e) {
    case 236:
        if (held_back_motion(rdram) && s16(rdram, c + C::kSelfMeter) < 70) return none();
        m = 92;
        break;
    case 238: m = 93; break;
    case 240: m = 94; break;
    case 242: m = 95; break;
    case 244: m = 107; break;
    case 246: m = 108; break;
    case 248: m = 109; break;
    case 250: m = 110; break;
    default: return none();
    }
    switch_with(rdram, ctx, 123, m);
    done();
}

// v0 = 1 after switching to state 22 when no ally works on the opponent.
GAME_FUNC(ovl_d, 80108EAC, 0x30) {
    Frame frame(ctx, 24);
    GAME_CALL(80108EDC);
    if (U32(ctx->r2) != 0) {
        ctx->r2 = 0;
        return;
    }
    switch_to(rdram, ctx, 22);
    ctx->r2 = 1;
}

// v0 = 1 when a wrestler other than self and opponent, in use and facing
// the same opponent, stands in one of the attacking states.
GAME_FUNC(ovl_d, 80108EDC, 0xD8) {
    const uint32_t s = self(rdram), o = opponent(rdram), base = u32(rdram, kRecordBase);
    const int32_t si = index_of(rdram, s), oi = index_of(rdram, o);
    const int32_t target = s32(rdram, s + W::kOpponent);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t w = base + kRecordSize * k;
        if (s16(rdram, w + W::kSlot) == -1) continue;
        const int32_t wi = index_of(rdram, w);
        if (wi == si || wi == oi || s32(rdram, w + W::kOpponent) != target) continue;
        if (is_ally_state(s16(rdram, w + W::kState))) {
            ctx->r2 = 1;
            return;
        }
    }
    ctx->r2 = 0;
}

// a0 = kind 0-2; v0 = 1 after switching to the kind's state when the
// opponent's situation 15 runs past the kind's limit and the parameter block
// permits it. Other kinds answer 0.
GAME_FUNC(ovl_d, 80108FB4, 0xD0) {
    Frame frame(ctx, 24);
    struct Row {
        int32_t limit, state;
        uint32_t mask;
    };
    static constexpr Row kRows[3] = {{60, 103, 0x4000}, {45, 102, 0x2000}, {30, 77, 0x40000}};
    const int32_t kind = int32_t(U32(ctx->r4));
    const uint32_t c = current(rdram);
    ctx->r2 = 0;
    if (kind < 0 || kind > 2) return;
    const Row& row = kRows[kind];
    if (!(u16(rdram, c + C::kSelection) & 0x0001) || s32(rdram, c + C::kOpponentCode) != 15 ||
        s16(rdram, c + C::kOpponentExtra) <= row.limit) {
        return;
    }
    if (!(u32(rdram, parameters(rdram) + Param::kPermissions) & row.mask)) return;
    switch_to(rdram, ctx, row.state);
    ctx->r2 = 1;
}
