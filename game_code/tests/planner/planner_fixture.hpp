// Fixture of the action planner's tests, on top of the match kit.
//
// - Two wrestlers in use: 0 at the origin and 1 at (0, 64), each the other's
//   opponent, without partners; every action context, parameter block and
//   planner global cleared; the real pool seeded.
// - A synthetic action handler table: state k's word names a recording
//   handler of its own (`handled` lists the states whose handler ran, in
//   order); `on_handler(k, body)` gives one a body.
// - `plan(i)`: a test caller in the role of the match flow's wrestler step:
//   the entry again while the run-again bit is set, then the planned input
//   copied into the wrestler's input row.
// - `point_planner_at(i)`: the entry's pointer step alone, for routines run
//   without the entry.
// - `script_chances`: the chance test replaced by a recorder that answers
//   from a rule; `asked` lists the per-mille values in order.
// - Noise doubles that make a perceived value x(1 + (v/1024 - 1/2)/16) for
//   draw v at skill 512.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "game_code/planner.hpp"
#include "match_kit.hpp"

GAME_DECL(800FC1D4);
GAME_DECL(8010D714);
GAME_DECL(8010DC6C);

namespace planner_test {

using namespace match_test;
namespace P = game_code::planner;
namespace PC = game_code::planner::C;
namespace PD = game_code::planner::Tables;

// Handler k sits at kHandlerBase + 16 k (outside every code section).
constexpr uint32_t kHandlerBase = 0x80400000;
constexpr uint32_t handler_address(int k) { return kHandlerBase + 16 * uint32_t(k); }

inline std::vector<int>* g_handled = nullptr;
inline std::array<FakeBody, PD::kStates> g_handler_bodies;

template <int N>
void recording_handler(uint8_t* rdram, zarnet_context* ctx) {
    if (g_handled != nullptr) g_handled->push_back(N);
    if (g_handler_bodies[N]) g_handler_bodies[N](rdram, ctx);
}
template <size_t... N>
constexpr std::array<TranslatedFunc*, sizeof...(N)> make_handlers(std::index_sequence<N...>) {
    return {&recording_handler<int(N)>...};
}
inline const std::array<TranslatedFunc*, PD::kStates> kRecordingHandlers =
    make_handlers(std::make_index_sequence<PD::kStates>{});

class PlannerTest : public MatchTest {
protected:
    std::vector<int> handled;
    std::vector<int32_t> asked;
    Wrestler self{rdram, 0}, other{rdram, 1};

    void SetUp() override {
        MatchTest::SetUp();
        count_draws();
        seed_pool(0x2468ACE1u, 5);
        g_handled = &handled;
        for (int k = 0; k < PD::kStates; ++k) {
            w32(PD::kHandlers + 4 * uint32_t(k), handler_address(k));
            zarnet::overlays::add_loaded_function(int32_t(handler_address(k)), kRecordingHandlers[size_t(k)]);
        }
        clear(P::kContexts, 4 * P::kContextSize);
        clear(M::kParamRows, 4 * M::Param::kSize);
        clear(M::kMoveTables, 4 * M::kMoveTableSize);
        clear(P::kStateHistory, 4 * P::kStateHistoryRow);
        clear(P::kWrestlerHistory, 4 * P::kWrestlerHistoryRow);
        clear(P::kClock, 12);
        clear(P::kStallState, 16);
        clear(P::kBlocks, 4 * P::kBlockSize);
        w32(M::kOptionWord, 0), w32(M::kRuleWord, 0), w8(M::kSetupByte, 0);
        self = enter(0, 0.0f, 0.0f);
        other = enter(1, 0.0f, 64.0f);
        for (int k = 0; k < 2; ++k) w32(P::context_of(k) + PC::kSkill, 512);
        f64(PD::kNoiseK, 1.0 / 1024.0);
        f64(PD::kNoiseC2, 0.5625);
        f64(PD::kNoiseC3, 0.5);
        draws_before = draws();
    }
    void TearDown() override {
        for (int k = 0; k < PD::kStates; ++k) {
            zarnet::overlays::remove_loaded_function(int32_t(handler_address(k)), kRecordingHandlers[size_t(k)]);
            g_handler_bodies[size_t(k)] = nullptr;
        }
        g_handled = nullptr;
        MatchTest::TearDown();
    }

    void clear(uint32_t at, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) w8(at + i, 0);
    }

    void on_handler(int k, FakeBody body) { g_handler_bodies[size_t(k)] = std::move(body); }

    // Draws taken since SetUp (or since the last mark_draws()).
    int draws_since() const { return draws() - draws_before; }
    void mark_draws() { draws_before = draws(); }

    // Action context field access.
    uint32_t context(int i = 0) const { return P::context_of(i); }
    uint32_t cw(uint32_t field, int i = 0) const { return w32(context(i) + field); }
    int32_t cs(uint32_t field, int i = 0) const { return int32_t(w32(context(i) + field)); }
    int16_t ch(uint32_t field, int i = 0) const { return int16_t(w16(context(i) + field)); }
    uint8_t cb(uint32_t field, int i = 0) const { return w8(context(i) + field); }
    void set_cw(uint32_t field, uint32_t v, int i = 0) { w32(context(i) + field, v); }
    void set_ch(uint32_t field, int16_t v, int i = 0) { w16(context(i) + field, uint16_t(v)); }
    void set_cb(uint32_t field, uint8_t v, int i = 0) { w8(context(i) + field, v); }
    int32_t state(int i = 0) const { return cs(PC::kState, i); }

    // The parameter block of wrestler k.
    uint32_t block(int k) const { return M::kParamRows + M::Param::kSize * uint32_t(k); }
    void permissions(int k, uint32_t bits) { w32(block(k) + M::Param::kPermissions, bits); }

    // The entry's first step without the rest.
    void point_planner_at(int i) {
        const Wrestler s(rdram, i);
        const uint32_t o = M::record_of(s.s32(W::kOpponent)), p = M::record_of(s.s32(W::kPartner));
        w32(P::kSelf, s.addr());
        w32(P::kPartner, p);
        w32(P::kRecordBase, M::kRecords);
        w32(P::kCurrent, context(i));
        w32(P::kOpponent, o);
        w32(P::kPartnersOpponent, M::record_of(int32_t(w32(p + W::kOpponent))));
        w32(P::kOpponentsPartner, M::record_of(int32_t(w32(o + W::kPartner))));
        w32(context(i) + PC::kGroup, M::kMoveTables + M::kMoveTableSize * uint32_t(i));
        w32(context(i) + PC::kBlock, P::kBlocks + P::kBlockSize * uint32_t(i));
        for (uint32_t k = 0; k < 16; k += 4) {
            w32(P::kSelfPosition + k, s.u32(W::kBody + k));
            w32(P::kOpponentPosition + k, w32(o + W::kBody + k));
        }
    }

    // One frame of wrestler i as the match flow's step plans it.
    void plan(int i) {
        const Wrestler s(rdram, i);
        for (int n = 0; n <= 16; ++n) {
            call(func_800FC1D4, {uint32_t(i)});
            if (!(s.u16(W::kFlagsB) & 1)) break;
        }
        const uint32_t row = input_row(i);
        w16(row + M::Row::kHeld, w16(context(i) + PC::kHeld));
        w16(row + M::Row::kPressed, w16(context(i) + PC::kPressed));
        w16(row + M::Row::kStickX, uint16_t(int16_t(int8_t(w8(context(i) + PC::kStickX)))));
        w16(row + M::Row::kStickY, uint16_t(int16_t(int8_t(w8(context(i) + PC::kStickY)))));
    }

    // The chance test answers `rule(p)` for p > 0 (p >= 999 passes, p < 0
    // fails, as the real test) and records p; p = 0 fails and is recorded.
    void script_chances(std::function<bool(int32_t)> rule) {
        fake(0x801408D8, [this, rule](uint8_t*, zarnet_context* c) {
            const int32_t p = int32_t(U32(c->r4));
            asked.push_back(p);
            c->r2 = (p > 0 && (p >= 999 || rule(p))) ? 1 : 0;
        });
    }
    void all_chances(bool pass) {
        script_chances([pass](int32_t) { return pass; });
    }

    // The noise answers its value unchanged, without a draw.
    void exact_perception() {
        fake(0x8010DC6C, [](uint8_t*, zarnet_context* c) { c->f0.fl = c->f12.fl; });
    }

    // Entry n of wrestler k's entry group flagged (bit 15) and with `extra`.
    void flag_entry(int k, int n, uint32_t extra = 0x8000) {
        w32(M::kMoveTables + M::kMoveTableSize * uint32_t(k) + 32 * uint32_t(n) + M::Entry::kFlags, extra);
    }

    // Candidate list n of wrestler 0 with these members, and its count.
    struct Member {
        int16_t entry;
        bool flagged;
    };
    void candidate_list(int n, const std::vector<Member>& members) {
        uint32_t at = P::list_of(n, 0);
        for (const Member& m : members) {
            w16(at, uint16_t(m.entry)), w8(at + 2, m.flagged ? 1 : 0), w8(at + 3, 0);
            at += 4;
        }
        w16(P::count_of(n, 0), uint16_t(members.size()));
    }

    // A state list (6-byte entries) at `at`.
    struct ListEntry {
        int16_t threshold;
        int16_t state;
        uint8_t flags;
    };
    void state_list(uint32_t at, std::initializer_list<ListEntry> entries) {
        for (const ListEntry& e : entries) {
            w16(at, uint16_t(e.threshold)), w16(at + 2, uint16_t(e.state)), w8(at + 4, 0), w8(at + 5, e.flags);
            at += 6;
        }
    }

private:
    int draws_before = 0;
};

} // namespace planner_test
