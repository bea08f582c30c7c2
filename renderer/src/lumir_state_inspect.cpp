// The frame state's side of the developer overlay: one frame of the tools
// under the overlay's lock, then the hand-overs of what the developer edited.
#include <mutex>

#include "lumir/lumir_application.h"
#include "lumir/lumir_state.h"

namespace Lumir {

Workload &State::inspectedWorkload() {
    // The end of a frame inspects its workload before handing it over;
    // later ticks the queue's previous slot, the workload it closed. The
    // state's own workload stays closed until it is begun again.
    if (inspecting != nullptr) return *inspecting;
    if (external.workloadAccess != nullptr) return external.workloadAccess->previousWriteSlot();
    return *workload;
}

void State::inspect() {
    Application *application = external.application;
    if (application == nullptr) return;
    UserConfiguration *user = external.userConfig;
    const uint32_t sampleCount = user != nullptr ? user->msaaSampleCount() : 1;
    DeveloperEdits edits;
    {
        std::lock_guard lock(application->overlayMutex());
        DeveloperOverlay *overlay = application->overlay();
        if (overlay == nullptr) return;
        inspectCount++;
        overlay->buildFrame(*this, edits);
    }
    // The rebuild waits for the render threads, so it runs outside the lock.
    if (user != nullptr && user->msaaSampleCount() != sampleCount) application->updateMultisampling();
    if (edits.userConfig && user != nullptr) {
        application->saveConfigurationRequested = true;
        user->validate();
        application->updateUserConfig(edits.resolution);
    }
    if (edits.enhancementConfig) application->updateEnhancementConfig();
    if (edits.emulatorConfig) application->updateEmulatorConfig();
}

} // namespace Lumir
