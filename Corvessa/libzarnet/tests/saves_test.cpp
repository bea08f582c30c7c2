#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "zarnet/saves.hpp"

namespace {

using zarnet::saves::sram_size;

TEST(SaveSeam, WritesReadBackAndNothingLeavesTheImage) {
    struct Case {
        const char* what;
        std::size_t (*write)(std::uint32_t, std::span<const std::uint8_t>);
        std::size_t (*read)(std::uint32_t, std::span<std::uint8_t>);
    };
    const Case cases[] = {
        {"sram", zarnet::saves::sram_written, zarnet::saves::read_sram},
        {"pak", zarnet::saves::pak_written, zarnet::saves::read_pak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
        EXPECT_EQ(c.write(100, data), 5u);
        std::array<std::uint8_t, 5> back{};
        EXPECT_EQ(c.read(100, back), 5u);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));

        // The game's image read runs 32 bytes past the end: the tail reads as zero.
        const std::vector<std::uint8_t> tail(64, 0xAB);
        EXPECT_EQ(c.write(sram_size - 32, tail), 32u);
        std::array<std::uint8_t, 64> out;
        out.fill(0xEE);
        EXPECT_EQ(c.read(sram_size - 32, out), 32u);
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], i < 32 ? 0xAB : 0x00) << i;
        }
        EXPECT_EQ(c.write(sram_size, data), 0u);
        EXPECT_EQ(c.write(0xFFFFFFFFu, data), 0u);
        EXPECT_EQ(c.read(0xFFFFFFFFu, out), 0u);
    }
}

} // namespace
