#include "lumir/lumir_framebuffer_manager.h"

namespace Lumir {

Framebuffer *FramebufferManager::get(uint32_t, uint8_t, uint32_t, uint32_t) { return nullptr; }

Framebuffer *FramebufferManager::find(uint32_t) const { return nullptr; }

TileCopyMatch FramebufferManager::checkTileCopyTMEM(uint32_t, uint32_t, uint8_t, uint8_t, uint16_t) const {
    return TileCopyMatch{};
}

} // namespace Lumir
