// Motion frame events: each event class into its calls, events of one frame
// in order, strand pulls with their side and value, contacts made and
// undone through the contact rows.
#include <vector>

#include "game_code/motion_layout.hpp"
#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

// Feeds hand-made frame events to the dispatcher func_800138FC and compares the calls it makes
// with an expected list. An event is a frame and a code, and the code's range decides whether it
// plays an effect or sound, sets the picture index, pulls a strand, or makes or releases a
// contact. Contacts live in two rows per slot, strand and side, indexed by selector; a release
// reads them to know what to undo. The two release functions are also called directly.
GAME_DECL(800138FC);
GAME_DECL(80013F20);
GAME_DECL(80013F90);

namespace {

using namespace game_test;

using namespace game_code::motion;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

constexpr uint32_t kRecords = 0x80300000;
constexpr uint32_t kSlot = 1;
constexpr uint32_t kPictureIndex = 0x8007FA78;

// A logged call cut down to its registers. Arguments passed on the stack are not compared.
struct Call {
    uint32_t vram, a0, a1, a2, a3;
    bool operator==(const Call&) const = default;
};

// Lets a failed comparison print readable calls. It has to share Call's namespace, as the test
// library finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << std::hex << "func_" << c.vram << "(" << c.a0 << ", " << c.a1 << ", " << c.a2 << ", " << c.a3 << ")";
}

class MotionEvents : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(kRecordTable, kRecords);
        // This file number leads to record 2 of the table, the one that record() addresses.
        w16(stream(kSlot) + stream_slot::kFile, 6802);
        w16(kSoundsEnabled, 1);
        fake(0x8001606C);
        // The upper half is there to be dropped: the low halfword 0xFFFE is sign-extended, and the
        // next call receives 0xFFFFFFFE.
        fake(0x80016478, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x1FFFE); });
        fake(0x8001707C);
        fake(0x8001F6AC);
        fake(0x8001F4FC);
        // 0xFF marks a selector without a contact. Cleared memory would read as a contact on
        // strand 0, side 0.
        for (uint32_t k = 0; k < 8; ++k) {
            w8(kContactStrands + 8 * kSlot + k, 0xFF);
            w8(kContactSides + 8 * kSlot + k, 0);
        }
        // The dispatcher reads its floating-point constants from memory, so they must be present
        // before an event is sent.
        f64(0x8004AAC8, 100.0); // depth limit
        f64(0x8004AAD0, 360.0);
        f64(0x8004AAD8, 0.25); // a turn count per 4 degrees
        f64(0x8004AAE0, 0.5);
        f64(0x8004AAE8, 0.25);
        heading(360.0f);
        w8(0x8003FE38 + 2, 4); // selector 2 contacts at joint 4
        w8(0x8003FE38 + 6, 7);
    }

    uint32_t record() const { return kRecords + 36 * 2; }
    // A record has eight pairs of frame and code from byte 20. Pair 7 ends at byte 36, which is
    // the record size.
    void event(uint32_t k, uint8_t frame, uint8_t code) {
        w8(record() + 20 + 2 * k, frame);
        w8(record() + 21 + 2 * k, code);
    }
    void heading(float degrees) { f32(slots::joint(kSlot, 0) + jr::kHeading, degrees); }
    void world_centre(uint32_t joint, float x, float z) {
        f32(slots::joint(kSlot, joint) + jr::kWorldCentre, x);
        f32(slots::joint(kSlot, joint) + jr::kWorldCentre + 8, z);
    }
    std::vector<Call> log() const {
        std::vector<Call> out;
        for (const auto& c : calls) out.push_back({c.vram, c.a0, c.a1, c.a2, c.a3});
        return out;
    }
    void dispatch(uint32_t frame) {
        // Clearing here limits log() to the calls of this one dispatch.
        calls.clear();
        call(func_800138FC, {kSlot, frame});
    }
    uint8_t strand(uint32_t k) const { return w8(kContactStrands + 8 * kSlot + k); }
    uint8_t side(uint32_t k) const { return w8(kContactSides + 8 * kSlot + k); }
    void contact(uint32_t k, uint8_t strand, uint8_t side) {
        w8(kContactStrands + 8 * kSlot + k, strand);
        w8(kContactSides + 8 * kSlot + k, side);
    }
};

// kContact is called with slot, selector, side and strand, and a selector of 0 undoes the contact.
// kPull gets pattern, side and the raw bits of the value, without a slot.
constexpr uint32_t kEffect = 0x8001606C, kSoundData = 0x80016478, kSetC = 0x8001707C, kPull = 0x8001F6AC,
                   kContact = 0x8001F4FC;

TEST_F(MotionEvents, EachEventClassMakesItsCalls) {
    // Code 220 later releases selectors 1 and 3 and leaves 5, which code 244 releases through its
    // table. The cases share these rows, so their order matters.
    contact(1, 0, 3);
    contact(3, 2, 1);
    contact(5, 1, 2);
    w8(0x8003FE34 + 4, 5); // code 244 releases selector 5
    w8(0x8003FE20 + 0, 0); // code 200: no pattern
    world_centre(4, 50.0f, 10.0f);
    const struct {
        uint8_t code;
        std::vector<Call> calls;
    } cases[] = {
        {5, {{kEffect, kSlot, 0x105, 0, 0}}},
        {169, {{kEffect, kSlot, 0x1A9, 0, 0}}},
        {175, {}},
        {193, {{kSoundData, kSlot, 3, 0, 0}, {kSetC, 0xFFFFFFFE, 0, 0, 0}}},
        {200, {}},
        {220, {{kContact, kSlot, 0, 3, 0}, {kContact, kSlot, 0, 1, 2}}},
        {244, {{kContact, kSlot, 0, 2, 1}}},
        // g = 3: selector 1 + int(0.5 * 3) = 2, strand 2 - 0; joint 4 lies on side 1.
        {224, {{kContact, kSlot, 2, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        event(0, 9, c.code);
        dispatch(9);
        EXPECT_EQ(log(), c.calls);
    }
    EXPECT_EQ(w8(kPictureIndex + kSlot), 5u);
    // Selector 2 had no contact before, so code 224 filled its row without a call to undo an older
    // one.
    EXPECT_EQ(strand(2), 2u);
    EXPECT_EQ(side(2), 1u);
    EXPECT_EQ(strand(1), 0xFFu);
    EXPECT_EQ(strand(5), 0xFFu);
}

TEST_F(MotionEvents, EventsOfOneFrameFireInOrderAndOthersWait) {
    event(0, 4, 7);
    event(1, 5, 8);
    event(2, 4, 9);
    // An empty pair must not end the scan, since pair 7 still has to fire.
    event(3, 4, 0); // empty
    event(7, 4, 10);
    dispatch(4);
    EXPECT_EQ(log(), (std::vector<Call>{{kEffect, kSlot, 0x107, 0, 0},
                                        {kEffect, kSlot, 0x109, 0, 0},
                                        {kEffect, kSlot, 0x10A, 0, 0}}));
    dispatch(6);
    EXPECT_TRUE(log().empty());
}

TEST_F(MotionEvents, SoundEventsWaitForTheSoundSwitchButTheRestRuns) {
    w16(kSoundsEnabled, 0);
    w8(0x8003FE20 + 1, 3);
    world_centre(1, 50.0f, 10.0f);
    // Codes 5 and 193 are silenced by the switch. Code 171 still stores picture index 1, and code
    // 201 still pulls with entry 1 of the pattern table.
    event(0, 2, 5);
    event(1, 2, 193);
    event(2, 2, 171);
    event(3, 2, 201);
    dispatch(2);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].vram, kPull);
    EXPECT_EQ(w8(kPictureIndex + kSlot), 1u);
}

// Pattern, body point and heading into the pull's pattern, side and value.
TEST_F(MotionEvents, PullsFindTheirSideAndValue) {
    // The side comes from the larger of x and z, and its parity is compared with the turn count:
    // heading 360 gives an even count, 356 an odd one. In the pulls listed, an even final side
    // carries x as its value and an odd one carries z. So (50, 10) at 360 ends as side 0 with 50,
    // and at 356 as side 1 with 10.
    const struct {
        const char* what;
        int8_t pattern;
        float x, z, heading, root_y;
        double depth_limit;
        bool pulls;
        uint32_t pattern_out;
        int32_t side;
        float value;
    } cases[] = {
        {"side 1, parity differs: odd side becomes 0", 3, 50, 10, 360, 1, 100, true, 3, 0, 50},
        {"side 1, same parity", 3, 50, 10, 356, 1, 100, true, 3, 1, 10},
        {"side 3, same parity", 3, -50, 10, 356, 1, 100, true, 3, 3, 10},
        {"side 0, parity differs: x >= 0 gives 1", 3, 10, 50, 356, 1, 100, true, 3, 1, 50},
        {"pattern 9 takes the turn count", 9, 50, 10, 352, 1, 100, true, 9, 1, 10},
        {"a negative turn count keeps its sign", 9, 50, 10, 376, 1, 100, true, 9, -1, 10},
        {"pattern 6 beyond the depth limit", 6, 5, 150, 360, 1, 100, false, 0, 0, 0},
        {"pattern 6 deep in the far side becomes 12", 6, -10, 240, 360, 1, 300, true, 12, 0, -10},
        {"pattern 10 on the floor", 10, 50, 10, 356, 0, 100, false, 0, 0, 0},
        {"pattern 10 off the floor", 10, 50, 10, 356, 2, 100, true, 10, 1, 10},
        {"a zero entry", 0, 50, 10, 356, 1, 100, false, 0, 0, 0},
        {"a negative entry", -3, 50, 10, 356, 1, 100, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Code 219 reads entry 219 - 200 = 19. The entry is signed, and neither zero nor a
        // negative value pulls.
        w8(0x8003FE20 + 19, uint8_t(c.pattern));
        world_centre(1, c.x, c.z);
        heading(c.heading);
        f32(slots::joint(kSlot, 0) + jr::kTranslation + 4, c.root_y);
        // Replaces the limit from SetUp. The case with z = 240 needs 300, or it would be dropped
        // before pattern 6 could turn into 12.
        f64(0x8004AAC8, c.depth_limit);
        event(0, 1, 219);
        dispatch(1);
        if (!c.pulls) {
            EXPECT_TRUE(log().empty());
            continue;
        }
        ASSERT_EQ(log().size(), 1u);
        // The value is compared as bits because it travels in an integer register, and side -1
        // appears as 0xFFFFFFFF.
        EXPECT_EQ(log()[0], (Call{kPull, c.pattern_out, uint32_t(c.side), game_code::float_to_bits(c.value), 0}));
    }
}

// The row's entry 0 holds strand 0, side 0 from cleared memory, so the first
// release of the slot also registers (slot, 0, 0, 0); later ones skip it.
TEST_F(MotionEvents, TheFirstReleaseAlsoClearsStrandZeroSideZero) {
    // SetUp filled the rows with 0xFF, so the state of cleared memory has to be put back for
    // selector 0.
    contact(0, 0, 0);
    contact(6, 1, 3);
    calls.clear();
    call(func_80013F90, {kSlot});
    EXPECT_EQ(log(), (std::vector<Call>{{kContact, kSlot, 0, 0, 0}, {kContact, kSlot, 0, 3, 1}}));
    EXPECT_EQ(strand(0), 0xFFu);
    EXPECT_EQ(strand(6), 0xFFu);
    calls.clear();
    call(func_80013F90, {kSlot});
    // The first release left 0xFF in both rows, so there is nothing to undo. Releasing selector 6
    // alone finds the same.
    EXPECT_TRUE(log().empty());
    call(func_80013F20, {kSlot, 6});
    EXPECT_TRUE(log().empty());
}

// A contact that repeats its selector's previous one registers it and then
// clears it again through the undo of the previous one.
TEST_F(MotionEvents, ARepeatedContactLeavesNone) {
    // Joint 7 belongs to selector 6 through the table byte written in SetUp. z outweighs x here,
    // which gives the side of the contact already held.
    world_centre(7, -10.0f, 50.0f); // side 0
    // Code 235: g = 4, selector 5 + int(0.25 * 4) = 6, strand 2 - 1 = 1.
    contact(6, 1, 0);
    event(0, 3, 235);
    dispatch(3);
    // The new contact is registered before the old one is undone. Both name side 0 and strand 1,
    // so the second call cancels the first.
    EXPECT_EQ(log(), (std::vector<Call>{{kContact, kSlot, 6, 0, 1}, {kContact, kSlot, 0, 0, 1}}));
    EXPECT_EQ(strand(6), 1u);
    EXPECT_EQ(side(6), 0u);
}

} // namespace
