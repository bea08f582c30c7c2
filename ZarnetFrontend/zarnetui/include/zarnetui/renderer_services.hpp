// What the UI needs from the renderer, as a table of functions the port fills
// at start-up: the UI framework and the renderer never include each other's
// headers.
//
// The renderer hands the UI's hooks a render interface, a device, and per
// frame a command list and framebuffer; the UI asks it whether HDR output is
// on and for its texture uploads. Every entry may stay null: no hook store,
// no HDR (scale 1), and the UI's own image decoding and RGBA upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane/render_interface.h"
#include "zarnetui/image_decode.hpp"

namespace zarnetui {

using RenderInitHook = void (*)(orvane::RenderInterface* render_interface, orvane::RenderDevice* device);
using RenderDrawHook = void (*)(orvane::RenderCommandList* command_list, orvane::RenderFramebuffer* framebuffer);
using RenderDeinitHook = void (*)();

// Decodes an encoded image and records its upload on `command_list` through
// a staging buffer returned in `upload` (the caller submits the list, waits,
// then drops the buffer). Null when the bytes are no image it reads.
using LoadTextureFromBytes = std::unique_ptr<orvane::RenderTexture> (*)(
    orvane::RenderDevice* device, orvane::RenderCommandList* command_list, const void* bytes, size_t size,
    std::unique_ptr<orvane::RenderBuffer>& upload);
// An RGBA8 texture of width x height from `pixels` (rows `row_pitch` bytes
// apart, `byte_count` bytes in all), its upload recorded as above. Null when
// the pixels do not cover the size or the texture cannot be made.
using UploadRGBA32 = std::unique_ptr<orvane::RenderTexture> (*)(
    orvane::RenderDevice* device, orvane::RenderCommandList* command_list, const void* pixels, uint64_t byte_count,
    uint32_t width, uint32_t height, uint32_t row_pitch, std::unique_ptr<orvane::RenderBuffer>& upload);

struct RendererServices {
    // Stores the UI's three hooks in the renderer.
    void (*set_render_hooks)(RenderInitHook init, RenderDrawHook draw, RenderDeinitHook deinit) = nullptr;
    // Whether HDR output is active, and the brightness factor of SDR content in it.
    bool (*hdr_active)() = nullptr;
    float (*hdr_sdr_scale)() = nullptr;
    LoadTextureFromBytes load_texture_from_bytes = nullptr;
    UploadRGBA32 upload_rgba32 = nullptr;
    // Turn a mod's own texture pack on or off as a secondary pack (queued
    // for the render thread by the renderer).
    void (*secondary_enable_texture_pack)(const std::string& mod_id) = nullptr;
    void (*secondary_disable_texture_pack)(const std::string& mod_id) = nullptr;
};

// Set at start-up, before the renderer starts (not synchronised).
void set_renderer_services(const RendererServices& services);
const RendererServices& get_renderer_services();

bool hdr_output_active();       // false without the service
float hdr_output_sdr_scale();   // 1 without the service

// The UI's own decoding of encoded images (decode_image_file) is declared in
// zarnetui/image_decode.hpp.

// The UI's own RGBA8 upload: a texture filled through a staging buffer whose
// rows are padded to 256 bytes.
std::unique_ptr<orvane::RenderTexture> upload_rgba32(orvane::RenderDevice* device,
                                                     orvane::RenderCommandList* command_list, const void* pixels,
                                                     uint64_t byte_count, uint32_t width, uint32_t height,
                                                     uint32_t row_pitch, std::unique_ptr<orvane::RenderBuffer>& upload);

// Row pitch of buffer-to-texture copies: rows padded to a multiple of 256
// bytes. Gives the padded size and the padding; true when padding was needed.
bool CalculateTextureRowWidthPadding(uint32_t row_bytes, uint32_t& padded_bytes, uint32_t& padding);

}  // namespace zarnetui
