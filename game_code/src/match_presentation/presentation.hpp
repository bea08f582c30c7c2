// Shared by the match overlay's presentation (pause menu, scene loading, the
// on-screen driver and caption, 2D elements and their scripts, cues, panels,
// banners, count and clock, the cameras): the routines it calls, its globals
// by console address, and the node, element and list helpers.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "frontend/drawing.hpp"
#include "game_code/match_flow.hpp"
#include "match/match_access.hpp"

// Main segment: heap, files, nodes and slots, frame hand-off, text, textures.
GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(800014D0);
GAME_DECL(80001800);
GAME_DECL(800018D4);
GAME_DECL(80001DA4);
GAME_DECL(80002108);
GAME_DECL(80002568);
GAME_DECL(800025D8);
GAME_DECL(80002700);
GAME_DECL(800032E0);
GAME_DECL(800032EC);
GAME_DECL(80003374);
GAME_DECL(80003390);
GAME_DECL(80003BD4);
GAME_DECL(80003C20);
GAME_DECL(80003DC4);
GAME_DECL(80003E88);
GAME_DECL(80004494);
GAME_DECL(80008EBC);
GAME_DECL(80009278);
GAME_DECL(800096E0);
GAME_DECL(800097F4);
GAME_DECL(80009A7C);
GAME_DECL(8000BEB8);
GAME_DECL(8000C0D8);
GAME_DECL(8000C294);
GAME_DECL(8000C4F0);
GAME_DECL(8000DF88);
GAME_DECL(8000E3AC);
GAME_DECL(8000E5B0);
GAME_DECL(8000E5FC);
GAME_DECL(8000F22C);
GAME_DECL(8000F7C0);
GAME_DECL(8000F8D0);
GAME_DECL(8000FCC8);
GAME_DECL(8000FE60);
GAME_DECL(8000FEB0);
GAME_DECL(8000FF9C);
GAME_DECL(80010778);
GAME_DECL(8001084C);
GAME_DECL(80010CD4);
GAME_DECL(80010CE4);
GAME_DECL(80030F80);
GAME_DECL(80031690);
GAME_DECL(80024180);

// Resident engine: objects, scene objects, sounds, loader.
GAME_DECL(8001170C);
GAME_DECL(800118F4);
GAME_DECL(80011AA8);
GAME_DECL(800140CC);
GAME_DECL(80014730);
GAME_DECL(80014A40);
GAME_DECL(80014AAC);
GAME_DECL(80014C70);
GAME_DECL(8001504C);
GAME_DECL(80015B60);
GAME_DECL(800159A8);
GAME_DECL(80015DC0);
GAME_DECL(8001600C);
GAME_DECL(80016B54);
GAME_DECL(80016C2C);
GAME_DECL(80016C88);
GAME_DECL(80016DC4);
GAME_DECL(80016FCC);
GAME_DECL(800171DC);
GAME_DECL(800172BC);
GAME_DECL(80017244);
GAME_DECL(800182F0);
GAME_DECL(8001CAD0);
GAME_DECL(8001D2F0);
GAME_DECL(8001D408);
GAME_DECL(8001E6FC);
GAME_DECL(8001E93C);
GAME_DECL(8001FFCC);
GAME_DECL(80020104);
GAME_DECL(800204FC);
GAME_DECL(800205CC);
GAME_DECL(8002122C);
GAME_DECL(80022754);
GAME_DECL(800218AC);

// Fan-edition hooks of the camera update and the focus camera.
GAME_DECL(8003B000);
GAME_DECL(8003B130);
GAME_DECL(8003B198);
GAME_DECL(8003B200);

// Match helpers, flow and planner queries.
GAME_DECL(800FB68C);
GAME_DECL(800FB740);
GAME_DECL(8010CF88);
GAME_DECL(80128580);
GAME_DECL(801284C8);
GAME_DECL(80128660);
GAME_DECL(801286C0);
GAME_DECL(80128708);
GAME_DECL(80130C68);
GAME_DECL(80130D00);
GAME_DECL(80130D34);
GAME_DECL(80142BA0);
GAME_DECL(80142BCC);
GAME_DECL(80149450);

// The presentation itself, called across its files.
GAME_DECL(800E7050);
GAME_DECL(800E7374);
GAME_DECL(800E8544);
GAME_DECL(800E8690);
GAME_DECL(800E8948);
GAME_DECL(800E8AAC);
GAME_DECL(800E8CAC);
GAME_DECL(800E8CFC);
GAME_DECL(800E8E4C);
GAME_DECL(800E90F0);
GAME_DECL(800E931C);
GAME_DECL(800E9418);
GAME_DECL(800E9544);
GAME_DECL(800E97CC);
GAME_DECL(800E9A18);
GAME_DECL(800EA0BC);
GAME_DECL(800EA370);
GAME_DECL(800EA7F4);
GAME_DECL(800EAA28);
GAME_DECL(800EC684);
GAME_DECL(800EC85C);
GAME_DECL(800ECD08);
GAME_DECL(800ED020);
GAME_DECL(800EE284);
GAME_DECL(800EE2D8);
GAME_DECL(800EE954);
GAME_DECL(800EF3BC);
GAME_DECL(800EF698);
GAME_DECL(800EFBAC);
GAME_DECL(800F03E4);
GAME_DECL(800F045C);
GAME_DECL(800F0528);
GAME_DECL(800F08E8);
GAME_DECL(800F11A4);
GAME_DECL(800F270C);
GAME_DECL_IN(800F053C, ovl_d);
GAME_DECL_IN(800F07B4, ovl_d);
GAME_DECL_IN(800F07C8, ovl_d);
GAME_DECL_STATIC(10, 800F2034);
GAME_DECL_STATIC(10, 800F20BC);
GAME_DECL_STATIC(10, 800F2978);

namespace game_code::presentation {

using namespace game_code::match;
using game_code::drawing::CellWriter;
using game_code::drawing::physical;
using game_code::drawing::Writer;
using game_code::bits_to_float;
using game_code::float_to_bits;

// ---- shared globals ------------------------------------------------------------

constexpr uint32_t kDisplayLock = 0x8016C010;  // s16: starters do nothing
constexpr uint32_t kOpening = 0x8016C014;      // s16: the opening runs
constexpr uint32_t kLayoutSwitch = 0x8016C016; // s16
constexpr uint32_t kPanelsOn = 0x8016C018;     // s16
constexpr uint32_t kPanelsOff = 0x800A4052;    // u8
constexpr uint32_t kAutoReplay = 0x800A4054;   // u8
constexpr uint32_t kColourFlag = 0x8003FDB0;   // s16: the texture loader recolours
constexpr uint32_t kResultWord = 0x8009D5DC;
constexpr uint32_t kCountLimitMode = 0x800A4050; // u8: 2 = limit 20
constexpr uint32_t kPresent = 0x80175124;        // s16 per slot, negative = empty
constexpr uint32_t kPresentCount = 0x8015D800;   // s16
constexpr uint32_t kParticipantCount = 0x8015D788; // u16
constexpr uint32_t kPads = 0x8009B150;

// Element slots and their script.
constexpr uint32_t kScript = 0x8015D780;      // u32 next word, 0 = none
constexpr uint32_t kScriptOffset = 0x8015D784; // s16
constexpr uint32_t kSlots = 0x8015D6F0;        // 36 bytes each
constexpr uint32_t kSlotImages = 0x8015D620;   // 52 bytes each
constexpr uint32_t kSlotNodes = 0x8015D2B0;    // 220 bytes each
constexpr uint32_t kOpeningScript = 0x801517A0;

// Cue box and cue 9.
constexpr uint32_t kCueNode = 0x80159B10;
constexpr uint32_t kCueBuffers = 0x80159BEC; // 3 words
constexpr uint32_t kCuePictures = 0x80159BF8;
constexpr uint32_t kCueFrame = 0x80159C88;
constexpr uint32_t kCueIdle = 0x80159C8A;
constexpr uint32_t kCueTimer = 0x80159C8C;
constexpr uint32_t kCueStep = 0x80159C8D;
constexpr uint32_t kCueSlide = 0x80159C8E;
constexpr uint32_t kCueY = 0x80159C90;
constexpr uint32_t kCueRunning = 0x80159C92;
constexpr uint32_t kCueSelector = 0x80159C93;
constexpr uint32_t kLastCue9 = 0x8015B7D2;
constexpr uint32_t kCue9Script = 0x8015B7D4;
constexpr uint32_t kOpeningCounter = 0x8015B7D0;

// Clock display.
constexpr uint32_t kClockNodes = 0x80159CA0;
constexpr uint32_t kClockShown = 0x80159B08;
constexpr uint32_t kClockPictures = 0x8015A0F0;

// Banners and count.
constexpr uint32_t kTopPicture = 0x8015A444;
constexpr uint32_t kTopFrame = 0x8015A446;
constexpr uint32_t kCountFrame = 0x8015AFE0;
constexpr uint32_t kCountValue = 0x8015AFE2;
constexpr uint32_t kTensIndex = 0x8015AFE4;
constexpr uint32_t kOnesIndex = 0x8015AFE6;
constexpr uint32_t kTensShown = 0x8015AFE8;
constexpr uint32_t kOnesShown = 0x8015AFEA;
constexpr uint32_t kCountRequest = 0x8015AFEC;
constexpr uint32_t kRequestTimer = 0x8015AFEE;
constexpr uint32_t kBottomPicture = 0x8015B7CC;
constexpr uint32_t kBottomFrame = 0x8015B7CE;
constexpr uint32_t kTopNodeA = 0x8015A148, kTopNodeB = 0x8015A228;
constexpr uint32_t kTensNodeA = 0x8015A448, kTensNodeB = 0x8015A600;
constexpr uint32_t kOnesNodeA = 0x8015A524, kOnesNodeB = 0x8015A6DC;
constexpr uint32_t kBottomNodeA = 0x8015AFF0, kBottomNodeB = 0x8015B0D0;

// Panels.
constexpr uint32_t kPanels = 0x8015B7D8; // 12 bytes each
constexpr uint32_t kPanelBaseNodes = 0x8015B808;
constexpr uint32_t kIndicatorNodes = 0x8015BD20;
constexpr uint32_t kPortraitNodes = 0x8015C328;
constexpr uint32_t kBarNodes = 0x8015C988;
constexpr uint32_t kStateNodes = 0x8015CDC8;
constexpr uint32_t kStateShown = 0x8015D2A8;
constexpr uint32_t kBlinkNode = 0x8015C870;

constexpr uint32_t kNodeSize = 220;
constexpr uint32_t kImageSize = 52;

// ---- calls ---------------------------------------------------------------------

inline int32_t v0(const zarnet_context* ctx) { return int32_t(U32(ctx->r2)); }

inline bool replay_showing(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80142BA0);
    return U32(ctx->r2) != 0;
}

inline uint32_t heap_alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
    return U32(ctx->r2);
}
// Frees a block; 0 is no block.
inline void heap_free(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    if (block == 0) return;
    args(ctx, block);
    GAME_CALL(80000A00);
}

// Plays sound effect `number`; with `parameter` >= 0 its voices get that byte
// parameter.
inline void play_sound(uint8_t* rdram, zarnet_context* ctx, int32_t number, int32_t parameter = 0) {
    args(ctx, uint32_t(number));
    GAME_CALL(80015DC0);
    if (parameter < 0) return;
    args(ctx, U32(ctx->r2), uint32_t(parameter));
    GAME_CALL(80024180);
}

// Starts the element script at `script` with its file offset when none runs.
inline void start_script(uint8_t* rdram, uint32_t script, int32_t offset) {
    if (u32(rdram, kScript) != 0) return;
    put32(rdram, kScript, script);
    put16(rdram, kScriptOffset, uint16_t(offset));
}

inline void post_cue(uint8_t* rdram, zarnet_context* ctx, int32_t cue, int32_t value) {
    args(ctx, uint32_t(cue), uint32_t(value));
    GAME_CALL(800EF698);
}

// ---- scene nodes ------------------------------------------------------------------

// A node's draw-slot word; a node that was never attached has none and
// counts as hidden (its element is absent).
inline uint32_t node_slot(const uint8_t* rdram, uint32_t node) { return u32(rdram, node + 0x14); }
inline bool hidden(const uint8_t* rdram, uint32_t node) {
    const uint32_t slot = node_slot(rdram, node);
    return slot == 0 || (u32(rdram, slot) & 0x80) != 0;
}
inline void hide(uint8_t* rdram, uint32_t node) {
    const uint32_t slot = node_slot(rdram, node);
    if (slot != 0) put32(rdram, slot, u32(rdram, slot) | 0x80);
}
inline void show(uint8_t* rdram, uint32_t node) {
    const uint32_t slot = node_slot(rdram, node);
    if (slot != 0) put32(rdram, slot, u32(rdram, slot) & ~0x80u);
}
inline void set_hidden(uint8_t* rdram, uint32_t node, bool h) { h ? hide(rdram, node) : show(rdram, node); }

// ---- element records ----------------------------------------------------------------

struct Element {
    int16_t x = 0, y = 0;
    float ax = 0, ay = 0, sx = 1, sy = 1;
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

constexpr uint32_t kElementSize = 24;

inline void write_element(uint8_t* rdram, uint32_t at, const Element& e) {
    put16(rdram, at, uint16_t(e.x));
    put16(rdram, at + 2, uint16_t(e.y));
    putf(rdram, at + 4, e.ax);
    putf(rdram, at + 8, e.ay);
    putf(rdram, at + 12, e.sx);
    putf(rdram, at + 16, e.sy);
    put8(rdram, at + 20, e.r);
    put8(rdram, at + 21, e.g);
    put8(rdram, at + 22, e.b);
    put8(rdram, at + 23, e.a);
}

// Places `image`'s quad from the element record (built in a guest frame) and
// hooks its list into `node` (0: none).
inline void place(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t image, const Element& e) {
    Frame frame(ctx, 0x30);
    write_element(rdram, frame.at(0x18), e);
    args(ctx, node, image, frame.at(0x18));
    GAME_CALL(800E9544);
}

// ---- textures and pictures -------------------------------------------------------------

inline void load_texture(uint8_t* rdram, zarnet_context* ctx, uint32_t image, uint32_t texels, uint32_t palette) {
    args(ctx, image, texels & 0xFFFF, palette & 0xFFFF);
    GAME_CALL(8000C4F0);
}

// The palette's dominant channel: the first entry (0xFFFF skipped) and channel
// holding the strictly largest 5-bit value, by the shift bytes of the data.
inline int32_t dominant_channel(const uint8_t* rdram, uint32_t palette) {
    int32_t best = 0, dominant = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint16_t p = u16(rdram, palette + 2 * i);
        if (p == 0xFFFF) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t c = (p >> u8(rdram, 0x80152018 + k)) & 0x1F;
            if (c > best) best = c, dominant = int32_t(k);
        }
    }
    return dominant;
}

// The image's palette turned into an intensity palette of `channel` and its
// first three commands drawing texel x shade, blended by the shade's alpha.
inline void reduce_palette(uint8_t* rdram, zarnet_context* ctx, uint32_t image, int32_t channel) {
    args(ctx, u32(rdram, image + 0x24), uint32_t(channel));
    GAME_CALL(8001084C);
    Writer out{rdram, u32(rdram, image + 0x18)};
    out.put(0xE200001C, 0x00504240);
    out.put(0xFC121824, 0xFF33FFFF);
    out.put(0xE3000A01, 0);
}

// Builds `image`'s list from the picture entry's two words.
inline void build_from_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t image, uint32_t entry) {
    put32(rdram, image + 0x20, u32(rdram, entry));
    put32(rdram, image + 0x24, u32(rdram, entry + 4));
    load_texture(rdram, ctx, image, 0, 0);
    put32(rdram, image + 0x20, 0);
    put32(rdram, image + 0x24, 0);
}

// Rewrites `node`'s list to draw the picture entry at (x, y).
inline void draw_picture(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t entry, float x, float y) {
    args(ctx, node, entry, float_to_bits(x), float_to_bits(y));
    GAME_CALL(8000F8D0);
}

inline void release_node(uint8_t* rdram, zarnet_context* ctx, uint32_t node) {
    args(ctx, node);
    GAME_CALL(8000FE60);
}
inline void release_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t entry) {
    args(ctx, entry);
    GAME_CALL(8000FF9C);
}
inline void release_image(uint8_t* rdram, zarnet_context* ctx, uint32_t image) {
    args(ctx, image);
    GAME_CALL(8000FEB0);
}

// Appends a 4-bit colour-index image of w x h texels at (x, y) to the list
// whose write pointer is the guest word `cell`, as tiles of 64 x 32.
inline void tiled_ci4(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t texels, int32_t w, int32_t h,
                      float x, float y) {
    Frame frame(ctx, 0x40);
    const uint32_t words[10] = {uint32_t(w), uint32_t(h), 64, 32, 0, 0, uint32_t(w), uint32_t(h), float_to_bits(x),
                                float_to_bits(y)};
    for (uint32_t i = 0; i < 10; ++i) put32(rdram, frame.at(16 + 4 * i), words[i]);
    args(ctx, cell, physical(texels), 2, 0);
    GAME_CALL(8000F22C);
}

// The 480 x 240 screen camera (look-at times orthographic) as node's matrix.
inline void screen_camera(uint8_t* rdram, zarnet_context* ctx, uint32_t node) {
    Frame frame(ctx, 0xB0);
    const uint32_t ortho = frame.at(0x30), look = frame.at(0x70);
    put32(rdram, frame.at(16), float_to_bits(240.0f));
    put32(rdram, frame.at(20), float_to_bits(-1.0f));
    put32(rdram, frame.at(24), float_to_bits(10.0f));
    put32(rdram, frame.at(28), float_to_bits(1.0f));
    args(ctx, ortho, float_to_bits(0.0f), float_to_bits(480.0f), float_to_bits(0.0f));
    GAME_CALL(80031690);
    const float rest[6] = {0.0f, 240.0f, 0.0f, 0.0f, -1.0f, 0.0f};
    for (uint32_t i = 0; i < 6; ++i) putf(rdram, frame.at(16 + 4 * i), rest[i]);
    args(ctx, look, float_to_bits(0.0f), float_to_bits(240.0f), float_to_bits(-1.0f));
    GAME_CALL(80030F80);
    args(ctx, look, ortho, node + 0x9C);
    GAME_CALL(80002108);
}

// A scene node of kind 5 at the origin, attached to a draw slot.
inline void init_node(uint8_t* rdram, zarnet_context* ctx, uint32_t node) {
    Frame frame(ctx, 0x20);
    put32(rdram, frame.at(16), 0);
    args(ctx, node, 5, 0, 0);
    GAME_CALL(80001800);
}

// Float +`offset` of a node's draw slot.
inline void slot_float(uint8_t* rdram, uint32_t node, uint32_t offset, float v) {
    const uint32_t slot = node_slot(rdram, node);
    if (slot != 0) putf(rdram, slot + offset, v);
}

// A 2D node: kind 5, the screen camera, hidden, drawn in front.
inline void make_2d_node(uint8_t* rdram, zarnet_context* ctx, uint32_t node) {
    init_node(rdram, ctx, node);
    args(ctx, node, 0);
    GAME_CALL(800018D4);
    screen_camera(rdram, ctx, node);
    put8(rdram, node + 0x19, 1);
    hide(rdram, node);
    slot_float(rdram, node, 0x24, -5000.0f);
    slot_float(rdram, node, 0x20, 100.0f);
}

// ---- numbers ------------------------------------------------------------------

inline int32_t to_int(float v) { return zarnet_arith::trunc_w_s(v); }
inline int32_t to_int(double v) { return zarnet_arith::trunc_w_d(v); }

// The low 8 bits of a truncated float: colour and alpha bytes.
inline uint8_t byte_of(float v) { return uint8_t(uint32_t(to_int(v)) & 0xFF); }
inline uint8_t byte_of(double v) { return uint8_t(uint32_t(to_int(v)) & 0xFF); }

// Prints a "[gorm64vx]" line the first time for `said`.
inline void say_once(bool& said, const char* format, ...) {
    if (said) return;
    said = true;
    std::va_list list;
    va_start(list, format);
    std::fputs("[gorm64vx] ", stderr);
    std::vfprintf(stderr, format, list);
    std::fputc('\n', stderr);
    va_end(list);
}

} // namespace game_code::presentation
