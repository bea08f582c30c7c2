#include "lumir/lumir_inspector.h"

#include <imgui.h>
#include <imgui_impl_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dbg3d.h"
#include "lumir_inspector_input.h"
#include "orvane/vulkan/vulkan_interface.h"

namespace Lumir {

namespace {

// Dear ImGui keeps only a pointer to the layout file's name, so the text
// lives as long as the process.
std::string IniFilenameUTF8;

PFN_vkVoidFunction loadVulkanFunction(const char *name, void *instance) {
    return vkGetInstanceProcAddr(static_cast<VkInstance>(instance), name);
}

void buildFontAtlas() {
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

} // namespace

VulkanContext::~VulkanContext() {
    if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device, renderPass, nullptr);
    if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, descriptorPool, nullptr);
}

void checkVulkanResult(VkResult result) {
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", static_cast<unsigned>(result));
    }
}

Inspector::Inspector(orvane::RenderDevice *device, const orvane::RenderSwapChain *swapChain,
                     UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window *window)
    : device_(device), swapChain_(swapChain), graphicsAPI_(graphicsAPI), window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    ImGuiIO &io = ImGui::GetIO();
    InspectorInput::configure(io);
    input_ = std::make_unique<InspectorInput>(window_);

    if (graphicsAPI_ == UserConfiguration::GraphicsAPI::Vulkan) initVulkan();
    // Without the GPU backend nothing builds the font atlas, and Dear ImGui
    // cannot begin a frame without one: build it here so frames run and
    // simply draw nothing.
    if (!backendActive_) buildFontAtlas();
}

void Inspector::initVulkan() {
    auto *device = dynamic_cast<orvane::VulkanDevice *>(device_);
    auto *swapChain = dynamic_cast<const orvane::VulkanSwapChain *>(swapChain_);
    if (device == nullptr || swapChain == nullptr || swapChain->commandQueue == nullptr) {
        std::fprintf(stderr, "[lumir] Inspector: no Vulkan device or swap chain; the overlay is not drawn.\n");
        return;
    }
    VkInstance instance = device->renderInterface->instance;
    if (!ImGui_ImplVulkan_LoadFunctions(loadVulkanFunction, instance)) {
        std::fprintf(stderr, "[lumir] Inspector: the Vulkan functions of the overlay could not be loaded; "
                             "the overlay is not drawn.\n");
        return;
    }

    vulkanContext_ = std::make_unique<VulkanContext>();
    vulkanContext_->device = device->vk;
    const VkFormat format = swapChain->surfaceFormat.format;
    vulkanContext_->renderPass =
        orvane::VulkanGraphicsPipeline::createRenderPass(device->vk, &format, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    vulkanContext_->descriptorPool = orvane::VulkanDescriptorSet::createDescriptorPool(
        device->vk, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}, false);
    // The backend would build its pipeline and descriptor set on null
    // objects; leave it out and keep the frames running.
    if (vulkanContext_->renderPass == VK_NULL_HANDLE || vulkanContext_->descriptorPool == VK_NULL_HANDLE) {
        std::fprintf(stderr, "[lumir] Inspector: no render pass or descriptor pool for the overlay; "
                             "the overlay is not drawn.\n");
        return;
    }

    // One set of vertex and index buffers per frame the present path may
    // still be reading.
    imageCount_ = std::max<uint32_t>(2, swapChain->getTextureCount());
    ImGui_ImplVulkan_InitInfo info = {};
    info.Instance = instance;
    info.PhysicalDevice = device->physicalDevice;
    info.Device = device->vk;
    info.QueueFamily = swapChain->commandQueue->familyIndex;
    info.Queue = swapChain->commandQueue->queue->vk;
    info.PipelineCache = VK_NULL_HANDLE;
    info.DescriptorPool = vulkanContext_->descriptorPool;
    info.Subpass = 0;
    info.MinImageCount = 2;
    info.ImageCount = imageCount_;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.Allocator = nullptr;
    info.CheckVkResultFn = checkVulkanResult;
    if (!ImGui_ImplVulkan_Init(&info, vulkanContext_->renderPass)) {
        std::fprintf(stderr, "[lumir] Inspector: the overlay's Vulkan backend did not start; the overlay is not drawn.\n");
        return;
    }
    queue_ = swapChain->commandQueue->queue;

    // The font texture is uploaded once, with a one-shot list on the swap
    // chain's queue (the queue serialises this with the present thread).
    orvane::VulkanCommandQueue *commandQueue = swapChain->commandQueue;
    std::unique_ptr<orvane::RenderCommandList> list = commandQueue->createCommandList();
    std::unique_ptr<orvane::RenderCommandFence> fence = device->createCommandFence();
    list->begin();
    ImGui_ImplVulkan_CreateFontsTexture(static_cast<orvane::VulkanCommandList *>(list.get())->vk);
    list->end();
    const orvane::RenderCommandList *lists[] = {list.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    commandQueue->waitForCommandFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    backendActive_ = true;
}

Inspector::~Inspector() {
    if (queue_ != nullptr) {
        // Lists recorded with the overlay may still run; its buffers and
        // pipeline must outlive them.
        {
            std::lock_guard lock(queue_->mutex);
            vkQueueWaitIdle(queue_->vk);
        }
        ImGui_ImplVulkan_Shutdown();
    }
    vulkanContext_.reset();
    input_.reset();
    ImGui::DestroyContext();
}

void Inspector::setIniPath(const std::filesystem::path &path) {
    IniFilenameUTF8 = path.string();
    ImGui::GetIO().IniFilename = IniFilenameUTF8.c_str();
}

void Inspector::newFrame() {
    frameMutex_.lock();
    ImGuiIO &io = ImGui::GetIO();
    input_->newFrame(io);
    if (backendActive_) ImGui_ImplVulkan_NewFrame();
    ImGui::NewFrame();
    input_->setCaptures(io.WantCaptureMouse, io.WantCaptureKeyboard);
    Dbg3d::current().reset();
}

void Inspector::endFrame() {
    ImGui::Render();
    Dbg3d::current().endFrame();
    frameMutex_.unlock();
}

void Inspector::draw(orvane::RenderCommandList *commandList) {
    std::lock_guard lock(frameMutex_);
    ImDrawData *drawData = ImGui::GetDrawData();
    if (drawData == nullptr || !backendActive_) return;
    auto *list = dynamic_cast<orvane::VulkanCommandList *>(commandList);
    if (list == nullptr) return;
    list->checkActiveRenderPass();
    if (!list->renderPassActive) return;
    ImGui_ImplVulkan_RenderDrawData(drawData, list->vk);
    // The backend bound its own pipeline and layout behind the list's back.
    list->activeGraphicsPipeline = nullptr;
    list->activeGraphicsPipelineLayout = nullptr;
}

bool Inspector::handleSdlEvent(SDL_Event *event) {
    if (event == nullptr || !input_->handleEvent(*event)) return false;
    switch (event->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return input_->wantsMouse();
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return input_->wantsKeyboard();
    default:
        return false;
    }
}

} // namespace Lumir
