// Pre-match scene logic (ovl_c): the match-list screen's confirm handler,
// which runs the action of a confirmed object (open or close a slot, browse
// the list, store or start a record, hand over to the tail's editors), and
// the erase of the current slot that starts the screen over.
#include "match_list_screen.hpp"

using namespace game_code::prematch::match_list;

GAME_DECL(80032540);
GAME_DECL(800F6760);
GAME_DECL(800F92AC);
GAME_DECL(800F9564);
GAME_DECL(8010128C);
GAME_DECL(8011A2E0);
GAME_DECL(8014CD98);
GAME_DECL(8014E994);
GAME_DECL(8014EAD8);
GAME_DECL(8014F748);
GAME_DECL(8014F858);
GAME_DECL(8014FA6C);
GAME_DECL(8014FCB4);
GAME_DECL(801500EC);
GAME_DECL(80150234);
GAME_DECL(801504B4);
GAME_DECL(80160C94);
GAME_DECL_IN(801516A8, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);

namespace {

constexpr int32_t kOwnPanel = 12;
constexpr uint32_t kEditorValue = 0x80178FCC; // value handed to the tail's editors
constexpr float kRaisedY = -40.0f;

// What every action works on.
struct Screen {
    uint8_t* rdram;
    zarnet_context* ctx;
    int32_t slot;

    uint32_t hdr() const { return header(slot); }
    uint32_t list() const { return list_object(rdram); }
    uint32_t slot_object() const { return screen_object(rdram, kFirstSlotObject + uint32_t(slot)); }
    uint32_t threshold_row() const { return kThresholds + 12 * u8(rdram, hdr() + kHeaderType); }

    // The header written to the save image.
    void save() const {
        if (slot_writable(slot)) PM_CALL(800F92AC, uint32_t(slot), hdr());
    }
    // The header and the match records read back from the save image.
    void load() const {
        if (slot_writable(slot)) PM_CALL(800F9564, uint32_t(slot), hdr());
    }
    // The schedule-and-flow routine with the screen's own panel to fall back on.
    int32_t hand_over(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) const {
        stack_words(rdram, ctx, {uint32_t(kOwnPanel)});
        return PM_CALL_IN(80157A34, ovl_c, a0, a1, a2, a3);
    }
    void zero_queue() const { put16(rdram, st::kQueueCount, 0); }
    void list_at_slot_home() const {
        putf(rdram, list() + of::kY, home_y(rdram, slot_object()));
    }
    void refresh(uint32_t o, int32_t how) const { PM_CALL(8011A2E0, o, uint32_t(how)); }
    // All three slot objects dimmed (flag bit 1) or shown again.
    void dim_slots(bool dim) const {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t o = screen_object(rdram, kFirstSlotObject + k);
            refresh(o, dim ? 1 : 0);
            set_flags(rdram, o, dim ? 0x0002 : 0, dim ? 0 : 0x0002);
        }
    }
};

// Progress band of the slot header against its type's four thresholds
// (strict compares: a value on a threshold is in the band above).
int32_t progress_band(const Screen& s) {
    const uint8_t* rdram = s.rdram;
    const uint16_t v = u16(rdram, s.hdr() + kHeaderProgress);
    const uint32_t row = s.threshold_row();
    int32_t band = 0;
    for (uint32_t k = 1; k <= 4 && v >= u16(rdram, row + 2 * k); ++k) band += 2;
    return band;
}

// The window moved back around the selection; for a confirm that found no
// row to act on.
int32_t reset_window(const Screen& s) {
    uint8_t* rdram = s.rdram;
    place_window(rdram, selection(rdram), u16(rdram, s.list() + kLastRow));
    pop_return(rdram);
    cue(rdram, 0x404);
    return kOwnPanel;
}

bool row_chosen(const Screen& s) { return u8(s.rdram, s.list() + kWindowRow) < 3; }

// Starts the selected record and decides it without playing: a decided
// result goes into the record and the save; otherwise the match is entered.
int32_t decide_record(const Screen& s) {
    uint8_t* rdram = s.rdram;
    zarnet_context* ctx = s.ctx;
    const int32_t sel = selection(rdram);
    PM_CALL_IN(801516A8, ovl_c, uint32_t(sel));
    PM_CALL(8014CD98, 0);
    if (PM_CALL(8014EAD8) != 0) {
        // A controller-driven participant takes part, so the match is
        // played; every slot controller word is cleared, as on the console.
        put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) | 0x80000);
        for (uint32_t j = 0; j < 4; ++j) put32(rdram, st::kControllers + 4 * j, 0);
        put16(rdram, 0x80177C34, 0);
        cue(rdram, 0x402);
        return 18;
    }
    const int32_t e = PM_CALL(8014E994);
    static bool said = false;
    if (record_valid(sel)) book_outcome(rdram, ctx, record(sel), e);
    else report_skip(said, "a result for a selection outside the list", sel);
    s.save();
    const int32_t result = s.hand_over(0, 9, uint32_t(int32_t(s16(rdram, st::kPanelId))), 0);
    PM_CALL(8014FCB4);
    s.zero_queue();
    cue(rdram, 0x402);
    return result;
}

// A slot object confirmed: open a used slot's list, or show an empty slot
// as the one to fill in.
int32_t choose_slot(Screen& s) {
    uint8_t* rdram = s.rdram;
    zarnet_context* ctx = s.ctx;
    const uint32_t cur = screen_object(rdram, uint32_t(int32_t(s16(rdram, kFocus))));
    s.slot = s8(rdram, cur + of::kKind + 1);
    put8(rdram, kSlotByte, uint8_t(s.slot));
    s.load();
    // A slot byte that names no save slot has no header to show.
    if (slot_valid(s.slot) && u8(rdram, s.hdr() + kHeaderInUse) != 0) {
        set_mode(rdram, 2);
        PM_CALL(8014F858, uint32_t(s.slot), 1);
        const int32_t first = PM_CALL(8014FA6C, uint32_t(-2));
        apply_button_row(rdram, u8(rdram, record(first) + kRecordCode) != 0 ? 0x102 : 0x101);
        const uint32_t list = s.list();
        put8(rdram, list + kWindowRow, 0xFF);
        put8(rdram, kSelectionByte, 0xFF);
        put8(rdram, list + of::kAlpha, 0xFF);
        set_flags(rdram, list, 0, 0x000F);
        s.list_at_slot_home();
        style(rdram, list, kStyleB, 5);
        set_focus(rdram, 10);
    } else {
        PM_CALL(80150234, cur, 0);
        s.dim_slots(true);
        apply_button_row(rdram, 0x104);
        set_focus(rdram, 0);
    }
    cue(rdram, 0x402);
    pop_return(rdram);
    return kOwnPanel;
}

// Back out one level: from the slot row to nothing chosen, from the list to
// the slot row, from an open slot to the slot row.
int32_t step_back(const Screen& s) {
    uint8_t* rdram = s.rdram;
    zarnet_context* ctx = s.ctx;
    const bool has_object = slot_valid(s.slot);
    switch (mode(rdram)) {
    case 0:
        s.dim_slots(false);
        if (has_object) PM_CALL(80150234, s.slot_object(), 1);
        s.load();
        apply_button_row(rdram, 0);
        set_focus(rdram, s.slot + 7);
        break;
    case 1:
        if (has_object) {
            PM_CALL(8014F748, s.slot_object(), 1);
            set_flags(rdram, s.slot_object(), 0x0002);
            PM_CALL(80150234, s.slot_object(), 0);
        }
        set_mode(rdram, 0);
        set_flags(rdram, s.list(), 0x0002);
        apply_button_row(rdram, 0x506);
        set_focus(rdram, 0);
        break;
    default:
        PM_CALL(8014F858, uint32_t(s.slot), 0);
        if (has_object) s.list_at_slot_home();
        style(rdram, s.list(), kStyleA, 3);
        set_mode(rdram, 0);
        apply_button_row(rdram, 0);
        set_focus(rdram, s.slot + 7);
        break;
    }
    cue(rdram, 0x403);
    pop_return(rdram);
    return kOwnPanel;
}

// The list focused after a slot action: the slot object raised out of the
// way, the list back at its home position.
int32_t focus_list(const Screen& s) {
    uint8_t* rdram = s.rdram;
    zarnet_context* ctx = s.ctx;
    if (slot_valid(s.slot)) {
        const uint32_t o = s.slot_object();
        putf(rdram, o + of::kY, kRaisedY);
        style(rdram, o, kStyleA, 1);
        s.refresh(o, 0);
        set_flags(rdram, o, 0, 0x0002);
        PM_CALL(80150234, o, 1);
    }
    const uint32_t list = s.list();
    set_flags(rdram, list, 0, 0x000F);
    const uint32_t layout = u32(rdram, list + of::kTemplate);
    putf(rdram, list + of::kX, float(s16(rdram, layout)));
    putf(rdram, list + of::kY, float(s16(rdram, layout + 2)));
    set_flags(rdram, list, 0, 0x0008);
    set_focus(rdram, 4);
    set_mode(rdram, 1);
    apply_button_row(rdram, PM_CALL(8014FA6C, uint32_t(-1)) != 0 ? 0x505 : 0x104);
    pop_return(rdram);
    cue(rdram, 0x402);
    return kOwnPanel;
}

// The value the tail's editor `code` starts from.
int32_t edit(const Screen& s, int32_t code) {
    uint8_t* rdram = s.rdram;
    zarnet_context* ctx = s.ctx;
    if (code == 0x510E) {
        uint32_t v = u16(rdram, s.hdr() + kHeaderWord);
        if (v == 0) v = uint32_t(PM_CALL(800F6760));
        put32(rdram, kEditorValue, v);
    } else if (code == 0x510F) {
        const uint8_t v = u8(rdram, s.hdr() + kHeaderByte);
        put32(rdram, kEditorValue, v == 0xFF ? 0x60 : v);
    }
    const int32_t r = PM_CALL(80160C94, uint32_t(code));
    cue(rdram, 0x402);
    return r;
}

int32_t confirm(Screen& s, int32_t code) {
    uint8_t* rdram = s.rdram;
    zarnet_context* ctx = s.ctx;
    switch (code) {
    case 0x636: {
        const int32_t band = progress_band(s);
        const int32_t r = s.hand_over(3, 4, 1, uint32_t(band));
        s.zero_queue();
        cue(rdram, 0x402);
        return r;
    }
    case 0x619: {
        set_mode(rdram, 2);
        s.save();
        PM_CALL(8014FCB4);
        const int32_t r = s.hand_over(1, 3, 12, 0);
        s.zero_queue();
        cue(rdram, 0x418);
        return r;
    }
    case 0x510D: case 0x510E: case 0x510F: return edit(s, code);
    case 0x5110: cue(rdram, 0x402); return 2;
    case -0x5110:
        // The type was just chosen: progress starts at the type's initial value.
        if (slot_writable(s.slot)) put16(rdram, s.hdr() + kHeaderProgress, u16(rdram, s.threshold_row()));
        PM_CALL(801500EC);
        return 0x200;
    case 0x610:
        apply_button_row(rdram, 0x104);
        for (int32_t i = kListRecords - 1; i >= 0; --i) put8(rdram, record(i) + kRecordCode, 0);
        set_mode(rdram, 1);
        PM_CALL(8014FA6C, 0);
        apply_button_row(rdram, 0x505);
        pop_return(rdram);
        cue(rdram, 0x402);
        return kOwnPanel;
    case 0x611:
        set_flags(rdram, s.list(), 0, 0x0008);
        PM_CALL(8014FCB4);
        s.zero_queue();
        cue(rdram, 0x402);
        return kOwnPanel;
    case 0x61A: case 0x61B:
        if (!row_chosen(s)) return reset_window(s);
        {
            const int32_t r = PM_CALL_IN(801516A8, ovl_c, uint32_t(selection(rdram)));
            cue(rdram, 0x402);
            return r;
        }
    case 0x61C: return row_chosen(s) ? decide_record(s) : reset_window(s);
    case 0x628: PM_CALL(8010128C, 0x407, 0); return kOwnPanel;
    case 0x637: return focus_list(s);
    case 0x6800: case 0x6801: case 0x6802: return choose_slot(s);
    case 0x638: return step_back(s);
    default: return kOwnPanel;
    }
}

} // namespace

// a0 = confirm code (the confirmed object's kind, or a synthetic code): runs
// the screen's action. v0 = the next panel id (12 to stay).
GAME_FUNC(ovl_c, 801504B4, 0xEC8) {
    const Saved fr = enter(rdram, ctx, 0x28);
    Screen s{rdram, ctx, slot(rdram)};
    const int32_t r = confirm(s, S32(ctx->r4));
    ctx->r2 = S32(uint32_t(r));
    leave(rdram, ctx, fr);
}

// Erases the current slot (header and list, also in the save) and starts
// the screen over at the slot row. v0 = 0x418.
GAME_FUNC(ovl_c, 80150400, 0xB4) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t s = slot(rdram);
    const uint32_t h = header(s);
    const bool known = slot_writable(s);
    if (known) {
        PM_CALL(80032540, h, kHeaderSize);
        put8(rdram, h + kHeaderByte, 0xFF);
        put8(rdram, h + kHeaderType, 0xFF);
    }
    PM_CALL(80032540, kRecords, kListBytes);
    if (known) PM_CALL(800F92AC, uint32_t(s), h);
    PM_CALL(8014FA6C, 0);
    PM_CALL(801504B4, 0x638);
    set_mode(rdram, 0);
    cue(rdram, 0x418);
    ctx->r2 = 0x418;
    leave(rdram, ctx, fr);
}
