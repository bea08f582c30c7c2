// Screen 25 of the pre-match tail (ovl_c): the edited entry's numeric and
// text fields as scene objects, filled from and stored back into the entry
// edit buffers, and the step that adjusts the focused value; and the
// window placement of a scrolling list around a chosen item.
#include "prematch_tail.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::tail;
namespace of = game_code::prematch::state::object_field;

namespace {

constexpr uint32_t kFocus = 0x801784BC; // s16
constexpr uint32_t kObjects = 0x801784CC;
constexpr uint32_t kSelectedVariant = 0x80119170, kEdited = 0x80118EB4; // words
constexpr uint32_t kNameText = 0x80118E18, kNameBytes = 24;
constexpr uint32_t kTitleText = 0x80118E3A, kTitleBytes = 14, kTitleOffset = 25;
constexpr uint32_t kSoundState = 0x8017662C;
constexpr uint32_t kValueList = 0x8002BE20, kValueListSize = 93;
// One 4-byte row per focus. The count is one past the highest value allowed, so minimum 0 and
// count 10 confine the value to 0 through 9.
constexpr uint32_t kRanges = 0x80170B18;    // by focus: s16 minimum, s16 count
constexpr uint32_t kListSizes = 0x80170B2A; // objects 4-7
constexpr uint32_t kSlots = 0x801181C8;     // four s16 slots for the slot-kind object
constexpr uint16_t kSlotKind = 0x510A;
constexpr int32_t kScreen25 = 25;

uint32_t object_of(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }
void copy_bytes(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put8(rdram, to + i, u8(rdram, from + i));
}
void set_window(uint8_t* rdram, uint32_t o, int32_t first) {
    for (uint32_t b : {of::kRequested, of::kStep, of::kArrival}) put8(rdram, o + b, uint8_t(first));
}

} // namespace

// Fills screen 25 from the edited record and the selected variant; v0 = 25.
GAME_FUNC(ovl_c, 801605B8, 0x28C) {
    put32(rdram, kSoundState, 0);
    const uint32_t variant = u32(rdram, kSelectedVariant), record = u32(rdram, kEdited);
    copy_bytes(rdram, variant, kNameText, kNameBytes);
    copy_bytes(rdram, variant + kTitleOffset, kTitleText, kTitleBytes);
    // The record keeps a byte, but object 6 works with an index, so the byte is searched for among
    // the 93 entries. The first match wins if a value is repeated, and an unlisted byte gives
    // index 0.
    uint32_t position = 0;
    for (uint32_t i = 0; i < kValueListSize; ++i) {
        if (u8(rdram, kValueList + i) == u8(rdram, record + 10)) {
            position = i;
            break;
        }
    }
    // Objects 2 to 7 take these in order. The first two are biased: a record halfword of 30
    // becomes 180 in object 2. The store routine subtracts the same 150 and 70, so both places
    // must change together.
    const uint16_t values[] = {uint16_t(u16(rdram, record) + 150), uint16_t(u16(rdram, record + 2) + 70),
                               u8(rdram, record + 4), u8(rdram, record + 5), uint16_t(position),
                               u8(rdram, record + 11)};
    for (uint32_t k = 2; k <= 7; ++k) put16(rdram, object_of(rdram, k) + of::kHomeX, values[k - 2]);
    for (uint32_t k = 4; k <= 7; ++k) {
        const uint32_t o = object_of(rdram, k);
        const int32_t e = values[k - 2], m = s16(rdram, o + of::kHomeY);
        // With m = 20, e = 15 starts the window at 12, e = 12 starts it at 8 and e = 5 starts it
        // at 0.
        set_window(rdram, o, m - 8 < e ? m - 8 : (e >= 8 ? e - 4 : 0));
        put16(rdram, o + of::kHomeY, u16(rdram, kListSizes + 2 * (k - 4)));
    }
    const uint32_t o8 = object_of(rdram, 8);
    // The second byte of each pair is the high half: 0x34 at +6 and 0x12 at +7 give 0x1234. The
    // store routine splits them the same way.
    put16(rdram, o8 + 0x78, uint16_t(u8(rdram, record + 7) << 8 | u8(rdram, record + 6)));
    put16(rdram, o8 + 0x7A, uint16_t(u8(rdram, record + 9) << 8 | u8(rdram, record + 8)));
    const bool restricted = s32(rdram, st::kGroupEditMode) == 4;
    place_labels(rdram, object_of(rdram, 9), object_of(rdram, 10), restricted);
    // The set and clear masks swap with the mode, so flag 8 left from an earlier entry can't
    // linger. In mode 4 the focus also starts at 9, past the objects flagged here.
    for (uint32_t k = 0; k <= 8; ++k) set_flags(rdram, object_of(rdram, k), restricted ? 8 : 0, restricted ? 0 : 8);
    put16(rdram, kFocus, restricted ? 9 : 0);
    ctx->r2 = kScreen25;
}

// Stores screen 25 back into the edited record and the selected variant.
GAME_FUNC(ovl_c, 8016092C, 0x11C) {
    const uint32_t variant = u32(rdram, kSelectedVariant), record = u32(rdram, kEdited);
    copy_bytes(rdram, kNameText, variant, kNameBytes);
    copy_bytes(rdram, kTitleText, variant + kTitleOffset, kTitleBytes);
    // Bytes 24 and 39 sit just past the copied ranges, 0-23 and 25-38, so a text that fills its
    // field still ends in a zero.
    put8(rdram, variant + 39, 0);
    put8(rdram, variant + 24, 0);
    const auto value = [&](uint32_t k) { return u16(rdram, object_of(rdram, k) + of::kHomeX); };
    put16(rdram, record, uint16_t(value(2) - 150));
    put16(rdram, record + 2, uint16_t(value(3) - 70));
    put8(rdram, record + 4, uint8_t(value(4)));
    put8(rdram, record + 5, uint8_t(value(5)));
    // Object 6 holds an index, so it is turned back into the list's byte here; it has to stay
    // below 93.
    put8(rdram, record + 10, u8(rdram, kValueList + value(6)));
    put8(rdram, record + 11, uint8_t(value(7)));
    const uint32_t o8 = object_of(rdram, 8);
    const uint16_t a = u16(rdram, o8 + 0x78), b = u16(rdram, o8 + 0x7A);
    put8(rdram, record + 6, uint8_t(a));
    put8(rdram, record + 7, uint8_t(a >> 8));
    put8(rdram, record + 8, uint8_t(b));
    put8(rdram, record + 9, uint8_t(b >> 8));
}

// Adjusts the focused value by the buttons; v0 = 25 when a button acted,
// else -1.
GAME_FUNC(ovl_c, 80160A48, 0x24C) {
    const int32_t f = s16(rdram, kFocus);
    const uint16_t pressed = u16(rdram, st::kPressed);
    ctx->r2 = -1;
    // Past object 8 there is no value to adjust. The two buttons only preset object 8's value, to
    // 7 or 0, and v0 stays -1.
    if (f > 8) {
        const uint32_t o8 = object_of(rdram, 8);
        if (pressed & 0x0800) put16(rdram, o8 + of::kHomeX, 7);
        else if (pressed & 0x0400) put16(rdram, o8 + of::kHomeX, 0);
        return;
    }
    const uint32_t o = object_of(rdram, uint32_t(f));
    const int32_t e = s16(rdram, o + of::kHomeX);
    const bool slot_kind = u16(rdram, o + of::kKind) == kSlotKind;
    int32_t v;
    if (pressed & 0x0800) {
        v = e - 1;
    } else if (pressed & 0x0400) {
        v = e + 1;
    } else if (slot_kind) {
        // Bits 8, 4, 2 and 1 choose slots 0 to 3, the highest set bit winning. This branch comes
        // before the steps of 8, so 0x0008 and 0x0004 never step a slot-kind value.
        const uint16_t c = u16(rdram, st::kFrameInput);
        int32_t chosen = -1;
        for (uint32_t i = 0; i < 4 && chosen < 0; ++i) {
            if (c & (8u >> i)) chosen = int32_t(i);
        }
        if (chosen < 0) return;
        int32_t holder = -1;
        for (uint32_t i = 0; i < 4; ++i) {
            if (s16(rdram, kSlots + 2 * i) == e) holder = int32_t(i);
        }
        const uint32_t slot = kSlots + 2 * uint32_t(chosen);
        // Read before the slot is overwritten, because the old holder receives it. With slots 5,
        // 2, 7, 3 and e = 7, choosing slot 1 gives 5, 7, 2, 3, so the value isn't held twice.
        // Without a holder the previous value is dropped.
        const uint16_t previous = u16(rdram, slot);
        put16(rdram, slot, uint16_t(e));
        if (holder >= 0) put16(rdram, kSlots + 2 * uint32_t(holder), previous);
        put32(rdram, st::kSoundCue, 0x408);
        ctx->r2 = kScreen25;
        return;
    } else if (pressed & 0x0008) {
        v = e - 8;
    } else if (pressed & 0x0004) {
        v = e + 8;
    } else {
        return;
    }
    const uint32_t range = kRanges + 4 * uint32_t(f);
    if (v > s16(rdram, range + 2) - 1) v = s16(rdram, range + 2) - 1;
    if (v < s16(rdram, range)) v = s16(rdram, range);
    if (f >= 4) {
        // Moves the window just far enough to keep v within eight rows. From first = 0, v = 7
        // leaves it alone, v = 8 makes it 1 and v = 16 makes it 9.
        int32_t first = u8(rdram, o + of::kRequested);
        if (v < first) first = v;
        else if (v - first >= 7) first = v - 7;
        set_window(rdram, o, first);
    }
    if (slot_kind && v > 7) v = -1;
    put16(rdram, o + of::kHomeX, uint16_t(v));
    if (v != e) put32(rdram, st::kSoundCue, 0x404);
    ctx->r2 = kScreen25;
}

// Places list object a0's window of a1 rows around item a2.
GAME_FUNC(ovl_c, 80160560, 0x58) {
    const uint32_t o = U32(ctx->r4);
    const int32_t rows = int32_t(U32(ctx->r5)), item = int32_t(U32(ctx->r6));
    const int32_t count = s16(rdram, o + of::kHomeY);
    // Unlike the routines above, this one keeps the cursor row in kRequested and the first row in
    // kHomeX. With 20 entries and 8 rows, item 5 gives first 0 and cursor 5, item 10 gives first
    // 10 and cursor 0, and item 15 gives first 12 and cursor 3.
    int32_t cursor = 0, first = item;
    if (item < rows) {
        cursor = item;
        first = 0;
    } else if (count - rows < item) {
        first = count - rows;
        cursor = rows + item - (count & 0xFF);
    }
    put8(rdram, o + of::kRequested, uint8_t(cursor));
    put16(rdram, o + of::kHomeX, uint16_t(first));
}
