/*
 * Stateless geometry and sizing helpers for tracing rays over part of the screen. World-space
 * triangles are projected and grow a rect in target pixels; traceRect turns that rect into
 * trace-resolution pixels with a margin, traceGroups counts the 8x8 groups that cover it, and
 * compositeScissor maps it back to target pixels, one trace pixel smaller on each side. The
 * remaining helpers pack flag words, size buffers and pick one of eight slots for a scene.
 */
#include "lumir/lumir_qrv_scene.h"

#include "lumir/qrv_logic_raytrace.h"

#include <algorithm>
#include <cmath>

namespace Lumir::QrvScene {

namespace {
// Points with w at or below this count as behind the eye, which keeps the divide by w in
// growScreenRects away from zero.
constexpr float NearW = 0.01f;

struct Clip {
    float x, y, w;
};

Clip toClip(const float *p, const Matrix &m) {
    Clip c{};
    c.x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    c.y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    c.w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
    return c;
}

double volume(const Box &box) {
    double v = 1.0;
    for (int axis = 0; axis < 3; axis++) v *= std::max(0.0, double(box.max[axis]) - double(box.min[axis]));
    return v;
}

Box expanded(const Box &box, float by) {
    Box out = box;
    for (int axis = 0; axis < 3; axis++) {
        out.min[axis] -= by;
        out.max[axis] += by;
    }
    return out;
}
} // namespace

void Rect::grow(float x, float y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

void Box::grow(const float *point) {
    for (int axis = 0; axis < 3; axis++) {
        min[axis] = std::min(min[axis], point[axis]);
        max[axis] = std::max(max[axis], point[axis]);
    }
}

// Tests the triangle's bounding rect in x and z, not the triangle itself, so it can accept a near
// miss but does not reject a triangle that is in reach. With the light at (0, 0) and a rect of x
// 3..5, z 4..6, the squared distance is 9 + 16 = 25, which radius 5 just accepts. A radius of 0 or
// less means no limit.
bool inRadius(const float *t, float lightX, float lightZ, float radius) {
    if (radius <= 0.0f) return true;
    const float minX = std::min({t[0], t[3], t[6]}), maxX = std::max({t[0], t[3], t[6]});
    const float minZ = std::min({t[2], t[5], t[8]}), maxZ = std::max({t[2], t[5], t[8]});
    const float dx = lightX - std::clamp(lightX, minX, maxX);
    const float dz = lightZ - std::clamp(lightZ, minZ, maxZ);
    return dx * dx + dz * dz <= radius * radius;
}

void growScreenRects(const float *triangle, const Matrix &viewProj, const orvane::RenderViewport &viewport, bool lit,
                     Rect &sceneRect, Rect &litRect) {
    const Clip clip[3] = {toClip(triangle, viewProj), toClip(triangle + 3, viewProj), toClip(triangle + 6, viewProj)};
    const auto project = [&](const Clip &c) {
        const float sx = viewport.x + viewport.width * (c.x / c.w * 0.5f + 0.5f);
        const float sy = viewport.y + viewport.height * (c.y / c.w * 0.5f + 0.5f);
        sceneRect.grow(sx, sy);
        if (lit) litRect.grow(sx, sy);
    };
    for (int i = 0; i < 3; i++) {
        const Clip &a = clip[i];
        const Clip &b = clip[(i + 1) % 3];
        if (a.w > NearW) project(a);
        if ((a.w > NearW) != (b.w > NearW)) {
            // The two w values lie on different sides of NearW, so the divisor is not zero. With
            // a.w = -0.99 and b.w = 1.01, t is 1.0 / 2.0 = 0.5.
            const float t = (NearW - a.w) / (b.w - a.w);
            project({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, NearW});
        }
    }
}

// Three flags sit above a 29-bit index, so a larger index is refused instead of spilling into
// them. Index 5 with only character set gives 0x40000005.
std::optional<uint32_t> meshWord(uint32_t firstIndex, bool forceNonOpaque, bool character, bool secondary) {
    if (firstIndex >= (1u << 29)) return std::nullopt;
    return (uint32_t(forceNonOpaque) << 31) | (uint32_t(character) << 30) | (uint32_t(secondary) << 29) | firstIndex;
}

uint32_t materialWord(bool alphaTested, bool tileFlag, uint32_t tileIndex) {
    return (uint32_t(alphaTested) << 31) | (uint32_t(tileFlag) << 30) | (tileIndex & 0x3FFFFFFFu);
}

uint64_t align256(uint64_t size) { return (size + 255) & ~uint64_t(255); }

// Never shrinks a buffer. With halfAgain, a need of 1000 bytes becomes 1500 and is then rounded up
// to 1536.
uint64_t grownSize(uint64_t current, uint64_t required, bool halfAgain) {
    if (current >= required) return current;
    return align256(halfAgain ? (required * 3) >> 1 : required);
}

uint32_t chooseSlot(const std::array<SlotInfo, 8> &slots, const Box &scene, uint32_t meshCount) {
    // The padding gives a flat scene some volume; without it overlap and union would both be 0 and
    // no slot could match.
    const Box grownScene = expanded(scene, 10.0f);
    const double sceneVolume = volume(grownScene);
    uint32_t fallback = 0;
    for (uint32_t i = 0; i < slots.size(); i++) {
        // The fallback is the first invalid slot or, when all are valid, the one built longest
        // ago.
        if (!slots[fallback].valid) break;
        if (!slots[i].valid || slots[i].builtAtFrame < slots[fallback].builtAtFrame) fallback = i;
    }
    int32_t best = -1;
    double bestScore = 1.0;
    for (uint32_t i = 0; i < slots.size(); i++) {
        const SlotInfo &slot = slots[i];
        if (!slot.valid) continue;
        const Box grownSlot = expanded(slot.bounds, 10.0f);
        double overlap = 1.0;
        for (int axis = 0; axis < 3; axis++) {
            overlap *= std::max(0.0, double(std::min(grownScene.max[axis], grownSlot.max[axis])) -
                                         double(std::max(grownScene.min[axis], grownSlot.min[axis])));
        }
        const double unionVolume = sceneVolume + volume(grownSlot) - overlap;
        const double iou = unionVolume > 0.0 ? overlap / unionVolume : 0.0;
        const double difference = std::fabs(double(slot.meshCount) - double(meshCount));
        const double most = std::max<double>(std::max(slot.meshCount, meshCount), 1.0);
        // Lower is better, and a slot must score under 1.0 to be reused. An overlap ratio of 0.8
        // with 90 against 100 meshes scores 0.2 + 0.1 = 0.3.
        const double score = (1.0 - iou) + difference / most;
        if (iou >= 0.25 && score < bestScore) {
            best = int32_t(i);
            bestScore = score;
        }
    }
    return best >= 0 ? uint32_t(best) : fallback;
}

float traceScale(uint32_t quality, uint32_t targetHeight, float downsample, std::optional<float> maxLines,
                 std::optional<float> scaleOverride) {
    QrvLogic::RtPreset preset = QrvLogic::rtPreset(std::min<uint32_t>(quality, 3));
    if (maxLines) preset.maxTraceLines = *maxLines;
    float scale = QrvLogic::rtTraceScale(preset, targetHeight, downsample);
    if (scaleOverride) scale = *scaleOverride;
    if (!(scale >= 0.1f)) scale = 0.1f; // NaN too
    return std::min(scale, 1.0f);
}

Size traceSize(uint32_t targetWidth, uint32_t targetHeight, float scale) {
    const auto side = [scale](uint32_t length) {
        return std::max<uint32_t>(1, uint32_t(std::ceil(double(length) * double(scale))));
    };
    return {side(targetWidth), side(targetHeight)};
}

TraceRect traceRect(const Rect &screen, uint32_t targetWidth, Size trace, uint32_t margin) {
    if (screen.empty() || targetWidth == 0) return {};
    const double f = double(trace.width) / double(targetWidth);
    const auto clampTo = [](double value, uint32_t limit) {
        return uint32_t(std::clamp(value, 0.0, double(limit)));
    };
    TraceRect out;
    // The sum is done in double, so a margin that reaches past the edge goes negative and clamps
    // to 0 instead of wrapping. At half scale with margin 3, minX 101 gives 50 - 3 = 47.
    out.x0 = clampTo(std::floor(screen.minX * f) - margin, trace.width);
    out.y0 = clampTo(std::floor(screen.minY * f) - margin, trace.height);
    out.x1 = clampTo(std::ceil(screen.maxX * f) + margin, trace.width);
    out.y1 = clampTo(std::ceil(screen.maxY * f) + margin, trace.height);
    return out;
}

std::optional<orvane::RenderRect> compositeScissor(const TraceRect &traced, uint32_t targetWidth,
                                                   uint32_t targetHeight, Size trace, bool split) {
    if (traced.empty() || trace.width == 0) return std::nullopt;
    const double f = double(targetWidth) / double(trace.width);
    // Steps one trace pixel inward before scaling up: at twice the trace size, x0 = 47 gives 96.
    int32_t left = int32_t(double(traced.x0 + 1) * f);
    const int32_t top = int32_t(double(traced.y0 + 1) * f);
    const int32_t right = std::min<int32_t>(int32_t(targetWidth), int32_t(double(int64_t(traced.x1) - 1) * f));
    const int32_t bottom = std::min<int32_t>(int32_t(targetHeight), int32_t(double(int64_t(traced.y1) - 1) * f));
    if (split) left = std::max<int32_t>(left, int32_t(targetWidth / 2));
    if (left >= right || top >= bottom) return std::nullopt;
    return orvane::RenderRect{left, top, right, bottom};
}

std::array<uint32_t, 3> traceGroups(const TraceRect &traced) {
    if (traced.empty()) return {0, 0, 1};
    return {(traced.x1 - traced.x0 + 7) / 8, (traced.y1 - traced.y0 + 7) / 8, 1};
}

} // namespace Lumir::QrvScene
