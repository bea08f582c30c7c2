// Fixture of the paired wrestler state handler tests (holds, exchanges,
// reactions, down counts): the handler fixture's two records with a move
// entry each, and scripted answers of every routine these handlers call
// outside the state setters and the angle arithmetic. Move motions are
// 5000 + 100 x the record's index + the offset, so a started motion names
// whose move it is; reaction motions of kind k are 0x1000 + k; the entry
// selection writes +0x2E8 as the real one does; a started motion begins at
// frame 0.
#pragma once

#include <algorithm>
#include <vector>

#include "match_handler_fixture.hpp"

namespace paired_handler_test {

using namespace match_handler_test;

// The move entries of records 0 and 1 (32 bytes each).
constexpr uint32_t kEntries = 0x80310000;

inline int32_t move(int k, int32_t offset) { return 5000 + 100 * k + offset; }

class PairedTest : public HandlerTest {
protected:
    int32_t follow_up_result = 0, meter_result = 0, drawn = 0, hit_amount = 0, touched = -1, fixed_point = -1;
    int32_t escape_result = 0, side_result = 0, locked = 0, direction_result = 0, approach_after = 0;
    int approach_frames = 0;
    bool glide_done = false;
    std::vector<int32_t> cues; // count cues shown

    void SetUp() override {
        HandlerTest::SetUp();
        // A started motion begins at frame 0.
        fake(0x80140BC0, [this](uint8_t*, zarnet_context* c) {
            const uint32_t r = U32(c->r4);
            if (r != me.addr() && r != other.addr()) return;
            Wrestler w(rdram, r == me.addr() ? 0 : 1);
            if (w.s16(W::kMotion) == int16_t(U32(c->r5))) return;
            (w.index() == 0 ? started : started_other).push_back({int32_t(U32(c->r5)), int32_t(U32(c->r6))});
            w.set16(W::kMotion, uint16_t(U32(c->r5))).set16(W::kFramesLeft, uint16_t(motion_frames)).set16(W::kFrame, 0);
        });
        fake(0x80141E0C, [](uint8_t*, zarnet_context* c) {
            const int k = int((U32(c->r4) - M::kRecords) / M::kRecordSize);
            c->r2 = at(uint32_t(move(k, int32_t(U32(c->r5)))));
        });
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(0x1000 + U32(c->r5)); });
        capture(0x800FA104, 0, [this](uint8_t*, zarnet_context* c) {
            zarnet_mem::write_u16(rdram, at(U32(c->r4) + W::kSelected), uint16_t(U32(c->r6)));
        });
        fake(0x80146C28, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x80146C28);
            c->r2 = glide_done ? 1 : 0;
        });
        fake(0x800FB1F4, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(follow_up_result)); });
        fake(0x8013591C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(meter_result)); });
        fake(0x8014088C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(drawn)); });
        capture(0x801256C4, 0, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(hit_amount)); });
        fake(0x8013E35C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(touched)); });
        fake(0x8013E200, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(fixed_point)); });
        fake(0x801497D0, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(escape_result)); });
        fake(0x8014F914, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(side_result)); });
        fake(0x800FB8A8, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(locked)); });
        fake(0x800FB838, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
        fake(0x80133834, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(direction_result)); });
        fake(0x8013DDAC, [this](uint8_t*, zarnet_context* c) { c->r2 = ++approach_frames > approach_after ? 1 : 0; });
        fake(0x800EEF44, [this](uint8_t*, zarnet_context* c) { cues.push_back(int32_t(U32(c->r4))); });
        for (uint32_t vram : {0x8013EC74u, 0x80135B60u, 0x800FA338u, 0x80130968u, 0x8013E56Cu}) capture(vram, 0);
        capture(0x8013EBB4, 2);
        for (uint32_t vram : {0x80151148u, 0x80151308u, 0x80150D3Cu, 0x800F955Cu, 0x800FB3D4u, 0x8014F9D8u,
                              0x8014158Cu, 0x801414A0u, 0x801242A4u, 0x80014594u, 0x80015DC0u, 0x800FBC98u,
                              0x801309F4u, 0x80142F64u, 0x80144414u, 0x8013DBE8u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        reset_pair();
    }
    // Both records fresh, each with its move entry; the scripted answers
    // back to their defaults.
    void reset_pair() {
        reset();
        for (uint32_t o = 0; o < 64; o += 4) w32(kEntries + o, 0);
        me.set32(W::kEntry, kEntries);
        other.set32(W::kEntry, kEntries + 32);
        follow_up_result = meter_result = drawn = hit_amount = 0;
        touched = fixed_point = -1;
        escape_result = side_result = locked = direction_result = approach_after = approach_frames = 0;
        glide_done = false;
        cues.clear();
    }
    void entry_flags(const Wrestler& w, uint32_t flags) { w32(kEntries + 32 * uint32_t(w.index()) + 0x1C, flags); }

    std::vector<CapturedCall> calls_to(uint32_t vram) const {
        std::vector<CapturedCall> out;
        std::copy_if(captured.begin(), captured.end(), std::back_inserter(out),
                     [vram](const CapturedCall& c) { return c.vram == vram; });
        return out;
    }
    // The entries selected for `w`: (slot, entry).
    std::vector<std::pair<int32_t, int32_t>> selected(const Wrestler& w) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const CapturedCall& c : calls_to(0x800FA104)) {
            if (c.words[0] == w.addr()) out.push_back({int32_t(c.words[1]), int32_t(c.words[2])});
        }
        return out;
    }
    // One frame of both wrestlers in the given order (true: 0 first), both
    // motions advanced after.
    void step_pair(TranslatedFunc* h0, TranslatedFunc* h1, bool zero_first) {
        if (zero_first) {
            call(h0, {build_block(0)});
            call(h1, {build_block(1)});
        } else {
            call(h1, {build_block(1)});
            call(h0, {build_block(0)});
        }
        for (Wrestler* w : {&me, &other}) {
            w->set16(W::kFramesLeft, uint16_t(w->s16(W::kFramesLeft) - 1));
            w->set16(W::kFrame, uint16_t(w->s16(W::kFrame) + 1));
        }
    }
    // One frame of wrestler 0 alone; the motion advanced after.
    void step(TranslatedFunc* h) {
        call(h, {build_block(0)});
        me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
        me.set16(W::kFrame, uint16_t(me.s16(W::kFrame) + 1));
    }
};

} // namespace paired_handler_test
