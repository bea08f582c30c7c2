#pragma once
// The element tree: identity, attributes, classes, pseudo-classes, local
// properties and computed values, children, events and keyboard focus.
//
// Children are owned by their parent. DOM children come first, non-DOM
// children (parts an element makes for itself) after them. Removing an
// element hands ownership back; a dropped subtree is destroyed at once, or at
// the end of the outermost running dispatch when one runs.

#include <zrml/ComputedValues.h>
#include <zrml/Event.h>
#include <zrml/Property.h>

namespace Rml {

class EventDispatcher;
class LayoutEngine;
class Painter;

namespace Detail {
class Frame;
struct ElementGeometry;
struct ElementGeometryDeleter {
  void operator()(ElementGeometry* geometry) const;
};
}  // namespace Detail

enum class BoxArea : std::uint8_t { Margin, Border, Padding, Content };
enum BoxEdge : std::uint8_t { TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3 };

// An element's box after layout, in context pixels.
class Box {
public:
  // Size of an area.
  Vector2f GetSize(BoxArea area = BoxArea::Content) const;
  // Top-left of an area relative to the border box's top-left.
  Vector2f GetPosition(BoxArea area = BoxArea::Content) const;
  float GetEdge(BoxArea area, BoxEdge edge) const;  // margin, border or padding widths

  Vector2f content;                  // content-box size
  float padding[4] = {}, border[4] = {}, margin[4] = {};
};

enum class ScrollAlignment : std::uint8_t { Start, Center, End, Nearest };
enum class ScrollBehavior : std::uint8_t { Auto, Smooth, Instant };  // Auto = Instant
enum class ScrollParentage : std::uint8_t { All, Closest };
struct ScrollIntoViewOptions {
  ScrollAlignment vertical = ScrollAlignment::Start;
  ScrollAlignment horizontal = ScrollAlignment::Nearest;
  ScrollBehavior behavior = ScrollBehavior::Instant;
  ScrollParentage parentage = ScrollParentage::All;
};

// One run of a text node on one line.
struct TextFragment {
  String text;        // after white-space processing and text-transform
  Vector2f position;  // left end of the baseline, context pixels
  float width = 0;
  float line_top = 0, line_height = 0;  // the line box it sits in
};

class Element {
public:
  explicit Element(const String& tag);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Identity.
  const String& GetTagName() const { return tag_; }
  const String& GetId() const { return id_; }
  void SetId(const String& id);
  void SetClass(const String& class_name, bool activate);
  bool IsClassSet(const String& class_name) const;
  void SetClassNames(const String& class_names);
  String GetClassNames() const;
  const StringList& GetClassList() const { return classes_; }

  // Attributes. Every change runs OnAttributeChange with the changed names
  // (removed ones map to an empty Variant).
  void SetAttribute(const String& name, const Variant& value);
  void SetAttribute(const String& name, const char* value) { SetAttribute(name, Variant(value)); }
  void SetAttributes(const ElementAttributes& attributes);
  const Variant* GetAttribute(const String& name) const;
  template <typename T>
  T GetAttribute(const String& name, const T& default_value) const {
    const Variant* v = GetAttribute(name);
    return v ? v->Get<T>(default_value) : default_value;
  }
  bool HasAttribute(const String& name) const { return attributes_.count(name) != 0; }
  void RemoveAttribute(const String& name);
  const ElementAttributes& GetAttributes() const { return attributes_; }

  // Pseudo-classes set by the engine (focus, hover, active, checked, ...) or callers.
  void SetPseudoClass(const String& pseudo_class, bool activate);
  bool IsPseudoClassSet(const String& pseudo_class) const;
  const StringList& GetActivePseudoClasses() const { return pseudo_classes_; }

  // Properties. Local properties win over style sheets.
  bool SetProperty(PropertyId id, const Property& property);
  // Parses a declaration (shorthands expand); false when it was rejected.
  bool SetProperty(const String& name, const String& value);
  void RemoveProperty(PropertyId id);
  void RemoveProperty(const String& name);
  const Property* GetLocalProperty(PropertyId id) const;
  // The winning style-sheet declaration of that property, if any.
  const Property* GetSheetProperty(PropertyId id) const;
  const PropertyMap& GetLocalProperties() const { return local_properties_; }
  // The specified value in effect: local, inherited or initial.
  const Property* GetProperty(PropertyId id) const;
  const ComputedValues& GetComputedValues() const {
    return definition_dirty_ || style_dirty_ ? UpdateComputedValues() : computed_;
  }

  // Content.
  void SetInnerRML(const String& rml);
  String GetInnerRML() const;
  // Text content of the text descendants in tree order.
  String GetText() const;

  // Tree.
  Element* AppendChild(ElementPtr element, bool dom_element = true);
  Element* InsertBefore(ElementPtr element, Element* adjacent_element);
  ElementPtr RemoveChild(Element* element);
  Element* GetParentNode() const { return parent_; }
  int GetNumChildren(bool include_non_dom_elements = false) const;
  Element* GetChild(int index) const;
  Element* GetFirstChild() const;
  Element* GetLastChild() const;
  Element* GetNextSibling() const;
  Element* GetPreviousSibling() const;
  bool HasChildNodes() const { return GetNumChildren() > 0; }
  bool IsDomElement() const { return dom_element_; }
  Element* GetElementById(const String& id);
  void GetElementsByTagName(ElementList& elements, const String& tag);
  ElementDocument* GetOwnerDocument() const { return owner_document_; }
  Context* GetContext() const;
  bool IsAncestorOrSelfOf(const Element* element) const;

  // Geometry. Every getter first brings the owner document's style and
  // layout up to date. Elements with display none, and elements of a
  // document in no context, report zeros.
  const Box& GetBox();
  Vector2f GetAbsoluteOffset(BoxArea area = BoxArea::Border);
  float GetAbsoluteLeft();
  float GetAbsoluteTop();
  // Nearest positioned ancestor, else the document.
  Element* GetOffsetParent();
  // Border box relative to the offset parent's padding box.
  float GetOffsetLeft();
  float GetOffsetTop();
  float GetOffsetWidth();
  float GetOffsetHeight();
  float GetClientLeft();
  float GetClientTop();
  // Padding box minus scrollbars.
  float GetClientWidth();
  float GetClientHeight();

  // Scrolling (elements whose overflow is not visible). Offsets are clamped
  // to [0, scroll size - client size]; a change sends "scroll".
  float GetScrollLeft();
  float GetScrollTop();
  void SetScrollLeft(float offset);
  void SetScrollTop(float offset);
  // Scrollable extent from the padding box's top-left, at least the client size.
  float GetScrollWidth();
  float GetScrollHeight();
  // Thickness of the vertical (x) and horizontal (y) scrollbars; 0 when absent.
  Vector2f GetScrollbarSize();
  // Sum of the scroll offsets that move this element (its containing-block
  // chain); layout positions (boxes, text fragments) minus this are on screen.
  Vector2f GetAncestorScroll();
  // Scrolls the ancestors that clip so the border box comes into view.
  void ScrollIntoView(const ScrollIntoViewOptions& options);
  void ScrollIntoView(bool align_with_top = true);
  float GetDensityIndependentPixelRatio() const;

  // Own display not none and own computed visibility visible; with
  // include_ancestors the ancestors' display counts too.
  bool IsVisible(bool include_ancestors = false) const;

  // Focus. Focus fails only when computed focus is none or the element is in no context.
  bool Focus(bool focus_visible = false);
  // On the focus leaf: moves focus to the nearest ancestor that accepts it.
  void Blur();
  // Dispatches "click" without mouse parameters.
  void Click();

  // Events.
  void AddEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
  void AddEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);
  void RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
  void RemoveEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);
  // True when no listener stopped propagation.
  bool DispatchEvent(const String& type, const Dictionary& parameters = {});
  bool DispatchEvent(EventId id, const Dictionary& parameters = {});

  // Instancer that made this element, for its release.
  ElementInstancer* GetInstancer() const { return instancer_; }
  void SetInstancer(ElementInstancer* instancer) { instancer_ = instancer; }

  // Number of times this element's computed values were rebuilt (tests).
  unsigned GetStyleComputeCount() const { return style_compute_count_; }
  // Set when a paint-only computed value changed since the last clear; the
  // drawing code clears it after rebuilding the element's geometry.
  bool IsGeometryDirty() const { return geometry_dirty_; }
  void ClearGeometryDirty() { geometry_dirty_ = false; }
  // Number of pieces of geometry (background and borders, text, hook
  // drawing, scrollbar parts) generated for this element so far; drawing
  // reuses a piece while what it depends on is unchanged (tests).
  unsigned GetGeometryBuildCount() const { return geometry_build_count_; }

  // Drawing. OnRender draws what the element adds over its background,
  // borders and children (image content, carets, selections). An element in
  // the top layer paints after the rest of its document, unclipped.
  //
  // A context repeats its last frame without walking its documents while
  // nothing drawing reads has changed, so OnRender must draw only from the
  // element's computed values, layout, attributes, pseudo-classes and
  // textures; drawing that changes for any other reason (the time, state
  // kept elsewhere) calls Painter::RepaintNextFrame.
  virtual void OnRender(Painter& painter) {}
  void SetInTopLayer(bool in_top_layer) {
    if (in_top_layer == in_top_layer_) return;
    in_top_layer_ = in_top_layer;
    DirtyPaint();
  }
  bool IsInTopLayer() const { return in_top_layer_; }

protected:
  // Runs after every attribute change, markup attributes included; overrides
  // call the base first.
  virtual void OnAttributeChange(const ElementAttributes& changed_attributes);
  virtual void OnChildAdd(Element* child) {}
  virtual void OnChildRemove(Element* child) {}
  // Default action of an event nobody stopped, run on the target then its ancestors.
  virtual void ProcessDefaultAction(Event& event) {}

  // Values must be recomputed (local property or inherited value changed).
  void DirtyStyle(bool descendants);
  // Rules must be matched again (identity, attributes, pseudo-classes or structure changed).
  void DirtyDefinition(bool descendants);

private:
  friend class EventDispatcher;
  friend class ElementDocument;
  friend class Context;
  friend struct ElementDeleter;
  friend class LayoutEngine;
  friend class Detail::Frame;
  friend class ElementText;

  struct ListenerEntry {
    EventId id;
    EventListener* listener;
    bool capture;
    bool owned_by_attribute;
  };

  void SetOwnerDocumentRecursive(ElementDocument* document);
  // Moves a DOM child to the end or the start of the DOM children; no state changes.
  void MoveChild(Element* child, bool to_end);
  void MarkPendingDestroy();
  void DetachAttributeListener(EventId id);
  ComputeContext MakeComputeContext() const;
  void UpdateDefinition() const;
  const ComputedValues& UpdateComputedValues() const;
  // Restyles what a change of this element's selector inputs can reach.
  void DirtySelectorInputs();
  void DirtyGeometry(bool descendants);
  // Something this element draws, or where, may have changed: its context
  // draws its next frame by walking the documents again.
  void DirtyPaint() const;

  String tag_;
  String id_;
  StringList classes_;
  StringList pseudo_classes_;
  ElementAttributes attributes_;
  PropertyMap local_properties_;
  mutable PropertyMap sheet_properties_;  // winning declarations of the matched rules
  mutable ComputedValues computed_;
  mutable bool definition_dirty_ = true;
  mutable bool style_dirty_ = true;
  mutable bool computed_once_ = false;
  mutable bool geometry_dirty_ = true;
  mutable unsigned style_compute_count_ = 0;
  unsigned geometry_build_count_ = 0;
  std::unique_ptr<Detail::ElementGeometry, Detail::ElementGeometryDeleter> geometry_;  // drawing's cache

  Element* parent_ = nullptr;
  std::vector<ElementPtr> children_;
  int num_non_dom_children_ = 0;
  bool dom_element_ = true;
  bool pending_destroy_ = false;
  bool in_top_layer_ = false;
  bool text_node_ = false;  // an ElementText (drawing checks it for every element)
  ElementDocument* owner_document_ = nullptr;
  ElementInstancer* instancer_ = nullptr;
  std::vector<ListenerEntry> listeners_;

  Box box_;
  Vector2f position_;  // border-box top-left, context pixels, before any scrolling
  bool laid_out_ = false;
  Vector2f scroll_offset_;
  Vector2f scroll_size_;  // scrollable extent from the padding box's top-left
  Vector2f scrollbar_;    // vertical bar width (x), horizontal bar height (y)
  Vector2f relative_shift_;   // applied by position: relative
  Vector2f static_position_;  // margin-box origin an absolute box would have in flow

  void ScrollTo(Vector2f offset);  // clamped; sends "scroll" on a change
};

// A run of text; never a target of focus.
class ElementText : public Element {
public:
  explicit ElementText(const String& tag = "#text") : Element(tag) { text_node_ = true; }
  const String& GetText() const { return text_; }
  void SetText(const String& text);
  // Where layout put the text, line by line.
  const std::vector<TextFragment>& GetFragments() const { return fragments_; }

private:
  friend class LayoutEngine;
  String text_;
  std::vector<TextFragment> fragments_;
};

}  // namespace Rml
