// Non-fatal lookups of the context registry for the framework's own use.
#pragma once

#include <memory>

#include "zarnetui/ui_context.hpp"

namespace Rml {
class StyleSheetContainer;
}

namespace zarnetui::detail {

// Opens `id` as ContextId::open does, but returns false instead of ending the
// process when the id does not resolve.
bool try_open(ContextId id);
// The calling thread's open context; null when none.
ContextId current_context();
// The live resource of `id` in the calling thread's open context; null when
// no context is open or the id does not resolve there.
Style* find_resource(ResourceId id);

// The base style sheet that every loaded document gets after its own rules;
// null until the styling is set up.
void set_base_style_sheet(std::shared_ptr<Rml::StyleSheetContainer> sheet);
std::shared_ptr<Rml::StyleSheetContainer> get_base_style_sheet();

// Takes a context that is being destroyed out of the shown list (the
// caller holds the UI lock).
void forget_shown_context(ContextId id);
// Shows a fatal error on the calling thread and returns when the user closed
// it; does nothing while the UI state does not exist.
void show_fatal_error(const char* text);

}  // namespace zarnetui::detail
