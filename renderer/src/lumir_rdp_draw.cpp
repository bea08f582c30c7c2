// Rasteriser draw commands: fill and texture rectangles and raw triangles
// become geometry of the state's draw call in rectangle (3) and triangle (4)
// projections of the current framebuffer pair.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lumir/lumir_rdp.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {
// Six vertices, two triangles: top-left, top-right, bottom-left,
// bottom-right, top-right, bottom-left. The rectangle projection places
// them from the draw call's rectangle.
constexpr float RectPosFloats[6 * 4] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1,
                                        1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1};
// Rectangles bring no vertex colours, but zeros are still appended so that the lists stay in step:
// four position, two texture and four colour floats per vertex.
constexpr float RectColorFloats[6 * 4] = {};

// Rectangle edges stay within this many quarter pixels of the origin, far
// outside any image, so offsets from the extended commands cannot overflow
// the edge arithmetic that follows.
constexpr int64_t EdgeLimit = int64_t(1) << 28;

int32_t limitedEdge(int64_t value) { return int32_t(std::clamp(value, -EdgeLimit, EdgeLimit)); }

// Float to int32 for texel and pixel bounds: saturating, never undefined.
int32_t saturatingInt(double value) {
    // The limits are tested before the cast, because casting a value out of range is undefined.
    // NaN passes both tests, so the callers filter out values that are not finite first.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

// The cycle type is in bits 20 and 21 of H. Copy is 2 and fill is 3, so bit 21 alone covers both,
// while the next function tells copy apart.
bool cycleTypeCopyOrFill(const interop::OtherMode &mode) { return (mode.H >> 21) & 1; }
bool cycleTypeCopy(const interop::OtherMode &mode) { return ((mode.H >> 20) & 3) == 2; }

// ((v << 7) + extent * step * 4) >> 7 in 1/32 texel.
int64_t stepped(int16_t v, int64_t extent, int16_t step) {
    // With v = 0, an extent of 10 and a step of 1024, this is 40960 >> 7 = 320, or 10 texels, so a
    // step of 1024 means one texel per unit of extent. The 64-bit product cannot overflow for
    // rectangle sizes.
    return ((int64_t(v) << 7) + extent * step * 4) >> 7;
}

template <typename T, size_t N> void append(std::vector<T> &list, const T (&values)[N]) {
    list.insert(list.end(), values, values + N);
}
} // namespace

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) { fillRect(ulx, uly, lrx, lry, rectAlign); }

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment &alignment) {
    if (trace && traceFillRects++ % 120 == 0) {
        fprintf(stderr, "[qrv][fillrect#%d] (%d,%d)-(%d,%d) fillColor=0x%08X\n", traceFillRects, ulx >> 2, uly >> 2,
                lrx >> 2, lry >> 2, fillColor());
    }
    // Equal edges are let through because copy and fill modes widen them below: ulx = lrx = 40
    // becomes the span from 40 to 43.
    if (lry < uly || lrx < ulx) {
        return;
    }
    if (cycleTypeCopyOrFill(otherMode)) {
        // Copy and fill modes cover the lower-right pixel too.
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, alignment);
}

void RDP::drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                      int16_t dsdx, int16_t dtdy, bool flip) {
    drawTexRect(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                      int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment &alignment) {
    if (trace && traceTexRects++ % 200 == 0) {
        const LoadTile &descriptor = tiles[tile & 7];
        const float4 &prim = primColor();
        fprintf(stderr,
                "[qrv][texrect#%d] (%d,%d)-(%d,%d) tilefmt=%d tilesiz=%d tlut=0x%X prim=(%.2f,%.2f,%.2f,%.2f) "
                "cc=0x%08X%08X\n",
                traceTexRects, ulx >> 2, uly >> 2, lrx >> 2, lry >> 2, descriptor.fmt, descriptor.siz,
                otherMode.H & 0xC000, prim.x, prim.y, prim.z, prim.w, combine().H, combine().L);
    }
    DrawCall &call = state->drawCall;
    // The draw call keeps its texture settings from one command to the next, so the attribute is
    // marked only when something differs. Rectangles use a single texture level.
    if (!call.textureOn || call.textureTile != tile || call.textureLevels != 1) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = 1;
        markAttribute(DrawAttribute::Texture);
    }
    if (cycleTypeCopy(otherMode)) {
        // Copy mode writes four texels per step of dsdx.
        lrx |= 3;
        lry |= 3;
        // A step of 4096 in copy mode becomes 1024, which stepped turns into one texel per pixel.
        dsdx = int16_t(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, alignment);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                   int16_t dtdy, bool flip) {
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                   int16_t dtdy, bool flip, const ExtendedAlignment &alignment) {
    if (cycleTypeCopyOrFill(otherMode)) {
        // Rounds the upper-left corner down to a whole pixel, so 42 becomes 40. The callers have
        // already set the low bits of the lower-right corner in these modes.
        ulx &= ~3;
        uly &= ~3;
    }
    // Offsets apply without the alignment's bounds.
    ulx = limitedEdge(int64_t(ulx) + alignment.leftOffset);
    // The sums are made in 64 bits and limited before they return to 32.
    uly = limitedEdge(int64_t(uly) + alignment.topOffset);
    lrx = limitedEdge(int64_t(lrx) + alignment.rightOffset);
    lry = limitedEdge(int64_t(lry) + alignment.bottomOffset);

    const FixedRect currentScissor = scissor();
    if (!currentScissor.isNull() && state->enhancementConfig().rect.fixRectLR) {
        // "Fix LR with Scissor": a lower-right edge a pixel short of (or past)
        // the scissor's is snapped to it, closing seams at the screen edge.
        if (std::abs(int64_t(lrx) - currentScissor.lrx) < 5 && ulx < currentScissor.lrx) lrx = currentScissor.lrx;
        // The tolerance is under 5 quarter pixels: with a scissor edge at 960, 956 is snapped and
        // 955 is not. Testing uly as well keeps a rectangle that starts at or beyond the scissor
        // edge from being turned inside out.
        if (std::abs(int64_t(lry) - currentScissor.lry) < 5 && uly < currentScissor.lry) lry = currentScissor.lry;
    }
    // The edges are already within EdgeLimit, so adding the origin term in 32 bits cannot
    // overflow; the second clamp brings the sum back inside the limit.
    ulx = limitedEdge(movedFromOrigin(ulx, alignment.leftOrigin));
    lrx = limitedEdge(movedFromOrigin(lrx, alignment.rightOrigin));

    const FixedRect rect(ulx, uly, lrx, lry);
    if (rect.isEmpty()) {
        return;
    }
    // This test and the one for an empty rectangle come before any work on framebuffer pairs, so a
    // dropped rectangle neither opens a pair nor causes a flush.
    if (!state->roomForTriangles(2)) {
        return;
    }

    // Every rectangle is a draw call of its own.
    checkFramebufferPair();
    state->flush();
    // The pair is fetched only now, because checkFramebufferPair may have made a new one current.
    FramebufferPair &pair = state->currentFramebufferPair();
    if (!pair.inProjection(0, Projection::Rectangle)) {
        pair.changeProjection(0, Projection::Rectangle);
    }
    growPairAreas(pair, rect);

    DrawCall &call = state->drawCall;
    // The result is kept and used after the rectangle fields are written, so the call already
    // describes this rectangle when loadDrawState runs.
    const bool changed = state->checkDrawState();
    call.minWorldMatrix = 0;
    call.maxWorldMatrix = 0;
    call.rect = rect;
    call.rectDsdx = dsdx;
    call.rectDtdy = dtdy;
    call.rectLeftOrigin = alignment.leftOrigin;
    call.rectRightOrigin = alignment.rightOrigin;
    call.rectAspect = rectAspect;
    if (changed) {
        state->loadDrawState();
    }

    // Texture coordinates in texels.
    const int64_t width = rect.width(true, true);
    const int64_t height = rect.height(true, true);
    // When flipped, S runs down the rectangle and T across it, so each takes the other's extent.
    const int64_t extentS = flip ? height : width;
    const int64_t extentT = flip ? width : height;
    // A top edge that falls inside a pixel moves T by one row's step, whatever the fraction: dtdy
    // = 1024 gives 32 / 32 = 1 texel.
    const float tOffset = (uly & 3) != 0 ? float(dtdy >> 5) / 32.0f : 0.0f;
    const float S0 = float(s) / 32.0f;
    const float T0 = float(t) / 32.0f + tOffset;
    const float S1 = float(stepped(s, extentS, dsdx)) / 32.0f;
    const float T1 = float(stepped(t, extentT, dtdy)) / 32.0f + tOffset;
    // Going right changes S in the normal case and T in the flipped one. The other two corners are
    // the same either way.
    const float2 topRight = flip ? float2{S0, T1} : float2{S1, T0};
    const float2 bottomLeft = flip ? float2{S1, T0} : float2{S0, T1};
    const float texcoords[6 * 2] = {S0, T0, topRight.x, topRight.y, bottomLeft.x, bottomLeft.y,
                                    S1, T1, topRight.x, topRight.y, bottomLeft.x, bottomLeft.y};

    DrawData &data = state->currentWorkload().drawData;
    append(data.triPosFloats, RectPosFloats);
    append(data.triTcFloats, texcoords);
    append(data.triColorFloats, RectColorFloats);
    call.triangleCount += 2;

    // Texel bounds of the call's tiles: only what the scissor lets through.
    if (currentScissor.isNull() || currentScissor.fullyInside(rect)) {
        // Two opposite corners are enough, because S and T each vary along one axis and the bounds
        // are kept separately for each.
        updateCallTexcoords(S0, T0);
        updateCallTexcoords(S1, T1);
        return;
    }
    const FixedRect clipped = currentScissor.intersection(rect);
    if (clipped.isNull()) {
        return;
    }
    // Distances are measured from the unclipped rectangle's corner, where s and t apply. A clip
    // that starts 4 pixels in thus begins 4 texels later at a step of 1024.
    const int64_t dl = clipped.left(true) - rect.left(true);
    const int64_t dt = clipped.top(true) - rect.top(true);
    const int64_t dr = clipped.right(true) - rect.left(true);
    const int64_t db = clipped.bottom(true) - rect.top(true);
    // The flip swaps the axes here just as it does for the vertices, so the bounds match what is
    // drawn.
    const int64_t s0 = flip ? dt : dl, s1 = flip ? db : dr;
    const int64_t t0 = flip ? dl : dt, t1 = flip ? dr : db;
    updateCallTexcoords(float(stepped(s, s0, dsdx)) / 32.0f, float(stepped(t, t0, dtdy)) / 32.0f + tOffset);
    updateCallTexcoords(float(stepped(s, s1, dsdx)) / 32.0f, float(stepped(t, t1, dtdy)) / 32.0f + tOffset);
}

void RDP::growPairAreas(FramebufferPair &pair, const FixedRect &drawn) {
    const FixedRect &currentScissor = scissor();
    if (currentScissor.isNull()) {
        return;
    }
    // drawRect grows by the whole scissor, while the colour and depth areas below grow only by the
    // part that was drawn. checkImageOverlap relies on those tighter areas.
    pair.drawRect.merge(currentScissor);
    const FixedRect clipped = currentScissor.intersection(drawn);
    if (clipped.isNull()) {
        return;
    }
    pair.drawColorRect.merge(clipped);
    if (otherMode.L & 0x20) { // depth update
        pair.drawDepthRect.merge(clipped);
    }
}

// Expects count * 3 vertices, with four position, two texture and four colour floats for each.
// Unlike rectangles, triangles flush here only when the projection changes, so successive commands
// can add to one draw call.
void RDP::drawTris(uint32_t count, const float *positions, const float *texcoords, const float *colors, uint8_t tile,
                   uint8_t levels) {
    if (!state->roomForTriangles(count)) {
        return;
    }
    DrawCall &call = state->drawCall;
    // The argument counts levels beyond the first, so 0 is stored as 1.
    if (!call.textureOn || call.textureTile != tile || call.textureLevels != uint8_t(levels + 1)) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = uint8_t(levels + 1);
        markAttribute(DrawAttribute::Texture);
    }
    checkFramebufferPair();
    FramebufferPair *pair = &state->currentFramebufferPair();
    if (!pair->inProjection(0, Projection::Triangle)) {
        // The flush comes before the projection change, so that waiting draws stay with the
        // projection they were made for. The pair is fetched again afterwards.
        state->flush();
        pair = &state->currentFramebufferPair();
        pair->changeProjection(0, Projection::Triangle);
    }
    const bool changed = state->checkDrawState();
    call.minWorldMatrix = 0;
    call.maxWorldMatrix = 0;
    if (changed) {
        state->loadDrawState();
    }

    // Widening count before the multiplication keeps the product from wrapping in 32 bits.
    const size_t vertices = size_t(count) * 3;
    DrawData &data = state->currentWorkload().drawData;
    data.triPosFloats.insert(data.triPosFloats.end(), positions, positions + 4 * vertices);
    data.triTcFloats.insert(data.triTcFloats.end(), texcoords, texcoords + 2 * vertices);
    data.triColorFloats.insert(data.triColorFloats.end(), colors, colors + 4 * vertices);
    call.triangleCount += count;

    growPairAreasByPoints(*pair, positions, vertices, 4);
}

void RDP::growPairAreasByPoints(FramebufferPair &pair, const float *xy, size_t count, size_t stride) {
    if (scissor().isNull()) {
        return;
    }
    FixedRect bounds;
    for (size_t v = 0; v < count; v++) {
        const double x = xy[stride * v], y = xy[stride * v + 1];
        // A vertex that is not finite is skipped by itself; the others still widen the area.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        // Positions are in pixels and bounds in quarter pixels. The upper-left truncates and the
        // lower-right rounds up to a whole pixel: x = 10.3 gives 41 on the left and 44 on the
        // right.
        bounds.ulx = std::min(bounds.ulx, saturatingInt(4.0 * x));
        bounds.uly = std::min(bounds.uly, saturatingInt(4.0 * y));
        bounds.lrx = std::max(bounds.lrx, saturatingInt(4.0 * std::ceil(x)));
        bounds.lry = std::max(bounds.lry, saturatingInt(4.0 * std::ceil(y)));
    }
    growPairAreas(pair, bounds);
}

void RDP::updateCallTexcoords(float s, float t) {
    const DrawCall &call = state->drawCall;
    // This local list belongs to the workload and hides the RDP's own tiles member.
    std::vector<DrawCallTile> &tiles = state->currentWorkload().drawData.callTiles;
    // A call without tiles, or whose tile range does not lie fully in the list, has no bounds to
    // widen. The sum is made in size_t before it is compared.
    if (call.tileCount == 0 || size_t(call.tileIndex) + call.tileCount > tiles.size()) {
        return;
    }
    if (!std::isfinite(s) || !std::isfinite(t)) {
        return;
    }
    // Low bounds drop the fraction and high bounds round up, so s = 3.25 widens the range to
    // include 3 and 4. The bounds only ever grow, and the call's tiles receive the same values.
    const int32_t lowS = saturatingInt(std::trunc(s)), lowT = saturatingInt(std::trunc(t));
    const int32_t highS = saturatingInt(std::ceil(s)), highT = saturatingInt(std::ceil(t));
    for (uint32_t i = call.tileIndex; i < call.tileIndex + call.tileCount; i++) {
        DrawCallTile &callTile = tiles[i];
        callTile.minTexcoord[0] = std::min(callTile.minTexcoord[0], lowS);
        callTile.minTexcoord[1] = std::min(callTile.minTexcoord[1], lowT);
        callTile.maxTexcoord[0] = std::max(callTile.maxTexcoord[0], highS);
        callTile.maxTexcoord[1] = std::max(callTile.maxTexcoord[1], highT);
    }
}

} // namespace Lumir
