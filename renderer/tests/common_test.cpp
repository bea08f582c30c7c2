/*
 * Checks the renderer's common helpers: fixed-point rectangles and matrices, timers, thread naming
 * and sleeping, and mapped files. Most rectangle and matrix checks run over tables of cases whose
 * expected values can be worked out by hand. Rectangle coordinates count quarter pixels, while
 * matrix elements are 16.16 numbers split into separate integer and fraction halves. The tests
 * share no state, and the failing file open runs in a child process so that its error output can
 * be compared whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "lumir/lumir_common.h"
#include "temp_folder.hpp"

using namespace Lumir;

// Equal edges make a rectangle empty, but it is null only when an edge pair is reversed, and one
// reversed axis is enough. The default rectangle is both.
TEST(FixedRect, EmptinessNullnessAndEdgeRounding) {
    struct Case {
        FixedRect rect;
        bool empty, null;
    } cases[] = {
        {FixedRect(0, 0, 4, 4), false, false},
        {FixedRect(4, 0, 4, 8), true, false}, // zero width
        {FixedRect(0, 8, 4, 8), true, false}, // zero height
        {FixedRect(5, 0, 4, 8), true, true},
        {FixedRect(), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.ulx << "," << c.rect.uly << "," << c.rect.lrx << "," << c.rect.lry);
        EXPECT_EQ(c.rect.isEmpty(), c.empty);
        EXPECT_EQ(c.rect.isNull(), c.null);
    }

    // Arithmetic shifts floor negative edges toward minus infinity.
    EXPECT_EQ(FixedRect(-1, 0, 0, 0).left(false), -1);
    // Rounding up adds 3 before the shift by 2: -1 becomes 2 and gives 0, 5 becomes 8 and gives 2,
    // -5 becomes -2 and gives -1.
    EXPECT_EQ(FixedRect(-1, 0, 0, 0).left(true), 0);
    EXPECT_EQ(FixedRect(5, 0, 0, 0).left(true), 2);
    EXPECT_EQ(FixedRect(-5, 0, 0, 0).left(true), -1);
    // The two flags round the near and the far edge separately. Far edge 5 is 1.25 pixels, so it
    // counts as 2 rounded up and 1 rounded down.
    EXPECT_EQ(FixedRect(0, 0, 5, 0).width(false, true), 2);
    EXPECT_EQ(FixedRect(0, 0, 5, 0).width(false, false), 1);
    EXPECT_EQ(FixedRect(0, 0, 4, 4).width(false, false), 1);
    EXPECT_EQ(FixedRect(0, -3, 0, 9).height(true, true), 3);
}

TEST(FixedRect, MergeIntersectionContainment) {
    // The default rectangle is the starting value for a merge: the first merge yields the other
    // rectangle unchanged.
    FixedRect acc;
    acc.merge(FixedRect(8, 8, 16, 16));
    EXPECT_EQ(acc, FixedRect(8, 8, 16, 16));
    acc.merge(FixedRect(-4, 12, 10, 40));
    EXPECT_EQ(acc, FixedRect(-4, 8, 16, 40));

    // An intersection takes the larger upper-left and the smaller lower-right edges and does not
    // clamp the result. Disjoint boxes therefore come out reversed, as in 12 to 8, which reads as
    // null, while touching boxes give zero width, which is only empty.
    struct Case {
        FixedRect a, b, expected;
    } cases[] = {
        {FixedRect(0, 0, 8, 8), FixedRect(12, 12, 20, 20), FixedRect(12, 12, 8, 8)}, // disjoint: null
        {FixedRect(0, 0, 8, 8), FixedRect(8, 0, 16, 8), FixedRect(8, 0, 8, 8)},      // touching: empty
        {FixedRect(0, 0, 8, 8), FixedRect(4, 2, 16, 6), FixedRect(4, 2, 8, 6)},
        {FixedRect(0, 0, 8, 8), FixedRect(), FixedRect()},
        {FixedRect(), FixedRect(0, 0, 8, 8), FixedRect()},
    };
    for (const Case &c : cases) {
        const FixedRect r = c.a.intersection(c.b);
        EXPECT_EQ(r, c.expected) << r.ulx << "," << r.uly << "," << r.lrx << "," << r.lry;
    }
    EXPECT_TRUE(FixedRect(0, 0, 8, 8).intersection(FixedRect(12, 12, 20, 20)).isNull());
    EXPECT_FALSE(FixedRect(0, 0, 8, 8).intersection(FixedRect(8, 0, 16, 8)).isNull());

    const FixedRect box(0, 0, 8, 8);
    // The lower-right edge belongs to the rectangle for point tests.
    EXPECT_TRUE(box.contains(8, 8));
    EXPECT_TRUE(box.contains(0, 0));
    EXPECT_FALSE(box.contains(9, 4));
    EXPECT_FALSE(box.contains(4, -1));
    EXPECT_FALSE(FixedRect(8, 0, 0, 8).contains(4, 4));
    EXPECT_FALSE(FixedRect(0, 8, 8, 0).contains(4, 4));
    // The argument is the inner rectangle, and one equal to the box counts as inside.
    EXPECT_TRUE(box.fullyInside(FixedRect(0, 0, 8, 8)));
    EXPECT_TRUE(box.fullyInside(FixedRect(2, 2, 6, 6)));
    EXPECT_FALSE(box.fullyInside(FixedRect(2, 2, 9, 6)));
}

// Edges snap to whole pixels before scaling and again after it. In the first row, edge 5 rounds up
// to 2 pixels, doubles to 4 and is stored as 16; scaling first would give 2.5, then 3, stored as
// 12.
TEST(FixedRect, ScaledSnapsOutwardToWholePixels) {
    struct Case {
        FixedRect in;
        float sx, sy;
        FixedRect out;
    } cases[] = {
        {FixedRect(1, 1, 5, 5), 2.0f, 2.0f, FixedRect(0, 0, 16, 16)},
        {FixedRect(0, 0, 1280, 960), 0.5f, 0.5f, FixedRect(0, 0, 640, 480)},
        {FixedRect(4, 8, 12, 16), 1.5f, 1.0f, FixedRect(4, 8, 20, 16)}, // 1*1.5 floors to 1, 3*1.5 ceils to 5
        {FixedRect(-6, -6, -1, -1), 1.0f, 1.0f, FixedRect(-8, -8, 0, 0)},
        // The reset value saturates instead of overflowing and stays null.
        {FixedRect(), 2.0f, 2.0f, FixedRect()},
    };
    for (const Case &c : cases) {
        const FixedRect r = c.in.scaled(c.sx, c.sy);
        EXPECT_EQ(r, c.out) << r.ulx << "," << r.uly << "," << r.lrx << "," << r.lry;
    }
}

namespace {
// Lays a console matrix out as the console writes it (16 big-endian integer
// halves, then 16 fraction halves) and returns the renderer's view of that
// memory: 32-bit words in host byte order.
FixedMatrix consoleMatrix(const double (&values)[4][4]) {
    uint8_t bytes[64];
    for (int i = 0; i < 16; i++) {
        // Values must fit 16.16, from -32768 up to one step below 32768. -0.5 becomes 0xFFFF8000,
        // so its halves are 0xFFFF and 0x8000.
        const int32_t fixed = int32_t(values[i / 4][i % 4] * 65536.0);
        const uint16_t integer = uint16_t(uint32_t(fixed) >> 16);
        const uint16_t fraction = uint16_t(fixed);
        bytes[2 * i] = uint8_t(integer >> 8);
        bytes[2 * i + 1] = uint8_t(integer);
        bytes[32 + 2 * i] = uint8_t(fraction >> 8);
        bytes[32 + 2 * i + 1] = uint8_t(fraction);
    }
    uint32_t words[16];
    for (int w = 0; w < 16; w++) {
        // Each word joins two neighbouring halves, the first in the high 16 bits. A little-endian
        // host stores the low bits first, so the halves appear swapped in pairs when read as
        // 16-bit values.
        words[w] = (uint32_t(bytes[4 * w]) << 24) | (uint32_t(bytes[4 * w + 1]) << 16) |
                   (uint32_t(bytes[4 * w + 2]) << 8) | bytes[4 * w + 3];
    }
    FixedMatrix m;
    static_assert(sizeof(words) == sizeof(m));
    std::memcpy(&m, words, sizeof(m));
    return m;
}
} // namespace

TEST(FixedMatrix, ConvertsTheConsoleLayoutWithSwappedHalves) {
    const double values[4][4] = {
        {1.0, -0.5, 0.25, 0.0},
        {-3.25, 2.0, 0.0078125, -1.0},
        {100.5, -32768.0, 32767.9999847412109375, 0.0000152587890625},
        {-0.0000152587890625, 7.75, -100.125, 1.0},
    };
    const FixedMatrix fixed = consoleMatrix(values);
    const float4x4 m = fixed.toMatrix4x4();
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // The expected value is narrowed to float as well: the largest element needs 31
            // significant bits and rounds to 32768.
            EXPECT_EQ(m[r][c], float(values[r][c])) << "element " << r << "," << c;
            EXPECT_EQ(fixed.toFloat(r, c), m[r][c]);
        }
    }
    // Element (0, 1) sits at index 0: the low half of the first host word.
    EXPECT_EQ(fixed.integer[0], int16_t(-1));
    // -0.5 is stored as -1 plus a fraction of one half, so the fraction counts upward even for
    // negative numbers.
    EXPECT_EQ(fixed.fraction[0], 0x8000);
    EXPECT_EQ(FixedMatrix::fixedToFloat(int16_t(0xFFFF), 0x8000), -0.5f);
}

TEST(FixedMatrix, PartialHalfWrites) {
    // The element is turned into 16.16, one half is replaced and the result turned back. Writing
    // integer 2 over -0.5 keeps fraction 0x8000 and gives 2.5.
    struct Case {
        float before;
        bool integerHalf;
        uint16_t half;
        float after;
    } cases[] = {
        {1.75f, false, 0x0000, 1.0f},
        {1.75f, true, 3, 3.75f},
        {-0.5f, false, 0x4000, -0.75f},   // 0xFFFF8000 -> 0xFFFF4000
        {-0.5f, true, 0x0002, 2.5f},      // fraction 0x8000 kept
        {0.0f, true, 0xFFFF, -1.0f},
        {1e12f, true, 1, 1.99998474f},    // saturated source keeps fraction 0xFFFF
    };
    for (const Case &c : cases) {
        float4x4 m = float4x4::identity();
        m[2][1] = c.before;
        if (c.integerHalf) {
            FixedMatrix::modifyMatrix4x4Integer(m, 2, 1, int16_t(c.half));
        } else {
            FixedMatrix::modifyMatrix4x4Fraction(m, 2, 1, c.half);
        }
        EXPECT_FLOAT_EQ(m[2][1], c.after) << c.before << " half " << c.half;
        // An element away from the written one must keep its value.
        EXPECT_EQ(m[0][0], 1.0f);
    }
}

TEST(Timer, DeltaTruncatesTowardZero) {
    const Timer::TimePoint t0{};
    EXPECT_EQ(Timer::deltaMicroseconds(t0, t0 + std::chrono::nanoseconds(1999)), 1);
    EXPECT_EQ(Timer::deltaMicroseconds(t0 + std::chrono::nanoseconds(1999), t0), -1);
}

TEST(Timer, PreciseSleepReturnsAtOrAfterTheDeadline) {
    // A past deadline returns at once.
    const auto before = Timer::current();
    Timer::preciseSleepUntil(before - std::chrono::seconds(1));
    // A loose bound, so that a busy machine does not fail the test.
    EXPECT_LT(Timer::deltaMicroseconds(before, Timer::current()), 100000);

    for (int ms : {0, 1, 3}) {
        const auto deadline = Timer::current() + std::chrono::milliseconds(ms);
        Timer::preciseSleepUntil(deadline);
        // There is no upper limit, since the scheduler may wake the thread late.
        EXPECT_GE(Timer::current(), deadline);
    }
}

TEST(ProfilingTimer, RingWrapsAndAveragesOverEverySample) {
    ProfilingTimer timer(120);
    for (int i = 0; i < 60; i++) timer.log(1.0);
    EXPECT_EQ(timer.index(), 60u);
    // The average divides by the ring's capacity, not by the samples logged: 60 ones in 120 slots
    // give 0.5.
    EXPECT_DOUBLE_EQ(timer.average(), 0.5);
    for (int i = 0; i < 60; i++) timer.log(1.0);
    EXPECT_EQ(timer.index(), 0u);
    EXPECT_DOUBLE_EQ(timer.average(), 1.0);

    timer.start();
    timer.end();
    timer.log(); // logs the accumulated total, which stays
    EXPECT_GE(timer.values()[0], 0.0);
    // The index had wrapped to 0, so this log replaced a 1.0 in the first slot; a value below 1.0
    // shows the overwrite.
    EXPECT_LT(timer.values()[0], 1.0);
    timer.clear();
    EXPECT_EQ(timer.index(), 0u);
    EXPECT_DOUBLE_EQ(timer.average(), 0.0);

    timer.logAndRestart();
    timer.logAndRestart();
    EXPECT_EQ(timer.index(), 2u);

    ProfilingTimer shrinking(8);
    for (int i = 0; i < 6; i++) shrinking.log(2.0);
    shrinking.setCount(4);
    EXPECT_EQ(shrinking.size(), 4u);
    EXPECT_EQ(shrinking.index(), 0u);
    shrinking.log(4.0);
    // Resizing clears the old samples: 4.0 over four slots is 1.0, whereas three leftover 2.0
    // values would make it 2.5.
    EXPECT_DOUBLE_EQ(shrinking.average(), 1.0);

    // With no slots the average is zero divided by zero.
    EXPECT_TRUE(std::isnan(ProfilingTimer().average()));
}

TEST(Thread, NamesTheCallingThreadAndZeroSleepReturns) {
    std::string seen;
    std::thread worker([&] {
        Thread::setCurrentThreadName("Lumir Present");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen = name;
        // Longer than the platform's limit: truncated, not rejected.
        Thread::setCurrentThreadName("A very long renderer worker name");
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen += "|" + std::string(name);
    });
    // The join must come before the string is read, because the thread writes it through a
    // reference.
    worker.join();
    // Linux allows 16 bytes for a thread name including the terminator, so 15 characters of the
    // long name remain.
    EXPECT_EQ(seen, "Lumir Present|A very long ren");

    const auto before = Timer::current();
    Thread::sleepMilliseconds(0);
    Thread::sleepMilliseconds(2);
    EXPECT_GE(Timer::deltaMicroseconds(before, Timer::current()), 2000);
}

TEST(MappedFile, MapsAWholeFileAndReportsFailures) {
    const zarnet_test::TempFolder dir("lumir-mapped");
    const auto path = (dir / "pack.bin").string();
    {
        // The inner scope closes the stream, so the bytes are written out before the file is
        // mapped.
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    MappedFile file(path);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.size(), 10u);
    EXPECT_EQ(std::memcmp(file.data(), "0123456789", 10), 0);

    MappedFile moved(std::move(file));
    // Moving hands the mapping over, and the source must report closed so that just one object
    // releases it.
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(moved.isOpen());

    const auto missing = (dir / "missing.bin").string();
    const auto result = zarnet_test::run_in_child([&] {
        MappedFile m;
        const bool opened = m.open(missing);
        if (opened || m.isOpen()) _exit(1);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    // Comparing the whole output also shows that the failure prints this one line and nothing
    // else.
    EXPECT_EQ(result.err, "open for " + missing + " failed with error No such file or directory.\n");
}
