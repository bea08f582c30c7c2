// The renderer's store of the three hooks through which an overlay (the
// UI) is drawn over every presented frame. The renderer knows nothing of the
// overlay beyond these: init once the GPU device exists, draw on the present
// thread for each presented frame after the game's image and before the
// present, deinit when the application ends. A null hook is not called.
#pragma once

namespace orvane {
class RenderInterface;
class RenderDevice;
class RenderCommandList;
class RenderFramebuffer;
}  // namespace orvane

namespace Lumir {

using RenderHookInit = void (*)(orvane::RenderInterface* renderInterface, orvane::RenderDevice* device);
using RenderHookDraw = void (*)(orvane::RenderCommandList* commandList, orvane::RenderFramebuffer* framebuffer);
using RenderHookDeinit = void (*)();

struct RenderHooks {
    RenderHookInit init = nullptr;
    RenderHookDraw draw = nullptr;
    RenderHookDeinit deinit = nullptr;
};

// Stores the hooks (replacing earlier ones). Set before the renderer's
// application is created; read by it afterwards.
void SetRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit);
RenderHooks GetRenderHooks();
RenderHookInit GetRenderHookInit();
RenderHookDraw GetRenderHookDraw();
RenderHookDeinit GetRenderHookDeinit();

}  // namespace Lumir
