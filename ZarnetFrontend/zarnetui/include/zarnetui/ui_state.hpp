// The UI lock and the engine documents of the UI.
//
// The UI lock is recursive and guards everything that touches the document
// engine, which has no locks of its own: opening a context takes it (before
// the context's own mutex), and the per-frame draw holds it for its whole
// frame. Never wait for it while holding a context's mutex without it.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace Rml {
class Context;
class ElementDocument;
}  // namespace Rml

namespace zarnetui {

// A recursive mutex that knows whether the calling thread holds it.
class UiMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    bool held_by_this_thread() const;
    // Threads blocked in lock() at this moment.
    int waiting_threads() const { return waiting_.load(); }

private:
    std::mutex mutex_;
    std::atomic<int> waiting_{0};
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // written only by the owner
};

// The UI lock.
UiMutex& ui_state_mutex();

// A new empty engine document with the tag "body" in the engine context
// "main", under the UI lock; null when that context does not exist yet.
Rml::ElementDocument* create_empty_document();
// The document of a markup file, under the UI lock; null when it cannot be read.
Rml::ElementDocument* load_document(const std::filesystem::path& path);

// The program's primary font: its file (an asset name) and family name. The
// port records them at start-up, before the UI is set up; the base style
// sheet names the family.
void register_primary_font(const std::string& font_file, const std::string& family);
// Empty until registered.
const std::string& get_primary_font();
const std::string& get_primary_font_family();

}  // namespace zarnetui
