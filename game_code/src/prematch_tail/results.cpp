// Result screens of the pre-match tail (ovl_c): the classification of a
// finished match into a result code told from one side (screen 22), and the
// table of ten tallies per participant that builds up one tally per frame
// (screen 21).
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(8014F49C);
GAME_DECL(8015E7E4);
GAME_DECL(8015F064);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kSideFlags = 0x800A24B0;  // words, one per participant 0-2
constexpr uint32_t kDeciding = 0x80178FB4;   // 15 = none
constexpr uint32_t kVariantSelector = 0x8017661C;
constexpr uint32_t kChosenSide = 0x8003EFB4; // read by other screens
constexpr uint32_t kPeriods = 0x8009C1A0, kMinutes = 0x8009C1A2, kSeconds = 0x8009C1A3;
constexpr uint32_t kPeriodLengths = 0x8017074C, kPeriodIndex = 0x800A1B91;
constexpr uint32_t kStatB = 0x8009C1A4, kStatX = 0x8009C1A8, kStatY = 0x8009C1B0, kStatZ = 0x8009C1B8;

constexpr uint32_t kResultScreen = 22, kTallyScreen = 21;
constexpr uint32_t kResultCode = 0x801763FC;
constexpr uint32_t kIdCopies = 0x801764CA, kByteCopies = 0x80176498;
constexpr uint32_t kParticipants = 0x800A0730, kParticipantBytes = 0x800A35B8;

constexpr uint32_t kStatRecords = 0x80176328, kStatSize = 50;
constexpr uint32_t kFlagA = 0x8009FCE0, kFlagB = 0x8009FCE1, kMatchRecordSize = 28;
constexpr uint32_t kTallies = 0x80179068, kTallySize = 44, kTotal = 40;
constexpr uint32_t kTallyCount = 10;
constexpr int32_t kTotalCap = 4000000;
constexpr uint32_t kComplete = 0xA00;
constexpr uint16_t kButtonA = 0x8000;

uint32_t objects_of(const uint8_t* rdram, uint32_t screen) {
    return u32(rdram, st::panel(screen) + st::panel_field::kObjects);
}
uint32_t obj(const uint8_t* rdram, uint32_t screen, uint32_t k) { return objects_of(rdram, screen) + object::kSize * k; }
void show(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & ~0xFu)); }
void hide(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 1)); }

// The heading pair of a result screen: in mode 2 the second heading's kind
// depends on a0 and the first heading shows; otherwise it stays hidden.
void headings(uint8_t* rdram, zarnet_context* ctx, uint32_t screen, uint32_t first, uint32_t second, bool plain) {
    const bool mode2 = PM_CALL_IN(8011BB50, ovl_c) == 2;
    put16(rdram, obj(rdram, screen, second) + of::kKind, uint16_t(0x612 + (mode2 && plain ? 1 : 0)));
    if (mode2) show(rdram, obj(rdram, screen, first));
    else hide(rdram, obj(rdram, screen, first));
}

bool side(const uint8_t* rdram, uint32_t p) { return u32(rdram, kSideFlags + 4 * p) != 0; }
int32_t stat_b(const uint8_t* rdram, uint32_t p) { return u8(rdram, kStatB + p); }
int32_t stat_x(const uint8_t* rdram, uint32_t p) { return u16(rdram, kStatX + 2 * p); }
int32_t stat_y(const uint8_t* rdram, uint32_t p) { return u16(rdram, kStatY + 2 * p); }
int32_t stat_z(const uint8_t* rdram, uint32_t p) { return u16(rdram, kStatZ + 2 * p); }

int32_t variant_base(int32_t s) {
    if (s == 0) return 3;
    if (s == 5) return 8;
    if (s == 6 || s == 7) return 5;
    return 0;
}

struct Choice {
    int32_t g, other, variant;
};

Choice choose_two(const uint8_t* rdram, uint32_t r, int32_t c, int32_t i) {
    const bool w0 = side(rdram, 0), wi = side(rdram, uint32_t(i));
    if (r == 3) return {0, i, c + 2};
    if (w0 && !wi) return {0, i, c + (r == 2 ? 1 : 0)};
    if (!w0 && wi) return {i, 0, c + (r == 1 ? 1 : 0)};
    return r == 1 ? Choice{0, i, c} : Choice{i, 0, c};
}

// The chosen participant of three; a chosen index outside 0-2 (a stale or
// garbage stored word, or no deciding code with all flags alike) becomes 0,
// since it indexes the statistics and is kept for other screens.
Choice choose_three(const uint8_t* rdram, uint32_t r, int32_t c) {
    if (r == 15) return {0, 1, c + 2};
    const uint32_t a = r & 3, b = r & 0xC;
    const bool w0 = side(rdram, 0), w1 = side(rdram, 1), w2 = side(rdram, 2);
    const bool alike = (w0 && w1 && w2) || (!w0 && !w1 && !w2);
    int32_t g;
    int32_t variant = c;
    if ((a != 0 && side(rdram, a - 1)) || alike) g = int32_t(a) - 1;
    else if (b == 4 && w0) g = 0, variant = c + 1;
    else if (b == 8 && w1) g = 1, variant = c + 1;
    else if (b == 12 && w2) g = 2, variant = c + 1;
    else if (a != 0) g = int32_t(a) - 1;
    else g = s32(rdram, kChosenSide);
    if (g < 0 || g > 2) g = 0;
    return {g, (g + 1) % 3, variant};
}

int32_t category(int32_t t, int32_t q, uint32_t n, int32_t d, uint32_t s, uint32_t p) {
    if (t < 60) return 0;
    if (t <= 300) return q >= 50 ? 1 : q >= -49 ? 3 : 2;
    if (q >= 120) return 4;
    if (q <= -120) return 5;
    if (q >= 70) return 6;
    if (q <= -70) return 7;
    if (n < 20) return 12;
    if (n < 50) return 11;
    if (s >= 30) return (d >= -5 && d <= 5) ? 8 : 9;
    if (p < 20) return 9;
    return 10;
}

uint32_t tally_record(uint32_t j) { return kTallies + kTallySize * j; }

// Tally 9's totals never show above the cap.
void cap_totals(uint8_t* rdram) {
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t at = tally_record(j) + kTotal;
        if (s32(rdram, at) > kTotalCap - 1) put32(rdram, at, uint32_t(kTotalCap));
    }
}

// One frame's worth of tallies for step value f; the new step value.
uint32_t step_tallies(uint8_t* rdram, zarnet_context* ctx, uint32_t f) {
    const uint32_t t = f >> 8;
    uint32_t step;
    if (t == 9) {
        for (uint32_t k = 0; k < kTallyCount; ++k) PM_CALL(8015F064, k);
        step = kTallyCount;
    } else {
        PM_CALL(8015F064, t);
        step = t + 1;
    }
    cap_totals(rdram);
    return (step << 8) | (f & 0xFF);
}

} // namespace

// The result code of the finished match, category * 10 + variant, told from
// the chosen side, which is stored for the other screens.
GAME_FUNC(ovl_c, 8015E7E4, 0x6D8) {
    const uint16_t state = u16(rdram, st::kGameState);
    const uint32_t r = u32(rdram, kDeciding);
    const int32_t c = variant_base(s32(rdram, kVariantSelector));
    int32_t q, h, o;
    uint32_t n, p;
    Choice ch;
    if (state & 0x80) {
        ch = choose_three(rdram, r, c);
        const uint32_t g = uint32_t(ch.g), f = uint32_t((ch.g + 1) % 3), k = uint32_t((ch.g + 2) % 3);
        q = stat_b(rdram, g) - (stat_b(rdram, g) + stat_b(rdram, f) + stat_b(rdram, k)) / 3;
        h = stat_y(rdram, g);
        o = (stat_y(rdram, g) + stat_y(rdram, f) + stat_y(rdram, k)) / 3;
        n = uint32_t((4 * stat_x(rdram, g) + stat_x(rdram, f) + stat_x(rdram, k)) / 3);
        p = uint32_t((4 * stat_z(rdram, g) + stat_z(rdram, f) + stat_z(rdram, k)) / 3);
    } else {
        const bool pairs = state & 0x20;
        ch = choose_two(rdram, r, c, pairs ? 2 : 1);
        const uint32_t g = uint32_t(ch.g), f = uint32_t(ch.other);
        if (pairs) {
            q = ((stat_b(rdram, g) + stat_b(rdram, g + 1)) >> 1) - ((stat_b(rdram, f) + stat_b(rdram, f + 1)) >> 1);
            h = (stat_y(rdram, g) + stat_y(rdram, g + 1)) >> 1;
            o = (stat_y(rdram, f) + stat_y(rdram, f + 1)) >> 1;
            n = uint32_t(stat_x(rdram, g) + stat_x(rdram, f) + stat_x(rdram, g + 1) + stat_x(rdram, f + 1)) >> 1;
            p = uint32_t(stat_z(rdram, g) + stat_z(rdram, f) + stat_z(rdram, g + 1) + stat_z(rdram, f + 1)) >> 1;
        } else {
            q = stat_b(rdram, g) - stat_b(rdram, f);
            h = stat_y(rdram, g);
            o = stat_y(rdram, f);
            n = uint32_t(stat_x(rdram, g) + stat_x(rdram, f));
            p = uint32_t(stat_z(rdram, g) + stat_z(rdram, f));
        }
    }
    put32(rdram, kChosenSide, uint32_t(ch.g));
    const int32_t periods = u8(rdram, kPeriods);
    int32_t t = 60 * u8(rdram, kMinutes) + u8(rdram, kSeconds);
    if (periods != 0) {
        const int32_t length = u8(rdram, kPeriodLengths + uint32_t(int32_t(s8(rdram, kPeriodIndex))));
        t += (periods - 1) * length * 60;
    }
    const int32_t cat = category(t, q, n, h - o, uint32_t(h + o), p);
    ctx->r2 = S32(uint32_t(cat * 10 + ch.variant));
}

// Sets up screen 22 with the result code and copies of the participants.
GAME_FUNC(ovl_c, 8015EEBC, 0xEC) {
    const bool plain = U32(ctx->r4) == 0;
    const auto f = enter(rdram, ctx, 0x18);
    headings(rdram, ctx, kResultScreen, 0, 1, plain);
    const int32_t code = PM_CALL(8015E7E4);
    put32(rdram, kResultCode, uint32_t(code));
    put16(rdram, obj(rdram, kResultScreen, 1) + of::kHomeX, uint16_t(code));
    const uint32_t rec = st::panel(kResultScreen);
    put16(rdram, rec + st::panel_field::kHighlight, 1);
    put16(rdram, rec + st::panel_field::kMoving, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        put16(rdram, kIdCopies + 2 * k, uint16_t(u32(rdram, kParticipants + 4 * k)));
        put8(rdram, kByteCopies + k, uint8_t(u32(rdram, kParticipantBytes + 4 * k)));
    }
    leave(rdram, ctx, f);
    ctx->r2 = S32(kResultScreen);
}

// Sets up screen 21: an empty tally table and fresh statistics records.
GAME_FUNC(ovl_c, 8015EFA8, 0xBC) {
    const bool plain = U32(ctx->r4) == 0;
    const auto f = enter(rdram, ctx, 0x18);
    for (uint32_t i = 0; i < 4 * kTallySize; i += 4) put32(rdram, kTallies + i, 0);
    PM_CALL(8014F49C, kTallies + 4 * kTallySize, 4);
    put16(rdram, obj(rdram, kTallyScreen, 1) + of::kValue, 0);
    headings(rdram, ctx, kTallyScreen, 6, 7, plain);
    put16(rdram, st::panel(kTallyScreen) + st::panel_field::kHighlight, 5);
    leave(rdram, ctx, f);
    ctx->r2 = S32(kTallyScreen);
}

// Tally a0 of the four participants. Bit 24 marks a value carrying both
// flags' parts; a participant has no tally against itself.
GAME_FUNC(ovl_c, 8015F064, 0x244) {
    static constexpr uint8_t kMain[kTallyCount] = {0, 2, 4, 6, 16, 18, 24, 26, 28, 30};
    static constexpr uint8_t kSecond[kTallyCount] = {8, 10, 12, 14, 20, 22, 32, 34, 36, 38};
    const uint32_t t = U32(ctx->r4);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t s = kStatRecords + kStatSize * j;
        uint32_t v;
        if (u8(rdram, kFlagA + kMatchRecordSize * j) != 0) {
            v = u16(rdram, s + kMain[t]);
            if (t == 9) v |= uint32_t(u16(rdram, s + 40) & 0x3F) << 12;
            if (u8(rdram, kFlagB + kMatchRecordSize * j) != 0) {
                v |= (uint32_t(u16(rdram, s + kSecond[t]) & 0x3F) << 6) | 0x1000000;
                if (t == 9) v |= uint32_t(u16(rdram, s + 42) & 0x3F) << 18;
            }
        } else {
            v = u16(rdram, s + kSecond[t]);
            if (t == 9) v |= uint32_t(u16(rdram, s + 42) & 0x3F) << 12;
        }
        if (t < 4 && j == t) v = 0xFFFFFFFF;
        put32(rdram, tally_record(j) + 4 * t, v);
        if (t == 9)
            put32(rdram, tally_record(j) + kTotal,
                  uint32_t(int32_t(u16(rdram, s + 44)) - int32_t(u16(rdram, s + 46)) + int32_t(u16(rdram, s + 48))));
    }
}

// The step of a0 = (step << 8) | low byte done and returned; a0 unchanged
// once all ten tallies are in.
GAME_FUNC(ovl_c, 8015F2A8, 0xD8) {
    const uint32_t f0 = U32(ctx->r4);
    if ((f0 >> 8) > 9) {
        ctx->r2 = S32(f0);
        return;
    }
    const auto f = enter(rdram, ctx, 0x18);
    const uint32_t next = step_tallies(rdram, ctx, f0);
    leave(rdram, ctx, f);
    ctx->r2 = S32(next);
}

// One frame of screen 21: the next tally, all of them when A is pressed,
// and the closing headings once the table is complete.
GAME_FUNC(ovl_c, 8015F380, 0x214) {
    const uint32_t counter = obj(rdram, kTallyScreen, 1) + of::kValue;
    const uint32_t f0 = u16(rdram, counter);
    if (f0 > kComplete - 1) {
        show(rdram, obj(rdram, kTallyScreen, 7));
        show(rdram, obj(rdram, kTallyScreen, 6));
        put16(rdram, st::panel(kTallyScreen) + st::panel_field::kHighlight, 7);
        ctx->r2 = -1;
        return;
    }
    const auto f = enter(rdram, ctx, 0x18);
    uint32_t next;
    if (u16(rdram, st::kFrameInput) & kButtonA) {
        for (uint32_t k = 0; k < kTallyCount; ++k) PM_CALL(8015F064, k);
        cap_totals(rdram);
        next = kComplete;
    } else {
        next = step_tallies(rdram, ctx, f0);
    }
    put16(rdram, counter, uint16_t(next));
    leave(rdram, ctx, f);
    ctx->r2 = -1;
}
