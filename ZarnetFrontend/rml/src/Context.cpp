// Contexts: documents, focus chain and keyboard input.

#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace Rml {
namespace {

// Leaf first; the context's root element is not part of any chain.
ElementList Chain(Element* leaf, const Element* root) {
  ElementList out;
  for (Element* e = leaf; e && e != root; e = e->GetParentNode()) out.push_back(e);
  return out;
}

bool Contains(const ElementList& list, const Element* e) { return std::find(list.begin(), list.end(), e) != list.end(); }

Dictionary KeyParameters(Input::KeyIdentifier key, int modifiers) {
  return {
      {"key_identifier", static_cast<int>(key)},
      {"ctrl_key", (modifiers & Input::KM_CTRL) != 0},
      {"shift_key", (modifiers & Input::KM_SHIFT) != 0},
      {"alt_key", (modifiers & Input::KM_ALT) != 0},
      {"meta_key", (modifiers & Input::KM_META) != 0},
  };
}

}  // namespace

Context::Context(const String& name, Vector2i dimensions)
    : name_(name), dimensions_(dimensions), root_(new Element("#root")) {}

Context::~Context() {
  UnloadAllDocuments();
  focus_ = hover_ = nullptr;
  active_chain_.clear();
  root_.reset();
}

void Context::SetDimensions(Vector2i dimensions) {
  if (dimensions == dimensions_) return;
  dimensions_ = dimensions;
  DirtyAllStyles();
}

void Context::SetDensityIndependentPixelRatio(float ratio) {
  if (!(ratio > 0) || ratio == dp_ratio_) return;
  dp_ratio_ = ratio;
  DirtyAllStyles();
}

void Context::DirtyAllStyles() {
  root_->DirtyStyle(true);
  for (int i = 0; i < GetNumDocuments(); ++i)
    if (ElementDocument* d = GetDocument(i)) d->MarkLayoutDirty();
}

ElementDocument* Context::CreateDocument(const String& instancer_name) {
  Detail::CheckThread("Context::CreateDocument");
  ElementPtr element = Factory::InstanceElement(nullptr, instancer_name, "body", {});
  auto* document = dynamic_cast<ElementDocument*>(element.get());
  if (!document) {
    Log::Message(Log::LT_ERROR, "Instancer '%s' did not make a document", instancer_name.c_str());
    return nullptr;
  }
  document->SetContext(this);
  document->SetProperty(PropertyId::Visibility, Property(static_cast<int>(Style::Visibility::Hidden), Unit::KEYWORD));
  root_->AppendChild(std::move(element));
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentOpen(this, "");
  document->DispatchEvent(EventId::Load);
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentLoad(document);
  return document;
}

ElementDocument* Context::LoadDocument(const String& path) {
  String text;
  if (!GetFileInterface()->LoadFile(path, text)) {
    Log::Message(Log::LT_ERROR, "Could not read document '%s'", path.c_str());
    return nullptr;
  }
  return LoadDocumentFromMemory(text, path);
}

ElementDocument* Context::LoadDocumentFromMemory(const String& rml, const String& source_url) {
  Detail::CheckThread("Context::LoadDocumentFromMemory");
  ElementPtr element = Factory::InstanceElement(nullptr, "body", "body", {});
  auto* document = dynamic_cast<ElementDocument*>(element.get());
  if (!document) return nullptr;
  document->SetContext(this);
  document->SetSourceURL(source_url);
  document->SetProperty(PropertyId::Visibility, Property(static_cast<int>(Style::Visibility::Hidden), Unit::KEYWORD));
  root_->AppendChild(std::move(element));
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentOpen(this, source_url);
  Detail::ParseMarkup(document, rml, document);
  if (!document->GetSheetSources().empty()) {
    auto sheet = std::make_shared<StyleSheetContainer>();
    for (const auto& source : document->GetSheetSources()) {
      if (!source.is_link) {
        sheet->LoadStyleSheet(source.text, source_url);
        continue;
      }
      String path;
      SystemInterface fallback;
      (GetSystemInterface() ? GetSystemInterface() : &fallback)->JoinPath(path, source_url, source.text);
      if (auto linked = Factory::InstanceStyleSheetFile(path)) sheet->MergeStyleSheetContainer(*linked);
    }
    document->SetStyleSheetContainer(std::move(sheet));
  }
  document->DispatchEvent(EventId::Load);
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentLoad(document);
  return document;
}

void Context::UnloadDocument(ElementDocument* document) {
  Detail::CheckThread("Context::UnloadDocument");
  if (!document || document->GetParentNode() != root_.get()) return;
  document->DispatchEvent(EventId::Unload);
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentUnload(document);
  OnElementDetach(document);  // the root belongs to no document, so RemoveChild cannot tell us
  ElementPtr doomed = root_->RemoveChild(document);
}

void Context::UnloadAllDocuments() {
  while (root_->GetNumChildren() > 0) {
    auto* document = dynamic_cast<ElementDocument*>(root_->GetChild(root_->GetNumChildren() - 1));
    if (document) UnloadDocument(document);
    else {
      Element* other = root_->GetChild(root_->GetNumChildren() - 1);
      OnElementDetach(other);
      ElementPtr doomed = root_->RemoveChild(other);
    }
  }
}

int Context::GetNumDocuments() const { return root_->GetNumChildren(); }

ElementDocument* Context::GetDocument(int index) const {
  return dynamic_cast<ElementDocument*>(root_->GetChild(index));
}

ElementDocument* Context::GetDocument(const String& id) const {
  for (int i = 0; i < root_->GetNumChildren(); ++i)
    if (root_->GetChild(i)->GetId() == id) return GetDocument(i);
  return nullptr;
}

namespace Detail {
void FlushStyle(const Element* root) {
  std::vector<const Element*> pending{root};
  while (!pending.empty()) {
    const Element* e = pending.back();
    pending.pop_back();
    e->GetComputedValues();
    for (int i = 0; i < e->GetNumChildren(true); ++i) pending.push_back(e->GetChild(i));
  }
}
}  // namespace Detail

void Context::Update() {
  Detail::CheckThread("Context::Update");
  root_->GetComputedValues();
  bool laid_out = false;
  for (int i = 0; i < GetNumDocuments(); ++i) {
    ElementDocument* d = GetDocument(i);
    if (!d) continue;
    if (d->styles_dirty_) {
      d->styles_dirty_ = false;
      Detail::FlushStyle(d);
    }
    laid_out |= d->IsLayoutDirty();
    d->UpdateDocument();
  }
  // Boxes may have moved under a resting pointer.
  if ((laid_out || hover_dirty_) && mouse_in_window_) UpdateHover(0);
  hover_dirty_ = false;
}

namespace {

// 2D affine map: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  Vector2f Apply(Vector2f p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  static Affine Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
};

// Maps a point of the transformed element back into layout coordinates; false
// when the transform collapses the element (nothing can be hit).
bool UntransformPoint(const ComputedValues& cv, Vector2f position, Vector2f size, float dp_ratio, Vector2f& p) {
  auto length = [&](const Transforms::NumericValue& v, float reference) {
    switch (v.unit) {
      case Unit::PERCENT: return v.number * reference / 100.f;
      case Unit::DP: return v.number * dp_ratio;
      case Unit::EM: return v.number * cv.font_size;
      default: return v.number;
    }
  };
  auto origin_of = [](const Style::LengthPercentage& v, float reference) {
    return v.type == Style::LengthPercentage::Percentage ? v.value * reference / 100.f : v.value;
  };
  const Vector2f origin = {position.x + origin_of(cv.transform_origin_x, size.x),
                           position.y + origin_of(cv.transform_origin_y, size.y)};
  Affine m = Affine::Translate(origin.x, origin.y);
  for (const TransformPrimitive& primitive : cv.transform->GetPrimitives()) {
    Affine step;
    std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, Transforms::TranslateX>) step = Affine::Translate(length(t.x, size.x), 0);
          else if constexpr (std::is_same_v<T, Transforms::TranslateY>) step = Affine::Translate(0, length(t.y, size.y));
          else if constexpr (std::is_same_v<T, Transforms::Translate2D>)
            step = Affine::Translate(length(t.x, size.x), length(t.y, size.y));
          else if constexpr (std::is_same_v<T, Transforms::ScaleX>) step.a = t.x;
          else if constexpr (std::is_same_v<T, Transforms::ScaleY>) step.d = t.y;
          else if constexpr (std::is_same_v<T, Transforms::Scale2D>) step.a = t.x, step.d = t.y;
          else if constexpr (std::is_same_v<T, Transforms::Rotate2D>) {
            float radians = t.angle.unit == Unit::RAD ? t.angle.number : t.angle.number * 3.14159265358979f / 180.f;
            float cs = std::cos(radians), sn = std::sin(radians);
            step = {cs, sn, -sn, cs, 0, 0};
          }
        },
        primitive.primitive);
    m = m * step;
  }
  m = m * Affine::Translate(-origin.x, -origin.y);
  const float det = m.a * m.d - m.b * m.c;
  if (std::abs(det) < 1e-12f) return false;
  const Vector2f q = {p.x - m.e, p.y - m.f};
  p = {(m.d * q.x - m.c * q.y) / det, (-m.b * q.x + m.a * q.y) / det};
  return true;
}

}  // namespace

Element* Context::HitTest(Element* e, Vector2f p) {
  if (dynamic_cast<ElementText*>(e)) return nullptr;
  const ComputedValues& cv = e->GetComputedValues();
  if (cv.display == Style::Display::None) return nullptr;
  // A transform moves the element and its subtree: test them in its untransformed frame.
  if (cv.transform && e->laid_out_) {
    Context* context = e->GetContext();
    if (!UntransformPoint(cv, e->position_, e->box_.GetSize(BoxArea::Border),
                          context ? context->GetDensityIndependentPixelRatio() : 1.f, p))
      return nullptr;
  }
  for (int i = e->GetNumChildren(true); i-- > 0;)
    if (Element* hit = HitTest(e->GetChild(i), p)) return hit;
  if (cv.visibility != Style::Visibility::Visible || cv.pointer_events == Style::PointerEvents::None) return nullptr;
  if (!e->laid_out_) return nullptr;
  // The document was brought up to date by the caller: read the boxes directly.
  Vector2f origin = e->position_;
  Vector2f size = e->box_.GetSize(BoxArea::Border);
  if (p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.x && p.y < origin.y + size.y) return e;
  return nullptr;
}

Element* Context::GetElementAtPoint(Vector2f point) {
  for (int i = GetNumDocuments(); i-- > 0;) {
    ElementDocument* d = GetDocument(i);
    if (!d) continue;
    const ComputedValues& cv = d->GetComputedValues();
    if (cv.visibility != Style::Visibility::Visible || cv.display == Style::Display::None) continue;
    d->UpdateDocument();
    if (Element* hit = HitTest(d, point)) return hit;
  }
  return nullptr;
}

Dictionary Context::MouseParameters(int button, int modifiers) const {
  Dictionary p{
      {"mouse_x", mouse_position_.x},
      {"mouse_y", mouse_position_.y},
      {"ctrl_key", (modifiers & Input::KM_CTRL) != 0},
      {"shift_key", (modifiers & Input::KM_SHIFT) != 0},
      {"alt_key", (modifiers & Input::KM_ALT) != 0},
      {"meta_key", (modifiers & Input::KM_META) != 0},
  };
  if (button >= 0) p["button"] = button;
  return p;
}

void Context::UpdateHover(int modifiers) {
  Element* leaf = mouse_in_window_ ? GetElementAtPoint(mouse_position_) : nullptr;
  if (leaf == hover_) return;
  Detail::DispatchScope scope;
  ElementList old_chain = Chain(hover_, root_.get());
  ElementList new_chain = Chain(leaf, root_.get());
  hover_ = leaf;
  ElementList leaving, entering;
  for (Element* e : old_chain)
    if (!Contains(new_chain, e)) leaving.push_back(e);
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it)
    if (!Contains(old_chain, *it)) entering.push_back(*it);
  for (Element* e : leaving) e->SetPseudoClass("hover", false);
  for (Element* e : entering) e->SetPseudoClass("hover", true);
  const Dictionary parameters = MouseParameters(-1, modifiers);
  for (Element* e : leaving)
    if (!e->pending_destroy_ && e->GetContext() == this) e->DispatchEvent(EventId::Mouseout, parameters);
  for (Element* e : entering)
    if (!e->pending_destroy_ && e->GetContext() == this) e->DispatchEvent(EventId::Mouseover, parameters);
  UpdateCursor();
}

void Context::UpdateCursor() {
  String cursor = hover_ ? hover_->GetComputedValues().cursor : String();
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (SystemInterface* s = GetSystemInterface()) s->SetMouseCursor(cursor_);
}

bool Context::ProcessMouseMove(int x, int y, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseMove");
  mouse_position_ = {static_cast<float>(x), static_cast<float>(y)};
  mouse_in_window_ = true;
  UpdateHover(key_modifier_state);
  Element* target = hover_ ? hover_ : root_.get();
  bool result = target->DispatchEvent(EventId::Mousemove, MouseParameters(-1, key_modifier_state));
  UpdateDrag(key_modifier_state);
  return result;
}

bool Context::ProcessMouseButtonDown(int button, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseButtonDown");
  Element* leaf = hover_;
  Element* target = leaf ? leaf : root_.get();
  bool result = target->DispatchEvent(EventId::Mousedown, MouseParameters(button, key_modifier_state));
  if (button != 0) return result;
  leaf = hover_;  // a handler may have removed it
  press_leaf_ = leaf;
  for (Element* e : active_chain_) e->SetPseudoClass("active", false);
  active_chain_ = Chain(leaf, root_.get());
  for (Element* e : active_chain_) e->SetPseudoClass("active", true);
  BeginDragCandidate(leaf);
  // A press focuses the nearest tab stop, else the nearest element that takes focus.
  Element* focus = nullptr;
  for (Element* e = leaf; e && e != root_.get() && !focus; e = e->GetParentNode()) {
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.tab_index == Style::TabIndex::Auto && cv.focus == Style::Focus::Auto) focus = e;
  }
  for (Element* e = leaf; e && e != root_.get() && !focus; e = e->GetParentNode())
    if (e->GetComputedValues().focus == Style::Focus::Auto) focus = e;
  if (focus) focus->Focus();
  return result;
}

bool Context::ProcessMouseButtonUp(int button, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseButtonUp");
  Element* target = hover_ ? hover_ : root_.get();
  const Dictionary parameters = MouseParameters(button, key_modifier_state);
  bool result = target->DispatchEvent(EventId::Mouseup, parameters);
  if (button != 0) return result;
  Element* pressed = press_leaf_;
  press_leaf_ = nullptr;
  for (Element* e : active_chain_) e->SetPseudoClass("active", false);
  active_chain_.clear();
  const bool dragged = EndDrag(key_modifier_state);
  if (pressed && pressed == hover_ && !dragged) pressed->DispatchEvent(EventId::Click, parameters);
  return result;
}

bool Context::ProcessMouseWheel(Vector2f delta, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseWheel");
  Element* target = hover_ ? hover_ : root_.get();
  Dictionary parameters = MouseParameters(-1, key_modifier_state);
  parameters["wheel_delta_x"] = delta.x;
  parameters["wheel_delta_y"] = delta.y;
  return target->DispatchEvent(EventId::Mousescroll, parameters);
}

void Context::ProcessMouseLeave() {
  Detail::CheckThread("Context::ProcessMouseLeave");
  mouse_in_window_ = false;
  UpdateHover(0);
}

void Context::SetFocus(Element* element, bool focus_visible) {
  if (element && element->GetContext() != this) return;
  if (element == focus_) {
    if (element && focus_visible) element->SetPseudoClass("focus-visible", true);
    return;
  }
  // Handlers may drop elements of either chain: keep them alive until the end.
  Detail::DispatchScope scope;
  ElementList old_chain = Chain(focus_, root_.get());
  ElementList new_chain = Chain(element, root_.get());
  focus_ = element;

  ElementList leaving, entering;
  for (Element* e : old_chain)
    if (!Contains(new_chain, e)) leaving.push_back(e);
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it)
    if (!Contains(old_chain, *it)) entering.push_back(*it);

  for (Element* e : old_chain) e->SetPseudoClass("focus-visible", false);
  for (Element* e : leaving) e->SetPseudoClass("focus", false);
  for (Element* e : entering) e->SetPseudoClass("focus", true);
  if (element && focus_visible) element->SetPseudoClass("focus-visible", true);

  for (Element* e : leaving)
    if (!e->pending_destroy_ && e->GetContext() == this) e->DispatchEvent(EventId::Blur);
  for (Element* e : entering)
    if (!e->pending_destroy_ && e->GetContext() == this) e->DispatchEvent(EventId::Focus);
}

ElementDocument* Context::TopmostShownDocument(const ElementDocument* excluding) const {
  for (int i = root_->GetNumChildren(); i-- > 0;) {
    ElementDocument* d = GetDocument(i);
    if (d && d != excluding && d->GetComputedValues().visibility == Style::Visibility::Visible &&
        d->GetComputedValues().display != Style::Display::None)
      return d;
  }
  return nullptr;
}

void Context::OnDocumentHidden(ElementDocument* document) {
  if (!focus_ || !document->IsAncestorOrSelfOf(focus_)) return;
  SetFocus(TopmostShownDocument(document), false);
}

void Context::OnElementDetach(Element* element) {
  if (focus_ && element->IsAncestorOrSelfOf(focus_)) {
    Element* parent = element->GetParentNode();
    Element* replacement = parent && parent != root_.get() ? parent->GetOwnerDocument() : nullptr;
    if (!replacement) replacement = TopmostShownDocument(dynamic_cast<ElementDocument*>(element));
    ElementList new_chain = Chain(replacement, root_.get());
    for (Element* e : Chain(focus_, root_.get())) {
      e->SetPseudoClass("focus-visible", false);
      if (!Contains(new_chain, e)) e->SetPseudoClass("focus", false);
    }
    for (Element* e : new_chain) e->SetPseudoClass("focus", true);
    focus_ = replacement;
  }
  if (hover_ && element->IsAncestorOrSelfOf(hover_)) {
    for (Element* e = hover_; e && e != element->GetParentNode(); e = e->GetParentNode()) e->SetPseudoClass("hover", false);
    Element* parent = element->GetParentNode();
    hover_ = parent == root_.get() ? nullptr : parent;
  }
  auto removed = [&](Element* e) { return element->IsAncestorOrSelfOf(e); };
  if (press_leaf_ && removed(press_leaf_)) press_leaf_ = nullptr;
  if (drag_ && removed(drag_)) drag_ = nullptr;  // the drag ends without events
  for (Element* e : active_chain_)
    if (removed(e)) e->SetPseudoClass("active", false);
  active_chain_.erase(std::remove_if(active_chain_.begin(), active_chain_.end(), removed), active_chain_.end());
}

bool Context::ProcessKeyDown(Input::KeyIdentifier key, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessKeyDown");
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Keydown, KeyParameters(key, key_modifier_state));
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessKeyUp");
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Keyup, KeyParameters(key, key_modifier_state));
}

bool Context::ProcessTextInput(const String& text) {
  Detail::CheckThread("Context::ProcessTextInput");
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Textinput, {{"text", text}});
}

}  // namespace Rml
