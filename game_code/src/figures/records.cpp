// The figure record routines: clearing a record and running the figure
// builder on it (also from a packed field block), filling the three
// attachment part slots 22-24 from a kind's tables, and the setter of a
// slot's current entry id.
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

GAME_DECL(800188AC); // figure builder
GAME_DECL(8001A858); // record clear and build
GAME_DECL(8001C770); // field-block unpacking
GAME_DECL(80032540); // memory clear

namespace {

constexpr uint32_t kRecordSize = 624;
// Per kind: the halfword table of selectors and file ids, and the id lists by choice.
constexpr uint32_t kKindTables = 0x8004287C, kKindIdLists = 0x80042914;
constexpr uint32_t kSelectorIndex = 0x800408B0, kFileIndex = 0x800408B4, kSlotMasks = 0x80046BA4;
constexpr uint32_t kPartIds = 0xB0, kSelectors = 0x25E, kColours = 0x264, kSecondSelector = 0x26A;
constexpr uint32_t kAttachments = 3;
constexpr uint32_t kEntryIds = 0x8007F430;

} // namespace

// a0 slot (16 bits), a1 entry id: the slot's current entry id.
GAME_FUNC(main_1050, 80018550, 0x18) {
    const int32_t slot = int16_t(U32(ctx->r4) & 0xFFFF);
    put16(rdram, kEntryIds + 2 * uint32_t(slot), uint16_t(U32(ctx->r5)));
}

// a0 record, a1 the descriptor's two colour bytes, a2 choice, a3 kind: fills
// the attachment part slots whose selector the kind's table sets; kind 0 has
// none.
GAME_FUNC(main_1050, 80018758, 0x120) {
    const uint32_t record = U32(ctx->r4), colours = U32(ctx->r5);
    const uint32_t choice = U32(ctx->r6) & 0xFF, kind = U32(ctx->r7) & 0xFF;
    if (kind == 0) return;
    const uint32_t frame = push_frame(ctx, 16);
    put32(rdram, frame + 8, U32(ctx->r16));
    const uint32_t table = u32(rdram, kKindTables + 4 * kind);
    const uint32_t ids = u32(rdram, u32(rdram, kKindIdLists + 4 * kind) + 4 * choice);
    for (uint32_t j = 0; j < kAttachments; ++j) {
        const int16_t selector = s16(rdram, table + 2 * u8(rdram, kSelectorIndex + j));
        if (selector == 0) continue;
        put16(rdram, record + kSelectors + 2 * j, uint16_t(selector));
        put16(rdram, record + kSecondSelector,
              uint16_t(u16(rdram, record + kSecondSelector) | (u16(rdram, ids + 6) & u16(rdram, kSlotMasks + 2 * j))));
        put8(rdram, record + kColours + 2 * j, u8(rdram, colours));
        put8(rdram, record + kColours + 2 * j + 1, u8(rdram, colours + 1));
        const int16_t file = s16(rdram, table + uint32_t(2 * int32_t(s8(rdram, kFileIndex + j))));
        const uint32_t part = record + kPartIds + 8 * j;
        put16(rdram, part, u16(rdram, ids + 2 * j));
        put16(rdram, part + 2, uint16_t(file + 1));
        put16(rdram, part + 4, uint16_t(file));
    }
    pop_frame(ctx, 16);
}

// a0 packed field block, a1 record: unpacks a descriptor into the frame and
// builds the record from it.
GAME_FUNC(main_1050, 80018878, 0x34) {
    const uint32_t packed = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 88);
    put32(rdram, frame + 0x50, U32(ctx->r16));
    put32(rdram, frame + 0x54, U32(ctx->r31));
    const uint32_t descriptor = frame + 0x10;
    args(ctx, packed, descriptor);
    GAME_CALL(8001C770);
    args(ctx, descriptor, record);
    GAME_CALL(8001A858);
    ctx->r16 = s32(rdram, frame + 0x50);
    ctx->r31 = s32(rdram, frame + 0x54);
    pop_frame(ctx, 88);
}

// a0 descriptor, a1 record: clears the record and runs the figure builder.
GAME_FUNC(main_1050, 8001A858, 0x44) {
    const uint32_t descriptor = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x10, U32(ctx->r16));
    put32(rdram, frame + 0x14, U32(ctx->r17));
    put32(rdram, frame + 0x18, U32(ctx->r31));
    args(ctx, record, kRecordSize);
    GAME_CALL(80032540);
    args(ctx, descriptor, record);
    GAME_CALL(800188AC);
    ctx->r16 = s32(rdram, frame + 0x10);
    ctx->r17 = s32(rdram, frame + 0x14);
    ctx->r31 = s32(rdram, frame + 0x18);
    pop_frame(ctx, 32);
}
