// Screen 26 in guest memory: sixteen objects with layout entries, the
// shared layer's marker, synthetic category rows and transition pairs, and
// recording fakes for the routines the screen calls outside itself (the
// value-list builder answers from a table the test fills).
#pragma once

#include <functional>
#include <map>

#include "game_test_kit.hpp"

namespace prematch_screen26_test {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80302000;
constexpr uint32_t kLayer = 0x80304000; // screen 31's objects
constexpr uint32_t kEntries = 0x80306000;
constexpr uint32_t kFocus = 0x801785F4;
constexpr uint32_t kCommitted = 0x80118CB0, kValueList = 0x80118EC8, kIndices = 0x80119140;
constexpr uint32_t kSound = 0x80179118, kPressed = 0x80119288, kFrameInput = 0x80119286;
constexpr uint32_t kDelay = 0x8017108C, kLastPosition = 0x80171090;
constexpr uint32_t kMarker = kLayer + 136 * 16;
constexpr uint16_t kPair1 = 0xF011, kPair5 = 0x0522; // the pairs' bytes: bounce, speed

inline uint32_t obj(uint32_t k) { return kObjects + 136 * k; }
inline uint32_t row(uint32_t k) { return 0x8016F6F4 + 10 * k; }
// Category k's value entry sits at entry 25 - k.
inline uint32_t entry_of(uint32_t k) { return 25 - k; }

// What the value-list builder answers: count, group and position packed as
// the front end does (count | group << 8 | position << 16).
constexpr uint32_t list_answer(uint32_t count, uint32_t group, uint32_t position) {
    return count | group << 8 | position << 16;
}

class Screen26Test : public GameCodeTest {
protected:
    // Answers of the value-list builder by (category, a1), default 0.
    std::map<std::pair<uint32_t, int32_t>, uint32_t> lists;
    std::map<uint32_t, int32_t> value_counts; // by category, default 100
    int32_t class_answer = 1, change_answer = 0x55, idle_answer = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x800FD1D8, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kEntries); });
        fake(0x800FD8F4, [this](uint8_t*, zarnet_context* c) {
            const auto it = lists.find({U32(c->r4), int32_t(U32(c->r5))});
            c->r2 = S32(it == lists.end() ? 0 : it->second);
        });
        fake(0x800FD680, [this](uint8_t*, zarnet_context* c) {
            const auto it = value_counts.find(U32(c->r4));
            c->r2 = it == value_counts.end() ? 100 : it->second;
        });
        fake(0x8000A524, [this](uint8_t*, zarnet_context* c) { c->r2 = class_answer; });
        fake(0x800FD26C, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(change_answer)); });
        fake(0x800FD238, [this](uint8_t*, zarnet_context* c) { c->r2 = idle_answer; });
        for (uint32_t a : {0x8011A2E0u, 0x801610C8u, 0x80161264u, 0x80161464u, 0x80162318u}) fake(a);
        reset();
    }

    // The screen as a test starts from; `prepare` adds a suite's own state.
    virtual void prepare() {}
    void reset() {
        calls.clear();
        lists.clear();
        value_counts.clear();
        class_answer = 1;
        idle_answer = 0;
        w32(0x80178604, kObjects);
        w32(0x80178C1C, kLayer);
        for (uint32_t k = 0; k < 17; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) {
                w32(obj(k) + i, 0);
                w32(kLayer + 136 * k + i, 0);
            }
            w32(obj(k) + 0x64, kLayouts + 8 * k);
            w16(kLayouts + 8 * k, uint16_t(10 * k + 3));
            w16(kLayouts + 8 * k + 2, uint16_t(200 + k));
        }
        for (uint32_t k = 0; k < 26; ++k) {
            for (uint32_t i = 0; i < 10; ++i) w8(row(k) + i, 0);
            w8(row(k) + 4, 1);
            w8(row(k) + 8, uint8_t(entry_of(k)));
        }
        for (uint32_t i = 0; i < 78; ++i) w8(kEntries + i, 0);
        w16(0x80171094, kPair1);
        w16(0x8017109A, kPair5);
        w32(0x80179060, 1);
        w32(kSound, 0xFFFFFFFF);
        w16(kPressed, 0);
        w16(kFrameInput, 0);
        w32(kDelay, 0);
        w32(kLastPosition, 0);
        set_focus(0);
        prepare();
    }

    void set_focus(uint32_t f) { w16(kFocus, uint16_t(f)); }
    uint32_t focus() const { return w16(kFocus); }
    // The transition last started on o: mode and the pair's two bytes.
    uint32_t mode(uint32_t o) const { return (w16(o + 0x4A) >> 4) & 0xF; }
    uint16_t pair(uint32_t o) const { return uint16_t(w16(o + 0x48) << 8 | w8(o + 0x4F)); }
    // The scene-logic calls made for object o (a1 of each).
    std::vector<int32_t> scene_calls(uint32_t o) const {
        std::vector<int32_t> out;
        for (const auto& c : calls_to(0x8011A2E0))
            if (c.a0 == o) out.push_back(int32_t(c.a1));
        return out;
    }
    // The value list shown: count, group, first entry and cursor row.
    void set_list(uint32_t category, uint32_t count, uint32_t group, uint32_t first, int8_t cursor) {
        const uint32_t l = obj(9);
        w16(l + 0x60, uint16_t(0x5700 + category));
        w16(l + 0x76, uint16_t(count));
        w16(l + 0x78, uint16_t(group));
        w16(l + 0x74, uint16_t(first));
        w8(l + 0x4C, uint8_t(cursor));
    }
};

} // namespace prematch_screen26_test
