// The pairing card of the pre-match item lists: its name sources by
// pairing and screen, the picture with its number tiles, and the result
// texts with the title and the value line.
#include "prematch_kit.hpp"

GAME_DECL(80129440);
GAME_DECL(80140E94);
GAME_DECL(801403F0);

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

namespace {

using namespace prematch_test;

struct Fit {
    uint32_t image;
    int32_t left, right, top, bottom, m;
    bool operator==(const Fit&) const = default;
    friend void PrintTo(const Fit& f, std::ostream* os) {
        *os << std::hex << "{0x" << f.image << std::dec << " (" << f.left << ", " << f.right << ") (" << f.top << ", "
            << f.bottom << ") m " << f.m << "}";
    }
};

constexpr uint32_t kCards = 0x800B5D20;

class PrematchCardRoutine : public PrematchTest {
protected:
    std::vector<Fit> fits;
    std::vector<uint32_t> keys; // text textures asked for
    std::map<uint32_t, int16_t> widths_of;
    uint32_t obj = 0;

    void SetUp() override {
        PrematchTest::SetUp();
        load_section(game_code::Section::hack_tramp);
        fake(0x800F260C, [this](uint8_t*, zarnet_context* c) {
            keys.push_back(U32(c->r5));
            const auto it = widths_of.find(U32(c->r5));
            c->r2 = it == widths_of.end() ? 0 : S32(descriptor(U32(c->r5), 64, 14, it->second));
        });
        fake(0x8012CEB4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t x = U32(c->r6), y = U32(c->r7);
            fits.push_back({U32(c->r5), int32_t(w32(x)), int32_t(w32(x + 4)), int32_t(w32(y)), int32_t(w32(y + 4)),
                            int32_t(w32(U32(c->r29) + 20))});
            marker(c, {0xCEB40000, U32(c->r5)});
        });
        spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) { marker(c, image_load(s.a[1])); });
        spy(0x801311B8, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0x311B8000, s.a[1]}); });
        spy(0x80140250, 1);
        fake(0x80127678, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x80291000 + U32(c->r4)); });
        fake(0x8012732C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x80292000 + U32(c->r4)); });
        std::map<uint32_t, int16_t> layout;
        for (uint32_t o = 0; o < 0x90; o += 2) layout[o] = int16_t(o * 4);
        obj = object(0x6C00, layout);
        w8(obj + pm::object::kAlpha, 0xC0);
        w8(obj + pm::object::kKindLow, 9); // no card of this test is the selected one
        for (uint32_t i = 0; i < 10 * 58; ++i) w8(kCards + i, 0);
    }
    uint32_t card(uint32_t n) const { return kCards + 58 * n; }
    int32_t l(uint32_t o) const { return int32_t(o * 4); }
    void draw(uint32_t n, int32_t yo, uint32_t flags) {
        fits.clear(), keys.clear();
        begin_frame();
        call_low(func_80140E94, {kCell, obj, n, uint32_t(yo)}, {flags});
    }
};

// An empty card: frame, prim, fixed block and the centred text 0xF18D;
// F = 0x81 dims the frame and would drop the number.
TEST_F(PrematchCardRoutine, EmptyCardAndFlags) {
    name_texts({0xF18D});
    widths_of[texts[0xF18D]] = 100;
    draw(2, 10, 0x81);
    std::vector<DlCommand> want = {prim(0x808080C0), image_load(44), prim(0xC0)};
    for (const auto& c : fixed_block()) want.push_back(c);
    want.push_back({0xCEB40000, record_of(texts[0xF18D])});
    EXPECT_EQ(list(), want);
    const int32_t d = l(0x48) - l(0x40), b = (d - 100 * d / 256) / 2;
    EXPECT_EQ(fits, (std::vector<Fit>{{record_of(texts[0xF18D]), l(0x40) + b, l(0x48) - b, l(0x42) + 10, l(0x4A) + 10, 100}}));
    EXPECT_EQ(U32(ctx.r29), kLowStack);
    // A filled card without flags: the number label (card 2) comes first.
    w16(card(2) + 0x12, 0x305);
    widths_of[0x80292002] = 20;
    draw(2, 10, 0);
    ASSERT_FALSE(fits.empty());
    EXPECT_EQ(fits[0], (Fit{record_of(0x80292002), l(0x00), l(0x30), l(0x02) + 10, l(0x12) + 10, 64}));
    EXPECT_EQ(list().front(), prim(0xC0));
}

// A card named 0xFF: through both trampolines the record's strip comes
// before the fixed block and the record's name is the record table's.
TEST_F(PrematchCardRoutine, RecordNamedCardThroughTheTrampolines) {
    const uint32_t c = card(4), record = kRecordTable + 148 * 7;
    w8(c, 0xFF);
    w8(c + 1, 7);
    w16(c + 0x12, 0x305);
    w8(c + 0x1E, 0x10);
    w8(record + 0x8E, 21);
    put_string(record + 0x78, "Record");
    widths_of[record + 0x78] = 50;
    widths_of[0x80291010] = 30;
    fake(0x80140BF8, [](uint8_t*, zarnet_context* c2) { c2->r2 = 1; });
    draw(4, 0, 1);
    std::vector<DlCommand> want = {prim(0xC0), image_load(45), {0x311B8000, 21}, prim(0xC0)};
    for (const auto& cmd : fixed_block()) want.push_back(cmd);
    want.push_back({0xCEB40000, record_of(record + 0x78)});
    want.push_back({0xCEB40000, record_of(0x80291010)});
    EXPECT_EQ(list(), want);
    EXPECT_EQ(fits, (std::vector<Fit>{{record_of(record + 0x78), l(0x30), l(0x38), l(0x02), l(0x12), 128},
                                      {record_of(0x80291010), l(0x38), l(0x08), l(0x02), l(0x12), 128}}));
    EXPECT_EQ(U32(ctx.r29), kLowStack);
}

// Without a result (u1 < 0) exactly three icons of value 2; a two-line
// portrait name moves the label up by 2 and its bottom to L+0x82 + 2.
TEST_F(PrematchCardRoutine, PortraitNameAndIcons) {
    const uint32_t c = card(1);
    w8(c + 0x37, 3);
    w16(c + 0x38, 0x44);
    const uint32_t name = text("First\nSecond"), label = text("label");
    fake(0x80126BE4, [name](uint8_t*, zarnet_context* c2) { c2->r2 = S32(U32(c2->r4) == 0x44 ? name : 0); });
    fake(0x800EA11C, [label](uint8_t*, zarnet_context* c2) { c2->r2 = S32(label); });
    fake(0x80129378, [this](uint8_t*, zarnet_context* c2) { w32(U32(c2->r4), uint32_t(-1)); });
    widths_of = {{label, 100}, {name, 100}, {name + 6, 100}};
    keys.clear();
    begin_frame();
    call_low(func_801403F0, {kCell, layout_of(obj), c, 5});
    EXPECT_EQ(keys, (std::vector<uint32_t>{label, name, name + 6}));
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[0].top, l(0x12) + 5 - 2);
    EXPECT_EQ(fits[0].bottom, l(0x82) + 5 + 2);
    EXPECT_EQ(fits[1].top, l(0x82) + 5 - 1);
    EXPECT_EQ(fits[2].bottom, l(0x1A) + 5 + 3);
    std::vector<std::pair<uint32_t, uint32_t>> icons;
    for (const auto& s : spied_calls(0x80140250)) {
        EXPECT_EQ(s.stack[0], 5);
        icons.push_back({s.a[2], s.a[3]});
    }
    EXPECT_EQ(icons, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {2, 3}, {2, 1}}));
}

// Card list: a first card past the last draws no unselected card, the
// selected one still; the gauge only past three cards.
TEST_F(PrematchCardRoutine, CardListSelectionAndGauge) {
    spy(0x80140E94, 1);
    spy(0x8012DE64, 2);
    f64(0x801752B8, 0.5);
    f64(0x801752C0, 0.25);
    f64(0x801752C8, 0.5);
    f64(0x801752D0, 0.3);
    w16(0x8016A5C2, 0); // no cursor image
    struct Case {
        uint16_t kind, last;
        int8_t selected;
        int16_t phase;
        std::vector<std::tuple<uint32_t, int32_t, int32_t>> cards; // n, y, flags
        bool gauge;
    };
    const Case cases[] = {
        {0x6C02, 4, 1, 0, {{2, 0, 128}, {4, 31, 128}, {3, 19, 0}}, true}, // a = 127
        {0x6C05, 2, 0, 1, {{5, 0, 0}}, false},                               // first past the last
        {0x6C00, 2, 3, 40, {{0, 0, 128}, {1, 5, 128}, {2, 10, 128}}, false},  // no selected card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        spied[0x80140E94].clear();
        spied[0x8012DE64].clear();
        const uint32_t o = object(c.kind);
        w16(o + pm::object::kValue, c.last);
        w8(o + pm::object::kRow, uint8_t(c.selected));
        w16(o + pm::object::kPhase, uint16_t(c.phase));
        w8(o + pm::object::kGrey, 1); // no cursor
        begin_frame();
        dispatch(o);
        std::vector<std::tuple<uint32_t, int32_t, int32_t>> cards;
        for (const auto& s : spied_calls(0x80140E94)) cards.push_back({s.a[2], int32_t(s.a[3]), s.stack[0]});
        EXPECT_EQ(cards, c.cards);
        EXPECT_EQ(spied_calls(0x8012DE64).size(), c.gauge ? 1u : 0u);
    }
}

} // namespace
