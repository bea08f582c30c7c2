#include "lumir/lumir_framebuffer.h"

#include <algorithm>
#include <cstring>

#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {

uint32_t roundUp32(uint32_t value) { return (value + 31u) & ~31u; }

uint32_t swapWord(uint32_t v) { return __builtin_bswap32(v); }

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
    width = roundUp32(width);
    height = roundUp32(height);
    for (auto &[id, change] : changes) {
        if (!change.used && change.type == type && change.width == width && change.height == height) {
            change.used = true;
            return change;
        }
    }
    const uint64_t id = nextId++;
    FramebufferChange &change = changes[id];
    change.id = id;
    change.type = type;
    change.width = width;
    change.height = height;
    change.used = true;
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
        set->setTexture(change.drawSet->gColor, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(change.drawSet->gDepth, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(change.drawSet->gBoolean, change.changedTexture.get(), RenderTextureLayout::SHADER_READ);
    }
    if (orvane::RenderDescriptorSet *set = change.readSet->get()) {
        using orvane::RenderTextureLayout;
        set->setTexture(change.readSet->gOutputChangeColor, change.pixelTexture.get(), RenderTextureLayout::GENERAL);
        set->setTexture(change.readSet->gOutputChangeDepth, change.pixelTexture.get(), RenderTextureLayout::GENERAL);
        set->setTexture(change.readSet->gOutputChangeBoolean, change.changedTexture.get(),
                        RenderTextureLayout::GENERAL);
    }
    return change;
}

void FramebufferChangePool::reset() {
    for (auto &[id, change] : changes) change.used = false;
}

const FramebufferChange *FramebufferChangePool::get(uint64_t id) const {
    auto it = changes.find(id);
    return it != changes.end() ? &it->second : nullptr;
}

void FramebufferChangePool::release(uint64_t id) {
    auto it = changes.find(id);
    if (it != changes.end()) it->second.used = false;
}

// Storage.

void FramebufferStorage::store(uint32_t fbPairIndex, uint32_t address, const uint8_t *data, uint32_t size) {
    const uint32_t offset = usedBytes;
    usedBytes += size;
    if (bytes.size() < usedBytes) {
        bytes.resize(size_t(usedBytes * 3u / 2u));
    }
    if (size > 0) std::memcpy(bytes.data() + offset, data, size);
    handles.push_back(Handle{fbPairIndex, address, offset, size});
}

const FramebufferStorage::Handle *FramebufferStorage::get(uint32_t fbPairIndex, uint32_t address) const {
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        if (it->address == address && it->fbPairIndex <= fbPairIndex) return &*it;
    }
    return nullptr;
}

// Framebuffers.

uint32_t Framebuffer::bestDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherPatterns[i] > ditherPatterns[best]) best = i;
    }
    return best;
}

uint32_t Framebuffer::copyRAMToNativeAndChanges(RenderWorker *worker, FramebufferChange &change, const uint8_t *data,
                                                uint32_t rowStart, uint32_t rowCount, uint8_t fmt,
                                                bool readAllAsChanged, const ShaderLibrary *shaderLibrary,
                                                uint32_t availableBytes) {
    (void)rowStart; // `data` already points at it; the change starts at its own row 0
    const uint32_t size = rowCount * imageRowBytes(width);
    if (nativeBytes.size() < size) {
        nativeBytes.resize(size, 0);
    }
    const uint32_t readable = std::min(size, availableBytes);
    const uint32_t words = readable / 4;
    for (uint32_t i = 0; i < words; i++) {
        uint32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        v = swapWord(v);
        std::memcpy(nativeBytes.data() + 4 * i, &v, 4);
    }
    // A partial last word gives its console bytes; what lies past the
    // available bytes is taken as zero.
    for (uint32_t i = 4 * words; i < size; i++) {
        const uint32_t source = i ^ 3u;
        nativeBytes[i] = source < availableBytes ? data[source] : 0;
    }
    return nativeTarget.copyFromRAM(worker, change, width, rowCount, siz, fmt, nativeBytes.data(), readAllAsChanged,
                                    shaderLibrary);
}

FramebufferChange *Framebuffer::readChangeFromBytes(RenderWorker *worker, FramebufferChangePool &pool, Type type,
                                                    uint8_t fmt, const uint8_t *data, uint32_t rowStart,
                                                    uint32_t rowCount, const ShaderLibrary *shaderLibrary,
                                                    uint32_t availableBytes) {
    FramebufferChange &change = pool.use(worker, type == Depth ? FramebufferChange::Depth : FramebufferChange::Color,
                                         width, rowCount, shaderLibrary->usesHDR);
    const uint32_t changed =
        copyRAMToNativeAndChanges(worker, change, data, rowStart, rowCount, fmt, true, shaderLibrary, availableBytes);
    return changed != 0 ? &change : nullptr;
}

FramebufferChange *Framebuffer::readChangeFromStorage(RenderWorker *worker, const FramebufferStorage &storage,
                                                      FramebufferChangePool &pool, Type type, uint8_t fmt,
                                                      uint32_t fbPairIndex, uint32_t rowStart, uint32_t rowCount,
                                                      const ShaderLibrary *shaderLibrary) {
    const FramebufferStorage::Handle *handle = storage.get(fbPairIndex, addressStart + rowStart * imageRowBytes(width));
    if (handle == nullptr) {
        return nullptr;
    }
    return readChangeFromBytes(worker, pool, type, fmt, storage.getRDRAM(*handle), rowStart, rowCount, shaderLibrary,
                               handle->size);
}

void Framebuffer::copyRenderTargetToNative(RenderWorker *worker, RenderTarget *target, uint32_t rowWidth,
                                           uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, uint32_t ditherRandomSeed,
                                           const ShaderLibrary *shaderLibrary) {
    nativeTarget.copyToNative(worker, target, rowWidth, rowStart, rowEnd, siz, fmt, bestDitherPattern(),
                              ditherRandomSeed, shaderLibrary);
}

void Framebuffer::copyNativeToRAM(uint8_t *rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd) {
    const uint32_t rowBytes = imageRowBytes(rowWidth);
    const uint32_t start = rowStart * rowBytes; // console offset from `rdram`, whose word holds its first byte
    const uint32_t n = rowEnd > rowStart ? (rowEnd - rowStart) * rowBytes : 0;
    if (nativeBytes.size() < n) {
        nativeBytes.resize(n);
    }
    if (!nativeTarget.copyToRAM(rowStart, rowEnd, rowWidth, siz, nativeBytes.data())) {
        return; // nothing was converted: RDRAM keeps what it holds
    }
    // Console byte i of the area lives at host offset (start + i) ^ 3. Whole
    // aligned words are swapped at once; the bytes of a partial first or
    // last word are merged into the words they share with their neighbours.
    uint32_t i = 0;
    for (; i < n && ((start + i) & 3u) != 0; i++) rdram[(start + i) ^ 3u] = nativeBytes[i];
    for (; i + 4 <= n; i += 4) {
        uint32_t v;
        std::memcpy(&v, nativeBytes.data() + i, 4);
        v = swapWord(v);
        std::memcpy(rdram + start + i, &v, 4);
    }
    for (; i < n; i++) rdram[(start + i) ^ 3u] = nativeBytes[i];
}

} // namespace Lumir
