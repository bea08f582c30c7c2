// Pre-match scene logic (ovl_c): the pick completion step. After a pick
// is written into the record table it advances the record count and, by
// the game mode, either commits the complete selection and names the next
// panel, or works out the pick stage again and turns the selection screen's
// page when the stage changed.
#include <cstdio>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;

// Finishes one pick: it resets the highlighted object, advances the record count and lets the game
// mode decide whether the selection is complete. A completed mode yields a value that is returned
// at once after the published slot words are cleared. If nothing was produced, or the value is
// negative, the pick stage is worked out from the new record count and compared with the one
// stored before. A changed stage switches between panels 19 and 20; an unchanged one returns the
// current panel.
GAME_DECL(8000A2B0);
GAME_DECL(80032220);
GAME_DECL(80143748);
GAME_DECL(80145CF8);
GAME_DECL(8014982C);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
GAME_DECL(8014DE8C);
GAME_DECL(8015F9CC);
GAME_DECL(8015FB70);
GAME_DECL(8015FEE0);
GAME_DECL_IN(80151DCC, ovl_c);

namespace {

constexpr uint32_t kRecords = 0x800A4184; // 12 bytes: +0 id
constexpr uint32_t kRecordCount = 50;
constexpr uint32_t kPaging = 0x8017649C;
constexpr uint32_t kPublished = 0x80119118;
constexpr uint32_t kShownFrames = 0x8017646C;
constexpr uint32_t kFrontSlots = 0x801181C4;
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kPanel28Objects = 0x80178874;
constexpr uint32_t kOptions = 0x800A4A80;
constexpr uint32_t kSelectedMatch = 0x800A1B90;
// The options start 0x1F bytes into a 58-byte match record. Here kMatchRecords is the number of
// records, not an address.
constexpr uint32_t kMatchOptions = 0x800B5D3F, kMatchRecordSize = 58, kMatchRecords = 10;

void clear_slots(uint8_t* rdram) {
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, kPublished + 4 * i, 0xFFFFFFFF);
}

uint32_t panel31_object(const uint8_t* rdram, uint32_t n) { return u32(rdram, kPanel31Objects) + object::kSize * n; }

// Bits are only added, so other flags of the object survive. A set bit in the low nibble makes the
// selection helpers treat the object as not choosable.
void set_flag(uint8_t* rdram, uint32_t o, uint16_t bit) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | bit)); }

// The order matters: the first call resets the slots and does the work that depends on the mode,
// then the second, given 0, resets them again and fills them from the leading records. Swapped,
// the mode's own filling would overwrite that result.
void commit(uint8_t* rdram, zarnet_context* ctx) {
    PM_CALL(8014B3C0, 1);
    PM_CALL(8014C81C, 0);
}

// The newest return point taken off: the count goes down by one.
void pop_queue(uint8_t* rdram) { put16(rdram, st::kQueueCount, uint16_t(s16(rdram, st::kQueueCount) - 1)); }

} // namespace

// a0 flag (0 from the panel logic): v0 = the next panel id, 0x200, or the
// current panel id.
GAME_FUNC(ovl_c, 8011F268, 0x588) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t flag = U32(ctx->r4);
    const int16_t p = s16(rdram, st::kPanelId);
    const uint32_t c = st::panel(uint32_t(p));
    // The object under the panel's highlight; mode 10 later reads its template to tell which
    // action was taken.
    const uint32_t t = u32(rdram, c + pf::kObjects) + object::kSize * uint32_t(int32_t(s16(rdram, c + pf::kHighlight)));
    int32_t filled = 0;
    // Counts positive ids over the whole table, so gaps do not matter and ids of 0 or -1 are left
    // out. It can differ from the stored record count, which mode 6 moves ahead.
    for (uint32_t k = 0; k < kRecordCount; ++k) filled += s16(rdram, kRecords + 12 * k) > 0;
    // Kept before the stage is written again; the comparison at the end depends on it.
    const int32_t old = s32(rdram, st::kPickStage);
    put16(rdram, t + of::kDepthOffset, 0xFF);
    put16(rdram, t + of::kBounce, 0);
    // The count before the increment is also the index of the record just picked, and it is used
    // as such below.
    const int32_t prev = s32(rdram, st::kRecordCount);
    put32(rdram, st::kRecordCount, uint32_t(prev + 1));

    const uint16_t g = u16(rdram, st::kGameState);
    const uint32_t m = g & 0xF;
    const int32_t need = s16(rdram, st::kPicksNeeded);
    const int32_t second = s16(rdram, st::kSecondCount);
    // Tells a finished mode from one still waiting, since s starts at 0 and 0 would otherwise pass
    // as a result.
    bool produced = false;
    int32_t s = 0;
    // A nonzero flag bypasses the mode and its pick threshold altogether.
    if (flag != 0) {
        s = PM_CALL(8015FB70, uint32_t(prev));
        set_flag(rdram, panel31_object(rdram, 1), 1);
        put16(rdram, panel31_object(rdram, 0) + of::kKind, 0x608);
        put8(rdram, panel31_object(rdram, 0) + of::kAlpha, 0);
        produced = true;
    } else {
        switch (m) {
        case 1:
            if (filled >= need) {
                s = PM_CALL_IN(80151DCC, ovl_c);
                // Drops all return points at once, where mode 10 takes off just one.
                put16(rdram, st::kQueueCount, 0);
                produced = true;
            }
            break;
        case 3:
            if (filled >= need) {
                commit(rdram, ctx);
                put32(rdram, st::kFieldSize, uint32_t(second));
                // Without bit 0x200 and with a second count other than 4, the routine names the
                // next panel; otherwise it is 17.
                s = (!(g & 0x200) && second != 4) ? PM_CALL(80143748, 1) : 17;
                produced = true;
            }
            break;
        case 4:
        case 5:
            if (filled >= need) {
                set_flag(rdram, panel31_object(rdram, 9), 2);
                s = PM_CALL(80145CF8);
                produced = true;
            }
            break;
        case 6:
            // Mode 6 picks two groups in one table, so completion needs the sum of both sizes.
            if (filled >= s16(rdram, st::kEntrantCount) + second) {
                s = PM_CALL(80145CF8);
                set_flag(rdram, panel31_object(rdram, 9), 2);
                produced = true;
            } else if (filled == s16(rdram, st::kEntrantCount)) {
                // Moves on to the second group. With 3 entrants the third pick sets the count to
                // 5, which pick_stage turns from stage 0 into stage 5, so the page turns. Later
                // counts of 6 and up stay at stage 5.
                put32(rdram, st::kRecordCount, 5);
            }
            break;
        case 7:
            if (filled >= need) {
                // Given 0, the commit does not reset the slots first. Panel 18 follows, the one
                // whose prompt this commit may have set.
                PM_CALL(8014B3C0, 0);
                s = 18;
                produced = true;
            }
            break;
        case 10: {
            const int32_t w = s32(rdram, st::kGroupEditMode);
            if (w == 0x80) {
                const int16_t a = s16(rdram, u32(rdram, t + of::kTemplate) + 0x12);
                const uint32_t h = u16(rdram, u32(rdram, kPanel28Objects) + object::kSize * 23 + of::kValue);
                uint32_t index = 0;
                // Only action 0x417 looks up an index, from the id of the record just picked;
                // other actions store 0 in the front slot.
                if (a == 0x417) index = uint32_t(PM_CALL(8000A2B0, uint32_t(int32_t(s16(rdram, kRecords + 12 * uint32_t(prev))))));
                put16(rdram, kFrontSlots + 2 * h, uint16_t(index));
                PM_CALL(8015F9CC, 0);
                put32(rdram, st::kGroupEditMode, 1);
                pop_queue(rdram);
                s = 0x200;
                produced = true;
            } else if (w == 0x81) {
                // This case and 0x82 produce nothing, so control goes on to the stage check. Mode
                // 10 has stage 0 there, and the current panel stays unless the old stage was
                // different.
                PM_CALL(8014DE8C, uint32_t(int32_t(p)));
            } else if (w == 0x82) {
                put32(rdram, st::kPublication, uint32_t(-2));
                put32(rdram, kPublished, uint32_t(-2));
                put32(rdram, kPublished + 4, uint32_t(-2));
                PM_CALL(8014DE8C, uint32_t(int32_t(p)));
            } else if (w == 2) {
                PM_CALL(8015FEE0, 0);
                put32(rdram, st::kPublication, uint32_t(-14));
                put32(rdram, kShownFrames, 0);
                s = 24;
                produced = true;
            } else {
                s = PM_CALL(8015FB70, uint32_t(prev));
                produced = true;
            }
            break;
        }
        case 11:
            if (filled >= need) {
                PM_CALL(8014982C, uint32_t(-1));
                const int32_t match = s8(rdram, kSelectedMatch);
                static bool reported = false;
                // Only matches 0 to 9 have a record. Match 2 copies 20 bytes from 0x800B5D3F + 116
                // = 0x800B5DB3. Any other number skips the copy, is reported once per run, and the
                // commit still follows.
                if (match >= 0 && match < int32_t(kMatchRecords)) {
                    PM_CALL(80032220, kOptions, kMatchOptions + kMatchRecordSize * uint32_t(match), 20);
                } else if (!reported) {
                    // The console copied the options over whatever lies there.
                    reported = true;
                    std::fprintf(stderr, "[gorm64vx] The pre-match selection names match record %d, which does not exist\n",
                                 match);
                }
                // Comes after the options are copied, so the routines that build the match run
                // with the selected record's options in place.
                commit(rdram, ctx);
                s = 17;
                produced = true;
            }
            break;
        default:
            if (filled >= need) {
                commit(rdram, ctx);
                s = 17;
                produced = true;
            }
            break;
        }
    }
    // A negative result does not end the step; it falls through to the stage check as if the mode
    // were still waiting.
    if (produced && s >= 0) {
        clear_slots(rdram);
        leave(rdram, ctx, fr);
        ctx->r2 = S32(s);
        return;
    }

    // The count is read again because mode 6 may have replaced it above. With pairs, counts 2 and
    // 3 both give stage 2, so the page turns on the second pick and not on the third.
    const int32_t stage = pick_stage(rdram, ctx, s32(rdram, st::kRecordCount));
    put32(rdram, st::kPickStage, uint32_t(stage));
    int32_t r = p;
    if (stage != old) {
        put32(rdram, kPaging, 0);
        clear_slots(rdram);
        // Panel 19 leads to 20 and any other panel to 19, so successive stages alternate between
        // the two.
        r = p == 19 ? 20 : 19;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(r);
}
