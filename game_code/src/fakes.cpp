#include <unordered_map>

#include "game_code/game_functions.h"
#include "game_code/test_hooks.hpp"

namespace game_code {

bool g_fakes_installed = false;

namespace {
std::unordered_map<uint32_t, TranslatedFunc*>& fakes() {
    static std::unordered_map<uint32_t, TranslatedFunc*> map;
    return map;
}
} // namespace

TranslatedFunc* find_fake(uint32_t vram) {
    auto it = fakes().find(vram);
    return it == fakes().end() ? nullptr : it->second;
}

void install_fake(uint32_t vram, TranslatedFunc* func) {
    fakes()[vram] = func;
    g_fakes_installed = true;
}

void remove_all_fakes() {
    fakes().clear();
    g_fakes_installed = false;
}

} // namespace game_code
