// The pre-match scene module: start, per-frame step and exit over synthetic
// panel descriptors, templates and styles, with the front end, the heap and
// the boot segment's node services faked; the scene graph, node lending and
// panel slide; the animation and draw steps; the full-screen picture.
#include <gtest/gtest-spi.h>

#include <algorithm>

#include "game_code/prematch_state.hpp"
#include "prematch_kit.hpp"

// Drives the scene through its three entry points, start, step and exit, and also calls the slide,
// animation, draw and picture routines directly. Descriptors, templates and styles must be in
// guest memory before start, since start turns them into objects and a node graph. A step then
// swaps the buffer halves, advances counters and builds a display list, which the tests read back
// as commands. Nodes come from a shared pool and are lent to a panel while it has something
// visible. Faked drawing calls leave marker commands, so order and arguments can be checked
// without real graphics data.
GAME_DECL_IN(80119450, ovl_c);
GAME_DECL_IN(8011946C, ovl_c);
GAME_DECL_IN(80119488, ovl_c);
GAME_DECL(8011A084);
GAME_DECL(8011A378);
GAME_DECL(8011B39C);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kObjectBuffer = 0x80460000;
constexpr uint32_t kNodeBuffer = 0x80470000;
constexpr uint32_t kRenderSlots = 0x80480000;
constexpr uint32_t kTemplates = 0x80310000;
constexpr uint32_t kPoints = 0x80320000;
// A flow code none of the tested endings sets, so finding it afterwards proves the word was not
// written.
constexpr uint32_t kSentinel = 0x77;

constexpr DlCommand fade_commands(uint32_t level) { return {0xAB680000, level}; }
constexpr DlCommand kClosing{0xB5140000, 0};

// Host-side picture of a template with harmless defaults: a link of -1 means no linked object, and
// the other fields are 0. Tests name just the fields they need.
struct Template {
    int16_t x = 0, y = 0;
    uint16_t size = 0, kind = 0, word = 0;
    uint8_t style = 0, type = 0;
    int16_t link = -1;
    uint16_t flags = 0;
};

class PrematchModule : public PrematchTest {
protected:
    // Addresses handed out in request order: list, pool, objects, nodes. A test makes an
    // allocation fail by putting 0 in its place.
    std::vector<uint32_t> heap = {kListBuffer, kPoolBuffer, kObjectBuffer, kNodeBuffer};
    // Counts requests as well as successes. It must go back to 0 before a second start, or the
    // list is used up and allocations return 0.
    size_t allocations = 0;
    uint32_t next_slot = kRenderSlots, next_template = kTemplates;
    uint32_t readiness = 0;
    // A value of 0 or more is written as the current panel during the readiness call, which plays
    // a panel change that happens inside it.
    int32_t panel_after_readiness = -1;

    void SetUp() override {
        PrematchTest::SetUp();
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(allocations < heap.size() ? heap[allocations] : 0);
            ++allocations;
        });
        fake(0x80000A00);
        // Keeps the type in the node's byte at 0x18, where the scene code later switches the
        // hidden bit 0x80.
        fake(0x80001800, [this](uint8_t*, zarnet_context* c) { w8(U32(c->r4) + 0x18, uint8_t(U32(c->r5))); });
        // Gives a node a render slot once and keeps it on later calls, so a test can follow the
        // pointer at 0x14 to the depth written there.
        fake(0x800018D4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t n = U32(c->r4);
            if (w32(n + 0x14) == 0) w32(n + 0x14, next_slot), next_slot += 0x40;
        });
        fake(0x8000186C);
        spy(0x80031C90, 4);
        fake(0x80128230, [](uint8_t*, zarnet_context* c) { c->r2 = guest(st::kFirstFixedNode); });
        for (uint32_t a : {0x800F8110u, 0x800F6C44u, 0x800F7080u, 0x800F2F80u, 0x8011CFFCu, 0x80124810u,
                           0x800F0FC8u, 0x800F81BCu}) {
            fake(a);
        }
        // Passes the fade level through into the marker, so the frame's list shows which level was
        // drawn.
        fake(0x8012AB68, [this](uint8_t*, zarnet_context* c) { marker(c, fade_commands(U32(c->r5))); });
        fake(0x8012B514, [this](uint8_t*, zarnet_context* c) { marker(c, kClosing); });
        // The panel is changed before the return, so the caller sees the new panel as soon as it
        // looks again.
        fake(0x800F3594, [this](uint8_t*, zarnet_context* c) {
            if (panel_after_readiness >= 0) w16(st::kPanelId, uint16_t(panel_after_readiness));
            c->r2 = guest(readiness);
        });
        // All panels start without templates; a test then fills in the ones it needs.
        for (uint32_t i = 0; i < st::kPanelCount; ++i) {
            w32(st::kDescriptors + 8 * i, 0);
            w32(st::kDescriptors + 8 * i + 4, 0);
        }
        // Cleared like the console's memory at power-on.
        for (uint32_t a = st::kPanels; a < st::panel(st::kPanelCount); a += 4) w32(a, 0);
        for (uint32_t a = kNodeBuffer; a < kNodeBuffer + st::kNodeBytes; a += 4) w32(a, 0);
        w16(st::kPanelId, 0);
        w32(st::kFadeLevel, 0);
        w32(st::kFlowCode, kSentinel);
    }

    // A style entry: list, point list, point count, depth base.
    void style(uint32_t index, uint32_t list, std::vector<std::pair<int16_t, int16_t>> points, uint16_t depth) {
        // Style entries are 12 bytes and their point lists lie 0x100 apart. At 8 bytes a point,
        // one style has room for 32 points before it runs into the next.
        const uint32_t at = st::kStyles + 12 * index, p = kPoints + 0x100 * index;
        w32(at, list);
        w32(at + 4, p);
        w16(at + 8, uint16_t(points.size()));
        w16(at + 10, depth);
        for (size_t k = 0; k < points.size(); ++k) {
            w16(p + 8 * uint32_t(k), uint16_t(points[k].first));
            w16(p + 8 * uint32_t(k) + 2, uint16_t(points[k].second));
        }
    }
    // Panel i's descriptor over these templates.
    uint32_t panel_templates(uint32_t i, const std::vector<Template>& ts) {
        const uint32_t at = next_template;
        // Leaves eight spare bytes after the templates, so the next panel's block does not touch
        // this one.
        next_template += st::kTemplateSize * uint32_t(ts.size()) + 8;
        w32(st::kDescriptors + 8 * i, at);
        w8(st::kDescriptors + 8 * i + 4, uint8_t(ts.size()));
        for (size_t j = 0; j < ts.size(); ++j) {
            const Template& t = ts[j];
            const uint32_t a = at + st::kTemplateSize * uint32_t(j);
            w16(a, uint16_t(t.x)), w16(a + 2, uint16_t(t.y)), w16(a + 4, t.size);
            // 0xEEEE fills halfwords the tests give no meaning, so code that read one by mistake
            // would produce an obvious value.
            w16(a + 6, 0xEEEE), w16(a + 8, 0xEEEE);
            w16(a + 0x0A, t.kind), w16(a + 0x0C, t.word);
            w8(a + 0x0E, t.style), w8(a + 0x0F, t.type);
            w16(a + 0x10, uint16_t(t.link)), w16(a + 0x12, 0xEEEE), w16(a + 0x14, t.flags);
        }
        return at;
    }

    void start() { call_low(func_80119450_ovl_c, {}); }
    int32_t step() { return call_low(func_8011946C_ovl_c, {}); }
    // Goes through the panel's own object pointer with a stride of 136 bytes, so it is valid only
    // after start has filled the panel records.
    uint32_t object_of(uint32_t panel, uint32_t j) const {
        return w32(st::panel(panel) + st::panel_field::kObjects) + 136 * j;
    }
    // Returns -1 when the panel already holds nodes and is to be drawn, and 0 when it was attached
    // in this call, released, or has nothing to show.
    int32_t visibility(uint32_t panel, uint32_t flags) {
        return call_low(func_8011B39C, {st::panel(panel), flags});
    }
    int16_t slide(uint32_t panel) const { return int16_t(w16(st::panel(panel) + st::panel_field::kSlide)); }
    // Reads from the start of the current half up to the write position, so it covers just the
    // last frame.
    std::vector<DlCommand> frame_list() const { return read_display_list(rdram, list_start(), w32(kCell)); }
};

// ---- lifecycle ------------------------------------------------------------------------

TEST_F(PrematchModule, FramesUseTheOtherHalvesAndAFadeEndsOnStepThirtyThree) {
    start();
    // The step flips this before it builds, which is why the first frame lands in the second
    // halves: list at 0x9000 and pool at 0x5000, half of the 0x12000 and 0xA000 bytes allocated.
    EXPECT_EQ(w32(pm::kParity), 0u);
    EXPECT_EQ(f32(st::kObjectScale), 1.0f);
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(w32(pm::kParity), 1u) << "the first frame uses the second halves";
    EXPECT_EQ(w32(pm::kPool), kPoolBuffer + 0x5000);
    EXPECT_EQ(frame_list(), (std::vector<DlCommand>{kEndDl, fade_commands(0), kClosing}));
    EXPECT_EQ(list_start(), kListBuffer + 0x9000);
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(list_start(), kListBuffer);

    // Any positive counter runs the fade. It grows by 32 a step and is capped at 1055, where the
    // scene ends.
    w32(st::kFadeCounter, 1);
    w32(st::kExitSelector, 0);
    std::vector<int32_t> counters, levels, results;
    for (int k = 0; k < 33; ++k) {
        results.push_back(step());
        counters.push_back(int32_t(w32(st::kFadeCounter)));
        levels.push_back(int32_t(w32(st::kFadeLevel)));
    }
    // After 32 steps the counter is 1 + 32 * 32 = 1025. The next step would reach 1057, so the cap
    // is what gives 1055.
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(counters[size_t(k)], 33 + 32 * k);
        EXPECT_EQ(results[size_t(k)], 0);
    }
    EXPECT_EQ(counters[32], 1055);
    EXPECT_EQ(results[32], -1);
    // The level is the counter less 800, but not below 0. Step 24 leaves 769 and still gives 0,
    // step 25 leaves 801 and gives 1, and the cap gives 255.
    EXPECT_EQ(std::vector<int32_t>(levels.begin(), levels.begin() + 24), std::vector<int32_t>(24, 0));
    EXPECT_EQ(std::vector<int32_t>(levels.begin() + 24, levels.end()),
              (std::vector<int32_t>{1, 33, 65, 97, 129, 161, 193, 225, 255}));
    EXPECT_EQ(w32(st::kFlowCode), kSentinel) << "an exit selector >= 0 leaves the flow code";
}

TEST_F(PrematchModule, EndOfTheSceneByCounterPanelAndSelector) {
    struct Case {
        int32_t counter, selector;
        uint16_t panel;
        uint32_t ready;
        int32_t panel_after;
        int32_t result;
        uint32_t flow, rules;
        bool saved;
    };
    // Negative counters end the scene at once and choose the flow code themselves. At 1055 or 2110
    // the selector chooses it: -2 gives 0, -1 and -5 give 2, and 0 leaves the word alone. Counter
    // 1056 does not end the scene, so the end values are matched exactly.
    const Case cases[] = {
        {0, 0, 5, 0, -1, 0, kSentinel, 0, false},
        {-1, 0, 5, 0, -1, -1, 3, 0, false},
        {-2, 0, 5, 0, -1, -1, 0x12, 0, true},
        {-3, 0, 5, 0, -1, -1, 6, 0, false},
        {-4, 0, 5, 0, -1, -1, 0x22, 0, false},
        {-5, 0, 5, 0, -1, -1, 1, 0x80000, false},
        {-6, 0, 5, 0, -1, -1, 1, 0x8000, false},
        {-7, 0, 5, 0, -1, -1, 0x12, 0, true},
        {2110, 0, 5, 0, -1, -1, kSentinel, 0, false},
        {2110, -2, 5, 0, -1, -1, 0, 0, false},
        {2110, -1, 5, 0, -1, -1, 2, 0, false},
        {1055, -5, 5, 0, -1, -1, 2, 0, false},
        {1056, -5, 5, 0, -1, 0, kSentinel, 0, false},
        {1055, -2, 33, 0, -1, 0, kSentinel, 0, false},
        {1055, -2, 33, 1, -1, -1, 0, 0, false},
        {1055, -2, 33, 0, 4, -1, 0, 0, false},
        {1500, -2, 33, 0, 4, 0, kSentinel, 0, false},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " selector " << c.selector << " panel "
                                        << c.panel << " ready " << c.ready);
        calls.clear();
        w32(st::kFadeCounter, uint32_t(c.counter));
        w32(st::kExitSelector, uint32_t(c.selector));
        w16(st::kPanelId, c.panel);
        w32(st::kFlowCode, kSentinel);
        // One bit is already set, so the check below shows that a rule bit is added to the word
        // rather than replacing it.
        w32(st::kRulesWord, 0x1);
        readiness = c.ready;
        panel_after_readiness = c.panel_after;
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(w32(st::kFlowCode), c.flow);
        EXPECT_EQ(w32(st::kRulesWord), 0x1 | c.rules);
        // Expected for counters -2 and -7, the two cases that end with flow code 0x12.
        EXPECT_EQ(calls_to(0x800F81BC).size(), c.saved ? 1u : 0u);
        EXPECT_EQ(calls_to(0x800F0FC8).size(), c.result == 0 ? 1u : 0u) << "the cache ages only while it goes on";
        // Panel 33 delays the end: at 1055 it asks for readiness and ends if the answer is nonzero
        // or if the panel is no longer 33 after the call. At 1500 it does not end even though a
        // panel change is waiting.
        if (c.panel == 33 && c.counter == 1055) {
            ASSERT_EQ(calls_to(0x800F3594).size(), 1u);
            EXPECT_EQ(calls_to(0x800F3594)[0].a0, 0xFFFFFFFFu);
        }
    }
}

TEST_F(PrematchModule, PulseRunsAFortyFrameCycle) {
    start();
    w8(st::kPulsePhase, 0);
    std::vector<int32_t> pulses, expected;
    for (int k = 0; k < 40; ++k) {
        step();
        pulses.push_back(w8(st::kPulse));
    }
    // Eight rising values, 6 to 230 in steps of 32, then 32 falling ones, 248 to 0 in steps of 8,
    // make 40 frames. The phase must then be back at 0 so that the cycle repeats without a jump.
    for (int v = 6; v <= 230; v += 32) expected.push_back(v);
    for (int v = 248; v >= 0; v -= 8) expected.push_back(v);
    EXPECT_EQ(pulses, expected);
    EXPECT_EQ(w8(st::kPulsePhase), 0);
}

TEST_F(PrematchModule, FadeLevelReturnsToClearUnlessHeld) {
    struct Case {
        int32_t level;
        uint32_t request;
        int32_t after;
    };
    // A positive level falls by 32 and a negative one rises by 16, and both stop at 0: 31 gives 0
    // and not -1, -15 gives 0 and not 1. A nonzero request holds the level where it is.
    const Case cases[] = {{255, 0, 223}, {31, 0, 0}, {32, 0, 0}, {-40, 0, -24}, {-15, 0, 0}, {-16, 0, 0},
                          {255, 1, 255}};
    start();
    for (const Case& c : cases) {
        w32(st::kFadeLevel, uint32_t(c.level));
        w32(st::kFlowRequest, c.request);
        step();
        EXPECT_EQ(int32_t(w32(st::kFadeLevel)), c.after) << c.level;
    }
    // A negative level is left alone while the counter climbs.
    w32(st::kFlowRequest, 0);
    // The counter goes from 900 to 932, which would give a level of 132; keeping -40 shows that
    // the counter does not override a negative level.
    w32(st::kFadeLevel, uint32_t(-40));
    w32(st::kFadeCounter, 900);
    step();
    EXPECT_EQ(int32_t(w32(st::kFadeLevel)), -40);
    EXPECT_EQ(w32(st::kFadeCounter), 932u);
}

TEST_F(PrematchModule, ExitFreesTheBuffersInOrder) {
    start();
    calls.clear();
    call_low(func_80119488_ovl_c, {});
    std::vector<uint32_t> freed;
    for (const auto& c : calls_to(0x80000A00)) freed.push_back(c.a0);
    // The pool is freed before the list, the reverse of the order in which those two were
    // allocated; objects and nodes follow.
    EXPECT_EQ(freed, (std::vector<uint32_t>{kPoolBuffer, kListBuffer, kObjectBuffer, kNodeBuffer}));
}

TEST_F(PrematchModule, StartOrderAndAFailedBufferEndsTheGame) {
    start();
    std::vector<uint32_t> order;
    for (const auto& c : calls) {
        if (c.vram == 0x800F8110 || c.vram == 0x800F6C44 || c.vram == 0x800F7080 || c.vram == 0x800F2F80 ||
            c.vram == 0x80000898 || c.vram == 0x80128230 || c.vram == 0x8011CFFC) {
            // Allocations are recorded by size and the other calls by address, so one sequence
            // shows where each buffer is requested between the set-up calls.
            order.push_back(c.vram == 0x80000898 ? c.a0 : c.vram);
        }
    }
    // The last two sizes follow from the pools: 384 objects of 136 bytes are 0xCC00, and 96 nodes
    // of 296 bytes are 0x6F00. A change to either pool must change its size here.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x800F8110, 0x800F6C44, 0x800F7080, 0x800F2F80, 0x12000, 0xA000, 0xCC00,
                                            0x6F00, 0x80128230, 0x8011CFFC}));
    EXPECT_EQ(calls_to(0x800F2F80)[0].a0, 0x801710F8u);

    calls.clear();
    allocations = 0;
    // The third request, for the object pool, returns 0; the list and pool buffers before it
    // succeed.
    heap = {kListBuffer, kPoolBuffer, 0};
    reset_context();
    // This test runs the entry directly instead of through call_low, so it has to set the stack
    // pointer itself.
    ctx.r29 = guest(kLowStack);
    // Ending the program is reported as a test failure by the harness. Here that failure is the
    // expected result, so it is caught and its text compared.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_80119450_ovl_c)), "ended the program");
    EXPECT_NE(run_stderr().find("no block of 52224 bytes"), std::string::npos) << run_stderr();
    std::vector<uint32_t> freed;
    for (const auto& c : calls_to(0x80000A00)) freed.push_back(c.a0);
    // Just the two buffers that were obtained are released, in allocation order; nothing is freed
    // for the request that failed.
    EXPECT_EQ(freed, (std::vector<uint32_t>{kListBuffer, kPoolBuffer}));
    EXPECT_TRUE(calls_to(0x80001800).empty()) << "no scene is built on a missing buffer";
}

// ---- scene graph ----------------------------------------------------------------------

TEST_F(PrematchModule, ObjectsFromTemplatesFieldByField) {
    // Style 3 has depth base 5 and style 4 has 2, so taking 3 away gives one ordinary result and
    // one that goes below zero.
    style(3, 0, {{0, 0}}, 5);
    style(4, 0, {{0, 0}}, 2);
    panel_templates(1, {Template{.style = 3}});
    const uint32_t t = panel_templates(
        2, {Template{.x = -12, .y = 40, .size = 300, .kind = 0x1234, .word = 0x5678, .style = 3, .type = 0x25,
                     .link = 1, .flags = 0x04A7},
            Template{.x = 7, .y = 8, .size = 9, .style = 4, .link = -1, .flags = 0x0400}});
    start();
    // Panel 0 has no objects: panel 1 starts at the same place.
    EXPECT_EQ(object_of(0, 0), kObjectBuffer);
    EXPECT_EQ(object_of(1, 0), kObjectBuffer);
    const uint32_t o = object_of(2, 0);
    // Panel 1's single object comes first, so panel 2 starts 136 bytes into the pool.
    ASSERT_EQ(o, kObjectBuffer + 136);
    EXPECT_EQ(w16(st::kObjectsUsed), 3u);
    EXPECT_EQ(f32(o + of::kX), -12.0f);
    EXPECT_EQ(f32(o + of::kY), 40.0f);
    // The low byte of the template flags becomes the high byte of the object flags: 0x04A7 gives
    // 0xA700. The 0x400 bit is dropped here and shows in the depth instead.
    EXPECT_EQ(w16(o + of::kFlags), 0xA700u);
    for (uint32_t b : {of::kRequested, of::kStep, of::kArrival}) EXPECT_EQ(w8(o + b), 10u);
    EXPECT_EQ(w16(o + of::kSize), 300u);
    EXPECT_EQ(w16(o + of::kTemplateWord), 0x5678u);
    EXPECT_EQ(w16(o + of::kKind), 0x1234u);
    EXPECT_EQ(w16(o + of::kValue), 0u);
    EXPECT_EQ(w16(o + of::kDepth), 2u) << "depth base 5, three less for flag 0x400";
    EXPECT_EQ(w16(object_of(2, 1) + of::kDepth), 0xFFFFu) << "depth base 2 wraps";
    EXPECT_EQ(int16_t(w16(o + of::kHomeX)), -12);
    EXPECT_EQ(w16(o + of::kHomeY), 40u);
    EXPECT_EQ(w32(o + of::kTemplate), t);
    EXPECT_EQ(w32(o + of::kStyle), st::kStyles + 36);
    // The link is an index within the same panel, turned into an address: 1 gives panel 2's second
    // object. A link of -1 becomes a null pointer.
    EXPECT_EQ(w32(o + of::kLinked), o + 136);
    EXPECT_EQ(w32(object_of(2, 1) + of::kLinked), 0u);
    EXPECT_EQ(w32(o + of::kNode), 0u);
    EXPECT_EQ(w8(o + of::kAlpha), 0u);

    // Panel records, slides and the graph.
    EXPECT_EQ(slide(0), 0);
    EXPECT_EQ(w16(st::panel(0) + st::panel_field::kSlideStep), 0u);
    // Panels other than 0 start fully slid out. 136 is 16 + 15 + ... + 1, so a slide that shortens
    // its step by one a frame ends at exactly 0.
    for (uint32_t i = 1; i < 34; ++i) {
        EXPECT_EQ(slide(i), 136);
        EXPECT_EQ(w16(st::panel(i) + st::panel_field::kSlideStep), 16u);
        EXPECT_EQ(w32(st::panel(i)), st::kDescriptors + 8 * i);
    }
    EXPECT_EQ(w32(st::kRootNode + 4), st::kFirstFixedNode);
    for (uint32_t i = 0; i < 34; ++i) {
        // The panel's node is embedded in its record at 0x58. Its first word points to the parent
        // and the word at 8 to the next sibling, so the 34 panels form one chain under the root,
        // ended by 0.
        const uint32_t node = st::panel(i) + 0x58;
        EXPECT_EQ(w32(node), st::kRootNode);
        EXPECT_EQ(w32(node + 8), i < 33 ? st::panel(i + 1) + 0x58 : 0u) << i;
    }
    const auto& matrices = spied_calls(0x80031C90);
    ASSERT_EQ(matrices.size(), 34u);
    // 0x74 is 0x1C into the embedded node, the same place where the draw step puts a lent node's
    // matrix.
    EXPECT_EQ(matrices[5].a[0], st::panel(5) + 0x74);
    EXPECT_EQ(matrices[5].a[3], game_code::float_to_bits(180.0f));
    EXPECT_EQ(matrices[5].stack, (std::vector<int32_t>{int32_t(game_code::float_to_bits(1.0f)), 0,
                                                       int32_t(game_code::float_to_bits(214.0f)),
                                                       int32_t(game_code::float_to_bits(-900.0f))}));
}

TEST_F(PrematchModule, NodeCallsBuildThePoolThenThePanelsThenTheRoot) {
    start();
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (const auto& c : calls) {
        if (c.vram == 0x80001800 || c.vram == 0x800018D4 || c.vram == 0x8000186C || c.vram == 0x80128230) {
            seen.push_back({c.vram, c.a0});
        }
    }
    // Three calls for each of 96 pool nodes, one for each of 34 panels, then two for the root. The
    // fixed offsets below depend on this grouping.
    ASSERT_EQ(seen.size(), 96u * 3 + 34 + 2);
    EXPECT_EQ(seen[0], std::make_pair(0x80001800u, kNodeBuffer));
    EXPECT_EQ(seen[1], std::make_pair(0x800018D4u, kNodeBuffer));
    EXPECT_EQ(seen[2], std::make_pair(0x8000186Cu, kNodeBuffer));
    EXPECT_EQ(seen[3 * 95], std::make_pair(0x80001800u, kNodeBuffer + 296 * 95));
    EXPECT_EQ(seen[3 * 96], std::make_pair(0x80001800u, st::panel(0) + 0x58));
    EXPECT_EQ(seen[3 * 96 + 33], std::make_pair(0x80001800u, st::panel(33) + 0x58));
    EXPECT_EQ(seen[3 * 96 + 34], std::make_pair(0x80001800u, st::kRootNode));
    EXPECT_EQ(seen[3 * 96 + 35], std::make_pair(0x80128230u, st::kRootNode));
    for (uint32_t k = 0; k < 96; ++k) {
        const uint32_t n = kNodeBuffer + 296 * k;
        // Pool nodes stay hidden until they are lent, so a node without an owner draws nothing.
        EXPECT_EQ(w8(n + 0x18), 0x83u) << "type 3, hidden";
        EXPECT_EQ(w32(n + 0x0C), 0x801057A8u);
        EXPECT_EQ(w32(n + 0x10), 0x80105818u);
    }
}

// ---- node lending and slide --------------------------------------------------------------

TEST_F(PrematchModule, SlideInOutAndInterrupted) {
    style(0, 0, {{0, 0}}, 1);
    panel_templates(1, {Template{}, Template{}});
    start();
    // One object with a nonzero alpha is enough to make the panel count as visible; with all of
    // them at 0 the slide would not move.
    w8(object_of(1, 0) + of::kAlpha, 1);
    std::vector<int16_t> in, out;
    // The call that attaches the nodes already moves the slide, from 136 to 120, though it returns
    // 0.
    EXPECT_EQ(visibility(1, 0x01), 0) << "attached this frame";
    in.push_back(slide(1));
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(visibility(1, 0x01), -1);
        in.push_back(slide(1));
    }
    // The step shrinks by one a frame: 136 - 16 = 120, then - 15 = 105, down to 0, where the slide
    // rests.
    EXPECT_EQ(in, (std::vector<int16_t>{120, 105, 91, 78, 66, 55, 45, 36, 28, 21, 15, 10, 6, 3, 1, 0, 0, 0}));
    for (int k = 0; k < 18; ++k) {
        visibility(1, 0);
        out.push_back(slide(1));
    }
    // Sliding out mirrors this with a growing step: 1, then + 2 = 3, up to 120 + 16 = 136. It must
    // stop there, as the way back in relies on 136 being a full sum.
    EXPECT_EQ(out, (std::vector<int16_t>{1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 91, 105, 120, 136, 136, 136}));
    // Out again until 21 (step 6), then flagged.
    w16(st::panel(1) + st::panel_field::kSlide, 0);
    w16(st::panel(1) + st::panel_field::kSlideStep, 0);
    while (slide(1) != 21) visibility(1, 0);
    // 21 is 1 + 2 + 3 + 4 + 5 + 6, so the step is 6.
    EXPECT_EQ(w16(st::panel(1) + st::panel_field::kSlideStep), 6u);
    std::vector<int16_t> back;
    // The direction changes without a jump: 21 - 6 = 15, then 10, and so on. Flags 0x10, 0x20 and
    // 0x01 each slide the panel in, in any mixture.
    for (const uint32_t flag : {0x10u, 0x20u, 0x01u, 0x10u, 0x20u, 0x01u}) {
        visibility(1, flag);
        back.push_back(slide(1));
    }
    EXPECT_EQ(back, (std::vector<int16_t>{15, 10, 6, 3, 1, 0}));
    // A negative offset with step 0 becomes 0 on the next flagged frame.
    w16(st::panel(1) + st::panel_field::kSlide, uint16_t(-5));
    visibility(1, 1);
    EXPECT_EQ(slide(1), 0);
}

TEST_F(PrematchModule, LendingQuadsDepthChainAndRelease) {
    // The points are given out of order on purpose: the quad has to come from the smallest and
    // largest x and y, not from first and last.
    style(0, 0, {{10, 20}, {-5, 40}}, 2);
    style(1, 0, {{7, 9}}, 3);
    panel_templates(4, {Template{.style = 0}, Template{.style = 1, .flags = 0x400}});
    start();
    const uint32_t r = st::panel(4), o0 = object_of(4, 0), o1 = object_of(4, 1);
    // Only the second object is visible, yet both get a node: a panel is lent nodes for all its
    // objects or for none.
    w8(o1 + of::kAlpha, 9);
    EXPECT_EQ(visibility(4, 0), 0);
    const uint32_t n0 = w32(o0 + of::kNode), n1 = w32(o1 + of::kNode);
    EXPECT_EQ(n0, kNodeBuffer);
    EXPECT_EQ(n1, kNodeBuffer + 296);
    // The node keeps its owner's address at 0x120; 0 there marks it as free for lending.
    EXPECT_EQ(w32(n0 + 0x120), o0);
    // The panel record holds the first lent node twice, at 0x134 for the loan itself and at 0x5C
    // as first child in the graph. Both have to be cleared on release.
    EXPECT_EQ(w32(r + 0x134), n0);
    EXPECT_EQ(w32(r + 0x5C), n0);
    EXPECT_EQ(w32(n0 + 8), n1);
    EXPECT_EQ(w32(n1 + 8), 0u);
    EXPECT_EQ(w32(n0), r + 0x58);
    EXPECT_EQ(w32(n0 + 0x0C), n0 + 0xE0);
    // Corners run left to right, top row first, spanning x from -5 to 10 and y from 20 to 40.
    const int16_t quad[4][2] = {{-5, 20}, {10, 20}, {-5, 40}, {10, 40}};
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(int16_t(w16(n0 + 0xE0 + 16 * v)), quad[v][0]);
        EXPECT_EQ(int16_t(w16(n0 + 0xE0 + 16 * v + 2)), quad[v][1]);
        EXPECT_EQ(w16(n1 + 0xE0 + 16 * v), 7u) << "one point: a quad of no size";
    }
    EXPECT_EQ(f32(w32(n0 + 0x14) + 0x24), 2048.0f);
    // The depth base counts in units of 1024. Template flag 0x400 takes off 3192, so a base of 3
    // gives 3072 - 3192 = -120.
    EXPECT_EQ(f32(w32(n1 + 0x14) + 0x24), 3072.0f - 3192.0f);
    EXPECT_EQ(calls_to(0x800018D4).back().a1, 4u);
    // Object 0 is invisible: its node is hidden, the panel still draws.
    w8(n0 + 0x18, 3);
    w8(n1 + 0x18, 3);
    EXPECT_EQ(visibility(4, 0), -1);
    EXPECT_EQ(w8(n1 + 0x18), 3u);
    EXPECT_EQ(w8(n0 + 0x18) & 0x80, 0x80);
    // Every alpha 0: released, slide kept.
    const int16_t kept = slide(4);
    // With the last alpha at 0 the panel gives its nodes back. The slide is not moved in that
    // call, even though the panel is flagged.
    w8(o1 + of::kAlpha, 0);
    EXPECT_EQ(visibility(4, 0x01), 0);
    EXPECT_EQ(slide(4), kept);
    EXPECT_EQ(w32(r + 0x134), 0u);
    EXPECT_EQ(w32(r + 0x5C), 0u);
    EXPECT_EQ(w32(o0 + of::kNode), 0u);
    EXPECT_EQ(w32(n0 + 0x120), 0u);
    EXPECT_EQ(w32(n1 + 0x120), 0u);
}

TEST_F(PrematchModule, APanelOfMoreObjectsThanFreeNodesNeverAttaches) {
    style(0, 0, {{0, 0}}, 1);
    // One object more than the 96 nodes of the pool. The loan must fail as a whole, so the check
    // below finds no node with an owner.
    panel_templates(3, std::vector<Template>(97));
    panel_templates(5, {});
    start();
    w8(object_of(3, 96) + of::kAlpha, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(visibility(3, 1), 0);
    EXPECT_EQ(w32(st::panel(3) + 0x134), 0u);
    for (uint32_t k = 0; k < 96; ++k) EXPECT_EQ(w32(kNodeBuffer + 296 * k + 0x120), 0u);
    // Three calls take the slide from 136 to 120, 105 and 91, so it does not wait for the nodes.
    EXPECT_EQ(slide(3), 91) << "the slide still moves while something is visible";
    // A panel with no objects returns 0 and never slides.
    EXPECT_EQ(visibility(5, 1), 0);
    EXPECT_EQ(slide(5), 136);
}

TEST_F(PrematchModule, ObjectCreationStopsAtThePoolsEnd) {
    style(0, 0, {{0, 0}}, 1);
    // 400 templates for a pool of 384 objects: panels 0 to 2 take 300, and panel 3 gets 84 of its
    // 100.
    for (uint32_t i = 0; i < 4; ++i) panel_templates(i, std::vector<Template>(100));
    start();
    EXPECT_EQ(w16(st::kObjectsUsed), 384u);
    EXPECT_EQ(object_of(3, 0), kObjectBuffer + 136 * 300);
    // The last object made is number 83 of panel 3, with its template 22 * 83 bytes into that
    // panel's block; creation stops after it and reports the limit.
    EXPECT_EQ(w32(object_of(3, 83) + of::kTemplate), w32(st::kDescriptors + 24) + 22 * 83);
    EXPECT_NE(run_stderr().find("more than 384 objects"), std::string::npos) << run_stderr();
    // Every object visible: the walk stays inside the pool.
    for (uint32_t j = 0; j < 84; ++j) w8(object_of(3, j) + of::kAlpha, 255);
    w16(st::kPanelId, 3);
    EXPECT_EQ(step(), 0);
}

// ---- the draw step -------------------------------------------------------------------------

class PrematchDrawStep : public PrematchModule {
protected:
    // The one object under test and the node lent to it; SetUp fills both and the tests use them
    // directly.
    uint32_t o = 0, node = 0;
    static constexpr uint32_t kTransform = 0x80340000;

    void SetUp() override {
        PrematchModule::SetUp();
        style(0, 0, {{0, 0}}, 3);
        // Style 1 names a display list and style 0 has none, so switching styles shows whether the
        // object's own list is called.
        style(1, 0x8016C100, {{0, 0}}, 3);
        panel_templates(1, {Template{.kind = 0xFF00, .style = 0}});
        start();
        o = object_of(1, 0);
        w8(o + of::kAlpha, 255);
        // Needed before drawing: this call lends the node. The alpha has to be nonzero first, or
        // nothing would be attached.
        visibility(1, 1);
        node = w32(o + of::kNode);
        // Values 1 to 7 in the transform let a matrix argument be traced back to its field: 4.0
        // can come only from the fourth.
        for (uint32_t i = 0; i < 7; ++i) f32(kTransform + 4 * i, float(i + 1));
        begin_frame();
    }
    void draw(uint32_t flags = 0) { call_low(func_8011A084, {o, kTransform, 1, flags}); }
    // The commands expected in front of any drawn object; just the mode word and the alpha vary
    // between cases.
    static std::vector<DlCommand> set_up(uint32_t mode, uint32_t alpha) {
        return {kPipeSync, {0xE200001C, mode}, {0xE2001E01, 0}, {0xFB000000, 0xFF}, prim(alpha)};
    }
};

TEST_F(PrematchDrawStep, SetUpTheKindsDrawingAndTheEnd) {
    struct Case {
        uint16_t kind;
        uint8_t style, alpha;
        uint16_t template_flags;
        std::vector<DlCommand> drawn;
        uint32_t mode;
    };
    // The first mode needs alpha 255 and template flag 0x800 clear; either alpha 128 or the flag
    // selects the second. The last case has a style with a list but expects no call to it, unlike
    // kind 0x1305.
    const Case cases[] = {
        {0xFF00, 0, 255, 0, {kEndDl}, 0x0F0A4000},
        {0xFF00, 1, 255, 0, {kEndDl, dl(0x8016C100)}, 0x0F0A4000},
        {0xFF00, 0, 128, 0, {kEndDl}, 0x00504240},
        {0xFF00, 0, 255, 0x800, {kEndDl}, 0x00504240},
        {0x1305, 1, 255, 0, {{0x13050000, 0}, dl(0x8016C100)}, 0x0F0A4000},
        {0x0600, 1, 255, 0, {{0x06000000, 0}, kEndDl}, 0x0F0A4000},
    };
    // The markers put the third argument into the command, which shows that the kind's low byte
    // reaches the drawing routine: 0x1305 passes 5.
    spy(0x80136540, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0x13000000 | s.a[2] << 16, 0}); });
    spy(0x801351EC, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0x06000000 | s.a[2] << 16, 0}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        begin_frame();
        w16(o + of::kKind, c.kind);
        w32(o + of::kStyle, st::kStyles + 12 * c.style);
        w8(o + of::kAlpha, c.alpha);
        w16(w32(o + of::kTemplate) + 0x14, c.template_flags);
        const uint32_t at = w32(kCell);
        draw();
        auto expected = set_up(c.mode, c.alpha);
        expected.insert(expected.end(), c.drawn.begin(), c.drawn.end());
        expected.push_back(kEndDl);
        EXPECT_EQ(list(), expected);
        // Noted before the draw call, as the write position moves on while the commands are added.
        EXPECT_EQ(w32(node + 0x10), at) << "the node's list starts at the object's set-up";
        EXPECT_EQ(w8(node + 0x18) & 0x80, 0);
    }
}

TEST_F(PrematchDrawStep, MatrixAddsTheScaleDepthFollowsTheSelection) {
    // SetUp already built matrices through the same spied routine, so they are removed to leave
    // the single call of this draw.
    spied.clear();
    w16(o + of::kDepth, 3);
    draw();
    ASSERT_EQ(spied_calls(0x80031C90).size(), 1u);
    const Spied& m = spied_calls(0x80031C90)[0];
    EXPECT_EQ(m.a[0], node + 0x1C);
    EXPECT_EQ(m.a[1], game_code::float_to_bits(4.0f));
    EXPECT_EQ(m.a[3], game_code::float_to_bits(6.0f));
    const auto bits = [](float f) { return int32_t(game_code::float_to_bits(f)); };
    // The seventh value, 7, is passed as the scale and also added to the first three: 1 + 7 = 8, 2
    // + 7 = 9 and 3 + 7 = 10.
    EXPECT_EQ(m.stack, (std::vector<int32_t>{bits(7.0f), bits(8.0f), bits(9.0f), bits(10.0f)}));
    EXPECT_EQ(f32(w32(node + 0x14) + 0x24), 3072.0f);
    draw(0x02);
    // Selection takes two units off the depth: (3 - 2) * 1024 = 1024.
    EXPECT_EQ(f32(w32(node + 0x14) + 0x24), 1024.0f);
}

TEST_F(PrematchDrawStep, HiddenOrNodelessObjectsWriteNothing) {
    w8(o + of::kAlpha, 0);
    draw();
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(w8(node + 0x18) & 0x80, 0x80);
    // The node points back at the list it was given when the pool was built, so it does not keep
    // the start of an earlier frame's commands.
    EXPECT_EQ(w32(node + 0x10), 0x80105818u);
    w8(o + of::kAlpha, 255);
    // Without a node there is nowhere to attach a list, so even a fully visible object must write
    // no commands.
    w32(o + of::kNode, 0);
    draw();
    EXPECT_TRUE(list().empty());
}

TEST_F(PrematchDrawStep, ObjectWithoutStyleDrawsNothing) {
    // A null style has to be noticed before its list or points are read.
    w32(o + of::kStyle, 0);
    w16(o + of::kKind, 0x2200);
    dispatch(o);
    EXPECT_TRUE(list().empty());
}

TEST_F(PrematchDrawStep, FullFixtureFrameStaysInsideItsHalves) {
    // Every panel current in turn with 11 objects of the default image kind.
    style(2, 0x8016C100, {{0, 0}}, 3);
    image(0x0101, 16, 16);
    // The table maps the whole 16-bit kind to an image key, two bytes per entry.
    w16(0x8016A5A0 + 2 * 0x2200, 0x0101);
    // 34 panels of 11 objects make 374, just under the 384 of the object pool. The 96 nodes can
    // serve at most eight such panels at once.
    std::vector<Template> many(11, Template{.kind = 0x2200, .style = 2});
    for (uint32_t i = 0; i < 34; ++i) panel_templates(i, many);
    // SetUp has already started the scene and used the four addresses, so they have to be handed
    // out again for this second start.
    allocations = 0;
    start();
    for (uint32_t i = 0; i < 34; ++i) {
        for (uint32_t j = 0; j < 11; ++j) w8(object_of(i, j) + of::kAlpha, 255);
    }
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(step(), 0);
        // Checked after each step, because the halves alternate and a frame that overran its half
        // would write into the other one.
        EXPECT_LE(w32(kCell), list_start() + pm::kListHalf);
        EXPECT_LE(w32(pm::kPool), pool_start() + pm::kPoolHalf);
    }
    EXPECT_EQ(run_stderr().find("went past its halves"), std::string::npos) << run_stderr();
}

TEST_F(PrematchDrawStep, UnlistedKindsDrawTheirImage) {
    spy(0x8012CB84, 1, [this](const Spied&, zarnet_context* c) { marker(c, {0xCB840000, 0}); });
    const uint16_t kinds[] = {0x0000, 0x0501, 0x0A00, 0x2200, 0xF400, 0xFEFF};
    for (uint16_t i = 0; i < 6; ++i) {
        const uint16_t kind = kinds[i], key = uint16_t(0x1000 + i);
        SCOPED_TRACE(testing::Message() << std::hex << kind);
        begin_frame();
        spied.clear();
        // The image must exist before dispatch, as its key is expected in the load command and its
        // record in the call to the drawing routine.
        const uint32_t record = image(key, 8, 8);
        w16(0x8016A5A0 + 2 * uint32_t(kind), key);
        w16(o + of::kKind, kind);
        w32(o + of::kStyle, st::kStyles + 12);
        dispatch(o);
        EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(key), {0xCB840000, 0}, dl(0x8016C100)}));
        ASSERT_EQ(spied_calls(0x8012CB84).size(), 1u);
        const Spied& s = spied_calls(0x8012CB84)[0];
        EXPECT_EQ(s.a[1], o);
        // The style's point list, not its display list, goes to the image routine; the display
        // list is called afterwards and so comes last in the frame.
        EXPECT_EQ(s.a[2], w32(st::kStyles + 12 + 4));
        EXPECT_EQ(s.a[3], record);
        EXPECT_EQ(s.stack, (std::vector<int32_t>{0}));
    }
}

// ---- the animation step ----------------------------------------------------------------------

class PrematchAnimation : public PrematchModule {
protected:
    static constexpr uint32_t kTransform = 0x80340000;
    uint32_t o = 0;

    void SetUp() override {
        PrematchModule::SetUp();
        // The animation reads its constants as doubles from guest memory. Round numbers are put
        // there so that expected values can be worked out by hand.
        f64(0x801742A0, 10.0); // C0: taken off y
        f64(0x801742A8, 0.5);  // C1: size to scale
        f64(0x80174370, 10.0); // C2: fade-in step per timer unit
        f64(0x80174378, 20.0); // C3: fade-out
        // The remaining constants are zeroed to keep their terms out of the transform.
        for (uint32_t c = 0x80174380; c <= 0x801743B0; c += 8) f64(c, 0.0);
        style(0, 0, {{0, 0}}, 1);
        panel_templates(2, {Template{.x = 5, .y = 6, .size = 4, .kind = 0x2200, .type = 0x00},
                            Template{.kind = 0x2200}});
        start();
        o = object_of(2, 0);
    }
    float x(uint32_t field) const { return f32(kTransform + field); }
    // The scale is passed as raw float bits in the fourth register; the panel record and the tilt
    // index go on the stack.
    void animate(uint32_t flags, uint32_t q = 0, float scale = 1.0f) {
        call_low(func_8011A378, {o, flags, kTransform, game_code::float_to_bits(scale)}, {st::panel(2), q});
    }
};

TEST_F(PrematchAnimation, BaseTransformAndTilt) {
    // The third transform field is this target less the slide, still at its starting value of 136:
    // 20 - 136 = -116.
    w16(st::panel(2) + st::panel_field::kSlideTarget, 20);
    w16(o + of::kFlags, 0x0001); // off: the step ends after the tilt
    struct Case {
        uint32_t flags, q;
        float tilt;
    };
    // Tilt is (68 * (q mod 4) - 102) * scale: with scale 2, q = 1 gives -34 * 2 = -68, and q = 7
    // counts as 3 and gives 204. Flags 0x01 and 0x20 remove the tilt, but 0x10 does not.
    const Case cases[] = {{0, 0, -204.0f}, {0, 1, -68.0f}, {0, 2, 68.0f}, {0, 7, 204.0f}, {0x01, 0, 0.0f},
                          {0x20, 0, 0.0f}, {0x10, 4, -204.0f}};
    for (const Case& c : cases) {
        animate(c.flags, c.q, 2.0f);
        EXPECT_EQ(x(0x14), c.tilt) << c.flags << " " << c.q;
        EXPECT_EQ(x(0x00), 5.0f);
        EXPECT_EQ(x(0x04), 6.0f - 10.0f);
        EXPECT_EQ(x(0x08), 20.0f - 136.0f);
        EXPECT_EQ(x(0x18), 0.5f * 4);
    }
}

TEST_F(PrematchAnimation, FadeAcceleratesToItsTargetAndOffHoldsZero) {
    std::vector<int32_t> in;
    for (int k = 0; k < 6; ++k) {
        animate(0x01);
        in.push_back(w8(o + of::kAlpha));
    }
    // Timer 2, 4, 6, 8 ... times C2 = 10.
    EXPECT_EQ(in, (std::vector<int32_t>{20, 60, 120, 200, 255, 255}));
    // The timer returns to 0 once the target is reached, so the next fade starts slowly again.
    EXPECT_EQ(w8(o + of::kFadeTimer), 0u);
    std::vector<int32_t> out;
    for (int k = 0; k < 4; ++k) {
        animate(0);
        out.push_back(w8(o + of::kAlpha));
    }
    // Fading out is faster: the first drop is 4 * 20 = 80, the second 8 * 20 = 160, and the third
    // would pass 0 and is held there.
    EXPECT_EQ(out, (std::vector<int32_t>{175, 15, 0, 0}));
    // Flag 0x0004 holds 128 while the panel is current; flag 0x0001 holds 0.
    w16(o + of::kFlags, 0x0004);
    // Eight frames are enough to reach the target. The fade stops at 128 instead of running on to
    // 255.
    for (int k = 0; k < 8; ++k) animate(0x01);
    EXPECT_EQ(w8(o + of::kAlpha), 128u);
    w16(o + of::kFlags, 0x0001);
    animate(0x01);
    EXPECT_EQ(w8(o + of::kAlpha), 0u);
}

TEST_F(PrematchAnimation, SelectedObjectCountsItsHighlightLinkedObjectsFollow) {
    w8(o + of::kAlpha, 255);
    // One below the last value, so the next selected frame shows 255 and the one after it wraps to
    // 0.
    w16(o + of::kDepthOffset, 254);
    animate(0x01 | 0x02);
    EXPECT_EQ(w16(o + of::kDepthOffset), 255u);
    EXPECT_EQ(w8(o + of::kShade), 0u);
    // Flag 0x08 counts the highlight just as 0x02 does. Without either, the count drops to 0 and
    // the shade goes to 128.
    animate(0x01 | 0x08);
    EXPECT_EQ(w16(o + of::kDepthOffset), 0u) << "wraps at 256";
    animate(0x01 | 0x02);
    EXPECT_EQ(w16(o + of::kDepthOffset), 1u);
    animate(0x01);
    EXPECT_EQ(w16(o + of::kDepthOffset), 0u);
    EXPECT_EQ(w8(o + of::kShade), 128u);
    const uint32_t other = object_of(2, 1);
    w16(other + of::kDepthOffset, 77);
    // With a link in place the object takes over the other's count, 77, instead of adding to its
    // own, so linked objects pulse together.
    w32(o + of::kLinked, other);
    animate(0x01 | 0x02);
    EXPECT_EQ(w16(o + of::kDepthOffset), 77u);
}

TEST_F(PrematchAnimation, StepMotionMovesToTheRequestedStep) {
    // Motion type 1 (x128) on x and y.
    w8(w32(o + of::kTemplate) + 0x0F, 0xC1);
    w8(o + of::kAlpha, 255);
    w16(o + of::kFlags, 0x0000); // equal bounds: it arrives on the requested step
    w8(o + of::kRequested, 1);
    std::vector<int32_t> offsets;
    // Stops on arrival; the limit of 14 keeps a motion that never arrives from looping forever.
    for (int k = 0; k < 14 && w8(o + of::kStep) != 1; ++k) {
        animate(0x01);
        offsets.push_back(int16_t(w16(o + of::kStepOffset)));
    }
    // Velocity 1 then growing by 3 (type & 0x0B = 1); arrival past 128 sets H.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 5, 12, 22, 35, 51, 70, 92, 117, 128}));
    EXPECT_EQ(w8(o + of::kStep), 1u);
    EXPECT_EQ(w16(o + of::kStepVelocity), 0u);
    EXPECT_EQ(x(0x00), 5.0f + 128.0f);
    // The same offset is added on both axes, and on y it comes on top of the constant 10 that is
    // taken off.
    EXPECT_EQ(x(0x04), 6.0f - 10.0f + 128.0f);
}

// ---- the full-screen picture ------------------------------------------------------------------

class PrematchPicture : public PrematchTest {
protected:
    static constexpr uint32_t kHeader = 0x80350000;
    bool present = true;

    void SetUp() override {
        PrematchTest::SetUp();
        fake(0x800F1ED8, [this](uint8_t*, zarnet_context* c) {
            w32(U32(c->r5), kHeader + 16);
            // The second block begins 76800 bytes after the first, which is 320 * 240 at one byte
            // per pixel. Its address, not that of the pixels, is expected in the image command of
            // the opening sequence.
            w32(U32(c->r6), kHeader + 16 + 2 * 38400);
            c->r2 = guest(present ? kHeader : 0);
        });
    }
    void draw() { call_low(func_80142848, {kCell, 0}); }
};

TEST_F(PrematchPicture, MeshStreamVerticesAndTileRectangles) {
    // A scale of 1 keeps the mesh at its own size, so positions can be compared without rounding.
    f64(0x801752D8, 1.0);
    draw();
    std::vector<DlCommand> expected = {kCombineTexture, {0xE2001E01, 0}, {0xFD100000, (kHeader + 16 + 76800) & 0x7FFFFFFF},
                                       {0xE8000000, 0}, {0xF5000100, 0x07000000}, {0xE6000000, 0},
                                       {0xF0000000, 0x073FC000}, kPipeSync};
    for (uint32_t r = 0; r < 11; ++r) {
        // Rows of six vertices go alternately into slots 0 to 5 and 6 to 11. The previous row
        // stays loaded, so a strip of tiles needs just one new row; row 0 has nothing above it and
        // draws no tiles.
        expected.push_back({r % 2 == 0 ? 0x0100600Cu : 0x01006018u, vertex_at(6 * r)});
        if (r == 0) continue;
        for (uint32_t k = 0; k < 5; ++k) {
            // Tiles are 64 wide and load one pixel more on the left and a little more on the
            // right, cut at the picture's edges: tile 0 starts at 0 instead of -1, and tile 4 ends
            // at 319 instead of 321.
            const int32_t uls = std::max(int32_t(64 * k) - 1, 0), lrs = std::min(int32_t(64 * k) + 65, 319);
            expected.push_back(tile_load(uls, lrs));
            // The upper row sits in the low slots for odd r and in the high slots for even r.
            // Swapping the corner order keeps the same corner first and the same winding in all
            // strips.
            expected.push_back(r % 2 == 1 ? quad(k, k + 1, k + 7, k + 6) : quad(k + 6, k + 7, k + 1, k));
        }
    }
    expected.push_back(kEndDl);
    EXPECT_EQ(list(), expected);
    ASSERT_EQ(vertices_taken(), 66u);
    EXPECT_EQ(vertex(0), textured(-160, -104, 0, 0));
    // Row 10, column 3: x is -160 + 3 * 64 = 32 and y is -104 + 10 * 24 = 136. Texture coordinates
    // count 32 per pixel, so 192 gives 0x1800 and 240 gives 7680.
    EXPECT_EQ(vertex(63), textured(32, 136, 0x1800, 7680));
    EXPECT_EQ(std::make_pair(vertex(65).x, vertex(65).y), std::make_pair(int16_t(160), int16_t(136)));
    const auto& loads = spied_calls(0x800F2C58);
    ASSERT_EQ(loads.size(), 50u);
    EXPECT_EQ(loads[0].a[1], kHeader + 16);
    EXPECT_EQ((std::vector<uint32_t>{loads[0].a[2], loads[0].a[3]}), (std::vector<uint32_t>{1, 320}));
    EXPECT_EQ(loads[0].stack, (std::vector<int32_t>{240, 0, 0, 65, 25}));
    // The last tile starts one pixel early on both axes, at 4 * 64 - 1 = 255 and 9 * 24 - 1 = 215,
    // and is cut at the picture's last column and row.
    EXPECT_EQ(loads[49].stack, (std::vector<int32_t>{240, 255, 215, 319, 239}));
}

TEST_F(PrematchPicture, ScaledPositionsTruncateTowardZero) {
    f64(0x801752D8, 0.9);
    draw();
    EXPECT_EQ(vertex(1).x, -86) << "-96 * 0.9 = -86.4";
    // This value tells truncation from rounding: -93.6 would round to -94, and rounding down would
    // give -94 too.
    EXPECT_EQ(vertex(0).y, -93) << "-104 * 0.9 = -93.6";
    EXPECT_EQ(vertex(65).x, 144);
}

TEST_F(PrematchPicture, WithoutThePictureOnlyTheEnd) {
    // The lookup now returns 0 while still filling in both pointers, so the routine has to decide
    // by the return value.
    present = false;
    draw();
    EXPECT_EQ(list(), (std::vector<DlCommand>{kEndDl}));
    EXPECT_EQ(vertices_taken(), 0u);
}

} // namespace
