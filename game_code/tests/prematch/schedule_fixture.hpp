// Fixture of the schedule's settings block: entry index x has id 0x100 + x
// (index 0 has id 0, an id outside 0x101..0x182 has index 0); an index in
// `locked` needs the availability bit it maps to, read from the real bit
// table at 0x800A440E, which starts all clear. Draws come from `script` in
// order (0 once it runs out) or, with `scripted` false, from the game's
// generator; `drawn` counts them either way.
#pragma once

#include <map>
#include <vector>

#include "game_test_kit.hpp"

namespace schedule_test {

using namespace game_test;

constexpr uint32_t kPlayer = 0x8009C1C8, kSecond = 0x8009C1CA, kWinner = 0x8009C1CC, kLoser = 0x8009C1CE;
constexpr uint32_t kPlayerVariant = 0x8009C1D0, kSecondVariant = 0x8009C1D1, kStep = 0x8009C1D2;
constexpr uint32_t kStatus = 0x8009C1D6, kRanking = 0x8009C1DB, kSingles = 0x8009C204;
constexpr uint32_t kTeams = 0x8009C2F4, kTeamRows = 0x8009C318, kOwnRows = 0x8009C384, kOwnTeamShare = 0x8009C38E;
constexpr uint32_t kHolderCounters = 0x8009C396, kHolders = 0x8009C39C, kHistory = 0x8009C3A1;
constexpr uint32_t kRecords = 0x800A4184, kGameState = 0x800A4160;
constexpr uint32_t kAvailability = 0x800A440E, kSeedWord = 0x80048670;
constexpr uint32_t kUsedTeamBytes = 0x80178FC0, kUsedPlaces = 0x801764B8;
constexpr uint32_t kGroupRows = 0x801702B8, kScheduleTable = 0x80105A80;
constexpr uint32_t kMatchRecords = 0x800B5D20;

inline uint16_t id_of(uint32_t x) { return x == 0 ? 0 : uint16_t(0x100 + x); }
inline uint32_t rec(uint32_t i) { return kMatchRecords + 58 * i; }

// The generator's next seed.
inline uint32_t next_seed(uint32_t s) {
    const uint32_t x = 4 * s;
    return uint32_t((x + 2) * (x + 3)) >> 2;
}

class ScheduleTest : public GameCodeTest {
protected:
    std::map<uint32_t, uint32_t> locked; // entry index -> availability bit
    std::vector<uint32_t> script;
    bool scripted = true;
    size_t next = 0;
    int drawn = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) {
            const uint32_t x = U32(c->r4);
            c->r2 = x <= 130 ? id_of(x) : 0;
        });
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4);
            c->r2 = id > 0x100 && id <= 0x182 ? id - 0x100 : 0;
        });
        fake(0x8000A3AC, [this](uint8_t*, zarnet_context* c) {
            const auto it = locked.find(U32(c->r4) - 0x100);
            c->r2 = it == locked.end() ? 0 : it->second + 1;
        });
        fake(0x80032050, [this](uint8_t* r, zarnet_context* c) {
            ++drawn;
            if (!scripted) {
                func_80032050(r, c);
                return;
            }
            c->r2 = next < script.size() ? guest(script[next]) : 0;
            ++next;
        });
        for (uint32_t i = 0; i < 9; ++i) w8(kAvailability + i, 0);
        for (uint32_t a = 0x8009C1C8; a < 0x8009C3AA; ++a) w8(a, 0);
        clear_used();
    }

    void draws_from(std::vector<uint32_t> s) {
        script = std::move(s);
        next = 0;
        drawn = 0;
        scripted = true;
    }
    void make_available(uint32_t bit) { w8(kAvailability + (bit >> 3), uint8_t(w8(kAvailability + (bit >> 3)) | 1u << (bit & 7))); }

    void clear_used() {
        for (uint32_t i = 0; i < 16; ++i) {
            w8(kUsedTeamBytes + i, 0);
            w8(kUsedPlaces + i, 0);
        }
    }
    bool team_byte_used(uint32_t i) const { return (w32(kUsedTeamBytes + 4 * (i >> 4)) >> (i & 15)) & 1; }
    bool place_used(uint32_t i) const { return (w32(kUsedPlaces + 4 * (i >> 4)) >> (i & 15)) & 1; }
    void use_team_byte(uint32_t i) { w32(kUsedTeamBytes + 4 * (i >> 4), w32(kUsedTeamBytes + 4 * (i >> 4)) | 1u << (i & 15)); }
    void use_place(uint32_t i) { w32(kUsedPlaces + 4 * (i >> 4), w32(kUsedPlaces + 4 * (i >> 4)) | 1u << (i & 15)); }

    // Ranking place i holds entry 40 + i, team i entries 80 + 2i and 81 + 2i.
    void plain_lists() {
        for (uint32_t i = 0; i < 40; ++i) w8(kRanking + i, uint8_t(40 + i));
        for (uint32_t i = 0; i < 18; ++i) team(i, uint8_t(80 + 2 * i), uint8_t(81 + 2 * i));
    }
    void team(uint32_t i, uint8_t a, uint8_t b) {
        w8(kTeams + 2 * i, a);
        w8(kTeams + 2 * i + 1, b);
    }
    std::pair<uint8_t, uint8_t> team(uint32_t i) const { return {w8(kTeams + 2 * i), w8(kTeams + 2 * i + 1)}; }
    void group(uint32_t g, uint8_t count, uint8_t start) {
        w8(kGroupRows + 2 * g, count);
        w8(kGroupRows + 2 * g + 1, start);
    }
};

} // namespace schedule_test
