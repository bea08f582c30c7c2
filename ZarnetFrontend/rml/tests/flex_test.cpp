// Flex layout of small replicas of the widget recipes, with fixed font
// metrics: 16px text advances 8px per character and is 19.2px tall.

#include <zrml/Core.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

#include <sstream>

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
        {"no_automatic_minimum",
         "<div style='display: flex; width: 40px'><div id=a style='white-space: nowrap'>abcdefgh</div></div>", "a",
         "0 0 40 19.2"},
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

}  // namespace
