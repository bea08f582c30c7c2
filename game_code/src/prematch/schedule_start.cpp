// Pre-match scene logic (ovl_c): the schedule side of the match-list
// screen. Starting the match of a card's record (its game state, the
// 25-place line-up or the two sides, the rule byte of its card rule, the
// controllers and the match setup byte), the button row and focus after the
// list changed, and the highlight between the two choice objects.
#include "match_list_screen.hpp"
#include "schedule_card.hpp"

using namespace game_code::prematch::card;

GAME_DECL(8014982C);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
GAME_DECL(80146340);
GAME_DECL(8014F748);
GAME_DECL(8014FA6C);
GAME_DECL_IN(8011BB50, ovl_c);
GAME_DECL_IN(80154184, ovl_c);

namespace {

constexpr uint32_t kGameStates = 0x80170670; // halfword by type bits 0-2
constexpr uint32_t kRuleBytes = 0x801702D8;  // by card rule bits 8-10
constexpr uint32_t kSetupBytes = 0x80105B44; // by schedule word bits 18-19
constexpr uint32_t kRuleOption = 0x800A4A81;
constexpr uint32_t kEventCounters = 0x8009B0D0; // bytes +0, +1 and halfword +2, cleared before the event
constexpr uint32_t kLockedRosterId = st::kRosterIds + 2 * 24;
constexpr uint16_t kLockedEntry = 0xB01;
constexpr int32_t kMatchPanel = 0x11;
constexpr uint32_t kHolderSelection = 7; // + holder slot number

constexpr uint16_t kChoiceKind = 0x6D00;
constexpr uint32_t kChoiceStyle = 0x16;

} // namespace

// a0 = record number in bits 0-3: sets up and starts that record's match.
// v0 = the next panel: 0x11, or the pairing board for a league or bracket.
GAME_FUNC_IN(ovl_c, 80154F7C, 0x260) {
    const uint32_t r = record(int32_t(U32(ctx->r4) & 0xF));
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint8_t t = u8(rdram, r + kRecordType);
    put32(rdram, st::kSelection, 0xFFFFFFFF);
    put16(rdram, st::kGameState, uint16_t(u16(rdram, kGameStates + 2 * (t & 7u)) | 1));
    if (match_class(t) == 2) {
        put16(rdram, kEventCounters + 2, 0);
        put8(rdram, kEventCounters + 1, 0);
        put8(rdram, kEventCounters, 0);
        PM_CALL_IN(80154184, ovl_c, r, 1);
        // An open locked place leaves the event one entrant short.
        const uint32_t n = u16(rdram, kLockedRosterId) == kLockedEntry ? 25 : 24;
        put32(rdram, st::kFieldSize, n);
        put16(rdram, st::kSecondCount, uint16_t(n));
        put16(rdram, st::kEntrantCount, uint16_t(n));
        for (uint32_t j = 0; j < 4; ++j) {
            PM_CALL(8011D958, j, uint32_t(int32_t(s16(rdram, r + kRecordIds + 2 * j))),
                    u8(rdram, r + kRecordFlags + j) & 3u);
        }
    } else if ((t & 0x40) == 0) {
        put16(rdram, st::kEntrantCount, 2);
        if (t & 0x30) put32(rdram, st::kSelection, ((t & 0x30u) >> 4) + kHolderSelection);
    }
    PM_CALL(8014982C, 1);
    // The rule byte follows the selected row of the card, whichever record
    // a0 named.
    const int16_t u = card_rule(rdram, selection(rdram) + int32_t(u8(rdram, kCardRow)));
    if (u & 0x700) put8(rdram, kRuleOption, u8(rdram, kRuleBytes + ((uint32_t(u) & 0x700) >> 8)));
    PM_CALL(8014B3C0, 1);
    PM_CALL(8014C81C, 1);
    for (uint32_t j = 0; j < 4; ++j)
        put32(rdram, st::kControllers + 4 * j, (u8(rdram, r + kRecordFlags + j) & 0x30) ? 1 : 0);
    const int32_t next = (t & 0x40) ? PM_CALL(80146340) : kMatchPanel;
    const uint32_t w = u32(rdram, kScheduleTable + 4 * uint32_t(u8(rdram, kStep)));
    put8(rdram, st::kMatchSetup, u8(rdram, kSetupBytes + ((w >> 18) & 3)));
    ctx->r2 = S32(uint32_t(next));
    leave(rdram, ctx, fr);
}

// After the list changed: the button row and focus for the first unplayed
// record (start, or watch when the player is not in it), or the played
// look when every record is played.
GAME_FUNC_IN(ovl_c, 80155ACC, 0x29C) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t sel = PM_CALL(8014FA6C, uint32_t(-2));
    const uint32_t r = record(sel);
    const uint32_t list = screen_object(rdram, kListObject);
    if (u8(rdram, r + kRecordCode) == 0) {
        const uint8_t t = u8(rdram, r + kRecordType);
        bool player = false;
        for (uint32_t j = 0; j < (match_class(t) == 2 ? 1u : 4u); ++j)
            player = player || (u8(rdram, r + kRecordFlags + j) & 0x10) != 0;
        if (PM_CALL_IN(8011BB50, ovl_c) == 11) {
            apply_button_row(rdram, 0xC);
        } else if (player) {
            apply_button_row(rdram, 0xE);
            set_focus(rdram, 10);
        } else {
            apply_button_row(rdram, 0xD);
        }
    } else {
        apply_button_row(rdram, 0xF);
        put8(rdram, kSelectionByte, 0xFF);
        put8(rdram, list + kWindowRow, 0xFF);
        set_flags(rdram, list, 0x0008);
        set_focus(rdram, 10);
    }
    leave(rdram, ctx, fr);
}

// a0 = -1 puts the highlight on choice object 5 and hides object 6; 0x615
// and 0x616 move it to the other choice and step the button row (rows
// 0x209 and 0x207, one further when the current code has bit 0x800).
// Other codes change nothing.
GAME_FUNC_IN(ovl_c, 8015803C, 0x1E0) {
    const int32_t a0 = S32(ctx->r4);
    uint32_t a = screen_object(rdram, 5), b = screen_object(rdram, 6);
    uint16_t kind = kChoiceKind, row = 0;
    uint32_t style_index = kChoiceStyle;
    if (a0 >= 0) {
        if ((u16(rdram, a + of::kFlags) & 1) == 0) std::swap(a, b);
        if (a0 == 0x615) {
            kind = kChoiceKind + 1;
            row = 0x209;
            style_index = kChoiceStyle + 1;
        } else if (a0 == 0x616) {
            row = 0x207;
        } else {
            return;
        }
    }
    const Saved fr = enter(rdram, ctx, 0x20);
    PM_CALL(8014F748, a, 1);
    put16(rdram, a + of::kKind, kind);
    put32(rdram, a + of::kStyle, st::kStyles + 12 * style_index);
    if (a0 < 0) {
        set_flags(rdram, b, 0x0001);
    } else {
        PM_CALL(8014F748, b, 0);
        // Rows 0x207-0x20A keep bit 7 clear: the buttons are objects 10-12.
        const bool stepped = (u16(rdram, st::kButtonRow) & 0x800) != 0;
        apply_button_row(rdram, stepped ? uint16_t((row | 0x800) + 1) : row);
    }
    leave(rdram, ctx, fr);
}
