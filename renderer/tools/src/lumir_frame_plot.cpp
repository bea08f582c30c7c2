/*
 * Draws a set of sample series as coloured lines over a shared vertical range, with a legend that
 * switches lines on and off. Ring buffers are first unrolled by ringFromOldest; draw then asks fit
 * for the range, maps the samples to pixels and reads the legend. The visibility flags and the
 * last good range persist between frames, so one FramePlot has to be kept per plot.
 */
#include "lumir/lumir_frame_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lumir/lumir_ui.h"

namespace Lumir {

std::vector<double> ringFromOldest(const ProfilingTimer &timer) {
    const std::vector<double> &samples = timer.values();
    std::vector<double> ordered;
    ordered.reserve(samples.size());
    // With samples {e, b, c, d} and index 1 the result is b, c, d, e. The empty test avoids a
    // modulo by zero.
    const size_t start = samples.empty() ? 0 : timer.index() % samples.size();
    for (size_t i = 0; i < samples.size(); i++) ordered.push_back(samples[(start + i) % samples.size()]);
    return ordered;
}

FramePlot::FramePlot(size_t lineCount, std::vector<size_t> hidden) : shown_(lineCount, true) {
    for (size_t line : hidden) setShown(line, false);
}

void FramePlot::setShown(size_t line, bool shown) {
    // An index past the line count is ignored, so a stale hidden list does no harm.
    if (line < shown_.size()) shown_[line] = shown;
}

// Looks at shown lines only, so hiding a tall line rescales the rest. With no finite sample to go
// by, the previous range is kept.
FramePlot::Range FramePlot::fit(const std::vector<PlotLine> &lines) {
    double low = INFINITY, high = -INFINITY;
    bool data = false;
    for (size_t i = 0; i < lines.size() && i < shown_.size(); i++) {
        if (!shown_[i]) continue;
        for (double v : lines[i].values) {
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
            data = data || v != 0.0;
        }
    }
    // Until a shown line has data the plot keeps 0 to 20 (rings start zeroed).
    hasData_ = hasData_ || data;
    if (hasData_ && low <= high) {
        // A flat series would give a zero span; 16, 16, 16 becomes 15.5 to 16.5 and runs through
        // the middle.
        if (high - low < 1e-9) {
            low -= 0.5;
            high += 0.5;
        }
        range_ = {low, high};
    }
    return range_;
}

void FramePlot::draw(const char *id, const std::vector<PlotLine> &lines, ImVec2 size, const char *axis) {
    static const ImU32 palette[] = {IM_COL32(76, 114, 176, 255), IM_COL32(221, 132, 82, 255),
                                    IM_COL32(85, 168, 104, 255), IM_COL32(196, 78, 82, 255),
                                    IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
                                    IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255),
                                    IM_COL32(204, 185, 116, 255), IM_COL32(100, 181, 205, 255)};
    const Range range = fit(lines);
    ImGui::PushID(id);
    if (size.x <= 0.0f) size.x = ImGui::GetContentRegionAvail().x;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Reserves the canvas area in the layout, so the legend lands below the drawing.
    ImGui::InvisibleButton("##canvas", size);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const float axisWidth = ImGui::CalcTextSize("000.0").x + 6.0f;
    // Bottom left and top right corners of the plot area: low.y is the larger number, because
    // screen y grows downwards.
    const ImVec2 low(origin.x + axisWidth, origin.y + size.y);
    const ImVec2 high(origin.x + size.x, origin.y);
    draw->AddRectFilled(ImVec2(low.x, high.y), ImVec2(high.x, low.y), IM_COL32(20, 20, 24, 255));
    draw->AddRect(ImVec2(low.x, high.y), ImVec2(high.x, low.y), IM_COL32(110, 110, 128, 255));
    char label[32];
    std::snprintf(label, sizeof(label), "%.1f", range.max);
    draw->AddText(ImVec2(origin.x, high.y), IM_COL32_WHITE, label);
    std::snprintf(label, sizeof(label), "%.1f", range.min);
    draw->AddText(ImVec2(origin.x, low.y - ImGui::GetTextLineHeight()), IM_COL32_WHITE, label);
    draw->AddText(ImVec2(origin.x, (low.y + high.y - ImGui::GetTextLineHeight()) * 0.5f), IM_COL32_WHITE, axis);

    const double span = range.max - range.min;
    draw->PushClipRect(ImVec2(low.x, high.y), ImVec2(high.x, low.y), true);
    std::vector<ImVec2> points;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!shown(i) || lines[i].values.size() < 2) continue;
        const std::vector<double> &values = lines[i].values;
        points.clear();
        // The test for two values above keeps this divisor at 1 or more.
        const float step = (high.x - low.x) / float(values.size() - 1);
        for (size_t k = 0; k < values.size(); k++) {
            // In a range of 0 to 20 a sample of 5 gives t = 0.25, which is 55 pixels above the
            // bottom of a 220 pixel plot.
            const double t = span > 0.0 ? (values[k] - range.min) / span : 0.0;
            points.emplace_back(low.x + step * float(k), low.y - float(t) * (low.y - high.y));
        }
        draw->AddPolyline(points.data(), int(points.size()), palette[i % IM_ARRAYSIZE(palette)], 0, 1.5f);
    }
    draw->PopClipRect();

    // The legend: one switch per line, in the line's colour.
    for (size_t i = 0; i < lines.size() && i < shown_.size(); i++) {
        if (i % 2 == 1) ImGui::SameLine(ImGui::GetContentRegionAvail().x * 0.5f);
        ImGui::PushStyleColor(ImGuiCol_CheckMark, palette[i % IM_ARRAYSIZE(palette)]);
        bool on = shown_[i];
        // The lines are already drawn by now, so a switch shows its effect in the next frame.
        if (ui::Checkbox(lines[i].name.c_str(), &on)) shown_[i] = on;
        ImGui::PopStyleColor();
    }
    ImGui::PopID();
}

} // namespace Lumir
