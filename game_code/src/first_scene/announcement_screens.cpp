// First front-end scene (ovl_b): the announcement screens of states 31 and
// 32. The set-up prepares the screen of the announcement mode; the step
// draws its texts by number on a timeline, fills the figure words and says
// when the screen has finished.
#include "announce_access.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
using namespace game_code::first_scene::announce;

GAME_DECL(80006CD4);
GAME_DECL(80006D50);
GAME_DECL(80009A7C);
GAME_DECL(80015DC0);
GAME_DECL(80015EAC);
GAME_DECL(800169C8);
GAME_DECL(8001D5A4);
GAME_DECL(8001E5E4);
GAME_DECL(800E6E18);
GAME_DECL(800E9EE8);
GAME_DECL(800EA304);
GAME_DECL(800EA4A4);
GAME_DECL(800EA744);
GAME_DECL(800EB9C4);
GAME_DECL(800F0430);
GAME_DECL(800F04D8);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800F6ADC);
GAME_DECL(800F9564);
GAME_DECL(8011F280);
GAME_DECL(8011F60C);
GAME_DECL(8011FFB0);
GAME_DECL(801201B4);
GAME_DECL(80120474);

namespace {

constexpr uint32_t kPageFlag = 0x8010886C;
// func_800F9564 gets this address in the set-up of modes 3 and 4. Their steps then draw the
// record's start as a string and read halfwords at +0x1A and +0x1C and bytes at +0x1E and +0x1F.
constexpr uint32_t kScreenRecord = 0x8012C4D8; // 32 bytes
constexpr uint32_t kRecordChoice = 0x800A4AB4;  // signed byte
constexpr uint32_t kTableCounts = 0x800A4170;   // halfwords: +0, +2
// Subtracted from the address held in kFarWork, so the routine's place follows wherever that word
// points.
constexpr uint32_t kFarAnnounce = 0x3760;       // below the far-code work area

enum Style { kStyleA, kStyleB, kStyleC };

// The same level goes out three times, and a negative c such as -128 travels as its two's
// complement word.
void colour(uint8_t* rdram, zarnet_context* ctx, int32_t c, uint32_t speed) {
    args(ctx, uint32_t(c), uint32_t(c), uint32_t(c), speed);
    GAME_CALL(800F0430);
}
// Runs f with one argument and hands back its v0. `f` and `fake` must name the same routine, as
// both are passed to the call macro.
uint32_t call_of(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* f, uint32_t fake, uint32_t a0) {
    args(ctx, a0);
    GAME_CALL_TO_(fake, f);
    return v0(ctx);
}

// B takes the page style from the match set-up and passes 0 to func_8001E5E4; A and C use page
// style 7 and pass 1. C differs from A only in leaving out func_80015EAC.
void set_up_style(uint8_t* rdram, zarnet_context* ctx, Style style) {
    if (style == kStyleB) {
        put32(rdram, kPageStyle, match_setup(rdram));
        args(ctx, 0);
        GAME_CALL(8001E5E4);
    } else {
        put32(rdram, kPageStyle, 7);
        args(ctx, match_setup(rdram));
        GAME_CALL(8001D5A4);
        args(ctx, 1);
        GAME_CALL(8001E5E4);
    }
    // The screens with style C make this call later in their own step: mode 5 with a text at frame
    // 300, mode 9 at frame 330.
    if (style != kStyleC) {
        args(ctx, 0);
        GAME_CALL(80015EAC);
    }
}

// Mode 6: the screen's text, slot code and text number by the argument.
struct SixEntry {
    // n is compared with the next-state word. `number` ends up in kScreenText, which the mode 6
    // step passes to func_80120474 as display bits; 6144, 6400 and 6656 have their two low bits
    // clear, leaving room for the companion's.
    int32_t n;
    uint32_t text, code, number;
};
constexpr SixEntry kModeSix[] = {
    {2, 61918, 4, 0},     {8, 61916, 5, 0},     {9, 61917, 6, 0},  {16, 61913, 1, 6144},
    {33, 61914, 2, 6400}, {49, 61915, 3, 6656}, {64, 61919, 4, 0}, {65, 61920, 4, 0},
};

// One of the three bits 0x8000, 0x4000 and 0x1000 is enough.
bool pressed_any(const uint8_t* rdram) { return (u16(rdram, kPressedButtons) & 0xD000) != 0; }

// Texts of the mode-3 screen (a record's presentation).
bool mode_three(uint8_t* rdram, zarnet_context* ctx, int32_t t) {
    // kViewStep makes each voice start once: 0 waits for frame 32, 1 waits for the first voice to
    // end, and 2 has nothing left to start.
    const int32_t step = s32(rdram, kViewStep);
    if (step == 0 && t >= 32) {
        voice(rdram, ctx, 0);
        put32(rdram, kViewStep, 1);
    } else if (step == 1 && voice_ended(rdram, ctx)) {
        voice(rdram, ctx, 3);
        put32(rdram, kViewStep, 2);
    }
    // The texts join 16 frames apart, at 160, 176, 192 and 208, and all go after frame 539, which
    // leaves ten empty frames before the screen reports its end at 550.
    if (t >= 160 && t <= 539) {
        draw(rdram, ctx, call_of(rdram, ctx, func_800EA304, 0x800EA304, u16(rdram, kScreenRecord + 0x1C)), 240, 60, 0x8030, 0x800);
        if (t >= 176) {
            draw(rdram, ctx, call_of(rdram, ctx, func_800F6ADC, 0x800F6ADC, u8(rdram, kScreenRecord + 0x1F)), 240, 150, 0x8030, 0x800);
        }
        if (t >= 192) draw(rdram, ctx, kScreenRecord, 240, 110, 0x8030, 7170);
        if (t >= 208) {
            // Two texts meet at x 264; their styles differ only in bit 0x100, which the mode 2
            // table also sets for names left of its centre.
            draw(rdram, ctx, call_of(rdram, ctx, func_800EA4A4, 0x800EA4A4, u8(rdram, kScreenRecord + 0x1E)), 264, 180, 0x8030, 258);
            draw(rdram, ctx, 62505, 264, 180, 0x8030, 2);
        }
    }
    colour(rdram, ctx, 128, 16);
    return t >= 550;
}

bool mode_four(uint8_t* rdram, zarnet_context* ctx, int32_t t) {
    // As in mode 3, the step word keeps the voices from restarting, but here the first one starts
    // without waiting for a frame.
    const int32_t step = s32(rdram, kViewStep);
    if (step == 0) {
        voice(rdram, ctx, 4);
        put32(rdram, kViewStep, 1);
    } else if (step == 1 && voice_ended(rdram, ctx)) {
        voice(rdram, ctx, 5);
        put32(rdram, kViewStep, 2);
    }
    const uint32_t n = u32(rdram, kNextState);
    // Two pages: the first builds up to frame 240, the second runs from 256 to 511, and the frames
    // between draw nothing.
    if (t <= 240) {
        if (t >= 16) draw(rdram, ctx, 62506, 240, 80, 0x8030, 2048);
        if (t >= 32) draw(rdram, ctx, call_of(rdram, ctx, func_800EA744, 0x800EA744, u16(rdram, kScreenRecord + 0x1A)), 240, 130, 0x8030, 7170);
        if (t >= 48) draw(rdram, ctx, 62509 + n, 240, 160, 0x8030, 7170);
        if (t >= 80) draw(rdram, ctx, 62510 + n, 240, 180, 0x8030, 2048);
    } else if (t >= 256 && t <= 511) {
        draw(rdram, ctx, 62507, 240, 100, 0x8030, 7170);
        draw(rdram, ctx, 62508, 240, 140, 0x8030, 7170);
        colour(rdram, ctx, 0, 4);
    }
    return t >= 512;
}

bool mode_five(uint8_t* rdram, zarnet_context* ctx, int32_t t) {
    // The set-up leaves a text in kScreenText only for classes 0x30, 0x50, 0x80 and 0x90. Those
    // get the long timeline of 800 frames; the other classes get the short one of 550 with the
    // record list.
    const uint32_t c = record_class(rdram, u32(rdram, kNextState));
    const uint32_t o = u32(rdram, kScreenText);
    bool done = false;
    if (o != 0) {
        if (t <= 99) {
            draw(rdram, ctx, 2562, 240, 120, 0, 4);
            // An equality test makes this a single call, so it depends on the frame counter
            // passing through 5.
            if (t == 5) {
                args(ctx, 1052);
                GAME_CALL(80015DC0);
            }
        } else if (t <= 249) {
            // The lines count from frame 100, so line i appears at 100 + 16 i: the third one (i =
            // 2) at frame 132.
            draw_lines(rdram, ctx, o, t - 100, 30, 0x8031, 0xC02);
        }
        // The set-up held back func_80015EAC and music word 30 for classes with a text; both come
        // here, once.
        if (t == 300) {
            args(ctx, 2, 4);
            GAME_CALL(800F3800);
            args(ctx, 0);
            GAME_CALL(80015EAC);
            put32(rdram, kMusicWord, 30);
        }
        if (t >= 450 && t <= 789) {
            // The class bits select the caption: class 0x50 gives 61921 + 5 = 61926.
            draw(rdram, ctx, 61921 + (c >> 4), 240, 95, 0x8030, 6146);
            draw(rdram, ctx, (c == 0x30 || c == 0x90) ? 61934 : 61933, 240, 170, 0x8030, 6146);
        }
        done = t >= 800;
    } else {
        if (t >= 100 && t <= 259) {
            draw(rdram, ctx, 61921 + (c >> 4), 240, 80, 0x8030, 6146);
            if (t >= 120) draw(rdram, ctx, 61933, 240, 170, 0x8030, 6146);
        } else if (t >= 270 && t <= 539) {
            // The list gets its own clock, starting from 0 at frame 270.
            args(ctx, uint32_t(t - 270));
            GAME_CALL(8011FFB0);
        }
        done = t >= 550;
    }
    colour(rdram, ctx, 128, 16);
    return done;
}

bool mode_nine(uint8_t* rdram, zarnet_context* ctx) {
    // A local copy of the frame counter, because a button press moves it forward and the tests
    // further down must see the new value in the same frame.
    int32_t t = s32(rdram, kStateFrames);
    if (t < 100) {
        args(ctx, uint32_t(t), 0);
        // kScreenBusy steers the rest: the set-up's 1 allows the second part, -1 after a press
        // shuts it off, and 0 from frame 330 marks the screen as ready to close.
        GAME_CALL(8011F60C);
    } else if (s32(rdram, kScreenBusy) > 0) {
        put32(rdram, kMusicWord, 15);
        args(ctx, uint32_t(t - 100), 1);
        GAME_CALL(8011F60C);
        // Without a press the counter is put back to 200 each frame, so the screen waits here. A
        // press jumps to 300, skipping the frames between, and the -1 keeps this branch from
        // running again.
        if (t >= 200) {
            if (pressed_any(rdram)) {
                put32(rdram, kScreenBusy, uint32_t(-1));
                t = 300;
            } else {
                t = 200;
            }
            put32(rdram, kStateFrames, uint32_t(t));
        }
    }
    figure_mode(rdram, -13);
    if (t >= 300) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t e = u32(rdram, kScreenEntries + 4 * i);
            // A zero entry leaves the figure's present model word alone.
            if (e != 0) put32(rdram, kModelWords + 4 * i, e);
        }
    }
    // The closing part starts 30 frames after the jump to 300, and its routine counts from 0
    // again.
    if (t >= 330 && t < 16384) {
        if (t == 330) {
            args(ctx, 0);
            GAME_CALL(80015EAC);
        }
        put32(rdram, kScreenBusy, 0);
        args(ctx, uint32_t(t - 330), 2);
        GAME_CALL(8011F60C);
        colour(rdram, ctx, 128, 16);
    }
    // This mode does not end through the step's result; kScreenBusy carries its state instead.
    return false;
}

} // namespace

// The announcement screen's set-up for the current announcement mode.
GAME_FUNC(ovl_b, 8011FB4C, 0x464) {
    // The words are cleared before the mode is examined, so a case writes only what differs from
    // zero. Mode 1, for example, needs nothing but its style.
    const Frame fr = open_frame(rdram, ctx);
    put32(rdram, kPageFlag, 0);
    put32(rdram, kStateFrames, 0);
    put32(rdram, kOptionWord, 0);
    put32(rdram, kScreenBusy, 0);
    put32(rdram, kBandOverlay, 0);
    put32(rdram, kMusicWord, 0);
    put32(rdram, kSlotCode, 0);
    put32(rdram, kScreenText, 0);
    const int32_t mode = s32(rdram, kAnnounceMode);
    const uint32_t n = u32(rdram, kNextState);
    Style style = kStyleA;
    switch (mode) {
    case 0:
        put32(rdram, kMusicWord, 17);
        if (s32(rdram, kCostumeChoice) >= 0) {
            // The routine's address is known only at run time, so it has to be looked up before
            // the call.
            const uint32_t routine = u32(rdram, kFarWork) - kFarAnnounce;
            LOOKUP_FUNC(routine)(rdram, ctx);
        } else {
            start_view(rdram, ctx, 2, 36);
        }
        put32(rdram, kBandOverlay, 511);
        break;
    case 1: style = kStyleB; break;
    case 2:
        if (n == 2) {
            start_view(rdram, ctx, 2, 36);
            put32(rdram, kMusicWord, 0);
        } else {
            const uint32_t h = u16(rdram, kTableCounts + (n == 0 ? 0 : 2));
            // Four and five rows have views of their own. For five, the partner flag starts at 0
            // together with view 14, the pair that func_801201B4 later alternates with flag 1 and
            // view 18.
            if (h == 4) {
                start_view(rdram, ctx, 36, 19);
            } else if (h == 5) {
                put32(rdram, kPartnerFlag, 0);
                start_view(rdram, ctx, 36, 14);
            } else {
                start_view(rdram, ctx, 2, 36);
            }
            put32(rdram, kMusicWord, 17);
        }
        put32(rdram, kBandOverlay, 511);
        break;
    case 3:
    case 4:
        // The choice is a signed byte and is sign-extended, so a negative one reaches the routine
        // as a negative number.
        args(ctx, uint32_t(int32_t(s8(rdram, kRecordChoice))), kScreenRecord);
        GAME_CALL(800F9564);
        put32(rdram, kMusicWord, 30);
        // Starts from the negative level; mode 3's step then asks for 128 every frame.
        colour(rdram, ctx, -128, 16);
        start_view(rdram, ctx, 2, mode == 3 ? 4 : 13);
        break;
    case 5: {
        const uint32_t c = record_class(rdram, n);
        // Classes outside these four get 0, which also tells mode_five to show the record list.
        const uint32_t text = c == 0x50 ? 62712 : c == 0x30 ? 62713 : c == 0x80 ? 62710 : c == 0x90 ? 62714 : 0;
        if (text != 0) {
            put32(rdram, kScreenText, text);
            style = kStyleC;
        } else {
            put32(rdram, kMusicWord, 30);
        }
        // Both kinds of class use the same view; only the text, style and start of the music
        // differ.
        start_view(rdram, ctx, 2, 4);
        args(ctx, 0, 0);
        GAME_CALL(800F04D8);
        break;
    }
    case 6:
        for (const SixEntry& e : kModeSix) {
            // An n that matches no row leaves the slot code and kScreenText at the zeros set
            // above.
            if (int32_t(n) != e.n) continue;
            put32(rdram, kScreenEntries, e.text);
            put32(rdram, kSlotCode, e.code);
            if (e.number != 0) put32(rdram, kScreenText, e.number);
        }
        start_view(rdram, ctx, 2, 37);
        put32(rdram, kMusicWord, 17);
        put32(rdram, kBandOverlay, 511);
        break;
    case 7:
    case 8:
        colour(rdram, ctx, -128, 16);
        start_view(rdram, ctx, 2, 13);
        break;
    case 9:
        put32(rdram, kBandOverlay, 255);
        args(ctx, 0, 0);
        GAME_CALL(800F04D8);
        GAME_CALL(8011F280);
        // mode_nine needs a value above 0 here to run its second part and to accept a press.
        put32(rdram, kScreenBusy, 1);
        style = kStyleC;
        break;
    default: style = kStyleB; break;
    }
    // Every case comes through here, with style A unless it chose another.
    set_up_style(rdram, ctx, style);
    GAME_CALL(800EB9C4);
    GAME_CALL(800E6E18);
    close_frame(rdram, ctx, fr);
}

// One frame of the announcement screen: v0 = 1 once it has finished.
GAME_FUNC(ovl_b, 80120614, 0x938) {
    const Frame fr = open_frame(rdram, ctx);
    const int32_t mode = s32(rdram, kAnnounceMode);
    // Read once for the timed modes; mode_nine reads the counter again because it also writes it.
    const int32_t t = s32(rdram, kStateFrames);
    bool done = false;
    switch (mode) {
    case 0:
    case 6:
        // Mode 6 passes its table's number as display bits, while for mode 0 the set-up left the
        // word at 0. Both stay up until a button is pressed.
        args(ctx, u32(rdram, kScreenText), mode == 6 ? 1 : 0);
        GAME_CALL(80120474);
        done = pressed_any(rdram);
        break;
    case 2:
        // `done` stays false, so the table screen never reports an end by itself.
        figure_mode(rdram, -9);
        GAME_CALL(801201B4);
        break;
    case 3: done = mode_three(rdram, ctx, t); break;
    case 4: done = mode_four(rdram, ctx, t); break;
    case 5: done = mode_five(rdram, ctx, t); break;
    case 7:
    case 8:
        if (t <= 240) {
            if (mode == 7) {
                draw(rdram, ctx, 62916, 240, 120, 0x8030, 0x1C02);
            } else {
                // Mode 8 fetches the string first and reveals it line by line from frame 0, line i
                // at frame 16 i; mode 7 draws its text whole.
                const uint32_t text = call_of(rdram, ctx, func_800E9EE8, 0x800E9EE8, 62698);
                draw_text_lines(rdram, ctx, text, t, 24, 0x8031, 0xC02);
            }
        }
        done = t >= 256;
        break;
    case 9: done = mode_nine(rdram, ctx); break;
    default: done = true; break; // 1 and above 9
    }
    // Set after the last drawing call, since the routines called above return their own results in
    // v0.
    ctx->r2 = done ? 1 : 0;
    close_frame(rdram, ctx, fr);
}

// a0 = display bits, a1 = flag: the participants of the figure screen.
GAME_FUNC(ovl_b, 80120474, 0x1A0) {
    // Taken before anything is called, because the calls reuse the argument registers.
    const uint32_t b = U32(ctx->r4), flag = U32(ctx->r5);
    const Frame fr = open_frame(rdram, ctx);
    put32(rdram, fr.scratch(0), b);
    // The flag adds bit 0x400 to the title's flags.
    draw(rdram, ctx, 62916, 240, 20, flag != 0 ? 0x8430 : 0x8030, 0x802);
    figure_mode(rdram, -8);
    put32(rdram, kModelWords, participant(rdram, 0));
    put32(rdram, kMotionWords, 8039);
    // The companion supplies the two low bits, so b should leave them clear, as 0x1800 does.
    put32(rdram, kDisplayWords, b | (companion(rdram, 0) & 3));
    // func_80009A7C turns the participant and companion into the name's text, which comes back in
    // v0 and is drawn at once.
    auto name = [&](uint32_t k, uint32_t y) {
        args(ctx, participant(rdram, k), companion(rdram, k));
        GAME_CALL(80009A7C);
        draw(rdram, ctx, v0(ctx), 240, y, 0x8030, 0x802);
    };
    // Bit 0x20 of the game state brings in the second participant. The two names stand at 170 and
    // 194, and a single one halfway between, at 182; the start places change with them, 26 and 27
    // against 25.
    if (game_state(rdram) & 0x20) {
        put32(rdram, kModelWords + 4, participant(rdram, 1));
        put32(rdram, kStartPlaces, 26);
        put32(rdram, kStartPlaces + 4, 27);
        put32(rdram, kMotionWords + 4, 8040);
        put32(rdram, kDisplayWords + 4, b | (companion(rdram, 1) & 3));
        name(0, 170);
        name(1, 194);
    } else {
        name(0, 182);
        put32(rdram, kStartPlaces, 25);
    }
    close_frame(rdram, ctx, fr);
}

// The table screen of mode 2: a row of participants per table row, with
// figures for the first rows.
GAME_FUNC(ovl_b, 801201B4, 0x2C0) {
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t n = u32(rdram, kNextState);
    const int32_t t = s32(rdram, kStateFrames);
    if (n == 2) {
        draw(rdram, ctx, 61829, 240, 120, 0x8030, 0xC02);
        return close_frame(rdram, ctx, fr);
    }
    // Holds the fade level at -255 for the first eight frames, 0 to 7.
    if (t < 8) put32(rdram, kFadeLevel, uint32_t(-255));
    const uint32_t x = n == 0 ? 1 : 0;
    draw(rdram, ctx, 61828, 248, 20, 0x8030, 2);
    draw(rdram, ctx, 61688 - x, 180, 20, 0x8030, 0x102);
    draw(rdram, ctx, 61690, 180, 20, 0x8030, 2);
    const uint32_t rows = n == 0 ? 0x800A4184 : 0x800A41C0;
    const uint32_t h = u16(rdram, kTableCounts + (n == 0 ? 2 : 0));
    // The byte picked by the row count is the offset of that count's layout. A layout has three
    // bytes per row: signed x and y offsets from (240, 170), then the figure's start place.
    const uint32_t places = 0x8012B25C + u8(rdram, 0x8012B253 + h);
    if (h == 5) {
        // Called with -1 for both arguments, start_view is used for its result: at 0 the partner
        // flag flips and the matching view starts, 14 for flag 0 and 18 for flag 1.
        start_view(rdram, ctx, uint32_t(-1), uint32_t(-1));
        if (v0(ctx) == 0) {
            const int32_t p = partner_flag(rdram) == 0 ? 1 : 0;
            put32(rdram, kPartnerFlag, uint32_t(p));
            start_view(rdram, ctx, 36, p == 0 ? 14 : 18);
        }
    }
    for (uint32_t i = 0; i < h; ++i) {
        const uint32_t row = rows + 12 * i, pos = places + 3 * i;
        // A table row takes 12 bytes, of which the halfword at +0 and the byte at +2 are used.
        const uint32_t who = u16(rdram, row), value = u8(rdram, row + 2);
        const int32_t dx = s8(rdram, pos), dy = s8(rdram, pos + 1);
        args(ctx, who, value);
        GAME_CALL(80009A7C);
        // The style follows the side: 0x802 on the centre line, 0x102 to its left and 2 to its
        // right.
        draw(rdram, ctx, v0(ctx), uint32_t(240 + dx), uint32_t(170 + dy), 0x30, dx == 0 ? 0x802 : dx < 0 ? 0x102 : 2);
        // Names are drawn from the first frame, but the figures join two frames apart: row 3 from
        // frame 6.
        if (t < int32_t(2 * i)) continue;
        int32_t f = int32_t(i);
        // There are four figure places, so with five rows, rows 0 and 4 share place 0: row 0 has
        // it while the partner flag is 0, row 4 otherwise. Rows 1 to 3 keep their own, and -1
        // means a name without a figure.
        if (h >= 5) {
            const bool partner = partner_flag(rdram) != 0;
            if (i >= 1 && i <= 3) {
                f = int32_t(i);
            } else if (i == 0 && !partner) {
                f = 0;
            } else if (i >= 4 && partner) {
                f = 0;
            } else {
                f = -1;
            }
        }
        if (f < 0 || f > 3) continue;
        const uint32_t fi = uint32_t(f);
        put32(rdram, kModelWords + 4 * fi, who);
        put32(rdram, kDisplayWords + 4 * fi, value);
        // Neighbouring rows alternate between motions 8039 and 8040.
        put32(rdram, kMotionWords + 4 * fi, 8039 + (i & 1));
        put32(rdram, kStartPlaces + 4 * fi, u8(rdram, pos + 2));
    }
    close_frame(rdram, ctx, fr);
}

// a0 = offset o: the list part of mode 5, the records of one class in
// their groups, revealed row by row.
GAME_FUNC(ovl_b, 8011FFB0, 0x204) {
    const int32_t o = int32_t(U32(ctx->r4));
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t n = u32(rdram, kNextState);
    // Class word of the k-th record counted from the chosen one.
    auto word = [&](uint32_t k) { return u32(rdram, kClassWords + 4 * (n + k)); };
    draw(rdram, ctx, 61921 + ((word(0) >> 4) & 0xF), 360, 24, 0x18030, 0x122);
    draw(rdram, ctx, 61935, 360, 24, 0x18030, 0x22);
    // The headings stand alone for 26 frames before the first row appears.
    if (o >= 26) {
        // y is the drawing position and r the height used so far; both grow by the same amounts,
        // so y is always 80 + r.
        int32_t y = 80, r = 0;
        for (uint32_t k = 0;; ++k) {
            const uint32_t w = word(k), flags = 0x30 + 0x10000 * k;
            // The low four bits are the group. A change from the record before adds a gap of 4 and
            // draws the group's heading; for k = 0 the comparison is with the record before n.
            if ((w & 0xF) != (u32(rdram, kClassWords + 4 * (n + k) - 4) & 0xF)) {
                y += 4;
                r += 4;
                draw(rdram, ctx, 63049 + (w & 0xF), 120, uint32_t(y), flags, 0x122);
            }
            draw(rdram, ctx, 63062 + ((w >> 8) & 0xF), 180, uint32_t(y), flags, 0x122);
            const uint32_t five = (w >> 20) & 0x1F;
            draw(rdram, ctx, 63072 + five, 240, uint32_t(y), flags, 0x122);
            // When bits 20-24 are zero, the text comes from the two bits 18-19 instead.
            const uint32_t text = five != 0 ? call_of(rdram, ctx, func_800E9EE8, 0x800E9EE8, 63093 + five)
                                            : call_of(rdram, ctx, func_800F6ADC, 0x800F6ADC, (w >> 18) & 3);
            draw(rdram, ctx, text, 240, uint32_t(y), flags, 0x22);
            y += 20;
            r += 20;
            // Ends at the last record of the class or at the row the clock has reached. With a
            // heading on the first row r is 24, so the second row needs o - 26 >= 12, that is o =
            // 38; a further row without a heading follows 10 frames later.
            if ((word(k + 1) & 0xF0) != (w & 0xF0) || o - 26 < r / 2) break;
        }
    }
    close_frame(rdram, ctx, fr);
}
