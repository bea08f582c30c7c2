/*
 * Collects the draw calls of one framebuffer pair into projections and keeps running facts about
 * them. After reset, changeProjection opens a projection, and addGameCall files calls under the
 * last one while updating the depth, fill and dither summaries. Projection slots are reused
 * between fills, so projectionCount and gameCallCount, not the vector sizes, say what is live.
 * earlyPresentCandidate then reads the recorded modes back, and the typeName and flushReasonText
 * helpers turn codes into text.
 */
#include "lumir/lumir_framebuffer_pair.h"

#include <xxhash.h>

namespace Lumir {

uint64_t FramebufferTile::hash() const { return XXH3_64bits(this, sizeof(*this)); }

// The gameCalls entries are not cleared here; with the count at zero they are stale and must not
// be read.
void Projection::reset() {
    type = None;
    transformIndex = 0;
    gameCallCount = 0;
    pointLightCount = 0;
    scissorUnion.reset();
    lightManager.reset();
}

void Projection::addGameCall(const GameCall &call) {
    appendCounted(gameCalls, gameCallCount, call);
    // A null scissor is left out, so that it cannot affect the union.
    if (!call.callDesc.scissor.isNull()) {
        scissorUnion.merge(call.callDesc.scissor);
    }
}

const char *Projection::typeName(uint32_t type) {
    switch (type) {
    case Perspective: return "Perspective";
    case Orthographic: return "Orthographic";
    case Rectangle: return "Rectangle";
    case Triangle: return "Triangle";
    default: return "Unknown";
    }
}

const char *FramebufferOperation::typeName(uint32_t type) {
    switch (type) {
    case WriteChanges: return "WriteChanges";
    case CreateTileCopy: return "CreateTileCopy";
    case ReinterpretTile: return "ReinterpretTile";
    default: return "Unknown";
    }
}

void FramebufferPair::reset() {
    resetCount++;
    flags = 0;
    flushReason = FlushReason::None;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    gameCallCount = 0;
    depthRead = false;
    depthWrite = false;
    needsSync = false;
    fillOnly = true;
    for (uint32_t &count : ditherPatterns) count = 0;
    drawRect.reset();
    drawColorRect.reset();
    drawDepthRect.reset();
    discards.clear();
    startOperations.clear();
    endOperations.clear();
}

void FramebufferPair::addGameCall(const GameCall &call) {
    // Needs an open projection: with projectionCount at 0 the index would wrap around and reach
    // outside the vector.
    Projection &projection = projections[projectionCount - 1];
    projection.addGameCall(call);
    const uint32_t L = call.callDesc.otherMode.L;
    const uint32_t H = call.callDesc.otherMode.H;
    depthRead = depthRead || ((L >> 4) & 1);
    depthWrite = depthWrite || ((L >> 5) & 1);
    // Starts true at reset and stays so only while each call is in a Rectangle projection with
    // cycle type 3; a single other call turns it off until the next reset.
    fillOnly = fillOnly && projection.type == Projection::Rectangle && ((H >> 20) & 3) == 3;
    gameCallCount++;
    // Fill and copy mode write their colour or texel as it is, past the
    // blender that dithers: they count as drawn without dither.
    const uint32_t cycleType = (H >> 20) & 3;
    ditherPatterns[cycleType >= 2 ? 3 : (H >> 6) & 3]++;
}

bool FramebufferPair::inProjection(uint32_t transformIndex, Projection::Type type) const {
    if (projectionCount == 0) {
        return false;
    }
    const Projection &last = projections[projectionCount - 1];
    return last.transformIndex == transformIndex && last.type == type;
}

uint32_t FramebufferPair::changeProjection(uint32_t transformIndex, Projection::Type type) {
    projectionCount++;
    // Growth doubles the need: a fifth projection in a vector with room for four reserves ten.
    // Growing moves the elements, so references to projections do not survive this call.
    if (projections.capacity() < projectionCount) projections.reserve(2 * size_t(projectionCount));
    if (projections.size() < projectionCount) projections.resize(projectionCount);
    Projection &projection = projections[projectionCount - 1];
    // The slot may hold a projection from before the last reset, so its counts and scissor must be
    // emptied first.
    projection.reset();
    projection.transformIndex = transformIndex;
    projection.type = type;
    return projectionCount - 1;
}

bool FramebufferPair::earlyPresentCandidate() const {
    if (gameCallCount != 1) {
        return true;
    }
    for (uint32_t i = 0; i < projectionCount; i++) {
        const Projection &projection = projections[i];
        if (projection.gameCallCount == 0 || projection.type != Projection::Rectangle) {
            continue;
        }
        const interop::OtherMode &mode = projection.gameCalls[0].callDesc.otherMode;
        const uint32_t cycleType = (mode.H >> 20) & 3;
        // Counts the blender cycles to inspect. One-cycle mode without bit 0x4000 ends at 0 and is
        // passed over; two-cycle mode without it ends at 1, so only the first-cycle test below
        // applies.
        int cycles = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
        if ((mode.L & 0x4000) == 0 && cycles > 0) {
            cycles--; // without force blend the blender skips a cycle
        }
        if (cycles == 0) {
            continue;
        }
        // Blender reading memory alpha: first cycle, then second cycle.
        if ((mode.L & 0x0CCC0000) == 0x0C840000) {
            return false;
        }
        if (cycles != 1 && (mode.L & 0x03330000) == 0x03210000) {
            return false;
        }
    }
    return true;
}

const char *FramebufferPair::flushReasonText(uint32_t reason) {
    switch (FlushReason(reason)) {
    case FlushReason::SamplingFromColorImage: return "The next framebuffer pair samples from this color image.";
    case FlushReason::SamplingFromDepthImage: return "The next framebuffer pair samples from this depth image.";
    case FlushReason::ColorImageChanged: return "The color image was changed.";
    case FlushReason::DepthImageChanged: return "The depth image was changed.";
    case FlushReason::ProcessDisplayListsEnd: return "All display lists were processed.";
    default: return "No valid reason provided.";
    }
}

} // namespace Lumir
