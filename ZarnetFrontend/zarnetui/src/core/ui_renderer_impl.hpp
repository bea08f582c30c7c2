// The implementation of the UI's render interface (internal; tests read it).
#pragma once

#include <concurrentqueue/concurrentqueue.h>
#include <zrml/Interfaces.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvane/render_interface.h"

namespace zarnetui {

// Image bytes queued under the source name the engine will ask for.
struct ImageFromBytes {
    // A File image leaves width and height at 0, while RGBA32 has to carry both because raw pixels
    // say nothing about their shape: 64 by 32 pixels take 64 * 32 * 4 = 8192 bytes.
    enum Kind : uint32_t { File = 0, RGBA32 = 1 };
    uint32_t kind = File;
    uint32_t width = 0;   // RGBA32 only
    uint32_t height = 0;  // RGBA32 only
    std::string name;
    std::vector<char> bytes;
};

class RmlRenderInterface_Lumir_impl : public Rml::RenderInterfaceCompatibility {
public:
    // Members are destroyed in reverse order, so the descriptor set goes before the texture it was
    // made for. Keep the texture declared first.
    struct TextureHandle {
        std::unique_ptr<orvane::RenderTexture> texture;
        std::unique_ptr<orvane::RenderDescriptorSet> descriptor_set;
        bool ready = false;  // moved to the shader-read layout
    };

    // A buffer that draws fill piece by piece: reserve hands out byte ranges starting at offset,
    // and capacity is the size in bytes at which it has to grow. Growing replaces the underlying
    // buffer, so a mapped pointer kept from before a reserve may be stale.
    struct DynamicBuffer {
        std::unique_ptr<orvane::RenderBuffer> buffer;
        uint32_t capacity = 0;
        uint32_t offset = 0;
        uint8_t* mapped = nullptr;
        orvane::RenderBufferFlags usage = 0;
    };

    // Throws std::runtime_error when an object cannot be made.
    RmlRenderInterface_Lumir_impl(orvane::RenderInterface* render_interface, orvane::RenderDevice* device);
    ~RmlRenderInterface_Lumir_impl() override;

    void RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                        Rml::TextureHandle texture, const Rml::Vector2f& translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    bool LoadTexture(Rml::TextureHandle& texture_handle, Rml::Vector2i& texture_dimensions,
                     const Rml::String& source) override;
    bool GenerateTexture(Rml::TextureHandle& texture_handle, const Rml::byte* source,
                         const Rml::Vector2i& source_dimensions) override;
    void ReleaseTexture(Rml::TextureHandle texture_handle) override;
    // Rml passes null to go back to no transform, so the pointer needs a check before it is read.
    void SetTransform(const Rml::Matrix4f* transform) override;

    // Opens a frame. draw_hook calls start, then the context's Update and Render, then end, with
    // the same command list throughout. The framebuffer arrives only with end, so draws recorded
    // in between cannot depend on it.
    void start(orvane::RenderCommandList* list, int width, int height);
    void end(orvane::RenderCommandList* list, orvane::RenderFramebuffer* framebuffer);

    // Takes over the image's bytes by move, so the caller's object should not be read afterwards.
    bool queue_image(ImageFromBytes&& image);

    // Read by tests.
    const orvane::RenderMultisampling& get_multisampling() const { return multisampling; }
    bool is_using_intermediate() const { return uses_intermediate; }
    size_t texture_count() const { return textures.size(); }
    bool has_texture(uint64_t handle) const { return textures.count(handle) != 0; }
    const DynamicBuffer& get_vertex_buffer() const { return vertex_buffer; }
    const DynamicBuffer& get_index_buffer() const { return index_buffer; }
    // The pointer getters from here on return null while the object behind them has not been made,
    // and ownership stays with this class.
    const orvane::RenderTexture* get_resolved_target() const { return resolved_target.get(); }
    const orvane::RenderTexture* get_msaa_target() const { return msaa_target.get(); }
    const orvane::RenderPipeline* get_ui_pipeline() const { return ui_pipeline.get(); }
    const orvane::RenderPipeline* get_msaa_pipeline() const { return msaa_pipeline.get(); }
    const orvane::RenderPipeline* get_composite_pipeline() const { return composite_pipeline.get(); }
    const orvane::RenderPipeline* get_hdr_pipeline() const { return hdr_pipeline.get(); }
    // Counts both lists together: 3 buffers and 2 textures waiting for destruction give 5.
    size_t stale_count() const { return stale_buffers.size() + stale_textures.size(); }

private:
    bool create_texture(uint64_t handle, const Rml::byte* pixels, uint32_t width, uint32_t height);
    void resize_dynamic_buffer(DynamicBuffer& buffer, uint32_t size, bool map);
    // Reserves `bytes` in the buffer (growing it by half again when full)
    // and returns the offset.
    uint32_t reserve(DynamicBuffer& buffer, uint32_t bytes);
    // Runs the recorded copy list on the copy queue and waits for it.
    void submit_copy_list();
    // Ownership of the new set passes to the caller, which has to keep it no longer than the
    // texture.
    std::unique_ptr<orvane::RenderDescriptorSet> texture_set_for(const orvane::RenderTexture* texture);
    void update_mvp();

    orvane::RenderInterface* render_interface;
    orvane::RenderDevice* device;
    int scissor[4] = {0, 0, 0, 0};
    int target_width = 0;
    int target_height = 0;
    orvane::RenderMultisampling multisampling;
    Rml::Matrix4f projection;
    Rml::Matrix4f rml_transform;
    Rml::Matrix4f mvp;
    std::unordered_map<uint64_t, TextureHandle> textures;
    // Counting from 2 keeps 0 and 1 out of the handles this counter gives. Rml uses 0 for geometry
    // without a texture, so a real texture must not get it.
    uint64_t next_texture_handle = 2;
    DynamicBuffer vertex_buffer;
    DynamicBuffer index_buffer;
    std::unique_ptr<orvane::RenderSampler> ui_sampler;
    std::unique_ptr<orvane::RenderShader> vertex_shader;
    std::unique_ptr<orvane::RenderShader> pixel_shader;
    std::unique_ptr<orvane::RenderDescriptorSet> sampler_set;
    orvane::RenderDescriptorSetBuilder texture_set_builder;
    std::unique_ptr<orvane::RenderPipelineLayout> ui_layout;
    std::unique_ptr<orvane::RenderPipeline> ui_pipeline;
    std::unique_ptr<orvane::RenderPipeline> msaa_pipeline;
    // The SDR composite of the intermediate target: premultiplied blending.
    std::unique_ptr<orvane::RenderPipeline> composite_pipeline;
    std::unique_ptr<orvane::RenderShader> hdr_pixel_shader;
    std::unique_ptr<orvane::RenderPipelineLayout> hdr_layout;
    std::unique_ptr<orvane::RenderPipeline> hdr_pipeline;
    bool uses_intermediate = false;
    // The framebuffer below is declared after both targets and is therefore destroyed before them.
    // Keep that order when adding a target.
    std::unique_ptr<orvane::RenderTexture> msaa_target;
    std::unique_ptr<orvane::RenderTexture> resolved_target;
    std::unique_ptr<orvane::RenderFramebuffer> target_framebuffer;
    std::unique_ptr<orvane::RenderDescriptorSet> composite_texture_set;
    std::unique_ptr<orvane::RenderBuffer> screen_triangle_buffer;
    uint32_t screen_triangle_buffer_size = 0;
    std::unique_ptr<orvane::RenderCommandQueue> copy_queue;
    std::unique_ptr<orvane::RenderCommandList> copy_list;
    std::unique_ptr<orvane::RenderCommandFence> copy_fence;
    // Since submit_copy_list waits for the copy to finish, one upload buffer, list and fence can
    // be used again for the next texture.
    std::unique_ptr<orvane::RenderBuffer> texture_upload_buffer;
    uint64_t texture_upload_capacity = 0;
    uint32_t texture_binding = 0;
    orvane::RenderInputSlot vertex_slot;
    // Borrowed from the caller of start and not owned here; null until a frame has begun.
    orvane::RenderCommandList* command_list = nullptr;
    // Kept apart from the rectangle because Rml switches clipping and sets the region in two
    // separate calls.
    bool scissor_enabled = false;
    // Objects draws recorded in the current frame may still use: destroyed
    // at the next start, when that frame's GPU work has finished.
    std::vector<std::unique_ptr<orvane::RenderBuffer>> stale_buffers;
    // Holds whole handles, so a texture's descriptor set stays alive as long as the texture does.
    std::vector<TextureHandle> stale_textures;
    // This queue accepts pushes from several threads at once. The images map below is a plain
    // std::map and has no such protection, so it needs one thread at a time.
    moodycamel::ConcurrentQueue<ImageFromBytes> image_queue{1024};
    std::map<std::string, ImageFromBytes> images;
    bool reported_unknown_texture = false;
};

}  // namespace zarnetui
