// The slot map under the UI's contexts and resources: key layout, reuse of
// freed slots, versions and retirement of worn-out slots.

#include "slot_map/slot_map.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using zarnetui::slot_map::SlotMap;
namespace sm = zarnetui::slot_map;

TEST(SlotMap, KeysCarrySlotPageAndVersion) {
    SlotMap<int> map;
    std::vector<uint32_t> keys;
    for (int i = 0; i < 4097; ++i) keys.push_back(map.emplace(i));
    EXPECT_EQ(keys[0], sm::make_key(0, 1));  // never 0: version 1 in slot 0
    EXPECT_EQ(keys[4095] & 0xFFF, 4095u);
    EXPECT_EQ((keys[4096] >> 12) & 0xFF, 1u);  // the second page
    EXPECT_EQ(keys[4096] & 0xFFF, 0u);
    for (uint32_t key : keys) EXPECT_EQ(key >> 30, 0u);
    EXPECT_EQ(*map.get(keys[4096]), 4096);
    EXPECT_EQ(map.size(), 4097u);
}

TEST(SlotMap, KeysThatDoNotResolve) {
    SlotMap<int> map;
    const uint32_t key = map.emplace(7);
    struct Case {
        const char* what;
        uint32_t key;
    };
    const Case cases[] = {
        {"all ones", 0xFFFFFFFFu},
        {"bit 31 set", key | 0x80000000u},
        {"slot never handed out", sm::make_key(1, 1)},
        {"page never made", sm::make_key(5 << 12, 1)},
        {"other version", sm::make_key(0, 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(map.get(c.key), nullptr) << c.what;
    // Bit 30 belongs to the owner: the map ignores it.
    EXPECT_NE(map.get(key | (1u << 30)), nullptr);
}

TEST(SlotMap, FreedSlotsWaitUntilMoreThan64AreQueued) {
    SlotMap<int> map;
    std::vector<uint32_t> keys;
    for (int i = 0; i < 65; ++i) keys.push_back(map.emplace(i));
    for (int i = 0; i < 64; ++i) map.erase(keys[i]);
    // 64 waiting: a new slot is appended.
    EXPECT_EQ(sm::key_index(map.emplace(100)), 65u);
    map.erase(keys[64]);
    // 65 waiting: the oldest freed slot comes back, with a new version.
    const uint32_t reused = map.emplace(101);
    EXPECT_EQ(sm::key_index(reused), 0u);
    EXPECT_EQ(sm::key_version(reused), 2u);
    EXPECT_EQ(map.get(keys[0]), nullptr);
    EXPECT_EQ(*map.get(reused), 101);
    // 64 waiting again: appended.
    EXPECT_EQ(sm::key_index(map.emplace(102)), 66u);
}

TEST(SlotMap, AStaleKeyNeverResolvesAgainAfterTheVersionsRunOut) {
    SlotMap<int> map;
    // Keep more than 64 slots waiting so every emplace reuses one.
    std::vector<uint32_t> waiting;
    for (int i = 0; i < 66; ++i) waiting.push_back(map.emplace(i));
    const uint32_t first = waiting[0];
    for (uint32_t key : waiting) map.erase(key);

    std::set<uint32_t> keys_of_slot0{first};
    int uses_of_slot0 = 1;
    uint32_t live = 0;
    // Enough cycles for slot 0 to be handed out 1,024 times and more.
    for (int cycle = 0; cycle < 66 * 1100; ++cycle) {
        live = map.emplace(cycle);
        if (sm::key_index(live) == 0) {
            ++uses_of_slot0;
            EXPECT_TRUE(keys_of_slot0.insert(live).second) << "slot 0 handed out an old key again";
        }
        ASSERT_EQ(map.get(first), nullptr) << "after " << uses_of_slot0 << " uses of slot 0";
        map.erase(live);
    }
    // Versions 1 to 1023: the slot is retired after its last one.
    EXPECT_EQ(uses_of_slot0, 1023);
    EXPECT_TRUE(map.empty());
}

TEST(SlotMap, AValueIsDestroyedAfterItsSlotIsFree) {
    // Its destructor may use the map (an element destroying its children).
    struct Node {
        SlotMap<Node>* map;
        uint32_t self = 0;
        uint32_t child = 0xFFFFFFFFu;
        std::vector<std::string>* log;
        std::string name;
        Node(SlotMap<Node>* m, uint32_t c, std::vector<std::string>* l, std::string n)
            : map(m), child(c), log(l), name(std::move(n)) {}
        Node(Node&& o) noexcept : map(o.map), self(o.self), child(o.child), log(o.log), name(std::move(o.name)) {
            o.log = nullptr;
        }
        ~Node() {
            if (log == nullptr) return;
            log->push_back(name + (map->get(self) ? " still stored" : " gone"));
            if (child != 0xFFFFFFFFu) map->erase(child);
        }
    };
    SlotMap<Node> map;
    std::vector<std::string> log;
    const uint32_t child = map.emplace(&map, 0xFFFFFFFFu, &log, "child");
    const uint32_t parent = map.emplace(&map, child, &log, "parent");
    map.get(parent)->self = parent;
    map.get(child)->self = child;
    map.erase(parent);
    EXPECT_EQ(log, (std::vector<std::string>{"parent gone", "child gone"}));
    EXPECT_TRUE(map.empty());
}

TEST(SlotMap, ForEachVisitsInSlotOrderAndClearReleasesEverything) {
    SlotMap<int> map;
    std::vector<uint32_t> keys;
    for (int i = 0; i < 5; ++i) keys.push_back(map.emplace(i * 10));
    map.erase(keys[1]);
    std::vector<int> seen;
    map.for_each([&](uint32_t key, int& value) {
        EXPECT_EQ(*map.get(key), value);
        seen.push_back(value);
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 20, 30, 40}));
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.get(keys[0]), nullptr);
}

}  // namespace
