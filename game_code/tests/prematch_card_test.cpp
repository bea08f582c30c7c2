// The pairing card of the pre-match item lists: its name sources by
// pairing and screen, the picture with its number tiles, and the result
// texts with the title and the value line.
#include "prematch_kit.hpp"

GAME_DECL(80129440);

namespace {

using namespace prematch_test;

constexpr uint32_t kNameRecords = 0x800A342A;
constexpr uint32_t kPicture = 0x8016A5C8;
constexpr uint32_t kResultShown = 0x8016B290;

struct Placed {
    uint32_t text;
    int32_t x, y, width;
    uint32_t flags;
    bool operator==(const Placed&) const = default;
    friend void PrintTo(const Placed& p, std::ostream* os) {
        *os << std::hex << "{0x" << p.text << std::dec << " at (" << p.x << ", " << p.y << ") width " << p.width
            << std::hex << " flags 0x" << p.flags << "}";
    }
};

class PrematchCard : public PrematchTest {
protected:
    std::vector<Placed> placed;

    void SetUp() override {
        PrematchTest::SetUp();
        fake(0x80128620, [this](uint8_t*, zarnet_context* c) {
            const uint32_t s = U32(c->r29);
            placed.push_back({U32(c->r5), int32_t(U32(c->r6)), int32_t(U32(c->r7)), int32_t(w32(s + 16)),
                              w32(s + 20)});
        });
        fake(0x801291EC, [this](uint8_t*, zarnet_context* c) { marker(c, {0x91EC0000, U32(c->r6)}); });
        fake(0x8011D9DC, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x80290000 + 0x20 * U32(c->r4)); });
        fake(0x8011DA70, [](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 5 ? 1 : 0); });
        image(53, 128, 16);
        image(0x4321, 32, 32);
        image(96, 32, 160);
        w16(kPicture, 0x4321);
        w8(kResultShown, 0);
    }
    std::vector<DlCommand> head() const {
        std::vector<DlCommand> out = {{0xDE000000, 0x00105668}, {0xDE000000, 0x00105630}, image_load(53)};
        for (const auto& c : fixed_block()) out.push_back(c);
        return out;
    }
    static std::vector<DlCommand> rect(uint32_t w0, uint32_t w1) {
        return {{w0, w1}, {0xE1000000, 0}, {0xF1000000, 0x04000400}};
    }
};

TEST_F(PrematchCard, DirectNamesWithoutTiles) {
    w16(0x800A4174, 0xFFFF);
    w16(0x800A4176, 0xFFFE);
    call_low(func_80129440, {kCell, 0xFF, 100, 0});
    auto want = head();
    want.push_back({0x91EC0000, 100});
    want.push_back({0xE3000C00, 0});
    want.push_back(image_load(0x4321));
    for (const auto& c : rect(0xE4400000 | 464, 0x00380000 | 336)) want.push_back(c);
    want.push_back({0xDE000000, 0x00105698});
    EXPECT_EQ(list(), want);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(w8(kResultShown), 0);
    // With both indices the names stand on the centre line.
    w16(0x800A4174, 2);
    w16(0x800A4176, 3);
    begin_frame();
    call_low(func_80129440, {kCell, 0xFF, 100, 0});
    EXPECT_EQ(placed, (std::vector<Placed>{{kNameRecords + 48, 176, 100, 120, 0x10},
                                           {kNameRecords + 72, 304, 100, 120, 0x20}}));
}

// Screen 6, state bit 0x10 clear: two names a side, and the tiles of row
// blocks 2 (group 4) and 3 (group 5: nonzero becomes 1, then + 2).
TEST_F(PrematchCard, ConnectorPairingOnScreenSix) {
    w16(game_code::prematch::kGameState, 0x0006);
    const uint32_t e = 0x800A3180 + 8 * 3;
    w8(e + 3, 0);
    w8(e + 6, 4);
    w8(e + 7, 5);
    call_low(func_80129440, {kCell, 3, 100, 0});
    const auto name = [](uint32_t i) { return 0x80290000 + 0x20 * i; };
    EXPECT_EQ(placed, (std::vector<Placed>{{name(8), 176, 92, 120, 0x10},
                                           {name(9), 176, 108, 120, 0x10},
                                           {name(10), 304, 92, 120, 0x20},
                                           {name(11), 304, 108, 120, 0x20}}));
    const auto l = list();
    std::vector<DlCommand> tail;
    for (const auto& c : rect(0xE433C000 | 428, 0x002C0000 | 368)) tail.push_back(c);
    tail.insert(tail.begin(), band_load(96, 32));
    tail.push_back(band_load(96, 48));
    for (const auto& c : rect(0xE44BC000 | 428, 0x00440000 | 368)) tail.push_back(c);
    tail.push_back({0xDE000000, 0x00105698});
    ASSERT_GE(l.size(), tail.size());
    EXPECT_EQ(std::vector<DlCommand>(l.end() - long(tail.size()), l.end()), tail);
}

// A result record with code 15 under state bit 0x80: three copies of the
// no-result text, then the value line and a title of one or two lines.
TEST_F(PrematchCard, ResultTextsAndTitles) {
    w16(game_code::prematch::kGameState, 0x0090);
    w32(0x80178FB4, 15);
    w16(0x800A33E4, 2);
    const uint32_t r = 0x800A313C + 24;
    w16(r, 1), w16(r + 2, 2), w16(r + 4, 3), w16(r + 6, 7);
    for (uint32_t k = 0; k < 4; ++k) {
        w16(0x8016AF98 + 4 * k, uint16_t(200 + k));
        w16(0x8016AF9A + 4 * k, uint16_t(-10 * int32_t(k)));
    }
    name_texts({0xF1D6});
    const uint32_t one = text("One line"), two = text("Top\nBottom"), values = text("1:02.03");
    uint32_t title_number = 0x10;
    fake(0x800FDF20, [&](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 7 ? title_number : 0); });
    fake(0x800FDF54, [one](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 0x10 ? one : 0); });
    id_text(0xF0C0 + 0xF3, "Top\nBottom");
    texts[0xF0C0 + 0xF3] = two;
    w32(0x8017661C, 3);
    fake(0x800EA11C, [values](uint8_t*, zarnet_context* c) {
        c->r2 = S32(U32(c->r4) == 1 && U32(c->r5) == 2 && U32(c->r6) == 3 ? values : 0);
    });
    call_low(func_80129440, {kCell, 0x80, 100, 0});
    const uint32_t none = texts[0xF1D6];
    const std::vector<Placed> results = {{none, 202, 80, 24, 0}, {none, 203, 70, 24, 0}, {none, 201, 90, 24, 0}};
    std::vector<Placed> want = results;
    want.push_back({values, 240, 92, 112, 0});
    want.push_back({one, 240, 108, 112, 0x40});
    // No participant names were given: the entry records are 0.
    EXPECT_EQ(placed, want);
    EXPECT_EQ(w8(kResultShown), 1);
    // A title past the table (0 from the title routine), on two lines; the
    // flag keeps a value already set.
    w8(kResultShown, 5);
    title_number = 0;
    placed.clear();
    begin_frame();
    call_low(func_80129440, {kCell, 0x80, 100, 0});
    want = results;
    want.push_back({values, 240, 88, 112, 0});
    want.push_back({two, 240, 100, 112, 0x40});
    want.push_back({two + 4, 240, 112, 112, 0x40});
    EXPECT_EQ(placed, want);
    EXPECT_EQ(w8(kResultShown), 5);
}

} // namespace
