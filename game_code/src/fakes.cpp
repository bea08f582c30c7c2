/*
 * Keeps replacement routines in two separate maps, one keyed by guest address and one by function
 * pointer; installing into either raises one shared flag, which only full removal lowers.
 */
#include <unordered_map>

#include "game_code/game_functions.h"
#include "game_code/test_hooks.hpp"

namespace game_code {

bool g_fakes_installed = false;

namespace {
// Stays as last set: remove_all_fakes does not reset it.
uint32_t g_table_walk_cap = 0;
} // namespace

void set_table_walk_cap(uint32_t steps) { g_table_walk_cap = steps; }
uint32_t table_walk_cap() { return g_table_walk_cap; }

namespace {
std::unordered_map<uint32_t, TranslatedFunc*>& fakes() {
    // Built on first call, so even another file's static initialiser can install a fake.
    static std::unordered_map<uint32_t, TranslatedFunc*> map;
    return map;
}
std::unordered_map<TranslatedFunc*, TranslatedFunc*>& entry_fakes() {
    static std::unordered_map<TranslatedFunc*, TranslatedFunc*> map;
    return map;
}
} // namespace

TranslatedFunc* find_fake(uint32_t vram) {
    // find, unlike operator[], adds no null entry on a miss.
    auto it = fakes().find(vram);
    return it == fakes().end() ? nullptr : it->second;
}

TranslatedFunc* find_entry_fake(TranslatedFunc* entry) {
    auto it = entry_fakes().find(entry);
    return it == entry_fakes().end() ? nullptr : it->second;
}

void install_entry_fake(TranslatedFunc* entry, TranslatedFunc* func) {
    entry_fakes()[entry] = func;
    g_fakes_installed = true;
}

void install_fake(uint32_t vram, TranslatedFunc* func) {
    // A second install for the same address replaces the first.
    fakes()[vram] = func;
    g_fakes_installed = true;
}

void remove_all_fakes() {
    fakes().clear();
    entry_fakes().clear();
    g_fakes_installed = false;
}

} // namespace game_code
