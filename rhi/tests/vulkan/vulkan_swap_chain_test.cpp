// Swap chains over SDL windows (needs a display: scripts/test.sh provides Xvfb).
#include <SDL.h>

#include <chrono>
#include <vector>

#include "orvane/present_pacer.h"
#include "orvane/sdl_window.h"
#include "vulkan_test_fixture.h"

namespace orvane::testing {
namespace {

// Opens a resizable SDL window with Vulkan support, builds the shared Vulkan objects on top of it,
// and drives swap chains through presenting, resizing, hiding, pacing and refusal. A test builds a
// chain through a swap chain description, usually with create(), and stores it in the fixture so
// that presentFrame() can use it. A frame runs from acquire through clear to present, with two
// semaphores ordering the steps and the shared fence ending it. Framebuffers are cached by image
// index, so the cache has to be emptied before a chain is resized.
class SwapChainTest : public VulkanTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The 320 by 240 size is what the tests later expect from the chain and from the window
        // attributes.
        window = SDL_CreateWindow("swap chain test", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanTest::SetUp();
        acquired = device->createCommandSemaphore();
        drawn = device->createCommandSemaphore();
    }

    void TearDown() override {
        // Teardown runs from dependents to owners: framebuffers before the chain whose images they
        // attach, chain and semaphores before the base class destroys the device, and the window
        // last because the chain's surface was made from it.
        framebuffers.clear();
        swapChain.reset();
        acquired.reset();
        drawn.reset();
        VulkanTest::TearDown();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Returns the chain instead of storing it, and null when the request is refused, so a test can
    // either keep the result or just check the refusal.
    std::unique_ptr<RenderSwapChain> create(RenderFormat format, uint32_t count,
                                            RenderSwapChainColorSpace space = RenderSwapChainColorSpace::STANDARD) {
        RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = format;
        desc.textureCount = count;
        desc.colorSpace = space;
        return queue->createSwapChain(desc);
    }

    // Acquires an image, clears it and presents it.
    bool presentFrame(const RenderColor& color) {
        uint32_t index = 0;
        // When no image can be acquired, as with an empty chain, the frame stops before anything
        // is recorded or submitted, so the command list and fence stay unused.
        if (!swapChain->acquireTexture(acquired.get(), &index)) {
            return false;
        }
        // Sizes the cache on the first frame and again after it was cleared; at other times the
        // count is unchanged and the cached entries stay.
        framebuffers.resize(swapChain->getTextureCount());
        RenderTexture* texture = swapChain->getTexture(index);
        // Built on first use, since the index that acquire hands out is not known in advance.
        // Later frames on the same image reuse the entry.
        if (framebuffers[index] == nullptr) {
            const RenderTexture* attachments[] = {texture};
            RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            framebuffers[index] = device->createFramebuffer(desc);
        }
        commandList->begin();
        // The image must be in a colour layout for the clear and in the present layout before it
        // goes to the window system, hence one barrier on either side of the clear.
        textureBarrier(texture, RenderTextureLayout::COLOR_WRITE, RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(framebuffers[index].get());
        commandList->clearColor(0, color, nullptr, 0);
        textureBarrier(texture, RenderTextureLayout::PRESENT, RenderBarrierStage::NONE);
        commandList->end();
        const RenderCommandList* lists[] = {commandList.get()};
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {drawn.get()};
        // The clear waits until the acquired image is ready, and signals the drawn semaphore that
        // present() waits on. The fence covers the command list, not the presentation.
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        bool presented = swapChain->present(index, signals, 1);
        // Waits even if presenting failed, because the next frame records into the same command
        // list and submits with the same fence.
        queue->waitForCommandFence(fence.get());
        return presented;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderCommandSemaphore> acquired;
    std::unique_ptr<RenderCommandSemaphore> drawn;
    // Indexed by swap chain image; an entry is null until its image has been drawn to once.
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

TEST_F(SwapChainTest, PresentsFramesAndFollowsAWindowResize) {
    swapChain = create(RenderFormat::B8G8R8A8_UNORM, 3);
    ASSERT_NE(swapChain, nullptr);
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    // At least, not exactly: a surface may demand more images than were asked for.
    EXPECT_GE(swapChain->getTextureCount(), 3u);
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getColorSpace(), RenderSwapChainColorSpace::STANDARD);
    EXPECT_EQ(swapChain->getWindow().window, window);
    EXPECT_EQ(swapChain->getTexture(0)->getDesc().format, RenderFormat::B8G8R8A8_UNORM);
    // Ten frames are more than the three images requested, so with a chain of that size images and
    // their cached framebuffers come round again. Red rises from 0.0 to 0.9.
    for (int frame = 0; frame < 10; frame++) {
        ASSERT_TRUE(presentFrame({0.1f * frame, 0.0f, 0.0f, 1.0f})) << "frame " << frame;
    }

    SDL_SetWindowSize(window, 200, 150);
    // Wait for the window system's events, not for a time.
    SDL_Event event;
    // The condition does all the work. needsResize() is asked first, so no event is awaited once
    // the change is seen; SDL_WaitEvent returns 0 on an error, which ends the loop and leaves the
    // assertion below to fail.
    while (!swapChain->needsResize() && SDL_WaitEvent(&event) != 0) {
    }
    ASSERT_TRUE(swapChain->needsResize());
    // The cached framebuffers belong to the 320 by 240 images, which the resize replaces.
    // presentFrame() builds new ones at 200 by 150.
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 200u);
    EXPECT_EQ(swapChain->getHeight(), 150u);
    EXPECT_EQ(swapChain->getTexture(0)->getDesc().width, 200u);
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_TRUE(presentFrame({0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST_F(SwapChainTest, AHiddenWindowEmptiesTheChainUntilItIsShownAgain) {
    swapChain = create(RenderFormat::B8G8R8A8_UNORM, 2);
    ASSERT_NE(swapChain, nullptr);
    ASSERT_TRUE(presentFrame({}));
    // Unmapped, as a minimised window is on X11: its surface keeps its size.
    SDL_HideWindow(window);
    ASSERT_TRUE(swapChain->needsResize());
    framebuffers.clear();
    // False here means that there is nothing to present to, not that the chain is lost: the same
    // object is revived below once the window is shown.
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 0u);
    EXPECT_FALSE(swapChain->needsResize()) << "an empty chain is not resized again and again";
    uint32_t index = 0;
    // With no images there is nothing to acquire, so the call has to report failure and not hand
    // out an index.
    EXPECT_FALSE(swapChain->acquireTexture(acquired.get(), &index));

    SDL_ShowWindow(window);
    ASSERT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_TRUE(presentFrame({}));
}

TEST_F(SwapChainTest, PresentsNoFasterThanTheDisplaysRefreshRate) {
    swapChain = create(RenderFormat::B8G8R8A8_UNORM, 2);
    ASSERT_NE(swapChain, nullptr);
    // A clock that stands still: every present after the first two must
    // wait a refresh period more.
    PresentPacer& pacer = static_cast<VulkanSwapChain*>(swapChain.get())->pacer;
    // Read once and then returned by the replaced clock, so the expected deadlines can be computed
    // exactly.
    const PresentPacer::Clock::time_point now = PresentPacer::Clock::now();
    std::vector<PresentPacer::Clock::time_point> waits;
    // Both hooks refer to locals of this test, so no frame may be presented through this chain
    // after the body ends. The sleep hook notes the deadline and returns at once.
    pacer.now = [&] { return now; };
    pacer.sleepUntil = [&](PresentPacer::Clock::time_point until) { waits.push_back(until); };
    for (int frame = 0; frame < 6; frame++) ASSERT_TRUE(presentFrame({})) << frame;
    // A rate of 0 means that the display's rate is unknown, and the pacer's fallback rate then
    // applies.
    const uint32_t rate = swapChain->getRefreshRate() != 0 ? swapChain->getRefreshRate() : PresentPacer::FallbackRate;
    // Integer division drops the fraction: at 60 Hz the period is 16,666,666 ns. The comparison
    // below is exact, so the pacer has to round the same way.
    const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
    // Six frames less the first two, which go through without a wait, leave four recorded
    // deadlines.
    ASSERT_EQ(waits.size(), 4u);
    // With time standing still the deadlines pile up at one to four periods after now; at 60 Hz
    // the second is 33,333,332 ns away.
    for (size_t i = 0; i < waits.size(); i++) EXPECT_EQ(waits[i] - now, int(i + 1) * period) << i;
}

TEST_F(SwapChainTest, PresentsAndEndsAfterTheQueueItWasMadeOnIsGone) {
    RenderSwapChainDesc desc;
    desc.renderWindow.window = window;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = 2;
    // A second queue, separate from the fixture's, so that it can be destroyed while
    // presentFrame() goes on submitting to the fixture's own.
    auto maker = device->createCommandQueue(RenderCommandListType::DIRECT);
    swapChain = maker->createSwapChain(desc);
    ASSERT_NE(swapChain, nullptr);
    // Gone before the first present, so neither presenting nor destroying the chain may reach back
    // to this queue.
    maker.reset();
    EXPECT_TRUE(presentFrame({}));
    swapChain.reset();
}

TEST_F(SwapChainTest, TwoImagesAreEnoughWhenAskedFor) {
    swapChain = create(RenderFormat::B8G8R8A8_UNORM, 2);
    ASSERT_NE(swapChain, nullptr);
    EXPECT_GE(swapChain->getTextureCount(), 2u);
    EXPECT_TRUE(presentFrame({}));
}

TEST_F(SwapChainTest, ExtendedColourSpaceFallsBackToTheStandardOneWhereTheWindowLacksIt) {
    uint32_t count = 0;
    auto* vkChain = static_cast<VulkanSwapChain*>((swapChain = create(RenderFormat::B8G8R8A8_UNORM, 2,
                                                                      RenderSwapChainColorSpace::EXTENDED_SCRGB))
                                                      .get());
    ASSERT_NE(vkChain, nullptr);
    // The usual Vulkan pair of calls: the first, with a null array, yields the count, and the
    // second fills an array of that size.
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, vkChain->surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, vkChain->surface, &count, formats.data());
    bool offered = false;
    for (const VkSurfaceFormatKHR& f : formats) {
        // Format and colour space must match within one entry, since a surface offers them as
        // pairs.
        offered |= f.format == VK_FORMAT_B8G8R8A8_UNORM && f.colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
    }
    // A missing colour space still yields a working chain, whereas a missing format, in the next
    // test, yields none.
    EXPECT_EQ(swapChain->getColorSpace(), offered ? RenderSwapChainColorSpace::EXTENDED_SCRGB
                                                  : RenderSwapChainColorSpace::STANDARD);
    EXPECT_TRUE(presentFrame({}));
}

TEST_F(SwapChainTest, HalfFloatFormatIsUsedWhereTheWindowOffersItAndRefusedElsewhere) {
    // The window's formats, seen through a chain of the standard format.
    swapChain = create(RenderFormat::B8G8R8A8_UNORM, 2);
    ASSERT_NE(swapChain, nullptr);
    // The surface handle is borrowed from the chain, so the format queries must be done before the
    // chain is reset.
    VkSurfaceKHR surface = static_cast<VulkanSwapChain*>(swapChain.get())->surface;
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, formats.data());
    bool offered = false;
    for (const VkSurfaceFormatKHR& f : formats) {
        offered |= f.format == VK_FORMAT_R16G16B16A16_SFLOAT;
    }
    // The first chain has to go before the second is made, as Vulkan does not let two live swap
    // chains share one window.
    swapChain.reset();

    ::testing::internal::CaptureStderr();
    swapChain = create(RenderFormat::R16G16B16A16_FLOAT, 2, RenderSwapChainColorSpace::EXTENDED_SCRGB);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (offered) {
        ASSERT_NE(swapChain, nullptr) << err;
        EXPECT_EQ(swapChain->getTexture(0)->getDesc().format, RenderFormat::R16G16B16A16_FLOAT);
        EXPECT_TRUE(presentFrame({}));
    } else {
        EXPECT_EQ(swapChain, nullptr);
        // A refusal must also say why, so the captured text is searched for the reason.
        EXPECT_NE(err.find("the window does not offer format 10"), std::string::npos) << err;
    }
}

TEST_F(SwapChainTest, RefusesWhatCannotBePresented) {
    ::testing::internal::CaptureStderr();
    // Neither chain is stored in the fixture, because null is the expected result for both
    // requests.
    EXPECT_EQ(create(RenderFormat::R32_FLOAT, 2), nullptr);
    RenderSwapChainDesc noWindow;
    noWindow.format = RenderFormat::B8G8R8A8_UNORM;
    noWindow.textureCount = 2;
    EXPECT_EQ(queue->createSwapChain(noWindow), nullptr);
    // One capture spans both refusals, and each message is searched for separately, so their order
    // in the text does not matter.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("format 34 cannot be presented"), std::string::npos) << err;
    EXPECT_NE(err.find("no window was given"), std::string::npos) << err;
}

TEST_F(SwapChainTest, ReportsTheDisplaysRefreshRateOrZero) {
    swapChain = create(RenderFormat::B8G8R8A8_UNORM, 2);
    ASSERT_NE(swapChain, nullptr);
    SDL_DisplayMode mode{};
    // SDL returns 0 for success and reports a refresh rate of 0 when it is unspecified. A failed
    // query and an unspecified rate therefore both give an expected value of 0.
    uint32_t expected = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0
                            ? static_cast<uint32_t>(mode.refresh_rate)
                            : 0;
    EXPECT_EQ(swapChain->getRefreshRate(), expected);
    EXPECT_TRUE(swapChain->isVsyncEnabled());

    RenderWindowAttributes attributes;
    // The temporary wrapper must not own the window, which is used again below and destroyed in
    // TearDown().
    SdlWindow(window).getWindowAttributes(&attributes);
    EXPECT_EQ(attributes.width, 320u);
    EXPECT_EQ(attributes.height, 240u);
    EXPECT_EQ(SdlWindow(nullptr).getRefreshRate(), 0u);
}

// The mode is set, never flipped from what the window shows: asking for the
// mode another caller has just given the window leaves it there.
TEST_F(SwapChainTest, WindowHelperSetsTheFullScreenModeItIsAskedFor) {
    SdlWindow helper(window);
    EXPECT_FALSE(helper.isFullscreen());
    struct Step {
        const char* what;
        int before;  // set by another caller first: -1 nothing, 0 windowed, 1 full screen
        bool on;
    };
    // The steps share one window and run in order, so each starts from the mode the previous one
    // left. Asking twice for the same mode would expose a helper that toggles.
    const Step steps[] = {
        {"to full screen", -1, true},
        {"full screen again", -1, true},
        {"to a window", -1, false},
        {"a window again", -1, false},
        {"full screen another caller already set", 1, true},
        {"a window another caller already set", 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Changes the mode through SDL directly, behind the helper's back. In the last step the
        // window is already windowed when the helper is asked for that, and it must stay so.
        if (step.before >= 0) SDL_SetWindowFullscreen(window, step.before == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        helper.setFullscreen(step.on);
        EXPECT_EQ(helper.isFullscreen(), step.on);
    }
    SdlWindow(nullptr).setFullscreen(true); // no window: nothing happens
    EXPECT_FALSE(SdlWindow(nullptr).isFullscreen());
}

} // namespace
} // namespace orvane::testing
