// The preset library editor, driven through its widgets: the shared Rename,
// Delete, New, Load and Save controls with the name popup, and the draw-call
// editor's list, comparisons, material choice, duplicates and promptForNew.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor_support.h"
#include "lumir/lumir_preset_inspector.h"
#include "lumir_tools_testing/ui_driver.h"

namespace {

namespace fs = std::filesystem;
using editor_test::hostWindow;
using editor_test::PortalSession;
using Lumir::DrawAttribute;
using Lumir::DrawCallKey;
using Lumir::PresetDrawCall;
using lumir_testing::UiDriver;

// Widget paths are slash-separated, and the tests append the preset's row and then the widget:
// List + "b/b" is the name entry in the row of b, and List + "a/Delete##preset" is the Delete
// button of a.
constexpr const char *List = "##drawCallPresets/";
// Rename and New both open the popup under this one path, which names no preset, so the same field
// and OK button serve both cases.
constexpr const char *NamePopup = "New preset name/";

// Builds a key from one number: 'a' is 0x61, giving combineL 0x61 and combineH 0xFFFFFF9E. Two
// different numbers differ in both halves, so presets made from different letters cannot match
// each other's key.
DrawCallKey keyOf(uint32_t combine) {
    DrawCallKey key;
    // The same first hash goes into each key, so a, b and c are told apart by their combine values
    // alone.
    key.tmemHashes[0] = 0x1111;
    key.combineL = combine;
    key.combineH = ~combine; // a preset matches a key on either half
    return key;
}

// Three presets, two materials and one inspector that draws both the list window and the selection
// window. Because the inspector is shared, a click in the list decides what the other window
// shows, and a test can change the library directly and see the effect on the next frame.
class DrawCallEditor : public testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"a", "b", "c"}) {
            PresetDrawCall &preset = library.presets[name];
            preset.key = keyOf(uint32_t(name[0]));
            // One bit alone is set, so Combine starts as the single active comparison and the
            // tests can watch other bits come and go.
            preset.mask.attribute = uint64_t(1) << uint32_t(DrawAttribute::Combine);
            preset.materialPresetName = "metal";
        }
        // The presets name metal; wood exists as a different material for the tests to switch to.
        materials.presets["metal"].lightScale = 2;
        materials.presets["wood"].lightScale = 3;
        body = [this] {
            hostWindow("Draw call library", ImVec2(0, 0), ImVec2(700, 600),
                       [&] { editor.inspectLibrary(library, {}, nullptr); });
            // Starts at x = 700, where the list window ends, so the two do not overlap and a click
            // reaches the window it is meant for.
            hostWindow("Selection", ImVec2(700, 0), ImVec2(700, 600),
                       [&] { editor.inspectSelection(library, materials); });
        };
        // Dear ImGui sizes a new window from the contents of the frame before, so two frames pass
        // before a test looks for a widget.
        ui.frame(body, 2);
    }

    // Fills the material cache so that a test can see it cleared.
    void fillCache() {
        library.findMaterialsInCache(keyOf('a'), materials);
        // An ASSERT inside a helper leaves just the helper; the calling test records the failure
        // and runs on.
        ASSERT_FALSE(library.keyResolvedMap.empty());
    }
    // Both maps have to be empty, since a leftover in either could still hand out a material from
    // before the change.
    bool cacheCleared() const { return library.keyResolvedMap.empty() && library.materialCache.empty(); }

    // Names come in the map's order, which the expected lists rely on: renaming b to "renamed"
    // moves it behind c.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto &[name, preset] : library.presets) result.push_back(name);
        return result;
    }

    UiDriver ui{ImVec2(1400, 800)};
    Lumir::PresetDrawCallLibrary library;
    Lumir::PresetMaterialLibrary materials;
    Lumir::PresetDrawCallLibraryInspector editor;
    UiDriver::Body body;
};

TEST_F(DrawCallEditor, DeletionAsksFirstAndClearsOnlyTheDeletedSelection) {
    ui.click(std::string(List) + "b/b", body);
    EXPECT_EQ(editor.selectedPresetName, "b");

    // Deletes a while b is selected. The popup's path lies under the row of a, so it is tied to
    // the preset whose button was pressed and not to the selection.
    ui.click(std::string(List) + "a/Delete##preset", body);
    EXPECT_TRUE(ui.hasText("Are you sure you want to delete this preset?"));
    ui.click(std::string(List) + "a/Delete preset/Cancel##deletePopup", body);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"})) << "cancel changes nothing";
    EXPECT_FALSE(ui.hasText("Are you sure you want to delete this preset?"));

    // Filled after the cancelled attempt, so the clearing checked below can come only from the
    // confirmed one.
    fillCache();
    ui.click(std::string(List) + "a/Delete##preset", body);
    ui.click(std::string(List) + "a/Delete preset/OK##deletePopup", body);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(editor.selectedPresetName, "b") << "another preset's deletion keeps the selection";
    EXPECT_TRUE(cacheCleared());

    // Now the selected preset itself goes, and the selection has to become empty instead of naming
    // a preset that no longer exists.
    ui.click(std::string(List) + "b/Delete##preset", body);
    ui.click(std::string(List) + "b/Delete preset/OK##deletePopup", body);
    EXPECT_EQ(names(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(editor.selectedPresetName, "");
}

TEST_F(DrawCallEditor, RenamingRefusesUsedAndEmptyNames) {
    const std::string field = std::string(NamePopup) + "##newPresetName";
    const std::string ok = std::string(NamePopup) + "OK";
    ui.click(std::string(List) + "b/Rename##preset", body);
    // No click on the name came before, so this shows that Rename also selects its row.
    EXPECT_EQ(editor.selectedPresetName, "b");
    EXPECT_STREQ(editor.nameBuffer, "b") << "the popup starts with the current name";

    // The steps run in one open popup, each text replacing the last. The refused names come first,
    // which also shows that OK is enabled again afterwards. "b" is in the library but is the
    // preset's own name, so the check for used names has to leave it out.
    struct Step {
        const char *typed;
        const char *message; // nullptr: none
        bool okEnabled;
    } steps[] = {
        {"a", "That name is already being used.", false},
        {"", "Please enter a valid name.", false},
        {"b", nullptr, true},
        {"renamed", nullptr, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typed);
        ui.typeInto(field, step.typed, body);
        EXPECT_STREQ(editor.nameBuffer, step.typed);
        // The first letter tells the messages apart: T for a used name, P for an empty one. Both
        // texts are looked for in each step, so a message left over from the step before would
        // fail here.
        EXPECT_EQ(ui.hasText("That name is already being used."), step.message != nullptr && *step.message == 'T');
        EXPECT_EQ(ui.hasText("Please enter a valid name."), step.message != nullptr && *step.message == 'P');
        EXPECT_EQ(!ui.item(ok).disabled, step.okEnabled);
    }
    // The last step left "renamed" in the field, so the old name is typed again before OK.
    ui.typeInto(field, "b", body);
    ui.click(ok, body);
    EXPECT_FALSE(ui.has(ok)) << "its own name closes the popup";
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));

    ui.click(std::string(List) + "b/Rename##preset", body);
    ui.typeInto(field, "renamed", body);
    ui.click(ok, body);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "renamed"}));
    EXPECT_EQ(editor.selectedPresetName, "renamed") << "stays selected under its new name";
    // The key has to move along with the name; otherwise the renamed preset would stop matching
    // its draw calls.
    EXPECT_EQ(library.presets.at("renamed").key, keyOf('b'));
}

TEST_F(DrawCallEditor, NewPresetIsAnUnselectedCopyOfTheTemplate) {
    // The existing presets use metal, so finding wood in the new one proves that it came from the
    // template and not from the selected c.
    editor.newPresetTemplate.materialPresetName = "wood";
    // Something has to be selected first, or New clearing the selection could not be seen.
    ui.click(std::string(List) + "c/c", body);
    ui.click("New preset", body);
    EXPECT_EQ(editor.selectedPresetName, "") << "New clears the selection";
    EXPECT_STREQ(editor.nameBuffer, "");
    // With nothing being renamed no existing name is excepted, so "c" is refused here although a
    // rename of c would accept it.
    ui.typeInto(std::string(NamePopup) + "##newPresetName", "c", body);
    EXPECT_TRUE(ui.hasText("That name is already being used."));
    EXPECT_TRUE(ui.item(std::string(NamePopup) + "OK").disabled);
    ui.typeInto(std::string(NamePopup) + "##newPresetName", "fresh", body);
    ui.click(std::string(NamePopup) + "OK", body);
    ASSERT_EQ(library.presets.count("fresh"), 1u);
    EXPECT_EQ(library.presets.at("fresh").materialPresetName, "wood");
    EXPECT_EQ(editor.selectedPresetName, "");
    EXPECT_EQ(library.presets.size(), 4u);
}

TEST_F(DrawCallEditor, CancelClosesTheNamePopupWithoutAChange) {
    ui.click("New preset", body);
    // A valid, unused name is typed, so it is Cancel and not a refusal that keeps the preset out.
    ui.typeInto(std::string(NamePopup) + "##newPresetName", "never", body);
    ui.click(std::string(NamePopup) + "Cancel", body);
    EXPECT_FALSE(ui.has(std::string(NamePopup) + "OK"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DrawCallEditor, PromptForNewMakesAPresetOfTheKeyWithEveryComparisonOn) {
    // Collapsed on purpose: the popup could not be reached in a collapsed window, so promptForNew
    // has to lead to its opening.
    ImGui::SetWindowCollapsed("Draw call library", true);
    DrawCallKey prompted = keyOf(0x77);
    // Each slot gets its own value, 100, 101 and so on, so a slot that is skipped or swapped while
    // copying shows up in the comparison of the keys.
    for (uint32_t slot = 0; slot < DrawCallKey::SlotCount; slot++) prompted.tmemHashes[slot] = 100 + slot;
    prompted.otherModeH = 5;
    prompted.geometryMode = 6;
    // Called between frames. The focus moves at once, while the window opens and the popup appears
    // in the frame that follows.
    editor.promptForNew(prompted);
    EXPECT_EQ(GImGui->NavWindow, ImGui::FindWindowByName("Draw call library")) << "given the focus";
    ui.frame(body);
    EXPECT_FALSE(ImGui::FindWindowByName("Draw call library")->Collapsed);
    EXPECT_STREQ(editor.nameBuffer, "") << "the popup opens empty";

    ui.typeInto(std::string(NamePopup) + "##newPresetName", "prompted", body);
    ui.click(std::string(NamePopup) + "OK", body);
    ASSERT_EQ(library.presets.count("prompted"), 1u);
    const PresetDrawCall &preset = library.presets.at("prompted");
    EXPECT_EQ(preset.key, prompted);
    // All 64 bits are set, and all 32 in each of the masks below, so the new preset starts as the
    // strictest match and the user then switches comparisons off.
    EXPECT_EQ(preset.mask.attribute, ~uint64_t(0));
    EXPECT_EQ(preset.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(preset.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(preset.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(editor.newPresetTemplate.key, DrawCallKey{}) << "the next new preset starts from a zero key";
}

TEST_F(DrawCallEditor, ComparisonsSwitchTheirBitsAndShowTheirValues) {
    ui.click(std::string(List) + "a/a", body);
    ui.frame(body);
    // A label is drawn disabled while its bit is off, so its recorded state tells the bit without
    // reading the mask.
    EXPECT_FALSE(ui.recorded().findText("Combine")->disabled);
    EXPECT_TRUE(ui.recorded().findText("Texture hashes")->disabled);
    EXPECT_TRUE(ui.has("a/##colorCombinerL"));
    EXPECT_FALSE(ui.has("a/0/Hash"));

    fillCache();
    // One bit goes on and the other off. The mask must end as exactly the Texture bit, which shows
    // that each box touches its own bit.
    ui.click("a/Texture hashes/##Checkbox", body);
    ui.click("a/Combine/##Checkbox", body);
    const PresetDrawCall &preset = library.presets.at("a");
    EXPECT_EQ(preset.mask.attribute, uint64_t(1) << uint32_t(DrawAttribute::Texture));
    EXPECT_TRUE(cacheCleared());
    EXPECT_FALSE(ui.has("a/##colorCombinerL"));
    EXPECT_TRUE(ui.recorded().findText("Combine")->disabled);
    EXPECT_EQ(preset.key.combineL, uint32_t('a')) << "the value stays";

    ASSERT_TRUE(ui.has("a/0/Hash"));
    ASSERT_TRUE(ui.has("a/1/Hash"));
    // keyOf gave a hash to slot 0 alone. A drag that reached the wrong row would leave slot 1 at
    // zero or change the 0x1111 in slot 0, and one of the next two checks would fail.
    ui.drag("a/1/Hash", 40, body);
    EXPECT_GT(preset.key.tmemHashes[1], 0u);
    EXPECT_EQ(preset.key.tmemHashes[0], 0x1111u);
}

TEST_F(DrawCallEditor, MaterialChoicesAndClearRefreshTheCache) {
    ui.click(std::string(List) + "a/a", body);
    fillCache();
    ui.click("a/Material preset", body);
    EXPECT_TRUE(ui.item("a/Material preset/metal").min.y > 0);
    ui.click("a/Material preset/wood", body);
    EXPECT_EQ(library.presets.at("a").materialPresetName, "wood");
    EXPECT_TRUE(cacheCleared());

    // Choosing wood emptied the cache, so it is filled again to make the effect of Clear visible.
    fillCache();
    ui.click("a/Material preset", body);
    ui.click("a/Material preset/Clear", body);
    EXPECT_EQ(library.presets.at("a").materialPresetName, "");
    // The cache must forget the material, or calls keep receiving it.
    EXPECT_TRUE(cacheCleared());
    // The lookup runs afresh with the key of a. Its preset now names no material, and b and c
    // differ in both combine halves, so nothing may be found.
    EXPECT_TRUE(library.findMaterialsInCache(keyOf('a'), materials).empty());
}

TEST_F(DrawCallEditor, DuplicateKeysAreListedAndLeadToEachOther) {
    ui.click(std::string(List) + "a/a", body);
    EXPECT_FALSE(ui.hasText("Duplicate calls:")) << "no other preset shares the key";

    // The keys change behind the editor's back, and the very next frame has to list them, so a
    // list of duplicates kept from an earlier frame would fail.
    library.presets["b"].key = keyOf('a');
    library.presets["c"].key = keyOf('a');
    ui.frame(body);
    EXPECT_TRUE(ui.hasText("Duplicate calls:"));
    EXPECT_TRUE(ui.has("a/b"));
    EXPECT_TRUE(ui.has("a/c"));
    EXPECT_FALSE(ui.has("a/a"));
    ui.click("a/c", body);
    EXPECT_EQ(editor.selectedPresetName, "c");
    EXPECT_FALSE(editor.scrollToSelected) << "the list scrolled to it once";
    EXPECT_TRUE(ui.has("c/a"));
    EXPECT_TRUE(ui.has("c/b"));
}

TEST_F(DrawCallEditor, EnabledBoxesToggleAndClearTheCache) {
    // Filled through the key of a alone, yet toggling b has to empty it: the flag affects which
    // presets match, and the cache is dropped as a whole.
    fillCache();
    ui.click(std::string(List) + "b/##enabled", body);
    EXPECT_FALSE(library.presets.at("b").enabled);
    EXPECT_TRUE(cacheCleared());
}

// Adds a session that answers the file dialogs without a user and a temporary folder for the
// files. The answer has to be set before the click that opens the dialog.
class LibraryFiles : public DrawCallEditor {
protected:
    void SetUp() override {
        DrawCallEditor::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog is opened
        // without a working session.
        ASSERT_TRUE(session.ok());
    }
    PortalSession session;
    filedialog_testing::TempFolder folder;
};

TEST_F(LibraryFiles, SaveWritesTheLibraryWhereTheDialogSays) {
    const fs::path file = folder.path() / "calls.json";
    session.choose(file);
    ui.click("Save library", body);
    EXPECT_EQ(editor.libraryPath, file.string());
    ASSERT_TRUE(fs::exists(file));
    // Read back through a second library, so the test checks that the file can be loaded and does
    // not depend on its exact text.
    Lumir::PresetDrawCallLibrary reread;
    ASSERT_TRUE(reread.load(file));
    EXPECT_EQ(reread.presets.size(), 3u);
    EXPECT_EQ(reread.presets.at("b").key, keyOf('b'));
    ASSERT_EQ(session.portal().calls().size(), 1u);
    EXPECT_EQ(session.portal().calls()[0].method, "SaveFile");
    EXPECT_EQ(session.portal().calls()[0].filters.size(), 1u);
}

TEST_F(LibraryFiles, LoadReplacesTheLibraryOnlyWithAWholeFile) {
    const fs::path file = folder.path() / "calls.json";
    // Each row is a file that has to be refused. The error text is looked for anywhere in the
    // output; the empty one of the missing file is found in any text, so there the opening message
    // alone is checked. The last row puts a good preset before a bad one, so adding presets while
    // still reading would leave "new" behind.
    struct Row {
        const char *what;
        const char *text; // nullptr: no file
        const char *error;
    } bad[] = {
        {"missing file", nullptr, ""},
        {"not JSON", "presets: []", "parse_error.101"},
        {"truncated", R"({"presets": [{"name": "x", "enabled": true)", "parse_error.101"},
        {"presets as an object", R"({"presets": {"name": "x"}})", "type_error.302"},
        {"element without a name", R"({"presets": [{"enabled": true}]})", "out_of_range.403"},
        {"good preset before a bad one",
         R"({"presets": [{"name": "new", "enabled": true}, {"name": "k", "key": [1]}]})", "type_error.306"},
    };
    for (const Row &row : bad) {
        SCOPED_TRACE(row.what);
        // Removes the file of the row before, so a row without text really has no file.
        fs::remove(file);
        if (row.text != nullptr) editor_test::writeFile(file, row.text);
        session.choose(file);
        // Filled anew for each row, because a refused file must leave the cache as it is as well
        // as the presets.
        fillCache();
        testing::internal::CaptureStderr();
        ui.click("Load library", body);
        const std::string message = testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match just at the start, so this tests that the
        // output begins with the message.
        EXPECT_EQ(message.rfind("Unable to open file at " + file.string() + ".", 0), 0u) << message;
        EXPECT_NE(message.find(row.error), std::string::npos) << message;
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_FALSE(cacheCleared()) << "nothing changed";
    }

    editor_test::writeFile(file, R"({"presets": [{"name": "x", "enabled": true, "materialPresetName": "wood"}]})");
    session.choose(file);
    ui.click("Load library", body);
    EXPECT_EQ(names(), (std::vector<std::string>{"x"})) << "the file replaces the library";
    EXPECT_TRUE(cacheCleared());

    // A cancelled dialog gives an empty path, and the library read just before has to stay.
    session.portal().set_answer(filedialog_testing::FakePortal::Answer::Cancel);
    ui.click("Load library", body);
    EXPECT_EQ(editor.libraryPath, "");
    EXPECT_EQ(names(), (std::vector<std::string>{"x"}));
}

} // namespace
