#pragma once
// Engine-internal state and helpers shared between the modules.

#include <zrml/Core.h>

#include <string_view>

namespace Rml::Detail {

// Plugins registered for an event class, in registration order.
std::vector<Plugin*> PluginsFor(int event_class);

// Checks the host's thread predicate (debug builds assert on it).
void CheckThread(const char* entry_point);

// Parses markup into `parent` (appended after its children). In document
// mode <rml>, <head> and <body> shape `document`. Never throws.
void ParseMarkup(Element* parent, std::string_view markup, ElementDocument* document_mode);

// Brings every computed value of a subtree up to date.
void FlushStyle(const Element* root);

// Releases every texture the engine holds, in every render interface, and
// drops parsed SVG files (shutdown; render interfaces must still exist).
void ReleaseAllTextures();

// Changes whenever a texture is released or forgotten (image sources, glyph
// atlas pages, SVG rasters): cached geometry that names a texture checks its
// handles again only after a change.
unsigned TextureEpoch();

// Changes whenever something that no single context owns changed in a way
// drawing may show (font faces loaded, elements outside any context). A
// context repeats its last frame only while this and its own count stand.
std::uint64_t& GlobalPaintGeneration();

// The transform of an element with computed values `cv` whose border box is
// at `position` with `size` (context pixels): its primitives in order around
// transform-origin, translate percentages of the border box. Identity when
// it has none.
Matrix4f TransformMatrix(const ComputedValues& cv, Vector2f position, Vector2f size, float dp_ratio);

// Lower-cases ASCII letters.
String ToLower(std::string_view text);
std::string_view Trim(std::string_view text);
bool IsSpace(char c);

// Elements shown in a document's top layer (open select boxes): hit before
// the rest of their document.
std::vector<Element*>& OpenTopLayer();

// Destruction deferred while events are being dispatched.
class DispatchScope {
public:
  DispatchScope();
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
  static bool Active();
  static void Defer(Element* element);
};

}  // namespace Rml::Detail
