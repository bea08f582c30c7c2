// The end of a frame: per-call GPU parameters and render flags, tile checks,
// textures, uploads, presets, hand-over to the render thread, early present
// and the start of the next workload.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_draw_call_key.h"
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_preset_draw_call.h"
#include "lumir/lumir_preset_lights.h"
#include "lumir/lumir_preset_material.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_raster_shader_uber.h"
#include "lumir/lumir_render_flags.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_vertex_processors.h"

namespace Lumir {

namespace {

// Where texture uploads go while no texture cache is attached: the hashes
// are still worked out, nothing reaches a GPU.
struct DiscardingUploadQueue final : TextureUploadQueue {
    void queueGPUUploadTMEM(uint64_t, uint64_t, const uint8_t *, uint32_t, int32_t, int32_t, uint32_t,
                            const LoadTile &, bool) override {}
};

// Coordinate multipliers, looked up with a tile's shift value in sampledRange().
constexpr ShiftScaleMap shiftScales;

// A mask of zero counts as clamped even without the mode bit, because without mask bits there is
// no width to repeat over.
bool clampedAxis(uint8_t mode, uint8_t mask) { return (mode & 2) != 0 || mask == 0; }

// Texels one axis of a tile samples, from the texture coordinates its draws
// recorded, as [low, high).
void sampledRange(int32_t minCoord, int32_t maxCoord, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t mode,
                  uint8_t mask, int64_t &low, int64_t &high) {
    // A minimum above the maximum means that no draw recorded coordinates. The range then starts
    // out unbounded and only the clamp and mask steps below narrow it.
    if (minCoord <= maxCoord) {
        const double scale = shiftScales[shift];
        const int64_t origin = ul >> 2;
        // Tile corners are held in quarter texels, so the origin drops two bits. With a scale of
        // 1, a minimum of 10 and ul = 16, the origin is 4 and low becomes 6. Truncating low and
        // rounding high up keeps partly covered texels at the upper end inside the range.
        low = int64_t(std::trunc(double(minCoord) * scale)) - origin;
        high = int64_t(std::ceil(double(maxCoord) * scale)) - origin;
    } else {
        low = INT32_MIN;
        high = INT32_MAX;
    }
    if (clampedAxis(mode, mask)) {
        low = std::max<int64_t>(low, 0);
        high = std::min<int64_t>(high, (int64_t(lr) - int64_t(ul) + 3) >> 2);
    }
    // A masked axis repeats every 2^mask texels, so high never needs to pass that width. With mask
    // 5 the width is 32: a range of 0 to 20 keeps 20, 0 to 100 is cut to 32, and a range starting
    // at -3 wraps round to the far end of the texture and so takes all 32.
    if (mask != 0) {
        const int64_t maskWidth = int64_t(1) << std::min<uint32_t>(mask, 31);
        high = low < 0 ? maskWidth : std::min(maskWidth, high);
    }
}

// Clamps before narrowing, since a plain cast would wrap: 65536 would turn into 0 instead of
// 65535.
uint16_t sampleExtent16(int64_t value) { return uint16_t(std::clamp<int64_t>(value, 0, 0xFFFF)); }

bool tileExceedsTMEM(const DrawCallTile &tile) {
    const LoadTile &t = tile.loadTile;
    // 32-bit RGBA texels are split between the two halves of TMEM. Each half therefore holds 16
    // bits per texel, which is why the size is capped at 2 in the sum below and the limit is 2048
    // bytes instead of 4096.
    const bool rgba32 = t.fmt == 0 && t.siz == 3;
    const int64_t bytes = (int64_t(tile.sampleHeight) * 8 - 8) * t.line +
                          (int64_t(tile.sampleWidth) << std::min<uint32_t>(t.siz, 2)) / 2;
    return bytes > (rgba32 ? 2048 : 4096);
}

// The index is the tile's position in callTiles. It goes into both the text and indices[0], so a
// reader of the warning can get back to the tile.
void addTileWarning(Workload &w, uint32_t tile, const char *text) {
    CommandWarning warning = CommandWarning::format("Texture tile #%u: %s", tile, text);
    warning.type = CommandWarning::Tile;
    warning.indices[0] = tile;
    w.commandWarnings.push_back(std::move(warning));
}

// Rectangle edges are signed and may lie above or left of the image; those become 0 instead of
// wrapping to a huge unsigned value.
uint32_t pixelEdge(int32_t edge) { return edge > 0 ? uint32_t(edge) : 0; }

// The switch "QRV_PRESENT_LUM" and the submit log it opens once.
struct SubmitLog {
    bool enabled = false;
    FILE *file = nullptr;
};

// The environment is read on the first call only, so later changes to the variable have no effect.
// A variable that is set but empty counts as off. The result is a mutable reference because
// writeSubmitLog() opens the file later and keeps it here.
SubmitLog &submitLog() {
    static SubmitLog log = [] {
        SubmitLog l;
        const char *value = std::getenv("QRV_PRESENT_LUM");
        l.enabled = value != nullptr && *value != '\0';
        return l;
    }();
    return log;
}

// Read once per process, with the same rule as the submit log: an empty value means off.
bool fbPairLogEnabled() {
    static const bool enabled = [] {
        const char *value = std::getenv("QRV_FBLOG");
        return value != nullptr && *value != '\0';
    }();
    return enabled;
}

} // namespace

void State::advanceFramebufferRenderer() {
    if (external.framebufferRenderer != nullptr) external.framebufferRenderer->advanceFrame(false);
}

// Lists what the path that draws into RDRAM relies on. fullSync() uses the framebuffer renderer,
// the RSP processor and the texture cache without null checks once this returned true, so a new
// dependency of that path has to be added here too.
bool State::renderToRAMAvailable() const {
    const External &e = external;
    return e.framebufferGraphicsWorker != nullptr && e.shaderLibrary != nullptr && e.drawDataUploader != nullptr &&
           e.transformsUploader != nullptr && e.tilesUploader != nullptr && e.rasterShaderCache != nullptr &&
           e.textureCache != nullptr && e.renderTargetManager != nullptr && e.renderFramebufferManager != nullptr &&
           e.framebufferRenderer != nullptr && e.rspProcessor != nullptr;
}

// Settles for each tile whether it can use its framebuffer copy and whether it still exceeds TMEM.
// It has to run before buildCallParameters(), which turns both answers into render flags and sync
// requests, and before the tiles are hashed.
void State::checkFrameTiles(Workload &w, bool developerMode) {
    std::vector<DrawCallTile> &tiles = w.drawData.callTiles;
    for (uint32_t i = 0; i < tiles.size(); i++) {
        DrawCallTile &tile = tiles[i];
        if (!tile.valid) continue;
        const LoadTile &t = tile.loadTile;
        if (developerMode) {
            if (clampedAxis(t.cms, t.masks) && t.uls > t.lrs) {
                addTileWarning(w, i,
                               "The tile uses horizontal clamp, but the left coordinate is a higher value than the "
                               "right coordinate. Only one column of pixels can be used.");
            }
            if (clampedAxis(t.cmt, t.maskt) && t.ult > t.lrt) {
                addTileWarning(w, i,
                               "The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
                               "coordinate. Only one row of pixels can be used.");
            }
        }
        // Other tiles need no sampled range. As a result this method can clear exceedsTMEM but
        // never sets it on a tile that came in without it.
        if (!tile.tileCopyUsed && !tile.exceedsTMEM) continue;
        int64_t lowS, highS, lowT, highT;
        sampledRange(tile.minTexcoord[0], tile.maxTexcoord[0], t.shifts, t.uls, t.lrs, t.cms, t.masks, lowS, highS);
        sampledRange(tile.minTexcoord[1], tile.maxTexcoord[1], t.shiftt, t.ult, t.lrt, t.cmt, t.maskt, lowT, highT);
        if (tile.tileCopyUsed) {
            // The copy serves the tile only if it covers the far ends of both axes. A 64x32 copy
            // is enough for upper ends of 64 and 32, but an upper end of 65 makes the tile give
            // the copy up. A tile that reads its copy doesn't depend on TMEM's size, so the flag
            // is cleared.
            if (highS <= tile.tileCopyWidth && highT <= tile.tileCopyHeight) {
                tile.exceedsTMEM = false;
            } else {
                // The copy's id is no texture hash: without the copy the tile
                // reads TMEM, so its hash is worked out again from TMEM.
                tile.tileCopyUsed = false;
                tile.reinterpretTile = false;
                tile.tmemHashOrID = 0;
            }
        }
        if (tile.exceedsTMEM && (tile.sampleWidth > 4096 || tile.sampleHeight > 4096)) {
            tile.sampleWidth = sampleExtent16(highS);
            tile.sampleHeight = sampleExtent16(highT);
            tile.exceedsTMEM = tileExceedsTMEM(tile);
            if (tile.exceedsTMEM && developerMode) {
                addTileWarning(w, i,
                               "The tile can sample more bytes than what TMEM can hold due to using a big mask or big "
                               "clamp coordinates. Unable to provide a fast path for texture sampling.");
            }
        }
    }
}

// Walks the calls in pair, projection and call order and appends one rdpParams and one
// renderParams entry for each. applyMaterials() walks in the same order for extraParams, so an
// entry's position ties the arrays together. Skipping a call in one of the two would shift every
// later entry.
void State::buildCallParameters(Workload &w, bool developerMode) {
    DrawData &data = w.drawData;
    // Stands in when no user configuration is attached, so the code below needs no null checks. It
    // has to outlive the reference bound to it on the next line.
    const UserConfiguration defaults;
    const UserConfiguration &user = external.userConfig != nullptr ? *external.userConfig : defaults;
    RenderFlagInputs inputs;
    inputs.threePointFiltering = user.threePointFiltering;
    inputs.upscale2D = user.upscale2D;
    inputs.enhancementScaleLOD = enhancementConfig().textures.scaleLOD;
    inputs.hdr = external.shaderLibrary != nullptr && external.shaderLibrary->usesHDR;
    inputs.sampleCountLog2 = renderFlagSampleCount;
    uint32_t faceCursor = uint32_t(w.drawRanges[Workload::FaceIndices].first);
    // The range counts floats, four to a vertex, while the cursor counts vertices. A range
    // starting at float 48 gives vertex 12, and a call with two triangles moves the cursor on to
    // 18.
    uint32_t rawCursor = uint32_t(w.drawRanges[Workload::TriPosFloats].first / 4);
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        FramebufferPair &pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection &projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; k++) {
                GameCall &call = projection.gameCalls[k];
                const DrawCall &d = call.callDesc;
                call.interpolationEnabled = true;
                call.reserved = 0;
                // Calls with a viewport draw through face indices and the others straight from raw
                // vertices. Each kind has its own running cursor, so every call must advance its
                // cursor by exactly its three entries per triangle or all later calls of that kind
                // read the wrong geometry.
                if (projection.usesViewport()) {
                    call.faceIndicesStart = faceCursor;
                    faceCursor += 3 * d.triangleCount;
                } else {
                    call.rectIndexStart = rawCursor;
                    rawCursor += 3 * d.triangleCount;
                }
                call.shaderDesc.colorCombiner = d.colorCombiner;
                call.shaderDesc.otherMode = d.otherMode;
                const BlenderAnalysis blender = analyzeBlender(d.otherMode);
                // Only developer mode reports this. The blender analysis goes into the render
                // flags either way.
                if (!blender.simple && blender.approximation == 0 && developerMode) {
                    CommandWarning warning = CommandWarning::format(
                        "Unable to provide a fast rendering path for blender with non-standard behavior. The render "
                        "mode might not be intentional.");
                    warning.type = CommandWarning::Call;
                    warning.indices[0] = p;
                    warning.indices[1] = j;
                    warning.indices[2] = k;
                    w.commandWarnings.push_back(std::move(warning));
                }
                // The inputs object is reused for every call. All fields that depend on the call
                // must be set again here, or a call without tiles would inherit those of the call
                // before it.
                inputs.call = &d;
                inputs.tiles = nullptr;
                inputs.tileCount = 0;
                inputs.anyTileExceedsTMEM = false;
                inputs.rectangleProjection = projection.type == Projection::Rectangle;
                inputs.usesViewport = projection.usesViewport();
                // The sums are made in size_t so that a large index plus count doesn't wrap past
                // the check on 64-bit targets. If the tiles don't lie fully inside both arrays,
                // the flags are worked out as for a call without tiles.
                if (d.tileCount > 0 && size_t(d.tileIndex) + d.tileCount <= data.rdpTiles.size() &&
                    size_t(d.tileIndex) + d.tileCount <= data.callTiles.size()) {
                    inputs.tiles = &data.rdpTiles[d.tileIndex];
                    inputs.tileCount = d.tileCount;
                    for (uint32_t t = d.tileIndex; t < d.tileIndex + d.tileCount; t++) {
                        const DrawCallTile &tile = data.callTiles[t];
                        inputs.anyTileExceedsTMEM = inputs.anyTileExceedsTMEM || tile.exceedsTMEM;
                        // Such a tile reads TMEM that was loaded from a framebuffer, with no copy
                        // to stand in for it, so the pair is marked for a sync. The test relies on
                        // checkFrameTiles() having already withdrawn copies that were too small.
                        if (tile.readsFramebufferTMEM && !tile.tileCopyUsed) pair.needsSync = true;
                    }
                }
                call.shaderDesc.flags = computeRenderFlags(inputs, blender);
                // A call with both of these mode bits set isn't sent to the shader cache, but its
                // parameters are still recorded below so that the arrays keep one entry per call.
                // The submit has to follow the flags, which are part of the shader description.
                if (((d.otherMode.H >> 20) & 3) != 3 && external.rasterShaderCache != nullptr) {
                    external.rasterShaderCache->submit(call.shaderDesc);
                }
                interop::RDPParams params;
                // Copies a run of neighbouring DrawCall fields that starts at primColor. The
                // fields from there on must keep the order and layout of interop::RDPParams;
                // moving or inserting one changes what the shaders receive.
                std::memcpy(&params, &d.primColor, sizeof(params));
                data.rdpParams.push_back(params);
                data.renderParams.push_back({d.colorCombiner, d.otherMode, call.shaderDesc.flags});
            }
        }
    }
}

void State::uploadFrameData(Workload &w) {
    DrawData &data = w.drawData;
    // Gives every call tile a GPU tile at the same index, with new entries zeroed. The resize
    // comes before the ranges are updated so that they take in the added entries.
    data.gpuTiles.resize(data.callTiles.size(), interop::GPUTile{});
    w.updateDrawDataRanges();
    RenderWorker *worker = external.framebufferGraphicsWorker;
    // Without a worker or one of the uploaders, the frame keeps its data and up-to-date ranges on
    // the CPU and nothing is submitted.
    if (worker == nullptr || external.drawDataUploader == nullptr || external.transformsUploader == nullptr) {
        return;
    }
    w.uploadDrawData(worker, external.drawDataUploader);
    w.updateOutputBuffers(worker);
    const Workload::Range &viewProj = w.drawRanges[Workload::ViewProjTransforms];
    const Workload::Range &world = w.drawRanges[Workload::WorldTransforms];
    const BufferUploader::Upload transforms[2] = {
        {data.viewProjTransforms.data(), viewProj.first, viewProj.end, sizeof(float4x4),
         orvane::RenderBufferFlag::STORAGE, {}, &w.drawBuffers.viewProjTransformsBuffer},
        {data.worldTransforms.data(), world.first, world.end, sizeof(float4x4), orvane::RenderBufferFlag::STORAGE, {},
         &w.drawBuffers.worldTransformsBuffer},
    };
    // This only hands the work over. Before recording the copies, fullSync() waits for this
    // uploader and the draw data uploader on the path that doesn't draw into RDRAM.
    external.transformsUploader->submit(worker, transforms, 2);
}

// Gives the tiles of one pair their texture hashes by replaying TMEM loads up to each call and
// then hashing what the call sees. Both cursors belong to the caller and run on from pair to pair,
// so pairs must be handled in frame order, each once.
void State::fullSyncFramebufferPairTiles(Workload &w, FramebufferPair &pair, uint32_t &loadCursor,
                                         uint32_t &tileCursor) {
    static DiscardingUploadQueue discarding;
    TextureUploadQueue *uploads = external.textureCache != nullptr ? static_cast<TextureUploadQueue *>(external.textureCache)
                                                                   : &discarding;
    DrawData &data = w.drawData;
    RDP &p = *rdp;
    // The load the last replay ended with. A call whose one load is that
    // load would write TMEM over with what it already holds (nothing else
    // writes TMEM or guest memory while one pair's tiles are made): lists
    // reload the same palette or texture before every draw, and a hostile
    // one a full TMEM before each of a hundred thousand draws.
    uint64_t lastReplayed = UINT64_MAX;
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        Projection &projection = pair.projections[j];
        for (uint32_t k = 0; k < projection.gameCallCount; k++) {
            const DrawCall &call = projection.gameCalls[k].callDesc;
            // The sum is made in 64 bits so that it can't wrap, then cut to the operations that
            // exist.
            const uint64_t loadEnd = std::min<uint64_t>(uint64_t(call.loadIndex) + call.loadCount,
                                                        data.loadOperations.size());
            // The loads since the last call, replayed together: a list may
            // load thousands of times between two draws.
            if (loadCursor < loadEnd) {
                for (uint64_t l = loadCursor; l < loadEnd; l++) {
                    const LoadOperation &load = data.loadOperations[l];
                    // Remembers the latest load for each of the 512 TMEM word addresses; a later
                    // load to the same address replaces the earlier one. This happens even if the
                    // replay itself is skipped below.
                    p.tmemLoadOperations[load.tile.tmem & 511] = load;
                }
                // Only a single pending load can be skipped. With two or more, an earlier one may
                // overwrite what the last replay left, so the whole group is run again.
                const bool again = loadEnd - loadCursor == 1 && lastReplayed != UINT64_MAX &&
                                   std::memcmp(&data.loadOperations[lastReplayed], &data.loadOperations[loadCursor],
                                               sizeof(LoadOperation)) == 0;
                if (!again) p.replayLoadOperations(&data.loadOperations[loadCursor], size_t(loadEnd - loadCursor));
                lastReplayed = loadEnd - 1;
                loadCursor = uint32_t(loadEnd);
            }
            const uint64_t tileEnd = std::min<uint64_t>(uint64_t(call.tileIndex) + call.tileCount,
                                                        data.callTiles.size());
            // Tiles are hashed after the loads of their call and before those of the next, while
            // TMEM holds the right texels. The cursor only moves forward, so a tile shared by
            // several calls is handled once, at the first call that reaches it.
            for (; tileCursor < tileEnd; tileCursor++) {
                DrawCallTile &t = data.callTiles[tileCursor];
                if (!t.valid) continue;
                if (t.tileCopyUsed) {
                    // A copy that is read in its own format already has its id in tmemHashOrID, so
                    // there is nothing left to work out.
                    if (!t.reinterpretTile) continue;
                    struct ReinterpretationKey {
                        uint8_t siz, fmt;
                        bool ulScaleS, ulScaleT;
                        uint32_t texelShift[2];
                        uint32_t texelMask[2];
                        uint64_t tlutHash;
                        uint64_t tileCopyId;
                    } key;
                    // The key is hashed as raw bytes, padding included. Without clearing it first,
                    // equal keys could give different hashes and the same reinterpretation would
                    // be made again.
                    std::memset(&key, 0, sizeof(key));
                    key.siz = t.tileCopySiz;
                    key.fmt = t.tileCopyFmt;
                    key.ulScaleS = key.ulScaleT = true;
                    key.texelMask[0] = key.texelMask[1] = 0xFFFFFFFFu;
                    key.tileCopyId = t.tmemHashOrID;
                    const LoadTile &tile = t.loadTile;
                    // rectDsdx has ten fraction bits, so 1024 is one texel per pixel and 2048
                    // gives a scale of 2.
                    const uint32_t scale = uint32_t(uint16_t(call.rectDsdx)) >> 10;
                    // Handles rectangles that step over narrow texels of a wider copy by a whole
                    // power of two. With rectDsdx = 2048 and uls = 12, the tile starts at texel 3,
                    // so the shift is 3 % 2 = 1 and the mask is 0xFFFFFFFE, which clears the
                    // lowest bit of a texel position. Any other step keeps a shift of 0 and a full
                    // mask.
                    if (t.tileCopySiz > tile.siz && (call.rectDsdx & 0x3FF) == 0 && call.rectDsdx > 0 &&
                        scale >= 2 && (scale & (scale - 1)) == 0 && (tile.uls & 3) == 0) {
                        key.texelShift[0] = (uint32_t(tile.uls) / 4) % scale;
                        key.texelMask[0] = uint32_t(-int32_t(scale));
                        // Leaves the start unscaled if it lies within the first few narrow texels.
                        // With a copy one size step wider the limit is 2, so uls = 4 (texel 1)
                        // turns the scaling off and uls = 12 (texel 3) leaves it on.
                        if (enhancementConfig().framebuffer.reinterpretFixULS &&
                            (1u << (t.tileCopySiz - tile.siz)) >= uint32_t(tile.uls) / 4) {
                            key.ulScaleS = false;
                        }
                    }
                    const uint32_t tlutMode = t.tlut >> 14;
                    // The palette's content is part of the key: the same copy read through
                    // different colors has to become a different texture.
                    if (tlutMode != 0) {
                        const bool fourBit = tile.siz == 0;
                        key.tlutHash = textureManager.uploadTMEM(this, LoadTile{}, uploads, w.submissionFrame,
                                                                 fourBit ? 2048 + uint32_t(tile.palette) * 128 : 2048,
                                                                 fourBit ? 256 : 2048, 0, 0, 0);
                    }
                    const uint64_t keyHash = XXH3_64bits(&key, sizeof(key));
                    const auto found = framebufferManager.reinterpretTileIds.find(keyHash);
                    // An equal reinterpretation was made before, so its texture is shared and no
                    // new operation is queued.
                    if (found != framebufferManager.reinterpretTileIds.end()) {
                        t.tmemHashOrID = found->second;
                        continue;
                    }
                    // A new reinterpretation is a texture of its own, one of
                    // the frame's tile copies; past the limit the tile reads
                    // TMEM, as a load without a copy does.
                    if (roomForTileCopy(w)) {
                        const uint64_t reinterpretedId =
                            framebufferManager.findTileCopyId(t.tileCopyWidth, t.tileCopyHeight);
                        // The operation takes the original copy's id from tmemHashOrID as its
                        // source, so that field may be replaced only after this call.
                        pair.startOperations.push_back(FramebufferManager::makeTileReintepretation(
                            t.tmemHashOrID, t.tileCopySiz, t.tileCopyFmt, reinterpretedId, tile.siz, tile.fmt,
                            key.ulScaleS, true, key.texelShift, key.texelMask, key.tlutHash, t.tlut));
                        framebufferManager.reinterpretTileIds.emplace(keyHash, reinterpretedId);
                        t.tmemHashOrID = reinterpretedId;
                        continue;
                    }
                    // With the id back at zero, the tile falls through to the branches below and
                    // gets a hash from TMEM like any tile without a copy.
                    t.tileCopyUsed = false;
                    t.reinterpretTile = false;
                    t.tmemHashOrID = 0;
                }
                // A tile that arrives here with a hash keeps it; only its size and hash are passed
                // on.
                if (t.tmemHashOrID != 0) {
                    textureManager.uploadEmpty(this, uploads, w.submissionFrame, t.sampleWidth, t.sampleHeight,
                                               t.tmemHashOrID);
                } else if (t.exceedsTMEM) {
                    // No single decoded texture can cover such a tile, so all 4096 bytes of TMEM
                    // are uploaded.
                    t.tmemHashOrID = textureManager.uploadTMEM(this, t.loadTile, uploads, w.submissionFrame, 0, 4096,
                                                               t.sampleWidth, t.sampleHeight, t.tlut);
                } else {
                    t.tmemHashOrID = textureManager.uploadTexture(this, t.loadTile, uploads, w.submissionFrame,
                                                                  t.sampleWidth, t.sampleHeight, t.tlut);
                }
            }
        }
    }
}

// Finds the color and depth framebuffers of a pair and the rows and widths that its draws touched.
// The result is reset first, so after a false return (index out of range or no color drawn) it
// holds only defaults.
bool State::selectPairFramebuffers(const Workload &w, uint32_t index, PairFramebuffers &out) {
    out = PairFramebuffers{};
    if (index >= w.fbPairCount) return false;
    const FramebufferPair &pair = w.fbPairs[index];
    if (pair.drawColorRect.isEmpty()) return false;
    const uint32_t imageWidth = pair.colorImage.width;
    out.colorHeight = pixelEdge(pair.drawColorRect.bottom(true));
    // A draw that ends within the first row uses only part of it, so the width is cut at its right
    // edge: a right edge of 100 in a 320-wide image gives 100. From two rows on, the full image
    // width counts.
    out.colorRowWidth = out.colorHeight < 2 ? std::min(pixelEdge(pair.drawColorRect.right(true)), imageWidth)
                                            : imageWidth;
    out.color = framebufferManager.get(pair.colorImage.address, pair.colorImage.siz, imageWidth, out.colorHeight);
    if (pair.depthRead || pair.depthWrite) {
        // If depth is used but no depth area was recorded, depthRowWidth stays 0. The depth
        // framebuffer is still looked up, but the depth rows at the end keep their defaults.
        if (!pair.drawDepthRect.isEmpty()) {
            out.depthRowWidth = out.colorHeight < 2
                                    ? std::min(pixelEdge(pair.drawDepthRect.right(true)), imageWidth)
                                    : imageWidth;
        }
        // Depth is looked up with the color image's width and height, since the two are drawn as a
        // pair.
        out.depth = framebufferManager.get(pair.depthImage.address, 2, imageWidth, out.colorHeight);
    }
    if (fbPairLogEnabled()) {
        // Each combination of color and depth address is logged once per process, so a game that
        // draws the same pair every frame doesn't flood the output.
        static std::set<std::pair<uint32_t, uint32_t>> logged;
        if (logged.emplace(pair.colorImage.address, pair.depthImage.address).second) {
            fprintf(stderr, "[qrv][fbpair] color=0x%08X siz=%u w=%u h=%u depth=0x%08X dW=%u\n",
                    pair.colorImage.address, unsigned(pair.colorImage.siz), imageWidth, out.colorHeight,
                    pair.depthImage.address, out.depthRowWidth);
        }
    }
    out.colorRows[0] = pixelEdge(pair.drawColorRect.top(false));
    out.colorRows[1] = out.colorHeight;
    if (out.depthRowWidth != 0) {
        out.depthRows[0] = pixelEdge(pair.drawDepthRect.top(false));
        out.depthRows[1] = pixelEdge(pair.drawDepthRect.bottom(true));
    }
    return true;
}

// Gives each call its extra parameters: neutral defaults first, then changes from the render mode,
// then matching preset materials. Lights attached to those materials join the workload's point
// lights along the way.
void State::applyMaterials(Workload &w) {
    DrawData &data = w.drawData;
    PresetDrawCallLibrary *calls = external.presetDrawCallLibrary;
    PresetMaterialLibrary *materials = external.presetMaterialLibrary;
    const bool presets = calls != nullptr && materials != nullptr && !calls->presets.empty();
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        FramebufferPair &pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection &projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; k++) {
                GameCall &call = projection.gameCalls[k];
                const uint32_t modeL = call.callDesc.otherMode.L;
                // This must stay a reference into the call. Materials are applied to the call
                // itself, and the push at the end of the loop picks up their changes through it.
                interop::ExtraParams &e = call.callDesc.extraParams;
                e = interop::ExtraParams{};
                e.rspLightDiffuseMix = overrideExtraParam ? extraParamOverride : 0.0f;
                e.uvDetailScale = 1.0f;
                e.reflectionFresnelFactor = 1.0f;
                e.specularColor = {0.5f, 0.5f, 0.5f};
                e.specularExponent = 5.0f;
                e.solidAlphaMultiplier = 1.0f;
                e.shadowAlphaMultiplier = 1.0f;
                e.shadowRayBias = 1.0f;
                e.lightGroupMaskBits = 0xFFFFFFFFu;
                // The first test wins. A low mode word of 0xC00 gets the depth biases, although it
                // also has both 0x30 bits clear. A word of 0 goes to the second branch, where the
                // call lights itself fully and belongs to no light group.
                if (((modeL >> 10) & 3) == 3) {
                    e.depthOrderBias = 0.02f;
                    e.depthDecalBias = 0.02f;
                } else if ((modeL & 0x30) == 0) {
                    e.selfLight = {1.0f, 1.0f, 1.0f};
                    e.lightGroupMaskBits = 0;
                }
                if (presets) {
                    const DrawCallKey key = DrawCallKey::fromDrawCall(call.callDesc, data);
                    const uint32_t world = call.callDesc.minWorldMatrix;
                    float3 translation{};
                    // The translation is taken from the last row of the call's world matrix. An
                    // index past the array leaves it at the origin.
                    if (world < data.worldTransforms.size()) {
                        const float4 &row = data.worldTransforms[world][3];
                        translation = {row.x, row.y, row.z};
                    }
                    for (uint32_t index : calls->findMaterialsInCache(key, *materials)) {
                        const PresetMaterial &material = calls->materialCache[index];
                        material.applyTo(call);
                        if (external.presetLightsLibrary != nullptr) {
                            material.forEachAttachedLight(*external.presetLightsLibrary, call, translation,
                                                          [&w](const interop::PointLight &light) {
                                                              w.pointLights.push_back(light);
                                                          });
                        }
                    }
                }
                // Pushed for every call, with or without presets, so that extraParams stays in
                // step with the other per-call arrays.
                data.extraParams.push_back(e);
            }
            // Added once per perspective projection, after its calls, and not once per call.
            if (projection.type == Projection::Perspective && estimateSunLight) {
                projection.addPointLight(projection.lightManager.estimatedSunLight(sunLightIntensity, sunLightDistance));
            }
        }
    }
}

// Appends one row per framebuffer pair: time in milliseconds, color address and pair index, as in
// "1234.5,0x200000,0". The time comes from the steady clock, so only differences between rows mean
// anything, and all pairs of a frame share one value.
void State::writeSubmitLog(const Workload &w) {
    SubmitLog &log = submitLog();
    if (!log.enabled) return;
    if (log.file == nullptr) {
        // Mode "w" empties the log of an earlier run. The handle then stays open for the rest of
        // the process.
        log.file = std::fopen("qrv_submit_log.csv", "w");
        if (log.file == nullptr) return; // tried again at the next full sync
    }
    const double milliseconds =
        double(std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
        1000.0;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        std::fprintf(log.file, "%.1f,0x%X,%u\n", milliseconds, w.fbPairs[p].colorImage.address, p);
    }
    // Flushed every frame so that the rows reach the file even if the process ends abruptly.
    std::fflush(log.file);
}

// Looks for a recent VI that shows an image this frame has finished drawing. Null means no early
// present. The pointer leads into viHistory and not into the workload, so it stays usable after
// the workload is handed over, as long as the history entry isn't replaced.
const VI *State::earlyPresentVI(const Workload &w) {
    if (external.presentAccess == nullptr || external.presentAccess->skipFramebufferLookup()) return nullptr;
    if (enhancementConfig().presentation.mode != PresentationMode::PresentEarly || w.fbPairCount == 0) return nullptr;
    static thread_local std::unordered_set<uint32_t> colorImageAddressSet;
    colorImageAddressSet.clear();
    // Goes from the last pair to the first so that each color address is judged by its final pair.
    // The address is recorded before the candidate test: if the final pair doesn't qualify,
    // earlier pairs on that address are passed over too.
    for (uint32_t p = w.fbPairCount; p-- > 0;) {
        const FramebufferPair &pair = w.fbPairs[p];
        if (!colorImageAddressSet.insert(pair.colorImage.address).second) continue;
        if (!pair.earlyPresentCandidate()) continue;
        for (int32_t k = 0; k < 3; k++) {
            // Visits the three history entries from newest to oldest. With viIndex 1 the order is
            // 1, 0, 2; adding 3 keeps the index from going negative.
            const VI &vi = viHistory.entries[(viHistory.viIndex - k + 3) % 3].vi;
            const uint2 size = vi.fbSize();
            if (pair.colorImage.address == vi.fbAddress() && pair.colorImage.width == size.x &&
                pair.colorImage.siz == vi.fbSiz()) {
                return &vi;
            }
        }
    }
    return nullptr;
}

// Prepares the state for the next frame. With workload access it begins the slot that is now the
// write slot, so fullSync() must have advanced the queue first. Without it the same workload stays
// in place, marked as closed, with the frame number to reopen it under. Both cases take the number
// before it is raised.
void State::beginNextWorkload() {
    if (external.workloadAccess != nullptr) {
        workload = &external.workloadAccess->writeSlot();
        workload->begin(submissionFrame);
    } else {
        workloadClosed = true;
        reopenFrame = submissionFrame;
    }
    submissionFrame++;
    framebufferManager.clearUsedTileCopies();
    framebufferManager.resetTracking();
    disableExtendedGBI();
    clearExtended();
}

// Closes the current frame in a fixed order: collect the last draws, settle tiles and call
// parameters, upload, make the textures, add lights and materials, then hand the workload over.
// Nearly every step reads what an earlier one wrote into the workload, so steps can't be swapped
// freely.
void State::fullSync() {
    // Pending triangles and the open pair have to be in the workload before anything below counts
    // pairs or walks calls.
    flush();
    submitFramebufferPair(FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    Workload &w = *workload;
    if (hasFramebufferOperationsPending()) {
        // Framebuffer operations are flushed into a pair. A frame that drew nothing has none, so
        // one is made from the current color and depth images to carry them.
        if (w.fbPairCount == 0) {
            const RDP::ColorImage &image = rdp->colorImage;
            w.addFramebufferPair(image.address, image.fmt, image.siz, image.width, rdp->depthImage);
        }
        flushFramebufferOperations(w.fbPairs[w.currentFramebufferPairIndex()]);
    }
    w.ditherNoiseStrength = ditherNoiseStrength;
    w.texcoordWrapPoint = texcoordWrapPoint;

    // 0xFF leaves the choice to the emulator configuration; any other value overrides it, with 0
    // for off.
    const bool renderToRAMRequested =
        renderToRAM == 0xFF ? emulatorConfig().framebuffer.renderToRAM : renderToRAM != 0;
    // Drawing into RDRAM needs the GPU side; without it the frame is closed
    // as any other.
    const bool drawToRAM = renderToRAMRequested && renderToRAMAvailable();
    const bool developerMode = external.userConfig != nullptr && external.userConfig->developerMode;

    checkFrameTiles(w, developerMode);
    if (w.fbPairCount > 0) buildCallParameters(w, developerMode);
    // Comes after buildCallParameters() because the rdpParams and renderParams it uploads are
    // filled there.
    uploadFrameData(w);
    RenderWorker *worker = external.framebufferGraphicsWorker;
    if (drawToRAM) {
        external.framebufferRenderer->setDeveloperMode(developerMode);
        external.rspProcessor->process({worker, &w.drawData, &w.drawBuffers, &w.outputBuffers, 0.0f, 1.0f});
    }
    // Both cursors are read before nextDrawDataRanges() so that they hold the starts of this
    // frame's own loads and tiles.
    uint32_t loadCursor = uint32_t(w.drawRanges[Workload::LoadOperations].first);
    uint32_t tileCursor = uint32_t(w.drawRanges[Workload::CallTiles].first);
    w.nextDrawDataRanges();
    if (external.rasterShaderCache != nullptr && external.rasterShaderCache->getGPUShaderUber() != nullptr) {
        external.rasterShaderCache->getGPUShaderUber()->waitForPipelineCreation();
    }
    if (drawToRAM) {
        renderPairsToRAM(w, loadCursor, tileCursor);
    } else {
        for (uint32_t p = 0; p < w.fbPairCount; p++) {
            fullSyncFramebufferPairTiles(w, w.fbPairs[p], loadCursor, tileCursor);
        }
        BufferUploader *first = external.drawDataUploader, *second = external.transformsUploader;
        if (worker != nullptr && first != nullptr && second != nullptr) {
            // The uploaders' own work has to be done before their copies are recorded.
            first->wait();
            second->wait();
            {
                // The inner block limits the execution's lifetime: it ends as soon as both
                // uploaders have recorded their commands, before the wait for texture uploads.
                // Within it, the copies of both uploaders sit between their before and after
                // barriers.
                RenderWorkerExecution execution(worker);
                first->commandListBeforeBarriers(worker);
                second->commandListBeforeBarriers(worker);
                first->commandListCopyResources(worker);
                second->commandListCopyResources(worker);
                first->commandListAfterBarriers(worker);
                second->commandListAfterBarriers(worker);
            }
        }
        if (external.textureCache != nullptr) external.textureCache->waitForGPUUploads();
    }

    if (external.textureCache != nullptr) {
        evictedHashes.clear();
        // Hashes dropped by the cache must also be forgotten by the texture manager, or it would
        // treat those textures as still present and not upload them when they are used again. This
        // runs after the frame's tiles are hashed, so the manager isn't changed in the middle of
        // that work.
        if (external.textureCache->evict(submissionFrame, evictedHashes)) {
            textureManager.removeHashes(evictedHashes);
        }
    }
    if (drawToRAM) {
        // No null check is needed: drawToRAM is true only if renderToRAMAvailable() found a
        // texture cache.
        external.textureCache->decrementLock();
        framebufferManager.hashTracking(rdram);
        advanceFramebufferRenderer();
        checkRDRAMPending = true;
    }

    // 0xFFFF means that no refresh rate was set, and the rate is then derived from the VI history.
    w.gameRate = refreshRate != 0xFFFF ? refreshRate : viHistory.logicalRateFromFactors();
    // If the latest VI shows nothing, the size already stored in the workload is left as it is.
    if (viHistory.top().vi.visible()) w.viFbSize = viHistory.top().vi.fbSize();
    displayListTimer.end();
    displayListTimer.log();
    screenUpdateTimer.log();
    screenUpdateTimer.reset();
    // Taken before advanceToNextWorkload() below, so it names the workload being closed and not
    // the next one.
    lastWorkloadCursor = external.workloadAccess != nullptr ? external.workloadAccess->writeCursor() : 0;
    // The overlay inspects the frame before the render thread owns it.
    if (developerMode) {
        inspecting = &w;
        inspect();
        // Cleared at once, because the workload is about to be handed over and must not be reached
        // through this pointer afterwards.
        inspecting = nullptr;
    }

    if (external.presetLightsLibrary != nullptr) {
        forEachFrameLight(*external.presetLightsLibrary,
                          [&w](const interop::PointLight &light) { w.pointLights.push_back(light); });
    }
    applyMaterials(w);
    writeSubmitLog(w);

    // The pairs are read before the render thread owns the workload.
    const VI *early = earlyPresentVI(w);
    // From here on the workload belongs to the render thread, so nothing below may read or change
    // w.
    advanceWorkload(w, false);
    if (external.workloadAccess != nullptr) external.workloadAccess->advanceToNextWorkload();
    displayListTimer.reset();
    displayListTimer.start();
    // The early present follows the hand-over of the frame it shows, and comes before the state
    // moves on to the next workload.
    if (early != nullptr) updateScreen(*early, true);
    beginNextWorkload();
}

} // namespace Lumir
