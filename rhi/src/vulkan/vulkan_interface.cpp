// Loader, instance and device selection.
#include "vulkan_internal.h"

#include <cstdlib>
#include <cstring>

namespace orvane {

using namespace vk_internal;

namespace {

// Finds the Vulkan loader, creates an instance and opens a device on the best suited GPU.
// CreateVulkanInterface works in a fixed order: initialise the loader, check its version, gather
// layers and extensions, create the instance, load its entry points, hook up messages, then keep
// the physical devices that pass isUsable. A failure that stops it is logged and gives null, and
// the half-built VulkanInterface cleans up in its destructor. The kept handles and names sit in
// two parallel vectors, which createDevice walks to choose by name or by typeScore.
constexpr const char* ValidationLayerName = "VK_LAYER_KHRONOS_validation";
// Vulkan packs a version with the major number above the minor and the patch lowest, so plain
// integer comparison orders versions. Version 1.2.0 is 4202496, 1.1.0 is 4198400 and fails the
// checks below, while any 1.2 patch release is larger and passes.
constexpr uint32_t RequiredApiVersion = VK_API_VERSION_1_2;

// Vulkan calls this from inside other Vulkan calls, on whichever thread made them, so a
// messageCallback has to cope with that. userData is the options copy held by the interface;
// without a callback there, the text goes to the log.
VKAPI_ATTR VkBool32 VKAPI_CALL debugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                      void* userData) {
    auto* options = static_cast<const VulkanInterfaceOptions*>(userData);
    VulkanMessageSeverity level = VulkanMessageSeverity::VERBOSE;
    // Tested from the most severe bit down, and whatever matches none stays VERBOSE. The messenger
    // set up below subscribes to warnings and errors only, so the lower levels matter only if that
    // mask is widened.
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        level = VulkanMessageSeverity::ERROR;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        level = VulkanMessageSeverity::WARNING;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) {
        level = VulkanMessageSeverity::INFO;
    }
    // Both the data block and its text are checked, so the callback and the %s below never receive
    // a null pointer.
    const char* message = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
    if (options != nullptr && options->messageCallback) {
        options->messageCallback(level, message);
    } else {
        ORVANE_VK_LOG("%s\n", message);
    }
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

bool hasExtension(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    for (const VkExtensionProperties& extension : extensions) {
        if (std::strcmp(extension.extensionName, name) == 0) {
            return true;
        }
    }
    return false;
}

// Asks twice, first for the count and then for the data. A null layer lists what the loader and
// drivers offer; a layer name lists what that layer adds.
std::vector<VkExtensionProperties> instanceExtensions(const char* layer) {
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(layer, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateInstanceExtensionProperties(layer, &count, extensions.data());
    // The second call writes back how many entries it filled, so a list that shrank between the
    // calls leaves no blank entries behind.
    extensions.resize(count);
    return extensions;
}

bool hasLayer(const char* name) {
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (uint32_t i = 0; i < count; i++) {
        if (std::strcmp(layers[i].layerName, name) == 0) {
            return true;
        }
    }
    return false;
}

// A device the backend can drive: Vulkan 1.2 and a queue family that does
// graphics and compute.
bool isUsable(VkPhysicalDevice physicalDevice) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    if (properties.apiVersion < RequiredApiVersion) {
        return false;
    }
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    for (const VkQueueFamilyProperties& family : families) {
        // Both bits must sit in one family. A device with one graphics-only family and one
        // compute-only family is rejected, although it can do both kinds of work.
        if ((family.queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
            (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) {
            return true;
        }
    }
    return false;
}

// Ranks device kinds for createDevice; a higher score wins. Unlisted kinds score 0, which still
// beats the starting value of -1 there, so such a device is chosen when nothing better exists.
int typeScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

} // namespace

std::unique_ptr<RenderInterface> CreateVulkanInterface() { return CreateVulkanInterface(VulkanInterfaceOptions{}); }

std::unique_ptr<RenderInterface> CreateVulkanInterface(const VulkanInterfaceOptions& options) {
    if (volkInitialize() != VK_SUCCESS) {
        ORVANE_VK_LOG("No Vulkan loader (libvulkan.so.1) was found; the Vulkan renderer is unavailable.\n");
        return nullptr;
    }
    if (volkGetInstanceVersion() < RequiredApiVersion) {
        ORVANE_VK_LOG("The Vulkan loader supports only Vulkan %u.%u; version 1.2 is required.\n",
                      VK_API_VERSION_MAJOR(volkGetInstanceVersion()), VK_API_VERSION_MINOR(volkGetInstanceVersion()));
        return nullptr;
    }

    auto renderInterface = std::make_unique<VulkanInterface>();
    // Stored before the messenger is described, because pUserData points at this copy. The
    // caller's options may go away once this function returns.
    renderInterface->options = options;
    renderInterface->capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    const std::vector<VkExtensionProperties> available = instanceExtensions(nullptr);
    bool validationFeatures = false;
    if (options.validation) {
        // Validation that was asked for but is missing fails the whole creation instead of running
        // on without checks.
        if (!hasLayer(ValidationLayerName)) {
            ORVANE_VK_LOG("The Vulkan validation layer (%s) was asked for but is not installed.\n", ValidationLayerName);
            return nullptr;
        }
        layers.push_back(ValidationLayerName);
        // The validation features extension is looked up in the layer's own list, since the layer
        // provides it. Without it validation still runs, but synchronisation validation is not
        // switched on.
        validationFeatures = hasExtension(instanceExtensions(ValidationLayerName), VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
        if (validationFeatures) {
            extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
        }
    }
    // Debug utils may come from the loader and drivers or from the validation layer. The layer's
    // list counts only when that layer is going to be enabled, as asking for an extension nobody
    // provides makes vkCreateInstance fail.
    renderInterface->debugUtils = hasExtension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) ||
                                  (options.validation && hasExtension(instanceExtensions(ValidationLayerName), VK_EXT_DEBUG_UTILS_EXTENSION_NAME));
    if (renderInterface->debugUtils) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    // Window surfaces, for swap chains: SDL asks for one of these on Linux.
    renderInterface->surfaces = hasExtension(available, VK_KHR_SURFACE_EXTENSION_NAME);
    if (renderInterface->surfaces) {
        extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        for (const char* name : {"VK_KHR_xlib_surface", "VK_KHR_xcb_surface"}) {
            if (hasExtension(available, name)) {
                extensions.push_back(name);
            }
        }
        // Offers the extended colour space for HDR swap chains where the driver has it.
        if (hasExtension(available, VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME)) {
            extensions.push_back(VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME);
        }
        // Only in a Wayland session: elsewhere the driver complains about the missing session.
        if (std::getenv("WAYLAND_DISPLAY") != nullptr && hasExtension(available, "VK_KHR_wayland_surface")) {
            extensions.push_back("VK_KHR_wayland_surface");
        }
    }

    VkApplicationInfo applicationInfo = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    applicationInfo.pApplicationName = "orvane";
    applicationInfo.pEngineName = "orvane";
    applicationInfo.apiVersion = RequiredApiVersion;

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = debugMessengerCallback;
    // The interface lives on the heap, so this address stays the same when the unique_ptr is
    // handed to the caller.
    messengerInfo.pUserData = &renderInterface->options;

    VkValidationFeatureEnableEXT enabledValidation[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT validationFeaturesInfo = {VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    validationFeaturesInfo.enabledValidationFeatureCount = 1;
    validationFeaturesInfo.pEnabledValidationFeatures = enabledValidation;

    VkInstanceCreateInfo createInfo = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    createInfo.pApplicationInfo = &applicationInfo;
    createInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    createInfo.ppEnabledLayerNames = layers.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    // chain points at the pNext slot to fill next. With both structures in use the result is
    // createInfo, messengerInfo, validationFeaturesInfo; with validation features alone, that
    // structure hangs directly on createInfo.
    const void** chain = &createInfo.pNext;
    // A messenger chained here covers vkCreateInstance and vkDestroyInstance themselves, when the
    // separate messenger object does not exist.
    if (renderInterface->debugUtils && options.validation) {
        *chain = &messengerInfo;
        chain = const_cast<const void**>(&messengerInfo.pNext);
    }
    if (validationFeatures) {
        *chain = &validationFeaturesInfo;
    }

    VkResult result = vkCreateInstance(&createInfo, nullptr, &renderInterface->instance);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreateInstance failed (%s): no Vulkan driver is available.\n", resultName(result));
        renderInterface->instance = VK_NULL_HANDLE;
        return nullptr;
    }
    // Loads the instance-level functions through volk. The messenger and device calls below, and
    // the destructor's calls, go through these pointers, so this must come first.
    volkLoadInstance(renderInterface->instance);

    if (renderInterface->debugUtils && options.validation) {
        // Cuts the link to validationFeaturesInfo, which belongs to instance creation and is not
        // allowed in the chain of a messenger.
        messengerInfo.pNext = nullptr;
        vkCreateDebugUtilsMessengerEXT(renderInterface->instance, &messengerInfo, nullptr, &renderInterface->debugMessenger);
    }

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(renderInterface->instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(renderInterface->instance, &deviceCount, physicalDevices.data());
    for (uint32_t i = 0; i < deviceCount; i++) {
        if (isUsable(physicalDevices[i])) {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(physicalDevices[i], &properties);
            // Handle and name are pushed together, so index i means the same device in both
            // vectors; createDevice relies on that.
            renderInterface->physicalDevices.push_back(physicalDevices[i]);
            renderInterface->deviceNames.emplace_back(properties.deviceName);
        }
    }
    if (renderInterface->physicalDevices.empty()) {
        ORVANE_VK_LOG("No Vulkan 1.2 device with graphics and compute queues was found; the Vulkan renderer is unavailable.\n");
        return nullptr;
    }
    return renderInterface;
}

// The messenger is a child of the instance and has to go first. The null checks matter because
// CreateVulkanInterface also drops objects whose instance or messenger was never made.
VulkanInterface::~VulkanInterface() {
    if (debugMessenger != VK_NULL_HANDLE) {
        vkDestroyDebugUtilsMessengerEXT(instance, debugMessenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
}

// An exact name match wins at once, whatever its score, and the first of several equal names is
// taken. An empty or unmatched name falls back to the best score; ties keep the earlier device.
// With integrated, discrete, discrete the scores are 3, 4, 4 and the second device is chosen.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    VkPhysicalDevice chosen = VK_NULL_HANDLE;
    int bestScore = -1;
    for (size_t i = 0; i < physicalDevices.size(); i++) {
        if (!preferredDeviceName.empty() && deviceNames[i] == preferredDeviceName) {
            chosen = physicalDevices[i];
            break;
        }
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physicalDevices[i], &properties);
        if (typeScore(properties.deviceType) > bestScore) {
            bestScore = typeScore(properties.deviceType);
            chosen = physicalDevices[i];
        }
    }
    if (chosen == VK_NULL_HANDLE) {
        ORVANE_VK_LOG("No Vulkan device to create.\n");
        return nullptr;
    }
    auto device = std::make_unique<VulkanDevice>(this, chosen);
    // A constructor cannot return an error, so the device reports a failed setup through isValid
    // and is destroyed here.
    if (!device->isValid()) {
        return nullptr;
    }
    return device;
}

} // namespace orvane
