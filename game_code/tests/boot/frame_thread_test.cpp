// The frame thread: the words of a frame chunk's opening, runs of slots
// through a double of the far code's material step, the close and submit,
// the overflow guard of the display-list area; then the thread itself on the
// runtime's threads, with the test as the requesting game thread and the
// scheduler's submit and replies played by the test.
#include <mutex>

#include "fan_edition_kit.hpp"
#include "game_code/boot_layout.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"

// Checks how the frame thread turns the draw list into display-list chunks. The opening
// func_80002E40 writes the set-up commands, func_80002B84 appends a run of entries of one kind,
// and func_80003120 closes the list, submits the task and flips between two frame records.
// Appending goes through a write position held in memory, shared with the far code, which jumps
// back into the run after each slot. FrameChunks calls these routines singly; FrameThreadRun
// starts the real thread and plays its partners, sending requests, retraces and chunk completions
// by hand.
GAME_DECL(8000178C);
GAME_DECL(8000179C);
GAME_DECL(80002B84);
GAME_DECL(80002CDC);
GAME_DECL(80002DE4);
GAME_DECL(80002E40);
GAME_DECL(80003120);
GAME_DECL(800032EC);
GAME_DECL(80003330);
GAME_DECL(800036B4);
GAME_DECL(800039A4);

namespace {

using namespace game_test;
using namespace game_code::boot;

// The same address the work area gets on a first boot from an empty heap.
constexpr uint32_t kW = 0x80368AF0;
// The far code's material step lies at a fixed distance below the work area, so it is found from
// the work area's address and moves with it.
constexpr uint32_t kMaterial = kW - kSlotMaterialOffset;
constexpr uint32_t kRecord0 = 0x80100000;
constexpr uint32_t kRecord1 = 0x80104000;
constexpr uint32_t kView = 0x80108000;
constexpr uint32_t kSegmentOne = 0x80108100;
constexpr uint32_t kSlots = 0x80110000; // 0xC0 apart
constexpr uint32_t kNodes = 0x80118000; // 0x100 apart
constexpr uint32_t kPosition = 0x80108200; // write-position word of the unit tests

using Commands = std::vector<DlCommand>;

uint32_t slot(uint32_t k) { return kSlots + 0xC0 * k; }
uint32_t node(uint32_t k) { return kNodes + 0x100 * k; }

// The clear as 60 bands of four rows. Coordinates carry two fraction bits: band k starts at row
// 4k, written 16k, and ends at row 4k + 3, written 16k + 12. The right edge 0x77C is 479 * 4.
Commands rectangles() {
    Commands out;
    for (uint32_t k = 0; k < 60; ++k) out.push_back({0xF677C000u | (16 * k + 12), 16 * k});
    return out;
}

// The expected start of a chunk. Setting the framebuffer, fill mode and the clear belong to a
// frame's first chunk only; in a later one they would wipe what the earlier chunks drew.
Commands opening(bool first, uint16_t perspective, uint32_t framebuffer, const Commands& clear) {
    Commands out = {{0xDB060000, 0}, {0xDB060004, kSegmentOne & 0x1FFFFFFF}, {0xDB0E0000, perspective},
                    {0xDE000000, 0x01000010}};
    if (first) {
        // The low bits 0x1DF are the line width less one, 480 - 1.
        out.push_back({0xFF1001DF, framebuffer & 0x7FFFFFFF});
        out.push_back({0xE3000A01, 0x00300000});
        out.push_back({0xE200001C, 0});
        out.insert(out.end(), clear.begin(), clear.end());
        out.push_back({0xE7000000, 0});
    }
    // Written for first and later chunks alike; among them is the switch back from fill mode,
    // without which the clear's mode would still be on when the slots are drawn.
    const Commands modes = {{0xD7000002, 0xFFFFFFFF},
                            {0xD9C0F9FA, 0},
                            {0xD9FFFFFF, 0x00200404},
                            {0xE3000A01, 0},
                            {0xE3001001, 0x00008000}};
    out.insert(out.end(), modes.begin(), modes.end());
    return out;
}

// One fill word holds two 16-bit pixels, so 0x0001 twice is black with the alpha bit set. It is
// set once, before the first band.
Commands solid_clear() {
    Commands out = {{0xF7000000, 0x00010001}};
    const Commands r = rectangles();
    out.insert(out.end(), r.begin(), r.end());
    return out;
}

Commands concat(std::initializer_list<Commands> parts) {
    Commands out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class FrameChunks : public FanEditionTest {
protected:
    // The far double writes one marker command per slot unless told not to,
    // then draws the slot (func_80002CDC) or skips a slot without display list
    // (func_80002DE4), as the far code does.
    bool far_writes_material = true;

    void SetUp() override {
        FanEditionTest::SetUp();
        w32(kWorkAreaPointer, kW);
        w32(kSegmentOneBlock, kSegmentOne);
        w32(kFrameRecords, kRecord0);
        w32(kFrameRecords + 4, kRecord1);
        w16(kRecordIndex, 0);
        w32(kView + kViewFramebuffer, kFramebuffer1);
        w16(kView + kViewPerspective, 0x1234);
        // Colour tables: record index r, colour slot c.
        for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t c = 0; c < 4; ++c) {
                // The value tells its origin: record 1, colour slot 2 gives 0x20000002 here and
                // 0x40000002 for the environment colour, so a wrong record or slot shows in the
                // command.
                w32(kPrimitiveColours + 16 * r + 4 * c, 0x10000000 * (r + 1) + c);
                w32(kEnvironmentColours + 16 * r + 4 * c, 0x20000000 * (r + 1) + c);
            }
        }
        // On entry r16 is the slot, r17 the address of the write-position word and r20 the index
        // in the draw list. Each marker carries index and slot, so the list itself shows the order
        // in which the far code was entered.
        fake(kMaterial, [this](uint8_t* r, zarnet_context* c) {
            if (far_writes_material) {
                const uint32_t at = zarnet_mem::read_u32(r, c->r17);
                zarnet_mem::write_u32(r, guest(at), 0xFC000000u | U32(c->r20));
                zarnet_mem::write_u32(r, guest(at + 4), U32(c->r16));
                // The position must be stored back before returning to the run, which reads it
                // from memory for its next command.
                zarnet_mem::write_u32(r, c->r17, at + 8);
            }
            const uint32_t s = U32(c->r16);
            if (zarnet_mem::read_u32(r, guest(s + kSlotDisplayList)) == 0) {
                func_80002DE4(r, c);
                return;
            }
            // func_80002CDC expects the node in r3 and its skip-colours byte in r2, so both are
            // loaded before the jump.
            c->r3 = guest(zarnet_mem::read_u32(r, guest(s + kSlotNode)));
            c->r2 = zarnet_mem::read_u8(r, c->r3 + kNodeSkipColours);
            func_80002CDC(r, c);
        });
    }

    // Slot k of kind `kind` owned by node k, colour slot k & 3, with `vertices`
    // console vertices (0: no vertex load) and a display list (0: none).
    void make_slot(uint32_t k, uint32_t kind, uint32_t next, uint32_t vertices, uint32_t list, bool skip_colours = false) {
        w32(slot(k) + kSlotKind, kind);
        w32(slot(k) + kSlotNode, node(k));
        w32(slot(k) + kSlotNext, next);
        // The 0x01 in the high byte is noise: only the low byte is the vertex count.
        w16(slot(k) + kSlotVertexCount, uint16_t(0x0100 | vertices));
        w16(slot(k) + kSlotFirstVertex, uint16_t(k));
        w32(slot(k) + kSlotVertices, vertices ? 0x80120000 + 0x400 * k : 0);
        w32(slot(k) + kSlotDisplayList, list);
        w8(node(k) + kNodeSkipColours, skip_colours ? 1 : 0);
        // The 0x30 is noise as well; the low two bits choose the colour slot.
        w8(node(k) + kNodeColourSlot, uint8_t(0x30 | (k & 3)));
    }
    // Writes the entries and their count together; a slot reached only through another slot's
    // chain must not be listed.
    void draw_list(std::initializer_list<uint32_t> first_slots) {
        uint32_t i = 0;
        for (uint32_t s : first_slots) w32(kDrawList + 4 * i++, s);
        w16(kDrawListCount, uint16_t(i));
    }

    // The commands the boot segment writes for slot k, given what the far
    // double wrote at index `index`.
    Commands matrices(uint32_t k, uint32_t f) const {
        // Each slot holds two 64-byte matrices from offset 0x38 on, and f picks one: 0x38 for set
        // 0, 0x78 for set 1.
        Commands out = {{0xDC38000E, (slot(k) + 0x38 + 64 * f) & 0x1FFFFFFF}, {0xDB0C0000, 0x00010000}};
        const uint32_t vertices = w32(slot(k) + kSlotVertices);
        if (vertices != 0) {
            const uint32_t count = w16(slot(k) + kSlotVertexCount) & 0xFF;
            // The command holds the count and the end index, not the first: slot 1 with 4 vertices
            // gives 4 << 12 and (1 + 4) << 1, together 0x0100400A.
            out.push_back({0x01000000u | (count << 12) | (((k + count) & 0x7F) << 1), vertices & 0x1FFFFFFF});
        }
        return out;
    }
    // The commands that follow a slot's material: two colours unless the node skips them, then the
    // call of its display list by physical address.
    Commands drawn(uint32_t k, uint32_t index, uint32_t record_index, bool colours = true) const {
        Commands out = {{0xFC000000u | index, slot(k)}};
        if (colours) {
            out.push_back({0xFA000000, 0x10000000 * (record_index + 1) + (k & 3)});
            out.push_back({0xFB000000, 0x20000000 * (record_index + 1) + (k & 3)});
        }
        out.push_back({0xDE000000, w32(slot(k) + kSlotDisplayList) - 0x80000000});
        return out;
    }

    // Runs func_80002B84 from index `start` with the write position at `at`;
    // the index it returns, the commands it wrote.
    std::pair<int32_t, Commands> run_slots(uint32_t at, uint32_t f, uint32_t start) {
        w32(kPosition, at);
        const int32_t j = call(func_80002B84, {kPosition, f, start});
        return {j, read_display_list(rdram, at, w32(kPosition))};
    }
};

TEST_F(FrameChunks, OpeningsOfFirstAndLaterChunks) {
    call(func_80002E40, {kView, 1});
    // 74 commands in all: 4 at the start, 3 to set up the clear, 1 fill colour and 60 bands, 1
    // sync and 5 modes. The routine returns the address just after them, 0x250 bytes in.
    EXPECT_EQ(v0(), kRecord0 + 8 * (4 + 3 + 61 + 1 + 5));
    EXPECT_EQ(read_display_list(rdram, kRecord0, v0()), opening(true, 0x1234, kFramebuffer1, solid_clear()));
    EXPECT_EQ(read_display_list(rdram, kRecord0 + 8 * 67, kRecord0 + 8 * 68),
              (Commands{{0xF677C3BC, 0x000003B0}})) << "the last band, rows 236-239";

    w16(kRecordIndex, 1);
    call(func_80002E40, {kView, 0});
    EXPECT_EQ(read_display_list(rdram, kRecord1, v0()), opening(false, 0x1234, 0, {}));
}

TEST_F(FrameChunks, AGradientSetsTheFillColourOnlyWhenItChanges) {
    // Bands from entry 5: three of A, two of B, then zeros.
    for (uint32_t i = 0; i < 120; ++i) w32(kGradientColours + 4 * i, 0);
    // With first band 5, band 0 takes entry 5: bands 0 to 2 get the first colour, 3 and 4 the
    // second, and from band 5 on the colour is 0, set once for the remaining 55.
    for (uint32_t i = 5; i < 8; ++i) w32(kGradientColours + 4 * i, 0xAAAA0001);
    for (uint32_t i = 8; i < 10; ++i) w32(kGradientColours + 4 * i, 0xBBBB0001);
    w8(kView + kViewGradient, 1);
    w8(kView + kViewFirstBand, 5);
    call(func_80002E40, {kView, 1});
    const Commands r = rectangles();
    Commands clear = {{0xF7000000, 0xAAAA0001}, r[0], r[1], r[2], {0xF7000000, 0xBBBB0001}, r[3], r[4],
                      {0xF7000000, 0}};
    clear.insert(clear.end(), r.begin() + 5, r.end());
    EXPECT_EQ(read_display_list(rdram, kRecord0, v0()), opening(true, 0x1234, kFramebuffer1, clear));

    // All colours 0: no fill colour at all; the rectangles use what the
    // rasteriser holds.
    w8(kView + kViewFirstBand, 20);
    // The opening does not switch records, so this second call writes over the first one's list in
    // record 0.
    call(func_80002E40, {kView, 1});
    EXPECT_EQ(read_display_list(rdram, kRecord0, v0()), opening(true, 0x1234, kFramebuffer1, rectangles()));
}

TEST_F(FrameChunks, ARunWritesEntriesOfOneKindThroughTheFarCode) {
    // Slot 1 is chained to slot 0, so both belong to draw-list entry 0. An entry's matrices and
    // vertices are written for its whole chain before the first of its slots is drawn, and both
    // markers carry index 0.
    make_slot(0, 0, slot(1), 16, 0x80140000);
    make_slot(1, 0, 0, 4, 0x80140100, true);
    make_slot(2, 0, 0, 0, 0x80140200);
    make_slot(3, 0, 0, 8, 0); // nothing to draw: the far code skips it
    make_slot(4, 1, 0, 8, 0x80140400);
    draw_list({slot(0), slot(2), slot(3), slot(4)});
    w16(kRecordIndex, 1);
    const uint32_t saved[] = {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8};
    // Distinct values in s0 to s7 and s8, which the run uses itself and must give back to its
    // caller.
    for (int i = 0; i < 8; ++i) reg(16 + i, saved[i]);
    reg(30, 0x9);
    ctx.r31 = guest(0x80001234);
    w32(kPosition, kRecord1 + 0x100);
    arg(0, kPosition);
    arg(1, 1);
    arg(2, 0);
    ASSERT_TRUE(run(func_80002B84));
    // Entry 3 has another kind, so it is left for a chunk of its own and its index is returned as
    // the place to go on from.
    EXPECT_EQ(int32_t(v0()), 3) << "the kind-1 entry starts the next run";
    const Commands expected = concat({matrices(0, 1), matrices(1, 1), drawn(0, 0, 1), drawn(1, 0, 1, false),
                                      matrices(2, 1), drawn(2, 1, 1), matrices(3, 1), {{0xFC000002, slot(3)}}});
    EXPECT_EQ(read_display_list(rdram, kRecord1 + 0x100, w32(kPosition)), expected)
        << describe_display_list(rdram, kRecord1 + 0x100, w32(kPosition));
    // The far code was entered as its contract says.
    const auto far = calls_to(kMaterial);
    // One entry per slot, not per draw-list entry: slots 0 and 1 of the chain, then 2 and 3. Slot
    // 3 counts too, though it draws nothing.
    ASSERT_EQ(far.size(), 4u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reg(16 + i), saved[i]) << "s" << i;
    EXPECT_EQ(reg(30), 0x9u);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x80001234u);
}

TEST_F(FrameChunks, TheFarCodeIsEnteredWithTheRunsRegistersAndFrame) {
    make_slot(0, 1, 0, 0, 0x80140000);
    make_slot(1, 1, 0, 0, 0x80140100);
    draw_list({slot(0), slot(1)});
    Registers at_entry[2];
    int entries = 0;
    // Replaces the double from SetUp so that the registers are captured before anything changes
    // them.
    fake(kMaterial, [&](uint8_t* r, zarnet_context* c) {
        at_entry[entries++] = Registers::of(*c);
        c->r2 = 0;
        c->r3 = guest(zarnet_mem::read_u32(r, c->r16 + kSlotNode));
        func_80002CDC(r, c);
    });
    w32(kPosition, kRecord0);
    call(func_80002B84, {kPosition, 0, 0});
    ASSERT_EQ(entries, 2);
    for (int i = 0; i < 2; ++i) {
        const Registers& e = at_entry[i];
        // r8 to r10 hold ready-made command words, r19 the address of the current draw-list entry,
        // r20 its index and r30 the kind. The far code relies on this layout and on the 56-byte
        // frame, so moving any of it breaks the jump back.
        EXPECT_EQ(U32(e.r[8]), 0xDE000000u);
        EXPECT_EQ(U32(e.r[9]), 0xFB000000u);
        EXPECT_EQ(U32(e.r[10]), 0xFA000000u);
        EXPECT_EQ(U32(e.r[16]), slot(uint32_t(i)));
        EXPECT_EQ(U32(e.r[17]), kPosition);
        EXPECT_EQ(U32(e.r[19]), kDrawList + 4 * uint32_t(i));
        EXPECT_EQ(U32(e.r[20]), uint32_t(i));
        EXPECT_EQ(U32(e.r[30]), 1u) << "the run's kind";
        EXPECT_EQ(U32(e.r[29]), kStackTop - 56);
    }
}

// Runs are chains of jumps: however many slots, the far code (here a double
// that jumps back as the far code does) is entered at one host stack depth.
std::vector<uintptr_t> g_far_depths;
// The forced tail call makes this a jump: its host frame is gone before the run goes on. With an
// ordinary call each slot would leave one more frame on the host stack.
void far_material_jump(uint8_t* rdram, zarnet_context* ctx) {
    g_far_depths.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    ctx->r2 = 1;
    [[clang::musttail]] return func_80002CDC(rdram, ctx);
}

TEST_F(FrameChunks, ALongRunGrowsNoHostStack) {
    // Even slots chain to the next odd one, so 20 draw-list entries reach 40 slots and the test
    // covers both the step along a chain and the step between entries.
    for (uint32_t k = 0; k < 40; ++k) make_slot(k, 0, k % 2 == 0 ? slot(k + 1) : 0, 0, 0x80140000);
    for (uint32_t k = 0; k < 20; ++k) w32(kDrawList + 4 * k, slot(2 * k));
    w16(kDrawListCount, 20);
    g_far_depths.clear();
    // A fake calls its body as an ordinary function and would add host frames itself, so the
    // double is registered directly as the loaded function.
    game_code::remove_all_fakes();
    zarnet::overlays::add_loaded_function(int32_t(kMaterial), far_material_jump);
    w32(kPosition, kRecord0);
    call(func_80002B84, {kPosition, 0, 0});
    // Removed before the first ASSERT, which may leave the test early and would otherwise keep the
    // double registered for later tests.
    zarnet::overlays::remove_loaded_function(int32_t(kMaterial), far_material_jump);
    ASSERT_EQ(g_far_depths.size(), 40u);
    for (uintptr_t d : g_far_depths) EXPECT_EQ(d, g_far_depths[0]);
}

// A run stops before an entry that would pass the display-list area's end
// (leaving room for the close) and says so once; the run's first entry keeps
// the slots that fit.
TEST_F(FrameChunks, ARunStopsAtTheDisplayListAreasEnd) {
    far_writes_material = false;
    // Six commands of 8 bytes: two for the matrix, one vertex load, two colours and the
    // display-list call. The marker is switched off to keep that size.
    for (uint32_t k = 0; k < 30; ++k) make_slot(k, 0, 0, 8, 0x80140000); // 48 bytes each
    std::vector<uint32_t> list;
    for (uint32_t k = 0; k < 30; ++k) w32(kDrawList + 4 * k, slot(k));
    w16(kDrawListCount, 30);
    // The last 16 bytes are kept for the two commands of the close.
    const uint32_t limit = kRecord0 + kDisplayListArea - 16;
    // Leaves 520 bytes: ten entries take 480, and the 40 left are too few for an eleventh.
    // Starting at index 3, the run returns 13.
    const uint32_t start = limit - 48 * 10 - 40; // ten entries fit
    const auto [j, written] = run_slots(start, 0, 3);
    EXPECT_EQ(j, 13);
    EXPECT_EQ(written.size(), 10u * 6u);
    EXPECT_LE(w32(kPosition), limit);

    // One entry whose chain alone passes the end: the slots that fit.
    for (uint32_t k = 0; k < 29; ++k) w32(slot(k) + kSlotNext, slot(k + 1));
    const auto [j2, partial] = run_slots(limit - 48 * 3 - 8, 0, 0);
    // With 152 bytes left, three slots of 48 fit. The entry still counts as done and 1 is
    // returned; returning 0 would make the caller try the same entry again without end.
    EXPECT_EQ(j2, 1);
    EXPECT_EQ(partial.size(), 3u * 6u);
    EXPECT_NE(run_stderr().find("are not drawn"), std::string::npos) << run_stderr();
}

TEST_F(FrameChunks, CloseFillsTheTaskSubmitsItAndSwitchesRecords) {
    const struct {
        // Any kind other than 0 selects the second microcode, as the row with kind 7 shows, and
        // the flags depend only on whether the chunk is the frame's last.
        uint32_t index, last, kind, flags, text, data;
    } cases[] = {{0, 1, 0, 0x63, 0x8003A350, 0x80049DE0}, {1, 0, 1, 3, 0x8003B6F0, 0x8004A200},
                 {0, 0, 7, 3, 0x8003B6F0, 0x8004A200}};
    fake(0x80000614);
    for (const auto& c : cases) {
        calls.clear();
        w16(kRecordIndex, uint16_t(c.index));
        const uint32_t record = c.index == 0 ? kRecord0 : kRecord1;
        const uint32_t task = record + kRecordTask;
        w32(task + 4, 0xFFFFFFFF); // the state word is not written
        // The list so far ends at command 0x123. The close adds two, so the size in the task is
        // 0x125 * 8 bytes, counted from the start of the record.
        call(func_80003120, {kView, record + 0x123 * 8, c.last, c.kind});
        EXPECT_EQ(read_display_list(rdram, record + 0x123 * 8, record + 0x125 * 8),
                  (Commands{{0xE9000000, 0}, {0xDF000000, 0}}));
        const uint32_t expected[] = {0,      0xFFFFFFFF, c.flags,      kFramebuffer1, 1,         2,
                                     0x80039620, 0xD0,   c.text,       0x1000,        c.data,    0x800,
                                     kMatrixStack, 0x400, 0,           0,             record,    0x125 * 8,
                                     kYieldBuffer, 0xC00};
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(w32(task + 4 * i), expected[i]) << "word " << i;
        ASSERT_EQ(calls_to(0x80000614).size(), 1u);
        EXPECT_EQ(calls_to(0x80000614)[0].a0, task);
        // Flipped with each close, so the next chunk is built in the other record while this one
        // is still being processed.
        EXPECT_EQ(w16(kRecordIndex), 1 - c.index);
    }
}

TEST_F(FrameChunks, ViewRecordSetters) {
    w32(kView + 4, 0xFFFFFFFF);
    call(func_8000178C, {kView, 0x12345});
    // The low half of the argument, 0x2345, goes into the upper halfword, and the two bytes after
    // it are cleared.
    EXPECT_EQ(w32(kView + 4), 0x23450000u);
    f64(0x8004A610, 2.5);
    f64(0x8004A618, 2147483648.0);
    const struct {
        uint32_t shade;
        double scale;
        uint8_t band;
    } cases[] = {{10, 2.5, 25}, {0x1FF, 1.0, 0xFF}, {3, 0.4, 1}, {1, 2147483648.0 + 0x7F, 0x7F}, {2, 2147483648.0, 0}};
    // The band is shade times scale, truncated to a byte: 3 * 0.4 = 1.2 gives 1. Shade is cut to a
    // byte first, so 0x1FF counts as 0xFF. The two rows from 2^31 up cover the separate path for
    // values beyond a signed 32-bit conversion, where the low byte is kept.
    for (const auto& c : cases) {
        f64(0x8004A610, c.scale);
        call(func_8000179C, {kView, 0x101, c.shade});
        EXPECT_EQ(w8(kView + kViewGradient), 1);
        EXPECT_EQ(w8(kView + kViewFirstBand), c.band) << c.shade << " x " << c.scale;
    }
}

TEST_F(FrameChunks, ClearingFramebuffersAndStoppingSound) {
    // The words cover the first of framebuffer 0, the last of framebuffer 1 and the one just past
    // it, which must survive.
    w32(kFramebuffer0, 0xFFFFFFFF);
    w32(kFramebuffer1 + 4 * (kFramebufferWords - 1), 0xFFFFFFFF);
    w32(kFramebuffer1 + 4 * kFramebufferWords, 0xFFFFFFFF);
    EXPECT_EQ(call(func_800036B4, {}), 1);
    EXPECT_EQ(w32(kFramebuffer0), 0u);
    EXPECT_EQ(w32(kFramebuffer1 + 4 * (kFramebufferWords - 1)), 0u);
    EXPECT_EQ(w32(kFramebuffer1 + 4 * kFramebufferWords), 0xFFFFFFFFu);

    int active = 3;
    fake(0x80023D5C);
    // Returns 2, 1, then 0: the routine keeps asking until nothing is active, so three calls are
    // expected.
    fake(0x80023E28, [&](uint8_t*, zarnet_context* c) { c->r2 = uint32_t(--active); });
    call(func_800039A4, {});
    ASSERT_EQ(calls_to(0x80023D5C).size(), 1u);
    EXPECT_EQ(calls_to(0x80023D5C)[0].a0, 3u);
    EXPECT_EQ(calls_to(0x80023D5C)[0].a1, 0u);
    EXPECT_EQ(calls_to(0x80023E28).size(), 3u);
}

// ---- the thread --------------------------------------------------------------------------

class FrameThreadRun : public FrameChunks {
protected:
    // A copy made when the chunk is submitted. The record's memory is reused two chunks later, so
    // reading the list afterwards could show another chunk's commands.
    struct Chunk {
        uint32_t record, flags, text;
        Commands list;
    };
    // The fakes below run on the frame thread while the test reads from its own, so the chunk list
    // is only touched under this lock.
    std::mutex mutex;
    std::vector<Chunk> chunks;
    std::vector<uint32_t> draw_list_sets;
    // The test's own registers for its role as the requesting thread, kept apart from the frame
    // thread's, with a stack of its own.
    zarnet_context test{};
    static constexpr uint32_t kRetrace = 0x80108300; // a retrace record (type 1)

    void SetUp() override {
        FrameChunks::SetUp();
        start_console_os();
        // Threads are created with a console address as entry; this lookup turns it into the
        // function to run.
        velmoor::threads::set_function_lookup(get_function);
        load_section(game_code::Section::main_1050);
        // Only the matrix set is logged and no list is built, so the draw list a test wrote stays
        // in place for each frame.
        fake(0x80002A00, [this](uint8_t*, zarnet_context* c) {
            std::lock_guard lock(mutex);
            draw_list_sets.push_back(U32(c->r4));
        });
        fake(0x80000614, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t task = U32(c->r4);
            // Offsets 0x40 and 0x44 of the task are the list's address and its size in bytes.
            const uint32_t record = zarnet_mem::read_u32(r, guest(task + 0x40));
            const uint32_t size = zarnet_mem::read_u32(r, guest(task + 0x44));
            std::lock_guard lock(mutex);
            chunks.push_back({record, zarnet_mem::read_u32(r, guest(task + 8)),
                              zarnet_mem::read_u32(r, guest(task + 0x20)), read_display_list(r, record, record + size)});
        });
        w16(kRetrace, kClientRetrace);
        for (uint32_t record : {kRecord0, kRecord1}) {
            w16(record + kRecordMessageType, kClientChunkDone);
            w32(record + kRecordReplyQueue, kFrameClientQueue);
            w32(record + kRecordReplyMessage, record + kRecordMessageType);
        }
        zarnet_init_context(&test);
        test.r29 = guest(0x807F0000);
    }

    void os(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
        test.r4 = guest(a0);
        test.r5 = guest(a1);
        test.r6 = guest(a2);
        f(rdram, &test);
    }
    // What the boot routine does for the frame thread.
    void start_frame_thread() {
        os(osCreateMesgQueue_zarnet, kFrameClientQueue, kFrameClientMessages, 16);
        os(osCreateMesgQueue_zarnet, kRequestQueue, kRequestMessages, 1);
        os(osCreateMesgQueue_zarnet, kReplyQueue, kReplyMessages, 1);
        // Stack top and priority are the fifth and sixth arguments and go on the test's stack at
        // sp+16 and sp+20; they must be there before the thread is created.
        w32(U32(test.r29) + 16, kFrameThreadStack);
        w32(U32(test.r29) + 20, 70);
        test.r7 = 0;
        os(osCreateThread_zarnet, kFrameThread, 3, 0x800033D4);
        os(osStartThread_zarnet, kFrameThread);
    }
    // The tests look at the chunks right after this or a message, without waiting. They rely on
    // the frame thread having run until it blocks again before the sender continues.
    void request(uint32_t view) {
        test.r4 = guest(view);
        func_800032EC(rdram, &test);
    }
    void client_message(uint32_t record) { os(osSendMesg_zarnet, kFrameClientQueue, record, 1); }
    // Sends the address of the record's type halfword, the same message SetUp stored as the
    // record's reply.
    void chunk_done(uint32_t record) { client_message(record + kRecordMessageType); }
    std::vector<Chunk> taken_chunks() {
        std::lock_guard lock(mutex);
        // Hands over the chunks and leaves the list empty, so each call shows only what was
        // submitted since the last one.
        return std::exchange(chunks, {});
    }
};

TEST_F(FrameThreadRun, OneKindIsOneLastChunkAndTheNextFrameWaitsForTwoRetraces) {
    make_slot(0, 0, 0, 8, 0x80140000);
    make_slot(1, 0, 0, 0, 0x80140100);
    draw_list({slot(0), slot(1)});
    velmoor::threads::GameThreadScope scope(8, 6);
    start_frame_thread();
    request(kView);
    // SetUp put framebuffer 1 in the view, so finding 0 here shows that the request writes the
    // frame's target into the view; the next frame gets 1.
    EXPECT_EQ(w32(kView + kViewFramebuffer), kFramebuffer0);
    auto got = taken_chunks();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].record, kRecord0);
    EXPECT_EQ(got[0].flags, kChunkLast);
    EXPECT_EQ(got[0].text, 0x8003A350u);
    const Commands expected = concat({opening(true, 0x1234, kFramebuffer0, solid_clear()), matrices(0, 0),
                                      drawn(0, 0, 0), matrices(1, 0), drawn(1, 1, 0),
                                      {{0xE9000000, 0}, {0xDF000000, 0}}});
    EXPECT_EQ(got[0].list, expected);
    EXPECT_EQ(w16(kRecordIndex), 1);

    chunk_done(kRecord0);
    request(kView); // taken at once: the previous frame is complete
    EXPECT_EQ(w32(kView + kViewFramebuffer), kFramebuffer1);
    EXPECT_TRUE(taken_chunks().empty()) << "no frame before two retraces";
    // One retrace is not enough to release the second frame; the chunk appears with the second.
    client_message(kRetrace);
    EXPECT_TRUE(taken_chunks().empty());
    client_message(kRetrace);
    got = taken_chunks();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].record, kRecord1);
    EXPECT_EQ(draw_list_sets, (std::vector<uint32_t>{0, 1})) << "matrix sets alternate per frame";
}

TEST_F(FrameThreadRun, AlternatingKindsAreThreeChunksTwoInFlight) {
    make_slot(0, 0, 0, 0, 0x80140000);
    make_slot(1, 1, 0, 0, 0x80140100);
    make_slot(2, 0, 0, 0, 0x80140200);
    // Kinds 0, 1, 0: runs join only neighbouring entries, so the two entries of kind 0 end up in
    // separate chunks and the drawing order is kept.
    draw_list({slot(0), slot(1), slot(2)});
    velmoor::threads::GameThreadScope scope(8, 6);
    start_frame_thread();
    request(kView);
    auto got = taken_chunks();
    ASSERT_EQ(got.size(), 2u) << "at most two chunks in flight";
    EXPECT_EQ(got[0].record, kRecord0);
    EXPECT_EQ(got[0].flags, kChunkInner);
    EXPECT_EQ(got[1].record, kRecord1);
    EXPECT_EQ(got[1].flags, kChunkInner);
    EXPECT_EQ(got[1].text, 0x8003B6F0u) << "kind 1's microcode";
    EXPECT_EQ(got[1].list, concat({opening(false, 0x1234, 0, {}), matrices(1, 0), drawn(1, 1, 1),
                                   {{0xE9000000, 0}, {0xDF000000, 0}}}));
    client_message(kRetrace); // not a chunk's end
    EXPECT_TRUE(taken_chunks().empty());
    // There are just two records, so the third chunk has to wait until record 0 is free again. A
    // retrace in between must not be taken for that.
    chunk_done(kRecord0);
    got = taken_chunks();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].record, kRecord0);
    EXPECT_EQ(got[0].flags, kChunkLast);
    EXPECT_EQ(w16(kRecordIndex), 1) << "flipped per chunk: three times";
}

TEST_F(FrameThreadRun, AnEmptyFrameAndASynchronisationDrawNothing) {
    draw_list({});
    velmoor::threads::GameThreadScope scope(8, 6);
    start_frame_thread();
    request(kView);
    EXPECT_EQ(w32(kView + kViewFramebuffer), kFramebuffer0);
    EXPECT_TRUE(taken_chunks().empty());
    client_message(kRetrace); // the empty frame completes
    client_message(kRetrace);
    client_message(kRetrace);
    // A null view asks for a synchronisation, not a frame: it returns once the thread has
    // answered, and no request may be left pending.
    test.r4 = 0;
    func_80003330(rdram, &test);
    EXPECT_EQ(draw_list_sets, std::vector<uint32_t>{0}) << "a synchronisation builds no draw list";
    EXPECT_TRUE(taken_chunks().empty());
    EXPECT_EQ(w32(kPendingRequest), 0u);
}

// A split run goes on in the next chunk: nothing of the frame is lost.
TEST_F(FrameThreadRun, AFullDisplayListContinuesInTheNextChunk) {
    far_writes_material = false;
    const uint32_t entries = 250; // 48 bytes each: more than one chunk holds
    for (uint32_t k = 0; k < entries; ++k) make_slot(k, 0, 0, 8, 0x80140000);
    for (uint32_t k = 0; k < entries; ++k) w32(kDrawList + 4 * k, slot(k));
    w16(kDrawListCount, uint16_t(entries));
    velmoor::threads::GameThreadScope scope(8, 6);
    start_frame_thread();
    request(kView);
    auto got = taken_chunks();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].flags, kChunkInner);
    EXPECT_EQ(got[1].flags, kChunkLast);
    size_t calls_drawn = 0;
    for (const auto& c : got) {
        EXPECT_LE(c.list.size() * 8, kDisplayListArea);
        // Counts the calls of the slots' shared display list. The opening's own call goes to
        // 0x01000010 and does not match, so a total of 250 means no entry was dropped or drawn
        // twice at the seam.
        for (const auto& command : c.list) calls_drawn += command.w0 == 0xDE000000 && command.w1 == 0x00140000;
    }
    EXPECT_EQ(calls_drawn, entries);
}

TEST_F(FrameThreadRun, APreNmiStopsSoundClearsTheScreenAndNoFrameEndsAfterIt) {
    make_slot(0, 0, 0, 0, 0x80140000);
    draw_list({slot(0)});
    fake(0x80023D5C);
    // Reports no active sound at once, so the wait for silence ends after its first question.
    fake(0x80023E28, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    std::vector<std::string> video;
    fake_entry(&osViBlack_zarnet, [&](uint8_t*, zarnet_context* c) { video.push_back("black " + std::to_string(U32(c->r4))); });
    fake_entry(&osViSetYScale_zarnet, [&](uint8_t*, zarnet_context* c) { video.push_back("yscale " + std::to_string(int(c->f12.fl))); });
    w32(kFramebuffer0, 0xFFFFFFFF);
    w16(kResetPending, 0);
    velmoor::threads::GameThreadScope scope(8, 6);
    start_frame_thread();
    request(kView);
    ASSERT_EQ(taken_chunks().size(), 1u);
    // A message is known by the halfword it points to, so a single halfword in spare memory is
    // enough for the pre-reset event.
    w16(0x80108400, kClientPreNmi);
    client_message(0x80108400);
    EXPECT_EQ(w16(kResetPending), 1);
    EXPECT_EQ(video, (std::vector<std::string>{"black 1", "yscale 1"}));
    EXPECT_EQ(calls_to(0x80023D5C).size(), 1u);
    EXPECT_EQ(w32(kFramebuffer0), 0u);
    chunk_done(kRecord0);
    // The frame never completes, so a request is never taken again.
    os(osSendMesg_zarnet, kRequestQueue, 0, 0);
    // Offset 8 is the queue's number of waiting messages: the request is still there although its
    // chunk was reported done.
    EXPECT_EQ(w32(kRequestQueue + 8), 1u);
}

} // namespace
