// The display-list debugger's browsing half: right-click picking with its
// popup of the calls under the cursor, and the views of everything the
// inspected workload recorded — VI registers, warnings, sprite commands, RSP
// lists, framebuffer pairs with their operations and projections, and per
// draw call its geometry, matrices, loads, tiles with texture replacements,
// render state and dumps.
//
// All of it is drawn on the display-list thread inside the overlay frame,
// under the inspector's lock; the views only read the workload except for
// the draw calls' highlight colours (relaxed atomic stores, the render
// thread may be drawing the workload).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lumir/lumir_debugger_picking.h"
#include "lumir/lumir_draw_call_key.h"
#include "lumir/lumir_replacement_database.h"

namespace Lumir {

class FramebufferManager;
class TextureCache;
struct VI;
struct Workload;

// The texture-pack operations the replacement controls use. The texture
// cache provides them; tests give a fake.
class DebuggerTexturePacks {
public:
    struct Replacement {
        std::string relativePath; // inside its pack, '/' separators
        ReplacementShift shift = ReplacementShift::Auto;
        ReplacementOperation operation = ReplacementOperation::Auto;
    };

    virtual ~DebuggerTexturePacks() = default;
    // True only while exactly one pack is loaded, as one loose folder.
    virtual bool replacementsEditable() = 0;
    virtual uint32_t databaseHashVersion() = 0;
    // The editable pack's folder.
    virtual std::filesystem::path packDirectory() = 0;
    // The replacement resolved for `hash`, searched from the last loaded
    // pack back to the first.
    virtual std::optional<Replacement> findReplacement(uint64_t hash) = 0;
    // Editable pack only; `relativePath` lies inside the pack.
    virtual void addReplacement(uint64_t hash, const std::string &relativePath, ReplacementShift shift) = 0;
    virtual void setReplacementShift(uint64_t hash, ReplacementShift shift) = 0;
    virtual void setReplacementOperation(uint64_t hash, ReplacementOperation operation) = 0;
};

// What the views read and change in one frame.
struct DebuggerViewContext {
    const VI &vi;
    Workload &workload;
    DebuggerSelection &selection;
    // Tile copies of tiles that sample a framebuffer; null shows none.
    const FramebufferManager *framebufferManager = nullptr;
    // The TMEM bytes "Dump TMEM" writes; null dumps nothing.
    TextureCache *textureCache = nullptr;
    // Null behaves as a cache without an editable pack.
    DebuggerTexturePacks *texturePacks = nullptr;
    // Filled by "Create draw call mod", which also sets the flag.
    DrawCallKey *newPresetKey = nullptr;
    bool *newPresetRequested = nullptr;
};

// The popup's Dear ImGui name.
inline constexpr const char *PickedCallsPopup = "##popupCallindices";

// A right click at `point` (native framebuffer pixels): lists the calls
// under it and opens the picked-calls popup at the mouse. A click that hits
// nothing leaves an open popup and its list as they were.
void debuggerRightClick(DebuggerSelection &selection, const Workload &workload, float2 point);
// Draws the popup while it is open, every overlay frame before the panel:
// hovering an entry tints its call and makes it `hoveredCall` (reset to
// (0, 0, 0) each frame), choosing one selects it. Entries that no longer
// fit the workload are skipped. Returns `selection.jumpToSelection`, which
// asks the game editor to show the debugger.
bool debuggerCheckPopup(DebuggerSelection &selection, CallIndices &hoveredCall, Workload &workload);

// The views below the debugger panel's controls. Ends the frame's jump to
// the selection: headers are forced open along its path only in the frame
// in which it was asked for.
void drawDebuggerWorkloadViews(DebuggerViewContext &context);

// The texture-replacement controls for `hash`: its hex text, "Replace",
// "Copy hash", and the pack entry's path, shift and operation. A new
// replacement gets `defaultShift`.
void drawTextureReplacementControls(DebuggerViewContext &context, uint64_t hash, ReplacementShift defaultShift);

// The path of `chosen` relative to the pack folder `packDirectory`, both
// taken weakly canonical; empty when the file is not inside the folder (a
// path that climbs out with "..", another root, or the folder itself).
std::string replacementPathInPack(const std::filesystem::path &packDirectory, const std::filesystem::path &chosen);

// The TMEM bytes the texture of `hash` was decoded from, marking it used at
// `frame`; false when the cache does not hold it.
bool textureBytesTMEM(TextureCache &textureCache, uint64_t hash, uint64_t frame, std::vector<uint8_t> &bytes);

// Writes a dump the developer asked for; on failure prints "Unable to save
// file to <path>." and returns false.
bool writeDebuggerDump(const std::filesystem::path &path, const void *data, size_t size);

} // namespace Lumir
