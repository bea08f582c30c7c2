// The match overlay's flat on-screen elements: quads placed from element
// records, element textures with their reduced palettes and tints, the three
// timed layer-pair animations, the element slots and their scripts, and the
// per-frame update of everything flat on the screen with its release.
#include <algorithm>

#include "engine/heap_calls.hpp"
#include "presentation.hpp"

using namespace game_code::presentation;

GAME_DECL(800E9A6C);
GAME_DECL(800E9EF4);
GAME_DECL(800E9F1C);
GAME_DECL_IN(800E9B68, ovl_d);
GAME_DECL_IN(800E9D80, ovl_d);
GAME_DECL_IN(800E9EF0, ovl_d);

namespace {

constexpr uint32_t kShiftBytes = 0x80152018;
constexpr uint32_t kExtent = 0x80154810;
constexpr uint32_t kStartScale = 0x80154828;
constexpr uint32_t kRestScaleX = 0x80154818;
constexpr uint32_t kRestScaleY = 0x80154820;
constexpr uint32_t kFrameCounter = 0x80159B00;
constexpr uint32_t kBlinkImage = 0x8015C950;

// Vertex k of an image record.
void put_vertex(uint8_t* rdram, zarnet_context* ctx, uint32_t vertex, int32_t x, int32_t y, int32_t s, int32_t t,
                const Element& e) {
    Frame frame(ctx, 0x28);
    put32(rdram, frame.at(0x10), uint32_t(t));
    put32(rdram, frame.at(0x14), e.r);
    put32(rdram, frame.at(0x18), e.g);
    put32(rdram, frame.at(0x1C), e.b);
    put32(rdram, frame.at(0x20), e.a);
    args(ctx, vertex, uint32_t(x), uint32_t(y), uint32_t(s));
    GAME_CALL(80010778);
}

Element read_element(const uint8_t* rdram, uint32_t at) {
    Element e;
    e.x = s16(rdram, at);
    e.y = s16(rdram, at + 2);
    e.ax = f32(rdram, at + 4);
    e.ay = f32(rdram, at + 8);
    e.sx = f32(rdram, at + 12);
    e.sy = f32(rdram, at + 16);
    e.r = u8(rdram, at + 20);
    e.g = u8(rdram, at + 21);
    e.b = u8(rdram, at + 22);
    e.a = u8(rdram, at + 23);
    return e;
}

// The three 5-bit channels of a palette halfword, by the shift bytes.
int32_t channel(const uint8_t* rdram, uint16_t p, int k) { return (p >> u8(rdram, kShiftBytes + uint32_t(k))) & 0x1F; }

struct Pair {
    uint32_t node_a, image_a, node_b, image_b;
};
Pair read_pair(const uint8_t* rdram, uint32_t at) {
    return {u32(rdram, at), u32(rdram, at + 4), u32(rdram, at + 8), u32(rdram, at + 12)};
}
void place_pair(uint8_t* rdram, zarnet_context* ctx, const Pair& p, const Element& a, const Element& b) {
    place(rdram, ctx, p.node_a, p.image_a, a);
    place(rdram, ctx, p.node_b, p.image_b, b);
}

} // namespace

// ---- quads and element textures -------------------------------------------------

// a0 node (0: none), a1 image record, a2 element record: the record's four
// vertices, and the node's list pointed at the record's list. A record whose
// buffers could not be made has no vertices: it stays absent, its node hidden.
GAME_FUNC(ovl_d, 800E9544, 0x1D4) {
    const uint32_t node = U32(ctx->r4), image = U32(ctx->r5);
    const Element e = read_element(rdram, U32(ctx->r6));
    const uint32_t vertices = u32(rdram, image + 0x14);
    if (vertices == 0) {
        if (node != 0) hide(rdram, node);
        return;
    }
    const int32_t w = s16(rdram, image + 0x08), h = s16(rdram, image + 0x0A);
    const double k = f64(rdram, kExtent);
    const float ws = float(w) * e.sx, hs = float(h) * e.sy;
    const int16_t x0 = int16_t(to_int(float(e.x) - ws * e.ax));
    const int16_t y0 = int16_t(to_int(float(e.y) - hs * e.ay));
    const int16_t x1 = int16_t(to_int(double(ws) * (k - double(e.ax)) + double(e.x)));
    const int16_t y1 = int16_t(to_int(double(hs) * (k - double(e.ay)) + double(e.y)));
    const int16_t s1 = int16_t(w * 32 - 16), t1 = int16_t(h * 32 - 16);
    put_vertex(rdram, ctx, vertices, x0, y0, 48, 48, e);
    put_vertex(rdram, ctx, vertices + 16, x0, y1, 48, t1, e);
    put_vertex(rdram, ctx, vertices + 32, x1, y0, s1, 48, e);
    put_vertex(rdram, ctx, vertices + 48, x1, y1, s1, t1, e);
    if (node != 0) put32(rdram, node + 0x10, u32(rdram, image + 0x18));
}

// a0 image record, a1 record: the colour of the palette entry that holds the
// strongest channel, into a1's bytes +0x20..+0x22 (white when none).
GAME_FUNC(ovl_d, 800E931C, 0xFC) {
    const uint32_t image = U32(ctx->r4), out = U32(ctx->r5);
    const uint32_t palette = u32(rdram, image + 0x24);
    int32_t best = 0, found = -1;
    for (int32_t i = 0; i < 16; ++i) {
        const uint16_t p = u16(rdram, palette + 2 * uint32_t(i));
        for (int k = 0; k < 3; ++k) {
            if (channel(rdram, p, k) > best) best = channel(rdram, p, k), found = i;
        }
    }
    uint8_t rgb[3] = {255, 255, 255};
    if (found >= 0) {
        const uint16_t p = u16(rdram, palette + 2 * uint32_t(found));
        rgb[0] = uint8_t((p >> 8) & 0xF8);
        rgb[1] = uint8_t((p >> 3) & 0xF8);
        rgb[2] = uint8_t((p & 0x3E) << 2);
        for (uint8_t& c : rgb) {
            if (c != 0) c = uint8_t(c + 7);
        }
    }
    for (uint32_t k = 0; k < 3; ++k) put8(rdram, out + 0x20 + k, rgb[k]);
}

// a0 image record, a1 element slot (+0x04 the palette file f): texels f + 1
// and palette f, the palette reduced to an intensity palette of its dominant
// channel, the tint that restores the colour, and the record's first three
// commands drawing texel x shade.
GAME_FUNC(ovl_d, 800E9418, 0x12C) {
    const uint32_t image = U32(ctx->r4), slot = U32(ctx->r5);
    const int32_t f = s16(rdram, slot + 0x04);
    load_texture(rdram, ctx, image, uint32_t(f + 1), uint32_t(f));
    const int32_t dominant = dominant_channel(rdram, u32(rdram, image + 0x24));
    args(ctx, image, slot);
    GAME_CALL(800E931C);
    reduce_palette(rdram, ctx, image, dominant);
}

// ---- layer-pair animations ---------------------------------------------------------

// a0 layer pair, a1 y (f32 bits), a2 frame n: the top banner's rise and fade.
GAME_FUNC(ovl_d, 800EA0BC, 0x2B4) {
    const Pair p = read_pair(rdram, U32(ctx->r4));
    const float y = bits_to_float(U32(ctx->r5));
    const int32_t n = int16_t(U32(ctx->r6));
    if (hidden(rdram, p.node_a) && hidden(rdram, p.node_b)) {
        ctx->r2 = 1;
        return;
    }
    Element a;
    a.x = 240;
    a.y = int16_t(to_int(y));
    a.ax = 0.5f, a.ay = -0.2f, a.sx = 2.0f, a.sy = 1.5f;
    Element b = a;
    b.g = b.b = 0;
    int32_t result = 0;
    bool a_hidden = false, b_hidden = true;
    if (n < 6) {
        a.a = b.a = uint8_t(32 * n + 95);
        a.sx = b.sx = float(f64(rdram, kStartScale) - double(n));
        a_hidden = true, b_hidden = false;
    } else if (n < 9) {
        a.a = b.a = 255;
    } else if (n < 18) {
        a.a = 255, b.a = uint8_t(255 - 30 * (n - 9));
    } else if (n < 24) {
        a.a = 255, b.a = 0;
    } else if (n < 27) {
        a.a = uint8_t(255 - 90 * (n - 24)), b.a = 0;
    } else {
        a.a = b.a = 0;
        a_hidden = true, result = 1;
    }
    place_pair(rdram, ctx, p, a, b);
    set_hidden(rdram, p.node_a, a_hidden);
    set_hidden(rdram, p.node_b, b_hidden);
    ctx->r2 = result;
}

// a0 layer pair, a1 x (f32 bits), a2 frame n, a3 count value m: a count digit
// flashing from white to its colour and fading.
GAME_FUNC(ovl_d, 800EA370, 0x484) {
    const Pair p = read_pair(rdram, U32(ctx->r4));
    const float x = bits_to_float(U32(ctx->r5));
    const int32_t n = int16_t(U32(ctx->r6)), m = int16_t(U32(ctx->r7));
    if (hidden(rdram, p.node_a)) {
        ctx->r2 = 1;
        return;
    }
    Element a;
    if (s16(rdram, kLayoutSwitch) == 0) {
        a.x = int16_t(to_int(x - 160.0f)), a.y = 16;
    } else {
        a.x = int16_t(to_int(x)), a.y = 52;
    }
    a.ax = 0.5f, a.ay = 0.0f, a.sx = a.sy = 1.5f;
    const int32_t limit = u8(rdram, kCountLimitMode) == 2 ? 20 : 10;
    uint8_t target[3];
    if (m <= limit - 5) {
        target[0] = 0, target[1] = 255, target[2] = 175;
    } else if (m <= limit - 2) {
        target[0] = 255, target[1] = 255, target[2] = 0;
    } else {
        target[0] = 255, target[1] = 0, target[2] = 0;
    }
    const int32_t fade = (m == limit || m < limit - 5) ? 28 : (m <= limit - 3 ? 58 : 88);
    Element b = a;
    int32_t result = 0;
    if (n < 3) {
        a.a = 0, b.a = 255;
    } else if (n < 30) {
        a.a = 255;
        uint8_t* c[3] = {&b.r, &b.g, &b.b};
        for (int k = 0; k < 3; ++k) *c[k] = uint8_t(255 - ((255 - target[k]) / 24) * (n - 3));
        b.a = byte_of(255.0f - 9.0f * float(n - 3));
    } else {
        b.r = target[0], b.g = target[1], b.b = target[2], b.a = 0;
        if (n < 30 + fade) {
            a.a = byte_of(255.0f - float(n - 30) * float(255 / fade));
        } else {
            a.a = 0;
            result = 1;
        }
    }
    place_pair(rdram, ctx, p, a, b);
    if (result == 1) {
        hide(rdram, p.node_a);
        hide(rdram, p.node_b);
    }
    ctx->r2 = result;
}

// a0 layer pair, a1 frame n: the bottom banner's two red pulses and fade.
GAME_FUNC(ovl_d, 800EA7F4, 0x234) {
    const Pair p = read_pair(rdram, U32(ctx->r4));
    const int32_t n = int16_t(U32(ctx->r5));
    if (hidden(rdram, p.node_a)) {
        ctx->r2 = 1;
        return;
    }
    Element a;
    a.x = 240, a.y = 194, a.ax = a.ay = 0.5f, a.sx = a.sy = 1.2f;
    Element b = a;
    int32_t result = 0;
    auto tint = [&](int32_t v) { b.g = b.b = uint8_t(v); };
    if (n < 6) {
        a.a = b.a = uint8_t(32 * n + 95);
    } else if (n < 9) {
        a.a = b.a = 255;
    } else if (n < 18) {
        a.a = b.a = 255, tint(255 - 30 * (n - 9));
    } else if (n < 78) {
        a.a = b.a = 255, tint(0);
    } else if (n < 81) {
        a.a = b.a = 255;
    } else if (n < 90) {
        a.a = b.a = 255, tint(255 - 30 * (n - 81));
    } else if (n < 120) {
        a.a = b.a = 255, tint(0);
    } else if (n < 123) {
        a.a = b.a = uint8_t(255 - 90 * (n - 120)), tint(0);
    } else {
        a.a = b.a = 0, tint(0);
        result = 1;
    }
    place_pair(rdram, ctx, p, a, b);
    if (result == 1) {
        hide(rdram, p.node_a);
        hide(rdram, p.node_b);
    }
    ctx->r2 = result;
}

// ---- element slots and their script ------------------------------------------------

namespace {

uint32_t slot_at(int32_t i) { return kSlots + 36 * uint32_t(i); }
uint32_t slot_node(int32_t i) { return kSlotNodes + kNodeSize * uint32_t(i); }
uint32_t slot_image(int32_t i) { return kSlotImages + kImageSize * uint32_t(i); }

// Words one frame may run; a script without a waiting word or an end would
// otherwise hold the frame for ever.
constexpr int32_t kWordsPerFrame = 256;

// The first half of a slot's step: position and alpha toward their targets.
void move_slot(uint8_t* rdram, uint32_t s, int32_t f) {
    const float ff = float(f);
    float alpha = f32(rdram, s + 0x0C), x = f32(rdram, s + 0x10), y = f32(rdram, s + 0x14);
    x += (float(s16(rdram, s + 0x08)) - x) / ff;
    y += (float(s16(rdram, s + 0x0A)) - y) / ff;
    alpha += (float(u8(rdram, s + 0x07)) - alpha) / ff;
    putf(rdram, s + 0x10, x);
    putf(rdram, s + 0x14, y);
    putf(rdram, s + 0x0C, alpha);
}

// The second half: the scales toward their rest values, the quad, one frame
// less.
void scale_slot(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t f) {
    const uint32_t s = slot_at(i);
    const double sx = f32(rdram, s + 0x18), sy = f32(rdram, s + 0x1C);
    putf(rdram, s + 0x18, float(sx + (f64(rdram, kRestScaleX) - sx) / double(f)));
    putf(rdram, s + 0x1C, float(sy + (f64(rdram, kRestScaleY) - sy) / double(f)));
    const float alpha = f32(rdram, s + 0x0C);
    if (alpha == 0.0f) {
        hide(rdram, slot_node(i));
    } else {
        Element e;
        e.x = int16_t(to_int(f32(rdram, s + 0x10))), e.y = int16_t(to_int(f32(rdram, s + 0x14)));
        e.ax = e.ay = 0.5f;
        e.sx = f32(rdram, s + 0x18), e.sy = f32(rdram, s + 0x1C);
        e.r = u8(rdram, s + 0x20), e.g = u8(rdram, s + 0x21), e.b = u8(rdram, s + 0x22);
        e.a = byte_of(alpha);
        place(rdram, ctx, slot_node(i), slot_image(i), e);
        show(rdram, slot_node(i));
    }
    put8(rdram, s + 0x06, uint8_t(f - 1));
}

// One slot's easing step toward its targets; true when it animated.
bool animate_slot(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    const uint32_t s = slot_at(i);
    const int32_t f = u8(rdram, s + 0x06);
    if (f == 0) return false;
    move_slot(rdram, s, f);
    scale_slot(rdram, ctx, i, f);
    return true;
}

int32_t animate_slots(uint8_t* rdram, zarnet_context* ctx, int32_t from, int32_t animating) {
    for (int32_t i = from; i < 4; ++i) animating += animate_slot(rdram, ctx, i) ? 1 : 0;
    return animating;
}

enum class Step { advance, wait };

// Runs the script word at the pointer.
Step run_word(uint8_t* rdram, zarnet_context* ctx, uint32_t w) {
    const int32_t i = int32_t(w >> 30);
    const uint32_t s = slot_at(i);
    if (u8(rdram, s + 0x06) != 0) return Step::wait;
    if ((w & 0x070000FF) == 0) {
        if ((w & 0x38000000) == 0x38000000) {
            play_sound(rdram, ctx, int32_t((w >> 8) & 0x3FFF), (w & 0x400000) ? 30 : -1);
            return Step::advance;
        }
        if (!hidden(rdram, slot_node(i))) {
            hide(rdram, slot_node(i));
            return Step::wait;
        }
        int32_t file = int16_t(uint16_t(w >> 8));
        if (w & 0x08000000) file += s16(rdram, kScriptOffset);
        put16(rdram, s + 0x04, uint16_t(file));
        args(ctx, slot_image(i), s);
        GAME_CALL(800E9418);
        return Step::advance;
    }
    int32_t n = int32_t((w >> 24) & 7);
    if (n != 0) n = 4 * n - 3;
    put8(rdram, s + 0x06, uint8_t(n));
    put8(rdram, s + 0x07, uint8_t(w & 0xFF));
    put16(rdram, s + 0x08, uint16_t(((w >> 16) & 0xFF) * 2));
    put16(rdram, s + 0x0A, uint16_t((w >> 8) & 0xFF));
    if (w & 0x10000000) putf(rdram, s + 0x18, 4.0f);
    if (w & 0x20000000) putf(rdram, s + 0x1C, 3.0f);
    if (n == 0) {
        putf(rdram, s + 0x0C, float(u8(rdram, s + 0x07)));
        putf(rdram, s + 0x10, float(s16(rdram, s + 0x08)));
        putf(rdram, s + 0x14, float(s16(rdram, s + 0x0A)));
    }
    put32(rdram, s + 0x00, w);
    return Step::advance;
}

// The script part of a frame, after the slots animated: words until one has
// to wait, then the end test.
void run_script(uint8_t* rdram, zarnet_context* ctx, int32_t animating, bool skip_first) {
    static bool said = false;
    uint32_t pointer = u32(rdram, kScript);
    if (pointer == 0) return;
    const uint16_t saved = u16(rdram, kColourFlag);
    put16(rdram, kColourFlag, 0);
    if (skip_first) put32(rdram, kScript, pointer += 4);
    int32_t words = 0;
    for (uint32_t w; (w = u32(rdram, pointer)) != 0; put32(rdram, kScript, pointer += 4)) {
        if (++words > kWordsPerFrame) {
            say_once(said, "an element script ran %d words in one frame without waiting; it is ended", kWordsPerFrame);
            put32(rdram, kScript, 0);
            put16(rdram, kColourFlag, saved);
            return;
        }
        if (run_word(rdram, ctx, w) == Step::wait) break;
    }
    put16(rdram, kColourFlag, saved);
    if (animating == 0 && u32(rdram, pointer) == 0) put32(rdram, kScript, 0);
}

// Entries inside the frame: s0 = the slot or nothing, s1 = the slots counted
// as animating so far.
int32_t counted(const zarnet_context* ctx) { return int32_t(U32(ctx->r17)); }

} // namespace

// One frame of the element slots and the script.
GAME_FUNC(ovl_d, 800E9A18, 0x54) {
    run_script(rdram, ctx, animate_slots(rdram, ctx, 0, 0), false);
}

// The per-slot loop from slot s0 on.
GAME_FUNC(ovl_d, 800E9A6C, 0xFC) {
    run_script(rdram, ctx, animate_slots(rdram, ctx, std::clamp(int32_t(U32(ctx->r16)), 0, 4), counted(ctx)), false);
}

// The scale step of slot s0 (its position and alpha already moved, counted
// as animating) and the rest of the frame.
GAME_FUNC_IN(ovl_d, 800E9B68, 0x218) {
    const int32_t i = int32_t(U32(ctx->r16)) & 3;
    const int32_t f = u8(rdram, slot_at(i) + 0x06);
    if (f != 0) scale_slot(rdram, ctx, i, f);
    run_script(rdram, ctx, animate_slots(rdram, ctx, i + 1, counted(ctx)), false);
}

// The decoding of the word at the script pointer and the rest of the script.
GAME_FUNC_IN(ovl_d, 800E9D80, 0x170) { run_script(rdram, ctx, counted(ctx), false); }

// The end of a move word (stored, pointer advanced) and the rest.
GAME_FUNC_IN(ovl_d, 800E9EF0, 0x4) { run_script(rdram, ctx, counted(ctx), true); }
GAME_FUNC(ovl_d, 800E9EF4, 0x28) { run_script(rdram, ctx, counted(ctx), true); }

// The picture and sound branch for the word at the pointer, and the rest.
GAME_FUNC(ovl_d, 800E9F1C, 0x19C) { run_script(rdram, ctx, counted(ctx), false); }

// ---- the per-frame update -------------------------------------------------------------

namespace {

uint32_t per(uint32_t base, uint32_t size, int32_t i) { return base + size * uint32_t(i); }

} // namespace

// a0 mode (0: full update): cue box, banners and count, the opening counter,
// panels or the blinking element, the element slots.
GAME_FUNC(ovl_d, 800EC684, 0x1D8) {
    const int32_t mode = int16_t(U32(ctx->r4));
    if (mode == 0) {
        if (u16(rdram, kParticipantCount) < 3) GAME_CALL(800EF3BC);
        GAME_CALL(800EE954);
        const int16_t counter = s16(rdram, kOpeningCounter);
        if (counter >= 0) {
            put16(rdram, kOpeningCounter, uint16_t(counter + 1));
            if (u32(rdram, kScript) != kOpeningScript) {
                put16(rdram, kOpeningCounter, 0xFFFF);
                put16(rdram, kOpening, 0);
                put16(rdram, kPanelsOn, 1);
            }
        }
    }
    hide(rdram, kBlinkNode);
    const bool plain = (u32(rdram, kOptionWord) & 0x8000) != 0;
    bool blink = plain;
    if (!plain) {
        if (!replay_showing(rdram, ctx)) {
            if (u8(rdram, kPanelsOff) == 0 && s16(rdram, kPanelsOn) != 0) {
                if (mode == 0) {
                    args(ctx, 0);
                    GAME_CALL(800ED020);
                } else {
                    GAME_CALL(800EE284);
                }
            } else {
                GAME_CALL(800EE2D8);
            }
        } else {
            GAME_CALL(800EE2D8);
            blink = true;
        }
    } else {
        GAME_CALL(800EE2D8);
        if (!hidden(rdram, kClockNodes)) {
            for (int32_t k = 0; k < 5; ++k) hide(rdram, per(kClockNodes, kNodeSize, k));
        }
    }
    if (blink && (u16(rdram, kFrameCounter) & 0xC) != 0) show(rdram, kBlinkNode);
    GAME_CALL(800E9A18);
    put16(rdram, kFrameCounter, uint16_t(u16(rdram, kFrameCounter) + 1));
}

// Hides every panel element and forgets the state pictures shown.
GAME_FUNC(ovl_d, 800EE2D8, 0xA4) {
    for (int32_t i = 0; i < 4; ++i) {
        for (uint32_t base : {kPanelBaseNodes, kIndicatorNodes, kPortraitNodes, kBarNodes, kStateNodes}) {
            hide(rdram, per(base, kNodeSize, i));
        }
        put8(rdram, kStateShown + uint32_t(i), 0);
    }
}

// Shows the panel bases and bars.
GAME_FUNC(ovl_d, 800EE284, 0x54) {
    for (int32_t i = 0; i < 4; ++i) {
        show(rdram, per(kPanelBaseNodes, kNodeSize, i));
        show(rdram, per(kBarNodes, kNodeSize, i));
    }
}

// Releases every picture, record and list the on-screen elements hold.
GAME_FUNC(ovl_d, 800EC85C, 0x3FC) {
    for (int32_t k = 0; k < 5; ++k) release_node(rdram, ctx, per(kClockNodes, kNodeSize, k));
    for (int32_t k = 0; k < 11; ++k) release_entry(rdram, ctx, per(kClockPictures, 8, k));
    put32(rdram, kCueNode + 0x10, 0);
    release_node(rdram, ctx, kCueNode);
    for (uint32_t k = 0; k < 3; ++k) {
        heap_free(rdram, ctx, u32(rdram, kCueBuffers + 4 * k));
        put32(rdram, kCueBuffers + 4 * k, 0);
    }
    for (int32_t k = 0; k < 18; ++k) release_entry(rdram, ctx, per(kCuePictures, 8, k));
    for (int32_t k = 0; k < 3; ++k) {
        release_image(rdram, ctx, per(0x8015A308, kImageSize, k));
        release_image(rdram, ctx, per(0x8015A3A8, kImageSize, k));
    }
    for (int32_t d = 0; d < 2; ++d) {
        for (int32_t j = 0; j < 10; ++j) {
            release_image(rdram, ctx, per(0x8015A7C0, 0x208, d) + kImageSize * uint32_t(j));
            release_image(rdram, ctx, per(0x8015ABD0, 0x208, d) + kImageSize * uint32_t(j));
        }
    }
    for (int32_t k = 0; k < 15; ++k) {
        release_image(rdram, ctx, per(0x8015B1B0, kImageSize, k));
        release_image(rdram, ctx, per(0x8015B4C0, kImageSize, k));
    }
    for (int32_t k = 0; k < 20; ++k) release_entry(rdram, ctx, per(0x8015D138, 8, k));
    for (int32_t k = 0; k < 4; ++k) release_image(rdram, ctx, per(0x8015D1D8, kImageSize, k));
    for (int32_t k = 0; k < 4; ++k) release_entry(rdram, ctx, per(0x8015BB78, 8, k));
    for (int32_t k = 0; k < 2; ++k) release_entry(rdram, ctx, per(0x8015BB98, 8, k));
    for (int32_t k = 0; k < 20; ++k) release_entry(rdram, ctx, per(0x8015BBA8, 8, k));
    for (uint32_t entry : {0x8015C090u, 0x8015C098u, 0x8015C0A0u}) release_entry(rdram, ctx, entry);
    for (int32_t k = 0; k < 2; ++k) release_entry(rdram, ctx, per(0x8015C318, 8, k));
    if (u32(rdram, kRuleWord) & 0x10000) {
        for (int32_t k = 0; k < 16; ++k) {
            release_entry(rdram, ctx, per(0x8015C768, 8, k));
            release_entry(rdram, ctx, per(0x8015C7E8, 8, k));
        }
    }
    for (int32_t i = 0; i < 4; ++i) {
        for (uint32_t base : {0x8015BC48u, 0x8015CCF8u, 0x8015C0A8u, 0x8015C178u, 0x8015C248u, 0x8015C698u}) {
            release_image(rdram, ctx, per(base, kImageSize, i));
        }
        release_image(rdram, ctx, kBlinkImage);
    }
    put32(rdram, kScript, 0);
    put16(rdram, kScriptOffset, 0);
    for (int32_t i = 0; i < 4; ++i) {
        hide(rdram, slot_node(i));
        release_image(rdram, ctx, slot_image(i));
    }
}

// a0 participant: the panel base's picture copied from the picture entry its
// flags choose. The copy is bounded by what the destination block holds.
GAME_FUNC(ovl_d, 800ECC58, 0xB0) {
    const uint32_t i = U32(ctx->r4) & 0xFF;
    Frame frame(ctx, 0x28);
    args(ctx, frame.at(0x10), 970);
    GAME_CALL(80003DC4);
    const uint32_t length = u32(rdram, frame.at(0x18));
    const uint32_t source = u32(rdram, 0x8015BB98 + 8 * (uint32_t(u8(rdram, kPanels + 12 * i)) >> 1));
    const uint32_t target = u32(rdram, 0x8015BB78 + 8 * i);
    if (source == 0 || target == 0 || length < 8) return;
    uint32_t words = (length - 8) / 4;
    const uint32_t room = game_code::heap_calls::heap_block_room(rdram, target);
    if (room < 8) return;
    if (words > (room - 8) / 4) words = (room - 8) / 4;
    for (uint32_t k = 0; k < words; ++k) put32(rdram, target + 8 + 4 * k, u32(rdram, source + 8 + 4 * k));
}
