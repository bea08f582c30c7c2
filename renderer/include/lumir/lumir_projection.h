// Projections and game calls: inside a framebuffer pair, draw calls are
// grouped by the projection they were drawn with.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_interop.h"
#include "lumir/lumir_light_manager.h"
#include "lumir/lumir_shader_description.h"

namespace Lumir {

// Appends to a list that keeps its storage and counts its valid entries:
// storage grows to twice the needed count and never shrinks.
template <typename T> void appendCounted(std::vector<T> &storage, uint32_t &count, const T &value) {
    const size_t n = size_t(count) + 1;
    if (storage.capacity() < n) storage.reserve(2 * n);
    if (storage.size() < n) storage.resize(n);
    storage[n - 1] = value;
    count = uint32_t(n);
}

struct GameCall {
    DrawCall callDesc;
    ShaderDescription shaderDesc;
    uint32_t rectIndexStart = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t reserved = 0;
    bool interpolationEnabled = true;
    // The debugger's tint, RGBA 8 bits each (0: none). Written by the
    // debugger while the render thread may be drawing the workload, so it
    // is only touched through the two functions below.
    uint32_t highlightColor = 0;
};

inline void storeHighlightColor(GameCall &call, uint32_t color) {
    std::atomic_ref<uint32_t>(call.highlightColor).store(color, std::memory_order_relaxed);
}
inline uint32_t loadHighlightColor(const GameCall &call) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t &>(call.highlightColor)).load(std::memory_order_relaxed);
}

struct Projection {
    enum Type : uint32_t { None = 0, Perspective = 1, Orthographic = 2, Rectangle = 3, Triangle = 4 };

    Type type = None;
    uint32_t transformIndex = 0;
    std::vector<GameCall> gameCalls;
    uint32_t gameCallCount = 0;
    LightManager lightManager;
    std::vector<interop::PointLight> pointLights;
    uint32_t pointLightCount = 0;
    FixedRect scissorUnion;

    // Keeps the storage of both lists.
    void reset();
    void addGameCall(const GameCall &call);
    void addPointLight(const interop::PointLight &light) { appendCounted(pointLights, pointLightCount, light); }
    bool usesViewport() const { return type == Perspective || type == Orthographic; }
    // "Perspective", "Orthographic", "Rectangle", "Triangle", else "Unknown".
    static const char *typeName(uint32_t type);
};

} // namespace Lumir
