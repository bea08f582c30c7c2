// The game's boot path on the real runtime, headless: zarnet::start over a
// cartridge image the test builds (no game data: VI mode records, the four
// overlay descriptors, the instruction pair that holds the ROM-file
// directory's offset, a small directory with its files, the five sound
// blocks and a placeholder of the fan edition's far block) and the game's
// own section table. Translated code runs every step from the entry point to
// the first front-end pass: game_main, the boot thread, the frame
// scheduler's threads, the flow thread, the boot routine, the sound start-up
// with its audio thread, the controller start-up, the ROM-file directory and
// the loads of ovl_a and ovl_b. Doubles stand only where the game's other
// subsystems would be: the fan edition's far code at 0x80364B30 (it fills the
// hook word and returns through func_8000172C), the front-end framework's
// entry at 0x800E6AF0 (it leaves one slot in the scene and asks the frame
// thread for frames until the audio microcode has run and a frame chunk has
// reached the renderer) and the fan edition's code behind the hook word (it
// quits the program).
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

// What the port application defines for translated code, as it does it.
extern "C" {
uint32_t gorm64vx_took_jump = 0;
void osDriveRomInit(uint8_t* rdram, zarnet_context* ctx) { osDriveRomInit_zarnet(rdram, ctx); }
void gorm64vx_unlock_all_wrestlers(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0; }
}

GAME_DECL(8000172C); // the boot routine's continuation after the far code
GAME_DECL(800032EC); // frame request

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
constexpr uint32_t kOvlBRom = 0x200000; // not known from the game's documents; chosen for this image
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

// The first front-end scene's image: its code is not translated yet, so the
// section only marks where it lies.
constexpr uint32_t kOvlBSize = 0x10000;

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
    // The four overlay descriptors; ovl_c and ovl_d are not loaded here.
    descriptor(image, 0, kOvlARom, kOvlASize, kOvlARam);
    descriptor(image, 1, kOvlBRom, kOvlBSize, kOvlBRam);
    descriptor(image, 2, 0x300000, 0x1000, kOvlBRam);
    descriptor(image, 3, 0xE11A0, 0x1000, kOvlARam);
    image.put32(kOvlARom + 0x100, kMarker);
    image.put32(kOvlBRom + 0x100, kMarker + 1);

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
bool g_overlay_bytes_read = false;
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
        {kOvlARom, "ovl_a"},                   {kOvlBRom, "ovl_b"}};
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

// The front-end framework's entry: checks what the loads left, then asks
// for frames until the audio microcode has run and a frame chunk has reached
// the renderer (each frame waits for the retraces the frame thread counts),
// and returns as the framework does when its scene has ended.
void front_end_entry(uint8_t* rdram, zarnet_context* ctx) {
    note("enter 0x800E6AF0");
    // ovl_a's functions are registered at their addresses, ovl_b is loaded
    // over the pre-match scene's range, and the match overlay is not.
    const SectionTableEntry& a = game_code::section_table()[uint16_t(Section::ovl_a)];
    uint32_t b_at = 0;
    g_sections_swapped = zarnet::overlays::find_function(int32_t(kOvlARam)) == &front_end_entry &&
                         zarnet::overlays::find_function(int32_t(a.ram_addr + a.funcs[1].offset)) == a.funcs[1].func &&
                         zarnet::overlays::is_section_loaded(uint16_t(Section::ovl_b), &b_at) && b_at == kOvlBRam &&
                         !zarnet::overlays::is_section_loaded(uint16_t(Section::ovl_c)) &&
                         !zarnet::overlays::is_section_loaded(uint16_t(Section::ovl_d));
    const uint32_t sizes = zarnet_mem::read_u32(rdram, zarnet_sext32(boot::kSizeTable));
    auto size_of = [&](uint32_t file) { return zarnet_mem::read_u32(rdram, zarnet_sext32(sizes + 4 * file)); };
    g_directory_read = sizes != 0 && size_of(0) == 16 && size_of(1) == kFileWithSize && size_of(2) == 16 &&
                       size_of(3) == 0 && size_of(boot::kLastFile - 1) == 0;
    g_overlay_bytes_read = zarnet_mem::read_u32(rdram, zarnet_sext32(kOvlARam + 0x100)) == kMarker &&
                           zarnet_mem::read_u32(rdram, zarnet_sext32(kOvlBRam + 0x100)) == kMarker + 1;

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

// The fan edition's code after the front-end pass: ends the program.
void after_front_end(uint8_t* rdram, zarnet_context*) {
    note("after the front end");
    velmoor::quit();
    pause_self(rdram);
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
        p.sections[uint16_t(Section::ovl_b)].rom_addr = kOvlBRom;
        p.sections[uint16_t(Section::ovl_b)].size = kOvlBSize;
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
        dir = fs::temp_directory_path() / ("gorm64vx_boot_path_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        zarnet::register_config_path(dir);
        velmoor::reset_game_status();
        g_log.clear();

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

TEST_F(BootPath, TheBootPathRunsInOrderToTheFirstFrontEndPassAndQuitsCleanly) {
    std::thread launcher([] { EXPECT_TRUE(zarnet::start_game(u8"bootpath")); });
    const int result = zarnet::start(callbacks);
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
                         "read ovl_a", "read ovl_b", "enter 0x800E6AF0", "after the front end"}));
    EXPECT_TRUE(g_far_bytes_read) << "the far block was read to 0x80364B30";
    EXPECT_TRUE(g_sections_swapped) << "the cartridge reads loaded ovl_a and ovl_b and nothing else at their range";
    EXPECT_TRUE(g_overlay_bytes_read);
    EXPECT_TRUE(g_directory_read) << "the size table from the directory and the packed file's stored size";
    // The third frame request returns only after the frame thread has
    // counted two retraces from its scheduler client; audio tasks come from
    // the audio thread's retrace messages.
    EXPECT_GE(g_frames.load(), 3);
    EXPECT_GE(g_audio_tasks.load(), 1) << "the audio microcode ran";
    EXPECT_GE(g_graphics_tasks.load(), 1) << "a frame chunk of the slot reached the renderer";
}

} // namespace
