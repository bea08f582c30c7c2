// Element and listener instancing.

#include "Internal.h"

#include <zrml/Render.h>

namespace Rml {

ElementInstancer* OptionInstancer();  // src/ElementFormControlSelect.cpp

namespace {

// The built-in instancers live here by value, and the map holds plain pointers to them and to
// registered ones, which are not owned and must stay alive while registered.
struct Registry {
  ElementInstancerGeneric<Element> default_instancer;
  ElementInstancerGeneric<ElementDocument> document_instancer;
  ElementInstancerGeneric<ElementText> text_instancer;
  ElementInstancerGeneric<ElementFormControlInput> input_instancer;
  ElementInstancerGeneric<ElementFormControlSelect> select_instancer;
  ElementInstancerGeneric<ElementImage> image_instancer;
  ElementInstancerGeneric<ElementSVG> svg_instancer;
  std::unordered_map<String, ElementInstancer*> element_instancers;
  EventListenerInstancer* listener_instancer = nullptr;

  Registry() {
    element_instancers["body"] = &document_instancer;
    element_instancers["#text"] = &text_instancer;
    element_instancers["input"] = &input_instancer;
    element_instancers["select"] = &select_instancer;
    element_instancers["option"] = OptionInstancer();
    element_instancers["img"] = &image_instancer;
    element_instancers["svg"] = &svg_instancer;
  }
};

// Built on first use, so registration does not depend on the order in which static objects are set
// up.
Registry& R() {
  static Registry r;
  return r;
}

}  // namespace

namespace Factory {

void RegisterElementInstancer(const String& tag, ElementInstancer* instancer) {
  String key = Detail::ToLower(tag);
  // A null instancer removes the entry, after which the tag is made by the default instancer.
  if (instancer) R().element_instancers[key] = instancer;
  else R().element_instancers.erase(key);
}

// Tags are matched in lower case, and unknown ones get the default instancer, so the result is not
// null.
ElementInstancer* GetElementInstancer(const String& tag) {
  auto& map = R().element_instancers;
  auto it = map.find(Detail::ToLower(tag));
  return it == map.end() ? &R().default_instancer : it->second;
}

ElementPtr InstanceElement(Element* parent, const String& instancer_name, const String& tag,
                           const XMLAttributes& attributes) {
  // The instancer is looked up by its own name, which need not equal the tag given to the element.
  ElementInstancer* instancer = GetElementInstancer(instancer_name);
  ElementPtr element = instancer->InstanceElement(parent, tag, attributes);
  if (!element) {
    Log::Message(Log::LT_ERROR, "Instancer of <%s> made no element", tag.c_str());
    return nullptr;
  }
  element->SetInstancer(instancer);
  // Attributes are set before the plugins hear of the element, so OnElementCreate can read them.
  element->SetAttributes(attributes);
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_ELEMENT)) p->OnElementCreate(element.get());
  return element;
}

void RegisterEventListenerInstancer(EventListenerInstancer* instancer) { R().listener_instancer = instancer; }

// Returns null when no listener instancer has been registered.
EventListener* InstanceEventListener(const String& value, Element* element) {
  return R().listener_instancer ? R().listener_instancer->InstanceEventListener(value, element) : nullptr;
}

}  // namespace Factory
}  // namespace Rml
