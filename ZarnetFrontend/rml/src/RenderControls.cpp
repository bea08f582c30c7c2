// Drawing of the form controls: the text field's text, selection and caret.

#include <zrml/ElementFormControls.h>
#include <zrml/Render.h>

#include "Internal.h"
#include "WidgetTextInput.h"

#include <algorithm>
#include <cmath>

namespace Rml {

void ElementFormControlInput::OnRender(Painter& painter) {
  const ComputedValues& cv = GetComputedValues();
  FontEngineInterface* engine = GetFontEngineInterface();
  if (!engine) return;
  const Vector2f origin = GetAbsoluteOffset(BoxArea::Content);
  const Vector2f size = GetBox().GetSize(BoxArea::Content);
  const float caret_x = GetCaretOffset();  // also scrolls the caret into view
  const float scroll = widget_->GetScroll();
  const int font_size = std::max(1, static_cast<int>(std::lround(cv.font_size)));
  const FontFaceHandle font =
      engine->GetFontFaceHandle(cv.font_family, cv.font_style, static_cast<Style::FontWeight>(cv.font_weight), font_size);
  const FontMetrics& metrics = engine->GetFontMetrics(font);
  const float line_height = cv.line_height.px;
  const float line_top = origin.y;
  const float baseline = line_top + (line_height - (metrics.ascent + metrics.descent)) / 2.f + metrics.ascent;

  // The text scrolls inside the content box; a caret at its right end still shows.
  const float caret_width = std::max(1.f, GetDensityIndependentPixelRatio());
  painter.ClipTo(origin, {size.x + caret_width, size.y});
  if (widget_->HasSelection()) {
    // Cut to the box: a selection of a long text is far wider.
    const float x0 = std::max(widget_->MeasureTo(widget_->GetSelectionStart()) - scroll, -caret_width);
    const float x1 = std::min(widget_->MeasureTo(widget_->GetSelectionEnd()) - scroll, size.x + caret_width);
    Colourb selection = cv.color;
    selection.alpha = byte(std::lround(77.f * float(cv.color.alpha) / 255.f));
    painter.DrawRect({origin.x + x0, line_top}, {x1 - x0, line_height}, selection);
  }
  // Only what shows is laid out: glyphs a line height past either edge
  // still count, for their ink beyond their advance.
  float start = 0;
  const String shown = widget_->GetVisibleText(scroll - line_height, size.x + caret_width + 2 * line_height, start);
  painter.DrawText(font, shown, {origin.x - scroll + start, baseline}, cv.color, cv.letter_spacing);
  if (IsPseudoClassSet("focus")) painter.RepaintNextFrame();  // the caret blinks
  if (IsCaretVisible()) {
    painter.DrawRect({origin.x + caret_x, line_top}, {caret_width, line_height}, cv.color);
  }
}

}  // namespace Rml
