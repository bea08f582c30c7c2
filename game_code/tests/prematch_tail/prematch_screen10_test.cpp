// Screen 10 of the pre-match overlay: its set-up in each mode (entered
// through the fan edition's resume routine, as the game does) and the list
// of available entries with its sort passes. The pak steps, the list
// buffers' allocation and the entry lookups are fakes.
#include <deque>

#include "game_test_kit.hpp"

GAME_DECL(80387050);
GAME_DECL(8015A150);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000;
constexpr uint32_t kLayoutEntries = 0x80310000;
constexpr uint32_t kRecords = 0x80320000;
constexpr uint32_t kList = 0x80321000;
constexpr uint32_t kMode = 0x8017727A, kFocus = 0x80177274;
constexpr uint32_t kPakResult = 0x800A3FCC;

// Objects are 136 bytes apart, so the ten in use end at 0x80300550, well short of the layout
// entries at 0x80310000.
uint32_t object(uint32_t k) { return kObjects + 136 * k; }

class PrematchScreen10 : public GameCodeTest {
protected:
    // Handed out front first, one for each call of 0x800F53D8. Once the queue is empty the fake
    // answers 0, so a case lists just the reads it cares about.
    std::deque<int32_t> pak_results;
    int32_t list_length = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x800F53D8, [this](uint8_t*, zarnet_context* c) {
            c->r2 = pak_results.empty() ? 0 : pak_results.front();
            if (!pak_results.empty()) pak_results.pop_front();
        });
        // These steps have no handler of their own; PakModes looks up calls of several of them by
        // address to see which path was taken.
        for (uint32_t f : {0x800F51D4u, 0x8010128Cu, 0x80166C34u, 0x8000AAACu, 0x800FAFC0u, 0x800FB458u,
                           0x800F8110u, 0x800FBBE8u})
            fake(f);
        // The set-up tests need just a length from the list routine. PrematchEntryList runs the
        // real one.
        fake(0x8015A150, [this](uint8_t*, zarnet_context* c) { c->r2 = list_length; });
        reset_screen();
    }

    // Ten objects with bit 0 clear and bits 1-3 set, each with its own layout entry.
    void reset_screen() {
        // The set-up finds the object array through this pointer.
        w32(0x80177284, kObjects);
        w16(0x8003ED34, 9);
        // A nonzero marker: a case that expects 0 here passes only if the set-up has written the
        // word.
        w32(kPakResult, 0x55);
        for (uint32_t k = 0; k < 10; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            // With 0x0E both hidden() and shown() are false, so either one turning true means that
            // the run changed the flags.
            w16(object(k) + 0x4A, 0x0E);
            w32(object(k) + 0x64, kLayoutEntries + 16 * k);
            // The x value differs for each object, which lets a later check tell whose layout
            // entry was used. Object 3 gets -30, stored as 0xFFE2.
            w16(kLayoutEntries + 16 * k, uint16_t(int16_t(-10 * int32_t(k))));
            w16(kLayoutEntries + 16 * k + 2, uint16_t(5 + k));
            // This byte returns in the list checks as an index into 12-byte steps: object 4 holds
            // 5, giving 0x8016C1A8 + 60.
            w8(kLayoutEntries + 16 * k + 0x0E, uint8_t(k + 1));
        }
        // Layout rows of modes 0-3: objects 0-5 get kinds 0x100 * (mode + 1) + j,
        // except that object 5 has none in mode 3.
        for (uint32_t m = 0; m < 4; ++m) {
            // A row is six pairs of halfwords, 24 bytes. For mode 2 and object 3 the pair is at
            // 0x80170610 and its kind is 0x303; the second halfword is expected at object offset
            // 0x5A.
            for (uint32_t j = 0; j < 6; ++j) {
                const bool none = m == 3 && j == 5;
                w16(0x801705D4 + 24 * m + 4 * j, none ? 0 : uint16_t(0x100 * (m + 1) + j));
                w16(0x801705D4 + 24 * m + 4 * j + 2, uint16_t(0x50 + j));
            }
        }
    }

    // Runs the set-up body as the fan edition's resume routine enters it.
    int32_t set_up(uint32_t mode) {
        // Dropping earlier calls makes the counts in a test cover this run alone.
        calls.clear();
        // Registers 16-20 are s0-s4, which a MIPS routine must hand back unchanged, as it must the
        // stack pointer in register 29. Each gets its own marker, 0x710 for s0, so a swapped
        // restore shows too.
        for (int i = 16; i <= 20; ++i) reg(i, 0x700u + uint32_t(i));
        const uint32_t before = reg(29);
        arg(0, mode);
        EXPECT_TRUE(run(func_80387050));
        EXPECT_EQ(reg(29), before);
        for (int i = 16; i <= 20; ++i) EXPECT_EQ(reg(i), 0x700u + uint32_t(i)) << "s" << i - 16;
        return int32_t(v0());
    }
    // Not the opposite of shown(): this looks at bit 0 alone, while shown() needs bits 0-3 all
    // clear.
    bool hidden(uint32_t k) const { return w16(object(k) + 0x4A) & 1; }
    bool shown(uint32_t k) const { return (w16(object(k) + 0x4A) & 0xF) == 0; }
};

TEST_F(PrematchScreen10, PakModes) {
    // The pak queue drives the run, next is the screen number returned and pak_word is what must
    // be left at kPakResult. The fresh flag picks which half of the checks applies.
    struct Case {
        const char* name;
        uint32_t mode;
        std::deque<int32_t> pak;
        bool fresh;
        uint16_t header6, header7;
        int32_t next;
        uint32_t pak_word;
    };
    // In {5, 0} the first read gives 5 and the second 0, which ends just like a single 0. In {5,
    // 7} the second result also fails, so 7 is stored and screen 9 is returned.
    const Case cases[] = {
        {"mode 1, no pak result", 1, {0}, true, 0x7A80, 0x7A81, 10, 0},
        {"mode 1, second read clean", 1, {5, 0}, true, 0x7A80, 0x7A81, 10, 0},
        {"mode 1, pak result shown", 1, {5, 7}, false, 0, 0, 9, 7},
        {"mode 0, no pak result", 0, {0}, true, 0x7A00, 0x7A01, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        pak_results = c.pak;
        // This is the last of the four words checked at the end of the loop. It must still be 3
        // after a pak result and -1 after a fresh set-up, which tells the two paths apart.
        w32(0x80176574, 3);
        EXPECT_EQ(set_up(c.mode), c.next);
        EXPECT_EQ(w32(kPakResult), c.pak_word);
        EXPECT_EQ(w16(kMode), c.mode);
        EXPECT_TRUE(shown(6));
        EXPECT_TRUE(shown(7));
        EXPECT_TRUE(hidden(9));
        // This step belongs to a fresh mode 1 alone; mode 0 must skip it even when its read is
        // good.
        EXPECT_EQ(calls_to(0x800FAFC0).size(), c.fresh && c.mode == 1 ? 1u : 0u);
        if (!c.fresh) {
            ASSERT_EQ(calls_to(0x8010128C).size(), 1u);
            EXPECT_EQ(calls_to(0x8010128C)[0].a0, 0x107u);
            ASSERT_EQ(calls_to(0x80166C34).size(), 1u);
            EXPECT_EQ(int32_t(calls_to(0x80166C34)[0].a0), -30);
            EXPECT_EQ(w32(0x80176574), 3u) << "the cursor words are kept";
            continue;
        }
        EXPECT_TRUE(calls_to(0x8010128C).empty());
        // The modes part here: mode 1 goes through 0x800FB458, mode 0 through 0x800FBBE8.
        EXPECT_EQ(calls_to(c.mode == 1 ? 0x800FB458 : 0x800FBBE8).size(), 1u);
        EXPECT_EQ(w16(object(6) + 0x60), c.header6);
        EXPECT_EQ(w16(object(7) + 0x60), c.header7);
        EXPECT_EQ(w16(object(7) + 0x62), 8);
        EXPECT_TRUE(hidden(8));
        EXPECT_EQ(w16(object(8) + 0x62), 1);
        EXPECT_EQ(w32(object(8) + 0x68), 0x8016C3DCu);
        EXPECT_EQ(f32(object(8) + 0x44), 13.0f);
        EXPECT_EQ(w16(kFocus), 0);
        EXPECT_EQ(w32(0x801764B8), 1u);
        for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(w32(0x801764B8 + 4 * i), 0u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(int32_t(w32(0x80176568 + 4 * i)), -1);
    }
}

TEST_F(PrematchScreen10, ListModesAndLayout) {
    // Mode 2: the entry list; objects 0-3 as column headers.
    list_length = 7;
    // The 7 from the fake has to arrive in object 8 at both +0x62 and +0x76. Mode 3 fills +0x76
    // differently.
    EXPECT_EQ(set_up(2), 10);
    ASSERT_EQ(calls_to(0x8015A150).size(), 1u);
    // Argument 0 leaves the entries in listing order, as the first case of SortPasses shows.
    EXPECT_EQ(calls_to(0x8015A150)[0].a0, 0u);
    EXPECT_EQ(w16(object(8) + 0x60), 0x3300);
    EXPECT_EQ(w16(object(8) + 0x62), 7);
    EXPECT_EQ(w16(object(8) + 0x76), 7);
    EXPECT_EQ(f32(object(8) + 0x44), 0.0f);
    EXPECT_TRUE(hidden(6));
    EXPECT_TRUE(hidden(7));
    // Header positions are 52 apart and centred on 0. They replace the layout entries' x for
    // objects 0-3, while objects 4 and 5 keep theirs, -40 and -50.
    const float header_x[] = {-78.0f, -26.0f, 26.0f, 78.0f};
    for (uint32_t j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(shown(j));
        EXPECT_EQ(w16(object(j) + 0x60), 0x300 + j);
        EXPECT_EQ(w16(object(j) + 0x5A), 0x50 + j);
        if (j < 4) {
            EXPECT_EQ(f32(object(j) + 0x40), header_x[j]);
            EXPECT_EQ(w32(object(j) + 0x68), 0x8016C448u);
        } else {
            EXPECT_EQ(f32(object(j) + 0x40), -10.0f * float(j));
            EXPECT_EQ(w32(object(j) + 0x68), 0x8016C1A8u + 12 * (j + 1));
        }
    }
    EXPECT_EQ(w16(kMode), 2);

    // Mode 3: the set-up records in use, at most 25; a kind of 0 hides object 5.
    struct Case {
        uint32_t in_use;
        uint16_t count, top;
    };
    // The expected top is count - 4, held at 0 or above: 4 gives 0, 5 gives 1, and 30 is first cut
    // to 25 and then gives 21.
    for (const Case& c : {Case{0, 0, 0}, Case{4, 4, 0}, Case{5, 5, 1}, Case{30, 25, 21}}) {
        SCOPED_TRACE(c.in_use);
        reset_screen();
        // All 31 use marks are rewritten for each case, so none carries over from the case before.
        for (uint32_t k = 0; k < 31; ++k) w16(0x800B5D20 + 58 * k + 0x12, k < c.in_use ? 1 : 0);
        EXPECT_EQ(set_up(3), 10);
        EXPECT_EQ(w16(object(8) + 0x60), 0x3400);
        EXPECT_EQ(w32(object(8) + 0x68), 0x8016C298u);
        EXPECT_EQ(w16(object(8) + 0x62), c.count);
        EXPECT_EQ(w16(object(8) + 0x76), c.top);
        EXPECT_EQ(w16(kFocus), 4);
        // Object 0 is back at its layout x of 0 instead of the header's -78, so the mode 2
        // placement must not apply here.
        EXPECT_EQ(f32(object(0) + 0x40), 0.0f);
        EXPECT_EQ(w32(object(1) + 0x68), 0x8016C1A8u + 24);
        EXPECT_TRUE(hidden(5));
        EXPECT_TRUE(hidden(6));
        EXPECT_EQ(w16(kMode), 3);
    }
}

// Entries by group: id 0x100 * g + u + 1; the lookups below decide which are listed.
class PrematchEntryList : public GameCodeTest {
protected:
    // An index of 0 keeps an entry off the list, and a slot of 0 skips the availability test. The
    // value is the byte that gets listed, and it also numbers the entry's key record.
    struct Entry {
        uint32_t group;
        int32_t index, slot;
        bool available;
        uint8_t value;
    };
    std::vector<Entry> entries;

    void SetUp() override {
        GameCodeTest::SetUp();
        // The routine reaches the key records and its output buffer through these two pointers;
        // list() reads the same buffer back.
        w32(0x80108CB8, kRecords);
        w32(0x80108CBC, kList);
        // Splits an id into group and one-based position: 0x302 is the second entry of group 3.
        // The countdown steps only on entries of that group, because && stops at a group mismatch.
        // The handlers below use the result directly, so ids must stay within the counts that
        // use() writes.
        auto find = [this](uint32_t id) -> const Entry* {
            uint32_t u = (id & 0xFF) - 1;
            for (const auto& e : entries) {
                if (e.group == id >> 8 && u-- == 0) return &e;
            }
            return nullptr;
        };
        fake(0x8000A2FC, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x100 * U32(c->r4) + U32(c->r5) + 1); });
        fake(0x8000A2B0, [find](uint8_t*, zarnet_context* c) { c->r2 = find(U32(c->r4))->index; });
        fake(0x8000A3AC, [find](uint8_t*, zarnet_context* c) { c->r2 = find(U32(c->r4))->slot; });
        // The argument is the slot less one: slot 4 is asked for as 3.
        fake(0x800F4668, [this](uint8_t*, zarnet_context* c) {
            c->r2 = 0;
            for (const auto& e : entries) {
                if (e.slot == int32_t(U32(c->r4)) + 1 && e.available) c->r2 = 1;
            }
        });
        // The 0x4400 in the upper byte must not reach the list: value 10 comes back as 0x440A and
        // is listed as 10.
        fake(0x8000A354, [this](uint8_t*, zarnet_context* c) {
            uint32_t u = U32(c->r5);
            for (const auto& e : entries) {
                if (e.group == U32(c->r4) && u-- == 0) c->r2 = 0x4400 | e.value;
            }
        });
    }
    // Writes the per-group counts that go with the entries, clearing all 17 first so that a
    // shorter list leaves no old count behind. Groups must be 0-16.
    void use(std::vector<Entry> list) {
        entries = std::move(list);
        for (uint32_t g = 0; g < 17; ++g) w16(0x800A4530 + 56 * g, 0);
        for (const auto& e : entries) w16(0x800A4530 + 56 * e.group, uint16_t(w16(0x800A4530 + 56 * e.group) + 1));
    }
    // Key records are 10 bytes each. The parameters follow the order of the sort arguments: 1 goes
    // with +0x06, 2 with +0x00 and 3 with +0x08.
    void keys(uint8_t value, int16_t k6, int16_t k0, int16_t k8) {
        w16(kRecords + 10 * value + 6, uint16_t(k6));
        w16(kRecords + 10 * value, uint16_t(k0));
        w16(kRecords + 10 * value + 8, uint16_t(k8));
    }
    std::vector<uint8_t> list(int32_t n) const {
        std::vector<uint8_t> out;
        for (int32_t i = 0; i < n; ++i) out.push_back(w8(kList + uint32_t(i)));
        return out;
    }
};

TEST_F(PrematchEntryList, ListsOnlyIndexedAndAvailableEntries) {
    use({
        {0, 1, 0, false, 10},  // no record slot: listed without the availability test
        {0, 0, 0, false, 11},  // no index: never listed
        {3, 2, 4, true, 12},   // available
        {3, 3, 5, false, 13},  // not available
        {16, 4, 0, false, 14}, // the last group
    });
    EXPECT_EQ(call(func_8015A150, {0}), 3);
    EXPECT_EQ(list(3), (std::vector<uint8_t>{10, 12, 14}));
    // Of the five entries just the two with a slot are asked about; the first, slot 4, arrives as
    // 3.
    ASSERT_EQ(calls_to(0x800F4668).size(), 2u);
    EXPECT_EQ(calls_to(0x800F4668)[0].a0, 3u);
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(PrematchEntryList, SortPasses) {
    // Four entries listed as 0-3; keys (+0x06, +0x00, +0x08).
    use({{0, 1, 0, false, 0}, {0, 1, 0, false, 1}, {1, 1, 0, false, 2}, {1, 1, 0, false, 3}});
    keys(0, 1, 5, 2);
    keys(1, 3, 5, 2);
    keys(2, 2, 1, 9);
    // Read as unsigned, the -1 would be 65535 and put this entry first for argument 3.
    keys(3, 3, 0, -1);
    struct Case {
        int32_t last;
        std::vector<uint8_t> order;
    };
    // Larger keys come first. Argument 1 sees 1, 3, 2, 3, so entries 3 and 1 lead; argument 2 sees
    // 5, 5, 1, 0, already in order; argument 3 sees 2, 2, 9, -1, so entry 2 leads. Argument 7 must
    // end like 3.
    const Case cases[] = {
        {0, {0, 1, 2, 3}},
        {1, {3, 1, 2, 0}}, // equal +0x06 keys: the exchanges leave 3 ahead of 1
        {2, {0, 1, 2, 3}},
        {3, {2, 0, 1, 3}}, // -1 sorts below 2 (signed keys)
        {7, {2, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(call(func_8015A150, {uint32_t(c.last)}), 4);
        EXPECT_EQ(list(4), c.order);
    }

    // Lists of one and of no entry.
    use({{5, 1, 0, false, 3}});
    // A guard byte just past the single entry: sorting a list of one must not write beyond it.
    w8(kList + 1, 0xEE);
    EXPECT_EQ(call(func_8015A150, {3}), 1);
    EXPECT_EQ(list(2), (std::vector<uint8_t>{3, 0xEE}));
    use({});
    EXPECT_EQ(call(func_8015A150, {3}), 0);
}

} // namespace
