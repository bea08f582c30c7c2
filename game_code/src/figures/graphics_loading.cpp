// Figure graphics loading: a slot's part images, palettes, extra images and
// colour analysis from its figure record into its figure graphics group.
// The full load takes every part and runs the graphics driver and the
// picture copy; the partial load takes the head parts and the head images,
// whose routine ends in the fan edition's code and comes back through its
// epilogue.
#include "game_code/slot_layout.hpp"
#include "motion_access.hpp"

using namespace game_code::guest;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;

GAME_DECL(80003DC4); // ROM file look-up
GAME_DECL(8000C294); // palette recolour
GAME_DECL(8000C4F0); // texture with palette
GAME_DECL(8000C96C); // image pasted over an 8-bit texture
GAME_DECL(8000CE14); // image laid over a 4-bit texture
GAME_DECL(8000D158); // texture mirror
GAME_DECL(8000F7C0); // file pair into an image pair
GAME_DECL(80014168); // part image and data
GAME_DECL(80017C68);
GAME_DECL(80018590); // picture copy
GAME_DECL(8001A8A4); // slot graphics loader
GAME_DECL(8001AA0C); // slot graphics loader of one kind
GAME_DECL(8001AB84);
GAME_DECL(8001B5B4);
GAME_DECL(8001B93C); // bank palette into a palette half
GAME_DECL(8001BA40); // palette files of the colour set
GAME_DECL(8001BC88); // part recolour from an id entry
GAME_DECL(8001BFA0); // colour analysis
GAME_DECL(8001C0D4); // bank colours over an analysis
GAME_DECL(8001C160); // colour set into the colour block
GAME_DECL(80030D44); // into the fan edition's head image step
GAME_DECL_STATIC(1, 80031660);

namespace {

constexpr uint32_t kFlags = 0x248;
constexpr uint32_t kSkippedParts = 0x8003FF0C, kRecolourSwitch = 0x8003FDB0;
constexpr uint32_t kExtraFileLength = 0x80079F28;
constexpr uint32_t kHeadFlagBytes = 0x80046118 - 0x80040000; // from the fan edition's base
constexpr uint32_t kFirstHeadId = 6378;
constexpr uint32_t kColourBlocks = 0x800804F0, kColourBlockSize = 64;
constexpr uint32_t kBaseMap = 0x80046B5C, kMap1D8a = 0x80046B80, kMap1D8b = 0x80046B84, kMap1F4 = 0x80046B78,
                   kMap1FC = 0x80046B7C, kMap1DC = 0x80046B70, kMap204 = 0x80046B88, kMap20C = 0x80046B8C,
                   kMap214 = 0x80046B90, kRecolourMap = 0x80046B98, kSlotKinds = 0x80046B2C,
                   kRecolourParts = 0x80046BA0;
constexpr uint32_t kRunLength = 17;
constexpr int8_t kBankKind = 8;
constexpr uint32_t kMirrorFile = 5961;

uint32_t entry_of(uint32_t slot, uint32_t k) { return slots::part_entry(slot, k); }
uint32_t colour(const uint8_t* rdram, uint32_t slot, uint32_t part, uint32_t n) {
    return u16(rdram, u32(rdram, entry_of(slot, part) + slots::kEntryPalette) + 2 * n);
}

void stack3(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b, uint32_t c) {
    put32(rdram, sp(ctx) + 0x10, a);
    put32(rdram, sp(ctx) + 0x14, b);
    put32(rdram, sp(ctx) + 0x18, c);
}

} // namespace

// a0 slot, a1 flag: the slot's graphics from its figure record (0 full,
// else partial).
GAME_FUNC(main_1050, 80014E4C, 0x4C) {
    const uint32_t slot = U32(ctx->r4);
    const uint32_t flag = U32(ctx->r5) & 0xFFFF;
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, U32(ctx->r31));
    args(ctx, slots::kFigureRecord.at(slot), slot, flag);
    GAME_CALL(80017C68);
    ctx->r31 = S32(u32(rdram, frame + 0x10));
    pop_frame(ctx, 24);
}

// a0 figure record, a1 slot, a2 flag: the full load (0) or the partial load
// of the head parts (other).
GAME_FUNC(main_1050, 80017C68, 0x28C) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t slot = uint32_t(slot_arg(ctx->r5));
    const uint32_t flag = U32(ctx->r6) & 0xFFFF;
    const uint32_t frame = push_frame(ctx, 80);
    put32(rdram, frame + 0x4C, U32(ctx->r31));
    const uint32_t file = frame + 0x18;
    const uint32_t flags = u32(rdram, record + kFlags);
    auto load_part = [&](uint32_t k, uint32_t ids) {
        put32(rdram, frame + 0x10, k);
        args(ctx, entry_of(slot, k), u16(rdram, record + ids), u16(rdram, record + ids + 2), slot);
        GAME_CALL(80014168);
    };
    auto texture = [&](uint32_t k, uint32_t ids) {
        args(ctx, entry_of(slot, k), u16(rdram, record + ids), u16(rdram, record + ids + 2));
        GAME_CALL(8000C4F0);
    };
    if (flag == 0) {
        for (uint32_t k = 1; k <= 19; ++k) {
            if (s8(rdram, kSkippedParts + k) < 0) continue;
            load_part(k, 8 * k + 2);
            const uint32_t palette = u32(rdram, entry_of(slot, k) + slots::kEntryPalette);
            const int32_t variant = s8(rdram, record + 0x24F);
            if ((flags & 0x800) != 0) {
                for (uint32_t i = 0; i < 16; ++i) put16(rdram, palette + 2 * i, 1);
            } else if (variant > 0 && k != 1) {
                for (uint32_t i = 0; i < 32; ++i) put8(rdram, palette + i, u8(rdram, palette + 32 * uint32_t(variant) + i));
            }
        }
        for (uint32_t j = 0; j < 3; ++j) {
            if (u16(rdram, record + 0xB2 + 8 * j) != 0) load_part(22 + j, 0xB2 + 8 * j);
        }
        args(ctx, slot, record);
        GAME_CALL(8001AB84);
        args(ctx, slot);
        GAME_CALL(80018590);
    } else {
        load_part(4, 0x22);
        texture(5, 0x2A);
        const uint32_t held = slots::kHeadImageHeld.at(slot);
        if (u16(rdram, record + 0x246) != 0) {
            args(ctx, slots::kHeadImageRecord.at(slot), u16(rdram, record + 0x244), u16(rdram, record + 0x246));
            GAME_CALL(8000F7C0);
            args(ctx, file, u16(rdram, record + 0x246));
            GAME_CALL(80003DC4);
            put8(rdram, held, 1);
            put16(rdram, kExtraFileLength + 2 * slot, uint16_t(u32(rdram, file + 8)));
        } else {
            put8(rdram, held, 0);
        }
        if (u16(rdram, record + 0xA4) != 0) texture(20, 0xA2);
        if (u16(rdram, record + 0xAC) != 0) texture(21, 0xAA);
        args(ctx, slot, record);
        GAME_CALL(8001B5B4);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x4C));
    pop_frame(ctx, 80);
}

// a0 slot, a1 figure record: the graphics driver of a full load (id-entry
// runs through the slot loaders, recolours, the extra images of parts 2 and
// 3, colour analysis into the slot's colour block).
GAME_FUNC(main_1050, 8001AB84, 0xA30) {
    const uint32_t slot = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 144);
    put32(rdram, frame + 0x88, U32(ctx->r31));
    const uint32_t run = frame + 0x20, descriptor = frame + 0x68;
    const uint32_t flags = u32(rdram, record + kFlags);
    auto kind = [&](uint32_t ids, uint32_t map, uint32_t wanted) {
        args(ctx, slot, ids, map, wanted);
        GAME_CALL(8001AA0C);
    };
    auto list = [&](uint32_t ids, uint32_t map, uint32_t offset, uint32_t fifth = 0) {
        put32(rdram, frame + 0x10, fifth);
        args(ctx, slot, ids, map, offset);
        GAME_CALL(8001A8A4);
    };
    auto five_loads = [&] {
        list(record + 0x1D8, kMap1D8a, 192);
        list(record + 0x1D8, kMap1D8b, 192);
        list(record + 0x1F4, kMap1F4, 128);
        list(record + 0x1FC, kMap1FC, 128);
        list(record + 0x1DC, kMap1DC, 160);
    };
    auto copy_entry = [&](uint32_t to, uint32_t from) { put32(rdram, to, u32(rdram, from)); };

    kind(record + 0x194, kBaseMap, 8);
    if ((flags & 0x10) != 0) five_loads();
    for (uint32_t i = 0; i < kRunLength; ++i) {
        uint32_t from = record + 0xC8 + 4 * i;
        if (u16(rdram, from) == 0) from = record + 0x10C + 4 * i;
        if (i < 3 && u16(rdram, record + 0x150 + 4 * i) != 0) from = record + 0x150 + 4 * i;
        copy_entry(run + 4 * i, from);
    }
    list(run, kBaseMap, 64);
    const bool second = u16(rdram, run + 8) != 0;
    if (second && colour(rdram, slot, 3, 11) != 0) put16(rdram, record + 0x19C, 0);
    if (u16(rdram, run + 4) != 0 && colour(rdram, slot, 2, 11) != 0) put16(rdram, record + 0x198, 0);
    kind(record + 0x194, kBaseMap, 4);

    if (second) {
        const uint32_t shift = (uint32_t(u8(rdram, record + 0x24F)) * 16) & 0xFF;
        auto extra = [&](uint32_t part, uint32_t a, uint32_t b, uint32_t base, uint32_t n, bool mirrored) {
            stack3(rdram, ctx, n, mirrored ? 0 : shift, 0);
            args(ctx, entry_of(slot, part), a, mirrored ? kMirrorFile : b, base);
            GAME_CALL(8000CE14);
        };
        const uint32_t image3 = u32(rdram, entry_of(slot, 3) + slots::kEntryImage);
        if (u8(rdram, image3) == 63) {
            const bool mirrored = (flags & 0x800) != 0;
            if (colour(rdram, slot, 3, 7) == 0) extra(3, 3666, 3665, 7, 4, mirrored);
            if (colour(rdram, slot, 2, 7) == 0) extra(2, 3668, 3667, 7, 4, mirrored);
        } else {
            const bool mirrored = (flags & 0x80000) != 0;
            if (colour(rdram, slot, 3, 5) == 0)
                extra(3, u16(rdram, record + 0x1A), u16(rdram, record + 0x1C), 5, 10, mirrored);
            if (colour(rdram, slot, 2, 4) == 0)
                extra(2, u16(rdram, record + 0x12), u16(rdram, record + 0x14), 5, 10, mirrored);
        }
    }
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t s = u8(rdram, kRecolourParts + j);
        if (u16(rdram, record + 8 * s + 2) == 0) continue;
        put8(rdram, descriptor + 2, u8(rdram, record + 0x264 + 2 * j));
        put8(rdram, descriptor + 3, u8(rdram, record + 0x265 + 2 * j));
        args(ctx, slot, descriptor, s, 0);
        GAME_CALL(8001BC88);
    }
    if ((flags & 0x10) == 0) five_loads();
    list(record + 0x214, kMap214, 192, (flags & 0x8) != 0 ? 43 : 0);
    list(record + 0x204, kMap204, 160);
    list(record + 0x20C, kMap20C, 160);
    if ((flags & 0x40) != 0) {
        args(ctx, entry_of(slot, 7));
        GAME_CALL(8000D158);
        args(ctx, entry_of(slot, 14));
        GAME_CALL(8000D158);
    }
    for (uint32_t i = 0; i < kRunLength; ++i) {
        const uint32_t part = u8(rdram, kBaseMap + i);
        if (s8(rdram, kSlotKinds + part) == kBankKind) {
            copy_entry(run + 4 * i, record + 0x150 + 4 * i);
        } else {
            put16(rdram, run + 4 * i, 0);
        }
    }
    list(run, kBaseMap, 224);

    const uint32_t block = kColourBlocks + kColourBlockSize * slot;
    struct Analysis {
        uint32_t ids, map, output, result, flag, table, byte;
    };
    static constexpr Analysis kAnalyses[] = {
        {0xC8, kBaseMap, 0xC, 0x0, 0x1000, 0x80043E40, 0x255},
        {0x10C, kBaseMap, 0x10, 0x1, 0x2000, 0x80044C7C, 0x256},
        {0x150, kBaseMap, 0x3C, 0xB, 0x4000, 0x80045260, 0x257},
        {0x1DC, kMap1DC, 0x14, 0x2, 0, 0, 0},
        {0x1F4, kMap1F4, 0x18, 0x3, 0, 0, 0},
        {0x1FC, kMap1FC, 0x1C, 0x4, 0, 0, 0},
        {0x1D8, kMap1D8b, 0x24, 0x6, 0x8000, 0x8004544C, 0x258},
        {0x204, kMap204, 0x28, 0x7, 0x20000, 0x800454E4, 0x259},
        {0x20C, kMap20C, 0x2C, 0x8, 0x40000, 0x800454E4, 0x25A},
        {0x214, kMap214, 0x30, 0x9, 0x10000, 0x80045864, 0x25B},
    };
    for (const Analysis& a : kAnalyses) {
        args(ctx, slot, record + a.ids, a.map, block + a.output);
        GAME_CALL(8001BFA0);
        put8(rdram, block + a.result, uint8_t(U32(ctx->r2)));
        if (a.result == 0x4) put8(rdram, block + 0x5, 0);
        if (a.flag != 0 && (flags & a.flag) != 0) {
            args(ctx, a.table + 2 * u8(rdram, record + a.byte), block + a.output);
            GAME_CALL(8001C0D4);
        }
    }
    if ((flags & 1) != 0) {
        put8(rdram, block + 0xA, 15);
        args(ctx, slot, record);
        GAME_CALL(8001C160);
    } else {
        put8(rdram, block + 0xA, 0);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x88));
    pop_frame(ctx, 144);
}

// a0 slot, a1 figure record: the head images (colour set palettes, or the
// recolour and the layered images of parts 4, 5 and 20), then the fan
// edition's step, which leaves through this routine's epilogue with its
// 72-byte frame (s0-s4 at +0x28, s5 at +0x3C, ra at +0x40) and s2 = the
// record, s4 = the slot's graphics group.
GAME_FUNC(main_1050, 8001B5B4, 0x36C) {
    const uint32_t slot = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 72);
    const gpr* saved = &ctx->r16;
    for (uint32_t i = 0; i < 6; ++i) put32(rdram, frame + 0x28 + 4 * i, U32(saved[i]));
    put32(rdram, frame + 0x40, U32(ctx->r31));
    const uint32_t group = slots::kGraphicsGroup.at(slot);
    const uint32_t flags = u32(rdram, record + kFlags);
    ctx->r16 = S32(slot);
    ctx->r18 = S32(record);
    ctx->r20 = S32(group);

    if ((flags & 1) != 0) {
        args(ctx, slot, record);
        GAME_CALL(8001BA40);
        for (uint32_t j = 0; j < 4; ++j) {
            args(ctx, slot, u8(rdram, record + 0x251 + j), j + 2);
            GAME_CALL(8001B93C);
        }
        if (u16(rdram, kRecolourSwitch) == 1 && u8(rdram, kRecolourMap) != 0) {
            for (uint32_t m = kRecolourMap; u8(rdram, m) != 0; ++m) {
                const uint32_t palette = u32(rdram, entry_of(slot, u8(rdram, m)) + slots::kEntryPalette);
                if (palette == 0) continue;
                args(ctx, palette, 256);
                GAME_CALL(8000C294);
            }
        }
    } else {
        if ((flags & 0x200) != 0) {
            const uint32_t entry = frame + 0x20;
            put32(rdram, entry, u32(rdram, record + 0x158));
            for (uint32_t part : {5u, 4u}) {
                args(ctx, slot, entry, part, 0);
                GAME_CALL(8001BC88);
            }
        }
        auto image = [&](uint32_t entry, uint32_t ids, uint32_t base, uint32_t n, uint32_t row) {
            stack3(rdram, ctx, n, row, 0);
            args(ctx, entry, u16(rdram, record + ids), u16(rdram, record + ids + 2), base);
            GAME_CALL(8000C96C);
        };
        image(group + 0x104, 0x224, 32, 32, 0);
        image(group + 0x104, 0x238, 128, 48, 0);
        image(group + 0xD0, 0x23C, 128, 48, 0);
        image(group + 0xD0, 0x228, 32, 15, 0);
        image(group + 0x410, 0x230, 64, 32, uint32_t(int32_t(s8(rdram, record + 0x24C)) + 32));

        // Layer a's flag byte comes through the fan edition (its id 1947 has
        // its own), layer b's straight from its id.
        const uint32_t a = u16(rdram, record + 0x234), b = u16(rdram, record + 0x240);
        ctx->r19 = S32(a - kFirstHeadId);
        args(ctx, 0, a);
        GAME_CALL_STATIC(1, 80031660);
        const bool a_after = (u8(rdram, U32(ctx->r2) + kHeadFlagBytes) & 2) != 0;
        const bool b_after = (u8(rdram, 0x80046118 + (b - kFirstHeadId)) & 2) != 0;
        auto layer_a = [&] { image(group + 0x410, 0x234, 128, 48, uint32_t(int32_t(s8(rdram, record + 0x24D)))); };
        auto layer_b = [&] { image(group + 0x410, 0x240, 128, 48, uint32_t(int32_t(s8(rdram, record + 0x24E)))); };
        if (!a_after) layer_a();
        if (!b_after) layer_b();
        image(group + 0x410, 0x22C, 32, 29, 0);
        if (a_after) layer_a();
        if (b_after) layer_b();
    }
    ctx->r16 = S32(slot);
    ctx->r18 = S32(record);
    ctx->r20 = S32(group);
    GAME_TAIL_CALL(80030D44);
}
