// The routines attack handlers share (meter chance, facing flags, the
// per-state confinement) and the hit reaction handler with its motion
// choice.
#include "match_handler_fixture.hpp"

// Covers the hit reaction from the side of the struck wrestler: here wrestler 0 takes the hit and
// wrestler 1 is the attacker. The first tests call the shared routines directly: the meter chance,
// the facing flags, the confinement and the motion choice. The others run func_80137F50 a frame at
// a time, either from step 0, where hit_by() supplies the attacker's move and the reaction word
// that select the motion, or from step 1 with a motion already running. The handler tests use the
// real motion choice, so a change to it shows up in both groups.
GAME_DECL(8013591C);
GAME_DECL(801359AC);
GAME_DECL(80135E90);
GAME_DECL(80137F50);
GAME_DECL(80138504);
GAME_DECL(8013F880);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kMeterRows = 0x80153B70;
constexpr uint32_t kMove = 0x80400000; // the attacker's move entry
constexpr uint32_t kHitFlags = 0x48, kReaction = 0x4C;
constexpr uint32_t kSideHeadings = 0x80153C20;
constexpr uint32_t kLateFraction = 0x80157790;

class Reactions : public HandlerTest {
protected:
    int32_t pad_direction = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        // The fixture answers this address with a constant 7777. Forwarding to the real routine
        // lets the handler tests expect actual motion numbers.
        fake(0x80138504, [](uint8_t* r, zarnet_context* c) { func_80138504(r, c); });
        fake(0x800F9598, [this](uint8_t*, zarnet_context*) { calls.push_back(0x800F9598); });
        fake(0x80133834, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(pad_direction)); });
        // Headings 300 to 303 show which side was used: sector 2 must turn the wrestler to 302.
        for (uint32_t d = 0; d < 4; ++d) w32(kSideHeadings + 4 * d, 300 + d);
    }
    // Wrestler 0 hit by wrestler 1 with move `move` (entry: hit class, extra
    // byte, move flags), reaction word w and hit flags h.
    void hit_by(int16_t move, uint8_t hit_class, uint8_t extra, uint32_t flags, uint32_t w, uint32_t h) {
        // The holder index is the link to the attacker: through it the handler reaches wrestler
        // 1's selected move and move entry. The value of 100 keeps the motions unshifted, since 99
        // already plays the one eight further on.
        me.state(48, 0).set32(W::kHolder, 1).set32(kReaction, w).set32(kHitFlags, h).set16(W::kValue, 100);
        other.set16(W::kSelected, uint16_t(move)).set32(W::kEntry, kMove);
        w8(kMove + 0x11, hit_class), w8(kMove + 0x17, extra), w32(kMove + 0x1C, flags);
    }
    // A row is a 16-bit upper limit followed by a 16-bit per-mille chance, and a limit of -1 ends
    // the table.
    void meter_rows(std::initializer_list<std::pair<int16_t, int16_t>> rows) {
        uint32_t a = kMeterRows;
        for (auto [limit, chance] : rows) w16(a, uint16_t(limit)), w16(a + 2, uint16_t(chance)), a += 4;
    }
};

// Limits are inclusive: meter 30 asks for 100 and 31 for 300. A meter of 100 is above the last
// limit, 99, and falls back to that row's 700; the 999 in the end row is never used. With flag
// 0x04 the same meter draws nothing and the answer is 0.
TEST_F(Reactions, MeterChanceRowsEndRowAndUnendedTable) {
    meter_rows({{30, 100}, {60, 300}, {99, 700}, {-1, 999}});
    const struct {
        int16_t meter;
        uint8_t meter_flags;
        int32_t asked; // -1: nothing drawn
    } cases[] = {
        {0, 0, 100}, {30, 0, 100}, {31, 0, 300}, {99, 0, 700}, {100, 0, 700}, {100, 0x04, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter);
        reset();
        me.set16(W::kMeter, uint16_t(c.meter)).set8(W::kMeterFlags, c.meter_flags);
        chance_outcomes = {true};
        const uint32_t v = call(func_8013591C, {me.addr()});
        if (c.asked < 0) {
            EXPECT_TRUE(chances_asked.empty());
            EXPECT_EQ(v, 0u);
        } else {
            EXPECT_EQ(chances_asked, std::vector<int32_t>{c.asked});
            EXPECT_EQ(v, 1u);
        }
    }
    // A table without its end row: the 64th row is still read, the walk
    // stops there.
    for (uint32_t k = 0; k < 70; ++k) w16(kMeterRows + 4 * k, 10), w16(kMeterRows + 4 * k + 2, 5);
    // Only one row can hold a meter of 50. At index 63 it is found and its chance of 5 is asked;
    // at index 64 it lies past the bound and nothing is drawn. Both return 0, because no outcome
    // is scripted, so the log of asked chances is what tells them apart.
    for (auto [last, asked] : {std::pair{63u, 5}, {64u, -1}}) {
        reset();
        w16(kMeterRows + 4 * last, 50);
        me.set16(W::kMeter, 50);
        EXPECT_EQ(call(func_8013591C, {me.addr()}), 0u);
        EXPECT_EQ(chances_asked, asked < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{asked});
        // Puts the limit back to 10, so the next pass again has a single matching row.
        w16(kMeterRows + 4 * last, 10);
    }
}

TEST_F(Reactions, FacingFlagsTowardAnother) {
    me.body(10.0f, 20.0f);
    other.body(40.0f, 60.0f);
    const uint32_t scratch = 0x80410000;
    // Takes the heading from the game's own routine, which leaves it at +0x0C of the scratch
    // block, so the offsets below are relative to the direction the tested routine should find.
    call(func_8013F880, {me.addr(W::kBody), other.addr(W::kBody), scratch});
    const int32_t h = int32_t(w32(scratch + 0x0C));
    // Bit 0x02 means less than 0x400 away on either side, and bit 0x04 an offset on the negative
    // side. So -0x3FF sets both, -0x400 only 0x04, 0x3FF only 0x02 and 0x400 neither.
    for (auto [d, bits] : {std::pair{0, 0x02}, {-2048, 0x04}, {-0x3FF, 0x06}, {0x3FF, 0x02}, {0x400, 0}, {-0x400, 0x04}}) {
        SCOPED_TRACE(d);
        // Both bits start set, to show that stale ones are cleared, and 0x8000 has to survive.
        me.set16(W::kFlagsC, 0x8006).facing(h + d);
        call(func_801359AC, {me.addr(), other.addr()});
        EXPECT_EQ(me.u16(W::kFlagsC), 0x8000 | bits);
    }
}

// Zone 0x20 confines in any listed state, even 5, which is left alone outside it. Frame 10 still
// counts as active: state 7 changes divisor and points at 11, while state 0x1A is not confined at
// all until 11. Points 0xE are bits 1 to 3, and 0xFFFFE bits 1 to 19.
TEST_F(Reactions, ConfinementByStateZoneAndFrame) {
    const struct {
        const char* name;
        uint16_t zone;
        int16_t state, frame;
        bool confined;
        float divisor;
        uint32_t points;
    } cases[] = {
        {"zone 0x20, state 8", 0x20, 8, 0, true, 2.0f, 0xE},
        {"zone 0x20, state 0x27", 0x20, 0x27, 30, true, 2.0f, 0xE},
        {"zone 0x20, other state", 0x20, 5, 0, true, 2.0f, 0xFFFFE},
        {"state 7 at the last active frame", 0, 7, 10, true, 2.0f, 0xE},
        {"state 7 after it", 0, 7, 11, true, 4.0f, 0xFFFFE},
        {"state 0x6B after it", 0, 0x6B, 11, true, 4.0f, 0xFFFFE},
        {"state 0x2C", 0, 0x2C, 30, true, 2.0f, 0xE},
        {"state 0x1A up to the last active frame", 0, 0x1A, 10, false, 0, 0},
        {"state 0x1A after it", 0, 0x1A, 11, true, 2.0f, 0xE},
        {"another state", 0, 5, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(c.state).set16(W::kFlagsA, c.zone).set16(W::kFrame, uint16_t(c.frame)).set8(W::kLastActive, 10);
        call(func_80135E90, {me.addr()});
        // Has to stop the test on a mismatch, because captured[0] is read next.
        ASSERT_EQ(captured.size(), c.confined ? 1u : 0u);
        if (!c.confined) continue;
        EXPECT_EQ(captured[0].words[0], me.addr());
        EXPECT_EQ(bits_to_float(captured[0].words[1]), c.divisor);
        EXPECT_EQ(captured[0].words[2], 0u);
        EXPECT_EQ(captured[0].words[3], c.points);
    }
}

// Bit 0x800000 changes the order of precedence as well as the motion. Without it 0x100000 wins,
// then 0x400000, then 0x200000: 0x600000 gives 0x1EC4. With it the order is 0x400000, 0x200000,
// 0x100000: 0xB00000 gives 0x1EC3. With no class bit the caller's 1234 comes back, and a value
// below 100 adds 8 to that too.
TEST_F(Reactions, MotionChoiceByClassBits) {
    const struct {
        uint32_t w;
        int16_t value;
        int32_t motion;
    } cases[] = {
        {0x700000, 100, 0x1EC0},          {0x600000, 100, 0x1EC4},   {0x200000, 100, 0x1EC2},
        {0xF00000, 100, 0x1EC5},          {0x900000, 100, 0x1EC1},   {0xB00000, 100, 0x1EC3},
        {0x200000, 99, 0x1EC2 + 8},       {0, 100, 1234},            {0x800000, 99, 1234 + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.w << " " << std::dec << c.value);
        me.set32(kReaction, c.w).set16(W::kValue, uint16_t(c.value));
        EXPECT_EQ(call(func_80138504, {me.addr(), 1234}), uint32_t(c.motion));
        EXPECT_EQ(U32(ctx.r5), uint32_t(c.motion)) << "a1 holds it too";
    }
}

// Several rows expect no motion but still step 1, so finding nothing to play must not leave the
// handler in step 0. The two 0x0C rows show 0x800000 being flipped in the stored word: 0x0C
// becomes 0x80000C and the other way round.
TEST_F(Reactions, FirstCallPicksTheReaction) {
    const struct {
        const char* name;
        uint32_t w;
        uint8_t hit_class, extra;
        int32_t rule;
        int16_t value;
        std::vector<Started> motion;
        int16_t state, sub;
        uint32_t w_after;
    } cases[] = {
        {"class bits: 0x100000 wins", 0x720000, 9, 0, 0, 100, {{0x1EC0, 3}}, 48, 1, 0x720000},
        {"class bits with 0x800000: 0x400000 wins", 0xF20000, 9, 0, 0, 100, {{0x1EC5, 3}}, 48, 1, 0xF20000},
        {"value 99 plays eight on", 0x200040, 9, 0, 0, 99, {{0x1ECA, 3}}, 48, 1, 0x200040},
        {"no class bit: no motion", 0x40, 9, 0, 0, 100, {}, 48, 1, 0x40},
        {"hit class motion", 0x40000, 4, 0, 0, 100, {{0x1EC6, 3}}, 48, 1, 0x40000},
        {"hit class motion, from behind", 0x840000, 5, 0, 0, 100, {{0x1EA7, 3}}, 48, 1, 0x840000},
        {"hit class 6 has none", 0x40000, 6, 0, 0, 100, {}, 48, 1, 0x40000},
        {"extra byte, 0x8000", 0x8000, 9, 3, 0, 100, {{0x1ED5 + 6, 3}}, 48, 1, 0x8000},
        {"extra byte, 0x80", 0x80, 9, 3, 0, 100, {{0x1EF3 + 3, 3}}, 48, 1, 0x80},
        {"0x04 and 0x08 set 0x800000", 0x0C, 9, 0, 0, 100, {{0x1C61, 3}}, 48, 1, 0x80000C},
        {"0x04 and 0x08 clear 0x800000", 0x80000C, 9, 0, 0, 100, {{0x1C60, 3}}, 48, 1, 0x0C},
        {"0x10 with the rule", 0x10, 9, 0, 1, 100, {{0x1C60, 2}}, 48, 1, 0x10},
        {"0x10 without", 0x10, 9, 0, 0, 100, {{0x1C5E, 2}}, 48, 1, 0x10},
        {"0x01 without the rule", 0x800001, 9, 0, 0, 100, {{0x1C8C, 2}}, 48, 1, 0x800001},
        {"0x100", 0x100, 9, 0, 0, 100, {{0x1EF4, 3}}, 48, 1, 0x100},
        {"0x02", 0x02, 9, 0, 0, 100, {{0x1C8D, 2}}, 48, 1, 0x02},
        {"0x200 faces its side", 0x200, 9, 0, 0, 100, {{0x1FE5, 2}}, 48, 1, 0x200},
        {"0x800 changes state", 0x800, 9, 0, 0, 100, {}, 0x79, 0, 0x800},
        {"nothing set", 0, 9, 0, 0, 100, {}, 48, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Move 0x30 and hit flags 0 stay clear of the special moves tested further down, so the
        // reaction word alone drives the choice.
        hit_by(0x30, c.hit_class, c.extra, 0, c.w, 0);
        me.set16(W::kValue, uint16_t(c.value)).set16(W::kSector, 2);
        chance_result = c.rule;
        frame(func_80137F50);
        EXPECT_EQ(started, c.motion);
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
        EXPECT_EQ(me.u32(kReaction), c.w_after);
        // No row of the table has 0x80000 set, so the case without the call is covered by the
        // extra run after the loop.
        EXPECT_EQ(count(0x801256C4), (c.w & 0x80000) ? 0 : 1);
        if (c.w == 0x200) {
            EXPECT_EQ(me.facing(), 302);
            EXPECT_EQ(count(0x800F9598), 1);
        }
    }
    reset();
    hit_by(0x30, 9, 0, 0, 0x80000, 0);
    frame(func_80137F50);
    EXPECT_EQ(count(0x801256C4), 0) << "0x80000 leaves out the move's effect";
}

// Hit flag 0x800 brings in these moves, and the handler writes the class bits itself. For 0x117
// from behind, 0x800000 becomes 0x920000, and the class bits 0x900000 then lead to motion 0x1EC1.
// Move 0x112 goes to state 0x38 without a draw, while 0x100 in zone 0x08 needs a passed 100
// per-mille test.
TEST_F(Reactions, SpecialGroupMoves) {
    const struct {
        const char* name;
        int16_t move;
        uint32_t flags, w;
        uint16_t zone;
        bool passed;
        std::vector<Started> motion;
        int16_t state;
        uint32_t w_after;
        size_t draws;
    } cases[] = {
        {"listed, flag 0x40", 0x100, 0x40, 0, 0, false, {{0x1EF1, 3}}, 48, 0x220000, 0},
        {"listed, from behind", 0x117, 0, 0x800000, 0, false, {{0x1EC1, 3}}, 48, 0x920000, 0},
        {"0x109", 0x109, 0, 0, 0, false, {{0x1EF1, 3}}, 48, 0x220000, 0},
        {"0x112 throws at once", 0x112, 0, 0, 0x08, true, {}, 0x38, 0x190000, 0},
        {"zone 0x08 and the chance", 0x100, 0, 0, 0x08, true, {}, 0x38, 0x1B0000, 1},
        {"zone 0x08 without it", 0x100, 0, 0, 0x08, false, {{0x1EC0, 3}}, 48, 0x120000, 1},
        {"another move: no motion", 0x30, 0, 0, 0, false, {}, 48, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        hit_by(c.move, 9, 0, c.flags, c.w, 0x800);
        me.set16(W::kFlagsA, c.zone);
        chance_outcomes = {c.passed};
        frame(func_80137F50);
        EXPECT_EQ(started, c.motion);
        EXPECT_EQ(me.state(), c.state);
        // The step is checked only where the wrestler stays in the reaction state.
        if (c.state == 48) EXPECT_EQ(me.sub_state(), 1);
        EXPECT_EQ(me.u32(kReaction), c.w_after);
        EXPECT_EQ(chances_asked.size(), c.draws);
        if (c.draws) EXPECT_EQ(chances_asked[0], 100);
    }
}

// The late frame is the fraction times the frame count, 0.5 * 20 = 10, so frame 9 is unmarked and
// frame 10 gets 0x2000. Frame 15 of motion 0x1C5F is later still and stays unmarked, so the frame
// alone does not decide.
TEST_F(Reactions, FollowingCallsMarkKeepInAreaAndEnd) {
    f64(kLateFraction, 0.5);
    const struct {
        const char* name;
        int16_t motion, frame;
        uint8_t end_byte;
        uint32_t w;
        uint16_t late_bit, byte6d, flags62;
        bool pushed;
    } cases[] = {
        {"before the late frame", 0x1C8C, 9, 30, 0, 0, 0x08, 0, true},
        {"at the late frame", 0x1C8C, 10, 30, 0, 0x2000, 0x08, 0, true},
        {"end byte outside the range", 0x1C5F, 15, 0, 0, 0, 0x01, 0, true},
        {"0x1ED8 marks +0x62", 0x1ED8, 0, 0, 0, 0, 0, 0x20, true},
        {"0x13 keeps it where it is", 0x1000, 0, 0, 0x02, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(48, 1).set32(kReaction, c.w).set16(W::kMotion, uint16_t(c.motion)).set16(W::kFrame, uint16_t(c.frame));
        // Ten frames left keep the motion running, so the case sees only the work of an ordinary
        // frame.
        me.set8(W::kFrameCount, 20).set8(W::kEndByte, c.end_byte).set16(W::kFramesLeft, 10);
        frame(func_80137F50);
        EXPECT_EQ(me.u16(W::kFlagsC) & 0x2000, c.late_bit);
        EXPECT_EQ(me.u8(W::kByte6D), c.byte6d);
        EXPECT_EQ(me.u16(W::kFlagsD) & 0x20, c.flags62);
        // Reaction bit 0x02 falls in the mask 0x13 and has to suppress both the push and the
        // confinement.
        EXPECT_EQ(count(0x8013E40C), c.pushed ? 1 : 0);
        EXPECT_EQ(captured.size(), c.pushed ? 1u : 0u);
        if (c.pushed) EXPECT_EQ(captured[0].words[3], 0xFFFFEu);
        EXPECT_EQ(end_flags, std::vector<uint32_t>{0x200});
    }
}

// Frame 4 is the last that counts as early. The change needs the early frame and the pad together,
// since each of the other two cases drops one of them.
TEST_F(Reactions, PushedAtTheRopesEarlyWithThePadTurnsIntoState79) {
    for (auto [frame_, pad_, expect_] : {std::tuple{4, 1, true}, {5, 1, false}, {4, 0, false}}) {
        const int16_t f = int16_t(frame_);
        SCOPED_TRACE(::testing::Message() << f << " " << pad_);
        reset();
        me.state(48, 1).set32(kReaction, 0x40).set16(W::kFrame, uint16_t(f)).set16(W::kFlagsA, 0x08);
        me.set16(W::kFramesLeft, 10);
        // Must come after reset(), which sets the contact result back to 0. The pad direction is
        // not touched by reset(), so every pass writes it.
        contact_result = 0x300;
        pad_direction = pad_;
        frame(func_80137F50);
        EXPECT_EQ(me.state(), expect_ ? 0x79 : 48);
        // No end-of-motion call in the changed case: the handler has to leave once it has switched
        // state, or that routine would still act on the old motion.
        EXPECT_EQ(end_flags.size(), expect_ ? 0u : 1u);
    }
}

} // namespace
