// The program and its blank-screen renderer on a real window (Xvfb and
// lavapipe under scripts/test.sh).
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "lumir/lumir_file_dialog.h"
#include "orvane/vulkan/vulkan_interface.h"
#include "qrv/blank_screen.hpp"
#include "qrv/gfx.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/startup.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/renderer.hpp"
#include "zarnet.h"
#include "zarnetui/file.hpp"

namespace {

namespace fs = std::filesystem;

std::atomic<uint64_t> g_presented{0};
// Swap-chain width seen after the window was made 800 wide (0: not yet).
std::atomic<uint32_t> g_resized_width{0};
std::atomic<bool> g_resize_requested{false};

class CountingContext : public qrv::BlankScreenContext {
public:
    using BlankScreenContext::BlankScreenContext;
    void update_screen() override {
        BlankScreenContext::update_screen();
        g_presented.store(presented_frames());
        if (g_resize_requested.load() && swap_chain() != nullptr && swap_chain()->getWidth() == 800) {
            g_resized_width.store(800);
        }
    }
};

std::unique_ptr<velmoor::renderer::RendererContext> counting_factory(uint8_t*, velmoor::renderer::WindowHandle window,
                                                                     velmoor::renderer::PresentationMode, bool) {
    return std::make_unique<CountingContext>(window);
}

// The program's renderer, counted the same way.
class CountingLumirContext : public qrv::LumirContext {
public:
    using LumirContext::LumirContext;
    void update_screen() override {
        LumirContext::update_screen();
        g_presented.store(presented_frames());
        if (g_resize_requested.load() && swap_chain_size().x == 800) {
            g_resized_width.store(800);
        }
    }
};

std::unique_ptr<velmoor::renderer::RendererContext> counting_lumir_factory(uint8_t* rdram,
                                                                           velmoor::renderer::WindowHandle window,
                                                                           velmoor::renderer::PresentationMode mode,
                                                                           bool developer_mode) {
    qrv::LumirContext::Options options;
    options.rdram_size = ZARNET_GUEST_RW_SIZE;
    options.ui = qrv::graphics_tab_services();
    return std::make_unique<CountingLumirContext>(rdram, window, mode, developer_mode, std::move(options));
}

using Factory = std::unique_ptr<velmoor::renderer::RendererContext> (*)(uint8_t*, velmoor::renderer::WindowHandle,
                                                                        velmoor::renderer::PresentationMode, bool);

size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        n++;
    }
    return n;
}

// The runtime's start with the port's frame pump wrapped: once ten frames
// were presented, the user acts on the window (on the main thread, where
// the window system's events arrive); once what the test waits for was seen,
// the program is told to quit. Nothing here waits for a time to pass.
void (*g_port_update_gfx)(void*) = nullptr;
void (*g_user_action)() = nullptr;
bool (*g_done)() = nullptr;
std::atomic<bool> g_acted{false};
std::atomic<size_t> g_queue_peak{0};

void acting_update_gfx(void* data) {
    g_port_update_gfx(data);
    g_queue_peak.store(std::max(g_queue_peak.load(), velmoor::renderer::graphics_queue_stats().peak));
    if (g_presented.load() >= 10 && g_user_action != nullptr && !g_acted.exchange(true)) {
        g_user_action();
    }
    if (g_done != nullptr && g_done()) {
        g_done = nullptr;
        velmoor::quit();
    }
}

int start_with_user(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = acting_update_gfx;
    return zarnet::start(wrapped, hooks);
}

void resize_window() {
    g_resize_requested.store(true);
    SDL_SetWindowSize(qrv::window, 800, 600);
}

bool resize_seen() { return g_resized_width.load() == 800; }

// Work posted to the main thread from another thread runs in the port's pump.
std::thread::id g_main_thread;
std::atomic<int> g_posted_runs{0};
std::atomic<bool> g_posted_on_main{false};

void post_work_from_another_thread() {
    std::thread([] {
        zarnetui::file::dispatch_on_ui_thread([] {
            g_posted_on_main.store(std::this_thread::get_id() == g_main_thread);
            g_posted_runs.fetch_add(1);
        });
    }).join();
}

bool posted_work_ran() { return g_posted_runs.load() > 0; }

// A termination signal, as a session ending or `kill` sends it.
void send_sigterm() { kill(getpid(), SIGTERM); }

void close_window() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// A developer file dialog waiting on the graphics thread when quitting
// begins, as Textures > "Load pack" waits in the game editor: the context
// opens it in a screen update once the user asks, the fake portal holds it
// open, and the program quits as soon as the portal has it.
filedialog_testing::FakePortal* g_portal = nullptr;
std::atomic<bool> g_dialog_wanted{false};
std::atomic<int> g_dialog_ended{0};
std::atomic<bool> g_dialog_chose{false};

class DialogContext : public CountingContext {
public:
    using CountingContext::CountingContext;
    void update_screen() override {
        CountingContext::update_screen();
        if (g_dialog_wanted.exchange(false)) {
            const fs::path chosen = Lumir::FileDialog::getDirectoryPath();
            g_dialog_chose.store(!chosen.empty());
            g_dialog_ended.fetch_add(1);
        }
    }
};

std::unique_ptr<velmoor::renderer::RendererContext> dialog_factory(uint8_t*, velmoor::renderer::WindowHandle window,
                                                                   velmoor::renderer::PresentationMode, bool) {
    return std::make_unique<DialogContext>(window);
}

void open_developer_dialog() { g_dialog_wanted.store(true); }

bool dialog_waits() { return g_portal != nullptr && !g_portal->calls().empty(); }

// Boots the test game and reports on standard output how it ended.
// `quit_after` null leaves QRV_QUIT_AFTER unset; `action` runs after ten
// presented frames; the program quits once `done` holds.
// `around`, when given, runs in the child and calls the program's run it is
// handed (for what must live in the child meanwhile).
zarnet_test::ChildResult run_test_game(const char* quit_after, void (*action)(), bool (*done)(),
                                       Factory factory = counting_factory,
                                       const std::function<void(const std::function<void()>&)>& around = {}) {
    qrv_test::DataFolder data;
    fs::path image = data.write_test_image("test.z64");
    const std::function<void()> run = [&] {
        setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
        setenv("QRV_AUTOBOOT", image.c_str(), 1);
        if (quit_after != nullptr) {
            setenv("QRV_QUIT_AFTER", quit_after, 1);
        } else {
            unsetenv("QRV_QUIT_AFTER");
        }
        g_user_action = action;
        g_done = done;
        qrv::ProgramOptions options;
        options.game = qrv_test::test_game_entry();
        options.seams.create_render_context = factory;
        // The file-dialog seams as the program fills them.
        options.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
        options.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
        options.seams.cancel_file_dialogs = zarnetui::file::cancel_file_dialogs;
        options.start_runtime = start_with_user;
        options.message_box = [](const char* text) { std::fprintf(stderr, "message box: %s\n", text); };
        g_main_thread = std::this_thread::get_id();
        int status = qrv::run_program(0, nullptr, options);
        std::printf("status %d entered %d presented %d resized %u threads %zu window %d queue bounded %d\n", status,
                    qrv_test::entered.load(), g_presented.load() >= 10 ? 1 : 0, g_resized_width.load(),
                    thread_count(), qrv::window != nullptr,
                    g_queue_peak.load() <= velmoor::renderer::GraphicsThread::QueueCapacity);
        if (action == open_developer_dialog) {
            // The dialog's request is closed without waiting for an answer:
            // wait until the portal has seen it.
            if (g_dialog_ended.load() > 0) g_portal->wait_for_close_requests(1);
            std::printf("developer dialog ended %d, chose %d; portal calls %zu, requests closed %d\n",
                        g_dialog_ended.load(), g_dialog_chose.load(), g_portal->calls().size(),
                        g_portal->close_requests());
        }
        if (action == post_work_from_another_thread) {
            std::printf("posted work ran %d times, on the main thread %d\n", g_posted_runs.load(),
                        g_posted_on_main.load());
        }
    };
    return zarnet_test::run_in_child([&] {
        if (around) {
            around(run);
        } else {
            run();
        }
    });
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        n++;
    }
    return n;
}

TEST(Program, BootsPresentsFollowsAResizeAndQuitsInOrderWithEveryThreadEnded) {
    auto result = run_test_game(nullptr, resize_window, resize_seen);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.out, "status 0 entered 1 presented 1 resized 800 threads 1 window 0 queue bounded 1\n")
        << result.err;
    EXPECT_EQ(result.err.find("message box"), std::string::npos) << result.err;
}

TEST(Program, BootsWithTheRendererPresentsFollowsAResizeAndQuitsInOrder) {
    auto result = run_test_game(nullptr, resize_window, resize_seen, counting_lumir_factory);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    // The renderer names the device on standard output first.
    EXPECT_EQ(result.out.rfind("Device Name: ", 0), 0u) << result.out;
    const std::string last = "status 0 entered 1 presented 1 resized 800 threads 1 window 0 queue bounded 1\n";
    ASSERT_GE(result.out.size(), last.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last) << result.out << result.err;
    EXPECT_EQ(result.err.find("message box"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("[lumirsetup] set-up done"), std::string::npos) << result.err;
}

TEST(Program, QuitAfterEndsTheProgramWithTheRendererInOrder) {
    auto result = run_test_game("0.5", nullptr, nullptr, counting_lumir_factory);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    // The timer counts wall time from start-up, so on a loaded machine it may
    // end the program before the game is entered; either way the end is orderly.
    EXPECT_NE(result.out.find("\nstatus 0 "), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find(" threads 1 window 0 queue bounded 1\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("[gorm64vx] QRV_QUIT_AFTER: time is up, quitting."), std::string::npos) << result.err;
}

TEST(Program, ClosingTheWindowWhileTheGameRunsQuitsInOrder) {
    auto result = run_test_game(nullptr, close_window, nullptr);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.out, "status 0 entered 1 presented 1 resized 0 threads 1 window 0 queue bounded 1\n")
        << result.err;
}

// A termination signal while the game runs ends the program in order; it
// does not stop at the question the window's close button asks.
TEST(Program, ATerminationSignalWhileTheGameRunsQuitsInOrderWithOneLine) {
    auto result = run_test_game(nullptr, send_sigterm, nullptr);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.out, "status 0 entered 1 presented 1 resized 0 threads 1 window 0 queue bounded 1\n")
        << result.err;
    EXPECT_EQ(count_of(result.err, "[gorm64vx] SIGTERM received, quitting.\n"), 1u) << result.err;
}

// Quitting while a developer file dialog waits on the graphics thread: the
// dialog is cancelled as soon as quitting begins, so the thread it blocks
// ends and the program with it; its caller sees nothing chosen. Before, the
// dialogs were told to close only after that thread was joined, and the
// program waited for the user.
TEST(Program, QuittingWhileADeveloperFileDialogWaitsCancelsItAndEnds) {
    filedialog_testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    auto result = run_test_game(nullptr, open_developer_dialog, dialog_waits, dialog_factory,
                                [&](const std::function<void()>& run) {
                                    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
                                    filedialog_testing::FakePortal portal(bus.address());
                                    if (!portal.ok()) {
                                        std::printf("no fake portal\n");
                                        return;
                                    }
                                    portal.set_answer(filedialog_testing::FakePortal::Answer::Hold);
                                    g_portal = &portal;
                                    run();
                                    g_portal = nullptr;
                                });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    // Two threads are left: the main one and the fake portal's.
    EXPECT_NE(result.out.find("status 0 entered 1 presented 1 resized 0 threads 2 window 0 queue bounded 1\n"),
              std::string::npos)
        << result.out << result.err;
    EXPECT_NE(result.out.find("developer dialog ended 1, chose 0; portal calls 1, requests closed 1\n"),
              std::string::npos)
        << result.out << result.err;
}

TEST(Program, WorkPostedToTheMainThreadRunsThereOnce) {
    auto result = run_test_game(nullptr, post_work_from_another_thread, posted_work_ran);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_NE(result.out.find("posted work ran 1 times, on the main thread 1\n"), std::string::npos)
        << result.out << result.err;
}

TEST(Program, QuitAfterEndsTheProgramInOrderWithOneTimerAndOneLine) {
    auto result = run_test_game("0.5", nullptr, nullptr);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.out.rfind("status 0 ", 0), 0u) << result.out << result.err;
    EXPECT_NE(result.out.find(" threads 1 window 0 queue bounded 1\n"), std::string::npos) << result.out;
    EXPECT_EQ(count_of(result.err, "QRV_QUIT_AFTER"), 1u) << result.err;
    EXPECT_NE(result.err.find("[gorm64vx] QRV_QUIT_AFTER: time is up, quitting."), std::string::npos) << result.err;
}

TEST(BlankScreen, PresentsEveryScreenUpdateAndFollowsAWindowResize) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("blank screen", 0, 0, qrv::window_width, qrv::window_height,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::vector<std::string> messages;
    {
        orvane::VulkanInterfaceOptions options;
        options.validation = true;
        options.messageCallback = [&](orvane::VulkanMessageSeverity, const char* message) {
            messages.emplace_back(message);
        };
        qrv::BlankScreenContext context({window, nullptr}, orvane::CreateVulkanInterface(options));
        ASSERT_TRUE(context.valid());
        EXPECT_EQ(context.get_setup_result(), velmoor::renderer::SetupResult::Success);
        EXPECT_EQ(context.swap_chain()->getWidth(), 1280u);
        EXPECT_EQ(context.swap_chain()->getHeight(), 960u);
        for (int i = 0; i < 10; i++) {
            context.update_screen();
        }
        EXPECT_EQ(context.presented_frames(), 10u);

        SDL_SetWindowSize(window, 640, 360);
        // The window system's answer arrives as events: wait for them, not
        // for a time.
        SDL_Event event;
        while (!context.swap_chain()->needsResize() && SDL_WaitEvent(&event) != 0) {
        }
        context.update_screen();
        EXPECT_EQ(context.swap_chain()->getWidth(), 640u);
        EXPECT_EQ(context.swap_chain()->getHeight(), 360u);
        EXPECT_EQ(context.presented_frames(), 11u);
        context.shutdown();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (const std::string& message : messages) {
        ADD_FAILURE() << "Vulkan validation: " << message;
    }
}

TEST(BlankScreen, ReportsAMissingDeviceInsteadOfFailingLater) {
    struct NoDevices : orvane::RenderInterface {
        std::unique_ptr<orvane::RenderDevice> createDevice(const std::string&) override { return nullptr; }
        const orvane::RenderInterfaceCapabilities& getCapabilities() const override { return caps; }
        const std::vector<std::string>& getDeviceNames() const override { return names; }
        orvane::RenderInterfaceCapabilities caps;
        std::vector<std::string> names;
    };
    qrv::BlankScreenContext no_device({nullptr, nullptr}, std::make_unique<NoDevices>());
    EXPECT_FALSE(no_device.valid());
    EXPECT_EQ(no_device.get_setup_result(), velmoor::renderer::SetupResult::GraphicsDeviceNotFound);
    no_device.update_screen(); // nothing to present to, no crash
}

} // namespace
