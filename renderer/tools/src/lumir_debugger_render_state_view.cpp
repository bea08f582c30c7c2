// The second half of an open draw call in the debugger: its combiner as
// formulas, other modes with the blender summary, geometry mode, constant
// colours, and the dumps of its generated shaders.
#include <imgui.h>

#include <cstdio>

#include "lumir/lumir_file_dialog.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_ui.h"
#include "lumir/lumir_workload.h"
#include "lumir_debugger_view_support.h"

namespace Lumir {

namespace {

using namespace debugger_view;

// A closed-by-default node whose label carries the word it decodes.
template <typename F> void wordNode(const std::string &label, F &&body) {
    // The body runs only while the node is open, so its lines are not built for closed nodes. The
    // early return also skips TreePop, which must be matched only with a TreeNode that returned
    // true.
    if (!ui::TreeNode(label.c_str())) return;
    ImGui::Indent();
    body();
    ImGui::Unindent();
    ui::TreePop();
}

void dumpShader(const ShaderDescription &description, bool pixel) {
    const ShaderText shader = RasterShader::generateShaderText(description);
    const std::filesystem::path path = FileDialog::getSaveFilename({{"HLSL", "hlsl"}});
    // An empty path means no file was chosen, and nothing is written or reported.
    if (path.empty()) return;
    const std::string &text = pixel ? shader.pixelShaderText : shader.vertexShaderText;
    writeDebuggerDump(path, text.data(), text.size());
}

} // namespace

namespace debugger_view {

void drawCallRenderState(const GameCall &gameCall, const FramebufferPair &pair) {
    const DrawCall &call = gameCall.callDesc;
    const interop::ColorCombiner &combiner = call.colorCombiner;
    wordNode(formatString("Combine: %u %u", combiner.L, combiner.H), [&] {
        // Both cycles are printed whatever cycle type the other mode selects.
        for (unsigned char cycle = 0; cycle < 2; cycle++) {
            text(formatString("Cycle #%u:", uint32_t(cycle)));
            ImGui::Indent();
            text("Color: " + combiner.cycleColorText(cycle));
            text("Alpha: " + combiner.cycleAlphaText(cycle));
            ImGui::Unindent();
        }
    });
    wordNode(formatString("Other mode low: %u", call.otherMode.L), [&] { lines(otherModeLowLines(call.otherMode)); });
    wordNode(formatString("Other mode high: %u", call.otherMode.H),
             [&] { lines(otherModeHighLines(call.otherMode.H)); });
    wordNode(formatString("Geometry mode: %u", call.geometryMode), [&] { lines(geometryModeLines(call)); });
    lines(callColorLines(call, pair.colorImage.siz));

    const bool pixel = ui::Button("Dump Pixel Shader");
    ImGui::SameLine();
    // Both buttons are drawn before either result is tested, so a press on the first does not drop
    // the second from that frame. The pixel flag alone then tells dumpShader which text to save.
    const bool vertex = ui::Button("Dump Vertex Shader");
    if (pixel || vertex) dumpShader(gameCall.shaderDesc, pixel);
}

} // namespace debugger_view

// Returns true only if opening, writing every byte and closing all succeed. An existing file is
// replaced, and a failed write can leave a partial one behind.
bool writeDebuggerDump(const std::filesystem::path &path, const void *data, size_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(data, 1, size, file) == size;
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered data may fail to reach the disk only at that point.
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    if (!written) std::fprintf(stderr, "Unable to save file to %s.\n", path.c_str());
    return written;
}

} // namespace Lumir
