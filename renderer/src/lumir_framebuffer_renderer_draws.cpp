// The framebuffer renderer: building one framebuffer pair's draws.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_worker.h"

namespace Lumir {

namespace {

// One above the largest origin that hasOrigin accepts. A side carrying it is scaled about the
// framebuffer's centre instead of about an edge.
constexpr uint16_t NoOrigin = 0x800;

// Origins run from 0 to 0x7FF in 1024ths of the width, so 0x400 is the right edge. NoOrigin and
// anything larger counts as no origin.
bool hasOrigin(uint16_t origin) { return origin <= 0x7FF; }

// Pivot of one side: the origin's fraction of the width, moved toward the
// centre by the share of the widening that origins do not follow.
float pivot(uint32_t fbWidth, uint16_t origin, float ext, bool integerHalf) {
    // Integer division on purpose: a width of 321 gives 160 here, while the exact half would be
    // 160.5.
    const float half = float(fbWidth / 2);
    if (hasOrigin(origin)) {
        // With width 320 and origin 0x400 the fraction gives 320. An ext of 1 keeps that edge, 0
        // falls back to the half at 160, and 0.5 lands between them at 240. The product is taken
        // in 64 bits so it cannot overflow before the division.
        return float(int32_t(uint64_t(fbWidth) * origin / 1024)) * ext + half * (1.0f - ext);
    }
    // The two halves differ only for odd widths. Viewport conversion asks for the exact half,
    // rectangle conversion for the whole-pixel one.
    return integerHalf ? half : float(fbWidth) * 0.5f;
}

float roundHalfAway(float v) { return std::round(v); }

// Whether `rect` reaches both sides of the pair's union rectangle.
bool spansWidth(const FixedRect &rect, const FixedRect &unionRect) {
    // Only the horizontal extent is compared, so a thin strip across the full width also counts as
    // spanning.
    return rect.ulx <= unionRect.ulx && rect.lrx >= unionRect.lrx;
}

struct Settings {
    bool hudPlacement;
    bool hudLog;
};

// The environment is read once, on first use, and later changes to it have no effect. Placement
// stays on unless its variable is exactly "0", while logging turns on as soon as its variable
// exists, whatever its value.
const Settings &settings() {
    static const Settings value = [] {
        const char *hud = std::getenv("QRV_HUD_PLACEMENT");
        return Settings{hud == nullptr || std::strcmp(hud, "0") != 0, std::getenv("QRV_HUD_LOG") != nullptr};
    }();
    return value;
}

// Disjoint inputs give an inverted rectangle, with left beyond right or top beyond bottom, not a
// zeroed one. Code that needs a non-empty result has to compare the sides itself.
orvane::RenderRect intersect(const orvane::RenderRect &a, const orvane::RenderRect &b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

} // namespace

// Each horizontal side is scaled by aspect about its own pivot and then by the resolution scale.
// With width 320, aspect 0.75, no origins and a horizontal scale of 3, the sides 0 and 320 first
// become 40 and 280, then 120 and 840. Vertical sides take the resolution scale alone.
orvane::RenderViewport FramebufferRenderer::convertViewportRect(const FixedRect &rect, float2 resolutionScale,
                                                                uint32_t fbWidth, float aspect, float ext,
                                                                float misalignment, uint16_t leftOrigin,
                                                                uint16_t rightOrigin) {
    const float pivotL = pivot(fbWidth, leftOrigin, ext, false);
    const float pivotR = pivot(fbWidth, rightOrigin, ext, false);
    float x = roundHalfAway(((float(rect.left(true)) - pivotL) * aspect + pivotL) * resolutionScale.x);
    float right = roundHalfAway(((float(rect.right(true)) - pivotR) * aspect + pivotR) * resolutionScale.x);
    // A side with an origin is snapped to a multiple of the vertical scale and then moved left by
    // the misalignment: at scale 3, x = 121 becomes 120 before the misalignment comes off. fmod
    // keeps the sign of x, so negative positions snap toward zero. Sides without an origin keep
    // their rounded position.
    if (hasOrigin(leftOrigin)) x = x - std::fmod(x, resolutionScale.y) - misalignment;
    if (hasOrigin(rightOrigin)) right = right - std::fmod(right, resolutionScale.y) - misalignment;
    const float y = roundHalfAway(float(rect.top(true)) * resolutionScale.y);
    const float bottom = roundHalfAway(float(rect.bottom(true)) * resolutionScale.y);
    return {x, y, right - x, bottom - y, 0.0f, 1.0f};
}

// The integer counterpart of convertViewportRect, used for scissors and clears. Left is floored
// and right is ceiled, so horizontal rounding widens the rectangle and does not lose a partly
// covered column, while top and bottom go to the nearest pixel.
orvane::RenderRect FramebufferRenderer::convertFixedRect(const FixedRect &rect, float2 resolutionScale,
                                                         uint32_t fbWidth, float aspect, float ext,
                                                         int32_t misalignment, uint16_t leftOrigin,
                                                         uint16_t rightOrigin) {
    // A null rectangle becomes an empty one at the origin before its coordinates can enter the
    // arithmetic.
    if (rect.isNull()) return {0, 0, 0, 0};
    const float pivotL = pivot(fbWidth, leftOrigin, ext, true);
    const float pivotR = pivot(fbWidth, rightOrigin, ext, true);
    int32_t left = int32_t(std::floor(((float(rect.left(true)) - pivotL) * aspect + pivotL) * resolutionScale.x));
    int32_t right = int32_t(std::ceil(((float(rect.right(true)) - pivotR) * aspect + pivotR) * resolutionScale.x));
    const int32_t top = int32_t(std::lround(float(rect.top(true)) * resolutionScale.y));
    const int32_t bottom = int32_t(std::lround(float(rect.bottom(true)) * resolutionScale.y));
    // The step rounds to 0 when the vertical scale is below 0.5, hence the zero tests ahead of the
    // integer modulo below.
    const int32_t step = int32_t(std::lround(resolutionScale.y));
    if (hasOrigin(leftOrigin)) left = left - (step != 0 ? left % step : 0) - misalignment;
    if (hasOrigin(rightOrigin)) right = right - (step != 0 ? right % step : 0) - misalignment;
    return {left, top, right, bottom};
}

// Refreshes the constants and both descriptor sets of one record, and picks up the ubershader's
// pipelines for the renderer. The sets differ only in their depth binding, so a pass can choose
// between reading the depth target and writing it.
void FramebufferRenderer::setupFramebufferRecord(Framebuffer &record, const DrawParams &params) {
    orvane::RenderDevice *dev = params.worker->device;
    // Records are reused by index, so the buffer and the sets are created on first use only.
    // Everything below this block is rewritten on each call.
    if (record.paramsBuffer == nullptr) {
        record.paramsBuffer =
            dev->createBuffer(orvane::RenderBufferDesc::UploadBuffer(256, orvane::RenderBufferFlag::CONSTANT));
        record.depthReadSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(dev);
        record.depthWriteSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(dev);
    }
    interop::FramebufferParams fbParams;
    // The target's size expressed in unscaled framebuffer pixels: a target 1280 wide at a
    // horizontal scale of 4 gives 320.
    fbParams.resolution = {float(params.targetWidth) / params.resolutionScale.x,
                           float(params.targetHeight) / params.resolutionScale.y};
    fbParams.resolutionScale = params.resolutionScale;
    fbParams.horizontalMisalignment = params.horizontalMisalignment;
    if (void *mapped = record.paramsBuffer->map()) {
        std::memcpy(mapped, &fbParams, sizeof(fbParams));
        // Only the bytes copied are reported as written, not the whole 256-byte buffer.
        const orvane::RenderRange written{0, sizeof(fbParams)};
        record.paramsBuffer->unmap(0, &written);
    }

    RenderFramebufferStorage *storage = params.storage;
    // The dummy texture keeps the colour slot bound when the storage has no colour target, as in a
    // depth-only pass. The depth slot below works the same way.
    const orvane::RenderTexture *color = colorDummy.get();
    const orvane::RenderTextureView *colorView = colorDummyView.get();
    if (storage->colorTarget != nullptr) {
        color = storage->colorTarget->getResolvedTexture();
        colorView = storage->colorTarget->getResolvedTextureView();
    }
    const orvane::RenderTexture *depth = depthDummy.get();
    const orvane::RenderTextureView *depthView = depthDummyView.get();
    if (storage->depthTarget != nullptr) {
        depth = storage->depthTarget->texture.get();
        depthView = storage->depthTarget->textureView.get();
    }
    for (FramebufferRendererDescriptorFramebufferSet *set : {record.depthReadSet.get(), record.depthWriteSet.get()}) {
        set->get()->setBuffer(set->FbParams, record.paramsBuffer.get(), sizeof(fbParams));
        set->get()->setTexture(set->gColor, color, orvane::RenderTextureLayout::SHADER_READ, colorView);
    }
    // Only the read set sees the real depth texture. The write set gets the dummy, so the depth
    // target is not bound for sampling while it is being written.
    record.depthReadSet->get()->setTexture(record.depthReadSet->gBackgroundDepth, depth,
                                           orvane::RenderTextureLayout::DEPTH_READ, depthView);
    record.depthWriteSet->get()->setTexture(record.depthWriteSet->gBackgroundDepth, depthDummy.get(),
                                            orvane::RenderTextureLayout::DEPTH_READ, depthDummyView.get());

    // These members are borrowed raw pointers and the ubershader keeps ownership. Without a cache
    // or an ubershader they retain whatever an earlier call stored.
    if (params.rasterShaderCache != nullptr && params.rasterShaderCache->getGPUShaderUber() != nullptr) {
        RasterShaderUber *uber = params.rasterShaderCache->getGPUShaderUber();
        uberLayout = uber->pipelineLayout.get();
        postBlendAdd = uber->postBlendAdd.get();
        postBlendSub = uber->postBlendSub.get();
        postBlendSubNegative = uber->postBlendSubNegative.get();
    }
}

// Fills one byte per game call of the pair, numbered the same way as in addFramebuffer. It
// collects the screen boxes of flat draws that follow a perspective scene, lets
// QrvLogic::hudAnchors judge them together, and writes the answers back to the calls they came
// from.
void FramebufferRenderer::buildHudAnchors(const DrawParams &params, float aspectFactor,
                                          std::vector<uint8_t> &anchors) {
    const Workload &workload = *params.workload;
    const FramebufferPair &pair = workload.fbPairs[params.framebufferPairIndex];
    const DrawData &data = workload.drawData;
    // Zero means no anchor, so a call that is skipped below keeps its normal placement.
    anchors.assign(pair.gameCallCount, 0);
    // A vertex index has to be valid in both arrays, so the shorter one sets the limit.
    const size_t vertexBound = std::min(data.clipPositions.size(), data.screenPositions.size());
    std::vector<QrvLogic::HudBox> boxes;
    std::vector<uint32_t> boxCalls;
    // Once set, this holds for the rest of the pair. Flat draws before the first perspective draw,
    // such as a backdrop, are therefore not treated as HUD.
    bool sceneSeen = false;
    uint32_t callStart = 0;
    // callStart advances in the loop header so that a projection skipped by continue still counts
    // its calls. Otherwise the later anchors would land on the wrong calls.
    for (uint32_t p = 0; p < pair.projectionCount; callStart += pair.projections[p].gameCallCount, p++) {
        const Projection &projection = pair.projections[p];
        if (projection.scissorUnion.isNull()) continue;
        if (projection.usesViewport()) {
            bool fullWide = false;
            const uint32_t v = projection.transformIndex;
            if (v < data.viewports.size() && 4 * size_t(v) + 3 < data.viewportClipRatios.size() &&
                v < data.viewportOrigins.size()) {
                const interop::RSPViewport &viewport = data.viewports[v];
                const int16_t *ratios = &data.viewportClipRatios[4 * size_t(v)];
                // The ratios turn the viewport into a clip rectangle in quarter pixels. With
                // translate and scale both 160 and horizontal ratios of 1 and -1, l is 0 and r is
                // 1280, which is 320 pixels. The min and max below put the sides in order when a
                // scale or ratio has the opposite sign.
                const float l = 4.0f * (viewport.translate.x - ratios[0] * viewport.scale.x);
                const float t = 4.0f * (viewport.translate.y - ratios[1] * viewport.scale.y);
                const float r = 4.0f * (viewport.translate.x - ratios[2] * viewport.scale.x);
                const float b = 4.0f * (viewport.translate.y - ratios[3] * viewport.scale.y);
                const FixedRect clip(int32_t(std::min(l, r)), int32_t(std::min(t, b)), int32_t(std::max(l, r)),
                                     int32_t(std::max(t, b)));
                const FixedRect inside = clip.intersection(projection.scissorUnion);
                // A viewport counts as full width when its visible part spans the pair's draw
                // rectangle, is wider than tall and has no origin of its own. addFramebuffer
                // applies the same test to find full-screen scenes, so the two must change
                // together.
                fullWide = !inside.isEmpty() && spansWidth(inside, pair.drawRect) &&
                           inside.lrx - inside.ulx > inside.lry - inside.uly && data.viewportOrigins[v] == NoOrigin;
            }
            for (uint32_t j = 0; j < projection.gameCallCount; j++) {
                const DrawCall &call = projection.gameCalls[j].callDesc;
                // Depth-test group calls, empty calls and fills (cycle type 3) have no box worth
                // placing.
                if (call.vertexTestZMode != 0 || call.triangleCount == 0 || ((call.otherMode.H >> 20) & 3) == 3) {
                    continue;
                }
                // Starts inside out, so the first vertex sets all four sides.
                QrvLogic::HudBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
                bool usable = true;
                const uint64_t first = projection.gameCalls[j].faceIndicesStart;
                for (uint64_t f = first; f < first + 3ull * call.triangleCount; f++) {
                    // An index beyond the available data drops the whole call, since a partial box
                    // could pick the wrong side.
                    if (f >= data.faceIndices.size() || data.faceIndices[f] >= vertexBound) {
                        usable = false;
                        break;
                    }
                    const uint32_t vertex = data.faceIndices[f];
                    // A clip w of 1 marks a flat vertex. One vertex that differs by 0.0001 or more
                    // makes the call part of the 3D scene: it gets no box, and in a full-width
                    // viewport it also opens the scene for the draws that follow.
                    if (std::fabs(data.clipPositions[vertex].w - 1.0f) >= 0.0001f) {
                        sceneSeen = sceneSeen || fullWide;
                        usable = false;
                        break;
                    }
                    const float3 &s = data.screenPositions[vertex];
                    box = {std::min(box.minX, s.x), std::min(box.minY, s.y), std::max(box.maxX, s.x),
                           std::max(box.maxY, s.y)};
                }
                // Boxes and calls are pushed in pairs, so that entry i of both lists describes the
                // same draw.
                if (usable && sceneSeen && fullWide) {
                    boxes.push_back(box);
                    boxCalls.push_back(callStart + j);
                }
            }
        } else if (projection.type == Projection::Rectangle && sceneSeen) {
            for (uint32_t j = 0; j < projection.gameCallCount; j++) {
                const DrawCall &call = projection.gameCalls[j].callDesc;
                bool framebufferSourced = false;
                // A rectangle counts as framebuffer-sourced as soon as one of its tiles uses a
                // tile copy. The second bound stops a tile range that runs past the list.
                for (uint32_t t = call.tileIndex; t < call.tileIndex + call.tileCount && t < data.callTiles.size(); t++) {
                    framebufferSourced = framebufferSourced || data.callTiles[t].tileCopyUsed;
                }
                // Rectangles that already carry an origin or an aspect mode, span the full width,
                // or show framebuffer contents keep their own placement.
                if (call.rect.isNull() || call.rectLeftOrigin != NoOrigin || call.rectRightOrigin != NoOrigin ||
                    call.rectAspect != 0 || spansWidth(call.rect, pair.drawRect) || framebufferSourced) {
                    continue;
                }
                // Quarter pixels become pixels, the unit of the screen positions used for triangle
                // boxes: 1280 becomes 320.
                boxes.push_back({call.rect.ulx / 4.0f, call.rect.uly / 4.0f, call.rect.lrx / 4.0f, call.rect.lry / 4.0f});
                boxCalls.push_back(callStart + j);
            }
        }
    }
    (void)aspectFactor;
    if (boxes.empty()) return;
    const std::vector<QrvLogic::HudAnchor> result = QrvLogic::hudAnchors(boxes, 0.0f, float(params.fbWidth));
    // The results follow the order of boxes, and boxCalls maps each one back to its call number in
    // the pair.
    for (size_t i = 0; i < result.size() && i < boxCalls.size(); i++) {
        anchors[boxCalls[i]] = uint8_t(result[i]);
    }
    static uint32_t computations = 0;
    // The counter sits behind the log setting, so it advances only while logging is on. The first
    // computation and then one in every 300 is printed, with at most 48 boxes.
    if (settings().hudLog && computations++ % 300 == 0) {
        std::fprintf(stderr, "[qrv hud] fb width %.0f: %zu 2D draws after the scene\n", double(params.fbWidth),
                     boxes.size());
        for (size_t i = 0; i < boxes.size() && i < 48 && i < result.size(); i++) {
            const char *side = result[i] == QrvLogic::HudAnchor::Left    ? "left"
                               : result[i] == QrvLogic::HudAnchor::Right ? "right"
                                                                         : "centre";
            std::fprintf(stderr, "[qrv hud]   (%.1f,%.1f)-(%.1f,%.1f) %s\n", boxes[i].minX, boxes[i].minY,
                         boxes[i].maxX, boxes[i].maxY, side);
        }
    }
}

// Translates one framebuffer pair into instances and scenes. It takes the next record of the
// frame, derives the scaling factors, then walks projections and calls in order, appending to the
// renderer's shared lists. Scenes hold indices into instances, so draws keep the order of the
// workload.
void FramebufferRenderer::addFramebuffer(const DrawParams &params) {
    const uint32_t index = framebufferCountInFrame++;
    while (framebuffers.size() < size_t(index) + 1) {
        Framebuffer record;
        record.traceAfterScene = -1;
        framebuffers.push_back(std::move(record));
    }
    // Taken only after the list has grown, because push_back can move the records and leave an
    // earlier reference dangling.
    Framebuffer &record = framebuffers[index];
    setupFramebufferRecord(record, params);

    Workload &workload = *params.workload;
    const DrawData &data = workload.drawData;
    const FramebufferPair &pair = workload.fbPairs[params.framebufferPairIndex];
    RenderFramebufferStorage *storage = params.storage;

    // Vertex and index views of this workload.
    const uint64_t vertexCount = data.worldIndices.size();
    const OutputBuffers &output = workload.outputBuffers;
    // The sizes follow from the vertex strides: 16 bytes for a position, 8 for texture coordinates
    // and 16 for a colour.
    rspVertexViews[0] = {output.screenPosBuffer.buffer.get(), uint32_t(vertexCount * 16)};
    rspVertexViews[1] = {output.screenTcBuffer.buffer.get(), uint32_t(vertexCount * 8)};
    rspVertexViews[2] = {output.screenColBuffer.buffer.get(), uint32_t(vertexCount * 16)};
    // Each of these positions is four floats, so the number of floats divided by 4 is the number
    // of vertices.
    const uint64_t triVertices = data.triPosFloats.size() / 4;
    const DrawBuffers &draw = workload.drawBuffers;
    triVertexViews[0] = {draw.triPosBuffer.gpuBuffer.get(), uint32_t(triVertices * 16)};
    triVertexViews[1] = {draw.triTcBuffer.gpuBuffer.get(), uint32_t(triVertices * 8)};
    triVertexViews[2] = {draw.triColorBuffer.gpuBuffer.get(), uint32_t(triVertices * 16)};
    faceIndexView = {draw.faceIndicesBuffer.gpuBuffer.get(), uint32_t((data.faceIndices.size() * 4) & ~uint64_t(3)),
                     orvane::RenderFormat::R32_UINT};
    testZIndexBuffer = output.testZIndexBuffer.buffer.get();
    testZIndexView = {testZIndexBuffer, uint32_t(output.testZIndexBuffer.allocatedSize),
                      orvane::RenderFormat::R32_UINT};

    const float2 scale = params.resolutionScale;
    const float vpWidth = scale.x * float(params.fbWidth);
    const float vpHeight = float(params.targetHeight);
    // The record may hold scenes from an earlier use, which would otherwise be drawn again.
    record.scenes.clear();
    record.sceneOrder.clear();
    record.sampledTargets.clear();
    record.traceAfterScene = -1;
    record.storage = storage;
    record.viewport = {0.0f, 0.0f, vpWidth, vpHeight, 0.0f, 1.0f};

    const FixedRect &unionRect = pair.drawRect;
    bool coversScreen;
    {
        const int32_t w = unionRect.isNull() ? 0 : unionRect.width(true, true);
        const int32_t h = unionRect.isNull() ? 0 : unionRect.height(true, true);
        // Without a known framebuffer height, the pass covers the screen when its shape is within
        // 10% of the source aspect: 320 by 240 against 4:3 gives a deviation of 0. The test on h
        // comes first to avoid dividing by zero.
        if (params.fbHeight == 0) {
            coversScreen = h > 0 && std::fabs((float(w) / float(h)) / params.aspectRatioSource - 1.0f) < 0.1f;
        } else {
            coversScreen = QrvLogic::framebufferPassCoversScreen(w, h, int32_t(params.fbWidth),
                                                                 int32_t(params.fbHeight));
        }
    }
    // For a 4:3 source on a 16:9 target this is 0.75, which narrows content back to its original
    // proportions. Passes that do not cover the screen use 1 and are not narrowed.
    const float extendFactor = coversScreen ? params.aspectRatioSource / params.aspectRatioTarget : 1.0f;
    const float aspectFactor = params.fbWidth > 0 ? scale.y / scale.x : 1.0f;
    const float hudAspectFactor = vpWidth > 0.0f ? aspectFactor : 1.0f;
    // The extra width on each side of the unstretched image. With width 320, a horizontal scale of
    // 4 and a vertical one of 3, the view is 1280 wide, the image 960 and each pillar 160.
    const float pillar = (vpWidth - scale.y * float(params.fbWidth)) / 2.0f;
    const float2 halfPixel{1.0f / vpWidth, -1.0f / vpHeight};
    const float ext = params.extAspectPercentage;
    const float misalignment = params.horizontalMisalignment;

    // HUD placement: anchors per call of the pair.
    thread_local std::vector<uint8_t> anchors;
    anchors.clear();
    const bool hudActive = settings().hudPlacement && QrvLogic::hudPlacementActive(hudAspectFactor, ext);
    if (hudActive) buildHudAnchors(params, hudAspectFactor, anchors);

    RasterScene current;
    // Moves the collected instance indices into the record as one scene. Empty scenes are not
    // stored, so closing twice in a row is harmless and each entry of sceneOrder refers to a scene
    // with draws.
    auto closeScene = [&] {
        if (current.empty()) return;
        record.scenes.push_back(current);
        record.sceneOrder.push_back(uint32_t(record.scenes.size() - 1));
        current.clear();
    };

    const RasterShaderUber *uber =
        params.rasterShaderCache != nullptr ? params.rasterShaderCache->getGPUShaderUber() : nullptr;
    uint32_t processed = 0;
    uint32_t callStart = 0;
    // The vertex-test-Z group: its owner instance while one is open.
    int64_t groupOwner = -1;
    // Viewport values of the last viewport projection.
    int32_t boundsLeft = 0, boundsTop = 0, boundsRight = 0, boundsBottom = 0;
    // maxCalls limits the calls of the whole pair, not of one projection. Calls in a projection
    // skipped for its null scissor union are not counted as processed, yet callStart still moves
    // past them.
    for (uint32_t p = 0; p < pair.projectionCount && processed < params.maxCalls;
         callStart += pair.projections[p].gameCallCount, p++) {
        const Projection &projection = pair.projections[p];
        if (projection.scissorUnion.isNull()) continue;

        float scaleX = aspectFactor;
        float projectionAspect = extendFactor;
        // Clip space spans 2 units over the view, so 1 / vpWidth is half a pixel.
        float offsetX = 1.0f / vpWidth;
        if (projection.usesViewport()) {
            const uint32_t v = projection.transformIndex;
            FixedRect clip(0, 0, 0, 0);
            uint16_t origin = NoOrigin;
            if (v < data.viewports.size() && 4 * size_t(v) + 3 < data.viewportClipRatios.size()) {
                const interop::RSPViewport &viewport = data.viewports[v];
                const int16_t *ratios = &data.viewportClipRatios[4 * size_t(v)];
                const float l = 4.0f * (viewport.translate.x - ratios[0] * viewport.scale.x);
                const float t = 4.0f * (viewport.translate.y - ratios[1] * viewport.scale.y);
                const float r = 4.0f * (viewport.translate.x - ratios[2] * viewport.scale.x);
                const float b = 4.0f * (viewport.translate.y - ratios[3] * viewport.scale.y);
                clip = FixedRect(int32_t(std::min(l, r)), int32_t(std::min(t, b)), int32_t(std::max(l, r)),
                                 int32_t(std::max(t, b)));
            }
            if (v < data.viewportOrigins.size()) origin = data.viewportOrigins[v];
            const FixedRect inside = clip.intersection(projection.scissorUnion);
            const bool fullScreenScene = !inside.isEmpty() && spansWidth(inside, unionRect) &&
                                         inside.lrx - inside.ulx > inside.lry - inside.uly && origin == NoOrigin;
            // A full-screen scene fills the wide view, so neither its vertices nor its viewport
            // are narrowed. Other viewports keep the narrowing chosen above.
            if (fullScreenScene) {
                scaleX = 1.0f;
                projectionAspect = 1.0f;
            } else if (hasOrigin(origin)) {
                const float o = float(int16_t(origin));
                // Shifts a viewport toward the edge its origin names. With a pillar of 160, a view
                // of 1280 and ext 1, origin 0 moves it by -0.25 in clip space, 512 leaves it in
                // place and 1024 moves it by +0.25. With ext 0 the terms cancel and nothing moves.
                offsetX += (o * pillar / 512.0f * ext + pillar * (1.0f - ext) - pillar) / (vpWidth / 2.0f);
            }
            const orvane::RenderViewport viewport = convertViewportRect(clip, scale, params.fbWidth, projectionAspect,
                                                                        ext, 0.0f, origin, origin);
            // Rounded outward so that partly covered pixels stay inside. The scissor of each
            // triangle call in this projection is later cut to these bounds.
            boundsLeft = int32_t(std::floor(viewport.x));
            boundsTop = int32_t(std::floor(viewport.y));
            boundsRight = int32_t(std::ceil(viewport.x + viewport.width));
            boundsBottom = int32_t(std::ceil(viewport.y + viewport.height));
        }
        const float2 projectionScale{scaleX, 1.0f};
        const float2 projectionOffset{offsetX, -1.0f / vpHeight};

        // Ray-traced lighting takes the 3D scene of a perspective projection.
        const bool feedsScene = raytracer != nullptr && raytracer->wantsScene() &&
                                projection.type == Projection::Perspective && storage->colorTarget != nullptr;
        if (feedsScene) {
            FramebufferRaytracer::SceneView view;
            const uint32_t t = projection.transformIndex;
            // A transform index outside the lists leaves that matrix at the view's default.
            if (t < data.viewTransforms.size()) view.view = data.viewTransforms[t];
            if (t < data.projTransforms.size()) view.projection = data.projTransforms[t];
            view.viewport = record.viewport;
            raytracer->beginScene(view, workload);
        }

        for (uint32_t j = 0; j < projection.gameCallCount && processed < params.maxCalls; j++, processed++) {
            const GameCall &gameCall = projection.gameCalls[j];
            const DrawCall &call = gameCall.callDesc;
            const uint8_t anchor = hudActive && callStart + j < anchors.size() ? anchors[callStart + j] : 0;
            uint16_t originL = call.rectLeftOrigin, originR = call.rectRightOrigin;
            uint16_t rectScissorOrigin = 0x400;
            if (anchor != 0) {
                // Anchor 1 pins the draw to the left edge, origin 0, and other non-zero anchors to
                // the right edge, 0x400. Both sides get the same origin so the rectangle moves
                // without changing its width, and its scissor follows it.
                originL = originR = rectScissorOrigin = anchor == 1 ? 0 : 0x400;
            }

            // Pushed together with the instance below, so both lists share one index. The scale
            // and offset written near the end of the loop rely on that, so no path may add to one
            // list alone.
            renderIndices.push_back(
                {call.callIndex, gameCall.faceIndicesStart, call.tileIndex, call.tileCount, loadHighlightColor(gameCall)});
            const uint32_t instanceIndex = uint32_t(instances.size());
            instances.emplace_back();
            InstanceDrawCall &instance = instances.back();
            const uint32_t omL = call.otherMode.L, omH = call.otherMode.H;
            const uint32_t cycle = (omH >> 20) & 3;
            const bool rectangleSpans = spansWidth(call.rect, unionRect);

            if (cycle == 3) {
                instance.type = InstanceDrawCall::Clear;
                // The fill colour is the memory pattern of one word: pixel x
                // takes byte 3 - x mod 4 of it in an 8-bit image, the high
                // half at even x and the low half at odd x in a 16-bit one.
                orvane::RenderColor phaseColors[4];
                uint32_t period = 1;
                if (storage->colorTarget != nullptr) {
                    const uint8_t siz = pair.colorImage.siz;
                    // The number of pixels one 32-bit fill word covers: four at 8 bits, one at 32
                    // bits and two at 16 bits.
                    period = siz == 1 ? 4 : (siz == 3 ? 1 : 2);
                    for (uint32_t k = 0; k < period; k++) {
                        float4 c;
                        if (siz == 1) {
                            // The highest byte belongs to the first pixel: for 0x11223344, k = 0
                            // gives 0x11 and k = 3 gives 0x44.
                            const float v = float((call.fillColor >> (8 * (3 - k))) & 0xFF) / 255.0f;
                            c = {v, v, v, v};
                        } else if (siz == 3) {
                            c = ColorConverter::RGBA32::toRGBAF(call.fillColor);
                        } else {
                            c = ColorConverter::RGBA16::toRGBAF(uint16_t(call.fillColor >> (16 * (1 - k))));
                        }
                        phaseColors[k] = {c.x, c.y, c.z, c.w};
                    }
                    instance.clearColor = phaseColors[0];
                    bool uniform = true;
                    for (uint32_t k = 1; k < period; k++) {
                        uniform = uniform && std::memcmp(&phaseColors[k], &phaseColors[0], sizeof(phaseColors[0])) == 0;
                    }
                    // Identical colours need no columns, so the fill becomes one plain clear with
                    // clearColor.
                    if (uniform) period = 1;
                } else {
                    // With no colour target the fill goes to depth, and the low 16 bits of the
                    // word hold the value.
                    instance.clearColor = {ColorConverter::D16::toF(uint16_t(call.fillColor)), 0.0f, 0.0f, 0.0f};
                }
                // A fill across the whole pair must still reach both edges of the wide view, so it
                // is neither narrowed nor misaligned.
                const float aspect = rectangleSpans ? 1.0f : extendFactor;
                const int32_t misalign = rectangleSpans ? 0 : int32_t(misalignment);
                orvane::RenderRect rect =
                    convertFixedRect(call.rect, scale, params.fbWidth, aspect, ext, misalign, originL, originR);
                // A fill stays inside the scissor and the target, as the
                // console's fill does; a clear outside the target is invalid.
                if (!call.scissor.isNull()) {
                    // The scissor is converted with the same aspect and misalignment as the fill,
                    // so that equal edges stay equal after scaling.
                    rect = intersect(rect, convertFixedRect(call.scissor, scale, params.fbWidth, aspect, ext,
                                                            misalign, rectScissorOrigin, rectScissorOrigin));
                }
                const RenderTarget *target = storage->colorTarget != nullptr ? storage->colorTarget : storage->depthTarget;
                if (target != nullptr) {
                    rect = intersect(rect, {0, 0, int32_t(target->width), int32_t(target->height)});
                }
                instance.clearRect = rect;
                if (period > 1 && !call.rect.isNull()) {
                    // One rectangle per column of the image the fill covers,
                    // grouped by colour.
                    instance.clearPhaseStart = uint32_t(clearPhases.size());
                    instance.clearPhaseCount = period;
                    // Rounds quarter pixels up to the first whole pixel at or after the edge: 4
                    // gives 1 and 5 gives 2. Used for both ends, it makes the range include first
                    // and exclude last.
                    const auto pixelEdge = [](int32_t quarters) { return (int64_t(quarters) + 3) >> 2; };
                    int64_t first = std::max<int64_t>(pixelEdge(call.rect.ulx), 0);
                    int64_t last = std::min<int64_t>(pixelEdge(call.rect.lrx), params.fbWidth);
                    if (!call.scissor.isNull()) {
                        first = std::max(first, pixelEdge(call.scissor.ulx));
                        last = std::min(last, pixelEdge(call.scissor.lrx));
                    }
                    for (uint32_t k = 0; k < period; k++) {
                        ClearPhase phase;
                        phase.color = phaseColors[k];
                        phase.rectStart = uint32_t(clearRects.size());
                        // Finds the first column at or after first whose position modulo the
                        // period is k. With first = 5, period 4 and k = 2, the unsigned difference
                        // wraps and its remainder is 1, so x starts at 6. The wrap does no harm
                        // because the period here is 2 or 4, which divides 2^64.
                        for (int32_t x = int32_t(first + int64_t((uint64_t(k) - uint64_t(first)) % period));
                             x < last; x += int32_t(period)) {
                            const FixedRect column(x * 4, call.rect.uly, (x + 1) * 4, call.rect.lry);
                            const orvane::RenderRect piece = intersect(
                                rect, convertFixedRect(column, scale, params.fbWidth, aspect, ext, misalign, originL,
                                                       originR));
                            // Columns cut away by the scissor or the target are dropped here. The
                            // phase itself is still stored, possibly with no rectangles, so
                            // clearPhaseCount always matches the entries pushed.
                            if (piece.left < piece.right && piece.top < piece.bottom) clearRects.push_back(piece);
                        }
                        phase.rectCount = uint32_t(clearRects.size()) - phase.rectStart;
                        clearPhases.push_back(phase);
                    }
                }
                current.push_back(instanceIndex);
                continue;
            }
            // Mode 2 ends the open group. Its instance is still recorded but draws no triangles of
            // its own, and later calls read the ordinary face indices again.
            if (call.vertexTestZMode == 2) {
                groupOwner = -1;
                current.push_back(instanceIndex);
                continue;
            }
            if (call.vertexTestZMode == 1) {
                instance.type = InstanceDrawCall::VertexTestZ;
                // The group's index count starts at zero and grows with each triangle call that
                // follows. Its source begins three indices after the call's start, and its output
                // goes to testZOutputStart, where those calls will read.
                instance.vertexTestZ = {scale, call.vertexTestZIndex, gameCall.faceIndicesStart + 3, testZOutputStart,
                                        0};
                // Kept as an index, not a pointer, because instances may reallocate while the
                // group is open.
                groupOwner = instanceIndex;
                current.push_back(instanceIndex);
                continue;
            }

            // Pipeline: the specialised one when it is compiled, else the ubershader's.
            const orvane::RenderPipeline *pipeline = nullptr;
            if (!params.ubershadersOnly && params.rasterShaderCache != nullptr) {
                // The lookup can return null, in which case the ubershader below takes over.
                if (RasterShader *shader = params.rasterShaderCache->getGPUShader(gameCall.shaderDesc)) {
                    pipeline = shader->pipeline.get();
                }
            }
            const bool zCmp = (omL & 0x10) != 0, zUpd = (omL & 0x20) != 0;
            if (pipeline == nullptr && uber != nullptr) {
                const bool copy = cycle == 2;
                const bool decal = (omL & 0xC00) == 0xC00;
                // Copy mode, cycle type 2, passes neither depth compare nor depth update. Decal
                // mode, with both bits of 0xC00 set, drops only the compare.
                pipeline = uber->getPipeline(!copy && zCmp && !decal, !copy && zUpd, (omL & 0x100) != 0);
                counts.uberFallbacks++;
            }
            if (pipeline == nullptr) counts.nullPipelines++;
            if (trace && drawCallTraces++ % 500 == 0) {
                std::fprintf(stderr, "[qrv][drawcall#%d] nullPipelines=%d uberFallbacks=%d\n", int(drawCallTraces),
                             int(counts.nullPipelines), int(counts.uberFallbacks));
            }
            instance.pipeline = pipeline;
            instance.shaderDescription = gameCall.shaderDesc;
            instance.triangleCount = call.triangleCount;

            // Raw triangles use these defaults unchanged. The viewport and rectangle branches
            // replace them so the scissor follows the geometry it clips.
            float scissorAspect = extendFactor;
            int32_t scissorMisalignment = 0;
            uint16_t scissorL = call.scissorLeftOrigin, scissorR = call.scissorRightOrigin;
            const bool groupOpen = groupOwner >= 0;
            if (projection.usesViewport()) {
                instance.type = InstanceDrawCall::RSPTriangles;
                // Inside a group the indices come from the depth test's output buffer, otherwise
                // straight from the face indices.
                instance.start = groupOpen ? testZOutputStart : gameCall.faceIndicesStart;
                instance.flags = groupOpen ? InstanceDrawCall::FlagTestZIndices : 0;
                instance.screenScale = projectionScale;
                instance.screenOffset = projectionOffset;
                // Moves an anchored flat draw sideways in clip space; for an anchor of zero this
                // passes the plain enum value through.
                instance.screenOffset.x +=
                    QrvLogic::hudShiftNdc(QrvLogic::HudAnchor(anchor), hudAspectFactor, ext);
                scissorAspect = projectionAspect;
            } else if (projection.type == Projection::Rectangle) {
                instance.type = InstanceDrawCall::Rectangle;
                bool framebufferSourced = false;
                for (uint32_t t = call.tileIndex; t < call.tileIndex + call.tileCount && t < data.callTiles.size();
                     t++) {
                    framebufferSourced = framebufferSourced || data.callTiles[t].tileCopyUsed;
                }
                float aspect = extendFactor;
                float misalign = misalignment;
                if (framebufferSourced || (originL == NoOrigin && originR == NoOrigin && rectangleSpans)) {
                    // Framebuffer contents and full-width rectangles without origins are stretched
                    // over the wide view. Aspect mode 2 opts out and keeps the narrowing.
                    if (call.rectAspect != 2) {
                        aspect = 1.0f;
                        misalign = 0.0f;
                    }
                } else if (call.rectAspect == 1) {
                    // Aspect mode 1 asks for the same stretch on rectangles that would not get it
                    // otherwise.
                    aspect = 1.0f;
                    misalign = 0.0f;
                }
                const orvane::RenderViewport rect =
                    convertViewportRect(call.rect, scale, params.fbWidth, aspect, ext, misalign, originL, originR);
                // The rectangle's share of the view: 640 pixels of 1280 give 0.5. The offset below
                // places its centre, measured from the centre of the view in half-view units.
                instance.screenScale = {rect.width / vpWidth, rect.height / vpHeight};
                // Clip space is y-up until the vertex program's final flip.
                instance.screenOffset = {(rect.x + rect.width / 2.0f - vpWidth / 2.0f) / (vpWidth / 2.0f) + halfPixel.x,
                                         -(rect.y + rect.height / 2.0f - vpHeight / 2.0f) / (vpHeight / 2.0f) +
                                             halfPixel.y};
                // Noise applies only when the two-bit field at bit 6 equals 2 and the call neither
                // tests nor writes depth. The negative flag refines it and is not set alone.
                if (params.postBlendNoise && ((omH >> 6) & 3) == 2 && !zCmp && !zUpd) {
                    instance.flags |= InstanceDrawCall::FlagPostBlendNoise;
                    if (params.postBlendNoiseNegative) instance.flags |= InstanceDrawCall::FlagPostBlendNegative;
                }
                instance.start = gameCall.rectIndexStart;
                scissorAspect = aspect;
                scissorMisalignment = int32_t(misalign);
                // Rectangles ignore the scissor origins of the call and use the anchor's edge, or
                // 0x400 without one.
                scissorL = scissorR = rectScissorOrigin;
            } else {
                instance.type = InstanceDrawCall::RawTriangles;
                instance.start = gameCall.rectIndexStart;
                instance.screenScale = projectionScale;
                instance.screenOffset = projectionOffset;
            }

            orvane::RenderRect scissor = convertFixedRect(call.scissor, scale, params.fbWidth, scissorAspect, ext,
                                                          scissorMisalignment, scissorL, scissorR);
            if (projection.usesViewport()) {
                // A call's own scissor may be larger than its viewport, so it is cut to the
                // viewport bounds computed above.
                scissor = intersect(scissor, {boundsLeft, boundsTop, boundsRight, boundsBottom});
            }
            instance.scissor = scissor;
            // Filled in only now because the branches above decide the values. Clears and
            // depth-test calls have already left the loop body and do not reach this.
            renderIndices[instanceIndex].screenScale = instance.screenScale;
            renderIndices[instanceIndex].screenOffset = instance.screenOffset;
            if (groupOpen && instance.type == InstanceDrawCall::RSPTriangles) {
                // Keeps the group's output packed. Two calls of 10 and 4 triangles starting at s
                // read from s and s + 30, and the owner ends with 42 indices.
                instances[size_t(groupOwner)].vertexTestZ.indexCount += 3 * call.triangleCount;
                testZOutputStart += 3 * call.triangleCount;
            }
            current.push_back(instanceIndex);

            // Meshes of the ray-traced scene: not blended with the framebuffer.
            if (feedsScene && instance.type == InstanceDrawCall::RSPTriangles && call.triangleCount > 0 && !groupOpen) {
                const uint32_t L = omL;
                // Four two-bit blender inputs, where the value 1 selects the colour already in the
                // framebuffer. A call using it in either cycle depends on what was drawn before,
                // so it stays out of the ray-traced scene.
                const bool readsMemory = ((L >> 30) & 3) == 1 || ((L >> 28) & 3) == 1 || ((L >> 22) & 3) == 1 ||
                                         ((L >> 20) & 3) == 1;
                if (!readsMemory) {
                    FramebufferRaytracer::Mesh mesh;
                    mesh.faceIndicesStart = gameCall.faceIndicesStart;
                    mesh.triangleCount = call.triangleCount;
                    // The count of the whole workload, since face indices address its shared
                    // vertex buffers and not a range per call.
                    mesh.vertexCount = uint32_t(vertexCount);
                    mesh.tileIndex = call.tileIndex;
                    mesh.culled = (gameCall.shaderDesc.flags & ShaderDescription::FlagCulling) != 0;
                    mesh.lit = (call.geometryMode & (1u << 17)) != 0;
                    mesh.opaque = ((omH >> 19) & 1) == 0;
                    raytracer->addMesh(mesh);
                }
            }
        }
        if (feedsScene) {
            // Closing here puts a boundary right after the perspective draws, so later HUD draws
            // fall in another scene. When several projections feed the raytracer, the last one
            // sets the trace position.
            closeScene();
            record.traceAfterScene = record.sceneOrder.empty() ? -1 : int32_t(record.sceneOrder.size() - 1);
        }
    }
    // Stores the draws after the last boundary, which would otherwise be lost with the local
    // scene.
    closeScene();
}

} // namespace Lumir
