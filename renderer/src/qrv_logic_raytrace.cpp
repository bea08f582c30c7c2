/*
 * Supplies presets and decisions for ray-traced lighting, a blue-noise tile and the darkening of
 * the floor outside lit areas. Most functions depend on their arguments alone, and the level
 * tables clamp to their last row. blueNoiseTile drives NoiseField through placing, evening out and
 * ranking pixels. MissDarkening and MissDarkeningPass carry state from frame to frame, and each
 * picks a pass from the counts it is given: the first by a fading peak per target, the second by
 * the leader of frames already finished.
 */
#include "lumir/qrv_logic_raytrace.h"

#include <algorithm>
#include <cmath>

namespace Lumir::QrvLogic {

// The order of the tests matters: a lastSeen ahead of now would wrap the unsigned difference. Ages
// 0 to 2 count as fresh.
bool shadowCasterFresh(uint64_t now, uint64_t lastSeen) { return now >= lastSeen && now - lastSeen < 3; }

uint32_t traceArea(bool flag, float scale) {
    // The negated test also sends NaN to 2.
    if (!(scale > 0.0f)) return 2;
    return flag ? 0 : 1;
}

bool traceRender(bool enabled, bool reusable, uint32_t framesSinceTrace) {
    return framesSinceTrace >= 3 || !(enabled && reusable);
}

bool reusableTrace(bool havePrevious, uint64_t previousSignature, uint64_t signature, bool flagA, bool flagB) {
    return havePrevious && signature == previousSignature && flagA == flagB;
}

// FNV-1a over each value widened to eight bytes, lowest byte first. The count goes in first, so
// lists that differ only in trailing zeros hash different input.
uint64_t passSignature(const uint32_t *values, uint32_t count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](uint64_t word) {
        for (int i = 0; i < 8; i++) {
            hash ^= (word >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    };
    mix(count);
    for (uint32_t i = 0; i < count; i++) mix(values[i]);
    return hash;
}

RtPreset rtPreset(uint32_t level) {
    static constexpr RtPreset table[] = {
        {0.5f, 720.0f, 1, 0, 0},
        {0.5f, 1080.0f, 2, 1, 2},
        {1.0f, 0.0f, 2, 2, 4},
        {1.0f, 0.0f, 4, 2, 8},
    };
    return table[std::min<uint32_t>(level, 3)];
}

float rtTraceScale(const RtPreset &preset, uint32_t targetHeight, float multiplier) {
    float s = preset.traceScale;
    // Level 0 keeps 0.5 at 1080 lines, since 720 / 1080 is larger, but drops to 720 / 2160 = 0.33
    // at 2160.
    if (targetHeight != 0 && preset.maxTraceLines > 0.0f) s = std::min(s, preset.maxTraceLines / float(targetHeight));
    if (multiplier >= 2.0f) s = std::min(s, 1.0f / multiplier);
    return s;
}

AoSettings aoSettings(uint32_t level) {
    static constexpr AoSettings table[] = {
        {0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {2, 0.45f, 0.4f, 45.0f, 25.0f, 1.5f, 1.5f},
        {4, 0.6f, 0.6f, 60.0f, 30.0f, 1.75f, 1.75f},
        {8, 0.6f, 0.6f, 60.0f, 30.0f, 1.75f, 1.75f},
    };
    return table[std::min<uint32_t>(level, 3)];
}

AoSettings aoLookSettings(uint32_t look, uint32_t samples) {
    if (samples == 0 || (look != 1 && look != 2)) return aoSettings(0);
    AoSettings settings = aoSettings(look);
    settings.samples = samples;
    return settings;
}

bool aoCycleOn(uint64_t timeMs, uint64_t periodMs) { return periodMs == 0 || (timeMs / periodMs) % 2 == 0; }

DenoiseSettings denoiseSettings() { return {1, 3, 0.1f, 0.06f}; }

SheenSettings sheenSettings() { return {0.5f, 12.0f, 0.55f, 3.0f}; }

std::array<float, 3> normalizedLightColor(float r, float g, float b) {
    r = std::max(r, 0.0f);
    g = std::max(g, 0.0f);
    b = std::max(b, 0.0f);
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    if (!(y > 0.0001f)) return {1.0f, 1.0f, 1.0f};
    // Divides out the luminance so that only the tint is left; the cap of 2 holds back saturated
    // colours: pure blue would give 1 / 0.0722 = 13.9.
    return {std::min(2.0f, r / y), std::min(2.0f, g / y), std::min(2.0f, b / y)};
}

namespace {

// Energy field of the void-and-cluster method on an n x n torus.
class NoiseField {
public:
    explicit NoiseField(uint32_t n) : n(n), kernel(size_t(n) * n), energy(size_t(n) * n, 0.0f), set(size_t(n) * n, 0) {
        for (uint32_t y = 0; y < n; y++) {
            for (uint32_t x = 0; x < n; x++) {
                // Distance wraps round the torus, so the tile repeats without a seam: for n = 64,
                // column 63 is 1 away from column 0.
                const float dx = float(std::min(x, n - x));
                const float dy = float(std::min(y, n - y));
                kernel[size_t(y) * n + x] = std::exp(-(dx * dx + dy * dy) / 4.5f);
            }
        }
    }

    void place(uint32_t p) {
        set[p] = 1;
        splat(p, 1.0f);
    }
    void remove(uint32_t p) {
        set[p] = 0;
        splat(p, -1.0f);
    }
    bool isSet(uint32_t p) const { return set[p] != 0; }

    // The set pixel of greatest energy, the first in index order.
    uint32_t tightestCluster() const {
        uint32_t best = 0;
        bool found = false;
        for (uint32_t p = 0; p < energy.size(); p++) {
            if (set[p] && (!found || energy[p] > energy[best])) {
                best = p;
                found = true;
            }
        }
        return best;
    }
    // The unset pixel of least energy, the first in index order.
    uint32_t largestVoid() const {
        uint32_t best = 0;
        bool found = false;
        for (uint32_t p = 0; p < energy.size(); p++) {
            if (!set[p] && (!found || energy[p] < energy[best])) {
                best = p;
                found = true;
            }
        }
        return best;
    }

    struct Snapshot {
        std::vector<float> energy;
        std::vector<uint8_t> set;
    };
    Snapshot save() const { return {energy, set}; }
    void restore(const Snapshot &snapshot) {
        energy = snapshot.energy;
        set = snapshot.set;
    }

private:
    void splat(uint32_t p, float sign) {
        const uint32_t px = p % n, py = p / n;
        for (uint32_t y = 0; y < n; y++) {
            // The kernel is stored centred on pixel 0; offsetting by p modulo n moves it there,
            // and adding n first keeps the unsigned difference from wrapping.
            const float *row = &kernel[size_t((y + n - py) % n) * n];
            float *out = &energy[size_t(y) * n];
            for (uint32_t x = 0; x < n; x++) out[x] += sign * row[(x + n - px) % n];
        }
    }

    uint32_t n;
    std::vector<float> kernel;
    std::vector<float> energy;
    std::vector<uint8_t> set;
};

} // namespace

std::vector<float> blueNoiseTile(uint32_t n) {
    // Larger tiles would overflow the 32-bit pixel count and take hours: none.
    if (n == 0 || n > 4096) return {};
    const uint32_t area = n * n;
    std::vector<float> result(area, 0.0f);
    // Only powers of two get noise; another size up to 4096 gets a tile of zeros.
    if ((n & (n - 1)) != 0) return result;

    NoiseField field(n);
    const uint32_t count = area < 10 ? 1 : area / 10;
    uint32_t state = 625341585u;
    for (uint32_t placed = 0; placed < count;) {
        state = state * 1664525u + 1013904223u;
        // The low bits of this generator repeat soonest, so they are dropped.
        const uint32_t p = (state >> 8) % area;
        if (field.isSet(p)) continue;
        field.place(p);
        placed++;
    }

    for (uint32_t round = 0; round < area; round++) {
        const uint32_t c = field.tightestCluster();
        field.remove(c);
        const uint32_t v = field.largestVoid();
        field.place(v);
        // Settled: the pixel taken from the tightest cluster is also the largest void, so further
        // rounds would repeat this one.
        if (v == c) break;
    }

    const NoiseField::Snapshot initial = field.save();
    std::vector<uint32_t> rank(area, 0);
    // The starting pixels get ranks count - 1 down to 0, the most crowded first; the refill below
    // hands out count to area - 1, so no rank repeats.
    for (uint32_t r = count; r-- > 0;) {
        const uint32_t c = field.tightestCluster();
        field.remove(c);
        rank[c] = r;
    }
    field.restore(initial);
    for (uint32_t r = count; r < area; r++) {
        const uint32_t v = field.largestVoid();
        field.place(v);
        rank[v] = r;
    }
    // Centres each rank in its step: with 16 pixels the values run from 0.03125 to 0.96875.
    for (uint32_t p = 0; p < area; p++) result[p] = (float(rank[p]) + 0.5f) / float(area);
    return result;
}

namespace {

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

float darknessRamp(float distance, float edge, float ramp) {
    if (edge >= distance) return 0.0f;
    if (ramp <= 0.0f) return 1.0f;
    return smooth((distance - edge) / ramp);
}

float outsideDarknessFactor(float distance, float edge, float ramp, float darkness) {
    if (edge >= distance || darkness <= 0.0f) return 1.0f;
    const float w = ramp <= 0.0f ? 1.0f : smooth((distance - edge) / ramp);
    return 1.0f - std::min(1.0f, darkness) * w;
}

float outsideDarknessAt(float x, float z, float centerX, float centerZ, float edge, float ramp, float darkness,
                        const std::vector<std::array<float, 4>> &litAreas) {
    if (darkness <= 0.0f) return 1.0f;
    float u = darknessRamp(std::hypot(x - centerX, z - centerZ), edge, ramp);
    const size_t areas = std::min<size_t>(litAreas.size(), 2);
    for (size_t i = 0; i < areas; i++) {
        const auto &a = litAreas[i];
        // The minimum lets the brightest area win, so overlapping lit areas do not darken each
        // other. Areas past the second are ignored.
        u = std::min(u, darknessRamp(std::hypot(x - a[0], z - a[1]), a[2], a[3]));
    }
    return 1.0f - std::min(1.0f, darkness) * u;
}

float missFloorDistance(const std::array<float, 3> &origin, const std::array<float, 3> &direction, float floorY, float x,
                        float z) {
    constexpr float never = 1000000000.0f;
    // A ray that is level or rising never meets the floor, and the limit also keeps the division
    // from blowing up.
    if (direction[1] >= -0.0001f) return never;
    const float t = (floorY - origin[1]) / direction[1];
    if (t <= 0.0f) return never;
    const float hx = origin[0] + t * direction[0];
    const float hz = origin[2] + t * direction[2];
    return std::sqrt((hx - x) * (hx - x) + (hz - z) * (hz - z));
}

bool MissDarkening::darkenThisPass(const void *target, uint64_t frame, uint64_t count) {
    Target &t = targets[target];
    float p = t.peak;
    if (frame != t.frame) {
        t.frame = frame;
        t.darkened = false;
        // The peak fades by 2% per frame so that it can follow falling counts: from 1000 it goes
        // to 980, and a pass then needs 784.
        p = t.peak * 0.98f;
    }
    t.peak = std::max(float(count), p);
    if (!t.darkened && float(count) >= 0.8f * t.peak) {
        t.darkened = true;
        return true;
    }
    return false;
}

void MissDarkeningPass::resetChallenge() {
    streak = 0;
    challenger = None;
}

void MissDarkeningPass::finishFrame() {
    if (best == None) return;
    // A chosen pass that was not seen last frame, or counted nothing, is replaced at once.
    if (chosen == None || chosenCount == 0) {
        chosen = best;
        resetChallenge();
    } else if (best == chosen) {
        resetChallenge();
    } else if (float(bestCount) >= 1.25f * float(chosenCount)) {
        if (challenger == best) {
            // A challenger must lead by a quarter for 15 frames in a row, or the choice could
            // flicker between close passes.
            if (++streak >= 15) {
                chosen = best;
                resetChallenge();
            }
        } else {
            streak = 1;
            challenger = best;
        }
    } else {
        resetChallenge();
    }
}

bool MissDarkeningPass::darkenThisPass(uint64_t newFrame, uint32_t pass, uint64_t count) {
    if (newFrame != frame) {
        // The finished frame is judged on the first call of the next, before its counts are
        // cleared.
        if (frame != ~uint64_t(0) && best != None) finishFrame();
        frame = newFrame;
        chosenCount = 0;
        best = pass;
        bestCount = count;
    } else if (best == None || count > bestCount) {
        best = pass;
        bestCount = count;
    }
    // The answer rests on earlier frames, because later passes of this frame are not known yet.
    if (pass == chosen) {
        chosenCount = count;
        return true;
    }
    return false;
}

} // namespace Lumir::QrvLogic
