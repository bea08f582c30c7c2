// The mod context: content and container types, mod handles, discovery and
// the registries, the enabled set and load order, and the persisted mod list
// and configurations with the saver thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "velmoor/game_status.hpp"
#include "zarnet/config.hpp"
#include "zarnet/files.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mods.hpp"
#include "zarnet/paths.hpp"
#include "child_process.hpp"
#include "mod_test_access.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace zarnet::mods;
using zarnet::Version;
using zarnet::config::ConfigValueVariant;
using zarnet_test::ZipWriter;

namespace {

struct ModSpec {
    std::string id;
    std::vector<std::string> dependencies = {};
    std::vector<std::string> optional_dependencies = {};
    std::string version = "1.0.0";
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    std::string game = "game";
    std::string minimum = "0.1.0";
    std::vector<std::string> extra_files = {};
};

json manifest_of(const ModSpec& spec) {
    json m = {{"game_id", spec.game},
              {"id", spec.id},
              {"display_name", "Mod " + spec.id},
              {"version", spec.version},
              {"authors", {"someone"}},
              {"minimum_zarnet_version", spec.minimum},
              {"enabled_by_default", spec.enabled_by_default},
              {"custom_gamemode", spec.custom_gamemode},
              {"dependencies", spec.dependencies},
              {"optional_dependencies", spec.optional_dependencies},
              {"config_schema",
               {{"options",
                 {{{"id", "volume"}, {"name", "Volume"}, {"type", "Number"}, {"min", -10}, {"max", 10},
                   {"step", 0.1}, {"precision", 0}, {"default", 5}},
                  {{"id", "fine"}, {"name", "Fine"}, {"type", "Number"}, {"min", -10}, {"max", 10},
                   {"step", 0.1}, {"precision", 1}, {"default", 1}},
                  {{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "On"}}, {"default", "Off"}}}}}}};
    return m;
}

ZipWriter package_of(const ModSpec& spec) {
    ZipWriter writer;
    writer.add("mod.json", manifest_of(spec).dump());
    for (const std::string& name : spec.extra_files) writer.add(name, "x");
    return writer;
}

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A writer that records every write, can refuse chosen ones, and lets a test
// wait for a write instead of for time to pass.
struct RecordingWriter {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<fs::path, std::string>> writes; // successful ones
    std::vector<fs::path> refused;
    int refusals_left = 0;

    ModSaverOptions options(std::chrono::milliseconds quiet) {
        ModSaverOptions o;
        o.quiet_period = quiet;
        o.write_file = [this](const fs::path& path, std::string_view bytes, std::error_code& error) {
            std::lock_guard lock(mutex);
            bool ok = refusals_left == 0;
            if (ok) {
                ok = zarnet::write_file_with_backup(path, bytes, error);
                writes.emplace_back(path, std::string(bytes));
            } else {
                --refusals_left;
                refused.push_back(path);
                error = std::make_error_code(std::errc::no_space_on_device);
            }
            changed.notify_all();
            return ok;
        };
        return o;
    }
    // Waits until `count` writes succeeded (the saver always gets there).
    void wait_for_writes(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return writes.size() >= count; });
    }
    std::vector<std::string> written_names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto& [path, text] : writes) names.push_back(path.filename().string());
        return names;
    }
};

constexpr std::chrono::milliseconds kNeverQuiet{std::chrono::hours(1)};

class ModSystem : public ::testing::Test {
protected:
    void SetUp() override {
        root = zarnet_test::make_temp_folder("zarnet-modctx");
        mods = root / "mods";
        fs::create_directories(mods);
        fs::create_directories(root / "mod_config");
        zarnet::register_config_path(root);
    }
    void TearDown() override {
        context.reset();
        zarnet::detail::set_file_fault_call(nullptr);
        zarnet::register_config_path({});
        fs::remove_all(root);
    }

    ModContext& make_context(ModSaverOptions options = {}) {
        context = std::make_unique<ModContext>(std::move(options));
        context->register_game("game");
        context->register_game("other");
        context->set_mods_config_path(root / "mods.json");
        context->set_mod_config_directory(root / "mod_config");
        return *context;
    }

    fs::path add_package(const ModSpec& spec, const std::string& file_name = {}) {
        const fs::path path = mods / (file_name.empty() ? spec.id + ".nzm" : file_name);
        package_of(spec).write(path);
        return path;
    }

    // Opens the mods in the given order (the order of opened_mods).
    void open_in_order(const std::vector<ModSpec>& specs) {
        for (const ModSpec& spec : specs) {
            std::string error_param;
            ASSERT_EQ(context->open_mod_from_path(add_package(spec), error_param, {}, true), ModOpenError::Good)
                << spec.id << " " << error_param;
        }
        context->rebuild_mod_order_lookup();
    }

    std::vector<std::string> order_ids() const {
        std::vector<std::string> ids;
        for (const ModDetails& d : context->get_all_mod_details("")) ids.push_back(d.mod_id);
        return ids;
    }

    fs::path root;
    fs::path mods;
    std::unique_ptr<ModContext> context;
};

// --- Context, types and handles --------------------------------------------------

TEST_F(ModSystem, NewContextHasBuiltInTypesAndOnlyTheNzmContainer) {
    ModContext& c = make_context();
    ASSERT_EQ(c.num_content_types(), 2u);
    EXPECT_EQ(c.get_content_type({0}).content_filename, "mod_syms.bin");
    EXPECT_EQ(c.get_content_type({1}).content_filename, "patch.bps");
    EXPECT_FALSE(c.is_content_runtime_toggleable({0}));
    EXPECT_FALSE(c.is_content_runtime_toggleable({1}));
    const ModContainerType* nzm = c.find_container_type(".nzm");
    ASSERT_NE(nzm, nullptr);
    EXPECT_TRUE(nzm->supported_content_types.empty());
    EXPECT_TRUE(nzm->requires_manifest);

    struct Case {
        std::string extension;
        std::vector<ModContentTypeId> types;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"nzm", {}, false},       // already registered
        {".lmz", {}, false},      // written with its dot
        {"l.mz", {}, false},      // a dot anywhere
        {"lmz", {{2}}, false},    // id equal to the number of content types
        {"lmz", {{0}, {1}}, true},
        {"lmz", {}, false},       // the second time
        {"pak", {}, true},        // an empty list is accepted
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.register_container_type(k.extension, k.types, true), k.accepted) << k.extension;
    }
    EXPECT_EQ(c.find_container_type(".lmz")->supported_content_types.size(), 2u);
    EXPECT_EQ(c.find_container_type(".NZM"), nullptr);
}

TEST_F(ModSystem, RuntimeToggleFollowsEveryContentTypeOfTheMod) {
    ModContext& c = make_context();
    const ModContentTypeId pack = c.register_content_type({"pack.json", true, nullptr, nullptr, nullptr});
    ASSERT_EQ(pack.value, 2u);
    open_in_order({{.id = "plain"},
                   {.id = "packed", .extra_files = {"pack.json"}},
                   {.id = "coded", .extra_files = {"mod_syms.bin"}},
                   {.id = "both", .extra_files = {"pack.json", "patch.bps"}}});
    const std::map<std::string, bool> expected = {{"plain", true}, {"packed", true}, {"coded", false}, {"both", false}};
    for (const auto& [id, toggleable] : expected) {
        EXPECT_EQ(c.get_details_for_mod(id)->runtime_toggleable, toggleable) << id;
    }
}

TranslatedFunc code_shared, code_only, native_shared, native_only;
void code_shared(uint8_t*, zarnet_context*) {}
void code_only(uint8_t*, zarnet_context*) {}
void native_shared(uint8_t*, zarnet_context*) {}
void native_only(uint8_t*, zarnet_context*) {}

class FakeCodeHandle final : public ModCodeHandle {
public:
    bool good() override { return true; }
    std::uint32_t get_api_version() override { return 1; }
    void set_imported_function(std::size_t, GuestFunction) override {}
    CodeModLoadError populate_reference_symbols(const N64Zarnet::Context&, std::string&) override {
        return CodeModLoadError::Good;
    }
    std::uint32_t get_base_event_index() override { return 40; }
    void set_local_section_address(std::size_t, std::int32_t) override {}
    GuestFunction get_function_handle(std::size_t index) override { return index == 0 ? code_shared : code_only; }
};

TEST_F(ModSystem, ExportsOfTranslatedCodeWinOverNativeLibraryExports) {
    ModContext& c = make_context();
    ModHandle mod(c, ModManifest{}, zarnet::config::Config{}, {}, {}, {});
    N64Zarnet::Context& code = *mod.recompiler_context;
    code.functions.resize(3);
    code.functions[0].name = "shared";
    code.functions[1].name = "only_code";
    code.functions[2].name = "shared"; // a repeated name keeps its first index
    code.exported_functions = {0, 1, 2};
    code.add_event_symbol("started");
    code.add_event_symbol("ended");
    code.add_event_symbol("started");
    mod.populate_exports();
    mod.populate_events();
    mod.native_library_exports = {{"shared", native_shared}, {"only_native", native_only}};
    mod.code_handle = std::make_unique<FakeCodeHandle>();
    EXPECT_EQ(mod.num_exports(), 3u);
    EXPECT_EQ(mod.num_events(), 3u);

    const std::vector<std::pair<std::string, TranslatedFunc*>> cases = {
        {"shared", code_shared}, {"only_code", code_only}, {"only_native", native_only}};
    for (const auto& [name, expected] : cases) {
        GuestFunction out;
        ASSERT_TRUE(mod.get_export_function(name, out)) << name;
        EXPECT_EQ(std::get<TranslatedFunc*>(out), expected) << name;
    }
    GuestFunction untouched = native_shared;
    EXPECT_FALSE(mod.get_export_function("absent", untouched));
    EXPECT_EQ(std::get<TranslatedFunc*>(untouched), native_shared);

    std::size_t event = 0;
    ASSERT_TRUE(mod.get_global_event_index("started", event));
    EXPECT_EQ(event, 40u);
    ASSERT_TRUE(mod.get_global_event_index("ended", event));
    EXPECT_EQ(event, 41u);
    EXPECT_FALSE(mod.get_global_event_index("absent", event));
}

// --- Discovery and registries ----------------------------------------------------

TEST_F(ModSystem, ScanOpensPackagesAndFoldersAndSkipsTheRest) {
    ModContext& c = make_context();
    add_package({.id = "alpha"});
    add_package({.id = "capital"}, "capital.NZM");
    write_text(mods / "beta_folder" / "mod.json", manifest_of({.id = "beta"}).dump());
    write_text(mods / "notes.txt", "not a mod");
    add_package({.id = "dup"}, "dup_a.nzm");
    add_package({.id = "dup"}, "dup_b.nzm");
    // Built-in mods: one whose id the folder supplies, one of its own.
    const std::vector<std::uint8_t> builtin_alpha = package_of({.id = "alpha", .version = "9.0.0"}).bytes();
    const std::vector<std::uint8_t> builtin_delta = package_of({.id = "delta"}).bytes();
    c.register_embedded_mod("alpha", builtin_alpha);
    c.register_embedded_mod("delta", builtin_delta);

    for (int round = 0; round < 2; ++round) { // a rescan gives the same result
        ::testing::internal::CaptureStdout();
        std::vector<ModOpenErrorDetails> errors = c.scan_mod_folder(mods);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Opening mod alpha\n"), std::string::npos);
        EXPECT_NE(out.find("Opening mod beta_folder\n"), std::string::npos);
        EXPECT_NE(out.find("Skipping non-mod notes.txt\n"), std::string::npos);
        EXPECT_NE(out.find("Skipping non-mod capital.NZM\n"), std::string::npos);
        EXPECT_EQ(out.find("Opening mod capital"), std::string::npos);

        // Entries open sorted by name: the first "dup" wins every time.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_path, mods / "dup_b.nzm");
        EXPECT_EQ(errors[0].error, ModOpenError::DuplicateMod);
        EXPECT_EQ(errors[0].error_param, "dup");
        EXPECT_EQ(c.num_opened_mods(), 4u);
        EXPECT_EQ(c.get_details_for_mod("alpha")->version, (Version{1, 0, 0, {}})); // the folder's copy
        EXPECT_EQ(c.get_mod_filename("dup"), mods / "dup_a.nzm");
        EXPECT_EQ(c.get_mod_filename("delta"), fs::path{});
        EXPECT_EQ(c.get_mod_id_from_filename("beta_folder"), "beta");
        EXPECT_EQ(c.get_mod_id_from_filename("alpha.nzm"), "alpha");
        EXPECT_EQ(c.get_mod_id_from_filename(mods / "alpha.nzm"), ""); // only the last component
    }

    // A missing folder: no error, built-in mods still open.
    EXPECT_TRUE(c.scan_mod_folder(root / "missing").empty());
    EXPECT_EQ(c.num_opened_mods(), 2u);
    EXPECT_EQ(c.get_details_for_mod("alpha")->version, (Version{9, 0, 0, {}}));
    EXPECT_FALSE(c.get_details_for_mod("beta").has_value());
}

// What a scan left out is said in words that name the file, and for a
// duplicate both files with their versions and which one is loaded; the last
// scan that ran keeps the list, a scan refused while mods are loaded too.
TEST_F(ModSystem, ScanRefusalsNameTheirFilesAndTheModHoldingADuplicateId) {
    ModContext& c = make_context();
    add_package({.id = "smallmod"}, "small.nzm");
    add_package({.id = "smallmod", .version = "2.0.0"}, "smallmod-v2.nzm");
    write_text(mods / "smallmod_dir" / "mod.json", manifest_of({.id = "smallmod", .version = "3.0.0"}).dump());
    // The first "far" claims the id, then is refused for its game.
    add_package({.id = "far", .game = "elsewhere"}, "far.nzm");
    add_package({.id = "far", .version = "2.0.0-beta"}, "far_v2.nzm");
    write_text(mods / "broken.nzm", "not a zip");
    const std::vector<std::uint8_t> builtin_far = package_of({.id = "far", .version = "9.0.0"}).bytes();
    c.register_embedded_mod("far", builtin_far);

    ::testing::internal::CaptureStdout();
    const std::vector<ModOpenErrorDetails> errors = c.scan_mod_folder(mods);
    ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    for (const ModOpenErrorDetails& failure : errors) lines.push_back(describe_open_failure(failure));
    const std::vector<std::string> expected = {
        "\"broken.nzm\" was not loaded: Mod is an invalid zip file (not a zip archive: shorter than an "
        "end-of-directory record)",
        "\"far.nzm\" was not loaded: Mod is for a different game (elsewhere)",
        "\"far_v2.nzm\" (version 2.0.0-beta) was not loaded: Duplicate mod found (far). \"far.nzm\" (version "
        "1.0.0) has the same id and came first, but it was not loaded either.",
        "\"smallmod-v2.nzm\" (version 2.0.0) was not loaded: Duplicate mod found (smallmod). \"small.nzm\" (version "
        "1.0.0) has the same id and is loaded instead; remove the one you do not want.",
        "\"smallmod_dir\" (version 3.0.0) was not loaded: Duplicate mod found (smallmod). \"small.nzm\" (version "
        "1.0.0) has the same id and is loaded instead; remove the one you do not want.",
        "The built-in mod \"far\" (version 9.0.0) was not loaded: Duplicate mod found (far). \"far.nzm\" (version "
        "1.0.0) has the same id and came first, but it was not loaded either.",
    };
    EXPECT_EQ(lines, expected);
    // The one named as loaded is the one loaded.
    EXPECT_EQ(c.get_mod_filename("smallmod"), mods / "small.nzm");
    EXPECT_EQ(c.get_details_for_mod("smallmod")->version, (Version{1, 0, 0, {}}));
    EXPECT_FALSE(c.get_details_for_mod("far").has_value());
    ASSERT_EQ(c.get_scan_errors().size(), expected.size());
    EXPECT_EQ(c.get_scan_errors()[3].mod_path, mods / "smallmod-v2.nzm");

    // While mods are loaded the scan is refused: the earlier list stays.
    ModContextTestAccess::set_loaded_game(c, 0);
    EXPECT_TRUE(c.scan_mod_folder(mods).empty());
    EXPECT_EQ(c.get_scan_errors().size(), expected.size());
    ModContextTestAccess::set_loaded_game(c, NO_INDEX);

    // Once the duplicates are gone, a rescan names nothing more of them.
    fs::remove(mods / "smallmod-v2.nzm");
    fs::remove_all(mods / "smallmod_dir");
    ::testing::internal::CaptureStdout();
    c.scan_mod_folder(mods);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.get_scan_errors().size(), 4u); // the "far" ones stay
}

// The scan's duplicate rule asked about the folder as a change would leave
// it: every entry that claims an id (the ones refused as duplicates, and
// one refused after claiming it, included; one whose manifest does not
// parse claims nothing), in the order the scan opens them, the entries
// removed gone and the added ones in their places by name. Another folder
// than the one scanned last is not known.
TEST_F(ModSystem, TheDuplicateRuleTellsWhoWouldHoldAnIdAfterAChange) {
    ModContext& c = make_context();
    write_text(mods / "coolmod" / "mod.json", manifest_of({.id = "coolmod"}).dump());
    add_package({.id = "coolmod", .version = "2.0.0"}, "coolmod.nzm");
    add_package({.id = "coolmod", .version = "0.5.0"}, "coolmod_old.nzm");
    add_package({.id = "far", .game = "elsewhere"}, "far.nzm");
    write_text(mods / "broken.nzm", "not a zip");
    ::testing::internal::CaptureStdout();
    c.scan_mod_folder(mods);
    ::testing::internal::GetCapturedStdout();

    using Claims = std::vector<std::tuple<std::string, std::string, bool>>;
    const auto claims = [&](const fs::path& folder, const std::string& id, const std::set<fs::path>& removed,
                            const std::vector<ModIdHolder>& added) {
        Claims named;
        for (const ModIdHolder& h : c.claims_after_change(folder, id, removed, added)) {
            named.emplace_back(h.mod_path.filename().string(), h.version.to_string(), h.opened);
        }
        return named;
    };
    const ModIdHolder v3{mods / "coolmod_v3.nzm", {3, 0, 0, {}}, false};
    const ModIdHolder a{mods / "a.nzm", {3, 0, 0, {}}, false};
    EXPECT_EQ(claims(mods, "coolmod", {}, {}), (Claims{{"coolmod", "1.0.0", true},
                                                       {"coolmod.nzm", "2.0.0", false},
                                                       {"coolmod_old.nzm", "0.5.0", false}}));
    EXPECT_EQ(claims(mods, "coolmod", {"coolmod", "coolmod.nzm"}, {v3}),
              (Claims{{"coolmod_old.nzm", "0.5.0", false}, {"coolmod_v3.nzm", "3.0.0", false}}));
    EXPECT_EQ(claims(mods, "coolmod", {}, {a}),
              (Claims{{"a.nzm", "3.0.0", false}, {"coolmod", "1.0.0", true}, {"coolmod.nzm", "2.0.0", false},
                      {"coolmod_old.nzm", "0.5.0", false}}));
    EXPECT_EQ(claims(mods, "far", {}, {}), (Claims{{"far.nzm", "1.0.0", false}}));
    EXPECT_EQ(claims(mods, "broken", {}, {}), Claims{});
    EXPECT_EQ(claims(root / "elsewhere", "coolmod", {}, {a}), (Claims{{"a.nzm", "3.0.0", false}}));

    // A rescan tells what the folder holds now.
    fs::remove_all(mods / "coolmod");
    ::testing::internal::CaptureStdout();
    c.scan_mod_folder(mods);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(claims(mods, "coolmod", {}, {}),
              (Claims{{"coolmod.nzm", "2.0.0", true}, {"coolmod_old.nzm", "0.5.0", false}}));
}

// A package whose files the program reads include one the zip reader cannot
// decode (a method it lacks, encryption) is left out by the scan with the
// file and what to do, before it claims its id; entries the program never
// reads may be packed any way. Besides the mod system's own files, a content
// type says which entries its reader reads (here a stand-in: "pack.json"
// and "*.img"; the texture packs' rule is the renderer's, tested with it).
TEST_F(ModSystem, ScanLeavesOutModsWithFilesThisProgramCannotRead) {
    using zarnet_test::deflate64_entry;
    using zarnet_test::encrypted_entry;
    const auto with_method = [](const char* name, std::uint16_t method) {
        zarnet_test::ZipWriterEntry e;
        e.name = name;
        e.data = "data";
        e.method = zarnet_test::ZipMethod{method};
        return e;
    };
    const std::string manifest = manifest_of({.id = "same"}).dump();
    const std::string refused = " was not loaded: Mod is an invalid zip file (";
    struct Case {
        const char* file;
        ZipWriter zip;
        std::string line; // empty: loaded
    };
    const std::vector<Case> cases = {
        {"all_deflate64.nzm", ZipWriter().add(deflate64_entry("mod.json", manifest)).add(deflate64_entry("thumb.png", "p")),
         "\"all_deflate64.nzm\"" + refused +
             "\"mod.json\" is packed with Deflate64 (compression method 9), which this program cannot read; re-pack "
             "it with ordinary deflate)"},
        {"thumb_deflate64.nzm", ZipWriter().add("mod.json", manifest).add(deflate64_entry("thumb.png", "p")),
         "\"thumb_deflate64.nzm\"" + refused +
             "\"thumb.png\" is packed with Deflate64 (compression method 9), which this program cannot read; re-pack "
             "it with ordinary deflate)"},
        {"thumb_encrypted.nzm", ZipWriter().add("mod.json", manifest).add(encrypted_entry("thumb.dds", "d")),
         "\"thumb_encrypted.nzm\"" + refused +
             "\"thumb.dds\" is encrypted, which this program cannot read; re-pack it without a password)"},
        {"code_lzma.nzm",
         ZipWriter().add("mod.json", manifest).add("mod_syms.bin", "s").add(with_method("mod_binary.bin", 14)),
         "\"code_lzma.nzm\"" + refused +
             "\"mod_binary.bin\" is packed with LZMA (compression method 14), which this program cannot read; "
             "re-pack it with ordinary deflate)"},
        {"patch_unknown.nzm", ZipWriter().add("mod.json", manifest).add(with_method("patch.bps", 7)),
         "\"patch_unknown.nzm\"" + refused +
             "\"patch.bps\" is packed with compression method 7, which this program cannot read; re-pack it with "
             "ordinary deflate)"},
        {"pack_image.nzm",
         ZipWriter().add("mod.json", manifest).add("pack.json", "{}").add(deflate64_entry("tex/<b>.img", "i")),
         "\"pack_image.nzm\"" + refused +
             "\"tex/<b>.img\" is packed with Deflate64 (compression method 9), which this program cannot read; "
             "re-pack it with ordinary deflate)"},
        {"pack_marker.nzm", ZipWriter().add("mod.json", manifest).add(encrypted_entry("pack.json", "{}")),
         "\"pack_marker.nzm\"" + refused +
             "\"pack.json\" is encrypted, which this program cannot read; re-pack it without a password)"},
        // As bsdtar run on "." names them: the same files.
        {"dotted.nzm",
         ZipWriter().add("./", "").add("./mod.json", manifest).add(deflate64_entry("./thumb.png", "p")),
         "\"dotted.nzm\"" + refused +
             "\"./thumb.png\" is packed with Deflate64 (compression method 9), which this program cannot read; "
             "re-pack it with ordinary deflate)"},
        {"dotted_pack.nzm",
         ZipWriter().add("./mod.json", manifest).add("./pack.json", "{}").add(encrypted_entry("./a.img", "i")),
         "\"dotted_pack.nzm\"" + refused +
             "\"./a.img\" is encrypted, which this program cannot read; re-pack it without a password)"},
        // Read by nobody: notes, and a content's file in a mod without its marker.
        {"unread_entries.nzm",
         ZipWriter()
             .add("mod.json", manifest)
             .add(deflate64_entry("readme.txt", "r"))
             .add(encrypted_entry("src/main.c", "c"))
             .add(deflate64_entry("preview.img", "p")),
         ""},
        // The PNG thumbnail is read only when there is no DDS one.
        {"dds_thumbnail.nzm",
         ZipWriter().add("mod.json", manifest).add("thumb.dds", "d").add(deflate64_entry("thumb.png", "p")), ""},
        {"dotted_dds_thumbnail.nzm",
         ZipWriter().add("./mod.json", manifest).add("./thumb.dds", "d").add(deflate64_entry("./thumb.png", "p")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(mods);
        fs::create_directories(mods);
        c.zip.write(mods / c.file);
        // Sorted after the refused one: loaded, not a duplicate of it.
        add_package({.id = "same", .version = "2.0.0"}, "z_same.nzm");
        ModContext& ctx = make_context();
        ModContentType pack;
        pack.content_filename = "pack.json";
        pack.reads_entry = [](std::string_view name) { return name.ends_with(".img") || name.ends_with("pack.json"); };
        ctx.register_content_type(pack);
        ::testing::internal::CaptureStdout();
        const std::vector<ModOpenErrorDetails> errors = ctx.scan_mod_folder(mods);
        ::testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        for (const ModOpenErrorDetails& failure : errors) lines.push_back(describe_open_failure(failure));
        if (c.line.empty()) {
            EXPECT_EQ(lines.size(), 1u); // z_same.nzm, a duplicate of the one loaded
            EXPECT_EQ(ctx.get_mod_filename("same"), mods / c.file);
            continue;
        }
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_EQ(ctx.get_mod_filename("same"), mods / "z_same.nzm");
        EXPECT_EQ(ctx.num_opened_mods(), 1u);
    }
}

TEST_F(ModSystem, DeprecationEntriesApplyUpToTheirVersion) {
    ModContext& c = make_context();
    c.register_deprecated_mod("update", DeprecationStatus::UpdateAdvised, {1, 2, 0, {}});
    c.register_deprecated_mod("every", DeprecationStatus::Integrated, Version{});
    c.register_deprecated_mod("cleared", DeprecationStatus::UninstallAdvised, {1, 0, 0, {}});
    c.register_deprecated_mod("cleared", DeprecationStatus::None, {9, 0, 0, {}}); // overwrites

    struct Case {
        std::string id;
        Version version;
        bool deprecated;
    };
    const std::vector<Case> cases = {
        {"update", {1, 1, 9, {}}, true},        {"update", {1, 2, 0, {}}, true},
        {"update", {1, 2, 0, "-beta"}, true},   {"update", {1, 2, 1, {}}, false},
        {"every", {0, 0, 1, {}}, true},         {"every", {99, 0, 0, {}}, true},
        {"cleared", {1, 0, 0, {}}, false},      {"absent", {0, 0, 0, {}}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.is_mod_deprecated(k.id, k.version), k.deprecated) << k.id << " " << k.version.to_string();
    }
    EXPECT_EQ(c.get_mod_deprecation_status("absent"), DeprecationStatus::None);
    const Version none = c.get_mod_deprecation_version("absent");
    EXPECT_EQ(none.to_string(), "-1.-1.-1");
    EXPECT_EQ(c.get_mod_deprecation_status("update"), DeprecationStatus::UpdateAdvised);
    EXPECT_EQ(c.get_mod_deprecation_version("cleared").major, 9);

    const std::vector<std::pair<int, std::string>> texts = {
        {0, "Reason is unknown"},
        {1, "This mod has already been integrated into the game"},
        {2, "This version of the mod is known to cause issues. Please update it"},
        {3, "This mod is known to cause issues. Please uninstall it"},
        {7, "Reason is unknown"}};
    for (const auto& [value, text] : texts) {
        EXPECT_EQ(deprecation_status_to_message(static_cast<DeprecationStatus>(value)), text);
    }
}

int g_loaded_callbacks = 0;
void count_enabled(ModContext&, const ModHandle&) { ++g_loaded_callbacks; }

TEST_F(ModSystem, LoadModChecksTheMinimumVersionThenRunsContentCallbacks) {
    const Version saved = zarnet::get_project_version();
    zarnet::set_project_version({0, 1, 0, {}});
    ModContext& c = make_context();
    c.register_content_type({"pack.json", true, count_enabled, nullptr, nullptr});
    open_in_order({{.id = "same", .minimum = "0.1.0", .extra_files = {"pack.json"}},
                   {.id = "newer", .minimum = "0.1.1-beta", .extra_files = {"pack.json"}},
                   {.id = "coded", .extra_files = {"mod_syms.bin"}}});
    g_loaded_callbacks = 0;
    std::string param;
    EXPECT_EQ(c.load_mod(const_cast<ModHandle&>(c.get_opened_mod(0)), param), ModLoadError::Good);
    EXPECT_EQ(g_loaded_callbacks, 1);
    EXPECT_EQ(c.load_mod(const_cast<ModHandle&>(c.get_opened_mod(1)), param), ModLoadError::RequiresNewerVersion);
    EXPECT_EQ(param, "0.1.1-beta");
    EXPECT_EQ(g_loaded_callbacks, 1);

    // The code type's callback records only mods loaded for the game.
    EXPECT_EQ(c.load_mod(const_cast<ModHandle&>(c.get_opened_mod(2)), param), ModLoadError::Good);
    EXPECT_TRUE(ModContextTestAccess::loaded_code_mods(c).empty());
    ModContextTestAccess::add_loaded_mod(c, "coded");
    EXPECT_EQ(c.load_mod(const_cast<ModHandle&>(c.get_opened_mod(2)), param), ModLoadError::Good);
    EXPECT_EQ(ModContextTestAccess::loaded_code_mods(c), std::vector<std::size_t>{2});
    zarnet::set_project_version(saved);
}

TEST_F(ModSystem, DetailsGameModesAndDependencyStatus) {
    ModContext& c = make_context();
    open_in_order({{.id = "A", .dependencies = {"B:1.2.0"}, .custom_gamemode = true},
                   {.id = "B", .version = "1.1.0", .custom_gamemode = true},
                   {.id = "X", .custom_gamemode = true, .game = "other"},
                   {.id = "C", .dependencies = {"A"}}});
    EXPECT_EQ(order_ids(), (std::vector<std::string>{"A", "B", "X", "C"}));
    std::vector<std::string> of_game;
    for (const ModDetails& d : c.get_all_mod_details("game")) of_game.push_back(d.mod_id);
    EXPECT_EQ(of_game, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(c.get_all_mod_details("unregistered").empty());
    const ModDetails a = *c.get_details_for_mod("A");
    EXPECT_EQ(a.display_name, "Mod A");
    ASSERT_EQ(a.dependencies.size(), 1u);
    EXPECT_EQ(a.dependencies[0].mod_id, "B");

    EXPECT_EQ(c.game_mode_count("game", true), 2u);
    EXPECT_EQ(c.game_mode_count("game", false), 0u);
    c.enable_mod("C", true, false); // C requires A, which requires B
    EXPECT_EQ(c.game_mode_count("game", false), 2u); // both auto-enabled
    EXPECT_EQ(c.game_mode_count("", true), 3u);

    EXPECT_EQ(c.is_dependency_met(0, "B"), DependencyStatus::NotLoaded);
    EXPECT_EQ(c.is_dependency_met(0, "X"), DependencyStatus::NotDeclared);
    ModContextTestAccess::add_loaded_mod(c, "B");
    EXPECT_EQ(c.is_dependency_met(0, "B"), DependencyStatus::TooOld);
    EXPECT_EQ(c.is_dependency_met(3, "A"), DependencyStatus::NotLoaded);
    ModContextTestAccess::add_loaded_mod(c, "A");
    EXPECT_EQ(c.is_dependency_met(3, "A"), DependencyStatus::Met);
}

// --- Enabled set and load order ----------------------------------------------------

TEST_F(ModSystem, EnablingFollowsRequiredDependencies) {
    struct Step {
        std::string id;
        bool enable;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::set<std::string> enabled;
        std::set<std::string> auto_enabled;
    };
    const std::vector<Case> cases = {
        {"chain", {{"A", true}}, {"A"}, {"B", "C"}},
        {"chain disabled", {{"A", true}, {"A", false}}, {}, {}},
        {"auto-enabled only stays", {{"A", true}, {"B", false}}, {"A"}, {"B", "C"}},
        {"shared dependency", {{"A", true}, {"D", true}, {"A", false}}, {"D"}, {"B", "C"}},
        {"optional never", {{"E", true}}, {"E"}, {}},
        {"deprecated requirement", {{"G", true}}, {"G"}, {}},
        {"unopened requirement", {{"J", true}}, {"J"}, {"K"}},
        {"deprecated mod", {{"H", true}}, {}, {}},
        {"not opened", {{"K", true}}, {}, {}},
    };
    make_context();
    open_in_order({{.id = "A", .dependencies = {"B"}},
                   {.id = "B", .dependencies = {"C"}},
                   {.id = "C"},
                   {.id = "D", .dependencies = {"B"}},
                   {.id = "E", .optional_dependencies = {"F"}},
                   {.id = "F"},
                   {.id = "G", .dependencies = {"H:1.0.0"}},
                   {.id = "H", .dependencies = {"I"}},
                   {.id = "I"},
                   {.id = "J", .dependencies = {"K"}}});
    for (const Case& k : cases) {
        ModContext& c = make_context();
        // H is deprecated up to 1.5.0: G requires 1.0.0 of it, so it is not
        // auto-enabled, nor is what H requires.
        c.register_deprecated_mod("H", DeprecationStatus::UninstallAdvised, {1, 5, 0, {}});
        ASSERT_TRUE(c.scan_mod_folder(mods).empty());
        for (const Step& step : k.steps) c.enable_mod(step.id, step.enable, false);
        std::set<std::string> enabled, auto_enabled;
        for (const std::string id : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}) {
            if (c.is_mod_enabled(id)) enabled.insert(id);
            if (c.is_mod_auto_enabled(id)) auto_enabled.insert(id);
        }
        EXPECT_EQ(enabled, k.enabled) << k.name;
        EXPECT_EQ(auto_enabled, k.auto_enabled) << k.name;
    }
}

int g_on_enabled = 0, g_on_disabled = 0, g_on_reordered = 0;
void pack_enabled(ModContext&, const ModHandle&) { ++g_on_enabled; }
void pack_disabled(ModContext&, const ModHandle&) { ++g_on_disabled; }
void pack_reordered(ModContext&) { ++g_on_reordered; }

TEST_F(ModSystem, WhileLoadedOnlyToggleableModsOfTheGameSwitchAndContentTypesHear) {
    ModContext& c = make_context();
    c.register_content_type({"pack.json", true, pack_enabled, pack_disabled, pack_reordered});
    open_in_order({{.id = "P", .dependencies = {"Q"}, .extra_files = {"pack.json"}},
                   {.id = "Q", .extra_files = {"pack.json"}},
                   {.id = "R", .extra_files = {"mod_syms.bin"}},
                   {.id = "O", .game = "other", .extra_files = {"pack.json"}}});
    ModContextTestAccess::set_loaded_game(c, 0);
    g_on_enabled = g_on_disabled = g_on_reordered = 0;

    c.enable_mod("R", true, false);
    c.enable_mod("O", true, false);
    EXPECT_FALSE(c.is_mod_enabled("R"));
    EXPECT_FALSE(c.is_mod_enabled("O"));
    EXPECT_EQ(g_on_enabled, 0);

    c.enable_mod("P", true, false);
    EXPECT_EQ(g_on_enabled, 2); // P and the newly auto-enabled Q
    c.enable_mod("P", true, false);
    EXPECT_EQ(g_on_enabled, 2); // already enabled: nothing
    c.enable_mod("P", false, false);
    EXPECT_EQ(g_on_disabled, 2); // P, and Q which nothing requires any more
    EXPECT_FALSE(c.is_mod_auto_enabled("Q"));

    c.set_mod_index("game", "Q", 0);
    EXPECT_EQ(g_on_reordered, 1);
    EXPECT_EQ(order_ids(), (std::vector<std::string>{"Q", "P", "R", "O"}));
}

// The running game calls the loaded mods' code: closing them (directly or by
// a rescan) is refused and changes nothing.
TEST_F(ModSystem, NothingIsClosedWhileModsAreLoaded) {
    ModContext& c = make_context();
    open_in_order({{.id = "P"}, {.id = "Q"}});
    c.enable_mod("P", true, false);
    add_package({.id = "new_in_folder"});
    ModContextTestAccess::set_loaded_game(c, 0);

    EXPECT_FALSE(c.close_mods());
    EXPECT_TRUE(c.scan_mod_folder(mods).empty());
    EXPECT_EQ(c.num_opened_mods(), 2u);
    EXPECT_EQ(order_ids(), (std::vector<std::string>{"P", "Q"}));
    EXPECT_TRUE(c.is_mod_enabled("P"));
    EXPECT_FALSE(c.get_details_for_mod("new_in_folder").has_value());

    ModContextTestAccess::set_loaded_game(c, NO_INDEX); // unloaded
    EXPECT_TRUE(c.close_mods());
    EXPECT_EQ(c.num_opened_mods(), 0u);
}

TEST_F(ModSystem, MovesKeepOtherModsInOrder) {
    struct Case {
        std::string game;
        std::string id;
        std::size_t index;
        std::vector<std::string> expected;
        bool accepted; // moved (or left in place) and a save requested
    };
    // Opened as A, X (another game's), B, C.
    const std::vector<Case> cases = {
        {"", "A", 3, {"X", "B", "C", "A"}, true},
        {"game", "A", 2, {"B", "X", "C", "A"}, true}, // X keeps its place
        {"game", "C", 0, {"C", "X", "A", "B"}, true},
        {"game", "B", 5, {"A", "X", "C", "B"}, true},
        {"game", "B", 1, {"A", "X", "B", "C"}, true}, // B is already the game's second
        {"", "C", 0, {"C", "A", "X", "B"}, true},
        {"", "B", 1, {"A", "B", "X", "C"}, true},
        {"", "B", 9, {"A", "X", "C", "B"}, true},
        {"game", "X", 0, {"A", "X", "B", "C"}, false}, // not one of the game's mods
        {"nope", "A", 2, {"A", "X", "B", "C"}, false}, // unregistered game
        {"game", "Z", 0, {"A", "X", "B", "C"}, false}, // not opened
    };
    for (const Case& k : cases) {
        const std::string label = k.game + " " + k.id + " " + std::to_string(k.index);
        make_context(ModSaverOptions{kNeverQuiet, {}});
        fs::remove_all(mods);
        fs::create_directories(mods);
        open_in_order({{.id = "A"}, {.id = "X", .game = "other"}, {.id = "B"}, {.id = "C"}});
        context->load_mods_config(); // no file: the opening order
        context->set_mod_index(k.game, k.id, k.index);
        EXPECT_EQ(order_ids(), k.expected) << label;
        for (std::size_t i = 0; i < k.expected.size(); ++i) {
            EXPECT_EQ(context->get_mod_order_index(k.expected[i]), i) << label;
        }
        for (std::size_t mod_index = 0; mod_index < 4 && k.accepted; ++mod_index) {
            EXPECT_EQ(context->get_mod_order_index(mod_index), context->get_mod_order_index(context->get_mod_id(mod_index)))
                << label;
        }
        context->stop_saver();
        EXPECT_EQ(fs::exists(root / "mods.json"), k.accepted) << label;
        fs::remove(root / "mods.json");
        fs::remove(root / "mods.json.bak");
    }
    EXPECT_EQ(context->get_mod_order_index("Z"), NO_INDEX);
}

// --- Persistence -----------------------------------------------------------------

TEST_F(ModSystem, ModListFileTextAndRoundTripThroughAFreshContext) {
    {
        ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
        open_in_order({{.id = "a"}, {.id = "b"}, {.id = "c", .enabled_by_default = true}});
        c.load_mods_config();
        c.enable_mod("a", true, true);
        c.set_mod_index("", "a", 2);
        c.set_latest_game_mode_id("versus");
        c.set_mod_config_value("b", "mode", ConfigValueVariant{std::uint32_t{1}});
        c.set_mod_config_value("b", "volume", ConfigValueVariant{-2.9});
        c.set_mod_config_value("b", "fine", ConfigValueVariant{2.9});
        c.set_mod_config_value("b", "volume", ConfigValueVariant{std::string("wrong kind")}); // ignored
        c.set_mod_config_value(99, "volume", ConfigValueVariant{1.0});                      // ignored
    }
    context.reset(); // within the quiet period: the pending changes are written

    EXPECT_EQ(read_text(root / "mods.json"), "{\n"
                                             "    \"enabled_mods\": [\n"
                                             "        \"a\",\n"
                                             "        \"c\"\n"
                                             "    ],\n"
                                             "    \"latest_game_mode\": \"versus\",\n"
                                             "    \"mod_order\": [\n"
                                             "        \"b\",\n"
                                             "        \"c\",\n"
                                             "        \"a\"\n"
                                             "    ]\n"
                                             "}");
    const json b = json::parse(read_text(root / "mod_config" / "b.json"));
    EXPECT_EQ(b["mod_id"], "b");
    EXPECT_EQ(b["mod_version"], "1.0.0");
    EXPECT_TRUE(b["zarnet_version"].is_string());
    EXPECT_EQ(b["storage"], (json{{"mode", "On"}, {"volume", -2}, {"fine", 2.9}}));
    EXPECT_FALSE(fs::exists(root / "mod_config" / "a.json"));

    ModContext& fresh = make_context(ModSaverOptions{kNeverQuiet, {}});
    EXPECT_TRUE(fresh.scan_mod_folder(mods).empty());
    fresh.load_mods_config();
    EXPECT_EQ(order_ids(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(fresh.is_mod_enabled("a"));
    EXPECT_FALSE(fresh.is_mod_enabled("b"));
    EXPECT_TRUE(fresh.is_mod_enabled("c"));
    EXPECT_EQ(fresh.get_latest_game_mode_id(), "versus");
    EXPECT_EQ(fresh.get_mod_config_value("b", "mode"), ConfigValueVariant{std::uint32_t{1}});
    EXPECT_EQ(fresh.get_mod_config_value("b", "volume"), ConfigValueVariant{-2.0});
    EXPECT_EQ(fresh.get_mod_config_value("b", "fine"), ConfigValueVariant{2.9});
    EXPECT_EQ(fresh.get_mod_config_value("b", "absent"), ConfigValueVariant{});
    EXPECT_EQ(fresh.get_mod_config_value("nope", "volume"), ConfigValueVariant{});
    EXPECT_EQ(fresh.get_mod_config_value(99, "volume"), ConfigValueVariant{});
}

TEST_F(ModSystem, ModListReadingTakesWhatItsTypesAllow) {
    struct Case {
        std::string name;
        std::string file;
        std::vector<std::string> order;
        std::set<std::string> enabled;
        std::string latest;
    };
    // Opened a, b, c; only c is enabled by default; the stored game mode is "kept".
    const std::vector<Case> cases = {
        {"listed stay off", R"({"mod_order": ["b", "a"]})", {"c", "b", "a"}, {"c"}, "kept"},
        {"number among enabled", R"({"enabled_mods": ["a", 3], "mod_order": ["a", "b", "c"]})",
         {"a", "b", "c"}, {}, "kept"},
        {"number in order", R"({"enabled_mods": ["b"], "mod_order": ["c", 1]})", {"a", "b", "c"}, {"b", "c"}, "kept"},
        {"null game mode", R"({"latest_game_mode": null})", {"a", "b", "c"}, {"c"}, ""},
        {"game mode", R"({"latest_game_mode": "story"})", {"a", "b", "c"}, {"c"}, "story"},
        {"repeated id keeps its last place", R"({"mod_order": ["a", "b", "a"]})", {"c", "b", "a"}, {"c"}, "kept"},
        {"not an object", R"(["a", "b"])", {"a", "b", "c"}, {"c"}, "kept"},
        {"uninstalled ids ignored", R"({"enabled_mods": ["gone", "a"], "mod_order": ["gone", "c"]})",
         {"a", "b", "c"}, {"a"}, "kept"},
    };
    for (const Case& k : cases) {
        ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
        fs::remove_all(mods);
        fs::create_directories(mods);
        open_in_order({{.id = "a"}, {.id = "b"}, {.id = "c", .enabled_by_default = true}});
        c.set_latest_game_mode_id("kept");
        write_text(root / "mods.json", k.file);
        c.load_mods_config();
        EXPECT_EQ(order_ids(), k.order) << k.name;
        std::set<std::string> enabled;
        for (const std::string id : {"a", "b", "c"}) {
            if (c.is_mod_enabled(id)) enabled.insert(id);
        }
        EXPECT_EQ(enabled, k.enabled) << k.name;
        EXPECT_EQ(c.get_latest_game_mode_id(), k.latest) << k.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(c.get_mod_order_index(i), c.get_mod_order_index(c.get_mod_id(i))) << k.name;
        }
    }
}

TEST_F(ModSystem, BackupCopyIsReadWhenTheListIsDamagedAndGoneIdsAreDropped) {
    write_text(root / "mods.json", "{\"enabled_mods\": [\"a\"");
    write_text(root / "mods.json.bak", R"({"enabled_mods": ["b", "gone"], "mod_order": ["gone", "b", "a"]})");
    std::string latest = "x";
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(parse_mods_config(root / "mods.json", latest, enabled, order));
    testing::internal::GetCapturedStderr();
    // Moved aside, so the write below cannot copy it over the backup.
    EXPECT_EQ(read_text(root / "mods.json.damaged"), "{\"enabled_mods\": [\"a\"");
    EXPECT_EQ(enabled, (std::unordered_set<std::string>{"b", "gone"}));
    EXPECT_EQ(order, (std::vector<std::string>{"gone", "b", "a"}));
    EXPECT_EQ(latest, "x");

    std::unordered_set<std::string> untouched = {"keep"};
    EXPECT_FALSE(parse_mods_config(root / "absent.json", latest, untouched, order));
    EXPECT_EQ(untouched, (std::unordered_set<std::string>{"keep"}));

    // The id of a mod no longer installed leaves the file at its next write.
    ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
    open_in_order({{.id = "a"}, {.id = "b"}});
    c.load_mods_config();
    EXPECT_TRUE(c.is_mod_enabled("b"));
    EXPECT_EQ(order_ids(), (std::vector<std::string>{"b", "a"}));
    c.enable_mod("a", true, true);
    c.stop_saver();
    const json written = json::parse(read_text(root / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], (json{"a", "b"}));
    EXPECT_EQ(written["mod_order"], (json{"b", "a"}));
    EXPECT_EQ(json::parse(read_text(root / "mods.json.bak"))["mod_order"], (json{"gone", "b", "a"}));
}

// A mod list kept elsewhere behind a link stays behind it: the saver writes
// the file the link leads to, never through a link at a temporary file's name.
TEST_F(ModSystem, AModListThatIsALinkStaysOne) {
    const fs::path real = root / "synced" / "mods.json";
    fs::create_directories(real.parent_path());
    write_text(real, R"({"enabled_mods": ["b"], "mod_order": ["b", "a"]})");
    fs::create_symlink(real, root / "mods.json");
    write_text(root / "victim", "victim");
    fs::create_symlink(root / "victim", root / "mods.json.temp");
    fs::create_symlink(root / "victim", root / "synced" / "mods.json.temp");

    ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
    open_in_order({{.id = "a"}, {.id = "b"}});
    c.load_mods_config();
    EXPECT_TRUE(c.is_mod_enabled("b"));
    c.enable_mod("a", true, true);
    c.stop_saver();
    EXPECT_TRUE(fs::is_symlink(root / "mods.json"));
    EXPECT_EQ(json::parse(read_text(real))["enabled_mods"], (json{"a", "b"}));
    EXPECT_EQ(json::parse(read_text(root / "mods.json.bak"))["enabled_mods"], (json{"b"}));
    EXPECT_EQ(read_text(root / "victim"), "victim");
}

// The enabled set and order a user made while a save waited for its quiet
// period: a close and a rescan in that window neither write an emptied list
// nor lose the change.
TEST_F(ModSystem, APendingListSaveSurvivesACloseAndARescan) {
    RecordingWriter writer;
    ModContext& c = make_context(writer.options(kNeverQuiet));
    for (const char* id : {"a", "b", "c"}) add_package({.id = id});
    ASSERT_TRUE(c.scan_mod_folder(mods).empty());
    c.load_mods_config(); // no file yet: a, b, c, none enabled
    c.enable_mod("b", true, true);
    c.set_mod_index("", "c", 0); // c, a, b
    const std::vector<std::string> order = {"c", "a", "b"};

    // Closed while the save waits; stopping the saver makes it write now.
    ASSERT_TRUE(c.close_mods());
    c.stop_saver();
    json written = json::parse(read_text(root / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], (json{"b"}));
    EXPECT_EQ(written["mod_order"], json(order));

    // Half scanned: the mods are open again, the list is not read yet.
    c.start_saver();
    ASSERT_TRUE(c.scan_mod_folder(mods).empty());
    c.set_latest_game_mode_id("story");
    c.stop_saver();
    written = json::parse(read_text(root / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], (json{"b"}));
    EXPECT_EQ(written["mod_order"], json(order));
    EXPECT_EQ(written["latest_game_mode"], "story");

    // Read again: the context has both.
    c.start_saver();
    c.load_mods_config();
    EXPECT_EQ(order_ids(), order);
    EXPECT_TRUE(c.is_mod_enabled("b"));
    EXPECT_FALSE(c.is_mod_enabled("a"));
    EXPECT_FALSE(c.is_mod_enabled("c"));
    EXPECT_EQ(c.get_latest_game_mode_id(), "story");

    // Nothing in between wrote anything else.
    c.stop_saver();
    {
        std::lock_guard lock(writer.mutex);
        ASSERT_FALSE(writer.writes.empty());
        for (const auto& [path, text] : writer.writes) {
            const json list = json::parse(text);
            EXPECT_EQ(list["enabled_mods"], (json{"b"})) << text;
            EXPECT_EQ(list["mod_order"], json(order)) << text;
        }
    }

    // And a fresh context reads both back.
    ModContext& fresh = make_context(ModSaverOptions{kNeverQuiet, {}});
    ASSERT_TRUE(fresh.scan_mod_folder(mods).empty());
    fresh.load_mods_config();
    EXPECT_EQ(order_ids(), order);
    EXPECT_TRUE(fresh.is_mod_enabled("b"));
    EXPECT_EQ(fresh.get_latest_game_mode_id(), "story");
}

// Before the list was first read there is nothing of the user's to write:
// a save asked for then waits for the reading, and writes what was read.
// Asked on a context that never scanned, or between a scan and its reading.
TEST_F(ModSystem, AListSaveBeforeTheFirstReadingWaitsForIt) {
    const std::string stored = R"({"enabled_mods": ["a"], "mod_order": ["b", "a"]})";
    for (const bool scanned_first : {false, true}) {
        SCOPED_TRACE(scanned_first ? "after a scan" : "before any scan");
        RecordingWriter writer;
        ModContext& c = make_context(writer.options(kNeverQuiet));
        fs::remove_all(mods);
        fs::create_directories(mods);
        for (const char* id : {"a", "b"}) add_package({.id = id});
        write_text(root / "mods.json", stored);

        if (scanned_first) ASSERT_TRUE(c.scan_mod_folder(mods).empty());
        c.set_latest_game_mode_id("versus");
        c.stop_saver();
        EXPECT_TRUE(writer.written_names().empty());
        EXPECT_EQ(read_text(root / "mods.json"), stored);

        c.start_saver();
        if (!scanned_first) ASSERT_TRUE(c.scan_mod_folder(mods).empty());
        c.load_mods_config();
        c.stop_saver(); // the deferred save
        ASSERT_EQ(writer.written_names(), std::vector<std::string>{"mods.json"});
        const json written = json::parse(read_text(root / "mods.json"));
        EXPECT_EQ(written["enabled_mods"], (json{"a"}));
        EXPECT_EQ(written["mod_order"], (json{"b", "a"}));
        EXPECT_EQ(written["latest_game_mode"], "versus");
        fs::remove(root / "mods.json.bak");
        context.reset(); // before its writer goes
    }
}

// A texture pack's id is its file name, whatever its bytes: switched off and
// moved to the top, it is still off and on top after a save and a restart
// (its id is not turned into replacement characters on the way).
TEST_F(ModSystem, AModWhoseFileNameIsNotUtf8KeepsItsStateAndPlaceAcrossASaveAndAReload) {
    const std::string odd = "\xff\xfe bad name";
    const auto fresh_context = [&] {
        ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
        EXPECT_TRUE(c.register_container_type("lmz", {}, false));
        EXPECT_TRUE(c.scan_mod_folder(mods).empty());
        c.load_mods_config();
        return &c;
    };
    add_package({.id = "a"});
    add_package({.id = "b"});
    ZipWriter().add("lumir.json", "{}").write(mods / (odd + ".lmz"));

    ModContext* c = fresh_context();
    ASSERT_EQ(order_ids(), (std::vector<std::string>{"a", "b", odd}));
    ASSERT_TRUE(c->is_mod_enabled(odd)) << "a pack without a manifest is on by default";
    c->enable_mod(odd, false, true);
    c->set_mod_index("", odd, 0);
    c->stop_saver();
    const std::string text = read_text(root / "mods.json");
    EXPECT_NE(text.find(R"("\\xFF\\xFE bad name")"), std::string::npos) << text;
    EXPECT_EQ(json::parse(text)["mod_order"], (json{"\\xFF\\xFE bad name", "a", "b"}));

    c = fresh_context();
    EXPECT_FALSE(c->is_mod_enabled(odd));
    EXPECT_EQ(order_ids(), (std::vector<std::string>{odd, "a", "b"}));

    // Ids of valid UTF-8 are written as they are; the escape undoes exactly.
    for (const std::string id : {"plain", "caf\xc3\xa9", "\xed\xa0\x80 surrogate", "\xc0\xaf overlong", "\xf4\x90\x80\x80",
                                 "cut \xe2\x82", "\x80"}) {
        EXPECT_EQ(zarnet::id_from_json_text(zarnet::id_to_json_text(id)), id) << id;
        EXPECT_NO_THROW(json(zarnet::id_to_json_text(id)).dump()) << id;
    }
    EXPECT_EQ(zarnet::id_to_json_text("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(zarnet::id_from_json_text("bad \\q escape"), "bad \\q escape");
    EXPECT_EQ(zarnet::id_from_json_text("short \\xF"), "short \\xF");
}

// Saves asked for one list file are not another's: once the path changes (a
// context pointed at another data folder), a close holds nothing of the old
// list for the new file, and the rescan reads the new file.
TEST_F(ModSystem, SavesAskedForAnotherListFileHoldNothingForTheNewOne) {
    ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
    for (const char* id : {"a", "b"}) add_package({.id = id});
    ASSERT_TRUE(c.scan_mod_folder(mods).empty());
    c.load_mods_config();
    c.set_mod_index("", "b", 0); // its save waits for the quiet period
    c.set_mods_config_path(root / "other" / "mods.json");
    ASSERT_TRUE(c.scan_mod_folder(mods).empty());
    c.load_mods_config();
    EXPECT_EQ(order_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ModSystem, SaverCoalescesRequestsIntoOneWritePerFile) {
    RecordingWriter writer;
    ModContext& c = make_context(writer.options(kNeverQuiet));
    open_in_order({{.id = "a"}, {.id = "b"}});
    c.load_mods_config();
    c.enable_mod("a", true, true);
    for (int i = 0; i < 10; ++i) {
        c.set_mod_config_value("a", "volume", ConfigValueVariant{static_cast<double>(i)});
    }
    c.set_mod_index("game", "b", 0);
    c.stop_saver();
    // One batch: the mod's file first, then the list, each once.
    EXPECT_EQ(writer.written_names(), (std::vector<std::string>{"a.json", "mods.json"}));
    EXPECT_EQ(json::parse(read_text(root / "mod_config" / "a.json"))["storage"]["volume"], 9);

    // Requests after the stop are not written.
    c.set_mod_config_value("a", "volume", ConfigValueVariant{1.0});
    EXPECT_EQ(writer.written_names().size(), 2u);
}

// A value set back to what the file holds writes nothing, so a file another
// copy of the program changed meanwhile stays; a value that differs is written.
TEST_F(ModSystem, TheSaverWritesAModsFileOnlyWhenAValueDiffersFromIt) {
    RecordingWriter writer;
    ModContext& c = make_context(writer.options(kNeverQuiet));
    open_in_order({{.id = "a"}, {.id = "b"}});
    c.set_mod_config_value("a", "volume", ConfigValueVariant{3.0});
    c.set_mod_config_value("a", "volume", ConfigValueVariant{5.0}); // the default a missing file gives
    c.set_mod_config_value("b", "volume", ConfigValueVariant{4.0});
    c.stop_saver();
    EXPECT_EQ(writer.written_names(), std::vector<std::string>{"b.json"});
    EXPECT_FALSE(fs::exists(root / "mod_config" / "a.json"));

    write_text(root / "mod_config" / "b.json", R"({"mod_id": "b", "storage": {"volume": 9}})"); // another copy
    c.start_saver();
    c.set_mod_config_value("b", "volume", ConfigValueVariant{4.0}); // what this copy wrote
    c.stop_saver();
    EXPECT_EQ(read_text(root / "mod_config" / "b.json"), R"({"mod_id": "b", "storage": {"volume": 9}})");
    c.start_saver();
    c.set_mod_config_value("b", "volume", ConfigValueVariant{2.0});
    c.stop_saver();
    EXPECT_EQ(json::parse(read_text(root / "mod_config" / "b.json"))["storage"]["volume"], 2);
}

TEST_F(ModSystem, QuietPeriodEndsABatchAndAFailedWriteIsRetriedWithTheNext) {
    RecordingWriter writer;
    writer.refusals_left = 1;
    ModContext& c = make_context(writer.options(std::chrono::milliseconds(20)));
    open_in_order({{.id = "a"}, {.id = "b"}});

    ::testing::internal::CaptureStderr();
    c.set_mod_config_value("a", "volume", ConfigValueVariant{3.0});
    {
        std::unique_lock lock(writer.mutex);
        writer.changed.wait(lock, [&] { return !writer.refused.empty(); });
    }
    // The next change's batch writes the refused file as well.
    c.set_mod_config_value("b", "volume", ConfigValueVariant{4.0});
    writer.wait_for_writes(2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[mods] Failed to write " + (root / "mod_config" / "a.json").string()), std::string::npos);
    std::vector<std::string> names = writer.written_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(json::parse(read_text(root / "mod_config" / "a.json"))["storage"]["volume"], 3);

}

// What a listener for failed writes of the mod list was told, as
// "<file name>: <cause>" lines; a test waits for them, not for time.
struct ToldFailures {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;

    ModListWriteFailure listener() {
        return [this](const fs::path& path, const std::error_code& cause) {
            std::lock_guard lock(mutex);
            lines.push_back(path.filename().string() + ": " + cause.message());
            changed.notify_all();
        };
    }
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return lines.size() >= count; });
        return lines;
    }
};

// A mod list the saver cannot write is told, with the cause, once for each
// write that failed; the list stays in use (a rescan keeps it), and the next
// batch writes it and tells nothing.
TEST_F(ModSystem, AListThatCannotBeWrittenIsToldWithItsCauseAndStaysInUse) {
    RecordingWriter writer;
    writer.refusals_left = 1;
    ToldFailures told;
    ModContext& c = make_context(writer.options(std::chrono::milliseconds(20)));
    c.set_mod_list_write_failure_listener(told.listener());
    for (const char* id : {"a", "b"}) add_package({.id = id});
    ASSERT_TRUE(c.scan_mod_folder(mods).empty());
    c.load_mods_config();

    ::testing::internal::CaptureStderr();
    c.enable_mod("a", true, true);
    EXPECT_EQ(told.wait_for(1), std::vector<std::string>{"mods.json: No space left on device"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[mods] Failed to write " + (root / "mods.json").string() + " (No space left on device)"),
              std::string::npos)
        << err;
    EXPECT_TRUE(c.is_mod_enabled("a"));
    ASSERT_TRUE(c.close_mods());
    ASSERT_TRUE(c.scan_mod_folder(mods).empty());
    c.load_mods_config();
    EXPECT_TRUE(c.is_mod_enabled("a"));

    c.enable_mod("b", true, true);
    c.stop_saver();
    const json written = json::parse(read_text(root / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], (json{"a", "b"}));
    std::lock_guard lock(told.mutex);
    EXPECT_EQ(told.lines.size(), 1u);
}

// As an ordinary user on a data folder that user cannot write: the cause is
// the folder's, from save_mods_config (not "Success") and told by the saver,
// and the change stays in use.
TEST_F(ModSystem, AListInAFolderTheUserCannotWriteHasThatCause) {
    add_package({.id = "a"});
    ASSERT_EQ(::chmod(root.c_str(), 0555), 0);
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
        std::error_code cause;
        if (save_mods_config(root / "mods.json", "", {"a"}, {"a"}, cause)) return "save_mods_config wrote the list";
        if (cause != std::errc::permission_denied) return "save_mods_config gave " + cause.message();
        ToldFailures told;
        ModContext& c = make_context(ModSaverOptions{std::chrono::milliseconds(1), {}});
        c.set_mod_list_write_failure_listener(told.listener());
        if (!c.scan_mod_folder(mods).empty()) return "the scan refused the mod";
        c.load_mods_config();
        c.enable_mod("a", true, true);
        const std::vector<std::string> lines = told.wait_for(1);
        if (lines.front() != "mods.json: Permission denied") return "the saver told " + lines.front();
        if (!c.is_mod_enabled("a")) return "the change is not in use";
        return "";
    });
    ::chmod(root.c_str(), 0755);
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    EXPECT_FALSE(fs::exists(root / "mods.json"));
}

fs::path g_unreadable;
int refuse_to_open(const fs::path& path, zarnet::detail::FileStep step) {
    return path == g_unreadable && step == zarnet::detail::FileStep::Open ? EACCES : 0;
}

// A file that cannot be read (mode 0000 for an ordinary user; the seam
// stands in for root) beside a good backup: the program runs on the backup,
// a change is saved and read back at the next start, and the unreadable file
// stays beside it under a name that says so, the backup as it was.
TEST_F(ModSystem, AFileThatCannotBeReadBesideAGoodBackupTakesTheNextSaveAndIsKept) {
    const auto sound = [] {
        auto config = std::make_unique<zarnet::config::Config>("Sound", "sound", false);
        config->add_percent_number_option("volume", "Volume", "", 50);
        return config;
    };
    struct Case {
        const char* what;
        fs::path file;
        std::string unread;
        std::string backup;
        std::function<void()> load_change_and_save; // runs on the backup's content
        std::function<void()> check_reloaded;       // at the next start
    };
    const Case cases[] = {
        {"settings", root / "sound.json", R"({"volume": 30})", R"({"volume": 20})",
         [&] {
             auto config = sound();
             EXPECT_TRUE(config->load_config());
             EXPECT_EQ(config->get_option_value("volume"), ConfigValueVariant(20.0));
             config->set_option_value("volume", 70.0);
             EXPECT_TRUE(config->save_config());
         },
         [&] {
             auto config = sound();
             EXPECT_TRUE(config->load_config());
             EXPECT_EQ(config->get_option_value("volume"), ConfigValueVariant(70.0));
         }},
        {"mod list", root / "mods.json", R"({"enabled_mods": [], "mod_order": ["a", "b"]})",
         R"({"enabled_mods": ["b"], "mod_order": ["b", "a"]})",
         [&] {
             ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
             open_in_order({{.id = "a"}, {.id = "b"}});
             c.load_mods_config();
             EXPECT_TRUE(c.is_mod_enabled("b"));
             c.enable_mod("a", true, true);
             c.stop_saver();
         },
         [&] {
             ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
             open_in_order({{.id = "a"}, {.id = "b"}});
             c.load_mods_config();
             EXPECT_TRUE(c.is_mod_enabled("a"));
             EXPECT_TRUE(c.is_mod_enabled("b"));
             EXPECT_EQ(order_ids(), (std::vector<std::string>{"b", "a"}));
         }},
        {"a mod's configuration", root / "mod_config" / "a.json",
         R"({"mod_id": "a", "mod_version": "1.0.0", "storage": {"volume": 3}})",
         R"({"mod_id": "a", "mod_version": "1.0.0", "storage": {"volume": 2}})",
         [&] {
             ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
             open_in_order({{.id = "a"}});
             EXPECT_EQ(c.get_mod_config_value("a", "volume"), ConfigValueVariant{2.0});
             c.set_mod_config_value("a", "volume", ConfigValueVariant{7.0});
             c.stop_saver();
         },
         [&] {
             ModContext& c = make_context(ModSaverOptions{kNeverQuiet, {}});
             open_in_order({{.id = "a"}});
             EXPECT_EQ(c.get_mod_config_value("a", "volume"), ConfigValueVariant{7.0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path backup = zarnet::path_with_suffix(c.file, ".bak");
        const fs::path kept = zarnet::path_with_suffix(c.file, ".unreadable");
        write_text(c.file, c.unread);
        write_text(backup, c.backup);
        ASSERT_EQ(::chmod(c.file.c_str(), 0), 0);
        g_unreadable = c.file;
        if (::geteuid() == 0) zarnet::detail::set_file_fault_call(refuse_to_open); // root reads it regardless

        ::testing::internal::CaptureStderr();
        c.load_change_and_save();
        context.reset();
        zarnet::detail::set_file_fault_call(nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.file.string() + " cannot be read (it cannot be opened: Permission denied); it is kept as " +
                           kept.string()),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("Failed to write"), std::string::npos) << err;
        EXPECT_EQ(read_text(backup), c.backup);
        ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
        EXPECT_EQ(read_text(kept), c.unread);

        ::testing::internal::CaptureStderr();
        c.check_reloaded();
        context.reset();
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::exists(kept)) << "the next start leaves it";
    }
}

TEST_F(ModSystem, NothingToWriteWritesNothing) {
    RecordingWriter writer;
    make_context(writer.options(std::chrono::milliseconds(1)));
    context.reset(); // destroyed at once
    EXPECT_TRUE(writer.written_names().empty());

    // A pending save of a mod closed before its batch is skipped.
    ModContext& c = make_context(writer.options(kNeverQuiet));
    open_in_order({{.id = "a"}});
    c.set_mod_config_value("a", "volume", ConfigValueVariant{1.0});
    c.close_mods();
    c.stop_saver();
    EXPECT_TRUE(writer.written_names().empty());
    EXPECT_TRUE(writer.refused.empty());
    EXPECT_FALSE(fs::exists(root / "mod_config" / "a.json"));
}

// --- The facade and the runtime ------------------------------------------------------

TEST_F(ModSystem, FacadeScansReportsAndRuntimeRegistersGames) {
    zarnet::GameEntry entry;
    entry.game_id = u8"facade_game";
    entry.mod_game_id = "game";
    zarnet::register_game(entry);
    add_package({.id = "f1", .enabled_by_default = true});
    add_package({.id = "f2", .game = "never_registered"});
    ZipWriter().add("mod.json", "{").write(mods / "f3.nzm");

    initialize_mods();
    EXPECT_TRUE(fs::is_directory(root / "mod_config"));
    EXPECT_EQ(get_mods_directory(), root / "mods");
    ::testing::internal::CaptureStdout();
    scan_mods();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error opening mod " + (mods / "f2.nzm").string() + ": "), std::string::npos) << out;
    EXPECT_NE(out.find("(never_registered)\n"), std::string::npos) << out;
    // The parser says where the manifest broke: after "{", at its end.
    EXPECT_NE(out.find("Error opening mod " + (mods / "f3.nzm").string() + ": " +
                       error_to_string(ModOpenError::FailedToParseManifest) + " (parse error at line 1, column 2: "),
              std::string::npos)
        << out;
    EXPECT_TRUE(is_mod_enabled("f1"));
    enable_mod("f1", false);
    EXPECT_FALSE(is_mod_enabled("f1"));
    EXPECT_EQ(get_mod_id(0), "f1");
    EXPECT_EQ(get_mod_order_index("f1"), 0u);
    set_mod_config_value("f1", "volume", ConfigValueVariant{2.0});
    EXPECT_EQ(get_mod_config_value(std::size_t{0}, "volume"), ConfigValueVariant{2.0});
    set_latest_game_mode_id("mode");
    EXPECT_EQ(get_latest_game_mode_id(), "mode");
    // Once the game has started nothing is closed.
    ASSERT_TRUE(velmoor::request_game_start());
    EXPECT_FALSE(close_mods());
    EXPECT_TRUE(get_details_for_mod("f1").has_value());
    velmoor::reset_game_status();
    EXPECT_TRUE(close_mods());
    EXPECT_TRUE(get_all_mod_details("").empty());
    // The process-wide context outlives the test's folder: write nothing there.
    {
        std::lock_guard lock(mod_context_mutex());
        mod_context().set_mods_config_path({});
        mod_context().set_mod_config_directory({});
    }
    // Nor leave its saver thread to the tests after this one (as the runtime's
    // shutdown ends it): they fork children.
    stop_mod_saver();
}

} // namespace
