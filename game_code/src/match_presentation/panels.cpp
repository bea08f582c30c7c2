// The wrestler panels: palette schemes of the panel bases, the meter bar with
// its colour, flash and pulse, the full and empty indicators, the marker or
// portrait and the state picture.
#include "presentation.hpp"

using namespace game_code::presentation;

namespace {

// Draws one panel per participant each time 800ED020 runs, which 800EC684 does only in mode 0 with
// the panels switched on and no replay showing. A first loop settles the base palettes; a second
// refreshes each meter value and derives the bar colour, pulse, indicator, marker or portrait, and
// state picture from it. What must last between frames sits in the 12-byte kPanels records and the
// small byte arrays below, so palettes and pictures are rebuilt only on a change. 800EE2D8 hides
// the same nodes and clears kStateShown, which makes the state pictures come back afterwards.
constexpr uint32_t kMaskSeen = 0x8015D786;
constexpr uint32_t kSchemeApplied = 0x8015BD18;
constexpr uint32_t kBaseEntries = 0x8015BB78;
constexpr uint32_t kSchemeEntries = 0x8015BBA8;
constexpr int32_t kSchemes = 20;
constexpr uint32_t kPanelCounter = 0x80159B04;
constexpr uint32_t kValueBytes = 0x800A3178;
constexpr uint32_t kPortraitShown = 0x8015C868;
constexpr uint32_t kPortraitTimer = 0x8015C86C;
constexpr uint32_t kPortraitEntries = 0x8015C768;
constexpr int32_t kPortraits = 16;
constexpr uint32_t kStatePictures0 = 0x8015D130, kStatePictures1 = 0x8015D180;
constexpr uint32_t kStateEntries = 0x8015D138;
constexpr int32_t kStatePictures = 20;
constexpr uint32_t kLayoutX = 0x80151EC0, kBarOffset = 0x80151EC8, kLayoutY = 0x80151EE0, kBarAnchor = 0x80151ED0;
constexpr uint32_t kPortraitX = 0x80151E6C, kStateX = 0x80151E4C, kStateY = 0x80151E54, kBlinkLengths = 0x80151EE8;

double d(const uint8_t* rdram, uint32_t a) { return f64(rdram, a); }
uint32_t per(uint32_t base, uint32_t size, int32_t i) { return base + size * uint32_t(i); }

bool flag_of(uint8_t* rdram, zarnet_context* ctx, uint32_t routine_is_second, int32_t i) {
    args(ctx, uint32_t(i));
    if (routine_is_second) {
        GAME_CALL(80130D34);
    } else {
        GAME_CALL(80130D00);
    }
    return U32(ctx->r2) != 0;
}

// 255 times the square root of a product rounded to single, as a byte.
uint8_t root_byte(uint8_t* rdram, zarnet_context* ctx, double product) {
    return byte_of(255.0f * game_sqrt(rdram, ctx, float(product)));
}

// The palette scheme s copied over panel i's base palette. A scheme outside
// the loaded entries has no palette: the base keeps its own.
void apply_scheme(uint8_t* rdram, int32_t i, int32_t s) {
    // The applied number is stored only after a successful copy, so a scheme whose palette pointer
    // is still zero is tried again on the next frame.
    if (s == s8(rdram, kSchemeApplied + uint32_t(i))) return;
    if (s < 0 || s >= kSchemes) return;
    const uint32_t from = u32(rdram, per(kSchemeEntries, 8, s) + 4), to = u32(rdram, per(kBaseEntries, 8, i) + 4);
    if (from == 0 || to == 0) return;
    for (uint32_t k = 0; k < 16; ++k) put16(rdram, to + 2 * k, u16(rdram, from + 2 * k));
    put8(rdram, kSchemeApplied + uint32_t(i), uint8_t(s));
}

} // namespace

// a0 not read: every participant's panel for this frame.
GAME_FUNC(ovl_d, 800ED020, 0xC38) {
    // In a panel record, +0 holds flags (bits 0-1 the layout position, 0x40 and 0x80 a flash up or
    // down), +1 the blink counter, +2 the pulse counter, +3 the flash timer, +4 the meter value
    // and +6 a second value that sets the blink rate.
    const int32_t n = u16(rdram, kParticipantCount);
    uint32_t mask = 0;
    if (n <= 2) {
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t panel = per(kPanels, 12, i);
            const int32_t flags = u8(rdram, panel);
            int32_t s = (flags & 2) + 3;
            // The pulse counter is below 2 for two frames of each cycle, so the alternate palette
            // flickers in time with the pulse. Schemes 3 and 5 become 13 and 15, the same step of
            // 10 used for larger matches.
            if (u8(rdram, panel + 2) < 2 && (flag_of(rdram, ctx, 0, i) || s16(rdram, panel + 4) == 100)) {
                s = (flags & 2) | 13;
            }
            apply_scheme(rdram, i, s);
        }
    } else {
        GAME_CALL(801284C8);
        mask = U32(ctx->r2) & 0xF;
        if (mask != u16(rdram, kMaskSeen)) put16(rdram, kMaskSeen, uint16_t(mask));
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t panel = per(kPanels, 12, i);
            const int32_t flags = u8(rdram, panel);
            const int32_t bit = int32_t((mask >> i) & 1);
            int32_t s = bit + (flags & 2) + 2;
            // Here a per-participant word picks the palette pair and the mask bit picks within it:
            // word 3 with the bit set gives 7, or 17 in the alternate phase. apply_scheme drops a
            // result of 20 or more.
            if (u8(rdram, 0x800980A2) & 4) s = (2 * s32(rdram, per(0x800A24B0, 4, i))) | bit;
            if (u8(rdram, panel + 2) < 2 && (flag_of(rdram, ctx, 0, i) || s16(rdram, panel + 4) == 100)) s += 10;
            apply_scheme(rdram, i, s);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t panel = per(kPanels, 12, i);
        // The old value has to be read before the call, which is handed the addresses of both
        // values; comparing the two afterwards gives the flash its direction.
        const int32_t old = s16(rdram, panel + 4);
        args(ctx, uint32_t(i), panel + 4, panel + 6);
        GAME_CALL(80130C68);
        const bool flash_on = U32(ctx->r2) != 0;
        const int32_t v = s16(rdram, panel + 4);
        if (flash_on && v != old) {
            put8(rdram, panel, uint8_t(u8(rdram, panel) | (v > old ? 0x40 : 0x80)));
            put8(rdram, panel + 3, 6);
        }
        put8(rdram, kValueBytes + uint32_t(i), uint8_t(v));

        uint8_t rgb[3];
        // Below 40 the colour runs from blue to green, from 40 up it runs from green to red. A
        // value outside 0 to 100 would make one of the factors under the root negative.
        if (v < 40) {
            rgb[0] = 0;
            rgb[1] = root_byte(rdram, ctx, d(rdram, 0x80154850) * v);
            rgb[2] = root_byte(rdram, ctx, d(rdram, 0x80154858) * (40 - v));
        } else {
            rgb[0] = root_byte(rdram, ctx, d(rdram, 0x80154860) * (v - 40));
            rgb[1] = root_byte(rdram, ctx, d(rdram, 0x80154868) * (100 - v));
            rgb[2] = 0;
        }
        const int32_t flags = u8(rdram, panel);
        // The target's weight is proportional to the timer, so the flash is strongest at 6 and
        // fades over six frames. When the timer reaches 0 both direction bits are cleared
        // together, which also lets the pulse counter run again.
        if (flags & 0xC0) {
            const int32_t timer = u8(rdram, panel + 3);
            const float f = float(d(rdram, 0x80154870) * timer);
            const double w = d(rdram, 0x80154840) - double(f);
            static constexpr uint8_t kRise[3] = {255, 223, 191}, kFall[3] = {64, 64, 127};
            const uint8_t* target = (flags & 0x40) ? kRise : kFall;
            for (int k = 0; k < 3; ++k) rgb[k] = byte_of(double(rgb[k]) * w + double(f) * target[k]);
            put8(rdram, panel + 3, uint8_t(timer - 1));
            if (timer - 1 == 0) put8(rdram, panel, uint8_t(flags & ~0xC0));
        }
        // The mask is fetched only for three or more participants and stays 0 otherwise; without
        // the count test every bar in a smaller match would be dimmed.
        if (n >= 3 && ((mask >> i) & 1) == 0) {
            for (uint8_t& c : rgb) c = uint8_t(c >> 1);
        }

        // A full meter pulses fastest by rule: with period 5 the counter runs 0 to 5, six frames a
        // cycle. The pulse climbs to 10 over the first part of the period and falls back over the
        // rest.
        const int32_t period = v == 100 ? 5 : to_int(d(rdram, 0x80154878) * (100 - v) + d(rdram, 0x80154880));
        const int32_t c = u8(rdram, panel + 2);
        const double rise = d(rdram, 0x80154888) * period;
        int32_t pulse = double(c) <= rise ? to_int(10.0 * c / rise)
                                          : to_int(10.0 * (period - c) / (d(rdram, 0x80154890) * period));
        // The flags are read again because the flash may have ended just above; while one is
        // running the counter holds still.
        if ((u8(rdram, panel) & 0xC0) == 0) put8(rdram, panel + 2, uint8_t(c + 1 > period ? 0 : c + 1));

        // The screen position comes from the flags, not from the participant number, so j indexes
        // the layout tables while i indexes nodes, images and records.
        const int32_t j = u8(rdram, panel) & 3;
        const int32_t x = u16(rdram, kLayoutX + 2 * uint32_t(j)), y = u16(rdram, kLayoutY + 2 * uint32_t(j));
        const uint32_t indicator = per(kIndicatorNodes, kNodeSize, i);
        if (v == 100 || v == 0) {
            Element e;
            e.x = int16_t(x);
            uint32_t image;
            if (v == 100) {
                e.y = int16_t(y + 2), e.ax = e.ay = 0.5f;
                e.sx = float(d(rdram, 0x801548A8) + d(rdram, 0x80154898) * pulse);
                e.sy = float(d(rdram, 0x801548B0) + d(rdram, 0x801548A0) * pulse);
                image = per(flag_of(rdram, ctx, 1, i) ? 0x8015C0A8 : 0x8015C178, kImageSize, i);
                // The indicator has already used the pulse for its size. Pinning it to 10 here,
                // and to 0 for an empty meter, keeps the bar's length steady at both ends.
                pulse = 10;
            } else {
                e.y = int16_t(y - 5), e.ax = 0.47f, e.ay = 0.0f;
                e.sx = float(d(rdram, 0x801548C0) + d(rdram, 0x801548B8) * pulse);
                e.sy = float(d(rdram, 0x801548C8) + d(rdram, 0x801548B8) * pulse);
                image = per(0x8015C248, kImageSize, i);
                pulse = 0;
            }
            place(rdram, ctx, indicator, image, e);
            show(rdram, indicator);
            const int32_t second = s16(rdram, panel + 6);
            if (v == 100 && second < 150) {
                // The indicator was shown just above and is hidden again on the frame where the
                // counter is 0, so it drops out for one frame in every length + 1. The second
                // value picks the length in steps of 60: 0-59, 60-119 and 120-149.
                const int32_t blink = u8(rdram, panel + 1);
                if (blink == 0) hide(rdram, indicator);
                const int32_t length = u8(rdram, kBlinkLengths + uint32_t(second / 60));
                put8(rdram, panel + 1, uint8_t(blink + 1 > length ? 0 : blink + 1));
            }
        } else {
            hide(rdram, indicator);
        }

        Element bar;
        bar.x = int16_t(x - u16(rdram, kBarOffset + 2 * uint32_t(j))), bar.y = int16_t(y);
        bar.ax = f32(rdram, kBarAnchor + 4 * uint32_t(j)), bar.ay = 0.0f;
        // Value and pulse share one half-unit scale: value 50 with pulse 4 gives 27 plus the
        // constant, and a full meter gives 55 plus it.
        bar.sx = float(double(v + pulse) * 0.5 + d(rdram, 0x801548D0)), bar.sy = 4.0f;
        bar.r = rgb[0], bar.g = rgb[1], bar.b = rgb[2], bar.a = 255;
        place(rdram, ctx, per(kBarNodes, kNodeSize, i), per(0x8015CCF8, kImageSize, i), bar);
        // Base and bar are shown and hidden as a pair, so testing the base alone is enough. The
        // bar is placed first, so it never appears with an old quad.
        if (hidden(rdram, per(kPanelBaseNodes, kNodeSize, i))) {
            show(rdram, per(kPanelBaseNodes, kNodeSize, i));
            show(rdram, per(kBarNodes, kNodeSize, i));
        }

        const uint32_t portrait_node = per(kPortraitNodes, kNodeSize, i);
        const uint32_t portrait_image = per(0x8015C698, kImageSize, i);
        if ((u32(rdram, kRuleWord) & 0x10000) == 0) {
            // Bit 3 of the shared counter gives eight frames on and eight off, in step across all
            // panels. The participant is only asked about during the on half.
            bool on = (u32(rdram, kPanelCounter) & 8) == 0;
            if (on) {
                args(ctx, uint32_t(i));
                GAME_CALL(80149450);
                on = U32(ctx->r2) != 0;
            }
            set_hidden(rdram, portrait_node, !on);
        } else {
            args(ctx, uint32_t(i));
            GAME_CALL(801286C0);
            const int32_t number = v0(ctx);
            // A portrait number outside the sixteen loaded pictures is no portrait.
            const int32_t shown_number = (number >= 0 && number < kPortraits) ? number : -1;
            // -1 is stored as 255 and read back signed, so having no portrait compares equal on
            // later frames and nothing is rebuilt.
            if (shown_number != s8(rdram, kPortraitShown + uint32_t(i))) {
                put8(rdram, kPortraitShown + uint32_t(i), uint8_t(shown_number));
                if (shown_number >= 0) {
                    build_from_entry(rdram, ctx, portrait_image, per(kPortraitEntries, 8, shown_number));
                    put8(rdram, kPortraitTimer + uint32_t(i), 60);
                }
            }
            if (shown_number < 0) {
                hide(rdram, portrait_node);
            } else {
                show(rdram, portrait_node);
                const int32_t timer = u8(rdram, kPortraitTimer + uint32_t(i));
                // A new portrait is placed enlarged for 59 frames, and hidden during them if flag
                // 8 is set. The 60th frame places it at its resting size; after that the timer is
                // 0 and the last placement stands.
                if (timer != 0) {
                    put8(rdram, kPortraitTimer + uint32_t(i), uint8_t(timer - 1));
                    Element e;
                    e.x = int16_t(u16(rdram, kPortraitX + 2 * uint32_t(j))), e.y = 32;
                    e.ax = 0.5f, e.ay = 0.3f;
                    if (timer - 1 == 0) {
                        e.sx = 1.0f, e.sy = 0.75f;
                    } else {
                        e.sx = 1.5f, e.sy = 1.0f;
                        if (u8(rdram, panel) & 8) hide(rdram, portrait_node);
                    }
                    place(rdram, ctx, portrait_node, portrait_image, e);
                }
            }
        }

        args(ctx, uint32_t(i));
        GAME_CALL(8010CF88);
        const int32_t number = v0(ctx);
        const uint32_t state_node = per(kStateNodes, kNodeSize, i);
        if (number != s8(rdram, kStateShown + uint32_t(i))) {
            put8(rdram, kStateShown + uint32_t(i), uint8_t(number));
            // A number whose entry lies outside the twenty loaded pictures is none.
            const uint32_t table = (u8(rdram, panel) & 2) ? kStatePictures1 : kStatePictures0;
            // Numbers start at 1. The first table lies one 8-byte entry before kStateEntries, so
            // number 1 gives -1 + 1 = 0; the second lies nine entries after it, so number 1 gives
            // 10. The casts to signed keep that -1 from wrapping.
            const int32_t entry = (int32_t(table) - int32_t(kStateEntries)) / 8 + number;
            if (number < 1 || entry < 0 || entry >= kStatePictures) {
                hide(rdram, state_node);
            } else {
                const uint32_t image = per(0x8015D1D8, kImageSize, i);
                build_from_entry(rdram, ctx, image, per(kStateEntries, 8, entry));
                // Only a hidden node is placed and shown; when the picture changes on a visible
                // one, its image is rebuilt and the node is left as it is.
                if (hidden(rdram, state_node)) {
                    Element e;
                    e.x = int16_t(u16(rdram, kStateX + 2 * uint32_t(j)));
                    e.y = int16_t(u16(rdram, kStateY + 2 * uint32_t(j)));
                    e.ax = e.ay = 0.0f;
                    place(rdram, ctx, state_node, image, e);
                    show(rdram, state_node);
                }
            }
        }
    }
    // Advanced once per call, after the loop, so every panel sees the same blink phase within a
    // frame.
    put32(rdram, kPanelCounter, u32(rdram, kPanelCounter) + 1);
}
