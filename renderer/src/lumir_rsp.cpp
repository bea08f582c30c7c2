/*
 * Holds the state that the game's RSP commands set: stacks for matrices, viewport, geometry mode
 * and other mode, plus segments, lights, fog and texture settings. The top of a stack is the entry
 * at its size minus one, and pops stop at size 1, so there is a top to write at any time.
 * Projection, viewport and clip changes only raise flags, which addCurrentProjection later turns
 * into records; geometry mode, other mode and image changes are passed on to the state or its RDP
 * at once. setGBI has to run before matrix commands, whose flag bits it caches.
 */
#include "lumir/lumir_rsp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_state.h"
#include "lumir_rsp_diagnostics.h"

namespace Lumir {

RSP::RSP(State *owner)
    : state(owner), hooklessSwitch(std::getenv("QRV_HFR_HOOKLESS") != nullptr),
      diagnostics(RSPDiagnostics::fromEnvironment()) {
    // The member initialisers zero every matrix, address array, vertex and
    // light record and the saved and forced matrices, and set the change
    // flags (fog and look-at due, lights not).
    reset();
}

// Defaulted in this file, where RSPDiagnostics is a complete type, which a unique_ptr needs in
// order to delete it.
RSP::~RSP() = default;

// Leaves alone the masks and flags cached by setGBI, and objRenderMode, so these carry over a
// reset.
void RSP::reset() {
    modelViewStackSize = 1;
    projectionStackSize = 1;
    viewportStackSize = 1;
    geometryModeStackSize = 1;
    otherModeStackSize = 1;

    for (float4x4 &m : modelViewStack) m = float4x4{};
    std::memset(modelViewSegmentedAddresses, 0, sizeof(modelViewSegmentedAddresses));
    std::memset(modelViewPhysicalAddresses, 0, sizeof(modelViewPhysicalAddresses));
    // Clearing the bottom entry is enough for these stacks, as a push copies the entry below
    // before the new top can be read.
    projectionViewStack[0] = float4x4{};
    projectionProjStack[0] = float4x4{};
    projectionStack[0] = float4x4{};
    inverseProjectionStack[0] = float4x4{};

    std::memset(rawVertices, 0, sizeof(rawVertices));
    std::memset(vertexSlots, 0, sizeof(vertexSlots));
    vertexSlotUsed.reset();
    std::memset(lights, 0, sizeof(lights));
    std::memset(segments, 0, sizeof(segments));

    viewportStack[0] = interop::RSPViewport{};
    clipRatios[0] = 1;
    clipRatios[1] = 1;
    clipRatios[2] = -1;
    clipRatios[3] = -1;

    textureTile = 0;
    textureLevels = 0;
    textureOn = 0;
    textureScaleS = 0;
    textureScaleT = 0;
    currentProjectionIndex = 0;
    currentTransformIndex = 0;
    currentFogIndex = 0;
    currentLightIndex = 0;
    currentLookAtWord = 0;
    currentLightCount = 0;
    projectionChanged = false;
    inverseProjectionValid = false;
    cameraMode = false;
    screenSpace = false;
    // -1 stands for no projection chosen yet, which makes writeTransformRecord call
    // addCurrentProjection even though the change flags are off.
    pairProjectionIndex = -1;
    viewportChanged = false;

    modelViewProj = float4x4{};
    modelViewProjChanged = false;
    modelViewProjInserted = false;
    fogMultiplier = 0.0f;
    fogOffset = 0.0f;

    lightCount = 0;
    fogRecordIndex = 0;
    lightRecordIndex = 0;
    lightRecordCount = 0;
    lookAtRecordIndex = 0;
    pdVertexColorBase = 0;
    lookAtX = interop::float3{};
    lookAtY = interop::float3{};

    otherModeStack[0] = OtherModeWords{0, 0x00080CFF};
    geometryModeStack[0] = 0x00800000;

    fogChanged = true;
    lightsChanged = false;
    lookAtChanged = true;

    clearExtended();
}

void RSP::clearExtended() {
    vertexTestMode = 0;
    vertexTestIndex = 0;
    viewportAlignOrigin = NoOrigin;
    viewportAlignOffsetX = 0;
    viewportAlignOffsetY = 0;
    viewportOrigins[0] = NoOrigin;

    modelViewGroups[0] = TransformGroup{};
    modelViewGroupCount = 1;
    modelViewGroupsChanged = false;
    modelViewGroupRecordIndex = 0;
    projectionGroups[0] = TransformGroup{};
    projectionGroupCount = 1;
    projectionGroupsChanged = false;
    projectionGroupRecordIndex = 0;

    // Identities make the extended matrices drop out of the products, so a world matrix is then
    // just the model-view. The inverses are set by hand, because setExtendedMatrixFloat derives
    // them only when a matrix is loaded.
    const float4x4 identity = float4x4::identity();
    extViewFloat = identity;
    extProjFloat = identity;
    extViewProj = identity;
    extViewProj3x3 = float3x3::identity();
    extViewInverse = identity;
    extProjInverse = identity;
    extViewProjInverse = identity;

    for (uint32_t i = 0; i < 2; i++) {
        vertexSegmentEnabled[i] = false;
        vertexSegmentAddress[i] = 0;
        vertexSegmentBase[i] = 0;
    }
    forceBranchFlag = false;
}

// Looks up the bit values of this GBI once, as they differ between microcodes; matrixCommon then
// tests the cached flags. gbi must not be null.
void RSP::setGBI(const GBI *gbi) {
    nonNearClipping = gbi->flags.NoN != 0;
    cullBothMask = gbi->constant(F3DENUM::G_CULL_BOTH);
    cullFrontMask = gbi->constant(F3DENUM::G_CULL_FRONT);
    mtxProjectionFlag = gbi->constant(F3DENUM::G_MTX_PROJECTION);
    mtxLoadFlag = gbi->constant(F3DENUM::G_MTX_LOAD);
    mtxPushFlag = gbi->constant(F3DENUM::G_MTX_PUSH);
    shadingSmoothMask = gbi->constant(F3DENUM::G_SHADING_SMOOTH);
}

// Bits 24 to 27 pick the segment: with segments[6] at 0x200000, address 0x06001000 becomes
// 0x201000. With extended RDRAM, an address that has bit 31 set is taken as already translated.
uint32_t RSP::fromSegmented(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u) != 0) {
        return address;
    }
    return (address & 0xFFFFFFu) + segments[(address >> 24) & 0xF];
}

uint32_t RSP::maskTranslated(uint32_t translated, uint32_t mask) const {
    if (state->extendedRDRAM && (translated & 0x80000000u) != 0) {
        return translated & 0x7FFFFFFFu;
    }
    return translated & mask;
}

// Geometry mode.

void RSP::markGeometryMode() { state->updateDrawStatusAttribute(DrawAttribute::GeometryMode); }

void RSP::setGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeStackSize - 1] |= bits;
    markGeometryMode();
}

void RSP::clearGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeStackSize - 1] &= ~bits;
    markGeometryMode();
}

void RSP::modifyGeometryMode(uint32_t keep, uint32_t set) {
    // keep names the bits that survive: a top of 0x5 with keep 0x4 and set 0x2 gives 0x6.
    uint32_t &top = geometryModeStack[geometryModeStackSize - 1];
    top = (top & keep) | set;
    markGeometryMode();
}

void RSP::pushGeometryMode() {
    // A push copies the top, so the mode in force stays the same and needs no mark. On a full
    // stack the push is dropped, and the pop meant for it then removes an older entry.
    if (geometryModeStackSize < StackDepth) {
        geometryModeStack[geometryModeStackSize] = geometryModeStack[geometryModeStackSize - 1];
        geometryModeStackSize++;
    }
}

void RSP::popGeometryMode() {
    if (geometryModeStackSize > 1) {
        geometryModeStackSize--;
        markGeometryMode();
    }
}

// Other mode.

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeStack[otherModeStackSize - 1] = OtherModeWords{low, high};
    state->rdp->setOtherMode(high, low);
}

namespace {
// Bits [shift, shift + length) of a word; lengths of 32 and more cover the
// rest of the word instead of shifting by the word size.
uint32_t fieldMask(uint32_t length, uint32_t shift) {
    // Shifting a 32-bit word by 32 or more is undefined in C++, so such a field is empty. Length 2
    // at shift 3 gives 0x18.
    if (shift >= 32) return 0;
    const uint32_t ones = length >= 32 ? 0xFFFFFFFFu : (1u << length) - 1;
    return ones << shift;
}
} // namespace

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    OtherModeWords &top = otherModeStack[otherModeStackSize - 1];
    // data has to be shifted into place already: it is ORed in unmasked, so bits outside the field
    // would be set too.
    top.low = (top.low & ~fieldMask(length, shift)) | data;
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    OtherModeWords &top = otherModeStack[otherModeStackSize - 1];
    top.high = (top.high & ~fieldMask(length, shift)) | data;
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::pushOtherMode() {
    if (otherModeStackSize < StackDepth) {
        otherModeStack[otherModeStackSize] = otherModeStack[otherModeStackSize - 1];
        otherModeStackSize++;
    }
}

void RSP::popOtherMode() {
    if (otherModeStackSize > 1) {
        otherModeStackSize--;
        // The RDP was last sent the words just removed, so the uncovered ones have to be sent
        // again.
        const OtherModeWords &top = otherModeStack[otherModeStackSize - 1];
        state->rdp->setOtherMode(top.high, top.low);
    }
}

// Texture, fog, lights, look-at.

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->updateDrawStatusAttribute(DrawAttribute::ObjRenderMode);
}

void RSP::setTexture(uint8_t tile, uint8_t levels, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    // The command counts levels from 0, so 0 is stored as 1; 255 wraps to 0.
    textureLevels = uint8_t(levels + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

void RSP::setFog(int16_t multiplier, int16_t offset) {
    fogMultiplier = float(multiplier);
    fogOffset = float(offset);
    fogChanged = true;
}

void RSP::setLight(uint32_t index, uint32_t address) {
    if (index >= LightRecordCount) return;
    const uint8_t *source = state->guestRange(fromSegmentedMasked(address), 16, "light");
    if (source == nullptr) return;
    std::memcpy(lights[index], source, 16);
    lightsChanged = true;
}

void RSP::setLightColor(uint32_t index, uint32_t color) {
    if (index >= LightRecordCount) return;
    // A light record holds its colour twice, at bytes 0 and 4; the direction from byte 8 on stays
    // as it was.
    std::memcpy(&lights[index][0], &color, 4);
    std::memcpy(&lights[index][4], &color, 4);
    lightsChanged = true;
}

void RSP::setLightCount(uint32_t count) {
    // Eight light records: seven directional lights and the ambient one.
    // Counts past that come from malformed commands (a zero word gives 255).
    lightCount = std::min(count, LightRecordCount - 1);
    lightsChanged = true;
}

void RSP::setLookAt(uint32_t index, uint32_t address) {
    const uint32_t record = fromSegmentedMasked(address);
    // The direction is the signed bytes at +8, +9 and +10 of the record.
    const uint8_t *source = state->guestRange(record, 12, "look-at");
    if (source == nullptr) return;
    // Guest words lie in host byte order, so XOR 3 finds the guest byte: offset 8 is read at 11
    // and offset 10 at 9.
    const auto guestByte = [&](uint32_t offset) { return float(int8_t(source[offset ^ 3])); };
    const float x = guestByte(8);
    const float y = guestByte(9);
    const float z = guestByte(10);
    interop::float3 direction{0.0f, 0.0f, 0.0f};
    if (x != 0.0f || y != 0.0f || z != 0.0f) {
        const float length = std::sqrt(x * x + y * y + z * z);
        direction = interop::float3{x / length, y / length, z / length};
    }
    (index == 1 ? lookAtY : lookAtX) = direction;
    lookAtChanged = true;
}

void RSP::setLookAtVectors(interop::float3 x, interop::float3 y) {
    lookAtX = x;
    lookAtY = y;
    lookAtChanged = true;
}

// Viewport and clipping.

void RSP::setClipRatioEdge(uint32_t index, int16_t value) {
    if (index >= 4) return;
    clipRatios[index] = value;
    // The clip ratios go into the same record as the viewport, so the viewport's flag covers them.
    viewportChanged = true;
}

void RSP::setClipRatioAll(int16_t ratio) {
    clipRatios[0] = ratio;
    clipRatios[1] = ratio;
    clipRatios[2] = int16_t(-ratio);
    clipRatios[3] = int16_t(-ratio);
    viewportChanged = true;
}

void RSP::setViewport(uint32_t address) {
    setViewport(address, viewportAlignOrigin, viewportAlignOffsetX, viewportAlignOffsetY);
}

void RSP::setViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint32_t record = fromSegmentedMasked(address);
    const uint8_t *source = state->guestRange(record, 16, "viewport");
    if (source == nullptr) return;
    // Eight signed halfwords: scale x, y, z, pad, translate x, y, z, pad.
    const auto half = [&](uint32_t i) {
        int16_t value;
        // XOR 2 swaps the halves of each host-order word: halfword 0 is read at byte 2 and
        // halfword 1 at byte 0.
        std::memcpy(&value, source + ((2 * i) ^ 2), 2);
        return int32_t(value);
    };
    interop::RSPViewport &top = viewportStack[viewportStackSize - 1];
    // x and y come in quarter pixels, so a scale of 640 becomes 160. The offsets are added before
    // the division and so are quarter pixels too.
    top.scale = interop::float3{float(half(0)) / 4.0f, float(half(1)) / 4.0f, float(half(2)) / 1024.0f};
    top.translate = interop::float3{float(state->rdp->movedFromOrigin(half(4), origin) + offsetX) / 4.0f,
                                    float(half(5) + offsetY) / 4.0f, float(half(6)) / 1024.0f};
    viewportOrigins[viewportStackSize - 1] = origin;
    viewportChanged = true;
}

void RSP::setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportAlignOrigin = origin;
    viewportAlignOffsetX = offsetX;
    viewportAlignOffsetY = offsetY;
}

void RSP::pushViewport() {
    if (viewportStackSize < StackDepth) {
        viewportStack[viewportStackSize] = viewportStack[viewportStackSize - 1];
        viewportOrigins[viewportStackSize] = viewportOrigins[viewportStackSize - 1];
        viewportStackSize++;
    }
}

void RSP::popViewport() {
    if (viewportStackSize > 1) {
        viewportStackSize--;
        // The uncovered viewport may differ, so a new projection record is due. A push leaves the
        // viewport in force unchanged and raises no flag.
        viewportChanged = true;
    }
}

// Images and switches.

void RSP::setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(format, size, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setTextureImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(format, size, width, fromSegmented(address));
}

void RSP::setNoN(bool flag) {
    if (flag != nonNearClipping) {
        // The flush comes first so that pending draws are closed under the old flag; an unchanged
        // value costs no flush.
        state->flush();
        nonNearClipping = flag;
    }
}

void RSP::setVertexColorPD(uint32_t address) { pdVertexColorBase = fromSegmentedMasked(address); }

void RSP::setVertexSegmentV1(bool enabled, uint32_t index, uint32_t address, uint32_t base) {
    // There are two slots. The address is stored as given, without the segment translation that
    // setVertexColorPD applies.
    if (index >= 2) return;
    vertexSegmentEnabled[index] = enabled;
    vertexSegmentAddress[index] = address;
    vertexSegmentBase[index] = base;
}

} // namespace Lumir
