/*
 * Provides the renderer's small shared helpers: rectangles in quarter pixels, edits to the halves
 * of 16.16 matrix elements, precise sleeping, a ring of timing samples, thread helpers and
 * read-only file mappings. The parts are largely independent of one another. Conversions from
 * float saturate and turn NaN into zero, so odd input cannot reach an undefined cast. The sleep
 * code learns per thread how long a short sleep really takes, and a file mapping owns its
 * descriptor and view until it is closed or moved from.
 */
#include "lumir/lumir_common.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Lumir {

QrvInterpolationProfile qrvProfile;
std::atomic<bool> qrvInterpActive{false};

void qrvSetInterpolationProfile(bool hookless, bool prime, bool targetDraws, bool pace) {
    qrvProfile = {hookless, prime, targetDraws, pace};
}

// Returns the live object, so changes made through the reference last until
// qrvSetInterpolationProfile overwrites all four values.
QrvInterpolationProfile &qrvInterpolationProfile() { return qrvProfile; }

// FixedRect

void FixedRect::merge(const FixedRect &other) {
    ulx = std::min(ulx, other.ulx);
    uly = std::min(uly, other.uly);
    lrx = std::max(lrx, other.lrx);
    lry = std::max(lry, other.lry);
}

// Rectangles that do not overlap give an inverted result: spans 0 to 10 and 20 to 30 yield ulx 20
// and lrx 10. contains() rejects every point of such a rectangle.
FixedRect FixedRect::intersection(const FixedRect &other) const {
    if (isNull() || other.isNull()) {
        return FixedRect();
    }
    return FixedRect(std::max(ulx, other.ulx), std::max(uly, other.uly), std::min(lrx, other.lrx),
                     std::min(lry, other.lry));
}

// Both edges are inclusive, so a rectangle with ulx equal to lrx still contains that one column.
bool FixedRect::contains(int32_t x, int32_t y) const {
    if (ulx > lrx) {
        return false;
    }
    return uly <= lry && x >= ulx && x <= lrx && y >= uly && y <= lry;
}

// True when other lies within this rectangle, edges included; the object called on is the outer
// one.
bool FixedRect::fullyInside(const FixedRect &other) const {
    return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
}

namespace {
// Whole pixels back to quarter pixels, saturating: the reset value and huge
// scales must not overflow (or convert an out-of-range float).
int32_t toQuarterPixels(float pixels) {
    // NaN is the one value unequal to itself, and the range tests below would let it through to
    // the cast.
    if (!(pixels == pixels)) return 0;
    const double quarters = 4.0 * double(pixels);
    if (quarters >= double(INT32_MAX)) return INT32_MAX;
    if (quarters <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(quarters);
}
} // namespace

// Upper-left edges round down and lower-right edges round up to whole pixels, so the result covers
// the scaled area. With a scale of 2, ulx 5 becomes pixel 1, then 2, stored as 8; lrx 9 becomes
// pixel 3, then 6, stored as 24.
FixedRect FixedRect::scaled(float sx, float sy) const {
    // The 64-bit sum keeps edge + 3 from overflowing near INT32_MAX.
    const auto ceilPixel = [](int32_t edge) { return float(int32_t((int64_t(edge) + 3) >> 2)); };
    return FixedRect(toQuarterPixels(std::floor(float(ulx >> 2) * sx)), toQuarterPixels(std::floor(float(uly >> 2) * sy)),
                     toQuarterPixels(std::ceil(ceilPixel(lrx) * sx)), toQuarterPixels(std::ceil(ceilPixel(lry) * sy)));
}

// FixedMatrix

float4x4 FixedMatrix::toMatrix4x4() const {
    float4x4 m;
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            m[r][c] = toFloat(r, c);
        }
    }
    return m;
}

namespace {
// m * 65536 truncated toward zero; values outside the 15.16 range saturate
// instead of invoking an undefined conversion.
uint32_t fixedBits(float value) {
    const float scaled = value * 65536.0f;
    if (!(scaled == scaled)) {
        return 0;
    }
    // The bound is 2^31 because a float cannot hold INT32_MAX exactly.
    if (scaled >= 2147483648.0f) {
        return uint32_t(INT32_MAX);
    }
    if (scaled < -2147483648.0f) {
        return uint32_t(INT32_MIN);
    }
    return uint32_t(int32_t(scaled));
}
} // namespace

// The fraction bits stay as they are: 1.5 is 0x00018000, and setting the integer to 3 gives
// 0x00038000, which is 3.5. Large results are rounded to the 24 significant bits of a float.
void FixedMatrix::modifyMatrix4x4Integer(float4x4 &m, uint32_t row, uint32_t column, int16_t integer) {
    const uint32_t v = fixedBits(m[row][column]);
    m[row][column] = float(int32_t((uint32_t(uint16_t(integer)) << 16) | (v & 0xFFFFu))) / 65536.0f;
}

// The integer half of a negative value is its floor. -1.5 is 0xFFFE8000, so a fraction of 0x4000
// gives -2 + 0.25 = -1.75.
void FixedMatrix::modifyMatrix4x4Fraction(float4x4 &m, uint32_t row, uint32_t column, uint16_t fraction) {
    const uint32_t v = fixedBits(m[row][column]);
    m[row][column] = float(int32_t((v & 0xFFFF0000u) | fraction)) / 65536.0f;
}

// Timer

namespace {
// Running mean and sum of squared deviations (m2) of the observed slice lengths. The count starts
// at 1 so that the first update has n = 2 and the division by n - 1 is valid.
struct SleepStatistics {
    double fixedSleepEstimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    uint64_t fixedSleepTotalCount = 1;
};
thread_local SleepStatistics sleepStatistics;

double secondsBetween(Timer::TimePoint a, Timer::TimePoint b) { return std::chrono::duration<double>(b - a).count(); }
} // namespace

// Sleeps in 0.1 ms slices while the time left exceeds the pessimistic cost of one slice, then
// spins to the deadline. A deadline already past returns at once.
void Timer::preciseSleepUntil(TimePoint deadline) {
    TimePoint now = current();
    if (deadline < now) {
        return;
    }

    SleepStatistics &stats = sleepStatistics;
    double remaining = secondsBetween(now, deadline);
    TimePoint last = current();
    while (remaining > stats.fixedSleepEstimate) {
        const timespec slice{0, 100000};
        nanosleep(&slice, nullptr);
        const TimePoint t = current();
        const double observed = secondsBetween(last, t);
        // Slices of 2 ms or more were descheduled and say nothing about the
        // sleep call itself.
        if (observed < 0.002) {
            stats.fixedSleepTotalCount++;
            const double n = double(stats.fixedSleepTotalCount);
            const double delta = observed - stats.mean;
            stats.mean += delta / n;
            // The deviation uses both the old mean, through delta, and the updated one, so this
            // line must follow the mean's update.
            stats.m2 += (observed - stats.mean) * delta;
            stats.fixedSleepEstimate = stats.mean + 2.0 * std::sqrt(stats.m2 / (n - 1.0));
        }
        // Subtracts the time that really passed, which also covers slices left out of the
        // statistics and sleeps cut short by a signal.
        remaining -= observed;
        last = t;
    }

    while (current() < deadline) {
    }
}

// ProfilingTimer

void ProfilingTimer::setCount(uint64_t count) {
    samples.assign(count, 0.0);
    if (nextIndex >= count) {
        nextIndex = 0;
    }
}

void ProfilingTimer::clear() {
    std::fill(samples.begin(), samples.end(), 0.0);
    nextIndex = 0;
    accumulated = 0.0;
}

void ProfilingTimer::end() {
    accumulated += double(Timer::deltaMicroseconds(startTime, Timer::current())) / 1000.0;
    // A default time point marks the timer as stopped, which logAndRestart tests for. Ended
    // intervals add up in accumulated until they are logged.
    startTime = Timer::TimePoint{};
}

void ProfilingTimer::log(double value) {
    // Logging into an empty ring is a caller error; it records nothing.
    if (samples.empty()) {
        return;
    }
    samples[nextIndex] = value;
    nextIndex++;
    if (nextIndex >= samples.size()) {
        nextIndex = uint32_t(nextIndex % samples.size());
    }
}

void ProfilingTimer::logAndRestart() {
    const Timer::TimePoint now = Timer::current();
    // When the timer is stopped, the accumulated time is dropped and the sample logged below is
    // zero.
    if (startTime == Timer::TimePoint{}) {
        accumulated = 0.0;
        startTime = now;
    }
    log(accumulated + double(Timer::deltaMicroseconds(startTime, now)) / 1000.0);
    accumulated = 0.0;
    startTime = now;
}

double ProfilingTimer::average() const {
    double sum = 0.0;
    for (double s : samples) {
        sum += s;
    }
    // Slots not yet logged count as zero, so two samples of 10 in a ring of four average 5.
    return sum / double(samples.size());
}

// Thread

void Thread::setCurrentThreadName(const std::string &name) {
    // Linux limits names to 15 characters plus the terminator and rejects
    // longer ones outright, so truncate rather than lose the name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void Thread::sleepMilliseconds(uint32_t ms) {
    if (ms == 0) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(uint64_t(ms) * 1000000u));
}

// MappedFile

MappedFile::~MappedFile() { close(); }

// The assignment closes this object first, so the members need empty values from their
// declarations before it runs.
MappedFile::MappedFile(MappedFile &&other) noexcept { *this = std::move(other); }

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
    if (this != &other) {
        close();
        fd = other.fd;
        view = other.view;
        fileSize = other.fileSize;
        // The source must give up its descriptor and view, or its destructor would release what
        // this object now owns.
        other.fd = -1;
        other.view = MAP_FAILED;
        other.fileSize = 0;
    }
    return *this;
}

void MappedFile::close() {
    if (view != MAP_FAILED) {
        // munmap needs the length, so fileSize is cleared last. Closing twice is harmless because
        // both handles are reset.
        munmap(view, fileSize);
        view = MAP_FAILED;
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    fileSize = 0;
}

bool MappedFile::isOpen() const { return view != MAP_FAILED; }

// Any earlier mapping is released first, so after a failed open the object is closed instead of
// showing the old file.
bool MappedFile::open(const std::string &path) {
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "open for %s failed with error %s.\n", path.c_str(), strerror(errno));
        return false;
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        fprintf(stderr, "lseek failed with error %s.\n", strerror(errno));
        ::close(fd);
        fd = -1;
        return false;
    }
    fileSize = uint64_t(end);
    // Mapping zero bytes fails, so an empty file is reported as an error.
    view = mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        fprintf(stderr, "mmap failed with error %s.\n", strerror(errno));
        ::close(fd);
        fd = -1;
        fileSize = 0;
        return false;
    }
    return true;
}

} // namespace Lumir
