/*
 * Prepares matrices, projections, tile windows and look-at vectors of a frame's workloads for one
 * presented moment between two game frames, then sends them to the GPU. Each processor works in
 * two steps: process derives new arrays in DrawData from the game's arrays and the frame's match
 * maps, and upload lists those arrays and passes the list to the shared submit. process has to run
 * before upload with the same params, because the list holds raw pointers into the vectors that
 * process fills. Entries without a match fall back to the game's own values, so derived arrays
 * stay aligned by index with the game's arrays.
 */
#include "lumir/lumir_frame_processors.h"

#include <cmath>

#include "lumir/lumir_math.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/qrv_logic.h"

namespace Lumir {

namespace {
namespace Flag = orvane::RenderBufferFlag;

// Normals need the inverse transpose: under non-uniform scale the plain matrix would tilt them off
// their surface.
float4x4 inverseTranspose(const float4x4 &m) { return hlsl::transpose(hlsl::inverse(m)); }

// False as soon as one element is NaN or infinite, as can follow from inverting a singular matrix.
bool allFinite(const float4x4 &m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(m[r][c])) return false;
        }
    }
    return true;
}

// Root of the summed squares of the rotation and scale part. Rotation does not change it and
// translation is left out, so it measures scale alone: identity gives about 1.732, and a uniform
// scale of 2 doubles that.
float upper3x3Norm(const float4x4 &m) {
    float sum = 0.0f;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) sum += m[r][c] * m[r][c];
    }
    return std::sqrt(sum);
}

// Multiplies column 0 (every row's x) by f.
void scaleColumn0(float4x4 &m, float f) {
    // Matrices are composed as mul(view, proj), so column 0 of a projection produces clip x.
    // Scaling it changes the horizontal extent and leaves y, z and w alone.
    for (int r = 0; r < 4; r++) m[r][0] *= f;
}

// Converts pixels to the quarter-pixel integers compared with FixedRect edges, rounding to
// nearest: 80.1 becomes 320.4 and then 320.
int32_t roundQuarter(float value) { return int32_t(std::round(value * 4.0f)); }

// Describes elements 0 to end of a vector as one upload. The result keeps the address of the
// vector's storage and of the buffer pair, so neither may move or be resized until submit has run,
// and end must not exceed the vector's size.
template <typename T>
BufferUploader::Upload wholeUpload(const std::vector<T> &list, uint64_t end, BufferPair &pair,
                                   orvane::RenderBufferFlags flags, BufferUploader::Formats formats = {}) {
    return BufferUploader::Upload{list.data(), 0, end, sizeof(T), flags, formats, &pair};
}
} // namespace

// The old uploader is destroyed before its successor is built; the assignment alone would have
// both alive for a moment. Uploads are tied to this worker's device from here on.
void FrameProcessor::setup(RenderWorker *worker) {
    bufferUploader.reset();
    bufferUploader = std::make_unique<BufferUploader>(worker->device);
}

// Does nothing until setup has created the uploader.
void FrameProcessor::submit(const FrameProcessParams &params) {
    if (bufferUploader != nullptr) bufferUploader->submit(params.worker, uploadList);
}

// Handles each workload in one of three ways. With no previous frame, only the inverse transposes
// are built and the other two lists stay empty, which upload allows for. An unmapped workload gets
// the game's matrices for both moments. A mapped one is interpolated matrix by matrix.
void TransformProcessor::process(const ProcessParams &params) {
    WorkloadSlots &queue = *params.workloadQueue;
    const GameFrame &curFrame = *params.curFrame;
    for (uint32_t slot : curFrame.workloads) {
        DrawData &w = queue.workload(slot).drawData;
        const size_t count = w.worldTransforms.size();
        // The lists are refilled with push_back, so leftovers from an earlier presented moment
        // would shift every index.
        w.lerpWorldTransforms.clear();
        w.prevWorldTransforms.clear();
        w.invTWorldTransforms.clear();
        if (params.prevFrame == nullptr) {
            for (size_t i = 0; i < count; i++) w.invTWorldTransforms.push_back(inverseTranspose(w.worldTransforms[i]));
            continue;
        }
        // Stands in for slots beyond the end of workloadMaps, so the code below can test a map
        // without a separate null case.
        static const GameFrameMap::WorkloadMap unmapped;
        const GameFrameMap::WorkloadMap &map = slot < curFrame.workloadMaps.size() ? curFrame.workloadMaps[slot] : unmapped;
        // Using one matrix for both moments means no motion. One entry goes into each list, which
        // keeps index i the same in all three.
        const auto appendGameMatrix = [&](size_t i) {
            w.lerpWorldTransforms.push_back(w.worldTransforms[i]);
            w.prevWorldTransforms.push_back(w.worldTransforms[i]);
            w.invTWorldTransforms.push_back(inverseTranspose(w.worldTransforms[i]));
        };
        if (!map.mapped) {
            for (size_t i = 0; i < count; i++) appendGameMatrix(i);
            continue;
        }
        if (count == 0) continue;
        const DrawData &p = queue.workload(map.prevWorkloadIndex).drawData;
        // Read once per workload, so a change of the flag midway cannot split its matrices between
        // two rules.
        const bool interpActive = qrvInterpActive.load(std::memory_order_relaxed);
        for (size_t i = 0; i < count; i++) {
            const float4x4 &wc = w.worldTransforms[i];
            const GameFrameMap::TransformMap *t = i < map.transforms.size() ? &map.transforms[i] : nullptr;
            const uint32_t pi = t != nullptr ? t->prevIndex : 0;
            const bool local = t != nullptr && t->independent;
            // An independent transform is interpolated in local space and its base applied
            // afterwards; others are interpolated directly in world space. prevIndex is used with
            // whichever list is chosen, so the range check below has to test that list.
            const std::vector<float4x4> &prevSource = local ? p.localTransforms : p.worldTransforms;
            // The null test comes first because the later terms read through t. Any failed test
            // still appends an entry, since skipping one would misalign all later matrices.
            if (t == nullptr || !t->matched || pi >= prevSource.size() || (local && i >= w.localTransforms.size())) {
                appendGameMatrix(i);
                continue;
            }
            const float4x4 &aPrev = prevSource[pi];
            const float4x4 &aCur = local ? w.localTransforms[i] : wc;
            // One pair of poses is sampled at two weights: fPrev for the earlier moment and fCur
            // for the one being presented.
            float4x4 fPrev = t->rigidBody.lerp(params.prevFrameWeight, aPrev, aCur, true);
            float4x4 fCur = t->rigidBody.lerp(params.curFrameWeight, aPrev, aCur, true);

            if (local) {
                // Local x base, then the correction that makes weight 1 land
                // exactly on the game's world matrix.
                const float4x4 nCur = i < w.baseTransforms.size() ? w.baseTransforms[i] : float4x4::identity();
                // The base moves only while the flag is set and the previous workload has a base
                // at that index. Otherwise the current base serves both moments and only the local
                // part moves.
                const bool lerpBase = interpActive && pi < p.baseTransforms.size();
                const float4x4 nPrev = lerpBase ? lerpMatrix(p.baseTransforms[pi], nCur, params.prevFrameWeight) : nCur;
                const float4x4 nNow = lerpBase ? lerpMatrix(p.baseTransforms[pi], nCur, params.curFrameWeight) : nCur;
                fPrev = hlsl::mul(fPrev, nPrev);
                fCur = hlsl::mul(fCur, nNow);
                // When local times base already equals the world matrix, x is the identity. When
                // the base is missing and identity took its place, x becomes inverse(aCur) times
                // wc and so supplies the absent part.
                const float4x4 x = hlsl::mul(hlsl::inverse(hlsl::mul(aCur, nCur)), wc);
                const float4x4 correctedPrev = hlsl::mul(fPrev, x);
                const float4x4 correctedCur = hlsl::mul(fCur, x);
                // Both moments take the correction or neither does, so they stay comparable. A
                // local matrix that cannot be inverted, such as one scaled to zero, can make x
                // non-finite; the uncorrected products are then kept. Testing one element first is
                // a cheap way out.
                if (std::isfinite(correctedCur[0][0]) && allFinite(correctedPrev) && allFinite(correctedCur)) {
                    fPrev = correctedPrev;
                    fCur = correctedCur;
                }
            }

            // A similar pair drops the rigid body result, and any local-space result, for a plain
            // blend of the two world matrices. The range is checked again because a local
            // transform was so far only checked against localTransforms.
            if (t->similar && pi < p.worldTransforms.size()) {
                fPrev = lerpMatrix(p.worldTransforms[pi], wc, params.prevFrameWeight);
                fCur = lerpMatrix(p.worldTransforms[pi], wc, params.curFrameWeight);
            }

            if (interpActive) {
                // An interpolated scale far from the game's is a bad pair, not motion.
                const float s = upper3x3Norm(fCur);
                const float g = upper3x3Norm(wc);
                // Writing the first test as a negated >= also catches NaN, which fails every
                // comparison. The tiny limits keep the ratio from dividing by almost zero. With a
                // game norm of 1.732, an interpolated 1.0 gives a ratio of 1.73 and is kept, while
                // 0.8 gives 2.17 and both moments snap to the game's matrix.
                if (!(s >= 0.000001f) || std::isinf(s) || g < 0.000001f || std::max(s, g) / std::min(s, g) > 2.0f) {
                    fPrev = wc;
                    fCur = wc;
                }
            }

            w.lerpWorldTransforms.push_back(fCur);
            // Taken from the interpolated matrix rather than the game's, so lighting follows the
            // pose that is drawn.
            w.invTWorldTransforms.push_back(inverseTranspose(fCur));
            w.prevWorldTransforms.push_back(fPrev);
        }
    }
}

// Tests the same condition as process: without a previous frame the interpolated lists are empty,
// so the game's matrices fill both the current and the previous buffer.
void TransformProcessor::upload(const ProcessParams &params) {
    uploadList.clear();
    const bool interpolated = params.prevFrame != nullptr;
    for (uint32_t slot : params.curFrame->workloads) {
        Workload &workload = params.workloadQueue->workload(slot);
        const DrawData &d = workload.drawData;
        DrawBuffers &b = workload.drawBuffers;
        // One length serves all three uploads because process appends exactly one entry per world
        // transform to each list it fills.
        const uint64_t end = d.worldTransforms.size();
        uploadList.push_back(wholeUpload(interpolated ? d.lerpWorldTransforms : d.worldTransforms, end,
                                         b.worldTransformsBuffer, Flag::STORAGE));
        uploadList.push_back(wholeUpload(interpolated ? d.prevWorldTransforms : d.worldTransforms, end,
                                         b.prevWorldTransformsBuffer, Flag::STORAGE));
        uploadList.push_back(wholeUpload(d.invTWorldTransforms, end, b.invTWorldTransformsBuffer, Flag::STORAGE));
    }
    submit(params);
}

// Runs three passes whose order matters. The first seeds the derived arrays with the game's
// values, the second lets the scenes overwrite the transforms they use, and the third needs the
// final horizontal scales to adjust modified vertex positions.
void ProjectionProcessor::process(const ProcessParams &params) {
    WorkloadSlots &queue = *params.workloadQueue;
    const GameFrame &curFrame = *params.curFrame;
    for (uint32_t slot : curFrame.workloads) {
        DrawData &d = queue.workload(slot).drawData;
        // Transforms that no scene entry reaches keep these values and a scale of 1, so the
        // uploaded array has no gaps.
        d.modViewTransforms = d.viewTransforms;
        d.prevViewTransforms = d.viewTransforms;
        d.modProjTransforms = d.projTransforms;
        d.prevProjTransforms = d.projTransforms;
        d.modViewProjTransforms = d.viewProjTransforms;
        d.prevViewProjTransforms = d.viewProjTransforms;
        d.projectionScaleX.assign(d.viewProjTransforms.size(), 1.0f);
    }

    // Perspective and orthographic scenes are both numbered from 0, so the index alone does not
    // identify a scene; processScene also checks the projection type.
    for (size_t i = 0; i < curFrame.perspectiveScenes.size(); i++) processScene(params, curFrame.perspectiveScenes[i], i);
    for (size_t i = 0; i < curFrame.orthographicScenes.size(); i++) {
        processScene(params, curFrame.orthographicScenes[i], i);
    }

    for (uint32_t slot : curFrame.workloads) {
        DrawData &d = queue.workload(slot).drawData;
        d.modifyWordsAspectChanged = false;
        // Starts from the game's words each time. Adjusting the previous result again would apply
        // the scale twice.
        d.modifyWordsAspect = d.modifyWords;
        // The words come in pairs of key and value, so k steps over the values and k - 1 is the
        // key. A lone key at the end is never read.
        for (size_t k = 1; k < d.modifyWordsAspect.size(); k += 2) {
            const uint32_t key = d.modifyWordsAspect[k - 1];
            if (key & 1) continue; // not a screen position
            // The low bit of the key selects the kind of change and the rest is the vertex: key 10
            // is the position of vertex 5, while key 11 is skipped above.
            const uint32_t vertex = key / 2;
            if (vertex >= d.vertexViewportIndices.size()) continue;
            const uint32_t t = d.vertexViewportIndices[vertex];
            // An exact comparison is enough, since unscaled transforms hold the literal 1.0f and a
            // ratio of exactly 1 also divides to 1.0f.
            if (t >= d.projectionScaleX.size() || t >= d.viewports.size() || d.projectionScaleX[t] == 1.0f) continue;
            d.modifyWordsAspect[k] = QrvLogic::modifiedScreenXYForAspect(d.modifyWordsAspect[k],
                                                                         d.viewports[t].translate.x,
                                                                         d.projectionScaleX[t]);
            d.modifyWordsAspectChanged = true;
        }
    }
}

// Computes the matrices of each transform a scene refers to, always from the game's originals. If
// two entries share a transform, the later one replaces the earlier result instead of adding to
// it.
void ProjectionProcessor::processScene(const ProcessParams &params, const GameScene &scene, size_t sceneIndex) {
    WorkloadSlots &queue = *params.workloadQueue;
    const GameFrame &curFrame = *params.curFrame;
    for (const GameIndices::Projection &entry : scene) {
        if (entry.workloadIndex >= WorkloadSlots::Count) continue;
        Workload &workload = queue.workload(entry.workloadIndex);
        if (entry.pairIndex >= workload.fbPairs.size()) continue;
        const FramebufferPair &pair = workload.fbPairs[entry.pairIndex];
        if (entry.projectionIndex >= pair.projections.size()) continue;
        const Projection &j = pair.projections[entry.projectionIndex];
        DrawData &d = workload.drawData;
        const uint32_t t = j.transformIndex;
        // Skipped entries leave their transform with the values seeded in process.
        if (j.scissorUnion.isNull()) continue;
        if (t >= d.viewTransforms.size() || t >= d.projTransforms.size() || t >= d.viewProjTransforms.size() ||
            t >= d.modViewTransforms.size()) {
            continue;
        }

        // Interpolation source: the matched view-projection of the previous frame.
        const RigidBody *body = nullptr;
        float4x4 viewPrev{}, projPrev{};
        // An enabled debugger camera turns interpolation off for the whole workload, so its view
        // is not blended with the game's previous one.
        if (params.prevFrame != nullptr && entry.workloadIndex < curFrame.workloadMaps.size() &&
            !workload.debuggerCamera.enabled) {
            const GameFrameMap::WorkloadMap &map = curFrame.workloadMaps[entry.workloadIndex];
            if (map.mapped && t < map.viewProjections.size() && map.viewProjections[t].matched) {
                const DrawData &p = queue.workload(map.prevWorkloadIndex).drawData;
                const uint32_t y = map.viewProjections[t].prevIndex;
                if (y < p.viewTransforms.size() && y < p.projTransforms.size()) {
                    viewPrev = p.viewTransforms[y];
                    projPrev = p.projTransforms[y];
                    // A non-null body also signals that viewPrev and projPrev were filled, so it
                    // is set last and only after both range checks.
                    body = &map.viewProjections[t].rigidBody;
                }
            }
        }

        // Horizontal widening.
        float f = 1.0f;
        // A transform without a valid group gets 0, which means the choice is made from the
        // geometry below.
        const uint8_t aspect = t < d.projectionGroupIndices.size() &&
                                       d.projectionGroupIndices[t] < d.transformGroups.size()
                                   ? d.transformGroups[d.projectionGroupIndices[t]].aspect
                                   : 0;
        if (aspect == 2) {
            // The value 2 forces the scaling and values other than 0 and 2 leave f at 1. With an
            // aspectRatioScale of 4/3, f is 0.75, so a point at the right edge of the original
            // picture lands three quarters of the way out.
            f = 1.0f / params.aspectRatioScale;
        } else if (aspect == 0) {
            FixedRect rect = j.scissorUnion;
            if (j.usesViewport() && t < d.viewports.size() && 4 * size_t(t) + 3 < d.viewportClipRatios.size()) {
                const interop::RSPViewport &v = d.viewports[t];
                const int16_t *ratios = &d.viewportClipRatios[4 * size_t(t)];
                // Each clip ratio places one edge of the viewport. With translate.x 160, scale.x
                // 160 and ratios 1 and -1, the edges are 0 and 320 pixels, or 0 and 1280 in
                // quarters. A negative scale swaps them, hence the min and max below.
                const int32_t x0 = roundQuarter(v.translate.x - ratios[0] * v.scale.x);
                const int32_t y0 = roundQuarter(v.translate.y - ratios[1] * v.scale.y);
                const int32_t x1 = roundQuarter(v.translate.x - ratios[2] * v.scale.x);
                const int32_t y1 = roundQuarter(v.translate.y - ratios[3] * v.scale.y);
                rect = rect.intersection(
                    FixedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)));
            }
            const bool noOrigin = t < d.viewportOrigins.size() && d.viewportOrigins[t] == 0x800;
            // Scales only what spans the full width of the draw area and is strictly wider than
            // tall, so insets and square views keep their shape. A region of 1280 by 960 quarters
            // passes the shape test, and one of 960 by 960 does not.
            if (!rect.isEmpty() && rect.ulx <= pair.drawRect.ulx && rect.lrx >= pair.drawRect.lrx &&
                rect.lrx - rect.ulx > rect.lry - rect.uly && noOrigin) {
                f = 1.0f / params.aspectRatioScale;
            }
        }
        // Kept for the last pass of process, which must move modified screen positions by the same
        // factor.
        if (t < d.projectionScaleX.size()) d.projectionScaleX[t] = f;

        d.modViewTransforms[t] = d.viewTransforms[t];
        d.modProjTransforms[t] = d.projTransforms[t];
        d.modViewProjTransforms[t] = d.viewProjTransforms[t];
        const DebuggerCamera &camera = workload.debuggerCamera;
        if (camera.enabled && j.type == Projection::Perspective && camera.sceneIndex == sceneIndex) {
            d.modViewTransforms[t] = camera.viewMatrix;
            d.modProjTransforms[t] = camera.projMatrix;
        }
        // Applied after the camera override, so a debugger view is widened like the game's own.
        scaleColumn0(d.modProjTransforms[t], f);

        if (body != nullptr) {
            // The previous projection needs the same factor; blending a scaled with an unscaled
            // matrix would make the picture's width drift between frames.
            scaleColumn0(projPrev, f);
            // Copied because the next writes replace these elements while the second blend still
            // needs the unblended values.
            const float4x4 viewNow = d.modViewTransforms[t];
            const float4x4 projNow = d.modProjTransforms[t];
            d.modViewTransforms[t] = body->lerp(params.curFrameWeight, viewPrev, viewNow, true);
            d.prevViewTransforms[t] = body->lerp(params.prevFrameWeight, viewPrev, viewNow, true);
            // A body with neither linear nor angular motion does not blend the projection, so both
            // moments use the current one.
            if (body->linear || body->angular) {
                d.modProjTransforms[t] = lerpMatrix(projPrev, projNow, params.curFrameWeight);
                d.prevProjTransforms[t] = lerpMatrix(projPrev, projNow, params.prevFrameWeight);
            } else {
                d.prevProjTransforms[t] = projNow;
            }
        } else {
            d.prevViewTransforms[t] = d.modViewTransforms[t];
            d.prevProjTransforms[t] = d.modProjTransforms[t];
        }
        // The product is rebuilt from the blended parts, so it always agrees with the view and
        // projection stored beside it.
        d.modViewProjTransforms[t] = hlsl::mul(d.modViewTransforms[t], d.modProjTransforms[t]);
        d.prevViewProjTransforms[t] = hlsl::mul(d.prevViewTransforms[t], d.prevProjTransforms[t]);
    }
}

void ProjectionProcessor::upload(const ProcessParams &params) {
    uploadList.clear();
    for (uint32_t slot : params.curFrame->workloads) {
        Workload &workload = params.workloadQueue->workload(slot);
        const DrawData &d = workload.drawData;
        DrawBuffers &b = workload.drawBuffers;
        uploadList.push_back(
            wholeUpload(d.modViewProjTransforms, d.viewProjTransforms.size(), b.viewProjTransformsBuffer, Flag::STORAGE));
        // Sent only when process rewrote at least one word; otherwise the aspect buffer is left as
        // it was.
        if (d.modifyWordsAspectChanged) {
            uploadList.push_back(wholeUpload(d.modifyWordsAspect, d.modifyWordsAspect.size(), b.modifyWordsAspectBuffer,
                                             Flag::FORMATTED, {orvane::RenderFormat::R32_UINT}));
        }
    }
    submit(params);
}

// Workloads without a mapped predecessor are passed over and their lerpRdpTiles left untouched.
// upload repeats the same tests so that it never sends such a list.
void TileProcessor::process(const ProcessParams &params) {
    if (params.prevFrame == nullptr) return;
    const GameFrame &curFrame = *params.curFrame;
    const float w = params.curFrameWeight;
    for (uint32_t slot : curFrame.workloads) {
        if (slot >= curFrame.workloadMaps.size() || !curFrame.workloadMaps[slot].mapped) continue;
        const GameFrameMap::WorkloadMap &map = curFrame.workloadMaps[slot];
        DrawData &d = params.workloadQueue->workload(slot).drawData;
        d.lerpRdpTiles = d.rdpTiles;
        for (size_t i = 0; i < d.lerpRdpTiles.size() && i < map.tiles.size(); i++) {
            if (!map.tiles[i].matched) continue;
            // The previous window is the current one less the tile's delta,
            // which stays steady when the coordinates wrap.
            const float4 &delta = map.tiles[i].delta;
            interop::RDPTile &tile = d.lerpRdpTiles[i];
            // At weight 1 the window is the game's. With uls 40, delta.x 8 and weight 0.25 it
            // becomes 40 - 0.75 * 8 = 34.
            tile.uls -= (1.0f - w) * delta.x;
            tile.ult -= (1.0f - w) * delta.y;
            tile.lrs -= (1.0f - w) * delta.z;
            tile.lrt -= (1.0f - w) * delta.w;
        }
    }
}

void TileProcessor::upload(const ProcessParams &params) {
    // Cleared before the early return, so entries from an earlier call do not linger with old
    // pointers.
    uploadList.clear();
    if (params.prevFrame == nullptr) return;
    for (uint32_t slot : params.curFrame->workloads) {
        // Has to match the test in process, or a list left over from another frame would be sent.
        if (slot >= params.curFrame->workloadMaps.size() || !params.curFrame->workloadMaps[slot].mapped) continue;
        Workload &workload = params.workloadQueue->workload(slot);
        const DrawData &d = workload.drawData;
        uploadList.push_back(wholeUpload(d.lerpRdpTiles, d.rdpTiles.size(), workload.drawBuffers.rdpTilesBuffer,
                                         Flag::STORAGE));
    }
    if (!uploadList.empty()) submit(params);
}

void LookAtProcessor::process(const ProcessParams &params) {
    if (params.prevFrame == nullptr) return;
    const GameFrame &curFrame = *params.curFrame;
    // The share of the frame's change still to come: at weight 0.75 a quarter of each delta is
    // taken back off the current vector.
    const float back = 1.0f - params.curFrameWeight;
    for (uint32_t slot : curFrame.workloads) {
        if (slot >= curFrame.workloadMaps.size() || !curFrame.workloadMaps[slot].mapped) continue;
        const GameFrameMap::WorkloadMap &map = curFrame.workloadMaps[slot];
        DrawData &d = params.workloadQueue->workload(slot).drawData;
        d.lerpLookAts = d.lookAts;
        for (size_t i = 0; i < d.lerpLookAts.size() && i < map.lookAts.size(); i++) {
            // Unmatched entries keep the game's vectors from the copy above.
            if (!map.lookAts[i].matched) continue;
            const GameFrameMap::LookAtMap &m = map.lookAts[i];
            d.lerpLookAts[i].x = d.lerpLookAts[i].x - float3{m.deltaX.x, m.deltaX.y, m.deltaX.z} * back;
            d.lerpLookAts[i].y = d.lerpLookAts[i].y - float3{m.deltaY.x, m.deltaY.y, m.deltaY.z} * back;
        }
    }
}

void LookAtProcessor::upload(const ProcessParams &params) {
    uploadList.clear();
    if (params.prevFrame == nullptr) return;
    for (uint32_t slot : params.curFrame->workloads) {
        // The same condition as in process, since only those workloads had lerpLookAts refreshed.
        if (slot >= params.curFrame->workloadMaps.size() || !params.curFrame->workloadMaps[slot].mapped) continue;
        Workload &workload = params.workloadQueue->workload(slot);
        const DrawData &d = workload.drawData;
        uploadList.push_back(wholeUpload(d.lerpLookAts, d.lookAts.size(), workload.drawBuffers.lookAtsBuffer,
                                         Flag::STORAGE));
    }
    if (!uploadList.empty()) submit(params);
}

} // namespace Lumir
