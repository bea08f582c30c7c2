#pragma once
// The editing model of the one-line text field: text, caret, selection,
// editing keys and clipboard, measured with the field's font.

#include "Internal.h"

#include <string_view>

namespace Rml {

class WidgetTextInput {
public:
  explicit WidgetTextInput(ElementFormControlInput* owner) : owner_(owner) {}

  const String& GetText() const { return text_; }
  // Replaces the text (what fits of it); the caret goes to the end.
  void SetText(const String& text);
  int GetCaret() const { return caret_; }
  int GetSelectionStart() const { return std::min(caret_, anchor_); }
  int GetSelectionEnd() const { return std::max(caret_, anchor_); }
  bool HasSelection() const { return caret_ != anchor_; }
  // The last edit left part of what it was given out, or the last text set
  // did and the field still holds what is left of it (no edit has taken
  // the whole of it away).
  bool WasCut() const { return cut_ || set_cut_; }

  // A key-down at the field; true when the field consumes it.
  bool OnKeyDown(int key, bool ctrl, bool shift, bool alt, bool meta);
  // Inserts typed text over the selection.
  void OnTextInput(const String& text);
  // Places the caret at the boundary nearest to `x` (content-box pixels,
  // before scrolling); `extend` keeps the selection's other end.
  void PlaceCaret(float x, bool extend);

  String GetDisplayText() const;
  // The part of the shown text that lies between `from` and `from + width`
  // (pixels before scrolling), in whole code points; `start` is where it
  // begins.
  String GetVisibleText(float from, float width, float& start) const;
  // Width of the shown text up to byte `index` of the value.
  float MeasureTo(int index) const;
  // Width of any text in the field's font.
  float MeasureText(const String& text) const;
  FontFaceHandle GetFont() const;
  float GetScroll() const { return scroll_; }
  // Scrolls so the caret stays inside a content box `width` pixels wide.
  void KeepCaretVisible(float width);
  // Time of the last caret move or edit (system clock).
  double GetCaretResetTime() const { return caret_reset_; }

private:
  // A code point boundary of the text: its byte and the shown text's width
  // up to it.
  struct Edge {
    int byte;
    float x;
  };

  void MoveCaret(int index, bool extend);
  void Replace(std::string_view text);  // the selection by what fits of `text`, then a change
  bool DeleteSelection();
  int Previous(int index) const;
  int Next(int index) const;
  void RestartBlink();
  // Every boundary, measured again when the text, font or spacing changed.
  const std::vector<Edge>& Edges() const;

  ElementFormControlInput* owner_;
  String text_;
  int caret_ = 0;
  int anchor_ = 0;
  float scroll_ = 0;
  double caret_reset_ = 0;
  bool cut_ = false;      // by the last edit, or the last text set
  bool set_cut_ = false;  // the last text set was cut, and the field holds some of it
  uint64_t text_version_ = 0;

  struct EdgesKey {
    uint64_t text_version = ~uint64_t(0);
    FontEngineInterface* engine = nullptr;
    FontFaceHandle font = 0;
    int font_version = 0;
    float letter_spacing = 0;
    bool password = false;
    bool operator==(const EdgesKey&) const = default;
  };
  mutable EdgesKey edges_key_;
  mutable std::vector<Edge> edges_;
};

}  // namespace Rml
