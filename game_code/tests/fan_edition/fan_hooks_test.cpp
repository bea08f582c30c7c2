// The fan edition's hooks in hack_main and hack_ovl_a: one table of cases per
// hook, with its continuation faked AT its console address.
#include "fan_edition_kit.hpp"

// Set to 1 by a hook that goes on to its target itself instead of returning. A caller must clear
// it before the call and test it after, as match_step_entry does, or a stale 1 would be read as a
// jump.
extern "C" uint32_t gorm64vx_took_jump;

GAME_DECL(8003AF34);
GAME_DECL(8003AFA0);
GAME_DECL(8003B000);
GAME_DECL(8003B080);
GAME_DECL(8003B0D8);
GAME_DECL(8003B130);
GAME_DECL(8003B198);
GAME_DECL(8003B200);
GAME_DECL(8003B268);
GAME_DECL(8003C2A8);
GAME_DECL(8003C304);
GAME_DECL(8003C350);
GAME_DECL(8003C380);
GAME_DECL(8003C3F8);
GAME_DECL(8003C500);
GAME_DECL(8003C5D0);
GAME_DECL(80041098);
GAME_DECL(80104D00);
GAME_DECL(80104D40);

namespace {

using namespace game_test;
using namespace regs;
using game_code::Section;

constexpr uint32_t kSetupByte = 0x800B5D14;
constexpr uint32_t kWrestlers = 0x8016C450;
// Slots lie 788 bytes apart, so wrestler(1) is 0x8016C764. The word at +0x0C holds the number of a
// linked slot and the byte at +0x6A holds status bits; the hooks below read both.
constexpr uint32_t wrestler(uint32_t slot) { return kWrestlers + 788 * slot; }

// Fixture for hooks that end by continuing at a console address. A test plants memory and
// registers, runs the hook, and reads the results from guest memory or from the registers the
// faked continuation received.
class FanHooks : public FanEditionTest {
protected:
    // The registers a fake saw, by address.
    std::map<uint32_t, Registers> seen;
    // Fakes the code at vram with a function that copies the registers on entry. A later call at
    // the same address overwrites the earlier copy, and copies outlive a table row unless the test
    // clears seen. seen_reg throws if the address was never reached.
    void record_at(uint32_t vram) {
        fake(vram, [this, vram](uint8_t*, zarnet_context* c) { seen[vram] = Registers::of(*c); });
    }
    uint32_t seen_reg(uint32_t vram, int r) { return U32(seen.at(vram).r[r]); }

    // The hooks look at the second word minus the first, so the base of 0x10000 is arbitrary. The
    // addition wraps: a difference of 0xFFFFFB50 stores 0xFB50, which stands for -1200.
    void timer_words(uint32_t difference) {
        w32(0x80083AAC, 0x10000);
        w32(0x80083ABC, 0x10000 + difference);
    }
};

// func_8000C1AC passes a1 = a3 x 65,536; ids 1347 and 5611 become 1347, or
// 1367 under the alternate condition (setup byte not 1 or 4, timer difference
// not 1200 or 720).
TEST_F(FanHooks, ResourceIdSubstitution) {
    // 1347 is 0x543 and 1367 is 0x557, hence the upper halves expected in a1. Id 1000 must pass
    // through unchanged. The last row has a difference of -1200, which must not be taken for 1200,
    // so the alternate id still applies.
    struct {
        uint32_t id;
        uint8_t setup;
        uint32_t difference;
        uint32_t a1;
    } rows[] = {
        {5611, 4, 900, 0x05430000}, {1347, 2, 900, 0x05570000}, {5611, 2, 900, 0x05570000},
        {1347, 1, 900, 0x05430000}, {1347, 2, 1200, 0x05430000}, {1347, 2, 720, 0x05430000},
        {1000, 2, 900, 1000u << 16}, {1347, 0, 0xFFFFFB50, 0x05570000},
    };
    for (const auto& row : rows) {
        reset_context();
        w8(kSetupByte, row.setup);
        timer_words(row.difference);
        arg(3, row.id);
        arg(1, row.id << 16);
        // The hook also has to store s4 at sp+0x20 for its caller; the marker value shows that
        // this save took place.
        reg(S4, 0x12345678);
        ASSERT_TRUE(run(func_8003AF34));
        EXPECT_EQ(reg(A1), row.a1) << "id " << row.id << " setup " << int(row.setup);
        EXPECT_EQ(w32(kStackTop + 0x20), 0x12345678u);
    }
}

// func_8014261C (ovl_d) as its contract says: v0 = flag bit 3, the port flag
// cleared, the hook called, an early return when the hook took its jump, else
// the body from 0x80142684.
void match_step_entry(uint8_t* rdram, zarnet_context* ctx) {
    // v0 is 8 or 0 here, and the hook chooses its path by it. With 0 the hook runs the body itself
    // and sets the flag; with 8 and no input bit it returns with v0 unchanged.
    ctx->r2 = S32(zarnet_mem::read_u32(rdram, guest(0x80174EF4)) & 8);
    gorm64vx_took_jump = 0;
    func_8003AFA0(rdram, ctx);
    // The body has already run inside the hook on this path. Going on to the lookup below would
    // run it a second time in the same step.
    if (gorm64vx_took_jump) {
        gorm64vx_took_jump = 0;
        return;
    }
    LOOKUP_FUNC(0x80142684)(rdram, ctx);
}

TEST_F(FanHooks, MatchStepHookRunsTheCallersBodyExactlyOnceEitherWay) {
    // Vectors rather than single values, so that a body run twice or not at all shows up as a
    // wrong size.
    std::vector<uint32_t> flag_at_body, v0_at_body;
    fake(0x80142684, [&](uint8_t*, zarnet_context* c) {
        flag_at_body.push_back(gorm64vx_took_jump);
        v0_at_body.push_back(U32(c->r2));
    });
    // Input bit 0x10 changes the counter: 1 becomes 3, while 3 and 0 become 1, and the body then
    // gets the new value in v0. Without the bit the counter stays and v0 keeps the masked flag.
    // 0xF7 has every low bit but bit 3, and 0xFFEF every bit but 0x10, so neighbouring bits are
    // shown to have no effect.
    struct {
        uint32_t flags;     // word 0x80174EF4
        uint16_t input;     // halfword 0x8009B156
        uint32_t counter;   // word 0x8016BE74 before
        uint32_t counter_after;
        uint32_t v0_at_body;
        uint32_t took_jump; // as the body sees it
    } rows[] = {
        {8, 0, 1, 1, 8, 0},       {0, 0, 1, 1, 0, 1},       {8, 0x10, 1, 3, 3, 0},
        {0, 0x10, 3, 1, 1, 1},    {0xF7, 0x10, 0, 1, 1, 1}, {0xFF, 0xFFEF, 5, 5, 8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << " input " << row.input);
        flag_at_body.clear();
        v0_at_body.clear();
        w32(0x80174EF4, row.flags);
        w16(0x8009B156, row.input);
        w32(0x8016BE74, row.counter);
        // A marker next to the counter: the hook zeroes this word when input bit 0x10 is set and
        // must leave 0x55 otherwise.
        w32(0x8016BE78, 0x55);
        ASSERT_TRUE(run(match_step_entry));
        ASSERT_EQ(flag_at_body.size(), 1u);
        EXPECT_EQ(flag_at_body[0], row.took_jump);
        EXPECT_EQ(v0_at_body[0], row.v0_at_body);
        EXPECT_EQ(w32(0x8016BE74), row.counter_after);
        EXPECT_EQ(w32(0x8016BE78), (row.input & 0x10) ? 0u : 0x55u);
        EXPECT_EQ(gorm64vx_took_jump, 0u);
    }
}

TEST_F(FanHooks, SceneValueForcedToOneForTheSpecialMatch) {
    // The first row meets all conditions and gives 1. The next three each break one of them (s2
    // not 30, flag bit 1 clear in 0xFD, setup byte not 4) and get the table's own 4. The last two
    // use other scenes and also get the stored value.
    struct {
        int16_t scene;
        int16_t value;
        uint32_t s2_value;
        uint32_t flags;
        uint8_t setup;
        uint32_t v0;
    } rows[] = {
        {3, 4, 30, 2, 4, 1},  {3, 4, 29, 2, 4, 4},      {3, 4, 30, 0xFD, 4, 4}, {3, 4, 30, 2, 1, 4},
        {0, 5, 30, 2, 4, 5},  {-1, -2, 30, 2, 4, 0xFFFFFFFE},
    };
    for (const auto& row : rows) {
        w16(0x800869D2, uint16_t(row.scene));
        // The scene number is a signed index into halfwords: scene -1 reads 0x80047B52, just
        // before the table. Its value -2 must arrive sign-extended as 0xFFFFFFFE.
        w16(0x80047B54 + 2 * uint32_t(int32_t(row.scene)), uint16_t(row.value));
        reg(S2, row.s2_value);
        w32(0x80174EF4, row.flags);
        w8(kSetupByte, row.setup);
        ASSERT_TRUE(run(func_8003B000));
        EXPECT_EQ(ctx.r2, guest(row.v0)) << "scene " << row.scene;
    }
}

TEST_F(FanHooks, RomFileSubstitutionBeforeTheTextureLoad) {
    record_at(0x8000C4F0);
    // File 1343 becomes 1369 when s5 is 2 and the setup byte and timer difference allow the
    // alternate, as for the resource ids above. The other rows fail on the timer (720), s5 (3),
    // the file number (1342) and the setup byte (4) in turn.
    struct {
        uint32_t s5_value, file;
        uint8_t setup;
        uint32_t difference, file_loaded;
    } rows[] = {
        {2, 1343, 2, 900, 1369}, {2, 1343, 0, 720, 1343}, {3, 1343, 2, 900, 1343},
        {2, 1342, 2, 900, 1342}, {2, 1343, 4, 900, 1343},
    };
    for (const auto& row : rows) {
        seen.clear();
        reg(S5, row.s5_value);
        arg(1, row.file);
        w8(kSetupByte, row.setup);
        timer_words(row.difference);
        ASSERT_TRUE(run(func_8003B080));
        EXPECT_EQ(seen_reg(0x8000C4F0, A1), row.file_loaded) << "S5 " << row.s5_value << " file " << row.file;
    }
}

TEST_F(FanHooks, PartIdOfTheBuilderStep) {
    record_at(0x80019E90);
    const uint32_t source = 0x80200000, half = 0x80200100, slot = 0x800A35D0;
    // The top bit is set on purpose: the halfword must reach v1 zero-extended as 0x9123, and a
    // signed load would give 0xFFFF9123.
    w16(half, 0x9123);
    w32(slot + 0x248, 0x80123450);
    // Id 2106 replaces the halfword at a1 when bytes 0, 9, 11 and 15 of the source are 7, 2, 0 and
    // 10. The later rows change byte 11, byte 0 and byte 15 one at a time, and each falls back to
    // the halfword.
    struct {
        uint8_t b0, b9, b11, b15;
        uint32_t v1;
    } rows[] = {{7, 2, 0, 10, 2106}, {7, 2, 1, 10, 0x9123}, {6, 2, 0, 10, 0x9123}, {7, 2, 0, 11, 0x9123}};
    for (const auto& row : rows) {
        w8(source, row.b0);
        w8(source + 9, row.b9);
        w8(source + 11, row.b11);
        w8(source + 15, row.b15);
        reg(S2, source);
        arg(1, half);
        reg(S1, slot);
        ASSERT_TRUE(run(func_8003B0D8));
        EXPECT_EQ(seen.at(0x80019E90).r[V1], gpr(row.v1));
        // Besides the part id, the continuation expects the word at slot+0x248 in v0 and
        // 0x800A0000 in t0, so the hook must leave both there.
        EXPECT_EQ(seen_reg(0x80019E90, V0), 0x80123450u);
        EXPECT_EQ(seen.at(0x80019E90).r[T0], guest(0x800A0000));
    }
}

TEST_F(FanHooks, SingleValueFlagOfTheSelectedSlots) {
    record_at(0x800F053C);
    // Option bit 0x200 turns the check on and bits 0 to 3 select slots; the flag is 1 when the
    // selected slots agree. 37 and 5 differ in bit 5 alone and count as equal, as do 63 and 31.
    // With options 0x205 slots 1 and 3 are ignored, so their 9 and 3 do no harm. One selected slot
    // agrees with itself, while none selected gives 0.
    struct {
        uint32_t options;
        uint8_t low[4];
        uint32_t flag;
    } rows[] = {
        {0x203, {5, 5, 0, 0}, 1},  {0x203, {5, 6, 0, 0}, 0},    {0x003, {5, 5, 0, 0}, 0},
        {0x200, {5, 5, 0, 0}, 0},  {0x20F, {37, 5, 5, 5}, 1},   {0x208, {1, 2, 3, 9}, 1},
        {0x205, {31, 9, 63, 3}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "options 0x" << row.options);
        reset_context();
        w32(0x800980A0, row.options);
        for (uint32_t k = 0; k < 4; ++k) w32(0x80175B58 + 4 * k, 0xABCDEF00 | row.low[k]);
        // Neither 0 nor 1, so a hook that forgets to write the flag fails in every row.
        stack_word(0x1C, 0x77);
        arg(0, 0x80300000);
        reg(S5, 0x80311111);
        ASSERT_TRUE(run(func_8003B130));
        EXPECT_EQ(w32(kStackTop + 0x1C), row.flag);
        // The hook must save the caller's s5 at sp+0x34 before it moves a0 into s5; in the other
        // order the caller's value would be lost.
        EXPECT_EQ(w32(kStackTop + 0x34), 0x80311111u);
        EXPECT_EQ(seen_reg(0x800F053C, S5), 0x80300000u);
        EXPECT_EQ(seen_reg(0x800F053C, SP), kStackTop);
    }
}

TEST_F(FanHooks, SlotValueOnlyForHoldingSlotsWhenTheFlagIsSet) {
    record_at(0x8001170C);
    // The flag is read from sp+0x1C, the offset where func_8003B130 stores it. When it is 1, the
    // slot's own byte or the linked slot's byte must have both bits of 0x0C. Own 0x08 with linked
    // 0x04 fails, so the bits of the two slots are not combined.
    struct {
        uint32_t flag;
        uint8_t own, linked;
        bool value;
    } rows[] = {
        {0, 0, 0, true}, {1, 0x0C, 0, true}, {1, 0x04, 0x0C, true}, {1, 0x08, 0x04, false}, {1, 0, 0, false},
    };
    for (const auto& row : rows) {
        seen.clear();
        reset_context();
        stack_word(0x1C, row.flag);
        arg(0, 1);
        reg(T0, 5);
        // A refused slot must return 0 without reaching the continuation; starting v0 at 0x99
        // shows that the hook wrote the 0.
        ctx.r2 = 0x99;
        w32(wrestler(1) + 0x0C, 3);
        w8(wrestler(1) + 0x6A, row.own);
        w8(wrestler(3) + 0x6A, row.linked);
        ASSERT_TRUE(run(func_8003B198));
        EXPECT_EQ(seen.count(0x8001170C), row.value ? 1u : 0u) << "flag " << row.flag << " own " << int(row.own);
        if (row.flag == 0) EXPECT_EQ(seen_reg(0x8001170C, T0), 788u);
        if (!row.value) EXPECT_EQ(v0(), 0u);
    }
}

TEST_F(FanHooks, CodeDispatchPicksTheResumeAndTheWrestlerPair) {
    constexpr uint32_t kNext = 0x800F07B4, kPair = 0x800F07C8;
    record_at(kNext);
    record_at(kPair);
    // Code 32 goes straight to kPair. Codes 19 and 20 go to kNext whatever the flag, and so does
    // 31 with slot byte 0. Code 25 needs a slot byte from 1 to 4 and a linked slot below 4: byte 4
    // with link 2 writes the halfwords 3 and 2 at sp+16 and sp+18, but link 4 is refused. t0
    // differs by path because the continuation receives whatever the last test left there.
    struct {
        int32_t code;
        uint32_t flag;
        uint8_t slot_byte;
        uint32_t linked;
        uint32_t resume, t0;
        bool pair_written;
    } rows[] = {
        {32, 1, 2, 1, kPair, 0, false},          {19, 1, 2, 1, kNext, 1, false},
        {19, 0, 2, 1, kNext, 0, false},          {20, 0, 2, 1, kNext, 0x80170000, false},
        {31, 1, 0, 1, kNext, 0x80170000, false}, {25, 1, 5, 1, kNext, 0x80170000, false},
        {25, 1, 2, 4, kNext, 0, false},          {25, 1, 4, 2, kPair, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " flag " << row.flag);
        seen.clear();
        reset_context();
        stack_word(0x1C, row.flag);
        stack_word(16, 0xEEEEEEEE);
        ctx.r2 = guest(uint32_t(row.code));
        w8(0x8016C012, row.slot_byte);
        // The slot byte counts from 1. Byte 0 wraps to 0xFFFFFFFF and so fails the bound below, as
        // byte 5 does, and no record outside the four slots is written.
        const uint32_t slot = uint32_t(row.slot_byte) - 1;
        if (slot < 4) w32(wrestler(slot) + 0x0C, row.linked);
        ASSERT_TRUE(run(func_8003B200));
        ASSERT_EQ(seen.count(row.resume), 1u);
        EXPECT_EQ(seen.at(row.resume).r[T0], guest(row.t0));
        if (row.pair_written) {
            EXPECT_EQ(w16(kStackTop + 16), slot);
            EXPECT_EQ(w16(kStackTop + 18), row.linked);
        } else {
            EXPECT_EQ(w32(kStackTop + 16), 0xEEEEEEEEu);
        }
    }
}

TEST_F(FanHooks, AfterMatchJumpGoesThroughEntry16) {
    record_at(0x80386D10);
    // The target is read from memory when the hook runs, so whoever fills the table decides where
    // it goes. This is also the value that the start-up test expects in entry 16.
    w32(0x80089020, 0x80386D10);
    ASSERT_TRUE(run(func_8003B268));
    EXPECT_EQ(seen_reg(0x80386D10, AT), 0x80386D10u);
}

TEST_F(FanHooks, SoundWordRememberedOnlyForTheMatchOverlaysCall) {
    record_at(0x80016504);
    const uint32_t data = 0x80200000, words = 0x80201000;
    w32(0x80056FD0, data);
    w32(data + 0x2C, words);
    for (uint32_t i = 0; i < 100; ++i) w32(words + 4 * i, 0x1000 + i);
    w16(0x80040892, 0x8001);
    // The index into the word list is the voice minus 24: voice 34 takes word 10 and voice 113
    // word 89. 33 and 114 lie just outside the range, and the last row has a return address other
    // than 0x800E6F2C.
    struct {
        uint32_t ra, voice, remembered;
    } rows[] = {
        {0x800E6F2C, 34, 0x1000 + 10}, {0x800E6F2C, 113, 0x1000 + 89}, {0x800E6F2C, 33, 0},
        {0x800E6F2C, 114, 0},          {0x800E6F30, 50, 0},
    };
    for (const auto& row : rows) {
        // The word must be set to 0 when nothing is remembered, not left alone; 0xDEAD tells the
        // two apart.
        w32(0x8003C3EC, 0xDEAD);
        ctx.r31 = guest(row.ra);
        arg(0, row.voice);
        ASSERT_TRUE(run(func_8003C2A8));
        EXPECT_EQ(w32(0x8003C3EC), row.remembered) << "voice " << row.voice;
        EXPECT_EQ(seen.at(0x80016504).r[V0], guest(0xFFFF8001));
        EXPECT_EQ(seen.at(0x80016504).r[V1], guest(0x80040000));
    }
}

TEST_F(FanHooks, RememberedSoundLoopsFromItsStart) {
    record_at(0x800290C0);
    const uint32_t voice = 0x80200000;
    // The word at +0x18 (0x600) is copied to +0x30 when the sound equals the word at 0x8003C3EC,
    // which func_8003C2A8 writes, the word at +0x38 is 1 and +0x30 is still 0. The last row shows
    // that a loop value already present, 0x10, is kept.
    struct {
        uint32_t sound, once, loop;
        uint32_t loop_after;
    } rows[] = {{0x44, 1, 0, 0x600}, {0x45, 1, 0, 0}, {0x44, 2, 0, 0}, {0x44, 1, 0x10, 0x10}};
    for (const auto& row : rows) {
        w32(0x8003C3EC, 0x44);
        w32(voice + 0x20, row.sound);
        w32(voice + 0x38, row.once);
        w32(voice + 0x30, row.loop);
        w32(voice + 0x18, 0x600);
        w32(voice + 0x24, 0x80001234);
        reg(S0, voice);
        ASSERT_TRUE(run(func_8003C304));
        EXPECT_EQ(w32(voice + 0x30), row.loop_after);
        EXPECT_EQ(seen.at(0x800290C0).r[V0], guest(0x80001234));
        EXPECT_EQ(seen_reg(0x800290C0, V1), 0x00FF0000u);
    }
}

TEST_F(FanHooks, RecordFlagCopiesRestoreTheEntrantsRegisters) {
    record_at(0x800F432C);
    record_at(0x800F4204);
    const uint32_t a = 0x80200000, b = 0x80200100;
    // The copy moves the bit both ways: b's 0x40 clear turns a's 0x20 off, so 0x20 becomes 0x00 in
    // row two. The merge can turn b's 0x40 on but not off, as row one shows. It also drops the top
    // two bits of b+4 whatever a holds: 0xC1 becomes 0x01.
    struct {
        uint8_t a2, b11, b4;
        uint8_t copy_a2, copy_b11;      // after func_8003C350 (copy b's 0x40 into a's 0x20)
        uint8_t merge_b11, merge_b4;    // after func_8003C380 (set only, clear b4 bits)
    } rows[] = {
        {0x00, 0x40, 0xFF, 0x20, 0x40, 0x40, 0x3F},
        {0x20, 0x00, 0xC1, 0x00, 0x00, 0x40, 0x01},
        {0xDF, 0xBF, 0x00, 0xDF, 0xBF, 0xBF, 0x00},
        {0xFF, 0x40, 0x80, 0xFF, 0x40, 0x40, 0x00},
    };
    for (const auto& row : rows) {
        for (bool merge : {false, true}) {
            w8(a + 2, row.a2);
            w8(b + 11, row.b11);
            w8(b + 4, row.b4);
            reg(S0, a);
            reg(S1, b);
            // Both hooks leave through code that belongs to their caller, so ra and s1 must be
            // reloaded from these stack words before the jump.
            stack_word(0x20, 0x800F4100);
            stack_word(0x1C, 0x80277777);
            ASSERT_TRUE(run(merge ? func_8003C380 : func_8003C350));
            const uint32_t resume = merge ? 0x800F4204 : 0x800F432C;
            ASSERT_EQ(seen.count(resume), 1u);
            EXPECT_EQ(seen_reg(resume, RA), 0x800F4100u);
            EXPECT_EQ(seen_reg(resume, S1), 0x80277777u);
            if (merge) {
                EXPECT_EQ(w8(a + 2), row.a2);
                EXPECT_EQ(w8(b + 11), row.merge_b11);
                EXPECT_EQ(w8(b + 4), row.merge_b4);
            } else {
                EXPECT_EQ(w8(a + 2), row.copy_a2);
                EXPECT_EQ(w8(b + 11), row.copy_b11);
                EXPECT_EQ(w8(b + 4), row.b4);
            }
            seen.clear();
        }
    }
}

TEST_F(FanHooks, VoiceFilterFollowsTheResidentFrontEnd) {
    record_at(0x80024FB8);
    // Wiping a0, a1 and ra makes the fake behave like a call that keeps none of them. The hook
    // must save all three around it, since the continuation is checked for their first values.
    fake(0x8002A620, [](uint8_t*, zarnet_context* c) {
        c->r4 = 0;
        c->r5 = 0;
        c->r31 = 0;
    });
    const uint32_t voice = 0x80200000, entries = 0x80210000;
    w32(0x80056FD0, 0x80300000);
    w32(0x8008DEC8, entries);
    // Row one has a data pointer that differs from the word at 0x80056FD0, so the voice is left
    // alone. In the others the two probe words select 40 or 0, which goes to +0xCA and +0xCC. The
    // update call is made when that value differs from the previous one, so 40 after 40 makes
    // none.
    struct {
        uint32_t data, probe, probe2;
        uint8_t previous;
        uint8_t ca, cc;
        bool update;
    } rows[] = {
        {0x80300004, 0x080465B6, 0, 0, 0x77, 0, false}, {0x80300000, 0x080465B6, 0, 40, 40, 40, false},
        {0x80300000, 0x080465B6, 0, 0, 40, 40, true},   {0x80300000, 0x02002021, 0x27BDFFA0, 0, 40, 40, true},
        {0x80300000, 0x02002021, 0x27BDFFA4, 40, 0, 0, true}, {0x80300000, 0x12345678, 0, 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "probe 0x" << row.probe << " previous " << int(row.previous));
        calls.clear();
        seen.clear();
        reset_context();
        w32(voice + 0x7C, row.data);
        w32(0x8011950C, row.probe);
        w32(0x800EFC18, row.probe2);
        w8(voice + 0xCC, row.previous);
        w8(voice + 0xCA, 0x77);
        arg(0, voice);
        arg(1, 3);
        ctx.r31 = guest(0x80024800);
        ASSERT_TRUE(run(func_8003C3F8));
        EXPECT_EQ(w8(voice + 0xCA), row.ca);
        EXPECT_EQ(w8(voice + 0xCC), row.cc);
        const auto updates = calls_to(0x8002A620);
        ASSERT_EQ(updates.size(), row.update ? 1u : 0u);
        if (row.update) {
            // Entries are 28 bytes long and indexed by a1, so index 3 gives 0x80210054.
            EXPECT_EQ(updates[0].a0, entries + 28 * 3);
            EXPECT_EQ(updates[0].a1, uint32_t(row.cc));
        }
        EXPECT_EQ(seen_reg(0x80024FB8, A0), voice);
        EXPECT_EQ(seen_reg(0x80024FB8, A1), 3u);
        EXPECT_EQ(seen_reg(0x80024FB8, RA), 0x80024800u);
        EXPECT_EQ(seen_reg(0x80024FB8, SP), kStackTop);
    }
}

TEST_F(FanHooks, ParticipantVariantLookupLastMatchingRowWins) {
    // Stands for the ordinary lookup, whose 77 is the answer when no table row matches. It
    // receives the word at 0x8003FD90 in v0 and destroys a0, which the test expects back intact.
    fake(0x80009F4C, [](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r2), 0x80250000u);
        c->r2 = 77;
        c->r4 = 0; // the hook restores its a0
    });
    w32(0x8003FD90, 0x80250000);
    const uint32_t ids[] = {10, 20, 30, 40};
    // 0xFFFFFF06 has to match variant 2, so bit 2 and the upper three bytes of the stored word
    // must be ignored.
    const uint32_t variants[] = {0, 1, 0xFFFFFF06, 3};
    for (uint32_t k = 0; k < 4; ++k) {
        w32(0x800A0730 + 4 * k, ids[k]);
        w32(0x800A0730 + 4 * k + 0x2E88, variants[k]);
    }
    struct Row {
        uint16_t id;
        uint8_t variant, value;
    };
    // For id 30 with variant 2 the rows give 5 and then 9, and the later one wins. Id 0 ends the
    // table, so the 13 behind it must not be found. Id 20 has variant 1 but a row for variant 2
    // only, and falls back to 77.
    const Row table[] = {{30, 2, 5}, {30, 1, 6}, {20, 2, 7}, {30, 2, 9}, {40, 3, 11}, {0, 0, 0}, {30, 2, 13}};
    for (uint32_t i = 0; i < std::size(table); ++i) {
        w16(0x8003C598 + 4 * i, table[i].id);
        w8(0x8003C598 + 4 * i + 2, table[i].variant);
        w8(0x8003C598 + 4 * i + 3, table[i].value);
    }
    struct {
        uint32_t id, v0;
    } rows[] = {{30, 9}, {20, 77}, {40, 11}, {10, 77}, {50, 77}};
    for (const auto& row : rows) {
        reset_context();
        arg(0, row.id);
        ASSERT_TRUE(run(func_8003C500));
        EXPECT_EQ(v0(), row.v0) << "id " << row.id;
        EXPECT_EQ(reg(A0), row.id);
        EXPECT_EQ(reg(SP), kStackTop);
        EXPECT_EQ(reg(RA), kReturnAddress);
    }
}

// Text codes 0xFF00-0xFFD5 from the sound data's text block; every other code
// goes through the library-space table to the game's lookup.
TEST_F(FanHooks, TextCodesOfTheFarTextBlock) {
    record_at(0x800E9EF0);
    w32(0x80056FD0, 0x80300000);
    // Texts are 32 bytes apart, so 0xFFD5 is number 213 at 0x16C0 + 6816. 0xFFD6 is the first code
    // past the block and reaches the game's lookup, while 0xFFE0 and 0xFE43 get fixed addresses
    // from the table.
    struct {
        uint32_t code;
        uint32_t v0; // 0: the game's lookup
    } rows[] = {
        {0xFF00, 0x80300000 + 0x16C0}, {0xFFD5, 0x80300000 + 0x16C0 + 32 * 213}, {0xFFD6, 0},
        {0xFFE0, 0x8002C050},          {0xFE43, 0x8002C550},                     {0x1234, 0},
    };
    for (const auto& row : rows) {
        seen.clear();
        reset_context();
        arg(0, row.code);
        ASSERT_TRUE(run(func_8003C5D0));
        if (row.v0 != 0) {
            EXPECT_EQ(v0(), row.v0) << std::hex << row.code;
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.count(0x800E9EF0), 1u) << std::hex << row.code;
            EXPECT_EQ(seen_reg(0x800E9EF0, A1), row.code);
            // The game's lookup is called from inside the hook's own 24-byte frame, so sp is lower
            // here than at the hook's entry.
            EXPECT_EQ(seen_reg(0x800E9EF0, SP), kStackTop - 24);
        }
    }
}

TEST_F(FanHooks, SlotRecordHalfwordsFromTheOffsetTable) {
    record_at(0x80019138);
    const uint32_t record = 0x800A35D0, table = 0x80200000, source = 0x80201000;
    w32(0x8004438C + 4 * 2, table);
    w32(table + 4 * 3, source);
    // Kind 13 copies the source's +0x10 to the record's +0x58 and its +0x1A to +0x80, each on its
    // own and only if not zero. A null record, a null table word or kind 12 leaves both markers,
    // 0xAAAA and 0xBBBB, in place.
    struct {
        uint32_t kind, record;
        uint16_t h10, h1a;
        uint16_t at58, at80;
        uint32_t table_word;
    } rows[] = {
        {13, record, 0x111, 0x222, 0x111, 0x222, table}, {13, record, 0, 0x222, 0xAAAA, 0x222, table},
        {13, record, 0x111, 0, 0x111, 0xBBBB, table},    {12, record, 0x111, 0x222, 0xAAAA, 0xBBBB, table},
        {13, 0, 0x111, 0x222, 0xAAAA, 0xBBBB, table},     {13, record, 0x111, 0x222, 0xAAAA, 0xBBBB, 0},
    };
    for (const auto& row : rows) {
        w32(0x8004438C + 4 * 2, row.table_word);
        w16(record + 0x58, 0xAAAA);
        w16(record + 0x80, 0xBBBB);
        w16(source + 0x10, row.h10);
        w16(source + 0x1A, row.h1a);
        reg(S1, row.record);
        reg(S3, 3);
        reg(S5, 2);
        reg(S6, row.kind);
        ASSERT_TRUE(run(func_80041098));
        EXPECT_EQ(w16(record + 0x58), row.at58);
        EXPECT_EQ(w16(record + 0x80), row.at80);
        EXPECT_EQ(seen_reg(0x80019138, V0), row.kind * 4);
    }
    // The kind is taken from the low 16 bits with its sign, then multiplied by 4: -1 gives -4, or
    // 0xFFFFFFFC. Using the full register would give 0x7FFFC.
    reg(S6, 0x1FFFF); // 16-bit signed -1
    ASSERT_TRUE(run(func_80041098));
    EXPECT_EQ(seen.at(0x80019138).r[V0], guest(0xFFFFFFFC));
}

// ---- hack_ovl_a -------------------------------------------------------------

TEST_F(FanHooks, ListValueByKindThroughBothHooks) {
    record_at(0x80162ACC);
    record_at(0x8012E768);
    const uint32_t record = 0x80200000;
    // Kind 20744 stores 93 and 20745 stores 121 at +0x76; other kinds leave 0x4444 there. t1 ends
    // as 121 even when nothing matched, because it holds the last candidate value.
    struct {
        uint16_t kind, value;
        uint32_t t1;
    } rows[] = {{20744, 93, 93}, {20745, 121, 121}, {20746, 0x4444, 121}, {0, 0x4444, 121}};
    for (const auto& row : rows) {
        for (bool from_frame : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << row.kind << (from_frame ? " frame hook" : " list hook"));
            seen.clear();
            w16(record + 0x60, row.kind);
            w16(record + 0x76, 0x4444);
            w8(record + 0x4C, 0xFE);
            w16(record + 0x74, 0x8002);
            uint32_t resume;
            if (from_frame) {
                w32(0x80176468, record);
                ASSERT_TRUE(run(func_80104D40));
                resume = 0x8012E768;
                EXPECT_EQ(seen_reg(resume, V0), record);
            } else {
                arg(0, record);
                ASSERT_TRUE(run(func_80104D00));
                resume = 0x80162ACC;
                // The list hook must also load the byte at +0x4C and the halfword at +0x74 with
                // sign: 0xFE arrives as -2 and 0x8002 as 0xFFFF8002.
                EXPECT_EQ(seen.at(resume).r[V1], guest(0xFFFFFFFE));
                EXPECT_EQ(seen.at(resume).r[V0], guest(0xFFFF8002));
            }
            EXPECT_EQ(w16(record + 0x76), row.value);
            EXPECT_EQ(seen_reg(resume, T0), row.kind);
            EXPECT_EQ(seen_reg(resume, T1), row.t1);
        }
    }
    // The frame hook reads the current object anew each time.
    w16(record + 0x160, 20744);
    w32(0x80176468, record + 0x100);
    ASSERT_TRUE(run(func_80104D40));
    EXPECT_EQ(w16(record + 0x176), 93);
}

// The match overlay holds other routines AT these addresses: the hooks answer
// only while ovl_a (and so hack_ovl_a) is resident.
TEST_F(FanHooks, OvlAHooksAnswerOnlyBesideOvlA) {
    load_section(Section::ovl_a);
    load_section(Section::hack_ovl_a);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80104D00)), &func_80104D00);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80104D40)), &func_80104D40);
    // Loading ovl_d must withdraw the hooks by itself; nothing here unloads hack_ovl_a.
    load_section(Section::ovl_d);
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x80104D00)), &func_80104D00);
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x80104D40)), &func_80104D40);
    // This read names ovl_a alone, yet the hook has to be found again afterwards, so the hook
    // section must come back together with its overlay.
    EXPECT_TRUE(zarnet::overlays::on_cartridge_read(0x0004BF40, 0x800E6AF0)); // ovl_a read back in
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80104D00)), &func_80104D00);
}

} // namespace
