// The debugger's picking popup and workload views, driven through their
// widgets on a synthetic workload: popup order, hover tints and the jump
// to a chosen call, warnings that jump, header hover tints, the draw-call
// view's preset key, tile copies and load types, texture replacement with
// a fake pack, and the TMEM and shader dumps.
#include <gtest/gtest.h>
#include <imgui.h>

#include "editor_support.h"
#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_vi.h"
#include "lumir/lumir_workload.h"
#include "lumir_tools_testing/ui_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace Lumir;
using editor_test::hostWindow;
using editor_test::PortalSession;
using lumir_testing::UiDriver;

// The values differ so that a mix-up shows. A tile's tmemHashOrID holds either a texture hash or a
// tile copy's ID, and tests use both kinds.
constexpr uint64_t TextureHash = 0x1234;
constexpr uint64_t TileCopyId = 77;
constexpr uint64_t SpriteHash = 0xABCD;

// A pack in memory. Lookups read `entries`, while edits are only appended to the lists below and
// leave `entries` alone. A test can therefore check which requests arrived, in order, and the
// views keep showing the entry as the test set it.
class FakePacks : public DebuggerTexturePacks {
public:
    struct Added {
        uint64_t hash;
        std::string path;
        ReplacementShift shift;
        // Lets EXPECT_EQ compare whole lists of requests.
        bool operator==(const Added &) const = default;
    };

    bool replacementsEditable() override { return editable; }
    uint32_t databaseHashVersion() override { return hashVersion; }
    fs::path packDirectory() override { return directory; }
    std::optional<Replacement> findReplacement(uint64_t hash) override {
        const auto found = entries.find(hash);
        // The explicit optional gives both branches of the conditional a common type.
        return found == entries.end() ? std::nullopt : std::optional<Replacement>(found->second);
    }
    void addReplacement(uint64_t hash, const std::string &path, ReplacementShift shift) override {
        added.push_back({hash, path, shift});
    }
    void setReplacementShift(uint64_t hash, ReplacementShift shift) override { shifts.emplace_back(hash, shift); }
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation) override {
        operations.emplace_back(hash, operation);
    }

    bool editable = true;
    // The views accept 5; the refusal test sets 4 to be told that the database is outdated.
    uint32_t hashVersion = 5;
    fs::path directory;
    std::map<uint64_t, Replacement> entries;
    std::vector<Added> added;
    std::vector<std::pair<uint64_t, ReplacementShift>> shifts;
    std::vector<std::pair<uint64_t, ReplacementOperation>> operations;
};

// Pair 0: a perspective projection with one call, then a rectangle
// projection with two: call 0 (loads 0-1, tiles 0-1: a texture and a tile
// copy) and call 1 (load 2 of an unknown type, tile 2 with no texcoords).
// Pair 1: an orthographic projection with one call. Warnings point at load
// 1, tile 2 and call (1, 0, 0); a sprite command drew both rectangles.
void fillWorkload(Workload &w) {
    w.fbPairs.resize(2);
    w.fbPairCount = 2;
    // Adds to the pair's last projection when the type matches and starts a new one otherwise.
    // That puts both rectangles into projection 1 of pair 0, after the perspective call in
    // projection 0.
    const auto addCall = [&](uint32_t pairIndex, Projection::Type type, GameCall call) {
        FramebufferPair &pair = w.fbPairs[pairIndex];
        if (pair.projectionCount == 0 || pair.projections[pair.projectionCount - 1].type != type) {
            pair.projections.resize(pair.projectionCount + 1);
            pair.projections[pair.projectionCount++].type = type;
        }
        pair.projections[pair.projectionCount - 1].addGameCall(call);
    };
    addCall(0, Projection::Perspective, GameCall{});
    // Reused for the second rectangle: the combiner, the modes and the triangle count carry over,
    // while the rectangle and the load and tile ranges are replaced.
    GameCall rect;
    rect.callDesc.rect = FixedRect(0, 0, 400, 400);
    rect.callDesc.loadIndex = 0, rect.callDesc.loadCount = 2;
    rect.callDesc.tileIndex = 0, rect.callDesc.tileCount = 2;
    rect.callDesc.colorCombiner = {0x11, 0x22};
    rect.callDesc.otherMode = {0x33, 2u << 12}; // one cycle, bilinear
    rect.callDesc.geometryMode = 0x44;
    rect.callDesc.triangleCount = 2;
    addCall(0, Projection::Rectangle, rect);
    // Shares its corner with the first rectangle, so a right click at (5, 5) picks both and one at
    // (500, 500) picks neither.
    rect.callDesc.rect = FixedRect(0, 0, 40, 40);
    rect.callDesc.loadIndex = 2, rect.callDesc.loadCount = 1;
    // Ranges index the workload's shared lists, while the views number tiles within a call. Shared
    // tile 2 is therefore "Texture tile #0:" of this call.
    rect.callDesc.tileIndex = 2, rect.callDesc.tileCount = 1;
    addCall(0, Projection::Rectangle, rect);
    addCall(1, Projection::Orthographic, GameCall{});

    DrawData &d = w.drawData;
    d.loadOperations.resize(3);
    d.loadOperations[1].type = LoadOperation::Block;
    // Shown as "DXT 5" for a block load; the warnings test looks for that text to know that load 1
    // is open.
    d.loadOperations[1].lrt = 5;
    d.loadOperations[2].type = 7;
    d.callTiles.resize(3);
    d.callTiles[0].tmemHashOrID = TextureHash;
    d.callTiles[0].minTexcoord[0] = d.callTiles[0].minTexcoord[1] = 1;
    d.callTiles[0].maxTexcoord[0] = d.callTiles[0].maxTexcoord[1] = 9;
    d.callTiles[1].tmemHashOrID = TileCopyId;
    d.callTiles[1].tileCopyUsed = true;
    d.callTiles[2].tmemHashOrID = 0x5678;
    // The minimum of 5 lies above the maximum of 4. One inverted axis is enough to hide the
    // coordinates, although the other, 0 to 4, is in order.
    d.callTiles[2].minTexcoord[0] = 5, d.callTiles[2].maxTexcoord[0] = 4;
    d.callTiles[2].minTexcoord[1] = 0, d.callTiles[2].maxTexcoord[1] = 4;

    // The type decides how the indices are read: a load or tile warning uses the first as a
    // position in the shared list, a call warning uses all three as pair, projection and call.
    const auto warning = [&](const char *text, uint32_t type, uint32_t i0, uint32_t i1, uint32_t i2) {
        CommandWarning warning;
        warning.message = text;
        warning.type = type;
        warning.indices[0] = i0, warning.indices[1] = i1, warning.indices[2] = i2;
        w.commandWarnings.push_back(warning);
    };
    warning("load warning", CommandWarning::Load, 1, 0, 0);
    warning("tile warning", CommandWarning::Tile, 2, 0, 0);
    warning("call warning", CommandWarning::Call, 1, 0, 0);
    // Concerns both calls of pair 0's projection 1, so hovering the sprite header has to tint the
    // two rectangles.
    w.spriteCommands.push_back(SpriteCommand{0, 1, 0, 2, SpriteHash});
}

// Takes pair, projection and call, and reads the colour that hovering stored in the workload
// itself.
uint32_t tint(const Workload &w, uint32_t i, uint32_t j, uint32_t k) {
    return loadHighlightColor(w.fbPairs[i].projections[j].gameCalls[k]);
}

class DebuggerViews : public testing::Test {
protected:
    void SetUp() override {
        fillWorkload(workload);
        packs.directory = folder.path() / "pack";
        framebufferManager.tileCopies[TileCopyId].address = 0x2000;
        framebufferManager.tileCopies[TileCopyId].usedWidth = 64;
        // The order inside matters. Tints are cleared first, so those found after a frame come
        // from that frame's hover alone; the right click then fills the popup before it is
        // checked, and the views come last so that they can act on a jump chosen in the same
        // frame.
        body = [this] {
            for (GameCall *call : {debuggerCall(workload, {0, 0, 0}), debuggerCall(workload, {0, 1, 0}),
                                   debuggerCall(workload, {0, 1, 1}), debuggerCall(workload, {1, 0, 0})}) {
                // A test may shorten a projection, so a call looked up here can be gone.
                if (call != nullptr) storeHighlightColor(*call, 0);
            }
            if (rightClick) {
                debuggerRightClick(selection, workload, *rightClick);
                // Used up at once, or a body run for several frames would repeat the click.
                rightClick.reset();
            }
            // The check stands left of || so that it runs in each frame; the other way round, a
            // flag already true would skip it and the popup with it. The flag is sticky because a
            // click spans several frames and only one of them reports the jump.
            popupAsksJump = debuggerCheckPopup(selection, hoveredCall, workload) || popupAsksJump;
            // Tall, like the display, to leave room for opened nodes: a click aims at an item's
            // centre, which has to be in view.
            hostWindow("Debugger", ImVec2(0, 0), ImVec2(900, 1900), [&] { drawDebuggerWorkloadViews(context); });
        };
        // Leaves items recorded, so a test can look one up before it runs a frame of its own.
        ui.frame(body, 2);
    }

    // Opens `call` (and a load or tile node) the way a view's jump does.
    void jumpTo(CallIndices call, int32_t load = -1, int32_t tile = -1) {
        selection.selectCall(call);
        // Set after selectCall so that these values hold whatever it leaves behind; -1 means that
        // no load or tile is chosen.
        selection.selectedLoadOperation = load;
        selection.selectedTextureTile = tile;
        ui.frame(body, 2);
    }

    UiDriver ui{ImVec2(1400, 2000)};
    filedialog_testing::TempFolder folder;
    Workload workload;
    VI vi;
    DebuggerSelection selection;
    // A call that does not exist, so the popup test can see it being reset when nothing is
    // hovered.
    CallIndices hoveredCall{9, 9, 9};
    FramebufferManager framebufferManager;
    FakePacks packs;
    DrawCallKey newPresetKey;
    bool newPresetRequested = false;
    // Built before SetUp fills the workload, which works because the context refers to the
    // fixture's members. The texture cache is null until the TMEM test sets its own.
    DebuggerViewContext context{vi,      workload, selection,     &framebufferManager,
                                nullptr, &packs,   &newPresetKey, &newPresetRequested};
    std::optional<float2> rightClick;
    bool popupAsksJump = false;
    UiDriver::Body body;
};

// The popup's entries are recorded under its own scope, outside the numbered paths of the views.
constexpr const char *Popup = "##popupCallindices/";

TEST_F(DebuggerViews, PopupListsPickedCallsFrontToBackAndJumpsToTheChosenOne) {
    // x = 1000 lies outside the window, which is 900 wide, so no header of the views is hovered.
    ui.moveMouse(ImVec2(1000, 100));
    rightClick = float2{5, 5};
    ui.frame(body, 2);
    // Rectangles are keyed by drawing order: the later call first.
    std::vector<std::string> entries;
    // Gathered in layout order, so the comparison checks the order of the entries and also that
    // there are no others.
    for (const ui::Item &item : ui.recorded().items) {
        if (item.path.rfind(Popup, 0) == 0) entries.push_back(item.path.substr(std::string(Popup).size()));
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Framebuffers #0 - Rectangle #1 - Call #1",
                                                 "Framebuffers #0 - Rectangle #1 - Call #0"}));
    EXPECT_EQ(hoveredCall, (CallIndices{})) << "nothing hovered: reset each frame";

    const std::string entry = std::string(Popup) + "Framebuffers #0 - Rectangle #1 - Call #0";
    // The mouse only moves here: hovering an entry is enough to name its call and tint it, before
    // any click.
    ui.moveMouse(ui.item(entry).center());
    ui.frame(body);
    EXPECT_EQ(hoveredCall, (CallIndices{0, 1, 0}));
    EXPECT_EQ(tint(workload, 0, 1, 0), HoverHighlightColor);
    EXPECT_EQ(tint(workload, 0, 1, 1), 0u);

    // A right click on nothing keeps the open popup and its list.
    rightClick = float2{500, 500};
    ui.frame(body);
    EXPECT_EQ(selection.popupCalls.size(), 2u);
    EXPECT_TRUE(ui.has(entry));

    EXPECT_FALSE(popupAsksJump);
    ui.click(entry, body);
    EXPECT_TRUE(popupAsksJump);
    EXPECT_EQ(selection.selectedCall, (CallIndices{0, 1, 0}));
    EXPECT_FALSE(selection.jumpToSelection) << "the views end the jump in the frame they open it";
    EXPECT_TRUE(selection.popupCalls.empty()) << "emptied once the popup is closed";
    EXPECT_FALSE(ui.has(entry));
    // The numbers in a view's path are pair, projection and call, the same three as in the
    // selection.
    EXPECT_TRUE(ui.has("0/1/0/Create draw call mod")) << "the chosen call is open";
    EXPECT_FALSE(ui.has("0/1/1/Create draw call mod"));
}

TEST_F(DebuggerViews, PopupSkipsEntriesTheWorkloadNoLongerHas) {
    ui.moveMouse(ImVec2(1000, 100));
    rightClick = float2{5, 5};
    ui.frame(body, 2);
    // The list was picked while both calls existed. Lowering the count takes call 1 away under the
    // open popup, so its entry has to vanish while that of call 0 stays.
    workload.fbPairs[0].projections[1].gameCallCount = 1;
    ui.frame(body);
    EXPECT_FALSE(ui.has(std::string(Popup) + "Framebuffers #0 - Rectangle #1 - Call #1"));
    EXPECT_TRUE(ui.has(std::string(Popup) + "Framebuffers #0 - Rectangle #1 - Call #0"));
}

TEST_F(DebuggerViews, WarningsJumpToTheLoadTileOrCallTheyConcern) {
    // Opens the header. The warnings below it carry their position in the list, so "0/load
    // warning" is the first.
    ui.click("Warnings", body);
    ui.click("0/load warning", body);
    // The warning names only load 1. The owner is found through the ranges: call (0, 1, 0) uses
    // loads 0 and 1.
    EXPECT_TRUE(ui.has("0/1/0/Create draw call mod"));
    EXPECT_TRUE(ui.hasText("DXT 5")) << "load operation 1 is open";
    EXPECT_EQ(selection.selectedLoadOperation, 1);

    // Tile 2 is outside that call's tiles 0 and 1 and belongs to call (0, 1, 1).
    ui.click("1/tile warning", body);
    EXPECT_FALSE(ui.has("0/1/0/Create draw call mod")) << "the jump closes the other calls";
    EXPECT_TRUE(ui.has("0/1/1/Texture tile #0:/Dump TMEM")) << "tile 2 is the call's first";
    EXPECT_EQ(selection.selectedLoadOperation, 1) << "a tile keeps the selected load";

    ui.click("2/call warning", body);
    EXPECT_TRUE(ui.has("1/0/0/Create draw call mod"));
    EXPECT_FALSE(ui.has("0/1/1/Create draw call mod"));
    // A call warning concerns no load, so the one selected before is dropped.
    EXPECT_EQ(selection.selectedLoadOperation, -1);
}

TEST_F(DebuggerViews, HoveredHeadersTintTheirCalls) {
    struct Row {
        const char *header;
        std::vector<CallIndices> tinted;
    } rows[] = {
        {"Framebuffers #1", {{1, 0, 0}}},
        {"S2D Commands", {{0, 1, 0}, {0, 1, 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.header);
        ui.moveMouse(ui.item(row.header).center());
        ui.frame(body);
        // Checks all four calls for each header, so a tint that spreads to a neighbour or is left
        // over from the row before fails too.
        for (const CallIndices c :
             {CallIndices{0, 0, 0}, CallIndices{0, 1, 0}, CallIndices{0, 1, 1}, CallIndices{1, 0, 0}}) {
            const bool expected = std::find(row.tinted.begin(), row.tinted.end(), c) != row.tinted.end();
            EXPECT_EQ(tint(workload, c.framebufferPairIndex, c.projectionIndex, c.drawCallIndex),
                      expected ? HoverHighlightColor : 0u);
        }
    }
}

TEST_F(DebuggerViews, HeadersOnlyForWhatTheWorkloadRecorded) {
    EXPECT_TRUE(ui.has("VI") && ui.has("Warnings") && ui.has("S2D Commands"));
    // fillWorkload leaves these lists empty, and an empty list gets no header.
    EXPECT_FALSE(ui.has("Fog") || ui.has("Lights") || ui.has("LookAt") || ui.has("Modify"));
    workload.commandWarnings.clear();
    workload.spriteCommands.clear();
    workload.drawData.fogs.push_back({1.0f, 2.0f});
    // One command takes two words. The first is 11: its low bit of 1 selects Z, and 11 >> 1 = 5 is
    // the number shown as "#5". The second word, 99, is the value.
    workload.drawData.modifyWords = {(5u << 1) | 1u, 99};
    ui.frame(body);
    EXPECT_FALSE(ui.has("Warnings") || ui.has("S2D Commands"));
    ui.click("Modify", body);
    EXPECT_TRUE(ui.hasText("Modify Z"));
    EXPECT_TRUE(ui.hasText("#5: 99 (Raw value)"));
}

TEST_F(DebuggerViews, DrawCallViewShowsTileCopiesLoadTypesAndThePresetKey) {
    jumpTo({0, 1, 0}, -1, 1);
    EXPECT_TRUE(ui.has("0/1/0/Texture tile #1:/Dump TMEM"));
    EXPECT_FALSE(ui.has("0/1/0/Texture tile #1:/Replace")) << "a tile copy has no replacement";
    ui.click("0/1/0/Texture tile #1:/Tile Copy ID 77", body);
    // Reached through ID 77 in the framebuffer manager's tile copies, where SetUp stored address
    // 0x2000, which is 8192, and width 64.
    EXPECT_TRUE(ui.hasText("Address 8192 / 0x2000"));
    EXPECT_TRUE(ui.hasText("Width 64"));

    ui.click("0/1/0/Create draw call mod", body);
    EXPECT_TRUE(newPresetRequested);
    // Built from the values that fillWorkload gave this call, with one hash slot for each of its
    // two tiles.
    DrawCallKey expected;
    expected.tmemHashes[0] = TextureHash;
    expected.tmemHashes[1] = TileCopyId; // kept, unlike a preset's own key
    expected.combineL = 0x11, expected.combineH = 0x22;
    expected.otherModeL = 0x33, expected.otherModeH = 2u << 12;
    expected.geometryMode = 0x44;
    EXPECT_EQ(newPresetKey, expected);

    // The jump opened tile 1 only, so tile 0 has to be clicked open before its lines exist.
    ui.click("0/1/0/Texture tile #0:", body);
    EXPECT_TRUE(ui.hasText("Min Texcoord: 1 1"));
    EXPECT_TRUE(ui.hasText("Hash: 0x0000000000001234"));

    // Call 1: a load of type 7 and a tile whose texcoords are inverted.
    jumpTo({0, 1, 1}, 2, 2);
    // Type 7 matches no known load, so the line ends after the colon and the fields that depend on
    // the type are left out.
    EXPECT_TRUE(ui.hasText("Type:"));
    EXPECT_FALSE(ui.hasText("Tile #0")) << "no tile number or coordinates for an unknown type";
    EXPECT_FALSE(ui.hasText("DXT 0"));
    EXPECT_FALSE(ui.hasText("Min Texcoord: 5 0"));
    EXPECT_TRUE(ui.hasText("Hash: 0x0000000000005678"));
}

// For actions that open a file dialog. Tests start at call (0, 1, 0) with tile 0 open, the tile
// with a texture hash, and use the session to set the dialog's answer and to count the dialogs
// shown.
class DebuggerFiles : public DebuggerViews {
protected:
    void SetUp() override {
        // Has to come first: jumpTo runs the body, which the base class sets up.
        DebuggerViews::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // working session.
        ASSERT_TRUE(session.ok());
        jumpTo({0, 1, 0}, -1, 0);
    }
    PortalSession session;
};

constexpr const char *Replace = "0/1/0/Texture tile #0:/Replace";

TEST_F(DebuggerFiles, ReplaceTakesOnlyFilesInsideThePack) {
    // The dots lead back out, so the file lies beside the pack and not in it.
    session.choose(packs.directory / ".." / "x.png");
    ui.click(Replace, body);
    EXPECT_TRUE(ui.hasText("The texture must be relative to the current texture pack's directory."));
    EXPECT_TRUE(packs.added.empty());
    ui.click("0/1/0/Texture tile #0:/Replace error/Close##replaceError", body);
    EXPECT_FALSE(ui.hasText("The texture must be relative to the current texture pack's directory."));

    // Inside the pack, so the request carries the path relative to its directory, "sub/y.png", in
    // place of the full one.
    session.choose(packs.directory / "sub" / "y.png");
    ui.click(Replace, body);
    // A bilinear one-cycle call gets the automatic shift.
    EXPECT_EQ(packs.added, (std::vector<FakePacks::Added>{{TextureHash, "sub/y.png", ReplacementShift::Auto}}));

    session.portal().set_answer(filedialog_testing::FakePortal::Answer::Cancel);
    ui.click(Replace, body);
    EXPECT_EQ(packs.added.size(), 1u) << "a cancelled dialog changes nothing";
    // One dialog each for the refused, the accepted and the cancelled file. The refusal can only
    // follow the dialog, because the path is not known before.
    EXPECT_EQ(session.portal().calls().size(), 3u);
    EXPECT_EQ(session.portal().calls()[0].filters.size(), 1u);
}

TEST_F(DebuggerFiles, ReplaceRefusesPacksItCannotEdit) {
    struct Row {
        bool editable;
        uint32_t hashVersion;
        const char *message, *close;
    } rows[] = {
        {false, 5, "Textures can only be replaced when loading a texture pack as a single directory.",
         "Replace directory only/Close##replaceDirectoryOnly"},
        {true, 4,
         "The texture database must be upgraded before being able to do manual replacements (use the texture hasher "
         "tool).",
         "Replace outdated/Close##replaceOutdated"},
    };
    // Each row breaks one condition and keeps the other, so the message shows which check refused.
    // The popup is closed at the end of a row to leave Replace free for the next.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        packs.editable = row.editable;
        packs.hashVersion = row.hashVersion;
        ui.click(Replace, body);
        EXPECT_TRUE(ui.hasText(row.message));
        ui.click(std::string("0/1/0/Texture tile #0:/") + row.close, body);
        EXPECT_FALSE(ui.hasText(row.message));
    }
    // Both checks come before the dialog, so the user is not asked for a file that could not be
    // used.
    EXPECT_TRUE(session.portal().calls().empty()) << "no file dialog";
}

TEST_F(DebuggerFiles, ReplacementEntryEditsItsShiftAndOperation) {
    // Starts at Half and Stream, so choosing None and Stall below are real changes.
    packs.entries[TextureHash] = {"tex/a.png", ReplacementShift::Half, ReplacementOperation::Stream};
    ui.frame(body, 2);
    EXPECT_TRUE(ui.hasText("Replacement: tex/a.png"));
    // The first click opens the combo and the second picks an entry, whose path has the combo's
    // label as a scope.
    ui.click("0/1/0/Texture tile #0:/Shift", body);
    ui.click("0/1/0/Texture tile #0:/Shift/None", body);
    ui.click("0/1/0/Texture tile #0:/Operation", body);
    ui.click("0/1/0/Texture tile #0:/Operation/Stall", body);
    // The fake does not alter its entry, so the request it received, with the tile's hash, is the
    // evidence of the edit.
    EXPECT_EQ(packs.shifts,
              (std::vector<std::pair<uint64_t, ReplacementShift>>{{TextureHash, ReplacementShift::None}}));
    EXPECT_EQ(packs.operations,
              (std::vector<std::pair<uint64_t, ReplacementOperation>>{{TextureHash, ReplacementOperation::Stall}}));

    // A pack that cannot be edited still shows its entry, with the combo disabled and a line that
    // says why.
    packs.editable = false;
    ui.frame(body, 2);
    EXPECT_TRUE(ui.item("0/1/0/Texture tile #0:/Shift").disabled);
    EXPECT_TRUE(ui.hasText("Properties can only be edited when loading a texture pack as a single directory."));
}

TEST_F(DebuggerFiles, DumpTMEMWritesTheCachedBytes) {
    TextureCache cache(nullptr, nullptr, nullptr);
    std::vector<uint8_t> bytes(256);
    // 7 is odd, so i * 7 cut to a byte takes each of the 256 values once, and a missing or
    // misplaced byte shows up in the comparison.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7);
    cache.queueGPUUploadTMEM(TextureHash, 0, bytes.data(), uint32_t(bytes.size()), 16, 16, 0, LoadTile{}, false);
    // The upload is only queued above; the views can find the bytes once the queue is done.
    cache.waitForGPUUploads();
    context.textureCache = &cache;

    const fs::path file = folder.path() / "tmem.bin";
    session.choose(file);
    ui.click("0/1/0/Texture tile #0:/Dump TMEM", body);
    const std::string written = editor_test::readFile(file);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes);
    ASSERT_EQ(session.portal().calls().size(), 1u);
    EXPECT_EQ(session.portal().calls()[0].method, "SaveFile");

    // The tile copy's id is no texture of the cache: no dialog.
    jumpTo({0, 1, 0}, -1, 1);
    ui.click("0/1/0/Texture tile #1:/Dump TMEM", body);
    EXPECT_EQ(session.portal().calls().size(), 1u);
    // The cache is local to this test and is destroyed before the fixture, so the context must not
    // keep pointing at it.
    context.textureCache = nullptr;
}

TEST_F(DebuggerFiles, ShaderDumpsWriteTheChosenProgramAndReportFailures) {
    // Generated from the call's own description, so the test holds when the generator changes. It
    // checks which text lands in which file, and not the shader code.
    const ShaderText shader = RasterShader::generateShaderText(debuggerCall(workload, {0, 1, 0})->shaderDesc);
    const fs::path pixel = folder.path() / "pixel.hlsl", vertex = folder.path() / "vertex.hlsl";
    session.choose(pixel);
    ui.click("0/1/0/Dump Pixel Shader", body);
    session.choose(vertex);
    ui.click("0/1/0/Dump Vertex Shader", body);
    EXPECT_EQ(editor_test::readFile(pixel), shader.pixelShaderText);
    EXPECT_EQ(editor_test::readFile(vertex), shader.vertexShaderText);

    // The directory "missing" is not created, so the file cannot be opened for writing.
    const fs::path unwritable = folder.path() / "missing" / "pixel.hlsl";
    session.choose(unwritable);
    // Captured around this one click only; googletest allows a single stderr capture at a time.
    testing::internal::CaptureStderr();
    ui.click("0/1/0/Dump Pixel Shader", body);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Unable to save file to " + unwritable.string() + ".\n"), std::string::npos) << message;
}

// An empty result means that the file is not inside the pack. Dots are resolved first, so
// sub/../sub2/b.dds becomes sub2/b.dds. The debugger-pack2 row begins with the pack's name but is
// another directory, which a plain comparison of text prefixes would let in. The pack directory
// itself is no file in the pack either.
TEST(DebuggerReplacementPath, InsideThePackOnly) {
    const fs::path pack = "/tmp/debugger-pack";
    struct Row {
        fs::path chosen;
        const char *expected;
    } rows[] = {
        {pack / "a.png", "a.png"},
        {pack / "sub" / ".." / "sub2" / "b.dds", "sub2/b.dds"},
        {pack / ".." / "x.png", ""},
        {pack / ".." / "debugger-pack2" / "x.png", ""},
        {"/etc/x.png", ""},
        {pack, ""},
        {pack / ".", ""},
    };
    for (const Row &row : rows) EXPECT_EQ(replacementPathInPack(pack, row.chosen), row.expected) << row.chosen;
    // The pack's own path may contain dots as well: sub/.. leads back to the pack, so c.png lies
    // directly inside it.
    EXPECT_EQ(replacementPathInPack(pack / "sub" / "..", pack / "c.png"), "c.png");
}

} // namespace
