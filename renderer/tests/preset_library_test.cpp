// Preset library files: the written text, round trips of every library kind,
// merging, and what a malformed file or a failed save leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lumir/lumir_preset_draw_call.h"
#include "lumir/lumir_preset_lights.h"
#include "lumir/lumir_preset_material.h"
#include "lumir/lumir_preset_scene.h"
#include "temp_folder.hpp"

using namespace Lumir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, so the fixed file names used below do not clash between
// tests.
class PresetLibraryFiles : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = zarnet_test::make_temp_folder("lumir-presets");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps line ends as given, which the exact text comparisons need. The stream is a
    // temporary, so the file is flushed and closed before the next statement runs.
    static void write(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    // A file that cannot be opened yields an empty string, not an error, so a comparison with
    // expected text fails in the ordinary way.
    static std::string read(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The names of the temporary files of safe writes left in a folder.
std::string temporaryFiles(const fs::path &dir) {
    // Returns paths instead of a flag, so that a failed comparison with "" prints which files were
    // left behind.
    std::string found;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        // Matches ".temp" anywhere in the name, so a suffix added after it to make the name unique
        // does not hide the file.
        if (entry.path().filename().string().find(".temp") != std::string::npos) found += entry.path().string() + " ";
    }
    return found;
}

// Stands in for operator== on libraries: two of them count as equal when they write the same JSON.
// For an empty library the result stays null.
template <typename Library> json document(const Library &library) {
    json j;
    library.writeJson(j);
    return j;
}

// Each key field has a different value so that swapped fields show in the saved text. The second
// hash has all 64 bits set, which would lose digits if it passed through a double.
PresetDrawCall grassPreset() {
    PresetDrawCall preset;
    preset.key.tmemHashes[0] = 1;
    preset.key.tmemHashes[1] = ~uint64_t(0);
    preset.key.combineL = 2;
    preset.key.combineH = 3;
    preset.key.otherModeL = 4;
    preset.key.otherModeH = 5;
    preset.key.geometryMode = 6;
    preset.mask.otherModeL = 0xFFFFFFFFu;
    preset.mask.attribute = 256;
    preset.materialPresetName = "wet";
    return preset;
}

} // namespace

TEST_F(PresetLibraryFiles, SavedTextIsSortedIndentedAndEndsWithALineEnd) {
    PresetDrawCallLibrary library;
    library.presets["grass"] = grassPreset();
    const fs::path file = dir / "calls.json";
    ASSERT_TRUE(library.save(file));
    // Compares the full text, so indentation, key order and the final line end are all part of the
    // format kept here. Keys are sorted by name at each level, which is why "name" comes last and
    // not first.
    EXPECT_EQ(read(file), R"({
    "presets": [
        {
            "enabled": true,
            "key": {
                "combineH": 3,
                "combineL": 2,
                "geometryMode": 6,
                "otherModeH": 5,
                "otherModeL": 4,
                "tmemHashes": [
                    1,
                    18446744073709551615,
                    0,
                    0,
                    0,
                    0,
                    0,
                    0
                ]
            },
            "mask": {
                "attribute": 256,
                "geometryMode": 0,
                "otherModeH": 0,
                "otherModeL": 4294967295
            },
            "materialPresetName": "wet",
            "name": "grass"
        }
    ]
}
)");
    EXPECT_EQ(temporaryFiles(dir), "");

    // An empty library is the bare null, which reads back as an empty library.
    ASSERT_TRUE(PresetSceneLibrary().save(dir / "empty.json"));
    EXPECT_EQ(read(dir / "empty.json"), "null\n");
    PresetSceneLibrary scenes;
    // Put in before loading to show that an empty file adds nothing and also removes nothing.
    scenes.presets["kept"] = PresetScene();
    EXPECT_TRUE(scenes.load(dir / "empty.json"));
    EXPECT_EQ(scenes.presets.size(), 1u);
    // Both a null "presets" and a missing one count as no presets, and load still reports success.
    write(dir / "bare.json", "{\"presets\": null}");
    EXPECT_TRUE(scenes.load(dir / "bare.json"));
    write(dir / "bare.json", "{}");
    EXPECT_TRUE(scenes.load(dir / "bare.json"));
    EXPECT_EQ(scenes.presets.size(), 1u);
}

TEST_F(PresetLibraryFiles, PresetsAreWrittenInByteOrderOfTheirNames) {
    PresetSceneLibrary library;
    // Inserted out of order on purpose. The last name is a two-byte UTF-8 letter starting with
    // 0xC3, which comes after the ASCII names only if bytes are compared as unsigned.
    for (const char *name : {"b", "ab", "a", "B", "\xC3\xA9"}) library.presets[name] = PresetScene();
    const json written = document(library);
    std::string order;
    for (const json &element : written["presets"]) order += element["name"].get<std::string>() + ",";
    // 'B' is 0x42 and sorts before 'a' at 0x61, and "a" precedes "ab" because a prefix comes
    // first.
    EXPECT_EQ(order, "B,a,ab,b,\xC3\xA9,");
}

TEST_F(PresetLibraryFiles, EveryKindRoundTrips) {
    PresetDrawCallLibrary calls;
    calls.presets["grass"] = grassPreset();
    // Indexing creates a preset with constructor values, so this one differs from a fresh preset
    // in the flag alone.
    calls.presets["off"].enabled = false;

    PresetLightsLibrary lights;
    PresetLights &lamps = lights.presets["lamps"];
    lamps.lights["a"].description.position = {0.1f, 2, -3};
    lamps.lights["b"].enabled = false;
    lights.presets["dark"].enabled = false; // no lights: still kept

    PresetMaterialLibrary materials;
    PresetMaterial &wet = materials.presets["wet"];
    wet.description.roughnessFactor = 0.1f;
    wet.description.enabledAttributes = 0x40010u;
    wet.lightPresetName = "lamps";
    wet.lightScale = 2.5f;

    PresetSceneLibrary scenes;
    scenes.presets["night"].tonemapExposure = 0.7f;
    scenes.presets["day"].estimateAmbientLight = false;

    // A generic lambda serves all four library types. An ASSERT that fails inside returns from the
    // lambda only, so the remaining kinds are still tried.
    const auto roundTrip = [&](const auto &library, const char *name) {
        SCOPED_TRACE(name);
        using Library = std::decay_t<decltype(library)>;
        ASSERT_TRUE(library.save(dir / name));
        Library back;
        ASSERT_TRUE(back.load(dir / name));
        EXPECT_EQ(back.presets.size(), library.presets.size());
        // The sizes would also match if names or values had changed, so the contents are compared
        // through their JSON.
        EXPECT_EQ(document(back), document(library));
    };
    roundTrip(calls, "calls.json");
    roundTrip(lights, "lights.json");
    roundTrip(materials, "materials.json");
    roundTrip(scenes, "scenes.json");

    // A field missing from the writer would be absent from both documents above and go unnoticed,
    // so some values are checked directly in the loaded library.
    PresetLightsLibrary back;
    ASSERT_TRUE(back.load(dir / "lights.json"));
    EXPECT_EQ(back.presets.at("lamps").lights.at("a").description.position, (float3{0.1f, 2, -3}));
    EXPECT_FALSE(back.presets.at("dark").enabled);
}

TEST_F(PresetLibraryFiles, LoadMergesAndTheLastElementOfANameWins) {
    // The five elements leave two presets: the second "a" overrides the first, the empty name is
    // dropped, "c" is refused for lack of a description, and "d" is stored with 4 until the second
    // file brings 5.
    write(dir / "first.json", R"({"presets": [
        {"name": "a", "description": {}, "lightScale": 1},
        {"name": "", "description": {}, "lightScale": 9},
        {"name": "a", "description": {}, "lightScale": 2, "enabled": true},
        {"name": "c", "lightScale": 3},
        {"name": "d", "description": {}, "lightScale": 4}
    ]})");
    write(dir / "second.json", R"({"presets": [{"name": "d", "description": {}, "lightScale": 5}]})");

    PresetMaterialLibrary library;
    // "held" appears in neither file and must survive both loads, while "a" starts with 8 and must
    // be replaced.
    library.presets["held"].lightScale = 7;
    library.presets["a"].lightScale = 8;
    ASSERT_TRUE(library.load(dir / "first.json"));
    ASSERT_TRUE(library.load(dir / "second.json"));
    std::string seen;
    // The map iterates in name order, which makes the collected string predictable. The scales are
    // whole numbers, so the cast to int loses nothing.
    for (const auto &[name, preset] : library.presets) seen += name + "=" + std::to_string(int(preset.lightScale)) + " ";
    EXPECT_EQ(seen, "a=2 d=5 held=7 "); // "" skipped, "c" has no description
    EXPECT_TRUE(library.presets.at("a").enabled);
    // The element has no "enabled", so the JSON default false applies and not the constructor's
    // true.
    EXPECT_FALSE(library.presets.at("d").enabled);
}

TEST_F(PresetLibraryFiles, MalformedFilesChangeNothing) {
    enum Kind { Calls, Lights, Materials, Scenes };
    struct Row {
        const char *what;
        Kind kind;
        const char *text; // nullptr: a directory in place of the file
        // The library's error name and number as they appear in its message.
        const char *error; // "" when the file cannot be read at all
    } rows[] = {
        {"not JSON", Scenes, "presets: []", "parse_error.101"},
        {"truncated", Calls, R"({"presets": [{"name": "a", "enabled": true)", "parse_error.101"},
        {"empty file", Lights, "", "parse_error.101"},
        {"top-level array", Scenes, R"([{"name": "a"}])", "type_error.306"},
        {"top-level number", Scenes, "5", "type_error.306"},
        {"presets as an object", Scenes, R"({"presets": {"name": "a"}})", "type_error.302"},
        {"element not an object", Materials, R"({"presets": [5]})", "type_error.306"},
        {"element without a name", Scenes, R"({"presets": [{"enabled": true}]})", "out_of_range.403"},
        {"name is a number", Materials, R"({"presets": [{"name": 5, "description": {}}]})", "type_error.302"},
        {"float3 as a string", Scenes, R"({"presets": [{"name": "s", "ambientBaseColor": "red"}]})",
         "type_error.304"},
        {"float4 of three", Materials, R"({"presets": [{"name": "m", "description": {"diffuseColorMix": [1, 2, 3]}}]})",
         "out_of_range.401"},
        {"enabled as a string", Lights, R"({"presets": [{"name": "l", "enabled": "yes", "lights": []}]})",
         "type_error.302"},
        {"key not an object", Calls, R"({"presets": [{"name": "k", "key": [1]}]})", "type_error.306"},
        {"slot too large", Calls, R"({"presets": [{"name": "k", "key": {"tmemHashes": [1e30]}}]})",
         "out_of_range.406"},
        // Beyond the float range: read as infinity, it would be saved as null.
        {"float beyond the float range", Materials,
         R"({"presets": [{"name": "m", "description": {}, "lightScale": 1e39}]})", "out_of_range.406"},
        {"negative float beyond the range", Scenes, R"({"presets": [{"name": "s", "tonemapExposure": -1e39}]})",
         "out_of_range.406"},
        {"vector element beyond the range", Scenes,
         R"({"presets": [{"name": "s", "ambientBaseColor": [1, 3.4028236e38, 0]}]})", "out_of_range.406"},
        {"good preset before a bad one", Scenes,
         R"({"presets": [{"name": "new", "enabled": true}, {"name": "bad", "tonemapWhite": "x"}]})",
         "type_error.302"},
        {"directory", Scenes, nullptr, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path file = dir / "library.json";
        // Every row uses the same path, and the previous one may have left a file or a directory
        // there; remove_all deals with both and with nothing at all.
        fs::remove_all(file);
        if (row.text != nullptr) {
            write(file, row.text);
        } else {
            fs::create_directory(file);
        }

        // All four libraries are filled for each row although one of them loads, so a single
        // before and after comparison works whichever kind the row selects.
        PresetDrawCallLibrary calls;
        calls.presets["held"] = grassPreset();
        PresetLightsLibrary lights;
        lights.presets["held"].lights["a"].description.pointRadius = 2;
        PresetMaterialLibrary materials;
        materials.presets["held"].lightScale = 3;
        PresetSceneLibrary scenes;
        scenes.presets["held"].tonemapWhite = 4;
        // Taken before the load, so a preset that was read ahead of the faulty one and already
        // merged would show as a difference. The row with a good preset before a bad one depends
        // on this.
        const json before[] = {document(calls), document(lights), document(materials), document(scenes)};

        // Only one capture can be active at a time, so the matching GetCapturedStderr has to run
        // before the next row starts.
        testing::internal::CaptureStderr();
        bool loaded = true;
        switch (row.kind) {
        case Calls: loaded = calls.load(file); break;
        case Lights: loaded = lights.load(file); break;
        case Materials: loaded = materials.load(file); break;
        case Scenes: loaded = scenes.load(file); break;
        }
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        const std::string prefix = "Unable to open file at " + file.string() + ".";
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the prefix.
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        // If the file could not be read there is no parser message to add, and the line ends right
        // after the prefix.
        if (*row.error == '\0') {
            EXPECT_EQ(message, prefix + "\n");
        } else {
            // The text of a JSON exception starts with a tag such as
            // [json.exception.type_error.302]. Looking for the tag alone keeps the test
            // independent of the wording behind it.
            EXPECT_NE(message.find(std::string("[json.exception.") + row.error + "]"), std::string::npos) << message;
            EXPECT_EQ(message.back(), '\n');
            // A failed load must also leave the file on disk as it was.
            EXPECT_EQ(read(file), row.text);
        }
        const json after[] = {document(calls), document(lights), document(materials), document(scenes)};
        for (int i = 0; i < 4; i++) EXPECT_EQ(after[i], before[i]) << "library " << i;
    }

    testing::internal::CaptureStderr();
    EXPECT_FALSE(PresetSceneLibrary().load(dir / "missing.json"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file at " + (dir / "missing.json").string() + ".\n");
}

TEST_F(PresetLibraryFiles, FailedSavesLeaveTheOldFileWhole) {
    PresetSceneLibrary library;
    library.presets["night"].tonemapExposure = 0.5f;

    struct Row {
        const char *what;
        const char *target;
        // Prepares the folder for the row. The lambdas below capture nothing, which is what lets
        // them convert to a plain function pointer.
        void (*arrange)(const fs::path &dir);
        const char *message;
    } rows[] = {
        {"folder replaced by a file", "sub/scenes.json", [](const fs::path &d) { write(d / "sub", "old"); },
         "Unable to save file to"},
        {"temporary file cannot be created", "scenes.json",
         [](const fs::path &d) { fs::create_symlink(d / "gone" / "scenes.json", d / "scenes.json"); },
         "Unable to save file to"},
        {"links in a loop", "scenes.json",
         [](const fs::path &d) {
             // Each link names the other, so following them never arrives at a file.
             fs::create_symlink("other.json", d / "scenes.json");
             fs::create_symlink("scenes.json", d / "other.json");
         },
         "Unable to save file to"},
        {"target cannot be replaced", "scenes.json",
         [](const fs::path &d) {
             // A directory that is not empty cannot be replaced by renaming a file onto it. The
             // failure therefore comes at a later stage than in the other rows, and the message
             // differs accordingly.
             fs::create_directory(d / "scenes.json");
             write(d / "scenes.json" / "inside", "old");
         },
         "Error when saving file to"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Starts from an empty folder, since links, files and directories of the previous row
        // would get in the way of the next arrangement.
        fs::remove_all(dir);
        fs::create_directories(dir);
        row.arrange(dir);
        const fs::path target = dir / row.target;

        testing::internal::CaptureStderr();
        EXPECT_FALSE(library.save(target));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(row.message) + " " + target.string() + ".\n");
        // The forms with an error code are needed because the throwing ones would raise an
        // exception on the looped links. An error counts as false here and skips the check.
        std::error_code ec;
        // The three checks cover whatever the row put in place: a file at the target, a file where
        // the folder should be, or a directory at the target. Those that do not fit the row are
        // skipped.
        if (fs::is_regular_file(target, ec)) EXPECT_EQ(read(target), "old");
        if (fs::is_regular_file(dir / "sub", ec)) EXPECT_EQ(read(dir / "sub"), "old");
        if (fs::is_directory(target, ec)) EXPECT_EQ(read(target / "inside"), "old");
        // A failed save has to clean up after itself as well, including when the temporary file
        // was already written and the replacement failed.
        EXPECT_EQ(temporaryFiles(dir), "");
    }

    // A successful save keeps the previous file as ".bak".
    fs::remove_all(dir);
    fs::create_directories(dir);
    write(dir / "scenes.json", "old");
    ASSERT_TRUE(library.save(dir / "scenes.json"));
    EXPECT_EQ(read(dir / "scenes.json.bak"), "old");
    PresetSceneLibrary back;
    ASSERT_TRUE(back.load(dir / "scenes.json"));
    EXPECT_EQ(back.presets.at("night").tonemapExposure, 0.5f);
}

TEST_F(PresetLibraryFiles, FloatsUpToTheLargestFloatLoad) {
    // FLT_MAX is 3.40282346638528859811704183484516925440e38; 3.4028235e38 lies
    // below half a step past it and rounds to it; 3.4028236e38 lies above and
    // would round to infinity.
    struct Row {
        // The digits are kept as text so that they reach the parser unchanged. A literal in C++
        // would already have been rounded by the compiler.
        const char *text;
        bool loads;
    } rows[] = {{"3.4028234663852886e38", true}, {"3.4028235e38", true}, {"-3.4028235e38", true},
                {"3.4028236e38", false}, {"1e39", false}, {"1.5e-46", true}};
    // The last row lies at the other end: 1.5e-46 is less than half the smallest denormal, about
    // 1.4e-45, and becomes zero. That is finite, so it loads.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const fs::path file = dir / "materials.json";
        write(file, std::string(R"({"presets": [{"name": "m", "description": {}, "lightScale": )") + row.text + "}]}");
        PresetMaterialLibrary library;
        // The refused rows print an error that is expected here; capturing and dropping it keeps
        // the test output readable.
        testing::internal::CaptureStderr();
        EXPECT_EQ(library.load(file), row.loads);
        testing::internal::GetCapturedStderr();
        // Checked only for accepted rows, because at() throws if the preset was not stored.
        if (row.loads) EXPECT_TRUE(std::isfinite(library.presets.at("m").lightScale));
    }
}

TEST_F(PresetLibraryFiles, ANumberThatIsNotFiniteIsNeverSaved) {
    // What a library saved as null would lose: every preset of the file.
    const fs::path file = dir / "materials.json";
    PresetMaterialLibrary good;
    good.presets["dry"].lightScale = 2;
    ASSERT_TRUE(good.save(file));
    // The reference for every row below: after each refused save the file must still hold exactly
    // this text.
    const std::string saved = read(file);

    struct Row {
        const char *what;
        void (*spoil)(PresetMaterial &);
        // The path to the offending number that the error message must name. "dry" sorts before
        // "wet", so the spoilt preset is element 1 of the array, and the y of a vector is its
        // element 1.
        const char *at;
    } rows[] = {
        {"infinity", [](PresetMaterial &m) { m.lightScale = INFINITY; }, "/presets/1/lightScale"},
        {"minus infinity in a vector", [](PresetMaterial &m) { m.description.selfLight.y = -INFINITY; },
         "/presets/1/description/selfLight/1"},
        {"not a number", [](PresetMaterial &m) { m.description.roughnessFactor = NAN; },
         "/presets/1/description/roughnessFactor"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh copy for each row, so that the number spoilt in one row does not remain for the
        // next and change the reported path.
        PresetMaterialLibrary library = good;
        row.spoil(library.presets["wet"]);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(library.save(file));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Error when saving file to " + file.string() + ". The number at " + row.at + " is not finite.\n");
        EXPECT_EQ(read(file), saved);
        EXPECT_EQ(temporaryFiles(dir), "");
    }
    // The last good state is not just unchanged as text but still loads.
    PresetMaterialLibrary back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.presets.at("dry").lightScale, 2.0f);
}

TEST_F(PresetLibraryFiles, SavesReachTheFileALinkLeadsToAndNeverAPlantedTemporaryName) {
    fs::create_directories(dir / "real");
    write(dir / "real" / "scenes.json", "old");
    write(dir / "victim", "victim");
    // A chain of two links, relative and absolute, to the library.
    fs::create_symlink(dir / "real" / "scenes.json", dir / "middle.json");
    // The path from the name passed to save is scenes.json, then middle.json, then
    // real/scenes.json. The first step is relative to the link's own folder, the second is
    // absolute.
    fs::create_symlink("middle.json", dir / "scenes.json");
    // Names a writer might have used for its temporary file, each a link.
    for (const char *name : {"scenes.json.temp", "middle.json.temp", "real/scenes.json.temp", "real/scenes.json.new"}) {
        // If save opened one of these names for writing, it would follow the link and overwrite
        // "victim", which is checked below.
        fs::create_symlink(dir / "victim", dir / name);
    }

    PresetSceneLibrary library;
    library.presets["night"].tonemapExposure = 0.25f;
    ASSERT_TRUE(library.save(dir / "scenes.json"));
    // Renaming the new file onto the given path would replace the link by a regular file and leave
    // the real library outdated. Both links must therefore still be links.
    EXPECT_TRUE(fs::is_symlink(dir / "scenes.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "middle.json"));
    EXPECT_EQ(read(dir / "victim"), "victim");
    // The backup stands next to the name given to save, not next to the real file at the end of
    // the chain.
    EXPECT_EQ(read(dir / "scenes.json.bak"), "old") << "the backup lies where readers look for it";
    EXPECT_FALSE(fs::is_symlink(dir / "scenes.json.bak"));
    PresetSceneLibrary back;
    // Loads by the real path, without the links, to show that the new content arrived there.
    ASSERT_TRUE(back.load(dir / "real" / "scenes.json"));
    EXPECT_EQ(back.presets.at("night").tonemapExposure, 0.25f);
    for (const auto &entry : fs::directory_iterator(dir / "real")) {
        const std::string name = entry.path().filename().string();
        // symlink_status looks at the entry itself and does not follow it. Anything that is
        // neither the library nor one of the links made above would be a leftover of the save.
        EXPECT_TRUE(name == "scenes.json" || fs::is_symlink(entry.symlink_status())) << name << " left behind";
    }

    // A link to a file that does not exist yet: the file is made, the link kept.
    fs::create_symlink(dir / "real" / "new.json", dir / "new.json");
    ASSERT_TRUE(library.save(dir / "new.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "new.json"));
    // Asks about the path itself without following links, so it passes only if a real file was
    // created at the end of the link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "real" / "new.json")));
    // There was no earlier content, so there is nothing to back up.
    EXPECT_FALSE(fs::exists(dir / "new.json.bak"));
}

// A library the user made private stays private when it is saved again; a
// new one gets the usual mode less the umask.
TEST_F(PresetLibraryFiles, SavesKeepThePermissionBitsOfTheFileTheyReplace) {
    // Masks off the file type, which st_mode holds as well. The check inside is an EXPECT because
    // an ASSERT needs a function returning void.
    const auto bits = [](const fs::path &path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    // The umask belongs to the whole process, so it is set to a known value here and put back at
    // the end. With 022, a file created with 0666 ends up as 0644.
    const mode_t old_umask = ::umask(022);
    PresetSceneLibrary library;
    library.presets["night"].tonemapExposure = 0.25f;
    const fs::path file = dir / "scenes.json";
    ASSERT_TRUE(library.save(file));
    EXPECT_EQ(bits(file), 0644u);
    // The two modes test both directions. 0600 is stricter than a new file's 0644, and 0660 has a
    // group write bit that the umask would remove, leaving 0640, if the mode were merely passed at
    // creation.
    for (const mode_t chosen : {mode_t{0600}, mode_t{0660}}) {
        ASSERT_EQ(::chmod(file.c_str(), chosen), 0);
        ASSERT_TRUE(library.save(file));
        EXPECT_EQ(bits(file), chosen) << std::oct << chosen;
        EXPECT_EQ(bits(dir / "scenes.json.bak"), chosen) << "the backup holds the same content";
    }
    ::umask(old_umask);
}
