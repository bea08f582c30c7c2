// Pre-match scene logic (ovl_c): the return to the previous panel. It takes
// the newest return point off the queue, restores the selection of the
// panel it names, undoes what the panel being left had set up, takes the
// last pick back when the player backs out of a selection screen, and names
// the panel to show. The fan edition's trampoline resumes it after the
// panel-9 copy, and the main segment's stub enters it inside the undo.
#include <cstdio>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;
namespace pp = game_code::ovl_c_frames::previous_panel;

GAME_DECL(8000A178);
GAME_DECL(8000ABFC);
GAME_DECL(80032220);
GAME_DECL(8009FE20);
GAME_DECL(800F6D20);
GAME_DECL(800F7504);
GAME_DECL(800FB030);
GAME_DECL(8011BC24);
GAME_DECL(8011C028);
GAME_DECL(80142C3C);
GAME_DECL(80143748);
GAME_DECL(80145034);
GAME_DECL(80148DC0);
GAME_DECL(801494CC);
GAME_DECL(8014AFBC);
GAME_DECL(8014B3C0);
GAME_DECL(8014D1E4);
GAME_DECL(8014D5E8);
GAME_DECL(80159678);
GAME_DECL(80159874);
GAME_DECL(8015F9CC);
GAME_DECL(8015FE50);
GAME_DECL(801608E4);
GAME_DECL(80160C94);
GAME_DECL(80161464);
GAME_DECL(80161B88);
GAME_DECL(801624E8);
GAME_DECL(8016309C);
GAME_DECL(80163870);
GAME_DECL(80164CCC);
GAME_DECL(80166C34);
GAME_DECL_IN(80151B10, ovl_c);

namespace {

constexpr uint32_t kWorkRecord = 0x80176588; // 148 bytes copied out when leaving panel 9
constexpr uint32_t kFanRecordSize = 148;
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kPanel7Objects = 0x80176EDC;
constexpr uint32_t kPanel8Objects = 0x80177014;
constexpr uint32_t kPanel24Objects = 0x80178394;
constexpr uint32_t kPanel18Objects = 0x80177C44;
constexpr uint32_t kContenders = 0x800A35AC;
constexpr uint32_t kPanel13Counter = 0x801764DC;
constexpr uint32_t kPaging = 0x8017649C;
constexpr uint32_t kSlotIndex = 0x801181B8;
constexpr uint32_t kSlotWords = 0x80119118;
constexpr uint32_t kSaveArea = 0x80118CCC;
constexpr uint32_t kRecordFive = 0x800A41C3; // byte +3 of record 5
constexpr int16_t kSlideOut = 136, kSlideStep = 16;

// What the routine keeps in s0-s4 from its head on (the fan edition's
// trampoline hands them back unchanged): the record of the panel being
// left, its id p, the panel q returned to, the object index j there and
// the action code a of that object.
struct Back {
    // The record of the panel being left is passed in a0 by the caller; p comes from the panel id
    // word, and q and j from the queue. The action code a stays -1 when q is not a valid panel, so
    // comparisons with positive codes in the tail then fail.
    uint32_t record;
    int32_t p, q, j, a;
};

// This has to run before the head hands control to the trampoline, because the resumed half
// rebuilds its Back from these registers alone. The callers' own s0-s4 are already in the frame by
// then.
void keep(zarnet_context* ctx, const Back& b) {
    ctx->r16 = S32(b.record);
    ctx->r17 = S32(b.p);
    ctx->r18 = S32(b.q);
    ctx->r19 = S32(b.j);
    ctx->r20 = S32(b.a);
}
// The inverse of keep. The casts go through 32 bits and back to signed, so an action code of -1
// survives the round trip.
Back kept(const zarnet_context* ctx) {
    return {U32(ctx->r16), int32_t(U32(ctx->r17)), int32_t(U32(ctx->r18)), int32_t(U32(ctx->r19)),
            int32_t(U32(ctx->r20))};
}

// The flag belongs to the call site, so each site reports its own first bad value and then stays
// quiet.
void once(bool& done, const char* text, int32_t value) {
    if (done) return;
    done = true;
    std::fprintf(stderr, "[gorm64vx] The pre-match return %s %d; nothing was written\n", text, value);
}

// Panel ids come from queue bytes, guest registers and call results, so the code tests them here
// before using one to index the panel table. objects_of makes no such test itself.
bool a_panel(int32_t t) { return t >= 0 && t < int32_t(st::kPanelCount); }
uint32_t panel_record(int32_t t) { return st::panel(uint32_t(t)); }
uint32_t objects_of(const uint8_t* rdram, int32_t t) { return u32(rdram, panel_record(t) + pf::kObjects); }
// Object 9 of panel 31, whose value, kind and flag 2 the undo and leave steps rewrite according to
// the mode.
uint32_t chooser(const uint8_t* rdram) { return u32(rdram, kPanel31Objects) + object::kSize * 9; }
uint32_t mode(const uint8_t* rdram) { return u16(rdram, st::kGameState) & 0xF; }
void set_bits(uint8_t* rdram, uint32_t o, uint16_t bits) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | bits)); }
void clear_bits(uint8_t* rdram, uint32_t o, uint16_t bits) {
    put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & ~bits));
}
// Entries are 12 bytes and the id is signed: undo_rest stores a withdrawn pick as its negative,
// and 0xFFFF reads as -1.
int16_t entry_id(const uint8_t* rdram, int32_t n) { return s16(rdram, kRecordTable + 12 * uint32_t(n)); }

// Closes the frame: s0-s5 and ra back, v0 = t.
void epilogue(uint8_t* rdram, zarnet_context* ctx, int32_t t) {
    const uint32_t at = sp(ctx);
    gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < 6; ++i) s[i] = S32(u32(rdram, at + pp::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + pp::kRa));
    pop_frame(ctx, pp::kSize);
    ctx->r2 = S32(t);
}

// Tail step 3: a panel other than the one left slides in.
int32_t slide_in(uint8_t* rdram, const Back& b, int32_t t) {
    if (t != b.p && a_panel(t)) {
        put16(rdram, panel_record(t) + pf::kSlide, uint16_t(kSlideOut));
        put16(rdram, panel_record(t) + pf::kSlideStep, uint16_t(kSlideStep));
    }
    return t;
}

// The undo from the group difference d on (where the stub enters), then
// steps 7-11 and the slide.
int32_t undo_rest(uint8_t* rdram, zarnet_context* ctx, const Back& b, int32_t t);

// Differences from -8 to 7 scroll by -96 and those outside by 96: 3 and -8 give -96, while 8 and
// -9 give 96. The target panel's word is cleared first and the left panel's gets the scroll value,
// so if both are the same panel the scroll value stands.
int32_t page_difference(uint8_t* rdram, zarnet_context* ctx, const Back& b, int32_t t, int32_t d) {
    const int16_t scroll = d >= -8 && d <= 7 ? -96 : 96;
    put16(rdram, st::kScroll0, uint16_t(scroll));
    if (a_panel(t)) put16(rdram, panel_record(t) + pf::kLogic, 0);
    if (a_panel(b.p)) put16(rdram, panel_record(b.p) + pf::kLogic, uint16_t(scroll));
    return undo_rest(rdram, ctx, b, t);
}

int32_t undo_rest(uint8_t* rdram, zarnet_context* ctx, const Back& b, int32_t t) {
    // The count has already been lowered, so entry n is the pick being withdrawn. Its id is read
    // before the table may be reset, since group and cursor are worked out from it.
    const int32_t n = s32(rdram, st::kRecordCount);
    const int16_t id = entry_id(rdram, n);
    const int32_t g = PM_CALL(8000A178, uint32_t(int32_t(id)));
    put16(rdram, st::kCurrentGroup, uint16_t(g));
    put16(rdram, st::kRosterCursor, uint16_t(PM_CALL(8014D1E4, uint32_t(g), uint32_t(int32_t(id)))));
    put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(g));
    // With no picks left the whole table is reset. Otherwise the withdrawn id stays in place
    // negated, for example 57 becomes -57; the test for a positive id keeps an already negated one
    // from turning positive again.
    if (n == 0) {
        reset_records(rdram, ctx);
    } else if (id > 0) {
        put16(rdram, kRecordTable + 12 * uint32_t(n), uint16_t(-id));
    }
    PM_CALL(8014D5E8, uint32_t(t));
    PM_CALL(8011BC24, u32(rdram, kPaging));
    if (a_panel(t)) {
        // The cursor is read back from its word after the two calls above, so a change they make
        // to it counts. Object 8 then takes over the value of the object under the cursor.
        const int16_t cursor = s16(rdram, st::kRosterCursor);
        put16(rdram, panel_record(t) + pf::kHighlight, uint16_t(cursor));
        const uint32_t objects = objects_of(rdram, t);
        put16(rdram, objects + object::kSize * 8 + of::kValue,
              u16(rdram, objects + object::kSize * uint32_t(int32_t(cursor)) + of::kValue));
    }
    // Recomputed from the count word after the possible reset, so stage and count agree.
    put32(rdram, st::kPickStage, uint32_t(pick_stage(rdram, ctx, s32(rdram, st::kRecordCount))));
    // Sets again the word that the tail cleared on its way in; returns that do not reach this
    // point leave it at 0.
    put16(rdram, st::kPanelChange, 1);
    return slide_in(rdram, b, t);
}

// Takes the last pick back on the way to panel 19 or 20.
int32_t undo_pick(uint8_t* rdram, zarnet_context* ctx, const Back& b, int32_t t) {
    const int32_t c = s32(rdram, st::kRecordCount);
    if (c <= 0) {
        // Nothing picked: the table starts afresh, entry -1 (the scroll
        // values in front of the table) is left alone.
        reset_records(rdram, ctx);
        return slide_in(rdram, b, t);
    }
    // The object the player returns to gets its depth offset and bounce set back.
    if (a_panel(b.q)) {
        const uint32_t o = objects_of(rdram, b.q) + object::kSize * uint32_t(b.j);
        put16(rdram, o + of::kDepthOffset, 0xFF);
        put16(rdram, o + of::kBounce, 0);
    }
    // With c = 3, entry 3 is blanked, the count becomes 2 and entry 2 is the pick that undo_rest
    // withdraws. At a full table there is no entry c to blank, so only the count drops.
    if (c < kRecordEntries) put16(rdram, kRecordTable + 12 * uint32_t(c), 0xFFFF);
    put32(rdram, st::kRecordCount, uint32_t(c - 1));
    const uint32_t s = chooser(rdram);
    if (b.p == 6) put16(rdram, s + of::kValue, 2);
    if (b.p == 8) clear_bits(rdram, s, 2);
    // Leaving panel 23 drops the whole count and skips undo_rest, so group, cursor and pick stage
    // keep their values.
    if (b.p == 23) {
        put32(rdram, st::kRecordCount, 0);
        return slide_in(rdram, b, t);
    }
    if (mode(rdram) == 6) {
        put16(rdram, s + of::kValue, 4);
        // In mode 6, going back from five picks to four jumps on to the entrant count less one:
        // with three entrants the count becomes 2. The count is therefore read again below instead
        // of using c - 1.
        if (c - 1 == 4) put32(rdram, st::kRecordCount, uint32_t(s16(rdram, st::kEntrantCount) - 1));
    }
    const int32_t n = s32(rdram, st::kRecordCount);
    // The count goes into the low bits of the kind: two picks give 0x8202.
    put16(rdram, s + of::kKind, uint16_t(n | 0x8200));
    if (b.p == 19 || b.p == 20) {
        // Panels 19 and 20 take turns, so the target is the one not being left, whatever the queue
        // named.
        t = b.p == 19 ? 20 : 19;
        if (pick_stage(rdram, ctx, n) == pick_stage(rdram, ctx, c)) {
            const int32_t g = PM_CALL(8000A178, uint32_t(int32_t(entry_id(rdram, n))));
            // Taken before undo_rest, which overwrites the current group with the withdrawn
            // pick's.
            const int32_t d = g - s16(rdram, st::kCurrentGroup);
            // Same stage and same group: the panel being left stays on show, and since target and
            // left panel are equal, slide_in does nothing.
            if (d == 0) return undo_rest(rdram, ctx, b, b.p);
            put32(rdram, kPaging, 1);
            return page_difference(rdram, ctx, b, t, d);
        }
        // A change of pick stage is no move between groups, so the paging word that undo_rest
        // passes on is 0.
        put32(rdram, kPaging, 0);
    } else {
        // Coming from another panel, the return goes to 19 even if the queue named 20.
        put16(rdram, st::panel(19) + pf::kLogic, 0);
        t = 19;
        if (mode(rdram) == 7) clear_bits(rdram, s, 2);
    }
    return undo_rest(rdram, ctx, b, t);
}

// The tail by target t.
int32_t tail(uint8_t* rdram, zarnet_context* ctx, const Back& b, int32_t t) {
    put16(rdram, st::kPanelChange, 0);
    const uint32_t m = mode(rdram);
    switch (t) {
    case 1:
        PM_CALL(80142C3C);
        // Empties the queue, so no older return point can be taken from here.
        put16(rdram, st::kQueueCount, 0);
        break;
    case 4: {
        const uint16_t g = u16(rdram, st::kGameState);
        // Modes 2, 3 and 6 collapse the state word to 2. Otherwise the mask keeps the mode nibble
        // and bits 11-15 and clears bits 4-10: 0x0F47 becomes 0x0807.
        put16(rdram, st::kGameState, (m == 2 || m == 3 || m == 6) ? uint16_t(2) : uint16_t(g & 0xF80F));
        if (b.p == 13) PM_CALL(80166C34, uint32_t(-0x406));
        break;
    }
    case 5: reset_records(rdram, ctx); break;
    case 6:
        if (b.p != 17) PM_CALL(80143748, 0);
        break;
    case 7: put32(rdram, st::kRecordCount, 0); break;
    case 9:
        if (t == b.p) {
            t = PM_CALL(80159874, 13);
        } else {
            if (b.p == 10) {
                // Must come before the call below, which is handed the selection word: after panel
                // 10 it gets -1.
                put32(rdram, st::kSelection, 0xFFFFFFFF);
                PM_CALL(800FB030);
            }
            PM_CALL(80159678, u32(rdram, st::kSelection));
        }
        break;
    case 12:
        if (m == 1 && (b.p == 19 || b.p == 20)) {
            set_bits(rdram, chooser(rdram), 2);
            PM_CALL_IN(80151B10, ovl_c);
        }
        break;
    case 13:
        if (b.a == 0x450 && u32(rdram, kContenders) == 0x40 && t == b.p) PM_CALL(80145034, uint32_t(-0x450));
        break;
    case 18:
        if (t == b.p) {
            PM_CALL(80166C34, 0x444);
            PM_CALL(8014AFBC, 0);
        } else if (b.a == 17) {
            // Sets the count to the full number of picks needed, so backing out through action 17
            // does not look like an empty selection.
            put32(rdram, st::kRecordCount, uint32_t(int32_t(s16(rdram, st::kPicksNeeded))));
            PM_CALL(8014B3C0, 0);
            clear_bits(rdram, u32(rdram, kPanel18Objects), 0xF);
        } else if (b.p != 18 && s32(rdram, st::kRecordCount) == 0) {
            PM_CALL(8014B3C0, 1);
        }
        break;
    case 19:
    // undo_pick chooses the final panel and does its own slide, so it returns directly.
    case 20: return undo_pick(rdram, ctx, b, t);
    case 22:
        if (a_panel(b.q)) put16(rdram, panel_record(b.q) + pf::kMoving, 0);
        break;
    case 24:
        if (b.p != 24) PM_CALL(80161464);
        break;
    case 26:
        if (b.a == 0x42C) PM_CALL(8016309C, 0);
        else if (b.a >= 0x429 && b.a <= 0x42B) PM_CALL(80161B88, uint32_t(-b.a));
        else if (b.a == 0x42D) PM_CALL(801624E8, uint32_t(-2));
        break;
    case 27: PM_CALL(80163870, uint32_t(-b.a)); break;
    case 28: PM_CALL(80164CCC, uint32_t(-b.a)); break;
    default: break;
    }
    return slide_in(rdram, b, t);
}

// The undo of the panel being left that the panels 19 and 20 share.
void leave_roster(uint8_t* rdram, zarnet_context* ctx, const Back& b) {
    const int32_t slot = s32(rdram, kSlotIndex);
    static bool reported = false;
    // The index comes from guest memory; outside 0 to 3 the write would land beyond the four
    // words.
    if (slot >= 0 && slot < 4) put32(rdram, kSlotWords + 4 * uint32_t(slot), 0xFFFFFFFF);
    else once(reported, "named slot word", slot);
    // A move between the two roster panels only steps through picks, so the chooser is left to
    // undo_pick.
    if (b.q == 19 || b.q == 20) return;
    const uint32_t s = chooser(rdram);
    switch (mode(rdram)) {
    case 3: put16(rdram, s + of::kValue, 1); break;
    case 4:
    case 5:
    case 11: set_bits(rdram, s, 2); break;
    case 6:
        put16(rdram, s + of::kValue, 5);
        if (u8(rdram, kRecordFive) != 0) {
            for (uint32_t i = 0; i < 4; ++i) put16(rdram, u32(rdram, kPanel7Objects) + object::kSize * i + of::kHomeX, 1);
        }
        break;
    case 7:
        set_bits(rdram, s, 2);
        if (u32(rdram, kContenders) == 0x40) {
            put16(rdram, st::kPairSecond, 0xFFFF);
        } else if (b.q == 8) {
            // Repeats until the call returns 0, reading the argument afresh each time because the
            // call may change it.
            while (PM_CALL(8011C028, uint32_t(int32_t(s8(rdram, u32(rdram, kPanel8Objects) + of::kRequested))))) {
            }
        }
        break;
    case 10: {
        const uint32_t r = u32(rdram, kPanel24Objects);
        if (u16(rdram, r + object::kSize * 7 + of::kValue) != 0 || s32(rdram, st::kGroupEditMode) == 2) {
            put16(rdram, r + object::kSize * 7 + of::kValue, 0);
            PM_CALL(80166C34, 24);
            put32(rdram, st::kGroupEditMode, 1);
            PM_CALL(8015F9CC, 0);
        }
        break;
    }
    default: break;
    }
    // Reached in every mode once the roster is left: low byte 0xFF instead of a pick count.
    put16(rdram, s + of::kKind, 0x82FF);
}

// Edit mode 2 is left to the call, 4 is kept, and anything else becomes 1. The slot words are
// cleared in all three cases.
void leave_edit(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t w = s32(rdram, st::kGroupEditMode);
    if (w == 2) PM_CALL(80166C34, uint32_t(-0x422));
    else if (w != 4) put32(rdram, st::kGroupEditMode, 1);
    clear_slot_words(rdram);
}

} // namespace

// a0 the current panel's record: v0 = the panel id to show.
GAME_FUNC(ovl_c, 8011E354, 0x2D8) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, pp::kSize);
    const gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < 6; ++i) put32(rdram, at + pp::kS0 + 4 * i, U32(s[i]));
    put32(rdram, at + pp::kRa, U32(ctx->r31));

    int16_t count = s16(rdram, st::kQueueCount);
    // The count is lowered first and then indexes the entry: with 3 queued, 2 is stored and entry
    // 2 is read. At 0 nothing is lowered and entry 0 is used.
    if (count > 0) put16(rdram, st::kQueueCount, uint16_t(--count));
    const uint16_t e = u16(rdram, st::kQueue + 2 * uint32_t(count > 0 ? count : 0));
    // The low byte is the panel and the high byte the object: 0x0512 means object 5 on panel 18.
    Back b{record, s16(rdram, st::kPanelId), e & 0xFF, e >> 8, -1};
    if (a_panel(b.q)) {
        put16(rdram, panel_record(b.q) + pf::kHighlight, uint16_t(b.j));
        const uint32_t o = objects_of(rdram, b.q) + object::kSize * uint32_t(b.j);
        b.a = s16(rdram, u32(rdram, o + of::kTemplate) + 0x12);
    } else {
        static bool reported = false;
        once(reported, "named panel", b.q);
    }
    keep(ctx, b);
    PM_CALL(80166C34, uint32_t(b.q), uint32_t(b.j));

    int32_t t = b.q;
    const uint32_t objects = u32(rdram, record + pf::kObjects);
    switch (b.p) {
    case 9:
        if (u16(rdram, objects + object::kSize * 10 + of::kValue) == 0x800) {
            const int32_t sel = s32(rdram, st::kSelection);
            if (sel >= 0) {
                args(ctx, kWorkRecord, kFanRecordSize * uint32_t(sel), kFanRecordSize);
                // Leaves with the frame still open; the entry at 8011E62C does the copy, the
                // prompt and the tail, and closes it. For selection 3 the offset in a1 is 444.
                GAME_TAIL_CALL(8009FE20);
            }
            static bool reported = false;
            // A negative selection would place the source in front of the table, so the copy is
            // skipped, but the prompt still chooses the panel.
            once(reported, "copy named fan record", sel);
            t = PM_CALL(80160C94, 0x5115);
        } else {
            put32(rdram, st::kSelection, 0xFFFFFFFF);
        }
        break;
    case 10:
        if ((u16(rdram, st::panel(10) + pf::kMoving) & 7) == 1) {
            PM_CALL(8000ABFC);
            PM_CALL(800F7504);
        }
        break;
    case 13:
        // The order of the two tests matters: handling 1 first would zero the word, and the test
        // for 0 could then pass in the same return and lower the counter too.
        if (s32(rdram, kContenders) == 0 && s32(rdram, kPanel13Counter) != 0) {
            put32(rdram, kPanel13Counter, uint32_t(s32(rdram, kPanel13Counter) - 1));
            t = PM_CALL(80160C94, 0x5117);
        }
        if (s32(rdram, kContenders) == 1) {
            put32(rdram, kContenders, 0);
            t = PM_CALL(80160C94, 0x5116);
        }
        break;
    case 14: PM_CALL(80148DC0); break;
    case 15:
        if (u16(rdram, record + pf::kMoving) != 0) PM_CALL(800F6D20, u32(rdram, kSaveArea));
        break;
    case 18:
        if (b.q != 18) {
            put16(rdram, st::panel(18) + pf::kMoving, 0);
            const uint32_t m = mode(rdram);
            const uint32_t o31 = u32(rdram, kPanel31Objects);
            if (m == 2 || m == 3) {
                for (uint32_t i : {0u, 1u, 2u}) clear_bits(rdram, o31 + object::kSize * i, 2);
                clear_bits(rdram, chooser(rdram), 2);
            }
            if (s32(rdram, st::kSelection) >= 0 && m != 1) clear_bits(rdram, o31 + object::kSize * 12, 2);
        }
        break;
    case 19:
    case 20: leave_roster(rdram, ctx, b); break;
    case 24:
    case 25:
    case 26:
        if (b.p == 24 && s32(rdram, st::kGroupEditMode) != 2) PM_CALL(8015FE50);
        if (b.p != 26) {
            // A non-zero value on object 8 turns the return into a move to panel 25 with that
            // object highlighted. It ends here, so neither leave_edit nor the tail runs, although
            // the queue entry is already used up.
            if (u16(rdram, objects + object::kSize * 8 + of::kValue) != 0) {
                put16(rdram, st::panel(25) + pf::kHighlight, 8);
                PM_CALL(801494CC, 25);
                put32(rdram, st::kSoundCue, 0x403);
                return epilogue(rdram, ctx, 25);
            }
            PM_CALL(801608E4);
        }
        leave_edit(rdram, ctx);
        break;
    case 30: PM_CALL(800FB030); break;
    default: break;
    }
    epilogue(rdram, ctx, tail(rdram, ctx, b, t));
}

// After the fan edition's trampoline: a0 the work record, a1 = 148 *
// selection, a2 = 148, v0 = the fan edition's record table; s0-s4 as the
// head left them. The copy, the prompt, then the tail.
GAME_FUNC_IN(ovl_c, 8011E62C, 0x554) {
    // The queue was popped and the highlight restored before the trampoline, so the head's results
    // are taken over and not worked out again.
    const Back b = kept(ctx);
    // The source is the table address in v0 plus the offset in a1, so both must arrive as the
    // trampoline left them.
    PM_CALL(80032220, U32(ctx->r4), U32(ctx->r2) + U32(ctx->r5), U32(ctx->r6));
    const int32_t t = PM_CALL(80160C94, 0x5115);
    epilogue(rdram, ctx, tail(rdram, ctx, b, t));
}

// Inside the undo of a pick: a0 the target panel, v0 the group difference
// (below 0 from the stub); the panel left is the current one.
GAME_FUNC_IN(ovl_c, 8011EB80, 0x5E4) {
    // No queue entry is known here, so q is -1 and fails the panel test; the undo from this point
    // uses only the panel being left.
    Back b{0, s16(rdram, st::kPanelId), -1, 0, -1};
    const int32_t t = int32_t(U32(ctx->r4));
    // Pushes no frame of its own: epilogue closes the one already open at sp, which must have the
    // head's layout. A difference of -3 scrolls by -96, one of -20 by 96.
    epilogue(rdram, ctx, page_difference(rdram, ctx, b, t, int32_t(U32(ctx->r2))));
}
