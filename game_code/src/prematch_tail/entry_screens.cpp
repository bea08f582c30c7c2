// Entry edit screens 24 and 26 of the pre-match tail (ovl_c): screen 24's
// preview of a temporary entry-table row (previewing its variants, taking
// parts from it, dropping it) and screen 26's set-up.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(8000A524);
GAME_DECL(8000A858);
GAME_DECL(8000A8B4);
GAME_DECL(8000ACB4);
GAME_DECL(8000B06C);
GAME_DECL(800FD1D8);
GAME_DECL(800FDC04);
GAME_DECL(8011A32C);
GAME_DECL(8011D958);
GAME_DECL(8015F594);
GAME_DECL(8015F9CC);
GAME_DECL(8015FEE0);
GAME_DECL(80161564);
GAME_DECL(80166C34);

namespace {

constexpr uint32_t kScreen24Objects = 0x80178394, kScreen24Focus = 0x80178384;
constexpr uint32_t kScreen26Objects = 0x80178604, kScreen26Focus = 0x801785F4;
// The word holds a pointer to the array, so object 10 has to be looked up again through it on each
// use.
constexpr uint32_t kLayerArray = 0x80178C1C; // screen 31: object 10 shows the selected variant
constexpr uint32_t kEntryRows = 0x800A4180, kRowSize = 12;
constexpr uint32_t kRowCount = 0x800B62E8;
constexpr uint32_t kEntryIndex = 0x8017838A; // s16
constexpr uint32_t kVariantSize = 62;
constexpr uint32_t kPairMode1 = 0x80171094, kPairMode5 = 0x8017109A;
constexpr int32_t kScreen24 = 24;
// Stack layout shared by 8015FEE0 and preview(): the converted variant at +16 ends at +78, just
// short of the raw one at +80, which ends at +142 of 192.
constexpr uint32_t kFrame = 0xC0, kPacked = 16, kPreview = 80;

uint32_t object_of(const uint8_t* rdram, uint32_t array, uint32_t k) { return u32(rdram, array) + object::kSize * k; }
uint32_t screen24(const uint8_t* rdram, uint32_t k) { return object_of(rdram, kScreen24Objects, k); }
uint32_t screen26(const uint8_t* rdram, uint32_t k) { return object_of(rdram, kScreen26Objects, k); }
uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kFlags); }
// Clearing comes before setting, so a bit named in both masks ends up set.
void set_flags(uint8_t* rdram, uint32_t o, uint32_t set, uint32_t clear = 0) {
    put16(rdram, o + of::kFlags, uint16_t((flags(rdram, o) & ~clear) | set));
}
int16_t home_x(const uint8_t* rdram, uint32_t o) { return s16(rdram, u32(rdram, o + of::kTemplate)); }
void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put8(rdram, to + i, u8(rdram, from + i));
}
// 8015F9CC stores the kind as 0x8400 + n, so the low two bits are the variant: 0x8402 gives 2.
uint32_t selected_variant(const uint8_t* rdram) { return u16(rdram, object_of(rdram, kLayerArray, 10) + of::kKind) & 3u; }

// Starts transition `mode` with `pair` on o; `keep` masks the flags first.
void transition(uint8_t* rdram, uint32_t o, uint32_t keep, uint32_t mode, uint32_t pair) {
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, pair))));
    put16(rdram, o + of::kFlags, uint16_t((flags(rdram, o) & keep) | (mode << 4)));
    put8(rdram, o + of::kBounceSpeed, u8(rdram, pair + 1));
}

// Drops the temporary row (the last one in use).
void drop_row(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t n = u32(rdram, kRowCount) - 1;
    put32(rdram, kRowCount, n);
    PM_CALL(8011D958, n, 0xFFFFFFFF, 0xFFFFFFFF);
}

void reset_preview(uint8_t* rdram, zarnet_context* ctx) {
    // Mask 0xFF09 also drops bit 2, which preview() sets on locked objects; the 0xFF0F used there
    // would leave it on.
    for (uint32_t k = 0; k <= 4; ++k) transition(rdram, screen24(rdram, k), 0xFF09, 5, kPairMode5);
    for (uint32_t k = 9; k <= 13; ++k) set_flags(rdram, screen24(rdram, k), 2);
    set_flags(rdram, screen24(rdram, 5), 0, 0xF);
    set_flags(rdram, screen24(rdram, 6), 0, 0xF);
    put16(rdram, screen24(rdram, 7) + of::kValue, 0);
    // A step of 0 keeps the selected variant and installs it in record 0 again.
    PM_CALL(8015F9CC, 0);
}

// Pushes no frame of its own: it writes its two variants into the caller's, so it must run while
// the kFrame frame of 8015FEE0 is on top.
void preview(uint8_t* rdram, zarnet_context* ctx, int32_t action, uint32_t id, uint32_t v) {
    const bool restricted = s32(rdram, st::kGroupEditMode) == 4;
    const uint32_t current = u16(rdram, kEntryRows + 4 + kRowSize * uint32_t(int32_t(s16(rdram, kEntryIndex))));
    // The restricted mode settles the answer without asking for the entry's class.
    const bool locked = restricted || PM_CALL(8000A524, current) == 1;
    for (uint32_t k = 0; k <= 4; ++k) {
        const uint32_t o = screen24(rdram, k), partner = screen24(rdram, k + 9);
        putf(rdram, o + of::kY, f32(rdram, partner + of::kY));
        transition(rdram, o, 0xFF0F, 1, kPairMode1);
        set_flags(rdram, partner, 0, 0xF);
        // The first two parts stay available even when locked. For the other three, bit 2 on the
        // partner marks the part as not to be taken, and actions 1 and 3 read it from there.
        if (k < 2) {
            set_flags(rdram, partner, 0, 4);
        } else if (locked) {
            set_flags(rdram, o, 4);
            set_flags(rdram, partner, 4);
        } else {
            set_flags(rdram, partner, 0, 4);
        }
    }
    set_flags(rdram, screen24(rdram, 5), 1);
    set_flags(rdram, screen24(rdram, 6), 1);
    // Holds the number of the action that takes parts from the same source: preview 0 stores 1,
    // preview 2 stores 3. The reset puts 0 back.
    put16(rdram, screen24(rdram, 7) + of::kValue, uint16_t(action + 1));
    put16(rdram, kScreen24Focus, 7);
    PM_CALL(8015F9CC, 0);
    // Bit 2 selects the ROM entry files and the low two bits the variant. With v = 2, action 0
    // gives 2 and action 2 gives 6; a row whose v already has bit 2 reads from ROM under action 0
    // too.
    const uint32_t w = action == 0 ? v : v | 4;
    const uint32_t at = sp(ctx);
    if (w & 4) {
        PM_CALL(8000A858);
        PM_CALL(8000B06C, id, w & 3, at + kPreview);
        PM_CALL(8000A8B4);
    } else {
        copy_bytes(rdram, at + kPreview, uint32_t(PM_CALL(8000ACB4, id, w)), kVariantSize);
    }
    PM_CALL(800FDC04, at + kPreview, at + kPacked);
    // The previewed variant goes to record 1, while record 0 keeps the one being edited.
    copy_bytes(rdram, uint32_t(PM_CALL(800FD1D8, 1)), at + kPacked, kVariantSize);
}

} // namespace

// Screen 24's temporary row: a0 = -2 drop it, -1 reset the preview, 0 or 2
// preview its variant (2: from the ROM entry files), 1 or 3 take the
// enabled parts from it (3: with the ROM part); v0 = 24.
GAME_FUNC(ovl_c, 8015FEE0, 0x4E0) {
    const int32_t action = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, kFrame);
    // The temporary row is the last in use. Its id and variant are read here because drop_row
    // lowers the count that locates it.
    const uint32_t row = kEntryRows + kRowSize * (u32(rdram, kRowCount) - 1);
    const uint32_t id = u16(rdram, row + 4), v = u8(rdram, row + 6);
    switch (action) {
    case -2:
        drop_row(rdram, ctx);
        pop_return(rdram);
        PM_CALL(80166C34, 24);
        put32(rdram, st::kGroupEditMode, 1);
        PM_CALL(8015FEE0, 0xFFFFFFFF);
        put32(rdram, st::kSoundCue, 0x403);
        break;
    case -1:
        reset_preview(rdram, ctx);
        break;
    case 0:
    case 2:
        preview(rdram, ctx, action, id, v);
        break;
    case 1:
    case 3: {
        uint32_t mask = action == 3 ? 0x80 : 0;
        for (uint32_t k = 0; k < 5; ++k) {
            // Object 9 + k stands for part bit k of 8015F594. With bit 2 set on objects 11 to 13,
            // action 3 gives 0x83: parts 0 and 1 from ROM. The flags must be read before
            // reset_preview changes these objects.
            if (!(flags(rdram, screen24(rdram, 9 + k)) & 4)) mask |= 1u << k;
        }
        // v is the variant read from the temporary row's entry; the selected variant is the slot
        // of the edit buffer that receives it.
        PM_CALL(8015F594, id, v, selected_variant(rdram), mask);
        PM_CALL(80161564);
        drop_row(rdram, ctx);
        // Action 1 unwinds three return entries, action 3 two.
        for (int i = action == 1 ? 3 : 2; i > 0; --i) pop_return(rdram);
        PM_CALL(80166C34, uint32_t(-1058));
        put32(rdram, st::kGroupEditMode, 1);
        reset_preview(rdram, ctx);
        break;
    }
    default:
        break;
    }
    leave(rdram, ctx, frame);
    ctx->r2 = kScreen24;
}

// Sets screen 26 up; v0 = the focus (14 in the restricted layout, else 11).
GAME_FUNC(ovl_c, 8016179C, 0x1C4) {
    const Saved frame = enter(rdram, ctx, 0x20);
    PM_CALL(80161564);
    for (uint32_t k = 11; k <= 15; ++k) set_flags(rdram, screen26(rdram, k), 0, 0xF);
    set_flags(rdram, screen26(rdram, 9), 1);
    set_flags(rdram, screen26(rdram, 10), 1);
    put16(rdram, screen26(rdram, 14) + of::kValue, 0);
    // Bit 0 is the one the screen 24 set-up uses to hide an object, so objects 0 to 7 start hidden
    // along with 9 and 10.
    for (uint32_t k = 0; k <= 7; ++k) set_flags(rdram, screen26(rdram, k), 1);
    const uint32_t o11 = screen26(rdram, 11);
    const uint8_t layout = u8(rdram, o11 + of::kRequested);
    // Step and arrival both take the requested layout, and the offset is computed for that same
    // value, so the three agree from the start.
    put8(rdram, o11 + of::kStep, layout);
    put8(rdram, o11 + of::kArrival, layout);
    put16(rdram, o11 + of::kStepOffset, uint16_t(PM_CALL(8011A32C, o11, layout)));
    const uint32_t o14 = screen26(rdram, 14), o15 = screen26(rdram, 15);
    uint16_t focus;
    if (s32(rdram, st::kGroupEditMode) == 4) {
        put16(rdram, o14 + of::kKind, 0x634);
        set_flags(rdram, o15, 1);
        // The midpoint is an integer division before the conversion: homes 100 and 181 give 140,
        // not 140.5.
        const float x = float((home_x(rdram, o14) + home_x(rdram, o15)) / 2);
        putf(rdram, o14 + of::kX, x);
        putf(rdram, o15 + of::kX, x);
        focus = 14;
    } else {
        // Kind and both x positions are written back here because the restricted branch changes
        // them on the same objects, and the screen may be set up again in the other mode.
        put16(rdram, o14 + of::kKind, 0x637);
        set_flags(rdram, o15, 0, 0xF);
        putf(rdram, o14 + of::kX, float(home_x(rdram, o14)));
        putf(rdram, o15 + of::kX, float(home_x(rdram, o15)));
        focus = 11;
    }
    put16(rdram, kScreen26Focus, focus);
    leave(rdram, ctx, frame);
    ctx->r2 = focus;
}
