/*
 * Turns clicks, drags and typing into SDL events and frames, aimed at rectangles that the recorder
 * stored. Events go in between frames, and lookups see the items of the last frame only. The
 * remembered mouse position is copied into button events, so a move has to come before a press.
 * The recorder pointer is global, so one driver at a time can record.
 */
#include "lumir_tools_testing/ui_driver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumir_testing {

UiDriver::UiDriver(ImVec2 displaySize, const std::filesystem::path &iniPath) {
    inspector_ = std::make_unique<Lumir::Inspector>(nullptr, nullptr, Lumir::UserConfiguration::GraphicsAPI::D3D12,
                                                    nullptr);
    if (iniPath.empty()) {
        // ImGui would otherwise load and save imgui.ini in the working directory, and one run's
        // layout would affect the next.
        ImGui::GetIO().IniFilename = nullptr;
    } else {
        inspector_->setIniPath(iniPath);
    }
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = int(displaySize.x);
    resize.window.data2 = int(displaySize.y);
    send(resize);
    Lumir::ui::setRecorder(&recorder_);
}

UiDriver::~UiDriver() {
    // The global pointer must not outlive recorder_, which is a member of this object.
    Lumir::ui::setRecorder(nullptr);
    inspector_.reset();
}

void UiDriver::frame(const Body &body, int count) {
    for (int i = 0; i < count; i++) {
        // Without this a widget that has gone would still be found.
        recorder_.clear();
        inspector_->newFrame();
        if (body) body();
        inspector_->endFrame();
    }
}

const Lumir::ui::Item &UiDriver::item(std::string_view path) const {
    // Static so that the reference stays valid on a miss: ADD_FAILURE marks the test as failed but
    // lets it run on.
    static const Lumir::ui::Item missing;
    const Lumir::ui::Item *found = recorder_.find(path);
    if (found == nullptr) {
        ADD_FAILURE() << "no item \"" << path << "\" in the last frame";
        return missing;
    }
    return *found;
}

bool UiDriver::send(SDL_Event event) { return inspector_->handleSdlEvent(&event); }

void UiDriver::moveMouse(ImVec2 position) {
    mouse_ = position;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = int(position.x);
    event.motion.y = int(position.y);
    send(event);
}

void UiDriver::mouseButton(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = int(mouse_.x);
    event.button.y = int(mouse_.y);
    send(event);
}

void UiDriver::key(SDL_Scancode scancode, bool down, uint16_t modifiers) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    send(event);
}

void UiDriver::text(const std::string &utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Longer text is cut to fit; the zeroed event keeps its last byte as the terminator.
    std::strncpy(event.text.text, utf8.c_str(), sizeof(event.text.text) - 1);
    send(event);
}

void UiDriver::waitFor(std::string_view path, const Body &body) {
    for (int i = 0; i < 4 && !has(path); i++) frame(body);
    // A window that has just appeared is laid out in its first frame and
    // shown from the next.
    frame(body);
}

void UiDriver::clickAt(ImVec2 position, const Body &body) {
    moveMouse(position);
    frame(body);
    mouseButton(SDL_BUTTON_LEFT, true);
    frame(body);
    mouseButton(SDL_BUTTON_LEFT, false);
    frame(body);
    frame(body);
}

void UiDriver::click(std::string_view path, const Body &body) {
    waitFor(path, body);
    const Lumir::ui::Item &target = item(path);
    if (target.disabled) ADD_FAILURE() << "\"" << path << "\" is disabled";
    // The centre is taken before clickAt runs a frame, which clears the items that target refers
    // to.
    clickAt(target.center(), body);
}

void UiDriver::drag(std::string_view path, float dx, const Body &body) {
    waitFor(path, body);
    const ImVec2 start = item(path).center();
    moveMouse(start);
    frame(body);
    mouseButton(SDL_BUTTON_LEFT, true);
    frame(body);
    for (int step = 1; step <= 4; step++) {
        // Measured from the start, not added up: dx = 40 gives offsets of 10, 20, 30 and 40.
        moveMouse(ImVec2(start.x + dx * float(step) / 4.0f, start.y));
        frame(body);
    }
    mouseButton(SDL_BUTTON_LEFT, false);
    frame(body);
}

void UiDriver::typeInto(std::string_view path, const std::string &utf8, const Body &body) {
    click(path, body);
    key(SDL_SCANCODE_A, true, KMOD_LCTRL);
    frame(body);
    key(SDL_SCANCODE_A, false, KMOD_LCTRL);
    // ImGui ignores typed characters while Ctrl is held, so it is released, and a frame run,
    // before the text.
    key(SDL_SCANCODE_LCTRL, false);
    frame(body);
    // An empty text event would leave the selection in place, so Delete removes it.
    if (utf8.empty()) {
        key(SDL_SCANCODE_DELETE, true);
        frame(body);
        key(SDL_SCANCODE_DELETE, false);
    } else {
        text(utf8);
    }
    frame(body, 2);
}

} // namespace lumir_testing
