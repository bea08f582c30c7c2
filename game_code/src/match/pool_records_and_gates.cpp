// The match's random pool, the wrestler record's meter, value and countdown
// accessors with the switch-in of a waiting wrestler, the match clocks and
// the partner-mode gates with their per-step flag updates.
//
// Every random decision of the match draws a number 0-999 from a pool of 32
// slots: the main generator picks the slot, which is refilled at once from
// the overlay's own generator (seeded once per match).
#include "match_access.hpp"

using namespace game_code::match;

namespace {

uint32_t main_draw(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80032050);
    return U32(ctx->r2);
}

int32_t next_number(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80140944);
    return int32_t(U32(ctx->r2));
}

// Takes the slot the main generator picks and refills it: the number that
// stood in it.
int32_t take_from_pool(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t slot = kPool + 2 * (main_draw(rdram, ctx) & 31);
    const int16_t v = s16(rdram, slot);
    put16(rdram, slot, uint16_t(next_number(rdram, ctx)));
    return v;
}

bool option(const uint8_t* rdram, uint32_t bits) { return (u32(rdram, kOptionWord) & bits) != 0; }
bool rule(const uint8_t* rdram, uint32_t bits) { return (u32(rdram, kRuleWord) & bits) != 0; }

bool in_use(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kSlot) != -1; }

} // namespace

// ---- random pool ------------------------------------------------------------------

// Seeds the generator from the main generator (after skipping a0 of its
// values) and fills the pool in slot order.
GAME_FUNC(ovl_d, 80140808, 0x84) {
    Frame frame(ctx, 32);
    const int32_t skip = int32_t(U32(ctx->r4));
    put32(rdram, kPoolState, main_draw(rdram, ctx));
    for (int32_t i = 0; i < skip; ++i) main_draw(rdram, ctx);
    put32(rdram, kPoolIncrement, main_draw(rdram, ctx) | 1u);
    for (int k = 0; k < kPoolSlots; ++k) put16(rdram, kPool + 2 * uint32_t(k), uint16_t(next_number(rdram, ctx)));
}

// Draws a number 0-999 from the pool.
GAME_FUNC(ovl_d, 8014088C, 0x4C) {
    Frame frame(ctx, 24);
    ctx->r2 = S32(take_from_pool(rdram, ctx));
}

// Chance test: v0 = 1 when the drawn number is at most a0. A chance of 0
// draws nothing.
GAME_FUNC(ovl_d, 801408D8, 0x6C) {
    const int32_t c = int32_t(U32(ctx->r4));
    if (c == 0) {
        ctx->r2 = 0;
        return;
    }
    Frame frame(ctx, 24);
    ctx->r2 = take_from_pool(rdram, ctx) <= c ? 1 : 0;
}

// The generator: state * 0x5D588B65 + increment until the low 20 bits are at
// most 999999; v0 = those bits / 1000.
GAME_FUNC(ovl_d, 80140944, 0x6C) {
    const uint32_t increment = u32(rdram, kPoolIncrement);
    uint32_t state = u32(rdram, kPoolState);
    do {
        state = state * 0x5D588B65u + increment;
    } while ((state & 0xFFFFF) > 999999);
    put32(rdram, kPoolState, state);
    ctx->r2 = S32((state & 0xFFFFF) / 1000);
}

// ---- wrestler record accessors --------------------------------------------------------

// f0 = factor a1 of the record a0; 50.0 in the boost and extra states.
GAME_FUNC(ovl_d, 80130650, 0x2C) {
    const uint32_t r = U32(ctx->r4);
    ctx->f0.fl = (u8(rdram, r + W::kMeterFlags) & 0x0C) != 0
                     ? 50.0f
                     : f32(rdram, r + W::kFactors + 4 * U32(ctx->r5));
}

// Factor a1 += a2 (float bits), not below 0.0.
GAME_FUNC(ovl_d, 8013067C, 0x44) {
    const uint32_t at = U32(ctx->r4) + W::kFactors + 4 * U32(ctx->r5);
    float v = f32(rdram, at) + game_code::bits_to_float(U32(ctx->r6));
    if (v < 0.0f) v = 0.0f;
    putf(rdram, at, v);
}

// The change-display countdown: mode 0 clears it, mode 1 counts it down with
// byte +0x6F bit 5 set while it runs.
GAME_FUNC(ovl_d, 801306C0, 0x4C) {
    const uint32_t r = U32(ctx->r4);
    switch (int32_t(U32(ctx->r5))) {
    case 0:
        put16(rdram, r + W::kChangeCountdown, 0);
        break;
    case 1: {
        put8(rdram, r + W::kMeterFlags, uint8_t(u8(rdram, r + W::kMeterFlags) & ~0x20));
        const int16_t c = int16_t(s16(rdram, r + W::kChangeCountdown) - 1);
        if (c >= 0) {
            put16(rdram, r + W::kChangeCountdown, uint16_t(c));
            put8(rdram, r + W::kMeterFlags, uint8_t(u8(rdram, r + W::kMeterFlags) | 0x20));
        } else {
            put16(rdram, r + W::kChangeCountdown, 0);
        }
        break;
    }
    default:
        break;
    }
}

// v0 = the value, or its ceiling in the boost and extra states.
GAME_FUNC(ovl_d, 8013070C, 0x24) {
    const uint32_t r = U32(ctx->r4);
    ctx->r2 = S32(int32_t(s16(rdram, r + ((u8(rdram, r + W::kMeterFlags) & 0x0C) != 0 ? W::kCeiling : W::kValue))));
}

// Value change a1 in mode a2: modes 0 and 1 change the value (held at the
// ceiling and at 0; running out may request a waiting wrestler); modes 0 and
// 2 note the size of the change and start its display.
GAME_FUNC(ovl_d, 80130730, 0x1B0) {
    Frame frame(ctx, 32);
    const uint32_t r = U32(ctx->r4);
    const int32_t change = int32_t(U32(ctx->r5));
    const int32_t mode = int32_t(U32(ctx->r6));
    if (mode != 2) {
        int16_t v = int16_t(uint16_t(s16(rdram, r + W::kValue)) + uint16_t(change));
        const int16_t ceiling = s16(rdram, r + W::kCeiling);
        if (v > ceiling) v = ceiling;
        put16(rdram, r + W::kValue, uint16_t(v));
        if (v <= 0) {
            put16(rdram, r + W::kValue, 0);
            const int16_t index = s16(rdram, r + W::kIndex);
            if (option(rdram, 0x100) && (index == 0 || index == 1)) {
                const uint16_t on_empty = u16(rdram, Data::kEntryOnEmpty + 2 * uint32_t(index));
                const uint16_t after = u16(rdram, Data::kEntryAfterEmpty + 2 * uint32_t(index));
                if (option(rdram, 0x1000)) {
                    if ((u16(rdram, kEntryBits) & after) == 0) {
                        if (chance(rdram, ctx, 250)) put16(rdram, kEntryBits, uint16_t(u16(rdram, kEntryBits) | on_empty));
                        put16(rdram, kEntryBits, uint16_t(u16(rdram, kEntryBits) | after));
                    }
                } else if (chance(rdram, ctx, 500)) {
                    put16(rdram, kEntryBits, uint16_t(u16(rdram, kEntryBits) | on_empty));
                }
            }
        }
    }
    if (mode == 0 || mode == 2) {
        put16(rdram, r + W::kChangeSize, uint16_t(change < 0 ? 0u - uint32_t(change) : uint32_t(change)));
        if (change < 0) {
            put16(rdram, r + W::kChangeCountdown, 30);
            put8(rdram, r + W::kMeterFlags, uint8_t(u8(rdram, r + W::kMeterFlags) | 0x20));
        }
    }
}

// Recovery: mode 0 clears the counter; mode 1 raises the value by the
// parameter row's amount every 60 frames (90 with the slow bit).
GAME_FUNC(ovl_d, 801308E0, 0x88) {
    Frame frame(ctx, 24);
    const uint32_t r = U32(ctx->r4);
    switch (int32_t(U32(ctx->r5))) {
    case 0:
        put16(rdram, r + W::kRecovery, 0);
        break;
    case 1: {
        const bool slow = (u8(rdram, r + W::kRecoveryFlags) & 0x02) != 0;
        const int16_t period = slow ? 90 : 60;
        const uint32_t row = u32(rdram, r + W::kParamRow);
        const int8_t amount = s8(rdram, row + (slow ? Param::kSlowRecovery : Param::kRecovery));
        const int16_t c = int16_t(s16(rdram, r + W::kRecovery) + 1);
        // A counter already past the period (the slow bit cleared meanwhile)
        // restarts too instead of running on until it wraps.
        if (c >= period) {
            put16(rdram, r + W::kRecovery, 0);
            args(ctx, r, uint32_t(int32_t(amount)), 1);
            GAME_CALL(80130730);
        } else {
            put16(rdram, r + W::kRecovery, uint16_t(c));
        }
        break;
    }
    default:
        break;
    }
}

// Meter change a1 (signed halfword), ignored outside the normal state: at 100
// the meter becomes full (600 frames) unless it stops at 99; at 0 empty (300).
GAME_FUNC(ovl_d, 80130968, 0x8C) {
    const uint32_t r = U32(ctx->r4);
    const uint8_t flags = u8(rdram, r + W::kMeterFlags);
    if ((flags & 0x0F) != 0) return;
    int16_t m = int16_t(uint16_t(s16(rdram, r + W::kMeter)) + uint16_t(U32(ctx->r5)));
    put16(rdram, r + W::kMeter, uint16_t(m));
    if (m >= 100) {
        if ((u8(rdram, r + W::kControl) & 0x01) != 0) {
            m = 99;
        } else {
            m = 100;
            put16(rdram, r + W::kMeterCountdown, 600);
            put8(rdram, r + W::kMeterFlags, uint8_t(u8(rdram, r + W::kMeterFlags) | 0x02));
        }
        put16(rdram, r + W::kMeter, uint16_t(m));
    }
    if (m <= 0) {
        put16(rdram, r + W::kMeter, 0);
        put16(rdram, r + W::kMeterCountdown, 300);
        put8(rdram, r + W::kMeterFlags, uint8_t(u8(rdram, r + W::kMeterFlags) | 0x01));
    }
}

// Meter operations 0-6 (others do nothing); v0 = 1 only when operation 5
// turned a full meter into a boost.
GAME_FUNC(ovl_d, 801309F4, 0x274) {
    const uint32_t r = U32(ctx->r4);
    const uint32_t op = U32(ctx->r5);
    const uint32_t c_at = r + W::kMeterCountdown, m_at = r + W::kMeter, f_at = r + W::kMeterFlags;
    const uint8_t f = u8(rdram, f_at);
    ctx->r2 = 0;
    switch (op) {
    case 0:
        put16(rdram, c_at, 120);
        break;
    case 1: {
        if ((f & 0x0F) != 0) break;
        const int16_t c = int16_t(s16(rdram, c_at) - 1);
        put16(rdram, c_at, uint16_t(c));
        if (c > 0) break;
        put16(rdram, c_at, 120);
        int16_t m = s16(rdram, m_at);
        const uint32_t opponent = record_of(s32(rdram, r + W::kOpponent));
        if ((u16(rdram, r + W::kFlagsA) & 0x20) != 0 && (u16(rdram, opponent + W::kFlagsA) & 0x20) == 0) {
            m = int16_t(m - 8);
            if (m <= 0) m = 1;
        } else if (m > 50) {
            m = int16_t(m - 1);
        } else if (m < 31) {
            m = int16_t(m + 3);
        } else if (m < 50) {
            m = int16_t(m + 2);
        }
        put16(rdram, m_at, uint16_t(m));
        break;
    }
    case 2: {
        if ((f & 0x07) == 0) break;
        const int16_t c = int16_t(s16(rdram, c_at) - 1);
        put16(rdram, c_at, uint16_t(c));
        if (c <= 0) {
            if ((f & 0x01) != 0) put16(rdram, m_at, 40);
            if ((f & 0x02) != 0) put16(rdram, m_at, 70);
            if ((f & 0x04) != 0) put16(rdram, m_at, 60);
            put16(rdram, c_at, 120);
            put8(rdram, f_at, 0);
        } else if ((f & 0x02) != 0 && s16(rdram, m_at) <= 99) {
            put16(rdram, c_at, 120);
            put8(rdram, f_at, 0);
        }
        break;
    }
    case 3:
        if ((f & 0x0E) != 0) put16(rdram, c_at, uint16_t(s16(rdram, c_at) - 60));
        break;
    case 4:
        put16(rdram, c_at, 300);
        put16(rdram, m_at, 0);
        put8(rdram, f_at, 1);
        break;
    case 5:
        if ((f & 0x02) != 0) {
            put16(rdram, c_at, 600);
            put8(rdram, f_at, 4);
            ctx->r2 = 1;
        }
        break;
    case 6: {
        const uint32_t row = u32(rdram, r + W::kParamRow);
        if ((f & 0x08) == 0 && (f & 0x04) != 0 && (u8(rdram, r + W::kRecoveryFlags) & 0x04) == 0 &&
            (u16(rdram, row + Param::kExtraBits) & 0x0C) != 0 && (u16(rdram, r + W::kFlagsA) & 0x68) != 0) {
            put8(rdram, f_at, uint8_t(f | 0x08));
            put16(rdram, c_at, 300);
            put8(rdram, r + W::kRecoveryFlags, uint8_t(u8(rdram, r + W::kRecoveryFlags) | 0x04));
        }
        break;
    }
    default:
        break;
    }
}

// Meter display of wrestler a0: the shown meter to the halfword at a1 and the
// boost countdown (or 0) to the one at a2; v0 = byte +0x6F bit 4.
GAME_FUNC(ovl_d, 80130C68, 0x98) {
    const uint32_t r = record_of(int32_t(U32(ctx->r4)));
    const uint32_t shown_at = U32(ctx->r5), second_at = U32(ctx->r6);
    const uint8_t f = u8(rdram, r + W::kMeterFlags);
    if ((f & 0x04) != 0) {
        put16(rdram, shown_at, 100);
        put16(rdram, second_at, u16(rdram, r + W::kMeterCountdown));
    } else {
        int16_t m = s16(rdram, r + W::kMeter);
        if (m >= 100) m = 99;
        if (m <= 0 && (f & 0x01) == 0) m = 1;
        put16(rdram, shown_at, uint16_t(m));
        put16(rdram, second_at, 0);
    }
    ctx->r2 = (f >> 4) & 1;
}

// Full bit and extra bit of wrestler a0's meter.
GAME_FUNC(ovl_d, 80130D00, 0x34) { ctx->r2 = (u8(rdram, record_of(int32_t(U32(ctx->r4))) + W::kMeterFlags) >> 1) & 1; }
GAME_FUNC(ovl_d, 80130D34, 0x3C) { ctx->r2 = (u8(rdram, record_of(int32_t(U32(ctx->r4))) + W::kMeterFlags) >> 3) & 1; }

namespace {

bool bring_in(uint8_t* rdram, zarnet_context* ctx, int32_t index) {
    args(ctx, uint32_t(index));
    GAME_CALL(80130EC8);
    return U32(ctx->r2) != 0;
}

} // namespace

// Once per frame: brings a waiting wrestler in (in an order drawn at even
// odds) or serves the switch requests.
GAME_FUNC(ovl_d, 80130D70, 0x158) {
    Frame frame(ctx, 40);
    if (option(rdram, 0x100) && rule(rdram, 0x200)) {
        const bool two_first = chance(rdram, ctx, 500);
        if (bring_in(rdram, ctx, two_first ? 2 : 3) || bring_in(rdram, ctx, two_first ? 3 : 2)) return;
    }
    if (!option(rdram, 0x400)) return;
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t r = record_of(k);
        const int16_t state = s16(rdram, r + W::kState);
        if ((u8(rdram, r + W::kSwitch) & 0x01) != 0 && (u16(rdram, r + W::kFlagsA) & 0x60) != 0 &&
            (state == 1 || state == 52)) {
            put8(rdram, r + W::kSwitch, uint8_t(u8(rdram, r + W::kSwitch) & ~0x01));
            put16(rdram, r + W::kFlags68, uint16_t(u16(rdram, r + W::kFlags68) & ~0x0001));
            set_state(rdram, ctx, r, 167);
        }
    }
}

// Brings the waiting wrestler a0 in for its side's active wrestler; v0 = 1
// when it did.
GAME_FUNC(ovl_d, 80130EC8, 0x144) {
    Frame frame(ctx, 32);
    const int32_t i = int32_t(U32(ctx->r4));
    const int32_t g = i & 1;
    const uint32_t r = record_of(i), side = record_of(g);
    ctx->r2 = 0;
    if ((u8(rdram, kStateByte) & 0x40) != 0) return;
    if (s16(rdram, r + W::kSlot) != -1) return;
    if ((u8(rdram, r + W::kControl) & 0x02) == 0) return;
    if ((u16(rdram, kEntryBits) & u16(rdram, Data::kEntryBringIn + 2 * uint32_t(g))) == 0) return;
    const int16_t side_state = s16(rdram, side + W::kState);
    if (side_state != 1 && side_state != 52) return;
    put16(rdram, kEntryBits, uint16_t(u16(rdram, kEntryBits) & ~0x0030));
    put16(rdram, r + W::kSlot, u16(rdram, side + W::kEntrySlot));
    put8(rdram, side + W::kSwitch, uint8_t(u8(rdram, side + W::kSwitch) | 0x08));
    set_state(rdram, ctx, r, 167);
    put16(rdram, r + W::kSubState, 10);
    ctx->r2 = 1;
}

// The ceiling rule: bit 1 of +0x73 stays only while the ceiling is above 247.
GAME_FUNC(ovl_d, 8013100C, 0x3C) {
    const uint32_t r = U32(ctx->r4);
    if ((u8(rdram, r + W::kControl) & 0x02) != 0 && (u8(rdram, r + W::kSwitch) & 0x02) != 0 &&
        s16(rdram, r + W::kCeiling) <= 247) {
        put8(rdram, r + W::kSwitch, uint8_t(u8(rdram, r + W::kSwitch) & ~0x02));
    }
}

// ---- partner-mode gates ------------------------------------------------------------

namespace {

bool partner_rules_off(const uint8_t* rdram) { return !option(rdram, 0x200) || rule(rdram, 0x40); }

bool active(const uint8_t* rdram, uint32_t r) { return (u8(rdram, r + W::kControl) & 0x08) != 0; }

// Some record in use and not excluded meets `test`; the scan stops at the
// first.
template <typename Test>
bool any_record(const uint8_t* rdram, Test test) {
    for (int i = 0; i < kWrestlers; ++i) {
        const uint32_t w = record_of(i);
        if (in_use(rdram, w) && (u8(rdram, w + W::kExcluded) & 0x01) == 0 && test(w)) return true;
    }
    return false;
}

bool first_gate(const uint8_t* rdram, uint32_t r) {
    if (partner_rules_off(rdram) || active(rdram, r)) return true;
    const uint8_t b = u8(rdram, r + W::kPartnerCopy);
    if ((b & 0x03) != 0 && (b & 0x20) == 0) return true;
    return any_record(rdram, [&](uint32_t w) { return active(rdram, w) && (u16(rdram, w + W::kFlagsA) & 0x20) != 0; });
}

bool second_gate(const uint8_t* rdram, uint32_t r) {
    if (partner_rules_off(rdram) || active(rdram, r)) return true;
    if ((u8(rdram, r + W::kPartnerCopy) & 0x03) != 0) return true;
    return any_record(rdram, [&](uint32_t w) {
        return !active(rdram, w) && (u16(rdram, w + W::kFlagsA) & 0x08) != 0 &&
               (u8(rdram, w + W::kPartnerMode) & 0x06) == 0x04;
    });
}

// Steps 2-3 of the combined gate.
bool combined_tail(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    const uint8_t b = u8(rdram, r + W::kPartnerCopy);
    if ((b & 0x03) != 0) return (b & 0x20) == 0;
    args(ctx, r);
    GAME_CALL(80148610);
    if (U32(ctx->r2) != 0) return true;
    args(ctx, r);
    GAME_CALL(80149590);
    return U32(ctx->r2) != 0;
}

void update_partner_mode(uint8_t* rdram, uint32_t r, bool set) {
    const uint8_t m = u8(rdram, r + W::kPartnerMode);
    put8(rdram, r + W::kPartnerMode, set ? uint8_t(m | 0x01) : uint8_t(m & ~0x05));
}

} // namespace

GAME_FUNC(ovl_d, 80148610, 0xD0) { ctx->r2 = first_gate(rdram, U32(ctx->r4)) ? 1 : 0; }

// +0x74 bit 0 follows the wrestler's side of the ring while the first gate
// is closed. v0 = 1 exactly when the call leaves bit 0 set (the common state
// handler acts on it).
GAME_FUNC(ovl_d, 801486E0, 0xF8) {
    Frame frame(ctx, 24);
    const uint32_t r = U32(ctx->r4);
    args(ctx, r);
    GAME_CALL(80148610);
    if (U32(ctx->r2) != 0) {
        update_partner_mode(rdram, r, false);
    } else if ((u8(rdram, r + W::kFlags76) & 0x0E) != 0) {
        update_partner_mode(rdram, r, true);
    } else {
        const uint16_t a = u16(rdram, r + W::kFlagsA);
        const uint32_t k = uint32_t(s16(rdram, r + W::kIndex)) & 2;
        if ((a & 0x10) != 0) {
            const int16_t sector = s16(rdram, r + W::kSector);
            const bool own_side = sector == s8(rdram, Data::kSideSectors + k) ||
                                  sector == s8(rdram, Data::kSideSectors + 1 + k);
            update_partner_mode(rdram, r, !own_side);
        } else if ((a & 0x40) != 0 && k != 0) {
            update_partner_mode(rdram, r, !(f64(rdram, Data::kSideZLimit) > double(f32(rdram, r + W::kBody + 8))));
        } else {
            update_partner_mode(rdram, r, true);
        }
    }
    ctx->r2 = u8(rdram, r + W::kPartnerMode) & 0x01;
}

// Counts the frames with +0x74 bit 0 set; bit 1 once past the limit.
GAME_FUNC(ovl_d, 801487D8, 0x60) {
    const uint32_t r = U32(ctx->r4);
    const uint8_t m = u8(rdram, r + W::kPartnerMode);
    if ((m & 0x01) == 0) {
        put8(rdram, r + W::kPartnerMode, uint8_t(m & ~0x03));
        put32(rdram, r + W::kPartnerFrames, 0);
        return;
    }
    const int32_t count = s32(rdram, r + W::kPartnerFrames) + 1;
    put32(rdram, r + W::kPartnerFrames, uint32_t(count));
    const int32_t index = s8(rdram, kOptionByte);
    const int16_t limit = s16(rdram, Data::kPartnerLimits + 2 * uint32_t(index));
    if (limit < count) put8(rdram, r + W::kPartnerMode, uint8_t(m | 0x02));
}

// Frames counted while the wrestler is the active member in partner mode.
GAME_FUNC(ovl_d, 80148838, 0x4C) {
    const uint32_t r = U32(ctx->r4);
    if (!partner_rules_off(rdram) && active(rdram, r)) {
        put16(rdram, r + W::kActiveFrames, uint16_t(u16(rdram, r + W::kActiveFrames) + 1));
    }
}

// +0x74 bits 3-4: the state class of a partnered wrestler.
GAME_FUNC(ovl_d, 80148884, 0x128) {
    const uint32_t r = U32(ctx->r4);
    if (partner_rules_off(rdram) || s32(rdram, r + W::kPartner) == s16(rdram, r + W::kIndex)) return;
    const uint16_t a = u16(rdram, r + W::kFlagsA);
    const int16_t sub = s16(rdram, r + W::kSubState);
    uint8_t f = 0;
    switch (s16(rdram, r + W::kState)) {
    case 9: f = 0x08; break;
    case 1: f = (a & 0x50) != 0 ? 0x08 : 0; break;
    case 3: f = (a & 0x10) != 0 && sub < 4 ? 0x08 : 0; break;
    case 10: f = (u8(rdram, r + W::kFlags76) & 0x0A) != 0 ? 0x10 : 0; break;
    case 27: f = sub == 1 && (a & 0x10) != 0 ? 0x08 : 0; break;
    case 151: f = sub < 2 ? 0x08 : 0x10; break;
    default: break;
    }
    put8(rdram, r + W::kPartnerMode, uint8_t((u8(rdram, r + W::kPartnerMode) & ~0x18) | f));
}

// Combined gate for a partnered wrestler a0 (an index).
GAME_FUNC(ovl_d, 80149450, 0xCC) {
    Frame frame(ctx, 24);
    const uint32_t r = record_of(int32_t(U32(ctx->r4)));
    if (partner_rules_off(rdram) || active(rdram, r) || s32(rdram, r + W::kPartner) == s16(rdram, r + W::kIndex)) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = combined_tail(rdram, ctx, r) ? 1 : 0;
}

GAME_FUNC(ovl_d, 8014951C, 0x74) {
    Frame frame(ctx, 24);
    const uint32_t r = U32(ctx->r4);
    ctx->r2 = active(rdram, r) || combined_tail(rdram, ctx, r) ? 1 : 0;
}

GAME_FUNC(ovl_d, 80149590, 0xEC) { ctx->r2 = second_gate(rdram, U32(ctx->r4)) ? 1 : 0; }

// ---- match clock --------------------------------------------------------------------

// Advances the clock a0 by a frame with a1 frames per second; v0 = 1 when
// the seconds advanced.
GAME_FUNC(ovl_d, 80149770, 0x50) {
    const uint32_t c = U32(ctx->r4);
    const int32_t frames = s32(rdram, c + 8) + 1;
    put32(rdram, c + 8, uint32_t(frames));
    if (int64_t(frames) < int64_t(int32_t(U32(ctx->r5)))) {
        ctx->r2 = 0;
        return;
    }
    put32(rdram, c + 8, 0);
    const int32_t seconds = s32(rdram, c + 4) + 1;
    put32(rdram, c + 4, uint32_t(seconds));
    if (seconds >= 60) {
        put32(rdram, c + 4, 0);
        put32(rdram, c, u32(rdram, c) + 1);
    }
    ctx->r2 = 1;
}

// Sets the clock a0 to a1 minutes, a2 seconds, 0 frames.
GAME_FUNC(ovl_d, 801497C0, 0x10) {
    const uint32_t c = U32(ctx->r4);
    put32(rdram, c, U32(ctx->r5));
    put32(rdram, c + 4, U32(ctx->r6));
    put32(rdram, c + 8, 0);
}
