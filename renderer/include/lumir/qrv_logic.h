// Pure decision functions of the port: frame pacing and interpolation ticks,
// HDR paper white and mask headroom, HUD anchoring, aspect squeeze and matrix
// slot identity. They hold no GPU objects and keep no state except the
// records whose owner keeps them (InterpolationTicks, MatrixSlotIdentity), so
// the render thread, the present thread and the settings menu share one
// definition of each rule.
//
// Rates are frequencies in Hz: the display rate is the rate frames are
// presented at, the game rate the rate the game produces new frames at.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Lumir::QrvLogic {

using TimePoint = std::chrono::steady_clock::time_point;

// Frames to present per game frame: `override` when non-zero, else the
// rounded ratio display/game, at least 2. A zero game rate gives 2.
uint32_t framesPerGameFrame(uint32_t displayRate, uint32_t gameRate, uint32_t override);

// The running clock of interpolation. One tick is 1/(display x game rate)
// seconds: a game frame lasts displayRate ticks, a shown frame gameRate.
// Owned by the render thread; callers keep shownTicks <= gameTicks.
struct InterpolationTicks {
    uint64_t gameTicks = 0;
    uint64_t shownTicks = 0;

    void reset() { *this = {}; }
    // Frames to present for the new game frame, at most `cap` (when
    // non-zero) or framesPerGameFrame; the excess backlog is dropped.
    uint32_t beginGameFrame(uint32_t displayRate, uint32_t gameRate, uint32_t cap);
    // Interpolation weights (0 = previous game frame, 1 = current) before and
    // after one shown frame.
    std::pair<float, float> advance(uint32_t displayRate, uint32_t gameRate);
    void skip(uint64_t ticksPerFrame, uint64_t frames) { shownTicks += ticksPerFrame * frames; }
};

// Deadline of present `index` of `count` spread evenly over one game frame
// that began at `base`. A zero count or game rate gives `base`.
TimePoint evenPresentTarget(TimePoint base, int32_t index, int32_t count, uint32_t gameRate);

bool sleepFramePeriodBeforePresent(bool haveLastPresent, uint32_t presentRate, uint32_t gameRate, bool beamActive);

struct BeamDecision {
    double crtHz = 60.0;
    double refreshesPerCrt = 0.0; // 0 when refused
    uint32_t reason = 0;          // 0 runs, 1 V-Sync off, 2 display too slow
};
BeamDecision decideBeam(uint32_t displayHz, bool vsync, bool interpolating, uint32_t interpolatedHz);

bool publishShortRun(uint32_t runPosition, uint32_t lastRunLength);
bool primeGeneratedTargets(bool enabled, bool generated, bool suppressed, uint32_t runPosition);
bool generatedFrame(float weight);
float windowResolutionMultiplier(uint32_t targetHeight, uint32_t sourceHeight, uint32_t factor);

// HDR. All luminances are in cd/m^2 (nits).
struct HdrDisplay {
    float peakNits = 0.0f;      // <= 0: taken as 1000
    float fullFrameNits = 0.0f; // <= 0: no full-frame advice
    float sdrWhiteNits = 0.0f;  // <= 0: taken as 200
};

struct HdrCrt {
    bool crtOn = false;
    float maskStrength = 0.0f; // 0..1
    bool beam = false;
};

enum class HdrPicture : uint32_t { Auto = 0, Brighter = 1, Balanced = 2, CrtDetail = 3, Custom = 4 };

struct HdrMaskResult {
    float maskStrength; // strength to render
    float gain;         // brightness gain that compensates it
    float beamHeadroom; // headroom left to the beam simulator
};

// Paper white in nits, clamped to [80, 1000]. Values of `picture` above 4
// behave as Auto.
float hdrPaperWhite(HdrPicture picture, float userNits, const HdrDisplay &display, const HdrCrt &crt);
HdrMaskResult hdrMask(float paperWhiteNits, float peakNits, float maskStrength, bool beam);
// 0 good, 1 brighter than the full-frame limit, 2 little room for the mask,
// 3 quite dim.
uint32_t hdrAdvice(float paperWhiteNits, const HdrDisplay &display, const HdrCrt &crt);

struct HudBox {
    float minX, minY, maxX, maxY;
};

enum class HudAnchor : uint8_t { None = 0, Left = 1, Right = 2 };

// One anchor per box: groups of touching boxes that lie clearly left or right
// of the centre of [left, right] hug that edge. More than 512 boxes, or an
// empty span, anchor nothing.
std::vector<HudAnchor> hudAnchors(const std::vector<HudBox> &boxes, float left, float right);
bool hudPlacementActive(float aspectScale, float placement);
float hudShiftNdc(HudAnchor anchor, float aspectScale, float placement);

// Squeezes the signed 10.2 X in the upper half of `packedXY` toward centerX.
uint32_t modifiedScreenXYForAspect(uint32_t packedXY, float centerX, float scale);
bool framebufferPassCoversScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);

// Gives slot addresses that differ by exactly `stride` one identity, so a
// game that alternates matrix buffers between frames keeps one identity per
// matrix. Thread-safe; the map only grows.
class MatrixSlotIdentity {
public:
    explicit MatrixSlotIdentity(uint32_t stride);
    uint32_t canonical(uint32_t slot);
    uint32_t stride() const { return slotStride; }

private:
    uint32_t slotStride;
    std::unordered_map<uint32_t, uint32_t> slots;
    std::mutex mutex;
};

// Stride from the text of QRV_HFR_SLOTSTRIDE: unset gives 64, otherwise the
// number in any C base (text that is not a number gives 0).
uint32_t slotStrideFromText(const char *text);
// The process-wide instance, built on first use from the environment.
MatrixSlotIdentity &processMatrixSlotIdentity();

} // namespace Lumir::QrvLogic
