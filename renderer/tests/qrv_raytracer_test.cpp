// The lighting add-on on this platform: set-up and switches, frame counters,
// the light-preset file's lifecycle (load, hot reload, malformed files, the
// safe save) and the room-fallback preset.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lumir/lumir_qrv_user_switches.h"
#include "lumir/qrv_logic_light_presets.h"
#include "lumir_recording_device.h"
#include "lumir_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Lumir::QrvRaytracer;

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path &path, const std::string &text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next load sees the whole text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Moves the file's time by a whole second so a reload never depends on the
// clock's resolution.
void touchLater(const fs::path &path) {
    // The new time is counted from the file's present one, so the file must exist already;
    // otherwise this call throws.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
}

// The switches are static and outlive a single add-on, so the fixture replaces the environment
// reader before each test and puts the settings back after it. Variables come from the env map
// instead of the real process environment.
class QrvRaytracerTest : public ::testing::Test {
protected:
    void SetUp() override { setEnv({}); }
    void TearDown() override {
        // The installed reader captures this fixture, so it must be removed before the fixture is
        // destroyed.
        QrvRaytracer::setEnvReader({});
        QrvRaytracer::setUserSettings(false, 1);
        QrvRaytracer::setSplitScreenOverride(-1);
    }

    // Installing a reader also drops the answer kept for QRV_RT. Changing env alone is therefore
    // not enough to change that switch; a test that wants a new value to count calls this again.
    // The map is taken by value, which lets callers pass env itself.
    void setEnv(std::map<std::string, std::string> values) {
        env = std::move(values);
        QrvRaytracer::setEnvReader([this](const char *name) -> std::optional<std::string> {
            // Counts lookups of unset variables too, so a test can prove that a switch was read
            // once.
            reads[name]++;
            const auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        });
    }

    // A fresh add-on whose preset file is `path`; the constructor's log is kept.
    std::unique_ptr<QrvRaytracer> make(const fs::path &path) {
        // Other variables already in env stay in place, so a test can set its own switches first
        // and then call make.
        env["QRV_RT_LIGHTS_FILE"] = path.string();
        setEnv(env);
        ::testing::internal::CaptureStderr();
        auto rt = std::make_unique<QrvRaytracer>(&device, orvane::RenderShaderFormat::SPIRV);
        constructorLog = ::testing::internal::GetCapturedStderr();
        return rt;
    }

    // Runs one finished workload and returns what it printed.
    static std::string present(QrvRaytracer &rt) {
        ::testing::internal::CaptureStderr();
        // One call stands for one workload. The preset file checks and the texture window below
        // are counted in these calls.
        rt.finishPresent();
        return ::testing::internal::GetCapturedStderr();
    }

    // The add-on receives a pointer to this device. Tests hold their add-ons in locals, which are
    // gone before the fixture and its device.
    lumir_test::RecordingDevice device;
    std::map<std::string, std::string> env;
    std::map<std::string, int> reads;
    std::string constructorLog;
};

TEST_F(QrvRaytracerTest, SetUpOnDeviceWithoutRayTracingLogsUnsupported) {
    device.capabilities.raytracing = false;
    env["QRV_RT_MODE"] = "5";
    setEnv(env);
    ::testing::internal::CaptureStderr();
    QrvRaytracer rt(&device, orvane::RenderShaderFormat::SPIRV);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[qrv rt] raytracer: dxr=0 dxr1.1=0 dxil=0 -> UNSUPPORTED (mode 5)\n");
    // The mode is still taken from the environment on a device where tracing is unsupported.
    EXPECT_EQ(rt.debugMode(), 5u);

    // Even a device that claims ray tracing gets no trace here.
    device.capabilities.raytracing = true;
    device.capabilities.raytracingStateUpdate = true;
    ::testing::internal::CaptureStderr();
    // The three figures in the log reflect the two capability flags and the shader format, yet the
    // verdict stays UNSUPPORTED with all three set.
    QrvRaytracer claimed(&device, orvane::RenderShaderFormat::DXIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[qrv rt] raytracer: dxr=1 dxr1.1=1 dxil=1 -> UNSUPPORTED (mode 5)\n");
    EXPECT_FALSE(claimed.isSupported());

    QrvRaytracer::setUserSettings(true, 1);
    claimed.reset();
    // The switch and the ability to trace are separate: active() follows the user's setting, while
    // this add-on still asks for no scene and leaves blob shadows alone.
    EXPECT_TRUE(QrvRaytracer::active());
    EXPECT_FALSE(claimed.wantsScene());
    EXPECT_FALSE(claimed.replacesBlobShadows());
    EXPECT_EQ(claimed.debugMode(), 5u);
}

// A quality above 3 is stored as 3 and not rejected: 7 becomes 3, while 0 and 3 pass unchanged.
TEST_F(QrvRaytracerTest, UserQualityIsClampedToThree) {
    for (const auto &[given, stored] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {3, 3}, {7, 3}}) {
        QrvRaytracer::setUserSettings(true, given);
        EXPECT_EQ(QrvRaytracer::userQuality(), stored) << given;
    }
}

TEST_F(QrvRaytracerTest, RtSwitchFixesActiveForTheProcessAndIsReadOnce) {
    struct Case {
        std::optional<std::string> value;
        bool user;
        bool active;
    };
    // An unset variable leaves the choice to the user setting. A set one overrides the user both
    // ways: 1 and 2 force the switch on, 0 forces it off, and text without a number, such as "on",
    // acts like 0.
    const Case cases[] = {
        {std::nullopt, false, false}, {std::nullopt, true, true}, {"0", true, false},
        {"1", false, true},           {"2", false, true},         {"on", true, false},
    };
    for (const Case &c : cases) {
        env.clear();
        if (c.value) env["QRV_RT"] = *c.value;
        // The first answer is kept, so each case needs the reader installed again; without it
        // every row would repeat the result of the first.
        setEnv(env);
        QrvRaytracer::setUserSettings(c.user, 1);
        EXPECT_EQ(QrvRaytracer::active(), c.active) << c.value.value_or("unset") << " user " << c.user;
    }
    // A change after the first read has no effect, and the variable is read once.
    env["QRV_RT"] = "1";
    // Drops the reads counted during the table above, so the final count covers the calls from
    // here on.
    reads.clear();
    setEnv(env);
    EXPECT_TRUE(QrvRaytracer::active());
    // Changes the map without installing the reader again. The reader would now answer 0, so a
    // result that is still true shows the kept value is in use.
    env["QRV_RT"] = "0";
    EXPECT_TRUE(QrvRaytracer::active());
    EXPECT_EQ(reads["QRV_RT"], 1);
}

// A negative override hands the decision to the variable, 0 forces the split off and a positive
// number forces it on.
TEST_F(QrvRaytracerTest, SplitScreenOverrideBeatsPresenceOfTheVariable) {
    setEnv({{"QRV_RT_SPLIT", "0"}});
    QrvRaytracer::setSplitScreenOverride(-1);
    EXPECT_TRUE(QrvRaytracer::splitScreen()); // presence, not value, counts
    QrvRaytracer::setSplitScreenOverride(0);
    EXPECT_FALSE(QrvRaytracer::splitScreen());
    QrvRaytracer::setSplitScreenOverride(3);
    EXPECT_TRUE(QrvRaytracer::splitScreen());
    // The override of 3 is still in force here. The variable is gone before -1 hands the decision
    // back, so the last check sees neither source.
    setEnv({});
    QrvRaytracer::setSplitScreenOverride(-1);
    EXPECT_FALSE(QrvRaytracer::splitScreen());
}

// Workload 7 arrives three times and 8 once. The frame counter follows every call and reaches 4,
// while the present and workload counters follow distinct ids and reach 2. The repeat count starts
// again at 0 with a new id.
TEST_F(QrvRaytracerTest, RepeatedWorkloadFinishesItsPresentOnce) {
    LumirTest::TempFolder folder("qrv-rt");
    auto rt = make(folder.path / "none.json");
    ::testing::internal::CaptureStderr();
    rt->beginWorkload(7, 1.0f);
    rt->beginWorkload(7, 0.5f);
    rt->beginWorkload(7, 0.5f);
    EXPECT_TRUE(rt->generated());
    rt->beginWorkload(8, 1.0f);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rt->generated());
    EXPECT_EQ(rt->presentCount(), 2u);
    EXPECT_EQ(rt->workloadCounter(), 2u);
    EXPECT_EQ(rt->frameCounter(), 4u);
    EXPECT_EQ(rt->repeatCount(), 0u);
    rt->beginWorkload(8, 0.5f);
    rt->beginWorkload(8, 0.5f);
    EXPECT_EQ(rt->repeatCount(), 2u);
    // Two more repeats of workload 8 raised the repeat count but must not finish another present.
    EXPECT_EQ(rt->presentCount(), 2u);
}

TEST_F(QrvRaytracerTest, FileLifecycleMissingThenHotReloadThenForced) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    auto rt = make(file);

    EXPECT_EQ(present(*rt), ""); // missing: defaults, silently
    // NotFound is remembered as the time of the missing file, so the file's later appearance
    // counts as a change and starts a load.
    EXPECT_EQ(rt->presetFileTime, QrvRaytracer::NotFound);
    EXPECT_EQ(rt->activePreset().name, "default");
    // 200 is the built-in spread. Later tests use it to recognise that the defaults are in force.
    EXPECT_FLOAT_EQ(rt->activePreset().spread, 200.0f);

    writeFile(file, R"({"default": {"spread": 150}, "venues": [{"name": "arena", "match": ["00000000000000AA"]}]})");
    // The file is picked up at the next check, on the 30th workload after the first.
    for (int i = 1; i < 30; i++) EXPECT_EQ(present(*rt), "") << i;
    EXPECT_EQ(present(*rt), "[qrv rt] light presets loaded from " + file.string() + ": 1 venue(s)\n");
    EXPECT_FLOAT_EQ(rt->activePreset().spread, 150.0f);
    ASSERT_EQ(rt->runtimeVenues.size(), 1u);
    EXPECT_EQ(rt->runtimeVenues[0].name, "arena");
    // The venue names no spread of its own, so it takes the 150 of the file's default block and
    // not the built-in 200.
    EXPECT_FLOAT_EQ(rt->runtimeVenues[0].spread, 150.0f); // inherited

    // Unchanged time: no reload at the next check.
    for (int i = 0; i < 30; i++) EXPECT_EQ(present(*rt), "") << i;

    writeFile(file, R"({"default": {"spread": 90}})");
    // The two writes may fall within one tick of the file clock. Without the shift the times could
    // be equal and the change would go unnoticed.
    touchLater(file);
    std::string printed;
    // One check falls somewhere in any 30 workloads, so the output is gathered over all of them
    // and must hold a single load message.
    for (int i = 0; i < 30; i++) printed += present(*rt);
    EXPECT_EQ(printed, "[qrv rt] light presets loaded from " + file.string() + ": 0 venue(s)\n");
    EXPECT_FLOAT_EQ(rt->activePreset().spread, 90.0f); // the venue is gone, its keys default again

    // A forced reload reads the file although its time did not change, and
    // drops unsaved edits.
    rt->parsed.defaults.spread = 1.0f;
    rt->dirty = true;
    ::testing::internal::CaptureStderr();
    rt->reloadPresets();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("0 venue(s)"), std::string::npos);
    EXPECT_FALSE(rt->dirty);
    EXPECT_FLOAT_EQ(rt->parsed.defaults.spread, 90.0f);
}

// One bad part spoils the whole file, even when the JSON itself is valid, as with a string for the
// spread. The add-on then runs on the defaults, and the user's text stays on disk byte for byte so
// that it can be repaired.
TEST_F(QrvRaytracerTest, MalformedFilesGiveDefaultsAndAreNeverRewritten) {
    struct Case {
        const char *what;
        const char *text;
    };
    const Case cases[] = {
        {"not JSON", "lights, please"},
        {"truncated", R"({"default": {"spread": 1)"},
        {"an array", "[1, 2, 3]"},
        {"a string spread", R"({"default": {"spread": "wide"}})"},
        {"venues as an object", R"({"venues": {"name": "x"}})"},
        {"a light with two numbers", R"({"default": {"lights": [[1, 2]]}})"},
    };
    for (const Case &c : cases) {
        // A new folder for each case keeps a backup or file from an earlier case from affecting
        // the checks.
        LumirTest::TempFolder folder("qrv-rt");
        const fs::path file = folder.path / "rt_lights.json";
        writeFile(file, c.text);
        auto rt = make(file);
        // Without this marker the check for 200 would also pass if a failed load simply left the
        // old values in place.
        rt->parsed.defaults.spread = 5.0f; // replaced by the defaults on every load
        const std::string first = present(*rt);
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        // The parser's own wording after it is left open.
        EXPECT_EQ(first.rfind("[qrv rt] light presets " + file.string() + " failed to parse: ", 0), 0u)
            << c.what << ": " << first;
        EXPECT_FLOAT_EQ(rt->activePreset().spread, 200.0f) << c.what;
        EXPECT_TRUE(rt->runtimeVenues.empty()) << c.what;
        // Each forced reload prints the failure again.
        ::testing::internal::CaptureStderr();
        rt->reloadPresets();
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("failed to parse"), std::string::npos) << c.what;
        EXPECT_EQ(readFile(file), c.text) << c.what;
        EXPECT_FALSE(fs::exists(file.string() + ".bak")) << c.what;
    }
}

TEST_F(QrvRaytracerTest, LitAreasBeyondTwoOrTooShortAreDroppedNotFatal) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    // The entry with two numbers is skipped without using up a place, so the next two are kept and
    // the fourth is over the limit. A light with two numbers is treated differently: it makes the
    // whole file fail, as the test of malformed files shows.
    writeFile(file, R"({"default": {"spread": 50, "litAreas": [[1, 2], [0,0,1,1], [5,5,2,2], [9,9,9,9]]}})");
    auto rt = make(file);
    EXPECT_NE(present(*rt).find("loaded from"), std::string::npos);
    EXPECT_FLOAT_EQ(rt->activePreset().spread, 50.0f);
    using Areas = std::vector<std::array<float, 4>>;
    EXPECT_EQ(rt->activePreset().litAreas, (Areas{{0, 0, 1, 1}, {5, 5, 2, 2}}));
}

TEST_F(QrvRaytracerTest, RoomCountIsBroughtIntoRange) {
    // Counts are brought into 1 to 8: 0 becomes 1, while 9 and 12 become 8.
    const std::pair<const char *, uint32_t> cases[] = {{"0", 1}, {"9", 8}, {"12", 8}, {"5", 5}};
    for (const auto &[count, lights] : cases) {
        LumirTest::TempFolder folder("qrv-rt");
        const fs::path file = folder.path / "rt_lights.json";
        writeFile(file, std::string(R"({"room": {"count": )") + count + "}}");
        auto rt = make(file);
        present(*rt);
        // The room block in the file turns the fallback on; no separate switch is given.
        EXPECT_TRUE(rt->runtimeRoom.enabled);
        EXPECT_EQ(rt->runtimeRoom.count, lights) << count;
        // A scene 1000 long is small enough for the room fallback, so the update builds one light
        // for each of the clamped count.
        rt->lastWorldBounds = {{-500, 0, -100}, {500, 200, 100}};
        rt->lastWorldBoundsValid = true;
        ::testing::internal::CaptureStderr();
        rt->updateRoomPreset();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rt->activePreset().lights.size(), lights) << count;
    }
}

TEST_F(QrvRaytracerTest, RoomFallbackFollowsWorldBoundsAndVenues) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    writeFile(file, R"({"room": {"maxExtent": 3000, "count": 3, "height": 0.85},
                        "venues": [{"name": "ring", "match": ["0000000000000001"]}]})");
    auto rt = make(file);
    present(*rt);

    const auto update = [&] {
        ::testing::internal::CaptureStderr();
        rt->updateRoomPreset();
        return ::testing::internal::GetCapturedStderr();
    };
    // The longest side decides: 4000 is above the maxExtent of 3000, so the room stays off and
    // nothing is printed.
    rt->lastWorldBounds = {{-2000, 0, -100}, {2000, 200, 100}}; // 4000 long: too big for a room
    rt->lastWorldBoundsValid = true;
    EXPECT_EQ(update(), "");
    EXPECT_FALSE(rt->roomActive);

    rt->lastWorldBounds = {{-500, 0, -100}, {500, 200, 100}};
    EXPECT_EQ(update(), "[qrv rt] venue: room (fallback)\n");
    const Lumir::QrvLogic::LightPreset &room = rt->activePreset();
    EXPECT_EQ(room.name, "room (fallback)");
    ASSERT_EQ(room.lights.size(), 3u);
    // The long side of 1000 is cut into three equal parts with a light in the middle of each: -500
    // + 1000 / 6 = -333.3, then 0, then 333.3. The height is 0.85 of 200, which is 170, and the
    // short axis uses its centre, 0.
    const float xs[] = {-1000.0f / 3.0f, 0.0f, 1000.0f / 3.0f};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_NEAR(room.lights[i][0], xs[i], 1e-3f);
        EXPECT_FLOAT_EQ(room.lights[i][1], 170.0f);
        EXPECT_FLOAT_EQ(room.lights[i][2], 0.0f);
        EXPECT_FLOAT_EQ(room.lights[i][3], 1.0f);
    }
    EXPECT_FLOAT_EQ(room.center[1], 170.0f);
    EXPECT_FLOAT_EQ(room.radius, 0.0f);

    // The long axis can be Z.
    rt->lastWorldBounds = {{-100, 0, 0}, {100, 100, 600}};
    update();
    // The Z side is 600 and the X side 200, so the lights run along Z. The first sits in the
    // middle of the first 200, at 100, and X stays at its centre.
    EXPECT_NEAR(rt->activePreset().lights[0][2], 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rt->activePreset().lights[0][0], 0.0f);

    // Sets the detected venue by hand. It ends the fallback although the bounds would still fit a
    // room.
    rt->activeVenue = 0;
    EXPECT_EQ(update(), "[qrv rt] venue: default\n");
    EXPECT_EQ(rt->activePreset().name, "ring");

    // The editor's choice wins over detection.
    rt->editorSelection = -1;
    // The selection -1 means the default preset, and a valid index means that venue.
    EXPECT_EQ(rt->activePreset().name, "default");
    rt->editorSelection = 5; // out of range: detection again
    EXPECT_EQ(rt->activePreset().name, "ring");
}

TEST_F(QrvRaytracerTest, ReloadDropsSelectionsPastTheVenueList) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    writeFile(file, R"({"venues": [{"name": "a"}, {"name": "b"}]})");
    auto rt = make(file);
    present(*rt);
    // Index 1 is valid for two venues. Once the list shrinks to one it points past the end, and
    // the reload sets it to -2, which leaves the choice to detection.
    rt->editorSelection = 1;
    writeFile(file, R"({"venues": [{"name": "a"}]})");
    ::testing::internal::CaptureStderr();
    // A forced reload ignores the file time, so the rewritten file needs no touchLater here.
    rt->reloadPresets();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rt->editorSelection, -2);

    writeFile(file, R"({"venues": [{"name": "b"}, {"name": "c"}]})");
    ::testing::internal::CaptureStderr();
    rt->reloadPresets();
    // The selection is kept by position and not by name. Index 0 meant b before the next reload
    // and means c after it, since 0 is still within the list.
    rt->editorSelection = 0;
    writeFile(file, R"({"venues": [{"name": "c"}]})");
    rt->reloadPresets();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rt->editorSelection, 0);
    EXPECT_EQ(rt->activePreset().name, "c");
}

TEST_F(QrvRaytracerTest, SceneAnchoredOriginIsTheFloorCentre) {
    LumirTest::TempFolder folder("qrv-rt");
    auto rt = make(folder.path / "none.json");
    Lumir::QrvLogic::LightPreset preset;
    // Filled with 9 so that the zeros expected below prove the call writes the origin even when no
    // bounds are known.
    float origin[3] = {9, 9, 9};
    preset.anchorScene = true;
    rt->presetOrigin(preset, origin);
    EXPECT_EQ(std::vector<float>(origin, origin + 3), (std::vector<float>{0, 0, 0})); // no bounds yet
    rt->lastWorldBounds = {{-10, 5, 20}, {30, 50, 40}};
    rt->lastWorldBoundsValid = true;
    rt->presetOrigin(preset, origin);
    // X and Z are the middles of their ranges, (-10 + 30) / 2 = 10 and (20 + 40) / 2 = 30, while Y
    // is the lowest point, 5.
    EXPECT_EQ(std::vector<float>(origin, origin + 3), (std::vector<float>{10, 5, 30}));
    preset.anchorScene = false;
    // Without the anchor the origin is zero again, although valid bounds are still present.
    rt->presetOrigin(preset, origin);
    EXPECT_EQ(std::vector<float>(origin, origin + 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(QrvRaytracerTest, SaveKeepsBackupAndReportsFailures) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    auto rt = make(file);
    present(*rt);

    // No earlier file: saved, and no backup appears.
    rt->parsed.defaults.spread = 123.0f;
    rt->dirty = true;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(rt->savePresets());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[qrv rt] lighting editor: saved " + file.string() + "\n");
    EXPECT_EQ(rt->statusText, "Saved " + file.string() + " (previous file: .bak).");
    EXPECT_FALSE(rt->dirty);
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
    const std::string first = readFile(file);
    // The save does not trigger a reload of its own file.
    for (int i = 0; i < 30; i++) EXPECT_EQ(present(*rt), "");

    // A second save keeps the first file as the backup and reads back.
    rt->parsed.defaults.spread = 77.0f;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(rt->savePresets());
    // Reads the file back from disk, so the 77 checked below comes from the written text and not
    // from the edit in memory.
    rt->reloadPresets();
    ::testing::internal::GetCapturedStderr();
    // The backup holds the exact bytes of the previous save, not a fresh rendering of the old
    // values.
    EXPECT_EQ(readFile(file.string() + ".bak"), first);
    EXPECT_FLOAT_EQ(rt->activePreset().spread, 77.0f);

    // A backup that cannot be written stops the save before the file changes.
    const std::string saved = readFile(file);
    fs::remove(file.string() + ".bak");
    // A folder under the backup's name makes writing it fail whatever rights the test runs with.
    fs::create_directory(file.string() + ".bak");
    rt->parsed.defaults.spread = 1.0f;
    rt->dirty = true;
    EXPECT_FALSE(rt->savePresets());
    EXPECT_EQ(rt->statusText.rfind("Could not write " + file.string() + ".bak: ", 0), 0u) << rt->statusText;
    // A failed save keeps the edits marked as unsaved, so they can be saved again once the cause
    // is gone.
    EXPECT_TRUE(rt->dirty);
    EXPECT_EQ(readFile(file), saved);
    // The failed save must also clean up after itself: no temporary file may remain beside the
    // presets.
    for (const auto &entry : fs::directory_iterator(folder.path)) {
        EXPECT_EQ(entry.path().filename().string().find(".temp"), std::string::npos) << entry.path() << " left behind";
    }
}

TEST_F(QrvRaytracerTest, SaveWritesThroughALinkAndRefusesNumbersTheReaderWouldRefuse) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path real = folder.path / "presets" / "lights.json";
    const fs::path link = folder.path / "rt_lights.json";
    fs::create_directories(real.parent_path());
    writeFile(real, R"({"default": {"spread": 5}})");
    // The target is relative and so is resolved from the link's own folder, not from the working
    // directory.
    fs::create_symlink("presets/lights.json", link);
    writeFile(folder.path / "victim", "victim");
    // Links to the victim file sit at both plain .temp names, beside the link and beside the real
    // file. A save that opened either name for writing would follow the link and overwrite the
    // victim. The += appends to the file name without a separator.
    for (const fs::path &planted : {fs::path(link) += ".temp", fs::path(real) += ".temp"}) {
        fs::create_symlink(folder.path / "victim", planted);
    }
    auto rt = make(link);
    present(*rt);
    ASSERT_FLOAT_EQ(rt->parsed.defaults.spread, 5.0f);

    rt->parsed.defaults.spread = 6.0f;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(rt->savePresets()) << rt->statusText;
    ::testing::internal::GetCapturedStderr();
    // Renaming a new file onto the link's path would have replaced the link with a plain file. The
    // link must survive, and the new text must arrive in the file it points to.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(folder.path / "victim"), "victim");
    // The backup goes beside the link, under the name the user configured, and not beside the real
    // file.
    EXPECT_EQ(readFile(fs::path(link) += ".bak"), R"({"default": {"spread": 5}})");
    // Parsing the result with the reader itself shows that the saved text can be loaded again.
    EXPECT_EQ(Lumir::QrvLogic::parseLightPresets(readFile(real)).defaults.spread, 6.0f);

    // An infinity would be written as null, and the file then refused whole.
    const std::string saved = readFile(real);
    rt->parsed.defaults.spread = INFINITY;
    rt->dirty = true;
    EXPECT_FALSE(rt->savePresets());
    EXPECT_EQ(rt->statusText.rfind("Could not write " + link.string() + ": ", 0), 0u) << rt->statusText;
    EXPECT_NE(rt->statusText.find("out_of_range.406"), std::string::npos) << rt->statusText;
    // The message has to name the field at fault, so the user can find the value that blocked the
    // save.
    EXPECT_NE(rt->statusText.find("/default/spread"), std::string::npos) << rt->statusText;
    EXPECT_TRUE(rt->dirty);
    // The refusal comes before the real file is touched, so the last good save of 6 is still
    // there.
    EXPECT_EQ(readFile(real), saved);
}

TEST_F(QrvRaytracerTest, SaveWithoutFolderOrPath) {
    LumirTest::TempFolder folder("qrv-rt");
    // The parent folder does not exist. Loading treats this like a missing file, while saving
    // fails and must not create the folder.
    const fs::path file = folder.path / "missing" / "rt_lights.json";
    auto rt = make(file);
    present(*rt);
    rt->dirty = true;
    EXPECT_FALSE(rt->savePresets());
    EXPECT_EQ(rt->statusText, "Could not write " + file.string() + ".");
    EXPECT_TRUE(rt->dirty);
    EXPECT_FALSE(fs::exists(folder.path / "missing"));

    // An empty file variable leaves the path empty: defaults, and no save.
    auto empty = make("");
    EXPECT_EQ(present(*empty), "");
    EXPECT_TRUE(empty->presetPath.empty());
    EXPECT_EQ(empty->activePreset().name, "default");
    EXPECT_FALSE(empty->savePresets());
    EXPECT_EQ(empty->statusText, "No presets path.");
}

// Workloads fed through the texture seam on a fake clock, one game frame
// (1/60 s) apart.
class QrvVenueTest : public QrvRaytracerTest {
protected:
    // Plays one workload with the given textures, each hash mapped to its triangle count, and
    // returns what was printed. The clock moves on before the workload is finished, so two
    // workloads are never at the same time.
    std::string feed(QrvRaytracer &rt, const std::map<uint64_t, uint32_t> &textures) {
        rt.clock = [this] { return now; };
        for (const auto &[hash, triangles] : textures) rt.frameTextures[hash] = triangles;
        now += 1.0 / 60.0;
        return present(rt);
    }
    // The time in seconds that the add-on sees through its clock; it moves only in feed, which
    // keeps the venue tests independent of real time.
    double now = 100.0;
};

// A texture counts as stable from 54 of 60 workloads, so 0xA with 54 is kept and 0xB with 53 is
// dropped despite its larger triangle count.
TEST_F(QrvVenueTest, WindowKeepsTexturesSeenIn54OfTheLast60Workloads) {
    LumirTest::TempFolder folder("qrv-rt");
    auto rt = make(folder.path / "none.json");
    for (int i = 0; i < 60; i++) {
        std::map<uint64_t, uint32_t> textures;
        // A single workload with 400 triangles decides the reported figure: the window keeps the
        // maximum, not the last value or an average.
        if (i < 54) textures[0xA] = i == 3 ? 400 : 100;
        if (i < 53) textures[0xB] = 900;
        feed(*rt, textures);
    }
    std::lock_guard lock(rt->presetMutex);
    using Stable = std::vector<std::pair<uint64_t, uint32_t>>;
    EXPECT_EQ(rt->stableTextures(), (Stable{{0xA, 400}}));
    // Absent for 60 workloads: forgotten, and a later use starts afresh.
    for (int i = 0; i < 60; i++) feed(*rt, {});
    EXPECT_TRUE(rt->windowCounts.empty());
    EXPECT_TRUE(rt->windowMaxTris.empty());
    // The texture comes back with 50 triangles. A result of 50 shows that the earlier maximum of
    // 400 was forgotten along with its count.
    for (int i = 0; i < 54; i++) feed(*rt, {{0xA, 50}});
    EXPECT_EQ(rt->stableTextures(), (Stable{{0xA, 50}}));
}

TEST_F(QrvVenueTest, VenueIsDetectedAndLoggedAndNewVenuesAreNamed) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    // Arena lists 0xAA, which is fed below, and yard lists 0xBB, which is not, so detection has
    // one right answer. 0xC1 and 0xC2 belong to no venue and serve for the new one later.
    writeFile(file, R"({"venues": [{"name": "arena", "match": ["00000000000000AA"]},
                                   {"name": "yard", "match": ["00000000000000BB"]}]})");
    env["QRV_RT_VENUE_LOG"] = "1";
    auto rt = make(file);
    std::string printed;
    for (int i = 0; i < 300; i++) {
        rt->worldBounds = {{-5000, 0, -100}, {5000, 200, 100}};
        const std::string line = feed(*rt, {{0xAA, 10}, {0xC1, 300}, {0xC2, 200}});
        if (line.find("venue log") != std::string::npos) {
            // The venue log is due at the 300th workload, index 299, so an earlier line fails
            // here.
            EXPECT_EQ(i, 299) << line;
        }
        printed += line;
    }
    EXPECT_EQ(rt->activeVenue, 0);
    EXPECT_NE(printed.find("[qrv rt] venue: arena\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[qrv rt] venue log present 300 (active arena): scene (-5000,0,-100)-(5000,200,100)"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("3 stable world textures (hash(max tris)), largest first: 00000000000000C1(300) "
                           "00000000000000C2(200) 00000000000000AA(10)\n"),
              std::string::npos)
        << printed;

    // The textures no venue lists make the new venue, named after the count.
    EXPECT_EQ(rt->newVenueFromScene(""), 2);
    EXPECT_EQ(rt->parsed.venues[2].name, "Venue 3");
    EXPECT_EQ(rt->parsed.venues[2].match, (std::vector<uint64_t>{0xC1, 0xC2}));
    EXPECT_EQ(rt->parsed.venues[2].present, 0u);
    EXPECT_EQ(rt->statusText, "Added \"Venue 3\" with 2 match textures (forced; Save to keep it).");
    EXPECT_EQ(rt->editorSelection, 2);
    EXPECT_TRUE(rt->dirty);
    // The new venue is in use at once, without a save or a reload.
    EXPECT_EQ(rt->runtimeVenues.size(), 3u);
    // The new venue now lists 0xC1 and 0xC2, so no stable texture is left over and the call adds
    // nothing.
    EXPECT_EQ(rt->newVenueFromScene("ring"), -1); // every stable texture is listed now
    EXPECT_EQ(rt->statusText,
              "No world textures unique to this scene (is ray tracing on, and the camera steady for 2 s?).");
}

TEST_F(QrvVenueTest, PresetFileIsCheckedEveryThirtyWorkloads) {
    LumirTest::TempFolder folder("qrv-rt");
    const fs::path file = folder.path / "rt_lights.json";
    writeFile(file, "{}");
    auto rt = make(file);
    std::vector<int> loads;
    for (int i = 0; i < 61; i++) {
        if (i > 0) {
            writeFile(file, "{}");
            // The file is changed before every workload after the first, so the spacing of the
            // loads shows the checks alone: one at the start, then one each 30 workloads.
            touchLater(file);
        }
        if (feed(*rt, {}).find("loaded from") != std::string::npos) loads.push_back(i);
    }
    EXPECT_EQ(loads, (std::vector<int>{0, 30, 60}));
}

TEST_F(QrvVenueTest, CutSwitchOnlyZeroTurnsCutsOff) {
    LumirTest::TempFolder folder("qrv-rt");
    // The text is compared as a whole: 00, false and even an empty value leave cuts on. QRV_RT is
    // read differently, as its own test shows with "on".
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"0", false}, {"00", true}, {"false", true}, {"", true}};
    for (const auto &[value, cuts] : cases) {
        // Removes the value of the previous case, so that the unset case is really unset. The make
        // call below fills in the file path again.
        env.clear();
        if (value) env["QRV_RT_VENUE_CUT"] = *value;
        auto rt = make(folder.path / "none.json");
        feed(*rt, {});
        EXPECT_EQ(rt->venueSelector.allowCuts, cuts) << value.value_or("unset");
    }
}

} // namespace
