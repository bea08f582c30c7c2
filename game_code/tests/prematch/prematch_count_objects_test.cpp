// The pre-match step after the options by game mode, the controller bytes
// of the first record-table entries, and panel 7's count objects, with the
// set-up's second entry against the full run.
#include <map>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_panels_fixture.hpp"

// Checks how the game mode, the low four bits of the state word, decides the returned step and
// which memory is set up on the way. 801434A8 and 80143670 can both end in the count-object set-up
// that 80143B9C performs, while other modes reach the faked 80159678. 80143CE8 enters that set-up
// partway, so its test builds the stack frame and register the earlier part would have left.
// Marker values written beforehand separate fields a routine stores from those it leaves alone.
GAME_DECL(801434A8);
GAME_DECL(80143670);
GAME_DECL(80143B9C);
GAME_DECL(80143CE8);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;
namespace cof = game_code::ovl_c_frames::count_objects;

constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kControllerBytes = 0x8016F89A;
// Goes into the frame's saved return address and must come back in register 31.
constexpr uint32_t kCaller = 0x80124B00;

class PrematchCountObjects : public PrematchPanels {
protected:
    void SetUp() override {
        PrematchPanels::SetUp();
        // A result of 0x2A therefore shows that the routine passed this call's return value on.
        fake(0x80159678, [](uint8_t*, zarnet_context* c) { c->r2 = 0x2A; });
        fake(0x8011A2E0);
        make_panel(7, 6);
        make_panel(31, 10);
        // Property entry v: controllers v, v + 1, v + 2, v + 3 (entry 255 too).
        for (uint32_t v = 0; v < 256; ++v) {
            // The bytes run on from the entry number, so the first one copied names the entry
            // used; sums above 255 wrap to 0.
            for (uint32_t r = 0; r < 4; ++r) w8(kControllerBytes + 6 * v + r, uint8_t(v + r));
        }
        for (uint32_t r = 0; r < 50; ++r) w8(controller(r), 0xEE);
        // Bit 0 set means hidden, so the objects start out hidden.
        for (uint32_t j = 0; j < 6; ++j) w16(object(7, j) + of::kFlags, 0x00C7);
    }
    static uint32_t controller(uint32_t r) { return kRecords + 12 * r + 3; }
    uint32_t title() const { return object(31, 9); }
};

TEST_F(PrematchCountObjects, NextStepByMode) {
    struct Case {
        uint16_t state;
        int32_t result;
        bool counts; // panel 7 set up
    };
    // 0x0042 and 0x0002 are both mode 2; bit 0x40 alone changes the step from 19 to 5.
    const Case cases[] = {
        {0x0042, 5, false}, {0x0003, 19, false}, {0x0002, 19, false}, {0x0000, 7, true},
        {0x0001, 7, true},  {0x0004, 7, true},   {0x0026, 7, true},   {0x000C, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        w16(st::kGameState, c.state);
        // No set-up stores kind 0x1234, so any change shows that panel 7 was set up.
        w16(object(7, 0) + of::kKind, 0x1234);
        EXPECT_EQ(call_low(func_801434A8, {}), c.result);
        EXPECT_EQ(w16(object(7, 0) + of::kKind) != 0x1234, c.counts);
        EXPECT_EQ(w8(controller(0)), 0xEEu) << "no controller bytes outside mode 11";
    }
}

TEST_F(PrematchCountObjects, ModeElevenTitleAndControllerBytesByOption) {
    struct Case {
        uint16_t bits;
        uint8_t entry;
        uint16_t title;
    };
    // 0xC0 gives the same as 0x40, so bit 0x40 takes precedence over 0x80. With neither, 0x10
    // picks entry 0, and 0x20 acts like no bit at all.
    const Case cases[] = {{0x40, 21, 1}, {0xC0, 21, 1}, {0x80, 4, 3}, {0x10, 0, 0}, {0x20, 15, 1}, {0x00, 15, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        calls.clear();
        w16(st::kGameState, uint16_t(0x000B | c.bits));
        w32(st::kGroupEditMode, 9);
        // Bit 1 must be cleared and bit 2 kept, which turns 0x0006 into 0x0004.
        w16(title() + of::kFlags, 0x0006);
        EXPECT_EQ(call_low(func_801434A8, {}), 19);
        EXPECT_EQ(w16(title() + of::kKind), 0x82FFu);
        EXPECT_EQ(w16(title() + of::kFlags), 0x0004u);
        EXPECT_EQ(w16(title() + of::kValue), c.title);
        // Entry 21 gives 21, 22, 23, 24 to the first four records; the other 46 must be zeroed.
        for (uint32_t r = 0; r < 50; ++r) EXPECT_EQ(w8(controller(r)), r < 4 ? uint8_t(c.entry + r) : 0) << r;
        EXPECT_EQ(w32(st::kGroupEditMode), 0u);
        EXPECT_TRUE(called(0x8011A2E0, title()));
        for (const auto& k : calls) {
            if (k.vram == 0x8011A2E0) EXPECT_EQ(k.a1, 0xFFFFFFFEu);
        }
        EXPECT_TRUE(called(0x80159678, 0xFFFFFFFF)) << "the option-255 copy ends in mode 11's page set-up";
    }
}

TEST_F(PrematchCountObjects, ControllerBytesPerOptionAndModeSixSides) {
    w16(st::kGameState, 0x0004);
    w32(st::kSelection, 3);
    // Only the low byte of the option counts: 0x107 picks entry 7, hence bytes 7 to 10.
    EXPECT_EQ(call_low(func_80143670, {0x107}), 0x2A);
    for (uint32_t r = 0; r < 50; ++r) EXPECT_EQ(w8(controller(r)), r < 4 ? 7 + r : 0) << r;
    EXPECT_EQ(w32(st::kSelection), 3u);

    w16(st::kGameState, 0x0006);
    calls.clear();
    EXPECT_EQ(call_low(func_80143670, {2}), 7);
    // Mode 6 spreads the entry's first two bytes over two sides of five records each, so entry 2
    // gives five 2s and then five 3s.
    for (uint32_t r = 0; r < 50; ++r) EXPECT_EQ(w8(controller(r)), r < 5 ? 2 : r < 10 ? 3 : 0) << r;
    EXPECT_EQ(int32_t(w32(st::kSelection)), -1);
    EXPECT_FALSE(called(0x80159678, 0xFFFFFFFF));
    EXPECT_EQ(w16(object(7, 0) + of::kKind), 0x0800u) << "the count objects via the routing";
}

TEST_F(PrematchCountObjects, CountObjectsFromTheCounts) {
    struct Obj {
        int8_t value;
        uint16_t kind;
        uint8_t bounds;
    };
    struct Case {
        uint16_t state;
        int16_t first, second;
        // Record 5 is the first of mode 6's second side.
        uint8_t side_controller; // entry 5's controller byte
        Obj o0, o1;              // o1 only in mode 6
        uint16_t kind2;
        // Compared in mode 6 only; the other modes expect 0 in objects 0 and 2 and the marker left
        // in object 1.
        uint16_t confirmed;
    };
    // Without bit 0x40, modes 4 and 5 store the first count less one, so 3 gives 2, while mode 6
    // stores both counts unchanged. With the bit, 6 / 4 gives 1 and -6 / 4 gives -1, where an
    // arithmetic shift would give -2.
    const Case cases[] = {
        {0x0044, 9, 6, 0, {1, 0x0840, 0x1A}, {}, 0x0902, 0},
        {0x0004, 1, 9, 0, {0, 0x0801, 0x2B}, {}, 0x0900, 0},
        {0x0025, 3, 9, 0, {2, 0x0801, 0x2F}, {}, 0x0981, 0},
        {0x0006, 3, 2, 0, {3, 0x0800, 0x15}, {2, 0x0800, 0x15}, 0x0903, 0},
        // Bit 0x40: both objects count with the second count, divided by 4
        // toward zero.
        {0x0046, 8, -6, 4, {-1, 0x0840, 0x1A}, {-1, 0x0840, 0x1A}, 0x0903, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        w16(st::kGameState, c.state);
        w16(st::kEntrantCount, uint16_t(c.first));
        w16(st::kSecondCount, uint16_t(c.second));
        w8(controller(5), c.side_controller);
        for (uint32_t j = 0; j < 4; ++j) {
            // Bit 0 starts clear here, so the 0x00C7 expected on unused objects shows that the
            // routine hides them.
            w16(object(7, j) + of::kFlags, 0x00C6);
            w16(object(7, j) + 0x74, 0x55);
        }
        EXPECT_EQ(call_low(func_80143B9C, {}), 7);
        const bool six = (c.state & 0xF) == 6;
        for (uint32_t j = 0; j < (six ? 2u : 1u); ++j) {
            const Obj& o = j == 0 ? c.o0 : c.o1;
            const uint32_t a = object(7, j);
            EXPECT_EQ(s8(a + of::kStep), o.value) << j;
            EXPECT_EQ(s8(a + of::kArrival), o.value) << j;
            EXPECT_EQ(s8(a + of::kRequested), o.value) << j;
            EXPECT_EQ(h16(a + of::kValue), o.value) << j;
            // The offset is 128 per unit and keeps the sign: 3 gives 384 and -1 gives -128.
            EXPECT_EQ(h16(a + of::kStepOffset), o.value * 128) << j;
            EXPECT_EQ(w16(a + of::kKind), o.kind) << j;
            // The bounds fill the high byte. Object 0 keeps bits 1 and 2 in the low byte, while
            // object 1 loses them: 0x15C6 against 0x15C0.
            EXPECT_EQ(w16(a + of::kFlags), uint16_t(o.bounds << 8 | (j == 0 ? 0xC6 : 0xC0))) << j;
        }
        EXPECT_EQ(w16(object(7, 2) + of::kKind), c.kind2);
        if (six) {
            EXPECT_EQ(w16(object(7, 3) + of::kKind), 0x0904u);
            EXPECT_EQ(w16(object(7, 3) + of::kFlags), 0x00C0u);
            for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(w16(object(7, j) + 0x74), c.confirmed) << j;
        } else {
            EXPECT_EQ(w16(object(7, 1) + of::kFlags), 0x00C7u) << "hidden";
            EXPECT_EQ(w16(object(7, 3) + of::kFlags), 0x00C7u) << "hidden";
            EXPECT_EQ(w16(object(7, 0) + 0x74), 0u);
            EXPECT_EQ(w16(object(7, 2) + 0x74), 0u);
            EXPECT_EQ(w16(object(7, 1) + 0x74), 0x55u);
        }
    }
}

TEST_F(PrematchCountObjects, SecondEntryFinishesOnTheSetUpsFrame) {
    struct Case {
        uint16_t state;
        int16_t first, second;
    };
    // The full run passes the entry point for any mode but 4 and 6 without
    // bit 0x40.
    const Case cases[] = {{0x0025, 5, 9}, {0x0001, 0, 3}};
    // Copies objects 0 to 3 as raw bytes, up to the start of object 4, so a stray write anywhere
    // in them shows.
    auto image = [this] {
        std::vector<uint8_t> out;
        for (uint32_t a = object(7, 0); a < object(7, 4); ++a) out.push_back(w8(a));
        return out;
    };
    // Must run before both entries; otherwise bytes left by the full run could hide a store the
    // second entry misses.
    auto prepare = [this] {
        for (uint32_t j = 0; j < 4; ++j) {
            for (uint32_t i = 0x40; i < 0x64; i += 4) w32(object(7, j) + i, 0);
            w16(object(7, j) + 0x74, 0x55);
            w16(object(7, j) + of::kFlags, 0x00C7);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        w16(st::kGameState, c.state);
        w16(st::kEntrantCount, uint16_t(c.first));
        w16(st::kSecondCount, uint16_t(c.second));
        prepare();
        EXPECT_EQ(call_low(func_80143B9C, {}), 7);
        const auto full = image();

        prepare();
        // Step and kind are stored before the entry point, so the test supplies them. A first
        // count of 0 gives -1, stored as 0xFF.
        w8(object(7, 0) + of::kStep, uint8_t(c.first - 1));
        w16(object(7, 0) + of::kKind, 0x0801);
        reset_context();
        const uint32_t top = reg(29);
        // The second entry pops a frame it never pushed, so one must be in place; the stack
        // pointer then has to return to top.
        push_frame(cof::kSize);
        frame_word(int(cof::kS0), 0x5050);
        frame_word(int(cof::kRa), kCaller);
        // The code after the entry point expects object 0's address in register 16. On return the
        // register must hold 0x5050, reloaded from the frame.
        reg(16, object(7, 0));
        ASSERT_TRUE(run(func_80143CE8));
        EXPECT_EQ(int32_t(v0()), 7);
        EXPECT_EQ(reg(29), top);
        EXPECT_EQ(reg(31), kCaller);
        EXPECT_EQ(reg(16), 0x5050u);
        EXPECT_TRUE(image() == full);
    }
}

} // namespace
