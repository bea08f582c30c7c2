// Panels of the pre-match scene logic made by the test: panel records with
// a descriptor, 22-byte templates with neighbour links and action codes, and
// scene objects, each panel in its own guest area.
#pragma once

#include <vector>

#include "game_code/prematch_state.hpp"
#include "prematch_kit.hpp"

namespace prematch_test {

namespace pst = game_code::prematch::state;
namespace pof = game_code::prematch::state::object_field;

constexpr uint32_t kTestDescriptors = 0x80540000; // 8 bytes per panel
constexpr uint32_t kTestTemplates = 0x80550000;   // 0x400 per panel
constexpr uint32_t kTestObjects = 0x80580000;     // 0x1000 per panel

class PrematchPanels : public PrematchTest {
protected:
    static uint32_t templ(uint32_t p, uint32_t j) { return kTestTemplates + 0x400 * p + 22 * j; }
    static uint32_t object(uint32_t p, uint32_t j) { return kTestObjects + 0x1000 * p + 136 * j; }
    static uint32_t record(uint32_t p) { return pst::panel(p); }

    // Panel p with n cleared objects, every link of every template pointing
    // back at the object itself, action codes -1.
    void make_panel(uint32_t p, uint32_t n) {
        const uint32_t r = record(p);
        for (uint32_t i = 0; i < pst::kPanelSize; i += 2) w16(r + i, 0);
        w32(r + pst::panel_field::kDescriptor, kTestDescriptors + 8 * p);
        w32(r + pst::panel_field::kObjects, object(p, 0));
        w32(kTestDescriptors + 8 * p, templ(p, 0));
        w32(kTestDescriptors + 8 * p + 4, n << 24);
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t i = 0; i < 22; ++i) w8(templ(p, j) + i, 0);
            for (uint32_t d = 6; d < 10; ++d) w8(templ(p, j) + d, uint8_t(j));
            w16(templ(p, j) + 0x12, 0xFFFF);
            for (uint32_t i = 0; i < 136; i += 4) w32(object(p, j) + i, 0);
            w32(object(p, j) + pof::kTemplate, templ(p, j));
        }
    }
    // The link of object j in direction d (6 up, 7 down, 8 left, 9 right).
    void link(uint32_t p, uint32_t j, uint32_t d, uint32_t to) { w8(templ(p, j) + d, uint8_t(to)); }
    void action(uint32_t p, uint32_t j, int16_t code) { w16(templ(p, j) + 0x12, uint16_t(code)); }
    void disable(uint32_t p, uint32_t j) { w16(object(p, j) + pof::kFlags, uint16_t(w16(object(p, j) + pof::kFlags) | 1)); }

    int16_t h16(uint32_t a) const { return int16_t(w16(a)); }
    int8_t s8(uint32_t a) const { return int8_t(w8(a)); }

    // Whether a recorded call reached `vram` with this a0.
    bool called(uint32_t vram, uint32_t a0) const {
        for (const auto& c : calls) {
            if (c.vram == vram && c.a0 == a0) return true;
        }
        return false;
    }
    // The recorded calls to any of `vrams`, in order, as their addresses.
    std::vector<uint32_t> order(std::initializer_list<uint32_t> vrams) const {
        std::vector<uint32_t> out;
        for (const auto& c : calls) {
            for (uint32_t v : vrams) {
                if (c.vram == v) out.push_back(v);
            }
        }
        return out;
    }
};

} // namespace prematch_test
