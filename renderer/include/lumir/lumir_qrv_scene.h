// Pure parts of the lighting add-on's scene capture: the screen rectangles a
// triangle covers, the per-mesh words the trace programs read, the slot a
// scene is built into and the growth rule of its GPU buffers. The add-on's
// recorded build uses them once a device can trace.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <optional>

#include "orvane/render_interface_types.h"

namespace Lumir::QrvScene {

// (min x, min y, max x, max y); the empty rectangle has min above max.
struct Rect {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    bool empty() const { return minX > maxX; }
    void grow(float x, float y);
};

struct Box {
    std::array<float, 3> min{FLT_MAX, FLT_MAX, FLT_MAX};
    std::array<float, 3> max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool empty() const { return min[0] > max[0]; }
    void grow(const float *point);
};

// Row-vector matrices: clip = (x, y, z, 1) x viewProj.
using Matrix = std::array<float, 16>;

// Whether the light point (x, z) lies within radius of the triangle's x/z
// box; a radius of 0 or less puts every triangle in radius.
bool inRadius(const float *triangle, float lightX, float lightZ, float radius);

// Grows sceneRect (and litRect when lit) by the triangle's on-screen points:
// its vertices in front of the near plane (w > 0.01) and the points where
// its edges cross that plane.
void growScreenRects(const float *triangle, const Matrix &viewProj, const orvane::RenderViewport &viewport, bool lit,
                     Rect &sceneRect, Rect &litRect);

// Index offsets share their word with three flag bits, so offsets from 2^29
// up cannot be described: such meshes are refused (nullopt).
std::optional<uint32_t> meshWord(uint32_t firstIndex, bool forceNonOpaque, bool character, bool secondary);
uint32_t materialWord(bool alphaTested, bool tileFlag, uint32_t tileIndex);

uint64_t align256(uint64_t size);
// The size a growing buffer is recreated with, or the current size when it
// already holds `required` bytes. With `halfAgain` the new size leaves room
// for half as much again.
uint64_t grownSize(uint64_t current, uint64_t required, bool halfAgain);

struct SlotInfo {
    bool valid = false;
    uint64_t builtAtFrame = 0;
    uint32_t meshCount = 0;
    Box bounds;
};

// The slot for a scene: the valid slot it overlaps best (IoU of the boxes
// grown by 10 units at least 0.25, lowest score below 1), else the first
// free slot, else the slot built longest ago.
uint32_t chooseSlot(const std::array<SlotInfo, 8> &slots, const Box &scene, uint32_t meshCount);

// Trace geometry of the passes that follow a build.

// The trace scale for a target: the quality level's scale, limited by its
// line cap (`maxLines` replaces it when given) and by downsampling, then
// `scaleOverride` when given; always within 0.1 .. 1.
float traceScale(uint32_t quality, uint32_t targetHeight, float downsample, std::optional<float> maxLines,
                 std::optional<float> scaleOverride);

struct Size {
    uint32_t width = 0, height = 0;
    bool operator==(const Size &) const = default;
};
// max(1, ceil(side x scale)) on each side.
Size traceSize(uint32_t targetWidth, uint32_t targetHeight, float scale);

// Trace pixels (x0, y0) .. (x1, y1), exclusive ends.
struct TraceRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const TraceRect &) const = default;
};
// A screen rectangle of the target in trace pixels: scaled by trace width /
// target width, outward to whole pixels, widened by `margin` and clamped to
// the trace. An empty screen rectangle stays empty.
TraceRect traceRect(const Rect &screen, uint32_t targetWidth, Size trace, uint32_t margin);

// The composite's scissor in target pixels for a traced rectangle, one trace
// pixel in from its edges; with `split` it starts no further left than the
// middle. nullopt when nothing is left to draw.
std::optional<orvane::RenderRect> compositeScissor(const TraceRect &traced, uint32_t targetWidth,
                                                   uint32_t targetHeight, Size trace, bool split);

// Compute groups of 8 x 8 over the rectangle.
std::array<uint32_t, 3> traceGroups(const TraceRect &traced);

} // namespace Lumir::QrvScene
