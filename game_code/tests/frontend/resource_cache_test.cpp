// The 128-entry resource cache: lookups that reserve files and build texts,
// the keep-alive counters and sweeps, releases, the full table.
#include "game_test_kit.hpp"

GAME_DECL(800F0C40);
GAME_DECL(800F0C80);
GAME_DECL(800F0E44);
GAME_DECL(800F0E64);
GAME_DECL(800F0F0C);
GAME_DECL(800F0FC8);

namespace {

using namespace game_test;

constexpr uint32_t kCache = 0x801181E0;
constexpr uint32_t kText = 0x80400000;     // text object records handed out by the text builder fake
constexpr uint32_t kTextFree = 0x80009278; // text object release
constexpr uint32_t kFree = 0x80000A00;

struct State {
    int32_t key;
    uint32_t data;
    int32_t counter;
    uint32_t flags;
    bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
    *os << "{key " << s.key << ", data " << std::hex << s.data << std::dec << ", counter " << s.counter << ", flags "
        << s.flags << "}";
}

class ResourceCache : public GameCodeTest {
protected:
    uint32_t texts_built = 0;
    bool text_builder_fails = false;

    void SetUp() override {
        GameCodeTest::SetUp();
        // The text builder finds the record of a string it built before.
        fake(0x80008EBC, [this](uint8_t*, zarnet_context* c) {
            if (text_builder_fails) {
                c->r2 = 0;
                return;
            }
            const uint32_t key = U32(c->r4) & 0xFFFF;
            c->r2 = guest(kText + 28 * key);
            ++texts_built;
        });
        fake(kTextFree);
        fake(kFree);
        fake(0x800092DC);
        for (uint32_t i = 0; i < 128; ++i) w32(kCache + 16 * i + 8, 55); // counters survive the reset
        ASSERT_TRUE(run(func_800F0C40));
    }

    uint32_t lookup(uint32_t key, uint32_t style = 0) {
        arg(0, key), arg(1, style);
        EXPECT_TRUE(run(func_800F0C80));
        return v0();
    }
    int32_t release(uint32_t key) {
        arg(0, key);
        EXPECT_TRUE(run(func_800F0E64));
        return int32_t(v0());
    }
    void sweep() { ASSERT_TRUE(run(func_800F0FC8)); }
    State at(uint32_t i) const {
        const uint32_t e = kCache + 16 * i;
        return {int32_t(w32(e)), w32(e + 4), int32_t(w32(e + 8)), w32(e + 12)};
    }
    // The file loader's work on entry i.
    void load(uint32_t i, uint32_t block) {
        w32(kCache + 16 * i + 4, block);
        w32(kCache + 16 * i + 12, w32(kCache + 16 * i + 12) & ~1u);
    }
    void fill_table() {
        for (uint32_t f = 1; f <= 128; ++f) lookup(f);
        calls.clear();
    }
};

TEST_F(ResourceCache, ResetFreesEveryEntryAndKeepsTheCounters) {
    for (uint32_t i = 0; i < 128; i += 37) EXPECT_EQ(at(i), (State{-1, 0, 55, 0}));
    EXPECT_EQ(w32(0x80119094), 0u);
    EXPECT_TRUE(calls.empty()) << "the reset releases nothing";
}

TEST_F(ResourceCache, AFileIsReservedOnceAndAnsweredAfterItsLoad) {
    EXPECT_EQ(lookup(700), 0u);
    EXPECT_EQ(lookup(700), 0u);
    EXPECT_EQ(at(0), (State{700, 0, 2, 1})) << "one entry, its counter untouched while pending";
    EXPECT_EQ(at(1).key, -1);
    load(0, 0x80250000);
    EXPECT_EQ(lookup(700), 0x80250000u);
    EXPECT_EQ(lookup(700), 0x80250000u);
    EXPECT_EQ(at(0).counter, 4);
    // Invalid keys answer 0 and touch nothing.
    for (uint32_t key : {0xFFFFFFFFu, 0u, 13091u, 0x7FFFFFFFu}) {
        EXPECT_EQ(lookup(key), 0u) << key;
        EXPECT_EQ(at(1).key, -1) << key;
    }
    EXPECT_EQ(lookup(13090), 0u);
    EXPECT_EQ(at(1).key, 13090);
}

TEST_F(ResourceCache, TextsAnswerAtOnceThroughOneEntry) {
    EXPECT_EQ(lookup(0x80123400, 0xABCD1234), kText + 28 * 0x3400);
    EXPECT_EQ(calls_to(0x80008EBC)[0].a1, 0x1234u) << "only the style's low 16 bits";
    EXPECT_EQ(lookup(0x80123400, 0x1234), kText + 28 * 0x3400);
    EXPECT_EQ(at(0), (State{int32_t(kText + 28 * 0x3400), kText + 28 * 0x3400, 4, 2}));
    EXPECT_EQ(at(1).key, -1);
    // Numbered text n is the key 0xC0000000 + n.
    arg(0, 0x25), arg(1, 7);
    ASSERT_TRUE(run(func_800F0E44));
    EXPECT_EQ(calls_to(0x80008EBC)[2].a0, 0xC0000025u);
    EXPECT_EQ(v0(), kText + 28 * 0x25);
    text_builder_fails = true;
    EXPECT_EQ(lookup(0x80123500), 0u);
    EXPECT_EQ(at(2).key, -1);
}

TEST_F(ResourceCache, SweepsAgeEntriesAndTheThirdUnaskedOneReleases) {
    lookup(5);
    load(0, 0x80250000);
    for (int i = 0; i < 6; ++i) lookup(5); // counter 8
    lookup(0x80123400);                    // a text, counter 3
    lookup(6);                             // pending, counter 2
    std::vector<std::vector<int32_t>> counters;
    for (int s = 0; s < 4; ++s) {
        sweep();
        counters.push_back({at(0).counter, at(1).counter, at(2).counter});
        EXPECT_EQ(w32(0x8003EFB0), 0u);
        EXPECT_EQ(calls_to(0x800092DC).size(), size_t(s + 1)) << "orphaned texts freed after every sweep";
    }
    // Capped at 2 by the first sweep, then 1, 0 and released (counters are
    // not reset on release).
    EXPECT_EQ(counters[0], (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(counters[1], (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(counters[2], (std::vector<int32_t>{0, 0, -1}));
    EXPECT_EQ(at(2).key, -1) << "the pending file went at the third sweep";
    EXPECT_EQ(at(0).key, -1);
    EXPECT_EQ(at(1).key, -1);
    const auto frees = calls_to(kFree);
    ASSERT_EQ(frees.size(), 1u) << "a pending entry frees nothing";
    EXPECT_EQ(frees[0].a0, 0x80250000u);
    ASSERT_EQ(calls_to(kTextFree).size(), 1u);
    EXPECT_EQ(calls_to(kTextFree)[0].a0, kText + 28 * 0x3400);

    // An entry asked for between sweeps stays.
    lookup(9);
    load(0, 0x80260000);
    for (int s = 0; s < 5; ++s) {
        lookup(9);
        sweep();
    }
    EXPECT_EQ(at(0), (State{9, 0x80260000, 2, 0}));
}

TEST_F(ResourceCache, FullTable) {
    fill_table();
    struct {
        uint32_t key;
        uint32_t v0;
        size_t texts_released;
    } cases[] = {
        {129, 0, 0},        // a new file reserves nothing
        {0x80123400, 0, 1}, // a new text is built and released again
        {64, 0, 0},         // an entry already held is still found (pending: 0)
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(lookup(c.key), c.v0) << std::hex << c.key;
        EXPECT_EQ(calls_to(kTextFree).size(), c.texts_released) << std::hex << c.key;
        for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(at(i).key, int32_t(i + 1)) << "table unchanged";
    }
    load(63, 0x80270000);
    EXPECT_EQ(lookup(64), 0x80270000u);
    // A release makes room at that index.
    EXPECT_EQ(release(10), -1);
    EXPECT_EQ(lookup(0x80123400), kText + 28 * 0x3400);
    EXPECT_EQ(at(9).key, int32_t(kText + 28 * 0x3400));
}

TEST_F(ResourceCache, ReleasesAndFlush) {
    lookup(5);
    load(0, 0x80250000);
    lookup(6); // pending
    lookup(0x80123400);
    // Keys no entry holds change nothing; a free entry holds no key (-1).
    for (uint32_t key : {7u, 0xFFFFFFFFu, 0u}) {
        EXPECT_EQ(release(key), 0) << key;
        EXPECT_TRUE(calls_to(kFree).empty());
        EXPECT_TRUE(calls_to(kTextFree).empty());
    }
    EXPECT_EQ(release(6), -1);
    EXPECT_EQ(at(1).key, -1);
    EXPECT_TRUE(calls_to(kFree).empty()) << "the pending file held no block";

    lookup(8);
    load(1, 0x80280000);
    ASSERT_TRUE(run(func_800F0F0C));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(at(i), (State{-1, 0, at(i).counter, 0})) << i;
    const auto frees = calls_to(kFree);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].a0, 0x80250000u);
    EXPECT_EQ(frees[1].a0, 0x80280000u);
    ASSERT_EQ(calls_to(kTextFree).size(), 1u);
}

} // namespace
