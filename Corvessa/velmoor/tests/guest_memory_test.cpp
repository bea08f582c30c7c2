#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "velmoor/guest_memory.hpp"
#include "zarnet.h"

namespace {

class GuestMemoryTest : public ::testing::Test {
protected:
    velmoor::GuestMemory mem;
    uint8_t* rdram = nullptr;
    void SetUp() override {
        ASSERT_TRUE(mem.valid()) << mem.error();
        rdram = mem.base();
    }
};

// Console address (either sign-extended or as a plain 32-bit value), access
// width and value; `host` is the expected bytes at the host offset `offset`.
struct AccessCase {
    gpr addr;
    int width; // 1, 2, 4, 8 (u64), -8 (double)
    uint64_t value;
    uint64_t offset;
    std::vector<uint8_t> host;
};

TEST_F(GuestMemoryTest, AccessorsPlaceBytesAsTheConsoleExpects) {
    const AccessCase cases[] = {
        {0xFFFFFFFF80000000ull, 1, 0xAB, 0, {0, 0, 0, 0xAB}},
        {0xFFFFFFFF80000001ull, 1, 0xCD, 0, {0, 0, 0xCD, 0}},
        {0xFFFFFFFF80000003ull, 1, 0xEF, 0, {0xEF, 0, 0, 0}},
        {0xFFFFFFFF80000000ull, 2, 0x1234, 0, {0, 0, 0x34, 0x12}},
        {0xFFFFFFFF80000002ull, 2, 0x5678, 0, {0x78, 0x56, 0, 0}},
        {0xFFFFFFFF80000400ull, 4, 0x11223344, 0x400, {0x44, 0x33, 0x22, 0x11}},
        {0xFFFFFFFF8000FFF8ull, 8, 0x0102030405060708ull, 0xFFF8, {4, 3, 2, 1, 8, 7, 6, 5}},
        // 1.0 is 0x3FF0000000000000: the high word at A, low word at A + 4.
        {0xFFFFFFFF80001000ull, -8, 0x3FF0000000000000ull, 0x1000, {0, 0, 0xF0, 0x3F, 0, 0, 0, 0}},
        // The top of the writable range.
        {0xFFFFFFFF9FFFFFFCull, 4, 0xDEADBEEF, 0x1FFFFFFC, {0xEF, 0xBE, 0xAD, 0xDE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "addr 0x" << c.addr << " width " << std::dec << c.width);
        std::memset(rdram + c.offset, 0, c.host.size());
        switch (c.width) {
        case 1: zarnet_mem::write_u8(rdram, c.addr, (uint8_t)c.value); break;
        case 2: zarnet_mem::write_u16(rdram, c.addr, (uint16_t)c.value); break;
        case 4: zarnet_mem::write_u32(rdram, c.addr, (uint32_t)c.value); break;
        case 8: zarnet_mem::write_u64(rdram, c.addr, c.value); break;
        case -8: {
            double d;
            std::memcpy(&d, &c.value, 8);
            zarnet_mem::write_f64(rdram, c.addr, d);
            break;
        }
        }
        // Bytes at the host offset, aligned down to the access's natural word.
        uint64_t base = c.offset & ~3ull;
        std::vector<uint8_t> got(rdram + base, rdram + base + c.host.size());
        EXPECT_EQ(got, c.host);
        switch (c.width) {
        case 1: EXPECT_EQ(zarnet_mem::read_u8(rdram, c.addr), c.value); break;
        case 2: EXPECT_EQ(zarnet_mem::read_u16(rdram, c.addr), c.value); break;
        case 4: EXPECT_EQ(zarnet_mem::read_u32(rdram, c.addr), c.value); break;
        case 8: EXPECT_EQ(zarnet_mem::read_u64(rdram, c.addr), c.value); break;
        case -8: EXPECT_EQ(zarnet_mem::read_f64(rdram, c.addr), 1.0); break;
        }
    }
}

// The console refuses such accesses; here they must still be defined (the
// sanitizer run checks it): a value written comes back, and only the host
// bytes at the address change.
TEST_F(GuestMemoryTest, UnalignedHalfwordAndWordAddressesTouchOnlyTheirBytes) {
    const struct {
        gpr addr;
        int width;
    } cases[] = {
        {0xFFFFFFFF80000101ull, 4}, {0xFFFFFFFF80000102ull, 4}, {0xFFFFFFFF80000103ull, 4},
        {0xFFFFFFFF80000101ull, 2}, {0xFFFFFFFF80000103ull, 2},
        {0xFFFFFFFF9FFFFFFBull, 4},  // ends on the last writable byte but one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "addr 0x" << c.addr << " width " << std::dec << c.width);
        const uint64_t offset = zarnet_guest_offset(c.addr);
        const uint64_t host = c.width == 2 ? zarnet_guest_offset(c.addr ^ 2) : offset;
        const uint64_t around = (offset & ~3ull) - 4;
        const uint64_t end = std::min(around + 16, ZARNET_GUEST_RW_SIZE);
        std::memset(rdram + around, 0xA5, end - around);
        if (c.width == 4) {
            zarnet_mem::write_u32(rdram, c.addr, 0x11223344);
            EXPECT_EQ(zarnet_mem::read_u32(rdram, c.addr), 0x11223344u);
            EXPECT_EQ(zarnet_mem::read_s32(rdram, c.addr), 0x11223344);
        } else {
            zarnet_mem::write_u16(rdram, c.addr, 0x8877);
            EXPECT_EQ(zarnet_mem::read_u16(rdram, c.addr), 0x8877u);
            EXPECT_EQ(zarnet_mem::read_s16(rdram, c.addr), int16_t(0x8877));
        }
        for (uint64_t i = around; i < end; i++) {
            if (i < host || i >= host + uint64_t(c.width)) EXPECT_EQ(rdram[i], 0xA5) << "host byte 0x" << std::hex << i;
        }
    }
}

TEST_F(GuestMemoryTest, MacrosMatchTypedAccessorsAndSignExtend) {
    gpr base = 0xFFFFFFFF80200000ull;
    MEM_W(0x10, base) = -2;
    EXPECT_EQ(zarnet_mem::read_u32(rdram, base + 0x10), 0xFFFFFFFEu);
    MEM_B(0x15, base) = -1;
    EXPECT_EQ(MEM_BU(0x15, base), 0xFF);
    EXPECT_EQ(MEM_B(0x15, base), -1);
    MEM_H(0x1A, base) = (int16_t)0x8001;
    EXPECT_EQ(MEM_HU(0x1A, base), 0x8001);
    EXPECT_EQ(zarnet_mem::read_s16(rdram, base + 0x1A), (int16_t)0x8001);
    // Negative immediates reach below the base register.
    MEM_W(-4, base) = 0x55;
    EXPECT_EQ(zarnet_mem::read_u32(rdram, base - 4), 0x55u);
}

TEST(GuestRange, ChecksAgainstTheWritablePart) {
    struct {
        uint64_t addr, size;
        bool ok;
    } cases[] = {
        {0x80000000, 0x20000000, true},
        {0xFFFFFFFF80000000ull, 4, true},
        {0x9FFFFFFC, 4, true},
        {0x9FFFFFFC, 5, false},
        {0xA0000000, 1, false},
        {0x7FFFFFFF, 1, false},
        {0x80000000, ~0ull, false},
        {0x180000000ull, 4, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmoor::guest_range_valid(c.addr, c.size), c.ok) << std::hex << c.addr << " + " << c.size;
    }
}

using GuestMemoryDeathTest = GuestMemoryTest;

TEST_F(GuestMemoryDeathTest, AccessPastTheWritablePartFaults) {
    // 0xA0000000 (KSEG1) lands at offset 512 MiB, the first byte outside.
    EXPECT_DEATH(zarnet_mem::write_u32(rdram, 0xFFFFFFFFA0000000ull, 1), "");
    EXPECT_DEATH({ volatile uint32_t v = zarnet_mem::read_u32(rdram, 0x7FFFFFF0); (void)v; }, "");
}

} // namespace
