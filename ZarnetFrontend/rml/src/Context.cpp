// Contexts: documents, focus chain and keyboard input.

#include "Internal.h"

#include <algorithm>
#include <cmath>

namespace Rml {
namespace {

// Leaf first; the context's root element is not part of any chain.
ElementList Chain(Element* leaf, const Element* root) {
  // With the root left out, a focus or hover on nothing and one on the root both give an empty
  // chain.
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
  // Unloading dispatches events and goes through OnElementDetach, which reads the focus, hover and
  // press state, so it has to happen while those members and the root still exist.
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
  // Written as a negated comparison so that NaN is refused along with zero and negative ratios.
  if (!(ratio > 0) || ratio == dp_ratio_) return;
  dp_ratio_ = ratio;
  DirtyAllStyles();
}

// Computed values hold vw, vh and dp lengths already turned into pixels, so a new size or ratio
// makes the styles of the whole tree stale, and with them each document's layout.
void Context::DirtyAllStyles() {
  root_->DirtyStyle(true);
  for (int i = 0; i < GetNumDocuments(); ++i)
    if (ElementDocument* d = GetDocument(i)) d->MarkLayoutDirty();
}

ElementDocument* Context::CreateDocument(const String& instancer_name) {
  Detail::CheckThread("Context::CreateDocument");
  ElementPtr element = Factory::InstanceElement(nullptr, instancer_name, "body", {});
  // The element is still owned by the local pointer here, so an instancer that made something else
  // has its element released on return.
  auto* document = dynamic_cast<ElementDocument*>(element.get());
  if (!document) {
    Log::Message(Log::LT_ERROR, "Instancer '%s' did not make a document", instancer_name.c_str());
    return nullptr;
  }
  document->SetContext(this);
  // A new document starts hidden, so it takes no clicks and gets no fallback focus until its
  // visibility changes.
  document->SetProperty(PropertyId::Visibility, Property(static_cast<int>(Style::Visibility::Hidden), Unit::KEYWORD));
  // Ownership passes to the root; the raw document pointer stays usable for the calls below.
  root_->AppendChild(std::move(element));
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentOpen(this, "");
  document->DispatchEvent(EventId::Load);
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentLoad(document);
  return document;
}

ElementDocument* Context::LoadDocument(const String& path) {
  String text;
  if (!GetFileInterface()->LoadFile(path, text, FileKind::Markup)) {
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
  // The document joins the tree before its markup is parsed, so plugins learn of it while it is
  // still empty. The Load event waits until the content and the style sheets are in place.
  root_->AppendChild(std::move(element));
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentOpen(this, source_url);
  Detail::ParseMarkup(document, rml, document);
  if (!document->GetSheetSources().empty()) {
    auto sheet = std::make_shared<StyleSheetContainer>();
    // Inline and linked sheets are merged into one container in the order the document lists them.
    for (const auto& source : document->GetSheetSources()) {
      if (!source.is_link) {
        sheet->LoadStyleSheet(source.text, source_url);
        continue;
      }
      String path;
      // Stands in when no system interface is installed, so a link is still resolved against the
      // document's own URL.
      SystemInterface fallback;
      (GetSystemInterface() ? GetSystemInterface() : &fallback)->JoinPath(path, source_url, source.text);
      // A linked sheet that cannot be had is skipped, and the document still loads with the
      // others.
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
  // Null and anything that is not a direct child of the root are ignored, so a document that has
  // already been taken out is not unloaded twice.
  if (!document || document->GetParentNode() != root_.get()) return;
  // The event and the plugins come first, while the document is still attached and complete.
  document->DispatchEvent(EventId::Unload);
  for (Plugin* p : Detail::PluginsFor(Plugin::EVT_DOCUMENT)) p->OnDocumentUnload(document);
  OnElementDetach(document);  // the root belongs to no document, so RemoveChild cannot tell us
  // The document is destroyed when this pointer goes out of scope, or after the outermost dispatch
  // if an event is being handled.
  ElementPtr doomed = root_->RemoveChild(document);
}

void Context::UnloadAllDocuments() {
  // The child count is read afresh each round, since Unload handlers may add or remove documents.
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
// Visits each parent before its children, because a child's values are computed from its parent's.
// The call is made for its effect, and its result is dropped. An explicit stack keeps deep trees
// from using up the call stack.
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

// Brings styles, then layout, then scroll positions, then the hover up to date. Each step reads
// what the one before it settled.
void Context::Update() {
  Detail::CheckThread("Context::Update");
  root_->GetComputedValues();
  bool laid_out = false;
  for (int i = 0; i < GetNumDocuments(); ++i) {
    ElementDocument* d = GetDocument(i);
    if (!d) continue;
    if (d->styles_dirty_) {
      // Cleared before the flush, so a change made during it would set the flag again and not be
      // lost.
      d->styles_dirty_ = false;
      Detail::FlushStyle(d);
    }
    // Read before UpdateDocument brings the layout up to date, or the hover below would miss that
    // boxes have moved.
    laid_out |= d->IsLayoutDirty();
    d->UpdateDocument();
  }
  AdvanceSmoothScrolls();
  // Boxes may have moved under a resting pointer.
  if ((laid_out || hover_dirty_) && mouse_in_window_) UpdateHover(0);
  hover_dirty_ = false;
}

namespace {

// Maps a point of the transformed element back into layout coordinates; false
// when the transform collapses the element (nothing can be hit).
bool UntransformPoint(const ComputedValues& cv, Vector2f position, Vector2f size, float dp_ratio, Vector2f& p) {
  const Matrix4f matrix = Detail::TransformMatrix(cv, position, size, dp_ratio);
  const float* m = matrix.data;
  // The plane part of the column-major matrix: x' = a*x + c*y + e and y' = b*x + d*y + f. The
  // lines below invert it. With a scale of 2 and a shift of 10 along x, a point at x = 30 maps
  // back to (30 - 10) / 2 = 10.
  const float a = m[0], b = m[1], c = m[4], d = m[5], e = m[12], f = m[13];
  const float det = a * d - b * c;
  if (std::abs(det) < 1e-12f) return false;
  const Vector2f q = {p.x - e, p.y - f};
  p = {(d * q.x - c * q.y) / det, (-b * q.x + a * q.y) / det};
  return true;
}

}  // namespace

// Finds the deepest element under p, trying children before the element itself. Text nodes give no
// hit, so a pointer over text lands on the element around it. The point is taken by value, and
// each level maps it into the frame its children were laid out in.
Element* Context::HitTest(Element* e, Vector2f p) {
  if (dynamic_cast<ElementText*>(e)) return nullptr;
  const ComputedValues& cv = e->GetComputedValues();
  // This cuts off the whole subtree. Visibility and pointer-events are checked only after the
  // children, since a child can turn them back on for itself.
  if (cv.display == Style::Display::None) return nullptr;
  // A transform moves the element and its subtree: test them in its untransformed frame.
  if (cv.transform && e->laid_out_) {
    Context* context = e->GetContext();
    if (!UntransformPoint(cv, e->position_, e->box_.GetSize(BoxArea::Border),
                          context ? context->GetDensityIndependentPixelRatio() : 1.f, p))
      return nullptr;
  }
  // A clipping element hides its children outside its client area; its scroll offset moves them.
  bool children = true;
  if ((cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible) && e->laid_out_) {
    const Vector2f origin = e->position_ + e->box_.GetPosition(BoxArea::Padding);
    const Vector2f size = e->box_.GetSize(BoxArea::Padding) - e->scrollbar_;
    // The scrollbars are left out of the client area, so a press on one hits the clipping element
    // and not a child beneath the bar. The far edges are exclusive: a padding box 100 wide at x =
    // 0 with a bar of 10 lets its children be hit from 0 up to, but not including, 90.
    children = p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.x && p.y < origin.y + size.y;
  }
  // Children keep their unscrolled positions, so the point moves instead: with the content
  // scrolled down by 40, a pointer at y = 10 is tested against children at y = 50.
  const Vector2f child_point = p + e->scroll_offset_;
  // Runs from the last child to the first, so where siblings overlap the later one gets the hit.
  for (int i = e->GetNumChildren(true); children && i-- > 0;)
    if (Element* hit = HitTest(e->GetChild(i), child_point)) return hit;
  if (cv.visibility != Style::Visibility::Visible || cv.pointer_events == Style::PointerEvents::None) return nullptr;
  if (!e->laid_out_) return nullptr;
  // The document was brought up to date by the caller: read the boxes directly.
  Vector2f origin = e->position_;
  Vector2f size = e->box_.GetSize(BoxArea::Border);
  if (p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.x && p.y < origin.y + size.y) return e;
  return nullptr;
}

Element* Context::GetElementAtPoint(Vector2f point) {
  // Later documents are in front, so the search runs from the last to the first.
  for (int i = GetNumDocuments(); i-- > 0;) {
    ElementDocument* d = GetDocument(i);
    if (!d) continue;
    const ComputedValues& cv = d->GetComputedValues();
    if (cv.visibility != Style::Visibility::Visible || cv.display == Style::Display::None) continue;
    // HitTest reads boxes without checking that they are current, so the layout has to be settled
    // first.
    d->UpdateDocument();
    for (Element* top : Detail::OpenTopLayer()) {
      if (top->GetOwnerDocument() != d) continue;
      // Unclipped by its ancestors, but still moved by their scrolling.
      Vector2f p = point;
      // HitTest adds scroll offsets only from the element it starts at downwards. Starting at a
      // top layer element therefore needs the offsets of its ancestors added here.
      for (Element* a = top->GetParentNode(); a; a = a->GetParentNode()) p = p + a->scroll_offset_;
      if (Element* hit = HitTest(top, p)) return hit;
    }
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
  // A negative button means the event has none, and the parameter is left out.
  if (button >= 0) p["button"] = button;
  return p;
}

// Moves the hover to the element under the pointer, or to nothing when the pointer is outside the
// window. Elements in both the old and the new chain keep their state and get no event: going from
// one row of a list to the next tells the two rows, not the list.
void Context::UpdateHover(int modifiers) {
  // A dragged scrollbar holds the pointer: the hover stays as it was at the
  // press until the release.
  if (scrollbar_drag_.element) return;
  Element* leaf = mouse_in_window_ ? GetElementAtPoint(mouse_position_) : nullptr;
  if (leaf == hover_) return;
  // Handlers may drop elements of either chain; the scope holds off their destruction until the
  // loops are done.
  Detail::DispatchScope scope;
  ElementList old_chain = Chain(hover_, root_.get());
  ElementList new_chain = Chain(leaf, root_.get());
  hover_ = leaf;
  ElementList leaving, entering;
  for (Element* e : old_chain)
    if (!Contains(new_chain, e)) leaving.push_back(e);
  // Walked backwards, so elements are entered from the outermost inwards, while the loop above
  // leaves them from the leaf outwards.
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it)
    if (!Contains(old_chain, *it)) entering.push_back(*it);
  // The new state is complete before the first event goes out, so a handler does not see a
  // half-changed chain.
  for (Element* e : leaving) e->SetPseudoClass("hover", false);
  for (Element* e : entering) e->SetPseudoClass("hover", true);
  const Dictionary parameters = MouseParameters(-1, modifiers);
  // An earlier handler may have removed a later element of the list, so each is checked just
  // before its event.
  for (Element* e : leaving)
    if (!e->pending_destroy_ && e->GetContext() == this) e->DispatchEvent(EventId::Mouseout, parameters);
  for (Element* e : entering)
    if (!e->pending_destroy_ && e->GetContext() == this) e->DispatchEvent(EventId::Mouseover, parameters);
  UpdateCursor();
}

// Documents shown or hidden, boxes moved, or styles or a layout due since
// the last hover update (the same frame, before Update ran): a press must go
// to what is under the pointer now, not to a modal closed by the event
// before it or to where a row was before the text above it changed.
void Context::RefreshHover(int modifiers) {
  if (!mouse_in_window_) return;
  bool stale = hover_dirty_;
  for (int i = 0; i < GetNumDocuments() && !stale; ++i) {
    const ElementDocument* d = GetDocument(i);
    stale = d != nullptr && (d->styles_dirty_ || d->IsLayoutDirty() || !d->position_dirty_.empty());
  }
  // hover_dirty_ stays set here; Update clears it.
  if (stale) UpdateHover(modifiers);
}

void Context::UpdateCursor() {
  // Hovering nothing asks for the empty cursor name. The system interface is called only when the
  // name changes.
  String cursor = hover_ ? hover_->GetComputedValues().cursor : String();
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (SystemInterface* s = GetSystemInterface()) s->SetMouseCursor(cursor_);
}

bool Context::ProcessMouseMove(int x, int y, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseMove");
  NoteInput(false);
  mouse_position_ = {static_cast<float>(x), static_cast<float>(y)};
  mouse_in_window_ = true;
  if (Element* scroller = scrollbar_drag_.element) {
    // Axis 1 is vertical and 0 horizontal. The offset is worked out from where the press began,
    // not from the last move, so rounding or clamping does not add up: starting at offset 100 with
    // a scale of 4, a pointer 10 pixels further on gives 140.
    const float travel = scrollbar_drag_.axis ? mouse_position_.y : mouse_position_.x;
    const float offset = scrollbar_drag_.start_offset + (travel - scrollbar_drag_.start_mouse) * scrollbar_drag_.scale;
    scroller->ScrollTo(scrollbar_drag_.axis ? Vector2f{scroller->scroll_offset_.x, offset}
                                            : Vector2f{offset, scroller->scroll_offset_.y});
    return false;
  }
  // Runs before the dispatch, so Mousemove goes to the element now under the pointer.
  UpdateHover(key_modifier_state);
  Element* target = hover_ ? hover_ : root_.get();
  bool result = target->DispatchEvent(EventId::Mousemove, MouseParameters(-1, key_modifier_state));
  UpdateDrag(key_modifier_state);
  return result;
}

bool Context::ProcessMouseButtonDown(int button, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseButtonDown");
  NoteInput(false);
  RefreshHover(key_modifier_state);
  Element* leaf = hover_;
  // A press taken by a scrollbar goes no further: the page gets no Mousedown, and focus and active
  // state stay as they were.
  press_scrolled_ = button == 0 && PressScrollbar(leaf);
  press_could_focus_ = ButtonMovesFocus(button) && !press_scrolled_;
  if (press_scrolled_) return false;
  Element* target = leaf ? leaf : root_.get();
  bool result = target->DispatchEvent(EventId::Mousedown, MouseParameters(button, key_modifier_state));
  // Other buttons only send the event. Active state, drags and focus belong to button 0.
  if (button != 0) return result;
  leaf = hover_;  // a handler may have removed it
  // Remembered so that the release can tell whether it lands on the same element and makes a
  // click.
  press_leaf_ = leaf;
  // A press whose release was not seen may have left a chain behind, so the old one is cleared
  // before the new one is set.
  for (Element* e : active_chain_) e->SetPseudoClass("active", false);
  active_chain_ = Chain(leaf, root_.get());
  for (Element* e : active_chain_) e->SetPseudoClass("active", true);
  BeginDragCandidate(leaf);
  // A press focuses the nearest tab stop, else the nearest element that takes focus.
  Element* focus = nullptr;
  // A tab stop further out wins over a nearer element that merely takes focus: pressing a
  // focusable label inside a tab stop button focuses the button. The second loop runs only when no
  // tab stop was found. If neither finds anything, the focus stays where it is.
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
  NoteInput(false);
  if (button == 0 && scrollbar_drag_.element) {
    // Must be cleared before UpdateHover, which does nothing while a scrollbar is held. The hover
    // then catches up with wherever the pointer went during the drag.
    scrollbar_drag_ = {};
    UpdateHover(key_modifier_state);
    return false;
  }
  RefreshHover(key_modifier_state);
  Element* target = hover_ ? hover_ : root_.get();
  const Dictionary parameters = MouseParameters(button, key_modifier_state);
  bool result = target->DispatchEvent(EventId::Mouseup, parameters);
  if (button != 0) return result;
  // Read after Mouseup, so a handler that removed the pressed element has already had this cleared
  // by OnElementDetach.
  Element* pressed = press_leaf_;
  press_leaf_ = nullptr;
  for (Element* e : active_chain_) e->SetPseudoClass("active", false);
  active_chain_.clear();
  const bool dragged = EndDrag(key_modifier_state);
  // A click needs press and release on the same leaf with no drag in between.
  if (pressed && pressed == hover_ && !dragged) pressed->DispatchEvent(EventId::Click, parameters);
  return result;
}

bool Context::ProcessMouseWheel(Vector2f delta, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessMouseWheel");
  NoteInput(false);
  RefreshHover(key_modifier_state);
  Element* target = hover_ ? hover_ : root_.get();
  Dictionary parameters = MouseParameters(-1, key_modifier_state);
  parameters["wheel_delta_x"] = delta.x;
  parameters["wheel_delta_y"] = delta.y;
  // A false result means a handler has dealt with the wheel, and the built-in scrolling is
  // skipped.
  if (!target->DispatchEvent(EventId::Mousescroll, parameters)) return false;
  if (delta.y == 0) return true;
  // The nearest scroll container under the pointer that can move that way scrolls 60dp per step.
  for (Element* e = hover_; e && e != root_.get(); e = e->GetParentNode()) {
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.overflow_y != Style::Overflow::Auto && cv.overflow_y != Style::Overflow::Scroll) continue;
    const float max = std::max(e->GetScrollHeight() - e->GetClientHeight(), 0.f);
    const float offset = e->scroll_offset_.y;
    // A container already at its end in that direction is passed over, so the wheel carries on to
    // the one around it.
    if (delta.y > 0 ? offset >= max : offset <= 0) continue;
    // A glide still running would overwrite the new offset at the next Update.
    CancelSmoothScroll(e);
    // With a ratio of 1.5, one step moves 90 pixels.
    e->ScrollTo({e->scroll_offset_.x, offset + delta.y * 60.f * dp_ratio_});
    return false;
  }
  return true;
}

namespace {
double Now() {
  SystemInterface* system = GetSystemInterface();
  return system ? system->GetElapsedTime() : 0;
}
}  // namespace

void Context::StartSmoothScroll(Element* element, Vector2f target) {
  // An element has at most one glide. A new one replaces it and starts from the offset reached so
  // far, so the content does not jump.
  CancelSmoothScroll(element);
  if (target.x == element->scroll_offset_.x && target.y == element->scroll_offset_.y) return;
  smooth_scrolls_.push_back({element, element->scroll_offset_, target, Now()});
}

void Context::CancelSmoothScroll(Element* element) {
  std::erase_if(smooth_scrolls_, [&](const SmoothScroll& s) { return s.element == element; });
}

void Context::AdvanceSmoothScrolls() {
  if (smooth_scrolls_.empty()) return;
  const double now = Now();
  // Works on a copy, because CancelSmoothScroll erases from the member during the loop, and
  // scrolling may change it too.
  std::vector<SmoothScroll> running = smooth_scrolls_;
  for (const SmoothScroll& s : running) {
    // A glide lasts 0.18 seconds of the system interface's clock; t is the part of that time gone
    // by, held within 0 to 1.
    const float t = static_cast<float>(std::clamp((now - s.start) / 0.18, 0.0, 1.0));
    // Fast at first, then slowing. Halfway through, eased is 1 - 0.5 * 0.5 * 0.5 = 0.875, so a
    // glide from 0 to 200 is already at 175.
    const float eased = 1.f - (1.f - t) * (1.f - t) * (1.f - t);
    // Removed before the last step, so a glide which that step might start on the same element is
    // not erased with the old one.
    if (t >= 1.f) CancelSmoothScroll(s.element);
    s.element->ScrollTo(s.from + (s.to - s.from) * eased);
  }
}

// Looks from the pressed leaf outwards for a scrollbar under the pointer, since the bar belongs to
// a scrolling element that may be an ancestor. Returns true when a bar took the press, either
// starting a thumb drag or scrolling by a page.
bool Context::PressScrollbar(Element* leaf) {
  for (Element* e = leaf; e && e != root_.get(); e = e->GetParentNode()) {
    if (e->scrollbar_.x == 0 && e->scrollbar_.y == 0) continue;
    const Vector2f origin = e->GetAbsoluteOffset(BoxArea::Padding);
    const Vector2f size = e->box_.GetSize(BoxArea::Padding);
    const Vector2f client = size - e->scrollbar_;
    const Vector2f p = mouse_position_ - origin;
    for (int axis = 1; axis >= 0; --axis) {
      // scrollbar_.x is the width the vertical bar takes up and scrollbar_.y the height of the
      // horizontal one, so each axis reads the other component.
      const float bar = axis ? e->scrollbar_.x : e->scrollbar_.y;
      if (bar == 0) continue;
      // Along the bar: the track; across it: the bar's thickness at the far edge.
      const float along = axis ? p.y : p.x, across = axis ? p.x : p.y;
      const float track = axis ? client.y : client.x;
      const float edge = axis ? client.x : client.y;
      // The track ends where the client area does, so the corner where two bars meet belongs to
      // neither.
      if (across < edge || across >= edge + bar || along < 0 || along >= track) continue;
      const float extent = axis ? e->scroll_size_.y : e->scroll_size_.x;
      const float view = axis ? client.y : client.x;
      const float max = std::max(extent - view, 0.f);
      const float offset = axis ? e->scroll_offset_.y : e->scroll_offset_.x;
      // The thumb is to the track as the view is to the content, but at least as long as the bar
      // is thick and at most as long as the track. A view and track of 200 over content of 800
      // give 50; over content of 8000 the share would be 5, and a bar of 10 raises it to 10.
      const float thumb = std::min(track, std::max(extent > 0 ? track * view / extent : track, bar));
      // The thumb's free travel stands for the whole scroll range: with a track of 200, a thumb of
      // 50 and a range of 600, offset 300 puts its start at 150 * 300 / 600 = 75.
      const float thumb_start = max > 0 ? (track - thumb) * offset / max : 0;
      CancelSmoothScroll(e);
      if (along >= thumb_start && along < thumb_start + thumb) {
        // The last value is how far the content moves for each pixel of the pointer: 600 / 150 = 4
        // in the same example. It is 0 when the thumb fills the track, which also avoids dividing
        // by zero.
        scrollbar_drag_ = {e, axis, axis ? mouse_position_.y : mouse_position_.x, offset,
                           track > thumb ? max / (track - thumb) : 0};
      } else {
        // A press beside the thumb moves one view towards the pointer.
        const float page = along < thumb_start ? -view : view;
        e->ScrollTo(axis ? Vector2f{e->scroll_offset_.x, offset + page} : Vector2f{offset + page, e->scroll_offset_.y});
      }
      return true;
    }
  }
  return false;
}

void Context::ProcessMouseLeave() {
  Detail::CheckThread("Context::ProcessMouseLeave");
  NoteInput(false);
  // With this cleared, UpdateHover takes nothing as the new leaf, so the whole old chain gets its
  // Mouseout.
  mouse_in_window_ = false;
  UpdateHover(0);
}

// Null takes the focus away. An element of another context is ignored.
void Context::SetFocus(Element* element, bool focus_visible) {
  if (element && element->GetContext() != this) return;
  // Focusing the same element again can add focus-visible but does not take it away, and it sends
  // no events.
  if (element == focus_) {
    if (element && focus_visible) element->SetPseudoClass("focus-visible", true);
    return;
  }
  // Any composition is typed into its field first, so the field has its whole text before it gets
  // Blur.
  EndCompositionIn(nullptr);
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

  // Cleared on the whole old chain, shared ancestors included, because only the newly focused
  // element may carry it.
  for (Element* e : old_chain) e->SetPseudoClass("focus-visible", false);
  for (Element* e : leaving) e->SetPseudoClass("focus", false);
  for (Element* e : entering) e->SetPseudoClass("focus", true);
  if (element && focus_visible) element->SetPseudoClass("focus-visible", true);

  // As with the hover, the states are set before the events, and each element is checked again
  // because earlier handlers may have removed it.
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
  // The document being hidden is excluded from the search. With no other document shown, the focus
  // becomes null.
  SetFocus(TopmostShownDocument(document), false);
}

// Must run while the element is still attached, because it walks from the stored elements up
// through their parents. It takes each pointer this context keeps out of the departing subtree,
// without sending Blur or Mouseout; a pointer left behind would dangle once the element is
// destroyed.
void Context::OnElementDetach(Element* element) {
  // The element is passed on so that the composition is not typed into a field that is going away.
  if (composition_owner_ && element->IsAncestorOrSelfOf(composition_owner_)) EndCompositionIn(element);
  std::erase_if(smooth_scrolls_, [&](const SmoothScroll& s) { return element->IsAncestorOrSelfOf(s.element); });
  if (scrollbar_drag_.element && element->IsAncestorOrSelfOf(scrollbar_drag_.element)) scrollbar_drag_ = {};
  if (focus_ && element->IsAncestorOrSelfOf(focus_)) {
    Element* parent = element->GetParentNode();
    // Inside a document the focus falls back to that document. When the document itself goes, it
    // falls to the topmost other one shown, or to nothing.
    Element* replacement = parent && parent != root_.get() ? parent->GetOwnerDocument() : nullptr;
    if (!replacement) replacement = TopmostShownDocument(dynamic_cast<ElementDocument*>(element));
    ElementList new_chain = Chain(replacement, root_.get());
    for (Element* e : Chain(focus_, root_.get())) {
      e->SetPseudoClass("focus-visible", false);
      // Ancestors that are also in the new chain keep their focus state.
      if (!Contains(new_chain, e)) e->SetPseudoClass("focus", false);
    }
    for (Element* e : new_chain) e->SetPseudoClass("focus", true);
    focus_ = replacement;
  }
  if (hover_ && element->IsAncestorOrSelfOf(hover_)) {
    // Clears the hover up to the removed element but not beyond, since the pointer is still over
    // the parent that takes it over.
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
  NoteInput(true);
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Keydown, KeyParameters(key, key_modifier_state));
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key, int key_modifier_state) {
  Detail::CheckThread("Context::ProcessKeyUp");
  NoteInput(false);
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Keyup, KeyParameters(key, key_modifier_state));
}

bool Context::ProcessTextInput(const String& text) {
  Detail::CheckThread("Context::ProcessTextInput");
  // Text that does not directly follow a key down is taken as a commit by the input method.
  if (!after_key_down_) return ProcessInputMethodText(text);
  after_key_down_ = false;
  // The input method passed this key while its composition showed in the
  // field the key types into: the key ended it, and SDL can read its commit
  // after the key's text. The composition comes first.
  if (composition_owner_ && composition_owner_ == focus_) EndCompositionIn(nullptr);
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Textinput, {{"text", text}});
}

bool Context::ProcessInputMethodText(const String& text) {
  Detail::CheckThread("Context::ProcessInputMethodText");
  after_key_down_ = false;
  if (ended_.pending) {
    // left is the part of the ended composition that has not come back as a commit yet. After
    // "nihao" was ended, a commit of "ni" raises matched to 2, and "hao" completes it and clears
    // ended_; neither is typed a second time.
    const size_t left = ended_.text.size() - ended_.matched;
    if (text.size() <= left && ended_.text.compare(ended_.matched, text.size(), text) == 0) {
      // The ended composition's commit (or the next part of it): its text
      // is in its field already.
      ended_.matched += text.size();
      if (ended_.matched == ended_.text.size()) ended_ = {};
      editing_.clear();
      return true;
    }
    // Other text once the reset was made: the input method has moved on.
    if (ended_.reset || ended_.matched > 0) ended_ = {};
  }
  // A commit ends the composition it came from, made where the focus is.
  editing_.clear();
  composition_owner_ = nullptr;
  Element* target = focus_ ? focus_ : root_.get();
  return target->DispatchEvent(EventId::Textinput, {{"text", text}});
}

void Context::ProcessTextEditing(const String& text, int start) {
  Detail::CheckThread("Context::ProcessTextEditing");
  after_key_down_ = false;
  // A start above 0 continues the text received before it, as long compositions come in parts. A
  // start of 0 begins the text anew.
  if (start > 0) {
    editing_ += text;
  } else {
    editing_ = text;
  }
  // While a composition is open, its owner stays the same until the text becomes empty, which ends
  // it without typing anything.
  if (composition_owner_) {
    if (editing_.empty()) composition_owner_ = nullptr;
    return;
  }
  if (editing_.empty()) {
    // An empty text after the reset shows that the old composition is gone, so whatever is shown
    // next counts as new.
    if (ended_.pending) ended_.hidden = ended_.reset;
    return;
  }
  if (ended_.pending) {
    // The ended composition shown again (whole or in parts), as the input
    // method can until the reset undoes it; anything else is a new one, and
    // the input method has dropped the old.
    const bool same = !ended_.hidden && ended_.text.compare(0, editing_.size(), editing_) == 0;
    // Compared as a prefix because the text may arrive in parts: after ending "abc", a shown "ab"
    // is still the old composition, while "x" starts a new one.
    if (same) return;
    ended_ = {};
  }
  composition_owner_ = focus_ ? focus_ : root_.get();
}

void Context::ProcessCompositionReset() {
  Detail::CheckThread("Context::ProcessCompositionReset");
  after_key_down_ = false;
  if (!ended_.pending) return;
  // From here on, a commit that does not match the ended text makes ProcessInputMethodText drop
  // the record.
  ended_.reset = true;
  // Hidden before the reset was made: shown again after it, it is new.
  ended_.hidden = editing_.empty();
}

void Context::ProcessInputMethodSynced() {
  Detail::CheckThread("Context::ProcessInputMethodSynced");
  // Once the reset is made and the input method has caught up, no late commit is expected, so
  // equal text typed later must not be swallowed.
  if (ended_.pending && ended_.reset) ended_ = {};
}

// True only from a key down until the next input of another kind, which lets ProcessTextInput tell
// a key's own text from a commit.
void Context::NoteInput(bool key_down) { after_key_down_ = key_down; }

void Context::EndComposition() {
  Detail::CheckThread("Context::EndComposition");
  EndCompositionIn(nullptr);
}

// SDL hands every key to the input method first while its text input is on,
// and the input method learns of the keyboard's moves only from the reset
// this asks for: its own commit would come once the click or key that moved
// the keyboard, and the page's close with its values stored, were handled.
// The composition is typed where it was made at once instead.
void Context::EndCompositionIn(const Element* removed) {
  Element* owner = composition_owner_;
  if (!owner) return;
  // Cleared before the dispatch, so a Textinput handler that moves the focus, and so comes back
  // here, finds nothing left to end. The text is recorded below for the same reason of order: a
  // commit that arrives later must be recognised as typed already.
  composition_owner_ = nullptr;
  // editing_ stays what the input method shows until it says otherwise.
  ended_ = {true, editing_, 0, false, false};
  // Nothing is typed when the owner is the root, is being removed, or the composition is empty.
  // The input method is asked to reset in these cases too, or it would go on with the old
  // composition.
  if (owner != root_.get() && !(removed && removed->IsAncestorOrSelfOf(owner)) && !editing_.empty()) {
    Detail::DispatchScope scope;
    owner->DispatchEvent(EventId::Textinput, {{"text", editing_}});
  }
  if (SystemInterface* system = GetSystemInterface()) system->EndComposition();
}

}  // namespace Rml
