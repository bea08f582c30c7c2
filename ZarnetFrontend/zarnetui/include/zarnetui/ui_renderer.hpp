// The UI's drawing on the render interface.
//
// `RmlRenderInterface_Lumir` is what the UI state holds: `init` builds the
// drawing objects on the renderer's device, `start` and `end` enclose the
// engine's drawing of one frame on the frame's command list, and images built
// elsewhere are queued by name from any thread.
//
// Three ways to draw: straight into the caller's framebuffer (one sample, no
// HDR); into an 8-sample target that `end` resolves and composites (when the
// device has 8 samples for 8-bit BGRA); into an 8-bit target that `end`
// composites onto a 16-bit float HDR target in linear light (when HDR output
// is active). The intermediate target holds premultiplied colour, so the SDR
// composite blends it as such.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Rml {
class RenderInterface;
}

namespace orvane {
class RenderInterface;
class RenderDevice;
class RenderCommandList;
class RenderFramebuffer;
}  // namespace orvane

namespace zarnetui {

class RmlRenderInterface_Lumir_impl;

class RmlRenderInterface_Lumir {
public:
    RmlRenderInterface_Lumir();
    ~RmlRenderInterface_Lumir();

    // Builds the implementation on the device (replacing any previous one).
    // Throws std::runtime_error when a drawing object cannot be made.
    void init(orvane::RenderInterface* render_interface, orvane::RenderDevice* device);
    void reset();
    // The engine's render interface; null before init and after reset.
    Rml::RenderInterface* get_rml_interface();

    // Renderer's present thread.
    void start(orvane::RenderCommandList* command_list, int width, int height);
    void end(orvane::RenderCommandList* command_list, orvane::RenderFramebuffer* framebuffer);

    // Any thread. An image becomes a texture when the engine first asks for
    // its name; the first image queued under a name wins. False when there
    // is no implementation or the image is refused (raw pixels must cover
    // width x height x 4 bytes).
    bool queue_image_from_bytes_file(const std::string& name, const std::vector<char>& bytes);
    bool queue_image_from_bytes_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                                       uint32_t height);

    RmlRenderInterface_Lumir_impl* get_impl() { return impl.get(); }

private:
    std::unique_ptr<RmlRenderInterface_Lumir_impl> impl;
};

}  // namespace zarnetui
