// The match-list screen (panel 12) over synthetic data: thirteen scene
// objects with layout entries, the button-row, threshold and style tables,
// three slot headers with their lists kept in a save store of the test, and
// recording fakes for everything the screen hands work to (object styling,
// the record start, the simulated result, the flow routine, the tail's
// editors). The queue append and the memory clear are the real routines.
#pragma once

#include <array>
#include <vector>

#include "game_test_kit.hpp"

namespace list_screen_test {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80310000;
constexpr uint32_t kStoreHeaders = 0x80320000, kStoreRecords = 0x80321000; // the save image, per slot
constexpr uint32_t kFocus = 0x801774E4, kMode = 0x801774EA, kSelection = 0x800A1B90, kSlotByte = 0x800A4AB4;
constexpr uint32_t kHeaders = 0x80176400, kRecords = 0x800B5D20;
constexpr uint32_t kButtonRow = 0x80179064, kButtonRows = 0x80170524, kThresholds = 0x80170A58;
constexpr uint32_t kSound = 0x80179118, kQueueCount = 0x80176628, kQueue = 0x801764E8;
constexpr uint32_t kEditorValue = 0x80178FCC, kPanelId = 0x8003ED34;

inline uint32_t object(uint32_t k) { return kObjects + 136 * k; }
inline uint32_t header(uint32_t s) { return kHeaders + 34 * s; }
inline uint32_t record(uint32_t i) { return kRecords + 58 * i; }
// Kinds of button row n: 0x7000 + 16n + k, except the gaps below.
inline uint16_t row_kind(uint32_t n, uint32_t k) {
    if ((n == 4 && k == 2) || (n == 11 && k == 0)) return 0;
    return uint16_t(0x7000 + 16 * n + k);
}

class ListScreenTest : public GameCodeTest {
protected:
    int32_t start_result = 17, decided = 0, outcome = 1, hand_over = 0x55, editor_result = 0x5A;
    uint32_t hand_over_stack = 0, editor_value = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        for (uint32_t f : {0x8011A2E0u, 0x8014F748u, 0x8014F858u, 0x80150234u, 0x8014CD98u, 0x8010128Cu, 0x800F9CECu})
            fake(f);
        fake(0x800F9564, [this](uint8_t*, zarnet_context* c) { load(U32(c->r4), U32(c->r5)); });
        fake(0x800F92AC, [this](uint8_t*, zarnet_context* c) { store(U32(c->r4), U32(c->r5)); });
        fake(0x801516A8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(start_result)); });
        fake(0x8014EAD8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(decided)); });
        fake(0x8014E994, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(outcome)); });
        // The pairing result: result code 0x77 and finish kind 0x1234.
        fake(0x8011C8CC, [this](uint8_t*, zarnet_context* c) {
            w8(U32(c->r4) + 3, 0x77);
            w16(U32(c->r4) + 4, 0x1234);
        });
        fake(0x80157A34, [this](uint8_t* r, zarnet_context* c) {
            hand_over_stack = zarnet_mem::read_u32(r, c->r29 + 16);
            w32(kSound, 0x999); // the flow routine's own cue, which the screen's replaces
            c->r2 = guest(uint32_t(hand_over));
        });
        fake(0x80160C94, [this](uint8_t*, zarnet_context* c) {
            editor_value = w32(kEditorValue);
            c->r2 = guest(uint32_t(editor_result));
        });
        fake(0x800F6760, [](uint8_t*, zarnet_context* c) { c->r2 = 0x1357; });
        fake(0x80158318, [](uint8_t*, zarnet_context* c) { c->r2 = 0x33; });
        screen();
    }

    // The save store: slot s's header and list.
    void load(uint32_t s, uint32_t h) {
        for (uint32_t i = 0; i < 34; ++i) w8(h + i, w8(kStoreHeaders + 34 * s + i));
        for (uint32_t i = 0; i < 580; ++i) w8(kRecords + i, w8(kStoreRecords + 580 * s + i));
    }
    void store(uint32_t s, uint32_t h) {
        for (uint32_t i = 0; i < 34; ++i) w8(kStoreHeaders + 34 * s + i, w8(h + i));
        for (uint32_t i = 0; i < 580; ++i) w8(kStoreRecords + 580 * s + i, w8(kRecords + i));
    }

    // The screen as the panel set-up leaves it: objects with flags 0x0C,
    // layouts with home (100 + k, 200 + k), no records, slot 1 shown.
    void screen() {
        calls.clear();
        w32(0x801774F4, kObjects);
        for (uint32_t k = 0; k < 13; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w16(object(k) + 0x4A, 0x0C);
            w32(object(k) + 0x64, kLayouts + 22 * k);
            w16(kLayouts + 22 * k, uint16_t(100 + k));
            w16(kLayouts + 22 * k + 2, uint16_t(200 + k));
        }
        for (uint32_t k = 0; k < 3; ++k) w16(object(7 + k) + 0x60, uint16_t(0x6800 + k));
        w16(object(4) + 0x60, 0x6900);
        for (uint32_t n = 0; n < 16; ++n) {
            for (uint32_t k = 0; k < 3; ++k) w16(kButtonRows + 6 * n + 2 * k, row_kind(n, k));
        }
        // Style pairs A (offset -6, step 3) and B (offset 9, step 4).
        w8(0x80171094, 0xFA);
        w8(0x80171095, 3);
        w8(0x8017109A, 9);
        w8(0x8017109B, 4);
        for (uint32_t i = 0; i < 3 * 34; ++i) w8(kHeaders + i, 0);
        for (uint32_t i = 0; i < 580; ++i) w8(kRecords + i, 0);
        for (uint32_t i = 0; i < 3 * 34; ++i) w8(kStoreHeaders + i, 0);
        for (uint32_t i = 0; i < 3 * 580; ++i) w8(kStoreRecords + i, 0);
        w8(kSlotByte, 1);
        w16(kMode, 0);
        w16(kFocus, 8);
        w8(kSelection, 0);
        w16(kButtonRow, 0x7777);
        w32(kSound, 0xFFFFFFFF);
        w16(kQueueCount, 5);
        w16(kPanelId, 12);
    }

    // n present records; `played` of them (from row 0) with a result code.
    void records(uint32_t n, uint32_t played = 0) {
        for (uint32_t i = 0; i < 10; ++i) {
            w16(record(i) + 0x12, i < n ? uint16_t(0x100 + i) : 0);
            w8(record(i) + 0x37, i < played ? 1 : 0);
        }
    }
    // Threshold row t: initial value, four thresholds, maximum.
    void thresholds(uint32_t t, std::array<uint16_t, 6> row) {
        for (uint32_t i = 0; i < 6; ++i) w16(kThresholds + 12 * t + 2 * i, row[i]);
    }

    uint16_t flags(uint32_t k) const { return w16(object(k) + 0x4A); }
    uint8_t row_byte() const { return w8(object(4) + 0x4C); }
    uint16_t window_kind() const { return w16(object(4) + 0x60); }
    uint16_t last_row() const { return w16(object(4) + 0x62); }
    int16_t queue() const { return int16_t(w16(kQueueCount)); }

    // The button row n offered: its code and the kinds of objects 10-12.
    void expect_buttons(uint16_t n) {
        EXPECT_EQ(w16(kButtonRow), n);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint16_t kind = row_kind(n & 0x7F, k);
            if (kind == 0) {
                EXPECT_EQ(flags(10 + k) & 0x0002, 0x0002) << "button " << k << " of row " << n;
            } else {
                EXPECT_EQ(flags(10 + k) & 0x000F, 0) << "button " << k << " of row " << n;
                EXPECT_EQ(w16(object(10 + k) + 0x60), kind) << "button " << k << " of row " << n;
            }
        }
    }
    std::vector<uint32_t> args_of(const RecordedCall& c) const { return {c.a0, c.a1, c.a2, c.a3}; }
};

} // namespace list_screen_test
