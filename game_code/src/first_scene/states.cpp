// First front-end scene (ovl_b): the state routine of the front-end states
// 1-36, run once per logic step: the attract pages (four groups of five
// kinds), the participant introduction with its voices, the saved-record
// display and the announcement screens, with the state's music and the
// step's sound request.
#include "front_end_pages.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
namespace sr = game_code::ovl_b_frames::state_routine;

// Runs one step of the front-end state passed in a0 and moves on by writing the state cell for a
// later step. The entry routine opens a stack frame, clears the sound request, runs the music
// routine, gives the state to the handler for its range and closes through step_end, which sends
// off any sound requested meanwhile. The handlers share the phase word and the frame counter. On
// attract pages and the record display, phase 0 runs the page, a nonzero phase fades it out and
// bit 0 marks it finished; the introduction counts presented slots there instead. The exits store
// state 0, some of them with an exit code.
GAME_DECL(80009A7C);
GAME_DECL(80009F44);
GAME_DECL(80009FF4);
GAME_DECL(80015DC0);
GAME_DECL(80015E54);
GAME_DECL(80015EAC);
GAME_DECL(8001600C);
GAME_DECL(800164FC);
GAME_DECL(800166CC);
GAME_DECL(800168F0);
GAME_DECL(800169C8);
GAME_DECL(80016DC4);
GAME_DECL(80016FCC);
GAME_DECL(8001D5A4);
GAME_DECL(8001E5E4);
GAME_DECL(80021A74);
GAME_DECL(800E9B68);
GAME_DECL(800E9E5C);
GAME_DECL(800EB9C4);
GAME_DECL(800F0430);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800F6DD0);
GAME_DECL(800F8110);
GAME_DECL(800FC94C);
GAME_DECL(80100280);
GAME_DECL(8011D220);
GAME_DECL(8011D4D8);
GAME_DECL(8011D6E8);
GAME_DECL(8011D8F4);
GAME_DECL(8011DD0C);
GAME_DECL(8011E27C);
GAME_DECL(8011E4DC);
GAME_DECL(8011E5D8);
GAME_DECL(8011E738);
GAME_DECL(8011EE98);
GAME_DECL(8011F010);
GAME_DECL(8011FB4C);
GAME_DECL(80120614);
GAME_DECL(80120F4C);
GAME_DECL(801210C4);

namespace {

constexpr uint32_t kStart = 0x1000, kAOrB = 0xC000;
constexpr int32_t kCounterLimit = 0x7FFF;
constexpr uint32_t kSlotSelection = 0x8009D5DC;
constexpr uint32_t kOptionByte = 0x800A4055;
constexpr uint32_t kOptionHalf = 0x8003FDB0;
constexpr uint32_t kViewFloats[6] = {0x80118AB8, 0x80118ABC, 0x80118AC0, 0x80118AC8, 0x80118ACC, 0x80118AD0};
constexpr uint32_t kSceneWordA90 = 0x80118A90;
constexpr uint32_t kSceneWordAB0 = 0x80118AB0;
constexpr uint32_t kSceneWordEC0 = 0x80118EC0;
constexpr uint32_t kSceneWordAA8 = 0x80118AA8;
constexpr uint32_t kSceneWordC450 = 0x8012C450;
constexpr uint32_t kTextReady = 0x8009B184; // halfword
constexpr uint32_t kAnnounceFade = 0x801181D8;
constexpr uint32_t kScreenBusy = 0x80119264;
constexpr uint32_t kVoiceSet = 0x800A33B8;  // halfword: high byte picks the second voice
// Entry n is read at kVoiceNumbers + 4 * n, so only the first halfword of each 4-byte entry is
// used here.
constexpr uint32_t kVoiceNumbers = 0x80104E52; // halfwords, 4 apart
constexpr uint32_t kNoVoiceByte = 0xB3;
constexpr uint32_t kClosingVoice = 176;
constexpr uint32_t kClosingSound = 1050;

int32_t state_number(const uint8_t* rdram) { return s32(rdram, kStateNumber); }
void set_state(uint8_t* rdram, int32_t s) { put32(rdram, kStateNumber, uint32_t(s)); }
uint32_t phase(const uint8_t* rdram) { return u32(rdram, kPhase); }
void set_phase(uint8_t* rdram, uint32_t p) { put32(rdram, kPhase, p); }
int32_t frames(const uint8_t* rdram) { return s32(rdram, kStateFrames); }
void set_frames(uint8_t* rdram, int32_t f) { put32(rdram, kStateFrames, uint32_t(f)); }
uint32_t pressed(const uint8_t* rdram) { return u16(rdram, kPressedButtons); }
bool any_press(const uint8_t* rdram) { return (pressed(rdram) & (kStart | kAOrB)) != 0; }

void call0(zarnet_context* ctx) { args(ctx, 0); }

// Moves the fade toward `target`; true once it is there.
bool fade(uint8_t* rdram, zarnet_context* ctx, int32_t target, uint32_t step) {
    args(ctx, uint32_t(target), step);
    GAME_CALL(80100280);
    // The same call moves the fade and reports on it, with v0 = 0 meaning the target is reached,
    // so a caller has to repeat it each step until it returns true.
    return v0(ctx) == 0;
}

// START quits the page run, A or B skips to the group's end; false when
// neither is pressed.
bool button_decision(uint8_t* rdram) {
    // START is tested first, so it wins when it is pressed together with A or B.
    if (pressed(rdram) & kStart) {
        set_phase(rdram, 0x80);
        return true;
    }
    if (pressed(rdram) & kAOrB) {
        set_phase(rdram, 0x40);
        return true;
    }
    return false;
}

void empty_call(uint8_t* rdram, zarnet_context* ctx, int32_t a0, uint32_t a1, uint32_t a2) {
    args(ctx, uint32_t(a0), a1, a2);
    GAME_CALL(800E9E5C);
}

// Splits the state clock by 3600 and 60: a clock of 7500 gives 2 and 5, since 7500 / 3600 = 2 and
// (7500 / 60) % 60 = 5.
void debug_clock(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t clock = s32(rdram, kStateClock);
    empty_call(rdram, ctx, clock / 3600, 32, 40);
    empty_call(rdram, ctx, (clock / 60) % 60, 54, 40);
}


// Only a byte of exactly 1 gives 1; any other value, 2 for example, is stored as 0.
void option_half(uint8_t* rdram) { put16(rdram, kOptionHalf, u8(rdram, kOptionByte) == 1 ? 1 : 0); }

void clear_view_floats(uint8_t* rdram) {
    for (uint32_t a : kViewFloats) putf(rdram, a, 0.0f);
}

// The fade-out of a page whose phase is set: done -> the counter and bit 0.
void page_fade_out(uint8_t* rdram, zarnet_context* ctx, uint32_t step, int32_t counter) {
    if (fade(rdram, ctx, 255, step)) {
        set_frames(rdram, counter);
        // Bit 0 is added to the phase rather than replacing it, because page_change still needs
        // bits 0x40 and 0x80 to choose the next state.
        set_phase(rdram, phase(rdram) | 1);
    }
}

// Kinds A, B, C: after the fade-in, the page's time or a button ends it.
void timed_page(uint8_t* rdram, zarnet_context* ctx, bool time_up, int32_t counter) {
    // Buttons and time are not looked at until the fade-in is complete, so an earlier press has no
    // effect on the page.
    if (!fade(rdram, ctx, 0, 8)) return;
    if (!time_up && !any_press(rdram)) return;
    if (!button_decision(rdram)) {
        // Time running out sets bit 0 at once, so the next step changes page without a fade-out. A
        // button sets 0x40 or 0x80 without bit 0, which sends the page through page_fade_out
        // first.
        set_phase(rdram, 1);
        set_frames(rdram, counter);
    }
}

// Kind E and the record display: after the fade-in, time or a button; a
// button other than START skips.
void closing_page(uint8_t* rdram, zarnet_context* ctx, int32_t limit) {
    if (!fade(rdram, ctx, 0, 8)) return;
    // Neither value has bit 0, so this kind of page fades out even when its time simply runs out.
    // With no button pressed the phase becomes 0x40.
    if (frames(rdram) >= limit || any_press(rdram)) set_phase(rdram, (pressed(rdram) & kStart) ? 0x80 : 0x40);
}

// Turns the finished phase into the next state. Bit 0x80 is tested before 0x40, and a phase with
// neither goes to s + 1. From the last page, 21, that also leads to state 22, the start of the
// introduction.
void page_change(uint8_t* rdram, zarnet_context* ctx, int32_t s, int32_t kind) {
    const uint32_t p = phase(rdram);
    int32_t next = s + 1;
    if (p & 0x80) {
        next = 22;
    } else if (p & 0x40) {
        // The skip lands on the fifth page of the same group: from state 7 (kind 0) to 11, and
        // from 9 (kind 2) also to 11. Kind 4 is already that page, so it goes on to the next
        // group.
        next = kind == 0 ? s + 4 : kind == 1 ? s + 3 : kind == 2 ? s + 2 : s + 1;
    }
    put32(rdram, kNextState, uint32_t(next));
    args(ctx, uint32_t(next));
    GAME_CALL(8011E738);
    // The state stored is the one 8011E738 returns, which need not be the one asked for. The phase
    // and counter are cleared after it so that the new page starts from zero.
    set_state(rdram, int32_t(v0(ctx)));
    put32(rdram, kAnnounceMode, 0);
    set_phase(rdram, 0);
    set_frames(rdram, 0);
    put32(rdram, kNextState, 0);
    if (kind < 4) debug_clock(rdram, ctx);
}

// Kind is the position within a group of five: state 2 is kind 0, state 6 is kind 4 and state 7 is
// kind 0 again. A finished page uses its step for the change alone and sets up no figures.
void attract_page(uint8_t* rdram, zarnet_context* ctx, int32_t s) {
    const int32_t kind = (s - 2) % 5;
    if (phase(rdram) & 1) return page_change(rdram, ctx, s, kind);
    switch (kind) {
    case 0:
        figure_mode(rdram, -10);
        page_lighting(rdram, ctx);
        flash_countdown(rdram);
        if (phase(rdram) != 0) {
            page_fade_out(rdram, ctx, 16, 256);
        } else {
            timed_page(rdram, ctx, frames(rdram) >= 240, 256);
        }
        debug_clock(rdram, ctx);
        break;
    case 1: {
        figure_mode(rdram, -3);
        flash_countdown(rdram);
        const uint32_t k = current_slot(rdram);
        put32(rdram, kModelWords, participant(rdram, k));
        put32(rdram, kDisplayWords, costume(rdram, k) | (companion(rdram, k) & 3) | 0xF8);
        put32(rdram, kMotionWords, uint32_t(-5));
        const int32_t partner = partner_flag(rdram);
        if (partner != 0) {
            // A positive partner flag takes the neighbouring slot k + 1, a negative one slot k +
            // 2. The second display word gets the costume bits and 0xF8 only in the positive case.
            const uint32_t j = partner > 0 ? k + 1 : k + 2;
            put32(rdram, kModelWords + 4, participant(rdram, j));
            put32(rdram, kMotionWords + 4, uint32_t(-5));
            put32(rdram, kDisplayWords + 4, (partner > 0 ? costume(rdram, k) | 0xF8 : 0) | (companion(rdram, j) & 3));
        }
        page_lighting(rdram, ctx, kProfileLightHeight);
        args(ctx, partner > 0 ? 16 : 0);
        GAME_CALL(8011D220);
        args(ctx, uint32_t(-1), uint32_t(-1));
        GAME_CALL(800F3594);
        if (v0(ctx) == 0) {
            // A zero result from the query with -1, -1 starts the next view. A step cell of -1
            // gives c = 0 and view 14, then come 18 and 19 (c + 17), and at c = 3 the cell returns
            // to 0 with view 14.
            const int32_t c = s32(rdram, kViewStep) + 1;
            if (c >= 3) {
                put32(rdram, kViewStep, 0);
                args(ctx, 3, 14);
            } else {
                put32(rdram, kViewStep, uint32_t(c));
                args(ctx, 3, c == 0 ? 14 : uint32_t(c + 17));
            }
            GAME_CALL(800F3594);
        }
        if (phase(rdram) != 0) {
            page_fade_out(rdram, ctx, 16, 0);
        } else {
            // This page is timed by the state clock against kPageLength, not by the frame counter
            // as kinds 0 and 2 are.
            timed_page(rdram, ctx, s32(rdram, kStateClock) >= s32(rdram, kPageLength), 0);
        }
        debug_clock(rdram, ctx);
        break;
    }
    case 2:
        flash_countdown(rdram);
        figure_mode(rdram, -4);
        args(ctx, 0xF8);
        GAME_CALL(8011D4D8);
        GAME_CALL(8011D8F4);
        args(ctx, 128, 128, 128, 16);
        GAME_CALL(800F0430);
        if (phase(rdram) != 0) {
            page_fade_out(rdram, ctx, 16, 0);
        } else {
            timed_page(rdram, ctx, frames(rdram) >= 352, 0);
        }
        debug_clock(rdram, ctx);
        break;
    case 3:
        flash_countdown(rdram);
        figure_mode(rdram, -10);
        args(ctx, 0xF8);
        GAME_CALL(8011D4D8);
        GAME_CALL(8011EE98);
        if (phase(rdram) != 0) {
            page_fade_out(rdram, ctx, 16, 0);
        } else if (fade(rdram, ctx, 0, 8)) {
            // Only a positive partner flag makes the page wait for slot 1 as well; a negative one
            // leaves slot 0 as the sole condition.
            const bool entering = entrance_phase(rdram, 0) < 12 || (partner_flag(rdram) > 0 && entrance_phase(rdram, 1) < 12);
            // A button ends the page even while figures are still entering. Phase 0x10 starts the
            // fade-out but carries no skip bit, so after it becomes 0x11 page_change goes to s +
            // 1.
            if (!button_decision(rdram) && !entering) set_phase(rdram, 0x10);
        }
        debug_clock(rdram, ctx);
        break;
    default:
        flash_countdown(rdram);
        page_lighting(rdram, ctx);
        figure_mode(rdram, -5);
        GAME_CALL(8011E5D8);
        if (phase(rdram) != 0) {
            page_fade_out(rdram, ctx, 10, 0);
        } else {
            closing_page(rdram, ctx, 256);
        }
        break;
    }
}

// Puts the shared cells into their starting state and then asks 8011E738 for state 2, storing
// whatever state it returns. The phase and counter are zeroed here because the attract pages rely
// on starting with both at 0.
void first_state(uint8_t* rdram, zarnet_context* ctx) {
    put32(rdram, kFadeLevel, uint32_t(-255));
    GAME_CALL(800F8110);
    put32(rdram, kSceneWordA90, 0);
    option_half(rdram);
    args(ctx, match_setup(rdram));
    GAME_CALL(8001D5A4);
    clear_view_floats(rdram);
    GAME_CALL(80021A74);
    figure_mode(rdram, -1);
    put32(rdram, kSceneWordAB0, uint32_t(-1));
    put32(rdram, kAimCounter, 0);
    put32(rdram, kNextState, 0);
    put32(rdram, kAnnounceMode, 0);
    set_phase(rdram, 0);
    set_frames(rdram, 0);
    args(ctx, 2);
    GAME_CALL(8011E738);
    set_state(rdram, int32_t(v0(ctx)));
    put32(rdram, kSceneWordEC0, 0);
    put32(rdram, kSceneWordAA8, uint32_t(-1));
    put32(rdram, kSceneWordC450, 0);
    put32(rdram, kUsedViews, 0);
    GAME_CALL(8011E27C);
    put16(rdram, kTextReady, 1);
    call0(ctx);
    GAME_CALL(80015EAC);
    put32(rdram, kFigureDriverMode, 2);
}

// The voice of slot k that the introduction announces: v0 = the number
// from the sequence's voice table, 0xB3 none.
uint32_t intro_voice_index(const uint8_t* rdram, uint32_t k) {
    // The result is an index into the voice table, not a voice number. For k = 1 it is 1 with bit
    // 0x10, 3 with bit 0x20 and 7 otherwise; 0x10 is tested first.
    const uint32_t state = game_state(rdram);
    return (state & 0x10) ? k : (state & 0x20) ? k + 2 : k + 6;
}
void table_voice(uint8_t* rdram, zarnet_context* ctx, uint32_t index) {
    const uint32_t v = u8(rdram, kVoiceTable + index);
    if (v != kNoVoiceByte) voice(rdram, ctx, v);
}
// The view that presents slot k.
uint32_t intro_view(const uint8_t* rdram, uint32_t k) {
    const uint32_t state = game_state(rdram);
    return (state & 0x10) ? k + 24 : (state & 0x20) ? k + 26 : k + 30;
}
// Makes k the current slot and sets its entrance phase to -2, the value from which intro_slot
// starts its sequence.
void present_slot(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    put32(rdram, kCurrentSlot, k);
    put_phase(rdram, k, -2);
    flash_on(rdram);
    view(rdram, ctx, 0, intro_view(rdram, k));
}

void participant_text(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    args(ctx, participant(rdram, k), companion(rdram, k));
    GAME_CALL(80009A7C);
    args(ctx, v0(ctx), 240, 180, 0x8030);
    stack_words(rdram, ctx, {0x800});
    GAME_CALL(800E9B68);
}

// The sub-state of slot k in the introduction.
void intro_slot(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    // The slot's entrance phase is the sub-state. It runs from -2 up to 9, each call handling one
    // value, and introduction moves to the next slot once it reads 9 or more.
    const int32_t u = entrance_phase(rdram, k);
    switch (u) {
    case -2:
        put_phase(rdram, k, -1);
        table_voice(rdram, ctx, intro_voice_index(rdram, k));
        break;
    case -1: {
        if (!voice_ended(rdram, ctx)) break;
        put_phase(rdram, k, 0);
        // The high byte selects a second table voice: for k = 1, 5 gives index 11, 6 gives 13 and
        // 7 gives 17. Any other value adds no voice, but the phase still moves on.
        const uint32_t h = u16(rdram, kVoiceSet) >> 8;
        if (h == 6) {
            table_voice(rdram, ctx, k + 12);
        } else if (h == 5) {
            table_voice(rdram, ctx, k + 10);
        } else if (h == 7) {
            table_voice(rdram, ctx, k + 16);
        }
        break;
    }
    case 0: {
        if (!voice_ended(rdram, ctx)) break;
        put_phase(rdram, k, 1);
        args(ctx, participant(rdram, k));
        GAME_CALL(80009FF4);
        const uint32_t n = v0(ctx);
        uint32_t v = 0;
        // A nonzero n has a voice entry of its own. With n = 0 the voice is the first entry plus
        // the slot number, and the counter starts at 40 instead of 0, so only 20 counts remain
        // before the test for 60 below.
        if (n != 0) {
            v = u16(rdram, kVoiceNumbers + 4 * n);
            set_frames(rdram, 0);
        } else {
            v = u16(rdram, kVoiceNumbers) + k;
            set_frames(rdram, 40);
        }
        voice(rdram, ctx, v);
        break;
    }
    case 1:
        // The counter is compared for equality here and for 100 and 30 below, so it has to be seen
        // at exactly that value. Changing where it starts, or stepping it by more than one, could
        // leave the slot waiting.
        if (frames(rdram) == 60) put_phase(rdram, k, 3);
        break;
    case 3:
        participant_text(rdram, ctx, k);
        if (frames(rdram) == 100) put_phase(rdram, k, 4);
        break;
    case 4:
    // These phases only redraw the text and do not advance themselves; the slot stays here until
    // its entrance phase reads 7.
    case 5:
    case 6: participant_text(rdram, ctx, k); break;
    case 7:
        participant_text(rdram, ctx, k);
        if (voice_ended(rdram, ctx)) {
            set_frames(rdram, 0);
            put_phase(rdram, k, 8);
        }
        break;
    case 8:
        if (frames(rdram) == 30) put_phase(rdram, k, 9);
        break;
    default: break;
    }
}

void intro_figures(uint8_t* rdram, zarnet_context* ctx, uint32_t reset) {
    figure_mode(rdram, -11);
    args(ctx, reset);
    GAME_CALL(8011D6E8);
}

// States 22 to 26 run as set-up, opening view, slot presentations, fade-out and exit. A button in
// 23, or in 24 while slots are being presented, jumps to the fade-out in 25.
void introduction(uint8_t* rdram, zarnet_context* ctx, int32_t s) {
    switch (s) {
    case 22: {
        put32(rdram, kFigureDriverMode, 3);
        intro_figures(rdram, ctx, uint32_t(-1));
        const uint32_t state = game_state(rdram);
        // The number of slots to present: 2, 3 or 4 by the mode bits. State 24 compares its count
        // of finished slots with it.
        put32(rdram, kAwaitedPhase, (state & 0x10) ? 2 : (state & 0x80) ? 3 : 4);
        put32(rdram, kPageStyle, 7);
        GAME_CALL(800EB9C4);
        args(ctx, 1);
        GAME_CALL(8001E5E4);
        args(ctx, 3);
        GAME_CALL(800166CC);
        GAME_CALL(80016DC4);
        view(rdram, ctx, 0, 23);
        put32(rdram, kAimCounter, 0);
        set_frames(rdram, 0);
        set_phase(rdram, 0);
        set_state(rdram, 23);
        break;
    }
    case 23:
        intro_figures(rdram, ctx, 0);
        fade(rdram, ctx, 0, 8);
        GAME_CALL(8011F010);
        if (v0(ctx) == 0) {
            set_frames(rdram, 0);
            set_phase(rdram, 0);
            set_state(rdram, 24);
            present_slot(rdram, ctx, u8(rdram, slot_order(rdram, 0)));
        } else if (any_press(rdram)) {
            set_state(rdram, 25);
        }
        break;
    case 24: {
        flash_countdown(rdram);
        intro_figures(rdram, ctx, 0);
        // Here the phase is a slot count of at most 3, so a value in the high four bits can only
        // be the closing part set below. That part waits for its voice to end and does not react
        // to buttons.
        if (phase(rdram) & 0xF0) {
            if (voice_ended(rdram, ctx)) {
                if (u8(rdram, kAnnouncer) == 1) {
                    args(ctx, kClosingSound);
                    GAME_CALL(80015DC0);
                }
                set_state(rdram, 25);
            }
            break;
        }
        const uint32_t k = current_slot(rdram);
        args(ctx, k);
        GAME_CALL(8011D220);
        intro_slot(rdram, ctx, k);
        if (any_press(rdram)) {
            set_state(rdram, 25);
        } else if (entrance_phase(rdram, k) >= 9) {
            set_frames(rdram, 0);
            put_phase(rdram, k, -2);
            // With an awaited count of 2, the first finished slot gives 1 and presents entry 1 of
            // the slot order; the second gives 2 and starts the closing part.
            const uint32_t next = phase(rdram) + 1;
            set_phase(rdram, next);
            if (int32_t(next) < s32(rdram, kAwaitedPhase)) {
                present_slot(rdram, ctx, u8(rdram, slot_order(rdram, next)));
            } else {
                if (u8(rdram, kAnnouncer) == 1) voice(rdram, ctx, kClosingVoice);
                set_phase(rdram, 0x10);
                flash_on(rdram);
                put32(rdram, kAimCounter, 0);
                view(rdram, ctx, 0, 34);
            }
        }
        break;
    }
    case 25:
        intro_figures(rdram, ctx, 0);
        flash_countdown(rdram);
        if (fade(rdram, ctx, 255, 4)) set_state(rdram, 26);
        break;
    default: // 26
        GAME_CALL(800168F0);
        GAME_CALL(80016FCC);
        put32(rdram, kFadeLevel, 255);
        call0(ctx);
        GAME_CALL(8001600C);
        if (s32(rdram, kLastMusic) >= 0) {
            args(ctx, u32(rdram, kLastMusic));
            GAME_CALL(80015E54);
            // Storing -1 marks the music as dealt with, so a later pass through this state does
            // not hand the same number over again.
            put32(rdram, kLastMusic, uint32_t(-1));
        }
        set_state(rdram, 0);
        put32(rdram, kExitCode, uint32_t(-2));
        break;
    }
}

// The slot whose saved record the record display shows, by the game-mode
// bits m; -1 for none.
int32_t record_slot(const uint8_t* rdram, uint32_t m) {
    // The lowest-numbered slot whose bit is set wins: with m = 0x80 and w = 6, bits 2 and 4 are
    // set and the result is slot 1. The last line covers the remaining modes and can give only
    // slot 0 or 2, or -1.
    const uint32_t w = u32(rdram, kSlotSelection);
    if (m == 0x40) return -1;
    if (m == 0x10) return (w & 1) ? 0 : (w & 2) ? 1 : -1;
    if (m == 0x80) return (w & 1) ? 0 : (w & 2) ? 1 : (w & 4) ? 2 : -1;
    return (w & 0x200) ? 0 : (w & 0x100) ? 2 : -1;
}

// State 27 from the slot choice on.
void record_display_start(uint8_t* rdram, zarnet_context* ctx, uint32_t m) {
    put32(rdram, kCurrentSlot, uint32_t(record_slot(rdram, m)));
    GAME_CALL(8011E4DC);
    // The slot is read back after 8011E4DC instead of reusing the value stored before it. A
    // negative slot means there is no record to show, and the display ends with state 0.
    if (int32_t(current_slot(rdram)) >= 0) {
        set_state(rdram, 28);
        set_phase(rdram, 0);
        put32(rdram, kNextState, 0);
        set_frames(rdram, 0);
    } else {
        set_state(rdram, 0);
    }
}

bool second_player_next(uint8_t* rdram) {
    // kNextState serves here as the index of the player being shown. Setting it to 1 lets this
    // succeed only once per display, taking slot 0 to 1 or slot 2 to 3.
    if ((game_state(rdram) & 0x20) == 0 || u32(rdram, kNextState) != 0) return false;
    put32(rdram, kNextState, 1);
    put32(rdram, kCurrentSlot, current_slot(rdram) + 1);
    return true;
}

// State 27 chooses the slot, 28 fetches its record and 29 shows it. With mode bit 0x20 the pair 28
// and 29 runs a second time for the other player.
void record_display(uint8_t* rdram, zarnet_context* ctx, int32_t s) {
    if (s == 27) {
        const uint32_t a0 = match_setup(rdram);
        put32(rdram, kPageStyle, 7);
        option_half(rdram);
        args(ctx, a0);
        GAME_CALL(8001D5A4);
        args(ctx, 1);
        GAME_CALL(8001E5E4);
        put32(rdram, kFigureDriverMode, 3);
        GAME_CALL(80021A74);
        return record_display_start(rdram, ctx, game_state(rdram) & 0xF0);
    }
    if (s == 28) {
        args(ctx, u32(rdram, kNextState));
        GAME_CALL(8011DD0C);
        int32_t r = int32_t(v0(ctx));
        // A negative result means nothing to show for this player, so the second one is tried in
        // the same step. If that fails too, the display ends.
        if (r < 0 && second_player_next(rdram)) {
            args(ctx, 1);
            GAME_CALL(8011DD0C);
            r = int32_t(v0(ctx));
        }
        if (r < 0) {
            set_state(rdram, 0);
            return;
        }
        args(ctx, kRecordText, uint32_t(r));
        GAME_CALL(800F6DD0);
        view(rdram, ctx, 37, 19);
        put32(rdram, kAimCounter, 256);
        put32(rdram, kBandOverlay, 255);
        put32(rdram, kStartPlaces, 24);
        put32(rdram, kPageLength, uint32_t(r - 1));
        put32(rdram, kViewStep, 0);
        set_state(rdram, 29);
        set_phase(rdram, 0);
        set_frames(rdram, 0);
        return;
    }
    // 29
    if (phase(rdram) & 1) {
        // Only bit 0 is looked at, so START, A, B and running out of time all lead to the same
        // place: the second player if one is left, otherwise state 0.
        if (second_player_next(rdram)) {
            set_state(rdram, 28);
        } else {
            set_state(rdram, 0);
        }
        return;
    }
    flash_countdown(rdram);
    figure_mode(rdram, -8);
    GAME_CALL(8011E5D8);
    if (phase(rdram) != 0) {
        page_fade_out(rdram, ctx, 10, 0);
    } else {
        closing_page(rdram, ctx, 256);
    }
}

void announcement(uint8_t* rdram, zarnet_context* ctx, int32_t s) {
    if (s == 31) {
        put32(rdram, kFigureDriverMode, 3);
        put32(rdram, kSceneWordA90, 0);
        figure_mode(rdram, -1);
        put32(rdram, kAimCounter, 0);
        put32(rdram, kSceneWordAB0, uint32_t(-1));
        put32(rdram, kViewStep, 0);
        set_state(rdram, 32);
        set_frames(rdram, 0);
        clear_view_floats(rdram);
        option_half(rdram);
        GAME_CALL(8011FB4C);
        put32(rdram, kAimCounter, 0);
        put32(rdram, kSceneWordEC0, 0);
        put32(rdram, kSceneWordAA8, uint32_t(-1));
        put32(rdram, kSceneWordC450, 0);
        put32(rdram, kUsedViews, 0);
        args(ctx, 1);
        GAME_CALL(800166CC);
        put16(rdram, kTextReady, 1);
        put32(rdram, kFadeLevel, uint32_t(-255));
        put32(rdram, kAnnounceFade, 0);
        return;
    }
    figure_mode(rdram, -1);
    GAME_CALL(80120614);
    const uint32_t r = v0(ctx);
    int32_t t = frames(rdram);
    // Holds the screen open: 0x3800 goes back to 0x3000, so the counter circles through 0x800
    // counts and cannot reach 0x4000, the value that starts the closing part, merely by waiting.
    if (t >= 0x3800 && t <= 0x3FFF) {
        t = 0x3000;
        set_frames(rdram, t);
    }
    if (r == 0 && t < 0x4000) {
        // A press counts only when the fade has arrived and the screen is not busy. It just sets
        // the counter; the closing part begins on the following step.
        if (fade(rdram, ctx, s32(rdram, kAnnounceFade), 16) && s32(rdram, kScreenBusy) == 0 && any_press(rdram)) {
            set_frames(rdram, 0x4000);
        }
        return;
    }
    // Rewritten on each closing step so that the test above keeps failing and 80120F4C is called
    // again until it returns a nonzero value, which then becomes the next state.
    set_frames(rdram, 0x4000);
    GAME_CALL(80120F4C);
    const int32_t n = int32_t(v0(ctx));
    if (n == 0) return;
    put32(rdram, kSceneWordAB0, uint32_t(-1));
    figure_mode(rdram, -1);
    view(rdram, ctx, 1, 1);
    call0(ctx);
    GAME_CALL(8001E5E4);
    put32(rdram, kPageStyle, uint32_t(-1));
    call0(ctx);
    GAME_CALL(8001600C);
    GAME_CALL(800168F0);
    set_state(rdram, n);
    set_frames(rdram, 0);
}

// The end of every step: the step's sound, then back to the caller.
void step_end(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t request = s32(rdram, kSoundRequest);
    if (request >= 0) {
        // The request is cut to a signed halfword after the sign test on the full word.
        args(ctx, uint32_t(int32_t(int16_t(request))));
        GAME_CALL(80015DC0);
    }
    // The saved registers are read relative to the current stack pointer, so each frame opened
    // during the step must be closed by now, and the caller's frame must have the layout of
    // state_routine.
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + sr::kS0));
    ctx->r31 = S32(u32(rdram, at + sr::kRa));
    pop_frame(ctx, sr::kSize);
}

uint32_t screen_mode(int32_t s) {
    if (s == 1 || (s >= 25 && s <= 26) || s >= 31) return 0;
    return 5;
}

} // namespace

// a0 = the front-end state (1-36).
GAME_FUNC(ovl_b, 801211A0, 0x440) {
    const uint32_t at = push_frame(ctx, sr::kSize);
    put32(rdram, at + sr::kS0, U32(ctx->r16));
    put32(rdram, at + sr::kRa, U32(ctx->r31));
    const int32_t s = int32_t(U32(ctx->r4));
    ctx->r16 = S32(s);
    // Stops the counter at the largest signed halfword. The thresholds used with >= here, the
    // highest being 0x4000, lie below it and stay satisfied.
    if (frames(rdram) >= kCounterLimit) set_frames(rdram, kCounterLimit);
    empty_call(rdram, ctx, frames(rdram), 400, 40);
    // Cleared before the handler runs, so only a request made during this step reaches step_end;
    // -1 is negative and plays nothing.
    put32(rdram, kSoundRequest, uint32_t(-1));
    put32(rdram, kScreenMode, screen_mode(s));
    // Called before the handler, so the music follows the state as stored at the start of the
    // step. A state set by the handler affects the music from the next step.
    GAME_CALL(801210C4);
    if (s == 1) {
        first_state(rdram, ctx);
    } else if (s >= 2 && s <= 21) {
        attract_page(rdram, ctx, s);
    } else if (s >= 22 && s <= 26) {
        introduction(rdram, ctx, s);
    } else if (s >= 27 && s <= 29) {
        record_display(rdram, ctx, s);
    } else if (s == 30) {
    } else if (s == 31 || s == 32) {
        announcement(rdram, ctx, s);
    } else if (s == 36) {
        set_state(rdram, 0);
        put32(rdram, kExitCode, uint32_t(-1));
    } else {
        // Takes 33 to 35 and any number outside 1 to 36. Unlike state 36, it also sets the end
        // halfword and the fade level.
        put32(rdram, kExitCode, uint32_t(-1));
        put16(rdram, kEndHalfword, 1);
        set_state(rdram, 0);
        put32(rdram, kFadeLevel, 255);
    }
    step_end(rdram, ctx);
}

// The state's music, then the state clock.
GAME_FUNC(ovl_b, 801210C4, 0xDC) {
    const Frame fr = open_frame(rdram, ctx);
    // The state comes from the shared cell, not from the a0 of the calling routine.
    const int32_t s = state_number(rdram);
    // Music 0 and stopping are different requests: 0 is sent as (0, 32, 80), while -1 is sent as
    // (0, 0, 0). States 27 to 30 and a negative kMusicWord keep -2, so the current music is left
    // alone.
    int32_t play = -2; // -2: nothing; -1: stop all
    if (s >= 2 && s <= 21) {
        args(ctx, participant(rdram, current_slot(rdram)));
        GAME_CALL(80009F44);
        play = int32_t(v0(ctx)) > 0 ? int32_t(v0(ctx)) : 0;
    } else if (s == 22 || s == 23 || s == 24 || s == 26 || s == 70 || s == 72 || s == 75 || (s >= 87 && s <= 89)) {
        play = 0;
    } else if (s >= 46 && s <= 50) {
        play = 17;
    } else if (s >= 27 && s <= 30) {
    } else if (s == 31 || s == 32 || s == 36) {
        if (s32(rdram, kMusicWord) >= 0) play = s32(rdram, kMusicWord);
    } else {
        play = -1;
    }
    if (play >= 0) {
        args(ctx, uint32_t(play), 32, 80);
        GAME_CALL(800164FC);
    } else if (play == -1) {
        args(ctx, 0, 0, 0);
        GAME_CALL(800164FC);
    }
    // The clock grows by kClockRate rather than by one, so pages timed by it follow that rate
    // while the frame counter does not.
    put32(rdram, kStateClock, u32(rdram, kStateClock) + u32(rdram, kClockRate));
    close_frame(rdram, ctx, fr);
}

// The fan edition's entry into state 27 on func_801211A0's frame: v1 = the
// game-mode bits 0xF0; the slot choice, the state's tail and the step's end.
GAME_FUNC(ovl_b, 801224C4, 0x6C) {
    // No frame is pushed here, because step_end pops the one that is already open and restores s0
    // and ra from it.
    record_display_start(rdram, ctx, U32(ctx->r3));
    step_end(rdram, ctx);
}
