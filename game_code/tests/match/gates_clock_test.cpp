// Partner-mode gates with their per-step flag updates, and the match clock.
#include "match_kit.hpp"

// 80148610 and 80149590 are the two separate gates; 8014951C combines them for a record address,
// while 80149450 takes a wrestler index. 80149770 and 801497C0 belong to the clock.
GAME_DECL(80148610);
GAME_DECL(801486E0);
GAME_DECL(801487D8);
GAME_DECL(80148838);
GAME_DECL(80148884);
GAME_DECL(80149450);
GAME_DECL(8014951C);
GAME_DECL(80149590);
GAME_DECL(80149770);
GAME_DECL(801497C0);

namespace {

using namespace match_test;

// The first bit, in the option word, is needed for the gates to close at all; the second, in the
// rule word, opens them again even while the first is set.
constexpr uint32_t kPartnerOption = 0x200, kRulesOff = 0x40;
constexpr uint8_t kActive = 0x08;

class Gates : public MatchTest {
protected:
    // A placeholder with no memory behind it until arrange() points it at wrestler 0, so it must
    // not be used before SetUp().
    Wrestler rec = Wrestler(nullptr, 0);
    void SetUp() override {
        MatchTest::SetUp();
        arrange();
    }
    // Four wrestlers in use; wrestler 0 partnered with 2, partner mode on.
    void arrange() {
        // Entering all four again brings back a wrestler that an earlier case took out of use with
        // leave().
        for (int k = 0; k < 4; ++k) enter(k);
        rec = wrestler(0);
        rec.set32(W::kPartner, 2);
        w32(M::kOptionWord, kPartnerOption);
    }
    uint32_t gate(TranslatedFunc* f) { return call(f, {rec.addr()}); }
};

TEST_F(Gates, FirstAndSecondGateConditions) {
    struct Case {
        const char* what;
        uint32_t option, rule;
        uint8_t own_control, copy;
        int other;           // record changed for the scan, or -1
        uint8_t other_control, other_mode, excluded;
        uint16_t other_area;
        bool in_use;
        // Expected answers of 80148610 and 80149590. They are kept apart because the scanned
        // wrestler can open one and leave the other closed, as the 0x20 and 0x08 rows show.
        uint32_t first, second;
    };
    for (const Case c : {
             Case{"closed", kPartnerOption, 0, 0, 0, -1, 0, 0, 0, 0, true, 0, 0},
             Case{"option clear", 0, 0, 0, 0, -1, 0, 0, 0, 0, true, 1, 1},
             Case{"rules off", kPartnerOption, kRulesOff, 0, 0, -1, 0, 0, 0, 0, true, 1, 1},
             Case{"active", kPartnerOption, 0, kActive, 0, -1, 0, 0, 0, 0, true, 1, 1},
             Case{"partner copy", kPartnerOption, 0, 0, 0x01, -1, 0, 0, 0, 0, true, 1, 1},
             Case{"partner copy with bit 5", kPartnerOption, 0, 0, 0x22, -1, 0, 0, 0, 0, true, 0, 1},
             Case{"active other with 0x20", kPartnerOption, 0, 0, 0, 3, kActive, 0, 0, 0x20, true, 1, 0},
             Case{"... excluded", kPartnerOption, 0, 0, 0, 3, kActive, 0, 1, 0x20, true, 0, 0},
             Case{"... out of use", kPartnerOption, 0, 0, 0, 3, kActive, 0, 0, 0x20, false, 0, 0},
             Case{"waiting other with 0x08", kPartnerOption, 0, 0, 0, 1, 0, 0x04, 0, 0x08, true, 0, 1},
             Case{"... bit 1 too", kPartnerOption, 0, 0, 0, 1, 0, 0x06, 0, 0x08, true, 0, 0},
             Case{"... active", kPartnerOption, 0, 0, 0, 1, kActive, 0x04, 0, 0x08, true, 0, 0},
         }) {
        // Each case starts from the same four records. The rows on wrestler 1 expect the first
        // gate closed, so the active bit and area 0x20 given to wrestler 3 earlier must be gone by
        // then.
        arrange();
        w32(M::kOptionWord, c.option);
        w32(M::kRuleWord, c.rule);
        rec.set8(W::kControl, c.own_control).set8(W::kPartnerCopy, c.copy);
        if (c.other >= 0) {
            Wrestler o = wrestler(c.other);
            o.set8(W::kControl, c.other_control).set8(W::kPartnerMode, c.other_mode).set8(W::kExcluded, c.excluded);
            o.set16(W::kFlagsA, c.other_area);
            // Done after the fields are written, so the row differs from the "active other" row
            // just in being out of use, and the expected answer drops from 1 to 0.
            if (!c.in_use) leave(c.other);
        }
        EXPECT_EQ(gate(func_80148610), c.first) << c.what;
        EXPECT_EQ(gate(func_80149590), c.second) << c.what;
        // The order of the tests matters: the active bit decides first, then the low two bits of
        // the copy, and the separate gates come last. Copy 0x22 shows it: the second gate answers
        // 1, but 0x22 & 3 is 2 and bit 5 is set, so the combined answer is 0.
        const uint32_t combined = (c.own_control & kActive) != 0 ? 1
                                  : (c.copy & 3) != 0        ? ((c.copy & 0x20) == 0 ? 1u : 0u)
                                                             : (c.first | c.second);
        EXPECT_EQ(gate(func_8014951C), combined) << c.what;
    }
}

// Unlike 8014951C, this function answers 0 for an active wrestler and when the option is clear. It
// also wants a nonzero partner value and a copy with a low bit set and bit 5 clear.
TEST_F(Gates, CombinedGateForAPartneredIndex) {
    struct Case {
        uint32_t option;
        uint8_t control;
        int32_t partner;
        uint8_t copy;
        uint32_t v0;
    };
    // The fourth row is the one that passes; the others differ from it in one field each, so a
    // wrong answer points at a single condition.
    for (const Case c : {Case{0, 0, 2, 0x01, 0}, Case{kPartnerOption, kActive, 2, 0x01, 0}, Case{kPartnerOption, 0, 0, 0x01, 0},
                         Case{kPartnerOption, 0, 2, 0x01, 1}, Case{kPartnerOption, 0, 2, 0x21, 0},
                         Case{kPartnerOption, 0, 2, 0x00, 0}}) {
        w32(M::kOptionWord, c.option);
        rec.set8(W::kControl, c.control).set32(W::kPartner, uint32_t(c.partner)).set8(W::kPartnerCopy, c.copy);
        EXPECT_EQ(call(func_80149450, {0}), c.v0) << c.option << " " << int(c.control) << " " << c.partner;
    }
    // With the option clear the plain combined gate still refuses a copy
    // with bit 5.
    w32(M::kOptionWord, 0);
    rec.set8(W::kControl, 0).set8(W::kPartnerCopy, 0x21);
    EXPECT_EQ(gate(func_8014951C), 0u);
}

TEST_F(Gates, SideFlagFollowsTheWrestlersPlaceWhileTheGateIsClosed) {
    // The first two bytes are the own-side sectors of indexes 0-1, the next two those of indexes
    // 2-3. Sector 2 is therefore the other side for index 0, and sector 3 the own side for index
    // 2.
    w8(M::Data::kSideSectors, 0);
    w8(M::Data::kSideSectors + 1, 1);
    w8(M::Data::kSideSectors + 2, 2);
    w8(M::Data::kSideSectors + 3, 3);
    // The limit counts for index 2 but not for index 0: -100.5 puts index 2 on its own side, while
    // index 0 is still flagged at -200.
    f64(M::Data::kSideZLimit, -100.0);
    struct Case {
        const char* what;
        int index;
        uint8_t control, flags76;
        uint16_t area;
        int16_t sector;
        float body_z;
        uint8_t mode_after;
    };
    for (const Case c : {
             Case{"gate open: bits 0 and 2 cleared", 0, kActive, 0x0E, 0x10, 3, 0.0f, 0x02},
             Case{"+0x76 bits", 0, 0, 0x02, 0, 0, 0.0f, 0x07},
             Case{"own side", 0, 0, 0, 0x10, 1, 0.0f, 0x02},
             Case{"other side", 0, 0, 0, 0x10, 2, 0.0f, 0x07},
             Case{"own side of indexes 2-3", 2, 0, 0, 0x10, 3, 0.0f, 0x02},
             Case{"height class 0x40, beyond the limit", 2, 0, 0, 0x40, 0, -100.5f, 0x02},
             Case{"height class 0x40, within", 2, 0, 0, 0x40, 0, -99.5f, 0x07},
             Case{"height class 0x40 for index 0", 0, 0, 0, 0x40, 0, -200.0f, 0x07},
             Case{"otherwise", 0, 0, 0, 0, 0, 0.0f, 0x07},
         }) {
        Wrestler w = wrestler(c.index);
        // Flipping bit 1 pairs 0 with 2 and 2 with 0, so wrestler 2 holds partner value 0 here.
        w.set32(W::kPartner, uint32_t(c.index ^ 2));
        w.set8(W::kControl, c.control).set8(W::kFlags76, c.flags76).set16(W::kFlagsA, c.area);
        // Mode 0x06 starts with bit 0 clear and bit 2 set, which makes both outcomes visible:
        // flagging gives 0x07, clearing bits 0 and 2 gives 0x02, and bit 1 survives either way.
        w.set16(W::kSector, uint16_t(c.sector)).setf(W::kBody + 8, c.body_z).set8(W::kPartnerMode, 0x06);
        EXPECT_EQ(call(func_801486E0, {w.addr()}), c.mode_after & 1u) << c.what;
        EXPECT_EQ(w.u8(W::kPartnerMode), c.mode_after) << c.what;
    }
}

TEST_F(Gates, FramesWithTheSideFlagCountTowardTheLimit) {
    w8(M::kOptionByte, uint8_t(-1));
    w16(M::Data::kPartnerLimits - 2, 10); // the limit of option byte -1 (no bound on the index)
    rec.set8(W::kPartnerMode, 0x01);
    // Ten frames bring the count to the limit without passing it, so bit 1 is still clear; the
    // eleventh call sets it and 0x01 becomes 0x03.
    for (int f = 1; f <= 10; ++f) call(func_801487D8, {rec.addr()});
    EXPECT_EQ(rec.s32(W::kPartnerFrames), 10);
    EXPECT_EQ(rec.u8(W::kPartnerMode), 0x01);
    call(func_801487D8, {rec.addr()});
    EXPECT_EQ(rec.u8(W::kPartnerMode), 0x03);
    // With bit 0 clear the next call drops bit 1 and restarts the count, but keeps bit 2: 0x06
    // becomes 0x04.
    rec.set8(W::kPartnerMode, 0x06);
    call(func_801487D8, {rec.addr()});
    EXPECT_EQ(rec.u8(W::kPartnerMode), 0x04);
    EXPECT_EQ(rec.s32(W::kPartnerFrames), 0);
}

TEST_F(Gates, ActiveFramesAndStateClasses) {
    // One more active frame takes the 16-bit count from 0xFFFF to 0. With the rules off it then
    // stays at 0, where a counted frame would have made it 1.
    rec.set8(W::kControl, kActive).set16(W::kActiveFrames, 0xFFFF);
    call(func_80148838, {rec.addr()});
    EXPECT_EQ(rec.u16(W::kActiveFrames), 0);
    w32(M::kRuleWord, kRulesOff);
    call(func_80148838, {rec.addr()});
    EXPECT_EQ(rec.u16(W::kActiveFrames), 0);
    w32(M::kRuleWord, 0);

    struct Case {
        int16_t state, sub;
        uint16_t area;
        uint8_t flags76;
        uint8_t bits;
    };
    for (const Case c : {Case{9, 0, 0, 0, 0x08}, Case{1, 0, 0x40, 0, 0x08}, Case{1, 0, 0x20, 0, 0}, Case{3, 3, 0x10, 0, 0x08},
                         Case{3, 4, 0x10, 0, 0}, Case{10, 0, 0, 0x08, 0x10}, Case{10, 0, 0, 0x04, 0},
                         Case{27, 1, 0x10, 0, 0x08}, Case{27, 2, 0x10, 0, 0}, Case{151, 1, 0, 0, 0x08},
                         Case{151, 2, 0, 0, 0x10}, Case{50, 0, 0xFF, 0xFF, 0}}) {
        // Seeding 0x1F shows that bits 3 and 4 are worked out afresh while bits 0-2 are kept.
        // State 151 with sub-state 2 turns 0x1F into 0x07 | 0x10 = 0x17.
        rec.state(c.state, c.sub).set16(W::kFlagsA, c.area).set8(W::kFlags76, c.flags76).set8(W::kPartnerMode, 0x1F);
        call(func_80148884, {rec.addr()});
        EXPECT_EQ(rec.u8(W::kPartnerMode), 0x07 | c.bits) << c.state << "/" << c.sub;
    }
    // Without a partner, or with the rules off, nothing changes.
    rec.state(9).set8(W::kPartnerMode, 0x10).set32(W::kPartner, 0);
    call(func_80148884, {rec.addr()});
    EXPECT_EQ(rec.u8(W::kPartnerMode), 0x10);
    rec.set32(W::kPartner, 2);
    w32(M::kOptionWord, 0);
    call(func_80148884, {rec.addr()});
    EXPECT_EQ(rec.u8(W::kPartnerMode), 0x10);
}

class Clock : public MatchTest {
protected:
    // Three words in a row: minutes, seconds, and the frames counted toward the next second.
    static constexpr uint32_t kClock = 0x8016C138;
    void set(int32_t minutes, int32_t seconds) { call(func_801497C0, {kClock, uint32_t(minutes), uint32_t(seconds)}); }
    std::array<int32_t, 3> read() const { return {int32_t(w32(kClock)), int32_t(w32(kClock + 4)), int32_t(w32(kClock + 8))}; }
    uint32_t tick(int32_t limit) { return call(func_80149770, {kClock, uint32_t(limit)}); }
};

TEST_F(Clock, ThirtyFramesMakeASecond) {
    // A leftover frame count, which set() has to clear; otherwise the first second would come out
    // short.
    w32(kClock + 8, 77);
    set(2, 10);
    EXPECT_EQ(read(), (std::array<int32_t, 3>{2, 10, 0}));
    for (int f = 1; f < 30; ++f) ASSERT_EQ(tick(30), 0u) << f;
    EXPECT_EQ(read(), (std::array<int32_t, 3>{2, 10, 29}));
    EXPECT_EQ(tick(30), 1u);
    EXPECT_EQ(read(), (std::array<int32_t, 3>{2, 11, 0}));
}

TEST_F(Clock, MinutesAndOddLimits) {
    set(0, 59);
    w32(kClock + 8, 29);
    EXPECT_EQ(tick(30), 1u);
    EXPECT_EQ(read(), (std::array<int32_t, 3>{1, 0, 0}));
    // Limits of 0 and below complete a second on the first tick, as 1 does. A test for equality
    // with the limit would miss them, since the count is already 1.
    for (int32_t limit : {1, 0, -5}) {
        set(0, 0);
        EXPECT_EQ(tick(limit), 1u) << limit;
        EXPECT_EQ(read(), (std::array<int32_t, 3>{0, 1, 0}));
    }
    set(3, 75); // seconds set past 59 wrap at the next completed second
    // 75 + 1 = 76 is past 59, so the seconds go to 0 and one minute is added; the 16 seconds
    // beyond the minute are dropped.
    EXPECT_EQ(tick(1), 1u);
    EXPECT_EQ(read(), (std::array<int32_t, 3>{4, 0, 0}));
}

} // namespace
