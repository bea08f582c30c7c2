// The test programs' game code checks every halfword, word and doubleword
// access the way the console does: a refused address ends the process with
// the width, the address and the routine. Bytes go anywhere.
#include <functional>
#include <string>

#include "game_test_kit.hpp"

GAME_DECL(80140BB4); // the next motion start loads again: halfword -1 at a0 + 0x1E
GAME_DECL(800F25DC); // reads the word at a0

namespace {

using game_test::guest;

// A multiple of 8, so the low bits of whatever is added to it decide alone whether a halfword,
// word or doubleword is aligned.
constexpr uint32_t kBase = 0x80200000;

class AlignmentCheck : public game_test::GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        // With this style each death test runs the test program again in a child process, which
        // goes through SetUp itself before reaching the refused access.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // The MEM_* forms of translated code, on a base register and an offset.
    int32_t mem_w(gpr base, int16_t offset) { return MEM_W(offset, base); }
    int16_t mem_h(gpr base, int16_t offset) { return MEM_H(offset, base); }
    // The macro is assigned to here and read in the other helpers, yet the expected reports say
    // "access" for both, where the zarnet_mem functions say "read" or "write".
    void mem_hu(gpr base, int16_t offset, uint16_t v) { MEM_HU(offset, base) = v; }
    int64_t mem_d(gpr base, int16_t offset) { return MEM_D(offset, base); }
    uint8_t mem_bu(gpr base, int16_t offset) { return MEM_BU(offset, base); }
};

TEST_F(AlignmentCheck, RefusedAddressesEndTheTestNamingWidthAddressAndPlace) {
    struct Case {
        const char* form;
        std::function<void()> access;
        const char* report;
    };
    // Each report is a regular expression, hence the escaped brackets. The doubleword cases at +4
    // and the word cases at +2 are aligned for the next smaller width, so a check for odd
    // addresses alone would miss them.
    const Case cases[] = {
        {"guest_f64", [&] { (void)game_code::guest_f64(rdram, kBase + 4); }, "read of a doubleword at 0x80200004"},
        {"read_u16", [&] { (void)zarnet_mem::read_u16(rdram, guest(kBase + 7)); },
         "read of a halfword at 0x80200007"},
        {"read_s32", [&] { (void)zarnet_mem::read_s32(rdram, guest(kBase + 2)); }, "read of a word at 0x80200002"},
        {"read_f32", [&] { (void)zarnet_mem::read_f32(rdram, guest(kBase + 1)); }, "read of a word at 0x80200001"},
        {"write_u16", [&] { zarnet_mem::write_u16(rdram, guest(kBase + 1), 1); }, "write of a halfword at 0x80200001"},
        {"write_f32", [&] { zarnet_mem::write_f32(rdram, guest(kBase + 6), 1.0f); }, "write of a word at 0x80200006"},
        {"read_f64", [&] { (void)zarnet_mem::read_f64(rdram, guest(kBase + 4)); },
         "read of a doubleword at 0x80200004"},
        {"write_u32", [&] { zarnet_mem::write_u32(rdram, guest(kBase + 3), 1); },
         "write of a word at 0x80200003"},
        {"write_u64", [&] { zarnet_mem::write_u64(rdram, guest(kBase + 4), 1); },
         "write of a doubleword at 0x80200004"},
        {"MEM_W", [&] { (void)mem_w(guest(kBase), 2); },
         "access of a word at 0x80200002 in mem_w \\(mem_w, .*alignment_check_test.cpp:[0-9]+\\)"},
        {"MEM_W below the base", [&] { (void)mem_w(guest(kBase + 8), -6); },
         "access of a word at 0x80200002"},
        {"MEM_H", [&] { (void)mem_h(guest(kBase), 1); }, "access of a halfword at 0x80200001"},
        {"MEM_HU", [&] { mem_hu(guest(kBase + 1), 0, 1); }, "access of a halfword at 0x80200001"},
        {"MEM_D", [&] { (void)mem_d(guest(kBase), 4); }, "access of a doubleword at 0x80200004"},
        // Inside a translated routine the report names it.
        {"routine's halfword",
         [&] {
             // The routine adds 0x1E, which is even, so an odd a0 stays odd: 0x80200001 + 0x1E =
             // 0x8020001F.
             ctx.r4 = guest(kBase + 1);
             func_80140BB4(rdram, &ctx);
         },
         "write of a halfword at 0x8020001F in func_80140BB4 "},
        {"routine's word",
         [&] {
             ctx.r4 = guest(kBase + 2);
             func_800F25DC(rdram, &ctx);
         },
         "read of a word at 0x80200002 in func_800F25DC "},
    };
    for (const Case& c : cases) {
        // The access runs in the child, so its change to ctx.r4 never reaches the later cases. The
        // pattern may match anywhere in the output, and c.form tells which row failed.
        EXPECT_DEATH(c.access(), std::string("Misaligned guest ") + c.report) << c.form;
    }
}

TEST_F(AlignmentCheck, AlignedAccessesAndBytesPass) {
    zarnet_mem::write_u32(rdram, guest(kBase + 4), 0x11223344);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, guest(kBase + 4)), 0x11223344u);
    EXPECT_EQ(zarnet_mem::read_u16(rdram, guest(kBase + 6)), 0x3344u);
    EXPECT_EQ(mem_h(guest(kBase), 6), 0x3344);
    // The offset is signed: 8 - 4 reaches the word at +4 again.
    EXPECT_EQ(mem_w(guest(kBase + 8), -4), 0x11223344);
    for (uint32_t i = 0; i < 4; ++i) {
        // The most significant byte comes first: i = 0 shifts by 24 and gives 0x11, i = 3 shifts
        // by 0 and gives 0x44. Half of these addresses are odd.
        EXPECT_EQ(zarnet_mem::read_u8(rdram, guest(kBase + 4 + i)), uint8_t(0x11223344u >> (24 - 8 * i))) << i;
        EXPECT_EQ(mem_bu(guest(kBase + 4), int16_t(i)), uint8_t(0x11223344u >> (24 - 8 * i))) << i;
    }
    zarnet_mem::write_u8(rdram, guest(kBase + 7), 0x55);
    // The byte at +7 is the word's lowest, so only 0x44 became 0x55.
    EXPECT_EQ(mem_w(guest(kBase), 4), 0x11223355);
    zarnet_mem::write_f64(rdram, guest(kBase + 8), 2.5);
    EXPECT_EQ(game_code::guest_f64(rdram, kBase + 8), 2.5);
    // The expected value comes from memory, so this shows that the two reads agree, not which bit
    // pattern 2.5 has.
    EXPECT_EQ(mem_d(guest(kBase), 8), zarnet_mem::load_host<int64_t>(rdram, guest(kBase + 8)));
    ctx.r4 = guest(kBase);
    func_80140BB4(rdram, &ctx);
    // 0x1E is a multiple of 2 but not of 4, so the store passes only if it is checked as a
    // halfword.
    EXPECT_EQ(zarnet_mem::read_s16(rdram, guest(kBase + 0x1E)), -1);
}

} // namespace
