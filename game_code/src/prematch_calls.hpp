// Calls of the pre-match scene logic that take a few arguments and use the
// result: PM_CALL(addr, a0, ...) runs func_<addr> (or the test's fake at
// the address) with a0-a3 set and gives v0 as a signed word.
#pragma once

#include <cstdio>

#include "prematch_logic.hpp"

namespace game_code::prematch::logic {

inline int32_t call_routine(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* f, uint32_t vram, uint32_t a0 = 0,
                            uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    args(ctx, a0, a1, a2, a3);
    GAME_CALL_TO_(vram, f);
    return int32_t(U32(ctx->r2));
}

} // namespace game_code::prematch::logic

#define PM_CALL(addr, ...) \
    ::game_code::prematch::logic::call_routine(rdram, ctx, func_##addr, 0x##addr##u __VA_OPT__(, ) __VA_ARGS__)
#define PM_CALL_IN(addr, section, ...)                                                                       \
    ::game_code::prematch::logic::call_routine(rdram, ctx, func_##addr##_##section, 0x##addr##u __VA_OPT__(, ) \
                                                   __VA_ARGS__)
