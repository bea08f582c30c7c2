// The pre-match scene's node lists: the fades and faded item lists of node
// C, the backgrounds of nodes B and A with the wipe between states, and the
// tiled background itself.
#include <algorithm>

#include "prematch_kit.hpp"

GAME_DECL(8012AB68);
GAME_DECL(8012AE40);
GAME_DECL(8012B1E4);
GAME_DECL(8012B514);
GAME_DECL_IN(8012B1D8, ovl_c);
GAME_DECL_IN(8012B278, ovl_c);
GAME_DECL(8012A734);
GAME_DECL(8012A7C0);
GAME_DECL(8012A818);
GAME_DECL_IN(8012A840, ovl_c);
GAME_DECL(8012A05C);
GAME_DECL(8012A56C);
GAME_DECL(8012A214);

namespace {

using namespace prematch_test;

constexpr uint32_t kWanted = 0x8016B1C8, kDirect = 0x8016B1CC, kEstablished = 0x8016B1D0;
constexpr uint32_t kWipe = 0x8016B1D4, kWipeStep = 0x8016B1D8;
constexpr uint32_t kTileKeys = 0x8016B14C, kFanKeys = 0x80030CBC;
constexpr uint32_t kSprites = 0x80250000;
constexpr DlCommand kSetUp{0xDE000000, 0x001055B0};
constexpr DlCommand kSceneEnd{0xDE000000, 0x80105728};
constexpr DlCommand kBilinear{0xE3001201, 0x00002000};

struct Drawn {
    uint32_t background;
    int32_t base;
    uint32_t direction;
    bool operator==(const Drawn&) const = default;
    friend void PrintTo(const Drawn& d, std::ostream* os) {
        *os << "{bg " << d.background << " base " << d.base << " dir " << d.direction << "}";
    }
};

class PrematchScene : public PrematchTest {
protected:
    std::vector<std::string> events;

    void SetUp() override {
        PrematchTest::SetUp();
        for (uint32_t a = kWanted; a <= kWipeStep; a += 4) w32(a, 0);
        w32(0x80118AD8, kSprites);
        for (uint32_t i = 0; i < 96 * 12; i += 4) w32(kSprites + i, 0);
        for (uint32_t a : {0x80119268u, 0x80118EC0u, 0x801041B4u}) w32(a, 0);
        spy(0x800F38E8, 0);
    }
    // The background routine as a recorder of what it is asked to draw.
    void spy_backgrounds() {
        spy(0x8012AE40, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0xAE400000 | s.a[1], s.a[2]}); });
    }
    std::vector<Drawn> backgrounds_drawn() {
        std::vector<Drawn> out;
        for (const auto& s : spied_calls(0x8012AE40)) out.push_back({s.a[1], int32_t(s.a[2]), s.a[3]});
        spied[0x8012AE40].clear();
        return out;
    }
};

// Frame after frame from a state with wipe background 4 (state 20) to one
// with wipe background 2 (state 18): background 2 at once, background 4 over
// it with the falling base until the 17th frame records the new state.
TEST_F(PrematchScene, WipeRunsSeventeenFramesAndRecordsTheState) {
    spy_backgrounds();
    w32(kEstablished, 20);
    int32_t u = 128, step = 1;
    for (int frame = 1; frame <= 18; ++frame) {
        begin_frame();
        call_low(func_8012B1E4, {kCell, 18});
        const int32_t expected_u = frame < 17 ? u : 0;
        const int32_t c = 1023 * expected_u / 128;
        std::vector<Drawn> want = {{2, 1023, 0}};
        if (c != 0) want.push_back({4, c, 1});
        EXPECT_EQ(backgrounds_drawn(), want) << "frame " << frame;
        EXPECT_EQ(call_low(func_8012B1D8_ovl_c, {}), expected_u) << "frame " << frame;
        EXPECT_EQ(int32_t(w32(kEstablished)), frame < 17 ? 20 : 18) << "frame " << frame;
        EXPECT_EQ(list().back(), kSceneEnd);
        if (frame == 1) EXPECT_EQ(c, 1023);
        if (frame == 2) EXPECT_EQ(c, 1015);
        if (frame == 3) EXPECT_EQ(c, 999);
        u -= step++;
    }
    EXPECT_EQ(w32(kWipeStep), 0u);
}

// State 10, settled: node B only closes, node A draws background 3; state
// 17 takes the fan edition's background 9 through its stage.
TEST_F(PrematchScene, StateTenAndSeventeenLists) {
    spy_backgrounds();
    struct Case {
        uint32_t state, direct;
    };
    for (const Case c : {Case{10, 3}, Case{17, 9}}) {
        SCOPED_TRACE(c.state);
        begin_frame();
        w32(kWanted, c.state);
        w32(kEstablished, c.state);
        call_low(func_8012B514, {kCell});
        EXPECT_EQ(w32(kDirect), c.direct);
        const std::vector<DlCommand> want = {
            kSetUp, kSceneEnd, kBilinear, kSceneEnd, kEndDl,                                         // node B
            kSetUp, {0xFB000000, 0xFFFFFF00}, {0xAE400000 | c.direct, 1023}, kBilinear, kSceneEnd, kEndDl, // node A
        };
        EXPECT_EQ(list(), want);
        EXPECT_EQ(backgrounds_drawn(), (std::vector<Drawn>{{c.direct, 1023, 0}}));
        EXPECT_EQ(w32(0x80118AF0), list_start());
        EXPECT_EQ(w32(0x80118CF0), list_start() + 5 * 8);
        EXPECT_EQ(w32(kWipe), 0u);
    }
    const auto& matrices = spied_calls(0x800F38E8);
    ASSERT_EQ(matrices.size(), 4u);
    EXPECT_EQ(matrices[0].a[0], 0x80118AFCu);
    EXPECT_EQ(matrices[1].a[0], 0x80118CFCu);
}

class PrematchTiles : public PrematchScene {
protected:
    uint32_t tile_record(uint32_t key) { return image(key, 64, 30); }
    // Background 1 with its 40 tile resources from key 500.
    void background_one() {
        w16(kTileKeys + 2, 500);
        for (uint32_t k = 0; k < 40; ++k) tile_record(500 + k);
    }
    // The tiles drawn, by their screen word of vertex 0, and their alphas.
    std::vector<std::pair<uint32_t, uint32_t>> tiles() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const auto l = list();
        for (size_t i = 0; i + 8 < l.size(); ++i) {
            if (l[i].w0 == 0xFA000000 && l[i + 8].w0 == 0x02180000) out.push_back({l[i + 8].w1, l[i].w1});
        }
        return out;
    }
    static uint32_t screen(uint32_t i, uint32_t j) { return (0x180 * j) << 16 | 0x78 * i; }
};

TEST_F(PrematchTiles, FadeBaseShowsTheNearTilesFirst) {
    background_one();
    const uint32_t palette = record_of(500);
    call_low(func_8012AE40, {kCell, 1, 100, 0});
    const auto l = list();
    ASSERT_GE(l.size(), 8u + 14u);
    const std::vector<DlCommand> head = {
        {0xDE000000, 0x00105668}, {0xDE000000, 0x0016B160}, {0xFD100000, palette ^ 0x80000000}, {0xE8000000, 0},
        {0xF5000100, 0x07000000}, {0xE6000000, 0},          {0xF0000000, 0x0703C000},          kPipeSync,
    };
    EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 8), head);
    // Tile 0 takes its texels after the 16-colour palette.
    const std::vector<DlCommand> first = {
        prim(100), {0xFD500000, palette + 0x20 + 0x80000000}, {0xF5500000, 0x07000000}, {0xE6000000, 0},
        {0xF3000000, 0x071DF200}, kPipeSync, {0xF5400800, 0}, {0xF2000000, 0x000FC074},
        {0x02180000, 0}, {0x02180002, 0x180u << 16}, {0x02180004, 0x78}, {0x02180006, 0x180u << 16 | 0x78},
        {0x07000206, 0x00000604}, kPipeSync,
    };
    EXPECT_EQ(std::vector<DlCommand>(l.begin() + 8, l.begin() + 22), first);
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (uint32_t i = 0; i < 8; ++i) {
        for (uint32_t j = 0; j < 5; ++j) {
            const int32_t e = int32_t(25 * i + 13 * j);
            if (e < 100) want.push_back({screen(i, j), uint32_t(100 - e)});
        }
    }
    EXPECT_EQ(want.size(), 16u);
    EXPECT_EQ(tiles(), want);
    EXPECT_EQ(l.size(), 8u + 14u * 16u);
}

TEST_F(PrematchTiles, DirectionClampAndMissingTiles) {
    background_one();
    // Opaque in either direction at full base: all 40 at 255.
    for (uint32_t d : {0u, 1u}) {
        begin_frame();
        call_low(func_8012AE40, {kCell, 1, 1023, d});
        const auto t = tiles();
        ASSERT_EQ(t.size(), 40u);
        for (const auto& [at, alpha] : t) EXPECT_EQ(alpha, 255u);
    }
    // The falling side of a late wipe: nothing but the palette load.
    begin_frame();
    call_low(func_8012AE40, {kCell, 1, 63, 1});
    EXPECT_EQ(list().size(), 8u);
    // A missing tile leaves a gap; a missing tile 0 leaves the cell alone.
    records.erase(506);
    begin_frame();
    call_low(func_8012AE40, {kCell, 1, 1023, 0});
    const auto t = tiles();
    EXPECT_EQ(t.size(), 39u);
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const auto& p) { return p.first == screen(1, 1); }), 0);
    records.erase(500);
    begin_frame();
    call_low(func_8012AE40, {kCell, 1, 1023, 0});
    EXPECT_EQ(w32(kCell), list_start());
}

// Background 9 takes every tile key from the fan edition's table.
TEST_F(PrematchTiles, FanBackgroundKeys) {
    w16(kTileKeys + 18, 700); // never used for background 9
    for (uint32_t k = 0; k < 40; ++k) {
        w16(kFanKeys + 2 * k, uint16_t(900 + 3 * k));
        tile_record(900 + 3 * k);
        tile_record(700 + k);
    }
    call_low(func_8012AE40, {kCell, 9, 1023, 0});
    const auto l = list();
    EXPECT_EQ(l[2].w1, record_of(900) ^ 0x80000000);
    std::vector<uint32_t> texels;
    for (const auto& c : l) {
        if (c.w0 == 0xFD500000) texels.push_back(c.w1 - 0x80000000);
    }
    ASSERT_EQ(texels.size(), 40u);
    EXPECT_EQ(texels[0], record_of(900) + 0x20);
    for (uint32_t k = 1; k < 40; ++k) EXPECT_EQ(texels[k], record_of(900 + 3 * k)) << k;
}

// Node C with f = -300: opaque black under the item lists, white at 44 over
// them; sprite slots fade by their speed and spent ones are released on
// the sixth frame.
TEST_F(PrematchScene, NodeCFadesAndSpriteSlots) {
    fake(0x800EAD58, [this](uint8_t*, zarnet_context* c) {
        events.push_back("fade " + std::to_string(int32_t(U32(c->r5))));
    });
    fake(0x8012A734, [this](uint8_t*, zarnet_context* c) {
        events.push_back("items " + std::to_string(U32(c->r5)) + " " + std::to_string(int32_t(U32(c->r6))));
    });
    fake(0x800E9B10, [this](uint8_t*, zarnet_context* c) {
        events.push_back("release");
        w32(U32(c->r4), 0);
        w16(U32(c->r4) + 4, 0);
    });
    const uint32_t spent = kSprites + 12 * 3, fading = kSprites + 12 * 7;
    w32(spent, 0x1111);
    w16(spent + 4, 1);
    w16(spent + 6, 8 | 1); // fades out at once when not requested
    w32(fading, 0x2222);
    w16(fading + 4, 200);
    w16(fading + 6, 2);
    w32(fading + 8, 1);
    call_low(func_8012AB68, {kCell, uint32_t(-300)});
    EXPECT_EQ(events, (std::vector<std::string>{"fade -256", "items 4369 0", "items 8738 200", "fade 44"}));
    EXPECT_EQ(int16_t(w16(spent + 4)), 0);
    EXPECT_EQ(w16(fading + 4), 192);
    EXPECT_EQ(w32(fading + 8), 0u);
    EXPECT_EQ(list().front(), kSetUp);
    EXPECT_EQ(list().back(), kEndDl);
    EXPECT_EQ(w32(0x80119198), list_start());
    // Five frames count the spent slot down to -5, the sixth releases it.
    for (int frame = 1; frame <= 6; ++frame) {
        events.clear();
        begin_frame();
        w32(fading + 8, 1);
        call_low(func_8012AB68, {kCell, 0});
        const bool released = std::find(events.begin(), events.end(), "release") != events.end();
        EXPECT_EQ(released, frame == 6) << frame;
        if (frame < 6) EXPECT_EQ(int16_t(w16(spent + 4)), -frame);
    }
    EXPECT_EQ(w32(spent), 0u);
}

TEST_F(PrematchScene, NodeCTitlePanelAndFadeLimit) {
    spy(0x80128FF8, 0);
    fake(0x800EAD58, [this](uint8_t*, zarnet_context* c) {
        events.push_back("fade " + std::to_string(int32_t(U32(c->r5))));
    });
    w32(0x80118EC0, 1);
    call_low(func_8012AB68, {kCell, 400});
    EXPECT_EQ(events, (std::vector<std::string>{"fade 255"}));
    ASSERT_EQ(spied_calls(0x80128FF8).size(), 1u);
    const auto& s = spied_calls(0x80128FF8)[0];
    EXPECT_EQ(s.a[1], 0u);
    EXPECT_EQ(s.a[2], 255u);
    EXPECT_EQ(s.a[3], 255u);
    // f = 0: no fade at all.
    events.clear();
    begin_frame();
    call_low(func_8012AB68, {kCell, 0});
    EXPECT_TRUE(events.empty());
}

// The scene lists' routines and the entries that the fan edition's code
// reaches through the function lookup, while this overlay is resident.
TEST_F(PrematchScene, RoutinesAreFoundAtTheirAddresses) {
    const std::pair<uint32_t, TranslatedFunc*> table[] = {
        {0x8012AB68, func_8012AB68}, {0x8012B514, func_8012B514},        {0x8012B1E4, func_8012B1E4},
        {0x8012B278, func_8012B278_ovl_c}, {0x8012B1D8, func_8012B1D8_ovl_c}, {0x8012AE40, func_8012AE40},
        {0x8012A734, func_8012A734}, {0x8012A7C0, func_8012A7C0},        {0x8012A818, func_8012A818},
        {0x8012A840, func_8012A840_ovl_c}, {0x8012A05C, func_8012A05C}, {0x8012A56C, func_8012A56C},
        {0x8012A214, func_8012A214},
    };
    for (const auto& [vram, func] : table) EXPECT_EQ(zarnet::overlays::find_function(int32_t(vram)), func) << std::hex << vram;
}

} // namespace
