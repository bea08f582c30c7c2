// Pre-match tail (ovl_c): the screen utilities (screen 32's value, the
// display variant of a new screen, the character count of a text), the
// pop-up layer that screen 31's objects form for the other screens, and the
// help marker and help box on that layer.
//
// Two branches leave through the fan edition's hook words 53 and 54; the far
// routines come back to func_80166708 and func_801671BC with s0-s3 as the
// branch set them. The branch keeps the caller's s0-s3 and ra in a frame of
// its own (kFrame), which the resume point restores and releases.
#include "fan_edition/far_code.hpp"
#include "prematch/prematch_calls.hpp"


using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80006C18);
GAME_DECL(8011A2E0);
GAME_DECL(8011E324);
GAME_DECL(801660A4);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kScreen32Value = 0x80178D4A;
constexpr uint32_t kVariant = 0x8016B1C8;
constexpr uint32_t kVariantTable = 0x80170994; // words; the low byte is the variant
constexpr uint32_t kTailSelection = 0x80176570;
constexpr uint32_t kLayerArray = 0x80178C1C;   // screen 31's objects
constexpr uint32_t kIconObjects = 0x8017714C;
constexpr uint32_t kKindTable = 0x8016ABBC;     // halfwords by kind & 0x7F
constexpr uint32_t kOptionRows = 0x8016FCEC;    // 10-byte rows by kind & 0xFF
constexpr uint32_t kHeaderValue = 0x800A4059;
constexpr uint32_t kEntryIndex = 0x8017838A;
constexpr uint32_t kEntryIds = 0x800A4184;      // + 12 * index
constexpr uint32_t kPairOut = 0x80171096, kPairBox = 0x8017109C, kPairFly = 0x8017109E;
constexpr uint32_t kPopUpHook = 53, kCloseHook = 54;
constexpr uint32_t kMarker = 16, kBoxFrame = 15, kBoxCopyA = 13, kBoxCopyB = 14;

// The branch frame kept across the far routines: s0-s3 and ra.
constexpr uint32_t kFrame = 0x28, kSaved = 0x10, kRa = 0x24;

int32_t to_int(float v) { return zarnet_arith::trunc_w_s(v); }
int32_t screen(const uint8_t* rdram) { return s16(rdram, st::kPanelId); }
uint16_t game_state(const uint8_t* rdram) { return u16(rdram, st::kGameState); }
int32_t scene_mode(const uint8_t* rdram) { return s32(rdram, st::kGroupEditMode); }
int32_t selection(const uint8_t* rdram) { return s32(rdram, st::kSelection); }

uint32_t layer(const uint8_t* rdram, uint32_t k) { return u32(rdram, kLayerArray) + object::kSize * k; }

// The focused object of screen m, 0 when the screen has no objects.
uint32_t focused_of(const uint8_t* rdram, int32_t m) {
    const uint32_t r = st::panel(uint32_t(m));
    const uint32_t array = u32(rdram, r + st::panel_field::kObjects);
    if (array == 0) return 0;
    return array + object::kSize * uint32_t(int32_t(s16(rdram, r + st::panel_field::kHighlight)));
}

uint16_t kind(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kKind); }
void set_kind(uint8_t* rdram, uint32_t o, uint32_t k) { put16(rdram, o + of::kKind, uint16_t(k)); }
uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kFlags); }
void set_flags(uint8_t* rdram, uint32_t o, uint32_t f) { put16(rdram, o + of::kFlags, uint16_t(f)); }
void set_bits(uint8_t* rdram, uint32_t o, uint32_t b) { set_flags(rdram, o, flags(rdram, o) | b); }
void clear_low(uint8_t* rdram, uint32_t o) { set_flags(rdram, o, flags(rdram, o) & ~0xFu); }
uint32_t layout(const uint8_t* rdram, uint32_t o) { return u32(rdram, o + of::kTemplate); }
int32_t style_index(const uint8_t* rdram, uint32_t o) { return int32_t(u32(rdram, o + of::kStyle) - st::kStyles) / 12; }

void target(uint8_t* rdram, uint32_t o, int32_t x, int32_t y) {
    put16(rdram, o + of::kHomeX, uint16_t(x));
    put16(rdram, o + of::kHomeY, uint16_t(y));
}
void home_target(uint8_t* rdram, uint32_t o) {
    const uint32_t l = layout(rdram, o);
    target(rdram, o, s16(rdram, l), s16(rdram, l + 2));
}
void transition(uint8_t* rdram, uint32_t o, uint32_t mode, uint32_t pair) {
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, pair))));
    set_flags(rdram, o, (flags(rdram, o) & ~0xF0u) | mode << 4);
    put8(rdram, o + of::kBounceSpeed, u8(rdram, pair + 1));
}
void show(uint8_t* rdram, uint32_t o) {
    put8(rdram, o + of::kAlpha, 0xFF);
    clear_low(rdram, o);
}
// Starts o at the source object's place, flying to its target.
void fly_from(uint8_t* rdram, uint32_t o, uint32_t source) {
    putf(rdram, o + of::kX, f32(rdram, source + of::kX));
    putf(rdram, o + of::kY, f32(rdram, source + of::kY));
    put16(rdram, o + of::kSize, u16(rdram, layout(rdram, source) + 4));
    transition(rdram, o, 5, kPairFly);
}

// Flag set of a pop-up: bit 0 keeps b's kind, bit 1 leaves the source
// unmarked, bit 2 keeps b's target.
void finish(uint8_t* rdram, uint32_t b, uint32_t source, uint32_t f) {
    if (b != 0 && source != 0) {
        if (!(f & 1)) set_kind(rdram, b, kind(rdram, source));
        if (!(f & 4)) home_target(rdram, b);
        fly_from(rdram, b, source);
        if (!(f & 2)) set_bits(rdram, source, 1);
    }
    if (b != 0) show(rdram, b);
}

int32_t mode_of(uint8_t* rdram, zarnet_context* ctx) { return PM_CALL_IN(8011BB50, ovl_c); }

void save_branch(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = push_frame(ctx, kFrame);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, at + kSaved + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + kRa, U32(ctx->r31));
}
void restore_branch(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + kSaved + 4 * i));
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kFrame);
}

// What a pop-up code chose: the target and its flag set.
struct PopUp {
    uint32_t b = 0, f = 0;
};

PopUp pop_up(uint8_t* rdram, zarnet_context* ctx, int32_t code, uint32_t s3) {
    auto L = [rdram](uint32_t k) { return layer(rdram, k); };
    const uint16_t sk = s3 != 0 ? kind(rdram, s3) : 0;
    const uint16_t sv = s3 != 0 ? u16(rdram, s3 + of::kValue) : 0;
    if (code >= 1025 && code <= 1034) return {L(0), 0};
    switch (code) {
    case 1036: return {mode_of(rdram, ctx) == 11 ? L(2) : L(1), 0};
    case 1037: {
        const uint32_t b = L(9);
        set_kind(rdram, b, 0x82FF);
        PM_CALL(8011A2E0, b, uint32_t(-2));
        uint16_t v = 0;
        if (mode_of(rdram, ctx) == 6) v = 5;
        else if (sk >= 1796 && sk <= 1803) v = 3;
        else if (sk > 1803) v = 1;
        put16(rdram, b + of::kValue, v);
        return {b, 1};
    }
    case 1041:
    case 1042:
        if (selection(rdram) < 0) return {L(3), 0};
        target(rdram, L(3), 0, -62);
        return {L(3), 4};
    case 1046: set_kind(rdram, L(2), sk | 0x80u); return {L(2), 1};
    case 1047:
        switch (scene_mode(rdram)) {
        case 2:
            target(rdram, L(10), 65, -23);
            transition(rdram, L(10), 5, kPairFly);
            put16(rdram, L(11) + of::kValue, sv);
            target(rdram, L(11), -65, -23);
            set_kind(rdram, L(11), (sk & 3u) | 0x8410);
            return {L(11), 7};
        case 4:
            set_kind(rdram, L(10), 0x8400);
            put16(rdram, L(10) + of::kValue, u16(rdram, kEntryIds + 12 * uint32_t(int32_t(s16(rdram, kEntryIndex)))));
            target(rdram, L(10), -78, -62);
            return {L(10), 7};
        case 129:
            put16(rdram, L(10) + of::kValue, sv);
            target(rdram, L(10), 26, -75);
            set_kind(rdram, L(10), (sk & 3u) | 0x8414);
            return {L(10), 7};
        case 1:
            set_kind(rdram, L(10), (sk & 3u) | 0x8400);
            put16(rdram, L(10) + of::kValue, sv);
            return {L(10), 3};
        default: return {};
        }
    case 1048:
        if (scene_mode(rdram) != 1) return {};
        if ((sk & 0xFF00) == 0x3200) {
            if (sk & 0x80) return {};
            set_kind(rdram, L(6), 1710);
            return {L(6), 3};
        }
        put16(rdram, L(6) + of::kValue, sv);
        return {L(6), 0};
    case 1058:
    case 1060:
    case 1061:
        if (scene_mode(rdram) == 4) target(rdram, L(8), 0, -62);
        else target(rdram, L(8), 52, -75);
        return {L(8), 4};
    case 1062:
        set_kind(rdram, L(7), u16(rdram, kKindTable + 2 * (sk & 0x7Fu)));
        target(rdram, L(7), 104, -75);
        return {L(7), 5};
    case 1077: {
        if (sv != 2) return {};
        const uint8_t c = u8(rdram, s3 + of::kRequested);
        target(rdram, L(7), 104, -75);
        set_kind(rdram, L(7), c == 4 ? 1688u : 1685u + c);
        put16(rdram, s3 + of::kHomeX, c);
        return {L(7), 7};
    }
    case 1083:
        if (sk != 0x623A) return {};
        set_kind(rdram, L(7), 1698);
        target(rdram, L(7), 104, -75);
        return {L(7), 5};
    case 1101:
    case 1109:
    case -1055: {
        const uint32_t b = code == 1101 ? L(5) : code == 1109 ? L(4) : L(6);
        if (mode_of(rdram, ctx) == 9) return {b, 0};
        if (code == 1101) target(rdram, b, -52, -62);
        else if (code == 1109) target(rdram, b, -104, -62);
        else target(rdram, b, -65, -75);
        return {b, 4};
    }
    case 1107: set_kind(rdram, L(6), u16(rdram, kKindTable + 2 * (sk & 0x7Fu))); return {L(6), 1};
    case 1108: set_kind(rdram, L(1), u8(rdram, s3 + of::kRequested) + sk + 128u); return {L(1), 3};
    case -1099:
        set_kind(rdram, L(4), 1714);
        target(rdram, L(4), -104, -62);
        return {L(4), 7};
    default: return {};
    }
}

// The marker's kind for focused object o (F = the high byte of its kind),
// and the row height when the marker sits on a row of o's list (0 none).
struct Help {
    uint16_t c;
    int32_t row = 0;
    bool zero_value = false;
};

Help help_kind(const uint8_t* rdram, uint32_t o) {
    const uint16_t k = kind(rdram, o);
    const uint16_t v = u16(rdram, o + of::kValue);
    switch (k & 0xFF00) {
    case 0x0600:
        switch (style_index(rdram, o)) {
        case 7: return {0x8102};
        case 8: return {0x810B};
        case 45: return {0x8114};
        case 46: return {0x811D};
        case 56: return {0x810D};
        case 61: return {0x8111};
        default: return {0x8100};
        }
    case 0x0700: return {0x8107};
    case 0x1000:
    case 0x1100:
    case 0x1200:
    case 0x1300:
    case 0x2100:
    case 0x5700:
    case 0xFF00: return {0xFFFF};
    case 0x3000: return {0x8108};
    case 0x3200: return {uint16_t((k & 0xC0) ? 0xFFFF : 0x810B)};
    case 0x5100: return {uint16_t(v != 0 ? 0x8109 : 0x810E)};
    case 0x5400:
        if (u16(rdram, o + of::kBounce) != 0) return {0x8109};
        return {0x8113, 16};
    case 0x5500: return {0x8111};
    case 0x5800: return {0x8115};
    case 0x5900: return {0x8116, 19};
    case 0x5A00: return {0x8117, 25};
    case 0x5B00: return {0x8118, 13};
    case 0x5C00: return {0x810B, 13};
    case 0x6200:
        if (k == 0x623A) return {0x8105};
        if (v != 0) return {0x8109};
        return {uint16_t(k >= 0x6236 && k <= 0x6239 ? 0x8104 : 0x8103)};
    case 0x6500: return {0x8106};
    case 0x6600: return {0x811F};
    case 0x6700: return {uint16_t(style_index(rdram, o) == 53 || (k & 0x10) ? 0x8120 : 0x8121)};
    case 0x6800: return {0x8122};
    case 0x6A00: return {0x8125};
    case 0x6B00: return {0x8124};
    case 0x7800: return {0x811C};
    case 0x7A00: return {0x8109};
    case 0x7B00: return {0x811E};
    case 0x7C00: return {0x8110, 0, true};
    case 0xF000:
    case 0xF100:
    case 0xF200:
    case 0xF300: return {0x8101};
    default: return {uint16_t(k == 0xFFFF ? 0x8109 : 0x8100)};
    }
}

// One object of the help box sent back where it came from.
void send_back(uint8_t* rdram, uint32_t o) {
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, kPairOut))));
    set_flags(rdram, o, (flags(rdram, o) | 0x30u) & 0xFF3Fu);
    put8(rdram, o + of::kBounceSpeed, u8(rdram, kPairOut + 1));
    putf(rdram, o + of::kX, float(s16(rdram, o + of::kHomeX)));
    putf(rdram, o + of::kY, float(s16(rdram, o + of::kHomeY)));
}

} // namespace

// ---- screen utilities --------------------------------------------------------------------------

// Screen 32's value; v0 = 32, the screen to go to.
GAME_FUNC(ovl_c, 80165EE0, 0x10) {
    put16(rdram, kScreen32Value, uint16_t(U32(ctx->r4)));
    ctx->r2 = 32;
}

// Takes the pop-up layer out of play: objects 0-15 hidden, the marker cleared.
GAME_FUNC(ovl_c, 80165EF0, 0x40) {
    put8(rdram, layer(rdram, kMarker) + of::kAlpha, 0);
    for (uint32_t k = 0; k < 16; ++k) set_bits(rdram, layer(rdram, k), 2);
    ctx->r2 = 0;
}

// The display variant of screen a0, stored only when it changes.
GAME_FUNC(ovl_c, 80165F30, 0x174) {
    const int32_t n = int32_t(U32(ctx->r4));
    const auto s = enter(rdram, ctx, 0x20);
    const int32_t g = mode_of(rdram, ctx);
    int32_t v = n;
    switch (n) {
    case 1:
    case 12:
        if (g == 1) v = 20;
        else if (g == 11) v = 18;
        break;
    case 7:
    case 9:
        if (g == 11) v = 18;
        break;
    case 4:
        if (PM_CALL(8011E324, 0) == 14) v = 3;
        else v = g == 11 ? 18 : g == 1 ? 20 : 1;
        break;
    case 8: v = u8(rdram, kVariantTable + 3 + 4 * (u32(rdram, kTailSelection) & 0x7F)); break;
    case 10:
        if (g == 10) v = 16;
        else if (g == 11) v = 19;
        else if (g == 1) v = 21;
        break;
    case 15:
        if (scene_mode(rdram) == 4) v = 5;
        break;
    case 16:
        if (scene_mode(rdram) == 4) v = 6;
        break;
    case 18:
        if (g == 1) v = 20;
        break;
    default: break;
    }
    if (v >= 0 && s32(rdram, kVariant) != v) put32(rdram, kVariant, uint32_t(v));
    leave(rdram, ctx, s);
}

// The number of characters stepped in the text a0 before a zero byte or
// a1 bytes. A two-byte character can step over the limit; the count then
// runs on to the next zero byte, as the draw side expects, but never more
// than 4 KiB past the text.
GAME_STATIC_FUNC(ovl_c, 9, 8015DF3C, 0x6C) {
    const uint32_t text = U32(ctx->r4);
    const uint32_t end = text + U32(ctx->r5);
    const auto s = enter(rdram, ctx, 0x20);
    uint32_t p = text;
    int32_t count = 0;
    if (p != end) {
        for (;;) {
            ++count;
            const int32_t len = PM_CALL(80006C18, p);
            const uint8_t c = u8(rdram, p);
            p += uint32_t(len);
            if (c == 0 || p == end || p - text >= 0x1000) break;
        }
    }
    leave(rdram, ctx, s);
    ctx->r2 = count;
}

// ---- the pop-up layer --------------------------------------------------------------------------

// The header objects 0-3 and 12, arriving from a0 when it is an object.
GAME_FUNC(ovl_c, 801660A4, 0x3F4) {
    const uint32_t source = U32(ctx->r4);
    const auto s = enter(rdram, ctx, 0x28);
    auto arrive = [rdram, source](uint32_t o) {
        if (source != 0) {
            home_target(rdram, o);
            fly_from(rdram, o, source);
        }
        show(rdram, o);
    };
    const uint16_t gs = game_state(rdram);
    set_kind(rdram, layer(rdram, 1), 0);
    if (source == 0) {
        const int32_t g = mode_of(rdram, ctx);
        uint32_t k0 = 1536;
        switch (g) {
        case 1: k0 = 1538; break;
        case 3: k0 = 1548; break;
        case 4: k0 = 1540; break;
        case 5: k0 = 1539; break;
        case 6: set_kind(rdram, layer(rdram, 1), 1549); break;
        case 7: k0 = 1541; break;
        case 11: k0 = 1542; break;
        default: break;
        }
        set_kind(rdram, layer(rdram, 0), k0);
        show(rdram, layer(rdram, 0));
        if (g == 1 || g == 11) return leave(rdram, ctx, s);
    }
    if (gs & 0x40) {
        const uint32_t o = layer(rdram, 3);
        set_kind(rdram, o, (gs & 0x100) ? 1568 : 1569);
        arrive(o);
        if (selection(rdram) >= 0) {
            putf(rdram, o + of::kX, 0.0f);
            putf(rdram, o + of::kY, -62.4f);
        }
    }
    const uint32_t o1 = layer(rdram, 1);
    if (kind(rdram, o1) == 0) set_kind(rdram, o1, (gs & 0x40) ? 1548 : (gs & 0x20) ? 1547 : (gs & 0x80) ? 1550 : 1546);
    arrive(o1);
    set_kind(rdram, layer(rdram, 2), u8(rdram, kHeaderValue) + 0x6580u);
    arrive(layer(rdram, 2));
    if (const int32_t w = selection(rdram); w >= 0) {
        const uint32_t o = layer(rdram, 12);
        set_kind(rdram, o, uint32_t(w) | 0x8300);
        set_flags(rdram, o, flags(rdram, o) & ~2u);
        arrive(o);
    }
    leave(rdram, ctx, s);
}

// Opens the pop-up of code a0 for the focused object of the current screen.
GAME_FUNC(ovl_c, 80166498, 0x270) {
    const int32_t code = int32_t(U32(ctx->r4));
    const uint32_t s3 = focused_of(rdram, screen(rdram));
    if (code == -1098) {
        // The far routine picks the source among the icon objects.
        save_branch(rdram, ctx);
        ctx->r16 = S32(layer(rdram, 0));
        ctx->r17 = S32(layer(rdram, 12));
        ctx->r18 = 1;
        ctx->r19 = S32(s3);
        ctx->r2 = S32(uint32_t(selection(rdram)));
        ctx->r4 = S32(u32(rdram, kIconObjects));
        FAR_JUMP_ENTRY(kPopUpHook);
    }
    const auto s = enter(rdram, ctx, 0x28);
    switch (code) {
    case 21:
    case 22: PM_CALL(801660A4, 0); break;
    case -1027:
    case -1028: PM_CALL(801660A4, focused_of(rdram, 1)); break;
    case -1030: PM_CALL(801660A4, focused_of(rdram, 4)); break;
    case 24:
        clear_low(rdram, layer(rdram, 1));
        set_kind(rdram, layer(rdram, 0), 1536);
        put8(rdram, layer(rdram, 0) + of::kAlpha, 0);
        set_flags(rdram, layer(rdram, 9), flags(rdram, layer(rdram, 9)) & ~2u);
        break;
    case -1058:
        set_bits(rdram, layer(rdram, 8), 1);
        if (s3 != 0) clear_low(rdram, s3);
        break;
    default: {
        const PopUp p = pop_up(rdram, ctx, code, s3);
        finish(rdram, p.b, s3, p.f);
        break;
    }
    }
    leave(rdram, ctx, s);
}

// Code -1098 back from the far routine: s1 the target, s2 its flag set, s3
// the source, v0 the value of object 12's kind.
GAME_FUNC(ovl_c, 80166708, 0x3C) {
    set_kind(rdram, layer(rdram, 12), U32(ctx->r2) | 0x8300);
    finish(rdram, U32(ctx->r17), U32(ctx->r19), U32(ctx->r18));
    restore_branch(rdram, ctx);
}

// Closes the pop-up of code a0: s1 leaves play, s2 (a screen's focused
// object) comes back into it.
GAME_FUNC(ovl_c, 80166C34, 0x588) {
    const int32_t code = int32_t(U32(ctx->r4));
    auto L = [rdram](uint32_t k) { return layer(rdram, k); };
    if (code == 9) {
        save_branch(rdram, ctx);
        set_bits(rdram, L(4), 2);
        ctx->r17 = S32(L(12));
        ctx->r18 = 0;
        ctx->r4 = S32(uint32_t(selection(rdram)));
        FAR_JUMP_ENTRY(kCloseHook);
    }
    const auto s = enter(rdram, ctx, 0x20);
    uint32_t s1 = 0;
    int32_t again = -1; // the screen whose focused object comes back
    switch (code) {
    case 1: s1 = L(0), again = 1; break;
    case -2: put8(rdram, L(2) + of::kAlpha, 0); [[fallthrough]];
    case 2: s1 = L(2), again = 2; break;
    case 3: s1 = L(9), again = 3; break;
    case 4: s1 = mode_of(rdram, ctx) == 11 ? L(2) : L(1), again = 4; break;
    case 5: s1 = L(3), again = 5; break;
    case 7:
        if (const int32_t g = mode_of(rdram, ctx); g == 4 || g == 5) s1 = L(9);
        break;
    case 10:
    case 1047: s1 = L(10); break;
    case 12: set_bits(rdram, L(6), 2), s1 = L(1), again = 12; break;
    case 14: s1 = L(6), again = 14; break;
    case 19:
    case 20:
        if (scene_mode(rdram) == 1) set_bits(rdram, L(10), 2);
        s1 = L(6);
        break;
    case 24: s1 = L(8), again = 24; break;
    case 25: s1 = L(7), again = 25; break;
    case 28: s1 = L(7), again = 28; break;
    case 29: s1 = L(7), again = 29; break;
    case -30: set_bits(rdram, L(4), 1); [[fallthrough]];
    case 30: s1 = L(4), again = 30; break;
    case 1048: s1 = L(6); break;
    case 1092: s1 = L(9), again = 18; break;
    case -1101: set_bits(rdram, L(5), 1); [[fallthrough]];
    case 1101: s1 = L(5), again = 10; break;
    case -1:
        for (uint32_t k = 0; k < 16; ++k) set_bits(rdram, L(k), 2);
        break;
    case -1027:
    case -1028: set_bits(rdram, L(1), 2); [[fallthrough]];
    case -1030:
        set_bits(rdram, L(2), 2);
        set_bits(rdram, L(12), 2);
        break;
    case -1058:
        set_bits(rdram, L(11), 2);
        putf(rdram, L(10) + of::kX, -26.0f);
        putf(rdram, L(10) + of::kY, -75.4f);
        s1 = L(8);
        break;
    case -1062: set_bits(rdram, L(7), 1), s1 = L(7), again = 25; break;
    case -1108:
        set_bits(rdram, L(2), 2);
        set_bits(rdram, L(12), 2);
        set_bits(rdram, L(9), 2);
        s1 = L(1), again = 12;
        break;
    default: break;
    }
    const uint32_t s2 = again >= 0 ? focused_of(rdram, again) : 0;
    if (code == 28 && s2 != 0) put16(rdram, s2 + of::kHomeX, 0xFFFF);
    if (s1 != 0) set_bits(rdram, s1, 2);
    if (s2 != 0) clear_low(rdram, s2);
    leave(rdram, ctx, s);
}

// Code 9 back from the far routine: s1 leaves play, s2 comes back.
GAME_FUNC(ovl_c, 801671BC, 0x40) {
    if (const uint32_t s1 = U32(ctx->r17); s1 != 0) set_bits(rdram, s1, 2);
    if (const uint32_t s2 = U32(ctx->r18); s2 != 0) clear_low(rdram, s2);
    restore_branch(rdram, ctx);
}

// ---- help marker and help box ------------------------------------------------------------------

// The help marker (layer object 16) over the focused object a0.
GAME_FUNC(ovl_c, 801671FC, 0x580) {
    const uint32_t o = U32(ctx->r4);
    if (o == 0) return;
    const uint32_t m = layer(rdram, kMarker);
    put8(rdram, m + of::kAlpha, u8(rdram, o + of::kAlpha));
    int32_t d = to_int(f32(rdram, o + of::kX)), e = to_int(f32(rdram, o + of::kY));
    uint16_t value = u16(rdram, o + of::kDepthOffset);
    uint16_t c;
    switch (screen(rdram)) {
    case 0:
        put16(rdram, m + of::kValue, 0xFFFF);
        set_kind(rdram, m, 0x8109);
        c = 0x8109;
        break;
    case 7: c = u16(rdram, o + of::kHomeX) == 0 ? 0x810A : 0xFFFF; break;
    case 16:
    case 32:
    case 33: c = 0x8109; break;
    default: {
        const Help h = help_kind(rdram, o);
        c = h.c;
        if (h.row != 0) {
            const uint32_t l = layout(rdram, o);
            d = s16(rdram, l);
            e = s16(rdram, l + 2) + h.row * s8(rdram, o + of::kRequested);
        }
        if (h.zero_value) value = 0;
        break;
    }
    }
    if ((flags(rdram, o) & 0x90) == 0x10 && s16(rdram, o + of::kBounce) != 0) {
        set_kind(rdram, m, 0x8109);
        c = 0x8109;
    }
    if (u8(rdram, o + of::kAlpha) & 0x80) {
        putf(rdram, m + of::kX, float(d));
        putf(rdram, m + of::kY, float(e));
        put8(rdram, m + of::kRequested, c == 0x8109 ? 1 : 0);
        put16(rdram, m + of::kValue, kind(rdram, o));
        set_kind(rdram, m, c);
        put16(rdram, m + of::kDepthOffset, value);
    }
}

// Opens the help box for focused object a0 with help code a1 and value a2:
// the frame around the marker and a copy of the object inside it.
GAME_FUNC(ovl_c, 8016777C, 0x840) {
    const uint32_t o = U32(ctx->r4), code = U32(ctx->r5), a2 = U32(ctx->r6);
    const auto s = enter(rdram, ctx, 0x28);
    put32(rdram, st::kFlowRequest, 90);
    put32(rdram, st::kRequestArg2, code);
    put32(rdram, st::kRequestArg1, a2);
    put32(rdram, st::kRequestFrames, 0);
    const uint32_t m = layer(rdram, kMarker);
    const uint32_t frame = layer(rdram, kBoxFrame);
    set_kind(rdram, frame, 0x8126);
    put8(rdram, frame + of::kAlpha, 0xFF);
    put16(rdram, frame + of::kValue, kind(rdram, m));
    clear_low(rdram, frame);
    transition(rdram, frame, 5, kPairBox);
    const float mx = f32(rdram, m + of::kX), my = f32(rdram, m + of::kY);
    putf(rdram, frame + of::kX, mx);
    putf(rdram, frame + of::kY, my);
    target(rdram, frame, to_int(mx), to_int(my));
    PM_CALL(8011A2E0, frame, uint32_t(-4));

    // The copy: which object, its kind, and whether it sits at o's layout place.
    uint32_t copy = 0, k = 0;
    bool at_layout = false;
    const uint16_t ok = kind(rdram, o);
    if (code == 0xF47C) copy = kBoxCopyB, k = 1723;
    else if (code == 0xF47B) copy = kBoxCopyB, k = 1722;
    else if (code == 0xF0CF) copy = kBoxCopyB, k = 1565;
    else {
        switch (style_index(rdram, o)) {
        case 2: copy = kBoxCopyA, k = ok; break;
        case 7:
            copy = kBoxCopyB;
            k = ok >= 0x6236 && ok <= 0x6239 ? 1694u + (ok - 0x6236u) : u16(rdram, kOptionRows + 10 * (ok & 0xFFu) + 8);
            break;
        case 8:
        case 46: copy = kBoxCopyB, k = ok; break;
        case 11: copy = kBoxCopyB, k = u16(rdram, kKindTable + 2 * (ok & 0x7Fu)); break;
        case 43: {
            const uint16_t w = u16(rdram, o + of::kTemplateWord);
            copy = kBoxCopyB, at_layout = true;
            k = w == 0xF479 ? 1721 : w == 0xF478 ? 1720 : 1719;
            break;
        }
        default: break;
        }
    }
    if (copy != 0) {
        const uint32_t b = layer(rdram, copy);
        const uint32_t l = layout(rdram, o);
        set_kind(rdram, b, k);
        put8(rdram, b + of::kAlpha, 0xFF);
        set_flags(rdram, b, flags(rdram, b) & 0xFF00u);
        transition(rdram, b, 5, kPairBox);
        const float x = at_layout ? float(s16(rdram, l)) : f32(rdram, o + of::kX);
        const float y = at_layout ? float(s16(rdram, l + 2)) : f32(rdram, o + of::kY);
        putf(rdram, b + of::kX, x);
        putf(rdram, b + of::kY, y);
        const uint16_t size = u16(rdram, l + 4);
        put16(rdram, b + of::kSize, size);
        target(rdram, b, to_int(x), to_int(y));
        put16(rdram, b + 0x78, size);
        clear_low(rdram, b);
        PM_CALL(8011A2E0, b, uint32_t(-8));
    }
    leave(rdram, ctx, s);
}

// Closes the help box: the frame and the copies go back where they started.
GAME_FUNC(ovl_c, 80167FBC, 0xE0) {
    send_back(rdram, layer(rdram, kBoxFrame));
    for (uint32_t k : {kBoxCopyA, kBoxCopyB}) {
        const uint32_t o = layer(rdram, k);
        if (flags(rdram, o) & 1) continue;
        send_back(rdram, o);
        put16(rdram, o + of::kSize, u16(rdram, o + 0x78));
    }
}
