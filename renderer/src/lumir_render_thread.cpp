/*
 * Wires a frame drawer, a workload renderer and the queue that runs it. The constructor fills the
 * hooks through which these parts reach each other and starts the queue last, when everything they
 * use exists; the destructor stops the queue before the members go. The hooks hold raw pointers
 * into this object and into the setup's objects, so both must stay in place while the queue runs.
 */
#include "lumir/lumir_render_thread.h"

namespace Lumir {

RenderThread::RenderThread(const Setup &setup) {
    frameDrawer = std::make_unique<FrameDrawer>(setup.drawer);
    WorkloadRenderer::Hooks hooks;
    hooks.waitForPresentId = setup.waitForPresentId;
    hooks.targetRate = setup.targetRate;
    hooks.worker = setup.drawer.worker;
    hooks.matchUploader = setup.drawer.matchUploader;
    if (setup.chooseTarget) {
        hooks.chooseTarget = setup.chooseTarget;
    } else {
        FramebufferManager *framebuffers = setup.drawer.framebufferManager;
        std::mutex *framebufferMutex = setup.drawer.framebufferMutex;
        PresentSlots *slots = setup.slots;
        std::vector<uint32_t> *list = &candidates;
        hooks.chooseTarget = [framebuffers, framebufferMutex, slots, list](const Workload &w, uint32_t &address,
                                                                           int32_t &pairIndex) {
            bool chosen;
            {
                // Stays empty when no mutex was given. The scope ends before the configuration
                // mutex is taken, so this hook never holds both at once.
                std::unique_lock<std::mutex> lock;
                if (framebufferMutex != nullptr) lock = std::unique_lock(*framebufferMutex);
                chosen = FrameDrawer::chooseTarget(w, *framebuffers, FrameDrawer::targetNeedsDraws(), list, address,
                                                   pairIndex);
            }
            std::lock_guard lock(slots->configurationMutex);
            slots->presentCandidates = *list;
            return chosen;
        };
    }
    // Without settings there is no configurator, and the configure and afterWorkload hooks keep
    // their defaults.
    if (setup.settings != nullptr) {
        FrameDrawer *drawer = frameDrawer.get();
        WorkloadQueue *ring = &workloadQueue;
        configurator = std::make_unique<RenderConfigurator>(
            *setup.settings, *setup.slots,
            RenderConfigurator::Actions{[drawer] { drawer->destroyTargets(); },
                                        [ring](bool active) { ring->setIdleActive(active); }});
        RenderConfigurator *c = configurator.get();
        hooks.configure = [c](const Workload &w, WorkloadConfiguration &config) { c->update(w.viFbSize, config); };
        hooks.afterWorkload = [c] { c->validate(); };
    }
    workloadRenderer = std::make_unique<WorkloadRenderer>(*frameDrawer, *setup.slots, std::move(hooks), setup.switches);
    workloadQueue.start(workloadRenderer.get());
}

RenderThread::~RenderThread() { workloadQueue.stop(); }

} // namespace Lumir
