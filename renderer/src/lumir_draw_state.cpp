// Draw-call assembly: flushing a finished call into the current framebuffer
// pair, loading changed RSP and RDP state into the next call, and the call's
// texture tiles.
#include <algorithm>
#include <cstring>

#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace interop {

namespace {
// Selector codes of one combiner cycle, unpacked from the L and H words. Codes 1 and 2 name the
// two texels in each field once c has gone through mapColorC.
struct CombinerInputs {
    uint32_t a, b, c, d;         // colour
    uint32_t aa, ab, ac, ad;     // alpha
};

// Colour input c has its own numbering; this brings it to the shared one,
// where texel 0 and texel 1 alpha are 9 and 10.
uint32_t mapColorC(uint32_t code) {
    // Codes 0 to 5 pass unchanged and 6 to 15 go through the table: 8 becomes mapped[2] = 9, texel
    // 0 alpha. Higher codes share 20, which matches no texel.
    static constexpr uint8_t mapped[10] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 18};
    if (code <= 5) return code;
    if (code <= 15) return mapped[code - 6];
    return 20;
}

// Whether a cycle reads `texel` (1: texel 0, 2: texel 1), in colour or alpha.
bool cycleReads(const CombinerInputs &in, uint32_t texel) {
    const uint32_t c = mapColorC(in.c);
    const uint32_t alphaForm = texel == 1 ? 9 : 10;
    return in.a == texel || in.b == texel || c == texel || c == alphaForm || in.d == texel || in.aa == texel ||
           in.ab == texel || in.ac == texel || in.ad == texel;
}
} // namespace

// Here `cycle` picks the texture asked about: 0 for the first, 1 for the second. loadTiles asks
// for 1 before 0 to settle on two, one or no tiles.
bool ColorCombiner::usesTexture(const OtherMode &otherMode, uint32_t cycle, bool forceCycleWalk) const {
    const uint32_t cycleType = (otherMode.H >> 20) & 3;
    if (cycleType == 2) return cycle == 0; // copy
    if (cycleType == 3) return false;      // fill
    const CombinerInputs first{(L >> 20) & 15, (H >> 28) & 15, (L >> 15) & 31, (H >> 15) & 7,
                               (L >> 12) & 7,  (H >> 12) & 7,  (L >> 9) & 7,   (H >> 9) & 7};
    // One-cycle mode reads this second set of selectors and ignores the first.
    const CombinerInputs second{(L >> 5) & 15,  (H >> 24) & 15, L & 31,        (H >> 6) & 7,
                                (H >> 21) & 7,  (H >> 3) & 7,   (H >> 18) & 7, H & 7};
    const uint32_t wanted = cycle == 0 ? 1 : 2;
    const uint32_t other = cycle == 0 ? 2 : 1;
    if (cycleType == 0) {
        if (!forceCycleWalk) {
            // Without the walk, a one-cycle call reading either texel counts as using the first
            // texture and never the second, so loadTiles gives it a single tile.
            return cycle == 0 && (cycleReads(second, 1) || cycleReads(second, 2));
        }
        return cycleReads(second, wanted);
    }
    // Two cycles: the second cycle sees the textures exchanged.
    return cycleReads(first, wanted) || cycleReads(second, other);
}

} // namespace interop

// Starts a fresh call but carries over the fields copied below; extendedFlags loses its low eight
// bits. Marking All as changed makes the next loadDrawState reload everything it handles.
void State::resetDrawCall() {
    const DrawCall kept = drawCall;
    drawCall = DrawCall{};
    drawCall.callIndex = kept.callIndex;
    drawCall.keyCenter = kept.keyCenter;
    drawCall.keyScale = kept.keyScale;
    std::memcpy(drawCall.convertK, kept.convertK, sizeof(drawCall.convertK));
    drawCall.vertexTestZIndex = kept.vertexTestZIndex;
    drawCall.extendedFlags = kept.extendedFlags & ~0xFFu;
    drawCall.extraParams = kept.extraParams;
    drawStatus = DrawStatus(DrawStatus::All);
}

// Flushes the pending triangles while drawCall still holds the state they were issued under. It
// must therefore run before loadDrawState overwrites that state; true tells the caller that
// something changed.
bool State::checkDrawState() {
    if (!drawStatus.isChanged()) {
        return false;
    }
    flush();
    return true;
}

void State::flush() {
    DrawCall &call = drawCall;
    // An empty call returns before the resets below, so load operations already counted into it
    // stay with it until triangles arrive.
    if (call.triangleCount == 0) {
        return;
    }
    Workload &w = *workload;
    FramebufferPair &pair = currentFramebufferPair();
    if (pair.projectionCount > 0) {
        call.cullBothMask = rsp->cullBothMask;
        call.shadingSmoothMask = rsp->shadingSmoothMask;
        call.NoN = rsp->nonNearClipping ? 1 : 0;
        // loadDrawState clears the status, so this records what has changed since the call's state
        // was loaded.
        call.changedAttributes = drawStatus.changed;
        call.callIndex = w.drawCallCount++;
        GameCall gameCall;
        gameCall.callDesc = call;
        pair.addGameCall(gameCall);

        if (spriteCommand != 0) {
            // The first call of a sprite command fixes the start position. The indices are counts
            // less one, hence taken after addGameCall.
            if (spriteDrawCount == 0) {
                spriteStartPairIndex = int32_t(w.fbPairCount) - 1;
                spriteStartProjectionIndex = int32_t(pair.projectionCount) - 1;
                spriteStartCallIndex = int32_t(pair.projections[pair.projectionCount - 1].gameCallCount) - 1;
            }
            spriteDrawCount++;
        }
        if (lightsPresent) {
            const GBI *gbi = interpreter != nullptr ? interpreter->currentGBI() : nullptr;
            const bool pointLighting = gbi != nullptr && gbi->pointLighting && (rsp->geometryMode() & 0x400000) != 0;
            LightManager &lights = pair.projections[pair.projectionCount - 1].lightManager;
            // Capped one below the record count, because the ambient light sits in the record
            // after the last directional one: with two lights, 0 and 1 are processed and ambient
            // is 2.
            const uint8_t count = uint8_t(std::min<uint32_t>(rsp->lightCount, RSP::LightRecordCount - 1));
            for (uint8_t i = 0; i < count; i++) lights.processLight(this, i, pointLighting);
            lights.processAmbientLight(this, count);
        }

        // Mode 2 ends the vertex Z test and mode 1 begins it. Calls in between add three indices
        // per triangle, so 10 triangles add 30; the calls that begin or end the test add none.
        if (call.vertexTestZMode == 2) {
            vertexTestZActive = 0;
        } else if (call.vertexTestZMode == 1) {
            vertexTestZActive = 1;
        } else if (vertexTestZActive) {
            w.testZIndexCount += 3 * call.triangleCount;
        }
    }
    // Geometry added without a projection to hold it has nowhere to go.
    call.triangleCount = 0;
    call.rectDsdx = 0;
    call.rectDtdy = 0;
    call.loadIndex = 0;
    call.loadCount = 0;
    // Minimum above maximum marks an empty matrix range, so the first index merged in sets both
    // ends.
    call.minWorldMatrix = 0xFFFF;
    call.maxWorldMatrix = 0;
}

// Copies just the changed attributes into the pending call. Values come from the top of each RDP
// stack, at size - 1, so each stack must hold at least one entry.
void State::loadDrawState() {
    DrawCall &call = drawCall;
    const RDP &p = *rdp;
    const auto changed = [&](DrawAttribute a) { return drawStatus.isChanged(a); };

    if (changed(DrawAttribute::Combine)) call.colorCombiner = p.combine();
    if (changed(DrawAttribute::OtherMode)) call.otherMode = p.otherMode;
    if (changed(DrawAttribute::GeometryMode)) call.geometryMode = rsp->geometryMode();
    if (changed(DrawAttribute::PrimColor)) {
        call.primColor = p.primColor();
        const float4 &lod = p.primLODStack[p.primColorStackSize - 1];
        call.primLODFrac = lod.x;
        call.primLODMin = lod.y;
    }
    if (changed(DrawAttribute::PrimDepth)) {
        const float4 &depth = p.primDepthStack[p.primDepthStackSize - 1];
        call.primDepthZ = depth.x;
        call.primDepthDeltaZ = depth.y;
    }
    if (changed(DrawAttribute::EnvColor)) call.envColor = p.envColorStack[p.envColorStackSize - 1];
    if (changed(DrawAttribute::FogColor)) call.fogColor = p.fogColorStack[p.fogColorStackSize - 1];
    if (changed(DrawAttribute::FillColor)) call.fillColor = p.fillColor();
    if (changed(DrawAttribute::BlendColor)) call.blendColor = p.blendColorStack[p.blendColorStackSize - 1];
    if (changed(DrawAttribute::Convert)) std::memcpy(call.convertK, p.convertK, sizeof(call.convertK));
    if (changed(DrawAttribute::Key)) {
        call.keyCenter = p.keyCenter.xyz();
        call.keyScale = p.keyScale.xyz();
    }
    if (changed(DrawAttribute::Scissor)) {
        const int32_t top = p.scissorStackSize - 1;
        call.scissor = p.scissorRectStack[top];
        call.scissorMode = p.scissorModeStack[top];
        call.scissorLeftOrigin = p.scissorLeftOriginStack[top];
        call.scissorRightOrigin = p.scissorRightOriginStack[top];
    }
    // loadTiles reads the combiner and other mode from the call, not from the RDP, so it has to
    // follow their copies above. A change of either can alter the number of tiles.
    if (changed(DrawAttribute::Texture) || changed(DrawAttribute::Combine) || changed(DrawAttribute::OtherMode)) {
        loadTiles();
    }
    if (changed(DrawAttribute::Lights)) lightsPresent = rsp->lightCount > 0;
    if (changed(DrawAttribute::ObjRenderMode)) call.objRenderMode = rsp->objRenderMode;
    if (changed(DrawAttribute::Extended)) {
        call.vertexTestZMode = rsp->vertexTestMode;
        call.vertexTestZIndex = rsp->vertexTestIndex;
    }
    if (changed(DrawAttribute::ExtendedFlags)) call.extendedFlags = p.extendedFlags;
    // Comes last, since each test above reads the status.
    drawStatus.reset();
}

namespace {
// Texels a tile axis can sample: the clamp extent when clamped (by its mode
// or for want of a mask), the mask width when masked, the smaller of both.
uint16_t sampleExtent(uint8_t mask, uint8_t mode, uint16_t ul, uint16_t lr) {
    const bool clamped = mask == 0 || (mode & 2) != 0;
    // Bounds are in quarter texels: ul 0 and lr 252 give (252 + 4) / 4 = 64. With mask 5 the mask
    // width is 32, so the result is 32. An axis with no clamp leaves this at 0xFFFF and the mask
    // decides.
    const int32_t clampWidth = clamped ? std::max(1, (int32_t(lr) - int32_t(ul) + 4) / 4) : 0xFFFF;
    const int32_t maskWidth = mask != 0 ? (mask < 16 ? 1 << mask : 0xFFFF) : 0xFFFF;
    return uint16_t(std::min({clampWidth, maskWidth, 0xFFFF}));
}

// 0 wrap, 1 mirror, 2 clamp (mirror-clamp counts as clamp).
uint32_t samplerAxis(uint32_t mode) { return (mode & 2) != 0 ? 2 : (mode & 1); }

// A clamped and masked axis can use a fixed sampler only when its clamp
// extent equals its mask width.
bool samplerAxisFits(uint8_t mode, uint8_t mask, uint16_t ul, uint16_t lr) {
    if ((mode & 2) == 0 || mask == 0) return true;
    // With mask 5, ul 0 and lr 124 give 128 / 4 = 32 = 1 << 5, which fits; lr 252 gives 64 and
    // does not.
    return int64_t((uint32_t(lr) + 4) / 4) - int64_t(ul / 4) == (int64_t(1) << mask);
}

// Filler for newly grown entries, with the texture coordinate range at 0. Tiles skipped for a zero
// line keep these values, while the others are overwritten in loadTiles.
DrawCallTile zeroedCallTile() {
    DrawCallTile tile;
    tile.minTexcoord[0] = tile.minTexcoord[1] = 0;
    tile.maxTexcoord[0] = tile.maxTexcoord[1] = 0;
    return tile;
}
} // namespace

// Appends this call's tiles to rdpTiles and callTiles under one shared index range, then assigns
// it the newly recorded load operations. Each run appends anew, so tiles of earlier calls are
// never changed.
void State::loadTiles() {
    DrawCall &call = drawCall;
    const RDP &p = *rdp;
    Workload &w = *workload;
    DrawData &data = w.drawData;
    const interop::OtherMode &mode = call.otherMode;

    uint32_t count;
    if ((mode.H >> 16) & 1) { // texture LOD
        count = call.textureLevels;
    } else if (call.colorCombiner.usesTexture(mode, 1, false)) {
        count = 2;
    } else {
        count = call.colorCombiner.usesTexture(mode, 0, false) ? 1 : 0;
    }

    const uint32_t first = uint32_t(data.rdpTiles.size());
    call.tileIndex = first;
    call.tileCount = count;
    if (data.rdpTiles.size() < size_t(first) + count) data.rdpTiles.resize(size_t(first) + count, interop::RDPTile{});
    if (data.callTiles.size() < size_t(first) + count) data.callTiles.resize(size_t(first) + count, zeroedCallTile());

    static constexpr ShiftScaleMap shiftScales;
    const bool copyWithGPU = emulatorConfig().framebuffer.copyWithGPU;
    for (uint32_t i = 0; i < count; i++) {
        // Tile numbers wrap at eight: textureTile 6 with three levels uses tiles 6, 7 and 0.
        const uint32_t t = (call.textureTile + i) & 7;
        const LoadTile &tile = p.tiles[t];
        DrawCallTile &callTile = data.callTiles[first + i];
        interop::RDPTile &rdpTile = data.rdpTiles[first + i];
        // The entry still takes up its index, so later tiles keep their place at first + i.
        if (tile.line == 0) {
            callTile.valid = false;
            continue;
        }
        const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
        callTile = DrawCallTile{};
        callTile.valid = true;
        callTile.loadTile = tile;
        callTile.tlut = mode.H & 0xC000;
        callTile.lineWidth = uint16_t(tile.line << ((rgba32 ? 5 : 4) - tile.siz));
        callTile.sampleWidth = sampleExtent(tile.masks, tile.cms, tile.uls, tile.lrs);
        callTile.sampleHeight = sampleExtent(tile.maskt, tile.cmt, tile.ult, tile.lrt);
        const int64_t bytes = (int64_t(callTile.sampleHeight) * 8 - 8) * tile.line +
                              (int64_t(callTile.sampleWidth) << std::min<uint32_t>(tile.siz, 2)) / 2;
        callTile.exceedsTMEM = bytes > (rgba32 ? 2048 : 4096);

        // An axis without a mask has nothing to wrap at, so it is clamped.
        uint32_t cms = tile.cms | (tile.masks == 0 ? 2u : 0u);
        uint32_t cmt = tile.cmt | (tile.maskt == 0 ? 2u : 0u);
        rdpTile = interop::RDPTile{};
        rdpTile.fmt = tile.fmt;
        rdpTile.siz = tile.siz;
        rdpTile.stride = uint32_t(tile.line) * 8;
        rdpTile.address = uint32_t(tile.tmem) * 8;
        rdpTile.palette = tile.palette;
        // Stored as a width in texels, so mask 5 becomes 32; 0 means no mask.
        rdpTile.masks = tile.masks != 0 ? 1u << (tile.masks & 31) : 0;
        rdpTile.maskt = tile.maskt != 0 ? 1u << (tile.maskt & 31) : 0;
        rdpTile.shifts = shiftScales[tile.shifts];
        rdpTile.shiftt = shiftScales[tile.shiftt];
        rdpTile.uls = float(tile.uls);
        rdpTile.ult = float(tile.ult);
        if (call.textureOn) {
            rdpTile.lrs = float(tile.lrs);
            rdpTile.lrt = float(tile.lrt);
        } else {
            // With texturing off, the extent collapses to the upper left corner and both axes
            // clamp to it.
            rdpTile.lrs = rdpTile.uls;
            rdpTile.lrt = rdpTile.ult;
            cms |= 2;
            cmt |= 2;
        }
        rdpTile.cms = cms;
        rdpTile.cmt = cmt;

        const TileCopyMatch match =
            framebufferManager.checkTileCopyTMEM(tile.tmem, callTile.lineWidth, tile.siz, tile.fmt, tile.uls);
        // Recorded even when the copy is not used below, because copyWithGPU is off or the match
        // has no width.
        callTile.readsFramebufferTMEM = match.framebufferOverlap;
        if (match.width != 0 && copyWithGPU) {
            callTile.tileCopyUsed = true;
            // The field now names a tile copy instead of a texture hash; readers must check
            // tileCopyUsed first, as DrawCallKey::fromDrawCall does.
            callTile.tmemHashOrID = match.tileCopyId;
            callTile.tileCopyWidth = uint16_t(match.width);
            callTile.tileCopyHeight = uint16_t(match.height);
            callTile.tileCopySiz = match.siz;
            callTile.tileCopyFmt = match.fmt;
            callTile.reinterpretTile = match.reinterpret || callTile.tlut != 0;
        } else {
            callTile.tileCopyUsed = false;
            callTile.tmemHashOrID = p.tileReplacementHashes[t];
            if (samplerAxisFits(tile.cms, tile.masks, tile.uls, tile.lrs) &&
                samplerAxisFits(tile.cmt, tile.maskt, tile.ult, tile.lrt)) {
                const uint32_t modeS = tile.cms | (tile.masks == 0 ? 2u : 0u);
                const uint32_t modeT = tile.cmt | (tile.maskt == 0 ? 2u : 0u);
                // Gives 1 to 9: wrap in S with clamp in T is 1 + 0 + 2 = 3, clamp in both is 9. If
                // either axis does not fit, the value from RDPTile{} stays.
                rdpTile.nativeSampler = 1 + 3 * samplerAxis(modeS) + samplerAxis(modeT);
            }
        }
    }

    // Load operations recorded since the previous call belong to this one.
    const uint32_t loads = uint32_t(data.loadOperations.size());
    // Adds up, since the state can be loaded several times before a triangle is drawn. With 12
    // operations, 10 counted earlier and loadCount 1, the count becomes 3 and loadIndex 9.
    call.loadCount += loads - w.loadOperationsCounted;
    call.loadIndex = loads - call.loadCount;
    w.loadOperationsCounted = loads;
}

} // namespace Lumir
