#include <atomic>
#include <new>
#include <sstream>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/recompiler.hpp"

namespace N64Zarnet {
namespace {

std::atomic<void (*)(size_t)> unit_translation_hook{nullptr};

}  // namespace

void detail::set_unit_translation_hook(void (*hook)(size_t function_index)) { unit_translation_hook = hook; }

LiveGeneratorOutput recompile_unit_live(const Context& context, const LiveGeneratorInputs& inputs) {
    size_t current = SIZE_MAX;
    try {
        LiveGenerator generator(context.functions.size(), inputs);
        for (size_t i = 0; i < context.functions.size(); ++i) {
            current = i;
            if (auto hook = unit_translation_hook.load()) hook(i);
            // The text the translator writes besides the generator calls is not used here.
            std::ostringstream discarded;
            Refusal refusal;
            if (!recompile_function_custom(generator, context, i, discarded, {}, true, &refusal)) {
                LiveGeneratorOutput out;
                out.refusal = std::move(refusal);
                return out;
            }
        }
        current = SIZE_MAX;
        return generator.finish();
    } catch (const std::bad_alloc&) {
        // Everything the translation held is released on the way out.
        LiveGeneratorOutput out;
        out.refusal.function_index = current;
        out.refusal.address = current < context.functions.size() ? context.functions[current].vram : 0;
        out.refusal.reason = "ran out of memory";
        return out;
    }
}

}  // namespace N64Zarnet
