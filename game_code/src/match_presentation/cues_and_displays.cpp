// Display cues (the cue box and the posting routines with their scripts),
// the top and bottom banners, the count display with its script requests and
// event flags, and the clock display with its time triggers.
#include <algorithm>

#include "presentation.hpp"

using namespace game_code::presentation;

GAME_DECL(800EE7E8);
GAME_DECL(800EE774);
GAME_DECL(800EEF44);
GAME_DECL(800EEE7C);

namespace {

// Each of these two tables holds one guest pointer per cue, leading to a row indexed by step:
// signed halfwords for the values, bytes for the durations. The rows run in parallel, so an edit
// to one must keep the other in step.
constexpr uint32_t kValueRows = 0x80151F7C;
constexpr uint32_t kDurationRows = 0x80151FE8;
constexpr uint32_t kCue9Limits = 0x8015201C;
constexpr uint32_t kRoundCount = 0x8009FDC4;
constexpr uint32_t kCountScript = 0x801517F4;
constexpr uint32_t kLimitScript = 0x8015183C;
constexpr uint32_t kScriptTable = 0x80151BD4;

// Two values are markers and not pictures: the frame routine takes -1 as "go back to step 0" and 0
// as "end the cue".
int32_t cue_value(const uint8_t* rdram, int32_t cue, int32_t step) {
    return s16(rdram, u32(rdram, kValueRows + 4 * uint32_t(cue)) + 2 * uint32_t(step));
}
// The duration goes into kCueTimer, which is read back as a signed byte and counts only from 1 up.
// Durations of 1 to 127 therefore advance the cue, while 0 or 128 and above hold the step until
// another cue is posted or the cue is ended.
uint8_t cue_duration(const uint8_t* rdram, int32_t cue, int32_t step) {
    return u8(rdram, u32(rdram, kDurationRows + 4 * uint32_t(cue)) + uint32_t(step));
}
// The picture a value selects and the y it is drawn at.
void select_picture(uint8_t* rdram, int32_t value) {
    // The sum wraps to a signed byte before it is halved, so values 256 apart choose the same
    // picture. Value 168 gives 256, wraps to 0 and selects 0 at y 80; value 178 gives 266, wraps
    // to 10 and selects 5 at y 111.
    const int32_t selector = int8_t(uint8_t(value + 88)) / 2;
    put8(rdram, kCueSelector, uint8_t(selector));
    put16(rdram, kCueY, selector < 5 ? 80 : 111);
}

void end_cue(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(800EFBAC); }

} // namespace

// ---- cues ---------------------------------------------------------------------------

// a0 cue, a1 value (cue 9's count): the cue into the box, and for cue 9 the
// count's script.
GAME_FUNC(ovl_d, 800EF698, 0x19C) {
    int32_t cue = int32_t(U32(ctx->r4) & 0xFFFF);
    const int32_t v = int16_t(U32(ctx->r5));
    if (cue == 9) {
        put16(rdram, kLastCue9, uint16_t(v));
        if (v <= 0) {
            // The stored -1 equals no positive count, so the next one starts its script even if it
            // repeats the earlier value. Being nonzero, it also arms the opening script that the
            // clock display starts at 0:00.
            put16(rdram, kCue9Script, 0xFFFF);
        } else {
            // A positive count runs as cue 11, so kCueRunning holds 9 only for a count of zero or
            // less.
            cue = 11;
            // The script starts only when the count changes; posting the same count again restarts
            // the box alone.
            if (v != s16(rdram, kCue9Script)) {
                put16(rdram, kCue9Script, uint16_t(v));
                // The round count indexes a byte table of limits. With a limit of 4, count 3
                // starts the count script at offset 8, and count 4 starts the limit script at 0.
                const int32_t limit = s8(rdram, kCue9Limits + uint32_t(int32_t(s8(rdram, kRoundCount))));
                if (v < limit) {
                    start_script(rdram, kCountScript, 4 * (v - 1));
                } else {
                    start_script(rdram, kLimitScript, 0);
                }
                put16(rdram, kOpeningCounter, 0);
            }
        }
    }
    // This test comes after the cue 9 work, so the last count and its script are kept up to date
    // even when the layout shows no box.
    if (s16(rdram, kLayoutSwitch) == 0) {
        end_cue(rdram, ctx);
        return;
    }
    put8(rdram, kCueRunning, uint8_t(cue));
    put8(rdram, kCueStep, 0);
    select_picture(rdram, cue_value(rdram, cue, 0));
    put8(rdram, kCueTimer, cue_duration(rdram, cue, 0));
    // Clearing this word wakes the frame routine, which returns at once while the low byte is
    // negative and the box is fully out.
    put16(rdram, kCueIdle, 0);
}

// Ends the running cue; its rows are read again 120 frames later.
GAME_FUNC(ovl_d, 800EFBAC, 0x28) {
    // Without this return, repeated calls would keep setting the timer back to 120.
    if (u8(rdram, kCueRunning) == 0) return;
    put8(rdram, kCueRunning, 0);
    put8(rdram, kCueTimer, 120);
}

// a0 mode: unless 2, cue 9 again with the last value.
GAME_FUNC(ovl_d, 800EFBD4, 0x3C) {
    if ((U32(ctx->r4) & 0xFFFF) == 2) return;
    // The value equals the one stored for the script, so a positive count brings the box back
    // without starting its script again.
    post_cue(rdram, ctx, 9, s16(rdram, kLastCue9));
}

// The cue box, once per frame: steps, slide and picture.
GAME_FUNC(ovl_d, 800EF3BC, 0x2DC) {
    // The byte at +1 is the low half of the big-endian halfword, so the 0x0080 stored below reads
    // as -128 here. While this holds, nothing in the routine runs, the timer countdown included.
    if (s8(rdram, kCueIdle + 1) < 0 && s16(rdram, kCueSlide) <= 0) return;
    const int32_t cue = s8(rdram, kCueRunning);
    int32_t timer = s8(rdram, kCueTimer);
    if (timer >= 1) {
        put8(rdram, kCueTimer, uint8_t(--timer));
        if (timer == 0) {
            int32_t step = s8(rdram, kCueStep) + 1;
            // A row of 168, 178, -1 shows steps 0 and 1 in turn for as long as the cue runs.
            if (cue_value(rdram, cue, step) == -1) step = 0;
            put8(rdram, kCueStep, uint8_t(step));
            const int32_t value = cue_value(rdram, cue, step);
            if (value == 0) {
                // Ending the cue sets the timer itself, so no duration is loaded on this path.
                end_cue(rdram, ctx);
            } else {
                select_picture(rdram, value);
                put8(rdram, kCueTimer, cue_duration(rdram, cue, step));
            }
        }
    }
    set_hidden(rdram, kCueNode, replay_showing(rdram, ctx));
    int32_t p = s16(rdram, kCueSlide);
    // The running cue is read afresh because the step above may just have ended it; the slide out
    // then begins in the same frame.
    if (s8(rdram, kCueRunning) != 0) {
        // Each frame covers half the distance left: 0, 64, 96, 112, 120, 124, 126, 127, 128. The
        // last step needs its own case, since half of 1 is 0 in integer division and the box would
        // stop at 127.
        p = (128 - p < 2) ? 128 : p + (128 - p) / 2;
    } else if (p > 19) {
        // From 128 the box leaves in seven frames: 108, 88, 68, 48, 28, 8, then 0, where it goes
        // idle.
        p -= 20;
    } else {
        p = 0;
        put16(rdram, kCueIdle, 0x0080);
        // This must follow the set_hidden call above, which shows the node again whenever no
        // replay is on.
        hide(rdram, kCueNode);
    }
    put16(rdram, kCueSlide, uint16_t(p));
    const int32_t frame = s16(rdram, kCueFrame);
    // Three buffers are used in turn, so the one drawn into now was last drawn into three frames
    // ago. The index moves on before the null test, so one absent buffer does not block the other
    // two.
    const uint32_t buffer = u32(rdram, kCueBuffers + 4 * uint32_t(frame % 3));
    put16(rdram, kCueFrame, uint16_t((frame + 1) % 3));
    if (buffer == 0) {
        // A buffer the heap could not give: the box stays absent.
        put32(rdram, kCueNode + 0x10, 0);
        hide(rdram, kCueNode);
        return;
    }
    put32(rdram, kCueNode + 0x10, buffer);
    // The slide runs from x 480 at p 0 to x 352 at p 128.
    draw_picture(rdram, ctx, kCueNode, kCuePictures + 8 * uint32_t(s8(rdram, kCueSelector)), float(480 - p),
                 float(s16(rdram, kCueY)));
}

namespace {

// A fixed cue and, when no script runs and no replay shows, a script of the
// table (word `entry`) at `offset`.
void cue_with_script(uint8_t* rdram, zarnet_context* ctx, int32_t cue, uint32_t entry, int32_t offset) {
    // The cue is posted whatever happens next; a running script or a replay holds back only the
    // new script, which is dropped and not queued.
    post_cue(rdram, ctx, cue, 0);
    if (u32(rdram, kScript) != 0 || replay_showing(rdram, ctx)) return;
    start_script(rdram, u32(rdram, entry), offset);
}

// Gives the address of the table word, not the script; cue_with_script reads the script pointer
// from it.
uint32_t table_entry(int32_t k) { return kScriptTable + 4 * uint32_t(k); }

} // namespace

GAME_FUNC(ovl_d, 800EF834, 0x64) { cue_with_script(rdram, ctx, 8, table_entry(0), 0); }
GAME_FUNC(ovl_d, 800EF898, 0x64) { cue_with_script(rdram, ctx, 2, table_entry(1), 0); }
GAME_FUNC(ovl_d, 800EF8FC, 0x20) { post_cue(rdram, ctx, 1, 0); }
GAME_FUNC(ovl_d, 800EF91C, 0x20) { post_cue(rdram, ctx, 6, 0); }

// Zero has a script of its own, while n from 1 up picks an offset into a shared one: n 1 gives
// offset 0 and n 3 gives 8. The two routines below follow the same scheme with cue 8 and other
// table entries.
GAME_FUNC(ovl_d, 800EF93C, 0xD0) {
    const int32_t n = int16_t(U32(ctx->r4));
    if (n == 0) {
        cue_with_script(rdram, ctx, 6, table_entry(2), 0);
    } else {
        cue_with_script(rdram, ctx, 6, table_entry(5), 4 * (n - 1));
    }
}
GAME_FUNC(ovl_d, 800EFA0C, 0xD0) {
    const int32_t n = int16_t(U32(ctx->r4));
    if (n == 0) {
        cue_with_script(rdram, ctx, 8, table_entry(3), 0);
    } else {
        cue_with_script(rdram, ctx, 8, table_entry(6), 4 * (n - 1));
    }
}
GAME_FUNC(ovl_d, 800EFADC, 0xD0) {
    const int32_t n = int16_t(U32(ctx->r4));
    if (n == 0) {
        cue_with_script(rdram, ctx, 8, table_entry(4), 0);
    } else {
        cue_with_script(rdram, ctx, 8, table_entry(7), 4 * (n - 1));
    }
}

GAME_FUNC(ovl_d, 800EF3B4, 0x8) {}
GAME_FUNC(ovl_d, 800EEE6C, 0x8) {}

// ---- banners and count ----------------------------------------------------------------

namespace {

// Three x positions: entry 0 for the tens and 1 for the ones of a two-digit count, entry 2 for a
// single digit standing alone.
constexpr uint32_t kDigitX = 0x80151C00;
constexpr uint32_t kTopSounds = 0x80152032;
constexpr uint32_t kCountSounds = 0x8015203A;
constexpr uint32_t kBottomSounds6 = 0x80151C48;
constexpr uint32_t kBottomSounds78 = 0x80151C68;
// Seven script pointers, ending exactly where the alternative table starts, which is why a request
// must be below 7.
constexpr uint32_t kRequestScripts = 0x80151B9C;
constexpr uint32_t kRequestScriptsAlt = 0x80151BB8;

// A layer pair in the caller's guest frame.
uint32_t pair_at(uint8_t* rdram, const Frame& frame, uint32_t node_a, uint32_t image_a, uint32_t node_b,
                 uint32_t image_b) {
    // The pair lies in a frame the caller made, because it has to stay in place until the guest
    // routine that receives its address has run.
    const uint32_t at = frame.at(0x18);
    put32(rdram, at, node_a);
    put32(rdram, at + 4, image_a);
    put32(rdram, at + 8, node_b);
    put32(rdram, at + 12, image_b);
    return at;
}

uint32_t top_image_a(int32_t k) { return 0x8015A2D4 + kImageSize * uint32_t(k); }
uint32_t top_image_b(int32_t k) { return 0x8015A374 + kImageSize * uint32_t(k); }
uint32_t tens_image_a(int32_t d) { return 0x8015A7C0 + kImageSize * uint32_t(d); }
uint32_t tens_image_b(int32_t d) { return 0x8015ABD0 + kImageSize * uint32_t(d); }
uint32_t ones_image_a(int32_t d) { return 0x8015A9C8 + kImageSize * uint32_t(d); }
uint32_t ones_image_b(int32_t d) { return 0x8015ADD8 + kImageSize * uint32_t(d); }

float digit_x(const uint8_t* rdram, int32_t index) { return float(u16(rdram, kDigitX + 2 * uint32_t(index))); }

// Runs a count digit's animation; its result.
int32_t animate_digit(uint8_t* rdram, zarnet_context* ctx, bool tens, int32_t n, int32_t c) {
    Frame frame(ctx, 0x30);
    const int32_t digit = s16(rdram, tens ? kTensShown : kOnesShown);
    const int32_t index = s16(rdram, tens ? kTensIndex : kOnesIndex);
    const uint32_t pair = tens ? pair_at(rdram, frame, kTensNodeA, tens_image_a(digit), kTensNodeB, tens_image_b(digit))
                               : pair_at(rdram, frame, kOnesNodeA, ones_image_a(digit), kOnesNodeB, ones_image_b(digit));
    args(ctx, pair, float_to_bits(digit_x(rdram, index)), uint32_t(n), uint32_t(c));
    GAME_CALL(800EA370);
    return v0(ctx);
}

void show_pair(uint8_t* rdram, uint32_t a, uint32_t b) {
    show(rdram, a);
    show(rdram, b);
}
void hide_pair(uint8_t* rdram, uint32_t a, uint32_t b) {
    hide(rdram, a);
    hide(rdram, b);
}

} // namespace

// Once per frame: the top banner, the count, the count's script request and
// the bottom banner.
GAME_FUNC(ovl_d, 800EE954, 0x4E8) {
    const bool replay = replay_showing(rdram, ctx);
    if (!replay) {
        const int32_t k = s16(rdram, kTopPicture);
        if (k > 0) {
            show_pair(rdram, kTopNodeA, kTopNodeB);
            Frame frame(ctx, 0x30);
            const uint32_t pair = pair_at(rdram, frame, kTopNodeA, top_image_a(k), kTopNodeB, top_image_b(k));
            args(ctx, pair, float_to_bits(10.0f), uint32_t(s16(rdram, kTopFrame)));
            GAME_CALL(800EA0BC);
            // Zero means the animation still has frames to go, so the frame number advances; any
            // other result frees the banner.
            if (v0(ctx) == 0) {
                put16(rdram, kTopFrame, uint16_t(s16(rdram, kTopFrame) + 1));
            } else {
                put16(rdram, kTopPicture, 0);
            }
        }
    } else {
        // The frame number is left alone during a replay, so the banner goes on afterwards from
        // where it stood.
        hide_pair(rdram, kTopNodeA, kTopNodeB);
    }
    if (!replay_showing(rdram, ctx)) {
        const int32_t c = s16(rdram, kCountValue);
        const int32_t n = s16(rdram, kCountFrame);
        if (c > 9) {
            show_pair(rdram, kTensNodeA, kTensNodeB);
            animate_digit(rdram, ctx, true, n, c);
        }
        if (c >= 1) {
            show_pair(rdram, kOnesNodeA, kOnesNodeB);
            // The ones digit alone decides when the count is over; the result for the tens is
            // ignored.
            if (animate_digit(rdram, ctx, false, n, c) == 0) {
                put16(rdram, kCountFrame, uint16_t(n + 1));
            } else {
                put16(rdram, kCountValue, 0);
                put16(rdram, kCountFrame, 0xFFFF);
            }
        }
    } else {
        hide_pair(rdram, kTensNodeA, kTensNodeB);
        hide_pair(rdram, kOnesNodeA, kOnesNodeB);
    }
    // This part does not look at replays. A timer of 30 is counted down over 30 frames, and the
    // request starts its script on the next one.
    const int16_t timer = s16(rdram, kRequestTimer);
    if (timer > 0) {
        put16(rdram, kRequestTimer, uint16_t(timer - 1));
    } else {
        const uint32_t request = u16(rdram, kCountRequest);
        if (request < 7) {
            const uint32_t table = (u32(rdram, kOptionWord) & 0x400) ? kRequestScriptsAlt : kRequestScripts;
            start_script(rdram, u32(rdram, table + 4 * request), 0);
            // 0xFFFF is outside the seven requests and so stands for none, which makes each
            // request start once.
            put16(rdram, kCountRequest, 0xFFFF);
        }
    }
    const int32_t k3 = s16(rdram, kBottomPicture);
    if ((u32(rdram, kRuleWord) & 0x10000) == 0 && k3 >= 0) {
        show_pair(rdram, kBottomNodeA, kBottomNodeB);
        Frame frame(ctx, 0x30);
        const uint32_t pair = pair_at(rdram, frame, kBottomNodeA, 0x8015B1B0 + kImageSize * uint32_t(k3), kBottomNodeB,
                                      0x8015B4C0 + kImageSize * uint32_t(k3));
        const int32_t n = s16(rdram, kBottomFrame);
        args(ctx, pair, uint32_t(n));
        GAME_CALL(800EA7F4);
        if (v0(ctx) == 1) {
            hide_pair(rdram, kBottomNodeA, kBottomNodeB);
            put16(rdram, kBottomPicture, 0xFFFF);
        } else {
            // The sign of the entry in the first table decides for both moments: a negative one
            // silences frame 78 as well as frame 6.
            if (s16(rdram, kBottomSounds6 + 2 * uint32_t(k3)) >= 0) {
                uint32_t table = 0;
                if (n == 6) table = kBottomSounds6;
                if (n == 78) table = kBottomSounds78;
                if (table != 0) {
                    args(ctx, u16(rdram, table + 2 * uint32_t(k3)));
                    GAME_CALL(80016C88);
                }
            }
            put16(rdram, kBottomFrame, uint16_t(n + 1));
        }
    }
}

// a0 picture k: starts the top banner (unless it runs already) and posts cue 1.
GAME_FUNC(ovl_d, 800EE7E8, 0x16C) {
    if (s16(rdram, kDisplayLock) != 0) return;
    const int32_t k = int16_t(U32(ctx->r4));
    if (k >= 1 && k <= 3) {
        int32_t running = s16(rdram, kTopPicture);
        // A hidden banner counts as not running, so the same picture can be started again after
        // its nodes were hidden.
        if (hidden(rdram, kTopNodeA)) {
            running = 0;
            put16(rdram, kTopPicture, 0);
        }
        // Asking for the picture already on show must not restart its sound or animation; only the
        // cue is posted again.
        if (k != running) {
            play_sound(rdram, ctx, s16(rdram, kTopSounds + 2 * uint32_t(k)), -1);
            put16(rdram, kTopPicture, uint16_t(k));
            put16(rdram, kTopFrame, 0);
            Element a;
            a.x = 240, a.y = 10, a.ax = 0.5f, a.ay = 0.0f, a.a = 15;
            Element b = a;
            b.g = b.b = 0, b.a = 0;
            place(rdram, ctx, kTopNodeA, top_image_a(k), a);
            place(rdram, ctx, kTopNodeB, top_image_b(k), b);
        }
    }
    post_cue(rdram, ctx, 1, 0);
}

// Stops the top banner unless it shows the last picture; ends cue 1.
GAME_FUNC(ovl_d, 800EE774, 0x74) {
    if (!hidden(rdram, kTopNodeA) && s16(rdram, kTopPicture) < 3) hide_pair(rdram, kTopNodeA, kTopNodeB);
    // The cue is ended only if it is this banner's own, so another cue that has since taken the
    // box is not cut short.
    if (s8(rdram, kCueRunning) == 1) GAME_CALL(800EFBAC);
}

// a0 count value c (1..20): the digits placed and shown; posts cue 6.
GAME_FUNC(ovl_d, 800EEF44, 0x350) {
    if (s16(rdram, kDisplayLock) != 0) return;
    const int32_t c = int16_t(U32(ctx->r4));
    if (c >= 1 && c <= 20) {
        // A repeated value plays no sound, yet its animation still starts again from frame 0.
        if (c != s16(rdram, kCountValue)) play_sound(rdram, ctx, s16(rdram, kCountSounds + 2 * uint32_t(c)), -1);
        put16(rdram, kCountValue, uint16_t(c));
        put16(rdram, kCountFrame, 0);
        Element a;
        a.y = 12, a.ax = 0.5f, a.ay = 0.0f, a.a = 0;
        Element b = a;
        b.g = b.b = 0;
        // Count 14 splits into 1 and 4, count 7 into 0 and 7; a tens digit of 0 selects the
        // single-digit layout.
        const int32_t digits[2] = {c / 10, c % 10};
        // The position chooses the tens or ones nodes and images, the index chooses the x column.
        // They differ for a lone digit, which uses the ones nodes in column 2.
        auto place_digit = [&](int32_t position, int32_t index) {
            const int32_t d = digits[position];
            a.x = b.x = int16_t(u16(rdram, kDigitX + 2 * uint32_t(index)));
            if (position == 0) {
                place(rdram, ctx, kTensNodeA, tens_image_a(d), a);
                place(rdram, ctx, kTensNodeB, tens_image_b(d), b);
            } else {
                place(rdram, ctx, kOnesNodeA, ones_image_a(d), a);
                place(rdram, ctx, kOnesNodeB, ones_image_b(d), b);
            }
        };
        if (digits[0] == 0) {
            hide_pair(rdram, kTensNodeA, kTensNodeB);
            if (digits[1] != s16(rdram, kOnesShown)) {
                put16(rdram, kOnesShown, uint16_t(digits[1]));
                put16(rdram, kOnesIndex, 2);
                place_digit(1, 2);
                show_pair(rdram, kOnesNodeA, kOnesNodeB);
            }
        } else {
            for (int32_t i = 0; i < 2; ++i) {
                const uint32_t shown = i == 0 ? kTensShown : kOnesShown;
                // Only a changed digit is placed anew: going from 13 to 14 places the ones, going
                // from 19 to 20 places both.
                if (digits[i] != s16(rdram, shown)) {
                    put16(rdram, shown, uint16_t(digits[i]));
                    // The column is stored because animate_digit needs the same x in each later
                    // frame.
                    put16(rdram, i == 0 ? kTensIndex : kOnesIndex, uint16_t(i));
                    place_digit(i, i);
                }
                if (i == 0) {
                    show_pair(rdram, kTensNodeA, kTensNodeB);
                } else {
                    show_pair(rdram, kOnesNodeA, kOnesNodeB);
                }
            }
        }
    }
    post_cue(rdram, ctx, 6, 0);
}

// Ends the count: below the limit the digits go; ends cue 6.
GAME_FUNC(ovl_d, 800EEE7C, 0xC8) {
    // The limit is 20 in mode 2 and 10 otherwise. A count that has reached it leaves its digits on
    // screen. A count whose animation has finished is already 0, so its digits are hidden.
    const int32_t limit = u8(rdram, kCountLimitMode) == 2 ? 20 : 10;
    if (s16(rdram, kCountValue) < limit) {
        // -1 equals no digit, so the next count is sure to place its digits again.
        put16(rdram, kTensShown, 0xFFFF);
        put16(rdram, kOnesShown, 0xFFFF);
        if (!hidden(rdram, kTensNodeA)) hide_pair(rdram, kTensNodeA, kTensNodeB);
        if (!hidden(rdram, kOnesNodeA)) hide_pair(rdram, kOnesNodeA, kOnesNodeB);
    }
    put16(rdram, kCountValue, 0);
    if (s8(rdram, kCueRunning) == 6) GAME_CALL(800EFBAC);
}

// a0 event flags: the first match sets a script request and posts its cue.
GAME_FUNC(ovl_d, 800EF294, 0x120) {
    if (s16(rdram, kDisplayLock) != 0) return;
    const uint32_t flags = U32(ctx->r4);
    // The timer is set even if no row matches, so a request still waiting is put off by another 30
    // frames.
    put16(rdram, kRequestTimer, 30);
    struct Row {
        uint32_t test;
        int32_t request, timer, cue;
    };
    // Row order is priority: flags 0x4800 match 0x4000 first and give request 4, never reaching
    // 0x800. The mask 0xD0000 matches if any of its three bits is set. Request 6 has timer 0, so
    // the next per-frame pass starts it without delay.
    static constexpr Row kRows[] = {{0x4000, 4, 30, 10}, {0xD0000, 2, 30, 7}, {0x20000, 5, 30, 7}, {0x800, 6, 0, 10},
                                    {0x2000, 0, 30, 3},  {0x1000, 1, 30, 5},  {0x8000, 3, 30, 10}};
    for (const Row& row : kRows) {
        if (flags & row.test) {
            put16(rdram, kCountRequest, uint16_t(row.request));
            put16(rdram, kRequestTimer, uint16_t(row.timer));
            post_cue(rdram, ctx, row.cue, 0);
            break;
        }
    }
    // The lock is set last so that this event's own cue and request still go through. From then on
    // the banner, count and event routines return at once and the clock triggers stop, while the
    // per-frame routine still starts the waiting script.
    if (u32(rdram, kResultWord) & 0x100000) {
        put16(rdram, kDisplayLock, 1);
        put16(rdram, kOpening, 1);
    }
}

// ---- clock display --------------------------------------------------------------------

namespace {

constexpr uint32_t kClockX = 0x80151BF4;
constexpr uint32_t kTriggerSet = 0x8009C1C0;
constexpr uint32_t kTriggerPictures = 0x80151CB0;
constexpr uint32_t kTriggerMinutes = 0x80151D94;
constexpr uint32_t kTriggerSeconds = 0x80151E00;
constexpr uint32_t kTriggerCounts = 0x80151CF0;
constexpr uint32_t kTriggerI = 0x80152030;
constexpr uint32_t kTriggerJ = 0x80152031;

// The table holds one pointer per set, each to a list of signed bytes, so a list can mark its end
// with a negative entry.
int8_t list_entry(const uint8_t* rdram, uint32_t table, int32_t set, int32_t i) {
    return s8(rdram, u32(rdram, table + 4 * uint32_t(set)) + uint32_t(i));
}

// A digit for a picture entry: digits beyond the ten loaded pictures (a
// negative time, seconds of 100 or more) show their nearest digit.
int32_t digit(int32_t v) { return std::clamp(v, 0, 9); }

} // namespace

// a0 seconds, a1 minutes: time triggers, the opening script at 0:00, and the
// five pictures of the time.
GAME_FUNC(ovl_d, 800EE37C, 0x2C0) {
    int32_t seconds = int16_t(U32(ctx->r4)), minutes = int16_t(U32(ctx->r5));
    // One word write resets both indices. It also covers the halfword after them, entry 0 of
    // kTopSounds, which is not read because banner pictures start at 1.
    if (seconds == 0 && minutes == 0) put32(rdram, kTriggerI, 0);
    if ((u32(rdram, kRuleWord) & 0x10000) == 0 && s16(rdram, kDisplayLock) == 0 && !replay_showing(rdram, ctx)) {
        const int32_t set = s8(rdram, kTriggerSet);
        const int32_t i = s8(rdram, kTriggerI), j = s8(rdram, kTriggerJ);
        const int32_t p = list_entry(rdram, kTriggerPictures, set, i);
        // The time must match exactly. If the clock skips an entry's second, the index stays on it
        // and later entries wait too, until 0:00 resets the list. A negative picture stops the
        // triggers.
        if (p >= 0 && minutes == list_entry(rdram, kTriggerMinutes, set, j) &&
            seconds == list_entry(rdram, kTriggerSeconds, set, i)) {
            // The minutes have an index of their own, because the other one jumps. With a count of
            // 4, firing entry 3 moves i to 10 while j moves on to 4.
            put8(rdram, kTriggerJ, uint8_t(j + 1));
            put16(rdram, kBottomPicture, uint16_t(p));
            put16(rdram, kBottomFrame, 0);
            int32_t next = i + 1;
            if (next == s8(rdram, kTriggerCounts + uint32_t(set))) next = 10;
            put8(rdram, kTriggerI, uint8_t(next));
        }
    }
    // Done after the triggers, which compare the time as given. 61:05 shows as 60:00, but 60:30 is
    // left as it is.
    if (minutes > 60) minutes = 60, seconds = 0;
    if (hidden(rdram, kClockNodes)) {
        for (uint32_t k = 0; k < 5; ++k) {
            // 0xFF matches none of the pictures 0 to 10, so all five are drawn again below after
            // the clock was hidden.
            put8(rdram, kClockShown + k, 0xFF);
            show(rdram, kClockNodes + kNodeSize * k);
        }
    }
    // Cue 9 with value 0 leaves -1 in kCue9Script, which lets this pass; storing 0 then keeps the
    // script from starting again on the next call at 0:00.
    if (minutes == 0 && seconds == 0 && s16(rdram, kLastCue9) == 0 && s16(rdram, kCue9Script) != 0) {
        put16(rdram, kCue9Script, 0);
        start_script(rdram, kOpeningScript, 0);
        put16(rdram, kOpeningCounter, 0);
    }
    // 12:05 becomes 1, 2, 10, 0, 5, where 10 is the fixed middle picture, one past the digits.
    const int32_t pictures[5] = {digit((minutes % 100) / 10), digit(minutes % 10), 10, digit(seconds / 10),
                                 digit(seconds % 10)};
    for (uint32_t k = 0; k < 5; ++k) {
        // Going from 12:05 to 12:06 redraws a single picture.
        if (u8(rdram, kClockShown + k) == uint32_t(pictures[k])) continue;
        put8(rdram, kClockShown + k, uint8_t(pictures[k]));
        draw_picture(rdram, ctx, kClockNodes + kNodeSize * k, kClockPictures + 8 * uint32_t(pictures[k]),
                     float(u16(rdram, kClockX + 2 * k)), 208.0f);
    }
}
