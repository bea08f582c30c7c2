// The match overlay's entry and main routine (set-up, the frame loop with
// pause requests, the end countdown and the music, tear-down), the white
// fades of the cover rectangle, the music tracks, the participant set-up and
// the per-frame match update with its small helpers.
#include <algorithm>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
namespace setup_frame = game_code::ovl_d_frames::setup;

// Runs one match as registers and memory: arguments arrive in `ctx`, results go back in `r2`, and
// match state lives in `rdram`. The entry repeats the main routine while the restart word is set;
// the main routine first calls the participant set-up, which zeroes the phase and the run and end
// bytes, then calls the phase machine in the frames where no screen is up. Phases and frame loop
// talk through the end byte: a phase raises `kLeaveLoop`, and the loop answers by fading out and
// leaving. The result word links the end of play to the presented wrestler, the closing theme and
// the tear-down.
GAME_DECL_IN(800E6AF0, ovl_d);
GAME_DECL_IN(801275DC, ovl_d);
GAME_DECL_IN(80127644, ovl_d);

namespace {

// ---- main routine helpers ------------------------------------------------------------

void wait_frame(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(80003390); }

// The music selector, called with the return address of the call site: the
// fan edition's hook in front of it looks for the frame loop's call.
void select_music(uint8_t* rdram, zarnet_context* ctx, int32_t track, int32_t fade, int32_t play, uint32_t ra) {
    // The register is put back after the call, so the borrowed return address never becomes the
    // caller's own.
    const gpr own = ctx->r31;
    args(ctx, uint32_t(track), uint32_t(fade), uint32_t(play));
    ctx->r31 = S32(ra);
    GAME_CALL(800164FC);
    ctx->r31 = own;
}

void fade_voices(uint8_t* rdram, zarnet_context* ctx, uint32_t classes, uint32_t length) {
    args(ctx, classes, length);
    GAME_CALL(80023D5C);
}

void poll(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 0);
    GAME_CALL(80004628);
}

void reset_rumble(uint8_t* rdram, zarnet_context* ctx, uint32_t value) {
    args(ctx, value);
    GAME_CALL(80004BB4);
}

uint16_t pressed_on(const uint8_t* rdram, int32_t port) { return u16(rdram, pad(port) + kPadPressed); }

// A match with this option bit skips fades, pause screens and music: phase 0 jumps to phase 9,
// which raises `kLeaveLoop`, and the loop leaves at its next pass.
bool undisplayed(const uint8_t* rdram) { return (option_word(rdram) & 0x80000) != 0; }

// The cover rectangle's list in (r, g, b) at the fade level's alpha.
void draw_cover(uint8_t* rdram, zarnet_context* ctx, int32_t level) {
    // The colour is still in the fade step's own argument registers, so it has to be read before
    // `args` overwrites them.
    const uint32_t r = U32(ctx->r4) & 0xFF, g = U32(ctx->r5) & 0xFF, b = U32(ctx->r6) & 0xFF;
    Frame frame(ctx, 24);
    // The alpha is the fifth argument, which the calling convention passes on the stack at offset
    // 16, hence the small frame.
    put32(rdram, frame.at(16), uint32_t(level) & 0xFF);
    args(ctx, kCover, r, g, b);
    GAME_CALL(8000FCC8);
}

void set_cover_hidden(uint8_t* rdram, bool hidden) {
    // The slot holds a pointer, and bit 0x80 of the word it points to hides the rectangle. The
    // other bits are kept.
    const uint32_t slot = u32(rdram, kCoverSlot);
    const uint32_t word = u32(rdram, slot);
    put32(rdram, slot, hidden ? (word | 0x80) : (word & ~0x80u));
}

// A track value the fan edition's table gives an id.
int32_t track_value(uint8_t* rdram, zarnet_context* ctx, int32_t id) {
    args(ctx, uint32_t(id));
    GAME_CALL(80009F44);
    return int32_t(U32(ctx->r2));
}

} // namespace

// ---- entry, main routine ---------------------------------------------------------------

// The overlay's entry: runs the main routine again while it asks for a restart.
GAME_FUNC_IN(ovl_d, 800E6AF0, 0x30) {
    const uint32_t ra = U32(ctx->r31);
    do {
        // Cleared before each run, so only a restart asked for during that run (screen code 3)
        // repeats the loop.
        put32(rdram, kRestart, 0);
        GAME_CALL(800E6B20);
    } while (s32(rdram, kRestart) != 0);
    ctx->r31 = S32(ra);
}

// Each pass polls the pads, advances fades and match, asks for the current screen, steps the
// countdown, reads pause requests and finally picks the music. Leaving takes two stages: something
// raises `kLeaveLoop`, then a later pass finishes the fade and sets `exit`.
GAME_FUNC(ovl_d, 800E6B20, 0x530) {
    const uint32_t ra = U32(ctx->r31);
    Frame frame(ctx, 32);
    // Other call sites of the music selector are not the frame loop's.
    const uint32_t other_call = kMainRoutine;

    select_music(rdram, ctx, 0, 2, 0, other_call);
    fade_voices(rdram, ctx, 3, 2);
    for (int i = 0; i < 4; ++i) wait_frame(rdram, ctx);
    reset_rumble(rdram, ctx, 0);
    args(ctx, 15);
    GAME_CALL(800049E8);
    // Has to come before the loop, because it sets the phase to 0 and clears the end byte that the
    // first pass tests.
    GAME_CALL(801275C0);
    args(ctx, 0);
    GAME_CALL(80017EF4);
    GAME_CALL(800EFC10);
    GAME_CALL(800E7D20);
    wait_frame(rdram, ctx);

    // `countdown` is 0 while idle and rests at 1 once it has run out. `requester` is the pausing
    // port plus one, so 0 means nobody. `screen` is 0 while the match itself runs.
    int32_t countdown = 0, requester = 0, screen = 0, theme_delay = 90, current_track = 0;
    int32_t default_track = u8(rdram, kDefaultTrack);
    bool exit = false, fading_in = true, music_started = false, result_pending = false;
    do {
        poll(rdram, ctx);
        // With any screen up, neither the fades nor the match update run, which is what holds the
        // match still.
        if (screen == 0) {
            bool skip = false;
            if (!undisplayed(rdram)) {
                if (fading_in) fading_in = fade_in(rdram, ctx) != 0;
                if (end_byte(rdram) & kLeaveLoop) {
                    // `fade_out` is stepped once per pass until it returns 0. The match keeps
                    // updating during the fade, and only the leaving pass skips the update.
                    if (fade_out(rdram, ctx) == 0) exit = skip = true;
                }
            } else if (end_byte(rdram) & kLeaveLoop) {
                exit = skip = true;
            }
            if (!skip) GAME_CALL(80127AA0);
        }
        if (!undisplayed(rdram)) {
            args(ctx, uint32_t(requester));
            GAME_CALL(800E8078);
            screen = int16_t(U32(ctx->r2));
            // Codes 2 and up close the pause request. 2 merely resumes, 3 also asks for a restart,
            // 5 marks a result still to be worked out after the loop, and the others just end the
            // match.
            if (screen >= 2) {
                if (screen == 5) {
                    countdown = 60;
                    result_pending = true;
                } else if (screen == 3) {
                    countdown = 60;
                    put32(rdram, kRestart, 1);
                } else if (screen != 2) {
                    countdown = 60;
                }
                requester = 0;
            }
        }
        // Stops at 1 instead of 0, so the end stays latched. A 60 set above becomes 59 in the same
        // pass and reaches 1 58 passes later; a 5 set below is first lowered in the next pass and
        // reaches 1 four passes after it was set.
        if (countdown >= 2) --countdown;
        if (countdown == 1) {
            // The default is zeroed too, since the music choice below falls back to it when there
            // is no scene track.
            current_track = default_track = 0;
            set_end_bits(rdram, kLeaveLoop);
            fade_voices(rdram, ctx, 1, 60);
        }
        if (countdown == 0 && !undisplayed(rdram)) {
            if (requester == 0) {
                // No request is taken during the opening, the fade in or the way out.
                if (!fading_in && !(end_byte(rdram) & kLeaveLoop) && s16(rdram, kOpening) == 0) {
                    if (option_word(rdram) & 0x8000) {
                        for (int32_t port = 0; port < 4; ++port) {
                            // Under this option a press does not pause but starts a short
                            // countdown to the end.
                            if (pressed_on(rdram, port) & 0xF03F) countdown = 5;
                        }
                    } else {
                        for (int32_t port = 0; port < 4; ++port) {
                            // The scan does not stop at the first hit, so the highest port wins:
                            // presses on ports 0 and 2 in the same frame give requester 3.
                            if (pressed_on(rdram, port) & 0x1000) requester = port + 1;
                        }
                    }
                }
            } else if (pressed_on(rdram, requester - 1) & 0x5000) {
                requester = 0;
            }
        }
        if (undisplayed(rdram)) {
            GAME_CALL(8001600C);
        } else {
            args(ctx, uint32_t(screen));
            GAME_CALL(800F0054);
            // The first pass after the opening only notes the default track; the selector is first
            // called in the pass after that.
            if (!music_started) {
                if (s16(rdram, kOpening) == 0) {
                    music_started = true;
                    current_track = default_track;
                }
            } else {
                if (s16(rdram, kDisplayLock) == 0) {
                    GAME_CALL(800F051C);
                    const int32_t scene_track = result_of(ctx);
                    // A negative scene track means none is set.
                    current_track = scene_track < 0 ? default_track : scene_track;
                } else {
                    if (s16(rdram, kMotionSounds) != 0) {
                        GAME_CALL(80142BA0);
                        // The call is repeated each pass until it returns nonzero, and the
                        // halfword is then cleared to stop it.
                        if (U32(ctx->r2) != 0) put16(rdram, kMotionSounds, 0);
                    }
                    if (countdown == 0 && !result_pending) {
                        // The earlier track stays for 89 passes with the display lock on; the 90th
                        // brings the delay to 0 and picks the theme. The delay is not reset if the
                        // lock is released.
                        if (theme_delay > 0) --theme_delay;
                        if (theme_delay == 0) {
                            GAME_CALL(800E8A08);
                            current_track = result_of(ctx);
                        }
                    } else {
                        current_track = 0;
                    }
                }
                select_music(rdram, ctx, current_track, 8, -128, kMusicCallReturn);
            }
        }
    } while (!exit);

    if (!undisplayed(rdram)) {
        // A match that ended through its own phases has a countdown of 0 and keeps its result
        // word. One ended by the countdown without a pending result has the word cleared.
        if (result_pending) {
            GAME_CALL(8012C36C);
        } else if (countdown != 0) {
            put32(rdram, kResultWord, 0); // abandoned
        }
        reset_rumble(rdram, ctx, 1);
        poll(rdram, ctx);
        GAME_CALL(8001600C);
        // Closing theme 18 is cut off here, while one from 22 to 113 is not stopped at this point.
        if (current_track < 19) {
            select_music(rdram, ctx, 0, 0, 0, other_call);
            fade_voices(rdram, ctx, 3, 2);
            wait_frame(rdram, ctx);
            wait_frame(rdram, ctx);
        }
        wait_frame(rdram, ctx);
        wait_frame(rdram, ctx);
    }
    GAME_CALL(800E7FFC);
    GAME_CALL(800F032C);
    GAME_CALL(80018158);
    ctx->r31 = S32(ra);
}

// The closing theme: the track of the highest wrestler index in the result
// word's bits 0-3, when its id names one from 22 to 113; else 18.
GAME_FUNC(ovl_d, 800E8A08, 0x9C) {
    const uint32_t bits = u32(rdram, kResultWord);
    int32_t n = -1;
    // Scans downward so that the highest set bit wins: bits 0 and 2 set give index 2.
    for (int32_t k = 3; k >= 0; --k) {
        if (bits & (1u << k)) {
            n = k;
            break;
        }
    }
    int32_t track = 18;
    if (n >= 0) {
        args(ctx, uint32_t(n));
        GAME_CALL(800140CC);
        const int32_t id = int16_t(U32(ctx->r2));
        if (id > 0) {
            const int32_t r = track_value(rdram, ctx, id);
            // One unsigned comparison checks both ends of the range: 21 wraps to 65535 and fails,
            // 113 gives 91 and passes, 114 gives 92 and fails.
            if (uint16_t(r - 22) < 92) track = int16_t(r);
        }
    }
    ctx->r2 = S32(track);
}

// Sets the scene music track from an id: its track value + 19 for values
// 0-31, else -1; v0 = 1 when the track is positive.
GAME_FUNC(ovl_d, 800F04B0, 0x6C) {
    const int16_t id = int16_t(U32(ctx->r4));
    put16(rdram, kSceneId, uint16_t(id));
    int32_t track = -1;
    if (id >= 0) {
        const uint16_t r = uint16_t(track_value(rdram, ctx, id));
        // Value 5 gives track 24, and 31 gives 50, the highest possible. A negative value has high
        // bits set after the cast, so it fails the test as well.
        if ((r & 0xFFE0) == 0) track = r + 19;
    }
    put16(rdram, kSceneTrack, uint16_t(track));
    ctx->r2 = track > 0 ? 1 : 0;
}

// Sign-extended, so that the stored -1 reaches the frame loop as a negative number.
GAME_FUNC(ovl_d, 800F051C, 0xC) { ctx->r2 = S32(int32_t(s16(rdram, kSceneTrack))); }

// One step of the fade to (a0, a1, a2): the cover rectangle's alpha up by 8
// and shown; v0 = 0 once it is fully covered.
GAME_FUNC(ovl_d, 800F38D4, 0xA4) {
    int32_t level = s16(rdram, kFadeLevel);
    if (level >= 255) {
        ctx->r2 = 0;
        return;
    }
    level = std::min(level + 8, 255);
    put16(rdram, kFadeLevel, uint16_t(level));
    draw_cover(rdram, ctx, level);
    set_cover_hidden(rdram, false);
    ctx->r2 = 1;
}

// One step of the fade from (a0, a1, a2): alpha down by 8 while above 16,
// then the rectangle is hidden and v0 = 0.
GAME_FUNC(ovl_d, 800F3978, 0x88) {
    int32_t level = s16(rdram, kFadeLevel);
    if (level > 16) {
        level -= 8;
        put16(rdram, kFadeLevel, uint16_t(level));
        draw_cover(rdram, ctx, level);
        ctx->r2 = 1;
        return;
    }
    set_cover_hidden(rdram, true);
    ctx->r2 = 0;
}

// ---- participant set-up ---------------------------------------------------------------

namespace {

constexpr uint32_t kClearedAtSetup = 0x80175B50; // u16

// Passes a scratch area inside the set-up's stack frame, so it may only be called while that frame
// is open.
void load_rom_file(uint8_t* rdram, zarnet_context* ctx, uint32_t file, uint32_t destination) {
    args(ctx, sp(ctx) + setup_frame::kDescription, file, destination);
    GAME_CALL(80003E88);
}

// From the mode word's settings to the end; closes the set-up's frame.
void setup_from_rules(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t mode = mode_word(rdram) & ~0x80000u;
    put32(rdram, kRuleWord, mode | (u8(rdram, kSlowCountSetting) == 3 ? 0x80000u : 0u));
    uint32_t option = option_word(rdram) & ~0x40000u;
    // Bit 0x40000 is rebuilt on each set-up from bit 0x400 and the first run length. The
    // per-wrestler data routine called below reads it, so it must be stored before that call.
    if ((option & 0x400) && u8(rdram, kRunLengths) != 0) option |= 0x40000;
    put32(rdram, kOptionWord, option);
    if (mode_word(rdram) & 0x10000) {
        // Bit 0x4 always ends up set, while 0x2 and 0x1 survive only if their settings are
        // nonzero. With both settings zero the low three bits are 4.
        uint32_t m = (mode_word(rdram) & ~0x720u) | 0x7;
        put8(rdram, kTimeLimit, 0);
        put8(rdram, kSecondCountSetting, 0);
        if (u8(rdram, kKeepsMode2) == 0) m &= ~0x2u;
        if (u8(rdram, kKeepsMode1) == 0) m &= ~0x1u;
        put32(rdram, kRuleWord, m);
    }
    for (uint32_t i = 0; i < 4; ++i) put16(rdram, kParticipantIds + 2 * i, uint16_t(u32(rdram, kParticipants + 4 * i)));
    load_rom_file(rdram, ctx, 630, kCommonMoves);
    load_rom_file(rdram, ctx, 632, kMotionBase);
    load_rom_file(rdram, ctx, 634, kFollowUps);
    // Files 635 to 639 land 720 bytes apart, from offset 720 to offset 3600, behind file 634 at
    // offset 0.
    for (uint32_t k = 1; k <= 5; ++k) load_rom_file(rdram, ctx, 634 + k, kFollowUps + 720 * k);
    // Must run before the loop below, which compares ids in the parameter rows this call has
    // filled.
    GAME_CALL(801278FC);
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i);
        put8(rdram, r + W::kControl, 0);
        put8(rdram, r + W::kSwitch, 0);
        if ((option_word(rdram) & 0x100) && i >= 2) {
            // Slot 2 is checked against the row of slot 0, and slot 3 against that of slot 1. A
            // matching id gives control 1, any other gives control and switch 2.
            const uint32_t row = kParamRows + 60 * uint32_t(i - 2);
            if (u16(rdram, row + 0x2E) == uint16_t(participant(rdram, i))) {
                put8(rdram, r + W::kControl, 1);
            } else {
                put8(rdram, r + W::kControl, 2);
                put8(rdram, r + W::kSwitch, 2);
            }
        }
    }
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, kPadNumbers + 4 * i, u32(rdram, kPadSources + 4 * i));
    close_saved_frame(rdram, ctx, setup_frame::kSize, setup_frame::kS0, setup_frame::kSaved, setup_frame::kRa);
}

// The preset time bytes and the fill of the ratings (count - 1 from the last
// one down), then the rest.
void setup_from_presets(uint8_t* rdram, zarnet_context* ctx, uint8_t time_limit, uint16_t rating, uint32_t last,
                        int32_t count_less_one) {
    put8(rdram, kTimeLimit, time_limit);
    put8(rdram, kRoundTime, 8);
    // Walks backwards over halfwords. Called with `kRatings + 6` and 3, it writes offsets 6, 4, 2
    // and 0.
    for (int32_t n = count_less_one; n >= 0; --n, last -= 2) put16(rdram, last, rating);
    setup_from_rules(rdram, ctx);
}

// From the seed on, with the four participant words.
void setup_from_seed(uint8_t* rdram, zarnet_context* ctx, const uint32_t words[4]) {
    // The sum is reduced to 0-31: words 10, 20, 5 and -1 add up to 34 and give 2. An empty slot's
    // -1 simply wraps in the unsigned sum.
    args(ctx, (words[0] + words[1] + words[2] + words[3]) & 31);
    GAME_CALL(80140808);
    put16(rdram, kClearedAtSetup, 0);
    put16(rdram, kRunByte, 0); // and the end byte after it
    put32(rdram, kPhase, 0);
    if (option_word(rdram) & 0x8000) {
        setup_from_presets(rdram, ctx, 14, 3, kRatings + 6, 3);
        return;
    }
    setup_from_rules(rdram, ctx);
}

} // namespace

// Opens the frame that `setup_from_rules` closes at the far end of the chain, so nothing may
// return between the two.
GAME_FUNC(ovl_d, 801275C0, 0x33C) {
    open_saved_frame(rdram, ctx, setup_frame::kSize, setup_frame::kS0, setup_frame::kSaved, setup_frame::kRa);
    uint32_t words[4];
    for (uint32_t i = 0; i < 4; ++i) words[i] = u32(rdram, kParticipants + 4 * i);
    setup_from_seed(rdram, ctx, words);
}

// From the load of the fourth participant word, with the first three in v0,
// v1 and a0; opens the frame itself.
GAME_FUNC_IN(ovl_d, 801275DC, 0x320) {
    const uint32_t words[4] = {U32(ctx->r2), U32(ctx->r3), U32(ctx->r4), u32(rdram, U32(ctx->r5) + 0x73C)};
    open_saved_frame(rdram, ctx, setup_frame::kSize, setup_frame::kS0, setup_frame::kSaved, setup_frame::kRa);
    setup_from_seed(rdram, ctx, words);
}

// Inside the preset branch, on the open frame.
GAME_FUNC_IN(ovl_d, 80127644, 0x2B8) {
    setup_from_presets(rdram, ctx, uint8_t(U32(ctx->r2)), uint16_t(U32(ctx->r5)), U32(ctx->r3), int32_t(U32(ctx->r4)));
}

// The per-wrestler data of every occupied slot: its profile row from a wrestler
// data record (the slot's own, or under the entrant-queue rules the first of
// its run), then its move tables.
GAME_FUNC(ovl_d, 801278FC, 0x1A4) {
    uint32_t run_start = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i);
        const uint8_t run = u8(rdram, kRunLengths + uint32_t(i));
        if (participant(rdram, i) != -1) {
            uint32_t n = uint32_t(i);
            const uint32_t option = option_word(rdram);
            if (option & 0x400) {
                if (option & 0x40000) {
                    // The end is exclusive: run lengths 3 and 2 give slot 0 records 0 to 2 (end 3)
                    // and slot 1 records 3 and 4 (end 5).
                    put8(rdram, r + kDataIndex, uint8_t(run_start));
                    put8(rdram, r + kDataEnd, uint8_t(run_start + run));
                } else {
                    put8(rdram, r + kDataIndex, uint8_t(i));
                }
                n = u8(rdram, r + kDataIndex);
            }
            args(ctx, uint32_t(i), kDataRecords + kDataRecordSize * n + kPackedPart);
            GAME_CALL(8014CFC0);
            args(ctx, uint32_t(i), kDataRecords + kDataRecordSize * n, kParamRows + 60 * uint32_t(i));
            GAME_CALL(8014D03C);
        }
        // Added for empty slots too, so the starts of later slots stay in step with the run
        // lengths.
        run_start += run;
    }
}

// ---- the per-frame update ----------------------------------------------------------------

namespace {

void add_phase(uint8_t* rdram, int32_t n) { put32(rdram, kPhase, uint32_t(s32(rdram, kPhase) + n)); }
void set_phase(uint8_t* rdram, int32_t p) { put32(rdram, kPhase, uint32_t(p)); }
// Returns the value after the increment, so a counter reset to 0 reads 1 on its first frame.
int32_t bump(uint8_t* rdram, uint32_t counter) {
    const int32_t n = s32(rdram, counter) + 1;
    put32(rdram, counter, uint32_t(n));
    return n;
}
bool replay_runs(const uint8_t* rdram) { return (u32(rdram, kFlagWord) & 0x2) != 0; }
// The round is stored as a 32-bit word, and offset 2 is its low half in big-endian order.
int32_t round_halfword(const uint8_t* rdram) { return s16(rdram, kRound + 2); }

void phase_start(uint8_t* rdram, zarnet_context* ctx) {
    wrestler_loop(rdram, ctx, 0);
    put16(rdram, kResultCount, 0);
    put32(rdram, kStartCounter, 0);
    put32(rdram, kNoCarry, 0);
    put16(rdram, kLateMatch, 0);
    put32(rdram, kRound, 1);
    GAME_CALL(80141E2C);
    reset_clock(rdram, ctx, kMatchClock);
    reset_clock(rdram, ctx, kElapsedClock);
    GAME_CALL(80128A8C);
    GAME_CALL(80150580);
    GAME_CALL(800EE774);
    GAME_CALL(80129F5C);
    wrestler_loop(rdram, ctx, 1);
    set_phase(rdram, (option_word(rdram) & 0x80000) ? 9 : 1);
}

void phase_intro(uint8_t* rdram, zarnet_context* ctx) {
    wrestler_loop(rdram, ctx, 1);
    // Holds for 30 frames and acts on the 31st.
    if (bump(rdram, kStartCounter) < 31) return;
    // With rounds in use, play does not start here: phase 8 announces the round first and sets the
    // run bit itself. The start counter is zeroed because phase 8 counts with it too.
    if ((mode_word(rdram) & 0x10000) && s8(rdram, kRoundCount) != 0) {
        cue(rdram, ctx, 9, round_halfword(rdram));
        put32(rdram, kStartCounter, 0);
        set_phase(rdram, 8);
        return;
    }
    put8(rdram, kRunByte, uint8_t(u8(rdram, kRunByte) | 1));
    cue(rdram, ctx, 9, 0);
    set_phase(rdram, 2);
}

void phase_running(uint8_t* rdram, zarnet_context* ctx) {
    // While a replay runs, it replaces the whole update, so no end condition is tested.
    if (replay_runs(rdram)) {
        GAME_CALL(8014261C);
        return;
    }
    GAME_CALL(80130D70);
    wrestler_loop(rdram, ctx, 1);
    GAME_CALL(8012875C);
    GAME_CALL(80128CD4);
    // Each check that returns nonzero moves the phase on by one, so a single hit leads from 2 to
    // 3.
    if (U32(ctx->r2) != 0) add_phase(rdram, 1);
    GAME_CALL(80128AD8);
    if (U32(ctx->r2) != 0) add_phase(rdram, 1);
    for (uint32_t bit : {0x8u, 0x40u, 0x20u, 0x10u, 0x100u, 0x200u}) {
        args(ctx, bit);
        GAME_CALL(8012901C);
        if (U32(ctx->r2) != 0) add_phase(rdram, 1);
    }
}

void phase_pick(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(8012C1D4);
    put32(rdram, kPresented, U32(ctx->r2));
    const uint8_t end = end_byte(rdram);
    if (end & 0x08) {
        put32(rdram, kPhaseCounter, 0);
        // Together with the step at the end this makes two, taking phase 3 past the presentation
        // to phase 5, the end of a round.
        add_phase(rdram, 1);
    } else if (end & 0x10) {
        // Starting at 150 skips the step the presentation takes at exactly 90 and shortens the
        // timed ending: 181 is reached after 31 frames instead of 181.
        put32(rdram, kPhaseCounter, 150);
    } else {
        set_end_bits(rdram, 0x40);
        put32(rdram, kPhaseCounter, 0);
    }
    wrestler_loop(rdram, ctx, 1);
    add_phase(rdram, 1);
}

// Packs each slot into eight bytes. The five float factors are cut to bytes and stored out of
// order: offsets 0, 8, 12, 4, 16.
void write_carry_over(uint8_t* rdram) {
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i), c = carry_over(i);
        auto part = [&](uint32_t o) { return uint8_t(float_to_u32(f32(rdram, r + W::kFactors + o))); };
        const uint8_t recovery = u8(rdram, r + W::kRecoveryFlags);
        put8(rdram, c + 0, uint8_t(u16(rdram, r + W::kValue)));
        put8(rdram, c + 1, part(0));
        put8(rdram, c + 2, part(8));
        put8(rdram, c + 3, part(12));
        put8(rdram, c + 4, part(4));
        put8(rdram, c + 5, part(16));
        // The two recovery bits swap places: 1 becomes 2, 2 becomes 1, and 3 stays 3.
        put8(rdram, c + 6, uint8_t(((recovery & 1) ? 2 : 0) | ((recovery & 2) ? 1 : 0)));
        put8(rdram, c + 7, u8(rdram, r + W::kKindIndex));
    }
}

void phase_presentation(uint8_t* rdram, zarnet_context* ctx) {
    if (!(end_byte(rdram) & 0x10)) {
        if (end_byte(rdram) & 0x20) {
            const int32_t presented = s32(rdram, kPresented);
            put16(rdram, kPresentation, uint16_t(u32(rdram, kPresentationCodes + 4 * uint32_t(presented)) | 0x20));
        }
        if (replay_runs(rdram)) {
            GAME_CALL(8014261C);
        } else {
            wrestler_loop(rdram, ctx, 1);
        }
    } else {
        wrestler_loop(rdram, ctx, 1);
    }
    const int32_t counter = bump(rdram, kPhaseCounter);
    if (counter == 90) {
        args(ctx, uint32_t(int32_t(s16(rdram, kMargin + 2))));
        GAME_CALL(800E8AA4);
    }
    if (counter <= 90) return;
    if (!(option_word(rdram) & 0x8000)) {
        // Waits for a press; once a press ended it the counter runs on, so
        // every later frame ends the match again.
        if (counter < 30000) {
            // Pinned at 91, so each waiting frame sees 92: past the one-time step at 90 and far
            // below the 30000 that marks a press.
            put32(rdram, kPhaseCounter, 91);
            for (int32_t port = 0; port < 4; ++port) {
                if (!(pressed_on(rdram, port) & 0xD00F)) continue;
                const uint32_t flags = u32(rdram, kFlagWord);
                // With flag 0x100 set and no replay running, a press sets flag 0x1 and drops end
                // bit 0x20 instead of ending the match, and the wait goes on.
                if ((flags & 0x100) && !(flags & 0x2)) {
                    put32(rdram, kFlagWord, flags | 0x1);
                    put8(rdram, kEndByte, uint8_t(end_byte(rdram) & ~0x20));
                } else {
                    put32(rdram, kPhaseCounter, 30000);
                }
            }
            if (s32(rdram, kPhaseCounter) != 30000) return;
        }
    } else {
        if (counter < 181) return;
        put32(rdram, kPhaseCounter, 30000);
    }
    // Repeated every frame while the frame loop fades out; the carry-over is written again each
    // time unless `kNoCarry` is set.
    set_end_bits(rdram, kLeaveLoop);
    if (s32(rdram, kNoCarry) == 0) write_carry_over(rdram);
}

void phase_round_end(uint8_t* rdram, zarnet_context* ctx) {
    wrestler_loop(rdram, ctx, 1);
    if (bump(rdram, kPhaseCounter) < 46) return;
    // Called once per frame from the 46th on, until the fade reports full cover. Only then may
    // phase 6 rearrange the wrestlers unseen.
    if (fade_out(rdram, ctx) != 0) return;
    put32(rdram, kPhaseCounter, 0);
    set_phase(rdram, 6);
}

void phase_round_change(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t counter = bump(rdram, kPhaseCounter);
    // All the work happens once, on frame 15; the other frames up to 30 only pass time behind the
    // cover.
    if (counter == 15) {
        put8(rdram, kRunByte, uint8_t(u8(rdram, kRunByte) & ~1));
        reset_clock(rdram, ctx, kMatchClock);
        reset_clock(rdram, ctx, kElapsedClock);
        show_clock(rdram, ctx, kMatchClock);
        GAME_CALL(80141E2C);
        wrestler_loop(rdram, ctx, 0);
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t r = record_of(i);
            init_record(rdram, ctx, i, s16(rdram, r + W::kSlot), 2);
            // Each slot has a pair of floats, x then z, eight bytes apart.
            putf(rdram, r + W::kPosX, f32(rdram, kRoundPositions + 8 * uint32_t(i)));
            if (i < 2) {
                or16(rdram, r + W::kFlagsA, 0x8);
            } else {
                or16(rdram, r + W::kFlagsA, 0x20);
                putf(rdram, r + W::kPosY, 0.0f);
            }
            putf(rdram, r + W::kPosZ, f32(rdram, kRoundPositions + 8 * uint32_t(i) + 4));
        }
        Frame frame(ctx, 32);
        // A second loop, because each heading depends on the opponent's position, which must
        // already be the new one.
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t r = record_of(i), partner = record_of(s32(rdram, r + W::kOpponent));
            put32(rdram, r + W::kFacing,
                  uint32_t(heading_of_vector(rdram, ctx, r + W::kPosX, partner + W::kPosX, frame.at(0x10))));
        }
    }
    if (counter >= 31) {
        wrestler_loop(rdram, ctx, 1);
        set_phase(rdram, 7);
    }
}

void phase_fade_in(uint8_t* rdram, zarnet_context* ctx) {
    wrestler_loop(rdram, ctx, 1);
    if (fade_in(rdram, ctx) != 0) return;
    // The round number goes up before the cue, which announces the new round.
    put32(rdram, kRound, uint32_t(s32(rdram, kRound) + 1));
    cue(rdram, ctx, 9, round_halfword(rdram));
    put32(rdram, kStartCounter, 0);
    set_phase(rdram, 8);
}

void phase_round_start(uint8_t* rdram, zarnet_context* ctx) {
    wrestler_loop(rdram, ctx, 1);
    // Tests for exactly 50, so it relies on the phases that lead here having zeroed the counter.
    if (bump(rdram, kStartCounter) != 50) return;
    set_phase(rdram, 2);
    put8(rdram, kRunByte, uint8_t(u8(rdram, kRunByte) | 1));
    // Clears the 0x08 that sent the last round to phase 5, so that an old value cannot steer the
    // next pick.
    put8(rdram, kEndByte, uint8_t(end_byte(rdram) & ~0x0C));
}

} // namespace

// The match's per-frame update: an eleven-phase machine from the start to the
// result, round changes and the drawn result of a match without play.
GAME_FUNC(ovl_d, 80127AA0, 0xA28) {
    const uint32_t ra = U32(ctx->r31);
    switch (s32(rdram, kPhase)) {
    case 0: phase_start(rdram, ctx); break;
    case 1: phase_intro(rdram, ctx); break;
    case 2: phase_running(rdram, ctx); break;
    case 3: phase_pick(rdram, ctx); break;
    case 4: phase_presentation(rdram, ctx); break;
    case 5: phase_round_end(rdram, ctx); break;
    case 6: phase_round_change(rdram, ctx); break;
    case 7: phase_fade_in(rdram, ctx); break;
    case 8: phase_round_start(rdram, ctx); break;
    case 9:
        set_end_bits(rdram, kLeaveLoop);
        GAME_CALL(8012C36C);
        set_phase(rdram, 10);
        break;
    // Phase 10 lands here and does nothing, so the result call of phase 9 is made only once.
    default: break;
    }
    ctx->r31 = S32(ra);
}

// Resets the second count: cue tables, its clock and its start value.
GAME_FUNC(ovl_d, 80128A8C, 0x4C) {
    GAME_CALL(800EEE7C);
    reset_clock(rdram, ctx, kSecondClock);
    put32(rdram, kSecondCount, uint32_t(int32_t(s8(rdram, kSecondCountStarts + uint32_t(int32_t(s8(rdram, kSecondCountSetting)))))));
}

// The wrestler whose result is presented: the first winner of the result
// word, or the first loser when the winner is planner-driven and the loser is
// not; -1 without one or two winners.
GAME_FUNC(ovl_d, 8012C1D4, 0x198) {
    const uint32_t result = u32(rdram, kResultWord);
    int32_t winners[4], losers[4], nw = 0, nl = 0;
    for (int32_t k = 0; k < 4; ++k) {
        // Each slot has its own mask in two tables, so one result word can name several winners
        // and losers. The lists fill in slot order, which makes the first entry the lowest slot.
        if (u16(rdram, kWinnerBits + 2 * uint32_t(k)) & result) winners[nw++] = k;
        if (u16(rdram, kLoserBits + 2 * uint32_t(k)) & result) losers[nl++] = k;
    }
    int32_t shown = -1;
    if (nw == 1 || nw == 2) {
        const int32_t w = winners[0];
        shown = w;
        if ((u8(rdram, record_of(w) + W::kControl) & 4) && nl > 0 &&
            !(u8(rdram, record_of(losers[0]) + W::kControl) & 4)) {
            shown = losers[0];
        }
        // `w ^ 1` is the other slot of the pair, 0 with 1 and 2 with 3. The flag follows the
        // winner even when a loser is presented.
        if (option_word(rdram) & 0x200) or16(rdram, record_of(w ^ 1) + W::kFlags68, 0x4);
    }
    ctx->r2 = S32(shown);
}
