// Field editor of the pre-match tail (ovl_c), screen 23: opening a field
// (its text copied into the two working buffers, the objects laid out for
// a text, date or number field, the cursor on the side menu), writing the
// character under the grid cursor, and the cell address the draw side asks.
//
// The working text is 34 bytes, so a field's capacity counts at most 33
// bytes here whatever its descriptor says.
#include "prematch/prematch_calls.hpp"
#include "prematch_field_editor.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::field_editor;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80006B80);
GAME_DECL(80006C18);
GAME_DECL(80006C78);
GAME_DECL(80009688);
GAME_DECL(800094BC);
GAME_DECL(80032540);
GAME_DECL(800EA1B4);
GAME_DECL(800EA394);
GAME_DECL(80127E84);
GAME_DECL(801494CC);
GAME_DECL(8015BE18);
GAME_DECL(8015BF78);
GAME_DECL(8015BF90);
GAME_DECL(8015BFC0);
GAME_DECL(8015C0B4);
GAME_DECL(8015C65C);

namespace {

constexpr uint32_t kScreen25Focus = 0x801784BC, kScreen25Objects = 0x801784CC;
constexpr uint32_t kEditValues = 0x801181C8; // four halfwords
constexpr uint32_t kSideKinds = 0x801709F4;  // 8 bytes per edit mode
constexpr uint32_t kStyleWide = 0x8016C3DC, kStyleState = 0x8016C28C, kStyleField = 0x8016C3B8;

void show(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & ~0xFu)); }
void hide(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 1)); }
void disable(uint8_t* rdram, uint32_t o, bool off) {
    const uint16_t f = u16(rdram, o + of::kFlags);
    put16(rdram, o + of::kFlags, uint16_t(off ? (f | 4) : (f & ~4u)));
}
float home_y(const uint8_t* rdram, uint32_t o) { return float(s16(rdram, u32(rdram, o + of::kTemplate) + 2)); }

// Screen 25's own use of the editor: its focused object's values.
void open_screen25(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t o = u32(rdram, kScreen25Objects) + object::kSize * uint32_t(int32_t(s16(rdram, kScreen25Focus)));
    PM_CALL(801494CC, 25);
    put16(rdram, kEditValues, u16(rdram, o + of::kHomeX));
    const uint16_t k = u16(rdram, o + of::kKind);
    if (k == 0x5104 || k == 0x5105) {
        put32(rdram, o + of::kY, 0);
    } else if (k == 0x510A) {
        constexpr uint32_t kFrom[] = {0x79, 0x78, 0x7B, 0x7A};
        for (uint32_t i = 0; i < 4; ++i) put16(rdram, kEditValues + 2 * i, u8(rdram, o + kFrom[i]));
        put16(rdram, o + of::kHomeX, u8(rdram, o + 0x79));
        put16(rdram, o + of::kHomeY, 0);
    } else {
        const int32_t n = s16(rdram, o + of::kHomeX);
        int32_t r = s16(rdram, o + of::kHomeY) - 8;
        if (r >= n) r = n > 7 ? n - 4 : 0;
        for (uint32_t b : {of::kStep, of::kArrival, of::kRequested}) put8(rdram, o + b, uint8_t(r));
    }
}

// The cell under the grid cursor in character table t.
uint32_t cell_of(const uint8_t* rdram, uint32_t t) {
    const uint32_t kind = u16(rdram, grid(rdram) + of::kKind);
    const int32_t c = s32(rdram, kCursorColumn), r = s32(rdram, kCursorRow);
    const int32_t g = (kind & 0x80) ? 6 : c < 5 ? 0 : c < 10 ? 2 : 4;
    return t + uint32_t(64 * r + 2 * c + g);
}

uint32_t character_table(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t g = grid(rdram);
    return uint32_t(PM_CALL(80127E84, u16(rdram, g + of::kKind), uint32_t(int32_t(s16(rdram, g + of::kValue)))));
}

} // namespace

// Opens field a0 (or screen 25's own use with a0 = 25); v0 = the screen
// to switch to, the current one when the field has no text.
GAME_FUNC(ovl_c, 80160C94, 0x14C) {
    const uint32_t id = U32(ctx->r4);
    const auto f = enter(rdram, ctx, 0x18);
    int32_t screen;
    if (id == 25) {
        open_screen25(rdram, ctx);
        screen = 25;
    } else if (PM_CALL(8015C0B4, id) != 0) {
        screen = 23;
    } else {
        const int16_t n = s16(rdram, st::kQueueCount);
        if (n > 0) put16(rdram, st::kQueueCount, uint16_t(n - 1));
        screen = s16(rdram, st::kPanelId);
    }
    leave(rdram, ctx, f);
    ctx->r2 = screen;
}

// Sets the editor up for field a0; v0 = -1, or 0 when it has no text.
GAME_FUNC(ovl_c, 8015C0B4, 0x520) {
    const uint32_t id = U32(ctx->r4) & 0xFFFF;
    const uint32_t k = id & 0x7F;
    const auto f = enter(rdram, ctx, 0x20);
    const uint32_t p = uint32_t(PM_CALL(8015BE18, id));
    if (p == 0) {
        leave(rdram, ctx, f);
        ctx->r2 = 0;
        return;
    }
    const uint32_t flags = uint32_t(PM_CALL(8015BF90, id));
    put32(rdram, kFieldId, id);
    const uint32_t heading = object_of(rdram, 6), label = object_of(rdram, 7), g = grid(rdram);
    putf(rdram, label + of::kY, home_y(rdram, label));
    if (flags & 0x80) {
        hide(rdram, heading);
    } else {
        show(rdram, heading);
        if (flags >= 0x40) {
            put16(rdram, heading + of::kKind, uint16_t(0x78C0 + u32(rdram, st::kSelection)));
            put32(rdram, heading + of::kStyle, kStyleWide);
            putf(rdram, heading + of::kY, home_y(rdram, heading) - 8.0f);
            putf(rdram, label + of::kY, home_y(rdram, label) + 8.0f);
        } else if (flags >= 0x20) {
            put16(rdram, heading + of::kKind, uint16_t(0x6800 + int32_t(s8(rdram, 0x800A4AB4))));
            put32(rdram, heading + of::kStyle, kStyleState);
            putf(rdram, heading + of::kY, home_y(rdram, heading) - 8.0f);
        } else {
            put16(rdram, heading + of::kKind, uint16_t(0x7D80 + k));
            put32(rdram, heading + of::kStyle, kStyleField);
            putf(rdram, heading + of::kY, home_y(rdram, heading));
        }
    }
    put16(rdram, label + of::kKind, uint16_t(0x7D00 + k));
    if (id == 0x5112) put16(rdram, label + of::kValue, uint16_t(u8(rdram, 0x800A1B90) | 0x8000));
    else if (id == 0x5114) put16(rdram, label + of::kValue, uint16_t(u32(rdram, kRowOrdinal)));
    else if (id == 0x5117) put16(rdram, label + of::kValue, uint16_t(u32(rdram, kRowCounter)));

    put32(rdram, kPart, 0);
    const uint32_t v = u32(rdram, kPacked);
    uint32_t mode;
    if (flags & 1) {
        mode = kDateMode;
        put16(rdram, kEditMode, uint16_t(mode));
        PM_CALL(800EA1B4, kWorking, v, 1);
        put32(rdram, kYear, 1950 + (v >> 9) % 100);
        put32(rdram, kMonth, (v >> 5) & 15);
        put32(rdram, kDay, v & 31);
        put16(rdram, g + of::kKind, 0x7C40);
        put16(rdram, g + of::kTemplateWord, 0xF478);
        put32(rdram, kCursorColumn, 0);
        GAME_CALL(8015C65C);
    } else if (flags & 2) {
        mode = kNumberMode;
        put16(rdram, kEditMode, uint16_t(mode));
        PM_CALL(800EA394, kWorking, v, 1);
        put32(rdram, kWhole, v / 8);
        put32(rdram, kTenths, (v % 8) * 10);
        put16(rdram, g + of::kKind, 0x7C48);
        put16(rdram, g + of::kValue, 0);
        put16(rdram, g + of::kTemplateWord, 0xF479);
    } else {
        mode = kTextMode;
        put16(rdram, kEditMode, uint16_t(mode));
        put16(rdram, g + of::kKind, 0x7C00);
        put16(rdram, g + of::kTemplateWord, 0xF477);
    }
    to_side_menu(rdram);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint16_t kind = u16(rdram, kSideKinds + 8 * mode + 2 * j);
        if (kind != 0) {
            put16(rdram, object_of(rdram, j) + of::kKind, kind);
            show(rdram, object_of(rdram, j));
        } else {
            hide(rdram, object_of(rdram, j));
        }
    }
    PM_CALL(80032540, kOriginal, kTextSize);
    PM_CALL(80006C78, kOriginal, p);
    PM_CALL(80032540, kWorking, kTextSize);
    PM_CALL(80006C78, kWorking, p);

    put16(rdram, kFocusRow, 5);
    const uint32_t row5 = object_of(rdram, 5);
    if (id == 0x5112) {
        put16(rdram, row5 + of::kKind, 0x673);
        disable(rdram, row5, false);
    } else {
        put16(rdram, row5 + of::kKind, 0x672);
        const bool empty = mode == kTextMode && u8(rdram, kWorking) == 0;
        disable(rdram, row5, empty);
        if (empty) {
            put16(rdram, kFocusRow, 4);
            put32(rdram, kCursorRow, 4);
            if (id == 0x5114) {
                put32(rdram, kCursorRow, 0);
                put32(rdram, kCursorColumn, 0);
                put16(rdram, kFocusRow, 8);
            }
        }
    }
    if (id == 0x5114) hide(rdram, object_of(rdram, 4));
    else show(rdram, object_of(rdram, 4));
    if (id == 0x5115) put16(rdram, kStaging, 0);
    PM_CALL(8015BFC0, g);
    leave(rdram, ctx, f);
    ctx->r2 = -1;
}

// The address of the character cell under the cursor, 0 without a table.
GAME_FUNC(ovl_c, 8015C5D4, 0x88) {
    const auto f = enter(rdram, ctx, 0x18);
    const uint32_t t = character_table(rdram, ctx);
    leave(rdram, ctx, f);
    ctx->r2 = S32(t != 0 ? cell_of(rdram, t) : 0);
}

// Writes the character under the cursor over the one at the text cursor
// when the result still fits the field's width.
GAME_FUNC(ovl_c, 8015CC98, 0x150) {
    if (u16(rdram, kEditMode) != kTextMode) return;
    // 72 bytes: ra at +0x18, the text copy in the 40 bytes from +0x20.
    const uint32_t at = push_frame(ctx, 0x48);
    put32(rdram, at + 0x18, U32(ctx->r31));
    auto done = [&] {
        ctx->r31 = S32(u32(rdram, at + 0x18));
        pop_frame(ctx, 0x48);
    };
    const uint32_t b = at + 0x20;
    const uint32_t t = character_table(rdram, ctx);
    if (t == 0) return done();
    const uint32_t cell = cell_of(rdram, t);
    const uint32_t cap = capacity(rdram, ctx);
    PM_CALL(800094BC, kWorking, 52);
    copy_text(rdram, b, kWorking, kTextSize);
    const uint32_t p = u32(rdram, kPart);
    const uint32_t n = uint32_t(PM_CALL(80006C18, b + p));
    const uint32_t code = uint32_t(PM_CALL(80009688, u16(rdram, cell), n));
    const uint32_t w = U32(ctx->r3);
    put8(rdram, b + p + w - 1, uint8_t(code));
    if (code > 0xFF) put8(rdram, b + p + w - 2, uint8_t(code >> 8));
    copy_text(rdram, b + p + w, kWorking + p + n, p + w < 40 ? 40 - (p + w) : 0);
    if (PM_CALL(80006B80, b, cap) != 0) {
        copy_text(rdram, kWorking, b, kTextSize);
        if (p + w < cap) put32(rdram, kPart, p + w);
    }
    done();
}
