/*
 * Converts point lights and the named light list of a preset to and from JSON. Reading is lenient
 * about absent light fields, which take defaults, but raises an error for values of the wrong
 * type. Lights are keyed by name in memory and stored as an array whose elements carry the name.
 */
#include "lumir/lumir_preset_lights.h"

#include "lumir_preset_json.h"

using nlohmann::json;

namespace Lumir::interop {

using namespace PresetJson;

void to_json(json &j, const PointLight &light) {
    j = json::object();
    j["position"] = light.position;
    j["direction"] = light.direction;
    j["diffuseColor"] = light.diffuseColor;
    j["attenuationRadius"] = light.attenuationRadius;
    j["pointRadius"] = light.pointRadius;
    j["spotFalloffCosine"] = light.spotFalloffCosine;
    j["spotMaxCosine"] = light.spotMaxCosine;
    j["specularColor"] = light.specularColor;
    j["shadowOffset"] = light.shadowOffset;
    j["attenuationExponent"] = light.attenuationExponent;
    j["flickerIntensity"] = light.flickerIntensity;
    j["groupBits"] = light.groupBits;
}

// These defaults also describe a light with no "description" at all, since readMember then reads
// an empty object.
void from_json(const json &j, PointLight &light) {
    light.position = readFloat3(j, "position", {0.0f, 0.0f, 0.0f});
    light.direction = readFloat3(j, "direction", {0.0f, -10.0f, 0.0f});
    light.diffuseColor = readFloat3(j, "diffuseColor", {1.0f, 1.0f, 1.0f});
    light.attenuationRadius = readFloat(j, "attenuationRadius", 500.0f);
    light.pointRadius = readFloat(j, "pointRadius", 5.0f);
    light.spotFalloffCosine = readFloat(j, "spotFalloffCosine", 1.0f);
    light.spotMaxCosine = readFloat(j, "spotMaxCosine", 1.0f);
    light.specularColor = readFloat3(j, "specularColor", {0.5f, 0.5f, 0.5f});
    light.shadowOffset = readFloat(j, "shadowOffset", 5.0f);
    light.attenuationExponent = readFloat(j, "attenuationExponent", 1.0f);
    light.flickerIntensity = readFloat(j, "flickerIntensity", 0.0f);
    // Keeps the low 32 bits, so -1 sets every bit and 4294967297 reads as 1.
    light.groupBits = readLow32(j, "groupBits", 1u);
}

} // namespace Lumir::interop

namespace Lumir {

bool PresetLights::readJson(const json &j) {
    if (!PresetBase::readJson(j)) return false;
    const auto list = j.find("lights");
    // A missing list makes the read return false, whereas an empty array succeeds with no lights
    // added.
    if (list == j.end()) return false;
    if (!list->is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + list->type_name(), &*list);
    }
    // Lights already held are not cleared, and an error in a later element leaves the earlier ones
    // inserted.
    for (const json &element : *list) {
        PresetJson::requireObject(element);
        std::string name = element.at("name").get<std::string>();
        // Skipped before the other fields are read, so a bad description in a nameless element
        // raises no error.
        if (name.empty()) continue;
        Light light;
        light.description = PresetJson::readMember<interop::PointLight>(element, "description");
        light.enabled = PresetJson::readBool(element, "enabled", false);
        // Inserted only once fully read. If a name repeats, the last element wins.
        lights.insert_or_assign(std::move(name), light);
    }
    return true;
}

bool PresetLights::writeJson(json &j) const {
    if (!PresetBase::writeJson(j)) return false;
    json list = json::array();
    for (const auto &[name, light] : lights) {
        json element = json::object();
        element["name"] = name;
        element["description"] = light.description;
        element["enabled"] = light.enabled;
        list.push_back(std::move(element));
    }
    // Written even when there are no lights, because readJson needs the key to succeed.
    j["lights"] = std::move(list);
    return true;
}

} // namespace Lumir
