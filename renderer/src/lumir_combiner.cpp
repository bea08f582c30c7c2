// Decoding of the colour combiner's inputs from the combine command's words,
// and the readable formulas the debugger shows.
#include "lumir/lumir_interop.h"

#include <iterator>

namespace Lumir::interop {

namespace {
// Bits count from the low end, so field(word, 20, 4) gives bits 20 to 23. The width must stay
// below 32, since shifting 1u by 32 is undefined.
uint32_t field(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1); }
} // namespace

// Inputs 0 to 3 are A, B, C and D of (A - B) * C + D, and a nonzero cycle reads the second cycle's
// bits. Raw values 0 to 5 are cast straight to ColorInput, so its first six enumerators must keep
// the order of the raw values.
ColorInput ColorCombiner::decodeColorInput(uint32_t input, uint32_t cycle) const {
    const bool first = cycle == 0;
    switch (input) {
    case 0: {
        const uint32_t raw = first ? field(L, 20, 4) : field(L, 5, 4);
        if (raw <= 5) return ColorInput(raw);
        // Four bits also hold 8 to 15, and those read as zero.
        return raw == 6 ? C_ONE : raw == 7 ? C_NOISE : C_ZERO;
    }
    case 1: {
        const uint32_t raw = first ? field(H, 28, 4) : field(H, 24, 4);
        if (raw <= 5) return ColorInput(raw);
        // For B, 6 and 7 select the key centre and K4, where A has one and noise.
        return raw == 6 ? C_KEY_CENTER : raw == 7 ? C_K4 : C_ZERO;
    }
    case 2: {
        // Entry 0 stands for raw value 8, so raw 13 reads high[5], C_LOD_FRACTION. Raw 16 to 31
        // would run past the table and become zero below.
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

// A and C move from L in the first cycle to H in the second, while B and D come from H in both.
AlphaInput ColorCombiner::decodeAlphaInput(uint32_t input, uint32_t cycle) const {
    const bool first = cycle == 0;
    uint32_t raw;
    switch (input) {
    case 0: raw = first ? field(L, 12, 3) : field(H, 21, 3); break;
    case 1: raw = first ? field(H, 12, 3) : field(H, 3, 3); break;
    case 2: {
        // C needs its own table because its raw 0 is the LOD fraction and its raw 6 the primitive
        // LOD fraction, not combined alpha and one. Eight entries cover a 3-bit field, so the
        // index needs no bounds test.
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

namespace {

// Raw selector values of A, B, C and D, for cycle 0 then cycle 1.
uint32_t rawColorSelector(const ColorCombiner &c, uint32_t input, bool first) {
    // These bit positions must match decodeColorInput, or the debugger would print a number beside
    // a name decoded from other bits.
    switch (input) {
    case 0: return first ? field(c.L, 20, 4) : field(c.L, 5, 4);
    case 1: return first ? field(c.H, 28, 4) : field(c.H, 24, 4);
    case 2: return first ? field(c.L, 15, 5) : field(c.L, 0, 5);
    default: return first ? field(c.H, 15, 3) : field(c.H, 6, 3);
    }
}

uint32_t rawAlphaSelector(const ColorCombiner &c, uint32_t input, bool first) {
    switch (input) {
    case 0: return first ? field(c.L, 12, 3) : field(c.H, 21, 3);
    case 1: return first ? field(c.H, 12, 3) : field(c.H, 3, 3);
    case 2: return first ? field(c.L, 9, 3) : field(c.H, 18, 3);
    default: return first ? field(c.H, 9, 3) : field(c.H, 0, 3);
    }
}

const char *alphaInputText(AlphaInput input) {
    static constexpr const char *names[] = {"A_COMBINED", "A_TEXEL0",       "A_TEXEL1",        "A_PRIMITIVE", "A_SHADE",
                                            "A_ENVIRONMENT", "A_LOD_FRACTION", "A_PRIM_LOD_FRAC", "A_ONE",       "A_ZERO"};
    // The table is indexed by the enum value, so both must keep the same order. A value past the
    // end gets a placeholder name.
    return input < std::size(names) ? names[input] : "A_UNKNOWN";
}

template <typename Name>
std::string formula(Name &&name, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // A result looks like (C_TEXEL0(1) - C_ZERO(8)) * C_SHADE(4) + C_ZERO(7). The raw number is
    // shown too because several raw values decode to the same input.
    return "(" + name(0) + "(" + std::to_string(a) + ") - " + name(1) + "(" + std::to_string(b) + ")) * " + name(2) +
           "(" + std::to_string(c) + ") + " + name(3) + "(" + std::to_string(d) + ")";
}

} // namespace

std::string ColorCombiner::colorInputText(ColorInput input) const {
    static constexpr const char *names[] = {
        "C_COMBINED",       "C_TEXEL0",        "C_TEXEL1",          "C_PRIMITIVE",    "C_SHADE",      "C_ENVIRONMENT",
        "C_KEY_CENTER",     "C_KEY_SCALE",     "C_COMBINED_ALPHA",  "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA",
        "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA",  "C_ENV_ALPHA",       "C_LOD_FRACTION", "C_PRIM_LOD_FRAC",
        "C_NOISE",          "C_K4",            "C_K5",              "C_ONE",          "C_ZERO"};
    return input < std::size(names) ? names[input] : "C_UNKNOWN";
}

std::string ColorCombiner::cycleColorText(unsigned char cycle) const {
    const bool first = cycle == 0;
    const uint32_t decodeCycle = first ? 0 : 1;
    return formula([&](uint32_t i) { return colorInputText(decodeColorInput(i, decodeCycle)); },
                   rawColorSelector(*this, 0, first), rawColorSelector(*this, 1, first),
                   rawColorSelector(*this, 2, first), rawColorSelector(*this, 3, first));
}

std::string ColorCombiner::cycleAlphaText(unsigned char cycle) const {
    const bool first = cycle == 0;
    const uint32_t decodeCycle = first ? 0 : 1;
    // The std::string wrap is needed because formula begins with a literal plus name(0), and two
    // char pointers cannot be added.
    return formula([&](uint32_t i) { return std::string(alphaInputText(decodeAlphaInput(i, decodeCycle))); },
                   rawAlphaSelector(*this, 0, first), rawAlphaSelector(*this, 1, first),
                   rawAlphaSelector(*this, 2, first), rawAlphaSelector(*this, 3, first));
}

} // namespace Lumir::interop
