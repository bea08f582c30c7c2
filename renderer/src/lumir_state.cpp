/*
 * Keeps the state of one frame while display lists are turned into records of a workload. It
 * guards guest memory ranges, caps what a frame may hold, and tracks return addresses and sprite
 * commands. Closing a framebuffer pair hands it the pending framebuffer operations, then registers
 * its colour and depth writes with the framebuffer manager. checkRDRAM works from the other side:
 * it looks for framebuffers that guest memory has changed and queues their uploads in the same
 * pending lists. The current workload is shared by nearly all of these steps, so setup has to
 * choose it before recording starts.
 */
#include "lumir/lumir_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_texture_cache.h"

namespace Lumir {

State::State(uint8_t *rdram, size_t rdramSize, uint32_t *miInterruptRegister, void (*checkInterruptsHook)())
    : rdram(rdram), rdramSize(rdramSize), MI_INTR_REG(miInterruptRegister), checkInterrupts(checkInterruptsHook),
      ownWorkload(std::make_unique<Workload>()), workload(ownWorkload.get()) {
    // pushReturnAddress refuses to grow past this same depth, so its push_back does not have to
    // reallocate.
    returnAddressStack.reserve(MaxReturnDepth);
    framebufferManager.rdramSize = rdramSize;
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    resetDrawCall();
    // The port's "--dump-textures" names the dump folder through this
    // variable; the developer window can start and stop dumps later.
    if (const char *folder = std::getenv("QRV_TEX_DUMP"); folder != nullptr && *folder != '\0') {
        textureManager.setDumpFolder(folder);
    }
}

State::~State() = default;

// Without a workload queue the state falls back to its own workload, so the pointer is set in both
// cases.
void State::setup(const External &objects) {
    external = objects;
    // A workload queue drives the state from now on: records go into the
    // slot it fills.
    workload = external.workloadAccess != nullptr ? &external.workloadAccess->writeSlot() : ownWorkload.get();
}

void State::reset() {
    displayListAddress = 0;
    displayListCounter = 0;
    submissionFrame = 0;
    lightsPresent = false;
    spriteCommand = 0;
    // Arms checkRDRAM again; once it has run, it returns at once until this flag is set.
    checkRDRAMPending = true;
    rsp->reset();
    rdp->reset();
    resetDrawCall();
}

// Turns a guest offset into a host pointer, or returns null when the range does not fit, so
// callers have to test the result before they read.
uint8_t *State::guestRange(uint64_t offset, uint64_t bytes, const char *command) {
    if (rdramRangeValid(offset, bytes)) {
        return rdram + offset;
    }
    // The table fills from the front, and a null entry marks the first free slot. Entries are
    // compared by pointer, not by text, so a command is reported once only if it passes the same
    // string each time. When the table is full of other commands, the fault is still refused but
    // nothing is printed.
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

namespace {
// Prints the first refusal of `kind` in the workload's frame.
void reportFrameLimit(Workload &w, uint8_t kind, const char *what, uint32_t limit) {
    // Each kind is one bit (1, 2, 4, 8, 16 or 32) in the workload's own mask, so reaching one
    // limit does not silence the message for another.
    if ((w.limitsReported & kind) == 0) {
        w.limitsReported |= kind;
        fprintf(stderr, "[qrv][gbi] the frame holds its limit of %u %s; further ones are dropped\n", limit, what);
    }
}
} // namespace

// Checks both limits and, on success, charges the triangles to the frame at once. Asking twice for
// the same triangles would count them twice.
bool State::roomForTriangles(uint32_t count) {
    Workload &w = *workload;
    // The pending call is a draw call of the frame already.
    const uint64_t calls = uint64_t(w.drawCallCount) + (drawCall.triangleCount > 0 ? 1 : 0);
    if (calls >= MaxDrawCallsPerFrame) {
        reportFrameLimit(w, 1, "draw calls", MaxDrawCallsPerFrame);
        return false;
    }
    // The sum is made in 64 bits because a huge count could wrap in 32: 1 + 0xFFFFFFFF would
    // become 0 and pass the test.
    if (uint64_t(w.triangleCount) + count > MaxTrianglesPerFrame) {
        reportFrameLimit(w, 2, "triangles", MaxTrianglesPerFrame);
        return false;
    }
    w.triangleCount += count;
    return true;
}

// Unlike roomForTriangles this reserves nothing. The size of worldIndices is the count, so it
// moves only when vertices are really stored.
bool State::roomForVertices(uint32_t count) {
    Workload &w = *workload;
    if (uint64_t(w.drawData.worldIndices.size()) + count > MaxVerticesPerFrame) {
        reportFrameLimit(w, 4, "vertices", MaxVerticesPerFrame);
        return false;
    }
    return true;
}

bool State::roomForLoad() {
    Workload &w = *workload;
    if (w.drawData.loadOperations.size() >= MaxLoadsPerFrame) {
        reportFrameLimit(w, 8, "texture loads", MaxLoadsPerFrame);
        return false;
    }
    return true;
}

bool State::roomForTileCopy() { return roomForTileCopy(*workload); }

// A granted copy is counted here, a refused one is not. Taking the workload as a parameter lets
// the check run on one other than the current workload.
bool State::roomForTileCopy(Workload &w) {
    if (w.tileCopyCount >= MaxTileCopiesPerFrame) {
        reportFrameLimit(w, 32, "framebuffer tile copies", MaxTileCopiesPerFrame);
        return false;
    }
    w.tileCopyCount++;
    return true;
}

void State::reportTransformLimit() {
    reportFrameLimit(*workload, 16, "transform records", MaxTransformsPerFrame);
}

// Returns false without pushing when the stack is full, and the caller then has to end the display
// list.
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

// Null means that no caller is left to return to.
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

void State::setTexcoordWrapPoint(int16_t x, int16_t y) {
    // The inputs carry two fraction bits, so 6 becomes 1.5 and -10 becomes -2.5.
    texcoordWrapPoint = float2{float(x) * 0.25f, float(y) * 0.25f};
    extendedPad[0] = extendedPad[1] = 0;
}

void State::clearExtended() {
    texcoordWrapPoint = float2{8092.0f, 8092.0f};
    extendedPad[0] = extendedPad[1] = 0;
    refreshRate = 0xFFFF;
    renderToRAM = 0xFF;
    ditherNoiseStrength = 1.0f;
    extendedRDRAM = false;
    rsp->clearExtended();
    rdp->clearExtended();
}

bool State::hasReplacement(uint64_t hash) const {
    return external.textureCache != nullptr && external.textureCache->hasReplacement(hash);
}

// Repeating the active hash changes nothing, so consecutive draws of one sprite command stay in
// one group.
void State::startSpriteCommand(uint64_t hash) {
    if (hash == spriteCommand) {
        return;
    }
    // Pending triangles came before this command, so they are flushed before the draw count
    // restarts and the new hash is set.
    flush();
    spriteDrawCount = 0;
    spriteCommand = hash;
}

void State::endSpriteCommand() {
    if (spriteCommand == 0) {
        return;
    }
    // The flush comes before the count is read and while the hash is still set, so the last
    // pending draw can still belong to this command. A command that drew nothing leaves no record.
    flush();
    if (spriteDrawCount > 0) {
        SpriteCommand record;
        record.pairIndex = spriteStartPairIndex;
        record.projectionIndex = spriteStartProjectionIndex;
        record.callIndex = spriteStartCallIndex;
        record.drawCount = spriteDrawCount;
        record.command = spriteCommand;
        workload->spriteCommands.push_back(record);
    }
    spriteCommand = 0;
}

FramebufferPair &State::currentFramebufferPair() {
    return workload->fbPairs[workload->currentFramebufferPairIndex()];
}

// The fallback is a static object, so the returned reference stays valid even when no
// configuration was supplied.
const EmulatorConfiguration &State::emulatorConfig() const {
    static const EmulatorConfiguration defaults;
    return external.emulatorConfig != nullptr ? *external.emulatorConfig : defaults;
}

const EnhancementConfiguration &State::enhancementConfig() const {
    static const EnhancementConfiguration defaults;
    return external.enhancementConfig != nullptr ? *external.enhancementConfig : defaults;
}

// The bit is set before the hook runs, so the hook finds it in the register. Bits already pending
// are kept.
void State::raiseInterrupt(uint32_t bit) {
    if (MI_INTR_REG != nullptr) *MI_INTR_REG |= bit;
    if (checkInterrupts != nullptr) checkInterrupts();
}

// Framebuffer pairs.

void State::flushFramebufferOperations(FramebufferPair &pair) {
    // Appends the pending work in its recorded order, then empties the lists so that the next pair
    // does not run it again.
    pair.startOperations.insert(pair.startOperations.end(), pendingFramebufferOperations.begin(),
                                pendingFramebufferOperations.end());
    pair.discards.insert(pair.discards.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingFramebufferOperations.clear();
    pendingDiscards.clear();
}

void State::submitFramebufferPair(FramebufferPair::FlushReason reason) {
    Workload &w = *workload;
    // With no open pair there is nothing to close, which makes a repeated call harmless.
    if (w.fbPairCount <= w.fbPairSubmittedCount) {
        return;
    }
    FramebufferPair &pair = currentFramebufferPair();
    pair.flushReason = reason;
    flushFramebufferOperations(pair);
    registerFramebufferWrites(w, pair);
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    // Both images count as changed after a pair is closed, even if the next commands name the same
    // addresses.
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    w.fbPairSubmittedCount++;
}

namespace {

// Clamps before the cast, since -1 would otherwise become 4294967295.
uint32_t pixelEdge(int32_t edge) { return edge > 0 ? uint32_t(edge) : 0; }

} // namespace

void State::registerFramebufferWrites(Workload &w, FramebufferPair &pair) {
    // A pair without a colour area registers nothing, not even its depth image.
    if (pair.drawColorRect.isEmpty()) {
        return;
    }
    const uint32_t colorWidth = pair.colorImage.width;
    const uint32_t bottom = pixelEdge(pair.drawColorRect.bottom(true));
    // One row is written only up to its right edge, while two or more count as full rows. With a
    // width of 320 and a right edge of 40, bottom 1 gives 40 and bottom 2 gives 320.
    const uint32_t rowWidth = bottom < 2 ? std::min(pixelEdge(pair.drawColorRect.right(true)), colorWidth) : colorWidth;
    Framebuffer *color = framebufferManager.get(pair.colorImage.address, pair.colorImage.siz, colorWidth, bottom);
    // The change flags must be read before clearChanged resets them.
    pair.colorImage.changed = color->widthChanged || color->sizChanged || color->rdramChanged;
    color->clearChanged();
    color->addDitherPatterns(pair.ditherPatterns);

    Framebuffer *depth = nullptr;
    uint32_t depthRowWidth = 0;
    if (pair.depthRead || pair.depthWrite) {
        // With a null depth rectangle the row width stays 0, which later keeps the depth write
        // from being recorded.
        if (!pair.drawDepthRect.isNull()) {
            depthRowWidth =
                bottom >= 2 ? colorWidth : std::min(pixelEdge(pair.drawDepthRect.right(true)), colorWidth);
        }
        depth = framebufferManager.get(pair.depthImage.address, 2, colorWidth, bottom);
        pair.depthImage.changed = depth->widthChanged || depth->sizChanged || depth->rdramChanged;
        depth->clearChanged();
        // A fill of this depth image as a 16-bit colour image just before
        // only prepared the depth buffer.
        const uint32_t index = w.currentFramebufferPairIndex();
        if (index > 0) {
            FramebufferPair &previous = w.fbPairs[index - 1];
            if (previous.fillOnly && previous.colorImage.siz == 2 &&
                previous.colorImage.address == pair.depthImage.address) {
                previous.flags |= 1;
            }
        }
    }
    if (pair.colorImage.changed || pair.depthImage.changed) {
        pair.needsSync = true;
    }
    // Colour and depth come from the same pair and share one timestamp.
    const uint64_t timestamp = framebufferManager.nextWriteTimestamp();
    framebufferManager.recordWrite(*color, rowWidth, pair.colorImage.fmt, timestamp);
    // A depth buffer that was only read is looked up above but not recorded as written.
    if (depth != nullptr && pair.depthWrite && depthRowWidth != 0) {
        framebufferManager.recordWrite(*depth, depthRowWidth, DepthImageFormat, timestamp);
    }
}

void State::checkRDRAM() {
    if (!checkRDRAMPending) {
        return;
    }
    Workload &w = *workload;
    // A copy of guest memory is stored under the current pair's index before the comparison looks
    // for changed framebuffers.
    framebufferManager.storeRAM(w.fbStorage, rdram, w.currentFramebufferPairIndex());
    framebufferManager.checkRAM(rdram, changedFramebuffers, true);
    RenderWorker *worker = external.framebufferGraphicsWorker;
    if (!changedFramebuffers.empty() && worker != nullptr && external.shaderLibrary != nullptr) {
        RenderWorkerExecution execution(worker);
        // The upload is given the two pending lists, which flushFramebufferOperations later moves
        // into the next pair that is submitted.
        framebufferManager.uploadRAM(worker, changedFramebuffers.data(), changedFramebuffers.size(), w.fbChangePool,
                                     rdram, true, pendingFramebufferOperations, pendingDiscards,
                                     external.shaderLibrary);
    }
    framebufferManager.performDiscards(pendingDiscards);
    checkRDRAMPending = false;
}

} // namespace Lumir
