#include "game_code/section_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_code/boot_layout.hpp"

namespace game_code {

namespace {

struct SectionInfo {
    const char* name;
    uint32_t rom;
    uint32_t ram;
    uint32_t size;
};

// Cartridge offset, console address and size of each section. A zero size
// marks a range that no listed function has needed yet; the game-code work
// on that section fills it in. Offset 0: the image's own descriptors give it
// (register_scene_overlays).
constexpr SectionInfo kSections[kNumSections] = {
    {"entry", 0x00001000, 0x80000400, 0x50},
    {"main_1050", 0x00001050, 0x80000450, 0x80039620 - 0x80000450},
    // The fan edition's code and data appended to the resident segment (same
    // ROM mapping as the rest of it); its hooks lie at 0x8003AF34-0x80041098.
    {"hack_main", 0x0003A220, 0x80039620, 0x8004B340 - 0x80039620},
    {"hack_tramp", 0x02FC6444, 0x8009FDD0, 0x320},
    {"hack_far", 0x02FA1704, 0x80364B30, 152448},
    // Appended to ovl_a; ends where the scene overlays begin.
    {"hack_ovl_a", 0x000695E0, 0x80104190, 0x80119450 - 0x80104190},
    {"hack_match", 0x02F1A9D4, 0x801BB3A0, 0x1100},
    {"ovl_a", 0x0004BF40, 0x800E6AF0, 0x80104190 - 0x800E6AF0},
    // The first front-end scene's code ends where its data begins (the panel
    // sets); its globals follow the data from 0x8012C0D0.
    {"ovl_b", 0, 0x80119450, 0x80125928 - 0x80119450},
    // The pre-match overlay's code ends below the first table its drawing
    // reads (0x8016A5A0); its data and buffers follow.
    {"ovl_c", 0, 0x80119450, 0x8016A5A0 - 0x80119450},
    {"ovl_d", 0x000E11A0, 0x800E6AF0, 0x801515F0 - 0x800E6AF0},
};

std::vector<ListedFunction>& registry() {
    static std::vector<ListedFunction> functions;
    return functions;
}

struct BuiltTable {
    std::vector<ListedFunction> sorted;
    std::vector<std::vector<FuncEntry>> funcs;
    std::vector<SectionTableEntry> sections;
};

const BuiltTable& built() {
    static const BuiltTable table = [] {
        BuiltTable t;
        t.sorted = registry();
        std::sort(t.sorted.begin(), t.sorted.end(), [](const ListedFunction& a, const ListedFunction& b) {
            return a.section != b.section ? a.section < b.section : a.vram < b.vram;
        });
        t.funcs.resize(kNumSections);
        for (const auto& f : t.sorted) {
            const SectionInfo& info = kSections[static_cast<uint16_t>(f.section)];
            t.funcs[static_cast<uint16_t>(f.section)].push_back({f.func, f.vram - info.ram, f.mips_size});
        }
        for (uint16_t i = 0; i < kNumSections; ++i) {
            const SectionInfo& info = kSections[i];
            t.sections.push_back({info.rom, info.ram, info.size, t.funcs[i].data(), t.funcs[i].size(), nullptr, 0,
                                  i, info.name});
        }
        return t;
    }();
    return table;
}

} // namespace

FunctionRegistrar::FunctionRegistrar(Section section, uint32_t vram, uint32_t mips_size, TranslatedFunc* func,
                                     const char* name) {
    const SectionInfo& info = kSections[static_cast<uint16_t>(section)];
    // A function outside its section's range would be entered at the wrong
    // place by every load of the section: a build error in all but name.
    if (vram < info.ram || (info.size != 0 && vram - info.ram >= info.size)) {
        std::fprintf(stderr, "[gorm64vx] %s lies outside section %s\n", name, info.name);
        std::abort();
    }
    registry().push_back({section, vram, mips_size, func, name});
}

std::span<const ListedFunction> listed_functions() { return built().sorted; }

std::span<const SectionTableEntry> section_table() { return built().sections; }

void register_game_sections() {
    auto table = section_table();
    zarnet::overlays::register_overlays(table.data(), table.size());
    for (Section s : {Section::entry, Section::main_1050, Section::hack_main}) {
        const auto& entry = table[static_cast<uint16_t>(s)];
        zarnet::overlays::load_section_at(static_cast<uint16_t>(s), entry.ram_addr);
    }
}

namespace {

struct Scene {
    Section section;
    uint32_t descriptor;
    const char* what;
};
constexpr Scene kScenes[] = {{Section::ovl_b, boot::kDescriptors[1], "first front-end scene"},
                             {Section::ovl_c, boot::kDescriptors[2], "pre-match scene"}};

} // namespace

bool register_scene_overlays(const uint8_t* rdram, size_t image_size) {
    bool all = true;
    for (const Scene& scene : kScenes) {
        const auto index = static_cast<uint16_t>(scene.section);
        const SectionTableEntry& s = *zarnet::overlays::get_code_section(index);
        auto word = [&](uint32_t k) { return zarnet_mem::read_u32(rdram, zarnet_sext32(scene.descriptor + 4 * k)); };
        const uint32_t rom_start = word(0), rom_end = word(1), ram_start = word(2);
        char why[160] = "";
        if (ram_start != s.ram_addr) {
            std::snprintf(why, sizeof why, "names console address 0x%08X, but the section starts at 0x%08X", ram_start,
                          s.ram_addr);
        } else if (rom_start == 0 || rom_end < rom_start || rom_end - rom_start < s.size) {
            std::snprintf(why, sizeof why,
                          "names cartridge bytes 0x%08X-0x%08X, which cannot hold the section's 0x%X bytes of code",
                          rom_start, rom_end, s.size);
        } else if (rom_end > image_size) {
            std::snprintf(why, sizeof why, "names cartridge bytes up to 0x%08X, past the image's end (0x%zX bytes)",
                          rom_end, image_size);
        } else if (!zarnet::overlays::set_section_rom(index, rom_start)) {
            std::snprintf(why, sizeof why, "names cartridge offset 0x%08X, where another section starts", rom_start);
        }
        if (why[0] != '\0') {
            std::fprintf(stderr, "[gorm64vx] The overlay descriptor of the %s (%s) at 0x%08X %s; the scene is not "
                         "registered.\n",
                         scene.what, s.name, scene.descriptor, why);
            zarnet::overlays::set_section_rom(index, 0);
            all = false;
        }
    }
    return all;
}

std::string scene_overlays_moved(const uint8_t* rdram) {
    std::string moved;
    for (const Scene& scene : kScenes) {
        const SectionTableEntry& s = *zarnet::overlays::get_code_section(static_cast<uint16_t>(scene.section));
        if (s.rom_addr == 0) {
            continue; // refused at boot already: no load of it is translated
        }
        auto word = [&](uint32_t k) { return zarnet_mem::read_u32(rdram, zarnet_sext32(scene.descriptor + 4 * k)); };
        const uint32_t rom_start = word(0), ram_start = word(2);
        char what[200] = "";
        if (rom_start != s.rom_addr) {
            std::snprintf(what, sizeof what,
                          "it moves the overlay of the %s (%s) from cartridge offset 0x%08X to 0x%08X", scene.what,
                          s.name, s.rom_addr, rom_start);
        } else if (ram_start != s.ram_addr) {
            std::snprintf(what, sizeof what, "it moves the overlay of the %s (%s) from console address 0x%08X to 0x%08X",
                          scene.what, s.name, s.ram_addr, ram_start);
        }
        if (what[0] != '\0') {
            moved += (moved.empty() ? "" : "; ") + std::string(what);
        }
    }
    return moved;
}

} // namespace game_code
