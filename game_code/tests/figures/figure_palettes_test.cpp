// Figure palettes: the palette bank loaded once, bank palettes into the parts'
// palette blocks, channel recolouring, the channel colour search and the
// colour-set colours.
#include <string>
#include <vector>

#include "game_test_kit.hpp"

// Runs the translated palette functions on emulated memory and checks the halfwords they write.
// FigurePalettes supplies the shared state: a pending flag, a fake loader that fills the bank, and
// a mask and shift for two colour channels. ColourAnalysis and PaletteRoutine run that setup
// first, then install their own loader in its place, along with lookup, allocation and release
// fakes. Their logs let a test compare the order of file and heap calls. Test colours encode their
// source, so one expected value shows both the palette and the index it came from.
GAME_DECL(8001B93C);
GAME_DECL(8001BA40);
GAME_DECL(8001BC88);
GAME_DECL(8001BE10);
GAME_DECL(8001BFA0);
GAME_DECL(8001C0D4);
GAME_DECL(8001C160);

namespace {

using namespace game_test;

// The word at kBankPending is nonzero until the bank has been loaded and zero afterwards. kSlotMap
// holds part numbers as bytes ended by a zero, so a zero first byte is an empty map.
constexpr uint32_t kBank = 0x800800F0, kBankPending = 0x80046BC4, kSlotMap = 0x80046B98;
constexpr uint32_t kBlockA = 0x80310000, kBlockB = 0x80310100, kEntry = 0x80310200;

// Address of the word that points at a part's palette block; zero there means no block. Slot 2,
// part 4 lies 2600 + 208 bytes past the base.
uint32_t palette_word(uint32_t slot, uint32_t part) { return 0x800A0764 + 1300 * slot + 52 * part; }

class FigurePalettes : public GameCodeTest {
protected:
    int bank_loads = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(kBankPending, 1);
        // The bank: palette n, colour j = 0x100 * n + j.
        fake(0x80003E88, [this](uint8_t* rdram, zarnet_context* c) {
            ++bank_loads;
            EXPECT_EQ(U32(c->r5), 3664u);
            EXPECT_EQ(U32(c->r6), kBank);
            EXPECT_EQ(U32(c->r4), U32(c->r29) + 16) << "the file record sits at sp+16";
            // Palettes are 32 bytes apart, so the bank fills 1024 bytes. Palette 3, colour 10
            // reads back as 0x30A.
            for (uint32_t n = 0; n < 32; ++n)
                for (uint32_t j = 0; j < 16; ++j)
                    zarnet_mem::write_u16(rdram, zarnet_sext32(kBank + 32 * n + 2 * j), uint16_t(0x100 * n + j));
        });
        // Channel 0: mask 0x00F0, shift 4; channel 1: mask 0x0F00, shift 8.
        w16(0x80046BBC, 0x00F0);
        w16(0x80046BBE, 0x0F00);
        w8(0x80046BC0, 0x24); // only the low five bits count
        w8(0x80046BC1, 8);
    }
    // Writes a 64-byte block: sixteen drawn colours, then sixteen coded values at +32. The padding
    // matters: 0xAAAA marks a drawn colour that nothing has written, and 0x8000 has no bit in
    // either channel mask, so padded entries belong to no channel.
    void block(uint32_t at, const std::vector<uint16_t>& drawn, const std::vector<uint16_t>& coded) {
        for (uint32_t i = 0; i < 16; ++i) {
            w16(at + 2 * i, i < drawn.size() ? drawn[i] : 0xAAAA);
            w16(at + 32 + 2 * i, i < coded.size() ? coded[i] : 0x8000);
        }
    }
    std::vector<uint16_t> halfwords(uint32_t at, uint32_t n) const {
        std::vector<uint16_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = w16(at + 2 * i);
        return out;
    }
};

TEST_F(FigurePalettes, BankLoadsOnceAcrossUsers) {
    w8(kSlotMap, 0);
    w8(0x80310300, 3);
    w8(0x80310301, 0xFF); // signed: the palette before the bank
    // Index -1 lands 32 bytes before the bank, and colour 10 is 20 bytes into that palette. The
    // planted value tells this apart from reading palette 255.
    w16(kBank - 32 + 20, 0x0BAD);
    call(func_8001C0D4, {0x80310300, 0x80310310});
    EXPECT_EQ(bank_loads, 1);
    EXPECT_EQ(w32(kBankPending), 0u);
    EXPECT_EQ(halfwords(0x80310310, 2), (std::vector<uint16_t>{0x30A, 0x0BAD})) << "colour 10 of each palette";
    call(func_8001B93C, {0, 1, 0});
    call(func_8001C160, {0, 0x80310400});
    EXPECT_EQ(bank_loads, 1);
}

TEST_F(FigurePalettes, BankPaletteIntoEveryMappedBlock) {
    w8(kSlotMap, 4);
    w8(kSlotMap + 1, 7);
    // Part 7's null word sits between two real blocks, so stopping there instead of skipping it
    // would leave kBlockB unwritten.
    w8(kSlotMap + 2, 9);
    w8(kSlotMap + 3, 0);
    w32(palette_word(2, 4), kBlockA);
    w32(palette_word(2, 7), 0); // no palette
    w32(palette_word(2, 9), kBlockB);
    block(kBlockA, {}, {});
    block(kBlockB, {}, {});
    // Slot 2, bank palette 5, half 1: colours 0x500 to 0x50F go to +32 of each block.
    call(func_8001B93C, {2, 5, 1});
    std::vector<uint16_t> five(16);
    for (uint32_t j = 0; j < 16; ++j) five[j] = uint16_t(0x500 + j);
    EXPECT_EQ(halfwords(kBlockA + 32, 16), five);
    EXPECT_EQ(halfwords(kBlockB + 32, 16), five);
    EXPECT_EQ(halfwords(kBlockA, 16), std::vector<uint16_t>(16, 0xAAAA)) << "half 0 untouched";
}

TEST_F(FigurePalettes, RecolourThroughBothChannels) {
    w32(palette_word(1, 3), kBlockA);
    // Coded values: 0 and 1 are never coded; 0x0050 is channel 0 shade 5 (colour
    // 15 - 5/2); 0x0A00 channel 1 shade 10; 0x0003 has bits outside both masks.
    const std::vector<uint16_t> coded = {0x0000, 0x0001, 0x0050, 0x0A00, 0x0003, 0x00F0};
    // Each byte picks a bank palette for its channel, and 0 leaves that channel alone. With c0 =
    // 2, 0x0050 is shade 5, 5/2 is 2, and colour 15 - 2 = 13 of palette 2 is 0x020D. With c1 = 6,
    // 0x0A00 is shade 10, giving colour 10 of palette 6, 0x060A.
    const struct {
        uint8_t c0, c1;
        std::vector<uint16_t> drawn;
    } cases[] = {
        {0, 0, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}},
        {2, 0, {0xAAAA, 0xAAAA, 0x020D, 0xAAAA, 0xAAAA, 0x0208}}, // 15 - d: 13, and shade 15 -> d 7 -> 8
        {0, 6, {0xAAAA, 0xAAAA, 0xAAAA, 0x060A, 0xAAAA, 0xAAAA}},
        {40, 0xFF, {0xAAAA, 0xAAAA, 1, 0xAAAA, 0xAAAA, 1}}, // past 31: colour 1; negative: channel skipped
    };
    for (const auto& c : cases) {
        // Recolouring writes the drawn half in place, so each case needs a fresh block.
        block(kBlockA, {}, coded);
        w8(kEntry + 2, c.c0);
        w8(kEntry + 3, c.c1);
        call(func_8001BC88, {1, kEntry, 3, 0x100}); // first colour is a byte: 0
        EXPECT_EQ(halfwords(kBlockA, 6), c.drawn) << int(c.c0) << "/" << int(c.c1);
    }
}

TEST_F(FigurePalettes, ChannelColourSearch) {
    // Drawn colours 0xD000 + i; coded values per case; the first index is a byte (0x100 is 0).
    const struct {
        std::vector<uint16_t> coded;
        uint16_t max0_before;
        // Bit n is set when channel n has a coded entry, even if a larger kept maximum stops its
        // colour from being stored. A channel with no entry has its output cleared to 0, replacing
        // the 0xEEEE put there beforehand.
        uint32_t bits;
        uint16_t out0, out1, max0, max1;
    } cases[] = {
        {{0x0030, 0x0070, 0x0050}, 0, 1, 0xD001, 0, 0x70, 0},         // largest coded value below shade 16
        {{0x0030, 0x0070}, 0x80, 1, 0xEEEE, 0, 0x80, 0},              // a kept larger maximum wins
        {{0x0300}, 0, 2, 0, 0xD000, 0, 0x300},
        {{0x0001, 0x0000}, 0, 0, 0, 0, 0, 0},                         // 0 and 1 are not coded
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> drawn(16);
        for (uint32_t i = 0; i < 16; ++i) drawn[i] = uint16_t(0xD000 + i);
        block(kBlockA, drawn, c.coded);
        w16(0x80310500, 0xEEEE);
        w16(0x80310502, 0xEEEE);
        w16(0x80310510, c.max0_before);
        w16(0x80310512, 0);
        EXPECT_EQ(uint32_t(call(func_8001BE10, {kBlockA, 0x100, 0x80310500, 0x80310510})), c.bits);
        EXPECT_EQ(w16(0x80310500), c.out0);
        EXPECT_EQ(w16(0x80310502), c.out1);
        EXPECT_EQ(w16(0x80310510), c.max0);
        EXPECT_EQ(w16(0x80310512), c.max1);
    }
}

TEST_F(FigurePalettes, HighShadesGiveTheSmallestShadesColour) {
    // Shift 0 for channel 0 makes every coded value's shade its value.
    w8(0x80046BC0, 0);
    std::vector<uint16_t> drawn(16);
    for (uint32_t i = 0; i < 16; ++i) drawn[i] = uint16_t(0xD000 + i);
    // The shades are 64, 32 and 48, all too high to count towards the maximum. The search falls
    // back to the smallest, 0x20 at index 1, which gives 0xD001.
    block(kBlockA, drawn, {0x0040, 0x0020, 0x0030});
    w32(0x80310510, 0);
    EXPECT_EQ(call(func_8001BE10, {kBlockA, 0, 0x80310500, 0x80310510}), 1);
    EXPECT_EQ(w16(0x80310500), 0xD001);
    EXPECT_EQ(w16(0x80310510), 0) << "no maximum below shade 16";
}

TEST_F(FigurePalettes, ColourSetIndexIsUnsigned) {
    w8(0x80310400 + 0x25C, 255);
    const uint8_t numbers[] = {1, 2, 3, 31};
    // A set is four palette numbers of one byte each, so set 255 starts at 4 * 255 = 1020. Taken
    // as signed, 255 would be -1 and read 4 bytes before the table.
    for (uint32_t j = 0; j < 4; ++j) w8(0x80046AD4 + 1020 + j, numbers[j]);
    call(func_8001C160, {0x10003, 0x80310400}); // slot is a halfword: 3
    // Each number yields colour 10 of its palette, so 31 gives 0x1F0A. The slots are 64 bytes
    // apart.
    EXPECT_EQ(halfwords(0x800804F0 + 64 * 3 + 0x34, 4), (std::vector<uint16_t>{0x10A, 0x20A, 0x30A, 0x1F0A}));
}

// Part palette files: file id holds drawn colours 0xD000 + 0x100 * (id / 100) + i
// and one coded value at index 0.
class ColourAnalysis : public FigurePalettes {
protected:
    std::vector<std::string> log;
    // Handed out in order by the fake allocator, with 0 standing for a failed allocation. The
    // index is not bounds-checked, so a test must list an entry for each allocation it causes.
    std::vector<uint32_t> blocks{0x80400000, 0x80401000, 0x80402000};
    uint32_t next_block = 0;
    // Entry 0 is filler when the ids start at 100; the list must reach the largest id that gets
    // loaded.
    std::vector<uint16_t> coded_of; // coded value per file id / 100
    void SetUp() override {
        FigurePalettes::SetUp();
        fake(0x80003DC4, [](uint8_t* rdram, zarnet_context* c) {
            zarnet_mem::write_u32(rdram, c->r4 + 8, 64);
        });
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), 64u);
            c->r2 = zarnet_sext32(blocks[next_block++]);
        });
        fake(0x80003E88, [this](uint8_t* rdram, zarnet_context* c) {
            const uint32_t id = U32(c->r5), to = U32(c->r6);
            log.push_back("load " + std::to_string(id));
            for (uint32_t i = 0; i < 16; ++i) {
                zarnet_mem::write_u16(rdram, zarnet_sext32(to + 2 * i), uint16_t(0xD000 + 0x100 * (id / 100) + i));
                zarnet_mem::write_u16(rdram, zarnet_sext32(to + 32 + 2 * i), i == 0 ? coded_of[id / 100] : 0x8000);
            }
        });
        // Bits 12 to 15 identify the block, so 0x80401000 logs as "free 1".
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { log.push_back("free " + std::to_string(U32(c->r4) >> 12 & 0xF)); });
    }
};

TEST_F(ColourAnalysis, KeepsTheLargestCodedValueOverAllFiles) {
    coded_of = {0, 0x0030, 0x0070, 0x0300};
    const uint8_t map[] = {2, 5, 6, 7, 0};
    for (uint32_t i = 0; i < 5; ++i) w8(0x80310600 + i, map[i]);
    w8(0x80046B2C + 2, 1);
    w8(0x80046B2C + 5, 1);
    w8(0x80046B2C + 6, 1);
    w8(0x80046B2C + 7, 0); // no graphics
    // Ids pair with map entries by position, 4 bytes apart. Part 5 has id 0 and part 7 a zero
    // graphics byte, so neither loads a file. File 300 would otherwise have set bit 1 and the
    // second output.
    const uint16_t ids[] = {100, 0, 200, 300};
    for (uint32_t i = 0; i < 4; ++i) w16(0x80310700 + 4 * i, ids[i]);
    EXPECT_EQ(call(func_8001BFA0, {0, 0x80310700, 0x80310600, 0x80310800}), 1);
    EXPECT_EQ(w16(0x80310800), 0xD200) << "file 200's coded 0x70 beats file 100's 0x30";
    EXPECT_EQ(w16(0x80310802), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"load 100", "free 0", "load 200", "free 1"}));
}

TEST_F(ColourAnalysis, AFailedBlockLeavesThatFileOut) {
    coded_of = {0, 0x0030, 0x0070};
    // File 200 gets the null block, so it is neither loaded nor released, and file 100 still takes
    // the next block.
    blocks = {0, 0x80401000};
    w8(0x80310600, 2);
    w8(0x80310601, 3);
    w8(0x80310602, 0);
    w8(0x80046B2C + 2, 1);
    w8(0x80046B2C + 3, 1);
    w16(0x80310700, 200);
    w16(0x80310704, 100);
    EXPECT_EQ(call(func_8001BFA0, {0, 0x80310700, 0x80310600, 0}), 1) << "no output asked for";
    EXPECT_EQ(log, (std::vector<std::string>{"load 100", "free 1"}));
}

// The palette routine over files 6442 (palette n colour j = 0x4000 + 0x20 * n + j)
// and 6443 (0x3000 + ...), with the fan edition's real buffer tests.
class PaletteRoutine : public FigurePalettes {
protected:
    std::vector<std::string> log;
    std::vector<uint32_t> blocks{0x80400000, 0x80401000};
    uint32_t next_block = 0;
    static constexpr uint32_t kRecord = 0x80310900;
    void SetUp() override {
        FigurePalettes::SetUp();
        fake(0x80003DC4, [this](uint8_t* rdram, zarnet_context* c) {
            log.push_back("lookup " + std::to_string(U32(c->r5)));
            zarnet_mem::write_u32(rdram, c->r4 + 8, 128);
        });
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(blocks[next_block++]); });
        fake(0x80003E88, [this](uint8_t* rdram, zarnet_context* c) {
            const uint32_t file = U32(c->r5), to = U32(c->r6);
            log.push_back("load " + std::to_string(file));
            // The 128 bytes hold four palettes of 16 colours, numbered without gaps: palette 2 of
            // file 6443 starts at 0x3020.
            for (uint32_t i = 0; i < 64; ++i)
                zarnet_mem::write_u16(rdram, zarnet_sext32(to + 2 * i), uint16_t((file == 6442 ? 0x4000 : 0x3000) + i));
        });
        // A null address also logs as "free 0", which matters when reading the heap failure logs.
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { log.push_back("free " + std::to_string(U32(c->r4) >> 12 & 0xF)); });
        w8(kSlotMap, 4);
        w8(kSlotMap + 1, 7);
        w8(kSlotMap + 2, 0);
        w32(palette_word(1, 4), kBlockA);
        w32(palette_word(1, 7), kBlockB);
        block(kBlockA, {}, {});
        block(kBlockB, {}, {});
        w8(kRecord + 0x24F, 2); // drawn palette from 6443
        w8(kRecord + 0x250, 1); // second palette from 6442
        w32(kRecord + 0x248, 0);
    }
    std::vector<uint16_t> run_of(uint16_t first) const {
        std::vector<uint16_t> v(16);
        for (uint32_t i = 0; i < 16; ++i) v[i] = uint16_t(first + i);
        return v;
    }
    // Seeds s0 to s7 with distinct values before running, because the routine must hand them back
    // unchanged along with the stack pointer and return address. Distinct seeds also expose two
    // registers restored in swapped order.
    void run_routine() {
        reset_context();
        arg(0, 1);
        arg(1, kRecord);
        for (int r = 16; r <= 23; ++r) reg(r, 0x1111u * uint32_t(r));
        const uint32_t top = reg(29), ra = reg(31);
        ASSERT_TRUE(run(func_8001BA40));
        for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), 0x1111u * uint32_t(r)) << "s" << r - 16;
        EXPECT_EQ(reg(29), top);
        EXPECT_EQ(reg(31), ra);
    }
};

TEST_F(PaletteRoutine, SecondPaletteFromOneFileDrawnFromTheOther) {
    run_routine();
    for (uint32_t at : {kBlockA, kBlockB}) {
        EXPECT_EQ(halfwords(at, 16), run_of(0x3000 + 2 * 16));
        EXPECT_EQ(halfwords(at + 32, 16), run_of(0x4000 + 1 * 16));
    }
    // The first block is released before the second file is looked up, so only one is held at a
    // time.
    EXPECT_EQ(log, (std::vector<std::string>{"lookup 6442", "load 6442", "free 0", "lookup 6443", "load 6443", "free 1"}));
}

TEST_F(PaletteRoutine, PlainColourFlagAndEmptyMap) {
    // Flag 0x800 fills the drawn half with colour 1 and skips the second palette, yet both files
    // are still fetched.
    w32(kRecord + 0x248, 0x800);
    run_routine();
    EXPECT_EQ(halfwords(kBlockA, 16), std::vector<uint16_t>(16, 1));
    EXPECT_EQ(halfwords(kBlockA + 32, 16), std::vector<uint16_t>(16, 0x8000)) << "second palette left as it was";
    const std::vector<std::string> both = {"lookup 6442", "load 6442", "free 0", "lookup 6443", "load 6443", "free 1"};
    EXPECT_EQ(log, both);

    log.clear();
    // Both blocks were used by the first run; without this reset the allocator would index past
    // the list.
    next_block = 0;
    w8(kSlotMap, 0);
    block(kBlockA, {}, {});
    run_routine();
    // The flag is still set, so untouched colours show that the plain fill also follows the map.
    EXPECT_EQ(halfwords(kBlockA, 16), std::vector<uint16_t>(16, 0xAAAA));
    EXPECT_EQ(log, both) << "both files still loaded and released";
}

TEST_F(PaletteRoutine, HeapFailures) {
    blocks = {0};
    run_routine();
    // Release is called even with the null block, unlike in the colour analysis.
    EXPECT_EQ(log, (std::vector<std::string>{"lookup 6442", "free 0"})) << "no passes and no second file";
    EXPECT_EQ(halfwords(kBlockA + 32, 16), std::vector<uint16_t>(16, 0x8000));

    log.clear();
    next_block = 0;
    // Only the second allocation fails, so the coded half is written and the final "free 0" is the
    // null block's.
    blocks = {0x80400000, 0};
    run_routine();
    EXPECT_EQ(log, (std::vector<std::string>{"lookup 6442", "load 6442", "free 0", "lookup 6443", "free 0"}));
    EXPECT_EQ(halfwords(kBlockA + 32, 16), run_of(0x4000 + 16)) << "the first pass ran";
    EXPECT_EQ(halfwords(kBlockA, 16), std::vector<uint16_t>(16, 0xAAAA)) << "the second did not";
}

} // namespace
