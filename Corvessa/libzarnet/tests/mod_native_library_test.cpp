// Native mod code: a mod translated ahead of time into a library, and the
// native libraries a mod lists. Libraries are built by the test's build; a
// library's initialiser leaves a marker, so a refused library is seen never
// to have been opened.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "mod_test_access.hpp"
#include "mod_test_support.hpp"
#include "zarnet/mod_code.hpp"
#include "temp_folder.hpp"

using namespace zarnet::mods;
namespace fs = std::filesystem;
using Access = ModContextTestAccess;

namespace {

// Both callbacks below append here, so the order of entries is the order in which library code
// called back. It is a global that outlives a fixture, which is why SetUp empties it.
std::vector<std::string> runtime_calls;
// Logs r4, which carries the first argument in the MIPS calling convention, to show that the
// library passed its caller's context on. Its address also serves as the "game function" that the
// reference-call checks look for.
void import_zero(uint8_t*, zarnet_context* ctx) { runtime_calls.push_back("import a0=" + std::to_string(ctx->r4)); }
void record_event(uint8_t*, zarnet_context*, uint32_t event) { runtime_calls.push_back("event " + std::to_string(event)); }

// Gives each test its own temporary root with a `mods` folder and an `elsewhere` folder outside
// it, so a path can be tried that leaves the mods folder. The environment is process-wide, so what
// SetUp changes there TearDown must put back.
class NativeModCode : public testing::Test {
protected:
    void SetUp() override {
        root = zarnet_test::make_temp_folder("zarnet-native");
        fs::create_directories(root / "mods");
        fs::create_directories(root / "elsewhere");
        marker = root / "marker";
        // An initialiser runs inside dlopen, where a test can hand it no argument, so the marker
        // path travels through the environment and must be set before the first library is opened.
        setenv("ZARNET_TEST_LIBRARY_MARKER", marker.c_str(), 1);
        // The loader copies libraries beside themselves: a temporary folder
        // it could not use (missing here, mounted without execution on many
        // machines) changes nothing.
        if (const char* tmp = getenv("TMPDIR")) saved_tmpdir = tmp;
        setenv("TMPDIR", (root / "no-such-folder").c_str(), 1);
        runtime_calls.clear();
    }
    void TearDown() override {
        unsetenv("ZARNET_TEST_LIBRARY_MARKER");
        // A TMPDIR that was absent before is unset rather than set to an empty string; the
        // optional keeps the two cases apart.
        if (saved_tmpdir) setenv("TMPDIR", saved_tmpdir->c_str(), 1);
        else unsetenv("TMPDIR");
        fs::remove_all(root);
    }
    // A copy of a built library (its own file, so each copy loads afresh).
    fs::path copy_library(const char* built, const fs::path& to) {
        // copy_file without an overwrite option fails when the target exists. Removing it first
        // lets a test put a second build at a path already used, as a new file instead of new
        // contents in the old one.
        fs::remove(to);
        fs::copy_file(built, to);
        return to;
    }
    // Nothing deletes the marker during a test, so one successful load makes this true until
    // TearDown. A check that it is absent therefore covers the whole test up to that point.
    bool marker_present() const { return fs::exists(marker); }
    // The names in the mods folder: no copy a library was opened from stays.
    std::vector<std::string> mods_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / "mods")) names.push_back(entry.path().filename());
        // directory_iterator promises no order; sorting lets tests compare the result with a
        // literal list, which must itself be in sorted order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Two functions: "named_func" and an unnamed one (looked up as mod_func_1),
    // two imports, two sections, one reference call into the game.
    static N64Zarnet::Context library_context() {
        // All three relocations sit in section 0: one into the event pseudo-section, one into the
        // import pseudo-section and one to offset 0x40 of section 26. Only the last needs a lookup
        // in the game's code, so it is the one whose absence can be reported.
        N64Zarnet::Context c;
        c.sections.resize(2);
        c.sections[0].relocs = {{0x80400000, 0, 0, N64Zarnet::EVENT_SECTION, N64Zarnet::R_MIPS_26, true},
                                {0x80400004, 0, 0, N64Zarnet::IMPORT_SECTION, N64Zarnet::R_MIPS_26, true},
                                {0x80400008, 0x40, 0, 26, N64Zarnet::R_MIPS_26, true}};
        c.functions.resize(2);
        // functions[1] keeps its empty name, which is what makes the handle look for `mod_func_1`
        // in the library.
        c.functions[0].name = "named_func";
        c.add_dependency("*");
        c.add_import_symbol("first", 0);
        c.add_import_symbol("second", 0);
        return c;
    }

    fs::path root;
    fs::path marker;
    std::optional<std::string> saved_tmpdir;
};

// Goes through the life of a handle in order: open a library, fill in its variables, run its
// functions, resolve its reference calls. It ends with three libraries that open with another
// version, lack a function or do not exist.
TEST_F(NativeModCode, OfflineLibrariesAreBoundThroughTheirVariables) {
    const N64Zarnet::Context context = library_context();
    ModCodeHandleInputs inputs;
    // A base other than zero shows that the index reaches the library: the trigger callback is
    // later expected to log "event 9".
    inputs.base_event_index = 9;
    inputs.trigger_event = &record_event;

    DynamicLibraryCodeHandle good(copy_library(ZARNET_TEST_MOD_LIB_V1, root / "mods" / "good.so"), context, inputs);
    ASSERT_TRUE(good.good());
    EXPECT_TRUE(marker_present());
    EXPECT_EQ(good.get_api_version(), 1u);
    EXPECT_EQ(good.get_base_event_index(), 9u);
    good.set_imported_function(0, &import_zero);
    // The address does not fit a positive int32_t, so the cast makes it negative. That sign is
    // what fills the upper half of the 64-bit register value checked below.
    good.set_local_section_address(1, std::int32_t(0x81000400));

    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = 5;
    std::get<TranslatedFunc*>(good.get_function_handle(0))(nullptr, &ctx);
    // The function returns the address of section 1 plus r4: 0x81000400 + 5 = 0x81000405,
    // sign-extended to 64 bits as a MIPS register holds a 32-bit value.
    EXPECT_EQ(ctx.r2, 0xFFFFFFFF81000405ull);
    std::get<TranslatedFunc*>(good.get_function_handle(1))(nullptr, &ctx);
    // The test does not set r4 again after the 5 above, so the import is expected to see the same
    // argument. Comparing the whole log also rules out extra calls or another order.
    EXPECT_EQ(runtime_calls, (std::vector<std::string>{"import a0=5", "event 9"}));

    // Reference calls: the event and import pseudo-sections take no entry;
    // the others are looked up in the game's code by section and offset.
    std::string param;
    // The test has registered no section table yet, so the call into section 26 finds nothing. The
    // message gives the section in hexadecimal: 26 is 1a.
    EXPECT_EQ(good.populate_reference_symbols(context, param), CodeModLoadError::InvalidReferenceSymbol);
    EXPECT_EQ(param, "section: 1a func offset: 0x40");
    const FuncEntry funcs[] = {{&import_zero, 0x40, 0x10}};
    // The table needs 27 entries for index 26 to exist. The first 26 get an index and no
    // functions; the last holds one function at offset 0x40, the offset the third relocation asks
    // for.
    SectionTableEntry sections[27] = {};
    for (std::size_t i = 0; i < 27; ++i) sections[i].index = i;
    sections[26] = {0x2000, 0x80002000, 0x100, funcs, 1, nullptr, 0, 26, "far"};
    zarnet::overlays::register_overlays(sections, 27);
    EXPECT_EQ(good.populate_reference_symbols(context, param), CodeModLoadError::Good);
    // The overlay table is global state and these arrays are local to the test, so the
    // registration is taken back before they go out of scope.
    zarnet::overlays::register_overlays(nullptr, 0);
    // The library as the loader holds it (opened from a private copy).
    Dl_info info{};
    // The private copy's name is not known in advance. dladdr recovers it from the address of a
    // function inside the library.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(std::get<TranslatedFunc*>(good.get_function_handle(0))), &info), 0);
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so this reaches the same
    // instance the code handle uses, not a second one. It still adds a reference, which the
    // dlclose below gives back.
    void* again = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(again, nullptr);
    // dlsym returns the address of the library's exported array, so element 0 is the slot that
    // populate_reference_symbols filled for the single call into the game.
    EXPECT_EQ(static_cast<TranslatedFunc**>(dlsym(again, "reference_symbol_funcs"))[0], &import_zero);
    dlclose(again);

    // Opening succeeds whatever version the library reports; refusing a version is the separate
    // step of validate_api_version, which puts the version number in the parameter.
    DynamicLibraryCodeHandle v2(copy_library(ZARNET_TEST_MOD_LIB_V2, root / "mods" / "v2.so"), context, inputs);
    EXPECT_TRUE(v2.good());
    EXPECT_EQ(validate_api_version(v2.get_api_version(), param), CodeModLoadError::UnsupportedApiVersion);
    EXPECT_EQ(param, "2");

    DynamicLibraryCodeHandle missing(copy_library(ZARNET_TEST_MOD_LIB_MISSING, root / "mods" / "missing.so"), context,
                                     inputs);
    EXPECT_FALSE(missing.good()) << "mod_func_1 is absent";

    // No file was put at this path. The constructor reports that through good() and does not
    // throw.
    DynamicLibraryCodeHandle absent(root / "mods" / "absent.so", context, inputs);
    EXPECT_FALSE(absent.good());
}

// The first library stays open, so the loader cannot have unloaded it: the
// second load must still see the file now at the path.
TEST_F(NativeModCode, ALibraryReplacedAtTheSamePathIsLoadedAfresh) {
    const N64Zarnet::Context context = library_context();
    const fs::path path = root / "mods" / "x.offline.so";
    ModCodeHandleInputs inputs;
    DynamicLibraryCodeHandle first(copy_library(ZARNET_TEST_MOD_LIB_V1, path), context, inputs);
    ASSERT_TRUE(first.good());
    DynamicLibraryCodeHandle second(copy_library(ZARNET_TEST_MOD_LIB_V2, path), context, inputs);
    ASSERT_TRUE(second.good());
    // Asked after the second load: the first handle must go on answering from its own library
    // although the file at its path has been replaced.
    EXPECT_EQ(first.get_api_version(), 1u);
    EXPECT_EQ(second.get_api_version(), 2u);
    EXPECT_NE(std::get<TranslatedFunc*>(first.get_function_handle(0)),
              std::get<TranslatedFunc*>(second.get_function_handle(0)));

    // Each copy is its own library, with its own variables.
    first.set_local_section_address(1, 0x100);
    // With r4 left as zarnet_init_context set it, function 0 returns just the section address. If
    // the two libraries shared variables, the first call would give 0x200 instead of 0x100.
    second.set_local_section_address(1, 0x200);
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    std::get<TranslatedFunc*>(first.get_function_handle(0))(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x100u);
    std::get<TranslatedFunc*>(second.get_function_handle(0))(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x200u);

    // A mod's own libraries are opened the same way.
    ModContext mods;
    zarnet_test::open_minimal_mods(mods, {{.id = "m", .root = root / "mods" / "m.nzm"}});
    copy_library(ZARNET_TEST_MOD_LIB_V1, root / "mods" / "own.so");
    std::string param;
    ASSERT_EQ(Access::mod(mods, 0).load_native_library({"own", {"native_export_a"}}, param), CodeModLoadError::Good);
    // Same path, other build. The error naming version 2 shows that this second load read the new
    // file and not the library still open from the line above.
    copy_library(ZARNET_TEST_MOD_LIB_V2, root / "mods" / "own.so");
    EXPECT_EQ(Access::mod(mods, 0).load_native_library({"own", {"native_export_b"}}, param),
              CodeModLoadError::UnsupportedApiVersion);
    EXPECT_EQ(param, "own.so:2");

    EXPECT_EQ(mods_folder(), (std::vector<std::string>{"own.so", "x.offline.so"}))
        << "the private copies are removed once opened";
}

// A mod's library that needs a sibling library finds it beside itself through
// `$ORIGIN`, as it would if opened where it lies: its copy is made there.
TEST_F(NativeModCode, ALibraryFindsItsSiblingThroughOriginAndLeavesNoCopy) {
    copy_library(ZARNET_TEST_MOD_LIB_ORIGIN, root / "mods" / "needs.so");
    // The sibling must lie under the name that the first library was linked against, or the
    // dynamic loader would not find it.
    copy_library(ZARNET_TEST_SIBLING_LIB, root / "mods" / ZARNET_TEST_SIBLING_NAME);
    ModContext context;
    zarnet_test::open_minimal_mods(context, {{.id = "m", .root = root / "mods" / "m.nzm"}});
    ModHandle& mod = Access::mod(context, 0);
    std::string param;
    // Loader messages are caught so that a failed load can print them together with the error
    // parameter.
    testing::internal::CaptureStderr();
    const CodeModLoadError loaded = mod.load_native_library({"needs", {"native_export_sibling"}}, param);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, CodeModLoadError::Good) << param << "\n" << err;
    TranslatedFunc* sibling_export = mod.native_library_exports.at("native_export_sibling");
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    sibling_export(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x51Bu);

    // Opened from a fresh name in the library's own folder, gone since.
    Dl_info info{};
    // The address resolves to the library that defines the export, which is the copy of needs.so;
    // the sibling is reached only through it.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(sibling_export), &info), 0);
    const fs::path opened = info.dli_fname;
    EXPECT_EQ(opened.parent_path(), root / "mods");
    EXPECT_TRUE(opened.filename().string().starts_with("needs.so.zarnet-temp-")) << opened;
    // The list is compared sorted, so the sibling's name has to come before "needs.so".
    EXPECT_EQ(mods_folder(), (std::vector<std::string>{std::string(ZARNET_TEST_SIBLING_NAME), "needs.so"}));
}

// Runs load_mod_code over four builds of one library, each put at the same path and loaded into a
// new ModContext, so no case inherits the mod or the library of the one before.
TEST_F(NativeModCode, OfflineModsLoadTheLibraryBesideTheirPackage) {
    struct Case {
        const char* library;
        CodeModLoadError error;
        std::string param;
    };
    const Case cases[] = {
        {ZARNET_TEST_MOD_LIB_V1, CodeModLoadError::Good, ""},
        {ZARNET_TEST_MOD_LIB_V2, CodeModLoadError::UnsupportedApiVersion, "x.offline.so:2"},
        {ZARNET_TEST_MOD_LIB_NOVERSION, CodeModLoadError::NoSpecifiedApiVersion, "x.offline.so"},
        {ZARNET_TEST_MOD_LIB_MISSING, CodeModLoadError::FailedToLoadOfflineLibrary, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        ModContext context;
        const fs::path package = root / "mods" / "x.offline.nzm";
        zarnet_test::open_minimal_mods(context, {{.id = "x", .root = package}});
        ModHandle& mod = Access::mod(context, 0);
        *mod.recompiler_context = library_context();
        mod.recompiler_context->sections[0].vram = 0x80400000;
        mod.recompiler_context->functions[1].vram = 0x80400010;
        mod.recompiler_context->functions[0].vram = 0x80400000;
        // One load address per section of the context. Function 1 has vram 0x80400010 in a section
        // starting at 0x80400000, so its offset 0x10 puts it at 0x81000010, the address looked up
        // below.
        mod.section_load_addresses = {0x81000000, 0x81000400};
        const fs::path library = copy_library(c.library, root / "mods" / "x.offline.so");

        std::string param;
        EXPECT_EQ(context.load_mod_code(nullptr, mod, 0, param), c.error);
        if (c.error == CodeModLoadError::FailedToLoadOfflineLibrary) {
            // The parameter here is the library's full path, known only at run time, so the table
            // leaves it empty and it is checked apart from the other cases.
            EXPECT_EQ(param, library.string());
            EXPECT_EQ(mod.code_handle, nullptr);
        } else {
            EXPECT_EQ(param, c.param);
        }
        if (c.error == CodeModLoadError::Good) {
            EXPECT_EQ(zarnet::overlays::find_function(std::int32_t(0x81000010)),
                      std::get<TranslatedFunc*>(mod.code_handle->get_function_handle(1)));
            // Loading registered the functions in the global lookup by address. They are removed
            // before the mod goes away, as the entries would otherwise outlast its library.
            zarnet_test::forget_loaded_functions(mod);
        }
    }
}

TEST_F(NativeModCode, OfflineModsCannotTakeOverHookedFunctions) {
    ModContext context;
    zarnet_test::open_minimal_mods(context, {{.id = "x", .root = root / "mods" / "x.offline.nzm"}});
    ModHandle& mod = Access::mod(context, 0);
    *mod.recompiler_context = library_context();
    mod.recompiler_context->replacements = {{0, 0x1050, 0x80001050, 0}};
    // The key has the same section and address as the mod's replacement, 0x1050 and 0x80001050,
    // and maps to slot 0. That match is what gets the mod refused.
    Access::hook_slots(context)[{0x1050, 0x80001050, true}] = 0;
    copy_library(ZARNET_TEST_MOD_LIB_V1, root / "mods" / "x.offline.so");
    std::string param;
    EXPECT_EQ(context.load_mod_code(nullptr, mod, 0, param), CodeModLoadError::OfflineModHooked);
    EXPECT_FALSE(marker_present()) << "refused before the library is opened";
    // Slot 0 ends up marked as processed even though the load fails.
    EXPECT_EQ(Access::processed_hook_slots(context), std::vector<bool>{true});
}

TEST_F(NativeModCode, OwnLibrariesMustBePlainFilesInTheModsFolder) {
    // A build that loads elsewhere in these tests, so a refusal below comes from where the file
    // lies and not from what it holds.
    const fs::path outside = copy_library(ZARNET_TEST_MOD_LIB_V1, root / "elsewhere" / "evil.so");
    fs::create_directory_symlink(root / "elsewhere", root / "mods" / "sub");
    fs::create_symlink(outside, root / "mods" / "link.so");
    // Five ways to miss: climbing out with "..", an absolute path, a symlinked folder, a symlinked
    // file, and a name with no file behind it.
    const char* names[] = {"../elsewhere/evil", "/abs/x", "sub/evil", "link", "absent"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ModContext context;
        zarnet_test::open_minimal_mods(context, {{.id = "m", .root = root / "mods" / "m.nzm"}});
        std::string param;
        // These loads are expected to fail, so their messages are caught and dropped to keep them
        // out of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Access::mod(context, 0).load_native_library({name, {"native_export_a"}}, param),
                  CodeModLoadError::FailedToLoadNativeLibrary);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(param, std::string(name) + ".so");
        EXPECT_FALSE(marker_present());
    }

    // A mod built into the program has no folder, so it lists no library.
    ModContext context;
    zarnet_test::open_minimal_mods(context, {{.id = "embedded"}});
    std::string param;
    testing::internal::CaptureStderr();
    // The export list is empty, so no missing export can be the cause of the failure.
    EXPECT_EQ(Access::mod(context, 0).load_native_library({"zarnet_test_embedded", {}}, param),
              CodeModLoadError::FailedToLoadNativeLibrary);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(marker_present());
}

TEST_F(NativeModCode, ExportsOfEveryLibraryStayImportable) {
    copy_library(ZARNET_TEST_MOD_LIB_V1, root / "mods" / "one.so");
    copy_library(ZARNET_TEST_MOD_LIB_V1, root / "mods" / "two.so");
    copy_library(ZARNET_TEST_MOD_LIB_V2, root / "mods" / "newer.so");
    ModContext context;
    zarnet_test::open_minimal_mods(context, {{.id = "m", .root = root / "mods" / "m.nzm"}});
    ModHandle& mod = Access::mod(context, 0);
    std::string param;
    ASSERT_EQ(mod.load_native_library({"one", {"native_export_a", "native_export_b"}}, param), CodeModLoadError::Good);
    ASSERT_EQ(mod.load_native_library({"two", {"native_export_b"}}, param), CodeModLoadError::Good);
    EXPECT_TRUE(marker_present());
    // Three listings give two names, because "native_export_b" appears in both libraries and takes
    // a single entry in the map.
    ASSERT_EQ(mod.native_library_exports.size(), 2u);
    // Of two libraries exporting one name the later wins.
    EXPECT_EQ(reinterpret_cast<void*>(mod.native_library_exports.at("native_export_b")),
              mod.native_library_handles[1]->lookup("native_export_b"));
    // Handles are kept in load order: index 0 is "one", index 1 is "two". The second library does
    // not export this name for the mod, so the first one's entry stays.
    EXPECT_EQ(reinterpret_cast<void*>(mod.native_library_exports.at("native_export_a")),
              mod.native_library_handles[0]->lookup("native_export_a"));

    struct Case {
        NativeLibraryManifest library;
        CodeModLoadError error;
        std::string param;
    };
    // These run on the mod that already has two libraries loaded. Repeating a name inside one
    // library's list is an error, unlike the same name listed by two libraries above.
    const Case cases[] = {
        {{"newer", {}}, CodeModLoadError::UnsupportedApiVersion, "newer.so:2"},
        {{"one", {"nowhere"}}, CodeModLoadError::FailedToFindNativeExport, "one:nowhere"},
        {{"one", {"native_export_a", "native_export_a"}}, CodeModLoadError::DuplicateExport, "native_export_a"},
    };
    for (const Case& c : cases) {
        param.clear();
        EXPECT_EQ(mod.load_native_library(c.library, param), c.error) << c.param;
        EXPECT_EQ(param, c.param);
    }
}

} // namespace
