/*
 * Adapts the renderer's raytracer interface to the lighting add-on. Scene data is translated into
 * plain matrices and buffer pointers and passed straight on, except for bounds points, which wait
 * here until the mesh they belong to arrives. The expected order is beginScene, then points
 * followed by their mesh, then recordTrace.
 */
#include "lumir/lumir_qrv_framebuffer_raytracer.h"

#include <cstring>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

namespace {

QrvScene::Matrix toMatrix(const float4x4 &m) {
    // Both are row-major with row vectors: the same sixteen floats.
    QrvScene::Matrix out;
    static_assert(sizeof(out) == sizeof(m));
    std::memcpy(out.data(), &m, sizeof(out));
    return out;
}

} // namespace

QrvFramebufferRaytracer::QrvFramebufferRaytracer(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat)
    : addOn(device, shaderFormat) {}

void QrvFramebufferRaytracer::reset() {
    pendingPoints.clear();
    addOn.reset();
}

// Points left over without a following mesh are discarded. World normals go in as the add-on's
// second buffer; the tile buffers and screen texture coordinates are the three its alpha test
// requires.
void QrvFramebufferRaytracer::beginScene(const SceneView &view, const Workload &workload) {
    pendingPoints.clear();
    const OutputBuffers &out = workload.outputBuffers;
    const DrawBuffers &draw = workload.drawBuffers;
    addOn.beginScene(toMatrix(view.view), toMatrix(view.projection), view.viewport, out.worldPosBuffer.buffer.get(),
                     out.worldPosBuffer.allocatedSize, out.worldNormBuffer.buffer.get(),
                     out.worldNormBuffer.allocatedSize, draw.faceIndicesBuffer.gpuBuffer.get(),
                     draw.faceIndicesBuffer.allocatedSize, draw.rdpTilesBuffer.gpuBuffer.get(),
                     draw.gpuTilesBuffer.gpuBuffer.get(), out.screenTcBuffer.buffer.get());
}

// The add-on needs to know whether a point belongs to a character, and only the mesh can tell, so
// the point is queued for addMesh.
void QrvFramebufferRaytracer::extendBounds(const float3 &worldPosition) { pendingPoints.push_back(worldPosition); }

void QrvFramebufferRaytracer::addMesh(const Mesh &mesh) {
    for (const float3 &point : pendingPoints) {
        // The add-on takes triangles, so each point is sent as one whose corners coincide, which
        // grows the bounds by exactly that point.
        const float triangle[9] = {point.x, point.y, point.z, point.x, point.y, point.z, point.x, point.y, point.z};
        addOn.extendBounds(triangle, mesh.scaled);
    }
    pendingPoints.clear();
    // Names change at this boundary: culled becomes forceNonOpaque, scaled becomes character, lit
    // becomes the secondary flag and opaque the tile flag.
    addOn.addMesh(mesh.faceIndicesStart, mesh.triangleCount, mesh.vertexCount, mesh.culled, mesh.scaled, mesh.lit,
                  mesh.alphaTested, mesh.tileIndex, mesh.opaque, mesh.textureHash);
}

void QrvFramebufferRaytracer::recordTrace(RenderWorker *worker, RenderTarget *colorTarget,
                                          FramebufferRendererDescriptorTextureSet *textureSet) {
    addOn.recordTrace(worker, colorTarget, textureSet != nullptr ? textureSet->get() : nullptr);
}

// Returns null both for a null raytracer and for one of another kind, so callers must check the
// result.
QrvRaytracer *qrvLighting(FramebufferRaytracer *raytracer) {
    auto *qrv = dynamic_cast<QrvFramebufferRaytracer *>(raytracer);
    return qrv != nullptr ? &qrv->lighting() : nullptr;
}

FramebufferRenderer::RaytracerFactory qrvRaytracerFactory() {
    return [](RenderWorker *worker, uint32_t shaderFormat) -> std::unique_ptr<FramebufferRaytracer> {
        return std::make_unique<QrvFramebufferRaytracer>(worker->device, orvane::RenderShaderFormat(shaderFormat));
    };
}

} // namespace Lumir
