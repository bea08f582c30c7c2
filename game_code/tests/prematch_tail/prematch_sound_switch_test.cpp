// The pre-match tail's sound data switch: which loader and unloader run for
// each state and request. The sound front end's four routines are fakes.
#include "game_test_kit.hpp"

// Checks a switch whose state is one word: -1 with A loaded, 1 with B loaded, 0 with neither.
// Request 0 asks for A and request 7 for B. Asking for what is already loaded calls nothing;
// otherwise the old data is unloaded before the new loader runs. The fakes log their calls, so
// each case compares their order as well as the final state.
GAME_DECL(80160844);
GAME_DECL(801608E4);

namespace {

using namespace game_test;

constexpr uint32_t kState = 0x8017662C;
constexpr uint32_t kLoadA = 0x800166CC, kUnloadA = 0x800168F0, kLoadB = 0x80016DC4, kUnloadB = 0x80016FCC;

class PrematchSoundSwitch : public GameCodeTest {
protected:
    // Both loaders return this; 0 makes the load fail.
    int32_t loader_result = 1;
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(kLoadA, [this](uint8_t*, zarnet_context* c) { c->r2 = loader_result; });
        fake(kLoadB, [this](uint8_t*, zarnet_context* c) { c->r2 = loader_result; });
        fake(kUnloadA);
        fake(kUnloadB);
    }
    std::vector<uint32_t> routines_called() const {
        std::vector<uint32_t> out;
        for (const auto& c : calls) out.push_back(c.vram);
        return out;
    }
};

TEST_F(PrematchSoundSwitch, Switch) {
    struct Case {
        const char* name;
        int32_t state;
        uint32_t a0;
        int32_t loader;
        std::vector<uint32_t> routines;
        int32_t after;
    };
    // A failed load does not bring the old data back: from state 1, request 0 runs kUnloadB and
    // kLoadA, and a loader result of 0 leaves the state at 0.
    const Case cases[] = {
        {"A from none", 0, 0, 1, {kLoadA}, -1},
        {"A again", -1, 0, 1, {}, -1},
        {"A from B", 1, 0, 1, {kUnloadB, kLoadA}, -1},
        {"A from B, loader fails", 1, 0, 0, {kUnloadB, kLoadA}, 0},
        {"B from none", 0, 7, 1, {kLoadB}, 1},
        {"B again", 1, 7, 1, {}, 1},
        {"B from A", -1, 7, 1, {kUnloadA, kLoadB}, 1},
        {"B from A, loader fails", -1, 7, 0, {kUnloadA, kLoadB}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        w32(kState, uint32_t(c.state));
        loader_result = c.loader;
        EXPECT_EQ(call(func_80160844, {c.a0}), c.after);
        EXPECT_EQ(int32_t(w32(kState)), c.after);
        EXPECT_EQ(routines_called(), c.routines);
        // The log was cleared for this case, so index 0 is its own load. B's loader receives the
        // request value, A's the constant 2.
        if (c.routines.size() && c.routines.back() == kLoadB) EXPECT_EQ(calls_to(kLoadB)[0].a0, 7u);
        if (c.routines.size() && c.routines.back() == kLoadA) EXPECT_EQ(calls_to(kLoadA)[0].a0, 2u);
        EXPECT_EQ(reg(29), kStackTop);
    }
}

TEST_F(PrematchSoundSwitch, UnloadWhateverIsLoaded) {
    struct Case {
        int32_t state;
        std::vector<uint32_t> routines;
    };
    for (const auto& c : {Case{-1, {kUnloadA}}, Case{1, {kUnloadB}}, Case{0, {}}}) {
        SCOPED_TRACE(c.state);
        calls.clear();
        w32(kState, uint32_t(c.state));
        call(func_801608E4, {});
        EXPECT_EQ(w32(kState), 0u);
        EXPECT_EQ(routines_called(), c.routines);
    }
}

} // namespace
