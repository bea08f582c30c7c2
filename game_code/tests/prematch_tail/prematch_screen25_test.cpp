// Screen 25 of the pre-match tail: filling its value objects from the
// edited record, storing them back, the step on the focused value, and the
// list window placement. Synthetic objects, record, variant and tables.
#include "game_test_kit.hpp"

// Runs four guest routines against planted memory and checks what they change. The fixture points
// the guest at eleven objects of 136 bytes, a record and a variant, and SetUp lays them out before
// each test. Filling has to run before storing back, because the store rebuilds the record from
// what the fill left behind. The step and window tests need neither and write the object fields
// directly.
GAME_DECL(801605B8);
GAME_DECL(8016092C);
GAME_DECL(80160A48);
GAME_DECL(80160560);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80310000;
constexpr uint32_t kRecord = 0x80320000, kVariant = 0x80321000;
constexpr uint32_t kFocus = 0x801784BC, kSound = 0x80179118;

uint32_t object(uint32_t k) { return kObjects + 136 * k; }

class PrematchScreen25 : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x801784CC, kObjects);
        w32(0x80119170, kVariant);
        w32(0x80118EB4, kRecord);
        for (uint32_t k = 0; k < 11; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, kLayouts + 16 * k);
            w16(kLayouts + 16 * k, uint16_t(int16_t(10 * k - 50)));
        }
        // The table falls from 200 to 108 without a repeat, so a byte maps back to one index: the
        // record's 170 can only give 30.
        for (uint32_t i = 0; i < 93; ++i) w8(0x8002BE20 + i, uint8_t(200 - i));
        for (uint32_t k = 0; k < 4; ++k) w16(0x80170B2A + 2 * k, uint16_t(40 + k));
        w32(kSound, 0xFFFFFFFF);
    }
    // The cells from field 4's count to field 6's minimum also hold the 40 to 43 planted by SetUp,
    // so a test that needs its own ranges must call this afterwards.
    void range(uint32_t f, int16_t min, int16_t count) {
        w16(0x80170B18 + 4 * f, uint16_t(min));
        w16(0x80170B18 + 4 * f + 2, uint16_t(count));
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
};

TEST_F(PrematchScreen25, FillAndStoreBack) {
    const uint8_t record[12] = {0x00, 0x10, 0x00, 0x05, 9, 3, 0x11, 0x22, 0x33, 0x44, uint8_t(200 - 30), 12};
    // Halfwords are big-endian in the record's byte order: +0 = 0x0010, +2 = 0x0005.
    for (uint32_t i = 0; i < 12; ++i) w8(kRecord + i, record[i]);
    for (uint32_t i = 0; i < 62; ++i) w8(kVariant + i, uint8_t(0x40 + i));
    w16(object(4) + 0x76, 10); // window rules: 10 - 8 < 9 gives row 2
    w16(object(5) + 0x76, 20); // 3: from the top
    w16(object(6) + 0x76, 50); // 30 >= 8: 26
    w16(object(7) + 0x76, 0);  // 12 >= 8 and 0 - 8 < 12: -8 (the rule as it stands)
    w32(0x8017662C, 1);
    w32(0x80179060, 1);
    EXPECT_EQ(call(func_801605B8, {}), 25);
    EXPECT_EQ(w32(0x8017662C), 0u);
    EXPECT_EQ(bytes(0x80118E18, 24), bytes(kVariant, 24));
    EXPECT_EQ(bytes(0x80118E3A, 14), bytes(kVariant + 25, 14));
    // The two halfwords gain a base, 16 + 150 = 166 and 5 + 70 = 75. Byte 10 goes through the
    // table, 170 giving 30, and the others pass unchanged.
    const uint16_t values[] = {0x10 + 150, 5 + 70, 9, 3, 30, 12};
    for (uint32_t k = 2; k <= 7; ++k) EXPECT_EQ(w16(object(k) + 0x74), values[k - 2]) << k;
    // The windows come from the counts present before the call, which then replaces them with 40
    // to 43. Value 9 with the old count 10 gives row 2; with 40 the same rule would give 9 - 4 =
    // 5.
    const int8_t first[] = {2, 0, 26, -8};
    for (uint32_t k = 4; k <= 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(int8_t(w8(object(k) + 0x4C)), first[k - 4]);
        EXPECT_EQ(w8(object(k) + 0x4E), w8(object(k) + 0x4C));
        EXPECT_EQ(w16(object(k) + 0x76), 40 + k - 4);
    }
    EXPECT_EQ(w16(object(8) + 0x78), 0x2211);
    EXPECT_EQ(w16(object(8) + 0x7A), 0x4433);
    EXPECT_EQ(w16(object(9) + 0x60), 0x637);
    EXPECT_EQ(f32(object(9) + 0x40), 40.0f);
    EXPECT_EQ(w16(kFocus), 0);

    // Stored back unchanged, except the variant's bytes 24 and 39.
    const auto variant = bytes(kVariant, 62);
    // With the record cleared, the match below can come only from the store, which undoes the
    // bases and the lookup: 166 becomes 16 and 30 becomes 170.
    for (uint32_t i = 0; i < 12; ++i) w8(kRecord + i, 0);
    call(func_8016092C, {});
    EXPECT_EQ(bytes(kRecord, 12), std::vector<uint8_t>(record, record + 12));
    auto expected = variant;
    expected[24] = expected[39] = 0;
    EXPECT_EQ(bytes(kVariant, 62), expected);

    // The restricted layout: one button centred between the two.
    w32(0x80179060, 4);
    // Cleared so that only the second fill can set the low bit. Object 9 then moves to (40 + 50) /
    // 2 = 45 and takes the focus.
    w16(object(10) + 0x4A, 0);
    EXPECT_EQ(call(func_801605B8, {}), 25);
    EXPECT_EQ(w16(object(9) + 0x60), 0x634);
    EXPECT_EQ(f32(object(9) + 0x40), 45.0f);
    EXPECT_EQ(w16(object(10) + 0x4A) & 1, 1);
    EXPECT_EQ(w16(object(3) + 0x4A) & 8, 8);
    EXPECT_EQ(w16(kFocus), 9);
}

TEST_F(PrematchScreen25, StepOnTheFocusedValue) {
    struct Case {
        const char* name;
        int16_t focus;
        uint16_t kind;
        int16_t value;
        uint16_t pressed, held;
        uint8_t first;
        int16_t to_value;
        uint8_t to_first;
        int32_t result;
        uint32_t sound;
    };
    // A range is minimum and count, so field 5 ends at 14. C-down from 10 would reach 18 and is
    // held at 14; the eight-row window then starts at 14 - 7 = 7. C-up reaches 2, above the
    // window, so 2 becomes its first row.
    const Case cases[] = {
        {"a value at its minimum stays", 2, 0, 150, 0x0800, 0, 0, 150, 0, 25, 0xFFFFFFFF},
        {"up", 2, 0, 160, 0x0800, 0, 0, 159, 0, 25, 0x404},
        {"C-down adds 8 and clamps, the window follows", 5, 0, 10, 0x0004, 0, 3, 14, 7, 25, 0x404},
        {"C-up takes 8", 5, 0, 10, 0x0008, 0, 3, 2, 2, 25, 0x404},
        {"down inside the window", 4, 0, 5, 0x0400, 0, 0, 6, 0, 25, 0x404},
        {"slot object above 7 reads -1", 3, 0x510A, 7, 0x0400, 0, 0, -1, 0, 25, 0x404},
        {"no button", 4, 0, 5, 0, 0, 0, 5, 0, -1, 0xFFFFFFFF},
    };
    range(2, 150, 300);
    range(3, 0, 20);
    range(4, 0, 40);
    range(5, 0, 15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kSound, 0xFFFFFFFF);
        w16(kFocus, uint16_t(c.focus));
        const uint32_t o = object(uint32_t(c.focus));
        w16(o + 0x60, c.kind);
        w16(o + 0x74, uint16_t(c.value));
        w8(o + 0x4C, c.first);
        w16(0x80119288, c.pressed);
        w16(0x80119286, c.held);
        EXPECT_EQ(call(func_80160A48, {}), c.result);
        EXPECT_EQ(int16_t(w16(o + 0x74)), c.to_value);
        EXPECT_EQ(w8(o + 0x4C), c.to_first);
        EXPECT_EQ(w32(kSound), c.sound);
    }

    // The slot object exchanges slots and keeps its value.
    w16(kFocus, 3);
    w16(object(3) + 0x60, 0x510A);
    w16(object(3) + 0x74, 5);
    // The object's value 5 is found in the third slot and trades places with the 2 in the first;
    // the 9 between them stays.
    w16(0x801181C8, 2);
    w16(0x801181CA, 9);
    w16(0x801181CC, 5);
    w16(0x801181CE, 7);
    w16(0x80119288, 0);
    w16(0x80119286, 0x0008);
    EXPECT_EQ(call(func_80160A48, {}), 25);
    EXPECT_EQ(w16(0x801181C8), 5);
    EXPECT_EQ(w16(0x801181CC), 2);
    EXPECT_EQ(w16(0x801181CA), 9);
    EXPECT_EQ(w16(object(3) + 0x74), 5);
    EXPECT_EQ(w32(kSound), 0x408u);

    // Above the value objects only object 8 moves.
    w16(kFocus, 9);
    w16(0x80119288, 0x0800);
    EXPECT_EQ(call(func_80160A48, {}), -1);
    EXPECT_EQ(w16(object(8) + 0x74), 7);
}

TEST_F(PrematchScreen25, ListWindow) {
    struct Case {
        int16_t count;
        uint32_t rows, item;
        uint8_t cursor;
        uint16_t first;
    };
    // First row plus cursor gives the item. With 15 entries the window starts at 15 - 8 = 7 at the
    // latest, so item 12 lands on row 5. With 30 entries item 12 can itself be the first row.
    for (const Case& c : {Case{15, 8, 12, 5, 7}, Case{15, 8, 3, 3, 0}, Case{30, 8, 12, 0, 12}}) {
        SCOPED_TRACE(c.item);
        const uint32_t o = object(1);
        w16(o + 0x76, uint16_t(c.count));
        call(func_80160560, {o, c.rows, c.item});
        EXPECT_EQ(w8(o + 0x4C), c.cursor);
        EXPECT_EQ(w16(o + 0x74), c.first);
    }
}

} // namespace
