// Screen 26's colour classes (ovl_c): the class byte of a category (which
// of six colour slots exist and the colour range) and the rebuild of an
// object's colour slots from the colour-index bytes and the category's
// colour table.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(8016224C);

namespace {

constexpr uint32_t kClassBytes = 0x80118F90;
constexpr uint32_t kCategories = 0x8016F6F4, kCategorySize = 10;
constexpr uint32_t kIndices = 0x80119140;
constexpr uint32_t kSlotColours = 0x8011912C, kSlotIndices = 0x80118E04;

// Class byte address by category, 0 when the category has none of its own.
uint32_t class_byte(uint32_t k) {
    switch (k) {
    case 1: return kClassBytes + 0;
    case 2: return kClassBytes + 5;
    case 3: return kClassBytes + 1;
    case 4: return kClassBytes + 11;
    case 6: return kClassBytes + 2;
    case 7: return kClassBytes + 6;
    case 8: return kClassBytes + 3;
    case 9: return kClassBytes + 4;
    case 10: return kClassBytes + 7;
    case 11: return kClassBytes + 8;
    case 12: return kClassBytes + 9;
    case 21:
    case 23:
    case 24: return kClassBytes + 10;
    default: return 0;
    }
}

uint32_t colour_table(uint32_t k) {
    switch (k) {
    case 1:
    case 25: return 0x80118F9C;
    case 2: return 0x80118FB0;
    case 3: return 0x80118FA0;
    case 4: return 0x80118FCC;
    case 6: return 0x80118FA4;
    case 7: return 0x80118FB4;
    case 8: return 0x80118FA8;
    case 9: return 0x80118FAC;
    case 10: return 0x80118FB8;
    case 11: return 0x80118FBC;
    case 12: return 0x80118FC0;
    case 21:
    case 23:
    case 24: return 0x80118FC4;
    default: return 0;
    }
}

// An RGBA 5551 colour as a 15-bit colour with red and blue swapped.
uint16_t swapped(uint16_t v) { return uint16_t(((v >> 1) & 0x3E0) | (v >> 11) | ((v & 0x3E) << 9)); }

} // namespace

// v0 = the class byte of category a0.
GAME_FUNC(ovl_c, 8016224C, 0xCC) {
    const uint32_t k = U32(ctx->r4);
    uint8_t c = 0;
    if (k == 0 || k == 13) c = 0x41;
    else if (k == 15 || k == 16 || k == 22) c = 0x81;
    else if (const uint32_t at = class_byte(k); at != 0) c = u8(rdram, at);
    ctx->r2 = c;
}

// Rebuilds object a0's class and colour slots (category = its kind's low byte).
GAME_FUNC(ovl_c, 80162318, 0x1D0) {
    const uint32_t o = U32(ctx->r4);
    const Saved frame = enter(rdram, ctx, 0x28);
    const uint32_t k = u8(rdram, o + of::kKind + 1);
    const uint32_t f = uint32_t(PM_CALL(8016224C, k));
    put16(rdram, o + of::kValue, uint16_t(f | (u16(rdram, o + of::kValue) & 0x300)));
    const uint32_t row = kCategories + kCategorySize * k;
    if (u8(rdram, row + 7) != 0) {
        const uint32_t table = k > 25 ? 0 : colour_table(k);
        const int32_t offset = s8(rdram, row + 6);
        uint32_t n = 0;
        for (uint32_t i = 0; i < 6; ++i) {
            if (!(f & (1u << i))) continue;
            const uint8_t c = u8(rdram, uint32_t(int32_t(kIndices) + offset) + i);
            put8(rdram, o + of::kHomeX + n, c);
            put8(rdram, kSlotIndices + n, c);
            put16(rdram, kSlotColours + 2 * n, table != 0 ? swapped(u16(rdram, table + 2 * i)) : 0);
            ++n;
        }
    }
    leave(rdram, ctx, frame);
}
