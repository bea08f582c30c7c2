// Layout: block flow and inline text with line breaking.
//
// Documents are laid out at (0,0) with the context's dimensions as their
// containing block. Block-level children stack top to bottom with margins
// summed (no collapsing); runs of inline-level children form line boxes.
// Each text run's inline box is its line-height tall with the half-leading
// split around ascent and descent; a line box is the union of those boxes
// and the container's strut. Breaks happen only after spaces and at forced
// breaks; spaces at a line end hang. Positions are stored in context pixels.

#include "Internal.h"

#include <zrml/Textures.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>

namespace Rml {

namespace {

// Percentages are stored as plain numbers out of 100, so 25 against a reference of 400 gives 100.
// A length is already in pixels and ignores the reference.
float Resolve(const Style::LengthPercentage& v, float reference) {
  return v.type == Style::LengthPercentage::Percentage ? v.value * reference / 100.f : v.value;
}

// A length or percentage with a usable reference; nullopt for auto or an indefinite percentage.
std::optional<float> Resolve(const Style::LengthPercentageAuto& v, std::optional<float> reference) {
  if (v.type == Style::LengthPercentageAuto::Length) return v.value;
  // A percentage without a reference falls through to nullopt, the same answer as auto. A height
  // of 50% inside a parent of indefinite height is therefore sized by its content, as if no height
  // had been set.
  if (v.type == Style::LengthPercentageAuto::Percentage && reference) return v.value * *reference / 100.f;
  return std::nullopt;
}

bool IsInlineLevel(const Element* e) {
  // Text nodes are recognised by type before any style is read, so a text node's own display value
  // plays no part in the answer.
  if (dynamic_cast<const ElementText*>(e)) return true;
  auto d = e->GetComputedValues().display;
  return d == Style::Display::Inline || d == Style::Display::InlineBlock || d == Style::Display::InlineFlex ||
         d == Style::Display::InlineTable;
}

// `word_start` belongs to the caller and carries over from one text node to the next. With
// capitalize, "foo" directly followed by a second node "bar" gives "Foobar", because the flag is
// already false when the second node starts. DecodeUtf8 advances `i`, which is why the loop has no
// increment.
String ApplyTextTransform(const String& text, Style::TextTransform transform, bool& word_start) {
  if (transform == Style::TextTransform::None) return text;
  String out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = StringUtilities::DecodeUtf8(text, i);
    bool space = c == ' ';
    if (transform == Style::TextTransform::Uppercase || (transform == Style::TextTransform::Capitalize && word_start))
      c = StringUtilities::ToUpper(c);
    else if (transform == Style::TextTransform::Lowercase)
      c = StringUtilities::ToLower(c);
    word_start = space;
    StringUtilities::AppendUtf8(out, c);
  }
  return out;
}

bool IsAtomicInline(const Element* e);

// Children that take part in layout: the DOM children and the parts a
// control makes for itself (a select's), not the scrollbar parts drawing
// appends after them.
int LaidOutChildCount(const Element* e) {
  // The count is trimmed from the end and stops at the first part that is not a scrollbar. Three
  // DOM children, one control part and two scrollbar parts make 6, trimmed to 4. Code that must
  // reach the scrollbar parts as well, such as ClearTree and MoveSubtree, uses
  // GetNumChildren(true) directly.
  int n = e->GetNumChildren(true);
  while (n > e->GetNumChildren()) {
    const String& tag = e->GetChild(n - 1)->GetTagName();
    if (tag != "scrollbarvertical" && tag != "scrollbarhorizontal") break;
    --n;
  }
  return n;
}

// Intrinsic size of an img (its texture), svg (its file) or text field; nullopt for other elements.
std::optional<Vector2f> ReplacedSize(const Element* e) {
  // Text fields are recognised by class before the tag is looked at, and bring their own size. The
  // remaining cases look up an image or SVG file by its resolved source.
  if (auto* field = dynamic_cast<const ElementFormControlInput*>(e)) return field->GetIntrinsicSize();
  const String& tag = e->GetTagName();
  if (tag != "img" && tag != "svg") return std::nullopt;
  String source = e->GetAttribute<String>("src", "");
  // An img or svg without a source still counts as replaced, with size zero. Returning nullopt
  // here would make LayoutBlock treat it as an ordinary block and stretch it to the container's
  // width.
  if (source.empty()) return Vector2f{};
  const ElementDocument* document = e->GetOwnerDocument();
  String resolved = TextureDatabase::ResolveSource(source, document ? document->GetSourceURL() : String());
  if (tag == "img") {
    Vector2i d = TextureDatabase::Fetch(resolved, GetRenderInterface()).dimensions;
    return Vector2f{static_cast<float>(d.x), static_cast<float>(d.y)};
  }
  const Svg::FileInfo& info = Svg::GetFileInfo(resolved);
  return info.valid ? info.intrinsic_size : Vector2f{};
}

// An atomic inline sits on a line as one unbreakable box, and LayoutBlock lays out its inside. A
// plain inline element is not atomic: Collect dissolves it into its pieces, so lines can break
// within it.
bool IsAtomicInline(const Element* e) {
  if (dynamic_cast<const ElementText*>(e)) return false;
  auto d = e->GetComputedValues().display;
  if (d == Style::Display::InlineBlock || d == Style::Display::InlineFlex || d == Style::Display::InlineTable)
    return true;
  return d == Style::Display::Inline && (e->GetTagName() == "img" || e->GetTagName() == "svg" ||
                                         dynamic_cast<const ElementFormControlInput*>(e));
}

// Width over height that one auto axis follows; 0 for none (a text field's
// height is its line whatever its width).
float IntrinsicRatio(const Element* e, Vector2f intrinsic) {
  if (dynamic_cast<const ElementFormControlInput*>(e)) return 0;
  // A 200 by 100 image gives 2, so a width of 50 leads to a height of 25. When either side is zero
  // the answer is 0, which avoids the division and tells callers that there is no ratio to follow.
  return intrinsic.x > 0 && intrinsic.y > 0 ? intrinsic.x / intrinsic.y : 0;
}

struct Font {
  FontFaceHandle handle = 0;
  FontMetrics metrics;
  float letter_spacing = 0;
  float line_height = 0;
};

Font FontOf(const ComputedValues& cv) {
  Font f;
  FontEngineInterface* engine = GetFontEngineInterface();
  // Faces are requested in whole pixels and at least 1: a size of 13.5 asks for 14, and 0.2 asks
  // for 1. Letter spacing and line height below keep their fractions.
  const int size = std::max(1, static_cast<int>(std::lround(cv.font_size)));
  f.handle = engine->GetFontFaceHandle(cv.font_family, cv.font_style, static_cast<Style::FontWeight>(cv.font_weight), size);
  f.metrics = engine->GetFontMetrics(f.handle);
  f.letter_spacing = cv.letter_spacing;
  f.line_height = cv.line_height.px;
  return f;
}

// Extent of an inline box above and below the baseline: half-leading around ascent + descent.
std::pair<float, float> InlineExtent(const Font& f) {
  // With a line height of 20, ascent 12 and descent 4, the half-leading is 2 and the box reaches
  // 14 above and 6 below the baseline. A line height of 12 makes the half-leading -2 and the
  // extents 10 and 2, so neighbouring lines may overlap.
  float half_leading = (f.line_height - (f.metrics.ascent + f.metrics.descent)) / 2.f;
  return {f.metrics.ascent + half_leading, f.metrics.descent + half_leading};
}

}  // namespace

// Holds the working state of one layout run: the viewport, the out-of-flow boxes still waiting and
// the flex measurements. Results go straight into the elements (box, position, scroll size, text
// fragments). UpdateDocument creates a fresh engine for each run, so cached measurements cannot
// outlive the styles they were made with.
class LayoutEngine {
public:
  // The order matters. ClearTree wipes old results so that elements skipped this time do not look
  // laid out, LayoutBlock then sizes and places the tree, and the scroll offsets are clamped last
  // because they need the final sizes.
  void LayoutDocument(ElementDocument* document, Vector2f size) {
    ClearTree(document);
    viewport_ = size;
    pending_.clear();
    LayoutBlock(document, size.x, size.y, {0, 0});
    ClampScrollOffsets(document);
  }

private:
  // One piece of text that stays together on a line (a word and its trailing spaces).
  struct Piece {
    // Null for a br and for an atomic box. LayoutInline writes text fragments just for pieces that
    // have a node.
    ElementText* node = nullptr;
    String text;
    float width = 0;           // with trailing spaces
    float trailing_space = 0;  // width of the trailing spaces, which hang at a line end
    bool forced_break = false; // a br or a preserved newline ends the line after this piece
    // Whether a line may break before this piece. It is false for text under white-space pre or
    // nowrap.
    bool can_wrap = true;
    bool collapsible = true;  // a lone space here disappears at a line start
    // The font of the parent element, since text nodes and atomic boxes are set on the line in
    // their parent's font.
    Font font;
    Element* atomic = nullptr;  // an inline-block or inline replaced element
    float height = 0;           // its margin-box height (baseline at the bottom margin edge)
  };
  struct Line {
    std::vector<Piece> pieces;
  };
  struct PendingBox {
    Element* e;
    Vector2f static_position;  // margin-box top-left in the parent's flow
  };
  // Used like a stack. LayoutBlock notes the size on entry, so everything above that mark was
  // found inside the element, and whatever PlaceOutOfFlow does not take stays for an ancestor.
  std::vector<PendingBox> pending_;
  // The containing block size for boxes that belong to the document itself.
  Vector2f viewport_;
  // Flex items measured at a width (with no absolute box left waiting), by element.
  struct Measure {
    // The first three fields are the inputs of the measuring layout and `border_height` is its
    // outcome. LayoutFlex reuses the measured subtree only if all four agree with the final sizes,
    // since percentages inside may depend on any of them.
    float border_width;
    float cb_width;
    std::optional<float> cb_height;
    float border_height;
  };
  std::unordered_map<Element*, Measure> measures_;

  // Resets the results of the last layout for the whole subtree, scrollbar parts included.
  // `scroll_offset_` is left out on purpose: a scrolled list keeps its place across a new layout,
  // and ClampScrollOffsets later brings it into range.
  static void ClearTree(Element* e) {
    e->laid_out_ = false;
    e->box_ = Box{};
    e->position_ = {};
    e->scroll_size_ = {};
    e->scrollbar_ = {};
    if (auto* t = dynamic_cast<ElementText*>(e)) t->fragments_.clear();
    for (int i = 0; i < e->GetNumChildren(true); ++i) ClearTree(e->GetChild(i));
  }

  // Sizes a parent decided for a child (flex items, absolute boxes); they
  // replace the child's own width, height and margins.
  struct Forced {
    // A forced size skips the min and max clamps in LayoutBlock, because the parent has applied
    // them already. Width and height are independent: LayoutAbsolute may force the width and leave
    // the height null, and the height then comes from the content.
    std::optional<float> width, height;  // border box
    std::optional<std::array<float, 4>> margins;
  };

  // Lays out a block-level element whose margin box starts at `origin`
  // inside a containing block `cb_width` wide (height: null when indefinite).
  // Returns the margin-box height.
  // `auto_width` replaces the fill rule for width auto (shrink-to-fit boxes), as a border-box width.
  float LayoutBlock(Element* e, float cb_width, std::optional<float> cb_height, Vector2f origin,
                    std::optional<float> auto_width = std::nullopt, const Forced* forced = nullptr) {
    // Works from the outside in: edges, then width and margins, then a definite height if there is
    // one, then the position, and last the children, whose used height fills in an automatic
    // height. The children need the final width, so the width has to be settled before
    // LayoutChildren runs.
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.display == Style::Display::None) return 0;
    // Entries pushed after this point come from descendants of `e`. The mark lets each scrollbar
    // pass start afresh and tells PlaceOutOfFlow which boxes it may take.
    const size_t pending_mark = pending_.size();
    Box& box = e->box_;
    // Percentage padding refers to the containing block's width on all four sides, as in CSS. In a
    // block 400 wide, a top padding of 10% is 40 whatever the height.
    box.padding[TOP] = Resolve(cv.padding_top, cb_width);
    box.padding[RIGHT] = Resolve(cv.padding_right, cb_width);
    box.padding[BOTTOM] = Resolve(cv.padding_bottom, cb_width);
    box.padding[LEFT] = Resolve(cv.padding_left, cb_width);
    box.border[TOP] = cv.border_top_width;
    box.border[RIGHT] = cv.border_right_width;
    box.border[BOTTOM] = cv.border_bottom_width;
    box.border[LEFT] = cv.border_left_width;
    const float edges_x = box.padding[LEFT] + box.padding[RIGHT] + box.border[LEFT] + box.border[RIGHT];
    const float edges_y = box.padding[TOP] + box.padding[BOTTOM] + box.border[TOP] + box.border[BOTTOM];
    const bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
    // What has to come off a specified size to leave the content box. With edges of 20 and a width
    // of 100, border-box sizing leaves 80 for the content and content-box sizing leaves 100.
    const float sizing_x = border_box ? edges_x : 0, sizing_y = border_box ? edges_y : 0;

    // The horizontal margins stay optional for now, because auto and 0 behave differently once
    // free space is shared out below. Vertical auto margins become 0 at once.
    std::optional<float> margin_left = Resolve(cv.margin_left, cb_width);
    std::optional<float> margin_right = Resolve(cv.margin_right, cb_width);
    box.margin[TOP] = Resolve(cv.margin_top, cb_width).value_or(0);
    box.margin[BOTTOM] = Resolve(cv.margin_bottom, cb_width).value_or(0);

    // Width of the content box.
    auto clamp_width = [&](float content) {
      // The maximum is applied before the minimum, so the minimum wins a conflict: max-width 100
      // with min-width 150 gives 150. The last step keeps the result from going negative when the
      // edges exceed the size.
      if (auto max = Resolve(cv.max_width, cb_width)) content = std::min(content, *max - sizing_x);
      content = std::max(content, Resolve(cv.min_width, cb_width) - sizing_x);
      return std::max(content, 0.f);
    };
    std::optional<float> width = Resolve(cv.width, cb_width);
    std::optional<float> height = Resolve(cv.height, cb_height);
    if (std::optional<Vector2f> intrinsic = ReplacedSize(e)) {
      // One auto axis follows the intrinsic ratio; both auto take the intrinsic size.
      const float ratio = IntrinsicRatio(e, *intrinsic);
      // `w` and `h` are content sizes. The edges are taken off here and added back before `width`
      // and `height` are stored, so the code below can treat replaced and ordinary elements alike.
      std::optional<float> w = width ? std::optional<float>(*width - sizing_x) : std::nullopt;
      std::optional<float> h = height ? std::optional<float>(*height - sizing_y) : std::nullopt;
      if (w && !h) h = ratio > 0 ? *w / ratio : intrinsic->y;
      else if (h && !w) w = ratio > 0 ? *h * ratio : intrinsic->x;
      else if (!w && !h) w = intrinsic->x, h = intrinsic->y;
      width = *w + sizing_x;
      height = *h + sizing_y;
    } else if (!width && auto_width) {
      // Turns the border-box width into the terms the width property would use. With border-box
      // sizing it is kept, since `sizing_x` comes off below; with content-box sizing the edges
      // must go now.
      width = *auto_width - (border_box ? 0 : edges_x);
    }
    float content_width;
    if (forced && forced->width) {
      // The parent has settled the width, so no free space goes to auto margins here. They count
      // as 0 until the forced margins, if given, replace them.
      content_width = std::max(*forced->width - edges_x, 0.f);
      margin_left = margin_left.value_or(0);
      margin_right = margin_right.value_or(0);
    } else if (width) {
      content_width = clamp_width(*width - sizing_x);
      // In a block 400 wide, a box 100 wide with no edges leaves 300. Two auto margins get 150
      // each, while a single auto margin takes whatever the other side leaves. When neither is
      // auto, both keep their values and the rest stays empty.
      float free = cb_width - (content_width + edges_x);
      if (!margin_left && !margin_right) {
        margin_left = margin_right = free / 2.f;
      } else {
        if (!margin_left) margin_left = free - *margin_right;
        if (!margin_right) margin_right = free - *margin_left;
      }
    } else {
      margin_left = margin_left.value_or(0);
      margin_right = margin_right.value_or(0);
      content_width = clamp_width(cb_width - *margin_left - *margin_right - edges_x);
    }
    box.margin[LEFT] = *margin_left;
    box.margin[RIGHT] = *margin_right;
    // Comes last so that margins worked out by flex or absolute placement replace the ones
    // resolved above. The array must have the order top, right, bottom, left, matching the BoxEdge
    // indexes.
    if (forced && forced->margins) std::copy(forced->margins->begin(), forced->margins->end(), box.margin);

    // Definite height, when the element has one.
    auto clamp_height = [&](float content) {
      if (auto max = Resolve(cv.max_height, cb_height)) content = std::min(content, *max - sizing_y);
      // A percentage minimum counts only when the containing block has a definite height. A fixed
      // length counts in either case.
      if (cv.min_height.type == Style::LengthPercentage::Length || cb_height)
        content = std::max(content, Resolve(cv.min_height, cb_height.value_or(0)) - sizing_y);
      return std::max(content, 0.f);
    };
    std::optional<float> content_height;
    // If neither branch applies, `content_height` stays null and the height is taken from what the
    // children use.
    if (forced && forced->height) content_height = std::max(*forced->height - edges_y, 0.f);
    else if (height) content_height = clamp_height(*height - sizing_y);

    e->position_ = {origin.x + box.margin[LEFT], origin.y + box.margin[TOP]};
    // The shift moves the box and, through `content_origin`, everything in it, but not the
    // returned height, so siblings stay where they would be without it. It is stored so that
    // Reposition can later apply just the difference.
    e->relative_shift_ = RelativeShift(cv, cb_width, cb_height);
    e->position_ = e->position_ + e->relative_shift_;
    const Vector2f content_origin = {e->position_.x + box.border[LEFT] + box.padding[LEFT],
                                     e->position_.y + box.border[TOP] + box.padding[TOP]};
    // A positioned element is the containing block for absolute descendants. The document counts
    // as one whatever its style, so boxes with no positioned ancestor are caught there.
    const bool positioned = cv.position != Style::Position::Static || e == e->GetOwnerDocument();
    // The document itself never scrolls.
    const bool scroller = (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible) &&
                          e != e->GetOwnerDocument();
    // `x` is the width taken by the vertical bar and `y` the height taken by the horizontal one.
    // Overflow scroll reserves its bar from the start, while overflow auto starts without one and
    // gains it in the passes below.
    e->scrollbar_ = {};
    if (scroller) {
      const float thickness = ScrollbarThickness(e);
      if (cv.overflow_y == Style::Overflow::Scroll) e->scrollbar_.x = thickness;
      if (cv.overflow_x == Style::Overflow::Scroll) e->scrollbar_.y = thickness;
    }
    // Up to three passes: a scrollbar that appears narrows the content, which may need the other one.
    for (int pass = 0; pass < 3; ++pass) {
      // Drops the out-of-flow boxes queued by the previous pass. Their static positions were
      // computed for another content width.
      pending_.resize(pending_mark);
      std::optional<float> children_height = content_height;
      if (children_height) children_height = std::max(*children_height - e->scrollbar_.y, 0.f);
      float used = LayoutChildren(e, std::max(content_width - e->scrollbar_.x, 0.f), children_height, content_origin);
      // The bars lie inside the content box: its width stays `content_width` though the children
      // got less. With an automatic height the horizontal bar is added to what the children use,
      // so it does not cover the last line.
      box.content = {content_width, content_height ? *content_height : clamp_height(used + e->scrollbar_.y)};
      e->laid_out_ = true;
      // Must follow the assignment of `box.content`, because percentages and right or bottom
      // insets are resolved against the finished padding box. It must also precede the Extent
      // calls, so that absolute boxes count towards the scroll size.
      if (positioned) PlaceOutOfFlow(e, pending_mark);
      if (!scroller) break;
      const Vector2f padding_origin = e->position_ + box.GetPosition(BoxArea::Padding);
      const Vector2f padding_size = box.GetSize(BoxArea::Padding);
      Vector2f hi = padding_origin;
      for (int i = 0; i < LaidOutChildCount(e); ++i) Extent(e->GetChild(i), positioned, hi);
      hi = hi + Vector2f{box.padding[RIGHT], box.padding[BOTTOM]};
      const Vector2f client = padding_size - e->scrollbar_;
      // The scroll size is at least the visible area, so content that fits leaves no scroll range.
      // Content 150 tall in a client area of 100 gives 150, and content 60 tall gives 100.
      e->scroll_size_ = {std::max(hi.x - padding_origin.x, client.x), std::max(hi.y - padding_origin.y, client.y)};
      const float thickness = ScrollbarThickness(e);
      Vector2f bars = e->scrollbar_;
      // The small tolerance keeps float rounding from producing a bar for content that really
      // fits.
      if (cv.overflow_y == Style::Overflow::Auto && e->scroll_size_.y > client.y + 0.01f) bars.x = thickness;
      if (cv.overflow_x == Style::Overflow::Auto && e->scroll_size_.x > client.x + 0.01f) bars.y = thickness;
      // Bars are added and not taken away, so two changes at most can happen. Take a 100 by 100
      // client area, bars of 12 and content 150 tall and 95 wide. The first pass adds the vertical
      // bar, the second finds 95 wider than 88 and adds the horizontal one, and the third lays out
      // with both.
      if (bars.x == e->scrollbar_.x && bars.y == e->scrollbar_.y) break;
      e->scrollbar_ = bars;
    }
    return box.margin[TOP] + box.content.y + edges_y + box.margin[BOTTOM];
  }

  // Offsets are clamped once the final sizes are known, not in LayoutBlock:
  // a flex item is first laid out to be measured, often at an indefinite
  // height where its scrolled list does not overflow, and a clamp there
  // would throw the list's offset away.
  static void ClampScrollOffsets(Element* e) {
    const ComputedValues& cv = e->GetComputedValues();
    // A hidden subtree is left alone, so the offsets inside it survive until it is shown and laid
    // out again.
    if (cv.display == Style::Display::None || dynamic_cast<ElementText*>(e)) return;
    const bool scroller = (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible) &&
                          e != e->GetOwnerDocument();
    if (scroller && e->laid_out_) {
      const Vector2f client = e->box_.GetSize(BoxArea::Padding) - e->scrollbar_;
      // A scroll height of 300 in a client height of 100 allows offsets from 0 to 200. The lower
      // bound of 0 matters because std::clamp requires its upper limit not to be below its lower
      // one.
      const Vector2f max = {std::max(e->scroll_size_.x - client.x, 0.f), std::max(e->scroll_size_.y - client.y, 0.f)};
      e->scroll_offset_ = {std::clamp(e->scroll_offset_.x, 0.f, max.x), std::clamp(e->scroll_offset_.y, 0.f, max.y)};
    } else if (!scroller) {
      e->scroll_offset_ = {};
    }
    for (int i = 0; i < e->GetNumChildren(true); ++i) ClampScrollOffsets(e->GetChild(i));
  }

  // Lays out the children in flow; returns the content height they use.
  float LayoutChildren(Element* e, float width, std::optional<float> height, Vector2f origin) {
    // Flex containers go their own way. Otherwise neighbouring inline children are gathered into a
    // run so they can share lines, and the run is laid out as soon as a block child or the end of
    // the list is reached.
    const Style::Display display = e->GetComputedValues().display;
    if (display == Style::Display::Flex || display == Style::Display::InlineFlex)
      return LayoutFlex(e, width, height, origin);
    float y = 0;
    std::vector<Element*> run;
    // Must run before a block child is placed, since it moves `y` past the lines above that child,
    // and once more after the loop for trailing text.
    auto flush_run = [&] {
      if (run.empty()) return;
      y += LayoutInline(e, run, width, {origin.x, origin.y + y});
      run.clear();
    };
    for (int i = 0; i < LaidOutChildCount(e); ++i) {
      Element* child = e->GetChild(i);
      const ComputedValues& ccv = child->GetComputedValues();
      if (ccv.display == Style::Display::None) continue;
      if (ccv.position == Style::Position::Absolute || ccv.position == Style::Position::Fixed) {
        // The run is not flushed here, so text on both sides of an out-of-flow child still flows
        // together. The static position is then the top of that run.
        LayoutOutOfFlow(child, width, height, {origin.x, origin.y + y});
        continue;
      }
      if (IsInlineLevel(child)) {
        run.push_back(child);
        continue;
      }
      flush_run();
      y += LayoutBlock(child, width, height, {origin.x, origin.y + y});
    }
    flush_run();
    return y;
  }

  // ---- Positioning -----------------------------------------------------------

  static Vector2f RelativeShift(const ComputedValues& cv, float cb_width, std::optional<float> cb_height) {
    Vector2f shift;
    if (cv.position != Style::Position::Relative) return shift;
    // Left wins over right and top over bottom. Left 10 with right 5 shifts by 10, and right 5
    // alone shifts by -5. A percentage top without a definite height does not resolve, so bottom
    // is tried next.
    if (auto l = Resolve(cv.left, cb_width)) shift.x = *l;
    else if (auto r = Resolve(cv.right, cb_width)) shift.x = -*r;
    if (auto t = Resolve(cv.top, cb_height)) shift.y = *t;
    else if (auto b = Resolve(cv.bottom, cb_height)) shift.y = -*b;
    return shift;
  }

  // Positions are stored in context pixels and not relative to the parent, so moving a box means
  // moving each descendant too. Fixed descendants are skipped because they are placed against the
  // viewport. Text has no position of its own to move here, just its fragments.
  static void MoveSubtree(Element* e, Vector2f delta) {
    if (auto* t = dynamic_cast<ElementText*>(e)) {
      for (TextFragment& f : t->fragments_) {
        f.position = f.position + delta;
        f.line_top += delta.y;
      }
      return;
    }
    e->position_ = e->position_ + delta;
    // Kept in step with the position, since Reposition later hands this value to LayoutAbsolute as
    // the fallback for missing insets.
    e->static_position_ = e->static_position_ + delta;
    for (int i = 0; i < e->GetNumChildren(true); ++i) {
      Element* child = e->GetChild(i);
      if (child->GetComputedValues().position != Style::Position::Fixed) MoveSubtree(child, delta);
    }
  }

public:
  // The position-only path: positioned elements whose insets alone changed
  // move without a document layout. Relative boxes shift with their subtree;
  // absolute boxes are laid out again against their containing block.
  // Scroll extents of the ancestors keep their last full-layout values.
  void Reposition(ElementDocument* document, const std::vector<Element*>& elements, Vector2f viewport) {
    viewport_ = viewport;
    pending_.clear();
    for (size_t i = 0; i < elements.size(); ++i) {
      Element* e = elements[i];
      // An element listed more than once is handled at its first entry, and later entries are
      // skipped.
      if (std::find(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(i), e) !=
          elements.begin() + static_cast<std::ptrdiff_t>(i))
        continue;
      const ComputedValues& cv = e->GetComputedValues();
      Element* parent = e->GetParentNode();
      if (!e->laid_out_ || !parent || cv.display == Style::Display::None) continue;
      if (cv.position == Style::Position::Relative) {
        const ComputedValues& pcv = parent->GetComputedValues();
        std::optional<float> cb_height;
        // Percentage top and bottom need a definite parent height. A parent with an automatic
        // height leaves them unresolved, and the document's height counts as definite.
        if (pcv.height.type != Style::LengthPercentageAuto::Auto || parent == document) cb_height = parent->box_.content.y;
        const Vector2f shift = RelativeShift(cv, parent->box_.content.x, cb_height);
        // The subtree already carries the old shift, so only the difference is applied: going from
        // 10 to 25 moves it by 15. The new shift has to be stored right after, or the next move
        // would start from the wrong value.
        MoveSubtree(e, shift - e->relative_shift_);
        e->relative_shift_ = shift;
      } else if (cv.position == Style::Position::Absolute || cv.position == Style::Position::Fixed) {
        // A fixed box is placed against the document. An absolute one uses its nearest positioned
        // ancestor, and the document when the walk finds none.
        Element* block = document;
        if (cv.position == Style::Position::Absolute)
          for (Element* p = parent; p && p != document; p = p->GetParentNode())
            if (p->GetComputedValues().position != Style::Position::Static) {
              block = p;
              break;
            }
        const bool is_document = block == document;
        LayoutAbsolute(e, e->static_position_,
                       is_document ? Vector2f{0, 0} : block->position_ + block->box_.GetPosition(BoxArea::Padding),
                       is_document ? viewport_ : block->box_.GetSize(BoxArea::Padding));
        // The box may have changed size between its insets, so the scroll ranges in its subtree
        // may have changed too.
        ClampScrollOffsets(e);
      }
    }
    PlaceOutOfFlow(document, 0);  // fixed boxes met on the way
  }

private:
  // ---- Overflow --------------------------------------------------------------

  static float ScrollbarThickness(const Element* e) { return 12.f * e->GetDensityIndependentPixelRatio(); }

  // Widens `hi` to the margin boxes (and text) under `e` whose containing
  // block lies inside the scroll container; nested scroll containers count
  // with their own box only. `positioned`: an ancestor inside the container
  // (or the container) is positioned, so absolute boxes belong to it.
  static void Extent(Element* e, bool positioned, Vector2f& hi) {
    if (auto* t = dynamic_cast<ElementText*>(e)) {
      for (const TextFragment& f : t->fragments_) {
        float width = f.width;
        // Spaces at a line end hang: they do not make the line overflow.
        if (size_t end = f.text.find_last_not_of(' '); end + 1 < f.text.size()) {
          const Font font = FontOf(t->GetParentNode()->GetComputedValues());
          // Measures the trailing spaces alone and takes them off. A fragment 50 wide whose last
          // two spaces measure 10 counts as 40. A fragment of nothing but spaces has no last
          // character to find, so its whole width comes off.
          width -= GetFontEngineInterface()->GetStringWidth(font.handle, f.text.substr(end == String::npos ? 0 : end + 1),
                                                            font.letter_spacing);
        }
        hi = {std::max(hi.x, f.position.x + width), std::max(hi.y, f.line_top + f.line_height)};
      }
      return;
    }
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.display == Style::Display::None || !e->laid_out_) return;
    if (cv.position == Style::Position::Fixed || e->IsInTopLayer()) return;  // drawn above every clip
    // Such a box belongs to a containing block outside the scroll container, so it must not make
    // the container scroll.
    if (cv.position == Style::Position::Absolute && !positioned) return;
    const Vector2f far = e->position_ + e->box_.GetSize(BoxArea::Border) +
                         Vector2f{e->box_.margin[RIGHT], e->box_.margin[BOTTOM]};
    hi = {std::max(hi.x, far.x), std::max(hi.y, far.y)};
    if (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible) return;
    const bool child_positioned = positioned || cv.position != Style::Position::Static;
    for (int i = 0; i < LaidOutChildCount(e); ++i) Extent(e->GetChild(i), child_positioned, hi);
  }

  // ---- Flex (one line) ------------------------------------------------------

  struct FlexItem {
    Element* e = nullptr;             // null: anonymous item holding `text`
    std::vector<Element*> text;
    float margin[4] = {};             // TOP, RIGHT, BOTTOM, LEFT
    bool auto_margin[4] = {};
    // Padding plus border along each axis. The main and cross sizes of an item are border-box
    // sizes, so they do not go below these.
    float edges_main = 0, edges_cross = 0;
    // `base` is the size before flexing, `hypothetical` is the base clamped between `min_main` and
    // `max_main`, and `target` is the size after growing or shrinking.
    float base = 0, min_main = 0, max_main = std::numeric_limits<float>::infinity();
    float hypothetical = 0, target = 0;
    // Set once the target is final. The flexing rounds then count the item as used space and share
    // the rest among the others.
    bool frozen = false;
    // These defaults stand for anonymous text items, which may shrink but do not grow. Element
    // items take their values from their style.
    float grow = 0, shrink = 1;
    bool auto_min = false;            // min-width: auto on a row item that is not a scroll container
    bool content_base = false;        // base = max-content width, never below the automatic minimum
    std::optional<float> specified;   // definite main size property (border box)
    float cross = 0;                  // border box
    Style::AlignItems align = Style::AlignItems::Stretch;
    bool row = true;                  // the container's main axis is horizontal
  };

  // Keeps the whitespace between tags from becoming a flex item, which would otherwise bring in an
  // extra gap. The flags start as at the beginning of a line, so leading spaces collapse before
  // the check.
  bool HasInlineContent(const std::vector<Element*>& run) {
    std::vector<Piece> pieces;
    bool last_space = true, word_start = true;
    for (Element* e : run) Collect(e, pieces, last_space, word_start);
    for (const Piece& p : pieces)
      if (p.atomic || p.forced_break || p.text.find_first_not_of(' ') != String::npos) return true;
    return false;
  }

  // Children of a flex container in order: elements, and runs of text as anonymous items.
  // Absolute and fixed children are left out (`out_of_flow`).
  std::vector<FlexItem> CollectFlexItems(Element* e, std::vector<Element*>* out_of_flow) {
    std::vector<FlexItem> items;
    std::vector<Element*> run;
    auto flush = [&] {
      if (!run.empty() && HasInlineContent(run)) {
        FlexItem item;
        item.text = run;
        items.push_back(std::move(item));
      }
      run.clear();
    };
    for (int i = 0; i < LaidOutChildCount(e); ++i) {
      Element* child = e->GetChild(i);
      if (dynamic_cast<ElementText*>(child)) {
        run.push_back(child);
        continue;
      }
      const ComputedValues& ccv = child->GetComputedValues();
      // Skipped before the flush, so text on both sides of a hidden child joins into one anonymous
      // item. An out-of-flow child does flush and splits the text.
      if (ccv.display == Style::Display::None) continue;
      flush();
      if (ccv.position == Style::Position::Absolute || ccv.position == Style::Position::Fixed) {
        if (out_of_flow) out_of_flow->push_back(child);
        continue;
      }
      FlexItem item;
      item.e = child;
      items.push_back(std::move(item));
    }
    flush();
    return items;
  }

  // Collects the items, finds their base sizes, grows or shrinks them along the main axis, settles
  // the cross sizes and then places them. Text may be laid out at (0,0) for measuring before its
  // final place is known, which is harmless because LayoutInline clears old fragments first. The
  // result is the content height in both directions.
  float LayoutFlex(Element* e, float width, std::optional<float> height, Vector2f origin) {
    const ComputedValues& cv = e->GetComputedValues();
    const bool row = cv.flex_direction == Style::FlexDirection::Row || cv.flex_direction == Style::FlexDirection::RowReverse;
    const bool reverse =
        cv.flex_direction == Style::FlexDirection::RowReverse || cv.flex_direction == Style::FlexDirection::ColumnReverse;
    // Null just for a column whose height is automatic. Nothing then grows or shrinks, no free
    // space is shared out, and the items themselves determine the height.
    const std::optional<float> main_size = row ? std::optional<float>(width) : height;
    const std::optional<float> cross_size = row ? height : std::optional<float>(width);
    const float gap = row ? Resolve(cv.column_gap, width) : Resolve(cv.row_gap, height.value_or(0));
    const BoxEdge main_start = row ? LEFT : TOP, main_end = row ? RIGHT : BOTTOM;
    const BoxEdge cross_start = row ? TOP : LEFT, cross_end = row ? BOTTOM : RIGHT;

    std::vector<Element*> out_of_flow;
    std::vector<FlexItem> items = CollectFlexItems(e, &out_of_flow);

    // Border-box width of an item for measuring its height (column direction or row cross sizes).
    auto measure_height = [&](FlexItem& item, float border_width) {
      if (!item.e) return LayoutInline(e, item.text, border_width, {0, 0});
      Forced f;
      f.width = border_width;
      f.margins = std::array<float, 4>{item.margin[0], item.margin[1], item.margin[2], item.margin[3]};
      const size_t pending_before = pending_.size();
      float outer = LayoutBlock(item.e, width, height, {0, 0}, std::nullopt, &f);
      const float border_height = outer - item.margin[TOP] - item.margin[BOTTOM];
      // The measurement is kept only if the trial layout queued no out-of-flow box. Queued boxes
      // remember static positions near (0,0), and moving the subtree later would not correct them.
      if (pending_.size() == pending_before) measures_[item.e] = {border_width, width, height, border_height};
      else measures_.erase(item.e);
      return border_height;
    };
    auto outer_main = [&](const FlexItem& item, float size) {
      return size + item.margin[main_start] + item.margin[main_end];
    };

    for (FlexItem& item : items) {
      item.align = cv.align_items;
      item.row = row;
      if (!item.e) {
        // Text in a row starts from its unwrapped width and may wrap after shrinking. Text in a
        // column starts from its height when wrapped at the container's full width.
        item.base = row ? InlineIntrinsic(item.text, true) : LayoutInline(e, item.text, width, {0, 0});
        item.hypothetical = item.base;
        item.cross = row ? 0 : width;
        item.auto_min = item.content_base = row;
        continue;
      }
      const ComputedValues& icv = item.e->GetComputedValues();
      // Relies on AlignSelf having Auto first and then the same values in the same order as
      // AlignItems, so subtracting one converts between them. Both enums must keep that order.
      if (icv.align_self != Style::AlignSelf::Auto) item.align = static_cast<Style::AlignItems>(static_cast<int>(icv.align_self) - 1);
      const Style::LengthPercentageAuto* margins[4] = {&icv.margin_top, &icv.margin_right, &icv.margin_bottom, &icv.margin_left};
      for (int side = 0; side < 4; ++side) {
        std::optional<float> m = Resolve(*margins[side], width);
        // An auto margin counts as 0 while sizes are worked out. The flag remembers it, so it can
        // take free space during placement.
        item.auto_margin[side] = margins[side]->type == Style::LengthPercentageAuto::Auto;
        item.margin[side] = m.value_or(0);
      }
      const float edges_x = Resolve(icv.padding_left, width) + Resolve(icv.padding_right, width) +
                            icv.border_left_width + icv.border_right_width;
      const float edges_y = Resolve(icv.padding_top, width) + Resolve(icv.padding_bottom, width) +
                            icv.border_top_width + icv.border_bottom_width;
      item.edges_main = row ? edges_x : edges_y;
      item.edges_cross = row ? edges_y : edges_x;
      const bool border_box = icv.box_sizing == Style::BoxSizing::BorderBox;
      // A size of 100 with edges of 20 becomes 120 for content-box sizing and stays 100 for
      // border-box sizing. A border-box size of 10 is raised to 20, since a box cannot be smaller
      // than its edges.
      auto to_border_box = [&](float v, float edges) { return border_box ? std::max(v, edges) : v + edges; };
      item.grow = icv.flex_grow;
      item.shrink = icv.flex_shrink;

      const auto& main_property = row ? icv.width : icv.height;
      std::optional<float> base;
      // The base comes from flex-basis, then from the width or height, then from the content. A
      // percentage basis in a container of indefinite size does not resolve and falls through.
      // `specified` is kept apart because it also limits the automatic minimum.
      if (icv.flex_basis.type != Style::LengthPercentageAuto::Auto)
        if (auto b = Resolve(icv.flex_basis, main_size)) base = to_border_box(*b, item.edges_main);
      if (auto m = Resolve(main_property, main_size)) item.specified = to_border_box(*m, item.edges_main);
      if (!base) base = item.specified;
      if (!base) {
        if (row) {
          base = Intrinsic(item.e, true);
          item.content_base = true;
        } else {
          // The content height of a column item depends on its width, so the width it will
          // probably get is worked out first and the item is laid out at that width.
          float w = CrossForMeasure(item, width, width, edges_x);
          base = measure_height(item, w);
        }
      }
      item.base = *base;
      const std::optional<float> main_reference = main_size;
      const auto& min_property = row ? icv.min_width : icv.min_height;
      if (min_property.type == Style::LengthPercentage::Length || main_reference)
        item.min_main = to_border_box(Resolve(min_property, main_reference.value_or(0)), item.edges_main);
      else
        item.min_main = item.edges_main;
      item.min_main = std::max(item.min_main, item.edges_main);
      if (auto max = Resolve(row ? icv.max_width : icv.max_height, main_reference))
        item.max_main = to_border_box(*max, item.edges_main);
      item.hypothetical = std::max(std::min(item.base, item.max_main), item.min_main);
      item.auto_min = row && icv.min_width_auto && icv.overflow_x == Style::Overflow::Visible &&
                      icv.overflow_y == Style::Overflow::Visible;
    }
    // Must run before flexing, because it can raise both the minimum and the hypothetical size
    // that the following steps start from.
    if (row) ApplyAutomaticMinimums(items, main_size, gap, main_start, main_end);

    // Resolve flexible lengths.
    const float gaps = items.empty() ? 0 : gap * static_cast<float>(items.size() - 1);
    for (FlexItem& item : items) item.target = item.hypothetical;
    if (main_size && !items.empty()) {
      float sum_hypothetical = gaps;
      for (const FlexItem& item : items) sum_hypothetical += outer_main(item, item.hypothetical);
      // The whole line either grows or shrinks, decided once from the hypothetical sizes, and the
      // choice holds for all rounds.
      const bool growing = sum_hypothetical < *main_size;
      for (FlexItem& item : items) {
        const float factor = growing ? item.grow : item.shrink;
        // An item is settled from the start if its factor is 0 or its clamp already works against
        // the direction. With base 200 and maximum 150 it cannot grow, so it stays at 150 and the
        // others share the space.
        item.frozen = factor == 0 || (growing && item.base > item.hypothetical) ||
                      (!growing && item.base < item.hypothetical);
        if (!item.frozen) item.target = item.base;
      }
      auto free_space = [&] {
        float used = gaps;
        for (const FlexItem& item : items) used += outer_main(item, item.target);
        return *main_size - used;
      };
      const float initial_free = free_space();
      // A round that does not end the loop freezes at least one item, so one round more than there
      // are items is enough.
      for (size_t round = 0; round <= items.size(); ++round) {
        float factors = 0, scaled = 0;
        bool any = false;
        for (const FlexItem& item : items) {
          if (item.frozen) continue;
          any = true;
          factors += growing ? item.grow : item.shrink;
          scaled += item.shrink * (item.base - item.edges_main);
        }
        if (!any) break;
        float free = 0;
        {
          float used = gaps;
          // Open items count with their base and not with the last round's target, so each round
          // shares out the space afresh.
          for (const FlexItem& item : items) used += outer_main(item, item.frozen ? item.target : item.base);
          free = *main_size - used;
        }
        // Factors that add up to less than 1 hand out just that part of the space. A single item
        // with grow 0.5 and 100 free gets 50, and the rest stays empty.
        if (factors < 1 && std::abs(initial_free * factors) < std::abs(free)) free = initial_free * factors;
        float total_violation = 0;
        for (FlexItem& item : items) {
          if (item.frozen) continue;
          float size = item.base;
          // With 90 free, grow factors 1 and 2 receive 30 and 60. Shrinking is also weighted by
          // the base without edges: 60 too much, shared by inner bases of 100 and 200 with equal
          // factors, takes off 20 and 40.
          if (growing && factors > 0) size += free * item.grow / factors;
          else if (!growing && scaled > 0) size += free * item.shrink * (item.base - item.edges_main) / scaled;
          float clamped = std::max(std::min(size, item.max_main), item.min_main);
          total_violation += clamped - size;
          item.target = clamped;
          item.hypothetical = size;  // unclamped, to find the violations below
        }
        for (FlexItem& item : items) {
          if (item.frozen) continue;
          const bool min_violation = item.target > item.hypothetical;
          const bool max_violation = item.target < item.hypothetical;
          // Two items with base 100 in a space of 100 would shrink to 50 each. If the first has a
          // minimum of 80, the clamps add 30 in total, so items raised to their minimum are
          // frozen. The next round shrinks the second to 20. A negative total freezes the items
          // cut at their maximum instead.
          if (total_violation == 0 || (total_violation > 0 && min_violation) || (total_violation < 0 && max_violation))
            item.frozen = true;
        }
        if (total_violation == 0) break;
      }
    }

    // Cross sizes.
    for (FlexItem& item : items) {
      if (!item.e) {
        // The height of the text depends on where it wraps, so it can be measured only now that
        // the flexed width is known.
        if (row) item.cross = LayoutInline(e, item.text, item.target, {0, 0});
        continue;
      }
      const ComputedValues& icv = item.e->GetComputedValues();
      const bool border_box = icv.box_sizing == Style::BoxSizing::BorderBox;
      auto to_border_box = [&](float v) { return border_box ? std::max(v, item.edges_cross) : v + item.edges_cross; };
      // A definite cross size is used as given. A row item without one is laid out at its flexed
      // width to find its height, and a column item takes its stretched or fit-content width.
      if (auto c = Resolve(row ? icv.height : icv.width, cross_size)) item.cross = ClampCross(item, to_border_box(*c), cross_size);
      else if (row) item.cross = ClampCross(item, measure_height(item, item.target), cross_size);
      else item.cross = ClampCross(item, CrossForMeasure(item, width, width, item.edges_cross), cross_size);
    }
    float line_cross = 0;
    // A definite container size sets the line even if an item is larger. Otherwise the line is as
    // large as its largest margin box.
    if (cross_size) {
      line_cross = *cross_size;
    } else {
      for (const FlexItem& item : items)
        line_cross = std::max(line_cross, item.cross + item.margin[cross_start] + item.margin[cross_end]);
    }
    for (FlexItem& item : items) {
      if (!item.e || item.align != Style::AlignItems::Stretch) continue;
      // An auto margin on the cross axis takes the free space itself, so such an item keeps its
      // own size and is not stretched.
      if (item.auto_margin[cross_start] || item.auto_margin[cross_end]) continue;
      const ComputedValues& icv = item.e->GetComputedValues();
      if ((row ? icv.height : icv.width).type != Style::LengthPercentageAuto::Auto) continue;
      item.cross = ClampCross(item, line_cross - item.margin[cross_start] - item.margin[cross_end], line_cross);
    }

    // Main-axis placement.
    float free = main_size ? *main_size - gaps : 0;
    for (const FlexItem& item : items) free -= outer_main(item, item.target);
    if (!main_size) free = 0;
    int auto_margins = 0;
    for (const FlexItem& item : items) auto_margins += item.auto_margin[main_start] + item.auto_margin[main_end];
    float start = 0, between = 0;
    if (auto_margins > 0) {
      // With 60 free and two auto margins, both become 30. `free` is then set to 0, which leaves
      // nothing for justify-content. When the items overflow, the share is 0 and `free` stays
      // negative.
      const float share = std::max(free, 0.f) / static_cast<float>(auto_margins);
      for (FlexItem& item : items) {
        if (item.auto_margin[main_start]) item.margin[main_start] = share;
        if (item.auto_margin[main_end]) item.margin[main_end] = share;
      }
      if (free > 0) free = 0;
    }
    const float n = static_cast<float>(items.size());
    switch (cv.justify_content) {
      case Style::JustifyContent::FlexStart: break;
      // `free` is negative when the items overflow, and end and center then start before the
      // container's edge: -50 centred gives -25. The three spacing modes below test for positive
      // space and otherwise pack from the start.
      case Style::JustifyContent::FlexEnd: start = free; break;
      case Style::JustifyContent::Center: start = free / 2.f; break;
      case Style::JustifyContent::SpaceBetween:
        // With 60 free and three items, space-between puts 30 between them, space-around 20 with
        // 10 at the ends, and space-evenly 15 everywhere. These amounts come on top of the gap.
        if (free > 0 && items.size() > 1) between = free / (n - 1);
        break;
      case Style::JustifyContent::SpaceAround:
        if (free > 0) between = free / n, start = between / 2.f;
        break;
      case Style::JustifyContent::SpaceEvenly:
        if (free > 0) between = free / (n + 1), start = between;
        break;
    }
    // Summed again because auto margins may have grown since the targets were set.
    float used_main = gaps;
    for (const FlexItem& item : items) used_main += outer_main(item, item.target);
    const float extent = main_size ? *main_size : used_main;

    float position = start;
    for (FlexItem& item : items) {
      const float outer = outer_main(item, item.target);
      // Reversed directions mirror the position within the extent. In 300 pixels the first item,
      // 100 wide at position 0, lands at 200, so the items keep their order and count from the far
      // end.
      float main_pos = reverse ? extent - position - outer : position;
      position += outer + gap + between;
      // Cross placement.
      const float outer_cross = item.cross + item.margin[cross_start] + item.margin[cross_end];
      const float cross_free = line_cross - outer_cross;
      float cross_pos = 0;
      if (item.e && (item.auto_margin[cross_start] || item.auto_margin[cross_end])) {
        // The free space goes into the margins and `cross_pos` stays 0. LayoutBlock adds the
        // margins to the item's origin, so setting both would shift the item twice.
        const float share = std::max(cross_free, 0.f);
        if (item.auto_margin[cross_start] && item.auto_margin[cross_end]) {
          item.margin[cross_start] += share / 2.f;
          item.margin[cross_end] += share / 2.f;
        } else if (item.auto_margin[cross_start]) {
          item.margin[cross_start] += share;
        } else {
          item.margin[cross_end] += share;
        }
      } else if (item.align == Style::AlignItems::FlexEnd) {
        cross_pos = cross_free;
      } else if (item.align == Style::AlignItems::Center) {
        cross_pos = cross_free / 2.f;
      }
      const Vector2f at = row ? Vector2f{origin.x + main_pos, origin.y + cross_pos}
                              : Vector2f{origin.x + cross_pos, origin.y + main_pos};
      if (!item.e) {
        LayoutInline(e, item.text, row ? item.target : item.cross, at);
        continue;
      }
      Forced f;
      f.width = row ? item.target : item.cross;
      f.height = row ? item.cross : item.target;
      f.margins = std::array<float, 4>{item.margin[0], item.margin[1], item.margin[2], item.margin[3]};
      // Measured at this very size: the layout only needs to move into place.
      auto measured = measures_.find(item.e);
      // If the item was stretched to another height the test fails and it is laid out again, since
      // its children may depend on the now definite height.
      if (measured != measures_.end() && measured->second.border_width == *f.width &&
          measured->second.border_height == *f.height && measured->second.cb_width == width &&
          measured->second.cb_height == height && item.e->laid_out_) {
        measures_.erase(measured);
        std::copy(f.margins->begin(), f.margins->end(), item.e->box_.margin);
        // The measuring layout ran at (0,0) and may have used other margins. The target corner is
        // rebuilt from the final margins plus the relative shift, and the subtree moves by the
        // difference.
        const Vector2f place = at + Vector2f{item.margin[LEFT], item.margin[TOP]} + item.e->relative_shift_;
        MoveSubtree(item.e, place - item.e->position_);
        continue;
      }
      // The layout below overwrites what was measured, so the entry must not be matched again
      // later.
      measures_.erase(item.e);
      LayoutBlock(item.e, width, height, at, std::nullopt, &f);
    }
    // These children took no part in sizing. Their static position is the corner of the
    // container's content box, whatever their place among the items.
    for (Element* child : out_of_flow) LayoutOutOfFlow(child, width, height, origin);
    return row ? line_cross : used_main;
  }

  // Row items with min-width auto never shrink below their content: the
  // automatic minimum is the min-content width (the specified width when that
  // is smaller), at most max-width. A scroll container has none. Column items
  // keep min-height 0: a column item holding a scrolled list must still fit
  // its container. Worked out only where it can bind: a base that does not
  // come from the content, or a line that has to shrink.
  void ApplyAutomaticMinimums(std::vector<FlexItem>& items, std::optional<float> main_size, float gap, BoxEdge start,
                              BoxEdge end) {
    auto apply = [&](FlexItem& item) {
      float minimum = item.e ? Intrinsic(item.e, false, false) : InlineIntrinsic(item.text, false);
      // Content that needs 120 in an item with width 80 gives a minimum of 80, so an explicit
      // width may still be narrower than the content.
      if (item.specified) minimum = std::min(minimum, *item.specified);
      item.min_main = std::max(item.min_main, std::min(minimum, item.max_main));
      item.hypothetical = std::max(std::min(item.base, item.max_main), item.min_main);
    };
    for (FlexItem& item : items)
      if (item.auto_min && !item.content_base) apply(item);
    if (!main_size) return;
    float used = items.empty() ? 0 : gap * static_cast<float>(items.size() - 1);
    for (const FlexItem& item : items) used += item.hypothetical + item.margin[start] + item.margin[end];
    // The line fits, so no item has to shrink below its content width and the costlier minimum is
    // not worked out.
    if (used <= *main_size) return;
    for (FlexItem& item : items)
      if (item.auto_min && item.content_base) apply(item);
  }

  // Border-box width a column item is measured at: its width, the stretched
  // container width, or its fit-content width.
  float CrossForMeasure(const FlexItem& item, float container_width, std::optional<float> cross_size, float edges_x) {
    const ComputedValues& icv = item.e->GetComputedValues();
    const bool border_box = icv.box_sizing == Style::BoxSizing::BorderBox;
    if (auto w = Resolve(icv.width, std::optional<float>(container_width)))
      return ClampCross(item, border_box ? std::max(*w, edges_x) : *w + edges_x, cross_size);
    // An auto margin on either side rules out stretching, and the item is then measured at its
    // fit-content width.
    const bool stretch = item.align == Style::AlignItems::Stretch && !item.auto_margin[LEFT] && !item.auto_margin[RIGHT];
    if (stretch) return ClampCross(item, container_width - item.margin[LEFT] - item.margin[RIGHT], cross_size);
    return ClampCross(item, ShrinkToFit(item.e, container_width), cross_size);
  }

  // Clamps a border-box cross size by the item's min/max cross properties.
  float ClampCross(const FlexItem& item, float size, std::optional<float> reference) {
    if (!item.e) return size;
    const ComputedValues& icv = item.e->GetComputedValues();
    const bool column = !item.row;
    const bool border_box = icv.box_sizing == Style::BoxSizing::BorderBox;
    auto to_border_box = [&](float v) { return border_box ? std::max(v, item.edges_cross) : v + item.edges_cross; };
    const auto& max_property = column ? icv.max_width : icv.max_height;
    const auto& min_property = column ? icv.min_width : icv.min_height;
    if (auto max = Resolve(max_property, reference)) size = std::min(size, to_border_box(*max));
    if (min_property.type == Style::LengthPercentage::Length || reference)
      size = std::max(size, to_border_box(Resolve(min_property, reference.value_or(0))));
    return std::max(size, item.edges_cross);
  }

  // An absolute or fixed child waits for its containing block to be laid out.
  void LayoutOutOfFlow(Element* child, float, std::optional<float>, Vector2f static_position) {
    // The size arguments go unused because they describe the parent, and the containing block may
    // be an ancestor that has no final size yet.
    pending_.push_back({child, static_position});
  }

  // Lays out the absolute boxes found since `mark` whose containing block is
  // `e` (a positioned element or the document); fixed boxes wait for the document.
  void PlaceOutOfFlow(Element* e, size_t mark) {
    if (pending_.size() <= mark) return;
    const bool document = e == e->GetOwnerDocument();
    // The entries are copied out and `pending_` is cut back before any box is laid out, because
    // laying one out can push new entries onto the same vector.
    std::vector<PendingBox> mine(pending_.begin() + static_cast<std::ptrdiff_t>(mark), pending_.end());
    pending_.resize(mark);
    std::vector<PendingBox> boxes;
    for (size_t i = 0; i < mine.size(); ++i) {
      if (!document && mine[i].e->GetComputedValues().position == Style::Position::Fixed) {
        pending_.push_back(mine[i]);
        continue;
      }
      // A box measured more than once keeps only its last static position.
      bool later = false;
      for (size_t j = i + 1; j < mine.size() && !later; ++j) later = mine[j].e == mine[i].e;
      if (!later) boxes.push_back(mine[i]);
    }
    // Absolute boxes are placed against the padding box, so insets of 0 touch the inner side of
    // the border.
    Vector2f cb_origin = document ? Vector2f{0, 0} : e->position_ + e->box_.GetPosition(BoxArea::Padding);
    Vector2f cb_size = document ? viewport_ : e->box_.GetSize(BoxArea::Padding);
    for (const PendingBox& b : boxes) LayoutAbsolute(b.e, b.static_position, cb_origin, cb_size);
  }

  void LayoutAbsolute(Element* e, Vector2f static_position, Vector2f cb_origin, Vector2f cb) {
    const ComputedValues& cv = e->GetComputedValues();
    // Remembered so that Reposition can lay the box out again without visiting its parent's flow.
    e->static_position_ = static_position;
    const std::optional<float> left = Resolve(cv.left, cb.x), right = Resolve(cv.right, cb.x);
    const std::optional<float> top = Resolve(cv.top, cb.y), bottom = Resolve(cv.bottom, cb.y);
    const Style::LengthPercentageAuto* margin_values[4] = {&cv.margin_top, &cv.margin_right, &cv.margin_bottom,
                                                           &cv.margin_left};
    std::array<float, 4> margin{};
    bool auto_margin[4] = {};
    for (int side = 0; side < 4; ++side) {
      std::optional<float> m = Resolve(*margin_values[side], cb.x);
      auto_margin[side] = !m;
      margin[side] = m.value_or(0);
    }
    const float edges_x = Resolve(cv.padding_left, cb.x) + Resolve(cv.padding_right, cb.x) + cv.border_left_width +
                          cv.border_right_width;
    const float edges_y = Resolve(cv.padding_top, cb.x) + Resolve(cv.padding_bottom, cb.x) + cv.border_top_width +
                          cv.border_bottom_width;
    const bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
    auto to_border_box = [&](float v, float edges) { return border_box ? std::max(v, edges) : v + edges; };
    auto clamp = [&](float size, const Style::LengthPercentage& min, const Style::LengthPercentageAuto& max,
                     float reference, float edges) {
      // The maximum goes first and the minimum second, so the minimum wins. The edges are a final
      // lower bound.
      if (auto m = Resolve(max, reference)) size = std::min(size, to_border_box(*m, edges));
      return std::max({size, to_border_box(Resolve(min, reference), edges), edges});
    };

    // Horizontal axis.
    float width;
    if (auto w = Resolve(cv.width, cb.x)) {
      width = to_border_box(*w, edges_x);
    } else if (left && right) {
      // With both insets and no width the box fills the space between them: left 10 and right 30
      // in a block of 400 give 360 less the margins. With one inset or none, the branch below
      // shrinks the box to its content within the space available.
      width = cb.x - *left - *right - margin[LEFT] - margin[RIGHT];
    } else {
      const float available = cb.x - left.value_or(0) - right.value_or(0) - margin[LEFT] - margin[RIGHT];
      width = std::min(std::max(Intrinsic(e, false), available), Intrinsic(e, true));
    }
    width = clamp(width, cv.min_width, cv.max_width, cb.x, edges_x);
    if (left && right && cv.width.type != Style::LengthPercentageAuto::Auto && (auto_margin[LEFT] || auto_margin[RIGHT])) {
      // With left and right 0 and a width of 100 in a block of 400, 300 is free and two auto
      // margins get 150 each, which centres the box.
      const float free = cb.x - *left - *right - width - margin[LEFT] - margin[RIGHT];
      if (auto_margin[LEFT] && auto_margin[RIGHT]) margin[LEFT] = margin[RIGHT] = free / 2.f;
      else if (auto_margin[LEFT]) margin[LEFT] = free;
      else margin[RIGHT] = free;
    }
    float x;  // margin-box left
    // `x` is the left side of the margin box. Left wins when both insets are set. With right alone
    // the position is counted back from the far side, which needs the width, so the width has to
    // be settled first.
    if (left) x = cb_origin.x + *left;
    else if (right) x = cb_origin.x + cb.x - *right - width - margin[LEFT] - margin[RIGHT];
    else x = static_position.x;

    // Vertical axis.
    std::optional<float> height;
    // If there is no height and not both insets, `height` stays null and LayoutBlock takes it from
    // the content.
    if (auto h = Resolve(cv.height, cb.y)) height = to_border_box(*h, edges_y);
    else if (top && bottom) height = cb.y - *top - *bottom - margin[TOP] - margin[BOTTOM];
    if (height) height = clamp(*height, cv.min_height, cv.max_height, cb.y, edges_y);
    if (top && bottom && height && cv.height.type != Style::LengthPercentageAuto::Auto &&
        (auto_margin[TOP] || auto_margin[BOTTOM])) {
      const float free = cb.y - *top - *bottom - *height - margin[TOP] - margin[BOTTOM];
      if (auto_margin[TOP] && auto_margin[BOTTOM]) margin[TOP] = margin[BOTTOM] = free / 2.f;
      else if (auto_margin[TOP]) margin[TOP] = free;
      else margin[BOTTOM] = free;
    }
    Forced forced;
    forced.width = width;
    forced.height = height;
    forced.margins = margin;
    // With just a bottom inset this is a provisional place, used for the first layout that finds
    // the height.
    float y = top ? cb_origin.y + *top : static_position.y;
    float outer = LayoutBlock(e, cb.x, cb.y, {x, y}, std::nullopt, &forced);
    if (!top && bottom) {
      // Anchored at the bottom: the height is known only now.
      y = cb_origin.y + cb.y - *bottom - outer;
      // Laid out a second time because the positions of the descendants are stored in context
      // pixels and must match the new `y`.
      LayoutBlock(e, cb.x, cb.y, {x, y}, std::nullopt, &forced);
    }
  }

  // Collects the pieces of an inline subtree.
  void Collect(Element* e, std::vector<Piece>& out, bool& last_space, bool& word_start) {
    // Flattens the subtree into words, forced breaks and atomic boxes. The two flags pass from
    // node to node, so a space at the end of one node and one at the start of the next collapse
    // into a single space.
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.display == Style::Display::None) return;
    if (auto* text = dynamic_cast<ElementText*>(e)) {
      // Text is styled by its parent: font, white-space and text-transform are all read from
      // there.
      const ComputedValues& pcv = e->GetParentNode()->GetComputedValues();
      Font font = FontOf(pcv);
      const auto ws = pcv.white_space;
      const bool collapse_spaces = ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Nowrap ||
                                   ws == Style::WhiteSpace::Preline;
      const bool keep_newlines = ws == Style::WhiteSpace::Pre || ws == Style::WhiteSpace::Prewrap ||
                                 ws == Style::WhiteSpace::Preline;
      const bool wrap = ws != Style::WhiteSpace::Pre && ws != Style::WhiteSpace::Nowrap;
      String content = ApplyTextTransform(text->GetText(), pcv.text_transform, word_start);
      Piece piece{text, {}, 0, 0, false, wrap, collapse_spaces, font};
      auto finish = [&](bool forced) {
        piece.forced_break = forced;
        // An empty piece is kept if it forces a break. Without that, the empty middle line of "a",
        // newline, newline, "b" under white-space pre would vanish.
        if (!piece.text.empty() || forced) out.push_back(piece);
        piece.text.clear();
      };
      bool in_trailing = false;
      // Walks bytes and not characters. This works for UTF-8 because the bytes of longer
      // characters are all above the ASCII range and cannot be mistaken for a space.
      for (char c : content) {
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (c == '\n' && keep_newlines) {
          if (ws == Style::WhiteSpace::Preline) {  // spaces before a kept newline go
            while (!piece.text.empty() && piece.text.back() == ' ') piece.text.pop_back();
          }
          finish(true);
          // A kept newline counts as a space already seen, so under pre-line the spaces at the
          // start of the next line collapse away.
          last_space = true;
          in_trailing = false;
          continue;
        }
        if (space && collapse_spaces) {
          if (last_space) continue;
          c = ' ';
        } else if (space && c != ' ') {
          c = c == '\t' ? ' ' : c;
        }
        // A piece ends where a word starts after spaces, which keeps spaces attached to the word
        // before them. "one two" becomes "one " and "two", and a line can break between the two.
        if (!space && in_trailing) {
          finish(false);
          in_trailing = false;
        }
        piece.text += c;
        if (space) in_trailing = true;
        last_space = space && collapse_spaces;
        if (!space) last_space = false;
      }
      finish(false);
      return;
    }
    if (IsAtomicInline(e)) {
      Piece atom;
      atom.atomic = e;
      atom.font = FontOf(e->GetParentNode()->GetComputedValues());
      out.push_back(atom);
      // A space after the box must be kept, so the box counts as visible content.
      last_space = false;
      word_start = false;
      return;
    }
    if (e->GetTagName() == "br") {
      Piece br;
      br.node = nullptr;
      br.forced_break = true;
      br.font = FontOf(e->GetParentNode()->GetComputedValues());
      out.push_back(br);
      last_space = true;
      return;
    }
    // A plain inline element adds no piece of its own. Its children join the same list, so lines
    // can break inside it and words can continue across its edges.
    for (int i = 0; i < LaidOutChildCount(e); ++i) Collect(e->GetChild(i), out, last_space, word_start);
  }

  // Forgets where text under an inline subtree went (atomic inlines clear their own).
  static void ClearFragments(Element* e) {
    if (auto* t = dynamic_cast<ElementText*>(e)) {
      t->fragments_.clear();
      return;
    }
    if (IsAtomicInline(e)) return;
    for (int i = 0; i < LaidOutChildCount(e); ++i) ClearFragments(e->GetChild(i));
  }

  // Runs in three steps: collect and measure the pieces, share them out to lines, then place each
  // line and write the text fragments. The same text may pass through here several times, first
  // for measuring and then for placing, so the fragments of earlier runs are cleared first.
  float LayoutInline(Element* container, const std::vector<Element*>& run, float width, Vector2f origin) {
    for (Element* e : run) ClearFragments(e);
    std::vector<Piece> pieces;
    bool last_space = true, word_start = true;  // spaces at the start of a line collapse away
    for (Element* e : run) Collect(e, pieces, last_space, word_start);
    if (pieces.empty()) return 0;  // collapsed whitespace makes no line box
    FontEngineInterface* engine = GetFontEngineInterface();
    for (Piece& p : pieces) {
      if (p.atomic) {
        Measure(p, width);
        continue;
      }
      if (p.text.empty()) continue;
      p.width = engine->GetStringWidth(p.font.handle, p.text, p.font.letter_spacing);
      size_t end = p.text.find_last_not_of(' ');
      // A piece of spaces alone hangs as a whole, so all of it counts as trailing.
      String trailing = end == String::npos ? p.text : p.text.substr(end + 1);
      p.trailing_space = trailing.empty() ? 0 : engine->GetStringWidth(p.font.handle, trailing, p.font.letter_spacing);
    }

    // Break into lines. A box sized to its text gets its width through sums
    // taken in another order; rounding noise must not break the line.
    constexpr float kFitSlack = 0.01f;
    std::vector<Line> lines(1);
    float x = 0;
    for (Piece& p : pieces) {
      // Adding a line may reallocate the vector and leave this reference dangling, so the code
      // after the break asks for `lines.back()` again.
      Line& line = lines.back();
      // A break needs something on the line already, so a word wider than the container stays on
      // its own line and overflows. Trailing spaces are not counted: at x 60 in a width of 100, a
      // piece of 45 with 5 trailing still fits.
      if (!line.pieces.empty() && p.can_wrap && (!p.text.empty() || p.atomic) &&
          x + p.width - p.trailing_space > width + kFitSlack &&
          !line.pieces.back().forced_break) {
        lines.emplace_back();
        x = 0;
      }
      // A collapsible space at the start of a line goes.
      if (lines.back().pieces.empty() && p.collapsible && p.text == " ") continue;
      lines.back().pieces.push_back(p);
      x += p.width;
      if (p.forced_break) {
        lines.emplace_back();
        x = 0;
      }
    }
    // A forced break at the very end opens a line that stays empty. Dropping it makes text
    // followed by one br take one line and not two.
    if (lines.size() > 1 && lines.back().pieces.empty()) lines.pop_back();

    const ComputedValues& ccv = container->GetComputedValues();
    const Font strut = FontOf(ccv);
    // The strut gives the line a minimum height from the container's own font, even if the line
    // holds just small text or a br.
    const auto [strut_above, strut_below] = InlineExtent(strut);
    float y = 0;
    for (Line& line : lines) {
      float above = strut_above, below = strut_below;
      float line_width = 0;
      for (const Piece& p : line.pieces) {
        auto [a, b] = InlineExtent(p.font);
        if (!p.text.empty()) above = std::max(above, a), below = std::max(below, b);
        // An atomic box stands on the baseline, so it raises only the upper part. With a strut of
        // 14 above and 6 below, an image 30 high gives a line of 36.
        if (p.atomic) above = std::max(above, p.height);
        line_width += p.width;
      }
      // Hanging spaces are left out, so right-aligned and centred text lines up by its last
      // visible character.
      if (!line.pieces.empty()) line_width -= line.pieces.back().trailing_space;
      float offset = 0;
      if (ccv.text_align == Style::TextAlign::Right) offset = width - line_width;
      else if (ccv.text_align == Style::TextAlign::Center) offset = (width - line_width) / 2.f;
      const float line_height = above + below;
      float px = origin.x + offset;
      for (const Piece& p : line.pieces) {
        if (p.atomic) {
          const ComputedValues& acv = p.atomic->GetComputedValues();
          std::optional<float> auto_width;
          if (acv.width.type == Style::LengthPercentageAuto::Auto) auto_width = ShrinkToFit(p.atomic, width);
          // Second layout of the box, now at its final place and with the same width inputs as in
          // Measure, so its size agrees with the space reserved. Subtracting its height from the
          // baseline puts its bottom margin edge on the baseline.
          LayoutBlock(p.atomic, width, std::nullopt, {px, origin.y + y + above - p.height}, auto_width);
        }
        if (p.node && !p.text.empty()) {
          TextFragment f;
          f.text = p.text;
          // The stored point is the start of the text on the baseline, not its top corner. The top
          // and height of the line are stored separately.
          f.position = {px, origin.y + y + above};
          f.width = p.width;
          f.line_top = origin.y + y;
          f.line_height = line_height;
          p.node->fragments_.push_back(f);
        }
        px += p.width;
      }
      y += line_height;
    }
    // Inline elements take the union of their text's line boxes.
    for (Element* e : run)
      if (!IsAtomicInline(e)) PlaceInline(e);
    return y;
  }

  // Margin-box size of an atomic inline, laid out away from the page.
  void Measure(Piece& p, float available) {
    const ComputedValues& cv = p.atomic->GetComputedValues();
    std::optional<float> auto_width;
    if (cv.width.type == Style::LengthPercentageAuto::Auto) auto_width = ShrinkToFit(p.atomic, available);
    // Out-of-flow boxes inside may be queued here and again when the box is placed. PlaceOutOfFlow
    // keeps the later entry, which has the real position.
    p.height = LayoutBlock(p.atomic, available, std::nullopt, {0, 0}, auto_width);
    const Box& box = p.atomic->box_;
    p.width = box.GetSize(BoxArea::Margin).x;
    p.trailing_space = 0;
  }

  // Border-box width of a shrink-to-fit box: min(max(min-content, available), max-content).
  float ShrinkToFit(Element* e, float available) {
    // With a min-content width of 50 and a max-content width of 300, 200 available gives 200, 400
    // gives 300 and 20 gives 50.
    return std::min(std::max(Intrinsic(e, false), available - MarginsX(e)), Intrinsic(e, true));
  }

  // Horizontal margins that do not depend on a containing block (lengths only).
  static float MarginsX(Element* e) {
    const ComputedValues& cv = e->GetComputedValues();
    float m = 0;
    if (cv.margin_left.type == Style::LengthPercentageAuto::Length) m += cv.margin_left.value;
    if (cv.margin_right.type == Style::LengthPercentageAuto::Length) m += cv.margin_right.value;
    return m;
  }

  static float EdgesX(Element* e) {
    const ComputedValues& cv = e->GetComputedValues();
    auto length = [](const Style::LengthPercentage& v) { return v.type == Style::LengthPercentage::Length ? v.value : 0.f; };
    return length(cv.padding_left) + length(cv.padding_right) + cv.border_left_width + cv.border_right_width;
  }

public:
  // Intrinsic border-box width: max-content (lines broken only where forced)
  // or min-content (the widest piece that cannot break). Percentages count as
  // auto; without `own_width` the element's own width does too.
  float Intrinsic(Element* e, bool max_content, bool own_width = true) {
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.display == Style::Display::None) return 0;
    const bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
    const float edges = EdgesX(e);
    // `own_width` is false when the automatic minimum of a flex item is wanted, which depends on
    // the content. Nested elements are asked with the default, so their fixed widths still count.
    if (own_width && cv.width.type == Style::LengthPercentageAuto::Length)
      return cv.width.value + (border_box ? 0 : edges);
    if (std::optional<Vector2f> intrinsic = ReplacedSize(e)) {
      float w = intrinsic->x;
      // A fixed height determines the width through the ratio: a 200 by 100 image with height 40
      // is 80 wide. With border-box sizing the edges are taken from the height first; the code
      // uses the horizontal edges here.
      if (cv.height.type == Style::LengthPercentageAuto::Length && IntrinsicRatio(e, *intrinsic) > 0)
        w = (cv.height.value - (border_box ? edges : 0)) * IntrinsicRatio(e, *intrinsic);
      return w + edges;
    }
    float content = 0;
    if (cv.display == Style::Display::Flex || cv.display == Style::Display::InlineFlex) {
      const bool row =
          cv.flex_direction == Style::FlexDirection::Row || cv.flex_direction == Style::FlexDirection::RowReverse;
      std::vector<FlexItem> items = CollectFlexItems(e, nullptr);
      for (const FlexItem& item : items) {
        float w = item.e ? Intrinsic(item.e, max_content) + MarginsX(item.e) : InlineIntrinsic(item.text, max_content);
        // Items in a row stand side by side on a single line, so their widths add up for
        // min-content too. In a column the widest item decides.
        content = row ? content + w : std::max(content, w);
      }
      if (row && items.size() > 1 && cv.column_gap.type == Style::LengthPercentage::Length)
        content += cv.column_gap.value * static_cast<float>(items.size() - 1);
      return ClampIntrinsic(cv, content, edges);
    }
    std::vector<Element*> run;
    auto flush = [&] {
      if (run.empty()) return;
      // Blocks and lines are stacked, so the content is as wide as the widest child or inline run.
      content = std::max(content, InlineIntrinsic(run, max_content));
      run.clear();
    };
    for (int i = 0; i < LaidOutChildCount(e); ++i) {
      Element* child = e->GetChild(i);
      const ComputedValues& ccv = child->GetComputedValues();
      if (ccv.display == Style::Display::None) continue;
      if (ccv.position == Style::Position::Absolute || ccv.position == Style::Position::Fixed) continue;
      if (IsInlineLevel(child)) {
        run.push_back(child);
        continue;
      }
      flush();
      content = std::max(content, Intrinsic(child, max_content) + MarginsX(child));
    }
    flush();
    return ClampIntrinsic(cv, content, edges);
  }

  static float ClampIntrinsic(const ComputedValues& cv, float content, float edges) {
    const bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
    // `content` is a content-box width and the edges are added at the end. With content 300, edges
    // 20 and max-width 200, border-box sizing gives 180 plus 20, and content-box sizing gives 200
    // plus 20.
    if (auto max = cv.max_width; max.type == Style::LengthPercentageAuto::Length)
      content = std::min(content, max.value - (border_box ? edges : 0));
    if (cv.min_width.type == Style::LengthPercentage::Length)
      content = std::max(content, cv.min_width.value - (border_box ? edges : 0));
    return std::max(content, 0.f) + edges;
  }

private:
  float InlineIntrinsic(const std::vector<Element*>& run, bool max_content) {
    // Collects and measures the same pieces as LayoutInline, but places nothing and leaves
    // existing fragments untouched.
    std::vector<Piece> pieces;
    bool last_space = true, word_start = true;
    for (Element* e : run) Collect(e, pieces, last_space, word_start);
    FontEngineInterface* engine = GetFontEngineInterface();
    float widest = 0, line = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      Piece& p = pieces[i];
      float w = 0, trailing = 0;
      if (p.atomic) {
        w = Intrinsic(p.atomic, max_content) + MarginsX(p.atomic);
      } else if (!p.text.empty()) {
        w = engine->GetStringWidth(p.font.handle, p.text, p.font.letter_spacing);
        size_t end = p.text.find_last_not_of(' ');
        String tail = end == String::npos ? p.text : p.text.substr(end + 1);
        if (!tail.empty()) trailing = engine->GetStringWidth(p.font.handle, tail, p.font.letter_spacing);
      }
      // Pieces that may not break add up along the line, and the others count one by one. Take
      // "one " at 40 with 5 trailing and "two" at 30: max-content is 70 and min-content is 35.
      if (max_content || !p.can_wrap) {
        line += w;
        widest = std::max(widest, line - trailing);
      } else {
        widest = std::max(widest, w - trailing);
      }
      if (p.forced_break) line = 0;
    }
    return widest;
  }

  // Bounding box of an inline element's fragments; returns false when it has none.
  static bool PlaceInline(Element* e, Vector2f* min_out = nullptr, Vector2f* max_out = nullptr) {
    // The bounds start inside out, so the first fragment sets both corners without a special case.
    Vector2f lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    bool any = false;
    if (auto* t = dynamic_cast<ElementText*>(e)) {
      for (const TextFragment& f : t->fragments_) {
        lo = {std::min(lo.x, f.position.x), std::min(lo.y, f.line_top)};
        hi = {std::max(hi.x, f.position.x + f.width), std::max(hi.y, f.line_top + f.line_height)};
        any = true;
      }
    } else {
      for (int i = 0; i < LaidOutChildCount(e); ++i) {
        Vector2f clo, chi;
        if (PlaceInline(e->GetChild(i), &clo, &chi)) {
          lo = {std::min(lo.x, clo.x), std::min(lo.y, clo.y)};
          hi = {std::max(hi.x, chi.x), std::max(hi.y, chi.y)};
          any = true;
        }
      }
    }
    if (any) {
      e->position_ = lo;
      // The box has no padding, border or margin of its own, so its content size is the full
      // extent of the text and `position_` is the upper left corner of that extent.
      e->box_ = Box{};
      e->box_.content = hi - lo;
      e->laid_out_ = true;
      if (min_out) *min_out = lo;
      if (max_out) *max_out = hi;
    }
    return any;
  }

  template <typename T>
  static std::optional<float> Resolve(const T& v, std::optional<float> reference) {
    // The member functions hide the free ones of the same name inside the class. The call has to
    // be qualified, or it would find the member again and recurse.
    return Rml::Resolve(v, reference);
  }
  static float Resolve(const Style::LengthPercentage& v, float reference) { return Rml::Resolve(v, reference); }
};

// ---- Document and element entry points --------------------------------------

void ElementDocument::UpdateDocument() {
  // A document outside a context has no dimensions to be laid out in, so its dirty marks stay
  // until it has one.
  if (!context_) return;
  if (styles_dirty_) {
    // Cleared before the flush, so a mark set while styles are being worked out is kept for the
    // next update. The flush itself must come before layout, which reads the computed values.
    styles_dirty_ = false;
    Detail::FlushStyle(this);
  }
  Vector2i d = context_->GetDimensions();
  if (!IsLayoutDirty()) {
    if (position_dirty_.empty()) return;
    std::vector<Element*> moved;
    // Swapping empties the member list before the elements are processed, so marks added meanwhile
    // would go into a fresh list.
    moved.swap(position_dirty_);
    LayoutEngine().Reposition(this, moved, {static_cast<float>(d.x), static_cast<float>(d.y)});
    context_->hover_dirty_ = true;
    DirtyPaint();
    return;
  }
  // A full layout reads the insets anyway, so the shorter path has nothing left to do for these
  // elements.
  position_dirty_.clear();
  LayoutEngine().LayoutDocument(this, {static_cast<float>(d.x), static_cast<float>(d.y)});
  ClearLayoutDirty();
  ++layout_count_;
  DirtyPaint();
}

void ElementText::SetText(const String& text) {
  text_ = text;
  // The fragments of the old text stay until the next layout replaces them. A node outside a
  // document just stores its text.
  if (ElementDocument* d = GetOwnerDocument()) d->MarkLayoutDirty();
}

}  // namespace Rml
