// A headless driver for the developer tools' tests: an inspector with no GPU
// and no window, so frames run on the CPU (the font atlas is built without a
// GPU), input made of synthetic SDL events fed through the inspector, and the
// items each frame laid out (lumir_ui.h) to find what to click.
//
// Each call that runs frames takes the body of the frame, which draws the
// tool under test (usually inside a window the test opens). Clicks press in
// one frame and release in the next, as a hand would; popups take a frame to
// appear, so clicking waits until the item shows.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lumir/lumir_inspector.h"
#include "lumir/lumir_ui.h"

namespace lumir_testing {

class UiDriver {
public:
    using Body = std::function<void()>;

    // Display size of the pretend window; no layout file unless `iniPath`.
    explicit UiDriver(ImVec2 displaySize = ImVec2(1280, 800), const std::filesystem::path &iniPath = {});
    ~UiDriver();
    UiDriver(const UiDriver &) = delete;
    UiDriver &operator=(const UiDriver &) = delete;

    Lumir::Inspector &inspector() { return *inspector_; }

    // Runs `count` frames of `body`; the recorder then holds the last one.
    void frame(const Body &body, int count = 1);
    const Lumir::ui::Recorder &recorded() const { return recorder_; }
    // The item of that path in the last frame (the test fails when absent).
    const Lumir::ui::Item &item(std::string_view path) const;
    bool has(std::string_view path) const { return recorder_.find(path) != nullptr; }
    bool hasText(std::string_view text) const { return recorder_.hasText(text); }

    // Sends one event through the inspector; returns handleSdlEvent's answer.
    bool send(SDL_Event event);
    void moveMouse(ImVec2 position);
    void mouseButton(uint8_t button, bool down);
    void key(SDL_Scancode scancode, bool down, uint16_t modifiers = KMOD_NONE);
    void text(const std::string &utf8);

    // Waits (up to a few frames) for the item to be laid out, then clicks
    // its centre: hover, press, release, one frame each, and one more frame
    // for what the click opened.
    void click(std::string_view path, const Body &body);
    // A click at a point of the display.
    void clickAt(ImVec2 position, const Body &body);
    // Presses on the item, moves `dx` pixels to the right over a few frames
    // and releases.
    void drag(std::string_view path, float dx, const Body &body);
    // Clicks the text field, selects its text and types `utf8` in its place.
    void typeInto(std::string_view path, const std::string &utf8, const Body &body);

private:
    void waitFor(std::string_view path, const Body &body);

    std::unique_ptr<Lumir::Inspector> inspector_;
    Lumir::ui::Recorder recorder_;
    ImVec2 mouse_{0, 0};
};

} // namespace lumir_testing
