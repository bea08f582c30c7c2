// Screen 28 of the pre-match tail (ovl_c): eighteen option objects built
// from the value array, its entry, the per-frame step with the point
// editor that spreads 15 points over five values of 1-5 each, and the
// actions that choose a preset, leave it or restore the record table.
#include "prematch_tail.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::tail;
namespace of = game_code::prematch::state::object_field;

// Copies the value block into a working array, builds the option objects from it, then lets the
// frame step and the action handler share those objects and the focus halfword. The entry method
// must run first, because both the build and the later choice of a preset read the copied array.
// Choosing a preset stores its code in object 21 and its row in object 23, and the frame step uses
// these to decide whether up and down may reach the editor and whether points may change. Leaving
// a preset sets object 21's value back to zero, which closes that path again.
GAME_DECL(8011A2E0);
GAME_DECL(8011A32C);
GAME_DECL(801494CC);
GAME_DECL(801496EC);
GAME_DECL(8015F544);
GAME_DECL(80164798);

namespace {

constexpr uint32_t kFocus = 0x80178864, kState = 0x8017886A, kObjects = 0x80178874;
constexpr uint32_t kOptionList = 0x80170040; // word: 18 kinds
constexpr uint32_t kOptionRows = 0x8016FCEC, kOptionRowSize = 10;
constexpr uint32_t kValueBlock = 0x80176630; // word
constexpr uint32_t kValueArray = 0x801193E0, kValueHalfwords = 50;
// The five points are halfwords at offsets 0 to 8, and the remaining count sits directly behind
// them at offset 10.
constexpr uint32_t kPoints = 0x801181C8, kRemaining = 0x801181D2, kTotalPoints = 15;
constexpr uint16_t kEmpty = 0xFFFF;
constexpr uint32_t kSelector = 21, kEditor = 23;
constexpr uint8_t kNoCursor = 255;
constexpr int32_t kScreen28 = 28;

uint32_t object_of(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }

// The preset rows lie inside the value array: 0x8011940A is halfword 21 of the 50 copied on entry,
// and each row takes five halfwords.
constexpr uint32_t kPresets = 0x8011940A, kRowFifth = 0x80119424;
constexpr uint32_t kTableCopy = 0x80176148, kRecordIds = 0x800A4184, kTableBytes = 600;
constexpr uint32_t kEntryIndex = 0x8017838A; // s16
constexpr uint32_t kPairChosen = 0x80171096, kPairLeft = 0x8017109C;

int32_t point(const uint8_t* rdram, int32_t i) { return s16(rdram, kPoints + 2 * uint32_t(i)); }
// Counts what is still free: points of 3, 3, 3, 3 and 2 sum to 14 and leave 1.
int32_t points_left(const uint8_t* rdram) {
    int32_t sum = 0;
    for (int32_t i = 0; i < 5; ++i) sum += point(rdram, i);
    return int32_t(kTotalPoints) - sum;
}

// The point editor: moves its cursor, and in the editable rows moves
// points; leaving its range returns the focus to the selector.
void edit_points(uint8_t* rdram, uint32_t o, uint16_t buttons, int32_t& focus) {
    int32_t c = u8(rdram, o + of::kRequested);
    const bool up = buttons & 0x0800, down = buttons & 0x0400;
    // A value above 1 marks the row of code 1081, where the cursor moves but the points stay
    // fixed. The cursor steps over index 3 here: down goes 0, 1, 2, 4 and then out at 5, and up
    // goes from 4 to 2.
    if (s16(rdram, o + of::kValue) > 1) {
        if (up) c = c == 4 ? 2 : c - 1;
        else if (down) c = c == 2 ? 4 : c + 1;
        if (up || down) put32(rdram, st::kSoundCue, 1025);
    } else {
        // The cursor byte can be 255, which must not index the five points, so both edits require
        // this test.
        const bool on_value = c >= 0 && c < 5;
        const int32_t value = on_value ? point(rdram, c) : 0;
        // One branch runs per frame, with lowering tested first. A point at 1 cannot drop, and a
        // point rises only while it is at most 4 and something is left. With all five at 3 nothing
        // is free, so one must go down to 2 before another can become 4.
        if ((buttons & 0x0200) && on_value && value > 1) {
            put16(rdram, kPoints + 2 * uint32_t(c), uint16_t(value - 1));
            put32(rdram, st::kSoundCue, 1028);
        } else if ((buttons & 0x0100) && on_value && value <= 4 && points_left(rdram) > 0) {
            put16(rdram, kPoints + 2 * uint32_t(c), uint16_t(value + 1));
            put32(rdram, st::kSoundCue, 1028);
        } else if (up) {
            c -= 1;
            put32(rdram, st::kSoundCue, 1025);
        } else if (down) {
            c += 1;
            put32(rdram, st::kSoundCue, 1025);
        }
        // Recomputed from the points on each frame in the editable rows, so it cannot drift from
        // the sum.
        put16(rdram, kRemaining, uint16_t(points_left(rdram)));
    }
    // Up from 0 gives -1 and down from 4 gives 5. Both end here, as does a stored 255, and hand
    // the focus to object 21.
    if (c >= 0 && c <= 4) {
        put8(rdram, o + of::kRequested, uint8_t(c));
    } else {
        focus = kSelector;
        put8(rdram, o + of::kRequested, kNoCursor);
    }
}

} // namespace

// Builds option objects 0-17; v0 = the entry class test.
GAME_FUNC(ovl_c, 80164798, 0x17C) {
    const Saved frame = enter(rdram, ctx, 0x30);
    const int32_t f = PM_CALL(8015F544);
    const uint32_t list = u32(rdram, kOptionList);
    for (uint32_t k = 0; k < 18; ++k) {
        const uint32_t o = object_of(rdram, k);
        const uint16_t v = u16(rdram, list + 2 * k);
        // An empty entry gets flag 1 and keeps its other fields. The test comes before the row
        // lookup, which would otherwise use row 255.
        if (v == kEmpty) {
            set_flags(rdram, o, 1);
            continue;
        }
        const uint32_t row = kOptionRows + kOptionRowSize * (v & 0xFFu);
        put16(rdram, o + of::kKind, v);
        // This overwrites the whole flag halfword, so it must precede the flag update below. A row
        // value of 3 becomes 0x0200, with the low byte cleared.
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, row + 2) - 1) << 8));
        put16(rdram, o + of::kValue, 0);
        put16(rdram, o + of::kTemplateWord, u16(rdram, row + 6));
        // The row holds a halfword index, hence the doubling, and just the low byte of that array
        // entry is kept.
        const uint8_t x = uint8_t(u16(rdram, kValueArray + 2 * u16(rdram, row + 4)));
        for (uint32_t b : {of::kArrival, of::kStep, of::kRequested}) put8(rdram, o + b, x);
        // The byte is passed sign-extended, so 0xFF arrives as -1.
        put16(rdram, o + of::kStepOffset, uint16_t(PM_CALL(8011A32C, o, uint32_t(int32_t(int8_t(x))))));
        set_flags(rdram, o, f != 0 ? 8 : 0, 8);
    }
    leave(rdram, ctx, frame);
    ctx->r2 = f;
}

// Enters screen 28.
GAME_FUNC(ovl_c, 80164914, 0x100) {
    const Saved frame = enter(rdram, ctx, 0x20);
    const uint32_t block = u32(rdram, kValueBlock);
    // Must finish before the build call below, which reads its starting values from this array.
    for (uint32_t i = 0; i < kValueHalfwords; ++i) put16(rdram, kValueArray + 2 * i, u16(rdram, block + 2 * i));
    put16(rdram, kState, 0);
    const int32_t f = PM_CALL(80164798);
    const uint32_t selector = object_of(rdram, kSelector), o22 = object_of(rdram, 22), editor = object_of(rdram, kEditor);
    put16(rdram, selector + of::kKind, f != 0 ? 1588 : 1591);
    if (f != 0) set_flags(rdram, o22, 1);
    else set_flags(rdram, o22, 0, 0xF);
    for (uint32_t k = 18; k <= 20; ++k) {
        const uint32_t o = object_of(rdram, k);
        putf(rdram, o + of::kX, float(s16(rdram, layout_of(rdram, o))));
        putf(rdram, o + of::kY, float(s16(rdram, layout_of(rdram, o) + 2)));
    }
    put16(rdram, editor + of::kHomeX, 0xFFFF);
    // Zero here means no preset is chosen, and the frame step then ignores up and down on object
    // 21.
    put16(rdram, selector + of::kValue, 0);
    put8(rdram, editor + of::kRequested, 0);
    put16(rdram, kFocus, kSelector);
    set_flags(rdram, editor, 1);
    leave(rdram, ctx, frame);
}

// Per frame: the selector, the point editor or a chosen option's value;
// v0 = 28 when the focus or a value changed, else -1.
GAME_FUNC(ovl_c, 80164A14, 0x2B8) {
    const Saved frame = enter(rdram, ctx, 0x20);
    const int32_t a = s16(rdram, kFocus);
    const uint32_t o = object_of(rdram, uint32_t(a));
    const uint16_t buttons = u16(rdram, st::kPressed);
    int32_t focus = a, result = -1;
    if (a >= 18 && a <= 20) {
        // the presets move with their own transitions
    } else if (a == int32_t(kSelector)) {
        const uint32_t editor = object_of(rdram, kEditor);
        const bool up = buttons & 0x0800, down = buttons & 0x0400;
        // Needs a chosen preset and an editor with its low four flag bits clear. The action
        // handler sets bit 8 on a locked editor, which keeps the focus out of it. Down enters at
        // the first point and up at the last.
        if (u16(rdram, o + of::kValue) != 0 && (u16(rdram, editor + of::kFlags) & 0xF) == 0 && (up || down)) {
            put8(rdram, editor + of::kRequested, down ? 0 : 4);
            focus = kEditor;
            put32(rdram, st::kSoundCue, 1025);
        }
    } else if (a == int32_t(kEditor)) {
        // The editor reports back through the focus alone, so a changed point or a cursor move
        // inside the range leaves the result at -1.
        edit_points(rdram, o, buttons, focus);
    } else if (u16(rdram, o + of::kValue) != 0 && PM_CALL(801496EC, o) != 0) {
        result = kScreen28;
    }
    if (focus != a) {
        put16(rdram, kFocus, uint16_t(focus));
        result = kScreen28;
    }
    leave(rdram, ctx, frame);
    ctx->r2 = result;
}

// Screen 28's actions: 1078 opens the entry's help, 1079-1081 choose a
// preset, their negatives leave it, -1077 restores the record table.
GAME_FUNC(ovl_c, 80164CCC, 0x5F8) {
    const int32_t code = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, 0x28);
    const bool restricted = s32(rdram, st::kGroupEditMode) == 4;
    const uint32_t editor = object_of(rdram, kEditor), selector = object_of(rdram, kSelector), o22 = object_of(rdram, 22);
    if (code == 1078) {
        if (!restricted && PM_CALL(8015F544) == 0) {
            PM_CALL(801494CC, uint32_t(kScreen28));
            put32(rdram, st::kSoundCue, 1048);
        }
    } else if (code == -1077) {
        // Reads the old value before the next line replaces it with 2. An old value of 2 gives
        // cursor 0, and 1 wraps to 255, the no-cursor mark.
        put8(rdram, editor + of::kRequested, uint8_t(u8(rdram, editor + of::kValue + 1) - 2));
        put16(rdram, editor + of::kValue, 2);
        for (uint32_t i = 0; i < kTableBytes; ++i) put8(rdram, kRecordIds + i, u8(rdram, kTableCopy + i));
        // The count follows from the last index in use: an entry index of 3 gives 4 records.
        put32(rdram, st::kRecordCount, uint32_t(int32_t(s16(rdram, kEntryIndex)) + 1));
    } else if (code <= -1079 && code >= -1081) {
        // Maps -1079, -1080 and -1081 to objects 18, 19 and 20.
        const uint32_t chosen = object_of(rdram, uint32_t(18 + (-code - 1079)));
        if (code == -1081 && !restricted) put32(rdram, st::kGroupEditMode, 1);
        transition(rdram, chosen, 5, kPairLeft);
        transition(rdram, editor, 3, kPairChosen);
        place_home(rdram, editor, chosen);
        // Choosing a preset set bits 8 and 2 on objects 0 to 20. Bit 2 is cleared on all of them,
        // but the options keep bit 8 when editing is locked, while the presets lose both.
        const bool open = s32(rdram, st::kGroupEditMode) != 4 && PM_CALL(8015F544) == 0;
        for (uint32_t k = 0; k < 18; ++k) set_flags(rdram, object_of(rdram, k), 0, open ? 0xA : 2);
        for (uint32_t k = 18; k <= 20; ++k) set_flags(rdram, object_of(rdram, k), 0, 0xA);
        put16(rdram, selector + of::kValue, 0);
        transition(rdram, selector, 5, kPairLeft);
        transition(rdram, o22, 5, kPairLeft, 0xFF5F);
    } else if (code >= 0) {
        for (uint32_t k = 0; k <= 20; ++k) {
            const uint32_t o = object_of(rdram, k);
            set_flags(rdram, o, 0xA);
            PM_CALL(8011A2E0, o, 0);
        }
        // Must be read before the focus is rewritten below, since the focused object is the one
        // moved to object 2's position.
        const uint32_t e = object_of(rdram, uint32_t(s16(rdram, kFocus)));
        transition(rdram, e, 1, kPairChosen, 0xFF0D);
        const uint32_t o2 = object_of(rdram, 2);
        putf(rdram, e + of::kX, f32(rdram, o2 + of::kX));
        putf(rdram, e + of::kY, f32(rdram, o2 + of::kY));
        PM_CALL(8011A2E0, e, uint32_t(-4));
        put8(rdram, editor + of::kAlpha, 0xFF);
        set_flags(rdram, editor, 0, 0xF);
        transition(rdram, editor, 5, kPairLeft);
        place_home(rdram, editor, e);
        put16(rdram, editor + of::kKind, 0x5C00);
        PM_CALL(8011A2E0, editor, uint32_t(-2));
        // Codes 1079 to 1081 give rows 0 to 2. The row is stored as the editor's value, which
        // edit_points tests to separate the editable rows 0 and 1 from row 2.
        const int32_t row = code - 1079;
        put16(rdram, editor + of::kValue, uint16_t(row));
        // A locked editor shows no cursor, gets bit 8 and leaves the focus on object 21. An open
        // one starts at point 0 with the focus.
        if (restricted || PM_CALL(8015F544) != 0) {
            put8(rdram, editor + of::kRequested, kNoCursor);
            put16(rdram, editor + of::kKind, 0x5C01);
            set_flags(rdram, editor, 8);
            put16(rdram, kFocus, kSelector);
        } else {
            put8(rdram, editor + of::kRequested, 0);
            set_flags(rdram, editor, 0, 8);
            put16(rdram, kFocus, kEditor);
        }
        put16(rdram, selector + of::kValue, uint16_t(code));
        transition(rdram, selector, 1, kPairChosen);
        putf(rdram, selector + of::kX, -99.0f);
        transition(rdram, o22, 1, kPairChosen, 0xFF1F);
        putf(rdram, o22 + of::kX, -33.0f);
        // Each row is 10 bytes, so code 1080 reads from 0x80119414. For 1081 the fifth point is
        // then replaced by the halfword at 0x80119424, the row's fourth, so the last two points
        // start equal.
        for (int32_t i = 0; i < 5; ++i)
            put16(rdram, kPoints + 2 * uint32_t(i), u16(rdram, uint32_t(int32_t(kPresets) + 10 * row + 2 * i)));
        if (code == 1081) put16(rdram, kPoints + 8, u16(rdram, kRowFifth));
        put16(rdram, kRemaining, 0);
    }
    leave(rdram, ctx, frame);
}
