// Pre-match scene logic (ovl_c): the pairing board's commands (start the
// pairing's match, rebuild, pick and exchange entrants, set every value),
// the value editor of a board object, and the board's per-frame step with
// the 12-frame slide that exchanges two picked entrants.
#include <algorithm>

#include "prematch_board.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::board;

// Turns command codes and button presses into changes of the board state in rdram, and animates
// the exchange of two picked entrants. Code 1088 in 80148498 stores the first pick, and on its
// next use the second, whose 80148358 call saves both positions and loads kSlide. While kSlide is
// not zero, each 80147FD8 call moves the two objects one step, and the last one has 80147E00 do
// the real exchange; at zero the same function moves the cursor. Both pick words must keep their
// values until that exchange is over, and -1 in kFirstPick means nothing is picked. 80146C50 edits
// a single value, or passes the C buttons on as codes 1597 and 1598.
GAME_DECL(800FAF14);
GAME_DECL(8011A2E0);
GAME_DECL(8011BB8C);
GAME_DECL(8011E1B4);
GAME_DECL(8011E2BC);
GAME_DECL(8014982C);
GAME_DECL(8014B3C0);
GAME_DECL(8014BE08);
GAME_DECL(8014C81C);
GAME_DECL(8014E994);
GAME_DECL(8014EAD8);
GAME_DECL_IN(80155710, ovl_c);
GAME_DECL(80166C34);
GAME_DECL(80146340);
GAME_DECL(80146D7C);
GAME_DECL(801470F8);
GAME_DECL(801476B8);
GAME_DECL(80147E00);
GAME_DECL(80147FD8);
GAME_DECL(80148358);
GAME_DECL(80148498);

namespace {

constexpr uint32_t kRebuildRow = 0x8017058A; // kinds of objects 20, 21, 22 for code 0x81
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kPlayedRule = 0x80000;
constexpr int32_t kBack = 512;

// Byte +3 of entrant s's record, both records of the pair with paired
// records.
void entrant_byte(uint8_t* rdram, int32_t s, uint8_t v) {
    if (pairs(rdram)) {
        put8(rdram, kRecordTable + 12 * uint32_t(2 * s) + 3, v);
        put8(rdram, kRecordTable + 12 * uint32_t(2 * s + 1) + 3, v);
    } else {
        put8(rdram, kRecordTable + 12 * uint32_t(s) + 3, v);
    }
}

// Writes all 16 slot objects, also those of kind 0, which the loop of code 1591 passes over.
void every_value(uint8_t* rdram, uint8_t v) {
    for (int32_t j = 0; j < 16; ++j) put8(rdram, slot_obj(rdram, j) + of::kRequested, v);
}

// The command objects that are offered and not marked: bit 0x4 set, or
// the whole low nibble cleared.
void commands_marked(uint8_t* rdram, bool marked) {
    for (uint32_t k = 20; k <= 22; ++k) {
        const uint32_t o = obj(rdram, k);
        // Bit 0x4 is left out of the test on purpose: an object marked earlier must still get
        // through here, or the call with false could not unmark it. Command objects given 0xC by
        // code 1591 carry bit 0x8 and stay as they are.
        if ((flags(rdram, o) & 0xB) != 0) continue;
        if (marked) set_flags(rdram, o, 4, 0);
        else set_flags(rdram, o, 0, 0xF);
    }
}

// The current pairing has been played, or there is none.
bool pairing_done(const uint8_t* rdram) {
    // The sign test has to come first, because code -1553 stores -1 in kCurrent and pairing(k)
    // would then be asked for a negative index.
    const int32_t k = s32(rdram, kCurrent);
    return k < 0 || u8(rdram, pairing(k) + 3) != 0;
}

// Returns 19 in game mode 7 and 18 otherwise, or -1 when the pairing is done. Only the -1 path
// pops the return; start_drawn pops it on every path.
int32_t start(uint8_t* rdram, zarnet_context* ctx, uint32_t e) {
    if (pairing_done(rdram)) {
        pop_return(rdram);
        return -1;
    }
    if (e == 7) {
        PM_CALL(8014BE08);
        PM_CALL(8011BB8C);
        // Object 9 of the panel's array is prepared before the panel is shown: its value depends
        // on whether records are paired, as does the number of picks needed, 4 or 2.
        const uint32_t title = u32(rdram, kPanel31Objects) + object::kSize * 9;
        put16(rdram, title + of::kValue, pairs(rdram) ? 10 : 9);
        put16(rdram, st::kPicksNeeded, pairs(rdram) ? 4 : 2);
        set_flags(rdram, title, 0, 0xF);
        return 19;
    }
    PM_CALL(8014982C, e == 1 ? 1 : 0);
    PM_CALL(8014B3C0, 0);
    put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) & ~kPlayedRule);
    PM_CALL(8014BE08);
    cue(rdram, kCuePick);
    return 18;
}

// The pairing's match, decided at once by a drawn result unless a
// controlled participant plays it.
int32_t start_drawn(uint8_t* rdram, zarnet_context* ctx, uint32_t e) {
    if (pairing_done(rdram)) {
        pop_return(rdram);
        return -1;
    }
    PM_CALL(8014982C, e == 1 ? 1 : 0);
    PM_CALL(8014B3C0, 0);
    PM_CALL(8014C81C, 1);
    int32_t r;
    if (PM_CALL(8014EAD8) != 0) {
        // start also answers 18 but clears this bit, so the bit is what tells the two ways into
        // that panel apart.
        put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) | kPlayedRule);
        r = 18;
    } else {
        const int32_t outcome = PM_CALL(8014E994);
        put32(rdram, st::kMatchResult, uint32_t(outcome));
        if (e == 1) PM_CALL_IN(80155710, ovl_c, uint32_t(outcome) | 0x40);
        // The result is already stored and no match follows, so the current panel's own id is
        // returned.
        r = s16(rdram, st::kPanelId);
    }
    cue(rdram, kCuePick);
    pop_return(rdram);
    return r;
}

} // namespace

// a0 = command code: v0 = the next panel, a step result, or -1 when the
// code is not the board's or had nothing to do.
GAME_FUNC(ovl_c, 80148498, 0x928) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const int32_t code = int32_t(U32(ctx->r4));
    const uint32_t e = game_mode(rdram);
    const uint32_t o0 = obj(rdram, 0);
    // True means that the command is used up: the right value has been put on object 0, the return
    // is popped and the caller must answer -1 without starting. The same command given again finds
    // the values equal, gets false and goes on to start.
    const auto refresh = [&]() {
        // The value shown is not the pairing's: show it and stay.
        const uint8_t t = bracket_value(rdram, s32(rdram, kCurrent));
        if (u8(rdram, o0 + of::kRequested) == t) return false;
        put8(rdram, o0 + of::kRequested, t);
        pop_return(rdram);
        return true;
    };
    int32_t r = -1;
    switch (code) {
    case 1553:
        put16(rdram, st::kQueueCount, 0);
        PM_CALL(80146340);
        cue(rdram, kCueRebuild);
        r = 8;
        break;
    case -1553:
        PM_CALL(80146340);
        // Slots run from 0 to 15, so 16 in both words names no slot. With kCurrent at -1 as well,
        // pairing_done holds until a pairing is set, and the start commands answer -1.
        put16(rdram, st::kPairFirst, 16);
        put16(rdram, st::kPairSecond, 16);
        put16(rdram, st::kButtonRow, 0x81);
        command_row(rdram, kRebuildRow);
        set_cursor(rdram, 20);
        put32(rdram, kCurrent, 0xFFFFFFFF);
        r = 8;
        break;
    case 1552:
        put16(rdram, st::kEntrantCount, board_mode(rdram) == 1 ? 12 : 16);
        put16(rdram, st::kPairFirst, 0);
        put16(rdram, st::kPairSecond, 0);
        pop_return(rdram);
        PM_CALL(80166C34, uint32_t(-1028));
        cue(rdram, kCueRebuild);
        r = 4;
        break;
    case -1087:
        // The value of object 0 serves as a two-state switch in game mode 6. Code 1591 sets it to
        // 1, gives object 20 the bits 0xC and frees object 22; this branch undoes exactly that.
        // With the switch at 0 there is nothing to undo, and the code means leaving the board.
        if (e == 6 && u16(rdram, o0 + of::kValue) != 0) {
            put16(rdram, o0 + of::kValue, 0);
            set_flags(rdram, obj(rdram, 20), 0, 0xC);
            set_flags(rdram, obj(rdram, 22), 0xC, 0);
            cue(rdram, kCueBack);
            set_cursor(rdram, 20);
            r = 8;
        } else {
            r = kBack;
        }
        break;
    case 1591:
        if (e == 6 && u16(rdram, o0 + of::kValue) == 0) {
            set_flags(rdram, obj(rdram, 20), 0xC, 0);
            set_flags(rdram, obj(rdram, 22), 0, 0xC);
            set_cursor(rdram, 22);
            put16(rdram, o0 + of::kValue, 1);
            pop_return(rdram);
            r = 8;
        } else if (e == 4 || e == 5 || e == 7) {
            for (int32_t j = 0; j < 16; ++j) {
                const uint32_t o = slot_obj(rdram, j);
                if (kind(rdram, o) == 0) continue;
                uint8_t v = 1;
                if (e != 7) {
                    v = u8(rdram, o + of::kRequested);
                    // Paired values run from 2 to 4 and are stored as 0 to 2, while the unpaired 0
                    // and 1 pass unchanged. A shown 4 is thus written to the record as 2.
                    if (v >= 2) v = uint8_t(v - 2);
                }
                // The record is chosen by the slot the object shows, not by the loop index j.
                entrant_byte(rdram, shown_slot(rdram, o), v);
            }
            if (e == 7) {
                PM_CALL(80146340);
                PM_CALL(800FAF14, u16(rdram, st::kGameState) & 0x20);
                put16(rdram, st::kQueueCount, 0);
                r = 8;
            } else {
                r = 17;
            }
        } else {
            r = 17;
        }
        cue(rdram, kCueMove);
        break;
    case 1089:
    case 1562:
    case 1563:
        r = e == 6 && refresh() ? -1 : start(rdram, ctx, e);
        break;
    case 1564:
        r = board_mode(rdram) == 0 && refresh() ? -1 : start_drawn(rdram, ctx, e);
        break;
    case 1088:
        if (s32(rdram, kFirstPick) < 0) {
            // The slot objects follow object 0, so the cursor is one more than the slot index:
            // cursor 6 picks slot object 5.
            const int32_t j = cursor(rdram) - 1;
            put32(rdram, kFirstPick, uint32_t(j));
            PM_CALL(80148358, 0, uint32_t(j));
            commands_marked(rdram, true);
            // Runs the cursor handler at once, so that the cursor can leave the object just
            // picked.
            PM_CALL(80147FD8, 0x400);
        } else {
            const int32_t j = cursor(rdram) - 1;
            put32(rdram, kSecondPick, uint32_t(j));
            PM_CALL(80148358, 1, uint32_t(j));
            // The second pick pops two returns, where cancelling the first pick with code -1088
            // pops one.
            pop_return(rdram);
            pop_return(rdram);
        }
        r = 8;
        break;
    case -1088: {
        // kFirstPick is passed on here and must be reset only afterwards, since it is the only
        // record of which object has to be unmarked.
        const int32_t s = PM_CALL(80148358, uint32_t(-1), u32(rdram, kFirstPick));
        put16(rdram, st::kPairFirst, uint16_t(s));
        if (board_mode(rdram) == 1) set_cursor(rdram, s + 1);
        put32(rdram, kFirstPick, 0xFFFFFFFF);
        commands_marked(rdram, false);
        pop_return(rdram);
        cue(rdram, kCueBack);
        r = 8;
        break;
    }
    case 1597:
        // The top of the value range, 2 to 4 with paired records and 0 to 1 without; code 1598
        // writes the bottom.
        every_value(rdram, pairs(rdram) ? 4 : 1);
        pop_return(rdram);
        cue(rdram, kCueChoose);
        r = 8;
        break;
    case 1598:
        every_value(rdram, pairs(rdram) ? 2 : 0);
        pop_return(rdram);
        cue(rdram, kCueChoose);
        r = 8;
        break;
    default:
        break;
    }
    ctx->r2 = S32(r);
    leave(rdram, ctx, fr);
}

// a0 = a board object: its value byte edited by left/right, or every
// value set by C-up/C-down. v0 = 8 after an edit, the command's result,
// -1 with no such button.
GAME_FUNC(ovl_c, 80146C50, 0x12C) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t o = U32(ctx->r4);
    const uint16_t b = u16(rdram, st::kPressed);
    int32_t r = -1;
    if (b & 0x202) {
        put8(rdram, o + of::kRequested, uint8_t(u8(rdram, o + of::kRequested) - 1));
        r = 8;
    } else if (b & 0x101) {
        put8(rdram, o + of::kRequested, uint8_t(u8(rdram, o + of::kRequested) + 1));
        r = 8;
    } else if (b & 0xC) {
        // Codes 1597 and 1598 end by popping a return, which the left and right edits do not, so
        // this call belongs to the C buttons alone and comes before the command.
        PM_CALL(8011E2BC, uint32_t(int32_t(s16(rdram, st::kPanelId))) & 0xFF, 0);
        r = PM_CALL(80148498, (b & 0x8) ? 1597 : 1598);
    }
    if (r >= 0) {
        cue(rdram, kCueChoose);
        // The signed read makes the wrap to the left work: 0 minus 1 is stored as 255, read as -1
        // and turned into 1. Read unsigned, it would count as 2 or more and become 0 again. With
        // paired records, 2 goes down to 4 and 4 goes up to 2.
        int32_t v = s8(rdram, o + of::kRequested);
        if (pairs(rdram)) {
            if (v <= 1) v = 4;
            if (v >= 5) v = 2;
        } else {
            if (v < 0) v = 1;
            if (v >= 2) v = 0;
        }
        put8(rdram, o + of::kRequested, uint8_t(v));
    }
    ctx->r2 = S32(r);
    leave(rdram, ctx, fr);
}

// a0 = the frame's buttons: one frame of a running slide, or the cursor
// handler of the board mode until the cursor rests on a choosable object.
GAME_FUNC(ovl_c, 80147FD8, 0x380) {
    const Saved fr = enter(rdram, ctx, 0x30);
    int32_t c = s32(rdram, kSlide);
    int32_t r;
    if (c != 0) {
        // The counter goes down before it is used, so the first frame already moves the objects
        // and the frame that reaches 0 does the exchange instead of drawing a step.
        put32(rdram, kSlide, uint32_t(--c));
        const int32_t ja = s32(rdram, kFirstPick), jb = s32(rdram, kSecondPick);
        const uint32_t a = slot_obj(rdram, ja), b = slot_obj(rdram, jb);
        put16(rdram, st::kPairFirst, uint16_t(shown_slot(rdram, b)));
        if (c != 0) {
            const int32_t xa = s32(rdram, kFirstStart), ya = s32(rdram, kFirstStart + 4);
            const int32_t xb = s32(rdram, kSecondStart), yb = s32(rdram, kSecondStart + 4);
            // c is the share of the way still to go. With xa 24, xb 144 and 12 frames, c = 11 puts
            // the first object at 144 - 110 = 34, a twelfth of the way, while the second mirrors
            // it at 134. The start positions stay fixed, so no rounding error builds up.
            putf(rdram, a + of::kX, float(xb + (xa - xb) * c / kSlideFrames));
            putf(rdram, a + of::kY, float(yb + (ya - yb) * c / kSlideFrames));
            putf(rdram, b + of::kX, float(xa + (xb - xa) * c / kSlideFrames));
            putf(rdram, b + of::kY, float(ya + (yb - ya) * c / kSlideFrames));
        } else {
            PM_CALL(80147E00, uint32_t(ja), uint32_t(jb));
            // Tested after 80147E00, which leaves the cursor on the chooser only in board mode 2
            // and otherwise moves it to a slot object. Slots 0 to 4 and the slots from 5 up have
            // separate fields and separate command objects, 15 and 16.
            if (cursor(rdram) == int32_t(kChooser)) {
                const uint32_t chooser = obj(rdram, kChooser);
                if (ja < 5) {
                    put16(rdram, chooser + 0x78, 0xFFFF);
                    set_flags(rdram, obj(rdram, 15), 0, 4);
                } else {
                    put16(rdram, chooser + 0x7A, 0xFFFF);
                    set_flags(rdram, obj(rdram, 16), 0, 4);
                }
            }
            // The picks are cleared last because the exchange and the chooser branch above still
            // work with them. Clearing them lets the next code 1088 count as a first pick again.
            put32(rdram, kSecondPick, 0xFFFFFFFF);
            put32(rdram, kFirstPick, 0xFFFFFFFF);
            commands_marked(rdram, false);
        }
        r = 8;
    } else {
        const uint32_t a0 = U32(ctx->r4);
        // A board whose every object is passed over would never stop.
        const uint32_t bound = std::max<uint32_t>(panel_objects(rdram, kBoard), 1);
        r = -1;
        // Each round repeats the handler with the same buttons, so the cursor moves on past
        // objects that cannot be chosen. If the bound runs out, the cursor stays where the last
        // round left it and that round's result is returned.
        for (uint32_t round = 0; round < bound; ++round) {
            switch (board_mode(rdram)) {
            case 1: r = PM_CALL(80146D7C, a0, uint32_t(int32_t(cursor(rdram)))); break;
            case 2: r = PM_CALL(801476B8, a0); break;
            default: r = PM_CALL(801470F8, a0); break;
            }
            if (choosable(rdram, obj(rdram, uint32_t(cursor(rdram))))) break;
        }
    }
    ctx->r2 = S32(r);
    leave(rdram, ctx, fr);
}

// a0 < 0 unmarks slot object a1, 0 marks it, > 0 starts the slide of the
// first picked object towards it. v0 = the slot shown by a1's object (the
// first pick's for a0 > 0).
GAME_FUNC(ovl_c, 80148358, 0x140) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t a0 = int32_t(U32(ctx->r4));
    const uint32_t o = slot_obj(rdram, int32_t(U32(ctx->r5)));
    uint32_t shown = o;
    if (a0 < 0) {
        // 0x400 is the resting size and 0x500 a quarter more, which makes a picked object stand
        // out. Bit 0x10 of the kind and flag 0x8 are set when the first pick is marked and cleared
        // here.
        put16(rdram, o + of::kSize, 0x400);
        PM_CALL(8011A2E0, o, 0);
        set_flags(rdram, o, 0, 8);
        put16(rdram, o + of::kKind, uint16_t(kind(rdram, o) & ~0x10u));
    } else if (a0 == 0) {
        put16(rdram, o + of::kSize, 0x500);
        PM_CALL(8011A2E0, o, 1);
        set_flags(rdram, o, 8, 0);
        put16(rdram, o + of::kKind, uint16_t(kind(rdram, o) | 0x10));
    } else {
        put16(rdram, o + of::kSize, 0x500);
        PM_CALL(8011A2E0, o, uint32_t(-1));
        put16(rdram, o + of::kKind, uint16_t(kind(rdram, o) | 0x10));
        // Positions are cut to whole numbers towards zero, so 100.7 is kept as 100 and the object
        // is put back at 100.0. kFirstPick must already be valid, as the first object is looked up
        // through it below.
        put32(rdram, kSecondStart, uint32_t(zarnet_arith::trunc_w_s(f32(rdram, o + of::kX))));
        put32(rdram, kSecondStart + 4, uint32_t(zarnet_arith::trunc_w_s(f32(rdram, o + of::kY))));
        const uint32_t a = slot_obj(rdram, s32(rdram, kFirstPick));
        put32(rdram, kFirstStart, uint32_t(zarnet_arith::trunc_w_s(f32(rdram, a + of::kX))));
        put32(rdram, kFirstStart + 4, uint32_t(zarnet_arith::trunc_w_s(f32(rdram, a + of::kY))));
        PM_CALL(8011A2E0, a, uint32_t(-1));
        put32(rdram, kSlide, kSlideFrames);
        put32(rdram, kSlideSpare, 0);
        shown = a;
    }
    ctx->r2 = S32(shown_slot(rdram, shown));
    leave(rdram, ctx, fr);
}

// a0, a1 = the two picked slot objects: their entrants, values (and the
// game-mode-7 side bytes) exchanged, both objects back at their places.
GAME_FUNC(ovl_c, 80147E00, 0x1D8) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t a = slot_obj(rdram, int32_t(U32(ctx->r4))), b = slot_obj(rdram, int32_t(U32(ctx->r5)));
    // Both slots are read before the exchange and used for all that follows, so every later step
    // speaks of the same two places.
    const int32_t sa = shown_slot(rdram, a), sb = shown_slot(rdram, b);
    PM_CALL(8011E1B4, uint32_t(sa), uint32_t(sb));
    if (game_mode(rdram) == 7) {
        const uint8_t x = u8(rdram, kSideBytes + uint32_t(sa));
        put8(rdram, kSideBytes + uint32_t(sa), u8(rdram, kSideBytes + uint32_t(sb)));
        put8(rdram, kSideBytes + uint32_t(sb), x);
    }
    put16(rdram, st::kPairFirst, uint16_t(sa));
    if (board_mode(rdram) == 2 && cursor(rdram) == int32_t(kChooser)) {
        const uint32_t chooser = obj(rdram, kChooser);
        // The chooser keeps one position for each group of slots, and the second group counts from
        // 0: slot 7 is stored as 2.
        if (sa < 5) put16(rdram, chooser + 0x74, uint16_t(sa));
        else put16(rdram, chooser + 0x76, uint16_t(sa - 5));
    } else {
        set_cursor(rdram, sa + 1);
    }
    put16(rdram, a + of::kSize, 0x400);
    put16(rdram, b + of::kSize, 0x400);
    // The objects jump back to where they started, each in its own place. As the entrants behind
    // them have changed over, the picture matches the end of the slide.
    putf(rdram, a + of::kX, float(s32(rdram, kFirstStart)));
    putf(rdram, a + of::kY, float(s32(rdram, kFirstStart + 4)));
    putf(rdram, b + of::kX, float(s32(rdram, kSecondStart)));
    putf(rdram, b + of::kY, float(s32(rdram, kSecondStart + 4)));
    PM_CALL(8011A2E0, a, 0);
    PM_CALL(8011A2E0, b, 0);
    for (uint32_t o : {a, b}) {
        set_flags(rdram, o, 0, 8);
        put16(rdram, o + of::kKind, uint16_t(kind(rdram, o) & ~0x10u));
    }
    // The value byte belongs to the object, not to the entrant, so it has to be carried across
    // separately or each entrant would take on the other's value.
    const uint8_t va = u8(rdram, a + of::kRequested);
    put8(rdram, a + of::kRequested, u8(rdram, b + of::kRequested));
    put8(rdram, b + of::kRequested, va);
    leave(rdram, ctx, fr);
}
