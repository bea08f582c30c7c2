// Pre-match scene logic (ovl_c): the schedule's confirm handler on the
// match-list screen in game state 1, and the start of a new schedule. The
// schedule runs 44 steps kept in the settings block; each step builds a
// card of matches, starts them, takes their results and advances, with the
// unlock pass wherever the schedule table asks for it.
#include "match_list_screen.hpp"
#include "prematch_settings.hpp"

using namespace game_code::prematch::logic;
using namespace game_code::prematch::settings;
namespace ml = game_code::prematch::match_list;

// One dispatcher turns the action codes of the schedule screen into operations on the settings
// block and the match records, and returns the next panel or -1 to stay. A step normally runs
// through building the card, playing its matches and advancing, while opening a slot or showing
// the card picks up from what is stored. The card-ready byte links these operations: building sets
// it, advancing clears it and showing tests it. The dispatcher is entered again from within, by a
// new schedule with 0x638 and by a slot without a player id with 0x610.
GAME_DECL(80032540);
GAME_DECL(800F67F0);
GAME_DECL(800F9810);
GAME_DECL(800F9CEC);
GAME_DECL(80145CF8);
GAME_DECL(80146340);
GAME_DECL(8014982C);
GAME_DECL(8014AFBC);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
GAME_DECL(8014CD98);
GAME_DECL(8014E994);
GAME_DECL(8014EAD8);
GAME_DECL(8014F748);
GAME_DECL(8014F858);
GAME_DECL(8014FA6C);
GAME_DECL_IN(801544B0, ovl_c);
GAME_DECL_IN(801548CC, ovl_c);
GAME_DECL_IN(80154A3C, ovl_c);
GAME_DECL_IN(80154E88, ovl_c);
GAME_DECL_IN(80154F7C, ovl_c);
GAME_DECL_IN(80155710, ovl_c);
GAME_DECL_IN(80155ACC, ovl_c);
GAME_DECL_IN(80155D68, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);
GAME_DECL_IN(80157F30, ovl_c);
GAME_DECL_IN(8015803C, ovl_c);
GAME_DECL_IN(8015821C, ovl_c);
GAME_DECL_IN(80158318, ovl_c);

namespace {

// Flags in a step's schedule word. The first is read for the step being left, the second when a
// card is built, the third for the step just reached.
constexpr uint32_t kPhaseEnd = 0x8000000, kUnlockAtCard = 0x4000000, kUnlockAtStep = 0x2000000;

// The card's first record.
constexpr uint32_t kFirstType = 0x800B5D3E;   // type byte; 0x40 a league or bracket card
constexpr uint32_t kFirstResult = 0x800B5D57; // result code

constexpr uint32_t kCaptions = 0x80178C1C; // word: the caption panel's objects
constexpr uint32_t kPicksNeeded = 0x800A4164;

// Panel ids that the handler returns as the next panel; kScreen is the schedule screen itself.
constexpr int32_t kScreen = 12, kScheduleEnd = 0x13, kMatchPanel = 0x12, kBoardPanel = 8;

uint32_t object(const uint8_t* rdram, uint32_t k) { return ml::screen_object(rdram, k); }
uint32_t step(const uint8_t* rdram) { return u8(rdram, kStep); }
uint32_t schedule_word(const uint8_t* rdram, uint32_t s) { return u32(rdram, kSchedule + 4 * s); }
int32_t panel_id(const uint8_t* rdram) { return s16(rdram, st::kPanelId); }

void or16(uint8_t* rdram, uint32_t a, uint16_t bits) { put16(rdram, a, uint16_t(u16(rdram, a) | bits)); }
void and16(uint8_t* rdram, uint32_t a, uint16_t mask) { put16(rdram, a, uint16_t(u16(rdram, a) & mask)); }

void button_row(uint8_t* rdram, uint16_t n) { ml::apply_button_row(rdram, n); }

// The list window around the selection, as when the screen was shown.
void window_reset(uint8_t* rdram) {
    ml::place_window(rdram, ml::selection(rdram), int32_t(u16(rdram, ml::list_object(rdram) + ml::kLastRow)));
}

void reset_queue(uint8_t* rdram) { put16(rdram, st::kQueueCount, 0); }

// Holds no state of its own, so one is made for each dispatch. The call macros take no memory or
// context argument and rely on the names rdram and ctx being in scope.
struct Handler {
    uint8_t* rdram;
    zarnet_context* ctx;

    int32_t unlock(uint32_t mode, uint32_t a1, uint32_t a2, uint32_t a3, int32_t fallback) {
        // The fallback is the fifth argument and must be in its stack word before the call is
        // made.
        stack_words(rdram, ctx, {uint32_t(fallback)});
        return PM_CALL_IN(80157A34, ovl_c, mode, a1, a2, a3);
    }

    // The caption panel back to its plain look.
    void plain_captions() {
        const uint32_t o = u32(rdram, kCaptions);
        put16(rdram, o + 0x52A, 8);
        // Clears the low four flag bits, among them the 2 that build_card() sets.
        and16(rdram, o + 0x512, 0xFFF0);
    }

    // A card of single matches: the list comes forward and its first match
    // is set up.
    void single_card() {
        PM_CALL(8014F748, 0, uint32_t(-40));
        const uint32_t list = object(rdram, 4);
        or16(rdram, list + st::object_field::kFlags, 0x0008);
        PM_CALL(8014F748, list, 1);
        PM_CALL_IN(80155ACC, ovl_c);
    }

    // The entrants of a league or bracket card from its first record.
    void board_entrants() {
        put16(rdram, st::kEntrantCount, uint16_t(PM_CALL_IN(801544B0, ovl_c, ml::kRecords, 1)));
        PM_CALL(80145CF8);
    }

    int32_t show_card() {
        // Past the last step there is no card to show, so the end panel is next. This is tested
        // before the card-ready byte, which is not looked at in that case.
        if (step(rdram) >= kLastStep) {
            plain_captions();
            put16(rdram, kPicksNeeded, 2);
            return kScheduleEnd;
        }
        ml::set_mode(rdram, 2);
        PM_CALL(8014FA6C, uint32_t(-2));
        // Without a built card the screen stays and offers button row 0x207.
        if (u8(rdram, kCardReady) == 0) {
            button_row(rdram, 0x207);
            reset_queue(rdram);
            return -1;
        }
        if ((u8(rdram, kFirstType) & 0x40) == 0) {
            single_card();
            put16(rdram, st::kEntrantCount, 2);
            reset_queue(rdram);
            return -1;
        }
        board_entrants();
        PM_CALL(800F9CEC, uint32_t(-1));
        int32_t r;
        if ((u16(rdram, st::kGameState) & 0x1000) == 0) {
            r = PM_CALL_IN(80154F7C, ovl_c, 0);
        } else {
            PM_CALL(8014982C, 0);
            // Two entrants need no board: they are paired as 0 and 1 and go straight to the match
            // panel. Three or more get the board panel.
            if (s16(rdram, st::kEntrantCount) < 3) {
                put16(rdram, st::kPairFirst, 0);
                put16(rdram, st::kPairSecond, 1);
                PM_CALL(8014B3C0, 0);
                PM_CALL(8014C81C, 1);
                PM_CALL(8014AFBC, 1);
                r = kMatchPanel;
            } else {
                r = kBoardPanel;
                PM_CALL(80145CF8);
                PM_CALL(80146340);
            }
        }
        reset_queue(rdram);
        return r;
    }

    int32_t advance() {
        // Must come before the step is changed, since the phase-end flag belongs to the step being
        // left. The old step is copied to kStepBefore for the same reason.
        PM_CALL_IN(80155D68, ovl_c, schedule_word(rdram, step(rdram)) & kPhaseEnd);
        put8(rdram, kStepBefore, uint8_t(step(rdram)));
        put8(rdram, kStep, uint8_t(PM_CALL_IN(80157F30, ovl_c)));
        // The new step has no card yet; show_card() waits on this byte until build_card() sets it.
        put8(rdram, kCardReady, 0);
        PM_CALL(800F9810, 0);
        PM_CALL(800F67F0);
        PM_CALL(8014F748, object(rdram, 4), 0);
        PM_CALL_IN(8015803C, ovl_c, uint32_t(-1));
        const uint32_t s = step(rdram);
        button_row(rdram, s < kLastStep ? 0x207 : 0xA08);
        // Looks at the word of the step just reached. With the flag the unlock pass gets 5 and the
        // step number, without it 9 and 0.
        const int32_t r = (schedule_word(rdram, s) & kUnlockAtStep)
                              ? unlock(2, 5, uint32_t(panel_id(rdram)), s, -1)
                              : unlock(2, 9, uint32_t(panel_id(rdram)), 0, -1);
        reset_queue(rdram);
        return r;
    }

    // Starts or plays the selected match; bit 0x10 asks for the match itself.
    int32_t play(bool result_step) {
        const int32_t sel = ml::selection(rdram);
        // Without the result step the selected match is only handed to 80154F7C, whose answer is
        // the next panel.
        if (!result_step) return PM_CALL_IN(80154F7C, ovl_c, uint32_t(sel));
        // The selection sits below bit 0x10, so match 2 is passed as 0x12.
        PM_CALL_IN(80154F7C, ovl_c, uint32_t(sel | 0x10));
        PM_CALL(8014CD98, 0);
        // Non-zero sends the player to the match panel, with rules bit 0x80000 set for the scene
        // start to read on return. Zero books the outcome at once and stays on this screen unless
        // the unlock pass names another panel.
        if (PM_CALL(8014EAD8) != 0) {
            put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) | 0x80000);
            return kMatchPanel;
        }
        PM_CALL_IN(80155710, ovl_c, uint32_t(PM_CALL(8014E994)));
        const uint8_t t = u8(rdram, ml::record(sel) + ml::kRecordType);
        const int32_t r = PM_CALL_IN(8015821C, ovl_c, t) != 0 ? unlock(0, 6, uint32_t(panel_id(rdram)), t, kScreen)
                                                              : unlock(0, 9, uint32_t(panel_id(rdram)), 0, kScreen);
        PM_CALL_IN(80155ACC, ovl_c);
        reset_queue(rdram);
        return r;
    }

    int32_t holder_pass() {
        const int32_t x = PM_CALL(8000A2B0, u16(rdram, kPlayerId));
        const uint8_t h = u8(rdram, kHolderFirst);
        // True when the three holder bytes are equal to each other and to the value looked up for
        // the player; one different byte selects the other unlock call.
        const bool all = x == h && h == u8(rdram, kHolderFirst + 1) && h == u8(rdram, kHolderFirst + 2);
        const int32_t r = all ? unlock(3, 7, 0x21, 0, -1) : unlock(3, 8, 1, 0, -1);
        reset_queue(rdram);
        return r;
    }

    int32_t build_card() {
        or16(rdram, u32(rdram, kCaptions) + 0x512, 2);
        ml::set_mode(rdram, 2);
        // Step 0 is raised to 1 before anything is looked up, so a card is never built for step 0.
        if (step(rdram) == 0) put8(rdram, kStep, 1);
        // The record list is cleared before the new card is filled in, so no result code of the
        // previous card remains in it.
        PM_CALL(80032540, ml::kRecords, ml::kListBytes);
        put8(rdram, kCardRow, uint8_t(PM_CALL_IN(80154E88, ovl_c, step(rdram), 0)));
        PM_CALL_IN(80154A3C, ovl_c, u8(rdram, kCardRow));
        put8(rdram, kCardReady, 1);
        PM_CALL(800F9810, 0);
        PM_CALL(800F67F0);
        PM_CALL_IN(801548CC, ovl_c, u8(rdram, kCardRow));
        PM_CALL(8014FA6C, 0);
        int32_t r;
        if ((u8(rdram, kFirstType) & 0x40) == 0) {
            single_card();
            r = panel_id(rdram);
            put16(rdram, st::kEntrantCount, 2);
        } else {
            board_entrants();
            PM_CALL(800F9810, 0);
            r = PM_CALL_IN(80154F7C, ovl_c, 0);
        }
        // The panel chosen so far is passed as the fallback, so r must be settled before this
        // call.
        if (schedule_word(rdram, step(rdram)) & kUnlockAtCard) {
            r = unlock(1, 5, uint32_t(panel_id(rdram)), step(rdram), r);
        }
        reset_queue(rdram);
        return r;
    }

    void screen_reset() {
        const int32_t k = ml::slot(rdram);
        // The slot byte comes with the save; one outside the three slots
        // names no slot object to style or to take the list's place from.
        if (ml::slot_valid(k)) {
            PM_CALL(8014F858, uint32_t(k), 0);
            const uint32_t slot_object = object(rdram, ml::kFirstSlotObject + uint32_t(k));
            const uint32_t tmpl = u32(rdram, slot_object + st::object_field::kTemplate);
            // The slot's own template supplies the signed position that single_card() replaces
            // with -40.
            PM_CALL(8014F748, 0, uint32_t(int32_t(s16(rdram, tmpl + 2))));
        } else {
            static bool reported = false;
            report_once(reported, "reset its screen without a slot for slot byte", k);
        }
        ml::set_mode(rdram, 0);
        button_row(rdram, 0);
        ml::set_focus(rdram, k + int32_t(ml::kFirstSlotObject));
        pop_return(rdram);
    }

    int32_t open_slot(uint32_t k) {
        put8(rdram, ml::kSlotByte, uint8_t(k));
        // A slot without a player id goes through action 0x610, which returns the end panel.
        if (u16(rdram, kPlayerId) == 0) return PM_CALL_IN(80158318, ovl_c, 0x610);
        if (ml::mode(rdram) == 1) {
            button_row(rdram, step(rdram) > kLastStep - 1 ? 0xA08 : 0x207);
        } else {
            ml::set_mode(rdram, 2);
            // A result code in the first record means the stored card counts for the step before:
            // step 6 then looks up the row of step 5.
            const int32_t s = int32_t(step(rdram)) - (u8(rdram, kFirstResult) != 0 ? 1 : 0);
            put8(rdram, kCardRow, uint8_t(PM_CALL_IN(80154E88, ovl_c, uint32_t(s), 1)));
            PM_CALL_IN(801548CC, ovl_c, u8(rdram, kCardRow));
            button_row(rdram, 0x103);
        }
        PM_CALL(8014F858, k, 1);
        ml::set_focus(rdram, 10);
        PM_CALL_IN(8015803C, ovl_c, uint32_t(-1));
        return kScreen;
    }
};

} // namespace

// Starts a new schedule: the settings block and the card cleared and
// saved, then the schedule screen shown afresh.
GAME_FUNC_IN(ovl_c, 80157EEC, 0x44) {
    const Saved fr = enter(rdram, ctx, 0x18);
    PM_CALL(80032540, kBlock, kBlockSize);
    PM_CALL(80032540, ml::kRecords, ml::kListBytes);
    PM_CALL(800F9810, 0);
    // The reset goes through the dispatcher, so the new schedule also gets that action's sound cue
    // and its return value of -1.
    const int32_t r = PM_CALL_IN(80158318, ovl_c, 0x638);
    leave(rdram, ctx, fr);
    ctx->r2 = r;
}

// a0 = action code of the schedule screen; v0 = the next panel id (-1 stay).
GAME_FUNC_IN(ovl_c, 80158318, 0xCA4) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const int32_t code = int32_t(U32(ctx->r4));
    Handler h{rdram, ctx};
    // An unknown code changes nothing: the screen stays and no sound cue is written.
    int32_t r = -1;
    int32_t sound = -1; // none
    switch (code) {
    case 0x610:
        h.plain_captions();
        put32(rdram, kPlayerId, 0); // and the second id
        put16(rdram, kPicksNeeded, 2);
        r = kScheduleEnd;
        break;
    case 0x611:
        r = h.show_card();
        sound = 0x402;
        break;
    case 0x612:
        r = h.advance();
        sound = 0x418;
        break;
    case 0x615: case 0x616: case 0x617: case 0x618:
        PM_CALL_IN(8015803C, ovl_c, uint32_t(code));
        pop_return(rdram);
        sound = 0x418;
        break;
    case 0x61A: case 0x61B: case 0x61C:
        // Rows 0 to 2 of the window are matches. Further down the window is put back around the
        // selection and the screen is returned to.
        if (u8(rdram, ml::list_object(rdram) + ml::kWindowRow) < 3) {
            r = h.play(code == 0x61C);
            sound = 0x402;
        } else {
            window_reset(rdram);
            pop_return(rdram);
            r = kScreen;
            sound = 0x404;
        }
        break;
    case 0x636:
        r = h.holder_pass();
        sound = 0x418;
        break;
    case 0x619: case 0x637:
        r = h.build_card();
        sound = 0x418;
        break;
    case 0x638:
        h.screen_reset();
        sound = 0x403;
        break;
    case 0x6B00: case 0x6B01: case 0x6B02:
        // The low two bits give the slot, so 0x6B02 opens slot 2.
        r = h.open_slot(uint32_t(code) & 3);
        break;
    default:
        break;
    }
    // Written after the operation, so it replaces a cue set by a call on the way. With -1 such a
    // cue is kept.
    if (sound >= 0) put32(rdram, st::kSoundCue, uint32_t(sound));
    leave(rdram, ctx, fr);
    ctx->r2 = r;
}
