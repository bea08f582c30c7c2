#include "lumir/lumir_state.h"

#include <cstdio>
#include <cstring>

#include "lumir/lumir_interpreter.h"

namespace Lumir {

State::State(uint8_t *rdram, size_t rdramSize, uint32_t *miInterruptRegister, void (*checkInterruptsHook)())
    : rdram(rdram), rdramSize(rdramSize), MI_INTR_REG(miInterruptRegister), checkInterrupts(checkInterruptsHook),
      ownWorkload(std::make_unique<Workload>()), workload(ownWorkload.get()) {
    returnAddressStack.reserve(MaxReturnDepth);
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    resetDrawCall();
}

State::~State() = default;

void State::setup(const External &objects) { external = objects; }

void State::reset() {
    displayListAddress = 0;
    displayListCounter = 0;
    submissionFrame = 0;
    lightsPresent = false;
    spriteCommand = 0;
    checkRDRAMPending = true;
    rsp->reset();
    rdp->reset();
    resetDrawCall();
}

uint8_t *State::guestRange(uint64_t offset, uint64_t bytes, const char *command) {
    if (rdramRangeValid(offset, bytes)) {
        return rdram + offset;
    }
    for (const char *&reported : reportedGuestFaults) {
        if (reported == command) break;
        if (reported == nullptr) {
            reported = command;
            fprintf(stderr, "[qrv][gbi] %s command reads outside guest memory (offset 0x%llX, %llu bytes); skipped\n",
                    command, static_cast<unsigned long long>(offset), static_cast<unsigned long long>(bytes));
            break;
        }
    }
    return nullptr;
}

bool State::pushReturnAddress(DisplayList *command) {
    if (returnAddressStack.size() >= MaxReturnDepth) {
        if (!returnDepthReported) {
            returnDepthReported = true;
            fprintf(stderr, "[qrv][gbi] display list at 0x%X nests calls deeper than %zu; ending it\n",
                    displayListAddress, MaxReturnDepth);
        }
        return false;
    }
    returnAddressStack.push_back(command);
    return true;
}

DisplayList *State::popReturnAddress() {
    if (returnAddressStack.empty()) {
        return nullptr;
    }
    DisplayList *top = returnAddressStack.back();
    returnAddressStack.pop_back();
    return top;
}

void State::enableExtendedGBI(uint8_t opcode) {
    if (interpreter != nullptr) interpreter->extendedOpcode = opcode;
}

void State::disableExtendedGBI() {
    if (interpreter != nullptr) interpreter->extendedOpcode = 0;
}

FramebufferPair &State::currentFramebufferPair() {
    return workload->fbPairs[workload->currentFramebufferPairIndex()];
}

const EmulatorConfiguration &State::emulatorConfig() const {
    static const EmulatorConfiguration defaults;
    return external.emulatorConfig != nullptr ? *external.emulatorConfig : defaults;
}

const EnhancementConfiguration &State::enhancementConfig() const {
    static const EnhancementConfiguration defaults;
    return external.enhancementConfig != nullptr ? *external.enhancementConfig : defaults;
}

void State::raiseInterrupt(uint32_t bit) {
    if (MI_INTR_REG != nullptr) *MI_INTR_REG |= bit;
    if (checkInterrupts != nullptr) checkInterrupts();
}

// Framebuffer pairs.

void State::flushFramebufferOperations(FramebufferPair &pair) {
    pair.startOperations.insert(pair.startOperations.end(), pendingFramebufferOperations.begin(),
                                pendingFramebufferOperations.end());
    pair.discards.insert(pair.discards.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingFramebufferOperations.clear();
    pendingDiscards.clear();
}

void State::submitFramebufferPair(FramebufferPair::FlushReason reason) {
    Workload &w = *workload;
    if (w.fbPairCount <= w.fbPairSubmittedCount) {
        return;
    }
    FramebufferPair &pair = currentFramebufferPair();
    pair.flushReason = reason;
    flushFramebufferOperations(pair);
    // The framebuffers the pair wrote are registered here once the
    // framebuffer manager tracks them.
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    w.fbPairSubmittedCount++;
}

void State::fullSync() {
    flush();
    submitFramebufferPair(FramebufferPair::FlushReason::ProcessDisplayListsEnd);
}

} // namespace Lumir
