/*
 * Runs a window on SDL, either one handed in or one it creates itself, and can put its own event
 * filter in front of the filter already set. Creating a window by title ends in the same setup as
 * a window handed in, so later calls see the same state. The filter is installed separately, after
 * setup, once the listener asks for it.
 */
#include "lumir/lumir_application_window.h"

#include <cstdio>
#include <cstdlib>

namespace Lumir {

namespace {

// The environment is read once, on the first call, and only the variable's presence counts.
bool inspectorLog() {
    static const bool enabled = std::getenv("QRV_INSPECTOR_LOG") != nullptr;
    return enabled;
}

} // namespace

// Only ownWindow is destroyed; a window handed to setup stays with its owner. The filter holds a
// pointer to this object, so it must not outlive it.
ApplicationWindow::~ApplicationWindow() {
    if (ownWindow != nullptr) SDL_DestroyWindow(ownWindow);
    removeEventFilter();
}

void ApplicationWindow::removeEventFilter() {
    if (!filterInstalled_) return;
    filterInstalled_ = false;
    // Only our own filter is taken out; one installed after it stays.
    SDL_EventFilter current = nullptr;
    void *currentData = nullptr;
    // The function is static and shared by all instances, so the user data must match as well.
    if (SDL_GetEventFilter(&current, &currentData) == SDL_TRUE && current == &ApplicationWindow::sdlEventFilter &&
        currentData == this) {
        SDL_SetEventFilter(previousFilter, previousUserData);
    }
}

void ApplicationWindow::setup(orvane::RenderWindow window, Listener *windowListener, uint32_t) {
    listener = windowListener;
    handle = window;
    sdlWindow_ = static_cast<SDL_Window *>(window.window);
    nativeWindow = std::make_unique<orvane::SdlWindow>(sdlWindow_);
    if (inspectorLog()) {
        std::fprintf(stderr, "[qrv][inspector] window setup: sdl video %d, sdl window %p (id %u), filter now %d\n",
                     SDL_WasInit(SDL_INIT_VIDEO) != 0 ? 1 : 0, static_cast<void *>(sdlWindow_),
                     sdlWindow_ != nullptr ? SDL_GetWindowID(sdlWindow_) : 0u,
                     listener != nullptr && listener->usesWindowMessageFilter() ? 1 : 0);
    }
}

// Each failure returns before the other setup runs, leaving listener, sdlWindow_ and nativeWindow
// as they were.
void ApplicationWindow::setup(const char *title, Listener *windowListener) {
    if (SDL_VideoInit(nullptr) != 0) {
        std::printf("Failed to init SDL2 video: %s\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        std::printf("Failed to get SDL2 desktop display mode: %s\n", SDL_GetError());
        return;
    }
    constexpr int width = 1280, height = 720;
    // Centred on display 0: a 1920x1080 desktop gives position 320, 180.
    ownWindow = SDL_CreateWindow(title, (desktop.w - width) / 2, (desktop.h - height) / 2, width, height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    if (ownWindow == nullptr) {
        std::printf("Failed to create the SDL2 window: %s\n", SDL_GetError());
        return;
    }
    setup(orvane::RenderWindow{ownWindow}, windowListener, 0);
}

void ApplicationWindow::setFullScreen(bool on) {
    if (on == fullScreen) return;
    fullScreen = on;
    // The flag is recorded for any window, but only a window created here is switched.
    if (ownWindow != nullptr) nativeWindow->setFullscreen(on);
}

void ApplicationWindow::detectRefreshRate() {
    refreshRate = nativeWindow != nullptr ? nativeWindow->getRefreshRate() : 0;
}

bool ApplicationWindow::detectWindowMoved() {
    orvane::RenderWindowAttributes attributes;
    if (nativeWindow != nullptr) nativeWindow->getWindowAttributes(&attributes);
    // Comparing and storing under one lock means concurrent callers report a given move once.
    std::lock_guard lock(moveMutex);
    if (attributes.x == lastWindowX && attributes.y == lastWindowY) return false;
    lastWindowX = attributes.x;
    lastWindowY = attributes.y;
    return true;
}

// May be called repeatedly. Without the filterInstalled_ test, a second call would save our own
// filter as the previous one, and sdlEventFilter would then call itself without end.
void ApplicationWindow::sdlCheckFilterInstallation() {
    if (listener == nullptr || filterInstalled_ || sdlWindow_ == nullptr || !listener->usesWindowMessageFilter()) {
        return;
    }
    if (SDL_GetEventFilter(&previousFilter, &previousUserData) != SDL_TRUE) {
        previousFilter = nullptr;
        previousUserData = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::sdlEventFilter, this);
    filterInstalled_ = true;
    if (inspectorLog()) {
        std::fprintf(stderr, "[qrv][inspector] SDL event filter installed (previous filter %p)\n",
                     reinterpret_cast<void *>(previousFilter));
    }
}

// Returning 0 makes SDL drop the event, 1 keeps it. The listener goes first, and the previous
// filter sees only what it did not claim.
int ApplicationWindow::sdlEventFilter(void *userData, SDL_Event *event) {
    auto *self = static_cast<ApplicationWindow *>(userData);
    if (self->listener != nullptr && self->listener->sdlEventFilter(event)) return 0;
    if (self->previousFilter != nullptr) return self->previousFilter(self->previousUserData, event);
    return 1;
}

} // namespace Lumir
