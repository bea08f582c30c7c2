// Boot segment leaf routines: random numbers, memory copy and clear, the
// argument-spilling stubs and the controller-pak checksums.
#include "game_code/game_functions.h"

namespace {

constexpr uint32_t kRandomSeed = 0x80048670;

inline gpr addr(uint32_t a) { return zarnet_sext32(a); }

} // namespace

// Random number: seed = ((4 * seed + 2) * (4 * seed + 3)) >> 2, modulo 2^32.
GAME_FUNC(main_1050, 80032050, 0x30) {
    uint32_t x = zarnet_mem::read_u32(rdram, addr(kRandomSeed)) * 4u;
    uint32_t r = ((x + 2u) * (x + 3u)) >> 2;
    zarnet_mem::write_u32(rdram, addr(kRandomSeed), r);
    ctx->r2 = S32(r);
}

// Memory copy (a0 source, a1 destination, a2 length); overlap-safe, returns
// the destination. The guest bytes end up as a byte copy in the chosen
// direction leaves them; aligned word steps are only a faster way there.
GAME_FUNC(main_1050, 80032220, 0x320) {
    const uint32_t src = U32(ctx->r4);
    const uint32_t dst = U32(ctx->r5);
    const int32_t n = static_cast<int32_t>(U32(ctx->r6));
    ctx->r2 = ctx->r5;
    // A negative length is outside the routine's contract; on the console it
    // would run through the whole address space. Nothing is copied.
    if (n <= 0 || src == dst) {
        return;
    }
    const bool forwards = static_cast<int32_t>(dst) < static_cast<int32_t>(src) ||
                          static_cast<int32_t>(dst) >= static_cast<int32_t>(src + uint32_t(n));
    const uint32_t len = uint32_t(n);
    const bool words = ((src ^ dst) & 3) == 0;
    if (forwards) {
        uint32_t i = 0;
        if (words) {
            for (; i < len && ((src + i) & 3) != 0; ++i) {
                zarnet_mem::write_u8(rdram, addr(dst + i), zarnet_mem::read_u8(rdram, addr(src + i)));
            }
            for (; i + 4 <= len; i += 4) {
                zarnet_mem::write_u32(rdram, addr(dst + i), zarnet_mem::read_u32(rdram, addr(src + i)));
            }
        }
        for (; i < len; ++i) {
            zarnet_mem::write_u8(rdram, addr(dst + i), zarnet_mem::read_u8(rdram, addr(src + i)));
        }
    } else {
        uint32_t i = len;
        if (words) {
            for (; i > 0 && ((src + i) & 3) != 0; --i) {
                zarnet_mem::write_u8(rdram, addr(dst + i - 1), zarnet_mem::read_u8(rdram, addr(src + i - 1)));
            }
            for (; i >= 4; i -= 4) {
                zarnet_mem::write_u32(rdram, addr(dst + i - 4), zarnet_mem::read_u32(rdram, addr(src + i - 4)));
            }
        }
        for (; i > 0; --i) {
            zarnet_mem::write_u8(rdram, addr(dst + i - 1), zarnet_mem::read_u8(rdram, addr(src + i - 1)));
        }
    }
}

// Memory clear (a0 address, a1 length); nothing for a length of 0 or below.
GAME_FUNC(main_1050, 80032540, 0xA8) {
    uint32_t p = U32(ctx->r4);
    int32_t n = static_cast<int32_t>(U32(ctx->r5));
    for (; n > 0 && (p & 3) != 0; --n, ++p) {
        zarnet_mem::write_u8(rdram, addr(p), 0);
    }
    for (; n >= 4; n -= 4, p += 4) {
        zarnet_mem::write_u32(rdram, addr(p), 0);
    }
    for (; n > 0; --n, ++p) {
        zarnet_mem::write_u8(rdram, addr(p), 0);
    }
}

// Variadic stubs: spill a0-a3 into the caller's argument area and return.
static void spill_arguments(uint8_t* rdram, zarnet_context* ctx) {
    MEM_W(0, ctx->r29) = static_cast<int32_t>(ctx->r4);
    MEM_W(4, ctx->r29) = static_cast<int32_t>(ctx->r5);
    MEM_W(8, ctx->r29) = static_cast<int32_t>(ctx->r6);
    MEM_W(12, ctx->r29) = static_cast<int32_t>(ctx->r7);
}

GAME_FUNC(main_1050, 800325E8, 0x14) { spill_arguments(rdram, ctx); }

GAME_FUNC(main_1050, 800325FC, 0x14) { spill_arguments(rdram, ctx); }

// Controller-pak address checksum (5 bits) of the block address in a0.
GAME_FUNC(main_1050, 80032EE0, 0x6C) {
    const uint32_t a = U32(ctx->r4);
    uint32_t t = 0;
    for (int bit = 10; bit >= 0; --bit) {
        t <<= 1;
        if ((a >> bit) & 1) {
            if (t & 0x20) {
                t ^= 0x14;
            } else {
                t += 1;
            }
        } else if (t & 0x20) {
            t ^= 0x15;
        }
    }
    for (int i = 0; i < 5; ++i) {
        t <<= 1;
        if (t & 0x20) {
            t ^= 0x15;
        }
    }
    ctx->r2 = t & 0x1F;
}

// Controller-pak data checksum (8 bits) of the 32 bytes at a0.
GAME_FUNC(main_1050, 80032F4C, 0x364) {
    const uint32_t p = U32(ctx->r4);
    uint32_t t = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        const uint8_t byte = zarnet_mem::read_u8(rdram, addr(p + i));
        for (int bit = 7; bit >= 0; --bit) {
            t <<= 1;
            if ((byte >> bit) & 1) {
                if (t & 0x100) {
                    t ^= 0x84;
                } else {
                    t += 1;
                }
            } else if (t & 0x100) {
                t ^= 0x85;
            }
        }
    }
    for (int i = 0; i < 8; ++i) {
        t <<= 1;
        if (t & 0x100) {
            t ^= 0x85;
        }
    }
    ctx->r2 = t & 0xFF;
}
