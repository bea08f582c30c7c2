// Pre-match scene logic (ovl_c): the display blocks of the four elimination
// records after a match (their counters as halfwords with three point
// values per slot) and the result rows the tail packs them into.
#include "prematch_calls.hpp"

using namespace game_code::prematch::logic;

GAME_DECL(8011DC50);

namespace {

constexpr uint32_t kEliminations = 0x8009FCE0, kEliminationSize = 28;
constexpr uint32_t kBlocks = 0x80176328, kBlockSize = 50;
constexpr uint32_t kResultRows = 0x80179068, kResultRowSize = 44;

// Block halfword h of slot k takes byte `from` of elimination record k.
struct Copy {
    uint32_t h, from, count;
};
constexpr Copy kCopies[] = {{0, 0x04, 8}, {8, 0x16, 2}, {10, 0x02, 2}, {12, 0x0C, 10}};

} // namespace

GAME_FUNC(ovl_c, 8014F49C, 0x2AC) {
    const Saved fr = enter(rdram, ctx, 0x20);
    for (uint32_t a = kBlocks; a < kBlocks + 4 * kBlockSize; ++a) put8(rdram, a, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t block = kBlocks + kBlockSize * k, record = kEliminations + kEliminationSize * k;
        for (const Copy& c : kCopies) {
            for (uint32_t i = 0; i < c.count; ++i) put16(rdram, block + 2 * (c.h + i), u8(rdram, record + c.from + i));
        }
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t block = kBlocks + kBlockSize * k, record = kEliminations + kEliminationSize * k;
        const auto h = [rdram, block](uint32_t i) { return uint32_t(u16(rdram, block + 2 * i)); };
        put16(rdram, block + 2 * 22, uint16_t(2000 * h(12) + 1000 * h(13) + 500 * h(14) + 100 * h(15)));
        put16(rdram, block + 2 * 23, uint16_t(100 * h(9)));
        if (PM_CALL(8011DC50, k) == 1) put16(rdram, block + 2 * 24, 3000);
        const uint32_t row = kResultRows + kResultRowSize * k;
        if (u8(rdram, record) != 0 && u8(rdram, record + 1) != 0) {
            for (uint32_t w = 0; w < 10; ++w) put32(rdram, row + 4 * w, 0x01000000);
        }
        put32(rdram, row + 4 * k, 0xFFFFFFFF);
    }
    leave(rdram, ctx, fr);
}
