// Per displayed frame, on the render thread: what the GPU reads for one
// frame drawn between two matched game frames.
//
// - TransformProcessor: world matrices at the displayed frame's weight and
//   at the previously displayed frame's weight, and the matrices for normals;
// - ProjectionProcessor: view, projection and view-projection matrices of
//   both frames (interpolated, or the inspector's free camera), widened
//   horizontally for outputs wider than the game's, and the same widening
//   applied to screen positions that display lists set directly;
// - TileProcessor: the texture-coordinate window of paired tiles;
// - LookAtProcessor: the look-at vectors of texture-coordinate generation.
//
// Each reads the game frames' maps (GameFrame::match), writes its lists into
// the workloads' draw data (cleared with their capacity kept, so nothing is
// allocated after the first frames) and uploads them with its own
// BufferUploader into the workload's buffer pairs that the draw-data upload
// fills with the game's values, so the vertex passes bind one buffer either
// way. Per displayed frame the caller runs, after matching:
//
//   projection.process, transform.process, tile.process, lookAt.process
//   -> each upload -> (other CPU work) -> each uploader()->wait()
//   -> record every uploader's before-barriers, copies, after-barriers
//
// The written lists must stay unchanged until the uploader's wait returns.
// The tile and look-at processors run only on frames whose tiles or look-ats
// are interpolated (the flags `GameFrame::match` returns).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_game_frame.h"

namespace Lumir {

class RenderWorker;

struct FrameProcessParams {
    RenderWorker *worker = nullptr;
    WorkloadSlots *workloadQueue = nullptr;
    const GameFrame *curFrame = nullptr;  // the game frame displayed
    const GameFrame *prevFrame = nullptr; // the frame it was matched against; null: none
    // 0 shows the previous game frame, 1 the current one. Without frame
    // generation the caller passes 1 and 0.
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
};

// Shared by the four: the uploader and its reusable upload list.
class FrameProcessor {
public:
    // Creates the uploader on the worker's device, replacing an earlier one.
    void setup(RenderWorker *worker);
    // Null before `setup`.
    BufferUploader *uploader() const { return bufferUploader.get(); }
    // The uploads of the last `upload` call.
    const std::vector<BufferUploader::Upload> &uploads() const { return uploadList; }

protected:
    void submit(const FrameProcessParams &params);

    std::unique_ptr<BufferUploader> bufferUploader;
    std::vector<BufferUploader::Upload> uploadList;
};

class TransformProcessor : public FrameProcessor {
public:
    using ProcessParams = FrameProcessParams;
    // Fills lerpWorldTransforms, prevWorldTransforms and invTWorldTransforms
    // of every workload of the current frame (only the last without a
    // previous frame).
    void process(const ProcessParams &params);
    // Three uploads per workload: into worldTransformsBuffer,
    // prevWorldTransformsBuffer and invTWorldTransformsBuffer.
    void upload(const ProcessParams &params);
};

class ProjectionProcessor : public FrameProcessor {
public:
    struct ProcessParams : FrameProcessParams {
        // Horizontal factor of the output's aspect ratio over the game's
        // (perspective x is divided by it); positive, 1 for the game's own.
        float aspectRatioScale = 1.0f;
    };
    // Fills the mod*, prev* matrix lists, projectionScaleX and the
    // aspect-adjusted modify words of every workload of the current frame.
    void process(const ProcessParams &params);
    void processScene(const ProcessParams &params, const GameScene &scene, size_t sceneIndex);
    // Per workload the view-projections into viewProjTransformsBuffer, and
    // the adjusted modify words into modifyWordsAspectBuffer when any changed.
    void upload(const ProcessParams &params);
};

class TileProcessor : public FrameProcessor {
public:
    using ProcessParams = FrameProcessParams;
    // lerpRdpTiles of every mapped workload; nothing without a previous frame.
    void process(const ProcessParams &params);
    void upload(const ProcessParams &params);
};

class LookAtProcessor : public FrameProcessor {
public:
    using ProcessParams = FrameProcessParams;
    // lerpLookAts of every mapped workload; nothing without a previous frame.
    void process(const ProcessParams &params);
    void upload(const ProcessParams &params);
};

} // namespace Lumir
