/*
 * Runs the console program's random-number, copy, clear, argument-spilling and checksum routines
 * on simulated memory and compares the outcome with values given or worked out in the tests. A
 * test writes its inputs to guest memory with w8 or w32, loads the argument registers with arg,
 * starts a routine with run, then reads v0 and memory back. The return value of run tells whether
 * the routine kept to guest memory, and the last test provokes a false one. Registers and memory
 * persist between calls within a test, so a call starts from what the previous one left unless the
 * test writes it again.
 */
#include <gtest/gtest-spi.h>

#include <vector>

#include "game_test_kit.hpp"

GAME_DECL(80032050);
GAME_DECL(80032220);
GAME_DECL(80032540);
GAME_DECL(800325E8);
GAME_DECL(800325FC);
GAME_DECL(80032EE0);
GAME_DECL(80032F4C);

namespace {

using namespace game_test;

class MemoryRoutines : public GameCodeTest {
protected:
    static constexpr uint32_t kArea = 0x80100000;

    // The step of 7 is odd, so 256 neighbouring bytes all differ (0x40, 0x47, 0x4E and so on) and
    // a byte that lands in the wrong place shows up.
    void fill_pattern(uint32_t at, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, uint8_t(0x40 + i * 7));
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = w8(at + i);
        return v;
    }
};

TEST_F(MemoryRoutines, RandomSequenceFromKnownSeeds) {
    struct {
        uint32_t seed;
        std::vector<uint32_t> next;
    } rows[] = {
        {0, {1, 10, 451, 815860}},
        {0xFFFFFFFF, {0}},
        {0x3FFFFFFF, {0}},
    };
    for (const auto& r : rows) {
        w32(0x80048670, r.seed);
        // Each result is stored back as the next seed, so the first row is one walk of four calls:
        // 0 gives 1, 1 gives 10, 10 gives 451.
        for (uint32_t expected : r.next) {
            ASSERT_TRUE(run(func_80032050));
            EXPECT_EQ(v0(), expected) << "from seed " << r.seed;
            EXPECT_EQ(w32(0x80048670), expected);
        }
    }
    w32(0x80048670, 0x12345678);
    for (int i = 0; i < 1000; ++i) {
        run(func_80032050);
        ASSERT_LE(v0(), 0x3FFFFFFFu);
    }
}

// Every length 0..48, every source and destination alignment, disjoint and
// overlapping in both directions: the bytes must equal a byte-wise move in
// console order, and the guard bytes around the destination stay untouched.
TEST_F(MemoryRoutines, CopyMatchesAByteMoveForAllAlignmentsAndOverlaps) {
    for (uint32_t n = 0; n <= 48; ++n) {
        for (uint32_t sa = 0; sa < 4; ++sa) {
            for (int32_t shift : {-64, -5, -4, -3, -1, 1, 2, 3, 4, 7, 64}) {
                const uint32_t area = kArea + 0x1000;
                // The 128 bytes of room keep every destination inside the 512 compared bytes: the
                // lowest starts at offset 64 and the highest ends at 128 + 3 + 64 + 48 = 243.
                const uint32_t src = area + 128 + sa;
                const uint32_t dst = uint32_t(int32_t(src) + shift);
                fill_pattern(area, 512);
                std::vector<uint8_t> expect = bytes(area, 512);
                // The source bytes are saved before expect changes, because with shift 1 an
                // in-place forward copy would read bytes it had just written.
                std::vector<uint8_t> source(expect.begin() + (src - area), expect.begin() + (src - area) + n);
                std::copy(source.begin(), source.end(), expect.begin() + (dst - area));
                // The source comes first and the destination second, the reverse of memcpy.
                arg(0, src);
                arg(1, dst);
                arg(2, n);
                ASSERT_TRUE(run(func_80032220));
                ASSERT_EQ(v0(), dst);
                ASSERT_EQ(bytes(area, 512), expect) << "n " << n << " src&3 " << sa << " shift " << shift;
            }
        }
    }
}

TEST_F(MemoryRoutines, CopyEdgeCasesOfTheRoutine) {
    // Destination inside the source: moves up without smearing.
    fill_pattern(0x80100000, 44);
    auto before = bytes(0x80100000, 40);
    arg(0, 0x80100000), arg(1, 0x80100004), arg(2, 40);
    run(func_80032220);
    EXPECT_EQ(bytes(0x80100004, 40), before);
    // n = 0 and src = dst write nothing and return dst.
    fill_pattern(0x80100000, 16);
    auto snapshot = bytes(0x80100000, 16);
    arg(0, 0x80100000), arg(1, 0x80100008), arg(2, 0);
    run(func_80032220);
    EXPECT_EQ(v0(), 0x80100008u);
    arg(0, 0x80100000), arg(1, 0x80100000), arg(2, 16);
    run(func_80032220);
    EXPECT_EQ(bytes(0x80100000, 16), snapshot);
    // A negative length copies nothing (instead of running through memory).
    arg(0, 0x80100000), arg(1, 0x80100100), arg(2, uint32_t(-8));
    // Taken as unsigned, -8 is almost 4 GiB, a run that would leave guest memory and make run
    // return false.
    EXPECT_TRUE(run(func_80032220));
}

TEST_F(MemoryRoutines, ClearTouchesExactlyItsBytes) {
    for (uint32_t n = 0; n <= 48; ++n) {
        for (uint32_t align = 0; align < 4; ++align) {
            const uint32_t p = kArea + 64 + align;
            for (uint32_t i = 0; i < 128; ++i) w8(kArea + i, 0xEE);
            arg(0, p);
            arg(1, n);
            ASSERT_TRUE(run(func_80032540));
            for (uint32_t i = 0; i < 128; ++i) {
                const uint32_t a = kArea + i;
                const bool inside = a >= p && a < p + n;
                ASSERT_EQ(w8(a), inside ? 0 : 0xEE) << "n " << n << " align " << align << " byte " << i;
            }
        }
    }
    // Zero and negative lengths do nothing; v0 is left alone.
    w8(kArea, 0x11);
    // v0 is r2, so a marker put there beforehand shows whether the routine wrote a result.
    ctx.r2 = 0x55;
    arg(0, kArea), arg(1, uint32_t(-1));
    run(func_80032540);
    EXPECT_EQ(w8(kArea), 0x11);
    EXPECT_EQ(v0(), 0x55u);
}

TEST_F(MemoryRoutines, SpillingStubsWriteOnlyTheArgumentArea) {
    for (TranslatedFunc* f : {func_800325E8, func_800325FC}) {
        // The fill reaches 8 bytes below and 8 above the four home slots that the MIPS calling
        // convention gives a0 to a3, so a store one word off hits a marker.
        for (uint32_t i = 0; i < 32; ++i) w8(kStackTop - 8 + i, 0xCC);
        arg(0, 0x8004A6C0), arg(1, 7), arg(2, 0xFFFFFFFF), arg(3, 0x12345678);
        run(f);
        EXPECT_EQ(w32(kStackTop), 0x8004A6C0u);
        EXPECT_EQ(w32(kStackTop + 4), 7u);
        EXPECT_EQ(w32(kStackTop + 8), 0xFFFFFFFFu);
        EXPECT_EQ(w32(kStackTop + 12), 0x12345678u);
        EXPECT_EQ(w32(kStackTop - 4), 0xCCCCCCCCu);
        EXPECT_EQ(w32(kStackTop + 16), 0xCCCCCCCCu);
    }
}

// The accessory checksums of the controller protocol, computed here by
// polynomial division (CRC-5 with 0x15 over 11 address bits, CRC-8 with 0x85
// over 32 bytes), independently of the routine's bit loop.
uint32_t crc_reference(const std::vector<int>& bits, uint32_t poly, int width) {
    uint32_t reg = 0;
    std::vector<int> all = bits;
    all.insert(all.end(), width, 0);
    for (int bit : all) {
        // The top bit is read before the shift drops it. For address 1 with width 5, the register
        // goes 1, 2, 4, 8, 16 over the appended zeros, and the last shift leaves 0 ^ 0x15 = 21,
        // the value in the table below.
        const bool top = (reg >> (width - 1)) & 1;
        reg = ((reg << 1) | uint32_t(bit)) & ((1u << width) - 1);
        if (top) reg ^= poly;
    }
    return reg;
}

TEST_F(MemoryRoutines, PakChecksumsMatchTheProtocolVectors) {
    struct {
        uint32_t a, expect;
    } address_rows[] = {{0, 0}, {1, 21}, {3, 10}, {0x400, 1}, {0x7FF, 13}, {0xF801, 21}};
    for (const auto& r : address_rows) {
        arg(0, r.a);
        run(func_80032EE0);
        EXPECT_EQ(v0(), r.expect) << r.a;
    }
    for (uint32_t a = 0; a < 0x800; a += 37) {
        std::vector<int> bits;
        for (int b = 10; b >= 0; --b) bits.push_back((a >> b) & 1);
        arg(0, a);
        run(func_80032EE0);
        ASSERT_EQ(v0(), crc_reference(bits, 0x15, 5)) << a;
    }

    auto data_checksum = [&](const std::vector<uint8_t>& data) {
        for (uint32_t i = 0; i < 32; ++i) w8(0x80200000 + i, data[i]);
        arg(0, 0x80200000);
        run(func_80032F4C);
        return v0();
    };
    std::vector<uint8_t> ramp(32);
    for (int i = 0; i < 32; ++i) ramp[i] = uint8_t(i);
    std::vector<uint8_t> one(32, 0);
    one[0] = 1;
    EXPECT_EQ(data_checksum(std::vector<uint8_t>(32, 0)), 0u);
    EXPECT_EQ(data_checksum(std::vector<uint8_t>(32, 0xFF)), 0x0Au);
    EXPECT_EQ(data_checksum(one), 0x04u);
    EXPECT_EQ(data_checksum(ramp), 0x33u);
    for (int seed = 1; seed < 20; ++seed) {
        std::vector<uint8_t> data(32);
        std::vector<int> bits;
        for (int i = 0; i < 32; ++i) {
            data[i] = uint8_t((seed * 131 + i * 17) ^ (i * seed));
            for (int b = 7; b >= 0; --b) bits.push_back((data[i] >> b) & 1);
        }
        ASSERT_EQ(data_checksum(data), crc_reference(bits, 0x85, 8)) << seed;
    }
}

TEST_F(MemoryRoutines, AStrayAccessFailsTheTestInsteadOfCrashing) {
    // The copy's destination lies above the console's 8 MiB.
    arg(0, 0x80100000), arg(1, 0x80900000), arg(2, 4);
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // run records a test failure of its own, which the reporter diverts so that this test can
        // pass. If run returned true, this expectation's failure would be diverted too, and the
        // count or the message check after the scope would catch it.
        EXPECT_FALSE(run(func_80032220));
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("stray guest access at 0x80900000"),
              std::string::npos);
}

} // namespace
