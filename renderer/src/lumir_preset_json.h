// Typed reads of preset JSON values shared by the preset readers. Preset files
// come from the user's disk, so every read checks the JSON type and reports a
// mismatch through the JSON library's own exceptions; numbers are converted
// without undefined behaviour (booleans are not numbers here).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "hlsl_types.h"

namespace Lumir::PresetJson {

using json = nlohmann::json;

// Raises type error 306 (the library's "cannot use value()") for a non-object.
void requireObject(const json &value);

// A JSON number as a 32-bit float; type error 302 for anything else.
float toFloat(const json &value);
// A JSON number as an unsigned 64-bit integer: negative integers wrap, floats
// are truncated toward zero; a float outside the 64-bit range or not finite
// raises out-of-range error 406.
uint64_t toU64(const json &value);
inline uint32_t toLow32(const json &value) { return uint32_t(toU64(value)); }

// Members of an object, each with its default when the key is absent.
float readFloat(const json &object, const char *key, float fallback);
uint32_t readLow32(const json &object, const char *key, uint32_t fallback);
uint64_t readU64(const json &object, const char *key, uint64_t fallback);
bool readBool(const json &object, const char *key, bool fallback);
std::string readString(const json &object, const char *key, const std::string &fallback);
hlsl::float3 readFloat3(const json &object, const char *key, hlsl::float3 fallback);
hlsl::float4 readFloat4(const json &object, const char *key, hlsl::float4 fallback);

// A record member read through its from_json; an absent key reads as an empty
// object would (each field at its default).
template <typename T> T readMember(const json &object, const char *key) {
    requireObject(object);
    const auto it = object.find(key);
    return it == object.end() ? json::object().get<T>() : it->template get<T>();
}

} // namespace Lumir::PresetJson
