// Screen 10's grid routines (ovl_c): the cursor mover, which skips marked
// items and the picked cell, and the copy or swap of two editable entries.
//
// The mover gives up after two passes over a column's cells (every cell
// marked or picked) and keeps the cursor where it was. A swap needs two
// work buffers from the game heap; when either cannot be had nothing is
// changed. A plain copy needs none.
#include "engine/heap_calls.hpp"
#include "prematch_screen10.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::screen10;
using game_code::heap_calls::heap_allocate;
using game_code::heap_calls::heap_free;

GAME_DECL(8000A2B0);
GAME_DECL(8000ACB4);
GAME_DECL(8000ADEC);
GAME_DECL(80032220);
GAME_DECL(801593C4);

namespace {

constexpr uint16_t kHoldKind = 1574, kSwapKind = 1577;
constexpr uint32_t kUp = 0x800, kDown = 0x400, kBack = 0x200, kOn = 0x100;
constexpr uint32_t kVariantBuffer = 0x8011926C, kRecordBuffer = 0x80118EB4; // words
constexpr uint32_t kVariantSize = 62, kVariants = 4, kRecordSize = 192, kSlotSize = 10;
constexpr uint32_t kMoverFrame = 0x48, kCopyFrame = 0x38;

uint16_t cursor_kind(const uint8_t* rdram) {
    return u16(rdram, object_of(rdram, u16(rdram, object_of(rdram, 4) + of::kValue)) + of::kKind);
}

uint32_t entry_id(uint32_t cell) { return cell <= 15 ? 0xC01 + cell : 0xD01 + (cell & 0xF); }

// Where an entry's data lie: its four variant records, its record and its
// 10-byte list record.
struct EntryData {
    uint32_t variants[kVariants];
    uint32_t record, slot;
};
EntryData data_of(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    EntryData d{};
    for (uint32_t i = 0; i < kVariants; ++i) d.variants[i] = uint32_t(PM_CALL(8000ACB4, id, i));
    d.record = uint32_t(PM_CALL(8000ADEC, id));
    d.slot = u32(rdram, kEntryRecords) + kSlotSize * uint32_t(PM_CALL(8000A2B0, id));
    return d;
}

void copy_data(uint8_t* rdram, zarnet_context* ctx, const EntryData& from, const EntryData& to) {
    for (uint32_t i = 0; i < kVariants; ++i) PM_CALL(80032220, from.variants[i], to.variants[i], kVariantSize);
    PM_CALL(80032220, from.record, to.record, kRecordSize);
    PM_CALL(80032220, from.slot, to.slot, kSlotSize);
}

} // namespace

// Moves the grid cursor by the direction bits in a0 to the next cell that
// is neither a marked item nor the picked cell; v0 = 10 when a direction
// was handled, -1 otherwise or when no cell qualifies.
GAME_FUNC(ovl_c, 8015B7E8, 0x300) {
    uint32_t dirs = U32(ctx->r4);
    const Saved frame = enter(rdram, ctx, kMoverFrame);
    const bool entries = entry_grid(rdram);
    const int32_t r = entries ? 16 : 8;
    const bool skip_marked = !entries && cursor_kind(rdram) != kHoldKind;
    const int32_t picked = s32(rdram, kPicked);
    const int32_t saved_column = s32(rdram, kColumn), saved_row = s32(rdram, kRow);
    int32_t column = saved_column, row = saved_row, result = -1;
    bool found = false;
    for (int32_t tries = 0; tries < 2 * r; ++tries) {
        if (dirs & kUp) row -= 1, result = 10;
        else if (dirs & kDown) row += 1, result = 10;
        else if (dirs & kOn) row += 8, result = 10;
        else if (dirs & kBack) row -= 8, result = 10;
        if (row < 0) row += r, column -= 1;
        else if (row >= r) row -= r, column += 1;
        if (column > 1) column = 0;
        else if (column < 0) column = 1;
        const int32_t k = column * r + row;
        const bool blocked = (skip_marked && PM_CALL(801593C4, uint32_t(k), 1) != 0) || k == picked;
        if (!blocked) {
            found = true;
            break;
        }
        if (!(dirs & (kUp | kDown))) dirs += row % 8 < 4 ? kDown : kUp;
    }
    if (!found) {
        put32(rdram, kColumn, uint32_t(saved_column));
        put32(rdram, kRow, uint32_t(saved_row));
        leave(rdram, ctx, frame);
        ctx->r2 = -1;
        return;
    }
    put32(rdram, kColumn, uint32_t(column));
    put32(rdram, kRow, uint32_t(row));
    put16(rdram, kFocus, uint16_t(column + 6));
    const uint32_t grid = object_of(rdram, 8);
    if (entries) {
        const uint32_t id = 0xC01 + uint32_t(row) + (column != 0 ? 0x100 : 0);
        put16(rdram, grid + of::kKind, uint16_t(0x3100 + PM_CALL(8000A2B0, id)));
    } else {
        put16(rdram, grid + of::kKind, uint16_t(0x7800 + row + 8 * column));
        put16(rdram, grid + of::kHomeX, uint16_t(column == 0 ? PM_CALL(801593C4, uint32_t(row), 0) : 0));
        put16(rdram, object_of(rdram, 9) + of::kKind, uint16_t(0x7900 + row + 8 * column));
    }
    if (column != saved_column || row != saved_row) put32(rdram, st::kSoundCue, 0x404);
    leave(rdram, ctx, frame);
    ctx->r2 = result;
}

// Copies entry cell a0 onto cell a1 (cells 16 * column + row), or swaps the
// two when a2 is the swap button's kind.
GAME_FUNC(ovl_c, 8015A82C, 0x3A8) {
    const uint32_t source = U32(ctx->r4), target = U32(ctx->r5);
    const bool swap = uint16_t(U32(ctx->r6)) == kSwapKind;
    const Saved frame = enter(rdram, ctx, kCopyFrame);
    const EntryData from = data_of(rdram, ctx, entry_id(source));
    const EntryData to = data_of(rdram, ctx, entry_id(target));
    if (swap) {
        const uint32_t variants = heap_allocate(rdram, ctx, kVariantSize * kVariants);
        const uint32_t record = heap_allocate(rdram, ctx, kRecordSize);
        put32(rdram, kVariantBuffer, variants);
        put32(rdram, kRecordBuffer, record);
        if (variants != 0 && record != 0) {
            EntryData held{};
            for (uint32_t i = 0; i < kVariants; ++i) held.variants[i] = variants + kVariantSize * i;
            held.record = record;
            held.slot = u32(rdram, kEntryRecords);
            copy_data(rdram, ctx, from, held);
            copy_data(rdram, ctx, to, from);
            copy_data(rdram, ctx, held, to);
            mark_changed(rdram, source <= 15);
            mark_changed(rdram, target < 16);
        }
        if (variants != 0) heap_free(rdram, ctx, variants);
        if (record != 0) heap_free(rdram, ctx, record);
        put32(rdram, kVariantBuffer, 0);
        put32(rdram, kRecordBuffer, 0);
    } else {
        copy_data(rdram, ctx, from, to);
        mark_changed(rdram, target < 16);
    }
    leave(rdram, ctx, frame);
}
