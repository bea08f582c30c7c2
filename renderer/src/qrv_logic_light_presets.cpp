/*
 * Reads and writes the JSON file of light presets, and keeps inheritance between them up to date.
 * Parsing builds the defaults first and then the room and venues as copies of them, noting in each
 * preset's present mask which keys its own object held. That mask drives the rest: writing uses it
 * to save a preset's own fields, and inheritDefault to refresh the others from the defaults.
 * Colours and flicker sit in lists parallel to the lights and glows, so they must be resized and
 * copied together. A separate pair of functions computes a repeatable flicker from time and seed.
 */
#include "lumir/qrv_logic_light_presets.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

namespace Lumir::QrvLogic {

namespace {

using json = nlohmann::ordered_json;

// These lines are comments, which plain JSON forbids; parseLightPresets can read the file back
// because it asks the parser to ignore comments.
const char *const FileHeader =
    "// Ray tracing light presets, written by the Lumir Lighting editor (QRV_INSPECTOR, F1).\n"
    "// Venues inherit every field they don't set from \"default\". Earlier comments are in the .bak copy.\n";

// The file is user-edited: every read checks its JSON type, and booleans are
// not numbers. A number beyond the float range is refused: read as infinity
// it would be saved as null, and the saved file could not be read again.
float number(const json &value) {
    double d = 0.0;
    switch (value.type()) {
    case json::value_t::number_float:
        d = value.get<double>();
        break;
    case json::value_t::number_integer:
        d = double(value.get<int64_t>());
        break;
    case json::value_t::number_unsigned:
        d = double(value.get<uint64_t>());
        break;
    default:
        // Thrown as the library's own exception type, so a handler for json::exception covers
        // these checks as well as parse errors.
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    const float f = float(d);
    // Tested after narrowing, because 1e39 is finite as a double and infinite as a float.
    if (!std::isfinite(f)) {
        throw json::out_of_range::create(406, "number out of range of a 32-bit float: " + value.dump(), &value);
    }
    return f;
}

// Negative integers wrap as unsigned conversions do; floats are truncated
// and must fit.
uint32_t unsignedNumber(const json &value) {
    switch (value.type()) {
    case json::value_t::number_unsigned:
        // Keeps the low 32 bits, so 4294967297 becomes 1 without an error.
        return uint32_t(value.get<uint64_t>());
    case json::value_t::number_integer:
        return uint32_t(value.get<int64_t>());
    case json::value_t::number_float: {
        const double d = std::trunc(value.get<double>());
        // Negative values go through int32_t because converting a negative double straight to
        // unsigned is undefined: -1.5 truncates to -1 and ends as 4294967295. NaN fails both
        // comparisons and is refused.
        if (d > -2147483649.0 && d < 4294967296.0) return d < 0.0 ? uint32_t(int32_t(d)) : uint32_t(d);
        throw json::out_of_range::create(406, "number out of range of a 32-bit integer: " + value.dump(), &value);
    }
    default:
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
}

// Returns its argument, so the check can stand inside a loop header or an initialiser without
// copying the array.
const json &requireArray(const json &value) {
    if (!value.is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(), &value);
    }
    return value;
}

// An entry of a list of numbers with fewer than `minimum` numbers is refused
// with a message that names it.
const json &requireEntry(const json &entry, const char *key, size_t index, size_t minimum, const std::string &preset) {
    requireArray(entry);
    if (entry.size() < minimum) {
        // SIZE_MAX marks a single value instead of a list entry. Entries are counted from 1 in the
        // message: "lights" entry 2 of "room" has 2 numbers; at least 3 are needed.
        const std::string where = index == SIZE_MAX ? std::string() : " entry " + std::to_string(index + 1);
        throw json::out_of_range::create(401,
                                         "\"" + std::string(key) + "\"" + where + " of \"" + preset + "\" has " +
                                             std::to_string(entry.size()) + " numbers; at least " +
                                             std::to_string(minimum) + " are needed",
                                         &entry);
    }
    return entry;
}

// The pointer refers into object and holds only while that is unchanged. It is null for an absent
// key; a key whose value is JSON null still gives a pointer, and the readers then judge its type.
const json *member(const json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent key leaves out untouched, which is how a value copied from the base survives. Types
// other than float are read as 32-bit unsigned.
template <typename T> void readNumber(const json &object, const char *key, T &out) {
    if (const json *value = member(object, key)) {
        if constexpr (std::is_same_v<T, float>) {
            out = number(*value);
        } else {
            out = unsignedNumber(*value);
        }
    }
}

struct KeyBit {
    const char *key;
    uint32_t bit;
};

// Links each inheritable JSON key to its bit in the present mask. A key without a row here is not
// marked when read, so inheritInto has no sign that the preset set it. A new field needs a row
// here and its own lines in parsePreset, writePreset and inheritInto.
constexpr KeyBit PresetKeys[] = {
    {"center", KeyCenter},
    {"spread", KeySpread},
    {"fills", KeyFills},
    {"keyWeight", KeyKeyWeight},
    {"lights", KeyLights},
    {"size", KeySize},
    {"radius", KeyRadius},
    {"clearance", KeyClearance},
    {"falloff", KeyFalloff},
    {"glows", KeyGlows},
    {"anchor", KeyAnchor},
    {"shadow", KeyShadow},
    {"characterShadow", KeyCharacterShadow},
    {"outsideDarkness", KeyOutsideDarkness},
    {"outsideEdge", KeyOutsideEdge},
    {"color", KeyColor},
    {"keyColor", KeyKeyColor},
    {"fillColor", KeyFillColor},
    {"litAreas", KeyLitAreas},
};

uint32_t presentFields(const json &object) {
    uint32_t mask = 0;
    for (const KeyBit &k : PresetKeys) {
        // Tests for the key only, not its value, so a colour that readColor ignores still sets its
        // bit.
        if (object.contains(k.key)) mask |= k.bit;
    }
    return mask;
}

// Colours that are not three numbers are ignored.
bool readColor(const json &object, const char *key, Color3 &out) {
    const json *value = member(object, key);
    if (value == nullptr || !value->is_array() || value->size() < 3) return false;
    // All three elements are checked before out is assigned, so a refused colour leaves the
    // earlier value whole. Elements after the third are ignored. The result tells the caller
    // whether this object supplied the colour.
    for (size_t i = 0; i < 3; i++) {
        if (!(*value)[i].is_number()) return false;
    }
    out = {number((*value)[0]), number((*value)[1]), number((*value)[2])};
    return true;
}

void requireObject(const json &value) {
    if (!value.is_object()) {
        throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(), &value);
    }
}

// Starts from a full copy of base, so each key the object lacks keeps the base's value. The mask,
// name and match lists are reset because they belong to one preset alone. label is used only in
// error messages.
LightPreset parsePreset(const json &object, const LightPreset &base, const std::string &label) {
    requireObject(object);
    LightPreset p = base;
    p.present = presentFields(object);
    p.name.clear();
    if (const json *name = member(object, "name")) p.name = name->get<std::string>();

    p.match.clear();
    p.uniqueMatch.clear();
    if (const json *match = member(object, "match")) {
        for (const json &hash : requireArray(*match)) {
            // Read as hexadecimal up to the first character that doesn't fit; text with no hex
            // digits gives 0. uniqueMatch stays empty until computeUniqueMatches has all venues to
            // compare.
            p.match.push_back(std::strtoull(hash.get<std::string>().c_str(), nullptr, 16));
        }
    }

    if (const json *center = member(object, "center")) {
        requireEntry(*center, "center", SIZE_MAX, 3, label);
        p.center = {number((*center)[0]), number((*center)[1]), number((*center)[2])};
    }

    readNumber(object, "spread", p.spread);
    readNumber(object, "fills", p.fills);
    readNumber(object, "keyWeight", p.keyWeight);
    readNumber(object, "size", p.size);
    readNumber(object, "radius", p.radius);
    readNumber(object, "clearance", p.clearance);
    readNumber(object, "falloff", p.falloff);

    const bool color = readColor(object, "color", p.color);
    // An object that sets color but not keyColor or fillColor gets its own color for both, even if
    // the base had distinct ones. Without color, the base's values stay. inheritInto applies the
    // same rule and must agree with this one.
    if (!readColor(object, "keyColor", p.keyColor) && color) p.keyColor = p.color;
    if (!readColor(object, "fillColor", p.fillColor) && color) p.fillColor = p.color;

    if (const json *glows = member(object, "glows")) {
        // A list replaces the inherited one instead of adding to it, so "glows": [] removes the
        // inherited glows, while leaving the key out keeps them.
        p.glows.clear();
        p.glowColors.clear();
        p.glowFlicker.clear();
        size_t index = 0;
        for (const json &entry : requireArray(*glows)) {
            requireEntry(entry, "glows", index++, 5, label);
            std::array<float, 5> glow{};
            for (size_t i = 0; i < 5; i++) glow[i] = number(entry[i]);
            p.glows.push_back(glow);
            // Five to seven numbers give a white glow, eight add a colour and nine add flicker.
            // Sixth and seventh numbers without an eighth are ignored.
            p.glowColors.push_back(entry.size() >= 8 ? Color3{number(entry[5]), number(entry[6]), number(entry[7])}
                                                     : WhiteLight);
            p.glowFlicker.push_back(entry.size() >= 9 ? std::clamp(number(entry[8]), 0.0f, 1.0f) : 0.0f);
        }
    }

    readNumber(object, "shadow", p.shadow);
    readNumber(object, "characterShadow", p.characterShadow);
    readNumber(object, "outsideDarkness", p.outsideDarkness);
    // Limits the value after reading, so the file may hold any finite number and the preset still
    // stays within 0 to 1.
    p.outsideDarkness = std::clamp(p.outsideDarkness, 0.0f, 1.0f);
    readNumber(object, "outsideEdge", p.outsideEdge);
    p.outsideEdge = std::max(p.outsideEdge, 0.0f);

    if (const json *areas = member(object, "litAreas")) {
        p.litAreas.clear();
        for (const json &entry : requireArray(*areas)) {
            requireArray(entry);
            // Short entries are skipped here, while those of lights and glows are refused with an
            // error.
            if (entry.size() < 4) continue;
            const std::array<float, 4> area{number(entry[0]), number(entry[1]), std::max(number(entry[2]), 0.0f),
                                            std::max(number(entry[3]), 0.0f)};
            // Only the first two areas are kept. Later ones are still read, so a wrong type in a
            // third entry throws all the same.
            if (p.litAreas.size() < 2) p.litAreas.push_back(area);
        }
    }

    // Any text other than "scene" means world.
    if (const json *anchor = member(object, "anchor")) p.anchorScene = anchor->get<std::string>() == "scene";

    if (const json *lights = member(object, "lights")) {
        p.lights.clear();
        p.lightColors.clear();
        p.lightOwnColor.clear();
        size_t index = 0;
        for (const json &entry : requireArray(*lights)) {
            requireEntry(entry, "lights", index++, 3, label);
            // Three numbers are required and the fourth defaults to 1. A colour needs seven in
            // total; with five or six the extra numbers are ignored.
            p.lights.push_back(
                {number(entry[0]), number(entry[1]), number(entry[2]), entry.size() >= 4 ? number(entry[3]) : 1.0f});
            const bool own = entry.size() >= 7;
            p.lightColors.push_back(own ? Color3{number(entry[4]), number(entry[5]), number(entry[6])} : p.color);
            // The flag is stored apart from the colour because a light's own colour may happen to
            // equal the preset's, and it must still be saved and kept when the preset's colour
            // changes.
            p.lightOwnColor.push_back(own ? 1 : 0);
        }
    }

    syncColorLists(p);
    return p;
}

// "%.6g", stored as an integer when the printed value is integral.
json number6g(float value) {
    char text[64];
    // Six digits hide the float's rounding error: 0.1f widened to double is about 0.100000001, but
    // is saved as 0.1. A value of 2 is saved as 2, not 2.0.
    std::snprintf(text, sizeof(text), "%.6g", double(value));
    const double d = std::strtod(text, nullptr);
    // The bounds lie inside the int64_t range, so the cast is defined. Larger values stay floating
    // point, and so does infinity, which firstNonFinite then reports.
    if (std::isfinite(d) && d == std::trunc(d) && d > -9.2e18 && d < 9.2e18) return json(int64_t(d));
    return json(d);
}

template <size_t N> json numbers(const std::array<float, N> &values) {
    json out = json::array();
    for (float v : values) out.push_back(number6g(v));
    return out;
}

// NaN counts as different from everything, itself included; 0 and -0 count as equal.
bool differs(float a, float b) { return !(a == b); }

template <size_t N> bool differs(const std::array<float, N> &a, const std::array<float, N> &b) {
    for (size_t i = 0; i < N; i++) {
        if (differs(a[i], b[i])) return true;
    }
    return false;
}

template <typename T> bool differs(const std::vector<T> &a, const std::vector<T> &b) {
    if (a.size() != b.size()) return true;
    for (size_t i = 0; i < a.size(); i++) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            if (a[i] != b[i]) return true;
        } else if (differs(a[i], b[i])) {
            return true;
        }
    }
    return false;
}

// White and no flicker stand in for missing entries, so a preset whose parallel lists are shorter
// than its glows can still be read and saved.
Color3 glowColorOf(const LightPreset &p, size_t i) { return i < p.glowColors.size() ? p.glowColors[i] : WhiteLight; }
float glowFlickerOf(const LightPreset &p, size_t i) { return i < p.glowFlicker.size() ? p.glowFlicker[i] : 0.0f; }

// Builds the JSON object for one preset, with keys in the order they are added here, since the
// json alias keeps insertion order. Without writeAll only fields marked in the present mask are
// saved, so code that edits an inherited field must also set its bit or the change is lost on
// saving.
json writePreset(const LightPreset &p, const LightPreset &base, bool writeName, bool writeMatch, bool writeAll) {
    json out = json::object();
    if (writeName) out["name"] = p.name;
    if (writeMatch && !p.match.empty()) {
        json match = json::array();
        for (uint64_t hash : p.match) match.push_back(formatTextureHash(hash));
        out["match"] = std::move(match);
    }
    // With writeAll, a field that differs from the base is saved even if its bit is unset.
    const auto wanted = [&](uint32_t bit, bool changed) { return (p.present & bit) != 0 || (writeAll && changed); };

    if (wanted(KeyCenter, differs(p.center, base.center))) out["center"] = numbers(p.center);
    if (wanted(KeyColor, differs(p.color, base.color))) out["color"] = numbers(p.color);
    if (wanted(KeyKeyColor, differs(p.keyColor, base.keyColor))) out["keyColor"] = numbers(p.keyColor);
    if (wanted(KeyFillColor, differs(p.fillColor, base.fillColor))) out["fillColor"] = numbers(p.fillColor);
    // All three lists are compared, so recolouring a light counts as a change even if its numbers
    // stay the same.
    const bool lightsChanged = differs(p.lights, base.lights) || differs(p.lightColors, base.lightColors) ||
                               differs(p.lightOwnColor, base.lightOwnColor);
    if (wanted(KeyLights, lightsChanged)) {
        json lights = json::array();
        for (size_t i = 0; i < p.lights.size(); i++) {
            json light = numbers(p.lights[i]);
            // numbers has written four values, so an own colour brings the entry to the seven that
            // parsePreset looks for. Other lights stay at four and go on following the preset's
            // color.
            if (i < p.lightOwnColor.size() && p.lightOwnColor[i] == 1) {
                const Color3 c = i < p.lightColors.size() ? p.lightColors[i] : p.color;
                for (float v : c) light.push_back(number6g(v));
            }
            lights.push_back(std::move(light));
        }
        out["lights"] = std::move(lights);
    }
    if (wanted(KeySpread, differs(p.spread, base.spread))) out["spread"] = number6g(p.spread);
    if (wanted(KeyFills, p.fills != base.fills)) out["fills"] = p.fills;
    if (wanted(KeyKeyWeight, differs(p.keyWeight, base.keyWeight))) out["keyWeight"] = number6g(p.keyWeight);
    if (wanted(KeySize, differs(p.size, base.size))) out["size"] = number6g(p.size);
    if (wanted(KeyRadius, differs(p.radius, base.radius))) out["radius"] = number6g(p.radius);
    if (wanted(KeyShadow, differs(p.shadow, base.shadow))) out["shadow"] = number6g(p.shadow);
    if (wanted(KeyCharacterShadow, differs(p.characterShadow, base.characterShadow))) {
        out["characterShadow"] = number6g(p.characterShadow);
    }
    if (wanted(KeyClearance, differs(p.clearance, base.clearance))) out["clearance"] = number6g(p.clearance);
    if (wanted(KeyFalloff, differs(p.falloff, base.falloff))) out["falloff"] = number6g(p.falloff);
    if (wanted(KeyOutsideDarkness, differs(p.outsideDarkness, base.outsideDarkness))) {
        out["outsideDarkness"] = number6g(p.outsideDarkness);
    }
    if (wanted(KeyOutsideEdge, differs(p.outsideEdge, base.outsideEdge))) out["outsideEdge"] = number6g(p.outsideEdge);
    if (wanted(KeyLitAreas, differs(p.litAreas, base.litAreas))) {
        json areas = json::array();
        for (const auto &area : p.litAreas) areas.push_back(numbers(area));
        out["litAreas"] = std::move(areas);
    }
    const bool glowsChanged = differs(p.glows, base.glows) || differs(p.glowColors, base.glowColors) ||
                              differs(p.glowFlicker, base.glowFlicker);
    if (wanted(KeyGlows, glowsChanged)) {
        json glows = json::array();
        for (size_t i = 0; i < p.glows.size(); i++) {
            json glow = numbers(p.glows[i]);
            const Color3 c = glowColorOf(p, i);
            const float flicker = glowFlickerOf(p, i);
            // Flicker is the ninth number, so a flickering white glow must write out its colour as
            // well to keep the position. A steady white glow stays at five.
            if (differs(c, WhiteLight) || flicker > 0.0f) {
                for (float v : c) glow.push_back(number6g(v));
                if (flicker > 0.0f) glow.push_back(number6g(flicker));
            }
            glows.push_back(std::move(glow));
        }
        out["glows"] = std::move(glows);
    }
    if (wanted(KeyAnchor, p.anchorScene != base.anchorScene)) out["anchor"] = p.anchorScene ? "scene" : "world";
    return out;
}

// Overwrites each field not marked present with the base's value, so base must be settled first.
// An edit to an unmarked field is lost here.
void inheritInto(LightPreset &p, const LightPreset &base) {
    const auto unset = [&p](uint32_t bit) { return (p.present & bit) == 0; };
    if (unset(KeyCenter)) p.center = base.center;
    if (unset(KeySpread)) p.spread = base.spread;
    if (unset(KeyFills)) p.fills = base.fills;
    if (unset(KeyKeyWeight)) p.keyWeight = base.keyWeight;
    if (unset(KeySize)) p.size = base.size;
    if (unset(KeyRadius)) p.radius = base.radius;
    if (unset(KeyClearance)) p.clearance = base.clearance;
    if (unset(KeyFalloff)) p.falloff = base.falloff;
    if (unset(KeyAnchor)) p.anchorScene = base.anchorScene;
    if (unset(KeyShadow)) p.shadow = base.shadow;
    if (unset(KeyCharacterShadow)) p.characterShadow = base.characterShadow;
    if (unset(KeyOutsideDarkness)) p.outsideDarkness = base.outsideDarkness;
    if (unset(KeyOutsideEdge)) p.outsideEdge = base.outsideEdge;
    if (unset(KeyColor)) p.color = base.color;
    // A preset with its own color passes it on to keyColor and fillColor before the base's values
    // are considered.
    if (unset(KeyKeyColor)) p.keyColor = unset(KeyColor) ? base.keyColor : p.color;
    if (unset(KeyFillColor)) p.fillColor = unset(KeyColor) ? base.fillColor : p.color;
    // When both are the same object its lists are already in place.
    if (&p != &base) {
        if (unset(KeyLights)) {
            // The three lists are copied together so that each colour and flag stays with its
            // light.
            p.lights = base.lights;
            p.lightColors = base.lightColors;
            p.lightOwnColor = base.lightOwnColor;
        }
        if (unset(KeyGlows)) {
            p.glows = base.glows;
            p.glowColors = base.glowColors;
            p.glowFlicker = base.glowFlicker;
        }
        if (unset(KeyLitAreas)) p.litAreas = base.litAreas;
    }
    syncColorLists(p);
}

} // namespace

LightPresetFile parseLightPresets(const std::string &text) {
    // The arguments mean no callback, exceptions on malformed text and comments ignored.
    const json root = json::parse(text, nullptr, true, true);
    requireObject(root);
    LightPresetFile file;
    if (const json *debugMode = member(root, "debugMode")) {
        file.hasDebugMode = true;
        file.debugMode = unsignedNumber(*debugMode);
    }
    // Parsed before the room and venues because both start as copies of it. The fixed names are
    // set after parsing, which would otherwise leave whatever the file gave.
    if (const json *defaults = member(root, "default")) file.defaults = parsePreset(*defaults, LightPreset{}, "default");
    file.defaults.name = "default";
    if (const json *room = member(root, "room")) {
        file.room = parsePreset(*room, file.defaults, "room");
        // The room is not anchored to the scene, whatever the file or the defaults say;
        // writeLightPresets drops the key to match.
        file.room.anchorScene = false;
        readNumber(*room, "maxExtent", file.maxExtent);
        readNumber(*room, "count", file.count);
        // Applies even when the key is missing: 0 becomes 1 and 20 becomes 8.
        file.count = std::clamp<uint32_t>(file.count, 1, 8);
        readNumber(*room, "height", file.height);
        file.hasRoom = true;
    }
    file.room.name = "room (fallback)";
    if (const json *venues = member(root, "venues")) {
        for (const json &venue : requireArray(*venues)) {
            const json *name = venue.is_object() ? member(venue, "name") : nullptr;
            // An unnamed venue is called by its position in error messages, counted from 1: with
            // two venues already read, the next is "venue 3".
            const std::string label = name != nullptr && name->is_string() && !name->get_ref<const std::string &>().empty()
                                          ? name->get<std::string>()
                                          : "venue " + std::to_string(file.venues.size() + 1);
            file.venues.push_back(parsePreset(venue, file.defaults, label));
        }
    }
    // Has to come last, since a hash is unique only in comparison with all other venues.
    computeUniqueMatches(file.venues);
    return file;
}

// Where the first number in j that is not finite lies, if any.
std::optional<json::json_pointer> firstNonFinite(const json &j, const json::json_pointer &at) {
    // Searches depth first and returns a JSON pointer such as /venues/2/size, which becomes part
    // of the error message. Integers can't be infinite, so only floating-point values are tested.
    switch (j.type()) {
    case json::value_t::number_float:
        if (!std::isfinite(j.get<double>())) return at;
        return std::nullopt;
    case json::value_t::array:
        for (size_t i = 0; i < j.size(); i++) {
            if (auto found = firstNonFinite(j[i], at / i)) return found;
        }
        return std::nullopt;
    case json::value_t::object:
        for (const auto &[key, value] : j.items()) {
            if (auto found = firstNonFinite(value, at / key)) return found;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string writeLightPresets(const LightPresetFile &file) {
    json root = json::object();
    if (file.hasDebugMode) root["debugMode"] = file.debugMode;
    // The defaults are compared with a fresh LightPreset and written with writeAll, so changes
    // from the built-in values are saved even without a present bit. The room and venues save
    // marked fields only.
    root["default"] = writePreset(file.defaults, LightPreset{}, false, false, true);
    if (file.hasRoom) {
        json room = writePreset(file.room, file.defaults, false, false, false);
        room.erase("anchor");
        // These three have no bit in the present mask, so they are written whenever there is a
        // room.
        room["maxExtent"] = number6g(file.maxExtent);
        room["count"] = file.count;
        room["height"] = number6g(file.height);
        root["room"] = std::move(room);
    }
    json venues = json::array();
    for (const LightPreset &venue : file.venues) venues.push_back(writePreset(venue, file.defaults, true, true, false));
    root["venues"] = std::move(venues);
    // Written as null, an infinity would make the whole file unreadable.
    if (const std::optional<json::json_pointer> at = firstNonFinite(root, json::json_pointer())) {
        throw json::out_of_range::create(406, "number out of range of a 32-bit float at " + at->to_string(),
                                         &root.at(*at));
    }
    // The strict handler throws on text that isn't valid UTF-8, such as a damaged name, instead of
    // altering it.
    return std::string(FileHeader) + root.dump(4, ' ', false, json::error_handler_t::strict) + "\n";
}

// Changes only the tails: existing entries keep their place, new lights follow the preset's color,
// and new glows are white and steady. After removing a light or glow from the middle, its entries
// in the parallel lists must be removed as well, or later colours shift to the wrong one.
void syncColorLists(LightPreset &p) {
    p.lightColors.resize(p.lights.size(), p.color);
    p.lightOwnColor.resize(p.lights.size(), 0);
    p.glowColors.resize(p.glows.size(), WhiteLight);
    p.glowFlicker.resize(p.glows.size(), 0.0f);
}

// Collects for each venue the hashes that no other venue lists: {1, 2} and {2, 3} give {1} and
// {3}. Results are rebuilt from scratch, so it must run again after match lists change or venues
// are added or removed.
void computeUniqueMatches(std::vector<LightPreset> &venues) {
    for (size_t i = 0; i < venues.size(); i++) {
        LightPreset &venue = venues[i];
        venue.uniqueMatch.clear();
        for (uint64_t hash : venue.match) {
            bool shared = false;
            for (size_t j = 0; j < venues.size() && !shared; j++) {
                if (j == i) continue;
                const auto &other = venues[j].match;
                shared = std::find(other.begin(), other.end(), hash) != other.end();
            }
            if (!shared) venue.uniqueMatch.push_back(hash);
        }
    }
}

// Passes the current defaults on to the room and venues. The defaults' own key and fill colours
// are settled first, because the others copy them.
void inheritDefault(LightPresetFile &file) {
    LightPreset &d = file.defaults;
    if ((d.present & KeyKeyColor) == 0) d.keyColor = d.color;
    if ((d.present & KeyFillColor) == 0) d.fillColor = d.color;
    syncColorLists(d);
    inheritInto(file.room, d);
    // Set again because inheritInto may just have copied the defaults' anchor.
    file.room.anchorScene = false;
    for (LightPreset &venue : file.venues) inheritInto(venue, d);
}

std::string formatTextureHash(uint64_t hash) {
    // Sixteen digits and the terminating zero. Leading zeros are kept, and parsePreset reads the
    // text back to the same value.
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIX64, hash);
    return text;
}

Color3 presetLightColor(const LightPreset &p, size_t i) {
    // A light without its own colour takes the preset's current color instead of the copy in
    // lightColors. A venue that inherits its lights but sets color therefore tints them.
    if (i < p.lightOwnColor.size() && i < p.lightColors.size() && p.lightOwnColor[i] == 1) return p.lightColors[i];
    return p.color;
}

Color3 presetGlowColor(const LightPreset &p, size_t i) { return glowColorOf(p, i); }

float presetGlowFlicker(const LightPreset &p, size_t i) { return glowFlickerOf(p, i); }

// Returns 0 while the glow is dark and 1 otherwise. Time is cut into periods of length 2, and a
// hash of seed and period decides whether and when a burst of blinks falls in each, so equal
// inputs give equal results without stored state.
float glowFlicker(double time, uint32_t seed) {
    // Negative and NaN times count as 0.
    const double t = std::max(0.0, time);
    const double k = std::trunc(0.5 * t);
    // The remainder keeps very large times within 32 bits, where a direct conversion could be
    // undefined.
    const uint32_t period = uint32_t(uint64_t(std::fmod(k, 4294967296.0)));
    uint32_t h = (seed * 0x9E3779B1u) ^ (period + (seed << 6) + (seed >> 2) + 0x7F4A7C15u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    // Remainders 0 to 32 blink, so about a third of the periods contain a burst.
    if (h % 100 > 32) return 1.0f;
    // Time since the burst began. The start lies 0 to 1.485 into the period, so even the longest
    // burst has its last dark stretch over by 1.855 and is not cut off by the next period.
    const double x = (t - 2.0 * k) - double((h >> 8) % 100) / 100.0 * 1.5;
    if (x < 0.0) return 1.0f;
    const double j = std::trunc(x / 0.15);
    // 0 to 2 repeats after the first blink, so one to three in all, spaced 0.15 apart and dark for
    // the first 0.07. With blinks 1 and x 0.2, j is 1 and 0.05 remains, so the glow is dark.
    const uint32_t blinks = (h >> 16) % 3;
    if (j > double(blinks)) return 1.0f;
    return x - j * 0.15 < 0.07 ? 0.0f : 1.0f;
}

float glowFlickerScale(double time, uint32_t seed, float amount) {
    // Amount sets how deep a blink goes: 0.4 dims a dark moment to 0.6, and 0 leaves the light
    // steady.
    return 1.0f - std::clamp(amount, 0.0f, 1.0f) * (1.0f - glowFlicker(time, seed));
}

} // namespace Lumir::QrvLogic
