// Small value types and services shared by every part of the renderer:
// fixed-point rectangles and console matrices, steady-clock timing with a
// precise sleep, thread naming, read-only mapped files, the live-edited
// emulator/enhancement switches and the frame-interpolation flags.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hlsl_types.h"

namespace Lumir {

using hlsl::float2;
using hlsl::float3;
using hlsl::float3x3;
using hlsl::float4;
using hlsl::float4x4;
using hlsl::int2;
using hlsl::quaternion;
using hlsl::uint2;

// Screen rectangle in 10.2 fixed point (4 units = 1 pixel). ul edges are
// inclusive. The reset value is the inverted rectangle that collects a union.
struct FixedRect {
    int32_t ulx = INT32_MAX;
    int32_t uly = INT32_MAX;
    int32_t lrx = INT32_MIN;
    int32_t lry = INT32_MIN;

    FixedRect() = default;
    constexpr FixedRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) : ulx(ulx), uly(uly), lrx(lrx), lry(lry) {}

    void reset() { *this = FixedRect(); }
    // Inverted: an edge pair is crossed.
    bool isNull() const { return ulx > lrx || uly > lry; }
    // Covers no area; every null rectangle is empty.
    bool isEmpty() const { return ulx >= lrx || uly >= lry; }
    void merge(const FixedRect &other);
    FixedRect intersection(const FixedRect &other) const;
    // Point in quarter pixels, all four edges included.
    bool contains(int32_t x, int32_t y) const;
    bool fullyInside(const FixedRect &other) const;

    // Whole-pixel edges: floor of the quarter-pixel edge, ceiling when `ceil`.
    int32_t left(bool ceil) const { return (ulx + 3 * int32_t(ceil)) >> 2; }
    int32_t top(bool ceil) const { return (uly + 3 * int32_t(ceil)) >> 2; }
    int32_t right(bool ceil) const { return (lrx + 3 * int32_t(ceil)) >> 2; }
    int32_t bottom(bool ceil) const { return (lry + 3 * int32_t(ceil)) >> 2; }
    int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }

    // Scales in whole pixels, flooring the upper-left and ceiling the
    // lower-right edge, so the scaled area never shrinks.
    FixedRect scaled(float sx, float sy) const;

    bool operator==(const FixedRect &) const = default;
};
static_assert(sizeof(FixedRect) == 16);

// The console's 4x4 matrix in signed 15.16 fixed point, 64 bytes, read in
// place from host-order guest words: the halves of element (r, c) sit at
// index 4r + (c ^ 1) of both arrays.
struct FixedMatrix {
    int16_t integer[16];
    uint16_t fraction[16];

    static float fixedToFloat(int16_t integer, uint16_t fraction) {
        return float(int32_t((uint32_t(uint16_t(integer)) << 16) | fraction)) / 65536.0f;
    }
    float toFloat(uint32_t row, uint32_t column) const {
        const uint32_t h = 4 * row + (column ^ 1);
        return fixedToFloat(integer[h], fraction[h]);
    }
    float4x4 toMatrix4x4() const;

    // Replace one half of element [row][column] of an already converted
    // matrix, as the console's partial matrix writes see it.
    static void modifyMatrix4x4Integer(float4x4 &m, uint32_t row, uint32_t column, int16_t integer);
    static void modifyMatrix4x4Fraction(float4x4 &m, uint32_t row, uint32_t column, uint16_t fraction);
};
static_assert(sizeof(FixedMatrix) == 64);

struct Timer {
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static TimePoint current() { return Clock::now(); }
    // Whole microseconds, truncated toward zero.
    static int64_t deltaMicroseconds(TimePoint start, TimePoint end) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 1000;
    }
    // Returns at or after `deadline`: sleeps in 100 us slices while the
    // remaining time exceeds this thread's learned worst slice, then spins.
    static void preciseSleepUntil(TimePoint deadline);
};

struct ElapsedTimer {
    Timer::TimePoint start = Timer::current();

    void reset() { start = Timer::current(); }
    int64_t elapsedMicroseconds() const { return Timer::deltaMicroseconds(start, Timer::current()); }
    double elapsedMilliseconds() const { return double(elapsedMicroseconds()) / 1000.0; }
    double elapsedSeconds() const { return double(elapsedMicroseconds()) / 1000000.0; }
};

// Ring of millisecond samples for frame-time plots. One owner; not shared
// between threads without the owner's lock.
class ProfilingTimer {
public:
    ProfilingTimer() = default;
    explicit ProfilingTimer(uint64_t count) : samples(count, 0.0) {}

    // Replaces the ring by `count` zero samples; an index past the new end
    // wraps to 0.
    void setCount(uint64_t count);
    void clear();
    void reset() { accumulated = 0.0; }
    void start() { startTime = Timer::current(); }
    void end();
    void log() { log(accumulated); }
    void log(double value);
    // Logs the time since the previous call (plus any accumulated time).
    void logAndRestart();

    uint32_t index() const { return nextIndex; }
    uint64_t size() const { return samples.size(); }
    double average() const;
    const std::vector<double> &values() const { return samples; }
    double accumulatedMilliseconds() const { return accumulated; }

private:
    std::vector<double> samples;
    uint32_t nextIndex = 0;
    double accumulated = 0.0;
    Timer::TimePoint startTime{};
};

struct Thread {
    // Names the calling thread (the platform truncates to 15 characters).
    static void setCurrentThreadName(const std::string &name);
    static void sleepMilliseconds(uint32_t ms);
};

// Read-only private view of a whole file. Move-only.
class MappedFile {
public:
    MappedFile() = default;
    explicit MappedFile(const std::string &path) { open(path); }
    ~MappedFile();
    MappedFile(MappedFile &&other) noexcept;
    MappedFile &operator=(MappedFile &&other) noexcept;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Prints the failing step on standard error and returns false.
    bool open(const std::string &path);
    bool isOpen() const;
    void *data() const { return view; }
    uint64_t size() const { return fileSize; }

private:
    void close();
    int fd = -1;
    void *view = reinterpret_cast<void *>(intptr_t(-1));
    uint64_t fileSize = 0;
};

enum class PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };
inline constexpr const char *PresentationModeLabels[] = {"Console", "Skip Buffering", "Present Early"};

// Console-faithfulness switches, edited live and never saved.
struct EmulatorConfiguration {
    struct {
        bool postBlendNoise = true;
        bool postBlendNoiseNegative = false;
    } dither;
    struct {
        bool renderToRAM = true;
        bool copyWithGPU = true;
    } framebuffer;
};

// Deviations from the console that look better, edited live and never saved.
struct EnhancementConfiguration {
    struct {
        bool reinterpretFixULS = true;
    } framebuffer;
    struct {
        PresentationMode mode = PresentationMode::Console;
        bool removeBlackBorders = true;
    } presentation;
    struct {
        bool fixRectLR = true;
    } rect;
    struct {
        bool forceBranch = false;
    } f3dex;
    struct {
        bool fixBilerpMismatch = true;
        bool framebufferFastPath = true;
    } s2dex;
    struct {
        bool scaleLOD = false;
    } textures;
};

// Frame-interpolation behaviours; each consumer ORs its flag with the
// matching environment switch. Written once at start-up, before any renderer
// thread runs.
struct QrvInterpolationProfile {
    bool hookless = false;
    bool prime = false;
    bool targetDraws = false;
    bool pace = false;
};

extern QrvInterpolationProfile qrvProfile;
// Set by the render thread when it first runs game-frame matching; never
// cleared. Atomic because the present and render threads read it unlocked.
extern std::atomic<bool> qrvInterpActive;

void qrvSetInterpolationProfile(bool hookless, bool prime, bool targetDraws, bool pace);
QrvInterpolationProfile &qrvInterpolationProfile();

} // namespace Lumir
