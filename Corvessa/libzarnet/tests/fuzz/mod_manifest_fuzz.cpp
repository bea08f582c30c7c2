// libFuzzer target for the manifest reader. Built with AddressSanitizer and
// UBSan; the input is parsed twice, with a configuration (options and rules
// added) and without one (the installer's validation), and must never throw.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zarnet/mod_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    std::string error_param;
    {
        zarnet::mods::ModManifest manifest;
        zarnet::config::Config config;
        (void)zarnet::mods::parse_manifest(manifest, bytes, error_param, &config);
        (void)config.get_json_config();
    }
    zarnet::mods::ModManifest manifest;
    (void)zarnet::mods::parse_manifest(manifest, bytes, error_param, nullptr);
    return 0;
}
