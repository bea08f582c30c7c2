// The backdrop scene's construction, variant switch and release over fakes
// of the group, node and model services: node links and kinds for all six
// variants, the 180-degree turn of variant 4, set C's absence in variant 2,
// and a fake group store that fails the test on a leak, a double release or
// a release with other counts than the build used.
#include <map>
#include <tuple>
#include <vector>

#include "game_code/scene_variants.hpp"
#include "game_test_kit.hpp"

// Runs the game's own build, switch and release functions on tables in guest memory and checks the
// nodes and records they leave. The fixture fills those tables with values that differ by variant,
// and its fakes log each group, node kind, attachment and turn by guest address. A test then
// builds first, may switch, and releases last, comparing guest memory and the logs after the
// steps. The group log is the shared state: a build adds to it, a release takes away, and it has
// to be empty at the end.
GAME_DECL(8001CAD0);
GAME_DECL(8001D5A4);
GAME_DECL(8001D408);

namespace {

using namespace game_test;
using namespace game_code::scene_variants;

constexpr uint32_t kSelectors = 0x80047B30, kHasFirst = 0x80047A10;
constexpr uint32_t kSlotRecords = 0x80300000; // one 64-byte record per attached node
constexpr uint32_t kCVertices = 0x80310000;

class SceneBuildTest : public GameCodeTest {
protected:
    // The build call's arguments and the list address it returned; a release has to present the
    // same list and count again.
    struct Built {
        uint32_t list, models, textures, count;
    };
    std::map<uint32_t, Built> groups; // by record array
    uint32_t next_list = 0x80280000;
    // Collected here because the fakes run inside the game's call; the tests compare it with an
    // empty vector afterwards.
    std::vector<std::string> faults;
    std::map<uint32_t, uint32_t> kinds;        // node -> kind at initialisation
    // The address logged is that of the matrix inside the node, not of the node itself.
    std::vector<std::pair<uint32_t, float>> turns; // y rotations of node matrices
    std::map<uint32_t, uint32_t> attached;     // node -> record array
    uint32_t next_slot = kSlotRecords;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x80010190, [this](uint8_t*, zarnet_context* c) {
            const uint32_t array = U32(c->r4);
            if (groups.count(array)) faults.push_back("built twice " + hex(array));
            groups[array] = {next_list, U32(c->r5), U32(c->r6), U32(c->r7)};
            // A 32-bit guest address sits sign-extended in the 64-bit register. List addresses are
            // 0x100 apart, so each build returns a new one.
            c->r2 = zarnet_sext32(next_list);
            next_list += 0x100;
        });
        fake(0x800103F8, [this](uint8_t*, zarnet_context* c) {
            const uint32_t array = U32(c->r4);
            auto it = groups.find(array);
            if (it == groups.end()) {
                faults.push_back("released unbuilt " + hex(array));
                return;
            }
            if (it->second.list != U32(c->r5) || it->second.count != U32(c->r6)) {
                faults.push_back("released other counts " + hex(array));
            }
            // Erased even after a mismatch, so that one wrong release does not show up as a leak
            // as well.
            groups.erase(it);
        });
        fake(0x80010670, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t node = U32(c->r4);
            attached[node] = U32(c->r5);
            give_slot(r, node);
        });
        // The two initialisers take the kind in different argument registers: the third here, the
        // second in the next fake.
        fake(0x8000C124, [this](uint8_t*, zarnet_context* c) { kinds[U32(c->r4)] = U32(c->r6); });
        fake(0x80001800, [this](uint8_t*, zarnet_context* c) { kinds[U32(c->r4)] = U32(c->r5); });
        fake(0x8000C1AC, [this](uint8_t* r, zarnet_context* c) { give_slot(r, U32(c->r4)); });
        fake(0x80010CE4, [this](uint8_t*, zarnet_context* c) {
            turns.emplace_back(U32(c->r4), game_code::bits_to_float(U32(c->r5)));
        });
        // These do nothing in guest memory; the tests count the calls of two of them, 8000C4F0 and
        // 8000D36C.
        for (uint32_t a : {0x8000186Cu, 0x80002568u, 0x8000C40Cu, 0x8000C4F0u, 0x8003B080u, 0x8000D36Cu, 0x8000D364u,
                           0x800343C0u}) {
            fake(a);
        }
        // Variant tables: selector i gives i; selector 7 gives 13 (13 mod 7 = 6).
        for (uint32_t i = 0; i < 7; ++i) w16(kSelectors + 2 * i, uint16_t(i));
        w16(kSelectors + 14, 13);
        for (uint32_t v = 0; v < 6; ++v) {
            // The zero for variant 3 is what makes the build leave out the first group.
            w32(kHasFirst + 4 * v, v == 3 ? 0 : 0x80290000 + v); // also group 1's texture ids
            for (uint32_t t : {0x800479BCu, 0x800479D4u, 0x800479F8u, 0x80047A34u, 0x80047A4Cu, 0x80047944u,
                               0x8004798Cu, 0x8004795Cu, 0x800479A4u, 0x80047974u, 0x80047AD0u, 0x80047AE8u}) {
                if (t + 4 * v != kHasFirst + 4 * v) w32(t + 4 * v, 0x80290100 + v);
            }
            // Counts change with the variant so that a release with another variant's count is
            // noticed: 3 for variant 1, 6 for variant 4.
            for (uint32_t t : {0x800479ECu, 0x80047A28u, 0x80047A64u}) w16(t + 2 * v, uint16_t(2 + v));
            // These tables have one more level: the variant picks a pointer, and k indexes the
            // four values behind it. For variant 4 and k = 2 the count is 1 + 4 + 2 = 7, at
            // 0x802A0432.
            const uint32_t block = 0x802A0000 + 0x100 * v;
            for (uint32_t k = 0; k < 4; ++k) {
                w32(block + 4 * k, 0x802B0000 + k);        // models
                w32(block + 0x10 + 4 * k, 0x802B0100 + k); // textures 1
                w32(block + 0x20 + 4 * k, 0x802B0200 + k); // textures 2
                w8(block + 0x30 + k, uint8_t(1 + v + k));  // counts
            }
            w32(0x80047A88 + 4 * v, block);
            w32(0x80047AA0 + 4 * v, block + 0x10);
            w32(0x80047AB8 + 4 * v, block + 0x20);
            w32(0x80047A70 + 4 * v, block + 0x30);
        }
        // Set C entries: a list block and three vertices each.
        for (uint32_t k = 0; k < 12; ++k) {
            const uint32_t entry = kEntriesC + kEntrySize * k;
            const uint32_t vertices = kCVertices + 0x100 * k;
            w32(entry + 0x18, kCVertices + 0x10000 + 0x40 * k);
            w32(entry + 0x14, vertices);
            w8(entry + 2, 3);
            // The halfword at +2 is the same in all three vertices of an entry and becomes its
            // height; the one at +4 differs per vertex, so its move to +2 can be followed.
            for (uint32_t i = 0; i < 3; ++i) {
                w16(vertices + 16 * i + 2, uint16_t(100 + k));
                w16(vertices + 16 * i + 4, uint16_t(7 * i));
            }
        }
    }
    // next_list and next_slot run on, so a list address left from an earlier round cannot match a
    // new group.
    void reset() {
        groups.clear();
        faults.clear();
        kinds.clear();
        turns.clear();
        attached.clear();
        calls.clear();
    }
    void give_slot(uint8_t* r, uint32_t node) {
        // A node keeps its first record: both the attach and the initialiser come here, and a
        // second record would lose values already written to the first.
        if (zarnet_mem::read_u32(r, guest(node + kNodeSlot)) != 0) return;
        zarnet_mem::write_u32(r, guest(node + kNodeSlot), next_slot);
        next_slot += 64;
    }
    static std::string hex(uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%08X", v);
        return t;
    }
    uint32_t next(uint32_t node) const { return w32(node + 0x08); }
    // True if any logged turn fits, whatever its order; the exact float comparison works because
    // the angles arrive as unchanged bits.
    bool turned(uint32_t node, float angle) const {
        for (const auto& [m, a] : turns) {
            if (m == node + kNodeMatrix && a == angle) return true;
        }
        return false;
    }
};

TEST_F(SceneBuildTest, EveryVariantBuildsItsLinksAndReleasesWhatItBuilt) {
    for (uint32_t selector = 0; selector < 8; ++selector) {
        reset();
        // Selectors 6 and 7 read 6 and 13 from the table; 13 mod 7 is 6 too, and the build is
        // expected to fall back to variant 0 for both.
        const uint32_t v = selector < 6 ? selector : 0;
        // The bit above the low half must not matter: 0x10003 has to build variant 3.
        call(func_8001CAD0, {0, 0x10000 | selector});
        EXPECT_EQ(w16(kVariant), v) << selector;
        const bool first = v != 3;
        EXPECT_EQ(groups.count(0x80083548), first ? 1u : 0u) << v;
        // Without the first group node 1 is left out of the chain, and node 0 links straight to
        // node 2.
        EXPECT_EQ(next(node_a(0)), first ? node_a(1) : node_a(2)) << v;
        if (first) {
            EXPECT_EQ(next(node_a(1)), node_a(2));
            EXPECT_EQ(f32(w32(node_a(0) + kNodeSlot) + 0x24), -10.0f);
        }
        EXPECT_EQ(next(node_a(2)), node_a(3));
        EXPECT_EQ(f32(w32(node_a(2) + kNodeSlot) + 0x24), 4000.0f);
        EXPECT_EQ(kinds[node_a(0)], 6u);
        // Four runs of five nodes start at 3, 8, 13 and 18 and end at node 22, which gives the 23
        // nodes expected in kCountA. Only the first run has record arrays of its own; the other
        // three share a pair.
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t n = 3 + 5 * s;
            EXPECT_EQ(kinds[node_a(n)], 3u);
            EXPECT_EQ(kinds[node_a(n + 3)], 0u);
            EXPECT_EQ(kinds[node_a(n + 4)], 5u);
            EXPECT_EQ(next(node_a(n + 3)), node_a(n + 4));
            EXPECT_EQ(attached[node_a(n + 3)], s == 0 ? 0x80083D50u : 0x80083C10u) << s;
            EXPECT_EQ(attached[node_a(n + 4)], s == 0 ? 0x80083DF0u : 0x80083CB0u) << s;
        }
        for (uint32_t k = 1; k <= 8; ++k) {
            EXPECT_EQ(w32(node_b(k)), node_b(0)) << "set B node " << k << " hangs on node 0";
            EXPECT_EQ(next(node_b(k)), k == 8 ? 0 : node_b(k + 1));
        }
        EXPECT_EQ(attached[node_b(1)], 0x80083EA0u);
        EXPECT_EQ(attached[node_b(6)], 0x80086758u);
        EXPECT_EQ(groups.at(0x80083EA0 + 1300 * 2).count, 1 + v + 2) << "set B counts per side";
        EXPECT_EQ(w16(kCountA), 23);
        const bool four = v == 4;
        EXPECT_EQ(turned(node_a(0), 180.0f), four);
        EXPECT_EQ(turned(node_a(2), 180.0f), four);
        EXPECT_EQ(turned(node_b(0), 180.0f), four);
        EXPECT_EQ(w32(kPresenceC), v == 2 ? 0u : 1u);
        // 17 groups, or 15 in variant 3. Set C does not count here, as variant 2 without it has
        // the same number.
        EXPECT_EQ(groups.size(), (first ? 7u : 5u) + 10u);

        call(func_8001D408, {});
        EXPECT_TRUE(groups.empty()) << "variant " << v << " leaks " << groups.size() << " groups";
        EXPECT_EQ(faults, std::vector<std::string>{}) << v;
        // Set C adds one call for each of its twelve entries. The log is cleared only by reset(),
        // so calls made during the build would count too.
        EXPECT_EQ(calls_to(0x8000D36C).size(), 25u + (v == 2 ? 0u : 12u));
    }
}

// Builds once only, because the build rewrites the vertices in place and reset() does not restore
// them.
TEST_F(SceneBuildTest, SetCKeepsHeightsFoldsItsVerticesAndHides) {
    call(func_8001CAD0, {0, 1});
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t list = kCVertices + 0x10000 + 0x40 * k;
        // Three commands of eight bytes each fill the 24 bytes read.
        EXPECT_EQ(read_display_list(rdram, list, list + 24),
                  (std::vector<DlCommand>{{0xE200001C, 0x00504240}, {0xE3000A01, 0}, {0xDE000000, 0x00047B18}}));
        EXPECT_EQ(f32(kHeightsC + 4 * k), float(100 + k));
        for (uint32_t i = 0; i < 3; ++i) {
            // For entry 2, vertex 1 starts as 102 at +2 and 7 at +4; afterwards 102 is the entry's
            // height, +2 holds 7 and +4 holds 0.
            EXPECT_EQ(w16(kCVertices + 0x100 * k + 16 * i + 2), 7 * i);
            EXPECT_EQ(w16(kCVertices + 0x100 * k + 16 * i + 4), 0);
        }
        EXPECT_EQ(w8(node_c(k) + kNodeFlags), kHidden);
        const uint32_t slot = w32(node_c(k) + kNodeSlot);
        EXPECT_EQ(f32(slot + 0x24), -3000.0f);
        EXPECT_EQ(w32(slot + 0x0C) | w32(slot + 0x10) | w32(slot + 0x14), 0u);
    }
    const auto loads = calls_to(0x8000C4F0);
    ASSERT_EQ(loads.size(), 12u);
}

TEST_F(SceneBuildTest, SwitchesReleaseWithTheOldCountsAndTurnBack) {
    // An ordinary variant, the one without the first group and the turned one; each is also
    // switched to itself.
    for (uint32_t from : {1u, 3u, 4u}) {
        for (uint32_t to = 0; to < 6; ++to) {
            reset();
            call(func_8001CAD0, {0, from});
            // Drops the build's turns, or the 180 degrees from building variant 4 would satisfy
            // the check without any turn by the switch.
            turns.clear();
            call(func_8001D5A4, {to});
            EXPECT_EQ(w16(kVariant), to);
            // Also proves the order: a group built again before its release would be logged as
            // built twice. From 1 to 4, group 0x80083860 must go with count 3 before it returns
            // with 6.
            EXPECT_EQ(faults, std::vector<std::string>{}) << from << " -> " << to;
            EXPECT_EQ(groups.count(0x80083548), to == 3 ? 0u : 1u);
            EXPECT_EQ(next(to == 3 ? node_a(0) : node_a(1)), node_a(2));
            // The switch has to set the angle each time, so even 1 to 0 needs a turn to 0 degrees.
            const float angle = to == 4 ? 180.0f : 0.0f;
            EXPECT_TRUE(turned(node_a(0), angle) && turned(node_a(2), angle) && turned(node_b(0), angle))
                << from << " -> " << to;
            EXPECT_EQ(groups.at(0x80083860).count, 2 + to);
            call(func_8001D408, {});
            EXPECT_TRUE(groups.empty()) << from << " -> " << to;
            EXPECT_EQ(faults, std::vector<std::string>{});
        }
    }
}

TEST_F(SceneBuildTest, ASwitchToValueSixIndexesPastTheTables) {
    // The switch uses the table value unchanged: 13 mod 7 = 6 reads one entry
    // past each six-entry table, that is the start of the table after it.
    call(func_8001CAD0, {0, 0});
    call(func_8001D5A4, {7});
    EXPECT_EQ(w16(kVariant), 6);
    EXPECT_EQ(groups.at(0x80083860).models, w32(0x80047A4C)) << "group 2's textures table, entry 0";
    // Entry 6 of the halfword counts at 0x80047A64 is the upper half of the pointer 0x802A0030, so
    // the count is 0x802A sign-extended to 0xFFFF802A.
    EXPECT_EQ(groups.at(0x80083860).count, uint32_t(int32_t(int16_t(w16(0x80047A70))))) << "set B's count pointer";
    // Entry 6 lies at 0x80047A28, where the halfword counts 2 and 3 read together as 0x00020003.
    EXPECT_EQ(groups.count(0x80083548), 1u) << "the flag word read past its table is non-zero";
    // The release must arrive at the same odd count as the switch did, or the fake logs a fault.
    call(func_8001D408, {});
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(faults, std::vector<std::string>{});
}

} // namespace
