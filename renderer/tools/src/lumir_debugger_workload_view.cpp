// The debugger's views of a workload: VI registers, warnings, sprite
// commands, the RSP lists, and the framebuffer pairs with their operations
// and projections, each projection with its draw calls.
#include <imgui.h>

#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_ui.h"
#include "lumir/lumir_vi.h"
#include "lumir/lumir_workload.h"
#include "lumir_debugger_view_support.h"

namespace Lumir {

namespace debugger_view {

void text(const std::string &line) { ui::Text(line.c_str()); }

void lines(const DebuggerLines &lines) {
    for (const DebuggerLine &line : lines) {
        // The zero case is skipped on purpose: ImGui takes an indent of 0 as a request for the
        // default spacing, so level 0 lines would otherwise move right. Level 2 with a spacing of
        // 20 indents by 40.
        const float indent = float(line.indent) * ImGui::GetStyle().IndentSpacing;
        if (indent > 0.0f) ImGui::Indent(indent);
        text(line.text);
        if (indent > 0.0f) ImGui::Unindent(indent);
    }
}

void matrixRows(const float4x4 &m) {
    ImGui::Indent();
    for (int r = 0; r < 4; r++) text(formatString("%f %f %f %f", m[r].x, m[r].y, m[r].z, m[r].w));
    ImGui::Unindent();
}

// The range is cut at the projection's call count: first 4 and count 5 in a projection of 6 calls
// tints calls 4 and 5.
void highlightCalls(Workload &workload, uint32_t pairIndex, uint32_t projectionIndex, uint32_t first, uint32_t count) {
    const uint32_t callCount = debuggerCallCount(workload, pairIndex, projectionIndex);
    // The sum is made in 64 bits because first + count could wrap in 32 bits and end the loop too
    // early.
    for (uint64_t k = first; k < uint64_t(first) + count && k < callCount; k++) {
        highlightDrawCall(workload, CallIndices{pairIndex, projectionIndex, uint32_t(k)});
    }
}

} // namespace debugger_view

namespace {

using namespace debugger_view;

void drawVI(const VI &vi) {
    if (!ui::CollapsingHeader("VI")) return;
    ImGui::Indent();
    lines(viLines(vi));
    ImGui::Unindent();
}

void drawWarnings(DebuggerViewContext &context) {
    const std::vector<CommandWarning> &warnings = context.workload.commandWarnings;
    if (warnings.empty() || !ui::CollapsingHeader("Warnings")) return;
    for (size_t i = 0; i < warnings.size(); i++) {
        // The index serves as ID because two warnings may carry the same message, and equal labels
        // would collide in ImGui.
        ui::PushID(int(i));
        if (ui::Selectable(warnings[i].message.c_str(), false)) {
            // Warnings are drawn before the framebuffer pairs, so a selection or jump set here is
            // already in place when drawFramebufferPairs reads it in the same frame.
            selectWarning(context.selection, context.workload, warnings[i]);
        }
        ui::PopID();
    }
}

void highlightSpriteCommand(Workload &workload, const SpriteCommand &command) {
    // Negative indices must be turned away before the casts below, where -1 would become
    // 4294967295. A command with a draw count of zero or less has nothing to tint.
    if (command.pairIndex < 0 || command.projectionIndex < 0 || command.callIndex < 0 || command.drawCount <= 0) return;
    highlightCalls(workload, uint32_t(command.pairIndex), uint32_t(command.projectionIndex),
                   uint32_t(command.callIndex), uint32_t(command.drawCount));
}

void drawSpriteCommands(DebuggerViewContext &context) {
    Workload &workload = context.workload;
    if (workload.spriteCommands.empty()) return;
    const bool open = ui::CollapsingHeader("S2D Commands");
    // IsItemHovered refers to the last item drawn, so it has to follow the header directly. It is
    // tested before the open check so that hovering a closed header also tints the calls of all
    // commands.
    if (ImGui::IsItemHovered()) {
        for (const SpriteCommand &command : workload.spriteCommands) highlightSpriteCommand(workload, command);
    }
    if (!open) return;
    for (size_t n = 0; n < workload.spriteCommands.size(); n++) {
        const SpriteCommand &command = workload.spriteCommands[n];
        const std::string label = "Command #" + std::to_string(n);
        const bool commandOpen = ui::CollapsingHeader(label.c_str());
        if (ImGui::IsItemHovered()) highlightSpriteCommand(workload, command);
        if (!commandOpen) continue;
        // The replacement controls use the same button labels for every command, so each command
        // needs an ID scope of its own to keep its buttons and popups apart.
        ui::PushID(label);
        ImGui::Indent();
        // The command's own value takes the place of a texture hash here, so a replacement is
        // looked up and stored under it.
        drawTextureReplacementControls(context, command.command, ReplacementShift::Auto);
        ImGui::Unindent();
        ui::PopID();
    }
}

// A header over one RSP list, shown only when the list has entries.
template <typename T, typename F> void drawListHeader(const char *label, const std::vector<T> &list, F &&line) {
    // The emptiness test comes first, so no header is drawn for an empty list. The callback
    // receives the index and the entry and returns the finished line.
    if (list.empty() || !ui::CollapsingHeader(label)) return;
    ImGui::Indent();
    for (size_t i = 0; i < list.size(); i++) text(line(i, list[i]));
    ImGui::Unindent();
}

void drawRSPLists(const DrawData &d) {
    drawListHeader("Fog", d.fogs, [](size_t i, const interop::RSPFog &f) {
        return formatString("Fog #%zu: Mul %f Offset %f", i, f.mul, f.offset);
    });
    drawListHeader("Lights", d.lights, [](size_t i, const interop::RSPLight &l) {
        return formatString("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir.x,
                            l.posDir.y, l.posDir.z, l.col.x, l.col.y, l.col.z, l.colc.x, l.colc.y, l.colc.z, l.kc, l.kl,
                            l.kq);
    });
    drawListHeader("LookAt", d.lookAts, [](size_t i, const interop::RSPLookAt &l) {
        return formatString("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x.x, l.x.y, l.x.z, l.y.x, l.y.y, l.y.z);
    });
    // Modifications are (key, value) word pairs: bit 0 of the key tells Z
    // from XY, the rest is the vertex index.
    if (d.modifyWords.size() < 2 || !ui::CollapsingHeader("Modify")) return;
    ImGui::Indent();
    // The bound i + 1 keeps the value word inside the list and ignores an odd word at the end: 5
    // words print two modifications.
    for (size_t i = 0; i + 1 < d.modifyWords.size(); i += 2) {
        // A key of 7 means Z of vertex 3, and a key of 6 means XY of the same vertex.
        const uint32_t key = d.modifyWords[i];
        text((key & 1) ? "Modify Z" : "Modify XY");
        ImGui::SameLine();
        text(formatString("#%u: %u (Raw value)", key >> 1, d.modifyWords[i + 1]));
    }
    ImGui::Unindent();
}

// Only the member that belongs to the operation's type is read. A type without a case prints no
// details, though drawOperations still shows its type name.
void drawOperation(const FramebufferOperation &op) {
    switch (op.type) {
    case FramebufferOperation::WriteChanges:
        text(formatString("Address: 0x%08X", op.writeChanges.address));
        text(formatString("Tile ID: %llu", (unsigned long long)op.writeChanges.id));
        break;
    case FramebufferOperation::CreateTileCopy: {
        const FramebufferOperation::CreateTileCopyData &c = op.createTileCopy;
        text(formatString("Address (Operation): 0x%08X", c.address));
        text(formatString("Tile ID: %llu", (unsigned long long)c.id));
        text(formatString("Address (Tile): 0x%08X", c.tile.address));
        text(formatString("Left: %u", c.tile.left));
        text(formatString("Top: %u", c.tile.top));
        text(formatString("Right: %u", c.tile.right));
        text(formatString("Bottom: %u", c.tile.bottom));
        text("Pixel Size: " + pixelSizeName(c.tile.siz));
        text("Pixel Format: " + colorFormatName(c.tile.fmt));
        break;
    }
    case FramebufferOperation::ReinterpretTile: {
        const FramebufferOperation::ReinterpretTileData &r = op.reinterpretTile;
        text(formatString("Source Tile ID: %llu", (unsigned long long)r.srcTileId));
        text("Source Pixel Size: " + pixelSizeName(r.srcSiz));
        text("Source Pixel Format: " + colorFormatName(r.srcFmt));
        text(formatString("Destination Tile ID: %llu", (unsigned long long)r.dstTileId));
        text("Destination Pixel Size: " + pixelSizeName(r.dstSiz));
        text("Destination Pixel Format: " + colorFormatName(r.dstFmt));
        text(formatString("UL Scale S: %d", int(r.ulScaleS)));
        text(formatString("UL Scale T: %d", int(r.ulScaleT)));
        text(formatString("Texel Shift: %u %u", r.texelShift[0], r.texelShift[1]));
        text(formatString("Texel Mask: 0x%X 0x%X", r.texelMask[0], r.texelMask[1]));
        text(formatString("TLUT Hash: 0x%016llx", (unsigned long long)r.tlutHash));
        break;
    }
    default:
        break;
    }
}

void drawOperations(const char *label, const std::vector<FramebufferOperation> &operations) {
    if (operations.empty() || !ui::TreeNode(label)) return;
    for (size_t n = 0; n < operations.size(); n++) {
        const std::string name = "Operation #" + std::to_string(n);
        // The open state is kept and tested later because the type name must follow on the same
        // line whether or not the node is open. Start and end operations reuse the labels
        // Operation #0, #1 and so on; the enclosing tree node separates their IDs.
        const bool open = ui::TreeNode(name.c_str());
        ImGui::SameLine();
        text(FramebufferOperation::typeName(operations[n].type));
        if (open) {
            drawOperation(operations[n]);
            ui::TreePop();
        }
    }
    ui::TreePop();
}

void drawPairHead(const FramebufferPair &pair) {
    text(formatString("Display List Address: 0x%08X", pair.displayListAddress));
    text(formatString("Display List Counter: %llu", (unsigned long long)pair.displayListCounter));
    text(std::string("Flush Reason: ") + FramebufferPair::flushReasonText(uint32_t(pair.flushReason)));
    ImGui::NewLine();
    text("Color:");
    ImGui::Indent();
    text(formatString("Address: %u / 0x%X", pair.colorImage.address, pair.colorImage.address));
    text("Color format: " + colorFormatName(pair.colorImage.fmt));
    text("Pixel size: " + pixelSizeName(pair.colorImage.siz));
    text(formatString("Width: %u", uint32_t(pair.colorImage.width)));
    ImGui::Unindent();
    text("Depth:");
    ImGui::Indent();
    text(formatString("Address: %u / 0x%X", pair.depthImage.address, pair.depthImage.address));
    text(formatString("Read: %d", int(pair.depthRead)));
    text(formatString("Write: %d", int(pair.depthWrite)));
    ImGui::Unindent();
    const FixedRect &c = pair.drawColorRect, &z = pair.drawDepthRect;
    text(formatString("Draw Color Area: %d %d %d %d", c.ulx, c.uly, c.lrx, c.lry));
    text(formatString("Draw Depth Area: %d %d %d %d", z.ulx, z.uly, z.lrx, z.lry));
    ImGui::NewLine();
}

// The viewport, matrix group and matrices of projection transform `t`.
void drawProjectionTransform(const DrawData &d, uint32_t t) {
    // Each transform owns four consecutive clip ratios, so transform 2 needs entries 8 to 11. Both
    // lists are checked before use, and the index is widened so that the multiplication does not
    // wrap in 32 bits.
    if (t < d.viewports.size() && 4 * size_t(t) + 3 < d.viewportClipRatios.size()) {
        const interop::RSPViewport &v = d.viewports[t];
        const int16_t *c = &d.viewportClipRatios[4 * size_t(t)];
        const FixedRect rect = viewportRect(v, c);
        text(formatString("Viewport Scale: %f %f %f", v.scale.x, v.scale.y, v.scale.z));
        text(formatString("Viewport Translate: %f %f %f", v.translate.x, v.translate.y, v.translate.z));
        text(formatString("Viewport Clip Ratios: %d %d %d %d", c[0], c[1], c[2], c[3]));
        text(formatString("Viewport Rect: %d %d %d %d", rect.ulx, rect.uly, rect.lrx, rect.lry));
        ImGui::NewLine();
    }
    // The group is found in two steps, from the transform to a group index and from there to the
    // group. Both indices are checked, and the block is left out if either is out of range.
    if (t < d.projectionGroupIndices.size() && d.projectionGroupIndices[t] < d.transformGroups.size()) {
        text("Matrix group:");
        ImGui::Indent();
        text(transformGroupText(d.transformGroups[d.projectionGroupIndices[t]]));
        ImGui::Unindent();
    }
    // The table holds pointers, so no matrix list is copied. Each list is checked against the
    // index on its own, and a shorter one drops only its own matrix from the output.
    const std::pair<const char *, const std::vector<float4x4> *> matrices[] = {
        {"View (estimate):", &d.viewTransforms},
        {"Projection (estimate):", &d.projTransforms},
        {"Merged projection (RSP):", &d.viewProjTransforms},
    };
    for (const auto &[label, list] : matrices) {
        if (t >= list->size()) continue;
        text(label);
        matrixRows((*list)[t]);
        ImGui::NewLine();
    }
    ImGui::NewLine();
}

// The caller sets jumping only for the pair that holds the selection, so comparing the projection
// index alone is enough here. pairHovered carries the hover of the pair's header down to all its
// calls.
void drawProjections(DebuggerViewContext &context, uint32_t i, bool pairHovered, bool jumping) {
    Workload &workload = context.workload;
    const CallIndices &selected = context.selection.selectedCall;
    const uint32_t projectionCount = debuggerProjectionCount(workload, i);
    for (uint32_t j = 0; j < projectionCount; j++) {
        const Projection &projection = workload.fbPairs[i].projections[j];
        const uint32_t callCount = debuggerCallCount(workload, i, j);
        // The open state applies to the next item, so this must come right before the header.
        // During a jump it also closes the projections off the path.
        forceNextOpen(jumping, j == selected.projectionIndex);
        const std::string name = projectionName(workload, i, j);
        const bool open = ui::CollapsingHeader(name.c_str());
        // Read at once after the header, before other items replace it as the last one drawn.
        // While the projection is closed its calls are tinted as one range; when it is open, the
        // call loop below tints them one by one.
        const bool hovered = pairHovered || ImGui::IsItemHovered();
        if (!open) {
            if (hovered) highlightCalls(workload, i, j, 0, callCount);
            continue;
        }
        ui::PushID(int(j));
        ImGui::Indent();
        const FixedRect &s = projection.scissorUnion;
        text(formatString("Scissor: %d %d %d %d", s.ulx, s.uly, s.lrx, s.lry));
        ImGui::NewLine();
        if (projection.usesViewport()) drawProjectionTransform(workload.drawData, projection.transformIndex);
        // Call numbers restart in every projection, so a match on the draw call index means the
        // selected call only inside the selected projection.
        const bool jumpingHere = jumping && j == selected.projectionIndex;
        for (uint32_t k = 0; k < callCount; k++) {
            forceNextOpen(jumpingHere, k == selected.drawCallIndex);
            const std::string label = "Call #" + std::to_string(k);
            const bool callOpen = ui::CollapsingHeader(label.c_str());
            if (hovered || ImGui::IsItemHovered()) highlightDrawCall(workload, CallIndices{i, j, k});
            const bool jumpingToCall = jumpingHere && k == selected.drawCallIndex;
            // A ratio of 0 brings the header just drawn to the top of the window. It must run
            // before the call's contents are drawn, which would move the position it refers to.
            if (jumpingToCall) ImGui::SetScrollHereY(0.0f);
            if (!callOpen) continue;
            ui::PushID(int(k));
            ImGui::Indent();
            // Only the selected call gets the jump flag, so the load and tile nodes of other calls
            // keep the state the user left them in.
            drawCallContents(context, CallIndices{i, j, k}, jumpingToCall);
            ImGui::Unindent();
            ui::PopID();
        }
        ImGui::Unindent();
        ui::PopID();
    }
}

void drawFramebufferPairs(DebuggerViewContext &context) {
    Workload &workload = context.workload;
    // The flag is read once before the loop, so all headers of the frame follow the same value
    // even if something drawn inside changes it.
    const bool jumping = context.selection.jumpToSelection;
    const CallIndices &selected = context.selection.selectedCall;
    const uint32_t pairCount = debuggerPairCount(workload);
    for (uint32_t i = 0; i < pairCount; i++) {
        const FramebufferPair &pair = workload.fbPairs[i];
        forceNextOpen(jumping, i == selected.framebufferPairIndex);
        const std::string name = framebufferPairName(i);
        const bool open = ui::CollapsingHeader(name.c_str());
        const bool hovered = ImGui::IsItemHovered();
        if (!open) {
            if (hovered) {
                // A closed pair draws none of its projections, so hovering it has to tint their
                // calls here. For an open pair the hover is passed to drawProjections instead.
                for (uint32_t j = 0; j < debuggerProjectionCount(workload, i); j++) {
                    highlightCalls(workload, i, j, 0, debuggerCallCount(workload, i, j));
                }
            }
            continue;
        }
        // Projection and call headers repeat the same numbers under each pair, so the pair index
        // is pushed to keep their IDs and open states apart.
        ui::PushID(int(i));
        ImGui::Indent();
        drawPairHead(pair);
        drawOperations("Framebuffer Operations(Start)", pair.startOperations);
        drawOperations("Framebuffer Operations(End)", pair.endOperations);
        drawProjections(context, i, hovered, jumping && i == selected.framebufferPairIndex);
        ImGui::Unindent();
        ui::PopID();
    }
}

} // namespace

void drawDebuggerWorkloadViews(DebuggerViewContext &context) {
    drawVI(context.vi);
    drawWarnings(context);
    drawSpriteCommands(context);
    drawRSPLists(context.workload.drawData);
    ImGui::NewLine();
    drawFramebufferPairs(context);
    // Cleared only after the pairs have used it, which limits a jump to one frame. If it stayed
    // set, headers would be forced open or shut every frame and the user could not change them.
    context.selection.jumpToSelection = false;
}

} // namespace Lumir
