// Object slots: set-up of a slot with its figure, re-dress with a new figure
// descriptor, release, the scale, the per-part data loader and the small
// getters; and the marks painted into three part images of a slot with the
// restore of its head image.
#include <utility>

#include "figures/motion_access.hpp"
#include "game_code/slot_layout.hpp"

using namespace game_code::guest;
using game_code::motion_access::Frame;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;
namespace dr = game_code::slots::draw_record;

GAME_DECL(80000898); // heap allocation
GAME_DECL(80000A00); // heap free
GAME_DECL(800018D4); // node attach
GAME_DECL(80003DC4); // ROM file look-up
GAME_DECL(80003E88); // ROM file load
GAME_DECL(80009BA8); // entry record's packed figure block
GAME_DECL(80009D50); // entry record's scale value
GAME_DECL(8000C124); // node set-up with its part entry
GAME_DECL(8000C294); // palette recolour
GAME_DECL(8000C4F0); // texture with palette
GAME_DECL(8000D36C); // node detach
GAME_DECL(8000FF9C); // image pair free
GAME_DECL(800108E8); // draw record buffers
GAME_DECL(80010984); // draw record free
GAME_DECL(80011164); // body class
GAME_DECL(80011B84); // part bounds
GAME_DECL(80011CA8);
GAME_DECL(80014040);
GAME_DECL(80014088);
GAME_DECL(80014284);
GAME_DECL(80014CE0);
GAME_DECL(8001533C); // shadow chain set-up
GAME_DECL(80015490); // shadow chain release
GAME_DECL(800174B8); // part nodes
GAME_DECL(80017C68); // figure graphics
GAME_DECL(8001A858); // figure builder
GAME_DECL(8001A89C);
GAME_DECL(8001C210); // descriptor clear
GAME_DECL(8001C770); // packed field block into a descriptor
GAME_DECL(80032220); // memory copy
GAME_DECL(800344C0); // scale matrix

namespace {

constexpr uint32_t kDescriptorSize = 62, kDescriptorByte54 = 54;
constexpr uint32_t kScaleFactor = 0x8004AAF0, kScaleOffset = 0x8004AAF8;
constexpr int32_t kDefaultScale = 128;
constexpr uint32_t kMinimumPartData = 32;

uint32_t part_buffer(uint32_t slot, uint32_t k) { return slots::kPartBuffers.at(slot) + 4 * k; }
uint32_t part_size(uint32_t slot, uint32_t k) { return slots::kPartBufferSizes.at(slot) + 2 * k; }

// Every per-part data buffer of the slot back to the heap, its word and size
// cleared.
void free_part_buffers(uint8_t* rdram, zarnet_context* ctx, uint32_t slot) {
    for (uint32_t k = 0; k < slots::kPartCount; ++k) {
        const uint32_t word = part_buffer(slot, k);
        if (u32(rdram, word) == 0) continue;
        args(ctx, u32(rdram, word));
        GAME_CALL(80000A00);
        put32(rdram, word, 0);
        put16(rdram, part_size(slot, k), 0);
    }
}

// The slot's figure descriptor for an entry id: all zero for ids 0 and
// below, else unpacked from the entry record's packed block of the selector.
void descriptor_of(uint8_t* rdram, zarnet_context* ctx, uint32_t descriptor, int32_t id, int32_t selector) {
    if (id <= 0) {
        args(ctx, 0, 0, descriptor);
        GAME_CALL(8001C210);
    } else {
        args(ctx, uint32_t(id), uint32_t(selector));
        GAME_CALL(80009BA8);
        args(ctx, U32(ctx->r2), descriptor);
        GAME_CALL(8001C770);
    }
    put8(rdram, descriptor + kDescriptorByte54, 0);
}

} // namespace

// a0 slot, a1 entry id, a2 selector: sets the slot up with the figure of the
// entry (nodes, draw record, figure, graphics, shadows). The first set-up of
// the program initialises the tables of all four slots.
GAME_FUNC(main_1050, 80014730, 0x37C) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int32_t id = int16_t(U32(ctx->r5) & 0xFFFF);
    const int32_t selector = int16_t(U32(ctx->r6) & 0xFFFF);
    Frame frame(rdram, ctx, 0x70);
    const uint32_t stack = frame.at(0), descriptor = frame.at(0x18);

    if (u16(rdram, slots::kFirstSetUpFlag) != 0) {
        put16(rdram, slots::kFirstSetUpFlag, 0);
        for (uint32_t i = 0; i < slots::kSlots; ++i) {
            put16(rdram, slots::kEntryId.at(i), uint16_t(slots::kReleased));
            put16(rdram, slots::kEntryIdCopy.at(i), uint16_t(slots::kReleased));
            put8(rdram, slots::kFirstSetUpByteA.at(i), 0xFF);
            put8(rdram, slots::kHeadImageHeld.at(i), 0);
            put8(rdram, slots::kFirstSetUpByteB.at(i), 50);
            for (uint32_t k = 0; k < slots::kPartCount; ++k) {
                put32(rdram, part_buffer(i, k), 0);
                put16(rdram, part_size(i, k), 0);
            }
            put32(rdram, slots::kDrawRecord.at(i) + dr::kFirstBuffer, 0);
            put32(rdram, slots::kDrawRecord.at(i) + dr::kSecondBuffer, 0);
            put16(rdram, slots::kSelector.at(i), 0);
        }
    }
    put16(rdram, slots::kEntryId.at(slot), uint16_t(id));
    put16(rdram, slots::kEntryIdCopy.at(slot), uint16_t(id));
    for (uint32_t k = 0; k < slots::kPartCount; ++k) {
        const uint32_t node = slots::part_node(slot, k);
        put32(rdram, stack + 16, 0);
        put32(rdram, stack + 20, 0);
        args(ctx, node, slots::part_entry(slot, k), 4, 0);
        GAME_CALL(8000C124);
        args(ctx, node, 0);
        GAME_CALL(800018D4);
    }
    args(ctx, slots::kDrawRecord.at(slot), dr::kFirstEntries, dr::kSecondEntries);
    GAME_CALL(800108E8);
    put16(rdram, slots::kSelector.at(slot), uint16_t(selector));

    descriptor_of(rdram, ctx, descriptor, id, selector);
    args(ctx, uint32_t(id));
    GAME_CALL(80009D50);
    const uint32_t scale = uint32_t(int32_t(int16_t(U32(ctx->r2) & 0xFFFF)));
    args(ctx, slot, descriptor, scale);
    GAME_CALL(80014CE0);

    const uint32_t record = slots::kFigureRecord.at(slot);
    args(ctx, record);
    GAME_CALL(8001A89C);
    args(ctx, record, slot, 0);
    GAME_CALL(80017C68);
    args(ctx, record, slot, 1);
    GAME_CALL(80017C68);
    args(ctx, slots::shadow_node(slot, 0), slots::shadow_entry(slot, 0));
    GAME_CALL(8001533C);
}

// a0 slot, a1 figure descriptor (0: nothing happens), a2 scale value: builds
// the slot's figure record and part nodes anew from the descriptor.
GAME_FUNC(main_1050, 80014CE0, 0x16C) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const uint32_t descriptor = U32(ctx->r5);
    const uint32_t scale = uint32_t(int32_t(int16_t(U32(ctx->r6) & 0xFFFF)));
    if (descriptor == 0) return;
    Frame frame(rdram, ctx, 0x28);
    free_part_buffers(rdram, ctx, slot);
    put16(rdram, slots::kDrawRecord.at(slot) + dr::kFirstCounter, 0);
    put16(rdram, slots::kDrawRecord.at(slot) + dr::kSecondCounter, 0);
    const uint32_t record = slots::kFigureRecord.at(slot);
    args(ctx, descriptor, record);
    GAME_CALL(8001A858);
    args(ctx, record, slot);
    GAME_CALL(800174B8);
    args(ctx, slot);
    GAME_CALL(80011B84);
    args(ctx, slot, scale);
    GAME_CALL(80014088);
    const int8_t type = s8(rdram, descriptor);
    args(ctx, slot, uint32_t(int32_t(type)));
    GAME_CALL(80011164);
    put16(rdram, slots::kFigureType.at(slot), uint16_t(int16_t(type)));
}

// a0 slot: releases what the set-up and the re-dresses took (part data,
// part nodes, a saved head image, shadows, the draw record's buffers).
GAME_FUNC(main_1050, 80014AAC, 0x1A4) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    Frame frame(rdram, ctx, 0x28);
    put16(rdram, slots::kEntryId.at(slot), uint16_t(slots::kReleased));
    put16(rdram, slots::kEntryIdCopy.at(slot), uint16_t(slots::kReleased));
    free_part_buffers(rdram, ctx, slot);
    for (uint32_t k = 0; k < slots::kPartCount; ++k) {
        args(ctx, slots::part_node(slot, k), slots::part_entry(slot, k));
        GAME_CALL(8000D36C);
    }
    // The held byte stays 1: the pair's words are cleared by the free, so a
    // later release frees nothing for it.
    if (u8(rdram, slots::kHeadImageHeld.at(slot)) == 1) {
        args(ctx, slots::kHeadImageRecord.at(slot));
        GAME_CALL(8000FF9C);
    }
    args(ctx, slots::shadow_node(slot, 0), slots::shadow_entry(slot, 0));
    GAME_CALL(80015490);
    args(ctx, slots::kDrawRecord.at(slot));
    GAME_CALL(80010984);
}

// a0 slot: f0 = the scale factor of its scale value.
GAME_FUNC(main_1050, 80014040, 0x48) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const double value = double(s16(rdram, slots::kScale.at(slot)));
    const float scaled = float(f64(rdram, kScaleFactor) * value);
    ctx->f0.fl = float(double(scaled) + f64(rdram, kScaleOffset));
}

// a0 slot, a1 scale value (256 and above give 128): stored, the scale matrix
// rebuilt.
GAME_FUNC(main_1050, 80014088, 0x44) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    int32_t value = int16_t(U32(ctx->r5) & 0xFFFF);
    if ((value & 0xFF00) != 0) value = kDefaultScale;
    Frame frame(rdram, ctx, 0x18);
    put16(rdram, slots::kScale.at(slot), uint16_t(value));
    args(ctx, slot);
    GAME_CALL(80011CA8);
}

// a0 slot: the scale matrix from the scale value.
GAME_FUNC(main_1050, 80011CA8, 0x54) {
    const uint32_t slot = U32(ctx->r4);
    Frame frame(rdram, ctx, 0x18);
    GAME_CALL(80014040);
    const uint32_t k = ctx->f0.u32l;
    args(ctx, slots::kMotionStream.at(slot) + slots::kScaleMatrix, k, k, k);
    GAME_CALL(800344C0);
}

// a0 slot: v0 = its entry id.
GAME_FUNC(main_1050, 800140CC, 0x18) {
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, slots::kEntryId.at(uint32_t(slot_arg(ctx->r4)))))));
}

// a0 slot: v0 = its figure type.
GAME_FUNC(main_1050, 800140E4, 0x18) {
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, slots::kFigureType.at(uint32_t(slot_arg(ctx->r4)))))));
}

// a0 part entry, a1 image file, a2 data file or 0, a3 slot, sp+16 part k:
// the part's image, and its data file into the slot's per-part buffer k
// (at least 32 bytes; its size kept in halfwords).
GAME_FUNC(main_1050, 80014168, 0x10C) {
    const uint32_t entry = U32(ctx->r4), image = U32(ctx->r5);
    const int32_t data = int16_t(U32(ctx->r6) & 0xFFFF);
    const uint32_t slot = U32(ctx->r7);
    const uint32_t k = u32(rdram, sp(ctx) + 16);
    Frame frame(rdram, ctx, 0x30);
    const uint32_t file = frame.at(0x18);
    args(ctx, entry, image, U32(ctx->r6));
    GAME_CALL(8000C4F0);
    if (data == 0) return;
    args(ctx, file, uint32_t(data));
    GAME_CALL(80003DC4);
    const uint32_t word = part_buffer(slot, k);
    if (u32(rdram, word) != 0) {
        args(ctx, u32(rdram, word));
        GAME_CALL(80000A00);
        put32(rdram, word, 0);
    }
    uint32_t size = u32(rdram, file + 8);
    if (size < kMinimumPartData) size = kMinimumPartData;
    args(ctx, size);
    GAME_CALL(80000898);
    const uint32_t block = U32(ctx->r2);
    put32(rdram, word, block);
    args(ctx, file, uint32_t(data), block);
    GAME_CALL(80003E88);
    put16(rdram, part_size(slot, k), uint16_t(size >> 1));
}

GAME_FUNC(main_1050, 80014160, 0x8) {}
GAME_FUNC(main_1050, 80014728, 0x8) {}

// ---- part image marks -----------------------------------------------------

namespace {

constexpr uint32_t kHeadMask = 0x8003FFB0, kPart4Mask = 0x800400B0, kPart3Mask = 0x800401B0,
                   kPart3WideMask = 0x800402B0;
constexpr uint32_t kMarkColours = 0x8009D5E0, kOptions = 0x800A44D8, kAutomaticMarks = 0x800;
constexpr uint32_t kRecolourSwitch = 0x8003FDB0;
constexpr uint16_t kMarkColour = 0xF801;
constexpr uint32_t kHeadImageBytes = 2056;
constexpr uint32_t kHeadPart = 20;

void set_nibble(uint8_t* rdram, uint32_t at, uint8_t bits) { put8(rdram, at, uint8_t(u8(rdram, at) | bits)); }

void paint_three(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint16_t colour) {
    Frame frame(rdram, ctx, 0x20);
    const uint32_t part3_image = u32(rdram, slots::part_entry(slot, 3) + slots::kEntryImage);
    const uint32_t part3_mask = u8(rdram, part3_image) == 63 ? kPart3WideMask : kPart3Mask;
    const std::pair<uint32_t, uint32_t> marks[] = {{kHeadPart, kHeadMask}, {4, kPart4Mask}, {3, part3_mask}};
    for (const auto& [part, mask] : marks) {
        args(ctx, slots::part_entry(slot, part), mask, colour);
        GAME_CALL(80014284);
    }
}

} // namespace

// a0 part entry, a1 64-row mask, a2 colour: every pixel whose mask bit is
// clear takes the last palette entry, which becomes the colour.
GAME_FUNC(main_1050, 80014284, 0x310) {
    const uint32_t entry = U32(ctx->r4), mask = U32(ctx->r5);
    const uint16_t colour = uint16_t(U32(ctx->r6) & 0xFFFF);
    const uint32_t image = u32(rdram, entry + slots::kEntryImage);
    const uint32_t palette = u32(rdram, entry + slots::kEntryPalette);
    const uint32_t pixels = image + 8;
    auto clear = [&](uint32_t row, uint32_t i) { return ((u32(rdram, mask + 4 * row) >> (31 - i)) & 1) == 0; };
    uint32_t last;
    if (u16(rdram, image + 2) == 256) {
        last = 255;
        put16(rdram, palette + 2 * last, colour);
        for (uint32_t r = 0; r < 64; ++r) {
            for (uint32_t i = 0; i < 32; ++i) {
                if (clear(r, i)) put8(rdram, pixels + 32 * r + i, 0xFF);
            }
        }
    } else {
        last = 15;
        put16(rdram, palette + 2 * last, colour);
        const uint32_t w = u8(rdram, image), h = u8(rdram, image + 1);
        auto own = [](uint32_t i) { return uint8_t((i & 1) == 0 ? 0xF0 : 0x0F); };
        auto other = [](uint32_t i) { return uint8_t((i & 1) == 0 ? 0x0F : 0xF0); };
        if (w * h <= 2048) {
            for (uint32_t r = 0; r < 64; ++r) {
                for (uint32_t i = 0; i < 32; ++i) {
                    if (clear(r, i)) set_nibble(rdram, pixels + 16 * r + (i >> 1), own(i));
                }
            }
        } else if (w > 64) {
            // A wide image: two mask rows per image row, the other half mirrored.
            for (uint32_t l = 0; l < 32; ++l) {
                for (uint32_t o = 0; o < 2; ++o) {
                    for (uint32_t i = 0; i < 32; ++i) {
                        if (!clear(2 * l + o, i)) continue;
                        set_nibble(rdram, pixels + 64 * l + 16 * o + (i >> 1), own(i));
                        set_nibble(rdram, pixels + 64 * l + 63 - 16 * o - (i >> 1), other(i));
                    }
                }
            }
        } else {
            for (uint32_t r = 0; r < 64; ++r) {
                for (uint32_t i = 0; i < 32; ++i) {
                    if (!clear(r, i)) continue;
                    set_nibble(rdram, pixels + ((16 * r) ^ 0x1F) - (i >> 1), own(i));
                    set_nibble(rdram, pixels + 16 * (127 - r) + 15 - (i >> 1), own(i));
                }
            }
        }
    }
    if (u16(rdram, kRecolourSwitch) == 1) {
        Frame frame(rdram, ctx, 0x18);
        args(ctx, palette + 2 * last, 1);
        GAME_CALL(8000C294);
    }
}

// a0 slot: the three marks in the opaque mark colour, when the options ask
// for them.
GAME_FUNC(main_1050, 80014594, 0xC4) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    if ((u32(rdram, kOptions) & kAutomaticMarks) == 0) return;
    paint_three(rdram, ctx, slot, kMarkColour);
}

// a0 slot, a1 colour number: the three marks in that colour of the table.
GAME_FUNC(main_1050, 80014658, 0xD0) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int32_t n = slot_arg(ctx->r5);
    paint_three(rdram, ctx, slot, u16(rdram, kMarkColours + uint32_t(2 * n)));
}

// a0 slot: its head image back from the saved copy, when one is held.
GAME_FUNC(main_1050, 800140FC, 0x6C) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    if (u8(rdram, slots::kHeadImageHeld.at(slot)) == 0) return;
    Frame frame(rdram, ctx, 0x18);
    args(ctx, u32(rdram, slots::kHeadImageRecord.at(slot)),
         u32(rdram, slots::part_entry(slot, kHeadPart) + slots::kEntryImage), kHeadImageBytes);
    GAME_CALL(80032220);
}
