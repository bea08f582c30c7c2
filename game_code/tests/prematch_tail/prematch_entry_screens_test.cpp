// Entry edit screens 24 and 26 of the pre-match tail: the temporary row's
// preview, taking parts from it and dropping it, and screen 26's set-up.
// The entry lookups, the parts copier, the front end's field routines and
// the pop-up layer are fakes.
#include "game_test_kit.hpp"

// Drives screen 24's action routine through act() and calls screen 26's set-up directly, checking
// object fields, globals and recorded calls. Actions 0 and 2 preview the last row, 1 and 3 take
// its parts and remove it, and -2 removes it without taking parts; 2 and 3 are the ROM forms. The
// fakes give stored and ROM variants different byte patterns, so the bytes that reach the field
// show which source was used.
GAME_DECL(8015FEE0);
GAME_DECL(8016179C);

namespace {

using namespace game_test;

constexpr uint32_t kScreen24 = 0x80300000, kScreen26 = 0x80302000, kLayer = 0x80304000;
constexpr uint32_t kLayouts = 0x80306000;
constexpr uint32_t kVariants = 0x80308000, kEdit = 0x80309000, kField0 = 0x8030A000, kField1 = 0x8030B000;
constexpr uint32_t kRomVariant = 0x8030C000;
constexpr uint32_t kRows = 0x800A4180, kRowCount = 0x800B62E8, kQueueCount = 0x80176628;
constexpr uint32_t kMode = 0x80179060, kSound = 0x80179118;

// Objects are 136 bytes apart on both screens, the same stride as in the layer block.
uint32_t s24(uint32_t k) { return kScreen24 + 136 * k; }
uint32_t s26(uint32_t k) { return kScreen26 + 136 * k; }

class PrematchEntryScreens : public GameCodeTest {
protected:
    // Answer of the class lookup fake, whatever id it is given, so a test can switch the part
    // locks by changing this alone.
    int32_t entry_class = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80178394, kScreen24);
        w32(0x80178604, kScreen26);
        w32(0x80178C1C, kLayer);
        w32(0x8011926C, kVariants);
        w32(0x80178FD0, kEdit);
        for (uint32_t k = 0; k < 16; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) {
                w32(s24(k) + i, 0);
                w32(s26(k) + i, 0);
            }
            w32(s26(k) + 0x64, kLayouts + 16 * k);
            // Signed home x: object 0 is at -101, object 14 at 39 and object 15 at 49. The
            // subtraction wraps in unsigned arithmetic and the narrowing to 16 bits brings the
            // negative value back.
            w16(kLayouts + 16 * k, uint16_t(int16_t(10 * k - 101)));
            // Each object's y equals its index, so a y copied from another object names its
            // source.
            f32(s24(k) + 0x44, float(k));
        }
        // The low bits select variant 2, which is the target of a take and the variant at 62 * 2 =
        // 124.
        w16(kLayer + 136 * 10 + 0x60, 0x8402);
        // Three rows in use; the last (2) is the temporary one: id 0x345, variant 1.
        w32(kRowCount, 3);
        // The temporary row is found from the count: index 3 - 1 = 2, at byte 24 with 12-byte
        // rows.
        w16(kRows + 24 + 4, 0x345);
        w8(kRows + 24 + 6, 1);
        w16(0x8017838A, 0);
        w16(kRows + 4, 0x0C07);
        for (uint32_t i = 0; i < 62; ++i) {
            w8(kVariants + 62 + i, uint8_t(0x80 + i));
            w8(kRomVariant + i, uint8_t(0x40 + i));
        }
        // 0xFE has to be read as signed: the preview expects it widened to 0xFFFE, not 0x00FE.
        w8(0x80171094, 0xFE);
        w8(0x80171095, 3);
        w8(0x8017109A, 5);
        w8(0x8017109B, 6);
        fake(0x8000A524, [this](uint8_t*, zarnet_context* c) { c->r2 = entry_class; });
        fake(0x8000ACB4, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kVariants + 62 * (U32(c->r5) & 3)); });
        fake(0x8000B06C, [](uint8_t* r, zarnet_context* c) {
            for (uint32_t i = 0; i < 62; ++i) zarnet_mem::write_u8(r, S32(U32(c->r6) + i), uint8_t(0x40 + i));
        });
        // A plain copy in place of the colour conversion, so the field can be compared directly
        // with the source bytes.
        fake(0x800FDC04, [](uint8_t* r, zarnet_context* c) {
            for (uint32_t i = 0; i < 62; ++i)
                zarnet_mem::write_u8(r, S32(U32(c->r5) + i), zarnet_mem::read_u8(r, S32(U32(c->r4) + i)));
        });
        // Record 0 and the other records get separate fields, which keeps the edited variant apart
        // from the preview.
        fake(0x800FD1D8, [](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) ? kField1 : kField0); });
        fake(0x8011A32C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x70 + U32(c->r5)); });
        for (uint32_t f : {0x8000A858u, 0x8000A8B4u, 0x8011D958u, 0x8015F594u, 0x80161564u, 0x80166C34u}) fake(f);
    }
    // Runs one action with a fresh call log, so counts belong to that action alone, and checks
    // that the stack pointer comes back unchanged. EXPECT is used because a fatal ASSERT cannot
    // return from a function with a result.
    int32_t act(int32_t a0) {
        calls.clear();
        const uint32_t before = reg(29);
        arg(0, uint32_t(a0));
        EXPECT_TRUE(run(func_8015FEE0));
        EXPECT_EQ(reg(29), before);
        return int32_t(v0());
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
};

TEST_F(PrematchEntryScreens, UnknownActionDoesNothing) {
    // A nonzero preview state, so an unwanted reset would show.
    w16(s24(7) + 0x62, 9);
    EXPECT_EQ(act(5), 24);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(w32(kRowCount), 3u);
    EXPECT_EQ(w16(s24(7) + 0x62), 9);
}

TEST_F(PrematchEntryScreens, PreviewOfTheTemporaryRow) {
    struct Case {
        int32_t action;
        bool rom;
        std::vector<uint8_t> shown;
    };
    std::vector<uint8_t> own, rom;
    for (uint32_t i = 0; i < 62; ++i) own.push_back(uint8_t(0x80 + i)), rom.push_back(uint8_t(0x40 + i));
    for (const Case& c : {Case{0, false, own}, Case{2, true, rom}}) {
        SCOPED_TRACE(c.action);
        // Object 9 starts with its low flags set and object 2 with none, so the first check needs
        // a real clear and the second catches a wrongly set lock.
        w16(s24(9) + 0x4A, 0x0F);
        w16(s24(2) + 0x4A, 0);
        EXPECT_EQ(act(c.action), 24);
        EXPECT_EQ(bytes(kField1, 62), c.shown);
        EXPECT_EQ(calls_to(0x8000A858).size(), c.rom ? 1u : 0u);
        if (c.rom) {
            ASSERT_EQ(calls_to(0x8000B06C).size(), 1u);
            EXPECT_EQ(calls_to(0x8000B06C)[0].a0, 0x345u);
            EXPECT_EQ(calls_to(0x8000B06C)[0].a1, 1u);
        }
        // The preview state is the action plus one, 1 for stored and 3 for ROM, which leaves 0 to
        // mean no preview.
        EXPECT_EQ(w16(s24(7) + 0x62), c.action + 1);
        EXPECT_EQ(w16(0x80178384), 7);
        // 9.0 is the y planted in object 9, so object 0 has been moved level with it.
        EXPECT_EQ(f32(s24(0) + 0x44), 9.0f);
        EXPECT_EQ(w16(s24(0) + 0x4A) & 0xF0, 0x10);
        EXPECT_EQ(w16(s24(0) + 0x48), 0xFFFE);
        EXPECT_EQ(w16(s24(9) + 0x4A), 0) << "partners shown and enabled";
        EXPECT_EQ(w16(s24(2) + 0x4A) & 4, 0) << "an entry of class 0xC00 leaves the part enabled";
        EXPECT_EQ(w16(s24(5) + 0x4A) & 1, 1);
        // The selected variant (2) is installed into record 0's field.
        EXPECT_EQ(w32(0x80119170), kVariants + 124);
    }

    // Outside class 0xC00, parts 2-4 are locked.
    entry_class = 1;
    // Part k and its partner k + 9 are locked together: 2 with 11, 3 with 12 and 4 with 13. Object
    // 10, the partner of part 1, must stay free.
    act(0);
    for (uint32_t k : {2u, 3u, 4u}) {
        EXPECT_EQ(w16(s24(k) + 0x4A) & 4, 4) << k;
        EXPECT_EQ(w16(s24(k + 9) + 0x4A) & 4, 4) << k;
    }
    EXPECT_EQ(w16(s24(10) + 0x4A) & 4, 0);
}

TEST_F(PrematchEntryScreens, TakeParts) {
    struct Case {
        const char* name;
        int32_t action;
        std::vector<uint32_t> disabled;
        uint32_t mask;
        uint16_t queue_after;
    };
    // Bit k - 9 of the mask is set when object k is not disabled. With 10, 12 and 13 disabled, 9
    // and 11 remain, giving bits 0 and 2, or 0x05. Action 3 adds 0x80. The queue count starts at 5
    // and drops by 2 for action 3 but by 3 for action 1.
    const Case cases[] = {
        {"all disabled, ROM part", 3, {9, 10, 11, 12, 13}, 0x80, 3},
        {"all disabled", 1, {9, 10, 11, 12, 13}, 0, 2},
        {"two enabled", 1, {10, 12, 13}, 0x05, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A take removes the row, lowers the queue count and resets the preview, so each case has
        // to restore them.
        w32(kRowCount, 3);
        w16(kQueueCount, 5);
        for (uint32_t k = 9; k <= 13; ++k) w16(s24(k) + 0x4A, 0);
        for (uint32_t k : c.disabled) w16(s24(k) + 0x4A, 4);
        w16(s24(7) + 0x62, 3);
        EXPECT_EQ(act(c.action), 24);
        const auto parts = calls_to(0x8015F594);
        ASSERT_EQ(parts.size(), 1u);
        // The arguments are the temporary row's id, its variant 1 as source, the selected variant
        // 2 as target, and the part mask.
        EXPECT_EQ((std::vector<uint32_t>{parts[0].a0, parts[0].a1, parts[0].a2, parts[0].a3}),
                  (std::vector<uint32_t>{0x345, 1, 2, c.mask}));
        EXPECT_EQ(calls_to(0x80161564).size(), 1u);
        EXPECT_EQ(w32(kRowCount), 2u);
        // The cleared row is index 2, the old last row, which matches the count falling from 3 to
        // 2.
        EXPECT_EQ(calls_to(0x8011D958).at(0).a0, 2u);
        EXPECT_EQ(w16(kQueueCount), c.queue_after);
        EXPECT_EQ(int32_t(calls_to(0x80166C34).at(0).a0), -1058);
        EXPECT_EQ(w32(kMode), 1u);
        EXPECT_EQ(w16(s24(7) + 0x62), 0) << "the preview is reset";
        EXPECT_EQ(w16(s24(0) + 0x4A) & 0xF0, 0x50);
    }
}

TEST_F(PrematchEntryScreens, DropTheTemporaryRow) {
    // Starting from 0 tests the lower bound: a plain subtraction in a halfword would wrap to a
    // large count.
    w16(kQueueCount, 0);
    w16(s24(7) + 0x62, 3);
    w16(s24(11) + 0x4A, 0);
    EXPECT_EQ(act(-2), 24);
    EXPECT_EQ(w32(kRowCount), 2u);
    const auto cleared = calls_to(0x8011D958);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>{cleared[0].a0, cleared[0].a1, cleared[0].a2}),
              (std::vector<uint32_t>{2, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(w16(kQueueCount), 0) << "never below 0";
    EXPECT_EQ(calls_to(0x80166C34).at(0).a0, 24u);
    EXPECT_EQ(w32(kMode), 1u);
    EXPECT_EQ(w32(kSound), 0x403u);
    EXPECT_EQ(w16(s24(7) + 0x62), 0);
    // The partner object starts with clear flags and must end with bit 1 set once the preview is
    // gone.
    EXPECT_EQ(w16(s24(11) + 0x4A), 2);
}

// In mode 4 objects 14 and 15 both move to the midpoint of their homes, (39 + 49) / 2 = 44, and 15
// is hidden. In mode 1 both stay at home and the focus goes to object 11 instead of 14.
TEST_F(PrematchEntryScreens, Screen26SetUp) {
    struct Case {
        int32_t mode;
        uint16_t focus, kind;
        float x14, x15;
        bool hidden15;
    };
    // Home x: object 14 at 39, object 15 at 49.
    for (const Case& c : {Case{4, 14, 0x634, 44.0f, 44.0f, true}, Case{1, 11, 0x637, 39.0f, 49.0f, false}}) {
        SCOPED_TRACE(c.mode);
        w32(kMode, uint32_t(c.mode));
        // Bit 0 starts clear and bits 1 to 3 set, so the hidden objects must have been hidden by
        // the set-up, and object 11's zero needs a real clear.
        for (uint32_t k = 0; k < 16; ++k) w16(s26(k) + 0x4A, 0x0E);
        w8(s26(11) + 0x4C, 1);
        calls.clear();
        EXPECT_EQ(call(func_8016179C, {}), c.focus);
        EXPECT_EQ(w16(0x801785F4), c.focus);
        EXPECT_EQ(calls_to(0x80161564).size(), 1u);
        EXPECT_EQ(w16(s26(14) + 0x60), c.kind);
        EXPECT_EQ(f32(s26(14) + 0x40), c.x14);
        EXPECT_EQ(f32(s26(15) + 0x40), c.x15);
        EXPECT_EQ(w16(s26(15) + 0x4A) & 1, c.hidden15 ? 1 : 0);
        EXPECT_EQ(w16(s26(11) + 0x4A), 0);
        EXPECT_EQ(w16(s26(9) + 0x4A) & 1, 1);
        EXPECT_EQ(w16(s26(3) + 0x4A) & 1, 1);
        EXPECT_EQ(w8(s26(11) + 0x4D), 1);
        EXPECT_EQ(w8(s26(11) + 0x4E), 1);
        // The fake returns 0x70 plus its second argument, so 0x71 shows that it was passed 1.
        EXPECT_EQ(w16(s26(11) + 0x50), 0x71);
    }
}

} // namespace
