// Text field editing: caret and selection movement, insertion and deletion
// by code point, clipboard through the system interface.

#include "WidgetTextInput.h"

#include <cmath>

namespace Rml {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Keys that type something when no Ctrl, Alt or Meta is held.
bool ProducesText(int key) {
  return (key >= Input::KI_SPACE && key <= Input::KI_OEM_7) ||
         (key >= Input::KI_NUMPAD0 && key <= Input::KI_DIVIDE && key != Input::KI_NUMPADENTER);
}

// One line holds no line breaks or other control characters.
String Sanitise(const String& text) {
  String out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

}  // namespace

void WidgetTextInput::SetText(const String& text) {
  text_ = text;
  caret_ = anchor_ = static_cast<int>(text_.size());
  RestartBlink();
}

int WidgetTextInput::Previous(int index) const {
  if (index <= 0) return 0;
  --index;
  while (index > 0 && IsContinuation(text_[index])) --index;
  return index;
}

int WidgetTextInput::Next(int index) const {
  const int n = static_cast<int>(text_.size());
  if (index >= n) return n;
  ++index;
  while (index < n && IsContinuation(text_[index])) ++index;
  return index;
}

void WidgetTextInput::RestartBlink() {
  SystemInterface* system = GetSystemInterface();
  caret_reset_ = system ? system->GetElapsedTime() : 0;
}

void WidgetTextInput::MoveCaret(int index, bool extend) {
  caret_ = index;
  if (!extend) anchor_ = index;
  RestartBlink();
}

bool WidgetTextInput::DeleteSelection() {
  if (!HasSelection()) return false;
  const int start = GetSelectionStart();
  text_.erase(start, GetSelectionEnd() - start);
  caret_ = anchor_ = start;
  return true;
}

void WidgetTextInput::Replace(const String& text) {
  const bool removed = DeleteSelection();
  if (text.empty() && !removed) return;
  text_.insert(caret_, text);
  caret_ = anchor_ = caret_ + static_cast<int>(text.size());
  RestartBlink();
  owner_->CommitUserEdit();
}

bool WidgetTextInput::OnKeyDown(int key, bool ctrl, bool shift, bool alt, bool meta) {
  const bool command = ctrl || meta;
  const int length = static_cast<int>(text_.size());
  switch (key) {
    case Input::KI_LEFT:
      if (HasSelection() && !shift) MoveCaret(GetSelectionStart(), false);
      else MoveCaret(Previous(caret_), shift);
      return true;
    case Input::KI_RIGHT:
      if (HasSelection() && !shift) MoveCaret(GetSelectionEnd(), false);
      else MoveCaret(Next(caret_), shift);
      return true;
    case Input::KI_HOME: MoveCaret(0, shift); return true;
    case Input::KI_END: MoveCaret(length, shift); return true;
    case Input::KI_BACK:
      if (!HasSelection()) anchor_ = Previous(caret_);
      Replace("");
      return true;
    case Input::KI_DELETE:
      if (!HasSelection()) anchor_ = Next(caret_);
      Replace("");
      return true;
    default: break;
  }
  if (command && !alt) {
    SystemInterface* system = GetSystemInterface();
    switch (key) {
      case Input::KI_A:
        anchor_ = 0;
        caret_ = length;
        RestartBlink();
        return true;
      case Input::KI_C:
      case Input::KI_X:
        if (HasSelection() && system) {
          system->SetClipboardText(text_.substr(GetSelectionStart(), GetSelectionEnd() - GetSelectionStart()));
          if (key == Input::KI_X) Replace("");
        }
        return true;
      case Input::KI_V:
        if (system) {
          String pasted;
          system->GetClipboardText(pasted);
          Replace(Sanitise(pasted));
        }
        return true;
      default: return false;
    }
  }
  // The text itself arrives as text input; the key must not reach shortcuts.
  return !command && !alt && ProducesText(key);
}

void WidgetTextInput::OnTextInput(const String& text) { Replace(Sanitise(text)); }

String WidgetTextInput::GetDisplayText() const {
  if (!owner_->IsPassword()) return text_;
  String masked;
  for (char c : text_)
    if (!IsContinuation(c)) masked += '*';
  return masked;
}

FontFaceHandle WidgetTextInput::GetFont() const {
  FontEngineInterface* engine = GetFontEngineInterface();
  if (!engine) return 0;
  const ComputedValues& cv = owner_->GetComputedValues();
  const int size = std::max(1, static_cast<int>(std::lround(cv.font_size)));
  return engine->GetFontFaceHandle(cv.font_family, cv.font_style, static_cast<Style::FontWeight>(cv.font_weight), size);
}

float WidgetTextInput::MeasureText(const String& text) const {
  FontEngineInterface* engine = GetFontEngineInterface();
  if (!engine || text.empty()) return 0;
  return engine->GetStringWidth(GetFont(), text, owner_->GetComputedValues().letter_spacing);
}

float WidgetTextInput::MeasureTo(int index) const {
  if (index <= 0) return 0;
  String shown = text_.substr(0, index);
  if (owner_->IsPassword()) {
    int points = 0;
    for (char c : shown) points += !IsContinuation(c);
    shown.assign(points, '*');
  }
  return MeasureText(shown);
}

void WidgetTextInput::PlaceCaret(float x, bool extend) {
  int best = 0;
  float best_distance = std::abs(x);
  for (int i = Next(0); i > 0; i = Next(i)) {
    const float distance = std::abs(MeasureTo(i) - x);
    if (distance < best_distance) best = i, best_distance = distance;
    if (i >= static_cast<int>(text_.size())) break;
  }
  MoveCaret(best, extend);
}

void WidgetTextInput::KeepCaretVisible(float width) {
  const float x = MeasureTo(caret_);
  const float full = MeasureTo(static_cast<int>(text_.size()));
  if (x - scroll_ > width) scroll_ = x - width;
  if (x < scroll_) scroll_ = x;
  // No empty space after the text while some of it is scrolled away.
  scroll_ = std::max(0.f, std::min(scroll_, std::max(0.f, full - width)));
  if (x - scroll_ > width) scroll_ = x - width;
}

}  // namespace Rml
