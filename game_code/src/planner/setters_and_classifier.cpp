// The action planner's state setters, the list draws, the small per-wrestler
// queries, the distance to a side of the ring rectangle, the facing test and
// the situation classifier.
//
// A state switch writes the state, clears the handler's two scratch words,
// notes the opponent's wrestler state and marks the switch in bits 0-1 of the
// context's flag byte; the setters differ in the mark, in whether an
// unchanged state counts, in a parameter and in the run-again request.
#include <initializer_list>

#include "planner_access.hpp"

using namespace game_code::planner;

namespace {

// List walks end at the terminator or at a threshold not below the draw;
// data without a terminator is cut off here and read as one.
constexpr int kListLimit = 64;

// The writes of every switch; the mark is ORed in afterwards.
void switch_body(uint8_t* rdram, int32_t state) {
    const uint32_t c = current(rdram);
    const uint8_t flags = u8(rdram, c + C::kFlags);
    put32(rdram, c + C::kState, uint32_t(state));
    put32(rdram, c + C::kStep, 0);
    put32(rdram, c + C::kScratch, 0);
    put16(rdram, c + C::kOpponentState, u16(rdram, opponent(rdram) + W::kState));
    put8(rdram, c + C::kFlags, uint8_t(flags & ~0x03));
}

void mark(uint8_t* rdram, uint8_t bits) {
    const uint32_t c = current(rdram);
    put8(rdram, c + C::kFlags, uint8_t(u8(rdram, c + C::kFlags) | bits));
}

// A random pick from a 6-byte state list (s16 threshold, s16 state, a byte,
// the flag byte): switches to the first entry whose threshold is -1 or at
// least the draw, with that entry's flag byte as the mark.
void pick_state(uint8_t* rdram, zarnet_context* ctx, uint32_t list) {
    static bool said = false;
    const int32_t r = draw(rdram, ctx);
    int32_t state = 0;
    uint8_t flags = 0;
    for (int k = 0;; ++k, list += 6) {
        if (k == kListLimit) {
            say_once(said, "A planner state list has no end marker within 64 entries; state 0 is taken");
            break;
        }
        const int16_t threshold = s16(rdram, list);
        if (threshold == -1 || threshold >= r) {
            state = s16(rdram, list + 2);
            flags = u8(rdram, list + 5);
            break;
        }
    }
    switch_body(rdram, state);
    mark(rdram, 0x01);
    const uint32_t c = current(rdram);
    put8(rdram, c + C::kFlags, uint8_t((u8(rdram, c + C::kFlags) & ~0x03) | flags));
}

} // namespace

// ---- state setters ----------------------------------------------------------------------

// Switches to state a0, marked with bit 0.
GAME_FUNC(ovl_d, 8010D374, 0x48) {
    switch_body(rdram, int32_t(arg_of(ctx, 0)));
    mark(rdram, 0x01);
}

// Switches to state a0, marked with bit 1.
GAME_FUNC(ovl_d, 8010D3BC, 0x48) {
    switch_body(rdram, int32_t(arg_of(ctx, 0)));
    mark(rdram, 0x02);
}

// Switches to state a0 (bit 0) and asks the match flow to run the planner
// again in this frame (the self record's run-again bit).
GAME_FUNC(ovl_d, 8010D404, 0x5C) {
    switch_body(rdram, int32_t(arg_of(ctx, 0)));
    mark(rdram, 0x01);
    or16(rdram, self(rdram) + W::kFlagsB, 0x0001);
}

// Switches to state a0 (bit 0) unless it is the state already.
GAME_FUNC(ovl_d, 8010D460, 0x58) {
    const int32_t state = int32_t(arg_of(ctx, 0));
    if (state_of(rdram) == state) return;
    switch_body(rdram, state);
    mark(rdram, 0x01);
}

// A random state from the list at a0; always switches.
GAME_FUNC(ovl_d, 8010D4B8, 0xD8) {
    Frame frame(ctx, 24);
    pick_state(rdram, ctx, arg_of(ctx, 0));
}

// As 8010D4B8, but only while no state is chosen (state 0); otherwise no
// draw.
GAME_FUNC(ovl_d, 8010D590, 0xEC) {
    if (state_of(rdram) != 0) return;
    Frame frame(ctx, 24);
    pick_state(rdram, ctx, arg_of(ctx, 0));
}

// Switches to state a0 without a mark and keeps a1 as the state's
// parameter.
GAME_FUNC(ovl_d, 8010D67C, 0x38) {
    switch_body(rdram, int32_t(arg_of(ctx, 0)));
    put16(rdram, current(rdram) + C::kParameter, uint16_t(arg_of(ctx, 1)));
}

// v0 = the value of a random entry of the value list at a0 (u32 threshold,
// u16 value, 8 bytes apart): the first whose threshold is at least the draw;
// 0 at the terminator. The button list holds five entries.
GAME_FUNC(ovl_d, 8010DD50, 0x68) {
    static bool said = false;
    Frame frame(ctx, 24);
    uint32_t list = arg_of(ctx, 0);
    const int limit = list == Tables::kButtonList ? Tables::kButtonListLength : kListLimit;
    const int32_t r = draw(rdram, ctx);
    for (int k = 0;; ++k, list += 8) {
        if (k == limit) {
            say_once(said, "A planner value list has no end marker where its data ends; 0 is taken");
            ctx->r2 = 0;
            return;
        }
        const int32_t threshold = s32(rdram, list);
        if (threshold == -1) break;
        if (threshold >= r) {
            ctx->r2 = S32(uint32_t(u16(rdram, list + 4)));
            return;
        }
    }
    ctx->r2 = 0;
}

// ---- small queries -----------------------------------------------------------------------

// v0 = record a0's halfword +0x88 while it is in wrestler state 90, else -1.
GAME_FUNC(ovl_d, 8010CF88, 0x48) {
    const uint32_t r = record_of(int32_t(arg_of(ctx, 0)));
    ctx->r2 = s16(rdram, r + W::kState) == 90 ? S32(uint32_t(int32_t(s16(rdram, r + 0x88)))) : S32(0xFFFFFFFFu);
}

// v0 = record a0's halfword +0x8A in wrestler states 91 and 97, else 0.
GAME_FUNC(ovl_d, 8010CFD0, 0x60) {
    const uint32_t r = record_of(int32_t(arg_of(ctx, 0)));
    const int16_t s = s16(rdram, r + W::kState);
    ctx->r2 = (s == 91 || s == 97) ? S32(uint32_t(int32_t(s16(rdram, r + 0x8A)))) : 0;
}

// f0 = the distance from the point at a1 to side a0 of the rectangle
// z = D0, x = D0, z = -D1, x = -D1; f0 stays as it was for another side.
GAME_FUNC(ovl_d, 8010DB94, 0x8C) {
    const uint32_t p = arg_of(ctx, 1);
    const double far = f64(rdram, Tables::kSideFar), near = f64(rdram, Tables::kSideNear);
    const double x = f32(rdram, p), z = f32(rdram, p + 8);
    switch (int32_t(arg_of(ctx, 0))) {
    case 0: ctx->f0.fl = float(far - z); break;
    case 1: ctx->f0.fl = float(far - x); break;
    case 2: ctx->f0.fl = float(near + z); break;
    case 3: ctx->f0.fl = float(near + x); break;
    default: break;
    }
}

// v0 = 1 unless record a1 faces away from record a0 to within a quarter
// turn (the heading from a0 to a1 and a1's facing differ by 1024 or more).
GAME_FUNC(ovl_d, 8010DC20, 0x4C) {
    Frame frame(ctx, 40);
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1);
    const uint32_t out = frame.at(0x18);
    planar_offset(rdram, ctx, a + W::kBody, b + W::kBody, out);
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, out + 0x0C), s32(rdram, b + W::kFacing));
    ctx->r2 = absolute(rdram, ctx, d) >= 1024 ? 1 : 0;
}

// ---- situation classifier -------------------------------------------------------------------

namespace {

// Situation code by wrestler state 0-177: 0 = none (the carried value),
// -1 = decided by the record (below).
constexpr int8_t kDecided = -1;
constexpr auto kCodes = [] {
    struct Table {
        int8_t code[178]{};
    } t;
    auto set = [&t](int8_t code, std::initializer_list<int> states) {
        for (int s : states) t.code[s] = code;
    };
    set(1, {1, 2, 138});
    set(5, {6});
    set(6, {176});
    set(7, {49, 72, 74, 76, 78, 86, 87});
    set(8, {7, 8, 26, 31, 32, 33, 35, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 172, 173});
    set(9, {40, 106});
    set(10, {107});
    set(12, {99, 101});
    set(13, {84});
    set(14, {9, 79, 80, 116});
    set(15, {108});
    set(16, {53});
    set(17, {56});
    set(18, {54, 118});
    set(19, {177});
    set(21, {24, 55});
    set(22, {63});
    set(25, {82});
    set(26, {130, 131, 132, 133, 134});
    set(27, {122, 123, 126, 127, 128, 129, 174});
    set(28, {124, 125});
    set(29, {11});
    set(30, {12});
    set(33, {17, 19});
    set(34, {18, 20});
    set(35, {114});
    set(36, {115});
    set(37, {90});
    set(38, {91});
    set(39, {92, 94});
    set(40, {96});
    set(41, {93, 95});
    set(42, {97});
    set(43, {139});
    set(44, {136});
    set(45, {137});
    set(47, {160, 161});
    set(48, {27, 28});
    set(49, {88, 102, 104});
    set(50, {89, 103, 105});
    set(51, {21, 22, 23, 48});
    set(52, {81});
    set(53, {120, 157});
    set(54, {119, 156});
    set(55, {147});
    set(56, {153});
    set(57, {167});
    set(58, {57});
    set(59, {59});
    set(60, {169});
    set(61, {69, 71, 77});
    set(62, {73, 75});
    set(63, {29});
    set(64, {171});
    set(65, {170});
    set(kDecided, {3, 4, 10, 30, 34, 52, 83, 85, 121});
    return t;
}();

int32_t decided_code(const uint8_t* rdram, uint32_t r, uint32_t a, int32_t s, int32_t carried) {
    const bool same = s16(rdram, r + W::kIndex) == s16(rdram, a + W::kIndex);
    const uint16_t f5a = u16(rdram, r + W::kFlags5A);
    const int16_t phase = s16(rdram, r + W::kSubState);
    switch (s) {
    case 3:
    case 30:
        if (!(f5a & 0x20)) return 2;
        if (same) return 3;
        if (f5a & 0x08) return (f5a & 0x40) ? 32 : 31;
        return 3;
    case 4:
        return (f5a & 0x20) ? 3 : 4;
    case 10:
        return (u8(rdram, r + W::kFlags76) & 0x0B) ? 26 : carried;
    case 34:
        return (same || phase >= 2) ? 8 : carried;
    case 52:
        if (phase < 4) return 15;
        return phase <= 6 ? 20 : carried;
    case 83:
        if (same) return 11;
        if (phase >= 0 && phase <= 3) return 1;
        if (phase == 4 || phase == 7 || phase == 8) return 11;
        if (phase == 5) return 17;
        return carried;
    case 85:
        return phase == 2 ? 6 : carried;
    case 121:
        return ((u8(rdram, current(rdram) + C::kFlags) & 0x40) && (u16(rdram, r + W::kFlagsA) & 0x10)) ? 46
                                                                                                      : carried;
    default:
        return carried;
    }
}

} // namespace

// v0 = the situation code of record a0 seen with reference record a1; a2 is
// the previous code, which state 51 keeps.
GAME_FUNC(ovl_d, 8010D030, 0x344) {
    Frame frame(ctx, 16);
    const uint32_t r = arg_of(ctx, 0), a = arg_of(ctx, 1);
    const int32_t s = s16(rdram, r + W::kState);
    const int32_t carried = s == 51 ? int32_t(arg_of(ctx, 2)) : 0;
    int32_t code = carried;
    if (s >= 1 && s <= 177) {
        const int8_t c = kCodes.code[s];
        code = c == kDecided ? decided_code(rdram, r, a, s, carried) : c == 0 ? carried : c;
    }
    const uint16_t overrides = u16(rdram, r + W::kFlagsD);
    if (overrides & 0x40) {
        code = 24;
    } else if (overrides & 0x20) {
        code = 23;
    }
    ctx->r2 = S32(uint32_t(code));
}
