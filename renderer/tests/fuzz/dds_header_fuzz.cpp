// libFuzzer target for the DDS reader: decode the header, lay out its levels
// and touch every source byte the layout promises is inside the input. A
// refusal is an expected outcome; a read past the input is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumir/lumir_replacement_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Lumir::DDSHeader header;
    std::string error;
    if (!Lumir::decodeDDSHeader(data, size, header, error)) return 0;
    Lumir::ReplacementImageLimits limits;
    limits.maxBytes = 16u << 20;
    Lumir::ReplacementImageLayout layout;
    if (!Lumir::ddsLayout(header, size, limits, layout, error)) return 0;
    volatile uint8_t sum = 0;
    for (const Lumir::ReplacementImageLevel &level : layout.levels) {
        const uint64_t end = level.sourceOffset + uint64_t(level.sourceRowBytes) * level.sourceRows;
        if (end > size || level.sourceRows > level.rows || level.sourceRowBytes > level.rowPitch ||
            level.offset + uint64_t(level.rowPitch) * level.rows > layout.size) {
            __builtin_trap();
        }
        if (end > level.sourceOffset) sum = sum + data[level.sourceOffset] + data[end - 1];
    }
    return 0;
}
