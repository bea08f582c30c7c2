// Fixture of the match flow's tests: the match kit with the presentation
// (cues, the shown clock, sounds) faked as recorders, the flow's addresses
// (game_code/match_flow.hpp), result bits per slot and a list writer.
#pragma once

#include <initializer_list>
#include <vector>

#include "game_code/match_flow.hpp"
#include "match_kit.hpp"

namespace match_flow_test {

using namespace match_test;

using namespace game_code::match::flow;

class FlowTest : public MatchTest {
protected:
    std::vector<std::pair<int32_t, int32_t>> cues9; // (cue, value) of func_800EF698
    std::vector<uint32_t> result_cues;              // result words posted

    void SetUp() override {
        MatchTest::SetUp();
        fake(0x800EF698, [this](uint8_t*, zarnet_context* c) { cues9.push_back({int32_t(U32(c->r4)), int32_t(U32(c->r5))}); });
        fake(0x800EF294, [this](uint8_t*, zarnet_context* c) { result_cues.push_back(U32(c->r4)); });
        for (uint32_t vram : {0x800EE37Cu, 0x800EE774u, 0x800EE7E8u, 0x800EEE7Cu, 0x800EEF44u, 0x800EF898u, 0x800E8AA4u,
                              0x80015DC0u, 0x8001606Cu, 0x800159A8u}) {
            fake(vram);
        }
        // Result bits of the slots: winner k = 1 << k, loser k = 0x10 << k.
        for (uint32_t k = 0; k < 4; ++k) {
            w16(kWinnerBits + 2 * k, uint16_t(1u << k));
            w16(kLoserBits + 2 * k, uint16_t(0x10u << k));
        }
        f64(kMarginFactor, 1.0);
        w32(kCounted, 0xFFFFFFFFu);
    }

    void list(uint32_t at, std::initializer_list<int32_t> entries) {
        for (int32_t e : entries) w32(at, uint32_t(e)), at += 4;
    }
};

} // namespace match_flow_test
