// Fixture of the planner-state handler tests, on top of the planner fixture:
// the planner pointed at wrestler 0 (opponent 1), frames run as the entry
// runs a handler (planned input cleared first), the planned input and
// progress after a frame, scripted chance answers in order and scripted
// draws with their count.
#pragma once

#include <deque>
#include <string>
#include <ostream>
#include <vector>

#include "planner_fixture.hpp"

namespace planner_test {

// What a frame left: planned buttons held and newly pressed, stick y, and
// the context's state and step.
struct Planned {
    uint16_t held = 0;
    uint16_t pressed = 0;
    int8_t stick_y = 0;
    int32_t state = 0;
    int32_t step = 0;
    bool operator==(const Planned&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Planned& p) {
    return o << "{held 0x" << std::hex << p.held << ", pressed 0x" << p.pressed << std::dec << ", stick y "
             << int(p.stick_y) << ", state " << p.state << ", step " << p.step << "}";
}

// One frame of a frame table: the self and opponent situation codes, and
// what the frame must leave.
struct FrameRow {
    int32_t t;
    int32_t k48;
    Planned want;
};

class HandlerTest : public PlannerTest {
protected:
    std::deque<bool> answers;     // chance answers, in order (then failing)
    std::deque<int32_t> scripted; // draw answers, in order (then 0)
    int drawn = 0;
    bool chances_faked = false, draws_faked = false;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
    }

    // Chances answer from `list` in order and are recorded in `asked`; a
    // chance of 0 draws nothing and fails, as the real test.
    void chances(std::initializer_list<bool> list) {
        answers.assign(list);
        asked.clear();
        if (chances_faked) return;
        chances_faked = true;
        fake(0x801408D8, [this](uint8_t*, zarnet_context* c) {
            const int32_t p = int32_t(U32(c->r4));
            asked.push_back(p);
            bool pass = false;
            if (p != 0 && !answers.empty()) {
                pass = answers.front();
                answers.pop_front();
            }
            c->r2 = pass ? 1 : 0;
        });
    }
    // Draws answer from `list` in order (then 0); `drawn` counts them.
    void draws(std::initializer_list<int32_t> list) {
        scripted.assign(list);
        drawn = 0;
        if (draws_faked) return;
        draws_faked = true;
        fake(0x8014088C, [this](uint8_t*, zarnet_context* c) {
            ++drawn;
            int32_t v = 0;
            if (!scripted.empty()) {
                v = scripted.front();
                scripted.pop_front();
            }
            c->r2 = S32(uint32_t(v));
        });
    }

    void codes(int32_t t, int32_t k48) {
        set_cw(PC::kSelfCode, uint32_t(t));
        set_cw(PC::kOpponentCode, uint32_t(k48));
    }
    void start(int32_t st, int32_t step = 0) {
        set_cw(PC::kState, uint32_t(st));
        set_cw(PC::kStep, uint32_t(step));
    }
    // One run of handler h as the entry runs it.
    Planned frame(TranslatedFunc* h) {
        set_ch(PC::kHeld, 0), set_ch(PC::kPressed, 0), set_cb(PC::kStickX, 0), set_cb(PC::kStickY, 0);
        call(h, {});
        return now();
    }
    Planned now() const {
        return {w16(context() + PC::kHeld), w16(context() + PC::kPressed), int8_t(cb(PC::kStickY)), state(),
                cs(PC::kStep)};
    }
    // Frames with the codes of each row, each checked.
    void run_frames(TranslatedFunc* h, const std::vector<FrameRow>& rows) {
        for (size_t n = 0; n < rows.size(); ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            codes(rows[n].t, rows[n].k48);
            EXPECT_EQ(frame(h), rows[n].want);
        }
    }

    // Positions of both wrestlers as the entry copies them.
    void positions(float sx, float sz, float ox, float oz) {
        self.place(sx, sz).pose_at(sx, sz);
        other.place(ox, oz).pose_at(ox, oz);
        point_planner_at(0);
    }
    void perceived(float d) { f32(context() + PC::kPerceivedDistance, d); }
    void distance(float d) { f32(context() + PC::kDistance, d); }
    uint32_t slot_record() const { return P::kBlocks; }
    uint32_t group() const { return M::kMoveTables; }
    void entry_number(int32_t e) {
        w8(P::kEntryFlags, 1);
        w32(P::kEntryNumbers, uint32_t(e));
    }
    // Button tables whose values tell the index and never carry C Down
    // (4): direction d = 0x1000 + 8 d, sector u = 0x100 << u, reference
    // point q = 0x2000 + 8 q; the eight-way angles 512 d.
    static uint16_t direction_button(int d) { return uint16_t(0x1000 + 8 * d); }
    static uint16_t sector_button(int u) { return uint16_t(0x100u << u); }
    static uint16_t point_button(int q) { return uint16_t(0x2000 + 8 * q); }
    void button_tables() {
        for (int d = 0; d < 8; ++d) w16(0x80153C90 + 2 * uint32_t(d), direction_button(d));
        for (int u = 0; u < 4; ++u) w16(0x80153C50 + 2 * uint32_t(u), sector_button(u));
        for (int q = 0; q < 4; ++q) w16(0x80153C60 + 2 * uint32_t(q), point_button(q));
        for (uint32_t d = 0; d < 8; ++d) w32(0x80153C70 + 4 * d, 512 * d);
    }
};

} // namespace planner_test
