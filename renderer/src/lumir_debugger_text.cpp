// The debugger's printed tables: names of the console's values and the
// decoded VI registers, other modes, geometry mode, colours and blender.
#include <algorithm>
#include <cmath>

#include "lumir/lumir_debugger_text.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_render_flags.h"
#include "lumir/lumir_vi.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

namespace {

// Extracts count bits starting at bit first. Count has to stay below 32, since shifting 1u by 32
// is undefined, and first must be below 32 for the same reason. For example, bits(0x0C00, 10, 2)
// shifts down to 3 and masks with 3, giving 3.
uint32_t bits(uint32_t word, uint32_t first, uint32_t count) { return (word >> first) & ((1u << count) - 1); }

// The value goes through int for %d, so one with the top bit set prints as negative: 0xFFFFFFFF
// reads "Unknown (-1)".
std::string unknown(uint32_t value) { return formatString("Unknown (%d)", int(value)); }

// The four lines of a burst register (also the V burst register's layout).
void burstLines(DebuggerLines &out, uint32_t burst) {
    // Worked example: 0x03E52239 splits into 0x39 = 57 for bits 0-7, 0x22 = 34 for bits 8-15, 5
    // for bits 16-19 and 0x3E = 62 for bits 20-29.
    out.push_back({1, formatString("H Sync Width: %u", bits(burst, 0, 8))});
    out.push_back({1, formatString("Color Width: %u", bits(burst, 8, 8))});
    out.push_back({1, formatString("V Sync Width: %u", bits(burst, 16, 4))});
    out.push_back({1, formatString("Color Start: %u", bits(burst, 20, 10))});
}

} // namespace

// Value 1 has no case here, so it prints as "Unknown (1)" like anything above 4.
std::string colorFormatName(uint32_t fmt) {
    switch (fmt) {
    case 0:
        return "G_IM_FMT_RGBA";
    case 2:
        return "G_IM_FMT_CI";
    case 3:
        return "G_IM_FMT_IA";
    case 4:
        return "G_IM_FMT_I";
    default:
        return unknown(fmt);
    }
}

std::string pixelSizeName(uint32_t siz) {
    static const char *const names[] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"};
    // The range test comes before the lookup, so an out-of-range size never reads past the table.
    // Since unknown() yields a std::string, the table's literal is converted to one too.
    return siz < 4 ? names[siz] : unknown(siz);
}

// Mirror is bit 0 and clamp is bit 1, which is why entry 3 is the two names joined. Larger values
// keep their number in the output instead of being masked down.
std::string clampModeName(uint32_t mode) {
    static const char *const names[] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"};
    return mode < 4 ? names[mode] : unknown(mode);
}

// Masks the input rather than reporting unknown values, so 5 prints as entry 1. The result points
// at a literal with static lifetime, so callers may keep it without copying; the other const char
// * name functions here work the same way.
const char *viTypeName(uint32_t type) {
    static const char *const names[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    return names[type & 3];
}

const char *viAntiAliasingName(uint32_t mode) {
    static const char *const names[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    return names[mode & 3];
}

// Each cycle owns one two-bit selector in every nibble of the upper half of the word: cycle 0 the
// high pair, any other cycle the low pair. The four values are given in P, A, M, B order, which is
// not the P, M, A, B order used for printing. For 0x0C080000, cycle 0 yields P 0, A 3, M 0, B 2,
// and cycle 1 yields all zeros.
BlenderInputs blenderInputs(uint32_t otherModeL, uint32_t cycle) {
    const uint32_t shift = cycle == 0 ? 2 : 0;
    return BlenderInputs{bits(otherModeL, 28 + shift, 2), bits(otherModeL, 24 + shift, 2),
                         bits(otherModeL, 20 + shift, 2), bits(otherModeL, 16 + shift, 2)};
}

// Serves both the P and the M selector, which share one set of choices. A and B have different
// meanings for the same numbers and need their own tables.
const char *blenderColorInputName(uint32_t input) {
    static const char *const names[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
    return names[input & 3];
}

const char *blenderAlphaInputName(uint32_t input) {
    static const char *const names[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
    return names[input & 3];
}

// B is the weight of M. Entry 0 depends on the A input of the same cycle, so this name only makes
// sense when read beside blenderAlphaInputName's result.
const char *blenderOneMinusName(uint32_t input) {
    static const char *const names[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};
    return names[input & 3];
}

// Builds the whole table in display order; the number that opens each entry is its indent level,
// with 1 placing it under the heading above. A status of 0x324E, for instance, gives type 2
// (16_BIT), both gamma flags 1, divot 0, serrate 1, anti-aliasing mode 2 (RESAMP_ONLY) and pixel
// advance 3.
DebuggerLines viLines(const VI &vi) {
    DebuggerLines out;
    const uint32_t s = vi.status;
    out.push_back({0, "Status:"});
    out.push_back({1, std::string("Type: ") + viTypeName(bits(s, 0, 2))});
    out.push_back({0, formatString("Gamma Dither Enable: %u", bits(s, 2, 1))});
    out.push_back({0, formatString("Gamma Correction Enable: %u", bits(s, 3, 1))});
    out.push_back({0, formatString("Divot Enable: %u", bits(s, 4, 1))});
    out.push_back({0, formatString("V Bus Clock Enable: %u", bits(s, 5, 1))});
    out.push_back({0, formatString("Serrate: %u", bits(s, 6, 1))});
    out.push_back({0, formatString("Test Mode: %u", bits(s, 7, 1))});
    out.push_back({0, std::string("Anti-Aliasing Mode: ") + viAntiAliasingName(bits(s, 8, 2))});
    out.push_back({0, formatString("Reserved: %u", bits(s, 10, 1))});
    out.push_back({0, formatString("Diagnostics: %u", bits(s, 11, 1))});
    out.push_back({0, formatString("Pixel Advance: %u", bits(s, 12, 4))});
    out.push_back({0, formatString("Dither Filter: %u", bits(s, 16, 1))});
    out.push_back({0, formatString("Origin: %u / 0x%X", vi.origin, vi.origin)});
    out.push_back({0, formatString("Width: %u", vi.width)});
    out.push_back({0, formatString("Intr: %u", vi.intr)});
    out.push_back({0, formatString("V Current Line: %u", vi.currentLine)});
    out.push_back({0, "Burst:"});
    burstLines(out, vi.burst);
    out.push_back({0, formatString("V Sync: %u", vi.vSync)});
    out.push_back({0, "H Sync:"});
    out.push_back({1, formatString("H Sync: %u", bits(vi.hSync, 0, 12))});
    out.push_back({1, formatString("Leap: %u", bits(vi.hSync, 16, 5))});
    out.push_back({0, "Leap:"});
    // Leap A sits in the upper half of the register and Leap B in the lower, so the first printed
    // line takes the higher shift.
    out.push_back({1, formatString("Leap A: %u", bits(vi.leap, 16, 12))});
    out.push_back({1, formatString("Leap B: %u", bits(vi.leap, 0, 12))});
    out.push_back({0, "H Region:"});
    // Start is in the upper half and end in the lower, ten bits each: 0x006C02EC prints 108 and
    // 748. The vertical region below uses the same split.
    out.push_back({1, formatString("H Start: %u", bits(vi.hStart, 16, 10))});
    out.push_back({1, formatString("H End: %u", bits(vi.hStart, 0, 10))});
    out.push_back({0, "V Region:"});
    out.push_back({1, formatString("V Start: %u", bits(vi.vStart, 16, 10))});
    out.push_back({1, formatString("V End: %u", bits(vi.vStart, 0, 10))});
    out.push_back({0, "V Burst:"});
    burstLines(out, vi.vBurst);
    out.push_back({0, "X Transform:"});
    // Scales and offsets come from the VI's own conversions to float, so this table shows the
    // converted numbers and not raw register fields.
    out.push_back({1, formatString("X Scale: %f", vi.xScaleFloat())});
    out.push_back({1, formatString("X Offset: %f", vi.xOffsetFloat())});
    out.push_back({0, "Y Transform:"});
    out.push_back({1, formatString("Y Scale: %f", vi.yScaleFloat())});
    out.push_back({1, formatString("Y Offset: %f", vi.yOffsetFloat())});
    return out;
}

// Takes the whole mode although its own fields come from L, because the blender lines appended at
// the end also need the cycle type held in H.
DebuggerLines otherModeLowLines(const interop::OtherMode &mode) {
    // Each table has four entries to match a two-bit field, so the lookups need no range check.
    // The "UNKNOWN" filler at index 2 keeps G_AC_DITHER at index 3.
    static const char *const alphaCompare[] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    static const char *const coverage[] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    static const char *const zMode[] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    const uint32_t L = mode.L;
    DebuggerLines out;
    // For a low half of 0x2078, the lines show G_AC_NONE, CVG_DST_CLAMP, alpha coverage select 1,
    // anti-aliasing 1, Z compare 1, Z update 1 and ZMODE_OPA.
    out.push_back({0, std::string("Alpha compare: ") + alphaCompare[bits(L, 0, 2)]});
    out.push_back({0, std::string("Coverage destination: ") + coverage[bits(L, 8, 2)]});
    out.push_back({0, formatString("Coverage multiply alpha: %d", int(bits(L, 12, 1)))});
    out.push_back({0, formatString("Alpha coverage select: %d", int(bits(L, 13, 1)))});
    out.push_back({0, formatString("Color on coverage: %d", int(bits(L, 7, 1)))});
    out.push_back({0, formatString("Anti-aliasing enabled: %d", int(bits(L, 3, 1)))});
    out.push_back({0, bits(L, 2, 1) ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL"});
    out.push_back({0, formatString("Z compare: %d", int(bits(L, 4, 1)))});
    out.push_back({0, formatString("Z update: %d", int(bits(L, 5, 1)))});
    out.push_back({0, std::string("Z mode: ") + zMode[bits(L, 10, 2)]});
    out.push_back({0, formatString("Force blender: %d", int(bits(L, 14, 1)))});
    const DebuggerLines blender = blenderSummaryLines(mode);
    out.insert(out.end(), blender.begin(), blender.end());
    return out;
}

// Puts two views of the blender side by side: the raw selectors decoded from the mode words, and
// the conclusions of analyzeBlender about how it is emulated.
DebuggerLines blenderSummaryLines(const interop::OtherMode &mode) {
    // Cycle type 0 is one cycle, 1 two; copy and fill use no blender cycle.
    const uint32_t type = bits(mode.H, 20, 2);
    // This count follows from the cycle type alone, while the next one comes from the analysis.
    // They are printed separately because they can differ; copy and fill give 0 here.
    const int used = type == 0 ? 1 : (type == 1 ? 2 : 0);
    const BlenderAnalysis analysis = analyzeBlender(mode);
    const int computed = int(analysis.cyclesUsed);
    DebuggerLines out;
    out.push_back({0, formatString("Blender cycles used: %d", used)});
    out.push_back({0, formatString("Blender cycles computed: %d", computed)});
    out.push_back({0, formatString("Blender simple emulation: %d", int(analysis.simple))});
    // The approximation is printed only when simple emulation is off, as are the per-cycle flags
    // further down.
    if (!analysis.simple) out.push_back({0, formatString("Blender approximation: %d", int(analysis.approximation))});
    // Both cycles are listed whatever the two counts say, so a cycle that is not in use still
    // shows its selectors.
    for (int c = 0; c < 2; c++) {
        const BlenderInputs in = blenderInputs(mode.L, uint32_t(c));
        const char *p = blenderColorInputName(in.p), *a = blenderAlphaInputName(in.a);
        const char *m = blenderColorInputName(in.m), *b = blenderOneMinusName(in.b);
        out.push_back({0, formatString("Cycle #%d:", c)});
        out.push_back({1, formatString("P: %s", p)});
        out.push_back({1, formatString("M: %s", m)});
        out.push_back({1, formatString("A: %s", a)});
        out.push_back({1, formatString("B: %s", b)});
        std::string color = formatString("Color = (%s * %s + %s * %s)", p, a, m, b);
        // Only the last computed cycle shows the division by the sum of the weights. With two
        // computed cycles, cycle 0 prints just the sum of products and cycle 1 gets the divisor;
        // with none, the comparison is against -1 and neither gets it.
        if (c == computed - 1) color += formatString(" / (%s + %s)", a, b);
        out.push_back({1, color});
        if (!analysis.simple) {
            const BlenderCycle &cycle = analysis.cycles[c];
            out.push_back({1, formatString("Passthrough: %d", int(cycle.passthrough))});
            out.push_back({1, formatString("Numerator can overflow: %d", int(cycle.numeratorCanOverflow))});
            out.push_back({1, formatString("Uses framebuffer color: %d", int(cycle.usesFramebufferColor))});
        }
    }
    return out;
}

DebuggerLines otherModeHighLines(uint32_t H) {
    // Describes a two-bit setting: its label, its lowest bit, and a name for each of the four
    // values. A setting of another width does not fit, since the loop below reads exactly two
    // bits.
    struct Field {
        const char *label;
        uint32_t first;
        const char *names[4];
    };
    static const Field fields[] = {
        {"Cycle type:", 20, {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"}},
        {"Texture filtering:", 12, {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"}},
        {"Texture detail:", 17, {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"}},
        {"Texture LUT:", 14, {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"}},
        {"Alpha Dither:", 4, {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"}},
        {"RGB Dither:", 6, {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"}},
    };
    DebuggerLines out;
    // Lines appear in table order, not bit order. With H = 0x00102000, bits 20-21 give 1
    // (G_CYC_2CYCLE) and bits 12-13 give 2 (G_TF_BILERP), while the other table rows show their
    // first name.
    for (const Field &f : fields) out.push_back({0, std::string(f.label) + " " + f.names[bits(H, f.first, 2)]});
    // The remaining settings are single bits, so they are decoded apart from the two-bit table.
    out.push_back({0, std::string("Combiner key: ") + (bits(H, 8, 1) ? "G_CK_KEY" : "G_CK_NONE")});
    out.push_back({0, std::string("Texture LOD: ") + (bits(H, 16, 1) ? "G_TL_LOD" : "G_TL_TILE")});
    out.push_back({0, std::string("Texture perspective: ") + (bits(H, 19, 1) ? "G_TP_PERSP" : "G_TP_NONE")});
    return out;
}

// Most flags are read at fixed bits, but the cull and smooth-shading masks come from the call, so
// those two must not be replaced by constant positions. Cull flags print as the masked value
// without shifting: a mask of 0x3000 with only 0x2000 set shows 8192. Smooth shading is reduced to
// 0 or 1.
DebuggerLines geometryModeLines(const DrawCall &call) {
    const uint32_t g = call.geometryMode;
    return {
        {0, formatString("Lighting: %d", int(bits(g, 17, 1)))},
        {0, formatString("Point lighting: %d", int(bits(g, 22, 1)))},
        {0, formatString("Texture gen: %d", int(bits(g, 18, 1)))},
        {0, formatString("Texture gen linear: %d", int(bits(g, 19, 1)))},
        {0, formatString("Fog: %d", int(bits(g, 16, 1)))},
        {0, formatString("Cull flags: %u", g & call.cullBothMask)},
        {0, formatString("Shading: %u", bits(g, 2, 1))},
        {0, formatString("Shading smooth: %u", (g & call.shadingSmoothMask) != 0 ? 1u : 0u)},
    };
}

DebuggerLines callColorLines(const DrawCall &call, uint8_t colorImageSiz) {
    const auto color = [](const char *label, const float4 &c) {
        return DebuggerLine{0, formatString("%s: %f %f %f %f", label, c.x, c.y, c.z, c.w)};
    };
    // The fill register is read according to the colour image's size. Size 3 uses all 32 bits as
    // one RGBA32 colour; other sizes use only the low 16 bits as RGBA16. So 0xF801F801 at size 2
    // takes 0xF801 and prints as 1 0 0 1, opaque red.
    const float4 fill = colorImageSiz == 3 ? ColorConverter::RGBA32::toRGBAF(call.fillColor)
                                           : ColorConverter::RGBA16::toRGBAF(uint16_t(call.fillColor & 0xFFFF));
    const int32_t *k = call.convertK;
    return {
        color("Prim color", call.primColor),
        {0, formatString("Prim LOD (Frac/Min): %f %f", call.primLODFrac, call.primLODMin)},
        {0, formatString("Prim depth (Z/DZ): %f %f", call.primDepthZ, call.primDepthDeltaZ)},
        color("Env color", call.envColor),
        color("Fog color", call.fogColor),
        color("Fill color", fill),
        color("Blend color", call.blendColor),
        {0, formatString("Convert K: %d %d %d %d %d %d", k[0], k[1], k[2], k[3], k[4], k[5])},
        {0, formatString("Key center: %f %f %f", call.keyCenter.x, call.keyCenter.y, call.keyCenter.z)},
        {0, formatString("Key scale: %f %f %f", call.keyScale.x, call.keyScale.y, call.keyScale.z)},
        {0,
         formatString("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry)},
        {0, formatString("Scissor Mode: %u", uint32_t(call.scissorMode))},
    };
}

// The arguments are variadic, so their order and number must follow the format text exactly: the
// id, then twelve settings.
std::string transformGroupText(const TransformGroup &g) {
    return formatString("0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u "
                        "ASPECT %u EDIT %u)",
                        g.id, g.position, g.rotation, g.scale, g.skew, g.perspective, g.vertex, g.texcoord, g.tile,
                        g.lookAt, g.ordering, g.aspect, g.editable);
}

// Computes the two corners as translate minus ratio times scale, in quarter units, with c holding
// x, y, x, y ratios. With translate and scale both 160, ratios 1 and -1 give 0 and 1280, while 2
// and -2 widen that to -640 and 1920. The signs of ratio and scale decide which corner comes out
// smaller, so min and max put the edges in order.
FixedRect viewportRect(const interop::RSPViewport &v, const int16_t c[4]) {
    const int32_t x0 = int32_t(lroundf(4.0f * (v.translate.x - float(c[0]) * v.scale.x)));
    const int32_t y0 = int32_t(lroundf(4.0f * (v.translate.y - float(c[1]) * v.scale.y)));
    const int32_t x1 = int32_t(lroundf(4.0f * (v.translate.x - float(c[2]) * v.scale.x)));
    const int32_t y1 = int32_t(lroundf(4.0f * (v.translate.y - float(c[3]) * v.scale.y)));
    return FixedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

} // namespace Lumir
