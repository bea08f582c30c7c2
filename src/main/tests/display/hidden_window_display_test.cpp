// The program with its window hidden (unmapped, as a minimised window is on
// X11): the game keeps running, nothing is drawn or presented, and showing
// the window brings the pictures back; closing it while it is hidden brings
// it back for the quit prompt.
// One child process per case, with the blank-screen context and with the
// renderer. Each step waits for what it needs (presents, screen updates),
// never for a time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "lumir/lumir_render_hooks.h"
#include "qrv/blank_screen.hpp"
#include "qrv/gfx.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/program_seams.hpp"
#include "qrv/startup.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet.h"

namespace {

// Screen updates the graphics thread handed to the context, and frames put
// on the screen.
std::atomic<uint64_t> g_updates{0};
std::atomic<uint64_t> g_presented{0};

class CountingBlankContext : public qrv::BlankScreenContext {
public:
    using BlankScreenContext::BlankScreenContext;
    void update_screen() override {
        BlankScreenContext::update_screen();
        g_presented.store(presented_frames());
        g_updates.fetch_add(1);
    }
};

std::unique_ptr<velmoor::renderer::RendererContext> blank_factory(uint8_t*, velmoor::renderer::WindowHandle window,
                                                                  velmoor::renderer::PresentationMode, bool) {
    return std::make_unique<CountingBlankContext>(window);
}

// The renderer presents on a thread of its own; every presented frame passes
// the overlay's draw hook once.
class CountingLumirContext : public qrv::LumirContext {
public:
    using LumirContext::LumirContext;
    void update_screen() override {
        LumirContext::update_screen();
        g_updates.fetch_add(1);
    }
};

Lumir::RenderHookDraw g_ui_draw = nullptr;

void counting_draw(orvane::RenderCommandList* list, orvane::RenderFramebuffer* framebuffer) {
    g_presented.fetch_add(1);
    if (g_ui_draw != nullptr) g_ui_draw(list, framebuffer);
}

std::unique_ptr<velmoor::renderer::RendererContext> lumir_factory(uint8_t* rdram,
                                                                  velmoor::renderer::WindowHandle window,
                                                                  velmoor::renderer::PresentationMode mode,
                                                                  bool developer_mode) {
    const Lumir::RenderHooks hooks = Lumir::GetRenderHooks();
    g_ui_draw = hooks.draw;
    Lumir::SetRenderHooks(hooks.init, counting_draw, hooks.deinit);
    qrv::LumirContext::Options options;
    options.rdram_size = ZARNET_GUEST_RW_SIZE;
    return std::make_unique<CountingLumirContext>(rdram, window, mode, developer_mode, std::move(options));
}

using Factory = std::unique_ptr<velmoor::renderer::RendererContext> (*)(uint8_t*, velmoor::renderer::WindowHandle,
                                                                        velmoor::renderer::PresentationMode, bool);

// The user's side, on the main thread between the port's pumps: hide the
// window once pictures come, let the frame in flight land, count while
// hidden, show it again, hide it and close it once pictures come again, and
// quit once it is back for the prompt.
enum class Step { presenting, hiding, hidden, showing, closing, quitting };
Step g_step = Step::presenting;
uint64_t g_mark_updates = 0, g_mark_presented = 0;
uint64_t g_hidden_updates = 0, g_hidden_presents = 0;
bool g_flag_seen = false;
bool g_shown_for_prompt = false;
void (*g_port_update_gfx)(void*) = nullptr;

void user_update_gfx(void* data) {
    g_port_update_gfx(data);
    const uint64_t updates = g_updates.load(), presented = g_presented.load();
    switch (g_step) {
    case Step::presenting:
        if (presented < 10) return;
        SDL_HideWindow(qrv::window);
        g_mark_updates = updates;
        g_step = Step::hiding;
        return;
    case Step::hiding:
        if (updates < g_mark_updates + 5) return;
        g_flag_seen = (SDL_GetWindowFlags(qrv::window) & SDL_WINDOW_HIDDEN) != 0;
        g_mark_updates = updates;
        g_mark_presented = presented;
        g_step = Step::hidden;
        return;
    case Step::hidden:
        // A second of the game's frames.
        if (updates < g_mark_updates + 60) return;
        g_hidden_updates = updates - g_mark_updates;
        g_hidden_presents = presented - g_mark_presented;
        SDL_ShowWindow(qrv::window);
        g_mark_presented = presented;
        g_step = Step::showing;
        return;
    case Step::showing: {
        if (presented < g_mark_presented + 5) return;
        // Closed from the task bar while hidden, with the game running: the
        // window comes back for the quit prompt.
        SDL_HideWindow(qrv::window);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        g_step = Step::closing;
        return;
    }
    case Step::closing:
        if ((SDL_GetWindowFlags(qrv::window) & SDL_WINDOW_HIDDEN) != 0) return;
        g_shown_for_prompt = true;
        g_step = Step::quitting;
        velmoor::quit();
        return;
    case Step::quitting: return;
    }
}

int start_with_user(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = user_update_gfx;
    return zarnet::start(wrapped, hooks);
}

zarnet_test::ChildResult run_hidden(Factory factory) {
    qrv_test::DataFolder data;
    const auto image = data.write_test_image("test.z64");
    return zarnet_test::run_in_child([&] {
        setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
        setenv("QRV_AUTOBOOT", image.c_str(), 1);
        // Only against a hang: every step waits for frames, not for time.
        setenv("QRV_QUIT_AFTER", "120", 1);
        qrv::ProgramOptions options;
        options.game = qrv_test::test_game_entry();
        options.seams.create_render_context = factory;
        // The UI starts (and draws over every presented frame).
        options.seams.register_fonts = qrv::register_fonts;
        options.start_runtime = start_with_user;
        options.message_box = [](const char* text) { std::fprintf(stderr, "message box: %s\n", text); };
        const int status = qrv::run_program(0, nullptr, options);
        std::printf("status %d step %d hidden flag %d, while hidden: %s screen updates, %llu presents; shown again "
                    "presents %d; closed while hidden shows the window %d\n",
                    status, static_cast<int>(g_step), g_flag_seen, g_hidden_updates >= 60 ? "60 or more" : "too few",
                    static_cast<unsigned long long>(g_hidden_presents), g_presented.load() >= g_mark_presented + 5,
                    g_shown_for_prompt);
    });
}

struct Renderer {
    const char* name;
    Factory factory;
};

class HiddenWindow : public ::testing::TestWithParam<Renderer> {};

TEST_P(HiddenWindow, PresentsNothingWhileTheGameRunsAndComesBackWhenShown) {
    const zarnet_test::ChildResult result = run_hidden(GetParam().factory);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    const std::string expected = "status 0 step 5 hidden flag 1, while hidden: 60 or more screen updates, 0 presents; "
                                 "shown again presents 1; closed while hidden shows the window 1\n";
    ASSERT_GE(result.out.size(), expected.size()) << result.out << result.err;
    EXPECT_EQ(result.out.substr(result.out.size() - expected.size()), expected) << result.out << result.err;
    EXPECT_EQ(result.err.find("QRV_QUIT_AFTER"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Renderers, HiddenWindow,
                         ::testing::Values(Renderer{"BlankScreen", blank_factory}, Renderer{"Lumir", lumir_factory}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
