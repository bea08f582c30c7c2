// Screen 29 of the pre-match tail (ovl_c): twelve option objects built from
// the value array, a picker option that opens screen 27, two partner
// objects of options 1-4 and a flag that up and down toggle on some
// options. The per-frame step's up/down table covers foci 0-7 and 0-13;
// any other focus (a negative one included) changes nothing.
#include "prematch_tail.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::tail;
namespace of = game_code::prematch::state::object_field;

// Fills sixteen objects' worth of screen state from a copied value array and then alternates
// between moving the focus and changing one chosen option. Entry copies the arrays before the
// build reads them. The choose method toggles the focused option through its value halfword, and
// the frame step reads that same halfword to decide whether the buttons change the option or move
// the focus. The picker is the exception: its value halfword carries data instead of the chosen
// state, so both methods test its kind first.
GAME_DECL(800FDFA8);
GAME_DECL(8011A2E0);
GAME_DECL(8011A32C);
GAME_DECL(801496EC);
GAME_DECL(8015F544);
GAME_DECL(8016569C);

namespace {

constexpr uint32_t kFocus = 0x8017899C, kFlag = 0x801789A2, kObjects = 0x801789AC;
constexpr uint32_t kOptionList = 0x80170044; // word: 12 kinds
constexpr uint32_t kOptionRows = 0x8016FCEC, kOptionRowSize = 10;
constexpr uint32_t kValueBlock = 0x80176630; // word
constexpr uint32_t kValueArray = 0x801193E0, kValueHalfwords = 50;
// Both addresses hold pointers to the lists, not the lists themselves, so they are read as words
// before copying.
constexpr uint32_t kKeptArray = 0x8017905C, kWorkingArray = 0x80119110, kListHalfwords = 172; // words
// Both halfwords lie inside the value array, at indexes 40 and 43, so they are valid once entry
// has copied it.
constexpr uint32_t kPickerFirst = 0x80119430, kPickerSecond = 0x80119436;
constexpr uint32_t kPickerValue = 0x80178732; // screen 27's value
// The same address holds the first of screen 28's five points, so the two screens overwrite each
// other's value there.
constexpr uint32_t kCursorSlot = 0x801181C8;
constexpr uint16_t kEmpty = 0xFFFF, kPicker = 0x623A;
constexpr uint32_t kPairChosen = 0x80171096, kPairReleased = 0x8017109C, kPairFocus = 0x801710A0;
constexpr int32_t kScreen27 = 27, kScreen29 = 29;

uint32_t object_of(const uint8_t* rdram, int32_t k) { return u32(rdram, kObjects) + object::kSize * uint32_t(k); }
void copy_halfwords(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put16(rdram, to + 2 * i, u16(rdram, from + 2 * i));
}

} // namespace

// Builds option objects 0-11; v0 = the entry class test.
GAME_FUNC(ovl_c, 8016569C, 0x19C) {
    const Saved frame = enter(rdram, ctx, 0x30);
    const int32_t f = PM_CALL(8015F544);
    const uint32_t list = u32(rdram, kOptionList);
    for (int32_t k = 0; k < 12; ++k) {
        const uint32_t o = object_of(rdram, k);
        const uint16_t v = u16(rdram, list + 2 * uint32_t(k));
        // The low byte of the kind picks the row: 0x623A uses row 58, at byte offset 580. The row
        // is read before the empty test, so an empty entry also gets fields, from row 255, and is
        // then marked by flag 1.
        const uint32_t row = kOptionRows + kOptionRowSize * (v & 0xFFu);
        put16(rdram, o + of::kKind, v);
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, row + 2) - 1) << 8));
        put16(rdram, o + of::kValue, 0);
        put16(rdram, o + of::kTemplateWord, u16(rdram, row + 6));
        const uint8_t value = uint8_t(u16(rdram, kValueArray + 2 * u16(rdram, row + 4)));
        put8(rdram, o + of::kArrival, value);
        if (v == kEmpty) {
            set_flags(rdram, o, 1);
        } else if (v == kPicker) {
            // The first halfword wins when it is nonzero, otherwise the second is used. The byte
            // values and step offset are zeroed because the picker is not stepped like the other
            // options.
            const uint16_t first = u16(rdram, kPickerFirst);
            put16(rdram, o + of::kValue, first != 0 ? first : u16(rdram, kPickerSecond));
            put16(rdram, o + of::kStepOffset, 0);
            for (uint32_t b : {of::kArrival, of::kStep, of::kRequested}) put8(rdram, o + b, 0);
        } else {
            put8(rdram, o + of::kStep, value);
            put8(rdram, o + of::kRequested, value);
            put16(rdram, o + of::kStepOffset, uint16_t(PM_CALL(8011A32C, o, uint32_t(int32_t(int8_t(value))))));
        }
        set_flags(rdram, o, f != 0 ? 8 : 0, 8);
    }
    leave(rdram, ctx, frame);
    ctx->r2 = f;
}

// Enters screen 29.
GAME_FUNC(ovl_c, 80165838, 0xE8) {
    const Saved frame = enter(rdram, ctx, 0x20);
    const uint32_t block = u32(rdram, kValueBlock);
    // The build call further down reads this array, so the copy has to come first.
    copy_halfwords(rdram, block, kValueArray, kValueHalfwords);
    copy_halfwords(rdram, u32(rdram, kKeptArray), u32(rdram, kWorkingArray), kListHalfwords);
    PM_CALL(800FDFA8, u16(rdram, block), u16(rdram, block + 0x0C));
    put16(rdram, kFlag, 0);
    const int32_t f = PM_CALL(8016569C);
    put16(rdram, object_of(rdram, 12) + of::kKind, f != 0 ? 1588 : 1591);
    const uint32_t o13 = object_of(rdram, 13);
    if (f != 0) set_flags(rdram, o13, 1);
    else set_flags(rdram, o13, 0, 0xF);
    put16(rdram, kFocus, 12);
    leave(rdram, ctx, frame);
}

// Chooses or releases the focused option; v0 = 27 for the picker, else 29.
GAME_FUNC(ovl_c, 80165920, 0x338) {
    const int32_t a = s16(rdram, kFocus);
    const uint32_t b = object_of(rdram, a);
    // Handled before the frame is entered, so the early return needs no matching leave. A value of
    // 5 is handed over as 0x805.
    if (u16(rdram, b + of::kKind) == kPicker) {
        put16(rdram, kPickerValue, uint16_t(u16(rdram, b + of::kValue) | 0x800));
        ctx->r2 = kScreen27;
        return;
    }
    const Saved frame = enter(rdram, ctx, 0x30);
    // Options 1 and 2 share object 14, and options 3 and 4 share object 15. Elsewhere the partner
    // is -1 and p is 0, which skips the partner steps below.
    const int32_t partner = a >= 1 && a <= 2 ? 14 : a >= 3 && a <= 4 ? 15 : -1;
    const uint32_t p = partner >= 0 ? object_of(rdram, partner) : 0;
    // A nonzero value means release. Releasing writes 2 rather than 0, so while the 2 stands,
    // another call takes this branch again and the frame step still treats the option as chosen.
    const bool releasing = u16(rdram, b + of::kValue) != 0;
    if (releasing) {
        put16(rdram, b + of::kValue, 2);
        transition(rdram, b, 5, kPairReleased);
        if (p) transition(rdram, p, 5, kPairReleased, 0xFF5F);
    } else {
        put16(rdram, b + of::kValue, 1);
        put16(rdram, b + of::kSize, 0x500);
        const uint32_t o0 = object_of(rdram, 0);
        // Placed relative to object 0's home: a home Y of 100 gives 57. It is set before the
        // partner block, which copies this Y so that both line up.
        putf(rdram, b + of::kY, float(home_y(rdram, o0) / 2 + 7));
        if (p) {
            // With a partner the X is three quarters of object 2's home, so 40 gives 30. Without
            // one it is half of object 0's.
            putf(rdram, b + of::kX, float(home_x(rdram, object_of(rdram, 2)) * 3 / 4));
            transition(rdram, p, 1, kPairChosen);
            putf(rdram, p + of::kY, f32(rdram, b + of::kY));
            put16(rdram, p + of::kSize, 0x500);
        } else {
            putf(rdram, b + of::kX, float(home_x(rdram, o0) / 2));
        }
        PM_CALL(8011A2E0, b, uint32_t(-2));
        transition(rdram, b, 1, kPairChosen);
        put16(rdram, kCursorSlot, u8(rdram, b + of::kRequested));
    }
    // Bit 2 goes on for the objects that are not part of the choice and comes off again on
    // release. A partner of -1 matches no index, so then just the focused option is skipped.
    for (int32_t k = 0; k < 16; ++k) {
        if (k == a || k == partner) continue;
        const uint32_t o = object_of(rdram, k);
        if (releasing) {
            set_flags(rdram, o, 0, 2);
        } else {
            set_flags(rdram, o, 2);
            PM_CALL(8011A2E0, o, 0);
        }
    }
    put32(rdram, st::kSoundCue, 1048);
    leave(rdram, ctx, frame);
    ctx->r2 = kScreen29;
}

// Per frame: steps a chosen option's value, or moves the focus and the
// flag by up and down; v0 = 29 when something moved, else -1.
GAME_FUNC(ovl_c, 80165C58, 0x184) {
    const int32_t a = s16(rdram, kFocus);
    const uint32_t o = object_of(rdram, a);
    const Saved frame = enter(rdram, ctx, 0x20);
    int32_t result = -1;
    // The picker's value can be nonzero without it being chosen, so its kind is tested too and the
    // focus can still move away from it.
    if (u16(rdram, o + of::kKind) != kPicker && u16(rdram, o + of::kValue) != 0) {
        result = PM_CALL(801496EC, o) != 0 ? kScreen29 : -1;
    } else {
        const uint16_t buttons = u16(rdram, st::kPressed);
        const bool flag = u16(rdram, kFlag) != 0;
        int32_t next = a;
        // The range is part of the condition, so with both buttons pressed up wins for foci 0 to 7
        // and down is taken for 8 to 13.
        if ((buttons & 0x0800) && a <= 7) {
            if ((a == 0 || a == 5) && flag) {
                // The layout byte counts from zero, so a stored 3 leads to object 4. Up uses byte
                // 6 and down uses byte 7.
                next = u8(rdram, layout_of(rdram, o) + 6) + 1;
                put32(rdram, st::kSoundCue, 1025);
            } else if (a == 1 || a == 6) {
                // Changing the flag alone does not move the focus, so the method still returns -1.
                // The flag takes effect on a later frame, when the focus is on 0 or 5.
                put16(rdram, kFlag, 0);
            } else if (a == 2 || a == 7) {
                put16(rdram, kFlag, 1);
            }
        } else if ((buttons & 0x0400) && a <= 13) {
            if ((a == 0 || a == 5) && flag) {
                next = u8(rdram, layout_of(rdram, o) + 7) + 1;
                put32(rdram, st::kSoundCue, 1025);
            } else if (a == 3 || a == 12) {
                put16(rdram, kFlag, 0);
            } else if (a == 4 || a == 13) {
                put16(rdram, kFlag, 1);
            }
        }
        // The transition goes to the newly focused object, and 29 is returned just when the focus
        // differs.
        if (next != a) {
            put16(rdram, kFocus, uint16_t(next));
            transition(rdram, object_of(rdram, next), 9, kPairFocus);
            result = kScreen29;
        }
    }
    leave(rdram, ctx, frame);
    ctx->r2 = result;
}
