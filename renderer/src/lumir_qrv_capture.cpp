// The lighting add-on's scene capture: the geometry of one framebuffer pair
// collected while the renderer builds it, and the acceleration structures
// built from it. Reached only on a device that can trace.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_qrv_user_switches.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/qrv_logic_raytrace.h"

namespace Lumir {

namespace {

// Row-major product: element (r, c) sits at r * 4 + c. With row vectors, multiply(view,
// projection) applies the view first, so the argument order matters.
QrvScene::Matrix multiply(const QrvScene::Matrix &a, const QrvScene::Matrix &b) {
    QrvScene::Matrix out{};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

// Gives nullopt when envValue has no value, which lets callers fall back with value_or. Text that
// isn't a number comes out of atof as 0 and counts as a real override.
std::optional<float> envFloat(const char *name) {
    const std::optional<std::string> value = QrvRaytracer::envValue(name);
    if (!value) return std::nullopt;
    return float(std::atof(value->c_str()));
}

constexpr orvane::RenderFormat IndexFormat = orvane::RenderFormat(35);  // 32-bit unsigned
constexpr orvane::RenderFormat VertexFormat = orvane::RenderFormat(6);  // three 32-bit floats

} // namespace

// Starts a capture: remembers the buffers as plain pointers, so they have to outlive the recording
// that uses them, and clears the bounds and screen rectangles. It must run before extendBounds,
// which needs the matrix, viewport and light position set here. The mesh lists are not cleared at
// this point.
void QrvRaytracer::beginScene(const QrvScene::Matrix &view, const QrvScene::Matrix &projection,
                              const orvane::RenderViewport &viewport, const orvane::RenderBuffer *positions,
                              uint64_t positionsSize, const orvane::RenderBuffer *second, uint64_t secondSize,
                              const orvane::RenderBuffer *indices, uint64_t indicesSize,
                              const orvane::RenderBuffer *alphaA, const orvane::RenderBuffer *alphaB,
                              const orvane::RenderBuffer *alphaC) {
    sceneViewProj = multiply(view, projection);
    litRect = {};
    sceneRect = {};
    fullScreenTrace = false;
    sceneBounds = {};
    // Presets have to be loaded before the active one is copied below, because the radius and
    // light position come from it.
    if (presetFileTime == NeverLoaded) loadPresets(true);
    const QrvLogic::LightPreset preset = activePresetCopy();
    // An environment value wins over the preset, and a negative radius is raised to 0.
    receiverRadius = std::max(0.0f, envFloat("QRV_RT_RADIUS").value_or(preset.radius));
    float origin[3];
    presetOrigin(preset, origin);
    lightX = envFloat("QRV_RT_LIGHT_X").value_or(origin[0] + preset.center[0]);
    lightZ = envFloat("QRV_RT_LIGHT_Z").value_or(origin[2] + preset.center[2]);
    scenePositions = positions;
    scenePositionsSize = positionsSize;
    sceneSecond = second;
    sceneSecondSize = secondSize;
    sceneIndices = indices;
    sceneIndicesSize = indicesSize;
    sceneAlphaA = alphaA;
    sceneAlphaB = alphaB;
    sceneAlphaC = alphaC;
    sceneViewport = viewport;
    sceneBegun = true;
}

// Takes nine floats, three points of x, y, z. Every point grows sceneBounds, which chooseSlot
// compares with earlier builds, while character points are kept out of worldBounds, whose lowest y
// later serves as the floor height.
void QrvRaytracer::extendBounds(const float *triangle, bool character) {
    for (int v = 0; v < 3; v++) {
        const float *point = triangle + v * 3;
        sceneBounds.grow(point);
        if (character) continue;
        for (int axis = 0; axis < 3; axis++) {
            worldBounds.min[axis] = std::min(worldBounds.min[axis], point[axis]);
            worldBounds.max[axis] = std::max(worldBounds.max[axis], point[axis]);
        }
    }
    // A full-screen trace doesn't need the rectangles, so projecting the triangle would be wasted
    // work.
    if (fullScreenTrace) return;
    const bool lit = QrvScene::inRadius(triangle, lightX, lightZ, receiverRadius);
    QrvScene::growScreenRects(triangle, sceneViewProj, sceneViewport, lit, sceneRect, litRect);
}

// Appends one mesh to three parallel lists: geometry, mesh word and material word. Entry i of each
// describes the same mesh, so they must be pushed together; a mesh without a valid word is turned
// away before the first push.
bool QrvRaytracer::addMesh(uint32_t firstIndex, uint32_t triangleCount, uint32_t vertexCount, bool forceNonOpaque,
                           bool character, bool secondaryFlag, bool alphaTested, uint32_t tileIndex, bool tileFlag,
                           uint64_t textureHash) {
    // Counts triangles per texture ahead of the rejection test, so a mesh that is turned away
    // below still adds to its texture's total. Characters and meshes without a hash are left out.
    if (textureHash != 0 && !character) frameTextures[textureHash] += triangleCount;
    const std::optional<uint32_t> word =
        QrvScene::meshWord(firstIndex, forceNonOpaque, character, secondaryFlag && sceneSecond != nullptr);
    if (!word) return false;
    // Alpha testing reads three buffers, so it is granted only when all of them were supplied.
    const bool alphaOk = alphaTested && sceneAlphaA != nullptr && sceneAlphaB != nullptr && sceneAlphaC != nullptr;
    orvane::RenderBottomLevelASMesh mesh;
    // The index offset is in bytes at four per index, widened to 64 bits before multiplying:
    // firstIndex 300 starts at byte 1200. The vertex buffer stays at offset 0, so the indices have
    // to count from the start of the whole position buffer.
    mesh.indexBuffer = orvane::RenderBufferReference(sceneIndices, uint64_t(firstIndex) * 4);
    mesh.vertexBuffer = orvane::RenderBufferReference(scenePositions, 0);
    mesh.indexFormat = IndexFormat;
    mesh.vertexFormat = VertexFormat;
    mesh.indexCount = 3 * triangleCount;
    mesh.vertexCount = vertexCount;
    // Positions lie 16 bytes apart although the format reads only the first 12.
    mesh.vertexStride = 16;
    // Opaque geometry is accepted by the hardware without asking the shader, so a mesh that needs
    // an alpha test has to be marked non-opaque.
    mesh.isOpaque = !(forceNonOpaque || alphaOk);
    meshes.push_back(mesh);
    meshWords.push_back(*word);
    materialWords.push_back(QrvScene::materialWord(alphaOk, tileFlag, tileIndex));
    return true;
}

// Summarises what each slot last built and lets QrvScene::chooseSlot pick the one to overwrite,
// given the bounds and mesh count of the new scene. It changes no state; recordBuild stores the
// result.
uint32_t QrvRaytracer::chooseSlot() const {
    std::array<QrvScene::SlotInfo, SlotCount> infos;
    for (uint32_t i = 0; i < SlotCount; i++) {
        infos[i].valid = slots[i].valid;
        infos[i].builtAtFrame = slots[i].builtFrame;
        infos[i].meshCount = slots[i].meshCount;
        infos[i].bounds = slots[i].bounds;
    }
    return QrvScene::chooseSlot(infos, sceneBounds, uint32_t(meshes.size()));
}

// Parks a buffer instead of destroying it, since command lists from recent frames may still use it
// on the GPU. The entry carries the current frame number for releaseRetired. Null is ignored, so
// callers can retire a member that was never created.
void QrvRaytracer::retire(std::unique_ptr<orvane::RenderBuffer> buffer) {
    if (buffer) retired.push_back({frames, std::move(buffer), nullptr, nullptr, nullptr});
}

void QrvRaytracer::retire(std::unique_ptr<orvane::RenderAccelerationStructure> structure) {
    if (structure) retired.push_back({frames, nullptr, std::move(structure), nullptr, nullptr});
}

void QrvRaytracer::retire(std::unique_ptr<orvane::RenderTexture> texture) {
    if (texture) retired.push_back({frames, nullptr, nullptr, std::move(texture), nullptr});
}

void QrvRaytracer::retire(std::unique_ptr<orvane::RenderPipeline> pipeline) {
    if (pipeline) retired.push_back({frames, nullptr, nullptr, nullptr, std::move(pipeline)});
}

// Entries are appended with a rising frame number, so the oldest is in front and the loop can stop
// at the first one that is too young. Something retired in frame 10 goes once frames reaches 10 +
// FramesInFlight.
void QrvRaytracer::releaseRetired() {
    while (!retired.empty() && frames - retired.front().frame >= FramesInFlight) retired.pop_front();
}

// Makes sure the target can hold the required bytes. The new buffer is created before the old one
// is retired, so a failed allocation leaves the target usable as it was. Old contents are not
// carried over; callers write or build afresh afterwards.
bool QrvRaytracer::grow(GrowingBuffer &target, uint64_t required, bool halfAgain, orvane::RenderHeapType heap,
                        orvane::RenderBufferFlags flags) {
    const uint64_t size = QrvScene::grownSize(target.size, required, halfAgain);
    if (size == target.size && target.buffer) return true;
    std::unique_ptr<orvane::RenderBuffer> buffer = device->createBuffer({size, heap, flags});
    if (!buffer) return false;
    retire(std::move(target.buffer));
    target.buffer = std::move(buffer);
    target.size = size;
    return true;
}

bool QrvRaytracer::upload(GrowingBuffer &target, const void *data, uint64_t bytes, bool halfAgain,
                          orvane::RenderBufferFlags flags) {
    if (!grow(target, bytes, halfAgain, orvane::RenderHeapType::UPLOAD, flags)) return false;
    // An empty list still gets its buffer from grow, but there is nothing to copy and data may be
    // null.
    if (bytes == 0) return true;
    void *mapped = target.buffer->map();
    if (mapped == nullptr) return false;
    std::memcpy(mapped, data, bytes);
    target.buffer->unmap();
    return true;
}

// Builds one bottom-level structure from the captured meshes, then a top-level one that joins it
// with recent builds in other slots. sceneBuilt is cleared first and set only after both builds
// are recorded, so after any early return recordTrace and recordComposite do nothing.
void QrvRaytracer::recordBuild(RenderWorker *worker) {
    sceneBuilt = false;
    if (!sceneBegun || meshes.empty() || device == nullptr) return;
    currentSlot = chooseSlot();
    Slot &slot = slots[currentSlot];
    if (!slot.valid) slot.historyValid = false;

    device->setBottomLevelASBuildInfo(blasInfo, meshes.data(), uint32_t(meshes.size()), true, false);
    if (slot.blasSize < blasInfo.accelerationStructureSize || !slot.blas) {
        // The slot's buffer is lent to a GrowingBuffer so that grow can replace and retire it. It
        // has to be moved back on both paths, or the slot would lose it.
        GrowingBuffer grown{std::move(slot.blasBuffer), slot.blasSize};
        if (!grow(grown, blasInfo.accelerationStructureSize, true, orvane::RenderHeapType::DEFAULT,
                  orvane::RenderBufferFlag::ACCELERATION_STRUCTURE)) {
            slot.blasBuffer = std::move(grown.buffer);
            return;
        }
        slot.blasBuffer = std::move(grown.buffer);
        slot.blasSize = grown.size;
        // The old structure refers to the replaced buffer and may still be in use by earlier
        // frames, so it is retired rather than reset.
        retire(std::move(slot.blas));
        slot.blas = device->createAccelerationStructure(
            {orvane::RenderAccelerationStructureType::BOTTOM_LEVEL, slot.blasBuffer.get(), slot.blasSize});
        if (!slot.blas) {
            slot.valid = false;
            return;
        }
    }
    slot.valid = true;
    slot.builtFrame = frames;
    slot.builtWorkload = workloads;
    slot.meshCount = uint32_t(meshes.size());
    slot.bounds = sceneBounds;

    uint32_t triangles = 0;
    for (const orvane::RenderBottomLevelASMesh &mesh : meshes) triangles += mesh.indexCount / 3;
    lastBuildTriangles = triangles;
    orvane::RenderCommandList *list = worker->commandList.get();
    if (timestamps) {
        list->resetQueryPool(timestamps.get(), 0, TimestampCount);
        // Clears the stamp flags too, so it must come before the first stamp.
        timing = {};
        stamp(list, 0);
        timing.meshes = uint32_t(meshes.size());
        timing.triangles = triangles;
        // The top bit of a material word marks an alpha-tested mesh, so the shift adds 1 or 0.
        for (uint32_t word : materialWords) timing.alphaTested += word >> 31;
    }

    instances.clear();
    orvane::RenderTopLevelASInstance own;
    own.bottomLevelAS = orvane::RenderBufferReference(slot.blasBuffer.get());
    own.instanceID = 0;
    // The scene's own geometry has mask 1 and ID 0, while other slots get mask 2 and an ID of slot
    // + 1. Rays can thereby include or skip the other slots by mask, and slot 0 as a caster has ID
    // 1, clear of the scene's own 0.
    own.instanceMask = 1;
    own.cullDisable = true;
    instances.push_back(own);
    for (uint32_t i = 0; i < SlotCount; i++) {
        const Slot &other = slots[i];
        // Slots built too many workloads ago are dropped, so that geometry which has left the
        // frame stops casting shadows.
        if (i == currentSlot || !other.valid || !QrvLogic::shadowCasterFresh(workloads, other.builtWorkload)) continue;
        orvane::RenderTopLevelASInstance caster = own;
        caster.bottomLevelAS = orvane::RenderBufferReference(other.blasBuffer.get());
        caster.instanceID = i + 1;
        caster.instanceMask = 2;
        instances.push_back(caster);
    }

    device->setTopLevelASBuildInfo(tlasInfo, instances.data(), uint32_t(instances.size()), true, false);
    if (tlasBuffer.size < tlasInfo.accelerationStructureSize || !tlas) {
        const orvane::RenderBuffer *before = tlasBuffer.buffer.get();
        if (!grow(tlasBuffer, tlasInfo.accelerationStructureSize, true, orvane::RenderHeapType::DEFAULT,
                  orvane::RenderBufferFlag::ACCELERATION_STRUCTURE)) {
            return;
        }
        // A structure is tied to the buffer it was created on, so a replaced buffer calls for a
        // new one. Comparing addresses works because grow keeps the old buffer alive in the
        // retired queue, so the two can't coincide.
        if (tlasBuffer.buffer.get() != before || !tlas) {
            retire(std::move(tlas));
            tlas = device->createAccelerationStructure(
                {orvane::RenderAccelerationStructureType::TOP_LEVEL, tlasBuffer.buffer.get(), tlasBuffer.size});
        }
    }
    // Both builds share one scratch buffer in separate ranges. With 1000 and 300 bytes rounded up
    // to multiples of 256, the top-level range starts at 1024 and the total is 1536.
    const uint64_t topScratchOffset = QrvScene::align256(blasInfo.scratchSize);
    const uint64_t scratchRequired = topScratchOffset + QrvScene::align256(tlasInfo.scratchSize);
    // CPU-written buffers exist once per frame in flight, so writing this frame's copy doesn't
    // disturb one the GPU is still reading. The later passes pick the same copy through buildCopy.
    const size_t copy = size_t(frames % FramesInFlight);
    buildCopy = copy;
    if (!tlas ||
        !grow(scratchBuffer, scratchRequired, true, orvane::RenderHeapType::DEFAULT,
              orvane::RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH | orvane::RenderBufferFlag::UNORDERED_ACCESS) ||
        !upload(instanceBuffers[copy], tlasInfo.instancesBufferData.data(), tlasInfo.instancesBufferData.size(), false,
                orvane::RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT) ||
        !upload(meshWordBuffers[copy], meshWords.data(), meshWords.size() * 4, true,
                orvane::RenderBufferFlag::STORAGE) ||
        !upload(materialWordBuffers[copy], materialWords.data(), materialWords.size() * 4, true,
                orvane::RenderBufferFlag::STORAGE)) {
        return;
    }

    list->buildBottomLevelAS(slot.blas.get(), orvane::RenderBufferReference(scratchBuffer.buffer.get(), 0), blasInfo);
    // The top-level build reads the bottom-level result, so the first build has to finish before
    // it. The second barrier does the same for the rays that read the top level.
    const orvane::RenderBufferBarrier blasBarrier{slot.blasBuffer.get(),
                                                  orvane::RenderBufferAccess::READ | orvane::RenderBufferAccess::WRITE};
    list->barriers(orvane::RenderBarrierStage::COMPUTE, &blasBarrier, 1, nullptr, 0);
    list->buildTopLevelAS(tlas.get(), orvane::RenderBufferReference(scratchBuffer.buffer.get(), topScratchOffset),
                          orvane::RenderBufferReference(instanceBuffers[copy].buffer.get()), tlasInfo);
    const orvane::RenderBufferBarrier tlasBarrier{tlasBuffer.buffer.get(),
                                                  orvane::RenderBufferAccess::READ | orvane::RenderBufferAccess::WRITE};
    list->barriers(orvane::RenderBarrierStage::COMPUTE, &tlasBarrier, 1, nullptr, 0);
    sceneBuilt = true;
    stamp(list, 1);

    const bool logBuilds = envValue("QRV_RT_LOG").has_value();
    // Logs one successful build in 300, starting with the first; the counter advances only when
    // this point is reached.
    if (logBuilds && buildCounter % 300 == 0) {
        std::fprintf(stderr,
                     "[qrv rt] build #%u slot %u (+%zu other): %zu meshes, %u triangles, blas=%llu tlas=%llu "
                     "scratch=%llu vp=(%.0f,%.0f %.0fx%.0f)\n",
                     buildCounter, currentSlot, instances.size() - 1, meshes.size(), triangles,
                     static_cast<unsigned long long>(slot.blasSize), static_cast<unsigned long long>(tlasBuffer.size),
                     static_cast<unsigned long long>(scratchBuffer.size), sceneViewport.x, sceneViewport.y,
                     sceneViewport.width, sceneViewport.height);
    }
    buildCounter++;
}

} // namespace Lumir
