// A stand-in for the shader-preset runtime, built only with the tests. It
// implements the calls the CRT filter makes and nothing of a real preset
// runtime: a preset file is lines of "name value" (its parameters), a chain
// keeps its parameters in a map, and a frame blits the input image into the
// viewport of the output image. Tests steer it through the crt_double_*
// calls: an injected failure, the reported interface version, and counters.
// Built a second time with CRT_DOUBLE_WITHOUT_FRAME, it lacks the frame
// entry point, as a wrong library would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "lumir/lumir_crt_library.h"

// A null libra_error_t means success throughout this library. A non-null one is a heap object that
// the caller owns and gives back through libra_error_free.
struct libra_error_s {
    std::string text;
};
struct libra_preset_s {
    std::map<std::string, float> parameters;
};
// A chain owns its copy of the parameters, so setting one changes no preset and no other chain.
// The device is kept by value because the frame call looks up its Vulkan functions through it.
struct libra_vk_chain_s {
    std::map<std::string, float> parameters;
    libra_device_vk_t device;
};

namespace {
// Guards failing, counts and lastSet. It is not recursive, so an entry point may lock it only
// after fails() has returned and released it.
std::mutex mutex;
// Holds one label at a time: a new one replaces the last, and it keeps failing every matching call
// until it is changed or reset.
std::string failing;        // "create", "chain", "frame", "parameter", "read"
size_t abiVersion = 2;
// Mostly call counters by label, but the frame call also stores plain values here ("inputWidth"
// and the like), which each frame overwrites instead of adding to.
std::map<std::string, int> counts;
std::map<std::string, float> lastSet;

libra_error_t failure(const std::string &text) { return new libra_error_s{text}; }

// Counts the call before deciding its fate, so a count includes the calls that were made to fail.
// It must run once per entry point call, or the counts the tests compare would drift.
bool fails(const char *what) {
    std::lock_guard lock(mutex);
    counts[what]++;
    return failing == what;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void crt_double_fail(const char *what) {
    std::lock_guard lock(mutex);
    failing = what != nullptr ? what : "";
}
__attribute__((visibility("default"))) void crt_double_set_abi(size_t version) { abiVersion = version; }
__attribute__((visibility("default"))) int crt_double_count(const char *what) {
    std::lock_guard lock(mutex);
    // The map's index operator adds a missing label with the value 0, so asking for something that
    // never happened gives 0.
    return counts[what];
}
// Restores the steering state only. Presets and chains that are still alive keep their parameters.
__attribute__((visibility("default"))) void crt_double_reset() {
    std::lock_guard lock(mutex);
    failing.clear();
    counts.clear();
    lastSet.clear();
    abiVersion = 2;
}
// The value last set on any chain under `name`; -1 when none was.
__attribute__((visibility("default"))) float crt_double_last_set(const char *name) {
    std::lock_guard lock(mutex);
    auto it = lastSet.find(name);
    return it == lastSet.end() ? -1.0f : it->second;
}

// "LUMIR_CRT_DOUBLE_ABI", when set, wins: it reaches a copy of the library
// that the tests cannot open themselves without keeping it loaded.
__attribute__((visibility("default"))) size_t libra_instance_abi_version() {
    // The variable is read on every call, so setting or unsetting it takes effect at the next
    // load. With "3" this returns 3 whatever abiVersion holds; text that is no number gives 0.
    if (const char *forced = std::getenv("LUMIR_CRT_DOUBLE_ABI")) return size_t(std::atoi(forced));
    return abiVersion;
}
// The same number that the preset and chain calls demand in the version field of their options.
__attribute__((visibility("default"))) size_t libra_instance_api_version() { return 5; }

__attribute__((visibility("default"))) libra_error_t
libra_preset_create_with_options(const char *path, void *, const libra_preset_opt_t *options, libra_shader_preset_t *out) {
    // Tested before the options and the path, so an injected failure wins over any other error. On
    // every error path *out stays untouched.
    if (fails("create")) return failure("injected preset failure");
    // Turns a wrongly filled option structure into an ordinary error, so a mistake in the filter's
    // call shows up as a failed load in the tests.
    if (options == nullptr || options->version != 5 || !options->flags[0] || !options->flags[1])
        return failure("unexpected preset options");
    std::ifstream in(path);
    if (!in) return failure(std::string("cannot open ") + path);
    auto *preset = new libra_preset_s;
    std::string line;
    // "maskstr 0.6" stores 0.6 under maskstr. A line without both a name and a number is skipped,
    // anything after the number is ignored, and a repeated name keeps its last value. An empty
    // file gives a valid preset without parameters.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        float value = 0;
        if (fields >> name >> value) preset->parameters[name] = value;
    }
    *out = preset;
    return nullptr;
}

__attribute__((visibility("default"))) libra_error_t libra_preset_free(libra_shader_preset_t *preset) {
    // Once a chain has taken the preset, the handle is null and this delete does nothing, so a
    // caller may free it either way.
    delete *preset;
    *preset = nullptr;
    return nullptr;
}

__attribute__((visibility("default"))) libra_error_t
libra_vk_filter_chain_create_deferred(libra_shader_preset_t *preset, libra_device_vk_t device, VkCommandBuffer,
                                      const filter_chain_vk_opt_t *options, libra_vk_filter_chain_t *out) {
    // Both error returns come before the preset is touched, so after a failure the caller still
    // owns it.
    if (fails("chain")) return failure("injected chain failure");
    if (options == nullptr || options->version != 5) return failure("unexpected chain options");
    // Takes the preset, as the real runtime may.
    *out = new libra_vk_chain_s{(*preset)->parameters, device};
    // The parameters were copied into the chain above, so nothing refers to the preset any more.
    // Nulling the caller's handle keeps a later libra_preset_free from deleting it twice.
    delete *preset;
    *preset = nullptr;
    return nullptr;
}

__attribute__((visibility("default"))) libra_error_t libra_vk_filter_chain_free(libra_vk_filter_chain_t *chain) {
    {
        // Frees are counted but cannot be made to fail, hence no call to fails() here. The tests
        // use the count to tell a kept chain from a rebuilt one.
        std::lock_guard lock(mutex);
        counts["free"]++;
    }
    delete *chain;
    *chain = nullptr;
    return nullptr;
}

__attribute__((visibility("default"))) libra_error_t libra_vk_filter_chain_get_param(libra_vk_filter_chain_t *chain,
                                                                                   const char *name, float *out) {
    if (fails("read")) return failure("injected read failure");
    // A name the preset file did not give and nobody has set is an error, not a zero. That is how
    // a preset without maskstr produces "no parameter maskstr".
    auto it = (*chain)->parameters.find(name);
    if (it == (*chain)->parameters.end()) return failure(std::string("no parameter ") + name);
    *out = it->second;
    return nullptr;
}

__attribute__((visibility("default"))) libra_error_t libra_vk_filter_chain_set_param(libra_vk_filter_chain_t *chain,
                                                                                   const char *name, float value) {
    // An injected failure returns before either map changes, so the chain keeps its old value and
    // lastSet does not report the refused one.
    if (fails("parameter")) return failure(std::string("injected parameter failure for ") + name);
    (*chain)->parameters[name] = value;
    std::lock_guard lock(mutex);
    // Kept apart from the chain, so the value can still be asked for after the chain is gone.
    lastSet[name] = value;
    return nullptr;
}

#ifndef CRT_DOUBLE_WITHOUT_FRAME
__attribute__((visibility("default"))) libra_error_t
libra_vk_filter_chain_frame(libra_vk_filter_chain_t *chain, VkCommandBuffer commandBuffer, size_t frameCount,
                            libra_image_vk_t input, libra_image_vk_t output, const libra_viewport_t *viewport,
                            const float *, const frame_vk_opt_t *options) {
    if (fails("frame")) return failure("injected frame failure");
    {
        // Recorded before the early return below, so the arguments can be checked even when no
        // command buffer exists.
        std::lock_guard lock(mutex);
        counts["frameCount"] = static_cast<int>(frameCount);
        // -1 tells missing options from options that hold zero subframes.
        counts["subframes"] = options != nullptr ? static_cast<int>(options->total_subframes) : -1;
        counts["inputWidth"] = static_cast<int>(input.width);
        counts["inputHeight"] = static_cast<int>(input.height);
    }
    const libra_device_vk_t &device = (*chain)->device;
    // Without a command buffer or a function loader there is nothing to record into, and the frame
    // still counts as a success.
    if (commandBuffer == VK_NULL_HANDLE || device.entry == nullptr) return nullptr;
    // Vulkan is reached only through the loader given with the device, so the library needs no
    // link to Vulkan itself.
    auto barrier = reinterpret_cast<PFN_vkCmdPipelineBarrier>(device.entry(device.instance, "vkCmdPipelineBarrier"));
    auto blit = reinterpret_cast<PFN_vkCmdBlitImage>(device.entry(device.instance, "vkCmdBlitImage"));
    if (barrier == nullptr || blit == nullptr) return failure("no Vulkan entry points");

    // The input arrives shader-readable, the output colour-writable; both
    // are given back in those layouts.
    auto transition = [&](VkImage image, VkImageLayout from, VkImageLayout to) {
        // One barrier serves all four layout changes. Its stages and access masks are deliberately
        // broad: it waits for all earlier commands and their writes, which covers both the way
        // into the blit and the way out.
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        b.oldLayout = from;
        b.newLayout = to;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                nullptr, 1, &b);
    };
    transition(input.handle, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition(output.handle, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Zero initialisation leaves srcOffsets[0] at the origin, so the whole input is the source.
    VkImageBlit region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffsets[1] = {static_cast<int32_t>(input.width), static_cast<int32_t>(input.height), 1};
    region.dstSubresource = region.srcSubresource;
    // The two offsets are opposite corners, not a corner and a size: x 10 with width 100 runs from
    // 10 to 110. The blit scales the input to fill that rectangle.
    region.dstOffsets[0] = {static_cast<int32_t>(viewport->x), static_cast<int32_t>(viewport->y), 0};
    region.dstOffsets[1] = {static_cast<int32_t>(viewport->x + viewport->width),
                            static_cast<int32_t>(viewport->y + viewport->height), 1};
    blit(commandBuffer, input.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, output.handle,
         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
    // The next frame's first barriers name these layouts as the old ones, so leaving either image
    // in a transfer layout would make them wrong.
    transition(input.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    transition(output.handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    return nullptr;
}
#endif

// Returns 1 and leaves *out alone when there is no error to describe. Otherwise the text is a
// separate copy that outlives the error and must go back through libra_error_free_string.
__attribute__((visibility("default"))) int32_t libra_error_write(libra_error_t error, char **out) {
    if (error == nullptr) return 1;
    *out = strdup(error->text.c_str());
    return 0;
}

__attribute__((visibility("default"))) int32_t libra_error_free_string(char **text) {
    // The text came from strdup, so it needs free; the error object itself came from new and needs
    // delete.
    free(*text);
    *text = nullptr;
    return 0;
}

__attribute__((visibility("default"))) int32_t libra_error_free(libra_error_t *error) {
    delete *error;
    *error = nullptr;
    return 0;
}

// The entry points of the interface the filter resolves but never calls.
#define CRT_DOUBLE_UNCALLED(name) \
    __attribute__((visibility("default"))) int32_t name() { return 0; }
// C linkage puts no parameter types into a symbol, so a lookup by name finds these functions
// despite their empty parameter lists.
CRT_DOUBLE_UNCALLED(libra_preset_ctx_create)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_free)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_core_name)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_content_dir)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_param)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_runtime)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_core_rotation)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_user_rotation)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_screen_orientation)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_allow_rotation)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_view_aspect_orientation)
CRT_DOUBLE_UNCALLED(libra_preset_ctx_set_core_aspect_orientation)
CRT_DOUBLE_UNCALLED(libra_preset_create)
CRT_DOUBLE_UNCALLED(libra_preset_create_with_context)
CRT_DOUBLE_UNCALLED(libra_preset_color_space)
CRT_DOUBLE_UNCALLED(libra_preset_set_param)
CRT_DOUBLE_UNCALLED(libra_preset_get_param)
CRT_DOUBLE_UNCALLED(libra_preset_print)
CRT_DOUBLE_UNCALLED(libra_preset_get_runtime_params)
CRT_DOUBLE_UNCALLED(libra_preset_free_runtime_params)
CRT_DOUBLE_UNCALLED(libra_error_errno)
CRT_DOUBLE_UNCALLED(libra_error_print)
CRT_DOUBLE_UNCALLED(libra_vk_filter_chain_create)
CRT_DOUBLE_UNCALLED(libra_vk_filter_chain_get_active_pass_count)
CRT_DOUBLE_UNCALLED(libra_vk_filter_chain_set_active_pass_count)
#undef CRT_DOUBLE_UNCALLED

} // extern "C"
