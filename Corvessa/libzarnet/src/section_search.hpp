// Searches within one section table entry, shared by the game's sections and
// the built-in patch sections.
#pragma once

#include <optional>

#include "zarnet/overlays.hpp"

namespace zarnet::overlays::detail {

// The first entry in table order that starts exactly at `offset`; none when
// the offset is not below the section's size.
inline std::optional<FuncEntry> entry_at_offset(const SectionTableEntry& s, uint32_t offset) {
    if (offset >= s.size) {
        return std::nullopt;
    }
    for (size_t i = 0; i < s.num_funcs; ++i) {
        if (s.funcs[i].offset == offset) {
            return s.funcs[i];
        }
    }
    return std::nullopt;
}

} // namespace zarnet::overlays::detail
