/*
 * Exercises what happens around the game's start: code sections are loaded at their addresses, the
 * boot hook hands over guest memory, the entry point runs through the function lookup, and the
 * retrace callback begins to count. Section tables, the stored image and the started game are
 * process-wide state, so tests that boot the game do it in a child process and print what they
 * saw. The parent then compares that text.
 */
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "qrv/game.hpp"
#include "qrv/game_hooks.h"
#include "stand_in_sections.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet/cartridge.hpp"

namespace {

using zarnet::overlays::find_function;

TEST(BootHook, RegistersTheFanEditionSectionsAtTheirFixedAddresses) {
    qrv_test::register_stand_in_sections();
    // Registering alone maps nothing, so lookups give null until the load below. They take
    // addresses as signed 32-bit values, hence the casts: 0x80364B30 has its top bit set and goes
    // in as a negative number.
    for (uint32_t vram : {0x80364B30u, 0x8009FDD0u, 0x801BB3A0u}) {
        EXPECT_EQ(find_function(static_cast<int32_t>(vram)), nullptr);
    }
    EXPECT_TRUE(zarnet_load_extra_boot_overlays());

    struct Expect {
        uint32_t vram;
        TranslatedFunc* func;
    };
    // Two addresses for each section, so that an offset is checked as well as the start. The last,
    // 0x801BC480, lies 0x20 bytes before the end of the mapped part, 0x801BB3A0 + 0x1100 =
    // 0x801BC4A0.
    const Expect registered[] = {
        {0x80364B30, qrv_test::marker<0x364B30>}, {0x80366A30, qrv_test::marker<0x366A30>},
        {0x8009FDD0, qrv_test::marker<0x9FDD0>},  {0x8009FE10, qrv_test::marker<0x9FE10>},
        {0x801BB3A0, qrv_test::marker<0x1BB3A0>}, {0x801BC480, qrv_test::marker<0x1BC480>},
    };
    for (const Expect& e : registered) {
        EXPECT_EQ(get_function(static_cast<int32_t>(e.vram)), e.func) << std::hex << e.vram;
    }
    // hack_match is mapped with its first 0x1100 bytes only.
    EXPECT_EQ(find_function(static_cast<int32_t>(0x801BC4A0u)), nullptr);
    // Nothing else was loaded.
    EXPECT_EQ(find_function(static_cast<int32_t>(0x80000400u)), nullptr);
    EXPECT_EQ(find_function(static_cast<int32_t>(0x800E6AF0u)), nullptr);
}

TEST(BootHook, AMissingSectionIsReportedAtGameStart) {
    // With only two sections registered the boot hook must still load both, hence "1 1", and
    // report the gap on the error stream.
    const SectionTableEntry without_far[] = {qrv_test::sections[1], qrv_test::sections[3]};
    auto result = zarnet_test::run_in_child([&] {
        zarnet::overlays::register_overlays(without_far, 2);
        velmoor::GuestMemory memory;
        qrv::boot_hook(memory.base());
        std::printf("%d %d", find_function(static_cast<int32_t>(0x8009FDD0u)) != nullptr,
                    find_function(static_cast<int32_t>(0x801BB3A0u)) != nullptr);
    });
    EXPECT_EQ(result.out, "1 1");
    EXPECT_NE(result.err.find("[gorm64vx] The fan edition's code sections are not all registered."),
              std::string::npos)
        << result.err;
}

// The scene overlays' registration from the image's descriptors runs in the
// boot hook, where the boot code is in guest memory and the mods have not
// loaded yet, with the stored image's size.
TEST(BootHook, HandsGuestMemoryAndTheImageSizeToTheImageSectionsRegistrar) {
    auto result = zarnet_test::run_in_child([] {
        qrv_test::register_stand_in_sections();
        zarnet::set_rom_contents(std::vector<uint8_t>(0x123456, 0));
        // Static, so that the registrar's lambda can write to them without a capture.
        static const uint8_t* seen_memory = nullptr;
        static size_t seen_size = 0;
        qrv::set_image_sections_registrar([](const uint8_t* rdram, size_t image_size) {
            seen_memory = rdram;
            seen_size = image_size;
            return true;
        });
        velmoor::GuestMemory memory;
        qrv::boot_hook(memory.base());
        std::printf("%d %zX", seen_memory == memory.base(), seen_size);
    });
    EXPECT_EQ(result.out, "1 123456") << result.err;
}

TEST(GameEntry, DescribesTheGameAndEntersItThroughTheLookup) {
    zarnet::GameEntry entry = qrv::make_game_entry();
    EXPECT_EQ(entry.display_name, "Brawlcrest 64 Varelle");
    EXPECT_TRUE(entry.game_id == u8"GORM64Varelle");
    EXPECT_EQ(entry.save_type, zarnet::SaveType::Sram);
    EXPECT_EQ(entry.entrypoint_address, static_cast<int32_t>(0x80000400u));
    EXPECT_FALSE(entry.has_compressed_code);
    EXPECT_EQ(entry.decompression_routine, nullptr);

    qrv_test::register_stand_in_sections();
    ASSERT_TRUE(zarnet::overlays::load_section_at(0, 0x80000400));
    velmoor::GuestMemory memory;
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    entry.entrypoint(memory.base(), &ctx);
    EXPECT_EQ(qrv_test::calls(), std::vector<uint32_t>{0x400});

    qrv::register_supported_games();
    ASSERT_EQ(qrv::supported_games().size(), 1u);
    auto registered = zarnet::get_game_entry(u8"GORM64Varelle");
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(registered->display_name, "Brawlcrest 64 Varelle");
}

// The console's retrace manager counted retraces at 0x8009C198, which the
// game reads as its frame counter; here the VI callback counts them once the
// game has started.
TEST(ViCallback, CountsRetracesOnceTheGameHasStarted) {
    auto result = zarnet_test::run_in_child([] {
        velmoor::GuestMemory memory;
        uint8_t* rdram = memory.base();
        // Counting goes on from the value in memory: the callback before the boot hook leaves 41,
        // the three after it give 44.
        zarnet_mem::write_u32(rdram, zarnet_sext32(0x8009C198), 41);
        qrv::vi_callback(); // before the game starts: nothing
        qrv::boot_hook(rdram);
        for (int i = 0; i < 3; ++i) qrv::vi_callback();
        const uint32_t counted = zarnet_mem::read_u32(rdram, zarnet_sext32(0x8009C198));
        // Overflow: one more retrace must wrap the counter from all ones to 0. The words before
        // and after it stay 0 and FFFFFFFF, so the count is 32 bits wide and carries into neither.
        zarnet_mem::write_u32(rdram, zarnet_sext32(0x8009C19C), 0xFFFFFFFF);
        zarnet_mem::write_u32(rdram, zarnet_sext32(0x8009C198), 0xFFFFFFFF);
        qrv::vi_callback();
        std::printf("%u %u %u %X", counted, zarnet_mem::read_u32(rdram, zarnet_sext32(0x8009C198)),
                    zarnet_mem::read_u32(rdram, zarnet_sext32(0x8009C194)),
                    zarnet_mem::read_u32(rdram, zarnet_sext32(0x8009C19C)));
    });
    EXPECT_EQ(result.out, "44 0 0 FFFFFFFF") << result.err;
}

TEST(GameHooks, DriveInitFillsTheDriveHandleAndTheJumpFlagIsAWord) {
    velmoor::GuestMemory memory;
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    // The result comes back as from a guest function, in r2, with the address sign-extended.
    osDriveRomInit(memory.base(), &ctx);
    EXPECT_EQ(ctx.r2, zarnet_sext32(zarnet::drive_handle_addr));
    static_assert(sizeof(gorm64vx_took_jump) == 4);
}

} // namespace
