// The branch picker that ends the planner's situation chooser, and its two
// candidate-list picks: a random member of list 1 or list 0, flagged
// members first, switched to a state that belongs to it.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(80108478);
GAME_DECL(801088F8);
GAME_DECL(80108AC0);
GAME_DECL(80108CB0);
GAME_DECL(80108EAC);
GAME_DECL(80108EDC);

namespace {

// The frame of both list picks holds the flagged and the unflagged array.
constexpr uint32_t kPickFrame = 96;
constexpr uint32_t kFlaggedArray = 0x18;
constexpr uint32_t kUnflaggedArray = 0x38;

uint32_t group_of(const uint8_t* rdram) { return u32(rdram, current(rdram) + C::kGroup); }

bool answered(const zarnet_context* ctx) { return U32(ctx->r2) != 0; }

bool beyond_reach(const uint8_t* rdram) {
    const uint32_t c = current(rdram);
    return f32(rdram, c + C::kDistance) > f32(rdram, c + C::kReach);
}

// List `list` of wrestler i split into the frame's arrays.
struct Split {
    int32_t count;     // as the count row holds it
    int32_t flagged;   // members in the flagged array
    int32_t unflagged; // members in the unflagged array
};
Split split_list(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, int list, int32_t i) {
    const int32_t n = s16(rdram, count_of(list, i));
    args(ctx, uint32_t(n), frame.at(kFlaggedArray), frame.at(kUnflaggedArray), list_of(list, i));
    GAME_CALL(8010A504);
    const int32_t flagged = int32_t(U32(ctx->r2));
    const int32_t capacity = kCandidateLists[list].capacity;
    const int32_t kept = n < 0 ? 0 : (n < capacity ? n : capacity);
    return {n, flagged, kept - flagged};
}

int32_t pick(uint8_t* rdram, zarnet_context* ctx, uint32_t array, int32_t members) {
    const int32_t k = zarnet_arith::rem_s32(draw(rdram, ctx), members);
    return s32(rdram, array + 4 * uint32_t(k));
}

// The state of an entry number 209-216 of list 1; false for other numbers.
bool switch_for_list_1(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    switch (v) {
    case 209:
    case 210:
    case 213:
    case 214: switch_to(rdram, ctx, beyond_reach(rdram) ? 58 : 25); return true;
    case 211:
    case 212:
    case 215:
    case 216: switch_to(rdram, ctx, 87); return true;
    default: return false;
    }
}

} // namespace

// Draws a branch from the parameter bytes and runs it: a list-1 pick, a
// list-0 pick, the third pick or the ally wrapper. The meter flags put the
// ally, reaction and corner tests first.
GAME_FUNC(ovl_d, 80108118, 0x360) {
    Frame frame(ctx, 32);
    const uint32_t c = current(rdram), s = self(rdram);
    const int32_t i = index_of(rdram, s);
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) return;
    const uint32_t byte = s16(rdram, c + C::kOpponentValue) >= 100 ? kB30 : kB31;
    int32_t b = chance(rdram, ctx, 400) ? int32_t(s8(rdram, byte)) : zarnet_arith::rem_s32(draw(rdram, ctx), 4);
    if ((u16(rdram, s + W::kFlagsA) & 0x60) && b == 2) {
        static constexpr int32_t kRedrawn[3] = {0, 1, 3};
        b = kRedrawn[zarnet_arith::rem_s32(draw(rdram, ctx), 3)];
    }
    const auto reaction = [&] {
        args(ctx, s);
        GAME_CALL(80108478);
        return answered(ctx);
    };
    const auto no_ally = [&] {
        GAME_CALL(80108EAC);
        return answered(ctx);
    };
    const uint8_t meter = u8(rdram, s + W::kMeterFlags);
    if (meter & 0x04) {
        if ((meter & 0x08) && no_ally()) return;
        const int32_t level = s16(rdram, s + W::kMeterCountdown);
        if (b == 1 && s16(rdram, c + C::kOpponentMeter) < 10 && level < 90) {
            if (chance(rdram, ctx, 100)) {
                switch_to(rdram, ctx, 26);
                return;
            }
            if (chance(rdram, ctx, 300)) {
                args(ctx, uint32_t(i));
                GAME_CALL(80108AC0);
                if (answered(ctx)) return;
            }
        }
        if (level < 150 && reaction()) return;
        if (b == 2 && level > 300 && (u16(rdram, parameters(rdram) + Param::kExtraBits) & 0x1000)) {
            if (chance(rdram, ctx, entry_flagged(rdram, group_of(rdram), 262) ? 450 : 200)) {
                switch_to(rdram, ctx, 75);
                return;
            }
        }
        if (no_ally()) return;
    }
    if (reaction()) return;
    args(ctx, uint32_t(i));
    switch (b) {
    case 0: GAME_CALL(801088F8); break;
    case 1: GAME_CALL(80108AC0); break;
    case 2: GAME_CALL(80108CB0); break;
    case 3: GAME_CALL(80108EAC); break;
    default: break; // a parameter byte outside 0-3 picks nothing
    }
}

// a0 = i; v0 = 1 after switching for a member 209-216 of list 1: a flagged
// one first (always when every member is flagged), then an unflagged one.
GAME_FUNC(ovl_d, 801088F8, 0x1C8) {
    Frame frame(ctx, kPickFrame);
    const int32_t i = int32_t(arg_of(ctx, 0));
    const Split split = split_list(rdram, ctx, frame, 1, i);
    if (split.flagged > 0 && chance(rdram, ctx, split.unflagged == 0 ? 1000 : 400)) {
        if (switch_for_list_1(rdram, ctx, pick(rdram, ctx, frame.at(kFlaggedArray), split.flagged))) {
            ctx->r2 = 1;
            return;
        }
    }
    if (split.unflagged > 0 &&
        switch_for_list_1(rdram, ctx, pick(rdram, ctx, frame.at(kUnflaggedArray), split.unflagged))) {
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}

// a0 = i; v0 = 0 only when an ally works on the opponent; otherwise it
// switches: 58 beyond reach, state 123 with the parameter of a flagged
// member of list 0, states 10 or 11 for flagged entries 252 and 254, else
// 9 or 26.
GAME_FUNC(ovl_d, 80108AC0, 0x1EC) {
    Frame frame(ctx, kPickFrame);
    const int32_t i = int32_t(arg_of(ctx, 0));
    GAME_CALL(80108EDC);
    if (answered(ctx)) {
        ctx->r2 = 0;
        return;
    }
    if (beyond_reach(rdram)) {
        switch_to(rdram, ctx, 58);
        ctx->r2 = 1;
        return;
    }
    const Split split = split_list(rdram, ctx, frame, 0, i);
    const uint32_t group = group_of(rdram);
    const bool flagged_252 = entry_flagged(rdram, group, 252), flagged_254 = entry_flagged(rdram, group, 254);
    if (chance(rdram, ctx, 400)) {
        if (split.flagged > 0 && chance(rdram, ctx, flagged_252 || flagged_254 ? 500 : 1000)) {
            const int32_t v = pick(rdram, ctx, frame.at(kFlaggedArray), split.flagged);
            // The scan runs over as many rows as list 0 has members.
            for (int32_t k = 0; k < split.count; ++k) {
                const uint32_t row = Tables::kListParameters + 4 * uint32_t(k);
                if (s16(rdram, row) == v) {
                    switch_with(rdram, ctx, 123, s16(rdram, row + 2));
                    ctx->r2 = 1;
                    return;
                }
            }
        }
        if (flagged_252 || flagged_254) {
            switch_to(rdram, ctx, flagged_252 ? 10 : 11);
            ctx->r2 = 1;
            return;
        }
    }
    int32_t next = 26;
    if ((u32(rdram, parameters(rdram) + Param::kOptions) & 0x4000) && chance(rdram, ctx, 500)) next = 9;
    switch_to(rdram, ctx, next);
    ctx->r2 = 1;
}

// Second entry at the list-0 pick's last instruction: its 96-byte frame
// released, then the third pick.
GAME_FUNC(ovl_d, 80108CAC, 0x4) {
    pop_frame(ctx, kPickFrame);
    GAME_CALL(80108CB0);
}
