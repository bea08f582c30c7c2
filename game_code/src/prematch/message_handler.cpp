// Pre-match scene logic (ovl_c): the panel message handler. The action code
// of a confirmed scene object (0x400 ... 0x458) runs its action: a record
// reset and a new game state, a pick into the record table, a panel-specific
// routine, a save; the result is the next panel id, a follow-up code (bit
// 0x400) or 0x200 (go back). The fan edition's far code resumes inside the
// handler at three points, which end through the handler's own epilogue.
#include <cstdio>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;
namespace mh = game_code::ovl_c_frames::message_handler;

GAME_DECL(800F67F0);
GAME_DECL(800F6970);
GAME_DECL(800F826C);
GAME_DECL(800F8428);
GAME_DECL(800F85AC);
GAME_DECL(800F887C);
GAME_DECL(800F8A38);
GAME_DECL(800F8BC0);
GAME_DECL(800FAF14);
GAME_DECL(8010128C);
GAME_DECL(8011BC24);
GAME_DECL(8011BE8C);
GAME_DECL(8011CC30);
GAME_DECL(8011DD4C);
GAME_DECL(8011E354);
GAME_DECL(8011F268);
GAME_DECL(801201A0);
GAME_DECL(80142C3C);
GAME_DECL(80142E90);
GAME_DECL(80143260);
GAME_DECL(80143670);
GAME_DECL(80143A94);
GAME_DECL(80143B9C);
GAME_DECL(80144020);
GAME_DECL(80144420);
GAME_DECL(80145034);
GAME_DECL(80145CF8);
GAME_DECL(80146340);
GAME_DECL(80148498);
GAME_DECL(80148DC0);
GAME_DECL(801491F8);
GAME_DECL(80149248);
GAME_DECL(801493E0);
GAME_DECL(801494CC);
GAME_DECL(8014A348);
GAME_DECL(8014A43C);
GAME_DECL(8014AF5C);
GAME_DECL(8014AFBC);
GAME_DECL(8014B3C0);
GAME_DECL(8014BE08);
GAME_DECL(8014C81C);
GAME_DECL(8014D530);
GAME_DECL(8014D830);
GAME_DECL(8014DE8C);
GAME_DECL(801504B4);
GAME_DECL(8014FB80);
GAME_DECL(80159678);
GAME_DECL(80159874);
GAME_DECL(8015A3D8);
GAME_DECL(8015AD70);
GAME_DECL(8015FEE0);
GAME_DECL(801603C0);
GAME_DECL(801605B8);
GAME_DECL(8016092C);
GAME_DECL(80160C94);
GAME_DECL(80161564);
GAME_DECL(80161960);
GAME_DECL(80161B88);
GAME_DECL(801624E8);
GAME_DECL(80162A24);
GAME_DECL(8016309C);
GAME_DECL(80163834);
GAME_DECL(80163870);
GAME_DECL(80164CCC);
GAME_DECL(801652C4);
GAME_DECL(80165440);
GAME_DECL(80165920);
GAME_DECL(80165DDC);
GAME_DECL(80165F30);
GAME_DECL(80166498);
GAME_DECL(80166C34);
GAME_DECL(80168110);
// These three are declared with their overlay name, and the actions below reach them through
// PM_CALL_IN instead of PM_CALL.
GAME_DECL_IN(80151840, ovl_c);
GAME_DECL_IN(80151B10, ovl_c);
GAME_DECL_IN(80158318, ovl_c);

namespace {

constexpr int32_t kBack = 0x200;
// The type byte of header n is kSlotHeaders + 34 * n + 0x1F: 0x8017641F, 0x80176441 and 0x80176463
// for n = 0, 1 and 2.
constexpr uint32_t kSlotHeaders = 0x80176400; // 3 headers of 34 bytes
constexpr uint32_t kSlotHeaderSize = 34, kSlotHeaderCount = 3, kSlotType = 0x1F;
constexpr uint32_t kSlotByte = 0x800A4AB4;
// The same byte as kSetupOption in match_rules.cpp, whose shared tail copies it to the match setup
// byte outside modes 1 and 11.
constexpr uint32_t kOptionByte = 0x800A4059;
constexpr uint32_t kOptions = 0x800A4A80;
// The same word as kStoredFlags in match_rules.cpp. The 16 that leave_setup stores here has bit
// 0x40 clear, and 8014BE08 tests that bit in mode 7.
constexpr uint32_t kContenders = 0x800A35AC;
constexpr uint32_t kPaging = 0x8017649C;
constexpr uint32_t kChooser = 0x80178C1C; // panel 31's objects; object 10's kind at +0x5B0
constexpr uint32_t kSelectedMatch = 0x800A1B90;
constexpr uint32_t kMatchRecords = 0x800B5D20, kMatchRecordSize = 58;
constexpr uint32_t kListMode = 0x801774EA; // panel 12's flag halfword
// Lies inside match record 0, at byte 0x1E (0x800B5D20 + 0x1E).
constexpr uint32_t kMatchFlags = 0x800B5D3E;

// What every action works on: the panel record, the object handed in, the
// panel's objects, and the result (the current panel id unless replaced).
struct Msg {
    uint8_t* rdram;
    zarnet_context* ctx;
    // The objects address is read from the panel record once, at entry to the handler, and is not
    // refreshed if an action's routines change it.
    uint32_t panel, object, objects;
    // A snapshot of the panel id from before the action ran; returning it means "stay on this
    // panel".
    int32_t code, id;

    uint32_t kind() const { return u16(rdram, object + of::kKind); }
    uint32_t value() const { return u16(rdram, object + of::kValue); }
    int32_t sel() const { return s16(rdram, panel + pf::kHighlight); }
    uint32_t obj(uint32_t n) const { return objects + object::kSize * n; }
    // Reads the highlight anew on each call, so after an action moves the highlight this names the
    // new object, not the one the action began with.
    uint32_t selected() const { return obj(uint32_t(sel())); }
    // The low four bits of the game state are the mode; the higher bits are flags that leave_setup
    // and the rules set-up test separately.
    uint32_t mode() const { return u16(rdram, st::kGameState) & 0xF; }
    void cue(int32_t n) const { put32(rdram, st::kSoundCue, uint32_t(n)); }
    // Two ways to finish after pop_return: pop() keeps the current panel, back() asks for the
    // go-back result.
    int32_t pop() const {
        pop_return(rdram);
        return id;
    }
    int32_t back() const {
        pop_return(rdram);
        return kBack;
    }
    // Replaces the whole halfword, so flag bits left from an earlier state go too. State 0x243 is
    // mode 3 with flags 0x200 and 0x40.
    void state(uint16_t g) const { put16(rdram, st::kGameState, g); }
};

void reported(const char* what, int32_t index) {
    std::fprintf(stderr, "[gorm64vx] The pre-match scene skipped a write: %s %d is outside its table\n", what, index);
}

// Closes the handler's frame: s0-s4 and ra back, the frame released, v0 = r.
void epilogue(uint8_t* rdram, zarnet_context* ctx, int32_t r) {
    // Expects the stack pointer to be where push_frame left it in 80120A84; the resumed entry
    // points rely on that same frame still being open.
    const uint32_t at = sp(ctx);
    // Walks r16 to r20 as consecutive registers, in the same order and at the same offsets as the
    // save loop in 80120A84. The two loops must change together.
    gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < 5; ++i) s[i] = S32(u32(rdram, at + mh::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + mh::kRa));
    pop_frame(ctx, mh::kSize);
    // Set last, because the routines called by the action leave their own values in v0.
    ctx->r2 = S32(r);
}

// The record reset from entry `from`, then the code-0x40C routine.
int32_t reset_and_choose(uint8_t* rdram, zarnet_context* ctx, int32_t from, uint8_t first, uint8_t fill) {
    // The reset has to come first: 80142E90 then works on the cleared table, and its result
    // becomes the next panel.
    reset_records(rdram, ctx, from, first, fill);
    return PM_CALL(80142E90);
}

// The match-list type store of action 0x416 in game mode 11 and its tail.
// `at` is the type byte of the chosen slot header; 0 when the slot byte
// names no header (nothing is written then).
int32_t slot_type(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint8_t type) {
    // Address 0 suppresses only the store. The calls and the cue below still run, so the panel
    // flow goes on as usual.
    if (at != 0) put8(rdram, at, type);
    pop_return(rdram);
    // Kept in r because the next call's result must not replace it as the next panel.
    const int32_t r = PM_CALL(801504B4, uint32_t(-0x5110));
    PM_CALL(80166C34, uint32_t(-2));
    put32(rdram, st::kSoundCue, 0x402);
    return r;
}

uint32_t slot_type_at(const uint8_t* rdram) {
    // Read as signed, so a byte of 0xFF is slot -1 and fails the range test. Slot 2 gives
    // 0x80176400 + 68 + 0x1F = 0x80176463.
    const int32_t s = s8(rdram, kSlotByte);
    if (s < 0 || s >= int32_t(kSlotHeaderCount)) {
        // The flag lasts for the whole run: the first bad slot is reported, later ones are skipped
        // silently.
        static bool once = false;
        if (!once) {
            once = true;
            reported("the match-list slot", s);
        }
        return 0;
    }
    return kSlotHeaders + kSlotHeaderSize * uint32_t(s) + kSlotType;
}

// ---- selection and game-state actions -----------------------------------------------

int32_t fresh_selection(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    // Codes 0x403 and 0x404 share this path; 0x404 selects mode 4 and its 800F8xxx routines, 0x403
    // selects mode 5 and the other set.
    const bool league = m.code == 0x404;
    reset_records(rdram, ctx);
    m.state(league ? 4 : 5);
    const int32_t v = league ? PM_CALL(800F826C) : PM_CALL(800F887C);
    // A zero result starts a new selection: the second count becomes 12 or 16, the records are
    // reset again and panel 4 opens. Any other result goes on with the calls below and skips panel
    // 4.
    if (v == 0) {
        put16(rdram, st::kSecondCount, league ? 12 : 16);
        put32(rdram, st::kPairFirst, 0);
        reset_records(rdram, ctx);
        return 4;
    }
    PM_CALL(80145CF8);
    if (league) {
        PM_CALL(800F8428);
        PM_CALL(80168110);
    } else {
        PM_CALL(800F8A38);
    }
    const int32_t r = PM_CALL(80148498, uint32_t(-1553));
    // The handler has already passed the positive code to 80166498 at entry; the negated code goes
    // out only when this branch runs to its end.
    PM_CALL(80166498, uint32_t(-m.code));
    return r;
}

int32_t start_over(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    put32(rdram, st::kExitSelector, 0);
    PM_CALL(800F6970);
    PM_CALL(80142C3C);
    // The queue count is zeroed after each call of 80142C3C, so whatever that routine leaves in it
    // does not survive.
    put16(rdram, st::kQueueCount, 0);
    reset_records(rdram, ctx);
    PM_CALL(80142C3C);
    put16(rdram, st::kQueueCount, 0);
    PM_CALL(80165F30, 2);
    m.cue(0x402);
    return 1;
}

int32_t match_list(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    m.state(11);
    // Signed record number. Record 3 starts at 0x800B5D20 + 3 * 58 = 0x800B5DCE, and its halfword
    // at +0x12 (0x800B5DE0) being zero marks it empty; the object then gets -1 instead of the
    // number.
    const int32_t c = s8(rdram, kSelectedMatch);
    const bool empty = u16(rdram, kMatchRecords + kMatchRecordSize * uint32_t(c) + 0x12) == 0;
    put16(rdram, m.object + of::kHomeX, uint16_t(empty ? -1 : c));
    put16(rdram, st::kQueueSaved, u16(rdram, st::kQueueCount));
    reset_records(rdram, ctx);
    // leave_setup in mode 11 tests this word: while it is negative, confirming leads to 80160C94
    // with 0x5112 and not to 80151840.
    put32(rdram, st::kSelection, 0xFFFFFFFF);
    return 4;
}

// ---- picks --------------------------------------------------------------------------

bool any_variant(const Msg& m) { return (s32(m.rdram, st::kGroupEditMode) & 0x80) || m.mode() == 1; }

// Variant n of entry id e is taken (in any-variant mode: any record of e).
bool taken(const Msg& m, uint32_t e, int32_t n) {
    const bool any = any_variant(m);
    // The scan covers the whole table, not just the first kRecordCount records, so an unused
    // record must not hold the id of a real entry.
    for (int32_t k = 0; k < kRecordEntries; ++k) {
        const uint32_t at = kRecordTable + 12 * uint32_t(k);
        if (s16(m.rdram, at) != int32_t(e)) continue;
        if (any || u8(m.rdram, at + 2) == n) return true;
    }
    return false;
}

int32_t first_free(const Msg& m, uint32_t e) {
    // Gives the lowest free variant. With variants 0 and 1 of e recorded the result is 2. In
    // any-variant mode a single record of e makes all four count as taken, so the result is -1 at
    // once.
    for (int32_t n = 0; n < 4; ++n) {
        if (!taken(m, e, n)) return n;
    }
    return -1;
}

bool table_full(const uint8_t* rdram) {
    // A negative count is treated as full too, so pick and copy_record never form an address in
    // front of the table.
    const int32_t i = s32(rdram, st::kRecordCount);
    return i < 0 || i >= kRecordEntries;
}

int32_t pick(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    const int32_t sel = m.sel();
    const uint32_t o = m.obj(uint32_t(sel));
    // Any of the low four flag bits blocks the object. Bit 4 is the one set further down once the
    // entry has no free variant left.
    if (u16(rdram, o + of::kFlags) & 0xF) return m.pop();
    const uint32_t e = u16(rdram, o + of::kValue);
    const int32_t v = s16(rdram, st::kNextVariant);
    // The unsigned compare keeps -1, the mark for "no free variant", out of the taken test.
    if (uint32_t(v) < 4 && taken(m, e, v)) return m.pop();
    // A full table would overwrite the contender bytes behind it.
    if (table_full(rdram)) return m.pop();
    // The record goes in at the current count, and this function does not raise the count itself.
    // The id and variant must be in place before 8011F268 runs.
    const uint32_t at = kRecordTable + 12 * uint32_t(s32(rdram, st::kRecordCount));
    put16(rdram, at, uint16_t(e));
    put8(rdram, at + 2, uint8_t(v));
    int32_t r = PM_CALL(8011F268, 0);
    // Searched after the store, so the variant just picked already counts as taken.
    const int32_t n = first_free(m, e);
    if (n >= 0) {
        put16(rdram, st::kNextVariant, uint16_t(n));
        // Only the low two bits of the kind carry the variant: kind 0x64 with n = 2 becomes 0x66.
        put16(rdram, o + of::kKind, uint16_t((u16(rdram, o + of::kKind) & ~3u) | uint32_t(n)));
    } else {
        put16(rdram, st::kNextVariant, 0xFFFF);
        put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 4));
        // The entry is used up, so 8014D530 is asked for another object to highlight. A negative
        // answer leaves the highlight where it is.
        const int32_t s = PM_CALL(8014D530, uint32_t(sel), m.panel);
        if (s >= 0) put16(rdram, m.panel + pf::kHighlight, uint16_t(s));
        const uint32_t now = m.selected();
        // The next variant must belong to the entry now highlighted. If the highlight did not
        // move, that entry is still used up and 0xFFFF is stored again.
        put16(rdram, st::kNextVariant, uint16_t(first_free(m, u16(rdram, now + of::kValue))));
        // No other object was found and the flow is on panel 19 or 20. If the pick would stay on
        // the same panel, 8011BE8C decides the next one and the paging word becomes 1; otherwise r
        // stands.
        if (s == -1 && (r == 19 || r == 20)) {
            if (r == m.id) {
                r = PM_CALL(8011BE8C, 1);
                put32(rdram, kPaging, 1);
            } else {
                PM_CALL(8011BE8C, 2);
            }
        }
    }
    // Read here, after the branch above, so a paging word just set to 1 is the one passed on.
    PM_CALL(8011BC24, u32(rdram, kPaging));
    m.cue(0x402);
    return r;
}

// Guest memory is big-endian, so +0x5B1 is the low byte of the kind at +0x5B0; its low two bits
// are the variant chosen, 0 to 3.
uint8_t chooser(const uint8_t* rdram) { return u8(rdram, u32(rdram, kChooser) + 0x5B1) & 3; }

int32_t set_variant(const Msg& m) {
    // The panel's moving field serves here as a record index, so byte +2 of that record is its
    // variant.
    const uint32_t k = u16(m.rdram, m.panel + pf::kMoving);
    put8(m.rdram, kRecordTable + 2 + 12 * k, chooser(m.rdram));
    put32(m.rdram, st::kGroupEditMode, 2);
    clear_slot_words(m.rdram);
    return 19;
}

int32_t copy_record(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    if (table_full(rdram)) return m.pop();
    const uint32_t k = u16(rdram, m.panel + pf::kMoving);
    // Duplicates the id of record k under the variant picked in the chooser; record k itself stays
    // unchanged.
    const uint16_t e = u16(rdram, kRecordTable + 12 * k);
    const int32_t i = s32(rdram, st::kRecordCount);
    const uint32_t at = kRecordTable + 12 * uint32_t(i);
    put8(rdram, at + 2, chooser(rdram));
    put16(rdram, at, e);
    // Raised only after the record is filled, and before 8015FEE0 runs, so that routine already
    // finds the new record counted. pick leaves this step to 8011F268.
    put32(rdram, st::kRecordCount, uint32_t(i + 1));
    PM_CALL(8015FEE0, 2);
    return m.id;
}

// ---- per-panel actions --------------------------------------------------------------

int32_t store_option(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    put8(rdram, kOptionByte, uint8_t(m.sel()));
    const int32_t c = s16(rdram, st::kQueueCount);
    // A queue entry holds the panel id in its low byte and the highlight above it. If the entry
    // before the newest is panel 17, the option is only stored and the flow goes back.
    if (c >= 2 && (u16(rdram, st::kQueue + 2 * uint32_t(c - 2)) & 0xFF) == 17) return m.back();
    switch (m.mode()) {
    case 7: return PM_CALL(80143B9C);
    case 4:
    case 5: return PM_CALL(80159678, uint32_t(-1));
    // Mode 11 stores the highlight a second time, as the type byte of the chosen slot header.
    case 11: return slot_type(rdram, ctx, slot_type_at(rdram), uint8_t(m.sel()));
    default: PM_CALL(800F67F0); return PM_CALL(80143260, 0);
    }
}

int32_t confirm_list(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    const uint32_t k = m.kind();
    if ((k >> 8) == 0x32) {
        // Within kinds 0x3200 to 0x32FF, bit 0x80 splits the two cases: 0x3285 runs 8014D830 and
        // stays, 0x3205 opens through 80160C94.
        if (k & 0x80) {
            PM_CALL(8014D830, uint32_t(m.id));
            return m.pop();
        }
        clear_slot_words(rdram);
        return PM_CALL(80160C94, 0x510B);
    }
    // The same call that pick makes after storing a record; its result is the next panel.
    if (m.value() == 0x8000) return PM_CALL(8011F268, 0);
    PM_CALL(8014DE8C, uint32_t(m.id));
    m.cue(0x402);
    return m.pop();
}

void push_return(uint8_t* rdram, uint32_t entry) {
    // A negative count starts at entry 0. Filling entry 63 wraps the count to 0, so the next push
    // overwrites the oldest end of the 64-entry queue.
    int32_t slot = s16(rdram, st::kQueueCount);
    if (slot < 0) slot = 0;
    put16(rdram, st::kQueue + 2 * uint32_t(slot), uint16_t(entry));
    put16(rdram, st::kQueueCount, uint16_t(slot + 1 >= 64 ? 0 : slot + 1));
}

int32_t panel_confirm(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    // The default cue; cases 24 and 25 replace it with 0x401 further down.
    m.cue(0x418);
    switch (m.id) {
    case 24:
        put16(rdram, st::panel(24) + pf::kHighlight, 7);
        m.cue(0x401);
        return m.pop();
    case 17: PM_CALL(8014A348); return m.pop();
    case 25: {
        int32_t r = m.id;
        if (m.kind() == 0x510A) {
            if (m.value() == 0) {
                // Packs the highlight above the panel id: highlight 9 gives 9 << 8 | 25 = 0x0919,
                // the layout store_option takes apart with & 0xFF.
                push_return(rdram, uint32_t(m.sel()) << 8 | 25);
                r = PM_CALL(80160C94, 25);
            } else {
                put16(rdram, m.object + of::kHomeX, 0xFFFF);
                put16(rdram, st::panel(25) + pf::kHighlight, 9);
            }
        } else {
            // The result is dropped on purpose of this path: r stays 25, unlike the branch above,
            // where it becomes the next panel.
            PM_CALL(80160C94, 25);
        }
        m.cue(0x401);
        pop_return(rdram);
        return r;
    }
    default: PM_CALL(801494CC, uint32_t(m.id)); return m.pop();
    }
}

int32_t leave_setup(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    m.cue(0x402);
    PM_CALL(8014A43C, 0);
    // One snapshot, taken after 8014A43C, decides the whole path, so calls in the switch cannot
    // change which case applies.
    const uint16_t g = u16(rdram, st::kGameState);
    enum class Step { Check, Report, Finish, Commit } step = Step::Check;
    // Flag 0x2000 goes straight to the rules set-up, with neither the mode cases nor the option
    // check.
    if (g & 0x2000) {
        step = Step::Finish;
    } else {
        switch (g & 0xF) {
        case 1: step = (u8(rdram, kMatchFlags) & 0x40) ? Step::Commit : Step::Finish; break;
        case 4: PM_CALL(800F85AC); step = Step::Commit; break;
        case 5: PM_CALL(800F8BC0); step = Step::Commit; break;
        case 6:
            // Mode 6 makes the same option check as the Check step, but success leads to Commit
            // and 80166C34 is not called.
            PM_CALL(8014A43C, 1);
            step = PM_CALL(801493E0, kOptions) == 0 ? Step::Commit : Step::Report;
            break;
        case 7:
            // Mode 7 returns from here directly. With 16 or more it goes back; below 16 the word
            // is raised to 16 first, then the further routines run and the queue is emptied.
            if (u32(rdram, kContenders) >= 16) {
                PM_CALL(800FAF14, g & 0x20u);
                return m.back();
            } else {
                put32(rdram, kContenders, 16);
                PM_CALL(800FAF14, g & 0x20u);
                PM_CALL(80144420);
                const int32_t r = PM_CALL(80145CF8);
                put16(rdram, st::kQueueCount, 0);
                return r;
            }
        case 11:
            if (u16(rdram, kListMode) == 2) {
                step = Step::Finish;
                break;
            }
            if (s32(rdram, st::kSelection) >= 0) return PM_CALL_IN(80151840, ovl_c);
            return PM_CALL(80160C94, 0x5112);
        default: break;
        }
    }
    // Reached by the modes without a case of their own, such as 2, 3 and 10. A nonzero answer from
    // 801493E0 refuses the options; 80166C34 runs only once they pass.
    if (step == Step::Check) {
        PM_CALL(8014A43C, 1);
        if (PM_CALL(801493E0, kOptions) != 0) {
            step = Step::Report;
        } else {
            PM_CALL(80166C34, uint32_t(-1));
            step = Step::Finish;
        }
    }
    switch (step) {
    // Refused options raise request 0x403 for panel 18 and keep the current panel, with the queue
    // untouched.
    case Step::Report: PM_CALL(8010128C, 0x403, 18); return m.id;
    case Step::Commit: {
        const int32_t r = PM_CALL(80146340);
        // Cleared after 80146340, so nothing that routine pushes can be returned to.
        put16(rdram, st::kQueueCount, 0);
        return r;
    }
    // Stands for Finish, as Check has been replaced above. 8014BE08 rebuilds the rules word and
    // option flags, then panel 18 opens.
    default: PM_CALL(8014BE08); return 18;
    }
}

int32_t by_kind(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    int32_t r;
    switch (m.kind()) {
    case 0x62F: r = PM_CALL(801491F8); break;
    case 0x630: r = 16; break;
    case 0x631: return 17;
    case 0x632: reset_records(rdram, ctx); r = 30; break;
    case 0x633: r = PM_CALL(80149248); break;
    case 0x634: PM_CALL(80148DC0); return m.back();
    case 0x635: put32(rdram, st::kFlowRequest, 102); return m.id;
    default: return m.pop();
    }
    // Only the kinds that leave the switch by break get here: 0x62F, 0x630, 0x632 and 0x633. The
    // returning kinds never send the negated action code.
    PM_CALL(80166498, uint32_t(-0x41F));
    return r;
}

int32_t setup_grid(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    // While object 7 holds a nonzero value, confirming toggles instead of opening a panel:
    // highlight 2 flips flag bit 4 of object 11, and a second confirm flips it back.
    if (u16(rdram, m.obj(7) + of::kValue) != 0) {
        const uint32_t o = m.obj(uint32_t(m.sel() + 9));
        put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) ^ 4));
        PM_CALL(80166498, uint32_t(-0x422));
        m.cue(0x404);
        return m.pop();
    }
    switch (m.kind()) {
    case 0x65C: clear_slot_words(rdram); return PM_CALL(801605B8);
    case 0x65D: clear_slot_words(rdram); return 26;
    case 0x65E:
        clear_slot_words(rdram);
        put16(rdram, st::panel(27) + pf::kMoving, 0);
        return 27;
    case 0x65F: clear_slot_words(rdram); return 28;
    case 0x660: clear_slot_words(rdram); return 29;
    default: return m.id;
    }
}

int32_t back_out(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    if (m.kind() == 0x638) {
        pop_return(rdram);
        return PM_CALL(801201A0, m.panel, m.object);
    }
    if (s32(rdram, st::kGroupEditMode) == 4) {
        m.cue(0x402);
        return m.back();
    }
    if (m.value() != 0) {
        PM_CALL(8015FEE0, m.value());
        return m.id;
    }
    if (PM_CALL(801603C0) != 0) {
        // The old argument word is passed to the request first; only afterwards is it replaced by
        // the id of the moving record. Swapping the two would send the new id instead.
        PM_CALL(8010128C, 0x404, u32(rdram, st::kRequestArg2));
        pop_return(rdram);
        const uint32_t k = u16(rdram, m.panel + pf::kMoving);
        put32(rdram, st::kRequestArg2, uint32_t(int32_t(s16(rdram, kRecordTable + 12 * k))));
        // Bit 0x8000 is added on top of the id when 8011E354 answers 20.
        if (PM_CALL(8011E354, m.panel) == 20) put32(rdram, st::kRequestArg2, u32(rdram, st::kRequestArg2) | 0x8000);
        return m.id;
    }
    if (m.mode() != 10) PM_CALL(80166498, 24);
    m.cue(0x402);
    return m.back();
}

int32_t name_entry(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    if (m.kind() != 0x638) {
        if (u16(rdram, m.obj(8) + of::kValue) != 0) {
            put16(rdram, st::panel(25) + pf::kHighlight, 8);
            // Joins two halfwords into one, the first as the high byte: 0x12 and 0x34 give 0x1234.
            const auto pair = [&](uint32_t hi, uint32_t lo) { return uint16_t(u16(rdram, hi) << 8 | u16(rdram, lo)); };
            put16(rdram, m.obj(8) + 0x78, pair(0x801181CA, 0x801181C8));
            put16(rdram, m.obj(8) + 0x7A, pair(0x801181CE, 0x801181CC));
            PM_CALL(801494CC, 25, m.objects);
        } else {
            PM_CALL(8016092C, 25);
        }
        m.cue(0x418);
    }
    return m.back();
}

int32_t colour_pick(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    const uint32_t low = u16(rdram, m.selected() + of::kKind) & 0xFF;
    // Low byte 3 gives -18, stored as 0xFFFFFFEE. It is written before 80162A24, so it is set even
    // when that call ends the action early.
    put32(rdram, st::kPublication, uint32_t(-15 - int32_t(low)));
    if (PM_CALL(80162A24, m.objects) != 0) return m.pop();
    if (u8(rdram, m.objects + 0x5B3) != 0) {
        PM_CALL(801624E8, uint32_t(-1));
        m.cue(0x418);
        return m.id;
    }
    PM_CALL(8016309C, 2);
    m.cue(0x418);
    return m.back();
}

int32_t list_close(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    PM_CALL(8016309C, 1);
    const int16_t c = s16(rdram, st::kQueueCount);
    // Takes two entries off the queue itself instead of calling pop_return: 5 becomes 3, 1 becomes
    // 0, and a count of zero or less is left alone.
    if (c > 0) put16(rdram, st::kQueueCount, uint16_t(c >= 2 ? c - 2 : 0));
    m.cue(0x418);
    return kBack;
}

int32_t slot_close(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    // With a nonzero value the object changes nothing here; only the cue and the way back remain.
    if (m.value() == 0) {
        if (m.kind() == 0x638) {
            PM_CALL(80161564);
        } else {
            clear_slot_words(rdram);
            put32(rdram, st::kPublication, 0xFFFFFFFF);
            PM_CALL(80161960);
        }
    }
    m.cue(0x418);
    return m.back();
}

int32_t text_store(const Msg& m) {
    uint8_t* rdram = m.rdram;
    const uint32_t o8 = m.obj(8);
    const uint16_t a = u16(rdram, o8 + of::kValue);
    put8(rdram, o8 + of::kStep, 1);
    put16(rdram, o8 + 0x78, a);
    // The step byte is signed, so it can move the sum below the home position as well as above it.
    put16(rdram, o8 + 0x7A, uint16_t(u16(rdram, o8 + of::kHomeX) + s8(rdram, o8 + of::kRequested)));
    m.cue(0x402);
    return m.back();
}

// The routine runs (and cue 0x418 is set) unless the object is the cancel
// object; back either way.
int32_t unless_cancel(const Msg& m, TranslatedFunc* f, uint32_t vram, uint32_t a0 = 0) {
    if (m.kind() != 0x638) {
        call_routine(m.rdram, m.ctx, f, vram, a0);
        m.cue(0x418);
    }
    return m.back();
}

int32_t colour_step(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    const uint32_t o23 = m.obj(23);
    if (u16(rdram, o23 + of::kValue) == 2) {
        const int32_t b = s8(rdram, o23 + of::kRequested);
        // The new value is the signed request plus 2, so request 1 stores 3, and the request
        // itself goes to 80165440.
        put16(rdram, o23 + of::kValue, uint16_t(b + 2));
        return PM_CALL(80165440, uint32_t(b));
    }
    // 0xFF reads back as -1 through s8, the "nothing requested" side of this byte.
    put8(rdram, o23 + of::kRequested, 0xFF);
    put16(rdram, st::panel(28) + pf::kHighlight, 21);
    m.cue(0x401);
    return m.pop();
}

int32_t board_command(const Msg& m, uint32_t code, bool when_idle) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    // While the scroll speed word is nonzero the command is dropped and the panel stays.
    const bool idle = u32(rdram, st::kScrollSpeed0) == 0;
    if (!idle) return m.pop();
    const int32_t r = PM_CALL(80148498, code);
    // Despite its name, this flag only decides whether cue 0x418 is set; the idle test above
    // applies either way.
    if (when_idle) m.cue(0x418);
    return r;
}

int32_t rules_choice(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    if (m.kind() == 0x726) {
        put32(rdram, st::kFlowRequest, 95);
        // Added to the word that 8014BE08 writes as a whole, so running the set-up again
        // afterwards would drop this bit.
        put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) | 0x80000);
    } else {
        put16(rdram, st::panel(18) + pf::kHighlight, 0);
        PM_CALL(8014AF5C, m.kind());
        PM_CALL(8014AFBC, 0);
    }
    return m.id;
}

int32_t schedule_confirm(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    // Removes bit 0x80, so a kind and its copy with that bit set run the same command: 0x1A85
    // becomes 0x1A05.
    const uint32_t k = m.kind() & 0xFF7F;
    if (m.mode() != 1) return PM_CALL(801504B4, k);
    // In mode 1 the confirm is ignored until the bounce fields of objects 4, 5 and 6 are all zero.
    for (uint32_t i = 4; i < 7; ++i) {
        if (u16(rdram, m.obj(i) + of::kBounce) != 0) return m.pop();
    }
    return PM_CALL_IN(80158318, ovl_c, k);
}

int32_t act(const Msg& m) {
    uint8_t* rdram = m.rdram;
    zarnet_context* ctx = m.ctx;
    const uint32_t code = uint32_t(m.code);
    switch (code) {
    case 0x400: return start_over(m);
    case 0x402: m.state(2); reset_records(rdram, ctx); return 4;
    case 0x403:
    case 0x404: return fresh_selection(m);
    case 0x405: {
        reset_records(rdram, ctx);
        m.state(11);
        return PM_CALL(8014FB80);
    }
    case 0x406:
        m.state(7);
        // One 32-bit store sets two neighbouring halfwords to 16: the entrant count and the one
        // behind it.
        put32(rdram, st::kEntrantCount, 0x00100010);
        put32(rdram, st::kSelection, 0xFFFFFFFF);
        reset_records(rdram, ctx);
        return 4;
    case 0x407:
        put32(rdram, st::kSelection, 0xFFFFFFFF);
        reset_records(rdram, ctx);
        m.state(1);
        return PM_CALL_IN(80151B10, ovl_c);
    case 0x408:
        put32(rdram, st::kSelection, 0xFFFFFFFF);
        reset_records(rdram, ctx);
        m.state(10);
        put16(rdram, st::kEntrantCount, 1);
        put16(rdram, st::kPicksNeeded, 1);
        put32(rdram, st::kGroupEditMode, 1);
        return 19;
    case 0x409: reset_records(rdram, ctx); m.state(9); return 14;
    case 0x40C: return reset_and_choose(rdram, ctx, 0, 0xFF, 50);
    case 0x40D: return PM_CALL(80143670, m.kind());
    case 0x411:
    // Both are mode 3 with flag 0x40, which makes 8014BE08 choose category 3; they differ in flag
    // 0x200 against 0x100.
    case 0x412: m.state(code == 0x411 ? 0x243 : 0x143); return PM_CALL(80143B9C);
    case 0x413: return u16(rdram, m.panel + pf::kMoving) == 0 ? PM_CALL(80143A94, uint32_t(-1)) : 17;
    case 0x414: return PM_CALL(80144020);
    case 0x416: return store_option(m);
    case 0x417: return pick(m);
    case 0x418: return confirm_list(m);
    case 0x41C: return panel_confirm(m);
    case 0x41D: return leave_setup(m);
    case 0x41E: return 14;
    case 0x41F: return by_kind(m);
    case 0x421: return PM_CALL(80160C94, 0x510A);
    case 0x422: return setup_grid(m);
    case 0x423: return back_out(m);
    case 0x424: return set_variant(m);
    case 0x425: return copy_record(m);
    case 0x426: clear_slot_words(rdram); return PM_CALL(80160C94, u16(rdram, m.selected() + of::kKind));
    case 0x427: return name_entry(m);
    case 0x429:
    case 0x42A:
    case 0x42B: PM_CALL(80161B88, code); return m.id;
    case 0x42C: PM_CALL(801624E8, u16(rdram, m.selected() + of::kKind) & 0xFFu); return m.id;
    case 0x42D: return colour_pick(m);
    case 0x42E: return list_close(m);
    case 0x42F: return slot_close(m);
    case 0x430:
    case 0x431:
    case 0x432: return PM_CALL(80163870, code);
    case 0x433: return text_store(m);
    case 0x434: return unless_cancel(m, func_80163834, 0x80163834);
    case 0x435: return colour_step(m);
    case 0x436: PM_CALL(80164CCC, 0x436); return m.pop();
    case 0x437:
    case 0x438:
    case 0x439: PM_CALL(80164CCC, code); return m.id;
    case 0x43A: return unless_cancel(m, func_801652C4, 0x801652C4, u16(rdram, m.obj(21) + of::kValue));
    case 0x43B: {
        const int32_t r = PM_CALL(80165920);
        // The return entry is dropped only when the panel stays; a new panel id leaves it in
        // place.
        if (r == m.id) pop_return(rdram);
        return r;
    }
    case 0x43D: return unless_cancel(m, func_80165DDC, 0x80165DDC);
    case 0x43F: return board_command(m, m.kind(), true);
    case 0x440:
    case 0x441: return board_command(m, code, false);
    // The same closing pair as a passed check in leave_setup, but without the check, and leading
    // to panel 33.
    case 0x442: PM_CALL(80166C34, uint32_t(-1)); PM_CALL(8014BE08); return 33;
    case 0x444: return rules_choice(m);
    case 0x44A: return PM_CALL(80159874, m.kind() & 0x7F);
    case 0x44B: {
        m.cue(0x401);
        const int32_t r = PM_CALL(80159874, m.kind());
        // Code 0x458 is not handed back as a follow-up: 8011CC30 runs at once and supplies the
        // next panel.
        return r == 0x458 ? PM_CALL(8011CC30) : r;
    }
    case 0x44C: return PM_CALL(80159874, 14);
    case 0x44D: {
        const int32_t r = PM_CALL(8015AD70, m.kind());
        m.cue(0x402);
        return r;
    }
    case 0x44E: return PM_CALL(8015AD70, 5);
    case 0x44F: return PM_CALL(80160C94, 0x5116);
    case 0x450:
    case 0x451: return PM_CALL(80145034, code);
    case 0x452:
    case 0x453: return schedule_confirm(m);
    case 0x454: return match_list(m);
    case 0x455: return PM_CALL(8015A3D8, uint32_t(m.sel()));
    case 0x456:
        PM_CALL(8014B3C0, 0);
        PM_CALL(8014C81C, 1);
        m.cue(0x418);
        return 18;
    case 0x458: {
        const int32_t r = PM_CALL(8011DD4C) == 0 ? PM_CALL(8011CC30) : PM_CALL(80159874, 12);
        m.cue(0x418);
        return r;
    }
    default: return m.id; // the codes without an action
    }
}

} // namespace

// a0 panel record, a1 action code, a2 the panel's current object: v0 = the
// next panel id, a follow-up code (bit 0x400) or 0x200.
GAME_FUNC(ovl_c, 80120A84, 0x500) {
    const uint32_t panel = U32(ctx->r4), object = U32(ctx->r6);
    const int32_t code = int32_t(U32(ctx->r5));
    const uint32_t at = push_frame(ctx, mh::kSize);
    const gpr* s = &ctx->r16;
    // Saved to the guest frame rather than to host variables, because a resumed entry point has to
    // restore them from there.
    for (uint32_t i = 0; i < 5; ++i) put32(rdram, at + mh::kS0 + 4 * i, U32(s[i]));
    put32(rdram, at + mh::kRa, U32(ctx->r31));
    const Msg m{rdram, ctx, panel, object, u32(rdram, panel + pf::kObjects), code, s16(rdram, st::kPanelId)};
    PM_CALL(80166498, uint32_t(code));
    // The unsigned subtraction checks both ends at once: 0x458 gives 88 and runs, 0x459 gives 89
    // and 0x3FF wraps to a huge number, so both keep the panel.
    const int32_t r = uint32_t(code - 0x400) < 89 ? act(m) : m.id;
    epilogue(rdram, ctx, r);
}

// The record reset of action 0x40C from entry s1 with the console's bytes,
// then its routine; through the handler's epilogue.
GAME_FUNC_IN(ovl_c, 80120F84, 0xC) {
    // These register values are visible to the called routines only; the epilogue reloads s0 to s4
    // from the frame.
    ctx->r19 = 0xFF;
    ctx->r18 = 50;
    ctx->r16 = S32(0x800A4188);
    epilogue(rdram, ctx, reset_and_choose(rdram, ctx, std::max(int32_t(U32(ctx->r17)), 0), 0xFF, 50));
}

// The same loop with s3 as the first byte and s2 as the fill. The loop
// addresses the record table whatever s0 holds, and starts no lower than
// entry 0, so it writes nothing outside the table.
GAME_FUNC_IN(ovl_c, 80120F90, 0x120) {
    // A different base is only reported, once per run; the reset goes ahead with the record table.
    if (U32(ctx->r16) != 0x800A0000) {
        static bool once = false;
        if (!once) {
            once = true;
            std::fprintf(stderr, "[gorm64vx] The record reset was resumed with base %08X; the record table is used\n",
                         U32(ctx->r16));
        }
    }
    ctx->r16 = S32(0x800A4188);
    const int32_t from = std::max(int32_t(U32(ctx->r17)), 0);
    // Only the low bytes of s3 and s2 are used, as the first byte and the fill.
    epilogue(rdram, ctx, reset_and_choose(rdram, ctx, from, uint8_t(U32(ctx->r19)), uint8_t(U32(ctx->r18))));
}

// The type store and tail of action 0x416 in game mode 11: a0 into byte
// (at + v0) + 0x641F, which must be the type byte of one of the three slot
// headers (otherwise nothing is written).
GAME_FUNC_IN(ovl_c, 801210B0, 0x50) {
    // The sum wraps at 32 bits, as on the console. With at + v0 = 0x80170022 it is 0x80176441, the
    // type byte of header 1.
    uint32_t at = U32(ctx->r1) + U32(ctx->r2) + 0x641F;
    const uint32_t first = kSlotHeaders + kSlotType;
    // The lower bound is tested first, as the unsigned difference would wrap below it. 0x80176441
    // is 34 past the first, so remainder 0 and index 1 pass; 0x80176485 gives index 3 and is
    // refused.
    if (at < first || (at - first) % kSlotHeaderSize != 0 || (at - first) / kSlotHeaderSize >= kSlotHeaderCount) {
        static bool once = false;
        if (!once) {
            once = true;
            std::fprintf(stderr, "[gorm64vx] The pre-match scene skipped a slot type store at %08X\n", at);
        }
        // 0 tells slot_type to leave out the store and still run its tail, so the handler returns
        // a normal result.
        at = 0;
    }
    epilogue(rdram, ctx, slot_type(rdram, ctx, at, uint8_t(U32(ctx->r4))));
}
