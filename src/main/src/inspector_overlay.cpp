// The renderer's developer overlay is the tools' inspector.
#include "lumir/lumir_inspector.h"
#include "qrv/lumir_context.hpp"

namespace qrv {

namespace {

class InspectorOverlay final : public Lumir::DeveloperOverlay {
public:
    InspectorOverlay(orvane::RenderDevice* device, const orvane::RenderSwapChain* swap_chain,
                     Lumir::UserConfiguration::GraphicsAPI api, SDL_Window* window)
        : inspector_(device, swap_chain, api, window) {}
    void setIniPath(const std::filesystem::path& path) override { inspector_.setIniPath(path); }
    void newFrame() override { inspector_.newFrame(); }
    void endFrame() override { inspector_.endFrame(); }
    void draw(orvane::RenderCommandList* list) override { inspector_.draw(list); }
    bool handleSdlEvent(SDL_Event* event) override { return inspector_.handleSdlEvent(event); }

private:
    Lumir::Inspector inspector_;
};

} // namespace

Lumir::DeveloperOverlayFactory inspector_overlay_factory() {
    return [](orvane::RenderDevice* device, const orvane::RenderSwapChain* swap_chain,
              Lumir::UserConfiguration::GraphicsAPI api, SDL_Window* window) -> std::unique_ptr<Lumir::DeveloperOverlay> {
        return std::make_unique<InspectorOverlay>(device, swap_chain, api, window);
    };
}

} // namespace qrv
