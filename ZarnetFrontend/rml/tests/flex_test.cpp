// Flex layout of small replicas of the widget recipes, positioning,
// overflow and scrolling, with fixed font metrics: 16px text advances 8px
// per character and is 19.2px tall.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string Num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

struct FlexCase {
  const char* name;
  const char* markup;
  const char* ids;    // space-separated
  const char* boxes;  // "x y w h" of each border box in context pixels, joined by "; "
  Rml::Vector2i size = {800, 600};
  float dp = 1;
};

class FlexLayout : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("flex", {800, 600});
    document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "body { font-size: 16px; } div { display: block; }", "flex.rcss"));
    document->Show();
  }
  void TearDown() override {
    Rml::RemoveContext("flex");
    Rml::SetFontEngineInterface(nullptr);
  }

  std::string Boxes(const std::string& ids) {
    std::istringstream in(ids);
    std::string id, out;
    while (in >> id) {
      Rml::Element* e = document->GetElementById(id);
      if (!e) return "no element " + id;
      Rml::Vector2f p = e->GetAbsoluteOffset(Rml::BoxArea::Border);
      Rml::Vector2f s = e->GetBox().GetSize(Rml::BoxArea::Border);
      out += (out.empty() ? "" : "; ") + Num(p.x) + " " + Num(p.y) + " " + Num(s.x) + " " + Num(s.y);
    }
    return out;
  }

  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

class FlexTable : public FlexLayout, public ::testing::WithParamInterface<FlexCase> {};

TEST_P(FlexTable, PlacesItems) {
  const FlexCase& c = GetParam();
  context->SetDimensions(c.size);
  context->SetDensityIndependentPixelRatio(c.dp);
  document->SetInnerRML(c.markup);
  EXPECT_EQ(Boxes(c.ids), c.boxes) << c.markup;
}

// Three empty 50px items in a 300px row (free space 150).
#define THREE "<div id=a style='width: 50px'/><div id=b style='width: 50px'/><div id=c style='width: 50px'/>"

INSTANTIATE_TEST_SUITE_P(
    Recipes, FlexTable,
    ::testing::ValuesIn(std::vector<FlexCase>{
        // A button: fixed height 48, centred two-letter label, sized by its content.
        {"button",
         "<div style='display: flex'><div id=b style='display: flex; height: 48px; padding: 0 16px; box-sizing: "
         "border-box; align-items: center; justify-content: center; flex-shrink: 0'><div id=l>OK</div></div></div>",
         "b l", "0 0 48 48; 16 14.4 16 19.2"},
        {"config_body_two_columns",
         "<div style='display: flex; width: 800px; height: 400px'><div id=a style='flex: 1 1 100%'/>"
         "<div id=b style='flex: 1 1 100%'/></div>",
         "a b", "0 0 400 400; 400 0 400 400"},
        // Bases 2400 and 3200 shrink by 4856 in proportion: a 3:4 split of the 744 left beside the icon.
        {"input_row_300_400",
         "<div style='display: flex; width: 800px; height: 56px'><div id=i style='flex: 0 0 56px'/>"
         "<div id=l style='flex: 1 1 300%'/><div id=b style='flex: 1 1 400%'/></div>",
         "i l b", "0 0 56 56; 56 0 318.857 56; 374.857 0 425.143 56"},
        {"details_panel_200_vs_100",
         "<div style='display: flex; width: 900px; height: 300px'><div id=l style='flex: 1 1 100%'/>"
         "<div id=d style='flex: 1 1 200%'/></div>",
         "l d", "0 0 300 300; 300 0 600 300"},
        // max-width freezes the card at 700; auto margins centre it on both axes.
        {"centred_card",
         "<div style='display: flex; width: 1000px; height: 600px; align-items: center; justify-content: center'>"
         "<div id=card style='flex: 1 1 100%; width: 100%; max-width: 700px; margin: auto; height: auto'>"
         "<div style='height: 100px'/></div></div>",
         "card", "150 250 700 100"},
        {"nested_definite_height_through_stretch",
         "<div style='display: flex; height: 200px'><div id=a style='width: 100px'><div id=h style='height: 50%'/>"
         "</div></div>",
         "a h", "0 0 100 200; 0 0 100 100"},
        {"column_indefinite_height_takes_the_sum",
         "<div id=col style='display: flex; flex-direction: column; width: 100px; row-gap: 5px'>"
         "<div id=a style='height: 30px; flex-grow: 1'/><div id=b style='height: 40px'/></div>",
         "col a b", "0 0 100 75; 0 0 100 30; 0 35 100 40"},
        {"column_definite_height_grows",
         "<div style='display: flex; flex-direction: column; width: 100px; height: 200px'>"
         "<div id=a style='height: 30px; flex-grow: 1'/><div id=b style='height: 40px'/></div>",
         "a b", "0 0 100 160; 0 160 100 40"},
        {"column_centred_item_fits_its_content",
         "<div style='display: flex; flex-direction: column; width: 300px; align-items: center'><div id=x>abcd</div>"
         "</div>",
         "x", "134 0 32 19.2"},
        {"justify_flex_start", "<div style='display: flex; width: 300px'>" THREE "</div>", "a b c",
         "0 0 50 0; 50 0 50 0; 100 0 50 0"},
        {"justify_flex_end", "<div style='display: flex; width: 300px; justify-content: flex-end'>" THREE "</div>",
         "a b c", "150 0 50 0; 200 0 50 0; 250 0 50 0"},
        {"justify_center", "<div style='display: flex; width: 300px; justify-content: center'>" THREE "</div>",
         "a b c", "75 0 50 0; 125 0 50 0; 175 0 50 0"},
        {"justify_space_between",
         "<div style='display: flex; width: 300px; justify-content: space-between'>" THREE "</div>", "a b c",
         "0 0 50 0; 125 0 50 0; 250 0 50 0"},
        {"justify_space_around", "<div style='display: flex; width: 300px; justify-content: space-around'>" THREE "</div>",
         "a b c", "25 0 50 0; 125 0 50 0; 225 0 50 0"},
        {"justify_space_evenly", "<div style='display: flex; width: 300px; justify-content: space-evenly'>" THREE "</div>",
         "a b c", "37.5 0 50 0; 125 0 50 0; 212.5 0 50 0"},
        {"row_reverse_starts_at_the_right", "<div style='display: flex; width: 300px; flex-direction: row-reverse'>" THREE
         "</div>",
         "a b c", "250 0 50 0; 200 0 50 0; 150 0 50 0"},
        {"overflowing_space_between_packs_at_start",
         "<div style='display: flex; width: 100px; justify-content: space-between'>"
         "<div id=a style='flex: 0 0 60px'/><div id=b style='flex: 0 0 60px'/></div>",
         "a b", "0 0 60 0; 60 0 60 0"},
        {"overflowing_center_spills_both_sides",
         "<div style='display: flex; width: 100px; justify-content: center'>"
         "<div id=a style='flex: 0 0 60px'/><div id=b style='flex: 0 0 60px'/></div>",
         "a b", "-10 0 60 0; 50 0 60 0"},
        {"align_flex_start", "<div style='display: flex; height: 100px; align-items: flex-start'><div id=i>ab</div></div>",
         "i", "0 0 16 19.2"},
        {"align_flex_end", "<div style='display: flex; height: 100px; align-items: flex-end'><div id=i>ab</div></div>",
         "i", "0 80.8 16 19.2"},
        {"align_center", "<div style='display: flex; height: 100px; align-items: center'><div id=i>ab</div></div>", "i",
         "0 40.4 16 19.2"},
        {"align_stretch", "<div style='display: flex; height: 100px'><div id=i>ab</div></div>", "i", "0 0 16 100"},
        {"align_self_overrides",
         "<div style='display: flex; height: 100px; align-items: center'><div id=i style='align-self: flex-end'>ab</div>"
         "</div>",
         "i", "0 80.8 16 19.2"},
        {"row_height_auto_stretches_to_the_tallest",
         "<div id=r style='display: flex'><div id=a style='height: 30px; width: 10px'/><div id=b>ab</div></div>", "r a b",
         "0 0 800 30; 0 0 10 30; 10 0 16 30"},
        {"column_gap", "<div style='display: flex; width: 300px; column-gap: 10px'>" THREE "</div>", "a b c",
         "0 0 50 0; 60 0 50 0; 120 0 50 0"},
        {"auto_margin_pushes_to_the_end",
         "<div style='display: flex; width: 300px; justify-content: center'><div id=a style='width: 50px'/>"
         "<div id=b style='width: 50px; margin-left: auto'/></div>",
         "a b", "0 0 50 0; 250 0 50 0"},
        // Equal shares of 100 each; the first clamps at 50 and the others share the 250 left.
        {"max_width_reenters_the_freeze_loop",
         "<div style='display: flex; width: 300px'><div id=a style='flex: 1 1 0px; max-width: 50px'/>"
         "<div id=b style='flex: 1 1 0px'/><div id=c style='flex: 1 1 0px'/></div>",
         "a b c", "0 0 50 0; 50 0 125 0; 175 0 125 0"},
        {"min_width_reenters_the_freeze_loop",
         "<div style='display: flex; width: 300px'><div id=a style='flex: 1 1 0px; min-width: 200px'/>"
         "<div id=b style='flex: 1 1 0px'/><div id=c style='flex: 1 1 0px'/></div>",
         "a b c", "0 0 200 0; 200 0 50 0; 250 0 50 0"},
        {"grow_by_factor",
         "<div style='display: flex; width: 300px'><div id=a style='flex: 1 1 0px'/><div id=b style='flex: 2 1 0px'/>"
         "</div>",
         "a b", "0 0 100 0; 100 0 200 0"},
        {"shrink_by_basis_times_factor",
         "<div style='display: flex; width: 300px'><div id=a style='flex: 0 1 200px'/><div id=b style='flex: 0 3 200px'/>"
         "</div>",
         "a b", "0 0 175 0; 175 0 125 0"},
        {"column_items_have_no_automatic_minimum",
         "<div style='display: flex; flex-direction: column; width: 100px; height: 50px'><div id=a>x<br/>y<br/>z</div>"
         "</div>",
         "a", "0 0 100 50"},
        {"display_none_item_takes_no_space",
         "<div style='display: flex; width: 300px'><div id=a style='display: none; flex: 1'/><div id=b style='flex: 1'/>"
         "<div id=c style='flex: 1'/></div>",
         "a b c", "0 0 0 0; 0 0 150 0; 150 0 150 0"},
        {"content_box_basis_adds_padding",
         "<div style='display: flex; width: 300px'><div id=a style='flex: 0 0 100px; padding: 0 10px'/></div>", "a",
         "0 0 120 0"},
        {"inline_flex_sums_its_items",
         "<div><div id=f style='display: inline-flex; column-gap: 5px'><div style='width: 30px; height: 5px'/>"
         "<div style='width: 20px'/></div></div>",
         "f", "0 9.4 55 5"},
        {"text_item_beside_an_element",
         "<div style='display: flex; height: 40px; align-items: center'>ab<div id=x style='width: 10px'>c</div></div>",
         "x", "16 10.4 10 19.2"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Rows that must shrink: an item with min-width auto keeps its min-content
// width (its widest word), so text wraps where it can and the row overflows
// where it cannot; items never run into each other. Text advances 8px per
// character: "abcdefgh" is 64 wide, "ABCD EFGH" 72 (min-content 32).
#define ROW_OF_THREE(width, item_style)                                                                      \
  "<div style='display: flex; width: " width "'><div id=a style='" item_style "'>abcdefgh</div>"            \
  "<div id=b style='" item_style "'>ABCD EFGH</div><div id=c style='" item_style "'>ijklmnop</div></div>"

INSTANTIATE_TEST_SUITE_P(
    AutomaticMinimum, FlexTable,
    ::testing::ValuesIn(std::vector<FlexCase>{
        // Bases 64 + 72 + 64 = 200 in 180: a and c cannot shrink, b takes all 20 and wraps.
        {"only_the_breakable_item_shrinks", ROW_OF_THREE("180px", ""), "a b c",
         "0 0 64 38.4; 64 0 52 38.4; 116 0 64 38.4"},
        // The minimums (64 + 32 + 64) exceed 100: every item at its minimum, the row overflows.
        {"row_overflows_when_the_minimums_do_not_fit", ROW_OF_THREE("100px", ""), "a b c",
         "0 0 64 38.4; 64 0 32 38.4; 96 0 64 38.4"},
        // min-width 0 asks for the old proportional shrinking (20 × 64/200, 20 × 72/200, 20 × 64/200).
        {"min_width_0_shrinks_below_the_content", ROW_OF_THREE("180px", "min-width: 0"), "a b c",
         "0 0 57.6 38.4; 57.6 0 64.8 38.4; 122.4 0 57.6 38.4"},
        // 0.005px short of the text: float noise from summing widths, not a reason to wrap.
        {"rounding_noise_does_not_wrap",
         "<div style='display: flex; width: 71.995px'><div id=b>ABCD EFGH</div></div>", "b", "0 0 71.995 19.2"},
        {"nowrap_text_keeps_the_item_wide",
         "<div style='display: flex; width: 40px'><div id=a style='white-space: nowrap'>ab cd ef</div></div>", "a",
         "0 0 64 19.2"},
        // The minimum is the specified width when that is below the content: 40, not 64, not 20.
        {"specified_width_below_the_content_is_the_minimum",
         "<div style='display: flex; width: 120px'><div id=x style='width: 40px'>abcdefgh</div>"
         "<div id=y style='flex: 0 0 100px'/></div>",
         "x y", "0 0 40 19.2; 40 0 100 19.2"},
        // Equal shares of 100 would give 50 each; a keeps its 64 and b takes the 36 left.
        {"zero_bases_grow_from_their_minimums",
         "<div style='display: flex; width: 100px'><div id=a style='flex: 1 1 0%'>abcdefgh</div>"
         "<div id=b style='flex: 1 1 0%'>ab</div></div>",
         "a b", "0 0 64 19.2; 64 0 36 19.2"},
        {"max_width_caps_the_minimum",
         "<div style='display: flex; width: 30px'><div id=a style='max-width: 40px'>abcdefgh</div></div>", "a",
         "0 0 40 19.2"},
        {"scroll_container_has_no_minimum",
         "<div style='display: flex; width: 40px'><div id=a style='overflow: hidden'>abcdefgh</div></div>", "a",
         "0 0 40 19.2"},
        // Text straight in the row keeps its words; the empty item beside it shrinks to nothing.
        {"anonymous_text_keeps_its_words",
         "<div style='display: flex; width: 40px'>abcdefgh<div id=x style='width: 10px'/></div>", "x", "64 0 0 19.2"},
        // Two 100% columns in 200: equal shares of 100, but the left one's scrolled list holds a
        // 112-wide word, so it keeps 112 and the right one gets 88.
        {"column_with_a_scrolled_list_keeps_its_widest_word",
         "<div style='display: flex; width: 200px'><div id=l style='flex: 1 1 100%'>"
         "<div style='overflow: auto'>abcdefghijklmn</div></div><div id=r style='flex: 1 1 100%'>ab cd ef</div></div>",
         "l r", "0 0 112 19.2; 112 0 88 19.2"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The config page: a fixed header over a body whose option list is held to
// the body's height by min- and max-height 100% and scrolls.
TEST_F(FlexLayout, ConfigBodyListFillsTheBodyAndScrolls) {
  std::string rows;
  for (int i = 0; i < 20; ++i) rows += "<div style='height: 40px'/>";
  document->SetInnerRML("<div style='display: flex; flex-direction: column; width: 600px; height: 300px'>"
                        "<div style='height: 50px; flex-shrink: 0'/>"
                        "<div id=body style='display: flex; flex: 1 1 100%'>"
                        "<div id=list style='flex: 1 1 100%; min-height: 100%; max-height: 100%; overflow: auto'>" +
                        rows + "</div><div id=desc style='flex: 1 1 100%'/></div></div>");
  EXPECT_EQ(Boxes("body list desc"), "0 50 600 250; 0 50 300 250; 300 50 300 250");
  Rml::Element* list = document->GetElementById("list");
  EXPECT_FLOAT_EQ(list->GetScrollHeight(), 800);
  EXPECT_FLOAT_EQ(list->GetClientWidth(), 288);
  EXPECT_FLOAT_EQ(list->GetChild(0)->GetOffsetWidth(), 288);
}

// The body is measured before it is laid out at its final height; the list's
// offset must come through that (a wheel step or a focus scroll would
// otherwise be undone by the next layout), and still be clamped when the
// content gets shorter.
TEST_F(FlexLayout, ScrolledListInAMeasuredItemKeepsItsOffsetThroughALayout) {
  auto rows = [](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += "<div style='height: 40px'/>";
    return r;
  };
  // The settings page: a body of basis auto in a column, a block column of
  // height 100% in it, and the list held to that by min- and max-height.
  document->SetInnerRML("<div style='display: flex; flex-direction: column; width: 600px; height: 300px'>"
                        "<div style='height: 50px; flex-shrink: 0'/>"
                        "<div id=body style='display: flex; flex: 1 1 auto'>"
                        "<div style='flex: 1 1 100%; height: 100%'>"
                        "<div id=list style='min-height: 100%; max-height: 100%; overflow-y: auto'>" +
                        rows(20) + "</div></div><div id=desc style='flex: 1 1 100%'/></div></div>");
  EXPECT_EQ(Boxes("body list"), "0 50 600 250; 0 50 300 250");
  Rml::Element* list = document->GetElementById("list");
  list->SetScrollTop(300);
  document->GetElementById("desc")->SetInnerRML("a description that changes the layout");
  EXPECT_FLOAT_EQ(list->GetScrollTop(), 300);
  EXPECT_FLOAT_EQ(list->GetChild(10)->GetAbsoluteTop(), 50 + 400 - 300);
  // 8 rows: 320 of content in a 250 client, so at most 70.
  list->SetInnerRML(rows(8));
  EXPECT_FLOAT_EQ(list->GetScrollTop(), 70);
}

TEST_F(FlexLayout, TextInAShrunkItemRewrapsAtItsFinalWidth) {
  document->SetInnerRML(
      "<div style='display: flex; width: 100px'><div id=a style='flex: 0 0 60px'/><div id=t>aa bb cc</div></div>");
  Rml::Element* t = document->GetElementById("t");
  EXPECT_EQ(Boxes("t"), "60 0 40 38.4");
  const auto& fragments = static_cast<Rml::ElementText*>(t->GetChild(0))->GetFragments();
  ASSERT_EQ(fragments.size(), 3u);  // laid out once at its final width, no leftovers from measuring
  EXPECT_FLOAT_EQ(fragments[2].position.x, 60);
  EXPECT_FLOAT_EQ(fragments[2].line_top, 19.2f);
}

// The modal recipe: absolute layers with insets 0, a centring flex wrapper
// with 64dp padding, the frame, and the menu-action bar anchored at the bottom.
#define MODAL(frame_style, content)                                                                              \
  "<div style='position: absolute; top: 0; right: 0; bottom: 0; left: 0'>"                                       \
  "<div id=wrap style='display: flex; position: absolute; top: 0; right: 0; bottom: 0; left: 0; padding: 64dp; " \
  "align-items: center; justify-content: center; box-sizing: border-box'>"                                       \
  "<div id=frame style='display: flex; position: relative; flex-direction: column; margin: auto; "               \
  "box-sizing: border-box; " frame_style "'>" content "</div></div>"                                             \
  "<div id=bar style='position: absolute; bottom: 0; margin: 0 auto; padding: 0 64dp; width: 100%; "             \
  "max-width: 2048dp; height: 64dp; box-sizing: border-box; display: flex'/></div>"
#define FULL_FRAME "flex: 1 1 100%; width: 100%; max-width: 1920dp; height: 100%"
#define COMPACT_FRAME "flex: 0 1 auto; width: 100%; max-width: 900dp; height: auto; max-height: 100%"
// A 400x300 positioned box with 10px padding at (0, 0): its padding box is 420x320.
#define HOLDER(content) "<div style='position: relative; width: 400px; height: 300px; padding: 10px'>" content "</div>"

INSTANTIATE_TEST_SUITE_P(
    Positioning, FlexTable,
    ::testing::ValuesIn(std::vector<FlexCase>{
        {"modal_full_1920", MODAL(FULL_FRAME, ""), "wrap frame bar", "0 0 1920 1080; 64 64 1792 952; 0 1016 1920 64",
         {1920, 1080}},
        {"modal_compact_1920", MODAL(COMPACT_FRAME, "<div style='height: 300dp'/>"), "frame", "510 390 900 300",
         {1920, 1080}},
        {"modal_full_1280_small_dp", MODAL(FULL_FRAME, ""), "wrap frame bar",
         "0 0 1280 720; 42.688 42.688 1194.62 634.624; 0 677.312 1280 42.688", {1280, 720}, 0.667f},
        {"modal_compact_1280_small_dp", MODAL(COMPACT_FRAME, "<div style='height: 300dp'/>"), "frame",
         "339.85 259.95 600.3 200.1", {1280, 720}, 0.667f},
        {"all_insets_fill_the_padding_box",
         HOLDER("<div id=a style='position: absolute; top: 0; right: 0; bottom: 0; left: 0'/>"), "a", "0 0 420 320"},
        {"percent_insets",
         HOLDER("<div id=a style='position: absolute; left: 50%; top: 50%; width: 100px; height: 40px; "
                "transform: translate(-50%, -50%)'/>"),
         "a", "210 160 100 40"},
        {"negative_insets_ring",
         "<div id=b style='position: relative; left: 20px; top: 20px; width: 100px; height: 50px'>"
         "<div id=ring style='position: absolute; top: -4.4dp; right: -4.4dp; bottom: -4.4dp; left: -4.4dp'/></div>",
         "b ring", "20 20 100 50; 15.6 15.6 108.8 58.8"},
        {"only_bottom_keeps_the_static_left",
         HOLDER("<div style='height: 50px'/><div id=s style='position: absolute; bottom: 0; width: 30px; height: 10px'/>"
                "<div id=n style='height: 5px'/>"),
         "s n", "10 310 30 10; 10 60 400 5"},
        {"no_insets_sit_at_the_static_position",
         HOLDER("<div style='height: 50px'/><div id=s style='position: absolute; width: 30px; height: 10px'/>"), "s",
         "10 60 30 10"},
        {"shrink_to_fit_width",
         HOLDER("<div id=s style='position: absolute; left: 10px; top: 10px'>abc</div>"), "s", "10 10 24 19.2"},
        {"right_anchored", HOLDER("<div id=s style='position: absolute; right: 10px; top: 0; width: 50px; height: 5px'/>"),
         "s", "360 0 50 5"},
        {"auto_margins_centre_between_insets",
         HOLDER("<div id=s style='position: absolute; left: 0; right: 0; width: 100px; margin: 0 auto; height: 5px'/>"),
         "s", "160 10 100 5"},
        {"over_constrained_ignores_right",
         HOLDER("<div id=s style='position: absolute; left: 10px; right: 10px; width: 100px; height: 5px'/>"), "s",
         "10 10 100 5"},
        {"nearest_positioned_ancestor_is_the_containing_block",
         HOLDER("<div style='margin-left: 50px'><div id=s style='position: absolute; left: 0; top: 0; width: 5px; "
                "height: 5px'/></div>"),
         "s", "0 0 5 5"},
        {"fixed_uses_the_viewport",
         HOLDER("<div id=s style='position: fixed; right: 0; bottom: 0; width: 5px; height: 5px'/>"), "s",
         "795 595 5 5"},
        {"absolute_child_of_a_flex_container",
         "<div style='display: flex; position: relative; padding: 5px; width: 100px; justify-content: center'>"
         "<div id=x style='position: absolute; width: 10px; height: 10px'/><div id=y style='width: 20px; height: 20px'/>"
         "</div>",
         "x y", "5 5 10 10; 45 5 20 20"},
        {"relative_slider_handle",
         "<div style='width: 200px; height: 4px'><div id=h style='position: relative; left: 37%; width: 16px; "
         "height: 16px; margin: -6px -8px'/></div>",
         "h", "66 -6 16 16"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlexLayout, HitTestingFollowsATranslatedAbsoluteBox) {
  document->SetInnerRML(HOLDER("<div id=a style='position: absolute; left: 50%; top: 50%; width: 100px; "
                               "height: 40px; transform: translate(-50%, -50%)'/>"));
  context->Update();
  Rml::Element* a = document->GetElementById("a");
  EXPECT_EQ(context->GetElementAtPoint({165, 145}), a);  // drawn at 160..260 x 140..180
  EXPECT_NE(context->GetElementAtPoint({300, 190}), a);  // inside the untransformed box only
}

// ---- Overflow and scrolling --------------------------------------------------

TEST_F(FlexLayout, AutoOverflowAddsAScrollbarAndRewrapsTheNarrowerContent) {
  // At 90px the text needs two lines (38.4 > 30); with the 12px bar it rewraps at 78px into three.
  document->SetInnerRML("<div id=s style='overflow: auto; width: 90px; height: 30px'>"
                        "<div id=t>aa bb cc dd ee ff gg hh</div></div>");
  Rml::Element* s = document->GetElementById("s");
  EXPECT_FLOAT_EQ(s->GetScrollbarSize().x, 12);
  EXPECT_FLOAT_EQ(s->GetScrollbarSize().y, 0);
  EXPECT_FLOAT_EQ(s->GetClientWidth(), 78);
  EXPECT_FLOAT_EQ(s->GetClientHeight(), 30);
  EXPECT_FLOAT_EQ(document->GetElementById("t")->GetOffsetWidth(), 78);
  EXPECT_FLOAT_EQ(s->GetScrollHeight(), 57.6f);
  EXPECT_FLOAT_EQ(s->GetOffsetWidth(), 90);  // the box itself keeps its size
  EXPECT_FLOAT_EQ(s->GetScrollWidth(), 78);

  context->SetDensityIndependentPixelRatio(2);  // the bar is 12dp
  EXPECT_FLOAT_EQ(s->GetScrollbarSize().x, 24);
}

TEST_F(FlexLayout, ScrollbarsPerOverflowValue) {
  struct Case {
    const char* overflow;
    float bar, client_width;
  };
  for (const Case& c : {Case{"auto", 0, 100}, Case{"scroll", 12, 88}, Case{"hidden", 0, 100}}) {
    document->SetInnerRML(std::string("<div id=s style='width: 100px; height: 50px; overflow: ") + c.overflow +
                          "'><div style='height: 10px'/></div>");
    Rml::Element* s = document->GetElementById("s");
    EXPECT_FLOAT_EQ(s->GetScrollbarSize().x, c.bar) << c.overflow;
    EXPECT_FLOAT_EQ(s->GetClientWidth(), c.client_width) << c.overflow;
  }
}

TEST_F(FlexLayout, ScrollExtentCountsEndPaddingAndOffsetsStayClamped) {
  document->SetInnerRML("<div id=s style='overflow: hidden; width: 100px; height: 50px; padding: 10px'>"
                        "<div id=c style='height: 200px'/><div style='position: absolute; top: 900px'/></div>");
  Rml::Element* s = document->GetElementById("s");
  EXPECT_FLOAT_EQ(s->GetScrollHeight(), 220);  // padding 10 + 200 + padding 10; the absolute box belongs elsewhere
  EXPECT_FLOAT_EQ(s->GetScrollWidth(), 120);
  EXPECT_FLOAT_EQ(s->GetClientHeight(), 70);
  s->SetScrollTop(1000);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 150);
  s->SetScrollTop(-5);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 0);
  s->SetScrollTop(150);
  document->GetElementById("c")->SetProperty("height", "100px");
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 50);  // clamped after the content shrank
  document->GetElementById("c")->SetProperty("height", "10px");
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 0);
}

TEST_F(FlexLayout, ScrollMovesBoxesAndHitTestingButNotOffsets) {
  document->SetInnerRML("<div id=s style='overflow: hidden; width: 100px; height: 50px; margin-top: 20px'>"
                        "<div id=r0 style='height: 20px'/><div id=r1 style='height: 20px'/>"
                        "<div id=r2 style='height: 20px'/><div id=r3 style='height: 20px'/></div>"
                        "<div id=after style='height: 20px'/>");
  Rml::Element* s = document->GetElementById("s");
  Rml::Element* r2 = document->GetElementById("r2");
  context->Update();
  EXPECT_EQ(context->GetElementAtPoint({50, 25}), document->GetElementById("r0"));
  // Below the clip: the scroller's overflowing rows cannot be hit, the next sibling can.
  EXPECT_EQ(context->GetElementAtPoint({50, 75}), document->GetElementById("after"));
  s->SetScrollTop(30);
  context->Update();
  EXPECT_EQ(context->GetElementAtPoint({50, 25}), document->GetElementById("r1"));
  EXPECT_EQ(context->GetElementAtPoint({50, 45}), r2);
  EXPECT_FLOAT_EQ(r2->GetAbsoluteTop(), 30);     // 20 + 40 - 30
  EXPECT_FLOAT_EQ(r2->GetOffsetTop(), 60);       // layout position, scrolling ignored
  EXPECT_FLOAT_EQ(r2->GetAncestorScroll().y, 30);

  // A resting pointer gets the row scrolled under it at the next update.
  context->ProcessMouseMove(50, 45, 0);
  EXPECT_EQ(context->GetHoverElement(), r2);
  s->SetScrollTop(0);
  EXPECT_EQ(context->GetHoverElement(), r2);
  context->Update();
  EXPECT_EQ(context->GetHoverElement(), document->GetElementById("r1"));
}

TEST_F(FlexLayout, TheDocumentNeverScrolls) {
  document->SetProperty("overflow", "auto");
  document->SetInnerRML("<div style='height: 2000px'/>");
  document->SetScrollTop(100);
  EXPECT_FLOAT_EQ(document->GetScrollTop(), 0);
  EXPECT_FLOAT_EQ(document->GetScrollbarSize().x, 0);
}

TEST_F(FlexLayout, DragArithmeticOnAScrolledListIsConsistent) {
  document->SetInnerRML(
      "<div id=menu style='position: relative; margin-top: 100px; padding-left: 8px'>"
      "<div style='height: 30px'/>"
      "<div id=list style='overflow: auto; height: 100px'>"
      "<div id=e0 style='height: 40px'/><div id=e1 style='height: 40px'/><div id=e2 style='height: 40px'/>"
      "<div id=e3 style='height: 40px'/><div id=e4 style='height: 40px'/></div></div>");
  Rml::Element* menu = document->GetElementById("menu");
  Rml::Element* list = document->GetElementById("list");
  list->SetScrollTop(55);
  for (const char* id : {"e0", "e1", "e2", "e3", "e4"}) {
    Rml::Element* entry = document->GetElementById(id);
    EXPECT_EQ(entry->GetOffsetParent(), menu);
    EXPECT_FLOAT_EQ(entry->GetOffsetTop() + list->GetScrollTop(), entry->GetAbsoluteTop() + 2 * 55 - menu->GetAbsoluteTop())
        << id;
    EXPECT_FLOAT_EQ(entry->GetOffsetTop(), entry->GetAbsoluteTop() + list->GetScrollTop() - menu->GetAbsoluteTop()) << id;
  }
}

// A 100px scroller with ten 40px rows (r0..r9), a 150px row and a row whose
// absolute child reaches 16dp beyond it on both sides.
constexpr const char* kRows =
    "<div id=s style='overflow: auto; height: 100px; width: 200px'>"
    "<div id=r0 style='height: 40px'/><div id=r1 style='height: 40px'/><div id=r2 style='height: 40px'/>"
    "<div id=r3 style='height: 40px'/><div id=r4 style='height: 40px'/><div id=r5 style='height: 40px'/>"
    "<div id=r6 style='height: 40px'/><div id=r7 style='height: 40px'/><div id=r8 style='height: 40px'/>"
    "<div id=r9 style='height: 40px'/><div id=tall style='height: 150px'/>"
    "<div id=buffered style='position: relative; height: 40px'>"
    "<div id=buffer style='position: absolute; top: -16dp; bottom: -16dp; left: 0; right: 0'/></div>"
    "<div style='height: 100px'/><div id=hidden style='display: none'/></div>";

struct IntoViewCase {
  const char* name;
  float start;
  const char* id;
  Rml::ScrollAlignment alignment;
  float expected;
};

class ScrollIntoViewTable : public FlexLayout, public ::testing::WithParamInterface<IntoViewCase> {};

TEST_P(ScrollIntoViewTable, ScrollsTheScroller) {
  const IntoViewCase& c = GetParam();
  document->SetInnerRML(kRows);
  Rml::Element* s = document->GetElementById("s");
  s->SetScrollTop(c.start);
  Rml::ScrollIntoViewOptions options;
  options.vertical = c.alignment;
  document->GetElementById(c.id)->ScrollIntoView(options);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolling, ScrollIntoViewTable,
    ::testing::ValuesIn(std::vector<IntoViewCase>{
        {"above_aligns_its_top", 200, "r2", Rml::ScrollAlignment::Nearest, 80},
        {"below_aligns_its_bottom", 0, "r5", Rml::ScrollAlignment::Nearest, 140},
        {"inside_stays", 100, "r3", Rml::ScrollAlignment::Nearest, 100},
        {"taller_than_the_view_aligns_its_top", 0, "tall", Rml::ScrollAlignment::Nearest, 400},
        {"start", 0, "r5", Rml::ScrollAlignment::Start, 200},
        {"end", 0, "r5", Rml::ScrollAlignment::End, 140},
        {"center", 0, "r5", Rml::ScrollAlignment::Center, 170},
        {"clamped_at_the_end", 0, "r9", Rml::ScrollAlignment::Start, 360},
        {"absolute_buffer_widens_the_area", 0, "buffer", Rml::ScrollAlignment::Nearest, 506},
        {"display_none_does_nothing", 30, "hidden", Rml::ScrollAlignment::Start, 30},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlexLayout, ScrollIntoViewThroughNestedScrollers) {
  const char* markup =
      "<div id=outer style='overflow: auto; height: 100px'><div style='height: 150px'/>"
      "<div id=inner style='overflow: auto; height: 80px'><div style='height: 160px'/><div id=row style='height: 40px'/>"
      "</div></div>";
  Rml::ScrollIntoViewOptions nearest;
  nearest.vertical = Rml::ScrollAlignment::Nearest;
  document->SetInnerRML(markup);
  document->GetElementById("row")->ScrollIntoView(nearest);
  EXPECT_FLOAT_EQ(document->GetElementById("inner")->GetScrollTop(), 120);
  EXPECT_FLOAT_EQ(document->GetElementById("outer")->GetScrollTop(), 130);

  document->SetInnerRML(markup);
  nearest.parentage = Rml::ScrollParentage::Closest;
  document->GetElementById("row")->ScrollIntoView(nearest);
  EXPECT_FLOAT_EQ(document->GetElementById("inner")->GetScrollTop(), 120);
  EXPECT_FLOAT_EQ(document->GetElementById("outer")->GetScrollTop(), 0);
}

TEST_F(FlexLayout, SmoothScrollFinishesAfter180MillisecondsAndRetargetsFromWhereItIs) {
  zrml_testing::TestSystemInterface system;
  Rml::SetSystemInterface(&system);
  document->SetInnerRML(kRows);
  Rml::Element* s = document->GetElementById("s");
  std::vector<float> events;
  struct Recorder : Rml::EventListener {
    std::vector<float>* out;
    Rml::Element* s;
    void ProcessEvent(Rml::Event&) override { out->push_back(s->GetScrollTop()); }
  } recorder;
  recorder.out = &events;
  recorder.s = s;
  s->AddEventListener("scroll", &recorder);
  Rml::ScrollIntoViewOptions smooth;
  smooth.behavior = Rml::ScrollBehavior::Smooth;
  document->GetElementById("r5")->ScrollIntoView(smooth);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 0);  // nothing moves before the next update
  system.Advance(0.09);
  context->Update();
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 175);  // ease-out cubic at half time: 7/8 of 200
  document->GetElementById("r0")->ScrollIntoView(smooth);
  system.Advance(0.09);
  context->Update();
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 21.875f);
  system.Advance(0.09);
  context->Update();
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 0);
  EXPECT_EQ(events, (std::vector<float>{175, 21.875f, 0}));

  Rml::ScrollIntoViewOptions instant;
  document->GetElementById("r5")->ScrollIntoView(instant);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 200);
  s->RemoveEventListener("scroll", &recorder);
  Rml::SetSystemInterface(nullptr);
}

TEST_F(FlexLayout, WheelScrollsTheNearestScrollerThatCanMove) {
  document->SetInnerRML(
      "<div id=outer style='overflow: auto; height: 100px; width: 200px'>"
      "<div id=inner style='overflow: auto; height: 80px'><div id=row style='height: 100px'/></div>"
      "<div style='height: 300px'/></div>");
  Rml::Element* outer = document->GetElementById("outer");
  Rml::Element* inner = document->GetElementById("inner");
  context->ProcessMouseMove(50, 10, 0);
  EXPECT_FALSE(context->ProcessMouseWheel({0, 1}, 0));
  EXPECT_FLOAT_EQ(inner->GetScrollTop(), 20);  // 60dp asked, 20 possible
  EXPECT_FLOAT_EQ(outer->GetScrollTop(), 0);
  context->ProcessMouseWheel({0, 1}, 0);  // inner is at its end: the outer one moves
  EXPECT_FLOAT_EQ(inner->GetScrollTop(), 20);
  EXPECT_FLOAT_EQ(outer->GetScrollTop(), 60);
  context->ProcessMouseMove(50, 10, 0);
  context->Update();
  context->ProcessMouseWheel({0, -2}, 0);  // up: the inner one can move again
  EXPECT_FLOAT_EQ(inner->GetScrollTop(), 0);
  EXPECT_FLOAT_EQ(outer->GetScrollTop(), 60);

  struct Stop : Rml::EventListener {
    void ProcessEvent(Rml::Event& e) override { e.StopPropagation(); }
  } stop;
  outer->AddEventListener("mousescroll", &stop);
  EXPECT_FALSE(context->ProcessMouseWheel({0, -1}, 0));
  EXPECT_FLOAT_EQ(outer->GetScrollTop(), 60);  // a listener that stops the event keeps it from scrolling
  outer->RemoveEventListener("mousescroll", &stop);
}

TEST_F(FlexLayout, ScrollbarDragAndPaging) {
  // Client 100 of 400: a 25px bar on a 100px track; 75px of travel covers 300px of scrolling.
  // The presses on the bar and the track leave the focus where it was (on "other").
  document->SetInnerRML(
      "<div id=s style='overflow: auto; width: 100px; height: 100px'><div style='height: 400px'/></div>"
      "<div id=other style='tab-index: auto; height: 10px'/>");
  Rml::Element* s = document->GetElementById("s");
  Rml::Element* other = document->GetElementById("other");
  context->Update();
  other->Focus();
  context->ProcessMouseMove(94, 10, 0);
  EXPECT_FALSE(context->ProcessMouseButtonDown(0, 0));
  EXPECT_TRUE(context->LastPressScrolled());
  EXPECT_FALSE(context->LastPressCouldFocus());
  context->ProcessMouseMove(94, 30, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 80);
  context->ProcessMouseMove(94, 500, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 300);
  context->ProcessMouseMove(94, 30, 0);
  context->ProcessMouseButtonUp(0, 0);
  context->ProcessMouseMove(94, 60, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 80);  // released
  // The bar now spans 20..45: a press below it pages down by the client height, above it up.
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 180);
  context->ProcessMouseMove(94, 2, 0);
  context->ProcessMouseButtonDown(0, 0);
  EXPECT_TRUE(context->LastPressScrolled());
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 80);
  EXPECT_EQ(context->GetFocusElement(), other);
  // A press on the list's content is an ordinary press, one that looks for
  // something to focus; a right or middle press, on the bar or the content,
  // neither scrolls nor moves the focus.
  context->ProcessMouseMove(50, 50, 0);
  context->ProcessMouseButtonDown(0, 0);
  EXPECT_FALSE(context->LastPressScrolled());
  EXPECT_TRUE(context->LastPressCouldFocus());
  context->ProcessMouseButtonUp(0, 0);
  other->Focus();
  for (const int button : {1, 2}) {
    for (const int x : {94, 50}) {
      SCOPED_TRACE("button " + std::to_string(button) + " at x " + std::to_string(x));
      context->ProcessMouseMove(x, 2, 0);
      context->ProcessMouseButtonDown(button, 0);
      EXPECT_FALSE(context->LastPressScrolled());
      EXPECT_FALSE(context->LastPressCouldFocus());
      context->ProcessMouseButtonUp(button, 0);
      EXPECT_FLOAT_EQ(s->GetScrollTop(), 80);
      EXPECT_EQ(context->GetFocusElement(), other);
    }
  }
}

TEST_F(FlexLayout, AScrollbarDragHoldsThePointerUntilTheRelease) {
  // The thumb dragged off the list onto "other" and beyond: the hover stays
  // on the list (nothing else is entered, no mouse events go out) until the
  // release, which hovers what is under the pointer then.
  document->SetInnerRML(
      "<div id=s style='overflow: auto; width: 100px; height: 100px'><div style='height: 400px'/></div>"
      "<div id=other style='height: 50px'/>");
  Rml::Element* s = document->GetElementById("s");
  Rml::Element* other = document->GetElementById("other");
  context->Update();
  int moves = 0;
  zrml_testing::FunctionListener count([&](Rml::Event&) { ++moves; });
  document->AddEventListener("mousemove", &count);
  context->ProcessMouseMove(94, 10, 0);
  context->ProcessMouseButtonDown(0, 0);
  ASSERT_TRUE(context->LastPressScrolled());
  moves = 0;
  for (const int y : {120, 400, 120}) {
    context->ProcessMouseMove(94, y, 0);
    context->Update();
    EXPECT_EQ(context->GetHoverElement(), s) << y;
    EXPECT_FALSE(other->IsPseudoClassSet("hover")) << y;
  }
  EXPECT_EQ(moves, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 300);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(context->GetHoverElement(), other);
  EXPECT_TRUE(other->IsPseudoClassSet("hover"));
  context->ProcessMouseMove(94, 121, 0);
  EXPECT_EQ(moves, 1);
  document->RemoveEventListener("mousemove", &count);
}

// ---- Position-only changes -----------------------------------------------------

TEST_F(FlexLayout, InsetChangesMovePositionedBoxesWithoutALayout) {
  document->SetInnerRML(
      "<div id=track style='width: 200px; height: 4px'><div id=h style='position: relative; left: 37%; width: 16px; "
      "height: 16px; margin: -6px -8px'>ab</div></div>"
      "<div id=toggle style='position: relative; width: 80px; height: 40px'>"
      "<div id=f style='position: absolute; left: 4dp; top: 4px; width: 32px; height: 32px'><div id=dot/></div></div>"
      "<div id=plain style='height: 10px'/>");
  context->Update();
  const unsigned layouts = document->GetLayoutCount();
  Rml::Element* h = document->GetElementById("h");
  Rml::Element* f = document->GetElementById("f");
  const auto& text = static_cast<Rml::ElementText*>(h->GetChild(0))->GetFragments();

  h->SetProperty("left", "50%");
  f->SetProperty("left", "44dp");
  document->GetElementById("plain")->SetProperty("left", "30px");  // static: insets do nothing
  context->Update();
  EXPECT_EQ(document->GetLayoutCount(), layouts);
  EXPECT_EQ(Boxes("h f dot plain"), "92 -6 16 16; 44 8 32 32; 44 8 32 0; 0 44 800 10");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_FLOAT_EQ(text[0].position.x, 92);

  context->ProcessMouseMove(50, 20, 0);
  EXPECT_EQ(context->GetHoverElement(), f);  // hit testing sees the new place

  // Any other layout change alongside still lays the document out, with the same result.
  h->SetProperty("left", "0%");
  h->SetProperty("width", "20px");
  context->Update();
  EXPECT_EQ(document->GetLayoutCount(), layouts + 1);
  EXPECT_EQ(Boxes("h f"), "-8 -6 20 16; 44 8 32 32");

  // An absolute box with no vertical inset keeps its static top, also after its row was placed by measuring.
  document->SetInnerRML("<div style='display: flex; height: 100px; align-items: center'>"
                        "<div style='position: relative; width: 50px; padding-top: 7px'>"
                        "<div id=knob style='position: absolute; left: 0; width: 5px; height: 5px'/></div></div>");
  EXPECT_EQ(Boxes("knob"), "0 53.5 5 5");  // centred 7px box at 46.5, content below its padding
  document->GetElementById("knob")->SetProperty("left", "20px");
  EXPECT_EQ(Boxes("knob"), "20 53.5 5 5");
}

}  // namespace
