// The game editor's frame-time plot: lines over Dear ImGui's draw list with
// a legend whose entries show and hide them. The vertical range is 0 to 20
// until a frame has data in a shown line, then fits the shown data.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumir/lumir_common.h"

namespace Lumir {

struct PlotLine {
    std::string name;
    std::vector<double> values; // oldest first, x step 1
};

// A profiling timer's ring from its oldest sample.
std::vector<double> ringFromOldest(const ProfilingTimer &timer);

class FramePlot {
public:
    struct Range {
        double min = 0.0;
        double max = 20.0;
    };

    // `hidden` lists lines hidden when the plot is first shown.
    FramePlot(size_t lineCount, std::vector<size_t> hidden);

    bool shown(size_t line) const { return line < shown_.size() && shown_[line]; }
    void setShown(size_t line, bool shown);
    // The vertical range for this frame's lines (and whether one had data).
    Range fit(const std::vector<PlotLine> &lines);
    const Range &range() const { return range_; }
    bool hasData() const { return hasData_; }

    // Draws the plot `size` wide and high (a width of 0 fills the window),
    // its vertical axis labelled `axis`, then the legend.
    void draw(const char *id, const std::vector<PlotLine> &lines, ImVec2 size, const char *axis);

private:
    std::vector<bool> shown_;
    Range range_;
    bool hasData_ = false;
};

} // namespace Lumir
