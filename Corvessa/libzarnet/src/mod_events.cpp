// Mod events: one list of callbacks per global event index.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "velmoor/error_handling.hpp"
#include "zarnet/mod_code.hpp"

namespace zarnet::mods {

namespace {
// Written only while mods load, before any game thread runs.
std::vector<std::vector<EventCallback>> event_callbacks;
} // namespace

// Resizing keeps the callbacks in the lists that remain, so reset_events has to run between two
// loads or the old ones stay registered.
void setup_events(std::size_t num_events) { event_callbacks.resize(num_events); }

void register_event_callback(std::size_t event_index, std::size_t mod_index, GuestFunction func) {
    // The index is not checked here: setup_events must have made room for it first.
    event_callbacks[event_index].push_back({mod_index, func});
}

void finish_event_setup(const ModContext& context) {
    for (std::vector<EventCallback>& callbacks : event_callbacks) {
        // The sort is stable so that callbacks of one mod keep the order they were registered in.
        // Callbacks whose mods have order indexes 2, 0, 2 end up as 0, 2, 2.
        std::stable_sort(callbacks.begin(), callbacks.end(), [&](const EventCallback& a, const EventCallback& b) {
            return context.get_mod_order_index(a.mod_index) < context.get_mod_order_index(b.mod_index);
        });
    }
}

void reset_events() { event_callbacks.clear(); }

std::size_t num_event_lists() { return event_callbacks.size(); }

} // namespace zarnet::mods

extern "C" void zarnet_trigger_event(uint8_t* rdram, zarnet_context* ctx, uint32_t event_index) {
    using zarnet::mods::event_callbacks;
    if (event_index >= event_callbacks.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index,
                    event_callbacks.size());
        std::fflush(stdout);
        velmoor::error_handling::message_box("Encountered an error with loaded mods: event index out of bounds");
        velmoor::error_handling::quick_exit(__FILE__, __LINE__, "zarnet_trigger_event", 1);
    }
    // Every callback starts with the registers as they were at the trigger, and the calling code
    // gets them back unchanged. What a callback writes to rdram stays.
    const zarnet_context saved = *ctx;
    for (const zarnet::mods::EventCallback& callback : event_callbacks[event_index]) {
        std::get<TranslatedFunc*>(callback.func)(rdram, ctx);
        *ctx = saved;
    }
}
