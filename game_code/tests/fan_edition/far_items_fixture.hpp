// Fixture for the fan edition's second far code area: the far image's
// functions in the lookup, the hook address table as the start routine fills
// it, item records and item save blocks built in the test, and a fake of the
// entry-index routine.
#pragma once

#include <map>
#include <vector>

#include "fan_edition_kit.hpp"

GAME_DECL(80383A30); // the far start routine, part 1

namespace game_test {

using namespace game_code::fan;

// One 20-byte row: bytes +0x02..+0x06 as the tests vary them, the rest 0.
struct Row {
    uint8_t first = 0, second = 0, first_value = 0, second_value = 0, byte6 = 0;
    uint8_t byte0 = 0, byte19 = 0;
};

// Rows that neither pack nor unpack accepts, with the second-entry flag of
// the record that judges them.
struct BadRow {
    const char* what;
    Row row;
    bool second_flag;
};
inline const BadRow kBadRows[] = {
    {"first index 128", {128, 0, 0, 0, 0}, false},
    {"first value 4", {5, 0, 4, 0, 0}, false},
    {"byte 6 bit 7", {5, 0, 1, 0, 0x80}, false},
    {"empty row with a byte set", {0, 0, 0, 0, 0, 0, 1}, false},
    {"empty row with byte 0 set", {0, 0, 0, 0, 0, 1, 0}, false},
    {"second index without the flag", {5, 6, 0, 0, 0}, false},
    {"second value without the flag", {5, 0, 0, 1, 0}, false},
    {"flag without a second index", {5, 0, 0, 0, 0}, true},
    {"flag with second index 128", {5, 128, 0, 0, 0}, true},
    {"flag with second value 4", {5, 6, 0, 4, 0}, true},
};

class FarItemsTest : public FanEditionTest {
protected:
    static constexpr uint32_t kSaveImage = 0x80300000;
    static constexpr uint32_t kBlock = kSaveImage + kItemSaveBlockOffset;

    void SetUp() override {
        FanEditionTest::SetUp();
        load_section(game_code::Section::hack_far);
        // The start routine's table words, without the rest of its chain.
        fake(0x80389E80);
        reg(16, kFarBase);
        ASSERT_TRUE(run(func_80383A30));
        reset_context();
        w32(kSaveImagePointer, kSaveImage);
    }

    static uint32_t record(uint32_t id) { return kItemTable + kItemRecordSize * id; }
    static uint32_t default_record(uint32_t k) { return kDefaultItems + kItemRecordSize * k; }

    void put_row(uint32_t at, const Row& row) {
        for (uint32_t i = 0; i < kItemRowSize; ++i) w8(at + i, 0);
        w8(at + 0, row.byte0);
        w8(at + 2, row.first);
        w8(at + 3, row.second);
        w8(at + 4, row.first_value);
        w8(at + 5, row.second_value);
        w8(at + 6, row.byte6);
        w8(at + 19, row.byte19);
    }
    void set_row(uint32_t id, uint32_t r, const Row& row) { put_row(record(id) + kItemRowSize * r, row); }
    void set_rows(uint32_t id, uint16_t count, bool second_flag = false) {
        w16(record(id) + kItemRowCount, count);
        w8(record(id) + kItemSecondEntryFlag, second_flag ? 1 : 0);
    }

    // Every byte of the item data area: defaults, class bytes, table.
    std::vector<uint8_t> item_area() const {
        std::vector<uint8_t> bytes;
        for (uint32_t a = kDefaultItems; a < kPageBlock; ++a) bytes.push_back(w8(a));
        return bytes;
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }

    // Item save block with the given entries (24 bytes each, by item index)
    // and a correct header and checksum.
    void write_block(const std::vector<std::vector<uint8_t>>& entries) {
        for (uint32_t i = 0; i < kItemSaveBlockSize; ++i) w8(kBlock + i, 0);
        w32(kBlock, kItemSaveMagic);
        w16(kBlock + 4, 23);
        w16(kBlock + 6, 24);
        for (size_t k = 0; k < entries.size(); ++k) {
            const uint32_t at = kBlock + 0x10 + 24 * uint32_t(k);
            for (size_t i = 0; i < entries[k].size(); ++i) w8(at + uint32_t(i), entries[k][i]);
        }
        w32(kBlock + 8, checksum());
    }
    uint32_t checksum() const {
        uint32_t sum = 0;
        for (uint32_t i = 1; i <= 552; ++i) sum += i * w8(kBlock + 0x10 + i - 1);
        return sum;
    }
    static std::vector<uint8_t> entry(const Row& row, std::array<uint8_t, 4> tail = {}) {
        std::vector<uint8_t> e(24, 0);
        e[0] = row.byte0;
        e[2] = row.first;
        e[3] = row.second;
        e[4] = row.first_value;
        e[5] = row.second_value;
        e[6] = row.byte6;
        e[19] = row.byte19;
        for (int i = 0; i < 4; ++i) e[20 + i] = tail[i];
        return e;
    }

    // func_8000A2B0: entry ids in `indexes` give their index, others 0.
    std::map<uint32_t, uint32_t> indexes;
    void fake_entry_index() {
        fake(0x8000A2B0, [this](uint8_t*, zarnet_context* c) {
            auto it = indexes.find(U32(c->r4));
            c->r2 = guest(it == indexes.end() ? 0 : it->second);
            c->r8 = guest(0xDEAD); // a callee may leave any t register changed
        });
    }
};

} // namespace game_test
