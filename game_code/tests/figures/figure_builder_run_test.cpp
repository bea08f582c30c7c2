// Whole runs of the figure builder through the fan edition's own code at
// every leave point (passing through: no special front-end mode, a record
// that is no object slot's): the record equals the one that the re-entry
// points give when entered one by one, the caller's registers come back,
// and the edge cases of a build.
#include <functional>

#include "figure_builder_fixture.hpp"

// Builds one record in two ways from the same cartridge and compares the bytes and the file log. A
// fake sits on each of six leave points. With staged set it records the registers and the run ends
// there; otherwise it calls the routine that belongs at that address and the build goes on.
// staged_run() takes the part of those routines itself: it reads the last leave, sets the
// registers the next entry expects and enters it. The edge cases use whole runs only, each on a
// cartridge laid anew with a few bytes changed.
GAME_DECL(800188AC);
GAME_DECL(80018E70);
GAME_DECL(80018F58);
GAME_DECL(800190B8);
GAME_DECL(80019138);
GAME_DECL(80019248);
GAME_DECL(80019440);
GAME_DECL(80019E90);
GAME_DECL(8001A830);
GAME_DECL(80031AC0);
GAME_DECL(80031B28);
GAME_DECL(80041098);
GAME_DECL(800317DC);
GAME_DECL(8003B0D8);
GAME_DECL(80031608);

namespace {

using namespace game_test;
using namespace game_test::regs;
using namespace game_test::figure_tables;

// The file log, the block script and the recorded leaves belong to the base fixture and carry over
// from run to run, so a test that builds twice has to reset them in between.
class FigureBuilderRun : public FigureBuilderTest {
protected:
    // The fakes read this when they are hit, not when they are set up, so a test can change the
    // kind of run without a new SetUp. It has to be set before run().
    bool staged = false;

    void SetUp() override {
        FigureBuilderTest::SetUp();
        part_files();
        file_first_byte = 63;
        // A run that passes through calls the fan edition's routines, so their section and the
        // pointer to their work area are put in memory first.
        load_section(game_code::Section::hack_far);
        w32(game_code::fan::kWorkAreaPointer, game_code::fan::kFarWorkArea);
        const std::pair<uint32_t, TranslatedFunc*> points[] = {
            {kAfterStageA, func_80031AC0},  {kAfterStageB, func_80031B28}, {kAfterS6Slots, func_80041098},
            {kAfterFileLoad, func_800317DC}, {kAfterStageD, func_8003B0D8}, {kAfterStageE, func_80031608},
        };
        for (const auto& point : points) {
            // Both values are copied out of the pair and captured by value, because the fakes are
            // called long after the local array is gone.
            const uint32_t at = point.first;
            TranslatedFunc* real = point.second;
            fake(at, [this, at, real](uint8_t* r, zarnet_context* c) {
                if (staged) {
                    // Only the registers are copied. The frame and the record stay in memory as
                    // the run left them, and staged_run() goes on from there.
                    leaves.push_back({at, Registers::of(*c)});
                } else {
                    real(r, c);
                }
            });
        }
        cartridge();
    }

    // A cartridge and descriptor under which every stage has work: scheme 0,
    // a part file with the marker whose compared slot holds the base id.
    void cartridge() {
        // Turns a list position into a slot: position 2 goes to slot 3 and position 4 to slot 7.
        // So the fifth id of the s4 list, 0x405, lands in slot 7.
        bytes_at(kBaseMap, {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0});
        const int s3 = 2, s4 = 5, s5 = 4, s6 = 6;
        for (auto [n, v] : std::initializer_list<std::pair<uint32_t, int>>{
                 {0, s3}, {1, 3}, {2, 0x21}, {3, s4}, {6, s5}, {54, s6}, {10, 5}, {24, 10}, {27, 9},
                 {30, 3}, {33, 2}, {39, 1}, {42, 4}, {51, 7}, {9, 1}, {12, 40}, {15, 4}, {18, 7}, {21, 9}, {45, 0}}) {
            desc(n, v);
        }
        // Slot 3 shows the marker path. The s4 and s6 lists have 0 at position 2, so the slot
        // keeps the base id 0x103, and that match lets the alternate list put 0x203 there.
        w32(kBaseLists + 4 * s3, list({0x101, 0x102, 0x103, 0x104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x111}));
        w32(kAltBaseLists + 4 * s3, list({0, 0, 0x203}));
        w32(kColourBaseLists + 4 * s3, list({0x301, 0x302}));
        w8(kS4Colours + 2 * s4, 0x41);
        w8(kS5Colours + 2 * s5 + 1, 0x51);
        // s4: its array's list (element 0 asks for extra ids), its part record
        // (a second or third id would leave the s5 and s6 lists one entry).
        w32(kS4Arrays + 4 * s4, array_with(s3, list({0x401, 0x402, 0, 0, 0x405}), list({0, 0, 0, 0, 0, 0, 0, 0, 1})));
        w32(kS4Parts + 4 * s4, list({0x411}));
        // s6: the fan edition's word names an array; its part record.
        w32(kS6Arrays + 4 * s6, array_with(s3, list({0x601}), empty));
        w32(kS6Parts + 4 * s6, list({0x611}));
        // A nonzero byte here replaces the held part chosen by descriptor +24, so +0x234 becomes
        // 12 + 6378 and not 10 + 6378.
        w8(kS6Held + s6, 12);
        // s5: part record; its third id (+0x114) names the part file. Its slot
        // list gives way to the fan edition's word for s6.
        w32(kS5Arrays + 4 * s5, array_with(s3, list({0, 0x501}), empty));
        // The third id decides the file: 0x513 is 1299 and the builder asks for the number after
        // it, 1300. The s6 run's third id would be taken first, so it is left 0.
        w32(kS5Parts + 4 * s5, list({0x511, 0x512, 0x513}));
        // Selector steps.
        bytes_at(kMap30, {21, 22, 0});
        bytes_at(kMap33, {22, 0});
        bytes_at(kMap42, {23, 0});
        bytes_at(kMap51, {24, 24, 24, 24, 0});
        w32(kStep30Arrays + 4 * 3, array_with(s3, list({0x3001, 0x3002}), empty));
        w32(kStep30Parts + 4 * 3, list({0x3011}));
        w32(kStep33Parts + 4 * 2, list({0x3311}));
        w32(kStep39Parts + 4 * 1, list({0x3911, 0x3912}, 0x3922));
        w8(kStep39Colours + 3, 0x39);
        w32(kStep42Parts + 4 * 4, list({0x4211}));
        w32(kStep51Lists + 4 * 7, list({0x5101}));
        // 6000 lies above the threshold of 5218 and gains twice the kept colour 3, giving 6006;
        // 5218 itself is not above it and stays.
        w32(kStep51Parts + 4 * 7, list({0x5111, 6000, 0x5113, 5218}));
        // Id triple: row 1 (by s3), column 2 (by +15).
        w8(kRows + s3, 1);
        w8(kTripleColumns + 4, 2);
        w32(kTriples + 4 * 2, array_with(1, array_with(1, list({0x7000, 0x7002, 0x7004}), empty), array1));
        // Scheme 0.
        w16(kShadeIds + 2 * 3, 0xA4A4);
        w32(kD15Parts + 4 * 4, list({0x224, 0x228, 0}));
        // The row goes by the kept colour, 3, and the entry in it by the kept variant, 5 from
        // descriptor +10.
        w32(kByColour226 + 4 * 3, list({0, 0, 0, 0, 0, 0x226}));
        w8(kShadesA + 40, 50);
        w8(kShades + 12, 3);
        w8(kShadeKinds + 12, 4);
        // A negative shade names a row of kBorrowed, -1 being row 0. Part 40 is s7, which is
        // descriptor +27 = 9 moved up by 31.
        w8(kShades + 40, uint8_t(-1));
        w8(kShadeKinds + 40, 2);
        w32(kBorrowed, list({0xB0, 0xB2}));
    }

    void full_run() {
        staged = false;
        clear_record();
        caller_registers();
        arg(0, kDescriptor);
        arg(1, kRecord);
        ASSERT_TRUE(run(func_800188AC));
    }

    // Every re-entry point entered by the test as the fan edition's code
    // would enter it passing through. Returns the leave points in order.
    std::vector<uint32_t> staged_run() {
        staged = true;
        leaves.clear();
        clear_record();
        caller_registers();
        arg(0, kDescriptor);
        arg(1, kRecord);
        std::vector<uint32_t> path;
        EXPECT_TRUE(run(func_800188AC));
        // The bound ends the loop if the stages should ever lead back to each other; a whole path
        // has six leaves.
        while (!leaves.empty() && path.size() < 12) {
            const uint32_t at = leaves.back().at;
            path.push_back(at);
            leaves.clear();
            const uint32_t s6 = reg(S6);
            TranslatedFunc* next = nullptr;
            switch (at) {
            case kAfterStageA:
                reg(V0, s6 << 16);
                // Above 28 the entry is the one that fills the slots from the first s4 array
                // without looking at s4's own.
                next = s6 <= 28 ? func_80018E70 : func_80018F58;
                break;
            case kAfterStageB:
                reg(V0, 4 * s6);
                // With s6 = 0 there is no s6 part to place, so the build goes on at the s5 part.
                next = s6 != 0 ? func_800190B8 : func_80019248;
                break;
            case kAfterS6Slots:
                reg(V0, 4 * s6);
                next = func_80019138;
                break;
            case kAfterFileLoad:
                // v0 needs no setting here: it already holds 63, the value that this byte is
                // compared with.
                reg(V1, w8(reg(S0)));
                next = func_80019440;
                break;
            case kAfterStageD:
                // a1 points at the id triple, whose first halfword reaches +0x28 under scheme 0.
                reg(V1, w16(reg(A1)));
                reg(V0, flags());
                next = func_80019E90;
                break;
            case kAfterStageE:
                // The epilogue does not reload ra, so it has to be loaded while sp still points at
                // the frame.
                reg(RA, w32(reg(SP) + fb::kSavedRa));
                next = func_8001A830;
                break;
            default: ADD_FAILURE() << std::hex << "left for 0x" << at; return path;
            }
            EXPECT_TRUE(run(next));
        }
        return path;
    }

    void expect_caller_registers_back() {
        EXPECT_EQ(reg(SP), kStackTop);
        for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), caller_value(r)) << "s" << r - 16;
        EXPECT_EQ(reg(30), caller_value(30)) << "s8";
        EXPECT_EQ(reg(RA), kCallerRa);
    }
};

TEST_F(FigureBuilderRun, WholeRunEqualsTheReEntryPointsOneByOne) {
    const std::vector<uint32_t> path = staged_run();
    EXPECT_EQ(path, (std::vector<uint32_t>{kAfterStageA, kAfterStageB, kAfterS6Slots, kAfterFileLoad, kAfterStageD,
                                           kAfterStageE}));
    expect_caller_registers_back();
    const std::vector<uint8_t> staged_record = record_bytes();
    const std::vector<std::string> staged_files = file_log;

    file_log.clear();
    // Without a block the builder carries on with no part file, and the records would then differ
    // at slot 3 and +0x19C.
    script_blocks({kFile});
    full_run();
    expect_caller_registers_back();
    EXPECT_EQ(record_bytes(), staged_record);
    EXPECT_EQ(file_log, staged_files);
    EXPECT_EQ(file_log, (std::vector<std::string>{"lookup 1300", "allocate 32", "load 1300", "free block"}));

    // A sample of what each stage wrote.
    const struct {
        uint32_t at;
        uint16_t value;
    } samples[] = {
        {8 * 1, 0x601},  {8 * 1 + 4, 0x301}, {8 * 2, 0x402},  {8 * 3, 0x203}, // s6 over s4 over base, colour base, alternate
        {8 * 7, 0x405},  {0xC8, 0x611},      {0x10C, 0x511},  {0x114, 0x513}, // s4 slots, s6 entry over s4's, s5 run
        {0x150, 0x611},  {8 * 21, 0x3001},   {0x1DC, 0x3011}, {0x1F4, 0x3311}, // s6 run, +30, +33
        {0x194, 0x3911}, {0x19C, 0x3922},    {0x1D8, 0x4211}, {8 * 24, 0x5101}, // +39 with the marker, +42, +51
        {0x214, 0x5111}, {0x218, 6000 + 2 * 3},  {0x220, 5218},  {0x20, 0x7002}, // +51 run and threshold, triple
        {0xA0, 0x7004},  {0x28, 0x7000},     {0xA4, 0xA4A4}, {0x226, 0x226}, // triple, scheme 0
        {0x234, 12 + 6378}, {0x240, 40 + 6378}, {0x238, 0xB0}, {0x23C, 0xB2},
    };
    for (const auto& s : samples) EXPECT_EQ(rec16(s.at), s.value) << std::hex << "+0x" << s.at;
    EXPECT_EQ(rec8(0x194 + 2), 0x39) << "+40 borrowed for the +39 copy";
    // 0x1000 and 0x2000 come from the nonzero default colours of s4 and s5, and 0x10 from the
    // halfword at +0x10 in element 0 of the s4 array. The s6 colour pair is left zero, so 0x4000
    // is missing.
    EXPECT_EQ(flags(), 0x10u | 0x1000u | 0x2000u);
}

// The edge cases of a build, each a change to the cartridge above and what
// the whole run then shows.
TEST_F(FigureBuilderRun, EdgeCases) {
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> check;
    } cases[] = {
        {"descriptor +1 = 32, scheme 0", [&] { desc(1, 32); },
         [&] {
             EXPECT_EQ(rec8(fb::kKeptColour), 0);
             EXPECT_EQ(flags() & fb::kFlagPlainColours, fb::kFlagPlainColours);
             EXPECT_EQ(rec8(8 * 1 + 6), 32) << "the base list's colour byte";
             for (uint32_t at : {0xA4u, 0x24u, 0x2Cu}) EXPECT_EQ(rec16(at), 5961) << at;
         }},
        {"descriptor +1 = 32, scheme 1",
         [&] {
             desc(1, 32);
             desc(11, 1);
             desc(12, 6);
             bytes_at(kColourSets + 4 * 6, {11, 12, 13, 14});
             // 7 would be a valid number in each of these bytes, but with plain colours they are
             // passed over for row 6 of the colour sets.
             for (uint32_t n : {19u, 20u, 22u, 23u}) desc(n, 7);
         },
         [&] {
             EXPECT_EQ((std::vector<int>{rec8(0x251), rec8(0x252), rec8(0x253), rec8(0x254)}),
                       (std::vector<int>{11, 12, 13, 14}));
             EXPECT_EQ(flags() & 0x801u, 0x801u);
         }},
        {"descriptor +1 = 3", [&] { desc(1, 3); },
         [&] {
             EXPECT_EQ(rec8(fb::kKeptColour), 3);
             EXPECT_EQ(rec8(8 * 1 + 6), 3);
             EXPECT_EQ(flags() & fb::kFlagPlainColours, 0u);
         }},
        {"selector -1",
         [&] {
             desc(0, -1);
             desc(30, -1);
             desc(51, -1);
             // s3 falls back to 0, so the base list is read from the table's first entry, which
             // cartridge() does not fill.
             w32(kBaseLists, list({0x1F1}));
         },
         [&] {
             EXPECT_EQ(rec16(8 * 1), 0x1F1) << "s3 = 0";
             EXPECT_EQ(rec16(0x1DC), 0) << "+30 skipped";
             EXPECT_EQ(rec16(0x214), 0) << "+51 skipped";
         }},
        {"+51 = 0 still runs",
         [&] {
             desc(51, 0);
             w32(kStep51Parts, list({0x5F1}));
         },
         [&] { EXPECT_EQ(rec16(0x214), 0x5F1); }},
        {"+11 nonzero: scheme 1 and a 29-entry s6 list",
         [&] {
             desc(11, 1);
             // 29 is a valid s6 under scheme 0, whose list has 32 entries; under scheme 1 the last
             // valid one is 28.
             desc(54, 29);
         },
         [&] {
             EXPECT_EQ(flags() & fb::kFlagScheme1, fb::kFlagScheme1);
             EXPECT_EQ(rec16(0x150), 0) << "s6 = 0";
             EXPECT_EQ(rec16(0xA4), 6441) << "scheme 1";
         }},
        {"an s4 part record with an id: one-entry s5 and s6 lists",
         [&] { w32(kS4Parts + 4 * 5, list({0x411, 0x412})); },
         [&] {
             EXPECT_EQ(rec16(0x10C), 0) << "s5 = 0";
             EXPECT_EQ(rec16(0x150), 0) << "s6 = 0";
         }},
        {"all part-file halfwords zero",
         [&] { w32(kS5Parts + 4 * 4, list({0x511, 0x512})); },
         [&] {
             EXPECT_TRUE(file_log.empty());
             EXPECT_EQ(rec16(0x19C), 0) << "s8 stayed 0";
             EXPECT_EQ(rec16(8 * 3), 0x103) << "no alternate list";
         }},
        {"first byte 63, the compared slot changed",
         [&] { w32(kS4Arrays + 4 * 5, array_with(2, list({0, 0, 0x4F3}), list({0, 0, 0, 0, 0, 0, 0, 0, 1}))); },
         [&] {
             EXPECT_EQ(rec16(8 * 3), 0x4F3) << "no alternate list";
             EXPECT_EQ(rec16(0x19C), 0x3922) << "s8 = 1 all the same";
         }},
        {"first byte not 63", [&] { file_first_byte = 64; },
         [&] {
             EXPECT_EQ(rec16(8 * 3), 0x103);
             EXPECT_EQ(rec16(0x19C), 0);
             EXPECT_EQ(file_log.back(), "free block");
         }},
        {"fixed id 2106 for descriptor 7, 2, 0, 10",
         [&] {
             desc(0, 7);
             desc(9, 2);
             desc(15, 10);
             // Column 2 is the one whose triple table cartridge() fills, yet +0x28 must hold the
             // fixed id and not one from that table.
             w8(kTripleColumns + 10, 2);
         },
         [&] { EXPECT_EQ(rec16(0x28), 2106); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < fb::kDescriptorSize; ++i) desc(i, 0);
        // Puts back the tables that an earlier case changed within the cartridge. Entries outside
        // it, such as the first of kBaseLists, are not rewritten here and stay as a case left
        // them.
        cartridge();
        file_first_byte = 63;
        file_log.clear();
        script_blocks({kFile});
        c.change();
        full_run();
        expect_caller_registers_back();
        c.check();
    }
}

} // namespace
