// Mod UI callbacks: a lock-free queue of element events and the game-thread
// entry point that runs them.

#include "zarnetui/ui_api_events.hpp"

#include <concurrentqueue/concurrentqueue.h>

#include <cstdio>
#include <cstring>

#include "ui_context_internal.hpp"

namespace zarnetui {

namespace {

struct QueuedCallback {
    ResourceId resource;
    Event event;
    UICallback callback;
};

moodycamel::ConcurrentQueue<QueuedCallback>& queued_callbacks() {
    // Never destroyed: producers may still queue while the process exits.
    static auto* queue = new moodycamel::ConcurrentQueue<QueuedCallback>(1024);
    return *queue;
}

uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Writes the record of `e` at `record`; false for event types without one
// (their calls are dropped).
bool write_record(uint8_t* rdram, gpr record, const Event& e) {
    using zarnet_mem::write_u32;
    write_u32(rdram, record, static_cast<uint32_t>(e.type));
    write_u32(rdram, record + 4, 0);
    write_u32(rdram, record + 8, 0);
    switch (e.type) {
    case EventType::Click: {
        const auto& click = std::get<EventClick>(e.variant);
        write_u32(rdram, record + 4, float_bits(click.x));
        write_u32(rdram, record + 8, float_bits(click.y));
        return true;
    }
    case EventType::Focus: write_u32(rdram, record + 4, std::get<EventFocus>(e.variant).active ? 1 : 0); return true;
    case EventType::Hover: write_u32(rdram, record + 4, std::get<EventHover>(e.variant).active ? 1 : 0); return true;
    case EventType::Enable: write_u32(rdram, record + 4, std::get<EventEnable>(e.variant).active ? 1 : 0); return true;
    case EventType::Drag: {
        const auto& drag = std::get<EventDrag>(e.variant);
        write_u32(rdram, record + 4, float_bits(drag.x));
        write_u32(rdram, record + 8, float_bits(drag.y));
        write_u32(rdram, record + 12, static_cast<uint32_t>(drag.phase));
        return true;
    }
    case EventType::Update: return true;
    case EventType::MenuAction:
        write_u32(rdram, record + 4, static_cast<uint32_t>(std::get<EventMenuAction>(e.variant).action));
        return true;
    default: return false;
    }
}

// Gives sp back its value from entry however the callbacks end.
class StackRestore {
public:
    StackRestore(zarnet_context* ctx, gpr sp) : ctx_(ctx), sp_(sp) {}
    ~StackRestore() { ctx_->r29 = sp_; }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;

private:
    zarnet_context* ctx_;
    gpr sp_;
};

// Closes an opened context when the scope ends.
class OpenContext {
public:
    explicit OpenContext(ContextId id) : id_(id) {}
    ~OpenContext() { id_.close(); }
    OpenContext(const OpenContext&) = delete;
    OpenContext& operator=(const OpenContext&) = delete;

private:
    ContextId id_;
};

}  // namespace

void queue_ui_callback(ResourceId resource, const Event& e, const UICallback& callback) {
    queued_callbacks().enqueue(QueuedCallback{resource, e, callback});
}

}  // namespace zarnetui

extern "C" void zarnet_run_ui_callbacks(uint8_t* rdram, zarnet_context* ctx) {
    using namespace zarnetui;
    const gpr record = ctx->r29;
    StackRestore restore(ctx, record);
    ctx->r29 = record - ui_event_record_size;

    QueuedCallback queued;
    while (queued_callbacks().try_dequeue(queued)) {
        if (!write_record(rdram, record, queued.event)) continue;
        // An element or context destroyed after its event was queued is not an
        // error of the mod: the call is skipped.
        if (!detail::try_open(queued.callback.context)) {
            std::fprintf(stderr, "[zarnetui] Skipped a UI callback: its context no longer exists\n");
            continue;
        }
        OpenContext open(queued.callback.context);
        Style* resource = detail::find_resource(queued.resource);
        if (resource == nullptr || !resource->is_element()) {
            std::fprintf(stderr, "[zarnetui] Skipped a UI callback: its element no longer exists\n");
            continue;
        }
        ctx->r4 = zarnet_sext32(queued.resource.slot_id);
        ctx->r5 = record;
        ctx->r6 = zarnet_sext32(static_cast<uint32_t>(queued.callback.userdata));
        TranslatedFunc* function = get_function(queued.callback.callback);
        function(rdram, ctx);
    }
}
