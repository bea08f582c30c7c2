// Effect slots: reset, the allocator, attaching, handing over, launching,
// the fall with its landing, flattening and settling, thrown objects in
// flight, the per-frame hand-over to the effect table, the replay snapshot,
// the shape query and the timed resident call.
#include "wrestler_kit.hpp"

// Follows effect slots through their life in emulated memory: a wrestler takes one, hands it over
// or launches it, or a throw spawns one, and the per-frame step moves it until it is freed. Slot n
// and entry n of the effect table belong together: a separate per-frame pass gives the slots to
// the table and frees a throw whose entry is marked finished. The main fixture resets the slots,
// scripts the random results in call order and records the calls into the effect table. A second
// fixture repeats the chain from attaching to freeing with the real random pool, where only the
// outcome and the number of draws are known.
GAME_DECL(80150580);
GAME_DECL(80151554);
GAME_DECL(801505D8);
GAME_DECL(80150D3C);
GAME_DECL(801509CC);
GAME_DECL(80151148);
GAME_DECL(80150738);
GAME_DECL(80150B6C);
GAME_DECL(80150C28);
GAME_DECL(80150D7C);
GAME_DECL(80151308);

namespace {

using namespace wrestler_test;

// Slot layout as the tests use it: kind, shown kind and owner at +0, +4 and +8 (-1 for none),
// flags at +0x10, position at +0x14, angles at +0x20 to +0x2C. From +0x30 come the travel speed,
// the spin or the change of that speed, the vertical speed and its change per frame.
uint32_t slot_at(int s) { return M::kEffectSlots + 64 * uint32_t(s); }
uint32_t table_entry(int s) { return M::kEffectTable + 92 * uint32_t(s); }

class EffectSlots : public WrestlerTest {
protected:
    // Results are used up from the front, so their order must match the order in which the routine
    // under test asks for them.
    std::vector<int32_t> draws_left;
    std::vector<uint32_t> chances_left; // results of the per-mille tests
    void SetUp() override {
        WrestlerTest::SetUp();
        // A slot is free when its kind is -1, not 0, so the slots have to be reset before a test
        // can count on finding them free.
        call(func_80150580, {});
        fake(0x8014088C, [this](uint8_t*, zarnet_context* c) {
            EXPECT_FALSE(draws_left.empty()) << "a draw that the test did not script";
            c->r2 = S32(draws_left.empty() ? 0 : draws_left.front());
            if (!draws_left.empty()) draws_left.erase(draws_left.begin());
        });
        // The per-mille test must be asked with 800. An exhausted script answers 0, a failed
        // chance, without an error, unlike the draws above.
        fake(0x801408D8, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), 800u);
            c->r2 = chances_left.empty() ? 0 : chances_left.front();
            if (!chances_left.empty()) chances_left.erase(chances_left.begin());
        });
        record_calls({0x80021D94, 0x80014658});
        // Doubles of the launch, the spawn and the snapshot.
        f64(0x801586C0, 0.5);
        // The routines read these constants from memory, so the expected numbers in the tests
        // below follow from the values set here.
        f64(0x801586C8, 6.0), f64(0x801586D0, 2.0);
        f64(0x801586D8, 20.0), f64(0x801586E0, 5.0), f64(0x801586E8, -5.0), f64(0x801586F0, 2.0);
        f64(0x801586F8, 4.0), f64(0x80158700, 0.125), f64(0x80158708, 0.25);
        f64(0x80158718, 0.5), f64(0x80158720, 0.1), f64(0x80158728, 0.01), f64(0x80158730, 0.2);
    }
    int32_t kind(int s) const { return int32_t(w32(slot_at(s))); }
    int32_t shown(int s) const { return int32_t(w32(slot_at(s) + 4)); }
    int32_t owner(int s) const { return int32_t(w32(slot_at(s) + 8)); }
    uint16_t flags(int s) const { return w16(slot_at(s) + 0x10); }
    // Sets the kind alone, which is enough for the allocator to treat the slot as taken. Shown
    // kind and owner stay at -1 after a reset.
    void take(int s, int32_t k) { w32(slot_at(s), uint32_t(k)); }
};

TEST_F(EffectSlots, ResetKeepsTheMotionWords) {
    // The pattern marks every word, so untouched ones stand out. The flags are cleared as a
    // halfword, leaving +0x12 alone, and the four motion words from +0x30 keep their old values
    // until a launch or a throw sets those it needs.
    for (uint32_t o = 0; o < 64; o += 4) w32(slot_at(2) + o, 0x11111111);
    call(func_80150580, {});
    EXPECT_EQ(kind(2), -1);
    EXPECT_EQ(shown(2), -1);
    EXPECT_EQ(owner(2), -1);
    EXPECT_EQ(w32(slot_at(2) + 0x0C), 0u);
    EXPECT_EQ(flags(2), 0);
    EXPECT_EQ(w16(slot_at(2) + 0x12), 0x1111);
    for (uint32_t o = 0x14; o <= 0x2C; o += 4) EXPECT_EQ(w32(slot_at(2) + o), 0u) << o;
    for (uint32_t o = 0x30; o <= 0x3C; o += 4) EXPECT_EQ(w32(slot_at(2) + o), 0x11111111u) << o;
}

TEST_F(EffectSlots, AllocatorKeepsOneSlotPerWrestlerInUse) {
    struct Case {
        int in_use;
        std::vector<int> taken;
        int32_t result;
    };
    // The limit is the number of taken slots, not their position: with two wrestlers in use and
    // slots 0 and 2 taken, slot 1 is free but the answer is -1. Below the limit the lowest free
    // slot is returned, as with 1 and 3 taken, which gives 0.
    for (const Case& c : {Case{2, {}, 0}, Case{2, {0}, 1}, Case{2, {0, 1}, -1}, Case{2, {0, 2}, -1}, Case{4, {0, 1, 2}, 3},
                          Case{4, {1, 3}, 0}, Case{4, {0, 1, 2, 3}, -1}, Case{0, {}, -1}, Case{1, {}, 0}}) {
        call(func_80150580, {});
        // Both arms of the conditional must have the same type, so the wrestler returned by enter
        // is cast to void.
        for (int k = 0; k < 4; ++k) k < c.in_use ? (void)enter(k) : leave(k);
        for (int s : c.taken) take(s, 3);
        EXPECT_EQ(int32_t(call(func_80151554, {})), c.result) << c.in_use << " in use, " << c.taken.size() << " taken";
    }
}

TEST_F(EffectSlots, AttachingChoosesTheKind) {
    w8(0x801547DF + 2, 6);    // carried kind 2 -> 6
    w8(0x801547F0 + 3, 3);    // thrown kind 3 -> 3
    for (uint32_t i = 0; i < 7; ++i) w8(0x801547E8 + i, uint8_t(10 + i));
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t carry, throw_kind;
        std::vector<uint32_t> chances;
        std::vector<int32_t> draws;
        uint32_t result;
        int32_t kind, shown;
        uint8_t object;
    };
    // Flag 4 asks for the carried kind and fails if there is none, even when a thrown kind exists.
    // Flag 2 makes the kind shown. A random kind is the draw modulo 7 looked up in the list of 10
    // to 16: 9 gives index 2 and kind 12, 13 gives index 6 and kind 16.
    for (const Case& c : {Case{"carried", 4, 2, 0, {}, {}, 1, 6, -1, 0x01},
                          Case{"carried, shown", 6, 2, 0, {}, {}, 1, 6, 6, 0x01},
                          Case{"no carried kind", 4, 0, 3, {}, {}, 0, -1, -1, 0x00},
                          Case{"thrown kind by chance", 2, 0, 3, {1}, {}, 1, 3, 3, 0x03},
                          Case{"chance fails", 0, 0, 3, {0}, {9}, 1, 12, -1, 0x01},
                          Case{"random, never shown with flags 1", 1, 0, 0, {}, {13}, 1, 16, -1, 0x01}}) {
        SCOPED_TRACE(c.name);
        call(func_80150580, {});
        Wrestler r = enter(2);
        enter(0);
        w8(M::kParamRows + 120 + 8, c.carry), w8(M::kParamRows + 120 + 9, c.throw_kind);
        chances_left = c.chances, draws_left = c.draws;
        EXPECT_EQ(call(func_801505D8, {r.addr(), c.flags}), c.result);
        // Leftover results would mean that the routine asked for fewer random values than the case
        // expects.
        EXPECT_TRUE(draws_left.empty() && chances_left.empty());
        EXPECT_EQ(r.u8(W::kObject), c.object);
        if (c.result == 0) {
            EXPECT_EQ(kind(0), -1);
            continue;
        }
        EXPECT_EQ(r.s32(W::kEffectSlot), 0);
        EXPECT_EQ(kind(0), c.kind);
        EXPECT_EQ(shown(0), c.shown);
        EXPECT_EQ(owner(0), 2);
    }
    // No slot left: nothing attached.
    call(func_80150580, {});
    Wrestler r = enter(2);
    // One wrestler in use allows one slot, and slot 0 is already taken. The object byte must then
    // stay 0, or the wrestler would seem to hold something without a slot.
    for (int k : {0, 1, 3}) leave(k);
    take(0, 1);
    w8(M::kParamRows + 120 + 8, 2);
    EXPECT_EQ(call(func_801505D8, {r.addr(), 4}), 0u);
    EXPECT_EQ(r.u8(W::kObject), 0);
}

TEST_F(EffectSlots, HandOverMovesTheSlotAndItsBits) {
    Wrestler t = enter(1), g = enter(3);
    // Only the low bits of the object byte travel with the slot: 0xF3 leaves 0xF0 behind, and the
    // taker's 0x40 becomes 0x43. The taker is the first argument, the giver the second.
    g.set32(W::kEffectSlot, 2).set8(W::kObject, 0xF3);
    t.set8(W::kObject, 0x40);
    call(func_80150D3C, {t.addr(), g.addr()});
    EXPECT_EQ(owner(2), 1);
    EXPECT_EQ(t.s32(W::kEffectSlot), 2);
    EXPECT_EQ(t.u8(W::kObject), 0x43);
    EXPECT_EQ(g.u8(W::kObject), 0xF0);
    // A giver that holds no slot: the records change, no slot record does.
    const std::vector<uint8_t> before = snapshot(0x8016BE80, 0x8016BF10 + 256 - 0x8016BE80);
    g.set32(W::kEffectSlot, uint32_t(-1)).set8(W::kObject, 0x01);
    call(func_80150D3C, {t.addr(), g.addr()});
    EXPECT_EQ(t.s32(W::kEffectSlot), -1);
    EXPECT_EQ(g.u8(W::kObject), 0x00);
    EXPECT_EQ(snapshot(0x8016BE80, 0x8016BF10 + 256 - 0x8016BE80), before);
}

TEST_F(EffectSlots, LaunchSetsTheFall) {
    struct Case {
        uint16_t stance;
        int32_t spin_draw;
        uint16_t flags;
        float spin;
    };
    // lift = 6 + 3 - 2 = 7; t = spin draw mod 40 - 20; spin = 2 (t + 5 or t - 5).
    for (const Case c : {Case{0x0000, 25, 0x0001, 20.0f}, Case{0x0008, 5, 0x0009, -40.0f}, Case{0x0040, 60, 0x0009, 10.0f}}) {
        // Stance bit 0x0008 or 0x0040 adds flag 8 to the launched flag 1. For the spin, draw 25
        // gives t = 5 and 2 (5 + 5) = 20, and draw 5 gives t = -15 and 2 (-15 - 5) = -40. Draw 60
        // gives t = 0, which counts as positive: 2 (0 + 5) = 10.
        call(func_80150580, {});
        Wrestler r = enter(1);
        r.set16(W::kFlagsA, c.stance).set32(W::kEffectSlot, 3).set8(W::kObject, 0x03);
        w32(slot_at(3), 2), w32(slot_at(3) + 4, 0x00050002), w32(slot_at(3) + 8, 1), w32(slot_at(3) + 0x0C, 9);
        // The first draw sets the lift and the second the spin.
        draws_left = {10, c.spin_draw};
        trace.clear();
        call(func_801509CC, {r.addr()});
        EXPECT_EQ(r.u8(W::kObject), 0);
        EXPECT_EQ(owner(3), -1);
        EXPECT_EQ(flags(3), c.flags);
        EXPECT_EQ(f32(slot_at(3) + 0x3C), -1.75f);
        EXPECT_EQ(f32(slot_at(3) + 0x38), 7.0f);
        EXPECT_EQ(f32(slot_at(3) + 0x34), c.spin) << c.spin_draw;
        EXPECT_EQ(w32(slot_at(3) + 0x0C), 0u);
        // The arguments are the slot number, owner -1, the shown kind and the address of the
        // position. The shown word 0x00050002 arrives as 2.
        const std::vector<Call> effect = {{0x80021D94, {3, 0xFFFFFFFF, 2, slot_at(3) + 0x14}}};
        EXPECT_EQ(trace, effect) << "restarted in the effect table with its shown kind's low half";
    }
    Wrestler idle = enter(2);
    // Slot number 0 is a valid slot, so the empty object byte has to be what stops the launch.
    idle.set32(W::kEffectSlot, 0);
    trace.clear();
    call(func_801509CC, {idle.addr()});
    EXPECT_TRUE(trace.empty()) << "a wrestler without a slot launches nothing";
}

// A launched slot falls, lands, turns its tilts flat, settles and frees itself.
TEST_F(EffectSlots, LifecycleTimeline) {
    const uint32_t s = slot_at(1);
    take(1, 2);
    w16(s + 0x10, 1);
    f32(s + 0x18, 6.0f), f32(s + 0x38, 0.0f), f32(s + 0x3C, -1.75f);
    f32(s + 0x34, 30.0f);
    w32(s + 0x20, 0x3FF), w32(s + 0x28, 0x400);
    std::vector<float> heights;
    int landed_at = -1, flat_at = -1, freed_at = -1;
    std::vector<float> spins;
    // The bound of 60 frames ends the loop if the slot fails to free itself; freed_at then stays
    // -1 and the checks below fail.
    for (int frame = 0; frame < 60 && freed_at < 0; ++frame) {
        call(func_80150738, {});
        heights.push_back(f32(s + 0x18));
        if (landed_at < 0 && (flags(1) & 0x10)) landed_at = frame;
        if (flat_at < 0 && w32(s + 0x20) == 0 && w32(s + 0x28) == 0x800) flat_at = frame;
        // Collecting starts on the frame after both tilts are flat, because the spin slows only
        // from there on.
        if (flat_at >= 0 && freed_at < 0 && frame > flat_at) spins.push_back(f32(s + 0x34));
        if (kind(1) == -1) freed_at = frame;
    }
    // 6.0, then 4.25, then below the floor: landed on the third frame.
    EXPECT_EQ(heights[0], 6.0f);
    EXPECT_EQ(heights[1], 4.25f);
    EXPECT_EQ(landed_at, 2);
    EXPECT_EQ(heights[2], 4.0f);
    EXPECT_EQ(f32(s + 0x38), -1.0f);
    // 0x3FF turns to 0 and 0x400 to 0x800 by 113 a frame: ten frames.
    EXPECT_EQ(flat_at, landed_at + 9);
    // Then 22 frames on the floor, the last one freeing the slot.
    EXPECT_EQ(freed_at, flat_at + 22);
    ASSERT_GE(spins.size(), 16u);
    float spin = 30.0f;
    // Dividing by the frames left takes off an equal share each time: 30, 28, 26 and so on,
    // reaching 0 at the fifteenth. The expression repeats the order of the float operations
    // because the comparison is exact.
    for (int c = 0; c < 15; ++c) {
        spin = spin - spin / float(15 - c);
        EXPECT_EQ(spins[size_t(c)], spin) << c;
    }
    EXPECT_EQ(spins[15], spins[14]) << "no more slowing after fifteen frames";
    EXPECT_EQ(flags(1), 0);
    EXPECT_EQ(owner(1), -1);
}

TEST_F(EffectSlots, HighFloorWithStanceBits) {
    const uint32_t s = slot_at(0);
    take(0, 1);
    // Flag 8, as set by a launch with the stance bits, raises the floor from 4 to 94. The step 95
    // - 2 = 93 falls below it, so the height is set to 94 and the landed flag 0x10 joins 9 to make
    // 0x19.
    w16(s + 0x10, 9);
    f32(s + 0x18, 95.0f), f32(s + 0x38, -2.0f), f32(s + 0x3C, 0.0f);
    call(func_80150738, {});
    EXPECT_EQ(f32(s + 0x18), 94.0f);
    EXPECT_EQ(flags(0), 0x19);
}

TEST_F(EffectSlots, ThrownObjectSpawnsAndFlies) {
    Wrestler a = enter(0, 0.0f, 0.0f), b = enter(1, 0.0f, 100.0f);
    a.pose_at(0.0f, 0.0f, 10.0f);
    b.pose_at(0.0f, 100.0f, 30.0f);
    struct Skip {
        uint8_t thrown, at;
        int16_t frame;
        uint32_t skip;
    };
    // Each case misses one condition for a throw: a throw kind other than 0, the current frame
    // equal to the throw frame, and a skip argument of 0.
    for (const Skip c : {Skip{0, 5, 5, 0}, Skip{1, 5, 4, 0}, Skip{1, 5, 5, 1}}) {
        a.set8(W::kThrowKind, c.thrown).set8(W::kThrowFrame, c.at).set16(W::kFrame, uint16_t(c.frame));
        EXPECT_EQ(call(func_80151148, {a.addr(), b.addr(), c.skip}), 0u);
        EXPECT_EQ(kind(0), -1);
    }
    // Slot 0 is taken so that the throw must use slot 1. The finished mark of entry 1 is set
    // beforehand because a spawn has to clear it, or the next hand-over would free the new throw
    // at once.
    w8(table_entry(1), 1);
    take(0, 4);
    a.set8(W::kThrowKind, 2).set8(W::kThrowFrame, 5).set16(W::kFrame, 5);
    EXPECT_EQ(call(func_80151148, {a.addr(), b.addr(), 0}), 1u);
    EXPECT_EQ(a.s32(W::kEffectSlot), 1);
    EXPECT_EQ(kind(1), 7);
    EXPECT_EQ(shown(1), 7);
    EXPECT_EQ(flags(1), 4);
    EXPECT_EQ(owner(1), -1);
    EXPECT_EQ(w8(table_entry(1)), 0);
    const uint32_t s = slot_at(1);
    EXPECT_NEAR(f32(s + 0x14), 0.0f, 1e-3);
    EXPECT_NEAR(f32(s + 0x1C), 20.0f, 1e-3) << "20 ahead of A's point along its facing";
    EXPECT_EQ(f32(s + 0x18), 20.0f) << "0.5 of the two heights";
    EXPECT_EQ(f32(s + 0x30), 10.0f);
    EXPECT_EQ(f32(s + 0x34), -1.0f);
    EXPECT_EQ(f32(s + 0x38), 4.0f);
    EXPECT_EQ(f32(s + 0x3C), 0.0f);
    EXPECT_NEAR(int32_t(w32(s + 0x2C)), 0, 1);
    // In flight: it travels along its direction, slowing, with its lift.
    call(func_80150738, {});
    EXPECT_NEAR(f32(s + 0x1C), 30.0f, 1e-3);
    EXPECT_EQ(f32(s + 0x30), 9.0f);
    EXPECT_EQ(f32(s + 0x18), 24.0f);
    EXPECT_EQ(f32(s + 0x38), 4.0f);
    // Ten steps in all would bring the speed from 10 to 0, so the last one meets the lower limit
    // and the object keeps moving.
    for (int i = 0; i < 9; ++i) call(func_80150738, {});
    EXPECT_EQ(f32(s + 0x30), 1.0f) << "a speed not above the floor becomes 1.0";
    // The effect table reports it finished: the hand-over frees it.
    trace.clear();
    w8(table_entry(1), 1);
    // The finished throw is freed before its slot is passed on, so its own call already carries -1
    // for owner and shown kind. All four slots are passed in order, taken or not.
    call(func_80150B6C, {});
    EXPECT_EQ(kind(1), -1);
    ASSERT_EQ(trace.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(trace[i].args[0], i);
    EXPECT_EQ(trace[1].args[1], 0xFFFFFFFFu);
    EXPECT_EQ(trace[1].args[2], 0xFFFFFFFFu);
    EXPECT_EQ(trace[0].args[2], 0xFFFFFFFFu) << "kind 4 without a shown kind";
    EXPECT_EQ(trace[0].args[3], slot_at(0) + 0x14);
}

TEST_F(EffectSlots, HandOverToTheEffectTableKeepsUnfinishedThrows) {
    // An entry not yet marked finished leaves the kind in place. The owner word 0x00010003 is
    // passed as 3, so the high half must not reach the effect table.
    take(2, 8), w32(slot_at(2) + 4, 8), w32(slot_at(2) + 8, 0x00010003);
    w8(table_entry(2), 0);
    call(func_80150B6C, {});
    EXPECT_EQ(kind(2), 8);
    ASSERT_EQ(traced(0x80021D94).size(), 4u);
    EXPECT_EQ(traced(0x80021D94)[2].args, (std::vector<uint32_t>{2, 3, 8, slot_at(2) + 0x14})) << "low halves";
}

TEST_F(EffectSlots, SnapshotBytes) {
    const uint32_t s = slot_at(1);
    // Values are chosen to lose bits: a slot packs into 12 bytes, with owner and shown kind cut to
    // a byte each, owner first. Positions are stored in quarter units, so 9000 x 4 = 36000 wraps
    // to -29536. Angles are divided by 8: 2048 becomes 256, which leaves 0, and 1023 becomes 127.
    w32(s + 8, 0x102), w32(s + 4, 0xFFFFFF07);
    f32(s + 0x14, 10.6f), f32(s + 0x18, -3.3f), f32(s + 0x1C, 9000.0f);
    w32(s + 0x20, 2048), w32(s + 0x24, uint32_t(-1024)), w32(s + 0x28, 1023), w32(s + 0x2C, 0x7FF8);
    const uint32_t out = 0x80200000;
    call(func_80150C28, {out});
    EXPECT_EQ(w8(out + 12), 0x02);
    EXPECT_EQ(w8(out + 13), 0x07);
    EXPECT_EQ(int16_t(w16(out + 14)), 42) << "10.6 x 4, truncated";
    EXPECT_EQ(int16_t(w16(out + 16)), -13);
    EXPECT_EQ(int16_t(w16(out + 18)), -29536) << "36000 in 16 bits";
    EXPECT_EQ(w8(out + 20), 0x00) << "256 as a byte";
    EXPECT_EQ(int8_t(w8(out + 21)), -128);
    EXPECT_EQ(w8(out + 22), 127);
    EXPECT_EQ(w8(out + 23), 0xFF);
    EXPECT_EQ(w8(out), 0xFF) << "slot 0 free: owner -1";
}

TEST_F(EffectSlots, ShapeSpreadAroundTheBodyPoint) {
    Wrestler r = enter(0, 0.0f, 0.0f);
    r.body(1.0f, 2.0f, 3.0f);
    const uint32_t out = 0x80200000;
    // No slot, or a slot whose entry has no shape points: the body point, 0.0.
    for (const int32_t s : {-1, 4, 2}) {
        r.set32(W::kEffectSlot, uint32_t(s));
        w8(table_entry(2) + 1, 0);
        w32(out, 0x7F7F7F7F);
        EXPECT_EQ(call_float(func_80150D7C, {r.addr(), out}), 0.0f) << s;
        EXPECT_EQ(f32(out), 1.0f);
        EXPECT_EQ(f32(out + 4), 3.0f);
        EXPECT_EQ(f32(out + 8), 2.0f);
    }
    // Three points (x stored negated): nearest (10, 0, 0), farthest (-30, 0, 40).
    const uint32_t e = table_entry(1);
    w8(e + 1, 3);
    const float points[3][3] = {{-10.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 40.0f}, {-20.0f, 8.0f, 0.0f}};
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t c = 0; c < 3; ++c) f32(e + 0x2C + 12 * k + 4 * c, points[k][c]);
    }
    // The offset from nearest to farthest point is (-40, 0, 40). A quarter of it, added to the
    // nearest point, gives (0, 0, 10), and the returned spread is a quarter of its length, about
    // 14.14.
    r.body(0.0f, 0.0f).set32(W::kEffectSlot, 1);
    const float spread = call_float(func_80150D7C, {r.addr(), out});
    EXPECT_NEAR(spread, 0.25f * std::sqrt(40.0f * 40.0f + 40.0f * 40.0f), 1e-3);
    EXPECT_NEAR(f32(out), 10.0f + 0.25f * -40.0f, 1e-4);
    EXPECT_NEAR(f32(out + 8), 0.25f * 40.0f, 1e-4);
}

TEST_F(EffectSlots, TimedResidentCall) {
    Wrestler a = enter(0), b = enter(2);
    // The call falls on one frame only, 7 after the throw frame: 10 + 7 = 17. The slot word
    // 0x00020003 is passed as its low half, 3.
    a.set8(W::kThrowKind, 1).set8(W::kThrowFrame, 10).set32(W::kEffectSlot, 0x00020003);
    for (const int16_t frame : {16, 17, 18}) {
        trace.clear();
        a.set16(W::kFrame, uint16_t(frame));
        call(func_80151308, {a.addr(), b.addr()});
        EXPECT_EQ(traced(0x80014658).size(), frame == 17 ? 1u : 0u) << frame;
        if (frame == 17) EXPECT_EQ(traced(0x80014658)[0].args[1], 3u);
    }
    a.set8(W::kThrowKind, 0).set16(W::kFrame, 17);
    trace.clear();
    call(func_80151308, {a.addr(), b.addr()});
    EXPECT_TRUE(trace.empty());
}

} // namespace

namespace {

using namespace wrestler_test;

// The whole life of a slot on the real pool: attached to a wrestler,
// launched, falling to rest and freed, then free for the next wrestler.
class SlotLifecycle : public WrestlerTest {};

TEST_F(SlotLifecycle, AttachLaunchFallSettleAndFreeOnASeededPool) {
    // This fixture does not share the setup of EffectSlots, so the launch constants and the list
    // of random kinds have to be written again.
    f64(0x801586C8, 6.0), f64(0x801586D0, 2.0), f64(0x801586D8, 20.0);
    f64(0x801586E0, 5.0), f64(0x801586E8, -5.0), f64(0x801586F0, 2.0);
    for (uint32_t i = 0; i < 7; ++i) w8(0x801547E8 + i, uint8_t(i));
    fake(0x80021D94);
    seed_pool(0x1234567, 3);
    count_draws();
    call(func_80150580, {});
    Wrestler r = enter(0, 0.0f, 0.0f);
    enter(1);
    // Flag 1 asks for a random kind, which costs the one draw counted below beside the two of the
    // launch.
    ASSERT_EQ(call(func_801505D8, {r.addr(), 1}), 1u);
    const int32_t s = r.s32(W::kEffectSlot);
    ASSERT_GE(s, 0);
    const uint32_t slot = M::kEffectSlots + 64 * uint32_t(s);
    // Gives the object a height well above the floor of 4.0, so that it has a fall to go through
    // before it lands.
    f32(slot + 0x18, 40.0f);
    call(func_801509CC, {r.addr()});
    EXPECT_EQ(draws(), 3) << "one draw for the kind, two for the launch";
    EXPECT_EQ(w16(slot + 0x10), 1);
    bool landed = false;
    int frames = 0;
    // The kind is tested before each step, so the loop ends on the frame that frees the slot.
    // Landing has to be noted along the way because freeing clears the flags.
    while (int32_t(w32(slot)) != -1 && frames < 200) {
        call(func_80150738, {});
        landed = landed || (w16(slot + 0x10) & 0x10) != 0;
        ++frames;
    }
    EXPECT_TRUE(landed);
    EXPECT_LT(frames, 200) << "the slot comes to rest and frees itself";
    EXPECT_EQ(w16(slot + 0x10), 0);
    EXPECT_EQ(int32_t(call(func_80151554, {})), 0) << "free for the next wrestler";
}

} // namespace
