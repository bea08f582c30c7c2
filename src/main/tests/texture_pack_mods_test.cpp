// Texture packs shipped as mods: the content type and the ".lmz" container
// registered with a mod context, a zipped pack without a manifest and a
// folder mod with a pack switch opened from a mods folder, and their
// enable callbacks reaching the texture cache through the pack actions;
// packs as archivers make them, copied in or installed; and the files of a
// pack the renderer reads, which must be readable.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archivers.hpp"
#include "big_texture_pack.hpp"
#include "child_process.hpp"
#include "lumir/lumir_texture_cache.h"
#include "qrv/texture_pack_loading.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mods.hpp"
#include "zarnet/paths.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using zarnet::mods::ModContext;
using zarnet::mods::ModContentTypeId;

constexpr uint64_t HashZipped = 0x00000000000000a1ull, HashFolder = 0x00000000000000b2ull;

// "lumir.json" replacing one hash with "tex/<hash>.png".
std::string pack_database(uint64_t hash) {
    Lumir::ReplacementDatabase database;
    database.configuration.defaultOperation = Lumir::ReplacementOperation::Stall;
    Lumir::ReplacementTexture texture;
    texture.path = "tex/" + Lumir::ReplacementDatabase::hashToString(hash);
    texture.hashes.lumir = Lumir::ReplacementDatabase::hashToString(hash);
    database.textures.push_back(texture);
    return nlohmann::json(database).dump(4);
}

// The eight-byte signature is all pack loading looks at before a batch decodes it.
const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

std::string bytes_text(const zarnet_test::ZipWriter& zip) {
    const std::vector<uint8_t> bytes = zip.bytes();
    return std::string(bytes.begin(), bytes.end());
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The mod system's order and files, read from the test's own context.
class ContextModOrder : public qrv::TexturePackModOrder {
public:
    explicit ContextModOrder(ModContext& context) : context_(context) {}
    uint64_t order_index(const std::string& mod_id) override {
        const size_t index = context_.get_mod_order_index(mod_id);
        return index == ~size_t(0) ? no_position : uint64_t(index);
    }
    std::filesystem::path mod_filename(const std::string& mod_id) override { return context_.get_mod_filename(mod_id); }

private:
    ModContext& context_;
};

// The installer asks the mod system's own context, which start-up gives the
// game and the texture packs.
void register_as_start_up_does() {
    static const bool registered = [] {
        zarnet::mods::register_game("game");
        qrv::register_texture_packs();
        return true;
    }();
    ASSERT_TRUE(registered);
}

class TexturePackMods : public testing::Test {
protected:
    void SetUp() override {
        root = zarnet_test::make_temp_folder("qrv-pack-mods");
        mods = root / "mods";
        fs::create_directories(mods);
        qrv::TexturePackAction dropped;
        while (qrv::texture_pack_action_queue().try_dequeue(dropped)) {
        }
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs each content-type callback of a mod as loading mods at game start does.
    void enable(ModContext& context, const std::string& mod_id) {
        for (size_t i = 0; i < context.num_opened_mods(); i++) {
            const zarnet::mods::ModHandle& mod = context.get_opened_mod(i);
            if (mod.manifest.mod_id != mod_id) continue;
            for (ModContentTypeId type : mod.mod_content_types) {
                if (auto callback = context.get_content_type(type).on_enabled) callback(context, mod);
            }
        }
    }

    fs::path root, mods;
};

TEST_F(TexturePackMods, PacksShippedAsModsLoadLikeFolderPacks) {
    // A zipped pack without a manifest, and a folder mod whose pack is
    // switched off by its own option.
    zarnet_test::ZipWriter()
        .add("lumir.json", pack_database(HashZipped))
        .add("tex/" + Lumir::ReplacementDatabase::hashToString(HashZipped) + ".png", png_signature)
        .write(mods / "zipped.lmz");
    const nlohmann::json manifest = {
        {"game_id", "game"},
        {"id", "switched"},
        {"display_name", "Switched pack"},
        {"version", "1.0.0"},
        {"authors", {"someone"}},
        {"minimum_zarnet_version", "0.1.0"},
        {"config_schema",
         {{"options",
           {{{"id", qrv::special_option_texture_pack_enabled}, {"name", "HD textures"}, {"type", "Bool"},
             {"default", false}}}}}}};
    write_text(mods / "switched" / "mod.json", manifest.dump());
    write_text(mods / "switched" / "lumir.json", pack_database(HashFolder));
    write_text(mods / "switched" / "tex" / (Lumir::ReplacementDatabase::hashToString(HashFolder) + ".png"),
               png_signature);

    ModContext context;
    context.register_game("game");
    const ModContentTypeId pack = qrv::register_texture_packs(context);
    const zarnet::mods::ModContainerType* container = context.find_container_type(".lmz");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->supported_content_types, std::vector<ModContentTypeId>{pack});
    EXPECT_FALSE(container->requires_manifest);
    EXPECT_TRUE(context.is_content_runtime_toggleable(pack));

    const auto errors = context.scan_mod_folder(mods);
    for (const auto& error : errors) ADD_FAILURE() << error.mod_path << ": " << int(error.error) << " " << error.error_param;
    ASSERT_EQ(context.num_opened_mods(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(context.get_opened_mod(i).mod_content_types, std::vector<ModContentTypeId>{pack}) << i;
    }
    EXPECT_EQ(context.get_mod_filename("zipped"), mods / "zipped.lmz");

    Lumir::TextureCache cache(nullptr, nullptr, nullptr);
    qrv::TextureCachePackLoader loader(cache);
    ContextModOrder order(context);
    qrv::TexturePackSet packs;
    const auto task = [&] { return packs.check_actions(qrv::texture_pack_action_queue(), order, &loader); };

    enable(context, "zipped");
    enable(context, "switched");
    ASSERT_TRUE(task());
    EXPECT_TRUE(cache.hasReplacement(HashZipped));
    EXPECT_FALSE(cache.hasReplacement(HashFolder)) << "its option is off";

    // The mod menu flips the option.
    qrv::secondary_enable_texture_pack("switched");
    ASSERT_TRUE(task());
    EXPECT_TRUE(cache.hasReplacement(HashZipped));
    EXPECT_TRUE(cache.hasReplacement(HashFolder));

    // Disabling the zipped mod at run time unloads its pack alone.
    context.get_content_type(pack).on_disabled(context, context.get_opened_mod(0).manifest.mod_id == "zipped"
                                                            ? context.get_opened_mod(0)
                                                            : context.get_opened_mod(1));
    ASSERT_TRUE(task());
    EXPECT_FALSE(cache.hasReplacement(HashZipped));
    EXPECT_TRUE(cache.hasReplacement(HashFolder));
    EXPECT_FALSE(task()) << "nothing queued, nothing rebuilt";
}

// A pack and a mod as users make them, with the archivers themselves:
// bsdtar run on "." in each folder (entries "./lumir.json", "./tex/…"), and
// the two put in a folder zipped with `zip -r Pack.zip Pack/` from outside
// it. Copied into the mods folder by hand, or installed from either package,
// both are listed by the scan, the pack as a texture pack whose database and
// image the renderer finds.
TEST_F(TexturePackMods, PacksAndModsAsArchiversMakeThemAreListedAndTheirPackLoads) {
    const fs::path work = root / "work";
    const std::string image = "tex/" + Lumir::ReplacementDatabase::hashToString(HashZipped) + ".png";
    zarnet_test::write_tree(work / "hd", {{"lumir.json", pack_database(HashZipped)}, {image, png_signature}});
    const nlohmann::json manifest = {{"game_id", "game"},       {"id", "coolmod"},
                                     {"display_name", "Cool"},  {"version", "1.0.0"},
                                     {"authors", {"someone"}},  {"minimum_zarnet_version", "0.1.0"}};
    zarnet_test::write_tree(work / "coolmod",
                            {{"mod.json", manifest.dump()}, {"mod_syms.bin", "symbols"}, {"mod_binary.bin", "code"}});
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "hd", work / "Pack" / "hd.lmz"));
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "coolmod", work / "Pack" / "coolmod.nzm"));
    ASSERT_TRUE(zarnet_test::zip_folder_from_outside(work / "Pack", work / "Pack.zip"));
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "Pack", work / "PackDot.zip"));

    register_as_start_up_does();
    zarnet::register_config_path(root);
    for (const char* how : {"copied", "Pack.zip", "PackDot.zip"}) {
        SCOPED_TRACE(how);
        fs::remove_all(mods);
        fs::create_directories(mods);
        if (std::string(how) == "copied") {
            fs::copy_file(work / "Pack" / "hd.lmz", mods / "hd.lmz");
            fs::copy_file(work / "Pack" / "coolmod.nzm", mods / "coolmod.nzm");
        } else {
            zarnetui::ModInstaller::Result result;
            zarnetui::ModInstaller::start_mod_installation({work / how}, {}, result);
            ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
            std::vector<std::string> errors;
            zarnetui::ModInstaller::finish_mod_installation(result, errors);
            ASSERT_TRUE(errors.empty()) << errors.front();
        }

        ModContext context;
        context.register_game("game");
        const ModContentTypeId pack = qrv::register_texture_packs(context);
        for (const auto& error : context.scan_mod_folder(mods)) {
            ADD_FAILURE() << zarnet::mods::describe_open_failure(error);
        }
        std::map<std::string, std::vector<ModContentTypeId>> listed;
        for (size_t i = 0; i < context.num_opened_mods(); i++) {
            listed[context.get_opened_mod(i).manifest.mod_id] = context.get_opened_mod(i).mod_content_types;
        }
        EXPECT_EQ(listed, (std::map<std::string, std::vector<ModContentTypeId>>{
                              {"coolmod", {context.get_code_content_type_id()}}, {"hd", {pack}}}));
        EXPECT_EQ(context.get_mod_filename("hd"), mods / "hd.lmz");

        Lumir::TextureCache cache(nullptr, nullptr, nullptr);
        qrv::TextureCachePackLoader loader(cache);
        ContextModOrder order(context);
        qrv::TexturePackSet packs;
        enable(context, "hd");
        ASSERT_TRUE(packs.check_actions(qrv::texture_pack_action_queue(), order, &loader));
        EXPECT_TRUE(cache.hasReplacement(HashZipped));
    }
    zarnet::register_config_path({});
}

// A pack whose database the renderer could never read (a damaged entry), or
// reads and cannot parse (cut short, an array, an empty file), carries no
// texture: the scan leaves it out with the reason, whether it lies in the
// mods folder as a package or as a folder, and an update of an installed,
// enabled pack that carries one, dropped or inside a package, is refused
// with that reason while the installed pack stays listed, enabled and
// loading its texture.
TEST_F(TexturePackMods, APackWhoseDatabaseDoesNotReadIsRefusedAndTheInstalledPackStays) {
    register_as_start_up_does();
    const std::string image = "tex/" + Lumir::ReplacementDatabase::hashToString(HashZipped) + ".png";
    const std::string good =
        bytes_text(zarnet_test::ZipWriter().add("lumir.json", pack_database(HashZipped)).add(image, png_signature));
    zarnet_test::ZipWriterEntry damaged;
    damaged.name = "lumir.json";
    damaged.data = pack_database(HashFolder);
    damaged.method = zarnet_test::ZipMethod::Deflate;
    damaged.declared_crc = 0x12345678;
    const auto with_database = [&](const std::string& text) {
        zarnet_test::ZipWriterEntry database;
        database.name = "lumir.json";
        database.data = text;
        database.method = zarnet_test::ZipMethod::Deflate;
        return database;
    };
    const std::string read_error = "Error reading mod file(s) (lumir.json: ";
    struct Case {
        const char* what;
        zarnet_test::ZipWriterEntry database;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a damaged entry", damaged,
         "Mod is an invalid zip file (damaged entry data: \"lumir.json\": CRC-32 mismatch)"},
        {"cut short", with_database(R"({"configuration": {"configurationVersion": 3,)"),
         read_error + "parse error at line 1, column 46: syntax error while parsing object key - unexpected end of "
                      "input; expected string literal)"},
        {"an array", with_database("[]"), read_error + "type must be object, but is array)"},
        {"empty", with_database(""), read_error + "the file is empty)"},
    };

    zarnet::register_config_path(root);
    zarnet::mods::initialize_mods();
    const auto listed = [] {
        zarnet::mods::scan_mods();
        std::vector<std::string> ids;
        for (const auto& mod : zarnet::mods::get_all_mod_details("game")) ids.push_back(mod.mod_id);
        return ids;
    };
    // What a game start makes of the folder: the packs the scan opens, enabled, and what they replace.
    const auto loads_texture = [&] {
        ModContext context;
        context.register_game("game");
        qrv::register_texture_packs(context);
        context.scan_mod_folder(mods);
        Lumir::TextureCache cache(nullptr, nullptr, nullptr);
        qrv::TextureCachePackLoader loader(cache);
        ContextModOrder order(context);
        qrv::TexturePackSet packs;
        enable(context, "hd");
        packs.check_actions(qrv::texture_pack_action_queue(), order, &loader);
        return cache.hasReplacement(HashZipped);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = bytes_text(zarnet_test::ZipWriter().add(c.database).add(image, png_signature));
        // Put in the mods folder by hand, zipped or as a folder: the scan says why it left it out.
        for (const bool folder : {false, true}) {
            fs::remove_all(mods);
            fs::create_directories(mods);
            const std::string name = folder ? "hd" : "hd.lmz";
            if (folder) {
                if (c.database.declared_crc) continue;  // a folder's file has no checksum to fail
                write_text(mods / "hd" / "mod.json", nlohmann::json{{"game_id", "game"}, {"id", "hd"},
                                                                    {"display_name", "HD"}, {"version", "1.0.0"},
                                                                    {"authors", {"someone"}},
                                                                    {"minimum_zarnet_version", "0.1.0"}}
                                                         .dump());
                write_text(mods / "hd" / "lumir.json", c.database.data);
            } else {
                write_text(mods / name, bad);
            }
            ModContext context;
            context.register_game("game");
            qrv::register_texture_packs(context);
            testing::internal::CaptureStdout();
            const auto errors = context.scan_mod_folder(mods);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(zarnet::mods::describe_open_failure(errors[0]), "\"" + name + "\" was not loaded: " + c.reason);
            EXPECT_EQ(context.num_opened_mods(), 0u);
        }

        fs::remove_all(mods);
        fs::create_directories(mods);
        write_text(mods / "hd.lmz", good);
        ASSERT_EQ(listed(), std::vector<std::string>{"hd"});
        zarnet::mods::enable_mod("hd", true);
        ASSERT_TRUE(loads_texture());
        for (const bool packaged : {false, true}) {
            SCOPED_TRACE(packaged ? "in a package" : "dropped");
            const fs::path path = root / (packaged ? "update.zip" : "hd.lmz");
            write_text(path, packaged ? bytes_text(zarnet_test::ZipWriter().add("Pack/hd.lmz", bad)) : bad);
            zarnetui::ModInstaller::Result result;
            zarnetui::ModInstaller::start_mod_installation({path}, {}, result);
            EXPECT_EQ(result.error_messages,
                      std::vector<std::string>{"Unable to install hd.lmz" +
                                               std::string(packaged ? " from update.zip" : "") + ": " + c.reason +
                                               "."});
            EXPECT_TRUE(result.pending_installations.empty());
            std::vector<std::string> ignored;
            zarnetui::ModInstaller::cancel_mod_installation(result, ignored);
            std::ifstream in(mods / "hd.lmz", std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == good)
                << "the installed pack was replaced";
            EXPECT_EQ(listed(), std::vector<std::string>{"hd"});
            EXPECT_TRUE(zarnet::mods::is_mod_enabled("hd"));
            EXPECT_TRUE(loads_texture());
        }
    }
    // A mod-list change still in its quiet second is written now, while the
    // folder is there (the saver writes from a path it copied).
    zarnet::mods::stop_mod_saver();
    zarnet::mods::close_mods();
    {
        std::lock_guard lock(zarnet::mods::mod_context_mutex());
        zarnet::mods::mod_context().set_mods_config_path({});
        zarnet::mods::mod_context().set_mod_config_directory({});
    }
    zarnet::register_config_path({});
}

// A database edited in place between two scans, to bytes of the same size,
// is judged by what it holds now: the renderer's verdict on a database is
// kept only for the bytes it was given.
TEST_F(TexturePackMods, ADatabaseEditedBetweenScansIsJudgedByWhatItHoldsNow) {
    const std::string good = pack_database(HashFolder);
    std::string bad = good;
    bad.front() = '[';  // same size, no longer an object
    write_text(mods / "hd" / "mod.json", nlohmann::json{{"game_id", "game"}, {"id", "hd"}, {"display_name", "HD"},
                                                        {"version", "1.0.0"}, {"authors", {"someone"}},
                                                        {"minimum_zarnet_version", "0.1.0"}}
                                             .dump());
    ModContext context;
    context.register_game("game");
    qrv::register_texture_packs(context);
    const auto scan_errors = [&](const std::string& database) {
        write_text(mods / "hd" / "lumir.json", database);
        testing::internal::CaptureStdout();
        const auto errors = context.scan_mod_folder(mods);
        testing::internal::GetCapturedStdout();
        return errors.size();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(scan_errors(good), 0u);
        EXPECT_EQ(scan_errors(bad), 1u);
    }
    EXPECT_EQ(scan_errors(good), 0u);
}

// A pack whose entries are named with '\' (".\lumir.json", "tex\…"), as the
// renderer reads them, is a texture pack to the scan and the installer too:
// its database is found the renderer's way, and its pack loads.
TEST_F(TexturePackMods, APackNamedWithBackslashesIsAPackToTheScanAndTheInstaller) {
    register_as_start_up_does();
    const std::string image = "tex\\" + Lumir::ReplacementDatabase::hashToString(HashZipped) + ".png";
    const std::string pack =
        bytes_text(zarnet_test::ZipWriter().add(".\\lumir.json", pack_database(HashZipped)).add(image, png_signature));
    write_text(root / "hd.lmz", pack);
    zarnet::register_config_path(root);
    zarnetui::ModInstaller::Result result;
    zarnetui::ModInstaller::start_mod_installation({root / "hd.lmz"}, {}, result);
    ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
    std::vector<std::string> errors;
    zarnetui::ModInstaller::finish_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    zarnet::register_config_path({});

    ModContext context;
    context.register_game("game");
    const ModContentTypeId type = qrv::register_texture_packs(context);
    for (const auto& error : context.scan_mod_folder(mods)) ADD_FAILURE() << zarnet::mods::describe_open_failure(error);
    ASSERT_EQ(context.num_opened_mods(), 1u);
    EXPECT_EQ(context.get_opened_mod(0).mod_content_types, std::vector<ModContentTypeId>{type});

    Lumir::TextureCache cache(nullptr, nullptr, nullptr);
    qrv::TextureCachePackLoader loader(cache);
    ContextModOrder order(context);
    qrv::TexturePackSet packs;
    enable(context, "hd");
    ASSERT_TRUE(packs.check_actions(qrv::texture_pack_action_queue(), order, &loader));
    EXPECT_TRUE(cache.hasReplacement(HashZipped));
}

// The files of a pack that the renderer reads (its database, low-mip cache
// and images, named as the renderer knows them) must be ones the zip reader
// can decode: otherwise the scan leaves the mod out and the installer
// refuses it, with the file and what to do. Files it never reads may be
// packed any way, and an image of a mod that is no texture pack is no file
// of a pack.
TEST_F(TexturePackMods, PackFilesTheRendererReadsMustBeDecodable) {
    using zarnet_test::deflate64_entry;
    using zarnet_test::encrypted_entry;
    using zarnet_test::ZipWriter;
    register_as_start_up_does();
    const std::string manifest = nlohmann::json{{"game_id", "game"},      {"id", "pack"},
                                                {"display_name", "Pack"}, {"version", "1.0.0"},
                                                {"authors", {"someone"}}, {"minimum_zarnet_version", "0.1.0"}}
                                     .dump();
    const std::string deflate64 = " is packed with Deflate64 (compression method 9), which this program cannot read; "
                                  "re-pack it with ordinary deflate";
    const std::string encrypted = " is encrypted, which this program cannot read; re-pack it without a password";
    struct Case {
        const char* file;
        ZipWriter zip;
        std::string reason;  // empty: loaded and installed
    };
    const std::vector<Case> cases = {
        {"image.nzm", ZipWriter().add("mod.json", manifest).add("lumir.json", "{}").add(deflate64_entry("tex/<b>.PNG", "i")),
         "\"tex/<b>.PNG\"" + deflate64},
        {"cache.lmz", ZipWriter().add("lumir.json", "{}").add(encrypted_entry("lumir-low-mip-cache.bin", "c")),
         "\"lumir-low-mip-cache.bin\"" + encrypted},
        {"database.lmz", ZipWriter().add("./", "").add(encrypted_entry("./lumir.json", "{}")),
         "\"./lumir.json\"" + encrypted},
        {"backslash.lmz", ZipWriter().add("lumir.json", "{}").add(deflate64_entry("tex\\.\\a.dds", "d")),
         "\"tex\\.\\a.dds\"" + deflate64},
        {"notes.lmz", ZipWriter().add("lumir.json", "{}").add(deflate64_entry("readme.txt", "r")), ""},
        {"no_pack.nzm", ZipWriter().add("mod.json", manifest).add(deflate64_entry("tex/a.png", "i")), ""},
    };
    zarnet::register_config_path(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(mods);
        fs::create_directories(mods);
        c.zip.write(mods / c.file);
        ModContext context;
        context.register_game("game");
        qrv::register_texture_packs(context);
        const auto errors = context.scan_mod_folder(mods);
        if (c.reason.empty()) {
            EXPECT_TRUE(errors.empty()) << zarnet::mods::describe_open_failure(errors.front());
            EXPECT_EQ(context.num_opened_mods(), 1u);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].error_param, c.reason);
            EXPECT_EQ(context.num_opened_mods(), 0u);
        }

        fs::rename(mods / c.file, root / c.file);
        zarnetui::ModInstaller::Result result;
        zarnetui::ModInstaller::start_mod_installation({root / c.file}, {}, result);
        const std::vector<std::string> messages =
            c.reason.empty() ? std::vector<std::string>{}
                             : std::vector<std::string>{"Unable to install " + std::string(c.file) + ": " + c.reason + "."};
        EXPECT_EQ(result.error_messages, messages);
        std::vector<std::string> ignored;
        zarnetui::ModInstaller::cancel_mod_installation(result, ignored);
        fs::remove(root / c.file);
    }
    zarnet::register_config_path({});
}


// The address space this process holds now, in bytes.
uint64_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Scans `folder` with the program's texture packs while the address space
// may grow by `room` bytes at most (as under `ulimit -v`), on standard error:
// "opened <id>" for each mod opened and "refused <why>" for each left out.
void scan_within(const fs::path& folder, uint64_t room) {
    ModContext context;
    context.register_game("game");
    qrv::register_texture_packs(context);
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    const rlimit narrowed{address_space_in_use() + room, limit.rlim_max};
    if (::setrlimit(RLIMIT_AS, &narrowed) != 0) std::fprintf(stderr, "setrlimit failed\n");
    const std::vector<zarnet::mods::ModOpenErrorDetails> errors = context.scan_mod_folder(folder);
    ::setrlimit(RLIMIT_AS, &limit);
    for (size_t i = 0; i < context.num_opened_mods(); i++) {
        std::fprintf(stderr, "opened %s\n", context.get_opened_mod(i).manifest.mod_id.c_str());
    }
    for (const auto& error : errors) std::fprintf(stderr, "refused %s\n", zarnet::mods::describe_open_failure(error).c_str());
}

// A pack of 200,000 images whose database of 200,000 entries is 35 MB,
// checked by the scan under an address-space limit, as under `ulimit -v` or
// strict overcommit. A check building the whole document of the database
// needed several times the database and ended the program when memory ran
// out (the JSON library's destructor allocates while unwinding, through
// std::terminate); streamed, it fits in a little above the file itself, and
// the mod after the pack opens too. With too little room even to read the
// database, the pack is refused with that reason and the scan goes on.
TEST(TexturePackScan, ALargePackDatabaseIsCheckedWithinAnAddressSpaceLimit) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
#endif
    // Room for the pack's list of 200,000 files, the database read whole and
    // the check, with some to spare; a whole document of the database needs
    // about 190 MB more. Too little to read the database whole.
    constexpr uint64_t room = uint64_t{220} << 20, tight = uint64_t{20} << 20;
    const zarnet_test::ChildResult child = zarnet_test::run_in_fresh_child([&] {
        std::string pattern = (fs::temp_directory_path() / "qrv-big-pack-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        const fs::path root = pattern;
        const std::string mod = bytes_text(zarnet_test::ZipWriter().add(
            "mod.json", nlohmann::json{{"game_id", "game"}, {"id", "z"}, {"display_name", "Z"}, {"version", "1.0.0"},
                                       {"authors", {"someone"}}, {"minimum_zarnet_version", "0.1.0"}}
                            .dump()));
        // Written by a child, so that nothing of their making stays in this
        // process's address space.
        zarnet_test::run_in_child([&] {
            fs::create_directories(root / "zipped");
            qrv_test::write_big_texture_pack(root / "zipped" / "hd.lmz", true);
            write_text(root / "zipped" / "z.nzm", mod);
            write_text(root / "loose" / "hd" / "mod.json",
                       nlohmann::json{{"game_id", "game"}, {"id", "hd"}, {"display_name", "HD"}, {"version", "1.0.0"},
                                      {"authors", {"someone"}}, {"minimum_zarnet_version", "0.1.0"}}
                           .dump());
            write_text(root / "loose" / "hd" / "lumir.json", qrv_test::big_pack_database());
            write_text(root / "loose" / "z.nzm", mod);
        });
        // The tight limit first: the address space only grows.
        scan_within(root / "loose", tight);
        std::fprintf(stderr, "then\n");
        scan_within(root / "zipped", room);
        fs::remove_all(root);
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal << ": " << child.err;
    ASSERT_EQ(child.exit_status, 0) << child.out << child.err;
    std::vector<std::string> lines;
    std::istringstream said(child.err);
    for (std::string line; std::getline(said, line);) {
        if (!line.starts_with("[")) lines.push_back(line);  // not the configuration's notes
    }
    ASSERT_EQ(lines.size(), 5u) << child.err;
    EXPECT_EQ(lines[0], "opened z");
    EXPECT_TRUE(lines[1].starts_with("refused \"hd\" was not loaded: Error reading mod file(s) (lumir.json: there "
                                     "was not enough memory to read it (3"))
        << lines[1];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"then", "opened hd", "opened z"}));
}

} // namespace
