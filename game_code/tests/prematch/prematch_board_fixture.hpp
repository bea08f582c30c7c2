// The pairing board (panel 8) made by the test: 23 objects whose templates
// carry the slot (1..16) and command (17..22) action codes and a style
// with a depth, the front end's pair-index table for six positions,
// pairing records, and fakes that answer from a table of results.
#pragma once

#include <map>

#include "prematch_panels_fixture.hpp"

namespace prematch_test {

// Lays out a panel of 23 objects in guest memory on top of the general panel fixture and gives
// tests short readers and writers for it. SetUp() builds the objects, their shared style and the
// pair table; stub() then installs routines that answer from results. set_pairing() fills a
// pairing record, and pair_index() works out the number that the table stands for.
constexpr uint32_t kBoardPanel = 8;
constexpr uint32_t kBoardCursor = 0x80177004;
constexpr uint32_t kBoardMode = 0x8009D5F0;
constexpr uint32_t kLeftSize = 0x8009D5F4, kRightSize = 0x8009D5F8;
constexpr uint32_t kCurrentPairing = 0x8009D60C;
constexpr uint32_t kPairings = 0x800A3180;
constexpr uint32_t kPairIndexTable = 0x80108ED4;
constexpr uint32_t kBracketFirst = 0x801707A4, kBracket = 0x801707B8;
constexpr uint32_t kFirstPick = 0x801764B8, kSecondPick = 0x80178FC0, kSlide = 0x80176568;
constexpr uint32_t kBoardStyle = 0x80590000;
constexpr uint32_t kEntryRecords = 0x800A4184;

class PrematchBoard : public PrematchPanels {
protected:
    std::map<uint32_t, int32_t> results;

    void SetUp() override {
        PrematchPanels::SetUp();
        make_panel(kBoardPanel, 23);
        w16(kBoardStyle + 0x0A, 100);
        for (uint32_t j = 0; j < 23; ++j) {
            action(kBoardPanel, j, j == 0 ? -1 : j <= 16 ? 0x440 : 0x43F);
            // The objects share this one style, so changing its depth changes it for all 23.
            w32(obj(j) + pof::kStyle, kBoardStyle);
        }
        // Pairs of six positions numbered row by row: (0,1) = 0 ... (4,5) = 14.
        for (int32_t a = 0; a < 6; ++a) w8(kPairIndexTable + uint32_t(a), uint8_t(a * 5 - a * (a - 1) / 2 - a - 1));
        // cue() reads this as -1, which means that no cue has been written yet.
        w32(pst::kSoundCue, 0xFFFFFFFF);
    }

    // Fakes at `vrams` answering results[vram] (0 when unset).
    void stub(std::initializer_list<uint32_t> vrams) {
        for (uint32_t a : vrams) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                // The lookup happens at call time, so a test may fill results after stub(); find()
                // keeps an unset address from being added to the map.
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
    }

    static uint32_t obj(uint32_t j) { return object(kBoardPanel, j); }
    static uint32_t pairing(int32_t k) { return kPairings + 8 * uint32_t(k); }
    static int32_t pair_index(int32_t a, int32_t b) {
        // The order of a and b does not matter, but they must differ: (1, 2) gives 5 - 0 - 1 - 1 +
        // 2 = 5, while (1, 1) gives 4, which is the number of (0, 5).
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        return lo * 5 - lo * (lo - 1) / 2 - lo - 1 + hi;
    }
    void set_pairing(int32_t k, int8_t a, int8_t b, uint8_t result = 0) {
        // Bytes 3, 6 and 7 of the 8-byte record are written; the other five keep what they held.
        w8(pairing(k) + 3, result);
        w8(pairing(k) + 6, uint8_t(a));
        w8(pairing(k) + 7, uint8_t(b));
    }
    uint16_t kind(uint32_t j) const { return w16(obj(j) + pof::kKind); }
    uint16_t flags(uint32_t j) const { return w16(obj(j) + pof::kFlags); }
    void set_flags(uint32_t j, uint16_t f) { w16(obj(j) + pof::kFlags, f); }
    float x(uint32_t j) const { return f32(obj(j) + pof::kX); }
    float y(uint32_t j) const { return f32(obj(j) + pof::kY); }
    uint8_t value(uint32_t j) const { return w8(obj(j) + pof::kRequested); }
    int16_t cursor() const { return h16(kBoardCursor); }
    int16_t first() const { return h16(pst::kPairFirst); }
    int16_t second() const { return h16(pst::kPairSecond); }
    int32_t current() const { return int32_t(w32(kCurrentPairing)); }
    int32_t cue() const { return int32_t(w32(pst::kSoundCue)); }
    void entrants(int16_t n) { w16(pst::kEntrantCount, uint16_t(n)); }
    void game_state(uint16_t s) { w16(pst::kGameState, s); }
};

} // namespace prematch_test
