// The fan edition's routines in the main segment's library space: text codes,
// entry-record fix-up, deferred heap release, halfword substitutions, far
// stubs and the object-slot record rewrites of the builder chain.
#include <cfenv>

#include "fan_edition_kit.hpp"

// Runs routines one at a time on prepared guest memory and registers, then compares the registers
// and memory they leave. Many of these routines end by jumping elsewhere, so a test first puts a
// recorder at each expected destination; the recorder stores the registers on arrival, and the
// test reads the jump's outcome from that snapshot. Most tests loop over a table of rows, and
// where a loop checks which destination was reached it clears the snapshots before each run. The
// later tests share a signed mode word, per-slot value words and 624-byte slot records, which
// together decide whether a special rewrite applies.
GAME_DECL(8002C560);
GAME_DECL(8002C5A8);
GAME_DECL(80030C5C);
GAME_DECL(80030C7C);
GAME_DECL(80030CA8);
GAME_DECL(80030D0C);
GAME_DECL(80030D28);
GAME_DECL(80030D44);
GAME_DECL(80030D60);
GAME_DECL(80031300);
GAME_DECL(80031580);
GAME_DECL(80031608);
GAME_DECL(800317C0);
GAME_DECL(800317DC);
GAME_DECL(800317F4);
GAME_DECL(8003180C);
GAME_DECL(80031824);
GAME_DECL(800318D0);
GAME_DECL(80031AC0);
GAME_DECL(80031B28);
GAME_DECL(80031C00);
GAME_DECL(80031878);
GAME_DECL(80031C74);
GAME_DECL(80031E68);
GAME_DECL(80031E88);
GAME_DECL(80031F70);
GAME_DECL(80031FE8);
// Routines declared this way are called below as static_1_ plus the address, while the plain
// declarations above give func_ plus the address.
GAME_DECL_STATIC(1, 8002C610);
GAME_DECL_STATIC(1, 800313F4);
GAME_DECL_STATIC(1, 80031434);
GAME_DECL_STATIC(1, 80031474);
GAME_DECL_STATIC(1, 800314E4);
GAME_DECL_STATIC(1, 80031660);

namespace {

using namespace game_test;
using namespace regs;
using game_code::fan::kFarWorkArea;
using game_code::fan::kWorkAreaPointer;

// Signed word that gates the special cases. In the tests below -5 lets the rewrites happen, -10
// switches a negative slot value to the alternate word, and 0 leaves the ordinary path.
constexpr uint32_t kMode = 0x80118AA0;
// Records lie 624 (0x270) bytes apart, so slot 1 is at 0x800A3840. Several tests fill offsets 0 to
// 0x26E with a marker, which covers exactly one record.
constexpr uint32_t slot_record(uint32_t k) { return 0x800A35D0 + 624 * k; }
// Objects lie 5500 bytes apart, so slot 2 is at 0x800953F8. The object and the record of one slot
// share the index k.
constexpr uint32_t slot_object(uint32_t k) { return 0x80092900 + 5500 * k; }

// Adds the recorders for jump destinations to the common fixture. A recorder changes no register,
// so what it stores is exactly what the routine handed on.
class LibrarySpace : public FanEditionTest {
protected:
    // Keyed by destination address. A second arrival at the same address replaces the first
    // snapshot, so this map tells where control went but not how often.
    std::map<uint32_t, Registers> seen;
    // The lambda keeps this and its own copy of vram, so one recorder body serves any number of
    // addresses. An installed recorder stays usable after seen is cleared, which is why loops
    // clear only the map.
    void record_at(uint32_t vram) {
        fake(vram, [this, vram](uint8_t*, zarnet_context* c) { seen[vram] = Registers::of(*c); });
    }
    bool reached(uint32_t vram) const { return seen.count(vram) != 0; }
    // Throws std::out_of_range when the address was not reached, so callers first establish
    // arrival with reached or expect_only.
    uint32_t seen_reg(uint32_t vram, int r) const { return U32(seen.at(vram).r[r]); }

    // Only the given continuation was reached.
    void expect_only(uint32_t vram) {
        // The size check catches a second destination as well as a wrong one, but only among
        // addresses that have a recorder, and only if seen was cleared before the run.
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_TRUE(reached(vram)) << std::hex << "expected 0x" << vram;
    }

    // The special-mode routine asks whether the builder that called the
    // rewrite returns to 0x800FD190: a return address in the builder's frame,
    // 0x2D0 above the rewrite's sp.
    void builder_returns_to_front_end(bool yes) { stack_word(0x2D0, yes ? 0x800FD190 : 0x800FD194); }
};

// ---- text codes, entry records, heap release ----------------------------------

TEST_F(LibrarySpace, TextCodeTableBoundaries) {
    record_at(0x800E9EF0);
    // Each code owns 16 bytes of table: 0xFFEC is 12 codes after 0xFFE0, and 0x8002C050 + 12 * 16
    // = 0x8002C110. The range from 0xFE00 follows directly at 0x8002C120. The rows take both ends
    // of both ranges and their outer neighbours. 0xDFE00 has the low halfword 0xFE00, so it shows
    // that the upper bits count too.
    struct {
        uint32_t code, v0; // v0 0: the game's own lookup
    } rows[] = {
        {0xFFE0, 0x8002C050}, {0xFFEC, 0x8002C110}, {0xFE00, 0x8002C120}, {0xFE43, 0x8002C550},
        {0xFE44, 0},          {0xFFED, 0},          {0xFFDF, 0},          {0xDFE00, 0},
    };
    for (const auto& row : rows) {
        seen.clear();
        reset_context();
        arg(0, row.code);
        ASSERT_TRUE(run(func_8002C560));
        if (row.v0 != 0) {
            EXPECT_EQ(v0(), row.v0) << std::hex << row.code;
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(reg(SP), kStackTop);
        } else {
            ASSERT_TRUE(reached(0x800E9EF0)) << std::hex << row.code;
            // The lookup finds the code in A1 and a 24-byte frame still open, whereas the table
            // path above must give the stack pointer back unchanged.
            EXPECT_EQ(seen_reg(0x800E9EF0, A1), row.code);
            EXPECT_EQ(seen_reg(0x800E9EF0, SP), kStackTop - 24);
        }
    }
}

TEST_F(LibrarySpace, EntryRecordFixUp) {
    const uint32_t block = 0x80300000, own = 0x80320000;
    // A pointer that no read may follow: the fix-up must stop before it.
    w32(0x8003FAB0 + 4 * 115, 0x7FFFFFF0);
    // Record v1 is expected at block + 192 * v1. The byte at +10 becomes c only if it equals c's
    // low bits, as 5 does for 0x25 and 3 for 0xE3. The other rows each fail one condition: a
    // different byte, an address that belongs to another index, index 115 or -1, or a zero block
    // word.
    struct {
        uint32_t block_word;
        uint32_t v0, v1;
        uint8_t c, before, after;
    } rows[] = {
        {block, block + 192 * 114, 114, 0x25, 5, 0x25}, {block, block + 192 * 114, 114, 0x25, 6, 6},
        {block, block + 192 * 114, 114, 0x05, 5, 5},     {block, block + 192 * 3, 3, 0xE3, 3, 0xE3},
        {block, block + 192 * 3, 4, 0x25, 5, 5},         {block, block + 192 * 115, 115, 0x25, 5, 5},
        {0, block + 192 * 3, 3, 0x25, 5, 5},             {block, block - 192, 0xFFFFFFFF, 0x25, 5, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "index " << int32_t(row.v1) << " c " << int(row.c));
        w32(0x8003FD90, row.block_word);
        // The unsigned comparison leaves out 115 and 0xFFFFFFFF alike. Writing for 115 would
        // replace the bad pointer planted above, and the row would no longer show that the index
        // is checked before the read.
        if (row.v1 < 115) {
            w32(0x8003FAB0 + 4 * row.v1, own);
            w8(own + 4, row.c);
        }
        w8(row.v0 + 10, row.before);
        // The routine takes its inputs in V0 and V1, not in argument registers, and V0 must come
        // out unchanged because the code it is patched into still holds the record address there.
        ctx.r2 = guest(row.v0);
        ctx.r3 = guest(row.v1);
        ASSERT_TRUE(run(func_8002C5A8));
        EXPECT_EQ(w8(row.v0 + 10), row.after);
        EXPECT_EQ(v0(), row.v0);
    }
}

TEST_F(LibrarySpace, DeferredReleaseFreesEachBlockOnceOneCallLate) {
    fake(0x80000A00, [](uint8_t*, zarnet_context* c) { c->r31 = 0; });
    // The block starts in the word at 0x8002C608 and the word after 0x8002C608 starts empty. Call
    // 0 therefore has nothing to free, call 1 frees 0x80250000, and call 2 shows that it is not
    // freed a second time.
    w32(0x8002C60C, 0);
    w32(0x8002C608, 0x80250000);
    const uint32_t expected_frees[][1] = {{0}, {0x80250000}, {0}};
    for (int call = 0; call < 3; ++call) {
        calls.clear();
        reset_context();
        // Set again before every call, so the zero expected below has to be written by each call
        // and cannot be left over from the one before.
        w16(0x80056360, 9);
        ASSERT_TRUE(run(static_1_8002C610));
        const auto frees = calls_to(0x80000A00);
        if (expected_frees[call][0] == 0) {
            EXPECT_TRUE(frees.empty()) << "call " << call;
        } else {
            ASSERT_EQ(frees.size(), 1u) << "call " << call;
            EXPECT_EQ(frees[0].a0, expected_frees[call][0]);
        }
        EXPECT_EQ(w32(0x8002C608), 0u);
        EXPECT_EQ(w16(0x80056360), 0);
        EXPECT_EQ(reg(RA), kReturnAddress);
        EXPECT_EQ(reg(SP), kStackTop);
    }
}

// ---- halfword substitutions and far stubs ---------------------------------------

TEST_F(LibrarySpace, SubstituteHalfwordsForTheNamedAddressOnly) {
    w16(0x80030CBC, 0x1111);
    w16(0x80030CBC + 2 * 3, 0x3333);
    // This value sits at the named address itself. Reading it would give 0x9999, so the expected
    // 0x1111 and 0x3333 prove that the read was redirected.
    w16(0x8016B15E, 0x9999);
    // The top bit is set on purpose: the expected 0x8000 in the full register shows that the
    // halfword is zero-extended.
    w16(0x80200000, 0x8000);
    reg(S0, 0x8016B15E);
    ASSERT_TRUE(run(func_80030C5C));
    EXPECT_EQ(ctx.r4, 0x1111u);
    reg(S0, 0x80200000);
    ASSERT_TRUE(run(func_80030C5C));
    EXPECT_EQ(ctx.r4, 0x8000u);

    // The second routine tests T5 and uses S3 as a halfword index into the substitutes: 0x80030CBC
    // + 2 * 3 holds 0x3333. For another address the result is 0x8003, the halfword 0x8000 plus the
    // 3 in S3.
    reg(S3, 3);
    reg(T5, 0x8016B15E);
    ASSERT_TRUE(run(func_80030C7C));
    EXPECT_EQ(ctx.r4, 0x3333u);
    reg(T5, 0x80200000);
    ASSERT_TRUE(run(func_80030C7C));
    EXPECT_EQ(ctx.r4, 0x8003u);
}

TEST_F(LibrarySpace, StubsJumpToTheWorkAreaPointerReadAtJumpTime) {
    record_at(0x8012B278);
    // Cleared first, so the 9 seen at the destination must come from the stub. This stub goes to a
    // fixed address; the three below compute theirs.
    ctx.r2 = 0;
    ASSERT_TRUE(run(func_80030CA8));
    EXPECT_EQ(seen_reg(0x8012B278, V0), 9u);

    struct {
        TranslatedFunc* stub;
        int32_t offset;
    } rows[] = {{func_80030D0C, 0x1D6A0}, {func_80030D28, 0x1D830}, {func_80030D44, 0x1C010}};
    // Two pointer values are tried because a stub with a built-in destination would pass with one.
    // The destination moves with the pointer, so each round needs its own recorder.
    for (uint32_t w : {kFarWorkArea, kFarWorkArea + 0x40}) {
        for (const auto& row : rows) {
            const uint32_t target = w + uint32_t(row.offset);
            seen.clear();
            record_at(target);
            w32(kWorkAreaPointer, w);
            ctx.r31 = guest(0x8001B5D0);
            ASSERT_TRUE(run(row.stub));
            ASSERT_TRUE(reached(target)) << std::hex << target;
            // The stub jumps through T9 and leaves RA alone, so the destination returns straight
            // to the stub's caller.
            EXPECT_EQ(seen_reg(target, T9), target);
            EXPECT_EQ(seen_reg(target, RA), 0x8001B5D0u);
        }
    }
}

TEST_F(LibrarySpace, ParticipantLoopEndRestoresItsFrameAndRoundingMode) {
    // The routine changes the host's floating-point rounding mode, which outlives the call and
    // would affect later tests, so the old mode is kept here.
    const int saved_mode = std::fegetround();
    record_at(0x803657A4);
    w32(kWorkAreaPointer, kFarWorkArea);
    const uint32_t frame = push_frame(96);
    // Frame layout: the even registers f0 to f18 at 0x00 to 0x24, seven general registers at 0x28
    // to 0x40, and the floating-point control word at 0x44. Its low two bits select the rounding
    // mode, and 1 means toward zero.
    for (uint32_t i = 0; i < 10; ++i) frame_word(4 * int(i), 0x3F800000 + i);
    const uint32_t words[] = {0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005, 0x80000006, 0x80031000};
    for (uint32_t i = 0; i < 7; ++i) frame_word(0x28 + 4 * int(i), words[i]);
    frame_word(0x44, 0x01000001); // toward zero
    w16(0x800A3680, 0xBEEF);
    ctx.f1.u32l = 0x12345678;
    ASSERT_TRUE(run(func_80030D60));
    // The mode is read and put back before any assertion, because a failing ASSERT returns at once
    // and would skip the restore.
    const int mode = std::fegetround();
    std::fesetround(saved_mode);
    EXPECT_EQ(mode, FE_TOWARDZERO);
    ASSERT_TRUE(reached(0x803657A4));
    const Registers& r = seen.at(0x803657A4);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(uint32_t(r.f[2 * i]), 0x3F800000 + i) << "f" << 2 * i;
    EXPECT_EQ(r.f[1], 0x12345678u) << "odd registers stay";
    const int restored[] = {V0, V1, A0, A1, A2, A3, RA};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.r[restored[i]], guest(words[i]));
    EXPECT_EQ(U32(r.r[SP]), frame + 96);
    // The last two checks cover registers that are loaded, not restored: T0 holds the address of
    // the halfword at +0xB0 in slot record 0, and T1 its zero-extended value.
    EXPECT_EQ(r.r[T0], guest(0x800A3680));
    EXPECT_EQ(U32(r.r[T1]), 0xBEEFu);
}

// ---- slot offsets ---------------------------------------------------------------

TEST_F(LibrarySpace, SpecialOffsetBySlotValue) {
    // An offset comes back only when V0 is 36, S1 is exactly a slot record and the value is a
    // known one; otherwise AT is 0. The alternate word counts only when the main value is negative
    // and the mode is -10: -5 with alternate 7 gives 200, and at mode -9 it gives 0. In the last
    // row the main 7 is used although the alternate is 9.
    struct {
        uint32_t v0_value, record;
        int32_t value, alternate, mode;
        uint32_t at;
    } rows[] = {
        {36, slot_record(1), 268, 0, 0, 196},   {36, slot_record(1), -5, 7, -10, 200},
        {36, slot_record(1), -5, 7, -9, 0},     {36, slot_record(0), 259, 0, 0, 188},
        {36, slot_record(2), 260, 0, 0, 188},   {36, slot_record(3), 9, 0, 0, 196},
        {36, slot_record(0), 8, 0, 0, 0},       {35, slot_record(0), 7, 0, 0, 0},
        {36, slot_record(0) + 4, 7, 0, 0, 0},   {36, slot_record(0), 7, 9, -10, 200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "record 0x" << row.record << std::dec << " value " << row.value);
        // Integer division maps slot_record(0) + 4 to slot 0 as well, so a usable value 7 is
        // stored there and the expected 0 can come only from the address check.
        const uint32_t k = (row.record - slot_record(0)) / 624;
        w32(0x80119118 + 4 * k, uint32_t(row.value));
        w32(0x801190A0 + 4 * k, uint32_t(row.alternate));
        w32(kMode, uint32_t(row.mode));
        // With a different value in every register, the comparison below can name any register
        // changed besides AT. Callers are in the middle of other work and rely on the rest being
        // kept.
        distinct_registers();
        ctx.r2 = row.v0_value;
        reg(S1, row.record);
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(func_80031300));
        EXPECT_EQ(reg(AT), row.at);
        EXPECT_EQ(only_changed(before, Registers::of(ctx), {AT}), "");
    }
}

TEST_F(LibrarySpace, OffsetTableWordsThroughTheSlotOffset) {
    // Slot value 7 gives the offset 200, as in the test above, so V0 = 36 should read each special
    // table at +200. V0 = 8 is not special and is itself the offset into the plain table.
    w32(0x80119118, 7);
    w32(kMode, 0);
    for (uint32_t t : {0x8004438Cu, 0x80044BACu, 0x80045140u, 0x800451C0u}) {
        // Table address plus 1 or 2 makes each planted word unique, so a wrong result tells both
        // which table and which offset was read.
        w32(t + 200, t + 1);
        w32(t + 8, t + 2);
    }
    struct {
        TranslatedFunc* f;
        int result;
        uint32_t special, plain;
    } rows[] = {
        {static_1_800313F4, V1, 0x8004438C, 0x80045140},
        {static_1_80031434, V0, 0x80044BAC, 0x800451C0},
        {static_1_80031474, V0, 0x8004438C, 0x80045140},
    };
    for (const auto& row : rows) {
        for (uint32_t v0_value : {36u, 8u}) {
            reset_context();
            ctx.r2 = v0_value;
            reg(S1, slot_record(0));
            ASSERT_TRUE(run(row.f));
            EXPECT_EQ(reg(row.result), v0_value == 36 ? row.special + 1 : row.plain + 2);
            EXPECT_EQ(reg(SP), kStackTop);
            EXPECT_EQ(reg(RA), kReturnAddress);
        }
    }
}

TEST_F(LibrarySpace, SpecialModeSlotValue) {
    // These are the value words of slots 2 and 3 (0x80119118 + 4 * k) and the alternate word of
    // slot 3 (0x801190A0 + 4 * k).
    w32(0x80119120, 2564);
    w32(0x80119124, uint32_t(-3));
    w32(0x801190AC, 1794);
    // Mode -10 turns slot 3's negative value into its alternate 1794, while mode -5 hands back -3
    // itself. -1 is the answer when S1 is no slot record or the builder's return address differs.
    struct {
        uint32_t saved_ra, record;
        int32_t mode, at;
    } rows[] = {
        {0x800FD190, slot_record(2), -5, 2564}, {0x800FD190, slot_record(3), -10, 1794},
        {0x800FD190, slot_record(3), -5, -3},   {0x800FD190, 0x80200000, -5, -1},
        {0x800FD198, slot_record(2), -5, -1},
    };
    for (const auto& row : rows) {
        distinct_registers();
        w32(kMode, uint32_t(row.mode));
        // The routine is entered directly here and looks at 0x2D8 from its own sp. Seen from a
        // rewrite's sp the same word is at 0x2D0, so the two offsets must be kept 8 apart.
        stack_word(0x2D8, row.saved_ra);
        reg(S1, row.record);
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(static_1_800314E4));
        EXPECT_EQ(ctx.r1, guest(uint32_t(row.at)));
        EXPECT_EQ(only_changed(before, Registers::of(ctx), {AT}), "");
    }

    arg(1, 1947);
    reg(S3, 4);
    ASSERT_TRUE(run(static_1_80031660));
    // S3 goes from 4 to 25, and V0 is 0x80040000 plus the new S3 (0x19). An address formed from
    // the old S3 would end in 4.
    EXPECT_EQ(reg(S3), 25u);
    EXPECT_EQ(v0(), 0x80040019u);
    arg(1, 1948);
    ASSERT_TRUE(run(static_1_80031660));
    EXPECT_EQ(v0(), 0x80040019u);
    EXPECT_EQ(reg(S3), 25u);
}

// ---- record rewrites --------------------------------------------------------------

TEST_F(LibrarySpace, KindIndexStepAndThe1944Rewrite) {
    record_at(0x80019248);
    record_at(0x800190B8);
    w32(0x80119118, 2564);
    const uint32_t rec = slot_record(0);
    // In the ordinary case V0 is scaled by 4 (3 becomes 12) for 0x800190B8, while index 0 goes to
    // 0x80019248. At mode -5 with slot value 2564 the step also goes to 0x80019248, with V0
    // unscaled, and only S4 = 119 gets the 1944 written. Modes 0 and -12 do not even touch AT,
    // which keeps its 0x55.
    struct {
        int32_t mode;
        uint32_t v0_value, slot;
        uint32_t next, v0_next, at_next;
        bool rewritten;
    } rows[] = {
        {0, 3, 119, 0x800190B8, 12, 0x55, false},    {0, 0, 119, 0x80019248, 0, 0x55, false},
        {-2, 3, 119, 0x800190B8, 12, 9, false},      {-5, 3, 119, 0x80019248, 3, 2564, true},
        {-5, 3, 5, 0x80019248, 3, 2564, false},      {-12, 3, 119, 0x800190B8, 12, 0x55, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " S4 " << row.slot);
        seen.clear();
        reset_context();
        builder_returns_to_front_end(true);
        w32(kMode, uint32_t(row.mode));
        // The marker is renewed in each row so that a rewrite done by an earlier row cannot pass
        // for one in this row.
        w16(rec + 0x158, 0x7777);
        w16(rec + 0x15A, 0x7777);
        reg(S1, rec);
        reg(S4, row.slot);
        ctx.r2 = row.v0_value;
        ctx.r1 = 0x55;
        ASSERT_TRUE(run(func_80031580));
        expect_only(row.next);
        EXPECT_EQ(seen_reg(row.next, V0), row.v0_next);
        EXPECT_EQ(seen_reg(row.next, AT), row.at_next);
        EXPECT_EQ(w16(rec + 0x158), row.rewritten ? 1944 : 0x7777);
        EXPECT_EQ(w16(rec + 0x15A), row.rewritten ? 0 : 0x7777);
    }
}

TEST_F(LibrarySpace, SecondPartIdsOfKinds1944And1966) {
    record_at(0x8001A830);
    const uint32_t rec = slot_record(1);
    w32(kWorkAreaPointer, kFarWorkArea);
    record_at(kFarWorkArea + 0x1BA28);
    // For kind 1944 the far code is skipped and this saved word must arrive in RA, so that
    // 0x8001A830 returns to the builder's caller. The other kinds go on in the work area.
    stack_word(0x284, 0x80018FF0);
    for (uint16_t kind : {uint16_t(1944), uint16_t(1966), uint16_t(1965)}) {
        seen.clear();
        for (uint32_t f = 0x228; f < 0x240; f += 2) w16(rec + f, 0x7777);
        w8(rec + 0x24D, 0x77);
        w16(rec + 0x158, kind);
        reg(S1, rec);
        ASSERT_TRUE(run(func_80031608));
        if (kind == 1944) {
            expect_only(0x8001A830);
            EXPECT_EQ(seen_reg(0x8001A830, RA), 0x80018FF0u);
            // Entry i belongs at 0x228 + 2 * i, so 1947 is at 0x234 and 1948 at 0x23E. The four
            // 0x7777 entries are fields the rewrite must leave alone.
            const uint16_t expected[] = {0, 0, 0x7777, 0x7777, 0x7777, 0x7777, 1947, 1946, 1973, 1972, 1949, 1948};
            for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(w16(rec + 0x228 + 2 * i), expected[i]) << i;
            EXPECT_EQ(w8(rec + 0x24D), 0);
        } else {
            expect_only(kFarWorkArea + 0x1BA28);
            // Kind 1966 changes only this last pair and still goes on to the far code. Kind 1965
            // shows that a neighbouring kind changes nothing.
            EXPECT_EQ(w16(rec + 0x23C), kind == 1966 ? 5833 : 0x7777);
            EXPECT_EQ(w16(rec + 0x23E), kind == 1966 ? 5832 : 0x7777);
            EXPECT_EQ(w16(rec + 0x234), 0x7777);
        }
    }
}

TEST_F(LibrarySpace, ListSizeStepsAndTheSelectionByte) {
    record_at(0x80019440);
    record_at(0x8001BABC);
    record_at(0x8001BBA8);
    record_at(0x8001BC54);
    record_at(0x80123660);
    const uint32_t rec = slot_record(2), bytes = 0x80200000;
    // 0xF3 has its top bit set, which tells the two loads apart: through S0 it arrives in V1 as
    // 0xF3, and through V0 + 0x6B98 it arrives in V0 as 0xFFFFFFF3.
    w8(bytes, 0xF3);
    const uint32_t base = 0x80040010; // v0: an address the step adds 0x6B98 to
    w8(base + 0x6B98, 0xF3);
    // A zero in S0 or S1 selects another destination. When S1 is 0 the byte is not loaded and V0
    // keeps the base address. Only 6899 at +0x2FC forces the size 132, both in V1 and in the
    // record at +0x2FE; 6898 checks the neighbour.
    struct {
        TranslatedFunc* f;
        uint32_t s0_value, s1_value;
        uint16_t h2fc;
        uint32_t next, result_reg, result;
    } rows[] = {
        {func_800317C0, bytes, rec, 6899, 0x80123660, V1, 132},
        {func_800317C0, bytes, rec, 6898, 0x80019440, V1, 0xF3},
        {func_800317DC, bytes, rec, 0, 0x80019440, V1, 0xF3},
        {func_800317DC, 0, rec, 0, 0x8001BABC, V0, 0xFFFFFFF3},
        {func_800317F4, 0, rec, 0, 0x8001BABC, V0, 0xFFFFFFF3},
        {func_800317F4, 0, 0, 0, 0x8001BC54, V0, base},
        {func_8003180C, 0, rec, 0, 0x8001BBA8, V0, 0xFFFFFFF3},
        {func_8003180C, 0, 0, 0, 0x8001BC54, V0, base},
    };
    for (const auto& row : rows) {
        seen.clear();
        reset_context();
        w16(rec + 0x2FC, row.h2fc);
        w16(rec + 0x2FE, 0);
        reg(S0, row.s0_value);
        reg(S1, row.s1_value);
        reg(V0, base);
        ASSERT_TRUE(run(row.f));
        expect_only(row.next);
        EXPECT_EQ(seen_reg(row.next, int(row.result_reg)), row.result);
        EXPECT_EQ(w16(rec + 0x2FE), row.h2fc == 6899 ? 132 : 0);
    }
}

TEST_F(LibrarySpace, KindStepAndTheSpecialKindZero) {
    record_at(0x80018E70);
    record_at(0x80018F58);
    w32(0x80119118, 2564);
    // Kinds up to 28 go to 0x80018E70 and 29 goes to 0x80018F58. V0 is the kind shifted left by
    // 16, so 0x10005 counts as 5 there while S6 keeps its full value. Only kind 9 in the special
    // mode becomes 0, with the slot value 2564 left in AT.
    struct {
        int32_t mode;
        uint32_t kind;
        uint32_t next, kind_after, v0_next, at_next;
    } rows[] = {
        {-5, 9, 0x80018E70, 0, 0, 2564},          {0, 9, 0x80018E70, 9, 9u << 16, 9},
        {-5, 8, 0x80018E70, 8, 8u << 16, 9},      {0, 28, 0x80018E70, 28, 28u << 16, 9},
        {0, 29, 0x80018F58, 29, 29u << 16, 9},    {0, 0x10005, 0x80018E70, 0x10005, 5u << 16, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " kind " << row.kind);
        seen.clear();
        reset_context();
        builder_returns_to_front_end(true);
        w32(kMode, uint32_t(row.mode));
        reg(S1, slot_record(0));
        reg(S6, row.kind);
        ASSERT_TRUE(run(func_80031824));
        expect_only(row.next);
        EXPECT_EQ(seen_reg(row.next, S6), row.kind_after);
        EXPECT_EQ(seen_reg(row.next, V0), row.v0_next);
        EXPECT_EQ(seen_reg(row.next, AT), row.at_next);
    }
}

TEST_F(LibrarySpace, SlotsFiveAndEightStartAtKindZeroInTheSpecialCase) {
    // The kind step tested above is replaced by a recorder here, so S6 is seen as it enters that
    // step, before the step can change it.
    record_at(0x80031824);
    w32(0x80119118, 1794);
    // Only S4 = 5 or 8 in the special mode resets the kind to 0. The row with slot 6 gets as far
    // as loading the slot value into AT but keeps kind 4.
    struct {
        int32_t mode;
        uint32_t slot, kind_after, at_next;
    } rows[] = {{-5, 5, 0, 1794}, {-5, 8, 0, 1794}, {-5, 6, 4, 1794}, {0, 5, 4, 0x55}, {-2, 5, 4, 9}};
    for (const auto& row : rows) {
        seen.clear();
        reset_context();
        builder_returns_to_front_end(true);
        w32(kMode, uint32_t(row.mode));
        reg(S1, slot_record(0));
        reg(S4, row.slot);
        reg(S6, 4);
        ctx.r1 = 0x55;
        ASSERT_TRUE(run(func_80031AC0));
        expect_only(0x80031824);
        EXPECT_EQ(seen_reg(0x80031824, S6), row.kind_after) << "mode " << row.mode << " S4 " << row.slot;
        EXPECT_EQ(seen_reg(0x80031824, AT), row.at_next);
    }
}

TEST_F(LibrarySpace, SpecialModeRewritesOfSlotsFiveAndEight) {
    for (uint32_t v : {0x80031580u, 0x80031E68u, 0x80019248u}) record_at(v);
    const uint32_t rec = slot_record(0), source = 0x80200000;
    // S3 = 2 picks this pointer. Slot 8 copies the halfwords at +2 and +4 of its target to +0x10
    // and +0x18 of the record; slot 5 does not use them.
    w32(0x80040F78 + 4 * 2, source);
    w16(source + 2, 0x1234);
    w16(source + 4, 0x5678);
    // Slot value 100 leads to 0x80031E68 with the value in AT. Value 1794 is handled in place for
    // slots 5 and 8, which then skip to 0x80019248, and slot 6 goes on to the kind index step at
    // 0x80031580.
    struct {
        int32_t mode;
        int32_t result; // slot value word
        uint32_t slot;
        uint32_t next, at_next;
    } rows[] = {
        {-2, 1794, 5, 0x80031580, 9},   {0, 1794, 5, 0x80031580, 0x55}, {-5, 100, 5, 0x80031E68, 100},
        {-5, 1794, 5, 0x80019248, 1794}, {-5, 1794, 8, 0x80019248, 1794}, {-5, 1794, 6, 0x80031580, 0xFFFFFFFE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " S4 " << row.slot);
        seen.clear();
        reset_context();
        builder_returns_to_front_end(true);
        w32(kMode, uint32_t(row.mode));
        w32(0x80119118, uint32_t(row.result));
        for (uint32_t f : {0x10u, 0x18u, 0x154u, 0x156u, 0x158u, 0x15Au}) w16(rec + f, 0x7777);
        reg(S1, rec);
        reg(S3, 2);
        reg(S4, row.slot);
        ctx.r1 = 0x55;
        ctx.r2 = 0x66;
        ASSERT_TRUE(run(func_80031B28));
        expect_only(row.next);
        EXPECT_EQ(seen_reg(row.next, AT), row.at_next);
        // V0 must survive on every path, since the step at 0x80031580 takes its index from it.
        EXPECT_EQ(seen_reg(row.next, V0), 0x66u);
        const bool five = row.next == 0x80019248 && row.slot == 5;
        const bool eight = row.next == 0x80019248 && row.slot == 8;
        EXPECT_EQ(w16(rec + 0x158), five ? 1954 : eight ? 1950 : 0x7777);
        EXPECT_EQ(w16(rec + 0x154), five ? 1956 : eight ? 1952 : 0x7777);
        EXPECT_EQ(w16(rec + 0x156), five || eight ? 0 : 0x7777);
        EXPECT_EQ(w16(rec + 0x15A), five || eight ? 0 : 0x7777);
        EXPECT_EQ(w16(rec + 0x10), eight ? 0x1234 : 0x7777);
        EXPECT_EQ(w16(rec + 0x18), eight ? 0x5678 : 0x7777);
    }
}

// Objects whose record carries the part groups 1964/1965 are re-linked, all or
// nothing; sp stays lowered by 16 with t0-t3 in that area.
TEST_F(LibrarySpace, ReLinkOfTheThreeNodes) {
    w32(kWorkAreaPointer, kFarWorkArea);
    const uint32_t far = kFarWorkArea - 0x4EC;
    record_at(far);
    const uint32_t object = slot_object(2), rec = slot_record(2);
    // The three offsets are 1, 3 and 23 times 0xDC, so c - 0xDC below is the start of the
    // 0xDC-byte unit before c.
    const uint32_t a = object + 0xDC, b = object + 0x294, c = object + 0x13C4;
    // The first row meets every condition; each later row breaks just one of them: the second
    // group id, then the words at a + 4, b + 4, c and c - 0xDC.
    struct {
        uint16_t b0, b8;
        uint32_t a4, b4, c0, c_dc;
        bool relinked;
    } rows[] = {
        {1964, 1965, c, 0, a, a, true},      {1964, 1966, c, 0, a, a, false},  {1964, 1965, c + 4, 0, a, a, false},
        {1964, 1965, c, 4, a, a, false},     {1964, 1965, c, 0, b, a, false},  {1964, 1965, c, 0, a, b, false},
    };
    for (const auto& row : rows) {
        seen.clear();
        reset_context();
        w16(rec + 0xB0, row.b0);
        w16(rec + 0xB8, row.b8);
        w32(a + 4, row.a4);
        w32(b + 4, row.b4);
        w32(c, row.c0);
        w32(c - 0xDC, row.c_dc);
        arg(0, object);
        for (int i = 0; i < 4; ++i) reg(T0 + i, 0x80270000 + uint32_t(i));
        ASSERT_TRUE(run(func_80031C00));
        expect_only(far);
        EXPECT_EQ(seen_reg(far, SP), kStackTop - 16);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w32(kStackTop - 16 + 4 * uint32_t(i)), 0x80270000 + uint32_t(i));
        if (row.relinked) {
            // The link to c moves from a to b, and both back words change from a to b. A partial
            // update would leave the two directions disagreeing, so the other branch requires all
            // four words to be unchanged.
            EXPECT_EQ(w32(a + 4), 0u);
            EXPECT_EQ(w32(b + 4), c);
            EXPECT_EQ(w32(c), b);
            EXPECT_EQ(w32(c - 0xDC), b);
        } else {
            EXPECT_EQ(w32(a + 4), row.a4);
            EXPECT_EQ(w32(b + 4), row.b4);
            EXPECT_EQ(w32(c), row.c0);
            EXPECT_EQ(w32(c - 0xDC), row.c_dc);
        }
    }
    // An address that is not a slot object goes straight to the far code.
    seen.clear();
    reset_context();
    arg(0, object + 4);
    ASSERT_TRUE(run(func_80031C00));
    expect_only(far);
}

TEST_F(LibrarySpace, CodeRewritesFromTheFarCode) {
    for (uint32_t v : {0x80031580u, 0x80019248u}) record_at(v);
    const uint32_t rec = slot_record(3), source = 0x80200000, table = 0x80210000, source515 = 0x80220000;
    w32(0x80042CD0 + 4 * 3, source);
    w16(source + 2, 0x0A02);
    // For code 515 the source is two steps away: this word points to a table, and entry S3 of that
    // table points to the halfwords. The source for the other codes is a direct entry of the table
    // at 0x80042CD0.
    w16(source + 4, 0x0A04);
    w32(0x8004515C, table);
    w32(table + 4 * 3, source515);
    // Each halfword carries its own offset, so 0x5110 found at +0x58 of the record shows that it
    // was copied from +0x10 of the source.
    for (uint32_t i = 0; i < 0x24; i += 2) w16(source515 + i, uint16_t(0x5100 + i));
    // Codes 0, 1029 and 1031 need kind 13, and code 515 needs kind 7. Any other pairing must reach
    // the kind index step with the record untouched.
    struct {
        uint32_t code, kind;
        uint32_t next, at_next;
        uint16_t f; // 0: no part-group rewrite
        bool rewrite515;
    } rows[] = {
        {0, 13, 0x80019248, 5391, 1546, false},    {1029, 13, 0x80019248, 5391, 5796, false},
        {1031, 13, 0x80019248, 5391, 5796, false}, {1031, 12, 0x80031580, 12, 0, false},
        {515, 7, 0x80019248, 1968, 0, true},       {515, 8, 0x80031580, 12, 0, false},
        {7, 13, 0x80031580, 6, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " kind " << row.kind);
        seen.clear();
        reset_context();
        // The whole record gets the marker, so the last branch can prove that a refused code
        // writes no halfword in it.
        for (uint32_t f = 0; f < 0x270; f += 2) w16(rec + f, 0x6666);
        reg(S1, rec);
        reg(S3, 3);
        reg(S6, row.kind);
        ctx.r1 = row.code;
        ASSERT_TRUE(run(func_80031E88));
        expect_only(row.next);
        EXPECT_EQ(seen_reg(row.next, AT), row.at_next);
        if (row.f != 0) {
            EXPECT_EQ(w16(rec + 0x10), 0x0A02);
            EXPECT_EQ(w16(rec + 0x18), 0x0A04);
            EXPECT_EQ(w32(rec + 0x154), 0u);
            EXPECT_EQ(w16(rec + 0x158), row.f);
            EXPECT_EQ(w16(rec + 0x15A), 0);
            // Two groups of four halfwords, at +0xB0 and +0xB8. Their leading ids 1964 and 1965
            // are the pair the re-link routine looks for.
            const uint16_t groups[] = {1964, 1963, row.f, 0, 1965, 1963, row.f, 0};
            for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(w16(rec + 0xB0 + 2 * i), groups[i]) << i;
            EXPECT_EQ(w32(rec + 0xC0), 0u);
            EXPECT_EQ(w32(rec + 0xC4), 0u);
            EXPECT_EQ(w16(rec + 0x25E), 39396);
            EXPECT_EQ(w16(rec + 0x260), 39396);
            EXPECT_EQ(w16(rec + 0x262), 0);
            EXPECT_EQ(w32(rec + 0x264), 0u);
            EXPECT_EQ(w32(rec + 0x268), 0u);
        } else if (row.rewrite515) {
            EXPECT_EQ(w16(rec + 0x58), 0x5110);
            EXPECT_EQ(w16(rec + 0x60), 0x5112);
            EXPECT_EQ(w16(rec + 0x80), 0x511A);
            EXPECT_EQ(w16(rec + 0x98), 0x5120);
            EXPECT_EQ(w8(rec + 0x248), 0x76);
            // 1966 is the kind for which the second-part routine above later replaces the pair at
            // +0x23C.
            EXPECT_EQ(w16(rec + 0x158), 1966);
            for (uint32_t f : {0x170u, 0x174u, 0x184u, 0x190u}) {
                EXPECT_EQ(w16(rec + f), 5826) << std::hex << f;
                EXPECT_EQ(w16(rec + f + 2), 0) << std::hex << f;
            }
            EXPECT_EQ(w16(rec + 0x154), 1968);
            EXPECT_EQ(w16(rec + 0x156), 0);
            EXPECT_EQ(w16(rec + 0x15A), 0);
            EXPECT_EQ(w16(rec + 0xB0), 0x6666);
        } else {
            for (uint32_t f = 0; f < 0x270; f += 2) ASSERT_EQ(w16(rec + f), 0x6666) << std::hex << f;
        }
    }
}

TEST_F(LibrarySpace, PartGroupsFromV0AndV1) {
    record_at(0x80019248);
    const uint32_t rec = slot_record(1);
    w8(0x80200007, 0x3C);
    // V1 becomes the third halfword of both groups. Only 5391 also repeats the byte at S2 + 7 four
    // times at +0x264, giving 0x3C3C3C3C; with 5390 that word is cleared.
    for (uint32_t v1_value : {5391u, 5390u}) {
        seen.clear();
        for (uint32_t f = 0; f < 0x270; f += 2) w16(rec + f, 0x7777);
        reg(S1, rec);
        reg(S2, 0x80200000);
        ctx.r2 = 0x0ABC;
        ctx.r3 = v1_value;
        ASSERT_TRUE(run(func_80031F70));
        expect_only(0x80019248);
        // AT is 5391 in both rounds, even when V1 is 5390, so it does not follow V1.
        EXPECT_EQ(seen_reg(0x80019248, AT), 5391u);
        const uint16_t groups[] = {1964, 0x0ABC, uint16_t(v1_value), 0, 1965, 0x0ABC, uint16_t(v1_value), 0};
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(w16(rec + 0xB0 + 2 * i), groups[i]) << i;
        EXPECT_EQ(w32(rec + 0x264), v1_value == 5391 ? 0x3C3C3C3Cu : 0u);
        EXPECT_EQ(w32(rec + 0x268), 0u);
        EXPECT_EQ(w16(rec + 0x25E), 39396);
        EXPECT_EQ(w16(rec + 0x158), 0x7777);
    }
}

TEST_F(LibrarySpace, RecordKindClassifier) {
    const uint32_t rec = 0x80200000;
    // The halfwords compared are 8 bytes apart. 2929, 2930, 2931 give 3, and 1964, 1965 give 2
    // only when a zero follows; the 7 in the fourth row spoils the match.
    struct {
        uint16_t a, b, c;
        uint32_t t7;
    } rows[] = {
        {2929, 2930, 2931, 3}, {2929, 2930, 2932, 0}, {1964, 1965, 0, 2}, {1964, 1965, 7, 0}, {0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        w16(rec, row.a);
        w16(rec + 8, row.b);
        w16(rec + 16, row.c);
        reg(T1, rec);
        // Preloaded with a value that is no valid answer, so the rows expecting 0 prove that the
        // routine writes T7 even when nothing matches.
        reg(T7, 0x99);
        ASSERT_TRUE(run(func_80031FE8));
        EXPECT_EQ(reg(T7), row.t7) << row.a << " " << row.b << " " << row.c;
    }
}

} // namespace
