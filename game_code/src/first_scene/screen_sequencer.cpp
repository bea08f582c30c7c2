// First front-end scene (ovl_b): the screen sequencer. One 28-byte row of
// the screen table per screen: its duration on a clock of half-frames, its
// fade-out, colour, music and flash settings, an action run every frame,
// the panel set on screen and what the four figures show. Also the panel
// nodes' one-time set-up and the caption rows after the table's end.
#include <cstdio>

#include "first_scene_access.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
namespace screen_frame = game_code::ovl_b_frames::screen_entry;

GAME_DECL(80001800);
GAME_DECL(8000186C);
GAME_DECL(800018D4);
GAME_DECL(80015D14);
GAME_DECL(80015DC0);
GAME_DECL(800164FC);
GAME_DECL(8001D5A4);
GAME_DECL(8001E5E4);
GAME_DECL(8001E6E8);
GAME_DECL(8001F6AC);
GAME_DECL(80031C90);
GAME_DECL(80032050);
GAME_DECL(80032220);
GAME_DECL(800EB9C4);
GAME_DECL(800EF588);
GAME_DECL(800F0430);
GAME_DECL(800F0C80);
GAME_DECL(800F3800);
GAME_DECL(800FC94C);
GAME_DECL(80119B28);
GAME_DECL(80119C80);
GAME_DECL(80119F14);
GAME_DECL(8011A098);
GAME_DECL(8011A5AC);
GAME_DECL(8011A794);
GAME_DECL(8011A904);
GAME_DECL(8011A914);

namespace {

constexpr uint32_t kLightingWord = 0x80118AA8;
constexpr uint32_t kLightingLevel = 0x80108900;
constexpr uint32_t kPageChanged = 0x80118AC4;
constexpr uint32_t kWaitWord = 0x801190E8;
constexpr uint32_t kPanelNodeList = 0x801267E0, kPanelNodeWord = 0x801267D0;
// Tested in the second word of an 8-byte setting record, the word at offset 4.
constexpr uint32_t kMusicBit = 0x8000;
// The bit pattern of the float 1.0, passed as a raw word because stack_words writes integers.
constexpr uint32_t kOne = 0x3F800000;

uint32_t row_flags(const uint8_t* rdram) { return u16(rdram, current_row(rdram) + row::kFlags); }
// Gives the address of the current setting record, not an index. The set-up body stores it as
// kSettings plus 8 times the row's setting number.
uint32_t setting(const uint8_t* rdram) { return u32(rdram, kSetting); }
// A panel set is 32 bytes: four descriptor words, four threshold halfwords from 0x10, a palette
// resource number at 0x18 and a frame limit at 0x1A.
uint32_t panel_set_at(int32_t p) { return kPanelSets + 32 * uint32_t(p); }

// Fade-out length of types 1-8.
constexpr int32_t kFadeLengths[8] = {16, 16, 32, 32, 64, 64, 8, 8};

// The sound-control call of the sequencer step.
void sound_control(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t a0, a1;
    // With entry flag 4 set, the row decides: flag 0x40, which also makes the screen's end set the
    // exit code, gives the pair 0 and 90. Without the entry flag, kSoundMode decides, and rows
    // with action code 0 or 1 write that word.
    if (u32(rdram, kEntryFlags) & 4) {
        if (row_flags(rdram) & 0x40) {
            a0 = 0;
            a1 = 90;
        } else {
            a0 = 8;
            a1 = 1;
        }
    } else {
        const int32_t m = s32(rdram, kSoundMode);
        a0 = (m == 1 || m == -1) ? 7 : 0;
        a1 = 1;
    }
    args(ctx, a0, a1, 80);
    GAME_CALL(800164FC);
}

// Steps 5-7 of the sequencer step: clock and fades, sound control, the
// panel set's palette and the panel-set step.
void panel_set_step(uint8_t* rdram, zarnet_context* ctx) {
    // This must come first. It runs the row's action, which sets kPanelFrame from the elapsed
    // frames for codes up to 128, and that frame is read further down.
    GAME_CALL(8011A098);
    sound_control(rdram, ctx);
    const uint32_t set = panel_set_at(s32(rdram, kPanelSet));
    const uint32_t r = u16(rdram, set + 0x18);
    // Palette 0 stands for a set that names no resource, so the previous set's palette does not
    // stay in the shared word.
    uint32_t palette = 0;
    if (r != 0) {
        args(ctx, r, 0);
        GAME_CALL(800F0C80);
        palette = v0(ctx);
    }
    put32(rdram, kSharedPalette, palette);
    int32_t f = s32(rdram, kPanelFrame);
    if (f < 0) f = 0;
    // A limit of 0 means no limit. Otherwise the frame stops there: with a limit of 40, frame 55
    // is passed on as 40 and written back as 40.
    const int32_t limit = u16(rdram, set + 0x1A);
    if (limit != 0 && f >= limit) f = limit;
    args(ctx, uint32_t(f));
    GAME_CALL(80119F14);
    put32(rdram, kPanelFrame, uint32_t(f));
    put32(rdram, kPanelSetStepped, u32(rdram, kPanelSet));
}

// The screen music switch of the screen's setting.
void screen_music(uint8_t* rdram, zarnet_context* ctx, bool wanted) {
    GAME_CALL(8001E6E8);
    // The low 16 bits of the answer give the present state, so the switch is called only when the
    // state has to change.
    const bool on = (v0(ctx) & 0xFFFF) != 0;
    if (wanted && !on) {
        args(ctx, 1);
        GAME_CALL(8001E5E4);
    } else if (!wanted && on) {
        args(ctx, 0);
        GAME_CALL(8001E5E4);
    }
}

} // namespace

// a0 = front-end state number: one step of the screen sequence.
GAME_FUNC(ovl_b, 8011AB64, 0x1F4) {
    const Frame fr = open_frame(rdram, ctx);
    // The state number is kept in the frame because the calls below reuse r4, and it is needed
    // again at the end of the step.
    put32(rdram, fr.scratch(0), U32(ctx->r4));
    const uint32_t requested = u32(rdram, kRequested);
    // kEntered lags behind kRequested. When the clock step raises kRequested at a screen's end,
    // the new row is entered here on the following step.
    if (u32(rdram, kEntered) != requested) {
        put32(rdram, kEntered, requested);
        put32(rdram, kPreloaded, requested);
        args(ctx, requested);
        GAME_CALL(8011A794);
    } else if (const int32_t m = s32(rdram, kMusicState); m == 1 || m == -1) {
        // The variant is stored as a word, and offset 2 is its low halfword in big-endian memory.
        args(ctx, uint32_t(int32_t(s16(rdram, kMusicVariant + 2))));
        GAME_CALL(8001D5A4);
        args(ctx, 1);
        GAME_CALL(8001E5E4);
        put32(rdram, kMusicState, uint32_t(2 * s32(rdram, kMusicState)));
    }
    // The next row is announced: its slot words go to the figures.
    if (u32(rdram, kPreloaded) != u32(rdram, kRequested)) {
        const uint32_t row = row_at(s32(rdram, kPreloaded));
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t c = u32(rdram, row + row::kSlots + 4 * k);
            put32(rdram, figure_slot(k), c);
            // A slot word with its top bit set also resets the word at 0x14 of the figure's slot.
            if (int32_t(c) < 0) put32(rdram, figure_slot(k) + 0x14, 0xFFFF0000);
        }
    }
    put32(rdram, kFigureMode, uint32_t(-6));
    // For a nonzero state the clock step is skipped along with the panels, so this routine does
    // not move the screen forward.
    if (u32(rdram, fr.scratch(0)) == 0) panel_set_step(rdram, ctx);
    close_frame(rdram, ctx, fr);
}

// a0 = frame number: the panel-set step of the sequencer as a routine of
// its own (nothing calls it).
GAME_FUNC(ovl_b, 8011A508, 0xA4) {
    const Frame fr = open_frame(rdram, ctx);
    panel_set_step(rdram, ctx);
    close_frame(rdram, ctx, fr);
}

// a0 = screen number n: enters row n and continues in the screen set-up.
GAME_FUNC(ovl_b, 8011A794, 0x170) {
    const int32_t n = int32_t(U32(ctx->r4));
    // This frame stays open through the tail calls and is popped at the end of func_8011A914, so
    // both routines must agree on its layout and the stack pointer must not move in between.
    const uint32_t at = push_frame(ctx, screen_frame::kSize);
    put32(rdram, at + screen_frame::kS0, U32(ctx->r16));
    put32(rdram, at + screen_frame::kRa, U32(ctx->r31));
    // s0 carries the screen number to func_8011A914, which passes it to func_8011A5AC.
    ctx->r16 = S32(n);
    const uint32_t r = row_at(n);
    put32(rdram, kThresholdWord, 0);
    put32(rdram, kRequested, uint32_t(n));
    put32(rdram, kCurrentRow, r);
    // Cleared for each new screen so that actions 72 and 74 can fire once more.
    put32(rdram, kOneShot, 0);
    put32(rdram, kScreenFrames, 0);
    // The new screen starts at the old one's scheduled end, not at the present clock, so a late
    // step does not add up over the sequence.
    put32(rdram, kStartTime, u32(rdram, kEndTime));
    // Durations are in frames and the clock in half-frames: a duration of 100 puts the end 200
    // after the start. A duration of 0 makes a screen the clock does not end.
    put32(rdram, kEndTime, u32(rdram, kEndTime) + 2 * u16(rdram, r + row::kDuration));
    put32(rdram, kPanelSet, uint32_t(int32_t(s16(rdram, r + row::kPanelSet))));
    const uint32_t flags = u16(rdram, r + row::kFlags);
    // Flag 0x10 skips this reset, so the panel nodes enter the screen as the previous one left
    // them.
    if ((flags & 0x10) == 0) {
        for (uint32_t k = 0; k < 4; ++k) {
            put16(rdram, panel_node(k) + node::kMode, 0);
            put16(rdram, panel_node(k) + node::kAlpha, 0);
            put16(rdram, panel_node(k) + node::kScale, 256);
        }
    }
    // Bits 8 and 9 choose the flash. The three nonzero values set level and inset here; zero
    // leaves through func_8011A904, which clears both.
    switch (flags & 0x300) {
    case 0x100:
        put32(rdram, kFlashLevel, 160);
        put32(rdram, kFlashInset, 0);
        break;
    case 0x200:
        put32(rdram, kFlashLevel, 160);
        put32(rdram, kFlashInset, uint32_t(-8));
        break;
    case 0x300:
        put32(rdram, kFlashLevel, 64);
        put32(rdram, kFlashInset, uint32_t(-16));
        break;
    default:
        GAME_TAIL_CALL(8011A904);
    }
    GAME_TAIL_CALL(8011A914);
}

// The screen set-up with the flash off; the frame and s0 (the screen
// number) of func_8011A794.
GAME_FUNC(ovl_b, 8011A904, 0x10) {
    put32(rdram, kFlashInset, 0);
    put32(rdram, kFlashLevel, 0);
    GAME_TAIL_CALL(8011A914);
}

// The screen set-up body: band overlay, setting, page style, music,
// lighting, figure slots, view and the parameter resets; returns for
// func_8011A794.
GAME_FUNC(ovl_b, 8011A914, 0x1F4) {
    // Still the frame pushed by func_8011A794; the saved s0 and return address are taken from it
    // at the end.
    const uint32_t sp0 = sp(ctx);
    const uint32_t r = current_row(rdram);
    const uint32_t flags = u16(rdram, r + row::kFlags);
    put32(rdram, kBandOverlay, (flags & 0x800) ? 767 : 0);
    const uint32_t e = kSettings + 8 * uint32_t(int32_t(s16(rdram, r + row::kSetting)));
    // Read before the store below, because func_800EB9C4 is given the old setting's address even
    // when the setting has not changed.
    const uint32_t previous = setting(rdram);
    if (previous != e) put32(rdram, kSetting, e);
    args(ctx, previous);
    GAME_CALL(800EB9C4);
    put32(rdram, kCleared1, 0);
    const int32_t style = s16(rdram, e + 2);
    if (style != s32(rdram, kPageStyle)) {
        put32(rdram, kPageStyle, uint32_t(style));
        put32(rdram, kPageChanged, 0);
    }
    put32(rdram, kCleared0, 0);

    const bool music = (u32(rdram, e + 4) & kMusicBit) != 0;
    // A state below 1 means no start is pending or done. Sound that is on is switched off first,
    // then state 1 asks the sequencer step to start the variant. At 1 or above, consecutive music
    // screens keep playing without a new start.
    if (music && s32(rdram, kMusicState) < 1) {
        GAME_CALL(8001E6E8);
        if (v0(ctx) != 0) {
            args(ctx, 0);
            GAME_CALL(8001E5E4);
        }
        put32(rdram, kMusicState, 1);
        put32(rdram, kOptionWord, 0);
        GAME_CALL(80032050);
        // The remainder gives the variant number; a result of 7, for example, becomes 3.
        put32(rdram, kMusicVariant, uint32_t(int32_t(v0(ctx)) % 4));
    } else {
        screen_music(rdram, ctx, music);
    }

    put32(rdram, kLightingWord, 256);
    put32(rdram, kLightingLevel, 33);
    // Flag 0x80 leaves the lighting as it is at entry. Otherwise the row's colour is applied at
    // once in its alternate form.
    if ((flags & 0x80) == 0) {
        args(ctx, uint32_t(-1));
        GAME_CALL(800EF588);
        args(ctx, uint32_t(-1));
        GAME_CALL(80119B28);
    }
    put32(rdram, kWaitWord, 0);
    put32(rdram, kWaitForLoads, (flags >> 5) & 1);
    args(ctx, U32(ctx->r16));
    GAME_CALL(8011A5AC);
    args(ctx, 1);
    GAME_CALL(80015D14);
    const uint32_t view = u16(rdram, current_row(rdram) + row::kView);
    // View 0 means the row asks for no change of view.
    if (view != 0) {
        args(ctx, 0, view);
        GAME_CALL(800F3800);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, 11, k, 0);
        GAME_CALL(8001F6AC);
    }
    ctx->r16 = S32(u32(rdram, sp0 + screen_frame::kS0));
    ctx->r31 = S32(u32(rdram, sp0 + screen_frame::kRa));
    pop_frame(ctx, screen_frame::kSize);
}

// a0 = the panel set: the screen clock, the fade decay and fade-out ramp,
// the end of the screen and the announce of the next one.
GAME_FUNC(ovl_b, 8011A098, 0x2D4) {
    const Frame fr = open_frame(rdram, ctx);
    // The row's action runs before the clock moves, so it sees the same time as the end tests
    // below.
    args(ctx, panel_set_at(s32(rdram, kPanelSet)));
    GAME_CALL(80119C80);

    int32_t c = s32(rdram, kSequencerFade);
    if (c != 0) {
        const int32_t step = s32(rdram, kFadeStep);
        // The fade moves towards 0 from either side. The sign before the step shows whether it
        // crossed: 20 with step 8 goes 12, 4, then -4, which becomes 0.
        c = c < 0 ? c + step : c - step;
        const bool passed = (s32(rdram, kSequencerFade) < 0) ? c >= 0 : c <= 0;
        if (passed) {
            c = 0;
            // The visible level is cleared here because the write near the end is skipped when c
            // is 0. Once an exit code is set, this routine no longer touches the level.
            if (s32(rdram, kExitCode) == 0) put32(rdram, kFadeLevel, 0);
        }
        put32(rdram, kSequencerFade, uint32_t(c));
    }
    const uint32_t r = current_row(rdram);
    const int32_t clock = s32(rdram, kClock), end = s32(rdram, kEndTime), rate = s32(rdram, kClockRate);
    // A duration of 0 skips the fade-out, the end test and the announcement, so the screen stays
    // until something else changes kRequested.
    if (u16(rdram, r + row::kDuration) != 0) {
        const uint32_t type = u16(rdram, r + row::kFlags) & 0xF;
        // Type 10 holds the fade at 255 for the whole screen. Step 32 then lets it run out in 8
        // steps once a following screen has no fade of its own.
        if (type == 0xA) {
            c = 255;
            put32(rdram, kSequencerFade, 255);
            put32(rdram, kFadeStep, 32);
        } else if (type >= 1 && type <= 8) {
            const int32_t length = kFadeLengths[type - 1];
            if (end - length < clock) {
                // The level grows from 0 at the start of the ramp to 256 at the end. Type 3 has
                // length 32: with the end at 200 and the clock at 184, (184 - 168) * 256 / 32 is
                // 128, negated to -128 because odd types use the negative side.
                c = (clock - (end - length)) * 256 / length;
                if (type & 1) c = -c;
                put32(rdram, kSequencerFade, uint32_t(c));
                // The following screen fades back at the matching pace: length 32 gives a step of
                // 8, so 256 is used up in 32 steps.
                put32(rdram, kFadeStep, uint32_t(256 / length));
            }
        }
        if (clock >= end) {
            // Flag 0x40 makes this the last screen: the exit code is set and kRequested stays, so
            // no further row is entered.
            if (u16(rdram, r + row::kFlags) & 0x40) put32(rdram, kExitCode, 0xFFFFFFFF);
            else put32(rdram, kRequested, u32(rdram, kRequested) + 1);
        }
        // This looks one step ahead. With the end at 200 and a rate of 2, clock 198 announces the
        // next row, clock 200 requests it, and the step after that enters it.
        if (clock + rate >= end) put32(rdram, kPreloaded, u32(rdram, kRequested) + 1);
    }
    if (c != 0 && s32(rdram, kExitCode) == 0) put32(rdram, kFadeLevel, uint32_t(c));
    // Stored last, so the tests above and the row's action have all used the time before the
    // advance.
    put32(rdram, kClock, uint32_t(clock + rate));
    put32(rdram, kScreenFrames, u32(rdram, kScreenFrames) + 1);
    close_frame(rdram, ctx, fr);
}

// The current row's action, after the figures' lighting by page style.
GAME_FUNC(ovl_b, 80119C80, 0x26C) {
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t r = current_row(rdram);
    const int32_t e = elapsed_frames(rdram);
    const int32_t style = s16(rdram, setting(rdram) + 2);
    // These values hold for page styles other than 3 and 8, which replace all three.
    int32_t x = 1000, z = 0, level = 128;
    if (style == 3) {
        x = 500;
        z = -500;
        level = 96;
    } else if (style == 8) {
        x = -100;
        z = 1000;
        level = 64;
    }
    args(ctx, uint32_t(-1), 0, uint32_t(x), uint32_t(z));
    stack_words(rdram, ctx, {255, uint32_t(level)});
    GAME_CALL(800FC94C);

    const uint32_t code = u8(rdram, r + row::kAction), param = u8(rdram, r + row::kParam);
    // Codes above 128, the caption codes among them, leave kPanelFrame at the clamped value from
    // the previous step.
    if (code <= 128) put32(rdram, kPanelFrame, uint32_t(e));
    int32_t sign = -1;
    switch (code) {
    case 0:
    case 1:
        // The code itself is the sound mode: sound_control turns mode 1 into argument 7 and mode 0
        // into argument 0.
        put32(rdram, kSoundMode, code);
        put32(rdram, kActionStart, u32(rdram, kStartTime));
        break;
    case 10:
        if (e > 9 && param == 2) {
            args(ctx, 0, u16(rdram, r + row::kView));
            LOOKUP_FUNC(0x800F3594)(rdram, ctx);
        }
        break;
    case 69: {
        const int32_t band = s32(rdram, kBandOverlay);
        // The band drops by 16 a step and goes straight to 0 once it would fall below 512. From
        // 767 it reaches 527 after 15 steps, and the 16th clears it.
        if (band != 0) put32(rdram, kBandOverlay, uint32_t(band - 16 < 512 ? 0 : band - 16));
        break;
    }
    case 72:
        // A sign that is not negative makes the colour call below pass the table's plain triple.
        sign = 2;
        // This is the same look-ahead as in the clock step, so the call comes on the last step
        // before the end. kOneShot guards against a repeat when several steps meet the test.
        if (param == 0 && s32(rdram, kClock) + s32(rdram, kClockRate) >= s32(rdram, kEndTime) &&
            u32(rdram, kOneShot) == 0) {
            args(ctx, 12);
            GAME_CALL(800EF588);
            args(ctx, uint32_t(-255), uint32_t(-255), uint32_t(-255), 2);
            GAME_CALL(800F0430);
            put32(rdram, kOneShot, 1);
        }
        break;
    case 74:
        if (e > 0 && u32(rdram, kOneShot) == 0) {
            args(ctx, 1040);
            GAME_CALL(80015DC0);
            put32(rdram, kOneShot, 1);
        }
        break;
    default:
        break;
    }
    args(ctx, uint32_t(sign));
    GAME_CALL(80119B28);
    close_frame(rdram, ctx, fr);
}

// a0 = sign: the ambient colour of the row's colour nibble; a negative sign
// passes the alternate triple.
GAME_FUNC(ovl_b, 80119B28, 0x158) {
    struct Rgb {
        int32_t r, g, b;
    };
    static constexpr Rgb kColours[16] = {{128, 128, 128}, {128, 64, 64},   {64, 128, 64},   {32, 64, 128},
                                         {96, 32, 128},   {64, 128, 128},  {128, 96, 64},   {96, 32, 32},
                                         {96, 96, 192},   {96, 96, 96},    {128, 128, 128}, {128, 128, 128},
                                         {128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {0, 0, 0}};
    const uint32_t nibble = row_flags(rdram) >> 12;
    // Nibble 15 leaves the ambient colour alone, so the table's last entry is not used.
    if (nibble == 0xF) return;
    Rgb c = kColours[nibble];
    // For nibble 4, the triple 96, 32, 128 becomes 160, -32, -128.
    if (int32_t(U32(ctx->r4)) < 0) c = {256 - c.r, -c.g, -c.b};
    args(ctx, uint32_t(c.r), uint32_t(c.g), uint32_t(c.b));
    GAME_TAIL_CALL(800F0430);
}

// a0 = frame number f: the four panel nodes of the current panel set.
GAME_FUNC(ovl_b, 80119F14, 0x184) {
    const int32_t f = int32_t(U32(ctx->r4));
    const int32_t p = s32(rdram, kPanelSet);
    const uint32_t set = panel_set_at(p);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t n = panel_node(k);
        // The low two bits are rebuilt on each call, while the higher mode bits are kept for a
        // node that has a descriptor.
        const uint32_t mode = u16(rdram, n + node::kMode) & ~3u;
        put16(rdram, n + node::kMode, uint16_t(mode));
        const uint32_t d = u32(rdram, set + 4 * k);
        // An empty descriptor turns the node off by clearing the whole mode, and its other fields
        // keep their old values.
        if (d == 0) {
            put16(rdram, n + node::kMode, 0);
            continue;
        }
        put32(rdram, n + node::kDescriptor, d);
        // The low bits become 2 while kThresholdWord is below the panel's own threshold, and 1
        // from there on. Screen entry sets the word to 0, so a threshold of 0 gives 1 at once.
        const bool back = s32(rdram, kThresholdWord) < int32_t(u16(rdram, set + 0x10 + 2 * k));
        put16(rdram, n + node::kMode, uint16_t(mode + 1 + (back ? 1 : 0)));
        put16(rdram, n + node::kX, 0);
        // By default a panel moves by one unit a frame and its alpha equals the frame number; the
        // cases below override this for some sets.
        put16(rdram, n + node::kY, uint16_t(-f));
        put16(rdram, n + node::kAlpha, uint16_t(f));
        put16(rdram, n + node::kScale, 256);
        switch (p) {
        case 1: {
            int32_t alpha;
            if (f >= 60) {
                put32(rdram, kPastTitle, 1);
                // From frame 60 all panels with a descriptor show at 255. The ramp starts at 248
                // on frame 182 (1704 - 1456) and reaches 0 on frame 213.
                alpha = f >= 214 ? 0 : f >= 182 ? 1704 - 8 * f : 255;
            } else {
                // Before frame 60 only the first panel is visible.
                alpha = k == 0 ? 255 : 0;
            }
            put16(rdram, n + node::kAlpha, uint16_t(alpha));
            put16(rdram, n + node::kY, 0);
            break;
        }
        case 2:
        case 3:
        case 6:
            // These sets count in the node itself, one per call, so the count is not held by the
            // set's frame limit and goes on from its old value.
            put16(rdram, n + node::kFrame, uint16_t(u16(rdram, n + node::kFrame) + 1));
            break;
        case 7:
            // The node's frame follows f and stops at 46.
            put16(rdram, n + node::kFrame, uint16_t(f < 47 ? f : 46));
            break;
        default:
            break;
        }
    }
}

// a0, a1: the one-time set-up of the four panel nodes (a1 follows the last).
GAME_FUNC(ovl_b, 8011A370, 0x164) {
    namespace pf = game_code::ovl_b_frames::panel_setup;
    const uint32_t at = push_frame(ctx, pf::kSize);
    put32(rdram, at + pf::kRa, U32(ctx->r31));
    // Both arguments are saved because args overwrites r4 and r5 before the loop needs them as
    // links.
    put32(rdram, at + pf::kA0, U32(ctx->r4));
    put32(rdram, at + pf::kA1, U32(ctx->r5));
    // One matrix is built in the stack frame and used for all four nodes, so the frame must stay
    // open until the loop is done.
    const uint32_t matrix = at + pf::kMatrix;
    args(ctx, matrix, 0, 0, 0);
    stack_words(rdram, ctx, {kOne, 0, 0, 0});
    GAME_CALL(80031C90);
    put32(rdram, kSharedPalette, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t n = panel_node(k);
        put16(rdram, n + node::kMode, 0);
        put16(rdram, n + node::kAlpha, 0);
        put16(rdram, n + node::kFrame, 0);
        put16(rdram, n + node::kScale, 256);
        args(ctx, n, 0, 0, 0);
        stack_words(rdram, ctx, {0});
        GAME_CALL(80001800);
        put32(rdram, n + node::kWord0C, kPanelNodeWord);
        put32(rdram, n + node::kList, kPanelNodeList);
        args(ctx, n, 1);
        GAME_CALL(800018D4);
        args(ctx, n);
        GAME_CALL(8000186C);
        put32(rdram, n + node::kParent, u32(rdram, at + pf::kA0));
        // The nodes form a chain in index order, and the last one links to the caller's a1.
        put32(rdram, n + node::kNext, k < 3 ? panel_node(k + 1) : u32(rdram, at + pf::kA1));
        args(ctx, matrix, n + node::kMatrix, 64);
        GAME_CALL(80032220);
        putf(rdram, u32(rdram, n + node::kSlot) + node::kSlotDepth, 8192.0f);
    }
    put32(rdram, kPanelSetStepped, 0);
    put32(rdram, kPanelSet, 0);
    ctx->r31 = S32(u32(rdram, at + pf::kRa));
    pop_frame(ctx, pf::kSize);
}

// The caption texts of a caption row (action codes 0x81-0xA7), then the
// band overlay.
GAME_FUNC(ovl_b, 8011B4D0, 0xBC) {
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t r = current_row(rdram);
    const uint32_t c = u8(rdram, r + row::kAction);
    if (c >= 0x81 && c <= 0xA7) {
        // The fade is set back to -255 on each call in the first 60 frames, which outweighs the
        // decay in func_8011A098. After that the decay brings it to 0.
        if (elapsed_frames(rdram) < 60 && u32(rdram, r + row::kSlots) != 0) {
            put32(rdram, kSequencerFade, uint32_t(-255));
        }
        // The table is indexed by the raw action code, so the first caption code, 0x81, reads the
        // word at offset 0x204.
        const uint32_t items = u32(rdram, kCaptionLists + 4 * c);
        // Items end at text id 0, or where the section's data ends (at most
        // 256 items of a list elsewhere).
        const uint32_t limit = items < kDataEnd ? kDataEnd : items + 4 * 256;
        // An item is 4 bytes: a text id halfword, a byte that selects the style and a byte passed
        // on as an argument. A null list draws nothing, and the limit is checked before the id is
        // read.
        for (uint32_t it = items; it != 0 && it + 4 <= limit && u16(rdram, it) != 0; it += 4) {
            const uint32_t style = u8(rdram, it + 2) != 0 ? 0x30 : 0x8030;
            args(ctx, u16(rdram, it), 240, u8(rdram, it + 3), style);
            stack_words(rdram, ctx, {3074});
            LOOKUP_FUNC(0x800E9B68)(rdram, ctx);
        }
    }
    // This lies outside the caption test, so the band is set to 767 for rows without captions too.
    put32(rdram, kBandOverlay, 767);
    close_frame(rdram, ctx, fr);
}
