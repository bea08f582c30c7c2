// Figure graphics loading over recorders of the loaders: the full and the
// partial load, the graphics driver's order with its flag branches, the head
// images leaving through the fan edition and coming back through the
// epilogue; and the part image marks on small images of each layout.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

// Runs the figure graphics routines with the loaders they call replaced by recorders, then
// compares the recorded lines, in order, with the expected ones. FigureGraphics gives 25 part
// entries their own palette and image memory and turns calls into text; GraphicsDriver and
// HeadImages build on it for the driver and for the head pastes. PartMarks instead lets the
// marking routine write into a small image and checks the resulting bytes. State sits in emulated
// memory, so a test that calls a routine more than once clears the log or rewrites the fields it
// depends on between calls.
GAME_DECL(8001B920);
GAME_DECL(80014284);
GAME_DECL(80014594);
GAME_DECL(80014658);
GAME_DECL(800140FC);
GAME_DECL(80014E4C);
GAME_DECL(80017C68);
GAME_DECL(8001AB84);
GAME_DECL(8001B5B4);

namespace {

using namespace game_test;
namespace slots = game_code::slots;

constexpr uint32_t kSlot = 1;
constexpr uint32_t kPalettes = 0x80300000; // 0x400 per part
constexpr uint32_t kImages = 0x80320000;   // 0x100 per part
constexpr uint32_t kFlags = 0x248;

class FigureGraphics : public GameCodeTest {
protected:
    std::vector<std::string> log;
    const uint32_t R = slots::kFigureRecord.at(kSlot);
    const uint32_t G = slots::kGraphicsGroup.at(kSlot);

    void SetUp() override {
        GameCodeTest::SetUp();
        // Parts get separate buffers, so a write to the wrong part shows up as a changed byte
        // elsewhere. Part 3, for example, has its palette at 0x80300C00 and its image at
        // 0x80320300.
        for (uint32_t k = 0; k < 25; ++k) {
            w32(slots::part_entry(kSlot, k) + slots::kEntryPalette, kPalettes + 0x400 * k);
            w32(slots::part_entry(kSlot, k) + slots::kEntryImage, kImages + 0x100 * k);
        }
        record("part", 0x80014168, 1);
        record("texture", 0x8000C4F0);
        record("pair", 0x8000F7C0);
        record("paste", 0x8000C96C, 3);
        record("lay", 0x8000CE14, 3);
        record("kind", 0x8001AA0C);
        record("list", 0x8001A8A4, 1);
        record("recolour", 0x8001BC88);
        record("mirror", 0x8000D158);
        record("driver", 0x8001AB84);
        record("pictures", 0x80018590);
        record("heads", 0x8001B5B4);
        record("grey", 0x8000C294);
        record("colour_set", 0x8001C160);
        record("bank_colours", 0x8001C0D4);
        record("bank_palette", 0x8001B93C);
        record("palette_files", 0x8001BA40);
        // The reported size is wider than 16 bits on purpose: the partial load test expects only
        // its low half, 0x2345, to be stored.
        fake(0x80003DC4, [this](uint8_t* r, zarnet_context* c) {
            log.push_back("lookup " + std::to_string(U32(c->r5)));
            zarnet_mem::write_u32(r, c->r4 + 8, 0x12345);
        });
        // The result is 0x30 plus the log length, so it is never zero and differs from one
        // analysis to the next. A result byte of at least 0x30 therefore proves that an analysis
        // was stored there.
        fake(0x8001BFA0, [this](uint8_t*, zarnet_context* c) {
            log.push_back("analyse " + hex(U32(c->r5) - R) + " " + hex(U32(c->r6)) + " " + hex(U32(c->r7)));
            c->r2 = guest(0x30 + uint32_t(log.size()));
        });
    }
    // A recorder of a0-a3 and `stack` words from sp+16.
    void record(const char* name, uint32_t at, uint32_t stack = 0) {
        // Arguments after the fourth are passed on the stack from sp+16, so they have to be read
        // while the call is in progress. The count must match the callee, or the line holds
        // unrelated stack words.
        fake(at, [this, name, stack](uint8_t* r, zarnet_context* c) {
            std::string line = std::string(name) + " " + where(U32(c->r4)) + " " + where(U32(c->r5)) + " " +
                               where(U32(c->r6)) + " " + where(U32(c->r7));
            for (uint32_t i = 0; i < stack; ++i) line += " " + hex(zarnet_mem::read_u32(r, c->r29 + 16 + 4 * i));
            log.push_back(line);
        });
    }
    // Record and group addresses by their offset.
    std::string where(uint32_t v) const {
        // The group spans 25 entries of 52 bytes, 1300 in all, so part k prints as G+52*k in hex:
        // part 4 is G+D0 and part 20 is G+410.
        if (v >= R && v < R + 0x270) return "R+" + hex(v - R);
        if (v >= G && v < G + 1300) return "G+" + hex(v - G);
        return hex(v);
    }
    static std::string hex(uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%X", v);
        return t;
    }
    // The space after the name keeps a recorder from also matching another whose name merely
    // begins the same way.
    std::vector<std::string> starting(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& l : log) {
            if (l.rfind(name + " ", 0) == 0) out.push_back(l);
        }
        return out;
    }
    // Writes a pair of neighbouring halfwords at a record offset. Part k has its pair at 8*k+2, so
    // 0x22 belongs to part 4 and 0xA2 to part 20.
    void ids(uint32_t at, uint16_t a, uint16_t b) {
        w16(R + at, a);
        w16(R + at + 2, b);
    }
};

TEST_F(FigureGraphics, FullLoadSkipsMarkedPartsAndTreatsPalettes) {
    for (uint32_t k = 1; k < 25; ++k) ids(8 * k + 2, uint16_t(1000 + k), uint16_t(2000 + k));
    // Bit 0x80 in the byte for part 6 makes the load pass over it, although its ids are set.
    w8(0x8003FF0C + 6, 0x80);
    w16(R + 0xB2 + 8, 0); // part 23 has no file
    w8(R + 0x24F, 2);
    // Variant 2 starts 2*32 = 64 bytes into a palette. Parts 1 and 3 get the same bytes there, so
    // the difference afterwards comes from how the part is treated and not from its data.
    for (uint32_t i = 0; i < 32; ++i) {
        w8(kPalettes + 0x400 * 3 + 64 + i, uint8_t(0xA0 + i));
        w8(kPalettes + 0x400 * 1 + 64 + i, uint8_t(0xA0 + i));
    }
    // The low half of 0x10000 is zero, and that selects the full load; the upper half must have no
    // effect.
    call(func_80014E4C, {kSlot, 0x10000});
    std::vector<std::string> expected;
    auto part = [&](uint32_t k, uint32_t at) {
        expected.push_back("part G+" + hex(at) + " " + hex(1000 + k) + " " + hex(2000 + k) + " 1 " + hex(k));
    };
    for (uint32_t k = 1; k <= 19; ++k) {
        if (k != 6) part(k, 52 * k);
    }
    // Parts 20 and 21 also have ids but are not expected here; part 23 drops out because its first
    // id was zeroed.
    part(22, 1144);
    part(24, 1144 + 104);
    expected.push_back("driver 1 R+0 0 0");
    expected.push_back("pictures 1 0 0 0");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(w8(kPalettes + 0x400 * 3), 0xA0) << "variant 2 over palette 0";
    EXPECT_EQ(w8(kPalettes + 0x400 * 3 + 31), 0xBF);
    EXPECT_EQ(w8(kPalettes + 0x400 * 1), 0) << "part 1 keeps its palette";

    // Flag 0x800: sixteen colours of value 1 in every loaded part.
    w32(R + kFlags, 0x800);
    log.clear();
    // The same load is entered directly, with the record as first argument and a zero third
    // argument for the full load.
    call(func_80017C68, {R, kSlot, 0});
    for (uint32_t k : {1u, 3u, 19u}) {
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w16(kPalettes + 0x400 * k + 2 * i), 1) << k;
    }
    EXPECT_EQ(w16(kPalettes + 0x400 * 6), 0) << "a skipped part keeps its palette";
}

TEST_F(FigureGraphics, PartialLoadTakesTheHeadPartsAndTheExtraFile) {
    ids(0x22, 41, 42);
    ids(0x2A, 51, 52);
    ids(0xA2, 201, 202);
    ids(0xAA, 211, 0);
    ids(0x244, 7001, 7002);
    // Slot and mode both carry extra upper bits, so this passes only if each is cut to 16 bits:
    // slot 1 and mode 1.
    call(func_80017C68, {R, 0x10000 | kSlot, 0x20001});
    const std::vector<std::string> expected = {
        "part G+D0 29 2A 1 4",
        "texture G+104 33 34 0",
        "pair 80079F10 1B59 1B5A 0",
        "lookup 7002",
        "texture G+410 C9 CA 0",
        "heads 1 R+0 0 0",
    };
    // The assertion stops the test on a length mismatch, because the loop below indexes both
    // vectors. The ids set for part 21 appear in no expected line, so loading that part would fail
    // here.
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].substr(0, expected[i].size()), expected[i]) << log[i];
    EXPECT_EQ(w8(slots::kHeadImageHeld.at(kSlot)), 1);
    EXPECT_EQ(w16(0x80079F28 + 2 * kSlot), 0x2345);

    // With both ids zero there is no pair load, and the held byte must go from the 1 left by the
    // first load back to 0. Otherwise a stale head image would still count as held.
    ids(0x244, 0, 0);
    log.clear();
    call(func_80017C68, {R, kSlot, 1});
    EXPECT_EQ(starting("pair").size(), 0u);
    EXPECT_EQ(w8(slots::kHeadImageHeld.at(kSlot)), 0) << "no extra file";
}

class GraphicsDriver : public FigureGraphics {
protected:
    // The order of the loads, with the kinds and lists named by run and map.
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        for (const auto& l : log) {
            if (l.rfind("kind", 0) == 0 || l.rfind("list", 0) == 0 || l.rfind("lay", 0) == 0 ||
                l.rfind("mirror", 0) == 0 || l.rfind("recolour", 0) == 0)
                out.push_back(l);
        }
        return out;
    }
};

TEST_F(GraphicsDriver, FlagBranchesOrderTheLoads) {
    struct Case {
        uint32_t flags;
        bool early_five, mirror;
        const char* fifth; // of the R+0x214 list
    };
    // Flag 0x10 moves the group of five lists ahead of the temporary run. Flags 0x48 add the two
    // mirror calls and change the last argument of the R+0x214 list from 0 to 2B.
    for (const Case& c : {Case{0, false, false, "0"}, Case{0x10, true, false, "0"}, Case{0x48, false, true, "2B"}}) {
        log.clear();
        w32(R + kFlags, c.flags);
        call(func_8001AB84, {kSlot, R});
        const auto l = loads();
        std::vector<std::string> want = {"kind 1 R+194 80046B5C 8"};
        const std::vector<std::string> five = {
            "list 1 R+1D8 80046B80 C0 0", "list 1 R+1D8 80046B84 C0 0", "list 1 R+1F4 80046B78 80 0",
            "list 1 R+1FC 80046B7C 80 0", "list 1 R+1DC 80046B70 A0 0"};
        if (c.early_five) want.insert(want.end(), five.begin(), five.end());
        // The temporary run lives in the driver's 144-byte stack frame at +0x20. The stack pointer
        // is back at its old value after the call, so the address is worked out from there. Both
        // temporary lists use this same buffer.
        want.push_back("list 1 " + hex(U32(ctx.r29) - 144 + 0x20) + " 80046B5C 40 0");
        want.push_back("kind 1 R+194 80046B5C 4");
        if (!c.early_five) want.insert(want.end(), five.begin(), five.end());
        want.push_back(std::string("list 1 R+214 80046B90 C0 ") + c.fifth);
        want.push_back("list 1 R+204 80046B88 A0 0");
        want.push_back("list 1 R+20C 80046B8C A0 0");
        if (c.mirror) {
            // G+16C is part 7 (7*52 = 364) and G+2D8 is part 14 (14*52 = 728).
            want.push_back("mirror G+16C 0 0 0");
            want.push_back("mirror G+2D8 0 0 0");
        }
        want.push_back("list 1 " + hex(U32(ctx.r29) - 144 + 0x20) + " 80046B5C E0 0");
        ASSERT_EQ(l.size(), want.size()) << c.flags;
        for (size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l[i].substr(0, want[i].size()), want[i]) << c.flags << " " << i;
        EXPECT_EQ(w8(0x800804F0 + 64 * kSlot + 0xA), 0);
        EXPECT_EQ(starting("colour_set").size(), 0u);
    }
}

TEST_F(GraphicsDriver, TemporaryRunExtraImagesAndColourAnalysis) {
    // Temporary run: 0xC8 where it has an id, else 0x10C; 0x150 wins in 0-2.
    ids(0xC8 + 4 * 0, 0, 0x0102);
    ids(0x10C + 4 * 0, 0x0A0A, 0x0303);
    ids(0xC8 + 4 * 1, 0x0B0B, 0);
    ids(0x150 + 4 * 2, 0x0C0C, 0x0405);
    ids(0x198, 0x77, 0x88);
    w16(R + 0x19C, 0x99);
    // Colour 11 sits at byte 22 of a palette. It is set for part 3 but left zero for part 2, so
    // R+0x19C is cleared while R+0x198 keeps 0x77.
    w16(kPalettes + 0x400 * 3 + 22, 1); // colour 11 of part 3 set: R+0x19C cleared
    // Part 3's image is 63 wide, flag 0x800: both extra images with file 5961.
    w8(kImages + 0x100 * 3, 63);
    w8(R + 0x24F, 0x13);
    w32(R + kFlags, 0x800 | 0x1000 | 1);
    w8(R + 0x255, 3);
    // The recolour slots.
    w8(0x80046BA0, 9);
    w8(0x80046BA1, 10);
    w8(0x80046BA2, 11);
    w16(R + 8 * 10 + 2, 5);
    w8(R + 0x266, 0x21);
    w8(R + 0x267, 0x22);
    // The second run: part slots of kind 8 take 0x150.
    for (uint32_t i = 0; i < 17; ++i) w8(0x80046B5C + i, uint8_t(i + 1));
    w8(0x80046B2C + 4, 8);
    ids(0x150 + 4 * 3, 0x0D0D, 0x0606);

    uint32_t run = 0;
    // Replaces the list recorder because the run must be inspected during the call: the second run
    // overwrites the buffer and the frame is gone on return. The third argument's map and a fourth
    // argument of 64 identify the first run, 224 the second.
    fake(0x8001A8A4, [this, &run](uint8_t*, zarnet_context* c) {
        if (U32(c->r7) == 64 && U32(c->r6) == 0x80046B5C) {
            run = U32(c->r5);
            EXPECT_EQ(w32(run + 0), 0x0A0A0303u);
            EXPECT_EQ(w32(run + 4), 0x0B0B0000u);
            EXPECT_EQ(w32(run + 8), 0x0C0C0405u);
        }
        if (U32(c->r7) == 224) {
            EXPECT_EQ(w16(U32(c->r5) + 0), 0);
            EXPECT_EQ(w16(U32(c->r5) + 8), 0);
            EXPECT_EQ(w32(U32(c->r5) + 12), 0x0D0D0606u) << "part slot 4 is of kind 8";
        }
    });
    call(func_8001AB84, {kSlot, R});
    // Shows that the first-run branch was reached; without it, its expectations could be skipped
    // unnoticed.
    EXPECT_NE(run, 0u);
    EXPECT_EQ(w16(R + 0x19C), 0);
    EXPECT_EQ(w16(R + 0x198), 0x77) << "colour 11 of part 2 is 0";
    const auto lays = starting("lay");
    ASSERT_EQ(lays.size(), 2u);
    // Both images are laid, part 3 (G+9C) before part 2 (G+68). 0x1749 is file 5961, used as the
    // second file for both.
    EXPECT_EQ(lays[0], "lay G+9C E52 1749 7 4 0 0");
    EXPECT_EQ(lays[1], "lay G+68 E54 1749 7 4 0 0");
    const auto recolours = starting("recolour");
    ASSERT_EQ(recolours.size(), 1u);
    EXPECT_EQ(recolours[0], "recolour 1 " + hex(U32(ctx.r29) - 144 + 0x68) + " A 0");

    // Analyses in order, each result in its byte; the set flag overwrites.
    const auto analyses = starting("analyse");
    const uint32_t B = 0x800804F0 + 64 * kSlot;
    // Each row gives the record offset of the run, its map and the offset of the output in the
    // slot's 64-byte colour block. The row order is the expected call order.
    const uint32_t runs[][3] = {{0xC8, 0x80046B5C, 0xC},  {0x10C, 0x80046B5C, 0x10}, {0x150, 0x80046B5C, 0x3C},
                                {0x1DC, 0x80046B70, 0x14}, {0x1F4, 0x80046B78, 0x18},  {0x1FC, 0x80046B7C, 0x1C},
                                {0x1D8, 0x80046B84, 0x24}, {0x204, 0x80046B88, 0x28},  {0x20C, 0x80046B8C, 0x2C},
                                {0x214, 0x80046B90, 0x30}};
    ASSERT_EQ(analyses.size(), std::size(runs));
    for (size_t i = 0; i < std::size(runs); ++i) {
        EXPECT_EQ(analyses[i], "analyse " + hex(runs[i][0]) + " " + hex(runs[i][1]) + " " + hex(B + runs[i][2])) << i;
    }
    for (uint32_t b : {0u, 1u, 0xBu, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) EXPECT_GE(w8(B + b), 0x30u) << b;
    // Byte 5 belongs to no analysis in this run and must stay zero.
    EXPECT_EQ(w8(B + 5), 0);
    const auto banks = starting("bank_colours");
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0], "bank_colours 80043E46 " + hex(B + 0xC) + " 0 0");
    // This byte is 15 with flag bit 0 set; the flag branch test, where the bit is clear, expects
    // 0.
    EXPECT_EQ(w8(B + 0xA), 15);
    EXPECT_EQ(starting("colour_set"), std::vector<std::string>{"colour_set 1 R+0 0 0"});
}

TEST_F(GraphicsDriver, ExtraImagesOfNarrowPartsUseTheRecordsFiles) {
    // Fills temporary entry 2, which is what switches the extra images on. The image width bytes
    // are left unset, so the parts are not 63 wide and take the narrow path.
    ids(0x150 + 8, 0x0C0C, 0);
    ids(0x1A, 301, 302);
    ids(0x12, 401, 402);
    w8(R + 0x24F, 0x13);
    w16(kPalettes + 0x400 * 2 + 8, 9); // colour 4 of part 2 set: no image for part 2
    for (uint32_t flags : {0u, 0x80000u}) {
        log.clear();
        w32(R + kFlags, flags);
        call(func_8001AB84, {kSlot, R});
        // The first file is part 3's own 301 (12D) either way. Flag 0x80000 swaps its second file
        // 302 (12E) for 1749 and turns the 30 argument into 0.
        const std::string second = flags != 0 ? "1749 5 A 0 0" : "12E 5 A 30 0";
        EXPECT_EQ(starting("lay"), std::vector<std::string>{"lay G+9C 12D " + second}) << flags;
    }
    // Without the second temporary entry nothing is laid.
    ids(0x150 + 8, 0, 0);
    log.clear();
    call(func_8001AB84, {kSlot, R});
    EXPECT_EQ(starting("lay").size(), 0u);
}

// ---- head images --------------------------------------------------------------

class HeadImages : public FigureGraphics {
protected:
    bool left = false;
    void SetUp() override {
        FigureGraphics::SetUp();
        // The fan edition's step: ra and s5 back from the frame, then the
        // epilogue, which returns to the caller.
        fake(0x80030D44, [this](uint8_t* r, zarnet_context* c) {
            left = true;
            EXPECT_EQ(U32(c->r18), R);
            EXPECT_EQ(U32(c->r20), G);
            c->r31 = guest(zarnet_mem::read_u32(r, c->r29 + 0x40));
            c->r21 = guest(zarnet_mem::read_u32(r, c->r29 + 0x3C));
            func_8001B920(r, c);
        });
    }
    // Gives s0 to s5 and ra distinct values, so a register that is not restored, or is restored
    // from the wrong frame word, is caught. Callers reset `left` before a repeated run, or the
    // check would pass on the earlier one.
    void run_heads() {
        reset_context();
        for (int n = 16; n <= 21; ++n) reg(n, 0x80110000 + uint32_t(n));
        reg(31, 0x80123450);
        arg(0, kSlot);
        arg(1, R);
        ASSERT_TRUE(run(func_8001B5B4));
        EXPECT_TRUE(left);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(31), 0x80123450u);
        for (int n = 16; n <= 21; ++n) EXPECT_EQ(reg(n), 0x80110000 + uint32_t(n)) << "s" << n - 16;
    }
};

TEST_F(HeadImages, LayersGoBeforeOrAfterTheBaseByTheirFlagBytes) {
    ids(0x224, 1, 2);
    ids(0x238, 3, 4);
    ids(0x23C, 5, 6);
    ids(0x228, 7, 8);
    ids(0x230, 9, 10);
    ids(0x22C, 11, 12);
    // These bytes are signed offsets: 0xFF arrives as FFFFFFFF in the paste of b, and 0xFE as -2
    // makes the fifth paste's 1E out of 0x20.
    w8(R + 0x24C, 0xFE);
    w8(R + 0x24D, 3);
    w8(R + 0x24E, 0xFF);
    struct Case {
        uint16_t a, b;
        uint8_t a_flag, b_flag;
        std::vector<std::string> order;
    };
    // Flag byte 0 puts a layer before the base and 2 puts it after; within either group a precedes
    // b. Ids index the flag table from 6378, so 6382 reads byte 4 and 6384 byte 6.
    const Case cases[] = {
        {6378 + 4, 6378 + 6, 0, 0, {"a", "b", "base"}},
        {6378 + 4, 6378 + 6, 2, 0, {"b", "base", "a"}},
        {6378 + 4, 6378 + 6, 0, 2, {"a", "base", "b"}},
        {1947, 6378 + 6, 2, 2, {"base", "a", "b"}}, // id 1947 reads byte 25
    };
    for (const Case& c : cases) {
        // Clears the whole table first so that a flag from the previous case cannot move a layer.
        for (uint32_t i = 0; i < 32; ++i) w8(0x80046118 + i, 0);
        w8(0x80046118 + (c.a == 1947 ? 25 : c.a - 6378u), c.a_flag);
        w8(0x80046118 + (c.b - 6378u), c.b_flag);
        ids(0x234, c.a, 100);
        ids(0x240, c.b, 200);
        log.clear();
        left = false;
        run_heads();
        const auto pastes = starting("paste");
        ASSERT_EQ(pastes.size(), 8u);
        EXPECT_EQ(pastes[0], "paste G+104 1 2 20 20 0 0");
        EXPECT_EQ(pastes[1], "paste G+104 3 4 80 30 0 0");
        EXPECT_EQ(pastes[2], "paste G+D0 5 6 80 30 0 0");
        EXPECT_EQ(pastes[3], "paste G+D0 7 8 20 F 0 0");
        EXPECT_EQ(pastes[4], "paste G+410 9 A 40 20 1E 0");
        const std::map<std::string, std::string> lines = {
            {"a", "paste G+410 " + hex(c.a) + " 64 80 30 3 0"},
            {"b", "paste G+410 " + hex(c.b) + " C8 80 30 FFFFFFFF 0"},
            {"base", "paste G+410 B C 20 1D 0 0"}};
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pastes[5 + i], lines.at(c.order[i])) << c.a << " " << i;
        EXPECT_EQ(starting("recolour").size(), 0u);
    }
}

TEST_F(HeadImages, FlagBitsChooseRecolourOrColourSetPalettes) {
    // Flag 0x200 adds recolours for parts 5 and then 4, both from one entry at +0x20 of the
    // routine's 72-byte frame. All eight pastes are still made, though the other six id pairs are
    // unset.
    w32(R + kFlags, 0x200);
    w32(R + 0x158, 0x01020304);
    ids(0x234, 6378, 0);
    ids(0x240, 6378, 0);
    run_heads();
    const auto recolours = starting("recolour");
    ASSERT_EQ(recolours.size(), 2u);
    const std::string entry = hex(kStackTop - 72 + 0x20);
    EXPECT_EQ(recolours[0], "recolour 1 " + entry + " 5 0");
    EXPECT_EQ(recolours[1], "recolour 1 " + entry + " 4 0");
    EXPECT_EQ(starting("paste").size(), 8u);

    // Bit 0: the colour set's palettes, the grey pass over the listed parts
    // that have a palette, and no head images.
    w32(R + kFlags, 1);
    // The four bytes 0x14 to 0x17 supply the palettes of parts 2 to 5 in turn.
    for (uint32_t j = 0; j < 4; ++j) w8(R + 0x251 + j, uint8_t(20 + j));
    // Turns the grey pass on. Its part list here is 3, 4 and an ending 0; part 4's null palette
    // pointer must make the pass skip it, which leaves one grey call over 0x100 colours.
    w16(0x8003FDB0, 1);
    w8(0x80046B98, 3);
    w8(0x80046B99, 4);
    w8(0x80046B9A, 0);
    w32(slots::part_entry(kSlot, 4) + slots::kEntryPalette, 0);
    log.clear();
    left = false;
    run_heads();
    const std::vector<std::string> expected = {
        "palette_files 1 R+0 0 0",   "bank_palette 1 14 2 0", "bank_palette 1 15 3 0",
        "bank_palette 1 16 4 0",     "bank_palette 1 17 5 0", "grey " + hex(kPalettes + 0x400 * 3) + " 100 0 0",
    };
    EXPECT_EQ(log, expected);
}

// ---- marks --------------------------------------------------------------------------

class PartMarks : public GameCodeTest {
protected:
    static constexpr uint32_t kEntry = 0x80200000, kImage = 0x80201000, kPalette = 0x80204000, kMask = 0x80205000;

    void SetUp() override {
        GameCodeTest::SetUp();
        w32(kEntry + 0x20, kImage);
        w32(kEntry + 0x24, kPalette);
        // A mask is 64 rows of 32 bits, and a set bit leaves the pixel alone, so all ones means no
        // mark.
        for (uint32_t r = 0; r < 64; ++r) w32(kMask + 4 * r, 0xFFFFFFFF);
    }
    // Pixels start after an 8-byte header. The 0x1000 bytes read are twice what the images in the
    // layout test occupy, so a write past the end shows too.
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out(0x1000);
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = w8(kImage + 8 + i);
        return out;
    }
};

TEST_F(PartMarks, EachLayoutChangesExactlyItsBytes) {
    struct Case {
        const char* name;
        uint8_t w, h;
        uint16_t colours;
        uint32_t row, pixel;
        std::map<uint32_t, uint8_t> changed; // offset in the pixels -> value
        uint32_t last;
    };
    const Case cases[] = {
        {"8-bit", 32, 64, 256, 3, 5, {{32 * 3 + 5, 0xFF}}, 255},
        {"4-bit small", 32, 64, 16, 3, 5, {{48 + 2, 0x0F}}, 15},
        {"4-bit small even", 32, 64, 16, 63, 30, {{16 * 63 + 15, 0xF0}}, 15},
        {"4-bit wide", 128, 32, 16, 5, 4, {{64 * 2 + 16 + 2, 0xF0}, {64 * 2 + 63 - 16 - 2, 0x0F}}, 15},
        {"4-bit wide odd", 128, 32, 16, 4, 7, {{64 * 2 + 3, 0x0F}, {64 * 2 + 63 - 3, 0xF0}}, 15},
        {"4-bit other", 32, 128, 16, 3, 5, {{(48 ^ 0x1F) - 2, 0x0F}, {16 * 124 + 15 - 2, 0x0F}}, 15},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 0x1008; ++i) w8(kImage + i, 0);
        for (uint32_t i = 0; i < 512; ++i) w8(kPalette + i, 0);
        w8(kImage, c.w);
        w8(kImage + 1, c.h);
        w16(kImage + 2, c.colours);
        // Pixel 0 is the top bit. One cleared bit makes one mark, and the row is restored after
        // the call so the next case starts with an empty mask.
        w32(kMask + 4 * c.row, ~(0x80000000u >> c.pixel));
        call(func_80014284, {kEntry, kMask, 0x1234});
        w32(kMask + 4 * c.row, 0xFFFFFFFF);
        const auto after = pixels();
        for (uint32_t i = 0; i < after.size(); ++i) {
            const auto it = c.changed.find(i);
            EXPECT_EQ(after[i], it == c.changed.end() ? 0 : it->second) << c.name << " byte " << i;
        }
        // Marked pixels use the image's last colour index, 255 or 15, so the given colour must be
        // written to that palette entry.
        EXPECT_EQ(w16(kPalette + 2 * c.last), 0x1234) << c.name;
    }
}

TEST_F(PartMarks, AllOnesMaskSetsOnlyThePaletteAndTheSwitchRecolours) {
    w8(kImage, 32);
    w8(kImage + 1, 64);
    w16(kImage + 2, 16);
    fake(0x8000C294);
    call(func_80014284, {kEntry, kMask, 0xF801});
    EXPECT_EQ(pixels(), std::vector<uint8_t>(0x1000, 0));
    EXPECT_EQ(w16(kPalette + 30), 0xF801);
    EXPECT_EQ(calls_to(0x8000C294).size(), 0u);
    // With the switch on, the grey pass runs over just the one colour written, entry 15 at byte
    // 30.
    w16(0x8003FDB0, 1);
    call(func_80014284, {kEntry, kMask, 0xF801});
    ASSERT_EQ(calls_to(0x8000C294).size(), 1u);
    EXPECT_EQ(calls_to(0x8000C294)[0].a0, kPalette + 30);
    EXPECT_EQ(calls_to(0x8000C294)[0].a1, 1u);
}

TEST_F(PartMarks, SlotsGetThreeMarksAndTheHeadImageBack) {
    fake(0x80014284);
    const uint32_t slot = 2;
    const uint32_t image3 = 0x80210000;
    w32(slots::part_entry(slot, 3) + 0x20, image3);
    call(func_80014594, {slot});
    EXPECT_EQ(calls_to(0x80014284).size(), 0u) << "the option is off";
    w32(0x800A44D8, 0x800);
    // The width byte of part 3 chooses its mask: 63 gives 0x800402B0, and 62 in the second call
    // gives 0x800401B0. Masks lie 0x100 apart, 64 rows of 4 bytes.
    w8(image3, 63);
    call(func_80014594, {slot});
    w8(image3, 62);
    // The second routine takes its colour from a halfword table by its second argument, whereas
    // the first uses the fixed 0xF801.
    w16(0x8009D5E0 + 2 * 5, 0xBEEF);
    call(func_80014658, {slot, 5});
    const auto c = calls_to(0x80014284);
    ASSERT_EQ(c.size(), 6u);
    const uint32_t masks[] = {0x8003FFB0, 0x800400B0, 0x800402B0, 0x8003FFB0, 0x800400B0, 0x800401B0};
    const uint32_t parts[] = {20, 4, 3, 20, 4, 3};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(c[i].a0, slots::part_entry(slot, parts[i])) << i;
        EXPECT_EQ(c[i].a1, masks[i]) << i;
        EXPECT_EQ(c[i].a2, i < 3 ? 0xF801u : 0xBEEFu) << i;
    }

    const uint32_t saved = 0x80220000, head = 0x80230000;
    w32(slots::part_entry(slot, 20) + 0x20, head);
    // More bytes are filled than the 2056 (8 of header and 2048 of pixels) that should be copied.
    // Source byte 2056 is 0x38, so a zero there in the target proves that the copy stops in time.
    for (uint32_t i = 0; i < 2100; ++i) w8(saved + i, uint8_t(i * 7));
    w32(slots::kHeadImageRecord.at(slot), saved);
    call(func_800140FC, {slot});
    EXPECT_EQ(w8(head + 10), 0) << "no saved image held";
    w8(slots::kHeadImageHeld.at(slot), 1);
    call(func_800140FC, {slot});
    for (uint32_t i = 0; i < 2056; ++i) ASSERT_EQ(w8(head + i), uint8_t(i * 7)) << i;
    EXPECT_EQ(w8(head + 2056), 0);
}

} // namespace
