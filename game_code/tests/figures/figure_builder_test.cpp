// The figure builder, one re-entry point at a time on a prepared frame:
// selector validation, default colours and base lists (stage A), the s4
// part (B), the s6 and s5 parts and the part-file load (C), the marker test,
// selector steps and id triple (D), both id schemes (E) and the epilogue.
#include "figure_builder_fixture.hpp"

// Enters the figure builder at single addresses and stops it at a chosen leave point, so that one
// stage can be checked from known registers, record and tables. Stage A runs from the start
// through run_stage_a(); later stages mostly go through run_entry(), which lays a frame like the
// one stage A leaves, sets the registers the entry expects and requires exactly one leave. Results
// are read from the record, from the descriptor copy in the frame and from the registers kept at
// the leave. Tables keep their contents between the cases of a test, so the loops reset what the
// next round would trip over.
GAME_DECL(800188AC);
GAME_DECL(80018E70);
GAME_DECL(80018F58);
GAME_DECL(800190B8);
GAME_DECL(80019138);
GAME_DECL(80019248);
GAME_DECL(80019440);
GAME_DECL(80019558);
GAME_DECL(80019E90);
GAME_DECL(8001A830);

namespace {

using namespace game_test;
using namespace game_test::regs;
using namespace game_test::figure_tables;

class FigureBuilder : public FigureBuilderTest {
protected:
    // Stage A from the start, stopped where it leaves.
    void run_stage_a() {
        clear_record();
        caller_registers();
        arg(0, kDescriptor);
        arg(1, kRecord);
        ASSERT_TRUE(run(func_800188AC));
        // The list of leaves is not cleared here. A caller that loops has to clear it first, or
        // the second round would find two leaves and fail.
        ASSERT_EQ(leave_points(), std::vector<uint32_t>{kAfterStageA});
    }
    void clear_descriptor() {
        for (uint32_t i = 0; i < fb::kDescriptorSize; ++i) desc(i, 0);
    }
    // A re-entry point on a fresh frame; `at` stops it.
    void run_entry(TranslatedFunc* entry, const Selectors& s, std::initializer_list<std::pair<int, uint32_t>> set = {}) {
        leaves.clear();
        enter_frame(s);
        // These come after enter_frame(), which fills the registers from the selectors, so that
        // the values a test names for its entry are the ones that count.
        for (auto [r, v] : set) reg(r, v);
        ASSERT_TRUE(run(entry));
        ASSERT_EQ(leaves.size(), 1u) << "left once";
    }
    // A slot takes 8 bytes and begins with its id, so slot 7 is read at +0x38.
    std::vector<uint16_t> slots(std::initializer_list<uint32_t> numbers) const {
        std::vector<uint16_t> out;
        for (uint32_t n : numbers) out.push_back(rec16(8 * n));
        return out;
    }
    // Entry k of the run at `run`: id and both colour bytes.
    std::vector<uint32_t> entry(uint32_t run, uint32_t k) const {
        // Entries lie 4 bytes apart. Entry 2 of the run at 0x150, for example, is at 0x158, one of
        // the halfwords that can name the part file.
        return {rec16(run + 4 * k), rec8(run + 4 * k + 2), rec8(run + 4 * k + 3)};
    }
    // The tests that use this put a fake on 0x80018758, so its arguments can be checked without
    // its own work showing up in the record.
    std::vector<RecordedCall> attachment_calls() const { return calls_to(0x80018758); }
};

// ==== Stage A ========================================================================================

TEST_F(FigureBuilder, StageAValidatesEachSelectorAgainstItsListSize) {
    stop_at({kAfterStageA});
    const uint32_t collapsing = list({0, 7}); // an s4 part record with an id: the s5 and s6 lists have one entry
    enum What { kReg, kHeld, kByte, kFlags };
    // The cases stand on both sides of each limit: s3 has 9 entries, so 8 stays and 9 becomes 0;
    // s4 has 121, s5 has 52, and s6 has 32, or 29 under scheme 1. The bytes are signed, so -1 and
    // -128 fall below the range and give 0 too. +27 is moved up by 31 when it lies in 1 to 31: 1
    // gives 32 and 31 gives 62, while 0 stays 0.
    const struct {
        std::vector<std::pair<uint32_t, int>> bytes;
        What what;
        uint32_t where; // register, record offset or flag bits
        uint32_t expected;
    } cases[] = {
        {{{0, 8}}, kReg, S3, 8},       {{{0, 9}}, kReg, S3, 0},           {{{0, -1}}, kReg, S3, 0},
        {{{3, 120}}, kReg, S4, 120},   {{{3, 121}}, kReg, S4, 0},         {{{3, -128}}, kReg, S4, 0},
        {{{6, 51}}, kReg, S5, 51},     {{{6, 52}}, kReg, S5, 0},          {{{3, 5}, {6, 1}}, kReg, S5, 0},
        {{{3, 5}, {6, 0}}, kReg, S5, 0},
        {{{54, 31}}, kReg, S6, 31},    {{{54, 32}}, kReg, S6, 0},         {{{11, 1}, {54, 29}}, kReg, S6, 0},
        {{{11, 1}, {54, 28}}, kReg, S6, 28}, {{{3, 5}, {54, 1}}, kReg, S6, 0},
        {{{27, 0}}, kReg, S7, 0},      {{{27, 1}}, kReg, S7, 32},         {{{27, 31}}, kReg, S7, 62},
        {{{27, 32}}, kReg, S7, 0},     {{{27, -1}}, kReg, S7, 0},
        {{{24, 31}}, kHeld, 0, 31},    {{{24, 32}}, kHeld, 0, 0},         {{{24, -1}}, kHeld, 0, 0},
        {{{1, 3}}, kByte, fb::kKeptColour, 3},   {{{1, 4}}, kByte, fb::kKeptColour, 0},
        {{{1, 32}}, kByte, fb::kKeptColour, 0},  {{{1, -1}}, kByte, fb::kKeptColour, 0},
        {{{1, 32}}, kFlags, fb::kFlagPlainColours, fb::kFlagPlainColours},
        {{{1, 33}}, kFlags, fb::kFlagPlainColours, 0},
        {{{10, 7}}, kByte, fb::kKeptVariant, 7}, {{{10, 8}}, kByte, fb::kKeptVariant, 0},
        {{{11, 1}}, kFlags, fb::kFlagScheme1, fb::kFlagScheme1}, {{{11, 0}}, kFlags, fb::kFlagScheme1, 0},
        {{{11, -1}}, kFlags, fb::kFlagScheme1, fb::kFlagScheme1},
    };
    // Only s4 = 5 has this record. So +6 = 1 is refused together with +3 = 5, while +6 = 51 is
    // accepted when +3 is 0.
    w32(kS4Parts + 4 * 5, collapsing);
    for (const auto& c : cases) {
        std::string label;
        clear_descriptor();
        for (auto [n, v] : c.bytes) {
            desc(n, v);
            label += "+" + std::to_string(n) + "=" + std::to_string(v) + " ";
        }
        SCOPED_TRACE(label);
        leaves.clear();
        run_stage_a();
        switch (c.what) {
        case kReg: EXPECT_EQ(left_reg(int(c.where)), c.expected); break;
        // The held part has no register of its own. It is a halfword in the frame, found through
        // the sp that the stopped run left behind.
        case kHeld: EXPECT_EQ(w16(U32(ctx.r29) + fb::kHeldPart), c.expected); break;
        case kByte: EXPECT_EQ(rec8(c.where), c.expected); break;
        case kFlags: EXPECT_EQ(flags() & c.where, c.expected); break;
        }
    }
}

TEST_F(FigureBuilder, StageASetsUpTheFrameAndLeavesWithS6) {
    stop_at({kAfterStageA});
    // +11 becomes 2 here, which selects scheme 1, so the s6 list has 29 entries and the 20 set for
    // +54 below is still valid.
    for (uint32_t i = 0; i < fb::kDescriptorSize; ++i) desc(i, int(i % 3)); // valid everywhere
    desc(0, 4);
    desc(3, 7);
    desc(6, 5);
    desc(54, 20);
    desc(27, 9);
    run_stage_a();
    const uint32_t frame = kStackTop - fb::kFrameSize;
    EXPECT_EQ(reg(SP), frame);
    // s0 to s7 are saved in order, 4 bytes each, so s3 is found at kSavedS0 + 12.
    for (int r = 16; r <= 23; ++r) EXPECT_EQ(w32(frame + fb::kSavedS0 + 4 * uint32_t(r - 16)), caller_value(r)) << r;
    EXPECT_EQ(w32(frame + fb::kSavedS8), caller_value(30));
    EXPECT_EQ(w32(frame + fb::kSavedRa), kCallerRa);
    // The copy equals the original only because the default colour tables are still empty; a
    // nonzero table byte would fill a zero colour byte in the copy.
    for (uint32_t i = 0; i < fb::kDescriptorSize; ++i) EXPECT_EQ(copy8(i), w8(kDescriptor + i)) << "byte " << i;
    // s2 points at the copy in the frame and not at the caller's descriptor. The 40 in s7 is +27 =
    // 9 moved up by 31, and v0 repeats s6.
    const std::vector<uint32_t> expected = {kRecord, frame + fb::kDescriptor, 4, 7, 5, 20, 40, 0, 20};
    const std::vector<uint32_t> got = {left_reg(S1), left_reg(S2), left_reg(S3), left_reg(S4), left_reg(S5),
                                       left_reg(S6), left_reg(S7), left_reg(30),  left_reg(V0)};
    EXPECT_EQ(got, expected) << "s1-s8, v0";
}

// Each default pair: (key byte, its value, table, colour byte) with the
// record byte and flag that a nonzero table byte sets.
TEST_F(FigureBuilder, StageADefaultColoursFillOnlyZeroBytes) {
    stop_at({kAfterStageA});
    // Key 3 with value 7 reads kS4Colours + 14 and + 15 for the copy's bytes +4 and +5, keeps 7 at
    // record +0x255 and sets 0x1000. +45 and +48 share a table but have a record byte and a flag
    // each.
    const struct {
        uint32_t key;
        int value;
        uint32_t table;
        uint32_t record_byte, flag;
    } pairs[] = {
        {3, 7, kS4Colours, 0x255, 0x1000},   {6, 5, kS5Colours, 0x256, 0x2000},  {54, 9, kS6Colours, 0x257, 0x4000},
        {42, 13, kColours42, 0x258, 0x8000}, {45, 3, kColours45, 0x259, 0x20000}, {48, 3, kColours45, 0x25A, 0x40000},
        {51, 50, kColours51, 0x25B, 0x10000},
    };
    const struct {
        int table0, table1, desc0, desc1;
        int want0, want1;
        bool kept;
    } cases[] = {
        {0x21, 0x22, 0, 0, 0x21, 0x22, true},    // both defaulted
        {0x21, 0x22, 0x55, 0, 0x55, 0x22, true}, // a chosen colour stays, the record still keeps the key
        {0, 0x22, 0, 0, 0, 0x22, true},          // either table byte keeps the key
        {0, 0, 0x55, 0x66, 0x55, 0x66, false},   // zero pair: nothing kept
    };
    for (const auto& p : pairs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "+" << p.key << " table " << c.table0 << "/" << c.table1 << " descriptor "
                                            << c.desc0 << "/" << c.desc1);
            clear_descriptor();
            // Earlier rounds have written to these tables, and +45 and +48 even use the same two
            // bytes. Zeroing the entries of every pair leaves only the bytes written below to set
            // anything.
            for (const auto& q : pairs) {
                w8(q.table + 2 * uint32_t(q.value), 0);
                w8(q.table + 2 * uint32_t(q.value) + 1, 0);
            }
            desc(p.key, p.value);
            desc(p.key + 1, c.desc0);
            desc(p.key + 2, c.desc1);
            w8(p.table + 2 * uint32_t(p.value), uint8_t(c.table0));
            w8(p.table + 2 * uint32_t(p.value) + 1, uint8_t(c.table1));
            leaves.clear();
            run_stage_a();
            EXPECT_EQ(copy8(p.key + 1), c.want0);
            EXPECT_EQ(copy8(p.key + 2), c.want1);
            EXPECT_EQ(rec8(p.record_byte), c.kept ? p.value : 0);
            // The whole flag word is compared, so a flag set by another pair fails the case as
            // well.
            EXPECT_EQ(flags(), c.kept ? p.flag : 0);
            EXPECT_EQ(w8(kDescriptor + p.key + 1), c.desc0) << "the caller's descriptor is not changed";
        }
    }
}

TEST_F(FigureBuilder, StageABaseListsCoverSeventeenMapBytesEvenAZero) {
    stop_at({kAfterStageA});
    clear_descriptor();
    desc(0, 2);
    desc(1, 32);
    desc(2, 0x44);
    // 17 map positions; position 3 holds 0 and so targets slot 0.
    bytes_at(kBaseMap, {5, 6, 7, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    // In the other stages' maps a 0 ends the list. Here the count is fixed, so 0x104 goes to slot
    // 0 and the builder still reaches position 16, which puts 0x111 into slot 20.
    w32(kBaseLists + 8, list({0x101, 0x102, 0, 0x104, 0x105, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x111}));
    // One id gives two halfwords: 0x301 itself goes to +4 of the slot and 0x302, the id plus one,
    // to +2. The colours 32 and 0x44 follow from descriptor +1 and +2. Position 1 holds 0, so slot
    // 6 gets neither ids nor colours from this list.
    w32(kColourBaseLists + 8, list({0x301, 0, 0, 0x304}));
    run_stage_a();
    EXPECT_EQ(slots({5, 6, 7, 0, 8, 20}), (std::vector<uint16_t>{0x101, 0x102, 0, 0x104, 0x105, 0x111}));
    const struct {
        uint32_t slot;
        uint16_t file0, file1;
        uint8_t c0, c1;
    } coloured[] = {{5, 0x302, 0x301, 32, 0x44}, {0, 0x305, 0x304, 32, 0x44}, {6, 0, 0, 0, 0}};
    for (const auto& s : coloured) {
        EXPECT_EQ(rec16(8 * s.slot + 2), s.file0) << s.slot;
        EXPECT_EQ(rec16(8 * s.slot + 4), s.file1) << s.slot;
        EXPECT_EQ(rec8(8 * s.slot + 6), s.c0) << s.slot;
        EXPECT_EQ(rec8(8 * s.slot + 7), s.c1) << s.slot;
    }
    EXPECT_EQ(rec8(fb::kKeptColour), 0) << "32 is not kept, but coloured the base slots";
}

// ==== Stage B ========================================================================================

TEST_F(FigureBuilder, StageBTheS4PartAndItsFanEditionLookup) {
    stop_at({kAfterStageB});
    fake(0x80018758);
    desc(4, 0xA1);
    desc(5, 0xB2);
    bytes_at(kBaseMap, {3, 4, 0});
    const uint32_t first = list({0x11, 0x12}), own = list({0x21, 0x22});
    // s3 = 2 picks the list in this array as well as in s4's own, so the slot ids tell which array
    // was used. Element 0 is empty here. The extra-ids flag is still expected in the cases that
    // use this array, so it must come from s4's own one.
    w32(kS4Arrays, array_with(2, first, empty));
    w32(kS4Arrays + 4 * 5, array_with(2, own, list({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}))); // element 0: +0x12 set
    w32(kS4Parts + 4 * 5, list({0x31, 0x32}, 0x0203));
    // The word found for s6 decides which array fills the slots. With 0 or 0x80045000 it is s4's
    // own; three addresses switch to the first array, and the attachment call is dropped with it.
    // func_80018F58 does the same even with 0x80045000, a word that keeps s4's own array on the
    // other entry.
    const struct {
        TranslatedFunc* entry;
        uint32_t looked_up; // the fan edition's word for s6
        uint16_t slot3, slot4;
        bool attached;
    } cases[] = {
        {func_80018E70, 0, 0x21, 0x22, true},
        {func_80018E70, 0x80045000, 0x21, 0x22, true},
        {func_80018E70, 0x80040E7C, 0x11, 0x12, false},
        {func_80018E70, 0x80041EDC, 0x11, 0x12, false},
        {func_80018E70, 0x800424C4, 0x11, 0x12, false},
        {func_80018F58, 0x80045000, 0x11, 0x12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.looked_up << (c.entry == func_80018F58 ? " without" : ""));
        clear_record();
        calls.clear();
        w32(kS6Arrays + 4 * 6, c.looked_up);
        run_entry(c.entry, {.s3 = 2, .s4 = 5, .s6 = 6});
        EXPECT_EQ(slots({3, 4}), (std::vector<uint16_t>{c.slot3, c.slot4}));
        // The id entries come from s4's part record on both ways, so 0x31 and 0x32 are expected
        // even where the slots were filled from the first array.
        EXPECT_EQ(entry(0xC8, 0), (std::vector<uint32_t>{0x31, 0xA1, 0xB2}));
        EXPECT_EQ(entry(0xC8, 1), (std::vector<uint32_t>{0x32, 0xA1, 0xB2}));
        EXPECT_EQ(flags(), fb::kFlagExtraIds);
        EXPECT_EQ(left_reg(V0), 6u);
        const auto attached = attachment_calls();
        ASSERT_EQ(attached.size(), c.attached ? 1u : 0u);
        if (c.attached) {
            // s2 holds the address of the descriptor copy, and + 4 is the first colour byte after
            // the s4 selector at +3. The 3 expected in a3 is the low byte of the part record's
            // halfword 0x0203.
            const uint32_t desc_copy = left_reg(S2);
            EXPECT_EQ((std::vector<uint32_t>{attached[0].a0, attached[0].a1, attached[0].a2, attached[0].a3}),
                      (std::vector<uint32_t>{kRecord, desc_copy + 4, 2, 3}));
        }
    }
}

// ==== Stage C ========================================================================================

TEST_F(FigureBuilder, StageCTheS6SlotList) {
    // Which of the two addresses is reached is the result of a case. Without a stop at the second,
    // a case with no list would run on into the id entries.
    stop_at({kAfterS6Slots, 0x80019138});
    const uint32_t own = list({0x41, 0x42});
    const struct {
        bool array;           // the fan edition's word for s6 names an array
        uint32_t array_entry; // its entry s3
        uint8_t map0;
        uint32_t next;
        uint16_t slot3;
    } cases[] = {
        {false, 0, 3, kAfterS6Slots, 0},
        {true, own, 3, kAfterS6Slots, 0x41}, // ids into the slots
        {true, 0, 3, 0x80019138, 0},         // no list: straight on to the id entries
        {true, own, 0, 0x80019138, 0},       // an empty map too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.array_entry << " map " << int(c.map0));
        clear_record();
        bytes_at(kBaseMap, {c.map0, 4, 0});
        w32(kS6Arrays + 4 * 7, c.array ? array_with(1, c.array_entry, 0) : 0);
        // v0 goes in as 4 x 7 and has to come out unchanged, because func_80019138 takes it as the
        // offset of s6 in its tables.
        run_entry(func_800190B8, {.s3 = 1, .s6 = 7}, {{V0, 28}});
        EXPECT_EQ(leaves[0].at, c.next);
        EXPECT_EQ(rec16(8 * 3), c.slot3);
        EXPECT_EQ(left_reg(V0), 28u) << "v0 still s6 x 4";
    }
}

TEST_F(FigureBuilder, StageCTheS6IdEntries) {
    stop_at({0x80019248});
    fake(0x80018758);
    bytes_at(kBaseMap, {3, 4, 5, 0});
    desc(55, 0xC5);
    desc(56, 0xC6);
    const uint32_t part = list({0x51, 0, 0x53}, 0x0004);
    // 14, 15 and 25 set the flag while 3 and 13 do not, and 25 shows that this needs no part
    // record. A nonzero held byte replaces the held part 5 and keeps its sign, so the byte 0xFD
    // becomes the halfword 0xFFFD, which is -3. A held byte of 0 leaves the 5.
    const struct {
        int s6;
        uint32_t part;
        int8_t held_byte;
        int held_after;
        bool flagged;
    } cases[] = {
        {14, part, 9, 9, true}, {15, part, -3, -3, true}, {25, 0, 0, 5, true}, {3, 0, 0, 5, false}, {13, part, 0, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "s6 " << c.s6);
        clear_record();
        calls.clear();
        // A mark in the first s4 entry. With a part record the first s6 entry is copied over it,
        // id and colours in one word; without one the mark has to stay.
        w32(kRecord + 0xC8, 0x7777AAAA);
        w32(kS6Parts + 4 * uint32_t(c.s6), c.part);
        w8(kS6Held + uint32_t(c.s6), uint8_t(c.held_byte));
        // The frame is laid here and not by run_entry(), because its address is needed afterwards
        // for the held part and for the descriptor copy passed to the attachment call.
        const uint32_t frame = enter_frame({.s3 = 2, .s6 = c.s6, .held = 5});
        leaves.clear();
        reg(V0, 4 * uint32_t(c.s6));
        ASSERT_TRUE(run(func_80019138));
        EXPECT_EQ(leave_points(), std::vector<uint32_t>{0x80019248});
        EXPECT_EQ(int16_t(w16(frame + fb::kHeldPart)), c.held_after);
        EXPECT_EQ(flags(), c.flagged ? fb::kFlagS6Kinds : 0);
        if (c.part != 0) {
            EXPECT_EQ(entry(0x150, 0), (std::vector<uint32_t>{0x51, 0xC5, 0xC6}));
            EXPECT_EQ(entry(0x150, 1), (std::vector<uint32_t>{0, 0, 0})) << "a zero id leaves its entry";
            EXPECT_EQ(entry(0x150, 2), (std::vector<uint32_t>{0x53, 0xC5, 0xC6}));
            EXPECT_EQ(w32(kRecord + 0xC8), w32(kRecord + 0x150)) << "the s4 entry gives way";
            ASSERT_EQ(attachment_calls().size(), 1u);
            EXPECT_EQ(attachment_calls()[0].a1, frame + fb::kDescriptor + 55);
            EXPECT_EQ(attachment_calls()[0].a3, 4u);
        } else {
            EXPECT_EQ(w32(kRecord + 0xC8), 0x7777AAAAu);
            EXPECT_TRUE(attachment_calls().empty());
        }
    }
}

TEST_F(FigureBuilder, StageCTheS5Part) {
    // None of the id runs gets a third id in this test, so no part file is asked for and the
    // routine runs on through stage D to kAfterStageD.
    stop_at({kAfterFileLoad, kAfterStageD});
    part_files();
    fake(0x80018758);
    bytes_at(kBaseMap, {6, 7, 0}); // slot 4 (+0x20) is stage D's
    desc(7, 0xD7);
    desc(8, 0xD8);
    w32(kS5Arrays + 4 * 2, array_with(1, list({0x61, 0x62}), list({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})));
    w32(kS5Parts + 4 * 2, list({0x71}, 0x0009));
    // The word for s6 holds back only the slot list of s5. The id entry, the flag and the
    // attachment call are the same with and without it.
    for (bool fan_word : {false, true}) {
        SCOPED_TRACE(fan_word ? "the fan edition's word is set" : "no fan edition's word");
        clear_record();
        calls.clear();
        w32(0x80045140 + 4 * 6, fan_word ? 0x80045000 : 0);
        run_entry(func_80019248, {.s3 = 1, .s5 = 2, .s6 = 6});
        EXPECT_EQ(slots({6, 7}), fan_word ? (std::vector<uint16_t>{0, 0}) : (std::vector<uint16_t>{0x61, 0x62}));
        EXPECT_EQ(entry(0x10C, 0), (std::vector<uint32_t>{0x71, 0xD7, 0xD8}));
        EXPECT_EQ(flags(), fb::kFlagExtraIds) << "element 0 of the s5 array has +0x1A";
        ASSERT_EQ(attachment_calls().size(), 1u);
        EXPECT_EQ(attachment_calls()[0].a3, 9u);
    }
    // s5 = 0: nothing of the s5 part.
    clear_record();
    calls.clear();
    // 0x10000 has a low halfword of zero and counts as s5 = 0: the selector is tested as 16 bits,
    // not as the whole register.
    run_entry(func_80019248, {.s3 = 1, .s5 = 0x10000, .s6 = 6});
    EXPECT_EQ(slots({6, 7}), (std::vector<uint16_t>{0, 0}));
    EXPECT_TRUE(attachment_calls().empty());
}

// The part file: the first nonzero of +0x158, +0x114, +0xD0, plus one.
TEST_F(FigureBuilder, StageCThePartFile) {
    stop_at({kAfterFileLoad, kAfterStageD});
    part_files();
    // +0x158 comes first: its 5 wins over 99 and 77 and asks for file 6. The sum is 16 bits wide,
    // so 0xFFFF wraps to file 0, which is loaded like any other. Three zeros mean no lookup at
    // all.
    const struct {
        uint16_t h158, h114, hD0;
        std::vector<uint32_t> blocks;
        std::vector<std::string> log;
        uint32_t next;
    } cases[] = {
        {0, 99, 77, {kFile}, {"lookup 100", "allocate 32", "load 100"}, kAfterFileLoad},
        {5, 99, 77, {kFile}, {"lookup 6", "allocate 32", "load 6"}, kAfterFileLoad},
        {0, 0, 0xFFFF, {kFile}, {"lookup 0", "allocate 32", "load 0"}, kAfterFileLoad},
        {0, 0, 0, {kFile}, {}, kAfterStageD},
        // No block: the build goes on without the part file.
        {0, 0, 77, {}, {"lookup 78", "allocate 32"}, kAfterStageD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h158 << "/" << c.h114 << "/" << c.hD0);
        clear_record();
        file_log.clear();
        // The script holds the allocator's answers. With an empty one the lookup and the
        // allocation are still logged, but no load follows and s0 is left 0.
        script_blocks(c.blocks);
        w16(kRecord + 0x158, c.h158);
        w16(kRecord + 0x114, c.h114);
        w16(kRecord + 0xD0, c.hD0);
        run_entry(func_80019248, {});
        EXPECT_EQ(file_log, c.log);
        EXPECT_EQ(leaves[0].at, c.next);
        if (c.next == kAfterFileLoad) {
            EXPECT_EQ(left_reg(S0), kFile);
            // This is the value that func_80019440 compares with the file's first byte, so v0 must
            // still hold it at the leave.
            EXPECT_EQ(left_reg(V0), 63u);
        } else {
            EXPECT_EQ(left_reg(S0), 0u);
        }
    }
}

// ==== Stage D ========================================================================================

// The marker test (v1 = the file's first byte, v0 = 63): s8 and the
// alternate base list, then on to the release at 0x80019558.
TEST_F(FigureBuilder, StageDPartFileMarker) {
    stop_at({0x80019558});
    bytes_at(kBaseMap, {5, 6, 7, 0});
    w32(kBaseLists + 4, list({0, 0, 0x77}));
    // On a match these ids go through the same map as the base list, 0x91 to slot 5 and 0x92 to
    // slot 6.
    w32(kAltBaseLists + 4, list({0x91, 0x92}));
    const struct {
        uint32_t first_byte;
        uint16_t compared_slot;
        uint32_t s8;
        uint16_t slot5;
    } cases[] = {
        {63, 0x77, 1, 0x91}, // marked, the compared slot (map byte 2 = slot 7) holds the base id
        {63, 0x78, 1, 0},    // marked: s8 = 1 all the same
        {62, 0x77, 0, 0},
        {0x13F, 0x77, 0, 0}, // the whole register is compared
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_byte << " slot " << c.compared_slot);
        clear_record();
        w16(kRecord + 8 * 7, c.compared_slot);
        // v1 is set by hand and so can be wider than a byte: 0x13F is 0x100 + 63, ends in the
        // marker byte and still does not count as marked.
        run_entry(func_80019440, {.s3 = 1}, {{V0, 63}, {V1, c.first_byte}, {S0, kFile}});
        EXPECT_EQ(left_reg(30), c.s8);
        EXPECT_EQ(rec16(8 * 5), c.slot5);
        EXPECT_EQ(rec16(8 * 6), c.slot5 ? 0x92 : 0);
    }
}

// Each table-driven step: its selector byte picks a part record whose ids go
// into its entry run (colour bytes after the selector); a selector of 0, -1
// or the list size skips it, except the +51 step which runs with 0.
TEST_F(FigureBuilder, StageDSelectorSteps) {
    stop_at({kAfterStageD});
    part_files();
    // +33 and +36 read the same part records, and so do +45 and +48, but each step has its own map
    // and its own entry run.
    const struct {
        uint32_t selector;
        int size;
        uint32_t parts, map, run;
    } steps[] = {
        {30, 8, kStep30Parts, kMap30, 0x1DC},  {33, 4, kStep33Parts, kMap33, 0x1F4},
        {36, 4, kStep33Parts, kMap36, 0x1FC},  {39, 16, kStep39Parts, kBaseMap, 0x194},
        {42, 14, kStep42Parts, kMap42, 0x1D8}, {45, 16, kStep45Parts, kMap45, 0x204},
        {48, 16, kStep45Parts, kMap48, 0x20C}, {51, 52, kStep51Parts, kMap51, 0x214},
    };
    w8(kStep39Colours, 0xE1); // +40 of the +39 step comes from here (kept colour 0)
    for (const auto& step : steps) {
        // The values lie at the edges of the range: for a size of 8 they are 1, 7, 0, -1 and 8.
        for (int sel : {1, step.size - 1, 0, -1, step.size}) {
            SCOPED_TRACE(testing::Message() << "+" << step.selector << " = " << sel);
            const bool runs = sel > 0 && sel < step.size ? true : step.selector == 51 && sel == 0;
            clear_descriptor();
            desc(step.selector, sel);
            desc(step.selector + 1, 0xE1);
            desc(step.selector + 2, 0xE2);
            // Two map bytes before the 0 mean two entries in the run. That both name slot 9 does
            // not matter, as this test reads only the run.
            bytes_at(step.map, {9, 9, 0});
            // For -1 and for the list size the write is left out, since it would land outside the
            // table.
            if (sel >= 0 && sel < step.size) w32(step.parts + 4 * uint32_t(sel), list({0x600, 0x601}));
            clear_record();
            file_log.clear();
            run_entry(func_80019558, {}, {{S0, kFile}});
            EXPECT_EQ(file_log, std::vector<std::string>{"free block"});
            const uint32_t id = runs ? 0x600 : 0, c1 = runs ? 0xE1 : 0, c2 = runs ? 0xE2 : 0;
            EXPECT_EQ(entry(step.run, 0), (std::vector<uint32_t>{id, c1, c2}));
            EXPECT_EQ(entry(step.run, 1), (std::vector<uint32_t>{runs ? 0x601u : 0, c1, c2}));
            // The part record and the map are emptied again for the next round: +36 reads the
            // records that +33 has used, and the +39 step goes by kBaseMap, which is not its own.
            if (sel >= 0 && sel < step.size) w32(step.parts + 4 * uint32_t(sel), empty);
            bytes_at(step.map, {0});
        }
    }
}

TEST_F(FigureBuilder, StageDStepExtras) {
    stop_at({kAfterStageD});
    part_files();
    bytes_at(kMap30, {10, 11, 0});
    bytes_at(kMap51, {12, 0});
    // +30 = 7: slot ids from its array by s3, flag 0x400.
    w32(kStep30Arrays + 4 * 7, array_with(2, list({0x700, 0x701}), empty));
    desc(30, 7);
    clear_record();
    run_entry(func_80019558, {.s3 = 2});
    EXPECT_EQ(slots({10, 11}), (std::vector<uint16_t>{0x700, 0x701}));
    EXPECT_EQ(flags(), fb::kFlagStep30Last);

    // +39: descriptor +40 borrows a colour by the kept byte for the copy
    // only; +0x19C takes the part record's halfword when s8 is set.
    desc(30, 0);
    desc(39, 3);
    desc(41, 0x4B);
    bytes_at(kBaseMap, {13, 0});
    w32(kStep39Parts + 4 * 3, list({0x390}, 0x3922));
    w8(kStep39Colours + 2, 0x4A);
    for (int s8 : {0, 1}) {
        clear_record();
        w8(kRecord + fb::kKeptColour, 2);
        run_entry(func_80019558, {.s8 = s8});
        EXPECT_EQ(entry(0x194, 0), (std::vector<uint32_t>{0x390, 0x4A, 0x4B}));
        EXPECT_EQ(copy8(40), 0) << "cleared after the copy";
        // +0x19C is the third entry of the +39 run, 0x194 + 8. The part list has no third id, so
        // without s8 it stays 0.
        EXPECT_EQ(rec16(0x19C), s8 ? 0x3922 : 0);
    }
    w32(kStep39Parts + 4 * 3, 0);
    clear_record();
    w16(kRecord + 0x19C, 0x5555);
    run_entry(func_80019558, {.s8 = 1});
    EXPECT_EQ(rec16(0x19C), 0x5555) << "no part record: no step";
    EXPECT_EQ(copy8(40), 0);

    // +51: ids into slots from its own list; halfwords +0x218/+0x220 above
    // 5218 lifted by twice the kept colour; the s4 array's list clears
    // +0x214/+0x21C, or the plain first array sets flag 0x8.
    desc(39, 0);
    desc(51, 0);
    w32(kStep51Lists, list({0x510}));
    w32(kStep51Parts, list({0x5000, 5218, 0x5002, 0, 0x5004}));
    bytes_at(kMap51, {12, 12, 12, 12, 12, 0});
    w32(kS4Arrays + 4 * 6, array_with(1, list({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}), empty));
    clear_record();
    w8(kRecord + fb::kKeptColour, 3);
    // Entry 3 of the part list is 0 and leaves the record alone, so this 5219 at 0x214 + 12 is
    // still there when the threshold is applied: 5219 + 2 x 3 = 5225.
    w16(kRecord + 0x220, 5219);
    run_entry(func_80019558, {.s3 = 1, .s4 = 6});
    EXPECT_EQ(rec16(8 * 12), 0x510);
    EXPECT_EQ(rec16(0x214), 0) << "cleared by the list's +6";
    EXPECT_EQ(rec16(0x218), 5218) << "5218 itself stays";
    EXPECT_EQ(rec16(0x21C), 0) << "cleared by the list's +0x14";
    EXPECT_EQ(rec16(0x220), 5219 + 6);
    EXPECT_EQ(flags(), 0u);
    // With this address as the s4 array the flag is set and nothing clears +0x214, so it keeps the
    // 0x5000 from the part list.
    w32(kS4Arrays + 4 * 6, 0x80040B88);
    clear_record();
    run_entry(func_80019558, {.s3 = 1, .s4 = 6});
    EXPECT_EQ(rec16(0x214), 0x5000);
    EXPECT_EQ(flags(), fb::kFlagPlainFirstArray);
}

// The id triple: T by column (descriptor +15's column byte), row (s8 from
// s3) and descriptor +9; record +0xA0/+0x20 from it and a1 = T.
TEST_F(FigureBuilder, StageDIdTriple) {
    stop_at({kAfterStageD});
    part_files();
    // Triple (column, row, +9) holds ids (0, 0x1000 c + 0x100 r + n, 0x2000 + ...).
    for (uint32_t col : {0u, 1u, 3u, 5u, 8u}) {
        std::vector<uint32_t> rows;
        const uint32_t by_row = block(16);
        for (uint32_t r = 0; r < 4; ++r) {
            const uint32_t by_n = block(32);
            for (uint32_t n = 0; n < 5; ++n) {
                // The digits spell out the place of the triple: 0x5304 is column 5, row 3, +9 = 4.
                // A wrong index therefore shows in the id itself.
                const uint16_t id = uint16_t(0x1000 * col + 0x100 * r + n);
                w32(by_n + 4 * n, list({0, id, uint16_t(0x2000 + id)}));
            }
            w32(by_row + 4 * r, by_n);
        }
        w32(kTriples + 4 * col, by_row);
    }
    w8(kRows + 2, 3);
    // +9 outside 0 to 4, or a column past 15, falls back to column 0 and +9 = 0, but the row
    // stays, hence 0x0300. With s6 = 29 and column 1, or s6 = 31 and column 8, the first column
    // byte, 5, is used instead. s6 = 30 leaves column 1 alone, and s6 = 31 leaves column 3 alone.
    const struct {
        int d9, column, s6;
        uint16_t id;
    } cases[] = {
        {4, 5, 0, 0x5304},  {0, 3, 0, 0x3300},  {5, 3, 0, 0x0300}, {-1, 3, 0, 0x0300},
        {2, 16, 0, 0x0300}, {2, 0xFF, 0, 0x0300},                   // column past 15: the default triple
        {2, 1, 29, 0x5302}, {2, 8, 31, 0x5302}, {2, 1, 30, 0x1302}, {2, 3, 31, 0x3302},
    };
    w8(kTripleColumns, 5); // the column that replaces 1 and 8 for s6 29 and 31
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "+9 " << c.d9 << " column " << c.column << " s6 " << c.s6);
        desc(9, c.d9);
        desc(15, 6);
        w8(kTripleColumns + 6, uint8_t(c.column));
        clear_record();
        run_entry(func_80019558, {.s3 = 2, .s6 = c.s6});
        EXPECT_EQ(rec16(0x20), c.id);
        EXPECT_EQ(rec16(0xA0), 0x2000 + c.id);
        // a1 must still point at the triple when stage D leaves, because its first halfword is
        // read through a1 before stage E is entered.
        EXPECT_EQ(w16(left_reg(A1) + 2), c.id);
        EXPECT_EQ(left_reg(30), 3u) << "s8 = the row";
    }
}

// ==== Stage E ========================================================================================

class FigureBuilderSchemes : public FigureBuilder {
protected:
    void SetUp() override {
        FigureBuilder::SetUp();
        stop_at({kAfterStageE});
    }
    void run_scheme(const Selectors& s, uint32_t v1, uint32_t record_flags) {
        // func_80019E90 is entered with the flags already loaded into v0, so the record and the
        // register have to agree.
        w32(kRecord + fb::kFlags, record_flags);
        run_entry(func_80019E90, s, {{V1, v1}, {V0, record_flags}});
        // Stage E first uses s8 as the row and then loads the caller's value back. The epilogue
        // leaves s8 alone, so the value has to be right by this point.
        EXPECT_EQ(left_reg(30), caller_value(30)) << "s8 restored from the frame";
    }
};

TEST_F(FigureBuilderSchemes, Scheme1) {
    // Selectors: s5 = +9 (3), s6 = +12 (22), s3 = +15 (4), s7 = +18 (5), s4 = +21 (12).
    desc(9, 2);
    desc(12, 6);
    desc(15, 3);
    desc(18, 4);
    desc(21, 7);
    const int row = 1;
    const uint32_t a = list({0xA00, 0xA02, 0xA04});
    // The nesting shows the order of the indexes: s7 = 4, then s3 = 3, the row 1 and s5 = 2. The X
    // table below goes by s5, row and s4 instead, Q by s3 and Y by s6.
    w32(kScheme1A + 4 * 4, array_with(3, array_with(row, array_with(2, a, empty), array1), array2));
    w32(kScheme1Q + 4 * 3, list({0, 0xB02, 0}));
    w32(kScheme1Y + 4 * 6, list({0xC00, 0xC02, 0xC04}));
    w16(kScheme1Ids244 + 2 * 6, 0xD44);
    const uint32_t x = list({0xE00, 0xE02});
    w32(kScheme1X + 4 * 2, array_with(row, array_with(7, x, empty), array1));
    // Row 6, by s6, of 4 bytes each. +19 = 5 and +23 = 31 stay as chosen, while +20 = 0 and +22 =
    // 32 give way to 12 and 13.
    bytes_at(kColourSets + 4 * 6, {11, 12, 13, 14});
    desc(19, 5);
    desc(20, 0);
    desc(22, 32);
    desc(23, 31);
    clear_record();
    run_scheme({.s8 = row}, 0x1234, fb::kFlagScheme1);
    const struct {
        uint32_t at;
        uint16_t value;
    } expected[] = {
        {0x22, 0xC02}, {0x2A, 0xC04}, // Q's +4 is 0: both from Y {0x20, 0xA02}, {0x28, 0xA04}, {0xA0, 0xA00}, {0xAA, 0xE02}, {0xAC, 6441},
        {0xA8, 0xE00}, {0xA4, 6441},  {0x24, 6441},  {0x2C, 6441},  {0xA2, 0xC00}, {0x246, 6441}, {0x244, 0xD44},
    };
    for (const auto& e : expected) EXPECT_EQ(rec16(e.at), e.value) << std::hex << "+0x" << e.at;
    EXPECT_EQ((std::vector<int>{rec8(0x251), rec8(0x252), rec8(0x253), rec8(0x254)}),
              (std::vector<int>{5, 12, 13, 31}))
        << "0 and 32 or more take the colour set's byte";
    EXPECT_EQ(rec8(fb::kColourSet), 6);
    EXPECT_EQ(flags(), fb::kFlagScheme1 | fb::kFlagScheme1Variant);
    EXPECT_EQ((std::vector<uint32_t>{left_reg(S3), left_reg(S4), left_reg(S5), left_reg(S6), left_reg(S7)}),
              (std::vector<uint32_t>{3, 7, 2, 6, 4}));
}

TEST_F(FigureBuilderSchemes, Scheme1Cases) {
    // Q has an id at +4 here, so +0x22 and +0x2A come from Q itself; where that halfword is 0, Y
    // supplies both.
    w32(kScheme1Q, list({0, 0xB02, 0xB04}));
    w32(kScheme1Y + 4 * 19, list({0xC00, 0xC02, 0xC04}));
    const uint32_t a = list({0xA00, 0xA02, 0xA04});
    w32(kScheme1A + 4 * 3, array_with(0, array_with(0, array_with(0, a, empty), array1), array2));
    // The halfword after 0xE00 is 0. With s4 = 11 this makes X supply +0xA0 in place of the 5625
    // that goes with s6 = 19, and it adds flag 0x80.
    const uint32_t x_one = list({0xE00});
    w32(kScheme1X, array_with(0, array_with(11, x_one, empty), array1));
    bytes_at(kColourSets + 4 * 19, {21, 22, 23, 24});
    const struct {
        int d12, d18, d21;
        uint32_t flags_in;
        uint16_t h28, hA0, h2A, h22;
        std::vector<int> numbers;
        uint32_t flags_out;
    } cases[] = {
        // s6 = 19: fixed ids for +0x28/+0xA0; +0x2A set by Q stays.
        {19, 0, 0, 0x1, 2106, 5625, 0xB04, 0xB02, {9, 22, 23, 24}, 0x1},
        // s4 = 11 with X's +2 = 0: +0xA0 from X, +0xAA cleared.
        {19, 0, 11, 0x1, 2106, 0xE00, 0xB04, 0xB02, {9, 22, 23, 24}, 0x81},
        // s7 = 3 sets flag 0x100; plain colours leave the bytes to the set.
        {19, 3, 0, 0x801, 2106, 5625, 0xB04, 0xB02, {21, 22, 23, 24}, 0x901},
        // invalid selectors become 0: s6 = +12 22 -> 0 (its own tables).
        {22, 0, 12, 0x1, 0xA04, 0xA00, 0xB04, 0xB02, {9, 0, 0, 0}, 0x1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "+12 " << c.d12 << " +18 " << c.d18 << " +21 " << c.d21);
        desc(9, 0);
        desc(12, c.d12);
        desc(15, 0);
        desc(18, c.d18);
        desc(21, c.d21);
        desc(19, 9);
        // A goes by s7 first, so the list is put where the case will look for it: at 3 for the
        // case with +18 = 3 and at 0 for the others.
        w32(kScheme1A + 4 * uint32_t(c.d18 < 5 ? c.d18 : 0),
            array_with(0, array_with(0, array_with(0, a, empty), array1), array2));
        clear_record();
        run_scheme({}, 0x1234, c.flags_in);
        EXPECT_EQ(rec16(0x28), c.h28);
        EXPECT_EQ(rec16(0xA0), c.hA0);
        EXPECT_EQ(rec16(0x2A), c.h2A);
        EXPECT_EQ(rec16(0x22), c.h22);
        EXPECT_EQ((std::vector<int>{rec8(0x251), rec8(0x252), rec8(0x253), rec8(0x254)}), c.numbers);
        EXPECT_EQ(flags(), c.flags_out);
    }
}

TEST_F(FigureBuilderSchemes, Scheme0) {
    w16(kShadeIds + 2 * 2, 0xA4A4);     // +0xA4 by kept colour 2
    // Each row has four halfwords, one for each kept colour, so the next rows begin 8 and 16 bytes
    // on.
    w16(kShadeIds + 8 + 2 * 2, 0x2C2C); // +0x2C
    w16(kShadeIds + 16 + 2 * 2, 0x2424); // +0x24
    // The row goes by the kept colour, 2, and the entry in it by the kept variant, 3.
    const auto by_colour = [&](uint32_t table, uint16_t id) { w32(table + 4 * 2, list({0, 0, 0, id})); };
    by_colour(kByColour226, 0x226);
    by_colour(kByColour22A, 0x22A);
    by_colour(kByColour22E, 0x22E);
    by_colour(kByColour232, 0x232);
    w32(kD15Parts + 4 * 4, list({0x224, 0x228, 0}));
    // +12 = 40 reads 50 from table A. Less the 8 of +21 this gives 42 at +0x24C, and less the held
    // part's 3 it gives 47 at +0x24D. The 70 in table B differs so that a mix-up of the tables
    // would show.
    w8(kShadesA + 40, 50);
    w8(kShadesB + 40, 70);
    w8(kD21Shades + 9, 8);
    // Held part 10: shade 3 from table A; s7 part 40: borrows row 1.
    w8(kShades + 10, 3);
    w8(kShadeKinds + 10, 4);
    w8(kShades + 40, uint8_t(-2));
    w8(kShadeKinds + 40, 2);
    // Shade -2 leads to this row, 4 bytes in. Its second id is 0 and is not stored, so +0x23C
    // keeps the 0x3C3C written beforehand.
    w32(kBorrowed + 4, list({0xB0B, 0}));
    desc(9, 1);
    desc(12, 40);
    desc(15, 4);
    desc(18, 7);
    desc(21, 9);
    clear_record();
    w8(kRecord + fb::kKeptColour, 2);
    w8(kRecord + fb::kKeptVariant, 3);
    w16(kRecord + 0x23C, 0x3C3C);
    // v1 carries the first halfword of the id triple at this entry, and scheme 0 stores it at
    // +0x28.
    run_scheme({.s7 = 40, .held = 10}, 0x1234, 0);
    // Several ids are a base plus a selector: 6128 + 40 for +12, 6347 + 9 for +21, 6378 + 10 for
    // the held part. +0x22C is 6238 + 7 from +18 because the third halfword of the +15 part record
    // is 0.
    const struct {
        uint32_t at;
        uint16_t value;
    } expected[] = {
        {0x28, 0x1234}, {0xAC, 0},        {0xAA, 0},        {0xA4, 0xA4A4},  {0x24, 0x2424}, {0x2C, 0x2C2C},
        {0xA2, 6128 + 40}, {0x22, 5993}, {0x2A, 5992},     {0x224, 0x224},  {0x226, 0x226}, {0x228, 0x228},
        {0x22A, 0x22A}, {0x22C, 6238 + 7}, {0x22E, 0x22E}, {0x230, 9 + 6347}, {0x232, 0x232},
        {0x234, 10 + 6378}, {0x236, 5991}, {0x238, 0xB0B}, {0x23A, 5991},   {0x23C, 0x3C3C}, {0x23E, 5991},
        {0x240, 40 + 6378}, {0x242, 5991},
    };
    for (const auto& e : expected) EXPECT_EQ(rec16(e.at), e.value) << std::hex << "+0x" << e.at;
    EXPECT_EQ(int8_t(rec8(0x24C)), 50 - 8);
    EXPECT_EQ(int8_t(rec8(0x24D)), 50 - 3);
    EXPECT_EQ(rec8(0x24E), 0) << "part 40 borrows: no shade difference";
    EXPECT_EQ(flags(), 0u);
}

TEST_F(FigureBuilderSchemes, Scheme0Cases) {
    // The third halfword decides +0x22C: 0xFFFF is negative as a signed halfword and gives 0,
    // while the 0x77 of the next record is stored as it is.
    w32(kD15Parts + 4 * 4, list({0x224, 0x228, 0xFFFF}));
    w32(kD15Parts + 4 * 5, list({0x224, 0x228, 0x77}));
    w32(kBorrowed, list({0xB0, 0xB2}));
    w8(kShades + 5, uint8_t(-1));
    // This byte lets held part 5, whose shade is -1, borrow when +15 is 4. With +15 = 3 the byte
    // is 0, and +0x238 and +0x23C are cleared instead.
    w8(kBorrowByD15 + 4, 1);
    // s6 = 31 and 29 put fixed ids over +0x20 to +0x2C, with +0x20 and +0x28 picked by the row:
    // for 31, row 2 gives 3195 and 3204, row 1 gives 3346 and 3355. Both set 0x200. 31 adds 0x20
    // and is also expected to leave 0 at +0x228 and +0x22A, over the 0x228 from the part record.
    const struct {
        int d12, d15, d18, s6, s8, held;
        uint32_t flags_in;
        std::vector<std::pair<uint32_t, uint16_t>> halfwords;
        uint32_t flags_out;
    } cases[] = {
        // plain colours: 5961 three times.
        {0, 0, 0, 0, 0, 0, 0x800, {{0xA4, 5961}, {0x24, 5961}, {0x2C, 5961}}, 0x800},
        // +12 out of range: no addition; +15 out of range: six halfwords 0.
        {110, 0, 0, 0, 0, 0, 0, {{0xA2, 6128}, {0x224, 0}, {0x22C, 0}, {0x22E, 0}}, 0},
        {-1, 16, 0, 0, 0, 0, 0, {{0xA2, 6128}, {0x224, 0}}, 0},
        // +4 of P negative: 0; positive: itself; +18 not below its size: no addition.
        {0, 4, 0, 0, 0, 0, 0, {{0x22C, 0}}, 0},
        {0, 5, 0, 0, 0, 0, 0, {{0x22C, 0x77}}, 0},
        // s6 31 / 29 by the row in s8.
        {0, 5, 0, 31, 2, 0, 0, {{0x20, 3195}, {0x28, 3204}, {0x24, 5563}, {0x22, 5564}, {0x2C, 5561}, {0x2A, 5562}, {0x22A, 0}, {0x228, 0}}, 0x220},
        {0, 5, 0, 31, 1, 0, 0, {{0x20, 3346}, {0x28, 3355}}, 0x220},
        {0, 5, 0, 29, 0x102, 0, 0, {{0x20, 2640}, {0x28, 2641}, {0x24, 5529}, {0x22, 5530}, {0x2C, 5527}, {0x2A, 5528}}, 0x200},
        {0, 5, 0, 29, 3, 0, 0, {{0x20, 2982}, {0x28, 2983}}, 0x200},
        // held part 5 borrows row 0 through +15's byte.
        {0, 4, 0, 0, 0, 5, 0, {{0x234, 5 + 6378}, {0x238, 0xB0}, {0x23C, 0xB2}}, 0},
        // ... and clears both when it may not borrow.
        {0, 3, 0, 0, 0, 5, 0, {{0x238, 0}, {0x23C, 0}}, 0},
        // no held part: nothing of it.
        {0, 3, 0, 0, 0, 0, 0, {{0x234, 0x5555}, {0x238, 0x5555}, {0x236, 0x5555}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "+12 " << c.d12 << " +15 " << c.d15 << " s6 " << c.s6 << " s8 " << c.s8
                                        << " held " << c.held);
        desc(12, c.d12);
        desc(15, c.d15);
        desc(18, c.d18);
        clear_record();
        // Tells a written 0 from a halfword that was never touched: without a held part, +0x234,
        // +0x236 and +0x238 must still read 0x5555.
        for (uint32_t at = 0x224; at < 0x240; at += 2) w16(kRecord + at, 0x5555);
        run_scheme({.s6 = c.s6, .s8 = c.s8, .held = c.held}, 0, c.flags_in);
        for (auto [at, value] : c.halfwords) EXPECT_EQ(rec16(at), value) << std::hex << "+0x" << at;
        EXPECT_EQ(flags(), c.flags_out);
    }
}

// ==== Stage F ========================================================================================

TEST_F(FigureBuilder, EpilogueRestoresS0ToS7AndTheStack) {
    const uint32_t frame = enter_frame({});
    // s0 to s7 get a value that is not the caller's, so the check passes only if the epilogue
    // loads them from the frame. s8 and ra get marks of their own, which have to survive.
    for (int r = 16; r <= 23; ++r) reg(r, 0x1234);
    reg(30, 0x3030);
    reg(RA, 0x80019000);
    ASSERT_TRUE(run(func_8001A830));
    for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), caller_value(r)) << r;
    EXPECT_EQ(reg(SP), frame + fb::kFrameSize);
    EXPECT_EQ(reg(30), 0x3030u) << "s8 is restored before stage E leaves";
    EXPECT_EQ(reg(RA), 0x80019000u) << "ra is reloaded by the code that jumps here";
}

} // namespace
