/*
 * Turns the state of one draw call into a 32-bit flag word. analyzeBlender decodes the blender
 * part of the mode word and decides whether the blend is simple or fits one of two approximations.
 * computeRenderFlags takes that result and packs it with the tile, filter, scaling and output
 * settings. Bits 0 to 31 are all taken, so a new flag needs room made for it, and whatever reads
 * the word must agree on the layout.
 */
#include "lumir/lumir_render_flags.h"

namespace Lumir {

namespace {

constexpr uint32_t BlendFramebuffer = 1; // P and M
constexpr uint32_t BlendAZero = 3;
constexpr uint32_t BlendBOneMinusA = 0;
constexpr uint32_t BlendBZero = 3;

uint32_t cycleType(const interop::OtherMode &mode) { return (mode.H >> 20) & 3; }

// Needs the LOD bit and at least two tiles. Only the low two bits of cms and cmt count, the same
// bits that are packed into the flags.
bool tilesDiffer(const RenderFlagInputs &in) {
    const bool textureLOD = (in.call->otherMode.H & (1u << 16)) != 0;
    if (!textureLOD || in.tileCount < 2) return false;
    const interop::RDPTile &first = in.tiles[0];
    for (uint32_t i = 1; i < in.tileCount; i++) {
        const interop::RDPTile &t = in.tiles[i];
        if ((t.cms & 3) != (first.cms & 3) || (t.cmt & 3) != (first.cmt & 3) || t.fmt != first.fmt ||
            t.siz != first.siz) {
            return true;
        }
    }
    return false;
}

} // namespace

BlenderAnalysis analyzeBlender(const interop::OtherMode &mode) {
    BlenderAnalysis out;
    const uint32_t type = cycleType(mode);
    int32_t cycles = type == 0 ? 1 : (type == 1 ? 2 : 0);
    // With 0x4000 clear the last cycle is dropped, so a one-cycle mode ends at 0 and a two-cycle
    // mode at 1.
    if ((mode.L & 0x4000) == 0 && cycles > 0) cycles--;
    out.cyclesUsed = uint32_t(cycles);
    if (cycles == 0) return out;

    for (int c = 0; c < cycles; c++) {
        // The first cycle's two-bit selectors sit just above the second's: P is read at bit 30 for
        // cycle 0 and at bit 28 for cycle 1.
        const uint32_t shift = c == 0 ? 2 : 0;
        const uint32_t p = (mode.L >> (28 + shift)) & 3, a = (mode.L >> (24 + shift)) & 3;
        const uint32_t m = (mode.L >> (20 + shift)) & 3, b = (mode.L >> (16 + shift)) & 3;
        BlenderCycle &cycle = out.cycles[c];
        // A zero weight removes one input, and mixing a colour with itself by A and 1 - A gives it
        // back.
        cycle.passthrough = a == BlendAZero || b == BlendBZero || (p == m && b == BlendBOneMinusA);
        cycle.numeratorCanOverflow = !cycle.passthrough && b != BlendBOneMinusA;
        cycle.usesFramebufferColor = p == BlendFramebuffer || m == BlendFramebuffer;
    }
    const BlenderCycle &c0 = out.cycles[0], &c1 = out.cycles[1];
    if (cycles == 1) {
        out.simple = !(c0.usesFramebufferColor && c0.numeratorCanOverflow);
        return out;
    }
    // The first of two cycles may read the framebuffer only as a passthrough; the second may also
    // blend with it if the numerator cannot overflow.
    out.simple = !((c0.usesFramebufferColor && (c0.numeratorCanOverflow || !c0.passthrough)) ||
                   (c1.usesFramebufferColor && c1.numeratorCanOverflow));
    if (!out.simple) {
        const uint32_t p0 = (mode.L >> 30) & 3;
        // Here both cycles have P 0, A 0, M 1 and B 0. The second form accepts other first P
        // values and any A.
        if (p0 == 0 && (mode.L & 0x3FFF0000u) == 0x00500000u) {
            out.approximation = 1;
        } else if (p0 != BlendFramebuffer && ((mode.L >> 16) & 0xFF) == 0x50 && ((mode.L >> 28) & 3) == 0) {
            out.approximation = 2;
        }
    }
    return out;
}

uint32_t computeRenderFlags(const RenderFlagInputs &in, const BlenderAnalysis &blender) {
    const DrawCall &call = *in.call;
    uint32_t flags = 0;
    if (in.rectangleProjection) flags |= 1u << 0;
    if (!in.usesViewport || call.NoN != 0) flags |= 1u << 1;
    if (in.usesViewport && (call.geometryMode & call.cullBothMask) != 0) flags |= 1u << 2;
    if (!in.usesViewport || (call.geometryMode & call.shadingSmoothMask) != 0) flags |= 1u << 3;

    const uint32_t trueBilinear = (call.extendedFlags >> 1) & 3;
    const bool bilinearFilter = ((call.otherMode.H >> 12) & 3) == 2;
    const bool forcedTrueBilinear = trueBilinear == 2 || (trueBilinear == 1 && bilinearFilter);
    if (forcedTrueBilinear || !in.threePointFiltering) flags |= 1u << 4;
    flags |= (blender.approximation & 3) << 5;

    if (in.tileCount > 0 && in.tiles != nullptr) {
        const bool differ = tilesDiffer(in);
        const interop::RDPTile &first = in.tiles[0];
        // Without a difference the second tile's bits repeat the first's, so they are never left
        // unset.
        const interop::RDPTile &second = (in.tileCount > 1 && differ) ? in.tiles[1] : first;
        if (differ) flags |= 1u << 7;
        if (in.anyTileExceedsTMEM) flags |= 1u << 8;
        flags |= (first.cms & 3) << 9;
        flags |= (first.cmt & 3) << 11;
        flags |= (second.cms & 3) << 13;
        flags |= (second.cmt & 3) << 15;
        flags |= (first.nativeSampler & 15) << 19;
        flags |= (second.nativeSampler & 15) << 23;
    }
    if (call.colorCombiner.usesTexture(call.otherMode, 0, false)) flags |= 1u << 17;
    if (call.colorCombiner.usesTexture(call.otherMode, 1, false)) flags |= 1u << 18;

    const bool forceUpscale = (call.extendedFlags & 1) != 0;
    const bool upscale = !in.rectangleProjection || in.upscale2D == UserConfiguration::Upscale2D::All ||
                         forceUpscale ||
                         (in.upscale2D == UserConfiguration::Upscale2D::ScaledOnly && !call.identityRectScale());
    if (upscale) flags |= 1u << 27;
    const bool textureLOD = (call.otherMode.H & (1u << 16)) != 0;
    if (textureLOD && (in.enhancementScaleLOD || (call.extendedFlags & 8) != 0)) flags |= 1u << 28;
    if (in.hdr) flags |= 1u << 29;
    // Two bits suffice up to 8 samples, whose log2 is 3.
    flags |= (in.sampleCountLog2 & 3) << 30;
    return flags;
}

} // namespace Lumir
