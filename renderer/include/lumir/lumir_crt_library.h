// The shader-preset runtime the CRT filter drives: a shared library opened
// at run time, never linked. These are the records and calls of its C
// interface that the filter uses; its inner working is the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Entry points come from the loader at run time, never from prototypes.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

extern "C" {

typedef struct libra_error_s *libra_error_t;          // null: success
typedef struct libra_preset_s *libra_shader_preset_t;
typedef struct libra_vk_chain_s *libra_vk_filter_chain_t;

struct libra_preset_opt_t {
    uint64_t version;   // interface version of the record, 5
    bool flags[2];      // both set by the filter
};

struct libra_device_vk_t {
    VkPhysicalDevice physical_device;
    VkInstance instance;
    VkDevice device;
    VkQueue queue;
    PFN_vkGetInstanceProcAddr entry;
};

struct filter_chain_vk_opt_t {
    uint64_t version;   // 5; everything else zero
    uint32_t reserved[4];
};

struct libra_image_vk_t {
    VkImage handle;
    VkFormat format;
    uint32_t width;
    uint32_t height;
};

struct libra_viewport_t {
    float x;
    float y;
    uint32_t width;
    uint32_t height;
};

struct frame_vk_opt_t {
    uint64_t version;   // 5
    bool clear_history;
    int32_t frame_direction;
    uint32_t rotation;
    uint32_t total_subframes;
    uint32_t current_subframe;
    float aspect_ratio;
    float frames_per_second;
    uint32_t frametime_delta;
};

} // extern "C"

namespace Lumir {

// The library's entry points in the order the filter resolves them. The
// calls the filter makes are typed; the others are kept as plain addresses.
struct CrtLibrary {
    using Untyped = int32_t (*)();

    size_t (*libra_instance_abi_version)() = nullptr;
    size_t (*libra_instance_api_version)() = nullptr;
    Untyped libra_preset_ctx_create = nullptr;
    Untyped libra_preset_ctx_free = nullptr;
    Untyped libra_preset_ctx_set_core_name = nullptr;
    Untyped libra_preset_ctx_set_content_dir = nullptr;
    Untyped libra_preset_ctx_set_param = nullptr;
    Untyped libra_preset_ctx_set_runtime = nullptr;
    Untyped libra_preset_ctx_set_core_rotation = nullptr;
    Untyped libra_preset_ctx_set_user_rotation = nullptr;
    Untyped libra_preset_ctx_set_screen_orientation = nullptr;
    Untyped libra_preset_ctx_set_allow_rotation = nullptr;
    Untyped libra_preset_ctx_set_view_aspect_orientation = nullptr;
    Untyped libra_preset_ctx_set_core_aspect_orientation = nullptr;
    Untyped libra_preset_create = nullptr;
    Untyped libra_preset_create_with_context = nullptr;
    libra_error_t (*libra_preset_create_with_options)(const char *path, void *context,
                                                      const libra_preset_opt_t *options,
                                                      libra_shader_preset_t *out) = nullptr;
    Untyped libra_preset_color_space = nullptr;
    libra_error_t (*libra_preset_free)(libra_shader_preset_t *preset) = nullptr;
    Untyped libra_preset_set_param = nullptr;
    Untyped libra_preset_get_param = nullptr;
    Untyped libra_preset_print = nullptr;
    Untyped libra_preset_get_runtime_params = nullptr;
    Untyped libra_preset_free_runtime_params = nullptr;
    Untyped libra_error_errno = nullptr;
    Untyped libra_error_print = nullptr;
    int32_t (*libra_error_free)(libra_error_t *error) = nullptr;
    int32_t (*libra_error_write)(libra_error_t error, char **out) = nullptr;
    int32_t (*libra_error_free_string)(char **text) = nullptr;
    Untyped libra_vk_filter_chain_create = nullptr;
    libra_error_t (*libra_vk_filter_chain_create_deferred)(libra_shader_preset_t *preset, libra_device_vk_t device,
                                                           VkCommandBuffer commandBuffer,
                                                           const filter_chain_vk_opt_t *options,
                                                           libra_vk_filter_chain_t *out) = nullptr;
    libra_error_t (*libra_vk_filter_chain_frame)(libra_vk_filter_chain_t *chain, VkCommandBuffer commandBuffer,
                                                 size_t frameCount, libra_image_vk_t input, libra_image_vk_t output,
                                                 const libra_viewport_t *viewport, const float *mvp,
                                                 const frame_vk_opt_t *options) = nullptr;
    libra_error_t (*libra_vk_filter_chain_free)(libra_vk_filter_chain_t *chain) = nullptr;
    libra_error_t (*libra_vk_filter_chain_get_param)(libra_vk_filter_chain_t *chain, const char *name,
                                                     float *out) = nullptr;
    libra_error_t (*libra_vk_filter_chain_set_param)(libra_vk_filter_chain_t *chain, const char *name,
                                                     float value) = nullptr;
    Untyped libra_vk_filter_chain_get_active_pass_count = nullptr;
    Untyped libra_vk_filter_chain_set_active_pass_count = nullptr;

    static constexpr size_t EntryPointCount = 37;
    static constexpr size_t AbiVersion = 2;

    // Opens `fileName` (default search path, lazy binding) and fills the
    // table when its ABI version matches and it has every entry point of the
    // table. On failure `why` says what went wrong ("it lacks the entry point
    // <name>" for a missing one), the table is left empty and the library is
    // closed again. A library that loaded stays open.
    bool open(const char *fileName, std::string &why);

    // Prints "[qrv crt] <label> failed: <text>" (or without the text when
    // the library gives none) and frees the error.
    void report(libra_error_t &error, const std::string &label) const;

private:
    bool resolveAll(void *library, std::string &why);
};

// The library's file name on this platform.
inline constexpr const char *CrtLibraryFileName = "libqrvcrt.so";

} // namespace Lumir
