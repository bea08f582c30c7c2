/*
 * Sorts a format's numeric value into ranges to find its size and block width, so both functions
 * depend on the enum keeping its numbering.
 */
#include "orvane/render_interface_types.h"

namespace orvane {

uint32_t RenderFormatSize(RenderFormat format) {
    const uint32_t value = static_cast<uint32_t>(format);
    if (value >= 1 && value <= 4) return 16;
    if (value >= 5 && value <= 8) return 12;
    if ((value >= 9 && value <= 18) || value == 33) return 8;
    if ((value >= 19 && value <= 32) || (value >= 34 && value <= 36)) return 4;
    if (value >= 37 && value <= 48) return 2;
    if (value >= 49 && value <= 53) return 1;
    if ((value >= 54 && value <= 56) || (value >= 63 && value <= 65)) return 8;
    if ((value >= 57 && value <= 62) || value == 67 || value == 68 || value == 70 || value == 71 || value == 73 ||
        value == 74) {
        return 16;
    }
    // 66, 69 and 72 (the typeless BC5, BC6H and BC7 forms) and every unknown value.
    return 1;
}

// Where the width is 4, RenderFormatSize counts a block: value 54 gives 8 for each block, value 73
// gives 16.
uint32_t RenderFormatBlockWidth(RenderFormat format) {
    const uint32_t value = static_cast<uint32_t>(format);
    return (value >= 54 && value <= 74) ? 4 : 1;
}

} // namespace orvane
