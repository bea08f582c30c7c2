// A stand-in for the game's section table: the fan edition's fixed sections
// and the two overlays that share 0x800E6AF0, with recording functions.
#pragma once

#include <vector>

#include "zarnet/overlays.hpp"

namespace qrv_test {

inline std::vector<uint32_t>& calls() {
    static std::vector<uint32_t> log;
    return log;
}

template <uint32_t Id>
void marker(uint8_t*, zarnet_context*) {
    calls().push_back(Id);
}

inline const FuncEntry entry_funcs[] = {{marker<0x400>, 0x0, 0x50}};
inline const FuncEntry tramp_funcs[] = {{marker<0x9FDD0>, 0x0, 0x40}, {marker<0x9FE10>, 0x40, 0x40}};
inline const FuncEntry far_funcs[] = {{marker<0x364B30>, 0x0, 0x100}, {marker<0x366A30>, 0x1F00, 0x100}};
// Longer than the 0x1100 bytes the boot hook maps: the last function stays out.
inline const FuncEntry match_funcs[] = {
    {marker<0x1BB3A0>, 0x0, 0x80}, {marker<0x1BC480>, 0x10E0, 0x20}, {marker<0x1BC4A0>, 0x1100, 0x20}};
inline const FuncEntry ovl_a_funcs[] = {{marker<0xA6AF0>, 0x0, 0x10}};
inline const FuncEntry ovl_d_funcs[] = {{marker<0xD6AF0>, 0x0, 0x10}};

inline const SectionTableEntry sections[] = {
    {0x00001000, 0x80000400, 0x50, entry_funcs, 1, nullptr, 0, 0, "entry"},
    {0x02FC6444, 0x8009FDD0, 0x80, tramp_funcs, 2, nullptr, 0, 1, "hack_tramp"},
    {0x02FA1704, 0x80364B30, 0x2000, far_funcs, 2, nullptr, 0, 2, "hack_far"},
    {0x02F1A9D4, 0x801BB3A0, 0x2000, match_funcs, 3, nullptr, 0, 3, "hack_match"},
    {0x0004BF40, 0x800E6AF0, 0x1000, ovl_a_funcs, 1, nullptr, 0, 4, "ovl_a"},
    {0x000E11A0, 0x800E6AF0, 0x1000, ovl_d_funcs, 1, nullptr, 0, 5, "ovl_d"},
};
inline constexpr uint16_t ovl_a_index = 4;
inline constexpr uint16_t ovl_d_index = 5;

inline void register_stand_in_sections() {
    zarnet::overlays::register_overlays(sections, std::size(sections));
    calls().clear();
}

} // namespace qrv_test
