// Motions: the start protocol and its block fix-ups, the end of a motion
// (turn, posture, height, deferred list, follow-up motion), the frame limit,
// the effect flag word with the order of what it calls, and the motions of a
// kind by class, meter, distance and direction.
#include "wrestler_kit.hpp"

// Drives the motion routines directly and checks the wrestler record, the per-slot tables and the
// calls they make. Two small motions, 6900 with open bytes and 6901 with mostly fixed ones, serve
// the start and follow-up tests. The effect word tests record the routines called, so that their
// order can be compared with a list for each flag combination. The tests for motions of a kind
// write thresholds and lookup tables with easily recognised values, then vary one condition at a
// time. Each fixture's SetUp runs its parent's first, since the entered wrestlers and tables are
// built on that state.
GAME_DECL(80140BC0);
GAME_DECL(80140BB4);
GAME_DECL(80140CF8);
GAME_DECL(80141E0C);
GAME_DECL(8014133C);
GAME_DECL(80141490);
GAME_DECL(80141514);
GAME_DECL(8014158C);
GAME_DECL(801416A0);
GAME_DECL(801409B0);
GAME_DECL(8014173C);
GAME_DECL(80141A5C);
GAME_DECL(800F8F34);

namespace {

using namespace wrestler_test;

constexpr uint32_t kMirror = 0x8015DD00, kModes = 0x8015DD38;

class Motions : public WrestlerTest {
protected:
    void SetUp() override {
        WrestlerTest::SetUp();
        Motion m;
        m.frames = 20, m.repeat = 1, m.height = 2, m.posture = 30, m.turn = 100;
        // These are the values a start replaces: 0xFF or 0, depending on the byte.
        m.bytes = {{0x08, 0xFF}, {0x09, 0x00}, {0x10, 0x00}, {0x13, 0xFF}, {0x14, 0x00}, {0x1A, 0x00}};
        define_motion(6900, m);
        Motion other;
        other.frames = 8, other.posture = 3;
        // Only byte 0x09 is open here; the other five must come through a start unchanged.
        other.bytes = {{0x08, 5}, {0x09, 0xFF}, {0x10, 2}, {0x13, 4}, {0x14, 7}, {0x1A, 9}};
        define_motion(6901, other);
    }
    uint32_t block_byte(const Wrestler& w, uint32_t o) const { return w.u8(W::kMotionBlock + o); }
};

TEST_F(Motions, StartRestartTable) {
    enum Prep { none, forget, restart };
    struct Case {
        const char* name;
        int16_t running;
        int16_t start;
        Prep prep;
        bool loads;
        int16_t left, frame;
    };
    // The left and frame columns show which path ran. 5 and 7 are the values planted below and
    // survive only if the start is skipped; 20 is the frame count of 6900. The last row gets 8
    // because a number below 6800 loads nothing, so the count is taken from the block of 6901 that
    // is still there.
    for (const Case c : {Case{"another motion", 6901, 6900, none, true, 20, 0},
                         Case{"the running motion", 6900, 6900, none, false, 5, 7},
                         Case{"after forgetting it", 6900, 6900, forget, true, 20, 0},
                         Case{"restarted", 6900, 6900, restart, true, 20, 0},
                         Case{"below 6800 keeps the block", 6901, 100, none, false, 8, 0}}) {
        SCOPED_TRACE(c.name);
        Wrestler w = enter(1);
        call(func_80140BC0, {w.addr(), uint32_t(c.running), 4});
        // Values no fresh start would give, so a skipped start can be told from a repeated one.
        w.set16(W::kFramesLeft, 5).set16(W::kFrame, 7);
        w32(kModes + 4, 4);
        // The first start loaded a block too; the count must cover the second start alone.
        motion_loads = 0;
        if (c.prep == forget) call(func_80140BB4, {w.addr()});
        // The extra bit 16 must be ignored: the motion number is the low 16 bits of the argument.
        // The last argument, 6, is the mode that should reach slot 1's word if the motion starts.
        call(c.prep == restart ? func_80140CF8 : func_80140BC0, {w.addr(), uint32_t(c.start) | 0x10000u, 6});
        EXPECT_EQ(motion_loads, c.loads ? 1 : 0);
        EXPECT_EQ(w.s16(W::kMotion), c.start);
        EXPECT_EQ(int16_t(w16(kMirror + 2)), c.start) << "the mirror always ends on the new motion";
        EXPECT_EQ(w.s16(W::kFramesLeft), c.left);
        EXPECT_EQ(w.s16(W::kFrame), c.frame);
        // A skipped start leaves the mode word alone as well, so asking for the running motion
        // with a new mode keeps the old mode 4.
        const bool restarted = c.left != 5;
        EXPECT_EQ(w32(kModes + 4), restarted ? 6u : 4u);
    }
}

TEST_F(Motions, StartCompletesTheOpenBytesOfTheBlock) {
    Wrestler w = enter(0);
    call(func_80140BC0, {w.addr(), 6900, 1});
    EXPECT_EQ(block_byte(w, 0x08), 20u) << "+0x2D0: 0xFF becomes the frame count";
    EXPECT_EQ(block_byte(w, 0x09), 1u) << "+0x2D1: 0 becomes 1";
    EXPECT_EQ(block_byte(w, 0x10), 1u);
    EXPECT_EQ(block_byte(w, 0x13), 20u);
    EXPECT_EQ(block_byte(w, 0x14), 1u);
    // The meaning of 0 depends on the byte: here it becomes the frame count, while in 0x09, 0x10
    // and 0x14 it becomes 1.
    EXPECT_EQ(block_byte(w, 0x1A), 20u) << "+0x2E2: 0 becomes the frame count";
    call(func_80140BC0, {w.addr(), 6901, 1});
    EXPECT_EQ(block_byte(w, 0x08), 5u) << "other values stay";
    // This one does change: 6901 has 0xFF here, which becomes its frame count of 8. Byte 0x09
    // therefore has two open values, 0 for 1 and 0xFF for the count.
    EXPECT_EQ(block_byte(w, 0x09), 8u);
    EXPECT_EQ(block_byte(w, 0x10), 2u);
    EXPECT_EQ(block_byte(w, 0x13), 4u);
    EXPECT_EQ(block_byte(w, 0x14), 7u);
    EXPECT_EQ(block_byte(w, 0x1A), 9u);
}

TEST_F(Motions, MoveMotionNumberUsesTheMotionBase) {
    Wrestler w = enter(0);
    w.set16(W::kSelectedSource, 12);
    // Source index 12 reads the halfword at 2 x 12 = 24. It is signed, so the result is 7979; read
    // as unsigned it would be 65536 too high.
    w16(M::kMotionBase + 24, uint16_t(-300));
    EXPECT_EQ(int32_t(call(func_80141E0C, {w.addr(), 1})), 1 + 8278 - 300);
}

TEST_F(Motions, EndOfMotionAppliesTurnPostureAndHeight) {
    struct Case {
        uint8_t posture, height;
        uint16_t a_before, c_before;
        uint16_t a_after, c_after;
        float y;
    };
    // In the first row 0x0079 loses bits 3, 4 and 6, gains bit 10 and keeps bits 0 and 5, giving
    // 0x0421. In the last row height class 5 leaves y at 33 and bits 3 to 6 as they were, and only
    // bit 10 goes. Posture 17 in the row before keeps bit 10, which posture 46 loses.
    for (const Case c : {Case{44, 2, 0x0079, 0x0001, 0x0421, 0x0000, 0.0f},
                         Case{45, 1, 0x0000, 0x0000, 0x0408, 0x0001, 90.0f},
                         Case{46, 3, 0x0400, 0x0001, 0x0010, 0x0000, 90.0f},
                         Case{17, 7, 0x0400, 0x0001, 0x0440, 0x0001, 90.0f},
                         Case{18, 5, 0x0478, 0x0001, 0x0078, 0x0000, 33.0f}}) {
        Wrestler w = enter(0);
        // The y of 33 is neither 0 nor 90, so a height that is not written can be seen. The turn
        // takes the facing past 2047, and 2100 has to wrap to -1996.
        w.place(0.0f, 0.0f, 33.0f).facing(2000).set32(W::kMotionTurn, 100);
        w.set8(W::kEndByte, c.posture).set8(W::kHeightClass, c.height);
        w.set16(W::kFlagsA, c.a_before).set16(W::kFlagsC, c.c_before);
        call(func_8014133C, {w.addr()});
        SCOPED_TRACE(int(c.posture));
        EXPECT_EQ(w.u8(W::kPosture), c.posture);
        EXPECT_EQ(w.facing(), 2100 - 4096) << "wrapped to signed 12 bits";
        EXPECT_EQ(w.u16(W::kFlagsA), c.a_after);
        EXPECT_EQ(w.u16(W::kFlagsC), c.c_after);
        EXPECT_EQ(w.y(), c.y);
        // Postures 20 to 47 answer 1, both ends included; of the rows here, 17 and 18 answer 0.
        EXPECT_EQ(call(func_80141490, {w.addr()}), c.posture >= 20 && c.posture <= 47 ? 1u : 0u);
    }
}

TEST_F(Motions, DeferredListLeavesTheEndToTheHandler) {
    // The list of deferred motions ends at the first 0. The next line sets posture 30's follow-up
    // in a table of halfwords indexed by posture.
    w16(0x80154300, 7000), w16(0x80154302, 7001), w16(0x80154304, 0);
    w16(0x801542D8 + 2 * 30, 6901);
    const uint32_t out = 0x80200000;
    Wrestler w = enter(0);
    w.facing(100).set32(W::kMotionTurn, -300).set8(W::kEndByte, 30).set16(W::kMotion, 7001);
    w32(out, 0x12345678);
    // The return value says whether the motion is listed, and the facing stored at the address
    // depends on it: 100 - 300 = -200 for a listed motion, the present facing of 100 for another.
    // The wrestler itself is not turned by this call.
    EXPECT_EQ(call(func_80141514, {w.addr(), out}), 1u);
    EXPECT_EQ(int32_t(w32(out)), -200);
    EXPECT_EQ(call(func_80141514, {w.addr(), 0}), 1u) << "no result address";
    EXPECT_EQ(w.facing(), 100);
    call(func_8014158C, {w.addr()});
    // Bit 0 is the sign left for the handler that the end is still to be done; the turn has not
    // been applied.
    EXPECT_EQ(w.u16(W::kFlagsB) & 1, 1);
    EXPECT_EQ(w.facing(), 100) << "a listed motion is not ended";

    w.set16(W::kMotion, 6950).set16(W::kFlagsB, 0);
    EXPECT_EQ(call(func_80141514, {w.addr(), out}), 0u);
    EXPECT_EQ(int32_t(w32(out)), 100);
    call(func_8014158C, {w.addr()});
    EXPECT_EQ(w.u16(W::kFlagsB) & 1, 0);
    // Here the end has run at once, so the turn of -300 is already in the facing.
    EXPECT_EQ(w.facing(), -200);
    EXPECT_EQ(w.s16(W::kMotion), 6901) << "posture 30's follow-up motion";
    // The follow-up was started with mode 1, written to slot 0's word.
    EXPECT_EQ(w32(kModes), 1u);

    w.set8(W::kEndByte, 10).set16(W::kMotion, 6950);
    call(func_8014158C, {w.addr()});
    EXPECT_EQ(w.s16(W::kMotion), 6950) << "no follow-up below posture 18";
}

TEST_F(Motions, FrameLimitByRange) {
    const uint32_t bytes1 = 0x80200000, bytes2 = 0x80200100;
    // A row is 8 bytes: first motion, last motion and the address of one signed byte per motion.
    // Motion 7002 reads byte 7002 - 7000 = 2, which is 12.
    w16(0x80157A20, 7000), w16(0x80157A22, 7002), w32(0x80157A24, bytes1);
    w16(0x80157A28, 7100), w16(0x80157A2A, 7100), w32(0x80157A2C, bytes2);
    w8(bytes1 + 2, 12), w8(bytes2, uint8_t(-1));
    struct Case {
        int16_t motion, frame;
        uint32_t expected;
    };
    // The limit itself still counts: frame 12 passes and 13 does not. The byte 0xFF is -1, so
    // frame 0 is already over it. 7003 and 6999 lie just outside the first range and give 0 for
    // any row.
    for (const Case c : {Case{7002, 12, 1}, Case{7002, 13, 0}, Case{7100, -1, 1}, Case{7100, 0, 0}, Case{7003, 0, 0},
                         Case{6999, 0, 0}}) {
        Wrestler w = enter(0);
        w.set16(W::kMotion, uint16_t(c.motion)).set16(W::kFrame, uint16_t(c.frame));
        EXPECT_EQ(call(func_801416A0, {w.addr()}), c.expected) << c.motion << " frame " << c.frame;
    }
}

// The effect flag word: what runs for each flag, in order.
class EffectWord : public Motions {
protected:
    // Both are placeholders on a null pointer until SetUp assigns the entered wrestlers.
    Wrestler r = Wrestler(nullptr, 0), o = Wrestler(nullptr, 1);
    uint32_t block = 0;
    uint32_t resolution = 0;
    uint32_t resolution_v0_on_entry = 0xFFFF;

    void SetUp() override {
        Motions::SetUp();
        r = enter(0);
        o = enter(1, 50.0f, 0.0f);
        r.set32(W::kEntry, 0x80210000);
        o.set32(W::kEntry, 0x80210020);
        // Flag word 0x45 looks up this byte with its low digit, 5, and the 77 appears as an
        // argument in the common entry case.
        w8(0x80154340 + 5, 77);
        block = build_block(0);
        record_calls({0x800FA2D8, 0x801256C4, 0x800FBC98, 0x800FA338, 0x8014133C, 0x800F9074, 0x800FB3D4, 0x80135B60});
        record_call(0x800FA8B8, [this](uint8_t*, zarnet_context* c) {
            // r2 is the MIPS result register v0. It is read before the recorder overwrites it,
            // because the caller leaves a value there that the matrix test checks.
            resolution_v0_on_entry = U32(c->r2);
            c->r2 = resolution;
        });
        // Wrapped rather than replaced: the call is recorded and the real setter still runs, which
        // the test reading state 51 needs.
        wrap(0x800F8F34, func_800F8F34);
    }
};

// The trace with each call cut to the arguments the expected call names.
std::vector<Call> meaningful(std::vector<Call> seen, const std::vector<Call>& expected) {
    // Recorded calls may hold more arguments than a case names, and those must not cause a
    // mismatch. The number of calls is left as it is, so an extra or absent call still fails the
    // comparison.
    for (size_t i = 0; i < seen.size() && i < expected.size(); ++i) seen[i].args.resize(expected[i].args.size());
    return seen;
}

TEST_F(EffectWord, FlagMatrixWithCallOrder) {
    const uint32_t R = M::record_of(0), O = M::record_of(1);
    // The usual tail of a case, in this order: end the motion, unlink, then set state 51.
    const Call end{0x8014133C, {R}}, unlink{0x800F9074, {R}}, standing{0x800F8F34, {R, 51}};
    auto effect = [](uint32_t a, uint32_t b, uint32_t c) { return Call{0x801256C4, {a, b, c}}; };
    struct Case {
        const char* name;
        uint32_t f;
        uint32_t r_entry_flags, o_entry_flags;
        uint16_t r_5c;
        uint32_t resolution;
        std::vector<Call> calls;
    };
    // Reading the words: 0x45 is bit 6 with index 5. 0x2000 runs the effect from the wrestler's
    // own entry, and adding 0x4000 swaps the two records. 0x80 tallies the low digit, for the
    // opponent if 0x100 is set. 0x400 asks the resolution routine first, and a result of 1 drops
    // the end, the unlink and the state. 0x200 replaces state 51 by the posture state; 0x800 adds
    // the fall check, with 0x1000 making the opponent its subject.
    const std::vector<Case> cases = {
        {"plain", 0, 0, 0, 0, 0, {end, unlink, standing}},
        {"common entry", 0x45, 0, 0, 0, 0, {{0x800FA2D8, {R, 77}}, effect(R, O, R), end, unlink, standing}},
        {"own effect", 0x2000, 0x04000000, 0, 0, 0, {effect(R, R, O), {0x800FBC98, {O, 2}}, end, unlink, standing}},
        {"effect on self", 0x6000, 0, 0x04000000, 0, 0, {effect(O, O, R), {0x800FBC98, {R, 2}}, end, unlink, standing}},
        {"counter barred", 0x2000, 0x04000000, 0, 0x0040, 0, {effect(R, R, O), end, unlink, standing}},
        {"chained", 0x480, 0, 0, 0, 1, {{0x800FA8B8, {block}}}},
        {"not chained, tally", 0x582, 0, 0, 0, 0,
         {{0x800FA8B8, {block}}, {0x800FA338, {O, 2}}, end, unlink, standing}},
        {"own tally", 0x83, 0, 0, 0, 0, {{0x800FA338, {R, 3}}, end, unlink, standing}},
        {"posture state", 0x200, 0, 0, 0, 0, {end, unlink, {0x800FB3D4, {R}}}},
        {"fall check", 0xA00, 0, 0, 0, 0, {end, unlink, {0x800FB3D4, {R}}, {0x80135B60, {R, O, R, 2}}}},
        {"fall check of the opponent", 0x1A00, 0, 0, 0, 0,
         {end, unlink, {0x800FB3D4, {R}}, {0x80135B60, {O, O, R, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        w32(0x80210000 + 0x1C, c.r_entry_flags);
        w32(0x80210020 + 0x1C, c.o_entry_flags);
        // One frame left already counts as finished, so the flags are handled.
        r.set16(W::kFlagsA, c.r_5c).set16(W::kFramesLeft, 1);
        resolution = c.resolution;
        // Reset for each case: 0xFFFF cannot equal a masked bit 7, so a resolution call that did
        // not happen is noticed.
        resolution_v0_on_entry = 0xFFFF;
        call(func_801409B0, {block, c.f});
        EXPECT_EQ(v0(), 1u);
        EXPECT_EQ(meaningful(trace, c.calls), c.calls);
        // Both words with 0x400 here, 0x480 and 0x582, also have bit 7, so the value expected is
        // 0x80.
        if (c.f & 0x400) EXPECT_EQ(resolution_v0_on_entry, c.f & 0x80) << "v0 carries the flag word's bit 7";
    }
}

TEST_F(EffectWord, RunningMotionDoesNothing) {
    // Two frames left is the smallest count that still holds everything back, even with all 16
    // flags set.
    for (int16_t left : {2, 100}) {
        trace.clear();
        r.set16(W::kFramesLeft, uint16_t(left)).state(30, 2);
        call(func_801409B0, {block, 0xFFFF});
        EXPECT_EQ(v0(), 0u);
        EXPECT_TRUE(trace.empty());
        EXPECT_EQ(r.state(), 30);
    }
    // The count is signed: -3 means finished, where an unsigned reading would give 65533 frames to
    // go.
    for (int16_t left : {0, -3}) {
        trace.clear();
        r.set16(W::kFramesLeft, uint16_t(left));
        call(func_801409B0, {block, 0});
        EXPECT_EQ(v0(), 1u) << left;
    }
}

TEST_F(EffectWord, StandingStateKeepsBit9OfTheStateFlags) {
    // 0x0201 must end as 0x0200 and 0x0001 as 0, so bit 0 is lost in both cases.
    for (uint16_t flags : {uint16_t(0x0201), uint16_t(0x0001)}) {
        r.set16(W::kFramesLeft, 0).set16(W::kStateFlags, flags);
        call(func_801409B0, {block, 0});
        EXPECT_EQ(r.state(), 51);
        EXPECT_EQ(r.u16(W::kStateFlags), flags & 0x0200) << "the setter zeroes +0x58; bit 9 is set again";
    }
}

// Motions of a kind, with the thresholds of the overlay's data.
class Kinds : public Motions {
protected:
    Wrestler r = Wrestler(nullptr, 0);
    uint32_t block = 0;

    void SetUp() override {
        Motions::SetUp();
        // Fills the whole row of thresholds first; the distance and x limits written after it
        // replace some of them. Those left at 20.0 are the meter limits, so a meter of 10 is low
        // and 30 is not.
        for (uint32_t a = 0x80157A50; a <= 0x80157A90; a += 8) f64(a, 20.0);
        f64(0x80157A70, 100.0), f64(0x80157A78, 200.0); // kind 0: near, far
        f64(0x80157A88, 100.0), f64(0x80157A90, 200.0); // kind 1: near, far
        f64(0x80157A60, 50.0);                          // far-side x
        // Three tables of seven entries, one per class. The hundreds tell the table and the last
        // digit the class: 5103 is class 3 in the second table.
        for (uint32_t c = 0; c < 7; ++c) {
            w16(0x8015438C + 2 * c, uint16_t(5000 + c));
            w16(0x8015439C + 2 * c, uint16_t(5100 + c));
            w16(0x801543AC + 2 * c, uint16_t(5200 + c));
        }
        r = enter(0);
        enter(1, 0.0f, 150.0f);
        r.set8(W::kKindIndex, 2);
        meter(30.0f);
        options(0x48); // class 3
        block = build_block(0);
    }
    void meter(float v) { r.setf(W::kFactors + 8, v); }
    void options(uint32_t h) { w32(M::kParamRows + M::Param::kOptions, h); }
    // Results are signed motion numbers, with 0 for a kind that does not exist.
    int32_t kind(int32_t k, int32_t heading = 0) { return int32_t(call(func_8014173C, {block, uint32_t(k), uint32_t(heading)})); }
};

TEST_F(Kinds, ClassIsTheHighestOfBits3To9) {
    struct Case {
        uint32_t h;
        uint32_t c;
    };
    // The class is the number of the highest set bit minus 3. 0x48 has bits 3 and 6, so class 3;
    // 0x410 has bits 4 and 10, and since bit 10 is outside the range the class is 1. No bit in the
    // range gives 0, the same as bit 3 alone.
    for (const Case c : {Case{0, 0}, Case{0x7, 0}, Case{0x8, 0}, Case{0x48, 3}, Case{0x200, 6}, Case{0x3F8, 6},
                         Case{0x400, 0}, Case{0x410, 1}}) {
        options(c.h);
        EXPECT_EQ(call(func_80141A5C, {r.addr()}), c.c) << std::hex << c.h;
    }
}

TEST_F(Kinds, KindsTwoToSixByFlagsAndClass) {
    struct Case {
        const char* name;
        int32_t kind;
        uint16_t a, c;
        uint8_t object;
        uint32_t h;
        float meter;
        int32_t expected;
    };
    // The rows also fix which condition wins. A low meter beats the class table for kinds 2 and 3.
    // Bit 4 of the first flag word beats a carried object, as the "4: high" row with object 3
    // shows, and bit 2 of the other flag word then selects the number one lower. Object 3 and
    // object 1 lead to different motions. The table entries follow from the options: 0x10 is class
    // 1, giving 5201, and 0x80 is class 4, giving 5004.
    for (const Case c : {
             Case{"2: low meter", 2, 0, 0, 0, 0x48, 10.0f, 6932}, Case{"2: by class", 2, 0, 0, 0, 0x48, 30.0f, 5103},
             Case{"3: low meter", 3, 0, 0, 0, 0x48, 10.0f, 6942}, Case{"3: by class", 3, 0, 0, 0, 0x10, 30.0f, 5201},
             Case{"4: high, facing bit", 4, 0x10, 0x4, 0, 0, 30.0f, 6867}, Case{"4: high", 4, 0x10, 0, 3, 0, 30.0f, 6868},
             Case{"4: carrying small", 4, 0, 0, 3, 0, 30.0f, 7815}, Case{"4: carrying", 4, 0, 0, 1, 0, 30.0f, 7812},
             Case{"4: bit 9", 4, 0, 0, 0, 0x200, 30.0f, 6866}, Case{"4", 4, 0, 0, 0, 0, 30.0f, 6865},
             Case{"5: high", 5, 0x10, 0, 0, 0, 30.0f, 6900}, Case{"5: carrying small", 5, 0, 0, 3, 0, 30.0f, 7816},
             Case{"5: by class", 5, 0, 0, 0, 0x80, 30.0f, 5004}, Case{"6: high", 6, 0x10, 0, 0, 0, 30.0f, 6905},
             Case{"6: high, facing bit", 6, 0x10, 0x4, 0, 0, 30.0f, 6904}, Case{"6: carrying", 6, 0, 0, 1, 0, 30.0f, 7814},
             Case{"6: bit 9", 6, 0, 0, 0, 0x200, 30.0f, 6903}, Case{"6: bit 10", 6, 0, 0, 0, 0x400, 30.0f, 6901},
             Case{"6", 6, 0, 0, 0, 0, 30.0f, 6902}, Case{"8 names no kind", 8, 0, 0, 0, 0, 30.0f, 0},
             Case{"-1 names no kind", -1, 0, 0, 0, 0, 30.0f, 0}}) {
        r.set16(W::kFlagsA, c.a).set16(W::kFlagsC, c.c).set8(W::kObject, c.object);
        options(c.h);
        meter(c.meter);
        EXPECT_EQ(kind(c.kind), c.expected) << c.name;
    }
    // Kind 5's special motion needs bit 9 of the options and bit 5 of +0x5A.
    r.set16(W::kFlagsA, 0).set8(W::kObject, 0).set16(W::kFlags5A, 0x0020);
    options(0x200);
    EXPECT_EQ(kind(5), 6895);
}

TEST_F(Kinds, KindSixMovesToTheFarSideInSetupFour) {
    struct Case {
        uint8_t setup;
        int16_t sector;
        float x;
        int32_t expected;
        uint16_t flags;
    };
    // The change needs setup 4, sector 0 and x strictly between -50 and 50. It then replaces bit 4
    // by bit 6 in the flags, and with bit 4 gone kind 6 gives its plain motion 6902 instead of the
    // high one, 6905. At exactly 50.0 nothing changes.
    for (const Case c : {Case{4, 0, 49.0f, 6902, 0x0040}, Case{4, 0, -49.0f, 6902, 0x0040}, Case{4, 0, 50.0f, 6905, 0x0010},
                         Case{4, 1, 0.0f, 6905, 0x0010}, Case{3, 0, 0.0f, 6905, 0x0010}}) {
        w8(M::kSetupByte, c.setup);
        r.set16(W::kFlagsA, 0x0010).set16(W::kSector, uint16_t(c.sector)).setf(W::kPosX, c.x).set8(W::kObject, 0);
        options(0);
        EXPECT_EQ(kind(6), c.expected) << int(c.setup) << " " << c.sector << " " << c.x;
        EXPECT_EQ(r.u16(W::kFlagsA), c.flags);
    }
}

TEST_F(Kinds, KindZeroBaseAndDirection) {
    // Base by object, meter and distance (the opponent 150 away: between the
    // near and the far limit).
    struct Base {
        const char* name;
        uint8_t object;
        float meter, distance;
        int16_t motion;
        int32_t expected;
    };
    // Limits are 100 and 200. Between them the running motion decides: 6837 belongs to the far
    // group that starts at 6835, so the far base is kept, while motion 0 gives the near base of
    // 6827. Carrying and a low meter are settled before distance matters.
    for (const Base c : {Base{"carrying small", 3, 30.0f, 150.0f, 0, 7786}, Base{"carrying", 1, 30.0f, 150.0f, 0, 7781},
                         Base{"low meter", 0, 10.0f, 150.0f, 0, 6846 + 8}, Base{"near", 0, 30.0f, 50.0f, 0, 6815 + 12},
                         Base{"far", 0, 30.0f, 250.0f, 0, 6835}, Base{"between", 0, 30.0f, 150.0f, 0, 6815 + 12},
                         Base{"between, running 6837", 0, 30.0f, 150.0f, 6837, 6835}}) {
        enter(1, 0.0f, c.distance);
        r.set8(W::kObject, c.object).set16(W::kMotion, uint16_t(c.motion));
        meter(c.meter);
        EXPECT_EQ(kind(0, 0), c.expected) << c.name;
    }
    // Direction: the heading seen from the facing (facing 0 here).
    enter(1, 0.0f, 150.0f);
    // The last row left 6837 running, which would keep the far base and spoil the numbers below.
    r.set16(W::kMotion, 0);
    struct Direction {
        int32_t heading, offset;
    };
    // A full turn is 4096, so the borders at 341 and 1707 are about 30 and 150 degrees. Offset 0
    // is ahead, 1 the positive side, 2 behind and 3 the negative side; 2048 is directly behind.
    for (const Direction d : {Direction{0, 0}, Direction{340, 0}, Direction{-340, 0}, Direction{341, 1},
                              Direction{1706, 1}, Direction{-341, 3}, Direction{-1706, 3}, Direction{1707, 2},
                              Direction{-1707, 2}, Direction{2048, 2}}) {
        EXPECT_EQ(kind(0, d.heading), 6827 + d.offset) << d.heading;
    }
}

TEST_F(Kinds, KindsOneAndSeven) {
    struct Case {
        const char* name;
        int32_t kind;
        uint8_t object;
        float meter, distance;
        int16_t motion;
        int32_t expected;
    };
    // Kind 7 gives 6803 even while carrying with a low meter. Kind 1 follows the same order as
    // kind 0: object, meter, distance, and between the limits the far motion 6807 stays if it is
    // already running.
    for (const Case c : {Case{"7", 7, 1, 10.0f, 150.0f, 0, 6803}, Case{"carrying small", 1, 3, 30.0f, 150.0f, 0, 7785},
                         Case{"carrying", 1, 1, 30.0f, 150.0f, 0, 7780}, Case{"low meter", 1, 0, 10.0f, 150.0f, 0, 6811},
                         Case{"near", 1, 0, 30.0f, 50.0f, 0, 6803}, Case{"far", 1, 0, 30.0f, 250.0f, 0, 6807},
                         Case{"between", 1, 0, 30.0f, 150.0f, 0, 6803},
                         Case{"between, running 6807", 1, 0, 30.0f, 150.0f, 6807, 6807}}) {
        enter(1, 0.0f, c.distance);
        r.set8(W::kObject, c.object).set16(W::kMotion, uint16_t(c.motion));
        meter(c.meter);
        EXPECT_EQ(kind(c.kind), c.expected) << c.name;
    }
}

} // namespace
