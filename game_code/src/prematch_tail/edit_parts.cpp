// Entry edit buffers of the pre-match tail (ovl_c), second part: loading
// chosen parts of an entry into the buffers, installing a variant of any
// entry into a 788-byte record's field, and writing the buffers back into
// the entry and the save image.
//
// The install from the ROM entry files calls the entry loader with the
// return address 0x8015FA88 saved: the far name loader recognises it and
// leaves without writing names, and the install goes on there.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80032220);
GAME_DECL(80032540);
GAME_DECL(8000A858);
GAME_DECL(8000A8B4);
GAME_DECL(8000ACB4);
GAME_DECL(8000ADEC);
GAME_DECL(8000B06C);
GAME_DECL(8000B1A4);
GAME_DECL(800F6D20);
GAME_DECL(800F716C);
GAME_DECL(800FD1D8);
GAME_DECL(800FDC04);
GAME_DECL(800FE0C8);
GAME_DECL(800FE3B4);
GAME_DECL(8015FA88);

namespace {

constexpr uint32_t kVariants = 0x8011926C, kEdited = 0x80118EB4, kUnpacked = 0x80176630;
constexpr uint32_t kDerived = 0x8017905C, kColour = 0x80178FD0, kTexts = 0x80118CCC;
constexpr uint32_t kSelectedVariant = 0x80119170;
constexpr uint32_t kEntryRows = 0x800A4180, kEntryIndex = 0x8017838A;
constexpr uint32_t kVariantSize = 62, kRecordSize = 192, kBlockSize = 100;
constexpr uint32_t kBlockOffset = 173, kDerivedOffset = 12;
constexpr uint32_t kPackBlock = 0x800FE33C, kDeriveFrom = 0x800FE224, kPackDerived = 0x800FE188;
constexpr uint32_t kResume = 0x8015FA88;

// The loading frame: four variants, a record and a block; s0 and ra.
constexpr uint32_t kLoadFrame = 0x260, kLoadVariants = 16, kLoadRecord = 264, kLoadBlock = 456;
constexpr uint32_t kLoadS0 = 0x258, kLoadRa = 0x25C;
// The install frame: the converted field at +16, the variant at +80; s2 and ra.
constexpr uint32_t kInstallFrame = 0xA0, kField = 16, kVariant = 80, kInstallS2 = 0x98, kInstallRa = 0x9C;

uint32_t buffer(const uint8_t* rdram, uint32_t word) { return u32(rdram, word); }

void copy(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t n) {
    PM_CALL(80032220, from, to, n);
}

void lookup_call(uint8_t* rdram, zarnet_context* ctx, uint32_t vram, uint32_t a0, uint32_t a1) {
    args(ctx, a0, a1);
    LOOKUP_FUNC(int32_t(vram))(rdram, ctx);
}

// Same text: equal bytes up to a zero byte both have, or to the end.
bool same_text(const uint8_t* rdram, uint32_t a, uint32_t b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t x = u8(rdram, a + i);
        if (x != u8(rdram, b + i)) return false;
        if (x == 0) return true;
    }
    return true;
}

} // namespace

// Loads the parts of entry a0 named by mask a3 (bit 7: from the ROM entry
// files) for variant a1 (-1 all) into variant a2 (-1 the same).
GAME_FUNC(ovl_c, 8015F594, 0x438) {
    const uint32_t id = U32(ctx->r4);
    const int32_t first_arg = int32_t(U32(ctx->r5)), target_arg = int32_t(U32(ctx->r6));
    const uint32_t mask = U32(ctx->r7);
    const uint32_t at = push_frame(ctx, kLoadFrame);
    put32(rdram, at + kLoadS0, U32(ctx->r16));
    put32(rdram, at + kLoadRa, U32(ctx->r31));
    const uint32_t variants = at + kLoadVariants, record = at + kLoadRecord, block = at + kLoadBlock;
    PM_CALL(80032540, variants, kVariantSize);
    PM_CALL(80032540, record, kRecordSize);
    PM_CALL(80032540, block, kBlockSize);
    if (!(mask & 0x80)) {
        copy(rdram, ctx, uint32_t(PM_CALL(8000ADEC, id)), record, kRecordSize);
        for (uint32_t v = 0; v < 4; ++v) copy(rdram, ctx, uint32_t(PM_CALL(8000ACB4, id, v)), variants + kVariantSize * v, kVariantSize);
    } else {
        GAME_CALL(8000A858);
        PM_CALL(8000B1A4, id, record);
        for (uint32_t v = 0; v < 4; ++v) PM_CALL(8000B06C, id, v, variants + kVariantSize * v);
        GAME_CALL(8000A8B4);
    }
    const uint32_t edited = buffer(rdram, kEdited);
    PM_CALL(800FE3B4, block, record + kBlockOffset);
    PM_CALL(800FE3B4, buffer(rdram, kUnpacked), edited + kBlockOffset);
    const uint32_t first = first_arg < 0 ? 0 : uint32_t(first_arg);
    const uint32_t end = first_arg < 0 ? 4 : uint32_t(first_arg) + 1;
    auto target = [&](uint32_t s) { return buffer(rdram, kVariants) + kVariantSize * (target_arg < 0 ? s : uint32_t(target_arg) & 3); };
    if (mask & 1) {
        for (uint32_t s = first; s < end; ++s) {
            copy(rdram, ctx, variants + kVariantSize * s, target(s), 25);
            copy(rdram, ctx, variants + kVariantSize * s + 25, target(s) + 25, 15);
        }
        copy(rdram, ctx, record, edited, 12);
    }
    if (mask & 2) {
        for (uint32_t s = first; s < end; ++s) copy(rdram, ctx, variants + kVariantSize * s + 40, target(s) + 40, 22);
    }
    if (mask & 4) {
        const uint32_t n = (mask & 0x80) ? 3 : uint32_t(int32_t(s16(rdram, block)));
        PM_CALL(800FE0C8, record + kDerivedOffset, edited + kDerivedOffset, n);
    }
    if (mask & 8) copy(rdram, ctx, block, buffer(rdram, kUnpacked), 2 * 37);
    if (mask & 16) copy(rdram, ctx, block + 2 * 37, buffer(rdram, kUnpacked) + 2 * 37, 2 * 13);
    lookup_call(rdram, ctx, kPackBlock, buffer(rdram, kUnpacked), edited + kBlockOffset);
    lookup_call(rdram, ctx, kDeriveFrom, buffer(rdram, kDerived), edited + kDerivedOffset);
    PM_CALL(800FDC04, u32(rdram, kSelectedVariant), buffer(rdram, kColour));
    copy(rdram, ctx, buffer(rdram, kColour), uint32_t(PM_CALL(800FD1D8, 0)), kVariantSize);
    ctx->r16 = S32(u32(rdram, at + kLoadS0));
    ctx->r31 = S32(u32(rdram, at + kLoadRa));
    pop_frame(ctx, kLoadFrame);
}

// Installs variant a2 of entry a1 (bit 2: from the ROM entry files) into
// the field of 788-byte record a0.
GAME_FUNC(ovl_c, 8015FA48, 0x40) {
    const uint32_t id = U32(ctx->r5), v = U32(ctx->r6);
    const uint32_t at = push_frame(ctx, kInstallFrame);
    put32(rdram, at + kInstallS2, U32(ctx->r18));
    put32(rdram, at + kInstallRa, U32(ctx->r31));
    ctx->r18 = ctx->r4;
    if (v & 4) {
        args(ctx, id, v & 3, at + kVariant);
        ctx->r31 = S32(kResume);
        GAME_CALL(8000B06C);
        GAME_TAIL_CALL(8015FA88);
    }
    copy(rdram, ctx, uint32_t(PM_CALL(8000ACB4, id, v)), at + kVariant, kVariantSize);
    GAME_TAIL_CALL(8015FA88);
}

// The second half: the variant converted into the record's field.
GAME_FUNC(ovl_c, 8015FA88, 0x68) {
    const uint32_t at = sp(ctx);
    PM_CALL(800FDC04, at + kVariant, at + kField);
    copy(rdram, ctx, at + kField, uint32_t(PM_CALL(800FD1D8, U32(ctx->r18))), kVariantSize);
    ctx->r18 = S32(u32(rdram, at + kInstallS2));
    ctx->r31 = S32(u32(rdram, at + kInstallRa));
    pop_frame(ctx, kInstallFrame);
}

// Writes the buffers back into the current entry and the save image; v0 =
// 1 when the names differ from the stored ones.
GAME_FUNC(ovl_c, 801603C0, 0x1A0) {
    const auto f = enter(rdram, ctx, 0x20);
    const uint32_t id = u16(rdram, kEntryRows + 4 + 12 * uint32_t(int32_t(s16(rdram, kEntryIndex))));
    const uint32_t stored = uint32_t(PM_CALL(8000ACB4, id, 0));
    const uint32_t mine = buffer(rdram, kVariants);
    const int32_t changed = same_text(rdram, stored, mine, 24) && same_text(rdram, stored + 25, mine + 25, 14) ? 0 : 1;
    const uint32_t edited = buffer(rdram, kEdited);
    lookup_call(rdram, ctx, kPackDerived, buffer(rdram, kDerived), edited + kDerivedOffset);
    lookup_call(rdram, ctx, kPackBlock, buffer(rdram, kUnpacked), edited + kBlockOffset);
    for (uint32_t v = 0; v < 4; ++v) copy(rdram, ctx, mine + kVariantSize * v, uint32_t(PM_CALL(8000ACB4, id, v)), kVariantSize);
    copy(rdram, ctx, edited, uint32_t(PM_CALL(8000ADEC, id)), kRecordSize);
    PM_CALL(800F716C, id);
    PM_CALL(800F6D20, buffer(rdram, kTexts));
    leave(rdram, ctx, f);
    ctx->r2 = changed;
}
