// Fixture of the transition-check and common-handler tests: wrestler 0 (the
// stepped one) at the origin and its opponent 1 at x = 50, both in use,
// with the neighbours of the checks scripted: the effect update, contact,
// fixed-point code, side code, pad direction, gates and predicates, the
// rule query, the partner exchange and its two follow-ups. The overlay's
// side-mask tables hold one bit per index and every limit is 100.0. Every
// run checks that nothing was written through a link of -1 (the
// pseudo-record before record 0).
#pragma once

#include <set>
#include <vector>

#include "match_flow/match_flow_fixture.hpp"

namespace match_check_test {

using namespace match_flow_test;

constexpr uint32_t kSideMasks50 = 0x80153C50, kSideMasks58 = 0x80153C58;
constexpr uint32_t kPadHeadings = 0x80153C6C, kPadCodeMasks = 0x80153C8E;
constexpr uint32_t kDirectionBits = 0x801547D0, kSectorMasks = 0x801547D8;
constexpr uint32_t kLimits = 0x80158600; // 15 doubles
constexpr uint32_t kPushCounter = 0x300;

class CheckTest : public FlowTest {
public: // the case tables' set-up functions reach these
    using GameCodeTest::w8;
    using GameCodeTest::w16;
    using GameCodeTest::w32;
    using MatchTest::input_row;
    Wrestler me{rdram, 0}, other{rdram, 1};
    std::vector<uint32_t> effects;    // records given to the effect update
    std::vector<int32_t> rules_asked; // entries of the rule query
    std::set<int32_t> rules_allowed;
    std::vector<uint32_t> calls;      // scripted neighbours in call order
    bool contact_result = false, gate_result = false, may_take = true, may_partner = true;
    int32_t contact_heading = 0, fixed_code = -1, side_code = 0, pad_direction = 0, probe_result = -1;
    int32_t exchange_state = 0; // non-zero: the exchange fires and sets this state
    int32_t handover_result = 0;
    float contact_reach = 0.0f;
    int32_t contact_mode = -1;

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x801509CC, [this](uint8_t*, zarnet_context* c) { effects.push_back(U32(c->r4)); });
        fake(0x800FB940, [this](uint8_t*, zarnet_context* c) {
            rules_asked.push_back(int32_t(U32(c->r6)));
            c->r2 = rules_allowed.count(int32_t(U32(c->r6))) ? 1 : 0;
        });
        fake(0x800F937C, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x800F937C);
            contact_reach = bits_to_float(U32(c->r6));
            contact_mode = int32_t(w32(U32(c->r29) + 16));
            w32(U32(c->r7), uint32_t(contact_heading));
            c->r2 = contact_result ? 1 : 0;
        });
        fake(0x8013E200, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(fixed_code)); });
        fake(0x80142EE0, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(side_code)); });
        fake(0x800F9CA4, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(pad_direction)); });
        fake(0x80148610, [this](uint8_t*, zarnet_context* c) { c->r2 = gate_result ? 1 : 0; });
        fake(0x80133A34, [this](uint8_t*, zarnet_context* c) { c->r2 = may_take ? 1 : 0; });
        fake(0x80133A6C, [this](uint8_t*, zarnet_context* c) { c->r2 = may_partner ? 1 : 0; });
        fake(0x8013E35C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(probe_result)); });
        fake(0x80141514, [this](uint8_t*, zarnet_context*) { calls.push_back(0x80141514); });
        fake(0x80148BD4, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x80148BD4);
            if (exchange_state != 0) me.state(int16_t(exchange_state)).set_bits16(W::kFlagsB, 1);
            c->r2 = exchange_state != 0 ? 1 : 0;
        });
        fake(0x801489AC, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x801489AC);
            c->r2 = at(uint32_t(handover_result));
        });
        fake(0x8014967C, [this](uint8_t*, zarnet_context*) { calls.push_back(0x8014967C); });
        for (uint32_t k = 0; k < 4; ++k) {
            w16(kSideMasks50 + 2 * k, uint16_t(0x100u << k));
            w16(kSideMasks58 + 2 * k, uint16_t(0x100u << ((k + 2) & 3)));
            w16(kDirectionBits + 2 * k, uint16_t(0x100u << k));
            w16(kSectorMasks + 2 * k, 0x0F00);
        }
        for (uint32_t k = 0; k <= 8; ++k) w16(kPadCodeMasks + 2 * k, 0xFFFF), w32(kPadHeadings + 4 * k, 1024);
        for (uint32_t k = 0; k < 15; ++k) f64(kLimits + 8 * k, 100.0);
        reset();
    }

    // Back to the start without installing the fakes again.
    void reset() {
        effects.clear(), rules_asked.clear(), rules_allowed.clear(), calls.clear();
        contact_result = gate_result = false;
        may_take = may_partner = true;
        contact_heading = side_code = pad_direction = exchange_state = handover_result = 0;
        fixed_code = probe_result = -1;
        contact_reach = 0.0f, contact_mode = -1;
        w32(M::kRuleWord, 0), w32(M::kOptionWord, 0), w8(M::kSetupByte, 0), w8(M::kStateByte, 0);
        for (int k = 0; k < M::kWrestlers; ++k) {
            leave(k);
            set_input(k, 0);
            w8(input_row(k) + M::Row::kInput, 0);
            for (uint32_t o = 0; o < M::Param::kSize; o += 4) w32(params(k) + o, 0);
        }
        me = enter(0);
        other = enter(1, 50.0f);
        for (Wrestler* w : {&me, &other}) w->set16(W::kSavedSector, uint16_t(10 + w->index()));
    }

    uint32_t params(int k) const { return M::kParamRows + M::Param::kSize * uint32_t(k); }
    void permit(uint32_t bits) { w32(params(0) + M::Param::kPermissions, bits); }
    void options(uint32_t bits) { w32(params(0) + M::Param::kOptions, bits); }

    // The check run for wrestler 0 with `held`/`pressed` and a1 = `a1`.
    uint32_t check(TranslatedFunc* f, uint16_t held, uint16_t pressed, uint32_t a1 = 0) {
        set_input(0, held, pressed);
        const uint32_t block = build_block(0);
        const auto before = snapshot(M::kNoRecord, M::kRecords - M::kNoRecord);
        const uint32_t v = call(f, {block, a1});
        EXPECT_EQ(snapshot(M::kNoRecord, M::kRecords - M::kNoRecord), before) << "wrote through a link of -1";
        return v;
    }
};

} // namespace match_check_test
