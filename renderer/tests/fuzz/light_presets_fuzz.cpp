// libFuzzer target for the light-preset file reader. Whatever the reader
// accepts must write back, and the written text must read again into a file
// that writes the same text: the editor saves what it loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "lumir/qrv_logic_light_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace Lumir::QrvLogic;
    LightPresetFile file;
    try {
        file = parseLightPresets(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const nlohmann::json::exception &) {
        return 0;
    }
    std::string written;
    try {
        written = writeLightPresets(file);
    } catch (const nlohmann::json::type_error &e) {
        if (e.id != 316) std::abort(); // only names that are not UTF-8 may refuse
        return 0;
    }
    const LightPresetFile again = parseLightPresets(written);
    if (writeLightPresets(again) != written) std::abort();
    return 0;
}
