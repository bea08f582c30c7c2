// The lighting add-on as the framebuffer renderer sees it: the renderer's
// scene view, vertex stream and draw records mapped onto the add-on's
// capture, and the renderer's factory for it.
#pragma once

#include <memory>
#include <vector>

#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_qrv_user_switches.h"

namespace Lumir {

class QrvFramebufferRaytracer : public FramebufferRaytracer {
public:
    QrvFramebufferRaytracer(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat);

    QrvRaytracer &lighting() { return addOn; }

    void beginWorkload(uint64_t presentId, float weight) override { addOn.beginWorkload(presentId, weight); }
    void collectTimings() override { addOn.collectTimings(); }
    bool active() const override { return QrvRaytracer::active(); }
    void reset() override;
    bool wantsScene() const override { return addOn.wantsScene(); }
    bool replacesBlobShadows() const override { return addOn.replacesBlobShadows(); }
    bool splitScreen() const override { return QrvRaytracer::splitScreen(); }
    // The workload's world positions and normals, face indices, tiles and
    // texture coordinates become the trace's buffers.
    void beginScene(const SceneView &view, const Workload &workload) override;
    // Points wait for their draw's addMesh, which tells whether they belong
    // to a wrestler; each then counts as a triangle of one point.
    void extendBounds(const float3 &worldPosition) override;
    void addMesh(const Mesh &mesh) override;
    void recordBuild(RenderWorker *worker) override { addOn.recordBuild(worker); }
    void recordTrace(RenderWorker *worker, RenderTarget *colorTarget,
                     FramebufferRendererDescriptorTextureSet *textureSet) override;
    void recordComposite(RenderWorker *worker, RenderTarget *) override { addOn.recordComposite(worker); }

private:
    QrvRaytracer addOn;
    std::vector<float3> pendingPoints;
};

// The add-on of a renderer, or null when it has none (or another kind).
QrvRaytracer *qrvLighting(FramebufferRaytracer *raytracer);

// What the workload queue's framebuffer renderer is made with.
FramebufferRenderer::RaytracerFactory qrvRaytracerFactory();

} // namespace Lumir
