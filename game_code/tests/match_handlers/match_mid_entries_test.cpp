// Registered mid-routine entries of the match overlay's wrestler routines:
// found by the lookup under their own addresses with their listed sizes,
// and run from a built frame as their parent runs from there.
#include <functional>
#include <string>

#include "game_code/ovl_d_frames.hpp"
#include "game_code/section_table.hpp"
#include "match_handler_fixture.hpp"

GAME_DECL(80122328);
GAME_DECL(80123174);
GAME_DECL(80123744);
GAME_DECL(801238A8);
GAME_DECL(8012369C);
GAME_DECL(801236B4);
GAME_DECL(801236C8);
GAME_DECL(80123704);
GAME_DECL(8012370C);
GAME_DECL_IN(801224C4, ovl_d);
GAME_DECL_IN(80123134, ovl_d);
GAME_DECL_IN(80123428, ovl_d);
GAME_DECL_IN(80123660, ovl_d);
GAME_DECL_IN(8012375C, ovl_d);
GAME_DECL_IN(80123770, ovl_d);
GAME_DECL_IN(80123778, ovl_d);
GAME_DECL_IN(80123824, ovl_d);
GAME_DECL_IN(801238F8, ovl_d);
GAME_DECL_IN(80126590, ovl_d);
GAME_DECL_IN(80127580, ovl_d);
GAME_DECL_STATIC(10, 801236A4);

namespace {

using namespace match_handler_test;
namespace frames = game_code::ovl_d_frames;

struct Layout {
    uint32_t size, s0;
    int saved;
    uint32_t ra;
    uint32_t f20 = 0; // 0: not kept
};

class MidEntries : public HandlerTest {
protected:
    uint32_t sp_before = 0;
    bool contact = false;
    int32_t contact_heading = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x800F937C, [this](uint8_t*, zarnet_context* c) {
            w32(U32(c->r7), uint32_t(contact_heading));
            c->r2 = contact ? 1 : 0;
        });
        fake(0x8013E200, [](uint8_t*, zarnet_context* c) { c->r2 = at(0xFFFFFFFF); });
        for (uint32_t q = 0; q < 4; ++q) w32(kQuarterHeadings + 4 * q, 1024 * q + 7);
    }
    // The parent's frame as it stands at the entry: the saved registers and
    // ra marked, sp lowered.
    void open(const Layout& f) {
        sp_before = U32(ctx.r29);
        const uint32_t base = sp_before - f.size;
        for (int i = 0; i < f.saved; ++i) w32(base + f.s0 + 4 * uint32_t(i), 0x700 + uint32_t(i));
        w32(base + f.ra, 0x80004444);
        if (f.f20) f64(base + f.f20, 2.5);
        ctx.r29 = at(base);
    }
    // The entry left through the parent's return.
    void expect_returned(const Layout& f) {
        EXPECT_EQ(U32(ctx.r29), sp_before);
        for (int i = 0; i < f.saved; ++i) EXPECT_EQ(U32((&ctx.r16)[i]), 0x700u + uint32_t(i)) << "s" << i;
        EXPECT_EQ(U32(ctx.r31), 0x80004444u);
        if (f.f20) EXPECT_EQ(ctx.f20.d, 2.5);
    }
};

const Layout kButtons{frames::buttons::kSize, frames::buttons::kS0, frames::buttons::kSaved, frames::buttons::kRa,
                      frames::buttons::kF20};
const Layout kRequests{frames::requests::kSize, frames::requests::kS0, frames::requests::kSaved,
                       frames::requests::kRa};
const Layout kReach{frames::reach::kSize, frames::reach::kS0, frames::reach::kSaved, frames::reach::kRa};
const Layout kEdge{frames::edge::kSize, frames::edge::kS0, frames::edge::kSaved, frames::edge::kRa};
const Layout kRun{frames::run::kSize, frames::run::kS0, frames::run::kSaved, frames::run::kRa};
const Layout kChance{frames::chance::kSize, frames::chance::kS0, frames::chance::kSaved, frames::chance::kRa};
const Layout kStruggle{frames::struggle::kSize, frames::struggle::kS0, frames::struggle::kSaved,
                       frames::struggle::kRa};

// The lookup as the overlay's load leaves it, without the handler fakes.
class EntryLookup : public match_test::MatchTest {};

TEST_F(EntryLookup, ListedUnderTheirAddressesAndEndingWithTheirParents) {
    const game_test::ListedEntry listed[] = {
        {0x801224C4, 828, 0x80122328, "func_801224C4_ovl_d"}, {0x801230A4, 208, 0x80123004, "func_801230A4_ovl_d"},
        {0x80123134, 64, 0x80123004, "func_80123134_ovl_d"},  {0x80123428, 796, 0x80123174, "func_80123428_ovl_d"},
        {0x80123660, 228, 0x80123174, "func_80123660_ovl_d"}, {0x8012369C, 168, 0x80123174, "func_8012369C"},
        {0x801236B4, 144, 0x80123174, "func_801236B4"},       {0x801236C8, 124, 0x80123174, "func_801236C8"},
        {0x80123704, 64, 0x80123174, "func_80123704"},        {0x8012370C, 56, 0x80123174, "func_8012370C"},
        {0x8012375C, 332, 0x80123744, "func_8012375C_ovl_d"}, {0x80123770, 312, 0x80123744, "func_80123770_ovl_d"},
        {0x80123778, 304, 0x80123744, "func_80123778_ovl_d"}, {0x80123824, 132, 0x80123744, "func_80123824_ovl_d"},
        {0x801238F8, 116, 0x801238A8, "func_801238F8_ovl_d"}, {0x801239D8, 2252, 0x8012396C, "func_801239D8_ovl_d"},
        {0x80123A60, 2116, 0x8012396C, "func_80123A60_ovl_d"}, {0x80124A3C, 108, 0x801242A4, "func_80124A3C_ovl_d"},
        {0x80126590, 656, 0x80126050, "func_80126590_ovl_d"}, {0x80127580, 64, 0x8012705C, "func_80127580_ovl_d"},
        {0x8013108C, 1972, 0x80131048, "func_8013108C_ovl_d"}, {0x801314BC, 900, 0x80131048, "func_801314BC_ovl_d"},
        {0x80131BCC, 648, 0x80131840, "func_80131BCC_ovl_d"}, {0x80131C78, 476, 0x80131840, "func_80131C78_ovl_d"},
        {0x80134F18, 1516, 0x80134BB0, "func_80134F18_ovl_d"},
    };
    for (const auto& l : listed) {
        SCOPED_TRACE(l.name);
        const auto [entry, parent] = game_test::expect_listed_entry(game_code::Section::ovl_d, l);
        if (entry == nullptr) continue;
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(l.vram)), entry->func);
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(l.parent)), parent->func);
        EXPECT_NE(entry->func, parent->func);
    }
    for (uint32_t vram : {0x8012354Cu, 0x80123724u, 0x801236A4u}) {
        const auto* target = game_test::listed_function(game_code::Section::ovl_d, vram);
        ASSERT_NE(target, nullptr) << std::hex << vram;
        EXPECT_EQ(std::string(target->name).rfind("static_10_", 0), 0u);
    }
}

TEST_F(MidEntries, TheEdgeTestsReturnChangesOnlyTheRegistersItReloads) {
    const auto before = snapshot(M::kRecords, 2 * M::kRecordSize);
    open(kEdge);
    ctx.r2 = 1;
    run(func_80123134_ovl_d);
    EXPECT_EQ(v0(), 1u);
    expect_returned(kEdge);
    EXPECT_EQ(snapshot(M::kRecords, 2 * M::kRecordSize), before);
}

TEST_F(MidEntries, TheRunsQuarterTurnEqualsTheParent) {
    auto prepare = [&] {
        reset();
        me.state(9, 1).set16(W::kSavedSector, 2).set16(W::kFramesLeft, 0).set16(W::kMotion, 7105);
        me.set32(W::kActsOn, 0xFFFFFFFF).set16(W::kFlagsA, 0x800);
    };
    prepare();
    call(func_80122328, {build_block(0)});
    const auto full = snapshot(me.addr(), M::kRecordSize);
    const auto full_started = started;
    prepare();
    open(kRun);
    ctx.r16 = at(me.addr()), ctx.r2 = 2;
    run(func_801224C4_ovl_d);
    expect_returned(kRun);
    EXPECT_EQ(started, full_started);
    EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), full);
    EXPECT_EQ(me.facing(), 2048 + 7);
}

TEST_F(MidEntries, TheChanceEndClampsItsValue) {
    chance_outcomes = {true, false, true};
    for (auto [value, asked] : {std::pair{1500, 1000}, {-5, 0}, {500, 500}}) {
        open(kChance);
        ctx.r16 = at(uint32_t(value));
        run(func_80126590_ovl_d);
        expect_returned(kChance);
        EXPECT_EQ(chances_asked.back(), asked);
    }
    EXPECT_EQ(chances_asked.size(), 3u);
}

TEST_F(MidEntries, TheHeldWrestlersWaitForItsHolder) {
    for (int16_t holder_sub : {3, 2}) {
        reset();
        me.state(77, 4).set16(W::kStateFlags, 0x10);
        other.state(76, holder_sub);
        open(kStruggle);
        ctx.r2 = 3, ctx.r16 = at(me.addr()), ctx.r17 = at(other.addr());
        run(func_80127580_ovl_d);
        expect_returned(kStruggle);
        EXPECT_EQ(me.sub_state(), holder_sub == 3 ? 4 : 0);
        EXPECT_EQ(me.u16(W::kStateFlags), holder_sub == 3 ? 0x10 : 0x11);
    }
}

TEST_F(MidEntries, TheButtonDispatchersTails) {
    struct Case {
        const char* name;
        TranslatedFunc* entry;
        std::function<void(uint32_t block)> registers;
        uint16_t pressed;
        uint32_t v0;
        int16_t state, sub;
    } cases[] = {
        {"after the requests", func_80123428_ovl_d, [](uint32_t) {}, 0, 0, 30, 0},
        {"state 47 for the block's record", func_8012369C, [](uint32_t) {}, 0, 1, 47, 0},
        {"state 7", func_801236B4, [&](uint32_t) { ctx.r4 = at(me.addr()); }, 0, 1, 7, 0},
        {"A with the ability", func_801236C8, [&](uint32_t) { ctx.r2 = 1; }, 0, 1, 83, 8},
        {"A without a new direction", func_801236C8, [&](uint32_t) { ctx.r2 = 0; }, 0, 0, 30, 0},
        {"A without, a new direction", func_801236C8, [&](uint32_t) { ctx.r2 = 0; }, 0x0100, 0, 30, 3},
        {"the sub-state from v0", func_80123704, [&](uint32_t) { ctx.r2 = 4; }, 0, 1, 30, 4},
        {"a new direction", func_8012370C, [](uint32_t) {}, 0x0800, 0, 30, 3},
        {"the unlisted state change", static_10_801236A4, [&](uint32_t) { ctx.r4 = at(me.addr()), ctx.r5 = 42; }, 0, 1, 42, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(30);
        w32(M::kParamRows + M::Param::kPermissions, 0x1000000);
        w16(input_row(0) + M::Row::kPreviousHeld, 0x8000);
        set_input(0, 0, c.pressed);
        const uint32_t block = build_block(0);
        open(kButtons);
        ctx.r16 = at(me.addr()), ctx.r17 = at(block);
        c.registers(block);
        const uint32_t s0 = U32(ctx.r16);
        run(c.entry);
        if (c.entry == func_80123428_ovl_d) EXPECT_EQ(U32(ctx.r4), s0) << "a0 = s0";
        EXPECT_EQ(v0(), c.v0);
        expect_returned(kButtons);
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
    }
}

TEST_F(MidEntries, TheSecondStateFortySevenTestEqualsTheParent) {
    f64(0x80156D38, 100.0);
    for (auto [distance_, heading_] : {std::pair{50.0f, 340}, {50.0f, 341}, {150.0f, 0}}) {
        const float distance = distance_;
        const int32_t heading = heading_;
        SCOPED_TRACE(::testing::Message() << distance << " " << heading);
        auto prepare = [&] {
            reset();
            me.state(30).set16(W::kFlagsA, 0x20).facing(0);
            other.set16(W::kFlagsA, 0x40);
            set_input(0, 0x4000);
        };
        prepare();
        uint32_t block = build_block(0);
        w32(block + M::Block::kHeading, uint32_t(heading)), f32(block + M::Block::kDistance, distance);
        EXPECT_EQ(call(func_80123174, {block, 0}), 1u);
        const auto full = snapshot(me.addr(), M::kRecordSize);
        prepare();
        block = build_block(0);
        w32(block + M::Block::kHeading, uint32_t(heading)), f32(block + M::Block::kDistance, distance);
        open(kButtons);
        ctx.r16 = at(me.addr()), ctx.r17 = at(block), ctx.r1 = at(0x80150000);
        ctx.f0.fl = distance;
        run(func_80123660_ovl_d);
        EXPECT_EQ(v0(), 1u);
        expect_returned(kButtons);
        EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), full);
        EXPECT_EQ(me.state(), distance < 100.0f && heading <= 340 ? 47 : 7);
    }
}

TEST_F(MidEntries, TheRequestEntriesEqualTheParent) {
    f64(0x80156D40, 10.0), f64(0x80156D48, 100.0);
    const uint32_t kTargets = 0x80153BF0;
    auto prepare = [&] {
        reset();
        me.set16(W::kFlagsA, 0x8).set16(W::kFlags5A, 0x28).set16(W::kSavedSector, 0).body(0, 0);
        w32(M::kParamRows + M::Param::kOptions, 0x2000);
        f32(kTargets, 50.0f), f32(kTargets + 4, 0.0f);
        chance_result = 1;
    };
    prepare();
    call(func_80123744, {me.addr(), other.addr(), 0x8000});
    const uint16_t full = me.u16(W::kFlags5A);
    ASSERT_EQ(full, 0x1428);
    struct Case {
        TranslatedFunc* entry;
        const char* name;
    } cases[] = {{func_8012375C_ovl_d, "whole body"}, {func_80123770_ovl_d, "from the control bit"},
                 {func_80123778_ovl_d, "from its branch"}, {func_80123824_ovl_d, "the distance window"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        open(kRequests);
        ctx.r16 = at(me.addr());
        ctx.r5 = at(other.addr()), ctx.r6 = 0x8000;
        ctx.r17 = at(other.addr()), ctx.r18 = 0x8000;
        ctx.r2 = 0;
        ctx.f2.fl = 50.0f, ctx.r1 = at(0x80150000);
        run(c.entry);
        EXPECT_EQ(v0(), 0u);
        expect_returned(kRequests);
        EXPECT_EQ(me.u16(W::kFlags5A), full);
    }
}

TEST_F(MidEntries, TheReachEntryEqualsTheParent) {
    for (auto [reach_, heading_] : {std::pair{true, 511}, {true, 512}, {false, 0}}) {
        const bool reach = reach_;
        const int32_t heading = heading_;
        auto prepare = [&] {
            reset();
            me.state(30).set16(W::kFlagsA, 0x20).facing(0);
            other.set16(W::kFlagsA, 0x220);
            contact = reach, contact_heading = heading;
        };
        prepare();
        set_input(0, 0x4000);
        const uint32_t v = call(func_801238A8, {build_block(0)});
        const auto full = snapshot(me.addr(), M::kRecordSize);
        prepare();
        const uint32_t block = build_block(0);
        open(kReach);
        ctx.r4 = at(me.addr()), ctx.r16 = at(block);
        run(func_801238F8_ovl_d);
        EXPECT_EQ(v0(), v);
        expect_returned(kReach);
        EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), full);
        EXPECT_EQ(me.state(), v ? 107 : 30);
    }
}

} // namespace
