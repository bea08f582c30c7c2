/*
 * Opens mods from zip packages, loose folders and memory, and checks the resulting handle or the
 * exact refusal. The tests share a fixture that builds a temporary mods folder, registers two
 * games and owns the context; helpers write packages or files there, and the context then opens
 * them. Most tests are tables of cases, where a case builds its own input and names the error and
 * the message expected. Later tests cover content types, the check made before installing, stored
 * configuration and malformed input. State that lives outside the fixture, such as the registered
 * configuration path, is set before a mod is opened and reset afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#define ZARNET_TEST_DEFINE_ALLOC_PROBE
#include "resource_probe.hpp"
#include "zarnet/mods.hpp"
#include "zarnet/paths.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace zarnet::mods;
using zarnet::config::ConfigValueVariant;
using zarnet_test::ZipMethod;
using zarnet_test::ZipWriter;
using zarnet_test::ZipWriterEntry;

namespace {

// 1048576 bytes. The manifest's size limit shows up as this number in the expected messages, and
// the same amount bounds the largest single allocation while a malformed mod is refused.
constexpr std::uint64_t kMiB = 1u << 20;

// A valid manifest that tests bend as needed. "volume" has a default of 50 while "mode" has none
// and so reads as 0, its first option; the configuration tests rely on both values. The default
// game is one the fixture registers.
json manifest_json(const std::string& id, const std::string& game = "game") {
    return {{"game_id", game},
            {"id", id},
            {"display_name", "Mod " + id},
            {"version", "1.4.0-beta"},
            {"authors", {"someone"}},
            {"minimum_zarnet_version", "0.1.0"},
            {"config_schema",
             {{"options",
               {{{"id", "volume"}, {"name", "Volume"}, {"type", "Number"}, {"default", 50}},
                {{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "On"}}}}}}}};
}

// Creates missing parent folders, so one call is enough to start a loose mod. Binary mode keeps
// the bytes as given, and an existing file is replaced.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

std::string as_string(const std::vector<char>& v) { return {v.begin(), v.end()}; }

// GoogleTest builds a new fixture object for each test, so the context, its opened mods and its
// claimed ids start empty every time.
class ModOpening : public ::testing::Test {
protected:
    void SetUp() override {
        root = zarnet_test::make_temp_folder("zarnet-mods");
        mods = root / "mods";
        fs::create_directories(mods);
        fs::create_directories(root / "mod_config");
        // Opening a mod reads its stored configuration from `mod_config` under this path, so the
        // path is registered before any test opens one.
        zarnet::register_config_path(root);
        // Registration order gives the indices the tests expect: "game" is 0 and "other_game" is
        // 1.
        context.register_game("game");
        context.register_game("other_game");
    }
    void TearDown() override {
        // The configuration path is global, so it is cleared before the folder it names is
        // deleted.
        zarnet::register_config_path({});
        fs::remove_all(root);
    }

    fs::path package(const std::string& name, const ZipWriter& writer) {
        const fs::path path = mods / name;
        writer.write(path);
        return path;
    }

    // Puts the common case first: a manifest is required and no content types are listed. An empty
    // list does not mean "none"; all registered types are then looked for.
    ModOpenError open(const fs::path& path, std::string& error_param, bool requires_manifest = true,
                      const std::vector<ModContentTypeId>& types = {}) {
        return context.open_mod_from_path(path, error_param, types, requires_manifest);
    }

    fs::path root;
    fs::path mods;
    ModContext context;
};

// --- The three forms -----------------------------------------------------------

enum class Form { ZipStored, ZipDeflate, Folder, Memory };

class ModForms : public ModOpening, public ::testing::WithParamInterface<Form> {};

// One set of files goes through all four forms and must give the same mod, so everything after the
// switch is shared. What differs is how the mod gets in and whether it has a root path.
TEST_P(ModForms, OpenWithManifestContentsConfigurationAndThumbnail) {
    const Form form = GetParam();
    const std::string manifest = manifest_json("alpha").dump();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"mod.json", manifest}, {"thumb.png", "PNG bytes"}, {"patch.bps", "BPS1"}, {"data/readme.txt", "x"}};
    ZipWriter writer;
    for (const auto& [name, data] : files) {
        // Deflate is used for its own form; the in-memory archive is stored, and the folder form
        // does not use the writer's output at all.
        writer.add(name, data, form == Form::ZipDeflate ? ZipMethod::Deflate : ZipMethod::Stored);
    }
    // Declared at test scope so that the bytes are still there when files are read through the
    // mod's handle long after opening.
    const std::vector<std::uint8_t> bytes = writer.bytes();

    // Starts with leftover text to show that opening from a path clears the parameter on success.
    // The memory form has it cleared by the test itself.
    std::string error_param = "stale";
    ModOpenError error;
    fs::path path;
    switch (form) {
    case Form::ZipStored:
    case Form::ZipDeflate:
        path = package("alpha.nzm", writer);
        error = open(path, error_param);
        break;
    case Form::Folder:
        path = mods / "alpha_folder";
        for (const auto& [name, data] : files) write_text(path / name, data);
        error = open(path, error_param);
        break;
    case Form::Memory:
        error_param.clear();
        error = context.open_mod_from_memory(bytes, error_param, {}, true);
        break;
    }
    ASSERT_EQ(error, ModOpenError::Good) << error_param;
    EXPECT_EQ(error_param, "");
    ASSERT_EQ(context.num_opened_mods(), 1u);
    const ModHandle& mod = context.get_opened_mod(0);
    EXPECT_EQ(mod.manifest.mod_id, "alpha");
    EXPECT_EQ(mod.manifest.display_name, "Mod alpha");
    // For the memory form `path` was not assigned, so this expects an empty root path.
    EXPECT_EQ(mod.manifest.mod_root_path, path);
    EXPECT_EQ(mod.game_indices, std::vector<std::size_t>{0});
    // The one content file among the entries is patch.bps, which belongs to type 1. The thumbnail
    // and the text file add no type.
    EXPECT_EQ(mod.mod_content_types, std::vector<ModContentTypeId>{ModContentTypeId{1}});
    EXPECT_FALSE(mod.runtime_toggleable);
    EXPECT_EQ(as_string(context.get_mod_thumbnail("alpha")), "PNG bytes");
    EXPECT_TRUE(context.get_mod_thumbnail("nobody").empty());
    ASSERT_NE(context.get_mod_config("alpha"), nullptr);
    EXPECT_EQ(context.get_mod_config("nobody"), nullptr);
    EXPECT_EQ(context.get_mod_config("alpha")->get_id(), "alpha");
    // The manifest gives the default as the integer 50; a Number option holds it as a double.
    EXPECT_EQ(context.get_mod_config("alpha")->get_option_value("volume"), ConfigValueVariant(50.0));
    EXPECT_EQ(context.get_mod_config("alpha")->get_json_config()["mod_version"], "1.4.0-beta");

    // Files by exact name, folders included.
    bool exists = false;
    EXPECT_EQ(as_string(mod.manifest.file_handle->read_file("data/readme.txt", exists)), "x");
    EXPECT_TRUE(exists);
    // Names match by exact case in a folder as well as in an archive, so a mod behaves alike in
    // both forms.
    mod.manifest.file_handle->read_file("Data/readme.txt", exists);
    EXPECT_FALSE(exists);
    // "data" is a folder in the loose form and a mere prefix of an entry name in the archives;
    // neither counts as a file.
    EXPECT_FALSE(mod.manifest.file_handle->file_exists("data"));
    EXPECT_FALSE(mod.manifest.file_handle->file_exists("PATCH.BPS"));
    EXPECT_TRUE(mod.manifest.file_handle->file_exists("patch.bps"));
}

std::string form_name(const ::testing::TestParamInfo<Form>& info) {
    // Indexed by the enum's value, so this list must stay in the order of Form. Test names may
    // hold only letters, digits and underscores.
    static const char* const names[] = {"zip_stored", "zip_deflate", "folder", "memory"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forms, ModForms,
                         ::testing::Values(Form::ZipStored, Form::ZipDeflate, Form::Folder, Form::Memory), form_name);

// --- Failures while opening ------------------------------------------------------

struct OpenFailure {
    const char* name;
    // Builds the mod under `mods` and returns its path.
    std::function<fs::path(const fs::path& mods)> build;
    // False allows a package without mod.json, which then takes its identity from its file name.
    bool requires_manifest;
    ModOpenError error;
    const char* error_param; // a part of it; "" when it must be empty
};

fs::path zip_at(const fs::path& path, const ZipWriter& writer) {
    writer.write(path);
    return path;
}

// The builders run later, inside the tests, so they capture `good` by value; a reference would
// dangle once this function has returned. The last two cases depend on how a stem is cut at the
// last dot: "..nzm" gives the id "." and "...nzm" gives "..", and both name folders instead of
// files.
std::vector<OpenFailure> open_failures() {
    using E = ModOpenError;
    const std::string good = manifest_json("m").dump();
    return {
        {"missing", [](const fs::path& m) { return m / "none.nzm"; }, true, E::DoesNotExist, ""},
        {"not_a_zip",
         [](const fs::path& m) {
             // Longer than the 22 bytes of a zip end record, so the search for that record really
             // runs and fails, and the file is not refused merely for being short.
             write_text(m / "plain.nzm", "just some text, long enough to search for a directory record");
             return m / "plain.nzm";
         },
         true, E::InvalidZip, "not a zip archive"},
        {"truncated",
         [good](const fs::path& m) {
             auto bytes = ZipWriter().add("mod.json", good, ZipMethod::Deflate).bytes();
             // A zip keeps its directory at the end, so dropping the second half removes the
             // record from which reading starts.
             bytes.resize(bytes.size() / 2);
             write_text(m / "cut.nzm", std::string(bytes.begin(), bytes.end()));
             return m / "cut.nzm";
         },
         true, E::InvalidZip, "not a zip archive"},
        {"fifo",
         [](const fs::path& m) {
             ::mkfifo((m / "pipe.nzm").c_str(), 0600);
             // A FIFO exists but is neither file nor folder. Opening one for reading blocks until
             // a writer comes, so its type has to be looked at before it is opened.
             return m / "pipe.nzm";
         },
         true, E::NotAFileOrFolder, ""},
        {"folder_without_manifest",
         [](const fs::path& m) {
             // Gives the folder a content file, so what it lacks is the manifest alone.
             write_text(m / "loose" / "patch.bps", "x");
             return m / "loose";
         },
         true, E::NoManifest, ""},
        {"package_without_manifest",
         [](const fs::path& m) { return zip_at(m / "p.nzm", ZipWriter().add("patch.bps", "x")); }, true,
         E::NoManifest, ""},
        {"nested_manifest",
         [good](const fs::path& m) { return zip_at(m / "n.nzm", ZipWriter().add("inner/mod.json", good)); }, true,
         E::NoManifest, ""},
        {"capital_manifest",
         [good](const fs::path& m) { return zip_at(m / "c.nzm", ZipWriter().add("Mod.json", good)); }, true,
         E::NoManifest, ""},
        {"bad_manifest",
         [](const fs::path& m) {
             json j = manifest_json("m");
             // Two numbers where a version needs three. The message must carry the rejected text
             // itself.
             j["version"] = "1.0";
             return zip_at(m / "b.nzm", ZipWriter().add("mod.json", j.dump()));
         },
         true, E::InvalidVersionString, "1.0"},
        {"unregistered_game",
         [](const fs::path& m) {
             // The manifest is valid in form; the game it names was not registered by the fixture.
             return zip_at(m / "g.nzm", ZipWriter().add("mod.json", manifest_json("m", "elsewhere").dump()));
         },
         true, E::WrongGame, "elsewhere"},
        {"default_identity_dot_stem",
         [](const fs::path& m) { return zip_at(m / "..nzm", ZipWriter().add("patch.bps", "x")); }, false,
         E::FileError, "its file name gives it the id \".\", which cannot name a file; rename it"},
        {"default_identity_dotdot_stem",
         [](const fs::path& m) { return zip_at(m / "...nzm", ZipWriter().add("patch.bps", "x")); }, false,
         E::FileError, "its file name gives it the id \"..\", which cannot name a file; rename it"},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class ModOpenFailures : public ModOpening, public ::testing::WithParamInterface<OpenFailure> {};

// The builder gets the fixture's own mods folder, so a case leaves nothing for the next. Beyond
// the error itself, a refusal must leave no mod open.
TEST_P(ModOpenFailures, ReportTheirErrorAndOpenNothing) {
    const OpenFailure& c = GetParam();
    const fs::path path = c.build(mods);
    std::string error_param = "stale";
    EXPECT_EQ(open(path, error_param, c.requires_manifest), c.error);
    // An empty expectation needs its own branch: find("") succeeds in any string, so the search
    // below would accept leftover text.
    if (std::string(c.error_param).empty()) {
        EXPECT_EQ(error_param, "");
    } else {
        EXPECT_NE(error_param.find(c.error_param), std::string::npos) << error_param;
    }
    EXPECT_EQ(context.num_opened_mods(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Mods, ModOpenFailures, ::testing::ValuesIn(open_failures()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without mod.json the identity comes from the file name, less its last extension: "Texture
// Set.v2.pak" becomes "Texture Set.v2". The mod then counts for all registered games, here both.
TEST_F(ModOpening, PackageWithoutManifestGetsTheDefaultIdentityWhenAllowed) {
    const fs::path path = package("Texture Set.v2.pak", ZipWriter().add("patch.bps", "x").add("thumb.dds", "DDS"));
    std::string error_param;
    ASSERT_EQ(open(path, error_param, false), ModOpenError::Good) << error_param;
    const ModHandle& mod = context.get_opened_mod(0);
    EXPECT_EQ(mod.manifest.mod_id, "Texture Set.v2");
    EXPECT_EQ(mod.manifest.display_name, "Texture Set.v2");
    EXPECT_EQ(mod.manifest.authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(mod.manifest.version.to_string(), "0.0.0");
    EXPECT_EQ(mod.manifest.minimum_zarnet_version.to_string(), "0.0.0");
    EXPECT_TRUE(mod.manifest.enabled_by_default);
    EXPECT_FALSE(mod.manifest.custom_gamemode);
    EXPECT_EQ(mod.manifest.description, "");
    EXPECT_TRUE(mod.manifest.dependencies.empty());
    std::vector<std::size_t> games = mod.game_indices;
    // Sorted before comparing, so the test does not depend on the order in which the games are
    // listed.
    std::sort(games.begin(), games.end());
    EXPECT_EQ(games, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(as_string(mod.thumbnail), "DDS");
    EXPECT_EQ(mod.manifest.file_handle->file_exists("patch.bps"), true);
}

// An id is claimed as soon as a manifest with it is read, before the game is checked. "two" is
// refused for its game in c.nzm, yet d.nzm with the same id and a registered game is still a
// duplicate.
TEST_F(ModOpening, ASecondModOfOneIdIsADuplicateEvenAfterTheFirstWasForAnotherGame) {
    std::string error_param;
    ASSERT_EQ(open(package("a.nzm", ZipWriter().add("mod.json", manifest_json("one").dump())), error_param),
              ModOpenError::Good);
    EXPECT_EQ(open(package("b.nzm", ZipWriter().add("mod.json", manifest_json("one").dump())), error_param),
              ModOpenError::DuplicateMod);
    EXPECT_EQ(error_param, "one");

    EXPECT_EQ(open(package("c.nzm", ZipWriter().add("mod.json", manifest_json("two", "elsewhere").dump())),
                   error_param),
              ModOpenError::WrongGame);
    EXPECT_EQ(open(package("d.nzm", ZipWriter().add("mod.json", manifest_json("two").dump())), error_param),
              ModOpenError::DuplicateMod);
    EXPECT_EQ(error_param, "two");
    // Only "one" was opened; the claim on "two" has no opened mod behind it.
    EXPECT_EQ(context.num_opened_mods(), 1u);
}

// The DDS wins although the PNG was added first, so the order of entries does not decide.
// "Thumb.dds" is no thumbnail, since names match by exact case, and the mod still opens with empty
// bytes.
TEST_F(ModOpening, ThumbnailPrefersDdsOverPng) {
    struct Case {
        const char* id;
        std::vector<std::pair<const char*, const char*>> files;
        const char* thumbnail;
    };
    const Case cases[] = {{"both", {{"thumb.png", "PNG"}, {"thumb.dds", "DDS"}}, "DDS"},
                          {"png_only", {{"thumb.png", "PNG"}}, "PNG"},
                          {"neither", {{"Thumb.dds", "wrong case"}}, ""}};
    for (const Case& c : cases) {
        ZipWriter writer;
        writer.add("mod.json", manifest_json(c.id).dump());
        for (const auto& [name, data] : c.files) writer.add(name, data);
        std::string error_param;
        ASSERT_EQ(open(package(std::string(c.id) + ".nzm", writer), error_param), ModOpenError::Good) << c.id;
        EXPECT_EQ(as_string(context.get_mod_thumbnail(c.id)), c.thumbnail) << c.id;
    }
}

TEST_F(ModOpening, ContentTypesFollowTheListAskedForInItsOrder) {
    const ModContentTypeId texture = context.register_content_type({"textures.db", true, nullptr, nullptr, nullptr});
    ZipWriter writer;
    writer.add("mod.json", manifest_json("t").dump()).add("textures.db", "").add("mod_syms.bin", "");
    std::string error_param;
    // The list asks for the texture type and type 1. The package has no file of type 1, and its
    // mod_syms.bin belongs to type 0, which was not asked for, so the texture type alone remains
    // and the mod can be toggled at run time.
    ASSERT_EQ(open(package("t.nzm", writer), error_param, true, {texture, ModContentTypeId{1}}), ModOpenError::Good);
    EXPECT_EQ(context.get_opened_mod(0).mod_content_types, std::vector<ModContentTypeId>{texture});
    EXPECT_TRUE(context.get_opened_mod(0).runtime_toggleable);

    ZipWriter all;
    all.add("mod.json", manifest_json("u").dump()).add("textures.db", "").add("mod_syms.bin", "");
    ASSERT_EQ(open(package("u.nzm", all), error_param), ModOpenError::Good);
    // With no list given, the same files yield types 0 and texture, in the order of their ids.
    // Type 0 cannot be toggled while running, and one such type is enough to make the mod as a
    // whole not toggleable.
    EXPECT_EQ(context.get_opened_mod(1).mod_content_types, (std::vector<ModContentTypeId>{{0}, texture}));
    EXPECT_FALSE(context.get_opened_mod(1).runtime_toggleable);
}

// A content type's file is found by the path its own reader gives an entry
// ('\' read as '/' here, as the renderer reads texture packs), and, when
// its reader reads it whole first, it must read whole: a damaged or
// oversized one refuses the mod, folders too.
TEST_F(ModOpening, AContentFileIsFoundAsItsReaderNamesItAndMustReadWhole) {
    ModContentType whole{"db.json", true, nullptr, nullptr, nullptr};
    // Turns an entry name into the path its reader would use: ".\db.json" becomes "./db.json" and
    // then "db.json", which matches the type's file name.
    whole.entry_path = [](std::string_view name) {
        std::string path(name);
        std::replace(path.begin(), path.end(), '\\', '/');
        return path.starts_with("./") ? path.substr(2) : path;
    };
    // Setting a limit is what makes opening read the file in full. At 64, the 65 bytes used below
    // are one too many.
    whole.content_file_max_size = 64;
    const ModContentTypeId database = context.register_content_type(whole);
    // Has no size limit, so its presence is noted by name and its data is not read while opening.
    const ModContentTypeId marker = context.register_content_type({"marker.bin", true, nullptr, nullptr, nullptr});
    ZipWriterEntry damaged;
    damaged.name = "db.json";
    damaged.data = "{}";
    // A checksum that does not belong to the data "{}", so the entry is listed normally and fails
    // when it is read.
    damaged.declared_crc = 0x12345678;
    struct Case {
        const char* name;
        std::vector<ZipWriterEntry> entries; // beside the manifest; none: a folder with db.json of 65 bytes
        ModOpenError error;
        std::string error_param;
        std::vector<ModContentTypeId> types;
    };
    const auto stored = [](const char* name, std::string data) {
        ZipWriterEntry e;
        e.name = name;
        e.data = std::move(data);
        return e;
    };
    ZipWriterEntry damaged_marker = damaged;
    damaged_marker.name = "marker.bin";
    // In "damaged_twin" the raw names differ, so the archive has no duplicate, but both map to
    // db.json. Both must read whole, and the message names the raw entry that failed.
    // "unread_marker" has the same damage in a file that is not read, and opens.
    const std::vector<Case> cases = {
        {"plain", {stored("db.json", "{}")}, ModOpenError::Good, "", {database}},
        {"backslashed", {stored(".\\db.json", "{}")}, ModOpenError::Good, "", {database}},
        {"damaged", {damaged}, ModOpenError::InvalidZip, "damaged entry data: \"db.json\": CRC-32 mismatch", {}},
        {"damaged_twin", {stored("db.json", "{}"), [&] { ZipWriterEntry e = damaged; e.name = ".\\db.json"; return e; }()},
         ModOpenError::InvalidZip, "damaged entry data: \".\\db.json\": CRC-32 mismatch", {}},
        {"oversized", {stored("db.json", std::string(65, ' '))}, ModOpenError::InvalidZip,
         "entry too large: \"db.json\": declared size 65 is above the limit of 64", {}},
        {"folder", {}, ModOpenError::FileError, "db.json: size 65 is above the limit of 64", {}},
        {"unread_marker", {damaged_marker}, ModOpenError::Good, "", {marker}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = mods / c.name;
        // No entries stands for the folder form, where the limit gives a FileError with the file's
        // name instead of InvalidZip.
        if (c.entries.empty()) {
            write_text(path / "mod.json", manifest_json(c.name).dump());
            write_text(path / "db.json", std::string(65, ' '));
        } else {
            ZipWriter writer;
            writer.add("mod.json", manifest_json(c.name).dump());
            for (const ZipWriterEntry& e : c.entries) writer.add(e);
            path = package(std::string(c.name) + ".nzm", writer);
        }
        std::string error_param;
        EXPECT_EQ(open(path, error_param), c.error) << error_param;
        EXPECT_EQ(error_param, c.error_param);
        if (c.error == ModOpenError::Good) {
            // All cases share one context, so the mod just opened is the last one. Using the case
            // name as the id keeps them from being duplicates.
            EXPECT_EQ(context.get_opened_mod(context.num_opened_mods() - 1).mod_content_types, c.types);
        }
    }
}

// A content type's reader that reads its file whole also says whether it
// would take the bytes (the renderer parses a texture pack's database): a
// file it refuses refuses the mod with the file's name and the reader's
// reason, in a package (whichever entry of that path it is) and in a
// folder, at opening and in the installer's check alike. Each opening asks
// once for each such file, never again for the same bytes.
int content_checks = 0;
// An empty result means the bytes are accepted. A file must start with "{", so an empty one is
// refused as well. The counter goes up before the verdict, so refusals count too.
std::string database_error(std::span<const char> bytes) {
    content_checks++;
    return std::string_view(bytes.data(), bytes.size()).starts_with("{") ? "" : "not a database";
}

TEST_F(ModOpening, AContentFileItsReaderRefusesRefusesTheModWithItsReason) {
    ModContentType parsed{"db.json", true, nullptr, nullptr, nullptr};
    parsed.entry_path = [](std::string_view name) {
        std::string path(name);
        std::replace(path.begin(), path.end(), '\\', '/');
        return path.starts_with("./") ? path.substr(2) : path;
    };
    // The limit makes opening read the file whole, and those bytes are what the error function is
    // given.
    parsed.content_file_max_size = 64;
    parsed.content_file_error = database_error;
    const ModContentTypeId database = context.register_content_type(parsed);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // beside the manifest
        bool folder;
        std::string error_param; // empty: it opens
        int checks;
    };
    // In "bad_twin" both names map to db.json: the first passes, the second is refused, two checks
    // in all. In "backslashed" the first entry maps to "a/db.json", which is not the type's file,
    // so one check is made.
    const std::vector<Case> cases = {
        {"good", {{"db.json", "{}"}}, false, "", 1},
        {"bad", {{"db.json", "[]"}}, false, "db.json: not a database", 1},
        {"bad_twin", {{"db.json", "{}"}, {".\\db.json", "[]"}}, false, ".\\db.json: not a database", 2},
        {"backslashed", {{"a\\db.json", "x"}, {"db.json", "x"}}, false, "db.json: not a database", 1},
        {"good_folder", {{"db.json", "{}"}}, true, "", 1},
        {"bad_folder", {{"db.json", ""}}, true, "db.json: not a database", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = mods / c.name;
        ZipWriter writer;
        writer.add("mod.json", manifest_json(c.name).dump());
        for (const auto& [name, data] : c.files) {
            if (c.folder) write_text(path / name, data);
            else writer.add(name, data);
        }
        if (c.folder) write_text(path / "mod.json", manifest_json(c.name).dump());
        else path = package(std::string(c.name) + ".nzm", writer);

        // Reset after the package is built and just before opening, so the count belongs to this
        // single call.
        content_checks = 0;
        std::string error_param;
        const ModOpenError error = open(path, error_param);
        EXPECT_EQ(error, c.error_param.empty() ? ModOpenError::Good : ModOpenError::FileError) << error_param;
        EXPECT_EQ(error_param, c.error_param);
        EXPECT_EQ(content_checks, c.checks);
        if (error == ModOpenError::Good) {
            EXPECT_EQ(context.get_opened_mod(context.num_opened_mods() - 1).mod_content_types,
                      std::vector<ModContentTypeId>{database});
        }
        // The check takes a package handle, so folders have no counterpart to the part below.
        if (c.folder) continue;
        // The installer's check of the same package under another name.
        content_checks = 0;
        ModOpenError handle_error = ModOpenError::Good;
        std::string handle_param;
        auto handle = std::make_unique<ZipModFileHandle>(path, handle_error, handle_param);
        // The mod may already be open under this id from the step above, yet the check must give
        // the same verdict as opening did. It also reads the content again through its own handle,
        // hence the reset counter.
        const ModPackageCheck check = context.check_mod_package(std::move(handle), mods / "checked.nzm");
        EXPECT_EQ(check.error, error);
        EXPECT_EQ(check.error_param, c.error_param);
        EXPECT_EQ(content_checks, c.checks);
    }
}

// What the scan would make of a package put in the mods folder under a
// name, with nothing opened or claimed: an update of an opened mod is no
// duplicate, a name the scan skips is no mod, and every other check of
// opening it is made, with the default identity from the name given.
TEST_F(ModOpening, CheckingAPackageAsTheScanWouldClaimsNothing) {
    // Makes .pak a container that needs no manifest. Without it the scan would skip such names and
    // the default-identity cases below would fail for the wrong reason.
    ASSERT_TRUE(context.register_container_type("pak", {}, false));
    std::string error_param;
    ASSERT_EQ(open(package("one.nzm", ZipWriter().add("mod.json", manifest_json("one").dump())), error_param),
              ModOpenError::Good);
    // The handle is built over a span, which does not own its bytes. They are therefore written to
    // a vector of the caller, which must outlive the handle.
    const auto handle = [](const ZipWriter& writer, std::vector<std::uint8_t>& bytes) {
        bytes = writer.bytes();
        ModOpenError error = ModOpenError::Good;
        std::string param;
        auto zip = std::make_unique<ZipModFileHandle>(std::span<const std::uint8_t>(bytes), error, param);
        EXPECT_EQ(error, ModOpenError::Good) << param;
        return zip;
    };
    struct Case {
        const char* name;
        ZipWriter writer;
        ModOpenError error;
        std::string error_param;
        std::string id;
        bool has_manifest;
    };
    // ".nzm" is all stem and no extension, so the scan would skip it and its manifest is not even
    // read. A backslash is an ordinary character in a POSIX file name, so "HD\Set.pak" gives the
    // id "HD\Set", which is refused. Refusals made after the identity is known still report the
    // id.
    const std::vector<Case> cases = {
        {"update.nzm", ZipWriter().add("mod.json", manifest_json("one").dump()), ModOpenError::Good, "", "one", true},
        {".nzm", ZipWriter().add("mod.json", manifest_json("one").dump()), ModOpenError::NotAFileOrFolder, "", "", false},
        {"elsewhere.nzm", ZipWriter().add("mod.json", manifest_json("two", "nowhere").dump()), ModOpenError::WrongGame,
         "nowhere", "two", true},
        {"Named Set.pak", ZipWriter().add("notes.txt", "x"), ModOpenError::Good, "", "Named Set", false},
        {"..pak", ZipWriter().add("notes.txt", "x"), ModOpenError::FileError,
         "its file name gives it the id \".\", which cannot name a file; rename it", ".", false},
        {"HD\\Set.pak", ZipWriter().add("notes.txt", "x"), ModOpenError::FileError,
         "its file name gives it the id \"HD\\Set\", which cannot name a file; rename it", "HD\\Set", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        // The second argument only supplies a name: no file is written there, and the contents
        // come from the handle.
        const ModPackageCheck check = context.check_mod_package(handle(c.writer, bytes), mods / c.name);
        EXPECT_EQ(check.error, c.error);
        EXPECT_EQ(check.error_param, c.error_param);
        EXPECT_EQ(check.manifest.mod_id, c.id);
        EXPECT_EQ(check.has_manifest, c.has_manifest);
    }
    // The mod opened at the start is still the only one, whatever the checks answered.
    EXPECT_EQ(context.num_opened_mods(), 1u);
    // "two" was not claimed: a mod of that id still opens.
    EXPECT_EQ(open(package("two.nzm", ZipWriter().add("mod.json", manifest_json("two").dump())), error_param),
              ModOpenError::Good)
        << error_param;
}

// --- Stored configuration ----------------------------------------------------------

struct StoredCase {
    const char* name;
    json document;
    double volume;       // expected value after opening
    std::uint32_t mode;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredConfiguration : public ModOpening, public ::testing::WithParamInterface<StoredCase> {};

// The stored file is found by mod id, so cfg.json belongs to "cfg", and it must be written before
// the mod is opened. A document that does not fit leaves the manifest's defaults in place; it does
// not stop the mod from opening.
TEST_P(StoredConfiguration, AppliesOnlyTheModsOwnStorage) {
    const StoredCase& c = GetParam();
    write_text(root / "mod_config" / "cfg.json", c.document.dump());
    std::string error_param;
    ASSERT_EQ(open(package("cfg.nzm", ZipWriter().add("mod.json", manifest_json("cfg").dump())), error_param),
              ModOpenError::Good);
    auto* config = context.get_mod_config("cfg");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->get_option_value("volume"), ConfigValueVariant(c.volume));
    EXPECT_EQ(config->get_option_value("mode"), ConfigValueVariant(c.mode));
}

// "own" is the one case that changes anything: 75 replaces 50, and "on" matches the option "On"
// without regard to case, giving index 1. In the others the id is foreign or no string, the
// storage is missing or an array, or the document is no object, so 50 and 0 remain.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredConfiguration,
    ::testing::Values(
        StoredCase{"own", {{"mod_id", "cfg"}, {"storage", {{"volume", 75}, {"mode", "on"}}}}, 75.0, 1},
        StoredCase{"another_mods", {{"mod_id", "other"}, {"storage", {{"volume", 75}}}}, 50.0, 0},
        StoredCase{"id_not_string", {{"mod_id", 1}, {"storage", {{"volume", 75}}}}, 50.0, 0},
        StoredCase{"storage_missing", {{"mod_id", "cfg"}}, 50.0, 0},
        StoredCase{"storage_array", {{"mod_id", "cfg"}, {"storage", {75}}}, 50.0, 0},
        StoredCase{"not_an_object", json::array({1, 2}), 50.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModOpening, AStoredNumberOutOfRangeIsClampedWhenWrittenAsAnInteger) {
    // 1e300 is a valid JSON number far outside any integer type, so converting it directly would
    // be undefined in C++.
    write_text(root / "mod_config" / "big.json", R"({"mod_id": "big", "storage": {"volume": 1e300}})");
    std::string error_param;
    ASSERT_EQ(open(package("big.nzm", ZipWriter().add("mod.json", manifest_json("big").dump())), error_param),
              ModOpenError::Good);
    const json written = context.get_mod_config("big")->get_json_config();
    // The value is held at the largest 32-bit signed integer, 2^31 - 1.
    EXPECT_EQ(written["storage"]["volume"], 2147483647);
}

// --- Hostile mods -----------------------------------------------------------------------

struct Attack {
    const char* name;
    std::function<fs::path(const fs::path& mods)> build;
    ModOpenError error;
    const char* error_param; // a part of it
};

// Builds an entry from true contents and then lets `change` alter it. The change comes last, so it
// can override any field, such as a declared size or checksum that disagrees with the data.
ZipWriterEntry forged(const char* name, std::string data, std::function<void(ZipWriterEntry&)> change,
                      ZipMethod method = ZipMethod::Stored) {
    ZipWriterEntry e;
    e.name = name;
    e.data = std::move(data);
    e.method = method;
    change(e);
    return e;
}

fs::path id_package(const fs::path& m, const std::string& file, const std::string& id) {
    return zip_at(m / file, ZipWriter().add("mod.json", manifest_json(id).dump()));
}

// Puts a file beside the mods folder and links to it from inside a loose mod. When the link is to
// be mod.json itself, no real manifest is written, since a symlink cannot be created over an
// existing name; otherwise the mod has a valid manifest and just one link leading out.
fs::path loose_with_link(const fs::path& m, const char* linked_name) {
    const fs::path outside = m.parent_path() / "outside.json";
    write_text(outside, manifest_json("stolen").dump());
    const fs::path folder = m / "linked";
    fs::create_directories(folder);
    if (std::string(linked_name) != "mod.json") write_text(folder / "mod.json", manifest_json("linked").dump());
    fs::create_symlink(outside, folder / linked_name);
    return folder;
}

std::vector<Attack> attacks() {
    using E = ModOpenError;
    const std::string good = manifest_json("m").dump();
    // Despite the name these are spaces, 4 MiB of them. A single repeated byte compresses to very
    // little, so a small archive can hold far more than the limit.
    const std::string zeros(4 * kMiB, ' ');
    return {
        {"declared_4_gib",
         [good](const fs::path& m) {
             // 4 << 30 is 4294967296, one more than a 32-bit size field can hold, so the entry
             // needs the zip64 form. It must be refused on the declared size, before a buffer of
             // that size is asked for.
             return zip_at(m / "a.nzm", ZipWriter().add(forged("mod.json", good, [](auto& e) {
                 e.zip64 = true;
                 e.declared_size = std::uint64_t{4} << 30;
             })));
         },
         E::InvalidZip, "declared size 4294967296 is above the limit of 1048576"},
        {"manifest_over_cap",
         [zeros](const fs::path& m) {
             // The declared size is true here, 4194304, and is refused for being above 1048576.
             return zip_at(m / "a.nzm", ZipWriter().add("mod.json", zeros, ZipMethod::Deflate));
         },
         E::InvalidZip, "\"mod.json\": declared size 4194304"},
        {"zip_bomb",
         [zeros](const fs::path& m) {
             // A declared 512 bytes passes the size limit, so the excess can be noticed only while
             // inflating.
             return zip_at(m / "a.nzm", ZipWriter().add(forged("mod.json", zeros, [](auto& e) { e.declared_size = 512; },
                                                               ZipMethod::Deflate)));
         },
         E::InvalidZip, "inflates past its declared size of 512"},
        {"thumbnail_bomb",
         [good, zeros](const fs::path& m) {
             // The manifest is good, so opening gets as far as the thumbnail. This one uses
             // Zstandard, which has to stop at the declared 100 bytes just as inflating does.
             return zip_at(m / "a.nzm", ZipWriter().add("mod.json", good).add(forged(
                                            "thumb.png", zeros, [](auto& e) { e.declared_size = 100; }, ZipMethod::Zstd)));
         },
         E::InvalidZip, "\"thumb.png\": decompresses past"},
        {"crc_mismatch",
         [good](const fs::path& m) {
             return zip_at(m / "a.nzm",
                           ZipWriter().add(forged("mod.json", good, [](auto& e) { e.declared_crc = 0xDEADBEEF; })));
         },
         E::InvalidZip, "\"mod.json\": CRC-32 mismatch"},
        {"directory_past_end",
         [good](const fs::path& m) {
             ZipWriter w;
             w.add("mod.json", good);
             // Points the directory about 2 GiB into a file of a few hundred bytes, so the offset
             // must be compared with the archive's size before it is followed.
             w.directory_offset = 0x7FFFFFFF;
             return zip_at(m / "a.nzm", w);
         },
         E::InvalidZip, "lies outside the archive"},
        {"duplicate_entries",
         [good](const fs::path& m) {
             // The two manifests differ in id. Refusing the archive avoids having to choose which
             // of them counts.
             return zip_at(m / "a.nzm", ZipWriter().add("mod.json", good).add("mod.json", manifest_json("n").dump()));
         },
         E::InvalidZip, "two entries share one name: \"mod.json\""},
        {"parent_entry",
         [good](const fs::path& m) { return zip_at(m / "a.nzm", ZipWriter().add("../mod.json", good)); },
         E::InvalidZip, "unsafe entry name: \"../mod.json\""},
        {"absolute_entry",
         [good](const fs::path& m) { return zip_at(m / "a.nzm", ZipWriter().add("/mod.json", good)); },
         E::InvalidZip, "unsafe entry name: \"/mod.json\""},
        {"id_empty", [](const fs::path& m) { return id_package(m, "a.nzm", ""); }, E::IncorrectManifestFieldType,
         "id"},
        {"id_dotdot", [](const fs::path& m) { return id_package(m, "a.nzm", ".."); }, E::IncorrectManifestFieldType,
         "id"},
        {"id_slash", [](const fs::path& m) { return id_package(m, "a.nzm", "a/b"); }, E::IncorrectManifestFieldType,
         "id"},
        {"id_climb", [](const fs::path& m) { return id_package(m, "a.nzm", "../../x"); },
         E::IncorrectManifestFieldType, "id"},
        {"id_drive", [](const fs::path& m) { return id_package(m, "a.nzm", "C:\\x"); }, E::IncorrectManifestFieldType,
         "id"},
        {"loose_manifest_link_outside", [](const fs::path& m) { return loose_with_link(m, "mod.json"); },
         E::FileError, "mod.json: leads outside the mod folder"},
        {"loose_manifest_over_cap",
         [](const fs::path& m) {
             write_text(m / "huge" / "mod.json", "{}");
             // Grows the file to 1048577 bytes, one above the limit, by changing its length
             // instead of writing the data. The manifest is refused for its size, before its text
             // matters.
             fs::resize_file(m / "huge" / "mod.json", kMiB + 1);
             return m / "huge";
         },
         E::FileError, "mod.json: size 1048577 is above the limit of 1048576"},
    };
}

void PrintTo(const Attack& c, std::ostream* os) { *os << c.name; }

class HostileMods : public ModOpening, public ::testing::WithParamInterface<Attack> {};

// Looks at what a refusal leaves behind as well as at the error: opened mods, file descriptors, a
// mapping of the package, large allocations and files in `mod_config`.
TEST_P(HostileMods, AreRefusedLeavingNothingOpenOrAllocated) {
    const Attack& c = GetParam();
    const fs::path path = c.build(mods);
    // Counted after the input is built and before it is opened, so a difference later on comes
    // from opening.
    const std::size_t fds = zarnet_test::open_fd_count();
    std::string error_param;
    ModOpenError error;
    std::size_t largest;
    {
        // The probe lives in its own block around the call, so allocations made by the test's own
        // checks and messages are not measured.
        zarnet_test::AllocProbe probe;
        error = open(path, error_param);
        largest = probe.largest();
    }
    EXPECT_EQ(error, c.error) << error_param;
    EXPECT_NE(error_param.find(c.error_param), std::string::npos) << error_param;
    EXPECT_EQ(context.num_opened_mods(), 0u);
    EXPECT_EQ(zarnet_test::open_fd_count(), fds);
    EXPECT_FALSE(zarnet_test::is_mapped(path));
    // No single allocation may exceed 1 MiB, whatever sizes the archive declares; the case that
    // claims 4 GiB would break this if its size were believed.
    EXPECT_LE(largest, kMiB);
    EXPECT_TRUE(fs::is_empty(root / "mod_config")); // nothing written for a refused mod
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileMods, ::testing::ValuesIn(attacks()),
                         [](const auto& info) { return std::string(info.param.name); });

// Links are judged by where they lead: patch.bps leads out and is refused, while alias.bin and
// sub_link stay inside the folder and can be read. The mod itself still opens, because its
// manifest is a real file.
TEST_F(ModOpening, ALooseModReadsNothingOutsideItsFolder) {
    const fs::path folder = loose_with_link(mods, "patch.bps");
    write_text(folder / "sub" / "inner.bin", "inner");
    write_text(mods / "neighbour.txt", "neighbour");
    fs::create_symlink(folder / "sub" / "inner.bin", folder / "alias.bin");
    fs::create_symlink(folder / "sub", folder / "sub_link");
    std::string error_param;
    ASSERT_EQ(open(folder, error_param), ModOpenError::Good) << error_param;
    const ModHandle& mod = context.get_opened_mod(0);
    EXPECT_TRUE(mod.mod_content_types.empty()); // the escaping patch does not count

    struct Case {
        const char* name;
        ModOpenError error;
        bool exists;
        const char* content_or_reason;
    };
    // Three outcomes are kept apart. A name that leaves the folder, is absolute or is empty is an
    // error; a folder or a missing file is no error but does not exist; the rest give their
    // contents. "sub/./inner.bin" is fine, while "sub/../../neighbour.txt" climbs one level too
    // far.
    const Case cases[] = {
        {"patch.bps", ModOpenError::FileError, false, "patch.bps: leads outside the mod folder"},
        {"../neighbour.txt", ModOpenError::FileError, false, "not a name inside the mod folder"},
        {"sub/../../neighbour.txt", ModOpenError::FileError, false, "not a name inside"},
        {"/etc/hostname", ModOpenError::FileError, false, "not a name inside"},
        {"", ModOpenError::FileError, false, "not a name inside"},
        {"alias.bin", ModOpenError::Good, true, "inner"},
        {"sub_link/inner.bin", ModOpenError::Good, true, "inner"},
        {"sub/./inner.bin", ModOpenError::Good, true, "inner"},
        {"sub", ModOpenError::Good, false, ""},
        {"missing.bin", ModOpenError::Good, false, ""},
    };
    for (const Case& c : cases) {
        const ModFileRead read = mod.manifest.file_handle->read_file_checked(c.name);
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_EQ(read.exists, c.exists) << c.name;
        // file_exists has no way to give a reason, so a refused name must look absent there, in
        // agreement with the checked read.
        EXPECT_EQ(mod.manifest.file_handle->file_exists(c.name), c.exists) << c.name;
        if (c.error != ModOpenError::Good) {
            EXPECT_NE(read.error_param.find(c.content_or_reason), std::string::npos) << read.error_param;
            // A refused read must hand over no bytes, so a caller that ignores the error still
            // gets nothing from outside.
            EXPECT_TRUE(read.bytes.empty()) << c.name;
        } else {
            EXPECT_EQ(as_string(read.bytes), c.content_or_reason) << c.name;
        }
    }
}

} // namespace
