// The text field element: value attribute, type class, key and text events,
// caret placement by mouse, on-screen keyboard activation while focused.

#include "WidgetTextInput.h"

#include <cmath>

namespace Rml {

// Forwards listener calls to the field's OnEvent. The raw owner pointer holds because the field
// owns its handler through handler_ and removes the listeners in its destructor.
class ElementFormControlInput::Handler : public EventListener {
public:
  explicit Handler(ElementFormControlInput* owner) : owner_(owner) {}
  void ProcessEvent(Event& event) override { owner_->OnEvent(event); }

private:
  ElementFormControlInput* owner_;
};

namespace {
// Registered at construction, so at the target they run before every later listener.
constexpr EventId kHandled[] = {EventId::Keydown, EventId::Textinput, EventId::Focus, EventId::Blur};

// Every text field in existence (the UI's thread): there are few, and asking
// them is cheaper than walking a page.
std::vector<const ElementFormControlInput*>& Fields() {
  // Never destroyed: fields may outlive the statics at exit.
  static auto* fields = new std::vector<const ElementFormControlInput*>;
  return *fields;
}
}  // namespace

// Tells whether root or something below it is a text field that is enabled, visible and able to
// take focus. The answer comes from the global list, so a field counts as soon as it is inserted
// under root.
bool HoldsEnabledTextField(const Element& root) {
  for (const ElementFormControlInput* field : Fields()) {
    if (field->IsDisabled() || !root.IsAncestorOrSelfOf(field)) continue;
    if (field->IsVisible(true) && field->GetComputedValues().focus != Style::Focus::None) return true;
  }
  return false;
}

// The widget and handler are built before the body runs, since the listeners registered there
// point at the handler. The type class is applied at once, so a field without a type attribute
// starts as "text".
ElementFormControlInput::ElementFormControlInput(const String& tag)
    : Element(tag), widget_(std::make_unique<WidgetTextInput>(this)), handler_(std::make_unique<Handler>(this)) {
  for (EventId id : kHandled) AddEventListener(id, handler_.get());
  ApplyTypeClass();
  Fields().push_back(this);
}

// Leaves the global list first, so HoldsEnabledTextField cannot meet a dying field. The listeners
// go while the handler still exists, as members are destroyed after this body.
ElementFormControlInput::~ElementFormControlInput() {
  std::erase(Fields(), this);
  for (EventId id : kHandled) RemoveEventListener(id, handler_.get());
  // A field destroyed while focused may get no Blur, so the keyboard it opened is closed here.
  if (keyboard_active_)
    if (SystemInterface* system = GetSystemInterface()) system->DeactivateKeyboard();
}

String ElementFormControlInput::GetValue() const { return widget_->GetText(); }

// Goes through the attribute, and OnAttributeChange passes the text to the widget. Unlike
// CommitUserEdit, this path dispatches no Change event itself.
void ElementFormControlInput::SetValue(const String& value) { SetAttribute("value", value); }

bool ElementFormControlInput::WasCut() const { return widget_->WasCut(); }

int ElementFormControlInput::GetCaretIndex() const { return widget_->GetCaret(); }

void ElementFormControlInput::GetSelection(int& start, int& end) const {
  start = widget_->GetSelectionStart();
  end = widget_->GetSelectionEnd();
}

String ElementFormControlInput::GetDisplayText() const { return widget_->GetDisplayText(); }

// Not const, because it first scrolls the text until the caret fits the content width. A caret 250
// px into the text with a scroll of 100 then lies at 150.
float ElementFormControlInput::GetCaretOffset() {
  widget_->KeepCaretVisible(GetBox().GetSize(BoxArea::Content).x);
  return widget_->MeasureTo(widget_->GetCaret()) - widget_->GetScroll();
}

float ElementFormControlInput::GetTextScroll() const { return widget_->GetScroll(); }

// The width is that of twenty zeros in the current font: at 8 px each, 160 px. The height is one
// line.
Vector2f ElementFormControlInput::GetIntrinsicSize() const {
  return {20 * widget_->MeasureText("0"), GetComputedValues().line_height.px};
}

// The caret is shown for the first half of each second since its last reset: 2.3 s leaves 0.3 and
// shows it, 2.7 s leaves 0.7 and hides it. Negative times are clamped to 0, which shows it.
bool ElementFormControlInput::IsCaretVisible() const {
  if (!IsPseudoClassSet("focus")) return false;
  SystemInterface* system = GetSystemInterface();
  const double since = (system ? system->GetElapsedTime() : 0) - widget_->GetCaretResetTime();
  return std::fmod(std::max(0.0, since), 1.0) < 0.5;
}

// Keeps exactly one of the two classes set; every type except "password" counts as text.
void ElementFormControlInput::ApplyTypeClass() {
  const String type = GetAttribute<String>("type", "text");
  password_ = type == "password";
  SetClass(password_ ? "text" : "password", false);
  SetClass(password_ ? "password" : "text", true);
}

void ElementFormControlInput::OnAttributeChange(const ElementAttributes& changed) {
  Element::OnAttributeChange(changed);
  // Writing the class attribute can drop the type class, so a change of either attribute applies
  // it again.
  if (changed.count("type") || changed.count("class")) ApplyTypeClass();
  // The flag stops CommitUserEdit from feeding the widget its own text back through the attribute.
  if (auto it = changed.find("value"); it != changed.end() && !writing_value_) widget_->SetText(it->second.Get<String>());
}

// The attribute is written before Change goes out, so listeners read the new value. The flag is
// cleared by then too, so a listener that calls SetValue still reaches the widget.
void ElementFormControlInput::CommitUserEdit() {
  const String value = widget_->GetText();
  writing_value_ = true;
  SetAttribute("value", value);
  writing_value_ = false;
  DispatchEvent(EventId::Change, {{"value", value}, {"cut", widget_->WasCut()}});
}

// A key or text the field takes brings it into view, as a browser does: the
// list holding it may have been scrolled away from it (the wheel, the bar).
void ElementFormControlInput::ComeIntoView() {
  ScrollIntoViewOptions nearest;
  nearest.vertical = ScrollAlignment::Nearest;
  nearest.horizontal = ScrollAlignment::Nearest;
  ScrollIntoView(nearest);
}

// Reacts only when the field itself is the target, in the target phase, so events passing through
// from other elements are ignored.
void ElementFormControlInput::OnEvent(Event& event) {
  if (event.GetTargetElement() != this || event.GetPhase() != EventPhase::Target) return;
  SystemInterface* system = GetSystemInterface();
  switch (event.GetId()) {
    case EventId::Keydown:
      if (IsDisabled()) return;
      // Only a key the widget takes is stopped and scrolls the field into view; others travel on
      // to the ancestors.
      if (widget_->OnKeyDown(event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN),
                             event.GetParameter<bool>("ctrl_key", false), event.GetParameter<bool>("shift_key", false),
                             event.GetParameter<bool>("alt_key", false), event.GetParameter<bool>("meta_key", false))) {
        event.StopPropagation();
        ComeIntoView();
      }
      return;
    case EventId::Textinput:
      if (IsDisabled()) return;
      widget_->OnTextInput(event.GetParameter<String>("text", ""));
      event.StopPropagation();
      ComeIntoView();
      return;
    case EventId::Focus:
      // The keyboard is placed at the caret, and GetCaretOffset scrolls the text first so that
      // this position lies within the field. The flag lets Blur close the keyboard even if the
      // field has been disabled meanwhile.
      if (system && !IsDisabled()) {
        const Vector2f origin = GetAbsoluteOffset(BoxArea::Content);
        const float caret = GetCaretOffset();
        system->ActivateKeyboard({origin.x + caret, origin.y}, GetComputedValues().line_height.px);
        keyboard_active_ = true;
      }
      return;
    case EventId::Blur:
      if (system && keyboard_active_) system->DeactivateKeyboard();
      keyboard_active_ = false;
      return;
    default: return;
  }
}

void ElementFormControlInput::ProcessDefaultAction(Event& event) {
  if (event.GetTargetElement() != this || IsDisabled()) return;
  // The fallback of -1 keeps an event without a button parameter from passing as a press of button
  // 0.
  const bool press = event.GetId() == EventId::Mousedown && event.GetParameter<int>("button", -1) == 0;
  // Moving with the button held (the field is :active) drags the selection.
  const bool sweep = event.GetId() == EventId::Mousemove && IsPseudoClassSet("active");
  if (!press && !sweep) return;
  // Converts the pointer to a position in the unscrolled text: mouse 230, content edge 100 and
  // scroll 40 give 170.
  const float x = event.GetParameter<float>("mouse_x", 0) - GetAbsoluteOffset(BoxArea::Content).x + GetTextScroll();
  // A drag or a press with shift extends the selection; a plain press just places the caret.
  widget_->PlaceCaret(x, sweep || event.GetParameter<bool>("shift_key", false));
}

}  // namespace Rml
