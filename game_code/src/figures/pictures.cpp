// Figure picture records: the shared sprite and picture buffers of the
// overlays that show figures, the part images copied into each slot's four
// picture elements after a figure load, and the per-frame exchange of an
// element whose sprite changes with the slot's picture index.
#include "game_code/slot_layout.hpp"
#include "motion_access.hpp"

using namespace game_code::guest;
using game_code::motion_access::Frame;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;

GAME_DECL(8000D488); // load a sprite
GAME_DECL(8000D584); // release a sprite
GAME_DECL(8000D5FC); // build a picture's image load
GAME_DECL(8000DCA4); // release a picture
GAME_DECL(8000DD18); // allocate a texture record
GAME_DECL(8000DDB4); // release a texture record
GAME_DECL(8000DE38); // copy a draw node and attach it
GAME_DECL(8000E5C0); // drawing colour
GAME_DECL(8000E5FC); // default drawing colour
GAME_DECL(800108E8); // reallocate a load buffer
GAME_DECL(80010984); // free a load buffer
GAME_DECL(80032220); // memory copy

namespace {

constexpr uint32_t kSetUp = 0x80040888;
constexpr uint32_t kLoadBuffer = 0x8007FA68;
constexpr uint32_t kLoadBufferSize = 1900, kLoadBufferSecond = 928;
constexpr uint32_t kGroups = 2, kGroupSprites = 11, kSets = 4, kSetSprites = 3, kElements = 4;
constexpr uint32_t kSpriteSize = 16;
constexpr uint32_t kSprites = 0x8007FF90, kSpriteGroupStride = 176;
constexpr uint32_t kSetSpritesBase = 0x8007FE10, kSetGroupStride = 192, kSetStride = 48;
constexpr uint32_t kPictures = 0x8007FCD0, kPictureSlotStride = 80, kPictureSize = 20;
constexpr uint32_t kTextures = 0x8007FA90, kTextureSlotStride = 144, kTextureSize = 36;
constexpr uint32_t kPictureIndex = 0x8007FA78; // byte per slot, 0-18
constexpr uint32_t kShown = 0x8007FA80;        // byte per slot and element, 0xFF none
constexpr uint32_t kGroupFiles = 0x80040604, kSetFiles = 0x8004066C, kElementFiles = 0x80040674;
constexpr uint32_t kElementSprites = 0x800406D8, kElementGroups = 0x800406E8, kElementParts = 0x800406EC;
constexpr uint32_t kSetByFigureType = 0x8004067C;
constexpr uint32_t kPictureSizeWord = 4, kPictureImage = 0xC, kPicturePalette = 0x10;
constexpr uint32_t kPaletteBytes = 512;
constexpr uint32_t kLastIndex = 18;
constexpr uint32_t kFigureFlags = 0x248, kKeepPictures = 0x4 | 0x400;

uint32_t group_sprite(uint32_t i, uint32_t w) { return kSprites + kSpriteGroupStride * i + kSpriteSize * w; }
uint32_t set_sprite(uint32_t i, uint32_t j, uint32_t b) {
    return kSetSpritesBase + kSetGroupStride * i + kSetStride * j + kSpriteSize * b;
}
uint32_t picture(uint32_t slot, uint32_t e) { return kPictures + kPictureSlotStride * slot + kPictureSize * e; }
uint32_t texture(uint32_t slot, uint32_t e) { return kTextures + kTextureSlotStride * slot + kTextureSize * e; }

} // namespace

// a0 colour mode: sets the picture buffers up once (sprites of both kinds,
// the pictures' image loads and texture records of every slot).
GAME_FUNC(main_1050, 80017EF4, 0x264) {
    if (u32(rdram, kSetUp) != 0) return;
    put32(rdram, kSetUp, 1);
    Frame frame(rdram, ctx, 56);
    if ((U32(ctx->r4) & 0xFFFF) != 0) {
        args(ctx, 128, 128, 128, 255);
        GAME_CALL(8000E5C0);
    } else {
        GAME_CALL(8000E5FC);
    }
    args(ctx, kLoadBuffer, kLoadBufferSize, kLoadBufferSecond);
    GAME_CALL(800108E8);
    for (uint32_t i = 0; i < kGroups; ++i) {
        const uint32_t files = u32(rdram, kGroupFiles + 4 * i);
        for (uint32_t w = 0; w < kGroupSprites; ++w) {
            args(ctx, group_sprite(i, w), kLoadBuffer, u16(rdram, files + 2 * w));
            GAME_CALL(8000D488);
        }
    }
    for (uint32_t i = 0; i < kGroups; ++i) {
        const uint32_t sets = u32(rdram, kSetFiles + 4 * i);
        for (uint32_t j = 0; j < kSets; ++j) {
            const uint32_t files = u32(rdram, sets + 4 * j);
            for (uint32_t b = 0; b < kSetSprites; ++b) {
                args(ctx, set_sprite(i, j, b), kLoadBuffer, u16(rdram, files + 2 * b));
                GAME_CALL(8000D488);
            }
        }
    }
    for (uint32_t slot = 0; slot < slots::kSlots; ++slot) {
        for (uint32_t e = 0; e < kElements; ++e) {
            const uint32_t file = u16(rdram, kElementFiles + 2 * e);
            args(ctx, picture(slot, e), file + 1, file);
            GAME_CALL(8000D5FC);
        }
    }
    for (uint32_t slot = 0; slot < slots::kSlots; ++slot) {
        for (uint32_t e = 0; e < kElements; ++e) {
            args(ctx, texture(slot, e));
            GAME_CALL(8000DD18);
        }
    }
}

// Releases what the set-up made, in the set-up's order; nothing without a
// set-up.
GAME_FUNC(main_1050, 80018158, 0x198) {
    if (u32(rdram, kSetUp) == 0) return;
    put32(rdram, kSetUp, 0);
    Frame frame(rdram, ctx, 56);
    for (uint32_t i = 0; i < kGroups; ++i) {
        for (uint32_t w = 0; w < kGroupSprites; ++w) {
            args(ctx, group_sprite(i, w));
            GAME_CALL(8000D584);
        }
    }
    for (uint32_t i = 0; i < kGroups; ++i) {
        for (uint32_t j = 0; j < kSets; ++j) {
            for (uint32_t b = 0; b < kSetSprites; ++b) {
                args(ctx, set_sprite(i, j, b));
                GAME_CALL(8000D584);
            }
        }
    }
    for (uint32_t slot = 0; slot < slots::kSlots; ++slot) {
        for (uint32_t e = 0; e < kElements; ++e) {
            args(ctx, picture(slot, e));
            GAME_CALL(8000DCA4);
        }
    }
    for (uint32_t slot = 0; slot < slots::kSlots; ++slot) {
        for (uint32_t e = 0; e < kElements; ++e) {
            args(ctx, texture(slot, e));
            GAME_CALL(8000DDB4);
        }
    }
    args(ctx, kLoadBuffer);
    GAME_CALL(80010984);
}

// Once per frame: each element of a slot whose sprite for the slot's
// picture index changed is attached anew. Slots whose figure flags keep
// their pictures are skipped.
GAME_FUNC(main_1050, 800182F0, 0x278) {
    if (u32(rdram, kSetUp) == 0) return;
    Frame frame(rdram, ctx, 80);
    for (uint32_t slot = 0; slot < slots::kSlots; ++slot) {
        if ((u32(rdram, slots::kFigureRecord.at(slot) + kFigureFlags) & kKeepPictures) != 0) continue;
        const uint32_t index = u8(rdram, kPictureIndex + slot);
        for (uint32_t e = 0; e < kElements; ++e) {
            const int8_t sprite = s8(rdram, u32(rdram, kElementSprites + 4 * e) + index);
            const uint32_t shown = kShown + 4 * slot + e;
            if (sprite == s8(rdram, shown)) continue;
            put8(rdram, shown, uint8_t(sprite));
            const uint32_t group = u8(rdram, kElementGroups + e);
            uint32_t base;
            if ((e & 1) != 0) {
                base = kSprites + kSpriteGroupStride * group;
            } else {
                const uint32_t type = u16(rdram, slots::kFigureType.at(slot));
                base = kSetSpritesBase + kSetGroupStride * group + kSetStride * u8(rdram, kSetByFigureType + type);
            }
            args(ctx, texture(slot, e), slots::part_node(slot, u8(rdram, kElementParts + e)),
                 base + uint32_t(int32_t(sprite)) * kSpriteSize, picture(slot, e));
            GAME_CALL(8000DE38);
        }
    }
}

// a0 slot: after a full figure load, copies the images and palettes of the
// elements' parts into the slot's picture records; the next update attaches
// all four again.
GAME_FUNC(main_1050, 80018590, 0xDC) {
    if (u32(rdram, kSetUp) == 0) return;
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    Frame frame(rdram, ctx, 48);
    for (uint32_t e = 0; e < kElements; ++e) {
        const uint32_t entry = slots::part_entry(slot, u8(rdram, kElementParts + e));
        const uint32_t record = picture(slot, e);
        args(ctx, u32(rdram, entry + slots::kEntryImage), u32(rdram, record + kPictureImage),
             u32(rdram, record + kPictureSizeWord));
        GAME_CALL(80032220);
        args(ctx, u32(rdram, entry + slots::kEntryPalette), u32(rdram, record + kPicturePalette), kPaletteBytes);
        GAME_CALL(80032220);
        put8(rdram, kPictureIndex + slot, 0);
        put8(rdram, kShown + 4 * slot + e, 0xFF);
    }
}

// a0 slot, a1 picture index: indexes past 18 are ignored.
GAME_FUNC(main_1050, 80018568, 0x28) {
    const uint32_t index = U32(ctx->r5) & 0xFFFF;
    if (index <= kLastIndex) put8(rdram, kPictureIndex + uint32_t(slot_arg(ctx->r4)), uint8_t(index));
}
