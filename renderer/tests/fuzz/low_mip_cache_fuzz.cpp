// libFuzzer target for the low-mip cache reader: every level it accepts must
// lie inside the input and hold the rows its copy reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumir/lumir_replacement_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<Lumir::LowMipCacheRecord> records;
    std::string error;
    if (!Lumir::readLowMipCache(data, size, Lumir::ReplacementImageLimits(), records, error)) return 0;
    volatile uint8_t sum = 0;
    for (const Lumir::LowMipCacheRecord &record : records) {
        for (const Lumir::ReplacementImageLevel &level : record.levels) {
            const uint64_t end = level.offset + uint64_t(level.rowPitch) * (level.rows - 1) + level.sourceRowBytes;
            if (end > size || level.offset % 512 != 0) __builtin_trap();
            sum = sum + data[level.offset] + data[end - 1];
        }
    }
    return 0;
}
