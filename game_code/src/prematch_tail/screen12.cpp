// Screen 12 of the pre-match tail (ovl_c): laid out when it is entered or
// re-entered; from its argument, the front end's settings block and the
// current set-up record it stays on screen 12 or hands over to one of the
// scene logic's set-up routines, whose result becomes the next screen.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(8000A2B0);
GAME_DECL(8014F748);
GAME_DECL(8014F858);
GAME_DECL_IN(80155710, ovl_c);
GAME_DECL_IN(80155ACC, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);
GAME_DECL_IN(8015803C, ovl_c);
GAME_DECL_IN(80158318, ovl_c);

namespace {

constexpr uint32_t kScreen12 = 0x801774E0;
constexpr uint32_t kFocus = kScreen12 + 0x04;
constexpr uint32_t kState = kScreen12 + 0x0A;
constexpr uint32_t kObjects = kScreen12 + 0x14;
constexpr int32_t kStay = 12;

// The front end's settings block.
constexpr uint32_t kEntryId = 0x8009C1C8;
constexpr uint32_t kCount = 0x8009C1D2;
constexpr uint32_t kSwitch = 0x8009C1D4;
constexpr uint32_t kSideBytes = 0x8009C1D6, kPairByte = 0x8009C1D8, kTeamBytes = 0x8009C1D9;
constexpr uint32_t kChosenEntries = 0x8009C39B; // + 1..3
constexpr uint32_t kSetUpIndex = 0x800A1B90;
constexpr uint32_t kSetUpRecords = 0x800B5D20, kSetUpSize = 58, kSetUpKind = 0x1E;
constexpr uint32_t kStateByte = 0x800A4AB4;
// Three halfwords each, so the short table ends where the long one begins. A zero means no button
// in that place.
constexpr uint32_t kShortKinds = 0x8017054E, kLongKinds = 0x80170554;

constexpr uint32_t kFrame = 0x30;

uint32_t object_of(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }
// Clears before it sets, so a bit given in both masks ends up set.
void set_flags(uint8_t* rdram, uint32_t o, uint32_t set, uint32_t clear = 0) {
    put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & ~clear) | set));
}

// Calls 80157A34 with five arguments: 0, a1, 12 and a3 in registers and another 12 on the stack.
// Its v0 may be negative, which the caller turns into screen 12.
int32_t hand_over(uint8_t* rdram, zarnet_context* ctx, uint32_t a1, uint32_t a3) {
    args(ctx, 0, a1, uint32_t(kStay), a3);
    stack_words(rdram, ctx, {uint32_t(kStay)});
    GAME_CALL_IN(80157A34, ovl_c);
    return int32_t(U32(ctx->r2));
}

// Whether the current set-up record's kind byte t is satisfied by the
// settings block: one of its bytes is 5, or the chosen entry matches.
bool set_up_met(const uint8_t* rdram, uint8_t t, int32_t entry) {
    if ((t & 3) == 2) return u8(rdram, kPairByte) == 5;
    if (t & 8) return u8(rdram, kSideBytes + (t & 1)) == 5;
    if ((t & 0x50) == 0x40) return u8(rdram, kTeamBytes + (t & 1)) == 5;
    if (!(t & 0x40) && (t & 0x30)) return entry == int32_t(u8(rdram, kChosenEntries + ((t >> 4) & 3)));
    return false;
}

} // namespace

// a0 < 0, 0, or > 0 with bits 0x80 and 0x100; v0 the next screen.
GAME_FUNC(ovl_c, 80158FBC, 0x408) {
    const int32_t a0 = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, kFrame);
    put16(rdram, kState, 2);
    for (uint32_t k = 0; k < 4; ++k) set_flags(rdram, object_of(rdram, k), 1);
    set_flags(rdram, object_of(rdram, 4), 0, 0xF);
    set_flags(rdram, object_of(rdram, 5), 1);
    set_flags(rdram, object_of(rdram, 6), 1);
    PM_CALL(8014F858, uint32_t(int32_t(s8(rdram, kStateByte))), 0xFFFFFFFF);

    int32_t result = kStay;
    // With the switch byte at 0 the argument plays no part: the buttons are laid out, and game
    // state bit 0x2000 alone decides on a hand-over.
    if (u8(rdram, kSwitch) == 0) {
        PM_CALL(8014F748, object_of(rdram, 4), 0);
        PM_CALL_IN(8015803C, ovl_c, 0xFFFFFFFF);
        // A count of 43 still takes the short table, 44 the long one.
        const bool many = u8(rdram, kCount) > 43;
        const uint32_t kinds = many ? kLongKinds : kShortKinds;
        put16(rdram, st::kButtonRow, many ? 0xA08 : 0x207);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t o = object_of(rdram, 10 + i);
            const uint16_t kind = u16(rdram, kinds + 2 * i);
            if (kind != 0) {
                set_flags(rdram, o, 0, 0xF);
                put16(rdram, o + of::kKind, kind);
            } else {
                set_flags(rdram, o, 2);
            }
        }
        put16(rdram, kFocus, 10);
        if (u16(rdram, st::kGameState) & 0x2000) result = hand_over(rdram, ctx, 9, 0);
    } else {
        put16(rdram, kFocus, 10);
        // A negative argument runs neither block below, so the screen is laid out and stays at 12.
        bool settle = a0 == 0;
        if (a0 > 0) {
            args(ctx, uint32_t(a0));
            // v0 is loaded by hand as well as a0, since the call passes the registers on as they
            // stand.
            ctx->r2 = S32(uint32_t(a0) & 0x80);
            GAME_CALL_IN(80155710, ovl_c);
            const uint32_t record = kSetUpRecords + kSetUpSize * uint32_t(int32_t(s8(rdram, kSetUpIndex)));
            const uint8_t t = u8(rdram, record + kSetUpKind);
            const int32_t entry = PM_CALL(8000A2B0, u16(rdram, kEntryId));
            // A met record hands over with 6 and its kind byte. An unmet one hands over with 9
            // only when bits 0x40 and 0x80 are both clear: argument 1 does, 0x40 does not.
            if (set_up_met(rdram, t, entry)) result = hand_over(rdram, ctx, 6, u8(rdram, record + kSetUpKind));
            else if ((a0 & 0xC0) == 0) result = hand_over(rdram, ctx, 9, 0);
            if (a0 & 0x80) {
                // For 0x80 without 0x100 this result replaces that of a hand-over already made.
                // With 0x180 the earlier result stands, and neither case goes on to the settle
                // step.
                if (!(a0 & 0x100)) result = PM_CALL_IN(80158318, ovl_c, 0x612);
            } else {
                settle = true;
            }
        }
        if (settle) {
            args(ctx, uint32_t(a0));
            ctx->r2 = S32(uint32_t(a0) & 0x100);
            GAME_CALL_IN(80155ACC, ovl_c);
            if (result < 0) result = kStay;
            // The focus moves from 10 to 11 when the rules bit is set and object 11 has its low
            // four flag bits clear.
            if ((u32(rdram, st::kRulesWord) & 0x80000) && (u16(rdram, object_of(rdram, 11) + of::kFlags) & 0xF) == 0)
                put16(rdram, kFocus, 11);
        }
    }
    leave(rdram, ctx, frame);
    // Catches negative results from the paths that skip the settle step, so v0 is never below 0.
    ctx->r2 = result < 0 ? kStay : result;
}
