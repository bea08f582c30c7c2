// With the guest alignment check on (the test programs' game code, debug
// builds), a refused access is reported with the translated routine that made
// it: the listed function whose host code holds a return address on the stack.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "game_code/section_table.hpp"

#if defined(ZARNET_CHECK_GUEST_ALIGNMENT)

extern "C" char zarnet_game_text_start[] __attribute__((weak));
extern "C" char zarnet_game_text_end[] __attribute__((weak));

namespace game_code {
namespace {

const char* routine_at(const void* pc) {
    const auto p = reinterpret_cast<std::uintptr_t>(pc);
    if (zarnet_game_text_start == nullptr || p < reinterpret_cast<std::uintptr_t>(zarnet_game_text_start) ||
        p >= reinterpret_cast<std::uintptr_t>(zarnet_game_text_end)) {
        return nullptr;
    }
    // Translated functions lie in their section one after another, so the
    // nearest start below the address is the routine's.
    static const std::vector<std::pair<std::uintptr_t, const char*>> starts = [] {
        std::vector<std::pair<std::uintptr_t, const char*>> v;
        for (const ListedFunction& f : listed_functions()) {
            v.push_back({reinterpret_cast<std::uintptr_t>(f.func), f.name});
        }
        std::sort(v.begin(), v.end());
        return v;
    }();
    const auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(p, static_cast<const char*>(nullptr)),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return it == starts.begin() ? nullptr : std::prev(it)->second;
}

[[maybe_unused]] const bool g_namer_set = (zarnet_set_routine_namer(&routine_at), true);

} // namespace
} // namespace game_code

#endif
