// The UI's render interface on the render hardware interface.

#include "zarnetui/ui_renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "core/ui_renderer_impl.hpp"
#include "lumir_shaders/embedded_programs.h"
#include "zarnetui/renderer_services.hpp"

namespace zarnetui {

using namespace orvane;

namespace {

// The stride of the vertex slot. It has to agree with the offsets in pipeline_desc: position at 0
// (8 bytes), colour at 8 (4 bytes), texture coordinates at 12 (8 bytes), which ends at 20.
constexpr uint32_t vertex_bytes = sizeof(Rml::Vertex);  // 20

// How a refusal names an image: the menus queue thumbnails under
// "?/mods/<mod id>/thumb" and "?/game/<game id>/thumb".
std::string describe_image_source(const std::string& source) {
    // Returns what stands between prefix and suffix, or an empty string when the source does not
    // have that shape. For "?/mods/abc/thumb" (16 characters, prefix 7, suffix 6) it returns the 3
    // characters from position 7, "abc". The <= also turns away a source with nothing in between,
    // so an empty id falls through to the plain image wording.
    const auto between = [&](std::string_view prefix, std::string_view suffix) -> std::string {
        if (source.size() <= prefix.size() + suffix.size() || source.compare(0, prefix.size(), prefix) != 0 ||
            source.compare(source.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return {};
        }
        return source.substr(prefix.size(), source.size() - prefix.size() - suffix.size());
    };
    if (std::string mod = between("?/mods/", "/thumb"); !mod.empty()) return "the thumbnail of mod \"" + mod + "\"";
    if (std::string game = between("?/game/", "/thumb"); !game.empty()) {
        return "the thumbnail of the game \"" + game + "\"";
    }
    return "the image \"" + source + "\"";
}
// Matches the R32_UINT format that RenderGeometry gives its index view.
constexpr uint32_t index_bytes = 4;

// Push constants of the UI programs: bytes 0-71 for the vertex program,
// 72-75 for the HDR composite.
struct PushConstants {
    float transform[16];
    float translation[2];
    float hdr_scale;
};
// The two pipeline layouts and the push calls spell out 72 and 76 as literals, so a new or resized
// field has to be carried into all of them: 64 bytes of matrix and 8 of translation make 72, and
// the scale makes 76.
static_assert(sizeof(PushConstants) == 76);

// One of the UI's programs from the embedded program library.
std::unique_ptr<RenderShader> create_program(RenderDevice* device, const char* name) {
    const lumir_shaders::EmbeddedProgram* program = lumir_shaders::findEmbeddedProgram(name);
    if (program == nullptr) throw std::runtime_error(std::string("The GPU program ") + name + " is not in this build");
    return device->createShader(program->spirv, program->spirvSize, program->entryPoint, RenderShaderFormat::SPIRV);
}

// Takes the object by value and hands it back, so a unique_ptr passes through with its ownership.
// Used where the renderer cannot go on without the object; a null becomes an exception that leaves
// the constructor or start.
template <typename T>
T require(T object, const char* what) {
    if (object == nullptr) throw std::runtime_error(std::string("The UI renderer could not create its ") + what);
    return object;
}

// Computes a * b for column-major matrices (element = column * 4 + row), so b acts on a vertex
// first. update_mvp relies on that order: the engine's transform applies in pixels, then the
// projection maps the result to the screen.
Rml::Matrix4f multiply(const Rml::Matrix4f& a, const Rml::Matrix4f& b) {
    Rml::Matrix4f out;
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a.data[k * 4 + row] * b.data[column * 4 + k];
            out.data[column * 4 + row] = sum;
        }
    }
    return out;
}

RenderGraphicsPipelineDesc pipeline_desc(const RenderPipelineLayout* layout, const RenderShader* vertex_shader,
                                         const RenderShader* pixel_shader, RenderFormat format,
                                         const RenderInputSlot* slot) {
    // Static because the returned description keeps a pointer to this array, which must outlive
    // the call. The slot is kept by pointer too, so callers pass the vertex_slot member and not a
    // temporary.
    static const RenderInputElement elements[] = {
        {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
        {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
    };
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertex_shader;
    desc.pixelShader = pixel_shader;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.stencilEnabled = false;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = format;
    desc.renderTargetBlend[0] = RenderBlendDesc::AlphaBlend();
    desc.inputSlots = slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    return desc;
}

}  // namespace

// ---- construction -----------------------------------------------------------

RmlRenderInterface_Lumir_impl::RmlRenderInterface_Lumir_impl(orvane::RenderInterface* render_interface,
                                                             RenderDevice* device)
    : render_interface(render_interface), device(device) {
    if (render_interface->getCapabilities().shaderFormat != RenderShaderFormat::SPIRV) {
        throw std::runtime_error("The UI's GPU programs exist as SPIR-V only; this render interface takes another format");
    }
    if (device->getSampleCountsSupported(RenderFormat::B8G8R8A8_UNORM) & 8u) multisampling.sampleCount = 8;

    // The usage is set before the first resize because resize_dynamic_buffer reads it when it
    // creates the buffer. Both buffers start unmapped; start maps them for each frame.
    vertex_buffer.usage = RenderBufferFlag::VERTEX;
    index_buffer.usage = RenderBufferFlag::INDEX;
    resize_dynamic_buffer(vertex_buffer, 10240, false);
    resize_dynamic_buffer(index_buffer, 4096, false);

    RenderSamplerDesc sampler_desc;
    sampler_desc.minFilter = RenderFilter::LINEAR;
    sampler_desc.magFilter = RenderFilter::LINEAR;
    sampler_desc.mipmapMode = RenderMipmapMode::LINEAR;
    sampler_desc.addressU = sampler_desc.addressV = sampler_desc.addressW = RenderTextureAddressMode::CLAMP;
    sampler_desc.mipLODBias = -0.5f;
    sampler_desc.minLOD = 0.0f;
    sampler_desc.maxLOD = std::numeric_limits<float>::max();
    sampler_desc.anisotropyEnabled = false;
    sampler_desc.comparisonEnabled = false;
    ui_sampler = require(device->createSampler(sampler_desc), "sampler");

    vertex_shader = require(create_program(device, "InterfaceVS"), "vertex program");
    pixel_shader = require(create_program(device, "InterfacePS"), "pixel program");
    hdr_pixel_shader = require(create_program(device, "InterfaceHdrPS"), "HDR pixel program");

    const RenderSampler* samplers[] = {ui_sampler.get()};
    RenderDescriptorSetBuilder sampler_set_builder;
    sampler_set_builder.begin();
    sampler_set_builder.addImmutableSampler(1, samplers);
    sampler_set_builder.end();
    sampler_set = require(sampler_set_builder.create(device), "sampler set");

    // The builder is a member, unlike the sampler's, because texture_set_for creates a further set
    // from it for each texture. Its binding index is kept for the setTexture calls.
    texture_set_builder.begin();
    texture_binding = texture_set_builder.addTexture(2);
    texture_set_builder.end();

    RenderPipelineLayoutBuilder layout_builder;
    layout_builder.begin();
    layout_builder.addPushConstant(0, 0, 72, RenderShaderStageFlag::VERTEX);
    // The order of these two calls fixes the set numbers: the sampler becomes set 0 and the
    // texture set 1, which are the indices start, end and RenderGeometry bind to. The HDR layout
    // below keeps the same order.
    layout_builder.addDescriptorSet(sampler_set_builder);
    layout_builder.addDescriptorSet(texture_set_builder);
    layout_builder.end();
    ui_layout = require(layout_builder.create(device), "pipeline layout");

    layout_builder.begin();
    layout_builder.addPushConstant(0, 0, 76, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    layout_builder.addDescriptorSet(sampler_set_builder);
    layout_builder.addDescriptorSet(texture_set_builder);
    layout_builder.end();
    hdr_layout = require(layout_builder.create(device), "HDR pipeline layout");

    vertex_slot = {0, vertex_bytes, RenderInputSlotClassification::PER_VERTEX_DATA};
    RenderGraphicsPipelineDesc desc =
        pipeline_desc(ui_layout.get(), vertex_shader.get(), pixel_shader.get(), RenderFormat::B8G8R8A8_UNORM, &vertex_slot);
    ui_pipeline = require(device->createGraphicsPipeline(desc), "pipeline");

    // The intermediate target already holds colours multiplied by their alpha, since the UI was
    // blended onto transparent black. White at alpha 0.5 is stored as 0.5; weighting it by alpha
    // again would give 0.25 and darken translucent parts, so the source factor is ONE here.
    RenderGraphicsPipelineDesc composite = desc;
    composite.renderTargetBlend[0].srcBlend = RenderBlend::ONE;
    composite_pipeline = require(device->createGraphicsPipeline(composite), "composite pipeline");

    RenderGraphicsPipelineDesc hdr = pipeline_desc(hdr_layout.get(), vertex_shader.get(), hdr_pixel_shader.get(),
                                                   RenderFormat::R16G16B16A16_FLOAT, &vertex_slot);
    hdr_pipeline = require(device->createGraphicsPipeline(hdr), "HDR pipeline");

    // Differs from the plain pipeline only in its sample count, which has to match that of
    // msaa_target.
    if (multisampling.sampleCount > 1) {
        RenderGraphicsPipelineDesc msaa = desc;
        msaa.multisampling = multisampling;
        msaa_pipeline = require(device->createGraphicsPipeline(msaa), "multisampled pipeline");
    }

    // Left without a texture here; start points it at resolved_target each time it creates that
    // target.
    composite_texture_set = require(texture_set_builder.create(device), "composite set");

    // A triangle over the whole target; texture coordinates 0-1 over the screen.
    const Rml::Vertex triangle[3] = {
        {{-1.0f, 1.0f}, {255, 255, 255, 255}, {0.0f, 0.0f}},
        {{-1.0f, -3.0f}, {255, 255, 255, 255}, {0.0f, 2.0f}},
        {{3.0f, 1.0f}, {255, 255, 255, 255}, {2.0f, 0.0f}},
    };
    screen_triangle_buffer_size = sizeof(triangle);
    screen_triangle_buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(triangle), RenderBufferFlag::VERTEX));
    std::memcpy(screen_triangle_buffer->map(), triangle, sizeof(triangle));
    screen_triangle_buffer->unmap();

    // Uploads have a queue, list and fence of their own, so a texture can be created while the
    // frame's command list is still being recorded.
    copy_queue = require(device->createCommandQueue(RenderCommandListType::COPY), "copy queue");
    copy_list = require(copy_queue->createCommandList(), "copy command list");
    copy_fence = require(device->createCommandFence(), "copy fence");
}

// The buffers are mapped only between start and end, so this matters when the renderer is
// destroyed in the middle of a frame or after a frame that was not ended.
RmlRenderInterface_Lumir_impl::~RmlRenderInterface_Lumir_impl() {
    if (vertex_buffer.mapped != nullptr) vertex_buffer.buffer->unmap();
    if (index_buffer.mapped != nullptr) index_buffer.buffer->unmap();
}

// ---- frames -------------------------------------------------------------------

void RmlRenderInterface_Lumir_impl::update_mvp() { mvp = multiply(projection, rml_transform); }

// Prepares the list for the frame's RenderGeometry calls. Without multisampling or HDR output the
// UI draws straight into the framebuffer the caller has already bound, as none is set here.
// Otherwise it draws into an intermediate target that end composites onto the caller's
// framebuffer.
void RmlRenderInterface_Lumir_impl::start(RenderCommandList* list, int width, int height) {
    command_list = list;
    const bool msaa = multisampling.sampleCount >= 2;
    if (!msaa && !hdr_output_active()) {
        list->setPipeline(ui_pipeline.get());
        uses_intermediate = false;
    } else {
        // The targets are kept from frame to frame and rebuilt on a size change, on the first use,
        // or when the previous frame drew directly. The test needs the previous frame's size, so
        // target_width and target_height are updated only after it.
        if (width != target_width || height != target_height || !uses_intermediate || resolved_target == nullptr) {
            // The framebuffer goes before the textures it was made from.
            target_framebuffer.reset();
            msaa_target.reset();
            RenderTextureDesc desc = RenderTextureDesc::Texture2D(uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)),
                                                                  1, RenderFormat::B8G8R8A8_UNORM,
                                                                  RenderTextureFlag::RENDER_TARGET);
            resolved_target = require(device->createTexture(desc), "intermediate target");
            if (msaa) {
                desc.multisampling = multisampling;
                msaa_target = require(device->createTexture(desc), "multisampled target");
            }
            // With multisampling the draws go to msaa_target and resolved_target only receives the
            // resolve in end; without it they go to resolved_target directly. The composite set
            // reads resolved_target either way.
            const RenderTexture* attachments[] = {msaa ? msaa_target.get() : resolved_target.get()};
            RenderFramebufferDesc framebuffer_desc;
            framebuffer_desc.colorAttachments = attachments;
            framebuffer_desc.colorAttachmentsCount = 1;
            target_framebuffer = require(device->createFramebuffer(framebuffer_desc), "intermediate framebuffer");
            composite_texture_set->setTexture(texture_binding, resolved_target.get(), RenderTextureLayout::SHADER_READ);
        }
        list->setPipeline(msaa ? msaa_pipeline.get() : ui_pipeline.get());
        uses_intermediate = true;
    }
    list->setGraphicsPipelineLayout(ui_layout.get());
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);
    target_width = width;
    target_height = height;

    // Maps pixels with the origin at the top left to clip space. At a width of 1280, x = 0 gives
    // -1, 640 gives 0 and 1280 gives 1; y is negated, so 0 gives 1 at the top and the full height
    // gives -1. Entries not set here keep the values of a default matrix.
    projection = Rml::Matrix4f();
    projection.data[0] = 2.0f / float(width);
    projection.data[5] = -2.0f / float(height);
    projection.data[10] = 0.0001f;
    projection.data[12] = -1.0f;
    projection.data[13] = 1.0f;
    update_mvp();

    // Frees what the previous frame retired and, below, rewinds the dynamic buffers so that their
    // old contents are overwritten. A frame may therefore start only once the GPU has finished
    // with the commands of the one before.
    stale_buffers.clear();
    stale_textures.clear();
    for (DynamicBuffer* buffer : {&vertex_buffer, &index_buffer}) {
        buffer->offset = 0;
        if (buffer->mapped == nullptr) buffer->mapped = static_cast<uint8_t*>(buffer->buffer->map());
    }

    if (uses_intermediate) {
        const RenderTextureBarrier to_target{msaa ? msaa_target.get() : resolved_target.get(), RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
        list->setFramebuffer(target_framebuffer.get());
        // Cleared to transparent black, so pixels the UI does not touch leave the picture
        // underneath unchanged when end composites.
        list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    }
}

// Must follow start with the same list. When the frame drew to the intermediate target, this
// resolves it if multisampled, makes it readable and draws it over the given framebuffer; for a
// direct frame only the unmapping below remains to be done.
void RmlRenderInterface_Lumir_impl::end(RenderCommandList* list, RenderFramebuffer* framebuffer) {
    if (uses_intermediate) {
        const bool msaa = multisampling.sampleCount >= 2;
        if (msaa) {
            const RenderTextureBarrier to_resolve[] = {
                {msaa_target.get(), RenderTextureLayout::RESOLVE_SOURCE},
                {resolved_target.get(), RenderTextureLayout::RESOLVE_DEST},
            };
            list->barriers(RenderBarrierStage::COPY, nullptr, 0, to_resolve, 2);
            list->resolveTexture(resolved_target.get(), msaa_target.get());
        }
        const RenderTextureBarrier to_read{resolved_target.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_read, 1);

        list->setFramebuffer(framebuffer);
        const bool hdr = hdr_output_active();
        list->setPipeline(hdr ? hdr_pipeline.get() : composite_pipeline.get());
        list->setGraphicsPipelineLayout(hdr ? hdr_layout.get() : ui_layout.get());
        list->setGraphicsDescriptorSet(sampler_set.get(), 0);
        list->setGraphicsDescriptorSet(composite_texture_set.get(), 1);
        // The UI's draws leave their own scissor rectangle behind, perhaps a small one, so both
        // viewport and scissor are set back to the whole target before compositing.
        const RenderViewport viewport{0.0f, 0.0f, float(target_width), float(target_height), 0.0f, 1.0f};
        list->setViewports(&viewport, 1);
        const RenderRect rect{0, 0, target_width, target_height};
        list->setScissors(&rect, 1);
        const RenderVertexBufferView view{screen_triangle_buffer->at(0), screen_triangle_buffer_size};
        list->setVertexBuffers(0, &view, 1, &vertex_slot);

        PushConstants constants{};
        // The screen triangle's corners are already in clip space, so it goes through an identity
        // transform and the zero translation of the cleared constants.
        const Rml::Matrix4f identity;
        std::memcpy(constants.transform, identity.data, sizeof(constants.transform));
        constants.hdr_scale = hdr_output_sdr_scale();
        // The size has to equal the range declared in the bound layout: 76 bytes with the HDR
        // scale, 72 without it.
        list->setGraphicsPushConstants(0, &constants, 0, hdr ? 76 : 72);
        list->drawInstanced(3, 1, 0, 0);
    }
    for (DynamicBuffer* buffer : {&vertex_buffer, &index_buffer}) {
        if (buffer->mapped != nullptr) {
            buffer->buffer->unmap();
            buffer->mapped = nullptr;
        }
    }
    // From here until the next start, RenderGeometry returns without drawing.
    command_list = nullptr;
}

// ---- geometry -------------------------------------------------------------------

void RmlRenderInterface_Lumir_impl::resize_dynamic_buffer(DynamicBuffer& buffer, uint32_t size, bool map) {
    // The old buffer is unmapped before it is retired, because the mapped pointer belongs to that
    // buffer alone.
    if (buffer.mapped != nullptr) {
        buffer.buffer->unmap();
        buffer.mapped = nullptr;
    }
    // Draws recorded earlier in the frame still read the old buffer.
    if (buffer.buffer != nullptr) stale_buffers.push_back(std::move(buffer.buffer));
    // The new buffer starts empty at offset 0 and nothing is copied over: earlier draws hold views
    // into the retired buffer, and later ones use only the new one.
    buffer.buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, buffer.usage));
    buffer.capacity = size;
    buffer.offset = 0;
    if (map) buffer.mapped = static_cast<uint8_t*>(buffer.buffer->map());
}

// Hands out the next bytes of the buffer and returns their offset. When they do not fit, the
// buffer is replaced by one of 1.5 times the total: with a capacity of 10240, an offset of 10000
// and 1000 bytes wanted, the new size is 16500 and the returned offset is 0. The sum is taken in
// 64 bits so that it cannot wrap. Growth maps the new buffer, so this is for use within a frame.
uint32_t RmlRenderInterface_Lumir_impl::reserve(DynamicBuffer& buffer, uint32_t bytes) {
    if (uint64_t(buffer.offset) + bytes > buffer.capacity) {
        const uint64_t grown = (uint64_t(buffer.offset) + bytes) * 3 / 2;
        resize_dynamic_buffer(buffer, static_cast<uint32_t>(std::min<uint64_t>(grown, UINT32_MAX)), true);
    }
    const uint32_t at = buffer.offset;
    buffer.offset += bytes;
    return at;
}

// Copies the geometry into the frame's dynamic buffers and records one draw with the current
// scissor and transform. The engine's arrays are not needed after the call returns.
void RmlRenderInterface_Lumir_impl::RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices,
                                                   int num_indices, Rml::TextureHandle texture,
                                                   const Rml::Vector2f& translation) {
    if (command_list == nullptr || num_vertices <= 0 || num_indices <= 0) return;
    if (textures.count(texture) == 0) {
        // Two handles are built in and created on their first draw: 0 is a white pixel, which
        // GenerateTexture gives for empty images, and 1 is a transparent pixel, which LoadTexture
        // gives for a source it does not know.
        if (texture == 0 || texture == 1) {
            const Rml::byte pixel[4] = {Rml::byte(texture == 0 ? 255 : 0), Rml::byte(texture == 0 ? 255 : 0),
                                        Rml::byte(texture == 0 ? 255 : 0), Rml::byte(texture == 0 ? 255 : 0)};
            if (!create_texture(texture, pixel, 1, 1)) return;
        } else {
            // A released handle: its texture may be gone already.
            if (!reported_unknown_texture) {
                std::fprintf(stderr, "[zarnetui] A draw named texture %llu, which does not exist; skipped\n",
                             static_cast<unsigned long long>(texture));
                // Reported once for the renderer's lifetime, since such a draw can come back every
                // frame.
                reported_unknown_texture = true;
            }
            return;
        }
    }
    // Sizes stay below 2^32: the engine's counts are ints.
    const uint32_t vertex_size = uint32_t(num_vertices) * vertex_bytes;
    const uint32_t index_size = uint32_t(num_indices) * index_bytes;
    // The products are taken again in 64 bits because the 32-bit ones above may have wrapped;
    // those are used only after this check passes. The bound allows 107374182 vertices or
    // 536870911 indices a draw, and keeps each request small enough for reserve's capped growth to
    // hold.
    if (uint64_t(num_vertices) * vertex_bytes > UINT32_MAX / 2 || uint64_t(num_indices) * index_bytes > UINT32_MAX / 2) return;
    const uint32_t vertex_offset = reserve(vertex_buffer, vertex_size);
    const uint32_t index_offset = reserve(index_buffer, index_size);
    // The mapped pointers are read only after both reservations, as reserve may have replaced a
    // buffer and its mapping.
    std::memcpy(vertex_buffer.mapped + vertex_offset, vertices, vertex_size);
    std::memcpy(index_buffer.mapped + index_offset, indices, index_size);

    const RenderViewport viewport{0.0f, 0.0f, float(target_width), float(target_height), 0.0f, 1.0f};
    command_list->setViewports(&viewport, 1);
    RenderRect rect{0, 0, target_width, target_height};
    if (scissor_enabled) {
        // Vulkan refuses negative scissor offsets; the target bounds the rest.
        rect.left = std::clamp(scissor[0], 0, target_width);
        rect.top = std::clamp(scissor[1], 0, target_height);
        // The right edge comes from the unclamped x, so a region partly off the target keeps its
        // true extent: x = -10 with width 50 gives left 0 and right 40. The lower bound of
        // rect.left keeps the rectangle from turning inside out; a region wholly outside becomes
        // empty.
        rect.right = std::clamp(scissor[0] + std::max(scissor[2], 0), rect.left, target_width);
        rect.bottom = std::clamp(scissor[1] + std::max(scissor[3], 0), rect.top, target_height);
    }
    command_list->setScissors(&rect, 1);

    // Both views begin at this draw's own data, so the engine's indices, which count from 0 for
    // each call, work with a base vertex of 0.
    const RenderIndexBufferView index_view{index_buffer.buffer->at(index_offset), index_size, RenderFormat::R32_UINT};
    command_list->setIndexBuffer(&index_view);
    const RenderVertexBufferView vertex_view{vertex_buffer.buffer->at(vertex_offset), vertex_size};
    command_list->setVertexBuffers(0, &vertex_view, 1, &vertex_slot);

    TextureHandle& handle = textures.at(texture);
    // The upload left the texture in the copy layout. Its first draw records the change to the
    // shader-read layout, and later draws skip it.
    if (!handle.ready) {
        const RenderTextureBarrier to_read{handle.texture.get(), RenderTextureLayout::SHADER_READ};
        command_list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_read, 1);
        handle.ready = true;
    }
    command_list->setGraphicsDescriptorSet(handle.descriptor_set.get(), 1);

    PushConstants constants{};
    std::memcpy(constants.transform, mvp.data, sizeof(constants.transform));
    constants.translation[0] = translation.x;
    constants.translation[1] = translation.y;
    command_list->setGraphicsPushConstants(0, &constants, 0, 72);
    command_list->drawIndexedInstanced(uint32_t(num_indices), 1, 0, 0, 0);
}

void RmlRenderInterface_Lumir_impl::EnableScissorRegion(bool enable) { scissor_enabled = enable; }

void RmlRenderInterface_Lumir_impl::SetScissorRegion(int x, int y, int width, int height) {
    scissor[0] = x;
    scissor[1] = y;
    scissor[2] = width;
    scissor[3] = height;
}

void RmlRenderInterface_Lumir_impl::SetTransform(const Rml::Matrix4f* transform) {
    // A null transform puts the default matrix back. The product is then refreshed because draws
    // read mvp and not rml_transform.
    rml_transform = transform != nullptr ? *transform : Rml::Matrix4f();
    update_mvp();
}

// ---- textures -------------------------------------------------------------------

void RmlRenderInterface_Lumir_impl::submit_copy_list() {
    const RenderCommandList* lists[] = {copy_list.get()};
    copy_queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, copy_fence.get());
    // Blocks until the GPU has finished the copy. That is what lets callers reuse the single copy
    // list, overwrite or free the upload buffer, and draw with the texture as soon as this
    // returns.
    copy_queue->waitForCommandFence(copy_fence.get());
}

std::unique_ptr<RenderDescriptorSet> RmlRenderInterface_Lumir_impl::texture_set_for(const RenderTexture* texture) {
    std::unique_ptr<RenderDescriptorSet> set = texture_set_builder.create(device);
    // The set refers to the texture without owning it, so the two are stored, retired and freed
    // together in one TextureHandle. A null set is returned to the caller, which treats it as a
    // failed creation.
    if (set != nullptr) set->setTexture(texture_binding, texture, RenderTextureLayout::SHADER_READ);
    return set;
}

// Uploads tightly packed RGBA pixels and files the texture under the given handle. On failure
// nothing is added to the map, so the handle stays unknown.
bool RmlRenderInterface_Lumir_impl::create_texture(uint64_t handle, const Rml::byte* pixels, uint32_t width,
                                                   uint32_t height) {
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R8G8B8A8_UNORM));
    if (texture == nullptr) return false;
    const uint32_t row_bytes = width * 4;
    uint32_t pitch = 0, padding = 0;
    const bool padded = CalculateTextureRowWidthPadding(row_bytes, pitch, padding);
    const uint64_t needed = uint64_t(pitch) * height;
    // One upload buffer serves all calls and only grows, by half more than needed. Replacing or
    // rewriting it is possible because submit_copy_list has waited for the previous copy.
    if (texture_upload_capacity < needed) {
        texture_upload_capacity = needed * 3 / 2;
        texture_upload_buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(texture_upload_capacity));
    }
    auto* out = static_cast<uint8_t*>(texture_upload_buffer->map());
    if (!padded) {
        std::memcpy(out, pixels, uint64_t(row_bytes) * height);
    } else {
        // The source rows are packed but the copy expects each row to start at a multiple of
        // pitch, so they are placed one at a time. The footprint above the buffer counts in
        // texels, hence pitch / 4 below: a pitch of 512 bytes is 128 texels.
        for (uint32_t y = 0; y < height; y++) std::memcpy(out + uint64_t(y) * pitch, pixels + uint64_t(y) * row_bytes, row_bytes);
    }
    texture_upload_buffer->unmap();

    copy_list->begin();
    const RenderTextureBarrier to_copy{texture.get(), RenderTextureLayout::COPY_DEST};
    copy_list->barriers(RenderBarrierStage::COPY, nullptr, 0, &to_copy, 1);
    copy_list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get(), 0),
                                 RenderTextureCopyLocation::PlacedFootprint(texture_upload_buffer.get(),
                                                                            RenderFormat::R8G8B8A8_UNORM, width, height,
                                                                            1, pitch / 4, 0));
    copy_list->end();
    submit_copy_list();

    auto set = texture_set_for(texture.get());
    if (set == nullptr) return false;
    textures.try_emplace(handle, TextureHandle{std::move(texture), std::move(set), false});
    return true;
}

bool RmlRenderInterface_Lumir_impl::GenerateTexture(Rml::TextureHandle& texture_handle, const Rml::byte* source,
                                                    const Rml::Vector2i& source_dimensions) {
    // An empty image is not an error: it gets the built-in white texture.
    if (source_dimensions.x == 0 || source_dimensions.y == 0) {
        texture_handle = 0;
        return true;
    }
    // Keeps the size arithmetic in range: at the limit a row takes 65536 bytes and the whole image
    // 1 GiB.
    constexpr int max_side = 16384;
    if (source_dimensions.x < 0 || source_dimensions.y < 0 || source_dimensions.x > max_side ||
        source_dimensions.y > max_side || source == nullptr) {
        return false;
    }
    // The number is used up even if the creation fails, so a handle is not given out twice. The
    // counter has to stay above 1, as 0 and 1 are the built-in textures.
    texture_handle = next_texture_handle++;
    return create_texture(texture_handle, source, uint32_t(source_dimensions.x), uint32_t(source_dimensions.y));
}

bool RmlRenderInterface_Lumir_impl::LoadTexture(Rml::TextureHandle& texture_handle, Rml::Vector2i& texture_dimensions,
                                                const Rml::String& source) {
    ImageFromBytes queued;
    // Moves everything queued so far into the map, whichever source was asked for. The first image
    // under a name stays, and a later one with the same name is dropped. The name is copied out
    // first because the image itself is moved into the map.
    while (image_queue.try_dequeue(queued)) {
        const std::string name = queued.name;
        images.try_emplace(name, std::move(queued));
    }
    auto found = images.find(source);
    if (found == images.end()) {
        // An unknown source counts as loaded, with the transparent pixel as its texture, so the
        // element draws nothing instead of failing.
        texture_handle = 1;
        texture_dimensions = {1, 1};
        return true;
    }
    const ImageFromBytes& image = found->second;
    const RendererServices& services = get_renderer_services();
    auto upload_pixels = services.upload_rgba32 != nullptr ? services.upload_rgba32 : upload_rgba32;
    // Encoded images are decoded (bounded, and scaled to the size they are
    // drawn at) before anything is recorded; a refused one is named once.
    DecodedImage decoded;
    if (image.kind == ImageFromBytes::File && services.load_texture_from_bytes == nullptr) {
        std::string error;
        if (!decode_image_file(image.bytes.data(), image.bytes.size(), decoded, error)) {
            std::fprintf(stderr, "[zarnetui] Refused %s: %s\n", describe_image_source(source).c_str(), error.c_str());
            // Returning here is possible because the copy list has not been opened yet; after
            // begin, each path has to reach end and submit.
            return false;
        }
    }
    std::unique_ptr<RenderBuffer> upload;
    std::unique_ptr<RenderTexture> texture;
    copy_list->begin();
    if (image.kind == ImageFromBytes::File && services.load_texture_from_bytes != nullptr) {
        texture = services.load_texture_from_bytes(device, copy_list.get(), image.bytes.data(), image.bytes.size(),
                                                   upload);
    } else if (image.kind == ImageFromBytes::File) {
        texture = upload_pixels(device, copy_list.get(), decoded.rgba.data(), decoded.rgba.size(), decoded.width,
                                decoded.height, decoded.width * 4, upload);
    } else {
        texture = upload_pixels(device, copy_list.get(), image.bytes.data(), image.bytes.size(), image.width, image.height,
                                image.width * 4, upload);
    }
    copy_list->end();
    submit_copy_list();
    // The copy reads from this buffer, so it is let go only after submit_copy_list has waited. A
    // null texture is checked after that as well, which leaves the list closed and ready for the
    // next upload.
    upload.reset();
    if (texture == nullptr) return false;
    auto set = texture_set_for(texture.get());
    if (set == nullptr) return false;
    texture_handle = next_texture_handle++;
    // The size is read from the texture itself, as a decoder may have chosen another than the
    // queued image states, and before the move below empties the pointer. The image's bytes stay
    // in the map, so a released source can be loaded again.
    const RenderTextureDesc& desc = texture->getDesc();
    texture_dimensions = {int(desc.width), int(desc.height)};
    textures.emplace(texture_handle, TextureHandle{std::move(texture), std::move(set), false});
    return true;
}

void RmlRenderInterface_Lumir_impl::ReleaseTexture(Rml::TextureHandle texture_handle) {
    // The built-in textures are shared by many users and stay for the renderer's lifetime.
    if (texture_handle == 0 || texture_handle == 1) return;
    auto found = textures.find(texture_handle);
    if (found == textures.end()) return;
    // Draws recorded earlier in this frame may still sample it.
    stale_textures.push_back(std::move(found->second));
    // The handle is unknown from now on, while the texture and its set live on in stale_textures
    // until the next start.
    textures.erase(found);
}

bool RmlRenderInterface_Lumir_impl::queue_image(ImageFromBytes&& image) {
    // Raw pixels are checked here because the upload trusts the stated size: 64x64 needs 16384
    // bytes. Extra bytes are accepted. Encoded files have no size yet and are judged when
    // LoadTexture decodes them.
    if (image.kind == ImageFromBytes::RGBA32) {
        const uint64_t needed = uint64_t(image.width) * image.height * 4;
        if (image.width == 0 || image.height == 0 || image.bytes.size() < needed) {
            std::fprintf(stderr, "[zarnetui] Refused the image \"%s\": %zu bytes do not hold %ux%u RGBA pixels\n",
                         image.name.c_str(), image.bytes.size(), image.width, image.height);
            return false;
        }
    }
    return image_queue.enqueue(std::move(image));
}

// ---- the facade -------------------------------------------------------------------

RmlRenderInterface_Lumir::RmlRenderInterface_Lumir() = default;
// Defined here, where the implementation's type is complete, as the owning pointer needs that to
// delete it.
RmlRenderInterface_Lumir::~RmlRenderInterface_Lumir() = default;

void RmlRenderInterface_Lumir::init(orvane::RenderInterface* render_interface, RenderDevice* device) {
    // The old renderer is destroyed first, so two sets of GPU objects do not exist at once. If the
    // new constructor throws, impl stays null and the other methods do nothing.
    impl.reset();
    impl = std::make_unique<RmlRenderInterface_Lumir_impl>(render_interface, device);
}

void RmlRenderInterface_Lumir::reset() { impl.reset(); }

Rml::RenderInterface* RmlRenderInterface_Lumir::get_rml_interface() {
    // The pointer belongs to the implementation, so it must be fetched again after init and not
    // used after reset.
    return impl ? impl->GetAdaptedInterface() : nullptr;
}

void RmlRenderInterface_Lumir::start(RenderCommandList* command_list, int width, int height) {
    if (impl) impl->start(command_list, width, height);
}

void RmlRenderInterface_Lumir::end(RenderCommandList* command_list, RenderFramebuffer* framebuffer) {
    if (impl) impl->end(command_list, framebuffer);
}

bool RmlRenderInterface_Lumir::queue_image_from_bytes_file(const std::string& name, const std::vector<char>& bytes) {
    // Before init there is no queue to hold the image, so it is dropped and false returned; the
    // caller has to queue it again.
    return impl && impl->queue_image(ImageFromBytes{ImageFromBytes::File, 0, 0, name, bytes});
}

bool RmlRenderInterface_Lumir::queue_image_from_bytes_rgba32(const std::string& name, const std::vector<char>& bytes,
                                                             uint32_t width, uint32_t height) {
    return impl && impl->queue_image(ImageFromBytes{ImageFromBytes::RGBA32, width, height, name, bytes});
}

}  // namespace zarnetui
