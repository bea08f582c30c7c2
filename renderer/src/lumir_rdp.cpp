/*
 * Holds the rasteriser state that commands set and reports changes to the owning State. Most
 * setters write a field or the top entry of a small stack and then mark a draw attribute. The
 * colour and depth image setters only raise a flag, which checkFramebufferPair turns into a new
 * framebuffer pair at the next draw. Scissor edges may depend on the colour image's width at the
 * moment they are set, so the order of those two commands matters. checkImageOverlap ends the work
 * on a pair when a memory range touches what that pair has drawn.
 */
#include "lumir/lumir_rdp.h"

#include <algorithm>
#include <cstdio>

#include "lumir/lumir_state.h"
#include "lumir/lumir_trace.h"

namespace Lumir {

namespace {
// Red sits in the top byte and alpha in the lowest: 0xFF8000FF becomes about (1, 0.502, 0, 1).
float4 colorFromRGBA(uint32_t rgba) {
    return float4{float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f, float((rgba >> 8) & 0xFF) / 255.0f,
                  float(rgba & 0xFF) / 255.0f};
}

// The size counts entries, so the top is stack[size - 1] and size must be at least 1. Pushing
// copies the top, which leaves the current value as it was; that is why the push methods mark no
// attribute. A push on a full stack is ignored.
template <typename T> void pushStack(T *stack, int32_t &size) {
    if (size < RDP::StackDepth) {
        stack[size] = stack[size - 1];
        size++;
    }
}

// Pops one entry; false (nothing changed) at the last entry.
bool popStack(int32_t &size) {
    // The last entry stays, so that the setters can index size - 1 without a test.
    if (size <= 1) return false;
    size--;
    return true;
}

// x plus the alignment's offset and origin term, clamped to [low, high].
int32_t alignedEdge(int32_t x, int32_t offset, uint16_t origin, uint16_t width, int32_t low, int32_t high) {
    // The sum is made in 64 bits, so a large offset cannot overflow before the clamp.
    int64_t value = int64_t(x) + offset;
    // The origin counts in 1/256 of the image width, and the result is in quarter pixels: an
    // origin of 512 on a width of 320 adds 640, which is 160 pixels or half the image.
    if (origin < ExtendedAlignment::NoOrigin) value += (uint32_t(origin) * width) >> 8;
    if (value < low) return low;
    return int32_t(std::min<int64_t>(value, high));
}
} // namespace

RDP::RDP(State *owner) : state(owner), trace(traceSwitchSet()) {
    for (uint32_t b = 0; b < 256; b++) {
        uint8_t words = 1;
        // The low three bits say which coefficient blocks follow the edges: 0x08 has 4 words,
        // while 0x0F has 4 + 8 + 8 + 2 = 22.
        if ((b & 0xF8) == 0x08) {
            // Triangle: edges, then shade, texture and depth coefficients.
            words = 4 + ((b & 4) ? 8 : 0) + ((b & 2) ? 8 : 0) + ((b & 1) ? 2 : 0);
        } else if ((b & 0xFE) == 0x24) {
            words = 2; // texture rectangle
        }
        // Values that match neither case keep a length of 1, so no entry in the table is 0.
        commandWordLengths[b] = words;
    }
    reset();
}

// Cuts the stacks back to one entry and sets that entry to its default. The images and the tile
// table keep their values, and no draw attribute is marked here.
void RDP::reset() {
    combineStackSize = 1;
    envColorStackSize = 1;
    primColorStackSize = 1;
    primDepthStackSize = 1;
    blendColorStackSize = 1;
    fogColorStackSize = 1;
    fillColorStackSize = 1;
    scissorStackSize = 1;
    otherMode = interop::OtherMode{};
    combineStack[0] = interop::ColorCombiner{};
    envColorStack[0] = float4{};
    primColorStack[0] = float4{};
    primLODStack[0] = float4{};
    primDepthStack[0] = float4{};
    blendColorStack[0] = float4{};
    fogColorStack[0] = float4{};
    fillColorStack[0] = 0;
    std::fill(std::begin(convertK), std::end(convertK), 0);
    keyCenter = float4{};
    keyScale = float4{};
    // Edges are in quarter pixels, so the default scissor spans 2048 by 2048 pixels.
    scissorRectStack[0] = FixedRect(0, 0, 8192, 8192);
    scissorModeStack[0] = 0;
    pendingCommand.filled = 0;
    pendingCommand.missing = 0;
    clearExtended();
}

// Clears the scissor origins in entry 0 only. In reset this runs after the stack sizes went back
// to 1, so entry 0 is then the top.
void RDP::clearExtended() {
    scissorLeftOriginStack[0] = ExtendedAlignment::NoOrigin;
    scissorRightOriginStack[0] = ExtendedAlignment::NoOrigin;
    extendedFlags = 0;
    rectAlign = ExtendedAlignment{};
    scissorAlign = ExtendedAlignment{};
    rectAspect = 0;
}

void RDP::markAttribute(DrawAttribute attribute) { state->updateDrawStatusAttribute(attribute); }

// Extended memory keeps 31 address bits when the top bit is set; otherwise 24 bits remain. For
// example, 0x81000000 becomes 0x01000000 with extended memory and 0 without it.
uint32_t RDP::maskAddress(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u) != 0) {
        return address & 0x7FFFFFFFu;
    }
    return address & 0xFFFFFFu;
}

// Uses the same origin term as alignedEdge but applies no bounds, so the caller has to limit the
// result. The width is the one the colour image has now.
int32_t RDP::movedFromOrigin(int32_t x, uint16_t origin) const {
    if (origin >= ExtendedAlignment::NoOrigin) return x;
    return x + int32_t((uint32_t(origin) * colorImage.width) >> 8);
}

// Images.

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const uint32_t masked = maskAddress(address);
    // The address is masked before the comparison, so two spellings of one address count as the
    // same image. Setting an identical image raises no flag and therefore does not split the
    // framebuffer pair.
    if (colorImage.address != masked || colorImage.fmt != fmt || colorImage.siz != siz || colorImage.width != width) {
        colorImage = ColorImage{masked, fmt, siz, width};
        colorImageChanged = true;
    }
}

void RDP::setDepthImage(uint32_t address) {
    const uint32_t masked = maskAddress(address);
    if (depthImage != masked) {
        depthImage = masked;
        depthImageChanged = true;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    texture = LoadTexture{maskAddress(address), fmt, siz, width};
    markAttribute(DrawAttribute::Texture);
}

// Combiner and tiles.

void RDP::setCombine(uint64_t value) {
    const interop::ColorCombiner combiner{uint32_t(value), uint32_t(value >> 32)};
    // An equal combiner marks nothing, so repeating the command does not make the next draw look
    // changed.
    if (!(combineStack[combineStackSize - 1] == combiner)) {
        combineStack[combineStackSize - 1] = combiner;
        markAttribute(DrawAttribute::Combine);
    }
}

void RDP::pushCombine() { pushStack(combineStack, combineStackSize); }

void RDP::popCombine() {
    // The entry below may hold another value, so a successful pop marks the attribute without
    // comparing. The other pop methods do the same.
    if (popStack(combineStackSize)) markAttribute(DrawAttribute::Combine);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    // Each field keeps the width of the console command's field, so sizes
    // and masks can never shift past a word.
    LoadTile &t = tiles[tile & 7];
    t.fmt = fmt & 7;
    t.siz = siz & 3;
    t.line = line & 0x1FF;
    t.tmem = tmemAddress & 0x1FF;
    t.palette = palette & 0xF;
    t.cms = cms & 3;
    t.cmt = cmt & 3;
    t.masks = masks & 0xF;
    t.maskt = maskt & 0xF;
    t.shifts = shifts & 0xF;
    t.shiftt = shiftt & 0xF;
    markAttribute(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile &t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    markAttribute(DrawAttribute::Texture);
}

void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) {
    // The tile number wraps at eight as in setTile, so tile 9 addresses entry 1.
    tileReplacementHashes[tile & 7] = hash;
    markAttribute(DrawAttribute::Texture);
}

// Colours.

void RDP::setEnvColor(uint32_t rgba) {
    envColorStack[envColorStackSize - 1] = colorFromRGBA(rgba);
    markAttribute(DrawAttribute::EnvColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) {
    primColorStack[primColorStackSize - 1] = colorFromRGBA(rgba);
    // The level-of-detail values have no stack size of their own; they follow the primitive
    // colour's, so both must be pushed and popped together.
    float4 &lod = primLODStack[primColorStackSize - 1];
    // The two values have different scales: a fraction of 128 gives 0.5 and a minimum level of 8
    // gives 0.25.
    lod.x = float(lodFraction) / 256.0f;
    lod.y = float(minLevel) / 32.0f;
    markAttribute(DrawAttribute::PrimColor);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColorStack[blendColorStackSize - 1] = colorFromRGBA(rgba);
    markAttribute(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColorStack[fogColorStackSize - 1] = colorFromRGBA(rgba);
    markAttribute(DrawAttribute::FogColor);
}

void RDP::setFillColor(uint32_t value) {
    fillColorStack[fillColorStackSize - 1] = value;
    markAttribute(DrawAttribute::FillColor);
}

void RDP::pushEnvColor() { pushStack(envColorStack, envColorStackSize); }
void RDP::popEnvColor() {
    if (popStack(envColorStackSize)) markAttribute(DrawAttribute::EnvColor);
}

void RDP::pushPrimColor() {
    if (primColorStackSize < StackDepth) {
        // The level-of-detail entry is copied first, because pushStack raises the size that both
        // arrays share. The test above it repeats the one in pushStack, since this copy would
        // otherwise write past the array when the stack is full.
        primLODStack[primColorStackSize] = primLODStack[primColorStackSize - 1];
        pushStack(primColorStack, primColorStackSize);
    }
}
void RDP::popPrimColor() {
    if (popStack(primColorStackSize)) markAttribute(DrawAttribute::PrimColor);
}

void RDP::pushBlendColor() { pushStack(blendColorStack, blendColorStackSize); }
void RDP::popBlendColor() {
    if (popStack(blendColorStackSize)) markAttribute(DrawAttribute::BlendColor);
}

void RDP::pushFogColor() { pushStack(fogColorStack, fogColorStackSize); }
void RDP::popFogColor() {
    if (popStack(fogColorStackSize)) markAttribute(DrawAttribute::FogColor);
}

void RDP::pushFillColor() { pushStack(fillColorStack, fillColorStackSize); }
void RDP::popFillColor() {
    if (popStack(fillColorStackSize)) markAttribute(DrawAttribute::FillColor);
}

// Modes, depth, scissor, conversion, key.

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    if (otherMode.H != high || otherMode.L != low) {
        otherMode = interop::OtherMode{low, high};
        markAttribute(DrawAttribute::OtherMode);
    }
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    float4 &depth = primDepthStack[primDepthStackSize - 1];
    // The top bit of z is dropped, so 0x7FFF maps to 1.0 and 0x8000 to 0. dz uses its full 16
    // bits.
    depth.x = float(z & 0x7FFF) / 32767.0f;
    depth.y = float(dz) / 65535.0f;
    markAttribute(DrawAttribute::PrimDepth);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    setScissor(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment &a) {
    // Prints one call in 200, starting with the first. The shifts turn quarter pixels into whole
    // ones.
    if (trace && traceScissors++ % 200 == 0) {
        fprintf(stderr, "[qrv][scissor#%d] mode=%d (%d,%d)-(%d,%d)\n", traceScissors, mode, ulx >> 2, uly >> 2,
                lrx >> 2, lry >> 2);
    }
    const uint16_t width = colorImage.width;
    FixedRect &rect = scissorRectStack[scissorStackSize - 1];
    // The edges are resolved now, against the current colour image width; a later change of image
    // does not move a scissor already set. Left and right share one pair of bounds, and top and
    // bottom the other.
    rect.ulx = alignedEdge(ulx, a.leftOffset, a.leftOrigin, width, a.leftBound, a.rightBound);
    // Vertical edges have no origin, so NoOrigin is passed and the width has no effect on them.
    rect.uly = alignedEdge(uly, a.topOffset, ExtendedAlignment::NoOrigin, width, a.topBound, a.bottomBound);
    rect.lrx = alignedEdge(lrx, a.rightOffset, a.rightOrigin, width, a.leftBound, a.rightBound);
    rect.lry = alignedEdge(lry, a.bottomOffset, ExtendedAlignment::NoOrigin, width, a.topBound, a.bottomBound);
    scissorModeStack[scissorStackSize - 1] = mode;
    scissorLeftOriginStack[scissorStackSize - 1] = a.leftOrigin;
    scissorRightOriginStack[scissorStackSize - 1] = a.rightOrigin;
    markAttribute(DrawAttribute::Scissor);
}

void RDP::pushScissor() {
    if (scissorStackSize < StackDepth) {
        // The mode and the two origins share the rectangle's stack size. They are copied by hand
        // while top still names the old entry, and pushStack then copies the rectangle and raises
        // the size once for the four arrays.
        const int32_t top = scissorStackSize - 1;
        scissorModeStack[top + 1] = scissorModeStack[top];
        scissorLeftOriginStack[top + 1] = scissorLeftOriginStack[top];
        scissorRightOriginStack[top + 1] = scissorRightOriginStack[top];
        pushStack(scissorRectStack, scissorStackSize);
    }
}

void RDP::popScissor() {
    if (popStack(scissorStackSize)) markAttribute(DrawAttribute::Scissor);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    convertK[0] = k0;
    convertK[1] = k1;
    convertK[2] = k2;
    convertK[3] = k3;
    convertK[4] = k4;
    convertK[5] = k5;
    markAttribute(DrawAttribute::Convert);
}

void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t) {
    // Red fills x here and setKeyGB fills y and z, so the two commands can come in either order
    // without undoing each other.
    keyCenter.x = float(centerR) / 255.0f;
    keyScale.x = float(scaleR) / 255.0f;
    markAttribute(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t, uint32_t centerB, uint32_t scaleB, uint32_t) {
    keyCenter.y = float(centerG) / 255.0f;
    keyScale.y = float(scaleG) / 255.0f;
    keyCenter.z = float(centerB) / 255.0f;
    keyScale.z = float(scaleB) / 255.0f;
    markAttribute(DrawAttribute::Key);
}

void RDP::forceUpscale2D(bool enable) {
    // The three setters share one byte: bit 0 here, bits 1 and 2 for the bilerp mode and bit 3 for
    // the level-of-detail scale. Each clears just its own bits before writing.
    extendedFlags = uint8_t((extendedFlags & ~1u) | (enable ? 1u : 0u));
    markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::forceTrueBilerp(uint8_t mode) {
    // The mask keeps the mode to two bits, so it cannot spill into bit 3: mode 2 is stored as 4.
    extendedFlags = uint8_t((extendedFlags & ~6u) | ((mode & 3u) << 1));
    markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::forceScaleLOD(bool enable) {
    extendedFlags = uint8_t((extendedFlags & ~8u) | (enable ? 8u : 0u));
    markAttribute(DrawAttribute::ExtendedFlags);
}

// Framebuffer pairs.

void RDP::checkFramebufferPair() {
    Workload &workload = state->currentWorkload();
    // A workload that has no pair yet opens one even without an image
    // change, so its first draws are not left outside every pair.
    if (!colorImageChanged && !depthImageChanged && workload.fbPairCount > 0) {
        return;
    }
    // The order matters: waiting draws are flushed while the old pair is still current, that pair
    // is submitted, and only then is the new one added. The flags are cleared last. When both
    // images changed, the colour image is given as the reason.
    state->flush();
    state->submitFramebufferPair(colorImageChanged ? FramebufferPair::FlushReason::ColorImageChanged
                                                   : FramebufferPair::FlushReason::DepthImageChanged);
    workload.addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width, depthImage);
    colorImageChanged = false;
    depthImageChanged = false;
    markAttribute(DrawAttribute::FramebufferPair);
}

// The range is half open, from start up to but not including end, in the same address space as the
// masked image addresses. Only the rows drawn so far count, not the whole image.
void RDP::checkImageOverlap(uint64_t start, uint64_t end) {
    Workload &workload = state->currentWorkload();
    const FramebufferPair &pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    if (pair.drawColorRect.isEmpty()) {
        return;
    }
    const auto overlaps = [&](uint64_t address, uint64_t rowBytes, const FixedRect &drawn) {
        // Negative rows are raised to 0 before the conversion, since they would become huge
        // unsigned numbers.
        const uint64_t top = uint64_t(std::max(drawn.top(false), 0));
        const uint64_t bottom = uint64_t(std::max(drawn.bottom(true), 0));
        return end > address + rowBytes * top && start < address + rowBytes * bottom;
    };
    // A pixel takes 4 << siz bits: a width of 320 gives 640 bytes per row for siz 2, and 160 for
    // siz 0.
    const uint64_t colorRowBytes = (uint64_t(pair.colorImage.width) << pair.colorImage.siz) >> 1;
    if (overlaps(pair.colorImage.address, colorRowBytes, pair.drawColorRect)) {
        // Raising the flag makes the next checkFramebufferPair open a new pair even though the
        // image itself is the same.
        colorImageChanged = true;
        state->flush();
        state->submitFramebufferPair(FramebufferPair::FlushReason::SamplingFromColorImage);
        return;
    }
    // Depth takes two bytes per pixel and uses the colour image's width, as the depth image has
    // none of its own. It matters only if the pair wrote depth.
    if (pair.depthWrite && !pair.drawDepthRect.isEmpty() &&
        overlaps(pair.depthImage.address, uint64_t(pair.colorImage.width) * 2, pair.drawDepthRect)) {
        const bool colorAlso = colorImageChanged;
        depthImageChanged = true;
        state->flush();
        state->submitFramebufferPair(colorAlso ? FramebufferPair::FlushReason::SamplingFromColorImage
                                               : FramebufferPair::FlushReason::SamplingFromDepthImage);
    }
}

} // namespace Lumir
