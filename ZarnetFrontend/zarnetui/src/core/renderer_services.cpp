// The renderer's services to the UI, and the UI's own texture uploads.

#include "zarnetui/renderer_services.hpp"

#include <cstdio>
#include <cstring>

namespace zarnetui {

namespace {
// Any of the hooks may be null; the HDR queries below then fall back to "off" and a scale of 1.
RendererServices services;
}  // namespace

void set_renderer_services(const RendererServices& new_services) { services = new_services; }

const RendererServices& get_renderer_services() { return services; }

bool hdr_output_active() { return services.hdr_active != nullptr && services.hdr_active(); }

float hdr_output_sdr_scale() { return services.hdr_sdr_scale != nullptr ? services.hdr_sdr_scale() : 1.0f; }

// Rounds a row up to the next multiple of 256 bytes and returns whether padding was added. A row
// of 100 RGBA pixels has 400 bytes: remainder 144, padding 112, padded size 512.
bool CalculateTextureRowWidthPadding(uint32_t row_bytes, uint32_t& padded_bytes, uint32_t& padding) {
    constexpr uint32_t alignment = 256;
    const uint32_t remainder = row_bytes % alignment;
    padding = remainder == 0 ? 0 : alignment - remainder;
    padded_bytes = row_bytes + padding;
    return padding != 0;
}

// The copy is only recorded here, so the caller must keep both the returned texture and `upload`
// alive until the GPU has executed the command list. A refused image returns null and leaves
// `upload` as it was.
std::unique_ptr<orvane::RenderTexture> upload_rgba32(orvane::RenderDevice* device,
                                                     orvane::RenderCommandList* command_list, const void* pixels,
                                                     uint64_t byte_count, uint32_t width, uint32_t height,
                                                     uint32_t row_pitch, std::unique_ptr<orvane::RenderBuffer>& upload) {
    // Sizes come from image files and other threads: checked in 64 bits
    // before a byte is read.
    constexpr uint64_t max_side = 16384;
    const uint64_t row_bytes = uint64_t(width) * 4;
    // The last row needs no pitch padding: 10x2 pixels with a pitch of 64 need 64 + 40 = 104
    // bytes. The side limit also keeps row_bytes at 65536 or less, so the later narrowing to 32
    // bits loses nothing.
    if (width == 0 || height == 0 || width > max_side || height > max_side || row_pitch < row_bytes ||
        byte_count < uint64_t(row_pitch) * (height - 1) + row_bytes) {
        std::fprintf(stderr, "[zarnetui] Refused an RGBA image of %ux%u with %llu bytes (row pitch %u)\n", width,
                     height, static_cast<unsigned long long>(byte_count), row_pitch);
        return nullptr;
    }
    auto texture = device->createTexture(
        orvane::RenderTextureDesc::Texture2D(width, height, 1, orvane::RenderFormat::R8G8B8A8_UNORM));
    if (texture == nullptr) return nullptr;
    uint32_t padded = 0, padding = 0;
    CalculateTextureRowWidthPadding(static_cast<uint32_t>(row_bytes), padded, padding);
    upload = device->createBuffer(orvane::RenderBufferDesc::UploadBuffer(uint64_t(padded) * height));
    auto* out = static_cast<uint8_t*>(upload->map());
    const auto* in = static_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; y++) {
        // Source and destination rows have different strides, so rows are copied one at a time,
        // and only their pixel bytes.
        std::memcpy(out + uint64_t(y) * padded, in + uint64_t(y) * row_pitch, row_bytes);
    }
    upload->unmap();

    const orvane::RenderTextureBarrier to_copy{texture.get(), orvane::RenderTextureLayout::COPY_DEST};
    command_list->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, &to_copy, 1);
    // The footprint's row width is in texels, hence the division by 4: 512 padded bytes are 128
    // texels. The texture stays in the COPY_DEST layout, so it needs another barrier before it is
    // sampled.
    command_list->copyTextureRegion(
        orvane::RenderTextureCopyLocation::Subresource(texture.get(), 0),
        orvane::RenderTextureCopyLocation::PlacedFootprint(upload.get(), orvane::RenderFormat::R8G8B8A8_UNORM, width,
                                                           height, 1, padded / 4, 0));
    return texture;
}

}  // namespace zarnetui
