// The object slot refresh and slot owners, the kind lists of the pre-match
// scenes, and the selection entries with their choice lists, options and
// marks.
#include "pick_fixture.hpp"

// Exercises three linked groups of routines on the fixture's guest memory. The slot refresh tests
// replace the engine calls with fakes that write to trace, so a load spread over several calls can
// be compared step by step. The kind list tests build descriptors, groups and lock records and
// read the filtered list from a 128-byte buffer. The selection tests build an item world in which
// an entry's word holds a position running across its four groups, together with option and mark
// bits; the choice lists made by one routine are the input of the routines that store a choice.
GAME_DECL(800FCE68);
GAME_DECL(800FCCAC);
GAME_DECL(800FCCC0);
GAME_DECL(800FDC04);
GAME_DECL(800FD680);
GAME_DECL(800FD8F4);
GAME_DECL(800FD5F0);
GAME_DECL(800FDBB4);
GAME_DECL(800FF0F8);
GAME_DECL(800FF1A4);
GAME_DECL(800FF40C);
GAME_DECL(800FF628);
GAME_DECL(800FF6A4);
GAME_DECL(800FF7E4);
GAME_DECL(800FF8BC);
GAME_DECL(800FF9F8);
GAME_DECL(800FFB5C);
GAME_DECL(800FFC2C);
GAME_DECL(800FFCD0);
GAME_DECL(800FFDAC);
GAME_DECL(800FFEA0);
GAME_DECL(800FFF78);
GAME_DECL(8010006C);
GAME_DECL(80100280);
GAME_DECL(80100204);

namespace {

using namespace pick_test;

// ---- object slot refresh -----------------------------------------------------------------------

constexpr uint32_t kSlotBlockWord = 0x80118EA4;
constexpr uint32_t kSlotBlock = 0x80460000;
// While this word is nonzero a refresh does nothing. Countdown steps set it, so one slot at most
// advances per frame.
constexpr uint32_t kLock = 0x80108FF8;
constexpr uint32_t kScreenMode = 0x80118AA0;
constexpr uint32_t kOwnerTableWord = 0x80088FF8;
constexpr uint32_t kOwnerTable = 0x80461000;
// func_800FCCAC gets to its prologue through this word, so it must be set before any call that
// assigns or releases slots.
constexpr uint32_t kOwnersHook = 0x80089030;
constexpr uint32_t kProloguePlace = 0x80470000;

class SlotRefresh : public PickTest {
protected:
    std::vector<std::string> trace;

    void SetUp() override {
        PickTest::SetUp();
        w32(kSlotBlockWord, kSlotBlock);
        w32(kOwnerTableWord, kOwnerTable);
        // -1 marks a free owner slot; any other value is the number of the object slot that holds
        // it.
        for (uint32_t j = 0; j < 12; ++j) w32(kOwnerTable + 4 * j, 0xFFFFFFFF);
        // The fan edition's prologue: opens the 64-byte frame, keeps s1/s2,
        // sets s1 = kind and s2 = owner and goes on in the body.
        w32(kOwnersHook, kProloguePlace);
        fake(kProloguePlace, [](uint8_t* r, zarnet_context* c) {
            // The body closes this frame and reloads s1 and s2 from it, so the size and the two
            // offsets must match what func_800FCCC0 expects.
            c->r29 = zarnet_sext32(U32(c->r29) - 64);
            zarnet_mem::write_u32(r, c->r29 + 0x1C, U32(c->r17));
            zarnet_mem::write_u32(r, c->r29 + 0x20, U32(c->r18));
            c->r17 = c->r5;
            c->r18 = c->r4;
            func_800FCCC0(r, c);
        });
        // Builds a fake that logs its name and its first args argument registers as signed
        // numbers, so that a -1 is readable in the expected traces.
        const auto record = [this](const char* name, int args) {
            return [this, name, args](uint8_t*, zarnet_context* c) {
                std::string s = name;
                const uint32_t a[4] = {U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)};
                for (int i = 0; i < args; ++i) s += " " + std::to_string(int32_t(a[i]));
                trace.push_back(s);
            };
        };
        fake(0x80014E4C, record("step", 2));
        fake(0x80014F24, record("reset", 2));
        fake(0x80021D94, record("setup", 4));
        // The table address is logged relative to the slot's record, so the applied table shows as
        // 624.
        fake(0x80014CE0, [this](uint8_t*, zarnet_context* c) {
            trace.push_back("parts " + std::to_string(U32(c->r4)) + " " +
                            std::to_string(int32_t(U32(c->r5) - rec(U32(c->r4)))) + " " + std::to_string(U32(c->r6)));
        });
        fake(0x80018550, record("show", 2));
        fake(0x80022450, record("effect", 4));
        // Logs the record's offset in the block: 788 stands for record 1.
        fake(0x800FEC2C, [this](uint8_t*, zarnet_context* c) {
            trace.push_back("assets " + std::to_string(U32(c->r4) - kSlotBlock) + " " + std::to_string(U32(c->r5)));
        });
        fake(0x8000ACB4, [this](uint8_t*, zarnet_context* c) {
            trace.push_back("secondary " + std::to_string(U32(c->r4)) + " " + std::to_string(U32(c->r5)));
            c->r2 = zarnet_sext32(0x80468000);
        });
        // This value must turn up at +748 of a record that has loaded.
        fake(0x80009D50, [](uint8_t*, zarnet_context* c) { c->r2 = 0x42; });
        // The appearance builder writes part p's bytes as p, p + 1, p + 2.
        fake(0x8001C770, [this](uint8_t*, zarnet_context* c) {
            // Part 1 gets 2, 3 and 4, and part 19 gets 20, 21 and 22.
            for (uint32_t p = 0; p < 20; ++p) {
                for (uint32_t b = 0; b < 3; ++b) w8(U32(c->r5) + 3 * p + b, uint8_t(p + b + 1));
            }
        });
        for (uint32_t r = 0; r < 4; ++r) {
            w16(rec(r) + 612, 0xFFFF);
            w16(rec(r) + 614, 0xFFFF);
            w16(rec(r) + 616, 0xFFFF);
        }
    }
    static uint32_t rec(uint32_t r) { return kSlotBlock + 788 * r; }
    uint16_t field(uint32_t r, uint32_t off) const { return w16(rec(r) + off); }
    // Clears the lock first, as if a new frame had begun; without it the second countdown step
    // would find the lock taken. Tests of the lock itself call the routine directly.
    void refresh(uint32_t r) {
        w32(kLock, 0);
        call(func_800FCE68, {r});
    }
};

TEST_F(SlotRefresh, ARequestIsLatchedLoadedAndCountedDownCallByCall) {
    w32(kScreenMode, 0);
    // The request goes to +616 and its variant to +622. The refresh copies them to +612 and +620,
    // and only these copies drive the load.
    w16(rec(1) + 616, 21);
    w16(rec(1) + 622, 2);
    struct Step {
        uint16_t current, loaded, countdown;
        std::vector<std::string> calls;
    };
    // The load starts in the second call with countdown 3, fetches assets at 2 and steps the
    // object at 1 and 0. The loaded id is written with the last count, so until then +614 still
    // differs from the current id.
    const Step steps[] = {
        {21, 0xFFFF, 0, {}}, // the request becomes current
        {21, 0xFFFF, 3,
         {"secondary 21 2", "reset 1 128", "setup 1 21 -1 0", "parts 1 624 66", "show 1 21"}},
        {21, 0xFFFF, 2, {"assets 788 2"}},
        {21, 0xFFFF, 1, {"step 1 1"}},
        {21, 21, 0, {"step 1 0"}},
        {21, 21, 0, {}}, // nothing changed: idle
    };
    int n = 0;
    for (const Step& s : steps) {
        trace.clear();
        refresh(1);
        EXPECT_EQ(field(1, 612), s.current) << "call " << n;
        EXPECT_EQ(field(1, 614), s.loaded) << "call " << n;
        EXPECT_EQ(field(1, 762), s.countdown) << "call " << n;
        EXPECT_EQ(trace, s.calls) << "call " << n;
        ++n;
    }
    EXPECT_EQ(field(1, 620), 2);
    EXPECT_EQ(field(1, 748), 0x42);
    EXPECT_EQ(w32(rec(1) + 772), 128u);
    // With the lock set nothing moves, not even the latch.
    w16(rec(1) + 616, 30);
    trace.clear();
    w32(kLock, 1);
    call(func_800FCE68, {1});
    EXPECT_EQ(field(1, 612), 21);
    EXPECT_TRUE(trace.empty());
    // A countdown step takes the lock for the rest of the frame.
    w16(rec(2) + 762, 2);
    refresh(2);
    EXPECT_EQ(w32(kLock), 1u);
}

// In modes -12 to -1 the first byte of part 18 is cleared in the applied table while its second
// byte is still copied. Outside that range the part arrives whole, as 19, 20, 21.
TEST_F(SlotRefresh, PartEighteenByScreenMode) {
    struct Case {
        int32_t mode;
        bool kept;
    };
    for (const Case c : {Case{-20, true}, Case{-19, true}, Case{-13, true}, Case{0, true}, Case{-12, false},
                         Case{-1, false}, Case{-7, false}}) {
        w32(kScreenMode, uint32_t(c.mode));
        for (uint32_t p = 0; p < 20; ++p) {
            for (uint32_t b = 0; b < 3; ++b) w8(rec(0) + 686 + 3 * p + b, uint8_t(p + b + 1));
        }
        w16(rec(0) + 612, 5);
        // A loaded id that differs from the current one forces a load, whatever the tables hold.
        w16(rec(0) + 614, 4);
        w16(rec(0) + 616, 5);
        w16(rec(0) + 762, 0);
        refresh(0);
        EXPECT_EQ(w8(rec(0) + 624 + 3 * 18), c.kept ? 19 : 0) << "mode " << c.mode;
        EXPECT_EQ(w8(rec(0) + 624 + 3 * 18 + 1), 20) << "mode " << c.mode;
        EXPECT_EQ(field(0, 762), 3);
    }
}

TEST_F(SlotRefresh, AppearanceChangesBelowModeMinusEleven) {
    w32(kScreenMode, uint32_t(-15));
    w16(rec(3) + 612, 7);
    w16(rec(3) + 614, 7);
    w16(rec(3) + 616, 7);
    // Same id and variant, appearance equal except part 19: no load.
    w8(rec(3) + 686 + 57, 9);
    refresh(3);
    EXPECT_EQ(field(3, 762), 0);
    EXPECT_EQ(field(3, 614), 7);
    // A difference in part 5 starts one.
    w8(rec(3) + 686 + 15 + 1, 9);
    refresh(3);
    EXPECT_EQ(field(3, 762), 3);
    // The builder would have put 5 + 1 + 1 = 7 here, so the 9 shows that the refresh did not
    // rebuild the table in this mode.
    EXPECT_EQ(w8(rec(3) + 624 + 16), 9) << "the current table is applied as it stands";
}

TEST_F(SlotRefresh, ANegativeIdOnlyResetsTheSlot) {
    w32(kScreenMode, 0);
    w16(rec(0) + 614, 3);
    // Owner slot 2 belongs to object slot 0, so the reset must release it: that is the effect call
    // with -1.
    w32(kOwnerTable + 8, 0);
    refresh(0);
    EXPECT_EQ(trace, (std::vector<std::string>{"reset 0 128", "effect 2 0 -1 0"}));
    EXPECT_EQ(field(0, 762), 0);
}

// Kinds 21 and 23 take up to three owner slots, 22 and 24 two, the others one. Each slot pairs a
// value from the kind's byte list with one from the common list at 0x80108FD8, so the first slot
// of kind 22 gets 0x31 = 49 and 0xD0 = 208.
TEST_F(SlotRefresh, SlotOwnersByKind) {
    for (uint32_t i = 0; i < 3; ++i) {
        w8(0x80108FD8 + i, uint8_t(0xD0 + i));
        w8(0x80108FDC + i, uint8_t(0x21 + i));
    }
    w8(0x80108FE0, 0x31);
    w8(0x80108FE1, 0x32);
    w8(0x80108C58 + 4 * 3 + 2, 0x03);
    w8(0x80108C58 + 4 * 9 + 2, 0x09);
    struct Case {
        uint32_t kind;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {21, {"effect 0 2 33 208", "effect 1 2 34 209", "effect 2 2 35 210"}},
        {23, {"effect 0 2 33 208", "effect 1 2 34 209", "effect 2 2 35 210"}},
        {22, {"effect 0 2 49 208", "effect 1 2 50 209"}},
        {24, {"effect 0 2 49 208", "effect 1 2 50 209"}},
        {25, {"effect 0 2 3 208"}},
        {9, {"effect 0 2 9 208"}},
    };
    for (const Case& c : cases) {
        for (uint32_t j = 0; j < 12; ++j) w32(kOwnerTable + 4 * j, 0xFFFFFFFF);
        trace.clear();
        reset_context();
        // Callee-saved registers that the hooked prologue overwrites with kind and owner; the body
        // has to bring them back.
        reg(17, 0x1717);
        reg(18, 0x1818);
        arg(0, 2);
        arg(1, c.kind);
        ASSERT_TRUE(run(func_800FCCAC));
        EXPECT_EQ(trace, c.calls) << "kind " << c.kind;
        EXPECT_EQ(reg(17), 0x1717u);
        EXPECT_EQ(reg(18), 0x1818u);
        EXPECT_EQ(reg(29), kStackTop);
    }
    // Only two free slots: kind 23 takes both and skips the third.
    for (uint32_t j = 0; j < 12; ++j) w32(kOwnerTable + 4 * j, j == 4 || j == 9 ? 0xFFFFFFFF : 1);
    trace.clear();
    call(func_800FCCAC, {3, 23});
    EXPECT_EQ(trace, (std::vector<std::string>{"effect 4 3 33 208", "effect 9 3 34 209"}));
    // Release frees the owner's slots in order; an owner with none calls nothing.
    trace.clear();
    // Kind -1 releases. The effect fake writes nothing to the table, so finding slots 4 and 9 here
    // proves that the call before wrote owner 3 itself.
    call(func_800FCCAC, {3, 0xFFFFFFFF});
    EXPECT_EQ(trace, (std::vector<std::string>{"effect 4 3 -1 0", "effect 9 3 -1 0"}));
    EXPECT_EQ(w32(kOwnerTable + 16), 0xFFFFFFFFu);
    trace.clear();
    call(func_800FCCAC, {3, 0xFFFFFFFF});
    EXPECT_TRUE(trace.empty());
}

TEST_F(SlotRefresh, AppearanceFromASecondaryRecord) {
    w8(0x80468000 + 40, 0x99);
    call(func_800FDC04, {0x80468000, 0x80469000});
    // The builder leaves 20 in byte 57, the first of part 19, so the secondary record's byte 40
    // has to be written after the builder has run.
    EXPECT_EQ(w8(0x80469000 + 57), 0x99);
    EXPECT_EQ(w8(0x80469000 + 3), 2) << "the builder's part 1";
}

// ---- kind lists -----------------------------------------------------------------------------

constexpr uint32_t kDescriptors = 0x8016F6F4;
// Eight bytes per group: the address of its item array, then the item count at +6. A count of 0
// makes a plain group, which stands for all numbers below the kind's size.
constexpr uint32_t kGroups = 0x8016F5AC;
// Four bytes per record: the number that unlocks it, the kind, and the item as a halfword. An item
// of 0xFFFF ends the list.
constexpr uint32_t kLockList = 0x80109610;
constexpr uint32_t kBuffer = 0x80118EC8;
constexpr uint32_t kItemArrays = 0x80472000;
// One bit per number, lowest bit first: number 31 is bit 7 of byte 3.
constexpr uint32_t kAvailability = 0x800A440E;

// The resident engine's list sizes, in the order of their addresses.
const std::pair<uint32_t, uint8_t> kSizeRoutines[] = {
    {0x8001C240, 9},   {0x8001C248, 121}, {0x8001C2C8, 8},  {0x8001C2D0, 4},  {0x8001C2D8, 14},
    {0x8001C2E0, 16},  {0x8001C2E8, 52},  {0x8001C2F0, 16}, {0x8001C2F8, 5},  {0x8001C300, 110},
    {0x8001C308, 16},  {0x8001C33C, 32},  {0x8001C344, 32}, {0x8001C34C, 32}, {0x8001C354, 3},
    {0x8001C35C, 22},  {0x8001C364, 4},   {0x8001C36C, 5},  {0x8001C374, 12}, {0x8001C250, 52},
    {0x8001C284, 32},  {0x8001C310, 110},
};

class KindLists : public PickTest {
protected:
    void SetUp() override {
        PickTest::SetUp();
        for (auto [vram, size] : kSizeRoutines) {
            // Copied to a plain variable, because a lambda cannot capture a structured binding
            // before C++20.
            const uint8_t s = size;
            fake(vram, [s](uint8_t*, zarnet_context* c) { c->r2 = s; });
        }
        w16(kLockList + 2, 0xFFFF); // empty lock list
        for (uint32_t i = 0; i < 9; ++i) w8(kAvailability + i, 0);
    }
    void descriptor(uint32_t kind, uint16_t first_group, int8_t groups, uint8_t tag) {
        w16(kDescriptors + 10 * kind + 2, first_group);
        w8(kDescriptors + 10 * kind + 4, uint8_t(groups));
        w8(kDescriptors + 10 * kind + 8, tag);
    }
    // Items are 6 bytes apart in their array. An array has 0x800 bytes, room for 341 items before
    // it would run into the next group's.
    void group(uint32_t g, const std::vector<uint16_t>& items) {
        const uint32_t array = kItemArrays + 0x800 * g;
        w32(kGroups + 8 * g, array);
        w16(kGroups + 8 * g + 6, uint16_t(items.size()));
        for (size_t j = 0; j < items.size(); ++j) w16(array + 6 * uint32_t(j), items[j]);
    }
    void locks(const std::vector<std::array<int32_t, 3>>& records) {
        uint32_t i = 0;
        for (const auto& r : records) {
            w8(kLockList + 4 * i, uint8_t(r[0]));
            w8(kLockList + 4 * i + 1, uint8_t(r[1]));
            w16(kLockList + 4 * i + 2, uint16_t(r[2]));
            ++i;
        }
        w16(kLockList + 4 * i + 2, 0xFFFF);
    }
    std::vector<uint8_t> listed(uint32_t count) const { return bytes(kBuffer, count); }
};

TEST_F(KindLists, SizesPerKind) {
    const int32_t sizes[26] = {9, 121, 16, 52, 32, 7, 8, 14, 4, 4, 16, 16, 52, 5, 110, 16, 110, 32, 32, 32, 3, 22, 4, 5, 12, 12};
    for (uint32_t k = 0; k < 26; ++k) EXPECT_EQ(call(func_800FD680, {k}), sizes[k]) << "kind " << k;
    // Kinds outside 0 to 25 have size 0, and -1 is no exception.
    for (uint32_t k : {26u, 0xFFFFFFFFu}) EXPECT_EQ(call(func_800FD680, {k}), 0) << k;
    // Selection bytes reach the routines; a size above 127 reads as negative.
    w8(0x80118CB0, 0xFE);
    w8(0x80118CB1, 3);
    fake(0x8001C248, [](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r4), 0xFFFFFFFEu);
        c->r2 = 200;
    });
    // 200 taken as a signed byte is 200 - 256 = -56.
    EXPECT_EQ(call(func_800FD680, {1}), -56);
}

TEST_F(KindLists, FilteredListsAndTheirResultWord) {
    descriptor(6, 4, 3, 0); // kind 6 (size 8): groups 4, 5, 6
    group(4, {1, 3, 9, 5});
    group(5, {}); // plain: 0..7
    group(6, {2, 6});
    // Number 30 is not available, so item 3 of kind 6 is left out. Number 31 is, so item 6 stays,
    // and the third record concerns kind 7 only.
    locks({{30, 6, 3}, {31, 6, 6}, {32, 7, 2}});
    w8(kAvailability + 3, 0x80); // number 31 available, 30 not
    fill(kBuffer, 128, 0xEE);

    // Item 5 in group 4: position 2 (item 3 is locked, 9 is beyond the size).
    EXPECT_EQ(uint32_t(call(func_800FD8F4, {6, 5})), 2u | 1u << 16);
    EXPECT_EQ(listed(4), (std::vector<uint8_t>{1, 5, 0, 0}));
    // An item at or above the size still gives its position.
    EXPECT_EQ(uint32_t(call(func_800FD8F4, {6, 9})), 2u | 1u << 16);
    // Group asked for as ~g; a plain group gives a1 itself as the position.
    EXPECT_EQ(uint32_t(call(func_800FD8F4, {6, uint32_t(~1)})), 7u | 1u << 8);
    EXPECT_EQ(listed(8), (std::vector<uint8_t>{0, 1, 2, 4, 5, 6, 7, 0}));
    EXPECT_EQ(uint32_t(call(func_800FD8F4, {6, uint32_t(~2)})), 2u | 2u << 8);
    EXPECT_EQ(listed(2), (std::vector<uint8_t>{2, 6}));
    descriptor(7, 4, 2, 0);
    // Kind 7 has 14 items and item 2 is locked, which leaves 13. The request for group 3 is cut to
    // index 1.
    EXPECT_EQ(uint32_t(call(func_800FD8F4, {7, uint32_t(~3)})), 13u | 1u << 8) << "only two groups: the last";
    // No group at all.
    descriptor(8, 0, 0, 0);
    fill(kBuffer, 128, 0xEE);
    // The group byte is 0xFF, meaning none, and the count is 0. The buffer is cleared in full even
    // though nothing is listed.
    EXPECT_EQ(uint32_t(call(func_800FD8F4, {8, 1})), 0xFF00u);
    EXPECT_EQ(listed(128), std::vector<uint8_t>(128, 0));
}

TEST_F(KindLists, DuplicatesStopAtTheBufferEnd) {
    descriptor(12, 9, 1, 0); // size 52
    // 200 copies of one item exceed both the kind's size of 52 and the buffer. Only the buffer's
    // 128 bytes limit the list, since duplicates are not removed.
    group(9, std::vector<uint16_t>(200, 7));
    // The menu input step keeps its repeat counters right here, so an overrun would disturb them.
    fill(0x80118F48, 4, 0xAB); // the bytes after the buffer
    EXPECT_EQ(call(func_800FD8F4, {12, 7}) & 0xFF, 128);
    EXPECT_EQ(listed(128), std::vector<uint8_t>(128, 7));
    EXPECT_EQ(bytes(0x80118F48, 4), std::vector<uint8_t>(4, 0xAB));
}

TEST_F(KindLists, ReverseLookupAndResource106) {
    descriptor(21, 0, 1, 0x44);
    descriptor(6, 0, 1, 0x55);
    locks({{12, 6, 4}, {12, 21, 9}, {13, 21, 10}});
    // The lookup goes from tag and number back to the locked item. Kind 21 adds 0x100 to it, so 9
    // comes back as 0x109, while kind 6 returns its 4 unchanged.
    EXPECT_EQ(call(func_800FD5F0, {0x44, 12}), 0x109);
    EXPECT_EQ(call(func_800FD5F0, {0x55, 12}), 4);
    EXPECT_EQ(call(func_800FD5F0, {0x55, 13}), 0) << "right number, other tag";
    locks({});
    EXPECT_EQ(call(func_800FD5F0, {0x44, 12}), 0);

    // As long as resource 106 is not in the cache, a fixed address in the overlay is returned
    // instead.
    EXPECT_EQ(uint32_t(call(func_800FDBB4, {2})), 0x8010C378u);
    cached[106] = 0x80474000;
    // The resource starts with halfword offsets: index 2 reads the one at +4, and 0x30 is added to
    // the resource's address.
    w16(0x80474004, 0x30);
    EXPECT_EQ(uint32_t(call(func_800FDBB4, {2})), 0x80474030u);
}

TEST_F(KindLists, AnUnendedLockListIsCappedInTests) {
    descriptor(6, 4, 1, 0);
    group(4, {1});
    // Each word reads as number 1, kind 2, item 3, so no record matches kind 6 and none ends the
    // list.
    for (uint32_t i = 0; i < 64; ++i) w32(kLockList + 4 * i, 0x01020003);
    game_code::set_table_walk_cap(64);
    call(func_800FD8F4, {6, 1});
    EXPECT_NE(run_stderr().find("without its end"), std::string::npos);
}

// ---- selection entries ------------------------------------------------------------------------

class SelectionEntries : public PickTest {
protected:
    void SetUp() override {
        PickTest::SetUp();
        // Groups 1..4 of counts 3, 2, 0, 4; group 5 = {7}.
        set_groups({{}, {101, 102, 103}, {201, 202}, {}, {401, 402, 403, 404}, {7}});
        set_entry(10, {1, 2, 3, 4});
        // The item lock list has four-byte records of a number and an item id, and ends at id 0.
        w16(0x8010971C + 2, 0); // empty item lock list
        w8(0x801093A0, 0xFF);   // first-item table without entry 10
        for (uint32_t i = 1; i < 34; ++i) w8(0x801093A0 + i, 0xFF);
        w8(0x80109470, 0);      // no partners
        w8(0x801095B0, 0);      // option-less list empty
        w8(0x801093C4, 255);    // no marks
    }
    std::vector<uint16_t> positions() const {
        std::vector<uint16_t> out;
        for (uint32_t k = 0; k < w16(kChoiceCount); ++k) out.push_back(w16(kChoicePositions + 2 * k));
        return out;
    }
    std::vector<uint16_t> items() const {
        std::vector<uint16_t> out;
        for (uint32_t k = 0; k < w16(kChoiceCount); ++k) out.push_back(w16(kChoiceItems + 2 * k));
        return out;
    }
};

TEST_F(SelectionEntries, GroupsOfThreeTwoNoneAndFour) {
    EXPECT_EQ(call(func_800FF628, {10, 5}), 2) << "item 0 of the fourth group";
    // The result is the index within the group plus 2, which leaves 0 free for positions beyond
    // the last. Position 8 is index 3 of its group, hence 5.
    EXPECT_EQ(call(func_800FF628, {10, 8}), 5);
    EXPECT_EQ(call(func_800FF628, {10, 9}), 0) << "beyond";
    // The first item of each group is left out of the choices: positions 0, 3 and 5 drop out of
    // nine.
    EXPECT_EQ(call(func_800FF40C, {10}), 6);
    EXPECT_EQ(positions(), (std::vector<uint16_t>{1, 2, 4, 6, 7, 8}));
    EXPECT_EQ(items(), (std::vector<uint16_t>{102, 103, 202, 402, 403, 404}));
    // A first-item entry keeps its very first item.
    w8(0x801093A0 + 33, 10);
    EXPECT_EQ(call(func_800FF40C, {10}), 7);
    EXPECT_EQ(positions().front(), 0);
    // Locked items: record id of item 402 behind number 20.
    w16(0x8010971C, 20);
    w16(0x8010971C + 2, uint16_t(id_of(402)));
    // Writing the first record covered the old end mark, so a new one is needed behind it.
    w16(0x8010971C + 6, 0);
    EXPECT_EQ(call(func_800FF40C, {10}), 6);
    const auto kept = items();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 402), 0);
    // Number 20 is bit 4 of byte 2. With it set, item 402 is a choice again.
    w8(0x800A440E + 2, 0x10);
    EXPECT_EQ(call(func_800FF40C, {10}), 7);
}

TEST_F(SelectionEntries, OffsetEntriesAndRecords) {
    for (uint32_t e : {38u, 40u, 44u}) set_entry(e, {5, 0, 0, 0});
    for (uint32_t e : {38u, 40u, 44u}) {
        // All three entries hold item 7, but entry 40 resolves to the record after it, number 8.
        EXPECT_EQ(call(func_800FFCD0, {e, 0}), int32_t(kItemRecords + 8 * (e == 40 ? 8 : 7))) << e;
    }
    // Item 7 is the only item and also the first, so without this listing the choice list would be
    // empty.
    w8(0x801093A0, 40);
    call(func_800FF40C, {40});
    EXPECT_EQ(items(), (std::vector<uint16_t>{9})) << "entry 40 stores item + 2";
    // Entry -1 means that the second argument is an item number rather than a position.
    EXPECT_EQ(call(func_800FFCD0, {0xFFFFFFFF, 77}), int32_t(kItemRecords + 8 * 77));
    EXPECT_EQ(call(func_800FFCD0, {10, 50}), int32_t(kItemRecords)) << "beyond: item 0";
}

TEST_F(SelectionEntries, PositionSearch) {
    for (uint32_t k = 0; k < 3; ++k) w16(kChoicePositions + 2 * k, uint16_t(std::array<int, 3>{2, 5, 9}[k]));
    w16(kChoiceCount, 3);
    // The search returns the index of the last stored position that is not above the one asked
    // for: 3 gives index 0, where 2 is stored. Below the first it returns -1, and beyond the last
    // the count, so 12 gives 3.
    const std::pair<uint32_t, int32_t> cases[] = {{5, 1}, {3, 0}, {1, -1}, {12, 3}, {2, 0}, {9, 2}};
    for (auto [p, want] : cases) EXPECT_EQ(call(func_800FF7E4, {p}), want) << p;
}

TEST_F(SelectionEntries, StoringAChoiceAndItsPartners) {
    call(func_800FF40C, {10});
    set_record(403, 0, 1, 1, 0);
    // Records 403 and 202 are set alike except for flag 0x80, which keeps the option bits 0x6000
    // out of the stored word.
    set_record(202, 0, 1, 1, 0x80);
    // The old word has the mark bit and a full position field. Storing a choice must keep the mark
    // and replace the position.
    set_selection_word(10, 0x8FFF);
    // The second argument is an index into the choice list built above, not a position: index 2 of
    // 1, 2, 4, 6, 7, 8 is position 4.
    call(func_800FF6A4, {10, 2}); // position 4, item 202: its record forbids options
    EXPECT_EQ(selection_word(10), 0x8000 | 0x1000 | 4);
    call(func_800FF6A4, {10, 4}); // position 7, item 403
    EXPECT_EQ(selection_word(10), 0x8000 | 0x1000 | 0x6000 | 7);
    // Partners 10 -> 11 -> 10 form a loop: each is stored once.
    const uint8_t pairs[] = {10, 11, 11, 10, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) w8(0x80109470 + i, pairs[i]);
    set_entry(11, {1, 2, 3, 4});
    call(func_800FF6A4, {10, 0});
    // The partner receives the position but not the mark, which stays with entry 10.
    EXPECT_EQ(selection_word(11), 0x1000 | 1);
    EXPECT_EQ(selection_word(10), 0x9000 | 1);
}

TEST_F(SelectionEntries, OptionCountsAndMarks) {
    set_record(0, 0, 0, 0, 0);
    for (uint32_t e = 1; e <= 5; ++e) set_selection_word(e, 0x2000);
    for (uint32_t e = 6; e < 172; ++e) set_selection_word(e, 0);
    // Recounts the options of all 172 entries. The counter has to agree with the words before a
    // change is tried, because the limit is checked against it.
    call(func_80100204, {});
    EXPECT_EQ(w8(0x80119114), 5);
    EXPECT_EQ(call(func_8010006C, {6, 0x2000}), 0) << "a sixth option A is refused";
    EXPECT_EQ(selection_word(6), 0);
    EXPECT_EQ(call(func_8010006C, {3, 0x2000}), -1) << "clearing is always allowed";
    EXPECT_EQ(w8(0x80119114), 4);
    // Clearing entry 3 made room, so the request refused before now succeeds.
    EXPECT_EQ(call(func_8010006C, {6, 0x2000}), -1);
    // Option B is accepted while option A is at its limit of five again, so the two are not
    // counted together.
    EXPECT_EQ(call(func_8010006C, {6, 0x4000}), -1);
    EXPECT_EQ(selection_word(6), 0x6000);
    // Only the option and mark bits are accepted; another bit returns 0.
    EXPECT_EQ(call(func_8010006C, {6, 0x0100}), 0);

    // Sub-lists {7, 8, 9} and {20, 21}.
    const uint8_t marks[] = {7, 8, 9, 0, 20, 21, 0, 255};
    for (uint32_t i = 0; i < 8; ++i) w8(0x801093C4 + i, marks[i]);
    set_selection_word(7, 0x8000);
    set_selection_word(20, 0x8000);
    // One mark per sub-list: marking 9 clears 7, and 20 is left alone. The same call made again
    // takes the mark off 9.
    EXPECT_EQ(call(func_8010006C, {9, 0x8000}), -1);
    EXPECT_EQ(selection_word(9), 0x8000);
    EXPECT_EQ(selection_word(7), 0);
    EXPECT_EQ(selection_word(20), 0x8000) << "another sub-list keeps its mark";
    EXPECT_EQ(call(func_8010006C, {9, 0x8000}), -1);
    EXPECT_EQ(selection_word(9), 0);
    EXPECT_EQ(call(func_8010006C, {50, 0x8000}), 0) << "not in the table: the last sub-list is empty";
}

TEST_F(SelectionEntries, OptionMask) {
    set_record(402, 0, 0, 0, 0);
    set_record(404, 0, 0, 0, 0x0400);
    // Entry 10 is in the mark table, so the mark bit 0x8000 stays allowed in each case and only
    // the two option bits, 0x6000, come and go.
    const uint8_t marks[] = {10, 0, 255};
    for (uint32_t i = 0; i < 3; ++i) w8(0x801093C4 + i, marks[i]);
    set_selection_word(10, 6); // item 402
    EXPECT_EQ(call(func_800FFF78, {10}), 0xE000);
    set_selection_word(10, 8); // item 404: its record forbids options
    EXPECT_EQ(call(func_800FFF78, {10}), 0x8000);
    w8(0x801095B0, 10);
    w8(0x801095B1, 0);
    set_selection_word(10, 6);
    EXPECT_EQ(call(func_800FFF78, {10}), 0x8000) << "option-less";
    // Position 50 lies beyond the entry's nine items, so there is no record that could allow an
    // option.
    set_selection_word(10, 50);
    EXPECT_EQ(call(func_800FFF78, {10}), 0x8000) << "no chosen item";
}

TEST_F(SelectionEntries, IdsNamesAndAttributes) {
    // The option bit 0x2000 must be masked off before the position is used; what remains is
    // position 6, item 402.
    set_selection_word(10, 0x2006);
    EXPECT_EQ(call(func_800FF9F8, {10, 0xFFFFFFFF}), 402) << "the item number itself";
    // A second argument other than -1 is used as the position instead of the stored one: 3 is the
    // first item of group 2.
    EXPECT_EQ(call(func_800FF9F8, {10, 3}), int32_t(id_of(201)));
    EXPECT_EQ(call(func_800FF9F8, {0xFFFFFFFF, 77}), int32_t(id_of(77)));
    // Names: block b serves records 512 b...
    for (uint32_t f = 99; f <= 104; ++f) {
        const uint32_t block = 0x80480000 + 0x2000 * (f - 99);
        cached[f] = block;
    }
    // Record 600 is in block 1, at index 600 - 512 = 88. The halfword there is an offset from the
    // block's own start: 0x80482000 + 0x700.
    w16(0x80480000 + 0x2000 * 1 + 2 * (600 - 512), 0x700);
    w16(kItemMap + 2 * 600, 600);
    EXPECT_EQ(uint32_t(call(func_800FF8BC, {0xFFFFFFFF, 600})), 0x80482700u);
    // Entry names come from the sixth file, 104, indexed by the entry itself.
    w16(0x8048A000 + 2 * 3, 0x40);
    EXPECT_EQ(uint32_t(call(func_800FF8BC, {3, 0xFFFFFFFF})), 0x8048A040u);
    EXPECT_EQ(call(func_800FF8BC, {0xFFFFFFFF, 0xFFFFFFFF}), 0);
    // Record 600 needs only file 100, yet with file 101 missing there is no name: a partly loaded
    // set counts as not loaded.
    cached.erase(101);
    EXPECT_EQ(call(func_800FF8BC, {0xFFFFFFFF, 600}), 0) << "names not loaded";
    // Attribute words: 27 looks up 20 in groups 0..132 (the last one wins).
    set_groups({{5, 20}, {}, {20}});
    w8(0x801094B4 + 0, 1);
    w8(0x801094B4 + 2, 3);
    w16(0x80109480 + 2 * 3, 0x1234);
    EXPECT_EQ(call(func_800FFB5C, {27}), 0x1234);
    EXPECT_EQ(call(func_800FFB5C, {0}), 0);
    EXPECT_EQ(call(func_800FFB5C, {99}), 0) << "in no group";
    // Substitution pairs: first key match whose value is not in the list.
    const int16_t pairs[] = {4, 30, 4, 31, 5, 50, -1, 0};
    for (uint32_t i = 0; i < 8; ++i) w16(0x8010953C + 2 * i, uint16_t(pairs[i]));
    w32(0x801095E4 + 4, 0x80108800);
    w8(0x80108800, 30);
    w8(0x80108801, 0);
    EXPECT_EQ(call(func_800FFC2C, {4, 1}), 31);
    EXPECT_EQ(call(func_800FFC2C, {6, 1}), 0);
}

TEST_F(SelectionEntries, FilteredEntryListsAndGroupRanges) {
    const uint8_t list_a[] = {10, 11, 12}, list_b[] = {13};
    for (uint32_t i = 0; i < 3; ++i) w8(0x80108900 + i, list_a[i]);
    w8(0x80108910, list_b[0]);
    w16(0x8010927C + 8 * 2 + 2, 3);
    w32(0x8010927C + 8 * 2 + 4, 0x80108900);
    w16(0x8010927C + 8 * 3 + 2, 1);
    w32(0x8010927C + 8 * 3 + 4, 0x80108910);
    // Entry 11 is left without groups, so the filter for list 2 drops it and keeps 10 and 12.
    set_entry(12, {4, 0, 0, 0});
    set_entry(13, {0, 0, 0, 0});
    EXPECT_EQ(call(func_800FF0F8, {2}), 2);
    EXPECT_EQ(bytes(kFilterOutput, 2), (std::vector<uint8_t>{10, 12}));
    // The range starts at list 2 and covers two lists. List 3 holds only entry 13, which has no
    // groups, so one list has entries and the last count is 0.
    w8(0x80109384 + 4, 2);
    w8(0x80109384 + 5, 2);
    EXPECT_EQ(call(func_800FF1A4, {1}), 1);
    EXPECT_EQ(w8(0x80118A80), 0);
    EXPECT_EQ(w32(0x8011909C), 0u) << "the last list's count";
    // Slot search of list 32.
    w8(0x80109224, 5);
    // Entry 109 is passed over and does not count: entry 6 is third in the list but is found as
    // slot 1.
    w8(0x80109225, 109);
    w8(0x80109226, 6);
    // This is the count field of list 32, at 0x8010927C + 8 * 32 + 2.
    w16(0x8010937E, 3);
    w16(kItemSlotMap + 2 * 6, 66);
    w16(kItemSlotMap + 2 * 5, 55);
    EXPECT_EQ(call(func_800FFEA0, {66}), 1);
    EXPECT_EQ(call(func_800FFEA0, {55}), 0);
    EXPECT_EQ(call(func_800FFEA0, {77}), -1);
}

TEST_F(SelectionEntries, RecordFlagsByItem) {
    set_record(402, 0, 0, 0, 0x1000000);
    EXPECT_EQ(uint32_t(call(func_800FFDAC, {10, 6})), 0x1000000u);
    // An id of 0 hides the record even though its flags are still in place; any other id, such as
    // the 5 below, brings them back.
    w16(kItemIdTable + 2 * 402, 0);
    EXPECT_EQ(call(func_800FFDAC, {0xFFFFFFFF, 402}), 0) << "no id, no record";
    w16(kItemIdTable + 2 * 402, 5);
    EXPECT_EQ(uint32_t(call(func_800FFDAC, {0xFFFFFFFF, 402})), 0x1000000u);
}

TEST_F(SelectionEntries, FadeMoverSteps) {
    w32(0x80118A94, 40);
    // Each call moves the value by 16 and stops at the target: 40, 24, 8, then 0 instead of -8.
    // The call that arrives still returns -1, and only the next one reports 0.
    for (int32_t want : {24, 8, 0}) {
        EXPECT_EQ(call(func_80100280, {0, 16}), -1);
        EXPECT_EQ(int32_t(w32(0x80118A94)), want);
    }
    EXPECT_EQ(call(func_80100280, {0, 16}), 0);
    EXPECT_EQ(call(func_80100280, {20, 16}), -1);
    EXPECT_EQ(call(func_80100280, {20, 16}), -1);
    // Upwards the second step is cut in the same way: 16, then 20 instead of 32.
    EXPECT_EQ(int32_t(w32(0x80118A94)), 20);
}

} // namespace
