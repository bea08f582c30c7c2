// The pause menu: its images loaded once per match, the window opening and
// closing, the cursor over six items with the confirmation of the two that
// end the match, its display lists, and the sound class muted while shown.
// A menu whose buffers or images the heap could not give never opens.
#include "presentation.hpp"

using namespace game_code::presentation;

namespace {

// Runs the menu as a state machine kept in console memory, so nothing survives between calls in
// C++ variables. Set-up (800E7D20) fills the buffer and image words; 800E8078 then advances one
// frame at a time, reading the pad and building a display list in one of three buffers. The
// helpers 800E7050, 800E7374 and 800E8544 append to that list through a cell holding the write
// pointer, and the finished list is hooked into the node. 800E7FFC frees everything and zeroes the
// words, which the frame routine reads as a menu that cannot be shown.
constexpr uint32_t kNode = 0x80158750;
constexpr uint32_t kBuffers = 0x8015882C;
constexpr uint32_t kBufferIndex = 0x801516B0;
constexpr uint32_t kImages = 0x80158848;
// Files 1300 to 1340. Image words and both position tables are indexed by file - 1300, so file
// 1312 uses entry 12 of each.
constexpr int32_t kFirstFile = 1300, kFiles = 41;
constexpr uint32_t kDisabled = 0x8015883C;
constexpr uint32_t kSelected = 0x8015883A;
constexpr uint32_t kConfirm = 0x80158838;
constexpr uint32_t kPlayer = 0x80158846;
constexpr uint32_t kWindowStep = 0x801516A7;
constexpr uint32_t kWindowTable = 0x801516A0;
constexpr uint32_t kSavedVolume = 0x801516B2;
constexpr uint32_t kCloseMode = 0x801516B1;
constexpr uint32_t kXTable = 0x801515F0, kYTable = 0x8015163C;
constexpr uint32_t kHighlights = 0x80151688, kCursors = 0x80151694;
constexpr uint32_t kBufferSize = 4096;

// Gives 0 both for a file outside the range and for an image that was not loaded; 800E8544 draws
// nothing in either case.
uint32_t image_of(const uint8_t* rdram, int32_t file) {
    const int32_t k = file - kFirstFile;
    return (k >= 0 && k < kFiles) ? u32(rdram, kImages + 4 * uint32_t(k)) : 0;
}
float x_of(const uint8_t* rdram, int32_t file) {
    const int32_t k = file - kFirstFile;
    return (k >= 0 && k < kFiles) ? float(s16(rdram, kXTable + 2 * uint32_t(k))) : 0.0f;
}
float y_of(const uint8_t* rdram, int32_t file) {
    const int32_t k = file - kFirstFile;
    return (k >= 0 && k < kFiles) ? float(s16(rdram, kYTable + 2 * uint32_t(k))) : 0.0f;
}

// Everything the menu draws from is there.
bool complete(const uint8_t* rdram) {
    for (uint32_t k = 0; k < 3; ++k) {
        if (u32(rdram, kBuffers + 4 * k) == 0) return false;
    }
    for (uint32_t k = 0; k < uint32_t(kFiles); ++k) {
        if (u32(rdram, kImages + 4 * k) == 0) return false;
    }
    return true;
}

// The flags are signed bytes: set-up writes 0xFF, read back as -1, for disabled and 0 for enabled.
// The item must be 0 to 5.
bool disabled(const uint8_t* rdram, int32_t item) { return s8(rdram, kDisabled + uint32_t(item)) < 0; }

void image(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t file, int32_t palette, float x, float y) {
    Frame frame(ctx, 0x20);
    // The fifth argument travels on the guest stack: 800E8544 reads y back from 16 bytes above the
    // stack pointer.
    put32(rdram, frame.at(16), float_to_bits(y));
    args(ctx, cell, uint32_t(file), uint32_t(palette), float_to_bits(x));
    GAME_CALL(800E8544);
}
// File 1300 is the normal palette, which is why it is the default here; it is not a picture.
void image_at_own(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t file, int32_t palette = kFirstFile) {
    image(rdram, ctx, cell, file, palette, x_of(rdram, file), y_of(rdram, file));
}

void toggle8(uint8_t* rdram, uint32_t a) { put8(rdram, a, uint8_t(u8(rdram, a) ^ 1)); }

void set_volume(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    args(ctx, uint32_t(v));
    GAME_CALL(80003BD4);
}

} // namespace

// Set-up: the node, three list buffers, the 41 images, the disabled items.
GAME_FUNC(ovl_d, 800E7D20, 0x2DC) {
    init_node(rdram, ctx, kNode);
    args(ctx, kNode, 0);
    GAME_CALL(800018D4);
    screen_camera(rdram, ctx, kNode);
    put8(rdram, kNode + 0x19, 1);
    hide(rdram, kNode);
    slot_float(rdram, kNode, 0x24, -5000.0f);
    slot_float(rdram, kNode, 0x20, 100.0f);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t buffer = heap_alloc(rdram, ctx, kBufferSize);
        put32(rdram, kBuffers + 4 * k, buffer);
        // An end command makes the new buffer a valid empty list before any frame has written to
        // it.
        if (buffer != 0) Writer{rdram, buffer}.put(0xDF000000, 0);
    }
    {
        Frame frame(ctx, 0x28);
        const uint32_t description = frame.at(0x10);
        for (int32_t k = 0; k < kFiles; ++k) {
            args(ctx, description, uint32_t(kFirstFile + k));
            GAME_CALL(80003DC4);
            // The size comes from the description just filled in, so the block can only be
            // allocated after that call and loaded after the allocation.
            const uint32_t block = heap_alloc(rdram, ctx, u32(rdram, description + 8));
            put32(rdram, kImages + 4 * uint32_t(k), block);
            // The zero already stored keeps complete() false, so one failed image keeps the whole
            // menu shut while the others still load and are freed normally.
            if (block == 0) continue;
            args(ctx, description, uint32_t(kFirstFile + k), block);
            GAME_CALL(80003E88);
        }
    }
    const uint32_t option = u32(rdram, kOptionWord);
    // Items 0 and 3 are never disabled below. The cursor loops in 800E8078 rely on that to find an
    // item to stop at.
    for (uint32_t i = 0; i < 6; ++i) put8(rdram, kDisabled + i, 0);
    // Item 1 ends the match with a result; it stays open while no wrestler is
    // marked for one.
    if (option & 0x1000) {
        GAME_CALL(80128660);
        if ((U32(ctx->r2) & 0xF) != 0) put8(rdram, kDisabled + 1, 0xFF);
    }
    if (option & 0x2000) put8(rdram, kDisabled + 2, 0xFF);
    // Item 4 is open only with 0x100 set and 0x20000 clear: 0x100 leaves it enabled, while 0 and
    // 0x20100 both disable it.
    if ((option & 0x20100) != 0x100) put8(rdram, kDisabled + 4, 0xFF);
    if (option & 0x200) put8(rdram, kDisabled + 5, 0xFF);
}

// a0 requester (0 none, 1-4 player): one frame of the menu; v0 the screen
// code (0 closed, 1 open or animating, 2 resume, 3-5 accepted items).
GAME_FUNC(ovl_d, 800E8078, 0x4CC) {
    const int32_t requester = int16_t(U32(ctx->r4));
    if (!complete(rdram)) {
        hide(rdram, kNode);
        ctx->r2 = 0;
        return;
    }
    Frame frame(ctx, 0x28);
    const uint32_t cell = frame.at(0x18);
    int32_t index = s8(rdram, kBufferIndex);
    if (index < 0 || index > 2) index = 0;
    const uint32_t buffer = u32(rdram, kBuffers + 4 * uint32_t(index));
    // The cell is a guest stack word holding the write pointer. Each helper moves it on, while
    // `buffer` keeps the start of the list for the node.
    put32(rdram, cell, buffer);
    int32_t result = 0;
    bool closed = false;
    auto window = [&](int32_t open) {
        args(ctx, cell, uint32_t(open));
        GAME_CALL(800E7050);
        return v0(ctx) == 1;
    };
    // Without a requester no input is read and no items are drawn: the window closes if the close
    // mode is set, otherwise it opens or stays open empty.
    if (requester == 0) {
        if (u8(rdram, kCloseMode) != 0) {
            closed = window(0);
        } else {
            window(1);
        }
    } else {
        put16(rdram, kPlayer, uint16_t(requester - 1));
        // While the window is still opening, cursor and question are reset, so the items first
        // appear with item 0 selected and no question.
        if (!window(1)) {
            put16(rdram, kConfirm, 0);
            put16(rdram, kSelected, 0);
        } else {
            const uint16_t pressed = u16(rdram, kPads + 12 * uint32_t((requester - 1) & 3) + 6);
            const uint32_t option = u32(rdram, kOptionWord);
            int32_t selected = s16(rdram, kSelected);
            const int32_t confirm = s16(rdram, kConfirm);
            if (confirm == 0) {
                if (pressed & 0x0800) {
                    // Wraps at the end and steps over disabled items: with 4 and 5 disabled,
                    // moving up from 0 passes 5 and 4 and stops at 3.
                    do {
                        selected = selected == 0 ? 5 : selected - 1;
                    } while (disabled(rdram, selected));
                    play_sound(rdram, ctx, 1033, 0);
                }
                if (pressed & 0x0400) {
                    do {
                        selected = selected == 5 ? 0 : selected + 1;
                    } while (disabled(rdram, selected));
                    play_sound(rdram, ctx, 1033, 0);
                }
                put16(rdram, kSelected, uint16_t(selected));
                if (pressed & 0x8000) {
                    // Items 3 to 5 flip a setting and leave the result 0, so the menu stays open.
                    // Items 1 and 2 fall to the default, which raises the question with the cursor
                    // on 2, the declining answer, so a second press backs out.
                    switch (selected) {
                    case 0: result = 2; break;
                    case 3: toggle8(rdram, kPanelsOff); break;
                    case 4: put16(rdram, kLayoutSwitch, uint16_t(u16(rdram, kLayoutSwitch) ^ 1)); break;
                    case 5: toggle8(rdram, kAutoReplay); break;
                    default: put16(rdram, kConfirm, 2); break;
                    }
                    play_sound(rdram, ctx, 1032, 0);
                }
            } else {
                // With two answers, up and down do the same thing: swap 1 and 2.
                if (pressed & 0x0C00) {
                    put16(rdram, kConfirm, uint16_t(confirm == 1 ? 2 : 1));
                    play_sound(rdram, ctx, 1033, 0);
                }
                if (pressed & 0x8000) {
                    // Read again instead of using `confirm`, since a direction pressed in the same
                    // frame may just have moved the answer.
                    if (s16(rdram, kConfirm) == 2) {
                        put16(rdram, kConfirm, 0);
                    } else {
                        // Item 1 under option 0x1000 returns 5 and leaves the result word alone.
                        // Otherwise item 1 returns 3 and item 2 returns 4, with the result word
                        // cleared.
                        if (selected == 1 && (option & 0x1000)) {
                            result = 5;
                        } else {
                            result = selected + 2;
                            GAME_CALL(80128708);
                            put32(rdram, kResultWord, 0);
                        }
                        set_volume(rdram, ctx, int8_t(u8(rdram, kSavedVolume)));
                    }
                    play_sound(rdram, ctx, 1032, 0);
                }
            }
            // Drawn after the input is handled, so this frame already shows the moved cursor or
            // changed setting.
            args(ctx, cell, 1);
            GAME_CALL(800E7374);
        }
    }
    CellWriter{rdram, cell}.put(0xDF000000, 0);
    put32(rdram, kNode + 0x10, buffer);
    // Moves on through 0, 1, 2, 0, so the next frame does not overwrite the list just hooked into
    // the node.
    put8(rdram, kBufferIndex, uint8_t((index + 1) % 3));
    if (!closed) {
        // A hidden node marks the first frame shown. The volume must be saved before it is muted,
        // and only on this frame, or the saved value would become 0. show() therefore comes after
        // the test.
        if (hidden(rdram, kNode)) {
            GAME_CALL(80003C20);
            put8(rdram, kSavedVolume, uint8_t(U32(ctx->r2)));
            set_volume(rdram, ctx, 0);
            GAME_CALL(8001600C);
            play_sound(rdram, ctx, 1037, 0);
        }
        show(rdram, kNode);
        ctx->r2 = S32(result != 0 ? result : 1);
        return;
    }
    // Restores the volume only on the frame that takes the menu down; hiding first would make this
    // test fail and leave the sound muted.
    if (!hidden(rdram, kNode)) set_volume(rdram, ctx, int8_t(u8(rdram, kSavedVolume)));
    hide(rdram, kNode);
    ctx->r2 = S32(result);
}

// a0 write pointer's address, a1 1 to open: the translucent window at this
// step, then one step on; v0 1 once fully open (or closed).
GAME_FUNC(ovl_d, 800E7050, 0x324) {
    const uint32_t cell = U32(ctx->r4);
    const bool open = U32(ctx->r5) == 1;
    CellWriter out{rdram, cell};
    int32_t step = s8(rdram, kWindowStep);
    // The clamp guards only the table lookup. The window is drawn at the size for the current
    // step, before the step moves.
    const int32_t t = s8(rdram, kWindowTable + uint32_t(step < 0 ? 0 : (step > 6 ? 6 : step)));
    out.put(0xFA000000, 0x00000080);
    out.put(0xE200001C, 0x00504240);
    out.put(0xFCFFFFFF, 0xFFFDF6FB);
    out.put(0xE3000A01, 0);
    // Left, top, right, bottom. Four quarters meet at (240, 120) and grow up and down by t; the
    // two bars widen from x = 240. With t = 10 the quarters span y 105 to 135 and the bars x 200
    // to 280 and 220 to 260.
    const int32_t rects[6][4] = {{155, 115 - t, 240, 120},         {240, 115 - t, 325, 120},
                                 {155, 120, 240, 125 + t},         {240, 120, 325, 125 + t},
                                 {230 - 3 * t, 183, 250 + 3 * t, 200}, {240 - 2 * t, 41, 240 + 2 * t, 58}};
    for (const auto& r : rects) {
        // Fill rectangles take 12-bit coordinates in quarter pixels, lower right corner first. A
        // corner at (240, 120) becomes 0x3C0 and 0x1E0, giving 0xF63C01E0.
        out.put(0xF6000000 | (uint32_t(r[2] * 4) & 0xFFF) << 12 | (uint32_t(r[3] * 4) & 0xFFF),
                (uint32_t(r[0] * 4) & 0xFFF) << 12 | (uint32_t(r[1] * 4) & 0xFFF));
    }
    out.put(0xE7000000, 0);
    out.put(0xE200001C, 0x0F0A7008);
    int32_t done = 0;
    // The step stays at its limit, so 1 is returned on every further call too. Opening from step 0
    // reports done on the seventh call, as does closing from step 6.
    if (open) {
        if (++step >= 7) step = 6, done = 1;
    } else {
        if (--step < 0) step = 0, done = 1;
    }
    put8(rdram, kWindowStep, uint8_t(step));
    ctx->r2 = done;
}

// a0 write pointer's address, a1 1: the items, the cursor or the question,
// and the frame around them; v0 = 1.
GAME_FUNC(ovl_d, 800E7374, 0x9AC) {
    const uint32_t cell = U32(ctx->r4);
    ctx->r2 = 1;
    if (U32(ctx->r5) != 1) return;
    CellWriter out{rdram, cell};
    out.put(0xE200001C, 0x0F0A7008);
    out.put(0xFCFFFFFF, 0xFFFCF279);
    out.put(0xE3000A01, 0);
    // Turns off texture filtering and perspective correction for the flat pictures. The last two
    // commands of this routine turn them back on, since the modes persist beyond this list.
    out.put(0xE3001201, 0);
    out.put(0xE3000C00, 0);
    const uint32_t option = u32(rdram, kOptionWord);
    const int32_t selected = s16(rdram, kSelected), confirm = s16(rdram, kConfirm);
    const int32_t player = s16(rdram, kPlayer) & 3;
    constexpr int32_t kGrey = 1301;
    if (confirm == 0) {
        image_at_own(rdram, ctx, cell, 1312);
        image_at_own(rdram, ctx, cell, (option & 0x1000) ? 1314 : 1315, disabled(rdram, 1) ? kGrey : kFirstFile);
        image_at_own(rdram, ctx, cell, 1313, disabled(rdram, 2) ? kGrey : kFirstFile);
        image_at_own(rdram, ctx, cell, u8(rdram, kPanelsOff) ? 1318 : 1319);
        if (disabled(rdram, 4)) {
            // A disabled item shows its switched-off picture in grey, whatever the setting holds.
            image_at_own(rdram, ctx, cell, 1316, kGrey);
        } else {
            image_at_own(rdram, ctx, cell, s16(rdram, kLayoutSwitch) ? 1317 : 1316);
        }
        if (disabled(rdram, 5)) {
            image_at_own(rdram, ctx, cell, 1320, kGrey);
        } else {
            image_at_own(rdram, ctx, cell, u8(rdram, kAutoReplay) ? 1321 : 1320);
        }
        const uint32_t item = uint32_t(selected < 0 || selected > 5 ? 0 : selected);
        // Drawn after the plain items so that the highlight lies over the selected one.
        image_at_own(rdram, ctx, cell, s16(rdram, kHighlights + 2 * item));
        // The table holds a file number, not a coordinate: the cursor borrows that picture's
        // position and sits 16 pixels to its left.
        const int32_t anchor = s16(rdram, kCursors + 2 * item);
        image(rdram, ctx, cell, 1311, kFirstFile, x_of(rdram, anchor) - 16.0f, y_of(rdram, anchor));
    } else {
        image_at_own(rdram, ctx, cell, 1329);
        image_at_own(rdram, ctx, cell, 1330);
        image_at_own(rdram, ctx, cell, selected == 1 ? ((option & 0x1000) ? 1326 : 1327) : 1328);
        const int32_t anchor = confirm == 1 ? 1329 : 1330;
        image(rdram, ctx, cell, 1311, kFirstFile, x_of(rdram, anchor) - 16.0f, y_of(rdram, anchor));
        image_at_own(rdram, ctx, cell, 1324);
    }
    image_at_own(rdram, ctx, cell, 1334, 1333);
    image_at_own(rdram, ctx, cell, 1336, 1335);
    image_at_own(rdram, ctx, cell, 1332, 1331);
    image_at_own(rdram, ctx, cell, 1322);
    image_at_own(rdram, ctx, cell, 1323);
    // The player picks both palette and picture: player 2, counted from 0, uses palette 1304 and
    // picture 1309. The mask above keeps these within 1302 to 1305 and 1307 to 1310.
    image_at_own(rdram, ctx, cell, 1306, 1302 + player);
    image_at_own(rdram, ctx, cell, 1307 + player, 1302 + player);
    out.put(0xE3000C00, 0x00080000);
    out.put(0xE3001201, 0x00002000);
}

// a0 write pointer's address, a1 image file, a2 palette file, a3 x, stack
// y: the palette and the image as a tiled 4-bit picture.
GAME_FUNC(ovl_d, 800E8544, 0x144) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t picture = image_of(rdram, int32_t(U32(ctx->r5))), palette = image_of(rdram, int32_t(U32(ctx->r6)));
    const float x = bits_to_float(U32(ctx->r7)), y = bits_to_float(u32(rdram, sp(ctx) + 16));
    // Returns before anything is appended, so the list stays well formed.
    if (picture == 0 || palette == 0) return;
    CellWriter out{rdram, cell};
    // Loads the 16 colours a 4-bit picture can index; the count field holds 15, one less. The sync
    // commands keep the load from disturbing drawing still in progress.
    out.put(0xFD100000, physical(palette));
    out.put(0xE8000000, 0);
    out.put(0xF5000100, 0x07000000);
    out.put(0xE6000000, 0);
    out.put(0xF0000000, 0x0703C000);
    out.put(0xE7000000, 0);
    // The picture's first two bytes hold width and height less one, so 63 means 64 and 255 means
    // 256. Texels start after an 8-byte header.
    tiled_ci4(rdram, ctx, cell, picture + 8, u8(rdram, picture) + 1, u8(rdram, picture + 1) + 1, x, y);
    out.put(0xE7000000, 0);
}

// Release: the node's list word, the buffers and the images.
GAME_FUNC(ovl_d, 800E7FFC, 0x7C) {
    // Cleared before the buffers are freed, so the node does not keep pointing at a released list.
    put32(rdram, kNode + 0x10, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        heap_free(rdram, ctx, u32(rdram, kBuffers + 4 * k));
        // Zeroing the words makes a repeated release harmless, as heap_free ignores 0, and makes a
        // later frame call return 0 with the node hidden.
        put32(rdram, kBuffers + 4 * k, 0);
    }
    for (uint32_t k = 0; k < uint32_t(kFiles); ++k) {
        heap_free(rdram, ctx, u32(rdram, kImages + 4 * k));
        put32(rdram, kImages + 4 * k, 0);
    }
}
