// Fixture of the pick-table tests: the item group table, the item-to-record
// map, item records and the working blocks built by the test at fixed
// guest places, overlay tables written as the layouts say, the real game
// heap, memory routines and bit streams, and fakes of the ROM file table
// (files held by the test) and of the resource cache (files the test says
// are loaded, 0 for the others).
#pragma once

#include <array>
#include <map>
#include <vector>

#include "game_code/game_functions.h"
#include "game_code/test_hooks.hpp"
#include "game_test_kit.hpp"

namespace pick_test {

using namespace game_test;

// Guest places of the test's blocks.
constexpr uint32_t kGroupTable = 0x80400000;
constexpr uint32_t kItemMap = 0x80402000;
constexpr uint32_t kItemRecords = 0x80404000;
constexpr uint32_t kSelectionWords = 0x8040A000;
constexpr uint32_t kEntryTable = 0x8040B000;
constexpr uint32_t kChoicePositions = 0x8040C000;
constexpr uint32_t kChoiceItems = 0x80411000;
constexpr uint32_t kFilterOutput = 0x80416000;
constexpr uint32_t kCacheFiles = 0x80420000; // file n at + 0x2000 * (n - 99)

// Words holding the blocks.
constexpr uint32_t kGroupTableWord = 0x8010BDB8;
constexpr uint32_t kItemMapWord = 0x8010BDB4;
constexpr uint32_t kItemRecordsWord = 0x8010BDBC;
constexpr uint32_t kSelectionWordsWord = 0x80119110;
constexpr uint32_t kEntryTableWord = 0x801190C0;
constexpr uint32_t kFilterOutputWord = 0x80118E00;
constexpr uint32_t kChoicePositionsWord = 0x80119098;
constexpr uint32_t kChoiceItemsWord = 0x801192B4;
constexpr uint32_t kNameBlockWords = 0x8010BD9C;
constexpr uint32_t kChoiceCount = 0x801190BC;

// Overlay data.
constexpr uint32_t kSelectionDefaults = 0x80109F38;
constexpr uint32_t kFieldWidths = 0x80109010;
constexpr uint32_t kClassLists = 0x8010A294;
constexpr uint32_t kClassPreferences = 0x80109604;
constexpr uint32_t kItemSlotMap = 0x80109C38;
constexpr uint32_t kItemIdTable = 0x8010A2A0;
constexpr uint32_t kListData = 0x80108000; // class and preference lists of the tests

constexpr uint32_t kRomDescription = 0x80003DC4;
constexpr uint32_t kRomLoad = 0x80003E88;
constexpr uint32_t kCacheLookup = 0x800F0C80;

// Widths of the selection words in block F (w_i) and of the entry fields
// in block G (v_j) used by the tests.
inline uint32_t width_f(uint32_t i) { return 2 + i % 5; }
inline uint32_t width_g(uint32_t j) {
    if (j == 0 || j == 1 || j == 8) return 3;
    if ((j >= 31 && j <= 34) || j == 40 || j == 43) return 8;
    return 2;
}

// Item ids: record r has id 0x4000 + r.
inline uint32_t id_of(uint32_t record) { return 0x4000 + record; }

class PickTest : public GameCodeTest {
protected:
    std::map<uint32_t, std::vector<uint8_t>> rom_files;
    std::map<uint32_t, uint32_t> cached; // file -> address (absent: still loading)
    int cache_lookups = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        game_code::set_table_walk_cap(4096);
        w32(kGroupTableWord, kGroupTable);
        w32(kItemMapWord, kItemMap);
        w32(kItemRecordsWord, kItemRecords);
        w32(kSelectionWordsWord, kSelectionWords);
        w32(kEntryTableWord, kEntryTable);
        w32(kFilterOutputWord, kFilterOutput);
        w32(kChoicePositionsWord, kChoicePositions);
        w32(kChoiceItemsWord, kChoiceItems);
        for (uint32_t i = 0; i < 4096; ++i) w16(kItemMap + 2 * i, uint16_t(i % 2302));
        for (uint32_t r = 0; r < 2302; ++r) w16(kItemIdTable + 2 * r, uint16_t(id_of(r)));
        for (uint32_t i = 0; i < 172; ++i) w8(kSelectionDefaults + 5 * i + 4, uint8_t(width_f(i)));
        for (uint32_t j = 0; j < 50; ++j) w8(kFieldWidths + j, uint8_t(width_g(j)));
        install_rom_and_cache();
    }
    void TearDown() override {
        game_code::set_table_walk_cap(0);
        GameCodeTest::TearDown();
    }

    void install_rom_and_cache() {
        fake(kRomDescription, [this](uint8_t*, zarnet_context* c) { describe(U32(c->r4), U32(c->r5)); });
        fake(kRomLoad, [this](uint8_t*, zarnet_context* c) {
            const uint32_t file = U32(c->r5), to = U32(c->r6);
            describe(U32(c->r4), file);
            const auto& bytes = rom_files.at(file);
            for (size_t i = 0; i < bytes.size(); ++i) w8(to + uint32_t(i), bytes[i]);
        });
        fake(kCacheLookup, [this](uint8_t*, zarnet_context* c) {
            ++cache_lookups;
            EXPECT_EQ(U32(c->r5), 0u);
            const auto it = cached.find(U32(c->r4));
            c->r2 = zarnet_sext32(it == cached.end() ? 0 : it->second);
        });
    }
    void describe(uint32_t record, uint32_t file) {
        const uint32_t size = uint32_t(rom_files.at(file).size());
        w32(record, 0x100000 + file * 0x1000);
        w32(record + 4, 0x100000 + file * 0x1000 + size);
        w32(record + 8, size);
        w32(record + 12, 0);
    }

    // ---- the item world ----

    // Group g holds `groups[g]`; the item array follows the records.
    void set_groups(const std::vector<std::vector<uint16_t>>& groups) {
        fill(kGroupTable, 0x2000, 0);
        w16(kGroupTable, uint16_t(groups.size()));
        uint32_t first = 0;
        const uint32_t items = kGroupTable + 2 + 4 * uint32_t(groups.size());
        for (size_t g = 0; g < groups.size(); ++g) {
            w16(kGroupTable + 2 + 4 * uint32_t(g), uint16_t(first));
            w16(kGroupTable + 4 + 4 * uint32_t(g), uint16_t(groups[g].size()));
            for (uint16_t item : groups[g]) w16(items + 2 * first++, item);
        }
    }
    void set_entry(uint32_t e, std::array<uint8_t, 4> groups) {
        for (uint32_t k = 0; k < 4; ++k) w8(kEntryTable + 4 * e + k, groups[k]);
    }
    void set_default_groups(uint32_t e, std::array<uint8_t, 4> groups) {
        for (uint32_t k = 0; k < 4; ++k) w8(kSelectionDefaults + 5 * e + k, groups[k]);
    }
    // Class list c (and preference list c) as 0-ended byte lists.
    void set_class_list(uint32_t c, const std::vector<uint8_t>& bytes) { set_list(kClassLists + 4 * c, 0x100 * c, bytes); }
    void set_preference_list(uint32_t c, const std::vector<uint8_t>& bytes) {
        set_list(kClassPreferences + 4 * c, 0x400 + 0x100 * c, bytes);
    }
    void set_list(uint32_t word, uint32_t offset, const std::vector<uint8_t>& bytes) {
        w32(word, kListData + offset);
        for (size_t i = 0; i < bytes.size(); ++i) w8(kListData + offset + uint32_t(i), bytes[i]);
    }
    void set_record(uint32_t r, uint8_t b0, uint8_t b1, uint8_t b2, uint32_t flags) {
        const uint32_t at = kItemRecords + 8 * r;
        w8(at, b0);
        w8(at + 1, b1);
        w8(at + 2, b2);
        w32(at + 4, flags);
    }
    uint16_t selection_word(uint32_t e) const { return w16(kSelectionWords + 2 * e); }
    void set_selection_word(uint32_t e, uint16_t v) { w16(kSelectionWords + 2 * e, v); }

    std::vector<uint8_t> bytes(uint32_t at, uint32_t count) const {
        std::vector<uint8_t> out(count);
        for (uint32_t i = 0; i < count; ++i) out[i] = w8(at + i);
        return out;
    }
    void fill(uint32_t at, uint32_t count, uint8_t v) {
        for (uint32_t i = 0; i < count; ++i) w8(at + i, v);
    }
};

} // namespace pick_test
