/*
 * Draws the "Lighting" window, which edits a raytracer's light presets while the scene runs. Each
 * frame drawLightingEditor takes presetMutex, finds the preset that editorSelection stands for and
 * lets PresetControls write straight into it. An edited field is marked in the preset's `present`
 * bits, and a frame with any edit ends in inheritDefault and applyPresetFile. Edits alone do not
 * save: that takes the Save button or the timed hook set by an environment variable.
 */
#include "lumir/lumir_lighting_editor.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "lumir/lumir_qrv_framebuffer_raytracer.h"
#include "lumir/lumir_ui.h"

namespace Lumir {

// The index is the debug mode that drawView hands to setDebugMode, so the order is fixed by those
// modes. The clamp to 9 in drawView has to follow the length of this array.
const std::array<const char *, 10> LightingDebugViewNames = {
    "Hit normal",      "Hit depth",        "Shadows (normal)",  "Hit mesh",
    "Shadow occluder", "Hit position",     "Shadow distance",   "Ambient occlusion",
    "Light map (light positions)", "Raw AO",
};

namespace {

using QrvLogic::LightPreset;
using QrvLogic::LightPresetFile;

// State of a single timed save. `delay` is in seconds from the first drawn frame, and a negative
// value, the initial one, means no save. `read` keeps the environment from being asked again each
// frame.
struct SaveHook {
    bool read = false;
    double delay = -1.0;
    bool started = false;
    double firstDraw = 0.0;
    bool saved = false;
};
SaveHook saveHook;

// Switch and frame counter for the mouse log. The presence of the variable turns it on, whatever
// its value.
struct InspectorLog {
    bool read = false;
    bool on = false;
    uint64_t frames = 0;
};
InspectorLog inspectorLog;

// The raytracer's own clock, when set, replaces the steady clock, so the save delay can follow a
// time other than the real one. Only differences between two readings are used.
double secondsNow(const QrvRaytracer &raytracer) {
    if (raytracer.clock) return raytracer.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Text past 511 characters is cut off. The result is a temporary string, so callers use its
// c_str() within the same statement.
std::string format(const char *pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof(text), pattern, values...);
    return text;
}

// Called with presetMutex held and before the controls are drawn, so it saves the state that
// earlier frames left. With a delay of 2 and a first draw at 10.0, the call at 11.9 returns and
// the one at 12.0 saves.
void runSaveHook(QrvRaytracer &raytracer) {
    if (!saveHook.read) {
        saveHook.read = true;
        // atof gives 0 for text that is not a number, which saves on the very first draw.
        if (const auto value = QrvRaytracer::envValue("QRV_RT_EDITOR_SAVE_AT")) saveHook.delay = std::atof(value->c_str());
    }
    const double now = secondsNow(raytracer);
    if (!saveHook.started) {
        saveHook.started = true;
        saveHook.firstDraw = now;
    }
    if (saveHook.delay < 0.0 || saveHook.saved || now - saveHook.firstDraw < saveHook.delay) return;
    // Set before the attempt, so a save that fails is reported once and not repeated every frame.
    saveHook.saved = true;
    const bool ok = raytracer.savePresets();
    std::fprintf(stderr, "[qrv rt] lighting editor: test save (QRV_RT_EDITOR_SAVE_AT): %s\n",
                 ok ? "ok" : raytracer.statusText.c_str());
}

// Must run between Begin and End of the window, because IsWindowHovered asks about the current
// one.
void logInspector() {
    if (!inspectorLog.read) {
        inspectorLog.read = true;
        inspectorLog.on = QrvRaytracer::envValue("QRV_INSPECTOR_LOG").has_value();
    }
    if (!inspectorLog.on) return;
    const ImGuiIO &io = ImGui::GetIO();
    const bool down = io.MouseDown[0];
    // Prints calls 0, 15, 30 and so on, and every call while the left button is down. The counter
    // stands first in the condition, so it also advances during a press.
    if (inspectorLog.frames++ % 15 != 0 && !down) return;
    std::fprintf(stderr, "[qrv][inspector] imgui mouse (%.0f, %.0f) down %d hovered %d display %.0fx%.0f\n",
                 io.MousePos.x, io.MousePos.y, down ? 1 : 0, ImGui::IsWindowHovered() ? 1 : 0, io.DisplaySize.x,
                 io.DisplaySize.y);
}

// The room fallback goes before any venue index. A venue name comes from runtimeVenues, not from
// the parsed file being edited, and an index outside that list reads as "default".
std::string detectedName(const QrvRaytracer &raytracer) {
    if (raytracer.roomActive) return "room (fallback)";
    const int32_t venue = raytracer.activeVenue;
    if (venue >= 0 && size_t(venue) < raytracer.runtimeVenues.size()) return raytracer.runtimeVenues[size_t(venue)].name;
    return "default";
}

// The controls of one preset. `changed` collects whether anything was edited.
class PresetControls {
public:
    // Holds a reference to the preset, so the object must not outlive it; drawLightingEditor
    // builds a new one each frame. Room mode leaves out the lights, darkness, anchor and glow
    // controls.
    PresetControls(LightPreset &preset, bool isDefault, bool roomMode)
        : p(preset), isDefault(isDefault), roomMode(roomMode) {}

    bool changed = false;

    void draw() {
        drawColor();
        if (!roomMode) drawLights();
        drawShadows();
        if (!roomMode) drawGlows();
    }

private:
    // The label with " (inherited)" while the field is not given; the ID
    // stays that of the plain label so an edit keeps the control active.
    std::string label(const char *name, uint32_t bit) const {
        std::string text = name;
        if (inherited(bit)) text += " (inherited)";
        // Dear ImGui takes the ID from "###" on: "Shadow (inherited)###Shadow" and
        // "Shadow###Shadow" are the same control, so a drag goes on when its first change drops
        // the suffix.
        return text + "###" + name;
    }
    // The default preset has nothing to inherit from, so its fields never carry the suffix.
    bool inherited(uint32_t bit) const { return !isDefault && (p.present & bit) == 0; }
    // Takes a widget's return value. The bit records that the preset gives this field itself, and
    // `changed` makes drawLightingEditor apply the result. Nothing in this class clears a bit, so
    // a field dragged back to its old value still counts as given.
    void mark(bool edited, uint32_t bit) {
        if (!edited) return;
        p.present |= bit;
        changed = true;
    }

    void drawColor() {
        if (!ui::CollapsingHeader("Color", ImGuiTreeNodeFlags_DefaultOpen)) return;
        ui::TextDisabled("Tints the light inside the receiver radius, more with a stronger Shadow; brightness stays "
                         "the same.");
        mark(ui::ColorEdit3(label("Light color", QrvLogic::KeyColor).c_str(), p.color.data()), QrvLogic::KeyColor);
        // Key and fill colors belong to the generated rig, so they are hidden for the room and
        // once explicit lights exist.
        if (roomMode || !p.lights.empty()) return;
        mark(ui::ColorEdit3(label("Key color", QrvLogic::KeyKeyColor).c_str(), p.keyColor.data()),
             QrvLogic::KeyKeyColor);
        mark(ui::ColorEdit3(label("Fill color", QrvLogic::KeyFillColor).c_str(), p.fillColor.data()),
             QrvLogic::KeyFillColor);
    }

    void drawCenter() {
        // Equal limits mean no limits for Dear ImGui's drags, so the center may lie anywhere, at
        // negative coordinates too.
        mark(ui::DragFloat3(label("Center", QrvLogic::KeyCenter).c_str(), p.center.data(), 5.0f, 0.0f, 0.0f),
             QrvLogic::KeyCenter);
    }

    void drawLights() {
        if (!ui::CollapsingHeader("Lights", ImGuiTreeNodeFlags_DefaultOpen)) return;
        ui::TextDisabled(format("Positions are world units%s.%s",
                                p.anchorScene ? ", relative to the scene's center and floor" : "",
                                inherited(QrvLogic::KeyLights) ? " (inherited)" : "")
                             .c_str());
        // The empty list is itself the choice of the generated rig; there is no separate flag for
        // it.
        if (p.lights.empty()) {
            ui::TextWrapped("Generated rig: a key light at the center and fill lights around it.");
            drawCenter();
            mark(ui::DragFloat(label("Spread", QrvLogic::KeySpread).c_str(), &p.spread, 5.0f, 0.0f, 5000.0f),
                 QrvLogic::KeySpread);
            // Seven fills and the key light make eight, the same number at which "Add light" below
            // stops.
            mark(ui::SliderU32(label("Fills", QrvLogic::KeyFills).c_str(), &p.fills, 0, 7), QrvLogic::KeyFills);
            mark(ui::SliderFloat(label("Key weight", QrvLogic::KeyKeyWeight).c_str(), &p.keyWeight, 0.0f, 1.0f),
                 QrvLogic::KeyKeyWeight);
            if (ui::Button("Switch to explicit lights")) {
                // One light at the center with weight 2 is enough to leave the generated rig. The
                // method returns after this, so the list's controls appear in the next frame.
                p.lights.push_back({p.center[0], p.center[1], p.center[2], 2.0f});
                QrvLogic::syncColorLists(p);
                mark(true, QrvLogic::KeyLights);
            }
            return;
        }
        // Only noted here and erased after the loop, since erasing inside it would shift the
        // lights still to be drawn and leave `light` pointing at another one.
        int removed = -1;
        for (size_t i = 0; i < p.lights.size(); i++) {
            // Every row repeats the same labels, so the index has to tell their IDs apart.
            ui::PushID(int(i));
            ui::Text(format("Light %d", int(i) + 1).c_str());
            ImGui::SameLine();
            if (ui::SmallButton("Remove")) removed = int(i);
            // The first three values are the position and the fourth is the weight, which is why
            // one array feeds both controls.
            std::array<float, 4> &light = p.lights[i];
            mark(ui::DragFloat3("Position", light.data(), 5.0f, 0.0f, 0.0f), QrvLogic::KeyLights);
            mark(ui::SliderFloat("Weight", &light[3], 0.0f, 4.0f), QrvLogic::KeyLights);
            // lightColors and lightOwnColor run parallel to the lights and are indexed by i just
            // below, so they are brought into line first.
            QrvLogic::syncColorLists(p);
            bool own = p.lightOwnColor[i] != 0;
            if (ui::Checkbox("Own color", &own)) {
                p.lightOwnColor[i] = own ? 1 : 0;
                // Ticking the box starts the light from the preset's color; unticking it puts that
                // color back in place of the light's own.
                p.lightColors[i] = p.color;
                mark(true, QrvLogic::KeyLights);
            }
            // `own` already holds the new state of the checkbox, so the color picker shows up in
            // the same frame.
            if (own) {
                ImGui::SameLine();
                mark(ui::ColorEdit3("##color", p.lightColors[i].data(), ImGuiColorEditFlags_NoInputs),
                     QrvLogic::KeyLights);
            }
            ui::PopID();
        }
        if (removed >= 0) {
            // All three lists must have an entry at this index before the erases, and must lose
            // the same one: removing light 2 of 3 moves the third light's color down together with
            // its position.
            QrvLogic::syncColorLists(p);
            p.lights.erase(p.lights.begin() + removed);
            p.lightColors.erase(p.lightColors.begin() + removed);
            p.lightOwnColor.erase(p.lightOwnColor.begin() + removed);
            mark(true, QrvLogic::KeyLights);
        }
        // After the last light is removed there is no back() to copy, and the next frame offers
        // the generated rig again.
        if (!p.lights.empty() && p.lights.size() < 8) {
            if (ui::Button("Add light")) {
                const std::array<float, 4> last = p.lights.back();
                // Starts beside the last light so that the two do not coincide: after one at (0,
                // 300, 0) the new light stands at (100, 300, 0) with weight 1.
                p.lights.push_back({last[0] + 100.0f, last[1], last[2], 1.0f});
                QrvLogic::syncColorLists(p);
                mark(true, QrvLogic::KeyLights);
            }
            ImGui::SameLine();
        }
        // The center stays editable with explicit lights, as new lit areas and glows are placed
        // from it.
        drawCenter();
    }

    void drawShadows() {
        if (!ui::CollapsingHeader("Shadows", ImGuiTreeNodeFlags_DefaultOpen)) return;
        ui::TextDisabled("Shadow strength on the world and on the wrestlers; receiver radius = how far from the center "
                         "shadows land.");
        mark(ui::SliderFloat(label("Shadow", QrvLogic::KeyShadow).c_str(), &p.shadow, 0.0f, 1.0f),
             QrvLogic::KeyShadow);
        mark(ui::SliderFloat(label("Wrestler shadow", QrvLogic::KeyCharacterShadow).c_str(), &p.characterShadow, 0.0f,
                             1.0f),
             QrvLogic::KeyCharacterShadow);
        mark(ui::DragFloat(label("Light size", QrvLogic::KeySize).c_str(), &p.size, 0.5f, 0.0f, 500.0f),
             QrvLogic::KeySize);
        // The room has no darkness or anchor controls; the other shadow fields are shared by all
        // presets.
        if (!roomMode) drawDarkness();
        mark(ui::DragFloat(label("Clearance", QrvLogic::KeyClearance).c_str(), &p.clearance, 1.0f, 0.0f, 1000.0f),
             QrvLogic::KeyClearance);
        mark(ui::DragFloat(label("Falloff", QrvLogic::KeyFalloff).c_str(), &p.falloff, 5.0f, 0.0f, 10000.0f),
             QrvLogic::KeyFalloff);
        if (!roomMode) {
            mark(ui::Checkbox(label("Anchor to scene", QrvLogic::KeyAnchor).c_str(), &p.anchorScene),
                 QrvLogic::KeyAnchor);
        }
    }

    void drawDarkness() {
        mark(ui::DragFloat(label("Receiver radius", QrvLogic::KeyRadius).c_str(), &p.radius, 10.0f, 0.0f, 20000.0f),
             QrvLogic::KeyRadius);
        ui::TextDisabled("Outside darkness: dims everything beyond the receiver radius, wrestlers included.");
        mark(ui::SliderFloat(label("Outside darkness", QrvLogic::KeyOutsideDarkness).c_str(), &p.outsideDarkness,
                             0.0f, 1.0f),
             QrvLogic::KeyOutsideDarkness);
        mark(ui::DragFloat(label("Darkness edge", QrvLogic::KeyOutsideEdge).c_str(), &p.outsideEdge, 10.0f, 0.0f,
                           5000.0f),
             QrvLogic::KeyOutsideEdge);
        ui::TextDisabled(format("Lit areas%s: places with their own lighting (the entrance set) stay out of the "
                                "darkness.",
                                inherited(QrvLogic::KeyLitAreas) ? " (inherited)" : "")
                             .c_str());
        // As with the lights, the erase waits until the loop is over.
        int removed = -1;
        for (size_t i = 0; i < p.litAreas.size(); i++) {
            // Offsets of 2000 here and 1000 for the glows keep rows apart from those of the
            // lights. A collapsing header adds no ID of its own, so without them the "Remove" of
            // light 1 and of lit area 1 would be one control.
            ui::PushID(2000 + int(i));
            mark(ui::DragFloat4("X Z radius edge", p.litAreas[i].data(), 10.0f, 0.0f, 0.0f), QrvLogic::KeyLitAreas);
            ImGui::SameLine();
            if (ui::SmallButton("Remove")) removed = int(i);
            ui::PopID();
        }
        if (removed >= 0) {
            p.litAreas.erase(p.litAreas.begin() + removed);
            mark(true, QrvLogic::KeyLitAreas);
        }
        // Allows two areas at most. A new one takes X and Z from the center, as an area has no
        // height, with radius 500 and edge 400.
        if (p.litAreas.size() <= 1 && ui::Button("Add lit area")) {
            p.litAreas.push_back({p.center[0], p.center[2], 500.0f, 400.0f});
            mark(true, QrvLogic::KeyLitAreas);
        }
    }

    void drawGlows() {
        if (!ui::CollapsingHeader("Glows")) return;
        int removed = -1;
        for (size_t i = 0; i < p.glows.size(); i++) {
            ui::PushID(1000 + int(i));
            ui::Text(format("Glow %d", int(i) + 1).c_str());
            ImGui::SameLine();
            if (ui::SmallButton("Remove")) removed = int(i);
            // Position in the first three values, then intensity, then range.
            std::array<float, 5> &glow = p.glows[i];
            mark(ui::DragFloat3("Position", glow.data(), 5.0f, 0.0f, 0.0f), QrvLogic::KeyGlows);
            mark(ui::SliderFloat("Intensity", &glow[3], 0.0f, 4.0f), QrvLogic::KeyGlows);
            mark(ui::DragFloat("Range", &glow[4], 10.0f, 0.0f, 20000.0f), QrvLogic::KeyGlows);
            // Must come before the two lines below, which index glowColors and glowFlicker by the
            // glow's number.
            QrvLogic::syncColorLists(p);
            mark(ui::ColorEdit3("Color", p.glowColors[i].data()), QrvLogic::KeyGlows);
            mark(ui::SliderFloat("Flicker", &p.glowFlicker[i], 0.0f, 1.0f), QrvLogic::KeyGlows);
            ui::PopID();
        }
        if (removed >= 0) {
            // Brings the parallel lists to equal length, so that the same index can be erased from
            // each and the remaining glows keep their color and flicker.
            QrvLogic::syncColorLists(p);
            p.glows.erase(p.glows.begin() + removed);
            p.glowColors.erase(p.glowColors.begin() + removed);
            p.glowFlicker.erase(p.glowFlicker.begin() + removed);
            mark(true, QrvLogic::KeyGlows);
        }
        // Four glows at most. A new one starts at the center with intensity 1 and range 500.
        if (p.glows.size() < 4 && ui::Button("Add glow")) {
            p.glows.push_back({p.center[0], p.center[1], p.center[2], 1.0f, 500.0f});
            QrvLogic::syncColorLists(p);
            mark(true, QrvLogic::KeyGlows);
        }
    }

    LightPreset &p;
    bool isDefault;
    bool roomMode;
};

void drawPresetCombo(QrvRaytracer &raytracer, const std::string &detected) {
    const LightPresetFile &file = raytracer.parsed;
    // -2 follows the detected venue, -1 is the default preset, and 0 or more is an index into the
    // file's venues.
    const int32_t selection = raytracer.editorSelection;
    std::string preview;
    if (selection == -1) preview = "default";
    else if (selection == -2) preview = "Detected (" + detected + ")";
    else if (selection >= 0 && size_t(selection) < file.venues.size()) preview = file.venues[size_t(selection)].name;
    if (!ui::BeginCombo("Preset", preview.c_str())) return;
    if (ui::Selectable("Detected", selection == -2)) raytracer.editorSelection = -2;
    if (ui::Selectable("default", selection == -1)) raytracer.editorSelection = -1;
    for (size_t i = 0; i < file.venues.size(); i++) {
        // Names can be edited in this window and may coincide, so the index tells the entries
        // apart.
        ui::PushID(int(i));
        if (ui::Selectable(file.venues[i].name.c_str(), selection == int32_t(i))) raytracer.editorSelection = int32_t(i);
        ui::PopID();
    }
    ui::EndCombo();
}

// The preset the window edits and whether it is the room record.
LightPreset &editedPreset(QrvRaytracer &raytracer, bool &roomMode) {
    LightPresetFile &file = raytracer.parsed;
    const int32_t selection = raytracer.editorSelection;
    roomMode = false;
    // The result refers to an element of the venue list itself, so it is valid only until that
    // list grows or is reloaded.
    if (selection >= 0 && size_t(selection) < file.venues.size()) return file.venues[size_t(selection)];
    if (selection == -2) {
        const int32_t venue = raytracer.activeVenue;
        // With "Detected" chosen, the active venue is looked up in the parsed file, and the room
        // record is used only if that finds nothing.
        if (venue >= 0 && size_t(venue) < file.venues.size()) return file.venues[size_t(venue)];
        if (raytracer.roomActive) {
            roomMode = true;
            return file.room;
        }
    }
    // Serves selection -1 as well as any choice that led to no record, so the window always has a
    // preset to edit.
    return file.defaults;
}

bool drawPresetHeader(QrvRaytracer &raytracer, LightPreset &preset, bool isDefault, bool roomMode) {
    LightPresetFile &file = raytracer.parsed;
    bool changed = false;
    // These three values belong to the file and not to a preset, so they have no `present` bit;
    // the return value alone reports the edit.
    if (roomMode) {
        ui::TextWrapped("Room fallback: its lights are generated from the room's bounds (count, height).");
        changed |= ui::SliderU32("Count", &file.count, 1, 8);
        changed |= ui::SliderFloat("Height", &file.height, 0.1f, 1.0f);
        changed |= ui::DragFloat("Max extent", &file.maxExtent, 10.0f, 100.0f, 20000.0f);
        return changed;
    }
    if (isDefault) return false;
    char name[64] = {};
    // Copies at most 63 bytes into a zeroed buffer, which keeps the terminator. A longer name is
    // shown cut, but the preset keeps it in full until the field is edited.
    std::strncpy(name, preset.name.c_str(), sizeof(name) - 1);
    if (ui::InputText("Name", name, sizeof(name))) {
        preset.name = name;
        changed = true;
    }
    ui::TextDisabled(format("%zu match textures (%zu unique to this venue)", preset.match.size(),
                            preset.uniqueMatch.size())
                         .c_str());
    return changed;
}

void drawView(QrvRaytracer &raytracer) {
    if (!ui::CollapsingHeader("View", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Keeps the index inside the ten names, whatever mode the raytracer reports.
    const uint32_t mode = std::min<uint32_t>(raytracer.debugMode(), 9);
    if (ui::BeginCombo("Debug view", LightingDebugViewNames[mode])) {
        for (uint32_t i = 0; i < LightingDebugViewNames.size(); i++) {
            if (ui::Selectable(LightingDebugViewNames[i], i == mode)) raytracer.setDebugMode(i);
        }
        ui::EndCombo();
    }
    bool split = QrvRaytracer::splitScreen();
    if (ui::Checkbox("Split screen (ray tracing on the right half)", &split)) {
        QrvRaytracer::setSplitScreenOverride(split ? 1 : 0);
    }
}

// Drawn last, with presetMutex still held. Reloading the file or adding a venue may replace the
// list that the edited preset lives in, so nothing may use that reference after this call.
void drawFooter(QrvRaytracer &raytracer) {
    ImGui::Separator();
    if (ui::Button("Save")) raytracer.savePresets();
    ImGui::SameLine();
    if (ui::Button("Reload file")) {
        raytracer.reloadPresets();
        raytracer.statusText = "Reloaded " + raytracer.presetPath + ".";
    }
    // Edits the raytracer's own buffer in place, so the typed name survives from frame to frame
    // until the button uses it. The "##" hides the label but still gives the field an ID.
    ui::InputText("##newvenue", raytracer.newVenueName.data(), raytracer.newVenueName.size());
    ImGui::SameLine();
    if (ui::Button("New venue from current scene")) raytracer.newVenueFromScene(raytracer.newVenueName.data());
    if (!raytracer.statusText.empty()) ui::TextWrapped(raytracer.statusText.c_str());
}

} // namespace

// Also clears `read` and `started`: the next draw asks the environment again and counts the delay
// from that moment.
void resetLightingEditorSaveHook() { saveHook = {}; }

void drawLightingEditorFor(FramebufferRaytracer *rendererAddOn) {
    // Draws nothing when qrvLighting finds no lighting raytracer behind the add-on.
    if (QrvRaytracer *lighting = qrvLighting(rendererAddOn)) drawLightingEditor(*lighting);
}

void drawLightingEditor(QrvRaytracer &raytracer) {
    ImGuiIO &io = ImGui::GetIO();
    // Scales with the display height in quarter steps and never below 1: 1440 lines give 5.33,
    // rounded to 5, so 1.25; 2160 give 2; 720 would give 0.75 and stays at 1.
    const float scale = std::max(1.0f, std::floor(io.DisplaySize.y / 1080.0f * 4.0f + 0.5f) / 4.0f);
    io.FontGlobalScale = scale;
    // Position and size apply only until Dear ImGui has stored values for this window, so a layout
    // the user made is kept.
    ImGui::SetNextWindowPos(ImVec2(16, 16), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(480 * scale, 0.8f * io.DisplaySize.y), ImGuiCond_FirstUseEver);
    const bool open = ImGui::Begin("Lighting");
    if (!open) {
        // Begin needs its End even when it returns false. A collapsed window leaves before the
        // lock and the save hook, so the hook's delay starts with the first open frame.
        ImGui::End();
        return;
    }
    logInspector();
    // Held to the end of the function, because the controls write directly into the parsed
    // presets.
    std::lock_guard lock(raytracer.presetMutex);
    runSaveHook(raytracer);

    const bool active = QrvRaytracer::active();
    const bool supported = raytracer.isSupported();
    if (!(active && supported)) {
        // This branch means that at least one of the two is false. "off" is left for a supported
        // device with ray tracing disabled; the other cases read "not supported here". The
        // controls below are drawn either way.
        const char *state = active || !supported ? "not supported here" : "off";
        ui::TextWrapped(format("Ray tracing is %s. Turn on Graphics > Ray Tracing (needs a Vulkan device with "
                               "ray-tracing support) to see the lights.",
                               state)
                            .c_str());
    }
    const std::string detected = detectedName(raytracer);
    ui::Text(("Detected venue: " + detected).c_str());
    ui::TextDisabled(("Presets: " + raytracer.presetPath + (raytracer.dirty ? "  (unsaved changes)" : "")).c_str());
    drawPresetCombo(raytracer, detected);

    bool roomMode = false;
    LightPreset &preset = editedPreset(raytracer, roomMode);
    // Compares addresses rather than the selection, because "Detected" can end at the defaults
    // too.
    const bool isDefault = &preset == &raytracer.parsed.defaults;
    ImGui::Separator();
    bool changed = drawPresetHeader(raytracer, preset, isDefault, roomMode);
    PresetControls controls(preset, isDefault, roomMode);
    controls.draw();
    // Inheritance is worked out again before the presets are applied, so the raytracer gets the
    // finished values. The unsaved mark beside the path shows from the next frame on.
    if (changed || controls.changed) {
        QrvLogic::inheritDefault(raytracer.parsed);
        raytracer.applyPresetFile();
        raytracer.dirty = true;
    }
    drawView(raytracer);
    drawFooter(raytracer);
    ImGui::End();
}

} // namespace Lumir
