// The lighting add-on's trace, filter and composite passes and their GPU
// timings. Reached only on a device that can trace, with programs supplied.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_qrv_user_switches.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/qrv_logic.h"

namespace Lumir {

namespace {

using orvane::RenderTextureLayout;

std::optional<float> envFloat(const char *name) {
    const std::optional<std::string> value = QrvRaytracer::envValue(name);
    if (!value) return std::nullopt;
    return float(std::atof(value->c_str()));
}

bool envSet(const char *name) { return QrvRaytracer::envValue(name).has_value(); }

constexpr orvane::RenderFormat SharedColorFormat = orvane::RenderFormat(2); // four 32-bit floats
constexpr orvane::RenderFormat SharedHalfFormat = orvane::RenderFormat(43); // one 16-bit float
constexpr orvane::RenderFormat SlotFormat = orvane::RenderFormat(10);       // four 16-bit floats
// Size of each parameter buffer and of its binding; QrvTrace::Params has to fit within it, since
// uploadParams copies the whole struct.
constexpr uint64_t ParameterBytes = 1024;
constexpr uint32_t BlueNoiseSide = 64;

// Decides two things that must agree: whether the filter pass runs and whether the composite
// multiplies the frame instead of alpha blending over it.
bool lightingView(uint32_t mode) { return mode == 2 || mode == 7; }

void copyMatrix(float *out, const QrvScene::Matrix &m) { std::memcpy(out, m.data(), sizeof(float) * 16); }

} // namespace

// Seconds from the injected clock if there is one, otherwise from a monotonic clock, so changes to
// the system time can't make animations jump.
double QrvRaytracer::now() const {
    if (clock) return clock();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

// Turning support off only clears the flag; resources already created stay and are found again
// when it is turned back on.
void QrvRaytracer::forceSupported(bool on) {
    supportedFlag = on;
    if (on) createSupportedResources();
}

// Runs its body once: blueNoise is created last and doubles as the sign that setup is done. If
// that buffer couldn't be created, the next call goes through everything again.
void QrvRaytracer::createSupportedResources() {
    if (device == nullptr || blueNoise) return;
    // Without this pool stamp and collectTimings return at once, so timing costs nothing unless it
    // is asked for.
    if (envSet("QRV_GPU_LOG")) timestamps = device->createQueryPool(TimestampCount);
    for (auto &buffer : parameterBuffers) {
        buffer = device->createBuffer({ParameterBytes, orvane::RenderHeapType::UPLOAD, orvane::RenderBufferFlag::CONSTANT});
    }
    const std::vector<float> tile = QrvLogic::blueNoiseTile(BlueNoiseSide);
    const uint64_t bytes = tile.size() * sizeof(float);
    blueNoise = device->createBuffer({bytes, orvane::RenderHeapType::UPLOAD, orvane::RenderBufferFlag::STORAGE});
    if (void *mapped = blueNoise ? blueNoise->map() : nullptr) {
        std::memcpy(mapped, tile.data(), bytes);
        blueNoise->unmap();
    }
}

// Writes a GPU timestamp and notes its bit, so collectTimings can tell which were written. Stamps
// 0 and 1 enclose the build, 2 and 3 the trace, 4 follows the filter, and 5 and 6 enclose the
// composite.
void QrvRaytracer::stamp(orvane::RenderCommandList *list, uint32_t index) {
    if (!timestamps) return;
    list->writeTimestamp(timestamps.get(), index);
    timing.flags |= 1u << index;
}

std::unique_ptr<orvane::RenderTexture> QrvRaytracer::traceTexture(QrvScene::Size size, orvane::RenderFormat format) {
    return device->createTexture(orvane::RenderTextureDesc::Texture2D(
        size.width, size.height, 1, format, orvane::RenderTextureFlag::STORAGE | orvane::RenderTextureFlag::UNORDERED_ACCESS));
}

// Two sets of textures with separate lifetimes. The shared pair follows the target size and scale;
// a slot's own textures follow traceSize and are replaced when that slot is next used, so a resize
// doesn't touch idle slots. Returns false if any texture is missing.
bool QrvRaytracer::prepareTextures(RenderTarget *target, Slot &slot) {
    if (!sharedTextures[0] || !sharedTextures[1] || target->width != targetWidth || target->height != targetHeight ||
        traceScale != texturesScale) {
        texturesScale = traceScale;
        targetWidth = target->width;
        targetHeight = target->height;
        traceSize = QrvScene::traceSize(targetWidth, targetHeight, traceScale);
        retire(std::move(sharedTextures[0]));
        retire(std::move(sharedTextures[1]));
        sharedTextures[0] = traceTexture(traceSize, SharedColorFormat);
        sharedTextures[1] = traceTexture(traceSize, SharedHalfFormat);
    }
    if (!slot.output || slot.textureSize != traceSize) {
        for (auto &texture : slot.history) retire(std::move(texture));
        retire(std::move(slot.output));
        slot.history[0] = traceTexture(traceSize, SlotFormat);
        slot.history[1] = traceTexture(traceSize, SlotFormat);
        slot.output = traceTexture(traceSize, SlotFormat);
        slot.textureSize = traceSize;
        // New textures hold no image yet, so the slot must count as never traced and without
        // history, or a reuse path would show undefined contents.
        slot.lastTrace = Slot::NoTrace;
        slot.historyValid = false;
    }
    return sharedTextures[0] && sharedTextures[1] && slot.history[0] && slot.history[1] && slot.output;
}

// Rebuilds the pipeline only when target format, sample count or debug mode changes, since these
// are baked into it.
void QrvRaytracer::prepareComposite(RenderTarget *target) {
    const CompositeKey key{target->format, target->multisampling.sampleCount, debugModeValue.load()};
    if (composite && key == compositeKey) return;
    orvane::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = programs->compositeLayout.get();
    desc.vertexShader = programs->compositeVertex.get();
    desc.pixelShader = programs->compositePixel.get();
    desc.multisampling = target->multisampling;
    desc.renderTargetFormat[0] = target->format;
    desc.renderTargetCount = 1;
    orvane::RenderBlendDesc blend = orvane::RenderBlendDesc::AlphaBlend();
    if (lightingView(key.debugMode)) {
        // Light multiplies the frame (twice, from both sides); alpha stays.
        blend.srcBlend = orvane::RenderBlend::DEST_COLOR;
        // The two products add up to 2 * light * frame, so a light value of 0.5 leaves the frame
        // unchanged, and 0.25 over a frame value of 0.8 gives 0.4.
        blend.dstBlend = orvane::RenderBlend::SRC_COLOR;
        blend.srcBlendAlpha = orvane::RenderBlend::ZERO;
        blend.dstBlendAlpha = orvane::RenderBlend::ONE;
    }
    blend.renderTargetWriteMask =
        orvane::RenderColorWriteEnable::RED | orvane::RenderColorWriteEnable::GREEN | orvane::RenderColorWriteEnable::BLUE;
    desc.renderTargetBlend[0] = blend;
    retire(std::move(composite));
    composite = device->createGraphicsPipeline(desc);
    compositeKey = key;
}

// Binding numbers and strides have to match the trace shader. The per-frame buffers come from
// buildCopy, so recordBuild must have run for this frame first.
void QrvRaytracer::bindTraceSet(orvane::RenderDescriptorSet *set, const Slot &slot) {
    const auto structured = [](uint32_t stride) { return orvane::RenderBufferStructuredView{stride, 0}; };
    const orvane::RenderBufferStructuredView view16 = structured(16), view4 = structured(4), view64 = structured(64),
                                             view52 = structured(52), view8 = structured(8);
    const GrowingBuffer &meshWordBuffer = meshWordBuffers[buildCopy];
    const GrowingBuffer &materialBuffer = materialWordBuffers[buildCopy];
    const orvane::RenderBuffer *material = materialBuffer.buffer.get();
    set->setBuffer(0, parameterBuffers[buildCopy].get(), ParameterBytes);
    set->setAccelerationStructure(1, tlas.get());
    set->setBuffer(2, scenePositions, scenePositionsSize, &view16);
    set->setBuffer(3, sceneIndices, sceneIndicesSize, &view4);
    set->setBuffer(4, meshWordBuffer.buffer.get(), meshWordBuffer.size, &view4);
    set->setTexture(5, slot.output.get(), RenderTextureLayout::GENERAL);
    set->setTexture(6, sharedTextures[0].get(), RenderTextureLayout::GENERAL);
    // Each binding needs some buffer, so the material words fill in for an absent one. addMesh
    // grants alpha testing only when all three are present, so no mesh is flagged for a test in
    // that case.
    set->setBuffer(7, sceneAlphaA != nullptr ? sceneAlphaA : material, 0, &view64);
    set->setBuffer(8, sceneAlphaB != nullptr ? sceneAlphaB : material, 0, &view52);
    set->setBuffer(9, sceneAlphaC != nullptr ? sceneAlphaC : material, 0, &view8);
    set->setBuffer(10, material, materialBuffer.size, &view4);
    // Likewise, positions fill the binding when there is no second buffer, and addMesh has then
    // already dropped the secondary flag.
    if (sceneSecond != nullptr) {
        set->setBuffer(11, sceneSecond, sceneSecondSize, &view16);
    } else {
        set->setBuffer(11, scenePositions, scenePositionsSize, &view16);
    }
    // One float per texel: 64 * 64 * 4 = 16384 bytes.
    set->setBuffer(12, blueNoise.get(), uint64_t(BlueNoiseSide) * BlueNoiseSide * 4, &view4);
    set->setTexture(13, sharedTextures[1].get(), RenderTextureLayout::GENERAL);
}

// Gathers the tuning, light rig and slot state into one block for the trace and filter shaders. It
// must run after tracedRect, tuning and rig are settled, and before recordFilter, which changes
// the slot's history flag and previous matrix.
void QrvRaytracer::uploadParams(const Slot &slot, bool aoOff) {
    QrvTrace::Params p{};
    p.keyPosition[0] = tuning.key[0];
    p.keyPosition[1] = tuning.key[1];
    p.keyPosition[2] = tuning.key[2];
    p.keyPosition[3] = 1.0f;
    p.viewport[0] = sceneViewport.x;
    p.viewport[1] = sceneViewport.y;
    p.viewport[2] = sceneViewport.width;
    p.viewport[3] = sceneViewport.height;
    p.traceSize[0] = traceSize.width;
    p.traceSize[1] = traceSize.height;
    // The dispatch covers only the traced rectangle, so the shader needs its origin to get from
    // group coordinates to pixels.
    p.rectOrigin[0] = tracedRect.x0;
    p.rectOrigin[1] = tracedRect.y0;
    p.debugMode = debugModeValue;
    p.counter = traceCounter++;
    const bool workloadSeen = workloads > 0;
    // In cycle mode the setting alternates with the workload number: 7 is odd and smooths, 8
    // doesn't. Until a workload has been seen, the plain setting applies.
    const bool smooth = tuning.shadowSmoothCycle && workloadSeen ? (lastWorkloadId & 1) != 0 : tuning.shadowSmooth;
    using F = QrvTrace::Params::Flag;
    p.flags = (tuning.colorSplit ? F::ColorSplit : 0) | (tuning.sheenSplit ? F::SheenSplit : 0) |
              (tuning.aoSmooth ? F::AoSmooth : 0) | (tuning.aoSplit ? F::AoSplit : 0) |
              (tuning.denoiseSplit ? F::DenoiseSplit : 0) | (tuning.noise ? F::Noise : 0) |
              (tuning.noiseSplit ? F::NoiseSplit : 0) | (smooth ? F::ShadowSmooth : 0) |
              (tuning.shadowSmoothSplit ? F::ShadowSmoothSplit : 0) | (aoOff ? F::AoOff : 0) |
              (slot.historyValid ? F::HistoryValid : 0);
    p.fills = tuning.fills;
    // Trace pixels per target pixel: 960 over 1920 gives 0.5. Falls back to 1 while the target
    // width is 0.
    p.traceRatio = targetWidth > 0 ? float(traceSize.width) / float(targetWidth) : 1.0f;
    p.floorY = rig.floorY;
    p.cullSign = tuning.cullSign;
    p.temporal = tuning.temporal;
    p.lightCount = uint32_t(rig.lights.size());
    p.glowCount = uint32_t(rig.glows.size());
    p.litAreaCount = uint32_t(rig.litAreas.size());
    p.samples = tuning.samples;
    p.shadow = tuning.shadow;
    p.characterShadow = tuning.characterShadow;
    p.spread = tuning.spread;
    p.keyWeight = tuning.keyWeight;
    p.lightSize = tuning.lightSize;
    p.clearance = tuning.clearance;
    p.falloff = tuning.falloff;
    p.terminatorFade = tuning.terminatorFade;
    p.sheen = tuning.sheen;
    p.sheenShininess = tuning.sheenShininess;
    p.rim = tuning.rim;
    p.rimPower = tuning.rimPower;
    p.aoSamples = tuning.aoSamples;
    p.filterRadius = tuning.filterRadius;
    p.shadowFilterRadius = tuning.shadowFilterRadius;
    p.aoFilterRadius = tuning.aoFilterRadius;
    p.aoRadius = tuning.aoRadius;
    p.ao = tuning.ao;
    p.aoRadiusCharacter = tuning.aoRadiusCharacter;
    p.aoCharacter = tuning.aoCharacter;
    p.aoGain = tuning.aoGain;
    p.aoGainCharacter = tuning.aoGainCharacter;
    p.shadowAlpha = tuning.shadowAlpha;
    p.aoAlpha = tuning.aoAlpha;
    p.darkness = tuning.darkness;
    p.darknessEdge = tuning.darknessEdge;
    copyMatrix(p.previousViewProj, slot.previousViewProj);
    for (size_t i = 0; i < rig.lights.size(); i++) {
        // Each entry is a flat row of floats with the position at the start and the colour from
        // index 4. The counts set above tell the shader how many rows are filled.
        std::copy(rig.lights[i].position.begin(), rig.lights[i].position.end(), p.lights[i]);
        std::copy(rig.lights[i].color.begin(), rig.lights[i].color.end(), p.lights[i] + 4);
    }
    for (size_t i = 0; i < rig.glows.size(); i++) {
        std::copy(rig.glows[i].position.begin(), rig.glows[i].position.end(), p.glows[i]);
        std::copy(rig.glows[i].color.begin(), rig.glows[i].color.end(), p.glows[i] + 4);
        // Intensity takes index 7, right behind the three colour components at 4 to 6, so it has
        // to be written after the colour copy.
        p.glows[i][7] = rig.glows[i].intensity;
    }
    for (size_t i = 0; i < rig.litAreas.size(); i++) std::copy(rig.litAreas[i].begin(), rig.litAreas[i].end(), p.litAreas[i]);
    orvane::RenderBuffer *buffer = parameterBuffers[buildCopy].get();
    if (void *mapped = buffer != nullptr ? buffer->map() : nullptr) {
        std::memcpy(mapped, &p, sizeof(p));
        buffer->unmap();
    }
}

// Blends the fresh trace with the slot's history. The two history textures swap roles: with
// historyIndex 0 it reads texture 0 and writes 1, then flips the index so the next pass reads what
// was just written.
void QrvRaytracer::recordFilter(orvane::RenderCommandList *list, Slot &slot, const std::array<uint32_t, 3> &groups) {
    orvane::RenderDescriptorSet *set = programs->filterSets[buildCopy].get();
    orvane::RenderTexture *current = slot.history[slot.historyIndex].get();
    orvane::RenderTexture *other = slot.history[slot.historyIndex ^ 1].get();
    set->setBuffer(0, parameterBuffers[buildCopy].get(), ParameterBytes);
    set->setTexture(1, sharedTextures[0].get(), RenderTextureLayout::SHADER_READ);
    set->setTexture(2, current, RenderTextureLayout::SHADER_READ);
    set->setTexture(3, other, RenderTextureLayout::GENERAL);
    set->setTexture(4, slot.output.get(), RenderTextureLayout::GENERAL);
    set->setTexture(5, sharedTextures[1].get(), RenderTextureLayout::SHADER_READ);
    const orvane::RenderTextureBarrier barriers[] = {
        {sharedTextures[0].get(), RenderTextureLayout::SHADER_READ},
        {sharedTextures[1].get(), RenderTextureLayout::SHADER_READ},
        {current, RenderTextureLayout::SHADER_READ},
        {other, RenderTextureLayout::GENERAL},
        {slot.output.get(), RenderTextureLayout::GENERAL},
    };
    // The trace has just written the shared textures, so this barrier makes those writes visible
    // before the filter samples them.
    list->barriers(orvane::RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 5);
    list->setPipeline(programs->filter.get());
    list->setComputePipelineLayout(programs->filterLayout.get());
    list->setComputeDescriptorSet(set, 0);
    list->dispatch(groups[0], groups[1], groups[2]);
    slot.historyIndex ^= 1;
    slot.historyValid = true;
    // Kept so the next trace can relate its pixels to this frame's history; it has to be the
    // matrix the history was made with.
    slot.previousViewProj = sceneViewProj;
}

// The pass counter advances even with logging off. With it on, six passes in a row out of every 97
// are printed, which shows neighbouring passes without flooding the output.
void QrvRaytracer::logTrace(RenderTarget *target, bool darkened) {
    const uint32_t pass = darknessPasses++;
    if (envSet("QRV_RT_DARKNESS_LOG") && pass % 97 < 6) {
        // Held while the active preset's name is read for the message, so the preset can't be
        // swapped meanwhile by code that takes the same lock.
        std::lock_guard lock(presetMutex);
        std::fprintf(stderr, "[qrv rt darkness] present %llu workload %u target %p %ux%u darkness %.2f misses %u "
                             "meshes %zu preset %s\n",
                     static_cast<unsigned long long>(lastWorkloadId), repeats, static_cast<void *>(target),
                     target->width, target->height, double(tuning.darkness), darkened && tuning.darkness > 0.0f ? 1u : 0u,
                     meshes.size(), activePreset().name.c_str());
    }
}

// Produces the slot's lighting texture for this target, either by tracing and filtering or by
// keeping an earlier result, and points the composite set at it. tracedEmpty starts out true, so
// an early return leaves recordComposite nothing to draw.
void QrvRaytracer::recordTrace(RenderWorker *worker, RenderTarget *target, orvane::RenderDescriptorSet *frameSet) {
    tracedEmpty = true;
    if (target == nullptr || !sceneBuilt || !programs || device == nullptr) return;
    orvane::RenderCommandList *list = worker->commandList.get();
    const std::optional<float> maxLines = envFloat("QRV_RT_MAX_LINES");
    traceScale = QrvScene::traceScale(userQuality(), target->height, float(target->downsampleMultiplier), maxLines,
                                      envFloat("QRV_RT_SCALE"));
    // When the scene wasn't kept since the last trace, history in every slot is stale and must not
    // be blended in.
    if (!sceneKept) {
        for (Slot &slot : slots) slot.historyValid = false;
    }
    sceneKept = true;
    Slot &slot = slots[currentSlot];
    // Comes before everything that uses traceSize or the target size, since both are updated here.
    if (!prepareTextures(target, slot)) return;
    prepareComposite(target);
    orvane::RenderDescriptorSet *compositeSet = programs->compositeSets[buildCopy].get();

    std::vector<uint32_t> triangles;
    triangles.reserve(meshes.size());
    for (const orvane::RenderBottomLevelASMesh &mesh : meshes) triangles.push_back(mesh.indexCount / 3);
    // Built from the triangle count of each mesh in order, as a cheap way to tell whether the
    // slot's last trace showed the same pass.
    const uint64_t signature = QrvLogic::passSignature(triangles.data(), uint32_t(triangles.size()));
    const bool darken = missDarkening.darkenThisPass(target, lastWorkloadId, meshes.size());
    const bool havePrevious = slot.lastTrace != Slot::NoTrace;
    const bool reusable = QrvLogic::reusableTrace(havePrevious, slot.signature, signature, slot.darkened, darken);

    const auto bindOutput = [&] {
        compositeSet->setTexture(0, slot.output.get(), RenderTextureLayout::SHADER_READ);
    };
    if (!envSet("QRV_RT_TRACE_GENERATED")) {
        // A generated frame can keep the slot's last image while it still fits and isn't too old.
        // The rectangle is restored along with it, so the composite covers the area that image was
        // traced for.
        if (!QrvLogic::traceRender(generatedFrame, reusable, slot.framesSinceTrace)) {
            tracedRect = slot.traceRect;
            tracedEmpty = tracedRect.empty();
            bindOutput();
            slot.framesSinceTrace++;
            traceCounters.generatedReused++;
            return;
        }
        if (generatedFrame) {
            // The first reason that applies is counted: 0 for no earlier trace, 1 for a different
            // pass, 2 for changed darkening, 3 when only age is left. The order matches the labels
            // printed by collectTimings.
            const size_t because = !havePrevious ? 0 : slot.signature != signature ? 1 : slot.darkened != darken ? 2 : 3;
            traceCounters.tracedBecause[because]++;
        }
    }

    const QrvLogic::LightPreset preset = activePresetCopy();
    std::array<float, 3> origin{};
    presetOrigin(preset, origin.data());
    float floorY = 0.0f;
    {
        // The bounds are copied out under the lock, in a scope of their own so it is released
        // before the longer work below. Until bounds are valid the floor stays at 0.
        std::lock_guard lock(presetMutex);
        if (lastWorldBoundsValid) floorY = lastWorldBounds.min[1];
    }
    tuning = QrvTrace::readTuning(preset, userQuality(), origin, &QrvRaytracer::envValue);
    const double seconds = now();
    // The rig's time counts from the first trace, so its animation starts at 0 rather than at the
    // clock's arbitrary value.
    if (!firstTrace) firstTrace = seconds;
    rig = QrvTrace::buildRig(preset, tuning, origin, seconds - *firstTrace, floorY);
    // Clamped to 0 before it is turned into unsigned milliseconds, where a negative number would
    // have no valid result. A setting of 0.5 becomes 500.
    const double cycleSeconds = std::max(0.0f, envFloat("QRV_RT_AO_CYCLE").value_or(0.0f));
    const bool aoOn = QrvLogic::aoCycleOn(uint64_t(seconds * 1000.0), uint64_t(cycleSeconds * 1000.0));
    logTrace(target, darken);

    const uint32_t area = QrvLogic::traceArea(darken, tuning.darkness);
    // Area 0 means the whole image, 1 the rectangle around all geometry, and other values just the
    // lit part. The environment switch for a full trace counts only while darkness is above 0.
    const bool whole = fullScreenTrace || area == 0 || (tuning.darkness > 0.0f && envSet("QRV_RT_FULL_TRACE"));
    if (whole) {
        tracedRect = {0, 0, traceSize.width, traceSize.height};
    } else {
        tracedRect = QrvScene::traceRect(area == 1 ? sceneRect : litRect, targetWidth, traceSize,
                                         QrvTrace::traceMargin(tuning));
    }
    tracedEmpty = tracedRect.empty();
    // Leaves before the slot's record is updated, so its last trace stays on file unchanged.
    if (tracedEmpty) return;

    // A second pass over the same workload with equal matrix, rectangle and mesh count would give
    // the same picture, so the output is only bound again. All of these are stored together below,
    // and a new input that affects the image belongs in this comparison too.
    if (!envSet("QRV_RT_NO_REUSE") && slot.lastTrace == lastWorkloadId && slot.traceViewProj == sceneViewProj &&
        slot.traceRect == tracedRect && slot.traceMeshes == meshes.size()) {
        bindOutput();
        traceCounters.reusedTraces++;
        return;
    }
    // From here on the slot describes the trace about to be recorded; later passes compare against
    // these values to decide on reuse.
    slot.lastTrace = lastWorkloadId;
    slot.traceViewProj = sceneViewProj;
    slot.traceRect = tracedRect;
    slot.traceMeshes = uint32_t(meshes.size());
    slot.signature = signature;
    slot.darkened = darken;
    slot.framesSinceTrace = 0;

    const std::optional<std::string> traceLog = envValue("QRV_RT_TRACELOG");
    if (traceLog && timestamps) {
        const int every = std::atoi(traceLog->c_str());
        const int present = int(presents);
        // A value of 1 logs every hundredth workload, while a larger one logs 30 presents from
        // that number on: 500 covers 500 to 529. Timestamps have to be enabled as well.
        if ((every == 1 && workloads % 100 == 0) || (every > 1 && every <= present && present < every + 30)) {
            std::fprintf(stderr,
                         "[qrv rt trace] present %d frame %llu slot %u others %u hist %d target %p %ux%u rect "
                         "(%u,%u)-(%u,%u) of %ux%u meshes %u tris %u world (%.0f,%.0f,%.0f)-(%.0f,%.0f,%.0f)\n",
                         present, static_cast<unsigned long long>(workloads), currentSlot,
                         uint32_t(instances.empty() ? 0 : instances.size() - 1), slot.historyValid ? 1 : 0,
                         static_cast<void *>(target), targetWidth, targetHeight, tracedRect.x0, tracedRect.y0,
                         tracedRect.x1, tracedRect.y1, traceSize.width, traceSize.height, uint32_t(meshes.size()),
                         lastBuildTriangles, double(slot.bounds.min[0]), double(slot.bounds.min[1]),
                         double(slot.bounds.min[2]), double(slot.bounds.max[0]), double(slot.bounds.max[1]),
                         double(slot.bounds.max[2]));
        }
    }

    uploadParams(slot, !aoOn);
    orvane::RenderDescriptorSet *traceSet = programs->traceSets[buildCopy].get();
    bindTraceSet(traceSet, slot);
    bindOutput();
    const orvane::RenderTextureBarrier toGeneral[] = {
        {slot.output.get(), RenderTextureLayout::GENERAL},
        {sharedTextures[0].get(), RenderTextureLayout::GENERAL},
        {sharedTextures[1].get(), RenderTextureLayout::GENERAL},
    };
    // Compute shaders write these textures, which needs the general layout; the output may still
    // be in the read layout from an earlier composite.
    list->barriers(orvane::RenderBarrierStage::COMPUTE, nullptr, 0, toGeneral, 3);
    stamp(list, 2);
    list->setPipeline(programs->trace.get());
    list->setComputePipelineLayout(programs->traceLayout.get());
    list->setComputeDescriptorSet(traceSet, 0);
    // Set 1 comes from the caller and may be null if the renderer passed no texture set.
    list->setComputeDescriptorSet(frameSet, 1);
    const std::array<uint32_t, 3> groups = QrvScene::traceGroups(tracedRect);
    list->dispatch(groups[0], groups[1], groups[2]);
    stamp(list, 3);
    timing.tracedPixels = uint64_t(tracedRect.x1 - tracedRect.x0) * (tracedRect.y1 - tracedRect.y0);
    timing.fullScreen = fullScreenTrace;
    timing.traceLines = traceSize.height;

    // Other debug views show the trace output directly, so they leave the history alone. Stamp 4
    // is written either way, which keeps the filter time near zero when it is skipped.
    if (lightingView(debugModeValue)) recordFilter(list, slot, groups);
    stamp(list, 4);
    const orvane::RenderTextureBarrier toRead{slot.output.get(), RenderTextureLayout::SHADER_READ};
    // Returns the output to the layout that bindOutput declared, ready for the composite's pixel
    // shader.
    list->barriers(orvane::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
}

// Draws the result over the target. It follows recordTrace in the same frame and binds no
// framebuffer itself, so the target must already be bound. Reused images are drawn as well, since
// those paths leave tracedEmpty false.
void QrvRaytracer::recordComposite(RenderWorker *worker) {
    if (!sceneBuilt || !composite || tracedEmpty || !programs) return;
    // Maps the traced rectangle to target pixels, also taking split screen into account. No
    // scissor means nothing is visible, and the draw is skipped.
    const std::optional<orvane::RenderRect> scissor =
        QrvScene::compositeScissor(tracedRect, targetWidth, targetHeight, traceSize, splitScreen());
    if (!scissor) return;
    orvane::RenderCommandList *list = worker->commandList.get();
    list->setPipeline(composite.get());
    list->setGraphicsPipelineLayout(programs->compositeLayout.get());
    // The ratio takes the shader from target pixels to trace pixels: at 960 over 1920, pixel 100
    // reads from 50.
    const float constants[4] = {float(traceSize.width) / float(targetWidth), float(traceSize.height) / float(targetHeight),
                                float(traceSize.width), float(traceSize.height)};
    list->setGraphicsPushConstants(0, constants, 0, sizeof(constants));
    list->setGraphicsDescriptorSet(programs->compositeSets[buildCopy].get(), 0);
    const orvane::RenderViewport viewport{0.0f, 0.0f, float(targetWidth), float(targetHeight), 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    list->setScissors(&*scissor, 1);
    stamp(list, 5);
    // No vertex buffer is bound: the vertex shader makes one triangle from the vertex number, and
    // the scissor limits what it touches.
    list->drawInstanced(3, 1, 0, 0);
    stamp(list, 6);
}

// Adds the last recorded timings to running sums and prints averages once per TimingPeriod. The
// GPU must have finished the list with these stamps, or the results aren't there yet.
void QrvRaytracer::collectTimings() {
    if (!timestamps || timing.flags == 0) return;
    timestamps->queryResults();
    const uint64_t *ticks = timestamps->getResults();
    const auto between = [&](uint32_t a, uint32_t b) {
        // Both stamps must have been written this time, otherwise the query holds nothing
        // meaningful and the span counts as 0. Nanoseconds become milliseconds, so 2500000 gives
        // 2.5.
        const uint32_t need = (1u << a) | (1u << b);
        if ((timing.flags & need) != need || ticks == nullptr) return 0.0;
        return double(int64_t(ticks[b] - ticks[a])) / 1e6;
    };
    TimingSums &s = timingSums;
    s.build += between(0, 1);
    s.trace += between(2, 3);
    s.resolve += between(3, 4);
    s.composite += between(5, 6);
    // Runs from the start of the build to the end of the composite, so it also includes any other
    // work recorded in between.
    const double span = between(0, 6);
    s.span += span;
    s.maxSpan = std::max(s.maxSpan, span);
    s.meshes += timing.meshes;
    s.alphaTested += timing.alphaTested;
    s.triangles += timing.triangles;
    s.tracedPixels += timing.tracedPixels;
    s.fullScreen += timing.fullScreen ? 1 : 0;
    // Cleared so that a second call without new stamps can't add the same numbers twice.
    timing.flags = 0;
    if (++s.workloads < TimingPeriod) return;
    const double n = TimingPeriod;
    const TraceCounters &c = traceCounters;
    std::fprintf(stderr,
                 "[qrv rt gpu] per traced workload avg: build=%.3f trace=%.3f resolve=%.3f composite=%.3f ms, "
                 "build->composite span=%.3f (max %.3f) ms; %llu meshes (%llu alpha-tested), %llu tris, %llu trace px "
                 "of %u lines, %llu full-screen, %u traces reused, %u generated frames reused a trace, traced "
                 "%u/%u/%u/%u (none/other pass/darkening/stale) (300 workloads)\n",
                 s.build / n, s.trace / n, s.resolve / n, s.composite / n, s.span / n, s.maxSpan,
                 static_cast<unsigned long long>(s.meshes / TimingPeriod),
                 static_cast<unsigned long long>(s.alphaTested / TimingPeriod),
                 static_cast<unsigned long long>(s.triangles / TimingPeriod),
                 static_cast<unsigned long long>(s.tracedPixels / TimingPeriod), timing.traceLines,
                 static_cast<unsigned long long>(s.fullScreen), c.reusedTraces, c.generatedReused, c.tracedBecause[0],
                 c.tracedBecause[1], c.tracedBecause[2], c.tracedBecause[3]);
    // Both sets start over together, so each report covers only its own period.
    timingSums = {};
    traceCounters = {};
}

} // namespace Lumir
