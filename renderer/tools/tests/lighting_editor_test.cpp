// The Lighting window on the headless UI driver: which preset it edits, the
// inherited labels and the given-field bits an edit sets, the list limits,
// the split-screen override, the font scale and the timed test save.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "editor_support.h"
#include "filedialog_testing/session_bus.hpp"
#include "lumir/lumir_lighting_editor.h"
#include "lumir/lumir_qrv_framebuffer_raytracer.h"
#include "lumir_tools_testing/ui_driver.h"

namespace {

namespace fs = std::filesystem;
using editor_test::readFile;
using editor_test::writeFile;
using Lumir::QrvRaytracer;
using Lumir::QrvLogic::LightPreset;
using lumir_testing::UiDriver;

// Arena gives its own shadow and inherits characterShadow, for the inheritance test. Hall with
// seven lights and one lit area and Yard with three glows are each one entry short of the limits
// of 8, 2 and 4, so a single click reaches them.
const char *const PresetFile = R"({
    "default": {"shadow": 0.5, "characterShadow": 0.25},
    "venues": [
        {"name": "Arena", "match": ["a1"], "shadow": 0.9},
        {"name": "Hall", "match": ["b2"], "litAreas": [[0, 0, 300, 100]],
         "lights": [[0, 100, 0, 1], [100, 100, 0, 1], [200, 100, 0, 1], [300, 100, 0, 1],
                    [400, 100, 0, 1], [500, 100, 0, 1], [600, 100, 0, 1]]},
        {"name": "Yard", "match": ["c3"], "glows": [[0, 0, 0, 1, 100], [0, 0, 0, 1, 100], [0, 0, 0, 1, 100]]}
    ]
})";

// A label as the window shows it: plain, or marked as inherited from "default".
std::string shown(const std::string &name, bool inherited) {
    // ImGui takes a widget's identity from the part after "###", so "Shadow (inherited)###Shadow"
    // and "Shadow###Shadow" are the same control. A drag thus survives the moment the suffix
    // disappears.
    return name + (inherited ? " (inherited)" : "") + "###" + name;
}

class LightingEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // The timed save happens once per process, so its state is reset around each test. The
        // preset file is written before useEnv(), which loads it.
        Lumir::resetLightingEditorSaveHook();
        writeFile(path(), PresetFile);
        useEnv({});
    }
    void TearDown() override {
        // The reader holds a pointer to this fixture and is static, so it has to go before the
        // fixture does. The split-screen override is static too, and -1 clears it.
        QrvRaytracer::setEnvReader({});
        QrvRaytracer::setSplitScreenOverride(-1);
        Lumir::resetLightingEditorSaveHook();
    }

    fs::path path() const { return folder.path() / "rt_lights.json"; }

    // The add-on reads its switches through this table; the preset file is ours.
    void useEnv(std::map<std::string, std::string> values) {
        // Set last, so that a test's table cannot point the add-on at another file.
        values["QRV_RT_LIGHTS_FILE"] = path().string();
        env = std::move(values);
        // The lambda looks into env at each call. A missing name gives nullopt while a name set to
        // "" gives an empty string; the split-screen test depends on that difference.
        QrvRaytracer::setEnvReader([this](const char *name) -> std::optional<std::string> {
            const auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        });
        ::testing::internal::CaptureStderr();
        // Built after the reader is installed, so the constructor already sees the table. This
        // replaces any earlier add-on, so references into the old one's presets must not be kept
        // across useEnv().
        rt = std::make_unique<QrvRaytracer>(nullptr, orvane::RenderShaderFormat::SPIRV);
        rt->loadPresets(true);
        ::testing::internal::GetCapturedStderr();
    }

    // Two clicks, since the entries exist only while the combo is open. Venues are addressed by
    // index and name, as in "0/Arena"; "default" has no index.
    void choose(const std::string &item) {
        ui.click("Preset", body);
        ui.click("Preset/" + item, body);
    }

    // Members are destroyed in reverse order, so the driver and its body go before the add-on, and
    // the folder with the preset file goes last.
    filedialog_testing::TempFolder folder;
    std::map<std::string, std::string> env;
    std::unique_ptr<QrvRaytracer> rt;
    // Below 1080 lines the font scale is 1; the window is made tall enough
    // for every control to be clickable.
    UiDriver ui{ImVec2(1280, 1079)};
    // The window can be resized by name only once it exists, so its first frame still has its own
    // size; tests that need the full height run two frames first. rt is dereferenced at each call,
    // so useEnv() may replace the add-on.
    UiDriver::Body body = [this] {
        if (ImGui::FindWindowByName("Lighting") != nullptr) ImGui::SetWindowSize("Lighting", ImVec2(700, 1060));
        Lumir::drawLightingEditor(*rt);
    };
};

TEST_F(LightingEditor, EditsTheChosenPresetMarkingInheritedFieldsAndGivenBits) {
    ui.frame(body, 2);
    EXPECT_TRUE(ui.hasText("Detected venue: default"));
    EXPECT_EQ(ui.item("Preset").kind, Lumir::ui::ItemKind::Combo);
    EXPECT_TRUE(ui.has(shown("Wrestler shadow", false))) << "nothing detected: \"default\", shown without suffixes";
    EXPECT_TRUE(ui.hasText("Ray tracing is not supported here. Turn on Graphics > Ray Tracing (needs a Vulkan "
                           "device with ray-tracing support) to see the lights."));

    choose("0/Arena");
    EXPECT_EQ(rt->editorSelection, 0);
    EXPECT_TRUE(ui.has(shown("Shadow", false))) << "the venue gives its shadow";
    EXPECT_TRUE(ui.has(shown("Wrestler shadow", true)));
    EXPECT_TRUE(ui.hasText("1 match textures (1 unique to this venue)"));
    EXPECT_FALSE(rt->dirty);

    // The file gives Arena no characterShadow, so the control starts out inherited at 0.25.
    // Dragging it makes the value the venue's own: its bit in present is set and the suffix goes
    // away.
    ui.drag(shown("Wrestler shadow", true), 120, body);
    const LightPreset &arena = rt->parsed.venues[0];
    EXPECT_NE(arena.present & Lumir::QrvLogic::KeyCharacterShadow, 0u);
    EXPECT_NE(arena.characterShadow, 0.25f);
    // parsed holds the presets as the file gives them, runtimeVenues the same venues with the
    // defaults filled in. An edit changes the first and has to show in the second without a save.
    EXPECT_EQ(rt->runtimeVenues[0].characterShadow, arena.characterShadow) << "applied at once";
    EXPECT_EQ(rt->parsed.defaults.characterShadow, 0.25f);
    EXPECT_TRUE(rt->dirty);
    // The labels were recorded while the drag ran, so another frame is drawn before looking for
    // the new ones.
    ui.frame(body);
    EXPECT_TRUE(ui.has(shown("Wrestler shadow", false)));
    EXPECT_TRUE(ui.hasText("Presets: " + path().string() + "  (unsaved changes)"));
    EXPECT_EQ(readFile(path()), PresetFile) << "edits reach the disk only through Save";

    ui.typeInto("Name", "Big arena", body);
    EXPECT_EQ(rt->runtimeVenues[0].name, "Big arena");

    // An edit of "default" reaches the venues that inherit the field.
    choose("default");
    // No preset in the file gives a falloff, so Arena inherits it and its runtime copy has to
    // follow the default.
    ui.drag(shown("Falloff", false), 60, body);
    EXPECT_GT(rt->parsed.defaults.falloff, 0.0f);
    EXPECT_EQ(rt->runtimeVenues[0].falloff, rt->parsed.defaults.falloff);

    // Nothing was saved, so the file still says "Arena" and reading it again drops the rename.
    ui.click("Reload file", body);
    EXPECT_FALSE(rt->dirty);
    EXPECT_EQ(rt->parsed.venues[0].name, "Arena") << "a reload discards the edits";
    EXPECT_TRUE(ui.hasText("Reloaded " + path().string() + "."));
}

// A stand-in for a renderer's add-on of another kind.
struct OtherRaytracer : Lumir::FramebufferRaytracer {
    void beginWorkload(uint64_t, float) override {}
    void collectTimings() override {}
    // Reports itself active, so the editor's absence in the test comes from the kind of add-on and
    // not from an idle one.
    bool active() const override { return true; }
    void reset() override {}
    bool wantsScene() const override { return false; }
    bool replacesBlobShadows() const override { return false; }
    bool splitScreen() const override { return false; }
    void beginScene(const SceneView &, const Lumir::Workload &) override {}
    void extendBounds(const Lumir::float3 &) override {}
    void addMesh(const Mesh &) override {}
    void recordBuild(Lumir::RenderWorker *) override {}
    void recordTrace(Lumir::RenderWorker *, Lumir::RenderTarget *,
                     Lumir::FramebufferRendererDescriptorTextureSet *) override {}
    void recordComposite(Lumir::RenderWorker *, Lumir::RenderTarget *) override {}
};

// drawLightingEditorFor() takes the general add-on pointer and has to find out for itself whether
// it is the lighting kind; null and other kinds draw nothing.
TEST_F(LightingEditor, DrawnOnlyWhenTheRendererOwnsTheAddOn) {
    ::testing::internal::CaptureStderr();
    Lumir::QrvFramebufferRaytracer owned(nullptr, orvane::RenderShaderFormat::SPIRV);
    ::testing::internal::GetCapturedStderr();
    OtherRaytracer other;
    const struct Case {
        const char *name;
        Lumir::FramebufferRaytracer *addOn;
        bool drawn;
    } cases[] = {{"no add-on", nullptr, false}, {"another kind", &other, false}, {"the lighting add-on", &owned, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.frame([&] { Lumir::drawLightingEditorFor(c.addOn); }, 2);
        EXPECT_EQ(ui.hasText("Detected venue: default"), c.drawn);
    }
}

TEST_F(LightingEditor, ListsStopGrowingAtTheirLimits) {
    choose("1/Hall");
    EXPECT_TRUE(ui.has("Add light"));
    ui.click("Add light", body);
    // The reference stays valid through the clicks below, because they change the lists inside
    // this preset and not the vector of venues.
    const LightPreset &hall = rt->parsed.venues[1];
    ASSERT_EQ(hall.lights.size(), 8u);
    EXPECT_EQ(hall.lights[7], (std::array<float, 4>{700, 100, 0, 1})) << "100 units on from the last light";
    EXPECT_EQ(hall.lightColors.size(), 8u);
    EXPECT_FALSE(ui.has("Add light"));

    // Indices start at 0, so this removes the light at x = 200 and the one at x = 300 moves into
    // its place.
    ui.click("2/Remove", body);
    ASSERT_EQ(hall.lights.size(), 7u);
    EXPECT_EQ(hall.lights[2][0], 300.0f) << "the third light went";
    // The color lists run parallel to the lights by index, so adding or removing has to change all
    // of them together.
    EXPECT_EQ(hall.lightColors.size(), 7u);
    EXPECT_EQ(hall.lightOwnColor.size(), 7u);
    EXPECT_TRUE(ui.has("Add light"));

    ui.click("Lights", body); // folded away, so the lit areas fit
    ui.click("Add lit area", body);
    EXPECT_EQ(hall.litAreas.size(), 2u);
    EXPECT_FALSE(ui.has("Add lit area"));
    EXPECT_NE(hall.present & Lumir::QrvLogic::KeyLitAreas, 0u);

    choose("2/Yard");
    ui.click("Shadows", body); // folded away, so the glows fit
    ui.click("Glows", body);
    ui.click("Add glow", body);
    const LightPreset &yard = rt->parsed.venues[2];
    ASSERT_EQ(yard.glows.size(), 4u);
    EXPECT_EQ(yard.glowColors.size(), 4u);
    EXPECT_EQ(yard.glowFlicker.size(), 4u);
    EXPECT_FALSE(ui.has("Add glow"));
    EXPECT_NE(yard.present & Lumir::QrvLogic::KeyGlows, 0u);

    // A generated rig becomes one explicit light at the center.
    choose("default");
    // The section was folded while Hall was chosen and stays folded when the preset changes, so
    // this click opens it.
    ui.click("Lights", body); // unfolded again
    ui.click("Switch to explicit lights", body);
    const LightPreset &defaults = rt->parsed.defaults;
    ASSERT_EQ(defaults.lights.size(), 1u);
    EXPECT_EQ(defaults.lights[0], (std::array<float, 4>{defaults.center[0], defaults.center[1], defaults.center[2], 2}));
    // The file gives "default" no lights, so this bit can only come from the switch.
    EXPECT_NE(defaults.present & Lumir::QrvLogic::KeyLights, 0u);
}

TEST_F(LightingEditor, SplitScreenToggleOverridesTheVariable) {
    // The variable is set but empty, which already counts as on.
    useEnv({{"QRV_RT_SPLIT", ""}});
    ui.frame(body, 2);
    // The click below flips the current state, so it turns the split off only if it is on here.
    ASSERT_TRUE(QrvRaytracer::splitScreen());
    ui.click("Split screen (ray tracing on the right half)", body);
    EXPECT_FALSE(QrvRaytracer::splitScreen()) << "the stored 0 wins over the set variable";

    ui.click("Debug view", body);
    ui.click("Debug view/Ambient occlusion", body);
    EXPECT_EQ(rt->debugMode(), 7u);
}

TEST_F(LightingEditor, TimedSaveWritesTheFileAndItsBackupOnce) {
    useEnv({{"QRV_RT_EDITOR_SAVE_AT", "0"}});
    // Changed directly in memory after useEnv(), which would have loaded the file again; the new
    // name then marks the saved file as different from the backup.
    rt->parsed.venues[0].name = "Edited";
    ::testing::internal::CaptureStderr();
    // A save time of 0 is due in the very first frame.
    ui.frame(body);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[qrv rt] lighting editor: test save (QRV_RT_EDITOR_SAVE_AT): ok\n"), std::string::npos) << log;
    EXPECT_EQ(readFile(path().string() + ".bak"), PresetFile);
    EXPECT_NE(readFile(path()).find("\"Edited\""), std::string::npos);

    // A second save would carry this name to the disk, so its absence after two more frames shows
    // that the save did not repeat.
    rt->parsed.venues[0].name = "Later";
    ui.frame(body, 2);
    EXPECT_EQ(readFile(path()).find("\"Later\""), std::string::npos) << "once per process";
}

TEST(LightingEditorScale, FontScaleFollowsTheDisplayHeightInQuarterSteps) {
    // Outside the fixture there is no table, so a reader that finds nothing keeps variables of the
    // machine running the test from having an effect.
    QrvRaytracer::setEnvReader([](const char *) { return std::optional<std::string>(); });
    ::testing::internal::CaptureStderr();
    QrvRaytracer rt(nullptr, orvane::RenderShaderFormat::SPIRV);
    ::testing::internal::GetCapturedStderr();
    // The scale is the height over 1080 in quarter steps, and not below 1: 1620 gives 1.5, 1200
    // gives 1.11 and lands on 1.0, 720 gives 0.67 and is raised to 1.0.
    const struct {
        float height;
        float scale;
    } cases[] = {{2160, 2.0f}, {1200, 1.0f}, {1620, 1.5f}, {720, 1.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        // A new driver for each height, so the scale is set from scratch. Quarter steps are exact
        // in binary, so the floats can be compared directly.
        UiDriver ui(ImVec2(1280, c.height));
        ui.frame([&] { Lumir::drawLightingEditor(rt); });
        EXPECT_EQ(ImGui::GetIO().FontGlobalScale, c.scale);
    }
    QrvRaytracer::setEnvReader({});
}

} // namespace
