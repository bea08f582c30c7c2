#pragma once
// Form controls: the one-line text field (`input`, type text or password)
// and the drop-down `select` with its `option`s.

#include <zrml/Element.h>

#include <memory>

namespace Rml {

class WidgetTextInput;

// True when `root` is or holds a text field that can take the keyboard:
// displayed, visible, focusable and not disabled (styles as last computed).
bool HoldsEnabledTextField(const Element& root);

// `input`. Its value is the "value" attribute: user edits write it and then
// dispatch "change" with "value" and "cut"; setting it from code replaces
// the text silently. The type ("text" unless "password") is also set as a
// class. A field holds at most kMaxLength code points: of a value set, and
// of what is typed or pasted, it keeps what fits ("cut" as WasCut: true when
// something was left out, also when nothing fitted).
class ElementFormControlInput : public Element {
public:
  static constexpr int kMaxLength = 32768;

  explicit ElementFormControlInput(const String& tag);
  ~ElementFormControlInput() override;

  // The text the field holds: the "value" attribute set from code may be
  // longer.
  String GetValue() const;
  void SetValue(const String& value);
  // The last edit did not fit whole, or the value last set did not and the
  // field still holds what is left of it (no edit has taken all of that away).
  bool WasCut() const;
  bool IsPassword() const { return password_; }
  bool IsDisabled() const { return HasAttribute("disabled"); }

  // Caret and selection as byte offsets into the value; the selection is
  // [start, end) and empty when start == end.
  int GetCaretIndex() const;
  void GetSelection(int& start, int& end) const;
  // What is shown: the value, or one mask character per code point.
  String GetDisplayText() const;
  // Caret x relative to the content box's left edge, after horizontal scrolling.
  float GetCaretOffset();
  // Horizontal scroll of the text keeping the caret inside the content box.
  float GetTextScroll() const;
  // Size without width or height set: 20 advances of "0" by the line height.
  Vector2f GetIntrinsicSize() const;
  // Blinks with a 1 s period while focused; edits and caret moves restart it.
  bool IsCaretVisible() const;
  // Draws the shown text scrolled inside the content box (only the part
  // inside it), the selection under it (color at alpha 77) and the caret
  // (1 dp in color).
  void OnRender(Painter& painter) override;

protected:
  void OnAttributeChange(const ElementAttributes& changed_attributes) override;
  void ProcessDefaultAction(Event& event) override;

private:
  friend class WidgetTextInput;
  class Handler;

  // After a user edit: the attribute first, then "change".
  void CommitUserEdit();
  void ApplyTypeClass();
  void OnEvent(Event& event);
  // Scrolls the lists holding the field so that it shows (nearest, instant).
  void ComeIntoView();

  std::unique_ptr<WidgetTextInput> widget_;
  std::unique_ptr<Handler> handler_;
  bool password_ = false;
  bool writing_value_ = false;  // our own edit is writing the attribute
  bool keyboard_active_ = false;
};

// `select`. Makes the parts selectvalue, selectarrow and selectbox as
// non-DOM children (in that order, after the DOM children); options added
// to the select move into the selectbox. Nothing is selected until code or
// the user chooses, or an option carries "selected" in markup.
class ElementFormControlSelect : public Element {
public:
  explicit ElementFormControlSelect(const String& tag);
  ~ElementFormControlSelect() override;

  // Appends an option made from markup; returns its index.
  int Add(const String& rml, const String& value, bool selectable = true);
  void Remove(int index);
  void RemoveAll();
  // Selects option `index` (-1: none); a change sets "value" and dispatches "change".
  void SetSelection(int index);
  int GetSelection() const { return selection_; }
  Element* GetOption(int index) const;
  int GetNumOptions() const;
  // Selects the first option with that value; no match changes nothing.
  void SetValue(const String& value);
  // The selected option's value, "" when none is selected.
  String GetValue() const;

  void ShowSelectBox();
  void HideSelectBox();
  bool IsSelectBoxVisible() const { return open_; }

  Element* GetValueElement() const { return value_part_; }
  Element* GetArrowElement() const { return arrow_part_; }
  Element* GetSelectBox() const { return box_; }
  bool IsDisabled() const { return HasAttribute("disabled"); }

protected:
  void OnChildAdd(Element* child) override;
  void ProcessDefaultAction(Event& event) override;

private:
  class Handler;
  friend class Handler;
  friend class ElementOption;

  void Choose(int index, bool notify);
  void RefreshValueText();
  int IndexOf(const Element* option) const;
  void OnKey(Event& event);
  // Puts the open box under the select, or above it when only that fits.
  void PlaceSelectBox();
  void OnOutsidePress(Event& event);
  void ReleaseOutsideListener();

  Element* value_part_ = nullptr;
  Element* arrow_part_ = nullptr;
  Element* box_ = nullptr;
  int selection_ = -1;
  bool open_ = false;
  std::unique_ptr<Handler> handler_;
  Element* outside_root_ = nullptr;  // context root watched for presses while open
};

}  // namespace Rml
