// The context registry, opening and closing, resources and the per-frame queues.

#include "zarnetui/ui_context.hpp"

#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <zrml/Core.h>

#include "slot_map/slot_map.hpp"
#include "ui_context_internal.hpp"
#include "velmoor/error_handling.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_state.hpp"

namespace zarnetui {

namespace {

// One UI context: its document, its resources and the work queued for the next update. The
// registry holds it through a unique_ptr, so its address stays the same while the registry grows
// and the raw `opened_context` pointer remains usable.
struct Context {
    // The root's slot is the first one of the resources.
    explicit Context(Rml::ElementDocument* document)
        : document(document), root_element(ResourceId{resources.emplace(nullptr)}, document) {}

    std::mutex mutex;
    // Must be declared before root_element: members are initialized in declaration order, and the
    // root's initializer already reserves a slot in here. A null entry is a slot that is reserved
    // but not filled yet.
    slot_map::SlotMap<std::unique_ptr<Style>> resources;
    Rml::ElementDocument* document;
    Document root_element;
    Element* autofocus_element = nullptr;
    std::vector<Element*> loose_elements;
    // Both queues hold ids, not pointers, so an element destroyed while it is queued is simply not
    // found later.
    std::set<ResourceId> to_update;
    std::vector<std::pair<ResourceId, std::string>> to_set_text;
    bool captures_input = true;
    bool captures_mouse = true;
};

// The registry shared by all threads. `lock` guards the maps, the style sheet and the context
// fields read without opening, such as the document and capture flags; a context's resources are
// instead guarded by having that context open.
struct ContextState {
    std::recursive_mutex lock;
    slot_map::SlotMap<std::unique_ptr<Context>> contexts;
    std::unordered_map<Rml::ElementDocument*, ContextId> documents;
    std::shared_ptr<Rml::StyleSheetContainer> base_style_sheet;
};

// Never destroyed: contexts must not be torn down by static destructors after
// the engine is gone, and fatal exits may happen on any thread.
ContextState& state() {
    static ContextState* s = new ContextState;
    return *s;
}

// Each thread has at most one open context. The pointer and the id are set together in try_open
// and cleared together in close; while they are set, this thread holds the UI lock and the
// context's mutex.
thread_local Context* opened_context = nullptr;
thread_local ContextId opened_context_id = ContextId::null();

// Call with the registry's lock held.
Context* resolve(ContextId id) {
    std::unique_ptr<Context>* found = state().contexts.get(id.slot_id);
    return found ? found->get() : nullptr;
}

Context* resolve_locked(ContextId id) {
    std::lock_guard lock(state().lock);
    return resolve(id);
}

// The open context when it is `id`: errors `none_open` / `other_open` otherwise.
Context* require_open(ContextId id, ContextErrorType none_open, ContextErrorType other_open) {
    if (opened_context == nullptr) context_error(id, none_open);
    if (opened_context_id != id) context_error(id, other_open);
    return opened_context;
}

// A live resource of `context`; null for dead ids and reserved, unfilled slots.
Style* find_in(Context* context, ResourceId id) {
    std::unique_ptr<Style>* found = context->resources.get(id.slot_id);
    return found ? found->get() : nullptr;
}

// A placeholder for contexts that have no document of their own, either for good or until loading
// has finished. Several contexts may share it.
Rml::ElementDocument* dummy_document() {
    // A document in no context; never destroyed (contexts may refer to it until exit).
    static Rml::ElementDocument* document = new Rml::ElementDocument("");
    return document;
}

// Destroys the root's children and the loose elements of the open context.
void clear_open_context(ContextId id, Context* context) {
    context->root_element.clear_children();
    // The list is moved out first because destroy_resource erases from context->loose_elements,
    // which would invalidate the iteration.
    std::vector<Element*> loose = std::move(context->loose_elements);
    context->loose_elements.clear();
    for (Element* element : loose) id.destroy_resource(element->get_resource_id());
}

// Destroys what a cleared context still holds: free-standing styles and
// elements without a parent (with their subtrees), while the context is open
// so that their destructors can use it.
void destroy_remaining_resources(ContextId id, Context* context) {
    // Ids are collected before anything is destroyed, since destroying changes the slot map being
    // walked. Elements with a parent are left out because they go with that parent's subtree.
    std::vector<ResourceId> roots;
    context->resources.for_each([&](uint32_t key, std::unique_ptr<Style>& style) {
        if (!style) return;
        const auto* element = style->is_element() ? static_cast<const Element*>(style.get()) : nullptr;
        if (element == nullptr || element->get_parent() == nullptr) roots.push_back(ResourceId{key});
    });
    for (ResourceId resource : roots) {
        // Destroying an earlier entry may have taken this one with it, and destroy_resource treats
        // a missing resource as fatal.
        if (find_in(context, resource) != nullptr) id.destroy_resource(resource);
    }
    // Elements whose parent never tracked them (a text parent) remain.
    std::vector<uint32_t> rest;
    context->resources.for_each([&](uint32_t key, std::unique_ptr<Style>&) { rest.push_back(key); });
    // Erasing also frees slots that were reserved but not filled, which the first pass skipped.
    for (uint32_t key : rest) context->resources.erase(key);
}

ContextId emplace_context(Rml::ElementDocument* document, bool record) {
    // The UI lock is taken before the registry's lock, the same order as in erase_context and
    // destroy_all_contexts. Reversing it in one place could deadlock two threads.
    std::lock_guard ui(ui_state_mutex());
    std::lock_guard lock(state().lock);
    uint32_t key;
    try {
        key = state().contexts.emplace(std::make_unique<Context>(document));
    } catch (const std::length_error&) {
        context_error(ContextId::null(), ContextErrorType::InternalError);
    }
    Context* context = resolve(ContextId{key});
    // The Context constructor left the root's slot null. Filling it with an Element over the same
    // document lets lookups by the root's id succeed like those of other elements.
    const ResourceId root = context->root_element.get_resource_id();
    *context->resources.get(root.slot_id) = std::make_unique<Element>(root, document);
    // The placeholder document is not recorded: contexts share it, so it could not identify one of
    // them.
    if (record) state().documents[document] = ContextId{key};
    return ContextId{key};
}

// Takes a context out of the registry and destroys it; the caller holds the
// UI lock and has nothing of it open.
void erase_context(ContextId id) {
    std::unique_ptr<Context> doomed;
    {
        std::lock_guard lock(state().lock);
        std::optional<std::unique_ptr<Context>> taken = state().contexts.take(id.slot_id);
        if (!taken) return;
        doomed = std::move(*taken);
        // The entry is removed only if it still names this context, because registering the same
        // document again points the entry at the newer context.
        auto found = state().documents.find(doomed->document);
        if (found != state().documents.end() && found->second == id) state().documents.erase(found);
    }
    // Destruction waits until the registry's lock is released, so destructors do not run under it.
    doomed.reset();
}

}  // namespace

// ---- errors ---------------------------------------------------------------

const char* context_error_message(uint32_t error) {
    // Indexed by the numeric value of ContextErrorType, so the order must match that enum; an
    // error added there needs its text at the same position here.
    static const char* const messages[] = {
        "Attempted to open a UI context without closing another UI context",
        "Attempted to open an invalid UI context",
        "Attempted to close a UI context without one being open",
        "Attempted to close a different UI context than the one that's open",
        "Attempted to destroy an invalid UI element",
        "Attempted to get the current UI context with no UI context open",
        "Attempted to create a UI resource with no open UI context",
        "Attempted to create a UI resource in a different UI context than the one that's open",
        "Attempted to update a UI element with no open UI context",
        "Attempted to update a UI element in a different UI context than the one that's open",
        "Attempted to set the text of a UI element with no open UI context",
        "Attempted to set the text of a UI element in a different UI context than the one that's open",
        "Attempted to get a UI resource with no open UI context",
        "Failed to get a UI resource from the current open UI context",
        "Attempted to destroy a UI resource with no open UI context",
        "Attempted to destroy a UI resource in a different UI context than the one that's open",
        "Attempted to destroy a UI resource that doesn't exist in the current context",
        "Attempted to get the document of an invalid UI context",
        "Attempted to get the autofocus element of an invalid UI context",
        "Attempted to set the autofocus element of an invalid UI context",
        "Internal error in UI context",
    };
    return error < std::size(messages) ? messages[error] : "Unknown UI context error";
}

// Reports the error and ends the process. Callers rely on it not returning: they go on to use
// pointers or keys that are valid only when no error was raised. The id is not part of the
// message.
void context_error(ContextId, ContextErrorType type) {
    const std::string text = std::string("Fatal error in mod - ") + context_error_message(static_cast<uint32_t>(type)) + ".";
    std::fprintf(stderr, "%s\n", text.c_str());
    // The process ends next, so the box is shown here rather than queued.
    detail::show_fatal_error(text.c_str());
    velmoor::error_handling::quick_exit("ZarnetFrontend/zarnetui/src/core/ui_context", 171, "context_error", 1);
}

// ---- the registry ---------------------------------------------------------

ContextId create_context() {
    // Opening below would be fatal with another context open, so this is checked before a document
    // is created.
    if (!opened_context_id.is_null()) context_error(ContextId::null(), ContextErrorType::OpenWithoutClosingPrevious);
    Rml::ElementDocument* document = create_empty_document();
    if (document == nullptr) throw std::runtime_error("A UI context needs the UI's document context, which does not exist yet");
    const ContextId id = emplace_context(document, true);
    id.open();
    // The engine resolves relative paths in a document against its source URL, so an empty
    // document is given the asset folder.
    document->SetSourceURL(file::get_asset_path("").string());
    document->Hide();
    id.close();
    return id;
}

ContextId create_context(const std::filesystem::path& path) {
    if (!opened_context_id.is_null()) context_error(ContextId::null(), ContextErrorType::OpenWithoutClosingPrevious);
    // Held from registration to the end, so no other thread can open the half-loaded context.
    // open() takes the same lock again on this thread, which works only because the lock is
    // recursive.
    std::lock_guard ui(ui_state_mutex());
    // The context starts on the placeholder document so that it can already be open, and thus the
    // current context, while load_document runs.
    const ContextId id = emplace_context(dummy_document(), false);
    id.open();
    Rml::ElementDocument* document = load_document(path);
    if (document == nullptr) {
        // erase_context expects the context to be closed, so close comes first. Failing to load is
        // an exception for the caller, not a fatal error.
        id.close();
        erase_context(id);
        throw std::runtime_error("Failed to load the UI document " + path.string());
    }
    {
        // get_document() and get_context_from_document() read these fields under the registry's
        // lock alone, so the swap from the placeholder happens under it too. The document is
        // recorded only now, as emplace_context was told not to.
        std::lock_guard lock(state().lock);
        opened_context->document = document;
        opened_context->root_element.replace_document(document);
        state().documents[document] = id;
    }
    id.close();
    return id;
}

ContextId create_context(Rml::ElementDocument* document) {
    // A null document is allowed and gives a context on the shared placeholder, which
    // get_context_from_document will not find.
    return document ? emplace_context(document, true) : emplace_context(dummy_document(), false);
}

// The context must exist and this thread must have no context open; both are fatal otherwise. Its
// contents are destroyed while it is open, because element teardown goes through destroy_resource,
// which requires that.
void destroy_context(ContextId id) {
    if (resolve_locked(id) == nullptr) context_error(id, ContextErrorType::DestroyInvalidContext);
    // Held across the close so that nobody opens the context between its
    // clearing and its removal.
    std::lock_guard ui(ui_state_mutex());
    detail::forget_shown_context(id);
    id.open();
    clear_open_context(id, opened_context);
    destroy_remaining_resources(id, opened_context);
    // Closing unlocks a mutex that lives inside the context, so it must come before the context is
    // erased.
    id.close();
    erase_context(id);
}

void destroy_all_contexts() {
    if (!opened_context_id.is_null()) context_error(ContextId::null(), ContextErrorType::OpenWithoutClosingPrevious);
    // The UI lock keeps every other thread out for the whole teardown; the
    // registry's lock is never held while a context's mutex is taken.
    std::lock_guard ui(ui_state_mutex());
    hide_all_contexts();
    // Ids are copied out so that the registry's lock can be released before each context is
    // opened.
    std::vector<ContextId> ids;
    {
        std::lock_guard lock(state().lock);
        state().contexts.for_each([&](uint32_t key, std::unique_ptr<Context>&) { ids.push_back(ContextId{key}); });
    }
    for (ContextId id : ids) {
        id.open();
        clear_open_context(id, opened_context);
        destroy_remaining_resources(id, opened_context);
        id.close();
    }
    std::lock_guard lock(state().lock);
    // By now the contexts hold no resources, so clearing the registry runs no resource destructors
    // that would need an open context.
    state().contexts.clear();
    state().documents.clear();
}

ContextId get_current_context() {
    if (opened_context_id.is_null()) context_error(ContextId::null(), ContextErrorType::GetContextWithoutOpen);
    return opened_context_id;
}

// Returns the id that was closed so the caller can reopen it afterwards, or the null id when
// nothing was open.
ContextId try_close_current_context() {
    const ContextId id = opened_context_id;
    if (!id.is_null()) id.close();
    return id;
}

ContextId get_context_from_document(Rml::ElementDocument* document) {
    std::lock_guard lock(state().lock);
    auto found = state().documents.find(document);
    // Unknown documents give the null id rather than an error.
    return found == state().documents.end() ? ContextId::null() : found->second;
}

// ---- opening and closing --------------------------------------------------

void ContextId::open() const {
    if (!detail::try_open(*this)) context_error(*this, ContextErrorType::OpenInvalidContext);
}

void ContextId::close() const {
    if (opened_context_id.is_null()) context_error(*this, ContextErrorType::CloseWithoutOpen);
    if (opened_context_id != *this) context_error(*this, ContextErrorType::CloseWrongContext);
    // Undoes try_open in reverse: the context's mutex is released first and the UI lock last.
    // While the UI lock is still held, nobody can destroy the context whose mutex is being
    // unlocked.
    opened_context->mutex.unlock();
    opened_context = nullptr;
    opened_context_id = ContextId::null();
    ui_state_mutex().unlock();
}

bool ContextId::open_if_not_already() const {
    // True means this call opened the context and the caller has to close it; false means an outer
    // scope owns the opening. If a different context is open, open() ends the process.
    if (opened_context_id == *this) return false;
    open();
    return true;
}

// ---- resources ------------------------------------------------------------

ResourceId ContextId::create_resource_impl(bool is_element) const {
    Context* context = require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    uint32_t key;
    try {
        // The slot is reserved empty because a Style takes its id in its constructor, before there
        // is an object to store. add_resource_impl fills the slot, or release_resource_slot gives
        // it back.
        key = context->resources.emplace(nullptr);
    } catch (const std::length_error&) {
        context_error(*this, ContextErrorType::InternalError);
    }
    // The tag bit lets process_updates recognise an element from its id alone.
    return ResourceId{is_element ? (key | element_tag_bit) : key};
}

Style* ContextId::add_resource_impl(ResourceId id, std::unique_ptr<Style>&& style) const {
    Context* context = require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    // Read before the move below, after which `style` is null.
    const bool is_element = style->is_element();
    std::unique_ptr<Style>* slot = context->resources.get(id.slot_id);
    if (slot == nullptr) context_error(*this, ContextErrorType::InternalError);
    // The slot gets its new content before the old object is destroyed, so a destructor that looks
    // up this id finds the replacement.
    std::unique_ptr<Style> previous = std::exchange(*slot, std::move(style));
    previous.reset();
    Style* stored = slot->get();
    if (is_element) {
        auto* element = static_cast<Element*>(stored);
        element->set_id(std::string(element->get_type_name()) + "-" + std::to_string(id.slot_id));
        // A new element is queued at once, so it receives an update event in the next
        // process_updates without asking for one.
        context->to_update.insert(id);
    }
    return stored;
}

void ContextId::release_resource_slot(ResourceId id) const {
    Context* context = require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    std::unique_ptr<Style>* slot = context->resources.get(id.slot_id);
    // Only a slot that is still empty is freed. A filled slot is left to destroy_resource, and a
    // dead id is ignored.
    if (slot != nullptr && *slot == nullptr) context->resources.erase(id.slot_id);
}

Style* ContextId::create_style() const {
    const ResourceId id = create_resource_impl(false);
    return add_resource_impl(id, std::make_unique<Style>(id));
}

void ContextId::add_loose_element(Element* element) const {
    Context* context = require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    // Remembers an element outside the root's tree, which clearing the root's children would not
    // reach; clear_open_context destroys it from this list.
    context->loose_elements.push_back(element);
}

void ContextId::destroy_resource(Element* element) const { destroy_resource(element->get_resource_id()); }

void ContextId::destroy_resource(Style* style) const { destroy_resource(style->get_resource_id()); }

void ContextId::destroy_resource(ResourceId id) const {
    Context* context = require_open(*this, ContextErrorType::DestroyResourceWithoutOpen, ContextErrorType::DestroyResourceInWrongContext);
    // The resource leaves the map before its destructor runs, so code called from the destructor
    // can no longer find it by id. An unfilled slot counts as not found, which is fatal.
    std::optional<std::unique_ptr<Style>> taken = context->resources.take(id.slot_id);
    if (!taken || *taken == nullptr) context_error(*this, ContextErrorType::DestroyResourceNotFound);
    if ((*taken)->is_element()) {
        // Nothing may keep pointing at the element once it is gone.
        auto* element = static_cast<Element*>(taken->get());
        // These references are dropped while the element is still alive; the destructor runs only
        // at the reset below.
        context->root_element.report_removed_element(element);
        std::erase(context->loose_elements, element);
        if (context->autofocus_element == element) context->autofocus_element = nullptr;
    }
    taken->reset();
}

void ContextId::clear_children() const {
    Context* context = require_open(*this, ContextErrorType::DestroyResourceWithoutOpen, ContextErrorType::DestroyResourceInWrongContext);
    clear_open_context(*this, context);
}

// ---- per-frame queues -----------------------------------------------------

void ContextId::queue_element_update(ResourceId id) const {
    Context* context = require_open(*this, ContextErrorType::UpdateElementWithoutContext, ContextErrorType::UpdateElementInWrongContext);
    if (id != context->root_element.get_resource_id() && find_in(context, id) == nullptr) {
        context_error(*this, ContextErrorType::UpdateElementInWrongContext);
    }
    // The set merges repeated requests: three calls for one element before the next
    // process_updates give it one event.
    context->to_update.insert(id);
}

void ContextId::queue_set_text(Element* element, std::string&& text) const {
    Context* context = require_open(*this, ContextErrorType::SetTextElementWithoutContext, ContextErrorType::SetTextElementInWrongContext);
    // The text is applied by process_updates, not here. Texts for one element are applied in the
    // order queued, so the last one stays.
    context->to_set_text.emplace_back(element->get_resource_id(), std::move(text));
}

void ContextId::process_updates() const {
    if (opened_context_id != *this || opened_context == nullptr) context_error(*this, ContextErrorType::InternalError);
    Context* context = opened_context;
    // The queue is swapped out before handlers run, so an element that requests another update
    // from its handler gets it in the next call instead of looping in this one.
    const std::set<ResourceId> to_update = std::exchange(context->to_update, {});
    const Event update = Event::update_event();
    for (ResourceId id : to_update) {
        // The root's event goes to the Document member, not to the Element stored in the root's
        // slot.
        if (id == context->root_element.get_resource_id()) {
            context->root_element.handle_event(update);
        } else if (id.is_element_id()) {
            // Looked up at this moment because an earlier handler in the loop may have destroyed
            // the element.
            if (Style* style = find_in(context, id)) static_cast<Element*>(style)->handle_event(update);
        }
    }
    // Taken after the update events, so a text queued by an update handler is applied in this same
    // call.
    const auto to_set_text = std::exchange(context->to_set_text, {});
    for (const auto& [id, text] : to_set_text) {
        Style* style = find_in(context, id);
        if (style != nullptr && style->is_element()) static_cast<Element*>(style)->get_rml_element()->SetInnerRML(text);
    }
}

// ---- queries --------------------------------------------------------------

Document* ContextId::get_root_element() const {
    std::lock_guard lock(state().lock);
    Context* context = resolve(*this);
    if (context == nullptr) context_error(*this, ContextErrorType::GetDocumentInvalidContext);
    // The pointer refers into the context itself and is valid only until the context is destroyed.
    // The context need not be open for this call.
    return &context->root_element;
}

Rml::ElementDocument* ContextId::get_document() const {
    std::lock_guard lock(state().lock);
    Context* context = resolve(*this);
    if (context == nullptr) context_error(*this, ContextErrorType::GetDocumentInvalidContext);
    return context->document;
}

Element* ContextId::get_autofocus_element() const {
    std::lock_guard lock(state().lock);
    Context* context = resolve(*this);
    if (context == nullptr) context_error(*this, ContextErrorType::GetAutofocusInvalidContext);
    return context->autofocus_element;
}

void ContextId::set_autofocus_element(Element* element) const {
    std::lock_guard lock(state().lock);
    Context* context = resolve(*this);
    if (context == nullptr) context_error(*this, ContextErrorType::SetAutofocusInvalidContext);
    // Kept as a raw pointer; destroy_resource resets it when that element is destroyed.
    context->autofocus_element = element;
}

Element* ContextId::get_last_focused_element() const { return get_root_element()->get_last_focused(); }

Element* ContextId::get_focused_element() const {
    Context* context = require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    Rml::ElementDocument* document = context->document;
    // The placeholder document belongs to no engine context, so such a context has no focused
    // element.
    Rml::Context* rml_context = document ? document->GetContext() : nullptr;
    Rml::Element* focus = rml_context ? rml_context->GetFocusElement() : nullptr;
    if (focus == nullptr) return nullptr;
    // Matched by engine element rather than by id: element ids repeat across
    // contexts, and the focus may sit in another context's document.
    Element* found = nullptr;
    context->resources.for_each([&](uint32_t, std::unique_ptr<Style>& style) {
        // for_each visits every slot, so the `found` test skips the remaining work after a match.
        // Reserved slots are null and must be passed over.
        if (found != nullptr || style == nullptr || !style->is_element()) return;
        auto* element = static_cast<Element*>(style.get());
        if (element->get_rml_element() == focus) found = element;
    });
    return found;
}

bool ContextId::captures_input() const {
    std::lock_guard lock(state().lock);
    Context* context = resolve(*this);
    // A context that no longer exists captures nothing. Unlike the getters above, the capture
    // queries and setters accept a dead id without an error.
    return context != nullptr && context->captures_input;
}

bool ContextId::captures_mouse() const {
    std::lock_guard lock(state().lock);
    Context* context = resolve(*this);
    return context != nullptr && context->captures_mouse;
}

void ContextId::set_captures_input(bool captures) const {
    std::lock_guard lock(state().lock);
    if (Context* context = resolve(*this)) context->captures_input = captures;
}

void ContextId::set_captures_mouse(bool captures) const {
    std::lock_guard lock(state().lock);
    if (Context* context = resolve(*this)) context->captures_mouse = captures;
}

// ---- resource ids ---------------------------------------------------------

namespace {
// Resource ids carry no context: they are looked up in whichever context this thread has open, so
// an id is meaningful only while its own context is open.
Style& resolve_resource(ResourceId id) {
    if (opened_context == nullptr) context_error(ContextId::null(), ContextErrorType::GetResourceWithoutOpen);
    Style* style = find_in(opened_context, id);
    if (style == nullptr) context_error(opened_context_id, ContextErrorType::GetResourceFailed);
    return *style;
}

Element* resolve_element(ResourceId id) {
    Style& style = resolve_resource(id);
    // Checked before the cast because an id may name a plain Style, and casting that to Element
    // would be undefined.
    if (!style.is_element()) context_error(opened_context_id, ContextErrorType::GetResourceFailed);
    return static_cast<Element*>(&style);
}
}  // namespace

Style& ResourceId::operator*() { return resolve_resource(*this); }
const Style& ResourceId::operator*() const { return resolve_resource(*this); }
Element* ResourceId::as_element() { return resolve_element(*this); }
const Element* ResourceId::as_element() const { return resolve_element(*this); }

// ---- framework lookups ----------------------------------------------------

namespace detail {

bool try_open(ContextId id) {
    if (!opened_context_id.is_null()) context_error(id, ContextErrorType::OpenWithoutClosingPrevious);
    UiMutex& ui = ui_state_mutex();
    // The UI lock comes first: it stops other threads from destroying the context between the
    // lookup and the locking of its mutex. On failure it is released again, so a false return
    // leaves no lock held and nothing to close.
    ui.lock();
    Context* context = resolve_locked(id);
    if (context == nullptr) {
        ui.unlock();
        return false;
    }
    // Nobody can destroy the context now: that needs the UI lock, held since above.
    context->mutex.lock();
    // From here until close(), both locks stay held by this thread, so open and close must happen
    // on the same thread.
    opened_context = context;
    opened_context_id = id;
    return true;
}

ContextId current_context() { return opened_context_id; }

// The non-fatal lookup: null when no context is open, the id is dead or the slot is unfilled.
Style* find_resource(ResourceId id) { return opened_context ? find_in(opened_context, id) : nullptr; }

void set_base_style_sheet(std::shared_ptr<Rml::StyleSheetContainer> sheet) {
    std::lock_guard lock(state().lock);
    state().base_style_sheet = std::move(sheet);
}

std::shared_ptr<Rml::StyleSheetContainer> get_base_style_sheet() {
    std::lock_guard lock(state().lock);
    // Returns a shared owner, so the caller's sheet stays alive even if another thread replaces
    // it.
    return state().base_style_sheet;
}

}  // namespace detail

}  // namespace zarnetui
