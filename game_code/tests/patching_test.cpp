// Translated game functions can be replaced by mods: each keeps its own
// address on pages of its own, and a direct call from another translated
// function reaches the replacement once the jump is written.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game_code/game_functions.h"
#include "game_code/section_table.hpp"
#include "zarnet/mod_code.hpp"

// The two functions form a call pair: func_DEAD0010 calls func_DEAD0000 directly, so a jump
// written over the second shows in what the first returns. The tests write that jump, take it
// back, and make the change of page permissions fail in both directions.
GAME_DECL(DEAD0000);
GAME_DECL(DEAD0010);

// Written as GAME_FUNC writes them, without entering them in the game's table.
extern "C" ZARNET_GAME_FUNC_ATTRS void func_DEAD0000(uint8_t* rdram, zarnet_context* ctx) { ctx->r2 = ctx->r4 * 2; }
extern "C" ZARNET_GAME_FUNC_ATTRS void func_DEAD0010(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(DEAD0000);
    // Adding 1 after the call shows that control comes back here: an argument of 5 gives 5 * 2 + 1
    // = 11, and 100 + 1 = 101 once the replacement answers.
    ctx->r2 += 1;
}

namespace {

void replacement(uint8_t*, zarnet_context* ctx) { ctx->r2 = 100; }

// A null rdram is enough because neither function touches memory. The fresh context keeps r2 of an
// earlier call out of the result.
gpr call_caller(gpr a0) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = a0;
    func_DEAD0010(nullptr, &ctx);
    return ctx.r2;
}

// The permissions ("r-xp", ...) of the mapping that holds `address`.
std::string permissions_of(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        const std::size_t dash = range.find('-');
        const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (a >= start && a < end) return perms;
    }
    // Also reached when the maps file cannot be opened, so a comparison with real permissions then
    // fails instead of passing.
    return "unmapped";
}

std::array<std::uint8_t, 16> first_bytes(const void* f) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), f, bytes.size());
    return bytes;
}

int refuse(void*, std::size_t, int) { return -1; }

TEST(GameFunctionPatching, AReplacementCatchesDirectCallsAndIsUndone) {
    void* target = reinterpret_cast<void*>(&func_DEAD0000);
    ASSERT_EQ(call_caller(5), 11u);
    ASSERT_TRUE(zarnet::mods::is_patchable(target));
    zarnet::mods::PatchData saved;
    // Has to be taken before the patch, since unpatch_func writes these bytes back.
    saved.saved_bytes = first_bytes(target);

    ASSERT_TRUE(zarnet::mods::patch_func(&func_DEAD0000, &replacement));
    const std::array<std::uint8_t, 16> patched = first_bytes(target);
    const auto address = reinterpret_cast<std::uint64_t>(&replacement);
    // Bytes 2 to 9 of the jump hold the replacement's absolute address; two fixed bytes stand on
    // either side.
    std::array<std::uint8_t, 16> expected = saved.saved_bytes;
    expected[0] = 0x48;
    expected[1] = 0xB8;
    std::memcpy(expected.data() + 2, &address, 8);
    expected[10] = 0xFF;
    expected[11] = 0xE0;
    EXPECT_EQ(patched, expected) << "bytes 12-15 stay as they were";
    EXPECT_EQ(permissions_of(target), "r-xp");
    EXPECT_EQ(call_caller(5), 101u);

    // A page the system will not make writable: refused, nothing written.
    zarnet::mods::detail::set_protect_call(&refuse);
    testing::internal::CaptureStderr();
    // EXPECT and not ASSERT: leaving the test here would skip the reset below and keep the
    // refusing call installed for later tests.
    EXPECT_FALSE(zarnet::mods::unpatch_func(target, saved));
    testing::internal::GetCapturedStderr();
    zarnet::mods::detail::set_protect_call(nullptr);
    EXPECT_EQ(first_bytes(target), patched);

    ASSERT_TRUE(zarnet::mods::unpatch_func(target, saved));
    EXPECT_EQ(first_bytes(target), saved.saved_bytes);
    EXPECT_EQ(permissions_of(target), "r-xp");
    EXPECT_EQ(call_caller(5), 11u);

    zarnet::mods::detail::set_protect_call(&refuse);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zarnet::mods::patch_func(&func_DEAD0000, &replacement));
    testing::internal::GetCapturedStderr();
    zarnet::mods::detail::set_protect_call(nullptr);
    EXPECT_EQ(first_bytes(target), saved.saved_bytes);
}

TEST(GameFunctionPatching, EveryListedFunctionIsPatchableAndNothingElseIs) {
    std::size_t checked = 0;
    for (const SectionTableEntry& section : game_code::section_table()) {
        for (std::size_t i = 0; i < section.num_funcs; ++i) {
            const void* f = reinterpret_cast<const void*>(section.funcs[i].func);
            ASSERT_TRUE(zarnet::mods::is_patchable(f)) << section.name << " entry " << i;
            // Starts on 16-byte boundaries are at least 16 bytes apart, so a 12-byte jump cannot
            // run into the next function.
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(f) % 16, 0u);
            ++checked;
        }
    }
    // Guards against an empty table, with which the loop would check nothing and still pass.
    EXPECT_GT(checked, 100u);
    // The runtime's own code never shares a page with game functions.
    EXPECT_FALSE(zarnet::mods::is_patchable(reinterpret_cast<const void*>(&zarnet::mods::patch_func)));
    EXPECT_FALSE(zarnet::mods::is_patchable(reinterpret_cast<const void*>(&replacement)));
}

} // namespace
