// The colour combiner's readable formulas: every selector value of every
// input in both cycles, named as the shader setup decodes it, with the raw
// value printed beside the name.
#include <gtest/gtest.h>

#include <string>

#include "lumir/lumir_interop.h"

namespace {

using namespace Lumir::interop;

// Where (input, cycle) of a colour or alpha selector lives.
struct Field {
    bool first; // in L, the command's first word
    uint32_t shift;
    uint32_t width;
};
constexpr Field ColourFields[4][2] = {{{true, 20, 4}, {true, 5, 4}},
                                      {{false, 28, 4}, {false, 24, 4}},
                                      {{true, 15, 5}, {true, 0, 5}},
                                      {{false, 15, 3}, {false, 6, 3}}};
constexpr Field AlphaFields[4][2] = {{{true, 12, 3}, {false, 21, 3}},
                                     {{false, 12, 3}, {false, 3, 3}},
                                     {{true, 9, 3}, {false, 18, 3}},
                                     {{false, 9, 3}, {false, 0, 3}}};

ColorCombiner withSelector(Field f, uint32_t raw) {
    ColorCombiner cc;
    (f.first ? cc.L : cc.H) = raw << f.shift;
    return cc;
}

std::string formula(const std::string (&terms)[4]) {
    return "(" + terms[0] + " - " + terms[1] + ") * " + terms[2] + " + " + terms[3];
}

TEST(CombinerText, ColourInputNamesAndUnknownValues) {
    const char *names[] = {"C_COMBINED",     "C_TEXEL0",         "C_TEXEL1",       "C_PRIMITIVE",
                           "C_SHADE",        "C_ENVIRONMENT",    "C_KEY_CENTER",   "C_KEY_SCALE",
                           "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA",
                           "C_SHADE_ALPHA",  "C_ENV_ALPHA",      "C_LOD_FRACTION", "C_PRIM_LOD_FRAC",
                           "C_NOISE",        "C_K4",             "C_K5",           "C_ONE",
                           "C_ZERO"};
    const ColorCombiner cc;
    for (uint32_t value = 0; value < std::size(names); value++) {
        EXPECT_EQ(cc.colorInputText(ColorInput(value)), names[value]) << value;
    }
    EXPECT_EQ(cc.colorInputText(ColorInput(21)), "C_UNKNOWN");
    EXPECT_EQ(cc.colorInputText(ColorInput(0xFFFFFFFFu)), "C_UNKNOWN");
}

// Each selector set alone: its term carries the decoder's name and the raw
// value, the other three read the zero selectors' names.
TEST(CombinerText, EverySelectorAgreesWithTheDecoder) {
    const std::string zeroColour[4] = {"C_COMBINED(0)", "C_COMBINED(0)", "C_COMBINED(0)", "C_COMBINED(0)"};
    const std::string zeroAlpha[4] = {"A_COMBINED(0)", "A_COMBINED(0)", "A_LOD_FRACTION(0)", "A_COMBINED(0)"};
    // Alpha names by decoded value, independent of the text code.
    const char *alphaNames[] = {"A_COMBINED", "A_TEXEL0",       "A_TEXEL1",        "A_PRIMITIVE", "A_SHADE",
                                "A_ENVIRONMENT", "A_LOD_FRACTION", "A_PRIM_LOD_FRAC", "A_ONE",       "A_ZERO"};
    for (uint32_t input = 0; input < 4; input++) {
        for (uint32_t cycle = 0; cycle < 2; cycle++) {
            const Field cf = ColourFields[input][cycle];
            for (uint32_t raw = 0; raw < (1u << cf.width); raw++) {
                const ColorCombiner cc = withSelector(cf, raw);
                std::string terms[4] = {zeroColour[0], zeroColour[1], zeroColour[2], zeroColour[3]};
                terms[input] = cc.colorInputText(cc.decodeColorInput(input, cycle)) + "(" + std::to_string(raw) + ")";
                EXPECT_EQ(cc.cycleColorText(cycle), formula(terms))
                    << "colour input " << input << " cycle " << cycle << " raw " << raw;
                // The other cycle does not see this field.
                EXPECT_EQ(cc.cycleColorText(1 - cycle), formula(zeroColour));
            }
            const Field af = AlphaFields[input][cycle];
            for (uint32_t raw = 0; raw < 8; raw++) {
                const ColorCombiner cc = withSelector(af, raw);
                std::string terms[4] = {zeroAlpha[0], zeroAlpha[1], zeroAlpha[2], zeroAlpha[3]};
                terms[input] =
                    std::string(alphaNames[cc.decodeAlphaInput(input, cycle)]) + "(" + std::to_string(raw) + ")";
                EXPECT_EQ(cc.cycleAlphaText(cycle), formula(terms))
                    << "alpha input " << input << " cycle " << cycle << " raw " << raw;
                EXPECT_EQ(cc.cycleAlphaText(1 - cycle), formula(zeroAlpha));
            }
        }
    }
}

TEST(CombinerText, WholeFormulas) {
    struct Case {
        const char *what;
        ColorCombiner cc;
        unsigned char cycle;
        std::string colour;
        std::string alpha;
    };
    // Cycle 0: TEXEL0, ZERO (15), SHADE, ZERO (7); alpha TEXEL0, ZERO, SHADE, ZERO.
    ColorCombiner modulate;
    modulate.L = (1u << 20) | (4u << 15) | (1u << 12) | (4u << 9);
    modulate.H = (15u << 28) | (7u << 15) | (7u << 12) | (7u << 9);
    // Cycle 1: colour C selector 31 maps to ZERO but prints its raw value;
    // alpha A, B, C, D of cycle 1 all live in the second word.
    ColorCombiner second;
    second.L = 31u;
    second.H = (6u << 21) | (1u << 3) | (6u << 18) | (7u << 0);
    const Case cases[] = {
        {"zero words, cycle 0", {}, 0, "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {"zero words, cycle 1", {}, 1, "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {"modulate", modulate, 0, "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)",
         "(A_TEXEL0(1) - A_ZERO(7)) * A_SHADE(4) + A_ZERO(7)"},
        {"cycle argument 2 is the second cycle", second, 2,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_ZERO(31) + C_COMBINED(0)",
         "(A_ONE(6) - A_TEXEL0(1)) * A_PRIM_LOD_FRAC(6) + A_ZERO(7)"},
        {"cycle argument 255 is the second cycle", second, 255,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_ZERO(31) + C_COMBINED(0)",
         "(A_ONE(6) - A_TEXEL0(1)) * A_PRIM_LOD_FRAC(6) + A_ZERO(7)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.cc.cycleColorText(c.cycle), c.colour) << c.what;
        EXPECT_EQ(c.cc.cycleAlphaText(c.cycle), c.alpha) << c.what;
    }
}

} // namespace
