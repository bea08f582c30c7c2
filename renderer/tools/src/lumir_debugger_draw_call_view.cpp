// The debugger's view of one open draw call: the preset button, changed
// attributes, rectangle or triangles with their vertices and world
// matrices, the texture loads that fed it and its texture tiles (tile copy
// or replacement controls, TMEM dump).
#include <imgui.h>

#include "lumir/lumir_file_dialog.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_ui.h"
#include "lumir/lumir_workload.h"
#include "lumir_debugger_view_support.h"

namespace Lumir {

namespace {

using namespace debugger_view;

// Turns the call into the key of a new draw call preset and hands it over through the context: the
// key is written first, then the request flag is raised. A context without both pointers takes no
// request, so the button then does nothing.
void createPresetKey(DebuggerViewContext &context, const DrawCall &call) {
    if (context.newPresetKey == nullptr || context.newPresetRequested == nullptr) return;
    // Unlike the presets' own keys, tiles that sample a framebuffer keep
    // their tile-copy id here.
    DrawCallKey key;
    // call.tileIndex is an index into the whole workload's tile list; the call owns tileCount
    // entries from there, of which at most SlotCount fit the key.
    const std::vector<DrawCallTile> &tiles = context.workload.drawData.callTiles;
    for (uint32_t t = 0; t < std::min<uint32_t>(call.tileCount, DrawCallKey::SlotCount); t++) {
        const size_t index = size_t(call.tileIndex) + t;
        // Slots go by position: a tile outside the list or with a zero id leaves its own slot at
        // the key's default and does not move the later ones up. With ids 7, 0, 9 slot 0 gets 7,
        // slot 1 stays as it was and slot 2 gets 9.
        if (index < tiles.size() && tiles[index].tmemHashOrID != 0) key.tmemHashes[t] = tiles[index].tmemHashOrID;
    }
    key.combineL = call.colorCombiner.L;
    key.combineH = call.colorCombiner.H;
    key.otherModeL = call.otherMode.L;
    key.otherModeH = call.otherMode.H;
    key.geometryMode = call.geometryMode;
    *context.newPresetKey = key;
    *context.newPresetRequested = true;
}

// Bit a of changedAttributes stands for DrawAttribute(a), so a mask of 0x5 lists attributes 0 and
// 2. The heading is left out when no bit is set.
void drawChangedAttributes(const DrawCall &call) {
    if (call.changedAttributes == 0) return;
    text("Draw Attributes Changed");
    ImGui::Indent();
    for (uint32_t a = 0; a < 28; a++) {
        if ((call.changedAttributes >> a) & 1) text(DrawCall::attributeName(DrawAttribute(a)));
    }
    ImGui::Unindent();
}

void drawRectangle(const DrawCall &call) {
    ImGui::NewLine();
    const FixedRect &r = call.rect;
    // The corners are in quarter pixels: the raw values come first, then the same ones in pixels,
    // so 40 is repeated as 10.00.
    text(formatString("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx / 4.0f,
                      r.uly / 4.0f, r.lrx / 4.0f, r.lry / 4.0f));
    // The step has ten fraction bits, so 1024 shows as 1.000000. The first number is the
    // sign-extended value printed as unsigned: a step of -1024 reads 4294966272 (-1.000000).
    text(formatString("Dsdx: %u (%0.6f)", uint32_t(int32_t(call.rectDsdx)), call.rectDsdx / 1024.0f));
    text(formatString("Dtdy: %u (%0.6f)", uint32_t(int32_t(call.rectDtdy)), call.rectDtdy / 1024.0f));
}

// A viewport vertex's line, or nothing when the vertex lies outside a list.
void drawVertex(const DrawData &d, uint32_t i) {
    if (i >= d.faceIndices.size()) return;
    const uint32_t v = d.faceIndices[i];
    // Widened so that the products below are computed in size_t and not in 32 bits.
    const size_t n = v;
    // Positions take three floats per vertex, texture coordinates two, colors four bytes, and the
    // other lists one entry. Vertex 5 thus needs posFloats up to 17, tcFloats up to 11 and
    // colBytes up to 23. One list that is too short drops the whole line.
    if (3 * n + 2 >= d.posFloats.size() || 2 * n + 1 >= d.tcFloats.size() || 4 * n + 3 >= d.colBytes.size() ||
        n >= d.vertexViewportIndices.size() || n >= d.worldIndices.size() || n >= d.fogIndices.size() ||
        n >= d.lightIndices.size() || n >= d.lightCounts.size() || n >= d.lookAtIndices.size() ||
        n >= d.clipPositions.size() || n >= d.screenPositions.size()) {
        return;
    }
    const float *p = &d.posFloats[3 * n];
    const float *tc = &d.tcFloats[2 * n];
    const uint8_t *c = &d.colBytes[4 * n];
    const float4 &tf = d.clipPositions[n];
    const float3 &s = d.screenPositions[n];
    text(formatString("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u "
                      "FOG %u LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                      i, v, p[0], p[1], p[2], tc[0], tc[1], c[0], c[1], c[2], c[3], d.vertexViewportIndices[n],
                      d.worldIndices[n], d.fogIndices[n], d.lightIndices[n], d.lightCounts[n], d.lookAtIndices[n], tf.x,
                      tf.y, tf.z, tf.w, s.x, s.y, s.z));
}

// Addresses, group and matrix of world transform `t` ("Min" or "Max").
void drawWorldTransform(const DrawData &d, const char *which, uint32_t t) {
    // Each list is checked on its own, so a transform missing from one of them still shows what
    // the others hold.
    if (t < d.transformAddresses.size()) {
        text(formatString("%s matrix segmented address: 0x%08X", which, d.transformAddresses[t]));
    }
    if (t < d.transformAddressKeys.size()) {
        text(formatString("%s matrix physical address: 0x%08X", which, d.transformAddressKeys[t]));
    }
    // Two lookups, both checked: the transform gives a group index, and that index gives the
    // group.
    if (t < d.transformGroupIndices.size() && d.transformGroupIndices[t] < d.transformGroups.size()) {
        text(formatString("%s matrix group:", which));
        ImGui::Indent();
        text(transformGroupText(d.transformGroups[d.transformGroupIndices[t]]));
        ImGui::Unindent();
    }
    if (t < d.worldTransforms.size()) {
        text(formatString("%s matrix:", which));
        matrixRows(d.worldTransforms[t]);
    }
}

void drawViewportGeometry(const DrawData &d, const GameCall &call) {
    const DrawCall &desc = call.callDesc;
    text(formatString("Face Indices Start: %u", call.faceIndicesStart));
    if (ui::TreeNode("Vertex contents")) {
        // Three face indices per triangle: a start of 30 with 2 triangles covers 30 to 35. The sum
        // is made in 64 bits so that it cannot wrap; entries past the end of the list are left to
        // drawVertex, which prints nothing for them.
        for (uint64_t i = call.faceIndicesStart; i < uint64_t(call.faceIndicesStart) + 3 * uint64_t(desc.triangleCount);
             i++) {
            drawVertex(d, uint32_t(i));
        }
        ui::TreePop();
    }
    // The matrix numbers are part of the label, and Dear ImGui identifies a node by its label, so
    // calls with different matrix ranges keep separate open states.
    const std::string label =
        formatString("Min/Max model matrix: %u/%u", uint32_t(desc.minWorldMatrix), uint32_t(desc.maxWorldMatrix));
    if (ui::TreeNode(label.c_str())) {
        ImGui::Indent();
        drawWorldTransform(d, "Min", desc.minWorldMatrix);
        drawWorldTransform(d, "Max", desc.maxWorldMatrix);
        ImGui::NewLine();
        ImGui::Unindent();
        ui::TreePop();
    }
}

// These vertices have no face indices: rectIndexStart is itself the number of the first vertex in
// the tri lists.
void drawRawTriangles(const DrawData &d, const GameCall &call) {
    if (!ui::TreeNode("Triangle contents")) return;
    const uint64_t first = call.rectIndexStart, end = first + 3 * uint64_t(call.callDesc.triangleCount);
    for (uint64_t i = first; i < end; i++) {
        // Four position floats, two texture coordinates and four color floats per vertex: one
        // triangle from vertex 6 reads triPosFloats 24 to 35. Once a vertex lies outside a list,
        // so do all later ones, hence the break.
        if (4 * i + 3 >= d.triPosFloats.size() || 2 * i + 1 >= d.triTcFloats.size() ||
            4 * i + 3 >= d.triColorFloats.size()) {
            break;
        }
        const float *p = &d.triPosFloats[4 * i];
        const float *tc = &d.triTcFloats[2 * i];
        const float *c = &d.triColorFloats[4 * i];
        text(formatString("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", uint32_t(i),
                          p[0], p[1], p[2], p[3], tc[0], tc[1], c[0], c[1], c[2], c[3]));
    }
    ui::TreePop();
}

// A 10.2 coordinate as its raw value and in texels.
std::string fixedLine(const char *label, uint16_t value) {
    // A raw 124 prints as "124 (31.00)".
    return formatString("%s %u (%0.2f)", label, uint32_t(value), value / 4.0f);
}

// The descriptor fields a load operation's tile and a draw-call tile share.
void drawTileFields(const LoadTile &tile) {
    text("Addressing S: " + clampModeName(tile.cms));
    text("Addressing T: " + clampModeName(tile.cmt));
    text(formatString("Mask S %u", uint32_t(tile.masks)));
    text(formatString("Mask T %u", uint32_t(tile.maskt)));
    text(formatString("Shift S %u", uint32_t(tile.shifts)));
    text(formatString("Shift T %u", uint32_t(tile.shiftt)));
    text(fixedLine("Upper left S", tile.uls));
    text(fixedLine("Upper left T", tile.ult));
    text(fixedLine("Lower right S", tile.lrs));
    text(fixedLine("Lower right T", tile.lrt));
    text("Color format: " + colorFormatName(tile.fmt));
    text("Pixel size: " + pixelSizeName(tile.siz));
    text(formatString("Line %u", uint32_t(tile.line)));
    text(formatString("TMEM %u", uint32_t(tile.tmem)));
    text(formatString("Palette %u", uint32_t(tile.palette)));
}

void drawLoadOperation(const LoadOperation &load) {
    text("Texture");
    ImGui::Indent();
    text(formatString("Address: 0x%08X", load.texture.address));
    text("Color format: " + colorFormatName(load.texture.fmt));
    text("Pixel size: " + pixelSizeName(load.texture.siz));
    text(formatString("Width: %u", uint32_t(load.texture.width)));
    ImGui::Unindent();
    text("Tile");
    ImGui::Indent();
    drawTileFields(load.tile);
    ImGui::Unindent();
    text("Operation");
    ImGui::Indent();
    // Indexed by load.type, so the order must match the values of LoadOperation's types.
    static const char *const types[] = {"Tile", "Block", "TLUT"};
    text("Type:");
    // Keeps the index within the three names; for a larger type the bare "Type:" is all that is
    // shown.
    if (load.type <= LoadOperation::TLUT) {
        ImGui::SameLine();
        text(types[load.type]);
        text(formatString("Tile #%u", uint32_t(load.tileIndex)));
        text(fixedLine("Upper left S", load.uls));
        text(fixedLine("Upper left T", load.ult));
        text(fixedLine("Lower right S", load.lrs));
        // A block load carries its DXT step in lrt, which is not a coordinate and is therefore
        // printed without the division by four.
        if (load.type == LoadOperation::Block) {
            text(formatString("DXT %u", uint32_t(load.lrt)));
        } else {
            text(fixedLine("Lower right T", load.lrt));
        }
    }
    ImGui::Unindent();
}

void drawTileCopy(const FramebufferManager *manager, uint64_t id) {
    if (manager == nullptr) return;
    // The manager may no longer hold a copy of this id; the tile's other lines are then shown
    // without this node.
    const auto found = manager->tileCopies.find(id);
    if (found == manager->tileCopies.end()) return;
    const FramebufferManager::TileCopy &copy = found->second;
    const std::string label = formatString("Tile Copy ID %llu", (unsigned long long)id);
    if (!ui::TreeNode(label.c_str())) return;
    text(formatString("Address %u / 0x%X", copy.address, copy.address));
    text(formatString("Left %u", copy.left));
    text(formatString("Top %u", copy.top));
    text(formatString("Width %u", copy.usedWidth));
    text(formatString("Height %u", copy.usedHeight));
    ui::TreePop();
}

void dumpTMEM(DebuggerViewContext &context, uint64_t hash) {
    std::vector<uint8_t> bytes;
    // The bytes are copied out before the dialog opens, so the texture cache's lock is not held
    // while the dialog blocks the thread.
    if (context.textureCache == nullptr ||
        !textureBytesTMEM(*context.textureCache, hash, context.workload.submissionFrame, bytes)) {
        return;
    }
    const std::filesystem::path path = FileDialog::getSaveFilename({{"BIN Files", "bin"}});
    // An empty path means that no file was chosen.
    if (!path.empty()) writeDebuggerDump(path, bytes.data(), bytes.size());
}

void drawTextureTile(DebuggerViewContext &context, const DrawCallTile &tile, const DrawCall &call) {
    drawTileFields(tile.loadTile);
    text(formatString("Sample Width %u", uint32_t(tile.sampleWidth)));
    text(formatString("Sample Height %u", uint32_t(tile.sampleHeight)));
    // A minimum above its maximum marks a range without coordinates, and both lines are left out.
    if (tile.minTexcoord[0] <= tile.maxTexcoord[0] && tile.minTexcoord[1] <= tile.maxTexcoord[1]) {
        text(formatString("Min Texcoord: %d %d", tile.minTexcoord[0], tile.minTexcoord[1]));
        text(formatString("Max Texcoord: %d %d", tile.maxTexcoord[0], tile.maxTexcoord[1]));
    }
    // tmemHashOrID has two meanings: the id of a tile copy when tileCopyUsed is set, otherwise the
    // TMEM hash by which replacements are found.
    if (tile.tileCopyUsed) {
        drawTileCopy(context.framebufferManager, tile.tmemHashOrID);
    } else {
        // Copy mode and point sampling draw texels one to one: no shift.
        const uint32_t cycleType = (call.otherMode.H >> 20) & 3, filter = (call.otherMode.H >> 12) & 3;
        // Cycle type 2 is copy mode and filter 0 is point sampling. An otherMode.H of 0x2000 gives
        // cycle type 0 and filter 2, so Auto; 0x202000 gives cycle type 2, so None whatever the
        // filter.
        const bool filtered = cycleType != 2 && filter != 0;
        drawTextureReplacementControls(context, tile.tmemHashOrID,
                                       filtered ? ReplacementShift::Auto : ReplacementShift::None);
    }
    if (ui::Button("Dump TMEM")) dumpTMEM(context, tile.tmemHashOrID);
}

// Load or tile nodes of a call: `count` entries from workload-wide index
// `first`, forced open along a jump when their index is the selected one.
template <typename T, typename F>
void drawIndexedNodes(const char *format, const std::vector<T> &list, uint32_t first, uint32_t count, bool jumping,
                      int32_t selected, F &&body) {
    for (uint32_t n = 0; n < count; n++) {
        const uint64_t index = uint64_t(first) + n;
        if (index >= list.size()) break;
        // The label counts within the call, while the selection is workload-wide: with first 40,
        // node #2 is the target when 42 is selected. The signed 64-bit comparison keeps a negative
        // selection from matching anything.
        const bool target = int64_t(index) == int64_t(selected);
        // Must come before TreeNode, as it acts on the next node drawn.
        forceNextOpen(jumping, target);
        const std::string label = formatString(format, int(n));
        const bool open = ui::TreeNode(label.c_str());
        // Scrolls to the node just drawn, so it has to follow TreeNode and precede the body; 0.0
        // puts the node at the top of the window.
        if (jumping && target) ImGui::SetScrollHereY(0.0f);
        if (!open) continue;
        // Tree nodes add no scope to the recorded item paths. This one keeps controls with equal
        // labels, such as "Dump TMEM" in two tiles, apart.
        ui::PushID(label);
        ImGui::Indent();
        body(list[size_t(index)]);
        ImGui::Unindent();
        ui::PopID();
        ui::TreePop();
    }
}

} // namespace

namespace debugger_view {

void drawCallContents(DebuggerViewContext &context, const CallIndices &c, bool jumping) {
    const GameCall *gameCall = debuggerCall(context.workload, c);
    // The pair and the projection below are read with the same indices and no further check, so
    // this return has to come first.
    if (gameCall == nullptr) return;
    const FramebufferPair &pair = context.workload.fbPairs[c.framebufferPairIndex];
    const Projection &projection = pair.projections[c.projectionIndex];
    const DrawData &d = context.workload.drawData;
    const DrawCall &call = gameCall->callDesc;

    if (ui::Button("Create draw call mod")) createPresetKey(context, call);
    drawChangedAttributes(call);
    // A rectangle gets these lines in addition to its triangles, which are listed below like any
    // other call's.
    if (projection.type == Projection::Rectangle) drawRectangle(call);
    ImGui::NewLine();
    text(formatString("Triangle count: %u", call.triangleCount));
    // The projection decides which vertex lists the call refers to: indexed vertices with world
    // matrices under a viewport, otherwise the raw triangle lists.
    if (projection.usesViewport()) {
        drawViewportGeometry(d, *gameCall);
    } else {
        drawRawTriangles(d, *gameCall);
    }
    const DebuggerSelection &selection = context.selection;
    drawIndexedNodes("Load operation #%d:", d.loadOperations, call.loadIndex, call.loadCount, jumping,
                     selection.selectedLoadOperation, [&](const LoadOperation &load) { drawLoadOperation(load); });
    drawIndexedNodes("Texture tile #%d:", d.callTiles, call.tileIndex, call.tileCount, jumping,
                     selection.selectedTextureTile,
                     [&](const DrawCallTile &tile) { drawTextureTile(context, tile, call); });
    drawCallRenderState(*gameCall, pair);
}

} // namespace debugger_view

// Copies the texture's TMEM bytes out of the cache. On false `bytes` is left as it was; true with
// an empty vector means that the texture was found but holds no such bytes.
bool textureBytesTMEM(TextureCache &textureCache, uint64_t hash, uint64_t frame, std::vector<uint8_t> &bytes) {
    // The lock keeps a texture evicted meanwhile from being deleted.
    textureCache.incrementLock();
    uint32_t index = 0;
    // getTexture is asked only after useTexture succeeded, because `index` has no meaning
    // otherwise.
    const Texture *texture = textureCache.useTexture(hash, frame, index) ? textureCache.getTexture(index) : nullptr;
    // A full copy, made before the lock is released: the pointer must not be followed after that,
    // and the return below only compares it with null.
    if (texture != nullptr) bytes = texture->bytesTMEM;
    textureCache.decrementLock();
    return texture != nullptr;
}

} // namespace Lumir
