/*
 * Moves framebuffer images between guest memory and host render targets. Going in, bytes from live
 * memory or a stored snapshot pass through nativeBytes to the native target, which decodes them
 * into the textures of a pooled change. Going out, a render target is first converted by the
 * native target and then fetched into guest memory. The pool lends change textures by size and
 * type, and the storage keeps dated copies of guest bytes so a framebuffer can be read as it was
 * at an earlier pair.
 */
#include "lumir/lumir_framebuffer.h"

#include <algorithm>
#include <cstring>

#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {

// Rounds up to a multiple of 32: 320 stays, 321 becomes 352 and 0 stays 0.
uint32_t roundUp32(uint32_t value) { return (value + 31u) & ~31u; }

std::unique_ptr<orvane::RenderTexture> changeTexture(orvane::RenderDevice *device, uint32_t width, uint32_t height,
                                                     orvane::RenderFormat format) {
    // Written by compute programs, sampled by the change-drawing programs.
    return device->createTexture(orvane::RenderTextureDesc::Texture2D(
        width, height, 1, format, orvane::RenderTextureFlag::STORAGE | orvane::RenderTextureFlag::UNORDERED_ACCESS));
}

} // namespace

// Changes.

FramebufferChange &FramebufferChangePool::use(RenderWorker *worker, FramebufferChange::Type type, uint32_t width,
                                              uint32_t height, bool usesHDR) {
    // Rounding first lets images of slightly different size share an entry. The change's width and
    // height are therefore texture sizes, which may exceed the image asked for.
    width = roundUp32(width);
    height = roundUp32(height);
    for (auto &[id, change] : changes) {
        if (!change.used && change.type == type && change.width == width && change.height == height) {
            change.used = true;
            return change;
        }
    }
    // Ids count upward and entries are reused under the id they already have, so operations can
    // carry an id instead of a pointer.
    const uint64_t id = nextId++;
    FramebufferChange &change = changes[id];
    change.id = id;
    change.type = type;
    change.width = width;
    change.height = height;
    change.used = true;
    // The entry stays in the pool without textures or descriptor sets, so users of a change have
    // to allow for null ones.
    if (width == 0 || height == 0) {
        return change; // nothing to decode into
    }
    orvane::RenderDevice *device = worker->device;
    const orvane::RenderFormat pixelFormat =
        type == FramebufferChange::Depth ? orvane::RenderFormat::R32_FLOAT : colorBufferFormat(usesHDR);
    change.pixelTexture = changeTexture(device, width, height, pixelFormat);
    change.changedTexture = changeTexture(device, width, height, orvane::RenderFormat::R8_UINT);
    change.drawSet = std::make_unique<FramebufferDrawChangesDescriptorSet>(device);
    change.readSet = std::make_unique<FramebufferReadChangesDescriptorChangesSet>(device);
    if (orvane::RenderDescriptorSet *set = change.drawSet->get()) {
        using orvane::RenderTextureLayout;
        // The single pixel texture fills both the color and the depth slot, so neither is left
        // unset whichever type the change has.
        set->setTexture(change.drawSet->gColor, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(change.drawSet->gDepth, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(change.drawSet->gBoolean, change.changedTexture.get(), RenderTextureLayout::SHADER_READ);
    }
    if (orvane::RenderDescriptorSet *set = change.readSet->get()) {
        using orvane::RenderTextureLayout;
        // Compute programs write through this set, hence the GENERAL layout in place of
        // SHADER_READ.
        set->setTexture(change.readSet->gOutputChangeColor, change.pixelTexture.get(), RenderTextureLayout::GENERAL);
        set->setTexture(change.readSet->gOutputChangeDepth, change.pixelTexture.get(), RenderTextureLayout::GENERAL);
        set->setTexture(change.readSet->gOutputChangeBoolean, change.changedTexture.get(),
                        RenderTextureLayout::GENERAL);
    }
    return change;
}

// Frees every entry for reuse but keeps its textures, which saves creating them again. An id
// handed out before this may afterwards name a change with other contents.
void FramebufferChangePool::reset() {
    for (auto &[id, change] : changes) change.used = false;
}

// Finds released entries too, as the used mark is not checked; an unknown id gives null.
const FramebufferChange *FramebufferChangePool::get(uint64_t id) const {
    auto it = changes.find(id);
    return it != changes.end() ? &it->second : nullptr;
}

void FramebufferChangePool::release(uint64_t id) {
    auto it = changes.find(id);
    if (it != changes.end()) it->second.used = false;
}

// Storage.

void FramebufferStorage::store(uint32_t fbPairIndex, uint32_t address, const GuestBytes &memory, uint32_t count) {
    uint64_t size = 0;
    const uint8_t *data = memory.words(address, count, size);
    // The handle records an offset rather than a pointer, because a later resize may move the
    // whole byte array.
    const uint64_t offset = usedBytes;
    usedBytes += size;
    if (size > 0) {
        if (bytes.size() < usedBytes) bytes.resize(size_t(grownSize(usedBytes)));
        std::memcpy(bytes.data() + offset, data, size_t(size));
    }
    // A handle is added even when no bytes were available, so a lookup then finds an empty
    // snapshot. The last field is the address rounded down to a word: 0x1006 gives 0x1004.
    handles.push_back(Handle{fbPairIndex, address, offset, uint32_t(size), address & ~3u});
}

// Searches from the newest handle back for one taken at or before the given pair. With snapshots
// at pairs 0 and 3, asking for pair 2 returns the one from 0. This gives the latest match only if
// snapshots are stored in rising pair order.
const FramebufferStorage::Handle *FramebufferStorage::get(uint32_t fbPairIndex, uint32_t address) const {
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        if (it->address == address && it->fbPairIndex <= fbPairIndex) return &*it;
    }
    return nullptr;
}

// Framebuffers.

uint32_t Framebuffer::bestDitherPattern() const {
    // A strict comparison lets the lowest index win ties: counts of 2, 5, 5, 1 give 1, and all
    // zeros give 0.
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherPatterns[i] > ditherPatterns[best]) best = i;
    }
    return best;
}

uint32_t Framebuffer::copyRAMToNativeAndChanges(RenderWorker *worker, FramebufferChange &change,
                                                const GuestBytes &memory, uint64_t address, uint32_t rowCount,
                                                uint8_t fmt, bool readAllAsChanged, const ShaderLibrary *shaderLibrary) {
    // nativeBytes is scratch space shared with copyNativeToRAM and only grows, so its contents
    // last no longer than the next copy in either direction.
    const uint32_t size = rowCount * imageRowBytes(width);
    if (nativeBytes.size() < size) {
        nativeBytes.resize(size, 0);
    }
    memory.read(address, nativeBytes.data(), size);
    return nativeTarget.copyFromRAM(worker, change, width, rowCount, siz, fmt, nativeBytes.data(), readAllAsChanged,
                                    shaderLibrary);
}

FramebufferChange *Framebuffer::readChangeFromBytes(RenderWorker *worker, FramebufferChangePool &pool, Type type,
                                                    uint8_t fmt, const GuestBytes &memory, uint64_t address,
                                                    uint32_t rowCount, const ShaderLibrary *shaderLibrary) {
    FramebufferChange &change = pool.use(worker, type == Depth ? FramebufferChange::Depth : FramebufferChange::Color,
                                         width, rowCount, shaderLibrary->usesHDR);
    // Everything is treated as changed because the bytes are wanted as a full image, not as a
    // difference from the last one.
    const uint32_t changed =
        copyRAMToNativeAndChanges(worker, change, memory, address, rowCount, fmt, true, shaderLibrary);
    // On null the pool entry remains marked as used until it is released or the pool is reset.
    return changed != 0 ? &change : nullptr;
}

FramebufferChange *Framebuffer::readChangeFromStorage(RenderWorker *worker, const FramebufferStorage &storage,
                                                      FramebufferChangePool &pool, Type type, uint8_t fmt,
                                                      uint32_t fbPairIndex, uint32_t rowStart, uint32_t rowCount,
                                                      const ShaderLibrary *shaderLibrary) {
    // The lookup needs an exact address, so a row other than the first is found only if a snapshot
    // was stored starting right there.
    const FramebufferStorage::Handle *handle = storage.get(fbPairIndex, addressStart + rowStart * imageRowBytes(width));
    if (handle == nullptr) {
        return nullptr;
    }
    return readChangeFromBytes(worker, pool, type, fmt, storage.view(*handle), handle->address, rowCount,
                               shaderLibrary);
}

void Framebuffer::copyRenderTargetToNative(RenderWorker *worker, RenderTarget *target, uint32_t rowWidth,
                                           uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, uint32_t ditherRandomSeed,
                                           const ShaderLibrary *shaderLibrary) {
    // First half of the write-back; copyNativeToRAM later collects the converted rows, so the two
    // calls must agree on row range and width.
    nativeTarget.copyToNative(worker, target, rowWidth, rowStart, rowEnd, siz, fmt, bestDitherPattern(),
                              ditherRandomSeed, shaderLibrary);
}

void Framebuffer::copyNativeToRAM(uint8_t *rdram, uint64_t rdramSize, uint32_t rowWidth, uint32_t rowStart,
                                  uint32_t rowEnd) {
    const uint32_t rowBytes = imageRowBytes(rowWidth);
    // The converted rows are `rowBytes` apart, as the image's rows are; of
    // them only what reaches into RDRAM's last word is fetched.
    const uint64_t start = uint64_t(addressStart) + uint64_t(rowStart) * rowBytes;
    // Rounded up to a whole word, so a size of 4094 gives 4096.
    const uint64_t end = (uint64_t(rdramSize) + 3) & ~uint64_t(3);
    // The comparison keeps an inverted row range from wrapping round to a huge unsigned count.
    const uint64_t rows = rowEnd > rowStart ? uint64_t(rowEnd - rowStart) * rowBytes : 0;
    // With 640 bytes of rows starting at 4000 and an end of 4096, only 96 are fetched. A start at
    // or past the end gives 0.
    const uint32_t n = uint32_t(std::min<uint64_t>(rows, start < end ? end - start : 0));
    if (nativeBytes.size() < n) {
        nativeBytes.resize(n);
    }
    if (!nativeTarget.copyToRAM(rowStart, rowEnd, rowWidth, siz, nativeBytes.data(), n)) {
        return; // nothing was converted: RDRAM keeps what it holds
    }
    writeGuestBytes(rdram, rdramSize, start, nativeBytes.data(), n);
}

} // namespace Lumir
