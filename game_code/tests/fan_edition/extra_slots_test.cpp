// The fan edition's twelve extra attached object slots: attach, create and
// release, the three main-segment patches, the owner reset, and the
// assignment of objects to a participant by its items. The game's loaders
// and node routines are recording fakes; the item query is the real one.
#include "far_items_fixture.hpp"

GAME_DECL(80383C30); // set up
GAME_DECL(80383F40); // follow parents
GAME_DECL(80384010); // clear owners
GAME_DECL(80384200); // attach
GAME_DECL(803842B0); // draw
GAME_DECL(80386150); // ovl_a's func_800FCCAC
GAME_DECL(80386B70); // the item query

namespace {

using namespace game_test;
using namespace regs;

// The test picks this address and the next one itself; the routines reach them through pointers
// that the set-up code stores, in a node's word 0x14 and in the word at 0x80118EA4.
constexpr uint32_t kDrawWords = 0x80220000;
constexpr uint32_t kParticipantBlock = 0x80240000;
// This address and the next are fixed: the tests write them directly and store no pointer to them.
constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kCurrentItem = 0x800A4AB0;

// Every helper turns a slot number into an address by the stride of its table, so node(3) is
// kExtraSlotNodes + 660. None of them checks the range, and some tests use that to reach the entry
// just past the last slot.
constexpr uint32_t node(uint32_t slot) { return kExtraSlotNodes + 220 * slot; }
constexpr uint32_t draw(uint32_t slot) { return kExtraSlotDraws + 36 * slot; }
constexpr uint32_t resource(uint32_t slot) { return kExtraSlotResources + 16 * slot; }
constexpr uint32_t image(uint32_t slot) { return kExtraSlotImages + 20 * slot; }
constexpr uint32_t buffer(uint32_t slot) { return kExtraSlotBuffers + 16 * slot; }
constexpr uint32_t owner(uint32_t slot) { return kExtraSlotOwners + 4 * slot; }
constexpr uint32_t draw_word(uint32_t slot) { return kDrawWords + 0x40 * slot; }

// A call as a fake saw it: the routine's address (0 for an attach) and a0-a3.
struct Call {
    uint32_t vram, a0, a1, a2, a3;
    // Comparing whole calls lets a test check a complete call sequence, order included, with a
    // single vector comparison.
    bool operator==(const Call&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Call. Failures then print addresses in hex rather than as raw bytes.
void PrintTo(const Call& c, std::ostream* os) {
    *os << std::hex << "{" << c.vram << ": " << c.a0 << ", " << c.a1 << ", " << c.a2 << ", " << c.a3 << "}";
}

class ExtraSlots : public FarItemsTest {
protected:
    void SetUp() override {
        FarItemsTest::SetUp();
        for (uint32_t s = 0; s < kExtraSlotCount; ++s) {
            // The word a node points to at 0x14 holds the flag that hides the object, bit 0x80.
            // Starting from 0x1234, hiding gives 0x12B4, which also proves that the other bits
            // were kept.
            w32(node(s) + 0x14, draw_word(s));
            w32(draw_word(s), 0x1234);
        }
        // The game's routines may leave any temporary register changed.
        for (uint32_t a : {0x8000DD18u, 0x800108E8u, 0x8000D584u, 0x8000DCA4u, 0x80010978u, 0x8000D488u,
                           0x8000D5FCu, 0x8000DE38u, 0x800106CCu, 0x8000186Cu, 0x80002568u}) {
            fake(a, clobber_temporaries);
        }
    }
    // Registers 8 to 15, 24 and 25 are t0 to t9, which a MIPS callee may change freely. Code that
    // wrongly kept a value in one of them across a call would go on with 0xDEADBEEF and fail the
    // checks. The pointer loop relies on r8 to r15 lying next to each other in the context.
    static void clobber_temporaries(uint8_t*, zarnet_context* c) {
        for (gpr* t = &c->r8; t <= &c->r15; ++t) *t = guest(0xDEADBEEF);
        c->r24 = c->r25 = guest(0xDEADBEEF);
    }

    // The recorded calls other than those to `skip`, as (address, a0..a3).
    std::vector<Call> calls_except(std::initializer_list<uint32_t> skip = {}) const {
        std::vector<Call> out;
        // The recorded entries are copied into Call so that they can be compared with expected
        // lists; their order is kept.
        for (const auto& c : calls) {
            bool keep = true;
            for (uint32_t s : skip) keep = keep && c.vram != s;
            if (keep) out.push_back({c.vram, c.a0, c.a1, c.a2, c.a3});
        }
        return out;
    }
    // One span from the slot bytes to the end of the owner table, whose twelve words take 48
    // bytes. Comparing it before and after a run shows a stray write to any table in between.
    std::vector<uint8_t> slot_tables() const { return bytes(kExtraSlotBytes, kExtraSlotOwners + 48 - kExtraSlotBytes); }
};


TEST_F(ExtraSlots, AttachIgnoresSlotTwelveAndReleasesForKindOrPositionOutOfRange) {
    calls.clear();
    const auto before = slot_tables();
    // Valid slots are 0 to 11, so 12 is the first number that has to be turned away, with no call
    // made and no table byte changed.
    arg(0, 12);
    arg(1, 1);
    arg(2, 3);
    ASSERT_TRUE(run(func_80384200));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(slot_tables(), before);

    // The rows sit just outside the accepted values: the create test shows kind 21 still working,
    // and positions run from 0 to 2. The owner of -1 arrives as the halfword 0xFFFF, while the
    // kind of -1 is a full word.
    struct {
        const char* what;
        uint32_t owner, kind, position;
    } releases[] = {{"kind 22", 1, 22, 0}, {"kind 23", 1, 23, 0}, {"position 3", 1, 5, 3}, {"owner -1", 0xFFFF, 5, 0},
                    {"kind -1", 1, 0xFFFFFFFF, 0}};
    for (const auto& c : releases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        // The slot is made to look occupied, with a parent in the node's first word, an owner byte
        // of 2 and the hidden bit clear, so that each part of the release has something to change.
        w32(node(3), 0x80092900);
        w8(kExtraSlotBytes + 6, 2);
        w32(draw_word(3), 0x1234);
        const auto records = bytes(resource(3), 16);
        reset_context();
        reg(S0, 0x5050);
        reg(RA, 0x80123EE0);
        arg(0, 3);
        arg(1, c.owner);
        arg(2, c.kind);
        arg(3, c.position);
        ASSERT_TRUE(run(func_80384200));
        // Releasing sets bit 0x80 (0x1234 becomes 0x12B4), clears the parent pointer and marks the
        // owner byte 0xFF for a free slot. The resource record has to stay as it was.
        EXPECT_EQ(w32(draw_word(3)), 0x12B4u);
        EXPECT_EQ(w32(node(3)), 0u);
        EXPECT_EQ(w8(kExtraSlotBytes + 6), 0xFF);
        EXPECT_EQ(bytes(resource(3), 16), records);
        // Out-of-range kinds and positions skip the first-use buffers; an
        // owner of -1 with a valid kind does not.
        EXPECT_EQ(calls.size(), std::string(c.what) == "owner -1" ? 2u : 0u);
        // A zero halfword at the start of the draw record marks a slot without buffers. Clearing
        // it again makes the next row a first use too, whatever the last run left there.
        w16(draw(3), 0);
        EXPECT_EQ(reg(S0), 0x5050u);
        EXPECT_EQ(reg(RA), 0x80123EE0u);
        EXPECT_EQ(reg(SP), kStackTop);
    }
}

// Create: the first use of a slot gets its buffers, then the node is shown
// below the owner's slot-object node for the position, with the resource
// file of the owner's class and the image files of the kind.
TEST_F(ExtraSlots, CreateLoadsTheObjectForOwnerKindAndPosition) {
    // The result is used as a signed halfword index into the bytes at 0x80047C88. Owner 2 gets 3
    // and so reads 0x13; other owners get 0xFFFF, which is -1 and reads the 0x77 placed one byte
    // before the table.
    fake(0x800140E4, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) == 2 ? 0x0003 : 0xFFFF); });
    for (uint32_t i = 0; i < 8; ++i) w8(0x80047C88 + i, uint8_t(0x10 + i));
    w8(0x80047C87, 0x77);
    w8(0x80047C95, 9); // node of position 1
    struct {
        uint32_t slot, owner, kind, position;
        bool first_use;
        uint8_t class_byte;
    } rows[] = {{4, 2, 5, 1, true, 0x13}, {4, 2, 21, 1, false, 0x13}, {11, 0, 20, 1, true, 0x77}};
    for (const auto& c : rows) {
        calls.clear();
        w16(draw(c.slot), c.first_use ? 0 : 1);
        w32(draw_word(c.slot), 0xFFFFFFFF);
        reset_context();
        // Registers 16 to 23 and 30 are callee-saved. Distinct values reveal a register that was
        // restored from the wrong stack slot as well as one not restored at all.
        for (int i = 16; i <= 23; ++i) reg(i, 0x1000 + uint32_t(i));
        reg(30, 0x3030);
        reg(RA, 0x800FCD00);
        arg(0, c.slot);
        arg(1, c.owner);
        arg(2, c.kind);
        arg(3, c.position);
        ASSERT_TRUE(run(func_80384200));
        const uint32_t s = c.slot;
        std::vector<Call> expected;
        if (c.first_use) {
            // The fakes leave a1 to a3 alone, so a call that does not load them is recorded with
            // the owner, kind and position still in place. These values are leftovers, not
            // arguments the routine is known to use.
            expected.push_back({0x8000DD18, draw(s), c.owner, c.kind, c.position});
            expected.push_back({0x800108E8, buffer(s), 64, 32, 0});
        }
        // For slot 4 this is 6726 + 19 + 1 = 6746, and for slot 11, with class byte 0x77, it is
        // 6726 + 119 + 1 = 6846.
        const uint32_t file = 6726 + c.class_byte + c.position;
        // The order matters, since the whole list is compared: the three records are prepared
        // before the files are loaded into them, and the last call joins them to the node. The
        // image files come in pairs, 6755 and 6754 for kind 5.
        const std::vector<Call> create = {
            {0x800140E4, c.owner, c.owner, c.kind, c.position},
            {0x8000D584, resource(s), c.owner, c.kind, c.position},
            {0x8000DCA4, image(s), c.owner, c.kind, c.position},
            {0x80010978, buffer(s), c.owner, c.kind, c.position},
            {0x8000D488, resource(s), buffer(s), file, 0},
            {0x8000D5FC, image(s), 6745 + 2 * c.kind, 6744 + 2 * c.kind, 0},
            {0x8000DE38, draw(s), node(s), resource(s), image(s)},
        };
        expected.insert(expected.end(), create.begin(), create.end());
        EXPECT_EQ(calls_except(), expected) << "slot " << s;
        // Starting from all ones shows that bit 0x80 alone is cleared, which makes the object
        // visible.
        EXPECT_EQ(w32(draw_word(s)), 0xFFFFFF7Fu);
        EXPECT_EQ(f32(draw_word(s) + 0x24), -8.0f);
        // An owner's block is 5500 bytes, room for 25 nodes of 220 bytes. For owner 2 and node 9
        // the parent is 0x80092900 + 1980 + 11000 = 0x80095BB4.
        EXPECT_EQ(w32(node(s)), 0x80092900 + 220 * 9 + 5500 * c.owner);
        EXPECT_EQ(w8(kExtraSlotBytes + 2 * s), c.owner);
        EXPECT_EQ(w8(kExtraSlotBytes + 2 * s + 1), c.class_byte);
        for (int i = 16; i <= 23; ++i) EXPECT_EQ(reg(i), 0x1000 + uint32_t(i)) << "s" << i - 16;
        EXPECT_EQ(reg(30), 0x3030u);
        EXPECT_EQ(reg(RA), 0x800FCD00u);
        EXPECT_EQ(reg(SP), kStackTop);
    }
}

TEST_F(ExtraSlots, SetUpInitialisesEveryNodeHiddenAndFree) {
    std::vector<uint32_t> stack_words;
    // The fifth argument of a MIPS call lies on the stack at sp + 0x10, out of reach of the a0 to
    // a3 recording, so it is captured here while the frame is still live.
    fake(0x80001800, [&](uint8_t* r, zarnet_context* c) {
        stack_words.push_back(zarnet_mem::read_u32(r, c->r29 + 0x10));
    });
    fake(0x800216BC);
    w32(0x8008739C, 0x80087700);
    // These raw bits have to arrive unchanged in a2, a3 and the stack word of every node's first
    // call.
    ctx.f20.u32l = 0x40490FDB;
    reg(A1, 7);
    ASSERT_TRUE(run(func_80383C30));
    std::vector<Call> expected;
    for (uint32_t s = 0; s < kExtraSlotCount; ++s) {
        expected.push_back({0x80001800, node(s), 3, 0x40490FDB, 0x40490FDB});
        expected.push_back({0x800106CC, node(s), 0x80087598, 0x80087700, 0});
        expected.push_back({0x8000186C, node(s), 0x80087598, 0x80087700, 0});
        EXPECT_EQ(w32(draw_word(s)), 0x12B4u) << s;
        EXPECT_EQ(w8(kExtraSlotBytes + 2 * s), 0xFF) << s;
    }
    // This call comes once, after the loop. It sets a1 to 24, while a0 and a2 still show what the
    // last slot's calls left there.
    expected.push_back({0x800216BC, node(11), 24, 0x80087700, 0});
    EXPECT_EQ(calls_except({0x80389E80}), expected);
    EXPECT_EQ(stack_words, std::vector<uint32_t>(12, 0x40490FDB));
    EXPECT_EQ(reg(SP), kStackTop);
}

TEST_F(ExtraSlots, SlotsInUseFollowTheirOwnersNodes) {
    // The code after the loop expects s0 to hold 24, so the check is made at the moment that code
    // is entered.
    fake(0x80022C7C, [](uint8_t*, zarnet_context* c) { EXPECT_EQ(U32(c->r16), 24u); });
    for (uint32_t s = 0; s < kExtraSlotCount; ++s) {
        w8(kExtraSlotBytes + 2 * s, 0xFF);
        // The filler 0xEE tells a node that was skipped from one that was copied into.
        w8(node(s) + 0x18, 0xEE);
    }
    // The first byte of a slot's pair picks the owner's block and the second the node within it,
    // so (1, 4) leads to offset 5500 + 880 and the byte 0x21 planted there. The pair (3, 0) covers
    // node 0.
    w8(kExtraSlotBytes + 2 * 2, 1);
    w8(kExtraSlotBytes + 2 * 2 + 1, 4);
    w8(kExtraSlotBytes + 2 * 9, 3);
    w8(kExtraSlotBytes + 2 * 9 + 1, 0);
    w8(0x80092900 + 5500 * 1 + 220 * 4 + 0x18, 0x21);
    w8(0x80092900 + 5500 * 3 + 0x18, 0x43);
    ASSERT_TRUE(run(func_80383F40));
    EXPECT_EQ(w8(node(2) + 0x18), 0x21);
    EXPECT_EQ(w8(node(9) + 0x18), 0x43);
    EXPECT_EQ(w8(node(3) + 0x18), 0xEE);
    const auto walked = calls_to(0x80002568);
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked[0].a0, node(2));
    EXPECT_EQ(walked[1].a0, node(9));
    EXPECT_EQ(calls_to(0x80022C7C).size(), 1u);
}

TEST_F(ExtraSlots, DrawRebuildsTheImagesOfSlotsWithBuffers) {
    fake(0x80021CA0);
    // The nonzero halfwords stand for slots that have buffers. Taking 0, 7 and 11 covers both ends
    // of the table and gaps between used slots.
    for (uint32_t s = 0; s < kExtraSlotCount; ++s) w16(draw(s), (s == 0 || s == 7 || s == 11) ? 0x100 : 0);
    reg(S0, 0xA0A0);
    ASSERT_TRUE(run(func_803842B0));
    const auto built = calls_to(0x8000D5FC);
    ASSERT_EQ(built.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(built[i].a0, image(std::array<uint32_t, 3>{0, 7, 11}[i]));
        EXPECT_EQ(built[i].a1, 6745u);
        EXPECT_EQ(built[i].a2, 6744u);
    }
    // The game routine that follows runs once per draw, however many slots were rebuilt.
    EXPECT_EQ(calls_to(0x80021CA0).size(), 1u);
    EXPECT_EQ(reg(S0), 0xA0A0u);
    EXPECT_EQ(reg(SP), kStackTop);
}

TEST_F(ExtraSlots, ClearingTheOwnersAllocatesTheParticipantRecords) {
    script_heap({0x80250000});
    // a2 starts at 1 so that the zero expected later must really have been seen in the fake.
    uint32_t seen_v0 = 0, seen_a2 = 1, seen_sp = 0, seen_ra = 0;
    // The routine continues inside the game's own function, with the 24-byte frame still open and
    // the return address saved at sp + 0x10. Both have to be looked at on entry, because they
    // cannot be seen once the run has ended.
    fake(0x800FC3C4, [&](uint8_t* r, zarnet_context* c) {
        seen_v0 = U32(c->r2);
        seen_a2 = U32(c->r6);
        seen_sp = U32(c->r29);
        seen_ra = zarnet_mem::read_u32(r, c->r29 + 0x10);
    });
    for (uint32_t s = 0; s < kExtraSlotCount; ++s) w32(owner(s), s);
    // This guard word just past the twelfth owner shows whether the clearing loop runs one entry
    // too far.
    w32(owner(12), 0x5EA5);
    reg(RA, 0x800FC400);
    ASSERT_TRUE(run(func_80384010));
    for (uint32_t s = 0; s < kExtraSlotCount; ++s) EXPECT_EQ(w32(owner(s)), 0xFFFFFFFFu) << s;
    EXPECT_EQ(w32(owner(12)), 0x5EA5u);
    // 0xC50 is 3152 bytes, which is four participant records of 788 bytes.
    EXPECT_EQ(heap_sizes, (std::vector<uint32_t>{0xC50}));
    EXPECT_EQ(seen_v0, 0x80250000u);
    EXPECT_EQ(seen_a2, 0u);
    EXPECT_EQ(seen_sp, kStackTop - 24);
    EXPECT_EQ(seen_ra, 0x800FC400u);
}

// ---- assignment ------------------------------------------------------------------------

class Assignment : public ExtraSlots {
protected:
    std::vector<uint32_t> body_a1;     // ovl_a's func_800FCCC0
    std::vector<uint32_t> queried;     // items asked about, in order
    std::vector<Call> attached;
    std::vector<uintptr_t> attach_depths; // host stack at each attach

    void SetUp() override {
        ExtraSlots::SetUp();
        fake(0x800FCCC0, [this](uint8_t* r, zarnet_context* c) {
            // The body after its displaced prologue: frame 0x40, s1 = a1, s2 = a0.
            body_a1.push_back(U32(c->r17));
            EXPECT_EQ(U32(c->r18), U32(c->r4));
            // The fake has to undo the frame that the routine under test opened, restoring s1 and
            // s2 and dropping 0x40 bytes. Without this the register and stack checks in assign
            // would fail.
            c->r17 = guest(zarnet_mem::read_u32(r, c->r29 + 0x1C));
            c->r18 = guest(zarnet_mem::read_u32(r, c->r29 + 0x20));
            c->r29 = guest(U32(c->r29) + 0x40);
        });
        // The item number is noted from a2 before the real query runs, so a test can check both
        // the order of the questions and the point where they stop.
        fake(0x800F7A14, [this](uint8_t* r, zarnet_context* c) {
            queried.push_back(U32(c->r6));
            func_80386B70(r, c);
        });
        fake(0x80022450, [this](uint8_t*, zarnet_context* c) {
            attached.push_back({0, U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)});
            // The address of the fake's own frame stands in for the host stack depth. If the walk
            // nested calls instead of jumping, later attaches would show a different address.
            attach_depths.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        });
        fake_entry_index();
        indexes = {{0x1006, 6}, {0x1007, 7}};
        w32(0x80118EA4, kParticipantBlock);
        // Participants 0 and 2 get 0x1006, which maps to entry index 6, and participants 1 and 3
        // get 0x1007, which maps to 7.
        for (uint32_t p = 0; p < 4; ++p) w16(kParticipantBlock + 788 * p + 0x264, uint16_t(0x1006 + (p & 1)));
        for (uint32_t id = 0; id < 31; ++id) {
            set_rows(id, 0);
            w8(record(id) + kItemResult, 0xFF);
        }
        for (uint32_t s = 0; s < kExtraSlotCount; ++s) w32(owner(s), 0xFFFFFFFF);
        // The kind for a plain result v is the first byte of a four-byte entry, so result 4 gives
        // 0x44. The three kinds of result 21 are 0x70 to 0x72 and the two of result 22 are 0x60
        // and 0x61, which makes the source of any attached kind plain from its value.
        for (uint32_t v = 0; v < 23; ++v) w8(0x80108C5A + 4 * v, uint8_t(0x40 + v));
        const uint8_t preferred[3] = {1, 1, 0};
        for (uint32_t n = 0; n < 3; ++n) w8(0x80108FD8 + n, preferred[n]);
        for (uint32_t n = 0; n < 3; ++n) w8(0x80108FDC + n, uint8_t(0x70 + n));
        for (uint32_t n = 0; n < 2; ++n) w8(0x80108FE0 + n, uint8_t(0x60 + n));
        w16(kGameState, 0x0002);
        w32(kCurrentItem, 0xFFFFFFFF);
    }
    // Item `id` names entry index 6 (participants 0 and 2) with result `v`.
    void item(uint32_t id, uint8_t v) {
        set_rows(id, 1);
        set_row(id, 0, {6});
        w8(record(id) + kItemResult, v);
    }
    // The default return address is one of the two call sites that allow an assignment. The logs
    // are emptied first, so a test can call this once per row; owners and items are left as they
    // are.
    void assign(uint32_t participant, uint32_t return_address = 0x80123B00) {
        body_a1.clear();
        queried.clear();
        attached.clear();
        attach_depths.clear();
        reset_context();
        for (int i = 16; i <= 23; ++i) reg(i, 0x2000 + uint32_t(i));
        reg(RA, return_address);
        arg(0, participant);
        // The body should receive 0x51 when no assignment is made and 0xFFFFFFFF when one is, so
        // this value tells the two paths apart.
        arg(1, 0x51);
        ASSERT_TRUE(run(func_80386150));
        // The walk over items and kinds jumps between fragments: every attach
        // happens at the same host stack depth.
        for (uintptr_t d : attach_depths) EXPECT_EQ(d, attach_depths[0]);
        for (int i = 16; i <= 23; ++i) EXPECT_EQ(reg(i), 0x2000 + uint32_t(i)) << "s" << i - 16;
        EXPECT_EQ(reg(RA), return_address);
        EXPECT_EQ(reg(SP), kStackTop);
    }
    static Call attach(uint32_t slot, uint32_t participant, uint32_t kind, uint32_t position) {
        return {0, slot, participant, kind, position};
    }
};

TEST_F(Assignment, AParticipantWithoutItemsGetsNothingButTheBodyRuns) {
    w32(kCurrentItem, 20);
    assign(0);
    EXPECT_EQ(body_a1, (std::vector<uint32_t>{0xFFFFFFFF}));
    EXPECT_TRUE(attached.empty());
    // The current item is asked about first and skipped when the walk from 0 to 30 reaches it, so
    // no item is queried twice.
    std::vector<uint32_t> order = {20};
    for (uint32_t id = 0; id < 31; ++id) {
        if (id != 20) order.push_back(id);
    }
    EXPECT_EQ(queried, order);
}

TEST_F(Assignment, ResultTwentyOneGivesThreeObjectsAndNothingMore) {
    item(17, 21);
    item(3, 4);
    w32(kCurrentItem, 17);
    assign(2);
    EXPECT_EQ(attached, (std::vector<Call>{attach(0, 2, 0x70, 1), attach(1, 2, 0x71, 2),
                                                  attach(2, 2, 0x72, 0)}));
    // Item 3 also names this participant, but all three positions are taken by then, so the walk
    // ends without asking about it.
    EXPECT_EQ(queried, (std::vector<uint32_t>{17}));
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(w32(owner(s)), 2u);
    EXPECT_EQ(w32(owner(3)), 0xFFFFFFFFu);
}

// Later items fill the positions left: result 22 gives two kinds while at
// most one position is used; 21 and 22 otherwise give result 0's one kind.
TEST_F(Assignment, LaterItemsFillTheFreePositions) {
    // With results 4, 9 and 22, two positions are already used when item 16 comes up, so it adds
    // the single kind 0x40 in the last one. In the last row 23 and 0xFF are passed over without
    // using a position, and result 0 still gets position 1.
    struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint8_t>> items;
        std::vector<Call> attached;
    } rows[] = {
        {"one kind then two", {{3, 4}, {16, 22}},
         {attach(0, 0, 0x44, 1), attach(1, 0, 0x60, 2), attach(2, 0, 0x61, 0)}},
        {"two used before 22", {{3, 4}, {5, 9}, {16, 22}},
         {attach(0, 0, 0x44, 1), attach(1, 0, 0x49, 2), attach(2, 0, 0x40, 0)}},
        {"21 after one", {{3, 4}, {16, 21}, {20, 7}},
         {attach(0, 0, 0x44, 1), attach(1, 0, 0x40, 2), attach(2, 0, 0x47, 0)}},
        {"results above 22 give nothing", {{3, 23}, {4, 0xFF}, {5, 0}}, {attach(0, 0, 0x40, 1)}},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        // Items and owners outlast a run, so both are reset here; otherwise a row would inherit
        // the slots and results of the one before.
        for (uint32_t id = 0; id < 31; ++id) set_rows(id, 0);
        for (uint32_t s = 0; s < kExtraSlotCount; ++s) w32(owner(s), 0xFFFFFFFF);
        for (const auto& [id, v] : c.items) item(id, v);
        assign(0);
        EXPECT_EQ(attached, c.attached);
    }
}

TEST_F(Assignment, AThirteenthObjectEndsTheAssignment) {
    // With slots 0 to 10 taken, only slot 11 is free. Item 2 has two kinds to give: 0x60 takes
    // that slot, 0x61 finds none, and the walk stops before item 6. The leading 0xFFFFFFFF in the
    // queries is the current item, asked about even when there is none.
    for (uint32_t s = 0; s < 11; ++s) w32(owner(s), 3);
    item(2, 22);
    item(6, 4);
    assign(0);
    EXPECT_EQ(attached, (std::vector<Call>{attach(11, 0, 0x60, 1)}));
    EXPECT_EQ(queried, (std::vector<uint32_t>{0xFFFFFFFF, 0, 1, 2}));
    EXPECT_EQ(w32(owner(11)), 0u);
}

// Only the two ovl_b call sites, outside states with bits 0x3000, with a
// current item other than 8-10 and a participant below 4 get the
// assignment; a follow-up run never does. Otherwise the body runs with a1.
TEST_F(Assignment, OnlyTheTwoOvlBCallSitesAssign) {
    // One item with a plain result makes a successful assignment exactly one attach. It names
    // participants 0 and 2, the two used in the rows that expect one.
    item(4, 4);
    struct {
        const char* what;
        uint32_t ra;
        uint16_t state;
        uint32_t current;
        uint32_t participant;
        uint32_t follow_up;
        bool assigned;
    } rows[] = {
        {"first call site", 0x80123B00, 0x0002, 0xFFFFFFFF, 0, 0, true},
        {"second call site", 0x80123E24, 0x0002, 7, 2, 1, true},
        {"another caller", 0x800FCD40, 0x0002, 0xFFFFFFFF, 0, 0, false},
        {"state bit 0x1000", 0x80123B00, 0x1002, 0xFFFFFFFF, 0, 0, false},
        {"state bit 0x2000", 0x80123B00, 0x2002, 0xFFFFFFFF, 0, 0, false},
        {"current item 9", 0x80123B00, 0x0002, 9, 0, 0, false},
        {"current item 11", 0x80123B00, 0x0002, 11, 0, 0, true},
        {"participant 4", 0x80123B00, 0x0002, 0xFFFFFFFF, 4, 0, false},
        {"follow-up run", 0x80123B00, 0x0002, 0xFFFFFFFF, 0, 2, false},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        // Rows that assign take a slot, so the owners are freed before each row.
        for (uint32_t s = 0; s < kExtraSlotCount; ++s) w32(owner(s), 0xFFFFFFFF);
        w16(kGameState, c.state);
        w32(kCurrentItem, c.current);
        w32(kFollowUpBlock, c.follow_up);
        assign(c.participant, c.ra);
        EXPECT_EQ(body_a1, (std::vector<uint32_t>{c.assigned ? 0xFFFFFFFF : 0x51}));
        EXPECT_EQ(attached.size(), c.assigned ? 1u : 0u);
    }
}

} // namespace
