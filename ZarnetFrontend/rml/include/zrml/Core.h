#pragma once
// The document engine's public API in one header, and its global entry points.

#include <zrml/ComputedValues.h>
#include <zrml/Context.h>
#include <zrml/Element.h>
#include <zrml/ElementDocument.h>
#include <zrml/ElementFormControls.h>
#include <zrml/Event.h>
#include <zrml/Factory.h>
#include <zrml/FontEngineInterface.h>
#include <zrml/Input.h>
#include <zrml/Interfaces.h>
#include <zrml/Property.h>
#include <zrml/Render.h>
#include <zrml/StyleSheet.h>
#include <zrml/Types.h>

namespace Rml {

bool Initialise();
// Destroys every context and tells the plugins.
void Shutdown();

void SetSystemInterface(SystemInterface* system_interface);
SystemInterface* GetSystemInterface();
void SetRenderInterface(RenderInterface* render_interface);
RenderInterface* GetRenderInterface();
void SetFileInterface(FileInterface* file_interface);
FileInterface* GetFileInterface();

// Creates a context; null when the name is taken.
Context* CreateContext(const String& name, Vector2i dimensions);
Context* GetContext(const String& name);
int GetNumContexts();
bool RemoveContext(const String& name);

void RegisterPlugin(Plugin* plugin);
void UnregisterPlugin(Plugin* plugin);

// Debug builds assert that engine entry points run where `check` says yes
// (the host passes "the UI lock is held").
void SetThreadCheck(std::function<bool()> check);

namespace Markup {
// Replaces `&`, `<`, `>` and `"` with entities, so text shows literally.
String Escape(const String& text);
}  // namespace Markup

}  // namespace Rml
