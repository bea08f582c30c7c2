// The match-list screen (panel 12) as its routines see it: thirteen scene
// objects with templates and style entries, the two motion presets, the
// button-row table, three slot headers and ten match records.
#pragma once

#include <cstdint>

#include "game_test_kit.hpp"

namespace match_list_test {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kTemplates = 0x80310000;
constexpr uint32_t kFocus = 0x801774E4, kMode = 0x801774EA;
constexpr uint32_t kSelectionByte = 0x800A1B90, kSlotByte = 0x800A4AB4;
constexpr uint32_t kGameState = 0x800A4160, kSoundCue = 0x80179118, kButtonRow = 0x80179064;
constexpr uint32_t kPressed = 0x80119288;
constexpr uint32_t kHeaders = 0x80176400, kRecords = 0x800B5D20, kThresholds = 0x80170A58;
constexpr uint32_t kButtonRows = 0x80170524;
constexpr uint32_t kStyles = 0x8016C1A8;
constexpr uint32_t kOwnStyle = kStyles + 12 * 3, kSlotStyle = kStyles + 12 * 19, kScheduleStyle = kStyles + 12 * 21;
// Depths of the style entries: the depth routine writes style depth + addend.
constexpr int16_t kOwnDepth = 100, kSlotDepth = 40, kScheduleDepth = 60;
// Presets: A offset -7 step 3, B offset 9 step 5.
constexpr uint32_t kStyleA = 0x80171094, kStyleB = 0x8017109A;

// Object fields.
constexpr uint32_t kX = 0x40, kY = 0x44, kOffset = 0x48, kFlags = 0x4A, kRow = 0x4C, kStep = 0x4F, kAlpha = 0x56;
constexpr uint32_t kDepth = 0x5E, kKind = 0x60, kLast = 0x62, kStyle = 0x68;

inline uint32_t object(uint32_t k) { return kObjects + 136 * k; }
inline uint32_t header(uint32_t s) { return kHeaders + 34 * s; }
inline uint32_t record(uint32_t r) { return kRecords + 58 * r; }

class MatchListTest : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        reset_screen();
    }

    // Objects with home (10k, 20 + k), flags 0x00A0, alpha 0, own style;
    // mode 0, focus 0, slot 0, selection 0, no sound, game state 11.
    void reset_screen() {
        calls.clear();
        w32(0x801774F4, kObjects);
        for (uint32_t k = 0; k < 13; ++k) {
            const uint32_t o = object(k), t = kTemplates + 22 * k;
            for (uint32_t i = 0; i < 136; i += 4) w32(o + i, 0);
            for (uint32_t i = 0; i < 22; i += 2) w16(t + i, 0);
            w16(t, uint16_t(10 * k));
            w16(t + 2, uint16_t(20 + k));
            w32(o + 0x64, t);
            w32(o + kStyle, kOwnStyle);
            w16(o + kFlags, 0x00A0);
            f32(o + kX, 1.5f);
            f32(o + kY, 2.5f);
        }
        w16(kOwnStyle + 0x0A, uint16_t(kOwnDepth));
        w16(kSlotStyle + 0x0A, uint16_t(kSlotDepth));
        w16(kScheduleStyle + 0x0A, uint16_t(kScheduleDepth));
        w8(kStyleA, 0xF9);
        w8(kStyleA + 1, 3);
        w8(kStyleB, 9);
        w8(kStyleB + 1, 5);
        w16(kMode, 0);
        w16(kFocus, 0);
        w8(kSlotByte, 0);
        w8(kSelectionByte, 0);
        w32(kSoundCue, 0xFFFFFFFF);
        w16(kGameState, 11);
        w16(kPressed, 0);
    }

    // Whether object o carries motion style t of preset A (true) or B.
    void expect_style(uint32_t o, bool a, uint32_t t, const char* what) {
        EXPECT_EQ(int16_t(w16(o + kOffset)), a ? -7 : 9) << what;
        EXPECT_EQ(w8(o + kStep), a ? 3 : 5) << what;
        EXPECT_EQ((w16(o + kFlags) >> 4) & 0xF, t) << what;
    }
};

} // namespace match_list_test
