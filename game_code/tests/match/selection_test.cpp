// Move selection and resolution: the selected entry and its marks, the common
// table, follow-up entries, tallies, the turn-around check, the resolution by
// posture, code and entry flags (with its random picks), the hold follow-up
// and the posture's follow-up state.
#include "wrestler_kit.hpp"

// Checks how a move is chosen and what it does to the two wrestlers, by running the game functions
// on hand-built tables. Selection fills the index tables with values that reveal their slot and
// entry, so that a motion or record number shows which table it was read from. A test selects a
// move for A with a_moves(), then edits that entry's code and flags, and runs the function under
// test, which reaches the entry through the pointer stored in A. Resolution adds draw counting and
// resolves the block built once in SetUp, while its cases enter both wrestlers again to clear the
// results of the one before.
GAME_DECL(800FA104);
GAME_DECL(800FA2D8);
GAME_DECL(800FA230);
GAME_DECL(800FA2FC);
GAME_DECL(800FA338);
GAME_DECL(800FB160);
GAME_DECL(800FA8B8);
GAME_DECL(800FB1F4);
GAME_DECL(800FB3D4);

namespace {

using namespace wrestler_test;

class Selection : public WrestlerTest {
protected:
    // Placeholders; SetUp replaces them once the memory is ready.
    Wrestler a = Wrestler(nullptr, 0), b = Wrestler(nullptr, 1);
    uint32_t block = 0;
    std::vector<uint32_t> rules; // rule numbers asked
    uint32_t rule_result = 0;

    void SetUp() override {
        WrestlerTest::SetUp();
        a = enter(0);
        b = enter(1, 0.0f, 50.0f);
        // Slot n's entry e: source index e + 1000 n, record index e + 2000;
        // the motion base at source index v is v, so a move's motion is
        // 8278 + e + 1000 n.
        for (uint32_t n = 0; n < 2; ++n) {
            // Source indexes reach 547 + 1000 = 1547, which is why the motion table below gets
            // 1548 values.
            for (uint32_t e = 0; e < 548; ++e) {
                w16(M::kSourceIndexes + M::kIndexTableSize * n + 2 * e, uint16_t(e + 1000 * n));
                w16(M::kRecordIndexes + M::kIndexTableSize * n + 2 * e, uint16_t(e + 2000));
            }
        }
        for (uint32_t v = 0; v < 1548; ++v) w16(M::kMotionBase + 2 * v, uint16_t(v));
        block = build_block(0);
        // Stands in for the rule check: it notes the third argument, the rule number, and answers
        // with rule_result, so a test decides the outcome and can also see whether the rule was
        // asked at all.
        fake(0x80126050, [this](uint8_t*, zarnet_context* c) {
            rules.push_back(U32(c->r6));
            c->r2 = rule_result;
        });
    }
    uint32_t entry(uint32_t n, uint32_t e) const { return M::kMoveTables + M::kMoveTableSize * n + 32 * e; }
    void entry_flags(uint32_t n, uint32_t e, uint32_t flags) { w32(entry(n, e) + 0x1C, flags); }
    void code(uint32_t n, uint32_t e, int16_t c) { w16(entry(n, e) + 4, uint16_t(c)); }
    // Writes the whole option word in the wrestler's 60-byte parameter row, so bits set earlier
    // are lost.
    void options(const Wrestler& w, uint32_t bits) { w32(M::kParamRows + 60 * uint32_t(w.index()) + 0x30, bits); }
    // A's move: entry e of its own table.
    void a_moves(uint32_t e) { call(func_800FA104, {a.addr(), 0, e}); }
    // Offset 0 is the motion of the one who acts and 1 that of the partner: entry 110 of table 0
    // gives 8388 and 8389.
    int32_t motion_of(uint32_t n, uint32_t e, int offset) const { return int32_t(8278 + e + 1000 * n) + offset; }
};

TEST_F(Selection, SelectedEntryAndItsMarks) {
    // Entries 140 and 141 are named in B's own parameter row, and only 140 also has the top flag
    // bit.
    w16(M::kParamRows + 60 + 0x1C, 140), w16(M::kParamRows + 60 + 0x20, 141);
    entry_flags(1, 140, 0x80000000);
    struct Case {
        uint32_t e;
        uint16_t marks;
    };
    // Mark 4 is probed at the edges of its two groups: 71, 72, 81 and 83 get it, while 69, 73 and
    // 84 do not. The entries from B's row get 2, and 140 gets 1 as well.
    for (const Case c : {Case{71, 4}, Case{72, 4}, Case{73, 0}, Case{69, 0}, Case{81, 4}, Case{83, 4}, Case{84, 0},
                         Case{140, 3}, Case{141, 2}}) {
        // The three mark bits start out set, so a stale mark would show; the other bits, 0xF0F0,
        // must survive.
        b.set16(W::kFlagsD, 0xF0F7);
        call(func_800FA104, {b.addr(), 1, c.e});
        EXPECT_EQ(b.u16(W::kFlagsD), 0xF0F0 | c.marks) << c.e;
        EXPECT_EQ(b.u8(W::kSelectedSlot), 1);
        EXPECT_EQ(b.s16(W::kSelected), int16_t(c.e));
        EXPECT_EQ(b.u32(W::kEntry), entry(1, c.e));
        EXPECT_EQ(b.s16(W::kSelectedSource), int16_t(c.e + 1000));
        EXPECT_EQ(b.s16(W::kSelectedRecord), int16_t(c.e + 2000));
    }
    b.set16(W::kFlagsD, 0x0007).set16(W::kSelectedSource, 5);
    // The common table also has 32-byte entries, so entry 3 lies at +96. The slot, marks and
    // source index stay as the previous selection left them.
    call(func_800FA2D8, {b.addr(), 3});
    EXPECT_EQ(b.s16(W::kSelected), 3);
    EXPECT_EQ(b.u32(W::kEntry), M::kCommonMoves + 96);
    EXPECT_EQ(b.u8(W::kSelectedSlot), 1);
    EXPECT_EQ(b.u16(W::kFlagsD), 0x0007) << "nothing else changes";
    EXPECT_EQ(b.s16(W::kSelectedSource), 5);
}

TEST_F(Selection, FollowUpEntryFromTheTwoBitTable) {
    // Y's follow-up row 2; its byte for record indexes 2004-2007 holds the
    // values 1, 2, 3, 0 (first in bits 7-6).
    w8(M::kParamRows + 60 + 1, 2);
    // Four record indexes share a byte: 2004 / 4 = 501. The bits 01 10 11 00 read from the top
    // give 1, 2, 3 and 0.
    w8(M::kFollowUps + 720 * 2 + 501, 0b01101100);
    struct Case {
        uint32_t a2;
        uint32_t result;
    };
    // The result is the entry plus 1 plus the two-bit value: entry 5 has record index 2005, value
    // 2, and so gives 8.
    for (const Case c : {Case{4, 4 + 1 + 1}, Case{5, 5 + 1 + 2}, Case{6, 6 + 1 + 3}, Case{7, 7 + 1 + 0}}) {
        EXPECT_EQ(call(func_800FA230, {a.addr(), b.addr(), c.a2}), c.result) << c.a2;
    }
    // An entry argument of 0 means the wrestler's selected move, here 300 with its stored record
    // index 2005.
    a.set16(W::kSelected, 300).set16(W::kSelectedRecord, 2005);
    EXPECT_EQ(call(func_800FA230, {a.addr(), b.addr(), 0}), 300u + 1 + 2) << "the selected entry";
    // The byte index is -1 / 4 rounded towards zero, which is 0, and the low two bits of -1 are 3,
    // the last pair in the byte. An index rounded down would read the byte before the row.
    a.set16(W::kSelectedRecord, uint16_t(-1));
    w8(M::kFollowUps + 720 * 2, 0x03);
    EXPECT_EQ(call(func_800FA230, {a.addr(), b.addr(), 0}), 300u + 1 + 3) << "index -1: byte 0, its last two bits";
}

TEST_F(Selection, Tallies) {
    // A tally record is 8 bytes with a halfword per wrestler, so +2 is B's count in each of the
    // three.
    for (uint32_t t = 0; t < 3; ++t) w16(M::kTallies + 8 * t + 2, 7);
    call(func_800FA2FC, {1});
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(w16(M::kTallies + 8 * t + 2), 0);
    call(func_800FA338, {b.addr(), 1});
    call(func_800FA338, {b.addr(), 1});
    // Tally numbers 3 and -1 lie outside 0 to 2 and must count nothing.
    call(func_800FA338, {b.addr(), 3});
    call(func_800FA338, {b.addr(), uint32_t(-1)});
    EXPECT_EQ(w16(M::kTallies + 8 + 2), 2);
    EXPECT_EQ(w16(M::kTallies + 2), 0);
    EXPECT_EQ(w16(M::kTallies + 16 + 2), 0);
    w16(M::kTallies + 16 + 2, 0xFFFF);
    call(func_800FA338, {b.addr(), 2});
    EXPECT_EQ(w16(M::kTallies + 16 + 2), 0xFFFF) << "held at 0xFFFF";
}

TEST_F(Selection, TurnAroundCheck) {
    struct Case {
        const char* name;
        uint32_t move_flags, receiver_options;
        uint8_t receiver_meter, actor_meter;
        uint32_t rule;
        uint32_t result;
        bool asked;
    };
    // The move needs flag bit 0 and the receiver option 0x1000; 0x0FFF shows that no lower option
    // bit will do. Meter bit 0x04 on the actor refuses as well, unless the receiver has 0x08. The
    // rule is asked last, and only when all of these hold.
    for (const Case c : {Case{"allowed", 1, 0x1000, 0, 0, 1, 1, true}, Case{"rule refuses", 1, 0x1000, 0, 0, 0, 0, true},
                         Case{"move cannot", 0, 0x1000, 0, 0, 1, 0, false},
                         Case{"receiver cannot", 1, 0x0FFF, 0, 0, 1, 0, false},
                         Case{"actor boosted", 1, 0x1000, 0, 0x04, 1, 0, false},
                         Case{"receiver boosted too", 1, 0x1000, 0x08, 0x04, 1, 1, true}}) {
        rules.clear();
        a_moves(60);
        entry_flags(0, 60, c.move_flags);
        options(b, c.receiver_options);
        // Both results start at 0xFF because the check writes them in every case: the receiver
        // gets 2 or 0, the actor 0.
        b.set8(W::kMeterFlags, c.receiver_meter).set8(W::kResult, 0xFF);
        a.set8(W::kMeterFlags, c.actor_meter).set8(W::kResult, 0xFF);
        rule_result = c.rule;
        EXPECT_EQ(call(func_800FB160, {b.addr(), a.addr()}), c.result) << c.name;
        EXPECT_EQ(b.u8(W::kResult), c.result ? 2 : 0) << c.name;
        EXPECT_EQ(a.u8(W::kResult), 0) << c.name;
        EXPECT_EQ(rules, c.asked ? std::vector<uint32_t>{10} : std::vector<uint32_t>{}) << c.name;
    }
}

// The resolution of A's connecting move.
class Resolution : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        // Makes draws() usable, so the tests can show which codes take a random number and which
        // take none.
        count_draws();
    }
    uint32_t resolve() { return call(func_800FA8B8, {block}); }
};

TEST_F(Resolution, PostureCodesAndHolds) {
    {
        SCOPED_TRACE("posture 16 ignores the entry");
        // The entry pointer is zero, so the posture has to settle the outcome without any move
        // entry.
        a.set8(W::kEndByte, 16).set32(W::kEntry, 0);
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.state(), 96);
        EXPECT_EQ(b.state(), 97);
        EXPECT_EQ(a.u16(W::kFlagsB) & 1, 1);
        EXPECT_EQ(b.u16(W::kFlagsB) & 1, 1);
    }
    // Bit 2 of B's flag word passes to A and picks A's phase, 210 with it and 150 without. B's
    // other bits, 0x30, are not carried over, and B's own word and phase end at 0.
    for (const uint32_t b50 : {0x4u, 0x0u}) {
        SCOPED_TRACE(b50);
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a_moves(60);
        code(0, 60, 0);
        a.set8(W::kEndByte, 6).set8(W::kResult, 0xFF);
        b.set32(W::kFlags50, b50 | 0x30).set16(W::kPhase, 9);
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.state(), 84);
        EXPECT_EQ(a.sub_state(), 2);
        EXPECT_EQ(a.u32(W::kFlags50), b50 | 0x880);
        EXPECT_EQ(a.s16(W::kPhase), b50 ? 210 : 150);
        EXPECT_EQ(a.s16(W::kMotion), 7006);
        EXPECT_EQ(b.state(), 85);
        EXPECT_EQ(b.sub_state(), 2);
        EXPECT_EQ(b.u32(W::kFlags50), 0u);
        EXPECT_EQ(b.s16(W::kPhase), 0);
        EXPECT_EQ(b.s16(W::kMotion), 7007);
        EXPECT_EQ(a.u16(W::kFlagsB) & 1, 0) << "plain resets";
        // Only the low three bits of the result are cleared, so 0xFF becomes 0xF8.
        EXPECT_EQ(a.u8(W::kResult), 0xF8);
    }
    // Either flag turns the move into a hold, with its own pair of states, although the entry also
    // has code 123.
    for (const uint32_t flags : {0x0200u, 0x0400u}) {
        SCOPED_TRACE(flags);
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        w16(M::kTallies + 0, 4);
        a_moves(61);
        entry_flags(0, 61, flags);
        code(0, 61, 123);
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.state(), flags == 0x200 ? 77 : 75);
        EXPECT_EQ(b.state(), flags == 0x200 ? 78 : 76);
        EXPECT_EQ(b.s16(W::kHoldSource), 61);
        EXPECT_EQ(w16(M::kTallies), 5);
        EXPECT_EQ(a.s32(W::kHeld1), 1) << "A holds B";
    }
    {
        SCOPED_TRACE("no code");
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a_moves(62);
        // With code 0, end byte 5 gives no outcome where 6 did above. Both states stay, but the
        // low three result bits are cleared for A and B all the same.
        a.set8(W::kEndByte, 5).set8(W::kResult, 0xFF).state(40);
        b.set8(W::kResult, 0x07).state(41);
        EXPECT_EQ(resolve(), 0u);
        EXPECT_EQ(a.u8(W::kResult), 0xF8);
        EXPECT_EQ(b.u8(W::kResult), 0x00);
        EXPECT_EQ(a.state(), 40);
        EXPECT_EQ(b.state(), 41);
    }
}

TEST_F(Resolution, CodesWithoutAPair) {
    struct Case {
        int16_t code;
        int16_t state;
    };
    // These codes concern A alone: it lets go of its first held slot and changes state, while B
    // stays in 44.
    for (const Case c : {Case{186, 35}, Case{188, 35}, Case{190, 35}, Case{192, 7}, Case{196, 7}, Case{198, 7}}) {
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a_moves(63);
        code(0, 63, c.code);
        a.set32(W::kHeld1, 1).set32(W::kHeld2, 2).set16(W::kFlagsB, 0x0004);
        b.state(44);
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.state(), c.state) << c.code;
        EXPECT_EQ(a.sub_state(), 1);
        EXPECT_EQ(a.s32(W::kHeld1), -1);
        EXPECT_EQ(a.s32(W::kHeld2), 2) << "the second slot is not touched";
        // The old 0x0004 is gone: the flags are replaced, not added to.
        EXPECT_EQ(a.u16(W::kFlagsB), 0x0011) << "re-step";
        EXPECT_EQ(b.state(), 44);
    }
}

TEST_F(Resolution, TagCodes) {
    struct Case {
        int16_t code;
        uint32_t tag;
    };
    // Only some codes carry a tag bit. Codes 181, 185 and 200 lie between tagged ones and still
    // give 0, so the tag cannot be worked out from a range.
    for (const Case c : {Case{180, 0}, Case{183, 1}, Case{184, 1}, Case{187, 2}, Case{189, 4}, Case{193, 16},
                         Case{199, 128}, Case{203, 512}, Case{181, 0}, Case{185, 0}, Case{200, 0}}) {
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a_moves(64);
        code(0, 64, c.code);
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.u32(W::kTag), c.tag) << c.code;
        EXPECT_EQ(a.state(), 109);
        EXPECT_EQ(b.state(), 110);
        EXPECT_EQ(a.u16(W::kFlagsB) & 0x0002, 2) << "linked pair";
    }
    // Counted over all the cases: no tag code uses a random number.
    EXPECT_EQ(draws(), 0);
}

TEST_F(Resolution, ThrowCodesWithTurnAround) {
    for (const bool turns : {false, true}) {
        SCOPED_TRACE(turns ? "turned around" : "not turned");
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a_moves(65);
        // The code is itself the number of the entry that A goes on to use, so the turn-around
        // flag has to be set on entry 110, not on 65.
        code(0, 65, 110);
        entry_flags(0, 110, 1);
        options(b, turns ? 0x1000 : 0);
        rule_result = 1;
        // Entry 110 has record index 2110, held in byte 527; with all its bits set, whichever pair
        // is read gives 3.
        w8(M::kFollowUps + 720 * 0 + (2110 / 4), 0xFF); // B's row 0: value 3 for every record index
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.s16(W::kSelected), 110);
        EXPECT_EQ(a.s16(W::kMotion), motion_of(0, 110, 0));
        EXPECT_EQ(b.s16(W::kMotion), motion_of(0, 110, 1));
        EXPECT_EQ(a.u32(W::kFlags50) & 0x100, 0x100u);
        EXPECT_EQ(a.state(), 88);
        EXPECT_EQ(b.state(), 89);
        // Turning changes only B's selection, to 110 + 1 + 3 = 114. The motions and states are the
        // same either way, so A still leads the throw.
        EXPECT_EQ(b.s16(W::kSelected), turns ? 110 + 1 + 3 : 0);
        EXPECT_EQ(b.u8(W::kSelectedSlot), 0) << "from A's table";
    }
    EXPECT_EQ(draws(), 0);
}

TEST_F(Resolution, RandomPicksAmongFourEntries) {
    struct Case {
        int16_t code;
        int16_t pool;
        int16_t entry;
    };
    // The code only chooses the group, 73 to 76 or 77 to 80; the pool value modulo 4 chooses the
    // entry in it. Code 76 with 998 gives 73 + 2 = 75, and code 80 with 502 gives 77 + 2 = 79.
    for (const Case c : {Case{73, 0, 73}, Case{74, 1, 74}, Case{76, 998, 75}, Case{75, 999, 76}, Case{77, 4, 77},
                         Case{80, 502, 79}, Case{78, 3, 80}}) {
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a_moves(66);
        code(0, 66, c.code);
        fill_pool(c.pool);
        // The draw count runs on through the cases, so each one checks the difference.
        const int before = draws();
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(draws() - before, 1);
        EXPECT_EQ(a.s16(W::kSelected), c.entry) << c.code << " " << c.pool;
        EXPECT_EQ(a.s16(W::kMotion), motion_of(0, uint32_t(c.entry), 0));
        EXPECT_EQ(b.s16(W::kMotion), motion_of(0, uint32_t(c.entry), 1));
        EXPECT_EQ(a.state(), 104);
        EXPECT_EQ(b.state(), 105);
    }
}

TEST_F(Resolution, ReceiversThatCanTurnMovesAround) {
    struct Case {
        const char* name;
        int16_t code;
        int16_t pool;
        uint32_t entry_bit13;  // the entry that keeps itself
        bool turns;
        int16_t a_entry, b_entry;
        uint32_t b_slot;
        bool b_acts;
        int16_t a_state, b_state;
    };
    // B's follow-up row gives 0 for every record index: follow-up = entry + 1.
    for (const Case c : {Case{"other code, turned", 50, 0, 0, true, 159, 160, 1, false, 102, 103},
                         Case{"other code, kept entry, turned", 50, 0, 50, true, 50, 51, 0, false, 102, 103},
                         Case{"other code, not turned", 50, 0, 0, false, 159, 0, 0, false, 102, 103},
                         Case{"pick, turned", 75, 2, 0, true, 161, 162, 1, true, 105, 104},
                         Case{"pick from 77, kept, turned", 78, 1, 78, true, 78, 85, 1, true, 105, 104},
                         Case{"pick below 77, kept, turned", 74, 1, 74, true, 74, 84, 1, true, 105, 104},
                         Case{"pick, not turned", 75, 2, 0, false, 161, 0, 0, false, 104, 105}}) {
        SCOPED_TRACE(c.name);
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        // Bit 0 lets every entry involved be turned, including the replacements 159 and 161,
        // because the check looks at the entry in use after the swap.
        for (uint32_t e : {50u, 74u, 75u, 78u, 159u, 161u}) entry_flags(0, e, e == c.entry_bit13 ? 0x2001 : 0x0001);
        a_moves(67);
        code(0, 67, c.code);
        options(b, 0x1000);
        rule_result = c.turns ? 1 : 0;
        fill_pool(c.pool);
        EXPECT_EQ(resolve(), 1u);
        EXPECT_EQ(a.s16(W::kSelected), c.a_entry);
        EXPECT_EQ(b.s16(W::kSelected), c.b_entry);
        if (c.b_entry != 0) EXPECT_EQ(b.u8(W::kSelectedSlot), c.b_slot);
        // When B acts, the roles are exchanged: entry 162 of table 1 gives B motion 9440 and A
        // 9441, the two states swap, and B is the one holding.
        if (c.b_acts) {
            EXPECT_EQ(b.s16(W::kMotion), motion_of(1, uint32_t(c.b_entry), 0));
            EXPECT_EQ(a.s16(W::kMotion), motion_of(1, uint32_t(c.b_entry), 1));
            EXPECT_EQ(b.s32(W::kHeld1), 0) << "B holds A";
        } else {
            EXPECT_EQ(a.s16(W::kMotion), motion_of(0, uint32_t(c.a_entry), 0));
            EXPECT_EQ(b.s16(W::kMotion), motion_of(0, uint32_t(c.a_entry), 1));
            EXPECT_EQ(a.s32(W::kHeld1), 1) << "A holds B";
        }
        EXPECT_EQ(a.state(), c.a_state);
        EXPECT_EQ(b.state(), c.b_state);
    }
}

TEST_F(Selection, HoldFollowUp) {
    a_moves(70);
    // Flag 0x0400 alone brings no follow-up: the result is 0 and B selects nothing.
    entry_flags(0, 70, 0x0400);
    EXPECT_EQ(call(func_800FB1F4, {block}), 0u);
    EXPECT_EQ(b.s16(W::kSelected), 0);
    // With flag 0x1000 the stance bit decides. Set, A moves to entry 287 and B to 288, with new
    // motions but A's state unchanged and a result of 0. Clear, B takes 70 + 1 = 71, both states
    // change and the result is 1.
    for (const uint16_t stance : {uint16_t(0x0020), uint16_t(0)}) {
        a = enter(0), b = enter(1, 0.0f, 50.0f);
        a.set16(W::kFlagsA, stance);
        a_moves(70);
        entry_flags(0, 70, 0x1000);
        const uint32_t result = call(func_800FB1F4, {block});
        SCOPED_TRACE(stance);
        if (stance != 0) {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(a.s16(W::kSelected), 287);
            EXPECT_EQ(b.s16(W::kSelected), 288);
            EXPECT_EQ(a.s16(W::kMotion), motion_of(0, 287, 0));
            EXPECT_EQ(b.s16(W::kMotion), motion_of(0, 287, 1));
            EXPECT_EQ(a.state(), 0);
        } else {
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(b.s16(W::kSelected), 71);
            EXPECT_EQ(a.state(), 98);
            EXPECT_EQ(b.state(), 99);
        }
    }
}

TEST_F(Selection, PostureFollowUpState) {
    struct Case {
        uint8_t posture;
        int16_t state, sub;
        uint16_t c_after, a_after;
    };
    // +0x60 starts at 0x0021 and +0x5C at 0x0400.
    for (const Case c : {Case{0, 51, 0, 0x0011, 0x0401}, Case{2, 51, 0, 0x0011, 0x0401}, Case{3, 54, 0, 0x0001, 0x0401},
                         Case{4, 53, 0, 0x0001, 0x0401}, Case{7, 24, 3, 0x0000, 0x0401}, Case{8, 24, 3, 0x0001, 0x0401},
                         Case{10, 55, 1, 0x0001, 0x0401}, Case{21, 52, 0, 0x0001, 0x0001}, Case{44, 52, 0, 0x0000, 0x0401},
                         Case{47, 52, 0, 0x0001, 0x0001}, Case{48, 1, 0, 0x0001, 0x0401}, Case{0x85, 1, 0, 0x0001, 0x0401},
                         Case{5, 1, 0, 0x0001, 0x0401}}) {
        // All the inputs are written again for each case, since the call changes both flag words
        // and would otherwise feed its own results into the next one.
        a.set8(W::kEndByte, c.posture).set16(W::kFlagsC, 0x0021).set16(W::kFlagsA, 0x0400);
        a.set16(W::kHalf80, 9).set8(W::kByte7A, 9).set16(W::kFlagsB, 0);
        call(func_800FB3D4, {a.addr()});
        SCOPED_TRACE(int(c.posture));
        EXPECT_EQ(a.u8(W::kPosture), c.posture);
        EXPECT_EQ(a.state(), c.state);
        EXPECT_EQ(a.sub_state(), c.sub);
        EXPECT_EQ(a.u16(W::kFlagsC), c.c_after);
        EXPECT_EQ(a.u16(W::kFlagsA), c.a_after);
        EXPECT_EQ(a.u16(W::kFlagsB), 0x0011) << "re-step";
        // State 52 also resets this halfword; the other states leave the 9 in place.
        EXPECT_EQ(a.s16(W::kHalf80), c.state == 52 ? 0 : 9);
    }
}

} // namespace
