// The part graphics loaders (a slot map walked in step with a run of id
// entries, each part's palette and image files loaded into the slot's figure
// graphics group) and small figure routines: the descriptor clear, an empty
// routine and the head image routine's epilogue.
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

GAME_DECL(8000C4F0);  // image load
GAME_DECL(8000C96C);  // image load with a selectable palette
GAME_DECL(8000CE14);  // image load with a palette channel
GAME_DECL(8001BC88);  // part recolour
GAME_DECL(80032220);  // memory copy
GAME_DECL(80032540);  // memory clear

namespace {

constexpr uint32_t kGraphicsGroups = 0x800A0740, kGroupSize = 1300, kPartEntrySize = 52;
constexpr uint32_t kSlotKinds = 0x80046B2C;
constexpr int32_t kLargePalette = 8; // a part whose palette block holds selectable palettes
constexpr uint32_t kPaletteBlock = 36, kSelectablePalettes = 0xC0, kPaletteSize = 32, kChannelFlag = 0xE;
constexpr uint32_t kDescriptorSize = 62;

uint32_t part_entry(int32_t slot, uint32_t part) {
    return kGraphicsGroups + uint32_t(slot) * kGroupSize + kPartEntrySize * part;
}

// The loaders' 88-byte frame: ra, then s6..s0 below it.
constexpr uint32_t kLoaderFrame = 88, kSavedRa = 0x54, kSavedS0 = 0x38;

uint32_t enter_loader(zarnet_context* ctx, uint8_t* rdram) {
    const uint32_t frame = push_frame(ctx, kLoaderFrame);
    put32(rdram, frame + kSavedRa, U32(ctx->r31));
    const gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < 7; ++i) put32(rdram, frame + kSavedS0 + 4 * i, U32(s[i]));
    return frame;
}

void leave_loader(zarnet_context* ctx, uint8_t* rdram, uint32_t frame) {
    ctx->r31 = S32(u32(rdram, frame + kSavedRa));
    gpr* s = &ctx->r16;
    for (uint32_t i = 0; i < 7; ++i) s[i] = S32(u32(rdram, frame + kSavedS0 + 4 * i));
    pop_frame(ctx, kLoaderFrame);
}

void stack_args(uint8_t* rdram, uint32_t frame, uint32_t w4, uint32_t w5, uint32_t w6) {
    put32(rdram, frame + 0x10, w4);
    put32(rdram, frame + 0x14, w5);
    put32(rdram, frame + 0x18, w6);
}

} // namespace

// a0 slot, a1 id entry run, a2 slot map, a3 palette offset, sp+16 passed on
// to the selectable-palette load: loads every mapped part that has an id and
// graphics, then recolours it. Entries advance with the map even when skipped.
GAME_FUNC(main_1050, 8001A8A4, 0x168) {
    const int32_t slot = int16_t(U32(ctx->r4) & 0xFFFF);
    uint32_t entry = U32(ctx->r5), map = U32(ctx->r6);
    const uint32_t offset = U32(ctx->r7) & 0xFF;
    const int32_t b = int8_t(u32(rdram, sp(ctx) + 0x10) & 0xFF);
    const uint32_t frame = enter_loader(ctx, rdram);
    for (; u8(rdram, map) != 0; ++map, entry += 4) {
        const int32_t id = s16(rdram, entry);
        const uint32_t part = u8(rdram, map);
        const int32_t kind = s8(rdram, kSlotKinds + part);
        if (id == 0 || kind == 0) continue;
        uint32_t recolour;
        if (kind == kLargePalette) {
            stack_args(rdram, frame, 32, 0, uint32_t(b));
            args(ctx, part_entry(slot, part), uint32_t(int32_t(int16_t(id + 1))), uint32_t(id), offset);
            GAME_CALL(8000C96C);
            recolour = offset;
        } else {
            args(ctx, part_entry(slot, part), uint32_t(int32_t(int16_t(id + 1))));
            GAME_CALL(8000C4F0);
            recolour = 0;
        }
        args(ctx, uint32_t(slot), entry, part, recolour);
        GAME_CALL(8001BC88);
    }
    leave_loader(ctx, rdram, frame);
}

// a0 slot, a1 id entry run, a2 slot map, a3 wanted kind: loads the mapped
// parts of that kind, without recolouring. Kind 0 is not excluded: asking
// for it loads the parts that have no graphics as ordinary ones.
GAME_FUNC(main_1050, 8001AA0C, 0x178) {
    const int32_t slot = int32_t(U32(ctx->r4));
    uint32_t entry = U32(ctx->r5), map = U32(ctx->r6);
    const int32_t wanted = int8_t(U32(ctx->r7) & 0xFF);
    const uint32_t frame = enter_loader(ctx, rdram);
    for (; u8(rdram, map) != 0; ++map, entry += 4) {
        const int32_t id = s16(rdram, entry);
        const uint32_t part = u8(rdram, map);
        const int32_t kind = s8(rdram, kSlotKinds + part);
        if (id == 0 || kind != wanted) continue;
        const uint32_t at = part_entry(slot, part);
        const uint32_t channel0 = u8(rdram, entry + 2);
        if (kind == kLargePalette) {
            stack_args(rdram, frame, 32, 0, 0);
            args(ctx, at, uint32_t(id + 1), uint32_t(id), 0x60);
            GAME_CALL(8000C96C);
            // The entry's channel-0 palette becomes the active one.
            const uint32_t palettes = u32(rdram, at + kPaletteBlock) + kSelectablePalettes;
            args(ctx, palettes + kPaletteSize * channel0, palettes, kPaletteSize);
            GAME_CALL(80032220);
        } else {
            const uint32_t block = u32(rdram, at + kPaletteBlock);
            stack_args(rdram, frame, 4, (channel0 * 16) & 0xFF, u16(rdram, block + kChannelFlag) != 0 ? 1 : 0);
            args(ctx, at, uint32_t(id + 1), uint32_t(id), 11);
            GAME_CALL(8000CE14);
        }
    }
    leave_loader(ctx, rdram, frame);
}

GAME_FUNC(main_1050, 8001A89C, 0x8) {}

// Re-entered with the head image routine's 72-byte frame live: restores
// s0-s4 from it and returns to that routine's caller (ra and s5 are
// reloaded by the code that jumps here).
GAME_FUNC(main_1050, 8001B920, 0x1C) {
    const uint32_t frame = sp(ctx);
    ctx->r20 = s32(rdram, frame + 0x38);
    ctx->r18 = s32(rdram, frame + 0x30);
    ctx->r19 = s32(rdram, frame + 0x34);
    ctx->r16 = s32(rdram, frame + 0x28);
    ctx->r17 = s32(rdram, frame + 0x2C);
    pop_frame(ctx, 72);
}

// a2 figure descriptor: zeroes its 62 bytes.
GAME_FUNC(main_1050, 8001C210, 0x20) {
    const uint32_t descriptor = U32(ctx->r6);
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, U32(ctx->r31));
    args(ctx, descriptor, kDescriptorSize);
    GAME_CALL(80032540);
    ctx->r31 = S32(u32(rdram, frame + 0x10));
    pop_frame(ctx, 24);
}
