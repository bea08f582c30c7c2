// VI register states of visible pictures and a swap chain that only has a
// size, for the present-side tests.
#pragma once

#include <cstdint>

#include "lumir/lumir_vi.h"
#include "orvane/render_interface.h"

namespace lumir_test {

// A visible 32-bit picture of `width` x `height` pixels (`height` a
// multiple of 4) whose framebuffer starts at `address`; bit 3 of the status
// (gamma) with `gamma`.
inline Lumir::VI pictureVI(uint32_t width, uint32_t height, uint32_t address = 0x100000, bool gamma = false) {
    Lumir::VI vi;
    vi.status = 3 | (gamma ? 0x8u : 0u);
    vi.width = width;
    vi.origin = address + width * 4; // the origin points one row in
    vi.hStart = (0x6C << 16) | 0x2EC;
    vi.vStart = (0x25 << 16) | (0x25 + 2 * (height - 2)); // two half-lines per row
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// A swap chain that only has a size: the VI renderer's output size.
struct SizedSwapChain : orvane::RenderSwapChain {
    uint32_t width = 0, height = 0;
    bool present(uint32_t, orvane::RenderCommandSemaphore **, uint32_t) override { return true; }
    void wait() override {}
    bool resize() override { return true; }
    bool needsResize() const override { return false; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    orvane::RenderTexture *getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(orvane::RenderCommandSemaphore *, uint32_t *) override { return false; }
    orvane::RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return false; }
    uint32_t getRefreshRate() const override { return 0; }
    bool isVsyncEnabled() const override { return true; }
    orvane::RenderSwapChainColorSpace getColorSpace() const override { return {}; }
};

} // namespace lumir_test
