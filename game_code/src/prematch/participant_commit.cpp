// Pre-match scene logic (ovl_c): the participant table commit before a
// match (from the selected match record, the record table, the current
// pairing or the first entries, with the controller-count prompt of panel
// 18) and the simpler commit from the first record-table entries that
// rebuilds the rules of the match.
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;

// Writes the participant, companion and controller words of the four match slots, taking ids and
// variants from whichever source the game state selects. The first entry point chooses by the low
// nibble of the game state between the selected match record, the leading entries and the current
// pairing, and can raise panel 18's prompt when too few controllers are connected. The second
// resets the slots again and refills them from the leading entries, so run after the first it
// replaces the slot words the first wrote. Both work on shared game memory, which makes their
// order matter.
GAME_DECL(8011BB60);
GAME_DECL(8011CBEC);
GAME_DECL(8011D920);
GAME_DECL(8014A818);
GAME_DECL(8014BE08);

namespace {

// This base lies 4 bytes below the record address 0x800A4184 used by the other pre-match code, so
// +4 here is that code's +0. Mixing the two bases shifts each field by 4.
constexpr uint32_t kEntries = 0x800A4180; // 12 bytes: +4 id, +6 variant, +7 human flag, +8 settings
constexpr uint32_t kMatchRecords = 0x800B5D20, kMatchRecordSize = 58;
constexpr uint32_t kSelectedMatch = 0x800A1B90; // s8
constexpr uint32_t kPairings = 0x800A3180;      // 8 bytes: +6, +7 the pairing's two entries
constexpr uint32_t kCurrentPairing = 0x8009D60C;
constexpr uint32_t kBoardMode = 0x8009D5F0; // 1 league
constexpr uint32_t kPanel18 = 0x80177C30;
constexpr uint32_t kFrame = 0x30;

uint32_t entry(uint32_t e) { return kEntries + 12 * e; }
uint32_t setting(uint32_t j) { return st::kSlotSettings + 8 * j; }

// A word of 0xFFFFFFFF stands for an empty slot. The controller word is 0 for a slot without a
// human player when the current pairing fills it.
void put_slot(uint8_t* rdram, uint32_t j, uint32_t id, uint32_t variant, uint32_t controller) {
    put32(rdram, st::kParticipants + 4 * j, id);
    put32(rdram, st::kCompanions + 4 * j, variant);
    put32(rdram, st::kControllers + 4 * j, controller);
}

void reset_settings(uint8_t* rdram, zarnet_context* ctx) {
    for (uint32_t j = 0; j < 4; ++j) PM_CALL(8011BB60, setting(j));
}

void reset_slots(uint8_t* rdram, zarnet_context* ctx) {
    for (uint32_t j = 0; j < 4; ++j) {
        put_slot(rdram, j, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        PM_CALL(8011BB60, setting(j));
    }
}

// Panel 18's prompt for `humans` players (0: the next-pairing prompt).
void prompt(uint8_t* rdram, uint32_t humans) {
    // The count goes into the panel's second object (index 1) at +0x62. Highlight 1 accompanies
    // it, and the commit clears that highlight before it chooses a path.
    put16(rdram, u32(rdram, kPanel18 + pf::kObjects) + object::kSize + 0x62, uint16_t(humans));
    put16(rdram, kPanel18 + pf::kHighlight, 1);
}

// The signed read matters: a stored halfword of 0xFFFF becomes -1 and reaches the slot as
// 0xFFFFFFFF, the same value a reset writes.
int32_t entry_id(const uint8_t* rdram, uint32_t e) { return s16(rdram, entry(e) + 4); }

void match_record_path(uint8_t* rdram, uint16_t g) {
    const uint32_t row = kMatchRecords + kMatchRecordSize * uint32_t(int32_t(s8(rdram, kSelectedMatch)));
    // Ids are halfwords from +0x12 and variants bytes from +0x1A, so slot 2 reads +0x16 and +0x1C.
    // Unlike put_slot this also fills the roster lists, and it gives each filled slot controller
    // 1.
    auto fill = [&](uint32_t j) {
        const int32_t id = s16(rdram, row + 0x12 + 2 * j);
        const uint32_t variant = u8(rdram, row + 0x1A + j) & 3;
        put32(rdram, st::kParticipants + 4 * j, uint32_t(id));
        put16(rdram, st::kRosterIds + 2 * j, uint16_t(id));
        put32(rdram, st::kControllers + 4 * j, 1);
        put32(rdram, st::kCompanions + 4 * j, variant);
        put8(rdram, st::kRosterVariants + j, uint8_t(variant));
    };
    fill(0);
    fill(1);
    // Bits 0x20 or 0x40 fill four slots, 0x80 without them fills three, and none of these fills
    // two. A slot left out gets only its id set to -1; its companion and controller words keep
    // their values.
    if (g & 0xE0) {
        fill(2);
        if (g & 0x60) fill(3);
        else put32(rdram, st::kParticipants + 12, 0xFFFFFFFF);
    } else {
        put32(rdram, st::kParticipants + 8, 0xFFFFFFFF);
        put32(rdram, st::kParticipants + 12, 0xFFFFFFFF);
    }
}

void fixed_path(uint8_t* rdram, uint16_t g) {
    const uint32_t slots = (g & 0x20) ? 4 : 2;
    // With two slots each has its own controller; with four, slots 0 and 1 share controller 1 and
    // slots 2 and 3 share controller 2. Both layouts need two controllers, hence the test against
    // 2 below.
    const uint32_t controllers[2][4] = {{1, 2, 0, 0}, {1, 1, 2, 2}};
    for (uint32_t j = 0; j < slots; ++j) {
        put_slot(rdram, j, uint32_t(entry_id(rdram, j)), u8(rdram, entry(j) + 6) & 3, controllers[slots == 4][j]);
    }
    if (s32(rdram, st::kConnected) < 2) prompt(rdram, 2);
}

void pairing_path(uint8_t* rdram, uint16_t g) {
    const uint32_t c = u32(rdram, kCurrentPairing);
    put32(rdram, st::kFieldSize, c);
    const int16_t entrants = s16(rdram, st::kEntrantCount);
    int32_t v, w;
    // The pair comes from the shared halfwords unless the board is in league mode, where the
    // pairing record supplies it. With bit 0x1000 and exactly two entrants the halfwords are used
    // even in league mode.
    if (((g & 0x1000) && entrants == 2) || s32(rdram, kBoardMode) != 1) {
        v = s16(rdram, st::kPairFirst);
        w = s16(rdram, st::kPairSecond);
    } else {
        v = s8(rdram, kPairings + 8 * c + 6);
        w = s8(rdram, kPairings + 8 * c + 7);
    }
    // n is the next controller number. Human slots take 1, 2, 3 in slot order and the others 0, so
    // n - 1 is the number of humans once the slots are filled.
    uint32_t n = 1;
    auto take = [&](uint32_t j, uint32_t e, bool human) {
        put_slot(rdram, j, uint32_t(entry_id(rdram, e)), u8(rdram, entry(e) + 6) & 3, human ? n++ : 0);
    };
    if (g & 0x10) {
        take(0, uint32_t(v), u8(rdram, entry(uint32_t(v)) + 7) != 0);
        take(1, uint32_t(w), u8(rdram, entry(uint32_t(w)) + 7) != 0);
    } else {
        // Without bit 0x10 each position stands for two neighbouring entries: v = 1 and w = 3 put
        // entries 2 and 3 in slots 0 and 1, and entries 6 and 7 in slots 2 and 3.
        const uint32_t firsts[2] = {2 * uint32_t(v), 2 * uint32_t(w)};
        for (uint32_t p = 0; p < 2; ++p) {
            const uint8_t f = u8(rdram, entry(firsts[p]) + 7);
            take(2 * p, firsts[p], f != 0);
            // Only the first entry's flag is read for a side: 1 makes its first player human, 2
            // makes both human.
            take(2 * p + 1, firsts[p] + 1, f == 2);
        }
    }
    // Three humans with two controllers connected prompt for 3. The zero prompt needs a pairing
    // without humans, bit 0x1000 and two entrants.
    if (int32_t(n - 1) > s32(rdram, st::kConnected)) {
        prompt(rdram, n - 1);
    } else if ((g & 0x1000) && n == 1 && entrants == 2) {
        prompt(rdram, 0);
    }
}

// Slot j from entry k: id, human flag as the controller, variant byte whole.
void from_entry(uint8_t* rdram, uint32_t j, uint32_t k) {
    put_slot(rdram, j, uint32_t(entry_id(rdram, k)), u8(rdram, entry(k) + 6), u8(rdram, entry(k) + 7));
}

} // namespace

// a0 != 0 resets the four slots first: the participant table, companion
// and controller words for the coming match by the game mode.
GAME_FUNC(ovl_c, 8014B3C0, 0x908) {
    const Saved fr = enter(rdram, ctx, kFrame);
    const uint16_t g = u16(rdram, st::kGameState);
    const uint32_t m = g & 0xF;
    put16(rdram, kPanel18 + pf::kMoving, 0);
    put16(rdram, kPanel18 + pf::kHighlight, 0);
    if (U32(ctx->r4) != 0) {
        reset_slots(rdram, ctx);
    } else if (m == 6) {
        // Mode 6 carries the 8 setting bytes of the paired entries into setting records 0 and 1
        // and leaves records 2 and 3 as they are.
        const uint32_t from[2] = {uint32_t(int32_t(s16(rdram, st::kPairFirst))),
                                  uint32_t(int32_t(s16(rdram, st::kPairSecond)))};
        for (uint32_t j = 0; j < 2; ++j) {
            for (uint32_t i = 0; i < 8; ++i) put8(rdram, setting(j) + i, u8(rdram, entry(from[j]) + 8 + i));
        }
    } else {
        reset_settings(rdram, ctx);
    }
    // Bit 0x2000 skips the filling, so after a reset the slots stay at -1.
    if (!(g & 0x2000)) {
        if (m == 11) put16(rdram, kPanel18 + pf::kHighlight, 1);
        // Mode 1 with bit 0x1000 or with eight entrants fails this test and ends in pairing_path.
        if ((m == 1 && !(g & 0x1000) && s16(rdram, st::kEntrantCount) != 8) || m == 11) {
            match_record_path(rdram, g);
        } else if (m == 2 || m == 3) {
            // Modes 2 and 3 write no participants here; they only set how many picks are needed,
            // and only when the call gives 0. Category 0x80 needs one pick.
            if (PM_CALL(8011D920) == 0) {
                const uint32_t category = g & 0xF0;
                put16(rdram, st::kPicksNeeded, category == 0x20 || category == 0x40 ? 4 : category == 0x10 ? 2 : 1);
            }
        } else if (m == 7) {
            fixed_path(rdram, g);
        } else {
            pairing_path(rdram, g);
        }
    }
    leave(rdram, ctx, fr);
}

// a0 < 1 refills the table from the first entries; always: the return
// point, the setting records and the rules of the match. v0 = 0.
GAME_FUNC(ovl_c, 8014C81C, 0x1E8) {
    const Saved fr = enter(rdram, ctx, kFrame);
    // The compare is signed, so 0 and negative arguments refill while positive ones keep the
    // table.
    if (int32_t(U32(ctx->r4)) < 1) {
        reset_slots(rdram, ctx);
        // The whole category is compared, not single bits. Slots a case does not name keep the -1
        // of the reset, such as slot 3 for 0x80.
        switch (u16(rdram, st::kGameState) & 0xF0) {
        case 0x40: PM_CALL(8014A818); break;
        case 0x20:
            from_entry(rdram, 3, 3);
            from_entry(rdram, 2, 2);
            from_entry(rdram, 0, 0);
            from_entry(rdram, 1, 1);
            break;
        case 0x80:
            from_entry(rdram, 2, 2);
            from_entry(rdram, 0, 0);
            from_entry(rdram, 1, 1);
            break;
        default:
            from_entry(rdram, 0, 0);
            from_entry(rdram, 1, 1);
            break;
        }
    }
    GAME_CALL(8011CBEC);
    // When a0 is 1 or more, this is the only reset of the setting records here.
    reset_settings(rdram, ctx);
    GAME_CALL(8014BE08);
    leave(rdram, ctx, fr);
    // Set last, because the calls above return their results in the same register.
    ctx->r2 = 0;
}
