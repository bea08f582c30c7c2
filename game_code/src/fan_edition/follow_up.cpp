// The fan edition's follow-up run after a match (far image, section
// hack_far): after a match about an item whose current row names other
// entries than the winning side, the game flow goes through the front end
// once more with the winning side as participants, then resumes.
//
// Follow-up block F (entry 19; it lies over code of the first area's
// continuations, which never read it): +0x00 state (1 scheduled, 2 running,
// anything else idle), +0x04 4 x pair, +0x08 the item's second-entry flag,
// +0x0C the item id, +0x10..+0x40 thirteen saved globals, +0x80..+0x8C the
// two participants and their companion words.
#include "far_code.hpp"

GAME_DECL(8000A2B0); // entry index of an entry id
GAME_DECL(80023100); // flow steps
GAME_DECL(800231DC);
GAME_DECL(80023254);

// Fragments entered before their definition.
GAME_DECL(80385ED0); GAME_DECL(80385F78); GAME_DECL(80385F8C); GAME_DECL(8038607C);
GAME_DECL(80386088); GAME_DECL(8038608C); GAME_DECL(803860CC); GAME_DECL(803860D0);
GAME_DECL(803860E4); GAME_DECL(803860EC); GAME_DECL(80386118); GAME_DECL(80386120);
GAME_DECL(80386138); GAME_DECL(80386140); GAME_DECL(80386D24); GAME_DECL(80386D34);
GAME_DECL(80386D68); GAME_DECL(80386D84); GAME_DECL(80386DA8); GAME_DECL(80386DBC);
GAME_DECL(80386DD0); GAME_DECL(80386E1C); GAME_DECL(80386E20); GAME_DECL(80386E64);
GAME_DECL(80386E70); GAME_DECL(80386E78); GAME_DECL(80386E90); GAME_DECL(80386E94);
GAME_DECL(80386EAC); GAME_DECL(80386EEC); GAME_DECL(80386F40); GAME_DECL(80386F48);
GAME_DECL(80386F74); GAME_DECL(80386F7C); GAME_DECL(80386F98); GAME_DECL(80386FB8);
GAME_DECL(80386FC0); GAME_DECL(80386FC8); GAME_DECL(80386FD0); GAME_DECL(80386FE0);
GAME_DECL(80386FF4);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

constexpr uint32_t kGameState = 0x800A4160; // halfword, the high half of its word
constexpr uint32_t kCurrentItem = 0x800A4AB0;
constexpr uint32_t kFlowFlags = 0x8003ED3C; // bit 3: straight to the match
constexpr uint32_t kOptionWord = 0x800980A0;
constexpr uint32_t kOutcomeWord = 0x8009D5DC;
constexpr uint32_t kRuleWord = 0x800A44D8;
constexpr uint32_t kParticipants = 0x800A0730;
constexpr uint32_t kCompanions = 0x800A35B8;
constexpr uint32_t kMatchRecords = 0x8009FCF8; // 28 bytes each, first word an index j < 40
constexpr uint32_t kEntryIds = 0x800B5CC0;     // halfwords by j
constexpr uint32_t kCompanionBytes = 0x800A3FA0; // bytes by j

// The globals a follow-up run replaces, in the order F keeps them.
constexpr uint32_t kSavedGlobals[13] = {
    0x800A0730, 0x800A0734, 0x800A35B8, 0x800A35BC, 0x800980A0, 0x800A33B4, 0x800A4020,
    0x8003ED30, 0x8003ED34, 0x8003ED3C, 0x8009B0C8, 0x800A4160, 0x800A4AB0,
};

uint32_t follow_up(const uint8_t* rdram) { return hook_word(rdram, 19); }

// Frame of the after-match routine (48 bytes): the game-state halfword, the
// outcome word, the row's two entry indexes, the pair and the first entry
// index, ra.
constexpr uint32_t kState = 0x10, kOutcome = 0x14, kRowFirst = 0x18, kRowSecond = 0x1C, kPair = 0x20,
                   kFirstIndex = 0x24, kRa = 0x2C;
constexpr uint32_t kFrame = 48;

uint32_t frame_word(const uint8_t* rdram, const zarnet_context* ctx, uint32_t offset) {
    return u32(rdram, sp(ctx) + offset);
}

} // namespace

// ---- after-match routine (entries 16 and 35, from hack_main's func_8003B268) -------------
// Decides whether the match calls for a follow-up and schedules it (F+0x00 =
// 1); every way out pops the frame and goes on to the flow step 0x80023100.

GAME_FUNC(hack_far, 80386D10, 0x14) {
    if (!valid_item_id(u32(rdram, kCurrentItem))) {
        GAME_TAIL_CALL(80386D24);
    }
    GAME_TAIL_CALL(80386D34);
}

GAME_FUNC(hack_far, 80386D24, 0x10) {
    put32(rdram, follow_up(rdram), 0);
    GAME_TAIL_CALL(80023100);
}

GAME_FUNC(hack_far, 80386D34, 0x34) {
    push_frame(ctx, kFrame);
    put32(rdram, sp(ctx) + kRa, r(ctx, RA));
    put32(rdram, follow_up(rdram), 0);
    const uint32_t state = u16(rdram, kGameState);
    put32(rdram, sp(ctx) + kState, state);
    if ((state & 0xF) - 2 > 9) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386D68);
}

GAME_FUNC(hack_far, 80386D68, 0x1C) {
    if (u32(rdram, kOptionWord) & 0x80000) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386D84);
}

// A match without a result, or one whose result has bit 0x10000 while the
// rule word lacks bit 0x2000, schedules nothing.
GAME_FUNC(hack_far, 80386D84, 0x24) {
    const uint32_t outcome = u32(rdram, kOutcomeWord);
    put32(rdram, sp(ctx) + kOutcome, outcome);
    if (outcome == 0 || ((outcome & 0x10000) && !(u32(rdram, kRuleWord) & 0x2000))) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386DA8);
}

GAME_FUNC(hack_far, 80386DA8, 0x14) {
    set(ctx, T0, u32(rdram, kCurrentItem));
    if (r(ctx, T0) >= 31) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386DBC);
}

// The item's current row (row 0 for a record without rows).
GAME_FUNC(hack_far, 80386DBC, 0x14) {
    const uint32_t f = follow_up(rdram);
    put32(rdram, f + 0x0C, r(ctx, T0));
    set(ctx, T1, hook_word(rdram, 21) + kItemRecordSize * r(ctx, T0));
    put32(rdram, f + 0x08, u8(rdram, r(ctx, T1) + kItemSecondEntryFlag));
    set(ctx, T2, u16(rdram, r(ctx, T1) + kItemRowCount));
    set(ctx, T3, 0);
    if (r(ctx, T2) == 0) {
        GAME_TAIL_CALL(80386E20);
    }
    GAME_TAIL_CALL(80386DD0);
}

GAME_FUNC(hack_far, 80386DD0, 0x4C) {
    set(ctx, T3, r(ctx, T2) - 1);
    if (r(ctx, T2) > 6) {
        GAME_TAIL_CALL(80386E1C);
    }
    GAME_TAIL_CALL(80386E20);
}

GAME_FUNC(hack_far, 80386E1C, 0x4) {
    set(ctx, T3, 5);
    GAME_TAIL_CALL(80386E20);
}

GAME_FUNC(hack_far, 80386E20, 0x44) {
    const uint32_t row = r(ctx, T1) + kItemRowSize * r(ctx, T3);
    put32(rdram, sp(ctx) + kRowFirst, u8(rdram, row + 2));
    put32(rdram, sp(ctx) + kRowSecond, u8(rdram, row + 3));
    if (frame_word(rdram, ctx, kState) & 0xD0) {
        GAME_TAIL_CALL(80386E64);
    }
    GAME_TAIL_CALL(80386E90);
}

// The pair k: with state bits 0xC0 or 0x10, the one slot bit of the outcome
// (exactly one of bits 0-3); otherwise bit 0x200 gives 0, bit 0x100 gives 2.
GAME_FUNC(hack_far, 80386E64, 0xC) {
    set(ctx, T4, frame_word(rdram, ctx, kOutcome) & 0xF);
    if (r(ctx, T4) == 0 || (r(ctx, T4) & (r(ctx, T4) - 1)) != 0) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386E70);
}

GAME_FUNC(hack_far, 80386E70, 0x8) {
    set(ctx, T5, 0);
    GAME_TAIL_CALL(80386E78);
}

GAME_FUNC(hack_far, 80386E78, 0x18) {
    if (r(ctx, T4) & 1) {
        GAME_TAIL_CALL(80386EAC);
    }
    set(ctx, T4, r(ctx, T4) >> 1);
    set(ctx, T5, r(ctx, T5) + 1);
    GAME_TAIL_CALL(80386E78);
}

GAME_FUNC(hack_far, 80386E90, 0x4) {
    set(ctx, T5, 0);
    if (frame_word(rdram, ctx, kOutcome) & 0x200) {
        GAME_TAIL_CALL(80386EAC);
    }
    GAME_TAIL_CALL(80386E94);
}

GAME_FUNC(hack_far, 80386E94, 0x18) {
    set(ctx, T5, 2);
    if (frame_word(rdram, ctx, kOutcome) & 0x100) {
        GAME_TAIL_CALL(80386EAC);
    }
    GAME_TAIL_CALL(80386FF4);
}

GAME_FUNC(hack_far, 80386EAC, 0x40) {
    const uint32_t k = r(ctx, T5);
    put32(rdram, sp(ctx) + kPair, k);
    put32(rdram, follow_up(rdram) + 0x04, 4 * k);
    if (frame_word(rdram, ctx, kState) & 0x40) {
        GAME_TAIL_CALL(80386EEC);
    }
    GAME_TAIL_CALL(80386F40);
}

// Participants from the match's record k: its index j picks the entry id and
// the companion byte. j is compared unsigned, so a negative one leaves too.
GAME_FUNC(hack_far, 80386EEC, 0x54) {
    const uint32_t f = follow_up(rdram);
    const uint32_t j = u32(rdram, kMatchRecords + 28 * frame_word(rdram, ctx, kPair));
    if (j >= 40) {
        GAME_TAIL_CALL(80386FF4);
    }
    put32(rdram, f + 0x80, u16(rdram, kEntryIds + 2 * j));
    put32(rdram, f + 0x84, u8(rdram, kCompanionBytes + j));
    if (u32(rdram, f + 0x80) == 0) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386F74);
}

// Participants from the table's pair k (k = 3 reads the words just past it,
// as the game does).
GAME_FUNC(hack_far, 80386F40, 0x8) {
    put32(rdram, follow_up(rdram) + 0x80, u32(rdram, kParticipants + 4 * frame_word(rdram, ctx, kPair)));
    GAME_TAIL_CALL(80386F48);
}

GAME_FUNC(hack_far, 80386F48, 0x2C) {
    const uint32_t f = follow_up(rdram);
    const uint32_t k4 = 4 * frame_word(rdram, ctx, kPair);
    put32(rdram, f + 0x88, u32(rdram, kParticipants + 4 + k4));
    put32(rdram, f + 0x84, u32(rdram, kCompanions + k4));
    put32(rdram, f + 0x8C, u32(rdram, kCompanions + 4 + k4));
    if (s32(rdram, f + 0x80) <= 0) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386F74);
}

GAME_FUNC(hack_far, 80386F74, 0x8) {
    set(ctx, A0, u32(rdram, follow_up(rdram) + 0x80));
    GAME_CALL(8000A2B0);
    GAME_TAIL_CALL(80386F7C);
}

GAME_FUNC(hack_far, 80386F7C, 0x1C) {
    put32(rdram, sp(ctx) + kFirstIndex, r(ctx, V0));
    if (r(ctx, V0) == 0) {
        GAME_TAIL_CALL(80386FF4);
    }
    if (u32(rdram, follow_up(rdram) + 0x08) == 0) {
        GAME_TAIL_CALL(80386F98);
    }
    GAME_TAIL_CALL(80386FB8);
}

// Without a second entry: a different first entry schedules.
GAME_FUNC(hack_far, 80386F98, 0x20) {
    if (frame_word(rdram, ctx, kFirstIndex) != frame_word(rdram, ctx, kRowFirst)) {
        GAME_TAIL_CALL(80386FE0);
    }
    GAME_TAIL_CALL(80386FF4);
}

// With one: only for a pair match (state bits 0xF0 = 0x20) with a second
// participant, and only when the pair differs from the row's in either order.
GAME_FUNC(hack_far, 80386FB8, 0x8) {
    if ((frame_word(rdram, ctx, kState) & 0xF0) != 0x20) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386FC0);
}

GAME_FUNC(hack_far, 80386FC0, 0x8) {
    if (s32(rdram, follow_up(rdram) + 0x88) <= 0) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386FC8);
}

GAME_FUNC(hack_far, 80386FC8, 0x8) {
    set(ctx, A0, u32(rdram, follow_up(rdram) + 0x88));
    GAME_CALL(8000A2B0);
    if (r(ctx, V0) == 0) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386FD0);
}

GAME_FUNC(hack_far, 80386FD0, 0x10) {
    const uint32_t e1 = frame_word(rdram, ctx, kFirstIndex);
    const uint32_t e2 = r(ctx, V0);
    const uint32_t a = frame_word(rdram, ctx, kRowFirst);
    const uint32_t b = frame_word(rdram, ctx, kRowSecond);
    if ((e1 == a && e2 == b) || (e1 == b && e2 == a)) {
        GAME_TAIL_CALL(80386FF4);
    }
    GAME_TAIL_CALL(80386FE0);
}

GAME_FUNC(hack_far, 80386FE0, 0x14) {
    put32(rdram, follow_up(rdram), 1);
    GAME_TAIL_CALL(80386FF4);
}

GAME_FUNC(hack_far, 80386FF4, 0x1C) {
    set(ctx, RA, u32(rdram, sp(ctx) + kRa));
    pop_frame(ctx, kFrame);
    GAME_TAIL_CALL(80023100);
}

// ---- flow hook (entry 17, after the flow steps' overlay entry returns) -------------------
// Running (2): the saved globals come back and the flow goes on as idle.
// Scheduled (1): dropped when the flow goes straight to the match, else the
// globals are saved, the winning side becomes the participants, the front end
// runs again (0x80023100) and F becomes 2. Idle: on to the match step
// (0x80023254) when the flow flags have bit 3, else to 0x800231DC.

GAME_FUNC(hack_far, 80385EB0, 0x20) {
    set(ctx, T0, follow_up(rdram));
    set(ctx, T1, u32(rdram, r(ctx, T0)));
    if (r(ctx, T1) == 2) {
        GAME_TAIL_CALL(80385ED0);
    }
    GAME_TAIL_CALL(80385F78);
}

GAME_FUNC(hack_far, 80385ED0, 0xA8) {
    const uint32_t f = r(ctx, T0);
    for (uint32_t i = 0; i < 13; ++i) put32(rdram, kSavedGlobals[i], u32(rdram, f + 0x10 + 4 * i));
    put32(rdram, f, 0);
    GAME_TAIL_CALL(803860CC);
}

GAME_FUNC(hack_far, 80385F78, 0x14) {
    if (r(ctx, T1) != 1) {
        GAME_TAIL_CALL(803860CC);
    }
    GAME_TAIL_CALL(80385F8C);
}

GAME_FUNC(hack_far, 80385F8C, 0xF0) {
    if (u32(rdram, kFlowFlags) & 8) {
        GAME_TAIL_CALL(8038607C);
    }
    GAME_TAIL_CALL(80386088);
}

GAME_FUNC(hack_far, 8038607C, 0xC) {
    put32(rdram, r(ctx, T0), 0);
    GAME_TAIL_CALL(803860CC);
}

GAME_FUNC(hack_far, 80386088, 0x4) {
    const uint32_t f = r(ctx, T0);
    for (uint32_t i = 0; i < 13; ++i) put32(rdram, f + 0x10 + 4 * i, u32(rdram, kSavedGlobals[i]));
    GAME_TAIL_CALL(8038608C);
}

GAME_FUNC(hack_far, 8038608C, 0x40) {
    const uint32_t f = r(ctx, T0);
    put32(rdram, kParticipants, u32(rdram, f + 0x80));
    put32(rdram, kCompanions, u32(rdram, f + 0x84));
    put32(rdram, kParticipants + 4, u32(rdram, f + 0x88));
    put32(rdram, kCompanions + 4, u32(rdram, f + 0x8C));
    put32(rdram, kCurrentItem, u32(rdram, f + 0x0C));
    const uint16_t kind = u32(rdram, f + 0x08) != 0 ? 0x20 : 0x10;
    put16(rdram, kGameState, uint16_t((u16(rdram, kGameState) & 0xFF0F) | kind));
    GAME_TAIL_CALL(803860D0);
}

GAME_FUNC(hack_far, 803860CC, 0x4) {
    if (u32(rdram, kFlowFlags) & 8) {
        GAME_TAIL_CALL(803860E4);
    }
    GAME_TAIL_CALL(803860EC);
}

GAME_FUNC(hack_far, 803860D0, 0x14) {
    put32(rdram, kOptionWord, 0);
    put32(rdram, 0x800A4020, 0);
    put32(rdram, 0x800A33B4, 31);
    put32(rdram, kFlowFlags, 0x22);
    put32(rdram, r(ctx, T0), 2);
    GAME_TAIL_CALL(80023100);
}

GAME_FUNC(hack_far, 803860E4, 0x8) { GAME_TAIL_CALL(80023254); }

GAME_FUNC(hack_far, 803860EC, 0x14) { GAME_TAIL_CALL(800231DC); }

// ---- ovl_b patch (entry 18, at the end of one branch of ovl_b's func_80120F4C) -----------
// s0 = 36. During a follow-up run ovl_b goes on at 0x801210B0; otherwise at
// 0x80120F84 (the word 0x8009D5D0 = 1) or 0x80120F90, with v0 = 1 and v1 =
// that word. ovl_c and ovl_d hold functions at these addresses too.

GAME_FUNC(hack_far, 80386100, 0x18) {
    set(ctx, S0, 36);
    if (u32(rdram, follow_up(rdram)) == 2) {
        GAME_TAIL_CALL(80386140);
    }
    GAME_TAIL_CALL(80386118);
}

GAME_FUNC(hack_far, 80386118, 0x8) {
    set(ctx, V1, u32(rdram, 0x8009D5D0));
    set(ctx, V0, 1);
    GAME_TAIL_CALL(80386120);
}

GAME_FUNC(hack_far, 80386120, 0x18) {
    if (r(ctx, V1) == 1) {
        GAME_TAIL_CALL(80386138);
    }
    GAME_TAIL_LOOKUP(0x80120F90);
}

GAME_FUNC(hack_far, 80386138, 0x8) { GAME_TAIL_LOOKUP(0x80120F84); }

GAME_FUNC(hack_far, 80386140, 0x10) { GAME_TAIL_LOOKUP(0x801210B0); }

// ---- an earlier after-match routine (entry 16's first value, never used) ---------------

FAR_NEVER_RUN(80385BF0, 0x34)
FAR_NEVER_RUN(80385C24, 0x1C)
FAR_NEVER_RUN(80385C40, 0x24)
FAR_NEVER_RUN(80385C64, 0x14)
FAR_NEVER_RUN(80385C78, 0x14)
FAR_NEVER_RUN(80385C8C, 0x4C)
FAR_NEVER_RUN(80385CD8, 0x4)
FAR_NEVER_RUN(80385CDC, 0x44)
FAR_NEVER_RUN(80385D20, 0xC)
FAR_NEVER_RUN(80385D2C, 0x8)
FAR_NEVER_RUN(80385D34, 0x18)
FAR_NEVER_RUN(80385D4C, 0x4)
FAR_NEVER_RUN(80385D50, 0x18)
FAR_NEVER_RUN(80385D68, 0x40)
FAR_NEVER_RUN(80385DA8, 0x54)
FAR_NEVER_RUN(80385DFC, 0x8)
FAR_NEVER_RUN(80385E04, 0x2C)
FAR_NEVER_RUN(80385E30, 0x8)
FAR_NEVER_RUN(80385E38, 0x1C)
FAR_NEVER_RUN(80385E54, 0x20)
FAR_NEVER_RUN(80385E74, 0x8)
FAR_NEVER_RUN(80385E7C, 0x8)
FAR_NEVER_RUN(80385E84, 0x8)
FAR_NEVER_RUN(80385E8C, 0x10)
FAR_NEVER_RUN(80385E9C, 0x14)
