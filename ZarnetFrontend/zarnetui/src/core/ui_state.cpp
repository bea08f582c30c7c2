#include "zarnetui/ui_state.hpp"

#include <zrml/Core.h>

namespace zarnetui {

void UiMutex::lock() {
    if (held_by_this_thread()) {
        ++depth_;
        return;
    }
    if (!mutex_.try_lock()) {
        ++waiting_;
        mutex_.lock();
        --waiting_;
    }
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
}

bool UiMutex::try_lock() {
    if (held_by_this_thread()) {
        ++depth_;
        return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void UiMutex::unlock() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id{}, std::memory_order_relaxed);
    mutex_.unlock();
}

// Only the owner ever stores its own id, so another thread never sees its id here.
bool UiMutex::held_by_this_thread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

UiMutex& ui_state_mutex() {
    // Never destroyed: threads may still take it while the process exits.
    static UiMutex* mutex = new UiMutex;
    return *mutex;
}

Rml::ElementDocument* create_empty_document() {
    std::lock_guard lock(ui_state_mutex());
    Rml::Context* context = Rml::GetContext("main");
    return context ? context->CreateDocument("body") : nullptr;
}

Rml::ElementDocument* load_document(const std::filesystem::path& path) {
    std::lock_guard lock(ui_state_mutex());
    Rml::Context* context = Rml::GetContext("main");
    return context ? context->LoadDocument(path.string()) : nullptr;
}

namespace {
std::string primary_font;
std::string primary_font_family;
}  // namespace

void register_primary_font(const std::string& font_file, const std::string& family) {
    primary_font = font_file;
    primary_font_family = family;
}

const std::string& get_primary_font() { return primary_font; }
const std::string& get_primary_font_family() { return primary_font_family; }

}  // namespace zarnetui
