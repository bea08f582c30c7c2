// Wrestler state setters: the shared state reset, re-step requests, the
// sub-state setter, unlinking and the pair setters with their links.
#include "match_kit.hpp"

// Checks the routines that change a wrestler's state and the links between holder and held. The
// tests start from a record full of nonzero counters and flags, so that both a missed reset and an
// unwanted change show up. The four plain setters share one reset and differ only in the re-step
// request and the unlinking, which lets a single table cover them. The pair setters add links in
// both directions and take the wrestler out of the slots of earlier holders. Links are record
// indices, with -1 for an empty slot.
GAME_DECL(800F8EE0);
GAME_DECL(800F8F34);
GAME_DECL(800F8F88);
GAME_DECL(800F8FF0);
GAME_DECL(800F9074);
GAME_DECL(800F9090);
GAME_DECL(800F90F0);
GAME_DECL(800F9138);
GAME_DECL(800F9260);
GAME_DECL(800F92F8);

namespace {

using namespace match_test;

class Setters : public MatchTest {
protected:
    // A record in the middle of a state: counters running, flags set, two
    // held wrestlers.
    Wrestler busy(int k, uint16_t flags_b) {
        Wrestler w = enter(k);
        w.state(12, 3).set16(W::kStateFrames, 40).set16(W::kStateFlags, 0x0003).set16(W::kProgress, 0x0120);
        w.set16(W::kFlagsA, 0x0078).set16(W::kFlagsB, flags_b).set16(W::kFlagsC, 0x0021).set16(W::kFlagsD, 0x0418);
        w.set32(W::kHeld1, 2).set32(W::kHeld2, 3);
        return w;
    }
};

TEST_F(Setters, EverySetterResetsTheStateAndItsFlags) {
    struct Case {
        TranslatedFunc* f;
        const char* name;
        bool restep, unlink;
    };
    for (const Case c : {Case{func_800F8EE0, "plain", false, false}, Case{func_800F8F34, "re-step", true, false},
                         Case{func_800F8F88, "plain, unlink", false, true},
                         Case{func_800F8FF0, "plain, unlink, re-step", true, true}}) {
        // The values start with bit 0 set and clear, and with unrelated bits present. From 0x0005
        // the plain setter gives 0x0014, the re-step one 0x0015, and their unlinking forms 0x0010
        // and 0x0011. Bit 0x0100 of the last value has to survive all four.
        for (uint16_t b : {uint16_t(0x0005), uint16_t(0x0000), uint16_t(0x0102)}) {
            Wrestler w = busy(0, b);
            // The record is already in state 12, so this also shows that setting the current state
            // again still resets its counters and sub-state.
            call(c.f, {w.addr(), 0x10000 + 12}); // only the low halfword is the state
            SCOPED_TRACE(c.name);
            EXPECT_EQ(w.state(), 12);
            EXPECT_EQ(w.sub_state(), 0);
            EXPECT_EQ(w.u16(W::kStateFrames), 0);
            EXPECT_EQ(w.u16(W::kStateFlags), 0);
            EXPECT_EQ(w.u16(W::kProgress), 0);
            // Bit 0 is added to 0x0078, while the next two words each lose one bit: 0x0020 from
            // 0x0021 and 0x0010 from 0x0418.
            EXPECT_EQ(w.u16(W::kFlagsA), 0x0079);
            EXPECT_EQ(w.u16(W::kFlagsC), 0x0001);
            EXPECT_EQ(w.u16(W::kFlagsD), 0x0408);
            uint16_t expected_b = c.restep ? uint16_t(b | 0x0011) : uint16_t((b & ~0x0001) | 0x0010);
            if (c.unlink) expected_b &= ~0x0004;
            EXPECT_EQ(w.u16(W::kFlagsB), expected_b) << std::hex << b;
            EXPECT_EQ(w.s32(W::kHeld1), c.unlink ? -1 : 2);
            EXPECT_EQ(w.s32(W::kHeld2), c.unlink ? -1 : 3);
        }
    }
}

TEST_F(Setters, SubStateSetterSetsOrAdvancesWithTheReStepRequest) {
    struct Case {
        int16_t before;
        int32_t arg;
        uint16_t after;
    };
    // An argument of -1 means advance by one, so -1 can never be stored through it directly. The
    // addition wraps at 16 bits: 0x7FFF becomes 0x8000 and 0xFFFF becomes 0.
    for (const Case c : {Case{3, 7, 7}, Case{3, -1, 4}, Case{0x7FFF, -1, 0x8000}, Case{-1, -1, 0}, Case{5, 0, 0}}) {
        Wrestler w = enter(1);
        w.set16(W::kSubState, uint16_t(c.before)).set16(W::kFlagsB, 0x0010);
        call(func_800F92F8, {w.addr(), uint32_t(c.arg)});
        EXPECT_EQ(w.u16(W::kSubState), c.after) << c.before << ", " << c.arg;
        EXPECT_EQ(w.u16(W::kFlagsB), 0x0011);
    }
}

TEST_F(Setters, UnlinkEmptiesBothSlots) {
    Wrestler w = busy(2, 0x0017);
    call(func_800F9074, {w.addr()});
    EXPECT_EQ(w.s32(W::kHeld1), -1);
    EXPECT_EQ(w.s32(W::kHeld2), -1);
    // Only the holding bit 0x0004 goes, 0x0017 to 0x0013; a pending re-step in bit 0 stays.
    EXPECT_EQ(w.u16(W::kFlagsB), 0x0013);
    EXPECT_EQ(w.state(), 12) << "nothing else changes";
}

TEST_F(Setters, PairSetLinksTheHolderAndTheHeld) {
    Wrestler a = busy(0, 0x0001), b = busy(1, 0x0005);
    // Wrestler 2 held A in its first slot only; wrestler 3 held A and still
    // holds wrestler 2.
    Wrestler c = enter(2), d = enter(3);
    // The 0 here is wrestler 0, a real link, and not an empty slot.
    c.set32(W::kHeld1, 0).set16(W::kFlagsB, 0x0004);
    d.set32(W::kHeld1, 2).set32(W::kHeld2, 0).set16(W::kFlagsB, 0x0004);
    // Both wrestlers start with 2 and 3 in their slots. Afterwards the first holds only the
    // second, and the second holds nobody, so the old links must be dropped before the new one is
    // written.
    call(func_800F9138, {a.addr(), 30, b.addr(), 31});
    EXPECT_EQ(a.state(), 30);
    EXPECT_EQ(b.state(), 31);
    EXPECT_EQ(a.s32(W::kHolder), -1);
    EXPECT_EQ(a.s32(W::kOpponent), 1);
    EXPECT_EQ(a.s32(W::kHeld1), 1);
    EXPECT_EQ(a.s32(W::kHeld2), -1);
    EXPECT_EQ(b.s32(W::kHolder), 0);
    EXPECT_EQ(b.s32(W::kOpponent), 0);
    EXPECT_EQ(b.s32(W::kHeld1), -1);
    EXPECT_EQ(b.s32(W::kHeld2), -1);
    // The low three bits show the plain reset followed by the link: no re-step request for either,
    // and the holding bit for the first wrestler alone, even though the second came in with it.
    EXPECT_EQ(a.u16(W::kFlagsB) & 0x0007, 0x0004);
    EXPECT_EQ(b.u16(W::kFlagsB) & 0x0007, 0x0000);
    // The old holders lose A; one with nothing left loses its holding bit.
    EXPECT_EQ(c.s32(W::kHeld1), -1);
    EXPECT_EQ(c.u16(W::kFlagsB) & 0x0004, 0);
    EXPECT_EQ(d.s32(W::kHeld1), 2);
    EXPECT_EQ(d.s32(W::kHeld2), -1);
    EXPECT_EQ(d.u16(W::kFlagsB) & 0x0004, 0x0004);
}

TEST_F(Setters, PairSetVariantsMarkBothWrestlers) {
    {
        Wrestler a = busy(0, 0), b = busy(1, 0);
        call(func_800F90F0, {a.addr(), 30, b.addr(), 31});
        // 0x0010 comes from the state reset, 0x0001 is the re-step request, and 0x0004 marks the
        // holder, so the held one lacks it. The other variant sets 0x0002 in place of 0x0001.
        EXPECT_EQ(a.u16(W::kFlagsB), 0x0015);
        EXPECT_EQ(b.u16(W::kFlagsB), 0x0011);
        EXPECT_EQ(a.s32(W::kHeld1), 1);
    }
    {
        // Entering both again undoes the links and flags left by the first variant.
        Wrestler a = busy(0, 0), b = busy(1, 0);
        call(func_800F9090, {a.addr(), 30, b.addr(), 31});
        EXPECT_EQ(a.u16(W::kFlagsB), 0x0016);
        EXPECT_EQ(b.u16(W::kFlagsB), 0x0012);
        EXPECT_EQ(a.u16(W::kFlagsA) & 1, 1);
        EXPECT_EQ(b.u16(W::kFlagsA) & 1, 1);
        EXPECT_EQ(b.s32(W::kHolder), 0);
    }
}

TEST_F(Setters, RemovingLinksSkipsRecordsOutOfUse) {
    Wrestler a = enter(1);
    Wrestler w0 = enter(0), w2 = enter(2), w3 = enter(3);
    // Both slots name wrestler 1, so the removal must not stop at its first match. Only when both
    // are empty does the holding bit go, which is why wrestler 2, still holding 3, keeps it.
    w0.set32(W::kHeld1, 1).set32(W::kHeld2, 1).set16(W::kFlagsB, 0x0004);
    w2.set32(W::kHeld2, 1).set32(W::kHeld1, 3).set16(W::kFlagsB, 0x0004);
    w3.set32(W::kHeld1, 1).set16(W::kFlagsB, 0x0004);
    // Taken out of use only after its link is written, so it still names wrestler 1 when the
    // removal runs.
    leave(3);
    call(func_800F9260, {a.addr()});
    EXPECT_EQ(w0.s32(W::kHeld1), -1);
    EXPECT_EQ(w0.s32(W::kHeld2), -1);
    EXPECT_EQ(w0.u16(W::kFlagsB), 0);
    EXPECT_EQ(w2.s32(W::kHeld1), 3);
    EXPECT_EQ(w2.s32(W::kHeld2), -1);
    EXPECT_EQ(w2.u16(W::kFlagsB), 0x0004);
    EXPECT_EQ(w3.s32(W::kHeld1), 1) << "a record out of use keeps its words";
    EXPECT_EQ(w3.u16(W::kFlagsB), 0x0004);
}

} // namespace
