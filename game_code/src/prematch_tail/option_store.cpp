// Storing the option values of screens 28 and 29 (ovl_c) into the value
// block, and screen 28's point values into its preset rows. Option rows
// name the block halfword a value goes to; an index past the block's 50
// halfwords is not written.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(800FFEA0);
GAME_DECL(801653F0);
GAME_DECL(80165434);

namespace {

constexpr uint32_t kValueBlock = 0x80176630; // word
constexpr uint32_t kBlockHalfwords = 50;
constexpr uint32_t kValueArray = 0x801193E0;
constexpr uint32_t kPresets = 0x8011940A; // value array halfwords 21-35
constexpr uint32_t kPoints = 0x801181C8;  // five halfwords
constexpr uint32_t kOptionRows = 0x8016FCEC, kOptionRowSize = 10;
constexpr uint32_t kScreen28List = 0x80170040, kScreen28Objects = 0x80178874;
constexpr uint32_t kScreen29Objects = 0x801789AC;
constexpr uint32_t kEdited = 0x80118EB4, kPackedOffset = 173;
constexpr uint32_t kPackValues = 0x800FE33C;
constexpr uint16_t kEmpty = 0xFFFF, kPicker = 0x623A;
constexpr uint32_t kFrame = 0x18, kRa = 0x14;

uint32_t value_index(const uint8_t* rdram, uint16_t kind) {
    return u16(rdram, kOptionRows + kOptionRowSize * (kind & 0xFFu) + 4);
}

// Block halfword [the option row's index] = the object's value byte.
void store_option(uint8_t* rdram, uint32_t block, uint16_t kind, uint32_t o) {
    const uint32_t i = value_index(rdram, kind);
    if (i < kBlockHalfwords) put16(rdram, block + 2 * i, uint16_t(int16_t(s8(rdram, o + of::kArrival))));
}

void pack(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block, u32(rdram, kEdited) + kPackedOffset);
    LOOKUP_FUNC(int32_t(kPackValues))(rdram, ctx);
}

} // namespace

// Stores screen 28's results; a0 = the selector's code (0 the options,
// 1079-1081 a preset row); v0 = 0.
GAME_FUNC(ovl_c, 801652C4, 0x12C) {
    const uint32_t at = push_frame(ctx, kFrame);
    put32(rdram, at + kRa, U32(ctx->r31));
    const uint32_t code = U32(ctx->r4);
    if (code == 0) {
        const uint32_t block = u32(rdram, kValueBlock);
        const uint32_t list = u32(rdram, kScreen28List);
        for (uint32_t k = 0; k < 18; ++k) {
            const uint16_t kind = u16(rdram, list + 2 * k);
            if (kind != kEmpty) store_option(rdram, block, kind, u32(rdram, kScreen28Objects) + object::kSize * k);
        }
        put16(rdram, block + 0x20, u16(rdram, block + 0x1E));
        for (uint32_t i = 0; i < 14; ++i) put16(rdram, block + 0x2A + 2 * i, u16(rdram, kPresets + 2 * i));
        pack(rdram, ctx, block);
    } else if (code == 1081) {
        for (uint32_t i = 0; i < 3; ++i) put16(rdram, kPresets + 20 + 2 * i, u16(rdram, kPoints + 2 * i));
        put16(rdram, kPresets + 26, u16(rdram, kPoints + 8));
    } else {
        ctx->r2 = 1079;
        GAME_TAIL_CALL(801653F0);
    }
    GAME_TAIL_CALL(80165434);
}

// Inside the frame above: the five point values into preset row 0 (a0 =
// 1079) or 1.
GAME_FUNC(ovl_c, 801653F0, 0x44) {
    const uint32_t n = U32(ctx->r4) == U32(ctx->r2) ? 21 : 26;
    for (uint32_t i = 0; i < 5; ++i) put16(rdram, kValueArray + 2 * (n + i), u16(rdram, kPoints + 2 * i));
    GAME_TAIL_CALL(80165434);
}

// The shared return of the store: releases its frame; v0 = 0.
GAME_FUNC(ovl_c, 80165434, 0xC) {
    ctx->r31 = S32(u32(rdram, sp(ctx) + kRa));
    pop_frame(ctx, kFrame);
    ctx->r2 = 0;
}

// Stores screen 29's option values (the picker's into one of its two
// halfwords) and packs the block.
GAME_FUNC(ovl_c, 80165DDC, 0x114) {
    const Saved frame = enter(rdram, ctx, 0x28);
    const uint32_t block = u32(rdram, kValueBlock);
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t o = u32(rdram, kScreen29Objects) + object::kSize * k;
        const uint16_t kind = u16(rdram, o + of::kKind);
        if (kind == kPicker) {
            const uint16_t value = u16(rdram, o + of::kValue);
            const bool second = PM_CALL(800FFEA0, value) != 0;
            put16(rdram, block + 0x50, second ? 0 : value);
            put16(rdram, block + 0x56, second ? value : 0);
        } else {
            store_option(rdram, block, kind, o);
        }
    }
    pack(rdram, ctx, block);
    leave(rdram, ctx, frame);
}
