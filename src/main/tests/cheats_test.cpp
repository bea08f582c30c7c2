#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "qrv/cheats.hpp"
#include "qrv/game.hpp"
#include "qrv/game_hooks.h"
#include "stand_in_sections.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet.h"

namespace {

using namespace qrv::cheats;

// A margin of 16 bytes on either side of the four records, so that a write just past an edge shows
// as a change too.
constexpr uint32_t k_first = wrestler_records_address - 16;
constexpr uint32_t k_end = wrestler_records_address + 4 * wrestler_record_size + 16;

// The sign-extended address the memory accessors take; at() below gives the same place as the
// plain 32-bit key of the change maps.
gpr field(int record, uint32_t offset) {
    return zarnet_sext32(wrestler_records_address + wrestler_record_size * record + offset);
}

class CheatRoutineTest : public testing::Test {
protected:
    // Also called by hand inside a test, to put the pattern back between cases.
    void SetUp() override {
        ASSERT_TRUE(memory.valid());
        rdram = memory.base();
        qrv_test::register_stand_in_sections();
        // Bytes 0x11..0xD8: never 0x00 or 0xFF, so every write shows.
        for (uint32_t a = k_first; a < k_end; ++a) {
            zarnet_mem::write_u8(rdram, zarnet_sext32(a), static_cast<uint8_t>(0x11 + a % 200));
        }
    }

    // Console address -> byte, for every byte of the records (and a margin) that differs from `before`.
    std::map<uint32_t, uint8_t> changes_since(const std::vector<uint8_t>& before) const {
        // A write that stores the value already there cannot be seen here, which is why the fill
        // avoids the values the cheats write. `before` has to come from bytes(), whose index 0 is
        // k_first.
        std::map<uint32_t, uint8_t> changed;
        for (uint32_t a = k_first; a < k_end; ++a) {
            uint8_t now = zarnet_mem::read_u8(rdram, zarnet_sext32(a));
            if (now != before[a - k_first]) {
                changed[a] = now;
            }
        }
        return changed;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        for (uint32_t a = k_first; a < k_end; ++a) {
            out.push_back(zarnet_mem::read_u8(rdram, zarnet_sext32(a)));
        }
        return out;
    }
    static uint32_t at(int record, uint32_t offset) {
        return wrestler_records_address + wrestler_record_size * record + offset;
    }

    velmoor::GuestMemory memory;
    uint8_t* rdram = nullptr;
};

// The maps are compared whole, so a missing write and a stray one both fail.
TEST_F(CheatRoutineTest, EachSwitchWritesExactlyItsFieldsWhileTheMatchOverlayIsResident) {
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_d_index, match_overlay_address));
    ASSERT_TRUE(match_overlay_resident());

    struct Case {
        const char* name;
        CheatSwitches switches;
        std::map<uint32_t, uint8_t> expected;
    };
    // Memory is big-endian: 00 FF at 0x26 and again at 0x28 are two halfwords of 255. Unlocking
    // the wrestlers writes nothing to the records; the game asks for it through a call, tested
    // further down.
    const Case cases[] = {
        {"no_damage",
         {.no_damage = true},
         {{at(0, 0x26), 0x00}, {at(0, 0x27), 0xFF}, {at(0, 0x28), 0x00}, {at(0, 0x29), 0xFF}}},
        {"special_ready", {.special_ready = true}, {{at(0, 0x2B), 0xFF}}},
        {"weak_opponents", {.weak_opponents = true}, {{at(1, 0x2B), 0}, {at(2, 0x2B), 0}, {at(3, 0x2B), 0}}},
        // The first tick only starts watching.
        {"triple_damage", {.triple_damage = true}, {}},
        {"unlock_all_wrestlers", {.unlock_all_wrestlers = true}, {}},
    };
    for (const Case& c : cases) {
        // Registers the sections anew as well, so the overlay is loaded again after it.
        SetUp();
        ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_d_index, match_overlay_address));
        auto before = bytes();
        // A new routine for each case, so that nothing watched in an earlier one carries over.
        CheatRoutine routine;
        routine.on_vi(rdram, c.switches);
        EXPECT_EQ(changes_since(before), c.expected) << c.name;
    }
}

TEST_F(CheatRoutineTest, NothingIsWrittenWithoutTheMatchOverlayAtItsAddress) {
    const CheatSwitches all{true, true, true, true, true};
    // Taken once for the whole test: a write by any of the ticks below still shows at the next
    // comparison, unless a later one undoes it.
    auto before = bytes();
    CheatRoutine routine;

    routine.on_vi(rdram, all); // no section loaded
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_a_index, match_overlay_address));
    EXPECT_FALSE(match_overlay_resident());
    routine.on_vi(rdram, all); // the front end's overlay holds the address
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_d_index, 0x80200000));
    EXPECT_FALSE(match_overlay_resident());
    routine.on_vi(rdram, all); // the match overlay elsewhere
    EXPECT_EQ(changes_since(before), (std::map<uint32_t, uint8_t>{}));

    // Without a section table at all.
    zarnet::overlays::register_overlays(nullptr, 0);
    // With an empty table the check has to answer no, not fail.
    EXPECT_FALSE(match_overlay_resident());
    routine.on_vi(rdram, all);
    EXPECT_EQ(changes_since(before), (std::map<uint32_t, uint8_t>{}));
}

TEST_F(CheatRoutineTest, TripleDamageTakesEachFallTwiceMoreForLiveOpponentsOnly) {
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_d_index, match_overlay_address));
    auto set = [&](int record, uint32_t offset, int16_t v) {
        zarnet_mem::write_u16(rdram, field(record, offset), static_cast<uint16_t>(v));
    };
    // Read as signed, so a value taken below zero would show as negative and not as a large
    // number.
    auto get = [&](int record, uint32_t offset) { return zarnet_mem::read_s16(rdram, field(record, offset)); };
    // Record 1 points at a move entry; record 2 at nothing; record 3 outside guest memory.
    zarnet_mem::write_u32(rdram, field(1, 0x2F0), 0x800A4AC0);
    // Neither a null pointer nor one outside guest memory makes a live opponent, so records 2 and
    // 3 must keep their plain falls.
    zarnet_mem::write_u32(rdram, field(2, 0x2F0), 0);
    zarnet_mem::write_u32(rdram, field(3, 0x2F0), 0xA0000000);
    for (int r = 0; r < 4; ++r) {
        set(r, 0x26, 100);
        set(r, 0x28, 50);
    }
    const CheatSwitches on{.triple_damage = true};
    CheatRoutine routine;
    // Takes 100 and 50 as the values to compare with; no fall can be known yet.
    routine.on_vi(rdram, on);

    for (int r = 0; r < 4; ++r) {
        set(r, 0x26, 90);
    }
    // Each record fell by 10. Record 1 loses twice that again: 90 - 20 = 70, three times the fall
    // in all.
    routine.on_vi(rdram, on);
    EXPECT_EQ(get(1, 0x26), 70);
    EXPECT_EQ(get(1, 0x28), 50);
    EXPECT_EQ(get(0, 0x26), 90); // the player's own record
    EXPECT_EQ(get(2, 0x26), 90);
    EXPECT_EQ(get(3, 0x26), 90);

    // The routine has to remember the 70 it wrote, not the 90 it read: against 90, its own write
    // would look like a fall of 20 and cost 40 more.
    routine.on_vi(rdram, on); // no new fall
    EXPECT_EQ(get(1, 0x26), 70);

    set(1, 0x28, 45);
    set(1, 0x26, 5);
    // The two halfwords are followed apart. 50 to 45 is a fall of 5, so 45 - 10 = 35; 70 to 5 is a
    // fall of 65, and 5 - 130 would be negative.
    routine.on_vi(rdram, on);
    EXPECT_EQ(get(1, 0x28), 35);
    EXPECT_EQ(get(1, 0x26), 0); // clamped

    set(1, 0x26, 80); // a rise stays as it is
    routine.on_vi(rdram, on);
    EXPECT_EQ(get(1, 0x26), 80);

    // A fall while the switch is off is not counted when it comes back on.
    routine.on_vi(rdram, {});
    set(1, 0x26, 60);
    // The tick with the switch off forgot the 80, so this one only takes 60 as its new start. The
    // next fall, 60 to 50, counts again: 50 - 20 = 30.
    routine.on_vi(rdram, on);
    EXPECT_EQ(get(1, 0x26), 60);
    set(1, 0x26, 50);
    routine.on_vi(rdram, on);
    EXPECT_EQ(get(1, 0x26), 30);

    // Nor one across a time without the match overlay.
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_a_index, match_overlay_address));
    // This tick has to come while the other overlay is resident, for the routine to see the match
    // gone. Were 30 still remembered, the fall to 20 would end at 0.
    routine.on_vi(rdram, on);
    set(1, 0x26, 20);
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_d_index, match_overlay_address));
    routine.on_vi(rdram, on);
    EXPECT_EQ(get(1, 0x26), 20);
}

class CheatSwitchesTest : public testing::Test {
protected:
    // The lookups set by these tests refer to a config local to the test body, so none may outlive
    // it.
    void TearDown() override { set_config_lookup({}); }
};

TEST_F(CheatSwitchesTest, TheOptionSetHoldsFiveSwitchesOffByDefault) {
    zarnet::config::Config config = create_cheats_config();
    EXPECT_EQ(config.get_id(), "game");
    EXPECT_EQ(config.get_name(), "Cheats");
    EXPECT_FALSE(config.requires_confirmation());
    auto schema = config.get_config_schema();
    ASSERT_EQ(schema.options.size(), 5u);
    for (const auto& option : schema.options) {
        EXPECT_EQ(option.type, zarnet::config::ConfigOptionType::Bool) << option.id;
        EXPECT_EQ(config.get_option_value(option.id), zarnet::config::ConfigValueVariant(false)) << option.id;
    }
}

TEST_F(CheatSwitchesTest, EachOptionTurnsOnItsSwitchAndAMissingOptionSetReadsAsOff) {
    zarnet::config::Config config = create_cheats_config();
    // Hands out the test's own config by reference, so an option set later is seen at the next
    // read.
    set_config_lookup([&](const std::string& id) -> zarnet::config::Config& {
        if (id != "game") throw std::runtime_error("Could not find config with ID '" + id + "'.");
        return config;
    });
    struct Case {
        const char* option;
        bool CheatSwitches::*flag;
    };
    const Case cases[] = {
        {option_unlock_all_wrestlers, &CheatSwitches::unlock_all_wrestlers},
        {option_no_damage, &CheatSwitches::no_damage},
        {option_special_ready, &CheatSwitches::special_ready},
        {option_weak_opponents, &CheatSwitches::weak_opponents},
        {option_triple_damage, &CheatSwitches::triple_damage},
    };
    for (const Case& c : cases) {
        config.set_option_value(c.option, true);
        CheatSwitches expected;
        expected.*c.flag = true;
        CheatSwitches got = read_cheat_switches();
        // All five are compared, so an option that also turned on another's switch would fail.
        EXPECT_EQ(std::tie(got.unlock_all_wrestlers, got.no_damage, got.special_ready, got.weak_opponents,
                           got.triple_damage),
                  std::tie(expected.unlock_all_wrestlers, expected.no_damage, expected.special_ready,
                           expected.weak_opponents, expected.triple_damage))
            << c.option;
        // Off again, so that the next case has its own option alone on.
        config.set_option_value(c.option, false);
    }

    velmoor::GuestMemory memory;
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    config.set_option_value(option_unlock_all_wrestlers, true);
    // The answer comes back in r2: 1 for on, 0 for off.
    gorm64vx_unlock_all_wrestlers(memory.base(), &ctx);
    EXPECT_EQ(ctx.r2, 1u);

    // The registry does not know the id (yet): off, no exception.
    set_config_lookup([](const std::string& id) -> zarnet::config::Config& {
        throw std::runtime_error("Could not find config with ID '" + id + "'.");
    });
    gorm64vx_unlock_all_wrestlers(memory.base(), &ctx);
    EXPECT_EQ(ctx.r2, 0u);
    set_config_lookup({});
    // r2 is 0 from the call before; another value shows that this call writes its answer even with
    // no lookup set.
    ctx.r2 = 7;
    gorm64vx_unlock_all_wrestlers(memory.base(), &ctx);
    EXPECT_EQ(ctx.r2, 0u);
}

TEST_F(CheatSwitchesTest, TheViRoutineActsOnlyAfterTheGameStartAndCountsTicksFromThere) {
    velmoor::GuestMemory memory;
    uint8_t* rdram = memory.base();
    qrv_test::register_stand_in_sections();
    ASSERT_TRUE(zarnet::overlays::load_section_at(qrv_test::ovl_d_index, match_overlay_address));
    zarnet::config::Config config = create_cheats_config();
    config.set_option_value(option_special_ready, true);
    set_config_lookup([&](const std::string&) -> zarnet::config::Config& { return config; });

    qrv::debug::DebugSwitches switches;
    // Four bytes at 0x80001000, due at the second tick.
    switches.pokes = {{0x80001000, 4, 0xAA}};
    switches.poke_tick = 2;
    qrv::ViRoutine routine(qrv::debug::DebugHooks(switches), {});
    // Two ticks before the start: were they counted, the poke would be due by now. Memory is not
    // filled in this test, so untouched places read 0.
    routine.on_vi();
    routine.on_vi();
    EXPECT_EQ(zarnet_mem::read_u8(rdram, field(0, 0x2B)), 0);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x80001000)), 0u);

    routine.start(rdram);
    // Tick 1 from the start: the cheat acts at once, the poke not yet.
    routine.on_vi();
    EXPECT_EQ(zarnet_mem::read_u8(rdram, field(0, 0x2B)), 0xFF);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x80001000)), 0u);
    // Tick 2, where the poke is due.
    routine.on_vi();
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(0x80001000)), 0xAAu);
}

} // namespace
