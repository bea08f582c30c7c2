// UI contexts and their resources.
//
// A context is one screen of the UI: one engine document, the tree of UI
// elements built on it and the styles those elements own. Contexts live in a
// process-wide registry and are named by `ContextId`; the styles and elements
// of a context live in its resource table and are named by `ResourceId`. Both
// ids are 32-bit slot-map keys (bits 0-19 slot, 20-29 version, bit 30 set on
// element ids, bit 31 clear); the all-ones value means "none".
//
// A thread must open a context before it touches anything in it, and may have
// at most one open. Opening takes the UI lock (ui_state.hpp) and then the
// context's own mutex, so a context is used by one thread at a time and the
// engine, which has no locks of its own, is only ever driven under the UI
// lock. Lock order: UI lock, then a context's mutex, then the registry's lock
// (held only briefly, never while waiting for a context).
// Code that must act on another context closes its own first
// (`try_close_current_context`) and reopens it afterwards.
//
// Misuse (opening twice, using an id of another context, a stale id...) is
// fatal: "Fatal error in mod - <message>." and the process ends with status 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace Rml {
class ElementDocument;
}

namespace zarnetui {

class Style;
class Element;
class Document;

inline constexpr uint32_t element_tag_bit = 1u << 30;

// A resource of a context: a Style, or an Element when bit 30 is set. Resolves
// only in the context open on the calling thread.
struct ResourceId {
    uint32_t slot_id = 0xFFFFFFFFu;

    static constexpr ResourceId null() { return {}; }
    constexpr bool is_null() const { return slot_id == 0xFFFFFFFFu; }
    constexpr bool is_element_id() const { return (slot_id >> 30) == 1; }
    constexpr auto operator<=>(const ResourceId&) const = default;

    // The Style of this id in the open context. Error 12 with no open context,
    // 13 when the id is not a live resource there.
    Style& operator*();
    const Style& operator*() const;
    // The Element of this id in the open context; errors as above, and 13 as
    // well when the id names a Style, so a style id never passes for an element.
    Element* as_element();
    const Element* as_element() const;
};

class ContextId {
public:
    uint32_t slot_id = 0xFFFFFFFFu;

    static constexpr ContextId null() { return {}; }
    constexpr bool is_null() const { return slot_id == 0xFFFFFFFFu; }
    constexpr auto operator<=>(const ContextId&) const = default;

    // Opening and closing (any thread). open: error 0 when this thread already
    // has a context open, 1 when the id does not resolve; blocks while another
    // thread has it open. close: error 2 with nothing open, 3 when another
    // context is open.
    void open() const;
    void close() const;
    // False when this is already the thread's open context; else open() and true.
    bool open_if_not_already() const;

    // The factory of every element: constructs T with a new element id
    // followed by `args`, stores it as a resource of this (open) context and
    // returns it. The new element gets one Update at the next frame.
    template <typename T, typename... Args>
    T* create_element(Args&&... args) const;
    // A free-standing style of this (open) context. Errors 6, 7.
    Style* create_style() const;
    // Reserves a resource slot (element id when `is_element`). Errors 6, 7.
    ResourceId create_resource_impl(bool is_element) const;
    // Stores `style` in the reserved slot `id` and returns it; an element gets
    // its element id (type name, '-', the id in decimal) and a queued Update.
    // Errors 6, 7.
    Style* add_resource_impl(ResourceId id, std::unique_ptr<Style>&& style) const;
    // Releases a reserved slot that was never filled (a constructor threw).
    void release_resource_slot(ResourceId id) const;
    // An element hanging outside the root's tree, destroyed with the context.
    void add_loose_element(Element* element) const;

    // Per-frame queues. queue_element_update: error 8 with no open context, 9
    // when another is open or the id is neither a live resource of this
    // context nor its root's id. queue_set_text: errors 10, 11.
    void queue_element_update(ResourceId id) const;
    void queue_set_text(Element* element, std::string&& text) const;
    // Delivers the queued Updates, then the queued texts (this must be the open
    // context, else error 20). Called once per frame by the draw hook.
    void process_updates() const;

    // Destroying resources (this must be the open context: errors 14, 15; 16
    // when the id is not a live resource).
    void destroy_resource(Element* element) const;
    void destroy_resource(Style* style) const;
    void destroy_resource(ResourceId id) const;
    // Destroys the root's children and every loose element. Errors 14, 15.
    void clear_children() const;

    // Queries under the registry's lock.
    Document* get_root_element() const;                // error 17
    Rml::ElementDocument* get_document() const;        // error 17
    Element* get_autofocus_element() const;            // error 18
    void set_autofocus_element(Element* element) const;  // error 19
    Element* get_last_focused_element() const;         // error 17
    // The element of this context that has the engine's focus, or null.
    // Errors 6, 7.
    Element* get_focused_element() const;
    // False or ignored when the id does not resolve.
    bool captures_input() const;
    bool captures_mouse() const;
    void set_captures_input(bool captures) const;
    void set_captures_mouse(bool captures) const;
};

// Creates a context around a new empty document (hidden; relative sources
// resolve in the assets folder). The calling thread must have no context open
// (error 0). Throws std::runtime_error when the UI has no engine context.
ContextId create_context();
// Creates a context around the document loaded from `path`. Throws
// std::runtime_error, registering no context, when the document cannot be loaded.
ContextId create_context(const std::filesystem::path& path);
// Creates a context around an existing document (the dummy document for null).
ContextId create_context(Rml::ElementDocument* document);
// Destroys a context and everything in it, its document included. Error 4
// when the id does not resolve, 0 when the thread has another context open.
void destroy_context(ContextId id);
// Destroys every context (UI shutdown).
void destroy_all_contexts();
// The calling thread's open context; error 5 when none.
ContextId get_current_context();
// Closes the calling thread's open context and returns it; null when none.
ContextId try_close_current_context();
// The context created around `document`; null when none.
ContextId get_context_from_document(Rml::ElementDocument* document);

// The fatal context errors; the number selects the message.
enum class ContextErrorType : uint32_t {
    OpenWithoutClosingPrevious = 0,
    OpenInvalidContext = 1,
    CloseWithoutOpen = 2,
    CloseWrongContext = 3,
    DestroyInvalidContext = 4,
    GetContextWithoutOpen = 5,
    AddResourceWithoutOpen = 6,
    AddResourceToWrongContext = 7,
    UpdateElementWithoutContext = 8,
    UpdateElementInWrongContext = 9,
    SetTextElementWithoutContext = 10,
    SetTextElementInWrongContext = 11,
    GetResourceWithoutOpen = 12,
    GetResourceFailed = 13,
    DestroyResourceWithoutOpen = 14,
    DestroyResourceInWrongContext = 15,
    DestroyResourceNotFound = 16,
    GetDocumentInvalidContext = 17,
    GetAutofocusInvalidContext = 18,
    SetAutofocusInvalidContext = 19,
    InternalError = 20,
};

// The message of an error number ("Unknown UI context error" for others).
const char* context_error_message(uint32_t error);
// Reports "Fatal error in mod - <message>." and ends the process (status 1).
[[noreturn]] void context_error(ContextId id, ContextErrorType type);

template <typename T, typename... Args>
T* ContextId::create_element(Args&&... args) const {
    const ResourceId id = create_resource_impl(true);
    std::unique_ptr<T> element;
    try {
        element = std::make_unique<T>(id, std::forward<Args>(args)...);
    } catch (...) {
        release_resource_slot(id);
        throw;
    }
    return static_cast<T*>(add_resource_impl(id, std::move(element)));
}

}  // namespace zarnetui
