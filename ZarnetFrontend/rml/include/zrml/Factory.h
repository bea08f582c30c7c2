#pragma once
// Instancers of elements and listeners, plugins and the factory.

#include <zrml/Types.h>

namespace Rml {

class EventListener;
class StyleSheetContainer;

class ElementInstancer {
public:
  virtual ~ElementInstancer() = default;
  virtual ElementPtr InstanceElement(Element* parent, const String& tag, const XMLAttributes& attributes) = 0;
  // Destroys an element this instancer made.
  virtual void ReleaseElement(Element* element) = 0;
};

// Instances `T(tag)` with new and releases with delete.
template <typename T>
class ElementInstancerGeneric : public ElementInstancer {
public:
  ElementPtr InstanceElement(Element*, const String& tag, const XMLAttributes&) override {
    return ElementPtr(new T(tag));
  }
  void ReleaseElement(Element* element) override { delete static_cast<T*>(element); }
};

class EventListenerInstancer {
public:
  virtual ~EventListenerInstancer() = default;
  // Makes the listener of an "on<event>" attribute; null for none. The
  // listener is detached (OnDetach) when the element drops it.
  virtual EventListener* InstanceEventListener(const String& value, Element* element) = 0;
};

class Plugin {
public:
  enum EventClasses { EVT_BASIC = 1 << 0, EVT_DOCUMENT = 1 << 1, EVT_ELEMENT = 1 << 2, EVT_ALL = 7 };
  virtual ~Plugin() = default;
  virtual int GetEventClasses() { return EVT_ALL; }
  virtual void OnInitialise() {}
  virtual void OnShutdown() {}
  virtual void OnContextCreate(Context* context) {}
  virtual void OnContextDestroy(Context* context) {}
  virtual void OnDocumentOpen(Context* context, const String& document_path) {}
  virtual void OnDocumentLoad(ElementDocument* document) {}
  virtual void OnDocumentUnload(ElementDocument* document) {}
  virtual void OnElementCreate(Element* element) {}
  virtual void OnElementDestroy(Element* element) {}
};

namespace Factory {
// The instancer is kept by pointer; the caller keeps it alive.
void RegisterElementInstancer(const String& tag, ElementInstancer* instancer);
ElementInstancer* GetElementInstancer(const String& tag);
// Makes an element of `tag` with its instancer (the default one for
// unregistered tags) and applies `attributes` as one attribute change.
ElementPtr InstanceElement(Element* parent, const String& instancer, const String& tag, const XMLAttributes& attributes);
// Parses a style sheet into a new container; never null.
SharedPtr<StyleSheetContainer> InstanceStyleSheetString(const String& text, const String& source_name = "[inline]");
// Reads and parses a style-sheet file; null (and a message) when it cannot be read.
SharedPtr<StyleSheetContainer> InstanceStyleSheetFile(const String& path);
void RegisterEventListenerInstancer(EventListenerInstancer* instancer);
EventListener* InstanceEventListener(const String& value, Element* element);
}  // namespace Factory

}  // namespace Rml
