// Per-wrestler move tables from synthetic files 631 and 633 and a bit-packed
// description written here most significant bit first: position lists and
// their flags, the fixed and derived lists, companions, permissions, a heap
// without room, entries past the tables, and description files too large for
// their buffer.
#include <map>

#include "wrestler_kit.hpp"

GAME_DECL(8014D03C);
GAME_DECL_IN(8014CFF0, ovl_d);
GAME_DECL(8014CFC0);
GAME_DECL(8014CF70);

namespace {

using namespace wrestler_test;

constexpr uint32_t kLists = 0x80250000;     // the three position lists, 0x100 apart
constexpr uint32_t kArrays = 0x80260000;    // code c's numbers at + 0x100 c
constexpr uint32_t kDescription = 0x80270000;
constexpr uint32_t kFixed = 0x80154540, kDerived = 0x801545B8, kHalf = 0x801546A8, kPermissions = 0x80154720;

// Bits packed most significant first, as the bit reader reads them.
class BitWriter {
public:
    // Takes the low width bits from the top down and opens a new zero byte whenever the count is a
    // multiple of 8, so fields run on across byte edges. Putting 0b101 in 3 bits, 2 in 2 and 7 in
    // 5 gives 10110001 11, stored as 0xB1, 0xC0.
    void put(uint32_t value, uint32_t width) {
        for (uint32_t i = width; i-- > 0;) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t bits_ = 0;
};

// SetUp fakes the heap, the file loader and the bit reader and leaves every list empty. A test
// adds its entries and description bits first, then calls build() and reads slot 3's tables back.
class MoveTables : public WrestlerTest {
protected:
    std::map<uint32_t, std::vector<uint8_t>> files;
    std::vector<uint32_t> heap_results; // scripted, then a bump allocator
    uint32_t next_block = 0x80400000;
    std::vector<uint32_t> frees, loads;
    uint32_t row = 0;
    int32_t slot = 3;

    void SetUp() override {
        WrestlerTest::SetUp();
        // Size in r4, block address in r2. Scripted results are used up from the front, a scripted
        // 0 meaning no room; after that blocks lie end to end, with sizes rounded up to 16.
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            uint32_t block;
            if (!heap_results.empty()) {
                block = heap_results.front();
                heap_results.erase(heap_results.begin());
            } else {
                block = next_block;
                next_block += (U32(c->r4) + 15) & ~15u;
            }
            c->r2 = S32(block);
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { frees.push_back(U32(c->r4)); });
        // Reports a file's size without touching loads, so a test can tell a size query from a
        // load. An unknown file has size 0.
        fake(0x80003DC4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t file = U32(c->r5);
            w32(U32(c->r4) + 8, uint32_t(files.count(file) ? files[file].size() : 0));
        });
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) {
            const uint32_t desc = U32(c->r4), file = U32(c->r5), dest = U32(c->r6);
            loads.push_back(file);
            const std::vector<uint8_t>& bytes = files[file];
            w32(desc + 8, uint32_t(bytes.size()));
            for (uint32_t i = 0; i < bytes.size(); ++i) w8(dest + i, bytes[i]);
        });
        // The bit reader: mode 0 resets, mode 1 reads a1 bits, first bit most
        // significant, into v0 (high word) and v1 (low word).
        fake(0x80004F64, [this](uint8_t*, zarnet_context* c) {
            // The position is kept between calls, so successive reads continue through the stream
            // until mode 0 rewinds it. A width of 0 returns 0 and moves nothing.
            if (U32(c->r6) == 0) {
                bit_position_ = 0;
                c->r2 = 0;
                return;
            }
            uint64_t v = 0;
            for (uint32_t i = 0; i < U32(c->r5); ++i, ++bit_position_) {
                const uint8_t byte = w8(U32(c->r4) + bit_position_ / 8);
                v = (v << 1) | ((byte >> (7 - bit_position_ % 8)) & 1);
            }
            c->r2 = S32(uint32_t(v >> 32));
            c->r3 = S32(uint32_t(v));
        });
        record_calls({0x800051CC});
        // File 631: 400 records, record k starting with k; file 633: number v
        // names record v + 100.
        std::vector<uint8_t> records(400 * 32, 0);
        for (uint32_t k = 0; k < 400; ++k) {
            records[32 * k] = uint8_t(k >> 8);
            records[32 * k + 1] = uint8_t(k);
            // Marks a copied record: without it, copied() could not tell a cleared entry from
            // record 0, as both start with two zero bytes.
            records[32 * k + 0x1B] = 0x5A;
        }
        files[631] = records;
        std::vector<uint8_t> numbers;
        // High byte first. The 300 numbers reach record 399, the last one in file 631; number 37
        // is stored as 0x00, 0x89 and so leads to record 137.
        for (uint32_t v = 0; v < 300; ++v) numbers.push_back(uint8_t((v + 100) >> 8)), numbers.push_back(uint8_t(v + 100));
        files[633] = numbers;
        for (uint32_t l = 0; l < 3; ++l) w32(0x8003D924 + 4 * l, kLists + 0x100 * l), end_list(kLists + 0x100 * l);
        for (uint32_t code = 0; code < 8; ++code) {
            w32(0x8003EA8C + 4 * code, kArrays + 0x100 * code);
            // A source number shows the code and index it came from: code 3, index 7 gives 37.
            // From index 10 on the numbers overlap those of the next code.
            for (uint32_t i = 0; i < 32; ++i) w16(kArrays + 0x100 * code + 2 * i, uint16_t(10 * code + i));
        }
        const int16_t widths[8] = {0, 3, 0, 5, 2, 0, 0, 0};
        for (uint32_t code = 0; code < 8; ++code) w16(0x8003D930 + 2 * code, uint16_t(widths[code]));
        end_list(kFixed), end_list(kDerived), end_list(kHalf), end_list(kPermissions);
        row = M::kParamRows + 60 * uint32_t(slot);
    }
    void end_list(uint32_t at) { w16(at, 0xFFFF); }
    // Writes a 10-byte entry and puts the end mark in the next entry's id. Entry i + 1 overwrites
    // that mark, so entries must be added in ascending order; rewriting an earlier one would cut
    // the list short. The helpers below work the same way.
    void position(uint32_t list, int i, int16_t id, std::array<int16_t, 4> codes) {
        const uint32_t at = kLists + 0x100 * list + 10 * uint32_t(i);
        w16(at, uint16_t(id));
        for (uint32_t c = 0; c < 4; ++c) w16(at + 2 + 2 * c, uint16_t(codes[c]));
        w16(at + 10, 0xFFFF);
    }
    void fixed(int i, int16_t id, int16_t code, int16_t index) {
        const uint32_t at = kFixed + 6 * uint32_t(i);
        w16(at, uint16_t(id)), w16(at + 2, uint16_t(code)), w16(at + 4, uint16_t(index)), w16(at + 6, 0xFFFF);
    }
    // A positive t names the entry to fill, 0 fills the one after src, and -n fills the n entries
    // after it. The number is the source's plus d, and grows by d again with each further entry of
    // a run.
    void derived(int i, int16_t src, int16_t t, int16_t d) {
        const uint32_t at = kDerived + 6 * uint32_t(i);
        w16(at, uint16_t(src)), w16(at + 2, uint16_t(t)), w16(at + 4, uint16_t(d)), w16(at + 6, 0xFFFF);
    }
    void permission(uint32_t list, int i, int16_t id, uint32_t bits) {
        const uint32_t at = list + 8 * uint32_t(i);
        w16(at, uint16_t(id)), w32(at + 4, bits), w16(at + 8, 0xFFFF);
    }
    // Changes the file's bytes, not the tables, so it has to come before build().
    void record_byte(uint32_t record, uint32_t offset, uint8_t v) { files[631][32 * record + offset] = v; }
    void description(const BitWriter& bits) {
        for (uint32_t i = 0; i < bits.bytes().size(); ++i) w8(kDescription + i, bits.bytes()[i]);
    }
    void build() { call(func_8014D03C, {uint32_t(slot), kDescription, row}); }

    uint32_t entry(int e) const { return M::kMoveTables + M::kMoveTableSize * uint32_t(slot) + 32 * uint32_t(e); }
    int16_t source(int e) const { return int16_t(w16(M::kSourceIndexes + M::kIndexTableSize * uint32_t(slot) + 2 * uint32_t(e))); }
    int16_t record(int e) const { return int16_t(w16(M::kRecordIndexes + M::kIndexTableSize * uint32_t(slot) + 2 * uint32_t(e))); }
    uint8_t companion(int e) const { return w8(M::kCompanions + 548 * uint32_t(slot) + uint32_t(e)); }
    // Which record entry e copies (0xFFFF: none; the clear leaves byte +0x1B).
    uint32_t copied(int e) const { return w8(entry(e) + 0x1B) == 0x5A ? (uint32_t(w8(entry(e))) << 8 | w8(entry(e) + 1)) : 0xFFFF; }

private:
    uint32_t bit_position_ = 0;
};

TEST_F(MoveTables, PositionListFromTheBitStream) {
    // Each value: flags (3 bits), k (2 bits), then the index (the widest
    // code's width), most significant first.
    position(0, 0, 5, {1, 2, 3, 4});   // width 5: flags 0b101, k 2 (code 3), index 7
    position(0, 1, 6, {2, 2, 2, 2});   // width 0: five bits, flags 0b010, k 1, element 0 of code 2
    // 548 is the first id past the table. Its 3 + 2 + 3 bits must still be consumed, or the fields
    // of entry 7 would be read from the wrong place.
    position(0, 2, 548, {1, 1, 1, 1}); // past the table: its 8 bits are read, nothing written
    // Code 4 is only 2 bits wide, but the index takes the widest of the four codes, here the 3
    // bits of code 1.
    position(0, 3, 7, {4, 1, 1, 1});   // width 3: flags 0, k 0 (code 4), index 3
    BitWriter bits;
    bits.put(0b101, 3), bits.put(2, 2), bits.put(7, 5);
    bits.put(0b010, 3), bits.put(1, 2);
    bits.put(0xFF, 8);
    bits.put(0, 3), bits.put(0, 2), bits.put(3, 3);
    description(bits);
    // Bytes for the flags to act on. Record 137 has 0 at +0x0A, which flag bit 0 turns into 3, and
    // 5 at +0x09, which a clear bit 1 turns into 0. Record 143 gets flags 0 and loses both its 4s.
    record_byte(137, 0x0A, 0), record_byte(137, 0x09, 5);
    record_byte(120, 0x0A, 2), record_byte(120, 0x09, 2);
    record_byte(143, 0x0A, 4), record_byte(143, 0x09, 4);
    // Everything just past slot 3's tables is live match data.
    const std::vector<std::pair<uint32_t, uint32_t>> past = {
        {0x800B5CC0, 32}, {0x800917D0, 2}, {0x8009D5C0, 2}, {0x800A2430, 1}};
    // Each range is one element long, so an id of 548 taken as valid would overwrite some of the
    // 0xEE bytes.
    for (auto [at, size] : past) {
        for (uint32_t i = 0; i < size; ++i) w8(at + i, 0xEE);
    }
    build();
    EXPECT_EQ(source(5), 37);
    EXPECT_EQ(record(5), 137);
    EXPECT_EQ(copied(5), 137u);
    EXPECT_EQ(w8(entry(5) + 0x0A), 3) << "flag bit 0 makes a 0 byte 3";
    EXPECT_EQ(w8(entry(5) + 0x09), 0) << "flag bit 1 clear";
    // Flag bit 2, the top one of 0b101, ends up as 0x8000 in this word.
    EXPECT_EQ(w32(entry(5) + 0x1C) & 0x8000, 0x8000u);
    EXPECT_EQ(source(6), 20);
    EXPECT_EQ(copied(6), 120u);
    EXPECT_EQ(w8(entry(6) + 0x0A), 0);
    EXPECT_EQ(w8(entry(6) + 0x09), 2) << "flag bit 1 keeps a non-zero byte";
    EXPECT_EQ(source(7), 43);
    EXPECT_EQ(copied(7), 143u);
    EXPECT_EQ(w8(entry(7) + 0x0A), 0);
    EXPECT_EQ(w8(entry(7) + 0x09), 0);
    for (auto [at, size] : past) {
        for (uint32_t i = 0; i < size; ++i) EXPECT_EQ(w8(at + i), 0xEE) << std::hex << at + i;
    }
    EXPECT_EQ(loads, (std::vector<uint32_t>{631, 633}));
    EXPECT_EQ(frees.size(), 2u);
}

TEST_F(MoveTables, ListChoiceAndTheFixedList) {
    // Each list fills a different entry, so the filled one tells which list was used. Code 2 has
    // width 0, so the same five zero bits serve all three lists and give number 20.
    for (uint32_t l = 0; l < 3; ++l) position(l, 0, int16_t(10 + l), {2, 2, 2, 2});
    for (int i = 0; i < 18; ++i) fixed(i, int16_t(100 + i), 1, int16_t(i));
    BitWriter bits;
    bits.put(0, 5);
    description(bits);
    struct Case {
        uint32_t options;
        int chosen;
        bool all_fixed;
    };
    // 0x4 picks the third list with or without 0x2, and also lets the 18th fixed entry in. The
    // cases share one slot, so the zeros expected elsewhere also show that a build clears what the
    // one before wrote.
    for (const Case c : {Case{0x0, 10, false}, Case{0x2, 11, false}, Case{0x4, 12, true}, Case{0x6, 12, true}}) {
        w32(row + 0x30, c.options);
        build();
        for (int id = 10; id <= 12; ++id) EXPECT_EQ(source(id), id == c.chosen ? 20 : 0) << c.options;
        EXPECT_EQ(copied(c.chosen), 120u);
        EXPECT_EQ(source(116), 26) << "the first 17 fixed entries always apply";
        EXPECT_EQ(source(117), c.all_fixed ? 27 : 0) << c.options;
    }
}

TEST_F(MoveTables, DerivedEntries) {
    BitWriter bits;
    description(bits);
    fixed(0, 20, 1, 5);   // number 15
    fixed(1, 40, 1, 6);   // 16
    fixed(2, 50, 1, 7);   // 17
    fixed(3, 546, 1, 8);  // 18
    derived(0, 20, 30, 2);   // entry 30: 17
    derived(1, 40, 0, 3);    // entry 41 only: 19
    derived(2, 50, -3, 1);   // 51, 52, 53: 18, 19, 20
    derived(3, 546, -3, 1);  // 547 only
    derived(4, 600, 1, 1);   // a source past the table
    derived(5, 20, 548, 1);  // a target past the table
    // First byte past slot 3's table. The run from 546, if not cut off after 547, and the target
    // 548 would both land here.
    w8(0x800B5CC0, 0xEE);
    build();
    EXPECT_EQ(source(30), 17);
    EXPECT_EQ(copied(30), 117u);
    EXPECT_EQ(source(41), 19);
    EXPECT_EQ(source(42), 0) << "t = 0 fills one entry";
    EXPECT_EQ((std::vector<int16_t>{source(51), source(52), source(53), source(54)}), (std::vector<int16_t>{18, 19, 20, 0}));
    EXPECT_EQ(copied(53), 120u);
    EXPECT_EQ(source(547), 19);
    EXPECT_EQ(w8(0x800B5CC0), 0xEE);
}

TEST_F(MoveTables, CompanionsStopAt256) {
    BitWriter bits;
    description(bits);
    for (uint32_t k = 0; k < 400; ++k) record_byte(k, 0x1E, 0x02);
    fixed(0, 0, 1, 0);          // number 10
    // Entries 0 to 291 leave exactly 256 free, 292 to 547. Companion n sits at entry 292 + n with
    // the number one above its owner's, 10 + 1 = 11, hence record 111. A 257th would be entry 548,
    // past the table.
    derived(0, 0, -291, 0);     // entries 1-291 copy the same record
    build();
    for (int i : {0, 1, 200, 255}) {
        EXPECT_EQ(companion(i), uint8_t(i));
        EXPECT_EQ(source(292 + i), 11);
        EXPECT_EQ(copied(292 + i), 111u);
    }
    EXPECT_EQ(companion(256), 0) << "the 257th is not given one";
    EXPECT_EQ(companion(291), 0);
    EXPECT_EQ(source(547), 11);
}

TEST_F(MoveTables, PermissionBits) {
    BitWriter bits;
    description(bits);
    fixed(0, 5, 1, 1);   // source 11
    fixed(1, 235, 1, 2); // record 112
    fixed(2, 265, 1, 3);
    fixed(3, 266, 1, 4);
    // Entries 235, 265 and 266 have sources 12, 13 and 14, hence these three records.
    record_byte(112, 0x1F, 0x08), record_byte(113, 0x1F, 0x20), record_byte(114, 0x1F, 0x10);
    // Only the low half of the word reaches row + 0x38: 0x00012345 arrives as 0x2345. Id 700 is
    // past the tables, so its 0x8000 must not appear.
    permission(kHalf, 0, 5, 0x00012345);
    permission(kHalf, 1, 6, 0x00000040); // source 0: nothing
    permission(kHalf, 2, 700, 0x00008000);
    permission(kPermissions, 0, 5, 0x40000000);
    permission(kPermissions, 1, 7, 0x20000000);
    // The 0x100 already in the row has to survive: 0x40000105 is 0x40000000 from entry 5, this
    // 0x100, and bits 2 and 0. Entry 7 has no source, so its 0x20000000 stays out.
    w16(row + 0x38, 0x0001), w32(row + 0x34, 0x00000100);
    build();
    EXPECT_EQ(w16(row + 0x38), 0x2345);
    EXPECT_EQ(w32(row + 0x34), 0x40000105u) << "entry 235 gives bit 0, entry 265 bit 2, not entry 266";
}

TEST_F(MoveTables, HeapWithoutRoomKeepsTheClearedTables) {
    BitWriter bits;
    description(bits);
    fixed(0, 5, 1, 1);
    // The first, the second or both allocations fail. The second block is asked for even when the
    // first was refused, so a single block taken must be given back in either order.
    for (const std::vector<uint32_t>& results : {std::vector<uint32_t>{0, 0x80500000}, std::vector<uint32_t>{0x80500000, 0},
                                                std::vector<uint32_t>{0, 0}}) {
        // Offset 10 is entry 5 of the index table. Old values are planted in the entry so that the
        // zeros found afterwards must come from the clear.
        w16(M::kSourceIndexes + M::kIndexTableSize * 3 + 10, 77);
        w8(entry(5) + 3, 0x77), w8(entry(5) + 0x1B, 0x5A), w32(entry(5) + 0x1C, 0x77777777);
        heap_results = results;
        frees.clear(), loads.clear();
        build();
        EXPECT_EQ(source(5), 0);
        EXPECT_EQ(w8(entry(5) + 3), 0);
        EXPECT_EQ(w32(entry(5) + 0x1C), 0u);
        EXPECT_EQ(w8(entry(5) + 0x1B), 0x5A) << "byte +0x1B is not cleared";
        EXPECT_TRUE(loads.empty());
        const uint32_t taken = results[0] != 0 ? results[0] : results[1];
        EXPECT_EQ(frees, taken != 0 ? (std::vector<uint32_t>{taken}) : std::vector<uint32_t>{});
        EXPECT_NE(run_stderr().find("No heap room for the move files of wrestler slot 3"), std::string::npos);
    }
    heap_results.clear();
    frees.clear();
    // Read before the build, since the fake moves next_block on. File 631's block is taken first
    // and spans 73696 bytes, which puts file 633's at first + 73696.
    const uint32_t first = next_block;
    build();
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0], first + 73696) << "file 633's block is freed first";
    EXPECT_EQ(frees[1], first);
}

TEST_F(MoveTables, DescriptionFilesMustFitTheirBuffer) {
    // The builder is only recorded, so its arguments can be checked without running it.
    record_call(0x8014D03C);
    for (const uint32_t size : {256u, 257u, 4096u}) {
        files[900] = std::vector<uint8_t>(size, 0x42);
        trace.clear();
        loads.clear();
        // The row is slot 3's although the slot passed is 1, so finding it in the recorded call
        // shows that the argument is handed on, not worked out from the slot.
        call(func_8014CFF0_ovl_d, {1, 900, row});
        call(func_8014CF70, {2, 900});
        const bool fits = size <= 256;
        // The size is checked before loading, so an oversized file leaves loads empty. One that
        // fits is loaded once by each of the two calls.
        EXPECT_EQ(loads, fits ? (std::vector<uint32_t>{900, 900}) : std::vector<uint32_t>{}) << size;
        EXPECT_EQ(traced(0x8014D03C).size(), fits ? 1u : 0u);
        EXPECT_EQ(traced(0x800051CC).size(), fits ? 1u : 0u);
        if (fits) {
            const Call build_call = traced(0x8014D03C)[0], unpack = traced(0x800051CC)[0];
            EXPECT_EQ(build_call.args[0], 1u);
            EXPECT_EQ(build_call.args[2], row);
            EXPECT_EQ(w8(build_call.args[1] + 255), 0x42) << "the description's buffer";
            EXPECT_EQ(unpack.args[0], M::kParamRows + 120);
            EXPECT_EQ(w8(unpack.args[1]), 0x42);
        } else {
            EXPECT_NE(run_stderr().find("ROM file 900 holds"), std::string::npos);
        }
    }
    trace.clear();
    // Takes an address in place of a file number and unpacks from there into slot 3's row, 3 x 60
    // = 180 bytes in.
    call(func_8014CFC0, {3, 0x80280000});
    const std::vector<Call> unpacked = {{0x800051CC, {M::kParamRows + 180, 0x80280000, 0, 0}}};
    EXPECT_EQ(traced(0x800051CC), unpacked);
}

} // namespace
