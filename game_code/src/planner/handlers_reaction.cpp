// Planner-state handlers III: the timed reaction handler with its two
// deciding sub-routines, the side and direction choosers and the
// third-wrestler tests.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(80112AD8);
GAME_DECL(80113380);
GAME_DECL(8011361C);
GAME_DECL(801139AC);
GAME_DECL(80113764);
GAME_DECL(80113A58);
GAME_DECL(80113B5C);
GAME_DECL(80113CA0);
GAME_DECL(80113E78);
GAME_DECL(80113EE8);

namespace {

namespace D = HandlerData;

uint32_t flag_word(const uint8_t* rdram) { return u32(rdram, self(rdram) + W::kFlags50); }
uint32_t extra_word(const uint8_t* rdram) { return u32(rdram, parameters(rdram) + 0x38); }
uint16_t extra_half(const uint8_t* rdram) { return u16(rdram, parameters(rdram) + 0x38); }

// The reaction's outcomes: a press of L that waits for the wrestler's
// phase, a stick value or a button value kept for step 2.
void press_l(uint8_t* rdram) {
    press(rdram, 32);
    hold(rdram, 32);
    set_step(rdram, 3);
}
void stick_up(uint8_t* rdram) {
    put8(rdram, current(rdram) + C::kKeptStick, 80);
    next_step(rdram);
}
void keep_button(uint8_t* rdram, uint16_t v) {
    keep(rdram, v);
    next_step(rdram);
}

int32_t call_value(uint8_t* rdram, zarnet_context* ctx) { return int32_t(U32(ctx->r2)); }

// 500 when entry x (flag word bit 7 set) or y is flagged, 100 at a low
// opponent meter, else 0.
int32_t flagged_chance(const uint8_t* rdram, int32_t x, int32_t y) {
    const int32_t n = (flag_word(rdram) & 0x80) ? x : y;
    if (flags_of_entry(rdram, n) & 0x8000) return 500;
    if (context_half(rdram, C::kOpponentMeter) < 10) return 100;
    return 0;
}

// A side button (of the chosen side) with C Down.
void keep_side(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80113764);
    keep_button(rdram, uint16_t(sector_button(rdram, call_value(rdram, ctx)) | 4));
}

// Whether L's bit 2 stands as bit 14 of the property bits asks.
bool matches_bit2(uint16_t h, uint32_t l) { return (h & 0x4000) ? (l & 0x04) != 0 : (l & 0x04) == 0; }

// The decision of the reaction handler once its delay ran out.
void decide(uint8_t* rdram, zarnet_context* ctx) {
    if (has_entry_number(rdram)) {
        GAME_CALL(80112AD8);
        if (call_value(rdram, ctx) == 1) return;
    }
    const uint32_t f = flag_word(rdram);
    const uint32_t p = parameters(rdram);
    const uint16_t h38 = extra_half(rdram);
    if ((f & 0x10000004) && (f & 0x01)) {
        if (f & 0x02) {
            const uint32_t m = extra_word(rdram) & 0xC0000;
            if (m == 0x80000 && !(f & 0x780)) return press_l(rdram);
            if (m == 0xC0000 && chance(rdram, ctx, 200) && !(f & 0x780)) return press_l(rdram);
            if (!(f & 0x700)) return stick_up(rdram);
        }
        const uint32_t a = extra_word(rdram) & 0x30000;
        if (a == 0x20000 && !(f & 0x780)) {
            if ((flags_of_entry(rdram, 72) & 0x8000) && chance(rdram, ctx, 500)) return keep_button(rdram, 0xC000);
            return press_l(rdram);
        }
        if (((h38 & 0x3) == 0x3) || a == 0) {
            if (chance(rdram, ctx, 200) && !(f & 0x780)) return press_l(rdram);
        }
        if (f & 0x100) {
            if (chance(rdram, ctx, flagged_chance(rdram, 139, 129))) return keep_button(rdram, 0xC000);
            if (h38 & ((f & 0x80) ? 0x100 : 0x80)) return stick_up(rdram);
            return go_to(rdram, 29);
        }
        if (f & 0x200) return (h38 & 0x200) ? stick_up(rdram) : keep_button(rdram, 0x8000);
        if (f & 0x400) return (h38 & 0x400) ? stick_up(rdram) : keep_button(rdram, 0x8000);
        if ((u32(rdram, p + Param::kOptions) & 0x02) && !(f & 0x80) && chance(rdram, ctx, 700)) {
            return keep_button(rdram, 0x4000);
        }
        if (chance(rdram, ctx, flagged_chance(rdram, 83, 72))) return keep_button(rdram, 0xC000);
        if (h38 & ((f & 0x80) ? 0x2 : 0x1)) return stick_up(rdram);
        return go_to(rdram, 29);
    }

    if (chance(rdram, ctx, 100) && !(f & 0x780)) return press_l(rdram);
    if ((f & 0x180) == 0x100) {
        const bool flagged = ((flags_of_entry(rdram, 178) | flags_of_entry(rdram, 179) | flags_of_entry(rdram, 204)) &
                              0x8000) != 0;
        if (chance(rdram, ctx, flagged ? 300 : 100)) {
            press(rdram, 32);
            hold(rdram, 32);
            return go_to(rdram, 0);
        }
    }
    if (f & 0x600) return keep_button(rdram, chance(rdram, ctx, (f & 0x04) ? 150 : 300) ? 4 : 0x8000);
    if (f & 0x100) {
        if (!(f & 0x80) && (context_flags(rdram) & 0x10) && chance(rdram, ctx, (f & 0x04) ? 0 : 50)) {
            return keep_button(rdram, 4);
        }
        return go_to(rdram, 29);
    }
    if (f & 0x80) {
        GAME_CALL(80113B5C);
        if (call_value(rdram, ctx) == 1) return go_to(rdram, 124);
        GAME_CALL(80113CA0);
        if (call_value(rdram, ctx) == 1) return go_to(rdram, 125);
        return go_to(rdram, 29);
    }
    if (context_flags(rdram) & 0x10) {
        if (f & 0x04) {
            GAME_CALL(80113380);
            if (call_value(rdram, ctx) == 1) return;
            GAME_CALL(8011361C);
            const int32_t d = call_value(rdram, ctx);
            if (d != -1) {
                keep(rdram, uint16_t(point_button(rdram, d) | 4));
                return go_to(rdram, 130);
            }
        } else if (chance(rdram, ctx, 75)) {
            GAME_CALL(801139AC);
            return keep_button(rdram, uint16_t(direction_button(rdram, call_value(rdram, ctx)) | 4));
        }
        if (chance(rdram, ctx, 250)) return keep_side(rdram, ctx);
    }
    if ((f & 0x04) && (u32(rdram, p + Param::kOptions) & 0x02) && chance(rdram, ctx, 700)) {
        return keep_button(rdram, 0x4000);
    }
    go_to(rdram, 29);
}

// The record slot k of the record table.
uint32_t record_at(const uint8_t* rdram, int32_t k) { return u32(rdram, kRecordBase) + kRecordSize * uint32_t(k); }

// A record standing ready beside the self and opponent records.
bool ready_third(const uint8_t* rdram, uint32_t r) {
    const int32_t index = s16(rdram, r + W::kIndex);
    return s16(rdram, r + W::kSlot) != -1 && index != index_of(rdram, self(rdram)) &&
           index != index_of(rdram, opponent(rdram)) && s16(rdram, r + W::kState) == 1 &&
           !(u8(rdram, r + W::kSwitch) & 0x01) && (u16(rdram, r + W::kFlagsA) & 0x08);
}
uint32_t permission_word(const uint8_t* rdram, uint32_t r) {
    return u32(rdram, u32(rdram, r + W::kParamRow) + Param::kPermissions);
}
bool margin_test(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80113E78);
    return call_value(rdram, ctx) != 0;
}

} // namespace

// ---- the timed reaction handler ---------------------------------------------------------------------

// While the self code is 13: a drawn delay, then a decision by the self
// record's flag word (a press of L, a stick value, a button value or
// another state), pressed every frame while the code lasts.
GAME_FUNC(ovl_d, 80111FE0, 0xAF8) {
    Frame frame(ctx, 32);
    const uint32_t s = self(rdram), c = current(rdram);
    switch (step_of(rdram)) {
    case 0: {
        put8(rdram, c + C::kKeptStick, 0);
        keep(rdram, 0);
        int32_t base = 15, spread = 7;
        if (!(u8(rdram, opponent(rdram) + W::kMeterFlags) & 0x04)) {
            const int32_t j = s8(rdram, parameters(rdram) + 0x15) / 3;
            base = s16(rdram, 0x80153198 + 2 * uint32_t(j));
            spread = s16(rdram, 0x801531A4 + 2 * uint32_t(j));
            if (chance(rdram, ctx, 100)) base = 15, spread = 5;
        }
        // A spread of 0 leaves the delay at its base; the draw is still
        // taken so the pool stays in step.
        const int32_t r = draw(rdram, ctx);
        const int32_t width = 2 * spread;
        set_timer(rdram, (width == 0 ? 0 : zarnet_arith::rem_s32(r, width)) + base - spread);
        next_step(rdram);
        return;
    }
    case 1:
        if (self_code(rdram) != 13) {
            go_to(rdram, 0);
            return;
        }
        if (count_down(rdram) >= 0) return;
        decide(rdram, ctx);
        return;
    case 2:
        switch (self_code(rdram)) {
        case 33: return;
        case 37: go_to(rdram, 30); return;
        case 13:
            stick_y(rdram, int8_t(u8(rdram, c + C::kKeptStick)));
            press(rdram, kept(rdram));
            hold(rdram, kept(rdram));
            return;
        default: go_to(rdram, 0); return;
        }
    case 3:
        if (self_code(rdram) != 13) {
            go_to(rdram, 0);
        } else if (s16(rdram, s + W::kSubState) >= 10) {
            set_step(rdram, 4);
        }
        return;
    case 4:
        if (self_code(rdram) != 13) {
            go_to(rdram, 0);
        } else if (s16(rdram, s + W::kSubState) < 10) {
            set_step(rdram, 0);
        }
        return;
    default: return;
    }
}

// v0 = 1 when the entry property bits decided the reaction (press, stick,
// button value or state), else 0.
GAME_FUNC(ovl_d, 80112AD8, 0x518) {
    Frame frame(ctx, 24);
    const uint16_t h = u16(rdram, current(rdram) + C::kProperties);
    const uint32_t l = flag_word(rdram);
    const int32_t e = entry_number(rdram);
    const bool flagged_context = context_flags(rdram) & 0x10;
    ctx->r2 = 0;
    if (l & 0x600) return;
    if ((h & 0x08) && !(u8(rdram, self(rdram) + W::kMeterFlags) & 0x04)) return;
    if (!(selection(rdram) & 0x01)) return;
    auto acted = [&] { ctx->r2 = 1; };

    if (h & 0x1000) {
        if ((l & 0x180) || !flagged_context) return;
        if (!(h & 0x08) && !matches_bit2(h, l)) return;
        if (!(h & 0x08) && (h & 0x0C00)) {
            go_to(rdram, 135);
        } else {
            keep_side(rdram, ctx);
        }
        return acted();
    }
    if (h & 0x2000) {
        if (l & 0x100) {
            if (!(h & 0x08)) {
                go_to(rdram, 29);
                return acted();
            }
            if (!((l & 0x01) && (l & 0x04))) return;
            const bool high = l & 0x80;
            if (e == (high ? 138 : 128)) {
                stick_up(rdram);
                return acted();
            }
            if (e == (high ? 139 : 129)) {
                keep_button(rdram, 0xC000);
                return acted();
            }
            return;
        }
        if ((l & 0x684) || !flagged_context) return;
        const int32_t q = zarnet_arith::rem_s32(draw(rdram, ctx), 4);
        keep_button(rdram, uint16_t(point_button(rdram, q) | 4));
        return acted();
    }
    if (h & 0x08) {
        if ((l & 0x100) || !(l & 0x10000004) || !(l & 0x01)) return;
        int32_t a, b, third;
        if (h & 0x10) {
            if (!(l & 0x80)) {
                press_l(rdram);
                return acted();
            }
            a = 82, b = 81, third = 83;
        } else {
            if (l & 0x80) return;
            a = 71, b = 70, third = 72;
        }
        if (((l & 0x02) && e == a) || e == b) {
            stick_up(rdram);
            return acted();
        }
        if (e == third) {
            keep_button(rdram, 0xC000);
            return acted();
        }
        return;
    }
    if (!matches_bit2(h, l)) return;
    if (h & 0x10) {
        if (l & 0x80) {
            go_to(rdram, 29);
        } else {
            press_l(rdram);
        }
        return acted();
    }
    if (l & 0x80) return;
    go_to(rdram, 29);
    acted();
}

// v0 = 1 after a switch to state 113 (by chance, near one end of the ring)
// or 114 (a wrestler with control bit 3 and a table chance).
GAME_FUNC(ovl_d, 80113380, 0x29C) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram), o = opponent(rdram);
    auto decide_state = [&]() -> bool {
        if ((flag_word(rdram) & 0x780) || rule(rdram, 0x404)) return false;
        const int32_t b = s8(rdram, kB38);
        const bool control = (u8(rdram, s + W::kControl) & 0x08) || (u8(rdram, o + W::kControl) & 0x08);
        if (selection(rdram) & 0x01) {
            if (above(rdram, self_z(rdram), 0x801564F0)) return false;
            int32_t p = 1000;
            if (control) {
                if (has_entry_number(rdram) || u8(rdram, kRatingByte) == 1) {
                    p = 0;
                } else {
                    p = s16(rdram, 0x80153264 + 2 * uint32_t(b)) + (rule(rdram, 0x100) ? 150 : 0);
                }
            }
            if (chance(rdram, ctx, p)) {
                go_to(rdram, 113);
                return true;
            }
        }
        if (!(selection(rdram) & 0x8400) || !control) return false;
        if (above(rdram, self_z(rdram), 0x801564F8)) return false;
        int32_t p = s16(rdram, 0x80153270 + 2 * uint32_t(b));
        if (rule(rdram, 0x100)) p /= 2;
        if (!chance(rdram, ctx, p) && !has_entry_number(rdram)) return false;
        go_to(rdram, 114);
        return true;
    };
    ctx->r2 = decide_state() ? 1 : 0;
}

// ---- side and direction choosers ---------------------------------------------------------------------

// v0 = a reference point 0-3 within the distance band and ahead of the
// wrestler (heading within 170 of its angle), or -1.
GAME_FUNC(ovl_d, 8011361C, 0x148) {
    Frame frame(ctx, 48);
    ctx->r2 = S32(0xFFFFFFFFu);
    const uint32_t c = current(rdram), s = self(rdram);
    const int32_t h = s16(rdram, 0x80090782 + kIndexTableSize * uint32_t(own_index(rdram)));
    if (!(selection(rdram) & 0x01) || !(u32(rdram, parameters(rdram) + Param::kPermissions) & 0x01) ||
        u16(rdram, D::kSourceBase + 2 * uint32_t(h)) != 4125) {
        return;
    }
    for (int32_t k = 0; k < 4; ++k) {
        const double d = f32(rdram, c + C::kPointDistances + 4 * uint32_t(k));
        if (!(f64(rdram, 0x80156500) < d && d < f64(rdram, 0x80156508))) continue;
        if (angle_apart(rdram, ctx, s32(rdram, D::kPointAngles + 4 * uint32_t(k)), s32(rdram, s + W::kFacing)) < 170) {
            ctx->r2 = S32(uint32_t(k));
            return;
        }
    }
    ctx->r2 = S32(0xFFFFFFFFu);
}

// Fills the two words at a0 with the eight-way directions of up to two
// other wrestlers sharing a placement bit with the self wrestler (-1 for
// none).
GAME_FUNC(ovl_d, 80113A58, 0x104) {
    const uint32_t out = arg_of(ctx, 0);
    Frame frame(ctx, 64);
    put32(rdram, out, 0xFFFFFFFFu);
    put32(rdram, out + 4, 0xFFFFFFFFu);
    const uint32_t s = self(rdram);
    const int32_t own = index_of(rdram, s), their = index_of(rdram, opponent(rdram));
    int stored = 0;
    for (int32_t k = 0; k < 4 && stored < 2; ++k) {
        const uint32_t r = record_at(rdram, k);
        if (s16(rdram, r + W::kSlot) == -1) continue;
        const int32_t index = s16(rdram, r + W::kIndex);
        if (index == own || index == their) continue;
        if (!(u16(rdram, r + W::kFlagsA) & u16(rdram, s + W::kFlagsA) & 0x78)) continue;
        const int32_t d = eight_way_of(rdram, ctx, heading_of(rdram, ctx, kSelfPosition, r + W::kBody, frame.at(0x18)));
        put32(rdram, out + 4 * uint32_t(stored++), uint32_t(d));
    }
}

// v0 = the first free eight-way direction of the candidate row of the
// wrestler's heading, else a random even one.
GAME_FUNC(ovl_d, 801139AC, 0xAC) {
    Frame frame(ctx, 32);
    const int32_t s = eight_way_of(rdram, ctx, s32(rdram, self(rdram) + W::kFacing));
    const uint32_t out = frame.at(16);
    args(ctx, out);
    GAME_CALL(80113A58);
    const int32_t taken0 = s32(rdram, out), taken1 = s32(rdram, out + 4);
    for (uint32_t j = 0; j < 3; ++j) {
        const int32_t b = s8(rdram, 0x80153294 + 3 * uint32_t(s) + j);
        if (b != -1 && b != taken0 && b != taken1) {
            ctx->r2 = S32(uint32_t(b));
            return;
        }
    }
    ctx->r2 = S32(uint32_t(zarnet_arith::rem_s32(draw(rdram, ctx), 4) * 2));
}

// v0 = a side 0-3 from the candidate row of the wrestler's heading: the
// first or second candidate where the room toward it is largest and its
// direction free, else the third, else a random side.
GAME_FUNC(ovl_d, 80113764, 0x248) {
    Frame frame(ctx, 56);
    const uint32_t out = frame.at(16);
    args(ctx, out);
    GAME_CALL(80113A58);
    const int32_t s = eight_way_of(rdram, ctx, s32(rdram, self(rdram) + W::kFacing));
    const uint32_t row = 0x8015327C + 3 * uint32_t(s);
    const int32_t b0 = s8(rdram, row), b1 = s8(rdram, row + 1), b2 = s8(rdram, row + 2);
    const float x = self_x(rdram), z = self_z(rdram);
    const float room0 = room_to_side(rdram, b0, x, z, 0x80156510, 0x80156518);
    const float room1 = room_to_side(rdram, b1, x, z, 0x80156520, 0x80156528);
    // The third candidate's room is 0.0, whether or not there is one.
    const float room2 = 0.0f;
    const int32_t taken0 = s32(rdram, out), taken1 = s32(rdram, out + 4);
    auto free = [&](int32_t b) { return 2 * b != taken0 && 2 * b != taken1; };
    if (room0 > room2 && room0 > room1 && free(b0)) {
        ctx->r2 = S32(uint32_t(b0));
    } else if (room1 > room2 && free(b1)) {
        ctx->r2 = S32(uint32_t(b1));
    } else if (b2 != -1) {
        ctx->r2 = S32(uint32_t(b2));
    } else {
        ctx->r2 = S32(uint32_t(zarnet_arith::rem_s32(draw(rdram, ctx), 4)));
    }
}

// ---- third-wrestler tests ---------------------------------------------------------------------------------

// v0 = 1 when a third wrestler (the partner, or any other) stands ready and
// the margin test passes.
GAME_FUNC(ovl_d, 80113B5C, 0x144) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram), p = partner(rdram);
    ctx->r2 = 0;
    if (!(u16(rdram, s + W::kFlagsA) & 0x08) || option(rdram, 0x100)) return;
    if (option(rdram, 0x200) && !((u16(rdram, p + W::kFlagsA) & 0x08) && s16(rdram, p + W::kState) == 1)) return;
    if (option(rdram, 0x10400)) {
        bool any = false;
        for (int32_t k = 0; k < 4 && !any; ++k) any = ready_third(rdram, record_at(rdram, k));
        if (!any) return;
    }
    ctx->r2 = margin_test(rdram, ctx) ? 1 : 0;
}

// As 80113B5C, with the third wrestler's permissions matching the self
// wrestler's placement bits (all of them for the partner, one suffices in
// the scan).
GAME_FUNC(ovl_d, 80113CA0, 0x1D8) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram), p = partner(rdram);
    ctx->r2 = 0;
    if (option(rdram, 0x100) || (u16(rdram, s + W::kFlags68) & 0x01)) return;
    const uint16_t placement = u16(rdram, s + W::kFlagsA);
    if (option(rdram, 0x200)) {
        if (!(u16(rdram, p + W::kFlagsA) & 0x08) || s16(rdram, p + W::kState) != 1) return;
        if ((placement & 0x08) && !(permission_word(rdram, p) & 0x500000)) return;
        if ((placement & 0x20) && !(permission_word(rdram, p) & 0x200000)) return;
    }
    if (!option(rdram, 0x10400)) {
        ctx->r2 = margin_test(rdram, ctx) ? 1 : 0;
        return;
    }
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t r = record_at(rdram, k);
        if (!ready_third(rdram, r)) continue;
        const uint32_t bits = permission_word(rdram, r);
        if (((placement & 0x08) && (bits & 0x500000)) || ((placement & 0x20) && (bits & 0x200000))) {
            ctx->r2 = margin_test(rdram, ctx) ? 1 : 0;
            return;
        }
    }
}

// v0 = 1 when the perceived meter margin exceeds 80, neither wrestler has
// meter bit 2 and a 150 chance passes.
GAME_FUNC(ovl_d, 80113E78, 0x70) {
    Frame frame(ctx, 24);
    args(ctx, 1);
    GAME_CALL(80113EE8);
    const int32_t margin = call_value(rdram, ctx);
    ctx->r2 = 0;
    if (margin <= 80) return;
    if ((u8(rdram, self(rdram) + W::kMeterFlags) & 0x04) || (u8(rdram, opponent(rdram) + W::kMeterFlags) & 0x04)) {
        return;
    }
    ctx->r2 = chance(rdram, ctx, 150) ? 1 : 0;
}

// v0 = ((base + own meter / 2) - (opponent value + opponent meter / 4)) / 2
// on the perceived values; base 200 for mode 1, 300 for mode 2, else 0.
GAME_FUNC(ovl_d, 80113EE8, 0x68) {
    const int32_t mode = int32_t(arg_of(ctx, 0));
    const int32_t base = mode == 1 ? 200 : mode == 2 ? 300 : 0;
    const int32_t own = context_half(rdram, C::kSelfMeter);
    const int32_t value = context_half(rdram, C::kOpponentValue), meter = context_half(rdram, C::kOpponentMeter);
    ctx->r2 = S32(uint32_t(((base + own / 2) - (value + meter / 4)) / 2));
}
