// Screen 29's rebuild of the record table's first entries from the five
// slot words and the chosen entry's position in its group. Entry lookups
// and the availability test are fakes; ids below are synthetic.
#include "game_test_kit.hpp"

// Runs the rebuild on a table of 50 numbered entries and checks which entries it replaces, what it
// keeps and which position and group it stores. The fakes turn a slot value into an entry id by
// adding 0x1000 and decide from the id whether an entry is listed or locked. Tests choose the slot
// words with slots() and the group's contents with group(), then pass the chosen slot's index as
// the argument.
GAME_DECL(80165440);

namespace {

using namespace game_test;

constexpr uint32_t kSlots = 0x801181C8, kIds = 0x800A4184, kCount = 0x800B62E8;
constexpr uint32_t kUnlisted = 0x0BAD, kLocked = 0x0222, kUnlocked = 0x0333;

class PrematchRecordSlots : public GameCodeTest {
protected:
    std::vector<uint32_t> members;
    void SetUp() override {
        GameCodeTest::SetUp();
        // Masking with 0xFFF makes a slot value and its entry id (0x0BAD and 0x1BAD) get the same
        // answer.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = (U32(c->r4) & 0xFFF) == kUnlisted ? 0 : 1; });
        // State 3 is the one that the fake at 0x800F4668 answers with 1; the unlocked id's 4 and
        // the 0 of other ids get 0.
        fake(0x8000A3AC, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4) & 0xFFF;
            c->r2 = id == kLocked ? 3 : id == kUnlocked ? 4 : 0;
        });
        fake(0x800F4668, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 3 ? 1 : 0; });
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) + 0x1000); });
        // Only 0x0C05 belongs to group 6, so a 6 in the result shows that the group was taken from
        // entry 0 and not from the slot value.
        fake(0x8000A178, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 0x0C05 ? 6 : 2; });
        // at() throws on an index past the list, so reading beyond the group's count cannot pass
        // unnoticed.
        fake(0x8000A2FC, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(members.at(U32(c->r5))); });
        for (uint32_t i = 0; i < 50; ++i) {
            w16(kIds + 12 * i, uint16_t(0x0C00 + i));
            w8(kIds + 12 * i + 2, uint8_t(i));
        }
        // Selects entry 5 as the current one, the source of the 0x0C05 that entry 0 receives.
        w16(0x8017838A, 5);
    }
    void slots(std::vector<uint16_t> v) {
        for (uint32_t i = 0; i < 5; ++i) w16(kSlots + 2 * i, v[i]);
    }
    void group(std::vector<uint32_t> m) {
        members = std::move(m);
        // The count goes into record 2 of the 56-byte group records, matching the group 2 that the
        // fake reports for slot entries.
        w16(0x800A4510 + 56 * 2 + 0x20, uint16_t(members.size()));
    }
};

TEST_F(PrematchRecordSlots, RebuildsTheFrontOfTheTable) {
    // Only the chosen slot set: entry 0 alone, from the current entry.
    slots({0, 0, 0x0111, 0, 0});
    group({});
    EXPECT_EQ(call(func_80165440, {2}), 19);
    EXPECT_EQ(w32(kCount), 1u);
    EXPECT_EQ(w16(kIds), 0x0C05);
    EXPECT_EQ(w8(kIds + 2), 5);
    EXPECT_EQ(w16(0x80176148 + 12), 0x0C01) << "the table is kept for the undo";
    EXPECT_EQ(w32(0x80179060), 128u);

    // Other slots follow in slot order with byte +6 cleared.
    slots({0x0101, 0, 0x0111, 0, 0x0104});
    group({});
    call(func_80165440, {2});
    EXPECT_EQ(w32(kCount), 3u);
    EXPECT_EQ(w16(kIds + 12), 0x1101);
    EXPECT_EQ(w8(kIds + 12 + 2), 0);
    // Slot 4 lands in entry 2: empty slots and the chosen slot leave no gap.
    EXPECT_EQ(w16(kIds + 24), 0x1104);
    EXPECT_EQ(w16(kIds + 36), 0x0C03) << "entries past the filled ones stay";
}

TEST_F(PrematchRecordSlots, PositionInTheGroup) {
    struct Case {
        const char* name;
        uint16_t slot;
        std::vector<uint32_t> members;
        int16_t position, group;
    };
    // In the first row 0x1001 and the unlocked 0x1333 count, while the unlisted and locked members
    // do not, so 0x1111 is at position 2 although its index is 4.
    const Case cases[] = {
        {"counted members before it", 0x0111,
         {0x1001, 0x1000 + kUnlisted, 0x1000 + kLocked, 0x1000 + kUnlocked, 0x1111, 0x1002}, 2, 2},
        {"first member", 0x0111, {0x1111, 0x1001}, 0, 2},
        {"not in its group", 0x0111, {0x1001, 0x1002}, 0, 2},
        {"empty group", 0x0111, {}, 0, 2},
        {"unlisted slot value: no position, the first entry's group", kUnlisted, {0x1001}, -1, 6},
        {"locked slot value", kLocked, {0x1001}, -1, 6},
        {"unlocked slot value", kUnlocked, {0x1333}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        slots({0, c.slot, 0, 0, 0});
        group(c.members);
        EXPECT_EQ(call(func_80165440, {1}), 19);
        // The stored halfword is read as signed because -1 marks a slot value without a position.
        EXPECT_EQ(int16_t(w16(0x800A4166)), c.position);
        EXPECT_EQ(int16_t(w16(0x800A4168)), c.group);
    }
}

} // namespace
