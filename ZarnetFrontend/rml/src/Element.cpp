// Elements: identity, attributes, properties, tree operations, focus calls.

#include "Internal.h"

#include <algorithm>

namespace Rml {

// Destroys an element, or puts that off while an event is being dispatched, since code further up
// the stack may still be using it. The whole subtree is marked at that point. An element that has
// an instancer goes back to it instead of to delete.
void ElementDeleter::operator()(Element* element) const {
  if (!element) return;
  if (Detail::DispatchScope::Active()) {
    element->MarkPendingDestroy();
    Detail::DispatchScope::Defer(element);
    return;
  }
  if (ElementInstancer* instancer = element->GetInstancer()) instancer->ReleaseElement(element);
  else delete element;
}

Element::Element(const String& tag) : tag_(Detail::ToLower(tag)) {}

Element::~Element() {
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_ELEMENT)) p->OnElementDestroy(this);
  // Children go first so they never see a half-destroyed parent.
  while (!children_.empty()) {
    // During a dispatch the child is only deferred and can outlive this element, so its parent_
    // must be cleared before the pointer goes out of scope.
    ElementPtr child = std::move(children_.back());
    children_.pop_back();
    child->parent_ = nullptr;
  }
  // Moved to a local so that an OnDetach that calls back into this element finds an empty list
  // instead of changing the one being walked.
  std::vector<ListenerEntry> listeners = std::move(listeners_);
  for (const ListenerEntry& l : listeners) l.listener->OnDetach(this);
}

void Element::MarkPendingDestroy() {
  pending_destroy_ = true;
  for (auto& c : children_) c->MarkPendingDestroy();
}

// ---- Identity and attributes ----------------------------------------------

void Element::SetId(const String& id) { SetAttribute("id", id); }

// Adds or removes one class; asking for the state it already has restyles nothing. The class
// attribute is written directly, not through SetAttribute, because classes_ is already right and
// OnAttributeChange would only parse the text back into it. With classes a and b, removing a
// leaves the attribute as b.
void Element::SetClass(const String& class_name, bool activate) {
  auto it = std::find(classes_.begin(), classes_.end(), class_name);
  if (activate == (it != classes_.end())) return;
  if (activate) classes_.push_back(class_name);
  else classes_.erase(it);
  attributes_["class"] = GetClassNames();
  DirtySelectorInputs();
}

bool Element::IsClassSet(const String& class_name) const {
  return std::find(classes_.begin(), classes_.end(), class_name) != classes_.end();
}

void Element::SetClassNames(const String& class_names) { SetAttribute("class", class_names); }

String Element::GetClassNames() const {
  String out;
  for (const String& c : classes_) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

void Element::SetAttribute(const String& name, const Variant& value) {
  attributes_[name] = value;
  OnAttributeChange(ElementAttributes{{name, value}});
}

// All values are stored before the single notification, so OnAttributeChange runs with the
// complete set in place and the selectors are dirtied once.
void Element::SetAttributes(const ElementAttributes& attributes) {
  if (attributes.empty()) return;
  for (const auto& [name, value] : attributes) attributes_[name] = value;
  OnAttributeChange(attributes);
}

const Variant* Element::GetAttribute(const String& name) const {
  auto it = attributes_.find(name);
  return it == attributes_.end() ? nullptr : &it->second;
}

// An empty Variant stands for removal; OnAttributeChange recognises it by its type NONE.
void Element::RemoveAttribute(const String& name) {
  if (attributes_.erase(name) == 0) return;
  OnAttributeChange(ElementAttributes{{name, Variant()}});
}

// Turns changed attributes into element state: id and class are cached in members, style becomes
// local properties, and a name that starts with "on" becomes an event listener. It does not write
// attributes_, so callers must have updated that already.
void Element::OnAttributeChange(const ElementAttributes& changed) {
  bool restyle = false;
  for (const auto& [name, value] : changed) {
    const bool removed = value.GetType() == Variant::NONE;
    if (name == "id") {
      id_ = value.Get<String>();
    } else if (name == "class") {
      // The list is rebuilt from the text, split at white space, with repeats dropped and first
      // positions kept: "b a b" gives b, a.
      classes_.clear();
      String names = value.Get<String>();
      size_t i = 0;
      while (i < names.size()) {
        while (i < names.size() && Detail::IsSpace(names[i])) ++i;
        size_t start = i;
        while (i < names.size() && !Detail::IsSpace(names[i])) ++i;
        if (i > start) {
          String c = names.substr(start, i - start);
          if (!IsClassSet(c)) classes_.push_back(c);
        }
      }
    } else if (name == "style") {
      if (!removed) {
        // These declarations land in local_properties_, the same place as values set from code, so
        // for one property the later write wins.
        PropertyMap properties;
        StyleSheetSpecification::ParseDeclarationList(properties, value.Get<String>());
        for (const auto& [id, p] : properties) SetProperty(id, p);
      }
    } else if (name.size() > 2 && name[0] == 'o' && name[1] == 'n') {
      // Names are registered only once a listener exists, so markup cannot grow the event table.
      const String event = name.substr(2);
      // The old handler goes before the new one is added, so an event keeps at most one listener
      // owned by its attribute. An event whose name was never registered has no listener to
      // detach.
      if (EventId known = EventSpecification::GetId(event); known != EventId::Invalid) DetachAttributeListener(known);
      if (!removed) {
        if (EventListener* listener = Factory::InstanceEventListener(value.Get<String>(), this)) {
          // The last flag marks the entry as owned by the attribute, which is how
          // DetachAttributeListener tells it from listeners added through AddEventListener.
          listeners_.push_back({EventSpecification::GetIdOrInsert(event), listener, false, true});
          listener->OnAttach(this);
        }
      }
    }
    if (name == "src" && owner_document_) owner_document_->MarkLayoutDirty();  // a new intrinsic size
    restyle = true;  // attribute selectors may depend on any attribute
  }
  if (restyle) DirtySelectorInputs();
}

// Stops after one entry, because erasing invalidates the iterator and OnDetach may change
// listeners_ further. The entry is gone by the time OnDetach runs.
void Element::DetachAttributeListener(EventId id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->id == id && it->owned_by_attribute) {
      EventListener* l = it->listener;
      listeners_.erase(it);
      l->OnDetach(this);
      return;
    }
  }
}

void Element::SetPseudoClass(const String& pseudo_class, bool activate) {
  auto it = std::find(pseudo_classes_.begin(), pseudo_classes_.end(), pseudo_class);
  if (activate == (it != pseudo_classes_.end())) return;
  if (activate) pseudo_classes_.push_back(pseudo_class);
  else pseudo_classes_.erase(it);
  DirtySelectorInputs();
}

bool Element::IsPseudoClassSet(const String& pseudo_class) const {
  return std::find(pseudo_classes_.begin(), pseudo_classes_.end(), pseudo_class) != pseudo_classes_.end();
}

// ---- Properties -----------------------------------------------------------

bool Element::SetProperty(PropertyId id, const Property& property) {
  const PropertyDefinition* d = StyleSheetSpecification::GetPropertyDefinition(id);
  if (!d) return false;
  Property& slot = local_properties_[id];
  slot = property;
  slot.definition = d;
  // Descendants are dirtied only where their values can depend on this one: for inherited
  // properties, and for the font size, to which lengths further down may be relative.
  DirtyStyle(d->inherited || id == PropertyId::FontSize);
  return true;
}

// One declaration may yield several properties, so it is parsed whole before anything is set; if
// parsing fails the element stays unchanged.
bool Element::SetProperty(const String& name, const String& value) {
  PropertyMap parsed;
  if (!StyleSheetSpecification::ParsePropertyDeclaration(parsed, name, value)) return false;
  for (const auto& [id, p] : parsed) SetProperty(id, p);
  return true;
}

// Drops the local value so that the sheet, inherited or default value shows again; nothing is
// dirtied if there was none.
void Element::RemoveProperty(PropertyId id) {
  if (local_properties_.erase(id) == 0) return;
  const PropertyDefinition* d = StyleSheetSpecification::GetPropertyDefinition(id);
  DirtyStyle(d && (d->inherited || id == PropertyId::FontSize));
}

void Element::RemoveProperty(const String& name) {
  PropertyId id = StyleSheetSpecification::GetPropertyId(name);
  if (id != PropertyId::Invalid) RemoveProperty(id);
}

const Property* Element::GetLocalProperty(PropertyId id) const {
  auto it = local_properties_.find(id);
  return it == local_properties_.end() ? nullptr : &it->second;
}

// May have to match the style rules first, so this const method can still refill
// sheet_properties_.
const Property* Element::GetSheetProperty(PropertyId id) const {
  if (definition_dirty_) UpdateDefinition();
  auto it = sheet_properties_.find(id);
  return it == sheet_properties_.end() ? nullptr : &it->second;
}

// Resolves in order: local value, sheet value, the parent's result if the property is inherited,
// and last the default. For an inherited property set only on a grandparent, this element and its
// parent find nothing and the call climbs to it. Null means that the id has no definition.
const Property* Element::GetProperty(PropertyId id) const {
  if (const Property* p = GetLocalProperty(id)) return p;
  if (const Property* p = GetSheetProperty(id)) return p;
  const PropertyDefinition* d = StyleSheetSpecification::GetPropertyDefinition(id);
  if (!d) return nullptr;
  if (d->inherited && parent_) return parent_->GetProperty(id);
  return &d->default_value;
}

// Without a context the defaults of ComputeContext stay. The document itself skips root_font_size,
// because asking for its own computed values while they are being computed would recurse.
ComputeContext Element::MakeComputeContext() const {
  ComputeContext c;
  if (Context* context = GetContext()) {
    c.dp_ratio = context->GetDensityIndependentPixelRatio();
    Vector2i d = context->GetDimensions();
    c.viewport = {static_cast<float>(d.x), static_cast<float>(d.y)};
  }
  if (owner_document_ && owner_document_ != this) c.root_font_size = owner_document_->GetComputedValues().font_size;
  return c;
}

// Rebuilds sheet_properties_ from the matching rules and marks the computed values stale, since
// they rest on it. Text elements, and elements without a document or sheet, end up with no sheet
// properties; the early returns come after the clear for that reason.
void Element::UpdateDefinition() const {
  definition_dirty_ = false;
  style_dirty_ = true;
  sheet_properties_.clear();
  if (dynamic_cast<const ElementText*>(this) || !owner_document_) return;
  const StyleSheetContainerPtr& sheet = owner_document_->GetStyleSheetContainer();
  if (!sheet) return;
  std::vector<const StyleRule*> rules;
  sheet->MatchRules(this, rules);
  // Later rules overwrite earlier ones, so the order in which MatchRules lists them decides which
  // value wins.
  for (const StyleRule* rule : rules)
    for (const auto& [id, p] : rule->properties) sheet_properties_[id] = p;
}

namespace {

// Which kinds of computed values differ: anything that moves boxes, or only what is drawn.
struct Difference {
  bool layout = false;
  bool insets = false;  // top/right/bottom/left changed
  bool paint = false;
  bool opacity = false;
};

// Decides what UpdateComputedValues refreshes. A new member of ComputedValues that moves boxes or
// alters drawing needs a place in one of these comparisons, or a change to it alone would leave
// the old layout or picture standing.
Difference Compare(const ComputedValues& a, const ComputedValues& b) {
  Difference d;
  d.insets = a.top != b.top || a.right != b.right || a.bottom != b.bottom || a.left != b.left;
  d.layout = a.display != b.display || a.position != b.position || a.box_sizing != b.box_sizing || a.width != b.width ||
             a.height != b.height || a.min_width != b.min_width || a.min_height != b.min_height ||
             a.min_width_auto != b.min_width_auto || a.min_height_auto != b.min_height_auto ||
             a.max_width != b.max_width || a.max_height != b.max_height || a.margin_top != b.margin_top ||
             a.margin_right != b.margin_right || a.margin_bottom != b.margin_bottom || a.margin_left != b.margin_left ||
             a.padding_top != b.padding_top || a.padding_right != b.padding_right ||
             a.padding_bottom != b.padding_bottom || a.padding_left != b.padding_left ||
             a.border_top_width != b.border_top_width || a.border_right_width != b.border_right_width ||
             a.border_bottom_width != b.border_bottom_width || a.border_left_width != b.border_left_width ||
             a.overflow_x != b.overflow_x || a.overflow_y != b.overflow_y || a.font_family != b.font_family ||
             a.font_style != b.font_style || a.font_weight != b.font_weight || a.font_size != b.font_size ||
             a.letter_spacing != b.letter_spacing || a.line_height != b.line_height || a.text_align != b.text_align ||
             a.text_transform != b.text_transform || a.white_space != b.white_space ||
             a.flex_direction != b.flex_direction || a.flex_wrap != b.flex_wrap ||
             a.justify_content != b.justify_content || a.align_items != b.align_items ||
             a.align_self != b.align_self || a.flex_grow != b.flex_grow || a.flex_shrink != b.flex_shrink ||
             a.flex_basis != b.flex_basis || a.row_gap != b.row_gap || a.column_gap != b.column_gap;
  const bool same_transform = a.transform == b.transform || (a.transform && b.transform && *a.transform == *b.transform);
  d.opacity = a.opacity != b.opacity;
  d.paint = d.opacity || a.z_index != b.z_index || a.border_top_color != b.border_top_color ||
            a.border_right_color != b.border_right_color || a.border_bottom_color != b.border_bottom_color ||
            a.border_left_color != b.border_left_color || a.border_top_left_radius != b.border_top_left_radius ||
            a.border_top_right_radius != b.border_top_right_radius ||
            a.border_bottom_right_radius != b.border_bottom_right_radius ||
            a.border_bottom_left_radius != b.border_bottom_left_radius || a.background_color != b.background_color ||
            a.color != b.color || a.image_color != b.image_color || a.has_image_color != b.has_image_color ||
            a.visibility != b.visibility || !same_transform || a.transform_origin_x != b.transform_origin_x ||
            a.transform_origin_y != b.transform_origin_y;
  return d;
}

}  // namespace

// Brings computed_ up to date and marks only what the change affects. The definition comes first
// because UpdateDefinition sets style_dirty_, which the next test reads. The parent's values are
// fetched before the computation that takes them as input.
const ComputedValues& Element::UpdateComputedValues() const {
  if (definition_dirty_) UpdateDefinition();
  if (style_dirty_) {
    const ComputedValues* parent = parent_ ? &parent_->GetComputedValues() : nullptr;
    ComputedValues previous = computed_;
    ComputeValues(
        computed_, parent,
        [this](PropertyId id) -> const Property* {
          // Unlike GetProperty, this lookup stops at the sheet and returns null, leaving inherited
          // and default values to ComputeValues.
          if (const Property* p = GetLocalProperty(id)) return p;
          auto it = sheet_properties_.find(id);
          return it == sheet_properties_.end() ? nullptr : &it->second;
        },
        MakeComputeContext());
    style_dirty_ = false;
    ++style_compute_count_;
    // The first computation has nothing to compare with, so it counts as a layout and inset
    // change.
    Difference d = computed_once_ ? Compare(previous, computed_) : Difference{true, true, false};
    computed_once_ = true;
    if (d.layout && owner_document_) owner_document_->MarkLayoutDirty();
    // Moving a positioned box by its insets alone moves its subtree; static boxes ignore insets.
    if (d.insets && !d.layout && owner_document_ && computed_.position != Style::Position::Static)
      owner_document_->MarkPositionDirty(const_cast<Element*>(this));
    // An opacity change also dirties the geometry of the whole subtree; other changes touch only
    // this element's own.
    if (d.paint || d.layout) const_cast<Element*>(this)->DirtyGeometry(d.opacity);
    if (d.paint || d.layout || d.insets) DirtyPaint();
  }
  return computed_;
}

// Raises the generation counter of the owning context, or the global one for an element outside
// any context, so that a value remembered earlier no longer matches.
void Element::DirtyPaint() const {
  if (owner_document_ && owner_document_->context_) ++owner_document_->context_->paint_generation_;
  else ++Detail::GlobalPaintGeneration();
}

void Element::DirtyGeometry(bool descendants) {
  geometry_dirty_ = true;
  if (descendants)
    for (auto& c : children_) c->DirtyGeometry(true);
}

// Keeps the matched rules and asks only for new computed values; DirtyDefinition is the stronger
// form that also has the rules matched again.
void Element::DirtyStyle(bool descendants) {
  style_dirty_ = true;
  if (owner_document_) owner_document_->styles_dirty_ = true;
  if (descendants)
    for (auto& c : children_) c->DirtyStyle(true);
}

void Element::DirtyDefinition(bool descendants) {
  definition_dirty_ = style_dirty_ = true;
  if (owner_document_) owner_document_->styles_dirty_ = true;
  if (descendants)
    for (auto& c : children_) c->DirtyDefinition(true);
}

void Element::DirtySelectorInputs() {
  // Classes, attributes, pseudo-classes and the tree: render hooks may draw from any of them.
  DirtyPaint();
  // Descendants are included because a selector can name this element as an ancestor: giving it
  // the class open may change what a rule for paragraphs inside .open matches.
  DirtyDefinition(true);
  // Sibling combinators and structural pseudo-classes reach the siblings too.
  const StyleSheetContainerPtr* sheet = owner_document_ ? &owner_document_->GetStyleSheetContainer() : nullptr;
  if (parent_ && sheet && *sheet && (*sheet)->UsesSiblingSelectors())
    for (auto& c : parent_->children_)
      if (c.get() != this) c->DirtyDefinition(true);
}

// ---- Content --------------------------------------------------------------

void Element::SetInnerRML(const String& rml) {
  while (GetNumChildren() > 0) RemoveChild(GetChild(0));
  Detail::ParseMarkup(this, rml, nullptr);
}

namespace {
bool IsVoidTag(const String& tag) { return tag == "br" || tag == "img" || tag == "input"; }

void AppendRML(const Element* e, String& out) {
  for (int i = 0; i < e->GetNumChildren(); ++i) {
    const Element* c = e->GetChild(i);
    if (auto* text = dynamic_cast<const ElementText*>(c)) {
      out += Markup::Escape(text->GetText());
      continue;
    }
    out += '<' + c->GetTagName();
    std::vector<std::pair<String, String>> attributes;
    for (const auto& [k, v] : c->GetAttributes()) attributes.emplace_back(k, v.Get<String>());
    // Sorted so that the same attributes give the same text, whatever order the map holds them in.
    std::sort(attributes.begin(), attributes.end());
    for (const auto& [k, v] : attributes) out += ' ' + k + "=\"" + Markup::Escape(v) + '"';
    if (IsVoidTag(c->GetTagName()) && c->GetNumChildren() == 0) {
      out += "/>";
      continue;
    }
    out += '>';
    AppendRML(c, out);
    out += "</" + c->GetTagName() + '>';
  }
}
}  // namespace

String Element::GetInnerRML() const {
  String out;
  AppendRML(this, out);
  return out;
}

String Element::GetText() const {
  if (auto* text = dynamic_cast<const ElementText*>(this)) return text->GetText();
  String out;
  for (int i = 0; i < GetNumChildren(); ++i) out += GetChild(i)->GetText();
  return out;
}

// ---- Tree -------------------------------------------------------------------

void Element::SetOwnerDocumentRecursive(ElementDocument* document) {
  // A document is its own owner, so one found inside the subtree replaces the document passed
  // down, for itself and everything below it.
  if (auto* self = dynamic_cast<ElementDocument*>(this)) document = self;
  owner_document_ = document;
  for (auto& c : children_) c->SetOwnerDocumentRecursive(document);
}

// Takes ownership and returns the raw pointer, or null on failure. DOM children stay in front in
// children_ and the num_non_dom_children_ others at the tail: with three children, one of them
// non-DOM, a new DOM child lands at index 2.
Element* Element::AppendChild(ElementPtr element, bool dom_element) {
  if (!element) return nullptr;
  Element* e = element.get();
  if (e->parent_) {
    Log::Message(Log::LT_ERROR, "AppendChild: element <%s> already has a parent", e->tag_.c_str());
    (void)element.release();  // still owned by its parent
    return nullptr;
  }
  e->parent_ = this;
  e->dom_element_ = dom_element;
  if (dom_element) {
    children_.insert(children_.end() - num_non_dom_children_, std::move(element));
  } else {
    children_.push_back(std::move(element));
    ++num_non_dom_children_;
  }
  // The owner must be set before the dirtying below, which finds the style sheet and the
  // document's flags through owner_document_.
  e->SetOwnerDocumentRecursive(owner_document_);
  e->DirtySelectorInputs();
  if (owner_document_) owner_document_->MarkLayoutDirty();  // a re-inserted subtree may compute unchanged values
  OnChildAdd(e);
  return e;
}

Element* Element::InsertBefore(ElementPtr element, Element* adjacent) {
  if (!element) return nullptr;
  auto it = std::find_if(children_.begin(), children_.end(), [&](const ElementPtr& c) { return c.get() == adjacent; });
  // A null or unknown adjacent falls back to appending. An element that already has a parent is
  // passed on too, so that AppendChild reports it.
  if (it == children_.end() || element->parent_) return AppendChild(std::move(element));
  Element* e = element.get();
  e->parent_ = this;
  // Taking the neighbour's kind keeps the DOM children in front, since the new element lands
  // directly before adjacent and so in the same section of the list.
  e->dom_element_ = adjacent->dom_element_;
  if (!e->dom_element_) ++num_non_dom_children_;
  children_.insert(it, std::move(element));
  e->SetOwnerDocumentRecursive(owner_document_);
  e->DirtySelectorInputs();
  if (owner_document_) owner_document_->MarkLayoutDirty();  // a re-inserted subtree may compute unchanged values
  OnChildAdd(e);
  return e;
}

// Unlinks a child and hands its ownership to the caller; dropping the result destroys the subtree,
// or defers that during a dispatch. Null means that it was not a child. The context is told first,
// while the parent and document links are intact, so that it can let go of pointers such as drag_.
ElementPtr Element::RemoveChild(Element* element) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const ElementPtr& c) { return c.get() == element; });
  if (it == children_.end()) return nullptr;
  if (Context* context = GetContext()) context->OnElementDetach(element);
  OnChildRemove(element);
  // Re-find: the notifications above must not, but may, have changed the list.
  it = std::find_if(children_.begin(), children_.end(), [&](const ElementPtr& c) { return c.get() == element; });
  if (it == children_.end()) return nullptr;
  element->DirtySelectorInputs();  // while the siblings can still be reached
  if (owner_document_) owner_document_->MarkLayoutDirty();
  ElementPtr out = std::move(*it);
  children_.erase(it);
  if (!out->dom_element_) --num_non_dom_children_;
  out->parent_ = nullptr;
  // Cuts the subtree off from the document's sheet; the definitions are dirtied next so that
  // values matched from the old sheet do not survive.
  out->SetOwnerDocumentRecursive(nullptr);
  out->DirtyDefinition(true);
  return out;
}

// Reorders the DOM children only, as last stops before the non-DOM tail. With A, B, C, moving A to
// the end gives B, C, A, and moving C to the front gives C, A, B. The rest keep their order, and
// ownership does not change.
void Element::MoveChild(Element* child, bool to_end) {
  auto first = children_.begin(), last = children_.end() - num_non_dom_children_;
  auto it = std::find_if(first, last, [&](const ElementPtr& c) { return c.get() == child; });
  if (it == last) return;
  if (to_end) std::rotate(it, it + 1, last);
  else std::rotate(first, it, it + 1);
  child->DirtyPaint();  // paint order
}

int Element::GetNumChildren(bool include_non_dom) const {
  return static_cast<int>(children_.size()) - (include_non_dom ? 0 : num_non_dom_children_);
}

// The bound is the full list, so indices past the DOM children reach the non-DOM ones.
Element* Element::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[index].get();
}

Element* Element::GetFirstChild() const { return GetNumChildren() > 0 ? children_.front().get() : nullptr; }
Element* Element::GetLastChild() const { return GetNumChildren() > 0 ? children_[GetNumChildren() - 1].get() : nullptr; }

Element* Element::GetNextSibling() const {
  if (!parent_) return nullptr;
  const auto& s = parent_->children_;
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i].get() == this) return s[i + 1].get();
  return nullptr;
}

Element* Element::GetPreviousSibling() const {
  if (!parent_) return nullptr;
  const auto& s = parent_->children_;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i].get() == this) return s[i - 1].get();
  return nullptr;
}

// Searches depth first and starts with this element, so among duplicate ids the first one met in
// tree order wins.
Element* Element::GetElementById(const String& id) {
  if (id_ == id) return this;
  for (int i = 0; i < GetNumChildren(); ++i)
    if (Element* found = children_[i]->GetElementById(id)) return found;
  return nullptr;
}

// Leaves this element itself out, and appends to elements without clearing it. The constructor
// stores tag_ in lower case, so tag must be lower case to match.
void Element::GetElementsByTagName(ElementList& elements, const String& tag) {
  for (int i = 0; i < GetNumChildren(); ++i) {
    Element* c = children_[i].get();
    if (c->tag_ == tag) elements.push_back(c);
    c->GetElementsByTagName(elements, tag);
  }
}

Context* Element::GetContext() const { return owner_document_ ? owner_document_->GetDocumentContext() : nullptr; }

bool Element::IsAncestorOrSelfOf(const Element* element) const {
  for (; element; element = element->parent_)
    if (element == this) return true;
  return false;
}

// Visibility is judged from this element's own computed value alone. A display of none on an
// ancestor hides the subtree without changing the values further down, so finding it takes the
// walk up.
bool Element::IsVisible(bool include_ancestors) const {
  const ComputedValues& cv = GetComputedValues();
  if (cv.display == Style::Display::None || cv.visibility != Style::Visibility::Visible) return false;
  if (include_ancestors)
    for (const Element* p = parent_; p; p = p->parent_)
      if (p->GetComputedValues().display == Style::Display::None) return false;
  return true;
}

// ---- Focus and events -------------------------------------------------------

bool Element::Focus(bool focus_visible) {
  Context* context = GetContext();
  if (!context || GetComputedValues().focus == Style::Focus::None) return false;
  context->SetFocus(this, focus_visible);
  return true;
}

void Element::Blur() {
  Context* context = GetContext();
  // Only the element that holds the focus itself can give it up; a focused descendant is left
  // alone. The focus then passes to the nearest ancestor whose focus property is auto, or is
  // cleared if there is none.
  if (!context || context->GetFocusElement() != this) return;
  for (Element* p = parent_; p; p = p->parent_) {
    if (p->GetContext() == context && p->GetComputedValues().focus == Style::Focus::Auto) {
      context->SetFocus(p, false);
      return;
    }
  }
  context->SetFocus(nullptr, false);
}

void Element::Click() { DispatchEvent(EventId::Click); }

void Element::AddEventListener(const String& event, EventListener* listener, bool in_capture_phase) {
  AddEventListener(EventSpecification::GetIdOrInsert(event), listener, in_capture_phase);
}

// The element stores only the raw pointer and never deletes the listener, which must therefore
// stay alive until its OnDetach. Adding the same listener twice makes two entries.
void Element::AddEventListener(EventId id, EventListener* listener, bool in_capture_phase) {
  if (!listener) return;
  listeners_.push_back({id, listener, in_capture_phase, false});
  listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase) {
  RemoveEventListener(EventSpecification::GetId(event), listener, in_capture_phase);
}

// Event, listener and phase must all match, and one call removes one entry, so a listener added
// twice must be removed twice. The entry is erased before OnDetach, so it no longer points to a
// listener that deletes itself there.
void Element::RemoveEventListener(EventId id, EventListener* listener, bool in_capture_phase) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->id == id && it->listener == listener && it->capture == in_capture_phase) {
      listeners_.erase(it);
      listener->OnDetach(this);
      return;
    }
  }
}

}  // namespace Rml
