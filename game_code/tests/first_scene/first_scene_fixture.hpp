// Test fixture of the first front-end scene (ovl_b): the section loaded
// with ovl_a, a synthetic screen table, panel sets and setting entries in
// the section's data, figure records and render slots in test memory, and
// stand-ins for the neighbouring services:
//
// - the game heap (one 64 KiB block, or a failing allocation), scene nodes
//   (a render slot handed out per node), the resource cache (records by
//   key);
// - the drawers and loaders of the front-end overlay, each appending one
//   marker command {0xCC000000 | low 24 bits of its address, a1} and
//   keeping its arguments with `stack` stack words;
// - recorders for everything else (music, sound, views, lighting, saves,
//   availability, the state routines), some with scripted results.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_code/first_scene.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80119450);
GAME_DECL(8011946C);
GAME_DECL(80119488);
GAME_DECL(8011AFF8);
GAME_DECL(8011B1F8);
GAME_DECL(8011A098);
GAME_DECL(80119C80);
GAME_DECL(80119F14);
GAME_DECL(8011A5AC);
GAME_DECL(8011AB64);
GAME_DECL(8011B4D0);
GAME_DECL(801197A8);
GAME_DECL(80123FA4);
GAME_DECL(8011CE98);
GAME_DECL(8011CC24);
GAME_DECL(8011CA58);
GAME_DECL(8011C8AC);
GAME_DECL(8011A508);
GAME_DECL(8011D080);
GAME_DECL(8011C3DC);
GAME_DECL(8011B78C);

namespace first_scene_test {

using namespace game_test;
namespace fs = game_code::first_scene;

constexpr uint32_t kHeapBlock = 0x80400000;  // the 64 KiB list buffer
constexpr uint32_t kRecords = 0x80300000;    // four figure records
constexpr uint32_t kRenderSlots = 0x80310000; // render slots, 0x40 apart
constexpr uint32_t kSprites = 0x80320000;    // sprite table, 96 x 12
constexpr uint32_t kData = 0x80330000;       // lists, descriptors, texts
constexpr uint32_t kCell = 0x80340000;       // a cell for layer tests
constexpr uint32_t kList = 0x80341000;       // its list
constexpr uint32_t kTextSlots = 0x80350000;  // the text cache's 40 slots
constexpr uint32_t kTexts = 0x80500000;      // text id n lies at kTexts + n
constexpr uint32_t kSpriteTableWord = 0x80118AD8;
constexpr uint32_t kTextCacheWord = 0x8009B188;

constexpr uint32_t marker_word(uint32_t vram) { return 0xCC000000 | (vram & 0xFFFFFF); }

// A call of a stand-in: a0-a3 and the stack words.
struct Spied {
    uint32_t a[4];
    std::vector<int32_t> stack;
};

// One screen-table row.
struct Row {
    uint8_t action = 0, param = 0;
    uint16_t flags = 0, duration = 0, view = 0;
    int16_t panel_set = 0, setting = 0;
    uint32_t slots[4] = {};
};

class FirstSceneTest : public GameCodeTest {
protected:
    std::map<uint32_t, uint32_t> resources; // resource cache: key -> address
    std::map<uint32_t, std::vector<Spied>> spied;
    std::set<uint32_t> available;            // availability test
    bool allocation_fails = false;
    uint32_t next_slot = kRenderSlots;
    uint32_t music_on = 0;                  // func_8001E6E8's answer
    uint32_t c_button_state = 0;            // func_8011DDFC's answer
    std::function<void(uint32_t)> record_update; // func_800FCE68, by figure
    uint32_t motion_asset = 6900, motion_length = 30;

    void SetUp() override {
        GameCodeTest::SetUp();
        fs::reset_list_room();
        load_section(game_code::Section::ovl_a);
        load_section(game_code::Section::ovl_b);
        w32(fs::kFigureRecords, kRecords);
        w32(kSpriteTableWord, kSprites);
        w32(kTextCacheWord, kTextSlots);
        w8(fs::kFirstStep, 1); // past the first step after power-on
        w32(fs::kControllers, 1);
        w32(fs::kClockRate, 2);
        install_fakes();
    }
    void TearDown() override {
        fs::reset_list_room();
        GameCodeTest::TearDown();
    }

    // ---- stand-ins ----------------------------------------------------------

    void marker(zarnet_context* c, uint32_t vram, uint32_t w1) {
        const uint32_t cell = U32(c->r4);
        const uint32_t at = w32(cell);
        w32(at, marker_word(vram));
        w32(at + 4, w1);
        w32(cell, at + 8);
    }
    void spy(uint32_t vram, int stack, std::function<void(const Spied&, zarnet_context*)> then = nullptr) {
        fake(vram, [this, vram, stack, then](uint8_t*, zarnet_context* c) {
            Spied s{{U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)}, {}};
            for (int i = 0; i < stack; ++i) s.stack.push_back(int32_t(w32(U32(c->r29) + 16 + 4 * uint32_t(i))));
            spied[vram].push_back(s);
            if (then) then(s, c);
        });
    }
    // A drawer that appends its marker.
    void drawer(uint32_t vram, int stack) {
        spy(vram, stack, [this, vram](const Spied& s, zarnet_context* c) { marker(c, vram, s.a[1]); });
    }
    const std::vector<Spied>& spied_calls(uint32_t vram) { return spied[vram]; }

    void install_fakes() {
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) { c->r2 = allocation_fails ? 0 : guest(kHeapBlock); });
        fake(0x80000A00);
        fake(0x80001800);
        fake(0x800018D4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t n = U32(c->r4);
            if (w32(n + 0x14) == 0) {
                w32(n + 0x14, next_slot);
                next_slot += 0x40;
            }
        });
        fake(0x8000186C);
        fake(0x800F0C80, [this](uint8_t*, zarnet_context* c) {
            const auto it = resources.find(U32(c->r4));
            c->r2 = it == resources.end() ? 0 : guest(it->second);
        });
        fake(0x800F4668, [this](uint8_t*, zarnet_context* c) { c->r2 = available.count(U32(c->r4)) ? 1 : 0; });
        fake(0x8001E6E8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(music_on); });
        fake(0x8011DDFC, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(c_button_state); });
        fake(0x800FCE68, [this](uint8_t*, zarnet_context* c) {
            if (record_update) record_update(U32(c->r4));
        });
        for (uint32_t v : {0x800F2F80u, 0x800F6970u, 0x800F3594u, 0x800F67F0u, 0x800F46A4u, 0x800F0FC8u,
                           0x80102D14u, 0x801211A0u, 0x800164FCu, 0x8001D5A4u, 0x8001E5E4u, 0x8001F6ACu,
                           0x800EB9C4u, 0x800EF588u, 0x800F0430u, 0x800F3800u, 0x80015D14u, 0x80015DC0u,
                           0x800F38E8u, 0x8000A270u, 0x80022450u, 0x80021D94u, 0x800FC72Cu, 0x800FC478u,
                           0x800123FCu}) {
            fake(v);
        }
        fake(0x800FC7EC, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(motion_asset); });
        fake(0x80011690, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(motion_length); });
        fake(0x800E9EE8, [](uint8_t*, zarnet_context* c) { c->r2 = guest(kTexts + (U32(c->r4) & 0xFFFF)); });
        spy(0x800FC94C, 2);
        spy(0x800E9B68, 1);
        // Drawers and loaders.
        drawer(0x800EAD58, 0);
        drawer(0x800EAB34, 0);
        drawer(0x800EADEC, 0);
        drawer(0x800E95C8, 3);
        drawer(0x800E8B6C, 3);
        drawer(0x800EB0E0, 3);
        drawer(0x800E7D34, 6);
        drawer(0x800EA8D8, 1);
        drawer(0x800ED2F8, 0);
        drawer(0x800ED320, 0);
    }

    // ---- data -----------------------------------------------------------------

    void put_row(uint32_t n, const Row& r) {
        const uint32_t a = fs::kScreenTable + fs::kRowSize * n;
        w8(a, r.action);
        w8(a + 1, r.param);
        w16(a + 2, r.flags);
        w16(a + 4, r.duration);
        w16(a + 6, r.view);
        w16(a + 8, uint16_t(r.panel_set));
        w16(a + 10, uint16_t(r.setting));
        for (uint32_t k = 0; k < 4; ++k) w32(a + 12 + 4 * k, r.slots[k]);
    }
    // Rows, then the 0x81 terminator.
    void put_table(std::initializer_list<Row> rows) {
        uint32_t n = 0;
        for (const Row& r : rows) put_row(n++, r);
        Row end;
        end.action = 0x81;
        put_row(n, end);
    }
    void put_setting(uint32_t i, int16_t style, uint32_t word) {
        w16(fs::kSettings + 8 * i + 2, uint16_t(style));
        w32(fs::kSettings + 8 * i + 4, word);
    }
    void put_string(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) w8(at + uint32_t(i), uint8_t(s[i]));
        w8(at + uint32_t(s.size()), 0);
    }
    std::string string_at(uint32_t at) const {
        std::string s;
        while (w8(at) != 0) s += char(w8(at++));
        return s;
    }

    // ---- running ------------------------------------------------------------

    // A fake framework loop: the set-up entry once, the frame entry `frames`
    // times or until it answers nonzero; the frames run.
    int set_up_and_run(int frames) {
        EXPECT_TRUE(run_entry(func_80119450));
        int n = 0;
        while (n < frames) {
            ++n;
            if (step() != 0) break;
        }
        return n;
    }
    int32_t step() {
        reset_context();
        EXPECT_TRUE(run(func_8011946C));
        return int32_t(v0());
    }
    bool run_entry(TranslatedFunc* f) {
        reset_context();
        return run(f);
    }

    // The commands between `start` and the position in `cell`.
    std::vector<DlCommand> list_from(uint32_t start, uint32_t cell = kCell) const {
        return read_display_list(rdram, start, w32(cell));
    }
    void begin_list() { w32(kCell, kList); }
};

} // namespace first_scene_test
