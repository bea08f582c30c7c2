// Decoding of the colour combiner's inputs from the combine command's words.
#include "lumir/lumir_interop.h"

namespace Lumir::interop {

namespace {
uint32_t field(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1); }
} // namespace

ColorInput ColorCombiner::decodeColorInput(uint32_t input, uint32_t cycle) const {
    const bool first = cycle == 0;
    switch (input) {
    case 0: {
        const uint32_t raw = first ? field(L, 20, 4) : field(L, 5, 4);
        if (raw <= 5) return ColorInput(raw);
        return raw == 6 ? C_ONE : raw == 7 ? C_NOISE : C_ZERO;
    }
    case 1: {
        const uint32_t raw = first ? field(H, 28, 4) : field(H, 24, 4);
        if (raw <= 5) return ColorInput(raw);
        return raw == 6 ? C_KEY_CENTER : raw == 7 ? C_K4 : C_ZERO;
    }
    case 2: {
        static constexpr ColorInput high[] = {C_TEXEL0_ALPHA,   C_TEXEL1_ALPHA, C_PRIMITIVE_ALPHA, C_SHADE_ALPHA,
                                              C_ENV_ALPHA,      C_LOD_FRACTION, C_PRIM_LOD_FRAC,   C_K5};
        const uint32_t raw = first ? field(L, 15, 5) : field(L, 0, 5);
        if (raw <= 5) return ColorInput(raw);
        if (raw == 6) return C_KEY_SCALE;
        if (raw == 7) return C_COMBINED_ALPHA;
        return raw <= 15 ? high[raw - 8] : C_ZERO;
    }
    case 3: {
        const uint32_t raw = first ? field(H, 15, 3) : field(H, 6, 3);
        if (raw <= 5) return ColorInput(raw);
        return raw == 6 ? C_ONE : C_ZERO;
    }
    default:
        return C_ZERO;
    }
}

AlphaInput ColorCombiner::decodeAlphaInput(uint32_t input, uint32_t cycle) const {
    const bool first = cycle == 0;
    uint32_t raw;
    switch (input) {
    case 0: raw = first ? field(L, 12, 3) : field(H, 21, 3); break;
    case 1: raw = first ? field(H, 12, 3) : field(H, 3, 3); break;
    case 2: {
        static constexpr AlphaInput c[] = {A_LOD_FRACTION, A_TEXEL0,      A_TEXEL1,        A_PRIMITIVE,
                                           A_SHADE,        A_ENVIRONMENT, A_PRIM_LOD_FRAC, A_ZERO};
        return c[first ? field(L, 9, 3) : field(H, 18, 3)];
    }
    case 3: raw = first ? field(H, 9, 3) : field(H, 0, 3); break;
    default: return A_ZERO;
    }
    if (raw <= 5) return AlphaInput(raw);
    return raw == 6 ? A_ONE : A_ZERO;
}

} // namespace Lumir::interop
