// The drop-down select: its parts, options moved into the box, the open
// state, choosing by mouse and keys, and change events.

#include "Internal.h"

namespace Rml {

namespace Detail {
// Boxes are listed in the order they were opened. The pointers are not owned: ShowSelectBox adds
// one, and HideSelectBox and the select's destructor erase it, so a box must leave this list
// before it is destroyed.
std::vector<Element*>& OpenTopLayer() {
  static std::vector<Element*> open;
  return open;
}
}  // namespace Detail

// An option tells its select when its content changes, so the shown value follows.
class ElementOption : public Element {
public:
  explicit ElementOption(const String& tag) : Element(tag) {}

protected:
  void OnChildAdd(Element* child) override { Changed(); }
  void OnChildRemove(Element* child) override { Changed(); }

private:
  // The nearest select above the option wins, and an option outside a select does nothing. The
  // refresh runs whichever option changed, because RefreshValueText reads the selected one itself
  // and stops early when the text is the same.
  void Changed() {
    for (Element* p = GetParentNode(); p; p = p->GetParentNode())
      if (auto* select = dynamic_cast<ElementFormControlSelect*>(p)) {
        select->RefreshValueText();
        return;
      }
  }
};

// One shared instancer with static lifetime, so the pointer that the factory's registry keeps
// under "option" stays valid.
ElementInstancer* OptionInstancer() {
  static ElementInstancerGeneric<ElementOption> instancer;
  return &instancer;
}

// One listener object serves two places: keydown on the select itself and, while the box is open,
// mousedown on the context's root. It holds a plain pointer back, so the select unregisters it
// from both before going away.
class ElementFormControlSelect::Handler : public EventListener {
public:
  explicit Handler(ElementFormControlSelect* owner) : owner_(owner) {}
  void ProcessEvent(Event& event) override {
    if (event.GetId() == EventId::Keydown) owner_->OnKey(event);
    else if (event.GetId() == EventId::Mousedown) owner_->OnOutsidePress(event);
  }
  void OnDetach(Element* element) override {
    // Forgetting the root here keeps ReleaseOutsideListener from calling into an element that is
    // already gone. Detaching from the select itself needs no action.
    if (element == owner_->outside_root_) owner_->outside_root_ = nullptr;  // the context went first
  }

private:
  ElementFormControlSelect* owner_;
};

namespace {

ElementPtr MakePart(const char* tag) { return Factory::InstanceElement(nullptr, tag, tag, {}); }

// Only the presence of the attribute counts, so the empty value that Add sets disables an option
// too. Null counts as not enabled.
bool IsEnabledOption(const Element* option) { return option && !option->HasAttribute("disabled"); }

}  // namespace

ElementFormControlSelect::ElementFormControlSelect(const String& tag)
    : Element(tag), handler_(std::make_unique<Handler>(this)) {
  value_part_ = AppendChild(MakePart("selectvalue"), false);
  arrow_part_ = AppendChild(MakePart("selectarrow"), false);
  box_ = AppendChild(MakePart("selectbox"), false);
  box_->SetInTopLayer(true);  // drawn over the rest of the document, unclipped
  box_->SetProperty(PropertyId::Display, Property(static_cast<int>(Style::Display::None), Unit::KEYWORD));
  // Registered for capture, so when an option inside the box has focus the select sees the key
  // first, and StopPropagation in OnKey keeps it from the option.
  AddEventListener(EventId::Keydown, handler_.get(), true);
}

ElementFormControlSelect::~ElementFormControlSelect() {
  // The list of open boxes and the context's root can both outlive this select, so neither may
  // keep a pointer to it or its box.
  std::erase(Detail::OpenTopLayer(), box_);
  ReleaseOutsideListener();
  RemoveEventListener(EventId::Keydown, handler_.get(), true);
}

void ElementFormControlSelect::ReleaseOutsideListener() {
  if (!outside_root_) return;
  Element* root = outside_root_;
  // Cleared before the removal, so an OnDetach that arrives meanwhile finds no root to compare
  // with and a second call returns at once.
  outside_root_ = nullptr;
  root->RemoveEventListener(EventId::Mousedown, handler_.get(), true);
}

void ElementFormControlSelect::OnChildAdd(Element* child) {
  // Options given as the select's own children move into the box.
  if (child->GetTagName() != "option" || !child->IsDomElement() || child->GetParentNode() != this) return;
  // RemoveChild hands over ownership, which passes on to the box. A "selected" option is chosen
  // without a change event; if several carry the attribute, the last one added wins.
  ElementPtr option = RemoveChild(child);
  Element* moved = box_->AppendChild(std::move(option));
  if (moved && moved->HasAttribute("selected")) Choose(IndexOf(moved), false);
}

int ElementFormControlSelect::Add(const String& rml, const String& value, bool selectable) {
  ElementPtr option = Factory::InstanceElement(nullptr, "option", "option", {{"value", value}});
  if (!selectable) option->SetAttribute("disabled", "");
  // Goes straight into the box, so OnChildAdd of the select is not involved and the selection
  // stays as it was. The content is set after that, when ElementOption can already find its
  // select.
  Element* added = box_->AppendChild(std::move(option));
  added->SetInnerRML(rml);
  return IndexOf(added);
}

void ElementFormControlSelect::Remove(int index) {
  Element* option = GetOption(index);
  if (!option) return;
  // Keeps selection_ on the same option as indices shift. With selection_ at 3, removing 1 gives
  // 2, removing 5 leaves 3, and removing 3 gives -1, nothing selected. No change event is sent.
  if (index == selection_) selection_ = -1;
  else if (index < selection_) --selection_;
  box_->RemoveChild(option);
  RefreshValueText();
}

void ElementFormControlSelect::RemoveAll() {
  while (GetNumOptions() > 0) Remove(GetNumOptions() - 1);
}

// Returns null for -1 and for indices past the end, which lets Choose, GetValue and
// RefreshValueText pass selection_ without checking it.
Element* ElementFormControlSelect::GetOption(int index) const {
  return index >= 0 && index < box_->GetNumChildren() ? box_->GetChild(index) : nullptr;
}

int ElementFormControlSelect::GetNumOptions() const { return box_->GetNumChildren(); }

int ElementFormControlSelect::IndexOf(const Element* option) const {
  for (int i = 0; i < GetNumOptions(); ++i)
    if (box_->GetChild(i) == option) return i;
  return -1;
}

void ElementFormControlSelect::SetSelection(int index) {
  // -1 is allowed and clears the selection; anything else outside the list is ignored.
  if (index < -1 || index >= GetNumOptions()) return;
  Choose(index, true);
}

// With duplicate values the first option wins, and an unknown value changes nothing. An option
// without a "value" attribute matches the empty string.
void ElementFormControlSelect::SetValue(const String& value) {
  for (int i = 0; i < GetNumOptions(); ++i)
    if (GetOption(i)->GetAttribute<String>("value", "") == value) {
      Choose(i, true);
      return;
    }
}

String ElementFormControlSelect::GetValue() const {
  Element* option = GetOption(selection_);
  return option ? option->GetAttribute<String>("value", "") : String();
}

// Setting the index that is already selected does nothing, so no repeated change event. The event
// goes out last, when the index, the "checked" states, the shown text and the attribute already
// agree, so listeners read the new state.
void ElementFormControlSelect::Choose(int index, bool notify) {
  if (index == selection_) return;
  if (Element* old = GetOption(selection_)) old->SetPseudoClass("checked", false);
  selection_ = index;
  if (Element* chosen = GetOption(selection_)) chosen->SetPseudoClass("checked", true);
  RefreshValueText();
  const String value = GetValue();
  SetAttribute("value", value);
  if (notify) DispatchEvent(EventId::Change, {{"value", value}});
}

// Reuses the value part's text node when it is the only child and marks layout dirty only if the
// text differs. Otherwise the part is emptied and given one new text node, which holds an empty
// string when nothing is selected.
void ElementFormControlSelect::RefreshValueText() {
  Element* option = GetOption(selection_);
  const String text = option ? option->GetText() : String();
  if (value_part_->GetNumChildren() == 1)
    if (auto* shown = dynamic_cast<ElementText*>(value_part_->GetChild(0))) {
      if (shown->GetText() != text) {
        shown->SetText(text);
        if (ElementDocument* document = GetOwnerDocument()) document->MarkLayoutDirty();
      }
      return;
    }
  while (value_part_->GetNumChildren() > 0) value_part_->RemoveChild(value_part_->GetChild(0));
  ElementPtr node = Factory::InstanceElement(nullptr, "#text", "#text", {});
  if (auto* t = dynamic_cast<ElementText*>(node.get())) t->SetText(text);
  value_part_->AppendChild(std::move(node));
}

void ElementFormControlSelect::ShowSelectBox() {
  if (open_ || IsDisabled()) return;
  open_ = true;
  // The box must be displayed before PlaceSelectBox measures it, since GetBox returns an empty box
  // for an element with display none.
  box_->SetProperty(PropertyId::Display, Property(static_cast<int>(Style::Display::Block), Unit::KEYWORD));
  value_part_->SetPseudoClass("checked", true);
  arrow_part_->SetPseudoClass("checked", true);
  Detail::OpenTopLayer().push_back(box_);
  PlaceSelectBox();
  if (Context* context = GetContext()) {
    outside_root_ = context->GetRootElement();
    // Capture at the root sees a press before elements further down can stop it. Without a context
    // the box opens with no such listener.
    outside_root_->AddEventListener(EventId::Mousedown, handler_.get(), true);
  }
}

void ElementFormControlSelect::HideSelectBox() {
  if (!open_) return;
  open_ = false;
  std::erase(Detail::OpenTopLayer(), box_);
  ReleaseOutsideListener();
  box_->SetProperty(PropertyId::Display, Property(static_cast<int>(Style::Display::None), Unit::KEYWORD));
  value_part_->SetPseudoClass("checked", false);
  arrow_part_->SetPseudoClass("checked", false);
  // An option in the hidden box must not keep the focus, so the select takes it back. Focus
  // elsewhere is left alone.
  if (Context* context = GetContext())
    if (Element* focus = context->GetFocusElement(); focus && box_->IsAncestorOrSelfOf(focus)) Focus();
}

void ElementFormControlSelect::PlaceSelectBox() {
  Context* context = GetContext();
  if (!context) return;
  auto px = [](float v) { return Property(v, Unit::PX); };
  box_->SetProperty(PropertyId::Position, Property(static_cast<int>(Style::Position::Absolute), Unit::KEYWORD));
  // Limits left by an earlier opening are dropped first, so the box is measured at its natural
  // height.
  box_->RemoveProperty(PropertyId::MaxHeight);
  box_->RemoveProperty(PropertyId::OverflowY);
  box_->SetProperty(PropertyId::Top, px(0));
  box_->SetProperty(PropertyId::Left, px(0));
  // At least as wide as the select's border box.
  const Box& edges = box_->GetBox();
  float edges_x = 0;
  // With content-box sizing, min-width excludes padding and border, so they are taken off: a
  // select 200 wide and a box with 12 of edges give a min-width of 188.
  if (box_->GetComputedValues().box_sizing == Style::BoxSizing::ContentBox)
    edges_x = edges.GetSize(BoxArea::Border).x - edges.GetSize(BoxArea::Content).x;
  box_->SetProperty(PropertyId::MinWidth, px(std::max(0.f, GetOffsetWidth() - edges_x)));

  const Vector2f select = GetAbsoluteOffset(BoxArea::Border);
  const float select_bottom = select.y + GetOffsetHeight();
  // Read again because the new min-width can change the height; GetBox lays the document out once
  // more.
  const Box& box = box_->GetBox();
  const float margins = box.margin[TOP] + box.margin[BOTTOM];
  const float height = box.GetSize(BoxArea::Border).y + margins;
  const float below = float(context->GetDimensions().y) - select_bottom, above = select.y;
  float top = select_bottom;  // of the margin box
  // Below is preferred, then above. In a context 600 high with the select from 500 to 530, 70 is
  // left below and 500 above: a box of 200 opens at 300. A box of 700 with 10 of chrome gets a
  // max-height of 490 and starts at 0.
  if (height > below) {
    if (height <= above) {
      top = select.y - height;
    } else {
      // Neither side fits: the larger one, scrolling what does not fit.
      const float room = std::max(below, above);
      const float chrome = box.GetSize(BoxArea::Border).y - box.GetSize(BoxArea::Content).y + margins;
      box_->SetProperty(PropertyId::MaxHeight, px(std::max(0.f, room - chrome)));
      box_->SetProperty(PropertyId::OverflowY, Property(static_cast<int>(Style::Overflow::Auto), Unit::KEYWORD));
      if (above > below) top = select.y - std::min(height, room);
    }
  }
  // Insets count from the containing block's padding box.
  Element* block = box_->GetOffsetParent();
  const Vector2f origin = block ? block->GetAbsoluteOffset(BoxArea::Padding) : Vector2f{};
  box_->SetProperty(PropertyId::Top, px(top - origin.y));
  box_->SetProperty(PropertyId::Left, px(select.x - origin.x));
}

void ElementFormControlSelect::OnOutsidePress(Event& event) {
  // Also reached after this select left its context while open.
  if (GetContext() && IsAncestorOrSelfOf(event.GetTargetElement())) return;
  HideSelectBox();
}

void ElementFormControlSelect::OnKey(Event& event) {
  if (!open_) return;
  Context* context = GetContext();
  if (!context) return;
  const int key = event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN);
  Element* focus = context->GetFocusElement();
  int current = -1;  // the highlighted option: the focused one, else the selection
  for (int i = 0; i < GetNumOptions() && focus; ++i)
    if (GetOption(i)->IsAncestorOrSelfOf(focus)) current = i;
  switch (key) {
    case Input::KI_UP:
    case Input::KI_DOWN: {
      const int step = key == Input::KI_UP ? -1 : 1;
      int from = current >= 0 ? current : selection_;
      // With nothing current, Up starts one past the end and so tries the last option first; Down
      // starts from -1 and tries the first.
      if (from < 0 && step < 0) from = GetNumOptions();
      // Steps over options that are disabled or refuse focus. There is no wrapping: past either
      // end the focus stays put. Moving only changes focus; Enter makes the choice.
      for (int i = from + step; i >= 0 && i < GetNumOptions(); i += step)
        if (IsEnabledOption(GetOption(i)) && GetOption(i)->Focus(true)) break;
      break;
    }
    case Input::KI_RETURN:
    case Input::KI_NUMPADENTER:
      if (current >= 0 && IsEnabledOption(GetOption(current))) Choose(current, true);
      HideSelectBox();
      break;
    case Input::KI_ESCAPE:
    case Input::KI_F15: HideSelectBox(); break;
    // Left and Right do nothing here but still reach StopPropagation, so they have no effect
    // elsewhere while the box is open.
    case Input::KI_LEFT:
    case Input::KI_RIGHT: break;
    case Input::KI_TAB: HideSelectBox(); return;  // focus then moves on as usual
    default: return;
  }
  event.StopPropagation();
}

void ElementFormControlSelect::ProcessDefaultAction(Event& event) {
  if (event.GetId() != EventId::Click || IsDisabled()) return;
  Element* target = event.GetTargetElement();
  if (open_ && box_->IsAncestorOrSelfOf(target) && target != box_) {
    // The click may land on an element nested in the option, so climb to the box's direct child.
    // The climb ends because the target is known to lie below the box.
    Element* option = target;
    while (option->GetParentNode() != box_) option = option->GetParentNode();
    // A click on a disabled option leaves the box open and the selection unchanged.
    if (!IsEnabledOption(option)) return;
    Choose(IndexOf(option), true);
    HideSelectBox();
    return;
  }
  // A click on the box's own area, beside the options, neither chooses nor closes.
  if (target == box_) return;
  if (open_) HideSelectBox();
  else ShowSelectBox();
}

}  // namespace Rml
