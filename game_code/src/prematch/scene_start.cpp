// Pre-match scene start and prompts (ovl_c): the start set-up that resets
// the pre-match state or resumes after a match and picks the first panel,
// the result bit number, the designated slot, the return point; the music of
// the scene; the prompt line with its answer keys and framed table texts;
// the focused object's prompt step with its previews and flow requests.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;
namespace plf = game_code::ovl_c_frames::prompt_line;

// The functions here choose the panel, music and prompt of the pre-match scene. The start set-up
// either clears the match state for panels 0 and 1, or turns the stored result word into an
// outcome and lets the mode logic or the designated slot pick a panel. The outcome it stores is
// read again when the winner's music is looked up. The prompt functions draw a line and answer by
// sign, and the focused object's step turns that sign into a preview, a sound call or a flow
// request. State is shared through fixed addresses in rdram, and results go back in r2.
GAME_DECL(80006E20);
GAME_DECL(80009F44);
GAME_DECL(8000A2B0);
GAME_DECL(800164FC);
GAME_DECL(800169C8);
GAME_DECL(8001707C);
GAME_DECL(800E9FB0);
GAME_DECL(800F3800);
GAME_DECL(800F459C);
GAME_DECL(800F81F0);
GAME_DECL(800FAB28);
GAME_DECL(800FF9F8);
GAME_DECL(800FFF78);
GAME_DECL(80102C7C);
GAME_DECL(8011BB8C);
GAME_DECL(8011C028);
GAME_DECL(8011C1BC);
GAME_DECL(8011C804);
GAME_DECL(8011CC30);
GAME_DECL(8011DD4C);
GAME_DECL(80122734);
GAME_DECL(80123EC8);
GAME_DECL(80126FD0);
GAME_DECL(80142C3C);
GAME_DECL(801449BC);
GAME_DECL(80146910);
GAME_DECL(8014B3C0);
GAME_DECL(8014E0F4);
GAME_DECL(8014E994);
GAME_DECL(8014FE88);
GAME_DECL(80158FBC);
GAME_DECL(80159874);
GAME_DECL(8015BF90);
GAME_DECL(8015EEBC);
GAME_DECL(8015EFA8);
GAME_DECL(8015F544);
GAME_DECL(80160844);
GAME_DECL(80162124);
GAME_DECL(801645B8);
GAME_DECL(80165EE0);
GAME_DECL(80165EF0);
GAME_DECL(80165F30);
GAME_DECL(80166498);
GAME_DECL(8016777C);
GAME_DECL_IN(80123680, ovl_c);
GAME_DECL_IN(80155710, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);

namespace {

// Both are reached by address at run time through place(), so neither appears among the
// declarations above.
constexpr uint32_t kTextPlace = 0x800E9B68, kValuePlace = 0x800E9D80; // through the function lookup

constexpr uint32_t kResultBit = 0x8017661C;
// Written by the scene start when a result word is present, and read by 80122734 to find whose
// music plays.
constexpr uint32_t kOutcome = 0x80178FB4;
constexpr uint32_t kDesignatedSlot = 0x800906A0;
constexpr uint32_t kMusic = 0x80176470;
constexpr uint32_t kFocusCopy = 0x80119178;
constexpr uint32_t kSeriesMode = 0x8009D5F0;
constexpr uint32_t kPanel8Objects = 0x80177014;
constexpr uint32_t kPlaceWords = 0x8009FCF8; // + 28k
constexpr uint32_t kPublished = 0x80119118;  // four display slots
constexpr uint32_t kPanel9Objects = 0x8017714C;
constexpr uint32_t kTailSelection = 0x80176570;

// Prompt texts.
constexpr uint32_t kPromptTable = 0x8016F6F0, kTextTable = 0x8016F5B0;
constexpr uint32_t kFallbackText = 0x80176CA8;
// Two bytes, one for option bit 0x20 and the next for bit 0x40; the prompt line shows five minus
// each.
constexpr uint32_t kCounters = 0x80119114;
constexpr uint32_t kFrameInput = st::kFrameInput;
constexpr int32_t kPromptY = 208;

uint16_t game_state(const uint8_t* rdram) { return u16(rdram, st::kGameState); }
// The mode is the low four bits. The higher bits are separate flags, so a state of 0x1004 is mode
// 4 with flag 0x1000 set.
uint32_t mode(const uint8_t* rdram) { return game_state(rdram) & 0xF; }



// The scrollers of panel 8 until they rest.
void strip_scroll(uint8_t* rdram, zarnet_context* ctx) {
    // The call in the condition does the work and the empty body is intended. The loop ends on a
    // zero return, and the requested byte is read afresh for each pass.
    while (PM_CALL(8011C028, uint32_t(int32_t(s8(rdram, u32(rdram, kPanel8Objects) + of::kRequested))))) {
    }
}
void scroll(uint8_t* rdram, zarnet_context* ctx) {
    if (s32(rdram, kSeriesMode) == 1) {
        while (PM_CALL(8011C1BC)) {
        }
    } else {
        strip_scroll(rdram, ctx);
    }
}

// A text or value through the front end's placing routines.
void place(uint8_t* rdram, zarnet_context* ctx, uint32_t routine, uint32_t what, int32_t x, int32_t y, uint32_t a3,
           uint32_t style) {
    args(ctx, what, uint32_t(x), uint32_t(y), a3);
    // Four arguments travel in registers under the MIPS o32 convention; the fifth goes in the
    // stack word at sp + 16, above the space kept for those four.
    put32(rdram, sp(ctx) + 16, style);
    LOOKUP_FUNC(int32_t(routine))(rdram, ctx);
}

// Steps 3.2 (the 0x40 part), 3.3 and 5 of the prompt line, for x, the
// option bits and the style word: v0 = the answer.
void prompt_tail(uint8_t* rdram, zarnet_context* ctx, int32_t x, uint32_t bits, uint32_t style, bool counters) {
    if (counters && (bits & 0x40)) {
        place(rdram, ctx, kTextPlace, 0xF0CC, x - 100, kPromptY, 0x30, style);
        // A counter byte of 2 is shown as 3, at the same place argument as its text.
        place(rdram, ctx, kValuePlace, uint32_t(5 - int32_t(u8(rdram, kCounters + 1))), x - 100, kPromptY, 0x30, 1);
    }
    if (counters && (bits & 0x80)) place(rdram, ctx, kTextPlace, 0xF0CD, x, kPromptY, 0x30, style);
    const uint16_t input = u16(rdram, kFrameInput);
    // Bit 0x2000 is tested first, so a frame with both bits set answers -1.
    ctx->r2 = (input & 0x2000) ? -1 : (input & 0x0002) ? 1 : 0;
}

void prompt_epilogue(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    // Walks r16 to r20 as an array, so those members must lie next to each other in the context.
    // The offsets have to match the ones 80123EC8 used when it saved them, because both entries of
    // the prompt line leave through here.
    for (uint32_t i = 0; i < 5; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + plf::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + plf::kRa));
    pop_frame(ctx, plf::kSize);
}

// The prompt r = func_80123EC8(p, a1, a2).
int32_t prompt(uint8_t* rdram, zarnet_context* ctx, uint32_t p, uint32_t a1, uint32_t a2) {
    args(ctx, p, a1, a2);
    GAME_CALL(80123EC8);
    return int32_t(U32(ctx->r2));
}

// A return point for the focused object: cursor << 8 | panel.
void queue_cursor(uint8_t* rdram, int32_t p) {
    // A negative count is taken as an empty queue, so the write cannot land before its start.
    int32_t count = std::max<int32_t>(s16(rdram, st::kQueueCount), 0);
    const uint16_t cursor = u16(rdram, st::panel(uint32_t(p)) + pf::kHighlight);
    // Cursor 3 on panel 0x12 is stored as 0x0312. The panel must fit in the low byte, or it would
    // spill into the cursor.
    put16(rdram, st::kQueue + 2 * uint32_t(count), uint16_t(cursor << 8 | uint32_t(p)));
    ++count;
    // Filling entry 63 brings the count to 64, which is stored as 0: the queue then reads as empty
    // and the next entry goes to its start.
    put16(rdram, st::kQueueCount, uint16_t(count >= 64 ? 0 : count));
}

// Arguments 1 and 3 are left as they are; request 0x4F, which needs them, is written out by hand
// in the object step.
void flow_request(uint8_t* rdram, uint32_t request, uint32_t arg2) {
    put32(rdram, st::kFlowRequest, request);
    put32(rdram, st::kRequestFrames, 0);
    put32(rdram, st::kRequestArg2, arg2);
}

} // namespace

// ---- scene start ---------------------------------------------------------------------------

// a0 result word: v0 = its result bit number.
GAME_FUNC(ovl_c, 8011C804, 0x98) { ctx->r2 = S32(result_bit(rdram, U32(ctx->r4))); }

// The current panel and its current object as the return point.
GAME_FUNC(ovl_c, 8011CBEC, 0x3C) {
    // 8011CFFC reads the panel saved here to tell a fresh entry (0 or 1) from a return after a
    // match.
    const int16_t p = s16(rdram, st::kPanelId);
    put16(rdram, st::kReturnPanel, uint16_t(p));
    put16(rdram, st::kReturnObject, u16(rdram, st::panel(uint32_t(p)) + pf::kCurrent));
}

// The scene start's set-up: the first and the menu entry reset the
// pre-match state; a return after a match books its result and lets the mode
// logic or the designated slot choose the first panel.
GAME_FUNC(ovl_c, 8011CFFC, 0x4C8) {
    const Saved fr = enter(rdram, ctx, 0x28);
    put32(rdram, st::kSoundCue, 0xFFFFFFFF);
    for (uint32_t w : {0x80118AACu, 0x80118EB0u, st::kInputPort, 0x801041B4u, st::kGroupEditMode}) put32(rdram, w, 0);
    put32(rdram, st::kRecordCount, 0);
    put16(rdram, st::kQueueCount, 0);
    put16(rdram, st::kPanelChange, 1);
    put32(rdram, st::kExitSelector, 0);
    put32(rdram, kMusic, 0xFFFFFFFF);
    // Read unsigned, so a negative panel id counts as a large one and takes the return path.
    const uint32_t r = u16(rdram, st::kReturnPanel);
    if (r < 2) {
        if (r == 0) {
            put16(rdram, st::kPanelId, 0);
            put16(rdram, st::kCurrentGroup, 0);
        } else {
            put16(rdram, st::kPanelId, 1);
            GAME_CALL(80142C3C);
        }
        put32(rdram, st::kFadeLevel, 255);
        for (uint32_t h : {st::kNextVariant, st::kPairFirst, st::kPairSecond, st::kGameState, st::kRosterCursor}) {
            put16(rdram, h, 0);
        }
        put16(rdram, st::kEntrantCount, 8);
        // Has to follow the writes above: panel 0 sets the current group to 0 first, and the
        // record address is computed from that index.
        put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(s16(rdram, st::kCurrentGroup)));
        for (uint32_t k = 0; k < 50; ++k) put16(rdram, 0x800A4184 + 12 * k, 0xFFFF);
        args(ctx, 0x17);
        GAME_CALL(800F459C);
        GAME_CALL(8011BB8C);
        put32(rdram, st::kFieldSize, 0);
        // The ids are halfwords, as 80122734 reads them, so these 80 bytes hold 40 of them.
        for (uint32_t a = st::kRosterIds; a < st::kRosterIds + 80; ++a) put8(rdram, a, 0);
        args(ctx, 0);
        GAME_CALL(8014B3C0);
        put16(rdram, st::kPicksNeeded, 8);
        // Zero stands for no result: 8011DD4C then designates nothing and the default mode opens
        // panel 1.
        put32(rdram, st::kResultWord, 0);
    } else {
        // Cleared before the panel is chosen, because that choice may itself raise request 0x53
        // or, in mode 4, set argument 3.
        for (uint32_t w : {st::kRequestArg2, st::kRequestArg1, st::kRequestArg3, st::kRequestFrames, st::kFlowRequest}) {
            put32(rdram, w, 0);
        }
        put32(rdram, 0x801763FC, 0xFFFFFFFF);
        const uint32_t rules = u32(rdram, st::kRulesWord);
        put32(rdram, st::kFadeLevel, (rules & 0x80000) ? 0 : 255);
        const uint32_t w = u32(rdram, st::kResultWord);
        if (w != 0) {
            GAME_CALL(800F81F0);
            const int32_t v = PM_CALL(8014E994);
            put32(rdram, kOutcome, uint32_t(v));
            put32(rdram, kResultBit, uint32_t(result_bit(rdram, w)));
            if (mode(rdram) == 2) PM_CALL(8014E0F4, uint32_t(v));
        }
        const uint16_t f = game_state(rdram);
        const bool pairing = (f & 0x1000) && s16(rdram, st::kEntrantCount) == 2;
        int32_t p;
        // The mode logic decides when there is no result, or when rules bit 0x80000 is set outside
        // a two-entrant pairing. Otherwise the designated slot decides, except in mode 1 with flag
        // 0x40, which goes back to the mode logic.
        if (((rules & 0x80000) && !pairing) || w == 0) {
            p = PM_CALL(8011CC30);
        } else if (!(f & 0x40)) {
            // 8011DD4C runs first as the inner call: it stores the designated slot, and its 0 or
            // -1 is what 8015EEBC receives.
            p = PM_CALL(8015EEBC, uint32_t(PM_CALL(8011DD4C)));
            put32(rdram, st::kFlowRequest, 0x53);
            put16(rdram, st::kPanelId, uint16_t(p));
            put32(rdram, st::kRequestArg1, uint32_t(-2));
            put32(rdram, st::kRequestFrames, 0);
            put16(rdram, st::panel(uint32_t(p)) + pf::kMoving, 1);
        } else if ((f & 0xF) == 1) {
            p = PM_CALL(8011CC30);
        } else {
            p = PM_CALL(8015EFA8, uint32_t(PM_CALL(8011DD4C)));
        }
        put16(rdram, st::kPanelId, uint16_t(p));
    }
    args(ctx, 1, 1);
    GAME_CALL(800F3800);
    put32(rdram, kFocusCopy, 0xFFFFFFFF);
    GAME_CALL(80165EF0);
    // Read back from memory so that the reset path and the return path can share the steps from
    // here on.
    const uint16_t panel = u16(rdram, st::kPanelId);
    if (panel >= 2) PM_CALL(80166498, 0x16);
    // Descriptors are 8 bytes long and byte 5 is signed: panel 12 reads offset 5 + 96 = 101.
    PM_CALL(80165F30, uint32_t(int32_t(s8(rdram, st::kDescriptors + 5 + 8 * uint32_t(int32_t(int16_t(panel)))))));
    leave(rdram, ctx, fr);
}

// v0 = the first panel after a match, chosen by the game mode and the
// outcome; the queue of return points is emptied.
GAME_FUNC(ovl_c, 8011CC30, 0x3CC) {
    const Saved fr = enter(rdram, ctx, 0x28);
    int32_t p;
    // A return to panel 9 skips the mode switch, so this function neither computes the outcome nor
    // stores a match result for it.
    if (u16(rdram, st::kReturnPanel) == 9) {
        p = PM_CALL(80159874, 12);
    } else {
        const uint16_t f = game_state(rdram);
        const bool pairing = (f & 0x1000) && s16(rdram, st::kEntrantCount) == 2;
        const int32_t d = PM_CALL(8014E994);
        // Called case by case: mode 11, the default and the short paths of mode 1 leave the stored
        // match result untouched.
        const auto keep = [&] { put32(rdram, st::kMatchResult, uint32_t(d)); };
        switch (f & 0xF) {
        case 1:
            if (f & 0x2000) {
                p = PM_CALL(80158FBC, uint32_t(d));
            } else if (u8(rdram, 0x8009C1D4) == 0) {
                p = PM_CALL(80158FBC, 0);
            } else if (!(u8(rdram, 0x800B5D3E) & 0x40)) {
                p = PM_CALL(80158FBC, uint32_t(d));
            } else if (pairing) {
                PM_CALL(80158FBC, uint32_t(-1));
                keep();
                // On outcome 2 the first participant is replaced by another participant's id,
                // taken from 0x800A0738 with flag 0x20 and from 0x800A0734 without it.
                if (d == 2) put32(rdram, st::kParticipants, u32(rdram, (f & 0x20) ? 0x800A0738 : 0x800A0734));
                p = PM_CALL(80165EE0, 0x29);
            } else {
                keep();
                p = PM_CALL(80146910);
                scroll(rdram, ctx);
                // The result is read back from memory after the scrollers have come to rest, and
                // bit 0x40 is added. The schedule's play() calls the same routine with the bare
                // outcome.
                args(ctx, u32(rdram, st::kMatchResult) | 0x40);
                GAME_CALL_IN(80155710, ovl_c);
            }
            break;
        case 4:
            keep();
            if (pairing) {
                // Outcome 1 gives 0 and every other outcome gives 1. The value goes both into
                // request argument 3 and to 80123680.
                const uint32_t t = d != 1 ? 1 : 0;
                put32(rdram, st::kRequestArg3, t);
                args(ctx, t);
                GAME_CALL_IN(80123680, ovl_c);
                // The value is passed twice, as third and as fifth argument. A selection of 0 or
                // more turns it from 1 into 9 and also designates slot 0.
                uint32_t e = 1;
                if (s32(rdram, st::kSelection) >= 0) {
                    e = 9;
                    put32(rdram, kDesignatedSlot, 0);
                }
                args(ctx, 3, 0, e, 0);
                put32(rdram, sp(ctx) + 16, e);
                GAME_CALL_IN(80157A34, ovl_c);
                p = int32_t(U32(ctx->r2));
            } else {
                p = PM_CALL(80146910);
                scroll(rdram, ctx);
            }
            break;
        case 5:
            keep();
            p = PM_CALL(80146910);
            // Modes 5 and 7 run the strip scroller whatever the series mode is, whereas modes 1
            // and 4 go through scroll(), which looks at it.
            strip_scroll(rdram, ctx);
            break;
        case 6:
            keep();
            p = PM_CALL(80146910);
            break;
        case 7:
            keep();
            PM_CALL(800FAB28, (f & 0x20) ? 1 : 0);
            if (s16(rdram, st::kEntrantCount) == 2) {
                p = PM_CALL(801449BC, 0);
            } else {
                p = PM_CALL(80146910);
                strip_scroll(rdram, ctx);
            }
            break;
        case 11: p = PM_CALL(8014FE88, uint32_t(d)); break;
        default:
            if (u32(rdram, st::kResultWord) == 0) {
                p = 1;
                GAME_CALL(80142C3C);
            } else {
                args(ctx, 0, 9, 1, 0);
                put32(rdram, sp(ctx) + 16, 1);
                GAME_CALL_IN(80157A34, ovl_c);
                p = int32_t(U32(ctx->r2));
            }
            break;
        }
    }
    // Done after the mode logic, so return points queued by the calls above do not survive into
    // the new panel.
    put16(rdram, st::kQueueCount, 0);
    leave(rdram, ctx, fr);
    ctx->r2 = S32(p);
}

// v0 = -1 when the result designates a participant slot (written to
// 0x800906A0, else -1 there), 0 otherwise.
GAME_FUNC(ovl_c, 8011DD4C, 0x10C) {
    // Written first so that each early return below leaves -1, meaning no slot.
    put32(rdram, kDesignatedSlot, 0xFFFFFFFF);
    ctx->r2 = 0;
    const uint16_t f = game_state(rdram);
    const uint32_t m = f & 0xF, w = u32(rdram, st::kResultWord);
    if (m == 1 || m == 4 || m == 5 || w == 0 || s32(rdram, st::kSelection) < 0) return;
    if ((w & 0x10000) && !(u8(rdram, 0x800A44DA) & 0x20)) return;
    int32_t slot = -1;
    // With flag 0x40 or 0x80 the result bits map straight to slots and the lowest set bit wins: a
    // result of 6 gives slot 1. Bit 8 counts only under flag 0x40, as slot 3.
    if (f & 0xC0) {
        if (w & 1) slot = 0;
        else if (w & 2) slot = 1;
        else if (w & 4) slot = 2;
        else if ((f & 0x40) && (w & 8)) slot = 3;
    } else if (f & 0x10) {
        if (w & 1) slot = 0;
        else if (w & 2) slot = 1;
    } else {
        // Without those flags the result is read from bits 0x200 and 0x100, which name slots 0 and
        // 2; 0x200 wins if both are set.
        if (w & 0x200) slot = 0;
        else if (w & 0x100) slot = 2;
    }
    if (slot < 0) return;
    put32(rdram, kDesignatedSlot, uint32_t(slot));
    ctx->r2 = -1;
}

// ---- music ----------------------------------------------------------------------------------

// v0 = the music of the participant the outcome names, 18 when none.
GAME_FUNC(ovl_c, 80122734, 0x114) {
    const Saved fr = enter(rdram, ctx, 0x18);
    const uint16_t f = game_state(rdram);
    const int32_t w = s32(rdram, kOutcome);
    int32_t id = -1;
    if (f & 0x40) {
        // Outcomes 1 to 4 pick one of four places 28 bytes apart. Outcome 3 reads the word at
        // kPlaceWords + 56, and that word is the index of a roster id.
        if (w >= 1 && w <= 4) {
            const uint32_t j = u32(rdram, kPlaceWords + 28 * uint32_t(w - 1));
            id = u16(rdram, st::kRosterIds + 2 * j);
        }
    } else if (f & 0x80) {
        // Only the low two bits count: 1, 2 and 3 read the words at 0x800A0730, 0x800A0734 and
        // 0x800A0738, and 0 names nobody.
        const uint32_t k = uint32_t(w) & 3;
        if (k != 0) id = s32(rdram, 0x800A072C + 4 * k);
    } else if (w == 1) {
        id = s32(rdram, st::kParticipants);
    } else if (w == 2) {
        id = s32(rdram, (f & 0x10) ? 0x800A0734 : 0x800A0738);
    }
    int32_t music = 18;
    // Music 18 stays when no participant was found and also when 80009F44 answers with a negative
    // number.
    if (id >= 0) {
        const int32_t r = PM_CALL(80009F44, uint32_t(id));
        if (r >= 0) music = r;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(music);
}

// The frame's music: by the pending flow request or the panel; requested
// every frame it is not -1.
GAME_FUNC(ovl_c, 80122848, 0x184) {
    const Saved fr = enter(rdram, ctx, 0x18);
    int32_t m;
    if (u32(rdram, st::kFlowRequest) != 0) {
        m = PM_CALL(80102C7C);
    } else {
        const int32_t p = s16(rdram, st::kPanelId);
        const int32_t count = s16(rdram, st::kQueueCount);
        switch (p) {
        case 0:
        case 2:
        case 16:
        case 30:
        case 32:
        case 33: m = -1; break;
        case 9: m = u16(rdram, u32(rdram, kPanel9Objects) + 0x5B2) == 0x800 ? 12 : 9; break;
        // The newest queue entry has its panel in the low byte, which is the second byte in
        // big-endian memory. A way back to panel 30 (0x1E) selects 11.
        case 10: m = count > 0 && u8(rdram, st::kQueue + 2 * uint32_t(count - 1) + 1) == 0x1E ? 11 : 9; break;
        case 14:
        case 15: m = game_state(rdram) == 9 ? 11 : 9; break;
        case 17:
        case 18: m = count != 0 ? -1 : 9; break;
        case 19:
        case 20: m = (game_state(rdram) & 0xF) == 0xA ? 10 : 9; break;
        case 21:
        case 22: m = PM_CALL(80122734); break;
        case 23: {
            const int32_t b = PM_CALL(8015BF90, u32(rdram, kTailSelection));
            m = b == 0 ? 10 : (b & 0x40) ? 12 : 9;
            break;
        }
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29: m = s32(rdram, st::kGroupEditMode) == 4 ? 11 : 10; break;
        default: m = 9; break;
        }
    }
    // The remembered id is written on a change, but the call below is repeated each frame. With -1
    // nothing is requested.
    if (m != s32(rdram, kMusic)) put32(rdram, kMusic, uint32_t(m));
    if (m >= 0) {
        args(ctx, uint32_t(int32_t(int16_t(m))), 0x20, 0x50);
        GAME_CALL(800164FC);
    }
    leave(rdram, ctx, fr);
}

// ---- prompt line ----------------------------------------------------------------------------

// a0 prompt (text number, or ~j for prompt table row j), a1 option bits of
// prompt 0xF0CD, a2 position choice: the prompt placed at y = 208; v0 = -1
// for input bit 0x2000, 1 for bit 0x0002, else 0.
GAME_FUNC(ovl_c, 80123EC8, 0xDC) {
    const int32_t a0 = int32_t(U32(ctx->r4));
    const uint32_t bits = U32(ctx->r5);
    // A choice of 1 or more moves the prompt left to 360. The object step passes its template word
    // here, so an object with a preview gets its second prompt at 360 beside the preview prompt at
    // 440.
    const int32_t x = int32_t(U32(ctx->r6)) >= 1 ? 360 : 440;
    const uint32_t at = push_frame(ctx, plf::kSize);
    for (uint32_t i = 0; i < 5; ++i) put32(rdram, at + plf::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + plf::kRa, U32(ctx->r31));
    if (a0 < 0) {
        // The complement gives the row: -3 is row 2, whose halfword at offset 26 (10 * 2 + 6)
        // picks an 8-byte row of the text table, and that row starts with the text number.
        const uint32_t j = ~uint32_t(a0);
        const uint32_t h = u16(rdram, kPromptTable + 10 * j + 6);
        args(ctx, u16(rdram, kTextTable + 8 * h));
        GAME_CALL(80126FD0);
        place(rdram, ctx, kTextPlace, U32(ctx->r2), x, kPromptY, 0x30, 0x101);
        prompt_tail(rdram, ctx, x, 0, 0x101, false);
    } else if (a0 == 0xF0CD) {
        if (bits & 0x20) {
            // Comes to x - 200 for both positions: 440 + 312 = 752, masked to 240, and 360 + 312 =
            // 672, masked to 160.
            const int32_t x2 = (x + 0x138) & 0x1F0;
            place(rdram, ctx, kTextPlace, 0xF0CB, x2, kPromptY, 0x30, 0x101);
            place(rdram, ctx, kValuePlace, uint32_t(5 - int32_t(u8(rdram, kCounters))), x2, kPromptY, 0x30, 1);
        }
        prompt_tail(rdram, ctx, x, bits, 0x101, true);
    } else {
        place(rdram, ctx, kTextPlace, uint32_t(a0), x, kPromptY, 0x30, 0x100);
        prompt_tail(rdram, ctx, x, 0, 0x100, false);
    }
    prompt_epilogue(rdram, ctx);
}

// The prompt line entered after its 0x20 part with its frame open: s2 = x,
// s3 = the option bits, v0 = the style word.
GAME_FUNC_IN(ovl_c, 80123FA4, 0x38) {
    prompt_tail(rdram, ctx, int32_t(U32(ctx->r18)), U32(ctx->r19), U32(ctx->r2), true);
    // Pops a frame this entry did not push, so it must be entered with the frame of 80123EC8 still
    // open and its saved registers in place.
    prompt_epilogue(rdram, ctx);
}

// a0 text number: v0 = its text slot holding it framed by texts 0xF0C6 and
// 0xF0C7 (filled once), or the fallback text when no slot can be had.
GAME_FUNC(ovl_c, 80126FD0, 0x7C) {
    const uint32_t n = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x20);
    args(ctx, n, 0x19);
    GAME_CALL(80006E20);
    uint32_t s = U32(ctx->r2);
    if (s == 0) {
        s = kFallbackText;
    } else if (u8(rdram, s) == 0xFF) {
        // The return value of each call is the destination of the next, and that of the third call
        // becomes the function's result.
        for (uint32_t t : {0xF0C6u, n, 0xF0C7u}) {
            args(ctx, s, t);
            GAME_CALL(800E9FB0);
            s = U32(ctx->r2);
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(s);
}

// ---- focused-object prompt step --------------------------------------------------------------

// a0 the focused object: its prompt by action code or panel, and what its
// answer starts. v0 = 0 when the frame was used (a preview or a flow
// request), else -1.
GAME_FUNC(ovl_c, 80124074, 0x794) {
    const uint32_t o = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x20);
    // Every exit has to go through here or the frame stays open; the result is written after the
    // frame is closed.
    const auto done = [&](int32_t v) {
        leave(rdram, ctx, fr);
        ctx->r2 = S32(v);
    };
    const uint16_t key = u16(rdram, o + of::kTemplateWord);
    // Drawing and asking are one call. A zero template word skips the prompt altogether, and an
    // answer of -1 opens the preview and ends the step before the object's own prompt is drawn.
    if (key != 0 && prompt(rdram, ctx, 0xF0C0, 0, 0) < 0) {
        args(ctx, o, key, 0);
        GAME_CALL(8016777C);
        return done(0);
    }
    const auto show = [&](uint32_t p, uint32_t a1 = 0) { return prompt(rdram, ctx, p, a1, key); };
    const int32_t p = s16(rdram, st::kPanelId);
    const int32_t a = s16(rdram, u32(rdram, o + of::kTemplate) + 0x12);
    const uint16_t kind = u16(rdram, o + of::kKind);
    const int16_t param = s16(rdram, o + of::kHomeX);
    const uint16_t flags = u16(rdram, o + of::kFlags);
    switch (a) {
    // These two prompts are for display: their answers are dropped.
    case 0x416: show(0xF0C1); return done(-1);
    case 0x417: show(0xF0C8); return done(-1);
    case 0x41C:
        if (kind == 0x5108) {
            // Two look-ups: the parameter gives a byte, and that byte picks a 6-byte record whose
            // first halfword is the request argument. If it is negative the prompt is not drawn at
            // all.
            const uint8_t b = u8(rdram, 0x8002BE20 + uint32_t(int32_t(param)));
            const int16_t h = s16(rdram, 0x8002BBF0 + 6 * uint32_t(b));
            if (h < 0 || show(0xF0C3) <= 0) return done(-1);
            for (uint32_t s = 0; s < 4; ++s) put32(rdram, kPublished + 4 * s, 0xFFFFFFFF);
            put32(rdram, st::kPublication, 0xFFFFFFFF);
            flow_request(rdram, 0x4C, uint32_t(int32_t(h)));
            return done(0);
        }
        if (kind == 0x5106 || kind == 0x5107) {
            if (param == 0 || show(0xF0C4) < 1) return done(-1);
            if (PM_CALL(80160844, 1) > 0) {
                // Numbers for kind 0x5107 start 0x3F after those for 0x5106: parameter 2 gives 2 +
                // 63 = 0x41, sent as 0x2041.
                const int32_t j = param + (kind != 0x5106 ? 0x3F : 0);
                PM_CALL(8001707C, uint32_t(int32_t(int16_t(j | 0x2000))));
            }
            return done(-1);
        }
        if (kind == 0x5109) {
            if (show(0xF0C4) < 1) return done(-1);
            if (PM_CALL(80160844, 0) < 0) {
                PM_CALL(800169C8, uint32_t(int32_t(int16_t(u16(rdram, 0x80104E52 + 4 * uint32_t(int32_t(param))) | 0x2000))));
            }
            return done(-1);
        }
        if (kind == 0x6221) {
            const int8_t v = s8(rdram, o + of::kRequested);
            if (v >= 1 && v <= 6 && show(0xF0C3) > 0) {
                flow_request(rdram, 0x4C, uint32_t(int32_t(v)));
                return done(0);
            }
        }
        return done(-1);
    case 0x42C: {
        const uint8_t b = u8(rdram, o + 0x61);
        // This is the last byte of the 10-byte prompt table row b. It names the row whose text is
        // shown, passed on as its complement; a negative byte means no prompt.
        const int8_t s = s8(rdram, 0x8016F6F9 + 10 * uint32_t(b));
        if (s < 0) return done(-1);
        if (show(~uint32_t(int32_t(s))) > 0) {
            args(ctx, uint32_t(int32_t(s)), b);
            GAME_CALL(80162124);
            return done(0);
        }
        return done(-1);
    }
    case 0x42E:
        if (!(u16(rdram, o + of::kValue) & 0xC0)) show(0xF0C9);
        return done(-1);
    case 0x432: {
        if ((flags & 0x90) == 0x10) return done(-1);
        const bool edit4 = s32(rdram, st::kGroupEditMode) == 4;
        // The option bits shown were stored at o + 0x7C by an earlier pass, since they are renewed
        // further down, after the prompt has been drawn.
        if (u16(rdram, 0x80178732) == 0) {
            const uint32_t q = PM_CALL(8015F544) != 0 ? 0xF0CE : 0xF0CD;
            prompt(rdram, ctx, q, uint32_t(int32_t(s16(rdram, o + 0x7C))), edit4 ? 0 : 1);
        }
        if (edit4) return done(-1);
        const int32_t n = param + s8(rdram, o + of::kRequested);
        const uint8_t c = u8(rdram, u32(rdram, 0x80118E00) + uint32_t(n));
        const int32_t s = PM_CALL(800FF9F8, c);
        const int32_t w = PM_CALL(800FFF78, c);
        put16(rdram, o + 0x7C, uint16_t(w >> 8));
        if (s == 0) return done(-1);
        if (show(0xF0C2, uint32_t(int32_t(s16(rdram, o + 0x7C)))) < 1) return done(-1);
        // The return point is queued before request 0x4F, which carries the panel in argument 1
        // and the item in argument 2. Argument 3 is -1 here and the object's home Y in the next
        // case.
        queue_cursor(rdram, p);
        put32(rdram, st::kRequestArg3, 0xFFFFFFFF);
        put32(rdram, st::kRequestArg2, uint32_t(s));
        put32(rdram, st::kRequestArg1, uint32_t(p));
        put32(rdram, st::kFlowRequest, 0x4F);
        PM_CALL(801645B8, 2);
        return done(0);
    }
    case 0x433: {
        if ((flags & 0x90) == 0x10) return done(-1);
        const int32_t n = param + s8(rdram, o + of::kRequested);
        if (u16(rdram, u32(rdram, 0x801192B4) + 2 * uint32_t(n)) == 0) return done(-1);
        if (show(0xF0C2) <= 0) return done(-1);
        queue_cursor(rdram, p);
        put32(rdram, st::kRequestArg1, uint32_t(p));
        put32(rdram, st::kFlowRequest, 0x4F);
        put32(rdram, st::kRequestArg2, uint32_t(n));
        put32(rdram, st::kRequestArg3, uint32_t(int32_t(s16(rdram, o + of::kHomeY))));
        PM_CALL(801645B8, 0);
        return done(0);
    }
    default: break;
    }
    // The action codes handled above all return, so from here on the prompt depends on the panel.
    const int32_t count = s16(rdram, st::kQueueCount);
    const int16_t row = s16(rdram, st::kButtonRow);
    switch (p) {
    case 8:
        if (row >= 0x85 && row <= 0x87 && count == 0) prompt(rdram, ctx, 0xF0D0, 0, uint32_t(-1));
        break;
    case 12: {
        const uint32_t m = mode(rdram);
        uint32_t s = 0;
        // The limit of 44 also bounds the table read below, which uses the same byte as its index.
        if (m == 1 && u8(rdram, 0x8009C1D2) < 44 && row >= 0x207 && row <= 0xA0A) {
            s = 0xF0CF;
            if (prompt(rdram, ctx, 0xF0CF, 0, uint32_t(-1)) < 0) {
                const int32_t x = PM_CALL(8000A2B0, u16(rdram, 0x8009C1C8));
                const uint32_t c = u32(rdram, 0x80105A80 + 4 * u8(rdram, 0x8009C1D2));
                const uint32_t t = c >> 28;
                // The type in the top four bits is replaced when x equals the byte kept for it:
                // type 4 becomes 8, type 1 (the mode here) becomes 3 and type 7 becomes 0. Without
                // a match the type stays.
                uint32_t q = t;
                if (t == 4) q = x == u8(rdram, 0x8009C39D) ? 8 : 4;
                else if (t < 5 && t == m) q = x == u8(rdram, 0x8009C39E) ? 3 : t;
                else if (t == 7) q = x == u8(rdram, 0x8009C39C) ? 0 : 7;
                args(ctx, o, 0xF0CF, uint32_t(u8(rdram, 0x8009C3A1)) << 8 | q);
                GAME_CALL(8016777C);
                return done(0);
            }
        }
        // s is non-zero when 0xF0CF was drawn at 440, and that moves this prompt to 360 so the two
        // do not share a place.
        if (count == 0) prompt(rdram, ctx, 0xF0D0, 0, s);
        break;
    }
    case 25:
    case 26:
        if (PM_CALL(8015F544) < 0) show(0xF0CE);
        else if (kind == 0x6241) show(0xF0C5);
        break;
    case 27:
    case 28:
    case 29:
        if (PM_CALL(8015F544) != 0) show(0xF0CE);
        break;
    default: break;
    }
    done(-1);
}
