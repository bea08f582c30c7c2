/*
 * Works out HDR brightness, HUD placement, aspect correction and stable names for matrix slots,
 * mostly as pure functions of their arguments. hdrMask and hdrAdvice share one helper for the mask
 * strength, so the advice judges the same mask that the result describes. hudAnchors groups boxes
 * and gives each a side, which hudShiftNdc turns into an offset. State is kept only by the slot
 * identity, whose map is guarded by a mutex.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lumir/qrv_logic.h"

namespace Lumir::QrvLogic {

namespace {
// A full-strength phosphor mask passes one third of the light.
constexpr float MaskDarkening = 0.6666667f;
constexpr float MaskTransmission = 0.3333333f;

// Zero, negative and NaN peaks all fail the comparison and become 1000.
float peakOrDefault(float peakNits) { return peakNits > 0.0f ? peakNits : 1000.0f; }

// Step 4 of hdrMask: the strongest mask the headroom can compensate.
float effectiveMaskStrength(float paperWhiteNits, float peakNits, float e, bool beam, float &headroom, float &t) {
    // Peak 1000 over paper white 800 gives headroom 1.25. With e 0.5 and no beam, t is 0.667 and o
    // is (1 - 0.667 / 1.25) / 0.667 = 0.7. Both lower limits of 1 prevent a division by zero and a
    // headroom that would dim the picture.
    const float pw = std::max(1.0f, paperWhiteNits);
    headroom = std::max(1.0f, peakOrDefault(peakNits) / pw);
    // The beam needs headroom too, so the mask gets only the square root: 4 leaves 2.
    const float h = beam ? std::sqrt(headroom) : headroom;
    t = 1.0f - MaskDarkening * e;
    const float o = (1.0f - t / h) / MaskDarkening;
    // Headroom 1 gives back e itself; the comparison keeps rounding from weakening the requested
    // mask.
    return o < e ? e : std::min(1.0f, o);
}
} // namespace

float hdrPaperWhite(HdrPicture picture, float userNits, const HdrDisplay &display, const HdrCrt &crt) {
    const float peak = peakOrDefault(display.peakNits);
    const float m = crt.maskStrength;
    float boost;
    if (m > 1.0f) {
        boost = 1.0f;
    } else if (m < 0.0f) {
        boost = 1.0f / MaskTransmission;
    } else {
        // The gain needed to go from strength m to a full mask: 3 at m 0, 2 at 0.5 and 1 at 1. The
        // branches above give the same end values for strengths out of range.
        boost = (1.0f - MaskDarkening * m) / MaskTransmission;
    }
    if (crt.beam) {
        // Squared to match the square root in effectiveMaskStrength: a mask gain of 2 needs
        // headroom 4 when the beam is on.
        boost *= boost;
    }
    // The brightest paper white that leaves room for the boost: peak 1000 and boost 2 give 500,
    // with the beam 250.
    const float cap = std::max(100.0f, peak / boost);
    const float sdr = display.sdrWhiteNits > 0.0f ? display.sdrWhiteNits : 200.0f;
    const float full = std::min(sdr, cap);

    float nits;
    switch (picture) {
    case HdrPicture::Brighter:
        nits = sdr;
        break;
    case HdrPicture::Balanced:
        // The geometric mean: 100 and 400 give 200.
        nits = std::sqrt(full * sdr);
        break;
    case HdrPicture::CrtDetail:
        nits = full;
        break;
    case HdrPicture::Custom:
        nits = userNits;
        break;
    default:
        // With the CRT on, full may be raised to 160 but not above the SDR white: sdr 300 and full
        // 120 give 160.
        nits = crt.crtOn ? std::max(std::min(sdr, 160.0f), full) : sdr;
        break;
    }
    return std::clamp(nits, 80.0f, 1000.0f);
}

HdrMaskResult hdrMask(float paperWhiteNits, float peakNits, float maskStrength, bool beam) {
    const float e = std::clamp(maskStrength, 0.0f, 1.0f);
    float r = 0.0f, t = 0.0f;
    const float o = effectiveMaskStrength(paperWhiteNits, peakNits, e, beam, r, t);
    // Makes up the light lost to the stronger mask: t 0.667 with o 0.7 gives 0.667 / 0.533 = 1.25.
    // What remains of the headroom goes to the beam.
    const float gain = t / (1.0f - MaskDarkening * o);
    const float beamHeadroom = beam ? std::clamp(r / gain, 1.0f, 4.0f) : 1.0f;
    return {o, gain, beamHeadroom};
}

// Returns the first code that applies, so the order of the tests is their priority; 0 means no
// advice. A full-frame value of 0 or less skips the first test.
uint32_t hdrAdvice(float paperWhiteNits, const HdrDisplay &display, const HdrCrt &crt) {
    if (display.fullFrameNits > 0.0f && paperWhiteNits > 1.05f * display.fullFrameNits) {
        return 1;
    }
    if (crt.crtOn) {
        const float c = std::clamp(crt.maskStrength, 0.0f, 1.0f);
        float r = 0.0f, t = 0.0f;
        const float o = effectiveMaskStrength(paperWhiteNits, display.peakNits, c, crt.beam, r, t);
        // The mask must get at least halfway from the requested strength to full: a request of 0.5
        // needs 0.75, so 0.7 returns 2.
        if (c + (1.0f - c) * 0.5f > o) {
            return 2;
        }
    }
    if (paperWhiteNits < 120.0f) {
        return 3;
    }
    return 0;
}

std::vector<HudAnchor> hudAnchors(const std::vector<HudBox> &boxes, float left, float right) {
    const size_t n = boxes.size();
    std::vector<HudAnchor> anchors(n, HudAnchor::None);
    const float span = right - left;
    // The negated test also catches a NaN span. The limit bounds the pairwise loop, which at 512
    // boxes already makes 130816 comparisons.
    if (!(span > 0.0f) || n > 512) {
        return anchors;
    }
    const float tol = 0.025f * span;

    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; i++) parent[i] = i;
    // Finds a group's root and shortens the path on the way by pointing each visited box at its
    // grandparent.
    const auto find = [&](size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    for (size_t j = 0; j < n; j++) {
        for (size_t k = j + 1; k < n; k++) {
            const HudBox &a = boxes[j];
            const HudBox &b = boxes[k];
            // Boxes join when they overlap or lie within the tolerance on both axes. Joining is
            // transitive, so a chain of neighbours moves as one group even if its ends are far
            // apart.
            if (b.maxX >= a.minX - tol && a.maxX >= b.minX - tol && b.maxY >= a.minY - tol && a.maxY >= b.minY - tol) {
                parent[find(j)] = find(k);
            }
        }
    }

    std::vector<float> groupMin(n, INFINITY), groupMax(n, -INFINITY);
    for (size_t i = 0; i < n; i++) {
        const size_t root = find(i);
        groupMin[root] = std::min(groupMin[root], boxes[i].minX);
        groupMax[root] = std::max(groupMax[root], boxes[i].maxX);
    }

    const float centre = (left + right) * 0.5f;
    for (size_t i = 0; i < n; i++) {
        const size_t root = find(i);
        const float gMin = groupMin[root], gMax = groupMax[root];
        // A group across the centre keeps None, and so does one whose middle is within 8% of the
        // span from it. Any other group lies wholly on one side.
        if (gMin < centre && centre < gMax) {
            continue;
        }
        if (std::fabs((gMin + gMax) * 0.5f - centre) <= 0.08f * span) {
            continue;
        }
        anchors[i] = centre >= gMax ? HudAnchor::Left : HudAnchor::Right;
    }
    return anchors;
}

bool hudPlacementActive(float aspectScale, float placement) {
    return aspectScale > 0.0f && aspectScale < 0.999f && placement > 0.0f;
}

float hudShiftNdc(HudAnchor anchor, float aspectScale, float placement) {
    if (!hudPlacementActive(aspectScale, placement)) {
        return 0.0f;
    }
    // Content squeezed to 0.75 of the width reaches 0.75 in NDC, so a full shift of 0.25 brings
    // its edge back to 1.
    const float s = std::min(1.0f, placement) * (1.0f - aspectScale);
    switch (anchor) {
    case HudAnchor::Left:
        return -s;
    case HudAnchor::Right:
        return s;
    default:
        return 0.0f;
    }
}

uint32_t modifiedScreenXYForAspect(uint32_t packedXY, float centerX, float scale) {
    if (scale == 1.0f) {
        return packedXY;
    }
    // The high half is a signed coordinate in quarter units. Raw 160 is x 40; with centre 160 and
    // scale 0.75 it moves to 70, stored as 280. The low half passes through unchanged.
    const float x = float(int16_t(packedXY >> 16)) * 0.25f;
    const float moved = std::round(((x - centerX) * scale + centerX) * 4.0f);
    // Clamp in float first: NaN and out-of-range values must not reach the
    // integer conversion.
    const int32_t fixed = std::isnan(moved) ? 0 : int32_t(std::clamp(moved, -32768.0f, 32767.0f));
    return (uint32_t(uint16_t(fixed)) << 16) | (packedXY & 0xFFFFu);
}

bool framebufferPassCoversScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) {
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) {
        return false;
    }
    const float aspect = float(width) / float(height);
    const float screenAspect = float(screenWidth) / float(screenHeight);
    // Shape alone decides here, so 160x120 passes for a 320x240 screen. The last test admits
    // taller passes of equal width, such as 320x480.
    if (std::fabs(aspect / screenAspect - 1.0f) < 0.1f) {
        return true;
    }
    return width == screenWidth && height >= screenHeight;
}

MatrixSlotIdentity::MatrixSlotIdentity(uint32_t stride) : slotStride(stride) { slots.max_load_factor(1.0f); }

// A new slot takes the name of its neighbour one stride below, else above, else its own. With
// stride 64, 128 names itself, then 192 and 256 also become 128. The name depends on the order of
// arrival and stays fixed once stored. Stride 0 turns grouping off.
uint32_t MatrixSlotIdentity::canonical(uint32_t slot) {
    if (slotStride == 0) {
        return slot;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = slots.find(slot); it != slots.end()) {
        return it->second;
    }
    uint32_t candidate = slot;
    // For slots below the stride the subtraction wraps to a large value, which is well defined for
    // unsigned numbers.
    if (const auto below = slots.find(slot - slotStride); below != slots.end()) {
        candidate = below->second;
    } else if (const auto above = slots.find(slot + slotStride); above != slots.end()) {
        candidate = above->second;
    }
    slots.emplace(slot, candidate);
    return candidate;
}

uint32_t slotStrideFromText(const char *text) {
    if (text == nullptr) {
        return 64;
    }
    // Base 0 accepts decimal, 0x hex and leading-zero octal. Text without a number gives 0, which
    // turns grouping off.
    return uint32_t(std::strtoul(text, nullptr, 0));
}

MatrixSlotIdentity &processMatrixSlotIdentity() {
    static MatrixSlotIdentity identity(slotStrideFromText(std::getenv("QRV_HFR_SLOTSTRIDE")));
    return identity;
}

} // namespace Lumir::QrvLogic
