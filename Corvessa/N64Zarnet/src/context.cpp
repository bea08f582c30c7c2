/*
 * Moves a Context by exchanging fields with an empty one, and registers dependencies, imports,
 * events and callbacks in it. Entries are appended to vectors and known elsewhere by their
 * position, so each index is read from the vector's size before the push. The name maps hold those
 * same positions and must change together with the vectors. A dependency has to be added before
 * imports or events can refer to it by index.
 */
#include "N64Zarnet/context.hpp"

#include <utility>

namespace N64Zarnet {

// A default-constructed Context takes the source's fields, so the source is
// left as a default Context and can be filled again.
Context::Context(Context&& other) noexcept { swap_fields(other); }

// The old fields end up in `previous` and are released on return, leaving `other` default. Without
// the self check, they would be destroyed with `previous`.
Context& Context::operator=(Context&& other) noexcept {
    if (this == &other) return *this;
    Context previous;
    previous.swap_fields(*this);
    swap_fields(other);
    return *this;
}

// A field left out of this list would stay behind with its old owner on a move.
void Context::swap_fields(Context& o) noexcept {
    using std::swap;
    swap(ref_sections, o.ref_sections);
    swap(ref_symbols, o.ref_symbols);
    swap(ref_symbols_by_name, o.ref_symbols_by_name);
    swap(ref_sections_relocatable, o.ref_sections_relocatable);
    swap(sections, o.sections);
    swap(functions, o.functions);
    swap(functions_of_section, o.functions_of_section);
    swap(functions_at_vram, o.functions_at_vram);
    swap(section_remap, o.section_remap);
    swap(code_image, o.code_image);
    swap(skip_addend_check, o.skip_addend_check);
    swap(lookup_all_calls, o.lookup_all_calls);
    swap(dependencies, o.dependencies);
    swap(dependency_indices, o.dependency_indices);
    swap(import_symbols, o.import_symbols);
    swap(dependency_events, o.dependency_events);
    swap(dependency_event_indices, o.dependency_event_indices);
    swap(dependency_import_indices, o.dependency_import_indices);
    swap(replacements, o.replacements);
    swap(exported_functions, o.exported_functions);
    swap(callbacks, o.callbacks);
    swap(event_symbols, o.event_symbols);
    swap(hooks, o.hooks);
    swap(trace_entry, o.trace_entry);
}

bool Context::add_dependency(const std::string& name) {
    if (dependency_indices.count(name)) return false;
    const uint64_t index = dependencies.size();
    dependencies.push_back(name);
    dependency_indices.emplace(name, index);
    // Keeps one name map per dependency: adding a third gives it index 2 and grows both vectors to
    // 3.
    dependency_event_indices.resize(dependencies.size());
    dependency_import_indices.resize(dependencies.size());
    return true;
}

void Context::add_import_symbol(const std::string& name, size_t dependency_index) {
    const uint64_t index = import_symbols.size();
    // A repeated name within a dependency now maps to the newest symbol; the earlier one keeps its
    // index.
    dependency_import_indices[dependency_index][name] = index;
    import_symbols.push_back(ImportSymbol{name, IMPORT_SECTION, 0, true, dependency_index});
}

bool Context::add_dependency_event(const std::string& name, size_t dependency_index, size_t& event_index) {
    if (dependency_index >= dependencies.size()) return false;
    auto& events = dependency_event_indices[dependency_index];
    if (auto it = events.find(name); it != events.end()) {
        event_index = it->second;
        return true;
    }
    // Event indices run across all dependencies: if the first has two events, the second's first
    // event gets 2.
    event_index = dependency_events.size();
    dependency_events.push_back(DependencyEvent{dependency_index, name});
    events.emplace(name, event_index);
    return true;
}

bool Context::add_callback(size_t dependency_event_index, size_t function_index) {
    // Duplicates are kept, so one event can have several callbacks.
    callbacks.push_back(Callback{function_index, dependency_event_index});
    return true;
}

void Context::add_event_symbol(const std::string& name) {
    const uint64_t index = event_symbols.size();
    ref_symbols_by_name[name] = SymbolReference{EVENT_SECTION, index};
    event_symbols.push_back(EventSymbol{name, EVENT_SECTION, 0, true});
}

}  // namespace N64Zarnet
