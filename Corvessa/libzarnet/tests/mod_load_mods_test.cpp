// Loading the enabled mods at game start: which mods load, what each failure
// reports, that a failure leaves everything as it was, and, end to end, real
// mod packages (live-translated MIPS code, a ROM patch, an ahead-of-time
// library) running from a toy game of hand-written translated functions.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "N64Zarnet/mod_symbols.hpp"
#include "mips_asm.hpp"
#include "mod_test_access.hpp"
#include "mod_test_support.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/mod_code.hpp"
#include "zarnet/mod_facade.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

using namespace zarnet::mods;
using namespace n64zarnet_test::reg;
using n64zarnet_test::Asm;
using Access = ModContextTestAccess;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// ---- the toy game ------------------------------------------------------------------

constexpr std::uint32_t kRom = 0x4000, kVram = 0x80620000;
// The mods' code builds this address with lui at, 0x8050 and small offsets, so a change here must
// be made there too. The marks are consecutive words: +0 for the entry hook, +4 for the return
// hook, +8 for beta's callback.
constexpr std::uint32_t kMarks = 0x80500000; // where the mods' hooks and callbacks write

// Like translated code, the toy functions take their argument from r4 and leave a sign-extended
// 32-bit result in r2. Each must compute the same as its MIPS code in game_image.
ZARNET_GAME_FUNC_ATTRS void game_add_one(uint8_t*, zarnet_context* ctx) { ctx->r2 = zarnet_sext32(uint32_t(ctx->r4) + 1); }
ZARNET_GAME_FUNC_ATTRS void game_double(uint8_t*, zarnet_context* ctx) { ctx->r2 = zarnet_sext32(uint32_t(ctx->r4) * 2); }
ZARNET_GAME_FUNC_ATTRS void game_triple(uint8_t*, zarnet_context* ctx) { ctx->r2 = zarnet_sext32(uint32_t(ctx->r4) * 3); }
ZARNET_GAME_FUNC_ATTRS void game_seven(uint8_t*, zarnet_context* ctx) { ctx->r2 = 7; }
// Offset and size of each function within the section; they must follow the order and the
// 0x10-byte spacing of the code that game_image assembles.
const FuncEntry game_funcs[] = {
    {&game_add_one, 0x00, 0x10}, {&game_double, 0x10, 0x10}, {&game_triple, 0x20, 0x10}, {&game_seven, 0x30, 0x10}};
const SectionTableEntry game_table[] = {{kRom, kVram, 0x40, game_funcs, 4, nullptr, 0, 0, "toy"}};

// Stores each instruction most significant byte first, as the cartridge holds it: 0x24020007
// becomes 24 02 00 07. The caller must have sized the image, since nothing here checks the end.
void put_words(Bytes& image, std::size_t at, Asm& code) {
    for (std::uint32_t w : code.host_words()) {
        for (int i = 0; i < 4; ++i) image[at++] = std::uint8_t(w >> (24 - 8 * i));
    }
}

// The cartridge image: the toy functions' MIPS code at kRom.
Bytes game_image(std::int16_t seven = 7) {
    // The parameter is the constant game_seven returns. game_image(70) differs from game_image()
    // in one byte, the low byte of that instruction at 0x4000 + 0x33, where 07 becomes 46 in
    // hexadecimal.
    Bytes image(kRom + 0x100, 0);
    Asm code(kVram);
    // The nop after jr fills its delay slot; the second one pads the function to four
    // instructions, the 0x10 bytes its table entry gives.
    code.addiu(v0, a0, 1), code.jr(ra), code.nop(), code.nop();
    code.addu(v0, a0, a0), code.jr(ra), code.nop(), code.nop();
    // Triples by shifting left once and adding the argument again: for 4, 8 + 4 = 12. This takes
    // the four instructions without padding.
    code.sll(v0, a0, 1), code.addu(v0, v0, a0), code.jr(ra), code.nop();
    code.addiu(v0, zero, seven), code.jr(ra), code.nop(), code.nop();
    put_words(image, kRom, code);
    // Runs over the bytes below kRom alone, so the code placed above stays as it is; the bytes
    // after the code remain zero.
    for (std::size_t i = 0; i < kRom; ++i) image[i] = std::uint8_t(i * 7);
    return image;
}

// A BPS patch from `source` to `target` (same size): read, new bytes, read.
Bytes make_bps(const Bytes& source, const Bytes& target) {
    Bytes p = {'B', 'P', 'S', '1'};
    // BPS numbers hold seven bits per byte, lowest first, with the top bit set on the last byte.
    // Taking one off after each continued byte gives every number a single spelling: 127 is FF and
    // 128 is 00 80.
    const auto number = [&](std::uint64_t n) {
        for (;;) {
            const std::uint8_t x = n & 0x7F;
            n >>= 7;
            if (n == 0) {
                p.push_back(0x80 | x);
                return;
            }
            p.push_back(x);
            --n;
        }
    };
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p.push_back(std::uint8_t(v >> (8 * i)));
    };
    // Finds the first and last bytes that differ. The images must have the same size and differ
    // somewhere, because nothing but a difference stops these two scans.
    std::size_t first = 0, last = source.size() - 1;
    while (source[first] == target[first]) ++first;
    while (source[last] == target[last]) --last;
    // The header: source size, target size and a metadata length of zero.
    number(source.size()), number(target.size()), number(0);
    // An action is its length less one, shifted left by two, with the kind in the low bits; kind 0
    // copies from the source. With the toy images first is 0x4033, so this writes 0x4032 << 2 =
    // 0x100C8.
    if (first > 0) number((first - 1) << 2);
    // Kind 1 takes the new bytes from the patch itself. The toy images differ in one byte, so the
    // number is 0 << 2 | 1 = 1 and a single byte follows.
    number((last - first) << 2 | 1);
    p.insert(p.end(), target.begin() + std::ptrdiff_t(first), target.begin() + std::ptrdiff_t(last + 1));
    // Copies the unchanged tail. With size 0x4100 and last 0x4033 there are 204 bytes left, stored
    // as 203 << 2. A difference in the final byte leaves no tail and no action.
    if (last + 1 < target.size()) number((target.size() - last - 2) << 2);
    // Three little-endian checksums end the patch: source, target, then the patch so far. The last
    // one also covers the two before it, so this order cannot change.
    u32(std::uint32_t(crc32(0, source.data(), uInt(source.size()))));
    u32(std::uint32_t(crc32(0, target.data(), uInt(target.size()))));
    u32(std::uint32_t(crc32(0, p.data(), uInt(p.size()))));
    return p;
}

// The result is a value no toy function gives for the arguments used, so seeing it proves that
// alpha's import reached this function.
void toy_base_export(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0x5151; }

// Runs a function on fresh registers and returns r2. The stack pointer is set because some of the
// mods' functions save ra on the stack; 0x80100000 keeps that frame clear of the marks.
std::uint64_t call(TranslatedFunc* f, std::uint8_t* rdram, std::uint64_t a0) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r29 = zarnet_sext32(0x80100000);
    ctx.r4 = a0;
    f(rdram, &ctx);
    return ctx.r2;
}

// Turns the UTF-8 string into a plain one byte for byte, so it can be compared with mod ids and
// printed by the assertions.
std::string subfolder() {
    const std::u8string s = get_rom_patch_save_subfolder();
    return {s.begin(), s.end()};
}

// Starts with the jump a redirection writes (mov rax, imm64; jmp rax).
bool redirected(TranslatedFunc* f) {
    // Looks at the machine code of the host function itself. Bytes 2 to 9 hold the jump's target
    // and are skipped, since any address counts; the check holds for x86-64 alone.
    const auto* b = reinterpret_cast<const std::uint8_t*>(f);
    return b[0] == 0x48 && b[1] == 0xB8 && b[10] == 0xFF && b[11] == 0xE0;
}

// Tests pass "nogame" for a game no context has registered and an empty id for a game that takes
// no mods.
zarnet::GameEntry toy_game(const std::string& mod_game_id = "toygame") {
    zarnet::GameEntry game;
    game.mod_game_id = mod_game_id;
    return game;
}

// Gives each test its own mod context over the toy game. The function table, stored image, save
// sub-folder and project version are shared by the whole process, so they are set here and put
// back afterwards.
class LoadModsBase : public testing::Test {
protected:
    void SetUp() override {
        // Registering the table is followed by loading its section at kVram, so that the toy
        // functions can be found by guest address as well as called directly.
        zarnet::overlays::register_overlays(game_table, 1);
        zarnet::overlays::load_section_at(0, kVram);
        zarnet::overlays::register_base_export("toy_base_export", &toy_base_export);
        zarnet::set_rom_contents(game_image());
        set_rom_patch_save_subfolder(u8"");
        // Kept so TearDown can restore it; the tests then run as project version 1.0.0, whatever
        // the program set before.
        saved_version = zarnet::get_project_version();
        zarnet::set_project_version({1, 0, 0, {}});
        // The order of registration matters: "toygame" becomes index 0 and "othergame" index 1,
        // the numbers TableMod::game_index uses.
        context.register_game("toygame");
        context.register_game("othergame");
    }
    void TearDown() override {
        // Unloading comes first, while the toy table and image are still in place, because it
        // undoes redirections in these functions and puts the stored image back.
        context.unload_mods();
        zarnet::overlays::register_overlays(nullptr, 0);
        zarnet::set_rom_contents({});
        set_rom_patch_save_subfolder(u8"");
        zarnet::set_project_version(saved_version);
    }
    std::uint8_t* rdram() const { return window.base(); }
    std::uint32_t guest_word(std::uint32_t a) const { return zarnet_mem::read_u32(rdram(), zarnet_sext32(a)); }
    std::vector<ModLoadErrorDetails> load(const std::string& mode, std::uint32_t& used,
                                          const std::string& game = "toygame") {
        return context.load_mods(toy_game(game), mode, rdram(), std::int32_t(zarnet::MOD_CODE_BASE), used);
    }
    // One load with its standard output and error kept apart from the test's.
    struct Loaded {
        std::vector<ModLoadErrorDetails> errors;
        std::string out, err;
        // Text for a failed assertion: the first error's mod and detail, if there is one, and then
        // whatever the load printed.
        std::string why() const { return errors.empty() ? out + err : errors[0].mod_id + ": " + errors[0].error_param + "\n" + out + err; }
    };
    // Google Test allows one capture per stream at a time, so a caller must not be capturing
    // standard output or error when it calls this.
    Loaded load_quietly(const std::string& mode, std::uint32_t& used) {
        Loaded loaded;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loaded.errors = load(mode, used);
        loaded.out = testing::internal::GetCapturedStdout();
        loaded.err = testing::internal::GetCapturedStderr();
        return loaded;
    }
    // Expects the scan to report no error for any file in the folder, and drops what it prints.
    void scan(const fs::path& folder) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(context.scan_mod_folder(folder).empty());
        testing::internal::GetCapturedStdout();
    }
    // Compares the program's stored image byte by byte, which shows both that a patch was applied
    // and that undoing it left no trace.
    bool rom_is(const Bytes& image) const {
        const auto rom = zarnet::get_rom();
        return Bytes(rom.begin(), rom.end()) == image;
    }

    // Declared before the context, so it is destroyed after it and the guest memory outlives the
    // context that was given its address.
    zarnet_test::GuestWindow window;
    ModContext context;
    zarnet::Version saved_version;
};

// ---- which mods load, and what failures say ------------------------------------------

struct TableMod {
    // One row of a mod table. The defaults describe an enabled mod of the toy game with no
    // content, so a case names just what it changes.
    std::string id;
    bool enabled = true;
    bool rom_patch = false;
    // Matters for ROM patches alone: false declares the content type but leaves the file out,
    // which gives the "Internal error" case.
    bool has_patch_file = true;
    // Index in the order SetUp registers games; 1 is "othergame", so such a mod is passed over
    // when the toy game starts.
    std::size_t game_index = 0;
    bool custom_gamemode = false;
    std::vector<Dependency> dependencies = {};
};

class LoadModsTable : public LoadModsBase {
protected:
    // Builds opened mods directly from table rows, without packages or a manifest parser, so
    // manifest fields that the loader uses have to be filled in by hand.
    void add(const std::vector<TableMod>& mods) {
        for (const TableMod& m : mods) {
            ModManifest manifest;
            manifest.mod_id = m.id;
            manifest.display_name = "The " + m.id;
            manifest.version = {1, 0, 0, {}};
            manifest.custom_gamemode = m.custom_gamemode;
            manifest.dependencies = m.dependencies;
            for (std::size_t i = 0; i < m.dependencies.size(); ++i) {
                // Maps a dependency's id to its position in the list above; the two must agree.
                manifest.dependencies_by_id.emplace(m.dependencies[i].mod_id, i);
            }
            auto files = std::make_unique<zarnet_test::MemoryModFiles>();
            std::vector<ModContentTypeId> types;
            if (m.rom_patch) {
                // The content type is what makes the loader treat the mod as a ROM patch; having
                // the file among its contents is a separate matter.
                types.push_back(context.get_rom_patch_content_type_id());
                if (m.has_patch_file) {
                    const Bytes patch = make_bps(game_image(), game_image(70));
                    files->files["patch.bps"].assign(patch.begin(), patch.end());
                }
            }
            manifest.file_handle = std::move(files);
            zarnet::config::Config config;
            config.set_id(m.id);
            context.add_opened_mod(std::move(manifest), std::move(config), {m.game_index}, std::move(types), {});
            if (m.enabled) context.enable_mod(m.id, true, false);
        }
        // Done once after all rows are added, so the order lookup covers every mod of the case.
        context.rebuild_mod_order_lookup();
    }
};

TEST_F(LoadModsTable, SelectionAndTheFailuresOfEachStep) {
    // Runs the whole selection as a table. Each row gives the mods, the game mode and the game,
    // and what must come out: the errors, the mods announced and whether the patch took effect.
    struct Case {
        const char* what;
        std::vector<TableMod> mods;
        std::string game_mode;
        std::string game = "toygame";
        std::vector<ModLoadErrorDetails> errors;
        std::vector<std::string> loading; // "Loading mod" lines
        bool patched = false;
    };
    const Case cases[] = {
        {"nothing enabled", {{.id = "off", .enabled = false}}, "", "toygame", {}, {}},
        {"another game's mod", {{.id = "other", .game_index = 1}}, "", "toygame", {}, {}},
        {"a game mode not chosen", {{.id = "mode", .custom_gamemode = true}, {.id = "plain"}}, "", "toygame", {},
         {"plain"}},
        {"the game mode chosen", {{.id = "mode", .custom_gamemode = true}}, "mode", "toygame", {}, {"mode"}},
        {"a game mode whose id differs", {{.id = "mode", .custom_gamemode = true}}, "Mode", "toygame", {}, {}},
        {"a ROM patch", {{.id = "hack", .rom_patch = true}}, "", "toygame", {}, {"hack"}, true},
        {"three ROM patches",
         {{.id = "a", .rom_patch = true}, {.id = "b", .rom_patch = true}, {.id = "c", .rom_patch = true}},
         "",
         "toygame",
         {{"b", ModLoadError::RomPatchConflict, "conflicts with The a"},
          {"c", ModLoadError::RomPatchConflict, "conflicts with The a"}},
         {"a", "b", "c"}},
        {"no patch file",
         {{.id = "hack", .rom_patch = true, .has_patch_file = false}},
         "",
         "toygame",
         {{"hack", ModLoadError::InvalidRomPatch, "Internal error"}},
         {"hack"}},
        {"an unregistered game", {{.id = "plain"}}, "", "nogame", {{"nogame", ModLoadError::InvalidGame, ""}}, {}},
        {"a missing dependency",
         {{.id = "user", .dependencies = {{"absent", {1, 0, 0, {}}, false}}}},
         "",
         "toygame",
         {{"user", ModLoadError::MissingDependency, "absent"}},
         {"user"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.close_mods();
        add(c.mods);
        // Starts at a value no case expects, so the 0 checked below shows that load_mods wrote it
        // even when it failed or had nothing to load.
        std::uint32_t used = 99;
        testing::internal::CaptureStdout();
        const auto errors = load(c.game_mode, used, c.game);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(errors, c.errors);
        // The lines name mods that were chosen, not mods that succeeded: with three ROM patches
        // all three are announced, although two of them conflict with the first.
        std::string expected_out;
        for (const std::string& id : c.loading) expected_out += "Loading mod " + id + "\n";
        EXPECT_EQ(out, expected_out);
        EXPECT_EQ(used, 0u);
        // A failed case must show the untouched image here, before unload_mods is called: the
        // failure itself has to undo its work.
        EXPECT_EQ(rom_is(game_image(70)), c.patched);
        // Calls the host function directly, so 70 can come only from the redirection to the
        // patched code, not from a lookup by address.
        EXPECT_EQ(call(&game_seven, rdram(), 0), c.patched ? 70u : 7u);
        EXPECT_EQ(subfolder(), c.patched ? "hack" : "");
        if (errors.empty() && c.game != "nogame") {
            // Loaded: a second call changes nothing.
            testing::internal::CaptureStdout();
            EXPECT_TRUE(load(c.game_mode, used, c.game).empty());
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mods already loaded!\n");
        }
        // Called after failures too, so it must also cope with a context in which nothing is
        // loaded.
        context.unload_mods();
        EXPECT_TRUE(rom_is(game_image()));
        EXPECT_FALSE(redirected(&game_seven));
    }
}

// Before the start, the save file a restore is chosen for is the one the
// start will open: the sub-folder of the ROM patch its load takes. When the
// game mode picked at the start decides, or every start is refused, it is
// not known.
TEST_F(LoadModsTable, TheNextStartsSaveFolderIsTheOneItsLoadTakes) {
    // An empty folder string and an absent one differ: "" means that no patch will be used, while
    // std::nullopt means that the folder cannot be told before the start.
    struct Case {
        const char* what;
        std::vector<TableMod> mods;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"no mods", {}, ""},
        {"a mod without a patch", {{.id = "plain"}}, ""},
        {"a ROM patch", {{.id = "hack", .rom_patch = true}, {.id = "plain"}}, "hack"},
        {"a disabled ROM patch", {{.id = "hack", .enabled = false, .rom_patch = true}}, ""},
        {"another game's ROM patch", {{.id = "hack", .rom_patch = true, .game_index = 1}}, ""},
        {"a game mode's ROM patch", {{.id = "mode", .rom_patch = true, .custom_gamemode = true}}, std::nullopt},
        {"a ROM patch and a game mode's",
         {{.id = "hack", .rom_patch = true}, {.id = "mode", .rom_patch = true, .custom_gamemode = true}}, "hack"},
        {"two ROM patches", {{.id = "a", .rom_patch = true}, {.id = "b", .rom_patch = true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.close_mods();
        add(c.mods);
        EXPECT_EQ(context.next_start_rom_patch("toygame"), c.folder);
        // With no known folder there is nothing to compare, so the loads below are skipped.
        if (!c.folder) continue;
        // Every start that is not refused takes that folder, whatever mode is picked.
        std::vector<std::string> modes = {""};
        // Collects the modes a player could pick: none, and each mod that is a game mode.
        for (const TableMod& m : c.mods) {
            if (m.custom_gamemode) modes.push_back(m.id);
        }
        for (const std::string& mode : modes) {
            std::uint32_t used = 0;
            const Loaded loaded = load_quietly(mode, used);
            // A refused start proves nothing about the folder, so it is passed over. With "hack"
            // and "mode" both patching, picking "mode" brings two patches and fails, while picking
            // none loads "hack" alone.
            if (loaded.errors.empty()) EXPECT_EQ(subfolder(), *c.folder) << "mode " << mode;
            // Without this the next mode would only be told that mods are already loaded.
            context.unload_mods();
        }
    }
    EXPECT_EQ(context.next_start_rom_patch(""), "") << "a game that takes no mods";
}

TEST_F(LoadModsTable, ABadPatchIsRefusedAndTheImageKept) {
    add({{.id = "hack", .rom_patch = true}});
    auto& files = zarnet_test::files_of(Access::mod(context, 0)).files;
    // Changes one bit in the last byte of the patch, so the patch no longer matches its own
    // checksum while the changes it describes stay intact.
    files["patch.bps"].back() ^= 1; // the patch's own checksum
    std::uint32_t used = 0;
    testing::internal::CaptureStdout();
    // The detail is empty here, unlike the missing file's "Internal error", so the two causes stay
    // distinguishable.
    EXPECT_EQ(load("", used), (std::vector<ModLoadErrorDetails>{{"hack", ModLoadError::InvalidRomPatch, ""}}));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(rom_is(game_image()));
}

// A failure after the ROM patch was applied leaves the image, the game
// functions and the save folder as before; the next call starts afresh.
TEST_F(LoadModsTable, AFailureAfterThePatchUndoesItAndARetrySucceeds) {
    // The patch mod itself is good; "user" supplies a failure that shows up after the patch has
    // been applied.
    add({{.id = "hack", .rom_patch = true}, {.id = "user", .dependencies = {{"absent", {1, 0, 0, {}}, false}}}});
    std::uint32_t used = 0;
    const Loaded failed = load_quietly("", used);
    EXPECT_EQ(failed.errors, (std::vector<ModLoadErrorDetails>{{"user", ModLoadError::MissingDependency, "absent"}}));
    // Proves the order of events. If the dependency were checked before the patch, the checks
    // below would pass without anything having been undone.
    EXPECT_NE(failed.err.find("[romhack] hack: 1 changed function(s)"), std::string::npos) << "the patch was applied first";
    EXPECT_TRUE(rom_is(game_image()));
    EXPECT_FALSE(redirected(&game_seven));
    EXPECT_EQ(call(&game_seven, rdram(), 0), 7u);
    EXPECT_EQ(subfolder(), "");

    // The retry uses the same context without unload_mods, so it would fail if the first attempt
    // had left the context marked as loaded.
    context.enable_mod("user", false, false);
    EXPECT_TRUE(load_quietly("", used).errors.empty());
    EXPECT_TRUE(rom_is(game_image(70)));
    EXPECT_EQ(call(&game_seven, rdram(), 0), 70u);
    EXPECT_EQ(subfolder(), "hack");
}

// What game start shows: one line per failure, named by the mod's display name.
TEST_F(LoadModsTable, GameStartLinesNameTheModAndTheDetail) {
    // load_mods_at_game_start takes no context and works on the program-wide one, so this test
    // registers the game and opens its mod there instead of in the fixture's context.
    ModContext& global = mod_context();
    global.register_game("toygame");
    // Static, so the package is built once and its bytes stay alive for the rest of the process,
    // beyond this test and its context calls.
    static const Bytes package = [] {
        zarnet_test::ZipWriter zip;
        zip.add("mod.json", nlohmann::json{{"game_id", "toygame"},
                                           {"id", "needy"},
                                           {"display_name", "The needy mod"},
                                           {"version", "1.0.0"},
                                           {"authors", {"tests"}},
                                           {"minimum_zarnet_version", "0.0.0"},
                                           {"dependencies", {"absent:1.0.0"}}}
                                .dump());
        return zip.bytes();
    }();
    std::string param;
    ASSERT_EQ(global.open_mod_from_memory(package, param, {}, true), ModOpenError::Good) << param;
    global.rebuild_mod_order_lookup();
    global.enable_mod("needy", true, false);

    std::uint32_t used = 5;
    testing::internal::CaptureStdout();
    const std::vector<std::string> lines =
        load_mods_at_game_start(toy_game(), "", rdram(), zarnet::MOD_CODE_BASE, used);
    // This failure concerns the game and no mod, so its line starts with the game's id. Having no
    // detail, it also ends without the parentheses.
    const std::vector<std::string> unknown =
        load_mods_at_game_start(toy_game("nogame"), "", rdram(), zarnet::MOD_CODE_BASE, used);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines, std::vector<std::string>{"The needy mod: " + error_to_string(ModLoadError::MissingDependency) +
                                              " (absent)"});
    EXPECT_EQ(unknown, std::vector<std::string>{"nogame: " + error_to_string(ModLoadError::InvalidGame)});
    // A game that takes no mods loads none.
    EXPECT_TRUE(load_mods_at_game_start(toy_game(""), "", rdram(), zarnet::MOD_CODE_BASE, used).empty());
    // Checked after the last of three calls, and it started at 5, so a start that loads nothing
    // still has to report zero.
    EXPECT_EQ(used, 0u);
    // The program-wide context outlives the test, so the mod is disabled and closed or it would
    // turn up in later ones.
    global.enable_mod("needy", false, false);
    global.close_mods();
}

// Game start refuses a loaded ROM patch (it moved what the game's code
// cannot follow): the mods are unloaded, the stored image is back, and the
// line names the patch's mod.
TEST_F(LoadModsTable, ARefusedRomPatchIsUnloadedAndNamedByItsMod) {
    ModContext& global = mod_context();
    global.register_game("toygame");
    static const Bytes package = [] {
        zarnet_test::ZipWriter zip;
        zip.add("mod.json", nlohmann::json{{"game_id", "toygame"},
                                           {"id", "hack"},
                                           {"display_name", "The hack"},
                                           {"version", "1.0.0"},
                                           {"authors", {"tests"}},
                                           {"minimum_zarnet_version", "0.0.0"}}
                                .dump());
        // The same one-byte change as in the table tests, this time read from a real package.
        const Bytes patch = make_bps(game_image(), game_image(70));
        zip.add("patch.bps", std::string(patch.begin(), patch.end()));
        return zip.bytes();
    }();
    std::string param;
    ASSERT_EQ(global.open_mod_from_memory(package, param, {}, true), ModOpenError::Good) << param;
    global.rebuild_mod_order_lookup();
    global.enable_mod("hack", true, false);

    std::uint32_t used = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_mods_at_game_start(toy_game(), "", rdram(), zarnet::MOD_CODE_BASE, used).empty());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // Makes sure the patch really is in force before it is refused; otherwise the checks after the
    // refusal would pass on an image that never changed.
    ASSERT_TRUE(rom_is(game_image(70)));
    ASSERT_EQ(subfolder(), "hack");

    // One call both unloads the mods and returns the line to show, with its argument as the detail
    // in parentheses.
    EXPECT_EQ(refuse_loaded_rom_patch("it moves the overlay"),
              "The hack: " + error_to_string(ModLoadError::InvalidRomPatch) + " (it moves the overlay)");
    EXPECT_TRUE(rom_is(game_image()));
    EXPECT_EQ(subfolder(), "");
    EXPECT_FALSE(redirected(&game_seven));
    EXPECT_EQ(call(&game_seven, rdram(), 0), 7u);
    global.enable_mod("hack", false, false);
    global.close_mods();
}

// ---- real packages, end to end -----------------------------------------------------------

// Mod "alpha": replaces game_double, hooks game_triple at entry and return,
// exports alpha_add10, calls a base export and raises its event "ping"; its
// package also patches game_seven to return 70.
Bytes alpha_code(N64Zarnet::Context& c) {
    // The address the code is laid out for, not where it will run: the section is relocatable, and
    // the tests read its real address after loading.
    constexpr std::uint32_t base = 0x80800000;
    Asm a(base);
    // For 5 this gives 1005, where game_double gives 10, so the result tells which of the two ran.
    a.addiu(v0, a0, 1000), a.jr(ra), a.nop(), a.nop();       // 0x00 replacement of game_double
    a.lui(at, 0x8050), a.sw(a0, 0, at), a.jr(ra), a.nop();   // 0x10 entry hook: a0 → mark 0
    a.lui(at, 0x8050), a.sw(v0, 4, at), a.jr(ra), a.nop();   // 0x20 return hook: v0 → mark 1
    a.addiu(v0, a0, 10), a.jr(ra), a.nop(), a.nop();         // 0x30 alpha_add10
    // The jal targets are zero and filled in by the two relocations below. Counting four bytes per
    // instruction from 0x40, the jumps sit at 0x48 and 0x50; adding an instruction before them
    // means moving the relocations too.
    a.addiu(sp, sp, -24), a.sw(ra, 16, sp), a.jal(0), a.nop(), a.jal(0), a.nop(); // 0x40 import, then event
    // v0 is not saved around the event call, so the function returns whatever v0 holds after it.
    // The test expects the base export's 0x5151 there.
    a.lw(ra, 16, sp), a.jr(ra), a.addiu(sp, sp, 24), a.nop();
    Bytes binary(a.size() * 4);
    put_words(binary, 0, a);
    N64Zarnet::Section section;
    section.rom_addr = 0;
    section.vram = base;
    section.size = std::uint32_t(binary.size());
    section.relocatable = true;
    // Both entries use index 0: the first is the import "toy_base_export", the second the event
    // "ping". The kind of section tells them apart.
    section.relocs = {{base + 0x48, 0, 0, N64Zarnet::IMPORT_SECTION, N64Zarnet::R_MIPS_26, true},
                      {base + 0x50, 0, 0, N64Zarnet::EVENT_SECTION, N64Zarnet::R_MIPS_26, true}};
    c.sections.push_back(std::move(section));
    // Sizes in code order; they must add up to the binary's 0x68 bytes, since each offset is the
    // sum of the sizes before it.
    const std::uint32_t sizes[] = {0x10, 0x10, 0x10, 0x10, 0x28};
    std::uint32_t offset = 0;
    for (std::uint32_t size : sizes) {
        N64Zarnet::Function f;
        f.vram = base + offset;
        f.rom = offset;
        f.words.resize(size / 4);
        // A plain byte copy keeps the words in the big-endian order of the binary, whatever the
        // host's own order is.
        std::memcpy(f.words.data(), binary.data() + offset, size);
        c.functions.push_back(std::move(f));
        offset += size;
    }
    c.functions[3].name = "alpha_add10";
    c.exported_functions = {3};
    c.ref_sections = {{kRom, false}};
    // The "*" dependency stands for the program's base exports, and its index 0 is what the import
    // on the next line refers to.
    c.add_dependency("*");
    c.add_import_symbol("toy_base_export", 0);
    c.add_event_symbol("ping");
    // Names its target by section ROM address and guest address: function 0 here takes the place
    // of the one at kVram + 0x10, game_double.
    c.replacements = {{0, kRom, kVram + 0x10, 0}};
    // Both hooks sit on game_triple; the last number tells them apart, 0 for entry and 1 for
    // return.
    c.hooks = {{1, kRom, kVram + 0x20, 0}, {2, kRom, kVram + 0x20, 1}};
    return binary;
}

// Mod "beta": beta_use returns alpha_add10(a0) + 1; beta_on_ping, a callback
// of alpha's event, writes 0x77 to mark 2.
Bytes beta_code(N64Zarnet::Context& c) {
    // The same layout address as alpha's. Both can be loaded together because each section is
    // relocatable and gets its own place.
    constexpr std::uint32_t base = 0x80800000;
    Asm a(base);
    // The stack frame keeps ra across the call; without it the jal would overwrite the return
    // address. The jump at offset 0x08 is the one the relocation below fills in.
    a.addiu(sp, sp, -24), a.sw(ra, 16, sp), a.jal(0), a.nop();
    // The stack pointer is restored in jr's delay slot, so the frame is gone by the time the
    // caller continues.
    a.lw(ra, 16, sp), a.addiu(v0, v0, 1), a.jr(ra), a.addiu(sp, sp, 24);
    // The callback touches at and t0 but not v0, so it does not itself disturb the value alpha's
    // function returns after raising the event.
    a.lui(at, 0x8050), a.addiu(t0, zero, 0x77), a.sw(t0, 8, at), a.jr(ra), a.nop(), a.nop();
    Bytes binary(a.size() * 4);
    put_words(binary, 0, a);
    N64Zarnet::Section section;
    section.vram = base;
    section.size = std::uint32_t(binary.size());
    section.relocatable = true;
    section.relocs = {{base + 0x08, 0, 0, N64Zarnet::IMPORT_SECTION, N64Zarnet::R_MIPS_26, true}};
    c.sections.push_back(std::move(section));
    for (std::uint32_t offset : {0u, 0x20u}) {
        N64Zarnet::Function f;
        f.vram = base + offset;
        f.rom = offset;
        // beta_use has eight instructions, 0x20 bytes, and the callback has six, 0x18 bytes;
        // together they make up the whole binary.
        f.words.resize((offset == 0 ? 0x20 : 0x18) / 4);
        std::memcpy(f.words.data(), binary.data() + offset, f.words.size() * 4);
        c.functions.push_back(std::move(f));
    }
    c.add_dependency("alpha");
    c.add_import_symbol("alpha_add10", 0);
    std::size_t event = 0;
    // Fills in the event's index, which the callback registration on the next line needs, so the
    // two calls cannot be swapped. The 0 is alpha's dependency index.
    c.add_dependency_event("ping", 0, event);
    c.add_callback(event, 1);
    return binary;
}

// The ahead-of-time library's mod: two sections with one function each;
// function 0 ("named_func": a0 + section 1's address) replaces game_add_one.
Bytes offline_code(N64Zarnet::Context& c) {
    // The code bytes are all zero: what runs for this mod comes from the library copied beside its
    // package, and the symbols only describe its shape.
    Bytes binary(0x20, 0);
    for (std::uint32_t i = 0; i < 2; ++i) {
        N64Zarnet::Section section;
        section.rom_addr = i * 0x10;
        // The sections lie 0x100 apart in the layout but 0x10 apart in the binary, so code that
        // confused the two spacings would compute a wrong address for section 1.
        section.vram = 0x80800000 + i * 0x100;
        section.size = 0x10;
        section.relocatable = true;
        c.sections.push_back(std::move(section));
        N64Zarnet::Function f;
        f.vram = 0x80800000 + i * 0x100;
        f.rom = i * 0x10;
        f.words.assign(4, 0);
        // Needed because this mod has two sections; without it both functions would count as part
        // of the same one.
        f.section_index = std::uint16_t(i);
        c.functions.push_back(std::move(f));
    }
    c.functions[0].name = "named_func";
    c.exported_functions = {0};
    c.ref_sections = {{kRom, false}};
    c.replacements = {{0, kRom, kVram, 0}};
    return binary;
}

std::string as_text(const Bytes& b) { return {b.begin(), b.end()}; }

// Writes a manifest with the fields a package needs and leaves the dependency key out when there
// are none.
std::string manifest(const std::string& id, const std::vector<std::string>& dependencies = {}) {
    nlohmann::json m = {{"game_id", "toygame"},   {"id", id},
                        {"display_name", "Mod " + id}, {"version", "1.0.0"},
                        {"authors", {"tests"}},    {"minimum_zarnet_version", "0.0.0"}};
    if (!dependencies.empty()) m["dependencies"] = dependencies;
    return m.dump();
}

void write_package(const fs::path& path, const std::string& id, N64Zarnet::Context& c, const Bytes& binary,
                   const std::vector<std::string>& dependencies, const Bytes& patch = {}) {
    zarnet_test::ZipWriter zip;
    zip.add("mod.json", manifest(id, dependencies));
    // This entry is compressed while the others use the writer's default, so loading the package
    // also goes through decompression.
    zip.add("mod_syms.bin", as_text(N64Zarnet::symbols_to_bin_v1(c)), zarnet_test::ZipMethod::Deflate);
    zip.add("mod_binary.bin", as_text(binary));
    // The patch is optional. Adding it to a package with code makes one mod both a code mod and a
    // ROM patch, as alpha is.
    if (!patch.empty()) zip.add("patch.bps", as_text(patch));
    zip.write(path);
}

// Adds a temporary folder of real packages to the base fixture: alpha with code and a patch, beta
// depending on alpha, and the mod with the ahead-of-time library.
class LoadModsEndToEnd : public LoadModsBase {
protected:
    void SetUp() override {
        // Google Test runs just this override, so the base setup has to be called by hand, and
        // first, because the toy game must exist before any load.
        LoadModsBase::SetUp();
        root = zarnet_test::make_temp_folder("zarnet-load-mods");
        N64Zarnet::Context a, b, o;
        const Bytes alpha = alpha_code(a), beta = beta_code(b), offline = offline_code(o);
        write_package(root / "alpha.nzm", "alpha", a, alpha, {}, make_bps(game_image(), game_image(70)));
        write_package(root / "beta.nzm", "beta", b, beta, {"alpha:1.0.0"});
        write_package(root / "toy.offline.nzm", "offline", o, offline, {});
        // The library shares the package's name apart from the extension and lies in the same
        // folder.
        fs::copy_file(ZARNET_TEST_MOD_LIB_V1, root / "toy.offline.so");
    }
    void TearDown() override {
        // Unloads the mods before their files are deleted, so no package or library is removed
        // while a loaded mod may still use it.
        LoadModsBase::TearDown();
        fs::remove_all(root);
    }
    void clear_marks() {
        for (std::uint32_t i = 0; i < 3; ++i) zarnet_mem::write_u32(rdram(), zarnet_sext32(kMarks + 4 * i), 0);
    }
    // Game code calling by address, as translated code does.
    std::uint64_t game_calls(std::uint32_t vram, std::uint64_t a0) { return call(get_function(std::int32_t(vram)), rdram(), a0); }

    fs::path root;
};

TEST_F(LoadModsEndToEnd, ModsRunFromTranslatedGameCode) {
    scan(root);
    // The third package is scanned but not enabled, so game_add_one must stay the game's own
    // during the first load.
    context.enable_mod("alpha", true, false);
    context.enable_mod("beta", true, false);

    std::uint32_t used = 0;
    const Loaded first = load_quietly("", used);
    ASSERT_TRUE(first.errors.empty()) << first.why();
    EXPECT_GT(used, 0u);
    // Gives the guest address where a mod's first section was placed, or 0 when no opened mod has
    // that id. It reads the context on each call, so it follows later loads.
    const auto load_address = [&](const std::string& id) {
        for (std::size_t i = 0; i < context.num_opened_mods(); ++i) {
            if (context.get_mod_id(i) == id) return context.get_opened_mod(i).section_load_addresses.at(0);
        }
        return 0u;
    };

    clear_marks();
    EXPECT_EQ(game_calls(kVram + 0x10, 5), 1005u) << "game_double is replaced";
    // 4 * 3 = 12: the hooks run around the original function and leave its result alone. The marks
    // then hold the argument, 4, and the result, 12.
    EXPECT_EQ(game_calls(kVram + 0x20, 4), 12u) << "game_triple runs with its hooks";
    EXPECT_EQ(guest_word(kMarks), 4u) << "entry hook";
    EXPECT_EQ(guest_word(kMarks + 4), 12u) << "return hook";
    EXPECT_EQ(game_calls(kVram + 0x30, 0), 70u) << "game_seven comes from the patch";
    EXPECT_EQ(game_calls(kVram, 1), 2u);
    // The function at offset 0x40 calls the import and then raises "ping", so this one call checks
    // both the base export and beta's callback.
    EXPECT_EQ(game_calls(load_address("alpha") + 0x40, 0), 0x5151u) << "the base export's result";
    EXPECT_EQ(guest_word(kMarks + 8), 0x77u) << "beta's callback of alpha's event";
    // beta_use is at offset 0 of its section: 5 + 10 from alpha's export, + 1 of its own = 16.
    EXPECT_EQ(game_calls(load_address("beta"), 5), 16u) << "beta calls alpha's export";
    EXPECT_EQ(subfolder(), "alpha");

    // Unloading gives everything back.
    context.unload_mods();
    // Cleared again so that a zero mark after the next calls proves the hooks are gone. The result
    // alone could not tell, since game_triple returns 12 with or without them.
    clear_marks();
    EXPECT_EQ(game_calls(kVram + 0x10, 5), 10u);
    EXPECT_EQ(game_calls(kVram + 0x20, 4), 12u);
    EXPECT_EQ(guest_word(kMarks), 0u);
    EXPECT_EQ(game_calls(kVram + 0x30, 0), 7u);
    EXPECT_TRUE(rom_is(game_image()));
    EXPECT_EQ(zarnet::overlays::find_function(std::int32_t(load_address("alpha"))), nullptr);

    // Again, with the ahead-of-time library replacing game_add_one.
    context.enable_mod("offline", true, false);
    const Loaded again = load_quietly("", used);
    ASSERT_TRUE(again.errors.empty()) << again.why();
    std::size_t offline_index = 0;
    for (std::size_t i = 0; i < context.num_opened_mods(); ++i) {
        if (context.get_mod_id(i) == "offline") offline_index = i;
    }
    // Read after the load, because placement decides it and the library's function adds it to its
    // argument.
    const std::uint32_t section_1 = context.get_opened_mod(offline_index).section_load_addresses.at(1);
    // Compared in 32 bits, since the register holds a sign-extended address. The game's own
    // function would return 2 for the same argument.
    EXPECT_EQ(std::uint32_t(game_calls(kVram, 1)), section_1 + 1) << "game_add_one runs the library's function";
    EXPECT_EQ(game_calls(kVram + 0x10, 5), 1005u);
    EXPECT_EQ(game_calls(kVram + 0x30, 0), 70u);
}

// A failure at binding, after code was placed and registered and a game
// function replaced: the replacement, the lookup and the tables are undone.
TEST_F(LoadModsEndToEnd, AFailureAtBindingUndoesPlacementAndReplacements) {
    N64Zarnet::Context broken;
    // Starts from alpha's working code and spoils one import name, so the mod gets as far as
    // binding before it fails.
    Bytes broken_binary = alpha_code(broken);
    broken.import_symbols[0].name = "no_such_export";
    // Without its replacement and hooks this copy no longer touches the functions alpha changes,
    // leaving the missing import as the failure to be reported.
    broken.replacements.clear();
    broken.hooks.clear();
    // Leaves alpha and zeta as the packages to scan, so the outcome depends on these two alone.
    fs::remove(root / "beta.nzm");
    fs::remove(root / "toy.offline.nzm");
    write_package(root / "zeta.nzm", "zeta", broken, broken_binary, {});
    scan(root);
    context.enable_mod("alpha", true, false);
    context.enable_mod("zeta", true, false);

    std::uint32_t used = 0;
    EXPECT_EQ(load_quietly("", used).errors, (std::vector<ModLoadErrorDetails>{
                          {"zeta", ModLoadError::FailedToLoadCode, "Imported function not found:*:no_such_export"}}));
    EXPECT_EQ(used, 0u);
    // alpha itself is sound and had replaced game_double, yet its work must go too: one mod's
    // failure undoes the whole load.
    EXPECT_FALSE(redirected(&game_double));
    EXPECT_FALSE(redirected(&game_seven));
    // Mod code is placed from this address on, so finding no function there shows that the lookup
    // entries were removed.
    EXPECT_EQ(zarnet::overlays::find_function(std::int32_t(zarnet::MOD_CODE_BASE)), nullptr);
    // Event lists and hook slots are counted for the whole process, so anything left over would
    // still be there for the next load.
    EXPECT_EQ(num_event_lists(), 0u);
    EXPECT_EQ(num_hook_slots(), 0u);
    EXPECT_TRUE(Access::patched_funcs(context).empty());
    EXPECT_TRUE(rom_is(game_image()));
    EXPECT_EQ(subfolder(), "");

    // Without the broken mod the next start succeeds.
    context.enable_mod("zeta", false, false);
    // Uses the same context straight after the failure, which shows that the cleanup left it fit
    // for another load; game_double is then replaced again, giving 5 + 1000.
    EXPECT_TRUE(load_quietly("", used).errors.empty());
    EXPECT_EQ(call(&game_double, rdram(), 5), 1005u);
}

} // namespace
