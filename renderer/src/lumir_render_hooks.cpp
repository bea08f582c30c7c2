/*
 * Keeps one global set of render hooks behind a mutex and returns copies, so the lock is not held
 * while a caller uses them.
 */
#include "lumir/lumir_render_hooks.h"

#include <mutex>

namespace Lumir {

namespace {
std::mutex hooksMutex;
RenderHooks hooks;
}  // namespace

void SetRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit) {
    std::lock_guard lock(hooksMutex);
    hooks = {init, draw, deinit};
}

RenderHooks GetRenderHooks() {
    std::lock_guard lock(hooksMutex);
    return hooks;
}

// Separate getters may see different sets if SetRenderHooks runs between them.
RenderHookInit GetRenderHookInit() { return GetRenderHooks().init; }
RenderHookDraw GetRenderHookDraw() { return GetRenderHooks().draw; }
RenderHookDeinit GetRenderHookDeinit() { return GetRenderHooks().deinit; }

}  // namespace Lumir
