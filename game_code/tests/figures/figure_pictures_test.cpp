// Figure picture records: the shared buffers set up and released once, the
// part images copied into a slot's picture records, the picture index and
// the per-frame exchange of elements whose sprite changed.
#include <vector>

#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

// Follows the picture buffers through their life: set up, filled from a slot's parts, exchanged
// during frames and released. The word at kSetUp guards the steps: set-up runs only while it is 0,
// while release, copy and update do nothing unless it is set. A slot's picture index selects a
// sprite for each of its four elements, and the bytes at kShown remember what was last exchanged.
// The routines these functions call are faked, so the tests judge them by logged arguments and by
// memory.
GAME_DECL(80017EF4);
GAME_DECL(80018158);
GAME_DECL(800182F0);
GAME_DECL(80018568);
GAME_DECL(80018590);

namespace {

using namespace game_test;

namespace slots = game_code::slots;

constexpr uint32_t kSetUp = 0x80040888, kPictureIndex = 0x8007FA78, kShown = 0x8007FA80;
constexpr uint32_t kTables = 0x80300000;

class FigurePictures : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        // These fakes do nothing but log, so the buffer addresses in the arguments can be checked
        // without any loading or drawing.
        for (uint32_t f : {0x8000E5C0u, 0x8000E5FCu, 0x800108E8u, 0x8000D488u, 0x8000D5FCu, 0x8000DD18u, 0x8000D584u,
                           0x8000DCA4u, 0x8000DDB4u, 0x80010984u, 0x8000DE38u, 0x80032220u}) {
            fake(f);
        }
        // File ids: group i sprite w = 100 + 20i + w; set files 300 + 100i + 10j + b.
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t list = kTables + 0x40 * i;
            w32(0x80040604 + 4 * i, list);
            for (uint32_t w = 0; w < 11; ++w) w16(list + 2 * w, uint16_t(100 + 20 * i + w));
            // A set table is four pointers followed by its lists at +0x20, 8 bytes apart, each
            // with three halfword ids. Group 1, set 1, entry 2 holds 300 + 100 + 10 + 2 = 412.
            const uint32_t sets = kTables + 0x100 + 0x80 * i;
            w32(0x8004066C + 4 * i, sets);
            for (uint32_t j = 0; j < 4; ++j) {
                w32(sets + 4 * j, sets + 0x20 + 8 * j);
                for (uint32_t b = 0; b < 3; ++b) w16(sets + 0x20 + 8 * j + 2 * b, uint16_t(300 + 100 * i + 10 * j + b));
            }
        }
        for (uint32_t e = 0; e < 4; ++e) {
            // Ids go up in twos because a picture uses its id and the one after it: element 3 has
            // 506 and 507.
            w16(0x80040674 + 2 * e, uint16_t(500 + 2 * e));
            w32(0x800406D8 + 4 * e, kTables + 0x400 + 0x20 * e); // sprite by picture index
            // Nineteen entries, for picture indices 0 to 18. The sprite is (index + element) % 3,
            // so moving the index by 1 changes every element and moving it by 3 changes none.
            for (uint32_t x = 0; x < 19; ++x) w8(kTables + 0x400 + 0x20 * e + x, uint8_t((x + e) % 3));
            w8(0x800406E8 + e, uint8_t(e & 1));       // group or group selector
            w8(0x800406EC + e, uint8_t(20 + e));      // part
        }
        w8(0x8004067C + 6, 2); // figure type 6 uses set 2
    }
    std::vector<RecordedCall> to(uint32_t vram) const { return calls_to(vram); }
};

TEST_F(FigurePictures, SetUpAndReleaseHappenOnceEach) {
    call(func_80017EF4, {0x10000}); // only the low 16 bits choose the colour
    EXPECT_EQ(w32(kSetUp), 1u);
    EXPECT_EQ(to(0x8000E5FC).size(), 1u);
    EXPECT_TRUE(to(0x8000E5C0).empty());
    ASSERT_EQ(to(0x800108E8).size(), 1u);
    EXPECT_EQ(to(0x800108E8)[0].a1, 1900u);
    EXPECT_EQ(to(0x800108E8)[0].a2, 928u);
    const auto sprites = to(0x8000D488);
    // 2 groups of 11 sprites make 22, and 2 groups of 4 sets of 3 make 24 more.
    ASSERT_EQ(sprites.size(), 46u);
    // Entry 12 is group 1, sprite 1: 11 records of 16 bytes are skipped for group 0, then one
    // more.
    EXPECT_EQ(sprites[12].a0, 0x8007FF90u + 176 + 16);
    EXPECT_EQ(sprites[12].a1, 0x8007FA68u);
    EXPECT_EQ(sprites[12].a2, 121u);
    EXPECT_EQ(sprites[22 + 12 + 5].a0, 0x8007FE10u + 192 + 48 * 1 + 16 * 2); // i 1, j 1, b 2
    EXPECT_EQ(sprites[22 + 12 + 5].a2, 412u);
    const auto pictures = to(0x8000D5FC);
    ASSERT_EQ(pictures.size(), 16u);
    // Entry 7 is slot 1, element 3: 80 bytes per slot and 20 per element.
    EXPECT_EQ(pictures[7].a0, 0x8007FCD0u + 80 + 60);
    EXPECT_EQ(pictures[7].a1, 507u);
    EXPECT_EQ(pictures[7].a2, 506u);
    ASSERT_EQ(to(0x8000DD18).size(), 16u);
    EXPECT_EQ(to(0x8000DD18)[15].a0, 0x8007FA90u + 144 * 3 + 36 * 3);

    // With the guard word set, a second set-up must make no calls, whatever colour it asks for.
    calls.clear();
    call(func_80017EF4, {1});
    EXPECT_TRUE(calls.empty());

    call(func_80018158, {});
    EXPECT_EQ(w32(kSetUp), 0u);
    EXPECT_EQ(to(0x8000D584).size(), 46u);
    EXPECT_EQ(to(0x8000D584)[45].a0, 0x8007FE10u + 192 + 48 * 3 + 32);
    EXPECT_EQ(to(0x8000DCA4).size(), 16u);
    EXPECT_EQ(to(0x8000DDB4).size(), 16u);
    ASSERT_EQ(to(0x80010984).size(), 1u);
    EXPECT_EQ(calls.back().vram, 0x80010984u) << "the load buffer goes last";
    calls.clear();
    call(func_80018158, {});
    EXPECT_TRUE(calls.empty());

    // Release has cleared the guard word, so set-up runs again. The argument 1 now takes the other
    // colour call.
    call(func_80017EF4, {1});
    ASSERT_EQ(to(0x8000E5C0).size(), 1u);
    EXPECT_EQ(to(0x8000E5C0)[0].a3, 255u);
}

TEST_F(FigurePictures, PictureIndexesPast18AreIgnored) {
    // The cases share this byte and run in order, so a rejected index must leave the value of the
    // case before: 19 leaves 18, and 0xFFFF leaves 7. 0x10007 is cut to a halfword and accepted as
    // 7.
    w8(kPictureIndex + 2, 4);
    for (const auto& [index, kept] : std::vector<std::pair<uint32_t, uint8_t>>{
             {18, 18}, {19, 18}, {0x10007, 7}, {0xFFFF, 7}, {0, 0}}) {
        call(func_80018568, {2, index});
        EXPECT_EQ(w8(kPictureIndex + 2), kept) << index;
    }
}

// After a copy every element is shown anew; later frames exchange only the
// elements whose sprite changed, and slots with flag 0x4 or 0x400 are left.
TEST_F(FigurePictures, UpdateExchangesChangedSpritesOnly) {
    // Sets the guard word by hand, so the log holds no set-up calls.
    w32(kSetUp, 1);
    for (uint32_t s = 0; s < 4; ++s) {
        w16(slots::kFigureType.at(s), 6);
        // Slots 1 and 2 carry the flags that hold a slot back. Slot 3 has other bits set and must
        // still be updated.
        w32(slots::kFigureRecord.at(s) + 0x248, s == 0 ? 0 : s == 1 ? 0x4 : s == 2 ? 0x400 : 0x3);
        for (uint32_t e = 0; e < 4; ++e) {
            w32(0x8007FCD0 + 80 * s + 20 * e + 4, 0x100 + e);
            w32(0x8007FCD0 + 80 * s + 20 * e + 0xC, 0x80200000 + 0x1000 * e);
            w32(0x8007FCD0 + 80 * s + 20 * e + 0x10, 0x80210000 + 0x1000 * e);
            w32(slots::part_entry(s, 20 + e) + 0x20, 0x80220000 + 0x100 * e);
            w32(slots::part_entry(s, 20 + e) + 0x24, 0x80230000 + 0x100 * e);
        }
    }
    // An index other than 0, so the reset by the copy can be seen.
    w8(kPictureIndex + 0, 9);
    call(func_80018590, {0});
    const auto copies = to(0x80032220);
    // Two copies for each of the four elements. The pair for element 1 is at 2 and 3: the first
    // takes its length from the picture record's word +4, the second is 512 bytes.
    ASSERT_EQ(copies.size(), 8u);
    EXPECT_EQ(copies[2].a0, 0x80220100u);
    EXPECT_EQ(copies[2].a1, 0x80201000u);
    EXPECT_EQ(copies[2].a2, 0x101u);
    EXPECT_EQ(copies[3].a0, 0x80230100u);
    EXPECT_EQ(copies[3].a1, 0x80211000u);
    EXPECT_EQ(copies[3].a2, 512u);
    EXPECT_EQ(w8(kPictureIndex), 0u);
    for (uint32_t s = 1; s < 4; ++s) {
        // 0xFF matches none of the sprites 0 to 2, so these slots count as changed. Slot 0 is left
        // out because the copy has to mark its elements itself.
        for (uint32_t e = 0; e < 4; ++e) w8(kShown + 4 * s + e, 0xFF);
    }

    calls.clear();
    call(func_800182F0, {});
    auto exchanges = to(0x8000DE38);
    ASSERT_EQ(exchanges.size(), 8u) << "slot 0 and slot 3 in full";
    // Slot 0, element 0 at index 0: sprite 0 of group selector 0's set 2.
    EXPECT_EQ(exchanges[0].a0, 0x8007FA90u);
    EXPECT_EQ(exchanges[0].a1, slots::part_node(0, 20));
    // Selector 0 picks the first bank of sets, figure type 6 picks set 2, and a set is 3 records
    // of 16 bytes, hence 48 * 2.
    EXPECT_EQ(exchanges[0].a2, 0x8007FE10u + 48 * 2);
    EXPECT_EQ(exchanges[0].a3, 0x8007FCD0u);
    // Element 1: sprite 1 of group 1.
    EXPECT_EQ(exchanges[1].a2, 0x8007FF90u + 176 + 16);
    EXPECT_EQ(exchanges[4].a0, 0x8007FA90u + 144 * 3);

    calls.clear();
    call(func_800182F0, {});
    // Nothing has changed for slots 0 and 3, and slots 1 and 2 are still held back although their
    // shown bytes are 0xFF.
    EXPECT_TRUE(to(0x8000DE38).empty());
    call(func_80018568, {0, 1}); // sprites (1 + e) % 3: every element changes
    call(func_80018568, {3, 3}); // (3 + e) % 3 = e % 3: the same as index 0
    // New indices for the held slots, whose flags must still stop the exchange.
    call(func_80018568, {1, 2});
    call(func_80018568, {2, 2});
    call(func_800182F0, {});
    exchanges = to(0x8000DE38);
    ASSERT_EQ(exchanges.size(), 4u);
    // Slot 0's records fill the first 144 bytes, 4 of 36 each, so an address below that limit
    // proves the exchange belongs to slot 0.
    for (const auto& x : exchanges) EXPECT_LT(x.a0, 0x8007FA90u + 144);

    // Without the guard word, neither update nor copy may touch the buffers.
    w32(kSetUp, 0);
    calls.clear();
    call(func_800182F0, {});
    call(func_80018590, {0});
    EXPECT_TRUE(calls.empty());
}

} // namespace
