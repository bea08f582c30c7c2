// The game's boot path on the real runtime, headless: zarnet::start over a
// cartridge image the test builds (no game data: VI mode records, the four
// overlay descriptors, the instruction pair that holds the ROM-file
// directory's offset, a small directory with its files, the five sound
// blocks and a placeholder of the fan edition's far block) and the game's
// own section table. Translated code runs every step from the entry point to
// the first front-end pass: game_main, the boot thread, the frame
// scheduler's threads, the flow thread, the boot routine, the sound start-up
// with its audio thread, the controller start-up, the ROM-file directory and
// the loads of ovl_a and ovl_b, then the pre-match pass with its load of
// ovl_c. The two scene overlays are registered as the port's boot hook
// registers them, from the image's own descriptors (at offsets this image
// chooses), and each scene's entry 0x80119450 is entered through the
// function lookup after its segment load. Doubles stand only where the
// game's other subsystems would be: the fan edition's far code at 0x80364B30
// (it fills the hook word and returns through func_8000172C), the front-end
// framework's entry at 0x800E6AF0 (it enters the scene's set-up, and on the
// first visit leaves one slot in the scene and asks the frame thread for
// frames until the audio microcode has run and a frame chunk has reached the
// renderer; the second visit quits the program), the fan edition's code
// behind the hook word (it goes on with the pre-match pass, as the fan
// edition does when the front end has chosen a match) and the services the
// scenes' set-ups call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "game_code/audio_manager.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/game_functions.h"
#include "game_code/scene_layout.hpp"
#include "game_code/section_table.hpp"
#include "game_code/sound_driver.hpp"
#include "game_code/synth.hpp"
#include "game_code/test_hooks.hpp"
#include "gorm2_audio_ucode.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/sp_tasks.hpp"
#include "velmoor/threads.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/overlays.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/start.hpp"
#include "temp_folder.hpp"

// What the port application defines for translated code, as it does it.
extern "C" {
uint32_t gorm64vx_took_jump = 0;
void osDriveRomInit(uint8_t* rdram, zarnet_context* ctx) { osDriveRomInit_zarnet(rdram, ctx); }
void gorm64vx_unlock_all_wrestlers(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0; }
}

GAME_DECL(8000172C); // the boot routine's continuation after the far code
GAME_DECL(800032EC); // frame request
GAME_DECL(800231DC); // the game flow's pre-match pass
GAME_DECL(80000898); // game heap: a block
GAME_DECL(80001800); // scene node set-up
GAME_DECL(80119450); // the first front-end scene's set-up entry
GAME_DECL_IN(80119450, ovl_c); // the pre-match scene's

namespace {

namespace fs = std::filesystem;
namespace boot = game_code::boot;
namespace au = game_code::audio;
namespace sd = game_code::sound;
namespace sy = game_code::synth;
using game_code::Section;

// ---- the synthetic cartridge image ---------------------------------------------------

constexpr uint32_t kOvlARom = 0x4BF40;
constexpr uint32_t kOvlARam = 0x800E6AF0;
constexpr uint32_t kOvlASize = 0x80119450 - 0x800E6AF0; // with the fan edition's code appended to it
// Where the descriptors put the scene overlays: any consistent offsets work.
constexpr uint32_t kOvlBRom = 0x234560;
constexpr uint32_t kOvlCRom = 0x2A1110;
constexpr uint32_t kOvlBRam = 0x80119450;
constexpr uint32_t kFarRom = 0x2FA1704;
constexpr uint32_t kFarBlock = 0x80364B30;
constexpr uint32_t kMarker = 0x4D41524B;
constexpr uint32_t kFileWithSize = 0x1234; // the packed file's stored size
constexpr uint32_t kImageSize = 0x3720000;
const char kName[] = "BOOT PATH TEST";

// Where the doubles of the fan edition's code after the front end sit.
constexpr uint32_t kAfterFrontEnd = 0x80390000;

struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kImageSize, 0);
    void put32(uint32_t rom, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.at(rom + i) = uint8_t(v >> (24 - 8 * i));
    }
    // Values of the boot segment, by their console address.
    void boot32(uint32_t vram, uint32_t v) { put32(vram - zarnet::ENTRY_ADDRESS + zarnet::BOOT_CODE_ROM_OFFSET, v); }
    void boot16(uint32_t vram, uint16_t v) {
        const uint32_t rom = vram - zarnet::ENTRY_ADDRESS + zarnet::BOOT_CODE_ROM_OFFSET;
        bytes.at(rom) = uint8_t(v >> 8);
        bytes.at(rom + 1) = uint8_t(v);
    }
    void boot64(uint32_t vram, double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        boot32(vram, uint32_t(v >> 32));
        boot32(vram + 4, uint32_t(v));
    }
};

void descriptor(Image& image, uint32_t index, uint32_t rom, uint32_t size, uint32_t ram) {
    // Code, then data, then 0x100 bytes of uninitialised data after the image.
    const uint32_t words[9] = {rom, rom + size, ram, ram, ram + size / 2, ram + size / 2, ram + size, ram + size,
                               ram + size + 0x100};
    for (uint32_t k = 0; k < 9; ++k) image.boot32(boot::kDescriptors[index] + 4 * k, words[k]);
}

// What the boot segment holds for the audio manager and the synthesizer:
// the manager's routine table, a pan law, one effect preset (an echo tap 368
// samples back) and the synthesizer's and driver's constants.
void sound_data(Image& image) {
    constexpr uint32_t kRoutines = 0x80047F00;
    image.boot32(au::kRoutineTable, kRoutines);
    const uint32_t routines[3] = {0x80027A0C, 0x80027A70, 0x80027AD0};
    for (uint32_t k = 0; k < 3; ++k) image.boot32(kRoutines + 4 * k, routines[k]);
    for (uint32_t p = 0; p < 128; ++p) {
        image.boot16(sy::kPanTable + 2 * p, uint16_t(32767.0 * std::cos(double(p) / 127.0 * M_PI / 2.0)));
    }
    const uint32_t preset[10] = {1, 1104, 0, 368, 0, 0, 0x7FFF, 0, 0, 0};
    for (uint32_t k = 0; k < 10; ++k) image.boot32(sy::kDefaultPreset + 4 * k, preset[k]);
    image.boot32(sy::kPresetCount, 1);
    image.boot32(sy::kPresetTable, sy::kDefaultPreset);
    image.boot32(sy::kPresetTable + 4, 0);
    const std::pair<uint32_t, double> constants[] = {
        {sy::kUsDivisor, 1e6}, {sy::kUsRoundedDivisor, 1e6}, {sy::kRampOne, 1.0}, {sy::kRampEight, 8.0},
        {sy::kRampFractionScale, 65536.0}, {sy::kRampTwo31, 2147483648.0}, {sy::kPitchLimit, 1.99996},
        {sy::kTapRatioOne, 1.0}, {sy::kPhaseLimit, 2.0}, {sy::kPhaseWrap, 4.0}, {sy::kPhaseCentre, 1.0},
        {sy::kDepthDivisor, 1000.0}, {sy::kSetterDepthDivisor, 1000.0}, {sy::kLibraryDepthDivisor, 1000.0},
        {sy::kUnsignedBias, 4294967296.0}, {sy::kSetterUnsignedBias, 4294967296.0},
        {sy::kLibraryUnsignedBias, 4294967296.0}, {sy::kLowPassScale, 16384.0}, {sd::kFineTuneDivisor, 100.0},
        {0x8004AD30, 1.0}, {0x8004ACA0, 1.0 / 12.0}, {0x8004ACA8, 2.5}, {0x8004AD10, 1.0}, {0x8004ACF0, 1.0},
        {0x8004ACD8, 1.0}, {0x8004ACB8, 1.0}};
    for (const auto& [at, value] : constants) image.boot64(at, value);
}

// The scene segments: room for each section's code and some data.
constexpr uint32_t kOvlBSize = 0x10000;
constexpr uint32_t kOvlCSize = 0x60000;

std::vector<uint8_t> build_image() {
    Image image;
    image.put32(0, 0x80371240);
    std::string name = kName;
    name.resize(20, ' ');
    std::copy(name.begin(), name.end(), image.bytes.begin() + 0x20);

    // The boot routine's first-call flag (its first byte).
    image.boot32(boot::kBootRoutineFlag, 0x01000000);
    // VI mode records: the boot routine's NTSC record and the scheduler's
    // record of mode 2.
    for (uint32_t k = 0; k < boot::kViModeSize; k += 4) {
        image.boot32(boot::kViModeNtsc + k, 0x02000000u + k);
        image.boot32(boot::kViModeTable + 2 * boot::kViModeSize + k, 0x02000000u + k);
    }
    // The four overlay descriptors; ovl_d is not loaded here.
    descriptor(image, 0, kOvlARom, kOvlASize, kOvlARam);
    descriptor(image, 1, kOvlBRom, kOvlBSize, kOvlBRam);
    descriptor(image, 2, kOvlCRom, kOvlCSize, kOvlBRam);
    descriptor(image, 3, 0xE11A0, 0x1000, kOvlARam);
    image.put32(kOvlARom + 0x100, kMarker);
    image.put32(kOvlBRom + 0x100, kMarker + 1);
    image.put32(kOvlCRom + 0x100, kMarker + 4);

    // lui a0, 0x0134; addiu a0, a0, -0x46EC: the directory at 0x133B914.
    image.boot32(0x80003CD8, 0x3C040134);
    image.boot32(0x80003CDC, 0x2484B914);
    // The directory: file 0 stored (16 bytes), file 1 packed (its size is
    // its first word), file 2 stored (16 bytes), every later file empty.
    const uint32_t directory = boot::kOffsetTableRom;
    for (uint32_t i = 0; i <= boot::kLastFile; ++i) {
        const uint32_t entry = i == 0 ? 0 : i == 1 ? 16 | 1 : i == 2 ? 48 : 64;
        image.put32(directory + 4 * i, entry);
    }
    image.put32(boot::kFileArea + 16, kFileWithSize);

    sound_data(image);
    // The far block's placeholder: only its first and last words.
    image.put32(kFarRom, kMarker + 2);
    image.put32(kFarRom + boot::kFarBlockSize - 4, kMarker + 3);
    return image.bytes;
}

// ---- what the run records -----------------------------------------------------------------

std::mutex g_mutex;
std::vector<std::string> g_log;
std::atomic<int> g_audio_tasks{0};
std::atomic<int> g_frames{0};
std::atomic<int> g_graphics_tasks{0};
bool g_sections_swapped = false;
bool g_prematch_swapped = false;
bool g_overlay_bytes_read = false;
bool g_prematch_bytes_read = false;
int g_framework_visits = 0;
std::atomic<bool> g_in_scene{false};
bool g_far_bytes_read = false;
bool g_directory_read = false;

void note(std::string line) {
    std::lock_guard lock(g_mutex);
    g_log.push_back(std::move(line));
}

// Thread creation and cartridge reads pass through to the runtime; the
// first read of each known block and every thread are noted.
void created_thread(uint8_t* rdram, zarnet_context* ctx) {
    note("thread " + std::to_string(int32_t(ctx->r5)) + " priority " +
         std::to_string(int32_t(zarnet_mem::read_u32(rdram, ctx->r29 + 20))));
    osCreateThread_zarnet(rdram, ctx);
}

void start_controllers(uint8_t* rdram, zarnet_context* ctx) {
    note("controller start-up");
    osContInit_zarnet(rdram, ctx);
}

void read_cartridge(uint8_t* rdram, zarnet_context* ctx) {
    static const std::pair<uint32_t, const char*> kBlocks[] = {
        {boot::kSegmentOneRom, "segment one"}, {kFarRom, "far block"},
        {0x1365654, "sound driver data"},      {0x147A704, "first sound table"},
        {0x1478A74, "sound bank"},             {0x305DEC4, "second sound table"},
        {0x37171B4, "music bank"},             {boot::kOffsetTableRom, "file directory"},
        {kOvlARom, "ovl_a"},                   {kOvlBRom, "ovl_b"},
        {kOvlCRom, "ovl_c"}};
    const uint32_t rom = zarnet_mem::read_u32(rdram, zarnet_sext32(U32(ctx->r5) + 0xC));
    for (const auto& [start, name] : kBlocks) {
        if (rom == start) note(std::string("read ") + name);
    }
    osEPiStartDma_zarnet(rdram, ctx);
}

// ---- doubles of the other subsystems --------------------------------------------------------

// The fan edition's far code: fills the after-front-end hook word, then
// resumes the boot routine.
void far_code(uint8_t* rdram, zarnet_context* ctx) {
    note("far code");
    g_far_bytes_read = zarnet_mem::read_u32(rdram, zarnet_sext32(kFarBlock)) == kMarker + 2 &&
                       zarnet_mem::read_u32(rdram, zarnet_sext32(kFarBlock + boot::kFarBlockSize - 4)) == kMarker + 3;
    zarnet_mem::write_u32(rdram, zarnet_sext32(boot::kFlowAfterFrontEnd), kAfterFrontEnd);
    [[clang::musttail]] return func_8000172C(rdram, ctx);
}

// Enters the resident scene at 0x80119450 through the function lookup, as
// the framework's set-up does, and notes which section's entry answered.
void enter_scene(uint8_t* rdram, zarnet_context* ctx) {
    const TranslatedFunc* found = zarnet::overlays::find_function(int32_t(kOvlBRam));
    note(std::string("enter 0x80119450 ") + (found == &func_80119450         ? "(ovl_b)"
                                             : found == &func_80119450_ovl_c ? "(ovl_c)"
                                                                              : "(not a scene entry)"));
    g_in_scene = true;
    LOOKUP_FUNC(kOvlBRam)(rdram, ctx);
    g_in_scene = false;
}

// The front-end framework's entry. First visit (the first front-end scene):
// checks what the loads left, enters the scene's set-up, then asks for
// frames until the audio microcode has run and a frame chunk has reached the
// renderer (each frame waits for the retraces the frame thread counts), and
// returns as the framework does when its scene has ended. Second visit (the
// pre-match scene): checks the swap, enters the scene's set-up and ends the
// program.
void front_end_entry(uint8_t* rdram, zarnet_context* ctx) {
    note("enter 0x800E6AF0");
    const SectionTableEntry& a = game_code::section_table()[uint16_t(Section::ovl_a)];
    const bool framework = zarnet::overlays::find_function(int32_t(kOvlARam)) == &front_end_entry &&
                           zarnet::overlays::find_function(int32_t(a.ram_addr + a.funcs[1].offset)) == a.funcs[1].func;
    uint32_t b_at = 0, c_at = 0;
    const bool b_loaded = zarnet::overlays::is_section_loaded(uint16_t(Section::ovl_b), &b_at) && b_at == kOvlBRam;
    const bool c_loaded = zarnet::overlays::is_section_loaded(uint16_t(Section::ovl_c), &c_at) && c_at == kOvlBRam;
    const bool match_loaded = zarnet::overlays::is_section_loaded(uint16_t(Section::ovl_d));
    if (++g_framework_visits == 2) {
        g_prematch_swapped = framework && c_loaded && !b_loaded && !match_loaded;
        g_prematch_bytes_read = zarnet_mem::read_u32(rdram, zarnet_sext32(kOvlBRam + 0x100)) == kMarker + 4;
        enter_scene(rdram, ctx);
        velmoor::quit();
        pause_self(rdram);
        return;
    }
    // ovl_a's functions are registered at their addresses, ovl_b is loaded
    // over the pre-match scene's range, and the match overlay is not.
    g_sections_swapped = framework && b_loaded && !c_loaded && !match_loaded;
    const uint32_t sizes = zarnet_mem::read_u32(rdram, zarnet_sext32(boot::kSizeTable));
    auto size_of = [&](uint32_t file) { return zarnet_mem::read_u32(rdram, zarnet_sext32(sizes + 4 * file)); };
    g_directory_read = sizes != 0 && size_of(0) == 16 && size_of(1) == kFileWithSize && size_of(2) == 16 &&
                       size_of(3) == 0 && size_of(boot::kLastFile - 1) == 0;
    g_overlay_bytes_read = zarnet_mem::read_u32(rdram, zarnet_sext32(kOvlARam + 0x100)) == kMarker &&
                           zarnet_mem::read_u32(rdram, zarnet_sext32(kOvlBRam + 0x100)) == kMarker + 1;
    enter_scene(rdram, ctx);

    // One slot in the scene, as the framework's backdrop would leave it: a
    // node of group 0 whose slot (kind 0) calls an empty display list. In the
    // scene overlay's free space.
    constexpr uint32_t kView = 0x8012F000, kSlot = 0x8012E000, kNode = 0x8012E400, kList = 0x8012E800;
    auto put = [rdram](uint32_t a, uint32_t v) { zarnet_mem::write_u32(rdram, zarnet_sext32(a), v); };
    put(kSlot + boot::kSlotKind, 0);
    put(kSlot + boot::kSlotNode, kNode);
    put(kSlot + boot::kSlotNext, 0);
    put(kSlot + boot::kSlotVertices, 0);
    put(kSlot + boot::kSlotDisplayList, kList);
    put(kList, 0xDF000000);
    put(kList + 4, 0);
    put(game_code::scene::kSlotTable, kSlot);
    zarnet_mem::write_u16(rdram, zarnet_sext32(boot::kSlotTableCount), 1);

    const uint32_t sp = U32(ctx->r29);
    for (int i = 0; i < 600 && (i < 3 || g_audio_tasks.load() == 0 || g_graphics_tasks.load() == 0); ++i) {
        zarnet_mem::write_u32(rdram, zarnet_sext32(kView + 4), 0);
        ctx->r4 = zarnet_sext32(kView);
        func_800032EC(rdram, ctx);
        ++g_frames;
    }
    ctx->r29 = zarnet_sext32(sp);
}

// The fan edition's code after the front-end pass: the front end chose a
// match, so the flow goes on with the pre-match pass in its own frame.
void after_front_end(uint8_t* rdram, zarnet_context* ctx) {
    note("after the front end");
    [[clang::musttail]] return func_800231DC(rdram, ctx);
}

// The services the scenes' set-ups call, which belong to the framework and
// the game's other subsystems: the view transitions tell which scene's
// set-up ran; in a scene the heap hands out blocks nothing writes through;
// the rest do nothing.
void view_transitions(uint8_t*, zarnet_context* ctx) {
    const uint32_t table = U32(ctx->r4);
    note(table == 0x8012A280   ? "first front-end scene set-up"
         : table == 0x801710F8 ? "pre-match scene set-up"
                               : "view transitions of another table");
}

void heap_block(uint8_t* rdram, zarnet_context* ctx) {
    if (g_in_scene) {
        ctx->r2 = zarnet_sext32(0x80330000);
        return;
    }
    func_80000898(rdram, ctx);
}

void nothing(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0; }

// The resident scene-node set-up: done by the framework's doubles in a scene.
void scene_nodes(uint8_t* rdram, zarnet_context* ctx) {
    if (g_in_scene) return;
    func_80001800(rdram, ctx);
}

// ---- the game's section table with the doubles in place ----------------------------------------

struct PatchedTable {
    std::vector<SectionTableEntry> sections;
    std::vector<std::vector<FuncEntry>> funcs;
};

PatchedTable& patched_table() {
    static PatchedTable t = [] {
        PatchedTable p;
        const auto real = game_code::section_table();
        p.sections.assign(real.begin(), real.end());
        p.funcs.resize(real.size());
        auto replace = [&](Section s, uint32_t vram, TranslatedFunc* with) {
            auto& f = p.funcs[uint16_t(s)];
            for (FuncEntry& e : f) {
                if (real[uint16_t(s)].ram_addr + e.offset == vram) {
                    e.func = with;
                    return;
                }
            }
            f.push_back({with, vram - real[uint16_t(s)].ram_addr, 4});
            std::sort(f.begin(), f.end(), [](const FuncEntry& x, const FuncEntry& y) { return x.offset < y.offset; });
        };
        for (size_t i = 0; i < real.size(); ++i) p.funcs[i].assign(real[i].funcs, real[i].funcs + real[i].num_funcs);
        replace(Section::hack_far, kFarBlock, far_code);
        replace(Section::ovl_a, kOvlARam, front_end_entry);
        for (size_t i = 0; i < real.size(); ++i) {
            p.sections[i].funcs = p.funcs[i].data();
            p.sections[i].num_funcs = p.funcs[i].size();
        }
        return p;
    }();
    return t;
}

// ---- the port around the runtime --------------------------------------------------------------

class CountingRenderer : public velmoor::renderer::RendererContext {
public:
    bool valid() override { return true; }
    bool update_config(const velmoor::renderer::GraphicsConfig&, const velmoor::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const velmoor::OSTask*) override { ++g_graphics_tasks; }
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};

bool audio_microcode(uint8_t* rdram, const velmoor::OSTask* task) {
    ++g_audio_tasks;
    return gorm2_audio_ucode(rdram, task->data_ptr, task->data_size);
}

class BootPath : public ::testing::Test {
protected:
    fs::path dir;
    zarnet::RuntimeCallbacks callbacks;

    void SetUp() override {
        dir = zarnet_test::make_temp_folder("gorm64vx-boot-path");
        zarnet::register_config_path(dir);
        velmoor::reset_game_status();
        g_log.clear();
        g_framework_visits = 0;

        const std::vector<uint8_t> image = build_image();
        zarnet::GameEntry entry;
        entry.rom_hash = zarnet::rom_hash(image);
        entry.internal_name = kName;
        entry.display_name = "Boot path";
        entry.game_id = u8"bootpath";
        entry.save_type = zarnet::SaveType::Sram;
        entry.entrypoint_address = int32_t(zarnet::ENTRY_ADDRESS);
        entry.entrypoint = [](uint8_t* rdram, zarnet_context* ctx) { get_function(int32_t(0x80000400))(rdram, ctx); };
        zarnet::register_game(entry);
        const fs::path file = dir / "image.z64";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        ASSERT_EQ(zarnet::select_rom(file, u8"bootpath"), zarnet::RomCheckResult::Good);

        PatchedTable& table = patched_table();
        zarnet::overlays::register_overlays(table.sections.data(), table.sections.size());
        zarnet::overlays::add_loaded_function(int32_t(kAfterFrontEnd), after_front_end);
        game_code::install_entry_fake(&osCreateThread_zarnet, created_thread);
        game_code::install_entry_fake(&osEPiStartDma_zarnet, read_cartridge);
        game_code::install_entry_fake(&osContInit_zarnet, start_controllers);
        game_code::install_fake(0x800F2F80, view_transitions);
        game_code::install_fake(0x80000898, heap_block);
        // The first scene's set-up: scene nodes, its node tree, the saved
        // entry flags, the sound start; the pre-match scene's: front-end
        // resets, scene graph, set-up by game state.
        game_code::install_fake(0x80001800, scene_nodes);
        for (uint32_t at : {0x8011B5D0u, 0x800F6970u, 0x800F3594u, 0x800F8110u, 0x800F6C44u, 0x800F7080u,
                            0x8011B018u, 0x8011CFFCu}) {
            game_code::install_fake(at, nothing);
        }

        callbacks.gfx.create_gfx = []() -> void* { return nullptr; };
        callbacks.gfx.create_window = [](void*) { return velmoor::renderer::WindowHandle{}; };
        callbacks.gfx.update_gfx = [](void*) {};
        callbacks.renderer.create_render_context = [](uint8_t*, velmoor::renderer::WindowHandle,
                                                      velmoor::renderer::PresentationMode, bool) {
            return std::unique_ptr<velmoor::renderer::RendererContext>(new CountingRenderer);
        };
        callbacks.rsp.get_rsp_microcode = [](const velmoor::OSTask* task) -> zarnet::rsp::ucode_func_t* {
            return task->type == velmoor::M_AUDTASK ? audio_microcode : nullptr;
        };
    }

    void TearDown() override {
        game_code::remove_all_fakes();
        velmoor::reset_game_status();
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }
};

TEST_F(BootPath, TheBootPathRunsInOrderThroughBothSceneOverlaysAndQuitsCleanly) {
    std::thread launcher([] { EXPECT_TRUE(zarnet::start_game(u8"bootpath")); });
    // The port's boot hook registers the scene overlays from the image's
    // descriptors once the boot code is in guest memory.
    zarnet::StartHooks hooks;
    hooks.boot_hook = [](uint8_t* rdram) {
        EXPECT_TRUE(game_code::register_scene_overlays(rdram, zarnet::get_rom().size()));
    };
    const int result = zarnet::start(callbacks, hooks);
    launcher.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(velmoor::threads::live_thread_count(), 0);

    // Each step in order, with the threads it creates (id, priority).
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "thread 1 priority 8",                          // game_main: the boot thread
                         "thread 4 priority 120", "thread 18 priority 110", // the frame scheduler's event,
                         "thread 17 priority 100",                       // audio-task and graphics-task threads
                         "thread 6 priority 8",                          // the flow thread
                         "read segment one", "thread 3 priority 70",     // the boot routine: the frame thread,
                         "read far block", "far code",                   // the far block, entered and left
                         "read sound driver data", "read first sound table", "read sound bank",
                         "read second sound table", "read music bank",
                         "thread 3 priority 80",                         // the sound start-up's audio thread
                         "controller start-up", "read file directory",   // the ROM-file directory
                         "read ovl_a", "read ovl_b", "enter 0x800E6AF0",  // the front-end pass
                         "enter 0x80119450 (ovl_b)", "first front-end scene set-up", "after the front end",
                         "read ovl_c", "enter 0x800E6AF0",               // the pre-match pass
                         "enter 0x80119450 (ovl_c)", "pre-match scene set-up"}));
    EXPECT_TRUE(g_far_bytes_read) << "the far block was read to 0x80364B30";
    EXPECT_TRUE(g_sections_swapped) << "the cartridge reads loaded ovl_a and ovl_b and nothing else at their range";
    EXPECT_TRUE(g_overlay_bytes_read);
    EXPECT_TRUE(g_prematch_swapped) << "the pre-match load replaced ovl_b with ovl_c, the framework stayed";
    EXPECT_TRUE(g_prematch_bytes_read);
    EXPECT_EQ(zarnet::overlays::get_code_section(uint16_t(Section::ovl_b))->rom_addr, kOvlBRom);
    EXPECT_EQ(zarnet::overlays::get_code_section(uint16_t(Section::ovl_c))->rom_addr, kOvlCRom);
    EXPECT_TRUE(g_directory_read) << "the size table from the directory and the packed file's stored size";
    // The third frame request returns only after the frame thread has
    // counted two retraces from its scheduler client; audio tasks come from
    // the audio thread's retrace messages.
    EXPECT_GE(g_frames.load(), 3);
    EXPECT_GE(g_audio_tasks.load(), 1) << "the audio microcode ran";
    EXPECT_GE(g_graphics_tasks.load(), 1) << "a frame chunk of the slot reached the renderer";
}

} // namespace
