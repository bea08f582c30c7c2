// Front-end overlay (ovl_a), the front-end flow state machine: one frame of
// a numbered state of the front-end state word (result list, controller-pak
// manager, item preview, text pages, screen fades and the exits), the start
// of the pak sequence, the sound setting per state and the selection value
// for the first front-end scene.
//
// The resident scene calls the step once per frame while the state word
// holds a state the machine owns; the step ends a sequence by writing state
// 0, or a negative flow exit word that ends the scene. States it does not
// know run the exit work, which saves the settings.
#include <cassert>

#include "flow_access.hpp"
#include "game_code/game_functions.h"
#include "zarnet/overlays.hpp"

using namespace game_code::flow;

GAME_DECL(80015DC0); // plays a sound effect
GAME_DECL(800164FC); // sound control
GAME_DECL(800F5DDC);
GAME_DECL(800F53D8);
GAME_DECL(800F603C);
GAME_DECL(800F60E8);
GAME_DECL(800F67F0); // repacks and writes the settings section
GAME_DECL(800F85AC); // packs and writes the record set
GAME_DECL(801005A4);
GAME_DECL(8010107C);
GAME_DECL(801012BC);
GAME_DECL(8010160C);
GAME_DECL(801018EC);
GAME_DECL(80101AF4);
GAME_DECL(80101C84);
GAME_DECL(80102080);
GAME_DECL(801023B8);
GAME_DECL(801025DC);
GAME_DECL(801026E0);
GAME_DECL(80102824);
GAME_DECL(80102B18);
// Pre-match scene routines, called directly.
GAME_DECL(80146584);
GAME_DECL(80160560);
GAME_DECL(801645B8);
GAME_DECL(80165EE0);
GAME_DECL(80165F30);
GAME_DECL(80167FBC);
GAME_DECL(80168A90);
GAME_DECL(8015FA48);
// These four belong to ovl_c and are called straight through GAME_CALL_IN, so each call here is
// preceded by expect_prematch_scene.
GAME_DECL_IN(8012B1D8, ovl_c);
GAME_DECL_IN(801534FC, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);
GAME_DECL_IN(80158318, ovl_c);

namespace {

// Scene entries reached through the function lookup (whichever scene is
// resident answers).
constexpr uint32_t kSceneResultEntry = 0x80123680;
constexpr uint32_t kSceneGameMode = 0x8011BB50;
constexpr uint32_t kSceneText = 0x8011DAA8;
constexpr uint32_t kSceneModelA = 0x8011DE94;
constexpr uint32_t kSceneModelB = 0x8011DF8C;

constexpr uint32_t kSelectionValue = 0x800A33B8;
// The item preview holds these four words and kScreenMode at -12; states 82 and 86 put both back
// to -1 on the way out.
constexpr uint32_t kViewWords = 0x80119118; // four words
constexpr uint32_t kScreenMode = 0x80118AA0;
constexpr uint32_t kStaticPage = 0x801190A0;  // 16 bytes
// A zero first word makes preview_models skip its kSceneModelA calls. States 83 and 86 clear all
// four words.
constexpr uint32_t kPreviewShown = 0x801190C8; // the preview's spacing word, and three after it
constexpr uint32_t kZoomWord = 0x801041B4;
constexpr uint32_t kPreviewIds = 0x80118A70;
constexpr uint32_t kAttributeBits = 0x801193D8;
constexpr uint32_t kSceneScreen = 0x80179060;
constexpr uint32_t kScreenBytes = 0x8016DFC5;

// First state of the pak sequence: 60 fades, 61 to 68 share one routine, 69 closes or goes on to
// 70, and 70 to 74 work on the pak.
constexpr uint32_t kPakSequence = 60;
// Value of kPakStatus that makes state 72 go back to state 61 instead of running its usual
// routine.
constexpr int32_t kStatusRestart = 10;

// Calls into the pre-match scene overlay's own routines are direct: only
// that overlay may be resident when the machine reaches them.
void expect_prematch_scene() {
    assert(!zarnet::overlays::is_section_loaded(static_cast<uint16_t>(game_code::Section::ovl_b)) &&
           "a pre-match scene routine called while the first front-end scene is resident");
}

// A nonzero result means busy: state 81 then ignores the confirm buttons, and state 86 waits.
int32_t prematch_busy(uint8_t* rdram, zarnet_context* ctx) {
    expect_prematch_scene();
    call_args(ctx, {});
    GAME_CALL_IN(8012B1D8, ovl_c);
    return int32_t(U32(ctx->r2));
}

int32_t scene_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t vram, std::initializer_list<uint32_t> a) {
    call_args(ctx, a);
    LOOKUP_FUNC(vram)(rdram, ctx);
    return int32_t(U32(ctx->r2));
}

// The level is signed: the states use both negative and positive fades, with 0 as the point they
// return to.
int32_t level(const uint8_t* rdram) { return word(rdram, kFadeLevel); }
void set_level(uint8_t* rdram, int32_t v) { set_word(rdram, kFadeLevel, v); }

// Moves the fade level toward `target` by `step`; true once it is there
// (the state's action runs on that frame).
bool faded_to(uint8_t* rdram, int32_t target, int32_t step) {
    const int32_t now = level(rdram);
    if (now == target) return true;
    set_level(rdram, now < target ? std::min(now + step, target) : std::max(now - step, target));
    return false;
}

void fill_words(uint8_t* rdram, uint32_t at, uint32_t count, int32_t v) {
    for (uint32_t i = 0; i < count; ++i) set_word(rdram, at + 4 * i, v);
}

// Reached from the default case of step, so a state number without its own case ends the scene
// with exit word -1. State 102 relies on this: it moves on to 103, which has no case.
void exit_work(uint8_t* rdram, zarnet_context* ctx) {
    FLOW_CALL(800F67F0);
    set_word(rdram, kExitWord, -1);
    put16(rdram, kReturnHalf, 1);
    set_word(rdram, kStateWord, 0);
    set_level(rdram, 255);
}

// Model calls of the item preview's states.
void preview_models(uint8_t* rdram, zarnet_context* ctx) {
    fill_words(rdram, kViewWords, 4, -12);
    set_word(rdram, kScreenMode, -12);
    if (u32(rdram, kPreviewIds) == 0) return;
    scene_entry(rdram, ctx, kSceneModelB, {0, uint32_t(int32_t(s16(rdram, 0x8017838A))), 0, 6});
    if (u32(rdram, kPreviewShown) == 0) return;
    scene_entry(rdram, ctx, kSceneModelA, {1, 0xC01, 3, 6});
    if (u32(rdram, kAttributeBits) & 0x800) scene_entry(rdram, ctx, kSceneModelA, {2, 0xC01, 2, 6});
}

// The table is reached through a pointer word and holds halfwords, so index 3 reads at byte offset
// 6.
uint32_t choice_item(const uint8_t* rdram, uint32_t i) {
    return u16(rdram, u32(rdram, game_code::pick::kChoiceItemsWord) + 2 * i);
}

// List browsing of the item preview (state 81).
void browse_preview(uint8_t* rdram, zarnet_context* ctx) {
    // In the preview, kArgument is the list length. A negative value means there is no list and
    // the cursor is itself the item, so zero or less turns browsing off.
    const int32_t n = word(rdram, kArgument);
    int32_t i = word(rdram, kCursor);
    bool moved = false;
    if (n > 0) {
        // Up is tested first and wins if both repeat. The cursor stops at the ends without
        // wrapping: with n = 5 and i = 4, Down changes nothing and moved stays false.
        if (repeated(rdram, kUp) && i != 0) {
            --i;
            moved = true;
        } else if (repeated(rdram, kDown) && i < n - 1) {
            ++i;
            moved = true;
        }
    }
    if (moved) {
        set_word(rdram, kCursor, i);
        FLOW_CALL(80160560, u32(rdram, 0x8017873C) + 0x440, 9, uint32_t(i));
        FLOW_CALL(80101C84, choice_item(rdram, uint32_t(i)));
        sound(rdram, 0x404);
    }
    const int32_t busy = prematch_busy(rdram, ctx);
    // Confirming is refused on a frame where the cursor moved, since the newly chosen item was
    // only just requested, and while the pre-match scene is busy.
    if (busy == 0 && !moved && pressed(rdram, kConfirm | kCLeft)) {
        go(rdram, 82);
        sound(rdram, 0x403);
        FLOW_CALL(80165F30, u32(rdram, kSceneScreen) == 4 ? 5u : 15u);
        // Returning here skips the zoom update below; state 82 sets the zoom word to 0 itself.
        return;
    }
    put32(rdram, kZoomWord, held(rdram, kButtonZ) ? 160 : 0);
}

// One frame of state s.
void step(uint8_t* rdram, zarnet_context* ctx, int32_t s) {
    // Both are snapshots from the start of the frame. A case that needs a value changed by a call
    // it made has to read the word again, as state 41 does with kMode.
    const int32_t counter = word(rdram, kCounter);
    const int32_t mode = word(rdram, kMode);
    switch (s) {
    // Fades to -255 and leaves through exit word -2. The state word stays at 1, unlike in states
    // 95 and 97, which clear it.
    case 1:
        if (!faded_to(rdram, -255, 16)) return;
        put16(rdram, kSelectionValue, uint16_t(FLOW_CALL(80102B18)));
        set_word(rdram, kExitWord, -2);
        put16(rdram, kReturnHalf, 33);
        return;
    case 31:
        if (!faded_to(rdram, -255, 16)) return;
        if (mode == 6) {
            // Two signed halfwords and two unsigned bytes are widened to full words, so a halfword
            // of 0xFFFF becomes -1 while a byte of 0xFF becomes 255.
            put32(rdram, 0x800A0730, uint32_t(int32_t(s16(rdram, 0x8009C1C8))));
            put32(rdram, 0x800A35B8, u8(rdram, 0x8009C1D0));
            put32(rdram, 0x800A0734, uint32_t(int32_t(s16(rdram, 0x8009C1CA))));
            put32(rdram, 0x800A35BC, u8(rdram, 0x8009C1D1));
        }
        set_word(rdram, kExitWord, -4);
        put16(rdram, kReturnHalf, 12);
        put32(rdram, 0x8009D5DC, 0);
        return;
    case 37:
        if (!faded_to(rdram, -192, 16)) return;
        go(rdram, 38);
        // Inverts the low bit of the mode: mode 6 gives phase 1, mode 7 gives phase 0.
        set_word(rdram, kResultPhase, 1 - (mode & 1));
        FLOW_CALL(80168A90, kResultRows);
        // State 38 uses the sign of this result to choose its way out, and state 40 passes it on
        // to 80146584.
        set_word(rdram, kArgument, FLOW_CALL(801025DC));
        return;
    case 38: {
        // Zero keeps the list open, a positive value moves forward and a negative one backs out
        // through state 44.
        const int32_t v = FLOW_CALL(801023B8);
        if (v > 0) {
            if (word(rdram, kArgument) < 0) {
                put16(rdram, kScreenHalf, uint16_t(FLOW_CALL(80165EE0, 39)));
                go(rdram, 39);
            } else if ((mode & 2) == 0) {
                scene_entry(rdram, ctx, kSceneResultEntry, {});
                expect_prematch_scene();
                // The callee takes five arguments. Under the MIPS calling convention the first
                // four go in registers and the fifth at offset 16 of the caller's stack frame,
                // which is why a frame is pushed around the call.
                const uint32_t frame = push_frame(ctx, 24);
                put32(rdram, frame + 16, uint32_t(int32_t(s16(rdram, kScreenHalf))));
                call_args(ctx, {3, 0, u32(rdram, kCursor), 0});
                GAME_CALL_IN(80157A34, ovl_c);
                pop_frame(ctx, 24);
                put16(rdram, kScreenHalf, uint16_t(U32(ctx->r2)));
                go(rdram, 0);
            } else {
                FLOW_CALL(801026E0);
                go(rdram, 41);
            }
        } else if (v < 0) {
            if (scene_entry(rdram, ctx, kSceneGameMode, {}) == 4) FLOW_CALL(800F85AC);
            // Picks an 8-byte record by index and widens two neighbouring signed bytes to
            // halfwords; index 2 reads 0x800A3196 and 0x800A3197.
            const uint32_t w = u32(rdram, 0x8009D60C);
            put16(rdram, 0x800A4174, uint16_t(int32_t(s8(rdram, 0x800A3186 + 8 * w))));
            put16(rdram, 0x800A4176, uint16_t(int32_t(s8(rdram, 0x800A3187 + 8 * w))));
            go(rdram, 44);
        }
        return;
    }
    case 39: {
        // State 38 comes here with a negative kArgument: -1 selects 0xF68E, other values 0xF68F.
        // The mask mode & 6 gives 0, 2, 4 or 6, which is already a byte offset into a table of
        // four halfwords.
        const uint32_t title = word(rdram, kArgument) != -1 ? 0xF68F : 0xF68E;
        FLOW_CALL(80102080, uint32_t(counter + 128), title, u16(rdram, 0x8010C11C + uint32_t(mode & 6)));
        // The button is looked at only once the fade is complete, so a press during the fade does
        // not skip the page.
        if (!faded_to(rdram, -255, 16) || !pressed(rdram, kConfirm)) return;
        if (mode & 2) FLOW_CALL(801026E0);
        go(rdram, 40);
        return;
    }
    case 40: {
        if (counter < 32) return;
        int32_t screen;
        // Bit 8 of the mode is set by state 41, so this tells the path 38, 41, 42, 40 from the
        // path 38, 39, 40. On the first path a negative screen is replaced by 12.
        if ((mode & 8) == 0) {
            screen = FLOW_CALL(80146584, u32(rdram, kArgument), kResultRows);
        } else {
            expect_prematch_scene();
            call_args(ctx, {0x612});
            GAME_CALL_IN(80158318, ovl_c);
            screen = int32_t(U32(ctx->r2));
            if (screen < 0) screen = 12;
        }
        put16(rdram, kScreenHalf, uint16_t(screen));
        // The state word is read again because the routine just called may have chosen another
        // state. Only if it is still 40 does the machine move to 44; otherwise that choice is kept
        // and the counter restarts for it.
        if (word(rdram, kStateWord) == 40) {
            go(rdram, 44);
        } else {
            set_word(rdram, kCounter, 0);
        }
        return;
    }
    case 41:
        if (!faded_to(rdram, -255, 16)) return;
        expect_prematch_scene();
        call_args(ctx, {});
        GAME_CALL_IN(801534FC, ovl_c);
        // kMode is read after the call, not taken from the snapshot, so a change made by the call
        // survives. Bit 8 directs state 40 to the ovl_c routine.
        set_word(rdram, kMode, word(rdram, kMode) | 8);
        go(rdram, 42);
        return;
    case 42:
        draw_text(rdram, ctx, 0xF694, 240, 80, 0x8030, 0xC22);
        draw_copy(rdram, ctx, uint32_t(scene_entry(rdram, ctx, kSceneText, {0})), 240, 120, 0x8030, 0xC22);
        draw_text(rdram, ctx, 0xF695, 240, 150, 0x8030, 0xC22);
        draw_copy(rdram, ctx, uint32_t(scene_entry(rdram, ctx, kSceneText, {1})), 240, 180, 0x8030, 0xC22);
        if (pressed(rdram, kConfirm)) go(rdram, 40);
        return;
    case 44:
    case 78:
        if (faded_to(rdram, 0, 16)) go(rdram, 0);
        return;
    case 52: go(rdram, 53); return;
    case 53:
        draw_text(rdram, ctx, 0xA00, 240, 120, 0, 4);
        if (counter == 5) sound(rdram, 0x41C);
        if (!pressed(rdram, kConfirm)) return;
        go(rdram, 59);
        FLOW_CALL(80165F30, 4);
        put16(rdram, kScreenHalf, 17);
        return;
    case 59:
        go(rdram, 0);
        put16(rdram, kScreenHalf, 17);
        return;
    case 60:
        if (counter == 1) sound(rdram, 0x40D);
        // The level runs from 0 down to -120 over counters 0 to 15.
        if (counter < 16) {
            set_level(rdram, -8 * counter);
            return;
        }
        set_word(rdram, kPromptChoice, 1);
        go(rdram, 61);
        return;
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
    case 68:
        if (FLOW_CALL(801005A4) != 0) go(rdram, 69);
        return;
    case 69:
        // Mode -2 is left by state 72 when the pak status asked for a restart: the sequence then
        // returns to state 70 and reads the status again instead of closing. Clearing the mode
        // stops a second pass by the same mark.
        if (mode == -2) {
            go(rdram, 70);
            set_word(rdram, kMode, 0);
        } else if (counter <= 15) {
            // Reverse of state 60: counter 1 gives -120 and counter 15 gives -8. The next step
            // sets exactly 0 and ends the sequence.
            set_level(rdram, 8 * counter - 128);
            if (counter == 1) sound(rdram, 0x40E);
        } else {
            FLOW_CALL(8010107C);
            set_level(rdram, 0);
            go(rdram, 0);
        }
        return;
    case 70:
        set_word(rdram, kPakStatus, FLOW_CALL(800F53D8, 0));
        set_word(rdram, kPakPort, 0);
        if (mode == 0) {
            set_level(rdram, -256);
        } else {
            FLOW_CALL(800F603C);
            set_level(rdram, -128);
        }
        FLOW_CALL(800F5DDC, 0);
        // -1 records that 800F60E8 returned 0; any other result is stored as 0.
        set_word(rdram, kArgument, FLOW_CALL(800F60E8) == 0 ? -1 : 0);
        go(rdram, 71);
        return;
    case 71:
        FLOW_CALL(801012BC, 0);
        go(rdram, 72);
        return;
    case 72:
        // Sends the sequence back through states 61 to 69 with message code 0x10A. Mode -2 is what
        // makes state 69 return to state 70 afterwards.
        if (word(rdram, kPakStatus) == kStatusRestart) {
            go(rdram, 61);
            set_word(rdram, kMode, -2);
            set_word(rdram, kCursor, 0);
            set_word(rdram, kArgument, 0x10A);
            return;
        }
        FLOW_CALL(8010160C);
        return;
    case 73: FLOW_CALL(801018EC); return;
    case 74: FLOW_CALL(80101AF4); return;
    case 75:
        if (counter < 24) {
            // Climbs from -192 at counter 0 to -8 at counter 23, then state 75 finishes at 0.
            set_level(rdram, 8 * counter - 192);
            return;
        }
        set_level(rdram, 0);
        go(rdram, 0);
        return;
    case 76:
        if (faded_to(rdram, -128, 16)) go(rdram, 77);
        return;
    case 77:
        if (pressed(rdram, kConfirm | kCLeft)) go(rdram, 78);
        return;
    case 79: {
        fill_words(rdram, kViewWords, 4, -12);
        set_word(rdram, kScreenMode, -12);
        put32(rdram, 0x801181A0, 0);
        put32(rdram, 0x80118AB0, 0);
        const uint32_t cursor = u32(rdram, kCursor);
        // With a negative kArgument the cursor is the item itself; otherwise it indexes the choice
        // list. With kArgument 5 and cursor 2, the item is the halfword at offset 4 of the list.
        FLOW_CALL(80101C84, word(rdram, kArgument) < 0 ? cursor : choice_item(rdram, cursor));
        FLOW_CALL(8015FA48, 1, 0xC01, 7);
        FLOW_CALL(8015FA48, 2, 0xC01, 6);
        sound(rdram, 0x401);
        go(rdram, 80);
        return;
    }
    case 80:
        if (counter < 8) return;
        preview_models(rdram, ctx);
        go(rdram, 81);
        FLOW_CALL(80165F30, u32(rdram, kSceneScreen) == 4 ? 6u : 16u);
        return;
    case 81:
        preview_models(rdram, ctx);
        browse_preview(rdram, ctx);
        return;
    case 82:
        preview_models(rdram, ctx);
        put32(rdram, kZoomWord, 0);
        // The models are still run while the counter is below 8; the view words are restored only
        // on the closing frame.
        if (counter < 8) return;
        go(rdram, 0);
        put16(rdram, kScreenHalf, u16(rdram, 0x800A4022));
        decrement_countdown(rdram);
        fill_words(rdram, kViewWords, 4, -1);
        set_word(rdram, kScreenMode, -1);
        FLOW_CALL(801645B8, word(rdram, kArgument) < 0 ? 3u : 1u);
        return;
    case 83:
        if (mode != 0) fill_words(rdram, kPreviewShown, 4, 0);
        FLOW_CALL(80165F30, mode == 0 ? 11u : 13u);
        if (counter >= 8) go(rdram, 0);
        return;
    // Does nothing on purpose of the dispatch: without its own case this state would fall into the
    // default and end the scene.
    case 84: return;
    case 85: {
        // One signed byte per 8-byte record, chosen by the current screen: screen 17 reads at
        // offset 136. A negative byte is replaced by 12.
        const int32_t b = s8(rdram, kScreenBytes + 8 * uint32_t(int32_t(s16(rdram, kScreenHalf))));
        FLOW_CALL(80165F30, uint32_t(b < 0 ? 12 : b));
        go(rdram, 86);
        return;
    }
    case 86: {
        if (prematch_busy(rdram, ctx) != 0) return;
        const int32_t a = word(rdram, kArgument);
        // Once the scene is no longer busy, kArgument decides the way on: -2 fades out through
        // state 31, zero or more becomes the new screen, and other negative values keep the
        // current one.
        if (a == -2) {
            go(rdram, 31);
            fill_words(rdram, kPreviewShown, 4, 0);
        } else {
            fill_words(rdram, kViewWords, 4, -1);
            set_word(rdram, kScreenMode, -1);
            if (a >= 0) put16(rdram, kScreenHalf, uint16_t(a));
            go(rdram, 0);
        }
        set_word(rdram, kArgument, 0);
        return;
    }
    case 87:
        fill_words(rdram, kStaticPage, 4, -1);
        set_level(rdram, -256);
        sound(rdram, 0x40D);
        go(rdram, 88);
        return;
    case 88:
        fill_words(rdram, kStaticPage, 4, -1);
        draw_list(rdram, ctx, word(rdram, kCursor) == 0 ? 0x8010C0F8 : 0x8010C0FC);
        return;
    case 90:
        sound(rdram, 0x40D);
        // Presumes Z is held from the opening press; state 91 clears this as soon as it sees Z up.
        set_word(rdram, kArgument, 1);
        set_word(rdram, kStateWord, 91);
        return;
    case 91:
        if (!held(rdram, kButtonZ)) set_word(rdram, kArgument, 0);
        FLOW_CALL(80102824, u32(rdram, kCursor));
        if (counter >= 8) set_word(rdram, kStateWord, 92);
        return;
    case 92: {
        FLOW_CALL(80102824, u32(rdram, kCursor));
        // If Z has been held since the start, letting go closes the view. If it was released
        // during state 91, the view stays until Confirm or Z is pressed, so both a hold and a tap
        // work.
        const bool done = word(rdram, kArgument) == 0 ? pressed(rdram, kConfirm | kButtonZ) : !held(rdram, kButtonZ);
        if (!done) return;
        set_word(rdram, kStateWord, 94);
        FLOW_CALL(80167FBC);
        sound(rdram, 0x40E);
        return;
    }
    case 94:
        if (counter < 4) return;
        set_level(rdram, 0);
        go(rdram, 0);
        return;
    case 95:
        // Written on each frame of the fade, not just at its end.
        set_word(rdram, 0x80118EC0, -1);
        if (!faded_to(rdram, -255, 32)) return;
        set_word(rdram, kExitWord, -5);
        put16(rdram, kReturnHalf, 33);
        set_word(rdram, kStateWord, 0);
        return;
    case 97:
        if (!faded_to(rdram, 255, 32)) return;
        set_word(rdram, kExitWord, -6);
        put16(rdram, kReturnHalf, 0);
        set_word(rdram, kStateWord, 0);
        return;
    case 99:
        // There is no clamp here: from 0 the level reaches 256 on the 32nd frame, and that frame
        // performs the exit.
        set_level(rdram, level(rdram) + 8);
        if (level(rdram) <= 254) return;
        put16(rdram, kReturnHalf, 0);
        set_word(rdram, kExitWord, -3);
        go(rdram, 0);
        return;
    case 101:
        set_level(rdram, level(rdram) + 8);
        if (level(rdram) < 0) return;
        // Steps of 8 may overshoot, as from -255 to 1, so the level is set to exactly 0.
        set_level(rdram, 0);
        set_word(rdram, kStateWord, 0);
        return;
    case 102:
        // Moves away from 0 on whichever side the level already is; 0 itself counts as the
        // positive side.
        set_level(rdram, level(rdram) < 0 ? level(rdram) - 8 : level(rdram) + 8);
        if (level(rdram) < -254 || level(rdram) > 254) go(rdram, 103);
        return;
    default: exit_work(rdram, ctx); return;
    }
}

} // namespace

// One frame of state a0 of the front-end state word.
GAME_FUNC(ovl_a, 80102D14, 0x1000) {
    // The state is taken from a0 before anything is called, because calls reuse the argument
    // registers.
    const int32_t s = int32_t(U32(ctx->r4));
    // Capping the counter before the step keeps it within a positive halfword however long a state
    // lasts, so tests such as counter >= 8 stay true.
    if (word(rdram, kCounter) > 0x7FFF) set_word(rdram, kCounter, 0x7FFF);
    // Clears the request left by the previous frame. The word is read once after the step, so at
    // most one requested sound is played from here per frame.
    sound(rdram, -1);
    step(rdram, ctx, s);
    const int32_t request = word(rdram, kSoundRequest);
    if (request >= 0) FLOW_CALL(80015DC0, uint32_t(int32_t(int16_t(request))));
}

// Starts the controller-pak sequence: message code a0, cursor a1.
GAME_FUNC(ovl_a, 8010128C, 0x30) {
    const uint32_t code = U32(ctx->r4), cursor = U32(ctx->r5);
    go(rdram, kPakSequence);
    // Mode 0 removes any leftover -2, which state 69 would take as an order to go on to state 70.
    set_word(rdram, kMode, 0);
    put32(rdram, kCursor, cursor);
    put32(rdram, kArgument, code);
}

// Sound setting for the current state; v0 as the scene logic expects.
GAME_FUNC(ovl_a, 80102C7C, 0x98) {
    const int32_t s = word(rdram, kStateWord);
    if (s >= 46 && s <= 50) {
        ctx->r2 = 17;
        return;
    }
    if (s == 70 || s == 72 || s == 75 || (s >= 87 && s <= 89)) {
        ctx->r2 = 0;
        return;
    }
    // The faded states 76 and 77 carry their setting in the cursor word.
    if (s == 76 || s == 77) {
        ctx->r2 = S32(u32(rdram, kCursor));
        return;
    }
    ctx->r2 = S32(0xFFFFFFFF);
    // These states return -1 without touching the sound control. The remaining ones also return
    // -1, but only after the call below.
    if ((s >= 79 && s <= 86) || (s >= 90 && s <= 95) || s == 97) return;
    const uint32_t channel = s == 78 ? 8 : (s == 99 || s == 100) ? 16 : 0;
    FLOW_CALL(800164FC, 0, channel, 0);
    // Set a second time because the call may overwrite v0.
    ctx->r2 = S32(0xFFFFFFFF);
}

// Selection value from the game-state halfword: (class << 8) | variant.
GAME_FUNC(ovl_a, 80102B18, 0x164) {
    const uint32_t g = u16(rdram, kGameState);
    uint32_t cls;
    // The whole nibble has to match, so 0x30 or 0 gives class 4. For example, 0x0022 gives class 2
    // and variant 1, packed as 0x0201.
    switch (g & 0xF0) {
    case 0x10: cls = 1; break;
    case 0x20: cls = 2; break;
    case 0x40: cls = 3; break;
    default: cls = 4; break;
    }
    int32_t variant = 0;
    const int32_t c = s8(rdram, 0x800A1B90);
    // Bit 0x2000 takes priority over the low nibble.
    if (g & 0x2000) {
        variant = 4;
    } else if ((g & 0xF) == 2) {
        variant = 1;
    } else if ((g & 0xF) == 1) {
        const uint32_t f = u8(rdram, 0x800B5D3E + 58 * uint32_t(c));
        // In the 58-byte record picked by c, bit 0x40 is tested before the 0x38 bits. With none of
        // them set the variant is c + 5, so c = 2 gives 7.
        variant = (f & 0x40) != 0 ? 0 : (f & 0x38) != 0 ? 3 : c + 5;
        const int32_t forced = s32(rdram, 0x800A4AB0);
        // A negative word or 3 keeps the class found above; 5, for instance, replaces it with
        // class 2.
        if (forced >= 0 && forced != 3) cls = uint32_t(forced - 3);
    } else if ((g & 0xF) == 11) {
        // k counts the leading records whose halfword is not zero, stopping at 10. With k = 8, c =
        // 7 gives variant 3, c = 6 gives 2 and c = 4 gives 9, so the last two entries are singled
        // out.
        int32_t k = 0;
        while (k < 10 && u16(rdram, 0x800B5D32 + 58 * uint32_t(k)) != 0) ++k;
        variant = c == k - 1 ? 3 : c == k - 2 ? 2 : c + 5;
    }
    // Masking the variant to 8 bits keeps a negative one from spilling into the class byte.
    ctx->r2 = S32((cls << 8 | (uint32_t(variant) & 0xFF)) & 0xFFFF);
}
