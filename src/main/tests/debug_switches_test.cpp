/*
 * Checks how text settings become timed writes into guest memory and timed dumps of it. The
 * parsers are tested first on their own, with tables of accepted and refused strings, then through
 * a lookup function that stands in for the environment, in a child process whose error output can
 * be examined. The last tests drive the hooks tick by tick on real guest memory and look at the
 * words changed and the files left in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "qrv/debug_switches.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet.h"
#include "temp_folder.hpp"

namespace {

using qrv::debug::Poke;

// One input string with either the writes it must yield or, when there are none, a fragment its
// error message must contain.
struct PokeCase {
    const char* text;
    std::vector<Poke> expected; // empty: refused
    const char* error_part = "";
};

// Each expected write is address, size in bytes, value, while the text gives the width in bits:
// ":16" becomes 2, ":8" becomes 1, and no width means 4. The limits are tested from both sides:
// the word at 0x9FFFFFFC ends exactly at 0xA0000000 and is accepted, an address of 0xA0000000 is
// refused; 255 fits 8 bits, 256 does not.
const PokeCase k_poke_cases[] = {
    {"0x8016C450=5", {{0x8016C450, 4, 5}}},
    {"0x8009B156:16=0x0010, 0x800A440E:8=255", {{0x8009B156, 2, 0x10}, {0x800A440E, 1, 255}}},
    {"0x9FFFFFFC:32=0xFFFFFFFF", {{0x9FFFFFFC, 4, 0xFFFFFFFF}}},
    // Outside guest memory: user space, KSEG1, the unmapped part of the reservation.
    {"0x00001000=1", {}, "outside guest memory"},
    {"0xA0000000:8=1", {}, "outside guest memory"},
    {"0xB0000000=1", {}, "outside guest memory"},
    {"0x180000000=1", {}, "32-bit console address"},
    {"0x80000002=1", {}, "not aligned"},
    {"0x80000001:16=1", {}, "not aligned"},
    {"0x80000000:8=256", {}, "fits the width"},
    {"0x80000000:16=0x10000", {}, "fits the width"},
    {"0x80000000:12=1", {}, "8, 16 or 32"},
    {"0x80000000", {}, "ADDRESS[:BITS]=VALUE"},
    {"0x80000000=", {}, "fits the width"},
    {"0x8000000G=1", {}, "32-bit console address"},
    {"0x80000000=1,", {}, "ADDRESS[:BITS]=VALUE"},
    {"", {}, "ADDRESS[:BITS]=VALUE"},
};

TEST(PokeSwitch, ParsesWritesAndRefusesAnythingOutsideGuestMemory) {
    for (const PokeCase& c : k_poke_cases) {
        // Fresh for each row, so a message left by an earlier row cannot satisfy this one.
        std::string error;
        auto pokes = qrv::debug::parse_pokes(c.text, error);
        if (c.expected.empty()) {
            EXPECT_FALSE(pokes.has_value()) << c.text;
            EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << ": " << error;
        } else {
            // Fatal, because the next check dereferences the result.
            ASSERT_TRUE(pokes.has_value()) << c.text << ": " << error;
            EXPECT_EQ(*pokes, c.expected) << c.text;
        }
    }
}

TEST(TickSwitches, AcceptWholePositiveTicksSortedWithoutRepeats) {
    std::string error;
    // 0x10 is read as 16, the second 600 is dropped and the rest is sorted, giving 1, 16, 600.
    EXPECT_EQ(qrv::debug::parse_ticks("600, 0x10,600,1", error), (std::vector<uint64_t>{1, 16, 600}));
    // One bad element, even an empty one between two commas, refuses the whole list. 4294967296 is
    // 2^32, one more than 32 bits hold, and is refused although ticks are stored in 64 bits; the
    // last value overflows even those.
    for (const char* bad : {"0", "-1", "1.5", "", "600,,700", "4294967296", "99999999999999999999999"}) {
        EXPECT_FALSE(qrv::debug::parse_ticks(bad, error).has_value()) << bad;
        EXPECT_NE(error.find("VI tick"), std::string::npos) << bad;
    }
}

// The switches are read in the child, so its memory is out of reach here: two counts and the tick
// come back as text on its standard output. In the returned object only the vector sizes and
// poke_tick mean anything; the elements are placeholders.
qrv::debug::DebugSwitches read_with(const std::map<std::string, std::string>& env, std::string& err) {
    qrv::debug::DebugSwitches switches;
    auto result = zarnet_test::run_in_child([&] {
        auto got = qrv::debug::read_debug_switches([&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        });
        // The order and formats must match the sscanf below.
        std::printf("%zu %zu %llu", got.snapshot_ticks.size(), got.pokes.size(),
                    static_cast<unsigned long long>(got.poke_tick));
    });
    err = result.err;
    unsigned long long tick = 0;
    std::size_t snaps = 0, pokes = 0;
    std::sscanf(result.out.c_str(), "%zu %zu %llu", &snaps, &pokes, &tick);
    switches.snapshot_ticks.resize(snaps);
    switches.pokes.resize(pokes);
    switches.poke_tick = tick;
    return switches;
}

TEST(DebugSwitches, MalformedValuesAreReportedAndLeaveTheirSwitchOff) {
    std::string err;
    auto good = read_with({{"GORM_RAM_SNAP", "60,120"}, {"GORM_POKE", "0x80000000=1"}, {"GORM_POKE_AFTER", "30"}},
                          err);
    EXPECT_EQ(good.snapshot_ticks.size(), 2u);
    EXPECT_EQ(good.pokes.size(), 1u);
    EXPECT_EQ(good.poke_tick, 30u);
    EXPECT_EQ(err, "");

    auto bad = read_with({{"GORM_RAM_SNAP", "soon"}, {"GORM_POKE", "0x80000000=1"}}, err);
    EXPECT_EQ(bad.snapshot_ticks.size(), 0u);
    EXPECT_EQ(bad.pokes.size(), 1u);
    // With GORM_POKE_AFTER unset, the writes are due at tick 1. The malformed snapshot list does
    // not affect them.
    EXPECT_EQ(bad.poke_tick, 1u);
    EXPECT_NE(err.find("[gorm64vx] GORM_RAM_SNAP ignored: 'soon' is not a VI tick"), std::string::npos) << err;

    // A poke whose time is malformed is not made at some other time.
    auto late = read_with({{"GORM_POKE", "0x80000000=1"}, {"GORM_POKE_AFTER", "later"}}, err);
    EXPECT_EQ(late.pokes.size(), 0u);
    EXPECT_NE(err.find("[gorm64vx] GORM_POKE_AFTER ignored"), std::string::npos) << err;

    // The first write is valid, but one refused element drops the whole list; the message quotes
    // just the offending element.
    auto outside = read_with({{"GORM_POKE", "0x80000000=1,0xC0000000=2"}}, err);
    EXPECT_EQ(outside.pokes.size(), 0u);
    EXPECT_NE(err.find("[gorm64vx] GORM_POKE ignored: '0xC0000000=2': the address lies outside guest memory"),
              std::string::npos)
        << err;
}

// Gives each test its own guest memory and temporary folder; the folder goes with everything in it
// afterwards.
class DebugHooksTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory.valid());
        folder = zarnet_test::make_temp_folder("qrv-debug");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    velmoor::GuestMemory memory;
    std::filesystem::path folder;
};

TEST_F(DebugHooksTest, PokesHappenOnceAtTheirTick) {
    uint8_t* rdram = memory.base();
    qrv::debug::DebugSwitches switches;
    // The narrow writes land inside larger words, in big-endian order: the two bytes at 0x8016C456
    // are the low half of the word at 0x8016C454, and 0x8016C45B is the lowest byte of the word at
    // 0x8016C458.
    switches.pokes = {{0x8016C450, 4, 0x11223344}, {0x8016C456, 2, 0xBEEF}, {0x8016C45B, 1, 0x7F}};
    switches.poke_tick = 3;
    qrv::debug::DebugHooks hooks(switches, folder);
    for (uint64_t tick = 1; tick <= 2; ++tick) {
        hooks.on_vi(rdram, tick);
    }
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x8016C450)), 0u);
    hooks.on_vi(rdram, 3);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x8016C450)), 0x11223344u);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x8016C454)), 0x0000BEEFu);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x8016C458)), 0x0000007Fu);
    // The game changes the word again; later ticks leave it alone.
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x8016C450), 1);
    hooks.on_vi(rdram, 4);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x8016C450)), 1u);
}

TEST_F(DebugHooksTest, SnapshotsHoldTheRdramImageInConsoleByteOrder) {
    uint8_t* rdram = memory.base();
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x80000000), 0x80371240);
    zarnet_mem::write_u8(rdram, zarnet_sext32(0x80000005), 0xAB);
    // The last word of the 0x800000-byte image, which covers 0x80000000 to 0x807FFFFF.
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x807FFFFC), 0xCAFEF00D);
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x80800000), 0x12345678); // beyond the image

    qrv::debug::DebugSwitches switches;
    switches.snapshot_ticks = {2, 5};
    qrv::debug::DebugHooks hooks(switches, folder);
    hooks.on_vi(rdram, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "ram-1.bin"));
    hooks.on_vi(rdram, 2);
    hooks.on_vi(rdram, 5);
    EXPECT_TRUE(std::filesystem::exists(folder / "ram-5.bin"));

    const auto file = folder / "ram-2.bin";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), qrv::debug::rdram_image_size);
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fatal, since the iterator arithmetic below needs a buffer of the full size.
    ASSERT_EQ(bytes.size(), 0x800000u);
    // The word 0x80371240 comes out highest byte first; byte 4 was never written and stays 0, and
    // byte 5 holds the single-byte write.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40, 0x00, 0xAB}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xCA, 0xFE, 0xF0, 0x0D}));
}

TEST_F(DebugHooksTest, ASnapshotThatCannotBeWrittenIsReported) {
    auto result = zarnet_test::run_in_child([&] {
        // The "missing" folder is never created, so the file cannot be opened. The exit status
        // carries the returned bool to the parent: 0 for success, 3 for failure.
        std::exit(qrv::debug::write_ram_snapshot(memory.base(), folder / "missing" / "ram-1.bin") ? 0 : 3);
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_NE(result.err.find("[gorm64vx] Failed to write the RAM snapshot"), std::string::npos) << result.err;
}

} // namespace
