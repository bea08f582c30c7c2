// The C-button tests of the first front-end scene: a slot's controller,
// the slot the game mode names, and the record display's state.
#include "first_scene_fixture.hpp"

GAME_DECL(8011DC44);
GAME_DECL(8011DD0C);
GAME_DECL(8011DDFC);

namespace {

using namespace first_scene_test;

constexpr uint32_t kSlotControllers = 0x800A24B0, kControllerRecords = 0x8009B150, kParticipants = 0x800A0730;
constexpr uint32_t kSelection = 0x8009D5DC, kGameState = 0x800A4160;

class CButtons : public FirstSceneTest {
protected:
    void SetUp() override {
        FirstSceneTest::SetUp();
        // The saved record of participant p for button c: 10p + c.
        fake(0x80009C98, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(10 * U32(c->r4) + U32(c->r5)); });
        for (uint32_t k = 0; k < 4; ++k) {
            w32(kSlotControllers + 4 * k, k + 1);
            w32(kParticipants + 4 * k, k + 1);
        }
    }
    void hold(uint32_t controller, uint16_t buttons) { w16(kControllerRecords + 12 * (controller - 1) + 4, buttons); }
};

TEST_F(CButtons, TheFirstHeldCButtonNamesTheRecord) {
    struct Case {
        uint16_t held;
        int32_t result;
    };
    for (const Case& c : {Case{0x0008, 20}, Case{0x0004, 21}, Case{0x0002, 22}, Case{0x0001, 23},
                          Case{0x0003, 22}, Case{0x800F, 20}, Case{0x9000, -1}}) {
        hold(2, c.held);
        EXPECT_EQ(call(func_8011DC44, {1}), c.result) << std::hex << c.held;
    }
    w32(kSlotControllers + 4, 0);
    EXPECT_EQ(call(func_8011DC44, {1}), -10);
}

TEST_F(CButtons, TheGameModeNamesTheSlot) {
    for (uint32_t n = 1; n <= 4; ++n) hold(n, 0x0001);
    struct Case {
        uint16_t state;
        uint32_t selection, p;
        int32_t result; // -1, or 10 x (slot + 1) + 3
    };
    const Case cases[] = {
        {0x40, 0x3FF, 0, -1}, {0x10, 2, 0, 23},    {0x10, 4, 0, -1},     {0x80, 4, 0, 33},
        {0x80, 3, 0, 13},     {0x00, 0x100, 0, 33}, {0x00, 0x300, 0, 13}, {0x00, 0x0FF, 0, -1},
        {0x30, 0x200, 1, 23},
    };
    for (const auto& c : cases) {
        w16(kGameState, c.state);
        w32(kSelection, c.selection);
        EXPECT_EQ(call(func_8011DD0C, {c.p}), c.result) << std::hex << c.state << " " << c.selection;
    }
}

TEST_F(CButtons, ARecordDisplayOpensFromEitherPlayer) {
    w16(kGameState, 0x30);
    w32(kSelection, 0x201); // slot 0 in either mode
    EXPECT_EQ(call(func_8011DDFC, {}), 0);
    hold(2, 0x0004); // only the second player's controller
    EXPECT_EQ(call(func_8011DDFC, {}), 27);
    EXPECT_EQ(reg(29), kStackTop);
    w16(kGameState, 0x10); // one player: the second is not asked
    EXPECT_EQ(call(func_8011DDFC, {}), 0);
    hold(1, 0x0008);
    EXPECT_EQ(call(func_8011DDFC, {}), 27);
}

} // namespace
