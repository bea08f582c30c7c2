// The renderer's glue to the host window: the display's refresh rate, the
// window's moves (the present thread then re-reads the rate of the screen it
// is on), the full-screen switch, and an SDL event filter through which the
// listener (the application) sees every SDL event before the rest of the
// program.
//
// The window is the SDL window the host made, handed over explicitly (never
// looked up by id). The filter is installed lazily, at the first
// `sdlCheckFilterInstallation` at which the listener wants it, and chains to
// the filter installed before it (with that filter's user data); it is
// removed again, and the previous filter restored, by `removeEventFilter`
// or when the window glue is destroyed, so no filter is left calling into a
// destroyed listener.
//
// Threads: `setup`, `setFullScreen` and `sdlCheckFilterInstallation` run on
// the graphics thread; `detectWindowMoved`, `detectRefreshRate` and
// `getRefreshRate` also on the present thread; the installed filter on the
// thread that pumps SDL events. A host window's mode is the host's to set,
// on the thread that owns the window (SDL's window calls belong there): the
// glue changes the mode of its own window only.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "orvane/render_interface_types.h"
#include "orvane/sdl_window.h"

namespace Lumir {

class ApplicationWindow {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // Whether the event filter is wanted.
        virtual bool usesWindowMessageFilter() = 0;
        // True when the listener consumed the event.
        virtual bool sdlEventFilter(SDL_Event *event) = 0;
    };

    ApplicationWindow() = default;
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow &) = delete;
    ApplicationWindow &operator=(const ApplicationWindow &) = delete;

    // `window.window` is the host's SDL window (may be null: no window, no
    // filter). The thread id is not used.
    void setup(orvane::RenderWindow window, Listener *listener, uint32_t threadId = 0);
    // For a host without a window: opens a 1280x720 resizable window of its
    // own, centred on the first display, and continues as above. Prints why
    // and leaves no window when SDL's video or the display cannot be had.
    void setup(const char *title, Listener *listener);
    // Remembers the mode asked for. A window of the glue's own is set to it
    // (never flipped from what it shows) when it differs from the one last
    // asked for; a host window is left to its host.
    void setFullScreen(bool fullScreen);
    bool fullScreenAsked() const { return fullScreen; }
    void detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate.load(); }
    // True when the window's position differs from the one seen at the last
    // call; the first call always reports a move.
    bool detectWindowMoved();
    void sdlCheckFilterInstallation();
    // Puts the previous filter back when ours is the one installed. SDL
    // swaps filters under the lock it calls them with, so no call of ours
    // runs on after it.
    void removeEventFilter();
    bool filterInstalled() const { return filterInstalled_; }
    SDL_Window *sdlWindow() const { return sdlWindow_; }
    orvane::RenderWindow windowHandle() const { return handle; }

    static int sdlEventFilter(void *userData, SDL_Event *event);

private:
    orvane::RenderWindow handle;
    std::unique_ptr<orvane::SdlWindow> nativeWindow;
    Listener *listener = nullptr;
    std::atomic<uint32_t> refreshRate{0};
    bool fullScreen = false;
    std::mutex moveMutex; // the two threads that ask for moves
    int32_t lastWindowX = INT32_MAX;
    int32_t lastWindowY = INT32_MAX;
    SDL_Window *sdlWindow_ = nullptr;
    SDL_EventFilter previousFilter = nullptr;
    void *previousUserData = nullptr;
    bool filterInstalled_ = false;
    SDL_Window *ownWindow = nullptr; // made by the stand-alone set-up
};

} // namespace Lumir
