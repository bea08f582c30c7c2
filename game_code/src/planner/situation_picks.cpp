// The situation entry check and its two candidate-list picks (lists 2 and
// 3), each running the routine its drawn entry number names, and the
// situation-16 switch to state 77.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(801054EC);
GAME_DECL(801077C4);
GAME_DECL(80108CB0);
GAME_DECL(80108FB4);
GAME_DECL(80109E48);
GAME_DECL(8010A034);

namespace {

// The frame of both picks holds the flagged and the unflagged array.
constexpr uint32_t kPickFrame = 64;
constexpr uint32_t kFlaggedArray = 0x10;
constexpr uint32_t kUnflaggedArray = 0x20;

bool acted(const zarnet_context* ctx) { return U32(ctx->r2) != 0; }

bool by_kind(uint8_t* rdram, zarnet_context* ctx, int32_t kind) {
    args(ctx, uint32_t(kind));
    GAME_CALL(80108FB4);
    return acted(ctx);
}

bool act_list_2(uint8_t* rdram, zarnet_context* ctx, int32_t entry) {
    switch (entry) {
    case 261: GAME_CALL(80105338); return acted(ctx);
    case 269: return by_kind(rdram, ctx, 1);
    case 270: return by_kind(rdram, ctx, 0);
    case 274: return by_kind(rdram, ctx, 2);
    default: return false;
    }
}

bool act_list_3(uint8_t* rdram, zarnet_context* ctx, int32_t entry) {
    switch (entry) {
    case 256: GAME_CALL(80105338); return acted(ctx);
    case 273: GAME_CALL(8010A034); return acted(ctx);
    case 278: GAME_CALL(801054EC); return acted(ctx);
    default: return false;
    }
}

// A pick from list 2 or 3 of wrestler a0, only while the opponent's +0x5C
// bit 5 is clear.
void list_pick(uint8_t* rdram, zarnet_context* ctx, int list, EntryAct act) {
    Frame frame(ctx, kPickFrame);
    const int32_t i = int32_t(arg_of(ctx, 0));
    bool done = false;
    if (!(u16(rdram, opponent(rdram) + W::kFlagsA) & 0x20)) {
        done = pick_member(rdram, ctx, list, i, frame.at(kFlaggedArray), frame.at(kUnflaggedArray), 500, act);
    }
    ctx->r2 = done ? 1 : 0;
}

} // namespace

// v0 = 1 when the list pick chosen by the opponent's situation (15: list 2;
// 16 or 20: list 3), or the corner test before it, acted. Gated by the
// skill chance and a chance by the situation's parameter byte.
GAME_FUNC(ovl_d, 801077C4, 0x228) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram);
    ctx->r2 = 0;
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) {
        ctx->r2 = 0;
        return;
    }
    const int32_t code = opponent_code(rdram);
    const bool high = s16(rdram, c + C::kOpponentValue) > 99;
    uint32_t byte = 0, corner_bit = 0;
    if (code == 16 || code == 20) {
        byte = high ? kB25 : kB26, corner_bit = 0x0800;
    } else if (code == 15) {
        byte = high ? kB30 : kB31, corner_bit = 0x1000;
    } else {
        ctx->r2 = 0;
        return;
    }
    if (!chance(rdram, ctx, u8(rdram, byte) == 2 ? 500 : 50)) {
        ctx->r2 = 0;
        return;
    }
    if ((u8(rdram, s + W::kMeterFlags) & 0x04) && (u16(rdram, parameters(rdram) + Param::kExtraBits) & corner_bit)) {
        GAME_CALL(80105338);
        if (acted(ctx)) {
            ctx->r2 = 1;
            return;
        }
    }
    args(ctx, uint32_t(index_of(rdram, s)));
    if (code == 15) {
        GAME_CALL(80108CB0);
    } else {
        GAME_CALL(80109E48);
    }
    ctx->r2 = acted(ctx) ? 1 : 0;
}

// a0 = i; v0 = 1 when the routine of the entry drawn from list 2 acted.
GAME_FUNC(ovl_d, 80108CB0, 0x1FC) { list_pick(rdram, ctx, 2, act_list_2); }

// a0 = i; v0 = 1 when the routine of the entry drawn from list 3 acted.
GAME_FUNC(ovl_d, 80109E48, 0x1EC) { list_pick(rdram, ctx, 3, act_list_3); }

// v0 = 1 after switching to state 77: the opponent in situation 16 at an
// extra value of 31 or more, with the selection bits and the parameter
// block allowing it.
GAME_FUNC(ovl_d, 8010A034, 0xA8) {
    const uint32_t c = current(rdram), s = self(rdram), r = parameters(rdram);
    ctx->r2 = 0;
    if (!(u16(rdram, c + C::kSelection) & 0x1011) || s32(rdram, c + C::kOpponentCode) != 16 ||
        s16(rdram, c + C::kOpponentExtra) < 31) {
        return;
    }
    const bool allowed = ((u8(rdram, s + W::kMeterFlags) & 0x04) && (u16(rdram, r + Param::kExtraBits) & 0x2000)) ||
                         (u32(rdram, r + Param::kPermissions) & 0x20000);
    if (!allowed) return;
    switch_to(rdram, ctx, 77);
    ctx->r2 = 1;
}
