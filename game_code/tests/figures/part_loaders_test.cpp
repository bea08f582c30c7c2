// The part graphics loaders (slot map and id entries -> image loads and
// recolours), the descriptor clear and the head image routine's epilogue.
#include <cstdio>
#include <string>
#include <vector>

#include "game_test_kit.hpp"

// Checks which image and recolour routines the part loaders call, and with what arguments, for a
// list of parts and a matching run of id entries. The set-up replaces the four routines they call
// with ones that append a line of text to a log, and tests compare the whole log, so both order
// and arguments count. Parts, kinds and entries are written to guest memory by small helpers
// before each call. The last tests cover saved registers, a descriptor clear and a routine's
// closing register restore.
GAME_DECL(8001A8A4);
GAME_DECL(8001AA0C);
GAME_DECL(8001B920);
GAME_DECL(8001C210);

namespace {

using namespace game_test;

constexpr uint32_t kGroups = 0x800A0740, kKinds = 0x80046B2C;
constexpr uint32_t kRun = 0x80300000, kMap = 0x80300100, kPalettes = 0x80301000;

// Entries are 52 bytes and a slot spans 1300, room for 25 parts: slot 2, part 3 is at 2600 + 156
// bytes from kGroups.
uint32_t part_entry(uint32_t slot, uint32_t part) { return kGroups + 1300 * slot + 52 * part; }

class PartLoaders : public GameCodeTest {
protected:
    std::vector<std::string> log;

    void SetUp() override {
        GameCodeTest::SetUp();
        // Arguments a0 to a(n-1), then the three stack words when asked.
        auto record = [this](const char* name, int n, bool stack) {
            // The returned function keeps its own copy of the name, count and flag, so it stays
            // valid after set-up has returned.
            return [this, name, n, stack](uint8_t* rdram, zarnet_context* c) {
                std::string line = name;
                char word[24];
                // Treats the registers from r4 on as an array, which requires them to lie next to
                // each other in the context.
                const gpr* a = &c->r4;
                for (int i = 0; i < n; ++i) {
                    std::snprintf(word, sizeof word, " %X", U32(a[i]));
                    line += word;
                }
                if (stack) {
                    // By the MIPS calling convention the first 16 bytes of the frame are kept for
                    // a0 to a3, so the fifth argument starts at 0x10.
                    std::snprintf(word, sizeof word, " [%X", zarnet_mem::read_u32(rdram, c->r29 + 0x10));
                    line += word;
                    std::snprintf(word, sizeof word, " %X", zarnet_mem::read_u32(rdram, c->r29 + 0x14));
                    line += word;
                    std::snprintf(word, sizeof word, " %X]", zarnet_mem::read_u32(rdram, c->r29 + 0x18));
                    line += word;
                }
                log.push_back(line);
            };
        };
        fake(0x8000C96C, record("select", 4, true));
        fake(0x8000C4F0, record("load", 2, false));
        fake(0x8000CE14, record("channel", 4, true));
        fake(0x8001BC88, record("recolour", 4, false));
    }
    // The list ends at a zero byte, so part 0 cannot appear in it.
    void map(const std::vector<uint8_t>& parts) {
        for (size_t i = 0; i < parts.size(); ++i) w8(kMap + uint32_t(i), parts[i]);
        w8(kMap + uint32_t(parts.size()), 0);
    }
    // Entry i belongs to the i-th part of the map, not to part number i. An entry is a halfword id
    // followed by two channel bytes.
    void entry(uint32_t i, uint16_t id, uint8_t channel0, uint8_t channel1 = 0) {
        w16(kRun + 4 * i, id);
        w8(kRun + 4 * i + 2, channel0);
        w8(kRun + 4 * i + 3, channel1);
    }
    std::string text() const {
        std::string out;
        for (const auto& l : log) out += l + "\n";
        return out;
    }
};

TEST_F(PartLoaders, RecolouringLoaderSkipsNoIdAndNoGraphicsButKeepsEntriesInStep) {
    w8(kKinds + 3, 1);
    w8(kKinds + 5, 8);
    w8(kKinds + 6, 0); // no graphics
    w8(kKinds + 7, 2);
    map({3, 6, 7, 5});
    entry(0, 0x100, 1); // part 3
    entry(1, 0x200, 1); // part 6: kind 0, skipped
    entry(2, 0, 1);     // part 7: no id, skipped
    entry(3, 0x7FFF, 2); // part 5: id + 1 wraps as a halfword
    // Only the low parts of the arguments count: slot 0x10002 becomes 2, 0x1A5 becomes A5, and the
    // stack byte 0x81 is passed on sign-extended as FFFFFF81.
    call(func_8001A8A4, {0x10002, kRun, kMap, 0x1A5}, {0x12345681}); // slot is a halfword, offset and b bytes
    char expected[512];
    // Part 3 uses entry 0 and part 5 entry 3, hence kRun + 12: skipped parts still use up their
    // entries. The image number is id + 1, so 0x7FFF turns into FFFF8000. The offset A5 reaches
    // part 5, of kind 8, while part 3, of kind 1, is recoloured with 0.
    std::snprintf(expected, sizeof expected,
                  "load %X 101\n"
                  "recolour 2 %X 3 0\n"
                  "select %X FFFF8000 7FFF A5 [20 0 FFFFFF81]\n"
                  "recolour 2 %X 5 A5\n",
                  part_entry(2, 3), kRun, part_entry(2, 5), kRun + 12);
    EXPECT_EQ(text(), expected);
}

TEST_F(PartLoaders, EmptyMapTouchesNothing) {
    map({});
    // A usable id is in place, so an empty log shows that the map's end stops the loaders before
    // any entry is acted on.
    entry(0, 0x100, 0);
    call(func_8001A8A4, {0, kRun, kMap, 0});
    call(func_8001AA0C, {0, kRun, kMap, 0});
    EXPECT_EQ(text(), "");
}

TEST_F(PartLoaders, KindLoaderPicksOnlyTheWantedKindIncludingKindZero) {
    w8(kKinds + 1, 0);
    w8(kKinds + 2, 1);
    w8(kKinds + 4, 0);
    map({1, 2, 4});
    entry(0, 0x10, 15);
    entry(1, 0x20, 3);
    entry(2, 0x30, 16);
    const uint32_t block1 = 0x80302000, block4 = 0x80302100;
    w32(part_entry(1, 1) + 36, block1);
    // The halfword at +0xE of the block decides the last logged word: 5 gives 1 for part 1, and 0
    // gives 0 for part 4.
    w16(block1 + 0xE, 5);
    w32(part_entry(1, 4) + 36, block4);
    w16(block4 + 0xE, 0);
    call(func_8001AA0C, {1, kRun, kMap, 0x100}); // wanted kind is a byte: 0
    char expected[256];
    // 15 shifted up by four bits is F0, while 16 would be 0x100 and is cut to 0. Part 4 still
    // takes entry 2, although part 2 between them is of another kind.
    std::snprintf(expected, sizeof expected,
                  "channel %X 11 10 B [4 F0 1]\n"
                  "channel %X 31 30 B [4 0 0]\n",
                  part_entry(1, 1), part_entry(1, 4));
    EXPECT_EQ(text(), expected) << "channel-0 number keeps four bits in the high nibble";
}

TEST_F(PartLoaders, KindLoaderMakesTheChosenLargePaletteActive) {
    w8(kKinds + 9, 8);
    map({9});
    const uint32_t at = part_entry(0, 9);
    w32(at + 36, kPalettes);
    // Four palettes of 32 bytes start at 0xC0. The bytes count upwards, so palette 2 begins with
    // 64 and cannot be mistaken for palette 0.
    for (uint32_t i = 0; i < 32 * 4; ++i) w8(kPalettes + 0xC0 + i, uint8_t(i));
    for (uint8_t channel0 : {uint8_t(2), uint8_t(0)}) {
        log.clear();
        entry(0, 0x40, channel0);
        // The chosen palette is saved before the call, because the loader copies it over palette
        // 0. On the second pass palette 0 already holds palette 2's bytes, and choosing 0 must
        // leave them as they are.
        const auto before = [&] {
            std::vector<uint8_t> v(32);
            for (uint32_t i = 0; i < 32; ++i) v[i] = w8(kPalettes + 0xC0 + 32 * channel0 + i);
            return v;
        }();
        call(func_8001AA0C, {0, kRun, kMap, 8});
        char expected[128];
        std::snprintf(expected, sizeof expected, "select %X 41 40 60 [20 0 0]\n", at);
        EXPECT_EQ(text(), expected);
        for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(w8(kPalettes + 0xC0 + i), before[i]) << "channel0 " << int(channel0);
    }
}

TEST_F(PartLoaders, LoadersRestoreSavedRegistersAndStack) {
    w8(kKinds + 3, 1);
    map({3});
    entry(0, 0x100, 0);
    // Gives the kind loader a block to read through the entry's pointer at +36.
    w32(part_entry(0, 3) + 36, kPalettes);
    for (TranslatedFunc* f : {func_8001A8A4, func_8001AA0C}) {
        reset_context();
        arg(1, kRun);
        arg(2, kMap);
        arg(3, 1);
        // r16 to r23 are the registers a MIPS routine must hand back unchanged. Distinct values
        // reveal a swap between two of them as well as a loss.
        for (int r = 16; r <= 23; ++r) reg(r, 0x1111u * uint32_t(r));
        const uint32_t sp = reg(29), ra = reg(31);
        ASSERT_TRUE(run(f));
        for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), 0x1111u * uint32_t(r)) << "s" << r - 16;
        EXPECT_EQ(reg(29), sp);
        EXPECT_EQ(reg(31), ra);
    }
}

TEST_F(PartLoaders, DescriptorClearZeroesSixtyTwoBytes) {
    // An odd address, so the clear must also work off a word boundary. The bytes on both sides are
    // guards that catch a clear that starts early or runs on.
    constexpr uint32_t kDescriptor = 0x80303001;
    for (uint32_t i = 0; i < 64; ++i) w8(kDescriptor - 1 + i, 0x77);
    call(func_8001C210, {0x1234, 0x5678, kDescriptor});
    EXPECT_EQ(w8(kDescriptor - 1), 0x77);
    for (uint32_t i = 0; i < 62; ++i) EXPECT_EQ(w8(kDescriptor + i), 0) << i;
    EXPECT_EQ(w8(kDescriptor + 62), 0x77);
}

TEST_F(PartLoaders, HeadImageEpilogueRestoresFromTheFrame) {
    reset_context();
    const uint32_t top = reg(29);
    // Builds by hand the 72-byte frame that the routine's earlier part would have left, so that
    // only its ending runs. It must add those 72 bytes back to the stack pointer.
    push_frame(72);
    frame_word(0x28, 0x80000010); // s0, sign-extended
    frame_word(0x2C, 0x11);
    frame_word(0x30, 0x12);
    frame_word(0x34, 0x13);
    frame_word(0x38, 0x14);
    reg(21, 0x15);
    ASSERT_TRUE(run(func_8001B920));
    // Compared at full register width, because a 32-bit load fills the upper half with the sign.
    EXPECT_EQ(ctx.r16, gpr(int64_t(int32_t(0x80000010))));
    EXPECT_EQ(reg(17), 0x11u);
    EXPECT_EQ(reg(18), 0x12u);
    EXPECT_EQ(reg(19), 0x13u);
    EXPECT_EQ(reg(20), 0x14u);
    EXPECT_EQ(reg(21), 0x15u) << "s5 is the jumping code's to reload";
    EXPECT_EQ(reg(29), top);
}

} // namespace
