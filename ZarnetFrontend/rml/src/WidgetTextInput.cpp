// Text field editing: caret and selection movement, insertion and deletion
// by code point, clipboard through the system interface.

#include "WidgetTextInput.h"

#include <algorithm>
#include <cmath>

namespace Rml {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Keys that type something when no Ctrl, Alt or Meta is held.
bool ProducesText(int key) {
  return (key >= Input::KI_SPACE && key <= Input::KI_OEM_7) ||
         (key >= Input::KI_NUMPAD0 && key <= Input::KI_DIVIDE && key != Input::KI_NUMPADENTER);
}

int CodePoints(std::string_view text) {
  int points = 0;
  for (char c : text) points += !IsContinuation(c);
  return points;
}

// What of `text` fits in `room` more code points, cut before the first one
// that does not; typed and pasted text (`typed`) without control
// characters, as one line holds no line breaks. `cut` says whether
// anything was left out.
String Fit(std::string_view text, int room, bool typed, bool& cut) {
  String out;
  out.reserve(std::min(text.size(), size_t(std::max(room, 0)) * 4));
  cut = false;
  int points = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (typed && (byte < 0x20 || byte == 0x7F)) continue;
    if (!IsContinuation(c) && points++ == room) {
      cut = true;
      break;
    }
    out += c;
  }
  return out;
}

}  // namespace

void WidgetTextInput::SetText(const String& text) {
  text_ = Fit(text, ElementFormControlInput::kMaxLength, false, cut_);
  set_cut_ = cut_;
  ++text_version_;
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
  ++text_version_;
  caret_ = anchor_ = start;
  return true;
}

void WidgetTextInput::Replace(std::string_view typed) {
  const std::string_view selection =
      std::string_view(text_).substr(GetSelectionStart(), GetSelectionEnd() - GetSelectionStart());
  const int room = ElementFormControlInput::kMaxLength - (CodePoints(text_) - CodePoints(selection));
  bool cut = false;
  const String text = Fit(typed, room, true, cut);
  const bool whole = GetSelectionStart() == 0 && GetSelectionEnd() == static_cast<int>(text_.size());
  const bool removed = DeleteSelection();
  // Nothing fitted is still told: the field says what it left out.
  if (text.empty() && !removed && !cut) return;
  cut_ = cut;
  // What is left of a text set too long stays what it was cut from (a
  // stored value, say) until none of it is left.
  if (whole || text_.empty()) set_cut_ = false;
  if (!text.empty()) {
    text_.insert(caret_, text);
    ++text_version_;
  }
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
          Replace(pasted);
        }
        return true;
      default: return false;
    }
  }
  // The text itself arrives as text input; the key must not reach shortcuts.
  return !command && !alt && ProducesText(key);
}

void WidgetTextInput::OnTextInput(const String& text) { Replace(text); }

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

const std::vector<WidgetTextInput::Edge>& WidgetTextInput::Edges() const {
  FontEngineInterface* engine = GetFontEngineInterface();
  EdgesKey key;
  key.text_version = text_version_;
  key.engine = engine;
  key.font = engine ? GetFont() : 0;
  key.font_version = engine ? engine->GetVersion(key.font) : 0;
  key.letter_spacing = owner_->GetComputedValues().letter_spacing;
  key.password = owner_->IsPassword();
  if (key == edges_key_) return edges_;
  // Each code point's advance is measured once a change: the drawing, the
  // caret and the mouse then read widths here, whatever the text's length.
  std::vector<Edge> edges;
  edges.reserve(size_t(CodePoints(text_)) + 1);
  edges.push_back({0, 0.f});
  const float mask = engine ? engine->GetStringWidth(key.font, "*", key.letter_spacing) : 0.f;
  const int n = static_cast<int>(text_.size());
  float x = 0;
  for (int i = 0; i < n;) {
    const int next = Next(i);
    // The sum runs as the engine's own does, so widths equal a measure of the prefix.
    x += key.password ? mask
         : engine    ? engine->GetStringWidth(key.font, std::string_view(text_).substr(i, next - i), key.letter_spacing)
                     : 0.f;
    edges.push_back({next, x});
    i = next;
  }
  edges_ = std::move(edges);
  edges_key_ = key;
  return edges_;
}

float WidgetTextInput::MeasureTo(int index) const {
  if (index <= 0) return 0;
  const std::vector<Edge>& edges = Edges();
  // The boundary at or before the byte.
  const auto after =
      std::upper_bound(edges.begin(), edges.end(), index, [](int i, const Edge& e) { return i < e.byte; });
  return std::prev(after)->x;
}

void WidgetTextInput::PlaceCaret(float x, bool extend) {
  int best = 0;
  float best_distance = std::abs(x);
  for (const Edge& e : Edges()) {
    const float distance = std::abs(e.x - x);
    if (distance < best_distance) best = e.byte, best_distance = distance;
  }
  MoveCaret(best, extend);
}

String WidgetTextInput::GetVisibleText(float from, float width, float& start) const {
  const std::vector<Edge>& edges = Edges();
  // The last boundary at or before `from` (the first when none is).
  const auto past =
      std::upper_bound(edges.begin() + 1, edges.end(), from, [](float x, const Edge& e) { return x < e.x; });
  size_t first = size_t(past - edges.begin()) - 1;
  size_t last = first;
  while (last + 1 < edges.size() && edges[last].x < from + width) ++last;
  start = edges[first].x;
  if (owner_->IsPassword()) return String(last - first, '*');
  return text_.substr(size_t(edges[first].byte), size_t(edges[last].byte - edges[first].byte));
}

void WidgetTextInput::KeepCaretVisible(float width) {
  const float x = MeasureTo(caret_);
  const float full = Edges().back().x;
  if (x - scroll_ > width) scroll_ = x - width;
  if (x < scroll_) scroll_ = x;
  // No empty space after the text while some of it is scrolled away.
  scroll_ = std::max(0.f, std::min(scroll_, std::max(0.f, full - width)));
  if (x - scroll_ > width) scroll_ = x - width;
}

}  // namespace Rml
