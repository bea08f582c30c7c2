/*
 * Reads renderer settings from JSON, writes them back, and forces their values into usable ranges.
 * Enumerations travel as text through one table each, which both directions share, so a setting's
 * names are defined in a single place. Reading fills a fresh default object key by key and hands
 * it over only once the whole section has converted; a JSON error leaves the caller with defaults
 * instead. Range checks are separate: read() does not call validate(), so numbers from a file stay
 * as written until validate() runs.
 */
#include "lumir/lumir_user_configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace Lumir {

using json = nlohmann::json;
using UC = UserConfiguration;

namespace {

// Compares as int32_t, so a value cast from an arbitrary integer is pinned to the nearer end. The
// result is a declared enumerator only while the values between low and high have no gaps.
template <typename E> E clampEnum(E value, E low, E high) {
    return E(std::clamp(int32_t(value), int32_t(low), int32_t(high)));
}

// Clamp that maps NaN to a fallback instead of passing it through.
double clampDouble(double value, double low, double high, double fallback) {
    // Comparisons with NaN are false, so std::clamp would return it unchanged. Infinities need no
    // such test, since they clamp to a bound.
    if (std::isnan(value)) {
        return fallback;
    }
    return std::clamp(value, low, high);
}

// One (value, text) table per enumeration. Unknown values write the first
// text; unknown texts (or non-string JSON) read as the first value.
template <typename E, size_t N> struct EnumTable {
    // The first entry doubles as the fallback in both directions, so reordering a table changes
    // what unknown input turns into.
    std::pair<E, const char *> entries[N];

    const char *text(E value) const {
        for (const auto &e : entries) {
            if (e.first == value) return e.second;
        }
        return entries[0].second;
    }
    E value(const json &j) const {
        if (j.is_string()) {
            // get_ref throws on a type mismatch, hence the is_string() test before it. The match
            // is exact and case-sensitive: "msaa4x" is not found and reads as None.
            const auto &s = j.get_ref<const std::string &>();
            for (const auto &e : entries) {
                if (s == e.second) return e.first;
            }
        }
        return entries[0].first;
    }
};

// D3D12 heads this table, so an unrecognised text reads as D3D12 and not as Automatic.
constexpr EnumTable<UC::GraphicsAPI, 4> graphicsAPITable{{{UC::GraphicsAPI::D3D12, "D3D12"},
                                                          {UC::GraphicsAPI::Vulkan, "Vulkan"},
                                                          {UC::GraphicsAPI::Metal, "Metal"},
                                                          {UC::GraphicsAPI::Automatic, "Automatic"}}};
constexpr EnumTable<UC::Resolution, 3> resolutionTable{{{UC::Resolution::Original, "Original"},
                                                        {UC::Resolution::WindowIntegerScale, "WindowIntegerScale"},
                                                        {UC::Resolution::Manual, "Manual"}}};
constexpr EnumTable<UC::Antialiasing, 4> antialiasingTable{{{UC::Antialiasing::None, "None"},
                                                            {UC::Antialiasing::MSAA2X, "MSAA2X"},
                                                            {UC::Antialiasing::MSAA4X, "MSAA4X"},
                                                            {UC::Antialiasing::MSAA8X, "MSAA8X"}}};
constexpr EnumTable<UC::Filtering, 3> filteringTable{
    {{UC::Filtering::Nearest, "Nearest"},
     {UC::Filtering::Linear, "Linear"},
     {UC::Filtering::AntiAliasedPixelScaling, "AntiAliasedPixelScaling"}}};
// Serves both aspectRatio and extAspectRatio, so a new text here becomes valid for the two keys at
// once.
constexpr EnumTable<UC::AspectRatio, 3> aspectRatioTable{{{UC::AspectRatio::Original, "Original"},
                                                          {UC::AspectRatio::Expand, "Expand"},
                                                          {UC::AspectRatio::Manual, "Manual"}}};
constexpr EnumTable<UC::Upscale2D, 3> upscale2DTable{
    {{UC::Upscale2D::Original, "Original"}, {UC::Upscale2D::ScaledOnly, "ScaledOnly"}, {UC::Upscale2D::All, "All"}}};
constexpr EnumTable<UC::RefreshRate, 3> refreshRateTable{{{UC::RefreshRate::Original, "Original"},
                                                          {UC::RefreshRate::Display, "Display"},
                                                          {UC::RefreshRate::Manual, "Manual"}}};
constexpr EnumTable<UC::InternalColorFormat, 3> colorFormatTable{
    {{UC::InternalColorFormat::Standard, "Standard"},
     {UC::InternalColorFormat::High, "High"},
     {UC::InternalColorFormat::Automatic, "Automatic"}}};
constexpr EnumTable<UC::HardwareResolve, 3> hardwareResolveTable{
    {{UC::HardwareResolve::Disabled, "Disabled"},
     {UC::HardwareResolve::Enabled, "Enabled"},
     {UC::HardwareResolve::Automatic, "Automatic"}}};

// Integers wider than 32 bits saturate rather than wrap, so validate() sees
// which side of the range they were on.
int32_t readInt32(const json &j) {
    // A refreshRateTarget of 3000000000 becomes 2147483647, which validate() lowers to 1000;
    // wrapped, it would be negative and end up at 10. A JSON string throws here, and read()
    // catches that.
    const int64_t v = j.get<int64_t>();
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A missing key leaves the field at its default, which lets files with only some of the settings
// load. A key that is present but null still reaches the reader: enumerations take their first
// value, while numbers and booleans throw.
template <typename T, typename Read> void readKey(const json &object, const char *key, T &field, Read read) {
    const auto it = object.find(key);
    if (it != object.end()) {
        field = read(*it);
    }
}

} // namespace

// Works in place and reports nothing about what it changed. The boolean settings need no check and
// are left alone.
void UserConfiguration::validate() {
    const GraphicsAPI api = graphicsAPI;
    // Zero and negative values are sent to Automatic before the clamp, which would pin anything
    // below the range to D3D12. Values past the upper end also become Automatic.
    graphicsAPI = int32_t(api) <= 0 ? GraphicsAPI::Automatic : clampEnum(api, GraphicsAPI::D3D12, GraphicsAPI::Automatic);
    resolution = clampEnum(resolution, Resolution::Original, Resolution::Manual);
    // An integer setting that ends as 0 or 1: 3 becomes 1 and -2 becomes 0.
    displayBuffering = displayBuffering > 0 ? 1 : 0;
    antialiasing = clampEnum(antialiasing, Antialiasing::None, Antialiasing::MSAA8X);
    // Zero is allowed here, unlike for downsampleMultiplier, whose minimum is 1. Only NaN yields
    // 2.0; a negative value yields 0.0.
    resolutionMultiplier = clampDouble(resolutionMultiplier, 0.0, double(ResolutionMultiplierLimit), 2.0);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, ResolutionMultiplierLimit);
    filtering = clampEnum(filtering, Filtering::Nearest, Filtering::AntiAliasedPixelScaling);
    aspectRatio = clampEnum(aspectRatio, AspectRatio::Original, AspectRatio::Manual);
    // The bounds are floats widened to double. 0.1f is slightly more than 0.1, so a target of
    // exactly 0.1 is raised to about 0.1000000015. NaN becomes 16:9, about 1.778.
    aspectTarget = clampDouble(aspectTarget, double(0.1f), 100.0, double(16.0f / 9.0f));
    extAspectRatio = clampEnum(extAspectRatio, AspectRatio::Original, AspectRatio::Manual);
    extAspectTarget = clampDouble(extAspectTarget, double(0.1f), 100.0, double(16.0f / 9.0f));
    upscale2D = clampEnum(upscale2D, Upscale2D::Original, Upscale2D::All);
    refreshRate = clampEnum(refreshRate, RefreshRate::Original, RefreshRate::Manual);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    internalColorFormat = clampEnum(internalColorFormat, InternalColorFormat::Standard, InternalColorFormat::Automatic);
    hardwareResolve = clampEnum(hardwareResolve, HardwareResolve::Disabled, HardwareResolve::Automatic);
}

// None and unlisted values give 1, so the result is never zero and can be used directly as a
// sample count.
uint32_t UserConfiguration::msaaSampleCount(Antialiasing antialiasing) {
    switch (antialiasing) {
    case Antialiasing::MSAA2X:
        return 2;
    case Antialiasing::MSAA4X:
        return 4;
    case Antialiasing::MSAA8X:
        return 8;
    default:
        return 1;
    }
}

// Only Automatic is replaced; a concrete choice passes through even if isGraphicsAPISupported()
// rejects it, so the two checks are separate steps.
UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    return api == GraphicsAPI::Automatic ? GraphicsAPI::Vulkan : api;
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::D3D12; }

bool ConfigurationJSON::read(UserConfiguration &configuration, std::istream &stream) {
    try {
        // An empty stream, malformed text or extra content after the first JSON value throws and
        // lands in the catch below.
        const json root = json::parse(stream);
        UserConfiguration c;
        // contains() returns false on a non-object, so without this test a file holding just an
        // array would load as defaults and count as a success. Throwing the library's own
        // exception type sends it through the shared error path.
        if (!root.is_object()) {
            throw json::type_error::create(302, "the file must hold a JSON object", &root);
        }
        // A file without the section is accepted: the empty object has no keys, so each field
        // keeps its default.
        const json section = root.contains("configuration") ? root.at("configuration") : json::object();
        if (!section.is_object()) {
            throw json::type_error::create(302, "\"configuration\" must be an object", &section);
        }
        // The inner lambda keeps a reference to the table, which is sound because the tables have
        // static storage duration.
        const auto enumRead = [](const auto &table) { return [&table](const json &j) { return table.value(j); }; };
        const auto doubleRead = [](const json &j) { return j.get<double>(); };
        // Accepts only true or false; a 0 or 1 throws. One such mistyped value discards the whole
        // file, whereas a wrong enumeration text affects just its own field.
        const auto boolRead = [](const json &j) { return j.get<bool>(); };
        readKey(section, "graphicsAPI", c.graphicsAPI, enumRead(graphicsAPITable));
        readKey(section, "resolution", c.resolution, enumRead(resolutionTable));
        readKey(section, "displayBuffering", c.displayBuffering, readInt32);
        readKey(section, "antialiasing", c.antialiasing, enumRead(antialiasingTable));
        readKey(section, "resolutionMultiplier", c.resolutionMultiplier, doubleRead);
        readKey(section, "downsampleMultiplier", c.downsampleMultiplier, readInt32);
        readKey(section, "filtering", c.filtering, enumRead(filteringTable));
        readKey(section, "aspectRatio", c.aspectRatio, enumRead(aspectRatioTable));
        readKey(section, "aspectTarget", c.aspectTarget, doubleRead);
        readKey(section, "extAspectRatio", c.extAspectRatio, enumRead(aspectRatioTable));
        readKey(section, "extAspectTarget", c.extAspectTarget, doubleRead);
        readKey(section, "upscale2D", c.upscale2D, enumRead(upscale2DTable));
        readKey(section, "threePointFiltering", c.threePointFiltering, boolRead);
        readKey(section, "refreshRate", c.refreshRate, enumRead(refreshRateTable));
        readKey(section, "refreshRateTarget", c.refreshRateTarget, readInt32);
        readKey(section, "internalColorFormat", c.internalColorFormat, enumRead(colorFormatTable));
        readKey(section, "hardwareResolve", c.hardwareResolve, enumRead(hardwareResolveTable));
        readKey(section, "idleWorkActive", c.idleWorkActive, boolRead);
        readKey(section, "developerMode", c.developerMode, boolRead);
        // Reached only when every present key has converted, so the caller never sees a
        // half-filled configuration.
        configuration = c;
        return !stream.bad();
    } catch (const json::exception &e) {
        fprintf(stderr, "JSON parsing error: %s\n", e.what());
        // Earlier contents of the caller's object are replaced too, so a failed read always ends
        // in defaults.
        configuration = UserConfiguration();
        return false;
    }
}

// Enumerations are stored by name, so renumbering them keeps old files readable, while renaming a
// text does not. A NaN or infinite double would be dumped as null, which read() cannot convert to
// a number; validate() replaces both beforehand.
bool ConfigurationJSON::write(const UserConfiguration &c, std::ostream &stream) {
    json section = json::object();
    section["graphicsAPI"] = graphicsAPITable.text(c.graphicsAPI);
    section["resolution"] = resolutionTable.text(c.resolution);
    section["displayBuffering"] = c.displayBuffering;
    section["antialiasing"] = antialiasingTable.text(c.antialiasing);
    section["resolutionMultiplier"] = c.resolutionMultiplier;
    section["downsampleMultiplier"] = c.downsampleMultiplier;
    section["filtering"] = filteringTable.text(c.filtering);
    section["aspectRatio"] = aspectRatioTable.text(c.aspectRatio);
    section["aspectTarget"] = c.aspectTarget;
    section["extAspectRatio"] = aspectRatioTable.text(c.extAspectRatio);
    section["extAspectTarget"] = c.extAspectTarget;
    section["upscale2D"] = upscale2DTable.text(c.upscale2D);
    section["threePointFiltering"] = c.threePointFiltering;
    section["refreshRate"] = refreshRateTable.text(c.refreshRate);
    section["refreshRateTarget"] = c.refreshRateTarget;
    section["internalColorFormat"] = colorFormatTable.text(c.internalColorFormat);
    section["hardwareResolve"] = hardwareResolveTable.text(c.hardwareResolve);
    section["idleWorkActive"] = c.idleWorkActive;
    section["developerMode"] = c.developerMode;
    json root = json::object();
    root["configuration"] = std::move(section);
    // The library's default object type sorts its keys, so the output is alphabetical whatever the
    // order of the assignments above.
    stream << root.dump(4) << "\n";
    return !stream.bad();
}

} // namespace Lumir
